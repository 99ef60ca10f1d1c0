#include "lib/model/statistics_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "lib/model/tests/model_test_support.h"
#include "lib/project/data_arrays.h"
#include "lib/project/project_attach.h"
#include "lib/project/statistic_names.h"

namespace malvexa {
namespace {

class StatisticsListTest : public testing::ModelCoreTest {
 protected:
  StatisticsListTest() : ModelCoreTest("stat") {}
  std::string Log() {
    log_.Flush();
    return testing::ReadWholeFile("stat.log");
  }
};

// ---------------------------------------------------------------------------
// The statistics list.

struct ProjectShape {
  int waves;
  int constant_covariates;
  int changing_variables;
  int behavior_variables;
  int constant_dyads;
};

ModelSpecification Record(const ProjectShape& shape) {
  ModelSpecification spec;
  InitialiseSpecification(spec);
  spec.ProjectName = "stat";
  spec.NumberOfWaves = shape.waves;
  spec.NumberOfActors = 4;
  spec.ConstantCovariates = shape.constant_covariates;
  spec.ChangingVariables = shape.changing_variables;
  spec.BehaviorVariables = shape.behavior_variables;
  spec.ConstantDyadicCovariates = shape.constant_dyads;
  spec.VariableNames[1] = "age";
  spec.VariableNames[2] = "drink";
  return spec;
}

struct ListCase {
  const char* name;
  ProjectShape shape;
  std::vector<int> rates, objectives, endowments;  // included positions
  std::vector<int> expected;                       // the list, by hand
};

// Default statistics by hand from the effect catalogue. Two waves, age
// constant, drink the behaviour variable, directed, model type 1: rate 1 -> 1,
// 2..7 -> 43..48, 8 and 9 none, 10 -> 49, 11..15 -> 83..87; objective i ->
// i + 1 for i = 1..26 except 14 -> 6, drink's covariate group 27..36 ->
// 62..71, behaviour 37..48 -> 50..61, 49 -> 72; endowment 1..5 -> 38..42,
// 6..15 -> 73..82. Three waves, no variables: rates 1, 2 -> 1, 2 and 3..6 ->
// 22..25; objective i -> i + 2, 14 -> 7; endowment 1..3 -> 19..21. One
// observation: objective i -> i.
const ListCase kListCases[] = {
    {"two waves, no endowment effects",
     {2, 1, 1, 1, 0},
     {1, 2, 10, 14},
     {1, 2, 14, 27, 37, 49},
     {},
     {1, 43, 49, 86, 2, 3, 6, 62, 50, 72}},
    {"two waves, all three functions",
     {2, 1, 1, 1, 0},
     {1, 15},
     {3, 48},
     {1, 2, 9, 15},
     {1, 87, 4, 61, 38, 39, 76, 82}},
    {"an effect without a statistic keeps its place",
     {2, 1, 1, 1, 0},
     {1, 3, 8},
     {1},
     {},
     {1, 44, 0, 2}},
    {"two waves, objective effects only", {2, 1, 1, 1, 0}, {}, {16, 26, 36}, {}, {17, 27, 71}},
    {"three waves", {3, 0, 0, 0, 0}, {1, 2, 3, 6}, {1, 14}, {1, 3}, {1, 2, 22, 25, 3, 7, 19, 21}},
    {"one observation ignores rate and endowment flags",
     {1, 1, 0, 0, 1},
     {1, 2, 3},
     {1, 6, 20, 24},
     {1, 2},
     {1, 6, 20, 24}},
};

TEST_F(StatisticsListTest, ListsIncludedEffectsInParameterOrder) {
  for (const ListCase& c : kListCases) {
    SCOPED_TRACE(c.name);
    ModelSpecification spec = Record(c.shape);
    for (int k = 1; k <= pmax; ++k) spec.StatisticsList[k] = 499;  // left from an earlier model
    for (int e : c.rates) spec.RateIncluded[e] = true;
    for (int e : c.objectives) spec.ObjectiveIncluded[e] = true;
    for (int e : c.endowments) spec.EndowmentIncluded[e] = true;
    MakeStatisticsList(spec, out_, log_);
    EXPECT_EQ(spec.NumberOfStatistics, static_cast<int>(c.expected.size()));
    for (int k = 1; k <= pmax; ++k) {
      const int want = k <= static_cast<int>(c.expected.size()) ? c.expected[k - 1] : 0;
      EXPECT_EQ(spec.StatisticsList[k], want) << "entry " << k;
    }
  }
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_FALSE(ProjectGlobals.FatalErrorOccurred);
}

// Two waves and five constant covariates: 66 objective effects, numbered
// i + 1 except position 14 (the statistic of position 5).
struct LimitCase {
  int objectives;
  int endowments;
  int count;
};

TEST_F(StatisticsListTest, SixtyStatisticsAreAcceptedAndSixtyOneStopTheRun) {
  const LimitCase cases[] = {{59, 0, 60}, {60, 0, 61}, {59, 1, 61}, {66, 3, 70}};
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.count);
    ui_.messages.clear();
    ProjectGlobals.reset();
    log_.Rewrite();
    ModelSpecification spec = Record({2, 5, 0, 0, 0});
    spec.RateIncluded[1] = true;
    for (int e = 1; e <= c.objectives; ++e) spec.ObjectiveIncluded[e] = true;
    for (int e = 1; e <= c.endowments; ++e) spec.EndowmentIncluded[e] = true;
    MakeStatisticsList(spec, out_, log_);
    EXPECT_EQ(spec.NumberOfStatistics, c.count);
    // The first 60 codes are stored: the period rate, then objective 1..59.
    for (int k = 1; k <= pmax; ++k) EXPECT_EQ(spec.StatisticsList[k], k == 15 ? 6 : k) << k;
    if (c.count <= pmax) {
      EXPECT_TRUE(ui_.messages.empty());
      EXPECT_FALSE(ProjectGlobals.FatalErrorOccurred);
      continue;
    }
    const std::string message =
        "The number of statistics is " + std::to_string(c.count) + ", greater than constant pmax = 60.";
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0], "An error occurred: " + message + " The program stops. Look in the output file.");
    EXPECT_NE(Log().find(message + "\r\n"), std::string::npos);
    EXPECT_TRUE(ProjectGlobals.FatalErrorOccurred);
  }
}

