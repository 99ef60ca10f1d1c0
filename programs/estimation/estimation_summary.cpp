// The first half of an estimation run: headings, the algorithm log, the
// parameters and targets, the homogeneity-test parameter and the model
// summary with the initial values and the observed statistics.
#include <algorithm>
#include <cmath>
#include <string>

#include "lib/model/model_workspace.h"
#include "lib/model/observed_distances.h"
#include "lib/model/seeds.h"
#include "lib/model/start_matrix.h"
#include "lib/model/statistics_list.h"
#include "lib/project/data_arrays.h"
#include "lib/project/numerics.h"
#include "lib/project/parameter_tables.h"
#include "lib/project/project_attach.h"
#include "lib/project/report_files.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "programs/estimation/estimation_driver.h"
#include "programs/estimation/estimation_globals.h"
#include "programs/estimation/bayes/mcmc_output.h"
#include "programs/estimation/bayes/mcmc_sampler.h"
#include "programs/estimation/sampling/sampling_cycle.h"
#include "programs/estimation/approximation/pseudo_likelihood.h"
#include "programs/estimation/bayes/random_coefficient_files.h"
#include "programs/estimation/approximation/score_tests.h"

namespace malvexa {

using platform::FixedText;
using platform::IntText;

bool IsRateLabel(const std::string& label) {
  const auto has = [&](const char* part) { return label.find(part) != std::string::npos; };
  return has("constant network rate") || has("basic network rate") || (has("rate ") && has(" period"));
}

namespace {

void RaiseTo(double& value, double bound) { value = std::max(value, bound); }

// The period label of a homogeneity test: the first 30 characters of the
// parameter's own label and "(specified period)", within the 50 characters
// that the report's parameter lines show, padded to the 60 of a label.
std::string PeriodTestLabel(const std::string& label) {
  std::string text = label.substr(0, 30);
  text.erase(text.find_last_not_of(' ') + 1);
  return PadText(text + " (specified period)", kEffectLabelLength);
}

void WriteAlgorithmLogStart(EstimationRun& run) {
  TextFile& chk = run.ChkFile;
  chk.Assign(run.spec.ProjectName + ".chk");
  // The log of the previous run is replaced only when this one is closed.
  chk.RewriteAtomically();
  chk.WriteLn("This file serves to check what happens within the");
  chk.WriteLn("stochastic simulation algorithm of TAVRO.");
  chk.WriteLn("It is rewritten in each estimation procedure,");
  chk.WriteLn("so it contains only the checks for the most recent procedure.");
  chk.WriteLn("Project " + run.spec.ProjectName + "; estimation algorithm started " + platform::DateTimeText() + " .");
  chk.WriteLn();
}

// How far above the rate that the observed changes suggest a basic rate may
// start. Far beyond it the simulated networks forget the observation they
// start from, so the statistics do not tell the rate apart, and every
// simulation or chain is long: such a start value is of no use.
constexpr double kLargestRateMultiple = 100;

// The start of a basic rate (its logarithm) between the rate that the
// observed changes suggest and kLargestRateMultiple times that rate: below
// it, it is raised to it; above it, or not a number, it starts from it, with
// a warning in the report and on standard error. `power` is the power of the
// rate that the opportunities to change grow with (2 for the pairwise
// models), so that the limit holds for the opportunities; `capped` false
// leaves a start above the limit as it is (a rate that the observed changes
// set, as the conditioning rate of the pairwise models).
void BoundRateStart(ModelSpecification& spec, int position, double standard, const std::string& what,
                    TextFile& OutFile, int power = 1, bool capped = true) {
  double& value = spec.RateValues[position];
  if (std::isfinite(value) && (!capped || value <= standard + std::log(kLargestRateMultiple) / power)) {
    RaiseTo(value, standard);
    return;
  }
  const std::string note = "the start value " + FixedText(SafeExp(value), 0, 4) + " of the " + what +
                           " lies more than " + FixedText(kLargestRateMultiple, 0, 0) +
                           (power == 2 ? " times above, in opportunities to change (the rate squared)," : " times above") +
                           " the rate that the observed changes suggest; the estimation starts from " +
                           FixedText(SafeExp(standard), 0, 4) + " instead.";
  OutFile.WriteLn("W A R N I N G: " + note);
  Estimation.Notices.push_back(note);
  value = standard;
}

void BoundBasicRateStarts(ModelSpecification& spec, TextFile& OutFile) {
  const int n = spec.NumberOfActors;
  for (int m = 1; m <= spec.NumberOfWaves - 1 && m <= ccmax; ++m) {
    const double dist = PeriodCount(spec.NetworkDistances, 1, m);
    const double pairs = PeriodCount(spec.PairsObserved, 1, m);
    const std::string period = "period " + IntToText(m);
    if (spec.Symmetric && spec.ModelType >= 3) {
      // The pairwise models give each unordered pair 2 rate^2 opportunities
      // per period, and an opportunity changes at most the pair's one tie:
      // the observed share of changed pairs, dist / pairs (both counted over
      // ordered pairs), asks for a rate of at least sqrt(dist / (2 pairs)).
      // Conditioned on the network, the simulations end at the observed
      // distance, so that a large start is of no harm there.
      const bool conditioning = spec.Cconditional && spec.ConditioningNetworkVariable == 1;
      BoundRateStart(spec, m, SafeLn(SafeSqrt(dist / (2 * pairs)) + 0.0001), "network rate of " + period, OutFile, 2,
                     !conditioning);
      continue;
    }
    if (spec.ModelType != 3) {
      BoundRateStart(spec, m, SafeLn(dist * n / pairs + 0.1), "network rate of " + period, OutFile);
    }
    for (int k = 1; k <= spec.BehaviorVariables; ++k) {
      const int e = BehaviorRatePosition(spec, k, m);
      if (e > ccmax) continue;
      const double change = PeriodCount(spec.BehaviorDistances, k, m);
      const double count = PeriodCount(spec.ActorsObserved, k, m);
      BoundRateStart(spec, e, SafeLn(change / count + 0.1),
                     "rate of behaviour variable " + IntToText(k) + " in " + period, OutFile);
    }
  }
}

// The tie-based model's period rate is a rate per pair that can change. A
// start made for a rate per actor (the default of a new project) gives every
// pair several opportunities in a period, where the statistics hardly
// respond to the rate and phase 1 fixes it; such a start is lowered to the
// observed changes per pair (twice, as about half the opportunities change
// nothing), and the report and standard error say so.
void LowerTieBasedRateStarts(ModelSpecification& spec, TextFile& OutFile) {
  if (spec.Symmetric || spec.ModelType != 3) return;
  for (int m = 1; m <= spec.NumberOfWaves - 1 && m <= ccmax; ++m) {
    if (spec.RateFixed[m] || spec.RateValues[m] <= 0) continue;
    const double dist = PeriodCount(spec.NetworkDistances, 1, m);
    const double pairs = PeriodCount(spec.PairsObserved, 1, m);
    const double start = SafeLn(2 * dist / std::max(pairs, 1.0) + 0.01);
    if (spec.RateValues[m] <= start) continue;
    const std::string line = "Model type 3: the starting value of the rate of period " + IntToText(m) + ", " +
                             FixedText(SafeExp(spec.RateValues[m]), 0, 4) +
                             " per pair that can change, is lowered to " + FixedText(SafeExp(start), 0, 4) + ".";
    OutFile.WriteLn(line);
    Estimation.Notices.push_back(line);
    spec.RateValues[m] = start;
  }
}

// The starting value of the conditioning variable's basic rate of period m.
double ConditioningRateStart(const ModelSpecification& spec, int m) {
  const int position = ConditioningBasicRatePosition(spec, m);
  return position >= 1 && position <= ccmax ? spec.RateValues[position] : 0.0;
}

void WriteOneObservationSummary(const ModelSpecification& spec, TextFile& OutFile) {
  const int n = spec.NumberOfActors;
  if (spec.Cconditional) {
    OutFile.WriteLn("Conditional moment estimation.");
    OutFile.WriteLn("Observed density = " + FixedText(spec.ObservedDensity, 7, 4));
    const double ties = static_cast<double>(n) * spec.ObservedDensity * (n - 1);
    OutFile.WriteLn("Number of ties   = " + IntText(static_cast<int64_t>(std::llround(ties)), 4));
  } else {
    OutFile.WriteLn("Unconditional moment estimation.");
  }
  OutFile.WriteLn("Simulation method:");
  OutFile.WriteLn(spec.GibbsText + spec.ChainText + ".");
  const double d = std::clamp(spec.ObservedDensity, 0.05, 0.95);
  // The count is n * n, as the one-observation simulation counts its steps.
  const double steps = static_cast<double>(n) * spec.MultiplicationFactor * n / (2 * d * (1 - d));
  OutFile.WriteLn(FixedText(spec.MultiplicationFactor, 5, 2) + " *n*(n-1)/(2*d*(1-d)) = " +
                  IntText(static_cast<int64_t>(steps), 7) + " steps per simulation.");
  OutFile.WriteLn("(d = " + FixedText(d, 5, 3) + ")");
  if (spec.Symmetric && spec.Gibbs == 5) OutFile.WriteLn("The graph is treated as an undirected graph.");
  if (spec.Tournament && spec.Gibbs == 5) {
    OutFile.WriteLn("The graph is treated as an asymmetric graph,");
    OutFile.WriteLn("in which all dyads must be asymmetric.");
  }
}

void WriteSeveralObservationsSummary(ModelSpecification& spec, TextFile& OutFile) {
  const int M = spec.NumberOfWaves;
  if (Estimation.RandomEffects) {
    if (spec.Cconditional) {
      spec.Cconditional = false;
      spec.Bayesian = true;
    } else if (!spec.Maxlike && !spec.Bayesian) {
      spec.Bayesian = true;
    }
    spec.ModelType = 1;
  }
  OutFile.WriteLn("Model Type " + IntToText(spec.ModelType) + ": " + spec.ModelTypeText + ".");
  OutFile.Write("Estimation method: ");
  if (spec.Cconditional) {
    OutFile.WriteLn("conditional moment estimation.");
    OutFile.WriteLn("Conditioning variable is the total number of observed changes (\"distance\") ");
    WriteConditioningDistances(spec, OutFile, 4);
  } else {
    if (spec.Maxlike) {
      OutFile.WriteLn("Maximum Likelihood.");
    } else if (spec.Bayesian) {
      OutFile.WriteLn("Bayes law.");
    } else {
      OutFile.WriteLn("unconditional moment estimation.");
    }
    if (spec.CompositionChange) OutFile.WriteLn("Changing composition: no conditional moment estimation.");
  }
  OutFile.WriteLn();
  OutFile.WriteLn(std::string("Time duration for simulations ") + (M >= 3 ? "in each period " : "") + "is 1.0.");
}

void WriteInitialValues(EstimationRun& run, int p, bool test) {
  ModelSpecification& spec = run.spec;
  TextFile& OutFile = run.OutFile;
  const int M = spec.NumberOfWaves;
  OutFile.WriteLn("Initial value of gain parameter is " + FixedText(spec.InitialGain, 10, 7) + " .");
  OutFile.WriteLn();
  OutFile.WriteLn("Initial parameter values are ");
  if (spec.Cconditional) {
    for (int m = 1; m <= M - 1; ++m) {
      std::string label;
      if (M == 2) {
        label = spec.NetworkVariables == 1 && spec.BehaviorVariables == 0
                    ? "  0.    Rate parameter                                  "
                    : "  0.    Rate parameter of conditioning variable       ";
      } else if (spec.BehaviorVariables > 0) {
        label = "  0." + IntToText(m) + "   Rate parameter cond. variable period " + IntText(m, 2) +
                std::string(7, ' ');
      } else {
        label = "  0." + IntToText(m) + "   Rate parameter period " + IntText(m, 2) + std::string(24, ' ');
      }
      const double v = ConditioningRateStart(spec, m);
      OutFile.WriteLn(label + FixedText(v, 10, 4) + "   rho = " + FixedText(SafeExp(v), 9, 4));
    }
  }
  for (int i = 1; i <= p; ++i) {
    const std::string& label = spec.ParameterNames[i];
    std::string line = IntText(i, 3) + ". " + PadText(label, 50) + " " + FixedText(run.theta[i], 10, 4);
    if (run.fixed[i]) line += "  (fixed)";
    if (IsRateLabel(label)) line += "  rho = " + FixedText(SafeExp(run.theta[i]), 9, 4);
    OutFile.WriteLn(line);
    OutFile.WriteLn("        corresponding to statistic " + IntToText(spec.StatisticsList[i]));
  }
  if (test) {
    OutFile.Write(IntText(p + 1, 3) + ". " + spec.ParameterNames[p + 1] + " " + FixedText(run.theta[p + 1], 10, 4));
  }
  OutFile.WriteLn();
  OutFile.WriteLn();
}

// The parameter position of objective effect `effect` (1 out-degree, 2
// reciprocity) that an actor homogeneity test tests: the rates come first,
// then the included objective effects in their order; 0 when the effect is
// not in the model.
int ActorTestedParameter(const ModelSpecification& spec, int effect) {
  if (effect < 1 || effect > ccmax || !spec.ObjectiveIncluded[effect]) return 0;
  int position = NumberRateParameters(spec);
  for (int k = 1; k <= effect; ++k) {
    if (spec.ObjectiveIncluded[k]) ++position;
  }
  return position;
}

// Whether a tie is missing at the end of some period (wave 2 on).
bool TieMissingAtAPeriodEnd(const ModelSpecification& spec) {
  const int n = spec.NumberOfActors;
  for (int w = 2; w <= spec.NumberOfWaves; ++w) {
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) {
        if (i != j && TieMissing(i, j, w)) return true;
      }
    }
  }
  return false;
}

