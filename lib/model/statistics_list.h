// Which statistics take part and in which order (the statistics list), their
// names for the reports, and the observed target statistics.
#pragma once

#include "lib/model/state_statistics.h"
#include "lib/project/model_specification.h"

namespace malvexa {

void MakeStatisticsList(ModelSpecification& spec, TextFile& OutFile, TextFile& LogFile);
void MakeSelectedStatisticNames(ModelSpecification& spec);
void TargetStatistics(ModelSpecification& spec, ActorCounts& perActor, bool& failed, TextFile& OutFile,
                      TextFile& LogFile, TPVector& targets);
void ObservedPeriodStatistics(ModelSpecification& spec, TPVector& statistics);
void ActorTestStatistic(ModelSpecification& spec, TPVector& statistics);

}  // namespace malvexa
