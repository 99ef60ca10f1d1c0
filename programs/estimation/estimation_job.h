// The whole job of tavro07 for one project, as its window runs it once after
// it is shown: attach, revise, the driver (twice when the model is Bayesian
// or has random coefficients, the second time from the definition that the
// first rewrote), close the report files.
#pragma once

#include <string>
#include <vector>

#include "lib/project/matrix_types.h"
#include "programs/estimation/estimation_driver.h"
#include "programs/estimation/estimation_window.h"

namespace malvexa {

struct EstimationJobResult {
  // The end of the last driver run; kError also when an attach failed or a
  // fatal error was reported.
  RunEnd end = RunEnd::kError;
  TPVector estimates;
  TPVector standardErrors;
  TPVector tRatios;
  // For standard error: why a run stopped, which parameters have no
  // standard error (each also in the report).
  std::vector<std::string> notices;
  // Said on standard error when the job began (what the method does not do
  // of the user's model).
  std::vector<std::string> startNotices;
};

// source: the statistic function of both driver runs (the method's own when
// null).
EstimationJobResult RunEstimationJob(const std::string& project_name, EstimationWindow& window,
                                     StatisticSource* source = nullptr);

// The program's exit code for a job's end: 0 regular, 1 error, 2 refused
// at the start (the method does not fit the model), 4 non-standard end.
int ExitCodeOf(RunEnd end);

}  // namespace malvexa
