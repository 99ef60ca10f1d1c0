// A chain project for the tests of the sampling cycle: the chain project's
// model (out-degree and reciprocity) with theta applied, a chain of given
// elements, optional random coefficients on the out-degree effect, and the
// log-likelihood of the actors' choices along a chain computed here by hand.
#pragma once

#include <cmath>
#include <utility>
#include <vector>

#include "lib/model/gains.h"
#include "lib/model/model_core_globals.h"
#include "lib/model/model_workspace.h"
#include "lib/model/period_start.h"
#include "programs/estimation/likelihood/chain_probabilities.h"
#include "programs/estimation/likelihood/change_chain.h"
#include "programs/estimation/estimation_globals.h"
#include "programs/estimation/random_variates.h"
#include "programs/estimation/sampling/sampling_cycle.h"
#include "programs/estimation/tests/chain_project.h"

namespace malvexa::testing {

struct SamplingProject : ChainProject {
  // reciprocity false leaves the out-degree effect alone; randomOutDegree
  // gives it one random coefficient per actor.
  SamplingProject(int n, int flips, unsigned seed, bool reciprocity = true, bool randomOutDegree = false)
      : ChainProject(n, flips, seed) {
    spec.ObjectiveIncluded[2] = reciprocity;
    if (randomOutDegree) spec.ObjectiveRandom[1] = true;
    // The parameter list again, for the effects chosen here.
    bool revised = false;
    ReviseDefinition(spec, revised, out, log);
    theta = TPVector{};
    InitialiseModel(spec, theta, out, log);
    SetAllActorsActive(spec);
    spec.ActiveActorCount = n;
    if (randomOutDegree) {
      ProjectGlobals.ObjectiveRandomNumbers[1] = 1;
      spec.RandomCoefficientsInUse = true;
      Estimation.RandomEffects = true;
      Estimation.RandomEffectCount = 1;
    }
    int32_t s = 0;
    bool error = false;
    ApplyParameters(spec, theta, s, error, out, log);
    BayesSampler.reset();
    BayesSampler.theta = theta;
    BayesSampler.RateCount = 1;
    BayesSampler.ParameterCount = spec.ParameterCount;
  }
  ~SamplingProject() {
    BayesSampler.reset();
    Estimation.reset();
    Runtime.reset();
  }

  // An empty chain, then the elements in time order ((i, i): an
  // opportunity without change), with the stored probabilities renewed.
  bool ChainOf(const std::vector<std::pair<int, int>>& elements) {
    InitialisePeriod(spec, 200, out, log);
    for (const auto& [i, j] : elements) {
      if (!Insert(spec, 1, i, j, out, log)) return false;
    }
    RenewRateslprobs(spec, 0, 1, out, log);
    return true;
  }

  // The current elements in time order.
  static std::vector<std::pair<int, int>> Elements() {
    std::vector<std::pair<int, int>> list;
    const ChangeChain& c = Chain;
    for (int e = c.such[0]; e != 1; e = c.such[e]) list.emplace_back(c.ih[e], c.jh[e]);
    return list;
  }
};

// ln of the probability of the actors' choices along the elements, from the
// network observed at wave 1: actor i chooses among toggling (i, h) for
// every h and not changing, with weights exp(gain); the gain of creating
// (i, h) is (outDegree + b_i) + reciprocity x_hi, of dropping it minus that.
// actorSums (0..n) gets each actor's part.
inline double HandChoiceLogLikelihood(int n, const std::vector<std::pair<int, int>>& elements, double outDegree,
                                      double reciprocity, const std::vector<double>& b,
                                      std::vector<double>* actorSums = nullptr) {
  std::vector<std::vector<int>> x(n + 1, std::vector<int>(n + 1, 0));
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) x[i][j] = (i != j && ObservedTie(i, j, 1)) ? 1 : 0;
  }
  if (actorSums) actorSums->assign(n + 1, 0.0);
  double total = 0;
  for (const auto& [i, j] : elements) {
    const double beta = outDegree + (b.empty() ? 0.0 : b[i]);
    double sum = 1.0;  // not changing
    double chosen = 0.0;
    for (int h = 1; h <= n; ++h) {
      if (h == i) continue;
      const double sign = x[i][h] ? -1.0 : 1.0;
      const double gain = sign * (beta + reciprocity * x[h][i]);
      sum += std::exp(gain);
      if (h == j) chosen = gain;
    }
    const double part = chosen - std::log(sum);
    total += part;
    if (actorSums) (*actorSums)[i] += part;
    if (i != j) x[i][j] = 1 - x[i][j];
  }
  if (actorSums) (*actorSums)[0] = total;
  return total;
}

}  // namespace malvexa::testing
