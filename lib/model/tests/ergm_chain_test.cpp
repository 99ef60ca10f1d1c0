// The one-observation chain: its limiting distribution (the dyad census of a
// dyad-independent model), the invariants of the conditional and
// degree-preserving kinds, the scan, the inversion step, the draws that
// cannot succeed, and the period simulation and statistic functions of one
// observation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "lib/model/ergm_statistics.h"
#include "lib/model/ergm_step.h"
#include "lib/model/micro_step.h"
#include "lib/model/model_workspace.h"
#include "lib/model/period_simulation.h"
#include "lib/model/period_start.h"
#include "lib/model/revise_definition.h"
#include "lib/model/statistics_list.h"
#include "lib/model/tests/model_test_support.h"
#include "lib/model/tie_changes.h"
#include "lib/project/data_arrays.h"
#include "lib/project/generator_slots.h"
#include "lib/project/numerics.h"
#include "lib/project/parameter_tables.h"
#include "lib/project/project_attach.h"

namespace malvexa {
namespace {

using testing::CurrentNetwork;
using testing::Net;
using testing::SetCurrentNetwork;

struct Effect {
  int position;
  double value;
};

// The dyad-independent model of the census tests: arcs and reciprocity.
constexpr double kArcs = -0.4;
constexpr double kReciprocity = 1.3;

struct DyadCensus {
  int mutual = 0;
  int asymmetric = 0;
  int null = 0;
};

DyadCensus CountDyads(int n) {
  DyadCensus c;
  for (int i = 1; i <= n; ++i) {
    for (int j = i + 1; j <= n; ++j) {
      const int t = (CurrentTie(i, j) ? 1 : 0) + (CurrentTie(j, i) ? 1 : 0);
      (t == 2 ? c.mutual : t == 1 ? c.asymmetric : c.null) += 1;
    }
  }
  return c;
}

// The mean of a series and its standard error from the means of equal
// batches, which absorb the autocorrelation of the chain.
struct Estimate {
  double mean = 0;
  double standard_error = 0;
};
Estimate BatchMeans(const std::vector<double>& series, int batches) {
  const std::size_t per = series.size() / static_cast<std::size_t>(batches);
  std::vector<double> means;
  for (int b = 0; b < batches; ++b) {
    double sum = 0;
    for (std::size_t s = 0; s < per; ++s) sum += series[static_cast<std::size_t>(b) * per + s];
    means.push_back(sum / static_cast<double>(per));
  }
  double grand = 0;
  for (double m : means) grand += m;
  grand /= batches;
  double squares = 0;
  for (double m : means) squares += (m - grand) * (m - grand);
  return {grand, std::sqrt(squares / (batches - 1) / batches)};
}

// Five standard errors, and a standard error small enough for the check to
// mean something.
void ExpectNear(const Estimate& e, double expected, const char* what) {
  EXPECT_LT(std::abs(e.mean - expected), 5 * e.standard_error)
      << what << ": mean " << e.mean << ", expected " << expected << ", standard error " << e.standard_error;
  EXPECT_LT(e.standard_error, 0.01) << what;
}

class ErgmChainTest : public testing::ModelCoreTest {
 protected:
  ErgmChainTest() : ModelCoreTest("chain") {}

  // Observed ties of a one-observation project with n actors and V actor
  // covariates (values set by the caller before Finish).
  ModelSpecification Observe(int n, double density, unsigned seed, int V = 0) {
    ModelSpecification spec = testing::NewProject("chain", n, 1);
    spec.ConstantCovariates = V;
    int32_t s = static_cast<int32_t>(seed);
    InitialiseGenerator(Generators().MainGenerator, s, false);
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) {
        if (i != j) SetObservedTie(i, j, 1, Uniform(Generators().MainGenerator) < density);
      }
    }
    return spec;
  }

  // Revision, workspace, statistics list and the period start (a fresh
  // chain start from the given seed).
  void Finish(ModelSpecification& spec, int gibbs, bool conditional, const std::vector<Effect>& effects,
              int32_t seed = 101) {
    PrepareData(spec, out_);
    spec.Cconditional = conditional;
    spec.Gibbs = gibbs;
    spec.ObjectiveParameters[12] = spec.ObjectiveParameters[13] = 1;
    for (int h = 16; h <= 19; ++h) spec.ObjectiveParameters[h] = 2;
    for (const Effect& e : effects) {
      spec.ObjectiveIncluded[e.position] = true;
      spec.ObjectiveValues[e.position] = e.value;
    }
    bool error = false;
    ReviseDefinition(spec, error, out_, log_);
    ASSERT_FALSE(error);
    InitialiseModel(spec, theta_, out_, log_);
    MakeStatisticsList(spec, out_, log_);
    Reseed(seed);
    spec.CurrentPeriod = 1;
    StartPeriod(spec, 1);
  }

  ModelSpecification Project(int n, int gibbs, bool conditional, std::initializer_list<Effect> effects,
                             double density = 0.3, unsigned seed = 3) {
    ModelSpecification spec = Observe(n, density, seed);
    Finish(spec, gibbs, conditional, effects);
    return spec;
  }

  static void Reseed(int32_t seed) {
    InitialiseGenerator(Generators().MainGenerator, seed, false);
    InitialiseGenerator(Generators().SecondGenerator, seed, false);
  }

  // Chain steps; false (with a failure) at the first step error.
  ::testing::AssertionResult Steps(ModelSpecification& spec, int64_t count) {
    for (int64_t s = 0; s < count; ++s) {
      bool step_error = false;
      bool routine_error = false;
      std::string message;
      ErgmStep(spec, step_error, message, out_, log_, routine_error);
      if (step_error || routine_error) return ::testing::AssertionFailure() << "step " << s << ": " << message;
    }
    return ::testing::AssertionSuccess();
  }

  // The exact moments of the listed statistics over a set of networks, each
  // weighted by the exponential of its objective function.
  struct ExactMoments {
    explicit ExactMoments(int count)
        : sums(static_cast<std::size_t>(count) + 1), squares(static_cast<std::size_t>(count) + 1) {}
    double total = 0;
    std::vector<double> sums, squares;
  };

