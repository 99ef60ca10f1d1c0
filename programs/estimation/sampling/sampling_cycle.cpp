#include "programs/estimation/sampling/sampling_cycle.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "lib/model/change_rates.h"
#include "lib/model/model_core_globals.h"
#include "lib/model/model_workspace.h"
#include "lib/model/tie_changes.h"
#include "lib/project/matrices.h"
#include "lib/project/matrix_files.h"
#include "lib/project/numerics.h"
#include "lib/project/parameter_tables.h"
#include "lib/project/project_attach.h"
#include "platform/format.h"
#include "platform/text_file.h"
#include "programs/estimation/likelihood/chain_probabilities.h"
#include "programs/estimation/likelihood/change_chain.h"
#include "programs/estimation/estimation_globals.h"
#include "programs/estimation/likelihood/mh_steps.h"
#include "programs/estimation/likelihood/ml_scores.h"
#include "programs/estimation/bayes/priors.h"
#include "programs/estimation/random_variates.h"
#include "programs/estimation/sampling/choice_classes.h"

namespace malvexa {

BayesSamplerState BayesSampler;

void BayesSamplerState::reset() {
  State = MCMCState();
  ActorScales.clear();
  ParameterScales.clear();
  theta = TPVector{};
  ObjectivePart = TPVector{};
  ProposalCovariance = TPMatrix{};
  ProposalFactor = TPMatrix{};
  ProposalInverse = TPMatrix{};
  ProposalMean = TPVector{};
  RateCount = 0;
  ParameterCount = 0;
  SamplingInitialised = false;
  Fixed.fill(false);
  RatePriorShape = 1.0;
  RatePriorRate = 1e-10;
  PriorPrecision = TPMatrix{};
  ThetaPriorRead = false;
  SigmaPriorDf = 0;
  SigmaPriorInverseScale = TPMatrix{};
  Proposal = RandomEffectsProposal();
  StepWork = RandomEffectsStepWork();
  Start = RandomEffectsStart();
  Sigma = TPMatrix{};
  SigmaInverse = TPMatrix{};
  OuterProductSum = TPMatrix{};
  OuterProductCycles = 0;
  CycleMoments.clear();
  CycleProducts.clear();
  CycleWork.clear();
  MomentCycles = 0;
  Accepted.clear();
  FirstEffectsStepDone = false;
  EffectsInitialised = false;
  CovarianceDrawsSinceReset = 0;
  Initialised = false;
  AverageLogLikelihood = 0;
  TuningDone = false;
  TuningCounter = 0;
  ScaleResets = 0;
  Lag = 1;
  StoredCycles = 0;
  Samples.reset();
  FinalSamples.reset();
  LagWork.clear();
  Sums = BatchMeansSums();
  // The trace files belong to the run that opened them.
  Traces = nullptr;
  ActorWork.clear();
  PassOrder.clear();
  ChainOrder.clear();
  ChainOrderCount = 0;
  StoredLogs = ChoiceSumLogs();
  ProposedLogs = ChoiceSumLogs();
  Classes.reset();
  ProposedObjective = TPVector{};
  ProposedTheta = TPVector{};
  Step = TPVector{};
}

bool RandomEffectsSampled(const ModelSpecification& spec) {
  return spec.RandomCoefficientsInUse && Estimation.RandomEffects && Estimation.RandomEffectCount > 0;
}

namespace {

constexpr double kSmallestRate = 1e-100;

// theta made the model's current parameters, with the rates that depend on
// it.
void MakeCurrent(ModelSpecification& spec, const TPVector& theta, TextFile& OutFile, TextFile& LogFile) {
  bool rejected = false;
  SetParameterValues(spec, theta, rejected, OutFile, LogFile);
  PrecomputeRates(spec);
}

// The chain's stored rates, log-probabilities and time term for the
// parameters and coefficients now in force.
void RenewChain(ModelSpecification& spec, TextFile& OutFile, TextFile& LogFile) {
  RenewRateslprobs(spec, 0, 1, OutFile, LogFile);
}

// The objective-function parameters among 1..p that are not fixed.
int FreeObjectiveParameters(const BayesSamplerState& B, int p) {
  int free = 0;
  for (int k = B.RateCount + 1; k <= p && k <= pmax; ++k) free += B.Fixed[static_cast<std::size_t>(k)] ? 0 : 1;
  return free;
}

// The number of actors whose opportunities the rate counts.
int ChangingActors(const ModelSpecification& spec) {
  return spec.ActiveActorCount > 0 ? spec.ActiveActorCount : spec.NumberOfActors;
}

void StoreCycle(BayesSamplerState& B, MCMCSampleStores& stores, int c, bool bayesian, bool randomEffects, int p,
                int n, int k) {
  if (bayesian) {
    for (int j = 1; j <= p; ++j) stores.ParameterSamples[j][c] = B.theta[j];
  }
  if (randomEffects) {
    const rrarray& b = ModelCore.ActorRandomCoefficients;
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= k; ++j) stores.EffectSamples[i][j][c] = b[i][j];
    }
    for (int j = 1; j <= k; ++j) {
      for (int l = 1; l <= k; ++l) stores.CovarianceSamples[j][l][c] = B.Sigma[j][l];
    }
  }
}

