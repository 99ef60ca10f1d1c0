#include "lib/model/state_statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "lib/model/ergm_statistics.h"
#include "lib/model/model_core_globals.h"
#include "lib/model/signed_statistics.h"
#include "lib/model/statistics_list.h"
#include "lib/project/data_arrays.h"
#include "lib/project/numerics.h"
#include "lib/project/parameter_tables.h"

namespace malvexa {

namespace {

// Scratch of one evaluation. The routine runs at the end of every simulated
// period, so everything is sized once per number of actors and reused.
struct Workspace {
  int n = 0;
  std::size_t stride = 0;
  std::vector<double> stat;               // one real per statistic code
  std::vector<uint8_t> x;                 // prepared current ties, [i * stride + j]
  std::vector<uint8_t> xm;                // ties of the observation at m
  std::vector<uint8_t> missing_now;       // pair missing at m
  std::vector<uint8_t> missing_next;      // pair missing at m + 1
  std::vector<uint8_t> restore;           // pair that gets its tie back at the end
  std::vector<uint8_t> row_missing_next;  // actor with some pair missing at m + 1
  std::vector<int> x_start, x_list;       // ties of x row by row: x_list[x_start[i] .. x_start[i+1])
  std::vector<int> xm_start, xm_list;     // the same for the observation at m
  std::vector<int> out, in, rec, out_m, in_m, rec_m, tt_m, change;
  std::vector<int> counts;         // one row of two-path counts
  std::vector<double> weights;     // one row of weighted two-path sums
  std::vector<uint8_t> present;    // actors with a value of the actor variable at hand
  std::vector<uint8_t> present_b;  // the same for a second variable
  StatisticSelectionFlags sel{};

  // Sizes the tables on the first call and whenever the number of actors or
  // of statistic codes changes; clears what every call accumulates.
  void Size(int actors, int codes) {
    const std::size_t row = static_cast<std::size_t>(actors) + 2;
    if (actors != n || stat.size() != static_cast<std::size_t>(codes) + 1) {
      n = actors;
      stride = static_cast<std::size_t>(actors) + 1;
      const std::size_t pairs = stride * stride;
      stat.assign(static_cast<std::size_t>(codes) + 1, 0.0);
      for (auto* v : {&x, &xm, &missing_now, &missing_next, &restore}) v->assign(pairs, 0);
      for (auto* v : {&x_start, &xm_start}) v->assign(row, 0);
      row_missing_next.assign(row, 0);
      for (auto* v : {&x_list, &xm_list}) v->assign(pairs, 0);
      for (auto* v : {&out, &in, &rec, &out_m, &in_m, &rec_m, &tt_m, &change, &counts}) v->assign(row, 0);
      weights.assign(row, 0.0);
      present.assign(row, 0);
      present_b.assign(row, 0);
      return;
    }
    std::fill(stat.begin(), stat.end(), 0.0);
    for (auto* v : {&out, &in, &rec, &out_m, &in_m, &rec_m, &tt_m, &change}) std::fill(v->begin(), v->end(), 0);
  }

  std::size_t At(int i, int j) const { return static_cast<std::size_t>(i) * stride + static_cast<std::size_t>(j); }
  bool X(int i, int j) const { return x[At(i, j)] != 0; }
  bool Xm(int i, int j) const { return xm[At(i, j)] != 0; }
  bool MissingNext(int i, int j) const { return missing_next[At(i, j)] != 0; }
  bool RowMissingNext(int i) const { return row_missing_next[static_cast<std::size_t>(i)] != 0; }
  int RowTies(int i) const { return x_start[static_cast<std::size_t>(i) + 1] - x_start[static_cast<std::size_t>(i)]; }
  bool Observed(int i, int j) const { return missing_now[At(i, j)] == 0 && missing_next[At(i, j)] == 0; }
  std::span<const int> Ties(int i) const {
    return {x_list.data() + x_start[static_cast<std::size_t>(i)],
            static_cast<std::size_t>(x_start[static_cast<std::size_t>(i) + 1] - x_start[static_cast<std::size_t>(i)])};
  }
  std::span<const int> TiesAtM(int i) const {
    return {
        xm_list.data() + xm_start[static_cast<std::size_t>(i)],
        static_cast<std::size_t>(xm_start[static_cast<std::size_t>(i) + 1] - xm_start[static_cast<std::size_t>(i)])};
  }
  int& Out(int i) { return out[static_cast<std::size_t>(i)]; }
  int& In(int i) { return in[static_cast<std::size_t>(i)]; }
  int& Rec(int i) { return rec[static_cast<std::size_t>(i)]; }
  int& OutM(int i) { return out_m[static_cast<std::size_t>(i)]; }
  int& InM(int i) { return in_m[static_cast<std::size_t>(i)]; }
  int& RecM(int i) { return rec_m[static_cast<std::size_t>(i)]; }
  int& Count(int j) { return counts[static_cast<std::size_t>(j)]; }
  bool Present(int i) const { return present[static_cast<std::size_t>(i)] != 0; }
  void Put(int code, double value) {
    if (code >= 1 && static_cast<std::size_t>(code) < stat.size()) stat[static_cast<std::size_t>(code)] = value;
  }
  double Get(int code) const {
    return code >= 1 && static_cast<std::size_t>(code) < stat.size() ? stat[static_cast<std::size_t>(code)] : 0.0;
  }
  bool Selected(int code) const { return code >= 1 && code <= ccmax && sel[static_cast<std::size_t>(code)]; }
  bool AnySelected(int first, int last) const {
    for (int code = std::max(first, 1); code <= last && code <= ccmax; ++code) {
      if (sel[static_cast<std::size_t>(code)]) return true;
    }
    return false;
  }
};

Workspace& Scratch() {
  static Workspace workspace;
  return workspace;
}

// The dimensions and code bases of the catalogue for the project at hand.
struct Layout {
  int n, M, m, A, C, V, B, D, D1;
  int first_dyadic;     // the dyadic group k holds codes first_dyadic + 4 (k - 1) + 1..4
  int first_covariate;  // the actor-variable group k holds first_covariate + 10 (k - 1) + 1..10
  int broken;           // the broken-tie statistics follow this code
  int rate;             // the network rate statistics follow this code
  int network_count;    // the last network code
  int total;            // the last behaviour code

