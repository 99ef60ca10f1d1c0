#include "programs/estimation/approximation/stochastic_approximation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "lib/project/report_files.h"
#include "platform/format.h"
#include "programs/estimation/tests/algorithm_log.h"
#include "programs/estimation/report/results_report.h"
#include "programs/estimation/tests/linear_source.h"

namespace malvexa {
namespace {

using testing::Contains;
using testing::CountOf;
using platform::FixedText;
using testing::PolRupHarness;
using testing::ReadWholeFile;

using testing::SubphaseLengths;

TEST(PolRup, ConvergesToTheRootWithTheSandwichCovariance) {
  PolRupHarness h(3);
  h.UseStandardModel();
  h.args.phase3Iterations = 1000;
  h.Run();
  EXPECT_EQ(h.status, kRegularEnd) << h.outText;
  EXPECT_EQ(h.message, "Regular end of estimation algorithm.");
  const TPVector root = h.source.Root(h.targets);
  const TPMatrix C = h.source.EstimateCovariance();
  // The last subphase averages at least 398 iterations; the average of a
  // Robbins-Monro sequence has covariance about A^-1 Sigma A^-1' / n.
  for (int k = 1; k <= 3; ++k) {
    const double sd = std::sqrt(C[k][k] / 398);
    EXPECT_NEAR(h.theta[k], root[k], 5 * sd) << "parameter " << k;
  }
  // Differences at one seed give A exactly.
  for (int k = 1; k <= 3; ++k)
    for (int l = 1; l <= 3; ++l) EXPECT_NEAR(h.derivatives[k][l], h.source.A[k][l], 1e-8);
  // 1000 phase-3 simulations: a variance is estimated within about
  // sqrt(2 / 1000) = 4.5 % (one standard deviation); 20 % allows 4.
  for (int k = 1; k <= 3; ++k) {
    for (int l = 1; l <= 3; ++l) {
      const double scale = std::sqrt(C[k][k] * C[l][l]);
      EXPECT_NEAR(h.covariance[k][l], C[k][l], 0.2 * scale) << k << "," << l;
      double sigma = 0;
      for (int m = 1; m <= 3; ++m) sigma += h.source.L[k][m] * h.source.L[l][m];
      EXPECT_NEAR(h.statisticsCovariance[k][l], sigma,
                  0.2 * std::sqrt(h.statisticsCovariance[k][k] * h.statisticsCovariance[l][l]));
    }
    // t = mean / sd: sd(t) about sqrt(1/1000 + 1/398) = 0.06.
    EXPECT_LT(std::fabs(h.tRatios[k]), 0.3);
  }
  EXPECT_EQ(h.phase3Count, 1000);
}

TEST(PolRup, LogsThePhasesWithTheirIterationCounts) {
  PolRupHarness h(3);
  h.UseStandardModel();
  h.args.phase3Iterations = 50;
  h.Run();
  EXPECT_TRUE(Contains(h.chk, "Stochastic approximation algorithm.\r\n"));
  EXPECT_TRUE(Contains(h.chk, "Initial value for gain parameter =     0.200000 .\r\nStart of the algorithm.\r\n"));
  EXPECT_TRUE(Contains(h.chk, "Target function values are \r\n  1.     4.0000   2.     5.0000   3.     6.0000 \r\n"));
  EXPECT_TRUE(Contains(h.chk, "Phase 1 achieved after 16 iterations.\r\n"));
  EXPECT_TRUE(Contains(h.chk, "Phase 2 has 4 subphases.\r\n"));
  EXPECT_TRUE(Contains(h.chk, "Start phase 2.3.\r\n"));
  EXPECT_TRUE(Contains(h.chk, "Start phase 3.\r\n"));
  const std::vector<int> lengths = SubphaseLengths(h.chk);
  ASSERT_EQ(lengths.size(), 4u) << h.chk;
  const int n2min[] = {25, 63, 158, 398};
  int total = 16 + 50;
  for (int k = 0; k < 4; ++k) {
    EXPECT_GE(lengths[k], n2min[k]);
    EXPECT_LE(lengths[k], n2min[k] + 200);
    total += lengths[k];
  }
  EXPECT_EQ(h.totalIterations, total);
  EXPECT_TRUE(Contains(h.outText, "Total of " + std::to_string(total) + " iterations.\r\n"));
  EXPECT_TRUE(Contains(h.outText, "Parameter estimates based on " + std::to_string(total - 50) + " iterations,\r\n"));
  EXPECT_TRUE(Contains(h.outText, "(Since the diagnostic checks now are based only on 50 iterations,\r\n"));
  EXPECT_TRUE(Contains(h.logText, "End of procedure PolRup in S_Est.\r\nErrorcode 0: No error.\r\n"));
}

TEST(PolRup, SubphasesRunFromTheirMinimumToTheirMaximumLength) {
  struct LengthCase {
    const char* name;
    bool alternating;  // deviations of alternating sign: negative autocorrelations
    std::vector<int> lengths;
  };
  // n2min = trunc(2.52 x the previous base) from 10, exactly: 25, 63 (not
  // 62), 158, 398; n2max = n2min + 200.
  const LengthCase cases[] = {
      {"negative autocorrelations end at n2min", true, {25, 63, 158, 398}},
      {"positive autocorrelations run to n2max", false, {225, 263, 358, 598}},
  };
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(c.name);
    PolRupHarness h(3);
    h.UseStandardModel();
    h.args.phase3Iterations = 10;
    int calls = 0;
    h.source.replace = [&](TPVector& statistics, bool) {
      if (Estimation.PhaseCode != 21 && Estimation.PhaseCode != 22) return;
      ++calls;
      const double sign = c.alternating && calls % 2 == 0 ? -1.0 : 1.0;
      for (int k = 1; k <= 3; ++k) statistics[k] = h.targets[k] + sign * 0.01;
    };
    h.Run();
    EXPECT_EQ(SubphaseLengths(h.chk), c.lengths);
    EXPECT_EQ(Contains(h.chk, "Autocorrelation criterion not satisfied."), !c.alternating);
  }
}

TEST(PolRup, GainHalvesAtEverySubphaseAndOnceMoreInTheThirdWithOneObservation) {
  struct GainCase {
    bool oneObservation;
    double ratio;  // step of subphase 3 over that of subphase 2
  };
  // a1, a1 / 2, a1 / 4; with one observation a1 / 8 in subphase 3.
  const GainCase cases[] = {{false, 0.5}, {true, 0.25}};
  for (const GainCase& c : cases) {
    SCOPED_TRACE(c.oneObservation);
    PolRupHarness h(1);
    h.UseStandardModel();
    h.args.oneObservation = c.oneObservation;
    h.spec->NumberOfWaves = c.oneObservation ? 1 : 2;
    h.spec->Cconditional = c.oneObservation;  // the statistic function, not the chain pair
    h.args.subphases = 3;
    h.args.phase3Iterations = 10;
    int subphase = 0;
    std::vector<std::vector<double>> thetas(4);
    h.source.hook = [&](testing::LinearSource&, const TPVector& theta, bool) {
      if (Estimation.PhaseCode == 21) ++subphase;
      if (Estimation.PhaseCode == 21 || Estimation.PhaseCode == 22)
        thetas[static_cast<std::size_t>(subphase)].push_back(theta[1]);
    };
    // A constant deviation: every step of a subphase is the same.
    h.source.replace = [&](TPVector& statistics, bool) {
      if (Estimation.PhaseCode == 21 || Estimation.PhaseCode == 22) statistics[1] = h.targets[1] + 0.01;
    };
    h.Run();
    ASSERT_GE(thetas[2].size(), 2u);
    ASSERT_GE(thetas[3].size(), 2u);
    const double step2 = thetas[2][1] - thetas[2][0];
    const double step3 = thetas[3][1] - thetas[3][0];
    EXPECT_LT(step2, 0.0);
    EXPECT_NEAR(step3 / step2, c.ratio, 1e-9);
  }
}

TEST(PolRup, ShowsItsProgressAtEveryPhaseStart) {
  PolRupHarness h(3);
  h.UseStandardModel();
  h.args.phase3Iterations = 10;
  h.Run();
  const std::vector<int> lengths = SubphaseLengths(h.chk);
  ASSERT_EQ(lengths.size(), 4u);
  // Phase 1 counts p (3p + 7) steps; each subphase up to its n2max.
  const std::vector<int64_t> expected = {0, 48, 48 + 225, 48 + 488, 48 + 846, 48 + 1444};
  EXPECT_EQ(h.window.positions, expected);
  const std::vector<std::string> phases = {" 0", " 1", " 2", " 2", " 2", " 2", " 3"};
  EXPECT_EQ(h.window.phaseTexts, phases);
  const auto shown = [&](const std::string& text) {
    return std::find(h.window.iterationTexts.begin(), h.window.iterationTexts.end(), text) !=
           h.window.iterationTexts.end();
  };
  EXPECT_TRUE(shown("    7"));    // phase 1
  EXPECT_TRUE(shown("      7"));  // phases 2 and 3
  EXPECT_TRUE(shown("..."));
  EXPECT_EQ(Estimation.SubphaseEnds[4], 1444);
}

// The requests of the window's buttons, raised from inside the statistic
// function at a chosen point.
enum class When {
  kPhase1Iteration5,
  kPhase2Iteration30,
  kPhase3Iteration3,
  kSubphase3Start,
  kPhase2Iteration5,
  kPhase1Iteration3
};
enum class Flag { kStop, kSetN, kEndPhase2 };

struct RequestCase {
  const char* name;
  When when;
  Flag flag;
  int status;  // -1: 0 or 4
  std::vector<std::string> chkParts;
  std::vector<std::string> outParts;
  std::vector<std::string> logParts;
  std::vector<std::string> chkAbsent;
};

TEST(PolRup, ActsOnTheUserRequests) {
  const RequestCase cases[] = {
      {"stop in phase 1",
       When::kPhase1Iteration5,
       Flag::kStop,
       1,
       {"User stop after 5 iterations.\r\n"},
       {},
       {"Errorcode 1: User stop in phase 1 or input error.\r\n"},
       {"Phase 1 achieved"}},
      {"stop in phase 2",
       When::kPhase2Iteration30,
       Flag::kStop,
       1,
       {"User stop after 30 iterations.\r\n"},
       {},
       {"Errorcode 1: User stop in phase 2 or input error.\r\n"},
       {"Start phase 3."}},
      {"stop in phase 3 waits for iteration 10",
       When::kPhase3Iteration3,
       Flag::kStop,
       -1,
       {"User stop after 10 iterations.\r\n"},
       {"The user asked for an early stop of the algorithm during phase 3.\r\n"
        "This implies that the estimates are as usual,\r\n"
        "but the diagnostic checks, covariance matrices, and t-values \r\n"
        "are less reliable, because they are now based on only 10 phase-3 iterations.\r\n"},
       {},
       {}},
      {"Set N=0 in subphase 2.3",
       When::kSubphase3Start,
       Flag::kSetN,
       -1,
       {"Restart because of user command in phase 2 after "},
       {},
       {},
       {}},
      {"end of phase 2 in subphase 2.1",
       When::kPhase2Iteration5,
       Flag::kEndPhase2,
       -1,
       {"User termination of phase 2 after 21 iterations.\r\n", "Phase 2.1 ended after 5 iterations.\r\n"},
       {"The user asked for early termination of phase 2.\r\n"},
       {},
       {"Start phase 2.2."}},
      {"end of phase 2 in phase 1 has no effect",
       When::kPhase1Iteration3,
       Flag::kEndPhase2,
       -1,
       {"Phase 2.4 ended after "},
       {},
       {},
       {"User termination"}},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.name);
    PolRupHarness h(3);
    h.UseStandardModel();
    h.args.phase3Iterations = 30;
    bool raised = false;
    int phase2Evaluations = 0;
    int phase3Evaluations = 0;
    int subphaseStarts = 0;
    h.source.hook = [&](testing::LinearSource&, const TPVector&, bool phase3) {
      const int code = Estimation.PhaseCode;
      if (code == 21) ++subphaseStarts;
      if (code == 21 || code == 22) ++phase2Evaluations;
      if (phase3) ++phase3Evaluations;
      bool now = false;
      switch (c.when) {
        case When::kPhase1Iteration5:
          now = code <= 12 && h.totalIterations == 5;
          break;
        case When::kPhase1Iteration3:
          now = code <= 12 && h.totalIterations == 3;
          break;
        case When::kPhase2Iteration30:
          now = phase2Evaluations == 30;
          break;
        case When::kPhase2Iteration5:
          now = phase2Evaluations == 5;
          break;
        case When::kPhase3Iteration3:
          now = phase3Evaluations == 3;
          break;
        case When::kSubphase3Start:
          now = subphaseStarts == 3;
          break;
      }
      if (!now || raised) return;
      raised = true;
      if (c.flag == Flag::kStop) ModelCore.UserStop = true;
      if (c.flag == Flag::kSetN) Estimation.UserSetN = true;
      if (c.flag == Flag::kEndPhase2) Estimation.UserEndPhase2 = true;
    };
    h.Run();
    ASSERT_TRUE(raised);
    if (c.status >= 0) {
      EXPECT_EQ(h.status, c.status);
    } else {
      EXPECT_TRUE(h.status == kRegularEnd || h.status == kPoorConvergence) << h.status;
    }
    if (c.flag == Flag::kStop) {
      EXPECT_EQ(h.message, "User stop of estimation process.");
    }
    if (c.when == When::kPhase3Iteration3) {
      EXPECT_EQ(h.phase3Count, 10);
    }
    if (c.flag == Flag::kSetN) {
      EXPECT_EQ(CountOf(h.chk, "Phase 1 achieved after 16 iterations."), 2u);
    }
    for (const std::string& part : c.chkParts) EXPECT_TRUE(Contains(h.chk, part)) << part << "\n" << h.chk;
    for (const std::string& part : c.outParts) EXPECT_TRUE(Contains(h.outText, part)) << part << "\n" << h.outText;
    for (const std::string& part : c.logParts) EXPECT_TRUE(Contains(h.logText, part)) << part << "\n" << h.logText;
    for (const std::string& part : c.chkAbsent) EXPECT_FALSE(Contains(h.chk, part)) << part;
    // Every request is cleared on the way out.
    EXPECT_FALSE(AnyUserRequest());
  }
}

