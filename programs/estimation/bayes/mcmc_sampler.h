// The pieces of the Markov chain Monte Carlo sampler of maximum-likelihood
// and Bayesian estimation: the sampling scheme and the report that announces
// it, the proposal scales, the sample stores, the log-densities, the
// proposals, the Metropolis-Hastings acceptance rule, the updates of the
// covariance matrix of the random coefficients, the start of a sampling run
// and the Metropolis-Hastings update of the actors' random coefficients.
//
// Notation: n actors, k random coefficients (at most 60), p parameters; b is
// an n x k table (rows 1..n, columns 1..k of an rrarray), Sigma the k x k
// covariance matrix of its rows. The sampling cycle supplies the
// log-likelihoods of the change paths; here they are arguments.
//
// Log-densities are up to additive constants. Those that take the logarithm
// of a rate parameter report a rate at or below 1e-100 through error and
// message and return 0.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "lib/project/matrix_types.h"
#include "platform/text_file.h"

namespace malvexa {

using platform::TextFile;

// --- Sampling scheme ------------------------------------------------------------

enum class SamplerKind : uint8_t { kNotSet = 0, kGibbs = 1 };

inline constexpr uint8_t kRandomWalkProposal = 1;
inline constexpr uint8_t kIndependenceProposal = 3;

// Set once by MCMCAlgorithmReport, before any sampling.
struct MCMCSchemeSettings {
  SamplerKind RateSampler = SamplerKind::kNotSet;
  uint8_t ParameterProposal = 0;
  uint8_t EffectsProposal = 0;
  // Each actor's coefficients accepted or refused on their own.
  bool MultiBlock = false;
  SamplerKind CovarianceSampler = SamplerKind::kNotSet;
  double EffectsScaleFactor = 0;
  bool ParameterScaleFixed = false;
  bool EffectsScaleFixed = false;
  // Under maximum likelihood, Sigma^-1 is estimated by stochastic
  // approximation.
  bool CovarianceBySA = false;

  void reset() { *this = MCMCSchemeSettings(); }
};
extern MCMCSchemeSettings MCMCScheme;

// --- Acceptance and proposal-scale record ---------------------------------------

// Positions of the ten accumulators of MCMCState (1..10).
inline constexpr int kAcceptRateSum = 1;
inline constexpr int kAcceptProbabilitySum = 2;
inline constexpr int kLogLikelihoodSum = 3;
inline constexpr int kChainStepsAccepted = 4;
inline constexpr int kCovarianceDraws = 5;
inline constexpr int kRateUpdates = 6;
inline constexpr int kParameterUpdatesAccepted = 7;
inline constexpr int kAccumulatorCount = 10;

struct MCMCState {
  // Acceptance rate of the last random-coefficient update.
  double AcceptRate = 0;
  // Accumulators 1..10 (entry 0 unused); 0 at start.
  std::array<double, kAccumulatorCount + 1> Accumulators{};
  double EffectsScale = 0;
  double ParameterScale = 1.0;
  // Factor applied to every log acceptance ratio.
  double AcceptWeight = 1.0;

  void ClearAccumulators() { Accumulators.fill(0); }
};

// --- Scales and report ----------------------------------------------------------

// Nothing unless Bayesian estimation or random coefficients. The accumulators
// := 0, ParameterScale and AcceptWeight := 1; Bayesian: parameterScales
// (resized to p + 1) := 2.54 / sqrt(p); actorScales resized to n + 1; with
// random coefficients EffectsScale and actorScales[1..n] := 2.54 / sqrt(k).
void InitialiseProposalScales(bool bayesian, bool randomEffects, MCMCState& state, int k, int n, R_Ar& actorScales,
                              int p, R_Ar& parameterScales);

// Nothing unless maximum likelihood or Bayesian estimation. Sets MCMCScheme;
// with random coefficients (Estimation.RandomEffects) EffectsScaleFixed, and
// actorScales[1..n] and state.EffectsScale := 1.2. Writes the scheme into
// the log file.
void MCMCAlgorithmReport(bool maxlike, bool bayesian, int n, TextFile& LogFile, R_Ar& actorScales,
                         MCMCState& state);

void WriteActorScales(TextFile& file, int n, const R_Ar& actorScales);
void WriteParameterScale(TextFile& file, double parameterScale);

// --- Sample stores --------------------------------------------------------------

struct MCMCSampleStores {
  rrarray ParameterSamples;     // [parameter 1..p][sample 1..N]
  rrrarray EffectSamples;       // [actor 1..n][coefficient 1..k][sample 1..N]
  rrrarray CovarianceSamples;   // [1..k][1..k][sample 1..N]
  rrarray ActorTable;           // [actor 1..n][coefficient 1..k]