  static void AddCurrentNetwork(ModelSpecification& spec, ExactMoments& exact) {
    const int count = spec.NumberOfStatistics;
    TPVector statistics;
    ActorCounts degrees{};
    ErgmStatistics(spec, statistics, degrees, 1);
    double L = 0;
    for (int k = 1; k <= count; ++k) L += spec.ObjectiveValues[spec.StatisticsList[k]] * statistics[k];
    const double w = std::exp(L);
    exact.total += w;
    for (int k = 1; k <= count; ++k) {
      exact.sums[k] += w * statistics[k];
      exact.squares[k] += w * statistics[k] * statistics[k];
    }
  }

  // The chain's series of each listed statistic against its exact moments:
  // five standard errors of the batch means, and at least two statistics
  // that vary.
  static void ExpectExactMoments(const ModelSpecification& spec, const std::vector<std::vector<double>>& series,
                                 const ExactMoments& exact) {
    const int count = spec.NumberOfStatistics;
    int varying = 0;
    for (int k = 1; k <= count; ++k) {
      SCOPED_TRACE("statistic " + std::to_string(spec.StatisticsList[k]));
      const double mean = exact.sums[k] / exact.total;
      const double variance = exact.squares[k] / exact.total - mean * mean;
      // A statistic that cannot vary among the reachable networks is checked
      // as a constant.
      if (variance < 1e-9) {
        for (double v : series[k]) ASSERT_NEAR(v, mean, 1e-9);
        continue;
      }
      ++varying;
      const Estimate e = BatchMeans(series[k], 25);
      EXPECT_LT(std::abs(e.mean - mean), 5 * e.standard_error)
          << "mean " << e.mean << ", exact " << mean << ", standard error " << e.standard_error;
      EXPECT_LT(e.standard_error, 0.1 * std::sqrt(variance));
    }
    EXPECT_GE(varying, 2);
    EXPECT_GT(spec.AcceptedSteps, 0);
  }

  // The running statistics equal a recount of the current network.
  static ::testing::AssertionResult RunningStatisticsHold(ModelSpecification& spec) {
    const ModelSpecification kept = spec;
    InitialiseRunningStatistics(spec);
    if (kept.TieCount != spec.TieCount) return ::testing::AssertionFailure() << "tie count";
    for (int a = 1; a <= spec.NumberOfActors; ++a) {
      if (kept.OutDegree[a] != spec.OutDegree[a] || kept.InDegree[a] != spec.InDegree[a] ||
          kept.ReciprocatedDegree[a] != spec.ReciprocatedDegree[a]) {
        return ::testing::AssertionFailure() << "degrees of actor " << a;
      }
      for (int b = 1; b <= spec.NumberOfActors; ++b) {
        if (a == b || !spec.TwoPathTablesWanted) continue;
        if (kept.TwoPathTable(a, b) != spec.TwoPathTable(a, b) || kept.SharedOutTable(a, b) != spec.SharedOutTable(a, b) ||
            kept.SharedInTable(a, b) != spec.SharedInTable(a, b)) {
          return ::testing::AssertionFailure() << "tables at (" << a << "," << b << ")";
        }
      }
    }
    return ::testing::AssertionSuccess();
  }

  static void SetNetwork(ModelSpecification& spec, const std::vector<std::pair<int, int>>& ties) {
    for (int i = 1; i <= spec.NumberOfActors; ++i) {
      for (int j = 1; j <= spec.NumberOfActors; ++j) SetCurrentTie(i, j, false);
    }
    for (const auto& [i, j] : ties) SetCurrentTie(i, j, true);
    InitialiseRunningStatistics(spec);
  }

  TPVector theta_;
};

// With arcs and reciprocity only, dyads are independent and a dyad is
// mutual, asymmetric or null in the ratio e^(2 a + r) : 2 e^a : 1.
TEST_F(ErgmChainTest, DyadCensusConvergesForEveryStepKind) {
  struct Case {
    const char* name;
    int gibbs;
    bool inversions;
  };
  const Case cases[] = {{"Gibbs, one tie", 1, false},     {"Gibbs, dyads", 2, false},
                        {"Gibbs, triplets", 3, false},    {"Metropolis-Hastings, one tie", 4, false},
                        {"Gibbs with inversions", 1, true}, {"Metropolis-Hastings with inversions", 4, true}};
  constexpr int n = 8;
  constexpr int sweep = n * (n - 1);
  constexpr int samples = 1600;
  const double mutual = std::exp(2 * kArcs + kReciprocity);
  const double asymmetric = 2 * std::exp(kArcs);
  const double total = mutual + asymmetric + 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataArrays.reset();
    ModelSpecification spec = Project(n, c.gibbs, false, {{1, kArcs}, {2, kReciprocity}});
    spec.InversionSteps = c.inversions;
    ASSERT_TRUE(Steps(spec, 50 * sweep));
    std::vector<double> m, a, z;
    const double dyads = n * (n - 1) / 2.0;
    for (int s = 0; s < samples; ++s) {
      ASSERT_TRUE(Steps(spec, sweep));
      const DyadCensus census = CountDyads(n);
      m.push_back(census.mutual / dyads);
      a.push_back(census.asymmetric / dyads);
      z.push_back(census.null / dyads);
    }
    ExpectNear(BatchMeans(m, 40), mutual / total, "mutual");
    ExpectNear(BatchMeans(a, 40), asymmetric / total, "asymmetric");
    ExpectNear(BatchMeans(z, 40), 1 / total, "null");
    EXPECT_TRUE(RunningStatisticsHold(spec));
  }
}

