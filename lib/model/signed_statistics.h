// The statistics of a state of a signed network (tie values -1, 0, +1): tie
// and dyad counts by sign, signed triples, dyadic covariate and actor
// variable sums by sign, the amount of change of the period and the network
// rate statistics.
#pragma once

#include "lib/model/state_statistics.h"
#include "lib/project/model_specification.h"

namespace malvexa {

// Statistics of the current signed network for period m, entry k for list
// entry k (the other entries 0). Pairs missing at wave m or m + 1 count as
// no tie and get their value back afterwards. degrees receives the
// out-degrees (ties of either sign) sorted ascending, zeros above n; the
// same goes into SortedOutDegrees.
void SignedStatistics(ModelSpecification& spec, TPVector& statistics, ActorCounts& degrees, int m);

}  // namespace malvexa
