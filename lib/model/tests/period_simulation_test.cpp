#include "lib/model/period_simulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "lib/model/gains.h"
#include "lib/model/model_workspace.h"
#include "lib/model/period_start.h"
#include "lib/model/revise_definition.h"
#include "lib/model/seeds.h"
#include "lib/model/state_statistics.h"
#include "lib/model/statistics_list.h"
#include "lib/model/tests/model_test_support.h"
#include "lib/project/generator_slots.h"
#include "lib/project/parameter_tables.h"
#include "lib/project/project_attach.h"

namespace malvexa {
namespace {

class PeriodSimulationTest : public testing::ModelCoreTest {
 protected:
  PeriodSimulationTest() : ModelCoreTest("sim") {}

  // n actors, M waves; with same_waves every wave holds the first one.
  // With a behaviour variable (values 0..4) the simulation conditions on it.
  ModelSpecification Project(int n, int waves, bool conditional, bool same_waves = false, unsigned seed = 9,
                             int behavior = 0) {
    ModelSpecification spec = testing::NewProject("sim", n, waves, behavior);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    // Each wave's value one step at most from the last one's.
    for (int m = 1; m <= waves; ++m)
      for (int i = 1; i <= n; ++i)
        for (int k = 1; k <= behavior; ++k) {
          const int last = m == 1 ? 2 : static_cast<int>(DataArrays.ChangingCovars(i, k, m - 1));
          DataArrays.ChangingCovars(i, k, m) = std::clamp(last + static_cast<int>(rng() % 3) - 1, 0, 4);
        }
    if (behavior > 0) {
      spec.ConditioningNetworkVariable = 0;
      spec.ConditioningActionVariable = 1;
    }
    for (int m = 1; m <= waves; ++m)
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
          if (i == j) continue;
          if (same_waves && m > 1) {
            SetObservedTie(i, j, m, ObservedTie(i, j, 1));
          } else {
            SetObservedTie(i, j, m, u(rng) < 0.25);
          }
        }
    PrepareData(spec, out_);
    spec.Cconditional = conditional;
    spec.ObjectiveIncluded[1] = spec.ObjectiveIncluded[2] = true;
    spec.ObjectiveValues[1] = -1.0;
    spec.ObjectiveValues[2] = 0.8;
    for (int m = 1; m < waves; ++m) spec.RateValues[m] = std::log(3.0);
    for (int m = 1; m < waves && behavior > 0; ++m) spec.RateValues[NetworkRateEffectCount(spec) + m] = std::log(2.0);
    bool error = false;
    ReviseDefinition(spec, error, out_, log_);
    InitialiseModel(spec, theta_, out_, log_);
    MakeStatisticsList(spec, out_, log_);
    return spec;
  }

  struct Result {
    TPVector statistics;
    PeriodTimes times{};
    bool reached = false;
    int32_t seed = 0;
    bool error = false;
  };
  Result Simulate(ModelSpecification& spec, int32_t seed) {
    Result r;
    r.seed = seed;
    std::string message;
    SimulateStatistics(spec, theta_, false, r.statistics, r.times, r.reached, r.seed, r.error, message, out_, log_);
    EXPECT_FALSE(r.error) << message;
    return r;
  }

