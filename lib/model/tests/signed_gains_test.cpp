/*
 * Checks the change contributions of signed-network effects, where ties are -1, 0 or +1, and the
 * weighted gain summed from them. Most expected values come from a brute-force recount: an ego
 * statistic is counted by plain loops before and after one tie moves, and the difference must
 * equal what SignedContr_fn returns. The fixture rebuilds the specification and data for each
 * project shape, ties and covariates are filled in next, and the running statistics are recounted
 * from them. Other tests use small networks with hand-worked numbers, or pass effect numbers
 * outside the catalogue and expect a fatal error.
 */
#include "lib/model/signed_gains.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "lib/model/tests/model_test_support.h"
#include "lib/model/tie_changes.h"
#include "lib/project/data_arrays.h"
#include "lib/project/project_attach.h"

namespace malvexa {
namespace {

// Sizes of a signed project: actors, undirected or not, constant covariates,
// dependent behaviour variables, exogenous changing covariates, constant
// dyadic covariates.
struct Shape {
  const char* name;
  int n;
  bool symmetric;
  int constant;
  int behavior;
  int exogenous;
  int dyadic;
  unsigned seed;
};

// Reads the current network at each call, so a tie moved temporarily by ExpectChangeStatistics is
// seen at once by the recount.
int Sign(int a, int b) {
  const int x = CurrentTieValue(a, b);
  return x >= 1 ? 1 : (x <= -1 ? -1 : 0);
}

// Sign patterns of (x_ia, x_ab, x_ib) of the balance (6..9) and anti-balance
// (10..13) effects, ego i.
struct Triple {
  int first, second, third;
};
// Indexed by h - 6, so the order is fixed by the effect numbers: h = 9 reads entry 3, {-1, -1, 1}.
// The signs multiply to +1 in the first row and to -1 in the second.
constexpr Triple kTriples[8] = {{1, 1, 1},  {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1},
                                {1, 1, -1}, {1, -1, 1},  {-1, 1, 1},  {-1, -1, -1}};

class SignedGainsTest : public testing::ModelCoreTest {
 protected:
  // The same name goes into ProjectName below, and the fatal-effect test reads the log back as
  // signed.log.
  SignedGainsTest() : ModelCoreTest("signed") {}

  // Starts from a fresh specification so that nothing set for an earlier shape or case survives.
  // Ties, covariates, ranges and means are left to the caller, who fills them in afterwards.
  void SetUpModel(const Shape& s) {
    spec_ = ModelSpecification{};
    spec_.ProjectName = "signed";
    spec_.NumberOfActors = s.n;
    spec_.NumberOfWaves = 2;
    spec_.SignedNetwork = true;
    spec_.ModelType = -1;
    spec_.MinTieValue = -1;
    spec_.MaxTieValue = 1;
    spec_.Symmetric = s.symmetric;
    spec_.ConstantCovariates = s.constant;
    spec_.BehaviorVariables = s.behavior;
    // Behaviour variables come first among the changing variables, exogenous ones after them;
    // Value relies on this order.
    spec_.ChangingVariables = s.behavior + s.exogenous;
    spec_.ConstantDyadicCovariates = s.dyadic;
    spec_.CurrentPeriod = 1;
    spec_.TwoPathTablesWanted = true;
    AllocateProjectData(spec_, s.n, spec_.ChangingVariables, 0, 2);
    for (PairTable* table : {&spec_.SharedOutTable, &spec_.SharedInTable, &spec_.TwoPathTable,
                             &spec_.NegNegSharedOutTable, &spec_.PosNegSharedOutTable, &spec_.PosNegTwoPathTable,
                             &spec_.NegPosTwoPathTable, &spec_.NegNegTwoPathTable}) {
      table->Allocate(s.n);
    }
  }

  // Effects 1..5 count ties and dyads and 6..13 triples; then come five per dyadic covariate and
  // six per variable. The first shape has 2 dyadic covariates and 2 + 2 variables: 13 + 10 + 24 =
  // 47.
  int LastEffect() const {
    return 13 + 5 * spec_.ConstantDyadicCovariates + 6 * (spec_.ConstantCovariates + spec_.ChangingVariables);
  }

