#include "lib/project/model_specification.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "lib/project/project_attach.h"
#include "lib/project/report_files.h"

namespace malvexa {

ProjectLayerGlobals ProjectGlobals;

namespace {

// The counts size the effect tables and the model definition file: an
// overflow must stop the program, never wrap.
int32_t Checked(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min()) {
    throw std::overflow_error("effect count out of range");
  }
  return static_cast<int32_t>(value);
}

int64_t ActorVariableCount(const ModelSpecification& spec) {
  return int64_t{spec.ConstantCovariates} + spec.ChangingVariables;
}

}  // namespace

void InitialiseSpecification(ModelSpecification& spec) {
  for (int k = 1; k <= nzmax; ++k) spec.VariableNames[k] = ("ind. cov. " + std::to_string(k)).substr(0, 12);
  for (int k = 1; k <= nzzmax; ++k) spec.DyadicNames[k] = ("prw. cov. " + std::to_string(k)).substr(0, 12);
  spec.StatisticsList.fill(0);
  spec.StatisticsList[1] = 1;
  spec.StatisticsList[2] = 2;
  for (int k = 1; k <= ccmax; ++k) {
    spec.ObjectiveValues[k] = 0;
    spec.EndowmentValues[k] = 0;
    spec.RateValues[k] = 0;
    spec.ObjectiveParameters[k] = 0;
    spec.RateIncluded[k] = spec.ObjectiveIncluded[k] = spec.EndowmentIncluded[k] = false;
    spec.RateFixed[k] = spec.ObjectiveFixed[k] = spec.EndowmentFixed[k] = false;
    spec.RateTested[k] = spec.ObjectiveTested[k] = spec.EndowmentTested[k] = false;
  }
  spec.Symmetric = false;
  spec.Tournament = false;
  spec.SignedNetwork = false;
  spec.VertexPar = false;
  spec.VertexParNew = false;
  spec.OutVertexParameters.fill(0);
  spec.InVertexParameters.fill(0);
  spec.DyadicMeans.fill(0);
  spec.SimilarityMeans.fill(0);
  spec.Cconditional = true;
  spec.Maxlike = false;
  spec.Bayesian = false;
  spec.ConditioningNetworkVariable = 1;
  spec.ConditioningActionVariable = 0;
  spec.InitialStandard = false;
  spec.Continuous = false;
  spec.UseOtherStartMat = false;
  spec.Gibbs = 4;
  spec.ModelType = 1;
  spec.OutputType = 1;
  spec.StaySameType = 2;
  spec.RandomSeed = 0;
  spec.SeedUsed = false;
  spec.GibbsText.clear();
  spec.ChainText.clear();
  spec.RateIncluded[0] = true;
  spec.ObjectiveIncluded[0] = true;
  spec.EndowmentIncluded[0] = false;
  spec.MultiplicationFactor = 2.0;
  spec.Subphases = 4;
  spec.Phase3Iterations = 500;
  spec.NumberOfSimulations = 1000;
  spec.IncludeParameterStatistics = false;
  spec.InitialGain = 0.2;
  ProjectGlobals.DerivativeCode = 0;
  ProjectGlobals.DerivativeCodeGiven = false;
}

int32_t NetworkRateEffectCount(const ModelSpecification& spec) {
  if (spec.NumberOfWaves <= 1) return 0;
  return Checked(int64_t{spec.NumberOfWaves} + 3 + 2 * ActorVariableCount(spec));
}

int32_t BehaviorRateEffectCount(const ModelSpecification& spec) {
  if (spec.NumberOfWaves <= 1) return 0;
  return Checked(int64_t{spec.NumberOfWaves} + 2 + ActorVariableCount(spec));
}

int32_t RateEffectCount(const ModelSpecification& spec) {
  return Checked(int64_t{NetworkRateEffectCount(spec)} * spec.NetworkVariables +
                 int64_t{BehaviorRateEffectCount(spec)} * spec.BehaviorVariables);
}

int32_t NetworkObjectiveEffectCount(const ModelSpecification& spec) {
  const int64_t z = ActorVariableCount(spec);
  const int64_t d = spec.ConstantDyadicCovariates;
  const int64_t e = spec.ChangingDyadicCovariates;
  if (spec.NumberOfWaves <= 1) return Checked(3 * z + 2 * d + 19);
  if (spec.SignedNetwork) return Checked(6 * z + 5 * d + 13);
  return Checked(10 * z + 4 * (d + e) + 16);
}

