// The maximum-likelihood score of the change chain judged statistically: over
// panels simulated at known parameters by the actor-oriented process (written
// out for the tests apart from the model core), the score at the true
// parameters, averaged over the chains that the Metropolis-Hastings sampler
// visits given each panel, should have mean zero.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "lib/model/model_core_globals.h"
#include "lib/model/model_workspace.h"
#include "lib/model/revise_definition.h"
#include "lib/project/data_arrays.h"
#include "lib/project/generator_slots.h"
#include "lib/project/model_specification.h"
#include "lib/project/project_attach.h"
#include "platform/test_support/temp_dir.h"
#include "programs/estimation/likelihood/change_chain.h"
#include "programs/estimation/estimation_globals.h"
#include "programs/estimation/sampling/ml_initialise.h"
#include "programs/estimation/likelihood/ml_scores.h"
#include "programs/estimation/sampling/score_function.h"
#include "programs/estimation/statistical_tests/panel_simulation.h"

namespace malvexa {
namespace {

constexpr int kActors = 10;

// The true parameters of a panel: log rate, out-degree, reciprocity.
struct TrueModel {
  double logRate;
  double outdegree;
  double reciprocity;
};

using Network = std::vector<std::vector<int>>;

// A two-observation project of the two networks with the out-degree and
// reciprocity effects at the true values.
struct PanelProject {
  PanelProject(const TrueModel& model, const Network& first, const Network& second) {
    out.Rewrite();
    log.Rewrite();
    InitialiseSpecification(spec);
    spec.ProjectName = "panel";
    spec.NumberOfWaves = 2;
    spec.NumberOfActors = kActors;
    AllocateProjectData(spec, kActors, 0, 0, 2);
    for (int i = 1; i <= kActors; ++i) {
      for (int j = 1; j <= kActors; ++j) {
        if (i == j) continue;
        SetObservedTie(i, j, 1, first[i][j] != 0);
        SetObservedTie(i, j, 2, second[i][j] != 0);
      }
    }
    PrepareData(spec, out);
    spec.Maxlike = true;
    spec.Cconditional = false;
    spec.StaySameType = 1;
    spec.RandomSeed = 4711;
    // A long run per call: each panel starts from a first chain far from
    // the chains given its data, and only four calls are averaged.
    spec.MultiplicationFactor = 50.0;
    spec.RateValues[1] = model.logRate;
    spec.ObjectiveIncluded[1] = spec.ObjectiveIncluded[2] = true;
    spec.ObjectiveValues[1] = model.outdegree;
    spec.ObjectiveValues[2] = model.reciprocity;
    bool error = false;
    ReviseDefinition(spec, error, out, log);
    // The estimation estimates a likelihood method's copy of the model.
    if (!error && (spec.Maxlike || spec.Bayesian)) ReviseForLikelihood(spec, out);
  }
  ~PanelProject() {
    Chain.reset();
    ActorScores.reset();
    ModelCore.reset();
    DataArrays.reset();
    ProjectGlobals.reset();
    Generators().reset();
    Estimation.reset();
  }
  testing::TempDir dir;
  TextFile out{"panel.out"};
  TextFile log{"panel.log"};
  ModelSpecification spec;
  TPVector theta;
};

// Over `panels` panels of the true model, the mean of each panel's score at
// the true parameters is within 3 standard errors of 0 for the parameters
// first..3.
void ExpectMeanZeroScores(const TrueModel& model, int panels, int first, unsigned seed) {
  constexpr int kCallsPerPanel = 4;
  const int kPanels = panels;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> uniform(0, 1);
  double sum[4] = {};
  double squares[4] = {};
  for (int panel = 0; panel < kPanels; ++panel) {
    Network first(kActors + 1, std::vector<int>(kActors + 1, 0));
    for (int i = 1; i <= kActors; ++i) {
      for (int j = 1; j <= kActors; ++j) first[i][j] = i != j && uniform(rng) < 0.25;
    }
    Network second = first;
    testing::SimulatePeriod(kActors, std::exp(model.logRate), model.outdegree, model.reciprocity, {}, second, rng);

    PanelProject p(model, first, second);
    p.spec.RandomSeed = 1000 + panel;
    MLInitialise(p.spec, p.spec.ParameterCount, 0, p.theta, p.out, p.log);
    ASSERT_EQ(p.spec.ChainErrorText, "");
    ASSERT_NEAR(p.theta[1], model.logRate, 1e-12);
    ASSERT_NEAR(p.theta[2], model.outdegree, 1e-12);
    ASSERT_NEAR(p.theta[3], model.reciprocity, 1e-12);
    // The panel's score: the mean over the chains visited after the burn-in
    // of the first call, which estimates its expectation given the data.
    double panelScore[4] = {};
    // Each call reseeds the generator with the seed that the last one
    // returned, as the stochastic approximation does.
    int32_t seed = 0;
    for (int call = 0; call < kCallsPerPanel; ++call) {
      TPVector statistics{};
      TPMatrix derivatives{};
      bool request = false;
      bool error = false;
      std::string message;
      Scores(p.spec, 3, p.theta, call == 0 ? 11 : 22, request, seed, statistics, derivatives, error, message, p.out,
             p.log);
      ASSERT_FALSE(error) << message;
      for (int k = 1; k <= 3; ++k) panelScore[k] += statistics[k] / kCallsPerPanel;
    }
    for (int k = 1; k <= 3; ++k) {
      sum[k] += panelScore[k];
      squares[k] += panelScore[k] * panelScore[k];
    }
  }
  for (int k = first; k <= 3; ++k) {
    const double mean = sum[k] / kPanels;
    const double variance = (squares[k] - kPanels * mean * mean) / (kPanels - 1);
    const double standardError = std::sqrt(variance / kPanels);
    EXPECT_LT(std::fabs(mean), 3 * standardError)
        << "parameter " << k << ": mean score " << mean << ", standard error " << standardError;
  }
}

// Out-degree 2.5 makes an opportunity that ends without a change rare
// (about 1 in 100); ordinary parameters make it common (one in ten or so):
// the chain holds those opportunities too, so every score has mean zero in
// both.
TEST(MaximumLikelihoodScore, AllScoresHaveMeanZeroWhereNoChangeIsRare) {
  ExpectMeanZeroScores({0.3, 2.5, 0.5}, 200, 1, 20261212);
}

TEST(MaximumLikelihoodScore, AllScoresHaveMeanZeroAtOrdinaryParameters) {
  ExpectMeanZeroScores({1.2, -1.2, 1.5}, 200, 1, 20261212);
}

}  // namespace
}  // namespace malvexa
