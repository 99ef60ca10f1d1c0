/*
 * Computes and prints descriptive statistics of a network observed at one or more times: density,
 * dyads, components, degree variances, triplets, a triad census and the changes between successive
 * observations. DescribeNetworks drives the report: DescribeWaves turns each observation into rows
 * of bits, counts on them word by word, and returns figures and counts that the Write functions
 * print without reading the ties again. Vectors over observations or actors are indexed from 1,
 * entry 0 staying unused. IsolatedVertices, WeakComponents and the degree variance functions
 * instead ask for ties pair by pair through Arc. RunDescriptives wraps the report in attaching the
 * project and closing its files.
 */
#include "programs/companions/Tavro02/descriptive_statistics.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "lib/project/numerics.h"
#include "lib/project/project_files.h"
#include "lib/project/report_files.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "programs/companions/Tavro02/pajek_files.h"
#include "programs/companions/Tavro02/spatial_autocorrelation.h"

namespace malvexa {

using platform::FixedText;
using platform::IntText;

// The index is the triad type number shared with kTriadLabels and the census arrays, so both
// tables must keep the same order. Each code is {mutual, asymmetric, subtype} exactly as
// ClassifyTriad returns it, and TriadCensusOf uses it as an index into its counter. If the two
// disagreed, a triad would still be in the total but its type's row would miss it.
const std::array<TriadCode, kTriadTypes + 1> TriadTable = {{
    {0, 0, 0},  // unused
    {0, 0, 0},  // 003
    {0, 1, 0},  // 012
    {1, 0, 0},  // 102
    {0, 2, 2},  // 021D
    {0, 2, 1},  // 021U
    {0, 2, 0},  // 021C
    {1, 1, 2},  // 111D
    {1, 1, 1},  // 111U
    {0, 3, 1},  // 030T
    {0, 3, 0},  // 030C
    {2, 0, 0},  // 201
    {1, 2, 2},  // 120D
    {1, 2, 1},  // 120U
    {1, 2, 0},  // 120C
    {2, 1, 0},  // 210
    {3, 0, 0},  // 300
}};

namespace {

// Three-digit names carry a trailing blank, so that the labels are four characters wide and the
// census columns line up.
const char* const kTriadLabels[kTriadTypes + 1] = {"",     "003 ", "012 ", "102 ", "021D", "021U",
                                                    "021C", "111D", "111U", "030T", "030C", "201 ",
                                                    "120D", "120U", "120C", "210 ", "300 "};

// Cells of the per-observation rows: seven characters each.
const std::string kNoDensity = "  --   ";
const std::string kNoValue = "   --  ";
const std::string kAllMissing = " 1.0  ";

// Six characters and a blank make a cell of seven, the same step as the four-wide number and three
// blanks that each observation takes in the "Observation time" line.
std::string RealCell(double x, int decimals = 3) { return FixedText(x, 6, decimals) + " "; }
std::string IntCell(int64_t v) { return IntText(v, 6) + " "; }

// Pairs and ties of one observation, and of it with the next one.
struct ObservationCounts {
  // Counts ordered pairs, as do observed and the last four fields, while complete, null,
  // asymmetric and mutual count each unordered pair once. A missing pair is not among the arcs, so
  // arcs / observed is the density.
  int64_t arcs = 0;
  int64_t observed = 0;
  int64_t complete = 0;
  int64_t null = 0;
  int64_t asymmetric = 0;
  int64_t mutual = 0;
  // Belongs to the observation that holds the tie, not to the period's start: the ties created in
  // period w are arcs_after of observation w + 1 less arcs_kept of observation w.
  int64_t arcs_after = 0;     // tie at w, not missing at w - 1
  int64_t observed_both = 0;  // missing neither at w nor at w + 1
  int64_t arcs_kept = 0;      // tie at w and at w + 1
  int64_t arcs_before = 0;    // tie at w, not missing at w + 1
};

// The values index the rows and columns of DyadChanges::table, so they must match the order of the
// masks in CountPeriod.
enum DyadKind { kMutual = 0, kAsymmetric = 1, kNull = 2 };

// Dyads of period t classified by their state at t and t + 1; the asymmetric
// ones that stay asymmetric split by keeping or reversing their direction.
struct DyadChanges {
  // The first index is the kind at t, the second the kind at t + 1. The two fields below split the
  // cell [kAsymmetric][kAsymmetric] and add up to it.
  int64_t table[3][3] = {};
  int64_t asymmetric_kept = 0;
  int64_t asymmetric_reversed = 0;
};

struct TripletCount {
  int64_t total = 0;
  int64_t transitive = 0;
};

// Triplets i -> j, j -> h of period t, intransitive or transitive at t, by
// what they are at t + 1: transitive, intransitive, vanished.
struct TripletChanges {
  int64_t from_intransitive[3] = {};
  int64_t from_transitive[3] = {};
};

// Actor sets as 64-bit words, one row per actor, for the pairs of one
// observation.
class ActorRows {
 public:
  // Actors count from 1, so a row needs n + 1 bits, bit 0 staying unused: n = 63 gives (63 + 64) /
  // 64 = 1 word, n = 64 gives 2. There is a row 0 as well, which DescribeWave uses as a plain set.
  // The initializer of bits_ reads words_, so words_ must stay declared first.
  explicit ActorRows(int n) : words_((static_cast<std::size_t>(n) + 64) / 64), bits_((n + 1) * words_, 0) {}
  void Clear() { std::fill(bits_.begin(), bits_.end(), uint64_t{0}); }
  // Column 70 is bit 6 of word 1. Neither index is checked; both must lie in 0..n.
  void Set(int row, int column) { bits_[row * words_ + column / 64] |= uint64_t{1} << (column % 64); }
  bool Has(int row, int column) const { return (bits_[row * words_ + column / 64] >> (column % 64)) & 1u; }
  const uint64_t* Row(int row) const { return &bits_[row * words_]; }
  uint64_t* Row(int row) { return &bits_[row * words_]; }
  std::size_t words() const { return words_; }

 private:
  std::size_t words_;
  std::vector<uint64_t> bits_;
};

// The arcs and missing pairs of one observation as rows of bits, and both
// transposed (a column as a row): the counts below then go word by word
// through an actor's ties instead of pair by pair through all actors.
class WaveRows {
 public:
  explicit WaveRows(int n) : n_(n), arcs(n), in_arcs(n), missing(n), in_missing(n) {}

  // Clears first, because DescribeWaves fills the same object again for later observations.
  // Missing is tested before the tie, so a pair is never both in arcs and in missing; the counts
  // rely on this where they add up arcs without masking the missing pairs.
  void Fill(int w) {
    arcs.Clear();
    in_arcs.Clear();
    missing.Clear();
    in_missing.Clear();
    for (int i = 1; i <= n_; ++i) {
      for (int j = 1; j <= n_; ++j) {
        if (TieMissing(i, j, w)) {
          missing.Set(i, j);
          in_missing.Set(j, i);
        } else if (ObservedTie(i, j, w)) {
          arcs.Set(i, j);
          in_arcs.Set(j, i);
        }
      }
    }
  }

  int n() const { return n_; }
  std::size_t words() const { return arcs.words(); }

 private:
  int n_;

