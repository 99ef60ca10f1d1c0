/*
 * Checks Moran's I, Geary's c and the neighbour averages per behaviour value on networks small
 * enough to work out by hand. MakeProject fills the global arrays with one observation, and Run
 * makes the report, returns the summaries and keeps the printed text in text_. Most tests look at
 * both results, because an empty class or an undefined statistic is printed in its own way.
 */
#include "programs/companions/Tavro02/spatial_autocorrelation.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "lib/project/project_attach.h"
#include "platform/test_support/temp_dir.h"
#include "platform/test_support/text_lines.h"

namespace malvexa {
namespace {

using testing::JoinLines;
using testing::ReadWholeFile;

class SpatialAutocorrelationTest : public ::testing::Test {
 protected:
  void TearDown() override {
    DataArrays.reset();
    ProjectGlobals.reset();
  }
  // One behaviour variable "alcohol" with values from low to high; one
  // observation; values[i - 1] of actor i, a negative value missing.
  void MakeProject(const std::vector<int>& values, const std::vector<std::pair<int, int>>& ties, int low, int high) {
    const int n = static_cast<int>(values.size());
    spec_.NumberOfActors = n;
    spec_.NumberOfWaves = 1;
    spec_.ChangingVariables = 1;
    spec_.BehaviorVariables = 1;
    spec_.VariableNames[1] = "alcohol";
    spec_.ChangingMinima[1] = low;
    spec_.ChangingMaxima[1] = high;
    AllocateProjectData(spec_, n, 1, 0, 1);
    for (int i = 1; i <= n; ++i) {
      // A missing value is stored as 0 and flagged on the next line. Code that overlooked the flag
      // would take the 0 as a real value and shift the mean.
      DataArrays.ChangingCovars(i, 1, 1) = values[i - 1] < 0 ? 0 : values[i - 1];
      SetChangingCovarMissing(i, 1, 1, values[i - 1] < 0);
    }
    for (const auto& [i, j] : ties) SetObservedTie(i, j, 1, true);
  }
  std::vector<SpatialSummary> Run() {
    TextFile out("s.out");
    out.Rewrite();
    std::vector<SpatialSummary> summaries = SpatialAutocorrelation(spec_, out);
    // The report must be closed before it is read, or text_ might lack its end.
    out.Close();
    text_ = ReadWholeFile("s.out");
    return summaries;
  }

