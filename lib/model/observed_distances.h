// The observed counts per period (distances, pairs and actors observed) and
// the distances of the conditioning variable, as the model programs show them
// in their model summaries.
#pragma once

#include "lib/project/model_specification.h"

namespace malvexa {

// The count of variable in period of a per-wave table; 0 outside the table.
int PeriodCount(const PerWaveCounts& counts, int variable, int period);

// The observed distance of the conditioning variable in period m.
int ConditioningDistance(const ModelSpecification& spec, int m);

// The conditioning variable and its distances for the simulations, one value
// in width singleWidth for a single period, a table for several.
void WriteConditioningDistances(const ModelSpecification& spec, TextFile& OutFile, int singleWidth);

}  // namespace malvexa
