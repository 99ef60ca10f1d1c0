#include "lib/model/tie_changes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "lib/project/data_arrays.h"
#include "lib/project/numerics.h"

namespace malvexa {

namespace {


// ----- Rate factors of a new maximum -----

// The factor tables are sized by the model set-up, (B + 1) x (n + 1) and
// (B + 1) x ((n - 1)(n - 2) + 1) for transitivity, which every reachable
// maximum fits; a table not (yet) sized that far gets no entry rather than a
// write outside it.
void SetFactor(std::vector<std::vector<double>>& table, int k, int d, double value) {
  if (static_cast<std::size_t>(k) >= table.size()) return;
  std::vector<double>& row = table[static_cast<std::size_t>(k)];
  if (static_cast<std::size_t>(d) >= row.size()) return;
  row[static_cast<std::size_t>(d)] = value;
}

// Rate effect position of behaviour variable k at offset `shift` from the
// variable's period rates (shift M: out-degree, M + 1: in-degree, M + 2:
// reciprocity); 0 when the position lies beyond the tables.
int BehaviorRatePosition(const ModelSpecification& spec, int k, int shift) {
  const int64_t position = int64_t{NetworkRateEffectCount(spec)} +
                           int64_t{BehaviorRateEffectCount(spec)} * (k - 1) + shift;
  return position <= ccmax ? static_cast<int>(position) : 0;
}

// Fills row 0 from network position `network_position` (0: none) and every
// behaviour row k from its position at `behavior_shift`, with exp(D alpha).
void FillDegreeFactor(ModelSpecification& spec, std::vector<std::vector<double>>& table, int D,
                      int network_position, int behavior_shift) {
  if (network_position > 0 && network_position <= ccmax && spec.RateIncluded[network_position]) {
    SetFactor(table, 0, D, SafeExp(D * spec.RateValues[network_position]));
  }
  for (int k = 1; k <= spec.BehaviorVariables; ++k) {
    const int position = BehaviorRatePosition(spec, k, spec.NumberOfWaves + behavior_shift);
    if (position > 0 && spec.RateIncluded[position]) {
      SetFactor(table, k, D, SafeExp(D * spec.RateValues[position]));
    }
  }
}

void GrowMaxOutDegree(ModelSpecification& spec) {
  const int D = ++spec.MaxOutDegree;
  FillDegreeFactor(spec, spec.OutDegreeRateFactors, D, spec.NumberOfWaves, 0);
}

// The network rate has no in-degree factor of its own.
void GrowMaxInDegree(ModelSpecification& spec) {
  const int D = ++spec.MaxInDegree;
  FillDegreeFactor(spec, spec.InDegreeRateFactors, D, 0, 1);
}

void GrowMaxReciprocatedDegree(ModelSpecification& spec) {
  const int D = ++spec.MaxReciprocatedDegree;
  FillDegreeFactor(spec, spec.ReciprocityRateFactors, D, spec.NumberOfWaves + 2, 2);
}

// ----- Degree steps -----

int LargestCount(const std::array<int32_t, nmax + 1>& counts, int n) {
  int32_t largest = 0;
  for (int a = n; a >= 1; --a) largest = std::max(largest, counts[a]);
  return largest;
}

void AddTieCounts(ModelSpecification& spec, int i, int j, bool reciprocated) {
  ++spec.TieCount;
  ++spec.OutDegree[i];
  while (spec.MaxOutDegree < spec.OutDegree[i]) GrowMaxOutDegree(spec);
  ++spec.InDegree[j];
  while (spec.MaxInDegree < spec.InDegree[j]) GrowMaxInDegree(spec);
  if (reciprocated) {
    const int32_t larger = std::max(++spec.ReciprocatedDegree[i], ++spec.ReciprocatedDegree[j]);
    while (spec.MaxReciprocatedDegree < larger) GrowMaxReciprocatedDegree(spec);
  }
}

// The counts of a removed tie. No maximum is lowered here: the callers leave
// that to a later recount or to counts kept on demand.
void RemoveTieCounts(ModelSpecification& spec, int i, int j, bool reciprocated) {
  --spec.TieCount;
  --spec.OutDegree[i];
  --spec.InDegree[j];
  if (reciprocated) {
    --spec.ReciprocatedDegree[i];
    --spec.ReciprocatedDegree[j];
  }
}

// ----- Conditional distance -----

// Whether the pair enters the network distance of the period, and its value
// at the period's first wave.
bool NetworkDistancePair(const ModelSpecification& spec, int i, int j, int8_t& observed) {
  if (spec.NumberOfWaves < 2 || spec.ConditioningNetworkVariable < 1) return false;
  const int t = spec.CurrentPeriod;
  if (TieMissing(i, j, t) || TieMissing(i, j, t + 1)) return false;
  observed = ObservedTieValue(i, j, t);
  return true;
}

// ----- Two-path steps -----

// Two-paths a -> . -> b, counted in both tables where both are kept.
void StepTwoPaths(ModelSpecification& spec, int a, int b, int32_t step) {
  spec.TwoPathTable(a, b) += step;
  if (TransposedTwoPathsKept(spec)) spec.TransposedTwoPathTable(b, a) += step;
}

// ----- Signed tables -----

// Adds `step` to every table entry that counts the tie i -> j with the given
// sign, for partner k (the current values of the other ties are read).
void CountSignedTie(ModelSpecification& spec, int i, int j, int k, int sign, int32_t step) {
  const int8_t x_kj = CurrentTieValue(k, j);
  const int8_t x_jk = CurrentTieValue(j, k);
  const int8_t x_ki = CurrentTieValue(k, i);
  if (sign > 0) {
    const int8_t x_ik = CurrentTieValue(i, k);
    if (x_kj >= 1) {
      spec.SharedOutTable(i, k) += step;
      spec.SharedOutTable(k, i) += step;
    } else if (x_kj <= -1) {
      spec.PosNegSharedOutTable(i, k) += step;
    }
    if (x_ik >= 1) {
      spec.SharedInTable(j, k) += step;
      spec.SharedInTable(k, j) += step;
    }
    if (x_jk >= 1) {
      StepTwoPaths(spec, i, k, step);
    } else if (x_jk <= -1) {
      spec.PosNegTwoPathTable(i, k) += step;
    }
    if (x_ki >= 1) {
      StepTwoPaths(spec, k, j, step);
    } else if (x_ki <= -1) {
      spec.NegPosTwoPathTable(k, j) += step;
    }
  } else {
    if (x_kj <= -1) {
      spec.NegNegSharedOutTable(i, k) += step;
      spec.NegNegSharedOutTable(k, i) += step;
    } else if (x_kj >= 1) {
      spec.PosNegSharedOutTable(k, i) += step;
    }
    if (x_jk <= -1) {
      spec.NegNegTwoPathTable(i, k) += step;
    } else if (x_jk >= 1) {
      spec.NegPosTwoPathTable(i, k) += step;
    }
    if (x_ki <= -1) {
      spec.NegNegTwoPathTable(k, j) += step;
    } else if (x_ki >= 1) {
      spec.PosNegTwoPathTable(k, j) += step;
    }
  }
}

int SignOf(int value) { return value >= 1 ? 1 : (value <= -1 ? -1 : 0); }

// One step (delta +1 or -1) of a signed tie.
void SignedTieStep(ModelSpecification& spec, int i, int j, int8_t delta) {
  ++NetworkGeneration();
  if (i == j) return;
  if (TieStructural(i, j, spec.CurrentPeriod)) {
    TieChangeError(spec, i, j, delta > 0 ? 1 : -1);
    return;
  }
  const int8_t v = CurrentTieValue(i, j);
  if (delta > 0 && v >= spec.MaxTieValue) {
    TieChangeError(spec, i, j, 2);
    return;
  }
  if (delta < 0 && v <= spec.MinTieValue) {
    TieChangeError(spec, i, j, -2);
    return;
  }
  const int8_t w = static_cast<int8_t>(v + delta);
  SetCurrentTieValue(i, j, w);

  const bool reciprocated = CurrentTieValue(j, i) != 0;
  if (v == 0) {
    AddTieCounts(spec, i, j, reciprocated);
  } else if (w == 0) {
    // No maximum is lowered by the signed steps.
    RemoveTieCounts(spec, i, j, reciprocated);
  }

  int8_t observed = 0;
  if (NetworkDistancePair(spec, i, j, observed)) {
    const bool toward = delta > 0 ? observed > v : observed < v;
    spec.SimulatedDistance += toward ? -1 : 1;
  }

  if (spec.TwoPathTablesWanted) {
    const int old_sign = SignOf(v);
    const int new_sign = SignOf(w);
    if (old_sign == new_sign) return;
    for (int k = spec.NumberOfActors; k >= 1; --k) {
      if (old_sign != 0) CountSignedTie(spec, i, j, k, old_sign, -1);
      if (new_sign != 0) CountSignedTie(spec, i, j, k, new_sign, 1);
    }
  }
}

// ----- Recount -----

// Compressed neighbour lists: the neighbours of actor a are
// members[first[a]] .. members[first[a + 1] - 1], in increasing order.
struct NeighbourLists {
  std::vector<int32_t> first;
  std::vector<int32_t> members;

