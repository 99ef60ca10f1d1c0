#include "programs/estimation/likelihood/chain_probabilities.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "lib/model/change_rates.h"
#include "lib/model/gains.h"
#include "lib/model/model_core_globals.h"
#include "lib/model/tie_changes.h"
#include "lib/project/generator_slots.h"
#include "lib/project/numerics.h"
#include "lib/project/parameter_tables.h"
#include "platform/format.h"
#include "programs/estimation/likelihood/change_chain.h"

namespace malvexa {

using platform::IntText;

namespace {

// Work space of one choice, kept from call to call: the alters from n down
// to 1 without the deciding actor, their gains and effect values, the
// exponentials of the gains, and every actor's rate.
struct ChoiceWork {
  std::array<int, nmax + 1> alters;
  // n, n - 1, ..., 1 for the n of `descending_actors`: an actor's alters are
  // this list without it.
  std::array<int, nmax + 1> descending;
  int descending_actors = 0;
  std::array<double, nmax + 1> gains;
  std::array<double, nmax + 1> values;
  std::array<double, nmax + 2> rates;
  GainExponentials exponentials;
  ReceiverChoiceTable receivers;
};

ChoiceWork& Work() {
  static ChoiceWork work;
  return work;
}

// The actors' rates of one pass over the chain, when they are the same in
// every state (a constant total rate) and the parameters do not change
// during the pass: computed once, read by every element of it.
struct PassRates {
  bool known = false;
  bool computed = false;
  // Their total, summed as every element sums it.
  bool totalKnown = false;
  double total = 0;
};
PassRates& Rates() {
  static PassRates rates;
  return rates;
}

// Adds element e's stored waiting time to the sums. Rates repeat (with a
// constant rate every element has the same), and the same rate has the same
// waiting time.
void AddWait(ChangeChain& c, int e) {
  static uint64_t lastRate = std::bit_cast<uint64_t>(1.0);
  static double lastWait = 1.0;
  if (std::bit_cast<uint64_t>(c.rates[e]) != lastRate) {
    lastRate = std::bit_cast<uint64_t>(c.rates[e]);
    lastWait = 1.0 / c.rates[e];
  }
  const double wait = lastWait;
  c.WaitSum += wait;
  c.WaitSquareSum += wait * wait;
}

// An element's probability computed in full, kept as it is (it cannot have
// changed), or computed from its stored choice (the parameters changed, the
// choice did not).
enum class ElementRenewal { kCompute, kKeep, kStoredChoice };

bool Probability(ModelSpecification& spec, int i, int j, double& rate, double& lprob, double& sum,
                 double& chosenGain, bool stored, TextFile& OutFile, TextFile& LogFile, double* kept = nullptr,
                 bool* filled = nullptr);
bool TotalAndOwnRate(ModelSpecification& spec, int i, double& total, double& lambda_i, TextFile& OutFile,
                     TextFile& LogFile);

// Renews element e in the current state, adds its waiting time and moves the
// state past its change. A failed choice leaves the stored choices stale.
void RenewElement(ModelSpecification& spec, ChangeChain& c, int e, ElementRenewal renewal, bool walk,
                  TextFile& OutFile, TextFile& LogFile) {
  if (renewal != ElementRenewal::kKeep) {
    const bool stored = renewal == ElementRenewal::kStoredChoice;
    // A choice computed anew keeps its statistics; one taken from the
    // stored choice keeps those it has.
    const bool keep = !stored && c.KeptStatisticsBlock > 0 && e >= 2;
    bool filled = false;
    if (!Probability(spec, c.ih[e], c.jh[e], c.rates[e], c.lprobs[e], c.ChoiceSums[e], c.ChosenGains[e], stored,
                     OutFile, LogFile, keep ? c.KeptStatisticsTarget(e) : nullptr, &filled)) {
      c.StoredChoicesValid = false;
    }
    if (keep) c.KeptStatisticsValid[e] = filled && c.StoreWrittenStatistics(e) ? 1 : 0;
  }
  c.TotalRate = c.rates[e];
  if (e >= 2 && walk) ToggleChainTie(spec, c.ih[e], c.jh[e]);
  if (e >= 1) AddWait(c, e);
}

// A uniformly chosen active element other than the last position's: the
// place before which MakeChain inserts.
int RandomPlace(const ChangeChain& c) {
  if (c.TotNumber <= 1) return 1;
  return c.used[1 + RandomInteger(Generators().MainGenerator, c.TotNumber - 1)];
}

}  // namespace

bool ChoiceWeights(ModelSpecification& spec, int i, int j, const rrarray& coefficients,
                   const IncludedNetworkEffects& effects, double& sum, double& chosenGain, TextFile& OutFile,
                   TextFile& LogFile, double* kept, bool* filled) {
  sum = 0;
  chosenGain = 0;
  if (filled != nullptr) *filled = false;
  const int n = spec.NumberOfActors;
  if (kept == nullptr && !spec.RandomCoefficientsInUse && GainsByReceiverApply(spec, effects, i)) {
    // Behind the chain's toggles, the bits tell i's receivers without
    // recounting i's rows of the pair tables.
    const TieBits* bits = LaggedBits(spec);
    if (bits != nullptr && Work().receivers.Weights(spec, *bits, i, j, effects, sum, chosenGain)) return true;
    ActorPairRows(spec, i);
    Work().receivers.Weights(spec, i, j, effects, sum, chosenGain);
    return true;
  }
  // The chain's toggles may have left the pair tables behind: i's gains
  // read i's rows.
  ActorPairRows(spec, i);
  if (kept == nullptr && GainsByReceiverApply(spec, effects, i)) {
    // The gains by receiver, i's own the 0 of not changing: summed from n
    // down to 1, the order of the sums below.
    ChoiceWork& w = Work();
    GainsByReceiver(spec, i, coefficients, effects, std::span<double>(w.gains.data(), static_cast<std::size_t>(n) + 1));
    double weights = 0;
    for (int h = n; h >= 1; --h) weights += w.exponentials(w.gains[static_cast<std::size_t>(h)]);
    sum = weights;
    if (j >= 1 && j <= n && j != i) chosenGain = w.gains[static_cast<std::size_t>(j)];
    return true;
  }
  if (AlterGainsApply(spec) && i >= 1 && i <= n) {
    // All alters' gains at once; summed in the same order as one by one,
    // with the gain 0 of not changing in its place.
    ChoiceWork& w = Work();
    if (w.descending_actors != n) {
      for (int h = n; h >= 1; --h) w.descending[static_cast<std::size_t>(n - h)] = h;
      w.descending_actors = n;
    }
    // n down to i + 1, then i - 1 down to 1.
    const auto above = static_cast<std::size_t>(n - i);
    std::copy_n(w.descending.begin(), above, w.alters.begin());
    std::copy_n(w.descending.begin() + static_cast<std::ptrdiff_t>(above) + 1, i - 1,
                w.alters.begin() + static_cast<std::ptrdiff_t>(above));
    const auto size = static_cast<std::size_t>(n - 1);
    bool error = false;
    std::span<double> statistics;
    if (kept != nullptr) statistics = std::span<double>(kept, size * KeptStatisticsStride(effects));
    AlterGains(spec, i, std::span<const int>(w.alters.data(), size), std::span<double>(w.gains.data(), size),
               std::span<double>(w.values.data(), size), OutFile, LogFile, error, coefficients, effects, false,
               statistics);
    if (error) return false;
    if (filled != nullptr) *filled = kept != nullptr;
    // Summed in a local: through the reference every addition would wait
    // for the store of the one before. The alters above i, not changing,
    // then the alters below i: the order of h from n down to 1.
    double weights = 0;
    for (std::size_t a = 0; a < above; ++a) weights += w.exponentials(w.gains[a]);
    weights += w.exponentials(0.0);
    for (std::size_t a = above; a < size; ++a) weights += w.exponentials(w.gains[a]);
    sum = weights;
    if (j >= 1 && j <= n && j != i) chosenGain = w.gains[static_cast<std::size_t>(j > i ? n - j : n - j - 1)];
    return true;
  }
  for (int h = n; h >= 1; --h) {
    bool error = false;
    const double gain = UtilityPlusGratificationGain(spec, i, h, OutFile, LogFile, error, coefficients, effects);
    if (error) return false;
    sum += SafeExp(gain);
    if (h == j) chosenGain = gain;
  }
  return true;
}

namespace {

// ChangeProbability, with the actor's choice either computed (and given in
// sum and chosenGain) or, with `stored`, taken from sum and chosenGain.
// False when the choice failed.
bool Probability(ModelSpecification& spec, int i, int j, double& rate, double& lprob, double& sum,
                 double& chosenGain, bool stored, TextFile& OutFile, TextFile& LogFile, double* kept,
                 bool* filled) {
  if (filled != nullptr) *filled = false;
  rate = 1.0;
  lprob = 0;
  double total = 0;
  double lambda_i = 0;
  if (!TotalAndOwnRate(spec, i, total, lambda_i, OutFile, LogFile)) return true;
  rate = total;
  if (!ValidElement(spec, i, j) || spec.ModelType != 1) return true;

  if (!stored) {
    // The included effects once for all n alternatives; the lists keep
    // their storage from call to call.
    static IncludedNetworkEffects effects;
    CollectIncludedNetworkEffects(spec, effects);
    sum = 0;
    chosenGain = 0;
    if (!ChoiceWeights(spec, i, j, ModelCore.ActorRandomCoefficients, effects, sum, chosenGain, OutFile, LogFile,
                       kept, filled)) {
      spec.ChainErrorText = "error in UtilityPlusGratificationGain";
      return false;
    }
  }
  lprob = SafeLn(lambda_i / total * Work().exponentials(chosenGain) / sum);
  return true;
}

}  // namespace

bool ChoiceProbabilityFromRows(ModelSpecification& spec, int i, int j, int words, TieRowSource& rows, double& rate,
                               double& lprob, double& sum, double& chosenGain, TextFile& OutFile, TextFile& LogFile) {
  rate = 1.0;
  lprob = 0;
  sum = 0;
  chosenGain = 0;
  double total = 0;
  double lambda_i = 0;
  if (!TotalAndOwnRate(spec, i, total, lambda_i, OutFile, LogFile)) return false;
  rate = total;
  if (!ValidElement(spec, i, j) || spec.ModelType != 1) return true;
  static IncludedNetworkEffects effects;
  CollectIncludedNetworkEffects(spec, effects);
  if (spec.RandomCoefficientsInUse || !GainsByReceiverApply(spec, effects, i)) return false;
  if (!Work().receivers.Weights(spec, words, rows, i, j, effects, sum, chosenGain)) return false;
  lprob = SafeLn(lambda_i / total * Work().exponentials(chosenGain) / sum);
  return true;
}

namespace {

// The total rate of the state and actor i's, as Probability takes them;
// false when a rate failed.
bool TotalAndOwnRate(ModelSpecification& spec, int i, double& total, double& lambda_i, TextFile& OutFile,
                     TextFile& LogFile) {
  const int n = spec.NumberOfActors;
  std::array<double, nmax + 2>& rates = Work().rates;
  PassRates& pass = Rates();
  bool computed = pass.known && pass.computed;
  if (!computed && n <= nmax) {
    computed = NetworkLambdas(spec, std::span<double>(rates.data(), static_cast<std::size_t>(n) + 1));
    if (pass.known) pass.computed = computed;
  }
  if (computed) {
    if (pass.known && pass.totalKnown) {
      total = pass.total;
    } else {
      for (int h = n; h >= 1; --h) total += rates[h];
      if (pass.known) {
        pass.total = total;
        pass.totalKnown = true;
      }
    }
    if (i >= 1 && i <= n) lambda_i = rates[i];
  } else {
    for (int h = n; h >= 1; --h) {
      bool error = false;
      const double lambda = NetworkLambda(spec, h, error, OutFile, LogFile);
      if (error) return false;
      total += lambda;
      if (h == i) lambda_i = lambda;
    }
  }
  return true;
}

}  // namespace

bool ChoiceProbability(ModelSpecification& spec, int i, int j, double& rate, double& lprob, double& sum,
                       double& chosenGain, TextFile& OutFile, TextFile& LogFile) {
  sum = 0;
  chosenGain = 0;
  return Probability(spec, i, j, rate, lprob, sum, chosenGain, false, OutFile, LogFile);
}

bool ChoiceProbability(ModelSpecification& spec, int i, int j, double& rate, double& lprob, double& sum,
                       double& chosenGain, double* kept, bool& filled, TextFile& OutFile, TextFile& LogFile) {
  sum = 0;
  chosenGain = 0;
  return Probability(spec, i, j, rate, lprob, sum, chosenGain, false, OutFile, LogFile, kept, &filled);
}

std::size_t KeptStatisticsBlock(const ModelSpecification& spec) {
  ChangeChain& c = Chain;
  const ProjectLayerGlobals& globals = ProjectGlobals;
  const bool tested = globals.TestCode >= 11 && globals.TestCode <= 19;
  std::size_t block = 0;
  bool narrow = false;
  if (spec.Bayesian && spec.ModelType == 1 && !spec.ScoreMethod && !spec.RandomCoefficientsInUse && !tested &&
      AlterGainsApply(spec) && c.SetUp() && spec.NumberOfActors <= nmax) {
    static IncludedNetworkEffects effects;
    CollectIncludedNetworkEffects(spec, effects);
    block = static_cast<std::size_t>(spec.NumberOfActors - 1) * KeptStatisticsStride(effects);
    const std::size_t entries = block * (static_cast<std::size_t>(c.Available) + 1);
    narrow = entries > kMostKeptStatistics || c.AlwaysNarrowKeptStatistics;
    if (entries > kMostNarrowKeptStatistics) block = 0;
  }
  if (block == 0) narrow = false;
  if (block != c.KeptStatisticsBlock || narrow != c.KeptStatistics.narrow) {
    c.KeptStatisticsBlock = block;
    c.KeptStatistics.assign(block * (static_cast<std::size_t>(c.Available) + 1), narrow);
    c.KeptStatisticsValid.assign(block > 0 ? static_cast<std::size_t>(c.Available) + 1 : 0, 0);
  }
  return block;
}

void ComputedElements::Clear(int capacity, std::size_t keptBlock) {
  count = 0;
  complete = false;
  block = keptBlock;
  const auto size = static_cast<std::size_t>(capacity) + 2;
  // The statistics grow with the elements computed (NextKept): a trial
  // computes few of the chain's.
  if (block > 0 && filled.size() < size) filled.resize(size);
  if (index.size() < size) {
    index.resize(size);
    rate.resize(size);
    lprob.resize(size);
    sum.resize(size);
    gain.resize(size);
  }
}

ConstantRatesPass::ConstantRatesPass(bool constant) : active_(constant && !Rates().known) {
  if (active_) {
    Rates().known = true;
    Rates().computed = false;
    Rates().totalKnown = false;
  }
}

ConstantRatesPass::~ConstantRatesPass() {
  if (active_) Rates() = PassRates();
}

void ChangeProbability(ModelSpecification& spec, int i, int j, double& rate, double& lprob, TextFile& OutFile,
                       TextFile& LogFile) {
  double sum = 0;
  double chosenGain = 0;
  Probability(spec, i, j, rate, lprob, sum, chosenGain, false, OutFile, LogFile);
}

double ChainTimeTerm(const ChangeChain& c, double W, double Q, int opportunities) {
  if (c.ConstantRate) {
    const double mean = c.TotalRate * c.TimeSpan;
    return opportunities * SafeLn(mean) - mean - std::lgamma(opportunities + 1.0);
  }
  return -0.5 * SafeLn(Q) - (c.TimeSpan - W) * (c.TimeSpan - W) / (2 * Q);
}

bool PrepareElementReuse(const ModelSpecification& spec, TieDependence& dependence) {
  CollectTieDependence(spec, dependence);
  return spec.ModelType == 1 && !spec.ScoreMethod && !spec.RandomCoefficientsInUse && dependence.ConstantRates &&
         !spec.DegreeEffectsIncluded[0];
}

namespace {

// The objective-function values that the actors' choices depend on.
int ChoiceValueCount(const ModelSpecification& spec) {
  return std::min(NetworkObjectiveEffectCount(spec), ccmax) + std::min(NetworkEndowmentEffectCount(spec), ccmax);
}

bool SameChoiceValues(const ModelSpecification& spec, const std::vector<double>& values) {
  const int objective = std::min(NetworkObjectiveEffectCount(spec), ccmax);
  if (values.size() != static_cast<std::size_t>(ChoiceValueCount(spec))) return false;
  for (int h = 1; h <= objective; ++h) {
    if (std::bit_cast<uint64_t>(values[h - 1]) != std::bit_cast<uint64_t>(spec.ObjectiveValues[h])) return false;
  }
  for (int h = 1; objective + h <= static_cast<int>(values.size()); ++h) {
    if (std::bit_cast<uint64_t>(values[objective + h - 1]) != std::bit_cast<uint64_t>(spec.EndowmentValues[h])) {
      return false;
    }
  }
  return true;
}

void KeepChoiceValues(const ModelSpecification& spec, std::vector<double>& values) {
  const int objective = std::min(NetworkObjectiveEffectCount(spec), ccmax);
  values.resize(static_cast<std::size_t>(ChoiceValueCount(spec)));
  for (int h = 1; h <= objective; ++h) values[h - 1] = spec.ObjectiveValues[h];
  for (int h = 1; objective + h <= static_cast<int>(values.size()); ++h) {
    values[objective + h - 1] = spec.EndowmentValues[h];
  }
}

void Renew(ModelSpecification& spec, int k1, int k2, const ChangedTies* changed, bool storedChoices,
           TextFile& OutFile, TextFile& LogFile) {
  ChangeChain& c = Chain;
  if (!c.SetUp()) {
    spec.ChainErrorText = kChainNotSetUp;
    return;
  }
  // Without degree effects on the rate (or with the two-step model, whose
  // rates follow the degrees) the total rate is the same in every state.
  c.ConstantRate = spec.ModelType == 1 && !spec.DegreeEffectsIncluded[0];
  if (c.timepoints[k1] > c.timepoints[k2]) {
    spec.ChainErrorText = "RenewRateslprobs called with incorrectly ordered k1, k2";
    return;
  }
  KeptStatisticsBlock(spec);
  const ConstantRatesPass constantRates(c.ConstantRate);
  const int bound = c.TotNumber + 1;
  c.WaitSum = 0;
  c.WaitSquareSum = 0;
  if (k1 != 0) {
    for (int e = c.such[0], steps = 0; e != k1 && e != 1 && steps < bound; e = c.such[e], ++steps) AddWait(c, e);
  }
  // The stored choices with rates that are the same in every state need no
  // network: the renewal then leaves it where it is.
  const bool walk = !(storedChoices && c.ConstantRate);
  if (walk) SetData(spec, c.predh[k1]);

  static TieDependence dependence;
  const bool reuse = changed != nullptr && PrepareElementReuse(spec, dependence) && c.ConstantRate;
  // The stored choices stay those of the values they were computed for
  // only while no element is computed with other values.
  const bool whole = k1 == 0 && k2 == 1 && changed == nullptr && !storedChoices;
  if (!storedChoices && !whole && c.StoredChoicesValid && !SameChoiceValues(spec, c.StoredChoiceValues)) {
    c.StoredChoicesValid = false;
  }
  if (whole) c.StoredChoicesValid = true;
  // Element e keeps what it holds when its actor reads none of the changed
  // ties (read in the state just before it).
  const auto renewal = [&](int e) {
    if (storedChoices) return ElementRenewal::kStoredChoice;
    if (reuse && ElementUnchanged(dependence, c.ih[e], *changed)) return ElementRenewal::kKeep;
    return ElementRenewal::kCompute;
  };
  const int stop = k2 < 2 ? 1 : c.such[k2];
  int steps = 0;
  // The last element whose change the network took on the way.
  int last = -1;
  for (int e = k1; e != stop && steps < bound; e = c.such[e], ++steps) {
    if (e == 1) break;  // the end element comes before stop only on a broken chain
    RenewElement(spec, c, e, renewal(e), walk, OutFile, LogFile);
    last = e;
  }
  if (stop >= 2) {
    RenewElement(spec, c, stop, renewal(stop), walk, OutFile, LogFile);
    last = stop;
    for (int e = c.such[stop]; e != 1 && steps < bound; e = c.such[e], ++steps) AddWait(c, e);
  }
  if (walk && last >= 0 && steps < bound) NoteChainState(spec, last);
  if (whole && c.StoredChoicesValid) KeepChoiceValues(spec, c.StoredChoiceValues);
  c.TimeTerm = ChainTimeTerm(c, c.WaitSum, c.WaitSquareSum, c.TotNumber - 1);
}

}  // namespace

namespace {

// The waiting-time sums of m elements of one rate, added one by one in
// time order as the renewal adds them: sums[m] and squares[m].
struct WaitTable {
  bool known = false;
  uint64_t rate = 0;
  double wait = 1.0;
  std::vector<double> sums;
  std::vector<double> squares;
};
WaitTable& Waits() {
  static WaitTable table;
  return table;
}

// Whether every active element but the end element has the rate of the
// first: looked up by position, without a walk in time order.
bool UniformRates(const ChangeChain& c) {
  if (c.TotNumber < 1 || c.such[0] < 1) return false;
  const uint64_t rate = std::bit_cast<uint64_t>(c.rates[c.such[0]]);
  for (int x = 1; x <= c.TotNumber; ++x) {
    const int e = c.used[x];
    if (e != 1 && std::bit_cast<uint64_t>(c.rates[e]) != rate) return false;
  }
  return true;
}

}  // namespace

void RenewWithComputed(const ModelSpecification& spec, const ComputedElements& computed) {
  ChangeChain& c = Chain;
  if (c.StoredChoicesValid && !SameChoiceValues(spec, c.StoredChoiceValues)) c.StoredChoicesValid = false;
  const bool kept = c.KeptStatisticsBlock > 0;
  const bool given = kept && computed.block == c.KeptStatisticsBlock;
  for (int x = 0; x < computed.count; ++x) {
    const int e = computed.index[x];
    c.rates[e] = computed.rate[x];
    c.lprobs[e] = computed.lprob[x];
    c.ChoiceSums[e] = computed.sum[x];
    c.ChosenGains[e] = computed.gain[x];
    c.TotalRate = computed.rate[x];
    if (!kept) continue;
    const bool filled = given && computed.filled[x];
    const double* from = computed.kept.data() + static_cast<std::size_t>(x) * computed.block;
    c.KeptStatisticsValid[e] = filled && c.StoreKeptStatistics(e, from) ? 1 : 0;
  }
  // When every change element has the same rate, the sums in time order
  // are m equal additions: taken from the table of them.
  const int m = c.TotNumber - 1;
  if (UniformRates(c) && m >= 0) {
    const double rate = c.rates[c.such[0]];
    WaitTable& table = Waits();
    if (!table.known || std::bit_cast<uint64_t>(rate) != table.rate) {
      table.known = true;
      table.rate = std::bit_cast<uint64_t>(rate);
      table.wait = rate == 1.0 ? 1.0 : 1.0 / rate;
      table.sums.assign(1, 0.0);
      table.squares.assign(1, 0.0);
    }
    while (table.sums.size() <= static_cast<std::size_t>(m)) {
      table.sums.push_back(table.sums.back() + table.wait);
      table.squares.push_back(table.squares.back() + table.wait * table.wait);
    }
    c.WaitSum = table.sums[static_cast<std::size_t>(m)];
    c.WaitSquareSum = table.squares[static_cast<std::size_t>(m)];
    c.TimeTerm = ChainTimeTerm(c, c.WaitSum, c.WaitSquareSum, m);
    return;
  }
  // The waiting-time sums in time order, as the renewal adds them; a rate
  // the same as the one before has the same waiting time.
  c.WaitSum = 0;
  c.WaitSquareSum = 0;
  const int bound = c.TotNumber + 1;
  uint64_t lastRate = std::bit_cast<uint64_t>(1.0);
  double wait = 1.0;
  for (int e = c.such[0], steps = 0; e != 1 && steps < bound; e = c.such[e], ++steps) {
    if (std::bit_cast<uint64_t>(c.rates[e]) != lastRate) {
      lastRate = std::bit_cast<uint64_t>(c.rates[e]);
      wait = 1.0 / c.rates[e];
    }
    c.WaitSum += wait;
    c.WaitSquareSum += wait * wait;
  }
  c.TimeTerm = ChainTimeTerm(c, c.WaitSum, c.WaitSquareSum, c.TotNumber - 1);
}

void RenewRateslprobs(ModelSpecification& spec, int k1, int k2, TextFile& OutFile, TextFile& LogFile) {
  Renew(spec, k1, k2, nullptr, false, OutFile, LogFile);
}

void RenewRateslprobs(ModelSpecification& spec, int k1, int k2, const ChangedTies& changed, TextFile& OutFile,
                      TextFile& LogFile) {
  Renew(spec, k1, k2, &changed, false, OutFile, LogFile);
}

bool StoredChoicesHold(const ModelSpecification& spec) {
  const ChangeChain& c = Chain;
  return c.SetUp() && c.StoredChoicesValid && spec.ModelType == 1 && !spec.ScoreMethod &&
         !spec.RandomCoefficientsInUse && SameChoiceValues(spec, c.StoredChoiceValues);
}

void RenewRatesWithStoredChoices(ModelSpecification& spec, TextFile& OutFile, TextFile& LogFile) {
  Renew(spec, 0, 1, nullptr, true, OutFile, LogFile);
}

void AdoptProposedChoices(const ModelSpecification& spec) {
  ChangeChain& c = Chain;
  c.ChoiceSums.swap(c.ProposedChoiceSums);
  c.ChosenGains.swap(c.ProposedChosenGains);
  KeepChoiceValues(spec, c.StoredChoiceValues);
  c.StoredChoicesValid = true;
}

void MakeChain(ModelSpecification& spec, const TPVector& theta, bool& error, TextFile& OutFile, TextFile& LogFile) {
  error = false;
  LogFile.WriteLn("MakeChain.");
  bool rejected = false;
  // The rates are read from tables that depend on the parameters.
  SetParameterValues(spec, theta, rejected, OutFile, LogFile);
  PrecomputeRates(spec);

  ChangeChain& c = Chain;
  ForgetChainState();
  const int n = spec.NumberOfActors;
  const int start = spec.CurrentPeriod;
  const int end = start + 1;
  // A refused insertion ends the building, with its error text reported.
  const auto fail = [&](const std::string& line) {
    OutFile.WriteLn("errortext = " + spec.ChainErrorText);
    LogFile.WriteLn(line);
    LogFile.WriteLn(spec.ChainErrorText);
    error = true;
  };
  // Changes that must happen: every tie that differs between the two
  // observations changes once. A tie missing at the end starts the chain
  // with its end value equal to its start value.
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      if (i == j || c.EndFree(i, j) || ObservedTie(i, j, start) == ObservedTie(i, j, end)) continue;
      const int k = RandomPlace(c);
      if (!Insert(spec, k, i, j, OutFile, LogFile)) {
        fail("Error in MakeChain for i = " + std::to_string(i) + ", j = " + std::to_string(j) + ", k = " +
             std::to_string(k) + ".");
        return;
      }
    }
  }
  // Changes that cancel out: a few unchanged ties change twice.
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      if (i == j || (!c.EndFree(i, j) && ObservedTie(i, j, start) != ObservedTie(i, j, end))) continue;
      if (Uniform(Generators().MainGenerator) >= 0.05) continue;
      const bool inserted = Insert(spec, RandomPlace(c), i, j, OutFile, LogFile) &&
                            Insert(spec, RandomPlace(c), i, j, OutFile, LogFile);
      if (!inserted) {
        fail("Error in MakeChain.");
        return;
      }
    }
  }
  // Opportunities without change, as many per actor as the start state
  // leads one to expect, so that the sampler does not have to build them up
  // one by one. A start rate far beyond any the data can have (a log rate
  // of 30 expects 10^13) would make the chain grow until memory runs out:
  // the start has at most kMostStartOpportunities per actor, and the
  // sampler adds more if the model asks for them.
  SetData(spec, 0);
  for (int i = 1; i <= n; ++i) {
    double rate = 1.0;
    double lprob = 0;
    ChangeProbability(spec, i, i, rate, lprob, OutFile, LogFile);
    double wanted = rate * SafeExp(lprob) * c.TimeSpan;
    if (!(wanted >= 0)) wanted = 0;
    const int expected = static_cast<int>(std::lround(std::min(wanted, double{kMostStartOpportunities})));
    for (int k = 0; k < expected; ++k) {
      if (!Insert(spec, RandomPlace(c), i, i, OutFile, LogFile)) {
        fail("Error in MakeChain.");
        return;
      }
    }
  }
  if (!CheckChain(spec, OutFile, LogFile, true)) error = true;
  RenewRateslprobs(spec, 0, 1, OutFile, LogFile);
}