TEST_F(StatisticsListTest, SelectedStatisticNamesAreTheLabelsPaddedToSixty) {
  ModelSpecification spec = Record({2, 1, 1, 1, 0});
  StatisticNames(spec);
  spec.StatisticsList.fill(0);
  const uint16_t list[] = {1, 43, 49, 0, 50};  // entry 5 lies after the end of the list
  for (int k = 1; k <= 5; ++k) spec.StatisticsList[k] = list[k - 1];
  MakeSelectedStatisticNames(spec);
  const auto padded = [](std::string text) {
    text.resize(60, ' ');
    return text;
  };
  EXPECT_EQ(spec.SelectedStatisticNames[1], padded("Amount of network change"));
  EXPECT_EQ(spec.SelectedStatisticNames[2], padded("Amount of network change \xD7 outdegrees"));
  EXPECT_EQ(spec.SelectedStatisticNames[3], padded("Amount of behavioral change in period 1 on drink"));
  EXPECT_EQ(spec.SelectedStatisticNames[4], padded("name 4 undefined."));
  EXPECT_EQ(spec.SelectedStatisticNames[5], padded("name 5 undefined."));
  EXPECT_EQ(spec.SelectedStatisticNames[60], padded("name 60 undefined."));
  for (int k = 1; k <= pmax; ++k) EXPECT_EQ(spec.SelectedStatisticNames[k].size(), 60u) << k;
}

TEST_F(StatisticsListTest, SelectedStatisticNamesOfUnusualLists) {
  ModelSpecification spec = Record({2, 1, 1, 1, 0});
  StatisticNames(spec);
  spec.StatisticLabels[0] = "entry zero";
  spec.StatisticLabels[7] = std::string(70, 'x');
  spec.StatisticsList.fill(0);
  // An empty first entry still names entry 1, and the list goes on; a code
  // outside the catalogue names nothing.
  spec.StatisticsList[2] = 600;
  spec.StatisticsList[3] = 7;
  spec.StatisticsList[4] = 2;
  MakeSelectedStatisticNames(spec);
  EXPECT_EQ(spec.SelectedStatisticNames[1], "entry zero" + std::string(50, ' '));
  EXPECT_EQ(spec.SelectedStatisticNames[2], "name 2 undefined." + std::string(43, ' '));
  EXPECT_EQ(spec.SelectedStatisticNames[3], std::string(60, 'x'));
  EXPECT_EQ(spec.SelectedStatisticNames[4], spec.StatisticLabels[2]);
  EXPECT_EQ(spec.SelectedStatisticNames[4].rfind("Number of ties", 0), 0u);
  EXPECT_EQ(spec.SelectedStatisticNames[5], "name 5 undefined." + std::string(43, ' '));
}

// ---------------------------------------------------------------------------
// Target statistics: an observed panel held by the test, loaded into the data
// arrays, and its statistics counted again here by plain loops.

using Cube = std::vector<std::vector<std::vector<double>>>;  // [wave][i][j]
using Sheet = std::vector<std::vector<double>>;              // [wave][i] or [i][j]

constexpr int kActors = 6;

// Actor variable 1 is the behaviour variable, 2 the exogenous changing
// covariate "mood"; one changing dyadic covariate; no constant ones.
struct Panel {
  int M = 0;
  Cube tie, tie_missing, dyad, dyad_missing;  // waves 1..M
  Sheet behavior, behavior_missing, mood, mood_missing;
  Sheet sim_means;  // [variable 1..2][wave 0..M]
  // What stands in the working covariate positions before the call.
  std::vector<double> stand_mood, stand_mood_missing;
  Sheet stand_dyad, stand_dyad_missing;
};

