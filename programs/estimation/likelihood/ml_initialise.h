// Start-up of the maximum-likelihood change chain of the current period, as
// the estimation runs it before its iterations and the simulation program
// before its runs.
#pragma once

#include "lib/project/matrix_types.h"
#include "lib/project/model_specification.h"

namespace malvexa {

// Builds and checks the chain of the current period; its messages go into
// the report files and its error text into spec.ChainErrorText. No error
// flag: the caller goes on whatever the outcome. statisticCount is not used.
void MLInitialise(ModelSpecification& spec, int parameterCount, int statisticCount, TPVector& theta,
                  TextFile& OutFile, TextFile& LogFile);

}  // namespace malvexa
