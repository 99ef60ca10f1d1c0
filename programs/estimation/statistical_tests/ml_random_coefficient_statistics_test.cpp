// Maximum likelihood with an actor-dependent random coefficient, as tavro07
// runs it: on panels simulated with a known variance of the actors'
// out-degree coefficients, the estimated variance lies within two standard
// errors of the truth; and on a panel whose exact likelihood can be
// computed, the estimates and standard errors are those of that likelihood.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <memory>
#include <numbers>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "programs/estimation/estimation_driver.h"
#include "programs/estimation/statistical_tests/estimation_support.h"
#include "programs/estimation/statistical_tests/panel_simulation.h"

namespace malvexa::testing {
namespace {

constexpr int kOutdegree = 1;
using Network = std::vector<std::vector<int>>;

// The first number on the first non-empty line after the last line that
// begins with label; NaN when there is none.
double NumberAfter(const std::string& report, const std::string& label) {
  const std::vector<std::string> lines = SplitLines(report);
  std::size_t at = lines.size();
  for (std::size_t l = 0; l < lines.size(); ++l) {
    if (lines[l].rfind(label, 0) == 0) at = l;
  }
  for (std::size_t l = at + 1; l < lines.size(); ++l) {
    std::istringstream words(lines[l]);
    double value = 0;
    if (words >> value) return value;
  }
  return std::nan("");
}

// A two-wave panel of n actors: a random first network of density 0.2, then
// one period of rate 5 with out-degree weight -1.2 + offset[i] for actor i
// and reciprocity 1.5; written as the maximum-likelihood project "panel"
// with a random coefficient of the out-degree (three subphases, 300 phase-3
// iterations and a multiplication factor of 1 keep the run short).
void WritePanel(const std::vector<double>& offsets, int n, std::mt19937& rng, int seed) {
  std::uniform_real_distribution<double> uniform(0, 1);
  Network first(n + 1, std::vector<int>(n + 1, 0));
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) first[i][j] = i != j && uniform(rng) < 0.2;
  }
  Network second = first;
  SimulatePeriod(n, 5.0, -1.2, 1.5, offsets, second, rng);
  WriteTwoWaveProject("panel", n, first, second);
  EditProject("panel", [&](ModelSpecification& spec) {
    spec.Cconditional = false;
    spec.Maxlike = true;
    spec.Bayesian = false;
    spec.ObjectiveRandom[kOutdegree] = true;
    spec.Subphases = 3;
    spec.Phase3Iterations = 300;
    spec.MultiplicationFactor = 1.0;
    spec.RandomSeed = seed;
  });
}

// Each panel draws its 20 actors' offsets with variance 1. Each estimate
// must carry information (a positive standard error below 2.5: with 20
// actors and a few changes each, the variance is known only roughly), and the
// mean of the two estimates must lie within two of its standard errors (sqrt(se1^2 + se2^2) / 2) of the truth, which a sound
// estimator does with probability about 0.95. An update that does not
// approximate the likelihood equation (Sigma growing by the outer products
// at every step, or shrinking to 0) ends far outside.
TEST(MaximumLikelihoodWithRandomCoefficients, EstimatedVarianceCoversTheTruth) {
  constexpr int kActors = 20;
  constexpr double kVariance = 1.0;
  constexpr int kPanels = 2;
  double sum = 0;
  double squaredErrors = 0;
  for (int r = 0; r < kPanels; ++r) {
    SCOPED_TRACE("panel " + std::to_string(r));
    std::mt19937 rng(5200 + r);
    std::normal_distribution<double> normal(0.0, std::sqrt(kVariance));
    std::vector<double> offsets(kActors + 1, 0.0);
    for (int i = 1; i <= kActors; ++i) offsets[i] = normal(rng);
    TempDir dir;
    WritePanel(offsets, kActors, rng, 611 + r);
    const RunEnd end = DriverRun("panel", true);
    const std::string out = ReadWholeFile("panel.out");
    ASSERT_EQ(end, RunEnd::kRegular) << out;
    EXPECT_TRUE(Contains(out, "Maximum Likelihood."));
    const double variance = NumberAfter(out, "Covariance matrix of actor-dependent random effects:");
    const double se = NumberAfter(out, "...and associated standard errors (from the joint information");
    ASSERT_TRUE(std::isfinite(variance)) << out;
    ASSERT_TRUE(se > 0) << out;
    std::printf("panel %d: variance of the out-degree coefficients %.3f, estimate %.3f (s.e. %.3f)\n", r, kVariance,
                variance, se);
    EXPECT_LT(se, 2.5);
    sum += variance;
    squaredErrors += se * se;
  }
  const double mean = sum / kPanels;
  const double se = std::sqrt(squaredErrors) / kPanels;
  std::printf("mean estimate %.3f (s.e. %.3f), true variance %.3f\n", mean, se, kVariance);
  EXPECT_LT(std::fabs(mean - kVariance), 2 * se);
}

}  // namespace
}  // namespace malvexa::testing

