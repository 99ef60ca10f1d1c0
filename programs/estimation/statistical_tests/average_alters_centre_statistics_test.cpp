// The centre of the average-alters behaviour effect must be one that the
// estimation conditions on. Centred at the observed mean over all waves, the
// centre moved with the outcomes being estimated: at the true values the
// observed statistic lay well below its simulated mean. Three-wave panels of
// a network and a behaviour (1..5) are simulated by tavro05 from known
// values and one first wave; each is made a project of its own, as a user
// would, and judged there.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "programs/estimation/statistical_tests/estimation_support.h"

namespace malvexa::testing {
namespace {

constexpr int kWaves = 3;
constexpr int kLowest = 1;
constexpr int kHighest = 5;

// The values that make the panels (rates per actor and period).
constexpr double kNetworkRate = 2.0;
constexpr double kOutdegree = -1.1;
constexpr double kReciprocity = 1.0;
constexpr double kBehaviorRate = 4.0;
constexpr double kTendency = 0.0;
constexpr double kAverageAlters = 0.6;

// The first wave: two groups of actors (the first and second half), ties
// drawn independently with probability `within` inside a group and 0.03
// between the groups, behaviour values uniform on 1..3 in the first group
// and 3..5 in the second, both ends taken.
void FirstWave(int n, double within, Network& x, std::vector<std::vector<int>>& z) {
  std::mt19937 rng(20261214);
  std::bernoulli_distribution inside(within), between(0.03);
  std::uniform_int_distribution<int> value(0, 2);
  const auto group = [n](int i) { return 2 * i > n ? 1 : 0; };
  x.assign(n + 1, std::vector<int>(n + 1, 0));
  z.assign(n + 1, std::vector<int>(kWaves + 1, 0));
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      if (i != j) x[i][j] = (group(i) == group(j) ? inside(rng) : between(rng)) ? 1 : 0;
    }
    z[i][1] = kLowest + 2 * group(i) + value(rng);
  }
  z[1][1] = kLowest;
  z[n][1] = kHighest;
  for (int i = 1; i <= n; ++i)
    for (int w = 2; w <= kWaves; ++w) z[i][w] = z[i][1];
}

// Period rates, out-degree and reciprocity of the network; period rates,
// tendency and average alters of the behaviour; unconditional estimation.
// With `fixNetwork` the network's parameters are held at their true values,
// with `fixTendency` the behaviour's tendency.
void SetModel(ModelSpecification& spec, bool fixNetwork, bool fixTendency = false) {
  const int networkRates = NetworkRateEffectCount(spec);
  const int behavior = NetworkObjectiveEffectCount(spec);
  for (int k = 1; k <= ObjectiveEffectCount(spec); ++k) spec.ObjectiveIncluded[k] = false;
  for (int k = 1; k <= EndowmentEffectCount(spec); ++k) spec.EndowmentIncluded[k] = false;
  for (int k = 1; k <= RateEffectCount(spec); ++k) spec.RateIncluded[k] = false;
  for (int t = 1; t < kWaves; ++t) {
    spec.RateIncluded[t] = true;
    spec.RateIncluded[networkRates + t] = true;
    spec.RateFixed[t] = fixNetwork;
  }
  spec.ObjectiveIncluded[1] = spec.ObjectiveIncluded[2] = true;
  spec.ObjectiveFixed[1] = spec.ObjectiveFixed[2] = fixNetwork;
  spec.ObjectiveIncluded[behavior + 1] = spec.ObjectiveIncluded[behavior + 5] = true;
  spec.ObjectiveFixed[behavior + 1] = fixTendency;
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

// The project "base" of n actors whose every wave is the first one, with
// the model at its true values; tavro05 simulates panels from it.
void WriteBase(int n, double within) {
  Network x;
  std::vector<std::vector<int>> z;
  FirstWave(n, within, x, z);
  WriteRawProject("base", n, std::vector<Network>(kWaves, x), z);
  EditProject("base", [](ModelSpecification& spec) {
    SetModel(spec, false);
    SetTruth(spec);
    spec.NumberOfSimulations = 1;
  });
}

// Panel r made from "base" by tavro05, as the project "sim".
void SimulatePanel(int r) {
  EditProject("base", [r](ModelSpecification& spec) { spec.RandomSeed = 900 + r; });
  RunTavro05("base");
  ProjectFromSimulatedData("base", "sim");
}

// The value in the line of the report's block `title` that starts with
// `name` (the number after the 60 characters of the name).
double ReportValue(const std::string& report, const std::string& title, const std::string& name) {
  const std::vector<std::string> lines = SplitLines(report);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != title) continue;
    for (std::size_t j = i + 1; j < lines.size(); ++j) {
      if (lines[j].rfind(name, 0) == 0 && lines[j].size() > 60) return std::stod(lines[j].substr(60));
    }
  }
  ADD_FAILURE() << "no line " << name << " after " << title;
  return NAN;
}