 public:
  ActorRows arcs;        // (i, j): Arc(i, j, w)
  ActorRows in_arcs;     // (j, i): Arc(i, j, w)
  ActorRows missing;     // (i, j): TieMissing(i, j, w)
  ActorRows in_missing;  // (j, i): TieMissing(i, j, w)
};

// Calls visit(j) for every actor j of the row, in increasing order.
template <typename Visit>
void ForEachActor(const uint64_t* row, std::size_t words, const Visit& visit) {
  for (std::size_t k = 0; k < words; ++k) {
    uint64_t bits = row[k];
    // Takes the lowest set bit, then removes it with bits & (bits - 1), so the work follows the
    // number of ties. Bits 2 and 4 of word 1 visit actors 66 and 68.
    while (bits != 0) {
      visit(static_cast<int>(k * 64) + std::countr_zero(bits));
      bits &= bits - 1;
    }
  }
}

// For each tie i -> j, the third actors are those j has a tie to and whose pair with i is
// observed; the ones i has a tie to as well make the triplet transitive. With j -> h1, j -> h2 and
// only i -> h1, the tie i -> j adds 2 to total and 1 to transitive.
TripletCount CountTriplets(const WaveRows& rows) {
  const std::size_t words = rows.words();
  TripletCount count;
  for (int i = 1; i <= rows.n(); ++i) {
    const uint64_t* ai = rows.arcs.Row(i);
    const uint64_t* mi = rows.missing.Row(i);
    ForEachActor(ai, words, [&](int j) {
      const uint64_t* aj = rows.arcs.Row(j);
      for (std::size_t k = 0; k < words; ++k) {
        const uint64_t thirds = aj[k] & ~mi[k];
        count.total += std::popcount(thirds);
        count.transitive += std::popcount(thirds & ai[k]);
      }
    });
  }
  return count;
}

TripletChanges CountTripletChanges(const WaveRows& now, const WaveRows& next) {
  const std::size_t words = now.words();
  TripletChanges changes;
  for (int i = 1; i <= now.n(); ++i) {
    const uint64_t* a0i = now.arcs.Row(i);
    const uint64_t* m0i = now.missing.Row(i);
    const uint64_t* a1i = next.arcs.Row(i);
    const uint64_t* m1i = next.missing.Row(i);
    ForEachActor(a0i, words, [&](int j) {
      // With i -> j missing at the next observation the fate of its triplets is unknown. The
      // return ends only this visit; the other actors j still follow.
      if (next.missing.Has(i, j)) return;
      const uint64_t* a0j = now.arcs.Row(j);
      const uint64_t* a1j = next.arcs.Row(j);
      const uint64_t* m1j = next.missing.Row(j);
      const bool kept = next.arcs.Has(i, j);
      for (std::size_t k = 0; k < words; ++k) {
        // Keeps a third actor only if (i, h) is observed at both times and (j, h) at the next one.
        // The pairs (i, j) and (j, h) need no check at the first time, since they are ties there.
        const uint64_t thirds = a0j[k] & ~m0i[k] & ~m1j[k] & ~m1i[k];
        // Third actors h to which the path i -> j -> h is kept.
        const uint64_t path = kept ? a1j[k] : 0;
        // In order: transitive, intransitive, vanished, which is also the column order of the
        // report. The three masks are disjoint and cover all bits, so each triplet falls in
        // exactly one. The complements set bits that stand for no actor too; the "and" with thirds
        // removes them.
        const uint64_t outcomes[3] = {path & a1i[k], path & ~a1i[k], ~path};
        for (int o = 0; o < 3; ++o) {
          changes.from_transitive[o] += std::popcount(thirds & a0i[k] & outcomes[o]);
          changes.from_intransitive[o] += std::popcount(thirds & ~a0i[k] & outcomes[o]);
        }
      }
    });
  }
  return changes;
}

// The variance of degrees[1..n].
double VarianceOf(const std::vector<int>& degrees, int n) {
  // Population variance, divided by n and not n - 1: the mean of the squares less the square of
  // the mean. Degrees 1 and 3 give 10 / 2 - 2 * 2 = 1. Callers make sure that n is at least 1,
  // since n divides here.
  double sum = 0;
  double squares = 0;
  for (int i = 1; i <= n; ++i) {
    const int degree = degrees[static_cast<std::size_t>(i)];
    sum += degree;
    squares += static_cast<double>(degree) * degree;
  }
  const double mean = sum / n;
  return squares / n - mean * mean;
}

// Declared ahead for DescribeWave; the definition stands below, after ClassifyTriad, which it
// calls.
void TriadCensusOf(const WaveRows& rows, std::array<int64_t, kTriadTypes + 1>& counts, int64_t& total,
                   std::array<double, kTriadTypes + 1>& proportions);

// What the description says of each observation, and of each period
// (at its first observation).
struct WaveFigures {
  int isolates = 0;
  int components = 0;
  double out_variance = 0;
  double in_variance = 0;
  TripletCount triplets;
  std::array<int64_t, kTriadTypes + 1> census{};
  int64_t census_total = 0;
  std::array<double, kTriadTypes + 1> proportions{};
  // This and dyads describe the period that starts at this observation, so at the last observation
  // they keep their zeros.
  TripletChanges changes;
  DyadChanges dyads;
};

// Sets what one observation yields by itself and leaves changes and dyads to DescribeWaves.
// Missing pairs are in neither arcs nor in_arcs, so for degrees, isolates and components they act
// as absent ties.
void DescribeWave(const WaveRows& rows, WaveFigures& figures) {
  const int n = rows.n();
  const std::size_t words = rows.words();
  std::vector<int> out_degrees(static_cast<std::size_t>(n) + 1, 0);
  std::vector<int> in_degrees(static_cast<std::size_t>(n) + 1, 0);
  int isolates = 0;
  for (int i = 1; i <= n; ++i) {
    const uint64_t* out = rows.arcs.Row(i);
    const uint64_t* in = rows.in_arcs.Row(i);
    int out_degree = 0;
    int in_degree = 0;
    for (std::size_t k = 0; k < words; ++k) {
      out_degree += std::popcount(out[k]);
      in_degree += std::popcount(in[k]);
    }
    out_degrees[static_cast<std::size_t>(i)] = out_degree;
    in_degrees[static_cast<std::size_t>(i)] = in_degree;
    if (out_degree == 0 && in_degree == 0) ++isolates;
  }
  figures.isolates = isolates;
  // VarianceOf divides by n; without actors the variances keep their initial 0.
  if (n >= 1) {
    figures.out_variance = VarianceOf(out_degrees, n);
    figures.in_variance = VarianceOf(in_degrees, n);
  }

  // Weak components: a search over the ties in either direction from each
  // actor not yet reached; isolates are components of one actor.
  if (n < 1) {
    // Without actors there is nothing to search; 9999 marks this, as it does in WeakComponents.
    figures.components = 9999;
  } else {
    // Only row 0 is used, as the set of actors not yet reached. The pointer open leads into the
    // same row, so what is cleared through it is what Has sees at the next start.
    ActorRows unreached(n);
    for (int i = 1; i <= n; ++i) unreached.Set(0, i);
    uint64_t* open = unreached.Row(0);
    std::vector<int> stack;
    int components = 0;
    for (int start = 1; start <= n; ++start) {
      if (!unreached.Has(0, start)) continue;
      ++components;
      open[start / 64] &= ~(uint64_t{1} << (start % 64));
      stack.push_back(start);
      while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        const uint64_t* out = rows.arcs.Row(i);
        const uint64_t* in = rows.in_arcs.Row(i);
        for (std::size_t k = 0; k < words; ++k) {
          uint64_t reached = (out[k] | in[k]) & open[k];
          // Actors leave the set when they are pushed, not when they are popped, so each is pushed
          // once at most and the search must end.
          open[k] &= ~reached;
          while (reached != 0) {
            stack.push_back(static_cast<int>(k * 64) + std::countr_zero(reached));
            reached &= reached - 1;
          }
        }
      }
    }
    // Each isolate was counted as a component of its own, so the difference leaves those of two or
    // more actors. Ties 1 -> 2 and 4 -> 3 among five actors give 3 components less 1 isolate, 2.
    figures.components = components - isolates;
  }