  // Ties -1, 0, +1 about equally often (mirrored when undirected), real
  // covariates, behaviour values 0..4, and the running statistics recounted.
  void RandomState(unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> tie(-1, 1);
    std::uniform_int_distribution<int> level(0, 4);
    std::uniform_real_distribution<double> real(-1.0, 3.0);
    const int n = spec_.NumberOfActors;
    for (int a = 1; a <= n; ++a) {
      for (int b = 1; b <= n; ++b) {
        // An undirected pair is drawn once, from its a < b side, and mirrored, so the two
        // directions agree.
        if (a == b || (spec_.Symmetric && b < a)) continue;
        const auto value = static_cast<int8_t>(tie(random));
        SetCurrentTieValue(a, b, value);
        if (spec_.Symmetric) SetCurrentTieValue(b, a, value);
      }
    }
    const int C = spec_.ConstantCovariates;
    const int B = spec_.BehaviorVariables;
    const int V = C + spec_.ChangingVariables;
    for (int a = 1; a <= n; ++a) {
      // Fills all V columns, those of the behaviour variables included; the loop below then
      // overwrites the latter, so it has to come second.
      for (int k = 1; k <= V; ++k) DataArrays.ConstCovars(a, k) = real(random);
      // The covariate column of a behaviour variable holds its period-start
      // value, which must not be read while the behaviour moves.
      for (int b = 1; b <= B; ++b) {
        SetCurrentBehavior(a, b, static_cast<uint8_t>(level(random)));
        DataArrays.ConstCovars(a, C + b) = 100.0 + a;
      }
      for (int b = 1; b <= n; ++b) {
        // Drawn separately for (a, b) and (b, a) even when ties are mirrored, so a contribution
        // that takes the wrong direction gives a different number.
        for (int c = 1; c <= spec_.ConstantDyadicCovariates; ++c) DataArrays.ConstDyads(a, b, c) = real(random);
      }
    }
    for (int k = 1; k <= V; ++k) {
      // Ranges and means differ per variable, so using those of another variable changes the
      // result; k = 2 has range 5.0 and mean 0.1. A range must not be 0 here, because Similarity
      // divides by it.
      spec_.VariableRanges[k] = 4.0 + 0.5 * k;
      spec_.SimilarityMeans[k] = 0.05 * k;
    }
    for (int c = 1; c <= spec_.ConstantDyadicCovariates; ++c) spec_.DyadicMeans[c] = 0.3 * c;
    InitialiseRunningStatistics(spec_);
  }

  // Variables are numbered constant, behaviour, exogenous. With C = 2 and one behaviour variable,
  // k = 3 reads the current behaviour and k = 4 reads its covariate column.
  double Value(int a, int k) const {
    const int C = spec_.ConstantCovariates;
    if (k > C && k <= C + spec_.BehaviorVariables) return CurrentBehavior(a, k - C);
    return DataArrays.ConstCovars(a, k);
  }

  // One minus the distance as a share of the range, centred on the mean. Values 2.0 and 0.5 with
  // range 4 and mean 0.25 give 2.5 / 4 - 0.25 = 0.375.
  double Similarity(int k, int a, int b) const {
    const double range = spec_.VariableRanges[k];
    return (range - std::fabs(Value(a, k) - Value(b, k))) / range - spec_.SimilarityMeans[k];
  }