Panel MakePanel(int M, uint32_t seed) {
  std::mt19937 random(seed);
  const auto chance = [&](unsigned percent) { return random() % 100 < percent; };
  Panel p;
  p.M = M;
  const auto waves = static_cast<std::size_t>(M) + 2;
  const auto actors = static_cast<std::size_t>(kActors) + 1;
  const Sheet square(actors, std::vector<double>(actors, 0.0));
  p.tie = p.tie_missing = p.dyad = p.dyad_missing = Cube(waves, square);
  p.behavior = p.behavior_missing = p.mood = p.mood_missing = Sheet(waves, std::vector<double>(actors, 0.0));
  for (int w = 1; w <= M; ++w) {
    for (int i = 1; i <= kActors; ++i) {
      p.behavior[w][i] = 1 + static_cast<double>(random() % 4);
      p.mood[w][i] = static_cast<double>(random() % 3);
      for (int j = 1; j <= kActors; ++j) {
        if (i == j) continue;
        p.tie[w][i][j] = chance(35) ? 1 : 0;
        p.dyad[w][i][j] = static_cast<double>(random() % 5);  // dyadic covariates are whole numbers
      }
    }
    for (int i = 1; i <= kActors; ++i) {  // more mutual dyads
      for (int j = i + 1; j <= kActors; ++j) {
        if (p.tie[w][i][j] != 0 && chance(50)) p.tie[w][j][i] = 1;
      }
    }
  }
  // Halves of behaviour values round to the even neighbour.
  p.behavior[2][2] = 2.5;
  p.behavior[M][3] = 3.5;
  // A missing tie that is present in the data, missing behaviour values at
  // the first and the last wave, a missing covariate and a missing dyadic
  // value.
  p.tie[2][1][3] = 1;
  p.tie_missing[2][1][3] = 1;
  p.behavior_missing[1][5] = 1;
  p.behavior_missing[M][4] = 1;
  p.mood_missing[2][5] = 1;
  p.dyad_missing[1][2][1] = 1;
  // The last wave begins no period: the data hold no changing dyadic
  // covariate for it, and a statistic at that wave reads zeros.
  p.dyad[static_cast<std::size_t>(M)] = square;
  p.sim_means = Sheet(3, std::vector<double>(waves, 0.0));
  for (int k = 1; k <= 2; ++k) {
    for (int w = 0; w <= M; ++w) p.sim_means[k][w] = 0.1 * k + 0.01 * w;
  }
  p.stand_mood.assign(actors, 0.0);
  p.stand_mood_missing.assign(actors, 0.0);
  p.stand_dyad = p.stand_dyad_missing = square;
  for (int i = 1; i <= kActors; ++i) {
    p.stand_mood[i] = 10 + i;
    for (int j = 1; j <= kActors; ++j) p.stand_dyad[i][j] = i - j;
  }
  p.stand_mood_missing[3] = 1;
  p.stand_dyad_missing[4][1] = 1;
  return p;
}

constexpr double kDyadicMean = 0.5;
constexpr double kStandSimilarityMean = 0.77;

ModelSpecification LoadPanel(const Panel& p) {
  ModelSpecification spec = testing::NewProject("stat", kActors, p.M, 1, 1, 1);
  spec.VariableNames[1] = "drink";
  spec.VariableNames[2] = "mood";
  spec.VariableRanges[1] = spec.VariableRanges[2] = 3;
  spec.DyadicMeans[1] = kDyadicMean;
  spec.SimilarityMeans[1] = spec.SimilarityMeans[2] = kStandSimilarityMean;
  for (int w = 1; w <= p.M; ++w) {
    for (int i = 1; i <= kActors; ++i) {
      DataArrays.ChangingCovars(i, 1, w) = p.behavior[w][i];
      SetChangingCovarMissing(i, 1, w, p.behavior_missing[w][i] != 0);
      DataArrays.ChangingCovars(i, 2, w) = p.mood[w][i];
      SetChangingCovarMissing(i, 2, w, p.mood_missing[w][i] != 0);
      for (int j = 1; j <= kActors; ++j) {
        SetObservedTie(i, j, w, p.tie[w][i][j] != 0);
        SetTieMissing(i, j, w, p.tie_missing[w][i][j] != 0);
        if (w < p.M) {  // the periods
          SetChangingDyad(i, j, 1, w, p.dyad[w][i][j]);
          SetChangingDyadMissing(i, j, 1, w, p.dyad_missing[w][i][j] != 0);
        }
      }
    }
  }
  for (int k = 1; k <= 2; ++k) {
    for (int w = 0; w <= p.M; ++w) DataArrays.ChangingCovarSimMeans(k, w) = p.sim_means[k][w];
  }
  for (int i = 1; i <= kActors; ++i) {
    DataArrays.ConstCovars(i, 1) = -1;
    DataArrays.ConstCovars(i, 2) = p.stand_mood[i];
    SetConstCovarMissing(i, 2, p.stand_mood_missing[i] != 0);
    for (int j = 1; j <= kActors; ++j) {
      SetCurrentTie(i, j, i != j);  // whatever a simulation left
      DataArrays.ConstDyads(i, j, 1) = p.stand_dyad[i][j];
      SetConstDyadMissing(i, j, 1, p.stand_dyad_missing[i][j] != 0);
    }
  }
  return spec;
}