void WriteObservedStatistics(EstimationRun& run, int q, int testCode) {
  ModelSpecification& spec = run.spec;
  TextFile& OutFile = run.OutFile;
  std::string testLabel;
  double v = 0;
  if (testCode == 11 || testCode == 12) {
    testLabel = testCode == 11 ? "Number of ties (specified actor(s))             "
                               : "Number of reciprocated ties (specified actor(s))";
    v = SpecifiedActorStatistic(spec, testCode);
  } else if (testCode > 20) {
    const int tested = Estimation.TestedParameter;
    TPVector observed;
    ObservedPeriodStatistics(spec, observed);
    v = tested >= 1 && tested <= pmax ? observed[tested] : 0.0;
    testLabel = PeriodTestLabel(tested >= 1 && tested <= pmax ? spec.SelectedStatisticNames[tested] : "");
  }
  OutFile.WriteLn(std::string("Observed values of ") + (spec.Maxlike || spec.Bayesian ? "" : "target ") +
                  "statistics are ");
  for (int i = 1; i <= q; ++i) {
    OutFile.WriteLn(IntText(i, 3) + ". " + spec.SelectedStatisticNames[i] + FixedText(run.target[i], 16, 4));
  }
  if (testCode > 0) {
    OutFile.WriteLn(IntText(q + 1, 3) + ". " + testLabel + FixedText(v, 16, 4));
    spec.SelectedStatisticNames[q + 1] = testLabel;
  }
  // These statistics count a tie missing at the end of a period as absent.
  // The simulated statistics of the method of moments do the same; the
  // chains of likelihood estimation leave its value free instead.
  if (TieMissingAtAPeriodEnd(spec)) {
    OutFile.WriteLn("Ties missing at the end of a period count as absent in these statistics;");
    OutFile.WriteLn(spec.Maxlike || spec.Bayesian ? "the estimation leaves their values free."
                                                  : "so they do in the simulated statistics.");
  }
}

