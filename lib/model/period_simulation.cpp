#include "lib/model/period_simulation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "lib/model/derivatives.h"
#include "lib/model/ergm_statistics.h"
#include "lib/model/ergm_step.h"
#include "lib/model/gains.h"
#include "lib/model/micro_step.h"
#include "lib/model/model_core_globals.h"
#include "lib/model/model_workspace.h"
#include "lib/model/period_start.h"
#include "lib/model/seeds.h"
#include "lib/model/state_statistics.h"
#include "lib/project/generator_slots.h"
#include "lib/project/numerics.h"
#include "lib/project/parameter_tables.h"
#include "platform/user_interface.h"

namespace malvexa {

namespace {

constexpr std::size_t kProfiledSteps = 2000;

// The step entropy of a step that made no network choice (a behaviour step,
// a composition event, an empty choice set, or the last step of an
// unconditional period, which passes the period's end and is not made).
// Such a step has no entropy and must not enter the profile as a fully
// explained one.
constexpr double kNoStepEntropy = -1.0;

void ProcessPendingMessages() { platform::CurrentUserInterface().ProcessMessages(); }

// Ends a period whose micro-steps exceed PeriodStepLimit; true when it did.
bool StepLimitReached(const ModelSpecification& spec, bool& stepError, std::string& message) {
  const int64_t limit = PeriodStepLimit(spec);
  if (spec.StepCount < limit) return false;
  stepError = true;
  message = "period " + std::to_string(spec.CurrentPeriod) + " needed more than " + std::to_string(limit) +
            " micro-steps: the change rates are too large. A rate that grows without bound means that the model "
            "cannot reach the observed amount of change of its variable.";
  return true;
}

void CollectProfile(ModelSpecification& spec) {
  const int M = spec.NumberOfWaves;
  const std::size_t steps = std::min<std::size_t>(static_cast<std::size_t>(spec.StepCount), kProfiledSteps);
  for (std::size_t s = 1; s <= steps && s < spec.StepTimes.size() && s < spec.StepEntropies.size(); ++s) {
    if (spec.StepEntropies[s] < 0) continue;
    const double position = spec.StepTimes[s] / (spec.SimulatedTime + 1e-20) + (spec.CurrentPeriod - 1);
    const double scaled = position * 100 / (M - 1);
    if (!(scaled >= 0) || scaled >= 101) continue;
    const int bin = static_cast<int>(scaled);
    spec.ProfileSums[static_cast<std::size_t>(bin)] += spec.StepEntropies[s];
    spec.ProfileCounts[static_cast<std::size_t>(bin)] += 1;
  }
}

// The distance the conditioning variable must travel in period m.
double ConditionalTarget(const ModelSpecification& spec, int m) {
  if (!spec.Cconditional) return 1.0;
  if (spec.ConditioningNetworkVariable >= 1) return spec.NetworkDistances[1][static_cast<std::size_t>(m)];
  return spec.BehaviorDistances[static_cast<std::size_t>(spec.ConditioningActionVariable)][static_cast<std::size_t>(m)];
}

// The statistics of the one observation in list order, followed by the
// acceptance rate of the chain when a place is left.
void OneObservationStatistics(ModelSpecification& spec, TPVector& statistics, ActorCounts& perActor) {
  TPVector all;
  ErgmStatistics(spec, all, perActor, 1);
  statistics = TPVector{};
  const int count = std::clamp(spec.NumberOfStatistics, 0, pmax);
  for (int k = 1; k <= count; ++k) statistics[k] = all[k];
  if (count < pmax) statistics[count + 1] = spec.AcceptanceRate;
}

// The complement of the network over the pairs observed in the one
// observation, set directly; a second call restores the network.
void ToggleObservedPairs(int n) {
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      if (!TieMissing(i, j, 1)) SetCurrentTie(i, j, !CurrentTie(i, j));
    }
  }
}

// The chain run of the one observation from the period start, and the
// statistics of the network it ends in. A step error sets error and keeps
// its message; false after a routine error, which may have released the
// model.
bool SimulateOneObservation(ModelSpecification& spec, TPVector& statistics, ActorCounts& perActor, bool& error,
                            std::string& message, TextFile& OutFile, TextFile& LogFile) {
  spec.CurrentPeriod = 1;
  StartPeriod(spec, 1);
  bool reached = false;
  bool step_error = false;
  bool routine_error = false;
  std::string step_message;
  SimulatePeriod(spec, reached, false, 1.0, step_error, step_message, routine_error, OutFile, LogFile);
  if (step_error) {
    error = true;
    message = step_message;
  }
  if (routine_error) return false;
  OneObservationStatistics(spec, statistics, perActor);
  return true;
}

