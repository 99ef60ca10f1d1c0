// The description of a new project's data in the primary output: the
// observed networks with the standard starting values of the rate and
// density parameters, the changes of every dependent behaviour variable from
// wave to wave, and their standard starting tendencies.
#pragma once

#include "lib/project/model_specification.h"

namespace malvexa {

// Sets the standard starting values in spec (the ones the model definition
// then carries) while it describes them; writes into OutFile only.
void DescribeInitialData(ModelSpecification& spec, TextFile& OutFile, TextFile& LogFile);

}  // namespace malvexa
