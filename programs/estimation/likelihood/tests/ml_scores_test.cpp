#include "programs/estimation/likelihood/ml_scores.h"
#include "programs/estimation/sampling/score_function.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "lib/model/gains.h"
#include "lib/model/model_workspace.h"
#include "lib/model/period_start.h"
#include "lib/project/data_arrays.h"
#include "platform/text_file.h"
#include "programs/estimation/likelihood/change_chain.h"
#include "programs/estimation/sampling/ml_initialise.h"
#include "programs/estimation/tests/chain_project.h"

namespace malvexa {
namespace {

using testing::ChainProject;
using testing::ReadWholeFile;

// A chain project with theta applied and the score tables sized.
struct ScoredProject : ChainProject {
  explicit ScoredProject(int n = 6, int flips = 5, unsigned seed = 17) : ChainProject(n, flips, seed) {
    InitialiseModel(spec, theta, out, log);
    SetAllActorsActive(spec);
    Apply();
    AllocateActorScores(spec);
  }
  void Apply() {
    int32_t s = 0;
    bool error = false;
    ApplyParameters(spec, theta, s, error, out, log);
    ASSERT_FALSE(error);
  }
  ~ScoredProject() {
    ActorScores.reset();
    Runtime.reset();
  }
  // An empty chain of the period, then changes of the given ties, each
  // inserted just before the end element.
  void ChainOf(const std::vector<std::pair<int, int>>& ties) {
    InitialisePeriod(spec, 150, out, log);
    for (const auto& [i, j] : ties) ASSERT_TRUE(Insert(spec, 1, i, j, out, log)) << spec.ChainErrorText;
  }
  void Score(bool derivative) {
    error = false;
    message.clear();
    ChainScore(spec, theta, derivative, statistics, derivatives, error, message, out, log);
  }
  TPVector statistics{};
  TPMatrix derivatives{};
  bool error = false;
  std::string message;
};

TEST(ChainScore, ChainWithoutChangesHasOnlyTheRateTerm) {
  ScoredProject p;
  p.ChainOf({});
  p.derivatives[2][2] = 5;  // must be overwritten
  p.Score(true);
  ASSERT_FALSE(p.error) << p.message;
  const double lambda = std::exp(p.theta[1]);
  ASSERT_NEAR(lambda, 4.0, 1e-12);
  // No change in a period of length 1: the score of the log rate is -n lambda.
  EXPECT_NEAR(p.statistics[1], -6 * lambda, 1e-12);
  EXPECT_EQ(p.statistics[2], 0.0);
  EXPECT_EQ(p.statistics[3], 0.0);
  EXPECT_NEAR(p.derivatives[1][1], 6 * lambda, 1e-12);
  for (int k = 1; k <= 3; ++k) {
    for (int l = 1; l <= 3; ++l) {
      if (k != 1 || l != 1) {
        EXPECT_EQ(p.derivatives[k][l], 0.0) << k << "," << l;
      }
    }
  }
}

TEST(ChainScore, RateScoreIsThatOfTheNumberOfChanges) {
  // The rate part of the chain's likelihood is that of R opportunities,
  // R alpha - n exp(alpha): its score at alpha is R - n exp(alpha) and is
  // zero at the rate R / n.
  struct Case {
    double logRate;
    std::vector<std::pair<int, int>> ties;
  };
  const Case cases[] = {
      {std::log(4.0), {{1, 2}}},
      {std::log(0.5), {{1, 2}, {2, 3}, {1, 2}}},
      {std::log(3.0 / 6.0), {{1, 2}, {3, 1}, {4, 5}}},  // the maximum: R / n
      {-30.0, {{6, 1}, {1, 6}}},
      // Opportunities without change count as well.
      {std::log(0.5), {{1, 2}, {4, 4}, {2, 2}, {1, 2}}},
  };
  for (const Case& c : cases) {
    ScoredProject p;
    p.theta[1] = c.logRate;
    p.Apply();
    p.ChainOf(c.ties);
    p.Score(true);
    ASSERT_FALSE(p.error) << p.message;
    const double R = static_cast<double>(c.ties.size());
    EXPECT_NEAR(p.statistics[1], R - 6 * std::exp(c.logRate), 1e-12) << c.logRate;
    EXPECT_NEAR(p.derivatives[1][1], 6 * std::exp(c.logRate), 1e-12) << c.logRate;
    EXPECT_EQ(p.derivatives[1][2], 0.0);
    EXPECT_EQ(p.derivatives[3][1], 0.0);
  }
}

// The objective-function score and information of the chain, computed here
// from the definitions of the two effects (out-degree: creating a tie adds 1;
// reciprocity: creating (u, h) adds 1 when h -> u is there) on a network of
// our own.
struct HandScore {
  double score[4] = {};
  double information[4][4] = {};
};

HandScore ScoreByHand(const ModelSpecification& spec, const TPVector& theta) {
  const int n = spec.NumberOfActors;
  std::vector<std::vector<int>> x(n + 1, std::vector<int>(n + 1, 0));
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) x[i][j] = i != j && ObservedTie(i, j, 1);
  }
  HandScore hand;
  const ChangeChain& c = Chain;
  for (int e = c.such[0]; e != 1; e = c.such[e]) {
    const int u = c.ih[e];
    double total = 0;
    std::vector<double> weight(n + 1, 0.0), s2(n + 1, 0.0), s3(n + 1, 0.0);
    // Not changing (h = u) is a choice too, with statistics 0.
    for (int h = 1; h <= n; ++h) {
      if (h == u) {
        weight[h] = 1;
        total += 1;
        continue;
      }
      const double sign = x[u][h] ? -1.0 : 1.0;
      s2[h] = sign;
      s3[h] = sign * x[h][u];
      weight[h] = std::exp(theta[2] * s2[h] + theta[3] * s3[h]);
      total += weight[h];
    }
    double m2 = 0, m3 = 0, m22 = 0, m23 = 0, m33 = 0;
    for (int h = 1; h <= n; ++h) {
      const double pi = weight[h] / total;
      m2 += pi * s2[h];
      m3 += pi * s3[h];
      m22 += pi * s2[h] * s2[h];
      m23 += pi * s2[h] * s3[h];
      m33 += pi * s3[h] * s3[h];
    }
    hand.score[2] += s2[c.jh[e]] - m2;
    hand.score[3] += s3[c.jh[e]] - m3;
    hand.information[2][2] += m22 - m2 * m2;
    hand.information[2][3] += m23 - m2 * m3;
    hand.information[3][2] += m23 - m2 * m3;
    hand.information[3][3] += m33 - m3 * m3;
    if (c.jh[e] != u) x[u][c.jh[e]] = 1 - x[u][c.jh[e]];
  }
  return hand;
}

