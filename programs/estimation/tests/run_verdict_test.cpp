/*
 * Checks how DecideRunVerdict turns the findings of a run into its kind of end, its exit code, and
 * whether results are reported and estimates kept. One table holds a row per situation and a
 * single loop compares all four results. Rows with two findings fix the precedence: a stop
 * outranks an error, lack of convergence outranks a missing standard error, and both outrank an
 * edited definition.
 */
#include <gtest/gtest.h>

#include "programs/estimation/run_verdict.h"

namespace malvexa {
namespace {

// Every kind of end of a run, with what it says in the exit code and
// whether the estimates become the definition's starting values.
TEST(RunVerdictTest, EachKindOfEndHasItsExitAndItsWriteBack) {
  // Starts from default findings, which mean a regular end, and changes just the fields the row is
  // about.
  const auto with = [](auto edit) {
    RunFindings f;
    edit(f);
    return f;
  };
  const struct {
    const char* name;
    RunFindings findings;
    EndKind kind;
    RunEnd end;
    // False in the three rows of kind kStopped; a run interrupted by a signal still reports its
    // results.
    bool report;
    // True only where end is kRegular, so estimates from a run that ended badly do not become
    // starting values.
    bool keeps;
  } cases[] = {
      {"regular", {}, EndKind::kRegular, RunEnd::kRegular, true, true},
      {"definition edited meanwhile", with([](RunFindings& f) { f.definitionEdited = true; }),
       EndKind::kEditedDuringRun, RunEnd::kRegular, true, true},
      {"stopped by the user", with([](RunFindings& f) { f.stopped = true; }), EndKind::kStopped,
       RunEnd::kNonStandard, false, false},
      {"stopped on an error inside the algorithm", with([](RunFindings& f) { f.stopped = f.error = true; }),
       EndKind::kStopped, RunEnd::kNonStandard, false, false},
      {"ended inside the preliminary pass", with([](RunFindings& f) { f.unfinished = true; }), EndKind::kStopped,
       RunEnd::kNonStandard, false, false},
      {"an estimate that is no number", with([](RunFindings& f) { f.notANumber = 2; }), EndKind::kNotConverged,
       RunEnd::kNonStandard, true, false},
      {"a statistic that ran off", with([](RunFindings& f) { f.stuck = 1; }), EndKind::kNotConverged,
       RunEnd::kNonStandard, true, false},
      {"a t-ratio beyond the bound", with([](RunFindings& f) { f.unconverged = 3; }), EndKind::kNotConverged,
       RunEnd::kNonStandard, true, false},
      {"no standard error", with([](RunFindings& f) { f.withoutStandardError = 1; }), EndKind::kNoStandardErrors,
       RunEnd::kNonStandard, true, false},
      {"not converged and without standard error",
       with([](RunFindings& f) { f.unconverged = f.withoutStandardError = 2; }), EndKind::kNotConverged,
       RunEnd::kNonStandard, true, false},
      {"no standard error and edited meanwhile",
       with([](RunFindings& f) { f.withoutStandardError = 1, f.definitionEdited = true; }),
       EndKind::kNoStandardErrors, RunEnd::kNonStandard, true, false},
      {"stopped by a signal", with([](RunFindings& f) { f.interrupted = true; }), EndKind::kInterrupted,
       RunEnd::kNonStandard, true, false},
      {"an error after the passes", with([](RunFindings& f) { f.error = true; }), EndKind::kError, RunEnd::kError,
       true, false},
  };
  for (const auto& c : cases) {
    // Adds the row's name to any failure message, since all rows share the same checks.
    SCOPED_TRACE(c.name);
    const RunVerdict v = DecideRunVerdict(c.findings);
    EXPECT_EQ(v.kind, c.kind);
    EXPECT_EQ(v.end, c.end);
    EXPECT_EQ(v.resultsReport, c.report);
    EXPECT_EQ(v.keepsEstimates, c.keeps);
  }
}

}  // namespace
}  // namespace malvexa
