#include "programs/estimation/run_verdict.h"

namespace malvexa {

RunVerdict DecideRunVerdict(const RunFindings& f) {
  RunVerdict v;
  // A run without a complete pass has no estimates to report; an error
  // inside the algorithm ends it so too, with its message.
  if (f.stopped || f.unfinished) {
    v.kind = EndKind::kStopped;
    v.end = RunEnd::kNonStandard;
    return v;
  }
  // From here the run has estimates, and the report shows them; only a
  // regular end makes them the next run's starting values.
  v.resultsReport = true;
  if (f.error) {
    v.kind = EndKind::kError;
    v.end = RunEnd::kError;
  } else if (f.notANumber > 0 || f.stuck > 0 || f.unconverged > 0) {
    v.kind = EndKind::kNotConverged;
    v.end = RunEnd::kNonStandard;
  } else if (f.withoutStandardError > 0) {
    // Estimates whose precision is unknown are no result to go on from.
    v.kind = EndKind::kNoStandardErrors;
    v.end = RunEnd::kNonStandard;
  } else if (f.interrupted) {
    v.kind = EndKind::kInterrupted;
    v.end = RunEnd::kNonStandard;
  } else {
    // An edit made during the run is the user's: it stays, and the
    // estimates go into a file beside it.
    v.kind = f.definitionEdited ? EndKind::kEditedDuringRun : EndKind::kRegular;
    v.end = RunEnd::kRegular;
    v.keepsEstimates = true;
  }
  return v;
}

}  // namespace malvexa
