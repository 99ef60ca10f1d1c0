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
#include "programs/estimation/bayes/mcmc_diagnostics.h"
#include "programs/estimation/bayes/mcmc_output.h"
#include "programs/estimation/bayes/mcmc_sampler.h"
#include "programs/estimation/bayes/priors.h"
#include "programs/estimation/sampling/sampling_cycle.h"
#include "programs/estimation/approximation/score_tests.h"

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

// The share of the Bayesian and random-coefficient samplers in a run. The
// driver sets it up (scales, scheme, trace files, the random part); the
// sampling cycle, reached through the statistic source, adds its draws to
// the batch sums every cycle, writes the trace lines and, in Bayesian
// estimation, leaves the parameter vector it moved to in `theta` with
// `thetaMoved` set; phase 3 stores the batch means, the end of the
// stochastic approximation turns them into the posterior moments, and the
// results report shows them.
//
// The pieces that the cycle works on (the scheme's state, the proposal
// scales, the sampled vector, the batch sums and the flag of the first
// independence step) belong to the cycle's BayesSampler; the names here
// refer to them, so that no sum is kept twice. The trace files belong to the
// run (an unfinished one is dropped with it); the driver resets BayesSampler
// at the start of a run and points it at them, so that no file is opened
// twice.
struct SamplerRun {
  SamplerRun() = default;
  SamplerRun(const SamplerRun&) = delete;
  SamplerRun& operator=(const SamplerRun&) = delete;
  ~SamplerRun() {
    if (BayesSampler.Traces == &traces) BayesSampler.Traces = nullptr;
  }

  int actors = 0;          // n of the per-actor tables
  int parameterCount = 0;  // p when the proposal scales were set
  // The first independence step of the random coefficients in this run.
  bool& firstIndependenceStepDone = BayesSampler.FirstEffectsStepDone;
  MCMCState& state = BayesSampler.State;
  R_Ar& actorScales = BayesSampler.ActorScales;
  R_Ar& parameterScales = BayesSampler.ParameterScales;
  TraceFiles traces;
  // The two per-actor tables of the random part.
  rrarray randomPartFirst;
  rrarray randomPartSecond;

  // Set by the statistic source after an evaluation that moved theta.
  TPVector& theta = BayesSampler.theta;
  bool thetaMoved = false;

  // Sampling cycles per evaluation, over which the batch sums run.
  int cyclesPerIteration = kBayesianCycles;
  BatchMeansSums& batchSums = BayesSampler.Sums;
  BatchMeansStorage batchMeans;
  int storedBatches = 0;

  // From the batch means at the end (batches: their number, 0 when phase 3
  // stored none). The Monte Carlo standard errors are the spreads of the
  // batch means over the square root of their number.
  int batches = 0;
  TPVector posteriorMean;
  TPMatrix posteriorMeanCovariance;  // of the estimate posteriorMean
  TPMatrix posteriorSecondMoment;
  TPMatrix posteriorSecondMomentError;
  // Each parameter's posterior standard deviation and 95 % interval, from
  // the draws of the final sampling run of this pass (none without it).
  ParameterDrawSummary posteriorDraws;
  // The covariance matrix of the random coefficients with its accompanying
  // matrix (Monte Carlo standard errors in Bayesian estimation).
  TPMatrix randomEffectsCovariance;
  TPMatrix randomEffectsAccompanying;
  // Bayesian estimation: that matrix's posterior standard deviations and
  // intervals; maximum likelihood: its convergence.
  CovarianceUncertainty randomEffectsUncertainty;
  // Maximum likelihood: per phase-3 iteration the chains' score of theta, the
  // sum of the actors' b_i and the lower triangle of the sum of their
  // b_i b_i', for the joint
  // information; the covariance matrix when phase 3 started.
  std::vector<double> jointScores;
  std::vector<double> jointSums;
  std::vector<double> jointOuterProducts;
  int jointDraws = 0;
  // Per phase-3 iteration the number of its sampling cycles and the sums of
  // the coefficients' moments and their products over those cycles.
  std::vector<int> jointCycleCounts;
  std::vector<double> jointCycleMoments;
  std::vector<double> jointCycleProducts;
  TPMatrix phase3StartCovariance;
  // Empirical Bayes estimates of the random coefficients (n x k) and the
  // posterior probabilities that they are positive, with their errors.
  rrarray effectEstimates;
  rrarray effectErrors;
  rrarray positiveProbabilities;
  rrarray positiveErrors;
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
  // The Monte Carlo standard deviation of each t-ratio, from the means of
  // batches of the phase-3 iterations (which maximum likelihood's chains
  // make dependent); 0 when there were too few iterations.
  TPVector tRatioNoise;
  int totalIterations = 0;
  int phase3Iterations = 0;  // phase-3 iterations done
  int status = 0;
  std::string message;
  // The stochastic approximation stopped because its estimates do not
  // reproduce the observation (message says which parameter).
  bool diverged = false;

  // The score-type tests after phase 3.
  ScoreTestResults scoreTests;
  // The results report has listed a fixed parameter in this run.
  bool fixedParameterReported = false;
  // Left by phase 3: per free parameter, its variance could not be estimated
  // (a placeholder stands in the covariance matrix); per statistic, it did
  // not vary in phase 3.
  ParameterFlags varianceUnknown{};
  ParameterFlags statisticConstant{};

  SamplerRun sampler;
};

}  // namespace malvexa
