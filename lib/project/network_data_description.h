// Description of the observed data of a project and the standard starting
// values derived from it: the period rates and density of the network (with
// one observation the density and reciprocity of the reciprocity model), and
// the period rates and tendency of every dependent behaviour variable.
#pragma once

#include "lib/project/model_specification.h"

namespace malvexa {

// RateValues and ObjectiveValues are the record's starting values (callers
// pass spec.RateValues and spec.ObjectiveValues). With report set the
// description goes into OutFile; without it only the unconditional lines are
// written, yet every starting value is set. May change spec.ModelType
// (several observations, symmetric data) and spec.Gibbs (one observation,
// report set).
void NetworkDataDescription(ModelSpecification& spec, EffectValues& RateValues, EffectValues& ObjectiveValues,
                            bool report, TextFile& OutFile);

}  // namespace malvexa
