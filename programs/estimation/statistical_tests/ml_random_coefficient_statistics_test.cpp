// Maximum likelihood with an actor-dependent random coefficient, as tavro07
// runs it: on panels simulated with a known variance of the actors'
// out-degree coefficients, the estimated variance lies within two of its
// standard errors (from the reported information) of the truth.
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
// one period of rate 6 with out-degree weight -1.2 + offset[i] for actor i
// and reciprocity 1.5; written as the maximum-likelihood project "panel"
// with a random coefficient of the out-degree.
void WritePanel(const std::vector<double>& offsets, int n, std::mt19937& rng, int phase3, int seed) {
  std::uniform_real_distribution<double> uniform(0, 1);
  Network first(n + 1, std::vector<int>(n + 1, 0));
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) first[i][j] = i != j && uniform(rng) < 0.2;
  }
  Network second = first;
  SimulatePeriod(n, 6.0, -1.2, 1.5, offsets, second, rng);
  WriteTwoWaveProject("panel", n, first, second);
  EditProject("panel", [&](ModelSpecification& spec) {
    spec.Cconditional = false;
    spec.Maxlike = true;
    spec.Bayesian = false;
    spec.ObjectiveRandom[kOutdegree] = true;
    spec.Phase3Iterations = phase3;
    spec.RandomSeed = seed;
  });
}

// Each panel draws its actors' offsets with variance 1. The estimate of a
// sound estimator lies within two standard errors of the truth with
// probability about 0.95, so at least 3 of 4 panels must (fewer happens
// with probability below 0.02); the standard errors must say something
// (below 1, a fifth of what an information of 0 would leave).
TEST(MaximumLikelihoodWithRandomCoefficients, EstimatedVarianceCoversTheTruth) {
  constexpr int kActors = 25;
  constexpr double kVariance = 1.0;
  constexpr int kPanels = 4;
  int covered = 0;
  for (int r = 0; r < kPanels; ++r) {
    SCOPED_TRACE("panel " + std::to_string(r));
    std::mt19937 rng(5200 + r);
    std::normal_distribution<double> normal(0.0, std::sqrt(kVariance));
    std::vector<double> offsets(kActors + 1, 0.0);
    for (int i = 1; i <= kActors; ++i) offsets[i] = normal(rng);
    TempDir dir;
    WritePanel(offsets, kActors, rng, 100, 611 + r);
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
    EXPECT_LT(se, 1.0);
    if (std::fabs(variance - kVariance) < 2 * se) ++covered;
  }
  std::printf("%d of %d estimates lie within 2 standard errors of the true variance\n", covered, kPanels);
  EXPECT_GE(covered, 3);
}

}  // namespace
}  // namespace malvexa::testing