double RoundHalfEven(double x) {
  double r = std::floor(x + 0.5);
  if (r - x == 0.5 && std::fmod(r, 2.0) != 0) r -= 1;
  return r;
}

// Statistic codes of the panel's project (no constant variables, one
// changing dyadic covariate, two actor variables).
struct PanelCodes {
  int M;
  int Period(int m) const { return m; }
  int Ties() const { return M; }
  int Reciprocated() const { return M + 1; }
  int DyadSum() const { return M + 16; }             // ties x centred dyadic covariate
  int MoodOfAlters() const { return M + 15 + 4 + 10 + 9; }  // ties x mood of the receiver
  int NetworkCount() const { return M + 22 + 4 + 12 * 2; }
  int BehaviorChange(int m) const { return NetworkCount() + m; }
  int BehaviorSum() const { return NetworkCount() + (M - 1) + 1; }

  std::vector<int> List() const {
    std::vector<int> list;
    for (int m = 1; m <= M - 1; ++m) list.push_back(Period(m));
    for (int code : {Ties(), Reciprocated(), DyadSum(), MoodOfAlters()}) list.push_back(code);
    for (int m = 1; m <= M - 1; ++m) list.push_back(BehaviorChange(m));
    list.push_back(BehaviorSum());
    return list;
  }
};

void SetList(ModelSpecification& spec, const std::vector<int>& list) {
  spec.StatisticsList.fill(0);
  for (std::size_t k = 0; k < list.size(); ++k) spec.StatisticsList[k + 1] = static_cast<uint16_t>(list[k]);
  spec.NumberOfStatistics = static_cast<int>(list.size());
}

enum class Covariates { kStanding, kOfPeriod };

// The statistics of period m evaluated on the observation at wave `state`
// (m + 1 for the targets), with the covariates that stand before the call or
// those of wave m. Pairs missing at m or m + 1 count as absent.
std::map<int, double> CountPeriod(const Panel& p, int m, int state, Covariates covariates,
                                  std::vector<int>* out_degrees = nullptr) {
  const PanelCodes codes{p.M};
  const bool standing = covariates == Covariates::kStanding;
  const auto observed = [&](int i, int j) { return p.tie_missing[m][i][j] == 0 && p.tie_missing[m + 1][i][j] == 0; };
  const auto x = [&](int i, int j) { return i != j && observed(i, j) && p.tie[state][i][j] != 0; };
  const auto mood = [&](int i) { return standing ? p.stand_mood[i] : p.mood[m][i]; };
  const auto mood_present = [&](int i) {
    return (standing ? p.stand_mood_missing[i] : p.mood_missing[m][i]) == 0;
  };
  const auto dyad = [&](int i, int j) { return standing ? p.stand_dyad[i][j] : p.dyad[m][i][j]; };
  const auto dyad_present = [&](int i, int j) {
    return (standing ? p.stand_dyad_missing[i][j] : p.dyad_missing[m][i][j]) == 0;
  };
  double change = 0, ties = 0, reciprocated = 0, dyad_sum = 0, mood_sum = 0;
  if (out_degrees != nullptr) out_degrees->assign(kActors, 0);
  for (int i = 1; i <= kActors; ++i) {
    for (int j = 1; j <= kActors; ++j) {
      if (i != j && observed(i, j) && (p.tie[state][i][j] != 0) != (p.tie[m][i][j] != 0)) ++change;
      if (!x(i, j)) continue;
      ++ties;
      if (out_degrees != nullptr) ++(*out_degrees)[static_cast<std::size_t>(i - 1)];
      if (x(j, i)) ++reciprocated;
      if (dyad_present(i, j)) dyad_sum += dyad(i, j) - kDyadicMean;
      if (mood_present(i) && mood_present(j)) mood_sum += mood(j);
    }
  }
  double behavior_change = 0, behavior_sum = 0;
  for (int i = 1; i <= kActors; ++i) {
    const double z = RoundHalfEven(p.behavior[state][i]);
    if (p.behavior_missing[m][i] != 0 || p.behavior_missing[m + 1][i] != 0) continue;
    behavior_change += std::fabs(z - p.behavior[m][i]);
    behavior_sum += z;
  }
  if (out_degrees != nullptr) std::sort(out_degrees->begin(), out_degrees->end());
  return {{codes.Period(m), change},
          {codes.Ties(), ties},
          {codes.Reciprocated(), reciprocated},
          {codes.DyadSum(), dyad_sum},
          {codes.MoodOfAlters(), mood_sum},
          {codes.BehaviorChange(m), behavior_change},
          {codes.BehaviorSum(), behavior_sum}};
}

// The statistics vector of a list from counted values (codes not counted: 0).
TPVector InListOrder(const std::vector<int>& list, const std::map<int, double>& values) {
  TPVector v;
  for (std::size_t k = 0; k < list.size(); ++k) {
    const auto found = values.find(list[k]);
    v[static_cast<int>(k) + 1] = found == values.end() ? 0.0 : found->second;
  }
  return v;
}

