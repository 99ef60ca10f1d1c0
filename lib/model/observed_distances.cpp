/*
 * Looks up observed counts with bounds checks and prints the distances that the conditioning
 * variable has to travel. WriteConditioningDistances names the variable and takes its figures from
 * ConditioningDistance, which picks the network or behaviour table and reads it through
 * PeriodCount. An index outside a table thus prints as 0.
 */
#include "lib/model/observed_distances.h"

#include <string>

#include "platform/format.h"

namespace malvexa {

using platform::IntText;

int PeriodCount(const PerWaveCounts& counts, int variable, int period) {
  if (variable < 0 || static_cast<std::size_t>(variable) >= counts.size()) return 0;
  const auto& row = counts[static_cast<std::size_t>(variable)];
  if (period < 0 || static_cast<std::size_t>(period) >= row.size()) return 0;
  return row[static_cast<std::size_t>(period)];
}

int ConditioningDistance(const ModelSpecification& spec, int m) {
  return spec.ConditioningNetworkVariable >= 1
             ? PeriodCount(spec.NetworkDistances, 1, m)
             : PeriodCount(spec.BehaviorDistances, spec.ConditioningActionVariable, m);
}

void WriteConditioningDistances(const ModelSpecification& spec, TextFile& OutFile, int singleWidth) {
  const int M = spec.NumberOfWaves;
  if (spec.ConditioningNetworkVariable >= 1) {
    OutFile.WriteLn("in the network variable.");
  } else {
    // Behaviour names follow those of the constant covariates: with 3 covariates, behaviour
    // variable 2 has name 5. An index outside 1..nzmax leaves the name empty.
    const int k = spec.ConstantCovariates + spec.ConditioningActionVariable;
    const std::string name = k >= 1 && k <= nzmax ? spec.VariableNames[k] : std::string();
    OutFile.WriteLn("in behavioral variable " + name);
  }
  if (M == 2) {
    OutFile.WriteLn("Distance for simulations is " + IntText(ConditioningDistance(spec, 1), singleWidth) + ".");
  } else {
    OutFile.WriteLn("Distances for simulations are");
    std::string periods = "period   : ";
    std::string distances = "distance : ";
    for (int m = 1; m <= M - 1; ++m) {
      // Both rows grow by five characters per period while the numbers fit width 4, which keeps
      // the columns in step.
      periods += IntText(m, 4) + " ";
      distances += " " + IntText(ConditioningDistance(spec, m), 4);
    }
    OutFile.WriteLn(periods);
    OutFile.WriteLn(distances + " .");
  }
}

}  // namespace malvexa
