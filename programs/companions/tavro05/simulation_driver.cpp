#include "programs/companions/tavro05/simulation_driver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <memory>
#include <string>

#include "lib/model/model_workspace.h"
#include "lib/model/period_simulation.h"
#include "lib/model/seeds.h"
#include "lib/model/start_matrix.h"
#include "lib/model/statistics_list.h"
#include "lib/project/effect_names.h"
#include "lib/project/numerics.h"
#include "lib/project/parameter_tables.h"
#include "lib/project/project_attach.h"
#include "lib/project/report_files.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "programs/companions/tavro05/simulated_data_set.h"

namespace malvexa {

namespace {

using platform::FixedText;
using platform::IntText;

// A simulation makes no change chains, so it cannot give the scores of
// maximum likelihood; its runs are independent draws like those of the
// other methods, and the user's statistics are what they can be judged on.
const char kLikelihoodStatistics[] =
    "The estimation method is maximum likelihood: the simulations give the selected statistics and their observed "
    "values, as for the other methods, because minus score functions need the change chains of the estimation, "
    "which a simulation does not make.";
const char kNotAchieved[] = "This distance is not achieved for this parameter vector.";

// Seconds of a local time on a continuous scale, so that a run passing
// midnight or a month's end still measures right.
double ClockSeconds(const platform::LocalTime& t) {
  const std::chrono::year_month_day date{std::chrono::year{t.year}, std::chrono::month{static_cast<unsigned>(t.month)},
                                         std::chrono::day{static_cast<unsigned>(t.day)}};
  const double days = static_cast<double>(std::chrono::sys_days{date}.time_since_epoch().count());
  return days * 86400.0 + t.hour * 3600.0 + t.minute * 60.0 + t.second + t.millisecond / 1000.0;
}

// Appends default statistics to the list of c statistics.
struct ListAppender {
  ModelSpecification& spec;
  int& c;

