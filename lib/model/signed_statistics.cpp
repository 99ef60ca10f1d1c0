#include "lib/model/signed_statistics.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "lib/model/statistics_list.h"
#include "lib/project/data_arrays.h"
#include "lib/project/numerics.h"
#include "lib/project/parameter_tables.h"

namespace malvexa {

namespace {

// Codes M .. M + 12 are the structural statistics; then five per constant
// dyadic covariate, six per actor variable, and the rate statistics.
constexpr int kStructuralStatistics = 13;
constexpr int kDyadicKinds = 5;
constexpr int kActorKinds = 6;
constexpr int kDegreeRateStatistics = 4;

// Triples (i, j, h) by the signs of (x_ij, x_jh, x_ih), negative as bit 1:
// index 4 * [x_ij < 0] + 2 * [x_jh < 0] + [x_ih < 0].
constexpr int kPPP = 0, kPPN = 1, kPNP = 2, kPNN = 3, kNPP = 4, kNPN = 5, kNNP = 6, kNNN = 7;
// The order of the codes M + 5 .. M + 12.
constexpr int kTripleCodeOrder[8] = {kPPP, kPNN, kNPN, kNNP, kPPN, kPNP, kNPP, kNNN};

using ActorInts = std::array<int, nmax + 1>;

// The diagonal carries no tie whatever the array holds.
int Tie(int i, int j) { return i == j ? 0 : CurrentTieValue(i, j); }

bool MissingInPeriod(int i, int j, int m) { return TieMissing(i, j, m) || TieMissing(i, j, m + 1); }

struct PeriodValue {
  bool present;
  double value;
};

// Actor variable k of actor i: a constant covariate's value, or a changing
// variable's observed value at wave m.
PeriodValue ActorVariable(int A, int i, int k, int m) {
  if (k <= A) return {!ConstCovarMissing(i, k), DataArrays.ConstCovars(i, k)};
  const int c = k - A;
  return {!ChangingCovarMissing(i, c, m), DataArrays.ChangingCovars(i, c, m)};
}

// A variable without a range has no similarity to speak of.
double Similarity(const ModelSpecification& spec, int k, double a, double b) {
  if (!(spec.VariableRanges[static_cast<std::size_t>(k)] > 0)) return 0;
  return CovarSimilarity(spec, k, a, b);
}

struct Statistics {
  std::array<double, ccmax + 1> values{};
  void Put(int code, double value) {
    if (code >= 1 && code <= ccmax) values[static_cast<std::size_t>(code)] = value;
  }
  double Get(int code) const { return code >= 1 && code <= ccmax ? values[static_cast<std::size_t>(code)] : 0.0; }
};

}  // namespace

void SignedStatistics(ModelSpecification& spec, TPVector& statistics, ActorCounts& degrees, int m) {
  statistics = TPVector{};
  degrees.fill(0);
  Statistics stat;
  const int n = std::clamp<int>(spec.NumberOfActors, 0, nmax);
  const int M = spec.NumberOfWaves;
  // The counts index the covariate tables: kept within them.
  const int A = std::clamp<int>(spec.ConstantCovariates, 0, nzmax);
  const int V = std::clamp<int>(A + spec.ChangingVariables, A, nzmax);
  const int D1 = std::clamp<int>(spec.ConstantDyadicCovariates, 0, nzzmax);
  // A period whose end wave was never stored has no statistics.
  const bool period_known = m >= 1 && m + 1 < DataArrays.ObservedNets.extent(0);

  ActorInts out_m{}, in_m{}, rec_m{}, out{};
  if (period_known) {
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) {
        if (i == j || ObservedTieValue(i, j, m) == 0) continue;
        ++out_m[i];
        ++in_m[j];
        if (ObservedTieValue(j, i, m) != 0) ++rec_m[j];
      }
    }