void WriteStepCounts(const ModelSpecification& spec, TextFile& OutFile, TextFile& LogFile) {
  const int64_t repeats = Chain.HugeRatioInsertions - 1;
  if (repeats > 0) {
    const std::string line = "The message \"problem associated with inserting changes\" came " +
                             std::to_string(repeats) + " more times; only the first is written, with its chain.";
    OutFile.WriteLn(line);
    LogFile.WriteLn(line);
  }
  const auto& count = spec.ChainStepCounters;
  LogFile.WriteLn(IntText(count[kInserts], 10) + " inserts; " + IntText(count[kRefusedInserts], 10) +
                  " refused inserts.");
  LogFile.WriteLn(IntText(count[kCancels], 10) + " cancels; " + IntText(count[kRefusedCancels], 10) +
                  " refused cancels.");
  LogFile.WriteLn(IntText(count[kSwaps], 10) + " swaps;   " + IntText(count[kRefusedSwaps], 10) +
                  " refused swaps.");
  LogFile.WriteLn(IntText(count[kNoChangeInserts], 10) + " inserts without change; " +
                  IntText(count[kRefusedNoChangeInserts], 10) + " refused.");
  LogFile.WriteLn(IntText(count[kNoChangeCancels], 10) + " cancels without change; " +
                  IntText(count[kRefusedNoChangeCancels], 10) + " refused.");
  const ChangeChain& c = Chain;
  if (!c.EndFreeI.empty()) {
    LogFile.WriteLn(IntText(static_cast<int>(c.EndFreeInserts), 10) + " inserts of a tie missing at the end; " +
                    IntText(static_cast<int>(c.RefusedEndFreeInserts), 10) + " refused.");
    LogFile.WriteLn(IntText(static_cast<int>(c.EndFreeCancels), 10) + " cancels of a tie missing at the end; " +
                    IntText(static_cast<int>(c.RefusedEndFreeCancels), 10) + " refused.");
  }
}

}  // namespace malvexa