  TPVector theta_;
};

TEST_F(PeriodSimulationTest, TheSameSeedGivesTheSameStatisticsAndSeed) {
  for (const bool conditional : {false, true}) {
    for (const int waves : {2, 4}) {
      ModelSpecification spec = Project(10, waves, conditional);
      const Result a = Simulate(spec, 31337);
      const Result b = Simulate(spec, 31337);
      EXPECT_EQ(a.statistics, b.statistics);
      EXPECT_EQ(a.seed, b.seed);
      EXPECT_EQ(a.times, b.times);
      const Result c = Simulate(spec, a.seed);
      EXPECT_NE(c.seed, a.seed);
      DataArrays.reset();
      Generators().reset();
    }
  }
}

// Under changing composition a run must not depend on the runs before it:
// the runs of one iteration (the main one and those of the derivative
// estimation, at other parameters) would otherwise hand their outcome on
// through the ties of actors not yet joined. The same seed and parameters
// give the same run whatever ran in between.
TEST_F(PeriodSimulationTest, UnderChangingCompositionARunDoesNotDependOnTheRunBefore) {
  for (const int waves : {2, 4}) {
    SCOPED_TRACE(waves);
    ModelSpecification spec = Project(10, waves, false);
    for (int i = 1; i <= 10; ++i) DataArrays.CompositionTimes[i] = {0.0001, waves + 0.9999};
    DataArrays.CompositionTimes[10] = {1.6, waves + 0.9999};  // joins late in the first period
    DataArrays.CompositionTimes[7] = {waves - 0.5, waves + 0.9999};  // joins in the last period
    DataArrays.CompositionTimes[3] = {0.0001, waves - 0.7};  // leaves in the last period
    spec.CompositionChange = true;
    spec.CompositionChangeCode = 1;
    bool error = false;
    InitialiseComposition(spec, error, out_, log_);
    ASSERT_FALSE(error);

    const Result first = Simulate(spec, 4242);
    const TPVector kept = theta_;
    for (int k = 1; k <= pmax; ++k) theta_[k] += 0.5;  // more and faster change in between
    Simulate(spec, 777);
    theta_ = kept;
    const Result again = Simulate(spec, 4242);
    EXPECT_GT(first.statistics[1], 0);
    for (int k = 1; k <= pmax; ++k) EXPECT_EQ(first.statistics[k], again.statistics[k]) << "statistic " << k;
    EXPECT_EQ(first.times, again.times);
    DataArrays.reset();
    Generators().reset();
  }
}

TEST_F(PeriodSimulationTest, UnconditionalPeriodsEndAtTimeOne) {
  ModelSpecification spec = Project(8, 3, false);
  const Result r = Simulate(spec, 5);
  EXPECT_TRUE(r.reached);
  EXPECT_EQ(r.times[1], 1.0);
  EXPECT_EQ(r.times[2], 1.0);
}

TEST_F(PeriodSimulationTest, ConditionalPeriodsEndAtTheObservedDistance) {
  ModelSpecification spec = Project(8, 3, true);
  const Result r = Simulate(spec, 5);
  EXPECT_TRUE(r.reached);
  // The state of the last period is as far from its start as observed.
  EXPECT_EQ(spec.SimulatedDistance, spec.NetworkDistances[1][2]);
  EXPECT_GT(r.times[1], 0.0);
}

// Conditioning on a behaviour variable: each period ends when the behaviour
// is as far from its start as observed, the network changing at its own rate
// meanwhile; the behaviour's basic rate is 0 during the run and restored after.
TEST_F(PeriodSimulationTest, ConditionalOnBehaviourEndsAtTheObservedBehaviourDistance) {
  ModelSpecification spec = Project(8, 3, true, false, 9, 1);
  const int behaviour_rate = NetworkRateEffectCount(spec) + 2;
  ASSERT_FALSE(spec.RateIncluded[behaviour_rate]);
  const double stored = spec.RateValues[behaviour_rate];
  ASSERT_GT(spec.BehaviorDistances[1][2], 0);
  const Result r = Simulate(spec, 5);
  EXPECT_TRUE(r.reached);
  EXPECT_EQ(spec.SimulatedDistance, spec.BehaviorDistances[1][2]);
  int distance = 0;
  for (int i = 1; i <= 8; ++i)
    distance += std::abs(CurrentBehavior(i, 1) - static_cast<int>(DataArrays.ChangingCovars(i, 1, 2)));
  EXPECT_EQ(distance, spec.BehaviorDistances[1][2]);
  EXPECT_GT(r.times[1], 0.0);
  EXPECT_EQ(spec.RateValues[behaviour_rate], stored);
}

// A routine that fails inside a period (here the rate of a model type that
// does not exist) ends the run there: the later periods are not simulated,
// so the failure is reported once, and nothing is counted from a model that
// may have been released.
TEST_F(PeriodSimulationTest, ARoutineErrorEndsTheRunInItsPeriod) {
  for (const int waves : {2, 4}) {
    SCOPED_TRACE(waves);
    ModelSpecification spec = Project(8, waves, false);
    spec.ModelType = 7;
    TPVector statistics;
    statistics[1] = 99;
    PeriodTimes times{};
    bool reached = false, error = false;
    int32_t seed = 11;
    std::string message;
    SimulateStatistics(spec, theta_, false, statistics, times, reached, seed, error, message, out_, log_);
    EXPECT_TRUE(error);
    EXPECT_EQ(statistics, TPVector{});
    EXPECT_EQ(times[2], 0.0);
    // The failed run still hands on the next run's seed.
    EXPECT_EQ(seed, NextRunSeed(11));
    out_.Close();
    const std::string text = testing::ReadWholeFile("sim.out");
    const std::string line = "NetworkLambda error: Modeltype 7 does not exist.";
    const std::size_t first = text.find(line);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(text.find(line, first + 1), std::string::npos);
    out_.Rewrite();
    DataArrays.reset();
    Generators().reset();
  }
}

// A micro-step that fails (here the tie-based model's total rate is 0, no
// pair being free to change) makes the run a failure with the step's
// message; the later periods are simulated all the same, each ending at its
// own first step, and the run still hands on the next seed.
TEST_F(PeriodSimulationTest, AStepErrorFailsTheRunAndTheLaterPeriodsAreSimulated) {
  for (const int waves : {2, 4}) {
    SCOPED_TRACE(waves);
    ModelSpecification spec = Project(8, waves, false);
    spec.ModelType = 3;
    for (int m = 1; m <= waves; ++m)
      for (int i = 1; i <= 8; ++i)
        for (int j = 1; j <= 8; ++j) SetTieStructural(i, j, m, true);
    theta_ = TPVector{};
    GetParameterValues(spec, theta_);
    TPVector statistics;
    PeriodTimes times{};
    bool reached = false, error = false;
    const int32_t run_seed = 11;
    int32_t seed = run_seed;
    std::string message;
    ui_.processed = 0;
    SimulateStatistics(spec, theta_, false, statistics, times, reached, seed, error, message, out_, log_);
    EXPECT_TRUE(error);
    EXPECT_EQ(message.rfind("Nonpositive network change rate in RunStep: ", 0), 0u) << message;
    EXPECT_EQ(ui_.processed, waves - 1);
    EXPECT_EQ(seed, NextRunSeed(run_seed));
    DataArrays.reset();
    Generators().reset();
  }
}

// Each period rebuilt by hand from the seeding rule: the streams restart
// from the run's seed with the period's parameters; with three or more
// observations both streams are reseeded from the seed of that period of
// the run before the micro-steps. The summed statistics, the period times and the returned
// seed (the next run's, with the main stream seeded from it) must be those
// of the call.
TEST_F(PeriodSimulationTest, EachPeriodFollowsTheSeedingRuleOfItsRun) {
  for (const int waves : {2, 4}) {
    SCOPED_TRACE(waves);
    ModelSpecification spec = Project(9, waves, false);
    const int32_t run_seed = 2468;
    const Result whole = Simulate(spec, run_seed);
    const double after_call = Uniform(Generators().MainGenerator);

    TPVector sum{};
    for (int m = 1; m <= waves - 1; ++m) {
      spec.CurrentPeriod = static_cast<uint8_t>(m);
      StartPeriod(spec, m);
      int32_t seed = run_seed;
      bool refused = false;
      ApplyParameters(spec, theta_, seed, refused, out_, log_);
      ASSERT_FALSE(refused);
      if (waves >= 3) {
        int32_t stream = PeriodSeed(run_seed, m);
        InitialiseSeeds(spec, stream);
      }
      bool reached = false, step_error = false, routine_error = false;
      std::string message;
      SimulatePeriod(spec, reached, false, 1.0, step_error, message, routine_error, out_, log_);
      ASSERT_FALSE(step_error) << message;
      EXPECT_EQ(whole.times[static_cast<std::size_t>(m)], spec.SimulatedTime) << "period " << m;
      TPVector period{};
      ActorCounts per_actor{};
      StateStatistics(spec, period, per_actor, m);
      for (int k = 1; k <= pmax; ++k) sum[k] += period[k];
    }
    EXPECT_GT(sum[1], 0);
    EXPECT_EQ(whole.statistics, sum);
    EXPECT_EQ(whole.seed, NextRunSeed(run_seed));
    int32_t reseeded = whole.seed;
    InitialiseGenerator(Generators().MainGenerator, reseeded, false);
    EXPECT_EQ(after_call, Uniform(Generators().MainGenerator));
  }
}

// The periods of a run are simulated independently: with every wave the
// same, every period starts from one state with the same rates, so periods
// that drew one stream travelled the same distance in every run
// (correlation 1), which made the statistics and scores of a run's periods
// move together. Over 400 runs the correlation of the distances of periods 1
// and 2 (and 2 and 3) lies within 4 standard errors (1 / sqrt(400)) of 0.
TEST_F(PeriodSimulationTest, PeriodsOfARunDrawStreamsOfTheirOwn) {
  ModelSpecification spec = Project(10, 4, false, true);
  constexpr int kRuns = 400;
  std::vector<std::vector<double>> distances(4);
  int32_t seed = 2468;
  for (int r = 0; r < kRuns; ++r) {
    const Result result = Simulate(spec, seed);
    seed = result.seed;
    for (int m = 1; m <= 3; ++m) distances[static_cast<std::size_t>(m)].push_back(result.statistics[m]);
  }
  const auto correlation = [](const std::vector<double>& a, const std::vector<double>& b) {
    const double n = static_cast<double>(a.size());
    double ma = 0, mb = 0;
    for (std::size_t r = 0; r < a.size(); ++r) {
      ma += a[r] / n;
      mb += b[r] / n;
    }
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t r = 0; r < a.size(); ++r) {
      ab += (a[r] - ma) * (b[r] - mb);
      aa += (a[r] - ma) * (a[r] - ma);
      bb += (b[r] - mb) * (b[r] - mb);
    }
    return ab / std::sqrt(aa * bb);
  };
  EXPECT_GT(distances[1][0] + distances[1][1], 0);
  EXPECT_NEAR(correlation(distances[1], distances[2]), 0.0, 4 / std::sqrt(kRuns));
  EXPECT_NEAR(correlation(distances[2], distances[3]), 0.0, 4 / std::sqrt(kRuns));
}

