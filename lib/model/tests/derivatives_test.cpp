/*
 * Checks the estimation of how expected statistics change with the parameters, using scores
 * gathered while simulating. The fixture builds a random project, InitialisePhaseDerivatives picks
 * the method and sizes the per-run tables in ModelCore, the runs fill one row each, and
 * EstimateDerivatives turns the rows into the matrix D. Some tests simulate for real and judge the
 * result statistically, while others write contributions, rates or table rows by hand and compare
 * with worked values. ProjectGlobals, ModelCore and DataArrays are global, so a test that builds
 * several projects has to reset what the previous one left. Runs, actors and parameters count from
 * 1, and slot 0 of their tables is padding.
 */
#include "lib/model/derivatives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "lib/model/change_rates.h"
#include "lib/model/model_core_globals.h"
#include "lib/model/model_workspace.h"
#include "lib/model/period_simulation.h"
#include "lib/model/period_start.h"
#include "lib/model/revise_definition.h"
#include "lib/model/statistics_list.h"
#include "lib/model/tests/model_test_support.h"
#include "lib/project/parameter_tables.h"
#include "lib/project/project_attach.h"

namespace malvexa {
namespace {

// The standard error belongs to the mean, not to a single value, so it shrinks with the square
// root of the number of runs.
struct Moments {
  double mean = 0;
  double standard_error = 0;
};

// Needs at least two values: the sum of squares is divided by R - 1 for the variance and by R
// again for the variance of the mean. The values 1 and 3 give mean 2, ss 2 and standard error
// sqrt(2 / 1 / 2) = 1.
Moments MomentsOf(const std::vector<double>& x) {
  Moments m;
  const double R = static_cast<double>(x.size());
  for (const double v : x) m.mean += v;
  m.mean /= R;
  double ss = 0;
  for (const double v : x) ss += (v - m.mean) * (v - m.mean);
  m.standard_error = std::sqrt(ss / (R - 1) / R);
  return m;
}

// The scores of each of the p parameters over the runs have mean 0 within
// four standard errors.
void ExpectScoresHaveMeanZero(int p, int runs) {
  for (int b = 1; b <= p; ++b) {
    std::vector<double> scores;
    for (int r = 1; r <= runs; ++r) scores.push_back(ModelCore.RunScores[r][b]);
    const Moments m = MomentsOf(scores);
    SCOPED_TRACE("parameter " + std::to_string(b));
    // A score that is equal in all runs has standard error 0 and fails here, so a parameter whose
    // score was never accumulated cannot pass merely because its mean is 0.
    EXPECT_GT(m.standard_error, 0.0);
    EXPECT_LT(std::fabs(m.mean), 4 * m.standard_error);
  }
}

// Fixture for the simulation and per-step tests. Project must run before the other helpers,
// because it fills the global data arrays and theta_ that the simulations use.
class DerivativesTest : public testing::ModelCoreTest {
 protected:
  DerivativesTest() : ModelCoreTest("der") {}

  void SetUp() override {
    ModelCoreTest::SetUp();
    // Opened for writing here because EstimateDerivatives reports into it. Contents closes it
    // again, so a test that loops has to call Rewrite before the next pass.
    chk_.Rewrite();
  }

  // n actors at `waves` observations with random networks, `behavior`
  // behaviour variables with values 1..4; unconditional estimation of the
  // period rates, density and reciprocity (and each behaviour variable's
  // rates and tendency), the targets in place.
  ModelSpecification Project(int n, int waves, int behavior, unsigned seed = 3) {
    ModelSpecification spec = testing::NewProject("der", n, waves, behavior);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    for (int m = 1; m <= waves; ++m) {
      for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) {
          // The diagonal is skipped since no actor has a tie to itself; each other tie is present
          // with probability 0.3.
          if (i != j) SetObservedTie(i, j, m, u(rng) < 0.3);
        }
        for (int k = 1; k <= behavior; ++k) {
          // Truncation gives four equally likely values: a draw of 0.10 becomes 1 + 0 = 1 and a
          // draw of 0.80 becomes 1 + 3 = 4.
          DataArrays.ChangingCovars(i, k, m) = 1 + static_cast<int>(u(rng) * 4);
        }
      }
    }
    PrepareData(spec, out_);
    spec.Cconditional = false;
    spec.ConditioningNetworkVariable = 0;
    spec.ConditioningActionVariable = 0;
    spec.ModelType = 1;
    spec.StaySameType = 2;
    spec.RandomSeed = 0;
    // Rates are entered as logarithms, one for each of the waves - 1 periods. This is why a change
    // adds exactly 1 to the score of its period rate in the rate tests below.
    for (int m = 1; m < waves; ++m) spec.RateValues[m] = std::log(3.0);
    spec.ObjectiveIncluded[1] = true;
    spec.ObjectiveValues[1] = -1.0;
    spec.ObjectiveIncluded[2] = true;
    spec.ObjectiveValues[2] = 0.8;
    for (int k = 1; k <= behavior; ++k) {
      for (int m = 1; m < waves; ++m) {
        // The rate values lie in blocks: the network's effects first, then one block per behaviour
        // variable. The period rates open each block, so variable 2 starts after the network block
        // and one behaviour block.
        spec.RateValues[NetworkRateEffectCount(spec) + BehaviorRateEffectCount(spec) * (k - 1) + m] = std::log(2.0);
      }
      // The objective effects are blocked in the same way, with the tendency as the first effect
      // of each behaviour variable.
      const int tendency = NetworkObjectiveEffectCount(spec) + BehaviorObjectiveEffectCount(spec) * (k - 1) + 1;
      spec.ObjectiveIncluded[tendency] = true;
      spec.ObjectiveValues[tendency] = 0.2;
    }
    // The first revision repairs the extra parameters left at 0, the second
    // finds the definition consistent.
    bool error = false;
    ReviseDefinition(spec, error, out_, log_);
    ReviseDefinition(spec, error, out_, log_);
    EXPECT_FALSE(error);
    InitialiseModel(spec, theta_, out_, log_);
    MakeStatisticsList(spec, out_, log_);
    ActorCounts per_actor{};
    bool failed = false;
    TargetStatistics(spec, per_actor, failed, out_, log_, spec.Targets);
    EXPECT_FALSE(failed);
    // Emptied so that tests comparing the contents of out_ see only what the routine under test
    // wrote, not the output of the set-up calls above.
    out_.Rewrite();
    return spec;
  }

