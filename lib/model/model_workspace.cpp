/*
 * Prepares a model specification for simulation and derives parameter counts, names and the split
 * of theta from its inclusion flags. InitialiseModel sizes the tables, resets the run state, sets
 * the basic rate flags and only then builds names and fetches values; the option report comes
 * last. Parameters are numbered by walking the included effects, rates first, then objective
 * effects, then endowment effects, and the naming and splitting functions must keep to that order.
 * FreeModel releases the tables and the project data with them.
 */
#include "lib/model/model_workspace.h"

#include <algorithm>

#include "lib/model/change_rates.h"
#include "lib/model/seeds.h"
#include "lib/model/statistics_list.h"
#include "lib/project/effect_names.h"
#include "lib/project/parameter_tables.h"
#include "lib/project/project_attach.h"
#include "lib/project/statistic_names.h"

namespace malvexa {

namespace {

// Equals kProfiledSteps of the period simulation, whose profile collection also stops at the end
// of these vectors.
constexpr int kStepProfileLength = 2000;

const char* TrueFalse(bool flag) { return flag ? "TRUE" : "FALSE"; }

// Only added cells become 0.0: entries that were there before keep their values when the size
// stays the same.
void ResizeRows(std::vector<std::vector<double>>& table, int rows, int columns) {
  table.resize(static_cast<std::size_t>(rows));
  for (auto& row : table) row.resize(static_cast<std::size_t>(columns), 0.0);
}

void WriteOptionReport(const ModelSpecification& spec, TextFile& LogFile) {
  LogFile.WriteLn(std::string("Cconditional = ") + TrueFalse(spec.Cconditional) + "; Maxlike = " +
                  TrueFalse(spec.Maxlike) + "; Bayesian = " + TrueFalse(spec.Bayesian) + ".");
  LogFile.WriteLn(std::string("InitialStandard = ") + TrueFalse(spec.InitialStandard) + ".");
  if (spec.NumberOfWaves == 1) {
    LogFile.WriteLn(std::string("Continuous = ") + TrueFalse(spec.Continuous) + "; UseStartMat = " +
                    TrueFalse(spec.UseStartMat) + "; UseOtherStartMat = " + TrueFalse(spec.UseOtherStartMat) + ".");
    LogFile.WriteLn("Gibbs = " + std::to_string(spec.Gibbs) + ": " + spec.GibbsText + spec.ChainText + ".");
    LogFile.WriteLn(std::string("VertexPar =") + TrueFalse(spec.VertexPar) + "; VertexParNew = " +
                    TrueFalse(spec.VertexParNew) + ".");
  } else {
    LogFile.WriteLn("ConditioningNetworkVariable = " + std::to_string(spec.ConditioningNetworkVariable) + ",");
    LogFile.WriteLn("ConditioningActionVariable = " + std::to_string(spec.ConditioningActionVariable) + ",");
    LogFile.WriteLn("ModelType = " + std::to_string(spec.ModelType) + ": " + spec.ModelTypeText + ".");
    LogFile.WriteLn("OutputType = " + std::to_string(spec.OutputType) + "; StaySameType = " +
                    std::to_string(spec.StaySameType) + ".");
  }
}

}  // namespace

// Gives 0 for an empty range (last below first), so a model without effects of some kind needs no
// special case.
int CountIncluded(const EffectFlags& included, int first, int last) {
  int count = 0;
  for (int j = first; j <= last && j <= ccmax; ++j) count += included[j] ? 1 : 0;
  return count;
}

void IncludeBasicRates(ModelSpecification& spec) {
  const int M = spec.NumberOfWaves;
  // Flags are only switched on here; those of other effects stay as they were. With 10 network and
  // 4 behaviour rate effects, period 1 of variable 2 is at 10 + 4 * 1 + 1 = 15. A single wave has
  // no periods and sets nothing.
  for (int p = 1; p <= M - 1; ++p) {
    if (p <= ccmax) spec.RateIncluded[p] = true;
    for (int v = 1; v <= spec.BehaviorVariables; ++v) {
      const int position = BehaviorRatePosition(spec, v, p);
      if (position <= ccmax) spec.RateIncluded[position] = true;
    }
  }
  // Must follow the loop above, which has just switched on the conditioning variable's rates along
  // with the others.
  if (!spec.Cconditional) return;
  const int action = spec.ConditioningActionVariable;
  // Without a conditioning variable that exists there is nothing to switch off.
  if (spec.ConditioningNetworkVariable != 1 && (action < 1 || action > spec.BehaviorVariables)) return;
  for (int p = 1; p <= M - 1; ++p) {
    const int position = ConditioningBasicRatePosition(spec, p);
    if (position >= 1 && position <= ccmax) spec.RateIncluded[position] = false;
  }
}

void InitialiseModel(ModelSpecification& spec, TPVector& theta, TextFile& OutFile, TextFile& LogFile) {
  (void)OutFile;
  const int n = spec.NumberOfActors;
  const int M = spec.NumberOfWaves;
  const int B = spec.BehaviorVariables;
  spec.SharedOutTable.Allocate(n);
  spec.SharedInTable.Allocate(n);
  spec.TwoPathTable.Allocate(n);
  spec.TransposedTwoPathTable.Allocate(n);

  // B + 1 rows leave a row 0 beside the behaviour variables 1..B.
  ResizeRows(spec.OutDegreeRateFactors, B + 1, n + 1);
  ResizeRows(spec.InDegreeRateFactors, B + 1, n + 1);
  ResizeRows(spec.ReciprocityRateFactors, B + 1, n + 1);
  // For n = 5 this makes 4 * 3 + 1 = 13 columns, indices 0 to 12. Without the test, n = 0 would
  // give 3 columns instead of 1.
  ResizeRows(spec.TransitivityRateFactors, B + 1, n >= 2 ? (n - 1) * (n - 2) + 1 : 1);
  spec.DegreeEffectsIncluded.resize(static_cast<std::size_t>(B) + 1, false);
  spec.CovariateEffectsIncluded.resize(static_cast<std::size_t>(B) + 1, false);
  ResizeRows(spec.PeriodRateFactors, B + 1, M >= 1 ? M : 1);
  // Only the outer vector is sized here; its elements are not filled.
  spec.CovariateRateFactors.resize(static_cast<std::size_t>(B) + 1);

  spec.SimulatedTime = 0.0;
  spec.SimulatedDistance = 0;
  spec.ActiveActorCount = n;
  // The step-profile switch is left as the revision of the model definition
  // set it: it asks for the explained variation of the extended output, and
  // every program initialises the workspace after that revision.
  spec.CurrentPeriod = 1;
  spec.ScanSender = 1;
  spec.ScanReceiver = 2;
  spec.RestartChain = true;
  spec.UseStartMat = false;
  spec.SimulationError = false;
  spec.SimulationErrorMessage.clear();

  // Comes before the names because MakeParameterNames numbers only included effects: a rate
  // switched on later would shift the number of every parameter after it.
  IncludeBasicRates(spec);

  MakeParameterNames(spec);
  StatisticNames(spec);
  MakeSelectedStatisticNames(spec);
  int32_t seed = 0;  // the seed drawn here is not kept
  InitialiseSeeds(spec, seed);
  GetParameterValues(spec, theta);
  PrecomputeRates(spec);

  // One place more than the profile length lets steps 1..2000 serve as indices directly. Vectors
  // already allocated are kept and merely zeroed below.
  if (spec.StepEntropies.empty()) spec.StepEntropies.resize(kStepProfileLength + 1);
  if (spec.StepTimes.empty()) spec.StepTimes.resize(kStepProfileLength + 1);
  std::fill(spec.StepEntropies.begin(), spec.StepEntropies.end(), 0.0);
  std::fill(spec.StepTimes.begin(), spec.StepTimes.end(), 0.0);
  spec.ProfileSums.fill(0.0);
  spec.ProfileCounts.fill(0);

  WriteOptionReport(spec, LogFile);
}

int NumberRateParameters(const ModelSpecification& spec) {
  return CountIncluded(spec.RateIncluded, 1, RateEffectCount(spec));
}

int NumberNetworkRateParameters(const ModelSpecification& spec) {
  return CountIncluded(spec.RateIncluded, 1, NetworkRateEffectCount(spec));
}

int NumberNetworkObjectiveParameters(const ModelSpecification& spec) {
  return CountIncluded(spec.ObjectiveIncluded, 1, NetworkObjectiveEffectCount(spec));
}

int NumberNetworkEndowmentParameters(const ModelSpecification& spec) {
  return CountIncluded(spec.EndowmentIncluded, 1, NetworkEndowmentEffectCount(spec));
}

int NumberBehaviorObjectiveParameters(const ModelSpecification& spec) {
  // The objective flags hold the network's effects first, then one block of equal length per
  // behaviour variable. With 20 network effects, 5 per behaviour and 2 variables, positions 21 to
  // 30 are counted.
  const int first = NetworkObjectiveEffectCount(spec) + 1;
  return CountIncluded(spec.ObjectiveIncluded, first,
                       first - 1 + BehaviorObjectiveEffectCount(spec) * spec.BehaviorVariables);
}

void SplitParameterVector(const ModelSpecification& spec, int& rate_count, TPVector& rate_theta, const TPVector& theta,
                          int total_count, TPVector& objective_theta) {
  // With 3 rate parameters and total_count 8, theta[1..3] go to rate_theta and theta[4..8] to
  // objective_theta[1..5]. Endowment parameters travel in the second part, and entries beyond
  // those copied are left untouched.
  rate_count = NumberRateParameters(spec);
  for (int i = 1; i <= rate_count && i <= pmax; ++i) rate_theta[i] = theta[i];
  for (int i = rate_count + 1; i <= total_count && i <= pmax; ++i) objective_theta[i - rate_count] = theta[i];
}

bool ScoreMethodExcluded(const ModelSpecification& spec) {
  return spec.Symmetric || spec.SignedNetwork || spec.ModelType == 2 || spec.ModelType == 3 ||
         ProjectGlobals.TestCode != 0;
}

void MakeParameterNames(ModelSpecification& spec) {
  // Clearing first keeps names of an earlier, longer parameter list from surviving past the new
  // count.
  for (auto& name : spec.ParameterNames) name.clear();
  int count = 0;
  EffectNameTable labels;
  DefaultStatisticTable numbers{};
  // Reads the shared labels table by reference, so each call must directly follow the routine that
  // fills it for that kind of effect. The count runs on across the calls: after 2 rates, the first
  // objective name gets number 3. The prefix counts towards the label length.
  const auto add = [&](const EffectFlags& included, int effects, const char* prefix) {
    for (int j = 1; j <= effects && j <= ccmax; ++j) {
      if (!included[j] || count >= pmax) continue;
      spec.ParameterNames[++count] = (prefix + labels[j]).substr(0, kEffectLabelLength);
    }
  };
  RateEffectNames(spec, labels, numbers);
  add(spec.RateIncluded, RateEffectCount(spec), "l: ");
  VertexUnidentifiedFlags unidentified{};
  ObjectiveEffectNames(spec, labels, numbers, unidentified);
  add(spec.ObjectiveIncluded, ObjectiveEffectCount(spec), "v: ");
  EndowmentEffectNames(spec, labels, numbers);
  add(spec.EndowmentIncluded, EndowmentEffectCount(spec), "e: ");
}

void ModelError(ModelSpecification& spec, const std::string& message, TextFile& OutFile, TextFile& LogFile) {
  ErrorStop(spec, message, OutFile, LogFile);
  FreeModel(spec);
}

void FreeModel(ModelSpecification& spec) {
  // The last five tables are not allocated by InitialiseModel, yet they are released here with the
  // rest.
  for (PairTable* table : {&spec.SharedOutTable, &spec.SharedInTable, &spec.TwoPathTable, &spec.TransposedTwoPathTable,
                           &spec.NegNegSharedOutTable, &spec.PosNegSharedOutTable, &spec.PosNegTwoPathTable,
                           &spec.NegPosTwoPathTable, &spec.NegNegTwoPathTable}) {
    table->Release();
  }
  if (spec.UseStartMat) spec.StartMatrix.clear();
  FreeProjectData(spec);
}

}  // namespace malvexa
