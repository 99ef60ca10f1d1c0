#include "lib/model/micro_step.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <optional>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "lib/model/change_rates.h"
#include "lib/model/derivatives.h"
#include "lib/model/gains.h"
#include "lib/model/seeds.h"
#include "lib/model/model_workspace.h"
#include "lib/model/period_start.h"
#include "lib/model/revise_definition.h"
#include "lib/model/tie_changes.h"
#include "lib/model/tests/model_test_support.h"
#include "lib/project/generator_slots.h"
#include "lib/project/numerics.h"
#include "lib/project/parameter_tables.h"
#include "lib/project/project_attach.h"

namespace malvexa {
namespace {

struct Options {
  int n = 8;
  int waves = 2;
  int behavior = 0;       // behaviour variables (values 1..4)
  bool symmetric = false;
  bool is_signed = false;
  int model_type = 1;
  int stay_same_type = 2;
  double density = 0.3;
  double structural = 0.0;  // share of fixed pairs
  bool effects = true;      // density, reciprocity, transitivity, behaviour tendency and similarity
  unsigned seed = 5;
};

class MicroStepTest : public testing::ModelCoreTest {
 protected:
  MicroStepTest() : ModelCoreTest("step") {}

  // A project with random observed networks, set up for simulation.
  ModelSpecification Project(const Options& o) {
    ModelSpecification spec = testing::NewProject("step", o.n, o.waves, o.behavior);
    std::mt19937 rng(o.seed);
    std::uniform_real_distribution<double> u(0, 1);
    for (int m = 1; m <= o.waves; ++m) {
      for (int i = 1; i <= o.n; ++i) {
        for (int j = o.symmetric ? i + 1 : 1; j <= o.n; ++j) {
          if (i == j) continue;
          int8_t value = u(rng) < o.density ? 1 : 0;
          if (o.is_signed && u(rng) < 0.4) value = static_cast<int8_t>(-value);
          SetObservedTieValue(i, j, m, value);
          if (o.symmetric) SetObservedTieValue(j, i, m, value);
          if (u(rng) < o.structural) {
            SetTieStructural(i, j, m, true);
            if (o.symmetric) SetTieStructural(j, i, m, true);
          }
        }
        for (int k = 1; k <= o.behavior; ++k) DataArrays.ChangingCovars(i, k, m) = 1 + (i + m + k) % 4;
      }
    }
    if (o.is_signed) {
      spec.SignedNetwork = true;
      spec.MinTieValue = -1;
      spec.MaxTieValue = 1;
    }
    PrepareData(spec, out_);
    spec.Cconditional = false;
    spec.ModelType = o.model_type;
    spec.StaySameType = o.stay_same_type;
    spec.RandomSeed = 0;
    spec.RateValues[1] = std::log(3.0);
    if (o.behavior > 0) spec.RateValues[NetworkRateEffectCount(spec) + 1] = std::log(2.0);
    if (o.effects) {
      spec.ObjectiveIncluded[1] = true;
      spec.ObjectiveValues[1] = -1.0;
      if (!o.is_signed) {
        spec.ObjectiveIncluded[2] = !o.symmetric;
        spec.ObjectiveValues[2] = 1.0;
        spec.ObjectiveIncluded[3] = true;
        spec.ObjectiveValues[3] = 0.3;
      } else {
        spec.ObjectiveIncluded[2] = true;
        spec.ObjectiveValues[2] = -1.5;
        spec.ObjectiveIncluded[6] = true;
        spec.ObjectiveValues[6] = 0.2;
      }
      for (int k = 1; k <= o.behavior; ++k) {
        const int base = NetworkObjectiveEffectCount(spec) + BehaviorObjectiveEffectCount(spec) * (k - 1);
        spec.ObjectiveIncluded[base + 1] = true;
        spec.ObjectiveValues[base + 1] = 0.2;
        spec.ObjectiveIncluded[base + 2] = true;
        spec.ObjectiveValues[base + 2] = 1.0;
      }
    }
    bool error = false;
    ReviseDefinition(spec, error, out_, log_);
    spec.Cconditional = false;
    TPVector theta;
    InitialiseModel(spec, theta, out_, log_);
    theta_ = theta;
    return spec;
  }

  // Simulates period m from its observation until the end of the period.
  void SimulatePeriod(ModelSpecification& spec, int m, int32_t seed, const std::function<void()>& after_step = {}) {
    spec.CurrentPeriod = static_cast<uint8_t>(m);
    StartPeriod(spec, m);
    bool error = false;
    ApplyParameters(spec, theta_, seed, error, out_, log_);
    ASSERT_FALSE(error);
    spec.StepCount = 0;
    bool step_error = false;
    bool routine_error = false;
    std::string message;
    while (spec.SimulatedTime < 1.0) {
      RunStep(spec, step_error, message, routine_error, out_, log_);
      ASSERT_FALSE(step_error) << message;
      ASSERT_FALSE(routine_error);
      if (after_step) after_step();
      ASSERT_LT(spec.StepCount, 1000000);
    }
  }