  // runs simulations of the statistic function in score-function mode,
  // continuing the stream from seed.
  void ScorePhase(ModelSpecification& spec, int runs, int32_t seed) {
    // Has to be set before the phase starts: without a given derivative code
    // InitialisePhaseDerivatives falls back to the crude method and the assertion below fails.
    ProjectGlobals.DerivativeCodeGiven = true;
    InitialisePhaseDerivatives(spec, log_, 3, runs, spec.NumberOfStatistics, false);
    ASSERT_TRUE(spec.ScoreMethod);
    for (int r = 1; r <= runs; ++r) {
      // The run number selects the row of the per-run tables that the simulation fills, so it must
      // stay within 1 .. runs.
      spec.RunNumber = r;
      // The seed is passed by reference and carried from run to run, which makes the runs
      // different draws of one stream. The caller's own value is untouched because ScorePhase
      // takes a copy.
      Simulate(spec, theta_, seed);
    }
  }

  // One simulation at theta, returning its statistics. The seed is an in-out argument: callers
  // that want to repeat a stream must start again from a fresh variable.
  TPVector Simulate(ModelSpecification& spec, const TPVector& theta, int32_t& seed) {
    TPVector statistics;
    PeriodTimes times{};
    bool reached = false;
    bool error = false;
    std::string message;
    SimulateStatistics(spec, theta, false, statistics, times, reached, seed, error, message, out_, log_);
    EXPECT_FALSE(error) << message;
    return statistics;
  }

  // Closes the file before reading it back, so that everything written has reached the disk. The
  // file stays closed afterwards.
  static std::string Contents(TextFile& file) {
    const std::string name = file.name();
    file.Close();
    return testing::ReadWholeFile(name);
  }

  TextFile chk_{"der.chk"};
  // Parameter values handed to InitialiseModel by Project; the difference test moves copies of
  // them and leaves this one as the centre.
  TPVector theta_;
};

// ----- Choice of the method -----

