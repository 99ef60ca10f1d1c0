#include "lib/model/state_statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "lib/model/model_core_globals.h"
#include "lib/model/period_start.h"
#include "lib/model/tests/model_test_support.h"
#include "lib/project/data_arrays.h"
#include "lib/project/project_attach.h"

namespace malvexa {
namespace {

using testing::CurrentNetwork;
using testing::Net;
using testing::SetCurrentNetwork;

// ---------------------------------------------------------------------------
// The statistics of a state from their definitions, by plain loops over
// actors, pairs and triples. Where the definitions differ from the textbook
// count, the comment says so; the definitions hold.

class Reference {
 public:
  Reference(const ModelSpecification& spec, int m, const Net& current)
      : spec_(spec),
        m_(m),
        n_(spec.NumberOfActors),
        M_(spec.NumberOfWaves),
        A_(spec.ConstantCovariates),
        C_(spec.ChangingVariables),
        V_(A_ + C_),
        B_(spec.BehaviorVariables),
        D1_(spec.ConstantDyadicCovariates),
        D_(D1_ + spec.ChangingDyadicCovariates) {
    nsc_ = M_ + 22 + 4 * D_ + D1_ + 12 * V_;
    total_ = nsc_ + B_ * (M_ + 29 + 4 * V_);
    x_.assign(n_ + 1, std::vector<int>(n_ + 1, 0));
    for (int i = 1; i <= n_; ++i) {
      for (int j = 1; j <= n_; ++j) {
        // Missing pairs count as absent, fixed pairs as at the end of the period.
        if (TieStructural(i, j, m)) {
          x_[i][j] = ObservedTie(i, j, m + 1);
        } else if (TieMissing(i, j, m) || TieMissing(i, j, m + 1)) {
          x_[i][j] = 0;
        } else {
          x_[i][j] = current[i][j] >= 1;
        }
      }
    }
    stat_.assign(total_ + 1, 0.0);
    Network();
    Behaviour();
  }

  int Total() const { return total_; }
  int NetworkCount() const { return nsc_; }
  double operator[](int code) const { return stat_[code]; }
  const Net& Prepared() const { return x_; }
  // Out-degrees as the statistics count them: over the pairs observed in
  // the period (a fixed pair missing at an observation is not counted).
  int Out(int i) const {
    int c = 0;
    for (int j = 1; j <= n_; ++j) c += Obs(i, j) && X(i, j);
    return c;
  }

 private:
  int X(int i, int j) const { return x_[i][j]; }
  int Xm(int i, int j) const { return ObservedTie(i, j, m_) ? 1 : 0; }
  bool Obs(int i, int j) const { return !TieMissing(i, j, m_) && !TieMissing(i, j, m_ + 1); }
  bool MissNext(int i, int j) const { return TieMissing(i, j, m_ + 1); }
  int In(int j) const {
    int c = 0;
    for (int i = 1; i <= n_; ++i) c += Obs(i, j) && X(i, j);
    return c;
  }
  int Rec(int i) const {
    int c = 0;
    for (int j = 1; j <= n_; ++j) c += Obs(i, j) && X(i, j) && X(j, i);
    return c;
  }
  int OutM(int i) const {
    int c = 0;
    for (int j = 1; j <= n_; ++j) c += Xm(i, j);
    return c;
  }
  int InM(int j) const {
    int c = 0;
    for (int i = 1; i <= n_; ++i) c += Xm(i, j);
    return c;
  }
  int RecM(int i) const {
    int c = 0;
    for (int j = 1; j <= n_; ++j) c += Xm(i, j) && Xm(j, i);
    return c;
  }
  int Change(int i) const {
    int c = 0;
    for (int j = 1; j <= n_; ++j) c += j != i && Obs(i, j) && X(i, j) != Xm(i, j);
    return c;
  }
  double P(int e) const { return spec_.ObjectiveParameters[e]; }
  double Cov(int i, int k) const { return DataArrays.ConstCovars(i, k); }
  bool Has(int i, int k) const { return !ConstCovarMissing(i, k); }
  double W(int i, int j, int k) const { return DyadicCovariate(i, j, k); }
  bool HasW(int i, int j, int k) const { return !DyadicMissing(i, j, k); }
  double Sim(int k, double a, double b) const { return CovarSimilarity(spec_, k, a, b); }

  void Network() {
    const int n = n_, M = M_;
    double& period = stat_[m_];
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) period += Obs(i, j) && X(i, j) != Xm(i, j);

