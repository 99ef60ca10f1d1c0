/*
 * Gives a model specification record its starting state and checks that the model it describes
 * fits the fixed table sizes. A record is first returned to its untouched state, then given
 * default names, cleared effect tables and default options. Once the numbers of variables are
 * known, the effect counts that follow from them are compared with cmax and ccmax, and an excess
 * is reported together with those numbers. Besides the record, the set-up also changes the
 * program-wide ProjectGlobals.
 */
#include "lib/project/model_specification.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "lib/project/project_attach.h"
#include "lib/project/report_files.h"

namespace malvexa {

ProjectLayerGlobals ProjectGlobals;

// Hands out the same static record at each call, so a new call also wipes what references from
// earlier calls see. The defaults of InitialiseSpecification are not applied here.
ModelSpecification& RecordMadeAnew() {
  static const ModelSpecification untouched;
  static ModelSpecification record;
  record = untouched;
  return record;
}


namespace {

// Entries first.. of a table of numbers or flags set to zero, whose bits
// are all zero: in one go, where entry by entry cost more than the rest of
// the record's set-up.
template <typename T, std::size_t N>
void ZeroFrom(std::array<T, N>& table, std::size_t first) {
  // Keeps out types such as std::string, whose objects a plain overwrite of their bytes would
  // corrupt.
  static_assert(std::is_arithmetic_v<T>);
  // `first` may not exceed N: the subtraction is unsigned and would wrap to a huge length.
  std::memset(table.data() + first, 0, (N - first) * sizeof(T));
}

}  // namespace

void InitialiseSpecification(ModelSpecification& spec) {
  // The default names are made once: every new record gets them.
  const auto default_names = [](const char* stem, int count) {
    // One entry extra, because names are numbered from 1; entry 0 stays empty.
    std::vector<std::string> names(static_cast<std::size_t>(count) + 1);
    // Names hold at most 12 characters. Either stem takes ten, which leaves two digits: k = 12
    // gives "ind. cov. 12".
    for (int k = 1; k <= count; ++k) names[k] = (stem + std::to_string(k)).substr(0, 12);
    return names;
  };
  static const std::vector<std::string> variable_names = default_names("ind. cov. ", nzmax);
  static const std::vector<std::string> dyadic_names = default_names("prw. cov. ", nzzmax);
  for (int k = 1; k <= nzmax; ++k) spec.VariableNames[k] = variable_names[k];
  for (int k = 1; k <= nzzmax; ++k) spec.DyadicNames[k] = dyadic_names[k];
  spec.StatisticsList.fill(0);
  spec.StatisticsList[1] = 1;
  spec.StatisticsList[2] = 2;
  // The effects 1..ccmax of each table; entry 0 is no effect's and keeps
  // its value.
  const auto clear_effects = [](auto& table) { ZeroFrom(table, 1); };
  clear_effects(spec.ObjectiveValues);
  clear_effects(spec.EndowmentValues);
  clear_effects(spec.RateValues);
  clear_effects(spec.ObjectiveParameters);
  for (EffectFlags* flags : {&spec.RateIncluded, &spec.ObjectiveIncluded, &spec.EndowmentIncluded, &spec.RateFixed,
                             &spec.ObjectiveFixed, &spec.EndowmentFixed, &spec.RateTested, &spec.ObjectiveTested,
                             &spec.EndowmentTested}) {
    clear_effects(*flags);
  }
  spec.Symmetric = false;
  spec.Tournament = false;
  spec.SignedNetwork = false;
  spec.VertexPar = false;
  spec.VertexParNew = false;
  // These tables are cleared from entry 0 on, unlike the effect tables above.
  ZeroFrom(spec.OutVertexParameters, 0);
  ZeroFrom(spec.InVertexParameters, 0);
  ZeroFrom(spec.DyadicMeans, 0);
  ZeroFrom(spec.SimilarityMeans, 0);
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
  // Entry 0 of the inclusion flags is set by hand, since clear_effects starts at entry 1.
  spec.RateIncluded[0] = true;
  spec.ObjectiveIncluded[0] = true;
  spec.EndowmentIncluded[0] = false;
  spec.MultiplicationFactor = 2.0;
  spec.Subphases = 4;
  spec.Phase3Iterations = 500;
  spec.NumberOfSimulations = 1000;
  spec.IncludeParameterStatistics = false;
  spec.InitialGain = 0.2;
  // These two live outside the record, so initialising any record resets them for the whole
  // program.
  ProjectGlobals.DerivativeCode = 0;
  ProjectGlobals.DerivativeCodeGiven = false;
}

void ReportVariableCounts(const ModelSpecification& spec, TextFile& OutFile) {
  OutFile.WriteLn("Number of variables:");
  OutFile.WriteLn(IntToText(spec.ConstantCovariates) + " non-changing individal covariates;");
  OutFile.WriteLn(IntToText(spec.ChangingVariables) + " changing individal variables;");
  // The dependent variables are part of the changing ones, not an addition to them: 5 changing
  // with 2 dependent prints 5, then 2.
  if (spec.BehaviorVariables > 0) {
    OutFile.WriteLn("      of which " + IntToText(spec.BehaviorVariables) + " are dependent variables;");
  }
  OutFile.WriteLn(IntToText(spec.ConstantDyadicCovariates) + " constant dyadic covariates.");
  OutFile.WriteLn(IntToText(spec.ChangingDyadicCovariates) + " changing dyadic covariates.");
}

// Clears `error` first, so a value set before the call is lost. A count equal to its limit still
// passes.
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
  // The effects count per behaviour variable, so 40 effects with 3 variables compare 120 with
  // ccmax. Widening before the multiplication keeps a large product from overflowing int and
  // slipping under the limit.
  check(int64_t{BehaviorObjectiveEffectCount(spec)} * spec.BehaviorVariables > ccmax,
        "Too many effects for the evaluation (a) function. Increase ccmax.");
  check(EndowmentEffectCount(spec) > ccmax, "Too many effects for the endowment function. Increase ccmax.");
}


}  // namespace malvexa
