// The one order in which included effects become parameters: the network
// rate effects, the rate effects of each behaviour variable, the objective
// effects, the endowment effects, each in position order. Starting values go
// into a parameter vector and back, and per-parameter flags are tabled.
#pragma once

#include <array>

#include "lib/project/matrix_types.h"
#include "lib/project/model_specification.h"

namespace malvexa {

enum class EffectFunction { kRate, kObjective, kEndowment };

struct ParameterRef {
  EffectFunction function;
  int position;  // 1..500 in the table of its function
};

// Calls visit(parameter number 1.., ParameterRef) for every parameter in
// parameter order; at most pmax parameters are visited.
template <typename Visit>
void ForEachParameter(const ModelSpecification& spec, Visit visit);

// The number of parameters of the model (at most pmax).
int ParameterCountOf(const ModelSpecification& spec);

using StatisticSelectionFlags = std::array<bool, ccmax + 1>;
using ParameterFlags = std::array<bool, pmax + 1>;

void SelectionFlags(const ModelSpecification& spec, StatisticSelectionFlags& flags);
void GetParameterValues(ModelSpecification& spec, TPVector& vector);
void SetParameterValues(ModelSpecification& spec, const TPVector& vector, bool& error, TextFile& OutFile,
                        TextFile& LogFile);
// table[1][p] and table[2][p] number the random-effects objective and
// endowment parameters p (p: parameter number); table[1][0] and table[2][0]
// hold the numbers of objective and endowment parameters.
void MakeParameterTables(const ModelSpecification& spec, resmatrix& table, ParameterFlags& fixed,
                         ParameterFlags& random, ParameterFlags& objective_random, bool& any_random,
                         int& random_count);

// ---------------------------------------------------------------------------

template <typename Visit>
void ForEachParameter(const ModelSpecification& spec, Visit visit) {
  const int M = spec.NumberOfWaves;
  int number = 0;
  const auto emit = [&](EffectFunction function, int position) {
    if (number >= pmax) return false;
    visit(++number, ParameterRef{function, position});
    return true;
  };
  if (M >= 2) {
    const int network_rates = NetworkRateEffectCount(spec);
    const int first = (spec.Cconditional && spec.ConditioningNetworkVariable == 1) ? M : 1;
    for (int k = first; k <= network_rates && k <= ccmax; ++k) {
      if (spec.RateIncluded[k] && !emit(EffectFunction::kRate, k)) return;
    }
    const int behavior_rates = BehaviorRateEffectCount(spec);
    for (int b = 1; b <= spec.BehaviorVariables; ++b) {
      const int start = (spec.Cconditional && b == spec.ConditioningActionVariable) ? M : 1;
      for (int k = start; k <= behavior_rates; ++k) {
        const int position = network_rates + behavior_rates * (b - 1) + k;
        if (position > ccmax) break;
        if (spec.RateIncluded[position] && !emit(EffectFunction::kRate, position)) return;
      }
    }
  }
  const int objectives = ObjectiveEffectCount(spec);
  for (int k = 1; k <= objectives && k <= ccmax; ++k) {
    if (spec.ObjectiveIncluded[k] && !emit(EffectFunction::kObjective, k)) return;
  }
  if (M >= 2) {
    const int endowments = EndowmentEffectCount(spec);
    for (int k = 1; k <= endowments && k <= ccmax; ++k) {
      if (spec.EndowmentIncluded[k] && !emit(EffectFunction::kEndowment, k)) return;
    }
  }
}

}  // namespace malvexa