    long long ties = 0, recips = 0, triplets = 0, cycles = 0, dist2 = 0, rec_paths = 0;
    long long compared = 0, differ = 0;
    for (int i = 1; i <= n; ++i) {
      ties += Out(i);
      recips += Rec(i);
      for (int j = 1; j <= n; ++j) {
        if (!Obs(i, j)) continue;
        if (!X(i, j)) {
          // An actor is not at distance 2 from itself.
          if (i == j) continue;
          bool path = false;
          for (int h = 1; h <= n; ++h) path = path || (X(i, h) && X(h, j));
          dist2 += path;
          continue;
        }
        for (int h = 1; h <= n; ++h) {
          triplets += X(j, h) && X(i, h);
          cycles += X(j, h) && X(h, i);
          if (i != j && X(j, i) && h != i && h != j && X(i, h) && X(h, i) && !X(j, h) && !X(h, j)) ++rec_paths;
          // The third parties of balance: neither ego nor alter.
          if (h != i && h != j && !MissNext(i, h) && !MissNext(j, h)) {
            ++compared;
            differ += X(i, h) != X(j, h);
          }
        }
      }
    }
    stat_[M] = static_cast<double>(spec_.Symmetric ? ties / 2 : ties);
    stat_[M + 1] = static_cast<double>(recips);
    stat_[M + 2] = static_cast<double>(spec_.Symmetric ? triplets / 6 : triplets);
    stat_[M + 3] = n > 2 ? (compared * spec_.ThirdPartyDifference - differ) / (n - 2) : 0.0;
    stat_[M + 4] = static_cast<double>(dist2);
    double in_squares = 0, in_out = 0;
    for (int i = 1; i <= n; ++i) {
      in_squares += In(i) * In(i);
      in_out += In(i) * Out(i);
    }
    stat_[M + 5] = std::sqrt(in_squares);
    stat_[M + 6] = std::sqrt(in_out);
    const int kind = spec_.Symmetric ? (spec_.ModelType > 0 ? 1 : -1) : spec_.ModelType;
    for (int i = 1; i <= n; ++i) {
      const int o = Out(i);
      if (kind == 1) {
        if (P(8) >= 0) stat_[M + 7] += std::min<double>(o, P(8));
        stat_[M + 8] += std::sqrt(static_cast<double>(o)) - P(9) * o;
        stat_[M + 9] += (o - P(10)) * (o - P(10));
        if (o + P(11) != 0) stat_[M + 10] += 1 / (o + P(11));
        if ((o + P(12)) * (o + P(12) + 1) != 0) stat_[M + 11] += 1 / ((o + P(12)) * (o + P(12) + 1));
      } else if (kind == 2) {
        stat_[M + 7] += o > P(8);
        stat_[M + 8] += std::log(o + 1.0);
        stat_[M + 9] += (o + 0.5) * (std::log(o + 1.0) - 1);
      }
      stat_[M + 13] += In(i) <= P(14);
    }
    stat_[M + 12] = static_cast<double>(cycles / 3);
    stat_[M + 14] = static_cast<double>(rec_paths / 2);
    for (int i = 1; i <= n; ++i) {
      if (Out(i) == 0) continue;
      for (int j = 1; j <= n; ++j) {
        if (j == i) continue;
        double t = X(i, j);
        for (int h = 1; h <= n; ++h) {
          if (h != i && h != j && X(i, h) && X(h, j) && Out(h) > 0) t += 1.0 / Out(h);
        }
        stat_[M + 15] += t * t;
      }
    }

    for (int k = 1; k <= D_; ++k) {
      double& sum = stat_[M + 15 + 4 * (k - 1) + 1];
      double& rec = stat_[M + 15 + 4 * (k - 1) + 2];
      double& inherit = stat_[M + 15 + 4 * (k - 1) + 3];
      double& shift = stat_[M + 15 + 4 * (k - 1) + 4];
      for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) {
          if (!Obs(i, j) || !HasW(i, j, k)) continue;
          const double centred = W(i, j, k) - spec_.DyadicMeans[k];
          if (X(i, j)) sum += centred;
          if (X(i, j) && X(j, i)) rec += centred;
          if (!Xm(i, j)) continue;
          for (int h = 1; h <= n; ++h) {
            if (h != i && h != j) inherit += (1 - Xm(h, j)) * X(h, j) * W(i, h, k);
            if (!X(i, j)) shift += X(h, j) * W(i, h, k);
          }
        }
      }
    }

    for (int k = 1; k <= V_; ++k) {
      for (int s = 1; s <= 10; ++s) stat_[M + 15 + 4 * D_ + 10 * (k - 1) + s] = CovariateStatistic(k, s);
    }