  const int32_t* begin(int a) const { return members.data() + first[a]; }
  const int32_t* end(int a) const { return members.data() + first[a + 1]; }
  int32_t size(int a) const { return first[a + 1] - first[a]; }
};

// Work space of the recount, sized at the first recount for a number of
// actors and reused afterwards (the programs are single-threaded), and the
// partners of a toggle.
struct RecountScratch {
  int actors = -1;
  NeighbourLists out_positive;
  NeighbourLists out_negative;
  NeighbourLists in_positive;
  NeighbourLists in_negative;
  std::array<TogglePartner, nmax + 1> partners;
  // The toggle whose partners `partners` holds (0, 0: none).
  int partners_i = 0;
  int partners_j = 0;
  std::size_t partner_count = 0;

  void Size(int n) {
    if (actors == n) return;
    actors = n;
    const std::size_t capacity = static_cast<std::size_t>(n) * static_cast<std::size_t>(n > 0 ? n - 1 : 0);
    for (NeighbourLists* lists : {&out_positive, &out_negative, &in_positive, &in_negative}) {
      lists->first.assign(static_cast<std::size_t>(n) + 2, 0);
      lists->members.clear();
      // Reserved, not touched: only the ties of the network are written.
      lists->members.reserve(capacity);
    }
  }
};

RecountScratch& Scratch() {
  static RecountScratch scratch;
  return scratch;
}

// The in-lists of the ties that the out-lists hold.
void Transpose(const NeighbourLists& out, NeighbourLists& in, int n) {
  std::fill(in.first.begin(), in.first.end(), 0);
  for (int a = 1; a <= n; ++a) {
    for (const int32_t* b = out.begin(a); b != out.end(a); ++b) ++in.first[*b + 1];
  }
  for (int b = 1; b <= n; ++b) in.first[b + 1] += in.first[b];
  in.members.resize(out.members.size());
  // first[b] serves as the fill position of b and ends at the start of b + 1;
  // first[0] stays 0.
  for (int a = 1; a <= n; ++a) {
    for (const int32_t* b = out.begin(a); b != out.end(a); ++b) in.members[in.first[*b]++] = a;
  }
  for (int b = n; b >= 1; --b) in.first[b] = in.first[b - 1];
}

void ClearBlock(PairTable& table, int n) {
  if (table.empty()) return;
  const int rows = std::min(n, table.actors());
  for (int a = 1; a <= rows; ++a) {
    std::memset(table.Row(a) + 1, 0, sizeof(int32_t) * static_cast<std::size_t>(rows));
  }
}

// row[b] += 1 for every b in lists(u), u in via(a); `skip` is left out.
void AddPaths(int32_t* row, const NeighbourLists& via, const NeighbourLists& lists, int a, int skip) {
  for (const int32_t* u = via.begin(a); u != via.end(a); ++u) {
    for (const int32_t* b = lists.begin(*u); b != lists.end(*u); ++b) {
      if (*b != skip) ++row[*b];
    }
  }
}

// The partners of a toggle of (i, j), from n down to 1 (the order in which
// the tables are counted), read after the tie has changed. The entries they
// are counted in outside the rows of i and j are requested from memory
// together, so that those cache misses overlap instead of following one
// another.
std::span<const TogglePartner> TogglePartners(const ModelSpecification& spec, int i, int j) {
  std::array<TogglePartner, nmax + 1>& partners = Scratch().partners;
  std::size_t count = 0;
  // The network read through plain pointers: the flags written into the
  // partners could otherwise be taken for writes into the array's layout,
  // which would then be read again for every actor.
  const int8_t* net = &DataArrays.CurrentNet(0, 0);
  const std::ptrdiff_t stride = &DataArrays.CurrentNet(1, 0) - net;
  const int8_t* row_i = net + stride * i;
  const int8_t* row_j = net + stride * j;
  for (int k = spec.NumberOfActors; k >= 1; --k) {
    const int8_t* row_k = net + stride * k;
    const bool x_kj = row_k[j] >= 1;
    const bool x_ik = row_i[k] >= 1;
    const bool x_jk = row_j[k] >= 1;
    const bool x_ki = row_k[i] >= 1;
    partners[count] = {k, x_kj, x_ik, x_jk, x_ki};
    // Most actors are no partner, at random: no branch on it.
    count += static_cast<std::size_t>(x_kj | x_ik | x_jk | x_ki);
  }
  Scratch().partners_i = i;
  Scratch().partners_j = j;
  Scratch().partner_count = count;
  const bool transposed = TransposedTwoPathsKept(spec);
  for (std::size_t p = 0; p < count; ++p) {
    const TogglePartner& partner = partners[p];
    const int k = partner.k;
    if (partner.x_kj) __builtin_prefetch(spec.SharedOutTable.Row(k) + i, 1);
    if (partner.x_ik) __builtin_prefetch(spec.SharedInTable.Row(k) + j, 1);
    if (partner.x_ki) __builtin_prefetch(spec.TwoPathTable.Row(k) + j, 1);
    if (partner.x_jk && transposed) __builtin_prefetch(spec.TransposedTwoPathTable.Row(k) + i, 1);
  }
  return std::span<const TogglePartner>(partners.data(), count);
}

uint64_t Bit(int b) { return uint64_t{1} << (b & 63); }

// The bits the pair tables lag behind (nullptr when they do not lag), and
// when each actor's rows of SharedOutTable and TwoPathTable were counted.
// Row a reads a's out-ties and the in- and out-ties of each k with a -> k, and
// a toggle of (i, j) changes only the ties of i and of j: a toggle stamps
// its two actors, and row a is stale when a or one of its out-partners was
// stamped after the row was counted. A toggle then costs the same at any
// size; the reader, which walks a's out-ties anyway, checks the stamps.
struct PairTableLag {
  const TieBits* bits = nullptr;
  // The toggles through the bits since the lag began, plus one.
  uint64_t clock = 1;
  // Per actor: the clock of the last toggle of one of its ties.
  std::vector<uint64_t> touched;
  // Per actor: the clock when its rows were counted, 0 for not since the
  // tables last held the network.
  std::vector<uint64_t> counted;
  // Whether toggles with counts_on_demand have left the transitive counts
  // and the degree maxima behind too.
  bool counts = false;
  // A new lag behind bits of n actors, the rows as the tables hold them
  // (current) or all stale.
  void Restart(int n, bool current) {
    clock = 1;
    touched.assign(static_cast<std::size_t>(n) + 1, 0);
    counted.assign(static_cast<std::size_t>(n) + 1, current ? 1 : 0);
  }
  void Touch(int i, int j) {
    ++clock;
    touched[static_cast<std::size_t>(i)] = clock;
    touched[static_cast<std::size_t>(j)] = clock;
  }
};
// At namespace scope: a toggle reaches it without a guard of its first use.
PairTableLag pair_table_lag;
PairTableLag& Lag() { return pair_table_lag; }
const TieBits*& LaggingBits() { return Lag().bits; }

void RecountPairTables(ModelSpecification& spec, const TieBits& bits);
void RecountCounts(ModelSpecification& spec, const TieBits& bits);
const TieBits& NetworkBits(const ModelSpecification& spec);

// The lag of a toggle through the bits, which leaves the tables behind
// them.
PairTableLag& FollowBits(ModelSpecification& spec, const TieBits& bits) {
  PairTableLag& lag = Lag();
  if (lag.bits != &bits) {
    // Behind other bits, the tables first catch up with the network;
    // otherwise they held it until now.
    if (lag.bits != nullptr) {
      const TieBits& network = NetworkBits(spec);
      RecountPairTables(spec, network);
      if (lag.counts) RecountCounts(spec, network);
      lag.counts = false;
    }
    lag.bits = &bits;
    lag.Restart(bits.actors, true);
  }
  return lag;
}

// Row a of SharedOutTable (shared) and of TwoPathTable (paths) as the
// recount gives them, from the bits: for each k with a -> k, the actors
// tied to k and those k is tied to.
void CountActorRows(int32_t* shared, int32_t* paths, const TieBits& bits, int a) {
  const int n = bits.actors;
  const int words = bits.words;
  std::fill(shared + 1, shared + n + 1, 0);
  std::fill(paths + 1, paths + n + 1, 0);
  const uint64_t* out_a = bits.out.data() + static_cast<std::size_t>(a) * words;
  for (int w = 0; w < words; ++w) {
    for (uint64_t word = out_a[w]; word != 0; word &= word - 1) {
      const auto k = static_cast<std::size_t>(w * 64 + std::countr_zero(word));
      const uint64_t* into_k = bits.in.data() + k * words;
      const uint64_t* from_k = bits.out.data() + k * words;
      for (int v = 0; v < words; ++v) {
        for (uint64_t b = into_k[v]; b != 0; b &= b - 1) ++shared[v * 64 + std::countr_zero(b)];
        for (uint64_t b = from_k[v]; b != 0; b &= b - 1) ++paths[v * 64 + std::countr_zero(b)];
      }
    }
  }
  shared[a] = 0;
}

// row[b] = the number of k in via with b in lists row k (b = skip left
// out), for b = 1..n: one row of a recount, from the bits.
void CountRow(int32_t* row, const uint64_t* via, const std::vector<uint64_t>& lists, int words, int n, int skip) {
  std::fill(row + 1, row + n + 1, 0);
  for (int w = 0; w < words; ++w) {
    for (uint64_t word = via[w]; word != 0; word &= word - 1) {
      const int k = w * 64 + std::countr_zero(word);
      const uint64_t* partners = lists.data() + static_cast<std::size_t>(k) * words;
      for (int v = 0; v < words; ++v) {
        for (uint64_t bits = partners[v]; bits != 0; bits &= bits - 1) ++row[v * 64 + std::countr_zero(bits)];
      }
    }
  }
  if (skip >= 1 && skip <= n) row[skip] = 0;
}

}  // namespace

bool PairTablesLag() { return LaggingBits() != nullptr; }

namespace {

// Bits built from the current network.
const TieBits& NetworkBits(const ModelSpecification& spec) {
  static TieBits rebuilt;
  BuildTieBits(spec, rebuilt);
  return rebuilt;
}

// The bits the tables lag behind; when a change outside them made them
// stale (the network written in place), bits built from the network.
const TieBits& LaggedNetwork(const ModelSpecification& spec) {
  const TieBits* bits = LaggingBits();
  if (TieBitsCurrent(spec, *bits)) return *bits;
  return NetworkBits(spec);
}

// Every pair table as the recount gives it, from the bits.
void RecountPairTables(ModelSpecification& spec, const TieBits& bits) {
  const int n = bits.actors;
  const int W = bits.words;
  const bool transposed = TransposedTwoPathsKept(spec);
  for (int a = 1; a <= n; ++a) {
    const uint64_t* out_a = bits.out.data() + static_cast<std::size_t>(a) * W;
    const uint64_t* in_a = bits.in.data() + static_cast<std::size_t>(a) * W;
    CountRow(spec.SharedOutTable.Row(a), out_a, bits.in, W, n, a);
    CountRow(spec.SharedInTable.Row(a), in_a, bits.out, W, n, a);
    CountRow(spec.TwoPathTable.Row(a), out_a, bits.out, W, n, 0);
    if (transposed) CountRow(spec.TransposedTwoPathTable.Row(a), in_a, bits.in, W, n, 0);
  }
}

// The transitive counts and the out- and in-degree maxima as the recount
// gives them, from the bits: the triplets of a are the ties a -> b closed by
// a two-path a -> k -> b. The degrees are kept by every toggle.
void RecountCounts(ModelSpecification& spec, const TieBits& bits) {
  const int n = bits.actors;
  const int W = bits.words;
  for (int a = 1; a <= n; ++a) {
    const uint64_t* out_a = bits.out.data() + static_cast<std::size_t>(a) * W;
    int32_t transitive = 0;
    for (int w = 0; w < W; ++w) {
      for (uint64_t word = out_a[w]; word != 0; word &= word - 1) {
        const auto k = static_cast<std::size_t>(w * 64 + std::countr_zero(word));
        const uint64_t* out_k = bits.out.data() + k * W;
        for (int v = 0; v < W; ++v) transitive += std::popcount(out_k[v] & out_a[v]);
      }
    }
    spec.TransitiveCount[a] = transitive;
  }
  spec.MaxTransitiveCount = LargestCount(spec.TransitiveCount, n);
  spec.MaxOutDegree = LargestCount(spec.OutDegree, n);
  spec.MaxInDegree = LargestCount(spec.InDegree, n);
}

}  // namespace

void ActorPairRows(ModelSpecification& spec, int a) {
  if (LaggingBits() == nullptr || a < 1 || a > spec.NumberOfActors) return;
  if (!TieBitsCurrent(spec, *LaggingBits())) {
    CatchUpPairTables(spec);
    return;
  }
  PairTableLag& lag = Lag();
  const TieBits& bits = *lag.bits;
  const uint64_t since = lag.counted[static_cast<std::size_t>(a)];
  bool stale = since == 0 || lag.touched[static_cast<std::size_t>(a)] > since;
  const uint64_t* out_a = bits.out.data() + static_cast<std::size_t>(a) * bits.words;
  for (int w = 0; w < bits.words && !stale; ++w) {
    for (uint64_t word = out_a[w]; word != 0; word &= word - 1) {
      if (lag.touched[static_cast<std::size_t>(w * 64 + std::countr_zero(word))] > since) {
        stale = true;
        break;
      }
    }
  }
  if (!stale) return;
  lag.counted[static_cast<std::size_t>(a)] = lag.clock;
  CountActorRows(spec.SharedOutTable.Row(a), spec.TwoPathTable.Row(a), bits, a);
}

const TieBits* LaggedBits(const ModelSpecification& spec) {
  const TieBits* bits = LaggingBits();
  return bits != nullptr && TieBitsCurrent(spec, *bits) ? bits : nullptr;
}

void CatchUpPairTables(ModelSpecification& spec) {
  if (LaggingBits() == nullptr) return;
  const TieBits& network = LaggedNetwork(spec);
  RecountPairTables(spec, network);
  if (Lag().counts) RecountCounts(spec, network);
  Lag().counts = false;
  LaggingBits() = nullptr;
}

bool CountsLag() { return LaggingBits() != nullptr && Lag().counts; }

void LagBehindBits(const TieBits& bits) {
  PairTableLag& lag = Lag();
  lag.bits = &bits;
  lag.Restart(bits.actors, false);
  lag.counts = true;
  Scratch().partners_i = 0;
  Scratch().partners_j = 0;
}

void CatchUpCounts(ModelSpecification& spec) {
  if (!CountsLag()) return;
  RecountCounts(spec, LaggedNetwork(spec));
  Lag().counts = false;
}

bool CountsOnDemand(const ModelSpecification& spec) {
  if (!PairRowsOnDemand(spec) || spec.BehaviorVariables > 0) return false;
  const int M = spec.NumberOfWaves;
  for (int position = M; position <= M + 3; ++position) {
    if (position >= 1 && static_cast<std::size_t>(position) < spec.RateIncluded.size() &&
        spec.RateIncluded[static_cast<std::size_t>(position)]) {
      return false;
    }
  }
  return true;
}

bool PairRowsOnDemand(const ModelSpecification& spec) {
  return spec.ModelType == 1 && spec.NumberOfWaves >= 2 && !spec.SignedNetwork && !spec.ObjectiveIncluded[13] &&
         !spec.SharedOutTable.empty() && !spec.TwoPathTable.empty() &&
         spec.SharedOutTable.actors() >= spec.NumberOfActors && spec.TwoPathTable.actors() >= spec.NumberOfActors;
}

void IncreaseTransitiveCount(ModelSpecification& spec, int a) {
  ++spec.TransitiveCount[a];
  while (spec.MaxTransitiveCount < spec.TransitiveCount[a]) {
    const int D = ++spec.MaxTransitiveCount;
    const int position = spec.NumberOfWaves + 1;
    if (position <= ccmax && spec.RateIncluded[position]) {
      SetFactor(spec.TransitivityRateFactors, 0, D, SafeExp(spec.RateValues[position] / (D + 1)));
    }
  }
}

void DecreaseTransitiveCount(ModelSpecification& spec, int a) {
  if (spec.TransitiveCount[a] == spec.MaxTransitiveCount) {
    --spec.TransitiveCount[a];
    spec.MaxTransitiveCount = LargestCount(spec.TransitiveCount, spec.NumberOfActors);
  } else {
    --spec.TransitiveCount[a];
  }
}

bool LastTogglePartners(int i, int j, std::span<const TogglePartner>& partners) {
  const RecountScratch& s = Scratch();
  if (i == 0 || s.partners_i != i || s.partners_j != j) return false;
  partners = std::span<const TogglePartner>(s.partners.data(), s.partner_count);
  return true;
}

namespace {

// Where a toggle finds the actors tied to or from its two, and what it
// keeps beside the network.
struct ScanSource {
  static bool CountsLag() { return false; }
  void Toggled(int, int) {}
  // The tables' counts of the partners, one by one from n down to 1.
  void StepTables(ModelSpecification& spec, int i, int j, int step) {
    if (step < 0) {
      for (const auto& [k, x_kj, x_ik, x_jk, x_ki] : TogglePartners(spec, i, j)) {
        if (x_kj) {
          --spec.SharedOutTable(i, k);
          --spec.SharedOutTable(k, i);
          if (x_ik) DecreaseTransitiveCount(spec, i);
        }
        if (x_ik) {
          --spec.SharedInTable(j, k);
          --spec.SharedInTable(k, j);
        }
        if (x_jk) {
          StepTwoPaths(spec, i, k, -1);
          if (x_ik) DecreaseTransitiveCount(spec, i);
        }
        if (x_ki) {
          StepTwoPaths(spec, k, j, -1);
          if (x_kj) DecreaseTransitiveCount(spec, k);
        }
      }
      return;
    }
    // A transitive triplet holding the new tie is counted once: i -> k -> j
    // closed by it, i -> j -> k closed by i -> k, k -> i -> j closed by k -> j.
    for (const auto& [k, x_kj, x_ik, x_jk, x_ki] : TogglePartners(spec, i, j)) {
      if (x_kj) {
        ++spec.SharedOutTable(i, k);
        ++spec.SharedOutTable(k, i);
        if (x_ik) IncreaseTransitiveCount(spec, i);
      }
      if (x_ik) {
        ++spec.SharedInTable(j, k);
        ++spec.SharedInTable(k, j);
        if (x_jk) IncreaseTransitiveCount(spec, i);
      }
      if (x_jk) StepTwoPaths(spec, i, k, 1);
      if (x_ki) {
        StepTwoPaths(spec, k, j, 1);
        if (x_kj) IncreaseTransitiveCount(spec, k);
      }
    }
  }
};

// The same counts from the bit rows: the partners of each kind are the set
// bits of one row, and the triplets closed or opened are the bits two rows
// share. Sums of whole numbers, so the order does not matter; a maximum
// reached or left is the same after the steps one by one.
struct BitSource {
  TieBits& bits;
  bool CountsLag() const { return bits.counts_on_demand; }
  void Toggled(int i, int j) {
    bits.out[static_cast<std::size_t>(i) * bits.words + (j >> 6)] ^= Bit(j);
    bits.in[static_cast<std::size_t>(j) * bits.words + (i >> 6)] ^= Bit(i);
  }
  void StepTables(ModelSpecification& spec, int i, int j, int step) {
    const int W = bits.words;
    const uint64_t* out_i = bits.out.data() + static_cast<std::size_t>(i) * W;
    const uint64_t* out_j = bits.out.data() + static_cast<std::size_t>(j) * W;
    const uint64_t* in_i = bits.in.data() + static_cast<std::size_t>(i) * W;
    const uint64_t* in_j = bits.in.data() + static_cast<std::size_t>(j) * W;
    const auto each = [W](const uint64_t* row, auto&& f) {
      for (int w = 0; w < W; ++w) {
        for (uint64_t word = row[w]; word != 0; word &= word - 1) f(w * 64 + std::countr_zero(word));
      }
    };
    if (bits.rows_on_demand) {
      PairTableLag& lag = FollowBits(spec, bits);
      lag.Touch(i, j);
      if (bits.counts_on_demand) {
        lag.counts = true;
        return;
      }
    } else {
      StepPairTables(spec, i, j, step, each, in_i, in_j, out_i, out_j);
    }
    CountTriplets(spec, i, step, in_i, in_j, out_i, out_j);
  }
  template <typename Each>
  void StepPairTables(ModelSpecification& spec, int i, int j, int step, const Each& each, const uint64_t* in_i,
                      const uint64_t* in_j, const uint64_t* out_i, const uint64_t* out_j) {
    // The tables through plain pointers: a count written could otherwise be
    // taken for a write into a table's layout, which would then be read
    // again for every partner.
    int32_t* shared_out = spec.SharedOutTable.Row(0);
    const std::ptrdiff_t out_stride = spec.SharedOutTable.actors() + 1;
    int32_t* shared_in = spec.SharedInTable.Row(0);
    const std::ptrdiff_t in_stride = spec.SharedInTable.actors() + 1;
    int32_t* paths = spec.TwoPathTable.Row(0);
    const std::ptrdiff_t stride = spec.TwoPathTable.actors() + 1;
    int32_t* transposed = TransposedTwoPathsKept(spec) ? spec.TransposedTwoPathTable.Row(0) : nullptr;
    const std::ptrdiff_t transposed_stride = transposed != nullptr ? spec.TransposedTwoPathTable.actors() + 1 : 0;
    // k -> j: shared out-partner of i and k; i -> k: shared in-partner of j
    // and k; j -> k: two-path i -> j -> k; k -> i: two-path k -> i -> j.
    each(in_j, [&](int k) {
      shared_out[i * out_stride + k] += step;
      shared_out[k * out_stride + i] += step;
    });
    each(out_i, [&](int k) {
      shared_in[j * in_stride + k] += step;
      shared_in[k * in_stride + j] += step;
    });
    each(out_j, [&](int k) {
      paths[i * stride + k] += step;
      if (transposed != nullptr) transposed[k * transposed_stride + i] += step;
    });
    each(in_i, [&](int k) {
      paths[k * stride + j] += step;
      if (transposed != nullptr) transposed[j * transposed_stride + k] += step;
    });
  }
  void CountTriplets(ModelSpecification& spec, int i, int step, const uint64_t* in_i, const uint64_t* in_j,
                     const uint64_t* out_i, const uint64_t* out_j) {
    const int W = bits.words;
    // Triplets of i: k -> j with i -> k, and j -> k with i -> k; of k:
    // k -> i with k -> j.
    int own = 0;
    for (int w = 0; w < W; ++w) {
      const uint64_t from_i = out_i[w];
      const uint64_t into_j = in_j[w];
      const uint64_t from_j = out_j[w];
      for (uint64_t word = into_j & from_i; word != 0; word &= word - 1) ++own;
      for (uint64_t word = from_j & from_i; word != 0; word &= word - 1) ++own;
    }
    // All of i's at once: a maximum passed grows one by one as before, and
    // one left is found again as after the last of the steps one by one.
    if (own > 0 && step > 0) {
      spec.TransitiveCount[i] += own - 1;
      IncreaseTransitiveCount(spec, i);
    } else if (own > 0) {
      const bool held = spec.TransitiveCount[i] == spec.MaxTransitiveCount;
      spec.TransitiveCount[i] -= own;
      if (held) spec.MaxTransitiveCount = LargestCount(spec.TransitiveCount, spec.NumberOfActors);
    }
    for (int w = 0; w < W; ++w) {
      for (uint64_t word = in_i[w] & in_j[w]; word != 0; word &= word - 1) {
        const int k = w * 64 + std::countr_zero(word);
        if (step > 0) {
          IncreaseTransitiveCount(spec, k);
        } else {
          DecreaseTransitiveCount(spec, k);
        }
      }
    }
  }
};

// The tie i -> j toggled in the network and its bits; whether it was
// there.
inline bool FlipBits(int i, int j, TieBits& bits) {
  const int W = bits.words;
  uint64_t& out_word = bits.out[static_cast<std::size_t>(i) * W + (j >> 6)];
  const bool removal = (out_word & Bit(j)) != 0;
  DataArrays.CurrentNet(i, j) = removal ? 0 : 1;
  out_word ^= Bit(j);
  bits.in[static_cast<std::size_t>(j) * W + (i >> 6)] ^= Bit(i);
  return removal;
}

// The start observation's words of the tie i -> j.
inline const uint64_t* ObservedWords(const TieBits& bits, int i, int j) {
  return bits.observed.data() + 4 * (static_cast<std::size_t>(i) * bits.words + (j >> 6));
}

// The degrees after a flip through the bits, its two actors stamped and the
// counts left behind.
inline void CountFlip(ModelSpecification& spec, int i, int j, TieBits& bits, bool removal) {
  const bool reciprocated = bits.plain_values ? TieBit(bits, j, i) : CurrentTieValue(j, i) != 0;
  if (removal) {
    RemoveTieCounts(spec, i, j, reciprocated);
  } else {
    AddTieCounts(spec, i, j, reciprocated);
  }
  PairTableLag& lag = Lag().bits == &bits ? Lag() : FollowBits(spec, bits);
  lag.Touch(i, j);
  lag.counts = true;
}

// ToggleTie through bits with counts on demand, in one pass: the network,
// its bits, the distance and the degrees as every toggle keeps them (the
// maxima only raised), its two actors stamped for the rows it leaves
// stale, and the counts left behind. The toggle of every walk along the chain with
// transitive triplets, so kept short.
void LaggingToggle(ModelSpecification& spec, int i, int j, TieBits& bits) {
  RecountScratch& scratch = Scratch();
  scratch.partners_i = 0;
  scratch.partners_j = 0;
  if (i == j) return;
  if (TieStructural(i, j, spec.CurrentPeriod)) {
    TieChangeError(spec, i, j, 0);
    return;
  }
  // The bits tell the tie, and with plain values its reciprocation, and
  // the observed rows the distance: of the network's large tables only
  // the changed tie itself is written.
  const bool removal = FlipBits(i, j, bits);
  if (ObservedBitsHeld(spec, bits)) {
    const uint64_t* words = ObservedWords(bits, i, j);
    if ((words[1] & Bit(j)) != 0) spec.SimulatedDistance += (words[removal ? 3 : 2] & Bit(j)) != 0 ? -1 : 1;
  } else {
    int8_t observed = 0;
    if (NetworkDistancePair(spec, i, j, observed)) spec.SimulatedDistance += (removal ? 0 : 1) == observed ? -1 : 1;
  }
  CountFlip(spec, i, j, bits, removal);
}

}  // namespace

bool ChainToggle(ModelSpecification& spec, int i, int j, TieBits& bits, int& away) {
  Scratch().partners_i = 0;
  Scratch().partners_j = 0;
  if (TieStructural(i, j, spec.CurrentPeriod)) {
    TieChangeError(spec, i, j, 0);
    return false;
  }
  const bool removal = FlipBits(i, j, bits);
  const uint64_t* words = ObservedWords(bits, i, j);
  const uint64_t bit = Bit(j);
  if ((words[1] & bit) != 0) spec.SimulatedDistance += (words[removal ? 3 : 2] & bit) != 0 ? -1 : 1;
  // The tie now present differs from the start observation, or no longer.
  away = ((words[0] & bit) != 0) == removal ? 1 : -1;
  CountFlip(spec, i, j, bits, removal);
  return true;
}

namespace {

template <typename Source>
void ToggleTie(ModelSpecification& spec, int i, int j, Source source) {
  Scratch().partners_i = 0;
  Scratch().partners_j = 0;
  if (i == j) return;
  if (TieStructural(i, j, spec.CurrentPeriod)) {
    TieChangeError(spec, i, j, 0);
    return;
  }
  const int n = spec.NumberOfActors;
  const bool removal = CurrentTie(i, j);
  const int8_t new_value = removal ? 0 : 1;
  SetCurrentTieValue(i, j, new_value);
  source.Toggled(i, j);
  int8_t observed = 0;
  if (NetworkDistancePair(spec, i, j, observed)) spec.SimulatedDistance += new_value == observed ? -1 : 1;
  const bool reciprocated = CurrentTieValue(j, i) != 0;

  if (removal) {
    --spec.TieCount;
    // A maximum left is found again at once, or, when the counts lag, as
    // they catch up.
    const bool lowered_later = source.CountsLag() && spec.TwoPathTablesWanted;
    const bool held_out = spec.OutDegree[i] == spec.MaxOutDegree;
    const bool held_in = spec.InDegree[j] == spec.MaxInDegree;
    --spec.OutDegree[i];
    --spec.InDegree[j];
    if (held_out && !lowered_later) spec.MaxOutDegree = LargestCount(spec.OutDegree, n);
    if (held_in && !lowered_later) spec.MaxInDegree = LargestCount(spec.InDegree, n);
    // The reciprocity maximum is never lowered within a period.
    if (reciprocated) {
      --spec.ReciprocatedDegree[i];
      --spec.ReciprocatedDegree[j];
    }
    if (!spec.TwoPathTablesWanted) return;
    source.StepTables(spec, i, j, -1);
    return;
  }

  AddTieCounts(spec, i, j, reciprocated);
  if (!spec.TwoPathTablesWanted) return;
  source.StepTables(spec, i, j, 1);
}

}  // namespace

void ChangeTie(ModelSpecification& spec, int i, int j) {
  CatchUpPairTables(spec);
  ++NetworkGeneration();
  ToggleTie(spec, i, j, ScanSource{});
}

void ToggleTieCounts(ModelSpecification& spec, int i, int j) {
  ++NetworkGeneration();
  Scratch().partners_i = 0;
  Scratch().partners_j = 0;
  const bool removal = CurrentTie(i, j);
  SetCurrentTieValue(i, j, removal ? 0 : 1);
  const int32_t step = removal ? -1 : 1;
  spec.TieCount += step;
  spec.OutDegree[i] += step;
  spec.InDegree[j] += step;
  if (CurrentTieValue(j, i) != 0) {
    spec.ReciprocatedDegree[i] += step;
    spec.ReciprocatedDegree[j] += step;
  }
}

void BuildTieBits(const ModelSpecification& spec, TieBits& bits) {
  const int n = spec.NumberOfActors;
  bits.actors = n;
  bits.words = n / 64 + 1;
  const std::size_t size = static_cast<std::size_t>(n + 1) * bits.words;
  bits.out.assign(size, 0);
  bits.in.assign(size, 0);
  for (int a = 1; a <= n; ++a) {
    for (int b = 1; b <= n; ++b) {
      if (!CurrentTie(a, b)) continue;
      bits.out[static_cast<std::size_t>(a) * bits.words + (b >> 6)] |= Bit(b);
      bits.in[static_cast<std::size_t>(b) * bits.words + (a >> 6)] |= Bit(a);
    }
  }
  bits.generation = NetworkGeneration();
  bits.observed_period = 0;
  bits.plain_values = false;
  bits.rows_on_demand = PairRowsOnDemand(spec);
  bits.counts_on_demand = CountsOnDemand(spec);
}

void BuildObservedBits(const ModelSpecification& spec, TieBits& bits) {
  const int n = bits.actors;
  const int t = spec.CurrentPeriod;
  bits.observed_period = 0;
  bits.plain_values = false;
  if (n < 1 || t < 1 || n != spec.NumberOfActors) return;
  bits.observed.assign(4 * static_cast<std::size_t>(n + 1) * bits.words, 0);
  bool plain = true;
  for (int a = 1; a <= n; ++a) {
    for (int b = 1; b <= n; ++b) {
      // Every state of the period comes from its start observation by
      // toggles, which write 0 and 1.
      if (a != b && ((CurrentTieValue(a, b) & ~1) != 0 || (ObservedTieValue(a, b, t) & ~1) != 0)) plain = false;
      uint64_t* words = bits.observed.data() + 4 * (static_cast<std::size_t>(a) * bits.words + (b >> 6));
      if (ObservedTie(a, b, t)) words[0] |= Bit(b);
      int8_t observed = 0;
      if (a == b || !NetworkDistancePair(spec, a, b, observed)) continue;
      words[1] |= Bit(b);
      if (observed == 1) words[2] |= Bit(b);
      if (observed == 0) words[3] |= Bit(b);
    }
  }
  bits.plain_values = plain;
  bits.observed_period = t;
}

void ChangeTie(ModelSpecification& spec, int i, int j, TieBits& bits) {
  if (!TieBitsCurrent(spec, bits)) {
    ChangeTie(spec, i, j);
    return;
  }
  if (bits.counts_on_demand && spec.TwoPathTablesWanted) {
    LaggingToggle(spec, i, j, bits);
    return;
  }
  ToggleTie(spec, i, j, BitSource{bits});
}

void PlusTie(ModelSpecification& spec, int i, int j) {
  CatchUpPairTables(spec);
  SignedTieStep(spec, i, j, 1);
}

void MinTie(ModelSpecification& spec, int i, int j) {
  CatchUpPairTables(spec);
  SignedTieStep(spec, i, j, -1);
}

void ChangeBehavior(ModelSpecification& spec, int i, int k, int8_t delta) {
  if (delta == 0) return;
  if (delta < 0) {
    DecCurrentBehavior(i, k);
  } else {
    IncCurrentBehavior(i, k);
  }
  if (k != spec.ConditioningActionVariable) return;
  const int t = spec.CurrentPeriod;
  if (ChangingCovarMissing(i, k, t) || ChangingCovarMissing(i, k, t + 1)) return;
  const double z = CurrentBehavior(i, k);
  const double observed = DataArrays.ChangingCovars(i, k, t);
  if (delta < 0) {
    spec.SimulatedDistance += z >= observed ? -1 : 1;
  } else {
    spec.SimulatedDistance += z > observed ? 1 : -1;
  }
}

void TieChangeError(ModelSpecification& spec, int i, int j, int8_t code) {
  spec.SimulationError = true;
  const std::string pair = std::to_string(i) + "," + std::to_string(j);
  const std::string value = std::to_string(static_cast<int>(CurrentTieValue(i, j)));
  switch (code) {
    case 0:
      spec.SimulationErrorMessage = "ChangeTie called for structurally determined position (" + pair + ")";
      break;
    case 1:
      spec.SimulationErrorMessage = "PlusTie called for structurally determined position (" + pair + ")";
      break;
    case 2:
      spec.SimulationErrorMessage = "PlusTie called for position (" + pair + ") with value " + value;
      break;
    case -1:
      spec.SimulationErrorMessage = "MinTie called for structurally determined position (" + pair + ")";
      break;
    case -2:
      spec.SimulationErrorMessage = "MinTie called for position (" + pair + ") with value " + value;
      break;
    default:
      break;
  }
}

void InitialiseRunningStatistics(ModelSpecification& spec) {
  LaggingBits() = nullptr;
  Lag().counts = false;
  ++NetworkGeneration();
  const int n = spec.NumberOfActors;
  for (int a = 1; a <= n; ++a) {
    spec.OutDegree[a] = 0;
    spec.InDegree[a] = 0;
    spec.ReciprocatedDegree[a] = 0;
    spec.TransitiveCount[a] = 0;
    SetCurrentTieValue(a, a, 0);
  }
  ClearBlock(spec.SharedOutTable, n);
  ClearBlock(spec.SharedInTable, n);
  ClearBlock(spec.TwoPathTable, n);
  ClearBlock(spec.TransposedTwoPathTable, n);
  if (spec.SignedNetwork) {
    ClearBlock(spec.NegNegSharedOutTable, n);
    ClearBlock(spec.PosNegSharedOutTable, n);
    ClearBlock(spec.PosNegTwoPathTable, n);
    ClearBlock(spec.NegPosTwoPathTable, n);
    ClearBlock(spec.NegNegTwoPathTable, n);
  }
  spec.TieCount = 0;
  spec.MaxOutDegree = 0;
  spec.MaxInDegree = 0;
  spec.MaxReciprocatedDegree = 0;
  spec.MaxTransitiveCount = 0;

  // One pass over the pairs gives the degrees, the reciprocated degrees and,
  // when the tables are kept, the neighbour lists that count them. A row is
  // read eight values at a time (rows are contiguous), as most pairs hold no
  // tie; the reverse tie is read only where a tie exists.
  const bool tables = spec.TwoPathTablesWanted;
  RecountScratch& s = Scratch();
  if (tables) {
    s.Size(n);
    s.out_positive.members.clear();
    s.out_negative.members.clear();
  }
  for (int a = 1; a <= n; ++a) {
    const int8_t* row = &DataArrays.CurrentNet(a, 0);
    if (tables) {
      s.out_positive.first[a] = static_cast<int32_t>(s.out_positive.members.size());
      s.out_negative.first[a] = static_cast<int32_t>(s.out_negative.members.size());
    }
    for (int block = 1; block <= n; block += 8) {
      const int end = std::min(block + 8, n + 1);
      if (end - block == 8) {
        uint64_t word = 0;
        std::memcpy(&word, row + block, sizeof word);
        if (word == 0) continue;
      }
      for (int b = block; b < end; ++b) {
        const int8_t x = row[b];
        if (x == 0) continue;
        ++spec.OutDegree[a];
        ++spec.InDegree[b];
        if (CurrentTieValue(b, a) != 0) ++spec.ReciprocatedDegree[a];
        if (!tables) continue;
        if (x >= 1) {
          s.out_positive.members.push_back(b);
        } else {
          s.out_negative.members.push_back(b);
        }
      }
    }
  }

  if (tables) {
    // Each table entry is a count of partners, so walking the ties through
    // the lists costs the sum over ties of a degree instead of n^3.
    s.out_positive.first[n + 1] = static_cast<int32_t>(s.out_positive.members.size());
    s.out_negative.first[n + 1] = static_cast<int32_t>(s.out_negative.members.size());
    Transpose(s.out_positive, s.in_positive, n);
    if (spec.SignedNetwork) Transpose(s.out_negative, s.in_negative, n);

    for (int a = 1; a <= n; ++a) {
      // Two-paths a -> u -> b, diagonal included (a -> u -> a).
      int32_t* two_paths = spec.TwoPathTable.Row(a);
      AddPaths(two_paths, s.out_positive, s.out_positive, a, 0);
      int32_t transitive = 0;
      for (const int32_t* b = s.out_positive.begin(a); b != s.out_positive.end(a); ++b) transitive += two_paths[*b];
      spec.TransitiveCount[a] = transitive;
      // Shared partners of a with every other actor, both orders.
      AddPaths(spec.SharedOutTable.Row(a), s.out_positive, s.in_positive, a, a);
      AddPaths(spec.SharedInTable.Row(a), s.in_positive, s.out_positive, a, a);
      if (spec.SignedNetwork) {
        AddPaths(spec.NegNegSharedOutTable.Row(a), s.out_negative, s.in_negative, a, a);
        AddPaths(spec.PosNegSharedOutTable.Row(a), s.out_positive, s.in_negative, a, 0);
        AddPaths(spec.PosNegTwoPathTable.Row(a), s.out_positive, s.out_negative, a, 0);
        AddPaths(spec.NegPosTwoPathTable.Row(a), s.out_negative, s.out_positive, a, 0);
        AddPaths(spec.NegNegTwoPathTable.Row(a), s.out_negative, s.out_negative, a, 0);
      }
    }
    if (TransposedTwoPathsKept(spec)) {
      // Two-paths into b, b <- u <- a, diagonal included.
      for (int b = 1; b <= n; ++b) AddPaths(spec.TransposedTwoPathTable.Row(b), s.in_positive, s.in_positive, b, 0);
    }
  }

  for (int a = n; a >= 1; --a) {
    spec.TieCount += spec.OutDegree[a];
    spec.MaxOutDegree = std::max(spec.MaxOutDegree, spec.OutDegree[a]);
    spec.MaxTransitiveCount = std::max(spec.MaxTransitiveCount, spec.TransitiveCount[a]);
    spec.MaxInDegree = std::max(spec.MaxInDegree, spec.InDegree[a]);
    spec.MaxReciprocatedDegree = std::max(spec.MaxReciprocatedDegree, spec.ReciprocatedDegree[a]);
  }
}

double ActorTestTerm(const ModelSpecification& spec, int i, int j) {
  const ProjectLayerGlobals& globals = ProjectGlobals;
  if (globals.TestCode >= 20 || CurrentTieValue(i, j) < 1) return 0;
  // The tested actors' parameter replaces the model's, which is 0 when the
  // effect is not in the model (its value in the definition is not used).
  const auto model_value = [&spec](int effect) {
    return spec.ObjectiveIncluded[effect] ? spec.ObjectiveValues[effect] : 0.0;
  };
  switch (globals.TestCode) {
    case 11:
      return globals.TestValue - model_value(1);
    case 12:
      return CurrentTieValue(j, i) >= 1 ? globals.TestValue - model_value(2) : 0;
    default:
      return 0;
  }
}

}  // namespace malvexa