TEST(ChainScore, ObjectiveScoreAgreesWithAComputationByHand) {
  ScoredProject p(6, 5);
  // Network effects 1 and 2 are the out-degree and the reciprocity effect.
  // A chain that changes reciprocated and unreciprocated ties, some twice,
  // with opportunities without change among them.
  p.ChainOf({{1, 2}, {2, 1}, {2, 2}, {3, 4}, {1, 2}, {5, 6}, {6, 5}, {6, 6}, {4, 3}, {2, 6}, {6, 5}});
  for (const double reciprocity : {1.2, -0.7}) {
    p.theta[3] = reciprocity;
    p.Apply();
    p.Score(true);
    ASSERT_FALSE(p.error) << p.message;
    const HandScore hand = ScoreByHand(p.spec, p.theta);
    EXPECT_NEAR(p.statistics[2], hand.score[2], 1e-10);
    EXPECT_NEAR(p.statistics[3], hand.score[3], 1e-10);
    for (int k = 2; k <= 3; ++k) {
      for (int l = 2; l <= 3; ++l) EXPECT_NEAR(p.derivatives[k][l], hand.information[k][l], 1e-10) << k << l;
    }
    // The information block is positive definite here.
    EXPECT_GT(p.derivatives[2][2], 0);
    EXPECT_GT(p.derivatives[2][2] * p.derivatives[3][3] - p.derivatives[2][3] * p.derivatives[3][2], 0);
  }
  // A random first chain of MakeChain as well.
  MLInitialise(p.spec, p.spec.ParameterCount, 0, p.theta, p.out, p.log);
  ASSERT_EQ(p.spec.ChainErrorText, "");
  p.Apply();
  p.Score(false);
  ASSERT_FALSE(p.error) << p.message;
  const HandScore hand = ScoreByHand(p.spec, p.theta);
  EXPECT_NEAR(p.statistics[2], hand.score[2], 1e-10);
  EXPECT_NEAR(p.statistics[3], hand.score[3], 1e-10);
}