    const int B1 = M + 15 + 4 * D_ + 10 * V_;
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) {
        if (!Obs(i, j)) continue;
        if (Xm(i, j) && !X(i, j)) {
          stat_[B1 + 1] += 1;
          stat_[B1 + 2] += Xm(j, i);
          for (int k = 1; k <= D1_; ++k) {
            if (HasW(i, j, k)) stat_[B1 + 3 + k] += W(i, j, k) - spec_.DyadicMeans[k];
          }
          for (int k = 1; k <= V_; ++k) {
            if (Has(i, k) && Has(j, k)) stat_[B1 + 3 + D1_ + k] += Sim(k, Cov(i, k), Cov(j, k));
          }
        }
        if (!Xm(i, j) && X(i, j)) {
          for (int h = 1; h <= n; ++h) stat_[B1 + 3] += Xm(i, h) && Xm(h, j);
        }
      }
    }
    const int B2 = B1 + 3 + D1_ + V_;
    const bool transitivity_rate = spec_.RateIncluded[M + 1];
    for (int i = 1; i <= n; ++i) {
      // Transitive triplets i -> j, j -> h, i -> h at m, counted only for
      // the transitivity effect on the rate.
      int tt = 0;
      for (int j = 1; j <= n; ++j)
        for (int h = 1; h <= n; ++h) tt += Xm(i, j) && Xm(j, h) && Xm(i, h);
      if (!transitivity_rate) tt = 0;
      stat_[B2 + 1] += OutM(i) * Change(i);
      stat_[B2 + 2] += tt * Change(i);
      stat_[B2 + 3] += RecM(i) * Change(i);
      stat_[B2 + 4] += Change(i) / (OutM(i) + 1.0);
      for (int k = 1; k <= V_; ++k) stat_[B2 + 4 + k] += Cov(i, k) * Change(i);
    }
  }

  double CovariateStatistic(int k, int s) const {
    const int n = n_;
    const int p = spec_.ObjectiveParameters[16 + 4 * D_ + 10 * (k - 1) + s];
    const double time = m_ - M_ / 2.0;
    auto present = [&](int i) { return Has(i, k); };
    auto v = [&](int i) { return Cov(i, k); };
    auto sim = [&](int i, int j) { return Sim(k, v(i), v(j)); };
    auto two_paths = [&](int i, int j) {
      int c = 0;
      for (int h = 1; h <= n; ++h) c += present(h) && X(i, h) && X(h, j);
      return c;
    };
    // Third parties that i and j treat alike; h = i is one of them unless a
    // pair is missing.
    auto alike = [&](int i, int j) {
      int c = 0;
      for (int h = 1; h <= n; ++h) c += h != j && !MissNext(i, h) && !MissNext(j, h) && X(i, h) == X(j, h);
      return c;
    };
    // New minus lost ties (judged from x and the observation at m alone).
    auto change = [&](bool recip, auto w) {
      double gained = 0, lost = 0;
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
          if (!present(i) || !present(j)) continue;
          // With recip: mutual ties gained and lost.
          const bool now = X(i, j) && (!recip || X(j, i));
          const bool then = Xm(i, j) && (!recip || Xm(j, i));
          if (now && !then) gained += w(i, j);
          if (!now && then) lost += w(i, j);
        }
      return gained - lost;
    };
    auto ties = [&](auto w) {
      double sum = 0;
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j)
          if (present(i) && present(j) && X(i, j)) sum += w(i, j);
      return sum;
    };
    const bool variable = p >= 1 && p <= V_;
    const bool dyadic = p > V_ && p - V_ <= D_;
    if (s <= 2) {
      switch (p) {
        case -1:
          return change(true, [&](int i, int j) { return sim(i, j) * time; });
        case 0:
          return change(false, [&](int i, int j) { return sim(i, j) * time; });
        case 1:
          return change(false, sim);
        case 2:
          return change(true, sim);
        case 3:
          return change(false, [&](int i, int j) { return sim(i, j) * two_paths(i, j); });
        case 4:
          return change(false, [&](int i, int j) { return sim(i, j) * alike(i, j); });
        case 5:
          return change(false, [&](int i, int j) { return two_paths(i, j) > 0 ? sim(i, j) : 0.0; });
        case 6:
          return change(false, [&](int i, int j) { return sim(i, j) * In(j); });
        case 7:
          return change(false, [&](int i, int j) { return sim(i, j) * Out(j); });
        case 16:
          return Peripheral(k, true);
        default:
          return 0;
      }
    }
    if (s <= 4) {
      if (p < 0) return change(true, [&](int i, int j) { return sim(i, j) * time; });
      if (p == 0) return change(false, [&](int i, int j) { return sim(i, j) * time; });
      if (variable) return change(false, [&](int i, int j) { return sim(i, j) * Cov(j, p); });
      if (dyadic) return change(false, [&](int i, int j) { return sim(i, j) * W(i, j, p - V_); });
      return 0;
    }
    if (s <= 6) {
      switch (p) {
        case 1:
          return ties([&](int i, int) { return v(i); });
        case 2: {
          double sum = 0;
          for (int i = 1; i <= n; ++i)
            if (present(i)) sum += Rec(i) * v(i);
          return sum;
        }
        case 3:
          return ties([&](int i, int j) { return v(i) * two_paths(i, j); });
        case 4:
          return ties([&](int i, int j) {
            // The balance of the tie over the third parties outside {i, j}.
            int compared = 0, differ = 0;
            for (int h = 1; h <= n; ++h) {
              if (h == i || h == j || MissNext(i, h) || MissNext(j, h)) continue;
              ++compared;
              differ += X(i, h) != X(j, h);
            }
            return n > 2 ? v(i) * (compared * spec_.ThirdPartyDifference - differ) / (n - 2) : 0.0;
          });
        case 5: {
          // Non-ties with a two-path, between two actors.
          double sum = 0;
          for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j)
              if (i != j && present(i) && present(j) && !X(i, j) && two_paths(i, j) > 0) sum += v(i);
          return sum;
        }
        case 6:
          return ties([&](int i, int j) { return In(j) * v(i); });
        case 7:
          return ties([&](int i, int j) { return Out(j) * v(i); });
        case 16:
          return Peripheral(k, false);
        default:
          return 0;
      }
    }
    if (s <= 8) {
      if (p == 0) return ties([&](int i, int) { return v(i); });
      if (variable) return ties([&](int i, int j) { return v(i) * Cov(j, p); });
      if (dyadic) return ties([&](int i, int j) { return v(i) * W(i, j, p - V_); });
      return 0;
    }
    if (s == 9) return ties([&](int, int j) { return v(j); });
    // s = 10: non-ties not missing at m, the pair (i, i) included.
    double sum = 0;
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j)
        if (present(i) && present(j) && !X(i, j) && !TieMissing(i, j, m_)) sum += sim(i, j) * two_paths(i, j);
    return -sum;
  }

  double Peripheral(int k, bool similarity) const {
    const int type = spec_.ObjectiveParameters[15];
    const int n = n_;
    auto conn = [&](int a, int b) { return X(a, b) || X(b, a); };
    auto mutual = [&](int a, int b) { return X(a, b) && X(b, a); };
    double sum = 0;
    for (int a = 1; a <= n; ++a)
      for (int b = 1; b < a; ++b)
        for (int c = 1; c < b; ++c) {
          // A member without a value gives the triad no peripheral value.
          if (!Has(a, k) || !Has(b, k) || !Has(c, k)) continue;
          if (!conn(a, b) || !conn(a, c) || !conn(b, c)) continue;
          const int mutuals = mutual(a, b) + mutual(a, c) + mutual(b, c);
          if (!((type == 5 && mutuals >= 2) || (type == 6 && mutuals == 3))) continue;
          for (int q = 1; q <= n; ++q) {
            if (q == a || q == b || q == c || !Has(q, k)) continue;
            const double value =
                similarity ? Sim(k, Cov(q, k), Cov(a, k)) + Sim(k, Cov(q, k), Cov(b, k)) + Sim(k, Cov(q, k), Cov(c, k))
                           : Cov(q, k);
            const int to = X(q, a) + X(q, b) + X(q, c);
            if (spec_.Symmetric) {
              if (to == 1) sum += value;
            } else if (X(a, q) + X(b, q) + X(c, q) == 0) {
              // Once for every member that q chooses.
              for (int t = 0; t < to; ++t) sum += value;
            }
          }
        }
    return sum;
  }

  void Behaviour() {
    const int n = n_, m = m_;
    for (int b = 1; b <= B_; ++b) {
      const int col = A_ + b;
      auto z = [&](int i) { return static_cast<double>(CurrentBehavior(i, b)); };
      auto Z = [&](int i, int c) { return DataArrays.ChangingCovars(i, c, m); };
      auto at = [&](int i, int c, int wave) { return !ChangingCovarMissing(i, c, wave); };
      auto here = [&](int i) { return !ConstCovarMissing(i, col); };
      auto sim = [&](int i, int j) { return Sim(col, z(i), z(j)); };
      auto delta = [&](int i) { return z(i) - Z(i, b); };

      for (int i = 1; i <= n; ++i)
        if (at(i, b, m) && at(i, b, m + 1)) stat_[nsc_ + (b - 1) * (M_ - 1) + m] += std::fabs(delta(i));

      const int E = nsc_ + B_ * (M_ - 1) + 22 * (b - 1);
      const int params = 16 + 4 * D_ + 10 * V_ + (b - 1) * (V_ + 11);
      const int cov7 = spec_.ObjectiveParameters[params + 7];
      const int cov8 = spec_.ObjectiveParameters[params + 8];
      for (int i = 1; i <= n; ++i) {
        if (!here(i)) continue;
        stat_[E + 1] += z(i);
        stat_[E + 3] += z(i) * InM(i);
        stat_[E + 4] += z(i) * OutM(i);
        stat_[E + 12] += z(i) * z(i);
        double alters = 0, s1 = 0, s2 = 0;
        int present_alters = 0;
        for (int j = 1; j <= n; ++j) {
          if (!here(j)) continue;
          if (X(i, j) && Xm(i, j)) stat_[E + 2] += sim(i, j) / 2;
          if (X(i, j) && X(j, i) && Xm(i, j) && Xm(j, i)) stat_[E + 6] += sim(i, j) / 2;
          if (Xm(i, j) && z(i) == z(j)) stat_[E + 10] += 0.5;
          if (!Xm(i, j)) continue;
          alters += z(j);
          ++present_alters;
          if (cov7 >= 1 && cov7 <= V_) stat_[E + 7] += Cov(i, cov7) * sim(i, j);
          if (cov8 >= 1 && cov8 <= V_) {
            s1 += Cov(j, cov8);
            s2 += Cov(j, cov8) * Cov(j, cov8);
          }
          for (int h = 1; h <= n; ++h)
            if (OutM(i) > 1 && h != i && h != j && here(h) && Xm(h, i)) stat_[E + 9] += z(i);
        }
        // An actor without alters at m adds nothing to the averages.
        if (OutM(i) > 0) {
          const double centre = spec_.BehaviorMeans[b];
          stat_[E + 5] += (z(i) - centre) * (alters - centre * present_alters) / OutM(i);
          if (cov8 >= 1 && cov8 <= V_) stat_[E + 8] += z(i) * (s2 / OutM(i) - (s1 / OutM(i)) * (s1 / OutM(i)));
        }
        std::vector<int> nb;
        for (int j = 1; j <= n; ++j)
          if (here(j) && (Xm(i, j) || Xm(j, i))) nb.push_back(j);
        if (nb.size() > 1) {
          double t = 0;
          for (int j : nb)
            for (int h : nb)
              if (h != i) t += Xm(j, h) + Xm(h, j);
          stat_[E + 11] += z(i) * t / (nb.size() * (nb.size() - 1.0));
        }
      }
      for (int s = 13; s <= 22; ++s) stat_[E + s] = stat_[M_ + 15 + 4 * D_ + 10 * (col - 1) + s - 12];

      // The other variables of b in increasing order: constants, then the
      // changing variables except b itself.
      std::vector<int> others;
      for (int k = 1; k <= V_; ++k)
        if (k != col) others.push_back(k);
      auto other_value = [&](int i, int k, bool& present) {
        if (k <= A_) {
          present = Has(i, k);
          return Cov(i, k);
        }
        present = at(i, k - A_, m);
        return Z(i, k - A_);
      };
      const int I = nsc_ + B_ * (M_ - 1) + 22 * B_ + (V_ - 1) * (b - 1);
      const int N = nsc_ + B_ * (M_ - 1) + 22 * B_ + B_ * (V_ - 1) + 2 * (V_ + 3) * (b - 1);
      const int R = nsc_ + B_ * (M_ - 1) + 22 * B_ + B_ * (V_ - 1) + 2 * B_ * (V_ + 3) + (V_ + 3) * (b - 1);
      for (int i = 1; i <= n; ++i) {
        if (!at(i, b, m)) continue;
        const double d = delta(i);
        const int group = d > 0 ? N : d < 0 ? N + V_ + 3 : -1;
        if (group > 0) {
          stat_[group + 1] += d;
          for (int j = 1; j <= n; ++j)
            if (at(j, b, m) && Xm(i, j)) stat_[group + 2] += sim(i, j);
          stat_[group + 3] += InM(i) * d;
          stat_[group + 4] += OutM(i) * d;
        }
        for (std::size_t t = 0; t < others.size(); ++t) {
          bool present = false;
          const double value = other_value(i, others[t], present);
          if (!present) continue;
          stat_[I + 1 + t] += z(i) * value;
          if (group > 0) stat_[group + 5 + t] += d * value;
        }
        if (!at(i, b, m + 1)) continue;
        stat_[R + 1] += Out(i) * std::fabs(d);
        stat_[R + 2] += In(i) * std::fabs(d);
        stat_[R + 3] += Rec(i) * std::fabs(d);
        for (int k = 1; k <= V_; ++k) {
          if (k <= A_) {
            if (Has(i, k)) stat_[R + 3 + k] += Cov(i, k) * std::fabs(d);
          } else if (at(i, k - A_, m)) {
            const double value = k - A_ <= B_ ? CurrentBehavior(i, k - A_) : Z(i, k - A_);
            stat_[R + 3 + k] += value * std::fabs(d);
          }
        }
      }
    }
  }

  const ModelSpecification& spec_;
  int m_, n_, M_, A_, C_, V_, B_, D1_, D_;
  int nsc_ = 0, total_ = 0;
  Net x_;
  std::vector<double> stat_;
};

