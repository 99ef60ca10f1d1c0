// The project the benchmarks of one statistic-function call share: n actors
// observed twice, density about 0.05 at the first wave, and 150 tie changes
// between the waves, drawn with a fixed seed.
#pragma once

#include <random>

#include "lib/project/project_attach.h"

namespace malvexa {

inline void MakeBenchPanel(ModelSpecification& spec, int n, const char* project) {
  InitialiseSpecification(spec);
  spec.ProjectName = project;
  spec.NumberOfWaves = 2;
  spec.NumberOfActors = n;
  AllocateProjectData(spec, n, 0, 0, 2);
  std::mt19937 rng(23);
  std::uniform_real_distribution<double> u(0, 1);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      if (i != j) {
        const bool tie = u(rng) < 0.05;
        SetObservedTie(i, j, 1, tie);
        SetObservedTie(i, j, 2, tie);
      }
  for (int changes = 0; changes < 150;) {
    const int i = 1 + static_cast<int>(rng() % n);
    const int j = 1 + static_cast<int>(rng() % n);
    if (i == j || ObservedTie(i, j, 2) != ObservedTie(i, j, 1)) continue;
    SetObservedTie(i, j, 2, !ObservedTie(i, j, 1));
    ++changes;
  }
}

}  // namespace malvexa
