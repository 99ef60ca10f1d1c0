// The score-type test judged by its size and power: panels simulated from
// the Coleman school's first wave with a known reciprocity, each estimated
// with reciprocity fixed at 0 and flagged for testing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "programs/estimation/statistical_tests/estimation_support.h"

namespace malvexa::testing {
namespace {

constexpr int kOutdegree = 1;
constexpr int kReciprocity = 2;

// The p-value of the test of one replicate, from the statistic in the
// replicate's Matlab file (one degree of freedom: P(chi2 > c) = erfc(sqrt(c/2))),
// or 1 when the test was not possible there.
double ReplicatePValue(double outdegree, double reciprocity, int replicate) {
  TempDir dir;
  InitialiseExample("coleman");
  EditProject("coleman", [&](ModelSpecification& spec) {
    spec.Cconditional = false;
    spec.RateIncluded[1] = true;
    spec.RateValues[1] = std::log(4.0);
    spec.ObjectiveValues[kOutdegree] = outdegree;
    spec.ObjectiveValues[kReciprocity] = reciprocity;
    spec.NumberOfSimulations = 1;
    spec.RandomSeed = 300 + replicate;
  });
  RunTavro05("coleman");
  ProjectFromSimulatedData("coleman", "sim");
  EditProject("sim", [&](ModelSpecification& spec) {
    spec.Cconditional = false;
    spec.RateIncluded[1] = true;
    spec.ObjectiveIncluded[kReciprocity] = true;
    spec.ObjectiveFixed[kReciprocity] = true;
    spec.ObjectiveTested[kReciprocity] = true;
    spec.ObjectiveValues[kReciprocity] = 0.0;
    spec.Phase3Iterations = 500;
    spec.RandomSeed = 700 + replicate;
  });
  const EstimationJobResult result = RunTavro07("sim");
  EXPECT_EQ(result.end, RunEnd::kRegular);
  const std::string score = ReadWholeFile("simScore.m");
  EXPECT_EQ(score.rfind("x = [", 0), 0u) << score;
  if (score.size() < 25) return 1.0;
  const double c = std::stod(score.substr(5, 20));  // "NaN" when not possible reads as NaN
  if (!std::isfinite(c)) return 1.0;
  EXPECT_GE(c, 0.0);
  return std::erfc(std::sqrt(c / 2));
}

struct SizeOrPower {
  const char* what;
  double outdegree;
  double reciprocity;
  int replicateBase;
  bool nullTrue;
};

// Under the null hypothesis at most 15 % of 40 tests reject at 5 % (the
// expected number is 2, its binomial s.d. 1.4, so 6 is far in the tail);
// with reciprocity 1.0 at least 80 % reject.
TEST(ScoreTypeTest, KeepsItsSizeAndHasPower) {
  constexpr int kReplicates = 40;
  const SizeOrPower cases[] = {{"size", -1.6, 0.0, 0, true}, {"power", -2.0, 1.0, 100, false}};
  for (const SizeOrPower& k : cases) {
    SCOPED_TRACE(k.what);
    int rejected = 0;
    for (int r = 1; r <= kReplicates; ++r) {
      SCOPED_TRACE("replicate " + std::to_string(r));
      if (ReplicatePValue(k.outdegree, k.reciprocity, k.replicateBase + r) < 0.05) ++rejected;
    }
    std::printf("%s: %d of %d tests reject at 5 %%\n", k.what, rejected, kReplicates);
    if (k.nullTrue) {
      EXPECT_LE(rejected, 0.15 * kReplicates);
    } else {
      EXPECT_GE(rejected, 0.80 * kReplicates);
    }
  }
}

}  // namespace
}  // namespace malvexa::testing