bool StoresHold(const MCMCSampleStores& stores, bool bayesian, bool randomEffects, int p, int n, int k, int N) {
  if (bayesian && (stores.ParameterSamples.size() < static_cast<std::size_t>(p) + 1 ||
                   stores.ParameterSamples[1].size() != static_cast<std::size_t>(N) + 1)) {
    return false;
  }
  if (randomEffects && (stores.EffectSamples.size() != static_cast<std::size_t>(n) + 1 ||
                        stores.EffectSamples[1].size() != static_cast<std::size_t>(k) + 1 ||
                        stores.EffectSamples[1][1].size() != static_cast<std::size_t>(N) + 1)) {
    return false;
  }
  return true;
}

}  // namespace

void InitialiseSamplerState(ModelSpecification& spec, TPVector& theta, int parameterCount, bool& error,
                            TextFile& OutFile, TextFile& LogFile) {
  BayesSamplerState& B = BayesSampler;
  const int p = parameterCount;
  error = false;
  // Without FEE.dat the project's own starting values stand: the record
  // holds the log rate, and a default of 1 would be read as rate e.
  if (platform::FileExists(kFeeFileName)) {
    const TPVector defined = theta;
    ReadFEE(spec, theta, error, OutFile, LogFile);
    if (error) return;
    for (int k = 1; k <= p && k <= pmax; ++k) {
      if (!B.Fixed[static_cast<std::size_t>(k)] || theta[k] == defined[k]) continue;
      const std::string note = std::string(kFeeFileName) + " gives parameter " + std::to_string(k) +
                               " the start value " + platform::FixedText(theta[k], 0, 6) +
                               ", but the model definition fixes it at " + platform::FixedText(defined[k], 0, 6) +
                               ": it stays there.";
      OutFile.WriteLn(note);
      SayAtStart(note);
      theta[k] = defined[k];
    }
  }
  B.ProposalCovariance = TPMatrix{};
  ReadCovTheta(spec, B.ProposalCovariance, error, OutFile, LogFile);
  if (error) return;
  MatRescaleCovariance(p, B.ProposalCovariance);
  const int q = NumberRateParameters(spec);
  const int m = p - q;
  B.RateCount = q;
  B.ParameterCount = p;
  B.theta = theta;
  B.ObjectivePart = TPVector{};
  for (int i = 1; i <= m; ++i) B.ObjectivePart[i] = theta[q + i];
  // The proposal moves the objective-function parameters, so its covariance
  // is their block of the matrix.
  TPMatrix block;
  for (int i = 1; i <= m; ++i) {
    for (int j = 1; j <= m; ++j) block[i][j] = B.ProposalCovariance[q + i][q + j];
  }
  double det = 0;
  B.ProposalFactor = TPMatrix{};
  B.ProposalInverse = TPMatrix{};
  if (m > 0) {
    if (CholeskyFactor(m, block, B.ProposalFactor, det)) {
      OutFile.WriteLn("The covariance matrix of the parameter proposals (CovTheta.dat) is not positive definite; "
                      "the identity is used.");
      block = TPMatrix{};
      for (int i = 1; i <= m; ++i) block[i][i] = 1.0;
      B.ProposalFactor = TPMatrix{};
      CholeskyFactor(m, block, B.ProposalFactor, det);
    }
    InvertFromCholesky(m, det, B.ProposalInverse, B.ProposalFactor, block);
  }
  B.ProposalMean = TPVector{};
  // Until the sampler's start-up in this run reads the prior file, the
  // normal prior is as good as flat.
  B.PriorPrecision = TPMatrix{};
  for (int i = 1; i <= m; ++i) B.PriorPrecision[i][i] = 1.0 / kVaguePriorVariance;
  B.ThetaPriorRead = false;
  B.SamplingInitialised = true;
}