  TPVector theta_;
};

TEST_F(MicroStepTest, OneSeedGivesTheSameRunTwice) {
  Options o;
  o.behavior = 1;
  ModelSpecification spec = Project(o);
  struct Run {
    testing::Net ties;
    std::vector<int> behavior;
    std::vector<double> times;
    int steps = 0;
  };
  const auto run = [&] {
    Run r;
    SimulatePeriod(spec, 1, 987654, [&] { r.times.push_back(spec.SimulatedTime); });
    r.ties = testing::CurrentNetwork(o.n);
    for (int i = 1; i <= o.n; ++i) r.behavior.push_back(CurrentBehavior(i, 1));
    r.steps = spec.StepCount;
    return r;
  };
  const Run first = run();
  const Run second = run();
  EXPECT_EQ(first.ties, second.ties);
  EXPECT_EQ(first.behavior, second.behavior);
  EXPECT_EQ(first.times, second.times);
  EXPECT_EQ(first.steps, second.steps);
  EXPECT_GT(first.steps, 10);
  const Run other = [&] {
    Run r;
    SimulatePeriod(spec, 1, 123, [&] { r.times.push_back(spec.SimulatedTime); });
    return r;
  }();
  EXPECT_NE(first.times, other.times);
}

// The draws of a micro-step come from the main stream in a fixed order: the
// network's waiting time, those of the behaviour variables from the last to
// the first, then the actor of the variable that comes first. Replaying the
// uniforms of a seed predicts the time, the variable and the actor.
TEST_F(MicroStepTest, DrawsComeInTheirFixedOrder) {
  Options o;
  o.behavior = 2;
  ModelSpecification spec = Project(o);
  const int n = o.n;
  spec.CurrentPeriod = 1;
  int chosen_count[3] = {0, 0, 0};
  int actors_checked = 0;
  for (int r = 0; r < 300; ++r) {
    StartPeriod(spec, 1);
    int32_t seed = 500 + r;
    bool error = false;
    ApplyParameters(spec, theta_, seed, error, out_, log_);
    ASSERT_FALSE(error);
    std::vector<double> rates[3];
    double totals[3] = {0, 0, 0};
    for (int k = 0; k <= 2; ++k) {
      rates[k].assign(n + 1, 0.0);
      for (int i = n; i >= 1; --i) {
        rates[k][i] = k == 0 ? NetworkLambda(spec, i, error, out_, log_) : BehaviorLambda(spec, i, k, error, out_, log_);
        totals[k] += rates[k][i];
      }
    }
    const uint8_t kind = Generators().MainGenerator;
    double u[4];
    for (double& draw : u) draw = Uniform(kind);
    seed = 500 + r;
    InitialiseSeeds(spec, seed);  // the step draws the same uniforms again

    double smallest = -SafeLn(u[0]) / totals[0];
    int chosen = 0;
    for (int k = 2; k >= 1; --k) {
      const double waiting = -SafeLn(u[3 - k]) / totals[k];
      if (waiting < smallest) {
        smallest = waiting;
        chosen = k;
      }
    }
    int actor = n;
    double sum = 0;
    for (int i = 1; i < n; ++i) {
      sum += rates[chosen][i] / totals[chosen];
      if (sum >= u[3]) {
        actor = i;
        break;
      }
    }
    ++chosen_count[chosen];

    const testing::Net ties = testing::CurrentNetwork(n);
    std::vector<int> behavior[3];
    for (int k = 1; k <= 2; ++k)
      for (int i = 1; i <= n; ++i) behavior[k].push_back(CurrentBehavior(i, k));
    bool step_error = false, routine_error = false;
    std::string message;
    RunStep(spec, step_error, message, routine_error, out_, log_);
    ASSERT_FALSE(step_error) << message;
    EXPECT_DOUBLE_EQ(spec.SimulatedTime, smallest) << "seed " << 500 + r;

    const testing::Net ties_after = testing::CurrentNetwork(n);
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) {
        if (ties_after[i][j] == ties[i][j]) continue;
        EXPECT_EQ(chosen, 0) << "seed " << 500 + r;
        EXPECT_EQ(i, actor) << "seed " << 500 + r;
        ++actors_checked;
      }
    }
    for (int k = 1; k <= 2; ++k) {
      for (int i = 1; i <= n; ++i) {
        if (CurrentBehavior(i, k) == behavior[k][static_cast<std::size_t>(i - 1)]) continue;
        EXPECT_EQ(chosen, k) << "seed " << 500 + r;
        EXPECT_EQ(i, actor) << "seed " << 500 + r;
        ++actors_checked;
      }
    }
  }
  EXPECT_GT(chosen_count[0], 50);
  EXPECT_GT(chosen_count[1], 20);
  EXPECT_GT(chosen_count[2], 20);
  EXPECT_GT(actors_checked, 100);
}

// With all objective parameters 0 and no staying, every actor toggles one of
// its n - 1 ties uniformly at rate rho: a pair changes an odd number of times
// with probability (1 - exp(-2 rho / (n - 1))) / 2, independently of the
// others, and the number of steps is Poisson with mean n rho (plus the one
// step that ends the period).
TEST_F(MicroStepTest, ChangesAndStepsOfTheNullModelMatchTheirExpectation) {
  Options o;
  o.n = 10;
  o.effects = false;
  o.stay_same_type = 1;
  ModelSpecification spec = Project(o);
  const double rho = 5.0;
  theta_ = TPVector{};
  spec.RateValues[1] = std::log(rho);
  GetParameterValues(spec, theta_);
  const int periods = 2000;
  double changes = 0;
  double steps = 0;
  for (int r = 0; r < periods; ++r) {
    SimulatePeriod(spec, 1, 1000 + r);
    for (int i = 1; i <= o.n; ++i)
      for (int j = 1; j <= o.n; ++j)
        if (i != j && CurrentTie(i, j) != ObservedTie(i, j, 1)) changes += 1;
    steps += spec.StepCount;
  }
  const double pairs = o.n * (o.n - 1);
  const double p = (1 - std::exp(-2 * rho / (o.n - 1))) / 2;
  const double mean_changes = changes / periods;
  // Five standard errors of the mean; a choice rule that also offered staying
  // would move the mean by about 1.7, many times this tolerance.
  EXPECT_NEAR(mean_changes, pairs * p, 5 * std::sqrt(pairs * p * (1 - p) / periods));
  const double mean_steps = steps / periods;
  EXPECT_NEAR(mean_steps, o.n * rho + 1, 5 * std::sqrt(o.n * rho / periods));
}