  figures.triplets = CountTriplets(rows);
  TriadCensusOf(rows, figures.census, figures.census_total, figures.proportions);
}

// Actor i's pairs with the other actors (others), and with those after it
// (later), a word at a time: word k of both.
class PairWords {
 public:
  explicit PairWords(int n) : n_(n) {}
  // Besides leaving out i, the mask limits a word to real actors: complements such as ~m[k] also
  // set bit 0 and the bits beyond n, which would otherwise be counted as pairs.
  uint64_t others(int i, std::size_t k) const { return Within(k, 1, n_) & ~Bit(i, k); }
  uint64_t later(int i, std::size_t k) const { return Within(k, i + 1, n_); }

 private:
  // The bits first..last of word k.
  static uint64_t Within(std::size_t k, int first, int last) {
    // Clips the range to the 64 actor numbers of word k. For later(5, k) with 70 actors, word 0
    // keeps bits 6..63; in word 1, low is 64, from becomes 0 and to becomes 6, which are the
    // actors 64..70.
    const int low = static_cast<int>(k * 64);
    const int from = std::max(first - low, 0);
    const int to = std::min(last - low, 63);
    // Catches a word wholly outside the range. It also keeps the shift by from below 64, as from
    // can be larger than 63 while to cannot.
    if (from > to) return 0;
    const uint64_t up_to = to == 63 ? ~uint64_t{0} : (uint64_t{2} << to) - 1;
    return up_to & ~((uint64_t{1} << from) - 1);
  }
  static uint64_t Bit(int i, std::size_t k) {
    return static_cast<std::size_t>(i) / 64 == k ? uint64_t{1} << (i % 64) : 0;
  }
  int n_;
};

// The counts of observation w that need only its own rows, and arcs_after
// with the rows of the observation before it (null at the first).
void CountObservation(const WaveRows& now, const WaveRows* before, ObservationCounts& c) {
  // Adds to c, which must come in as zeros. Arcs and observed run over an actor's whole row,
  // because both directions count; the dyads run over later actors only, so that a pair is not
  // counted again from its other end.
  const PairWords pairs(now.n());
  for (int i = 1; i <= now.n(); ++i) {
    const uint64_t* a = now.arcs.Row(i);
    const uint64_t* b = now.in_arcs.Row(i);
    const uint64_t* m = now.missing.Row(i);
    const uint64_t* mt = now.in_missing.Row(i);
    for (std::size_t k = 0; k < now.words(); ++k) {
      c.arcs += std::popcount(a[k]);
      c.observed += std::popcount(pairs.others(i, k) & ~m[k]);
      const uint64_t complete = pairs.later(i, k) & ~m[k] & ~mt[k];
      c.complete += std::popcount(complete);
      // Bit j of a is i -> j and of b is j -> i: neither, exactly one (the exclusive or) or both
      // give the three kinds, whose counts add up to complete.
      c.null += std::popcount(complete & ~a[k] & ~b[k]);
      c.asymmetric += std::popcount(complete & (a[k] ^ b[k]));
      c.mutual += std::popcount(complete & a[k] & b[k]);
      if (before != nullptr) c.arcs_after += std::popcount(a[k] & ~before->missing.Row(i)[k]);
    }
  }
}

// The counts of observation w with the next one, and the dyad changes of
// period w.
void CountPeriod(const WaveRows& now, const WaveRows& next, ObservationCounts& c, DyadChanges& dyads) {
  // Here now is the start of the period and next its end, and c and dyads belong to the start.
  // DescribeWaves therefore passes its own before as now.
  const PairWords pairs(now.n());
  for (int i = 1; i <= now.n(); ++i) {
    const uint64_t* a0 = now.arcs.Row(i);
    const uint64_t* b0 = now.in_arcs.Row(i);
    const uint64_t* m0 = now.missing.Row(i);
    const uint64_t* m0t = now.in_missing.Row(i);
    const uint64_t* a1 = next.arcs.Row(i);
    const uint64_t* b1 = next.in_arcs.Row(i);
    const uint64_t* m1 = next.missing.Row(i);
    const uint64_t* m1t = next.in_missing.Row(i);
    for (std::size_t k = 0; k < now.words(); ++k) {
      c.observed_both += std::popcount(pairs.others(i, k) & ~m0[k] & ~m1[k]);
      c.arcs_kept += std::popcount(a0[k] & a1[k]);
      c.arcs_before += std::popcount(a0[k] & ~m1[k]);
      // The dyads (i, j), j > i, observed both ways at both observations.
      const uint64_t observed = pairs.later(i, k) & ~m0[k] & ~m0t[k] & ~m1[k] & ~m1t[k];
      // One row of masks per observation, in the order of DyadKind. Each row splits the bits
      // completely, so a dyad adds one to exactly one cell: only i -> j at the start and both ties
      // at the end adds to [kAsymmetric][kMutual].
      const uint64_t kinds[2][3] = {{a0[k] & b0[k], a0[k] ^ b0[k], ~(a0[k] | b0[k])},
                                    {a1[k] & b1[k], a1[k] ^ b1[k], ~(a1[k] | b1[k])}};
      for (int from = 0; from < 3; ++from) {
        for (int to = 0; to < 3; ++to) dyads.table[from][to] += std::popcount(observed & kinds[0][from] & kinds[1][to]);
      }
      const uint64_t stay_asymmetric = observed & kinds[0][kAsymmetric] & kinds[1][kAsymmetric];
      // When a dyad has a single tie at both times, the bit for i -> j alone tells its direction:
      // unchanged means the same sender, changed means that the tie turned round.
      dyads.asymmetric_kept += std::popcount(stay_asymmetric & ~(a0[k] ^ a1[k]));
      dyads.asymmetric_reversed += std::popcount(stay_asymmetric & (a0[k] ^ a1[k]));
    }
  }
}

// The figures and counts of observations 1..M, and of periods 1..M-1; two
// observations' rows are held at a time.
std::vector<WaveFigures> DescribeWaves(const ModelSpecification& spec, std::vector<ObservationCounts>& counts) {
  const int n = spec.NumberOfActors;
  const int M = spec.NumberOfWaves;
  std::vector<WaveFigures> figures(static_cast<std::size_t>(M) + 1);
  counts.assign(static_cast<std::size_t>(M) + 1, ObservationCounts{});
  WaveRows before(n);
  WaveRows now(n);
  for (int w = 1; w <= M; ++w) {
    const auto at = static_cast<std::size_t>(w);
    // The order within the loop matters: now must be filled before it is counted, and before must
    // still hold observation w - 1 until the swap at the end.
    now.Fill(w);
    DescribeWave(now, figures[at]);
    CountObservation(now, w >= 2 ? &before : nullptr, counts[at]);
    if (w >= 2) {
      // The period's results go to the entry of its first observation, w - 1, although they can
      // only be counted once w has been read.
      figures[at - 1].changes = CountTripletChanges(before, now);
      CountPeriod(before, now, counts[at - 1], figures[at - 1].dyads);
    }
    // Exchanges the storage of the two sets instead of copying their bits. The older rows land in
    // now, where the next Fill clears them.
    std::swap(before, now);
  }
  return figures;
}

std::string PeriodText(int t) { return IntText(t, 2) + " to " + IntText(t + 1, 2); }

void WriteCensus(const ModelSpecification& spec, const std::vector<WaveFigures>& figures, bool missing_data,
                 TextFile& OutFile) {
  const int n = spec.NumberOfActors;
  const int M = spec.NumberOfWaves;
  OutFile.WriteLn("Triad census");
  OutFile.WriteLn();
  // Room for a count of up to n^3 / 6.
  const int width = 3 * (n >= 1 ? static_cast<int>(std::trunc(std::log(static_cast<double>(n)))) : 0) + 1;
  for (int w = 1; w <= M; ++w) {
    if (M >= 2) OutFile.WriteLn("Observation " + IntToText(w));
    const WaveFigures& f = figures[static_cast<std::size_t>(w)];
    const std::array<int64_t, kTriadTypes + 1>& counts = f.census;
    const std::array<double, kTriadTypes + 1>& proportions = f.proportions;
    const int64_t total = f.census_total;
    OutFile.WriteLn("Triad" + std::string(static_cast<std::size_t>(width), ' ') + "Number      Proportion ");
    for (int k = 1; k <= kTriadTypes; ++k) {
      // With 50 actors the logarithm is 3.9, so the width is 3 * 3 + 1 = 10, ample for their 19600
      // triads.
      OutFile.WriteLn(TriadTypeName(k) + "      " + IntText(counts[static_cast<std::size_t>(k)], width) +
                      "        " + FixedText(proportions[static_cast<std::size_t>(k)], 8, 6));
    }
    // The total holds only triads free of missing pairs, hence the other label when data are
    // missing; the proportions above refer to this total.
    OutFile.WriteLn((missing_data ? "Total non-missing  " : "Total     ") + IntText(total, width));
    OutFile.WriteLn();
  }
}

void WriteObservationRows(const ModelSpecification& spec, const std::vector<ObservationCounts>& counts,
                          const std::vector<WaveFigures>& figures, bool missing_data, TextFile& OutFile) {
  const int n = spec.NumberOfActors;
  const int M = spec.NumberOfWaves;
  const int64_t pairs = int64_t{n} * (n - 1);
  // Writes one line: the label, then what cell returns for each observation. The cell functions
  // get the observation number as well as its counts, because the figures are looked up by number.
  const auto row = [&](const std::string& label, auto cell) {
    std::string line = label;
    for (int w = 1; w <= M; ++w) line += cell(w, counts[static_cast<std::size_t>(w)]);
    OutFile.WriteLn(line);
  };

  if (missing_data) {
    OutFile.WriteLn("For the numbers of isolates and of components,");
    OutFile.WriteLn("and the degree s.d.s and variances, ");
    OutFile.WriteLn("missing values in the digraphs are considered as absent arcs.");
    OutFile.WriteLn("For the counts of arcs, dyads, triplets, and triads,");
    OutFile.WriteLn("the missings are not counted.");
  }
  WriteHeading(2, OutFile, "Descriptives per observed network.");
  std::string times = "Observation time ";
  for (int w = 1; w <= M; ++w) times += IntText(w, 4) + "   ";
  OutFile.WriteLn(times);
  OutFile.WriteLn();

  row("Density         ", [](int, const ObservationCounts& c) {
    // Without an observed pair the quotient does not exist, so dashes are printed. The other rows
    // guard their own denominators in the same way.
    return c.observed == 0 ? kNoDensity : RealCell(static_cast<double>(c.arcs) / static_cast<double>(c.observed));
  });
  // The density times the n - 1 possible receivers, so that missing pairs do not pull the average
  // down: 10 actors with 20 arcs among 60 observed pairs give 9 * 20 / 60 = 3, not 20 / 10 = 2.
  row("Average degree  ", [n](int, const ObservationCounts& c) {
    return c.observed == 0 ? kNoDensity
                           : RealCell(static_cast<double>((n - 1) * c.arcs) / static_cast<double>(c.observed));
  });
  if (missing_data) {
    // The division by pairs needs no guard of its own: a single actor has no pairs, hence none
    // observed, and takes the first branch.
    row("Missing fraction", [pairs](int, const ObservationCounts& c) {
      return c.observed == 0 ? kAllMissing
                             : RealCell(1.0 - static_cast<double>(c.observed) / static_cast<double>(pairs));
    });
  }

  WriteHeading(3, OutFile, "Dyad count");
  row(missing_data ? "Complete dyads  " : "Dyads           ",
      [](int, const ObservationCounts& c) { return c.observed == 0 ? kNoValue : IntCell(c.complete); });
  row("Mutual          ", [](int, const ObservationCounts& c) { return c.complete == 0 ? kNoValue : IntCell(c.mutual); });
  row("Asymmetric      ",
      [](int, const ObservationCounts& c) { return c.complete == 0 ? kNoValue : IntCell(c.asymmetric); });
  row("Null            ", [](int, const ObservationCounts& c) { return c.complete == 0 ? kNoValue : IntCell(c.null); });
  OutFile.WriteLn("Fraction reciprocated [i.e. 2M/(2M+A) ]            ");
  // A mutual dyad holds two reciprocated ties, an asymmetric one holds one that is not: 5 mutual
  // and 10 asymmetric dyads give 10 / 20 = 0.5. A network without complete tied dyads gets dashes.
  row("                ", [](int, const ObservationCounts& c) {
    if (c.mutual + c.asymmetric == 0) return kNoValue;
    return RealCell(static_cast<double>(2 * c.mutual) / static_cast<double>(2 * c.mutual + c.asymmetric));
  });

  WriteHeading(3, OutFile, "Components");
  OutFile.WriteLn("Numbers of isolated vertices, and of weak components of 2 or more vertices :");
  const auto figure = [&figures](int w) -> const WaveFigures& { return figures[static_cast<std::size_t>(w)]; };
  row("Number isolates ", [&](int w, const ObservationCounts& c) {
    return c.observed == 0 ? kNoValue : IntCell(figure(w).isolates);
  });
  row("Number componts.", [&](int w, const ObservationCounts& c) {
    return c.observed == 0 ? kNoValue : IntCell(figure(w).components);
  });

  WriteHeading(3, OutFile, "Degree variances / standard deviations");
  OutFile.WriteLn("Degree standard deviations and normalized variances (H):");
  // The label is two characters shorter than the 16 of the other rows, since its values have one
  // decimal instead of three: this keeps the decimal points in one column. The same holds for
  // "Column D.S.D.".
  row("Row D.S.D.    ", [&](int w, const ObservationCounts& c) {
    return c.observed == 0 ? kNoValue : RealCell(SafeSqrt(figure(w).out_variance), 1);
  });
  row("Row H           ", [&](int w, const ObservationCounts& c) {
    if (c.observed == 0) return kNoValue;
    return RealCell(NormalizedDegreeVariance(spec, static_cast<double>(c.arcs), figure(w).out_variance));
  });
  row("Column D.S.D. ", [&](int w, const ObservationCounts& c) {
    return c.observed == 0 ? kNoValue : RealCell(SafeSqrt(figure(w).in_variance), 1);
  });
  row("Column H        ", [&](int w, const ObservationCounts& c) {
    if (c.observed == 0) return kNoValue;
    return RealCell(NormalizedDegreeVariance(spec, static_cast<double>(c.arcs), figure(w).in_variance));
  });

  WriteHeading(3, OutFile, "Triplets and triads");
  OutFile.WriteLn(std::string("Triplets with (i -> j), (j -> h)") + (missing_data ? " and (i,h) non-missing:" : ":"));
  row("Total           ", [&](int w, const ObservationCounts& c) {
    return c.observed == 0 ? kNoValue : IntCell(figure(w).triplets.total);
  });
  row("Transitive      ", [&](int w, const ObservationCounts& c) {
    return c.observed == 0 ? kNoValue : IntCell(figure(w).triplets.transitive);
  });
  // Tests the number of triplets and not the observed pairs, because an observed network can still
  // hold no triplet at all.
  row("Trans. index    ", [&](int w, const ObservationCounts&) {
    const TripletCount& tc = figure(w).triplets;
    if (tc.total == 0) return kNoValue;
    return RealCell(SafeDivide(static_cast<double>(tc.transitive), static_cast<double>(tc.total)));
  });
  OutFile.WriteLn();
  OutFile.WriteLn();
}

// The layout for a single observation, in full lines instead of columns. The first block takes
// missing pairs as absent ties and the later ones leave them out, so each note on missing values
// must stay ahead of its own block.
void WriteOneObservation(const ModelSpecification& spec, const ObservationCounts& c, const WaveFigures& figures,
                         bool missing_data, TextFile& OutFile) {
  const int n = spec.NumberOfActors;
  // With no pair observed, the figures would describe a network whose ties are all absent, so the
  // block is left out.
  if (c.observed > 0) {
    if (missing_data) {
      OutFile.WriteLn("For the following statistics, missing values in the digraphs are ");
      OutFile.WriteLn("considered as absent arcs.");
    }
    WriteHeading(2, OutFile, "Components.");
    OutFile.WriteLn("Number of isolated vertices: " + IntText(figures.isolates, 3) + " ");
    OutFile.WriteLn("Number of weak components of 2 or more vertices :" + IntText(figures.components, 3) + " ");
    WriteHeading(2, OutFile, "Degree variances / standard deviations.");
    const double arcs = static_cast<double>(c.arcs);
    const double out_variance = figures.out_variance;
    const double in_variance = figures.in_variance;
    OutFile.WriteLn("Row Degree S.D.  :        " + FixedText(SafeSqrt(out_variance), 6, 1));
    OutFile.WriteLn("Row normalized variance (H):" + FixedText(NormalizedDegreeVariance(spec, arcs, out_variance), 6, 3));
    OutFile.WriteLn("Column Degree S.D.  :        " + FixedText(SafeSqrt(in_variance), 6, 1));
    OutFile.WriteLn("Column normalized variance (H):" +
                    FixedText(NormalizedDegreeVariance(spec, arcs, in_variance), 6, 3));
    OutFile.WriteLn();
  }
  if (missing_data) OutFile.WriteLn("For the following statistics, missing values in the digraphs are not counted.");
  const int arcs = static_cast<int>(c.arcs);
  const int observed = static_cast<int>(c.observed);
  OutFile.WriteLn("Network density  = " + IntToText(arcs) + "/" + IntToText(observed) + " = " +
                  FixedText(SafeRatio(arcs, observed), 8, 4) + " .");
  OutFile.WriteLn("Average degree   = " + FixedText(SafeRatio((n - 1) * arcs, observed), 8, 4) + " .");

  WriteHeading(2, OutFile, "Dyad count.");
  OutFile.WriteLn(IntToText(c.complete) + (missing_data ? " complete dyads:" : " dyads:"));
  OutFile.WriteLn(IntToText(c.null) + " null, " + IntToText(c.asymmetric) + " asymmetric, " + IntToText(c.mutual) +
                  " mutuals.");

  WriteHeading(2, OutFile, "Triplets and triads.");
  if (c.observed > 0) {
    const TripletCount& triplets = figures.triplets;
    OutFile.WriteLn(std::string("Triplets with (i -> j), (j -> h)") +
                    (missing_data ? " and (i,h) non-missing:" : ":"));
    OutFile.WriteLn("Total           " + IntText(triplets.total, 6) + " ");
    OutFile.WriteLn("Transitive      " + IntText(triplets.transitive, 6) + " ");
    if (triplets.total > 0) {
      const double index = SafeDivide(static_cast<double>(triplets.transitive), static_cast<double>(triplets.total));
      OutFile.WriteLn("Trans. index    " + FixedText(index, 6, 3) + " ");
    }
    OutFile.WriteLn();
    OutFile.WriteLn();
  }
}

void WriteChanges(const ModelSpecification& spec, const std::vector<ObservationCounts>& counts,
                  const std::vector<WaveFigures>& figures, bool missing_data, TextFile& OutFile) {
  const int n = spec.NumberOfActors;
  const int M = spec.NumberOfWaves;
  const int64_t pairs = int64_t{n} * (n - 1);
  WriteHeading(2, OutFile, "Descriptives for changes between networks.");
  if (missing_data) {
    OutFile.WriteLn("For the following statistics, missing values in the digraphs");
    OutFile.WriteLn(" for the observations at the start or end of each period are not counted.");
  }

  WriteHeading(3, OutFile, "Arcs");
  OutFile.WriteLn("Numbers of changes between subsequent observations");
  OutFile.WriteLn(std::string("obs. times   0 -> 0    0 -> 1    1 -> 0    1 -> 1   Distance") +
                  (missing_data ? "     Missing" : ""));
  for (int t = 1; t <= M - 1; ++t) {
    const ObservationCounts& now = counts[static_cast<std::size_t>(t)];
    const ObservationCounts& next = counts[static_cast<std::size_t>(t) + 1];
    const int64_t kept = now.arcs_kept;
    // The four cells follow from the margins. With 90 pairs observed at both times, 20 ties at the
    // start and 22 at the end among them, and 15 kept, 22 - 15 = 7 are created, 20 - 15 = 5 ended
    // and 90 - 5 - 7 - 15 = 63 absent at both.
    const int64_t created = next.arcs_after - kept;
    const int64_t ended = now.arcs_before - kept;
    const int64_t absent = now.observed_both - ended - created - kept;
    // The distance is taken from the spec as it stands there; it is not computed from the four
    // counts beside it.
    std::string line = PeriodText(t) + IntText(absent, 10) + IntText(created, 10) + IntText(ended, 10) +
                       IntText(kept, 10) + IntText(spec.NetworkDistances[1][static_cast<std::size_t>(t)], 10);
    if (missing_data) {
      // Ordered pairs missing at the start, at the end or at both; together with the four counts
      // they make up all pairs.
      const int64_t missing = pairs - now.observed_both;
      // One actor has no pairs: nothing is missing then.
      const double percent = pairs > 0 ? 100.0 * static_cast<double>(missing) / static_cast<double>(pairs) : 0.0;
      line += IntText(missing, 10) + " (" + FixedText(percent, 2, 0) + "%)";
    }
    OutFile.WriteLn(line);
  }

  WriteHeading(3, OutFile, "Dyads");
  OutFile.WriteLn("Number of dyad changes between subsequent observations");
  const auto dyads = [&figures](int t) -> const DyadChanges& { return figures[static_cast<std::size_t>(t)].dyads; };
  // Taking the row as a reference to an array of three lets the compiler refuse a row of another
  // length.
  const auto row_total = [](const int64_t (&row)[3]) { return row[0] + row[1] + row[2]; };
  OutFile.WriteLn("obs. times   M -> M    M -> A    M -> N      M -> any");
  for (int t = 1; t <= M - 1; ++t) {
    const auto& row = dyads(t).table[kMutual];
    OutFile.WriteLn(PeriodText(t) + IntText(row[kMutual], 10) + IntText(row[kAsymmetric], 10) +
                    IntText(row[kNull], 10) + "  " + IntText(row_total(row), 10));
  }
  OutFile.WriteLn();
  OutFile.WriteLn("obs. times   A -> M    A -> A (=)   A -> A (/=)   A -> N      A -> any");
  for (int t = 1; t <= M - 1; ++t) {
    const DyadChanges& d = dyads(t);
    const auto& row = d.table[kAsymmetric];
    // The A -> A cell is printed as its two parts, same direction and reversed, while the row
    // total uses the undivided cell; the columns still add up because the parts do.
    OutFile.WriteLn(PeriodText(t) + IntText(row[kMutual], 10) + IntText(d.asymmetric_kept, 10) +
                    IntText(d.asymmetric_reversed, 13) + IntText(row[kNull], 14) + "  " +
                    IntText(row_total(row), 10));
  }
  OutFile.WriteLn();
  OutFile.WriteLn("obs. times   N -> M    N -> A    N -> N      N -> any");
  for (int t = 1; t <= M - 1; ++t) {
    const auto& row = dyads(t).table[kNull];
    OutFile.WriteLn(PeriodText(t) + IntText(row[kMutual], 10) + IntText(row[kAsymmetric], 10) +
                    IntText(row[kNull], 10) + "  " + IntText(row_total(row), 10));
  }

  WriteHeading(3, OutFile, "Triplets");
  // The columns are the outcomes in the order CountTripletChanges stores them: transitive,
  // intransitive, vanished. Both headings below follow this order.
  const auto write_row = [&](int t, const int64_t (&row)[3]) {
    OutFile.WriteLn(PeriodText(t) + IntText(row[0], 10) + IntText(row[1], 10) + IntText(row[2], 10) + "  " +
                    IntText(row_total(row), 10));
  };
  OutFile.WriteLn("Changes from intransitive triplets:");
  OutFile.WriteLn("Changes for triplets starting with (i -> j), (j -> h), not (i -> h) :");
  OutFile.WriteLn("obs. times   i -> t    i -> i    i -> v      i -> any");
  for (int t = 1; t <= M - 1; ++t) write_row(t, figures[static_cast<std::size_t>(t)].changes.from_intransitive);
  OutFile.WriteLn();
  OutFile.WriteLn("Changes from transitive triplets:");
  OutFile.WriteLn("Changes for triplets starting with (i -> j), (j -> h), (i -> h) :");
  OutFile.WriteLn("obs. times   t -> t    t -> i    t -> v      t -> any");
  for (int t = 1; t <= M - 1; ++t) write_row(t, figures[static_cast<std::size_t>(t)].changes.from_transitive);
  OutFile.WriteLn();
  OutFile.WriteLn();
}

// Counts the ties by asking Arc for each ordered pair; outgoing only decides whether actor i
// stands as sender or receiver. Without actors the variance is 0, which also keeps VarianceOf from
// dividing by zero.
double DegreeVariance(const ModelSpecification& spec, int w, bool outgoing) {
  const int n = spec.NumberOfActors;
  if (n < 1) return 0;
  std::vector<int> degrees(static_cast<std::size_t>(n) + 1, 0);
  for (int i = 1; i <= n; ++i) {
    int degree = 0;
    for (int j = 1; j <= n; ++j) {
      if (outgoing ? Arc(i, j, w) : Arc(j, i, w)) ++degree;
    }
    degrees[static_cast<std::size_t>(i)] = degree;
  }
  return VarianceOf(degrees, n);
}

}  // namespace