namespace {

// Encodes the elements whose classes do not hold and sums the options of
// every encoded element for this pass, several elements side by side. A
// table that fills up is emptied once; when it fills up again the rest of
// the elements are left to their kept statistics.
void SumByClasses(const ModelSpecification& spec, ChangeChain& c, ChoiceClasses& classes,
                  const KeptGainWeights& weights, GainExponentials& exponentials, const int* order, int count) {
  bool cleared = false;
  for (int x = 0; x < count; ++x) {
    const int e = order[x];
    const int i = c.ih[e];
    if (!ValidElement(spec, i, c.jh[e])) continue;
    // An element's classes hold while the chain marks its statistics as
    // encoded (2); a renewal of them marks them 1 again.
    if (c.KeptStatisticsValid[e] != 2 || !classes.encoded[static_cast<std::size_t>(e)]) {
      bool encoded = EncodeChoiceElement(classes, e, i, c.KeptStatisticsOf(e));
      if (!encoded && !cleared) {
        // The waiting elements are summed before their classes go with
        // the table.
        SumQueuedChoices(classes, weights, exponentials);
        ClearChoiceClasses(classes);
        cleared = true;
        encoded = EncodeChoiceElement(classes, e, i, c.KeptStatisticsOf(e));
      }
      if (!encoded) {
        classes.givenUp = true;
        break;
      }
      c.KeptStatisticsValid[e] = 2;
    }
    QueueChoiceSum(classes, e, i, c.jh[e]);
  }
  SumQueuedChoices(classes, weights, exponentials);
}

// The chain's elements in time order into BayesSampler.ChainOrder; false
// when the walk does not reach the end element.
bool WalkChainOrder(const ChangeChain& c) {
  std::vector<int>& order = BayesSampler.ChainOrder;
  if (order.size() < static_cast<std::size_t>(c.Available) + 1) order.resize(static_cast<std::size_t>(c.Available) + 1);
  // The chain's own time order, where every link agrees with it: its
  // checks do not wait for one another as the links' walk does.
  const std::vector<int32_t>& kept = c.Order;
  const std::size_t size = kept.size();
  bool agrees = size >= 2 && size <= static_cast<std::size_t>(c.TotNumber) + 1 && kept.front() == 0 && kept.back() == 1;
  for (std::size_t x = 1; agrees && x < size; ++x) {
    const int e = kept[x];
    agrees = c.such[kept[x - 1]] == e && (x + 1 == size || (e >= 2 && e <= c.Available));
    if (x + 1 < size) order[x - 1] = e;
  }
  if (agrees) {
    BayesSampler.ChainOrderCount = static_cast<int>(size) - 2;
    return true;
  }
  int count = 0;
  for (int e = c.such[0]; e != 1; e = c.such[e]) {
    if (count + 1 >= c.TotNumber || e < 2 || e > c.Available) {
      BayesSampler.ChainOrderCount = 0;
      return false;
    }
    order[static_cast<std::size_t>(count++)] = e;
  }
  BayesSampler.ChainOrderCount = count;
  return true;
}

// The chain's log-likelihood of the actors' choices, each element's choice
// either evaluated (and, with `record`, kept in the chain's proposed
// choices) or, with `stored`, taken from the chain's stored choices; the
// network is left as the evaluation leaves it either way.
// With sameChain, the chain is as the pass before walked it: its order is
// taken from there.
double LogLikelihoodPass(ModelSpecification& spec, R_Ar& actorSums, const rrarray& coefficients, R_Ar& parts,
                         bool record, bool stored, bool& error, std::string& message, TextFile& OutFile,
                         TextFile& LogFile, bool sameChain = false) {
  error = false;
  ChangeChain& c = Chain;
  const int n = spec.NumberOfActors;
  if (!c.SetUp()) {
    error = true;
    message = kChainNotSetUp;
    return 0;
  }
  // The walk along the chain's links once, its order then read in turn:
  // each link waits for the one before, the order's entries do not.
  if (!sameChain && !WalkChainOrder(c)) {
    error = true;
    message = "The chain does not reach its end element in ChainLogLikelihood";
    return 0;
  }
  const int* chainOrder = BayesSampler.ChainOrder.data();
  const int chainLength = BayesSampler.ChainOrderCount;
  if (actorSums.size() < static_cast<std::size_t>(n) + 1) actorSums.resize(static_cast<std::size_t>(n) + 1);
  for (int i = 0; i <= n; ++i) actorSums[i] = 0;
  CollectIncludedNetworkEffects(spec, BayesSampler.Effects);
  const IncludedNetworkEffects& effects = BayesSampler.Effects;
  // With every element's change statistics kept (and the coefficient table
  // in force, as they hold for none other), a choice under the parameters
  // now in the record is n products per parameter and n exponentials,
  // without the network; otherwise it is evaluated in the states of the
  // chain, keeping its statistics.
  const bool own = &coefficients == &ModelCore.ActorRandomCoefficients;
  const std::size_t block = stored || !own ? 0 : KeptStatisticsBlock(spec);
  bool fromKept = block > 0;
  for (int x = 0; fromKept && x < chainLength; ++x) {
    if (!c.KeptStatisticsValid[chainOrder[x]]) fromKept = false;
  }
  if (!stored && !fromKept) SetData(spec, 0);
  static GainExponentials exponentials;
  KeptGainWeights weights;
  ChoiceClasses& classes = BayesSampler.Classes;
  bool byClass = false;
  if (fromKept) {
    weights.Set(spec, effects);
    PrepareChoiceClasses(classes, weights.stride, n, c.Available + 1);
    byClass = !classes.givenUp;
    if (byClass) SumByClasses(spec, c, classes, weights, exponentials, chainOrder, chainLength);
  }
  uint64_t lastGain = std::bit_cast<uint64_t>(0.0);
  double lastWeight = exponentials(0.0);
  // The valid elements in time order; their parts are summed after the
  // walk, so that the sums are not held up by the logarithms.
  std::vector<int>& order = BayesSampler.PassOrder;
  if (order.size() < static_cast<std::size_t>(c.Available) + 1) order.resize(static_cast<std::size_t>(c.Available) + 1);
  std::size_t valid = 0;
  BayesSampler.StoredLogs.Size(order.size());
  BayesSampler.ProposedLogs.Size(order.size());
  for (int at = 0; at < chainLength; ++at) {
    const int e = chainOrder[at];
    const int i = c.ih[e];
    const int j = c.jh[e];
    parts[e] = 0;
    if (!ValidElement(spec, i, j)) continue;
    // The choice set: every alter and not changing (h = i, gain 0).
    double S = 0;
    double chosen = 0;
    if (stored) {
      S = c.ChoiceSums[e];
      chosen = c.ChosenGains[e];
    } else if (fromKept) {
      const bool encoded = byClass && SummedInPass(classes, e);
      if (encoded) {
        S = classes.sums[static_cast<std::size_t>(e)];
        chosen = classes.chosen[static_cast<std::size_t>(e)];
      }
      // As ChoiceWeights sums them: the alters from n down, not changing
      // (gain 0) in its place.
      // Only for an element not read by classes: a narrow store converts
      // them.
      const double* kept = encoded ? nullptr : c.KeptStatisticsOf(e);
      for (int h = n; h >= 1 && !encoded; --h) {
        double gain = 0.0;
        if (h != i) {
          gain = KeptGain(weights, kept);
          kept += weights.stride;
        }
        // Neighbouring alters mostly share their gain.
        if (std::bit_cast<uint64_t>(gain) != lastGain) {
          lastGain = std::bit_cast<uint64_t>(gain);
          lastWeight = exponentials(gain);
        }
        S += lastWeight;
        if (h == j) chosen = gain;
      }
      if (record) {
        c.ProposedChoiceSums[e] = S;
        c.ProposedChosenGains[e] = chosen;
      }
    } else {
      double* kept = nullptr;
      if (block > 0) {
        kept = c.KeptStatisticsTarget(e);
        c.KeptStatisticsValid[e] = 0;
      }
      if (!ChoiceWeights(spec, i, j, coefficients, effects, S, chosen, OutFile, LogFile, kept)) {
        error = true;
        message = "error in UtilityPlusGratificationGain in ChainLogLikelihood";
        return 0;
      }
      if (block > 0) c.KeptStatisticsValid[e] = c.StoreWrittenStatistics(e) ? 1 : 0;
      if (record) {
        c.ProposedChoiceSums[e] = S;
        c.ProposedChosenGains[e] = chosen;
      }
    }
    double part = 0.0;
    if (S > 1e-16) {
      const auto x = static_cast<std::size_t>(e);
      if (stored) {
        part = chosen - BayesSampler.StoredLogs.Log(x, S);
      } else if (record) {
        part = chosen - BayesSampler.ProposedLogs.Log(x, S);
      } else {
        part = chosen - std::log(S);
      }
    }
    parts[e] = part;
    order[valid++] = e;
    if (!stored && !fromKept) ToggleChainTie(spec, i, j);
  }
  if (!stored && !fromKept) NoteChainState(spec, c.predh[1]);
  // Summed in time order, in extended precision: the difference of two such
  // sums decides an acceptance.
  long double total = 0;
  for (std::size_t x = 0; x < valid; ++x) {
    const int e = order[x];
    const double part = parts[e];
    actorSums[c.ih[e]] += part;
    total += part;
  }
  actorSums[0] = static_cast<double>(total);
  return static_cast<double>(total);
}

}  // namespace