// The 2-step model: an actor with out-degree d (1 <= d <= n - 2) adds a tie
// with probability a / (a + b), a = G(d+1) F(d+1) / (1 + F(d+1)) and
// b = G(d) / (1 + F(d)) the add and drop parts of its rate. With the out-degree
// effect (xi) alpha, F = exp(alpha) from degree 1 on and G = 1, so that
// probability is F / (1 + F); without effects, one half.
TEST_F(MicroStepTest, TheTwoStepModelAddsWithTheShareOfTheAddPartInTheRate) {
  for (const double alpha : {0.0, -0.7, 0.7}) {
    SCOPED_TRACE(alpha);
    Options o;
    o.n = 8;
    o.model_type = 2;
    o.stay_same_type = 1;
    o.effects = false;
    ModelSpecification spec = Project(o);
    const int M = spec.NumberOfWaves;
    spec.RateIncluded[M] = alpha != 0.0;
    spec.RateValues[M] = alpha;
    theta_ = TPVector{};
    GetParameterValues(spec, theta_);
    const double F = std::exp(alpha);
    const double expected = F / (1 + F);
    std::vector<int> before(static_cast<std::size_t>(o.n) + 1, 0);
    int inner = 0;  // steps of actors with 1 <= d <= n - 2
    int adds = 0;
    for (int r = 0; r < 300; ++r) {
      SimulatePeriod(spec, 1, 500 + r, [&] {
        for (int i = 1; i <= o.n; ++i) {
          const int d = spec.OutDegree[i];
          const int was = before[static_cast<std::size_t>(i)];
          if (d != was && was >= 1 && was <= o.n - 2) {
            ++inner;
            if (d > was) ++adds;
          }
          before[static_cast<std::size_t>(i)] = d;
        }
      });
      // The next period starts from the observation again.
      for (int i = 1; i <= o.n; ++i) {
        int d = 0;
        for (int j = 1; j <= o.n; ++j) d += ObservedTie(i, j, 1) ? 1 : 0;
        before[static_cast<std::size_t>(i)] = d;
      }
    }
    ASSERT_GT(inner, 2000);
    const double share = static_cast<double>(adds) / inner;
    EXPECT_NEAR(share, expected, 5 * std::sqrt(expected * (1 - expected) / inner));
  }
}

struct InvariantCase {
  const char* name;
  Options options;
};

TEST_F(MicroStepTest, InvariantsHoldAfterManySteps) {
  std::vector<InvariantCase> cases;
  for (int type = 1; type <= 5; ++type) {
    Options o;
    o.symmetric = true;
    o.model_type = type;
    o.structural = 0.1;
    cases.push_back({"symmetric", o});
  }
  for (int type : {1, 2, 3}) {
    Options o;
    o.model_type = type;
    o.structural = 0.15;
    o.behavior = 2;
    cases.push_back({"directed", o});
  }
  {
    Options o;
    o.is_signed = true;
    o.model_type = -1;
    o.structural = 0.1;
    cases.push_back({"signed", o});
  }
  for (const InvariantCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name << " model type " << c.options.model_type);
    ModelSpecification spec = Project(c.options);
    const int n = c.options.n;
    for (int r = 0; r < 20; ++r) {
      SimulatePeriod(spec, 1, 300 + r, [&] {
        for (int i = 1; i <= n; ++i) {
          for (int j = 1; j <= n; ++j) {
            const int value = CurrentTieValue(i, j);
            if (c.options.symmetric) {
              ASSERT_EQ(value, CurrentTieValue(j, i)) << i << "," << j;
            }
            ASSERT_GE(value, c.options.is_signed ? -1 : 0);
            ASSERT_LE(value, 1);
            if (i != j && TieStructural(i, j, 1)) {
              ASSERT_EQ(value, ObservedTieValue(i, j, 1)) << i << "," << j;
            }
          }
          for (int k = 1; k <= c.options.behavior; ++k) {
            ASSERT_GE(CurrentBehavior(i, k), spec.ChangingMinima[k]);
            ASSERT_LE(CurrentBehavior(i, k), spec.ChangingMaxima[k]);
          }
        }
      });
    }
  }
}