::testing::AssertionResult SameVector(const TPVector& got, const TPVector& want) {
  for (int k = 1; k <= pmax; ++k) {
    if (std::fabs(got[k] - want[k]) > 1e-12) {
      return ::testing::AssertionFailure() << "entry " << k << ": " << got[k] << ", counted " << want[k];
    }
  }
  return ::testing::AssertionSuccess();
}

void ExpectOutDegrees(const ActorCounts& per_actor, const std::vector<int>& sorted) {
  for (int i = 1; i <= kActors; ++i) EXPECT_EQ(per_actor[i], sorted[static_cast<std::size_t>(i - 1)]) << i;
  for (int i = kActors + 1; i <= nmax; ++i) ASSERT_EQ(per_actor[i], 0) << i;
}

// One observed network with a missing pair that holds a tie in the data,
// loaded into the data arrays, and its arcs, mutual dyads and out-degrees
// counted here.
struct OneObservation {
  std::vector<std::vector<bool>> tie;
  int arcs = 0;
  int mutual = 0;
  std::vector<int> sorted_out_degrees;
};

OneObservation LoadOneObservation(ModelSpecification& spec) {
  std::mt19937 random(11);
  spec = Record({1, 0, 0, 0, 0});
  spec.NumberOfActors = kActors;
  AllocateProjectData(spec, kActors, 0, 0, 1);
  OneObservation o;
  o.tie.assign(kActors + 1, std::vector<bool>(kActors + 1, false));
  for (int i = 1; i <= kActors; ++i) {
    for (int j = 1; j <= kActors; ++j) {
      o.tie[i][j] = i != j && random() % 100 < 45;
      SetObservedTie(i, j, 1, o.tie[i][j]);
      SetCurrentTie(i, j, false);
    }
  }
  o.tie[2][3] = true;  // present in the data but missing: counts as absent
  SetObservedTie(2, 3, 1, true);
  SetTieMissing(2, 3, 1, true);
  const auto counted = [&](int i, int j) { return o.tie[i][j] && !(i == 2 && j == 3); };
  o.sorted_out_degrees.assign(kActors, 0);
  for (int i = 1; i <= kActors; ++i) {
    for (int j = 1; j <= kActors; ++j) {
      if (!counted(i, j)) continue;
      ++o.arcs;
      ++o.sorted_out_degrees[static_cast<std::size_t>(i - 1)];
      if (i < j && counted(j, i)) ++o.mutual;
    }
  }
  std::sort(o.sorted_out_degrees.begin(), o.sorted_out_degrees.end());
  SetList(spec, {1, 2});
  return o;
}

TEST_F(StatisticsListTest, OneObservationIsEvaluatedOnTheObservedNetwork) {
  ModelSpecification spec;
  const OneObservation o = LoadOneObservation(spec);
  spec.CurrentPeriod = 7;
  ActorCounts per_actor;
  bool failed = true;
  TPVector targets;
  targets[3] = 9;
  TargetStatistics(spec, per_actor, failed, out_, log_, targets);
  EXPECT_FALSE(failed);
  EXPECT_EQ(spec.CurrentPeriod, 1);
  for (int k = 3; k <= pmax; ++k) EXPECT_EQ(targets[k], 0.0) << k;
  for (int i = 1; i <= kActors; ++i) {
    for (int j = 1; j <= kActors; ++j) EXPECT_EQ(CurrentTie(i, j), o.tie[i][j]) << i << "," << j;
  }
}

// The targets of one observation are its one-observation statistics, missing
// pairs counted as absent.
TEST_F(StatisticsListTest, TargetsOfOneObservation) {
  ModelSpecification spec;
  const OneObservation o = LoadOneObservation(spec);
  ActorCounts per_actor;
  per_actor.fill(5);
  bool failed = true;
  TPVector targets;
  TargetStatistics(spec, per_actor, failed, out_, log_, targets);
  EXPECT_FALSE(failed);
  TPVector want;
  want[1] = o.arcs;
  want[2] = o.mutual;
  EXPECT_TRUE(SameVector(targets, want));
  ExpectOutDegrees(per_actor, o.sorted_out_degrees);
}