double ChainLogLikelihood(ModelSpecification& spec, R_Ar& actorSums, const rrarray& coefficients, R_Ar& parts,
                          bool& error, std::string& message, TextFile& OutFile, TextFile& LogFile) {
  return LogLikelihoodPass(spec, actorSums, coefficients, parts, false, false, error, message, OutFile, LogFile);
}

// Bayesian estimation and random coefficients move the chain by this many
// Metropolis-Hastings steps per cycle: with one, the chain length (and with
// it the rate) mixes so slowly that the posterior came out too narrow and
// off the likelihood's estimate. Plain maximum likelihood keeps one.
constexpr int kChainStepsPerSampledCycle = 10;

void SamplingCycle(ModelSpecification& spec, int p, bool& error, std::string& message, TextFile& OutFile,
                   TextFile& LogFile) {
  error = false;
  BayesSamplerState& B = BayesSampler;
  ChangeChain& c = Chain;
  const int steps = spec.Bayesian || RandomEffectsSampled(spec) ? kChainStepsPerSampledCycle : 1;
  for (int step = 0; step < steps; ++step) {
    c.LastStepAccepted = false;
    MH_Step(spec, OutFile, LogFile);
    // A share of the cycle's steps, so that the trace holds a rate.
    if (c.LastStepAccepted) B.State.Accumulators[kChainStepsAccepted] += 1.0 / steps;
  }
  if (RandomEffectsSampled(spec)) {
    UpdateRandomEffects(spec, error, message, OutFile, LogFile);
    if (error) return;
  }
  if (spec.Bayesian) UpdateParameters(spec, p, error, message, OutFile, LogFile);
}

void UpdateParameters(ModelSpecification& spec, int p, bool& error, std::string& message, TextFile& OutFile,
                      TextFile& LogFile) {
  int shape = 0;
  UpdateRateParameters(spec, shape, error, message, OutFile, LogFile);
  if (error) return;
  UpdateObjectiveParameters(spec, p, error, message, OutFile, LogFile);
}

void UpdateRateParameters(ModelSpecification& spec, int& shape, bool& error, std::string& message,
                          TextFile& OutFile, TextFile& LogFile) {
  error = false;
  shape = 0;
  BayesSamplerState& B = BayesSampler;
  ChangeChain& c = Chain;
  if (B.RateCount == 1 && B.Fixed[1]) return;
  // The gamma law is the full conditional of a rate that is the same in
  // every state of the network: then the opportunities are Poisson.
  if (B.RateCount != 1 || !c.ConstantRate) {
    error = true;
    message = "The rate can only be sampled when it does not depend on the network (no rate effects)";
    return;
  }
  const int opportunities = c.TotNumber - 1;
  shape = static_cast<int>(std::nearbyint(B.RatePriorShape)) + opportunities;
  const double rate = ChangingActors(spec) * c.TimeSpan + B.RatePriorRate;
  const double lambda = GammaIntegerShape(shape, rate);
  if (!(lambda > kSmallestRate)) {
    error = true;
    message = "The rate parameter drawn is at or below 1e-100 in UpdateRateParameters";
    return;
  }
  B.State.Accumulators[kRateUpdates] += 1;
  B.theta[1] = std::log(lambda);
  MakeCurrent(spec, B.theta, OutFile, LogFile);
  // The actors' choices do not depend on the rate.
  if (StoredChoicesHold(spec)) {
    RenewRatesWithStoredChoices(spec, OutFile, LogFile);
  } else {
    RenewChain(spec, OutFile, LogFile);
  }
}

