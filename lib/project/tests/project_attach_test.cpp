/*
 * Checks the preparation of project data for estimation: allocation, descriptive figures,
 * structural components, the dyad moments and the opening of a project. Most tests allocate the
 * shared DataArrays through Init, fill them by the setter functions, run PrepareData and read the
 * figures from the specification or from DataArrays. Small cases are compared with hand-worked
 * numbers, larger random ones with slow, plain versions of the same rule written here. As
 * DataArrays and ProjectGlobals outlive a test, they have to be reset after use.
 */
#include "lib/project/project_attach.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "platform/test_support/temp_dir.h"

namespace malvexa {
namespace {

// Gives each test a temporary directory, a specification and a report file. The order is Init,
// then the setters, then Prepare: the setters need the arrays that Init allocates, and a later
// Init allocates them anew.
class PrepareDataTest : public ::testing::Test {
 protected:
  // Behaviour variables are counted within `changing`, not on top of it: changing 2 with behavior
  // 1 means one behaviour variable and one exogenous covariate. Fields not named here, such as
  // Bayesian, keep their value from an earlier Init.
  void Init(int n, int M, int constant = 0, int changing = 0, int behavior = 0, int const_dyads = 0,
            int changing_dyads = 0) {
    spec_.NumberOfActors = n;
    spec_.NumberOfWaves = M;
    spec_.ConstantCovariates = constant;
    spec_.ChangingVariables = changing;
    spec_.BehaviorVariables = behavior;
    spec_.ConstantDyadicCovariates = const_dyads;
    spec_.ChangingDyadicCovariates = changing_dyads;
    AllocateProjectData(spec_, n, changing, changing_dyads, M);
  }
  void Prepare() {
    // The report is started anew on each run and closed afterwards, so Output reads the complete
    // text of the last Prepare only.
    out_.Rewrite();
    PrepareData(spec_, out_);
    out_.Close();
  }
  std::string Output() const { return testing::ReadWholeFile("prep.out"); }
  void TearDown() override {
    DataArrays.reset();
    ProjectGlobals.reset();
  }