bool Close(double got, double want) { return std::fabs(got - want) <= 1e-9 * std::max(1.0, std::fabs(want)); }

// ---------------------------------------------------------------------------

struct Shape {
  unsigned seed;
  int n;
  int waves;
  bool symmetric;
  int model_type;
};

class StateStatisticsTest : public testing::ModelCoreTest {
 protected:
  static constexpr int kConstant = 2;
  static constexpr int kBehaviors = 2;
  static constexpr int kExogenous = 1;
  static constexpr int kConstantDyads = 2;
  static constexpr int kChangingDyads = 1;

  StateStatisticsTest() : ModelCoreTest("stat") {}

  double U() { return std::uniform_real_distribution<double>(0, 1)(rng_); }
  int Pick(int count) { return static_cast<int>(rng_() % static_cast<unsigned>(count)); }

  // A random project with missing and fixed pairs, covariates, dyadic
  // covariates and behaviour, and a simulated state for period m.
  // Scales the shares of missing and fixed pairs: at a small share most
  // actors' rows hold none, a few some.
  double pair_flags_ = 1.0;

  void Random(const Shape& shape, int round) {
    rng_.seed(shape.seed);
    const int n = shape.n;
    const int M = shape.waves;
    spec_ = testing::NewProject("stat", n, M, kBehaviors, kExogenous, kChangingDyads);
    spec_.ConstantCovariates = kConstant;
    spec_.ConstantDyadicCovariates = kConstantDyads;
    spec_.ModelType = shape.model_type;
    for (int w = 1; w <= M; ++w) {
      for (int i = 1; i <= n; ++i) {
        for (int j = shape.symmetric ? i + 1 : 1; j <= n; ++j) {
          if (i == j) continue;
          const bool tie = U() < 0.4;
          const bool missing = U() < 0.12 * pair_flags_;
          const bool fixed = !missing && U() < 0.1 * pair_flags_;
          for (auto [a, b] : {std::pair{i, j}, std::pair{j, i}}) {
            if (!shape.symmetric && a != i) continue;
            SetObservedTie(a, b, w, tie);
            SetTieMissing(a, b, w, missing);
            SetTieStructural(a, b, w, fixed);
          }
        }
      }
    }
    for (int i = 1; i <= n; ++i) {
      for (int k = 1; k <= kConstant; ++k) {
        DataArrays.ConstCovars(i, k) = 1 + Pick(5) + (k == 2 ? U() : 0.0);
        SetConstCovarMissing(i, k, U() < 0.12);
      }
      for (int k = 1; k <= kBehaviors + kExogenous; ++k) {
        for (int w = 1; w <= M; ++w) {
          DataArrays.ChangingCovars(i, k, w) = k <= kBehaviors ? Pick(5) : 2 * U() - 0.5;
          SetChangingCovarMissing(i, k, w, U() < 0.12);
        }
      }
      for (int j = 1; j <= n; ++j) {
        if (i == j) continue;
        for (int k = 1; k <= kConstantDyads; ++k) {
          DataArrays.ConstDyads(i, j, k) = Pick(4) + U();
          SetConstDyadMissing(i, j, k, U() < 0.1);
        }
        for (int k = 1; k <= kChangingDyads; ++k) {
          for (int w = 1; w < M; ++w) {
            // Dyadic covariates are whole numbers 0..255.
            SetChangingDyad(i, j, k, w, Pick(3) + (U() < 0.5 ? 1 : 0));
            SetChangingDyadMissing(i, j, k, w, U() < 0.1);
          }
        }
      }
    }
    PrepareData(spec_, out_);
    ASSERT_EQ(spec_.Symmetric, shape.symmetric);
    m_ = 1 + Pick(M - 1);
    spec_.CurrentPeriod = static_cast<uint8_t>(m_);
    StartPeriod(spec_, m_);
    for (int k = kConstant + 1; k <= kConstant + kBehaviors + kExogenous; ++k) spec_.SimilarityMeans[k] = 0.2 + 0.1 * k;

    // The simulated state: the observation at m with some pairs toggled, more
    // mutual ties so that the mutual configurations occur, new behaviour.
    for (int i = 1; i <= n; ++i) {
      for (int j = shape.symmetric ? i + 1 : 1; j <= n; ++j) {
        if (i == j) continue;
        bool tie = CurrentTie(i, j);
        if (U() < 0.25) tie = !tie;
        if (!shape.symmetric && tie && U() < 0.4) SetCurrentTie(j, i, true);
        SetCurrentTie(i, j, tie);
        if (shape.symmetric) SetCurrentTie(j, i, tie);
      }
      for (int b = 1; b <= kBehaviors; ++b) SetCurrentBehavior(i, b, static_cast<uint8_t>(Pick(5)));
    }
    // Actor n chooses nobody: degree 0 and its poles occur.
    for (int j = 1; j <= n; ++j) {
      if (!shape.symmetric) SetCurrentTie(n, j, false);
    }
    spec_.RateIncluded[M + 1] = true;
    ChooseParameters(round);
  }