  // The statistic of effect h for ego i, counted from its definition.
  double EgoStatistic(int h, int i) const {
    const int n = spec_.NumberOfActors;
    double sum = 0;
    if (h <= 5) {
      for (int j = 1; j <= n; ++j) {
        if (j == i) continue;
        switch (h) {
          case 1:
            sum += Sign(i, j) == 1;
            break;
          case 2:
            sum += Sign(i, j) == -1;
            break;
          case 3:
            sum += Sign(i, j) == 1 && Sign(j, i) == 1;
            break;
          case 4:
            sum += Sign(i, j) == 0 && Sign(j, i) == 0;
            break;
          default:
            sum += Sign(i, j) == -1 && Sign(j, i) == -1;
            break;
        }
      }
      return sum;
    }
    if (h <= 13) {
      const Triple t = kTriples[h - 6];
      // Undirected: each triangle of i once.
      const bool unordered = spec_.Symmetric && (h == 6 || h == 13);
      // When unordered is set, only b > a is visited, since swapping a and b gives the same
      // triangle again. The other patterns run over both orders, so one undirected triangle of
      // effect 8 adds 2.
      for (int a = 1; a <= n; ++a) {
        for (int b = unordered ? a + 1 : 1; b <= n; ++b) {
          if (a == i || b == i || a == b) continue;
          if (Sign(i, a) == t.first && Sign(a, b) == t.second && Sign(i, b) == t.third) sum += 1;
        }
      }
      return sum;
    }
    const int dyadic_end = 13 + 5 * spec_.ConstantDyadicCovariates;
    if (h <= dyadic_end) {
      // Five consecutive effects belong to each dyadic covariate: h = 20 gives c = 2 and kind = 2,
      // the negative ties weighted by the second covariate.
      const int c = (h - 14) / 5 + 1;
      const int kind = (h - 14) % 5 + 1;
      for (int j = 1; j <= n; ++j) {
        if (j == i) continue;
        const double w = DyadicCovariate(i, j, c) - spec_.DyadicMeans[c];
        const int s = Sign(i, j);
        const int back = Sign(j, i);
        // The kinds select the same ties and dyads as effects 1..5 above, in the same order, but
        // add the centred weight instead of 1.
        const bool counted = kind == 1   ? s == 1
                             : kind == 2 ? s == -1
                             : kind == 3 ? s == 1 && back == 1
                             : kind == 4 ? s == 0 && back == 0
                                         : s == -1 && back == -1;
        if (counted) sum += w;
      }
      return sum;
    }
    // Six consecutive effects belong to each variable: ego value, alter value and similarity over
    // positive ties, then the same three over negative ties. With dyadic_end = 23, h = 34 gives k
    // = 2 and kind = 5, the alter values over negative ties.
    const int k = (h - dyadic_end - 1) / 6 + 1;
    const int kind = (h - dyadic_end - 1) % 6 + 1;
    const int sign = kind <= 3 ? 1 : -1;
    for (int j = 1; j <= n; ++j) {
      if (j == i || Sign(i, j) != sign) continue;
      switch ((kind - 1) % 3) {
        case 0:
          sum += Value(i, k);
          break;
        case 1:
          sum += Value(j, k);
          break;
        default:
          sum += Similarity(k, i, j);
          break;
      }
    }
    return sum;
  }

  // Every contribution of every allowed step d = +1, -1 of every pair equals
  // the change of the ego statistic when only x_ij moves.
  void ExpectChangeStatistics(const std::string& where) {
    const int n = spec_.NumberOfActors;
    const int last = LastEffect();
    std::vector<double> before(last + 1), after(last + 1);
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) {
        if (i == j) continue;
        for (int d : {1, -1}) {
          const int8_t x = CurrentTieValue(i, j);
          // A null tie can step both ways, a tie of +1 or -1 only back towards 0.
          if (x + d < -1 || x + d > 1) continue;
          for (int h = 1; h <= last; ++h) before[h] = EgoStatistic(h, i);
          // Only x_ij moves, also in an undirected project, where x_ji keeps its old value during
          // the recount.
          SetCurrentTieValue(i, j, static_cast<int8_t>(x + d));
          for (int h = 1; h <= last; ++h) after[h] = EgoStatistic(h, i);
          // The tie is put back before SignedContr_fn runs, because the contribution is asked for
          // from the state before the step and the running tables describe that state.
          SetCurrentTieValue(i, j, x);
          for (int h = 1; h <= last; ++h) {
            bool error = false;
            const double c = SignedContr_fn(spec_, i, j, d, h, error, out_, log_);
            ASSERT_FALSE(error);
            EXPECT_NEAR(c, after[h] - before[h], 1e-9)
                << where << ": h " << h << ", tie (" << i << "," << j << ") = " << int{x} << ", d " << d;
          }
        }
      }
    }
  }

  ModelSpecification spec_;
};

