#include "programs/estimation/approximation/score_tests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lib/project/data_arrays.h"
#include "platform/test_support/temp_dir.h"
#include "programs/estimation/tests/estimation_test_support.h"

namespace malvexa {
namespace {

// A hand-filled phase-3 state of three parameters: a positive definite
// covariance S of the statistics, a non-symmetric derivative matrix D and
// mean deviations d.
struct State {
  TPMatrix S, D;
  TPVector d;
  State() {
    const double s[3][3] = {{2.0, 0.6, 0.3}, {0.6, 1.5, -0.4}, {0.3, -0.4, 1.2}};
    const double dm[3][3] = {{1.8, 0.5, 0.2}, {0.7, 1.4, -0.3}, {0.1, -0.5, 1.1}};
    const double dv[3] = {0.25, -0.4, 0.9};
    for (int a = 0; a < 3; ++a) {
      d[a + 1] = dv[a];
      for (int b = 0; b < 3; ++b) {
        S[a + 1][b + 1] = s[a][b];
        D[a + 1][b + 1] = dm[a][b];
      }
    }
  }
};

using Mat = std::vector<std::vector<double>>;

// Plain Gauss-Jordan inverse, independent of the library's LU routine.
Mat Inverse(Mat m) {
  const std::size_t n = m.size();
  Mat r(n, std::vector<double>(n, 0.0));
  for (std::size_t i = 0; i < n; ++i) r[i][i] = 1;
  for (std::size_t c = 0; c < n; ++c) {
    std::size_t pivot = c;
    for (std::size_t i = c + 1; i < n; ++i)
      if (std::fabs(m[i][c]) > std::fabs(m[pivot][c])) pivot = i;
    std::swap(m[c], m[pivot]);
    std::swap(r[c], r[pivot]);
    const double f = m[c][c];
    for (std::size_t j = 0; j < n; ++j) {
      m[c][j] /= f;
      r[c][j] /= f;
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (i == c) continue;
      const double g = m[i][c];
      for (std::size_t j = 0; j < n; ++j) {
        m[i][j] -= g * m[c][j];
        r[i][j] -= g * r[c][j];
      }
    }
  }
  return r;
}

Mat Block(const TPMatrix& m, const std::vector<int>& rows, const std::vector<int>& cols) {
  Mat b(rows.size(), std::vector<double>(cols.size()));
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (std::size_t j = 0; j < cols.size(); ++j) b[i][j] = m[rows[i]][cols[j]];
  return b;
}

Mat Mul(const Mat& a, const Mat& b) {
  Mat r(a.size(), std::vector<double>(b.empty() ? 0 : b[0].size(), 0.0));
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t k = 0; k < b.size(); ++k)
      for (std::size_t j = 0; j < r[i].size(); ++j) r[i][j] += a[i][k] * b[k][j];
  return r;
}

Mat Transpose(const Mat& a) {
  Mat r(a.empty() ? 0 : a[0].size(), std::vector<double>(a.size()));
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t j = 0; j < a[i].size(); ++j) r[j][i] = a[i][j];
  return r;
}

// The score statistic written from its meaning: the efficient score of the
// tested statistics s = d_t - A d_n with A = D_tn D_nn^-1, whose covariance
// is G S G' for G = [I, -A] (moment estimation), or D_tt - A D_nt under
// maximum likelihood; c = s' V^-1 s.
double ReferenceScore(const State& st, const std::vector<int>& t, const std::vector<int>& n, bool maxlike) {
  const Mat A = Mul(Block(st.D, t, n), Inverse(Block(st.D, n, n)));
  Mat s(t.size(), std::vector<double>(1));
  for (std::size_t a = 0; a < t.size(); ++a) {
    s[a][0] = st.d[t[a]];
    if (!maxlike)
      for (std::size_t k = 0; k < n.size(); ++k) s[a][0] -= A[a][k] * st.d[n[k]];
  }
  Mat V;
  if (maxlike) {
    V = Block(st.D, t, t);
    const Mat ADnt = Mul(A, Block(st.D, n, t));
    for (std::size_t a = 0; a < t.size(); ++a)
      for (std::size_t b = 0; b < t.size(); ++b) V[a][b] -= ADnt[a][b];
  } else {
    std::vector<int> all = t;
    all.insert(all.end(), n.begin(), n.end());
    Mat G(t.size(), std::vector<double>(all.size(), 0.0));
    for (std::size_t a = 0; a < t.size(); ++a) {
      G[a][a] = 1;
      for (std::size_t k = 0; k < n.size(); ++k) G[a][t.size() + k] = -A[a][k];
    }
    V = Mul(Mul(G, Block(st.S, all, all)), Transpose(G));
  }
  return Mul(Mul(Transpose(s), Inverse(V)), s)[0][0];
}