// The seed handed back for the next run, with the main stream reseeded
// from it as from a drawn seed.
void NextSeed(int32_t run_seed, int32_t& seed) {
  seed = NextRunSeed(run_seed);
  int32_t stream_seed = seed;
  InitialiseGenerator(Generators().MainGenerator, stream_seed, false);
}

// The step entropies are worked out only in the simulations whose profile
// is collected: the switch is narrowed for one period simulation and put
// back on every way out.
class ProfileSwitch {
 public:
  ProfileSwitch(ModelSpecification& spec, bool collected) : spec_(spec), saved_(spec.ProfileWanted) {
    spec_.ProfileWanted = saved_ && collected;
  }
  ~ProfileSwitch() { spec_.ProfileWanted = saved_; }
  ProfileSwitch(const ProfileSwitch&) = delete;
  ProfileSwitch& operator=(const ProfileSwitch&) = delete;

 private:
  ModelSpecification& spec_;
  bool saved_;
};

bool PeriodTestActive(int m) {
  const ProjectLayerGlobals& g = ProjectGlobals;
  return g.TestCode > 20 && g.TestValueGiven && g.TestValue != 999999999 && m == g.TestPeriod;
}

}  // namespace

int64_t PeriodStepLimit(const ModelSpecification& spec) {
  return int64_t{10000} * std::max(spec.NumberOfActors, 1) * (1 + std::max(spec.BehaviorVariables, 0));
}

void SimulatePeriod(ModelSpecification& spec, bool& reached, bool profileWanted, double target, bool& stepError,
                    std::string& message, bool& routineError, TextFile& OutFile, TextFile& LogFile) {
  stepError = false;
  routineError = false;
  message.clear();
  spec.StepCount = 0;
  const ProfileSwitch profile(spec, profileWanted);
  std::fill(spec.StepEntropies.begin(), spec.StepEntropies.end(), kNoStepEntropy);
  std::fill(spec.StepTimes.begin(), spec.StepTimes.end(), 0.0);

  if (spec.NumberOfWaves == 1) {
    spec.ScanSender = 1;
    spec.ScanReceiver = 1;
    const int64_t steps = OneObservationStepCount(spec);
    int64_t made = 0;
    do {
      ++made;
      ErgmStep(spec, stepError, message, OutFile, LogFile, routineError);
      ProcessPendingMessages();
    } while (made < steps && !routineError);
    if (routineError) return;
    // One step is made even when the count is 0.
    spec.AcceptanceRate = static_cast<double>(spec.AcceptedSteps) / static_cast<double>(std::max(steps, made));
    reached = true;
    return;
  }
  // Only the steps change the state until the period ends.
  const StepSequence sequence;
  if (!spec.Cconditional) {
    reached = spec.SimulatedTime >= target;
    while (spec.SimulatedTime < target && !stepError && !ModelCore.UserStop) {
      if (StepLimitReached(spec, stepError, message)) break;
      RunStep(spec, stepError, message, routineError, OutFile, LogFile);
      if (routineError) return;
      reached = target <= spec.SimulatedTime;
      ProcessPendingMessages();
    }
  } else {
    reached = spec.SimulatedDistance >= target;
    // The limit counts only the steps that could move the conditioning
    // variable: steps of the other variables cannot bring it nearer, and with
    // a fast network they would end a behaviour's period long before it had
    // a chance to travel its distance.
    const int conditioning = spec.ConditioningNetworkVariable >= 1 ? 0 : spec.ConditioningActionVariable;
    int32_t best = 0;
    int32_t stall = 0;
    while (spec.SimulatedDistance < target && !stepError && !ModelCore.UserStop && stall < spec.MaxSteps) {
      if (StepLimitReached(spec, stepError, message)) break;
      RunStep(spec, stepError, message, routineError, OutFile, LogFile);
      if (routineError) return;
      const int32_t d = spec.SimulatedDistance;
      if (d > best) {
        best = d;
        stall = 0;
      } else if (ModelCore.StepVariable == conditioning) {
        ++stall;
      }
      reached = target <= d;
      ProcessPendingMessages();
    }
  }
  if (profileWanted && spec.StepCount > 0) CollectProfile(spec);
}