TEST(ChoiceMoments, OnePassGivesTheSumsOfAPassEach) {
  // Random change statistics, among them -0, repeats and alters of weight
  // 0 (skipped by every sum), for each number of parameters summed in one
  // pass and one more; every mean and moment to the last bit.
  const auto bits = [](double x) { return std::bit_cast<uint64_t>(x); };
  std::mt19937 rng(55);
  std::uniform_real_distribution<double> u(-3, 3);
  const int n = 37;
  for (int p = 2; p <= 6; ++p) {
    for (const bool derivatives : {false, true}) {
      ActorScoreTables one;
      one.rows = n + 1;
      one.columns = p + 1;
      one.ActorChangeStatistics.assign(static_cast<std::size_t>(n + 1) * (p + 1), 0.0);
      one.weights.assign(n + 1, 0.0);
      one.mean.assign(p + 1, 0.0);
      one.secondMoments.assign(static_cast<std::size_t>(p + 1) * (p + 1), 0.0);
      double total = 0;
      for (int h = 1; h <= n; ++h) {
        one.weights[h] = h % 9 == 4 ? 0.0 : std::exp(u(rng));
        total += one.weights[h];
        for (int k = 2; k <= p; ++k) {
          const int kind = static_cast<int>(rng() % 5);
          one.Statistic(h, k) = kind == 0 ? -0.0 : kind == 1 ? 1.0 : u(rng);
        }
      }
      ActorScoreTables each = one;
      ChoiceMoments(one, n, p, total, derivatives);
      ChoiceMoments(each, n, p, total, derivatives, true);
      for (int h = 1; h <= n; ++h) ASSERT_EQ(bits(one.weights[h]), bits(each.weights[h])) << p << ": " << h;
      for (int k = 2; k <= p; ++k) {
        EXPECT_EQ(bits(one.mean[k]), bits(each.mean[k])) << p << ": " << k;
        for (int l = 2; l <= p; ++l) {
          const std::size_t at = static_cast<std::size_t>(k) * (p + 1) + l;
          EXPECT_EQ(bits(one.secondMoments[at]), bits(each.secondMoments[at])) << p << ": " << k << "," << l;
        }
      }
    }
  }
}

TEST(ChainScore, ParameterCountThatDiffersFromTheEffectsIsAnError) {
  ScoredProject p;
  p.ChainOf({{1, 2}});
  p.spec.ParameterCount = 2;
  AllocateActorScores(p.spec);
  p.Score(false);
  EXPECT_TRUE(p.error);
  EXPECT_EQ(p.message, "hh = 3 while NumberParameters = 2 in procedure Scores");
}

TEST(ChainScore, UnsizedTablesOrChainAreAnErrorNotARun) {
  ScoredProject p;
  p.ChainOf({{1, 2}});
  ActorScores.reset();
  p.Score(false);
  EXPECT_TRUE(p.error);
  EXPECT_FALSE(p.message.empty());

  AllocateActorScores(p.spec);
  Chain.reset();
  p.Score(false);
  EXPECT_TRUE(p.error);
  EXPECT_FALSE(p.message.empty());
}

TEST(WriteSonFile, ArcsOfTiesThatChangeTwice) {
  ScoredProject p(4, 0);
  // Start network: only 1 -> 2 and 3 -> 4.
  for (int i = 1; i <= 4; ++i) {
    for (int j = 1; j <= 4; ++j) {
      if (i != j) {
        SetObservedTie(i, j, 1, false);
        SetObservedTie(i, j, 2, false);
      }
    }
  }
  SetObservedTie(1, 2, 1, true);
  SetObservedTie(1, 2, 2, true);
  SetObservedTie(3, 4, 1, true);
  SetObservedTie(3, 4, 2, true);
  // Four changes in time order: 1->2 off, 2->3 on, 1->2 on, 2->3 off.
  p.ChainOf({{1, 2}, {2, 3}, {1, 2}, {2, 3}});
  ASSERT_EQ(Chain.TotNumber, 5);
  WriteSonFile(p.spec, 3, p.theta);

  const std::string text = ReadWholeFile("chain.son");
  // Lines end in CR LF, and the last one has no line end.
  EXPECT_EQ(text.find('\n', 0) - 1, text.find("\r\n"));
  std::size_t bare = 0;
  for (std::size_t k = 0; k < text.size(); ++k) bare += text[k] == '\n' && (k == 0 || text[k - 1] != '\r');
  EXPECT_EQ(bare, 0u);
  EXPECT_NE(text.back(), '\n');

  std::vector<std::string> lines;
  for (std::size_t from = 0;;) {
    const std::size_t end = text.find("\r\n", from);
    lines.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
    if (end == std::string::npos) break;
    from = end + 2;
  }
  const auto label = [&](int k) {
    std::string l = p.spec.ParameterNames[k];
    l.resize(50, ' ');
    return l;
  };
  // The first two draws of the run-time generator from state 0 are tiny:
  // actor 1 is red and a rectangle.
  const std::vector<std::string> expected = {
      "//Comment: SoNIA input file as generated by Tavro.",
      "//Parameter values:",
      "//" + label(1) + "   1.3863",
      "//" + label(2) + "  -1.0000",
      "//" + label(3) + "   1.2000",
      "//Total number of changes: 5.",
      "NodeId\tLabel\tStartTime\tEndTime\tColorName\tNodeShape",
      "1\t1\t0\t10\tred\trect",
  };
  ASSERT_GE(lines.size(), expected.size() + 3 + 5);
  for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(lines[k], expected[k]) << k;
  for (int a = 2; a <= 4; ++a) {
    const std::string& line = lines[6 + a];
    EXPECT_EQ(line.rfind(std::to_string(a) + "\t" + std::to_string(a) + "\t0\t10\t", 0), 0u) << line;
    const bool colour = line.find("\tblack\t") != std::string::npos || line.find("\tred\t") != std::string::npos;
    const bool shape = line.ends_with("\tellipse") || line.ends_with("\trect");
    EXPECT_TRUE(colour && shape) << line;
  }
  const std::vector<std::string> arcs(lines.begin() + 11, lines.end());
  EXPECT_EQ(arcs, (std::vector<std::string>{
                      "FromId\tToId\tStartTime\tEndTime\tArcWeight",
                      "1\t2\t 0.000000\t 0.200000\t 1",   // present at the start, first change
                      "2\t3\t 0.400000\t 0.800000\t 1",   // absent, on between its two changes
                      "1\t2\t 0.600000\t10.000000\t 1",   // on again from its second change
                      "3\t4\t 0.000000\t10.000000\t 1"}));  // never changes
}

