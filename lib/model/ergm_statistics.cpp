/*
 * Computes the statistics of the current network from a full count of its ties. The ties are
 * copied once into a 0/1 matrix and out-neighbour lists; degrees and two-path counts come from
 * these, and the structural and covariate sums from those. Values land in a table indexed by
 * statistic code, from which ErgmStatistics picks the entries of the statistics list. All steps
 * share one static workspace, so their order matters: size, select, hide missing ties, count, sum.
 * The hidden ties return to the network only at the end, after the actor test statistic has read
 * it.
 */
#include "lib/model/ergm_statistics.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "lib/model/statistics_list.h"
#include "lib/project/data_arrays.h"
#include "lib/project/numerics.h"
#include "lib/project/parameter_tables.h"

namespace malvexa {

namespace {

// Remembers the raw tie value of a hidden pair, so that restoring puts back exactly what was
// there.
struct MissingPair {
  int i;
  int j;
  int8_t value;
};

// Scratch of one evaluation, sized once per number of actors: the inversion
// step of the chain and the statistic function evaluate twice per call.
struct ErgmWorkspace {
  int n = 0;
  // One more than n, because actors are numbered from 1; row 0 and column 0 stay unused.
  std::size_t stride = 0;
  std::vector<uint8_t> x;                 // counted ties, [i * stride + j], diagonal 0
  // Row i occupies out_list from out_start[i] up to, but not including, out_start[i + 1].
  std::vector<int> out_start, out_list;   // out-neighbours row by row
  std::vector<int64_t> out, in, rec;      // degrees
  std::vector<int> two_paths;             // one row of two-path counts
  std::vector<MissingPair> missing;
  std::array<double, ccmax + 1> stat{};
  StatisticSelectionFlags sel{};

  void Size(int actors) {
    // The emptiness test matters for zero actors: n already equals 0 at the first call, yet the
    // closing entry out_start[1] is still written and needs its room.
    if (actors == n && !x.empty()) return;
    n = actors;
    stride = static_cast<std::size_t>(actors) + 1;
    x.assign(stride * stride, 0);
    out_start.assign(stride + 1, 0);
    out_list.assign(stride * stride, 0);
    for (auto* v : {&out, &in, &rec}) v->assign(stride, 0);
    two_paths.assign(stride, 0);
  }
  bool X(int i, int j) const { return x[static_cast<std::size_t>(i) * stride + static_cast<std::size_t>(j)] != 0; }
};

// A single workspace serves the whole program, so each evaluation overwrites the results of the
// one before and two must not run at the same time.
ErgmWorkspace& Scratch() {
  static ErgmWorkspace workspace;
  return workspace;
}

// Missing pairs count as no tie while the statistics are computed, in the
// network itself, since the actor test statistic reads it.
void HideMissingTies(ErgmWorkspace& w) {
  w.missing.clear();
  for (int i = 1; i <= w.n; ++i) {
    for (int j = 1; j <= w.n; ++j) {
      if (!TieMissing(i, j, 1)) continue;
      // The value must be saved before the next line overwrites it with 0.
      w.missing.push_back({i, j, CurrentTieValue(i, j)});
      SetCurrentTieValue(i, j, 0);
    }
  }
}

void RestoreMissingTies(const ErgmWorkspace& w) {
  for (const MissingPair& p : w.missing) SetCurrentTieValue(p.i, p.j, p.value);
}

void CountTiesAndDegrees(ErgmWorkspace& w) {
  const int n = w.n;
  std::fill(w.out.begin(), w.out.end(), 0);
  std::fill(w.in.begin(), w.in.end(), 0);
  std::fill(w.rec.begin(), w.rec.end(), 0);
  int listed = 0;
  for (int i = 1; i <= n; ++i) {
    w.out_start[static_cast<std::size_t>(i)] = listed;
    for (int j = 1; j <= n; ++j) {
      const bool tie = i != j && CurrentTie(i, j);
      // Each cell of rows and columns 1..n is written, ties and non-ties alike, so nothing from an
      // earlier evaluation remains and the matrix needs no clearing.
      w.x[static_cast<std::size_t>(i) * w.stride + static_cast<std::size_t>(j)] = tie ? 1 : 0;
      if (tie) w.out_list[static_cast<std::size_t>(listed++)] = j;
    }
  }
  // Closes the last row, so that reading out_start[a + 1] also works for a = n.
  w.out_start[static_cast<std::size_t>(n) + 1] = listed;
  // A second pass is needed because reciprocity looks at x_ji, which for j > i is not yet filled
  // while row i is being copied.
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      if (!w.X(i, j)) continue;
      ++w.out[static_cast<std::size_t>(i)];
      ++w.in[static_cast<std::size_t>(j)];
      if (w.X(j, i)) ++w.rec[static_cast<std::size_t>(i)];
    }
  }
}