  // Members are built in this order and destroyed in reverse, so the directory exists before out_
  // is made and outlasts it.
  testing::TempDir dir_;
  ModelSpecification spec_;
  TextFile out_{"prep.out"};
};

// The checked allocation (every attach's) holds the record's own constant
// dyadic covariates, at most ten, and its changing ones for their periods;
// the plain one keeps room for ten constant ones.
TEST(AllocateProjectData, TheDyadicTablesHoldTheProjectsOwnCovariates) {
  struct Case {
    int constant, changing, held;
  };
  // The last case asks for twelve constant covariates and must be cut to nzzmax; the case of none
  // with three changing ones shows that the two tables are sized independently.
  for (const Case c : {Case{0, 0, 0}, Case{1, 0, 1}, Case{2, 3, 2}, Case{0, 3, 0}, Case{12, 7, nzzmax}}) {
    SCOPED_TRACE(std::to_string(c.constant) + " + " + std::to_string(c.changing));
    testing::TempDir dir;
    ModelSpecification spec;
    spec.ConstantDyadicCovariates = c.constant;
    spec.ChangingDyadicCovariates = c.changing;
    TextFile out("a.out"), log("a.log");
    bool error = false;
    AllocateProjectData(spec, 4, 0, c.changing, 2, error, out, log);
    ASSERT_FALSE(error);
    // No constant ones: no table for them.
    EXPECT_EQ(DataArrays.ConstDyads.extent(2), c.held > 0 ? c.held + 1 : 0);
    EXPECT_EQ(DataArrays.ConstDyadMissingFlags.extent(2), c.held > 0 ? c.held + 1 : 0);
    for (int k = 1; k <= c.held; ++k) EXPECT_EQ(DataArrays.ConstDyads(4, 4, k), 0.0);
    // Four actors give rows and columns 0 to 4, hence 5 * 5 cells for each covariate.
    EXPECT_EQ(DataArrays.ChangingDyads.size(), std::size_t{5 * 5} * c.changing);  // one period
    // Not wanted: no dyadic table at all.
    spec.DyadicCovariatesWanted = false;
    AllocateProjectData(spec, 4, 0, c.changing, 2, error, out, log);
    ASSERT_FALSE(error);
    EXPECT_TRUE(DataArrays.ConstDyads.empty());
    EXPECT_TRUE(DataArrays.ChangingDyads.empty());
    // The plain overload takes neither the wanted flag, still false here, nor the covariate count
    // into account.
    AllocateProjectData(spec, 4, 0, c.changing, 2);
    EXPECT_EQ(DataArrays.ConstDyads.extent(2), nzzmax + 1);
    DataArrays.reset();
    ProjectGlobals.reset();
  }
}

// Three actors have six ordered pairs. The tie (1,2) stays, (3,1) appears and (2,3) goes missing,
// so five pairs are observed at both waves and one of them changes.
TEST_F(PrepareDataTest, DistancesTriplesAndStepBoundOfAWorkedExample) {
  Init(3, 2);
  SetObservedTie(1, 2, 1, true);
  SetObservedTie(2, 3, 1, true);
  SetObservedTie(1, 2, 2, true);
  SetObservedTie(3, 1, 2, true);
  SetTieMissing(2, 3, 2, true);
  Prepare();
  // (3,1) changes; (2,3) is missing at the second wave.
  EXPECT_EQ(spec_.NetworkDistances[1][1], 1);
  EXPECT_EQ(spec_.PairsObserved[1][1], 5);
  EXPECT_EQ(spec_.MaxSteps, 20 * 2);
  EXPECT_FALSE(spec_.Symmetric);
  // Six triples at the first wave; in four the ties to the third actor differ.
  EXPECT_DOUBLE_EQ(spec_.ThirdPartyDifference, 4.0 / 6.0);
  EXPECT_FALSE(spec_.StructuralWave[1]);
  // One list for each of the three actors, the most components there can be, plus entry 0.
  EXPECT_EQ(spec_.ComponentLists.size(), 4u);
}

TEST_F(PrepareDataTest, ThirdPartyCountsAgreeWithPlainLoops) {
  const int n = 70;  // more than one 64-bit word per row
  Init(n, 3);
  // A fixed seed gives the same pattern on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::bernoulli_distribution tie(0.3), missing(0.1);
  for (int m = 1; m <= 3; ++m)
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) {
        if (i == j) continue;
        SetObservedTie(i, j, m, tie(rng));
        SetTieMissing(i, j, m, missing(rng));
      }
  Prepare();
  int64_t triples = 0, differing = 0;
  // The last of the three waves is left out: only waves that begin a period enter the count.
  for (int k = 1; k <= 2; ++k)
    for (int c = 1; c <= n; ++c)
      for (int d = 1; d <= n; ++d)
        for (int e = 1; e <= n; ++e) {
          // A triple counts when its three actors differ and both ties to the third actor e are
          // observed. The pair (c,d) is taken in both orders, which leaves the ratio unchanged.
          if (c == d || e == c || e == d || TieMissing(c, e, k) || TieMissing(d, e, k)) continue;
          ++triples;
          if (ObservedTie(c, e, k) != ObservedTie(d, e, k)) ++differing;
        }
  EXPECT_DOUBLE_EQ(spec_.ThirdPartyDifference, static_cast<double>(differing) / triples);
}

TEST_F(PrepareDataTest, OneAsymmetricMissingFlagBreaksSymmetry) {
  Init(3, 2);
  for (int m = 1; m <= 2; ++m) {
    SetObservedTie(1, 2, m, true);
    SetObservedTie(2, 1, m, true);
  }
  Prepare();
  EXPECT_TRUE(spec_.Symmetric);
  // The ties stay mutual; only the flag of (2,3) has no counterpart at (3,2). The second Prepare
  // must work out Symmetric anew and not keep the earlier true.
  SetTieMissing(2, 3, 2, true);
  Prepare();
  EXPECT_FALSE(spec_.Symmetric);
}

TEST_F(PrepareDataTest, OneObservationTournamentDensityAndStepBound) {
  Init(3, 1);
  SetObservedTie(1, 2, 1, true);
  SetObservedTie(2, 3, 1, true);
  SetObservedTie(3, 1, 1, true);
  Prepare();
  // Each of the three pairs has a tie in exactly one direction, which makes a tournament. Three
  // ties among six ordered pairs give the density 0.5.
  EXPECT_TRUE(spec_.Tournament);
  EXPECT_FALSE(spec_.Symmetric);
  EXPECT_DOUBLE_EQ(spec_.ObservedDensity, 0.5);
  EXPECT_EQ(spec_.MaxSteps, 50 * 3 * 4);
  EXPECT_EQ(spec_.ThirdPartyDifference, 0);
  // Pair (1,2) now has both directions while the other two pairs still have one, so the network is
  // neither a tournament nor symmetric.
  SetObservedTie(2, 1, 1, true);  // one mutual pair
  Prepare();
  EXPECT_FALSE(spec_.Tournament);
  EXPECT_FALSE(spec_.Symmetric);
}

TEST_F(PrepareDataTest, NoPairsGiveZeroNotNaN) {
  // A single actor has no ordered pairs, so the averages over pairs would divide by zero. The
  // second Init adds a constant and a changing covariate of both the actor and the dyadic kind, to
  // reach their averages too.
  Init(1, 1);
  Prepare();
  EXPECT_EQ(spec_.ObservedDensity, 0);
  Init(1, 2, 1, 1, 0, 1, 1);
  Prepare();
  EXPECT_EQ(spec_.ThirdPartyDifference, 0);
  EXPECT_EQ(spec_.DyadicMeans[1], 0);
  EXPECT_EQ(spec_.SimilarityMeans[1], 0);
  EXPECT_FALSE(std::isnan(DataArrays.ChangingCovarMeans(1, 0)));
}

TEST_F(PrepareDataTest, StructuralWavesAndDyadicMeans) {
  Init(3, 3, 0, 0, 0, 1, 1);
  // One structural tie in one direction is enough to mark wave 2, and only that wave.
  SetTieStructural(1, 3, 2, true);
  DataArrays.ConstDyads(1, 2, 1) = 3;
  DataArrays.ConstDyads(2, 1, 1) = 6;
  DataArrays.ConstDyads(2, 2, 1) = 100;  // the diagonal does not count
  SetConstDyadMissing(3, 1, 1, true);
  DataArrays.ConstDyads(3, 1, 1) = 50;
  SetChangingDyad(1, 2, 1, 1, 6);
  SetChangingDyad(1, 2, 1, 2, 12);
  Prepare();
  EXPECT_FALSE(spec_.StructuralWave[1]);
  EXPECT_TRUE(spec_.StructuralWave[2]);
  EXPECT_FALSE(spec_.StructuralWave[3]);
  // Six ordered pairs less the missing (3,1) leave five, with sum 3 + 6; the 50 stored at the
  // missing cell must not enter.
  EXPECT_DOUBLE_EQ(spec_.DyadicMeans[1], 9.0 / 5.0);
  // The changing covariate comes after the one constant covariate, hence index 2. Its mean runs
  // over both periods: (6 + 12) / (6 pairs * 2 periods).
  EXPECT_DOUBLE_EQ(spec_.DyadicMeans[2], 18.0 / 12.0);
}

TEST_F(PrepareDataTest, ConstantCovariateRangeAndSimilarityMean) {
  Init(4, 2, 1);
  DataArrays.ConstCovars(1, 1) = 1;
  DataArrays.ConstCovars(2, 1) = 2;
  DataArrays.ConstCovars(3, 1) = 3;
  DataArrays.ConstCovars(4, 1) = 40;
  SetConstCovarMissing(4, 1, true);
  Prepare();
  // The missing 40 is left out, so the range is 3 - 1 = 2. A similarity is 1 - |difference| /
  // range: actors 1 and 2 give 0.5, actors 1 and 3 give 0.
  EXPECT_DOUBLE_EQ(spec_.VariableRanges[1], 2);
  // Similarities of the six ordered pairs: 0.5, 0, 0.5, 0.5, 0, 0.5.
  EXPECT_DOUBLE_EQ(spec_.SimilarityMeans[1], 1.0 / 3.0);
}

TEST_F(PrepareDataTest, BehaviourMedianDistancesAndRange) {
  // Variable 1 is the behaviour variable, with a value for each wave; variable 2 is an exogenous
  // covariate with one value for the single period.
  Init(4, 2, 0, 2, 1);
  const double wave1[] = {1, 2, 3, 4};
  const double wave2[] = {1.4, 2.6, 3, 9};
  for (int i = 1; i <= 4; ++i) {
    DataArrays.ChangingCovars(i, 1, 1) = wave1[i - 1];
    DataArrays.ChangingCovars(i, 1, 2) = wave2[i - 1];
  }
  SetChangingCovarMissing(4, 1, 2, true);
  // An exogenous covariate is observed at the first period only here.
  DataArrays.ChangingCovars(1, 2, 1) = 2;
  DataArrays.ChangingCovars(2, 2, 1) = 4;
  SetChangingCovarMissing(3, 2, 1, true);
  SetChangingCovarMissing(4, 2, 1, true);
  Prepare();
  EXPECT_EQ(spec_.ChangingMinima[1], 1);
  // The 9 of actor 4 at the second wave is missing, so the largest observed value is the 4 of the
  // first wave.
  EXPECT_EQ(spec_.ChangingMaxima[1], 4);
  EXPECT_EQ(spec_.VariableRanges[1], 3);
  // The steps of the three observed actors: 1 to 1.4 counts 0, 2 to 2.6 counts 1 and 3 to 3 counts
  // 0.
  EXPECT_EQ(spec_.BehaviorDistances[1][1], 0 + 1 + 0);
  EXPECT_EQ(spec_.ActorsObserved[1][1], 3);
  // Wave 1: C = 3, E = 2, round(2.5) = 2 (halves to even).
  EXPECT_EQ(DataArrays.ChangingCovarMeans(1, 1), 2);
  // Wave 2 (three values 1.4, 2.6, 3): C = 3, E = 2... rounded to 2.
  EXPECT_EQ(DataArrays.ChangingCovarMeans(1, 2), 2);
  EXPECT_DOUBLE_EQ(DataArrays.ChangingCovarMeans(2, 1), 3);
  // Index 0 holds the figure over all positions; with one period it equals that of period 1.
  EXPECT_DOUBLE_EQ(DataArrays.ChangingCovarMeans(2, 0), 3);
  EXPECT_DOUBLE_EQ(spec_.VariableRanges[2], 2);
  // Pairs of one wave include an actor with itself: (1,1),(1,2),(2,1),(2,2).
  EXPECT_DOUBLE_EQ(DataArrays.ChangingCovarSimMeans(2, 1), (1 + 0 + 0 + 1) / 4.0);
}

TEST_F(PrepareDataTest, MissingValuesDoNotMoveTheMedian) {
  Init(5, 2, 0, 1, 1);
  // The two missing values are the 5s. Without them 1, 1, 2 has the median 1; if they were
  // counted, 1, 1, 2, 5, 5 would give 2.
  const double values[] = {1, 1, 2, 5, 5};
  for (int i = 1; i <= 5; ++i) DataArrays.ChangingCovars(i, 1, 1) = values[i - 1];
  SetChangingCovarMissing(4, 1, 1, true);
  SetChangingCovarMissing(5, 1, 1, true);
  Prepare();
  EXPECT_EQ(DataArrays.ChangingCovarMeans(1, 1), 1);
}

// The median as defined, written plainly: from the rounded largest value of
// the variable down a unit at a time until at least half of the given values
// lie at or above, from the rounded smallest up until half lie at or below,
// and the middle of the two rounded.
double MedianBySteps(const std::vector<double>& values, double largest, double smallest) {
  if (values.empty()) return 0;
  // Kept as a fraction: of three values half is 1.5, so two of them must lie on the kept side.
  const double half = values.size() / 2.0;
  const auto count = [&](auto keep) {
    double c = 0;
    for (double v : values) c += keep(v) ? 1 : 0;
    return c;
  };
  // The search starts from the extremes of all waves, not of this one. That holds for both loops,
  // which end because beyond the given values all of them are counted. nearbyint sends halves to
  // the even number in the default rounding mode, so a middle of 2.5 becomes 2.
  double upper = std::nearbyint(largest);
  while (count([&](double v) { return v >= upper; }) < half) upper -= 1;
  double lower = std::nearbyint(smallest);
  while (count([&](double v) { return v <= lower; }) < half) lower += 1;
  return std::nearbyint((upper + lower) / 2);
}

// Random behaviour of 1 to 9 actors over 2 to 4 waves, whole and fractional
// values over narrow and wide ranges, some missing: each wave's median and
// the median of all waves as the plain stepping finds them.
TEST_F(PrepareDataTest, BehaviourMediansAgreeWithThePlainSearch) {
  std::mt19937 random(20261214);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round);
    const int n = std::uniform_int_distribution<int>(1, 9)(random);
    const int M = std::uniform_int_distribution<int>(2, 4)(random);
    // Three widths and the two kinds of value alternate at different rates, so six rounds in a row
    // go through all combinations.
    const double top = round % 3 == 0 ? 3 : round % 3 == 1 ? 20 : 255;
    const bool fractional = round % 2 == 1;
    Init(n, M, 0, 1, 1);
    std::vector<std::vector<double>> observed(M + 1);  // [0]: every wave's
    for (int h = 1; h <= M; ++h) {
      for (int i = 1; i <= n; ++i) {
        double v = std::uniform_real_distribution<double>(0, top)(random);
        if (!fractional) v = std::floor(v);
        // The value is stored even when the actor is then flagged missing, so a median that
        // ignored the flags would differ from the plain one.
        DataArrays.ChangingCovars(i, 1, h) = v;
        if (std::uniform_int_distribution<int>(0, 4)(random) == 0) {
          SetChangingCovarMissing(i, 1, h, true);
        } else {
          observed[h].push_back(v);
          observed[0].push_back(v);
        }
      }
    }
    Prepare();
    const std::vector<double>& all = observed[0];
    // A round may draw only missing values; 0 then stands in for the extremes, and the plain
    // search returns 0 for an empty list anyway.
    const double largest = all.empty() ? 0 : *std::max_element(all.begin(), all.end());
    const double smallest = all.empty() ? 0 : *std::min_element(all.begin(), all.end());
    for (int h = 0; h <= M; ++h) {
      // Wave 0 stands for all waves together, in observed as in ChangingCovarMeans.
      EXPECT_EQ(DataArrays.ChangingCovarMeans(1, h), MedianBySteps(observed[h], largest, smallest)) << "wave " << h;
    }
    DataArrays.reset();
    ProjectGlobals.reset();
  }
}

