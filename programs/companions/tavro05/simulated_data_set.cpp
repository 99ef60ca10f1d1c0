#include "programs/companions/tavro05/simulated_data_set.h"

#include <cmath>

#include "lib/model/change_rates.h"
#include "lib/model/gains.h"
#include "lib/model/model_workspace.h"
#include "lib/model/period_simulation.h"
#include "lib/model/period_start.h"
#include "lib/project/dense_array.h"
#include "lib/project/report_files.h"
#include "platform/format.h"
#include "programs/companions/tavro05/simulation_driver.h"

namespace malvexa {

namespace {

using platform::IntText;

// The distance the conditioning variable travels in period t, or the period
// length without conditioning.
double PeriodTarget(const ModelSpecification& spec, int t) {
  return spec.Cconditional ? ConditioningDistance(spec, t) : 1.0;
}

// Behaviour values [actor 1..n][variable 1..B][wave 1..M].
using BehaviorTable = DenseArray<int, 3>;

void KeepBehavior(const ModelSpecification& spec, BehaviorTable& table, int wave) {
  for (int i = 1; i <= spec.NumberOfActors; ++i) {
    for (int v = 1; v <= spec.BehaviorVariables; ++v) table(i, v, wave) = CurrentBehavior(i, v);
  }
}

}  // namespace

void WriteSimulatedNetwork(const ModelSpecification& spec, TextFile& file) {
  const int n = spec.NumberOfActors;
  if (spec.NumberOfWaves >= 2) file.WriteLn("Observation " + IntToText(spec.CurrentPeriod + 1) + ".");
  const int width = spec.SignedNetwork ? 2 : 1;
  std::string line;
  for (int i = 1; i <= n; ++i) {
    line.clear();
    for (int j = 1; j <= n; ++j) {
      line += ' ';
      line += IntText(CurrentTieValue(i, j), width);
    }
    file.WriteLn(line);
  }
  file.WriteLn();
}

void WriteSimulatedDataSet(ModelSpecification& spec, const TPVector& theta, int32_t& seed, TPVector& statistics,
                           bool& reached, bool& error, std::string& message, TextFile& OutFile, TextFile& LogFile) {
  (void)statistics;
  error = false;
  message.clear();
  bool refused = false;
  ApplyParameters(spec, theta, seed, refused, OutFile, LogFile);
  if (refused) {
    error = true;
    return;
  }
  const int n = spec.NumberOfActors;
  const int M = spec.NumberOfWaves;
  const int B = spec.BehaviorVariables;

  // The last data set stays until this one is whole: an interrupted run
  // leaves it as it was.
  TextFile file(spec.ProjectName + ".sd0");
  file.RewriteAtomically();
  OutFile.WriteLn("One simulated data set written to file " + file.name() + ".");
  OutFile.WriteLn();

  spec.CurrentPeriod = 1;
  StartPeriod(spec, 1);
  // The degree factors of the rates are filled up to the maxima of the
  // network that the period start has just counted, as the runs of several
  // simulations have them.
  PrecomputeRates(spec);

  // The conditioning variable's basic rate reaches the simulation only where
  // the rate computation reads RateValues directly; the rate factor tables
  // keep what was computed from the parameters.
  const EffectValues saved_rates = spec.RateValues;
  if (spec.Cconditional) {
    for (int t = 1; t <= M - 1; ++t) {
      const int position = ConditioningBasicRatePosition(spec, t);
      if (position >= 1 && position <= ccmax) spec.RateValues[position] = 1.0;
    }
  }
  if (M >= 2) {
    spec.CurrentPeriod = 0;
    WriteSimulatedNetwork(spec, file);
  }
  BehaviorTable behavior;
  behavior.Resize({n + 1, B + 1, M + 1});
  for (int v = 1; v <= B; ++v) {
    for (int i = 1; i <= n; ++i) {
      behavior(i, v, 1) = static_cast<int>(std::nearbyint(DataArrays.ChangingCovars(i, v, 1)));
    }
  }

  bool routine_error = false;
  if (M == 1) {
    spec.CurrentPeriod = 1;
    SimulatePeriod(spec, reached, false, 1.0, error, message, routine_error, OutFile, LogFile);
    if (routine_error) error = true;
    // A failed contribution has released the model: no state is left to write.
    if (!routine_error) WriteSimulatedNetwork(spec, file);
  } else {
    bool period_reached = false;
    for (int t = 1; t <= M - 1; ++t) {
      spec.CurrentPeriod = static_cast<uint8_t>(t);
      if (M >= 3) {
        spec.SimulatedTime = 0;
        spec.SimulatedDistance = 0;
      }
      SimulatePeriod(spec, period_reached, false, PeriodTarget(spec, t), error, message, routine_error, OutFile,
                     LogFile);
      // A failed contribution has released the model and the data: the later
      // periods and the behaviour part have nothing to read.
      if (routine_error) {
        error = true;
        break;
      }
      KeepBehavior(spec, behavior, t + 1);
      WriteSimulatedNetwork(spec, file);
      if (!period_reached) file.WriteLn("(no success...)");
    }
    reached = M >= 3 ? true : period_reached;
  }

  if (!routine_error) {
    for (int v = 1; v <= B; ++v) {
      file.WriteLn("Dependent behavior variable " + IntToText(v) + ".");
      std::string line;
      for (int i = 1; i <= n; ++i) {
        line.clear();
        for (int w = 1; w <= M; ++w) {
          line += ' ';
          line += IntText(behavior(i, v, w), 2);
        }
        file.WriteLn(line);
      }
      file.WriteLn();
    }
  }
  file.Close();
  if (spec.Cconditional) spec.RateValues = saved_rates;
}

}  // namespace malvexa
