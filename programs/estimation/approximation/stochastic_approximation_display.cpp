// What the stochastic approximation shows in its window and writes of its
// parameter values, and how it acts on the requests of the window's buttons.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "lib/model/model_core_globals.h"
#include "lib/project/report_files.h"
#include "platform/format.h"
#include "platform/user_interface.h"
#include "programs/estimation/estimation_globals.h"
#include "programs/estimation/approximation/stochastic_approximation_state.h"

namespace malvexa {

using platform::FixedText;
using platform::IntText;

// Strips blanks at both ends and parses what remains. value is assigned only after the last check,
// so AskNewParameterValues keeps the old parameter for a rejected cell.
bool ReadParameterCell(const std::string& text, double& value) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return false;
  const std::size_t last = text.find_last_not_of(' ');
  const std::string number = text.substr(first, last - first + 1);
  const char* begin = number.c_str();
  char* end = nullptr;
  const double x = std::strtod(begin, &end);
  // strtod stops at the first character it can't use, so the whole text must have been consumed:
  // "0.5 1" and "2x" are rejected, and so is text without a number, where end stays at begin.
  if (end != begin + number.size()) return false;
  // Only finite values of a sensible size are taken; anything else would
  // carry the simulations out of range.
  if (!std::isfinite(x) || std::fabs(x) > 1e6) return false;
  value = x;
  return true;
}