// The dyad step of a directed network never changes whether a dyad is
// symmetric: asymmetric dyads only reverse, symmetric ones are mutual in the
// ratio e^(2 a + r) : 1 to null.
TEST_F(ErgmChainTest, DyadStepOnADirectedNetworkKeepsAsymmetricDyadsAndBalancesTheRest) {
  constexpr int n = 8;
  constexpr int sweep = n * (n - 1);
  ModelSpecification spec = Project(n, 5, false, {{1, kArcs}, {2, kReciprocity}}, 0.3);
  ASSERT_FALSE(spec.Symmetric);
  ASSERT_EQ(spec.Gibbs, 5);
  const int asymmetric = CountDyads(n).asymmetric;
  ASSERT_GT(asymmetric, 0);
  ASSERT_TRUE(Steps(spec, 50 * sweep));
  std::vector<double> mutual_share;
  for (int s = 0; s < 1600; ++s) {
    ASSERT_TRUE(Steps(spec, sweep));
    const DyadCensus census = CountDyads(n);
    ASSERT_EQ(census.asymmetric, asymmetric);
    mutual_share.push_back(static_cast<double>(census.mutual) / (census.mutual + census.null));
  }
  const double mutual = std::exp(2 * kArcs + kReciprocity);
  ExpectNear(BatchMeans(mutual_share, 40), mutual / (mutual + 1), "mutual among symmetric dyads");
  EXPECT_TRUE(RunningStatisticsHold(spec));
}

// The reversal of an asymmetric dyad weighs the change of both ties: with a
// popularity effect of b, a tie between actors of covariate 0 and 1 points to
// the actor with 1 with probability e^b / (1 + e^b).
TEST_F(ErgmChainTest, DyadStepReversesAsymmetricDyadsByTheChangeOfBothTies) {
  constexpr int n = 10;
  constexpr double popularity = 1.2;
  ModelSpecification spec = Observe(n, 0.5, 8, 1);
  for (int i = 1; i <= n; ++i) DataArrays.ConstCovars(i, 1) = i % 2;
  Finish(spec, 5, false, {{1, kArcs}, {2, kReciprocity}, {20, popularity}});
  ASSERT_EQ(spec.Gibbs, 5);
  std::vector<double> toward_one;
  ASSERT_TRUE(Steps(spec, 20 * n * n));
  for (int s = 0; s < 1600; ++s) {
    ASSERT_TRUE(Steps(spec, n * (n - 1)));
    int mixed = 0, toward = 0;
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) {
        if (i % 2 != 0 || j % 2 != 1 || CurrentTie(i, j) == CurrentTie(j, i)) continue;
        ++mixed;
        if (CurrentTie(i, j)) ++toward;
      }
    }
    ASSERT_GE(mixed, 5);
    toward_one.push_back(static_cast<double>(toward) / mixed);
  }
  ExpectNear(BatchMeans(toward_one, 40), std::exp(popularity) / (1 + std::exp(popularity)), "toward covariate 1");
}

// On four actors every network can be enumerated: with dependent effects
// (out-2-stars, transitive triplets, 3-cycles) the chain's averages of the
// statistics approach their exact expectations under the model, over the
// networks the kind can reach from its start (all; those with the same
// number of ties, dyad census, asymmetric dyads or degrees).
TEST_F(ErgmChainTest, ChainsReachTheirExactDistributionOnFourActors) {
  enum class Reach { kAll, kTies, kCensus, kAsymmetricDyads, kAsymmetricDyadsAndMutual, kDegrees };
  struct Case {
    int gibbs;
    bool conditional;
    Reach reach;
    // Empty: the default model, from the observed start.
    std::vector<Effect> effects = {};
    // A start network given tie by tie, and the number of sweeps recorded.
    std::vector<std::pair<int, int>> start = {};
    int sweeps = 2000;
  };
  const Case cases[] = {{1, false, Reach::kAll},
                        {2, false, Reach::kAll},
                        {3, false, Reach::kAll},
                        {4, false, Reach::kAll},
                        {5, false, Reach::kAsymmetricDyads},
                        {6, false, Reach::kDegrees},
                        {1, true, Reach::kTies},
                        {2, true, Reach::kCensus},
                        // Two mutual, two asymmetric and two null dyads: every
                        // exchange of the conditional dyad step occurs, and
                        // the exchange of a mutual and a null dyad moves the
                        // 3-cycles through all four of its tie changes.
                        {2,
                         true,
                         Reach::kCensus,
                         {{3, 0.8}, {7, -1.0}},
                         {{1, 2}, {2, 1}, {2, 3}, {3, 2}, {3, 4}, {4, 3}},
                         8000},
                        {3, true, Reach::kTies},
                        {4, true, Reach::kTies},
                        {5, true, Reach::kAsymmetricDyadsAndMutual}};
  constexpr int n = 4;
  constexpr int sweep = n * (n - 1);
  std::vector<std::pair<int, int>> pairs;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      if (i != j) pairs.emplace_back(i, j);
    }
  }
  const auto reach_key = [&](Reach reach) {
    int64_t key = 0;
    switch (reach) {
      case Reach::kAll:
        break;
      case Reach::kTies:
        for (const auto& [i, j] : pairs) key += CurrentTie(i, j);
        break;
      case Reach::kCensus: {
        const DyadCensus c = CountDyads(n);
        key = c.mutual * 100 + c.asymmetric;
        break;
      }
      case Reach::kAsymmetricDyads:
      case Reach::kAsymmetricDyadsAndMutual:
        for (int i = 1; i <= n; ++i) {
          for (int j = i + 1; j <= n; ++j) key = 2 * key + (CurrentTie(i, j) != CurrentTie(j, i));
        }
        if (reach == Reach::kAsymmetricDyadsAndMutual) key = key * 100 + CountDyads(n).mutual;
        break;
      case Reach::kDegrees:
        for (int i = 1; i <= n; ++i) {
          int out = 0, in = 0;
          for (int j = 1; j <= n; ++j) {
            out += CurrentTie(i, j);
            in += CurrentTie(j, i);
          }
          key = key * 100 + out * 10 + in;
        }
        break;
    }
    return key;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.gibbs) + (c.conditional ? ", conditional" : ""));
    DataArrays.reset();
    ModelSpecification spec = Observe(n, 0.5, 21);
    const std::vector<Effect> default_model = {{1, -0.3}, {2, 0.6}, {3, 0.5}, {6, 0.7}, {7, -0.9}};
    Finish(spec, c.gibbs, c.conditional, c.effects.empty() ? default_model : c.effects, 77);
    ASSERT_EQ(spec.Gibbs, c.gibbs);
    spec.RestartChain = false;
    if (!c.start.empty()) SetNetwork(spec, c.start);
    const int count = spec.NumberOfStatistics;

    // The exact moments of every statistic over the networks the start can
    // reach.
    const Net start = CurrentNetwork(n);
    const int64_t start_key = reach_key(c.reach);
    ExactMoments exact(count);
    for (int code = 0; code < (1 << pairs.size()); ++code) {
      for (std::size_t p = 0; p < pairs.size(); ++p) SetCurrentTie(pairs[p].first, pairs[p].second, (code >> p) & 1);
      if (reach_key(c.reach) != start_key) continue;
      AddCurrentNetwork(spec, exact);
    }
    SetCurrentNetwork(start);
    InitialiseRunningStatistics(spec);

    ASSERT_TRUE(Steps(spec, 100 * sweep));
    std::vector<std::vector<double>> series(static_cast<std::size_t>(count) + 1);
    for (int s = 0; s < c.sweeps; ++s) {
      ASSERT_TRUE(Steps(spec, sweep));
      TPVector statistics;
      ActorCounts degrees{};
      ErgmStatistics(spec, statistics, degrees, 1);
      for (int k = 1; k <= count; ++k) series[k].push_back(statistics[k]);
    }
    ASSERT_EQ(reach_key(c.reach), start_key);
    ASSERT_NO_FATAL_FAILURE(ExpectExactMoments(spec, series, exact));
  }
}