// two_paths[b] := the number of actors h with x_ah and x_hb.
void TwoPathRow(ErgmWorkspace& w, int a) {
  std::fill(w.two_paths.begin(), w.two_paths.end(), 0);
  const auto row_start = [&w](int i) { return w.out_start[static_cast<std::size_t>(i)]; };
  for (int p = row_start(a); p < row_start(a + 1); ++p) {
    const int h = w.out_list[static_cast<std::size_t>(p)];
    // Walking neighbour lists costs only the ties present. The entry for a itself collects the
    // paths a -> h -> a; CountTriads skips it.
    for (int q = row_start(h); q < row_start(h + 1); ++q) ++w.two_paths[static_cast<std::size_t>(w.out_list[static_cast<std::size_t>(q)])];
  }
}

struct TriadCounts {
  int64_t triplets = 0;
  int64_t cycles = 0;
  int64_t direct_and_indirect = 0;
  int64_t indirect_only = 0;
  double alternating_triangles = 0;
  double alternating_two_paths = 0;
};

// The counts over a third actor, only for the selected statistics that need
// them.
TriadCounts CountTriads(const ModelSpecification& spec, ErgmWorkspace& w) {
  TriadCounts c;
  const auto& sel = w.sel;
  const bool triplets = sel[6] || sel[18];
  const bool connected = sel[14] || sel[15];
  if (!(triplets || sel[7] || connected || sel[19])) return c;
  // At parameter 1 a pair counts fully as soon as it has one two-path, whatever their number.
  // ErgmContr_fn switches on the same test, so the two must stay in step for tie changes to equal
  // differences of statistics.
  const bool unit18 = spec.ObjectiveParameters[18] == 1;
  const bool unit19 = spec.ObjectiveParameters[19] == 1;
  const double w18 = spec.AlternatingWeights[3];
  const double w19 = spec.AlternatingWeights[4];
  for (int a = 1; a <= w.n; ++a) {
    TwoPathRow(w, a);
    for (int b = 1; b <= w.n; ++b) {
      if (b == a) continue;
      // Two-paths are directed, a -> h -> b. The diagonal of x is 0, so h differs from both ends.
      const int t = w.two_paths[static_cast<std::size_t>(b)];
      if (w.X(a, b)) {
        if (triplets) c.triplets += t;
        if (sel[18]) c.alternating_triangles += unit18 ? (t >= 1 ? 1.0 : 0.0) : 1.0 - SafeExp(t * w18);
        if (connected && t >= 1) ++c.direct_and_indirect;
      } else if (sel[15] && t >= 1) {
        ++c.indirect_only;
      }
      // Every cycle a -> b -> h -> a is met once from each of its three ties.
      if (sel[7] && w.X(b, a)) c.cycles += t;
      // Runs over every ordered pair, tied or not, unlike the alternating triangles above, which
      // need the tie a -> b.
      if (sel[19]) c.alternating_two_paths += unit19 ? (t >= 1 ? 1.0 : 0.0) : 1.0 - SafeExp(t * w19);
    }
  }
  return c;
}

void Put(ErgmWorkspace& w, int64_t code, double value) {
  // Codes beyond the table are dropped silently, so the covariate loops need no bound check of
  // their own.
  if (code >= 1 && code <= ccmax) w.stat[static_cast<std::size_t>(code)] = value;
}

