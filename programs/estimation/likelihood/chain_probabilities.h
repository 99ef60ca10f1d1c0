// Probabilities on the change chain under the actor-oriented model (model
// type 1): the total change rate of a network state and the log-probability
// of one tie change in it, their renewal along the chain with the time term,
// the first chain of a period, and the report of the Metropolis-Hastings step
// counts.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "lib/model/gains.h"
#include "lib/model/tie_changes.h"
#include "lib/model/tie_dependence.h"
#include "lib/project/matrix_types.h"
#include "lib/project/model_specification.h"

namespace malvexa {

struct ChangeChain;

// For the current network: rate := the total rate of the actors'
// opportunities to change (1.0 when a rate fails), lprob := ln of the
// probability that the next opportunity is actor i's and that i toggles
// (i, j), or for j = i leaves the network as it is (0 for an invalid
// element, a failed rate or a model type other than 1).
void ChangeProbability(ModelSpecification& spec, int i, int j, double& rate, double& lprob, TextFile& OutFile,
                       TextFile& LogFile);
// ChangeProbability with the actor's choice too: sum, the summed weights of
// its options, and chosenGain, the gain of the option taken. False when the
// choice failed.
bool ChoiceProbability(ModelSpecification& spec, int i, int j, double& rate, double& lprob, double& sum,
                       double& chosenGain, TextFile& OutFile, TextFile& LogFile);
// ChoiceProbability (without kept statistics) in a state of the network
// whose rows `rows` gives (`words` words each), for a model whose choices
// the weights from bits give: the same values to the last bit. False, with
// nothing to use, where it cannot give them: random coefficients, other
// effects, a rate that failed, too many partners; so too when the rows
// report a failure after the call.
bool ChoiceProbabilityFromRows(ModelSpecification& spec, int i, int j, int words, TieRowSource& rows, double& rate,
                               double& lprob, double& sum, double& chosenGain, TextFile& OutFile, TextFile& LogFile);
// The same, keeping the change statistics of the choice in kept (the
// chain's KeptStatisticsBlock entries) when kept is given; filled tells
// whether they were.
bool ChoiceProbability(ModelSpecification& spec, int i, int j, double& rate, double& lprob, double& sum,
                       double& chosenGain, double* kept, bool& filled, TextFile& OutFile, TextFile& LogFile);
// The most entries of kept change statistics of a chain as doubles; beyond
// them they are kept as 16-bit integers (64 MB either way), and beyond
// kMostNarrowKeptStatistics the choices are evaluated in full.
inline constexpr std::size_t kMostKeptStatistics = std::size_t{1} << 23;
inline constexpr std::size_t kMostNarrowKeptStatistics = std::size_t{1} << 25;
// Whether the chain keeps its elements' change statistics: Bayesian
// estimation of the actor-oriented model without random coefficients, the
// derivative bookkeeping or an actor homogeneity test, within
// kMostNarrowKeptStatistics. Sizes them (none valid) when their block or
// their store changes; the block, or 0.
std::size_t KeptStatisticsBlock(const ModelSpecification& spec);
// While one lives, with constant rates (the same in every state of the
// network), the actors' rates are computed once for the elements of a pass
// over the chain instead of once per element: the same values, to the last
// bit. The parameters must not change meanwhile.
class ConstantRatesPass {
 public:
  explicit ConstantRatesPass(bool constant);
  ~ConstantRatesPass();
  ConstantRatesPass(const ConstantRatesPass&) = delete;
  ConstantRatesPass& operator=(const ConstantRatesPass&) = delete;

