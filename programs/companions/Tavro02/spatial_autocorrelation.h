// How much the values of each behaviour variable cluster along the network
// ties at every observation: Moran's I, Geary's c and the average value of
// an actor's neighbours by the actor's own value.
#pragma once

#include <vector>

#include "lib/project/model_specification.h"

namespace malvexa {

// One behaviour variable at one observation.
struct SpatialSummary {
  int variable = 0;
  int observation = 0;
  int valid_actors = 0;
  double mean = 0;
  double moran = 0;
  double geary = 1;
  // Per value class k = 1..K (entry 0 unused): the average of the neighbour
  // averages of the actors in the class (0 when it has none), and their number.
  std::vector<double> neighbor_averages;
  std::vector<int> class_counts;
};

// Writes the section into OutFile; returns its figures, variable after
// variable and observation after observation.
std::vector<SpatialSummary> SpatialAutocorrelation(const ModelSpecification& spec, TextFile& OutFile);

}  // namespace malvexa