  int Covariate(int k, int s) const { return first_covariate + 10 * (k - 1) + s; }
  int CovariateParameter(int k, int s) const { return 16 + 4 * D + 10 * (k - 1) + s; }
  int Evaluation(int b) const { return network_count + B * (M - 1) + 22 * (b - 1); }
  int Interaction(int b) const { return network_count + B * (M - 1) + 22 * B + (V - 1) * (b - 1); }
  int Endowment(int b) const { return network_count + B * (M - 1) + 22 * B + B * (V - 1) + 2 * (V + 3) * (b - 1); }
  int Rate(int b) const {
    return network_count + B * (M - 1) + 22 * B + B * (V - 1) + 2 * B * (V + 3) + (V + 3) * (b - 1);
  }
};

Layout MakeLayout(const ModelSpecification& spec, int m) {
  Layout l{};
  l.n = spec.NumberOfActors;
  l.M = spec.NumberOfWaves;
  l.m = m;
  l.A = spec.ConstantCovariates;
  l.C = spec.ChangingVariables;
  l.V = l.A + l.C;
  l.B = spec.BehaviorVariables;
  l.D1 = spec.ConstantDyadicCovariates;
  l.D = l.D1 + spec.ChangingDyadicCovariates;
  l.first_dyadic = l.M + 15;
  l.first_covariate = l.M + 15 + 4 * l.D;
  l.broken = l.M + 15 + 4 * l.D + 10 * l.V;
  l.rate = l.broken + 3 + l.D1 + l.V;
  l.network_count = l.rate + 4 + l.V;
  l.total = l.network_count + l.B * (l.M + 29 + 4 * l.V);
  return l;
}

double Covariate(int i, int k) { return DataArrays.ConstCovars(i, k); }
double Dyad(int i, int j, int k) { return DyadicCovariate(i, j, k); }
int Parameter(const ModelSpecification& spec, int e) {
  return e >= 1 && e <= ccmax ? spec.ObjectiveParameters[static_cast<std::size_t>(e)] : 0;
}

// The flags of row i that the preparation reads.
struct PreparedRow {
  TieFlagRow now, next, fixed;
};
PreparedRow PreparedFlags(int m, int i) { return {TieMissingRow(i, m), TieMissingRow(i, m + 1), TieStructuralRow(i, m)}; }

// One pair of the preparation: missing pairs count as absent, fixed pairs
// take their value at the end of the period.
void PreparePair(Workspace& w, int m, const PreparedRow& flags, int i, int j) {
  const std::size_t at = w.At(i, j);
  const bool now = flags.now(j);
  const bool next = flags.next(j);
  w.missing_now[at] = now;
  w.missing_next[at] = next;
  if (next) w.row_missing_next[static_cast<std::size_t>(i)] = 1;
  w.restore[at] = 0;
  w.xm[at] = ObservedTie(i, j, m);
  if (flags.fixed(j)) {
    DataArrays.SavedNet(i, j) = CurrentTie(i, j) ? 1 : 0;
    SetCurrentTie(i, j, ObservedTie(i, j, m + 1));
  } else if (now || next) {
    const bool tie = CurrentTie(i, j);
    DataArrays.SavedNet(i, j) = tie ? 1 : 0;
    SetCurrentTie(i, j, false);
    w.restore[at] = tie;
  } else {
    DataArrays.SavedNet(i, j) = 0;
  }
  w.x[at] = CurrentTie(i, j);
}

// Whether no pair of row i other than the diagonal is missing at m or m + 1
// or fixed at m: the row is then taken as it stands, a whole row at a time.
// The flags of a row fill whole words, 64 at a time.
bool PlainRow(int n, const PreparedRow& row, int i) {
  uint64_t any = 0;
  for (int word = 0; word <= n / 64; ++word) {
    uint64_t flags = row.now.words[word] | row.next.words[word] | row.fixed.words[word];
    if (word == 0) flags &= ~uint64_t{1};  // column 0 is no actor
    if (word == i / 64) flags &= ~(uint64_t{1} << (i % 64));
    any |= flags;
  }
  return any == 0;
}

// Missing pairs count as absent, fixed pairs take their value at the
// end of the period; the observation at m and the flags are read once.
void PrepareNetwork(Workspace& w, int m) {
  const int n = w.n;
  int filled = 0;
  int filled_m = 0;
  for (int i = 1; i <= n; ++i) {
    w.row_missing_next[static_cast<std::size_t>(i)] = 0;
    const PreparedRow flags = PreparedFlags(m, i);
    if (PlainRow(n, flags, i)) {
      const std::size_t first = w.At(i, 0);
      const int8_t* current = &DataArrays.CurrentNet(i, 0);
      const int8_t* observed = &DataArrays.ObservedNets(m, i, 0);
      int8_t* saved = &DataArrays.SavedNet(i, 0);
      for (int j = 1; j <= n; ++j) {
        w.missing_now[first + static_cast<std::size_t>(j)] = 0;
        w.missing_next[first + static_cast<std::size_t>(j)] = 0;
        w.restore[first + static_cast<std::size_t>(j)] = 0;
        w.xm[first + static_cast<std::size_t>(j)] = observed[j] >= 1;
        saved[j] = 0;
        w.x[first + static_cast<std::size_t>(j)] = current[j] >= 1;
      }
      PreparePair(w, m, flags, i, i);
    } else {
      for (int j = 1; j <= n; ++j) PreparePair(w, m, flags, i, j);
    }
    // The rows of x and of the observation are final: their lists.
    w.x_start[static_cast<std::size_t>(i)] = filled;
    w.xm_start[static_cast<std::size_t>(i)] = filled_m;
    for (int j = 1; j <= n; ++j) {
      if (w.X(i, j)) w.x_list[static_cast<std::size_t>(filled++)] = j;
      if (w.Xm(i, j)) w.xm_list[static_cast<std::size_t>(filled_m++)] = j;
    }
  }
  w.x_start[static_cast<std::size_t>(n) + 1] = filled;
  w.xm_start[static_cast<std::size_t>(n) + 1] = filled_m;
}

// counts[j] := number of two-paths i -> h -> j of the current network whose
// middle actor h satisfies the condition.
template <typename Condition>
void CurrentTwoPaths(Workspace& w, int i, Condition middle) {
  std::fill(w.counts.begin(), w.counts.end(), 0);
  for (int h : w.Ties(i)) {
    if (!middle(h)) continue;
    for (int j : w.Ties(h)) ++w.Count(j);
  }
}

// counts[j] := number of two-paths i -> h -> j of the observation at m.
void ObservedTwoPaths(Workspace& w, int i) {
  std::fill(w.counts.begin(), w.counts.end(), 0);
  for (int h : w.TiesAtM(i)) {
    for (int j : w.TiesAtM(h)) ++w.Count(j);
  }
}

// The balance of the tie (i, j) as ego's evaluation weighs it: the mean
// difference less the share of the third parties (neither i nor j, neither
// pair missing at m+1) that i and j treat differently; without third
// parties there is nothing to compare.
double TieBalance(const ModelSpecification& spec, const Workspace& w, int i, int j) {
  if (w.n <= 2) return 0.0;
  int compared = 0;
  int differ = 0;
  for (int h = 1; h <= w.n; ++h) {
    if (h == i || h == j || w.MissingNext(i, h) || w.MissingNext(j, h)) continue;
    ++compared;
    if (w.X(i, h) != w.X(j, h)) ++differ;
  }
  return (compared * spec.ThirdPartyDifference - differ) / (w.n - 2);
}

// Third actors h <> j that i and j treat alike: neither pair missing at m+1
// and the same tie to h.
int AlikeThirdParties(const Workspace& w, int i, int j) {
  int count = 0;
  for (int h = 1; h <= w.n; ++h) {
    if (h == j || w.MissingNext(i, h) || w.MissingNext(j, h)) continue;
    if (w.X(i, h) == w.X(j, h)) ++count;
  }
  return count;
}

// The counts of the pass over the pairs that the tables read.
struct PassCounts {
  int new_ties = 0, lost = 0, lost_recip = 0, two_path_new = 0;
  long long triplets = 0, cycles = 0, compared = 0, differ = 0, rec_paths = 0, dist2 = 0;
};

void PairPass(const ModelSpecification& spec, Workspace& w, const Layout& l, PassCounts& c) {
  const int n = l.n;
  // Degrees of the observation at m count every pair.
  for (int i = 1; i <= n; ++i) {
    for (int j : w.TiesAtM(i)) {
      ++w.OutM(i);
      ++w.InM(j);
      if (w.Xm(j, i)) ++w.RecM(j);
    }
  }
  const int transitivity_rate = l.M + 1;
  const bool tt_wanted = transitivity_rate <= cmax && spec.RateIncluded[static_cast<std::size_t>(transitivity_rate)];
  const bool two_path_new_wanted = w.Selected(l.broken + 3);
  const bool triples_wanted = w.Selected(l.M + 2) || w.Selected(l.M + 3) || w.Selected(l.M + 12);
  const bool balance_wanted = w.Selected(l.M + 3);
  const bool rec_paths_wanted = w.Selected(l.M + 14);
  const bool dist2_wanted = w.Selected(l.M + 4);

  // The dyadic covariates and actor variables whose sums are asked for (the
  // data arrays hold at most nzzmax and nzmax of them).
  const int D = std::min(l.D, nzzmax);
  const int V = std::min(l.V, nzmax);
  bool sum_wanted[nzzmax + 1] = {};
  bool inherit_wanted[nzzmax + 1] = {};
  bool shift_wanted[nzzmax + 1] = {};
  bool broken_w_wanted[nzzmax + 1] = {};
  double sum_w[nzzmax + 1] = {}, rec_w[nzzmax + 1] = {}, inherit[nzzmax + 1] = {}, shift[nzzmax + 1] = {};
  double broken_w[nzzmax + 1] = {};
  bool any_dyadic = false;
  for (int k = 1; k <= D; ++k) {
    const int base = l.first_dyadic + 4 * (k - 1);
    sum_wanted[k] = w.Selected(base + 1) || w.Selected(base + 2);
    inherit_wanted[k] = w.Selected(base + 3);
    shift_wanted[k] = w.Selected(base + 4);
    broken_w_wanted[k] = k <= l.D1 && w.Selected(l.broken + 3 + k);
    any_dyadic = any_dyadic || sum_wanted[k] || inherit_wanted[k] || shift_wanted[k] || broken_w_wanted[k];
  }
  bool broken_sim_wanted[nzmax + 1] = {};
  double broken_sim[nzmax + 1] = {};
  bool any_broken_sim = false;
  for (int k = 1; k <= V; ++k) {
    broken_sim_wanted[k] = w.Selected(l.broken + 3 + l.D1 + k);
    any_broken_sim = any_broken_sim || broken_sim_wanted[k];
  }

  for (int i = 1; i <= n; ++i) {
    if (tt_wanted || two_path_new_wanted) ObservedTwoPaths(w, i);
    if (tt_wanted) {
      int count = 0;
      for (int j : w.TiesAtM(i)) count += w.Count(j);
      w.tt_m[static_cast<std::size_t>(i)] = count;
    }
    // Only the pairs with a tie now or at m count: the alters of both
    // lists in increasing order.
    const std::span<const int> now = w.Ties(i);
    const std::span<const int> then = w.TiesAtM(i);
    std::size_t next_now = 0;
    std::size_t next_then = 0;
    while (next_now < now.size() || next_then < then.size()) {
      int j = 0;
      if (next_then >= then.size() || (next_now < now.size() && now[next_now] < then[next_then])) {
        j = now[next_now++];
      } else if (next_now >= now.size() || then[next_then] < now[next_now]) {
        j = then[next_then++];
      } else {
        j = now[next_now++];
        ++next_then;
      }
      if (!w.Observed(i, j)) continue;
      const bool tie = w.X(i, j);
      const bool tie_m = w.Xm(i, j);
      if (tie != tie_m && j != i) ++w.change[static_cast<std::size_t>(i)];
      if (tie_m) {
        if (any_dyadic) {
          for (int k = 1; k <= D; ++k) {
            if (DyadicMissing(i, j, k)) continue;
            if (inherit_wanted[k]) {
              VisitDyadicCovariate(k, [&](auto value) {
                for (int h = 1; h <= n; ++h) {
                  if (h != i && h != j && !w.Xm(h, j) && w.X(h, j)) inherit[k] += value(i, h);
                }
              });
            }
            if (shift_wanted[k] && !tie) {
              VisitDyadicCovariate(k, [&](auto value) {
                for (int h = 1; h <= n; ++h) {
                  if (w.X(h, j)) shift[k] += value(i, h);
                }
              });
            }
          }
        }
        if (!tie) {
          ++c.lost;
          for (int k = 1; k <= std::min(l.D1, D); ++k) {
            if (broken_w_wanted[k] && !DyadicMissing(i, j, k)) broken_w[k] += Dyad(i, j, k) - spec.DyadicMeans[k];
          }
          if (any_broken_sim) {
            for (int k = 1; k <= V; ++k) {
              if (broken_sim_wanted[k] && !ConstCovarMissing(i, k) && !ConstCovarMissing(j, k)) {
                broken_sim[k] += CovarSimilarity(spec, k, Covariate(i, k), Covariate(j, k));
              }
            }
          }
          if (w.Xm(j, i)) ++c.lost_recip;
        }
      } else if (tie) {
        ++c.new_ties;
      }
      if (tie) {
        ++w.Out(i);
        ++w.In(j);
        if (w.X(j, i)) {
          ++w.Rec(i);
          if (rec_paths_wanted && i != j) {
            for (int h : w.Ties(i)) {
              if (h != j && w.X(h, i) && !w.X(j, h) && !w.X(h, j)) ++c.rec_paths;
            }
          }
        }
        if (triples_wanted) {
          int shared = 0;
          for (int h : w.Ties(j)) {
            if (w.X(i, h)) ++shared;
            if (w.X(h, i)) ++c.cycles;
          }
          c.triplets += shared;
          if (balance_wanted && !w.RowMissingNext(i) && !w.RowMissingNext(j)) {
            // Every third party h outside {i, j} is compared; the ties of i
            // and j differ wherever exactly one of them has one (the tie
            // (i, j) itself and the tie (j, i) are no ties to a third party).
            c.compared += n - 2;
            c.differ += w.RowTies(i) - 1 + w.RowTies(j) - (w.X(j, i) ? 1 : 0) - 2 * shared;
          } else if (balance_wanted) {
            for (int h = 1; h <= n; ++h) {
              if (h == i || h == j || w.MissingNext(i, h) || w.MissingNext(j, h)) continue;
              ++c.compared;
              if (w.X(i, h) != w.X(j, h)) ++c.differ;
            }
          }
        }
        if (two_path_new_wanted && !tie_m) c.two_path_new += w.Count(j);
        for (int k = 1; k <= D; ++k) {
          if (!sum_wanted[k] || DyadicMissing(i, j, k)) continue;
          const double centred = Dyad(i, j, k) - spec.DyadicMeans[k];
          sum_w[k] += centred;
          if (w.X(j, i)) rec_w[k] += centred;
        }
      }
    }
    if (dist2_wanted) {
      // An actor is not at distance 2 from itself.
      CurrentTwoPaths(w, i, [](int) { return true; });
      for (int j = 1; j <= n; ++j) {
        if (j != i && w.Observed(i, j) && !w.X(i, j) && w.Count(j) > 0) ++c.dist2;
      }
    }
  }

  for (int k = 1; k <= D; ++k) {
    const int base = l.first_dyadic + 4 * (k - 1);
    w.Put(base + 1, sum_w[k]);
    w.Put(base + 2, rec_w[k]);
    w.Put(base + 3, inherit[k]);
    w.Put(base + 4, shift[k]);
  }
  for (int k = 1; k <= std::min(l.D1, D); ++k) w.Put(l.broken + 3 + k, broken_w[k]);
  for (int k = 1; k <= V; ++k) w.Put(l.broken + 3 + l.D1 + k, broken_sim[k]);
}

// The structural statistics M .. M+15.
void StructuralStatistics(const ModelSpecification& spec, Workspace& w, const Layout& l, const PassCounts& c) {
  const int n = l.n;
  const int M = l.M;
  long long ties = 0, recips = 0, in_squares = 0, in_out = 0;
  for (int i = 1; i <= n; ++i) {
    ties += w.Out(i);
    recips += w.Rec(i);
    in_squares += static_cast<long long>(w.In(i)) * w.In(i);
    in_out += static_cast<long long>(w.In(i)) * w.Out(i);
  }
  w.Put(M, static_cast<double>(spec.Symmetric ? ties / 2 : ties));
  w.Put(M + 1, static_cast<double>(recips));
  w.Put(M + 2, static_cast<double>(spec.Symmetric ? c.triplets / 6 : c.triplets));
  // Without third parties there is no balance to measure.
  if (n > 2) {
    w.Put(M + 3,
          (static_cast<double>(c.compared) * spec.ThirdPartyDifference - static_cast<double>(c.differ)) / (n - 2));
  }
  w.Put(M + 4, static_cast<double>(c.dist2));
  w.Put(M + 5, std::sqrt(static_cast<double>(in_squares)));
  w.Put(M + 6, std::sqrt(static_cast<double>(in_out)));

  int kind = spec.ModelType;
  if (spec.Symmetric) kind = spec.ModelType > 0 ? 1 : -1;
  const auto& sqrt_table = ModelCore.SqrtTable;
  const auto& ln_table = ModelCore.LnTable;
  if (kind == 1 && w.AnySelected(M + 7, M + 11)) {
    const int c8 = Parameter(spec, 8), c9 = Parameter(spec, 9), c10 = Parameter(spec, 10);
    const int c11 = Parameter(spec, 11), c12 = Parameter(spec, 12);
    double up_to = 0, roots = 0, squares = 0, inverse = 0, inverse_product = 0;
    long long degrees = 0;
    for (int i = 1; i <= n; ++i) {
      const int o = w.Out(i);
      if (c8 >= 0) up_to += std::min(o, c8);
      roots += sqrt_table[static_cast<std::size_t>(o)];
      degrees += o;
      squares += static_cast<double>(o - c10) * (o - c10);
      // A degree at a pole of the inverse adds nothing.
      if (o + c11 != 0) inverse += 1.0 / (o + c11);
      const double product = static_cast<double>(o + c12) * (o + c12 + 1);
      if (product != 0) inverse_product += 1.0 / product;
    }
    w.Put(M + 7, up_to);
    w.Put(M + 8, roots - c9 * static_cast<double>(degrees));
    w.Put(M + 9, squares);
    w.Put(M + 10, inverse);
    w.Put(M + 11, inverse_product);
  } else if (kind == 2 && w.AnySelected(M + 7, M + 9)) {
    const int c8 = Parameter(spec, 8);
    double above = 0, logs = 0, factorial = 0;
    for (int i = 1; i <= n; ++i) {
      const int o = w.Out(i);
      if (o > c8) above += 1;
      const double ln = ln_table[static_cast<std::size_t>(o) + 1];
      logs += ln;
      factorial += (o + 0.5) * (ln - 1);
    }
    w.Put(M + 7, above);
    w.Put(M + 8, logs);
    w.Put(M + 9, factorial);
  }
  w.Put(M + 12, static_cast<double>(c.cycles / 3));
  const int c14 = Parameter(spec, 14);
  int isolates = 0;
  for (int i = 1; i <= n; ++i) isolates += w.In(i) <= c14 ? 1 : 0;
  w.Put(M + 13, isolates);
  w.Put(M + 14, static_cast<double>(c.rec_paths / 2));

  if (w.Selected(M + 15)) {
    double constraint = 0;
    for (int i = 1; i <= n; ++i) {
      if (w.Out(i) <= 0) continue;
      std::fill(w.weights.begin(), w.weights.end(), 0.0);
      for (int h : w.Ties(i)) {
        // Only a fixed pair missing at an observation can leave h with a tie
        // that its out-degree does not count.
        if (h == i || w.Out(h) <= 0) continue;
        const double share = 1.0 / w.Out(h);
        for (int j : w.Ties(h)) {
          if (j != i) w.weights[static_cast<std::size_t>(j)] += share;
        }
      }
      for (int j = 1; j <= n; ++j) {
        if (j == i) continue;
        const double term = (w.X(i, j) ? 1.0 : 0.0) + w.weights[static_cast<std::size_t>(j)];
        constraint += term * term;
      }
    }
    w.Put(M + 15, constraint);
  }
}

// Sum over the triads of c(15)'s type of what their peripheral actors bring:
// the covariate value of each, or its similarity to the three members.
double PeripheralSum(const ModelSpecification& spec, Workspace& w, int k, bool similarity) {
  const int type = Parameter(spec, 15);
  if (type != 5 && type != 6) return 0.0;
  const int n = w.n;
  const auto connected = [&](int a, int b) { return w.X(a, b) || w.X(b, a); };
  const auto mutual = [&](int a, int b) { return w.X(a, b) && w.X(b, a); };
  const auto sim = [&](int a, int b) { return CovarSimilarity(spec, k, Covariate(a, k), Covariate(b, k)); };
  double sum = 0;
  for (int a = 1; a <= n; ++a) {
    if (!w.Present(a)) continue;
    for (int b = 1; b < a; ++b) {
      if (!w.Present(b) || !connected(a, b)) continue;
      for (int c = 1; c < b; ++c) {
        // A triad with a member without a value has no peripheral value.
        if (!w.Present(c) || !connected(a, c) || !connected(b, c)) continue;
        const int mutual_pairs = (mutual(a, b) ? 1 : 0) + (mutual(a, c) ? 1 : 0) + (mutual(b, c) ? 1 : 0);
        if (type == 5 ? mutual_pairs < 2 : mutual_pairs < 3) continue;
        for (int q = 1; q <= n; ++q) {
          if (q == a || q == b || q == c || !w.Present(q)) continue;
          const int to_members = (w.X(q, a) ? 1 : 0) + (w.X(q, b) ? 1 : 0) + (w.X(q, c) ? 1 : 0);
          int times = 0;
          if (spec.Symmetric) {
            times = to_members == 1 ? 1 : 0;
          } else if (!w.X(a, q) && !w.X(b, q) && !w.X(c, q)) {
            times = to_members;
          }
          if (times == 0) continue;
          const double value = similarity ? sim(q, a) + sim(q, b) + sim(q, c) : Covariate(q, k);
          sum += times * value;
        }
      }
    }
  }
  return sum;
}

// Statistic s (1..10) of the group of actor variable k (CovariateEffectGroup).
double CovariateEffectGroup(const ModelSpecification& spec, Workspace& w, const Layout& l, int k, int s) {
  const int n = l.n;
  const int p = Parameter(spec, l.CovariateParameter(k, s));
  const double time = l.m - l.M / 2.0;
  const auto v = [k](int i) { return Covariate(i, k); };
  const auto sim = [&](int i, int j) { return CovarSimilarity(spec, k, v(i), v(j)); };
  const auto present_middle = [&w](int h) { return w.Present(h); };

  // New ties add w(i, j), lost ties subtract it; new and lost judged from x
  // and the observation at m alone.
  // New less lost ties, or with reciprocated_only new less lost mutual
  // ties: the change over the period of the sum of the weights over ego's
  // (mutual) ties, the weight taken from the state now.
  const auto change = [&](bool reciprocated_only, bool paths, auto weight) {
    double gained = 0, lost = 0;
    for (int i = 1; i <= n; ++i) {
      if (!w.Present(i)) continue;
      bool counted = false;
      for (int j = 1; j <= n; ++j) {
        if (!w.Present(j)) continue;
        const bool now = w.X(i, j) && (!reciprocated_only || w.X(j, i));
        const bool then = w.Xm(i, j) && (!reciprocated_only || w.Xm(j, i));
        if (now == then) continue;
        if (paths && !counted) {
          CurrentTwoPaths(w, i, present_middle);
          counted = true;
        }
        if (now) {
          gained += weight(i, j);
        } else {
          lost += weight(i, j);
        }
      }
    }
    return gained - lost;
  };
  // Sum over the ties (i, j) with both values present.
  const auto over_ties = [&](bool paths, auto term) {
    double sum = 0;
    for (int i = 1; i <= n; ++i) {
      if (!w.Present(i)) continue;
      if (paths) CurrentTwoPaths(w, i, present_middle);
      for (int j : w.Ties(i)) {
        if (w.Present(j)) sum += term(i, j);
      }
    }
    return sum;
  };
  const auto other_variable = [&](int j) { return Covariate(j, p); };
  const auto dyad = [&](int i, int j) { return Dyad(i, j, p - l.V); };
  const bool variable_p = p >= 1 && p <= l.V;
  const bool dyad_p = p > l.V && p - l.V <= l.D;

  switch (s) {
    case 1:
    case 2:
      switch (p) {
        case -1:
          return change(true, false, [&](int i, int j) { return sim(i, j) * time; });
        case 0:
          return change(false, false, [&](int i, int j) { return sim(i, j) * time; });
        case 1:
          return change(false, false, sim);
        case 2:
          return change(true, false, sim);
        case 3:
          return change(false, true, [&](int i, int j) { return sim(i, j) * w.Count(j); });
        case 4:
          return change(false, false, [&](int i, int j) { return sim(i, j) * AlikeThirdParties(w, i, j); });
        case 5:
          return change(false, true, [&](int i, int j) { return w.Count(j) > 0 ? sim(i, j) : 0.0; });
        case 6:
          return change(false, false, [&](int i, int j) { return sim(i, j) * w.In(j); });
        case 7:
          return change(false, false, [&](int i, int j) { return sim(i, j) * w.Out(j); });
        case 16:
          return PeripheralSum(spec, w, k, true);
        default:
          return 0.0;
      }
    case 3:
    case 4:
      if (p < 0) return change(true, false, [&](int i, int j) { return sim(i, j) * time; });
      if (p == 0) return change(false, false, [&](int i, int j) { return sim(i, j) * time; });
      if (variable_p) return change(false, false, [&](int i, int j) { return sim(i, j) * other_variable(j); });
      if (dyad_p) return change(false, false, [&](int i, int j) { return sim(i, j) * dyad(i, j); });
      return 0.0;
    case 5:
    case 6:
      switch (p) {
        case 1:
          return over_ties(false, [&](int i, int) { return v(i); });
        case 2: {
          double sum = 0;
          for (int i = 1; i <= n; ++i) {
            if (w.Present(i)) sum += w.Rec(i) * v(i);
          }
          return sum;
        }
        case 3:
          return over_ties(true, [&](int i, int j) { return v(i) * w.Count(j); });
        case 4:
          return over_ties(false, [&](int i, int j) { return v(i) * TieBalance(spec, w, i, j); });
        case 5: {
          // The actors at distance 2, ego itself not among them.
          double sum = 0;
          for (int i = 1; i <= n; ++i) {
            if (!w.Present(i)) continue;
            CurrentTwoPaths(w, i, present_middle);
            for (int j = 1; j <= n; ++j) {
              if (j != i && w.Present(j) && !w.X(i, j) && w.Count(j) > 0) sum += v(i);
            }
          }
          return sum;
        }
        case 6:
          return over_ties(false, [&](int i, int j) { return w.In(j) * v(i); });
        case 7:
          return over_ties(false, [&](int i, int j) { return w.Out(j) * v(i); });
        case 16:
          return PeripheralSum(spec, w, k, false);
        default:
          return 0.0;
      }
    case 7:
    case 8:
      if (p == 0) return over_ties(false, [&](int i, int) { return v(i); });
      if (variable_p) return over_ties(false, [&](int i, int j) { return v(i) * other_variable(j); });
      if (dyad_p) return over_ties(false, [&](int i, int j) { return v(i) * dyad(i, j); });
      return 0.0;
    case 9:
      return over_ties(false, [&](int, int j) { return v(j); });
    case 10: {
      double sum = 0;
      for (int i = 1; i <= n; ++i) {
        if (!w.Present(i)) continue;
        CurrentTwoPaths(w, i, present_middle);
        for (int j = 1; j <= n; ++j) {
          if (!w.Present(j) || w.X(i, j) || w.missing_now[w.At(i, j)]) continue;
          sum += sim(i, j) * w.Count(j);
        }
      }
      return -sum;
    }
    default:
      return 0.0;
  }
}

// Behaviour variable b's copy of a covariate statistic asks for it too.
bool CovariateStatisticWanted(const Workspace& w, const Layout& l, int k, int s) {
  if (w.Selected(l.Covariate(k, s))) return true;
  return k > l.A && k <= l.A + l.B && w.Selected(l.Evaluation(k - l.A) + 12 + s);
}

void CovariateStatistics(const ModelSpecification& spec, Workspace& w, const Layout& l) {
  for (int k = 1; k <= l.V; ++k) {
    bool any = false;
    for (int s = 1; s <= 10; ++s) any = any || CovariateStatisticWanted(w, l, k, s);
    if (!any) continue;
    for (int i = 1; i <= l.n; ++i) w.present[static_cast<std::size_t>(i)] = !ConstCovarMissing(i, k);
    for (int s = 1; s <= 10; ++s) {
      if (CovariateStatisticWanted(w, l, k, s)) w.Put(l.Covariate(k, s), CovariateEffectGroup(spec, w, l, k, s));
    }
  }
}

void BrokenAndRateStatistics(Workspace& w, const Layout& l, const PassCounts& c) {
  w.Put(l.broken + 1, c.lost);
  w.Put(l.broken + 2, c.lost_recip);
  w.Put(l.broken + 3, c.two_path_new);
  double by_out = 0, by_triplets = 0, by_recip = 0, by_inverse = 0;
  for (int i = 1; i <= l.n; ++i) {
    const int changed = w.change[static_cast<std::size_t>(i)];
    by_out += static_cast<double>(w.OutM(i)) * changed;
    by_triplets += static_cast<double>(w.tt_m[static_cast<std::size_t>(i)]) * changed;
    by_recip += static_cast<double>(w.RecM(i)) * changed;
    by_inverse += static_cast<double>(changed) / (w.OutM(i) + 1);
  }
  w.Put(l.rate + 1, by_out);
  w.Put(l.rate + 2, by_triplets);
  w.Put(l.rate + 3, by_recip);
  w.Put(l.rate + 4, by_inverse);
  for (int k = 1; k <= l.V; ++k) {
    if (!w.Selected(l.rate + 4 + k)) continue;
    double sum = 0;
    for (int i = 1; i <= l.n; ++i) sum += Covariate(i, k) * w.change[static_cast<std::size_t>(i)];
    w.Put(l.rate + 4 + k, sum);
  }
}

// ---------------------------------------------------------------------------
// Statistics of the behaviour variables.

struct Behavior {
  int b;
  int column;  // the actor variable that carries b
  int m;
  int z(int i) const { return CurrentBehavior(i, b); }
  double Zm(int i) const { return DataArrays.ChangingCovars(i, b, m); }
  double Delta(int i) const { return z(i) - Zm(i); }
  bool PresentAt(int i, int wave) const { return !ChangingCovarMissing(i, b, wave); }
};

// The other actor variable t (1..V-1) of b: its value for actor i at m and
// whether it is present. Behaviour variables other than b give their
// observation at m.
struct OtherVariable {
  int k;         // actor variable number
  int changing;  // 0 for a constant covariate, else the changing variable
};

OtherVariable Other(const Layout& l, int b, int t) {
  if (t <= l.A) return {t, 0};
  const int c = t - l.A < b ? t - l.A : t - l.A + 1;
  return {l.A + c, c};
}

double OtherValue(const OtherVariable& o, int i, int m) {
  return o.changing == 0 ? Covariate(i, o.k) : DataArrays.ChangingCovars(i, o.changing, m);
}
bool OtherPresent(const OtherVariable& o, int i, int m) {
  return o.changing == 0 ? !ConstCovarMissing(i, o.k) : !ChangingCovarMissing(i, o.changing, m);
}

void EvaluationStatistics(const ModelSpecification& spec, Workspace& w, const Layout& l, const Behavior& h) {
  const int n = l.n;
  const int base = l.Evaluation(h.b);
  const auto present = [&](int i) { return !ConstCovarMissing(i, h.column); };
  const auto sim = [&](int i, int j) { return CovarSimilarity(spec, h.column, h.z(i), h.z(j)); };
  const int parameters = NetworkObjectiveEffectCount(spec) + (h.b - 1) * BehaviorObjectiveEffectCount(spec);

  if (w.Selected(base + 1) || w.Selected(base + 12)) {
    double values = 0, squares = 0;
    for (int i = 1; i <= n; ++i) {
      if (!present(i)) continue;
      values += h.z(i);
      squares += static_cast<double>(h.z(i)) * h.z(i);
    }
    w.Put(base + 1, values);
    w.Put(base + 12, squares);
  }
  if (w.Selected(base + 2) || w.Selected(base + 6) || w.Selected(base + 10)) {
    double similar = 0, similar_recip = 0;
    int identical = 0;
    for (int i = 1; i <= n; ++i) {
      if (!present(i)) continue;
      for (int j : w.TiesAtM(i)) {
        if (!present(j)) continue;
        if (w.X(i, j)) similar += sim(i, j);
        if (w.X(i, j) && w.X(j, i) && w.Xm(j, i)) similar_recip += sim(i, j);
        if (h.z(i) == h.z(j)) ++identical;
      }
    }
    w.Put(base + 2, similar / 2);
    w.Put(base + 6, similar_recip / 2);
    w.Put(base + 10, identical / 2.0);
  }
  if (w.Selected(base + 3) || w.Selected(base + 4)) {
    double by_in = 0, by_out = 0;
    for (int i = 1; i <= n; ++i) {
      if (!present(i)) continue;
      by_in += static_cast<double>(h.z(i)) * w.InM(i);
      by_out += static_cast<double>(h.z(i)) * w.OutM(i);
    }
    w.Put(base + 3, by_in);
    w.Put(base + 4, by_out);
  }
  if (w.Selected(base + 5)) {
    // Ego's value times the mean of its alters' values, both centred at the
    // variable's observed mean at the first observation, of which the gain
    // of a step of ego is the change; an actor without alters at m adds
    // nothing.
    const double centre = spec.BehaviorMeans[h.b];
    double average = 0;
    for (int i = 1; i <= n; ++i) {
      if (!present(i) || w.OutM(i) == 0) continue;
      double alters = 0;
      for (int j : w.TiesAtM(i)) {
        if (present(j)) alters += h.z(j) - centre;
      }
      average += (h.z(i) - centre) * alters / w.OutM(i);
    }
    w.Put(base + 5, average);
  }
  if (w.Selected(base + 7)) {
    const int cov7 = Parameter(spec, parameters + 7);
    double sum = 0;
    if (cov7 >= 1 && cov7 <= l.V) {
      for (int i = 1; i <= n; ++i) {
        if (!present(i)) continue;
        for (int j : w.TiesAtM(i)) {
          if (present(j)) sum += Covariate(i, cov7) * sim(i, j);
        }
      }
    }
    w.Put(base + 7, sum);
  }
  if (w.Selected(base + 8)) {
    const int cov8 = Parameter(spec, parameters + 8);
    double sum = 0;
    if (cov8 >= 1 && cov8 <= l.V) {
      for (int i = 1; i <= n; ++i) {
        if (!present(i) || w.OutM(i) <= 0) continue;
        double s1 = 0, s2 = 0;
        for (int j : w.TiesAtM(i)) {
          if (!present(j)) continue;
          s1 += Covariate(j, cov8);
          s2 += Covariate(j, cov8) * Covariate(j, cov8);
        }
        const double mean = s1 / w.OutM(i);
        sum += h.z(i) * (s2 / w.OutM(i) - mean * mean);
      }
    }
    w.Put(base + 8, sum);
  }
  if (w.Selected(base + 9)) {
    // Ego's value times the two-paths l -> ego -> j through ego (l <> j),
    // counted for an ego with more than one alter: the gain of a step of
    // ego is the change of that product.
    double sum = 0;
    for (int i = 1; i <= n; ++i) {
      if (!present(i) || w.OutM(i) <= 1) continue;
      int senders = 0;
      for (int l = 1; l <= n; ++l) {
        if (l != i && present(l) && w.Xm(l, i)) ++senders;
      }
      int pairs = 0;
      for (int j : w.TiesAtM(i)) {
        if (present(j)) pairs += senders - (w.Xm(j, i) ? 1 : 0);
      }
      sum += static_cast<double>(h.z(i)) * pairs;
    }
    w.Put(base + 9, sum);
  }
  if (w.Selected(base + 11)) {
    double sum = 0;
    for (int i = 1; i <= n; ++i) {
      if (!present(i)) continue;
      int neighbours = 0;
      for (int j = 1; j <= n; ++j) {
        const bool member = present(j) && (w.Xm(i, j) || w.Xm(j, i));
        w.present_b[static_cast<std::size_t>(j)] = member;
        neighbours += member ? 1 : 0;
      }
      if (neighbours <= 1) continue;
      int ties = 0;
      for (int j = 1; j <= n; ++j) {
        if (!w.present_b[static_cast<std::size_t>(j)]) continue;
        for (int k = 1; k <= n; ++k) {
          if (k == i || !w.present_b[static_cast<std::size_t>(k)]) continue;
          ties += (w.Xm(j, k) ? 1 : 0) + (w.Xm(k, j) ? 1 : 0);
        }
      }
      sum += static_cast<double>(h.z(i)) * ties / (static_cast<double>(neighbours) * (neighbours - 1));
    }
    w.Put(base + 11, sum);
  }
  for (int s = 1; s <= 10; ++s) {
    if (w.Selected(base + 12 + s)) w.Put(base + 12 + s, w.Get(l.Covariate(h.column, s)));
  }
}

void InteractionStatistics(Workspace& w, const Layout& l, const Behavior& h) {
  const int base = l.Interaction(h.b);
  for (int t = 1; t <= l.V - 1; ++t) {
    if (!w.Selected(base + t)) continue;
    const OtherVariable o = Other(l, h.b, t);
    double sum = 0;
    for (int i = 1; i <= l.n; ++i) {
      if (h.PresentAt(i, h.m) && OtherPresent(o, i, h.m)) sum += h.z(i) * OtherValue(o, i, h.m);
    }
    w.Put(base + t, sum);
  }
}

void EndowmentStatistics(const ModelSpecification& spec, Workspace& w, const Layout& l, const Behavior& h) {
  const int size = l.V + 3;
  for (int group = 0; group < 2; ++group) {
    const int base = l.Endowment(h.b) + group * size;
    if (!w.AnySelected(base + 1, base + size)) continue;
    const auto in_group = [&](int i) {
      if (!h.PresentAt(i, h.m)) return false;
      return group == 0 ? h.Delta(i) > 0 : h.Delta(i) < 0;
    };
    double delta = 0, similar = 0, by_in = 0, by_out = 0;
    for (int i = 1; i <= l.n; ++i) {
      if (!in_group(i)) continue;
      const double d = h.Delta(i);
      delta += d;
      for (int j : w.TiesAtM(i)) {
        if (h.PresentAt(j, h.m)) similar += CovarSimilarity(spec, h.column, h.z(i), h.z(j));
      }
      by_in += w.InM(i) * d;
      by_out += w.OutM(i) * d;
    }
    w.Put(base + 1, delta);
    w.Put(base + 2, similar);
    w.Put(base + 3, by_in);
    w.Put(base + 4, by_out);
    for (int t = 1; t <= l.V - 1; ++t) {
      const OtherVariable o = Other(l, h.b, t);
      double sum = 0;
      for (int i = 1; i <= l.n; ++i) {
        if (in_group(i) && OtherPresent(o, i, h.m)) sum += h.Delta(i) * OtherValue(o, i, h.m);
      }
      w.Put(base + 4 + t, sum);
    }
  }
}

void RateStatistics(Workspace& w, const Layout& l, const Behavior& h) {
  const int base = l.Rate(h.b);
  if (!w.AnySelected(base + 1, base + l.V + 3)) return;
  const auto counted = [&](int i) { return h.PresentAt(i, h.m) && h.PresentAt(i, h.m + 1); };
  double by_out = 0, by_in = 0, by_recip = 0;
  for (int i = 1; i <= l.n; ++i) {
    if (!counted(i)) continue;
    const double d = std::fabs(h.Delta(i));
    by_out += w.Out(i) * d;
    by_in += w.In(i) * d;
    by_recip += w.Rec(i) * d;
  }
  w.Put(base + 1, by_out);
  w.Put(base + 2, by_in);
  w.Put(base + 3, by_recip);
  for (int k = 1; k <= l.V; ++k) {
    double sum = 0;
    const int c = k - l.A;
    for (int i = 1; i <= l.n; ++i) {
      if (!counted(i)) continue;
      const double d = std::fabs(h.Delta(i));
      if (c <= 0) {
        if (!ConstCovarMissing(i, k)) sum += Covariate(i, k) * d;
      } else if (!ChangingCovarMissing(i, c, h.m)) {
        // Behaviour variables at their current value, exogenous ones at m.
        sum += (c <= l.B ? static_cast<double>(CurrentBehavior(i, c)) : DataArrays.ChangingCovars(i, c, h.m)) * d;
      }
    }
    w.Put(base + 3 + k, sum);
  }
}

void BehaviorStatistics(const ModelSpecification& spec, Workspace& w, const Layout& l) {
  for (int b = 1; b <= l.B; ++b) {
    const Behavior h{b, l.A + b, l.m};
    const int period_code = l.network_count + (b - 1) * (l.M - 1) + l.m;
    if (w.Selected(period_code)) {
      double change = 0;
      for (int i = 1; i <= l.n; ++i) {
        if (h.PresentAt(i, l.m) && h.PresentAt(i, l.m + 1)) change += std::fabs(h.Delta(i));
      }
      w.Put(period_code, change);
    }
    EvaluationStatistics(spec, w, l, h);
    InteractionStatistics(w, l, h);
    EndowmentStatistics(spec, w, l, h);
    RateStatistics(w, l, h);
  }
}

}  // namespace

void StateStatistics(ModelSpecification& spec, TPVector& statistics, ActorCounts& perActor, int m) {
  statistics = TPVector{};
  perActor.fill(0);
  // One observation and signed networks have statistics of their own.
  if (spec.NumberOfWaves <= 1) {
    ErgmStatistics(spec, statistics, perActor, m);
    return;
  }
  if (spec.SignedNetwork) {
    SignedStatistics(spec, statistics, perActor, m);
    return;
  }

  const Layout l = MakeLayout(spec, m);
  Workspace& w = Scratch();
  w.Size(l.n, std::max(ccmax, l.total));
  SelectionFlags(spec, w.sel);

  PrepareNetwork(w, m);
  PassCounts counts;
  PairPass(spec, w, l, counts);
  w.Put(m, counts.new_ties + counts.lost);
  StructuralStatistics(spec, w, l, counts);
  CovariateStatistics(spec, w, l);
  BrokenAndRateStatistics(w, l, counts);

  if (l.network_count != NetworkStatisticsCount(spec)) {
    spec.StatisticLabels[2] = "** error in NetworkFunctions/Statistics **";
    ModelCore.ModelErrorIndicator = true;
  }

  BehaviorStatistics(spec, w, l);

  statistics[1] = w.Get(spec.StatisticsList[1]);
  for (int k = 2; k <= pmax && spec.StatisticsList[static_cast<std::size_t>(k)] != 0; ++k) {
    statistics[k] = w.Get(spec.StatisticsList[static_cast<std::size_t>(k)]);
  }
  // Before the missing pairs get their ties back: the test counts them as absent.
  if (ProjectGlobals.TestCode >= 11 && ProjectGlobals.TestCode <= 19 && ProjectGlobals.TestValueGiven) {
    ActorTestStatistic(spec, statistics);
  }

  for (int i = 1; i <= l.n; ++i) perActor[static_cast<std::size_t>(i)] = w.Out(i);
  SortInts(std::span<int>(perActor.data() + 1, nmax), 1, l.n);
  if (&perActor != &spec.SortedOutDegrees) spec.SortedOutDegrees = perActor;

  // Missing pairs get the simulated tie back; fixed pairs keep their value at
  // the end of the period.
  for (int i = 1; i <= l.n; ++i) {
    for (int j = 1; j <= l.n; ++j) {
      if (w.restore[w.At(i, j)]) SetCurrentTie(i, j, true);
    }
  }
}

}  // namespace malvexa
