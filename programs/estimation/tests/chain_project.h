// A small two-observation project for the chain tests: n actors, a random
// first network and a second one that differs from it in a few ties,
// out-degree and reciprocity effects, maximum likelihood. Optionally a few
// unchanged pairs are missing at one of the waves.
#pragma once

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lib/model/model_core_globals.h"
#include "lib/model/model_workspace.h"
#include "lib/model/revise_definition.h"
#include "lib/project/generator_slots.h"
#include "lib/project/project_attach.h"
#include "platform/test_support/temp_dir.h"
#include "programs/estimation/likelihood/change_chain.h"

namespace malvexa::testing {

struct ChainProject {
  // flips: the number of ties that differ between the observations;
  // missing: the number of unchanged pairs flagged missing at one wave;
  // density: the chance of each tie of the first network.
  explicit ChainProject(int n = 6, int flips = 5, unsigned seed = 17, int missing = 0, double density = 0.3) {
    out.Rewrite();
    log.Rewrite();
    InitialiseSpecification(spec);
    spec.ProjectName = "chain";
    spec.NumberOfWaves = 2;
    spec.NumberOfActors = n;
    AllocateProjectData(spec, n, 0, 0, 2);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) {
        if (i == j) continue;
        const bool tie = u(rng) < density;
        SetObservedTie(i, j, 1, tie);
        SetObservedTie(i, j, 2, tie);
      }
    }
    std::uniform_int_distribution<int> actor(1, n);
    for (int flipped = 0; flipped < flips;) {
      const int i = actor(rng);
      const int j = actor(rng);
      if (i == j || ObservedTie(i, j, 2) != ObservedTie(i, j, 1)) continue;
      SetObservedTie(i, j, 2, !ObservedTie(i, j, 1));
      ++flipped;
    }
    for (int flagged = 0; flagged < missing;) {
      const int i = actor(rng);
      const int j = actor(rng);
      if (i == j || ObservedTie(i, j, 2) != ObservedTie(i, j, 1) || TieMissing(i, j, 1) || TieMissing(i, j, 2)) {
        continue;
      }
      SetTieMissing(i, j, 1 + flagged % 2, true);
      ++flagged;
    }
    PrepareData(spec, out);
    spec.Maxlike = true;
    spec.Cconditional = false;
    spec.StaySameType = 1;
    spec.RandomSeed = 4711;
    spec.RateValues[1] = std::log(4.0);
    spec.ObjectiveIncluded[1] = spec.ObjectiveIncluded[2] = true;
    spec.ObjectiveValues[1] = -1.0;
    spec.ObjectiveValues[2] = 1.2;
    bool error = false;
    ReviseDefinition(spec, error, out, log);
    // The estimation estimates a likelihood method's copy of the model.
    if (!error && (spec.Maxlike || spec.Bayesian)) ReviseForLikelihood(spec, out);
  }

  ~ChainProject() {
    Chain.reset();
    ModelCore.reset();
    DataArrays.reset();
    ProjectGlobals.reset();
    Generators().reset();
  }

  // The lines written so far to a report file.
  static std::vector<std::string> Lines(TextFile& file) {
    file.Flush();
    std::vector<std::string> lines;
    std::istringstream in(ReadWholeFile(file.name()));
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }

  TempDir dir;
  TextFile out{"chain.out"};
  TextFile log{"chain.log"};
  ModelSpecification spec;
  TPVector theta;
};

}  // namespace malvexa::testing
