/*
 * Makes a small complete project for tests: six actors, three waves, one behaviour variable, an
 * age and a mood covariate and one dyadic covariate. FixtureSpecification sets the counts,
 * allocates the arrays and then fills them; the observations land in DataArrays and the tie
 * setters' storage, not in the returned specification. WriteFixtureProject builds on it, runs the
 * definition reader and writes the project's files.
 */
#include "lib/project/test_support/fixture_project.h"

#include <cmath>

#include "lib/project/model_definition.h"
#include "lib/project/project_attach.h"
#include "lib/project/project_files.h"
#include "lib/project/simulation_specification.h"

namespace malvexa::testing {

namespace {

constexpr int kActors = 6;
constexpr int kWaves = 3;

// Ties per wave, as (sender, receiver).
const int kTies[kWaves][8][2] = {
    {{1, 2}, {2, 1}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 1}, {0, 0}},
    {{1, 2}, {2, 1}, {2, 3}, {3, 1}, {4, 5}, {5, 4}, {6, 1}, {0, 0}},
    {{1, 2}, {2, 3}, {3, 1}, {4, 5}, {5, 4}, {6, 5}, {1, 6}, {0, 0}},
};
// Indexed from 0 by wave and actor, while the project arrays count from 1, hence the - 1 in the
// loops below.
const double kBehavior[kWaves][kActors] = {{1, 2, 2, 3, 1, 2}, {1, 2, 3, 3, 2, 2}, {2, 2, 3, 3, 2, 1}};
const double kAge[kActors] = {20, 25, 22, 30, 28, 24};
// One row fewer than there are waves: the values belong to the periods between them.
const double kMood[kWaves - 1][kActors] = {{1, 0, 1, 1, 0, 0}, {0, 0, 1, 1, 1, 0}};

}  // namespace

ModelSpecification FixtureSpecification(const std::string& name) {
  ModelSpecification spec;
  InitialiseSpecification(spec);
  spec.ProjectName = name;
  spec.NumberOfWaves = kWaves;
  spec.NumberOfActors = kActors;
  spec.ConstantCovariates = 1;
  // The order fixes the columns of ChangingCovars: 1 is drinking, 2 is mood.
  spec.ChangingVariables = 2;  // the behaviour variable, then the changing covariate
  spec.BehaviorVariables = 1;
  spec.ConstantDyadicCovariates = 1;
  spec.VariableNames[1] = "age";
  spec.VariableNames[2] = "drinking";
  spec.VariableNames[3] = "mood";
  spec.DyadicNames[1] = "distance";

  // Needs the counts above and has to come before the first write to the arrays.
  AllocateProjectData(spec, kActors, spec.ChangingVariables, 0, kWaves);
  for (int m = 1; m <= kWaves; ++m) {
    for (const auto& tie : kTies[m - 1]) {
      // Actors count from 1, so a {0, 0} row is filler and is skipped.
      if (tie[0] != 0) SetObservedTie(tie[0], tie[1], m, true);
    }
    for (int i = 1; i <= kActors; ++i) DataArrays.ChangingCovars(i, 1, m) = kBehavior[m - 1][i - 1];
  }
  SetTieMissing(3, 4, 2, true);
  SetChangingCovarMissing(4, 1, 3, true);
  // Replaces the 3 from kBehavior, so this has to follow the loop that copies the table.
  DataArrays.ChangingCovars(4, 1, 3) = 0;
  SetTieStructural(5, 3, 2, true);
  for (int i = 1; i <= kActors; ++i) {
    DataArrays.ConstCovars(i, 1) = kAge[i - 1];
    for (int m = 1; m < kWaves; ++m) DataArrays.ChangingCovars(i, 2, m) = kMood[m - 1][i - 1];
    for (int j = 1; j <= kActors; ++j) DataArrays.ConstDyads(i, j, 1) = std::abs(i - j);
  }

  // Period rates, out-degree and reciprocity of the network; the behaviour
  // variable's period rates and its tendency.
  const int network_rates = NetworkRateEffectCount(spec);
  // Two periods lie between three waves; the rates are stored as logarithms.
  for (int k : {1, 2}) {
    spec.RateIncluded[k] = true;
    spec.RateValues[k] = std::log(2.5);
  }
  for (int k : {network_rates + 1, network_rates + 2}) {
    spec.RateIncluded[k] = true;
    spec.RateValues[k] = std::log(1.5);
  }
  spec.ObjectiveIncluded[1] = true;
  spec.ObjectiveValues[1] = -1.25;
  spec.ObjectiveIncluded[2] = true;
  spec.ObjectiveValues[2] = 1.5;
  // Behaviour effects are numbered after the network's, whose count depends on the covariates set
  // above.
  const int first_behavior_objective = NetworkObjectiveEffectCount(spec) + 1;
  spec.ObjectiveIncluded[first_behavior_objective] = true;
  spec.ObjectiveValues[first_behavior_objective] = 0.25;
  spec.RandomSeed = 1234;
  spec.NumberOfSimulations = 100;
  return spec;
}

ModelSpecification WriteFixtureProject(const std::string& name) {
  ModelSpecification spec = FixtureSpecification(name);
  TextFile out(name + ".out");
  TextFile log(name + ".log");
  out.Rewrite();
  log.Rewrite();
  bool error = false;
  // Runs before the two writers, which therefore see the specification as this call leaves it.
  ReadPDefinition(spec, error, out, log);
  WriteModelDefinition(spec, log);
  WriteSimulationSpecification(spec, log);
  return spec;
}

}  // namespace malvexa::testing