TEST_F(MicroStepTest, AbsentActorsNeverChange) {
  ModelSpecification spec = testing::NewProject("step", 7, 3);
  {
    // Actor 7 joins in the middle of period 2; actor 6 is absent after leaving in period 1.
    spec.CompositionChangeCode = 1;
    spec.CompositionChange = true;
    std::mt19937 rng(3);
    for (int m = 1; m <= 3; ++m)
      for (int i = 1; i <= 7; ++i)
        for (int j = 1; j <= 7; ++j)
          if (i != j) SetObservedTie(i, j, m, rng() % 3 == 0);
    for (int i = 1; i <= 7; ++i) DataArrays.CompositionTimes[i] = {0.0, 4.0};
    DataArrays.CompositionTimes[7] = {2.5, 4.0};
    DataArrays.CompositionTimes[6] = {0.0, 1.4};
    PrepareData(spec, out_);
    spec.Cconditional = false;
    spec.RateValues[1] = spec.RateValues[2] = std::log(4.0);
    spec.ObjectiveIncluded[1] = true;
    spec.ObjectiveValues[1] = -0.5;
    bool error = false;
    ReviseDefinition(spec, error, out_, log_);
    spec.Cconditional = false;
    InitialiseModel(spec, theta_, out_, log_);
    InitialiseComposition(spec, error, out_, log_);
    ASSERT_FALSE(error);
  }
  // Ties of an absent actor with the present ones stay as they were when it
  // became absent. (A leaver loses its ties to everybody, absent actors
  // included: that is the leave, not a step.)
  std::vector<std::vector<int>> snapshot(8);
  const auto row_and_column = [&spec](int a) {
    std::vector<int> ties;
    for (int j = 1; j <= 7; ++j) {
      const bool present = spec.ActiveActor[j];
      ties.push_back(present ? CurrentTieValue(a, j) : -9);
      ties.push_back(present ? CurrentTieValue(j, a) : -9);
    }
    return ties;
  };
  const auto same_with_present = [](const std::vector<int>& now, const std::vector<int>& before) {
    for (std::size_t e = 0; e < now.size(); ++e) {
      if (now[e] != -9 && before[e] != -9 && now[e] != before[e]) return false;
    }
    return true;
  };
  int absent_checks = 0;
  for (int period : {1, 2}) {
    for (int r = 0; r < 10; ++r) {
      for (auto& s : snapshot) s.clear();
      SimulatePeriod(spec, period, 50 + r, [&] {
        for (int a = 1; a <= 7; ++a) {
          if (spec.ActiveActor[a]) {
            snapshot[a].clear();
            continue;
          }
          ASSERT_FALSE(spec.CanChangeNetwork[a]);
          if (snapshot[a].empty()) {
            snapshot[a] = row_and_column(a);
          } else {
            ASSERT_TRUE(same_with_present(row_and_column(a), snapshot[a]))
                << "actor " << a << ": " << ::testing::PrintToString(row_and_column(a)) << " after "
                << ::testing::PrintToString(snapshot[a]);
            ++absent_checks;
          }
        }
      });
      // Actor 7 has joined by the end of period 2; actor 6 has left.
      if (period == 2) {
        EXPECT_TRUE(spec.ActiveActor[7]);
      }
      EXPECT_FALSE(spec.ActiveActor[6]);
    }
  }
  EXPECT_GT(absent_checks, 100);
}

TEST_F(MicroStepTest, EdgeCasesOfOneStep) {
  Options o;
  o.behavior = 1;
  ModelSpecification spec = Project(o);
  spec.CurrentPeriod = 1;
  StartPeriod(spec, 1);
  int32_t seed = 99;
  bool error = false;
  ApplyParameters(spec, theta_, seed, error, out_, log_);
  bool step_error = false, routine_error = false;
  std::string message;

  // Unconditional: the step that passes the end of the period stops at 1.0
  // and changes nothing, though it is counted.
  spec.SimulatedTime = 0.999999;
  spec.StepCount = 0;
  const testing::Net before = testing::CurrentNetwork(o.n);
  RunStep(spec, step_error, message, routine_error, out_, log_);
  EXPECT_FALSE(step_error);
  EXPECT_EQ(spec.SimulatedTime, 1.0);
  EXPECT_EQ(spec.StepCount, 1);
  EXPECT_EQ(testing::CurrentNetwork(o.n), before);

  // Nobody can change the network: the total rate is 0.
  spec.SimulatedTime = 0;
  for (int i = 1; i <= o.n; ++i) spec.CanChangeNetwork[i] = false;
  RunStep(spec, step_error, message, routine_error, out_, log_);
  EXPECT_TRUE(step_error);
  EXPECT_EQ(message, "Nonpositive network change rate in RunStep:         0.0000000000");
}

// A signed network offers 2n options, the decrease of tie (m, j) being
// option n + j: with 460 actors they reach beyond entry 900 of the row.
TEST_F(MicroStepTest, SignedChoicesOfALargeNetworkReachEveryDecreaseOption) {
  Options o;
  o.n = 460;
  o.is_signed = true;
  o.model_type = -1;
  o.density = 0.02;
  ModelSpecification spec = Project(o);
  spec.CurrentPeriod = 1;
  StartPeriod(spec, 1);
  int32_t seed = 4;
  bool error = false;
  ApplyParameters(spec, theta_, seed, error, out_, log_);
  ASSERT_FALSE(error);
  // Sum of the tie values towards the alters whose decrease options lie
  // beyond entry 900; one step changes one tie by one.
  const auto far_sum = [&] {
    int sum = 0;
    for (int i = 1; i <= o.n; ++i)
      for (int j = 901 - o.n; j <= o.n; ++j) sum += CurrentTieValue(i, j);
    return sum;
  };
  bool step_error = false, routine_error = false;
  std::string message;
  int far_decreases = 0;
  for (int step = 0; step < 2000 && far_decreases == 0; ++step) {
    const int before = far_sum();
    RunStep(spec, step_error, message, routine_error, out_, log_);
    ASSERT_FALSE(step_error) << message;
    ASSERT_FALSE(routine_error);
    if (far_sum() < before) ++far_decreases;
  }
  EXPECT_GT(far_decreases, 0);
}

