/*
 * Moves starting values between the model specification and a parameter vector, and tables the
 * per-parameter flags. Each pass over the parameters goes through ForEachParameter, so a number p
 * means the same effect in all of them as long as the specification's inclusion and conditioning
 * settings stay unchanged between calls. MakeParameterTables also refills the tested flags and
 * random-effect numbers in ProjectGlobals.
 */
#include "lib/project/parameter_tables.h"

namespace malvexa {

namespace {

// Returns a reference, so the same lookup serves reading in GetParameterValues and writing in
// SetParameterValues.
double& StartingValue(ModelSpecification& spec, const ParameterRef& ref) {
  switch (ref.function) {
    case EffectFunction::kRate: return spec.RateValues[ref.position];
    case EffectFunction::kObjective: return spec.ObjectiveValues[ref.position];
    case EffectFunction::kEndowment: break;
  }
  return spec.EndowmentValues[ref.position];
}

}  // namespace

int ParameterCountOf(const ModelSpecification& spec) {
  int count = 0;
  ForEachParameter(spec, [&](int, const ParameterRef&) { ++count; });
  return count;
}

void SelectionFlags(const ModelSpecification& spec, StatisticSelectionFlags& flags) {
  for (int k = 1; k <= ccmax; ++k) flags[k] = false;
  for (int s = 1; s <= pmax; ++s) {
    const int statistic = spec.StatisticsList[s];
    // The flags end at ccmax; larger statistic numbers are passed over.
    if (statistic <= ccmax) flags[statistic] = true;
  }
}

void GetParameterValues(ModelSpecification& spec, TPVector& vector) {
  vector = TPVector{};
  int network_rates = 0;
  const int network_rate_count = NetworkRateEffectCount(spec);
  ForEachParameter(spec, [&](int p, const ParameterRef& ref) {
    vector[p] = StartingValue(spec, ref);
    // Network rates hold the lowest positions, so the position alone separates them from behaviour
    // rates. Rates skipped by conditioning are never visited and so not counted: with two visited,
    // FirstBehaviorParameter becomes 3.
    if (ref.function == EffectFunction::kRate && ref.position <= network_rate_count) ++network_rates;
  });
  if (spec.BehaviorVariables > 0 && spec.NumberOfWaves >= 2) {
    spec.FirstBehaviorParameter = static_cast<uint8_t>(network_rates + 1);
  }
}

void SetParameterValues(ModelSpecification& spec, const TPVector& vector, bool& error, TextFile& OutFile,
                        TextFile& LogFile) {
  (void)OutFile;
  (void)LogFile;
  error = false;
  ForEachParameter(spec, [&](int p, const ParameterRef& ref) { StartingValue(spec, ref) = vector[p]; });
}

void MakeParameterTables(const ModelSpecification& spec, resmatrix& table, ParameterFlags& fixed,
                         ParameterFlags& random, ParameterFlags& objective_random, bool& any_random,
                         int& random_count) {
  // Parameters count from 1, which leaves column 0 free for the totals; row 0 stays zero.
  table.assign(3, std::vector<uint8_t>(pmax + 1, 0));
  fixed.fill(false);
  random.fill(false);
  objective_random.fill(false);
  ProjectGlobals.ParameterTested.fill(false);
  ProjectGlobals.ObjectiveRandomNumbers.fill(0);
  ProjectGlobals.EndowmentRandomNumbers.fill(0);
  int counter = 0;
  int objective_parameters = 0;
  int endowment_parameters = 0;
  ForEachParameter(spec, [&](int p, const ParameterRef& ref) {
    const int k = ref.position;
    switch (ref.function) {
      case EffectFunction::kRate:
        fixed[p] = spec.RateFixed[k];
        break;
      case EffectFunction::kObjective:
        ++objective_parameters;
        fixed[p] = spec.ObjectiveFixed[k];
        ProjectGlobals.ParameterTested[p] = spec.ObjectiveTested[k];
        random[p] = objective_random[p] = spec.ObjectiveRandom[k];
        if (random[p]) {
          // One counter runs on through both functions: random objective parameters 4 and 6 and
          // random endowment parameter 8 get 1, 2 and 3.
          table[1][p] = static_cast<uint8_t>(++counter);
          // Indexed by effect position k, whereas the table is indexed by parameter number p.
          ProjectGlobals.ObjectiveRandomNumbers[k] = table[1][p];
        }
        break;
      case EffectFunction::kEndowment:
        ++endowment_parameters;
        fixed[p] = spec.EndowmentFixed[k];
        ProjectGlobals.ParameterTested[p] = spec.EndowmentTested[k];
        random[p] = spec.EndowmentRandom[k];
        if (random[p]) {
          table[2][p] = static_cast<uint8_t>(++counter);
          ProjectGlobals.EndowmentRandomNumbers[k] = table[2][p];
        }
        break;
    }
  });
  table[1][0] = static_cast<uint8_t>(objective_parameters);
  table[2][0] = static_cast<uint8_t>(endowment_parameters);
  random_count = 0;
  for (int p = 1; p <= pmax; ++p) random_count += random[p] ? 1 : 0;
  any_random = random_count > 0;
}

}  // namespace malvexa