// An undirected network under the dyad kind changes whole edges: with
// 2-stars, triangles and 3-stars the chain's averages approach the exact
// expectations over all undirected graphs on four actors (the conditional
// kind: over those with the same number of edges), and the network stays
// symmetric.
TEST_F(ErgmChainTest, UndirectedDyadStepsReachTheirExactDistributionOnFourActors) {
  constexpr int n = 4;
  std::vector<std::pair<int, int>> edges;
  for (int i = 1; i <= n; ++i) {
    for (int j = i + 1; j <= n; ++j) edges.emplace_back(i, j);
  }
  const auto set_edges = [&](int code) {
    for (std::size_t e = 0; e < edges.size(); ++e) {
      const bool tie = (code >> e) & 1;
      SetCurrentTie(edges[e].first, edges[e].second, tie);
      SetCurrentTie(edges[e].second, edges[e].first, tie);
    }
  };
  const auto edge_count = [&] {
    int count = 0;
    for (const auto& [i, j] : edges) count += CurrentTie(i, j);
    return count;
  };
  for (const bool conditional : {false, true}) {
    SCOPED_TRACE(conditional ? "conditional" : "unconditional");
    DataArrays.reset();
    ModelSpecification spec = Observe(n, 0.5, 21);
    for (const auto& [i, j] : edges) SetObservedTie(j, i, 1, ObservedTie(i, j, 1));
    Finish(spec, 5, conditional, {{1, -0.3}, {3, 0.5}, {6, 0.7}, {8, -0.4}}, 77);
    ASSERT_TRUE(spec.Symmetric);
    ASSERT_EQ(spec.Gibbs, 5);
    spec.RestartChain = false;
    const int count = spec.NumberOfStatistics;
    ASSERT_GE(count, 3);

    const Net start = CurrentNetwork(n);
    const int start_edges = edge_count();
    ExactMoments exact(count);
    for (int code = 0; code < (1 << edges.size()); ++code) {
      set_edges(code);
      if (conditional && edge_count() != start_edges) continue;
      AddCurrentNetwork(spec, exact);
    }
    SetCurrentNetwork(start);
    InitialiseRunningStatistics(spec);

    constexpr int sweep = n * (n - 1);
    ASSERT_TRUE(Steps(spec, 100 * sweep));
    std::vector<std::vector<double>> series(static_cast<std::size_t>(count) + 1);
    for (int s = 0; s < 2000; ++s) {
      ASSERT_TRUE(Steps(spec, sweep));
      for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) ASSERT_EQ(CurrentTie(i, j), CurrentTie(j, i)) << i << "," << j;
      }
      if (conditional) {
        ASSERT_EQ(edge_count(), start_edges);
      }
      TPVector statistics;
      ActorCounts degrees{};
      ErgmStatistics(spec, statistics, degrees, 1);
      for (int k = 1; k <= count; ++k) series[k].push_back(statistics[k]);
    }
    ASSERT_NO_FATAL_FAILURE(ExpectExactMoments(spec, series, exact));
    EXPECT_TRUE(RunningStatisticsHold(spec));
  }
}

// The conditional kinds keep the number of ties; the dyad kinds keep the
// dyad census as well.
TEST_F(ErgmChainTest, ConditionalStepsKeepTheNumberOfTies) {
  for (int gibbs = 1; gibbs <= 5; ++gibbs) {
    SCOPED_TRACE(gibbs);
    DataArrays.reset();
    ModelSpecification spec = Project(8, gibbs, true, {{2, 0.8}, {3, -0.2}, {6, 0.3}}, 0.35);
    ASSERT_EQ(spec.Gibbs, gibbs);
    const int ties = spec.TieCount;
    const DyadCensus census = CountDyads(8);
    for (int round = 0; round < 20; ++round) {
      ASSERT_TRUE(Steps(spec, 200));
      ASSERT_EQ(spec.TieCount, ties);
      if (gibbs == 2 || gibbs == 5) {
        ASSERT_EQ(CountDyads(8).mutual, census.mutual);
      }
    }
    EXPECT_GT(spec.AcceptedSteps, 100);
    EXPECT_TRUE(RunningStatisticsHold(spec));
  }
}

TEST_F(ErgmChainTest, DegreePreservingStepsKeepEveryDegree) {
  ModelSpecification spec = Project(8, 6, false, {{2, 1.0}, {6, 0.3}}, 0.4);
  ASSERT_EQ(spec.Gibbs, 6);
  const auto out = spec.OutDegree;
  const auto in = spec.InDegree;
  const Net start = CurrentNetwork(8);
  for (int round = 0; round < 20; ++round) {
    ASSERT_TRUE(Steps(spec, 500));
    ASSERT_EQ(spec.OutDegree, out);
    ASSERT_EQ(spec.InDegree, in);
  }
  EXPECT_GT(spec.AcceptedSteps, 100);
  EXPECT_NE(CurrentNetwork(8), start);
  EXPECT_TRUE(RunningStatisticsHold(spec));
}