int32_t BehaviorObjectiveEffectCount(const ModelSpecification& spec) {
  return Checked(ActorVariableCount(spec) + 11);
}

int32_t ObjectiveEffectCount(const ModelSpecification& spec) {
  return Checked(int64_t{NetworkObjectiveEffectCount(spec)} * spec.NetworkVariables +
                 int64_t{BehaviorObjectiveEffectCount(spec)} * spec.BehaviorVariables);
}

int32_t NetworkEndowmentEffectCount(const ModelSpecification& spec) {
  if (spec.NumberOfWaves <= 1 || spec.SignedNetwork) return 0;
  return Checked(int64_t{spec.ConstantDyadicCovariates} + ActorVariableCount(spec) + 3);
}

int32_t BehaviorEndowmentEffectCount(const ModelSpecification& spec) {
  if (spec.NumberOfWaves <= 1 || spec.SignedNetwork) return 0;
  return Checked(2 * (ActorVariableCount(spec) + 3));
}

int32_t EndowmentEffectCount(const ModelSpecification& spec) {
  return Checked(int64_t{NetworkEndowmentEffectCount(spec)} * spec.NetworkVariables +
                 int64_t{BehaviorEndowmentEffectCount(spec)} * spec.BehaviorVariables);
}

int32_t NetworkStatisticsCount(const ModelSpecification& spec) {
  if (spec.NumberOfWaves <= 1) {
    return Checked(int64_t{NetworkObjectiveEffectCount(spec)} + NetworkEndowmentEffectCount(spec));
  }
  return Checked((int64_t{NetworkRateEffectCount(spec)} + NetworkObjectiveEffectCount(spec) +
                  NetworkEndowmentEffectCount(spec) - ActorVariableCount(spec)) *
                 spec.NetworkVariables);
}

int32_t BehaviorStatisticsCount(const ModelSpecification& spec) {
  if (spec.NumberOfWaves <= 1) return 0;
  return Checked((int64_t{BehaviorRateEffectCount(spec)} + BehaviorObjectiveEffectCount(spec) +
                  BehaviorEndowmentEffectCount(spec) + 10) *
                 spec.BehaviorVariables);
}

int32_t TotalStatisticsCount(const ModelSpecification& spec) {
  return Checked(int64_t{NetworkStatisticsCount(spec)} + BehaviorStatisticsCount(spec));
}

void ReportVariableCounts(const ModelSpecification& spec, TextFile& OutFile) {
  OutFile.WriteLn("Number of variables:");
  OutFile.WriteLn(IntToText(spec.ConstantCovariates) + " non-changing individal covariates;");
  OutFile.WriteLn(IntToText(spec.ChangingVariables) + " changing individal variables;");
  if (spec.BehaviorVariables > 0) {
    OutFile.WriteLn("      of which " + IntToText(spec.BehaviorVariables) + " are dependent variables;");
  }
  OutFile.WriteLn(IntToText(spec.ConstantDyadicCovariates) + " constant dyadic covariates.");
  OutFile.WriteLn(IntToText(spec.ChangingDyadicCovariates) + " changing dyadic covariates.");
}

void CheckEffectCounts(ModelSpecification& spec, bool& error, TextFile& OutFile, TextFile& LogFile) {
  error = false;
  const auto check = [&](bool exceeded, const char* message) {
    if (!exceeded) return;
    ReportVariableCounts(spec, OutFile);
    ErrorStop(spec, message, OutFile, LogFile);
    error = true;
  };
  check(TotalStatisticsCount(spec) > ccmax, "Too many possible statistics. Increase ccmax.");
  check(RateEffectCount(spec) > cmax, "Too many effects for the rate function. Increase cmax.");
  check(NetworkObjectiveEffectCount(spec) > ccmax,
        "Too many effects for the evaluation (n) function. Increase ccmax.");
  check(int64_t{BehaviorObjectiveEffectCount(spec)} * spec.BehaviorVariables > ccmax,
        "Too many effects for the evaluation (a) function. Increase ccmax.");
  check(EndowmentEffectCount(spec) > ccmax, "Too many effects for the endowment function. Increase ccmax.");
}

double CovarSimilarity(const ModelSpecification& spec, int k, double a, double b) {
  return (spec.VariableRanges[k] - std::fabs(b - a)) / spec.VariableRanges[k] - spec.SimilarityMeans[k];
}

}  // namespace malvexa
