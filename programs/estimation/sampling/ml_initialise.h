// Start-up of the maximum-likelihood change chain of the current period and
// of the sampler that moves it, as the estimation runs it before its
// iterations and the simulation program before its runs.
#pragma once

#include "lib/project/matrix_types.h"
#include "lib/project/model_specification.h"

namespace malvexa {

// Builds and checks the chain of the current period; its messages go into
// the report files and its error text into spec.ChainErrorText. No error
// flag: the caller goes on whatever the outcome. statisticCount is not used.
void MLInitialise(ModelSpecification& spec, int parameterCount, int statisticCount, TPVector& theta,
                  TextFile& OutFile, TextFile& LogFile);
// The sampler's opening. Maximum likelihood: the number of
// Metropolis-Hastings steps per simulation into the output file. Bayesian
// estimation or random coefficients: the start-up of their sampler
// (InitialiseSamplerState), which may set theta from FEE.dat; error when
// its start files cannot be read.
void InitialiseSampling(ModelSpecification& spec, TPVector& theta, int parameterCount, bool& error,
                        TextFile& OutFile);

}  // namespace malvexa