void StructuralStatistics(const ModelSpecification& spec, ErgmWorkspace& w, const TriadCounts& c) {
  const bool symmetric = spec.Symmetric;
  int64_t S = 0, out_squares = 0, in_squares = 0, reciprocated = 0, two_paths = 0;
  double out3 = 0, in3 = 0, out4 = 0, in4 = 0, inverse = 0, inverse_pairs = 0;
  const double c12 = spec.ObjectiveParameters[12];
  const double c13 = spec.ObjectiveParameters[13];
  for (int i = 1; i <= w.n; ++i) {
    const int64_t o = w.out[static_cast<std::size_t>(i)];
    const int64_t d = w.in[static_cast<std::size_t>(i)];
    const int64_t r = w.rec[static_cast<std::size_t>(i)];
    S += o;
    out_squares += o * o;
    in_squares += d * d;
    reciprocated += r;
    // Paths through i as the middle actor: in-ties times out-ties, less those that return to their
    // start. With 2 in-ties, 2 out-ties and 1 mutual tie this gives 4 - 1 = 3.
    two_paths += d * o - r;
    out3 += Binomial(static_cast<int>(o), 3);
    in3 += Binomial(static_cast<int>(d), 3);
    out4 += Binomial(static_cast<int>(o), 4);
    in4 += Binomial(static_cast<int>(d), 4);
    inverse += 1.0 / (static_cast<double>(o) + c12);
    inverse_pairs += 1.0 / ((static_cast<double>(o) + c13) * (static_cast<double>(o) + c13 + 1));
  }
  // A symmetric network holds each edge as two ties, hence the halving here and below.
  Put(w, 1, static_cast<double>(symmetric ? S / 2 : S));
  Put(w, 2, static_cast<double>(reciprocated / 2));
  Put(w, 3, static_cast<double>((out_squares - S) / 2));
  // The sum of o(o - 1)/2, the pairs of out-ties per actor; an out-degree of 3 adds (9 - 3)/2 = 3.
  Put(w, 4, static_cast<double>((in_squares - S) / 2));
  Put(w, 5, static_cast<double>(symmetric ? two_paths / 2 : two_paths));
  Put(w, 6, static_cast<double>(symmetric ? c.triplets / 6 : c.triplets));
  // One undirected triangle is found from 6 ordered pairs, so it counts 6 / 6 = 1; the cycles
  // below divide by 6 for the same reason.
  Put(w, 7, static_cast<double>(symmetric ? c.cycles / 6 : c.cycles / 3));
  Put(w, 8, out3);
  Put(w, 9, in3);
  Put(w, 10, out4);
  Put(w, 11, in4);
  Put(w, 12, inverse);
  Put(w, 13, inverse_pairs);
  const int64_t connected = c.direct_and_indirect + c.indirect_only;
  Put(w, 14, static_cast<double>(symmetric ? c.direct_and_indirect / 2 : c.direct_and_indirect));
  Put(w, 15, static_cast<double>(symmetric ? connected / 2 : connected));

  // Alternating stars: lambda^2 * sum of ((1 - 1/lambda)^degree + degree/lambda - 1).
  const auto alternating_stars = [&](const std::vector<int64_t>& degree, int position) {
    const double lambda = spec.ObjectiveParameters[position];
    const double weight = spec.AlternatingWeights[position - 15];
    double sum = 0;
    for (int i = 1; i <= w.n; ++i) {
      const double k = static_cast<double>(degree[static_cast<std::size_t>(i)]);
      // Degrees 0 and 1 add nothing. With lambda 2, degree 2 adds 0.25 + 1 - 1 = 0.25, which the
      // factor lambda^2 = 4 turns into 1, its single two-star.
      sum += SafeExp(k * weight) + k / lambda - 1;
    }
    return lambda * lambda * sum;
  };
  // Computed only when selected, since the term divides by the effect's parameter; otherwise the
  // entry keeps its 0.
  if (w.sel[16]) Put(w, 16, alternating_stars(w.out, 16));
  if (w.sel[17]) Put(w, 17, alternating_stars(w.in, 17));
  const double half = symmetric ? 0.5 : 1.0;
  Put(w, 18, spec.ObjectiveParameters[18] * c.alternating_triangles * half);
  Put(w, 19, spec.ObjectiveParameters[19] * c.alternating_two_paths * half);
}