TEST(WriteSonFile, ReplacesTheFileWhole) {
  ScoredProject p(4, 1);
  {
    TextFile old("chain.son");
    old.Rewrite();
    for (int k = 0; k < 200; ++k) old.WriteLn("an old line that is much longer than the new file's lines");
    old.Close();
  }
  p.ChainOf({});
  WriteSonFile(p.spec, 3, p.theta);
  const std::string text = ReadWholeFile("chain.son");
  EXPECT_EQ(text.find("an old line"), std::string::npos);
  EXPECT_EQ(text.rfind("//Comment: SoNIA input file as generated by Tavro.", 0), 0u);
  // No temporary file is left beside it.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    files += entry.path().filename().string().rfind("chain.son", 0) == 0;
  }
  EXPECT_EQ(files, 1);
}

TEST(Scores, FailsWithoutWritingWhereThereIsNoChainToScore) {
  struct Case {
    const char* name;
    void (*prepare)(ModelSpecification&);
    std::string message;
  };
  const Case cases[] = {
      {"one observation", [](ModelSpecification& spec) { spec.NumberOfWaves = 1; }, "observations = 1 in Scores"},
      {"no chain", [](ModelSpecification&) { Chain.reset(); },
       "The change chain of the period was not set up; maximum likelihood cannot go on for this project"},
  };
  for (const Case& c : cases) {
    ScoredProject p;
    MLInitialise(p.spec, p.spec.ParameterCount, 0, p.theta, p.out, p.log);
    c.prepare(p.spec);
    bool request = true;
    int32_t seed = 0;
    p.statistics[1] = 77;
    Scores(p.spec, 3, p.theta, 11, request, seed, p.statistics, p.derivatives, p.error, p.message, p.out, p.log);
    EXPECT_TRUE(p.error) << c.name;
    EXPECT_EQ(p.message, c.message) << c.name;
    EXPECT_FALSE(request) << c.name;
    EXPECT_EQ(p.statistics[1], 77) << c.name;
    EXPECT_FALSE(std::filesystem::exists("chain.son")) << c.name;
  }
}

TEST(Scores, MovesTheChainAndScoresTheChainItLeaves) {
  ScoredProject p(6, 5);
  MLInitialise(p.spec, p.spec.ParameterCount, 0, p.theta, p.out, p.log);
  ASSERT_EQ(p.spec.ChainErrorText, "");
  int32_t seed = 0;
  int moved = 0;
  int before = 0;
  for (const uint8_t mode : {11, 22, 22, 32}) {
    before = Chain.TotNumber;
    bool request = true;
    Scores(p.spec, 3, p.theta, mode, request, seed, p.statistics, p.derivatives, p.error, p.message, p.out, p.log);
    ASSERT_FALSE(p.error) << p.message;
    EXPECT_TRUE(request);
    moved += Chain.TotNumber != before;
    EXPECT_TRUE(CheckChain(p.spec, p.out, p.log, true));
    // The statistics are the score of the chain as it now is.
    TPVector again{};
    TPMatrix information{};
    bool error = false;
    std::string message;
    ChainScore(p.spec, p.theta, true, again, information, error, message, p.out, p.log);
    for (int k = 1; k <= 3; ++k) {
      EXPECT_EQ(p.statistics[k], again[k]);
      for (int l = 1; l <= 3; ++l) EXPECT_EQ(p.derivatives[k][l], information[k][l]);
    }
  }
  EXPECT_GE(moved, 1);
  EXPECT_GT(p.spec.ChainStepCounters[kInserts] + p.spec.ChainStepCounters[kRefusedInserts], 0);
  // The animation file describes the chain that the last call started from.
  const std::string text = ReadWholeFile("chain.son");
  EXPECT_NE(text.find("//Total number of changes: " + std::to_string(before) + "."), std::string::npos);
}

}  // namespace
}  // namespace malvexa