// The scan visits (1, 2), (1, 3), ..., (n, n - 1) and starts again; fixed
// pairs are skipped.
TEST_F(ErgmChainTest, SystematicScanSkipsFixedPairs) {
  ModelSpecification spec = Project(4, 1, false, {{1, 0.0}});
  SetTieStructural(2, 3, 1, true);
  spec.ScanSender = 1;
  spec.ScanReceiver = 1;
  const std::vector<std::pair<int, int>> want = {{1, 2}, {1, 3}, {1, 4}, {2, 1}, {2, 4}, {3, 1}, {3, 2},
                                                 {3, 4}, {4, 1}, {4, 2}, {4, 3}, {1, 2}, {1, 3}};
  for (const auto& pair : want) {
    ASSERT_TRUE(Steps(spec, 1));
    EXPECT_EQ(std::make_pair(spec.ScanSender, spec.ScanReceiver), pair);
  }
}

// With only the arc effect at 0 every toggle is neutral: the Metropolis-
// Hastings kind accepts each one, the Gibbs kind toggles with probability 1/2.
TEST_F(ErgmChainTest, NeutralTogglesWithTheArcEffectAtZero) {
  constexpr int steps = 4000;
  ModelSpecification spec = Project(6, 4, false, {{1, 0.0}});
  for (int s = 0; s < steps; ++s) {
    const int ties = spec.TieCount;
    ASSERT_TRUE(Steps(spec, 1));
    ASSERT_EQ(std::abs(spec.TieCount - ties), 1);
  }
  EXPECT_EQ(spec.AcceptedSteps, steps);

  DataArrays.reset();
  ModelSpecification gibbs = Project(6, 1, false, {{1, 0.0}});
  ASSERT_TRUE(Steps(gibbs, steps));
  // Binomial(steps, 1/2): five standard deviations.
  EXPECT_LT(std::abs(gibbs.AcceptedSteps - steps / 2.0), 5 * std::sqrt(steps / 4.0));
}

// The conditional dyad kind exchanges a mutual and a null dyad or reverses
// asymmetric ones: two null or two mutual dyads never change.
TEST_F(ErgmChainTest, ConditionalDyadStepsLeaveNullAndMutualPairsAlone) {
  ModelSpecification spec = Project(6, 2, true, {{3, 0.5}});
  spec.RestartChain = false;
  SetNetwork(spec, {});
  ASSERT_TRUE(Steps(spec, 300));
  EXPECT_EQ(spec.TieCount, 0);
  std::vector<std::pair<int, int>> all;
  for (int i = 1; i <= 6; ++i) {
    for (int j = 1; j <= 6; ++j) {
      if (i != j) all.emplace_back(i, j);
    }
  }
  SetNetwork(spec, all);
  ASSERT_TRUE(Steps(spec, 300));
  EXPECT_EQ(spec.TieCount, 30);
  EXPECT_EQ(spec.AcceptedSteps, 0);
}

// Actor 5 is fixed to everybody in both directions: a component of its own,
// never chosen, while the others form one component.
TEST_F(ErgmChainTest, StructuralComponentsConfineTheDraws) {
  for (const bool conditional : {false, true}) {
    SCOPED_TRACE(conditional);
    DataArrays.reset();
    ModelSpecification spec = Observe(5, 0.4, 5);
    for (int j = 1; j <= 4; ++j) {
      SetTieStructural(5, j, 1, true);
      SetTieStructural(j, 5, 1, true);
    }
    Finish(spec, 4, conditional, {{1, -0.5}, {2, 1.0}});
    ASSERT_TRUE(spec.SeveralComponents);
    EXPECT_EQ(ErgmPickAlter(spec, 5), 0);
    std::vector<int> picked(6, 0);
    for (int s = 0; s < 300; ++s) ++picked[static_cast<std::size_t>(ErgmPickAlter(spec, 1))];
    EXPECT_EQ(picked[0] + picked[1] + picked[5], 0);
    for (int a = 2; a <= 4; ++a) EXPECT_GT(picked[a], 0) << a;
    const Net start = CurrentNetwork(5);
    const int ties = spec.TieCount;
    ASSERT_TRUE(Steps(spec, 3000));
    const Net end = CurrentNetwork(5);
    for (int j = 1; j <= 4; ++j) {
      EXPECT_EQ(end[5][j], start[5][j]);
      EXPECT_EQ(end[j][5], start[j][5]);
    }
    EXPECT_GT(spec.AcceptedSteps, 0);
    if (conditional) {
      EXPECT_EQ(spec.TieCount, ties);
    }
  }
}

// Actors 1 and 2 form a component of their own: a conditional step drawn
// for one of them finds no second pair there and leaves the network alone,
// while the steps of the larger component go on.
TEST_F(ErgmChainTest, AComponentOfTwoLeavesTheConditionalStepAlone) {
  constexpr int n = 7;
  ModelSpecification spec = Observe(n, 0.4, 5);
  for (int a = 1; a <= 2; ++a) {
    for (int b = 3; b <= n; ++b) {
      SetTieStructural(a, b, 1, true);
      SetTieStructural(b, a, 1, true);
    }
  }
  Finish(spec, 4, true, {{2, 0.5}, {3, -0.2}});
  ASSERT_TRUE(spec.SeveralComponents);
  ASSERT_EQ(spec.Gibbs, 4);
  const Net start = CurrentNetwork(n);
  const int ties = spec.TieCount;
  ASSERT_TRUE(Steps(spec, 3000));
  EXPECT_EQ(spec.TieCount, ties);
  EXPECT_GT(spec.AcceptedSteps, 0);
  const Net end = CurrentNetwork(n);
  for (int a = 1; a <= 2; ++a) {
    for (int b = 1; b <= n; ++b) {
      EXPECT_EQ(end[a][b], start[a][b]) << a << "," << b;
      EXPECT_EQ(end[b][a], start[b][a]) << b << "," << a;
    }
  }
  EXPECT_TRUE(RunningStatisticsHold(spec));
}