void SimulateStatistics(ModelSpecification& spec, const TPVector& theta, bool profileWanted, TPVector& statistics,
                        PeriodTimes& periodTimes, bool& reached, int32_t& seed, bool& error, std::string& message,
                        TextFile& OutFile, TextFile& LogFile) {
  const TPVector parameters = theta;
  error = false;
  message.clear();
  bool refused = false;
  ApplyParameters(spec, parameters, seed, refused, OutFile, LogFile);
  // From here on every period restarts the streams from the seed in force
  // (the caller's, or the model definition's seed on its first use): a run is
  // reproduced from that stored value.
  const int32_t run_seed = seed;
  const EffectValues saved_rates = spec.RateValues;
  const int M = spec.NumberOfWaves;
  if (spec.Cconditional) {
    for (int m = 1; m <= M - 1; ++m) {
      const int position = ConditioningBasicRatePosition(spec, m);
      if (position >= 1 && position <= ccmax) spec.RateValues[position] = 0.0;
    }
  }
  const auto restore = [&] {
    if (spec.Cconditional) spec.RateValues = saved_rates;
  };
  if (refused) {
    error = true;
    NextSeed(run_seed, seed);
    restore();
    return;
  }

  if (spec.ScoreMethod) ResetScores(spec, spec.NumberOfStatistics);

  statistics = TPVector{};
  ActorCounts per_actor{};
  bool step_error = false;
  bool routine_error = false;
  std::string step_message;
  if (M == 1) {
    if (!SimulateOneObservation(spec, statistics, per_actor, error, message, OutFile, LogFile)) {
      // A failed contribution has released the model: nothing more to count.
      error = true;
      NextSeed(run_seed, seed);
      restore();
      return;
    }
    reached = true;
  } else if (M == 2) {
    spec.CurrentPeriod = 1;
    StartPeriod(spec, 1);
    int32_t period_seed = run_seed;
    ApplyParameters(spec, parameters, period_seed, refused, OutFile, LogFile);
    bool period_reached = false;
    SimulatePeriod(spec, period_reached, profileWanted, ConditionalTarget(spec, 1), step_error, step_message,
                   routine_error, OutFile, LogFile);
    if (step_error) {
      error = true;
      if (message.empty()) message = step_message;
    }
    if (routine_error) {
      // A failed routine may have released the model: nothing more to count.
      error = true;
      NextSeed(run_seed, seed);
      restore();
      return;
    }
    if (spec.CompositionChange) SetInactiveToObserved(spec, 1);
    StateStatistics(spec, statistics, per_actor, 1);
    if (spec.ScoreMethod) {
      EndOfPeriodRateScores(spec);
      StoreRunScores(spec, spec.NumberOfStatistics, statistics, ModelCore.RunScoreProducts);
    }
    reached = spec.Cconditional ? period_reached : true;
    periodTimes[1] = spec.SimulatedTime;
  } else {
    TPVector sum{};
    reached = true;
    double kept_test_statistic = 0;
    bool kept = false;
    for (int m = 1; m <= M - 1; ++m) {
      spec.CurrentPeriod = static_cast<uint8_t>(m);
      StartPeriod(spec, m);
      int32_t period_seed = run_seed;
      ApplyParameters(spec, parameters, period_seed, refused, OutFile, LogFile);
      // Every period starts its micro-steps from a stream state of its own,
      // made from the run's seed so that no two runs of a job share it and a
      // period repeats with the run's seed at other parameter values.
      int32_t stream_seed = PeriodSeed(run_seed, m);
      InitialiseSeeds(spec, stream_seed);
      const bool test_period = PeriodTestActive(m);
      const int tested = ProjectGlobals.TestParameter;
      if (test_period && tested >= 1 && tested <= pmax) {
        TPVector with_test = parameters;
        with_test[tested] = ProjectGlobals.TestValue;
        bool ignored = false;
        SetParameterValues(spec, with_test, ignored, OutFile, LogFile);
      }
      bool period_reached = false;
      SimulatePeriod(spec, period_reached, profileWanted, ConditionalTarget(spec, m), step_error, step_message,
                     routine_error, OutFile, LogFile);
      if (step_error) {
        // A failed micro-step fails the run; its first message is kept.
        error = true;
        if (message.empty()) message = step_message;
      }
      if (routine_error) {
        // As with two observations: the later periods are not simulated.
        error = true;
        NextSeed(run_seed, seed);
        restore();
        return;
      }
      if (test_period && tested >= 1 && tested <= pmax) {
        bool ignored = false;
        SetParameterValues(spec, parameters, ignored, OutFile, LogFile);
      }
      if (spec.CompositionChange) SetInactiveToObserved(spec, m);
      TPVector period_statistics{};
      StateStatistics(spec, period_statistics, per_actor, m);
      if (spec.Cconditional) reached = reached && period_reached;
      for (int k = 1; k <= pmax; ++k) sum[k] += period_statistics[k];
      if (ProjectGlobals.TestCode > 20 && ProjectGlobals.TestValueGiven && m == ProjectGlobals.TestPeriod &&
          tested >= 1 && tested <= pmax) {
        kept_test_statistic = period_statistics[tested];
        kept = true;
      }
      if (spec.ScoreMethod) EndOfPeriodRateScores(spec);
      periodTimes[static_cast<std::size_t>(m)] = spec.SimulatedTime;
    }
    statistics = sum;
    if (spec.ScoreMethod) StoreRunScores(spec, spec.NumberOfStatistics, statistics, ModelCore.RunScoreProducts);
    if (kept && spec.NumberOfStatistics >= 1 && spec.NumberOfStatistics <= pmax) {
      statistics[spec.NumberOfStatistics] = kept_test_statistic;
    }
  }

  if (profileWanted && !DataArrays.ActorValueTally.empty()) {
    for (int i = spec.NumberOfActors; i >= 1; --i) {
      const int value = per_actor[static_cast<std::size_t>(i)];
      if (value >= 0 && value < DataArrays.ActorValueTally.extent(1)) DataArrays.ActorValueTally(i, value) += 1;
    }
  }
  NextSeed(run_seed, seed);
  restore();
}