  testing::TempDir dir_;
  ModelSpecification spec_;
  // Holds the report of the latest Run only, as each Run writes s.out anew.
  std::string text_;
};

TEST_F(SpatialAutocorrelationTest, MoranAndGearyOfASmallNetworkAsComputedByHand) {
  // Values 1, 1, 3, 3 (mean 2, squared deviations 4 in all); actor 5 has no
  // valid value and its ties do not count. Ties between valid actors:
  // 1 -> 2 (difference 0, product 1), 3 -> 4 (0, 1), 2 -> 3 (4, -1):
  // W = 3, Q = 4, X = 1, so I = 4 * 1 / (3 * 4) and c = 3 * 4 / (2 * 3 * 4).
  // A tie 3 -> 4 that is missing would not count either.
  MakeProject({1, 1, 3, 3, -1}, {{1, 2}, {3, 4}, {2, 3}, {1, 5}, {5, 3}}, 1, 3);
  const std::vector<SpatialSummary> summaries = Run();
  ASSERT_EQ(summaries.size(), 1u);
  EXPECT_EQ(summaries[0].valid_actors, 4);
  EXPECT_DOUBLE_EQ(summaries[0].mean, 2.0);
  EXPECT_DOUBLE_EQ(summaries[0].moran, 1.0 / 3);
  EXPECT_DOUBLE_EQ(summaries[0].geary, 0.5);
  // Neighbour averages: actor 1 has 2 (value 1), actor 2 has 1 and 3 (2),
  // actor 3 has 2 and 4 (2), actor 4 has 3 (3).
  EXPECT_EQ(summaries[0].class_counts, (std::vector<int>{0, 2, 0, 2}));
  // Value 1 gets (1 + 2) / 2 = 1.5 and value 3 gets (2 + 3) / 2 = 2.5. Value 2 occurs nowhere: its
  // average is 0 here but is printed as dashes in the report.
  EXPECT_EQ(summaries[0].neighbor_averages, (std::vector<double>{0, 1.5, 0, 2.5}));
  EXPECT_EQ(text_, JoinLines({"", "", "@2", "Spatial autocorrelation statistics", "----------------------------------", "",
                          "", "@3", "Dependent variable alcohol", "", "Observation moment 1", "Moran's I =  0.3333",
                          "Geary's c =  0.5000", "", "Average values of neighbors of nodes with value z :",
                          "z           1     2     3 ", "average     1.5   ---   2.5 ", "number      2     0     2 ",
                          ""}));
}

TEST_F(SpatialAutocorrelationTest, MissingTiesAreNoTies) {
  MakeProject({1, 1, 3, 3}, {{1, 2}, {3, 4}, {2, 3}}, 1, 3);
  // MakeProject has already set this tie, so the flag alone must take it out. It is the only one
  // that joins unequal values.
  SetTieMissing(2, 3, 1, true);
  const std::vector<SpatialSummary> summaries = Run();
  // W = 2, Q = 0, X = 2, S = 4: I = 4 * 2 / (2 * 4) = 1 and c = 0, as the
  // values agree at both ends of every tie.
  EXPECT_DOUBLE_EQ(summaries[0].moran, 1.0);
  EXPECT_DOUBLE_EQ(summaries[0].geary, 0.0);
  EXPECT_NE(text_.find("Moran's I =  1.0000\r\nGeary's c =  0.0000\r\n"), std::string::npos) << text_;
}

TEST_F(SpatialAutocorrelationTest, WithoutTiesOrWithoutVarianceNothingIsAutocorrelated) {
  struct Case {
    std::vector<int> values;
    std::vector<std::pair<int, int>> ties;
  };
  // The first case has no ties (W = 0), the second no variance (S = 0). Either makes the
  // denominator zero, and the fixed results 0 and 1 stand in for the quotients; they are exact, so
  // no tolerance is needed.
  const Case cases[] = {
      {{1, 2, 3, 4, 5}, {}},
      {{2, 2, 2, 2, 2}, {{1, 2}, {2, 3}, {4, 5}}},
  };
  for (const Case& c : cases) {
    MakeProject(c.values, c.ties, 1, 5);
    const std::vector<SpatialSummary> summaries = Run();
    EXPECT_EQ(summaries[0].moran, 0.0);
    EXPECT_EQ(summaries[0].geary, 1.0);
    EXPECT_NE(text_.find("Moran's I =  0.0000\r\nGeary's c =  1.0000\r\n\r\n"), std::string::npos) << text_;
    EXPECT_NE(text_.find("\r\nz           1     2     3     4     5 \r\n"), std::string::npos) << text_;
    // The next case allocates its arrays afresh.
    DataArrays.reset();
  }
  // text_ now holds the second case. Its three ties reach all five actors, so the class of value 2
  // counts 5 with average 2.0.
  EXPECT_NE(text_.find("\r\naverage     ---   2.0   ---   ---   --- \r\nnumber      0     5     0     0     0 \r\n"),
            std::string::npos)
      << text_;
}

TEST_F(SpatialAutocorrelationTest, ObservationWithoutValidValues) {
  // With lowest and highest value both 0 the table shrinks to one column. The mean must come out
  // as 0 and not as 0 / 0.
  MakeProject({-1, -1, -1}, {{1, 2}, {2, 1}}, 0, 0);
  const std::vector<SpatialSummary> summaries = Run();
  EXPECT_EQ(summaries[0].valid_actors, 0);
  EXPECT_EQ(summaries[0].mean, 0.0);
  EXPECT_NE(text_.find("Moran's I =  0.0000\r\nGeary's c =  1.0000\r\n(no valid data)\r\n\r\n"
                       "Average values of neighbors of nodes with value z :\r\nz           0 \r\naverage     --- \r\n"
                       "number      0 \r\n\r\n"),
            std::string::npos)
      << text_;
}

TEST_F(SpatialAutocorrelationTest, ValueOutsideTheStoredRangeIsReportedAndLeftOut) {
  MakeProject({1, 5, 2}, {{1, 2}, {2, 3}}, 1, 3);
  Run();
  EXPECT_NE(text_.find("\r\ni = 2; zz = 5;  ???foutje!!!\r\nAverage values"), std::string::npos) << text_;
  // Actor 2 falls in no class, yet actors 1 and 3 are counted in theirs although actor 2 is their
  // only neighbour.
  EXPECT_NE(text_.find("\r\nnumber      1     1     0 \r\n"), std::string::npos) << text_;
}

TEST_F(SpatialAutocorrelationTest, LongVariableNameIsCutInTheHeading) {
  MakeProject({1, 2}, {{1, 2}}, 1, 2);
  spec_.VariableNames[1] = "alcohol and tobacco";
  Run();
  // Twelve characters of the name are kept, so the cut falls just after the blank that follows
  // "and".
  EXPECT_NE(text_.find("\r\n@3\r\nDependent variable alcohol and \r\n\r\n"), std::string::npos) << text_;
}

}  // namespace
}  // namespace malvexa
