// The statistics of one observation and the change statistics of its tie
// steps: hand-counted networks, and every change statistic against the
// difference of the statistics with and without the tie.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "lib/model/contributions.h"
#include "lib/model/ergm_statistics.h"
#include "lib/model/ergm_step.h"
#include "lib/model/gains.h"
#include "lib/model/model_core_globals.h"
#include "lib/model/state_statistics.h"
#include "lib/model/tests/model_test_support.h"
#include "lib/model/tie_changes.h"
#include "lib/project/data_arrays.h"
#include "lib/project/numerics.h"
#include "lib/project/project_attach.h"

namespace malvexa {
namespace {

class ErgmTest : public testing::ModelCoreTest {
 protected:
  ErgmTest() : ModelCoreTest("ergm") {}

  // One observation of n actors with D1 constant dyadic and V constant actor
  // covariates; no ties yet.
  ModelSpecification Project(int n, bool symmetric, int D1, int V) {
    ModelSpecification spec = testing::NewProject("ergm", n, 1);
    spec.Symmetric = symmetric;
    spec.ConstantDyadicCovariates = D1;
    spec.ConstantCovariates = V;
    return spec;
  }

  // Every statistic of the catalogue, in code order.
  static void ListAll(ModelSpecification& spec) {
    spec.StatisticsList.fill(0);
    const int count = NetworkObjectiveEffectCount(spec);
    for (int k = 1; k <= count; ++k) spec.StatisticsList[k] = static_cast<uint16_t>(k);
    spec.NumberOfStatistics = count;
  }

  // The extra parameters and their alternating weights as the revision of
  // the definition leaves them.
  static void SetParameters(ModelSpecification& spec, int c12, int c13, const int (&lambda)[4]) {
    spec.ObjectiveParameters[12] = static_cast<int8_t>(c12);
    spec.ObjectiveParameters[13] = static_cast<int8_t>(c13);
    for (int k = 0; k < 4; ++k) {
      spec.ObjectiveParameters[16 + k] = static_cast<int8_t>(lambda[k]);
      spec.AlternatingWeights[k + 1] = lambda[k] == 1 ? 0.0 : SafeLn(1 - 1.0 / lambda[k]);
    }
  }

  static void KeepTables(ModelSpecification& spec) {
    spec.TwoPathTablesWanted = true;
    for (PairTable* table : {&spec.SharedOutTable, &spec.SharedInTable, &spec.TwoPathTable}) {
      table->Allocate(spec.NumberOfActors);
    }
  }

