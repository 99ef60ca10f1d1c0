/*
 * Runs a stochastic approximation that moves theta towards values at which simulated statistics
 * meet their targets. PolRup builds one Algorithm, whose Run calls Entry once and repeats Pass
 * while a step asks for a restart. Pass hands on to Phase1, which sums deviations and derivative
 * estimates; EndOfPhase1 turns these into a derivative matrix, takes a damped Newton step and
 * enters Phase2. Without free parameters or subphases, Pass goes straight to Phase3. The steps
 * report through Flow values and share i, seed, thetaWork, dev and the sums, so their order
 * matters.
 */
#include "programs/estimation/approximation/stochastic_approximation.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "lib/model/derivatives.h"
#include "lib/model/model_core_globals.h"
#include "lib/model/start_matrix.h"
#include "lib/project/numerics.h"
#include "lib/project/report_files.h"
#include "platform/format.h"
#include "platform/user_interface.h"
#include "programs/estimation/estimation_globals.h"
#include "programs/estimation/bayes/mcmc_output.h"
#include "programs/estimation/approximation/stochastic_approximation_state.h"

namespace malvexa {

using platform::FixedText;
using platform::IntText;

// The phase is used only in the text of status 1; an unlisted status gets the default text instead
// of failing.
std::string StatusText(int status, int phase) {
  switch (status) {
    case 0:
      return "No error.";
    case 1:
      return "User stop in phase " + IntText(phase) + " or input error.";
    case 2:
      return "Parameter outside feasible region for conditional estimation.";
    case 3:
      return "Current parameter is attempt to find feasible region for conditional estimation.";
    case 4:
      return "Convergence seems to be poor.";
    default:
      return "No explanation available for this error code.";
  }
}

namespace polrup {

// The value is kept in two global records, which must agree, so change it only through here.
// TestedParameter is read at this moment and must therefore be set before the call.
void SetTestedParameterValue(double value) {
  Estimation.TestedParameterValue = value;
  ProjectGlobals.TestValue = value;
  ProjectGlobals.TestParameter = Estimation.TestedParameter;
}

void SetTestStatisticActive(bool active) {
  Estimation.TestStatisticActive = active;
  ProjectGlobals.TestValueGiven = active;
}

Algorithm::Algorithm(EstimationRun& run_, const PolRupArguments& args_)
    : run(run_),
      spec(run_.spec),
      args(args_),
      pp(args_.pp),
      oneObservation(args_.oneObservation),
      theta(*args_.theta),
      fixed(*args_.fixed),
      status(*args_.status),
      message(*args_.message) {
  if (args.targets != nullptr) target = *args.targets;
  if (args.scales != nullptr) scales = *args.scales;
  dialogRows.reserve(pmax);
}

bool Algorithm::RandomEffects() const { return Estimation.RandomEffects; }
bool Algorithm::HomogeneityTest() const { return ProjectGlobals.TestCode > 0; }

void Algorithm::Run() {
  // kReturn, from a refusal or an evaluation error, skips End, so no closing report is written;
  // kEnd and normal completion go through it. A restart repeats Pass but not Entry, so the
  // logarithms of the conditioning rates are subtracted from theta only once.
  Flow flow = Entry();
  if (flow != Flow::kReturn) {
    do {
      flow = Pass();
    } while (flow == Flow::kRestart);
    if (flow != Flow::kReturn) End();
  }
  // Also after an evaluation error in the burn-in.
  EndBurnIn();
}

namespace {

// The refusals of the entry: status 1, the message also as the program's
// error text, and the driver's error flag.
Flow Refuse(Algorithm& s, const std::string& text) {
  s.status = kNonStandardEnd;
  s.message = text;
  ProjectGlobals.LastErrorMessage = text;
  s.run.error = true;
  return Flow::kReturn;
}

}  // namespace

Flow Algorithm::Entry() {
  runFactor = spec.MultiplicationFactor;
  run.diverged = false;
  SetTestStatisticActive(false);
  truncationBound = 10.0;
  message.clear();
  phase = 0;
  N3 = std::max(args.phase3Iterations, 10);
  run.window.ShowPhase(0);
  ShowPhaseStart();
  epsilonRestartDone = false;
  K = 1;

  run.OutFile.WriteLn();
  Log().WriteLn("Stochastic approximation algorithm.");

  // Zero parameters are accepted only with VertexPar. Pass then finds allFixed still true, as its
  // loop over the parameters is empty, and goes directly to phase 3.
  if (pp < 0 || (pp == 0 && !spec.VertexPar)) {
    run.LogFile.WriteLn();
    run.LogFile.WriteLn("Wrong parameters in PolRup.");
    run.LogFile.WriteLn("pp = " + IntText(pp) + ".");
    return Refuse(*this, "Number of dimensions in PolRup is " + IntText(pp) + ".");
  }
  if (pp > pmax) {
    run.LogFile.WriteLn();
    run.LogFile.WriteLn("Number of parameters p = " + IntText(pp) +
                        ", but this should not be larger than pmax = " + IntText(pmax) + ".");
    return Refuse(*this, "pp is too large for pmax.");
  }
  // Element 0 of md is unused, so a size of 2 is the least that holds one rate, and High is the
  // index of the last one.
  if (args.md == nullptr || args.md->size() < 2) {
    return Refuse(*this, "Polrup started before dynamic array <<md>> was initialised.");
  }
  std::vector<double>& md = *args.md;
  High = static_cast<int>(md.size()) - 1;
  mdWork.assign(md.size(), 0.0);
  mdWork3.assign(md.size(), 0.0);
  mdSum.assign(md.size(), 0.0);
  mdSumSq.assign(md.size(), 0.0);

  // Rates of the other variables are estimated relative to the conditioning
  // rates. The parameters hold the rates' logarithms, so relative means the
  // difference of the logarithms, not the quotient.
  const auto scale_groups = [&](int groups, int start, const char* name) -> bool {
    for (int X = 1; X <= groups; ++X) {
      for (int m = 1; m <= High; ++m) {
        if (md[static_cast<std::size_t>(m)] <= 1e-20) {
          Refuse(*this, std::string("Polrup started with ") + name + ">0 and md[" + IntText(m) + "] <= 0.");
          return false;
        }
        // The groups lie one after another, each with High positions. With start 4 and High 3,
        // group 2 begins at 4 + 3 + 1 - 1 = 7. The range check must precede the access to theta.
        const int r = start + (X - 1) * High + m - 1;
        if (r < 1 || r > pmax) {
          Refuse(*this, std::string("Polrup started with ") + name + ">0 and a rate position outside the parameters.");
          return false;
        }
        theta[r] -= std::log(md[static_cast<std::size_t>(m)]);
      }
    }
    return true;
  };
  if (!scale_groups(args.rn1, args.rn1Start, "rn1")) return Flow::kReturn;
  if (!scale_groups(args.rn2, args.rn2Start, "rn2")) return Flow::kReturn;

  a1 = args.gain;
  // Written as a negated comparison so that a gain that is not a number is replaced too, not only
  // zero and negative ones.
  if (!(a1 > 0)) {
    run.OutFile.WriteLn("Initial value for gain parameter is " + FixedText(a1, 20, 10) + ".");
    run.OutFile.WriteLn("This is not allowed; changed to 0.0001.");
    a1 = 0.0001;
  }
  Log().WriteLn("Initial value for gain parameter = " + FixedText(a1, 12, 6) + " .");
  Log().WriteLn("Start of the algorithm.");
  Log().WriteLn("Target function values are ");
  for (int k = 1; k <= pp; ++k) Log().Write(IntText(k, 3) + ". " + FixedText(target[k], 10, 4) + " ");
  Log().WriteLn();

  // Must be read here, because Pass resets status. A caller that comes back with the infeasible
  // status thereby starts a feasibility pass, in which Phase1 no longer stops on an infeasible
  // simulation.
  feasibilityPass = status == kInfeasible;
  *args.totalIterations = 0;
  // For one parameter this gives exactly 10 iterations, the fewest that still reach the check of
  // the increments at iteration 10 in Phase1. A smaller formula would silently skip that check.
  N1 = 3 * pp + 7;
  epsilonRestartCounter = 1;
  // The increments of the finite differences: a scale of 0.4 is used as it stands, one of 0.02 or
  // 0 becomes 0.1. They are set here and not in Pass, so the enlargements made in Phase1 survive
  // its restart.
  for (int k = 1; k <= pmax; ++k) eps[k] = scales[k] > 0.1 ? scales[k] : 0.1;
  if (oneObservation) {
    ReadStartMatrix(spec, run.OutFile, 1);
    if (spec.UseOtherStartMat) ReadStartMatrix(spec, run.OutFile, 2);
  }
  passCounter = 0;
  spec.UseStartMat = spec.Cconditional && spec.NumberOfWaves == 1;
  return Flow::kContinue;
}

// Everything that belongs to one attempt is reset here, while theta, eps and epsilonRestartCounter
// carry over from the attempt before. That is what makes a restart continue from the current
// values with larger increments.
Flow Algorithm::Pass() {
  ClearUserRequests();
  ++passCounter;
  phase = 0;
  run.window.SetProgressPosition(0);
  run.window.ShowPhase(0);
  if (oneObservation) spec.RestartChain = true;
  if (spec.Continuous) {
    // The first evaluation of the pass is a long burn-in of the chain. The
    // factor is taken from the definition's own, so that neither a restart
    // nor a pass without phase-1 iterations leaves it multiplied.
    spec.MultiplicationFactor = runFactor * 20;
    run.window.SetNote(true, "Burn-in iterations");
  }
  if (Bayesian() || RandomEffects()) SizeBatchStorage(0);
  phase1Slope = TPVector{};
  status = kRegularEnd;
  message.clear();
  someFixed = false;
  allFixed = true;
  for (int k = 1; k <= pp; ++k) {
    someFixed = someFixed || fixed[k];
    allFixed = allFixed && fixed[k];
  }
  diffCount.fill(0);
  // Must come before the first evaluation of the pass: a restart can leave the statistic active
  // with a target other than 0.
  SilenceTestStatistic();
  WriteCurrentValues();
  seed = run.source.NewSeed(run);

  subphases = std::max(args.subphases, 0);
  if (allFixed || subphases == 0) {
    run.OutFile.WriteLn(allFixed ? "All parameters are fixed." : "Number of subphases is specified as 0.");
    run.OutFile.WriteLn("Therefore, the estimation phase is skipped");
    run.OutFile.WriteLn("and the program passes on immediately to phase 3");
    run.OutFile.WriteLn("for checking the current parameter values and calculating standard errors.");
    if (allFixed) {
      run.LogFile.WriteLn("All parameters fixed; no estimation; only Phase 3.");
    } else {
      run.OutFile.WriteLn("0 subphases; no estimation; only Phase 3.");
    }
    epsilonRestartCounter = 1;
    phase2Iterations = 0;
    // Phase 1, which would otherwise end the burn-in after its first iteration, is skipped here,
    // so the normal multiplication factor has to be restored before phase 3.
    EndBurnIn();
    return Phase3();
  }
  phase = 1;
  ShowPhaseStart();
  status = kRegularEnd;
  message.clear();
  return Phase1();
}

// Phases 1 and 2 estimate the model without the homogeneity test: the
// added parameter is fixed and enters no simulation, and its statistic is
// only computed from phase 3 on. Until then statistic and target are both
// 0, so that its deviation is exactly 0 and takes no part in the truncation
// of the steps; phase 3 switches the statistic on and sets its target to the
// observed value (also after a restart from phase 3).
void Algorithm::SilenceTestStatistic() {
  if (!HomogeneityTest() || pp < 1) return;
  SetTestStatisticActive(false);
  SetTestedParameterValue(kNoTestedValue);
  target[pp] = 0;
  spec.Targets[pp] = 0;
}

void Algorithm::ClearInactiveTestStatistic(TPVector& statistics) const {
  if (HomogeneityTest() && pp >= 1 && !Estimation.TestStatisticActive) statistics[pp] = 0;
}

// Evaluates at thetaWork, not at theta, and leaves the derivatives in derivIter. The inactive test
// statistic is cleared before the change of sign. Callers must look at evalError before they use
// the statistics, and at ok for feasibility.
void Algorithm::EvaluateStatistics(bool derivativeRequest, TPVector& statistics, std::vector<double>& mdCopy,
                                   bool phase3) {
  evalError = false;
  run.source.Evaluate(run, pp, thetaWork, derivativeRequest, seed, statistics, mdCopy, derivIter, phase3, ok, evalError,
                      evalMessage);
  ClearInactiveTestStatistic(statistics);
  // The likelihood methods work with minus the score.
  if (Maxlike() || Bayesian()) {
    for (int k = 1; k <= pp; ++k) statistics[k] = -statistics[k];
  }
  // The Bayesian sampler hands back the parameter vector it moved to.
  if (Bayesian() && run.sampler.thetaMoved) {
    thetaWork = run.sampler.theta;
    run.sampler.thetaMoved = false;
  }
}

// thetaWork is copied afresh from theta each time, so rounding left by adding and subtracting an
// increment cannot build up over the iterations. ok starts as true and is left to the evaluation
// to change.
void Algorithm::BeginPhase1Iteration(int progress) {
  Estimation.CurrentIteration = i;
  spec.RunNumber = i;
  ++*args.totalIterations;
  run.window.SetIterationText("    " + IntText(i));
  run.window.AdvanceProgress(progress);
  thetaWork = theta;
  ok = true;
}

// A stop takes precedence over a restart, and both are tested before the requests are cleared;
// clearing first would lose them. The burn-in ends after iteration 1, whose evaluation ran with
// the multiplied factor.
Flow Algorithm::EndPhase1Iteration() {
  PollUserRequests();
  if (ModelCore.UserStop) return Flow::kEnd;
  if (Estimation.UserSetN || Estimation.UserChangeTheta) return Flow::kRestart;
  ClearUserRequests();
  if (i % K == 0) ShowIterationValues();
  if (i == 1) EndBurnIn();
  return Flow::kContinue;
}

Flow Algorithm::BayesianPhase1() {
  for (i = 1; i <= N1; ++i) {
    BeginPhase1Iteration(pp);
    EvaluateStatistics(false, dev, mdWork, false);
    Estimation.PhaseCode = 12;
    if (evalError) {
      ReportEvaluationError();
      return Flow::kReturn;
    }
    // The sampler may have moved thetaWork, and the next iteration starts from a copy of theta;
    // without this assignment the move would be lost.
    theta = thetaWork;
    for (int k = 1; k <= pp; ++k) dev[k] -= target[k];
    const Flow flow = EndPhase1Iteration();
    if (flow != Flow::kContinue) return flow;
  }
  Log().WriteLn("Phase 1 achieved after " + IntText(N1) + " iterations.");
  WriteCurrentValues();
  return Phase2();
}

// Does nothing harmful when called twice, since it assigns the stored factor instead of dividing.
// Several exits rely on that, and Run calls it once more after End.
void Algorithm::EndBurnIn() {
  if (!spec.Continuous) return;
  spec.MultiplicationFactor = runFactor;
  run.window.SetNote(false, "");
}

void Algorithm::EvaluatePair() {
  evalError = false;
  run.source.EvaluatePair(run, pp, thetaWork, seed, A, B, w, evalError, evalMessage);
  ClearInactiveTestStatistic(A);
  ClearInactiveTestStatistic(B);
}

// Fills column k of the derivative with forward differences: with eps 0.1, a statistic going from
// 2.0 to 2.5 gives 0.5 / 0.1 = 5. Both dev and devK must still be without the target subtracted,
// so Phase1 has to call this before it forms the deviations. Columns of fixed parameters add
// nothing to derivSum.
Flow Algorithm::DifferenceDerivatives() {
  // Feasibility is that of the iteration's own theta, not of the shifted
  // ones: the last shifted evaluation must not overwrite it.
  const bool mainOk = ok;
  for (int k = 1; k <= pp; ++k) {
    if (fixed[k]) continue;
    thetaWork[k] += eps[k];
    seed = iterationSeed;  // common random numbers
    EvaluateStatistics(false, devK, mdWork, false);
    // Undone before the error check, because ReportEvaluationError copies thetaWork into theta and
    // must not pass on the increment.
    thetaWork[k] -= eps[k];
    if (evalError) {
      ReportEvaluationError();
      return Flow::kReturn;
    }
    for (int j = 1; j <= pp; ++j) {
      derivIter[j][k] = (devK[j] - dev[j]) / eps[k];
      derivSum[j][k] += derivIter[j][k];
    }
    // Counts the iterations in which parameter k moved its own statistic; Phase1 judges the size
    // of eps by this count after 10 iterations.
    if (std::fabs(devK[k] - dev[k]) > 1e-6) ++diffCount[k];
  }
  ok = mainOk;
  return Flow::kContinue;
}

Flow Algorithm::Phase1() {
  derivSum = TPMatrix{};
  for (auto& row : crossSum) row.fill(0.0L);
  meanDev = TPVector{};
  Estimation.PhaseCode = 11;
  // Replaces the length set in Entry and stays in force for later passes. It is at least 10 for
  // one or more parameters, so the check at iteration 10 is still reached.
  if (Bayesian() || RandomEffects()) N1 = 10 * pp;
  if (Bayesian()) {
    // No simulations estimate a scale or derivative for the Bayesian run, so neutral ones stand in
    // for both.
    for (int k = 1; k <= pmax; ++k) {
      statSD[k] = 1.0;
      D[k].fill(1.0);
    }
    Estimation.RandomEffectsSteps = 100 * N1;
    if (!RandomEffects()) {
      EndBurnIn();
      return Phase2();
    }
    return BayesianPhase1();
  }
  // Phase 1 always uses differences of simulations.
  InitialisePhaseDerivatives(spec, run.LogFile, 1, N1, pp, true);

  // A derivative estimate that is not positive says more about the noise of
  // few simulations than about the model: phase 1 goes on, N1 iterations at
  // a time, a bounded number of times.
  int length = N1;
  int extensions = 0;
  for (i = 1; i <= length; ++i) {
    BeginPhase1Iteration(oneObservation ? 1 : pp);
    // Kept because the evaluation may change seed; DifferenceDerivatives goes back to it for each
    // shifted simulation.
    iterationSeed = seed;
    if (UsesPair()) {
      EvaluatePair();
    } else {
      EvaluateStatistics(Maxlike(), dev, mdWork, false);
      if (Maxlike() && RandomEffects() && !evalError) UpdateCoefficientCovarianceEstimate(spec, i);
      Estimation.PhaseCode = 12;
    }
    if (evalError) {
      ReportEvaluationError();
      return Flow::kReturn;
    }
    if (FiniteDifferences()) {
      if (DifferenceDerivatives() == Flow::kReturn) return Flow::kReturn;
    }
    if (Maxlike()) {
      for (int j = 1; j <= pp; ++j)
        for (int k = 1; k <= pp; ++k) derivSum[j][k] += derivIter[j][k];
    }
    // A simulation that the user's stop cut short says nothing about
    // feasibility: the stop is acted on, not a switch of method.
    if (!ok && ModelCore.UserStop) {
      PollUserRequests();
      return Flow::kEnd;
    }
    if (!ok && !feasibilityPass) {
      ReportInfeasible();
      return Flow::kEnd;
    }
    if (UsesPair()) {
      for (int k = 1; k <= pp; ++k) {
        A[k] -= target[k];
        B[k] -= target[k];
        dev[k] = w * A[k] + (1 - w) * B[k];
        meanDev[k] += dev[k];
      }
      // The cross products are weighted separately for both outcomes instead of taken from dev.
      // With w = 0.75, A = 2 and B = -2, dev is 1 but the mean square is 4, giving a variance of
      // 3; squaring dev would give 0 and lose the spread within the pair.
      for (int k = 1; k <= pp; ++k)
        for (int l = 1; l <= pp; ++l)
          crossSum[k][l] += static_cast<long double>(w) * A[k] * A[l] + static_cast<long double>(1 - w) * B[k] * B[l];
      // Pass asked for a chain restart; with Continuous that request holds for the first pair
      // only, otherwise it is renewed for each iteration.
      spec.RestartChain = !spec.Continuous;
    } else {
      for (int k = 1; k <= pp; ++k) {
        dev[k] -= target[k];
        meanDev[k] += dev[k];
      }
      for (int k = 1; k <= pp; ++k)
        for (int l = 1; l <= pp; ++l) crossSum[k][l] += static_cast<long double>(dev[k]) * dev[l];
    }
    const Flow flow = EndPhase1Iteration();
    if (flow != Flow::kContinue) return flow;
    if (i == 10 && FiniteDifferences()) {
      // Every coordinate must move its own statistic under its increment;
      // otherwise the increment is enlarged and phase 1 starts again.
      bool changed = false;
      int problem = 0;
      for (int k = 1; k <= pp; ++k) {
        // Seven or more responses in ten iterations are enough to keep an increment. The others
        // grow by the factor 1.618, so 0.1 becomes 0.162, then 0.262.
        if (fixed[k] || diffCount[k] >= 7) continue;
        Log().WriteLn("After 10 iterations, only " + IntText(diffCount[k]) + " differences in coordinate " +
                      IntText(k) + ".");
        Log().WriteLn("with epsilon = " + FixedText(eps[k], 8, 2) + ".");
        eps[k] *= (1 + std::sqrt(5.0)) / 2;
        Log().WriteLn("New epsilon = " + FixedText(eps[k], 8, 2) + ".");
        changed = true;
        if (diffCount[k] <= 1) problem = k;
      }
      // The counter starts at 1, which allows four restarts. After that the phase goes on with the
      // enlarged increments, unless some parameter responded at most once; the run then ends
      // through CannotEstimate.
      if (changed && epsilonRestartCounter <= 4) {
        Log().WriteLn("Change value of epsilon and restart Phase 1.");
        ++epsilonRestartCounter;
        restartedForEpsilon = !epsilonRestartDone;
        return Flow::kRestart;
      }
      // Only the user fixes a parameter: one whose statistic does not
      // respond even to the enlarged increments cannot be estimated here.
      if (problem > 0) {
        run.OutFile.WriteLn("Difficulties with parameter " + IntText(problem) + ".");
        run.OutFile.WriteLn("After 10 iterations, only " + IntText(diffCount[problem]) +
                            " differences in this coordinate.");
        return CannotEstimate(problem, "its statistic did not respond to changes of the parameter in phase 1");
      }
    }
    // Reached again after each extension, since length moves along. With N1 = 13 the checks come
    // at 13, 26, 39 and so on, over all iterations so far, until the diagonals are large enough or
    // the extensions are used up.
    if (i == length) {
      const int k = NonPositiveDerivative();
      if (k > 0) {
        if (extensions == kPhase1Extensions) {
          return CannotEstimate(k, "its derivative estimate stayed non-positive after " + IntText(i) +
                                       " phase-1 iterations");
        }
        ++extensions;
        length += N1;
        Log().WriteLn("Nonpositive diagonal value of the derivative matrix for parameter " + IntText(k) + " after " +
                      IntText(i) + " iterations: phase 1 goes on to " + IntText(length) + " iterations.");
        run.window.SetHint(EstimationWindow::Hint::kIteration,
                           "iterations in phase 1 run from 1 to " + IntText(length));
      }
    }
  }
  // The loop leaves i one above length, and EndOfPhase1 takes i as the number of iterations to
  // divide by.
  i = length;
  return EndOfPhase1();
}

// The first parameter, not fixed, whose diagonal derivative estimate of the
// i phase-1 iterations so far is not positive, or so small that the end of
// phase 1 would have to amend it (a sum of differences that cancel leaves
// rounding of either sign, and an amended 0.001 makes steps of a thousand
// times the deviation); 0 when there is none.
int Algorithm::NonPositiveDerivative() const {
  // meanDev still holds sums here, as EndOfPhase1 does the division, hence the division by i. With
  // one observation the diagonal is the variance of the statistic. The negated comparison also
  // reports a value that is not a number.
  for (int k = 1; k <= pp; ++k) {
    if (fixed[k]) continue;
    double diagonal = 0;
    if (oneObservation) {
      const double mean = meanDev[k] / i;
      diagonal = static_cast<double>(crossSum[k][k] / i) - mean * mean;
    } else {
      diagonal = derivSum[k][k] / i;
    }
    if (!(diagonal >= kAmendedDiagonal)) return k;
  }
  return 0;
}

// A parameter that the user left free and the algorithm cannot estimate
// ends the run non-standard, with the parameter and the reason: holding it
// at its start value would bias every other estimate without a word.
Flow Algorithm::CannotEstimate(int k, const std::string& reason) {
  // Trailing blanks are cut so that the name fits within the parentheses; an empty name drops the
  // parentheses altogether.
  std::string label = spec.ParameterNames[k];
  while (!label.empty() && label.back() == ' ') label.pop_back();
  message = "Parameter " + IntText(k) + (label.empty() ? "" : " (" + label + ")") + " could not be estimated: " +
            reason + ". Start from other values, or fix the parameter in the model definition.";
  status = kNonStandardEnd;
  Log().WriteLn(message);
  run.OutFile.WriteLn(message);
  return Flow::kEnd;
}

Flow Algorithm::EndOfPhase1() {
  const int length = i;
  for (int k = 1; k <= pp; ++k) meanDev[k] /= length;
  Log().WriteLn("Average deviations NR generated statistics and targets");
  Log().WriteLn("after phase 1 :");
  for (int k = 1; k <= pp; ++k) Log().WriteLn(FixedText(meanDev[k], 12, 4));

  // With one observation the covariance matrix of the statistics serves as the derivative matrix,
  // and the standard deviations are the roots of its diagonal. Otherwise the derivative is the
  // mean of the per-iteration estimates, and only the variances come from crossSum.
  if (oneObservation) {
    for (int k = 1; k <= pp; ++k)
      for (int l = 1; l <= pp; ++l)
        D[k][l] = static_cast<double>(crossSum[k][l] / length) - meanDev[k] * meanDev[l];
    for (int k = 1; k <= pp; ++k) statSD[k] = SafeSqrt(D[k][k]);
  } else {
    for (int k = 1; k <= pp; ++k) {
      for (int l = 1; l <= pp; ++l) D[k][l] = derivSum[k][l] / length;
      statSD[k] = SafeSqrt(static_cast<double>(crossSum[k][k] / length) - meanDev[k] * meanDev[k]);
    }
  }
  // Taken before the rows of the fixed parameters are overwritten and before any ridge is added,
  // so it keeps the plain estimates.
  for (int k = 1; k <= pp; ++k) phase1Slope[k] = oneObservation || fixed[k] ? 0.0 : D[k][k];
  // A fixed parameter gets a row and column of zeros with 1 on the diagonal. This keeps the matrix
  // invertible where its column was never estimated, and its inverse does not mix that parameter
  // into the steps of the others.
  for (int k = 1; k <= pp; ++k) {
    if (!fixed[k]) continue;
    for (int l = 1; l <= pp; ++l) D[k][l] = D[l][k] = 0;
  }
  for (int k = 1; k <= pp; ++k)
    if (fixed[k]) D[k][k] = 1;
  run.error = false;

  Log().WriteLn("Diagonal values of derivative matrix :");
  for (int k = 1; k <= pp; ++k) {
    Log().Write(FixedText(D[k][k], 8, 4) + " ");
    if (k % 8 == 0 || k == pp) Log().WriteLn();
  }
  if (someFixed) {
    Log().WriteLn("(Values for fixed parameters are meaningless.)");
    IsolateFixedParameters();
  }
  std::string inversion;
  InvertMatrix(pp, D, Dinv, inversion);
  if (!inversion.empty()) {
    Log().WriteLn("Error message for inversion of dfra: " + inversion);
    // Adding 1 to the diagonal makes a singular matrix likely to be invertible at the cost of a
    // shorter step. The second call renews inversion, which NewtonStepAfterPhase reads to decide
    // whether a step can be taken at all.
    for (int k = 1; k <= pp; ++k) D[k][k] += 1;
    InvertMatrix(pp, D, Dinv, inversion);
    Log().WriteLn("Intervention 1.4.1: ridge added after phase 1.");
  }
  for (int k = 1; k <= pp; ++k) {
    if (std::fabs(D[k][k]) < kAmendedDiagonal) {
      Log().WriteLn("Diagonal element " + IntText(k) + " of derivative matrix amended in phase 1.");
      D[k][k] = 0.001;
    }
  }
  NewtonStepAfterPhase(1, D, "dfra", inversion, meanDev);
  Log().WriteLn("Full Quasi-Newton Raphson step after phase 1:");
  for (int k = 1; k <= pp; ++k) Log().WriteLn(IntText(k, 3) + ". " + FixedText(-step[k], 12, 6));
  Log().WriteLn("This step is multiplied by the factor " + FixedText(0.1 * a1, 8, 5) + " .");
  // Only a small part of the full step is taken, as phase 1 is short and noisy: a gain of 0.2
  // leaves 2 percent of it.
  for (int k = 1; k <= pp; ++k) {
    step[k] *= 0.1 * a1;
    if (fixed[k] || (RandomEffects() && Estimation.RandomFlags[k])) step[k] = 0;
  }
  // Bounds the step at ten scales for the parameter that moves most, keeping the direction. A step
  // of 5 with scale 0.2 has ratio 25; multiplied by 10 / 25 it becomes 2, which is ten scales.
  // Parameters without a positive scale do not count towards r.
  double r = 1;
  for (int k = 1; k <= pp; ++k) {
    if (scales[k] > 0) r = std::max(r, std::fabs(step[k]) / scales[k]);
  }
  if (r > 10) {
    for (int k = 1; k <= pp; ++k) step[k] = 10 * step[k] / r;
    Log().WriteLn("Intervention 1.4.2: jump after phase 1 decreased by factor " + FixedText(r, 12, 2) + ".");
  }
  SubtractStep();
  Log().WriteLn("Phase 1 achieved after " + IntText(length) + " iterations.");
  WriteCurrentValues();
  return Phase2();
}

// Clearing the deviations as well as the matrix entries makes the Newton step of a fixed parameter
// exactly 0.
void Algorithm::IsolateFixedParameters() {
  for (int k = 1; k <= pp; ++k) {
    if (!fixed[k]) continue;
    for (int l = 1; l <= pp; ++l) D[k][l] = D[l][k] = 0;
  }
  for (int k = 1; k <= pp; ++k) {
    if (!fixed[k]) continue;
    dev[k] = 0;
    meanDev[k] = 0;
    D[k][k] = 1;
  }
}

void Algorithm::SubtractStep() {
  for (int k = 1; k <= pp; ++k)
    if (!fixed[k]) theta[k] -= step[k];
}

void Algorithm::WriteLogMatrix(const TPMatrix& M) {
  for (int k = 1; k <= pp; ++k) {
    for (int l = 1; l <= pp; ++l) Log().Write(FixedText(M[k][l], 12, 4) + " ");
    Log().WriteLn();
  }
  Log().WriteLn();
}

// The step is the product of Dinv and the deviation, so Dinv must be computed beforehand; the
// derivative passed in is only logged. A non-empty inversion text means there is no usable
// inverse, and the step is then 0, leaving theta unchanged.
void Algorithm::NewtonStepAfterPhase(int phase, const TPMatrix& derivative, const std::string& derivativeName,
                                     const std::string& inversion, const TPVector& deviation) {
  if (!inversion.empty()) {
    Log().WriteLn("Warning. After phase " + IntText(phase) + ", derivative matrix non-invertible even with a ridge.");
    step = TPVector{};
  } else {
    MatVec(pp, Dinv, deviation, step);
  }
  Log().WriteLn(derivativeName + " :");
  WriteLogMatrix(derivative);
  Log().WriteLn("inverse of dfra :");
  WriteLogMatrix(Dinv);
}

// Sets both the status, which the caller can hand back to start a feasibility search, and the flag
// that keeps Phase1 from stopping again for the same reason.
void Algorithm::ReportInfeasible() {
  status = kInfeasible;
  feasibilityPass = true;
  Log().WriteLn("Parameter is outside feasible region. First find feasible values.");
}

void Algorithm::ReportEvaluationError() {
  theta = thetaWork;
  status = kNonStandardEnd;
  run.error = true;
  message = "Error in function evaluation: " + evalMessage;
}

void Algorithm::EndFeasibilitySearch() {
  status = kFeasibilityEnd;
  feasibilityPass = false;
  message = "End of feasibility Search";
  Log().WriteLn(message);
}

// The message of a user stop replaces whatever message an earlier step left. The test statistic is
// switched off here because it is kept in global state, which outlasts this run.
void Algorithm::End() {
  EndBurnIn();
  FinishTraceFiles(run.sampler.traces);
  if (Bayesian() || RandomEffects()) BatchMeansReports();
  if (ModelCore.UserStop) message = "User stop of estimation process.";
  run.OutFile.WriteLn();
  ClearUserRequests();
  SetTestStatisticActive(false);
  run.LogFile.WriteLn("End of procedure PolRup in S_Est.");
  run.LogFile.WriteLn("Errorcode " + IntText(status) + ": " + StatusText(status, phase));
}

}  // namespace polrup

void PolRup(EstimationRun& run, const PolRupArguments& args) {
  // Each call gets a fresh state, so what has to last from one call to the next must travel
  // through args, run or the global records.
  auto state = std::make_unique<polrup::Algorithm>(run, args);
  state->Run();
}

}  // namespace malvexa
