// Standard errors of the method of moments as a new project estimates them,
// judged against the spread of the estimates over panels simulated
// independently from known parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "programs/estimation/statistical_tests/estimation_support.h"
#include "programs/estimation/statistical_tests/panel_simulation.h"

namespace malvexa::testing {
namespace {

constexpr int kTransitiveTriplets = 3;
constexpr int kParameters = 4;  // the rate, outdegree, reciprocity, transitive triplets

struct PanelModel {
  int actors = 25;
  double rate = 4.0;
  double outdegree = -1.5;
  double reciprocity = 1.2;
  double transitiveTriplets = 0.15;
};

using Network = std::vector<std::vector<int>>;

// The first wave, the same for every panel: ties drawn independently with
// probability 0.2, about the density that the model keeps.
Network FirstWave(const PanelModel& model) {
  std::mt19937 rng(20261213);
  std::bernoulli_distribution tie(0.2);
  const auto size = static_cast<std::size_t>(model.actors + 1);
  Network x(size, std::vector<int>(size, 0));
  for (int i = 1; i <= model.actors; ++i)
    for (int j = 1; j <= model.actors; ++j)
      if (i != j) x[i][j] = tie(rng) ? 1 : 0;
  return x;
}

struct Spread {
  double meanEstimate = 0;
  double meanStandardError = 0;
  double sdOfEstimates = 0;
  double Ratio() const { return meanStandardError / sdOfEstimates; }
};

// Each panel is the first wave and one period simulated from the model, made
// into a project by tavro01 with its default options, then estimated
// unconditionally (the rate among the parameters) with transitive triplets
// added to the default model. Returns, per parameter 1..4, the mean
// estimate, the mean reported standard error and the standard deviation of
// the estimates.
std::vector<Spread> EstimateSimulatedPanels(const PanelModel& model, int panels) {
  const Network first = FirstWave(model);
  std::vector<std::vector<double>> estimates(kParameters + 1);
  std::vector<std::vector<double>> errors(kParameters + 1);
  for (int r = 1; r <= panels; ++r) {
    SCOPED_TRACE("panel " + std::to_string(r));
    std::mt19937 rng(static_cast<unsigned>(5000 + r));
    Network second = first;
    SimulatePeriod(model.actors, model.rate, model.outdegree, model.reciprocity, {}, second, rng,
                   model.transitiveTriplets);
    TempDir dir;
    WriteTwoWaveProject("panel", model.actors, first, second);
    EditProject("panel", [&](ModelSpecification& spec) {
      spec.Cconditional = false;
      spec.RateIncluded[1] = true;
      spec.ObjectiveIncluded[kTransitiveTriplets] = true;
      spec.RandomSeed = 7000 + r;
    });
    const EstimationJobResult result = RunTavro07("panel");
    EXPECT_EQ(result.end, RunEnd::kRegular);
    if (result.end != RunEnd::kRegular) continue;
    for (int k = 1; k <= kParameters; ++k) {
      estimates[k].push_back(result.estimates[k]);
      errors[k].push_back(result.standardErrors[k]);
    }
  }
  std::vector<Spread> spread(kParameters + 1);
  for (int k = 1; k <= kParameters; ++k) {
    const std::vector<double>& e = estimates[k];
    if (e.size() < 2) continue;
    double sum = 0;
    double sumOfErrors = 0;
    for (std::size_t r = 0; r < e.size(); ++r) {
      sum += e[r];
      sumOfErrors += errors[k][r];
    }
    const double mean = sum / e.size();
    double squares = 0;
    for (double x : e) squares += (x - mean) * (x - mean);
    spread[k] = {mean, sumOfErrors / e.size(), std::sqrt(squares / (e.size() - 1))};
  }
  return spread;
}

// The reported standard errors describe the spread of the estimates for every
// parameter, transitive triplets included, whose statistic curves so strongly
// in its parameter that differences of simulations a step of 0.1 apart
// overstate its derivative by far.
//
// Tolerance: the goal is a mean standard error within 10 % of the true
// standard deviation. The standard deviation of 100 roughly normal estimates
// has a relative Monte Carlo error of 1 / sqrt(2 (100 - 1)) = 7.1 %, the mean
// of the standard errors a far smaller one (they vary by 6 to 16 % from panel
// to panel, so at most 1.6 % for their mean). The ratio may then stray from 1
// by the 10 % of the goal plus one Monte Carlo error of the standard
// deviation: 17 %. An unbiased method leaves it only with a deviation of 2.3
// Monte Carlo errors (about one chance in 50 per parameter); standard errors
// that are 21 % or more too small stay inside only when the standard deviation
// happens to come out too small as well.
TEST(StandardErrorsOfSimulatedPanels, MatchTheSpreadOfTheEstimates) {
  constexpr int kPanels = 100;
  const PanelModel model;
  const std::vector<Spread> spread = EstimateSimulatedPanels(model, kPanels);
  const char* names[kParameters + 1] = {"", "rate (log)", "outdegree", "reciprocity", "transitive triplets"};
  for (int k = 1; k <= kParameters; ++k) {
    std::printf("%-20s mean estimate %8.4f, mean s.e. %7.4f, sd of estimates %7.4f, ratio %.3f\n", names[k],
                spread[k].meanEstimate, spread[k].meanStandardError, spread[k].sdOfEstimates, spread[k].Ratio());
    EXPECT_NEAR(spread[k].Ratio(), 1.0, 0.17) << names[k];
  }
}

}  // namespace
}  // namespace malvexa::testing