std::string TriadLabel(const TriadCode& code) {
  // Starts at 1 because entry 0 has the same code as type 003 and would return the empty label for
  // it. The remaining codes differ from each other, so the first match is the only one.
  for (int k = 1; k <= kTriadTypes; ++k) {
    const TriadCode& entry = TriadTable[static_cast<std::size_t>(k)];
    if (entry.mutual == code.mutual && entry.asymmetric == code.asymmetric && entry.subtype == code.subtype) {
      return kTriadLabels[k];
    }
  }
  return "XXXX";
}

// Finds the label through the type's code, and returns "----" for a number outside 1..kTriadTypes,
// so that no table is read out of range.
std::string TriadTypeName(int k) {
  if (k < 1 || k > kTriadTypes) return "----";
  return TriadLabel(TriadTable[static_cast<std::size_t>(k)]);
}

double OutDegreeVariance(const ModelSpecification& spec, int w) { return DegreeVariance(spec, w, true); }

double InDegreeVariance(const ModelSpecification& spec, int w) { return DegreeVariance(spec, w, false); }

// Places the standard deviation of the degrees on a scale where 0 is that of arcs spread at random
// and 1 the largest possible for this number of arcs. Below 0 the degrees are more even than
// chance would make them. The variance passed in may be that of the out- or the in-degrees.
double NormalizedDegreeVariance(const ModelSpecification& spec, double arcs, double variance) {
  const double n = spec.NumberOfActors;
  const double e = n - 1;
  // Quotients by n e and n^2 (n e - 1) guarded for a single actor, whose
  // network has no pairs.
  const double f = SafeDivide(arcs, n * e);
  // The number of actors that could have ties to all e others if the arcs were concentrated as far
  // as possible; n * f - g is the part left for one more actor.
  const double g = std::trunc(n * f);
  // The largest variance. Five actors with 8 arcs have f = 0.4 and g = 2, so C = 16 * (2 + 0 -
  // 0.8) / 5 = 3.84, which is the variance of the degrees 4, 4, 0, 0, 0.
  const double C = SafeDivide(e * e * (g + (n * f - g) * (n * f - g) - n * f * f), n);
  // The variance of a degree when the given number of arcs falls at random on the n * e ordered
  // pairs. In the same example it is 4 * 8 * 12 / (25 * 19), about 0.81.
  const double D = SafeDivide(e * arcs * (n * e - arcs), n * n * (n * e - 1));
  return SafeDivide(SafeSqrt(variance) - SafeSqrt(D), SafeSqrt(C) - SafeSqrt(D));
}