  void reset() { *this = MCMCSampleStores(); }
};
extern MCMCSampleStores MCMCSamples;

// lag := 1, the accumulators := 0; the parameter samples sized only when
// bayesian, the other stores only with random coefficients.
void AllocateMCMCSamples(int& lag, MCMCState& state, bool bayesian, int k, int n, MCMCSampleStores& stores,
                         bool randomEffects, int N, int p);

// --- Log-densities --------------------------------------------------------------

// c ln(m a t) - m a t.
double PoissonLogLikelihood(int m, double a, double t, int c, bool& error, std::string& message);
// PoissonLogLikelihood(m, a, t, c) - (m / 2) SafeLn(det).
double RateLogLikelihood(int m, double det, double a, int c, double t, bool& error, std::string& message);
// terms[i] := (shape - 1) ln values[i] - rate values[i], i = 1..k; the sum.
double GammaPriorLogDensity(int k, const TPVector& values, double shape, double rate, TPVector& terms, bool& error,
                            std::string& message);
// -x'Mx / 2.
double NormalQuadraticLogDensity(int k, const TPVector& x, const TPMatrix& M);
// out[i] := -b_i'M b_i / 2 (i = 1..n), out[0] := their sum; out resized to
// n + 1.
void ActorNormalLogDensities(R_Ar& out, int n, int k, const TPMatrix& M, const rrarray& b);
// out[i] := -(b_i'M b_i / scales[i]^2) / 2, out[0] := their sum.
void ScaledActorNormalLogDensities(R_Ar& out, int n, int k, const R_Ar& scales, const TPMatrix& M, const rrarray& b);
// Candidate log-densities about the proposal mean:
// out[i] := -((x_i - mean_i)'M (x_i - mean_i) / scales[i]^2) / 2, out[0] the sum.
void CenteredCandidateLogDensities(R_Ar& out, int n, int k, const R_Ar& scales, const TPMatrix& M, const rrarray& x,
                                   const rrarray& mean);
// (df / 2) ln det(S^-1) - trace(W S^-1) / 2 + ((df - k - 1) / 2) ln det(W).
// Either matrix not positive definite: error and message, result 0.
double WishartLogDensity(const TPMatrix& scaleInverse, int df, int k, const TPMatrix& W, bool& error,
                         std::string& message);

// --- Proposals ------------------------------------------------------------------

// proposed_i := mean_i + actorScales[i] L z_i for i = 1..n (k columns); logq
// gets the candidate log-densities -z_i'z_i / 2 and their sum in entry 0.
void ProposeRandomEffects(int n, int k, const TPMatrix& L, const R_Ar& actorScales, const rrarray& mean,
                          rrarray& proposed, R_Ar& logq);
// step := parameterScale L z (q entries), proposal := current + step.
void ProposeParameters(int q, const TPMatrix& L, double parameterScale, const TPVector& current, TPVector& step,
                       TPVector& proposal);
// ProposeParameters on the objective-function part (q entries); the full
// proposal has the r rate parameters of fullCurrent in 1..r and the proposed
// objective-function part in r+1..r+q. With fixed (indexed by the full
// position 1..r+q), a fixed parameter's step is 0 and it keeps its current
// value: the free part then moves by the marginal of the same normal step,
// still a symmetric random walk.
void ProposeFullParameterVector(int r, int q, const TPMatrix& L, double parameterScale,
                                const TPVector& objectiveCurrent, const TPVector& fullCurrent, TPVector& step,
                                TPVector& objectiveProposal, TPVector& fullProposal,
                                const std::array<bool, pmax + 1>* fixed = nullptr);

// --- Acceptance -----------------------------------------------------------------

// v := (a + b) AcceptWeight. v >= 0: probability 1, accepted without a draw.
// Else probability exp(v) (0 below -700), accepted when it is at least one
// RuntimeUniform draw.
bool MetropolisAccept(double& probability, double a, double b, const MCMCState& state);

// The factor that moves an observed count towards its target: observed above
// the target 2 - (bound - observed) / (bound - target), else
// 1 / (2 - observed / target). Within tolerance of the target the counter
// grows and done is set at 3; outside it the counter restarts.
double TargetCorrectionFactor(double observed, double target, double bound, int& counter, bool& done,
                              double tolerance);

// --- Covariance of the random coefficients --------------------------------------

// Gibbs draw of Sigma from its inverse Wishart full conditional given b, with
// priorDf degrees of freedom and the prior inverse scale; the draws counter
// grows. When a matrix on the way is not positive definite Sigma stays.
void UpdateRandomEffectsCovariance(int k, TPMatrix& Sigma, int n, MCMCState& state, int priorDf,
                                   const TPMatrix& priorInverseScale, const rrarray& b);

// sum += the average over the actors of b_i b_i' (k x k).
void AddAverageOuterProduct(int n, int k, const rrarray& b, TPMatrix& sum);

// moments += v and products += v v' (row-major) for the coefficients'
// moments v = (sum_i b_i, then the lower triangle of sum_i b_i b_i', row by
// row), of width k + k(k+1)/2; work holds v.
void AddCoefficientMoments(int n, int k, const rrarray& b, std::vector<double>& work, std::vector<double>& moments,
                           std::vector<double>& products);

// Maximum likelihood: one step of the stochastic approximation of Sigma^-1.
// X := averaged / count + (sigmaInverse)^-1 (the divisor exp(SafeLn(count)),
// never below 1e-300); when X is a valid covariance matrix (positive
// diagonal, correlations within bounds) and can be inverted, sigmaInverse :=
// X^-1, else it stays. The caller passes as averaged the iteration's mean of
// the actors' b_i b_i' minus the current Sigma: the step then moves Sigma
// towards the expected outer product of the coefficients given the data,
// whose fixed point is the likelihood equation of Sigma.
void UpdateCandidateCovariance(int k, const TPMatrix& averaged, int count, TPMatrix& sigmaInverse);

// Maximum likelihood with random coefficients: the observed information of
// the parameters theta and the entries of Sigma jointly (the chains'
// complete-data information less the covariance of the complete-data scores
// over the draws), so that the uncertainty of each enters the other's
// standard errors. From N draws given the data: row t of thetaScores (N x pp,
// entries 1..pp at t * pp + k - 1) is the chains' score of theta, row t of
// coefficientSums (N x k) the sum over the actors of b_i, row t of
// outerProducts (N x k(k+1)/2) the lower triangle, row by row, of the sum over
// the actors of b_i b_i'; thetaInformation is the chains' mean complete-data
// information of theta; column[k] is parameter k's random coefficient (0:
// none). Only the parameters with free[k] take part.
struct JointInformation {
  // The joint information is positive definite: the rest is filled.
  bool valid = false;
  // theta's information with Sigma estimated too (free entries only): its
  // inverse is theta's block of the joint inverse.
  TPMatrix theta;
  // The standard errors of Sigma's entries (both triangles).
  TPMatrix sigmaErrors;
  // The joint information itself, q x q row-major (q = the free
  // parameters, then Sigma's lower triangle row by row), whenever it could be
  // formed, valid or not.
  int size = 0;
  std::vector<double> information;
  // Its inverse, when valid.
  std::vector<double> inverse;
};
// The coefficients' moments v (see AddCoefficientMoments) over many draws:
// their number, the sum of v and the sum of v v'. Given to the joint
// information, they replace the N draws' spread of the coefficients' own
// scores (those of Sigma and of the parameters with a random coefficient),
// and their mean the N draws' mean, in the information; the covariances of
// those scores with the chains' scores stay those of the N draws.
struct CoefficientMoments {
  int cycles = 0;
  std::vector<double> sums;
  std::vector<double> products;
};
void JointCoefficientInformation(int n, int k, const TPMatrix& Sigma, int pp, const std::vector<bool>& free,
                                 const std::vector<int>& column, int N, const std::vector<double>& thetaScores,
                                 const std::vector<double>& coefficientSums, const std::vector<double>& outerProducts,
                                 const TPMatrix& thetaInformation, JointInformation& result,
                                 const CoefficientMoments* moments = nullptr);

// --- Sampling runs of the random coefficients -----------------------------------

// The proposal of the random coefficients that a sampling run keeps.
struct RandomEffectsProposal {
  rrarray Proposed;            // n x k proposed coefficients
  rrarray Mean;                // n x k proposal mean
  rrarray CoefficientSums;     // n x k accumulated coefficients
  R_Ar CandidateLogDensities;  // of the proposed coefficients, entry 0 the sum
  TPMatrix CandidatePrecision;
  TPMatrix CandidateFactor;
  // Sum over the draws of the run of the coefficients' covariance matrix,
  // which the sampling cycle adds to.
  TPMatrix CovarianceSum;
};

// Start of a sampling run. Code 11 (first run): Proposed and Mean sized n x k,
// Mean := b, precision and factor := identity. Codes 21 and 31 (later runs):
// CovarianceSum / previousDraws becomes the candidate covariance (factor and
// precision; both stay when it is not positive definite), Mean := 0. The
// covariance sum and the coefficient sums restart; the candidate
// log-densities of the proposed coefficients (about Mean) are recomputed.
void ResetRandomEffectsState(uint8_t phaseCode, RandomEffectsProposal& proposal, int previousDraws, const rrarray& b,
                             const R_Ar& actorScales, int n, int k);

// The rate part of the complete-data log-likelihood, from the sampling cycle.
struct RateTerms {
  double rate = 0;  // basic rate parameter
  int changes = 0;  // number of changes counted by the chain
  double timeSpan = 1;
};

// Work arrays of RandomEffectsMHStep, sized once by the caller's first call.
struct RandomEffectsStepWork {
  R_Ar priorCurrent, priorProposed;
  R_Ar candidateCurrent, candidateProposed;
};

// One Metropolis-Hastings update of every actor's coefficients with the
// independence proposal; the candidate log-densities are taken about the
// proposal mean. proposedPaths[i] and currentPaths[i] are actor i's path
// log-likelihoods under the proposed and the current table; accepted actors
// take the proposed one. firstStepDone false: the proposed table is first
// copied over b, and the flag is set. accepted[i] := 1 for the accepted
// actors (others 0); the record's acceptance rate and sums are updated.
// Sigma not positive definite or a rate at or below 1e-100: error and
// message, nothing changed.
void RandomEffectsMHStep(int n, int k, const TPMatrix& Sigma, rrarray& b, const RandomEffectsProposal& proposal,
                         const R_Ar& actorScales, const R_Ar& proposedPaths, R_Ar& currentPaths, RateTerms rateTerms,
                         bool& firstStepDone, boarray& accepted, RandomEffectsStepWork& work, MCMCState& state,
                         bool& error, std::string& message);

// --- Helpers --------------------------------------------------------------------

void CopyCoefficients(int n, int k, rrarray& destination, const rrarray& source);
void CopyActorCoefficients(int actor, int k, rrarray& destination, const rrarray& source);
// counts[i][j] += 1 for every sample s = 1..N with samples[i][j][s] > 0.
void CountPositiveSamples(int n, int k, int N, const rrrarray& samples, rrarray& counts);
// The three moment matrices := 0 when both flags are set.
void ClearMomentMatrices(bool maxlike, bool randomEffects, TPMatrix& first, TPMatrix& second, TPMatrix& third);
// flag exactly 1: sum := sum - old + value, old := value.
void ReplaceContribution(double flag, double value, double& old, double& sum);
// The sample covariance of the rows of b (divisor n - 1, or n when
// divideByN); entries below 1e-16 in absolute value := 0, diagonal entries
// below 1e-10 := 1e-10.
void SampleCovariance(int n, int k, const rrarray& b, bool divideByN, TPMatrix& covariance);

}  // namespace malvexa