ParameterFlags Flags(const std::vector<int>& tested) {
  ParameterFlags f{};
  for (int k : tested) f[k] = true;
  return f;
}

TEST(ScoreTestTest, StatisticEqualsAnIndependentComputation) {
  struct Case {
    std::vector<int> t, n;
    bool maxlike;
  };
  const Case cases[] = {
      {{2}, {1, 3}, false}, {{1, 3}, {2}, false}, {{3}, {1, 2}, true}, {{1, 2}, {3}, true}, {{1, 2, 3}, {}, false}};
  // Under maximum likelihood D is an information matrix, so symmetric.
  const State plain;
  State symmetric;
  for (int a = 1; a <= 3; ++a)
    for (int b = 1; b < a; ++b) symmetric.D[a][b] = symmetric.D[b][a];
  for (const Case& k : cases) {
    const State& st = k.maxlike ? symmetric : plain;
    const int v = static_cast<int>(k.t.size());
    const int u = static_cast<int>(k.n.size());
    double oneSided = 0;
    bool possible = false;
    const double c = GeneralisedScoreTest(u, v, 3, oneSided, k.maxlike, st.S, st.D, st.d, Flags(k.t), possible);
    ASSERT_TRUE(possible);
    const double expected = ReferenceScore(st, k.t, k.n, k.maxlike);
    EXPECT_NEAR(c, expected, 1e-10 * std::max(1.0, expected)) << "tested " << k.t[0] << " of " << v;
    EXPECT_GE(c, 0.0);
    if (v == 1) {
      // The signed root of c, negative when the score lies above its target.
      EXPECT_NEAR(oneSided * oneSided, expected, 1e-10);
    }
  }
}

TEST(ScoreTestTest, ZeroScoreOrSingularCovarianceIsNotPossible) {
  const State st;
  double oneSided = 1;
  bool possible = true;
  TPVector zero;
  double c = GeneralisedScoreTest(2, 1, 3, oneSided, false, st.S, st.D, zero, Flags({2}), possible);
  EXPECT_FALSE(possible);
  EXPECT_EQ(c, 0.0);
  EXPECT_EQ(oneSided, 0.0);

  // Statistics without variance: V is 0.
  TPMatrix noVariance;
  possible = true;
  c = GeneralisedScoreTest(2, 1, 3, oneSided, false, noVariance, st.D, st.d, Flags({2}), possible);
  EXPECT_FALSE(possible);
  EXPECT_EQ(c, 0.0);

  // A singular block of the estimated parameters.
  TPMatrix singular = st.D;
  for (int b = 1; b <= 3; ++b) singular[3][b] = singular[1][b];
  possible = true;
  c = GeneralisedScoreTest(2, 1, 3, oneSided, false, st.S, singular, st.d, Flags({2}), possible);
  EXPECT_FALSE(possible);
}

TEST(ScoreTestTest, SeparateTestsLeaveTheOtherTestedParameterOut) {
  const State st;
  // Only the upper triangle of S counts: the lower one is overwritten.
  State spoiled;
  spoiled.S[2][1] = 99;
  spoiled.S[3][1] = -7;
  ScoreTestResults r;
  ScoreTests(false, 3, Flags({1, 3}), false, false, spoiled.S, st.D, st.d, r);
  ASSERT_EQ(r.v, 2);
  ASSERT_TRUE(r.possible[0] && r.possible[1] && r.possible[2]);
  EXPECT_NEAR(r.c[0], ReferenceScore(st, {1, 3}, {2}, false), 1e-10);
  // Parameter 1 alone: the problem without parameter 3.
  for (const auto& [index, keep] : {std::pair{1, 1}, std::pair{2, 3}}) {
    const int other = keep == 1 ? 3 : 1;
    const std::vector<int> positions = other == 3 ? std::vector<int>{1, 2} : std::vector<int>{2, 3};
    State small;
    for (int a = 0; a < 2; ++a) {
      small.d[a + 1] = st.d[positions[a]];
      for (int b = 0; b < 2; ++b) {
        small.S[a + 1][b + 1] = st.S[positions[a]][positions[b]];
        small.D[a + 1][b + 1] = st.D[positions[a]][positions[b]];
      }
    }
    const int t = keep == 1 ? 1 : 2;
    const int n = keep == 1 ? 2 : 1;
    EXPECT_NEAR(r.c[index], ReferenceScore(small, {t}, {n}, false), 1e-10) << index;
  }
  // One-step estimates: minus D^-1 d.
  std::vector<int> all{1, 2, 3};
  const Mat Dinv = Inverse(Block(st.D, all, all));
  ASSERT_TRUE(r.oneStepPossible);
  for (int a = 0; a < 3; ++a) {
    double step = 0;
    for (int b = 0; b < 3; ++b) step -= Dinv[a][b] * st.d[b + 1];
    EXPECT_NEAR(r.oneStep[a + 1], step, 1e-10);
  }
}