// An actor counts as isolated when Arc gives no tie to or from it; the inner loop stops at the
// first tie found.
int IsolatedVertices(const ModelSpecification& spec, int w) {
  const int n = spec.NumberOfActors;
  int isolates = 0;
  for (int i = 1; i <= n; ++i) {
    bool tied = false;
    for (int j = 1; j <= n && !tied; ++j) tied = Arc(i, j, w) || Arc(j, i, w);
    if (!tied) ++isolates;
  }
  return isolates;
}

// Each actor taken from the stack is compared with all n others, so the work grows with n * n
// whatever the number of ties. The isolates are subtracted at the end, which leaves components of
// two or more actors.
int WeakComponents(const ModelSpecification& spec, int w) {
  const int n = spec.NumberOfActors;
  if (n < 1) return 9999;
  // Components of the network with the direction of the ties ignored, found
  // by a search from the smallest unflagged actor; isolates are components of
  // one actor.
  std::vector<int> component(static_cast<std::size_t>(n) + 1, 0);
  std::vector<int> stack;
  int components = 0;
  for (int start = 1; start <= n; ++start) {
    if (component[static_cast<std::size_t>(start)] != 0) continue;
    ++components;
    component[static_cast<std::size_t>(start)] = components;
    stack.push_back(start);
    while (!stack.empty()) {
      const int i = stack.back();
      stack.pop_back();
      for (int k = 1; k <= n; ++k) {
        if (component[static_cast<std::size_t>(k)] == 0 && (Arc(i, k, w) || Arc(k, i, w))) {
          // The number is set before the actor is expanded and doubles as the mark that it was
          // reached, so no actor enters the stack twice.
          component[static_cast<std::size_t>(k)] = components;
          stack.push_back(k);
        }
      }
    }
  }
  return components - IsolatedVertices(spec, w);
}

