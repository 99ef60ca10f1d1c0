// The objective-function gain of a tie change for the deciding actor, and
// the application of a parameter vector to the model.
#pragma once

#include <vector>

#include "lib/project/model_specification.h"

namespace malvexa {

// The included network objective and endowment positions, highest first (the
// order in which a gain sums), collected once per micro-step rather than
// searched for every alter.
struct IncludedNetworkEffects {
  std::vector<int> objective;
  std::vector<int> endowment;
};
void CollectIncludedNetworkEffects(const ModelSpecification& spec, IncludedNetworkEffects& effects);

// The evaluation part of the gain of changing (i, j), signed by the
// direction of the change, with the actor homogeneity test term.
double GainWithTest(ModelSpecification& spec, int i, int j, TextFile& OutFile, TextFile& LogFile, bool& error,
                    const rrarray& coefficients);
// Evaluation part plus the endowment part (gains and losses that depend on
// whether the tie exists).
double UtilityPlusGratificationGain(ModelSpecification& spec, int i, int j, TextFile& OutFile, TextFile& LogFile,
                                    bool& error, const rrarray& coefficients);
// The same over effects collected beforehand.
double UtilityPlusGratificationGain(ModelSpecification& spec, int i, int j, TextFile& OutFile, TextFile& LogFile,
                                    bool& error, const rrarray& coefficients, const IncludedNetworkEffects& effects);
// Writes theta into the starting values in parameter order, precomputes the
// rates and seeds both random streams.
void ApplyParameters(ModelSpecification& spec, const TPVector& theta, int32_t& seed, bool& error, TextFile& OutFile,
                     TextFile& LogFile);

}  // namespace malvexa
