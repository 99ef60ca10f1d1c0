// Change rates of the actors: for the network and for each behaviour
// variable. Everything that depends only on the parameters is precomputed
// into factor tables when parameters are applied, so a rate is a few table
// look-ups.
#pragma once

#include "lib/project/model_specification.h"

namespace malvexa {

void PrecomputeRates(ModelSpecification& spec);
double NetworkLambda(ModelSpecification& spec, int i, bool& error, TextFile& OutFile, TextFile& LogFile);
double BehaviorLambda(ModelSpecification& spec, int i, int k, bool& error, TextFile& OutFile, TextFile& LogFile);

}  // namespace malvexa
