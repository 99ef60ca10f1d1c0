// The sampling cycle on the change chain of Bayesian estimation and of
// actor-dependent random coefficients: per cycle one Metropolis-Hastings
// step of the chain, then (with random coefficients) an update of the
// actors' coefficients, then (Bayesian) a Gibbs draw of the rate and a
// random-walk update of the objective-function parameters. Around it: the
// chain's log-likelihood of the actors' choices, the start-up of the
// sampler, the burn-in with the average log-likelihood, the tuning of the
// parameter proposal scale, the long final run and the chain files.
//
// The chain's stored rates, log-probabilities and time term always belong to
// the parameters and coefficients in force: every accepted change of them is
// followed by their renewal, so that the next chain step compares with the
// right values.
//
// The parameter vector the sampler moves is BayesSampler.theta: the score
// function starts each call from the vector it is given and leaves the
// sampled one there, for the stochastic approximation to take.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "lib/model/gains.h"
#include "lib/project/matrix_types.h"
#include "lib/project/model_specification.h"
#include "programs/estimation/bayes/mcmc_diagnostics.h"
#include "programs/estimation/bayes/mcmc_output.h"
#include "programs/estimation/bayes/mcmc_sampler.h"
#include "programs/estimation/bayes/random_coefficient_files.h"
#include "programs/estimation/sampling/choice_classes.h"

namespace malvexa {

// Cycles of the final sampling run at the last phase-3 iteration.
inline constexpr int kFinalSamplingCycles = 10000;
// Cycles per call of the score function in Bayesian estimation.
inline constexpr int kBayesianCycles = 100;
// Proposal tuning: cycles per round, the accepted objective-parameter
// updates aimed at per round, the tolerance around that aim, and the most
// rounds.
inline constexpr int kTuningRoundLength = 200;
inline constexpr double kTuningTarget = 80;
inline constexpr double kTuningTolerance = 20;
inline constexpr int kTuningRounds = 200;

// The state of the sampler for the whole run (one per program run; reset()
// for tests and for a new run).
struct BayesSamplerState {
  MCMCState State;
  R_Ar ActorScales;      // 1..n
  R_Ar ParameterScales;  // 1..p

  // Parameters: the sampled vector, its objective-function part (entries
  // 1..p - q), the factor of the proposal covariance of that part and its
  // inverse, the proposal mean (zeros); q rate parameters of p.
  TPVector theta;
  TPVector ObjectivePart;
  TPMatrix ProposalCovariance;
  TPMatrix ProposalFactor;
  TPMatrix ProposalInverse;
  TPVector ProposalMean;
  int RateCount = 0;
  int ParameterCount = 0;
  bool SamplingInitialised = false;
  // The parameters the model definition fixes (1..p): they keep the value
  // they are given, in the start-up, the rate draw and the proposals. The
  // driver sets them before the start-up and with every evaluation.
  std::array<bool, pmax + 1> Fixed{};

  // Priors: gamma (shape, rate) of the basic rate, the precision of the
  // normal prior of the objective-function part; the Wishart prior of the
  // coefficients' covariance (degrees of freedom, inverse scale).
  double RatePriorShape = 1.0;
  double RatePriorRate = 1e-10;
  TPMatrix PriorPrecision;
  // The prior of the parameters has been read (and reported) in this run of
  // the driver; the start-up of a run clears it, so that every run samples
  // under the prior of PriorTheta.in.
  bool ThetaPriorRead = false;
  int SigmaPriorDf = 0;
  TPMatrix SigmaPriorInverseScale;