// A long job chains its runs through the seeds that the statistic function
// hands back. No seed may come back within the job: the sequence of runs
// would then repeat itself. The job starts from seeds whose chain of seeds
// drawn from the streams closed a cycle within 10,000 runs (at runs 8,577
// and 6,942).
TEST_F(PeriodSimulationTest, ALongJobNeverRepeatsARunSeed) {
  ModelSpecification spec = Project(3, 3, false);
  // Slow change: each run is a few micro-steps.
  for (int m = 1; m <= 2; ++m) spec.RateValues[m] = std::log(0.2);
  theta_ = TPVector{};
  GetParameterValues(spec, theta_);
  constexpr int kRuns = 10000;
  for (const int32_t first : {12, 18}) {
    SCOPED_TRACE(first);
    std::vector<int32_t> seeds;
    seeds.reserve(kRuns);
    int32_t seed = first;
    TPVector statistics;
    PeriodTimes times{};
    bool reached = false, error = false;
    std::string message;
    for (int run = 0; run < kRuns; ++run) {
      seeds.push_back(seed);
      SimulateStatistics(spec, theta_, false, statistics, times, reached, seed, error, message, out_, log_);
      ASSERT_FALSE(error) << message;
    }
    std::sort(seeds.begin(), seeds.end());
    EXPECT_EQ(std::adjacent_find(seeds.begin(), seeds.end()), seeds.end());
  }
}