// A seed whose first uniform asks for an inversion.
int32_t InversionSeed() {
  for (int32_t seed = 1;; ++seed) {
    int32_t s = seed;
    InitialiseGenerator(Generators().MainGenerator, s, false);
    if (Uniform(Generators().MainGenerator) < 0.01) return seed;
  }
}

// The inversion step complements every free pair that is not missing, with
// the probability of the complement; it does not count as an accepted step.
TEST_F(ErgmChainTest, InversionStepComplementsTheNetwork) {
  struct Case {
    const char* name;
    int gibbs;
    bool conditional;
    double arcs;
    double vertex;  // every out-vertex parameter
    bool inverted;
  };
  const Case cases[] = {
      {"more ties are more probable", 4, false, 1.0, 0, true},
      {"fewer ties are more probable", 4, false, -2.0, 0, false},
      {"vertex parameters outweigh the arcs", 4, false, -1.0, 1.5, true},
      {"Gibbs kind, logistic acceptance", 1, false, 5.0, 0, true},
      {"no inversion under the conditional option", 4, true, 1.0, 0, false},
  };
  constexpr int n = 6;
  const std::vector<std::pair<int, int>> ties = {{1, 2}, {2, 3}, {4, 1}, {5, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataArrays.reset();
    ModelSpecification spec = Observe(n, 0.3, 5);
    SetTieMissing(6, 5, 1, true);
    Finish(spec, c.gibbs, c.conditional, {{1, c.arcs}});
    // Arcs weighted also under the options that leave them out of the model.
    spec.ObjectiveIncluded[1] = true;
    spec.ObjectiveValues[1] = c.arcs;
    MakeStatisticsList(spec, out_, log_);
    spec.VertexPar = c.vertex != 0;
    for (int a = 1; a <= n; ++a) spec.OutVertexParameters[a] = c.vertex;
    spec.InversionSteps = true;
    spec.RestartChain = false;
    SetNetwork(spec, ties);
    SetCurrentTie(6, 5, true);
    InitialiseRunningStatistics(spec);
    const Net before = CurrentNetwork(n);
    Reseed(InversionSeed());
    ASSERT_TRUE(Steps(spec, 1));
    const Net after = CurrentNetwork(n);
    int changed = 0;
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) {
        if (i == j || (i == 6 && j == 5)) {
          EXPECT_EQ(after[i][j], before[i][j]) << i << "," << j;
        } else if (after[i][j] != before[i][j]) {
          ++changed;
        }
      }
    }
    if (c.inverted) {
      EXPECT_EQ(changed, n * (n - 1) - 1);
      EXPECT_EQ(spec.AcceptedSteps, 0);
    } else {
      EXPECT_LE(changed, 2);
    }
    EXPECT_TRUE(RunningStatisticsHold(spec));
  }
}