  // The parameters that choose what the statistics compute, cycled over the
  // rounds so that every choice occurs for every slot.
  void ChooseParameters(int round) {
    const int V = kConstant + kBehaviors + kExogenous;
    const int D = kConstantDyads + kChangingDyads;
    const std::vector<int> slot_choices[] = {
        {},
        {-1, 0, 1, 2, 3, 4, 5, 6, 7, 16, 9},            // s = 1, 2 (9: none)
        {-2, -1, 0, 1, 2, 4, V + 1, V + D, V + D + 1},  // s = 3, 4
        {0, 1, 2, 3, 4, 5, 6, 7, 16, 12},               // s = 5, 6
        {-1, 0, 1, 3, V, V + 2, V + D + 1},             // s = 7, 8
        {0},
    };
    for (int k = 1; k <= V; ++k) {
      for (int s = 1; s <= 10; ++s) {
        const std::vector<int>& choices = slot_choices[s <= 8 ? (s + 1) / 2 : 5];
        const int p = choices[static_cast<std::size_t>(round * 3 + k * 7 + s) % choices.size()];
        spec_.ObjectiveParameters[16 + 4 * D + 10 * (k - 1) + s] = static_cast<int8_t>(p);
      }
    }
    const int degree_parameters[][5] = {{1, 0, 2, 0, -1}, {3, 2, 0, 1, 0}, {-1, 1, 1, 2, -2}, {2, 0, -1, -1, 1}};
    for (int e = 8; e <= 12; ++e)
      spec_.ObjectiveParameters[e] = static_cast<int8_t>(degree_parameters[round % 4][e - 8]);
    spec_.ObjectiveParameters[14] = static_cast<int8_t>(round % 3);
    spec_.ObjectiveParameters[15] = static_cast<int8_t>(round % 3 == 2 ? 3 : 5 + round % 2);
    const int noc = 16 + 4 * D + 10 * V;
    for (int b = 1; b <= kBehaviors; ++b) {
      spec_.ObjectiveParameters[noc + (b - 1) * (V + 11) + 7] = static_cast<int8_t>((round + b) % (V + 1));
      spec_.ObjectiveParameters[noc + (b - 1) * (V + 11) + 8] = static_cast<int8_t>((round + 2 * b) % (V + 1));
    }
  }