  // Random coefficients: the current table is the model core's
  // ActorRandomCoefficients (the gains read it); the proposal, Sigma, the
  // acceptance flags of the last update.
  RandomEffectsProposal Proposal;
  RandomEffectsStepWork StepWork;
  RandomEffectsStart Start;
  TPMatrix Sigma;
  // Maximum likelihood: the stochastic approximation's estimate of Sigma^-1
  // (Sigma is its inverse), and the sum over the cycles of the current call
  // of the actors' average b_i b_i', with the number of those cycles.
  TPMatrix SigmaInverse;
  TPMatrix OuterProductSum;
  int OuterProductCycles = 0;
  // Maximum likelihood: over the cycles of the current call, the sums of
  // the coefficients' moments v = (sum_i b_i, lower triangle of sum_i b_i
  // b_i' row by row) and of the products v v' (row-major), with the number
  // of those cycles. Every cycle is a draw of the coefficients given the
  // data: the spread of their scores, which the information subtracts, is
  // taken over all of them rather than over one draw per call.
  std::vector<double> CycleMoments;
  std::vector<double> CycleProducts;
  std::vector<double> CycleWork;
  int MomentCycles = 0;
  boarray Accepted;
  // The first independence step of the run copies the proposal over the
  // coefficients (the driver clears this at the start of a run).
  bool FirstEffectsStepDone = false;
  // InitialiseRandomEffects has run (once per program run).
  bool EffectsInitialised = false;
  // Draws added to Proposal.CovarianceSum since its last restart.
  int CovarianceDrawsSinceReset = 0;

  // The sampler has had its burn-in (cleared at mode 11, and at 21 in
  // Bayesian estimation without random coefficients).
  bool Initialised = false;
  // The average chain log-likelihood found by the last burn-in.
  double AverageLogLikelihood = 0;

  // Tuning of the parameter proposal scale; cleared with the burn-in, when
  // the sampler starts anew in a run.
  bool TuningDone = false;
  int TuningCounter = 0;
  int ScaleResets = 0;

  // Samples of one call of the score function, and of the final run.
  int Lag = 1;
  int StoredCycles = 0;
  MCMCSampleStores Samples;
  MCMCSampleStores FinalSamples;
  R_Ar LagWork;

  // The sums that the stochastic approximation turns into batch means in
  // phase 3 (it clears them; the cycles add to them).
  BatchMeansSums Sums;

  // The trace files of the run: the driver's (run.sampler.traces), which
  // it opens and finishes; none outside a run.
  TraceFiles* Traces = nullptr;

  // Included network effects, collected once per pass over the chain.
  IncludedNetworkEffects Effects;
  // The chain's kept change statistics by classes of options.
  ChoiceClasses Classes;

  // Per-actor sums of the passes that only need the total.
  R_Ar ActorWork;
  // The valid elements of a pass over the chain, in time order.
  std::vector<int> PassOrder;
  // The chain's elements from the first to the one before the end element,
  // in time order, as the last pass walked them: ChainOrderCount of them.
  std::vector<int> ChainOrder;
  int ChainOrderCount = 0;
  // The logarithms of the stored choices' sums, and of those a pass
  // recorded with the proposed choices, which become the stored ones with
  // them: most elements' stored choices stay from one pass to the next.
  ChoiceSumLogs StoredLogs, ProposedLogs;
  // Work vectors of the objective-parameter update.
  TPVector ProposedObjective, ProposedTheta, Step;

