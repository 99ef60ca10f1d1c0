// Change rates of the actors: for the network and for each behaviour
// variable. Everything that depends only on the parameters is precomputed
// into factor tables when parameters are applied, so a rate is a few table
// look-ups.
#pragma once

#include <span>

#include "lib/project/model_specification.h"

namespace malvexa {

void PrecomputeRates(ModelSpecification& spec);
double NetworkLambda(ModelSpecification& spec, int i, bool& error, TextFile& OutFile, TextFile& LogFile);
// The network rates of actors 1..n into rates[1..n], each what NetworkLambda
// gives, in one pass over the actors. False, with nothing written, where that
// pass does not apply: other than actor-oriented models, and the derivative
// bookkeeping, which records every actor's rate effect values.
bool NetworkLambdas(const ModelSpecification& spec, std::span<double> rates);
// Whether every actor that can change the network has the period's rate, the
// same at every step of the period: an actor-oriented model without degree
// or covariate rate effects (nothing per actor is then recorded for the
// derivatives either).
bool NetworkRatesConstant(const ModelSpecification& spec);
double BehaviorLambda(ModelSpecification& spec, int i, int k, bool& error, TextFile& OutFile, TextFile& LogFile);

}  // namespace malvexa