// At the true values, the observed average-alters statistic of each panel
// against its distribution simulated by tavro05 on that panel's project:
// t = (observed - simulated mean) / simulated sd. A centre that the
// simulations condition on makes E t = 0 (up to the error of the simulated
// mean, a variance of 1 / kRuns more). Over kPanels panels the mean t has a
// Monte Carlo standard error of sqrt((1 + 1 / kRuns) / kPanels) = 0.071; it
// must lie within 3 of them of 0. With the mean over all waves it was
// -0.47.
TEST(AverageAltersCentre, ObservedStatisticAtTheTruthIsCentredOnItsSimulatedMean) {
  constexpr int kActors = 40;
  constexpr int kPanels = 200;
  constexpr int kRuns = 40;
  TempDir dir;
  WriteBase(kActors, 0.15);
  double sum = 0, squares = 0;
  int count = 0;
  for (int r = 1; r <= kPanels; ++r) {
    SCOPED_TRACE("panel " + std::to_string(r));
    SimulatePanel(r);
    EditProject("sim", [r](ModelSpecification& spec) {
      SetModel(spec, false);
      SetTruth(spec);
      spec.NumberOfSimulations = kRuns;
      spec.RandomSeed = 3000 + r;
    });
    RunTavro05("sim");
    const double t = ReportValue(ReadWholeFile("sim.out"), "t-statistics for observed function values ",
                                 "beh. behaviour average alters");
    if (!std::isfinite(t)) continue;
    sum += t;
    squares += t * t;
    ++count;
    std::remove("sim.out");
  }
  ASSERT_EQ(count, kPanels);
  const double mean = sum / count;
  const double sd = std::sqrt((squares - count * mean * mean) / (count - 1));
  std::printf("average alters at the truth: mean t %.3f (sd %.3f) over %d panels\n", mean, sd, count);
  EXPECT_LT(std::fabs(mean), 3 * std::sqrt((1.0 + 1.0 / kRuns) / kPanels));
}

// Recovery on 200 panels by the method of moments, every parameter free or
// the tendency held at its true value: the average-alters estimates must
// centre on the truth and their 95 % intervals cover it. The
// tolerances come from the Monte Carlo error of 200 panels: the mean
// estimate has a standard error of sd / sqrt(200) = 0.071 sd, so a bias
// below 0.15 s.e. is more than two of them; a coverage of 95 % has a
// standard error of 0.015, and at least 92 % is two of them below it. The
// tendency takes up most of a shift of the centre, so the estimates move
// less than the statistic: on these panels both centres gave about 0.28
// s.e. below the truth and 93 % coverage. That rest belongs to the
// estimator at 40 actors, not to the program: the estimates are the roots
// of the moment equations (solved again from each with 6 subphases and 3000
// phase-3 iterations they move by 0.001 on average), the statistics are
// centred at the truth, and with the tendency held at its true value the
// bias is 0.01 s.e. The statistic is quadratic in the level of the
// behaviour around a fixed centre, so the error of the estimated tendency,
// either way, raises it and lowers the average-alters estimate: a
// second-order expansion from simulated means predicts 0.20 s.e. of the
// 0.29. On panels of 80 actors and the same tie probabilities it is 0.12.
struct Recovered {
  std::vector<double> estimates, errors;
  // Panels whose estimation ended other than regularly, or without a
  // standard error: left out, counted and named.
  int failed = 0;
};