TEST_F(StatisticsListTest, TargetsOfOnePeriod) {
  const Panel p = MakePanel(2, 21);
  ModelSpecification spec = LoadPanel(p);
  const std::vector<int> list = PanelCodes{2}.List();
  SetList(spec, list);
  ActorCounts per_actor;
  per_actor.fill(5);
  bool failed = true;
  TPVector targets;
  TargetStatistics(spec, per_actor, failed, out_, log_, targets);
  EXPECT_FALSE(failed);
  std::vector<int> out_degrees;
  EXPECT_TRUE(SameVector(targets, InListOrder(list, CountPeriod(p, 1, 2, Covariates::kStanding, &out_degrees))));
  ExpectOutDegrees(per_actor, out_degrees);

  // The state is left at the second observation; the behaviour column takes
  // the values of wave 2 and the similarity mean over all waves, while the
  // exogenous covariate and the dyadic covariate stay as they stood.
  EXPECT_EQ(spec.CurrentPeriod, 1);
  for (int i = 1; i <= kActors; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(CurrentBehavior(i, 1), RoundHalfEven(p.behavior[2][i]));
    EXPECT_EQ(DataArrays.ConstCovars(i, 1), p.behavior[2][i]);
    EXPECT_EQ(ConstCovarMissing(i, 1), p.behavior_missing[1][i] != 0 || p.behavior_missing[2][i] != 0);
    EXPECT_EQ(DataArrays.ConstCovars(i, 2), p.stand_mood[i]);
    EXPECT_EQ(ConstCovarMissing(i, 2), p.stand_mood_missing[i] != 0);
    for (int j = 1; j <= kActors; ++j) {
      EXPECT_EQ(CurrentTie(i, j), p.tie[2][i][j] != 0) << j;
      EXPECT_EQ(DataArrays.ConstDyads(i, j, 1), p.stand_dyad[i][j]) << j;
    }
  }
  EXPECT_EQ(CurrentBehavior(2, 1), 2);  // 2.5
  EXPECT_EQ(spec.SimilarityMeans[1], p.sim_means[1][0]);
  EXPECT_EQ(spec.SimilarityMeans[2], kStandSimilarityMean);
}

TEST_F(StatisticsListTest, TargetsOfSeveralPeriodsAreSumsOverThePeriods) {
  for (int M : {3, 4}) {
    SCOPED_TRACE(M);
    DataArrays.reset();
    const Panel p = MakePanel(M, 30 + static_cast<uint32_t>(M));
    ModelSpecification spec = LoadPanel(p);
    const PanelCodes codes{M};
    const std::vector<int> list = codes.List();
    SetList(spec, list);
    ActorCounts per_actor;
    bool failed = true;
    TPVector targets;
    TargetStatistics(spec, per_actor, failed, out_, log_, targets);
    EXPECT_FALSE(failed);

    std::map<int, double> sums;
    std::vector<int> out_degrees;
    for (int m = 1; m <= M - 1; ++m) {
      for (const auto& [code, value] : CountPeriod(p, m, m + 1, Covariates::kOfPeriod, &out_degrees)) {
        sums[code] += value;
      }
    }
    EXPECT_TRUE(SameVector(targets, InListOrder(list, sums)));
    ExpectOutDegrees(per_actor, out_degrees);
    // Each period's change statistic comes from its own period only.
    for (int m = 1; m <= M - 1; ++m) {
      EXPECT_EQ(targets[m], CountPeriod(p, m, m + 1, Covariates::kOfPeriod).at(m)) << m;
    }

    // The state is left at the end of the last period, with that period's
    // covariates.
    const int last = M - 1;
    EXPECT_EQ(spec.CurrentPeriod, last);
    for (int i = 1; i <= kActors; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(CurrentBehavior(i, 1), RoundHalfEven(p.behavior[M][i]));
      EXPECT_EQ(DataArrays.ConstCovars(i, 1), p.behavior[last][i]);
      EXPECT_EQ(ConstCovarMissing(i, 1), p.behavior_missing[last][i] != 0 || p.behavior_missing[M][i] != 0);
      EXPECT_EQ(DataArrays.ConstCovars(i, 2), p.mood[last][i]);
      EXPECT_EQ(ConstCovarMissing(i, 2), p.mood_missing[last][i] != 0);
      for (int j = 1; j <= kActors; ++j) {
        EXPECT_EQ(CurrentTie(i, j), p.tie[M][i][j] != 0) << j;
        EXPECT_EQ(DyadicCovariate(i, j, 1), p.dyad[last][i][j]) << j;
        EXPECT_EQ(DyadicMissing(i, j, 1), p.dyad_missing[last][i][j] != 0) << j;
      }
    }
    EXPECT_EQ(CurrentBehavior(3, 1), 4);  // 3.5
    EXPECT_DOUBLE_EQ(spec.SimilarityMeans[1], (p.sim_means[1][last] + p.sim_means[1][M]) / 2);
    EXPECT_EQ(spec.SimilarityMeans[2], p.sim_means[2][last]);

    // Only the statistics counted at entry are targets.
    spec.NumberOfStatistics = 3;
    TPVector fewer;
    TargetStatistics(spec, per_actor, failed, out_, log_, fewer);
    for (int k = 1; k <= pmax; ++k) EXPECT_EQ(fewer[k], k <= 3 ? targets[k] : 0.0) << k;
  }
}

