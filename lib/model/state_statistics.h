// The statistics of a state of the simulation or of the observed data: every
// network statistic and every behaviour statistic of the catalogue, in the
// order of the statistics list.
#pragma once

#include <array>

#include "lib/project/model_specification.h"

namespace malvexa {

// A per-actor integer of the evaluated state (1..900).
using ActorCounts = std::array<int32_t, nmax + 1>;

// Statistics of the current state for period m, entry k for list entry k.
void StateStatistics(ModelSpecification& spec, TPVector& statistics, ActorCounts& perActor, int m);

}  // namespace malvexa