  // A statistic that the list does not hold yet. An effect without a
  // statistic (code 0) adds nothing: a 0 in the list would end it there for
  // every routine that reads it.
  bool Wanted(int code) const {
    if (code <= 0 || code > ccmax) return false;
    const int stored = std::min(c, pmax);
    for (int k = 1; k <= stored; ++k) {
      if (spec.StatisticsList[k] == code) return false;
    }
    return true;
  }
  // Counts a wanted statistic also when the list is full.
  void AppendCounting(int code) {
    if (!Wanted(code)) return;
    ++c;
    if (c <= pmax) spec.StatisticsList[c] = static_cast<uint16_t>(code);
  }
  // The default statistic of every included effect in [1, count] while there
  // is room; returns the number that found no room.
  int AppendWhileRoom(const EffectFlags& included, int count, const DefaultStatisticTable& numbers) {
    int refused = 0;
    for (int e = 1; e <= std::min(count, ccmax); ++e) {
      if (!included[e]) continue;
      const int code = numbers[e];
      if (!Wanted(code)) continue;
      if (c < pmax) {
        spec.StatisticsList[++c] = static_cast<uint16_t>(code);
      } else {
        ++refused;
      }
    }
    return refused;
  }
};

void WriteModelDescription(ModelSpecification& spec, TextFile& OutFile) {
  const int M = spec.NumberOfWaves;
  const int n = spec.NumberOfActors;
  if (M >= 2) {
    OutFile.WriteLn("Model Type " + IntText(spec.ModelType, 2) + ": " + spec.ModelTypeText + ".");
    if (spec.Cconditional) {
      OutFile.WriteLn("Simulations under conditions of given distances:");
      OutFile.WriteLn("conditioning variable is the total number of observed changes (\"distance\") ");
      WriteConditioningDistances(spec, OutFile, 5);
    } else {
      OutFile.WriteLn("Simulations for a specified time.");
      OutFile.WriteLn(std::string("Time duration for simulations ") + (M >= 3 ? "in each period " : "") +
                      "is 1.0.");
      if (spec.Maxlike) {
        OutFile.WriteLn("Maximum Likelihood.");
      } else if (spec.Bayesian) {
        OutFile.WriteLn("Bayes law.");
      } else {
        OutFile.WriteLn("unconditional moment estimation.");
      }
      if (spec.CompositionChange) OutFile.WriteLn("This is the only option for networks of changing composition.");
      OutFile.WriteLn();
    }
    return;
  }
  if (spec.VertexPar) WriteVertexParameters(spec, OutFile);
  if (spec.Cconditional) {
    OutFile.WriteLn("Conditional simulation.");
    OutFile.WriteLn("Observed density = " + FixedText(spec.ObservedDensity, 7, 4));
    const double ties = std::nearbyint(n * spec.ObservedDensity * (n - 1));
    OutFile.WriteLn("Number of ties   = " + IntText(static_cast<int64_t>(ties), 5));
  } else {
    OutFile.WriteLn("Unconditional simulation.");
  }
  OutFile.WriteLn("Simulations with " + spec.GibbsText + spec.ChainText + ".");
  const double g = std::clamp(spec.ObservedDensity, 0.05, 0.95);
  OutFile.WriteLn(FixedText(spec.MultiplicationFactor, 5, 2) + " *n*(n-1)/(2*d*(1-d)) = " +
                  IntText(OneObservationStepCount(spec), 7) + " steps per simulation.");
  OutFile.WriteLn("(d = " + FixedText(g, 5, 3) + ")");
  if (spec.Symmetric && spec.Gibbs == 5) OutFile.WriteLn("The graph is treated as an undirected graph.");
  if (spec.Tournament && spec.Gibbs == 5) {
    OutFile.WriteLn("The graph is treated as an asymmetric graph,");
    OutFile.WriteLn("in which all dyads must be asymmetric.");
  }
}

void ShowRun(int run, int s, const TPVector& x, SimulationWindow& window) {
  window.SetRunNumber(IntToText(run));
  for (int i = 1; i <= std::min(s, 20); ++i) {
    const std::string v = RealText(x[i]);
    const std::string line = (i <= 9 ? " " : "") + IntToText(i) + ".  " + v;
    window.SetStatisticValue(i, line.substr(0, 15));
  }
}

// Under conditional simulation with several dependent variables the rates
// are expressed relative to the conditioning variable's basic rate. The
// period rates are held as logarithms, so the ratio of two rates is the
// difference of their logarithms. A period whose basic rate is 0 cannot
// serve as the unit: its rates stay as they are, and the report says so.
void RescaleConditionalRates(ModelSpecification& spec, TextFile& OutFile, TextFile& LogFile) {
  const int M = spec.NumberOfWaves;
  for (int t = 1; t <= M - 1; ++t) {
    const int position = ConditioningBasicRatePosition(spec, t);
    if (position < 1 || position > ccmax) continue;
    const double r = spec.RateValues[position];
    if (!std::isfinite(r) || r <= SafeLn(0.0)) {
      const std::string line = "The basic rate of the conditioning variable in period " + IntToText(t) +
                               " is 0; the rates of this period are not expressed relative to it.";
      OutFile.WriteLn(line);
      LogFile.WriteLn(line);
      continue;
    }
    spec.RateValues[t] -= r;
    for (int v = 1; v <= spec.BehaviorVariables; ++v) {
      const int behavior = BehaviorRatePosition(spec, v, t);
      if (behavior >= 1 && behavior <= ccmax) spec.RateValues[behavior] -= r;
    }
  }
}

}  // namespace

// A statistic's line of the window: its number and its whole name, without
// the blanks that pad the name in the record; the window makes room for it.
std::string NameLine(std::string line) {
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

void PrepareWindow(const ModelSpecification& spec, int s, int N, SimulationWindow& window) {
  window.SetCaption("TAVRO     Simulation for project <" + spec.ProjectName + ">");
  const int e = std::min(s, 21);
  window.SizeForStatistics(e);
  const auto& names = spec.SelectedStatisticNames;
  for (int i = 1; i <= e; ++i) {
    if (i <= 9 && e >= 10) {
      window.SetStatisticName(i, NameLine(" " + IntToText(i) + ". " + names[i]));
    } else if (i == 21 && s > 21) {
      window.SetStatisticName(21, "   etcetera");
      window.SetStatisticValue(21, "   etcetera");
    } else {
      // The value shows once a run has made it.
      window.SetStatisticName(i, NameLine(IntToText(i) + ". " + names[i]));
    }
  }
  window.SetRunRange("(1-" + IntToText(N) + ")");
}

void PrepareCheckStatistics(ModelSpecification& spec, bool& error, TextFile& OutFile, TextFile& LogFile) {
  const int M = spec.NumberOfWaves;
  int c = std::clamp(spec.NumberOfStatistics, 0, pmax);
  ListAppender list{spec, c};
  auto labels = std::make_unique<EffectNameTable>();
  DefaultStatisticTable numbers{};
  int refused = 0;
  if (M >= 2) {
    RateEffectNames(spec, *labels, numbers);
    for (int e = 1; e <= std::min(RateEffectCount(spec), ccmax); ++e) {
      if (spec.RateIncluded[e]) list.AppendCounting(numbers[e]);
    }
  }
  VertexUnidentifiedFlags unidentified{};
  ObjectiveEffectNames(spec, *labels, numbers, unidentified);
  refused += list.AppendWhileRoom(spec.ObjectiveIncluded, ObjectiveEffectCount(spec), numbers);
  if (M >= 2) {
    EndowmentEffectNames(spec, *labels, numbers);
    refused += list.AppendWhileRoom(spec.EndowmentIncluded, EndowmentEffectCount(spec), numbers);
  }
  spec.NumberOfStatistics = c;
  if (refused > 0) {
    LogFile.WriteLn("The statistics of " + IntToText(refused) +
                    " more effects were not added: at most 60 statistics can be simulated.");
  }
  if (c > pmax) {
    ModelError(spec,
               "The number of statistics is " + IntToText(c) + ", greater than constant pmax = " + IntToText(pmax) +
                   ".",
               OutFile, LogFile);
    error = true;
  }
}

void AccumulateRun(RunAccumulators& acc, int run, int m, const TPVector& x) {
  for (int k = 1; k <= m; ++k) {
    acc.sum[k] += x[k];
    if (run >= 2) acc.lagSum[k] += acc.previous[k] * x[k];
    for (int l = 1; l <= m; ++l) acc.cross[k][l] += x[k] * x[l];
  }
  acc.previous = x;
}

SimulationMoments ComputeMoments(const RunAccumulators& acc, int N, int m) {
  SimulationMoments result;
  if (N < 1) return result;
  const double n = N;
  for (int k = 1; k <= m; ++k) result.means[k] = acc.sum[k] / n;
  if (N < 3) return result;
  for (int k = 1; k <= m; ++k) {
    const double mean = result.means[k];
    result.lagCovariances[k] = (acc.lagSum[k] / (n - 1) - mean * mean) * (n - 1) / (n - 2);
    for (int l = 1; l <= m; ++l) {
      result.covariances[k][l] = n / (n - 1) * (acc.cross[k][l] / n - mean * result.means[l]);
    }
  }
  return result;
}

DegreePercentiles OrderedDegreePercentiles(int n, int N) {
  DegreePercentiles result;
  const auto& tally = DataArrays.ActorValueTally;
  if (tally.empty()) return result;
  for (int i = 1; i <= n; ++i) {
    const auto row = static_cast<std::size_t>(i);
    int64_t c = 0;
    int d = -1;
    const auto advance = [&](double share) {
      while (c < share * N && d < n) {
        ++d;
        c += tally(i, d);
      }
      return d;
    };
    result.lower[row] = advance(0.05);
    result.median[row] = advance(0.5);
    result.upper[row] = advance(0.95);
  }
  return result;
}

uint16_t RefreshInterval(double seconds) {
  // A clock too coarse to see the ten runs means they were fast: refresh
  // rarely. The quotient is held to 1..100 before it is narrowed.
  double k = seconds > 0 ? std::nearbyint(2.0 / seconds) : 100.0;
  k = std::clamp(k, 1.0, 100.0);
  auto interval = static_cast<uint16_t>(k);
  if (interval >= 3 && interval <= 9) interval = 10;
  if (interval >= 11 && interval <= 19) interval = 20;
  if (interval >= 21 && interval <= 49) interval = 50;
  if (interval >= 51 && interval <= 99) interval = 100;
  return interval;
}

void WriteCovarianceMatrix(int m, const TPMatrix& covariances, TextFile& file) {
  std::string line;
  for (int i = 1; i <= m; ++i) {
    line.clear();
    for (int j = 1; j <= i - 1; ++j) line += FixedText(CorrelationFromCovariance(covariances, i, j), 14, 4) + " ";
    line += FixedText(covariances[i][i], 14, 4) + " ";
    for (int j = i + 1; j <= m; ++j) line += FixedText(covariances[i][j], 14, 4) + " ";
    file.WriteLn(line);
  }
}

double CorrelationFromCovariance(const TPMatrix& covariances, int a, int b) {
  const double product = covariances[a][a] * covariances[b][b];
  if (product > 0) return covariances[a][b] / std::sqrt(product);
  return 0;
}

void WriteSimulationResults(const ModelSpecification& spec, int N, int m, const SimulationMoments& moments,
                            const TPVector& targets, const ActorCounts& observedDegrees,
                            const DegreePercentiles& percentiles, TextFile& OutFile) {
  const auto& names = spec.SelectedStatisticNames;
  const auto& cov = moments.covariances;
  const int s = spec.NumberOfStatistics;
  WriteHeading(2, OutFile, "Simulation Results.");
  OutFile.WriteLn("Total of " + IntToText(N) + " simulation runs.");
  WriteHeading(3, OutFile, "Estimated means and standard deviations ");
  for (int k = 1; k <= m; ++k) {
    OutFile.WriteLn(names[k] + FixedText(moments.means[k], 11, 4) + "  (" + FixedText(SafeSqrt(cov[k][k]), 11, 4) +
                    ") ");
  }
  OutFile.WriteLn();
  OutFile.WriteLn("(Standard errors of the mean are standard deviations divided by " + FixedText(SafeSqrt(N), 7, 1) +
                  " .)");
  WriteHeading(3, OutFile, "Covariance matrix simulated statistics (correlations below diagonal) ");
  WriteCovarianceMatrix(m, cov, OutFile);
  OutFile.WriteLn();
  WriteHeading(3, OutFile, "t-statistics for observed function values ");
  for (int i = 1; i <= m && i <= s; ++i) {
    if (cov[i][i] <= 1e-100) {
      OutFile.WriteLn(names[i] + "   ---");
    } else {
      OutFile.WriteLn(names[i] + FixedText((targets[i] - moments.means[i]) / SafeSqrt(cov[i][i]), 9, 4));
    }
  }
  OutFile.WriteLn();
  // Only the one-observation runs continue from each other; the runs of
  // several observations are independent, whatever the estimation method.
  if (spec.NumberOfWaves == 1) {
    WriteHeading(3, OutFile, "autocorrelations of generated function values");
    for (int k = 1; k <= m; ++k) {
      if (cov[k][k] > 1e-8) {
        OutFile.WriteLn(names[k] + " " + FixedText(moments.lagCovariances[k] / cov[k][k], 7, 3));
      }
    }
  }
  if (spec.OutputType >= 2) {
    WriteHeading(3, OutFile, "Ordered out-degrees at last observation moment");
    OutFile.WriteLn("   i  obs  median  5 perc 95 perc");
    for (int i = 1; i <= spec.NumberOfActors; ++i) {
      const auto row = static_cast<std::size_t>(i);
      OutFile.WriteLn(IntText(i, 4) + " " + IntText(observedDegrees[row], 4) + "  " +
                      IntText(percentiles.median[row], 4) + "   " + IntText(percentiles.lower[row], 4) + "    " +
                      IntText(percentiles.upper[row], 4));
    }
  }
  OutFile.WriteLn();
}

bool RunSimulations(ModelSpecification& spec, TextFile& OutFile, TextFile& LogFile, SimulationWindow& window) {
  int N = spec.NumberOfSimulations;
  const int M = spec.NumberOfWaves;
  const int n = spec.NumberOfActors;

  WriteHeading(1, OutFile, "Simulations.");
  LogFile.WriteLn();
  LogFile.WriteLn("TAVRO05");
  LogFile.WriteLn("Date and time: " + platform::DateTimeText());
  WriteHeading(1, LogFile, "Simulations.");

  PeriodTimes periodTimes{};
  if (spec.Maxlike) spec.Cconditional = false;

  // The last run's statistics stay until this run's are complete: an
  // interrupted or failed write leaves them, as the report describes them,
  // and so does a run that has none for the file (one simulation, or
  // simulations that end in an error): the rewrite is then left unclosed,
  // and its temporary file goes.
  TextFile sdt(spec.ProjectName + ".sdt");
  if (N >= 2) sdt.RewriteAtomically();
  if (N >= 2) OutFile.WriteLn("Simulated values of statistics written to file " + sdt.name() + ".");
  OutFile.WriteLn();

  TPVector theta;
  InitialiseModel(spec, theta, OutFile, LogFile);
  TPVector targets;
  ActorCounts observedDegrees{};
  bool failed = false;
  TargetStatistics(spec, observedDegrees, failed, OutFile, LogFile, targets);
  if (failed) {
    OutFile.WriteLn("Problem in SIM returning from procedure FunctionEvalutions.");
    LogFile.WriteLn("Problem in SIM returning from procedure FunctionEvalutions.");
    // A stop in the statistics has said why already: a second stop would
    // only add a box that says less.
    if (!ProjectGlobals.FatalErrorOccurred) ErrorStop(spec, "initialization problem", OutFile, LogFile);
    return false;
  }

  const int p = spec.ParameterCount;
  const int s = spec.NumberOfStatistics;
  auto& names = spec.SelectedStatisticNames;

  LogFile.WriteLn("Simulations with " + IntToText(p) + " parameters for " + IntToText(s) + " statistics.");
  OutFile.WriteLn("Parameter values are ");
  for (int k = 1; k <= p; ++k) OutFile.WriteLn(PadText(spec.ParameterNames[k], 60) + " " + FixedText(theta[k], 10, 5));
  OutFile.WriteLn();

  WriteModelDescription(spec, OutFile);

  if (spec.Maxlike) {
    OutFile.WriteLn(kLikelihoodStatistics);
    LogFile.WriteLn(kLikelihoodStatistics);
    std::cerr << "tavro05: " << kLikelihoodStatistics << std::endl;
  }
  OutFile.WriteLn();
  OutFile.WriteLn("Observed values of statistics are ");
  for (int k = 1; k <= s; ++k) OutFile.WriteLn(names[k] + FixedText(targets[k], 20, 6));
  OutFile.WriteLn();

  int32_t seed = NewSeed(spec);
  OutFile.WriteLn();
  OutFile.WriteLn("Random state is initialized at " + IntToText(seed) + ".");
  OutFile.WriteLn();

  PrepareWindow(spec, s, N, window);

  bool run_error = false;
  std::string run_message;
  int run = 0;
  spec.RestartChain = true;
  ReadStartMatrix(spec, OutFile, 1);
  int m = s;
  if (M == 1 && s < pmax) {
    m = s + 1;
    names[m] = "Fraction of Gibbs steps with a change" + std::string(11, ' ');
  }

  TPVector x;
  bool reached = false;
  if (N <= 1) {
    WriteSimulatedDataSet(spec, theta, seed, x, reached, run_error, run_message, OutFile, LogFile);
    if (run_error) Simulation.RunError = run_message;
    // The report says why, as it does for several runs.
    if (run_error && !run_message.empty()) {
      for (TextFile* file : {&OutFile, &LogFile}) {
        file->WriteLn("Error in the simulation : ");
        file->WriteLn(run_message);
      }
    }
    return !run_error;
  }

  if (spec.Cconditional && spec.NetworkVariables + spec.BehaviorVariables >= 2) {
    RescaleConditionalRates(spec, OutFile, LogFile);
    GetParameterValues(spec, theta);
  }
  const double start = ClockSeconds(platform::Now());

  RunAccumulators acc;
  // Conditional runs that gave up before their distance: kept, and counted.
  int short_runs = 0;
  uint16_t interval = 1;
  std::string line;
  while (run < N && !run_error) {
    ++run;
    if (M == 1 && run >= 2) spec.RestartChain = false;
    if (spec.Maxlike) reached = true;
    SimulateStatistics(spec, theta, true, x, periodTimes, reached, seed, run_error, run_message, OutFile, LogFile);
    if (run == 10) interval = RefreshInterval(ClockSeconds(platform::Now()) - start);
    if (!reached && run == 1) {
      run_error = true;
      run_message = kNotAchieved;
    }
    if (!reached && spec.Cconditional) ++short_runs;
    AccumulateRun(acc, run, m, x);
    line.clear();
    for (int k = 1; k <= m; ++k) line += FixedText(x[k], 20, 12) + " ";
    if (run <= 10 || run % interval == 0) ShowRun(run, s, x, window);
    sdt.WriteLn(line);
    if (Simulation.SimulationsInterrupted) {
      LogFile.WriteLn("Iterations interrupted by user after " + IntToText(run) + " simulations.");
      N = run;
    }
  }
  if (!run_error) sdt.Close();

  if (run_error) {
    Simulation.RunError = run_message;
    LogFile.WriteLn("Error in some simulations : ");
    LogFile.WriteLn(run_message);
    OutFile.WriteLn();
    OutFile.WriteLn("Error in some simulations : ");
    OutFile.WriteLn(run_message);
    OutFile.WriteLn("Error occurred for parameter values ");
    for (int k = 1; k <= p; ++k) OutFile.WriteLn(spec.ParameterNames[k] + " " + FixedText(theta[k], 20, 12));
    const std::string kept = "The statistics file " + sdt.name() + " is left as it was.";
    OutFile.WriteLn(kept);
    LogFile.WriteLn(kept);
  } else {
    if (short_runs > 0) {
      const std::string warning = "Warning: " + IntToText(short_runs) + " of the " + IntToText(N) +
                                  " runs did not reach the observed distance.";
      OutFile.WriteLn(warning);
      LogFile.WriteLn(warning);
    }
    const SimulationMoments moments = ComputeMoments(acc, N, m);
    const DegreePercentiles percentiles = OrderedDegreePercentiles(n, N);
    WriteSimulationResults(spec, N, m, moments, targets, observedDegrees, percentiles, OutFile);
  }
  return !run_error;
}

}  // namespace malvexa
