// The statistic catalogue: the label of every statistic number, in the order
// in which the model core computes and numbers the statistics. The effect
// tables point into it by number; the simulation specification file and the
// model description show its labels.
#pragma once

#include <string>

#include "lib/project/model_specification.h"

namespace malvexa {

// What a statistic number without a statistic of its own shows (44 bytes).
inline const std::string kDefaultStatisticLabel = " (not implemented)" + std::string(26, ' ');

// Rewrites StatisticLabels[0..500]: one observation, signed or standard
// layout (the standard layout followed by the statistics of the behaviour
// variables). Every label up to the catalogue's count is padded or cut to 60
// bytes; entry 0 and the entries above the count keep the default label. A
// name chosen by an effect parameter that lies outside the name tables leaves
// the default label, and nothing is written beyond position 500.
void StatisticNames(ModelSpecification& spec);

// The number that statistic `code` of the catalogue of spec (its waves as
// they stand) has in the catalogue of the same project observed at its first
// two waves only; 0 for a statistic of a later period. The catalogue numbers
// its statistics after the periods it has, so a model estimated on the first
// period of a longer panel reads the statistics chosen for the panel through
// this.
int FirstPeriodStatistic(const ModelSpecification& spec, int code);

}  // namespace malvexa