  TPVector Statistics(ModelSpecification& spec) {
    TPVector statistics;
    ActorCounts degrees{};
    ErgmStatistics(spec, statistics, degrees, 1);
    return statistics;
  }
};

// Directed: 1->2, 1->3, 1->4, 2->3, 2->4, 3->1, 3->4; the pair (4, 1) is missing
// and holds a tie that must not count. Covariate v = 1, 2, 3, (4 missing);
// dyadic covariate w_ij = i * j with (2, 3) missing.
TEST_F(ErgmTest, StatisticsOfAHandCountedNetwork) {
  struct Case {
    const char* name;
    int lambda18, lambda19;
    double alternating_triangles, alternating_two_paths;
  };
  // Two-path counts: 1 for the ties 1->3, 2->4, 3->4 and 2 for 1->4; 1 for
  // the pairs (2, 1) and (3, 2) without a tie.
  const Case cases[] = {{"lambda 2", 2, 2, 4.5, 6.5},
                        {"lambda 1 counts the connected pairs", 1, 1, 4, 6},
                        {"lambda 4", 4, 4, 4.75, 6.75}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelSpecification spec = Project(4, false, 1, 1);
    for (const auto& [i, j] : {std::pair{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 1}, {3, 4}, {4, 1}}) {
      SetCurrentTie(i, j, true);
    }
    SetTieMissing(4, 1, 1, true);
    for (int i = 1; i <= 4; ++i) {
      DataArrays.ConstCovars(i, 1) = i;
      for (int j = 1; j <= 4; ++j) DataArrays.ConstDyads(i, j, 1) = i * j;
    }
    SetConstCovarMissing(4, 1, true);
    SetConstDyadMissing(2, 3, 1, true);
    spec.VariableRanges[1] = 3;
    spec.SimilarityMeans[1] = 0.25;
    spec.DyadicMeans[1] = 4;
    SetParameters(spec, 1, 1, {2, 2, c.lambda18, c.lambda19});
    ListAll(spec);

    TPVector statistics;
    ActorCounts degrees;
    degrees.fill(7);
    ErgmStatistics(spec, statistics, degrees, 1);
    const double want[] = {0,
                           7,           // arcs
                           1,           // mutual dyads
                           5,           // out-2-stars
                           4,           // in-2-stars
                           7,           // 2-paths
                           5,           // transitive triplets
                           1,           // 3-cycles
                           1,           // out-3-stars
                           1,           // in-3-stars
                           0,           // out-4-stars
                           0,           // in-4-stars
                           23.0 / 12,   // 1/(out + 1)
                           43.0 / 60,   // 1/((out + 1)(out + 2))
                           4,           // ties that also have a two-path
                           6,           // pairs with a two-path
                           4.5,         // alternating out-stars, lambda 2
                           3.5,         // alternating in-stars, lambda 2
                           c.alternating_triangles,
                           c.alternating_two_paths,
                           8,           // dyadic covariate, (2, 3) missing
                           9,           // popularity (actor 4 missing)
                           13,          // activity
                           1,           // similarity over ties of present actors
                           -2};         // dyadic covariate x reciprocity
    for (int k = 1; k <= 24; ++k) EXPECT_NEAR(statistics[k], want[k], 1e-12) << "code " << k;
    for (int k = 25; k <= pmax; ++k) EXPECT_EQ(statistics[k], 0.0) << k;
    EXPECT_EQ(degrees[1], 0);
    EXPECT_EQ(degrees[2], 2);
    EXPECT_EQ(degrees[3], 2);
    EXPECT_EQ(degrees[4], 3);
    EXPECT_EQ(degrees[5], 0);
    EXPECT_EQ(spec.SortedOutDegrees, degrees);
    EXPECT_TRUE(CurrentTie(4, 1));  // the missing pair has its tie back
  }
}

TEST_F(ErgmTest, UndirectedTriangle) {
  ModelSpecification spec = Project(3, true, 0, 0);
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) SetCurrentTie(i, j, i != j);
  }
  SetParameters(spec, 1, 1, {2, 2, 2, 2});
  ListAll(spec);
  const TPVector statistics = Statistics(spec);
  EXPECT_EQ(statistics[1], 3);  // edges
  EXPECT_EQ(statistics[2], 3);
  EXPECT_EQ(statistics[3], 3);  // 2-stars
  EXPECT_EQ(statistics[6], 1);  // triangles
  EXPECT_EQ(statistics[7], 1);
}

// The test statistic of the tested actors takes the place of the last
// statistic, with the ties of missing pairs absent.
TEST_F(ErgmTest, ActorTestStatisticCountsMissingTiesAsAbsent) {
  ModelSpecification spec = Project(4, false, 0, 0);
  for (const auto& [i, j] : {std::pair{1, 2}, {1, 3}, {4, 1}, {4, 2}, {2, 4}}) SetCurrentTie(i, j, true);
  SetTieMissing(4, 1, 1, true);
  spec.StatisticsList[1] = 1;
  spec.StatisticsList[2] = 2;
  spec.NumberOfStatistics = 2;
  ProjectGlobals.TestValueGiven = true;
  ProjectGlobals.TestedActors[4] = true;
  ProjectGlobals.TestCode = 11;
  EXPECT_EQ(Statistics(spec)[2], 1);  // 4 -> 2 only
  ProjectGlobals.TestCode = 12;
  EXPECT_EQ(Statistics(spec)[2], 1);  // 4 <-> 2
  EXPECT_EQ(Statistics(spec)[1], 4);
  ProjectGlobals.TestValueGiven = false;
  EXPECT_EQ(Statistics(spec)[2], 1);  // reciprocity again
  EXPECT_TRUE(CurrentTie(4, 1));
}

TEST_F(ErgmTest, StateStatisticsOfOneObservationAreTheseStatistics) {
  ModelSpecification spec = Project(5, false, 0, 0);
  std::mt19937 random(5);
  for (int i = 1; i <= 5; ++i) {
    for (int j = 1; j <= 5; ++j) SetCurrentTie(i, j, i != j && random() % 2 == 0);
  }
  SetParameters(spec, 1, 1, {2, 2, 2, 2});
  ListAll(spec);
  TPVector state;
  ActorCounts per_actor;
  StateStatistics(spec, state, per_actor, 1);
  EXPECT_EQ(state, Statistics(spec));
  EXPECT_EQ(per_actor, spec.SortedOutDegrees);
}