TEST(PolRup, NewParameterValuesFromTheDialogRestartThePass) {
  struct DialogCase {
    bool ok;
    std::vector<std::string> cells;
    std::vector<double> expected;
  };
  const double inf = std::numeric_limits<double>::infinity();
  (void)inf;
  const DialogCase cases[] = {
      // Only finite numbers of sensible size are taken.
      {true, {" 0.5 ", "nan", "inf", "1e7", "abc"}, {0.5, 0.2, 0.3, 0.4, 0.5}},
      {true, {"-1e6", "", "-inf", "1.5x", "2"}, {-1e6, 0.2, 0.3, 0.4, 2}},
      // Cancel: the run restarts from the unchanged values.
      {false, {"9", "9", "9", "9", "9"}, {0.1, 0.2, 0.3, 0.4, 0.5}},
  };
  for (const DialogCase& c : cases) {
    PolRupHarness h(5);
    h.UseStandardModel();
    for (int k = 1; k <= 5; ++k) {
      h.theta[k] = 0.1 * k;
      h.spec->ParameterNames[k] = "effect " + std::to_string(k);
    }
    h.window.answerOk = c.ok;
    h.window.cells = c.cells;
    TPVector afterDialog;
    bool recorded = false;
    h.source.hook = [&](testing::LinearSource&, const TPVector& theta, bool) {
      if (h.totalIterations == 2 && h.window.dialogs == 0) Estimation.UserChangeTheta = true;
      if (h.window.dialogs == 1 && !recorded) {
        afterDialog = theta;
        recorded = true;
        ModelCore.UserStop = true;
      }
    };
    h.Run();
    ASSERT_TRUE(recorded);
    ASSERT_EQ(h.window.shownRows.size(), 5u);
    EXPECT_EQ(h.window.shownRows[0].first, "effect 1");
    EXPECT_EQ(h.window.shownRows[2].second, "    0.3000");
    for (int k = 1; k <= 5; ++k) EXPECT_DOUBLE_EQ(afterDialog[k], c.expected[static_cast<std::size_t>(k - 1)]) << k;
    EXPECT_TRUE(Contains(h.chk, "New user choice of parameter values after 2 iterations.\r\n"));
    EXPECT_TRUE(Contains(h.chk, "Restart because of user command in phase 1 after 2 iterations.\r\n"));
    EXPECT_TRUE(Contains(h.outText, "\r\nUser interrupted and asked for restart.\r\n"));
    EXPECT_EQ(h.window.iterationTexts.back(), "    1");
  }
}

