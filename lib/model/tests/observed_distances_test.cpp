/*
 * Checks the lookup of observed distances by variable and period, the choice of the conditioning
 * variable's distance, and the text that reports it. The tests of the choice and the text start
 * from the specification built by ThreeWaves and switch its conditioning variable between network
 * and behaviour. The text is written to a file in a temporary directory and compared whole.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lib/model/observed_distances.h"
#include "platform/test_support/temp_dir.h"
#include "platform/test_support/text_lines.h"

namespace malvexa {
namespace {

// Network distances 7 and 12, behaviour distances 3 and 40 of behaviour
// variable 1 (named "drink", after one constant covariate).
std::unique_ptr<ModelSpecification> ThreeWaves() {
  auto spec = std::make_unique<ModelSpecification>();
  spec->NumberOfWaves = 3;
  // Rows are variables and columns are periods, both counted from 1; row 0 and column 0 are
  // fillers.
  spec->NetworkDistances = {{0, 0, 0}, {0, 7, 12}};
  spec->BehaviorDistances = {{0, 0, 0}, {0, 3, 40}};
  spec->ConstantCovariates = 1;
  // Behaviour names come after the constant covariates, so behaviour variable 1 has index 1 + 1 =
  // 2.
  spec->VariableNames[2] = "drink";
  spec->ConditioningNetworkVariable = 1;
  return spec;
}

TEST(ObservedDistances, PeriodCountIsZeroOutsideTheTable) {
  const PerWaveCounts counts = {{0, 0}, {0, 5, 6}};
  struct Case {
    int variable, period, expected;
  };
  // Period 3 lies past the end of its row and variable 2 past the last row. Negative indices also
  // give 0, and variable 0 reads the filler row.
  const Case cases[] = {{1, 1, 5}, {1, 2, 6}, {1, 3, 0}, {2, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {0, 1, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(PeriodCount(counts, c.variable, c.period), c.expected) << c.variable << " " << c.period;
  }
  EXPECT_EQ(PeriodCount(PerWaveCounts{}, 1, 1), 0);
}

TEST(ObservedDistances, ConditioningDistanceFollowsTheConditioningVariable) {
  auto spec = ThreeWaves();
  EXPECT_EQ(ConditioningDistance(*spec, 2), 12);
  spec->ConditioningNetworkVariable = 0;
  spec->ConditioningActionVariable = 1;
  EXPECT_EQ(ConditioningDistance(*spec, 1), 3);
  EXPECT_EQ(ConditioningDistance(*spec, 2), 40);
  // Three waves have only two periods, so period 3 yields 0.
  EXPECT_EQ(ConditioningDistance(*spec, 3), 0);
}

TEST(ObservedDistances, SummaryLinesForOneAndSeveralPeriods) {
  testing::TempDir dir;
  auto spec = ThreeWaves();
  struct Case {
    int waves;
    bool network;
    int width;
    const char* expected;
  };
  // Two waves leave one period and a single sentence; three waves give a table. The width pads the
  // number: 7 in width 4 has three blanks before it, besides the one after "is".
  const Case cases[] = {
      {2, true, 4, "in the network variable.\r\nDistance for simulations is    7.\r\n"},
      {2, true, 5, "in the network variable.\r\nDistance for simulations is     7.\r\n"},
      {3, false, 4,
       "in behavioral variable drink\r\nDistances for simulations are\r\nperiod   :    1    2 \r\n"
       "distance :     3   40 .\r\n"},
  };
  for (const Case& c : cases) {
    spec->NumberOfWaves = c.waves;
    spec->ConditioningNetworkVariable = c.network ? 1 : 0;
    spec->ConditioningActionVariable = c.network ? 0 : 1;
    TextFile out("summary.out");
    out.Rewrite();
    WriteConditioningDistances(*spec, out, c.width);
    // The file is closed before it is read back, so that the whole text is in it.
    out.Close();
    EXPECT_EQ(testing::ReadWholeFile("summary.out"), c.expected) << c.waves << " " << c.width;
  }
}

}  // namespace
}  // namespace malvexa
