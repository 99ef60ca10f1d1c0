// The model workspace: set up before the first simulation, the option report
// that opens a run's log, parameter counts and names, the model core's fatal
// exit and the release of the workspace.
#pragma once

#include "lib/project/model_specification.h"

namespace malvexa {

void InitialiseModel(ModelSpecification& spec, TPVector& theta, TextFile& OutFile, TextFile& LogFile);

int NumberRateParameters(const ModelSpecification& spec);
int NumberNetworkRateParameters(const ModelSpecification& spec);
int NumberNetworkObjectiveParameters(const ModelSpecification& spec);
int NumberNetworkEndowmentParameters(const ModelSpecification& spec);
int NumberBehaviorObjectiveParameters(const ModelSpecification& spec);
void SplitParameterVector(const ModelSpecification& spec, int& rate_count, TPVector& rate_theta, const TPVector& theta,
                          int total_count, TPVector& objective_theta);

// -1 when the current network has the tie i -> j (a toggle removes it), +1
// otherwise.
inline double TieChangeSign(const ModelSpecification&, int i, int j) { return CurrentTie(i, j) ? -1.0 : 1.0; }
// Derivatives can then only be estimated by finite differences.
bool ScoreMethodExcluded(const ModelSpecification& spec);
// "l: ", "v: ", "e: " and the label of each included effect, in parameter
// order; at most 60.
void MakeParameterNames(ModelSpecification& spec);
// The basic rate of every period and variable included, except those of the
// conditioning variable under conditional estimation.
void IncludeBasicRates(ModelSpecification& spec);
// Position of rate effect k of behaviour variable v (k = 1..M - 1: its basic
// rates), after the rate effects of the network.
inline int BehaviorRatePosition(const ModelSpecification& spec, int v, int k) {
  return NetworkRateEffectCount(spec) + BehaviorRateEffectCount(spec) * (v - 1) + k;
}
// Position of the basic rate of period p of the conditioning variable.
inline int ConditioningBasicRatePosition(const ModelSpecification& spec, int p) {
  return spec.ConditioningNetworkVariable == 1 ? p : BehaviorRatePosition(spec, spec.ConditioningActionVariable, p);
}
// The flags set among positions first..last (at most ccmax).
int CountIncluded(const EffectFlags& included, int first, int last);

// The fatal exit of the model core: ErrorStop, then the workspace released.
void ModelError(ModelSpecification& spec, const std::string& message, TextFile& OutFile, TextFile& LogFile);
// Releases the workspace tables and the project data; safe to call again.
void FreeModel(ModelSpecification& spec);

}  // namespace malvexa