// Choosing a likelihood method used to turn the user's model into the one
// in which actors have to make a change (written back as model code 0),
// although the likelihood is that of the model with the option of no change.
TEST_F(PrepareDataTest, LikelihoodInferenceLeavesTheModelAsItIs) {
  for (const int stay : {1, 2}) {
    Init(3, 2, 0, 1, 1);
    spec_.Bayesian = true;
    spec_.StaySameType = stay;
    Prepare();
    // An empty report shows that no notice of a changed model was written either.
    EXPECT_EQ(Output(), "");
    EXPECT_EQ(spec_.StaySameType, stay);
  }
}

// The component rule written plainly: repeated squaring of the relation.
std::vector<int> ComponentsByClosure(int n, int w) {
  std::vector<std::vector<bool>> r(n + 1, std::vector<bool>(n + 1, true));
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      if (i != j && TieStructural(i, j, w) && TieStructural(j, i, w)) r[i][j] = false;
  // Each pass doubles the length of the chains covered, and a chain between n actors needs at most
  // n - 1 links. For n = 5 the passes at c = 1, 2 and 4 cover chains up to 8.
  for (int c = 1; c < n; c *= 2) {
    auto next = r;
    for (int j = 1; j <= n; ++j)
      for (int l = 1; l <= n; ++l)
        for (int m = 1; m <= n && !next[j][l]; ++m)
          if (r[j][m] && r[l][m]) next[j][l] = true;
    r = next;
  }
  std::vector<int> component(n + 1, 0);
  int counter = 0;
  // Actors are taken in ascending order, so components are numbered by their lowest actor; the
  // comparison with StructuralComponents depends on the same numbering.
  for (int start = 1; start <= n; ++start) {
    if (component[start] != 0) continue;
    ++counter;
    for (int j = 1; j <= n; ++j)
      if (component[j] == 0 && r[start][j]) component[j] = counter;
  }
  return component;
}