void CovariateStatistics(const ModelSpecification& spec, ErgmWorkspace& w) {
  const int n = w.n;
  const int64_t D1 = std::min(spec.ConstantDyadicCovariates, nzzmax);
  // Constant and changing covariates share one numbering, the constant ones first.
  const int64_t V = std::min(spec.ConstantCovariates + spec.ChangingVariables, nzmax);
  for (int64_t d = 1; d <= D1; ++d) {
    const int c = static_cast<int>(d);
    double sum = 0;
    double reciprocated = 0;
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) {
        // A missing dyadic value adds nothing, as in CentredDyad, which keeps tie changes equal to
        // differences of this sum.
        if (!w.X(i, j) || DyadicMissing(i, j, c)) continue;
        const double centred = DyadicCovariate(i, j, c) - spec.DyadicMeans[c];
        sum += centred;
        // Both ties of a mutual dyad are visited, so it contributes the centred values of both
        // directions.
        if (w.X(j, i)) reciprocated += centred;
      }
    }
    Put(w, 19 + d, sum);
    // Codes run: D1 dyadic effects, three per actor covariate, then D1 reciprocity effects. With
    // D1 = 2 and V = 1 these are 20-21, 22-24 and 25-26. CovariateChange decodes the same layout,
    // so change both together.
    Put(w, 19 + D1 + 3 * V + d, reciprocated);
  }
  for (int64_t v = 1; v <= V; ++v) {
    const int k = static_cast<int>(v);
    double popularity = 0, activity = 0, similarity = 0;
    for (int i = 1; i <= n; ++i) {
      if (ConstCovarMissing(i, k)) continue;
      const double value = DataArrays.ConstCovars(i, k);
      popularity += static_cast<double>(w.in[static_cast<std::size_t>(i)]) * value;
      activity += static_cast<double>(w.out[static_cast<std::size_t>(i)]) * value;
      for (int j = 1; j <= n; ++j) {
        if (!w.X(i, j) || ConstCovarMissing(j, k)) continue;
        // Summed over ordered pairs and not halved for symmetric networks: an edge adds its
        // similarity twice, matching the doubled value in CovariateChange.
        similarity += CovarSimilarity(spec, k, value, DataArrays.ConstCovars(j, k));
      }
    }
    const int64_t base = 19 + D1 + 3 * (v - 1);
    Put(w, base + 1, popularity);
    Put(w, base + 2, activity);
    Put(w, base + 3, similarity);
  }
}

}  // namespace

void ErgmStatistics(ModelSpecification& spec, TPVector& statistics, ActorCounts& degrees, int m) {
  (void)m;
  statistics = TPVector{};
  degrees.fill(0);
  const int n = std::clamp(spec.NumberOfActors, 0, nmax);
  ErgmWorkspace& w = Scratch();
  w.Size(n);
  w.stat.fill(0.0);
  // Must precede the counting, because CountTriads and the alternating stars read these flags to
  // decide what to compute.
  SelectionFlags(spec, w.sel);

  HideMissingTies(w);
  CountTiesAndDegrees(w);
  StructuralStatistics(spec, w, CountTriads(spec, w));
  CovariateStatistics(spec, w);

  // The first 0 ends the list; entries after it are ignored.
  for (int k = 1; k <= pmax && spec.StatisticsList[static_cast<std::size_t>(k)] != 0; ++k) {
    const int code = spec.StatisticsList[static_cast<std::size_t>(k)];
    if (code <= ccmax) statistics[k] = w.stat[static_cast<std::size_t>(code)];
  }
  // Before the missing pairs get their ties back: the test counts them as absent.
  if (ProjectGlobals.TestCode >= 11 && ProjectGlobals.TestCode <= 19 && ProjectGlobals.TestValueGiven) {
    ActorTestStatistic(spec, statistics);
  }

  // These degrees leave out missing pairs, because the ties were counted while hidden.
  for (int i = 1; i <= n; ++i) degrees[static_cast<std::size_t>(i)] = static_cast<int32_t>(w.out[static_cast<std::size_t>(i)]);
  SortInts(std::span<int>(degrees.data() + 1, nmax), 1, n);
  // A caller may pass SortedOutDegrees itself as degrees; then the result is already in place.
  if (&degrees != &spec.SortedOutDegrees) spec.SortedOutDegrees = degrees;
  // Every path through the function must reach this line, or the missing pairs would stay without
  // ties in the network.
  RestoreMissingTies(w);
}

}  // namespace malvexa