// The model definition's seed replaces the caller's on its first use; every
// period of that run then starts from it, so the stored seed repeats the run.
TEST_F(PeriodSimulationTest, ARunSeededByTheModelSeedIsRepeatedFromThatSeed) {
  for (const int waves : {2, 4}) {
    SCOPED_TRACE(waves);
    ModelSpecification spec = Project(9, waves, false);
    spec.RandomSeed = 4321;
    spec.SeedUsed = false;
    const Result first = Simulate(spec, 99);
    EXPECT_TRUE(spec.SeedUsed);
    const Result repeated = Simulate(spec, 4321);
    EXPECT_EQ(repeated.statistics, first.statistics);
    EXPECT_EQ(repeated.seed, first.seed);
    // The caller's seed now counts, and gives another run.
    const Result own = Simulate(spec, 99);
    EXPECT_NE(own.statistics, first.statistics);
    EXPECT_NE(own.seed, first.seed);
    DataArrays.reset();
    Generators().reset();
  }
}

TEST_F(PeriodSimulationTest, AStalledConditionalPeriodIsNotReached) {
  ModelSpecification spec = Project(8, 2, true);
  spec.MaxSteps = 3;
  // A strong pull towards the observed start keeps the distance from growing.
  spec.ObjectiveValues[1] = -30;
  theta_ = TPVector{};
  GetParameterValues(spec, theta_);
  const Result r = Simulate(spec, 5);
  EXPECT_FALSE(r.reached);
  EXPECT_LT(spec.SimulatedDistance, spec.NetworkDistances[1][1]);
}

