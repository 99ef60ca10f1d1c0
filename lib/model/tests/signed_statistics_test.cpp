#include "lib/model/signed_statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "lib/model/state_statistics.h"
#include "lib/model/tests/model_test_support.h"
#include "lib/project/data_arrays.h"
#include "lib/project/project_attach.h"
#include "lib/project/statistic_names.h"

namespace malvexa {
namespace {

using testing::CurrentNetwork;
using testing::Net;
using testing::SetCurrentNetwork;

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

bool Close(double got, double want) {
  return std::isfinite(got) && std::fabs(got - want) <= 1e-9 * std::max(1.0, std::fabs(want));
}

const std::string kTimes = "\xD7";  // the multiplication sign of the labels

// ---------------------------------------------------------------------------
// The statistics of a signed state from their definitions, by plain loops,
// keyed by the label of the statistic in the catalogue: the test finds the
// code of each statistic through its label, so the numbering is checked too.

class Reference {
 public:
  Reference(const ModelSpecification& spec, int m, const Net& current) : spec_(spec), m_(m), n_(spec.NumberOfActors) {
    A_ = spec.ConstantCovariates;
    V_ = A_ + spec.ChangingVariables;
    // Pairs missing at m or m + 1 count as no tie; fixed pairs as they are.
    x_.assign(n_ + 1, std::vector<int>(n_ + 1, 0));
    for (int i = 1; i <= n_; ++i)
      for (int j = 1; j <= n_; ++j) x_[i][j] = i == j || Missing(i, j) ? 0 : current[i][j];
    Structural();
    Dyadic();
    Actor();
    Rates();
  }

  const std::map<std::string, double>& Values() const { return values_; }
  double operator()(const std::string& label) const { return values_.at(label); }
  std::vector<int> SortedOutDegrees() const {
    std::vector<int> degrees;
    for (int i = 1; i <= n_; ++i) {
      int d = 0;
      for (int j = 1; j <= n_; ++j) d += x_[i][j] != 0;
      degrees.push_back(d);
    }
    std::sort(degrees.begin(), degrees.end());
    return degrees;
  }

 private:
  bool Missing(int i, int j) const { return TieMissing(i, j, m_) || TieMissing(i, j, m_ + 1); }
  int Xm(int i, int j) const { return ObservedTieValue(i, j, m_); }
  const std::string& Var(int k) const { return spec_.VariableNames[k]; }
  const std::string& Dyad(int d) const { return spec_.DyadicNames[d]; }
  bool HasValue(int i, int k) const {
    return k <= A_ ? !ConstCovarMissing(i, k) : !ChangingCovarMissing(i, k - A_, m_);
  }
  double Value(int i, int k) const {
    return k <= A_ ? DataArrays.ConstCovars(i, k) : DataArrays.ChangingCovars(i, k - A_, m_);
  }
  double Sim(int k, double a, double b) const {
    const double range = spec_.VariableRanges[k];
    return (range - std::fabs(a - b)) / range - spec_.SimilarityMeans[k];
  }
  static char Sign(int value) { return value > 0 ? 'P' : 'N'; }

  void Structural() {
    double positive = 0, negative = 0, pp = 0, nn = 0, null = 0;
    for (int i = 1; i <= n_; ++i) {
      for (int j = 1; j <= n_; ++j) {
        positive += x_[i][j] > 0;
        negative += x_[i][j] < 0;
        if (j <= i) continue;
        pp += x_[i][j] > 0 && x_[j][i] > 0;
        nn += x_[i][j] < 0 && x_[j][i] < 0;
        // A dyad whose pair (i, j) is observed in the period.
        null += !Missing(i, j) && x_[i][j] == 0 && x_[j][i] == 0;
      }
    }
    values_["Number of positive ties"] = positive;
    values_["Number of negative ties"] = negative;
    values_["Number of P/P dyads"] = pp;
    values_["Number of N/N dyads"] = nn;
    values_["Number of 0/0 dyads"] = null;
    for (const char* kind : {"PPP", "PNN", "NPN", "NNP", "PPN", "PNP", "NPP", "NNN"}) {
      values_[std::string("Number of ") + kind + " triples"] = 0;
    }
    // Triple (i, j, h): the signs of i->j, j->h, i->h in this order.
    for (int i = 1; i <= n_; ++i)
      for (int j = 1; j <= n_; ++j)
        for (int h = 1; h <= n_; ++h) {
          if (x_[i][j] == 0 || x_[j][h] == 0 || x_[i][h] == 0) continue;
          const std::string kind{Sign(x_[i][j]), Sign(x_[j][h]), Sign(x_[i][h])};
          values_["Number of " + kind + " triples"] += 1;
        }
  }

