// tavro04: reads a project, revises its model definition and writes the
// model definition and the simulation specification again in full, so that
// both agree with each other and with the data.
#pragma once

#include <string>

#include "lib/project/model_specification.h"

namespace malvexa {

// The whole job for the project named; returns false when the project could
// not be attached (nothing is rewritten then).
bool RunMakeConsistent(const std::string& project_name);

}  // namespace malvexa