TEST_F(PrepareDataTest, StructuralComponentsOfTheWorkedCases) {
  Init(3, 1);
  int count = 0;
  std::vector<int> component;
  StructuralComponents(spec_, count, component, 1);
  EXPECT_EQ(count, 1);
  // Entry 0 of a component's list is its size, and its actors follow from entry 1 on. Entry [0][0]
  // of the whole table, checked below, is the number of components.
  EXPECT_EQ(spec_.ComponentLists[1][0], 3);
  EXPECT_EQ(spec_.ComponentLists[1][1], 1);
  EXPECT_EQ(spec_.ComponentLists[1][3], 3);
  // Fixing both directions between actor 3 and the two others cuts all its links, so it forms a
  // component of its own.
  for (int i : {1, 2}) {
    SetTieStructural(i, 3, 1, true);
    SetTieStructural(3, i, 1, true);
  }
  StructuralComponents(spec_, count, component, 1);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(spec_.ComponentLists[0][0], 2);
  EXPECT_EQ(component, (std::vector<int>{0, 1, 1, 2}));
  EXPECT_EQ(spec_.ComponentLists[2][0], 1);
  EXPECT_EQ(spec_.ComponentLists[2][1], 3);
}

TEST_F(PrepareDataTest, StructuralComponentsAgreeWithTheClosureOnRandomPatterns) {
  std::mt19937 rng(11);
  for (int trial = 0; trial < 40; ++trial) {
    const int n = 2 + trial % 13;
    Init(n, 1);
    // A link is cut only when both directions are fixed, with chance 0.64 or about 0.90. That
    // leaves few enough links for several components to occur.
    std::bernoulli_distribution fixed(trial % 2 ? 0.8 : 0.95);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j)
        if (i != j) SetTieStructural(i, j, 1, fixed(rng));
    int count = 0;
    std::vector<int> component;
    StructuralComponents(spec_, count, component, 1);
    const std::vector<int> expected = ComponentsByClosure(n, 1);
    EXPECT_EQ(component, expected) << "trial " << trial;
    int members = 0;
    for (int c = 1; c <= count; ++c) {
      for (int m = 1; m <= spec_.ComponentLists[c][0]; ++m) {
        const int actor = spec_.ComponentLists[c][m];
        EXPECT_EQ(expected[actor], c);
        if (m > 1) {
          EXPECT_LT(spec_.ComponentLists[c][m - 1], actor);
        }
        ++members;
      }
    }
    // With each listed actor in its expected component and the lists strictly ascending, a total
    // of n means that nobody is left out or listed twice.
    EXPECT_EQ(members, n);
  }
}