// The signed model on a 0/1 network would offer decrease options n+1..2n
// that have no column in the network: the step refuses it and leaves the
// network as it was.
TEST_F(MicroStepTest, TheSignedModelTypeOnAZeroOneNetworkFailsTheStep) {
  Options o;
  o.model_type = -1;
  ModelSpecification spec = Project(o);
  ASSERT_EQ(spec.ModelType, -1);
  ASSERT_FALSE(spec.SignedNetwork);
  spec.CurrentPeriod = 1;
  StartPeriod(spec, 1);
  int32_t seed = 12;
  bool error = false;
  ApplyParameters(spec, theta_, seed, error, out_, log_);
  ASSERT_FALSE(error);
  const testing::Net before = testing::CurrentNetwork(o.n);
  bool step_error = false, routine_error = false;
  std::string message;
  RunStep(spec, step_error, message, routine_error, out_, log_);
  EXPECT_TRUE(step_error);
  EXPECT_EQ(message, "Model Type -1 needs a signed network.");
  EXPECT_EQ(testing::CurrentNetwork(o.n), before);
}

// A parameter that is not a number makes every choice weight NaN: the step
// must end with its error, whichever actor acts, and not redraw forever
// (with the actor itself outside the set, the last actor's draws always
// fell on itself).
TEST_F(MicroStepTest, WeightsThatAreNotNumbersFailTheStep) {
  Options o;
  o.n = 5;
  o.stay_same_type = 1;
  ModelSpecification spec = Project(o);
  spec.CurrentPeriod = 1;
  StartPeriod(spec, 1);
  TPVector theta = theta_;
  theta[2] = std::numeric_limits<double>::quiet_NaN();
  int32_t seed = 12;
  bool error = false;
  ApplyParameters(spec, theta, seed, error, out_, log_);
  ASSERT_FALSE(error);
  bool step_error = false, routine_error = false;
  std::string message;
  RunStep(spec, step_error, message, routine_error, out_, log_);
  EXPECT_TRUE(step_error);
  EXPECT_EQ(message, "Too small probabilities");
}

// The period parameter of the tie-based model is the log of the rate per
// changeable tie: a period of length 1 holds a Poisson number of steps with
// mean (changeable ties) x exp(parameter), and the step that passes the end
// of the period is counted too. A negative parameter is a rate below 1.
// Tolerance: four standard errors of the mean of 300 Poisson counts.
TEST_F(MicroStepTest, TheTieBasedPeriodParameterIsALogRatePerChangeableTie) {
  for (const double rate : {0.5, 3.0}) {
    SCOPED_TRACE(rate);
    Options o;
    o.model_type = 3;
    ModelSpecification spec = Project(o);
    ASSERT_EQ(spec.ModelType, 3);
    theta_[1] = std::log(rate);
    constexpr int kPeriods = 300;
    double steps = 0;
    int changeable = 0;
    for (int r = 0; r < kPeriods; ++r) {
      SimulatePeriod(spec, 1, 400 + r);
      if (HasFatalFailure()) return;
      changeable = spec.ChangeableTieCount;
      steps += static_cast<double>(spec.StepCount);
    }
    ASSERT_EQ(changeable, o.n * (o.n - 1));
    const double expected = changeable * rate + 1;
    EXPECT_NEAR(steps / kPeriods, expected, 4 * std::sqrt(expected / kPeriods));
  }
}

// The tie-based model draws the alter until the pair is free and the alter
// can change; when no alter can ever be accepted the step ends with an error.
TEST_F(MicroStepTest, ATieBasedStepWithoutAnAcceptableAlterFails) {
  Options o;
  o.n = 3;
  o.model_type = 3;
  o.effects = false;
  ModelSpecification spec = Project(o);
  ASSERT_EQ(spec.ModelType, 3);
  // Only the pair (1, 2) is free, and actor 2 has no free pair of its own.
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) SetTieStructural(i, j, 1, !(i == 1 && j == 2));
  spec.CurrentPeriod = 1;
  StartPeriod(spec, 1);
  ASSERT_TRUE(spec.CanChangeNetwork[1]);
  ASSERT_FALSE(spec.CanChangeNetwork[2]);
  ASSERT_EQ(spec.ChangeableTieCount, 1);
  int32_t seed = 8;
  bool error = false;
  ApplyParameters(spec, theta_, seed, error, out_, log_);
  spec.RateValues[1] = std::log(2.0);
  bool step_error = false, routine_error = false;
  std::string message;
  RunStep(spec, step_error, message, routine_error, out_, log_);
  EXPECT_TRUE(step_error);
  EXPECT_FALSE(routine_error);
  EXPECT_EQ(message, "No alter can be chosen for actor 1 in RunStep.");
  EXPECT_EQ(CurrentTieValue(1, 2), ObservedTieValue(1, 2, 1));
}

TEST_F(MicroStepTest, AConstantBehaviourVariableAlwaysStays) {
  Options o;
  o.behavior = 1;
  ModelSpecification spec = Project(o);
  for (int m = 1; m <= 2; ++m)
    for (int i = 1; i <= o.n; ++i) DataArrays.ChangingCovars(i, 1, m) = 2;
  PrepareData(spec, out_);
  for (int r = 0; r < 5; ++r) {
    SimulatePeriod(spec, 1, 70 + r);
    for (int i = 1; i <= o.n; ++i) EXPECT_EQ(CurrentBehavior(i, 1), 2);
  }
}

