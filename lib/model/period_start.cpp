#include "lib/model/period_start.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "lib/model/model_workspace.h"
#include "lib/model/tie_changes.h"
#include "lib/project/data_arrays.h"
#include "lib/project/generator_slots.h"
#include "lib/project/project_attach.h"
#include "platform/format.h"

namespace malvexa {

namespace {

// Actor i's ties, both ways, take their values of observation `wave`.
void SetTiesToObserved(int n, int i, int wave) {
  for (int j = 1; j <= n; ++j) {
    if (j == i) continue;
    SetCurrentTieValue(i, j, ObservedTieValue(i, j, wave));
    SetCurrentTieValue(j, i, ObservedTieValue(j, i, wave));
  }
}

// How the observation of an actor at a wave relates to the actor's presence.
enum ObservationStatus : uint8_t {
  kPresent = 0,
  kBeforeJoining = 1,
  kAfterLeaving = 2,
  kBetweenLeavingAndJoining = 3,
};

// The period of a join or leave value; values outside the observation span
// are held to 0..M so they index the per-wave tables.
int PeriodOf(double value, int M) {
  if (!(value > 0)) return 0;
  if (value >= M) return M;
  return static_cast<int>(std::trunc(value));
}

// InitialiseComposition sized the per-wave tables for this project.
bool CompositionTablesCover(const ModelSpecification& spec, int m) {
  const auto rows = static_cast<std::size_t>(spec.NumberOfActors) + 1;
  if (m < 0 || spec.PresentAtStart.size() < rows || spec.PeriodChangeTimes.size() < rows) return false;
  return static_cast<std::size_t>(m) < spec.PresentAtStart[0].size() &&
         static_cast<std::size_t>(m) < spec.PeriodChangeTimes[0].size();
}

// Observations of actors who were not in the network when observed. Codes 1
// and 2 take an unknown tie of an actor not yet joined as absent and carry
// the last known ties of an actor who will rejoin forward; code 1 carries
// them forward after a final leave as well; otherwise all ties of the absent
// actor count as missing. Waves in increasing order, so that a value carried
// forward is carried on.
void TreatAbsentObservations(ModelSpecification& spec, const std::vector<std::vector<uint8_t>>& status) {
  const int n = spec.NumberOfActors;
  const int M = spec.NumberOfWaves;
  const int code = spec.CompositionChangeCode;
  const auto all_missing = [n](int k, int w) {
    for (int l = 1; l <= n; ++l) {
      if (l == k) continue;
      SetTieMissing(k, l, w, true);
      SetTieMissing(l, k, w, true);
    }
  };
  for (int w = 1; w <= M; ++w) {
    for (const uint8_t pass : {kBeforeJoining, kBetweenLeavingAndJoining, kAfterLeaving}) {
      for (int k = 1; k <= n; ++k) {
        if (status[static_cast<std::size_t>(k)][static_cast<std::size_t>(w)] != pass) continue;
        const bool carry = (pass == kBetweenLeavingAndJoining && (code == 1 || code == 2)) ||
                           (pass == kAfterLeaving && code == 1);
        const bool zero = pass == kBeforeJoining && (code == 1 || code == 2);
        if (carry || zero) {
          for (int l = 1; l <= n; ++l) {
            if (l == k || !TieMissing(k, l, w)) continue;
            SetObservedTieValue(k, l, w, zero ? int8_t{0} : ObservedTieValue(k, l, w - 1));
            SetObservedTieValue(l, k, w, zero ? int8_t{0} : ObservedTieValue(l, k, w - 1));
            SetTieMissing(k, l, w, false);
            SetTieMissing(l, k, w, false);
          }
        } else if (code == 3 || (pass == kAfterLeaving && code == 2)) {
          all_missing(k, w);
        }
      }
    }
  }
}

// Follows the events of period p while fewer than two actors are present and
// writes a line for every moment at which that is so. The first such moment
// of the run goes into reason, for the stop to give it.
void CheckActorsLeft(ModelSpecification& spec, int p, bool& error, std::string& reason, TextFile& LogFile) {
  const int n = spec.NumberOfActors;
  int present = 0;
  for (int i = 1; i <= n; ++i) {
    const auto row = static_cast<std::size_t>(i);
    if (spec.PresentAtStart[row][static_cast<std::size_t>(p)]) ++present;
    spec.ChangeTimes[row] = spec.PeriodChangeTimes[row][static_cast<std::size_t>(p)];
  }
  spec.NextChangeTime = 0;
  spec.NextChangeActor = 0;
  while (spec.NextChangeTime < 1) {
    if (present < 2) {
      const std::string head = present == 1 ? "Only one active actor left " : "No active actors left ";
      const int actor = spec.NextChangeActor;
      std::string said;
      if (actor == 0) {
        said = head + "at start period " + platform::IntText(p) + ".";
        LogFile.WriteLn(said);
      } else {
        said = head + "after time " + platform::FixedText(spec.NextChangeTime, 4, 2) + " in period " +
               platform::IntText(p) + ".";
        LogFile.WriteLn(said);
        const bool leaver = spec.PresentAtStart[static_cast<std::size_t>(actor)][static_cast<std::size_t>(p)];
        const std::string last =
            std::string(leaver ? "Last leaver" : "Last joiner") + " was actor " + platform::IntText(actor) + ".";
        LogFile.WriteLn(last);
        said += " " + last;
      }
      if (!error) reason = said;
      error = true;
    }
    NextCompositionChange(spec);
    const int actor = spec.NextChangeActor;
    if (actor != 0) {
      present += spec.PresentAtStart[static_cast<std::size_t>(actor)][static_cast<std::size_t>(p)] ? -1 : 1;
    }
  }
}

bool StartMatrixEntry(const ModelSpecification& spec, int i, int j) {
  const auto row = static_cast<std::size_t>(i);
  const auto column = static_cast<std::size_t>(j);
  return row < spec.StartMatrix.size() && column < spec.StartMatrix[row].size() && spec.StartMatrix[row][column];
}

// A fresh start network for the one-observation chain. Structurally fixed
// pairs keep their observed ties; the free ones are drawn with probability
// one half, per ordered pair, per dyad (symmetric) or as one direction of a
// dyad (tournament).
void DrawStartNetwork(ModelSpecification& spec) {
  const int n = spec.NumberOfActors;
  if (spec.UseStartMat) {
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) SetCurrentTie(i, j, StartMatrixEntry(spec, i, j));
    }
    return;
  }
  const uint8_t generator = Generators().MainGenerator;
  if (!spec.Symmetric && !spec.Tournament) {
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) {
        if (TieStructural(i, j, 1)) {
          SetCurrentTie(i, j, ObservedTie(i, j, 1));
        } else {
          SetCurrentTie(i, j, i != j && Uniform(generator) < 0.5);
        }
      }
    }
  }
  if (spec.Symmetric) {
    for (int i = 1; i <= n; ++i) {
      for (int j = i + 1; j <= n; ++j) {
        const bool tie = TieStructural(i, j, 1) || TieStructural(j, i, 1) ? ObservedTie(i, j, 1)
                                                                          : Uniform(generator) < 0.5;
        SetCurrentTie(i, j, tie);
        SetCurrentTie(j, i, tie);
      }
    }
  }
  if (spec.Tournament) {
    for (int i = 1; i <= n; ++i) {
      for (int j = i + 1; j <= n; ++j) {
        if (TieStructural(i, j, 1) || TieStructural(j, i, 1)) {
          SetCurrentTie(i, j, ObservedTie(i, j, 1));
          SetCurrentTie(j, i, ObservedTie(j, i, 1));
        } else {
          const bool forward = Uniform(generator) < 0.5;
          SetCurrentTie(i, j, forward);
          SetCurrentTie(j, i, !forward);
        }
      }
    }
  }
}

