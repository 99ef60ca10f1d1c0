// One micro-step of the actor-oriented simulation of a period: every actor's
// rates, the waiting time, the variable and actor that change, the choice
// among the possible changes and its application.
#pragma once

#include <string>

#include "lib/project/model_specification.h"

namespace malvexa {

// stepError with message: a failure found by the step itself; routineError:
// a failure reported by a rate, contribution or gain routine.
void RunStep(ModelSpecification& spec, bool& stepError, std::string& message, bool& routineError,
             TextFile& OutFile, TextFile& LogFile);

}  // namespace malvexa