Recovered EstimatePanels(int actors, int panels, bool fixTendency) {
  TempDir dir;
  WriteBase(actors, 0.15);
  Recovered recovered;
  // In report order the rates come first: network 1, 2, behaviour 1, 2,
  // then out-degree, reciprocity, tendency and average alters.
  constexpr int kAlters = 8;
  for (int r = 1; r <= panels; ++r) {
    SCOPED_TRACE("panel " + std::to_string(r));
    SimulatePanel(r);
    EditProject("sim", [r, fixTendency](ModelSpecification& spec) {
      SetModel(spec, false, fixTendency);
      SetTruth(spec);
      spec.Subphases = 4;
      spec.Phase3Iterations = 500;
      spec.RandomSeed = 5000 + r;
    });
    const EstimationJobResult result = RunTavro07("sim");
    const double error = result.standardErrors[kAlters];
    if (result.end != RunEnd::kRegular || !(error < 999)) {
      ++recovered.failed;
      std::printf("panel %d: no estimate%s\n", r, result.notices.empty() ? "" : (": " + result.notices[0]).c_str());
      continue;
    }
    recovered.estimates.push_back(result.estimates[kAlters]);
    recovered.errors.push_back(error);
  }
  return recovered;
}

// The estimates of kPanels panels against the truth: the bias in mean
// standard errors and the coverage of the 95 % intervals.
struct Recovery {
  double bias = 0;
  int coverage = 0, count = 0;
};

Recovery Recover(bool fixTendency) {
  constexpr int kPanels = 200;
  const Recovered recovered = EstimatePanels(40, kPanels, fixTendency);
  const Spread s = SpreadOf("average alters", kAverageAlters, recovered.estimates, recovered.errors);
  const double bias = (s.meanEstimate - s.truth) / s.meanStandardError;
  std::printf("average alters%s: truth %.3f mean %.4f mean s.e. %.4f sd %.4f bias %.3f s.e. cover %d/%d\n",
              fixTendency ? " (tendency held)" : "", s.truth, s.meanEstimate, s.meanStandardError, s.sdOfEstimates,
              bias, s.coverage, s.count);
  std::printf("%d panels without an estimate\n", recovered.failed);
  EXPECT_GE(s.count, kPanels * 98 / 100);
  return {bias, s.coverage, s.count};
}

// Each recovery takes several minutes of one core, beyond the budget of the
// statistical label: scripts/average-alters-recovery.sh runs them. With the
// tendency held, nothing of the estimator's own bias is left: the estimates
// must centre on the truth. With everything free they keep its second-order
// bias, predicted at 0.20 s.e. below the truth; three Monte Carlo errors
// (0.073 s.e. each) beyond it would be a fault of the program. The intervals
// must cover the truth in both.
TEST(AverageAltersCentre, DISABLED_WithTheTendencyHeldEstimatesCentreOnTheTruth) {
  const Recovery r = Recover(true);
  EXPECT_LT(std::fabs(r.bias), 0.15);
  EXPECT_GE(r.coverage, 0.92 * r.count);
}

TEST(AverageAltersCentre, DISABLED_EstimatesKeepOnlyTheEstimatorsOwnBiasAndIntervalsCoverTheTruth) {
  const Recovery r = Recover(false);
  EXPECT_GT(r.bias, -0.20 - 3 * 0.073);
  EXPECT_LT(r.bias, 0.15);
  EXPECT_GE(r.coverage, 0.92 * r.count);
}

}  // namespace
}  // namespace malvexa::testing