TEST(ScoreTestTest, BayesianAndHomogeneityCounts) {
  int v = 0, u = 0;
  EXPECT_FALSE(CountTestedParameters(true, v, u, 4, Flags({1, 2}), false));
  EXPECT_EQ(v, 0);
  EXPECT_EQ(u, 4);
  EXPECT_TRUE(CountTestedParameters(false, v, u, 4, Flags({1, 2}), false));
  EXPECT_EQ(v, 2);
  EXPECT_EQ(u, 2);
  EXPECT_TRUE(CountTestedParameters(false, v, u, 4, Flags({1, 4}), true));
  EXPECT_EQ(v, 1);
  EXPECT_EQ(u, 3);
}

std::string ReadAll(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  std::string clean;
  for (char ch : s)
    if (ch != '\r') clean += ch;
  return clean;
}

class ScoreReportTest : public testing::EstimationTest {};

TEST_F(ScoreReportTest, ReportShowsStatisticPValueAndOneStepEstimates) {
  const State st;
  ScoreTestResults r;
  ScoreTests(false, 3, Flags({1, 3}), false, false, st.S, st.D, st.d, r);
  std::array<std::string, pmax + 1> labels;
  labels[1] = "outdegree (density)";
  labels[2] = "reciprocity";
  labels[3] = "transitive triplets";
  TPVector estimates;
  estimates[1] = -1.5;
  estimates[2] = 0.75;
  estimates[3] = 0.0;
  {
    TextFile file("report.txt");
    file.Rewrite();
    WriteScoreTests(r, file, false, estimates, 0, 0, labels, Flags({1, 3}), 3);
    file.Close();
  }
  const std::string text = ReadAll("report.txt");
  EXPECT_NE(text.find("Generalised score test <c>\n--------------------------\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" (2)   transitive triplets"), std::string::npos) << text;
  EXPECT_NE(text.find("Joint test:\n-----------\n"), std::string::npos);
  // Two degrees of freedom: p = exp(-c / 2).
  const double p2 = std::exp(-r.c[0] / 2);
  char expected[120];
  std::snprintf(expected, sizeof expected, "   c = %8.4f   d.f. = 2   p-value ", r.c[0]);
  std::string line = expected;
  if (p2 < 0.0001) {
    line += "< 0.0001";
  } else {
    std::snprintf(expected, sizeof expected, "= %8.4f", p2);
    line += expected;
  }
  EXPECT_NE(text.find(line + "\n"), std::string::npos) << line << "\n" << text;
  // One degree of freedom: p = erfc(sqrt(c / 2)).
  std::snprintf(expected, sizeof expected, "   c = %8.4f   d.f. = 1   p-value = %8.4f", r.c[2],
                std::erfc(std::sqrt(r.c[2] / 2)));
  EXPECT_NE(text.find(std::string(expected) + "\n"), std::string::npos) << expected << "\n" << text;
  // The separate blocks: an empty line between them, and the last one
  // followed by the line of three blanks and the rule.
  std::snprintf(expected, sizeof expected, " - one-sided (normal variate): %8.4f\n\n(2) tested separately:\n",
                r.oneSided[1]);
  EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  std::snprintf(expected, sizeof expected, " - one-sided (normal variate): %8.4f\n   \n%s\n", r.oneSided[2],
                std::string(48, '_').c_str());
  EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  std::snprintf(expected, sizeof expected, "%-50s%8.4f\n", "reciprocity", 0.75 + r.oneStep[2]);
  EXPECT_NE(text.find(expected), std::string::npos) << expected;

  // A score that is all zero: the line says the test is not possible.
  ScoreTestResults none;
  ScoreTests(false, 3, Flags({2}), false, false, st.S, st.D, TPVector{}, none);
  {
    TextFile file("report2.txt");
    file.Rewrite();
    WriteScoreTests(none, file, false, estimates, 0, 0, labels, Flags({2}), 3);
    file.Close();
  }
  const std::string text2 = ReadAll("report2.txt");
  EXPECT_NE(text2.find("Test not possible"), std::string::npos) << text2;
  EXPECT_EQ(text2.find("   c = "), std::string::npos) << text2;
}

TEST_F(ScoreReportTest, MatlabFileHoldsTheJointAndSeparateStatistics) {
  const State st;
  ScoreTestResults r;
  ScoreTests(false, 3, Flags({1, 2, 3}), false, false, st.S, st.D, st.d, r);
  {
    TextFile old("projScore.m");
    old.Rewrite();
    old.WriteLn("old contents");
    old.Close();
  }
  WriteScoreFile("proj", r);
  const std::string text = ReadAll("projScore.m");
  ASSERT_EQ(text.rfind("x = [", 0), 0u) << text;
  const std::string values = text.substr(5, text.find(']') - 5);
  ASSERT_EQ(values.size(), 4u * 20u) << text;
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(std::stod(values.substr(20 * k, 20)), r.c[k], 1e-9) << k;
  EXPECT_NE(text.find("]\nhist(x,1)\ntitle('Test statistic <c>')\nxlabel('value of <c>')\nylabel('frequency')"),
            std::string::npos);
  EXPECT_EQ(text.back(), ')');
}

// Eleven waves and tie values above 1: every wave from 2 on counts, and any
// positive value is a tie.
TEST_F(ScoreReportTest, SpecifiedActorStatisticCountsEveryLaterWave) {
  ModelSpecification spec;
  const int n = 5;
  const int waves = 11;
  spec.NumberOfActors = n;
  spec.NumberOfWaves = waves;
  DataArrays.ObservedNets.Resize({waves + 1, n + 1, n + 1});
  std::mt19937 random(20261212);
  std::uniform_int_distribution<int> value(0, 3);
  std::vector<std::vector<std::vector<int>>> x(waves + 1, std::vector<std::vector<int>>(n + 1, std::vector<int>(n + 1, 0)));
  for (int w = 1; w <= waves; ++w)
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) {
        const int v = i == j ? 0 : value(random) * (w >= 10 ? 4 : 1);  // up to 12 from wave 10 on
        x[w][i][j] = v;
        SetObservedTieValue(i, j, w, static_cast<int8_t>(v));
      }
  ProjectGlobals.TestedActors.fill(false);
  ProjectGlobals.TestedActors[2] = true;
  ProjectGlobals.TestedActors[5] = true;
  int sent = 0;
  int reciprocated = 0;
  for (int w = 2; w <= waves; ++w)
    for (int j : {2, 5})
      for (int i = 1; i <= n; ++i) {
        sent += x[w][j][i] > 0 ? 1 : 0;
        reciprocated += x[w][j][i] > 0 && x[w][i][j] > 0 ? 1 : 0;
      }
  EXPECT_EQ(SpecifiedActorStatistic(spec, 11), sent);
  EXPECT_EQ(SpecifiedActorStatistic(spec, 12), reciprocated);
  // Waves 10 and 11 alone change the count when their ties are removed.
  for (int w = 10; w <= 11; ++w)
    for (int i = 1; i <= n; ++i) SetObservedTieValue(2, i, w, 0);
  int lost = 0;
  for (int w = 10; w <= 11; ++w)
    for (int i = 1; i <= n; ++i) lost += x[w][2][i] > 0 ? 1 : 0;
  ASSERT_GT(lost, 0);
  EXPECT_EQ(SpecifiedActorStatistic(spec, 11), sent - lost);
}

// One observation: the network the model is fitted to is that one wave, so
// its ties are counted (there is no later wave).
TEST_F(ScoreReportTest, SpecifiedActorStatisticOfOneObservationCountsItsWave) {
  ModelSpecification spec;
  const int n = 6;
  spec.NumberOfActors = n;
  spec.NumberOfWaves = 1;
  DataArrays.ObservedNets.Resize({2, n + 1, n + 1});
  // Actor 3 sends ties to 1, 2 and 5; 1 and 5 send back; 4 sends to 2 only.
  const int ties[][2] = {{3, 1}, {3, 2}, {3, 5}, {1, 3}, {5, 3}, {4, 2}, {2, 6}};
  for (const auto& t : ties) SetObservedTieValue(t[0], t[1], 1, 1);
  ProjectGlobals.TestedActors.fill(false);
  ProjectGlobals.TestedActors[3] = true;
  ProjectGlobals.TestedActors[4] = true;
  EXPECT_EQ(SpecifiedActorStatistic(spec, 11), 4);
  EXPECT_EQ(SpecifiedActorStatistic(spec, 12), 2);
}

// Columns scaled to length 1, [[1, r], [r, 1]] has the eigenvalues
// (1 +- r) / sqrt(1 + r^2), so the condition number (1 + r) / (1 - r); the
// tested and excluded parameters are left out of the estimates' matrix.
TEST_F(ScoreReportTest, InstabilityAnalysisReportsConditionNumbers) {
  TPMatrix cov, S;
  const double r = 0.5;
  // Parameters 1 and 3 kept (correlation r, unequal variances), 2 tested,
  // 4 excluded. Normalising the columns alone would leave a non-symmetric
  // matrix, which the symmetric eigen-solver misreads.
  cov[1][1] = 4;
  cov[3][3] = 0.25;
  cov[1][3] = cov[3][1] = r * 2 * 0.5;
  cov[2][2] = 100;
  cov[4][4] = 0.01;
  cov[1][2] = cov[2][1] = 15;
  const double q = 0.2;
  // Equicorrelated statistics with standard deviations 1, 2, 3, 4.
  for (int k = 1; k <= 4; ++k)
    for (int l = 1; l <= 4; ++l) S[k][l] = (k == l ? 1.0 : q) * k * l;
  {
    TextFile log("instability.txt");
    log.Rewrite();
    InstabilityAnalysis(4, Flags({2}), Flags({4}), S, log, cov);
    log.Close();
  }
  const std::string text = ReadAll("instability.txt");
  char line[80];
  std::snprintf(line, sizeof line, "Condition number = %.4f \n", (1 + r) / (1 - r));
  const auto first = text.find("Covariance matrix of parameter estimates:");
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.find(line, first), text.find("Condition number", first)) << text;
  // Equicorrelated 4 x 4: eigenvalues 1 + 3q and 1 - q (scaled alike).
  std::snprintf(line, sizeof line, "Condition number = %.4f \n", (1 + 3 * q) / (1 - q));
  const auto second = text.find("Covariance matrix of X:");
  ASSERT_NE(second, std::string::npos) << text;
  EXPECT_EQ(text.find(line, second), text.find("Condition number", second)) << text;
  // A covariance matrix has no negative eigenvalue.
  EXPECT_EQ(text.find("  -"), std::string::npos) << text;
  EXPECT_NE(text.find("Instability analysis\n--------------------\n"), std::string::npos);
  EXPECT_NE(text.find("Date and time: "), std::string::npos);
}

