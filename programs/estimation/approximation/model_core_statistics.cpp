#include <algorithm>

#include "lib/model/period_simulation.h"
#include "lib/model/seeds.h"
#include "programs/estimation/estimation_globals.h"
#include "programs/estimation/estimation_run.h"

namespace malvexa {

int32_t ModelCoreStatistics::NewSeed(EstimationRun& run) { return malvexa::NewSeed(run.spec); }

void ModelCoreStatistics::Evaluate(EstimationRun& run, int pp, const TPVector& theta, bool derivativeRequest,
                                   int32_t& seed, TPVector& statistics, std::vector<double>& md, TPMatrix& derivIter,
                                   bool phase3, bool& ok, bool& error, std::string& message) {
  (void)pp;
  (void)derivativeRequest;
  (void)derivIter;
  ModelSpecification& spec = run.spec;
  if (spec.Maxlike || spec.Bayesian) {
    ok = true;
    error = true;
    message = "The score function of maximum-likelihood and Bayesian estimation is not available.";
    return;
  }
  const int M = spec.NumberOfWaves;
  // Under conditional simulation the model core runs each period with the
  // conditioning variable's basic rate at unit value (and puts the record's
  // value back), so the simulated time to reach the observed distance is the
  // realised conditioning rate.
  PeriodTimes times{};
  bool reached = true;
  SimulateStatistics(spec, theta, phase3, statistics, times, reached, seed, error, message, run.OutFile, run.LogFile);
  const int last = std::min({static_cast<int>(md.size()) - 1, M - 1, kMaxWaves});
  for (int m = 1; m <= last; ++m) md[static_cast<std::size_t>(m)] = times[static_cast<std::size_t>(m)];
  ok = reached;
}

void ModelCoreStatistics::EvaluatePair(EstimationRun& run, int pp, const TPVector& theta, int32_t& seed, TPVector& A,
                                       TPVector& B, double& w, bool& error, std::string& message) {
  (void)pp;
  FRAN2(run.spec, theta, A, B, w, seed, error, message, run.OutFile, run.LogFile);
}

}  // namespace malvexa
