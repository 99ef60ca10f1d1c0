// A small project for tests, written to the current directory by the
// project's own writers: six actors observed three times, one behaviour
// variable, one constant and one changing actor covariate, one constant
// dyadic covariate, a missing tie, a missing behaviour value and a
// structurally fixed pair.
#pragma once

#include <string>

#include "lib/project/model_specification.h"

namespace malvexa::testing {

// Fills the record and the observed data arrays with the fixture.
ModelSpecification FixtureSpecification(const std::string& name = "fixture");

// Writes the fixture's model definition, simulation specification and
// internal data files; returns the record as written.
ModelSpecification WriteFixtureProject(const std::string& name = "fixture");

}  // namespace malvexa::testing