// Counts the free pairs among present actors into CanChangeNetwork and
// ChangeableTieCount.
void CountChangeablePairs(ModelSpecification& spec, int wave) {
  const int n = spec.NumberOfActors;
  spec.ChangeableTieCount = 0;
  for (int j = 1; j <= n; ++j) {
    spec.CanChangeNetwork[static_cast<std::size_t>(j)] = false;
    if (!spec.ActiveActor[static_cast<std::size_t>(j)]) continue;
    for (int k = 1; k <= n; ++k) {
      if (k == j || !spec.ActiveActor[static_cast<std::size_t>(k)] || TieStructural(j, k, wave)) continue;
      spec.CanChangeNetwork[static_cast<std::size_t>(j)] = true;
      ++spec.ChangeableTieCount;
    }
  }
}

}  // namespace

uint8_t BehaviorByte(double x) {
  if (!(x > 0)) return 0;
  const double rounded = std::nearbyint(x);
  return rounded >= 255 ? 255 : static_cast<uint8_t>(rounded);
}

// The changing covariates of period m go into the working covariate
// positions after the constant ones, where the effects read them; the
// dyadic ones are read in place, by their period (DyadicCovariate). A
// dependent behaviour variable counts as missing when either end of the
// period is missing.
void SetPeriodCovariates(ModelSpecification& spec, int m) {
  const int n = spec.NumberOfActors;
  for (int k = 1; k <= spec.ChangingVariables; ++k) {
    const int position = spec.ConstantCovariates + k;
    if (position > nzmax) break;
    const bool behavior = k <= spec.BehaviorVariables;
    for (int i = 1; i <= n; ++i) {
      DataArrays.ConstCovars(i, position) = DataArrays.ChangingCovars(i, k, m);
      SetConstCovarMissing(i, position,
                           ChangingCovarMissing(i, k, m) || (behavior && ChangingCovarMissing(i, k, m + 1)));
    }
  }
  SelectDyadicPeriod(spec.ConstantDyadicCovariates, m);
}