namespace malvexa::testing {
namespace {

// The exact likelihood of a two-wave panel under the out-degree model with
// an actor-specific out-degree weight beta + b_i, b_i ~ N(0, v), and the
// option of not changing: actors do not depend on each other, and within an
// actor's row all alters are alike, so the row's law is that of the pair
// (u original ties still there, w new ties), a small Markov chain solved by
// uniformisation. The b_i are integrated out on a fine grid of the normal
// law. Written apart from the estimation program.
class ExactOutdegreeLikelihood {
 public:
  ExactOutdegreeLikelihood(const Network& x, const Network& y, int n) : n_(n) {
    for (int i = 1; i <= n; ++i) {
      Row row;
      for (int j = 1; j <= n; ++j) {
        if (j == i) continue;
        row.d0 += x[i][j];
        row.kept += x[i][j] && y[i][j];
        row.created += !x[i][j] && y[i][j];
      }
      rows_.push_back(row);
    }
  }

  // log L(lambda, beta, v).
  double LogLikelihood(double lambda, double beta, double v) const {
    constexpr int kNodes = 71;
    constexpr double kStep = 0.2;
    std::vector<double> actorLikelihood(rows_.size(), 0.0);
    std::vector<double> end;
    for (int g = 0; g < kNodes; ++g) {
      const double z = -7.0 + kStep * g;
      const double w = kStep * std::exp(-z * z / 2) / std::sqrt(2 * std::numbers::pi);
      const double b = beta + std::sqrt(std::max(v, 0.0)) * z;
      // One end distribution for all the rows that start at the same
      // out-degree.
      for (int d0 = 0; d0 < n_; ++d0) {
        bool any = false;
        for (const Row& row : rows_) any = any || row.d0 == d0;
        if (!any) continue;
        EndDistribution(d0, lambda, b, end);
        for (std::size_t r = 0; r < rows_.size(); ++r) {
          const Row& row = rows_[r];
          if (row.d0 != d0) continue;
          const int W = n_ - 1 - d0;
          actorLikelihood[r] += w * end[static_cast<std::size_t>(row.kept) * (W + 1) + row.created] /
                                (Binomial(d0, row.kept) * Binomial(W, row.created));
        }
      }
    }
    double total = 0;
    for (double l : actorLikelihood) total += std::log(l);
    return total;
  }

 private:
  struct Row {
    int d0 = 0;
    int kept = 0;
    int created = 0;
  };

  // The law at the end of the period of (u, w), from (d0, 0), in `result`
  // at u * (W + 1) + w with W = n - 1 - d0; the probability of one
  // configuration of the end state is that divided by the number of
  // configurations of (u, w).
  void EndDistribution(int d0, double lambda, double beta, std::vector<double>& result) const {
    const int M = n_ - 1;
    const int U = d0;
    const int W = M - d0;
    const auto index = [W](int u, int w) { return static_cast<std::size_t>(u) * (W + 1) + w; };
    std::vector<double> p((U + 1) * static_cast<std::size_t>(W + 1), 0.0), next(p.size());
    result.assign(p.size(), 0.0);
    p[index(U, 0)] = 1;
    const double up = std::exp(beta);
    const double down = std::exp(-beta);
    // Poisson(lambda) weights of the number of opportunities.
    double poisson = std::exp(-lambda);
    double remaining = 1;
    for (int step = 0; step < 400 && remaining > 1e-15; ++step) {
      if (step > 0) poisson *= lambda / step;
      remaining -= poisson;
      for (std::size_t s = 0; s < p.size(); ++s) result[s] += poisson * p[s];
      std::fill(next.begin(), next.end(), 0.0);
      for (int u = 0; u <= U; ++u) {
        for (int w = 0; w <= W; ++w) {
          const double mass = p[index(u, w)];
          if (mass == 0) continue;
          const int d = u + w;
          const double total = 1 + (M - d) * up + d * down;
          double moved = 0;
          const auto move = [&](int u2, int w2, double share) {
            next[index(u2, w2)] += mass * share / total;
            moved += share;
          };
          if (u > 0) move(u - 1, w, u * down);
          if (u < U) move(u + 1, w, (U - u) * up);
          if (w < W) move(u, w + 1, (W - w) * up);
          if (w > 0) move(u, w - 1, w * down);
          next[index(u, w)] += mass * (1 - moved / total);
        }
      }
      p.swap(next);
    }
  }

