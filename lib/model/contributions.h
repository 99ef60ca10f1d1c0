// Objective-function contributions: how much one effect changes when actor i
// creates the tie (i, j) (network evaluation and endowment effects) or moves
// its value of behaviour variable k by delta (behaviour effects).
#pragma once

#include <span>

#include "lib/project/data_arrays.h"
#include "lib/project/model_specification.h"

namespace malvexa {

// Actor variable k of actor a (constant covariates first, then the changing
// variables): the current value for a dependent behaviour variable, which
// moves during the simulation, otherwise the working covariate of the period.
inline double ActorValue(const ModelSpecification& spec, int a, int k) {
  const int A = spec.ConstantCovariates;
  if (k > A && k <= A + spec.BehaviorVariables) return CurrentBehavior(a, k - A);
  return DataArrays.ConstCovars(a, k);
}

double Contr_fn(ModelSpecification& spec, int i, int j, TextFile& OutFile, TextFile& LogFile, bool& error, int h);
// Contr_fn of effect h for actor i and each alter, values[a] for alters[a]:
// the same numbers, the effect looked up once for all the alters of a choice.
void Contr_fnForAlters(ModelSpecification& spec, int i, std::span<const int> alters, int h, std::span<double> values,
                       TextFile& OutFile, TextFile& LogFile, bool& error);
double Contr_gn(ModelSpecification& spec, int i, int j, TextFile& OutFile, TextFile& LogFile, bool& error, int h);
double Contr_fa(ModelSpecification& spec, int i, int s, TextFile& OutFile, TextFile& LogFile, bool& error, int P,
                int delta, int k);
double Contr_ga(ModelSpecification& spec, int i, int s, TextFile& OutFile, TextFile& LogFile, bool& error, int delta,
                int k);

}  // namespace malvexa