// The binomial coefficient by logarithms of the gamma function, which avoids large factorials. It
// needs 0 <= k <= a, which the loop bounds in the test below ensure.
double Choose(int a, int k) { return std::exp(std::lgamma(a + 1.0) - std::lgamma(k + 1.0) - std::lgamma(a - k + 1.0)); }

TEST(DyadMoments, AgreeWithTheDistributionOfMutualDyads) {
  struct Case {
    int a, m, s;
    double x;
  } cases[] = {{10, 2, 3, 0.0}, {10, 2, 3, 1.5}, {45, 6, 10, -0.7}, {6, 3, 0, 0.3}, {5, 4, 2, 2.0}};
  for (const Case& c : cases) {
    // T ties are spread over a dyads. With i mutual dyads, T - 2i others hold one tie, each in one
    // of two directions, hence the power of 2.
    const int T = 2 * c.m + c.s;
    double sw = 0, swi = 0, swii = 0;
    // i + (T - 2i) dyads must fit into a, so i starts at T - a. For a = 5, m = 4, s = 2 this is 10
    // - 5 = 5, also the upper limit, so the mean is 5 and the variance 0.
    for (int i = std::max(0, T - c.a); 2 * i <= T; ++i) {
      const double w = Choose(c.a, i) * Choose(c.a - i, T - 2 * i) * std::pow(2.0, T - 2 * i) * std::exp(c.x * i);
      sw += w;
      swi += w * i;
      swii += w * i * i;
    }
    const DyadMoments moments = MutualDyadMoments(c.a, c.m, c.s, c.x);
    EXPECT_NEAR(moments.mean, swi / sw, 1e-9) << c.a << " " << c.x;
    EXPECT_NEAR(moments.variance, swii / sw - (swi / sw) * (swi / sw), 1e-9) << c.a << " " << c.x;
  }
}