TEST_F(DerivativesTest, ThePhaseStartChoosesTheMethodAndNamesIt) {
  // The first letter is left off because it depends on what comes before: the cases add "P" at the
  // start of a line, or a lower-case "p" after the remark on the ignored specification.
  const std::string crude1 = "artial derivatives are estimated with the crude Monte Carlo method.";
  const std::string crude3 =
      "artial derivatives (and hence, standard errors) are estimated with the crude Monte Carlo method.";
  // The likelihood methods do not estimate by differences of simulations.
  const std::string chains1 = "Partial derivatives are estimated from the information of the sampled chains.";
  const std::string chains3 =
      "Partial derivatives (and hence, standard errors) are estimated from the information of the sampled chains.";
  // One row of the table. `given` and `force` are the inputs to the choice, `adjust` changes the
  // specification or a global just before the phase starts, and `score` and `line` are the
  // expected method and report text. `adjust` is a plain function pointer, so its lambdas cannot
  // capture anything.
  struct Case {
    const char* what;
    int phase;
    bool force;
    bool given;
    void (*adjust)(ModelSpecification&);
    bool score;
    std::string line;
  };
  const auto none = [](ModelSpecification&) {};
  const Case cases[] = {
      {"phase 1, forced", 1, true, false, none, false, "P" + crude1},
      {"phase 3, forced over a score code", 3, true, true, none, false,
       "Ignoring specification in the .MO-file, p" + crude3},
      {"phase 3, no score code", 3, false, false, none, false, "P" + crude3},
      {"one observation", 3, false, true, [](ModelSpecification& s) { s.NumberOfWaves = 1; }, false, "P" + crude3},
      {"symmetric", 3, false, true, [](ModelSpecification& s) { s.Symmetric = true; }, false, "P" + crude3},
      {"model type 2", 1, false, true, [](ModelSpecification& s) { s.ModelType = 2; }, false, "P" + crude1},
      {"model type 3", 3, false, true, [](ModelSpecification& s) { s.ModelType = 3; }, false, "P" + crude3},
      {"homogeneity test", 3, false, true, [](ModelSpecification&) { ProjectGlobals.TestCode = 11; }, false,
       "P" + crude3},
      {"maximum likelihood", 3, false, true, [](ModelSpecification& s) { s.Maxlike = true; }, false, chains3},
      {"maximum likelihood, phase 1", 1, true, true, [](ModelSpecification& s) { s.Maxlike = true; }, false,
       chains1},
      {"Bayesian", 3, false, true, [](ModelSpecification& s) { s.Bayesian = true; }, false, chains3},
      {"score, phase 3", 3, false, true, none, true,
       "Partial derivatives (and hence, standard errors) are estimated with the score function method."},
      {"score, phase 1", 1, false, true, none, true,
       "Partial derivatives are estimated with the score function method."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, since `adjust` leaves its mark on the specification.
    ModelSpecification spec = Project(5, 2, 0);
    // The homogeneity case sets this global to 11; without the reset the cases after it would be
    // pushed to the crude method too.
    ProjectGlobals.TestCode = 0;
    ProjectGlobals.DerivativeCodeGiven = c.given;
    c.adjust(spec);
    TextFile text("phase.txt");
    text.Rewrite();
    InitialisePhaseDerivatives(spec, text, c.phase, 7, 3, c.force);
    EXPECT_EQ(Contents(text), "Phase " + std::to_string(c.phase) + ":\r\n" + c.line + "\r\n");
    EXPECT_EQ(spec.ScoreMethod, c.score);
    // CrudeDerivatives is the exact opposite of ScoreMethod, even for the likelihood cases, whose
    // report line speaks of sampled chains.
    EXPECT_EQ(spec.CrudeDerivatives, !c.score);
    if (c.score) {
      // With 7 runs and 3 parameters the tables have 7 + 1 rows, and a row holds 3 * 3 + 1 = 10
      // products or 3 + 1 = 4 scores. This is an ASSERT because the next lines index row 7.
      ASSERT_EQ(ModelCore.RunScoreProducts.size(), 8u);
      EXPECT_EQ(ModelCore.RunScoreProducts[7].size(), 10u);
      EXPECT_EQ(ModelCore.RunScores[7].size(), 4u);
      EXPECT_EQ(ModelCore.RunStatistics[7].size(), 4u);
      EXPECT_EQ(spec.RunScore.size(), 4u);
      EXPECT_EQ(spec.ChangeContributions.extents(), (DenseArray<double, 3>::Extents{7, 501, 6}));
      // One row for the network and one more for each behaviour variable, here none; the 6 columns
      // are the 5 actors plus the unused slot 0.
      EXPECT_EQ(spec.ActorRates.extents(), (DenseArray<double, 2>::Extents{1, 6}));
    }
    // Project loads new data on the next pass, so the global arrays are released first.
    DataArrays.reset();
  }
}

// ----- The acceptance criterion: scores have mean 0, and the derivative
// matrix agrees with differences of simulations -----

TEST_F(DerivativesTest, ScoresHaveMeanZeroAndGiveTheDerivativesOfTheExpectedStatistics) {
  ModelSpecification spec = Project(8, 2, 0);
  const int p = spec.NumberOfStatistics;
  // One period rate, density and reciprocity. The array of moments below is sized for exactly this
  // count.
  ASSERT_EQ(p, 3);
  const int runs = 2000;
  ScorePhase(spec, runs, 4711);

  ExpectScoresHaveMeanZero(p, runs);

  // The plain estimate with its standard error per entry.
  Moments plain[4][4];
  for (int a = 1; a <= p; ++a) {
    for (int b = 1; b <= p; ++b) {
      std::vector<double> products;
      for (int r = 1; r <= runs; ++r) products.push_back(ModelCore.RunScoreProducts[r][(b - 1) * p + a]);
      // A row stores the p x p products column after column: statistic a and parameter b are at (b
      // - 1) * p + a, so with p = 3 the pair a = 2, b = 3 is at 8.
      plain[a][b] = MomentsOf(products);
    }
  }
  ProjectGlobals.DerivativeCode = 1;
  TPMatrix D;
  EstimateDerivatives(spec, p, chk_, out_, D);
  // The estimator switches score collection off, so the simulations below are ordinary ones.
  EXPECT_FALSE(spec.ScoreMethod);

  // Central differences with common random numbers.
  const double h = 0.1;
  const int difference_runs = 600;
  for (int b = 1; b <= p; ++b) {
    std::vector<std::vector<double>> differences(static_cast<std::size_t>(p) + 1);
    for (int r = 1; r <= difference_runs; ++r) {
      TPVector up = theta_;
      TPVector down = theta_;
      up[b] += h;
      down[b] -= h;
      // Both directions start from the same seed, which makes most of the noise cancel in the
      // difference. Two variables are needed because each simulation advances its own.
      int32_t seed_up = 100 + r;
      int32_t seed_down = 100 + r;
      const TPVector s_up = Simulate(spec, up, seed_up);
      const TPVector s_down = Simulate(spec, down, seed_down);
      // The points theta + h and theta - h lie 2h = 0.2 apart, so a difference of 0.5 in a
      // statistic counts as a derivative of 2.5.
      for (int a = 1; a <= p; ++a) differences[a].push_back((s_up[a] - s_down[a]) / (2 * h));
    }
    for (int a = 1; a <= p; ++a) {
      const Moments fd = MomentsOf(differences[a]);
      // The two estimates come from separate simulations, so their squared errors add: standard
      // errors of 0.3 and 0.4 combine to 0.5 and allow a gap of 2.0.
      const double tolerance = 4 * std::hypot(plain[a][b].standard_error, fd.standard_error);
      SCOPED_TRACE("statistic " + std::to_string(a) + ", parameter " + std::to_string(b));
      // With code 1 the matrix is the plain mean of the products, so only rounding may separate
      // the two. The comparison with the finite differences is the statistical one.
      EXPECT_NEAR(D[a][b], plain[a][b].mean, 1e-9 * (1 + std::fabs(D[a][b])));
      EXPECT_NEAR(D[a][b], fd.mean, tolerance);
    }
  }
}

// With a behaviour variable and two periods, every interval of simulated time
// enters the rate scores of every variable once: all scores have mean 0.
TEST_F(DerivativesTest, ScoresWithABehaviourVariableAndTwoPeriodsHaveMeanZero) {
  ModelSpecification spec = Project(6, 3, 1, 11);
  const int p = spec.NumberOfStatistics;
  ASSERT_EQ(p, 7);  // 2 + 2 period rates, density, reciprocity, tendency
  const int runs = 1500;
  ScorePhase(spec, runs, 99);
  ExpectScoresHaveMeanZero(p, runs);
}

// ----- The per-step routines -----

TEST_F(DerivativesTest, ANetworkStepScoresTheChosenContributionMinusItsExpectation) {
  ModelSpecification spec = Project(4, 2, 0);
  ProjectGlobals.DerivativeCodeGiven = true;
  InitialisePhaseDerivatives(spec, log_, 3, 2, 3, false);
  // Parameters: the period rate (1), density (2), reciprocity (3).
  const double density[] = {0, 0.5, -1.0, 2.0, 3.0};
  const double reciprocity[] = {0, 7.0, 1.0, 0.0, -1.0};
  for (int j = 1; j <= 4; ++j) {
    spec.ChangeContributions(2, 1, j) = density[j];
    spec.ChangeContributions(2, 2, j) = reciprocity[j];
  }
  const std::vector<double> probabilities = {0, 0.1, 0.2, 0.3, 0.4};
  // Actor 1 keeps its ties: its own entry does not count.
  NetworkStepScores(spec, probabilities, 1, 1);
  EXPECT_DOUBLE_EQ(spec.RunScore[1], 0.0);
  // The expectation is -0.2 + 0.6 + 1.2 = 1.6. Nothing was changed, so the chosen contribution is
  // 0 and the score is -1.6.
  EXPECT_DOUBLE_EQ(spec.RunScore[2], -(-1.0 * 0.2 + 2.0 * 0.3 + 3.0 * 0.4));
  EXPECT_DOUBLE_EQ(spec.RunScore[3], -(1.0 * 0.2 + 0.0 * 0.3 - 1.0 * 0.4));
  // Step scores add up in RunScore, so they are cleared before the second choice is examined.
  ResetScores(spec, 3);
  NetworkStepScores(spec, probabilities, 1, 3);
  // Choosing actor 3 adds its contribution: 2.0 - 1.6 = 0.4 for density, and 0.0 + 0.2 = 0.2 for
  // reciprocity.
  EXPECT_DOUBLE_EQ(spec.RunScore[2], 2.0 - (-1.0 * 0.2 + 2.0 * 0.3 + 3.0 * 0.4));
  EXPECT_DOUBLE_EQ(spec.RunScore[3], 0.0 - (1.0 * 0.2 + 0.0 * 0.3 - 1.0 * 0.4));
}

// Sets one pair of contributions and scores it for both variables: the same entries are read
// whichever variable moves, and only the parameter that receives the score differs.
TEST_F(DerivativesTest, ABehaviourStepScoresOnlyItsOwnVariable) {
  ModelSpecification spec = Project(4, 2, 2);
  ProjectGlobals.DerivativeCodeGiven = true;
  const int p = spec.NumberOfStatistics;
  ASSERT_EQ(p, 7);  // three rates, density, reciprocity, two tendencies
  InitialisePhaseDerivatives(spec, log_, 3, 2, p, false);
  // The last index is the change minus 1: change 1 (down) reads slot 0, change 2 (stay) slot 1 and
  // change 3 (up) slot 2. Staying contributes 0.
  spec.ChangeContributions(5, 1, 0) = -1.5;  // tendency, a step down
  spec.ChangeContributions(5, 1, 2) = 2.5;   // a step up
  const std::vector<double> probabilities = {0, 0.2, 0.5, 0.3};
  // This is -0.3 + 0.75 = 0.45, so the expected scores are -1.95 for a step down, -0.45 for
  // staying and 2.05 for a step up.
  const double expected = -1.5 * 0.2 + 2.5 * 0.3;
  const struct {
    int change;
    double chosen;
  } cases[] = {{1, -1.5}, {2, 0.0}, {3, 2.5}};
  for (const auto& c : cases) {
    for (const int v : {1, 2}) {
      ResetScores(spec, p);
      BehaviorStepScores(spec, probabilities, v, c.change);
      for (int b = 1; b <= p; ++b) {
        // Parameters 1 to 3 are rates, 4 and 5 density and reciprocity, which leaves 6 and 7 for
        // the tendencies of variables 1 and 2.
        const bool own = b == 5 + v;  // tendency of variable v
        EXPECT_DOUBLE_EQ(spec.RunScore[b], own ? c.chosen - expected : 0.0)
            << "change " << c.change << " v " << v << " b " << b;
      }
    }
  }
}

TEST_F(DerivativesTest, RateScoresTakeTheWaitingTimeOfEveryStepAndTheRestOfThePeriod) {
  ModelSpecification spec = Project(3, 2, 1);
  ProjectGlobals.DerivativeCodeGiven = true;
  InitialisePhaseDerivatives(spec, log_, 3, 2, 5, false);
  // Parameters: network rate (1), behaviour rate (2).
  const double network[] = {0, 1.0, 2.0, 4.0};
  const double behavior[] = {0, 0.5, 0.5, 1.0};
  for (int j = 1; j <= 3; ++j) {
    spec.ActorRates(0, j) = network[j];
    spec.ActorRates(1, j) = behavior[j];
  }
  // With actor 3 unable to change, the total rates are 1 + 2 = 3 for the network and 0.5 + 0.5 = 1
  // for the behaviour variable.
  spec.CanChangeNetwork[1] = spec.CanChangeNetwork[2] = true;
  spec.CanChangeNetwork[3] = false;  // leaves both sums
  SetBasicRateStatistics(spec);
  // The second argument names the variable that changed, 0 for the network. Both rate routines
  // have to be called at each step, because the time that passed counts against every variable's
  // rate and only the changing one gains 1.
  NetworkRateScores(spec, 0, 0.25, 2);
  BehaviorRateScores(spec, 0, 0.25, 2);
  EXPECT_DOUBLE_EQ(spec.RunScore[1], 1.0 - 0.25 * 3.0);
  EXPECT_DOUBLE_EQ(spec.RunScore[2], -0.25 * 1.0);
  NetworkRateScores(spec, 1, 0.5, 1);
  BehaviorRateScores(spec, 1, 0.5, 1);
  // The behaviour step adds no gain to the network rate, only its waiting time: 1 - 0.75 - 1.5 =
  // -1.25. The behaviour rate ends at -0.25 + 1 - 0.5 = 0.25.
  EXPECT_DOUBLE_EQ(spec.RunScore[1], 1.0 - 0.25 * 3.0 - 0.5 * 3.0);
  EXPECT_DOUBLE_EQ(spec.RunScore[2], -0.25 * 1.0 + 1.0 - 0.5 * 1.0);

  // The period ends 0.3 after the last change, of whichever variable.
  ResetScores(spec, 5);
  spec.CurrentPeriod = 1;
  // A period has length 1 and the later of the two times decides, so 1 - 0.7 = 0.3 is left for
  // both variables. Using the network's own 0.4 would charge the span up to 0.7 twice.
  spec.LastChangeTimes(0, 1) = 0.4;
  spec.LastChangeTimes(1, 1) = 0.7;
  EndOfPeriodRateScores(spec);
  // Compared with a tolerance because 1 - 0.7 is not exactly 0.3 in binary.
  EXPECT_NEAR(spec.RunScore[1], -0.3 * 3.0, 1e-15);
  EXPECT_NEAR(spec.RunScore[2], -0.3 * 1.0, 1e-15);
}

TEST_F(DerivativesTest, TheRateRoutinesKeepTheValueOfEachIncludedRateEffect) {
  ModelSpecification spec = Project(5, 2, 1);
  // M is the number of observations. The M - 1 period rates take the first positions, so the first
  // effect that depends on the actor is at M.
  const int M = 2;
  for (const int k : {M, M + 2, M + 3}) spec.RateIncluded[k] = true;  // out-degree, reciprocity, 1/(out-degree + 1)
  // Offset of the behaviour variable's rate effects, which share the first layer of
  // ChangeContributions with those of the network.
  const int b = NetworkRateEffectCount(spec);
  spec.RateIncluded[b + M + 1] = true;  // the behaviour rate's in-degree effect
  ProjectGlobals.DerivativeCodeGiven = true;
  InitialisePhaseDerivatives(spec, log_, 3, 2, 6, false);
  spec.CurrentPeriod = 1;
  // StartPeriod and PrecomputeRates come before the lambdas, whose recorded values are compared
  // below with the degrees of the period's starting network.
  StartPeriod(spec, 1);
  PrecomputeRates(spec);
  bool error = false;
  for (int i = 1; i <= 5; ++i) {
    NetworkLambda(spec, i, error, out_, log_);
    BehaviorLambda(spec, i, 1, error, out_, log_);
    SCOPED_TRACE("actor " + std::to_string(i));
    EXPECT_EQ(spec.ChangeContributions(1, M, i), spec.OutDegree[i]);
    EXPECT_EQ(spec.ChangeContributions(1, M + 1, i), 0.0);  // not included
    EXPECT_EQ(spec.ChangeContributions(1, M + 2, i), spec.ReciprocatedDegree[i]);
    // The 1 in the divisor keeps the value finite for an actor without ties: out-degree 0 gives 1
    // and out-degree 3 gives 0.25.
    EXPECT_DOUBLE_EQ(spec.ChangeContributions(1, M + 3, i), 1.0 / (spec.OutDegree[i] + 1));
    EXPECT_EQ(spec.ChangeContributions(1, b + M + 1, i), spec.InDegree[i]);
  }
}

// ----- Per-run storage -----

TEST_F(DerivativesTest, ARunStoresCentredProductsColumnAfterColumnAndNeverPastItsTables) {
  ModelSpecification spec = Project(4, 2, 0);
  ProjectGlobals.DerivativeCodeGiven = true;
  InitialisePhaseDerivatives(spec, log_, 3, 2, 2, false);
  // The deviations from these targets are 4 - 1 = 3 and 15 - 10 = 5; they differ so that a swapped
  // row and column would be noticed.
  spec.Targets[1] = 1.0;
  spec.Targets[2] = 10.0;
  TPVector statistics;
  statistics[1] = 4.0;
  statistics[2] = 15.0;
  spec.RunScore = {0, 0.5, -2.0};
  // The tables are sized for 2 runs. Row 0 exists in memory but is no run, so it must be refused
  // just like 3 and -1, leaving all products at 0 and the centred flag unset.
  for (const int outside : {0, 3, -1}) {
    spec.RunNumber = outside;
    StoreRunScores(spec, 2, statistics, ModelCore.RunScoreProducts);
    EXPECT_FALSE(spec.StatisticsCentered);
  }
  EXPECT_EQ(ModelCore.RunScoreProducts.size(), 3u);
  for (const auto& row : ModelCore.RunScoreProducts) {
    for (const double x : row) EXPECT_EQ(x, 0.0);
  }
  spec.RunNumber = 2;
  StoreRunScores(spec, 2, statistics, ModelCore.RunScoreProducts);
  EXPECT_TRUE(spec.StatisticsCentered);
  // Parameter 1 comes first with both statistics (1.5, 2.5), then parameter 2 (-6, -10).
  EXPECT_EQ(ModelCore.RunScoreProducts[2], (R_Ar{0, 3.0 * 0.5, 5.0 * 0.5, 3.0 * -2.0, 5.0 * -2.0}));
  EXPECT_EQ(ModelCore.RunScores[2], (R_Ar{0, 0.5, -2.0}));
  // The statistics are kept as simulated; only the products use the deviations from the targets.
  EXPECT_EQ(ModelCore.RunStatistics[2], (R_Ar{0, 4.0, 15.0}));
}

// ----- The estimator -----

class EstimatorTest : public DerivativesTest {
 protected:
  // R runs of p parameters whose products are the affine function
  // c + G0 score of the scores: the control variates then explain all of the
  // products' variation and the estimate is exactly c.
  void AffineRuns(ModelSpecification& spec, int p, const std::vector<std::vector<double>>& scores,
                  const std::vector<double>& c, const std::vector<std::vector<double>>& G0) {
    const int R = static_cast<int>(scores.size());
    ProjectGlobals.DerivativeCodeGiven = true;
    InitialisePhaseDerivatives(spec, log_, 3, R, p, false);
    for (int r = 1; r <= R; ++r) {
      for (int k = 1; k <= p * p; ++k) {
        // k is the position of a matrix entry in a row, so c[k] and the coefficients G0[k]
        // describe one entry (a, b) with k = (b - 1) * p + a.
        double x = c[static_cast<std::size_t>(k)];
        for (int b = 1; b <= p; ++b)
          x += G0[static_cast<std::size_t>(k)][static_cast<std::size_t>(b)] * scores[r - 1][b];
        ModelCore.RunScoreProducts[r][k] = x;
      }
      for (int b = 1; b <= p; ++b) {
        ModelCore.RunScores[r][b] = scores[r - 1][b];
        // Any known values will do, since they only feed the reported averages: over 5 runs the
        // mean of r is 3, which gives 13 and 23.
        ModelCore.RunStatistics[r][b] = 10.0 * b + r;
      }
    }
    // The state a finished score phase would leave. The estimator takes the number of runs and the
    // wording of its first report line from these two, and callers may overwrite them.
    spec.RunNumber = R;
    spec.StatisticsCentered = true;
  }

  // The column means are 6 / 5 = 1.2 and 2 / 5 = 0.4, the numbers used in the expected values
  // below.
  const std::vector<std::vector<double>> scores_ = {
      {0, 1.0, 0.5}, {0, -0.5, 2.0}, {0, 2.0, 1.0}, {0, 0.5, -1.5}, {0, 3.0, 0.0}};
  // In matrix form the columns are (1, 2) and (3, 4), so c_[2] is entry (2, 1) and c_[3] is entry
  // (1, 2).
  const std::vector<double> c_ = {0, 1.0, 2.0, 3.0, 4.0};
  const std::vector<std::vector<double>> G0_ = {{}, {0, 0.5, 1.0}, {0, -1.0, 0.25}, {0, 2.0, 0.0}, {0, 0.0, -0.75}};
};

TEST_F(EstimatorTest, WithCode1TheEstimateIsTheMeanOfTheProductsAndOneLineIsWritten) {
  ModelSpecification spec = Project(4, 2, 0);
  AffineRuns(spec, 2, scores_, c_, G0_);
  ProjectGlobals.DerivativeCode = 1;
  TPMatrix D;
  EstimateDerivatives(spec, 2, chk_, out_, D);
  // Mean scores 1.2 and 0.4; entry (a, b) at (b - 1) p + a.
  EXPECT_NEAR(D[1][1], 1.0 + 0.5 * 1.2 + 1.0 * 0.4, 1e-12);
  EXPECT_NEAR(D[2][1], 2.0 - 1.0 * 1.2 + 0.25 * 0.4, 1e-12);
  EXPECT_NEAR(D[1][2], 3.0 + 2.0 * 1.2, 1e-12);
  EXPECT_NEAR(D[2][2], 4.0 - 0.75 * 0.4, 1e-12);
  EXPECT_FALSE(spec.ScoreMethod);
  EXPECT_EQ(Contents(chk_), "\r\nDerivative estimator 1 used (statistics centered).\r\n\r\n");
  EXPECT_EQ(Contents(out_), "");
}

TEST_F(EstimatorTest, WithCode2TheScoresAreControlVariates) {
  ModelSpecification spec = Project(4, 2, 0);
  AffineRuns(spec, 2, scores_, c_, G0_);
  // Changes only the wording in the report, "not centered"; the stored products stay as they are.
  spec.StatisticsCentered = false;
  ProjectGlobals.DerivativeCode = 2;
  TPMatrix D;
  EstimateDerivatives(spec, 2, chk_, out_, D);
  // The regression finds G0_, and removing G0_ times the mean scores from the plain 2.0 leaves 2.0
  // - 0.6 - 0.4 = 1.0, the constant itself.
  EXPECT_NEAR(D[1][1], 1.0, 1e-12);
  EXPECT_NEAR(D[2][1], 2.0, 1e-12);
  EXPECT_NEAR(D[1][2], 3.0, 1e-12);
  EXPECT_NEAR(D[2][2], 4.0, 1e-12);
  // The plain matrix is printed with statistics as rows and parameters as columns, so 5.4000 in
  // the first row is D[1][2].
  EXPECT_EQ(Contents(chk_),
            "\r\nDerivative estimator 2 used (statistics not centered).\r\n\r\n"
            "Initial, plain derivative estimate without variance reduction method:\r\n\r\n"
            "     2.0000     5.4000\r\n"
            "     0.9000     3.7000\r\n"
            "\r\nAverage score:    1.2000000000   0.4000000000\r\n"
            "\r\nAverage statistic:   13.0000000000  23.0000000000\r\n\r\n"
            "Advanced derivative estimate with variance reduction method\r\n"
            "using the complete-data score as control variate(s):\r\n\r\n");
}

TEST_F(EstimatorTest, WithCode3AStoredMinimizerReplacesTheRegression) {
  // The pass without the file has to come first, because a written file stays in place for later
  // passes. It holds p * p = 4 lines of p = 2 coefficients; text after the second number is
  // ignored.
  for (const bool stored : {false, true}) {
    SCOPED_TRACE(stored ? "with der"
                          "Min.in"
                        : "without the file");
    ModelSpecification spec = Project(4, 2, 0);
    AffineRuns(spec, 2, scores_, c_, G0_);
    // A minimizer of zeros leaves the plain estimate.
    if (stored) testing::WriteWholeFile("derMin.in", "0 0\r\n0 0 extra text\r\n0.0 0\r\n0 0\r\n");
    ProjectGlobals.DerivativeCode = 3;
    TPMatrix D;
    EstimateDerivatives(spec, 2, chk_, out_, D);
    EXPECT_NEAR(D[1][1], stored ? 1.0 + 0.5 * 1.2 + 1.0 * 0.4 : 1.0, 1e-12);
    EXPECT_NEAR(D[2][2], stored ? 4.0 - 0.75 * 0.4 : 4.0, 1e-12);
    const std::string chk = Contents(chk_);
    EXPECT_EQ(chk.find("\r\nMinimizer: user input.\r\n") != std::string::npos, stored);
    chk_.Rewrite();
    DataArrays.reset();
  }
}

// A minimizer with a value that no regression gives is not used: the
// estimated one stands, with a warning in the report and the algorithm log.
TEST_F(EstimatorTest, WithCode3AMinimizerBeyondUseIsReplacedByTheEstimatedOne) {
  // The first value is finite but huge; the second shows that the limit applies to the size of a
  // number regardless of its sign.
  for (const char* value : {"1e308", "-2e6"}) {
    SCOPED_TRACE(value);
    // Clears RefusedMinimizer, so that the check at the end of each pass cannot succeed on the
    // message of the pass before.
    ModelCore.reset();
    ModelSpecification spec = Project(4, 2, 0);
    AffineRuns(spec, 2, scores_, c_, G0_);
    // The bad value is in the line for entry (1, 2) only, yet the whole file is refused: using its
    // zeros for entry (1, 1) would give 2.0 instead of the 1.0 expected below.
    testing::WriteWholeFile("derMin.in", std::string("0 0\r\n0 0\r\n") + value + " 0\r\n0 0\r\n");
    ProjectGlobals.DerivativeCode = 3;
    TPMatrix D;
    EstimateDerivatives(spec, 2, chk_, out_, D);
    // As without the file: the regression's minimizer.
    EXPECT_NEAR(D[1][1], 1.0, 1e-12);
    EXPECT_NEAR(D[2][2], 4.0, 1e-12);
    const std::string chk = Contents(chk_);
    EXPECT_EQ(chk.find("Minimizer: user input."), std::string::npos);
    EXPECT_NE(chk.find("W A R N I N G: derMin.in holds a value that is no number of at most 1000000"),
              std::string::npos)
        << chk;
    EXPECT_NE(Contents(out_).find("W A R N I N G: derMin.in holds a value"), std::string::npos);
    EXPECT_NE(ModelCore.RefusedMinimizer.find("derMin.in"), std::string::npos);
    chk_.Rewrite();
    out_.Rewrite();
    DataArrays.reset();
  }
}

TEST_F(EstimatorTest, AShortMinimizerFileIsAnErrorNamingTheFile) {
  ModelSpecification spec = Project(4, 2, 0);
  AffineRuns(spec, 2, scores_, c_, G0_);
  testing::WriteWholeFile("derMin.in", "0 0\r\n0 0\r\n0 0\r\n");
  ProjectGlobals.DerivativeCode = 3;
  TPMatrix D;
  try {
    EstimateDerivatives(spec, 2, chk_, out_, D);
    // Reached only if nothing was thrown. An exception of another type passes the handler and also
    // fails the test.
    FAIL() << "no error";
  } catch (const platform::IoError& e) {
    EXPECT_NE(e.file().find("derMin.in"), std::string::npos);
    EXPECT_EQ(e.line(), 4);
  }
}

TEST_F(EstimatorTest, ANonPositiveDiagonalIsNeutralisedAndReportedInBothFiles) {
  ModelSpecification spec = Project(4, 2, 0);
  // Products with mean (a, b): (1,1) 2, (2,1) 1, (1,2) 1, (2,2) exactly 0.
  AffineRuns(spec, 2, {{0, 1.0, 1.0}, {0, -1.0, -1.0}}, {0, 2.0, 1.0, 1.0, 0.0},
             {{}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
  ProjectGlobals.DerivativeCode = 1;
  TPMatrix D;
  EstimateDerivatives(spec, 2, chk_, out_, D);
  // The matrix {2, 1; 1, 0} becomes {2, 0; 0, 1}: row and column 2 are cleared and the diagonal
  // set to 1, which keeps the matrix invertible. The exact 0 shows that the limit itself counts as
  // non-positive.
  EXPECT_EQ(D[1][1], 2.0);
  EXPECT_EQ(D[1][2], 0.0);
  EXPECT_EQ(D[2][1], 0.0);
  EXPECT_EQ(D[2][2], 1.0);
  EXPECT_EQ(Contents(chk_),
            "\r\nDerivative estimator 1 used (statistics centered).\r\n\r\n"
            "W A R N I N G: diagonal value 2 is non-positive...corresponding derivatives deleted.\r\n\r\n");
  EXPECT_EQ(Contents(out_),
            "\r\nW A R N I N G: standard error for estimate 2 below is unreliable...see file der.chk.\r\n");
}

TEST_F(EstimatorTest, BasicRatesDoNotActOnEachOther) {
  // Two periods and a behaviour variable: parameters 1, 2 are the network's
  // period rates, 3, 4 the behaviour variable's, then density, reciprocity,
  // tendency.
  ModelSpecification spec = Project(4, 3, 1);
  const int p = 7;
  std::vector<double> c(p * p + 1, 0.0);
  // Each entry gets its own value above 0, so a misplaced one is recognised and no diagonal value
  // triggers the replacement for non-positive ones.
  for (int k = 1; k <= p * p; ++k) c[static_cast<std::size_t>(k)] = 1.0 + k;
  std::vector<std::vector<double>> G0(p * p + 1, std::vector<double>(p + 1, 0.0));
  std::vector<std::vector<double>> scores = {std::vector<double>(p + 1, 1.0), std::vector<double>(p + 1, -1.0)};
  AffineRuns(spec, p, scores, c, G0);
  ProjectGlobals.DerivativeCode = 1;
  TPMatrix D;
  EstimateDerivatives(spec, p, chk_, out_, D);
  for (int a = 1; a <= p; ++a) {
    for (int b = 1; b <= p; ++b) {
      // Covers pairs of periods as well as pairs of a network and a behaviour rate. Entry (3, 1)
      // would be 4 but must be 0, while (1, 5) keeps 1 + 28 + 1 = 30.
      const bool zeroed = a != b && a <= 4 && b <= 4;
      EXPECT_EQ(D[a][b], zeroed ? 0.0 : 1.0 + (b - 1) * p + a) << a << "," << b;
    }
  }
}

TEST_F(EstimatorTest, OnlyTheRunsTheTablesWereSizedForCount) {
  ModelSpecification spec = Project(4, 2, 0);
  AffineRuns(spec, 2, scores_, c_, G0_);
  // The tables hold 5 runs. The estimator must limit itself to these, as going by the run number
  // would read rows that do not exist.
  spec.RunNumber = 50;
  ProjectGlobals.DerivativeCode = 2;
  TPMatrix D;
  EstimateDerivatives(spec, 2, chk_, out_, D);
  EXPECT_NEAR(D[1][1], 1.0, 1e-12);
  EXPECT_NEAR(D[2][2], 4.0, 1e-12);
}

}  // namespace
}  // namespace malvexa
