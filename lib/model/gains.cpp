#include "lib/model/gains.h"

#include <algorithm>

#include "lib/model/change_rates.h"
#include "lib/model/contributions.h"
#include "lib/model/ergm_step.h"
#include "lib/model/model_workspace.h"
#include "lib/model/seeds.h"
#include "lib/model/tie_changes.h"
#include "lib/project/parameter_tables.h"

namespace malvexa {

void CollectIncludedNetworkEffects(const ModelSpecification& spec, IncludedNetworkEffects& effects) {
  effects.objective.clear();
  effects.endowment.clear();
  for (int h = std::min(NetworkObjectiveEffectCount(spec), ccmax); h >= 1; --h) {
    if (spec.ObjectiveIncluded[h]) effects.objective.push_back(h);
  }
  for (int h = std::min(NetworkEndowmentEffectCount(spec), ccmax); h >= 1; --h) {
    if (spec.EndowmentIncluded[h]) effects.endowment.push_back(h);
  }
}

namespace {

IncludedNetworkEffects& Collected(const ModelSpecification& spec) {
  static IncludedNetworkEffects effects;
  CollectIncludedNetworkEffects(spec, effects);
  return effects;
}

double EvaluationGain(ModelSpecification& spec, int i, int j, TextFile& OutFile, TextFile& LogFile, bool& error,
                      const rrarray& coefficients, const IncludedNetworkEffects& effects) {
  if (i == j) return 0.0;
  // One observation: the change of the log-probability, already signed.
  if (spec.NumberOfWaves <= 1) return ErgmToggleContribution(spec, i, j, OutFile, LogFile, error);
  double s = 0.0;
  for (const int h : effects.objective) {
    const double c = Contr_fn(spec, i, j, OutFile, LogFile, error, h);
    // The derivative of the gain with respect to the effect's parameter.
    if (spec.ScoreMethod) spec.ChangeContributions(2, h, j) = TieChangeSign(spec, i, j) * c;
    const double theta =
        spec.ObjectiveValues[h] + RandomCoefficient(spec, coefficients, i, ProjectGlobals.ObjectiveRandomNumbers[h]);
    s += theta * c;
    if (error) return 0.0;
  }
  if (ActorTested(i)) s += ActorTestTerm(spec, i, j);
  return TieChangeSign(spec, i, j) * s;
}

}  // namespace

double GainWithTest(ModelSpecification& spec, int i, int j, TextFile& OutFile, TextFile& LogFile, bool& error,
                    const rrarray& coefficients) {
  return EvaluationGain(spec, i, j, OutFile, LogFile, error, coefficients, Collected(spec));
}

double UtilityPlusGratificationGain(ModelSpecification& spec, int i, int j, TextFile& OutFile, TextFile& LogFile,
                                    bool& error, const rrarray& coefficients, const IncludedNetworkEffects& effects) {
  if (i == j) return 0.0;
  double g = EvaluationGain(spec, i, j, OutFile, LogFile, error, coefficients, effects);
  if (error) return 0.0;
  for (const int h : effects.endowment) {
    const double c = Contr_gn(spec, i, j, OutFile, LogFile, error, h);
    if (spec.ScoreMethod) spec.ChangeContributions(3, h, j) = c;
    const double eta =
        spec.EndowmentValues[h] + RandomCoefficient(spec, coefficients, i, ProjectGlobals.EndowmentRandomNumbers[h]);
    g += eta * c;
    if (error) return 0.0;
  }
  return g;
}

double UtilityPlusGratificationGain(ModelSpecification& spec, int i, int j, TextFile& OutFile, TextFile& LogFile,
                                    bool& error, const rrarray& coefficients) {
  return UtilityPlusGratificationGain(spec, i, j, OutFile, LogFile, error, coefficients, Collected(spec));
}

bool AlterGainsApply(const ModelSpecification& spec) { return spec.NumberOfWaves > 1 && !spec.ScoreMethod; }

void AlterGains(ModelSpecification& spec, int i, std::span<const int> alters, std::span<double> gains,
                std::span<double> values, TextFile& OutFile, TextFile& LogFile, bool& error,
                const rrarray& coefficients, const IncludedNetworkEffects& effects, bool record,
                std::span<double> kept) {
  const std::size_t count = alters.size();
  const bool keep = !kept.empty();
  const std::size_t stride = KeptStatisticsStride(effects);
  const std::size_t objectives = effects.objective.size();
  std::fill(gains.begin(), gains.begin() + static_cast<std::ptrdiff_t>(count), 0.0);
  std::size_t x = 0;
  for (const int h : effects.objective) {
    Contr_fnForAlters(spec, i, alters, h, values, OutFile, LogFile, error);
    if (error) return;
    const double theta =
        spec.ObjectiveValues[h] + RandomCoefficient(spec, coefficients, i, ProjectGlobals.ObjectiveRandomNumbers[h]);
    for (std::size_t a = 0; a < count; ++a) gains[a] += theta * values[a];
    if (keep) {
      for (std::size_t a = 0; a < count; ++a) kept[a * stride + x] = values[a];
    }
    ++x;
    if (record) {
      for (std::size_t a = 0; a < count; ++a) {
        spec.ChangeContributions(2, h, alters[a]) = TieChangeSign(spec, i, alters[a]) * values[a];
      }
    }
  }
  const bool tested = ActorTested(i);
  for (std::size_t a = 0; a < count; ++a) {
    if (tested) gains[a] += ActorTestTerm(spec, i, alters[a]);
    const double sign = TieChangeSign(spec, i, alters[a]);
    gains[a] *= sign;
    if (keep) kept[a * stride + objectives] = sign;
  }
  std::size_t y = objectives + 1;
  for (const int h : effects.endowment) {
    const double eta =
        spec.EndowmentValues[h] + RandomCoefficient(spec, coefficients, i, ProjectGlobals.EndowmentRandomNumbers[h]);
    for (std::size_t a = 0; a < count; ++a) {
      const double c = Contr_gn(spec, i, alters[a], OutFile, LogFile, error, h);
      if (error) return;
      if (record) spec.ChangeContributions(3, h, alters[a]) = c;
      if (keep) kept[a * stride + y] = c;
      gains[a] += eta * c;
    }
    ++y;
  }
}

bool GainsByReceiverApply(const ModelSpecification& spec, const IncludedNetworkEffects& effects, int i) {
  if (!AlterGainsApply(spec) || !effects.endowment.empty() || ActorTested(i)) return false;
  if (i < 1 || i > spec.NumberOfActors || spec.NumberOfActors > nmax) return false;
  for (const int h : effects.objective) {
    if (h < 1 || h > 3) return false;
  }
  return true;
}

void GainsByReceiver(const ModelSpecification& spec, int i, const rrarray& coefficients,
                     const IncludedNetworkEffects& effects, std::span<double> gains) {
  const int n = spec.NumberOfActors;
  double* g = gains.data();
  std::fill(g + 1, g + n + 1, 0.0);
  const int8_t* row = &DataArrays.CurrentNet(i, 0);
  for (const int h : effects.objective) {
    const double theta =
        spec.ObjectiveValues[h] + RandomCoefficient(spec, coefficients, i, ProjectGlobals.ObjectiveRandomNumbers[h]);
    if (h == 1 || (h == 2 && spec.Symmetric)) {
      for (int j = 1; j <= n; ++j) g[j] += theta * 1.0;
    } else if (h == 2) {
      for (int j = 1; j <= n; ++j) g[j] += theta * static_cast<double>(CurrentTie(j, i) ? 1 : 0);
    } else {
      const int32_t* shared = spec.SharedOutTable.Row(i);
      if (spec.Symmetric) {
        for (int j = 1; j <= n; ++j) g[j] += theta * static_cast<double>(shared[j]);
      } else {
        const int32_t* paths = spec.TwoPathTable.Row(i);
        for (int j = 1; j <= n; ++j) g[j] += theta * static_cast<double>(shared[j] + paths[j]);
      }
    }
  }
  // The sign of the change: a tie present is withdrawn.
  for (int j = 1; j <= n; ++j) g[j] *= row[j] >= 1 ? -1.0 : 1.0;
  g[i] = 0.0;
}

void ApplyParameters(ModelSpecification& spec, const TPVector& theta, int32_t& seed, bool& error, TextFile& OutFile,
                     TextFile& LogFile) {
  error = false;
  SetParameterValues(spec, theta, error, OutFile, LogFile);
  if (error) return;
  PrecomputeRates(spec);
  InitialiseSeeds(spec, seed);
}

}  // namespace malvexa