TEST(DyadMoments, ReciprocityParameterMatchesTheObservedMutualDyads) {
  // With no asymmetric dyads, no mutual ones, or a 0 as fourth argument, the answer is the bound
  // 50 or -50 instead of a solved value.
  EXPECT_EQ(ReciprocityParameter(100, 7, 0, 5, 0.0), 50);
  EXPECT_EQ(ReciprocityParameter(100, 0, 4, 5, 0.0), -50);
  EXPECT_EQ(ReciprocityParameter(100, 3, 4, 0, 0.0), -50);
  const double x = ReciprocityParameter(105, 12, 30, 1, 0.0);
  // The solution is checked through the moments: at x the expected number of mutual dyads must be
  // the observed 12. A positive x means that more are observed than expected at 0.
  EXPECT_NEAR(MutualDyadMoments(105, 12, 30, x).mean, 12, 1e-8);
  EXPECT_GT(x, 0);
  // A large network does not overflow the weights.
  const double big = ReciprocityParameter(404550, 3000, 9000, 1, 0.0);
  EXPECT_TRUE(std::isfinite(big));
  EXPECT_NEAR(MutualDyadMoments(404550, 3000, 9000, big).mean, 3000, 1e-6);
}

TEST(DyadMoments, ClampProportion) {
  const double cases[][2] = {{0.01, 0.02}, {0.5, 0.5}, {0.99, 0.98}, {-1, 0.02}};
  for (const auto& c : cases) {
    // ClampProportion changes its argument in place, so it works on a copy. Results are kept
    // within 0.02 and 0.98.
    double x = c[0];
    ClampProportion(x);
    EXPECT_EQ(x, c[1]);
  }
}

