// Maximum likelihood's convergence check judged against an independent one:
// a second run of tavro07 that only simulates at the reported estimates (0
// subphases, a long phase 3, another seed) gives the scores' t-ratios there.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "programs/estimation/statistical_tests/estimation_support.h"

namespace malvexa::testing {
namespace {

constexpr int kParameters = 3;  // rate, out-degree, reciprocity

// The Monte Carlo standard deviations of the t-ratios that the algorithm log
// gives last, p numbers on the line after their heading.
std::vector<double> LoggedTRatioNoise(const std::string& chk) {
  std::vector<double> noise;
  const std::vector<std::string> lines = SplitLines(chk);
  for (std::size_t l = 0; l + 1 < lines.size(); ++l) {
    if (lines[l].rfind("Monte Carlo standard deviations of the t-ratios", 0) != 0) continue;
    noise.clear();
    std::istringstream values(lines[l + 1]);
    double x = 0;
    while (values >> x) noise.push_back(x);
  }
  return noise;
}

struct ChainRun {
  EstimationJobResult result;
  std::string out;
  std::vector<double> noise;
};

ChainRun Estimate(int seed, int subphases, int phase3Iterations) {
  EditProject("sampson", [&](ModelSpecification& spec) {
    spec.Cconditional = false;
    spec.Maxlike = true;
    spec.Subphases = subphases;
    spec.Phase3Iterations = phase3Iterations;
    spec.RandomSeed = seed;
  });
  ChainRun run;
  run.result = RunTavro07("sampson");
  run.out = ReadWholeFile("sampson.out");
  run.noise = LoggedTRatioNoise(ReadWholeFile("sampson.chk"));
  return run;
}

// Sampson by maximum likelihood (its first two waves), seeds at which the
// check of independent iterations once counted the dependent scores of the
// chains: 17 and 20 said "Convergence is doubtful" (t-ratios 0.23 and 0.24)
// where 2000 iterations at the estimates give 0.04 and 0.13.
//
// For each run: the reported t-ratios and those of the check at the same
// estimates differ by no more than 4 of their Monte Carlo standard
// deviations (which the batch means of each run give); the check's t-ratios
// lie near 0, within 0.2 plus 4 of its own; and the warning comes only when
// the check finds the estimates off the root.
TEST(MaximumLikelihoodConvergence, ReportedTRatiosAgreeWithAnIndependentCheckAtTheEstimates) {
  for (const int seed : {17, 20, 11}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TempDir dir;
    InitialiseExample("sampson");
    const ChainRun estimation = Estimate(seed, 4, 500);
    ASSERT_EQ(estimation.result.end, RunEnd::kRegular) << estimation.out;
    ASSERT_EQ(estimation.noise.size(), static_cast<std::size_t>(kParameters)) << estimation.out;
    const bool warned = Contains(estimation.out, "Convergence is doubtful");
    // The definition holds the estimates as start values: the check
    // simulates there.
    const ChainRun check = Estimate(seed + 5000, 0, 2000);
    ASSERT_EQ(check.result.end, RunEnd::kRegular) << check.out;
    ASSERT_EQ(check.noise.size(), static_cast<std::size_t>(kParameters)) << check.out;
    bool offRoot = false;
    for (int k = 1; k <= kParameters; ++k) {
      const double reported = estimation.result.tRatios[k];
      const double checked = check.result.tRatios[k];
      const double a = estimation.noise[static_cast<std::size_t>(k - 1)];
      const double b = check.noise[static_cast<std::size_t>(k - 1)];
      std::printf("seed %d parameter %d: estimate %8.4f t %7.3f (noise %.3f), check t %7.3f (noise %.3f)\n", seed, k,
                  estimation.result.estimates[k], reported, a, checked, b);
      EXPECT_NEAR(estimation.result.estimates[k], check.result.estimates[k], 1e-5) << k;
      EXPECT_GT(a, 0.0) << k;
      EXPECT_LT(std::fabs(reported - checked), 4 * std::sqrt(a * a + b * b)) << k;
      EXPECT_LT(std::fabs(checked), 0.2 + 4 * b) << k;
      offRoot = offRoot || std::fabs(checked) > 0.2 + 2 * b;
    }
    if (!offRoot) {
      EXPECT_FALSE(warned) << estimation.out;
    }
  }
}

}  // namespace
}  // namespace malvexa::testing
