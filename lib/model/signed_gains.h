// Contributions and objective-function gains of a signed network (tie
// values -1, 0, +1), where a step moves a tie value by one.
#pragma once

#include "lib/project/model_specification.h"

namespace malvexa {

double SignedContr_fn(ModelSpecification& spec, int i, int j, int d, int h, bool& error, TextFile& OutFile,
                      TextFile& LogFile);
double SignedContr_gn(ModelSpecification& spec, int i, int j, int d, int h, bool& error, TextFile& OutFile,
                      TextFile& LogFile);
double SignedUtilityPlusGratificationGain(ModelSpecification& spec, int i, int j, int d, const rrarray& coefficients,
                                          bool& error, TextFile& OutFile, TextFile& LogFile);

}  // namespace malvexa