// Draws that nothing can satisfy are a fatal model error instead of drawing
// forever: the message in both report files, the model released, and the
// period ends after its first step.
TEST_F(ErgmChainTest, DrawsThatCannotSucceedEndTheRun) {
  struct Case {
    const char* name;
    int n;
    int gibbs;
    bool conditional;
    std::vector<std::pair<int, int>> free_pairs;  // all others fixed; empty: none fixed
    bool all_fixed;
    std::string message;
  };
  const Case cases[] = {
      {"triplets of two actors", 2, 3, false, {}, false, "Gibbs steps for triplets need at least 3 actors."},
      {"degree-preserving steps with three actors", 3, 6, false, {}, false,
       "Steps conditional on in- and out-degrees need at least 4 actors."},
      {"scan over fixed pairs", 4, 1, false, {}, true, "No pair of actors can change in the one-observation chain."},
      {"every actor alone", 4, 4, false, {}, true,
       "No structural component has enough actors for the one-observation chain."},
      {"one free pair, Gibbs conditional", 3, 1, true, {{1, 2}}, false,
       "No second pair of actors can change in the one-observation chain."},
      {"one free pair, Metropolis-Hastings conditional", 3, 4, true, {{1, 2}}, false,
       "No second pair of actors can change in the one-observation chain."},
      {"a dyad for the conditional dyad step", 2, 2, true, {}, false,
       "No second pair of actors can change in the one-observation chain."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto make = [&] {
      DataArrays.reset();
      ModelSpecification spec = Observe(c.n, 0.5, 9);
      if (c.all_fixed || !c.free_pairs.empty()) {
        for (int i = 1; i <= c.n; ++i) {
          for (int j = 1; j <= c.n; ++j) SetTieStructural(i, j, 1, true);
        }
        for (const auto& [i, j] : c.free_pairs) SetTieStructural(i, j, 1, false);
      }
      Finish(spec, c.gibbs, c.conditional, {{1, -0.5}, {3, 0.1}});
      return spec;
    };
    ModelSpecification spec = make();
    ASSERT_EQ(spec.Gibbs, c.gibbs);
    out_.Rewrite();
    log_.Rewrite();
    ui_.messages.clear();
    bool step_error = false;
    bool routine_error = false;
    std::string message;
    ErgmStep(spec, step_error, message, out_, log_, routine_error);
    EXPECT_TRUE(step_error);
    EXPECT_TRUE(routine_error);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(ProjectGlobals.LastErrorMessage, c.message);
    EXPECT_EQ(ui_.messages.size(), 1u);
    EXPECT_TRUE(DataArrays.CurrentNet.empty());
    for (TextFile* file : {&out_, &log_}) {
      const std::string name = file->name();
      file->Close();
      EXPECT_NE(testing::ReadWholeFile(name).find("\r\n" + c.message + "\r\n"), std::string::npos) << name;
    }

    // In a period the first step ends it.
    out_.Rewrite();
    log_.Rewrite();
    spec = make();
    ui_.processed = 0;
    bool reached = true;
    SimulatePeriod(spec, reached, false, 1.0, step_error, message, routine_error, out_, log_);
    EXPECT_TRUE(routine_error);
    EXPECT_EQ(ui_.processed, 1);
    EXPECT_EQ(message, c.message);
  }
}

// A kind that toggles a pair it did not check (triplets, when the revision
// was bypassed) is refused by the tie change and reported.
TEST_F(ErgmChainTest, RefusedToggleOfAFixedPairIsReported) {
  ModelSpecification spec = Project(5, 3, false, {{1, 0.0}});
  for (int j = 1; j <= 5; ++j) {
    if (j != 3) SetTieStructural(3, j, 1, true);
  }
  const Net start = CurrentNetwork(5);
  bool step_error = false;
  bool routine_error = false;
  std::string message;
  for (int s = 0; s < 200 && !step_error; ++s) ErgmStep(spec, step_error, message, out_, log_, routine_error);
  EXPECT_TRUE(step_error);
  EXPECT_FALSE(routine_error);
  EXPECT_EQ(message.rfind("ChangeTie called for structurally determined position (3,", 0), 0u) << message;
  const Net end = CurrentNetwork(5);
  for (int j = 1; j <= 5; ++j) EXPECT_EQ(end[3][j], start[3][j]);
}

// The number of steps: n * n * factor / (2 g (1 - g)), g held to 0.05..0.95,
// truncated; one ErgmStep and one message processing per step, the scan
// starting at (1, 2).
TEST_F(ErgmChainTest, OneObservationPeriodMakesTheNumberOfStepsOfTheDensity) {
  struct Case {
    double density;
    int64_t steps;  // 16 * 1.25 / (2 g (1 - g))
  };
  const Case cases[] = {{0.01, 210}, {0.99, 210}, {0.5, 40}, {0.25, 53}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.density);
    DataArrays.reset();
    ModelSpecification spec = Project(4, 1, false, {{1, -0.3}});
    spec.ObservedDensity = c.density;
    spec.MultiplicationFactor = 1.25;
    EXPECT_EQ(OneObservationStepCount(spec), c.steps);
    ui_.processed = 0;
    spec.ScanSender = 3;
    spec.ScanReceiver = 4;
    bool reached = false, step_error = false, routine_error = false;
    std::string message;
    SimulatePeriod(spec, reached, false, 1.0, step_error, message, routine_error, out_, log_);
    EXPECT_TRUE(reached);
    EXPECT_FALSE(step_error || routine_error) << message;
    EXPECT_EQ(ui_.processed, c.steps);
    EXPECT_EQ(spec.StepCount, 0);
    EXPECT_DOUBLE_EQ(spec.AcceptanceRate, static_cast<double>(spec.AcceptedSteps) / c.steps);
    EXPECT_GT(spec.AcceptedSteps, 0);
    // Step s visits scan pair (s - 1) mod 12 of (1, 2), (1, 3), ... .
    const int position = static_cast<int>((c.steps - 1) % 12);
    EXPECT_EQ(spec.ScanSender, position / 3 + 1);
    const int column = position % 3 + 1;
    EXPECT_EQ(spec.ScanReceiver, column >= spec.ScanSender ? column + 1 : column);
  }
}

TEST_F(ErgmChainTest, StepCountsAndAcceptedStepsPass2To31) {
  static_assert(std::is_same_v<decltype(ModelSpecification::AcceptedSteps), int64_t>);
  ModelSpecification spec;
  InitialiseSpecification(spec);
  spec.NumberOfActors = 900;
  spec.MultiplicationFactor = 300;
  spec.ObservedDensity = 0.02;
  // 900 * 300 * 900 / (2 * 0.05 * 0.95) = 2557894736.8...
  EXPECT_EQ(OneObservationStepCount(spec), int64_t{2557894736});
}

// The statistics of the simulated network in list order, then the
// acceptance rate; the same seed gives the same run.
TEST_F(ErgmChainTest, SimulateStatisticsOfOneObservation) {
  ModelSpecification spec = Project(6, 4, false, {{1, -0.6}, {2, 1.1}, {6, 0.2}});
  ASSERT_EQ(spec.NumberOfStatistics, 3);
  GetParameterValues(spec, theta_);
  const auto simulate = [&](int32_t& seed, TPVector& statistics) {
    PeriodTimes times{};
    bool reached = false, error = false;
    std::string message;
    SimulateStatistics(spec, theta_, false, statistics, times, reached, seed, error, message, out_, log_);
    EXPECT_FALSE(error) << message;
    EXPECT_TRUE(reached);
  };
  int32_t seed = 2024;
  TPVector first;
  simulate(seed, first);
  TPVector own;
  ActorCounts degrees{};
  ErgmStatistics(spec, own, degrees, 1);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(first[k], own[k]) << k;
  EXPECT_EQ(first[4], spec.AcceptanceRate);
  EXPECT_GT(first[4], 0);
  EXPECT_LT(first[4], 1);
  for (int k = 5; k <= pmax; ++k) EXPECT_EQ(first[k], 0) << k;
  EXPECT_NE(seed, 2024);
  int32_t again = 2024;
  TPVector second;
  simulate(again, second);
  EXPECT_EQ(first, second);
  EXPECT_EQ(again, seed);
}