  void Dyadic() {
    for (int d = 1; d <= spec_.ConstantDyadicCovariates; ++d) {
      double pos = 0, neg = 0, pp = 0, null = 0, nn = 0;
      for (int i = 1; i <= n_; ++i) {
        for (int j = 1; j <= n_; ++j) {
          if (i == j || DyadicMissing(i, j, d)) continue;
          const double w = DyadicCovariate(i, j, d) - spec_.DyadicMeans[d];
          const int x = x_[i][j], y = x_[j][i];
          if (x > 0) pos += w;
          if (x < 0) neg += w;
          if (x > 0 && y > 0) pp += w;
          if (x < 0 && y < 0) nn += w;
          if (x == 0 && y == 0 && !Missing(i, j) && !Missing(j, i)) null += w;
        }
      }
      values_["Sum of pos. ties " + kTimes + " " + Dyad(d)] = pos;
      values_["Sum of neg. ties " + kTimes + " " + Dyad(d)] = neg;
      values_["Sum of P/P dyads " + kTimes + " " + Dyad(d)] = pp;
      values_["Sum of 0/0 dyads " + kTimes + " " + Dyad(d)] = null;
      values_["Sum of N/N dyads " + kTimes + " " + Dyad(d)] = nn;
    }
  }

  void Actor() {
    for (int k = 1; k <= V_; ++k) {
      double ego[2] = {0, 0}, alter[2] = {0, 0}, sim[2] = {0, 0};  // [0] positive, [1] negative ties
      for (int i = 1; i <= n_; ++i) {
        for (int j = 1; j <= n_; ++j) {
          if (x_[i][j] == 0) continue;
          const int s = x_[i][j] > 0 ? 0 : 1;
          if (HasValue(i, k)) ego[s] += Value(i, k);
          if (HasValue(j, k)) alter[s] += Value(j, k);
          if (HasValue(i, k) && HasValue(j, k)) sim[s] += Sim(k, Value(i, k), Value(j, k));
        }
      }
      values_["Sum of pos. outdegrees " + kTimes + " " + Var(k)] = ego[0];
      values_["Sum of pos. indegrees  " + kTimes + " " + Var(k)] = alter[0];
      values_["Sum of pos. ties " + kTimes + " " + Var(k) + " similarity"] = sim[0];
      values_["Sum of neg. outdegrees " + kTimes + " " + Var(k)] = ego[1];
      values_["Sum of neg. indegrees  " + kTimes + " " + Var(k)] = alter[1];
      values_["Sum of neg. ties " + kTimes + " " + Var(k) + " similarity"] = sim[1];
    }
  }

  // The sender's degrees in the observation at m (missing pairs included).
  int OutM(int i) const {
    int c = 0;
    for (int j = 1; j <= n_; ++j) c += j != i && Xm(i, j) != 0;
    return c;
  }
  int InM(int i) const {
    int c = 0;
    for (int j = 1; j <= n_; ++j) c += j != i && Xm(j, i) != 0;
    return c;
  }
  int RecM(int i) const {
    int c = 0;
    for (int j = 1; j <= n_; ++j) c += j != i && Xm(i, j) != 0 && Xm(j, i) != 0;
    return c;
  }