void SetPeriodSimilarityMeans(ModelSpecification& spec, int m) {
  for (int k = 1; k <= spec.ChangingVariables; ++k) {
    const int position = spec.ConstantCovariates + k;
    if (position > nzmax) break;
    const bool behavior = k <= spec.BehaviorVariables;
    spec.SimilarityMeans[position] =
        behavior ? (DataArrays.ChangingCovarSimMeans(k, m) + DataArrays.ChangingCovarSimMeans(k, m + 1)) / 2
                 : DataArrays.ChangingCovarSimMeans(k, m);
  }
}

void CopyObservedNetwork(const ModelSpecification& spec, int wave) {
  const int n = spec.NumberOfActors;
  if (n < 1) return;
  // Row by row: a row of either array is contiguous.
  for (int i = 1; i <= n; ++i) {
    std::memcpy(&DataArrays.CurrentNet(i, 1), &DataArrays.ObservedNets(wave, i, 1), static_cast<std::size_t>(n));
  }
}

void InitialiseComposition(ModelSpecification& spec, bool& error, TextFile& OutFile, TextFile& LogFile) {
  error = false;
  const int n = spec.NumberOfActors;
  const int M = spec.NumberOfWaves;
  const auto rows = static_cast<std::size_t>(n) + 1;
  const auto columns = static_cast<std::size_t>(M) + 1;
  spec.PresentAtStart.assign(rows, std::vector<bool>(columns, false));
  spec.PeriodChangeTimes.assign(rows, std::vector<double>(columns, 0.0));
  std::vector<std::vector<uint8_t>> status(rows, std::vector<uint8_t>(columns, kPresent));

  for (int j = 1; j <= n; ++j) {
    const auto row = static_cast<std::size_t>(j);
    const double a = DataArrays.CompositionTimes[row].join;
    const double b = DataArrays.CompositionTimes[row].leave;
    const int ta = PeriodOf(a, M);
    const int tb = PeriodOf(b, M);
    for (int l = 1; l <= M; ++l) spec.PresentAtStart[row][static_cast<std::size_t>(l)] = true;
    const auto absent = [&](int from, int to, uint8_t code) {
      for (int l = std::max(from, 1); l <= std::min(to, M); ++l) {
        spec.PresentAtStart[row][static_cast<std::size_t>(l)] = false;
        status[row][static_cast<std::size_t>(l)] = code;
      }
    };
    auto& change_times = spec.PeriodChangeTimes[row];
    if (a > 1 && b > M) {
      change_times[static_cast<std::size_t>(ta)] = a - ta;
      absent(1, ta, kBeforeJoining);
    } else if (a < 1 && b < M) {
      change_times[static_cast<std::size_t>(tb)] = b - tb;
      absent(tb + 1, M, kAfterLeaving);
    } else if (a > 1 && b < M) {
      change_times[static_cast<std::size_t>(ta)] = a - ta;
      change_times[static_cast<std::size_t>(tb)] = b - tb;
      if (tb < ta) {
        absent(tb + 1, ta, kBetweenLeavingAndJoining);
      } else {
        absent(1, ta, kBeforeJoining);
        absent(tb + 1, M, kAfterLeaving);
      }
    }
  }

  TreatAbsentObservations(spec, status);

  std::string reason;
  for (int p = 1; p <= M - 1; ++p) {
    int staying = 0;
    for (int i = 1; i <= n; ++i) {
      const auto& present = spec.PresentAtStart[static_cast<std::size_t>(i)];
      if (present[static_cast<std::size_t>(p)] && present[static_cast<std::size_t>(p) + 1]) ++staying;
    }
    if (staying < 2) CheckActorsLeft(spec, p, error, reason, LogFile);
  }
  // The first moment is said with the stop: a box or a caller that shows
  // only the stop names the period and the actor.
  if (error) ModelError(spec, "No/Only one active actor(s) left: " + reason, OutFile, LogFile);
}