// The conditioning variable moves 200 times slower than the other: the
// step limit counts the conditioning variable's steps only, so a period that
// cannot reach its distance gives up only after MaxSteps of its steps without
// a new maximum, that is after thousands of micro-steps, not after MaxSteps
// steps of the other variable.
TEST_F(PeriodSimulationTest, TheStepLimitCountsOnlyStepsOfTheConditioningVariable) {
  struct Case {
    const char* name;
    bool on_network;
    double network_rate;
    double behaviour_rate;
  };
  constexpr int kLimit = 20;
  // kLimit steps of the conditioning variable, each one micro-step in 201 on
  // average, cannot come in fewer than 40 * kLimit micro-steps except with a
  // probability below 1e-20.
  constexpr int64_t kFewestSteps = 40 * kLimit;
  const Case cases[] = {{"behaviour", false, 200.0, 1.0}, {"network", true, 1.0, 200.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelSpecification spec = Project(8, 2, true, false, 9, 1);
    if (c.on_network) {
      spec.ConditioningNetworkVariable = 1;
      spec.ConditioningActionVariable = 0;
    }
    spec.MaxSteps = kLimit;
    spec.RateValues[1] = std::log(c.network_rate);
    spec.RateValues[NetworkRateEffectCount(spec) + 1] = std::log(c.behaviour_rate);
    theta_ = TPVector{};
    GetParameterValues(spec, theta_);
    spec.CurrentPeriod = 1;
    StartPeriod(spec, 1);
    int32_t seed = 808;
    bool refused = false;
    ApplyParameters(spec, theta_, seed, refused, out_, log_);
    ASSERT_FALSE(refused);
    bool reached = true, step_error = false, routine_error = false;
    std::string message;
    // Beyond any distance the period can travel.
    SimulatePeriod(spec, reached, false, 10000, step_error, message, routine_error, out_, log_);
    ASSERT_FALSE(step_error || routine_error) << message;
    EXPECT_FALSE(reached);
    EXPECT_GE(spec.StepCount, kFewestSteps);
    DataArrays.reset();
    Generators().reset();
  }
}

// A rate that has grown without bound (as when an estimation drives it up
// towards a change the model cannot reach) would make a period last for ever:
// it ends at the step limit with a step error that says so. Each rate gives
// the period about five times the limit in expected steps.
TEST_F(PeriodSimulationTest, APeriodEndsWithAnErrorAtTheStepLimit) {
  struct Case {
    const char* name;
    bool conditional;
    double network_rate;
    double behaviour_rate;
  };
  constexpr int n = 6;
  constexpr int64_t kLimit = 10000 * n * 2;  // n actors, network and one behaviour variable
  constexpr double kRunaway = 5.0 * kLimit / n;
  const Case cases[] = {{"behaviour rate, unconditional", false, 1.0, kRunaway},
                        {"network rate, unconditional", false, kRunaway, 1.0},
                        {"network rate, conditional on the behaviour", true, kRunaway, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelSpecification spec = Project(n, 2, c.conditional, false, 9, 1);
    ASSERT_EQ(PeriodStepLimit(spec), kLimit);
    spec.RateValues[1] = std::log(c.network_rate);
    spec.RateValues[NetworkRateEffectCount(spec) + 1] = std::log(c.behaviour_rate);
    theta_ = TPVector{};
    GetParameterValues(spec, theta_);
    TPVector statistics;
    PeriodTimes times{};
    bool reached = false;
    bool error = false;
    int32_t seed = 5;
    std::string message;
    SimulateStatistics(spec, theta_, false, statistics, times, reached, seed, error, message, out_, log_);
    EXPECT_TRUE(error);
    EXPECT_NE(message.find("period 1 needed more than 120000 micro-steps: the change rates are too large."),
              std::string::npos)
        << message;
    // The period stopped at the limit, before its end.
    EXPECT_EQ(spec.StepCount, kLimit);
    if (!c.conditional) {
      EXPECT_LT(times[1], 1.0);
    }
    DataArrays.reset();
    Generators().reset();
  }
}

TEST_F(PeriodSimulationTest, MessagesAreProcessedAfterEveryStepAndUserStopEndsThePeriod) {
  ModelSpecification spec = Project(8, 2, false);
  spec.CurrentPeriod = 1;
  StartPeriod(spec, 1);
  bool reached = false, step_error = false, routine_error = false;
  std::string message;
  ui_.processed = 0;
  SimulatePeriod(spec, reached, false, 1.0, step_error, message, routine_error, out_, log_);
  EXPECT_EQ(ui_.processed, spec.StepCount);
  EXPECT_GT(spec.StepCount, 5);

  StartPeriod(spec, 1);
  ui_.processed = 0;
  ui_.stop_after = 3;
  SimulatePeriod(spec, reached, false, 1.0, step_error, message, routine_error, out_, log_);
  EXPECT_EQ(spec.StepCount, 3);
  EXPECT_FALSE(reached);
  EXPECT_LT(spec.SimulatedTime, 1.0);

  // With UserStop already set no step is made.
  StartPeriod(spec, 1);
  SimulatePeriod(spec, reached, false, 1.0, step_error, message, routine_error, out_, log_);
  EXPECT_EQ(spec.StepCount, 0);
  EXPECT_FALSE(reached);
}

TEST_F(PeriodSimulationTest, ADistanceOfZeroNeedsNoStep) {
  ModelSpecification spec = Project(8, 2, true, true);
  EXPECT_EQ(spec.NetworkDistances[1][1], 0);
  const Result r = Simulate(spec, 5);
  EXPECT_TRUE(r.reached);
  EXPECT_EQ(spec.StepCount, 0);
}

// Counts the micro-steps that were network choices: the period simulation
// processes messages after every step.
class NetworkStepCounter : public testing::TestWindow {
 public:
  void ProcessMessages() override {
    TestWindow::ProcessMessages();
    if (ModelCore.StepVariable == 0) ++network_steps;
  }
  int64_t network_steps = 0;
};

// The extended output asks for the step profile; the programs revise the
// definition and then initialise the workspace. With every network
// parameter 0 and a change required, each network choice is uniform over
// the n - 1 alters, so each profiled entropy is ln(n - 1) / ln(n). Only
// network choices enter the profile: not the behaviour steps, and not the
// last step of an unconditional period, which passes its end unmade.
TEST_F(PeriodSimulationTest, StepProfileHoldsTheEntropyOfEveryNetworkChoice) {
  struct Case {
    const char* name;
    bool conditional;
    int behavior;
  };
  const Case cases[] = {
      {"unconditional", false, 0},
      {"conditional on the network", true, 0},
      {"unconditional with a behaviour variable", false, 1},
      {"conditional on a behaviour variable", true, 1},
  };
  const int n = 8;
  const double expected = std::log(n - 1.0) / std::log(static_cast<double>(n));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelSpecification spec = Project(n, 3, c.conditional, false, 9, c.behavior);
    spec.ObjectiveValues[1] = spec.ObjectiveValues[2] = 0.0;
    spec.StaySameType = 1;
    spec.OutputType = 2;
    bool error = false;
    ReviseDefinition(spec, error, out_, log_);
    InitialiseModel(spec, theta_, out_, log_);
    ASSERT_EQ(spec.StaySameType, 1);
    NetworkStepCounter counter;
    platform::InstallUserInterface(&counter);
    Result r;
    r.seed = 77;
    std::string message;
    SimulateStatistics(spec, theta_, true, r.statistics, r.times, r.reached, r.seed, r.error, message, out_, log_);
    platform::InstallUserInterface(&ui_);
    ASSERT_FALSE(r.error) << message;
    int64_t counted = 0;
    int64_t first_period = 0;
    for (int bin = 0; bin <= 100; ++bin) {
      const int32_t count = spec.ProfileCounts[static_cast<std::size_t>(bin)];
      counted += count;
      if (bin < 50) first_period += count;
      if (count > 0) {
        EXPECT_NEAR(spec.ProfileSums[static_cast<std::size_t>(bin)] / count, expected, 1e-12) << bin;
      }
    }
    EXPECT_GT(counter.network_steps, 20);
    EXPECT_EQ(counted, counter.network_steps);
    // Both periods are profiled, each on its half of the time scale.
    EXPECT_GT(first_period, 0);
    EXPECT_LT(first_period, counted);
    DataArrays.reset();
    Generators().reset();
  }
}

// The profile keeps the first 2000 steps of a period; later ones are not
// profiled.
TEST_F(PeriodSimulationTest, StepsBeyondTheTwoThousandthAreNotProfiled) {
  ModelSpecification spec = Project(8, 2, false);
  spec.ProfileWanted = true;
  spec.RateValues[1] = std::log(400.0);
  theta_ = TPVector{};
  GetParameterValues(spec, theta_);
  spec.CurrentPeriod = 1;
  StartPeriod(spec, 1);
  int32_t seed = 12;
  bool error = false;
  ApplyParameters(spec, theta_, seed, error, out_, log_);
  bool reached = false, step_error = false, routine_error = false;
  std::string message;
  SimulatePeriod(spec, reached, true, 1.0, step_error, message, routine_error, out_, log_);
  ASSERT_FALSE(step_error) << message;
  ASSERT_GT(spec.StepCount, 2500);
  int counted = 0;
  for (int bin = 0; bin <= 100; ++bin) counted += spec.ProfileCounts[static_cast<std::size_t>(bin)];
  EXPECT_EQ(counted, 2000);
  // The 2000 profiled steps end well before the end of the period.
  EXPECT_LT(spec.StepTimes[2000], 0.95);
}

}  // namespace
}  // namespace malvexa
