// Phase 2: subphases of Robbins-Monro iterations with a halving gain, a
// growing length, a stop rule on the lag-one autocorrelation of the
// deviations and theta averaged over each subphase.
#include <algorithm>
#include <cmath>

#include "lib/model/model_core_globals.h"
#include "lib/model/start_matrix.h"
#include "lib/project/numerics.h"
#include "platform/format.h"
#include "programs/estimation/estimation_globals.h"
#include "programs/estimation/approximation/stochastic_approximation_state.h"

namespace malvexa {

using platform::FixedText;
using platform::IntText;

int DisplayInterval(double seconds) {
  int K = 10;
  if (seconds > 1e-5) {
    // Half to the even neighbour, as the default rounding mode does.
    const double wanted = std::nearbyint(3.0 / seconds);
    K = wanted < 1 ? 1 : wanted > 100 ? 100 : static_cast<int>(wanted);
  }
  if (K >= 3 && K <= 9) return 10;
  if (K >= 11 && K <= 19) return 20;
  if (K >= 21 && K <= 49) return 50;
  if (K >= 51 && K <= 99) return 100;
  return K;
}

namespace polrup {

namespace {

// Quasi-autocorrelation of parameter k; -1 without variation.
double QuasiAutocorrelation(const Algorithm& s, int k) {
  return s.sumSq[k] <= 1e-20 ? -1.0 : s.sumProd[k] / s.sumSq[k];
}

double LargestQuasiAutocorrelation(const Algorithm& s) {
  double largest = -99;
  for (int k = 1; k <= s.pp; ++k) {
    const double ac = QuasiAutocorrelation(s, k);
    if (!s.fixed[k] && ac > largest) largest = ac;
  }
  return largest;
}

}  // namespace

void Algorithm::CloseTruncationLine() {
  if (!truncationLineOpen) return;
  Log().WriteLn();
  truncationLineOpen = false;
}

void Algorithm::WriteAutocorrelationList() {
  for (int k = 1; k <= pp; ++k) {
    if (sumSq[k] <= 1e-20) {
      Log().Write("   --   ");
    } else {
      Log().Write(FixedText(sumProd[k] / sumSq[k], 8, 4));
    }
    Log().Write("  ");
    if (k % 10 == 0 || k == pp) Log().WriteLn();
  }
}

Flow Algorithm::Phase2() {
  int& total = *args.totalIterations;
  totalAtPhase2 = total;
  a = 2 * a1;
  n2base = pp + 7;
  maxAC = 999.0;
  userEnded = false;
  if (oneObservation) spec.RestartChain = !spec.Continuous;
  phase = 2;
  if (Bayesian()) subphases = 1;
  Estimation.SubphaseEnds[0] = 0;
  Log().WriteLn();
  Log().WriteLn("Phase 2 has " + IntText(subphases) + " subphases.");

  for (subphase = 1; subphase <= subphases; ++subphase) {
    const int k = subphase;
    Estimation.PhaseCode = 21;
    a /= 2;
    if (spec.NumberOfWaves == 1 && k == 3) a /= 2;
    n2base = n2base * 252 / 100;  // trunc(2.52 n2base), exact in whole numbers
    n2min = n2base;
    n2max = n2min + 200;
    if (k <= 10) Estimation.SubphaseEnds[k] = Estimation.SubphaseEnds[k - 1] + n2max;
    ShowPhaseStart();
    sumSq = TPVector{};
    sumProd = TPVector{};
    truncCount = 0;
    truncationLineOpen = false;
    thetaSum = theta;
    if (spec.VertexPar) SaveVertexParameters(spec);
    i = 0;
    t0 = std::chrono::steady_clock::now();
    bool bayesianEnd = false;
    for (;;) {
      ++total;
      ++i;
      if (k == 1 && i == 11) {
        const double e = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        K = DisplayInterval(e);
      }
      const bool shown = i <= 10 || i % K == 0;
      if (shown) ShowIterationNumber();
      if (i % K == 0) run.window.AdvanceProgress(K);
      thetaWork = theta;
      thetaSave = theta;
      // At least one evaluation; an infeasible one is repeated at the
      // previous theta until it is feasible or the user stops.
      for (;;) {
        ok = true;
        if (UsesPair()) {
          EvaluatePair();
          for (int l = 1; l <= pp; ++l) dev[l] = w * A[l] + (1 - w) * B[l];
        } else {
          EvaluateStatistics(false, dev, mdWork, false);
          Estimation.PhaseCode = 22;
        }
        if (evalError) {
          ReportEvaluationError();
          return Flow::kReturn;
        }
        // The feasibility pass simulates without conditioning; there an
        // infeasible answer is not repeated, so it cannot loop for ever.
        if (ok || feasibilityPass) break;
        // A simulation that the user's stop cut short says nothing about
        // feasibility, and no step is taken from it.
        if (ModelCore.UserStop) {
          PollUserRequests();
          return Flow::kEnd;
        }
        if (i == 1) {
          ReportInfeasible();
          return Flow::kEnd;
        }
        thetaWork = thetaSave;
      }
      for (int l = 1; l <= pp; ++l) dev[l] -= target[l];
      if (shown) ShowIterationValues();
      if (i % 2 == 1) {
        prev = dev;
      } else {
        for (int l = 1; l <= pp; ++l) {
          sumSq[l] += dev[l] * dev[l];
          sumProd[l] += dev[l] * prev[l];
        }
        maxAC = LargestQuasiAutocorrelation(*this);
      }
      // The sampler's theta is taken as it is: nothing to truncate.
      double r = 1;
      for (int l = 1; l <= pp && !Bayesian(); ++l) {
        if (statSD[l] > 0) r = std::max(r, std::fabs(dev[l]) / statSD[l]);
      }
      double f = 1;
      if (r > truncationBound) {
        f = truncationBound / r;
        if (truncCount == 0) {
          Log().Write("Intervention 2." + IntText(k) + ".1: change truncated, iteration " + IntText(total) + ";");
        } else {
          Log().Write(IntText(total) + "; ");
          if (truncCount % 10 == 0) Log().WriteLn();
        }
        truncationLineOpen = true;
        ++truncCount;
      }
      if (oneObservation || Maxlike()) {
        MatVec(pp, Dinv, dev, step);
        // One observation: a draw from a degenerate region (a nearly full or
        // empty network) deviates by orders of magnitude more than the
        // phase-1 spread; untruncated, it throws theta far outside the
        // region it came from.
        const double bound = oneObservation ? f : 1.0;
        for (int l = 1; l <= pp; ++l) step[l] = fixed[l] ? 0 : a * bound * step[l];
      } else {
        for (int l = 1; l <= pp; ++l) step[l] = fixed[l] ? 0 : a * dev[l] * f / D[l][l];
      }
      if (Bayesian()) {
        theta = thetaWork;
        thetaSave = thetaWork;
      } else {
        SubtractStep();
      }
      if (spec.VertexPar) UpdateVertexParameters(spec, run.OutFile, a);
      for (int l = 1; l <= pp; ++l) thetaSum[l] += theta[l];
      if (Maxlike() && RandomEffects()) UpdateCoefficientCovarianceEstimate(spec, i);
      thetaSave = theta;
      PollUserRequests();
      if (ModelCore.UserStop) return Flow::kEnd;
      if (Estimation.UserSetN || Estimation.UserChangeTheta) return Flow::kRestart;
      if (Estimation.UserEndPhase2) {
        userEnded = true;
        break;
      }
      ClearUserRequests();
      if (Bayesian() && i == 100) {
        bayesianEnd = true;
        break;
      }
      if (!Bayesian() && i >= n2min && maxAC < 1e-10) break;
      if (i >= n2max) break;
    }
    if (bayesianEnd) {
      // The sampler has moved theta: no averaging, straight to phase 3.
      lastPhase2Iterations = i;
      phase2Iterations = total - totalAtPhase2;
      return Phase3();
    }

    const double criterion = std::sqrt(2.0 / (i + 1));
    if (maxAC >= criterion) {
      CloseTruncationLine();
      Log().WriteLn("Warning: an autocorrelation is positive at the end of this subphase.");
      Log().WriteLn("Autocorrelations: ");
      WriteAutocorrelationList();
    }
    if (userEnded) run.OutFile.WriteLn("The user asked for early termination of phase 2.");
    for (int l = 1; l <= pp; ++l) theta[l] = thetaSum[l] / (i + 1);
    if (spec.VertexPar) AverageVertexParameters(spec, i);
    ShowIterationValues();
    maxAC = LargestQuasiAutocorrelation(*this);
    const std::string endLine = "Phase 2." + IntText(k) + " ended after " + IntText(i) + " iterations.";
    if (maxAC < criterion) {
      CloseTruncationLine();
      Log().WriteLn(endLine);
      WriteCurrentValues();
      if (feasibilityPass) {
        EndFeasibilitySearch();
        return Flow::kEnd;
      }
    } else {
      CloseTruncationLine();
      Log().WriteLn("Autocorrelation criterion not satisfied.");
      Log().WriteLn("Autocorrelations: ");
      WriteAutocorrelationList();
      Log().WriteLn(endLine);
      Log().WriteLn("Warning. Autocorrelation criterion not satisfied.");
      WriteCurrentValues();
    }
    if (Estimation.UserEndPhase2) {
      epsilonRestartCounter = 1;
      break;
    }
    if (k == 2 && restartedForEpsilon) {
      Log().WriteLn("Restart after subphase 2.2 from current parameter values");
      Log().WriteLn("because the initial values used led to questionable epsilon values.");
      epsilonRestartDone = true;
      restartedForEpsilon = false;
      return Flow::kRestart;
    }
  }
  lastPhase2Iterations = i;
  phase2Iterations = total - totalAtPhase2;
  if (userEnded) return Phase3();
  if (feasibilityPass) {
    EndFeasibilitySearch();
    return Flow::kEnd;
  }
  epsilonRestartCounter = 1;
  return Phase3();
}

}  // namespace polrup
}  // namespace malvexa
