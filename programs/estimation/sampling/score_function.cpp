#include "programs/estimation/sampling/score_function.h"

#include <cmath>
#include <string>
#include <utility>

#include "lib/model/gains.h"
#include "lib/model/seeds.h"
#include "programs/estimation/estimation_globals.h"
#include "programs/estimation/estimation_run.h"
#include "programs/estimation/likelihood/chain_probabilities.h"
#include "programs/estimation/likelihood/change_chain.h"
#include "programs/estimation/likelihood/ml_scores.h"
#include "programs/estimation/sampling/sampling_cycle.h"

namespace malvexa {

void Scores(ModelSpecification& spec, int p, const TPVector& theta, uint8_t mode, bool& derivativeRequest,
            int32_t& seed, TPVector& statistics, TPMatrix& derivatives, bool& error, std::string& message,
            TextFile& OutFile, TextFile& LogFile) {
  error = false;
  message.clear();
  const auto fail = [&](std::string text) {
    error = true;
    message = std::move(text);
    derivativeRequest = false;
  };
  bool applyError = false;
  ApplyParameters(spec, theta, seed, applyError, OutFile, LogFile);
  if (spec.NumberOfWaves == 1) {
    fail("observations = " + std::to_string(spec.NumberOfWaves) + " in Scores");
    return;
  }
  if (applyError) {
    fail("Error in ApplyParameters in procedure Scores");
    return;
  }
  // A chain that was never sized (a project that MLInitialise could not set
  // up, such as one with changing composition) is not walked.
  const ChangeChain& c = Chain;
  if (c.Available < 1 || c.Actors != spec.NumberOfActors) {
    fail("The change chain of the period was not set up; maximum likelihood cannot go on for this project");
    return;
  }
  ActorScoreTables& t = ActorScores;
  if (!t.Allocated() || t.rows != spec.NumberOfActors + 1 || t.columns != spec.ParameterCount + 1) {
    AllocateActorScores(spec);
  }
  WriteSonFile(spec, p, theta);
  // Other code may have used the network since the last call.
  ForgetChainState();
  // The stored probabilities of the chain belong to the parameters of the
  // previous call; the steps compare with them.
  RenewRateslprobs(spec, 0, 1, OutFile, LogFile);

  const auto cycles =
      static_cast<int64_t>(std::trunc(spec.NetworkDistances[1][1] * spec.MultiplicationFactor));
  // The sampler starts from the vector it is given; in Bayesian estimation
  // it leaves the sampled one in BayesSampler.theta. A tested parameter's
  // copy (p beyond the model's parameters) is not sampled.
  BayesSampler.theta = theta;
  if (BayesSampler.ParameterCount == 0) BayesSampler.ParameterCount = spec.ParameterCount;
  bool samplingError = false;
  std::string samplingMessage;
  RunSamplingCycles(spec, spec.ParameterCount, mode, cycles, samplingError, samplingMessage, OutFile, LogFile);
  if (samplingError) {
    fail(samplingMessage);
    return;
  }

  if (!spec.Maxlike) {
    derivativeRequest = false;
  } else {
    ChainScore(spec, theta, derivativeRequest, statistics, derivatives, error, message, OutFile, LogFile);
    if (error) derivativeRequest = false;
  }
  seed = NewSeed(spec);
}


int32_t ChainScoreStatistics::NewSeed(EstimationRun& run) { return malvexa::NewSeed(run.spec); }

void ChainScoreStatistics::Evaluate(EstimationRun& run, int pp, const TPVector& theta, bool derivativeRequest,
                                    int32_t& seed, TPVector& statistics, std::vector<double>& md,
                                    TPMatrix& derivIter, bool phase3, bool& ok, bool& error, std::string& message) {
  (void)md;
  (void)phase3;
  ok = true;
  bool request = derivativeRequest;
  // The sampler holds what the run holds fixed, also after a pass changed it.
  BayesSampler.Fixed = run.fixed;
  Scores(run.spec, pp, theta, Estimation.PhaseCode, request, seed, statistics, derivIter, error, message, run.OutFile,
         run.LogFile);
  // The Bayesian sampler leaves the vector it moved to in BayesSampler.theta
  // (run.sampler.theta), for the stochastic approximation to take.
  if (run.spec.Bayesian && !error) run.sampler.thetaMoved = true;
}

void ChainScoreStatistics::EvaluatePair(EstimationRun& run, int pp, const TPVector& theta, int32_t& seed, TPVector& A,
                                        TPVector& B, double& w, bool& error, std::string& message) {
  (void)pp;
  (void)theta;
  (void)seed;
  (void)A;
  (void)B;
  w = 1;
  error = true;
  message = "observations = " + std::to_string(run.spec.NumberOfWaves) + " in Scores";
}

}  // namespace malvexa