// The step entropy of a network step is the entropy of the choice
// probabilities, scaled by its largest value. In the states below every
// actor faces the same choice, so the expected entropy does not depend on
// which actor the step picks; the gains are written out from the effects
// (outdegree b and reciprocity r: adding a tie gains b, plus r when it
// reciprocates; dropping one loses as much). Each case takes steps from
// several seeds.
TEST_F(MicroStepTest, StepEntropyIsTheScaledEntropyOfTheChoiceProbabilities) {
  constexpr int n = 5;
  constexpr double b = -1.0;
  constexpr double r = 1.5;
  const auto entropy = [](const std::vector<double>& gains) {
    double sum = 0;
    for (double g : gains) sum += std::exp(g);
    double h = 0;
    for (double g : gains) {
      const double p = std::exp(g) / sum;
      h -= p * std::log(p);
    }
    return h;
  };
  const double p_tie = 1 / (1 + std::exp(-b));
  const double binary = -p_tie * std::log(p_tie) - (1 - p_tie) * std::log(1 - p_tie);
  testing::Net empty(n + 1, std::vector<int>(n + 1, 0));
  testing::Net complete = empty;
  testing::Net cycle = empty;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) complete[i][j] = i != j;
    cycle[i][i % n + 1] = 1;
  }
  struct Case {
    const char* name;
    testing::Net state;
    int model_type;
    int stay_same_type;
    bool symmetric;
    double expected;
    double alternative;  // a second value the step can give; negative: none
  };
  const double ln5 = std::log(5.0);
  const Case cases[] = {
      {"empty, staying allowed", empty, 1, 2, false, entropy({0, b, b, b, b}) / ln5, -1},
      {"empty, a change required", empty, 1, 1, false, std::log(4.0) / ln5, -1},
      {"complete, every tie reciprocated", complete, 1, 2, false, entropy({0, -b - r, -b - r, -b - r, -b - r}) / ln5,
       -1},
      // Drop the tie to the next actor, reciprocate the previous one's, or
      // add one of the two others.
      {"directed cycle", cycle, 1, 2, false, entropy({0, -b, b + r, b, b}) / ln5, -1},
      // One pair and one toggle probability: the binary entropy in bits.
      {"tie-based, empty", empty, 3, 2, false, binary / std::log(2.0), -1},
      // Undirected, unilateral initiative and reciprocal confirmation: a new
      // tie needs the alter's confirmation, a second decision, and both are
      // scaled together by ln(2n); staying needs none.
      {"undirected, confirmation of a new tie", empty, 2, 2, true,
       (entropy({0, b, b, b, b}) + binary) / std::log(10.0), entropy({0, b, b, b, b}) / ln5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options o;
    o.n = n;
    o.effects = false;
    o.model_type = c.model_type;
    o.stay_same_type = c.stay_same_type;
    o.symmetric = c.symmetric;
    ModelSpecification spec = Project(o);
    testing::SetObservedNetwork(c.state, 1);
    PrepareData(spec, out_);
    spec.ObjectiveIncluded[1] = spec.ObjectiveIncluded[2] = true;
    spec.ObjectiveValues[1] = b;
    spec.ObjectiveValues[2] = r;
    spec.OutputType = 2;
    bool error = false;
    ReviseDefinition(spec, error, out_, log_);
    ASSERT_TRUE(spec.ProfileWanted);
    ASSERT_EQ(spec.Symmetric, c.symmetric);
    ASSERT_EQ(spec.ModelType, c.model_type);
    InitialiseModel(spec, theta_, out_, log_);
    int seen_expected = 0;
    int seen_alternative = 0;
    for (int32_t seed = 31; seed < 31 + 12; ++seed) {
      spec.CurrentPeriod = 1;
      StartPeriod(spec, 1);
      int32_t step_seed = seed;
      ApplyParameters(spec, theta_, step_seed, error, out_, log_);
      ASSERT_FALSE(error);
      spec.StepCount = 0;
      spec.SimulatedTime = 0;
      bool step_error = false, routine_error = false;
      std::string message;
      // The rate is high enough for the first step to come well before the
      // end of the period.
      RunStep(spec, step_error, message, routine_error, out_, log_);
      ASSERT_FALSE(step_error) << message;
      ASSERT_EQ(ModelCore.StepVariable, 0);
      EXPECT_EQ(spec.StepTimes[1], spec.SimulatedTime);
      const double k = spec.StepEntropies[1];
      if (std::fabs(k - c.expected) < 1e-12) {
        ++seen_expected;
      } else if (c.alternative >= 0 && std::fabs(k - c.alternative) < 1e-12) {
        ++seen_alternative;
      } else {
        ADD_FAILURE() << "seed " << seed << ": " << k << " against " << c.expected;
      }
    }
    EXPECT_GT(seen_expected, 0);
    if (c.alternative >= 0) {
      EXPECT_GT(seen_alternative, 0);
    }
  }
}

// ----- The steps of a sequence keep rates and option weights -----

// A model of one kind of effects for the kept weights: which effects, and
// how the network and the estimation are set.
struct KeptCase {
  const char* name;
  std::vector<std::pair<int, double>> objective;  // position, value
  std::vector<std::pair<int, int>> parameters;    // position, effect parameter
  std::vector<std::pair<int, double>> endowment;
  bool symmetric = false;
  int model_type = 1;
  int stay_same_type = 2;
  int behavior = 0;
  double structural = 0.0;
  bool degree_rate = false;  // an out-degree effect on the network rate
  bool scores = false;       // the derivative bookkeeping of the score function
  bool kept = true;          // whether weights outlive the step that computed them
};

// What a period simulation did: the ties and behaviour after every step, the
// times in bits and, with the score function, the run's scores in bits.
struct Trajectory {
  std::vector<int> states;
  std::vector<uint64_t> times;
  std::vector<uint64_t> scores;
  long long kept = 0;
  long long differing = 0;
};

class KeptWeightsTest : public testing::ModelCoreTest {
 protected:
  KeptWeightsTest() : ModelCoreTest("kept") {}

