// The second half of an estimation run: the method set-up, the
// pseudo-likelihood pre-step of one observation, the passes of the
// stochastic approximation with the feasibility pass of conditional
// estimation, the end of the run with its report and the rewrite of the
// model definition.
#include "programs/estimation/estimation_driver.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "lib/model/gains.h"
#include "lib/model/model_core_globals.h"
#include "lib/model/model_workspace.h"
#include "lib/model/observed_distances.h"
#include "lib/model/seeds.h"
#include "lib/model/statistics_list.h"
#include "lib/project/matrices.h"
#include "lib/project/model_definition.h"
#include "lib/project/network_data_description.h"
#include "lib/project/numerics.h"
#include "lib/project/project_attach.h"
#include "lib/project/report_files.h"
#include "platform/format.h"
#include "platform/interrupt_cleanup.h"
#include "platform/user_interface.h"
#include "programs/estimation/likelihood/chain_probabilities.h"
#include "programs/estimation/likelihood/change_chain.h"
#include "programs/estimation/estimation_globals.h"
#include "programs/estimation/bayes/mcmc_output.h"
#include "programs/estimation/sampling/ml_initialise.h"
#include "programs/estimation/sampling/sampling_cycle.h"
#include "programs/estimation/approximation/pseudo_likelihood.h"
#include "programs/estimation/report/results_report.h"
#include "programs/estimation/run_verdict.h"
#include "programs/estimation/approximation/stochastic_approximation.h"

