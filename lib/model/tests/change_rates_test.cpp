/*
 * Checks the network and behaviour change rates of actors against formulas worked out here
 * independently, counting degrees straight from the current network. A test sets up a project from
 * a Shape, places ties and covariates, calls InitialiseRunningStatistics and PrecomputeRates once
 * the effect values are in, and then compares NetworkLambda and BehaviorLambda with the closed
 * forms. The factor tables start as NaN, so an entry that is read but was not filled spoils the
 * result. The remaining tests pin the edges: degrees above the starting maxima, overflow, blocked
 * actors, unknown model types, a single wave and tables that are too short.
 */
#include "lib/model/change_rates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "lib/model/model_workspace.h"
#include "lib/model/tests/model_test_support.h"
#include "lib/model/tie_changes.h"
#include "lib/project/data_arrays.h"
#include "lib/project/numerics.h"
#include "lib/project/project_attach.h"

namespace malvexa {
namespace {

constexpr double kPoison = std::numeric_limits<double>::quiet_NaN();

// One model configuration. The entries are written as positional initialisers throughout, so a new
// field has to go at the end or every list must be changed with it.
struct Shape {
  const char* name;
  int n;
  // Leaves M - 1 periods, whose rate parameters take positions 1 to M - 1 of the rate effects; the
  // degree effects start at position M.
  int M;
  int A;  // constant covariates
  int C;  // changing variables, the behaviour variables first
  int B;
  bool symmetric;
  int model_type;
  bool signed_network;
};

// The counts of actor i computed from the current network.
struct Counts {
  // The degrees count ties of any non-zero value, so a negative tie of a signed network counts
  // too, whereas the transitive count takes positive ties alone.
  int out = 0;
  int in = 0;
  int reciprocated = 0;
  int transitive = 0;
};

// Recounts from the ties and does not touch the running statistics in the specification, so an
// error in updating those cannot hide in the expected value as well.
Counts CountsOf(int n, int i) {
  Counts counts;
  for (int b = 1; b <= n; ++b) {
    if (b == i) continue;
    if (CurrentTieValue(i, b) != 0) ++counts.out;
    if (CurrentTieValue(b, i) != 0) ++counts.in;
    if (CurrentTieValue(i, b) != 0 && CurrentTieValue(b, i) != 0) ++counts.reciprocated;
    if (CurrentTieValue(i, b) < 1) continue;
    // Counts pairs of b and u with i -> b, i -> u and u -> b. With the ties 1 -> 2, 1 -> 3 and 2
    // -> 3, actor 1 gets 1, from b = 3 and u = 2; b = 2 with u = 3 lacks the tie 3 -> 2.
    for (int u = 1; u <= n; ++u) {
      if (u != i && u != b && CurrentTieValue(i, u) >= 1 && CurrentTieValue(u, b) >= 1) ++counts.transitive;
    }
  }
  return counts;
}

::testing::AssertionResult NearClosedForm(double actual, double expected) {
  // The tolerance is relative: an expected 50 allows a difference of 5e-11, and an expected 0
  // demands exactly 0. NaN and infinity fail on isfinite, which is how a poisoned table entry
  // becomes a test failure.
  if (std::isfinite(actual) && std::fabs(actual - expected) <= 1e-12 * std::fabs(expected)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "rate " << actual << ", closed form " << expected;
}

// Holds one project at a time; SetUpModel may be called again within a test to go on to the next
// shape. The tests that loop over shapes rely on it replacing the specification and the blocked
// flags.
class ChangeRatesTest : public testing::ModelCoreTest {
 protected:
  ChangeRatesTest() : ModelCoreTest("rates") {}

  // The workspace of a project of the given shape, every actor able to
  // change, period 1, every factor table filled with NaN so that an entry the
  // rate routines read without having filled it shows.
  void SetUpModel(const Shape& shape) {
    shape_ = shape;
    // C includes the behaviour variables, so the exogenous changing covariates passed on are C -
    // B: with C = 2 and B = 1 that is one of each kind.
    spec_ = testing::NewProject("rates", shape.n, shape.M, shape.B, shape.C - shape.B);
    spec_.ConstantCovariates = shape.A;
    spec_.Symmetric = shape.symmetric;
    spec_.ModelType = shape.model_type;
    spec_.SignedNetwork = shape.signed_network;
    spec_.MinTieValue = shape.signed_network ? -1 : 0;
    TPVector theta;
    InitialiseModel(spec_, theta, out_, log_);
    spec_.TwoPathTablesWanted = true;
    // These tables are allocated for signed networks alone, after InitialiseModel, to the size of
    // the shape's number of actors.
    if (shape.signed_network) {
      for (PairTable* table : {&spec_.NegNegSharedOutTable, &spec_.PosNegSharedOutTable, &spec_.PosNegTwoPathTable,
                               &spec_.NegPosTwoPathTable, &spec_.NegNegTwoPathTable}) {
        table->Allocate(shape.n);
      }
    }
    // Tests that block actors must do so after this call, because it makes them all free again.
    for (int i = 1; i <= shape.n; ++i) spec_.CanChangeNetwork[i] = true;
    spec_.CurrentPeriod = 1;
    Poison();
  }

  void Poison() {
    // Here assign keeps the length a row has, so the tables must have been sized before; an empty
    // row stays empty and would show nothing.
    for (auto* table : {&spec_.OutDegreeRateFactors, &spec_.InDegreeRateFactors, &spec_.ReciprocityRateFactors,
                        &spec_.TransitivityRateFactors, &spec_.PeriodRateFactors}) {
      for (auto& row : *table) row.assign(row.size(), kPoison);
    }
    for (auto& row : spec_.CovariateRateFactors) row.fill(kPoison);
    spec_.InverseOutDegreeRateFactors.fill(kPoison);
    spec_.AddDropFactors.fill(kPoison);
    spec_.AddDropWeights.fill(kPoison);
    spec_.NuRateFactors.fill(kPoison);
  }

  // The number of covariate columns that carry rate effects: the constant covariates first, then
  // the changing variables. With A = 2 and C = 2 the columns are 1 to 4.
  int V() const { return shape_.A + shape_.C; }
  // The offset just before the rate effects of behaviour k, which follow those of the network.
  // Position BehaviorBase(k) + p is the rate of period p, and the block of behaviour k + 1 begins
  // BehaviorRateEffectCount further on.
  int BehaviorBase(int k) const {
    return NetworkRateEffectCount(spec_) + BehaviorRateEffectCount(spec_) * (k - 1);
  }
  // The form whose formula applies. A symmetric network has two forms: type 0 or below gives -1
  // and type 1 or above gives 1, so symmetric type 2 is checked by the one-step formula and not
  // the two-step one.
  int EffectiveType() const {
    if (shape_.symmetric) return shape_.model_type < 1 ? -1 : 1;
    return shape_.model_type;
  }

  void RandomNetwork(double density, unsigned seed) {
    std::mt19937 random(seed);
    testing::SetCurrentNetwork(
        testing::RandomNetwork(random, shape_.n, density, shape_.signed_network, shape_.symmetric));
  }

  void RandomCovariates(unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(-2.0, 2.0);
    for (int i = 1; i <= shape_.n; ++i) {
      for (int c = 1; c <= V(); ++c) DataArrays.ConstCovars(i, c) = value(random);
    }
  }

  // Sets the parameter but not the factors derived from it; PrecomputeRates has to run before the
  // change shows in a rate.
  void Include(int position, double value) {
    spec_.RateIncluded[position] = true;
    spec_.RateValues[position] = value;
  }

  // Period rates always; every other rate position included with the given
  // probability, or each degree position surely when `degrees` is set.
  void RandomParameters(std::mt19937& random, double inclusion, bool degrees) {
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::uniform_real_distribution<double> effect(-0.4, 0.4);
    std::uniform_real_distribution<double> weight(-2.0, 2.0);
    std::uniform_real_distribution<double> log_period(-1.0, 2.0);
    std::uniform_real_distribution<double> period(0.5, 5.0);
    const int M = shape_.M;
    for (int q = 1; q <= RateEffectCount(spec_); ++q) {
      spec_.RateIncluded[q] = false;
      spec_.RateValues[q] = effect(random);  // also where not included: it must not count
    }
    for (int p = 1; p <= M - 1; ++p) {
      Include(p, EffectiveType() == 2 ? period(random) : log_period(random));
      for (int k = 1; k <= shape_.B; ++k) Include(BehaviorBase(k) + p, log_period(random));
    }
    // The value argument is drawn before the inclusion draw, also for a position that stays out.
    // An inclusion of 0.0 takes nothing, since uniform is never below 0, and 1.0 takes every
    // position offered.
    const auto maybe = [&](int position, bool degree, double value) {
      if ((degree && degrees) || uniform(random) < inclusion) Include(position, value);
    };
    for (int q = M; q <= M + 3; ++q) {
      maybe(q, true, q == M + 3 && EffectiveType() == 2 ? weight(random) : effect(random));  // G may be cut at 0
    }
    // The range covers two runs of V() positions: the first acts on the log rate or, in the
    // two-step form, on c, and the second is read by the two-step formula as nu.
    for (int c = 1; c <= 2 * V(); ++c) maybe(M + 3 + c, false, effect(random));
    for (int k = 1; k <= shape_.B; ++k) {
      for (int q = M; q <= M + 2 + V(); ++q) maybe(BehaviorBase(k) + q, q <= M + 2, effect(random));
    }
  }

  // An effect that is not included counts as 0, although RandomParameters leaves a non-zero value
  // in its place.
  double Alpha(int position) const { return spec_.RateIncluded[position] ? spec_.RateValues[position] : 0.0; }

  // Sum over the included covariate positions first + c of alpha x_ic.
  double CovariatePart(int first, int i) const {
    double sum = 0;
    for (int c = 1; c <= V(); ++c) sum += Alpha(first + c) * DataArrays.ConstCovars(i, c);
    return sum;
  }

  double ExpectedNetworkRate(int i) const {
    const int M = shape_.M;
    const int t = spec_.CurrentPeriod;
    const int n = shape_.n;
    const Counts x = CountsOf(n, i);
    // One-step forms: the log rate is a plain sum. With out-degree 3, transitive count 1, no
    // reciprocated tie and 0.2 at positions M to M + 3, the degree part is 0.6 + 0.1 + 0 + 0.05 =
    // 0.75. The added 1 in both divisors keeps the terms finite at count 0.
    if (EffectiveType() != 2) {
      return std::exp(spec_.RateValues[t] + CovariatePart(M + 3, i) + Alpha(M) * x.out +
                      Alpha(M + 1) / (x.transitive + 1) + Alpha(M + 2) * x.reciprocated +
                      Alpha(M + 3) / (x.out + 1));
    }
    // F is fixed outside 1 to n - 1: 1 at degree 0, where 1 / d and log(d) have no value, and 0
    // from n on, a degree that no actor can reach.
    const auto F = [&](int d) {
      if (d == 0) return 1.0;
      if (d >= n) return 0.0;
      return std::exp(Alpha(M) + Alpha(M + 1) / d + Alpha(M + 2) * std::log(static_cast<double>(d)));
    };
    // The weight of ending at or leaving degree d. Being 0 at degree 0 and from n on, it removes
    // the drop part of an actor without ties and the add part of an actor tied to everyone.
    const auto G = [&](int d) {
      if (d == 0 || d >= n) return 0.0;
      return spec_.RateIncluded[M + 3] ? std::max(spec_.RateValues[M + 3] / d + 1, 0.0) : 1.0;
    };
    const double c = std::exp(CovariatePart(M + 3, i));
    const double nu = std::exp(CovariatePart(M + 3 + V(), i));
    const int d = x.out;
    // The first term is the drop part at degree d, the second the add part towards d + 1. With c,
    // F and G all 1 the parts are 1/2 + 1/2, so the rate is the period rate times nu; at
    // out-degree 0 the drop part vanishes and half of that is left.
    return std::exp(spec_.RateValues[t]) * nu *
           (G(d) / (1 + c * F(d)) + G(d + 1) * c * F(d + 1) / (1 + c * F(d + 1)));
  }

  // The behaviour block differs from the network block: the in-degree stands at M + 1, there is no
  // inverse out-degree term, and the covariates therefore start one position earlier, at M + 3.
  double ExpectedBehaviorRate(int i, int k) const {
    const int b = BehaviorBase(k);
    const int M = shape_.M;
    const Counts x = CountsOf(shape_.n, i);
    return std::exp(spec_.RateValues[b + spec_.CurrentPeriod] + CovariatePart(b + M + 2, i) + Alpha(b + M) * x.out +
                    Alpha(b + M + 1) * x.in + Alpha(b + M + 2) * x.reciprocated);
  }

  // Every actor's rates against their closed forms; actors that cannot
  // change have rate 0.
  void ExpectClosedForms(const std::string& when) {
    SCOPED_TRACE(std::string(shape_.name) + ", " + when + ", period " + std::to_string(spec_.CurrentPeriod));
    for (int i = 1; i <= shape_.n; ++i) {
      // Starts as true so that the EXPECT_FALSE below also proves that the routine clears the
      // flag, and does not merely leave it alone.
      bool error = true;
      // Directed type 3 has no network rate formula, so for that shape the behaviour rates alone
      // are compared.
      if (EffectiveType() == 1 || EffectiveType() == -1 || EffectiveType() == 2) {
        const double rate = NetworkLambda(spec_, i, error, out_, log_);
        EXPECT_FALSE(error);
        if (spec_.CanChangeNetwork[i]) {
          EXPECT_TRUE(NearClosedForm(rate, ExpectedNetworkRate(i))) << "network, actor " << i;
        } else {
          EXPECT_EQ(rate, 0.0) << "actor " << i;
        }
      }
      for (int k = 1; k <= shape_.B; ++k) {
        error = true;
        const double rate = BehaviorLambda(spec_, i, k, error, out_, log_);
        EXPECT_FALSE(error);
        // The network flag governs the behaviour rate too: an actor with CanChangeNetwork false is
        // expected to have rate 0 in both.
        if (spec_.CanChangeNetwork[i]) {
          EXPECT_TRUE(NearClosedForm(rate, ExpectedBehaviorRate(i, k))) << "behaviour " << k << ", actor " << i;
        } else {
          EXPECT_EQ(rate, 0.0) << "actor " << i;
        }
      }
    }
  }

  Shape shape_{};
  ModelSpecification spec_;
};

// Some tests pick shapes by index, such as kShapes[0] and kShapes[3], so new shapes belong at the
// end.
const Shape kShapes[] = {
    {"directed, type 1", 24, 3, 2, 2, 1, false, 1, false},
    {"directed signed, type -1", 20, 2, 1, 1, 1, false, -1, true},
    {"directed, type 2", 24, 4, 2, 1, 1, false, 2, false},
    {"symmetric, type 1", 20, 3, 1, 2, 2, true, 1, false},
    {"symmetric, type 0", 18, 3, 1, 1, 1, true, 0, false},
    {"symmetric, type 2", 18, 2, 2, 1, 1, true, 2, false},
    {"directed, type 3 (behaviour only)", 16, 3, 1, 2, 2, false, 3, false},
};

TEST_F(ChangeRatesTest, RatesEqualTheirClosedFormsForRandomParametersNetworksAndCovariates) {
  unsigned seed = 100;
  for (const Shape& shape : kShapes) {
    SetUpModel(shape);
    RandomNetwork(0.2, ++seed);
    RandomCovariates(++seed);
    std::mt19937 random(++seed);
    std::bernoulli_distribution blocked(0.1);
    for (int i = 1; i <= shape.n; ++i) spec_.CanChangeNetwork[i] = !blocked(random);
    // Comes after the network is placed, since the rates depend on the degree counts taken from
    // it.
    InitialiseRunningStatistics(spec_);
    // A second parameter vector must replace every factor of the first.
    for (int draw = 1; draw <= 2; ++draw) {
      RandomParameters(random, 0.6, false);
      PrecomputeRates(spec_);
      for (int t = 1; t <= shape.M - 1; ++t) {
        // The tables are filled once per draw for all periods; changing CurrentPeriod must be
        // enough to get another period's rates.
        spec_.CurrentPeriod = static_cast<uint8_t>(t);
        ExpectClosedForms("draw " + std::to_string(draw));
      }
    }
  }
}

TEST_F(ChangeRatesTest, RatesFollowDegreesThatPassThePeriodStartMaxima) {
  unsigned seed = 300;
  for (const Shape& shape : kShapes) {
    if (shape.signed_network) continue;  // the signed steps keep no transitive counts
    SetUpModel(shape);
    RandomNetwork(0.15, ++seed);
    RandomCovariates(++seed);
    std::mt19937 random(++seed);
    RandomParameters(random, 0.6, true);
    // Uses the last period, so that the row in use is not the first one wherever there is more
    // than one period.
    spec_.CurrentPeriod = static_cast<uint8_t>(shape.M - 1);
    InitialiseRunningStatistics(spec_);
    // The one call of PrecomputeRates for this shape. All later comparisons depend on the factors
    // for higher degrees being available through ChangeTie and the rate routines themselves.
    PrecomputeRates(spec_);
    const int start_out = spec_.MaxOutDegree;
    const int start_in = spec_.MaxInDegree;
    const int start_reciprocated = spec_.MaxReciprocatedDegree;
    const int start_transitive = spec_.MaxTransitiveCount;

    // The actor holding the out-degree maximum ties itself to everyone, in
    // both directions, one tie at a time.
    int hub = 1;
    for (int a = 1; a <= shape.n; ++a) {
      if (spec_.OutDegree[a] == start_out) hub = a;
    }
    for (int b = 1; b <= shape.n; ++b) {
      for (auto [from, to] : {std::pair{hub, b}, std::pair{b, hub}}) {
        // A tie that is already there is passed over, as ChangeTie would take it away and the
        // degrees would not climb steadily.
        if (b == hub || CurrentTie(from, to)) continue;
        ChangeTie(spec_, from, to);
        ExpectClosedForms("tie " + std::to_string(from) + " -> " + std::to_string(to) + " added");
      }
    }
    // Guards the test itself: if a maximum had not risen above its starting value, the comparisons
    // above would not have reached any new table entry.
    ASSERT_GT(spec_.MaxOutDegree, start_out) << shape.name;
    ASSERT_GT(spec_.MaxInDegree, start_in) << shape.name;
    ASSERT_GT(spec_.MaxReciprocatedDegree, start_reciprocated) << shape.name;
    ASSERT_GT(spec_.MaxTransitiveCount, start_transitive) << shape.name;

    // Maxima lowered by removals and raised again.
    std::uniform_int_distribution<int> actor(1, shape.n);
    for (int step = 1; step <= 150; ++step) {
      const int i = actor(random);
      const int j = actor(random);
      ChangeTie(spec_, i, j);
      // The closed forms recount the whole network for each actor, so they are compared at every
      // fifth step, 30 times in the 150 changes.
      if (step % 5 == 0) ExpectClosedForms("random change " + std::to_string(step));
    }
    ASSERT_FALSE(spec_.SimulationError) << spec_.SimulationErrorMessage;
  }
}

TEST_F(ChangeRatesTest, WithoutDegreeOrCovariateEffectsTheRateIsThePeriodRate) {
  // The directed two-step shape is left out because its rate is not the plain period rate: with no
  // effects, an actor of out-degree 0 gets half of it.
  for (const Shape& shape : {kShapes[0], kShapes[1], kShapes[3], kShapes[4]}) {
    SetUpModel(shape);
    RandomNetwork(0.3, 7);
    RandomCovariates(8);
    InitialiseRunningStatistics(spec_);
    std::mt19937 random(9);
    RandomParameters(random, 0.0, false);
    PrecomputeRates(spec_);
    for (int t = 1; t <= shape.M - 1; ++t) {
      spec_.CurrentPeriod = static_cast<uint8_t>(t);
      for (int i = 1; i <= shape.n; ++i) {
        bool error = false;
        // Exact equality is meant: with no effect included, each remaining factor has to be
        // exactly 1, and the random values left at excluded positions must not leak in.
        EXPECT_EQ(NetworkLambda(spec_, i, error, out_, log_), std::exp(spec_.RateValues[t])) << shape.name;
        for (int k = 1; k <= shape.B; ++k) {
          EXPECT_EQ(BehaviorLambda(spec_, i, k, error, out_, log_), std::exp(spec_.RateValues[BehaviorBase(k) + t]))
              << shape.name;
        }
      }
    }
  }
}

TEST_F(ChangeRatesTest, TwoStepModelHasNoDropPartAtOutDegreeZeroAndNoAddPartAtTheTop) {
  const int n = 6;
  SetUpModel({"directed, type 2", n, 2, 1, 0, 0, false, 2, false});
  for (int b = 1; b <= n; ++b) {
    if (b != 2) SetCurrentTie(2, b, true);  // actor 2 has out-degree n - 1, actor 1 none
  }
  // Gives actor 1 another incoming tie. Its out-degree stays 0, and the rate expected below takes
  // nothing from in-ties.
  SetCurrentTie(3, 1, true);
  DataArrays.ConstCovars(1, 1) = 0.5;
  DataArrays.ConstCovars(2, 1) = -1.5;
  const int M = 2;
  Include(1, 2.5);
  Include(M, -0.3);
  Include(M + 1, 0.4);
  Include(M + 2, 0.2);
  Include(M + 3, 0.6);
  Include(M + 3 + 1, 0.7);      // covariate on the out-degree
  Include(M + 3 + 1 + 1, 0.3);  // covariate on the rate
  InitialiseRunningStatistics(spec_);
  PrecomputeRates(spec_);
  // Valid for d from 1 to n - 1 only; the fixed values at 0 and from n on are checked directly in
  // the tables below.
  const auto F = [&](int d) { return std::exp(-0.3 + 0.4 / d + 0.2 * std::log(static_cast<double>(d))); };
  const auto G = [&](int d) { return 0.6 / d + 1; };
  bool error = true;
  // Actor 1 has degree 0, so just the add part towards degree 1 is left: F(1) = exp(-0.3 + 0.4) =
  // exp(0.1) and G(1) = 1.6.
  double c = std::exp(0.7 * 0.5);
  EXPECT_TRUE(NearClosedForm(NetworkLambda(spec_, 1, error, out_, log_),
                    std::exp(2.5) * std::exp(0.3 * 0.5) * (G(1) * c * F(1) / (1 + c * F(1)))));
  EXPECT_FALSE(error);
  // Actor 2 has degree 5 of at most 5, so just the drop part is left, with G(5) = 0.6 / 5 + 1 =
  // 1.12.
  c = std::exp(0.7 * -1.5);
  EXPECT_TRUE(NearClosedForm(NetworkLambda(spec_, 2, error, out_, log_),
                    std::exp(2.5) * std::exp(0.3 * -1.5) * (G(n - 1) / (1 + c * F(n - 1)))));
  EXPECT_EQ(spec_.AddDropFactors[0], 1.0);
  EXPECT_EQ(spec_.AddDropWeights[0], 0.0);
  for (int d = n; d <= nmax + 1; ++d) {
    ASSERT_EQ(spec_.AddDropFactors[d], 0.0) << d;
    ASSERT_EQ(spec_.AddDropWeights[d], 0.0) << d;
  }

  // Negative weights are cut at 0; without the effect the weight is 1.
  Include(M + 3, -2.5);
  // With -2.5 the weights before the cut are -1.5 at degree 1, -0.25 at degree 2 and about 0.17 at
  // degree 3, so the third is the first to survive.
  PrecomputeRates(spec_);
  EXPECT_EQ(spec_.AddDropWeights[1], 0.0);
  EXPECT_EQ(spec_.AddDropWeights[2], 0.0);
  EXPECT_EQ(spec_.AddDropWeights[3], -2.5 / 3 + 1);
  spec_.RateIncluded[M + 3] = false;
  spec_.RateIncluded[M] = spec_.RateIncluded[M + 1] = spec_.RateIncluded[M + 2] = false;
  PrecomputeRates(spec_);
  for (int d = 1; d <= n - 1; ++d) {
    EXPECT_EQ(spec_.AddDropWeights[d], 1.0) << d;
    EXPECT_EQ(spec_.AddDropFactors[d], 1.0) << d;  // an exponent of 0
  }
}

// The period parameter of the two-step model is a log rate, as in the other
// model types: 0 is the rate 1 and a negative value a rate below 1, never a
// rate of 0 or less.
TEST_F(ChangeRatesTest, TwoStepModelTakesThePeriodParameterAsALogRate) {
  const int n = 8;
  SetUpModel({"directed, type 2", n, 2, 1, 0, 0, false, 2, false});
  RandomNetwork(0.4, 21);
  RandomCovariates(22);
  InitialiseRunningStatistics(spec_);
  std::mt19937 random(23);
  RandomParameters(random, 1.0, true);
  Include(1, 0.0);
  PrecomputeRates(spec_);
  std::vector<double> at_zero(n + 1);
  for (int i = 1; i <= n; ++i) {
    bool error = true;
    // The period factor is exp(0) = 1 here, so these rates serve as the base that the other period
    // values must scale.
    at_zero[i] = NetworkLambda(spec_, i, error, out_, log_);
    EXPECT_FALSE(error);
  }
  for (double period : {0.0, -0.3, std::log(45.7)}) {
    Include(1, period);
    PrecomputeRates(spec_);
    for (int i = 1; i <= n; ++i) {
      bool error = true;
      const double rate = NetworkLambda(spec_, i, error, out_, log_);
      EXPECT_FALSE(error);
      EXPECT_TRUE(NearClosedForm(rate, ExpectedNetworkRate(i))) << "period " << period << ", actor " << i;
      EXPECT_TRUE(NearClosedForm(rate, std::exp(period) * at_zero[i])) << "period " << period << ", actor " << i;
      // A base rate of 0 is legitimate: with a weight parameter of -1 or less, G(1) is cut to 0
      // and an actor of out-degree 0 has neither part.
      if (at_zero[i] > 0) {
        EXPECT_GT(rate, 0.0) << "period " << period << ", actor " << i;
      }
    }
  }
}

TEST_F(ChangeRatesTest, UnknownModelTypeIsReportedWithRateZero) {
  for (int type : {3, 0, -2, 7}) {
    SetUpModel({"directed", 5, 3, 0, 0, 0, false, type, false});
    InitialiseRunningStatistics(spec_);
    spec_.RateValues[2] = 0.5;
    PrecomputeRates(spec_);
    // Both files are started afresh right before the call, so that the exact comparison sees its
    // messages alone, and they are closed before being read back.
    log_.Rewrite();
    out_.Rewrite();
    bool error = false;
    EXPECT_EQ(NetworkLambda(spec_, 2, error, out_, log_), 0.0);
    EXPECT_TRUE(error);
    log_.Close();
    out_.Close();
    const std::string text = std::to_string(type);
    // The texts are compared to the letter, including the line ends, and each goes to its own
    // file; rewording a message means changing it here too.
    EXPECT_EQ(testing::ReadWholeFile("rates.log"),
              "Procedure Transform in S_Base called for ModelType = " + text + ".\r\nThis is not implemented.\r\n");
    EXPECT_EQ(testing::ReadWholeFile("rates.out"), "NetworkLambda error: Modeltype " + text + " does not exist.\r\n");
    out_.Rewrite();
    log_.Rewrite();
  }
  // A symmetric network takes any model type for one of the two
  // actor-oriented forms.
  for (int type : {3, -2}) {
    SetUpModel({"symmetric", 5, 2, 0, 0, 0, true, type, false});
    InitialiseRunningStatistics(spec_);
    Include(1, 0.25);
    PrecomputeRates(spec_);
    bool error = true;
    // Types 3 and -2 end in different forms, 1 and -1, yet with the period effect alone both must
    // give exp(0.25).
    EXPECT_EQ(NetworkLambda(spec_, 3, error, out_, log_), std::exp(0.25)) << type;
    EXPECT_FALSE(error);
  }
}

TEST_F(ChangeRatesTest, ActorThatCannotChangeHasRateZeroAndNoError) {
  SetUpModel(kShapes[0]);
  RandomNetwork(0.3, 31);
  InitialiseRunningStatistics(spec_);
  std::mt19937 random(32);
  RandomParameters(random, 1.0, true);
  PrecomputeRates(spec_);
  // Blocked after PrecomputeRates on purpose: the flag has to be read at the call and not be built
  // into the tables.
  spec_.CanChangeNetwork[4] = false;
  bool error = true;
  EXPECT_EQ(NetworkLambda(spec_, 4, error, out_, log_), 0.0);
  EXPECT_FALSE(error);
  error = true;
  EXPECT_EQ(BehaviorLambda(spec_, 4, 1, error, out_, log_), 0.0);
  EXPECT_FALSE(error);
  EXPECT_GT(NetworkLambda(spec_, 5, error, out_, log_), 0.0);
}

TEST_F(ChangeRatesTest, OneObservationLeavesTheTablesAlone) {
  SetUpModel({"one wave", 6, 1, 1, 0, 0, false, 1, false});
  spec_.RateIncluded[1] = true;
  spec_.RateValues[1] = 0.4;
  PrecomputeRates(spec_);
  for (const auto& row : spec_.OutDegreeRateFactors) {
    // Still NaN means not written. With one wave there is no period, so PrecomputeRates must
    // return without touching the tables.
    for (double entry : row) ASSERT_TRUE(std::isnan(entry));
  }
  for (double entry : spec_.InverseOutDegreeRateFactors) ASSERT_TRUE(std::isnan(entry));
  for (double entry : spec_.CovariateRateFactors[0]) ASSERT_TRUE(std::isnan(entry));
}

TEST_F(ChangeRatesTest, OverflowingTwoStepFactorsGiveTheLimitNeverNaN) {
  const int n = 6;
  SetUpModel({"directed, type 2", n, 2, 1, 0, 0, false, 2, false});
  SetCurrentTie(1, 2, true);
  SetCurrentTie(1, 3, true);
  DataArrays.ConstCovars(1, 1) = 2.0;
  DataArrays.ConstCovars(2, 1) = 2.0;
  const int M = 2;
  Include(1, 1.5);
  Include(M, 700.0);          // F(d) = exp(700) for every d up to n - 1
  Include(M + 3 + 1, 400.0);  // c = exp(700) after the cut at 700
  Include(M + 3 + 2, 400.0);  // nu = exp(700)
  InitialiseRunningStatistics(spec_);
  PrecomputeRates(spec_);
  // c F overflows: no drop share, the whole add weight.
  bool error = true;
  // The exponent for nu is 400 * 2.0 = 800 and is cut to 700, since exp(800) exceeds the range of
  // a double. The expected product, about 4.5e304, still fits.
  const double nu = std::exp(700.0);
  EXPECT_EQ(NetworkLambda(spec_, 1, error, out_, log_), std::exp(1.5) * nu * 1.0);  // actor 1: out-degree 2, G(3) = 1
  EXPECT_FALSE(error);
  // Actor 2 (out-degree 0) with every add weight cut to 0: neither part,
  // rate 0 although nu times the period parameter overflows.
  Include(M + 3, -100.0);
  Include(1, 700.0);
  PrecomputeRates(spec_);
  // Here exp(700) * exp(700) is infinite, and infinity times a share of 0 would be NaN, so the
  // zero share must be settled before the product is formed.
  EXPECT_EQ(NetworkLambda(spec_, 2, error, out_, log_), 0.0);
  EXPECT_FALSE(std::isnan(NetworkLambda(spec_, 1, error, out_, log_)));
}

TEST_F(ChangeRatesTest, DegreesBeyondShortTablesReadNothingOutsideAndKeepTheirFactors) {
  for (const Shape& shape : {kShapes[0], kShapes[3]}) {
    SetUpModel(shape);
    RandomNetwork(0.35, 41);
    RandomCovariates(42);
    InitialiseRunningStatistics(spec_);
    std::mt19937 random(43);
    RandomParameters(random, 0.5, true);
    // Tables sized as for far fewer actors.
    for (auto* table : {&spec_.OutDegreeRateFactors, &spec_.InDegreeRateFactors, &spec_.ReciprocityRateFactors,
                        &spec_.TransitivityRateFactors}) {
      for (auto& row : *table) {
        // Leaves entries for degrees 0 and 1. Shrinking asks for the cut part to be released, so
        // that a read past the end is not quietly served from old memory.
        row.resize(2);
        row.shrink_to_fit();
      }
    }
    // Makes sure that some degree really lies beyond the two entries left; otherwise the short
    // tables would not be put to the test.
    ASSERT_GT(spec_.MaxOutDegree, 1);
    ASSERT_GT(spec_.MaxTransitiveCount, 1);
    PrecomputeRates(spec_);
    ExpectClosedForms("short tables");
    ChangeTie(spec_, 1, 2);
    ChangeTie(spec_, 2, 1);
    ExpectClosedForms("short tables after changes");
  }
}

}  // namespace
}  // namespace malvexa
