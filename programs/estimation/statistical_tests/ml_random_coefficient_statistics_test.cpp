// Maximum likelihood with an actor-dependent random coefficient, as tavro07
// runs it: on panels simulated with a known variance of the actors'
// out-degree coefficients, the estimated variance lies within two standard
// errors (from the reported information) of the truth.
#include <gtest/gtest.h>

#include <cmath>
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
// with a random coefficient of the out-degree (three subphases, 50 phase-3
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
    spec.Phase3Iterations = 50;
    spec.MultiplicationFactor = 1.0;
    spec.RandomSeed = seed;
  });
}

// Each panel draws its 20 actors' offsets with variance 1. Each estimate
// must carry information (a standard error below 1.2, from a positive
// information), and the mean of the two estimates must lie within two of
// its standard errors (sqrt(se1^2 + se2^2) / 2) of the truth, which a sound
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
    const double information = NumberAfter(out, "...and associated Fisher information:");
    ASSERT_TRUE(std::isfinite(variance)) << out;
    ASSERT_TRUE(information > 0) << out;
    const double se = 1 / std::sqrt(information);
    std::printf("panel %d: variance of the out-degree coefficients %.3f, estimate %.3f (s.e. %.3f)\n", r, kVariance,
                variance, se);
    EXPECT_LT(se, 1.2);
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