void UpdateObjectiveParameters(ModelSpecification& spec, int p, bool& error, std::string& message,
                               TextFile& OutFile, TextFile& LogFile) {
  error = false;
  BayesSamplerState& B = BayesSampler;
  ChangeChain& c = Chain;
  const int r = B.RateCount;
  const int m = p - r;
  if (FreeObjectiveParameters(B, p) == 0) return;
  // The walk starts from the vector the sampler holds, which the caller
  // may have set since the last update.
  for (int i = 1; i <= m; ++i) B.ObjectivePart[i] = B.theta[r + i];
  ProposeFullParameterVector(r, m, B.ProposalFactor, B.State.ParameterScale, B.ObjectivePart, B.theta, B.Step,
                             B.ProposedObjective, B.ProposedTheta, &B.Fixed);
  const double prior = NormalQuadraticLogDensity(m, B.ProposedObjective, B.PriorPrecision) -
                       NormalQuadraticLogDensity(m, B.ObjectivePart, B.PriorPrecision);
  const rrarray& coefficients = ModelCore.ActorRandomCoefficients;
  // The current parameters' choices are those the chain keeps; the
  // proposed ones, once evaluated, become them when accepted.
  const bool current_stored = StoredChoicesHold(spec);
  MakeCurrent(spec, B.ProposedTheta, OutFile, LogFile);
  const double proposed = LogLikelihoodPass(spec, B.ActorWork, coefficients, c.SamplingWork, current_stored, false,
                                            error, message, OutFile, LogFile);
  MakeCurrent(spec, B.theta, OutFile, LogFile);
  if (error) return;
  // The chain has not moved since the proposed pass walked it.
  const double current = LogLikelihoodPass(spec, B.ActorWork, coefficients, c.SamplingWork, false, current_stored,
                                           error, message, OutFile, LogFile, true);
  if (error) return;
  double probability = 0;
  if (!MetropolisAccept(probability, proposed - current + prior, 0.0, B.State)) return;
  B.State.Accumulators[kParameterUpdatesAccepted] += 1;
  B.theta = B.ProposedTheta;
  B.ObjectivePart = B.ProposedObjective;
  MakeCurrent(spec, B.theta, OutFile, LogFile);
  if (current_stored) {
    AdoptProposedChoices(spec);
    std::swap(B.StoredLogs, B.ProposedLogs);
    RenewRatesWithStoredChoices(spec, OutFile, LogFile);
  } else {
    RenewChain(spec, OutFile, LogFile);
  }
}

void UpdateRandomEffects(ModelSpecification& spec, bool& error, std::string& message, TextFile& OutFile,
                         TextFile& LogFile) {
  error = false;
  BayesSamplerState& B = BayesSampler;
  ChangeChain& c = Chain;
  const int n = spec.NumberOfActors;
  const int k = Estimation.RandomEffectCount;
  rrarray& b = ModelCore.ActorRandomCoefficients;
  // Drawn with the factor of the candidate covariance, the one whose
  // density the acceptance ratio takes.
  ProposeRandomEffects(n, k, B.Proposal.CandidateFactor, B.ActorScales, B.Proposal.Mean, B.Proposal.Proposed,
                       B.Proposal.CandidateLogDensities);
  ChainLogLikelihood(spec, c.ActorChoiceSums, b, c.CurrentChoiceParts, error, message, OutFile, LogFile);
  if (error) return;
  ChainLogLikelihood(spec, c.ProposedActorChoiceSums, B.Proposal.Proposed, c.ProposedChoiceParts, error, message,
                     OutFile, LogFile);
  if (error) return;
  const bool firstStepBefore = B.FirstEffectsStepDone;
  RateTerms rateTerms;
  rateTerms.rate = std::exp(B.theta[1]);
  rateTerms.changes = c.TotNumber - 1;
  rateTerms.timeSpan = c.TimeSpan;
  RandomEffectsMHStep(n, k, B.Sigma, b, B.Proposal, B.ActorScales, c.ProposedActorChoiceSums, c.ActorChoiceSums,
                      rateTerms, B.FirstEffectsStepDone, B.Accepted, B.StepWork, B.State, error, message);
  if (error) return;
  // The first step of a run puts the proposal in place for every actor.
  if (!firstStepBefore) {
    for (int i = 1; i <= n; ++i) B.Accepted[i] = 1;
  }
  AcceptRandomEffectsLikelihoods(spec);
  if (spec.Bayesian) {
    UpdateRandomEffectsCovariance(k, B.Sigma, n, B.State, B.SigmaPriorDf, B.SigmaPriorInverseScale, b);
  }
}

void AcceptRandomEffectsLikelihoods(ModelSpecification& spec) {
  BayesSamplerState& B = BayesSampler;
  ChangeChain& c = Chain;
  const int n = spec.NumberOfActors;
  // Active elements only: a free element keeps log-probability 0.
  for (int e = 2; e <= c.Available; ++e) {
    if (!c.Active(e)) continue;
    const int a = c.ih[e];
    if (a < 1 || a > n || !B.Accepted[a]) continue;
    c.lprobs[e] += c.ProposedChoiceParts[e] - c.CurrentChoiceParts[e];
    c.CurrentChoiceParts[e] = c.ProposedChoiceParts[e];
  }
  for (int a = 1; a <= n; ++a) {
    if (B.Accepted[a]) c.ActorChoiceSums[a] = c.ProposedActorChoiceSums[a];
  }
}

