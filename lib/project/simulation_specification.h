// The simulation specification file (project name + ".SI"): every statistic
// the model can generate, each with the flag that selects it for the
// simulation program's report, and two simulation options.
#pragma once

#include "lib/project/model_specification.h"

namespace malvexa {

void WriteSimulationSpecification(ModelSpecification& spec, TextFile& LogFile);
// Fills StatisticLabels, StatisticsList and the options; part of reading the
// model definition, which prepares the data afterwards.
void ReadSimulationSpecification(ModelSpecification& spec, bool& error, TextFile& OutFile, TextFile& LogFile);

}  // namespace malvexa