  static double Binomial(int a, int b) { return std::exp(std::lgamma(a + 1.0) - std::lgamma(b + 1.0) - std::lgamma(a - b + 1.0)); }

  int n_;
  std::vector<Row> rows_;
};

struct ExactFit {
  double lambda = 0, beta = 0, v = 0;
  double seBeta = 0, seV = 0;
  double seLambda = 0;
};

// The maximum of the exact likelihood by Newton steps on numerical
// derivatives, and the standard errors from the inverse of its Hessian;
// without the climb, the standard errors at the point given.
ExactFit FitExactly(const ExactOutdegreeLikelihood& likelihood, double lambda, double beta, double v,
                    bool climb = true) {
  std::array<double, 3> x = {lambda, beta, v};
  const std::array<double, 3> h = {1e-3, 1e-3, 1e-3};
  const auto f = [&](const std::array<double, 3>& y) { return likelihood.LogLikelihood(y[0], y[1], y[2]); };
  std::array<std::array<double, 3>, 3> H{};
  std::array<double, 3> g{};
  const auto derivatives = [&]() {
    const double f0 = f(x);
    for (int a = 0; a < 3; ++a) {
      auto xp = x, xm = x;
      xp[a] += h[a];
      xm[a] -= h[a];
      const double fp = f(xp), fm = f(xm);
      g[a] = (fp - fm) / (2 * h[a]);
      H[a][a] = (fp - 2 * f0 + fm) / (h[a] * h[a]);
      for (int c = 0; c < a; ++c) {
        auto pp = x, pm = x, mp = x, mm = x;
        pp[a] += h[a], pp[c] += h[c];
        pm[a] += h[a], pm[c] -= h[c];
        mp[a] -= h[a], mp[c] += h[c];
        mm[a] -= h[a], mm[c] -= h[c];
        H[a][c] = H[c][a] = (f(pp) - f(pm) - f(mp) + f(mm)) / (4 * h[a] * h[c]);
      }
    }
  };
  // The inverse of -H + mu I by cofactors, and whether that matrix is
  // positive definite.
  const auto inverse = [&](double mu, bool* positive = nullptr) {
    std::array<std::array<double, 3>, 3> A{}, I{};
    for (int a = 0; a < 3; ++a)
      for (int c = 0; c < 3; ++c) A[a][c] = -H[a][c] + (a == c ? mu : 0.0);
    const double det = A[0][0] * (A[1][1] * A[2][2] - A[1][2] * A[2][1]) -
                       A[0][1] * (A[1][0] * A[2][2] - A[1][2] * A[2][0]) +
                       A[0][2] * (A[1][0] * A[2][1] - A[1][1] * A[2][0]);
    if (positive != nullptr) *positive = A[0][0] > 0 && A[0][0] * A[1][1] - A[0][1] * A[1][0] > 0 && det > 0;
    for (int a = 0; a < 3; ++a) {
      for (int c = 0; c < 3; ++c) {
        const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (a + 1) % 3, c2 = (a + 2) % 3;
        I[a][c] = (A[r1][c1] * A[r2][c2] - A[r1][c2] * A[r2][c1]) / det;
      }
    }
    return I;
  };
  // Newton steps, damped (Levenberg) where the Hessian is not negative
  // definite and halved until the likelihood grows.
  for (int iteration = 0; climb && iteration < 60; ++iteration) {
    derivatives();
    double mu = 0;
    bool positive = false;
    auto I = inverse(mu, &positive);
    while (!positive && mu < 1e8) {
      mu = mu == 0 ? 1e-2 * (std::fabs(H[0][0]) + std::fabs(H[1][1]) + std::fabs(H[2][2])) : 4 * mu;
      I = inverse(mu, &positive);
    }
    std::array<double, 3> step{};
    for (int a = 0; a < 3; ++a)
      for (int c = 0; c < 3; ++c) step[a] += I[a][c] * g[c];
    const double f0 = f(x);
    double t = 1;
    std::array<double, 3> y = x;
    for (; t > 1e-6; t /= 2) {
      for (int a = 0; a < 3; ++a) y[a] = x[a] + t * step[a];
      if (y[0] > 0.01 && y[2] > 1e-3 && f(y) >= f0) break;
    }
    if (t <= 1e-6) break;
    double largest = 0;
    for (int a = 0; a < 3; ++a) largest = std::max(largest, std::fabs(y[a] - x[a]));
    x = y;
    if (mu == 0 && largest < 1e-6) break;
  }
  derivatives();
  const auto I = inverse(0.0);
  return {x[0], x[1], x[2], std::sqrt(I[1][1]), std::sqrt(I[2][2]), std::sqrt(I[0][0])};
}

// One run of the driver on the project, with its estimates and standard
// errors.
RunEnd DriverRunWithEstimates(const std::string& name, TPVector& estimates, TPVector& standardErrors) {
  ResetEstimationState();
  auto spec = std::make_unique<ModelSpecification>();
  TextFile out;
  TextFile log;
  ProjectGlobals.ProjectFilesOpened = false;
  bool error = false;
  AttachProject(*spec, name, error, out, log, true, true);
  RunEnd end = RunEnd::kError;
  if (!error) {
    bool repaired = false;
    ReviseDefinition(*spec, repaired, out, log);
    NoEstimationWindow window;
    TPVector tRatios;
    end = RunEstimation(*spec, error, estimates, standardErrors, tRatios, out, log, window);
  }
  FreeModel(*spec);
  if (out.IsOpen()) out.Close();
  if (log.IsOpen()) log.Close();
  return end;
}

// Maximum likelihood with an actor-dependent out-degree coefficient against
// the exact likelihood of the same panel: the estimates agree within a
// fraction of their standard errors, and so do the standard errors, which
// come from the information of all parameters jointly. An information of
// the variance that holds the other parameters fixed gives standard errors
// 15-30 % too small (for the variance and, leaving out its uncertainty, for
// the out-degree weight). Three subphases and 500 phase-3 iterations: the
// final step takes the estimates to the root from the phase-3 scores, and
// the phase 3 at the estimates gives the variance's information with a
// Monte Carlo error of 4-6 % (the log's line), 2-3 % of its standard error;
// run seeds 913-916 gave standard-error ratios 0.97-1.00 (out-degree) and
// 0.91-1.02 (variance), estimates within 0.11 standard errors.
// The model the exact likelihood is written for: out-degree alone, its
// coefficient random, estimated by maximum likelihood.
void RandomOutdegreeByMaximumLikelihood(ModelSpecification& spec, int phase3, int seed) {
  spec.Cconditional = false;
  spec.Maxlike = true;
  spec.Bayesian = false;
  spec.ObjectiveIncluded.fill(false);
  spec.ObjectiveIncluded[kOutdegree] = true;
  spec.ObjectiveRandom[kOutdegree] = true;
  spec.Phase3Iterations = phase3;
  spec.MultiplicationFactor = 1.0;
  spec.RandomSeed = seed;
}

TEST(MaximumLikelihoodWithRandomCoefficients, StandardErrorsMatchTheExactLikelihood) {
  constexpr int kActors = 30;
  constexpr double kVariance = 1.0;
  std::mt19937 rng(7301);
  std::normal_distribution<double> normal(0.0, std::sqrt(kVariance));
  std::vector<double> offsets(kActors + 1, 0.0);
  for (int i = 1; i <= kActors; ++i) offsets[i] = normal(rng);
  std::uniform_real_distribution<double> uniform(0, 1);
  Network first(kActors + 1, std::vector<int>(kActors + 1, 0));
  for (int i = 1; i <= kActors; ++i)
    for (int j = 1; j <= kActors; ++j) first[i][j] = i != j && uniform(rng) < 0.2;
  Network second = first;
  SimulatePeriod(kActors, 6.0, -1.0, 0.0, offsets, second, rng);

  const ExactOutdegreeLikelihood exact(first, second, kActors);
  const ExactFit fit = FitExactly(exact, 6.0, -1.0, kVariance);
  std::printf("exact: lambda %.4f, out-degree %.4f (s.e. %.4f), variance %.4f (s.e. %.4f)\n", fit.lambda, fit.beta,
              fit.seBeta, fit.v, fit.seV);
  ASSERT_GT(fit.v, 2 * fit.seV) << "the panel's exact estimate lies near 0: another seed is needed";

  TempDir dir;
  WriteTwoWaveProject("panel", kActors, first, second);
  EditProject("panel", [&](ModelSpecification& spec) {
    RandomOutdegreeByMaximumLikelihood(spec, 500, 913);
    spec.Subphases = 3;
  });
  TPVector estimates, standardErrors;
  const RunEnd end = DriverRunWithEstimates("panel", estimates, standardErrors);
  const std::string out = ReadWholeFile("panel.out");
  ASSERT_EQ(end, RunEnd::kRegular) << out;
  const double variance = NumberAfter(out, "Covariance matrix of actor-dependent random effects:");
  const double seVariance = NumberAfter(out, "...and associated standard errors (from the joint information");
  std::printf("tavro07: out-degree %.4f (s.e. %.4f), variance %.4f (s.e. %.4f)\n", estimates[2], standardErrors[2],
              variance, seVariance);
  for (const std::string& line : SplitLines(ReadWholeFile("panel.chk"))) {
    if (line.find("held at its estimate") != std::string::npos) std::printf("%s\n", line.c_str());
  }
  for (const std::string& line : SplitLines(out)) {
    if (line.find("Change during phase 3") != std::string::npos || line.find("W A R N") != std::string::npos) {
      std::printf("%s\n", line.c_str());
    }
  }
  EXPECT_NEAR(estimates[2], fit.beta, 0.35 * fit.seBeta);
  EXPECT_NEAR(variance, fit.v, 0.35 * fit.seV);
  EXPECT_NEAR(standardErrors[2] / fit.seBeta, 1.0, 0.12);
  EXPECT_NEAR(seVariance / fit.seV, 1.0, 0.15);
}

// Small panels of 20 actors, one period of rate 6 and out-degree weight -1:
// offsets[i] = spread * z_i, with the same draws z_i and first network for
// every spread.
void DrawSmallPanel(int panelSeed, double spread, Network& first, Network& second) {
  constexpr int kActors = 20;
  std::mt19937 rng(panelSeed);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::vector<double> offsets(kActors + 1, 0.0);
  for (int i = 1; i <= kActors; ++i) offsets[i] = spread * normal(rng);
  std::uniform_real_distribution<double> uniform(0, 1);
  first.assign(kActors + 1, std::vector<int>(kActors + 1, 0));
  for (int i = 1; i <= kActors; ++i)
    for (int j = 1; j <= kActors; ++j) first[i][j] = i != j && uniform(rng) < 0.2;
  second = first;
  SimulatePeriod(kActors, 6.0, -1.0, 0.0, offsets, second, rng);
}

// Small panels (20 actors, one period of rate 6, out-degree weight -1 with
// actor offsets of variance 1), each estimated once with the default 500
// phase-3 iterations: the reported standard errors of the out-degree weight
// and of the variance lie within 15 % of the exact likelihood's, and the
// joint information is positive definite. The spread of the coefficients'
// scores, which the information subtracts from a complete-data information
// several times larger, taken over one draw per phase-3 iteration, put them
// 16-23 % off on these panels (from 0.72 to 3.11 of the exact ones over
// runs and panels).
TEST(MaximumLikelihoodWithRandomCoefficients, StandardErrorsOfSmallPanelsMatchTheExactLikelihood) {
  constexpr int kActors = 20;
  constexpr double kRate = 6.0;
  struct Case {
    int panelSeed;
    int runSeed;
  };
  for (const Case c : {Case{8101, 1}, Case{8103, 1}}) {
    SCOPED_TRACE("panel " + std::to_string(c.panelSeed));
    Network first, second;
    DrawSmallPanel(c.panelSeed, 1.0, first, second);
    const ExactOutdegreeLikelihood exact(first, second, kActors);
    const ExactFit fit = FitExactly(exact, kRate, -1.0, 1.0);
    ASSERT_GT(fit.v, fit.seV) << "the panel's exact estimate lies near 0: another seed is needed";

    TempDir dir;
    WriteTwoWaveProject("panel", kActors, first, second);
    EditProject("panel", [&](ModelSpecification& spec) { RandomOutdegreeByMaximumLikelihood(spec, 500, c.runSeed); });
    TPVector estimates, standardErrors;
    const RunEnd end = DriverRunWithEstimates("panel", estimates, standardErrors);
    const std::string out = ReadWholeFile("panel.out");
    ASSERT_EQ(end, RunEnd::kRegular) << out;
    EXPECT_FALSE(Contains(out, "not positive definite")) << out;
    const double variance = NumberAfter(out, "Covariance matrix of actor-dependent random effects:");
    const double seVariance = NumberAfter(out, "...and associated standard errors (from the joint information");
    std::printf("exact: out-degree %.4f (s.e. %.4f), variance %.4f (s.e. %.4f); tavro07: out-degree %.4f (s.e. "
                "%.4f), variance %.4f (s.e. %.4f)\n",
                fit.beta, fit.seBeta, fit.v, fit.seV, estimates[2], standardErrors[2], variance, seVariance);
    EXPECT_NEAR(standardErrors[2] / fit.seBeta, 1.0, 0.15);
    EXPECT_NEAR(seVariance / fit.seV, 1.0, 0.15);
  }
}

struct SmallPanelRun {
  RunEnd end = RunEnd::kError;
  double outdegreeSe = 0;
  double variance = 0;
  double varianceSe = 0;
  std::string report;       // the .out, its words joined by single spaces
  std::string information;  // the log's line on the information of the variance
};

// One maximum-likelihood run of tavro07 on the panel, with the default 500
// phase-3 iterations.
SmallPanelRun RunSmallPanel(const Network& first, const Network& second, int runSeed) {
  constexpr int kActors = 20;
  TempDir dir;
  WriteTwoWaveProject("panel", kActors, first, second);
  EditProject("panel", [&](ModelSpecification& spec) { RandomOutdegreeByMaximumLikelihood(spec, 500, runSeed); });
  SmallPanelRun run;
  TPVector estimates, standardErrors;
  run.end = DriverRunWithEstimates("panel", estimates, standardErrors);
  const std::string out = ReadWholeFile("panel.out");
  run.outdegreeSe = standardErrors[2];
  run.variance = NumberAfter(out, "Covariance matrix of actor-dependent random effects:");
  run.varianceSe = NumberAfter(out, "...and associated standard errors (from the joint information");
  std::istringstream words(out);
  for (std::string word; words >> word;) run.report += word + " ";
  for (const std::string& line : SplitLines(ReadWholeFile("panel.chk"))) {
    if (line.rfind("Information of the covariance matrix of the random effects", 0) == 0) run.information = line;
  }
  return run;
}

// How far the exact log-likelihood falls from its maximum when the variance
// alone is set to 0: with the other parameters refitted it falls by less,
// so this is an upper bound of half the likelihood-ratio statistic of v = 0.
double DropAtNoVariance(const ExactOutdegreeLikelihood& exact, const ExactFit& fit) {
  return exact.LogLikelihood(fit.lambda, fit.beta, fit.v) - exact.LogLikelihood(fit.lambda, fit.beta, 0.0);
}

// Where the exact likelihood is curved in the variance (its estimate beyond
// 1.3 standard errors), no run may say that the information of the
// variance is not positive definite or that the variance is not
// identified: on ordinary data that is a false alarm. With the spread of
// the coefficients' scores taken over one draw per phase-3 iteration, the
// information of the variance is noisy enough for all three runs to say so
// (0.36 and 0.58 with Monte Carlo errors 0.31 and 0.30 on panel 8101,
// 0.89 with 0.47 on panel 8103; exact 0.74 and 0.96).
TEST(MaximumLikelihoodWithRandomCoefficients, NoWarningOfAFlatLikelihoodWhereItIsCurved) {
  struct Case {
    int panelSeed;
    int runSeed;
  };
  for (const Case c : {Case{8101, 4}, Case{8101, 5}, Case{8103, 6}}) {
    SCOPED_TRACE("panel " + std::to_string(c.panelSeed) + ", seed " + std::to_string(c.runSeed));
    Network first, second;
    DrawSmallPanel(c.panelSeed, 1.0, first, second);
    const ExactOutdegreeLikelihood exact(first, second, 20);
    const ExactFit fit = FitExactly(exact, 6.0, -1.0, 1.0);
    ASSERT_GT(fit.v, 1.3 * fit.seV);
    const SmallPanelRun run = RunSmallPanel(first, second, c.runSeed);
    std::printf("exact: variance %.4f (s.e. %.4f); tavro07: variance %.4f (s.e. %.4f)\n%s\n", fit.v, fit.seV,
                run.variance, run.varianceSe, run.information.c_str());
    ASSERT_EQ(run.end, RunEnd::kRegular) << run.report;
    EXPECT_FALSE(Contains(run.report, "not positive definite")) << run.report;
    EXPECT_FALSE(Contains(run.report, "not identified")) << run.report;
    EXPECT_GT(run.varianceSe, 0);
  }
}

// Panel 8101 with actors that do not differ (offsets 0): the exact
// likelihood is flat in the variance (estimate 0.05, s.e. 0.12, and less
// than 0.25 below its maximum at v = 0). The program's information of the
// variance is then the difference of two large and nearly equal numbers,
// and its Monte Carlo noise is as large as itself: each run either says so
// (the variance not identified, without a standard error) or gives a
// standard error within 15 % of the exact one; the out-degree weight's
// standard error stays within 15 % of the exact one. Taken at face value,
// that information gave the variance standard errors of 1.3 to 3 times the
// exact one without a word, and a final step with it left the estimates
// off the root ("did not converge").
TEST(MaximumLikelihoodWithRandomCoefficients, WarnsOfAFlatLikelihood) {
  Network first, second;
  DrawSmallPanel(8101, 0.0, first, second);
  const ExactOutdegreeLikelihood exact(first, second, 20);
  const ExactFit fit = FitExactly(exact, 6.0, -1.0, 1.0);
  const double drop = DropAtNoVariance(exact, fit);
  std::printf("exact: out-degree %.4f (s.e. %.4f), variance %.4f (s.e. %.4f), log-likelihood %.3f above v = 0\n",
              fit.beta, fit.seBeta, fit.v, fit.seV, drop);
  ASSERT_LT(fit.v, fit.seV);
  ASSERT_LT(drop, 0.25);
  int warnings = 0;
  for (const int seed : {1, 3, 4}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const SmallPanelRun run = RunSmallPanel(first, second, seed);
    const bool warned = Contains(run.report, "not positive definite within its Monte Carlo error") &&
                        Contains(run.report, "not identified");
    warnings += warned;
    std::printf("tavro07: out-degree s.e. %.4f, variance %.4f (s.e. %.4f)%s\n%s\n", run.outdegreeSe, run.variance,
                run.varianceSe, warned ? ", not identified" : "", run.information.c_str());
    ASSERT_EQ(run.end, RunEnd::kRegular) << run.report;
    EXPECT_NEAR(run.outdegreeSe / fit.seBeta, 1.0, 0.15);
    if (!warned) {
      EXPECT_NEAR(run.varianceSe / fit.seV, 1.0, 0.15) << run.report;
    }
  }
  EXPECT_GE(warnings, 1);
}

// Measured by hand, not in the suite (one run of a 40-actor panel takes
// a minute or more): panels of n actors drawn from the seeds of
// MALVEXA_PANEL_SEEDS (comma-separated), offsets of standard deviation
// MALVEXA_PANEL_SPREAD (1 by default; 0 gives panels flat in the variance),
// one period of rate MALVEXA_PANEL_RATE (6) and out-degree weight
// MALVEXA_PANEL_OUTDEGREE (-1) from a first network of density
// MALVEXA_PANEL_DENSITY (0.2), each estimated with the run seeds of
// MALVEXA_RUN_SEEDS; one line per run
// with the ratios of tavro07's standard errors to the exact likelihood's
// and whether the variance was reported as not identified.
std::vector<int> SeedsFromEnvironment(const char* name, std::vector<int> fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr) return fallback;
  std::vector<int> seeds;
  std::stringstream list(text);
  for (std::string item; std::getline(list, item, ',');) {
    if (!item.empty()) seeds.push_back(std::stoi(item));
  }
  return seeds;
}

TEST(MaximumLikelihoodWithRandomCoefficients, DISABLED_MeasureStandardErrorsAndWarningsOnFreshPanels) {
  const char* actorsText = std::getenv("MALVEXA_PANEL_ACTORS");
  const int n = actorsText != nullptr ? std::atoi(actorsText) : 40;
  const char* spreadText = std::getenv("MALVEXA_PANEL_SPREAD");
  const double spread = spreadText != nullptr ? std::atof(spreadText) : 1.0;
  const char* rateText = std::getenv("MALVEXA_PANEL_RATE");
  const double rate = rateText != nullptr ? std::atof(rateText) : 6.0;
  const char* outdegreeText = std::getenv("MALVEXA_PANEL_OUTDEGREE");
  const double outdegree = outdegreeText != nullptr ? std::atof(outdegreeText) : -1.0;
  const char* densityText = std::getenv("MALVEXA_PANEL_DENSITY");
  const double density = densityText != nullptr ? std::atof(densityText) : 0.2;
  for (const int panelSeed : SeedsFromEnvironment("MALVEXA_PANEL_SEEDS", {90001})) {
    std::mt19937 rng(static_cast<unsigned>(panelSeed));
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<double> offsets(static_cast<std::size_t>(n) + 1, 0.0);
    for (int i = 1; i <= n; ++i) offsets[static_cast<std::size_t>(i)] = spread * normal(rng);
    std::uniform_real_distribution<double> uniform(0, 1);
    Network first(static_cast<std::size_t>(n) + 1, std::vector<int>(static_cast<std::size_t>(n) + 1, 0));
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) first[i][j] = i != j && uniform(rng) < density;
    Network second = first;
    SimulatePeriod(n, rate, outdegree, 0.0, offsets, second, rng);
    const ExactOutdegreeLikelihood exact(first, second, n);
    const ExactFit fit = FitExactly(exact, rate, outdegree, std::max(spread * spread, 0.3));
    std::printf("panel %d exact: rate %.4f (s.e. %.4f), out-degree %.4f (s.e. %.4f), variance %.4f (s.e. %.4f), "
                "log-likelihood %.3f above v = 0\n",
                panelSeed, fit.lambda, fit.seLambda, fit.beta, fit.seBeta, fit.v, fit.seV, DropAtNoVariance(exact, fit));
    for (const int runSeed : SeedsFromEnvironment("MALVEXA_RUN_SEEDS", {1, 2})) {
      TempDir dir;
      WriteTwoWaveProject("panel", n, first, second);
      EditProject("panel", [&](ModelSpecification& spec) {
        // MALVEXA_PANEL_DEFAULTS=1 keeps a new project's multiplication
        // factor, subphases and phase-3 length, as a user's first run has.
        const char* defaults = std::getenv("MALVEXA_PANEL_DEFAULTS");
        const double factor = spec.MultiplicationFactor;
        const int phase3 = spec.Phase3Iterations, subphases = spec.Subphases;
        RandomOutdegreeByMaximumLikelihood(spec, 500, runSeed);
        if (defaults != nullptr && std::string(defaults) == "1") {
          spec.MultiplicationFactor = factor;
          spec.Phase3Iterations = phase3;
          spec.Subphases = subphases;
          std::printf("project defaults: factor %.2f, subphases %d, phase 3 %d\n", spec.MultiplicationFactor,
                      spec.Subphases, spec.Phase3Iterations);
        }
      });
      TPVector estimates, standardErrors;
      const auto start = std::chrono::steady_clock::now();
      const RunEnd end = DriverRunWithEstimates("panel", estimates, standardErrors);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const std::string out = ReadWholeFile("panel.out");
      std::string words;
      std::istringstream stream(out);
      for (std::string word; stream >> word;) words += word + " ";
      std::string information;
      for (const std::string& line : SplitLines(ReadWholeFile("panel.chk"))) {
        if (line.rfind("Information of the covariance matrix of the random effects", 0) == 0) information = line;
      }
      const double variance = NumberAfter(out, "Covariance matrix of actor-dependent random effects:");
      const double seVariance = NumberAfter(out, "...and associated standard errors (from the joint information");
      const bool flat = Contains(words, "not identified");
      const bool indefinite = Contains(words, "not positive definite") && !flat;
      // The rate parameter is the logarithm of the rate: its standard error
      // is the rate's over the rate.
      std::printf("panel %d seed %d: end %d, %.0f s; rate %.4f ratio %.3f; out-degree %.4f ratio %.3f; variance "
                  "%.4f ratio %.3f%s%s\n  %s\n",
                  panelSeed, runSeed, static_cast<int>(end), seconds, estimates[1],
                  standardErrors[1] / (fit.seLambda / fit.lambda), estimates[2], standardErrors[2] / fit.seBeta,
                  variance, seVariance / fit.seV, flat ? ", FLAT WARNING" : "", indefinite ? ", NOT P.D." : "",
                  information.c_str());
      // The exact standard errors where tavro07 ended, which its observed
      // information estimates: the ratios to these leave out how far its
      // estimates lie from the exact ones.
      if (std::isfinite(variance) && variance > 0) {
        const ExactFit here = FitExactly(exact, std::exp(estimates[1]), estimates[2], variance, false);
        std::printf("  at tavro07's estimates: rate ratio %.3f; out-degree ratio %.3f; variance ratio %.3f\n",
                    standardErrors[1] / (here.seLambda / here.lambda), standardErrors[2] / here.seBeta,
                    seVariance / here.seV);
      }
    }
  }
}

}  // namespace
}  // namespace malvexa::testing