namespace polrup {

using Hint = EstimationWindow::Hint;
using Memo = EstimationWindow::Memo;

// One extra blank for the one-digit row numbers, so that their values line up with those of rows
// 10 and up.
std::string IndexedRealText(int k, double x) { return (k <= 9 ? " " : "") + RealText(x); }

// Runs at the start of each phase 2 subphase and of each pass of phase 3. The lengths it shows
// (n2min, n2max, N3) and the subphase ends must be set before the call.
void Algorithm::ShowPhaseStart() {
  EstimationWindow& window = run.window;
  window.ShowPhase(phase);
  platform::CurrentUserInterface().ProcessMessages();
  if (phase == 1) Log().WriteLn();
  // With all parameters fixed the progress bar covers phase 3 alone: its maximum is N3 and it
  // starts from 0 below.
  if (phase == 3 && allFixed) window.SetProgressMaximum(N3);
  window.SetPhaseText(" " + IntText(phase));
  window.SetSubphaseText(" " + IntText(subphase));
  window.SetAutocorrelationsVisible((phase == 2 || phase == 3) && spec.NumberOfWaves >= 2 && !allFixed);
  // The share of the progress bar that precedes phase 2. For pp = 3 it is 16 with one observation
  // and 3 * 16 = 48 otherwise.
  const int64_t phase1Steps = oneObservation ? int64_t{3} * pp + 7 : int64_t{pp} * (3 * pp + 7);
  if (phase == 1) {
    window.SetHint(Hint::kIteration, "iterations in phase 1 run from 1 to " + IntText(N1));
    window.SetHint(Hint::kAutocorrelations, "convergence diagnostics: negative values suggest convergence");
  } else if (phase == 2) {
    if (spec.NumberOfWaves == 1) {
      window.SetHint(Hint::kIteration, "total number of iterations in this subphase is " + IntText(n2max));
    } else {
      window.SetHint(Hint::kIteration, "total number of iterations in this subphase between " + IntText(n2min) +
                                           " and " + IntText(n2max));
    }
    window.SetHint(Hint::kSubphase, "phase 2 has subphases 1-" + IntText(subphases));
    // The ends add up the maximum lengths, so the bar moves to the full end of the earlier
    // subphases even when they stopped sooner. For pp = 3 without one observation, subphase 1 has
    // n2max = 225 and subphase 2 starts at 48 + 225 = 273. Phase2 stores ends up to index 10 only,
    // hence the cap.
    window.SetProgressPosition(phase1Steps +
                               Estimation.SubphaseEnds[static_cast<std::size_t>(std::min(subphase - 1, 10))]);
  } else if (phase == 3) {
    window.SetIterationText("...");
    window.SetHint(Hint::kIteration, "iterations in phase 3 run from 1 to " + IntText(N3));
    // The same bound that Phase2 applies at the end of a subphase. After 49 iterations it is
    // sqrt(2 / 50) = 0.2: a maxAC of 0.15 counts as small, 0.3 suggests a restart. After 799 it is
    // 0.05, yet 0.08 still counts as small because it is below 0.1.
    const double criterion = std::sqrt(2.0 / (lastPhase2Iterations + 1));
    std::string hint;
    if (maxAC > criterion && maxAC > 0.1) {
      hint = "some quasi-a.c. values are positive; you may consider restarting (\"Set n=0\")";
    }
    if (maxAC <= 0) hint = "all quasi-a.c. values are negative; this suggests good convergence";
    if (maxAC > 0 && (maxAC <= criterion || maxAC < 0.1)) {
      hint = "the largest quasi-a.c. value is positive but small; no reason for concern";
    }
    if (!hint.empty()) window.SetHint(Hint::kAutocorrelations, hint);
    window.SetHint(Hint::kStopKey, "Early termination of estimation (possible only after 10 phase 3 iterations)");
    if (allFixed) {
      window.SetProgressPosition(0);
    } else {
      window.SetProgressPosition(phase1Steps +
                                 Estimation.SubphaseEnds[static_cast<std::size_t>(std::clamp(subphases, 0, 10))]);
    }
  }
  std::string line = "Start phase " + IntText(phase) + ".";
  if (phase == 2) line += IntText(subphase) + ".";
  Log().WriteLn(line);
  platform::CurrentUserInterface().ProcessMessages();
}

// Outside phase 1, each missing digit is replaced by two blanks: 7 gets six in front, 42 four and
// 100 two.
void Algorithm::ShowIterationNumber() {
  if (phase == 1) {
    run.window.SetIterationText("    " + IntText(i));
    return;
  }
  std::string text = "  ";
  if (i < 10) text += "  ";
  if (i < 100) text += "  ";
  run.window.SetIterationText(text + IntText(i));
}

// In the homogeneity test the last parameter is a copy of the tested one. It is refreshed before
// values are shown or written and after the final step; a tested index outside 1..pmax leaves it
// alone.
void Algorithm::CopyTestedParameter() {
  const int tested = Estimation.TestedParameter;
  if (HomogeneityTest() && pp >= 1 && tested >= 1 && tested <= pmax) theta[pp] = theta[tested];
}

void Algorithm::ShowIterationValues() {
  CopyTestedParameter();
  EstimationWindow& window = run.window;
  for (int k = 1; k <= std::min(pp, 30); ++k) {
    const std::string number = IntText(k);
    // In phase 3 theta stands still during the iterations unless the sampler moves it, so the rows
    // need no rewriting.
    if (phase < 3 || Bayesian()) {
      window.SetMemoLine(Memo::kParameterValues, k, number + ". " + IndexedRealText(k, theta[k]));
    }
    // Phase2 shows the values before it adds the current pair, so at iteration 10 the ratio rests
    // on the four pairs ending at iterations 2, 4, 6 and 8.
    if (phase == 2 && i >= 10) {
      if (fixed[k]) {
        window.SetMemoLine(Memo::kAutocorrelations, k, number + "      --    ");
      } else {
        const std::string text =
            sumSq[k] <= 1e-20 ? std::string("    --    ") : IndexedRealText(k, sumProd[k] / sumSq[k]);
        window.SetMemoLine(Memo::kAutocorrelations, k, number + ". " + text);
      }
    }
    std::string deviation = IndexedRealText(k, dev[k]);
    if (Bayesian() || (HomogeneityTest() && k == pp && !Estimation.TestStatisticActive)) deviation = "    --    ";
    window.SetMemoLine(Memo::kStatistics, k, number + ". " + deviation);
  }
}

void Algorithm::WriteCurrentValues() {
  Log().WriteLn("Current parameter values: ");
  CopyTestedParameter();
  for (int k = 1; k <= pp; ++k) {
    Log().Write(FixedText(theta[k], 10, 6) + " ");
    if (k % 8 == 0 || k == pp) Log().WriteLn();
    if (k <= 30) run.window.SetMemoLine(Memo::kParameterValues, k, IntText(k) + ". " + IndexedRealText(k, theta[k]));
  }
}

void Algorithm::AskNewParameterValues() {
  dialogRows.clear();
  for (int k = 1; k <= pp; ++k) dialogRows.emplace_back(spec.ParameterNames[k], FixedText(theta[k], 10, 4));
  if (run.window.EditParameterValues(dialogRows)) {
    // Row k - 1 holds parameter k. The size check covers a dialog that hands back fewer rows.
    for (int k = 1; k <= pp && k <= static_cast<int>(dialogRows.size()); ++k) {
      double value = 0;
      if (ReadParameterCell(dialogRows[static_cast<std::size_t>(k - 1)].second, value)) theta[k] = value;
    }
  }
}

// Logs the requests and sets status or flags, but doesn't leave the phase itself: the calling loop
// reads the flags afterwards and ends or restarts, so ClearUserRequests must come after those
// tests.
void Algorithm::PollUserRequests() {
  platform::CurrentUserInterface().ProcessMessages();
  TakeInterruptRequest();
  const int total = *args.totalIterations;
  // A stop takes precedence over the other requests. In phase 3 status is left alone, since the
  // results are still computed from the iterations done so far.
  if (ModelCore.UserStop) {
    Log().WriteLn("User stop after " + IntText(i) + " iterations.");
    if (phase <= 2) status = kNonStandardEnd;
    return;
  }
  if (Estimation.UserChangeTheta) {
    Log().WriteLn("New user choice of parameter values after " + IntText(i) + " iterations.");
    run.OutFile.WriteLn();
    run.OutFile.WriteLn("User interrupted and asked for restart.");
    WriteCurrentValues();
    // New values imply a restart: Phase3Iterations tests only this flag, and it also triggers the
    // restart line in the log below.
    Estimation.UserSetN = true;
    AskNewParameterValues();
  }
  if (Estimation.UserEndPhase2 && phase == 2) {
    Log().WriteLn("User termination of phase 2 after " + IntText(total) + " iterations.");
  }
  if (Estimation.UserSetN) {
    Log().WriteLn("Restart because of user command in phase " + IntText(phase) + " after " + IntText(total) +
                  " iterations.");
  }
  if (AnyUserRequest()) run.window.SetIterationText(" ...  ");
  platform::CurrentUserInterface().ProcessMessages();
}

}  // namespace polrup
}  // namespace malvexa