TEST(OpenProjectTest, OpensTheFilesOnceAndNamesAnEmptyProject) {
  testing::TempDir dir;
  ModelSpecification spec;
  TextFile out, log;
  OpenProject(spec, "", out, log, false, true);
  // The same project is attached a second time with the first flag now true. The log must go on
  // after the first attach instead of being started again.
  OpenProject(spec, "", out, log, true, true);
  // Both files are closed before they are read back, so that their text is complete on disk.
  out.Close();
  log.Close();
  EXPECT_EQ(spec.ProjectName, "tavro");
  const std::string log_text = testing::ReadWholeFile("tavro.log");
  EXPECT_EQ(log_text.find("Attach output files."), std::string::npos);
  const auto first = log_text.find("Project tavro attached.\r\nEmpty project name; default name <<tavro>> used.\r\n");
  ASSERT_NE(first, std::string::npos);
  // The search begins past the start of the first message, so only a second one can be found.
  EXPECT_NE(log_text.find("Project tavro attached.", first + 10), std::string::npos);
  const std::string out_text = testing::ReadWholeFile("tavro.out");
  EXPECT_NE(out_text.find("The project name for attaching a TAVRO project was empty.\r\n"
                          "Therefore, the default name <<tavro>> was chosen.\r\n"
                          "If there is no basic information file <<tavro.IN>>,\r\n"
                          "this will lead to an error.\r\n"),
            std::string::npos);
  ProjectGlobals.reset();
}

}  // namespace
}  // namespace malvexa