// The last effects of these shapes are 47, 13, 36 and 41; the second shape therefore covers the
// tie, dyad and triple effects alone.
const Shape kShapes[] = {
    {"directed with covariates", 8, false, 2, 1, 1, 2, 11},
    {"directed, structure only", 6, false, 0, 0, 0, 0, 12},
    {"symmetric with covariates", 7, true, 1, 1, 1, 1, 13},
    {"symmetric, exogenous only", 6, true, 2, 0, 1, 2, 14},
};

TEST_F(SignedGainsTest, ContributionsAreTheChangesOfTheEgoStatistics) {
  for (const Shape& shape : kShapes) {
    for (unsigned round = 0; round < 3; ++round) {
      SetUpModel(shape);
      // The first shape uses seeds 1100, 1101 and 1102, so rounds differ and no two shapes share a
      // seed.
      RandomState(shape.seed * 100 + round);
      ExpectChangeStatistics(std::string(shape.name) + ", round " + std::to_string(round));
    }
  }
}

// The tables read are those the signed steps keep, not a fresh recount.
TEST_F(SignedGainsTest, ContributionsFollowTheTablesKeptBySignedSteps) {
  for (const Shape& shape : kShapes) {
    SetUpModel(shape);
    RandomState(shape.seed);
    std::mt19937 random(shape.seed + 7);
    std::uniform_int_distribution<int> actor(1, shape.n);
    for (int step = 1; step <= 8; ++step) {
      int i = actor(random), j = actor(random);
      while (j == i) j = actor(random);
      const int8_t x = CurrentTieValue(i, j);
      // A tie at -1 goes up and a tie at +1 goes down, so no step leaves the range; only a null
      // tie draws its direction.
      const bool up = x == -1 || (x == 0 && random() % 2 == 0);
      // An undirected tie takes the step in both directions, (i, j) and then (j, i) through the
      // swap, so the network is symmetric again before it is checked.
      for (int repeat = 0; repeat < (shape.symmetric ? 2 : 1); ++repeat) {
        if (up) {
          PlusTie(spec_, i, j);
        } else {
          MinTie(spec_, i, j);
        }
        std::swap(i, j);
      }
      ASSERT_FALSE(spec_.SimulationError) << spec_.SimulationErrorMessage;
      ExpectChangeStatistics(std::string(shape.name) + ", step " + std::to_string(step));
    }
  }
}

// x is the tie 1 -> 2 and y the tie 2 -> 1 before the step; the last three fields are the expected
// contributions of effects 1, 2 and 4.
struct IndicatorCase {
  const char* name;
  int8_t x;
  int8_t y;
  int i, j, d;
  double positive, negative, null_dyads;
};

TEST_F(SignedGainsTest, ChangeIndicatorsOfEachStep) {
  const IndicatorCase cases[] = {
      {"null to positive", 0, 0, 1, 2, 1, 1, 0, -1},
      {"null to negative", 0, 0, 1, 2, -1, 0, 1, -1},
      {"positive to null", 1, 0, 1, 2, -1, -1, 0, 1},
      {"negative to null", -1, 0, 1, 2, 1, 0, -1, 1},
      {"creation towards a tie back", 0, -1, 1, 2, 1, 1, 0, 0},
      {"same actor", 0, 0, 2, 2, 1, 0, 0, 0},
      {"no step", 0, 0, 1, 2, 0, 0, 0, 0},
  };
  SetUpModel({"small", 4, false, 0, 0, 0, 0, 0});
  for (const IndicatorCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetCurrentTieValue(1, 2, c.x);
    SetCurrentTieValue(2, 1, c.y);
    // Each case sets its ties directly, so the statistics are recounted before any contribution is
    // read.
    InitialiseRunningStatistics(spec_);
    bool error = false;
    EXPECT_EQ(SignedContr_fn(spec_, c.i, c.j, c.d, 1, error, out_, log_), c.positive);
    EXPECT_EQ(SignedContr_fn(spec_, c.i, c.j, c.d, 2, error, out_, log_), c.negative);
    EXPECT_EQ(SignedContr_fn(spec_, c.i, c.j, c.d, 4, error, out_, log_), c.null_dyads);
    EXPECT_FALSE(error);
  }
}