// The change statistics against the statistics: for every pair of random
// networks, adding the tie (both directions when undirected) changes
// statistic h by ErgmContr_fn(h), computed with or without the tie; and the
// toggle contribution is the change of the log-probability, vertex terms
// included.
TEST_F(ErgmTest, EveryChangeStatisticIsTheDifferenceOfTheStatistics) {
  constexpr int n = 7;
  struct Case {
    const char* name;
    bool symmetric;
    int lambda[4];
  };
  const Case cases[] = {{"directed", false, {3, -2, 3, 2}},
                        {"directed, lambda 1", false, {2, 3, 1, 1}},
                        {"undirected", true, {3, 3, 2, 3}},
                        {"undirected, lambda 1", true, {2, 2, 1, 1}}};
  for (const Case& c : cases) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
      DataArrays.reset();
      ModelSpecification spec = Project(n, c.symmetric, 2, 2);
      std::mt19937 random(seed);
      const auto uniform = [&random] { return random() / 4294967296.0; };
      const double density = 0.2 + 0.15 * seed;
      for (int i = 1; i <= n; ++i) {
        for (int j = c.symmetric ? i + 1 : 1; j <= n; ++j) {
          if (i == j) continue;
          const bool tie = uniform() < density;
          SetObservedTie(i, j, 1, tie);
          if (c.symmetric) SetObservedTie(j, i, 1, tie);
          for (int d = 1; d <= 2; ++d) {
            const double value = std::floor(uniform() * 5);
            DataArrays.ConstDyads(i, j, d) = value;
            if (c.symmetric) DataArrays.ConstDyads(j, i, d) = value;
          }
        }
        for (int k = 1; k <= 2; ++k) DataArrays.ConstCovars(i, k) = std::floor(uniform() * 4) - 1;
      }
      SetConstCovarMissing(3, 1, true);
      SetConstDyadMissing(2, 5, 2, true);
      SetConstDyadMissing(5, 2, 2, true);
      SetConstDyadMissing(6, 1, 1, true);
      if (c.symmetric) SetConstDyadMissing(1, 6, 1, true);
      PrepareData(spec, out_);
      ASSERT_EQ(spec.Symmetric, c.symmetric);
      for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) SetCurrentTie(i, j, ObservedTie(i, j, 1));
      }
      SetParameters(spec, 2, 1, c.lambda);
      ListAll(spec);
      KeepTables(spec);
      spec.CurrentPeriod = 1;
      InitialiseRunningStatistics(spec);

      const int count = spec.NumberOfStatistics;
      ASSERT_EQ(count, 19 + 2 * 2 + 3 * 2);
      // Every effect with a weight of its own, and vertex parameters.
      spec.VertexPar = !c.symmetric;
      for (int h = 1; h <= count; ++h) {
        spec.ObjectiveIncluded[h] = true;
        spec.ObjectiveValues[h] = uniform() - 0.5;
      }
      for (int a = 1; a <= n; ++a) {
        spec.OutVertexParameters[a] = uniform() - 0.5;
        spec.InVertexParameters[a] = uniform() - 0.5;
      }
      const auto log_probability = [&](const TPVector& s) {
        double L = 0;
        for (int h = 1; h <= count; ++h) L += spec.ObjectiveValues[h] * s[h];
        if (spec.VertexPar) {
          for (int a = 1; a <= n; ++a) {
            L += spec.OutDegree[a] * spec.OutVertexParameters[a] + spec.InDegree[a] * spec.InVertexParameters[a];
          }
        }
        return L;
      };
      const auto toggle = [&](int i, int j) {
        ChangeTie(spec, i, j);
        if (c.symmetric) ChangeTie(spec, j, i);
      };

      for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) {
          if (i == j || (c.symmetric && j < i)) continue;
          const bool had = CurrentTie(i, j);
          if (had) toggle(i, j);
          const TPVector without = Statistics(spec);
          const double L_without = log_probability(without);
          std::vector<double> change(static_cast<std::size_t>(count) + 1);
          bool error = false;
          for (int h = 1; h <= count; ++h) change[h] = ErgmContr_fn(spec, i, j, out_, log_, error, h);
          const double delta_add = ErgmToggleContribution(spec, i, j, out_, log_, error);
          toggle(i, j);
          const TPVector with = Statistics(spec);
          for (int h = 1; h <= count; ++h) {
            const double tolerance = 1e-9 * (1 + std::abs(with[h]) + std::abs(without[h]));
            EXPECT_NEAR(change[h], with[h] - without[h], tolerance) << "h " << h << " (" << i << "," << j << ")";
            EXPECT_NEAR(ErgmContr_fn(spec, i, j, out_, log_, error, h), change[h], 1e-12) << "h " << h;
          }
          const double L_with = log_probability(with);
          const double delta_remove = ErgmToggleContribution(spec, i, j, out_, log_, error);
          EXPECT_NEAR(delta_remove, -delta_add, 1e-12);
          if (!c.symmetric) {
            EXPECT_NEAR(delta_add, L_with - L_without, 1e-9) << "(" << i << "," << j << ")";
          }
          EXPECT_FALSE(error);
          if (!had) toggle(i, j);
        }
      }
    }
  }
}