namespace malvexa {

using platform::FixedText;

namespace {

void RaiseTo(double& value, double bound) { value = std::max(value, bound); }

bool SymmetricRates(const ModelSpecification& spec) { return spec.Symmetric && spec.ModelType >= 3; }

// What a switch to unconditional simulations changed, so that the switch
// back undoes exactly that.
struct ConditioningSwitch {
  bool active = false;
  int variable = 0;  // 0: the network; v: behaviour variable v
  int first = 1;     // first parameter position whose fixed flag moved
};

void WriteAllLogs(EstimationRun& run, const std::string& line) {
  run.OutFile.WriteLn(line);
  run.LogFile.WriteLn(line);
  if (run.ChkFile.IsOpen()) run.ChkFile.WriteLn(line);
}

// Rebuilds the statistics, the workspace, theta and the targets after the
// conditioning changed; false on an error of the targets.
bool RebuildModel(EstimationRun& run, bool test) {
  ModelSpecification& spec = run.spec;
  MakeStatisticsList(spec, run.OutFile, run.LogFile);
  if (ProjectGlobals.FatalErrorOccurred) return false;
  const TPVector testValue = run.theta;
  InitialiseModel(spec, run.theta, run.OutFile, run.LogFile);
  spec.ParameterCount = ParameterCountOf(spec);
  bool failed = false;
  TargetStatistics(spec, run.orderedObservedDegrees, failed, run.OutFile, run.LogFile, run.target);
  if (failed) return false;
  if (test) {
    // The tested parameter stays the last one, with its value.
    const int p = spec.ParameterCount + 1;
    run.theta[p] = testValue[run.p];
    spec.ParameterCount = p;
    spec.NumberOfStatistics = p;
  }
  return true;
}

// A preliminary pass without conditioning: the conditioning rates become
// ordinary parameters. False when the run must end (error flag set).
bool SwitchToUnconditional(EstimationRun& run, ConditioningSwitch& sw, int& subphases, bool test) {
  ModelSpecification& spec = run.spec;
  const int M = spec.NumberOfWaves;
  const int periods = M - 1;
  if (run.p + periods > pmax) {
    const std::string message = "The preliminary non-conditional estimation needs " + IntToText(run.p + periods) +
                                " parameters, more than the " + IntToText(pmax) +
                                " that an estimation can hold; the estimation stops.";
    run.OutFile.WriteLn(message);
    run.LogFile.WriteLn(message);
    run.message = message;
    run.error = true;
    return false;
  }
  WriteAllLogs(run, "Temporarily switch to unconditional simulations.");
  spec.Cconditional = false;
  const int n = spec.NumberOfActors;
  const int newP = run.p + periods;
  if (spec.ConditioningNetworkVariable == 1) {
    sw.variable = 0;
    sw.first = 1;
    for (int i = newP; i >= M; --i) run.fixed[i] = run.fixed[i - periods];
    for (int m = 1; m <= periods; ++m) {
      spec.RateIncluded[m] = true;
      run.fixed[m] = false;
      const double dist = PeriodCount(spec.NetworkDistances, 1, m);
      const double pairs = PeriodCount(spec.PairsObserved, 1, m);
      RaiseTo(spec.RateValues[m], SymmetricRates(spec) ? SafeLn(SafeSqrt(dist * n / pairs) + 0.0001)
                                                       : SafeLn(dist * n / pairs + 0.1));
      for (int k = 1; k <= spec.BehaviorVariables; ++k) {
        const int e = BehaviorRatePosition(spec, k, m);
        if (e > ccmax) continue;
        RaiseTo(spec.RateValues[e], SafeLn(static_cast<double>(PeriodCount(spec.BehaviorDistances, k, m)) /
                                               PeriodCount(spec.ActorsObserved, k, m) +
                                           0.1));
      }
    }
    spec.ConditioningNetworkVariable = 0;
  } else {
    const int v = spec.ConditioningActionVariable;
    sw.variable = v;
    sw.first = NumberRateParameters(spec) + 1 - (spec.BehaviorVariables - v) * periods;
    for (int i = newP; i >= sw.first + periods; --i) run.fixed[i] = run.fixed[i - periods];
    for (int m = 1; m <= periods; ++m) {
      const int e = BehaviorRatePosition(spec, v, m);
      if (e <= ccmax) {
        spec.RateIncluded[e] = true;
        RaiseTo(spec.RateValues[e], SafeLn(static_cast<double>(PeriodCount(spec.BehaviorDistances, v, m)) /
                                           PeriodCount(spec.ActorsObserved, v, m)));
      }
      // The rate of period m takes parameter position first + m - 1.
      run.fixed[sw.first + m - 1] = false;
    }
    spec.ConditioningActionVariable = 0;
  }
  sw.active = true;
  run.p = newP;
  run.q = newP;
  if (!RebuildModel(run, test)) {
    run.error = true;
    return false;
  }
  subphases = 2;
  run.phase3Count = 10;
  Startup(run.window, spec, run.p);
  run.window.SetCaption("Temporary preliminary non-conditional estimation");
  return true;
}

// Puts the conditioning of the record back as it was before the switch.
void RestoreConditioning(EstimationRun& run, ConditioningSwitch& sw) {
  ModelSpecification& spec = run.spec;
  const int periods = spec.NumberOfWaves - 1;
  spec.Cconditional = true;
  if (sw.variable == 0) {
    spec.ConditioningNetworkVariable = 1;
    for (int m = 1; m <= periods; ++m) spec.RateIncluded[m] = false;
  } else {
    spec.ConditioningActionVariable = sw.variable;
    for (int m = 1; m <= periods; ++m) {
      const int e = BehaviorRatePosition(spec, sw.variable, m);
      if (e <= ccmax) spec.RateIncluded[e] = false;
    }
  }
  const int oldP = run.p - periods;
  for (int i = sw.first; i <= oldP; ++i) run.fixed[i] = run.fixed[i + periods];
  for (int i = oldP + 1; i <= run.p && i <= pmax; ++i) run.fixed[i] = false;
  run.p = oldP;
  run.q = oldP;
  sw.active = false;
}

bool SwitchBackToConditional(EstimationRun& run, ConditioningSwitch& sw, int& subphases, bool test) {
  WriteAllLogs(run, "Switch back to conditional simulations. ");
  RestoreConditioning(run, sw);
  if (!RebuildModel(run, test)) {
    run.error = true;
    return false;
  }
  subphases = run.spec.Subphases;
  run.phase3Count = std::max(run.spec.Phase3Iterations, 0);
  Startup(run.window, run.spec, run.p);
  return true;
}

// The groups of rate parameters that the stochastic approximation takes
// relative to the conditioning rates, and those rates.
void SetConditioningGroups(EstimationRun& run, PolRupArguments& args) {
  ModelSpecification& spec = run.spec;
  args.rn1 = args.rn1Start = args.rn2 = args.rn2Start = 0;
  if (!spec.Cconditional) return;
  const int periods = spec.NumberOfWaves - 1;
  const bool network = spec.ConditioningNetworkVariable == 1;
  for (int m = 1; m <= periods && static_cast<std::size_t>(m) < run.md.size(); ++m) {
    if (network) {
      const double rate = SafeExp(spec.RateValues[m]);
      run.md[m] = SymmetricRates(spec) ? rate * rate : rate;
    } else {
      const int e = BehaviorRatePosition(spec, spec.ConditioningActionVariable, m);
      run.md[m] = e <= ccmax ? SafeExp(spec.RateValues[e]) : 0.0;
    }
  }
  if (spec.NetworkVariables + spec.BehaviorVariables < 2) return;
  if (network) {
    args.rn1Start = spec.FirstBehaviorParameter;
    args.rn1 = spec.BehaviorVariables;
  } else {
    args.rn1Start = 1;
    args.rn1 = spec.NetworkVariables;
    args.rn2Start = spec.FirstBehaviorParameter;
    args.rn2 = spec.BehaviorVariables - 1;
  }
}

// The estimated conditioning rates become the starting values of the
// conditioning variable's basic rates.
void StoreConditioningRates(EstimationRun& run) {
  ModelSpecification& spec = run.spec;
  for (int m = 1; m <= spec.NumberOfWaves - 1 && static_cast<std::size_t>(m) < run.md.size(); ++m) {
    const int position = ConditioningBasicRatePosition(spec, m);
    if (position < 1 || position > ccmax) continue;
    const bool network = spec.ConditioningNetworkVariable == 1;
    spec.RateValues[position] =
        network && SymmetricRates(spec) ? SafeLn(SafeSqrt(run.md[m])) : SafeLn(run.md[m]);
  }
}

void WriteFinalParameters(EstimationRun& run) {
  TextFile& OutFile = run.OutFile;
  OutFile.WriteLn("Final parameter estimates:");
  for (int i = 1; i <= run.p; ++i) {
    const std::string& label = run.spec.ParameterNames[i];
    std::string line = PadText(label, 50) + " " + FixedText(run.theta[i], 20, 12);
    if (IsRateLabel(label)) line += "  rho = " + FixedText(SafeExp(run.theta[i]), 9, 4);
    OutFile.WriteLn(line);
  }
  OutFile.WriteLn();
  OutFile.WriteLn("These are not passed on to the TAVRO session.");
  OutFile.WriteLn();
}

// The statistic function of the method as it stands when it is called: the
// model summary may turn a run into a Bayesian one after the run began.
class MethodStatistics : public StatisticSource {
 public:
  int32_t NewSeed(EstimationRun& run) override { return Of(run).NewSeed(run); }
  void Evaluate(EstimationRun& run, int pp, const TPVector& theta, bool derivativeRequest, int32_t& seed,
                TPVector& statistics, std::vector<double>& md, TPMatrix& derivIter, bool phase3, bool& ok,
                bool& error, std::string& message) override {
    Of(run).Evaluate(run, pp, theta, derivativeRequest, seed, statistics, md, derivIter, phase3, ok, error, message);
  }
  void EvaluatePair(EstimationRun& run, int pp, const TPVector& theta, int32_t& seed, TPVector& A, TPVector& B,
                    double& w, bool& error, std::string& message) override {
    Of(run).EvaluatePair(run, pp, theta, seed, A, B, w, error, message);
  }

