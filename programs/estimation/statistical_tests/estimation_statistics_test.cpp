// Whole estimations judged by what they must achieve: convergence on the
// real examples, the phases of the algorithm log, recovery of known
// parameters from simulated panels, the moment property of the estimates and
// reproducibility. They run optimised, under their own label.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "programs/estimation/statistical_tests/estimation_support.h"
#include "programs/estimation/tests/algorithm_log.h"

namespace malvexa::testing {
namespace {

constexpr int kOutdegree = 1;
constexpr int kReciprocity = 2;
constexpr int kTransitiveTriplets = 3;

struct ConvergenceCase {
  const char* example;
  bool transitiveTriplets;
  int seed;
};

// The default model (outdegree and reciprocity, conditional estimation) and
// the same with transitive triplets, on a two-wave and a three-wave panel.
TEST(EstimationOfExamples, ConvergesWithSensibleEstimates) {
  const ConvergenceCase cases[] = {
      {"coleman", false, 4711}, {"coleman", true, 4712}, {"sampson", false, 111}, {"sampson", true, 4714}};
  for (const ConvergenceCase& c : cases) {
    SCOPED_TRACE(std::string(c.example) + (c.transitiveTriplets ? " with transitive triplets" : ""));
    TempDir dir;
    InitialiseExample(c.example);
    EditProject(c.example, [&](ModelSpecification& spec) {
      spec.RandomSeed = c.seed;
      if (c.transitiveTriplets) spec.ObjectiveIncluded[kTransitiveTriplets] = true;
    });
    const EstimationJobResult result = RunTavro07(c.example);
    ASSERT_EQ(result.end, RunEnd::kRegular);
    const std::string out = ReadWholeFile(std::string(c.example) + ".out");
    EXPECT_TRUE(Contains(out, "Regular end of estimation algorithm."));
    const int p = c.transitiveTriplets ? 3 : 2;
    for (int k = 1; k <= p; ++k) {
      EXPECT_LT(std::fabs(result.tRatios[k]), 0.1) << "parameter " << k;
      EXPECT_TRUE(std::isfinite(result.standardErrors[k]) && result.standardErrors[k] > 0 &&
                  result.standardErrors[k] < 100)
          << "parameter " << k << " s.e. " << result.standardErrors[k];
    }
    EXPECT_LT(result.estimates[kOutdegree], 0);
    EXPECT_GT(result.estimates[kReciprocity], 0);
  }
}

// Phase 1 has 3p + 7 iterations, every subphase k of phase 2 between its
// bounds n2min (p + 7 times 2.52^k, truncated step by step) and n2min + 200,
// phase 3 the asked number; the total in the report is their sum.
TEST(EstimationOfExamples, AlgorithmLogShowsThePhases) {
  TempDir dir;
  InitialiseExample("coleman");
  EditProject("coleman", [](ModelSpecification& spec) {
    spec.RandomSeed = 8001;
    spec.Phase3Iterations = 300;
  });
  ASSERT_EQ(RunTavro07("coleman").end, RunEnd::kRegular);
  const std::string chk = ReadWholeFile("coleman.chk");
  const std::string out = ReadWholeFile("coleman.out");
  const int p = 2;
  ASSERT_FALSE(Contains(chk, "restart")) << "the counts below hold for a run without restarts";
  ASSERT_FALSE(Contains(chk, "Restart"));

  ASSERT_EQ(Phase1Lengths(chk), std::vector<int>{3 * p + 7});

  std::vector<int> subphase_numbers;
  std::vector<int> lengths;
  for (const auto& [k, i] : Subphases(chk)) {
    subphase_numbers.push_back(k);
    lengths.push_back(i);
  }
  ASSERT_EQ(subphase_numbers, (std::vector<int>{1, 2, 3, 4}));
  int base = p + 7;
  for (int k = 0; k < 4; ++k) {
    base = base * 252 / 100;
    EXPECT_GE(lengths[k], base) << "subphase " << k + 1;
    EXPECT_LE(lengths[k], base + 200) << "subphase " << k + 1;
  }
  EXPECT_TRUE(Contains(out, "based on 300 iterations.")) << out;
  const int total = 3 * p + 7 + std::accumulate(lengths.begin(), lengths.end(), 0) + 300;
  EXPECT_TRUE(Contains(out, "Total of " + std::to_string(total) + " iterations.")) << "expected total " << total;
}

// With a fixed seed two runs write the same algorithm log, model definition
// and report.
TEST(EstimationOfExamples, FixedSeedReproducesEveryFile) {
  std::string files[2][3];
  for (auto& run : files) {
    TempDir dir;
    InitialiseExample("sampson");
    EditProject("sampson", [](ModelSpecification& spec) { spec.RandomSeed = 2718; });
    ASSERT_EQ(RunTavro07("sampson").end, RunEnd::kRegular);
    run[0] = WithoutDates(ReadWholeFile("sampson.chk"));
    run[1] = ReadWholeFile("sampson.MO");
    run[2] = WithoutDates(ReadWholeFile("sampson.out"));
  }
  EXPECT_EQ(files[0][0], files[1][0]);
  EXPECT_EQ(files[0][1], files[1][1]);
  EXPECT_EQ(files[0][2], files[1][2]);
}

// The t-statistic of an observed value in tavro05's report: (observed -
// mean) / standard deviation over the simulations.
double ObservedTStatistic(const std::string& report, const std::string& label) {
  const auto at = report.rfind("t-statistics for observed function values");
  if (at == std::string::npos) return NAN;
  for (const std::string& line : SplitLines(report.substr(at))) {
    if (line.rfind(label, 0) == 0 && line.size() > 60) return std::stod(line.substr(60));
  }
  return NAN;
}

// Simulated from the estimates, the model reproduces the observed target
// statistics: 1000 runs put each within 0.1 of its standard deviation.
TEST(EstimationOfExamples, EstimatesReproduceTheTargets) {
  TempDir dir;
  InitialiseExample("coleman");
  EditProject("coleman", [](ModelSpecification& spec) {
    spec.RandomSeed = 5150;
    spec.ObjectiveIncluded[kTransitiveTriplets] = true;
  });
  ASSERT_EQ(RunTavro07("coleman").end, RunEnd::kRegular);
  EditProject("coleman", [](ModelSpecification& spec) {
    spec.NumberOfSimulations = 1000;
    spec.IncludeParameterStatistics = true;
    spec.RandomSeed = 5151;
  });
  RunTavro05("coleman");
  const std::string report = ReadWholeFile("coleman.out");
  for (const char* label : {"Number of ties", "Number of reciprocated ties", "Number of transitive triplets"}) {
    const double t = ObservedTStatistic(report, label);
    ASSERT_TRUE(std::isfinite(t)) << label;
    EXPECT_LT(std::fabs(t), 0.1) << label;
  }
}

// Known parameters of an unconditional model (the rate, outdegree and
// reciprocity), each replicate a panel simulated from the Coleman school's
// first wave and estimated as a project of its own.
TEST(EstimationOfExamples, RecoversKnownParametersFromSimulatedPanels) {
  constexpr int kReplicates = 24;
  constexpr int p = 3;
  const double truth[p + 1] = {0, std::log(4.0), -2.4, 1.9};
  std::vector<std::vector<double>> estimates(p + 1);
  int covered = 0;
  int estimated = 0;
  for (int r = 1; r <= kReplicates; ++r) {
    SCOPED_TRACE("replicate " + std::to_string(r));
    TempDir dir;
    InitialiseExample("coleman");
    EditProject("coleman", [&](ModelSpecification& spec) {
      spec.Cconditional = false;
      spec.RateIncluded[1] = true;
      spec.RateValues[1] = truth[1];
      spec.ObjectiveValues[kOutdegree] = truth[2];
      spec.ObjectiveValues[kReciprocity] = truth[3];
      spec.NumberOfSimulations = 1;
      spec.RandomSeed = 100 + r;
    });
    RunTavro05("coleman");
    ProjectFromSimulatedData("coleman", "sim");
    EditProject("sim", [&](ModelSpecification& spec) {
      spec.Cconditional = false;
      spec.RateIncluded[1] = true;
      spec.RandomSeed = 900 + r;
    });
    const EstimationJobResult result = RunTavro07("sim");
    ASSERT_EQ(result.end, RunEnd::kRegular);
    for (int k = 1; k <= p; ++k) {
      const double se = result.standardErrors[k];
      ASSERT_TRUE(std::isfinite(se) && se > 0 && se < 100) << "parameter " << k;
      estimates[k].push_back(result.estimates[k]);
      ++estimated;
      if (std::fabs(result.estimates[k] - truth[k]) < 2 * se) ++covered;
    }
  }
  std::printf("%d of %d estimates within 2 s.e. of the truth\n", covered, estimated);
  EXPECT_GE(covered, 0.85 * estimated) << covered << " of " << estimated << " within 2 s.e.";
  for (int k = 1; k <= p; ++k) {
    const auto& e = estimates[k];
    const double mean = std::accumulate(e.begin(), e.end(), 0.0) / e.size();
    double ss = 0;
    for (double x : e) ss += (x - mean) * (x - mean);
    const double mc_se = std::sqrt(ss / (e.size() - 1) / e.size());
    std::printf("parameter %d: mean estimate %.4f, truth %.4f, Monte Carlo s.e. %.4f\n", k, mean, truth[k], mc_se);
    EXPECT_LT(std::fabs(mean - truth[k]), 2 * mc_se)
        << "parameter " << k << ": mean " << mean << ", truth " << truth[k] << ", Monte Carlo s.e. " << mc_se;
  }
}

}  // namespace
}  // namespace malvexa::testing