  // n actors, two waves at density 0.3, one constant covariate, one constant
  // dyadic covariate, and the case's effects.
  ModelSpecification Project(const KeptCase& c, int n, unsigned seed) {
    ModelSpecification spec = testing::NewProject("kept", n, 2, c.behavior);
    spec.ConstantCovariates = 1;
    spec.ConstantDyadicCovariates = 1;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    for (int m = 1; m <= 2; ++m) {
      for (int i = 1; i <= n; ++i) {
        for (int j = c.symmetric ? i + 1 : 1; j <= n; ++j) {
          if (i == j) continue;
          const bool tie = u(rng) < 0.3;
          SetObservedTie(i, j, m, tie);
          if (c.symmetric) SetObservedTie(j, i, m, tie);
          if (u(rng) < c.structural) {
            SetTieStructural(i, j, m, true);
            if (c.symmetric) SetTieStructural(j, i, m, true);
          }
        }
        for (int k = 1; k <= c.behavior; ++k) DataArrays.ChangingCovars(i, k, m) = 1 + (i * 7 + m + k) % 4;
      }
    }
    for (int i = 1; i <= n; ++i) {
      DataArrays.ConstCovars(i, 1) = static_cast<double>(rng() % 5);
      for (int j = 1; j <= n; ++j) DataArrays.ConstDyads(i, j, 1) = static_cast<double>(rng() % 7) - 3.0;
    }
    PrepareData(spec, out_);
    spec.Cconditional = false;
    spec.ModelType = c.model_type;
    spec.StaySameType = c.stay_same_type;
    spec.RandomSeed = 0;
    spec.RateValues[1] = std::log(25.0);
    if (c.degree_rate) {
      spec.RateIncluded[spec.NumberOfWaves] = true;
      spec.RateValues[spec.NumberOfWaves] = 0.05;
    }
    for (int k = 1; k <= c.behavior; ++k) {
      spec.RateValues[NetworkRateEffectCount(spec) + 1] = std::log(4.0);
      const int base = NetworkObjectiveEffectCount(spec) + BehaviorObjectiveEffectCount(spec) * (k - 1);
      spec.ObjectiveIncluded[base + 1] = true;
      spec.ObjectiveValues[base + 1] = 0.2;
    }
    for (const auto& [h, value] : c.objective) {
      spec.ObjectiveIncluded[h] = true;
      spec.ObjectiveValues[h] = value;
    }
    for (const auto& [h, parameter] : c.parameters) spec.ObjectiveParameters[h] = parameter;
    for (const auto& [h, value] : c.endowment) {
      spec.EndowmentIncluded[h] = true;
      spec.EndowmentValues[h] = value;
    }
    bool error = false;
    ReviseDefinition(spec, error, out_, log_);
    spec.Cconditional = false;
    InitialiseModel(spec, theta_, out_, log_);
    return spec;
  }

  // Period 1 from its observation to its end with a fixed seed, in a step
  // sequence or step by step; in a sequence the kept weights are compared
  // with a fresh computation after every step.
  Trajectory Simulate(ModelSpecification& spec, const KeptCase& c, int32_t seed, bool in_sequence) {
    Trajectory t;
    spec.CurrentPeriod = 1;
    StartPeriod(spec, 1);
    bool error = false;
    ApplyParameters(spec, theta_, seed, error, out_, log_);
    EXPECT_FALSE(error);
    if (c.scores) {
      const bool given = ProjectGlobals.DerivativeCodeGiven;
      ProjectGlobals.DerivativeCodeGiven = true;
      InitialisePhaseDerivatives(spec, out_, 3, 4, spec.NumberOfStatistics, false);
      ProjectGlobals.DerivativeCodeGiven = given;
      EXPECT_TRUE(spec.ScoreMethod);
      ResetScores(spec, spec.NumberOfStatistics);
    }
    spec.StepCount = 0;
    const int n = spec.NumberOfActors;
    std::optional<StepSequence> sequence;
    if (in_sequence) sequence.emplace();
    bool step_error = false;
    bool routine_error = false;
    std::string message;
    while (spec.SimulatedTime < 1.0 && spec.StepCount < 100000) {
      RunStep(spec, step_error, message, routine_error, out_, log_);
      EXPECT_FALSE(step_error) << message;
      EXPECT_FALSE(routine_error);
      if (step_error || routine_error) break;
      for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) t.states.push_back(CurrentTieValue(i, j));
        for (int k = 1; k <= c.behavior; ++k) t.states.push_back(CurrentBehavior(i, k));
      }
      t.times.push_back(std::bit_cast<uint64_t>(spec.SimulatedTime));
      if (in_sequence) {
        const KeptWeightCheck check = CheckKeptWeights(spec, out_, log_);
        t.kept = std::max(t.kept, check.kept);
        t.differing += check.differing;
      }
    }
    if (c.scores) {
      for (const double score : spec.RunScore) t.scores.push_back(std::bit_cast<uint64_t>(score));
      spec.ScoreMethod = false;
    }
    return t;
  }

  TPVector theta_;
};

// Effect positions of the kept-weights models (one dyadic covariate, the
// constant covariate as actor variable 1, a behaviour variable as 2).
constexpr int kDyadic = 16;        // dyadic slots 17..20
constexpr int kCovariate = 20;     // actor variable 1: slots 21..30
constexpr int kBehaviourVar = 30;  // actor variable 2: slots 31..40