  void List(const std::vector<int>& codes) {
    spec_.StatisticsList.fill(0);
    for (std::size_t k = 0; k < codes.size(); ++k) spec_.StatisticsList[k + 1] = static_cast<uint16_t>(codes[k]);
    spec_.NumberOfStatistics = static_cast<int>(codes.size());
  }

  TPVector Compute(const std::vector<int>& codes, const Net& state) {
    List(codes);
    SetCurrentNetwork(state);
    TPVector statistics;
    statistics[7] = 99;  // cleared by the call
    StateStatistics(spec_, statistics, per_actor_, m_);
    return statistics;
  }

  ModelSpecification spec_;
  std::mt19937 rng_;
  int m_ = 1;
  ActorCounts per_actor_{};
};

const Shape kShapes[] = {
    {11, 6, 2, false, 1},  {12, 7, 3, false, 1}, {13, 8, 4, false, 2},  {14, 9, 2, false, 2},
    {15, 10, 3, false, 1}, {16, 6, 4, true, 1},  {17, 8, 2, true, 2},   {18, 10, 3, true, -1},
    {19, 7, 2, false, 3},  {20, 9, 4, false, 1}, {21, 10, 2, false, 1}, {22, 8, 3, true, 1},
};

// Every statistic of a state, the network's and the behaviour variables',
// listed 60 codes at a time, equals its definition on random states; the
// network comes back as it was, except fixed pairs, which keep their value
// at the end of the period.
TEST_F(StateStatisticsTest, EveryStatisticEqualsItsDefinitionOnRandomStates) {
  std::map<std::pair<int, int>, bool> nonzero;  // (waves, code): some run gave a value other than 0
  std::map<int, int> totals;
  int mismatches = 0;
  for (int round = 0; round < 6; ++round) {
    pair_flags_ = round < 4 ? 1.0 : 0.04;
    for (const Shape& shape : kShapes) {
      Shape varied = shape;
      varied.seed += 100 * round;
      Random(varied, round);
      if (HasFatalFailure()) return;
      const int n = shape.n;
      const Net state = CurrentNetwork(n);
      const Reference expected(spec_, m_, state);
      ASSERT_EQ(expected.NetworkCount(), NetworkStatisticsCount(spec_));
      ASSERT_EQ(expected.Total(), TotalStatisticsCount(spec_));
      totals[shape.waves] = expected.Total();
      for (int first = 1; first <= expected.Total(); first += pmax) {
        std::vector<int> codes;
        for (int code = first; code < first + pmax && code <= expected.Total(); ++code) codes.push_back(code);
        const TPVector got = Compute(codes, state);
        for (std::size_t k = 0; k < codes.size(); ++k) {
          const int code = codes[k];
          nonzero[{shape.waves, code}] = nonzero[{shape.waves, code}] || expected[code] != 0;
          if (!Close(got[static_cast<int>(k) + 1], expected[code]) && ++mismatches <= 30) {
            ADD_FAILURE() << "seed " << varied.seed << " n " << n << " M " << shape.waves << " m " << m_
                          << (shape.symmetric ? " symmetric" : " directed") << " code " << code << ": got "
                          << got[static_cast<int>(k) + 1] << ", expected " << expected[code];
          }
        }
        for (int k = static_cast<int>(codes.size()) + 1; k <= pmax; ++k) EXPECT_EQ(got[k], 0.0);
        for (int i = 1; i <= n; ++i) {
          for (int j = 1; j <= n; ++j) {
            const int want = TieStructural(i, j, m_) ? ObservedTie(i, j, m_ + 1) : state[i][j];
            EXPECT_EQ(CurrentTieValue(i, j), want) << "pair " << i << "," << j;
          }
        }
      }
      std::vector<int> degrees;
      for (int i = 1; i <= n; ++i) degrees.push_back(expected.Out(i));
      std::sort(degrees.begin(), degrees.end());
      for (int i = 1; i <= nmax; ++i) {
        const int want = i <= n ? degrees[static_cast<std::size_t>(i) - 1] : 0;
        EXPECT_EQ(per_actor_[static_cast<std::size_t>(i)], want) << "actor " << i;
        EXPECT_EQ(spec_.SortedOutDegrees[static_cast<std::size_t>(i)], want) << "actor " << i;
      }
      EXPECT_FALSE(ModelCore.ModelErrorIndicator);
    }
  }
  // The random states exercise every statistic: each one is not 0 in some run.
  for (const auto& [waves, total] : totals) {
    for (int code = 1; code <= total; ++code) {
      EXPECT_TRUE((nonzero[{waves, code}])) << "M " << waves << ": code " << code << " was 0 in every run";
    }
  }
}

// Rows longer than a word of flags: a missing or fixed pair beyond the first
// 64 columns still makes its row one to take pair by pair.
TEST_F(StateStatisticsTest, FlagsBeyondTheFirstWordOfARowCount) {
  pair_flags_ = 0.0;
  const Shape shape{31, 70, 2, false, 1};
  Random(shape, 0);
  ASSERT_EQ(m_, 1);
  const struct {
    int i, j;
    bool missing_now, missing_next, fixed;
  } pairs[] = {
      {3, 66, true, false, false},  {4, 64, false, true, false}, {5, 70, false, false, true},
      {68, 67, false, false, true},  // the row's own diagonal lies in the same word
      {69, 1, true, false, false},
  };
  for (const auto& p : pairs) {
    SetTieMissing(p.i, p.j, 1, p.missing_now);
    SetTieMissing(p.i, p.j, 2, p.missing_next);
    SetTieStructural(p.i, p.j, 1, p.fixed);
    // A tie now and none observed at the end: each flag changes the count.
    SetCurrentTie(p.i, p.j, true);
    SetObservedTie(p.i, p.j, 2, false);
  }
  const Net state = CurrentNetwork(shape.n);
  const Reference expected(spec_, m_, state);
  for (int first = 1; first <= expected.Total(); first += pmax) {
    std::vector<int> codes;
    for (int code = first; code < first + pmax && code <= expected.Total(); ++code) codes.push_back(code);
    const TPVector got = Compute(codes, state);
    for (std::size_t k = 0; k < codes.size(); ++k) {
      EXPECT_TRUE(Close(got[static_cast<int>(k) + 1], expected[codes[k]])) << "code " << codes[k];
    }
  }
  for (const auto& p : pairs) EXPECT_EQ(CurrentTie(p.i, p.j), !p.fixed) << p.i << "," << p.j;
}

