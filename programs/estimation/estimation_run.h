// The state of one run of the estimation driver, which the stochastic
// approximation, the pseudo-likelihood pre-step and the results report read
// and write directly: the record, the report files and the algorithm log,
// the parameter vector, the targets, the fixed flags and the matrices that
// phase 3 leaves behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/model/state_statistics.h"
#include "lib/project/matrix_types.h"
#include "lib/project/model_specification.h"
#include "lib/project/parameter_tables.h"
#include "programs/estimation/estimation_window.h"
#include "programs/estimation/score_tests.h"

namespace malvexa {

struct EstimationRun;

// The statistic function of the stochastic approximation. The estimation
// uses the model core's (ModelCoreStatistics); tests put in functions whose
// root is known in closed form.
class StatisticSource {
 public:
  virtual ~StatisticSource() = default;
  // A fresh seed for a pass (NewSeed of the model core).
  virtual int32_t NewSeed(EstimationRun& run) = 0;
  // EvaluateStatistics: the statistics at theta, not yet reduced by the
  // targets; md[1..High] the realised conditioning rate of every period
  // (conditional estimation); ok false when theta lies outside the region
  // where conditional simulation is possible; error with message on failure.
  // The seed that comes back reproduces the next simulation. derivIter is
  // filled only by a score function.
  virtual void Evaluate(EstimationRun& run, int pp, const TPVector& theta, bool derivativeRequest, int32_t& seed,
                        TPVector& statistics, std::vector<double>& md, TPMatrix& derivIter, bool phase3, bool& ok,
                        bool& error, std::string& message) = 0;
  // FRAN2: the statistic function of one observation without conditioning:
  // two statistic vectors A and B and the weight w of A.
  virtual void EvaluatePair(EstimationRun& run, int pp, const TPVector& theta, int32_t& seed, TPVector& A,
                            TPVector& B, double& w, bool& error, std::string& message) = 0;
};

// SimulateStatistics and FRAN2 of the model core.
class ModelCoreStatistics : public StatisticSource {
 public:
  int32_t NewSeed(EstimationRun& run) override;
  void Evaluate(EstimationRun& run, int pp, const TPVector& theta, bool derivativeRequest, int32_t& seed,
                TPVector& statistics, std::vector<double>& md, TPMatrix& derivIter, bool phase3, bool& ok,
                bool& error, std::string& message) override;
  void EvaluatePair(EstimationRun& run, int pp, const TPVector& theta, int32_t& seed, TPVector& A, TPVector& B,
                    double& w, bool& error, std::string& message) override;
};

// Scores of maximum-likelihood estimation: the score of the change chain
// after Metropolis-Hastings steps, and its information on request.
class ChainScoreStatistics : public StatisticSource {
 public:
  int32_t NewSeed(EstimationRun& run) override;
  void Evaluate(EstimationRun& run, int pp, const TPVector& theta, bool derivativeRequest, int32_t& seed,
                TPVector& statistics, std::vector<double>& md, TPMatrix& derivIter, bool phase3, bool& ok,
                bool& error, std::string& message) override;
  // One observation never reaches the chain: an error.
  void EvaluatePair(EstimationRun& run, int pp, const TPVector& theta, int32_t& seed, TPVector& A, TPVector& B,
                    double& w, bool& error, std::string& message) override;
};

struct EstimationRun {
  EstimationRun(ModelSpecification& spec_, TextFile& out, TextFile& log, EstimationWindow& window_,
                StatisticSource& source_)
      : spec(spec_), OutFile(out), LogFile(log), window(window_), source(source_) {}

  ModelSpecification& spec;
  TextFile& OutFile;
  TextFile& LogFile;
  EstimationWindow& window;
  StatisticSource& source;
  // The algorithm log, <project>.chk.
  TextFile ChkFile;
  // Set when the run stops on an error.
  bool error = false;

  TPVector theta;
  TPVector target;
  // Observed out-degrees at the last observation, ascending (1..n).
  ActorCounts orderedObservedDegrees{};
  ParameterFlags fixed{};
  int p = 0;
  int q = 0;
  int phase3Count = 0;  // the number of phase-3 iterations asked for
  // Per period 1..High (index 0 unused): the conditioning rates and their
  // variances.
  std::vector<double> md;
  std::vector<double> mdVariances;
  bool savedConditional = false;
  int32_t seed = 0;

  // Left by the stochastic approximation.
  TPMatrix statisticsCovariance;
  TPMatrix derivatives;
  TPMatrix covariance;
  TPVector tRatios;
  int totalIterations = 0;
  int phase3Iterations = 0;  // phase-3 iterations done
  int status = 0;
  std::string message;

  // The score-type tests after phase 3.
  ScoreTestResults scoreTests;
  // The results report has listed a fixed parameter in this run.
  bool fixedParameterReported = false;
};

}  // namespace malvexa