void WriteFixedConditioningRates(const ModelSpecification& spec, TextFile& OutFile) {
  for (int m = 1; m <= spec.NumberOfWaves - 1; ++m) {
    const int position = ConditioningBasicRatePosition(spec, m);
    if (position < 1 || position > ccmax || !spec.RateFixed[position]) continue;
    if (spec.ConditioningNetworkVariable == 1) {
      OutFile.WriteLn("You requested to fix the basic network rate parameter for period " + IntToText(m));
      OutFile.WriteLn("in the network-conditional estimation procedure.");
    } else {
      OutFile.WriteLn("You requested to fix the basic behavioral rate parameter for period " + IntToText(m));
      OutFile.WriteLn("for the conditioning variable in the conditional estimation procedure.");
    }
    OutFile.WriteLn("This is a meaningless combination.");
    OutFile.WriteLn("The basic rate parameter will be estimated anyway,");
    OutFile.WriteLn("and then replaced by its estimated value.");
    SayAtStart("the basic rate of period " + IntToText(m) + " of the conditioning variable is fixed in " +
               spec.ProjectName + ".MO, which the conditional method cannot hold: it is estimated anyway, and its "
               "estimate replaces the fixed value.");
  }
}


// The proposal scales, the sampling scheme, the trace files and the reports
// of the observed change and of the random part. False on an error of the
// random part (run.error set).
bool SetUpSamplers(EstimationRun& run) {
  ModelSpecification& spec = run.spec;
  SamplerRun& sampler = run.sampler;
  // The cycle writes into this run's trace files. The start-up of the
  // priors and coefficients is once per program run, so the rest of the
  // sampler's state is left as an earlier run of the program left it (the
  // proposal scales are set anew below, the burn-in at phase 1).
  BayesSampler.Traces = &sampler.traces;
  sampler.firstIndependenceStepDone = false;
  // The gains read the actors' coefficients only when they are sampled.
  spec.RandomCoefficientsInUse = Estimation.RandomEffects;
  const int n = ReadActorCount(spec);
  sampler.actors = n;
  sampler.parameterCount = spec.ParameterCount;
  const int k = Estimation.RandomEffectCount;
  InitialiseProposalScales(spec.Bayesian, Estimation.RandomEffects, sampler.state, k, n, sampler.actorScales,
                           sampler.parameterCount, sampler.parameterScales);
  MCMCAlgorithmReport(spec.Maxlike, spec.Bayesian, n, run.LogFile, sampler.actorScales, sampler.state);
  OpenTraceFiles(Estimation.RandomEffects, spec.Bayesian, spec.Maxlike, sampler.traces, spec.ProjectName);
  ObservedChangeReport(Estimation.RandomEffects || ProjectGlobals.TestCode > 0, n, spec.NumberOfWaves, run.OutFile);
  bool error = false;
  RandomPartReport(spec, Estimation.RandomEffects, Estimation.RandomFlags, k, n, sampler.randomPartFirst,
                   sampler.randomPartSecond, sampler.traces.CovRE, error, run.OutFile, run.LogFile);
  if (error) run.error = true;
  return !error;
}

}  // namespace