// FRAN2: the probability of the simulated network x within {x, complement}
// from the statistics of both, vertex terms included; x is left in place.
TEST_F(ErgmChainTest, Fran2WeighsTheNetworkAgainstItsComplement) {
  for (const bool vertex : {false, true}) {
    for (int32_t start = 1; start <= 3; ++start) {
      SCOPED_TRACE(std::to_string(vertex) + ", seed " + std::to_string(start));
      DataArrays.reset();
      ModelSpecification spec = Project(3, 4, false, {{1, -0.7}, {2, 0.4}});
      spec.VertexPar = vertex;
      const double out_vertex[] = {0, 0.3, -0.5, 0.2};
      const double in_vertex[] = {0, -0.1, 0.6, 0.4};
      for (int a = 1; a <= 3; ++a) {
        spec.OutVertexParameters[a] = out_vertex[a];
        spec.InVertexParameters[a] = in_vertex[a];
      }
      GetParameterValues(spec, theta_);
      TPVector simulated, complement;
      double probability = -1;
      int32_t seed = 500 + start;
      bool error = true;
      std::string message = "x";
      FRAN2(spec, theta_, simulated, complement, probability, seed, error, message, out_, log_);
      ASSERT_FALSE(error) << message;
      EXPECT_TRUE(message.empty());

      // The network is the simulated one: its running statistics hold.
      EXPECT_TRUE(RunningStatisticsHold(spec));
      int arcs = 0, mutual = 0, null = 0;
      double s = 0;
      for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j) {
          if (i == j) continue;
          arcs += CurrentTie(i, j);
          if (i < j && CurrentTie(i, j) && CurrentTie(j, i)) ++mutual;
          if (i < j && !CurrentTie(i, j) && !CurrentTie(j, i)) ++null;
        }
        if (vertex) {
          s += (2 * spec.OutDegree[i] - 2) * out_vertex[i] + (2 * spec.InDegree[i] - 2) * in_vertex[i];
        }
      }
      EXPECT_EQ(simulated[1], arcs);
      EXPECT_EQ(simulated[2], mutual);
      EXPECT_EQ(complement[1], 6 - arcs);
      EXPECT_EQ(complement[2], null);
      EXPECT_EQ(simulated[3], spec.AcceptanceRate);
      EXPECT_EQ(complement[3], spec.AcceptanceRate);
      s += -0.7 * (arcs - (6 - arcs)) + 0.4 * (mutual - null);
      EXPECT_NEAR(probability, std::exp(s) / (std::exp(s) + 1), 1e-12);
      EXPECT_GT(probability, 0);
      EXPECT_LT(probability, 1);
      EXPECT_NE(seed, 500 + start);
    }
  }
}

// FRAN2 leaves behind the network its chain run made, as the same run of
// the statistic function leaves it: the complement (missing and fixed pairs
// and the diagonal included in the toggling) is taken back, the running
// statistics and the sorted out-degrees are those of that network.
TEST_F(ErgmChainTest, Fran2LeavesTheNetworkOfItsRunInPlace) {
  constexpr int n = 6;
  ModelSpecification spec = Observe(n, 0.4, 13);
  SetObservedTie(2, 4, 1, true);
  SetTieMissing(2, 4, 1, true);
  SetObservedTie(3, 1, 1, true);
  SetTieStructural(3, 1, 1, true);
  Finish(spec, 4, false, {{1, -0.5}, {2, 0.9}, {6, 0.2}});
  ASSERT_EQ(spec.Gibbs, 4);
  GetParameterValues(spec, theta_);
  const int count = spec.NumberOfStatistics;
  ASSERT_EQ(count, 3);

  int32_t seed = 321;
  TPVector simulated, complement;
  double probability = 0;
  bool error = false;
  std::string message;
  FRAN2(spec, theta_, simulated, complement, probability, seed, error, message, out_, log_);
  ASSERT_FALSE(error) << message;
  const Net after_fran2 = CurrentNetwork(n);
  const ActorCounts degrees_after_fran2 = spec.SortedOutDegrees;
  for (int i = 1; i <= n; ++i) EXPECT_FALSE(after_fran2[i][i]) << i;
  EXPECT_TRUE(after_fran2[3][1]);
  EXPECT_TRUE(RunningStatisticsHold(spec));
  TPVector own;
  ActorCounts own_degrees{};
  ErgmStatistics(spec, own, own_degrees, 1);
  EXPECT_EQ(degrees_after_fran2, own_degrees);
  for (int k = 1; k <= count; ++k) EXPECT_EQ(simulated[k], own[k]) << k;
  // Not a trivial pair: the complement's statistics differ.
  EXPECT_NE(complement[1], simulated[1]);

  int32_t again = 321;
  TPVector statistics;
  PeriodTimes times{};
  bool reached = false;
  SimulateStatistics(spec, theta_, false, statistics, times, reached, again, error, message, out_, log_);
  ASSERT_FALSE(error) << message;
  EXPECT_EQ(CurrentNetwork(n), after_fran2);
  EXPECT_EQ(again, seed);
  for (int k = 1; k <= count + 1; ++k) EXPECT_EQ(statistics[k], simulated[k]) << k;
}

TEST_F(ErgmChainTest, Fran2RefusesSeveralObservations) {
  ModelSpecification spec = testing::NewProject("chain", 4, 2);
  PrepareData(spec, out_);
  spec.RateValues[1] = std::log(2.0);
  spec.ObjectiveIncluded[1] = true;
  bool error = false;
  ReviseDefinition(spec, error, out_, log_);
  InitialiseModel(spec, theta_, out_, log_);
  MakeStatisticsList(spec, out_, log_);
  GetParameterValues(spec, theta_);
  ASSERT_EQ(spec.ParameterCount, 1);  // conditional: the objective effect only
  theta_[1] = 1.5;
  TPVector simulated, complement;
  double probability = 0;
  int32_t seed = 7;
  std::string message;
  FRAN2(spec, theta_, simulated, complement, probability, seed, error, message, out_, log_);
  EXPECT_TRUE(error);
  EXPECT_EQ(message, "FRAN2 called for observations >= 2");
  EXPECT_EQ(spec.ObjectiveValues[1], 1.5);  // the parameters were applied
}

// With one observation a micro-step is one chain step, not counted as a
// micro-step of a period.
TEST_F(ErgmChainTest, RunStepOfOneObservationIsAChainStep) {
  ModelSpecification spec = Project(5, 4, false, {{1, 0.0}});
  for (int s = 1; s <= 10; ++s) {
    const int ties = spec.TieCount;
    bool step_error = true, routine_error = true;
    std::string message = "x";
    RunStep(spec, step_error, message, routine_error, out_, log_);
    EXPECT_FALSE(step_error || routine_error) << message;
    EXPECT_EQ(std::abs(spec.TieCount - ties), 1);
    EXPECT_EQ(spec.AcceptedSteps, s);
  }
  EXPECT_EQ(spec.StepCount, 0);
}

}  // namespace
}  // namespace malvexa
