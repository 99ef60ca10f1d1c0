// The score-type test judged by its size and power: panels simulated from
// the Coleman school's first wave with a known reciprocity, each estimated
// with reciprocity fixed at 0 and flagged for testing. The homogeneity tests
// judged by the estimates they leave and the statistic they give.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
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

// The one-sided normal variate of a single tested parameter in a report.
double OneSidedVariate(const std::string& report) {
  const std::string label = "one-sided (normal variate): ";
  const auto at = report.rfind(label);
  if (at == std::string::npos) return NAN;
  return std::stod(report.substr(at + label.size(), 12));
}

struct HomogeneityCase {
  const char* what;
  int code;  // 11, 12 actor tests of out-degree and reciprocity; 22 period test of reciprocity
};

// A homogeneity test leaves the estimation of the model alone: Sampson
// estimated with the test gives the estimates of the run without it, within
// a quarter of their standard errors (with every |t| below 0.1 each run is
// within about 0.1 standard errors of the moment estimate), with the same
// convergence. Its test statistic is the one at the converged estimates: the
// one-sided variate of the run equals that of phase 3 alone at the estimates
// of the run without the test. Phase 3 simulates independently from the
// observed data, so the variate, a mean over N3 simulations divided by their
// standard deviation, has Monte Carlo error about 1 / sqrt(N3), a little more
// with the noise of the estimated derivatives: over ten seeds its s.d. was
// 0.04 to 0.05 at 500 and at 1000 simulations, so the difference of two has
// s.d. at most 0.07, and 0.25 is 3.5 of it.
TEST(HomogeneityTest, LeavesTheEstimatesAndTestsAtTheConvergedEstimates) {
  const HomogeneityCase cases[] = {{"actor test of the out-degree", 11},
                                   {"actor test of reciprocity", 12},
                                   {"period test of reciprocity", 22}};
  constexpr int p = 2;  // out-degree and reciprocity; the rates condition
  const auto withTest = [](ModelSpecification& spec, int code) {
    if (code > 20) {
      spec.ObjectiveTested[kReciprocity] = true;  // the parameter whose periods are compared
      ProjectGlobals.TestCode = static_cast<uint8_t>(code);
      ProjectGlobals.TestPeriod = 1;
    } else {
      ProjectGlobals.TestCode = static_cast<uint8_t>(code);
      ProjectGlobals.TestedActors.fill(false);
      ProjectGlobals.TestedActors[2] = true;
      ProjectGlobals.TestedActors[7] = true;
    }
  };
  TempDir dir;
  InitialiseExample("sampson");
  EditProject("sampson", [](ModelSpecification& spec) { spec.RandomSeed = 103; });
  const std::string initial = ReadWholeFile("sampson.MO");
  const EstimationJobResult plain = RunTavro07("sampson");
  ASSERT_EQ(plain.end, RunEnd::kRegular);
  const std::string definition = ReadWholeFile("sampson.MO");  // the estimates as starting values
  for (const HomogeneityCase& k : cases) {
    SCOPED_TRACE(k.what);
    WriteWholeFile("sampson.MO", initial);
    std::remove("sampson.out");
    EditProject("sampson", [&](ModelSpecification& spec) {
      spec.RandomSeed = 4102;
      withTest(spec, k.code);
    });
    const EstimationJobResult tested = RunTavro07("sampson");
    ASSERT_EQ(tested.end, RunEnd::kRegular);
    const double variate = OneSidedVariate(ReadWholeFile("sampson.out"));
    for (int j = 1; j <= p; ++j) {
      std::printf("parameter %d: %.4f with the test, %.4f without, s.e. %.4f, t %.3f and %.3f\n", j,
                  tested.estimates[j], plain.estimates[j], plain.standardErrors[j], tested.tRatios[j],
                  plain.tRatios[j]);
      EXPECT_LT(std::fabs(plain.tRatios[j]), 0.1) << "parameter " << j << " without the test";
      EXPECT_LT(std::fabs(tested.tRatios[j]), 0.1) << "parameter " << j << " with the test";
      EXPECT_LT(std::fabs(tested.estimates[j] - plain.estimates[j]), 0.25 * plain.standardErrors[j])
          << "parameter " << j;
    }

    // Phase 3 alone at the estimates of the run without the test.
    WriteWholeFile("sampson.MO", definition);
    std::remove("sampson.out");
    EditProject("sampson", [&](ModelSpecification& spec) {
      spec.Subphases = 0;
      spec.Phase3Iterations = 1000;
      spec.RandomSeed = 4103;
      withTest(spec, k.code);
    });
    ASSERT_EQ(RunTavro07("sampson").end, RunEnd::kRegular);
    const double atEstimates = OneSidedVariate(ReadWholeFile("sampson.out"));
    std::printf("%s: one-sided variate %.4f in the run, %.4f at the estimates without the test\n", k.what,
                variate, atEstimates);
    ASSERT_TRUE(std::isfinite(variate) && std::isfinite(atEstimates));
    EXPECT_LT(std::fabs(variate - atEstimates), 0.25);
  }
}

// One model written two ways: out-degree left out, or included and fixed at
// 0 (reciprocity and transitive triplets estimated), with the actor test of
// the out-degree parameter for actors 1, 2 and 3. The test used to copy
// reciprocity when out-degree was left out, and to take the fixed
// out-degree as estimated (correcting for the deviation of its statistic),
// which gave c = 2.2 one way and 0.0 to 0.3 the other. Over seeds 11, 22
// and 33 the one-sided variate was -1.46 to -1.56 both ways (s.d. about
// 0.05 each, so about 0.07 for a difference); 0.35 is 5 of it.
TEST(HomogeneityTest, OutDegreeLeftOutOrFixedAtZeroGiveTheSameActorTest) {
  TempDir dir;
  InitialiseExample("sampson");
  const std::string initial = ReadWholeFile("sampson.MO");
  for (const int seed : {4201, 4202, 4203}) {
    double variate[2] = {0, 0};
    for (const bool fixedAtZero : {false, true}) {
      SCOPED_TRACE(fixedAtZero ? "fixed at 0" : "left out");
      WriteWholeFile("sampson.MO", initial);
      std::remove("sampson.out");
      EditProject("sampson", [&](ModelSpecification& spec) {
        spec.Cconditional = false;
        spec.RandomSeed = seed;
        spec.ObjectiveIncluded[1] = fixedAtZero;
        spec.ObjectiveFixed[1] = fixedAtZero;
        spec.ObjectiveValues[1] = fixedAtZero ? 0.0 : -1.0;
        spec.ObjectiveIncluded[2] = true;
        spec.ObjectiveIncluded[3] = true;
        ProjectGlobals.TestCode = 11;
        ProjectGlobals.TestedActors.fill(false);
        for (int k = 1; k <= 3; ++k) ProjectGlobals.TestedActors[k] = true;
      });
      ASSERT_EQ(RunTavro07("sampson").end, RunEnd::kRegular);
      variate[fixedAtZero ? 1 : 0] = OneSidedVariate(ReadWholeFile("sampson.out"));
    }
    std::printf("seed %d: one-sided variate %.4f with out-degree left out, %.4f with it fixed at 0\n", seed,
                variate[0], variate[1]);
    ASSERT_TRUE(std::isfinite(variate[0]) && std::isfinite(variate[1]));
    EXPECT_LT(std::fabs(variate[0] - variate[1]), 0.35) << "seed " << seed;
  }
}

}  // namespace
}  // namespace malvexa::testing