    // Missing pairs count as no tie; their values come back at the end.
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) {
        if (MissingInPeriod(i, j, m)) {
          DataArrays.SavedNet(i, j) = CurrentTieValue(i, j);
          SetCurrentTieValue(i, j, 0);
        } else {
          DataArrays.SavedNet(i, j) = 0;
        }
      }
    }

    int positive = 0, negative = 0, mutual_positive = 0, mutual_negative = 0;
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) {
        const int x = Tie(i, j);
        if (x == 0) continue;
        ++out[i];
        if (x > 0) {
          ++positive;
        } else {
          ++negative;
        }
        if (j > i) {
          const int y = Tie(j, i);
          if (x > 0 && y > 0) ++mutual_positive;
          if (x < 0 && y < 0) ++mutual_negative;
        }
      }
    }

    // The triples cost O(ties x n): counted only when one of them is asked for.
    StatisticSelectionFlags selected{};
    SelectionFlags(spec, selected);
    bool triples_wanted = false;
    for (int code = M + 5; code <= M + 12; ++code) {
      if (code >= 1 && code <= ccmax && selected[static_cast<std::size_t>(code)]) triples_wanted = true;
    }
    std::array<double, 8> triples{};
    if (triples_wanted) {
      for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) {
          const int x_ij = Tie(i, j);
          if (x_ij == 0) continue;
          for (int h = 1; h <= n; ++h) {
            const int x_jh = Tie(j, h);
            const int x_ih = Tie(i, h);
            if (x_jh == 0 || x_ih == 0) continue;
            triples[static_cast<std::size_t>(4 * (x_ij < 0) + 2 * (x_jh < 0) + (x_ih < 0))] += 1;
          }
        }
      }
    }

    // Per actor variable: positive ties ego, alter, similarity, then the
    // same for negative ties.
    std::array<std::array<double, kActorKinds>, nzmax + 1> actor_sums{};
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) {
        const int x = Tie(i, j);
        if (x == 0) continue;
        const std::size_t base = x > 0 ? 0 : 3;
        for (int k = 1; k <= V; ++k) {
          const PeriodValue ego = ActorVariable(A, i, k, m);
          const PeriodValue alter = ActorVariable(A, j, k, m);
          auto& sums = actor_sums[static_cast<std::size_t>(k)];
          if (ego.present) {
            sums[base] += ego.value;
            if (alter.present) sums[base + 2] += Similarity(spec, k, ego.value, alter.value);
          }
          if (alter.present) sums[base + 1] += alter.value;
        }
      }
    }

    int null_dyads = 0;
    for (int i = 1; i <= n; ++i) {
      for (int j = i + 1; j <= n; ++j) {
        if (!MissingInPeriod(i, j, m) && Tie(i, j) == 0 && Tie(j, i) == 0) ++null_dyads;
      }
    }

    // Per constant dyadic covariate: positive ties, negative ties, P/P, 0/0
    // and N/N dyads, over ordered pairs.
    std::array<std::array<double, kDyadicKinds>, nzzmax + 1> dyadic_sums{};
    for (int d = 1; d <= D1; ++d) {
      auto& sums = dyadic_sums[static_cast<std::size_t>(d)];
      for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) {
          if (i == j || DyadicMissing(i, j, d)) continue;
          const double w = DyadicCovariate(i, j, d) - spec.DyadicMeans[static_cast<std::size_t>(d)];
          const int x = Tie(i, j);
          const int y = Tie(j, i);
          if (x < 0) {
            sums[1] += w;
            if (y < 0) sums[4] += w;
          } else if (x > 0) {
            sums[0] += w;
            if (y > 0) sums[2] += w;
          } else if (y == 0 && !MissingInPeriod(i, j, m) && !MissingInPeriod(j, i, m)) {
            sums[3] += w;
          }
        }
      }
    }

    // Change from the observation at m, weighted for the rate statistics by
    // the sender's observed degrees and covariates.
    double distance = 0;
    std::array<double, kDegreeRateStatistics + nzmax + 1> rate{};
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) {
        if (i == j || MissingInPeriod(i, j, m)) continue;
        const int difference = Tie(i, j) - ObservedTieValue(i, j, m);
        const double e = difference < 0 ? -difference : difference;
        if (e < 1) continue;
        distance += e;
        rate[1] += out_m[i] * e;
        rate[2] += in_m[i] * e;
        rate[3] += rec_m[i] * e;
        rate[4] += e / (out_m[i] + 1);
        for (int k = 1; k <= A; ++k) {
          if (!ConstCovarMissing(i, k)) rate[static_cast<std::size_t>(4 + k)] += e * DataArrays.ConstCovars(i, k);
        }
        for (int k = A + 1; k <= V; ++k) {
          const int c = k - A;
          if (!ChangingCovarMissing(i, c, m)) {
            rate[static_cast<std::size_t>(4 + k)] += e * DataArrays.ChangingCovars(i, c, m);
          }
        }
      }
    }

    // The period's code first: a tested period past the last one would
    // otherwise take the place of code M.
    stat.Put(m, distance);
    stat.Put(M, positive);
    stat.Put(M + 1, negative);
    stat.Put(M + 2, mutual_positive);
    stat.Put(M + 3, null_dyads);
    stat.Put(M + 4, mutual_negative);
    for (int t = 0; t < 8; ++t) stat.Put(M + 5 + t, triples[static_cast<std::size_t>(kTripleCodeOrder[t])]);
    const int first_dyadic = M - 1 + kStructuralStatistics;
    for (int d = 1; d <= D1; ++d) {
      for (int kind = 1; kind <= kDyadicKinds; ++kind) {
        stat.Put(first_dyadic + kDyadicKinds * (d - 1) + kind,
                 dyadic_sums[static_cast<std::size_t>(d)][static_cast<std::size_t>(kind - 1)]);
      }
    }
    const int first_actor = first_dyadic + kDyadicKinds * D1;
    for (int k = 1; k <= V; ++k) {
      for (int kind = 1; kind <= kActorKinds; ++kind) {
        stat.Put(first_actor + kActorKinds * (k - 1) + kind,
                 actor_sums[static_cast<std::size_t>(k)][static_cast<std::size_t>(kind - 1)]);
      }
    }
    const int first_rate = first_actor + kActorKinds * V;
    for (int r = 1; r <= kDegreeRateStatistics + V; ++r) stat.Put(first_rate + r, rate[static_cast<std::size_t>(r)]);
  }

  statistics[1] = stat.Get(spec.StatisticsList[1]);
  for (int k = 2; k <= pmax && spec.StatisticsList[static_cast<std::size_t>(k)] != 0; ++k) {
    statistics[k] = stat.Get(spec.StatisticsList[static_cast<std::size_t>(k)]);
  }
  // Before the missing pairs get their values back: the test counts them as absent.
  if (ProjectGlobals.TestCode >= 11 && ProjectGlobals.TestCode <= 19 && ProjectGlobals.TestValueGiven) {
    ActorTestStatistic(spec, statistics);
  }

  for (int i = 1; i <= n; ++i) degrees[static_cast<std::size_t>(i)] = out[static_cast<std::size_t>(i)];
  SortInts(std::span<int>(degrees.data() + 1, nmax), 1, n);
  if (&degrees != &spec.SortedOutDegrees) spec.SortedOutDegrees = degrees;

  if (period_known) {
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) {
        const int8_t saved = DataArrays.SavedNet(i, j);
        if (saved != 0) SetCurrentTieValue(i, j, saved);
      }
    }
  }
}

}  // namespace malvexa