// A statistic does not depend on what else is listed, nor on the order.
TEST_F(StateStatisticsTest, OneListedStatisticEqualsItsValueAmongAll) {
  for (const Shape& shape : {kShapes[2], kShapes[6]}) {
    Random(shape, 1);
    const Net state = CurrentNetwork(shape.n);
    const Reference expected(spec_, m_, state);
    std::vector<double> among_all(static_cast<std::size_t>(expected.Total()) + 1);
    for (int first = 1; first <= expected.Total(); first += pmax) {
      std::vector<int> codes;
      for (int code = first; code < first + pmax && code <= expected.Total(); ++code) codes.push_back(code);
      std::reverse(codes.begin(), codes.end());
      const TPVector got = Compute(codes, state);
      for (std::size_t k = 0; k < codes.size(); ++k) among_all[codes[k]] = got[static_cast<int>(k) + 1];
    }
    for (int code = 1; code <= expected.Total(); ++code) {
      const TPVector alone = Compute({code}, state);
      EXPECT_EQ(alone[1], among_all[static_cast<std::size_t>(code)]) << "code " << code;
      EXPECT_TRUE(Close(alone[1], expected[code])) << "code " << code;
    }
  }
}

// A small state worked out by hand (M = 2, m = 1, five actors, one behaviour
// variable; no covariates otherwise). Codes: 1 change, 2 ties, 3 reciprocated,
// 4 triplets, 5 balance, 6 distance 2, 15 isolates, 14 3-cycles; G(1, s) =
// 17 + s; 28 broken ties, 29 broken reciprocated, 30 two-paths to new ties;
// 32..36 rate statistics; 37 behavioural change, 37 + s evaluation s, 60 and
// 64 increase and decrease, 68 rate × outdegree.
//
// Observation at wave 1: 1->2, 2->1, 2->3, 3->4, 5->1.
// Current state:          1->2, 2->1, 1->3, 2->3, 3->1, 4->3, 5->1.
// The pair (5,1) is missing at wave 2, so it counts as absent; the pair (4,5)
// is fixed at wave 1 and has a tie at wave 2, so it counts as present.
// The evaluated network is 1->2, 2->1, 1->3, 2->3, 3->1, 4->3, 4->5;
// out-degrees 2, 2, 1, 2, 0; in-degrees 2, 1, 3, 0, 1.
TEST_F(StateStatisticsTest, HandComputedState) {
  const int n = 5;
  spec_ = testing::NewProject("stat", n, 2, 1);
  for (auto [i, j] : {std::pair{1, 2}, {2, 1}, {2, 3}, {3, 4}, {5, 1}}) SetObservedTie(i, j, 1, true);
  for (auto [i, j] : {std::pair{1, 2}, {2, 1}, {4, 5}}) SetObservedTie(i, j, 2, true);
  SetTieMissing(5, 1, 2, true);
  SetTieStructural(4, 5, 1, true);
  const double wave1[] = {0, 1, 0, 1, 1, 2};
  const double wave2[] = {0, 2, 0, 1, 3, 0};
  for (int i = 1; i <= n; ++i) {
    DataArrays.ChangingCovars(i, 1, 1) = wave1[i];
    DataArrays.ChangingCovars(i, 1, 2) = wave2[i];
  }
  SetChangingCovarMissing(5, 1, 2, true);
  PrepareData(spec_, out_);
  EXPECT_DOUBLE_EQ(spec_.BehaviorMeans[1], 1.0) << "the mean of the observed values of the first wave, not 11/9 of both";
  spec_.CurrentPeriod = 1;
  StartPeriod(spec_, 1);
  m_ = 1;
  spec_.ThirdPartyDifference = 0.25;
  Net state(n + 1, std::vector<int>(n + 1, 0));
  for (auto [i, j] : {std::pair{1, 2}, {2, 1}, {1, 3}, {2, 3}, {3, 1}, {4, 3}, {5, 1}}) state[i][j] = 1;
  const uint8_t current[] = {0, 2, 0, 1, 3, 2};
  for (int i = 1; i <= n; ++i) SetCurrentBehavior(i, 1, current[i]);

  struct Case {
    int code;
    double value;
    const char* why;
  };
  const Case cases[] = {
      {1, 5, "new 1->3, 3->1, 4->3, 4->5 and lost 3->4; (5,1) is not observed"},
      {2, 7, "ties of the evaluated network"},
      {3, 4, "ordered mutual pairs: 1<->2 and 1<->3"},
      {4, 3, "triplets (1,2,3), (2,1,3), (2,3,1)"},
      // Balance compares the third parties outside {i, j}: 20 compared
      // (7 ties x 3, less (4,5) with h = 1, missing at wave 2), 5 differing:
      // h = 2 for (1,3) and (3,1), h = 1 and 5 for (4,3), h = 3 for (4,5).
      {5, 0.0, "(20 x 0.25 - 5) / 3"},
      // The two-paths 1->2->1, 2->1->2 and 3->1->3 close on the actor
      // itself, which is not at distance 2 from itself.
      {6, 2, "(3,2), (4,1)"},
      {14, 1, "the cycle 1->2->3->1, counted three times, div 3"},
      {15, 1, "in-degree up to 0: actor 4"},
      {28, 1, "3->4 broken"},
      {29, 0, "4->3 absent at wave 1"},
      {30, 1, "new 1->3 closes 1->2->3 of wave 1"},
      {32, 3, "out-degree at 1 x change: 1 x 1 + 1 x 2 (actors 1 and 3)"},
      {35, 3.5, "change / (out-degree at 1 + 1): 1/2 + 2/2 + 2/1"},
      {37, 3, "|2-1| + |3-1|; actor 5 is missing at wave 2"},
      {38, 6, "2 + 0 + 1 + 3, actor 5 missing"},
      {41, 3, "2 x 1 + 0 x 2 + 1 x 1 + 3 x 0"},
      // Centred at the first wave's mean 1 (values 1, 0, 1, 1, 2), ego's
      // values 2, 0, 1 become 1, -1, 0 and its alters' means (alters at
      // wave 1) -1, (1 + 0) / 2, 2.
      {42, -1.5, "centred ego times centred alters' mean; actor 4 has none, actor 5 is missing"},
      {49, 14, "2^2 + 0 + 1 + 3^2"},
      {60, 3, "increases of actors 1 and 4"},
      {64, 0, "no decrease"},
      {68, 6, "out-degree x |change|: 2 x 1 + 2 x 2"},
  };
  std::vector<int> codes;
  for (const Case& c : cases) codes.push_back(c.code);
  const TPVector got = Compute(codes, state);
  for (std::size_t k = 0; k < codes.size(); ++k) {
    EXPECT_DOUBLE_EQ(got[static_cast<int>(k) + 1], cases[k].value) << "code " << cases[k].code << ": " << cases[k].why;
  }
  const int sorted[] = {0, 0, 1, 2, 2, 2};
  for (int i = 1; i <= n; ++i) EXPECT_EQ(per_actor_[static_cast<std::size_t>(i)], sorted[i]);
  EXPECT_EQ(CurrentTieValue(5, 1), 1) << "the missing pair gets its tie back";
  EXPECT_EQ(CurrentTieValue(4, 5), 1) << "the fixed pair keeps its value at the end of the period";
  EXPECT_EQ(DataArrays.SavedNet(5, 1), 1);
}