int64_t OneObservationStepCount(const ModelSpecification& spec) {
  double g = spec.ObservedDensity;
  if (g < 0.05) g = 0.05;
  if (g > 0.95) g = 0.95;
  const double n = spec.NumberOfActors;
  const double steps = std::trunc(n * spec.MultiplicationFactor * n / (2.0 * g * (1.0 - g)));
  if (!(steps > 0)) return 0;
  if (steps >= 9.0e18) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(steps);
}

void FRAN2(ModelSpecification& spec, const TPVector& theta, TPVector& simulatedStatistics,
           TPVector& complementStatistics, double& probability, int32_t& seed, bool& error, std::string& message,
           TextFile& OutFile, TextFile& LogFile) {
  const TPVector parameters = theta;
  error = false;
  message.clear();
  bool refused = false;
  ApplyParameters(spec, parameters, seed, refused, OutFile, LogFile);
  const int32_t run_seed = seed;
  if (spec.NumberOfWaves > 1) {
    message = "FRAN2 called for observations >= 2";
    error = true;
    NextSeed(run_seed, seed);
    return;
  }
  if (refused) {
    error = true;
    NextSeed(run_seed, seed);
    return;
  }
  ActorCounts degrees{};
  if (!SimulateOneObservation(spec, simulatedStatistics, degrees, error, message, OutFile, LogFile)) {
    // A failed contribution has released the model: nothing more to count.
    error = true;
    NextSeed(run_seed, seed);
    return;
  }

  // The log-probability of x minus that of its complement.
  const int n = spec.NumberOfActors;
  double s = 0;
  if (spec.VertexPar) {
    for (int i = 1; i <= n; ++i) {
      const auto row = static_cast<std::size_t>(i);
      s += (2 * spec.OutDegree[row] - (n - 1)) * spec.OutVertexParameters[row] +
           (2 * spec.InDegree[row] - (n - 1)) * spec.InVertexParameters[row];
    }
  }
  // The degrees of x stay the record's sorted out-degrees, not the
  // complement's.
  const ActorCounts degrees_of_x = spec.SortedOutDegrees;
  ToggleObservedPairs(n);
  OneObservationStatistics(spec, complementStatistics, degrees);
  int k = 0;
  for (int h = 1; h <= std::min(ObjectiveEffectCount(spec), ccmax) && k < pmax; ++h) {
    if (!spec.ObjectiveIncluded[h]) continue;
    ++k;
    s += (simulatedStatistics[k] - complementStatistics[k]) * spec.ObjectiveValues[h];
  }
  const double e = SafeExp(s);
  probability = e / (e + 1);
  NextSeed(run_seed, seed);
  ToggleObservedPairs(n);
  spec.SortedOutDegrees = degrees_of_x;
}

}  // namespace malvexa