 private:
  StatisticSource& Of(const EstimationRun& run) {
    if (run.spec.Maxlike || run.spec.Bayesian) return chainScores_;
    return coreStatistics_;
  }
  ModelCoreStatistics coreStatistics_;
  ChainScoreStatistics chainScores_;
};

// A score t-ratio of maximum likelihood above this makes its convergence
// doubtful: the method of moments ends below it.
constexpr double kMaxlikeT = 0.2;

// From this t-ratio of an estimated parameter on, the estimates have not
// converged: the report says so, as the algorithm's status does.
constexpr double kUnconvergedT = 0.5;

// Whether a t-ratio is beyond `bound` and beyond what the noise of few
// phase-3 iterations explains: 4 of its standard deviations, 1 / sqrt of
// their number for independent iterations (as the report's convergence
// check has it), and what the batch means show for the dependent scores of
// maximum likelihood's chains.
bool BeyondNoise(const EstimationRun& run, int k, double bound) {
  const double t = std::fabs(run.tRatios[k]);
  double noise = 1 / std::sqrt(static_cast<double>(std::max(run.phase3Iterations, 1)));
  if (run.spec.Maxlike) noise = std::max(noise, run.tRatioNoise[k]);
  return t > bound && t > 4 * noise;
}

// The estimated parameter whose statistic stayed farthest from its target
// in phase 3, in standard deviations; 0 when there is none. Fixed and
// tested parameters and statistics without variation do not count.
int WorstTRatio(const EstimationRun& run) {
  int worst = 0;
  for (int k = 1; k <= run.p; ++k) {
    if (run.fixed[k] || Estimation.TestFlags[k] || run.statisticConstant[k]) continue;
    if (worst == 0 || std::fabs(run.tRatios[k]) > std::fabs(run.tRatios[worst])) worst = k;
  }
  return worst;
}

// An estimated parameter whose statistic did not vary in phase 3 and stayed
// away from its target, so that no step of the algorithm could reach it (a
// run whose parameters ran off to where nothing changes); 0 when there is
// none. Such a statistic has no t-ratio to tell it by.
int StuckStatistic(const EstimationRun& run, const TPVector& targets) {
  for (int k = 1; k <= run.p; ++k) {
    if (run.fixed[k] || Estimation.TestFlags[k] || !run.statisticConstant[k]) continue;
    const double deviation = run.tRatios[k] * std::sqrt(std::max(run.statisticsCovariance[k][k], 0.0));
    if (!std::isfinite(deviation) || std::fabs(deviation) > 1e-6 * std::max(1.0, std::fabs(targets[k]))) return k;
  }
  return 0;
}

// An estimated parameter that is no number; 0 when there is none.
int NonFiniteEstimate(const EstimationRun& run) {
  for (int k = 1; k <= run.p; ++k) {
    if (!run.fixed[k] && !std::isfinite(run.theta[k])) return k;
  }
  return 0;
}

std::string ParameterText(const ModelSpecification& spec, int k) {
  std::string label = spec.ParameterNames[k];
  while (!label.empty() && label.back() == ' ') label.pop_back();
  return "parameter " + IntToText(k) + (label.empty() ? "" : " (" + label + ")");
}

// An estimated parameter that has no standard error: its variance could
// not be estimated, or the covariance matrix holds no variance for it; 0
// when there is none. Tested parameters have none to give.
int WithoutStandardError(const EstimationRun& run) {
  for (int k = 1; k <= run.p; ++k) {
    if (run.fixed[k] || Estimation.TestFlags[k]) continue;
    if (run.varianceUnknown[k] || !(run.covariance[k][k] >= 0)) return k;
  }
  return 0;
}

bool PseudoLikelihoodWanted(const ModelSpecification& spec) {
  const bool structural = spec.StructuralWave.size() > 1 && spec.StructuralWave[1];
  return spec.NumberOfWaves == 1 && spec.Gibbs != 6 && spec.ObjectiveIncluded[1] && !structural;
}

// The end of a run: its verdict (DecideRunVerdict), the report and the
// notes that go with it, the write-back of the definition and the result
// vectors.
RunEnd EndRun(EstimationRun& run, const TPVector& targets, ConditioningSwitch& sw, int subphases, TPVector& estimates,
              TPVector& standardErrors, TPVector& tRatios) {
  ModelSpecification& spec = run.spec;
  TextFile& OutFile = run.OutFile;
  TextFile& LogFile = run.LogFile;
  const bool likelihood = spec.Maxlike || spec.Bayesian;
  WriteHeading(2, OutFile, "Estimation results.");
  WriteHeading(2, LogFile, "Estimation results.");
  if (spec.Subphases <= 0) {
    OutFile.WriteLn("Number of subphases = 0: no estimation, ");
    OutFile.WriteLn("only check of parameters and calculation of standard errors.");
  }

  // A loop that ends on a switch request, or inside the preliminary pass,
  // has no estimates of the model asked for.
  const bool unfinished = run.status == 2 || run.status == 3 || sw.active;
  RunFindings findings;
  findings.error = run.error;
  findings.stopped = run.status == 1;
  findings.unfinished = unfinished;
  const int worst = spec.Bayesian ? 0 : WorstTRatio(run);
  if (!findings.stopped && !unfinished) {
    findings.notANumber = NonFiniteEstimate(run);
    findings.stuck = spec.Bayesian || spec.Subphases <= 0 ? 0 : StuckStatistic(run, targets);
    if (spec.Subphases > 0 && worst > 0 &&
        (!std::isfinite(run.tRatios[worst]) || BeyondNoise(run, worst, kUnconvergedT))) {
      findings.unconverged = worst;
    }
    findings.withoutStandardError = WithoutStandardError(run);
    findings.interrupted = platform::InterruptRequested();
    findings.definitionEdited = DefinitionChangedSinceRead(spec);
  }
  const RunVerdict verdict = DecideRunVerdict(findings);
  // The new definition is put in place last, once the report, the log and
  // the algorithm log are written: a failed write leaves the old one.
  TextFile definition;
  if (!verdict.resultsReport) {
    if (unfinished && run.status != 1) {
      run.message = sw.active ? "The preliminary non-conditional estimation did not lead back to conditional "
                                "estimation."
                              : StatusText(run.status);
    }
    LogFile.WriteLn("Non-standard end of the estimation algorithm : ");
    LogFile.WriteLn(run.message);
    OutFile.WriteLn("Non-standard end of the estimation algorithm : ");
    OutFile.WriteLn(run.message);
    WriteFinalParameters(run);
    if (sw.active) RestoreConditioning(run, sw);
    // A fatal error (a start file that cannot be used) has said why already,
    // and the run ends as an error, not as a non-standard end.
    if (!ProjectGlobals.FatalErrorOccurred) {
      Estimation.Notices.push_back("non-standard end of the estimation: " + run.message + " The model definition " +
                                   spec.ProjectName + ".MO is left as it was; see " + spec.ProjectName + ".out.");
    }
  } else {
    // The end line says what the run's end is (its exit code says so too).
    if (verdict.kind == EndKind::kNotConverged) {
      run.message = "Non-standard end of estimation algorithm: the estimates did not converge.";
    } else if (verdict.kind == EndKind::kNoStandardErrors) {
      run.message = "Non-standard end of estimation algorithm: an estimated parameter has no standard error.";
    }
    const bool estimatesFailed = verdict.kind == EndKind::kNotConverged || verdict.kind == EndKind::kNoStandardErrors;
    LogFile.WriteLn(estimatesFailed ? run.message : "Normal end of the estimation algorithm.");
    OutFile.WriteLn(run.message);
    WriteEstimationResults(run, true, false);
    // Of two runs, the definition holds the first one's estimates until the
    // second replaces them.
    const std::string left = "he model definition " + spec.ProjectName + ".MO is left as it was" +
                             (Estimation.RunOfTwo == 2 && Estimation.FirstRunWritten
                                  ? " (with the estimates of the first run)"
                                  : "");
    const std::string kept = " T" + left;
    std::string note;
    switch (verdict.kind) {
      case EndKind::kNotConverged: {
        // Values that did not converge are no estimates: they are not the
        // starting values of the next run either.
        std::string how;
        if (findings.notANumber > 0) {
          how = "the estimate of " + ParameterText(spec, findings.notANumber) + " is no number.";
        } else if (findings.stuck > 0) {
          const int k = findings.stuck;
          const double deviation = run.tRatios[k] * std::sqrt(std::max(run.statisticsCovariance[k][k], 0.0));
          how = "the statistic of " + ParameterText(spec, k) + " did not vary in phase 3 and stayed " +
                FixedText(deviation, 0, 3) + " from its target, so the estimates ran off where the model does not "
                "respond to them.";
        } else {
          how = "the statistic of " + ParameterText(spec, worst) + " stayed " +
                FixedText(std::fabs(run.tRatios[worst]), 0, 2) + " standard deviations from its target in phase 3.";
        }
        note = "The estimates did not converge: " + how + kept +
               "; estimate again, from other start values or with more subphases.";
        break;
      }
      case EndKind::kNoStandardErrors:
        note = "The estimates are not kept: " + ParameterText(spec, findings.withoutStandardError) +
               " has no standard error." + kept + "; estimate again, from other start values or with more "
               "subphases, or fix that parameter.";
        break;
      case EndKind::kInterrupted:
        // A run stopped by a signal reports what it did, but its estimates
        // are not the starting values of the next run.
        OutFile.WriteLn("The estimation was stopped by a signal; t" + left + ".");
        LogFile.WriteLn("The estimation was stopped by a signal; t" + left + ".");
        Estimation.Notices.push_back("the estimation was stopped by a signal; its report is in " + spec.ProjectName +
                                     ".out, and t" + left + ".");
        break;
      case EndKind::kError:
        break;
      case EndKind::kRegular:
      case EndKind::kEditedDuringRun:
      case EndKind::kStopped:
        if (spec.Maxlike && subphases > 0 && worst > 0 && BeyondNoise(run, worst, kMaxlikeT)) {
          // The scores are noisy near the estimate, and a phase 2 of usual
          // length can end with the estimates still some way off.
          note = "Convergence is doubtful: the t-ratio of " + ParameterText(spec, worst) + " is " +
                 FixedText(run.tRatios[worst], 0, 3) + "; estimate again from these values, or with more subphases.";
        }
        break;
    }
    if (!note.empty()) {
      OutFile.WriteLn(note);
      LogFile.WriteLn(note);
      Estimation.Notices.push_back(note);
    }
    if (!verdict.keepsEstimates) {
      // The definition keeps its start values (said above).
    } else if (Estimation.KeptModel.kept) {
      // The definition is the user's model with the estimates, not the
      // copy that the method estimated; the copy is put back afterwards.
      const UserModel estimated = KeepUserModel(spec);
      RestoreUserModel(Estimation.KeptModel, spec);
      WriteModelDefinition(spec, LogFile, definition);
      RestoreUserModel(estimated, spec);
    } else {
      WriteModelDefinition(spec, LogFile, definition);
    }
    if (verdict.kind == EndKind::kRegular && Estimation.RunOfTwo == 1) {
      Estimation.FirstRunWritten = true;
      OutFile.WriteLn("The estimates of this run, the first of two, are written into " + spec.ProjectName +
                      ".MO as starting values; the second run starts from them, and its estimates replace them.");
    } else if (verdict.kind == EndKind::kRegular && Estimation.RunOfTwo == 2) {
      OutFile.WriteLn("The estimates of this run, the second of two, are the ones that " + spec.ProjectName +
                      ".MO keeps.");
    }
    // The user's edit made during the run is kept, and the estimates said.
    if (!ProjectGlobals.DefinitionWrittenAside.empty()) {
      OutFile.WriteLn(ProjectGlobals.DefinitionWrittenAside);
      Estimation.Notices.push_back(ProjectGlobals.DefinitionWrittenAside);
    }
  }
  if (likelihood) WriteStepCounts(spec, OutFile, LogFile);
  MatlabFilesNote(spec.Maxlike, LogFile, Estimation.RandomEffects, spec.Bayesian, spec.ProjectName);

  if (verdict.resultsReport) {
    for (int i = 1; i <= run.p; ++i) {
      estimates[i] = run.theta[i];
      if (!run.fixed[i]) standardErrors[i] = SafeSqrt(run.covariance[i][i]);
      tRatios[i] = run.tRatios[i];
    }
  }
  spec.Cconditional = run.savedConditional;
  run.ChkFile.WriteLn(run.message);
  run.ChkFile.Close();
  run.md.clear();
  run.mdVariances.clear();
  OutFile.WriteLn();
  if (definition.IsOpen()) {
    OutFile.Flush();
    LogFile.Flush();
    try {
      definition.Close();
    } catch (const platform::IoError& e) {
      // The report must not end as if the estimates were kept: it says that
      // they were not, before the failure ends the run.
      const std::string note = "The estimates could not be written into the model definition (" +
                               std::string(e.what()) + "); it is left as it was, and the run did not end regularly.";
      for (TextFile* file : {&OutFile, &LogFile}) {
        if (file->mode() != TextFile::Mode::kWrite) continue;
        file->WriteLn(note);
        file->Flush();
      }
      throw;
    }
  }
  return verdict.end;
}

RunEnd RunPasses(EstimationRun& run, TPVector& estimates, TPVector& standardErrors, TPVector& tRatios) {
  ModelSpecification& spec = run.spec;
  TextFile& OutFile = run.OutFile;
  TextFile& LogFile = run.LogFile;
  const int M = spec.NumberOfWaves;
  const bool test = ProjectGlobals.TestCode > 10;

  if (M == 1 && spec.Gibbs != 6) {
    EffectValues rates{};
    EffectValues objectives{};
    NetworkDataDescription(spec, rates, objectives, true, OutFile);
  }
  Startup(run.window, spec, run.p);

  if (PseudoLikelihoodWanted(spec)) {
    run.window.ShowPhase(0);
    WriteHeading(2, OutFile, "Maximum Pseudolikelihood estimates ");
    run.window.SetNote(true, "First: Pseudolikelihood estimation");
    const TPVector saved = run.theta;
    platform::CurrentUserInterface().ProcessMessages();
    PseudoLikelihoodEstimate(run, run.p, true, run.theta, run.covariance);
    WriteEstimationResults(run, true, true);
    run.theta = saved;
    run.window.SetNote(false, "");
  }

  const bool likelihood = spec.Maxlike || spec.Bayesian;
  if (likelihood) {
    // A fixed parameter keeps its value in the sampler's start-up too.
    BayesSampler.Fixed = run.fixed;
    MLInitialise(spec, run.p, run.q, run.theta, OutFile, LogFile);
    // A malformed start file of the sampler has stopped the run (reported
    // by the reader).
    if (ProjectGlobals.FatalErrorOccurred) {
      run.error = true;
      return RunEnd::kError;
    }
    // A project whose chain could not be set up (changing composition) is
    // not estimated on unsized chain arrays.
    if (Chain.Available < 1 || Chain.Actors != spec.NumberOfActors) {
      const std::string message = std::string(spec.Maxlike ? "Maximum likelihood" : "Bayesian") +
                                  " estimation is not available for this project (" + spec.ChainErrorText +
                                  "); the estimation stops.";
      OutFile.WriteLn(message);
      LogFile.WriteLn(message);
      Estimation.Notices.push_back(message);
      run.message = message;
      run.error = true;
      return RunEnd::kError;
    }
  }

  // The likelihood methods drive the expected score to zero.
  TPVector targets;
  for (int i = 1; i <= run.p; ++i) targets[i] = likelihood ? 0.0 : run.target[i];
  TPVector scales;
  for (int k = 1; k <= pmax; ++k) scales[k] = 0.05;
  if (test && run.q >= 1) scales[run.q] = 0.1;
  run.status = 0;
  LogFile.WriteLn("Stochastic approximation algorithm.");
  LogFile.WriteLn("The algorithm is logged in the file <<" + spec.ProjectName + ".chk>>.");
  int passes = 0;
  int subphases = spec.Subphases;
  ConditioningSwitch sw;

  do {
    if (run.status == 2) {
      ++passes;
      if (!SwitchToUnconditional(run, sw, subphases, test)) return RunEnd::kError;
      for (int i = 1; i <= run.p; ++i) targets[i] = likelihood ? 0.0 : run.target[i];
    } else if (run.status == 3) {
      ++passes;
      run.status = 0;
      if (!SwitchBackToConditional(run, sw, subphases, test)) return RunEnd::kError;
      for (int i = 1; i <= run.p; ++i) targets[i] = likelihood ? 0.0 : run.target[i];
    }
    PolRupArguments args;
    args.pp = run.p;
    args.oneObservation = (M == 1);
    args.theta = &run.theta;
    args.gain = spec.InitialGain;
    args.subphases = subphases;
    args.phase3Iterations = run.phase3Count;
    args.phase3Count = &run.phase3Iterations;
    args.totalIterations = &run.totalIterations;
    args.mdVariances = &run.mdVariances;
    args.md = &run.md;
    args.statisticsCovariance = &run.statisticsCovariance;
    args.derivatives = &run.derivatives;
    args.covariance = &run.covariance;
    args.message = &run.message;
    args.status = &run.status;
    SetConditioningGroups(run, args);
    args.fixed = &run.fixed;
    args.scales = &scales;
    args.targets = &targets;
    args.tRatios = &run.tRatios;
    VecCopy(run.p, spec.Targets, targets);
    PolRup(run, args);

    int32_t seed = NewSeed(spec);
    bool applyError = false;
    ApplyParameters(spec, run.theta, seed, applyError, OutFile, LogFile);
    if (applyError) {
      run.error = true;
      return RunEnd::kError;
    }
    if (spec.Cconditional && (run.status == 0 || run.status == 4)) StoreConditioningRates(run);
  } while (run.status >= 2 && run.status != 4 && passes < 2);

  return EndRun(run, targets, sw, subphases, estimates, standardErrors, tRatios);
}

}  // namespace

RunEnd RunEstimation(ModelSpecification& spec, bool& error, TPVector& estimates, TPVector& standardErrors,
                     TPVector& tRatios, TextFile& OutFile, TextFile& LogFile, EstimationWindow& window,
                     StatisticSource* source) {
  MethodStatistics ownSource;
  EstimationRun run(spec, OutFile, LogFile, window, source != nullptr ? *source : ownSource);
  error = false;
  for (int k = 1; k <= pmax; ++k) {
    estimates[k] = 999.0;
    standardErrors[k] = 99999.0;
    tRatios[k] = 99.0;
  }
  RunEnd end = RunEnd::kError;
  if (StartEstimation(run, end)) end = RunPasses(run, estimates, standardErrors, tRatios);
  // A run that ended early still leaves a complete algorithm log.
  if (run.ChkFile.IsOpen()) run.ChkFile.Close();
  error = run.error;
  if (end == RunEnd::kError) error = true;
  return end;
}

}  // namespace malvexa