TEST_F(SignedGainsTest, SimilarityOfAVariableWithoutRangeIsNeutral) {
  SetUpModel({"one covariate", 4, false, 1, 0, 0, 0, 0});
  DataArrays.ConstCovars(1, 1) = 2.0;
  DataArrays.ConstCovars(2, 1) = 2.0;
  spec_.VariableRanges[1] = 0;
  bool error = false;
  // With one variable and no dyadic covariate, effect 16 is the similarity over positive ties and
  // 14 the ego value. Equal values and a range of 0 would make the plain formula 0 / 0; 0 is
  // expected, while effect 14 still gives 2.0.
  const double similarity = SignedContr_fn(spec_, 1, 2, 1, 16, error, out_, log_);
  EXPECT_FALSE(error);
  EXPECT_EQ(similarity, 0.0);
  EXPECT_EQ(SignedContr_fn(spec_, 1, 2, 1, 14, error, out_, log_), 2.0);
}

// Actors 1..4, one covariate (positions 14..19): 1 -> 3 +, 3 -> 2 +,
// 2 -> 3 +, 1 -> 4 -, 2 -> 4 -. For (1, 2) +1: one shared positive partner
// (3), one positive two-path (1 -> 3 -> 2), one shared negative partner (4).
class SignedGainTest : public SignedGainsTest {
 protected:
  void SetUpSmallCase() {
    SetUpModel({"hand", 4, false, 1, 0, 0, 0, 0});
    SetCurrentTieValue(1, 3, 1);
    SetCurrentTieValue(3, 2, 1);
    SetCurrentTieValue(2, 3, 1);
    SetCurrentTieValue(1, 4, -1);
    SetCurrentTieValue(2, 4, -1);
    const double values[] = {0, 2.0, 0.5, 1.0, 3.0};
    for (int a = 1; a <= 4; ++a) DataArrays.ConstCovars(a, 1) = values[a];
    spec_.VariableRanges[1] = 4.0;
    spec_.SimilarityMeans[1] = 0.25;
    InitialiseRunningStatistics(spec_);
    // Pairs of effect number and weight. Effect 14 is the ego value over positive ties, and 19 the
    // similarity over negative ties.
    const std::pair<int, double> included[] = {{1, -1.5}, {2, -1.0}, {4, 0.5}, {6, 0.25},
                                               {7, 2.0},  {14, 0.1}, {19, 2.0}};
    for (auto [h, theta] : included) {
      spec_.ObjectiveIncluded[h] = true;
      spec_.ObjectiveValues[h] = theta;
    }
    // A value of an effect left out must not count.
    spec_.ObjectiveValues[3] = 50.0;
  }
};

// One step with the switches that alter its gain: numbering fills the table from effects to
// coefficient columns, and tested marks the ego as a tested actor.
struct GainCase {
  const char* name;
  int i, j, d;
  bool random_coefficients;
  bool numbering;
  bool tested;
  double test_value;
  double expected;
};

