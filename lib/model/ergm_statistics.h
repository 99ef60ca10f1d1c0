// The statistics of one observation, where the network is a draw from an
// exponential random graph distribution: arcs (edges), reciprocity, stars,
// two-paths, triplets and cycles, degree sums, connectivity counts, the four
// alternating statistics and the covariate statistics. Statistic code h is
// the value whose weight is objective effect h of the one-observation
// catalogue.
#pragma once

#include "lib/model/state_statistics.h"
#include "lib/project/model_specification.h"

namespace malvexa {

// Statistics of the current network, entry k for list entry k (the other
// entries 0). Pairs missing in the observation count as no tie and keep their
// current value afterwards; the diagonal is never counted. degrees receives
// the out-degrees sorted ascending, zeros above n; the same goes into
// SortedOutDegrees. m is not used.
void ErgmStatistics(ModelSpecification& spec, TPVector& statistics, ActorCounts& degrees, int m);

}  // namespace malvexa