  void reset();
};

extern BayesSamplerState BayesSampler;

// Random coefficients are sampled in this run.
bool RandomEffectsSampled(const ModelSpecification& spec);

// The start-up of the sampler of Bayesian estimation and random
// coefficients, once per run (from InitialiseSampling): theta from FEE.dat
// when that file exists (a fixed parameter keeps its value, said in OutFile
// and on standard error when the file gives another), the proposal
// covariance from CovTheta.dat
// (rescaled), its factor and inverse on the objective-function block, the
// sampled vector := theta. A malformed FEE.dat or CovTheta.dat sets error
// (the reader has stopped the run and freed the project's data).
void InitialiseSamplerState(ModelSpecification& spec, TPVector& theta, int parameterCount, bool& error,
                            TextFile& OutFile, TextFile& LogFile);

// The log-likelihood of the actors' choices along the chain, with the given
// coefficient table: every opportunity is a choice among the n - 1 tie
// changes and no change (gain 0); parts[e] := ln of the probability of the
// choice of element e, actorSums[i] := actor i's sum (actorSums[0] the
// total). Leaves the network as at the end of the chain. error with message
// when a gain fails or the chain is broken.
double ChainLogLikelihood(ModelSpecification& spec, R_Ar& actorSums, const rrarray& coefficients, R_Ar& parts,
                          bool& error, std::string& message, TextFile& OutFile, TextFile& LogFile);

// One cycle: one MH_Step; with random coefficients UpdateRandomEffects; in
// Bayesian estimation UpdateParameters.
void SamplingCycle(ModelSpecification& spec, int p, bool& error, std::string& message, TextFile& OutFile,
                   TextFile& LogFile);

// The rate, then the objective-function parameters of BayesSampler.theta.
void UpdateParameters(ModelSpecification& spec, int p, bool& error, std::string& message, TextFile& OutFile,
                      TextFile& LogFile);
// Gibbs draw of the basic rate lambda from Gamma(round(a) + R, m T + b): R
// the chain's opportunities, m the actors that can change, T the period
// length; theta[1] := ln lambda. The integer shape drawn from is returned in
// shape. A fixed rate is not drawn (shape 0).
void UpdateRateParameters(ModelSpecification& spec, int& shape, bool& error, std::string& message,
                          TextFile& OutFile, TextFile& LogFile);
// Random-walk Metropolis-Hastings update of the free parameters of the
// objective-function part (nothing when all of them are fixed).
void UpdateObjectiveParameters(ModelSpecification& spec, int p, bool& error, std::string& message,
                               TextFile& OutFile, TextFile& LogFile);
// Independence Metropolis-Hastings update of each actor's coefficients; in
// Bayesian estimation also the Gibbs draw of their covariance matrix.
void UpdateRandomEffects(ModelSpecification& spec, bool& error, std::string& message, TextFile& OutFile,
                         TextFile& LogFile);
// The accepted actors' elements take their proposed choice parts into the
// stored log-probabilities, and the actors their proposed sums.
void AcceptRandomEffectsLikelihoods(ModelSpecification& spec);

// The burn-in: B cycles, then B more whose chain log-likelihood (without
// coefficients) plus the Poisson log-likelihood of the opportunities is
// averaged (B = distance times run factor); the average goes to the
// augmented-data trace with random coefficients.
void AverageChainLogLikelihood(ModelSpecification& spec, int p, bool& error, std::string& message,
                               TextFile& OutFile, TextFile& LogFile);
// Tunes the parameter proposal scale in rounds of 200 cycles.
void TuneProposals(ModelSpecification& spec, int p, bool& error, std::string& message, TextFile& OutFile,
                   TextFile& LogFile);
// The long run of the last phase-3 iteration: 10000 stored cycles, their
// efficiency reports, and with random coefficients the chain files.
void FinalSamplingRun(ModelSpecification& spec, int p, bool& error, std::string& message, TextFile& OutFile,
                      TextFile& LogFile);
// The animation file; with withlisting also <project>LSP.dat, the listing of
// the chain.
void WriteChainFiles(ModelSpecification& spec, int p, const TPVector& theta, bool withlisting);

// The sampler's part of one call of the score function in Bayesian
// estimation or with random coefficients (or the plain maximum-likelihood
// cycles): burn-in when not initialised, tuning at modes 11, 21 and 31, the
// cycles with their stored samples and sums, the acceptance rates, the lag 1
// autocorrelations and trace lines, and the final run at mode 33. cycles is
// the number of cycles per call.
void RunSamplingCycles(ModelSpecification& spec, int p, uint8_t mode, int64_t cycles, bool& error,
                       std::string& message, TextFile& OutFile, TextFile& LogFile);

// Maximum likelihood with random coefficients: one step of the stochastic
// approximation of Sigma^-1 with gain 1 / count, from the mean outer
// product of the coefficients over the last call's cycles; Sigma follows.
// Nothing otherwise, or before any cycle.
void UpdateCoefficientCovarianceEstimate(const ModelSpecification& spec, int count);

// Completes and closes the sampler's trace files (those of the run in
// progress).
void FinishTraceFiles(const ModelSpecification& spec);

}  // namespace malvexa