namespace {

// Has the same three numbers as an entry of TriadTable; together they index the counter in
// TriadCensusOf.
struct TriadClass {
  int mutual = 0;
  int asymmetric = 0;
  int subtype = 0;
};

// Classifies three actors from their six possible ties, ij standing for i -> j. The result does
// not depend on which actor is called i, j or h, since each test below treats the three alike. For
// i <-> j and j -> h, u is 1, t is 3 and j sends both, which gives {1, 1, 1}, type 111U.
TriadClass ClassifyTriad(bool ij, bool ji, bool ih, bool hi, bool jh, bool hj) {
  const int u = (ij && ji ? 1 : 0) + (ih && hi ? 1 : 0) + (jh && hj ? 1 : 0);
  const int t = ij + ji + ih + hi + jh + hj;
  // The two directions in which a ring of three ties can run.
  const bool cycle = (ij && jh && hi) || (ih && hj && ji);
  const int out_i = ij + ih, out_j = ji + jh, out_h = hi + hj;
  const int in_i = ji + hi, in_j = ij + hj, in_h = ih + jh;
  const bool sends_both = out_i == 2 || out_j == 2 || out_h == 2;
  const bool receives_both = in_i == 2 || in_j == 2 || in_h == 2;
  int r = 0;
  // Three ties without a mutual pair: a ring is 030C, anything else 030T.
  if (u == 0 && t == 3) {
    r = cycle ? 0 : 1;
  } else if (u == 0 && t == 2) {
    // Two single ties share one actor: it receives both (021U), sends both (021D) or passes on
    // (021C).
    r = receives_both ? 1 : (sends_both ? 2 : 0);
  } else if (u == 1 && t == 3) {
    // Beside a mutual pair, the single tie either leaves that pair, so that its sender sends to
    // both others (111U), or enters it (111D).
    r = sends_both ? 1 : 2;
  } else if (u == 1 && t == 4) {
    // A mutual pair and two single ties: a ring through the third actor is 120C; otherwise that
    // actor sends both ties and receives none (120D), or receives both (120U). Combinations of u
    // and t not named here have one form only and keep r = 0.
    r = cycle ? 0 : ((in_i == 0 || in_j == 0 || in_h == 0) ? 2 : 1);
  }
  return {u, t - 2 * u, r};
}

// Only the triads that hold a tie are visited, from their linked pairs (a
// pair with a tie in either direction), so the census grows with the ties
// and not with the n^3/6 triads; the empty ones follow by difference from
// the triads free of missing pairs, which are counted from the missing pairs.
void TriadCensusOf(const WaveRows& rows, std::array<int64_t, kTriadTypes + 1>& counts, int64_t& total,
                   std::array<double, kTriadTypes + 1>& proportions) {
  const int n = rows.n();
  // Indexed by mutual, asymmetric and subtype. There are three pairs in a triad, so the first two
  // stay within 0..3, and the subtype is at most 2.
  int64_t counter[4][4][4] = {};
  ActorRows linked(n);
  ActorRows missing(n);
  ActorRows unlinked(n);  // observed pairs without a tie
  std::vector<int64_t> missing_degree(static_cast<std::size_t>(n) + 1, 0);
  int64_t missing_degrees = 0;
  // The pairs of an actor with the others, a word at a time: missing when
  // missing in either direction, else linked or not.
  const std::size_t words = missing.words();
  std::vector<uint64_t> others(words, 0);
  for (int j = 1; j <= n; ++j) others[static_cast<std::size_t>(j) / 64] |= uint64_t{1} << (j % 64);
  for (int i = 1; i <= n; ++i) {
    const uint64_t self = uint64_t{1} << (i % 64);
    // The mask of actors 1..n is shared by all rows: i is taken out for its own row and must be
    // put back at the end of the pass, or later rows would lack it.
    others[static_cast<std::size_t>(i) / 64] &= ~self;
    const uint64_t* out = rows.arcs.Row(i);
    const uint64_t* in = rows.in_arcs.Row(i);
    const uint64_t* out_missing = rows.missing.Row(i);
    const uint64_t* in_missing = rows.in_missing.Row(i);
    uint64_t* m = missing.Row(i);
    uint64_t* l = linked.Row(i);
    uint64_t* u = unlinked.Row(i);
    int64_t degree = 0;
    for (std::size_t k = 0; k < words; ++k) {
      // The order counts, as each line excludes what the former ones took: a pair missing in one
      // direction is missing even if the other direction holds a tie. The three sets are disjoint,
      // together cover the other actors, and are symmetric in i and j.
      m[k] = (out_missing[k] | in_missing[k]) & others[k];
      l[k] = (out[k] | in[k]) & others[k] & ~m[k];
      u[k] = others[k] & ~m[k] & ~l[k];
      degree += std::popcount(m[k]);
    }
    missing_degree[static_cast<std::size_t>(i)] = degree;
    missing_degrees += degree;
    others[static_cast<std::size_t>(i) / 64] |= self;
  }
  // Each missing pair was counted at both of its actors.
  const int64_t missing_pairs = missing_degrees / 2;

  // Triads with a missing pair, by how many of their pairs are missing (one,
  // two or three: c1, c2, c3): the missing pairs with a third actor count
  // c1 + 2 c2 + 3 c3, two missing pairs at one actor c2 + 3 c3, and missing
  // triangles c3.
  int64_t pair_thirds = missing_pairs * (n - 2);
  int64_t two_paths = 0;
  for (int i = 1; i <= n; ++i) {
    const int64_t d = missing_degree[static_cast<std::size_t>(i)];
    // The number of ways to choose two of the actor's missing pairs; 0 for a degree of 0 or 1.
    two_paths += d * (d - 1) / 2;
  }
  int64_t triangles = 0;
  for (int i = 1; i <= n; ++i) {
    // A missing triangle needs two missing pairs at each of its actors, so with few missing values
    // most of the work is skipped.
    if (missing_degree[static_cast<std::size_t>(i)] < 2) continue;
    const uint64_t* mi = missing.Row(i);
    for (int j = i + 1; j <= n; ++j) {
      if (!missing.Has(i, j)) continue;
      const uint64_t* mj = missing.Row(j);
      // Third actors above j only, so that each triangle counts once.
      for (std::size_t k = static_cast<std::size_t>(j) / 64; k < words; ++k) {
        uint64_t both = mi[k] & mj[k];
        // In the word that holds j, clears the bits up to and including j. At bit 63 the shift
        // gives 0 and the subtraction wraps to all ones, which clears the whole word, as it must.
        if (k == static_cast<std::size_t>(j) / 64) both &= ~((uint64_t{2} << (j % 64)) - 1);
        triangles += std::popcount(both);
      }
    }
  }
  const int64_t triads = n >= 3 ? int64_t{n} * (n - 1) * (n - 2) / 6 : 0;
  // The bracket is (c1 + 2 c2 + 3 c3) - (c2 + 3 c3) + c3 = c1 + c2 + c3. Five actors with the
  // pairs 1-2 and 1-3 missing: 2 * 3 = 6 pairs with a third actor, less the 1 two-path at actor 1,
  // leaves 5 of the 10 triads excluded and a total of 5.
  total = triads - (pair_thirds - two_paths + triangles);

  // For each linked pair (v, u), v < u: the third actors with no tie to
  // either and no missing pair give a triad of one linked pair; a third
  // actor linked to v or u gives a triad of two or three linked pairs,
  // counted at one of its linked pairs only: at (v, u) when h > u, or when
  // v < h < u and (v, h) is not linked.
  int64_t counted = 0;
  for (int v = 1; v <= n; ++v) {
    const uint64_t* lv = linked.Row(v);
    const uint64_t* ev = unlinked.Row(v);
    for (int u = v + 1; u <= n; ++u) {
      if (!linked.Has(v, u)) continue;
      const uint64_t* lu = linked.Row(u);
      const uint64_t* eu = unlinked.Row(u);
      const bool vu = rows.arcs.Has(v, u);
      const bool uv = rows.arcs.Has(u, v);
      int64_t dyadic = 0;
      for (std::size_t k = 0; k < words; ++k) {
        // Third actors whose pairs with both v and u are observed and empty; they need no visit,
        // since they all give the same triad type.
        dyadic += std::popcount(ev[k] & eu[k]);
        uint64_t thirds = lv[k] | lu[k];
        while (thirds != 0) {
          const int h = static_cast<int>(k * 64) + std::countr_zero(thirds);
          thirds &= thirds - 1;
          // The pair itself is linked, so u is in the row of v and v in the row of u; neither is a
          // third actor.
          if (h == v || h == u) continue;
          // If 2, 5 and 9 are all linked, the triad counts at (2, 5), where 9 > 5. At (2, 9) it is
          // passed over because 5 is linked to 2, and at (5, 9) because 2 lies below v.
          if (!(h > u || (h > v && !linked.Has(v, h)))) continue;
          // A third actor linked to one of the two can have a missing pair with the other; such a
          // triad is not part of total.
          if (missing.Has(v, h) || missing.Has(u, h)) continue;
          const TriadClass c = ClassifyTriad(vu, uv, rows.arcs.Has(v, h), rows.arcs.Has(h, v), rows.arcs.Has(u, h),
                                               rows.arcs.Has(h, u));
          ++counter[c.mutual][c.asymmetric][c.subtype];
          ++counted;
        }
      }
      // With one linked pair the type depends on that pair alone, 012 or 102, so the whole group
      // is added at once.
      const TriadClass c = ClassifyTriad(vu, uv, false, false, false, false);
      counter[c.mutual][c.asymmetric][c.subtype] += dyadic;
      counted += dyadic;
    }
  }
  // The triads visited above hold a tie each, so what remains of the total has none and is type
  // 003. Both numbers must leave out the same triads, those with a missing pair, or the difference
  // would be wrong.
  counter[0][0][0] += total - counted;
  counts[0] = 0;
  proportions[0] = 0;
  for (int k = 1; k <= kTriadTypes; ++k) {
    const TriadCode& code = TriadTable[static_cast<std::size_t>(k)];
    counts[static_cast<std::size_t>(k)] = counter[code.mutual][code.asymmetric][code.subtype];
    // No triad free of missing pairs: every proportion 0.
    proportions[static_cast<std::size_t>(k)] =
        total > 0 ? static_cast<double>(counts[static_cast<std::size_t>(k)]) / static_cast<double>(total) : 0.0;
  }
}

}  // namespace

