#include "lib/model/revise_definition.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "lib/model/model_workspace.h"
#include "lib/project/effect_names.h"
#include "lib/project/model_definition.h"
#include "lib/project/numerics.h"
#include "lib/project/report_files.h"
#include "lib/project/statistic_names.h"

namespace malvexa {
namespace {

// Positions and counts are read against the 500-entry effect tables; a
// position outside them names no effect.
bool InTable(int position) { return position >= 1 && position <= ccmax; }
int Capped(int count) { return std::clamp(count, 0, ccmax); }

bool Included(const EffectFlags& flags, int position) { return InTable(position) && flags[position]; }

// Excludes the effect; any is set when it was included.
void Exclude(EffectFlags& flags, int position, bool& any) {
  if (!Included(flags, position)) return;
  flags[position] = false;
  any = true;
}

void WriteLines(TextFile& file, std::initializer_list<std::string_view> lines) {
  for (std::string_view line : lines) file.WriteLn(line);
}

void WarnDirectedOnly(TextFile& OutFile) {
  WriteLines(OutFile, {"Warning:", "You selected some effects that are only meant for directed graphs.",
                       "They were skipped from the model specification."});
}

int ActorVariableCount(const ModelSpecification& spec) { return spec.ConstantCovariates + spec.ChangingVariables; }
int DyadicCovariateCount(const ModelSpecification& spec) {
  return spec.ConstantDyadicCovariates + spec.ChangingDyadicCovariates;
}

// Position of slot s (1..10) of the effect block of actor variable i in the
// network objective table with several observations.
int CovariateSlot(const ModelSpecification& spec, int i, int s) {
  return 16 + 4 * DyadicCovariateCount(spec) + 10 * (i - 1) + s;
}

int Parameter(const ModelSpecification& spec, int position) { return spec.ObjectiveParameters[position]; }

// ----- One observation. -----

void ReviseGibbsForStructuralValues(ModelSpecification& spec, TextFile& OutFile) {
  const bool structural = spec.StructuralWave.size() > 1 && spec.StructuralWave[1];
  if (!structural) return;
  const int old_code = spec.Gibbs;
  const std::string old_texts = spec.GibbsText + spec.ChainText;
  if (spec.Gibbs == 2 || spec.Gibbs == 3) {
    spec.Gibbs = 1;
    spec.GibbsText = "Gibbs steps for single tie variables";
  } else if (spec.Gibbs == 5 && !spec.Symmetric && !spec.Tournament) {
    spec.Gibbs = 4;
    spec.GibbsText = "M.H. steps for single tie variables";
  } else if (spec.Gibbs == 6) {
    spec.Gibbs = 4;
    spec.GibbsText = "M.H. steps for single tie variables";
  } else {
    return;
  }
  OutFile.WriteLn("The requested Gibbs option is " + IntToText(old_code) + "(" + old_texts + ")");
  OutFile.WriteLn("but this is incompatible with the existence of structurally determined values.");
  OutFile.WriteLn("It is changed to Gibbs option " + IntToText(spec.Gibbs) + "(" + spec.GibbsText + spec.ChainText +
                  ")");
}

void DeleteVertexUnidentifiedEffects(ModelSpecification& spec, TextFile& OutFile) {
  EffectNameTable labels;
  DefaultStatisticTable numbers{};
  VertexUnidentifiedFlags unidentified{};
  ObjectiveEffectNames(spec, labels, numbers, unidentified);
  bool any = false;
  const int count = Capped(ObjectiveEffectCount(spec));
  for (int position = 1; position <= count; ++position) {
    if (!spec.ObjectiveIncluded[position] || !unidentified[position]) continue;
    if (!any) {
      OutFile.WriteLn("For the option with incidental vertex parameters, ");
      OutFile.Write("the following effects are unidentified and therefore are deleted from the model :");
      any = true;
    }
    OutFile.WriteLn();
    OutFile.Write(labels[position]);
    spec.ObjectiveIncluded[position] = false;
  }
  if (any) OutFile.WriteLn(".");
}

void ReviseOneObservation(ModelSpecification& spec, TextFile& OutFile) {
  ReviseGibbsForStructuralValues(spec, OutFile);
  if (spec.Symmetric && spec.Gibbs != 5) {
    OutFile.WriteLn("Note that the observed graph is undirected, but analysed as a directed graph.");
  }
  spec.ObjectiveIncluded[1] = !spec.Cconditional && !spec.VertexPar;
  if (spec.VertexPar || spec.Gibbs == 6) DeleteVertexUnidentifiedEffects(spec, OutFile);
  if (spec.Cconditional && (spec.Gibbs == 2 || spec.Gibbs == 5)) spec.ObjectiveIncluded[2] = false;
  if (spec.Symmetric) {
    bool any = false;
    for (int position : {2, 4, 5, 7, 9, 11}) Exclude(spec.ObjectiveIncluded, position, any);
    if (any) WarnDirectedOnly(OutFile);
  }
}

// ----- Extra parameters. -----

// Replaces the parameter at position by repair_value when it is not
// permitted, and sets repaired.
template <typename Permitted>
void CheckParameter(ModelSpecification& spec, int position, Permitted permitted, int repair_value, bool& repaired) {
  if (!InTable(position) || permitted(Parameter(spec, position))) return;
  spec.ObjectiveParameters[position] = static_cast<int8_t>(repair_value);
  repaired = true;
}

// Parameters between low and high are kept; below low becomes below_value,
// above high becomes above_value.
void ClampParameter(ModelSpecification& spec, int position, int low, int high, int below_value, int above_value,
                    bool& repaired, bool silent = false) {
  if (!InTable(position)) return;
  const int value = Parameter(spec, position);
  if (value >= low && value <= high) return;
  spec.ObjectiveParameters[position] = static_cast<int8_t>(value < low ? below_value : above_value);
  if (!silent) repaired = true;
}

void SetAlternatingWeights(ModelSpecification& spec) {
  for (int k = 1; k <= 4; ++k) {
    const int lambda = Parameter(spec, 15 + k);
    // A lambda of 1 is permitted only for the triangle and two-path effects,
    // whose statistics then count closures without weights.
    if (lambda == 1 && k >= 3) {
      spec.AlternatingWeights[k] = 0.0;
    } else {
      spec.AlternatingWeights[k] = SafeLn(1.0 - 1.0 / lambda);
    }
  }
}

bool RepairOneObservationParameters(ModelSpecification& spec) {
  bool repaired = false;
  const auto at_least_one = [](int c) { return c >= 1; };
  const auto neither_zero_nor_one = [](int lambda) { return lambda != 0 && lambda != 1; };
  const auto not_zero = [](int lambda) { return lambda != 0; };
  CheckParameter(spec, 12, at_least_one, 1, repaired);
  CheckParameter(spec, 13, at_least_one, 1, repaired);
  CheckParameter(spec, 16, neither_zero_nor_one, 2, repaired);
  CheckParameter(spec, 17, neither_zero_nor_one, 2, repaired);
  CheckParameter(spec, 18, not_zero, 2, repaired);
  CheckParameter(spec, 19, not_zero, 2, repaired);
  SetAlternatingWeights(spec);
  return repaired;
}

bool RepairPanelParameters(ModelSpecification& spec) {
  bool repaired = false;
  ClampParameter(spec, 8, 0, 127, 0, 0, repaired);
  ClampParameter(spec, 11, 1, 127, 1, 1, repaired);
  ClampParameter(spec, 12, 1, 127, 1, 1, repaired);
  ClampParameter(spec, 14, 0, 2, 0, 2, repaired);
  ClampParameter(spec, 15, 5, 6, 5, 6, repaired);

  const int A = ActorVariableCount(spec);
  const int T = A + DyadicCovariateCount(spec);
  const auto interaction_code = [](int code) { return (code >= -1 && code <= 6) || code == 16; };
  const auto ego_code = [](int code) { return (code >= 1 && code <= 6) || code == 16; };
  const auto similarity_variable = [T](int k) { return k >= -1 && k <= T; };
  const auto ego_variable = [T](int k) { return k >= 0 && k <= T; };
  for (int i = 1; i <= A && CovariateSlot(spec, i, 1) <= ccmax; ++i) {
    CheckParameter(spec, CovariateSlot(spec, i, 1), interaction_code, 1, repaired);
    CheckParameter(spec, CovariateSlot(spec, i, 2), interaction_code, 2, repaired);
    CheckParameter(spec, CovariateSlot(spec, i, 3), similarity_variable, 1, repaired);
    CheckParameter(spec, CovariateSlot(spec, i, 4), similarity_variable, i, repaired);
    CheckParameter(spec, CovariateSlot(spec, i, 5), ego_code, 1, repaired);
    CheckParameter(spec, CovariateSlot(spec, i, 6), ego_code, 2, repaired);
    CheckParameter(spec, CovariateSlot(spec, i, 7), ego_variable, 1, repaired);
    CheckParameter(spec, CovariateSlot(spec, i, 8), ego_variable, i, repaired);
  }

  // The variable that a behaviour effect refers to is corrected silently.
  const int network_effects = NetworkObjectiveEffectCount(spec);
  const int behavior_effects = BehaviorObjectiveEffectCount(spec);
  for (int v = 1; v <= spec.BehaviorVariables; ++v) {
    const int base = network_effects + (v - 1) * behavior_effects;
    if (base > ccmax) break;
    ClampParameter(spec, base + 7, 1, A, 1, A, repaired, true);
    ClampParameter(spec, base + 8, 1, A, 1, A, repaired, true);
  }
  return repaired;
}

// ----- Model type. -----

// Why the score function cannot give this model's derivatives.
std::string ScoreMethodExclusionText(const ModelSpecification& spec) {
  if (spec.NumberOfWaves == 1) return "one observation";
  if (spec.Symmetric) return "a non-directed network";
  if (spec.SignedNetwork) return "a signed network";
  if (spec.ModelType == 2 || spec.ModelType == 3) return "Model Type " + IntToText(spec.ModelType);
  return "a homogeneity test";
}

void ReviseModelType(ModelSpecification& spec, TextFile& OutFile) {
  const int M = spec.NumberOfWaves;
  int c = spec.ModelType;
  if (std::abs(c) >= 10) {
    spec.OutputType = 2;
    c = c > 0 ? c - 10 : c + 10;
  }
  if (c == 0 || spec.StaySameType == 1) {
    spec.ModelType = 1;
    spec.StaySameType = 1;
  } else {
    spec.ModelType = c;
    spec.StaySameType = 2;
  }

  if (spec.Symmetric) {
    if (spec.ModelType < 1 || spec.ModelType > 5) {
      OutFile.WriteLn("For non-directed networks, only Model Types 1 to 5 are possible.");
      OutFile.WriteLn("Model Type " + IntToText(spec.ModelType) + " changed to 2.");
      ProjectGlobals.DefinitionChanges.push_back("Model Type " + IntToText(spec.ModelType) +
                                                 " is not one of the Model Types 1 to 5 of a non-directed network: "
                                                 "Model Type 2 is used and written instead.");
      spec.ModelType = 2;
    }
    static constexpr const char* kUndirectedTexts[] = {
        "",
        "Forcing model",
        "Unilateral initiative and reciprocal confirmation",
        "Pairwise conjunctive model",
        "Pairwise disjunctive model",
        "Pairwise compensatory model",
    };
    spec.ModelTypeText = kUndirectedTexts[spec.ModelType];
    bool any = false;
    for (int position : {2, 7, 13, 15}) Exclude(spec.ObjectiveIncluded, position, any);
    for (int i = 1; i <= ActorVariableCount(spec); ++i) {
      Exclude(spec.ObjectiveIncluded, CovariateSlot(spec, i, 3), any);
      Exclude(spec.ObjectiveIncluded, CovariateSlot(spec, i, 6), any);
    }
    // After the degree effect at M, the two network rate positions of the
    // transitivity and reciprocity rates exist only for directed networks.
    Exclude(spec.RateIncluded, M + 1, any);
    Exclude(spec.RateIncluded, M + 2, any);
    if (any) WarnDirectedOnly(OutFile);
  } else {
    if (spec.ModelType != -1 && spec.ModelType != 1 && spec.ModelType != 2 && spec.ModelType != 3) {
      OutFile.WriteLn("For directed networks, only Model Types -1 to 3 are possible.");
      OutFile.WriteLn("Model Type " + IntToText(spec.ModelType) + " changed to 1.");
      ProjectGlobals.DefinitionChanges.push_back(
          "Model Type " + IntToText(spec.ModelType) + " is not one of the Model Types -1 to 3 of a directed "
          "network: Model Type " + (spec.ModelType > 0 ? "1" : "-1") + " is used and written instead.");
      spec.ModelType = spec.ModelType > 0 ? 1 : -1;
    }
    switch (spec.ModelType) {
      case -1:
        spec.ModelTypeText = "Actor-oriented model for signed relations";
        break;
      case 1:
        spec.ModelTypeText = "Standard actor-oriented model";
        if (spec.StaySameType == 1) spec.ModelTypeText += " (at network steps, actors have to make a change)";
        break;
      case 2:
        spec.ModelTypeText = "2-step actor-oriented model: degrees - choices";
        break;
      default:
        spec.ModelTypeText = "Tie-based model";
        break;
    }
    if (spec.ModelType == 3 && spec.Cconditional) {
      OutFile.WriteLn("Conditional option not implemented for Model Type 3.");
      OutFile.WriteLn("Changed to unconditional simulation.");
      // The user's method stays in the definition; each run says it anew.
      const int written = MethodCode(spec);
      spec.Cconditional = false;
      KeepMethodCode(spec, written);
      ProjectGlobals.DefinitionChanges.push_back(
          "conditional estimation is not available for Model Type 3: the unconditional method of moments is used "
          "instead; the model definition keeps estimation method " + IntToText(ProjectGlobals.KeptMethodCode) +
          ".");
    }
  }
  if (spec.OutputType == 2 && (spec.Symmetric || spec.ModelType != 2)) spec.ProfileWanted = true;
}

// Excludes every included network rate effect after the basic rates, one
// "eff_l" line each; any is set when there was one.
void DeleteNetworkRateEffects(ModelSpecification& spec, TextFile& OutFile, bool& any) {
  const int last = Capped(NetworkRateEffectCount(spec));
  for (int position = std::max(spec.NumberOfWaves, 1); position <= last; ++position) {
    if (!spec.RateIncluded[position]) continue;
    spec.RateIncluded[position] = false;
    OutFile.WriteLn("eff_l " + IntToText(position));
    any = true;
  }
}

// The objective effects of a covariate group that the 2-step model has no
// statistic for: block positions 1 to 6 with parameter 1 and 7, 8 with
// parameter 0 (block position 3 goes with the outdegree effects).
bool UnusedInTwoStepModel(const ModelSpecification& spec, int i, int s) {
  const int v = Parameter(spec, CovariateSlot(spec, i, s));
  return (s <= 6 && v == 1) || ((s == 7 || s == 8) && v == 0);
}

// Labels of the included positions as the standard model names them.
std::string StandardLabels(ModelSpecification& spec, const std::vector<int>& positions) {
  EffectNameTable labels;
  DefaultStatisticTable numbers{};
  VertexUnidentifiedFlags unidentified{};
  const int model_type = spec.ModelType;
  spec.ModelType = 1;
  ObjectiveEffectNames(spec, labels, numbers, unidentified);
  spec.ModelType = model_type;
  std::string text;
  for (int position : positions) {
    std::string label = labels[position];
    while (!label.empty() && label.back() == ' ') label.pop_back();
    text += (text.empty() ? "" : ", ") + label;
  }
  return text;
}

void ReviseModelTypeEffects(ModelSpecification& spec, TextFile& OutFile) {
  if (spec.Symmetric) return;
  if (spec.ModelType == 2) {
    std::vector<int> outdegree;
    std::vector<int> unused;
    for (int position : {1, 9, 10, 11, 12, 13}) {
      if (Included(spec.ObjectiveIncluded, position)) outdegree.push_back(position);
    }
    for (int i = 1; i <= ActorVariableCount(spec); ++i) {
      for (int s = 1; s <= 8; ++s) {
        const int position = CovariateSlot(spec, i, s);
        if (!Included(spec.ObjectiveIncluded, position)) continue;
        if (s == 3) {
          outdegree.push_back(position);
        } else if (UnusedInTwoStepModel(spec, i, s)) {
          unused.push_back(position);
        }
      }
    }
    if (!outdegree.empty()) {
      OutFile.WriteLn("For Model Type 2, outdegree effects in the objective function");
      OutFile.WriteLn("are meaningless. They are deleted from the model specification.");
      ProjectGlobals.DefinitionChanges.push_back("Model Type 2 has no outdegree effects in the objective function: " +
                                                 StandardLabels(spec, outdegree) + " deleted from the model.");
    }
    // Their statistics have no place among the model's; left in, they would
    // end the list of statistics.
    if (!unused.empty()) {
      const std::string labels = StandardLabels(spec, unused);
      OutFile.WriteLn("For Model Type 2, the effects " + labels);
      OutFile.WriteLn("are not used. They are deleted from the model specification.");
      ProjectGlobals.DefinitionChanges.push_back("Model Type 2 does not use the effects " + labels +
                                                 ": deleted from the model.");
    }
    for (int position : outdegree) spec.ObjectiveIncluded[position] = false;
    for (int position : unused) spec.ObjectiveIncluded[position] = false;
  }
  if (spec.ModelType == 3) {
    bool any = false;
    DeleteNetworkRateEffects(spec, OutFile, any);
    if (any) {
      OutFile.WriteLn("For Model Type 3, rate effects for network change");
      OutFile.WriteLn("are not implemented. They are deleted from the model specification.");
      ProjectGlobals.DefinitionChanges.push_back(
          "Model Type 3 has no network rate effects besides the basic rates: they are left out of the model and of "
          "the definition written back.");
    }
  }
}

// ----- Linearly dependent effects. -----

void DeleteDependentEffects(ModelSpecification& spec, TextFile& OutFile) {
  const auto objective = [&spec](int position) { return Included(spec.ObjectiveIncluded, position); };
  if (objective(1) && objective(10) && objective(2) && objective(3) && objective(4) && objective(7)) {
    WriteLines(OutFile, {"You selected six effects which together are linearly dependent:",
                         "outdegree, squared outdegree, reciprocity, ",
                         "transitive triplets, balance, and alter`s activity.",
                         "The linear dependence leads to a redundant parameter.",
                         "Therefore, the balance effect is deleted from the model."});
    spec.ObjectiveIncluded[4] = false;
  }
  if (objective(1) && Included(spec.EndowmentIncluded, 1)) {
    WriteLines(OutFile, {"You selected two effects which together with the rate function",
                         "are linearly dependent: outdegree-evaluation and outdegree-endowment.",
                         "The linear dependence leads to a redundant parameter.",
                         "Therefore, the outdegree-endowment effect is deleted from the model."});
    spec.EndowmentIncluded[1] = false;
  }
  if (objective(5) && objective(14) && !spec.Maxlike && !spec.Bayesian) {
    WriteLines(OutFile, {"You selected two effects that are estimated with help of",
                         "the same statistic in the method of moments estimation:",
                         "`number of actors at distance 2` and `betweenness status`.",
                         "For such a model, the method of moments does not work.",
                         "Therefore, the betweenness effect is deleted from the model."});
    spec.ObjectiveIncluded[14] = false;
  }
}

// ----- Inclusion summaries and the tables wanted. -----

// The network rate of an actor-oriented model (effective type 1 or -1; an
// undirected network always counts as one) multiplies in a factor of the
// actor's transitive triplets at rate position M + 1; those counts are kept
// only together with the tables.
bool TransitivityRateIncluded(const ModelSpecification& spec) {
  const int effective_type = spec.Symmetric ? (spec.ModelType < 1 ? -1 : 1) : spec.ModelType;
  return (effective_type == 1 || effective_type == -1) && Included(spec.RateIncluded, spec.NumberOfWaves + 1);
}

bool PairTablesRead(const ModelSpecification& spec) {
  const auto objective = [&spec](int position) { return Included(spec.ObjectiveIncluded, position); };
  const auto any_of = [&objective](std::initializer_list<int> positions) {
    return std::any_of(positions.begin(), positions.end(), objective);
  };
  // One observation: the change statistics of transitive triplets, 3-cycles,
  // the connectivity counts and the alternating triangles and two-paths.
  if (spec.NumberOfWaves < 2) return any_of({6, 7, 14, 15, 18, 19});
  if (TransitivityRateIncluded(spec)) return true;
  // Signed networks: the balance and anti-balance families.
  if (spec.SignedNetwork) return any_of({6, 7, 8, 9, 10, 11, 12, 13});
  // Transitive triplets, balance, distance 2, 3-cycles, and the endowment of
  // a new tie closing a two-path.
  if (any_of({3, 4, 5, 13}) || Included(spec.EndowmentIncluded, 3)) return true;
  // Covariate similarity and ego effects whose interaction is with transitive
  // triplets (3), balance (4) or distance 2 (5).
  for (int i = 1; i <= ActorVariableCount(spec); ++i) {
    for (int s : {1, 2, 5, 6}) {
      const int position = CovariateSlot(spec, i, s);
      if (!objective(position)) continue;
      const int variant = Parameter(spec, position);
      if (variant >= 3 && variant <= 5) return true;
    }
  }
  return false;
}

void UpdateBookkeeping(ModelSpecification& spec) {
  const int rates = CountIncluded(spec.RateIncluded, 1, RateEffectCount(spec));
  const int objectives = CountIncluded(spec.ObjectiveIncluded, 1, ObjectiveEffectCount(spec));
  const int endowments = CountIncluded(spec.EndowmentIncluded, 1, EndowmentEffectCount(spec));
  spec.RateIncluded[0] = rates > 0;
  spec.ObjectiveIncluded[0] = objectives > 0;
  spec.EndowmentIncluded[0] = endowments > 0;
  spec.ParameterCount = rates + objectives + endowments;
  spec.TwoPathTablesWanted = PairTablesRead(spec);
}

}  // namespace

void ReviseDefinition(ModelSpecification& spec, bool& error, TextFile& OutFile, TextFile& LogFile) {
  error = false;
  // Derived flags start from defined values, also when a repair ends the
  // revision early.
  spec.ProfileWanted = false;
  const bool one_observation = spec.NumberOfWaves == 1;

  if (one_observation) ReviseOneObservation(spec, OutFile);

  IncludeBasicRates(spec);

  bool repaired = false;
  if (one_observation) {
    repaired = RepairOneObservationParameters(spec);
  } else if (spec.NumberOfWaves > 1 && !spec.SignedNetwork) {
    repaired = RepairPanelParameters(spec);
  }
  if (repaired) {
    error = true;
    WriteLines(OutFile, {"Warning:", "You chose some parameter values in effects that are not permitted.",
                         "This was restored to permitted values.", "Estimation can be resumed now."});
    UpdateBookkeeping(spec);
    return;
  }

  if (spec.NumberOfWaves >= 2) {
    ReviseModelType(spec, OutFile);
    ReviseModelTypeEffects(spec, OutFile);
    if (!spec.SignedNetwork) DeleteDependentEffects(spec, OutFile);
  }
  // The likelihood methods do not touch the definition: they work on a copy
  // (ReviseForLikelihood), and their derivatives never come from the code.
  if (ScoreMethodExcluded(spec) || spec.NumberOfWaves == 1) {
    if (ProjectGlobals.DerivativeCodeGiven) {
      ProjectGlobals.DefinitionChanges.push_back(
          "derivative estimation " + IntToText(ProjectGlobals.DerivativeCode) + " (by the score function) is not "
          "available for this model (" + ScoreMethodExclusionText(spec) + "): the derivatives are estimated by "
          "crude Monte Carlo, and the model definition says 0.");
    }
    ProjectGlobals.DerivativeCodeGiven = false;
  }

  UpdateBookkeeping(spec);

  if (spec.SignedNetwork) {
    LogFile.WriteLn("Assign arrays for signed graph option in ReviseDefinition.");
    for (PairTable* table : {&spec.NegNegSharedOutTable, &spec.PosNegSharedOutTable, &spec.PosNegTwoPathTable,
                             &spec.NegPosTwoPathTable, &spec.NegNegTwoPathTable}) {
      if (table->empty()) table->Allocate(spec.NumberOfActors);
    }
  }
}

UserModel KeepUserModel(const ModelSpecification& spec) {
  UserModel kept;
  kept.NumberOfWaves = spec.NumberOfWaves;
  kept.PanelWaves = spec.PanelWaves;
  kept.ModelType = spec.ModelType;
  kept.StaySameType = spec.StaySameType;
  kept.ModelTypeText = spec.ModelTypeText;
  kept.RateIncluded = spec.RateIncluded;
  kept.RateFixed = spec.RateFixed;
  kept.RateTested = spec.RateTested;
  kept.RateValues = spec.RateValues;
  kept.RateEffectLabels = spec.RateEffectLabels;
  kept.TestCode = ProjectGlobals.TestCode;
  kept.TestPeriod = ProjectGlobals.TestPeriod;
  kept.kept = true;
  return kept;
}

void RestoreUserModel(const UserModel& kept, ModelSpecification& spec) {
  if (!kept.kept) return;
  // The basic rates of the periods both models have are estimates; every
  // other rate effect is the user's as it was.
  const int periods = std::min(spec.NumberOfWaves, kept.NumberOfWaves) - 1;
  EffectValues rates = kept.RateValues;
  for (int m = 1; m <= periods; ++m) rates[m] = spec.RateValues[m];
  spec.RateValues = rates;
  spec.RateIncluded = kept.RateIncluded;
  spec.RateFixed = kept.RateFixed;
  spec.RateTested = kept.RateTested;
  spec.RateEffectLabels = kept.RateEffectLabels;
  spec.NumberOfWaves = kept.NumberOfWaves;
  spec.PanelWaves = kept.PanelWaves;
  spec.ModelType = kept.ModelType;
  spec.StaySameType = kept.StaySameType;
  spec.ModelTypeText = kept.ModelTypeText;
  ProjectGlobals.TestCode = kept.TestCode;
  ProjectGlobals.TestPeriod = kept.TestPeriod;
}

std::vector<std::string> ReviseForLikelihood(ModelSpecification& spec, TextFile& OutFile, bool report) {
  std::vector<std::string> changes;
  // The report's lines, written at the end when asked for.
  std::vector<std::string> lines;
  const auto write = [&](const std::string& line) { lines.push_back(line); };
  const std::string method = spec.Maxlike ? "Maximum likelihood" : "Bayesian estimation";
  const auto say = [&](const std::string& line) {
    write(line);
    changes.push_back(line);
  };
  if (spec.NumberOfWaves >= 3) {
    write("Maximum likelihood and Bayesian inference only implemented for two observations.");
    say(method + " uses the first two of the " + IntToText(spec.NumberOfWaves) +
        " observations only; the model definition keeps them all.");
    // The rate effects after the basic rates are numbered from the number
    // of observations on: with two, they move up to position 2.
    const int shift = spec.NumberOfWaves - 2;
    for (int position = 2; position <= ccmax; ++position) {
      const int from = position + shift;
      const bool inside = from <= ccmax;
      spec.RateIncluded[position] = inside && spec.RateIncluded[from];
      spec.RateFixed[position] = inside && spec.RateFixed[from];
      spec.RateTested[position] = inside && spec.RateTested[from];
      spec.RateValues[position] = inside ? spec.RateValues[from] : 0.0;
      spec.RateEffectLabels[position] = inside ? spec.RateEffectLabels[from] : std::string();
    }
    // The statistics chosen for the simulation report are numbered for every
    // period of the panel; the copy keeps those that the first period has,
    // under its own numbers (an estimation makes its list anew).
    int kept = 0;
    for (int k = 1; k <= std::min(spec.NumberOfStatistics, pmax); ++k) {
      const int code = FirstPeriodStatistic(spec, spec.StatisticsList[k]);
      if (code > 0) spec.StatisticsList[++kept] = static_cast<uint16_t>(code);
    }
    for (int k = kept + 1; k <= pmax; ++k) spec.StatisticsList[k] = 0;
    spec.NumberOfStatistics = kept;
    spec.PanelWaves = spec.NumberOfWaves;
    spec.NumberOfWaves = 2;
  }
  if (spec.ModelType >= 2) {
    write("Maximum likelihood and Bayesian inference only implemented for ModelType = 1.");
    say(method + " estimates Model Type 1 instead of Model Type " + IntToText(spec.ModelType) +
        "; the model definition keeps Model Type " + IntToText(spec.ModelType) + ".");
    spec.ModelType = 1;
  }
  // The likelihood of the change chains gives every actor at a network step
  // the option of not changing (model code 1), whatever the definition says.
  if (spec.StaySameType == 1) {
    say(method + " estimates the model in which actors may also keep their ties at a network step (model code "
        "1); the model definition keeps model code 0 (actors have to make a change).");
  }
  spec.StaySameType = 2;
  if (!spec.Symmetric && spec.ModelType == 1) {
    spec.ModelTypeText = "Standard actor-oriented model (at network steps, actors may also make no change)";
  }
  bool any = false;
  const int last = std::min(NetworkRateEffectCount(spec), ccmax);
  std::string deleted;
  for (int position = std::max(spec.NumberOfWaves, 1); position <= last; ++position) {
    if (!spec.RateIncluded[position]) continue;
    std::string label = spec.RateEffectLabels[position];
    while (!label.empty() && label.back() == ' ') label.pop_back();
    deleted += (deleted.empty() ? "" : ", ") + (label.empty() ? "rate effect " + IntToText(position) : label);
    spec.RateIncluded[position] = false;
    write("eff_l " + IntToText(position));
    any = true;
  }
  if (any) {
    write("For maximum likelihood estimation, rate effects for network change");
    write("are not implemented. They are deleted from the model specification.");
    say(method + " cannot estimate network rate effects: " + deleted +
        " left out of this estimation; the model definition keeps them.");
  }
  // The likelihood methods have no homogeneity test: the test parameter
  // would have no score. Cancelled with all its traces (the reader has
  // already taken the tested flag of a period test), so that no parameter
  // stays fixed for it.
  if (ProjectGlobals.TestCode > 0) {
    const bool actors = ProjectGlobals.TestCode < 20;
    say(method + " cannot do the " + std::string(actors ? "actor" : "period") +
        " homogeneity test: the test is cancelled for this estimation, every parameter is estimated, and the "
        "model definition keeps the test.");
    ProjectGlobals.TestCode = 0;
    ProjectGlobals.TestPeriod = 0;
  }
  UpdateBookkeeping(spec);
  if (report) {
    for (const std::string& line : lines) OutFile.WriteLn(line);
  }
  return changes;
}

}  // namespace malvexa