void AverageChainLogLikelihood(ModelSpecification& spec, int p, bool& error, std::string& message,
                               TextFile& OutFile, TextFile& LogFile) {
  error = false;
  BayesSamplerState& B = BayesSampler;
  ChangeChain& c = Chain;
  // The likelihood without coefficients, and no coefficient updates during
  // the burn-in.
  static const rrarray kNoCoefficients;
  // The average is read only by the random coefficients' trace; without
  // it, the burn-in cycles run alone: a whole-chain pass per cycle costs
  // more than the cycle itself on large networks, and the arrays it fills
  // are refilled before they are read.
  const bool traced = RandomEffectsSampled(spec) && B.Traces != nullptr && B.Traces->ADLL.IsOpen();
  const bool randomEffects = Estimation.RandomEffects;
  Estimation.RandomEffects = false;
  const auto cycles =
      static_cast<int64_t>(std::trunc(spec.NetworkDistances[1][1] * spec.MultiplicationFactor));
  long double sum = 0;
  for (int64_t s = 0; s < 2 * cycles && !error; ++s) {
    SamplingCycle(spec, p, error, message, OutFile, LogFile);
    if (error || s < cycles || !traced) continue;
    const double chain = ChainLogLikelihood(spec, B.ActorWork, kNoCoefficients, c.SamplingWork, error, message,
                                            OutFile, LogFile);
    if (error) break;
    const double lambda = std::exp(B.theta[1]);
    const double rate = PoissonLogLikelihood(ChangingActors(spec), lambda, c.TimeSpan, c.TotNumber - 1, error, message);
    sum += chain + rate;
  }
  Estimation.RandomEffects = randomEffects;
  if (error) return;
  if (!traced) return;
  B.AverageLogLikelihood = cycles > 0 ? static_cast<double>(sum / cycles) : 0.0;
  WriteRealLineIf(true, B.Traces->ADLL, B.AverageLogLikelihood);
}

void TuneProposals(ModelSpecification& spec, int p, bool& error, std::string& message, TextFile& OutFile,
                   TextFile& LogFile) {
  error = false;
  BayesSamplerState& B = BayesSampler;
  MCMCState& state = B.State;
  if (!spec.Bayesian) {
    state.ClearAccumulators();
    for (int s = 0; s < kTuningRoundLength && !error; ++s) SamplingCycle(spec, p, error, message, OutFile, LogFile);
  } else {
    // Without a free objective-function parameter there is no proposal to
    // tune.
    if (FreeObjectiveParameters(B, p) == 0) B.TuningDone = true;
    for (int round = 0; round < kTuningRounds && !B.TuningDone; ++round) {
      state.ClearAccumulators();
      if (state.ParameterScale < 1e-8) {
        ++B.ScaleResets;
        if (B.ScaleResets == 1) {
          state.ParameterScale = 2.54;
        } else {
          state.ParameterScale = 1.0;
          B.TuningDone = true;
          break;
        }
      }
      for (int s = 0; s < kTuningRoundLength && !error; ++s) SamplingCycle(spec, p, error, message, OutFile, LogFile);
      if (error) break;
      const double accepted = std::trunc(state.Accumulators[kParameterUpdatesAccepted]);
      state.ParameterScale *= TargetCorrectionFactor(accepted, kTuningTarget, kTuningRoundLength, B.TuningCounter,
                                                     B.TuningDone, kTuningTolerance);
    }
  }
  state.ClearAccumulators();
  if (error) return;
  if (spec.Bayesian) WriteParameterScale(LogFile, state.ParameterScale);
  if (RandomEffectsSampled(spec)) WriteActorScales(LogFile, spec.NumberOfActors, B.ActorScales);
}

void FinalSamplingRun(ModelSpecification& spec, int p, bool& error, std::string& message, TextFile& OutFile,
                      TextFile& LogFile) {
  error = false;
  BayesSamplerState& B = BayesSampler;
  const bool bayesian = spec.Bayesian;
  const bool randomEffects = RandomEffectsSampled(spec);
  const int n = spec.NumberOfActors;
  const int k = Estimation.RandomEffectCount;
  const int N = kFinalSamplingCycles;
  B.State.ClearAccumulators();
  if ((bayesian || randomEffects) && !StoresHold(B.FinalSamples, bayesian, randomEffects, p, n, k, N)) {
    int lag = 1;
    AllocateMCMCSamples(lag, B.State, bayesian, k, n, B.FinalSamples, randomEffects, N, p);
  }
  for (int s = 1; s <= N; ++s) {
    SamplingCycle(spec, p, error, message, OutFile, LogFile);
    if (error) return;
    StoreCycle(B, B.FinalSamples, s, bayesian, randomEffects, p, n, k);
  }
  if (bayesian) EfficiencyReport(LogFile, N, p, B.FinalSamples.ParameterSamples);
  if (randomEffects) {
    EfficiencyReportActors(LogFile, 1, N, B.FinalSamples.EffectSamples, k, n);
    if (bayesian) EfficiencyReportActors(LogFile, 2, N, B.FinalSamples.CovarianceSamples, k, k);
    WriteChainFiles(spec, p, B.theta, true);
  }
}