TEST_F(SignedGainTest, GainIsTheWeightedSumOfTheIncludedContributions) {
  // (1,2) +1: -1.5*1 + 0.5*(-1) + 0.25*2 + 2*1 + 0.1*2 = 0.7; random
  // coefficients add 1.0*2 (effect 6) and 0.4*2 (effect 14); the number of
  // effect 7 lies beyond the coefficient table.
  // (1,2) -1: -1*1 + 0.5*(-1) + 2*((4 - 1.5)/4 - 0.25) = -0.75.
  // (1,3) -1: -1.5*(-1) + 0.5*1 + 0.1*(-2) = 1.8; test term 3 - (-1.5).
  const GainCase cases[] = {
      {"creation of a positive tie", 1, 2, 1, false, true, false, 3, 0.7},
      {"random coefficients", 1, 2, 1, true, true, false, 3, 3.5},
      {"random coefficients without numbering", 1, 2, 1, true, false, false, 3, 0.7},
      {"creation of a negative tie", 1, 2, -1, true, true, false, 3, -0.75},
      {"removal of a positive tie", 1, 3, -1, false, true, false, 3, 1.8},
      {"removal by a tested actor", 1, 3, -1, false, true, true, 3, 6.3},
      {"tested actor without test value", 1, 3, -1, false, true, true, 999999999, 1.8},
      {"same actor", 2, 2, 1, true, true, true, 3, 0},
      {"no step", 1, 2, 0, true, true, true, 3, 0},
  };
  // Rows are actors and columns coefficient numbers: effect 6 has number 2 and takes 1.0 from row
  // 1. The 9.0 values of actor 2 would show up if the row of the other actor were read.
  rrarray coefficients(5, R_Ar(3, 0.0));
  coefficients[1] = {0, 0.4, 1.0};
  coefficients[2] = {0, 9.0, 9.0};
  for (const GainCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUpSmallCase();
    // Clears the numbering and the tested actors of the previous case, which would otherwise carry
    // over.
    ProjectGlobals.reset();
    if (c.numbering) {
      ProjectGlobals.ObjectiveRandomNumbers[6] = 2;
      ProjectGlobals.ObjectiveRandomNumbers[7] = 5;
      ProjectGlobals.ObjectiveRandomNumbers[14] = 1;
    }
    spec_.RandomCoefficientsInUse = c.random_coefficients;
    ProjectGlobals.TestCode = 11;
    ProjectGlobals.TestValue = c.test_value;
    // True in every case, so the case without a test value depends on TestValue alone.
    ProjectGlobals.TestValueGiven = true;
    ProjectGlobals.TestedActors[c.i] = c.tested;
    bool error = false;
    EXPECT_NEAR(SignedUtilityPlusGratificationGain(spec_, c.i, c.j, c.d, coefficients, error, out_, log_), c.expected,
                1e-12);
    EXPECT_FALSE(error);
  }
}

TEST_F(SignedGainsTest, EffectOutsideTheSignedCatalogueIsFatal) {
  // One covariate ends the catalogue at 13 + 6 = 19, so 20 is the first number beyond it.
  for (int h : {20, 0, -3, 300}) {
    SCOPED_TRACE(h);
    // Emptied in each round because exactly one message is expected below.
    ui_.messages.clear();
    SetUpModel({"one covariate", 4, false, 1, 0, 0, 0, 0});
    bool error = false;
    // The last valid effect must pass first, which places the error exactly at the boundary.
    SignedContr_fn(spec_, 1, 2, 1, 19, error, out_, log_);
    ASSERT_FALSE(error);
    EXPECT_EQ(SignedContr_fn(spec_, 1, 2, 1, h, error, out_, log_), 0.0);
    EXPECT_TRUE(error);
    const std::string message =
        "Procedure SignedContr_fn (S_Signed included in S_Base) called with h = " + std::to_string(h) + ").";
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0], "An error occurred: " + message + " The program stops. Look in the output file.");
    // The log has to be flushed before the file is read back.
    log_.Flush();
    EXPECT_NE(testing::ReadWholeFile("signed.log").find(message + "\r\n"), std::string::npos);
    // The fatal path leaves this table empty, so the next round needs SetUpModel to allocate it
    // again.
    EXPECT_TRUE(spec_.SharedOutTable.empty());
  }
}

TEST_F(SignedGainsTest, GainStopsAtTheFirstFatalContribution) {
  // Read as an unsigned panel, the network has 16 positions: the gain meets
  // positions beyond the signed catalogue, the highest first.
  SetUpModel({"structure", 4, false, 0, 0, 0, 0, 0});
  spec_.SignedNetwork = false;
  // Without covariates the signed catalogue ends at 13, so 14 and 15 are both invalid. A single
  // message naming 15 shows that the sum stopped there, and the result is 0 although effect 1 is
  // valid and has weight 1.
  for (int h : {1, 14, 15}) {
    spec_.ObjectiveIncluded[h] = true;
    spec_.ObjectiveValues[h] = 1.0;
  }
  bool error = false;
  EXPECT_EQ(SignedUtilityPlusGratificationGain(spec_, 1, 2, 1, rrarray{}, error, out_, log_), 0.0);
  EXPECT_TRUE(error);
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_NE(ui_.messages[0].find("called with h = 15)."), std::string::npos);
}

}  // namespace
}  // namespace malvexa