// Builds the rows of this one observation anew, unlike the report, which takes the census from
// rows it already holds.
void TriadCensus(const ModelSpecification& spec, int w, std::array<int64_t, kTriadTypes + 1>& counts, int64_t& total,
                 std::array<double, kTriadTypes + 1>& proportions) {
  WaveRows rows(spec.NumberOfActors);
  rows.Fill(w);
  TriadCensusOf(rows, counts, total, proportions);
}

// Computes all figures first and then prints, because one incomplete observation decides the
// wording and the extra rows of the whole report.
void DescribeNetworks(const ModelSpecification& spec, TextFile& OutFile, TextFile& /*LogFile*/) {
  const int n = spec.NumberOfActors;
  const int M = spec.NumberOfWaves;
  WriteHeading(1, OutFile, "Data description.");
  OutFile.WriteLn(IntToText(n) + " actors in the network.");
  std::vector<ObservationCounts> counts;
  const std::vector<WaveFigures> figures = DescribeWaves(spec, counts);
  bool missing_data = false;
  for (int w = 1; w <= M; ++w) {
    // An observed pair is an ordered one, so a complete network has n * (n - 1) of them: 90 for 10
    // actors.
    if (counts[static_cast<std::size_t>(w)].observed < int64_t{n} * (n - 1)) missing_data = true;
  }
  if (!missing_data) OutFile.WriteLn("No missing data in this data set.");

  // Several observations are shown side by side and also get a section on changes; a single one is
  // written in full lines. Without observations neither is called, so counts[1] is not read then.
  if (M >= 2) {
    WriteObservationRows(spec, counts, figures, missing_data, OutFile);
  } else if (M == 1) {
    WriteOneObservation(spec, counts[1], figures[1], missing_data, OutFile);
  }
  WriteCensus(spec, figures, missing_data, OutFile);
  if (M >= 2) WriteChanges(spec, counts, figures, missing_data, OutFile);
  OutFile.WriteLn();
}