void WriteChainFiles(ModelSpecification& spec, int p, const TPVector& theta, bool withlisting) {
  WriteSonFile(spec, p, theta);
  if (!withlisting) return;
  TextFile listing(spec.ProjectName + "LSP.dat");
  listing.RewriteAtomically();
  WriteChain(spec, listing, listing);
  listing.Close();
}

void RunSamplingCycles(ModelSpecification& spec, int p, uint8_t mode, int64_t cycles, bool& error,
                       std::string& message, TextFile& OutFile, TextFile& LogFile) {
  error = false;
  BayesSamplerState& B = BayesSampler;
  const bool bayesian = spec.Bayesian;
  const bool randomEffects = RandomEffectsSampled(spec);
  const bool sampling = bayesian || randomEffects;
  const int n = spec.NumberOfActors;
  const int k = Estimation.RandomEffectCount;
  const int64_t C = bayesian ? kBayesianCycles : cycles;

  // The sampler starts anew: phase 1, or phase 2 of a Bayesian run without
  // random coefficients (which has no phase 1). Its tuning starts anew with
  // it: a later run of the same program sets the scale back to 1 and must
  // tune it again.
  const bool startsAnew = mode == 11 || (mode == 21 && bayesian && !randomEffects);
  if (startsAnew) {
    B.Initialised = false;
    B.TuningDone = false;
    B.TuningCounter = 0;
    B.ScaleResets = 0;
  }
  // The prior of the parameters, read and reported in every run (the
  // coefficients' start-up below is once per program run), before the
  // burn-in samples under it. A prior file that cannot be used stops the
  // program, as the other start files do.
  const auto readThetaPrior = [&](TextFile& report, bool& failed) {
    failed = false;
    if (B.ThetaPriorRead) return;
    ThetaPrior(B.RatePriorShape, B.RatePriorRate, p - B.RateCount, report, B.PriorPrecision, failed, message);
    B.ThetaPriorRead = !failed;
    if (failed) ErrorStop(spec, message, OutFile, LogFile);
  };
  if (!B.Initialised) {
    if (bayesian) {
      readThetaPrior(OutFile, error);
      if (error) {
        if (message.empty()) message = "The prior of the parameters could not be read";
        return;
      }
    }
    AverageChainLogLikelihood(spec, p, error, message, OutFile, LogFile);
    if (error) return;
    if (sampling && !B.EffectsInitialised) {
      RandomEffectsServices services;
      services.ThetaPrior = readThetaPrior;
      services.SigmaPrior = [&](TextFile& report, bool& failed) {
        SigmaPrior(B.SigmaPriorDf, k, B.SigmaPriorInverseScale, report, failed, message);
        if (failed) ErrorStop(spec, message, OutFile, LogFile);
      };
      services.DrawStandardNormalRows = [](int rows, int columns, rrarray& table) {
        TPMatrix identity;
        for (int j = 1; j <= columns; ++j) identity[j][j] = 1.0;
        R_Ar scales(static_cast<std::size_t>(rows) + 1, 1.0);
        R_Ar logq;
        AllocDMat(table, rows, columns);
        DrawActorNormals(logq, rows, columns, identity, scales, table);
      };
      services.SampleCovariance = [](int rows, int columns, const rrarray& table, TPMatrix& covariance) {
        SampleCovariance(rows, columns, table, false, covariance);
      };
      services.ActorNormalLogDensities = [](R_Ar& out, int rows, int columns, const TPMatrix& precision,
                                            const rrarray& table) {
        ActorNormalLogDensities(out, rows, columns, precision, table);
      };
      InitialiseRandomEffects(spec, B.EffectsInitialised, bayesian, randomEffects, n, k, services, B.Start, OutFile,
                              error, OutFile, LogFile);
      if (error) {
        if (message.empty()) message = "The start-up of the random coefficients failed";
        return;
      }
      if (randomEffects) {
        rrarray& b = ModelCore.ActorRandomCoefficients;
        for (int i = 1; i <= n; ++i) {
          for (int j = 1; j <= k; ++j) b[i][j] = B.Start.current[i][j];
        }
        B.Sigma = B.Start.Sigma;
        if (spec.Maxlike) {
          // Maximum likelihood estimates Sigma; it starts from the identity,
          // whatever the start values of the coefficients.
          B.Sigma = TPMatrix{};
          MatIdentity(k, B.Sigma);
          B.SigmaInverse = B.Sigma;
        }
        AllocDMat(B.Sums.effects, n, k);
        AllocDMat(B.Sums.positive, n, k);
        // The stored probabilities hold the start values from now on.
        RenewChain(spec, OutFile, LogFile);
      }
    }
    B.Initialised = true;
  }

  if (sampling) {
    if (!StoresHold(B.Samples, bayesian, randomEffects, p, n, k, static_cast<int>(C))) {
      AllocateMCMCSamples(B.Lag, B.State, bayesian, k, n, B.Samples, randomEffects, static_cast<int>(C), p);
    }
    if (mode == 11 || mode == 21 || mode == 31) {
      if (randomEffects) {
        ResetRandomEffectsState(mode, B.Proposal, B.CovarianceDrawsSinceReset, ModelCore.ActorRandomCoefficients,
                                B.ActorScales, n, k);
        B.CovarianceDrawsSinceReset = 0;
      }
      TuneProposals(spec, p, error, message, OutFile, LogFile);
      if (error) return;
    }
  }
  // The trace lines of this call are averages over its cycles.
  B.State.ClearAccumulators();
  B.OuterProductSum = TPMatrix{};
  B.OuterProductCycles = 0;
  if (spec.Maxlike && randomEffects) {
    const auto width = static_cast<std::size_t>(k + k * (k + 1) / 2);
    B.CycleMoments.assign(width, 0.0);
    B.CycleProducts.assign(width * width, 0.0);
    B.CycleWork.assign(width, 0.0);
  }
  B.MomentCycles = 0;

  for (int64_t s = 1; s <= C; ++s) {
    SamplingCycle(spec, p, error, message, OutFile, LogFile);
    if (error) return;
    if (!sampling) continue;
    StoreCycle(B, B.Samples, static_cast<int>(s), bayesian, randomEffects, p, n, k);
    if (randomEffects) {
      const rrarray& b = ModelCore.ActorRandomCoefficients;
      for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= k; ++j) {
          B.Proposal.CoefficientSums[i][j] += b[i][j];
          if (mode > 30) {
            B.Sums.effects[i][j] += b[i][j];
            B.Sums.positive[i][j] += b[i][j] > 0 ? 1.0 : 0.0;
          }
        }
      }
      for (int j = 1; j <= k; ++j) {
        for (int l = 1; l <= k; ++l) {
          B.Proposal.CovarianceSum[j][l] += B.Sigma[j][l];
          if (mode > 30) B.Sums.covariance[j][l] += B.Sigma[j][l];
        }
      }
      ++B.CovarianceDrawsSinceReset;
      if (spec.Maxlike) {
        AddAverageOuterProduct(n, k, b, B.OuterProductSum);
        ++B.OuterProductCycles;
        AddCoefficientMoments(n, k, b, B.CycleWork, B.CycleMoments, B.CycleProducts);
        ++B.MomentCycles;
      }
    }
    if (bayesian) {
      for (int j = 1; j <= p; ++j) {
        B.Sums.theta[j] += B.theta[j];
        for (int l = 1; l <= p; ++l) B.Sums.thetaProducts[j][l] += B.theta[j] * B.theta[l];
      }
    }
  }
  B.StoredCycles = static_cast<int>(C);

  // Outside a run (no trace files) the lines are not written.
  static TraceFiles closed;
  TraceFiles& traces = B.Traces != nullptr ? *B.Traces : closed;
  if (sampling || spec.Maxlike) {
    for (double& accumulator : B.State.Accumulators) accumulator /= static_cast<double>(std::max<int64_t>(C, 1));
  }
  if (sampling) {
    const int N = static_cast<int>(C);
    if (randomEffects) {
      if (traces.ARE.IsOpen()) LagAutocorrelationRows(B.LagWork, k, n, traces.ARE, 1, B.Samples.EffectSamples, N);
      if (traces.ACovRE.IsOpen()) {
        LagAutocorrelationRows(B.LagWork, k, k, traces.ACovRE, 1, B.Samples.CovarianceSamples, N);
      }
      // The iteration's average coefficients.
      for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= k; ++j) {
          double sum = 0;
          for (int s = 1; s <= N; ++s) sum += B.Samples.EffectSamples[i][j][s];
          B.Samples.ActorTable[i][j] = sum / N;
        }
      }
    }
    if (bayesian && traces.ATheta.IsOpen()) {
      LagAutocorrelationRow(B.LagWork, p, N, traces.ATheta, 1, B.Samples.ParameterSamples);
    }
  }
  // Maximum likelihood traces its parameters and the acceptance of its path
  // steps too.
  if (sampling || spec.Maxlike) {
    if (traces.Theta.IsOpen()) {
      const auto& a = B.State.Accumulators;
      TraceAccumulators accumulators;
      accumulators.AcceptRateSum = a[kAcceptRateSum];
      accumulators.LogLikelihoodSum = a[kLogLikelihoodSum];
      accumulators.PathAcceptances = a[kChainStepsAccepted];
      accumulators.CovarianceDraws = a[kCovarianceDraws];
      accumulators.RateUpdates = a[kRateUpdates];
      accumulators.ParameterAcceptances = a[kParameterUpdatesAccepted];
      WriteTraceLines(mode, spec.Maxlike, p, traces, accumulators, bayesian, ModelCore.ActorRandomCoefficients, n,
                      B.Sigma, k, randomEffects, B.theta);
    }
  }
  if (mode == 33) FinalSamplingRun(spec, p, error, message, OutFile, LogFile);
}

void UpdateCoefficientCovarianceEstimate(const ModelSpecification& spec, int count) {
  BayesSamplerState& B = BayesSampler;
  if (!spec.Maxlike || !RandomEffectsSampled(spec) || B.OuterProductCycles < 1) return;
  const int k = Estimation.RandomEffectCount;
  TPMatrix deviation;
  for (int j = 1; j <= k; ++j) {
    for (int l = 1; l <= k; ++l) deviation[j][l] = B.OuterProductSum[j][l] / B.OuterProductCycles - B.Sigma[j][l];
  }
  UpdateCandidateCovariance(k, deviation, count, B.SigmaInverse);
  TPMatrix L;
  double det = 0;
  if (CholeskyFactor(k, B.SigmaInverse, L, det)) return;
  TPMatrix sigma;
  InvertFromCholesky(k, det, sigma, L, B.SigmaInverse);
  B.Sigma = sigma;
}

void FinishTraceFiles(const ModelSpecification& spec) {
  (void)spec;
  if (BayesSampler.Traces != nullptr) FinishTraceFiles(*BayesSampler.Traces);
}

}  // namespace malvexa