void NextCompositionChange(ModelSpecification& spec) {
  const int n = spec.NumberOfActors;
  double best = 1.0;
  int actor = 0;
  for (int i = 1; i <= n; ++i) {
    const double t = spec.ChangeTimes[static_cast<std::size_t>(i)];
    if (t > 0 && spec.NextChangeTime <= t && t < best) {
      best = t;
      actor = i;
    }
  }
  spec.NextChangeTime = best;
  spec.NextChangeActor = actor;
  if (actor != 0) spec.ChangeTimes[static_cast<std::size_t>(actor)] = 0;
}

void StartPeriod(ModelSpecification& spec, int m) {
  const int n = spec.NumberOfActors;
  spec.SimulatedTime = 0;
  spec.ChangeableTieCount = 0;

  if (spec.NumberOfWaves == 1) {
    spec.AcceptedSteps = 0;
    // Every actor takes part; the alter draws of the chain rely on it.
    for (int i = 1; i <= n; ++i) spec.ActiveActor[static_cast<std::size_t>(i)] = true;
    spec.ActiveActorCount = n;
    CountChangeablePairs(spec, 1);
    if (!spec.RestartChain) return;
    DrawStartNetwork(spec);
  } else {
    for (int i = 1; i <= n; ++i) spec.ActiveActor[static_cast<std::size_t>(i)] = true;
    spec.ActiveActorCount = n;
    spec.NextChangeTime = 0;
    spec.NextChangeActor = 0;
    if (spec.CompositionChange && CompositionTablesCover(spec, m)) {
      for (int i = 1; i <= n; ++i) {
        spec.ChangeTimes[static_cast<std::size_t>(i)] =
            spec.PeriodChangeTimes[static_cast<std::size_t>(i)][static_cast<std::size_t>(m)];
      }
      NextCompositionChange(spec);
      for (int i = 1; i <= n; ++i) {
        if (spec.PresentAtStart[static_cast<std::size_t>(i)][static_cast<std::size_t>(m)]) continue;
        spec.ActiveActor[static_cast<std::size_t>(i)] = false;
        --spec.ActiveActorCount;
      }
    } else {
      spec.NextChangeTime = 1.0;
    }

    // An absent actor's ties take the observation of the period's start, as
    // the end of the previous period leaves them. Whatever a previous run
    // left there must not count: a joiner keeps its ties when it joins, so
    // they would carry one run's outcome into the next.
    for (int i = 1; i <= n; ++i) {
      const auto row = static_cast<std::size_t>(i);
      spec.CanChangeNetwork[row] = false;
      if (!spec.ActiveActor[row]) {
        SetTiesToObserved(n, i, m);
        for (int k = 1; k <= spec.BehaviorVariables; ++k) {
          SetCurrentBehavior(i, k, BehaviorByte(DataArrays.ChangingCovarMeans(k, m)));
        }
        continue;
      }
      const TieFlagRow fixed = TieStructuralRow(i, m);
      for (int j = 1; j <= n; ++j) {
        if (!spec.ActiveActor[static_cast<std::size_t>(j)]) continue;
        SetCurrentTieValue(i, j, ObservedTieValue(i, j, m));
        if (j != i && !fixed(j)) {
          spec.CanChangeNetwork[row] = true;
          ++spec.ChangeableTieCount;
        }
      }
      for (int k = 1; k <= spec.BehaviorVariables; ++k) {
        SetCurrentBehavior(i, k, BehaviorByte(DataArrays.ChangingCovars(i, k, m)));
      }
    }
  }

  spec.SimulatedDistance = 0;
  InitialiseRunningStatistics(spec);
  SetPeriodCovariates(spec, m);
  if (m >= 0 && static_cast<std::size_t>(m) < spec.StructuralWave.size() &&
      spec.StructuralWave[static_cast<std::size_t>(m)]) {
    int count = 0;
    std::vector<int> component;
    StructuralComponents(spec, count, component, m);
    for (std::size_t a = 1; a < component.size() && a <= static_cast<std::size_t>(nmax); ++a) {
      spec.ActorComponent[a] = component[a];
    }
  }
  spec.SeveralComponents =
      !spec.ComponentLists.empty() && !spec.ComponentLists[0].empty() && spec.ComponentLists[0][0] >= 2;
}

