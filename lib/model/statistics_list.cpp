#include "lib/model/statistics_list.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "lib/model/model_workspace.h"
#include "lib/model/period_start.h"
#include "lib/project/data_arrays.h"
#include "lib/project/effect_names.h"

namespace malvexa {

namespace {

// A list entry that names no statistic of the catalogue (a default number
// outside 1..500) keeps its place in the list, so that the statistics after
// it stay the targets of their parameters; it is never used as an index.
uint16_t ListEntry(int32_t number) {
  if (number < 0 || number > UINT16_MAX) return UINT16_MAX;
  return static_cast<uint16_t>(number);
}

// The statistics actually held by a statistics vector.
int UsedStatistics(const ModelSpecification& spec) { return std::clamp(spec.NumberOfStatistics, 0, pmax); }

// The observed state at the end of period m of several periods: the network
// and behaviour of wave m + 1, the covariates of the period in the working
// covariate positions where the statistics read them.
void PlaceObservedPeriodEnd(ModelSpecification& spec, int m) {
  const int n = spec.NumberOfActors;
  CopyObservedNetwork(spec, m + 1);
  for (int b = 1; b <= spec.BehaviorVariables; ++b) {
    for (int i = 1; i <= n; ++i) SetCurrentBehavior(i, b, BehaviorByte(DataArrays.ChangingCovars(i, b, m + 1)));
  }
  SetPeriodCovariates(spec, m);
  SetPeriodSimilarityMeans(spec, m);
}

// The observed state at the end of the one period: the behaviour columns take
// the values of wave 2 and the similarity mean over all waves; the exogenous
// covariates stay as they stand.
void PlaceObservedSecondWave(ModelSpecification& spec) {
  const int n = spec.NumberOfActors;
  CopyObservedNetwork(spec, 2);
  for (int b = 1; b <= spec.BehaviorVariables; ++b) {
    const int position = spec.ConstantCovariates + b;
    for (int i = 1; i <= n; ++i) {
      SetCurrentBehavior(i, b, BehaviorByte(DataArrays.ChangingCovars(i, b, 2)));
      if (position > nzmax) continue;
      DataArrays.ConstCovars(i, position) = DataArrays.ChangingCovars(i, b, 2);
      SetConstCovarMissing(i, position, ChangingCovarMissing(i, b, 1) || ChangingCovarMissing(i, b, 2));
    }
    if (position <= nzmax) spec.SimilarityMeans[position] = DataArrays.ChangingCovarSimMeans(b, 0);
  }
}

}  // namespace

void MakeStatisticsList(ModelSpecification& spec, TextFile& OutFile, TextFile& LogFile) {
  spec.StatisticsList.fill(0);
  int count = 0;
  EffectNameTable labels;
  DefaultStatisticTable numbers{};
  const auto append = [&](const EffectFlags& included, int effects) {
    for (int e = 1; e <= effects && e <= ccmax; ++e) {
      if (!included[e]) continue;
      ++count;
      if (count <= pmax) spec.StatisticsList[count] = ListEntry(numbers[e]);
    }
  };
  const bool several_waves = spec.NumberOfWaves >= 2;
  if (several_waves) {
    RateEffectNames(spec, labels, numbers);
    append(spec.RateIncluded, RateEffectCount(spec));
  }
  VertexUnidentifiedFlags unidentified{};
  ObjectiveEffectNames(spec, labels, numbers, unidentified);
  append(spec.ObjectiveIncluded, ObjectiveEffectCount(spec));
  if (several_waves) {
    EndowmentEffectNames(spec, labels, numbers);
    append(spec.EndowmentIncluded, EndowmentEffectCount(spec));
  }
  spec.NumberOfStatistics = count;
  if (count > pmax) {
    ModelError(spec,
               "The number of statistics is " + std::to_string(count) + ", greater than constant pmax = " +
                   std::to_string(pmax) + ".",
               OutFile, LogFile);
  }
}

void MakeSelectedStatisticNames(ModelSpecification& spec) {
  auto& names = spec.SelectedStatisticNames;
  for (int i = 1; i <= pmax; ++i) names[i] = "name " + std::to_string(i) + " undefined.";
  const auto label_of = [&](int k) {
    const int code = spec.StatisticsList[k];
    if (code <= ccmax) names[k] = spec.StatisticLabels[code];
  };
  label_of(1);
  for (int k = 2; k <= pmax && spec.StatisticsList[k] != 0; ++k) label_of(k);
  for (int i = 1; i <= pmax; ++i) names[i].resize(kEffectLabelLength, ' ');
}

void TargetStatistics(ModelSpecification& spec, ActorCounts& perActor, bool& failed, TextFile& OutFile,
                      TextFile& LogFile, TPVector& targets) {
  const int M = spec.NumberOfWaves;
  const int count = UsedStatistics(spec);
  TPVector result;
  TPVector scratch;
  perActor.fill(0);
  failed = false;

  if (M == 1) {
    spec.CurrentPeriod = 1;
    CopyObservedNetwork(spec, 1);
    StateStatistics(spec, scratch, perActor, 1);
    for (int k = 1; k <= count; ++k) result[k] = scratch[k];
  } else if (M == 2 && spec.PanelWaves > 2) {
    // The first period of a longer panel: observed as that panel's first
    // period is, with the covariates of the period (exogenous changing ones
    // are there only in such a panel), as its chains and simulations have
    // them.
    spec.CurrentPeriod = 1;
    if (spec.CompositionChange) {
      InitialiseComposition(spec, failed, OutFile, LogFile);
      if (failed) return;
    }
    PlaceObservedPeriodEnd(spec, 1);
    StateStatistics(spec, scratch, perActor, 1);
    for (int k = 1; k <= count; ++k) result[k] = scratch[k];
  } else if (M == 2) {
    spec.CurrentPeriod = 1;
    if (spec.CompositionChange) {
      InitialiseComposition(spec, failed, OutFile, LogFile);
      if (failed) return;
    }
    PlaceObservedSecondWave(spec);
    StateStatistics(spec, scratch, perActor, 1);
    for (int k = 1; k <= count; ++k) result[k] = scratch[k];
  } else if (M > 2) {
    for (int m = 1; m <= M - 1; ++m) {
      spec.CurrentPeriod = static_cast<uint8_t>(m);
      if (spec.CompositionChange) {
        InitialiseComposition(spec, failed, OutFile, LogFile);
        if (failed) return;
      }
      PlaceObservedPeriodEnd(spec, m);
      scratch = TPVector{};
      StateStatistics(spec, scratch, perActor, m);
      for (int k = 1; k <= count; ++k) result[k] += scratch[k];
    }
  }
  targets = result;
}

void ObservedPeriodStatistics(ModelSpecification& spec, TPVector& statistics) {
  const int m = ProjectGlobals.TestPeriod + 1;
  TPVector scratch;
  // Only a period that ends at an observation has observed statistics.
  if (m >= 2 && m <= spec.NumberOfWaves) {
    StartPeriod(spec, m);
    ActorCounts per_actor{};
    StateStatistics(spec, scratch, per_actor, m);
  }
  statistics = scratch;
}

void ActorTestStatistic(ModelSpecification& spec, TPVector& statistics) {
  const int n = spec.NumberOfActors;
  const int code = ProjectGlobals.TestCode;
  int count = 0;
  if (code == 11 || code == 12) {
    for (int a = 1; a <= n; ++a) {
      if (!ProjectGlobals.TestedActors[a]) continue;
      for (int j = 1; j <= n; ++j) {
        if (CurrentTie(a, j) && (code == 11 || CurrentTie(j, a))) ++count;
      }
    }
  }
  const int position = spec.NumberOfStatistics;
  if (position >= 1 && position <= pmax) statistics[position] = count;
}

}  // namespace malvexa