// Divisions without a defined value give the neutral value, never NaN or an
// infinity: balance without third parties, inverse degrees at their poles.
TEST_F(StateStatisticsTest, OpenDivisionsGiveNeutralValues) {
  struct Case {
    int n;
    int parameter_11, parameter_12;
    int code_offset;  // from M
    double value;
  };
  // Out-degrees: actor 1 has 1 tie, the others none.
  const Case cases[] = {
      {2, 0, 0, 3, 0.0},        // balance with n = 2
      {4, 0, 0, 10, 1.0},       // 1/(1 + 0); the three actors at the pole 0 add nothing
      {4, -1, 0, 10, -3.0},     // actor 1 at the pole; 1/(0 - 1) three times
      {4, 0, 0, 11, 0.5},       // 1/(1 x 2); the others at the pole 0 x 1
      {4, 0, -1, 11, 0.0},      // 0 x 1 and (-1) x 0: every actor at a pole
      {4, 0, -2, 11, 3 * 0.5},  // actor 1 at (-1) x 0; the others 1/((-2)(-1))
  };
  for (const Case& c : cases) {
    spec_ = testing::NewProject("stat", c.n, 2);
    PrepareData(spec_, out_);
    spec_.ThirdPartyDifference = 0.5;
    spec_.ObjectiveParameters[11] = static_cast<int8_t>(c.parameter_11);
    spec_.ObjectiveParameters[12] = static_cast<int8_t>(c.parameter_12);
    Net state(c.n + 1, std::vector<int>(c.n + 1, 0));
    state[1][2] = 1;
    m_ = 1;
    const TPVector got = Compute({2 + c.code_offset}, state);
    EXPECT_TRUE(std::isfinite(got[1]));
    EXPECT_DOUBLE_EQ(got[1], c.value) << "n " << c.n << " code M+" << c.code_offset;
  }
}

// The transitive-triplet rate statistic needs the triplets of the
// observation, which are counted only for the transitivity effect on the rate.
TEST_F(StateStatisticsTest, TripletRateStatisticFollowsTheRateEffect) {
  Random(kShapes[1], 0);
  const Net state = CurrentNetwork(kShapes[1].n);
  const int M = spec_.NumberOfWaves;
  const int code = M + 15 + 4 * 3 + 10 * 5 + 3 + kConstantDyads + 5 + 2;
  const TPVector with_effect = Compute({code}, state);
  EXPECT_NE(with_effect[1], 0.0);
  spec_.RateIncluded[M + 1] = false;
  const TPVector without_effect = Compute({code}, state);
  EXPECT_EQ(without_effect[1], 0.0);
}

// The actor test statistic takes the last list entry, counted on the state
// with missing pairs absent.
TEST_F(StateStatisticsTest, ActorTestStatisticTakesTheLastEntry) {
  Random(kShapes[0], 0);
  const Net state = CurrentNetwork(kShapes[0].n);
  const Reference expected(spec_, m_, state);
  ProjectGlobals.TestCode = 11;
  ProjectGlobals.TestValueGiven = true;
  ProjectGlobals.TestedActors[2] = true;
  ProjectGlobals.TestedActors[3] = true;
  const TPVector got = Compute({spec_.NumberOfWaves, spec_.NumberOfWaves + 1}, state);
  int count = 0;
  for (int a : {2, 3})
    for (int j = 1; j <= spec_.NumberOfActors; ++j) count += expected.Prepared()[a][j];
  EXPECT_EQ(got[1], expected[spec_.NumberOfWaves]);
  EXPECT_EQ(got[2], count);
}

// The network part counts its statistics; a record whose count differs shows
// the error in the label of statistic 2 and sets the error indicator.
TEST_F(StateStatisticsTest, CountMismatchIsFlaggedAndTheRunGoesOn) {
  Random(kShapes[0], 0);
  const Net state = CurrentNetwork(kShapes[0].n);
  const Reference expected(spec_, m_, state);
  spec_.NetworkVariables = 2;  // doubles the count that the record expects
  const TPVector got = Compute({spec_.NumberOfWaves}, state);
  EXPECT_TRUE(ModelCore.ModelErrorIndicator);
  EXPECT_EQ(spec_.StatisticLabels[2], "** error in NetworkFunctions/Statistics **");
  EXPECT_EQ(got[1], expected[spec_.NumberOfWaves]);
}

}  // namespace
}  // namespace malvexa
