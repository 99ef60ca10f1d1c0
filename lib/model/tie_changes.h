// Changes of the simulation state, one tie or one behaviour value at a time,
// and the running statistics of the current network that every change keeps
// up to date: tie count, degrees, reciprocated degrees, transitive counts,
// their maxima (with the rate factors of each new maximum), the shared-partner
// and two-path tables and the conditional distance. The full recount is made
// once per period start. Toggles through tie bits with rows on demand are
// the exception: they leave the pair tables (and with counts on demand the
// transitive counts and degree maxima) behind (see TieBits).
//
// Preconditions the hot path does not check: the data arrays are sized for
// NumberOfActors; while TwoPathTablesWanted is set, the three tables (and the
// five signed ones when negative ties can occur) are allocated for at least
// that many actors.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "lib/project/model_specification.h"

namespace malvexa {

// Whether TransposedTwoPathTable is kept beside TwoPathTable: allocated, for
// at least the model's actors.
inline bool TransposedTwoPathsKept(const ModelSpecification& spec) {
  return !spec.TransposedTwoPathTable.empty() && spec.TransposedTwoPathTable.actors() >= spec.NumberOfActors;
}

// An actor k with a tie to or from i or j when (i, j) is toggled, and those
// four ties after the toggle.
struct TogglePartner {
  int32_t k;
  bool x_kj;
  bool x_ik;
  bool x_jk;
  bool x_ki;
};

// The partners of the last tie change when it was ChangeTie(i, j) and that
// kept the two-path tables (from n down to 1); false otherwise.
bool LastTogglePartners(int i, int j, std::span<const TogglePartner>& partners);

// Toggles the 0/1 tie i -> j. A pair fixed at the current period's wave is
// refused through TieChangeError (code 0); i = j does nothing.
void ChangeTie(ModelSpecification& spec, int i, int j);

// The ties of the current network as bit rows, out and in, for a caller
// that toggles one network many times between recounts: the partners of a
// toggle are then found among the ties of its two actors instead of by a
// walk over every actor. Row a holds bit b of word b / 64 for the tie
// a -> b (out) and b -> a (in). `generation` ties them to the network as it
// was when they were built: a recount or a change through the plain
// ChangeTie since then makes them stale.
//
// With rows_on_demand the toggles through the bits leave the pair tables
// behind (PairTablesLag): the gains of actor a read only row a of
// SharedOutTable and TwoPathTable, so ActorPairRows recounts those two rows
// from the bits before a's gains are computed, when a toggle since their
// last count touched a or one of a's out-partners: far less than keeping
// every table at each toggle.
//
// With counts_on_demand too the toggles through the bits also leave the
// transitive counts and the lowering of the out- and in-degree maxima
// behind (CountsLag): no rate reads them then, and whatever catches the
// pair tables up counts them afresh as well.
struct TieBits {
  int actors = 0;
  int words = 0;
  uint64_t generation = 0;
  bool rows_on_demand = false;
  bool counts_on_demand = false;
  std::vector<uint64_t> out;
  std::vector<uint64_t> in;
  // With BuildObservedBits: the period whose start observation they hold
  // (0: none), and per row a and word w four words, at 4 * (a * words + w):
  // the observed ties, the pairs that count in the distance to the
  // observation, and of those the ones observed 1 and observed 0. A toggle
  // then reads one short line instead of the observed and missing tables.
  int observed_period = 0;
  std::vector<uint64_t> observed;
  // Whether every tie value of the network and of that observation is 0 or
  // 1 (the diagonal aside), so that a bit tells the value; every state of
  // the period then has such values.
  bool plain_values = false;
};
// Whether the gains of every actor a read no pair table entry outside row a
// of SharedOutTable and TwoPathTable: the actor-oriented model of several
// observations of a 0/1 network, without the effect that counts the
// two-paths into ego (a column of TwoPathTable).
bool PairRowsOnDemand(const ModelSpecification& spec);
// Whether, besides PairRowsOnDemand, no rate reads the transitive counts or
// the degree maxima: no network rate effect of degrees or transitivity and
// no behaviour variable.
bool CountsOnDemand(const ModelSpecification& spec);
// The bits of the current network's 0/1 ties among the model's actors;
// rows_on_demand and counts_on_demand as PairRowsOnDemand and
// CountsOnDemand say.
void BuildTieBits(const ModelSpecification& spec, TieBits& bits);
// Adds to bits, built from the current network, the observation at the start
// of the current period and which pairs count in the distance to it.
void BuildObservedBits(const ModelSpecification& spec, TieBits& bits);
// Whether bits hold the observation at the start of the current period.
inline bool ObservedBitsHeld(const ModelSpecification& spec, const TieBits& bits) {
  return bits.observed_period == spec.CurrentPeriod && bits.observed_period >= 1 && !bits.observed.empty();
}
// ObservedTie(i, j, period) from bits that hold it.
inline bool ObservedBit(const TieBits& bits, int i, int j) {
  const std::size_t at = 4 * (static_cast<std::size_t>(i) * bits.words + static_cast<std::size_t>(j >> 6));
  return ((bits.observed[at] >> (j & 63)) & 1u) != 0;
}
// The tie i -> j as the bits hold it.
inline bool TieBit(const TieBits& bits, int i, int j) {
  const std::size_t at = static_cast<std::size_t>(i) * bits.words + static_cast<std::size_t>(j >> 6);
  return ((bits.out[at] >> (j & 63)) & 1u) != 0;
}
// Whether toggles through bits with rows_on_demand have left the pair
// tables behind the network. A recount, CatchUpPairTables and every change
// outside the bits (which first catches up) end it.
bool PairTablesLag();
// Rows a of SharedOutTable and TwoPathTable as a recount gives them, when
// the tables lag; nothing otherwise. For whoever reads actor a's gains.
void ActorPairRows(ModelSpecification& spec, int a);
// The bits the pair tables lag behind, when they still describe the
// network: what ActorPairRows counts rows from. nullptr otherwise (the
// tables then hold their rows, or ActorPairRows catches them up).
const TieBits* LaggedBits(const ModelSpecification& spec);
// Every pair table as a recount gives it, when the tables lag; with them
// the transitive counts and the degree maxima, when those lag.
void CatchUpPairTables(ModelSpecification& spec);
// Whether toggles with counts_on_demand have left the transitive counts and
// the out- and in-degree maxima behind; ended as PairTablesLag is.
bool CountsLag();
// For a caller that has set the network, its degrees and the tie count
// (and the bits, current) wholesale to a state it copied, with
// counts_on_demand: every pair row, the transitive counts and the degree
// maxima lag behind the bits from now on. The reciprocity maximum, never
// lowered, stays.
void LagBehindBits(const TieBits& bits);
// The transitive counts and the degree maxima as a recount gives them, when
// they lag; the pair tables may go on lagging.
void CatchUpCounts(ModelSpecification& spec);
// Network changes that leave a set of tie bits behind: recounts, plain
// toggles and signed steps.
inline uint64_t& NetworkGeneration() {
  static uint64_t generation = 1;
  return generation;
}
// Whether the bits still describe the current network. Inline: every
// toggle of a walk along the chain asks.
inline bool TieBitsCurrent(const ModelSpecification& spec, const TieBits& bits) {
  return bits.generation == NetworkGeneration() && bits.actors == spec.NumberOfActors && bits.actors > 0;
}
// ChangeTie, the same changes of the network and the running statistics to
// the last entry, with the two-path tables' partners read from the bits,
// which the toggle keeps; with stale bits it is the plain ChangeTie.
void ChangeTie(ModelSpecification& spec, int i, int j, TieBits& bits);
// ChangeTie(spec, i, j, bits) for current bits with counts_on_demand that
// hold the start observation (ObservedBitsHeld), with TwoPathTablesWanted
// and i != j: the toggle of the walks along a change chain, kept short.
// away := +1 when the tie now differs from the start observation, -1 when
// it no longer does; false for a refused toggle (a fixed pair), which
// leaves the network as it was.
bool ChainToggle(ModelSpecification& spec, int i, int j, TieBits& bits, int& away);
// Toggles the 0/1 tie i -> j (i != j, a pair not fixed at the current
// period's wave) keeping only the tie count and the out-, in- and
// reciprocated degrees, for a caller that toggles it back before anything
// reads what the full toggle keeps besides: the maxima and their rate
// factors, the conditional distance and the two-path tables.
void ToggleTieCounts(ModelSpecification& spec, int i, int j);
// One step up (PlusTie) or down (MinTie) of a signed tie, within
// MinTieValue..MaxTieValue; fixed pairs and values at a bound are refused.
void PlusTie(ModelSpecification& spec, int i, int j);
void MinTie(ModelSpecification& spec, int i, int j);
// One step (delta -1, 0 or +1) of behaviour variable k of actor i; the value
// bounds are the caller's concern.
void ChangeBehavior(ModelSpecification& spec, int i, int k, int8_t delta);

// Records a refused change: SimulationError and the text of the code
// (0 ChangeTie, 1 / -1 PlusTie / MinTie at a fixed pair, 2 / -2 PlusTie /
// MinTie at the value bound).
void TieChangeError(ModelSpecification& spec, int i, int j, int8_t code);

// The full recount of the running statistics from the current network; sets
// every diagonal tie value to 0. SimulatedDistance and the factor tables are
// left alone.
void InitialiseRunningStatistics(ModelSpecification& spec);

// The transitive-count steps of the 0/1 tie toggle: the increase raises
// MaxTransitiveCount (with its rate factor) when passed, the decrease of the
// actor holding the maximum recomputes it.
void IncreaseTransitiveCount(ModelSpecification& spec, int a);
void DecreaseTransitiveCount(ModelSpecification& spec, int a);

// Whether actor i is one of the actors of an actor homogeneity test with a
// test value given; the test term then enters i's gains.
inline bool ActorTested(int i) {
  const ProjectLayerGlobals& globals = ProjectGlobals;
  return globals.TestCode >= 11 && globals.TestCode <= 19 && globals.TestValueGiven &&
         globals.TestValue != 999999999 && i >= 1 && i <= nmax && globals.TestedActors[i];
}
// The actor homogeneity test term of the gain of actor i for the tie i -> j.
double ActorTestTerm(const ModelSpecification& spec, int i, int j);

}  // namespace malvexa
