// The verdict at the end of an estimation run: what the run's end is, what
// its exit code says and whether its estimates become the starting values
// in the model definition. Every kind of end is decided here, in one place.
#pragma once

#include "programs/estimation/estimation_driver.h"

namespace malvexa {

// What the end of a run found. A parameter number is 0 when there is none.
struct RunFindings {
  bool error = false;     // an error was flagged after the passes ended
  bool stopped = false;   // the algorithm ended non-standard (user stop, evaluation error)
  bool unfinished = false;  // ended on a switch of the conditioning, or inside the preliminary pass
  int notANumber = 0;     // an estimate that is no number
  int stuck = 0;          // a statistic that did not vary and stayed off its target
  int unconverged = 0;    // a t-ratio beyond the convergence bound
  int withoutStandardError = 0;  // an estimated parameter without a standard error
  bool interrupted = false;  // a signal stopped the run
  bool definitionEdited = false;  // the user changed the definition while the run went on
};

enum class EndKind {
  kRegular,
  kError,
  kStopped,
  kNotConverged,
  kNoStandardErrors,
  kInterrupted,
  kEditedDuringRun,  // a regular end whose definition is written beside the user's edited one
};

struct RunVerdict {
  EndKind kind = EndKind::kRegular;
  RunEnd end = RunEnd::kRegular;
  bool resultsReport = false;   // the results report is written
  bool keepsEstimates = false;  // the estimates are written as the definition's starting values
};

RunVerdict DecideRunVerdict(const RunFindings& findings);

}  // namespace malvexa
