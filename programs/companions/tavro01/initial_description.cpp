/*
 * Writes the data description of a new project to the primary report. The network part runs first
 * and also fills the starting values in the specification; the behavior and one-observation parts
 * take the specification as const and print from those values, so they must come after it. Changes
 * between waves are computed from the shared data arrays, while the distances per period come from
 * the specification.
 */
#include "programs/companions/tavro01/initial_description.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>

#include "lib/project/network_data_description.h"
#include "lib/project/report_files.h"
#include "platform/format.h"

namespace malvexa {
namespace {

using platform::FixedText;
using platform::IntText;

std::string UpperCase(std::string text) {
  // The cast to unsigned char is needed because toupper is undefined for negative char values,
  // which accented letters can have.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Nearest integer, halves to the even neighbour.
int64_t RoundEven(double x) { return static_cast<int64_t>(std::nearbyint(x)); }

void DescribeBehaviorChanges(const ModelSpecification& spec, TextFile& OutFile) {
  const int M = spec.NumberOfWaves;
  const int n = spec.NumberOfActors;
  OutFile.WriteLn("Change in dependent actor variables:");
  for (int v = 1; v <= spec.BehaviorVariables; ++v) {
    // Names of dependent variables follow those of the constant covariates: with 3 of these,
    // variable 1 has name 4.
    OutFile.WriteLn("Dependent actor variable " + IntToText(v) + ": " +
                    UpperCase(spec.VariableNames[spec.ConstantCovariates + v]) + " (minimum " +
                    IntText(RoundEven(spec.ChangingMinima[v]), 2) + ", maximum " +
                    IntText(RoundEven(spec.ChangingMaxima[v]), 2) + ")");
    OutFile.WriteLn(" periods        down   up     steps");
    for (int t = 1; t <= M - 1; ++t) {
      int64_t down = 0;
      int64_t up = 0;
      for (int i = 1; i <= n; ++i) {
        // An actor counts for a period only when observed at both ends of it.
        if (ChangingCovarMissing(i, v, t) || ChangingCovarMissing(i, v, t + 1)) continue;
        const double before = DataArrays.ChangingCovars(i, v, t);
        const double after = DataArrays.ChangingCovars(i, v, t + 1);
        // Each value is rounded before the subtraction, so the sums are whole steps: 3.5 to 2.5
        // counts as 4 - 2 = 2 down, but 2.5 to 1.5 as 2 - 2 = 0.
        if (before > after) down += RoundEven(before) - RoundEven(after);
        if (before < after) up += RoundEven(after) - RoundEven(before);
      }
      OutFile.WriteLn(IntText(t, 3) + "  =>" + IntText(t + 1, 3) + "   " + IntText(down, 6) + IntText(up, 6) +
                      IntText(spec.BehaviorDistances[static_cast<std::size_t>(v)][static_cast<std::size_t>(t)], 9));
    }
  }
  OutFile.WriteLn();

  const int network_count = NetworkObjectiveEffectCount(spec);
  const int behavior_count = BehaviorObjectiveEffectCount(spec);
  // The tendency is the first effect of a variable's block, and the blocks follow the network
  // effects: with 20 network and 8 behavior effects, variable 2 is at 20 + 8 + 1 = 29.
  const auto tendency = [&](int v) { return spec.ObjectiveValues[network_count + (v - 1) * behavior_count + 1]; };
  if (spec.BehaviorVariables == 1) {
    OutFile.WriteLn("For this variable, the standard initial behavioral tendency parameter is " +
                    FixedText(tendency(1), 8, 4) + " .");
  } else {
    OutFile.WriteLn("For these variables, the standard initial behavioral tendency parameters are");
    for (int v = 1; v <= spec.BehaviorVariables; ++v) {
      OutFile.WriteLn(IntToText(v) + ": " + PadText(UpperCase(spec.VariableNames[spec.ConstantCovariates + v]), 12) +
                      FixedText(tendency(v), 8, 4));
    }
  }
  OutFile.WriteLn();
}

void DescribeOneObservationParameters(const ModelSpecification& spec, TextFile& OutFile) {
  OutFile.WriteLn("These standard initial parameters are calculated");
  OutFile.WriteLn(spec.StructuralWave[1] ? "using only dyads with complete and non-structurally determined data."
                                         : "using only dyads with complete data.");
  OutFile.WriteLn("The parameters are:");
  OutFile.WriteLn("density      " + FixedText(spec.ObjectiveValues[1], 8, 4));
  // Only a symmetric network that is no tournament goes without the reciprocity line.
  if (!spec.Symmetric || spec.Tournament) OutFile.WriteLn("reciprocity  " + FixedText(spec.ObjectiveValues[2], 8, 4));
  OutFile.WriteLn("and further zero values.");
}

}  // namespace

void DescribeInitialData(ModelSpecification& spec, TextFile& OutFile, TextFile& /*LogFile*/) {
  WriteHeading(1, OutFile, "Initial data description.");
  NetworkDataDescription(spec, spec.RateValues, spec.ObjectiveValues, true, OutFile);
  OutFile.WriteLn();
  if (spec.BehaviorVariables >= 1) DescribeBehaviorChanges(spec, OutFile);
  if (spec.NumberOfWaves == 1) DescribeOneObservationParameters(spec, OutFile);
}

}  // namespace malvexa