bool StartEstimation(EstimationRun& run, RunEnd& end) {
  ModelSpecification& spec = run.spec;
  TextFile& OutFile = run.OutFile;
  TextFile& LogFile = run.LogFile;
  const int M = spec.NumberOfWaves;
  end = RunEnd::kError;
  run.error = false;
  spec.InversionSteps = true;

  WriteHeading(1, OutFile,
               spec.Bayesian ? "Estimation by MCMC kernel cycle." : "Estimation by stochastic approximation algorithm.");
  LogFile.WriteLn();
  LogFile.WriteLn("TAVRO estimation algorithm");
  LogFile.WriteLn("Date and time: " + platform::DateTimeText());
  WriteHeading(1, LogFile, "Estimation.");

  WriteAlgorithmLogStart(run);

  if (M == 1 && spec.InversionSteps && !spec.Cconditional && spec.InitialGain > 0.002) {
    OutFile.WriteLn();
    OutFile.WriteLn("Warning:");
    OutFile.WriteLn("--------");
    OutFile.WriteLn("For the estimation of ERGM parameters in the non-conditional option,");
    OutFile.WriteLn("it often is advisable to use a small value of the initial gain parameter,");
    OutFile.WriteLn("such as 0.001.");
    OutFile.WriteLn("(The current value is " + FixedText(spec.InitialGain, 8, 4) + ".)");
    OutFile.WriteLn();
  }

  if (spec.Maxlike || spec.Bayesian || Estimation.RandomEffects) spec.Cconditional = false;
  run.savedConditional = spec.Cconditional;

  MakeStatisticsList(spec, OutFile, LogFile);
  if (ProjectGlobals.FatalErrorOccurred) {
    run.error = true;
    return false;
  }
  if (spec.InitialStandard) ResetInitialValues(run);
  BoundBasicRateStarts(spec, OutFile);
  LowerTieBasedRateStarts(spec, OutFile);

  InitialiseModel(spec, run.theta, OutFile, LogFile);
  spec.ParameterCount = ParameterCountOf(spec);
  const int parameters = spec.ParameterCount;
  if (parameters <= 0) {
    OutFile.WriteLn("The number of parameters to be estimated is " + IntToText(parameters) + ".");
    OutFile.WriteLn("This is not meaningful - the program stops.");
    run.error = true;
    return false;
  }

  bool failed = false;
  TargetStatistics(spec, run.orderedObservedDegrees, failed, OutFile, LogFile, run.target);
  if (failed) {
    run.error = true;
    return false;
  }
  if (spec.VertexPar) InitialiseVertexParameters(spec);

  const std::size_t periods = M == 1 ? 3 : static_cast<std::size_t>(M);
  run.md.assign(periods, 0.0);
  run.mdVariances.assign(periods, 0.0);

  resmatrix table{};
  MakeParameterTables(spec, table, run.fixed, Estimation.RandomFlags, Estimation.RateRandomFlags,
                      Estimation.RandomEffects, Estimation.RandomEffectCount);
  // The parameters the model definition flags for testing, in parameter order.
  Estimation.TestFlags = ProjectGlobals.ParameterTested;

  const int testCode = ProjectGlobals.TestCode > 10 ? ProjectGlobals.TestCode : 0;
  const bool test = testCode > 0;
  // The test adds one parameter and one statistic: refused before any array
  // is touched when there is no room for them.
  if (test && (parameters + 1 > pmax || spec.NumberOfStatistics + 1 > pmax)) {
    const std::string message = "The homogeneity test needs one more parameter and statistic than the " +
                                IntToText(pmax) + " that an estimation can hold; the estimation stops.";
    OutFile.WriteLn(message);
    LogFile.WriteLn(message);
    run.error = true;
    return false;
  }
  if (test) {
    Estimation.TestedParameter = static_cast<uint8_t>(
        testCode < 20 ? ActorTestedParameter(spec, testCode - 10) : testCode - 20 + NumberRateParameters(spec));
    const int tested = Estimation.TestedParameter;
    const int position = parameters + 1;
    // An effect that is not in the model counts as 0 for every actor.
    run.theta[position] = tested >= 1 && tested <= pmax ? run.theta[tested] : 0.0;
    run.fixed[position] = true;
    if (testCode == 11) {
      spec.ParameterNames[position] = "f: out-degree (specified actor(s))          ";
    } else if (testCode == 12) {
      spec.ParameterNames[position] = "f: reciprocity (specified actor(s))           ";
    } else {
      spec.ParameterNames[position] = PeriodTestLabel(tested <= pmax ? spec.ParameterNames[tested] : "");
    }
  }

  const int32_t seed = spec.RandomSeed == 0 ? NewSeed(spec) : spec.RandomSeed;
  run.seed = seed;
  OutFile.WriteLn("Random state is initialized at " + IntToText(seed) + ".");
  OutFile.WriteLn();
  if (spec.VertexPar) WriteVertexParameters(spec, OutFile);

  if (M == 1) {
    WriteOneObservationSummary(spec, OutFile);
  } else {
    WriteSeveralObservationsSummary(spec, OutFile);
  }
  WriteInitialValues(run, parameters, test);
  WriteObservedStatistics(run, spec.NumberOfStatistics, testCode);

  if (!SetUpSamplers(run)) return false;
  OutFile.WriteLn();

  run.phase3Count = std::max(spec.Phase3Iterations, 0);
  int p = parameters;
  int q = spec.NumberOfStatistics;
  if (test) {
    p = p + 1;
    q = p;
    spec.ParameterCount = p;
    spec.NumberOfStatistics = p;
    Estimation.TestFlags[p] = true;
  }
  run.p = p;
  run.q = q;
  if (!spec.Bayesian) OutFile.WriteLn(IntToText(p) + " parameters, " + IntToText(q) + " statistics ");
  if (p != q) {
    LogFile.WriteLn("NumberParameters = " + IntToText(p));
    LogFile.WriteLn("NumberFunctions = " + IntToText(q));
    LogFile.WriteLn("This is an error.");
    ErrorStop(spec, "Unit S_EST: Numberparameters not equal to NumberFunctions.", OutFile, LogFile);
    run.error = true;
    return false;
  }
  if (spec.Cconditional) WriteFixedConditioningRates(spec, OutFile);
  return true;
}

}  // namespace malvexa