// Nothing to compute is said as such, not as a condition number of 0 with
// no eigenvalues; a singular matrix has no finite condition number.
TEST_F(ScoreReportTest, InstabilityAnalysisOfNoParameterAndOfASingularMatrix) {
  TPMatrix cov, S;
  cov[1][1] = cov[2][2] = 1;
  // Statistics 1 and 2 move together exactly.
  S[1][1] = S[2][2] = S[1][2] = S[2][1] = 4;
  {
    TextFile log("instability.txt");
    log.Rewrite();
    InstabilityAnalysis(2, Flags({1}), Flags({2}), S, log, cov);
    log.Close();
  }
  const std::string text = ReadAll("instability.txt");
  const auto first = text.find("Covariance matrix of parameter estimates:\n\n");
  const auto second = text.find("Covariance matrix of X:");
  ASSERT_NE(first, std::string::npos) << text;
  ASSERT_NE(second, std::string::npos) << text;
  const std::string estimates = text.substr(first, second - first);
  EXPECT_NE(estimates.find("(No parameter is left to analyse.)"), std::string::npos) << text;
  EXPECT_EQ(estimates.find("Condition number"), std::string::npos) << text;
  EXPECT_EQ(estimates.find("Eigen values"), std::string::npos) << text;
  EXPECT_NE(text.find("Condition number = infinite (the matrix is singular)", second), std::string::npos) << text;
  EXPECT_EQ(text.find("Condition number = 0.0000"), std::string::npos) << text;
}

}  // namespace
}  // namespace malvexa