// A likelihood method estimates a longer panel's model on its first period
// (two waves, the panel's observations kept): its targets are the first
// period's, with that period's covariates, as the panel's own targets have
// them, not what stands in the covariate positions.
TEST_F(StatisticsListTest, TargetsOfTheFirstPeriodOfALongerPanel) {
  for (int M : {3, 4}) {
    SCOPED_TRACE(M);
    DataArrays.reset();
    const Panel p = MakePanel(M, 50 + static_cast<uint32_t>(M));
    ModelSpecification spec = LoadPanel(p);
    spec.NumberOfWaves = 2;
    spec.PanelWaves = M;
    Panel first = p;
    first.M = 2;  // counted under the two-wave statistic codes
    const std::vector<int> list = PanelCodes{2}.List();
    SetList(spec, list);
    ActorCounts per_actor;
    bool failed = true;
    TPVector targets;
    TargetStatistics(spec, per_actor, failed, out_, log_, targets);
    EXPECT_FALSE(failed);
    std::vector<int> out_degrees;
    EXPECT_TRUE(SameVector(targets, InListOrder(list, CountPeriod(first, 1, 2, Covariates::kOfPeriod, &out_degrees))));
    ExpectOutDegrees(per_actor, out_degrees);
    EXPECT_NE(CountPeriod(first, 1, 2, Covariates::kOfPeriod).at(PanelCodes{2}.MoodOfAlters()),
              CountPeriod(first, 1, 2, Covariates::kStanding).at(PanelCodes{2}.MoodOfAlters()));

    EXPECT_EQ(spec.CurrentPeriod, 1);
    for (int i = 1; i <= kActors; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(DataArrays.ConstCovars(i, 2), p.mood[1][i]);
      for (int j = 1; j <= kActors; ++j) EXPECT_EQ(DyadicCovariate(i, j, 1), p.dyad[1][i][j]) << j;
    }
    EXPECT_DOUBLE_EQ(spec.SimilarityMeans[1], (p.sim_means[1][1] + p.sim_means[1][2]) / 2);
    EXPECT_EQ(spec.SimilarityMeans[2], p.sim_means[2][1]);
  }
}

TEST_F(StatisticsListTest, ActorTestStatisticTakesTheLastPlaceOfTheTargets) {
  const Panel p = MakePanel(2, 21);
  ModelSpecification spec = LoadPanel(p);
  const std::vector<int> list = PanelCodes{2}.List();
  SetList(spec, list);
  ProjectGlobals.TestCode = 11;
  ProjectGlobals.TestValueGiven = true;
  ProjectGlobals.TestedActors[1] = ProjectGlobals.TestedActors[3] = true;
  ActorCounts per_actor;
  bool failed = true;
  TPVector targets;
  TargetStatistics(spec, per_actor, failed, out_, log_, targets);
  // The out-ties of actors 1 and 3 at wave 2; the missing tie 1 -> 3 counts
  // as absent.
  double count = 0;
  for (int a : {1, 3}) {
    for (int j = 1; j <= kActors; ++j) {
      if (p.tie[2][a][j] != 0 && p.tie_missing[2][a][j] == 0 && p.tie_missing[1][a][j] == 0) ++count;
    }
  }
  TPVector want = InListOrder(list, CountPeriod(p, 1, 2, Covariates::kStanding));
  want[static_cast<int>(list.size())] = count;
  EXPECT_TRUE(SameVector(targets, want));
}