void CompositionEvent(ModelSpecification& spec) {
  const int n = spec.NumberOfActors;
  const int a = spec.NextChangeActor;
  const int t = spec.CurrentPeriod;
  if (a < 1 || a > n) return;
  const auto actor = static_cast<std::size_t>(a);
  if (!spec.ActiveActor[actor]) {
    spec.ActiveActor[actor] = true;
    ++spec.ActiveActorCount;
    spec.CanChangeNetwork[actor] = false;
    for (int j = 1; j <= n; ++j) {
      if (j == a) continue;
      // The observed ties are put in place, not toggled: a tie that the
      // simulation already holds stays.
      if (ObservedTie(a, j, t) && !CurrentTie(a, j)) ChangeTie(spec, a, j);
      if (ObservedTie(j, a, t) && !CurrentTie(j, a)) ChangeTie(spec, j, a);
      if (!spec.ActiveActor[static_cast<std::size_t>(j)]) continue;
      if (!TieStructural(a, j, t)) spec.CanChangeNetwork[actor] = true;
      if (!TieStructural(j, a, t)) spec.CanChangeNetwork[static_cast<std::size_t>(j)] = true;
    }
  } else {
    spec.ActiveActor[actor] = false;
    --spec.ActiveActorCount;
    for (int j = 1; j <= n; ++j) {
      if (CurrentTie(a, j)) ChangeTie(spec, a, j);
      if (CurrentTie(j, a)) ChangeTie(spec, j, a);
    }
    CountChangeablePairs(spec, t);
  }
  spec.SimulatedTime = spec.NextChangeTime;
  NextCompositionChange(spec);
}

bool NextStepAllowed(ModelSpecification& spec) {
  if (spec.Cconditional || spec.NumberOfWaves == 1 || spec.SimulatedTime <= 1.0) return true;
  spec.SimulatedTime = 1.0;
  return false;
}

void SetInactiveToObserved(ModelSpecification& spec, int m) {
  const int n = spec.NumberOfActors;
  for (int i = 1; i <= n; ++i) {
    if (spec.ActiveActor[static_cast<std::size_t>(i)]) continue;
    SetTiesToObserved(n, i, m + 1);
    for (int k = 1; k <= spec.BehaviorVariables; ++k) {
      SetCurrentBehavior(i, k, BehaviorByte(DataArrays.ChangingCovars(i, k, m + 1)));
    }
  }
}

void SetAllActorsActive(ModelSpecification& spec) {
  const int n = spec.NumberOfActors;
  for (int i = 1; i <= n; ++i) spec.CanChangeNetwork[static_cast<std::size_t>(i)] = true;
  // One component holding every actor, as the component routine gives it
  // for a wave without fixed pairs.
  const auto size = static_cast<std::size_t>(n) + 1;
  spec.ComponentLists.assign(size, std::vector<int32_t>(size, 0));
  spec.ComponentLists[0][0] = 1;
  for (int i = 1; i <= n; ++i) spec.ActorComponent[static_cast<std::size_t>(i)] = 1;
  if (n >= 1) {
    spec.ComponentLists[1][0] = n;
    for (int i = 1; i <= n; ++i) spec.ComponentLists[1][static_cast<std::size_t>(i)] = i;
  }
}

}  // namespace malvexa