void DescribeData(const ModelSpecification& spec, TextFile& OutFile, TextFile& LogFile) {
  DescribeNetworks(spec, OutFile, LogFile);
  WritePajekFiles(spec, LogFile);
  // Runs only when the data hold at least one behavior variable, and adds its part after the
  // network description in the same report.
  if (spec.BehaviorVariables >= 1) SpatialAutocorrelation(spec, OutFile);
}

// Returns false when the project could not be attached, in which case no description is written. A
// failure thrown while writing is not caught here and passes on to the caller.
bool RunDescriptives() {
  ModelSpecification spec;
  TextFile OutFile;
  TextFile LogFile;
  const std::string project_name = GetProjectName();
  const bool append = true;
  bool error = false;
  // The description is of the networks and the behaviour: the dyadic
  // covariates, most of a large project's data, are left unread.
  spec.DyadicCovariatesWanted = false;
  // DyadicCovariatesWanted must be set before this call to have an effect on what is read. Both
  // text files are handed over here and are used for writing afterwards.
  AttachProject(spec, project_name, error, OutFile, LogFile, append, true);
  if (!error) {
    // The model definition is only read for the data's sizes and names: it
    // is not revised.
    WriteHeading(1, LogFile, "Descriptive statistics.");
    LogFile.WriteLn("TAVRO02");
    LogFile.WriteLn("Date and time: " + platform::DateTimeText());
    DescribeData(spec, OutFile, LogFile);
  }
  // Reached after an error too, when either file may or may not have been opened, so each is
  // tested on its own.
  if (OutFile.IsOpen()) OutFile.Close();
  if (LogFile.IsOpen()) LogFile.Close();
  return !error;
}

}  // namespace malvexa