 private:
  bool active_;
};
// Renews the rates and log-probabilities of the elements from k1 to k2 (k1
// not later than k2) and of the element after k2, then the waiting-time sums
// and the time term.
void RenewRateslprobs(ModelSpecification& spec, int k1, int k2, TextFile& OutFile, TextFile& LogFile);

// Whether the chain's stored choices (ChoiceSums, ChosenGains) are those of
// the current network states and objective-function values: a whole
// renewal computed them, and every element computed since used the same
// values.
bool StoredChoicesHold(const ModelSpecification& spec);
// RenewRateslprobs(0, 1) after a change of the parameters that leaves the
// actors' choices as stored (StoredChoicesHold): the rates and
// log-probabilities from the stored choices, the same to the last bit.
void RenewRatesWithStoredChoices(ModelSpecification& spec, TextFile& OutFile, TextFile& LogFile);
// Makes the choices that a pass over the whole chain recorded in
// ProposedChoiceSums and ProposedChosenGains, under the objective-function
// values now in force, the stored ones.
void AdoptProposedChoices(const ModelSpecification& spec);

// The ties (at most two) in which the states of a modified stretch of the
// chain differ from those before the modification. An element in the
// stretch whose actor reads none of them (and that is not new) keeps its
// rate and log-probability to the last bit when the rates do not depend on
// the network: only the other elements need computing.
struct ChangedTies {
  int count = 0;
  int i[2] = {0, 0};
  int j[2] = {0, 0};
};
// The table of the model's effects, and whether stored elements can be kept
// at all: the actor-oriented model with rates that read no tie, without the
// derivative bookkeeping, and with every stored log-probability computed
// afresh (random coefficients move them by differences).
bool PrepareElementReuse(const ModelSpecification& spec, TieDependence& dependence);
inline bool ElementUnchanged(const TieDependence& dependence, int actor, const ChangedTies& changed) {
  for (int t = 0; t < changed.count; ++t) {
    if (ChoicesReadTie(dependence, actor, changed.i[t], changed.j[t])) return false;
  }
  return true;
}
// The same, with the ties read from bits that hold the current network
// (TieBitsCurrent), whose rows a walk along the chain has at hand.
inline bool ElementUnchanged(const TieDependence& dependence, int actor, const ChangedTies& changed,
                             const TieBits& bits) {
  const auto tie = [&bits](int x, int y) { return TieBit(bits, x, y); };
  for (int t = 0; t < changed.count; ++t) {
    if (ReadsTie(dependence.choices, actor, changed.i[t], changed.j[t], tie)) return false;
  }
  return true;
}
// RenewRateslprobs where only the ties `changed` differ from the states for
// which the elements were last renewed: the elements that cannot have
// changed are kept, and the result is the same to the last bit.
void RenewRateslprobs(ModelSpecification& spec, int k1, int k2, const ChangedTies& changed, TextFile& OutFile,
                      TextFile& LogFile);
// What a Metropolis-Hastings trial computed for the chain it proposed: the
// probabilities and choices of the elements whose state changed (under
// their index in the proposed chain). complete: every element whose actor
// reads a changed tie was computed, without failure.
struct ComputedElements {
  int count = 0;
  std::vector<int32_t> index;
  std::vector<double> rate, lprob, sum, gain;
  bool complete = false;
  // The change statistics of each, block entries apiece, when the chain
  // keeps them (block > 0); filled tells which hold them.
  std::size_t block = 0;
  std::vector<double> kept;
  std::vector<uint8_t> filled;
  void Clear(int capacity, std::size_t keptBlock);
  // The next entry's kept statistics, or nullptr.
  double* NextKept() {
    if (block == 0) return nullptr;
    const std::size_t end = (static_cast<std::size_t>(count) + 1) * block;
    if (kept.size() < end) kept.resize(std::max(end, 2 * kept.size()));
    return kept.data() + static_cast<std::size_t>(count) * block;
  }
  void Add(int e, double r, double l, double s, double g, bool statistics) {
    index[count] = e;
    rate[count] = r;
    lprob[count] = l;
    sum[count] = s;
    gain[count] = g;
    if (block > 0) filled[count] = statistics ? 1 : 0;
    ++count;
  }
};
// After an accepted trial that computed `computed` completely, with reuse
// allowed (PrepareElementReuse and a constant rate): the elements take the
// computed values and the sums and time term are renewed; the same to the
// last bit as renewing the stretch, without walking the network. The
// element after the stretch, whose state did not change, keeps what it
// holds.
void RenewWithComputed(const ModelSpecification& spec, const ComputedElements& computed);
// Actor i's choice among its options (toggling (i, h), h != i, or not
// changing, h = i, gain 0) with the given random-coefficient table: sum :=
// the summed weights exp(gain), chosenGain := the gain of option j. False
// when a gain fails.
// With kept given, the change statistics of the choice go into it (see
// AlterGains); filled tells whether they did.
bool ChoiceWeights(ModelSpecification& spec, int i, int j, const rrarray& coefficients,
                   const IncludedNetworkEffects& effects, double& sum, double& chosenGain, TextFile& OutFile,
                   TextFile& LogFile, double* kept = nullptr, bool* filled = nullptr);
// The log-probability of `opportunities` opportunities in the period, given
// the waiting-time sums W and Q of the chain: the Poisson law of the
// constant total rate, or the normal approximation to the sum of the
// waiting times when the rate depends on the network.
double ChainTimeTerm(const ChangeChain& c, double W, double Q, int opportunities);
// The most opportunities without change per actor in a first chain.
inline constexpr int kMostStartOpportunities = 100;
// Builds a first chain from the start to the end observation of the period,
// with theta as the model's parameters; error tells failure.
void MakeChain(ModelSpecification& spec, const TPVector& theta, bool& error, TextFile& OutFile, TextFile& LogFile);
// Accepted and refused insertions, cancellations and swaps into the log file.
void WriteStepCounts(const ModelSpecification& spec, TextFile& OutFile, TextFile& LogFile);

}  // namespace malvexa
