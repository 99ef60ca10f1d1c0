/*
 * Checks PseudoLikelihoodEstimate against a logistic regression worked out here independently.
 * Each test prepares a one-observation project, selects its effects with EditProject and gets
 * estimates and covariance from EstimateByPseudoLikelihood. It then rebuilds the same problem from
 * the raw network, with one row of change statistics per arc (or per pair when undirected) and the
 * tie itself as response, and passes it to LogisticRegression. The two answers must agree closely.
 * Networks, theta and covariance count from 1, while the regression's coefficients count from 0,
 * hence the shifts by one in the comparisons.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "programs/estimation/estimation_driver.h"
#include "programs/estimation/approximation/pseudo_likelihood.h"
#include "programs/estimation/tests/estimation_test_support.h"

namespace malvexa {
namespace {

using testing::AttachedProject;
using testing::CopyExample;
using testing::EditProject;
using testing::InitialiseExample;
using testing::InitialiseSingleWaveSampson;
using testing::RunTavro01;
using testing::WriteWholeFile;

using Matrix = std::vector<std::vector<double>>;

// Returns a 0/1 matrix indexed from 1, with row and column 0 unused. A value outside tieCodes
// counts as no tie, and the diagonal stays 0 whatever the file holds. A file that cannot be opened
// gives an all-zero matrix, since v starts at 0 for each cell.
Matrix ReadAdjacency(const std::string& file, int n, const std::vector<int>& tieCodes) {
  std::ifstream in(file);
  Matrix x(static_cast<std::size_t>(n) + 1, std::vector<double>(static_cast<std::size_t>(n) + 1, 0.0));
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      int v = 0;
      in >> v;
      for (int code : tieCodes) {
        if (v == code && i != j) x[i][j] = 1;
      }
    }
  }
  return x;
}

// Maximum-likelihood logistic regression by Newton-Raphson (IRLS): the
// coefficients and the inverse of the information matrix.
void LogisticRegression(const Matrix& X, const std::vector<double>& y, std::vector<double>& beta, Matrix& inverse) {
  // The number of coefficients is taken from the first row, so X must not be empty. Its columns
  // must also be linearly independent, or the elimination below meets a zero pivot.
  const std::size_t k = X[0].size();
  beta.assign(k, 0.0);
  for (int iteration = 0; iteration < 100; ++iteration) {
    std::vector<double> gradient(k, 0.0);
    Matrix information(k, std::vector<double>(k, 0.0));
    for (std::size_t r = 0; r < X.size(); ++r) {
      double eta = 0;
      for (std::size_t a = 0; a < k; ++a) eta += X[r][a] * beta[a];
      // At the start beta is 0, so mu is 0.5 for every row and each row enters the information
      // with weight 0.5 * 0.5 = 0.25.
      const double mu = 1 / (1 + std::exp(-eta));
      for (std::size_t a = 0; a < k; ++a) {
        gradient[a] += (y[r] - mu) * X[r][a];
        for (std::size_t b = 0; b < k; ++b) information[a][b] += mu * (1 - mu) * X[r][a] * X[r][b];
      }
    }
    // Gauss-Jordan inverse of the information matrix.
    Matrix aug(k, std::vector<double>(2 * k, 0.0));
    // The left half holds the information matrix and the right half the identity; once the left
    // half has been reduced to the identity, the right half is the inverse.
    for (std::size_t a = 0; a < k; ++a) {
      for (std::size_t b = 0; b < k; ++b) aug[a][b] = information[a][b];
      aug[a][k + a] = 1;
    }
    for (std::size_t c = 0; c < k; ++c) {
      // The largest remaining entry of the column is moved to the diagonal, which avoids dividing
      // by a small or zero pivot.
      std::size_t pivot = c;
      for (std::size_t r = c + 1; r < k; ++r) {
        if (std::fabs(aug[r][c]) > std::fabs(aug[pivot][c])) pivot = r;
      }
      std::swap(aug[c], aug[pivot]);
      // A copy is needed: the division below turns aug[c][c] itself into 1 part of the way through
      // the row. The factor f further down is copied for the same reason.
      const double d = aug[c][c];
      for (double& v : aug[c]) v /= d;
      for (std::size_t r = 0; r < k; ++r) {
        if (r == c) continue;
        const double f = aug[r][c];
        for (std::size_t b = 0; b < 2 * k; ++b) aug[r][b] -= f * aug[c][b];
      }
    }
    inverse.assign(k, std::vector<double>(k, 0.0));
    double change = 0;
    for (std::size_t a = 0; a < k; ++a) {
      for (std::size_t b = 0; b < k; ++b) inverse[a][b] = aug[a][k + b];
    }
    // The Newton step is the inverse information times the gradient, both taken at the beta from
    // before this update. The returned inverse therefore belongs to the previous beta, which at
    // convergence differs from the final one by less than 1e-13 in total.
    for (std::size_t a = 0; a < k; ++a) {
      double step = 0;
      for (std::size_t b = 0; b < k; ++b) step += inverse[a][b] * gradient[b];
      beta[a] += step;
      change += std::fabs(step);
    }
    if (change < 1e-13) break;
  }
}

// Keeps what the tests compare after the project and the run that produced it have gone out of
// scope.
struct PseudoResult {
  TPVector theta;
  TPMatrix covariance;
  int p = 0;
};

PseudoResult EstimateByPseudoLikelihood(const std::string& name) {
  PseudoResult result;
  AttachedProject project(name);
  NoEstimationWindow window;
  ModelCoreStatistics source;
  EstimationRun run(*project.spec, project.out, project.log, window, source);
  RunEnd end = RunEnd::kError;
  EXPECT_TRUE(StartEstimation(run, end));
  result.p = run.p;
  // result.theta enters the call below with the starting values that StartEstimation left in the
  // run, and holds the estimates afterwards.
  result.theta = run.theta;
  PseudoLikelihoodEstimate(run, run.p, true, result.theta, result.covariance);
  EXPECT_FALSE(run.error);
  run.ChkFile.Close();
  return result;
}

class PseudoLikelihoodTest : public testing::EstimationTest {};

// Directed: the pseudo-likelihood of the density and reciprocity model is
// the likelihood of a logistic regression of each tie indicator on the
// change statistics of its toggle (1 and the reverse tie).
TEST_F(PseudoLikelihoodTest, DensityAndReciprocityAgreeWithLogisticRegression) {
  InitialiseExample("sampson");
  InitialiseSingleWaveSampson();
  EditProject("single", [](ModelSpecification& spec) {
    spec.ObjectiveIncluded.fill(false);
    spec.ObjectiveIncluded[1] = true;
    spec.ObjectiveIncluded[2] = true;
    spec.ObjectiveValues[1] = 0.3;
    spec.ObjectiveValues[2] = -0.2;
    spec.Cconditional = false;
  });
  const PseudoResult pl = EstimateByPseudoLikelihood("single");
  // Only the two chosen effects may be in theta. An additional parameter would shift the positions
  // compared with beta below.
  ASSERT_EQ(pl.p, 2);

  const int n = 18;
  const Matrix x = ReadAdjacency("samplk3.dat", n, {1, 2, 3});
  Matrix X;
  std::vector<double> y;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      if (i == j) continue;
      // The row for the arc from i to j holds the constant and the reverse arc x[j][i]. Ordered
      // pairs without the diagonal give 18 * 17 = 306 rows.
      X.push_back({1.0, x[j][i]});
      y.push_back(x[i][j]);
    }
  }
  std::vector<double> beta;
  Matrix inverse;
  LogisticRegression(X, y, beta, inverse);
  EXPECT_NEAR(pl.theta[1], beta[0], 1e-6);
  EXPECT_NEAR(pl.theta[2], beta[1], 1e-6);
  for (int a = 0; a < 2; ++a) {
    for (int b = 0; b < 2; ++b) {
      // The tolerance is scaled by the diagonal element of the row, so an off-diagonal element
      // close to 0 is not held to a vanishing tolerance.
      EXPECT_NEAR(pl.covariance[a + 1][b + 1], inverse[a][b], 1e-6 * std::fabs(inverse[a][a])) << a << "," << b;
    }
  }
}

// Undirected: one term per pair; the 2-star change statistic of a pair is
// the number of other edges at its two ends.
TEST_F(PseudoLikelihoodTest, SymmetricDensityAndStarsAgreeWithLogisticRegression) {
  const int n = 12;
  Matrix x(n + 1, std::vector<double>(n + 1, 0.0));
  std::ostringstream data;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      // Working with the smaller and larger index makes the matrix symmetric. Pair (1, 4) is tied
      // because 4 + 1 + 4 = 9 is divisible by 3, pair (1, 2) because its indices are adjacent, and
      // pair (1, 3) gives 7 and stays untied.
      const int a = std::min(i, j);
      const int b = std::max(i, j);
      const bool tie = i != j && ((a * b + a + b) % 3 == 0 || b - a == 1);
      x[i][j] = tie ? 1 : 0;
      data << (tie ? 1 : 0) << (j < n ? " " : "\n");
    }
  }
  WriteWholeFile("edges.dat", data.str());
  WriteWholeFile("edges.IN", "@1 [General information]\n1     [observations]\n12    [actors]\n1\n0\n0\n0\n0\n0\n0\n"
                             "@2 [Network files]\nedges.dat\n1 [edge]\n\nedges\n");
  testing::ResetProgramState();
  RunTavro01("edges");
  EditProject("edges", [](ModelSpecification& spec) {
    // The regression below has one row per pair, so the project must be recorded as symmetric. A
    // failing assertion here leaves only the lambda, before the effects are changed, and not the
    // test itself.
    ASSERT_TRUE(spec.Symmetric);
    spec.ObjectiveIncluded.fill(false);
    spec.ObjectiveIncluded[1] = true;
    spec.ObjectiveIncluded[3] = true;
    spec.ObjectiveValues[1] = 0.0;
    spec.ObjectiveValues[3] = 0.0;
    spec.Cconditional = false;
  });
  const PseudoResult pl = EstimateByPseudoLikelihood("edges");
  ASSERT_EQ(pl.p, 2);

  std::vector<double> degree(n + 1, 0.0);
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) degree[i] += x[i][j];
  }
  Matrix X;
  std::vector<double> y;
  // Taking j below i visits each pair once, which gives 12 * 11 / 2 = 66 rows.
  for (int i = 2; i <= n; ++i) {
    for (int j = 1; j < i; ++j) {
      // The pair's own edge is counted in both degrees, so it is taken off twice. With degrees 4
      // and 3 and an edge between them, 4 + 3 - 2 = 5 other edges remain; without that edge all 7
      // count.
      X.push_back({1.0, degree[i] + degree[j] - 2 * x[i][j]});
      y.push_back(x[i][j]);
    }
  }
  std::vector<double> beta;
  Matrix inverse;
  LogisticRegression(X, y, beta, inverse);
  // The star statistic is large beside the constant; the minimiser still
  // reaches the exact maximum.
  EXPECT_NEAR(pl.theta[1], beta[0], 1e-6);
  EXPECT_NEAR(pl.theta[2], beta[1], 1e-6);

  // Density alone: the logit of the share of pairs that are edges.
  EditProject("edges", [](ModelSpecification& spec) { spec.ObjectiveIncluded[3] = false; });
  const PseudoResult density = EstimateByPseudoLikelihood("edges");
  ASSERT_EQ(density.p, 1);
  double edges = 0;
  for (double v : y) edges += v;
  const double pairs = static_cast<double>(y.size());
  // The network built above has 23 edges among 66 pairs, so the estimate should be log(23 / 43),
  // about -0.626, and its variance 66 / (23 * 43), about 0.067.
  EXPECT_NEAR(density.theta[1], std::log(edges / (pairs - edges)), 1e-6);
  EXPECT_NEAR(density.covariance[1][1], pairs / (edges * (pairs - edges)), 1e-6 * density.covariance[1][1]);
}

// The change of a one-observation statistic when the arc (i, j) is added
// to x without it, counted from its definition: arcs, reciprocated pairs,
// out- and in-2-stars, transitive triplets (i -> j closing or opening a
// two-path in each of its three roles) and 3-cycles.
double ChangeStatistic(const Matrix& x, int n, int i, int j, int code) {
  double count = 0;
  for (int k = 1; k <= n; ++k) {
    // Leaving out i and j keeps the arc itself out of the count, so the result is the same whether
    // or not x contains it.
    if (k == i || k == j) continue;
    switch (code) {
      case 3: count += x[i][k]; break;
      case 4: count += x[k][j]; break;
      // In order: the arc closes i -> k -> j, is the first leg of i -> j -> k closed by i -> k, or
      // is the second leg of k -> i -> j closed by k -> j.
      case 6: count += x[i][k] * x[k][j] + x[i][k] * x[j][k] + x[k][i] * x[k][j]; break;
      case 7: count += x[j][k] * x[k][i]; break;
      default: break;
    }
  }
  if (code == 1) return 1;
  if (code == 2) return x[j][i];
  return count;
}

void InitialiseSingleWaveColeman() {
  CopyExample("coleman");
  WriteWholeFile("col.IN", "@1 [General information]\n1     [observations]\n73    [actors]\n1\n0\n0\n0\n0\n0\n0\n"
                           "@2 [Network files]\ncoleman1.dat\n1 [friend]\n\nfriendship\n");
  testing::ResetProgramState();
  RunTavro01("col");
  testing::ResetProgramState();
}

// Correlated statistics on one Coleman wave: the pseudo-likelihood estimate
// is the maximum of the logistic regression of each arc on its change
// statistics, and its covariance the inverse information, to the precision of
// the exact optimum.
TEST_F(PseudoLikelihoodTest, ColemanModelsAgreeWithLogisticRegressionToTheOptimum) {
  InitialiseSingleWaveColeman();
  const int n = 73;
  const Matrix x = ReadAdjacency("coleman1.dat", n, {1});
  // The codes must be in ascending order: the project receives them only as flags, whereas the
  // columns of X follow this list, and the two are compared position by position.
  const std::vector<std::vector<int>> models = {{1, 2, 3, 4}, {1, 2, 6}, {1, 2, 7}, {1, 2, 3, 4, 6, 7}};
  for (const auto& codes : models) {
    std::string name;
    for (int code : codes) name += std::to_string(code) + " ";
    SCOPED_TRACE("effects " + name);
    EditProject("col", [&](ModelSpecification& spec) {
      // Every model edits the same project, so the effects and starting values of the one before
      // are cleared first.
      spec.ObjectiveIncluded.fill(false);
      for (int code : codes) spec.ObjectiveIncluded[code] = true;
      spec.ObjectiveValues.fill(0.0);
      spec.ObjectiveValues[1] = -3.7;
      spec.Cconditional = false;
    });
    const PseudoResult pl = EstimateByPseudoLikelihood("col");
    ASSERT_EQ(pl.p, static_cast<int>(codes.size()));

    Matrix X;
    std::vector<double> y;
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) {
        if (i == j) continue;
        std::vector<double> row;
        // Each of the 73 * 72 = 5256 ordered pairs gives one row, with a column for each effect of
        // the model.
        for (int code : codes) row.push_back(ChangeStatistic(x, n, i, j, code));
        X.push_back(row);
        y.push_back(x[i][j]);
      }
    }
    std::vector<double> beta;
    Matrix inverse;
    LogisticRegression(X, y, beta, inverse);
    for (std::size_t a = 0; a < codes.size(); ++a) {
      EXPECT_NEAR(pl.theta[static_cast<int>(a) + 1], beta[a], 1e-6) << "parameter " << a + 1;
      for (std::size_t b = 0; b < codes.size(); ++b) {
        EXPECT_NEAR(pl.covariance[static_cast<int>(a) + 1][static_cast<int>(b) + 1], inverse[a][b],
                    1e-6 * std::fabs(inverse[a][a]))
            << a + 1 << "," << b + 1;
      }
    }
  }
}

}  // namespace
}  // namespace malvexa