// Third-actor counts beyond 255: actor 2 sends ties to everybody else, and
// the tie 1 -> 2 makes every one of them indirectly reachable from 1.
TEST_F(ErgmTest, ThirdActorCountsAreNotLimitedTo255) {
  constexpr int n = 300;
  ModelSpecification spec = Project(n, false, 0, 0);
  for (int k = 3; k <= n; ++k) SetCurrentTie(2, k, true);
  SetParameters(spec, 1, 1, {2, 2, 1, 1});
  ListAll(spec);
  KeepTables(spec);
  spec.CurrentPeriod = 1;
  InitialiseRunningStatistics(spec);
  bool error = false;
  const TPVector without = Statistics(spec);
  EXPECT_EQ(ErgmContr_fn(spec, 1, 2, out_, log_, error, 15), n - 2);
  EXPECT_EQ(ErgmContr_fn(spec, 1, 2, out_, log_, error, 19), n - 2);
  ChangeTie(spec, 1, 2);
  EXPECT_EQ(Statistics(spec)[15] - without[15], n - 2);
}

TEST_F(ErgmTest, PositionBeyondTheCatalogueIsAFatalModelError) {
  ModelSpecification spec = Project(4, false, 1, 1);
  const int count = NetworkObjectiveEffectCount(spec);
  ASSERT_EQ(count, 24);
  bool error = false;
  EXPECT_EQ(ErgmContr_fn(spec, 1, 2, out_, log_, error, count + 1), 0.0);
  EXPECT_TRUE(error);
  EXPECT_EQ(ProjectGlobals.LastErrorMessage, "ErgmContr_fn called for h = 25.");
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_TRUE(DataArrays.CurrentNet.empty());
}

// With one observation the contribution and gain routines of the model core
// answer with the one-observation change statistics, without a sign factor.
TEST_F(ErgmTest, ContributionsAndGainsOfOneObservation) {
  constexpr int n = 5;
  ModelSpecification spec = Project(n, false, 1, 1);
  std::mt19937 random(17);
  for (int i = 1; i <= n; ++i) {
    DataArrays.ConstCovars(i, 1) = i % 3;
    for (int j = 1; j <= n; ++j) {
      SetObservedTie(i, j, 1, i != j && random() % 3 == 0);
      SetCurrentTie(i, j, ObservedTie(i, j, 1));
      DataArrays.ConstDyads(i, j, 1) = (i + j) % 4;
    }
  }
  PrepareData(spec, out_);
  ASSERT_FALSE(spec.Symmetric);
  SetParameters(spec, 1, 2, {2, 2, 2, 2});
  KeepTables(spec);
  spec.CurrentPeriod = 1;
  InitialiseRunningStatistics(spec);
  const int count = NetworkObjectiveEffectCount(spec);
  for (int h = 1; h <= count; h += 2) {
    spec.ObjectiveIncluded[h] = true;
    spec.ObjectiveValues[h] = 0.1 * h - 1;
  }
  spec.VertexPar = true;
  spec.OutVertexParameters[2] = 0.7;
  spec.InVertexParameters[3] = -0.2;
  bool error = false;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      if (i == j) continue;
      for (int h = 1; h <= count; ++h) {
        EXPECT_EQ(Contr_fn(spec, i, j, out_, log_, error, h), ErgmContr_fn(spec, i, j, out_, log_, error, h));
      }
      const double toggle = ErgmToggleContribution(spec, i, j, out_, log_, error);
      EXPECT_EQ(GainWithTest(spec, i, j, out_, log_, error, ModelCore.ActorRandomCoefficients), toggle);
      EXPECT_EQ(UtilityPlusGratificationGain(spec, i, j, out_, log_, error, ModelCore.ActorRandomCoefficients),
                toggle);
    }
  }
  EXPECT_FALSE(error);
  EXPECT_EQ(ErgmToggleContribution(spec, 3, 3, out_, log_, error), 0.0);
}

}  // namespace
}  // namespace malvexa