TEST_F(StatisticsListTest, CompositionChangeTreatsObservationsOfAbsentActors) {
  // Actor 6 joins halfway through period 2; its ties at waves 1 and 2 were
  // not observed and count as absent ties of an actor not yet joined.
  Panel p = MakePanel(3, 41);
  Panel untreated = p;
  for (int w : {1, 2}) {
    for (int j = 1; j < kActors; ++j) {
      untreated.tie_missing[w][6][j] = untreated.tie_missing[w][j][6] = 1;
      untreated.tie[w][6][j] = untreated.tie[w][j][6] = 1;
      p.tie[w][6][j] = p.tie[w][j][6] = 0;
    }
  }
  p.tie[3][6][1] = p.tie[3][2][6] = untreated.tie[3][6][1] = untreated.tie[3][2][6] = 1;
  ModelSpecification spec = LoadPanel(untreated);
  spec.CompositionChange = true;
  spec.CompositionChangeCode = 1;
  for (int i = 1; i <= kActors; ++i) DataArrays.CompositionTimes[i] = {0.0, 4.0};
  DataArrays.CompositionTimes[6] = {2.5, 4.0};
  const PanelCodes codes{3};
  const std::vector<int> list = codes.List();
  SetList(spec, list);
  ActorCounts per_actor;
  bool failed = true;
  TPVector targets;
  TargetStatistics(spec, per_actor, failed, out_, log_, targets);
  EXPECT_FALSE(failed);

  std::map<int, double> sums, untreated_sums;
  for (int m = 1; m <= 2; ++m) {
    for (const auto& [code, value] : CountPeriod(p, m, m + 1, Covariates::kOfPeriod)) sums[code] += value;
    for (const auto& [code, value] : CountPeriod(untreated, m, m + 1, Covariates::kOfPeriod)) {
      untreated_sums[code] += value;
    }
  }
  ASSERT_NE(sums[codes.Period(2)], untreated_sums[codes.Period(2)]);  // the case shows the treatment
  EXPECT_TRUE(SameVector(targets, InListOrder(list, sums)));
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(StatisticsListTest, CompositionFailureLeavesTheTargetsUntouched) {
  for (int M : {2, 3}) {
    SCOPED_TRACE(M);
    ui_.messages.clear();
    ModelSpecification spec = Record({M, 0, 0, 0, 0});
    spec.NumberOfActors = 2;
    AllocateProjectData(spec, 2, 0, 0, M);
    spec.CompositionChange = true;
    spec.CompositionChangeCode = 1;
    DataArrays.CompositionTimes[1] = {0.0, M + 1.0};
    DataArrays.CompositionTimes[2] = {0.0, 1.5};  // leaves in period 1: one actor left
    SetList(spec, {1, M});
    ActorCounts per_actor;
    bool failed = false;
    TPVector targets;
    for (int k = 1; k <= pmax; ++k) targets[k] = 9;
    const TPVector before = targets;
    TargetStatistics(spec, per_actor, failed, out_, log_, targets);
    EXPECT_TRUE(failed);
    EXPECT_EQ(targets, before);
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_NE(ui_.messages[0].find("No/Only one active actor(s) left: Only one active actor left after time 0.50 in "
                                   "period 1. Last leaver was actor 2."),
              std::string::npos)
        << ui_.messages[0];
    DataArrays.reset();
    ProjectGlobals.reset();
  }
}

// ---------------------------------------------------------------------------
// Statistics of the tested period and of the tested actors.

TEST_F(StatisticsListTest, ObservedPeriodStatisticsStartAtTheEndOfTheTestedPeriod) {
  const Panel p = MakePanel(3, 51);
  ModelSpecification spec = LoadPanel(p);
  const PanelCodes codes{3};
  const std::vector<int> list = codes.List();
  SetList(spec, list);

  // Tested period 1: the state is the observation at wave 2, evaluated for
  // period 2 with that period's covariates; the half behaviour value of
  // actor 2 shows as a change of 0.5.
  ProjectGlobals.TestPeriod = 1;
  TPVector statistics;
  ObservedPeriodStatistics(spec, statistics);
  const std::map<int, double> counted = CountPeriod(p, 2, 2, Covariates::kOfPeriod);
  EXPECT_TRUE(SameVector(statistics, InListOrder(list, counted)));
  EXPECT_EQ(counted.at(codes.Period(2)), 0);
  EXPECT_GE(counted.at(codes.BehaviorChange(2)), 0.5);

  // Tested period 2, the last: evaluated for period 3 = M at wave 3. Codes
  // 3 and the behaviour change of "period 3" fall on other statistics there;
  // the others are compared.
  ProjectGlobals.TestPeriod = 2;
  ObservedPeriodStatistics(spec, statistics);
  const std::map<int, double> last = CountPeriod(p, 3, 3, Covariates::kOfPeriod);
  for (std::size_t k = 0; k < list.size(); ++k) {
    const int code = list[k];
    if (code == codes.Reciprocated() || code == codes.DyadSum() || code == codes.MoodOfAlters()) {
      EXPECT_DOUBLE_EQ(statistics[static_cast<int>(k) + 1], last.at(code)) << code;
    }
  }

  // A period that does not exist gives no statistics and leaves the state.
  for (int tested : {0, 3, -1}) {
    SCOPED_TRACE(tested);
    ProjectGlobals.TestPeriod = tested;
    SetCurrentTie(1, 2, !CurrentTie(1, 2));
    const bool kept = CurrentTie(1, 2);
    for (int k = 1; k <= pmax; ++k) statistics[k] = 5;
    ObservedPeriodStatistics(spec, statistics);
    EXPECT_EQ(statistics, TPVector{});
    EXPECT_EQ(CurrentTie(1, 2), kept);
  }
}

struct ActorTestCase {
  uint8_t code;
  int count_statistics;
  int expected;  // -1: nothing written
};

TEST_F(StatisticsListTest, ActorTestStatisticCountsTiesOfTestedActors) {
  ModelSpecification spec = Record({2, 0, 0, 0, 0});
  spec.NumberOfActors = 5;
  AllocateProjectData(spec, 5, 0, 0, 2);
  // Tested actors 1 and 4: out-ties 1->2, 1->3, 4->3, 4->1; reciprocated
  // 1<->2 and 4<->3. The others' ties, reciprocated or not, do not count.
  const int ties[][2] = {{1, 2}, {2, 1}, {1, 3}, {3, 4}, {4, 3}, {4, 1}, {5, 4}, {2, 4}, {2, 5}, {5, 2}};
  for (const auto& tie : ties) SetCurrentTie(tie[0], tie[1], true);
  ProjectGlobals.TestedActors[1] = ProjectGlobals.TestedActors[4] = true;
  const ActorTestCase cases[] = {{11, 5, 4}, {12, 5, 2}, {13, 5, 0}, {19, 5, 0},
                                 {11, 60, 4}, {11, 1, 4}, {11, 0, -1}, {12, 61, -1}};
  for (const ActorTestCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "code " << int{c.code} << ", statistics " << c.count_statistics);
    ProjectGlobals.TestCode = c.code;
    spec.NumberOfStatistics = c.count_statistics;
    TPVector statistics;
    for (int k = 1; k <= pmax; ++k) statistics[k] = 7;
    ActorTestStatistic(spec, statistics);
    for (int k = 1; k <= pmax; ++k) {
      EXPECT_EQ(statistics[k], k == c.count_statistics && c.expected >= 0 ? c.expected : 7) << k;
    }
  }
}

}  // namespace
}  // namespace malvexa