TEST(ReadParameterCell, TakesOnlyFiniteNumbersOfSensibleSize) {
  struct Cell {
    const char* text;
    bool taken;
    double value;
  };
  const Cell cells[] = {
      {"0.5", true, 0.5},       {"  -2.25 ", true, -2.25}, {"1e6", true, 1e6}, {"-1000000", true, -1e6},
      {"1.000001e6", false, 7}, {"nan", false, 7},         {"inf", false, 7},  {"-inf", false, 7},
      {"1e7", false, 7},        {"abc", false, 7},         {"", false, 7},     {"1.5x", false, 7},
  };
  for (const Cell& c : cells) {
    double value = 7;
    EXPECT_EQ(ReadParameterCell(c.text, value), c.taken) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST(PolRup, InfeasibleStartAndTheFeasibilityPass) {
  struct FeasibilityCase {
    const char* name;
    int statusIn;
    bool feasible;
    int status;
    std::string message;
    std::string chkLine;
  };
  const FeasibilityCase cases[] = {
      {"infeasible at the first iteration", 0, false, kInfeasible, "",
       "Parameter is outside feasible region. First find feasible values.\r\n"},
      {"feasibility pass", 2, true, kFeasibilityEnd, "End of feasibility Search", "End of feasibility Search\r\n"},
      // An infeasible answer within the feasibility pass is not repeated.
      {"feasibility pass, infeasible answers", 2, false, kFeasibilityEnd, "End of feasibility Search",
       "End of feasibility Search\r\n"},
  };
  for (const FeasibilityCase& c : cases) {
    SCOPED_TRACE(c.name);
    PolRupHarness h(3);
    h.UseStandardModel();
    h.status = c.statusIn;
    h.source.feasible = c.feasible;
    h.Run();
    EXPECT_EQ(h.status, c.status);
    EXPECT_EQ(h.message, c.message);
    EXPECT_TRUE(Contains(h.chk, c.chkLine)) << h.chk;
    EXPECT_FALSE(Contains(h.chk, "Start phase 3."));
    EXPECT_TRUE(Contains(h.logText, "Errorcode " + std::to_string(c.status) + ": " + StatusText(c.status) + "\r\n"));
    if (c.status == kInfeasible) {
      EXPECT_EQ(h.totalIterations, 1);
    }
  }
}

// A stop during a conditional simulation cuts the run short, so that it
// does not reach its distance: that is the user's stop, not an infeasible
// theta that would start a feasibility pass and lose the request.
TEST(PolRup, StopThatCutsASimulationShortEndsTheRun) {
  const struct {
    const char* name;
    uint8_t phaseCode;  // after the evaluation that the stop cuts short
    int evaluation;     // its number within that phase (phase 1: the second iteration's own)
  } cases[] = {{"phase 1", 12, 5}, {"first iteration of subphase 2.1", 22, 1}, {"later in phase 2", 22, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PolRupHarness h(3);
    h.UseStandardModel();
    int evaluations = 0;
    uint8_t lastPhase = 0;
    h.source.hook = [&](testing::LinearSource& source, const TPVector&, bool) {
      const uint8_t phase = Estimation.PhaseCode <= 12 ? 12 : (Estimation.PhaseCode <= 22 ? 22 : 32);
      if (phase != lastPhase) evaluations = 0;
      lastPhase = phase;
      ++evaluations;
      const bool cut = phase == c.phaseCode && evaluations == c.evaluation;
      source.feasible = !cut;
      if (cut) ModelCore.UserStop = true;
    };
    h.Run();
    EXPECT_EQ(h.status, kNonStandardEnd);
    EXPECT_EQ(h.message, "User stop of estimation process.");
    EXPECT_FALSE(Contains(h.chk, "outside feasible region")) << h.chk;
    EXPECT_TRUE(Contains(h.chk, "User stop after ")) << h.chk;
  }
}

// The shifted evaluations of the finite differences come after the
// iteration's own; an infeasible theta is still seen.
TEST(PolRup, InfeasibleThetaIsSeenBehindFeasibleShiftedEvaluations) {
  PolRupHarness h(3);
  h.UseStandardModel();
  int evaluations = 0;
  h.source.hook = [&](testing::LinearSource& source, const TPVector&, bool) { source.feasible = ++evaluations > 1; };
  h.Run();
  EXPECT_EQ(h.status, kInfeasible);
  EXPECT_TRUE(Contains(h.chk, "Parameter is outside feasible region. First find feasible values.")) << h.chk;
}

TEST(PolRup, InfeasibleLaterInASubphaseIsRepeatedAtThePreviousTheta) {
  PolRupHarness h(3);
  h.UseStandardModel();
  h.args.phase3Iterations = 10;
  int phase2Evaluations = 0;
  std::vector<TPVector> thetas;
  h.source.hook = [&](testing::LinearSource& source, const TPVector& theta, bool) {
    const bool phase2 = Estimation.PhaseCode == 21 || Estimation.PhaseCode == 22;
    if (phase2) ++phase2Evaluations;
    source.feasible = !(phase2 && (phase2Evaluations == 5 || phase2Evaluations == 6));
    if (phase2 && phase2Evaluations >= 5 && phase2Evaluations <= 8) thetas.push_back(theta);
  };
  h.Run();
  EXPECT_TRUE(h.status == kRegularEnd || h.status == kPoorConvergence) << h.status;
  ASSERT_EQ(thetas.size(), 4u);
  // Two infeasible answers at iteration 5: the third try is at the same
  // theta, and iteration 6 starts from the step it made.
  EXPECT_EQ(thetas[0], thetas[1]);
  EXPECT_EQ(thetas[1], thetas[2]);
  EXPECT_FALSE(thetas[2] == thetas[3]);
  EXPECT_FALSE(Contains(h.chk, "outside feasible region"));
}

TEST(PolRup, EvaluationErrorEndsAtOnce) {
  PolRupHarness h(3);
  h.UseStandardModel();
  h.theta[2] = 0.7;
  h.source.hook = [&](testing::LinearSource& source, const TPVector&, bool) {
    if (h.totalIterations == 3) source.fail = true;
  };
  h.Run();
  EXPECT_EQ(h.status, kNonStandardEnd);
  EXPECT_EQ(h.message, "Error in function evaluation: boom");
  EXPECT_TRUE(h.run->error);
  EXPECT_DOUBLE_EQ(h.theta[2], 0.7);
  EXPECT_FALSE(Contains(h.logText, "End of procedure PolRup"));
}

TEST(PolRup, RefusesWrongInputBeforeAnyEvaluation) {
  struct InputCase {
    int pp;
    int mdSize;
    double md1;
    int rn1;
    std::string message;
    std::string logLine;
  };
  const InputCase cases[] = {
      {0, 2, 1, 0, "Number of dimensions in PolRup is 0.", "\r\nWrong parameters in PolRup.\r\npp = 0.\r\n"},
      {61, 2, 1, 0, "pp is too large for pmax.",
       "\r\nNumber of parameters p = 61, but this should not be larger than pmax = 60.\r\n"},
      {3, 1, 1, 0, "Polrup started before dynamic array <<md>> was initialised.", ""},
      {3, 2, 0, 1, "Polrup started with rn1>0 and md[1] <= 0.", ""},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.message);
    PolRupHarness h(3);
    h.UseStandardModel();
    h.args.pp = c.pp;
    h.md.assign(static_cast<std::size_t>(c.mdSize), c.md1);
    h.args.rn1 = c.rn1;
    h.args.rn1Start = 1;
    h.Run();
    EXPECT_EQ(h.status, kNonStandardEnd);
    EXPECT_EQ(h.message, c.message);
    EXPECT_EQ(ProjectGlobals.LastErrorMessage, c.message);
    EXPECT_TRUE(h.run->error);
    EXPECT_EQ(h.source.evaluations, 0);
    EXPECT_TRUE(Contains(h.logText, c.logLine));
  }
}

TEST(PolRup, SixtyParametersAreAccepted) {
  PolRupHarness h(60);
  h.UseStandardModel();
  h.args.subphases = 1;
  h.args.phase3Iterations = 10;
  h.Run();
  EXPECT_TRUE(h.status == kRegularEnd || h.status == kPoorConvergence) << h.message;
  EXPECT_EQ(h.message, "Regular end of estimation algorithm.");
  EXPECT_TRUE(Contains(h.chk, "Phase 1 achieved after 187 iterations.\r\n"));
  // The window shows 30 parameters; the log lists all, eight to a line.
  EXPECT_EQ(h.window.highestMemoLine, 30);
  const std::vector<std::string> lines = testing::SplitLines(h.chk);
  std::size_t first = 0;
  while (first < lines.size() && lines[first] != "Current parameter values: ") ++first;
  ASSERT_LT(first + 8, lines.size());
  EXPECT_EQ(lines[first + 8].size(), 4u * 11);  // values 57..60
  EXPECT_EQ(lines[first + 1].size(), 8u * 11);
}

TEST(PolRup, NonPositiveGainIsReplaced) {
  PolRupHarness h(2);
  h.UseStandardModel();
  h.args.gain = 0;
  h.args.subphases = 0;
  h.args.phase3Iterations = 10;
  h.Run();
  EXPECT_TRUE(Contains(h.outText,
                       "Initial value for gain parameter is         0.0000000000.\r\n"
                       "This is not allowed; changed to 0.0001.\r\n"));
  EXPECT_TRUE(Contains(h.chk, "Initial value for gain parameter =     0.000100 .\r\n"));
}

TEST(PolRup, WithoutEstimationOnlyPhase3Runs) {
  struct SkipCase {
    bool allFixed;
    int subphases;
    std::vector<std::string> outLines;
    std::string logLine;
  };
  const std::string common =
      "Therefore, the estimation phase is skipped\r\nand the program passes on immediately to phase 3\r\n"
      "for checking the current parameter values and calculating standard errors.\r\n";
  const SkipCase cases[] = {
      {true, 4, {"All parameters are fixed.\r\n" + common}, "All parameters fixed; no estimation; only Phase 3.\r\n"},
      {false,
       0,
       {"Number of subphases is specified as 0.\r\n" + common + "0 subphases; no estimation; only Phase 3.\r\n"},
       ""},
  };
  for (const SkipCase& c : cases) {
    PolRupHarness h(3);
    h.UseStandardModel();
    h.args.subphases = c.subphases;
    h.args.phase3Iterations = 400;
    for (int k = 1; k <= 3; ++k) {
      h.theta[k] = 0.25 * k;
      h.fixed[k] = c.allFixed;
    }
    h.Run();
    for (const std::string& line : c.outLines) EXPECT_TRUE(Contains(h.outText, line)) << h.outText;
    EXPECT_TRUE(Contains(h.logText, c.logLine));
    EXPECT_FALSE(Contains(h.chk, "Phase 1 achieved"));
    EXPECT_EQ(h.totalIterations, 400);
    for (int k = 1; k <= 3; ++k) EXPECT_DOUBLE_EQ(h.theta[k], 0.25 * k);
    // Standard errors are computed for every parameter, fixed or not:
    // variance estimate within 4 x sqrt(2 / 400).
    const TPMatrix C = h.source.EstimateCovariance();
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(h.covariance[k][k], C[k][k], 0.3 * C[k][k]) << k;
  }
}

TEST(PolRup, LargeDeviationsAreTruncated) {
  PolRupHarness h(3);
  h.UseStandardModel();
  h.args.phase3Iterations = 10;
  std::vector<TPVector> phase2Thetas;
  h.source.hook = [&](testing::LinearSource&, const TPVector& theta, bool) {
    if (Estimation.PhaseCode == 21 || Estimation.PhaseCode == 22) phase2Thetas.push_back(theta);
  };
  int outliers = 0;
  h.source.replace = [&](TPVector& statistics, bool) {
    const bool phase2 = Estimation.PhaseCode == 21 || Estimation.PhaseCode == 22;
    if (phase2 && outliers < 2) {
      statistics[1] += 1000;
      ++outliers;
    }
  };
  h.Run();
  EXPECT_TRUE(Contains(h.chk, "Intervention 2.1.1: change truncated, iteration 17;18; \r\n")) << h.chk;
  ASSERT_GE(phase2Thetas.size(), 2u);
  // Untruncated the step would be a dev / D = 0.2 x 1000 / 1.75 = 114; the
  // truncation keeps it within 10 phase-1 standard deviations (about 0.9).
  EXPECT_LT(std::fabs(phase2Thetas[1][1] - phase2Thetas[0][1]), 0.2 * 10 * 2 / 1.75);
  EXPECT_GT(std::fabs(phase2Thetas[1][1] - phase2Thetas[0][1]), 0.0);
}

TEST(PolRup, UnresponsiveCoordinateEnlargesEpsilonThenEndsTheRunNonStandard) {
  PolRupHarness h(3);
  h.UseStandardModel();
  // No statistic responds to parameter 2.
  for (int k = 1; k <= 3; ++k) h.source.A[k][2] = 0;
  h.theta[2] = 0.4;
  h.args.phase3Iterations = 20;
  h.Run();
  EXPECT_EQ(CountOf(h.chk, "Change value of epsilon and restart Phase 1."), 4u);
  EXPECT_TRUE(Contains(h.chk,
                       "After 10 iterations, only 0 differences in coordinate 2.\r\n"
                       "with epsilon =     0.10.\r\nNew epsilon =     0.16.\r\n"));
  EXPECT_TRUE(Contains(h.outText,
                       "Difficulties with parameter 2.\r\nAfter 10 iterations, only 0 differences in "
                       "this coordinate.\r\n"));
  // Only the user fixes a parameter: the run says why it cannot go on.
  EXPECT_EQ(h.status, kNonStandardEnd);
  EXPECT_TRUE(Contains(h.message, "Parameter 2 could not be estimated: its statistic did not respond")) << h.message;
  EXPECT_TRUE(Contains(h.outText, h.message));
  EXPECT_FALSE(h.fixed[2]);
  EXPECT_FALSE(Contains(h.outText, "fixed and not estimated"));
  EXPECT_TRUE(h.source.phase3Thetas.empty());
  EXPECT_TRUE(Contains(h.logText, "Errorcode 1: "));
}

// Differences that cancel leave a diagonal derivative of rounding, here
// +3.6e-16 after the N1 = 10 iterations of one parameter: phase 1 goes on as
// for a non-positive one, instead of amending it to 0.001 and stepping by a
// thousand times the deviation.
TEST(PolRup, VanishingDerivativeEstimateLengthensPhase1) {
  PolRupHarness h(1);
  h.UseStandardModel();
  h.args.phase3Iterations = 20;
  const double differences[] = {6, 1.5, 0.5, -6, 1.5, -6, -0.5, 1.5, -0.5, 2};
  int calls = 0;
  h.source.replace = [&](TPVector& statistics, bool) {
    if (Estimation.PhaseCode != 11 && Estimation.PhaseCode != 12) return;
    // Per iteration the main evaluation, then the difference.
    const int iteration = calls / 2;
    const bool difference = calls % 2 == 1;
    ++calls;
    statistics[1] = 7.3;
    if (difference) statistics[1] += iteration < 10 ? differences[iteration] : 1.5;
  };
  h.Run();
  EXPECT_FALSE(Contains(h.chk, "amended in phase 1")) << h.chk;
  EXPECT_TRUE(Contains(h.chk, "Nonpositive diagonal value of the derivative matrix for parameter 1 after 10 "
                              "iterations: phase 1 goes on to 20 iterations.\r\n"))
      << h.chk;
  EXPECT_TRUE(Contains(h.chk, "Phase 1 achieved after 20 iterations."));
  EXPECT_FALSE(h.fixed[1]);
}

// A derivative estimate that is not positive in the first N1 iterations
// (here the first 12 of 16, by construction) makes phase 1 go on, and the
// parameter is estimated; one that stays non-positive ends the run
// non-standard with the parameter named. It is never fixed behind the
// user's back.
TEST(PolRup, NonPositiveDerivativeEstimateLengthensPhase1) {
  struct Case {
    const char* name;
    int negativeIterations;  // phase-1 iterations whose difference is negative
    int expectedLength;      // 0: the run ends non-standard
  } cases[] = {
      {"positive after one more N1", 12, 32},
      {"positive only after three more", 40, 64},
      {"never positive", 1000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PolRupHarness h(3);
    h.UseStandardModel();
    h.theta[1] = 0.3;
    h.args.phase3Iterations = 50;
    const double slope = h.source.A[1][1];
    h.source.hook = [&](testing::LinearSource& source, const TPVector&, bool) {
      const bool phase1 = Estimation.PhaseCode == 11 || Estimation.PhaseCode == 12;
      source.A[1][1] = phase1 && Estimation.CurrentIteration <= c.negativeIterations ? -1.0 : slope;
    };
    h.Run();
    EXPECT_FALSE(h.fixed[1]);
    EXPECT_FALSE(Contains(h.chk, "is fixed"));
    EXPECT_TRUE(Contains(h.chk, "Nonpositive diagonal value of the derivative matrix for parameter 1 after 16 "
                                "iterations: phase 1 goes on to 32 iterations.\r\n"));
    if (c.expectedLength > 0) {
      EXPECT_TRUE(h.status == kRegularEnd || h.status == kPoorConvergence) << h.message;
      EXPECT_TRUE(Contains(h.chk, "Phase 1 achieved after " + std::to_string(c.expectedLength) + " iterations."));
      // The root of the linear model, within a few of its standard errors.
      const TPVector root = h.source.Root(h.targets);
      const TPMatrix covariance = h.source.EstimateCovariance();
      for (int k = 1; k <= 3; ++k) EXPECT_NEAR(h.theta[k], root[k], 4 * std::sqrt(covariance[k][k]) + 0.05) << k;
    } else {
      EXPECT_EQ(h.status, kNonStandardEnd);
      EXPECT_EQ(h.message,
                "Parameter 1 could not be estimated: its derivative estimate stayed non-positive after 64 phase-1 "
                "iterations. Start from other values, or fix the parameter in the model definition.");
      EXPECT_TRUE(Contains(h.outText, h.message));
      EXPECT_FALSE(Contains(h.chk, "Phase 1 achieved"));
      EXPECT_NEAR(h.theta[1], 0.3, 1e-12);
    }
  }
}

// The step profile describes the phase-3 simulations at the final
// estimates. The statistic function stands in for the model core here: each
// phase-3 simulation adds one entropy. A phase 3 that the user restarts
// leaves no entropies behind, and neither does whatever came before it.
TEST(PolRup, EntropiesCoverTheLastPhase3Only) {
  PolRupHarness h(2);
  h.UseStandardModel();
  h.args.phase3Iterations = 30;
  h.spec->ProfileCounts[0] = 5;  // left from an earlier run
  h.spec->ProfileSums[0] = 2.5;
  int phase3Evaluations = 0;
  h.source.hook = [&](testing::LinearSource&, const TPVector&, bool phase3) {
    if (!phase3) return;
    h.spec->ProfileCounts[1] += 1;
    h.spec->ProfileSums[1] += 0.25;
    if (++phase3Evaluations == 12) Estimation.UserSetN = true;
  };
  h.Run();
  ASSERT_TRUE(h.status == kRegularEnd || h.status == kPoorConvergence) << h.status;
  ASSERT_TRUE(Contains(h.chk, "Restart because of user command in phase 3 after ")) << h.chk;
  EXPECT_EQ(phase3Evaluations, 12 + 30);
  EXPECT_EQ(h.spec->ProfileCounts[0], 0);
  EXPECT_EQ(h.spec->ProfileSums[0], 0.0);
  EXPECT_EQ(h.spec->ProfileCounts[1], 30);
  EXPECT_DOUBLE_EQ(h.spec->ProfileSums[1], 30 * 0.25);
}

TEST(PolRup, ConvergenceStatusAndItsReport) {
  struct StatusCase {
    std::vector<double> values;  // the phase-3 statistics (target 0), one per iteration
    int status;
    std::string line;
    bool large;  // "rather large", "doubtful" and "few simulations"
  };
  std::vector<double> forty;
  for (int r = 0; r < 20; ++r) {
    forty.push_back(1.8);
    forty.push_back(-0.2);
  }
  const StatusCase cases[] = {
      // Mean 3, standard deviation 6: t = 0.5 exactly gives status 4; it is
      // not above 4 / sqrt(10), so not "rather large".
      {{-6, -6, -5, 6, 6, 7, 7, 7, 7, 7}, kPoorConvergence, "  1.      3.000    6.000    0.500\r\n", false},
      {{-3, 3, -3, 3, -3, 3, -3, 3, -3, 3}, kRegularEnd, "  1.      0.000    3.162    0.000\r\n", false},
      // Mean 0.8, sd sqrt(40 / 39): t = 0.79 > 4 / sqrt(40) = 0.63.
      {forty, kPoorConvergence, "  1.      0.800    1.013    0.790\r\n", true},
  };
  for (const StatusCase& c : cases) {
    PolRupHarness h(1);
    h.UseStandardModel();
    h.targets[1] = 0;
    h.args.subphases = 0;  // phase 3 only, the parameter free
    const int n = static_cast<int>(c.values.size());
    h.args.phase3Iterations = n;
    std::size_t next = 0;
    h.source.replace = [&](TPVector& statistics, bool phase3) {
      if (phase3) statistics[1] = c.values[next++ % c.values.size()];
    };
    h.Run();
    EXPECT_EQ(h.status, c.status);
    EXPECT_EQ(h.message, "Regular end of estimation algorithm.");
    EXPECT_TRUE(Contains(h.outText, c.line)) << h.outText;
    EXPECT_TRUE(Contains(h.outText,
                         "Good convergence is indicated by the t-statistics being close to zero.\r\n(Since the "
                         "diagnostic checks now are based only on " +
                             std::to_string(n) + " iterations,\r\nthey are not reliable.)\r\n"));
    EXPECT_EQ(Contains(h.outText,
                       "One or more of the t-statistics are rather large.\r\n"
                       "Convergence of the algorithm is doubtful.\r\n"
                       "However, the standard deviations are based on few simulations.\r\n"),
              c.large);
    EXPECT_EQ(Contains(h.outText, "doubtful"), c.large);
    EXPECT_TRUE(Contains(h.logText, "Errorcode " + std::to_string(c.status) + ": " + StatusText(c.status)));
  }
}

// A statistic that does not vary in phase 3, neither from one simulation to
// the next nor with its parameter (as the reciprocated ties of a model that
// keeps every tie of the first wave): its t-ratio is the mean deviation over
// the rounding floor of the variance, and its parameter's variance cannot be
// estimated; the placeholder in the covariance matrix is no standard error.
// Both are said, in the report and for standard error.
TEST(PolRup, AStatisticWithoutVariationIsMarkedAndItsParameterHasNoStandardError) {
  PolRupHarness h(2);
  h.UseStandardModel();
  h.args.subphases = 0;  // phase 3 only, both parameters free
  h.args.phase3Iterations = 50;
  h.spec->ParameterNames[1] = "v: outdegree (density)";
  h.spec->ParameterNames[2] = "v: reciprocity";
  h.source.replace = [&](TPVector& statistics, bool) {
    if (Estimation.PhaseCode >= 31) statistics[2] = h.targets[2] + 2;
  };
  h.Run();
  // The free statistic keeps its t-ratio; the constant one gets a word.
  EXPECT_TRUE(Contains(h.outText, "  2.      2.000    0.000      ---  no variation in phase 3\r\n")) << h.outText;
  EXPECT_FALSE(Contains(h.outText, "400000000000")) << h.outText;
  EXPECT_TRUE(h.run->statisticConstant[2]);
  EXPECT_FALSE(h.run->statisticConstant[1]);
  EXPECT_TRUE(h.run->varianceUnknown[2]);
  EXPECT_FALSE(h.run->varianceUnknown[1]);
  EXPECT_EQ(h.covariance[2][2], 9801.0);
  ASSERT_GT(h.covariance[1][1], 0.0);

  // The results report of that run.
  EstimationRun& run = *h.run;
  run.p = run.q = 2;
  run.theta = h.theta;
  run.covariance = h.covariance;
  run.derivatives = h.derivatives;
  run.statisticsCovariance = h.statisticsCovariance;
  run.fixed = h.fixed;
  h.spec->OutputType = 1;
  h.out.Assign("report.out");
  h.out.Rewrite();
  h.log.Assign("report.log");
  h.log.Rewrite();
  Estimation.Notices.clear();
  WriteEstimationResults(run, true, false);
  h.out.Close();
  h.log.Close();
  const std::string report = ReadWholeFile("report.out");
  const std::string first = " 1. " + PadText("v: outdegree (density)", 50) + FixedText(h.theta[1], 9, 4) + "  (" +
                            FixedText(std::sqrt(h.covariance[1][1]), 9, 4) + ")\r\n";
  const std::string second =
      " 2. " + PadText("v: reciprocity", 50) + FixedText(h.theta[2], 9, 4) + "  (   ---   )  no standard error\r\n";
  EXPECT_TRUE(Contains(report, first)) << report;
  EXPECT_TRUE(Contains(report, second)) << report;
  EXPECT_FALSE(Contains(report, "99.0000")) << report;
  const std::string warning =
      "the variance of the estimate of parameter 2 (v: reciprocity) could not be estimated; its statistic did not "
      "vary in phase 3.";
  EXPECT_TRUE(Contains(report, "W A R N I N G: " + warning + "\r\nIts standard error is not given.\r\n")) << report;
  EXPECT_TRUE(Contains(report, "(Values of the covariance matrix of estimates \r\n"
                               " are meaningless for the parameters without a standard error.)\r\n"))
      << report;
  EXPECT_EQ(Estimation.Notices, std::vector<std::string>{"no standard error: " + warning});
}

TEST(PolRup, ConditioningRatesAreScaledBack) {
  PolRupHarness h(2);
  h.UseStandardModel();
  h.theta[1] = std::log(4.0);
  h.fixed[1] = h.fixed[2] = true;
  h.md = {0.0, 2.0};
  h.args.rn1 = 1;
  h.args.rn1Start = 1;
  h.source.rates = {0.0, 3.0};
  h.args.phase3Iterations = 10;
  std::vector<double> seen;
  h.source.hook = [&](testing::LinearSource&, const TPVector& theta, bool phase3) {
    if (phase3) seen.push_back(theta[1]);
  };
  h.Run();
  ASSERT_FALSE(seen.empty());
  // The parameters hold the rates' logarithms: a rate of 4 is estimated as
  // 4 / 2 relative to the conditioning rate 2, and returned as 2 times the
  // phase-3 conditioning rate 3.
  EXPECT_NEAR(seen.front(), std::log(2.0), 1e-12);
  EXPECT_DOUBLE_EQ(h.md[1], 3.0);
  EXPECT_NEAR(h.theta[1], std::log(6.0), 1e-12);
  EXPECT_NEAR(h.mdVariances[1], 0.0, 1e-12);
}

// A statistic that curves in its parameter: f_1 = (A theta + b + L z)_1 +
// c theta_1^2. Phase 3 takes central differences, exact for a quadratic at
// one seed (a one-sided difference of width h would add c h), each of a
// half-width scaled to its parameter: half the phase-1 standard deviation of
// its statistic over the statistic's slope, kept within 0.005 and 0.05.
TEST(PolRup, Phase3DifferencesAreCentralWithAStepScaledToEachParameter) {
  struct Case {
    const char* name;
    int subphases;
    double noise;
  };
  for (const Case& c : {Case{"phase 3 only", 0, 0.5}, Case{"estimated, little noise", 2, 0.02}}) {
    SCOPED_TRACE(c.name);
    PolRupHarness h(3);
    h.UseStandardModel();
    for (int k = 1; k <= 3; ++k)
      for (int l = 1; l <= 3; ++l) h.source.L[k][l] = k == l ? c.noise : 0.0;
    h.theta[1] = 0.8;
    h.args.subphases = c.subphases;
    h.args.phase3Iterations = 20;
    constexpr double kCurvature = 5.0;
    TPVector evaluated;
    std::vector<std::pair<TPVector, bool>> seen;
    h.source.hook = [&](testing::LinearSource&, const TPVector& theta, bool phase3) {
      evaluated = theta;
      seen.emplace_back(theta, phase3);
    };
    h.source.replace = [&](TPVector& statistics, bool) { statistics[1] += kCurvature * evaluated[1] * evaluated[1]; };
    h.Run();
    ASSERT_EQ(h.status == kRegularEnd || h.status == kPoorConvergence, true) << h.outText;
    // The evaluations of the last phase-3 iteration: the main one, then per
    // parameter above and below.
    ASSERT_GE(seen.size(), 7u);
    const std::size_t last = seen.size() - 7;
    ASSERT_TRUE(seen[last].second);
    // The derivative where phase 3 simulated.
    for (int k = 1; k <= 3; ++k) {
      for (int l = 1; l <= 3; ++l) {
        const double expected =
            h.source.A[k][l] + (k == 1 && l == 1 ? 2 * kCurvature * seen[last].first[1] : 0.0);
        EXPECT_NEAR(h.derivatives[k][l], expected, 1e-8) << k << "," << l;
      }
    }
    for (int k = 1; k <= 3; ++k) {
      const double above = seen[last + 2 * k - 1].first[k] - seen[last].first[k];
      const double below = seen[last].first[k] - seen[last + 2 * k].first[k];
      EXPECT_NEAR(above, below, 1e-12) << k;
      if (c.subphases == 0) {
        EXPECT_NEAR(above, 0.05, 1e-12) << k;  // no phase 1: half the phase-1 increment
      } else {
        EXPECT_GE(above, 0.005 - 1e-12) << k;
        EXPECT_LT(above, 0.01) << k;  // half of sd 0.02 over slopes above 1.5
      }
    }
  }
}

// Phase 2 that ends short of the root (a gain too small to move theta) is
// finished by the quasi-Newton step of phase 3: the estimates lie at the
// root within the noise of the phase-3 mean, A^-1 Sigma A^-1' / N3, while
// phase 3 simulated far from it. Without phase 2 (0 subphases) theta is
// left where the user put it.
TEST(PolRup, EstimatesTakeTheQuasiNewtonStepOfPhase3) {
  for (const int subphases : {1, 0}) {
    SCOPED_TRACE(subphases);
    PolRupHarness h(3);
    h.UseStandardModel();
    h.args.gain = 1e-4;
    h.args.subphases = subphases;
    h.args.phase3Iterations = 200;
    const TPVector start = h.theta;
    TPVector simulated;
    h.source.hook = [&](testing::LinearSource&, const TPVector& theta, bool phase3) {
      if (phase3) simulated = theta;
    };
    h.Run();
    ASSERT_EQ(h.status == kRegularEnd || h.status == kPoorConvergence, true) << h.outText;
    const TPVector root = h.source.Root(h.targets);
    const TPMatrix C = h.source.EstimateCovariance();
    for (int k = 1; k <= 3; ++k) {
      ASSERT_GT(std::fabs(simulated[k] - root[k]), 0.5) << k;
      if (subphases == 0) {
        EXPECT_EQ(h.theta[k], start[k]) << k;
      } else {
        EXPECT_NEAR(h.theta[k], root[k], 5 * std::sqrt(C[k][k] / 200)) << k;
      }
    }
    EXPECT_EQ(Contains(h.outText, "The estimates include a quasi-Newton step from the phase-3 deviations."),
              subphases > 0);
  }
}

TEST(PolRup, HomogeneityTestParameterFollowsTheTestedOne) {
  PolRupHarness h(3);
  h.UseStandardModel();
  ProjectGlobals.TestCode = 11;
  ProjectGlobals.TestedActors[2] = true;
  Estimation.TestedParameter = 1;
  h.spec->ParameterNames[1] = "outdegree";
  h.theta[1] = -0.6;
  h.args.subphases = 0;
  h.args.phase3Iterations = 10;
  struct Seen {
    bool given;
    double value;
    double theta3;
    bool phase3;
  };
  std::vector<Seen> seen;
  h.source.hook = [&](testing::LinearSource&, const TPVector& theta, bool phase3) {
    seen.push_back({ProjectGlobals.TestValueGiven, ProjectGlobals.TestValue, theta[3], phase3});
  };
  h.Run();
  EXPECT_TRUE(Contains(h.outText, "outdegree\r\nwith respect to the identified actor(s):\r\n 2\r\n"));
  EXPECT_TRUE(h.fixed[3]);
  EXPECT_DOUBLE_EQ(h.theta[3], -0.6);
  EXPECT_FALSE(Estimation.TestStatisticActive);
  EXPECT_FALSE(ProjectGlobals.TestValueGiven);
  // Per phase-3 iteration: the main evaluation and the central differences
  // (above, then below) for parameters 1, 2, 3. The model computes the test
  // statistic throughout phase 3; only the last two differences hand it the
  // tested value, which moves by the half-width of the parameter it copies.
  ASSERT_EQ(seen.size(), 70u);
  for (std::size_t e = 0; e < seen.size(); ++e) {
    const bool testedDifference = e % 7 >= 5;
    EXPECT_TRUE(seen[e].given) << e;
    EXPECT_EQ(seen[e].value, testedDifference ? seen[e].theta3 : kNoTestedValue) << e;
  }
  const double up = seen[5].theta3 + 0.6;
  EXPECT_GT(up, 0.0);
  EXPECT_LE(up, 0.1 + 1e-12);
  EXPECT_DOUBLE_EQ(seen[6].theta3, -0.6 - up);
  EXPECT_EQ(ProjectGlobals.TestParameter, 1);
}

// The quasi-Newton step after phase 3 moves the tested parameter; its held
// copy moves with it, so that the report has one value for both.
TEST(PolRup, HomogeneityTestParameterTakesTheFinalStepOfTheTestedOne) {
  PolRupHarness h(3);
  h.UseStandardModel();
  ProjectGlobals.TestCode = 11;
  ProjectGlobals.TestedActors[2] = true;
  Estimation.TestedParameter = 1;
  h.fixed[3] = true;  // as the driver holds the test's parameter
  h.args.subphases = 1;
  h.args.gain = 1e-4;  // phase 2 ends short of the root: the step is large
  h.args.phase3Iterations = 50;
  TPVector simulated;
  h.source.hook = [&](testing::LinearSource&, const TPVector& theta, bool phase3) {
    if (phase3) simulated = theta;
  };
  h.Run();
  ASSERT_TRUE(Contains(h.outText, "The estimates include a quasi-Newton step from the phase-3 deviations."));
  ASSERT_GT(std::fabs(h.theta[1] - simulated[1]), 0.1);
  EXPECT_TRUE(h.fixed[3]);
  EXPECT_EQ(h.theta[3], h.theta[1]);
  EXPECT_TRUE(Contains(h.outText, "The t statistics below belong to the values before that step, at which phase 3 "
                                  "simulated."));
}

// One observation uses the full inverse derivative matrix; a single draw
// that deviates by a million phase-1 standard deviations moves theta by the
// truncated step a * 10 sd / D, not by a * dev / D.
TEST(PolRup, OneObservationStepIsTruncatedAtTenStandardDeviations) {
  PolRupHarness h(1);
  h.UseStandardModel();
  h.args.oneObservation = true;
  h.spec->NumberOfWaves = 1;
  h.spec->Cconditional = true;  // the statistic function, not the chain pair
  h.args.subphases = 1;
  h.args.phase3Iterations = 10;
  int phase2 = 0;
  std::vector<double> thetas;
  TPVector lastTheta;
  h.source.hook = [&](testing::LinearSource&, const TPVector& theta, bool) {
    lastTheta = theta;
    if (Estimation.PhaseCode == 21 || Estimation.PhaseCode == 22) thetas.push_back(theta[1]);
  };
  // Phase 1: the linear statistic with noise +1 and -1 in turn (the same
  // for the differences of one iteration), so that D = 1 and statSD = 1.
  // Phase 2: one deviation of 1e6, then none.
  h.source.replace = [&](TPVector& statistics, bool phase3) {
    if (phase3) return;
    if (Estimation.PhaseCode == 11 || Estimation.PhaseCode == 12) {
      const double linear = h.source.b[1] + h.source.A[1][1] * lastTheta[1];
      statistics[1] = linear + (Estimation.CurrentIteration % 2 == 0 ? 1.0 : -1.0);
    } else {
      statistics[1] = h.targets[1] + (++phase2 == 1 ? 1e6 : 0.0);
    }
  };
  h.Run();
  ASSERT_GE(thetas.size(), 2u);
  // a = a1 = 0.2 in subphase 1: the step is 0.2 x 10.
  EXPECT_NEAR(thetas[1] - thetas[0], -2.0, 1e-9);
}

// With one observation, estimates whose phase-3 statistics stay far from
// the observation end the run non-standard with the reason; a deviation of a
// few standard deviations is poor convergence, and several observations keep
// the regular end.
TEST(PolRup, OneObservationRunThatRanAwayEndsWithItsReason) {
  struct DivergenceCase {
    const char* name;
    bool oneObservation;
    double offset;   // mean phase-3 deviation
    double spread;   // +- alternating around it
    int status;
    const char* reason;
  };
  // Ten phase-3 draws of offset +- spread: sd = spread x sqrt(10 / 9).
  const DivergenceCase cases[] = {
      {"5 sd", true, 5.0, 1.0, 1, "stayed 4.7 standard deviations away from its target in phase 3"},
      {"constant", true, 5.0, 0.0, 1, "did not vary in phase 3 and stayed away from its target"},
      {"3 sd", true, 3.0, 1.0, 4, nullptr},
      {"several observations", false, 5.0, 1.0, 4, nullptr},
  };
  for (const DivergenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    PolRupHarness h(2);
    h.UseStandardModel();
    h.args.oneObservation = c.oneObservation;
    h.spec->NumberOfWaves = c.oneObservation ? 1 : 2;
    h.spec->Cconditional = c.oneObservation;
    h.spec->ParameterNames[2] = "v: 3-cycles   ";
    h.args.subphases = 1;
    h.args.phase3Iterations = 10;
    int draws = 0;
    h.source.replace = [&](TPVector& statistics, bool phase3) {
      if (!phase3) return;
      statistics[1] = h.targets[1];
      statistics[2] = h.targets[2] + c.offset + (++draws % 2 == 0 ? c.spread : -c.spread);
    };
    h.Run();
    EXPECT_EQ(h.status, c.status);
    EXPECT_EQ(h.run->diverged, c.reason != nullptr);
    if (c.reason != nullptr) {
      const std::string message =
          std::string("The estimation diverged: the statistic of parameter 2 (v: 3-cycles) ") + c.reason +
          "; the model may be degenerate for these data.";
      EXPECT_EQ(h.message, message);
      EXPECT_TRUE(Contains(h.chk, message));
    } else {
      EXPECT_EQ(h.message, "Regular end of estimation algorithm.");
    }
  }
}

TEST(DisplayInterval, FromTheSecondsOfTenIterations) {
  struct IntervalCase {
    double seconds;
    int K;
  };
  const IntervalCase cases[] = {
      {0.0, 10},       {1e-5, 10},  {6.0, 1},    {3.0, 1},   {1.2, 2},        // 2.5 rounds to 2
      {2.4, 1},        {0.4, 10},                                             // 7.5 rounds to 8, shown every 10
      {0.6, 10},       {0.25, 20},  {0.2, 20},   {0.12, 50}, {3 / 10.5, 10},  // 10.5 rounds to 10
      {3 / 50.5, 50},                                                         // 50.5 rounds to 50
      {1.0 / 24, 100}, {0.03, 100}, {1e-4, 100},
  };
  for (const IntervalCase& c : cases) EXPECT_EQ(DisplayInterval(c.seconds), c.K) << c.seconds;
}

TEST(DisplayInterval, OfPhase3) {
  struct Phase3Case {
    int K;
    int pp;
    bool differences;
    int expected;
  };
  const Phase3Case cases[] = {
      {100, 3, true, 50}, {100, 3, false, 50}, {10, 3, true, 10}, {20, 3, true, 10},
      {2, 3, true, 1},    {50, 2, true, 50},   {20, 1, true, 20}, {1, 1, false, 1},
  };
  for (const Phase3Case& c : cases) {
    EXPECT_EQ(Phase3DisplayInterval(c.K, c.pp, c.differences), c.expected) << c.K << " " << c.pp;
  }
}

TEST(StatusText, TextsOfTheStatusCodes) {
  const std::pair<int, const char*> cases[] = {
      {0, "No error."},
      {1, "User stop in phase 2 or input error."},
      {2, "Parameter outside feasible region for conditional estimation."},
      {3, "Current parameter is attempt to find feasible region for conditional estimation."},
      {4, "Convergence seems to be poor."},
      {5, "No explanation available for this error code."},
      {-1, "No explanation available for this error code."},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(StatusText(code, 2), text);
}

}  // namespace
}  // namespace malvexa