  void Rates() {
    double distance = 0, out = 0, in = 0, rec = 0, inverse = 0;
    std::vector<double> covariate(V_ + 1, 0.0);
    for (int i = 1; i <= n_; ++i) {
      for (int j = 1; j <= n_; ++j) {
        if (i == j || Missing(i, j)) continue;
        const int e = std::abs(x_[i][j] - Xm(i, j));
        distance += e;
        out += OutM(i) * e;
        in += InM(i) * e;
        rec += RecM(i) * e;
        inverse += e / (OutM(i) + 1.0);
        for (int k = 1; k <= V_; ++k) {
          if (HasValue(i, k)) covariate[k] += e * Value(i, k);
        }
      }
    }
    const int M = spec_.NumberOfWaves;
    for (int p = 1; p < M; ++p) {
      const std::string label = M == 2 ? "Amount of network change" : "Amount of network change in period " + std::to_string(p);
      values_[label] = p == m_ ? distance : 0.0;
    }
    values_["Amount of network change " + kTimes + " outdegrees"] = out;
    values_["Amount of network change " + kTimes + " transitive triplets"] = in;
    values_["Amount of network change " + kTimes + " reciprocity"] = rec;
    values_["Amount of network change " + kTimes + " (1/(1+outdegrees))"] = inverse;
    for (int k = 1; k <= V_; ++k) values_["Amount of network change " + kTimes + " " + Var(k)] = covariate[k];
  }

  const ModelSpecification& spec_;
  int m_, n_, A_ = 0, V_ = 0;
  Net x_;
  std::map<std::string, double> values_;
};

struct Shape {
  int n;
  int waves;
  bool symmetric;
  unsigned seed;
};

const Shape kShapes[] = {
    {9, 2, false, 1}, {10, 3, false, 2}, {12, 4, false, 3}, {11, 3, true, 4},
    {13, 4, true, 5}, {14, 2, true, 6},  {15, 3, false, 7},
};

class SignedStatisticsTest : public testing::ModelCoreTest {
 protected:
  static constexpr int kConstant = 2;
  static constexpr int kChanging = 2;  // the first a behaviour variable
  static constexpr int kConstantDyads = 2;
  static constexpr int kChangingDyads = 1;

  SignedStatisticsTest() : ModelCoreTest("signed") {}

  double U() { return std::uniform_real_distribution<double>(0, 1)(rng_); }
  int Pick(int count) { return static_cast<int>(rng_() % static_cast<unsigned>(count)); }
  int SignedValue(double density) { return U() < density ? (U() < 0.45 ? -1 : 1) : 0; }

  // An empty signed project of n actors and M waves with the variable names
  // and the statistic catalogue.
  void Project(int n, int M, bool symmetric, int constant, int changing, int constant_dyads, int changing_dyads) {
    const int behavior = changing >= 1 ? 1 : 0;
    spec_ = testing::NewProject("signed", n, M, behavior, changing - behavior, changing_dyads);
    spec_.ConstantCovariates = constant;
    spec_.ConstantDyadicCovariates = constant_dyads;
    spec_.SignedNetwork = true;
    spec_.MinTieValue = -1;
    spec_.MaxTieValue = 1;
    spec_.ModelType = -1;
    spec_.Symmetric = symmetric;
    const char* variables[] = {"", "age", "sex", "drink", "mood"};
    const char* dyads[] = {"", "kin", "class", "advice"};
    for (int k = 1; k <= 4; ++k) spec_.VariableNames[k] = variables[k];
    for (int d = 1; d <= 3; ++d) spec_.DyadicNames[d] = dyads[d];
    StatisticNames(spec_);
    count_ = M + 16 + 5 * constant_dyads + 7 * (constant + changing);
  }

