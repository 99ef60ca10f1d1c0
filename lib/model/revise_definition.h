// Revision of a freshly read model definition: repairs options that cannot go
// together and extra effect parameters outside their permitted ranges,
// removes effects that cannot be identified or are not implemented for the
// chosen options, includes the basic rate effects and derives the workspace
// fields that depend on the definition (alternating weights, parameter count,
// inclusion summaries, the shared-partner and two-path tables wanted, the
// step profile wanted, the signed tables). Every change is reported in
// OutFile.
#pragma once

#include "lib/project/model_specification.h"

namespace malvexa {

// error is set only when extra effect parameters had to be repaired; the
// options and effect removals are then left for the next revision, but the
// bookkeeping of the inclusion flags, ParameterCount and the wanted tables is
// still brought up to date.
void ReviseDefinition(ModelSpecification& spec, bool& error, TextFile& OutFile, TextFile& LogFile);

}  // namespace malvexa
