// The estimation driver: the run's headings, the algorithm log, the
// parameters and statistics, the model summary, the method set-up, the
// passes of the stochastic approximation (with the pseudo-likelihood pre-step
// for one observation and the feasibility pass of conditional estimation),
// the results report and the rewrite of the model definition with the
// estimates.
#pragma once

#include <string>

#include "lib/project/matrix_types.h"
#include "lib/project/model_specification.h"
#include "programs/estimation/estimation_run.h"
#include "programs/estimation/estimation_window.h"

namespace malvexa {

// How a run of the driver ended, for the program's exit code.
enum class RunEnd {
  kRegular,      // regular end, also with poor convergence
  kError,        // the run stopped on an error (error flag set)
  kNonStandard,  // a run without estimates to keep: stopped, not converged, without standard errors
  kRefused,      // the method does not fit the model: refused before anything ran
};

// estimates, standardErrors, tRatios: 999, 99999 and 99 except for the
// estimated parameters of a regular end. source: the statistic function
// (the model core's when null).
RunEnd RunEstimation(ModelSpecification& spec, bool& error, TPVector& estimates, TPVector& standardErrors,
                     TPVector& tRatios, TextFile& OutFile, TextFile& LogFile, EstimationWindow& window,
                     StatisticSource* source = nullptr);

// The first half of a run, up to the method set-up: the headings, the
// algorithm log, the parameters and targets, the homogeneity-test parameter
// and the model summary with the initial values and observed statistics.
// False when the run ends there, with its end in `end` (run.error set for
// kError).
bool StartEstimation(EstimationRun& run, RunEnd& end);

// The label of a rate parameter, whose rho the reports show.
bool IsRateLabel(const std::string& label);

}  // namespace malvexa