  // A random project with missing and fixed pairs, covariates with missing
  // values and dyadic covariates, and a simulated state for period m.
  void Random(const Shape& shape, int round) {
    rng_.seed(shape.seed + 1000 * static_cast<unsigned>(round));
    const int n = shape.n, M = shape.waves;
    Project(n, M, shape.symmetric, kConstant, kChanging, kConstantDyads, kChangingDyads);
    m_ = 1 + (round + static_cast<int>(shape.seed)) % (M - 1);
    for (int w = 1; w <= M + 1; ++w) {
      for (int i = 1; i <= n; ++i) {
        for (int j = shape.symmetric ? i + 1 : 1; j <= n; ++j) {
          if (i == j) continue;
          const int value = w <= M ? SignedValue(density_) : 0;
          const bool missing = w <= M && U() < 0.1;
          const bool fixed = w <= M && !missing && U() < 0.08;
          for (auto [a, b] : {std::pair{i, j}, std::pair{j, i}}) {
            if (!shape.symmetric && a != i) continue;
            SetObservedTieValue(a, b, w, static_cast<int8_t>(value));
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
      for (int k = 1; k <= kChanging; ++k) {
        for (int w = 1; w <= M; ++w) {
          DataArrays.ChangingCovars(i, k, w) = k == 1 ? Pick(5) : 2 * U() - 0.5;
          SetChangingCovarMissing(i, k, w, U() < 0.12);
        }
      }
      // What the period start puts in the covariate columns must not be read.
      for (int k = kConstant + 1; k <= kConstant + kChanging; ++k) {
        DataArrays.ConstCovars(i, k) = 1000 + i;
        SetConstCovarMissing(i, k, false);
      }
      for (int j = 1; j <= n; ++j) {
        if (i == j) continue;
        for (int d = 1; d <= kConstantDyads; ++d) {
          DataArrays.ConstDyads(i, j, d) = Pick(4) + U();
          SetConstDyadMissing(i, j, d, U() < 0.1);
        }
      }
    }
    for (int k = 1; k <= kConstant + kChanging; ++k) {
      spec_.VariableRanges[k] = 3.5 + k;
      spec_.SimilarityMeans[k] = 0.1 * k;
    }
    for (int d = 1; d <= kConstantDyads; ++d) spec_.DyadicMeans[d] = 0.7 * d;
    spec_.CurrentPeriod = static_cast<uint8_t>(m_);

    // The simulated state: the observation at m with some pairs changed, and
    // values at missing pairs that the call must give back.
    for (int i = 1; i <= n; ++i) {
      for (int j = shape.symmetric ? i + 1 : 1; j <= n; ++j) {
        if (i == j) continue;
        int value = ObservedTieValue(i, j, m_);
        if (U() < 0.3) value = SignedValue(density_ + 0.2);
        SetCurrentTieValue(i, j, static_cast<int8_t>(value));
        if (shape.symmetric) SetCurrentTieValue(j, i, static_cast<int8_t>(value));
      }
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
    statistics[pmax] = 99;  // cleared by the call
    SignedStatistics(spec_, statistics, degrees_, m_);
    return statistics;
  }

  // The expected value of each code 1..count, through the label of the code.
  std::vector<double> ExpectedByCode(const Reference& reference) {
    std::vector<double> expected(static_cast<std::size_t>(count_) + 1, 0.0);
    std::map<std::string, int> found;
    for (int code = 1; code <= count_; ++code) {
      const std::string label = Trimmed(spec_.StatisticLabels[code]);
      const auto value = reference.Values().find(label);
      EXPECT_NE(value, reference.Values().end()) << "code " << code << " has no definition: " << label;
      if (value == reference.Values().end()) continue;
      expected[static_cast<std::size_t>(code)] = value->second;
      ++found[label];
    }
    EXPECT_EQ(found.size(), reference.Values().size()) << "some definition has no code";
    for (const auto& [label, times] : found) EXPECT_EQ(times, 1) << label;
    return expected;
  }

  ModelSpecification spec_;
  std::mt19937 rng_;
  int m_ = 1;
  int count_ = 0;
  double density_ = 0.4;
  ActorCounts degrees_{};
};

// Every statistic equals its definition on random signed states, listed 60
// codes at a time; the network comes back as it was (fixed pairs included)
// and the degrees are the sorted out-degrees of the evaluated state.
TEST_F(SignedStatisticsTest, EveryStatisticEqualsItsDefinitionOnRandomStates) {
  std::map<std::pair<int, int>, bool> nonzero;  // (waves, code): not 0 in some run
  std::map<int, int> counts;
  int mismatches = 0;
  for (int round = 0; round < 3; ++round) {
    for (const Shape& shape : kShapes) {
      Random(shape, round);
      const int n = shape.n;
      const Net state = CurrentNetwork(n);
      const Reference reference(spec_, m_, state);
      const std::vector<double> expected = ExpectedByCode(reference);
      ASSERT_EQ(count_, NetworkStatisticsCount(spec_));
      counts[shape.waves] = count_;
      for (int first = 1; first <= count_; first += pmax) {
        std::vector<int> codes;
        for (int code = first; code < first + pmax && code <= count_; ++code) codes.push_back(code);
        const TPVector got = Compute(codes, state);
        for (std::size_t k = 0; k < codes.size(); ++k) {
          const int code = codes[k];
          const double want = expected[static_cast<std::size_t>(code)];
          nonzero[{shape.waves, code}] = nonzero[{shape.waves, code}] || want != 0;
          if (!Close(got[static_cast<int>(k) + 1], want) && ++mismatches <= 30) {
            ADD_FAILURE() << "n " << n << " M " << shape.waves << " m " << m_ << " round " << round
                          << (shape.symmetric ? " symmetric" : " directed") << " code " << code << " ("
                          << Trimmed(spec_.StatisticLabels[code]) << "): got " << got[static_cast<int>(k) + 1]
                          << ", expected " << want;
          }
        }
        for (int k = static_cast<int>(codes.size()) + 1; k <= pmax; ++k) EXPECT_EQ(got[k], 0.0);
        EXPECT_EQ(CurrentNetwork(n), state);
      }
      const std::vector<int> degrees = reference.SortedOutDegrees();
      for (int i = 1; i <= nmax; ++i) {
        const int want = i <= n ? degrees[static_cast<std::size_t>(i) - 1] : 0;
        EXPECT_EQ(degrees_[static_cast<std::size_t>(i)], want) << "actor " << i;
        EXPECT_EQ(spec_.SortedOutDegrees[static_cast<std::size_t>(i)], want) << "actor " << i;
      }
    }
  }
  // The random states exercise every statistic: each one is not 0 in some run.
  for (const auto& [waves, count] : counts) {
    for (int code = 1; code <= count; ++code) {
      EXPECT_TRUE((nonzero[{waves, code}])) << "M " << waves << ": code " << code << " was 0 in every run";
    }
  }
}

// A statistic does not depend on what else is listed nor on the order; in
// particular each triple count listed alone is counted.
TEST_F(SignedStatisticsTest, OneListedStatisticEqualsItsValueAmongAll) {
  density_ = 0.7;  // every kind of triple occurs
  for (const Shape& shape : {kShapes[2], kShapes[4]}) {
    Random(shape, 1);
    const Net state = CurrentNetwork(shape.n);
    const std::vector<double> expected = ExpectedByCode(Reference(spec_, m_, state));
    for (int code = spec_.NumberOfWaves + 5; code <= spec_.NumberOfWaves + 12; ++code) {
      ASSERT_NE(expected[static_cast<std::size_t>(code)], 0.0) << "code " << code;
    }
    std::vector<double> among_all(static_cast<std::size_t>(count_) + 1);
    for (int first = 1; first <= count_; first += pmax) {
      std::vector<int> codes;
      for (int code = first; code < first + pmax && code <= count_; ++code) codes.push_back(code);
      std::reverse(codes.begin(), codes.end());
      const TPVector got = Compute(codes, state);
      for (std::size_t k = 0; k < codes.size(); ++k) among_all[codes[k]] = got[static_cast<int>(k) + 1];
    }
    for (int code = 1; code <= count_; ++code) {
      const TPVector alone = Compute({code}, state);
      EXPECT_EQ(alone[1], among_all[static_cast<std::size_t>(code)]) << "code " << code;
      EXPECT_TRUE(Close(alone[1], expected[static_cast<std::size_t>(code)])) << "code " << code;
    }
  }
}

// A state worked out by hand: M = 2, m = 1, four actors, no covariates.
// Codes: 1 change; 2 positive, 3 negative ties; 4 P/P, 5 0/0, 6 N/N dyads;
// 7..14 triples PPP, PNN, NPN, NNP, PPN, PNP, NPP, NNN; 15..18 rate
// statistics (out-degree, in-degree, reciprocity, inverse out-degree).
//
// Observation at wave 1: 1->2 +, 2->1 +, 2->3 -, 3->4 +.
// Current state:         1->2 +, 2->1 +, 1->3 -, 2->3 -, 3->2 -, 3->1 +, 4->1 -, 1->4 +.
// The pair (1,4) is missing at wave 2: it counts as no tie and keeps its
// value. The pair (4,3) is fixed at wave 1 with a tie at wave 2: a signed
// network counts it as it stands (no tie).
class HandComputedSignedState : public SignedStatisticsTest {
 protected:
  void SetUp() override {
    ModelCoreTest::SetUp();
    Project(4, 2, false, 0, 0, 0, 0);
    m_ = 1;
    spec_.CurrentPeriod = 1;
    for (auto [i, j, v] : {std::tuple{1, 2, 1}, {2, 1, 1}, {2, 3, -1}, {3, 4, 1}})
      SetObservedTieValue(i, j, 1, static_cast<int8_t>(v));
    SetTieMissing(1, 4, 2, true);
    SetTieStructural(4, 3, 1, true);
    SetObservedTieValue(4, 3, 2, 1);
    state_.assign(5, std::vector<int>(5, 0));
    for (auto [i, j, v] : {std::tuple{1, 2, 1}, {2, 1, 1}, {1, 3, -1}, {2, 3, -1}, {3, 2, -1}, {3, 1, 1},
                           {4, 1, -1}, {1, 4, 1}})
      state_[i][j] = v;
  }
  Net state_;
};

TEST_F(HandComputedSignedState, Statistics) {
  std::vector<int> codes;
  for (int code = 1; code <= 18; ++code) codes.push_back(code);
  const TPVector got = Compute(codes, state_);
  //   change: 1->3, 3->2, 3->1, 4->1 and the lost 3->4;
  //   triples: PNN (1,2,3) and (2,1,3), NNP (1,3,2), NPP (2,3,1) and (3,2,1), PPN (3,1,2);
  //   0/0 dyads {2,4} and {3,4} ({1,4} is missing);
  //   rate statistics over the senders 1 (one change), 3 (three) and 4 (one)
  //   with observed out-degrees 1, 1, 0, in-degrees 1, 1, 1, reciprocity 1, 0, 0.
  const double want[19] = {0, 5, 3, 4, 1, 2, 1, 0, 2, 0, 1, 1, 0, 2, 0, 4, 5, 1, 3};
  for (int code = 1; code <= 18; ++code) {
    EXPECT_EQ(got[code], want[code]) << "code " << code << " (" << Trimmed(spec_.StatisticLabels[code]) << ")";
  }
  EXPECT_EQ(CurrentNetwork(4), state_);
  for (int i = 1; i <= nmax; ++i) {
    const int want_degree = i == 1 ? 1 : i <= 4 ? 2 : 0;  // out-degrees 2, 2, 2, 1
    EXPECT_EQ(degrees_[static_cast<std::size_t>(i)], want_degree) << "actor " << i;
  }
}

// The actor test statistic replaces the last entry, counting the positive
// ties of the tested actors with missing pairs absent; other codes and an
// absent test value leave the entry alone.
TEST_F(HandComputedSignedState, ActorTestStatistic) {
  struct Case {
    uint8_t code;
    bool value_given;
    double want;
  };
  // Tested actors 1 and 3: positive ties 1->2 and 3->1 (1->4 is missing);
  // only 1->2 is reciprocated by a positive tie.
  const Case cases[] = {{11, true, 2}, {12, true, 1}, {11, false, 3}, {21, true, 3}};
  for (const Case& c : cases) {
    ProjectGlobals.reset();
    ProjectGlobals.TestCode = c.code;
    ProjectGlobals.TestValueGiven = c.value_given;
    ProjectGlobals.TestedActors[1] = true;
    ProjectGlobals.TestedActors[3] = true;
    const TPVector got = Compute({1, 2}, state_);
    EXPECT_EQ(got[1], 5) << int{c.code};
    EXPECT_EQ(got[2], c.want) << int{c.code} << " " << c.value_given;
    EXPECT_EQ(CurrentNetwork(4), state_);
  }
}

// Codes outside the catalogue and a period outside the stored waves give 0;
// the network is left as it was.
TEST_F(HandComputedSignedState, IndicesOutsideTheirRangesGiveZero) {
  TPVector got = Compute({2, 501, 65535, 0, 3}, state_);
  EXPECT_EQ(got[1], 3);
  EXPECT_EQ(got[2], 0);
  EXPECT_EQ(got[3], 0);
  EXPECT_EQ(got[4], 0);  // the list ends at its first 0
  EXPECT_EQ(CurrentNetwork(4), state_);
  for (int period : {0, 3, -1}) {
    m_ = period;
    got = Compute({1, 2, 3}, state_);
    EXPECT_EQ(got, TPVector{}) << period;
    EXPECT_EQ(CurrentNetwork(4), state_);
  }
}

// A variable without a range has no similarity: its sums are 0, never NaN;
// the other sums of the variable are unaffected.
TEST_F(SignedStatisticsTest, VariableWithoutRangeHasNoSimilarity) {
  Random(kShapes[1], 0);
  const Net state = CurrentNetwork(kShapes[1].n);
  const std::vector<double> expected = ExpectedByCode(Reference(spec_, m_, state));
  const int M = spec_.NumberOfWaves;
  const int first = M + 12 + 5 * kConstantDyads;  // the six sums of variable 1 follow
  spec_.VariableRanges[1] = 0;
  const TPVector got = Compute({first + 1, first + 2, first + 3, first + 4, first + 5, first + 6}, state);
  for (int kind : {1, 2, 4, 5}) EXPECT_TRUE(Close(got[kind], expected[static_cast<std::size_t>(first + kind)]));
  EXPECT_NE(expected[static_cast<std::size_t>(first + 3)], 0.0);
  EXPECT_EQ(got[3], 0.0);
  EXPECT_EQ(got[6], 0.0);
}

// The statistics routine of a state hands a signed network with several
// observations to the signed statistics.
TEST_F(SignedStatisticsTest, StateStatisticsOfASignedNetwork) {
  for (const Shape& shape : {kShapes[1], kShapes[3]}) {
    Random(shape, 2);
    const Net state = CurrentNetwork(shape.n);
    std::vector<int> codes;
    for (int code = 1; code <= std::min(count_, pmax); ++code) codes.push_back(code);
    const TPVector direct = Compute(codes, state);
    const ActorCounts direct_degrees = degrees_;
    TPVector routed;
    routed[pmax] = 99;
    ActorCounts routed_degrees{};
    StateStatistics(spec_, routed, routed_degrees, m_);
    EXPECT_EQ(routed, direct);
    EXPECT_EQ(routed_degrees, direct_degrees);
    EXPECT_NE(direct, TPVector{});
    EXPECT_EQ(CurrentNetwork(shape.n), state);
  }
}

}  // namespace
}  // namespace malvexa
