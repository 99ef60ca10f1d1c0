// Recovery of a network-and-behaviour model with a real average-alters
// effect: three-wave panels simulated by tavro05 from known values, each
// estimated by the method of moments as tavro07 does it for a new project;
// the estimates must centre on the values that made the panels, their
// standard errors must describe their spread, and the tendency and
// average-alters estimates must not be copies of each other. While the
// periods of a run shared one random stream, some of these panels had
// standard errors ten and more times too large for every parameter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "programs/estimation/statistical_tests/estimation_support.h"

namespace malvexa::testing {
namespace {

constexpr int kActors = 34;
constexpr int kWaves = 3;
constexpr int kPanels = 100;
constexpr int kLowest = 1;
constexpr int kHighest = 5;

// The values that make the panels (rates per actor and period).
constexpr double kNetworkRate = 2.0;
constexpr double kOutdegree = -1.1;
constexpr double kReciprocity = 1.0;
constexpr double kBehaviorRate = 3.0;
constexpr double kTendency = 0.0;
constexpr double kAverageAlters = 1.0;

// The first wave, the same for every panel: two groups of actors (the
// first and second half), ties drawn independently with probability 0.17
// within a group and 0.03 between the groups, behaviour values uniform on
// 1..3 in the first group and 3..5 in the second, both ends taken, so that
// the alters' averages differ between actors and every panel has the range
// that the simulation used.
void FirstWave(Network& x, std::vector<std::vector<int>>& z) {
  std::mt19937 rng(20261213);
  std::bernoulli_distribution within(0.17), between(0.03);
  std::uniform_int_distribution<int> value(0, 2);
  const auto group = [](int i) { return 2 * i > kActors ? 1 : 0; };
  x.assign(kActors + 1, std::vector<int>(kActors + 1, 0));
  z.assign(kActors + 1, std::vector<int>(kWaves + 1, 0));
  for (int i = 1; i <= kActors; ++i) {
    for (int j = 1; j <= kActors; ++j) {
      if (i != j) x[i][j] = (group(i) == group(j) ? within(rng) : between(rng)) ? 1 : 0;
    }
    z[i][1] = kLowest + 2 * group(i) + value(rng);
  }
  z[1][1] = kLowest;
  z[kActors][1] = kHighest;
  for (int i = 1; i <= kActors; ++i)
    for (int w = 2; w <= kWaves; ++w) z[i][w] = z[i][1];
}

// The model: period rates, out-degree and reciprocity of the network; period
// rates, tendency and average alters of the behaviour.
void SetModel(ModelSpecification& spec) {
  const int networkRates = NetworkRateEffectCount(spec);
  const int behavior = NetworkObjectiveEffectCount(spec);
  for (int k = 1; k <= ObjectiveEffectCount(spec); ++k) spec.ObjectiveIncluded[k] = false;
  for (int k = 1; k <= EndowmentEffectCount(spec); ++k) spec.EndowmentIncluded[k] = false;
  for (int k = 1; k <= RateEffectCount(spec); ++k) spec.RateIncluded[k] = false;
  for (int t = 1; t < kWaves; ++t) {
    spec.RateIncluded[t] = true;
    spec.RateIncluded[networkRates + t] = true;
  }
  spec.ObjectiveIncluded[1] = spec.ObjectiveIncluded[2] = true;
  spec.ObjectiveIncluded[behavior + 1] = spec.ObjectiveIncluded[behavior + 5] = true;
  spec.Cconditional = false;
}

void SetTruth(ModelSpecification& spec) {
  const int networkRates = NetworkRateEffectCount(spec);
  const int behavior = NetworkObjectiveEffectCount(spec);
  for (int t = 1; t < kWaves; ++t) {
    spec.RateValues[t] = std::log(kNetworkRate);
    spec.RateValues[networkRates + t] = std::log(kBehaviorRate);
  }
  spec.ObjectiveValues[1] = kOutdegree;
  spec.ObjectiveValues[2] = kReciprocity;
  spec.ObjectiveValues[behavior + 1] = kTendency;
  spec.ObjectiveValues[behavior + 5] = kAverageAlters;
}

struct Recovery {
  std::vector<Spread> spread;
  double tendencyAlterCorrelation = 0;
};

// Per estimated parameter the spread over the panels, and the correlation of
// the tendency and average-alters estimates. The behaviour values are
// centred at the mean of the first wave, which every panel shares with the
// simulation, so the tendency means the same in every panel.
Recovery EstimatePanels() {
  Network x;
  std::vector<std::vector<int>> z;
  FirstWave(x, z);
  TempDir dir;
  WriteRawProject("base", kActors, std::vector<Network>(kWaves, x), z);
  EditProject("base", [](ModelSpecification& spec) {
    SetModel(spec);
    SetTruth(spec);
    spec.NumberOfSimulations = 1;
  });
  // In report order: the rates first.
  const std::vector<std::string> names = {"network rate 1 (log)",   "network rate 2 (log)", "behaviour rate 1 (log)",
                                          "behaviour rate 2 (log)", "outdegree",            "reciprocity",
                                          "tendency",               "average alters"};
  const std::size_t p = names.size();
  const std::size_t tendency = 6, alters = 7;
  const double truths[] = {std::log(kNetworkRate),  std::log(kNetworkRate), std::log(kBehaviorRate),
                           std::log(kBehaviorRate), kOutdegree,             kReciprocity,
                           kTendency,               kAverageAlters};
  std::vector<std::vector<double>> estimates(p), errors(p);
  for (int r = 1; r <= kPanels; ++r) {
    SCOPED_TRACE("panel " + std::to_string(r));
    EditProject("base", [r](ModelSpecification& spec) { spec.RandomSeed = 700 + r; });
    RunTavro05("base");
    ProjectFromSimulatedData("base", "sim");
    EditProject("sim", [r](ModelSpecification& spec) {
      SetModel(spec);
      spec.RandomSeed = 5000 + r;
    });
    const EstimationJobResult result = RunTavro07("sim");
    EXPECT_EQ(result.end, RunEnd::kRegular) << ReadWholeFile("sim.out");
    if (result.end != RunEnd::kRegular) continue;
    // A parameter that phase 1 had to fix has a placeholder standard error.
    bool placeholder = false;
    for (std::size_t k = 0; k < p; ++k)
      placeholder = placeholder || result.standardErrors[static_cast<int>(k) + 1] >= 999;
    EXPECT_FALSE(placeholder) << ReadWholeFile("sim.out");
    if (placeholder) continue;
    for (std::size_t k = 0; k < p; ++k) {
      estimates[k].push_back(result.estimates[static_cast<int>(k) + 1]);
      errors[k].push_back(result.standardErrors[static_cast<int>(k) + 1]);
    }
  }
  Recovery recovery;
  for (std::size_t k = 0; k < p; ++k) recovery.spread.push_back(SpreadOf(names[k], truths[k], estimates[k], errors[k]));
  const std::size_t count = estimates[tendency].size();
  if (count >= 2) {
    const Spread& a = recovery.spread[tendency];
    const Spread& b = recovery.spread[alters];
    double products = 0;
    for (std::size_t r = 0; r < count; ++r) {
      products += (estimates[tendency][r] - a.meanEstimate) * (estimates[alters][r] - b.meanEstimate);
    }
    recovery.tendencyAlterCorrelation = products / (count - 1) / (a.sdOfEstimates * b.sdOfEstimates);
  }
  return recovery;
}

// Tolerances: over 100 panels the standard deviation of roughly normal
// estimates has a relative Monte Carlo error of 1 / sqrt(2 x 99) = 7.1 %;
// each parameter's mean reported standard error may stray from it by the
// goal of 10 % plus that error, 17 %. The mean of the estimates lies within
// 4 of its standard errors (sd / 10) of the truth, plus a small-sample bias
// of the method of moments of at most a quarter of a standard deviation.
// The tendency and average-alters estimates were copies of each other
// (correlation -1.000) before the average was centred.
TEST(BehaviorRecovery, AverageAltersEffectIsRecoveredWithRightStandardErrors) {
  const Recovery recovery = EstimatePanels();
  for (const Spread& s : recovery.spread) {
    std::printf("%-22s truth %8.4f mean %8.4f  mean s.e. %7.4f  sd %7.4f  ratio %.3f  cover %d/%d\n", s.name.c_str(),
                s.truth, s.meanEstimate, s.meanStandardError, s.sdOfEstimates, s.Ratio(), s.coverage, s.count);
    EXPECT_GE(s.count, kPanels * 95 / 100) << s.name;
    EXPECT_NEAR(s.Ratio(), 1.0, 0.17) << s.name;
    EXPECT_NEAR(s.meanEstimate, s.truth, 0.4 * s.sdOfEstimates + 0.25 * s.sdOfEstimates) << s.name;
  }
  std::printf("correlation of the tendency and average-alters estimates %.3f\n", recovery.tendencyAlterCorrelation);
  EXPECT_GT(recovery.tendencyAlterCorrelation, -0.8);
  EXPECT_LT(recovery.tendencyAlterCorrelation, 0.8);
}

}  // namespace
}  // namespace malvexa::testing