// Every kept weight equals, to the last bit, the weight computed afresh
// after every step of long runs, and the runs make the same choices, times
// and scores as steps outside a sequence, for every kind of effect whose
// dependence on the ties is kept and for models that keep nothing.
TEST_F(KeptWeightsTest, KeptWeightsEqualAFreshComputationAfterEveryStep) {
  const KeptCase cases[] = {
      {"density and reciprocity", {{1, -1.2}, {2, 1.0}}, {}, {}},
      {"transitive triplets and 3-cycles", {{1, -1.5}, {2, 0.8}, {3, 0.25}, {13, -0.2}}, {}, {}},
      {"degrees of alters", {{1, -1.0}, {6, 0.4}, {7, -0.3}}, {}, {}},
      {"third parties", {{1, -1.0}, {2, 0.5}, {14, 0.1}}, {}, {}},
      {"covariates and a dyadic covariate",
       {{1, -1.0}, {kDyadic + 1, 0.2}, {kDyadic + 2, 0.1}, {kDyadic + 3, 0.05}, {kCovariate + 1, 0.5},
        {kCovariate + 2, 0.3}, {kCovariate + 3, 0.2}, {kCovariate + 5, 0.1}, {kCovariate + 9, -0.1},
        {kCovariate + 10, 0.1}},
       {{kCovariate + 1, 1}, {kCovariate + 2, 3}, {kCovariate + 3, -1}, {kCovariate + 5, 2}},
       {}},
      {"endowment", {{1, -1.0}, {2, 0.5}}, {}, {{1, 0.5}, {2, -0.3}, {3, 0.2}, {4, 0.1}}},
      {"similarity on a behaviour variable", {{1, -1.0}, {kBehaviourVar + 1, 0.6}, {kBehaviourVar + 5, 0.2}},
       {{kBehaviourVar + 1, 1}, {kBehaviourVar + 5, 7}}, {}, false, 1, 2, 1},
      {"fixed pairs, no staying", {{1, -1.0}, {2, 0.8}, {3, 0.2}}, {}, {}, false, 1, 1, 0, 0.2},
      {"undirected", {{1, -1.0}, {3, 0.2}, {7, 0.2}}, {}, {}, true},
      {"undirected, confirmed ties", {{1, -0.5}, {3, 0.2}}, {}, {}, true, 2},
      {"two-step model", {{1, -1.0}, {2, 0.7}, {3, 0.2}}, {}, {}, false, 2},
      {"rate depending on the out-degree", {{1, -1.0}, {2, 0.7}, {3, 0.2}}, {}, {}, false, 1, 2, 0, 0.0, true},
      {"score function", {{1, -1.0}, {2, 0.7}, {3, 0.2}, {13, 0.1}}, {}, {{1, 0.3}}, false, 1, 2, 0, 0.0, false,
       true},
      // Effects that read ego's own ties or degree: a change renews all of
      // the changing actor's weights, so none outlives its step.
      {"balance, ego's degree and ego's ties",
       {{1, -1.0}, {4, 0.3}, {8, 0.5}, {9, -0.2}, {10, -0.05}, {11, 0.3}, {12, 0.2}, {15, 0.2}, {kDyadic + 4, 0.05}},
       {{8, 3}, {9, 1}, {10, 2}, {11, 1}, {12, 1}}, {}, false, 1, 2, 0, 0.0, false, false, false},
      {"distance two keeps nothing", {{1, -1.0}, {5, -0.2}}, {}, {}, false, 1, 2, 0, 0.0, false, false, false},
  };
  for (const KeptCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (unsigned seed = 1; seed <= 2; ++seed) {
      ModelSpecification spec = Project(c, 14, seed);
      const Trajectory kept = Simulate(spec, c, static_cast<int32_t>(700 + seed), true);
      const Trajectory fresh = Simulate(spec, c, static_cast<int32_t>(700 + seed), false);
      EXPECT_GT(kept.times.size(), 40u);
      EXPECT_EQ(kept.differing, 0);
      if (c.kept) {
        EXPECT_GT(kept.kept, 0);
      } else {
        EXPECT_EQ(kept.kept, 0);
      }
      EXPECT_EQ(kept.times, fresh.times);
      EXPECT_TRUE(kept.states == fresh.states);
      EXPECT_EQ(kept.scores, fresh.scores);
      FreeModel(spec);
    }
  }
}

// The bisection over running sums draws the index RandomIndex draws from the
// same uniform, zero entries, ties and the last index included.
TEST_F(KeptWeightsTest, RandomIndexFromPrefixDrawsAsRandomIndex) {
  std::mt19937 rng(3);
  const uint8_t kind = Generators().MainGenerator;
  for (int trial = 0; trial < 200; ++trial) {
    const int size = 1 + static_cast<int>(rng() % 12);
    std::vector<double> p(static_cast<std::size_t>(size), 0.0);
    for (std::size_t k = 1; k < p.size(); ++k) p[k] = rng() % 3 == 0 ? 0.0 : static_cast<double>(rng() % 5);
    double total = 0;
    for (const double x : p) total += x;
    if (total > 0) {
      for (double& x : p) x /= total;
    }
    std::vector<double> prefix(p.size());
    double sum = 0;
    for (std::size_t k = 0; k < p.size(); ++k) prefix[k] = sum += p[k];
    for (int draw = 0; draw < 20; ++draw) {
      int32_t seed = 90 + trial * 20 + draw;
      InitialiseGenerator(kind, seed, false);
      const int expected = RandomIndex(kind, p);
      seed = 90 + trial * 20 + draw;
      InitialiseGenerator(kind, seed, false);
      EXPECT_EQ(RandomIndexFromPrefix(kind, prefix), expected);
    }
  }
}

}  // namespace
}  // namespace malvexa
