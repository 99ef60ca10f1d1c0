/*
 * Checks the driver's calculating and writing routines one by one on small inputs whose results
 * can be worked out by hand, without running a simulation. Runs go through AccumulateRun in order
 * and then into ComputeMoments, while the report tests fill SimulationMoments by hand, so a
 * failure there points at the text and not at the arithmetic. The percentile tests pass their
 * counts through the global DataArrays, which their fixture allocates and resets. Reports are
 * written to a file, closed, and read back with their CR LF line ends.
 */
#include <gtest/gtest.h>

#include <string>

#include "lib/project/data_arrays.h"
#include "lib/project/report_files.h"
#include "platform/test_support/temp_dir.h"
#include "programs/companions/tavro05/simulation_driver.h"
#include "programs/companions/tavro05/tests/job_test_support.h"

namespace malvexa {
namespace {

using testing::ReadWholeFile;

TEST(RefreshIntervalTest, TwoSecondsBetweenRefreshesInFixedSteps) {
  const struct {
    double seconds;
    uint16_t interval;
  } cases[] = {
      {0.5, 10},     // round(4) = 4 lies in 3..9
      {30.0, 1},     // round(0.067) = 0 is raised to 1
      {2.0, 1},      {1.0, 2},
      {0.8, 2},      // round(2.5) goes to the even 2
      {4.0 / 7, 10},  // round(3.5) = 4
      {0.2, 10},     {0.1, 20},
      {0.16, 20},    // round(12.5) = 12
      {0.04, 50},    {0.025, 100},  // 80
      {0.0133, 100},  // 150 is lowered to 100
      {0.0, 100},    // a clock too coarse to see the runs
      {2.0 / 65536, 100},  // held to 100 before it is narrowed to 16 bits
  };
  for (const auto& c : cases) EXPECT_EQ(RefreshInterval(c.seconds), c.interval) << c.seconds;
}

// The data do vary: 3 and 5 have a sample variance of 2. The zeros therefore come from the rule
// for fewer than three runs, while the means are still computed, (3 + 5) / 2 = 4 and (10 + 4) / 2
// = 7.
TEST(MomentsTest, TwoRunsGiveZeroCovariances) {
  RunAccumulators acc;
  TPVector x;
  x[1] = 3;
  x[2] = 10;
  AccumulateRun(acc, 1, 2, x);
  x[1] = 5;
  x[2] = 4;
  AccumulateRun(acc, 2, 2, x);
  const SimulationMoments moments = ComputeMoments(acc, 2, 2);
  EXPECT_DOUBLE_EQ(moments.means[1], 4);
  EXPECT_DOUBLE_EQ(moments.means[2], 7);
  // Compares the whole table exactly, so entries beyond the two variables must be 0 as well.
  EXPECT_EQ(moments.covariances, TPMatrix{});
  EXPECT_EQ(moments.lagCovariances, TPVector{});
}

TEST(MomentsTest, SampleCovariancesAndLagCovariance) {
  // Runs (1, 2), (2, 2), (6, 5): means 3 and 3.
  const double runs[3][2] = {{1, 2}, {2, 2}, {6, 5}};
  RunAccumulators acc;
  for (int r = 0; r < 3; ++r) {
    TPVector x;
    x[1] = runs[r][0];
    x[2] = runs[r][1];
    // Run numbers start at 1 and must follow the order of the runs, because the lag sum multiplies
    // each run's values by those of the run before.
    AccumulateRun(acc, r + 1, 2, x);
  }
  const SimulationMoments moments = ComputeMoments(acc, 3, 2);
  EXPECT_DOUBLE_EQ(moments.means[1], 3);
  EXPECT_DOUBLE_EQ(moments.means[2], 3);
  // Sample variance of 1, 2, 6: (4 + 1 + 9) / 2 = 7; of 2, 2, 5: (1 + 1 + 4) / 2 = 3;
  // covariance ((-2)(-1) + (-1)(-1) + 3 * 2) / 2 = 4.5.
  EXPECT_NEAR(moments.covariances[1][1], 7, 1e-12);
  EXPECT_NEAR(moments.covariances[2][2], 3, 1e-12);
  EXPECT_NEAR(moments.covariances[1][2], 4.5, 1e-12);
  // Both triangles are filled; a reader of the matrix may take either order of the indices.
  EXPECT_NEAR(moments.covariances[2][1], 4.5, 1e-12);
  // Products of consecutive runs of variable 1: 1 * 2 + 2 * 6 = 14;
  // (14 / 2 - 9) * 2 / 1 = -4.
  EXPECT_NEAR(moments.lagCovariances[1], -4, 1e-12);
}

// The correlation is 3 / sqrt(4 * 9) = 0.5. With the second variance at 0 the same division would
// be by zero, so the routine answers 0 instead.
TEST(CorrelationTest, ZeroVarianceGivesZero) {
  TPMatrix cov;
  cov[1][1] = 4;
  cov[2][2] = 9;
  cov[1][2] = cov[2][1] = 3;
  EXPECT_DOUBLE_EQ(CorrelationFromCovariance(cov, 2, 1), 0.5);
  cov[2][2] = 0;
  EXPECT_EQ(CorrelationFromCovariance(cov, 2, 1), 0);
}

// The negative covariance shows that the sign survives: -3 / sqrt(4 * 9) = -0.5 in row 2, column
// 1. Each number is right-aligned in 14 columns and followed by a blank, also at the end of a
// line.
TEST(CovarianceMatrixTest, CorrelationsBelowCovariancesOnAndAboveTheDiagonal) {
  testing::TempDir dir;
  TPMatrix cov;
  cov[1][1] = 4;
  cov[2][2] = 9;
  cov[1][2] = cov[2][1] = -3;
  TextFile file("cov.txt");
  file.Rewrite();
  WriteCovarianceMatrix(2, cov, file);
  file.Close();
  EXPECT_EQ(ReadWholeFile("cov.txt"),
            "        4.0000        -3.0000 \r\n"
            "       -0.5000         9.0000 \r\n");
}

// OrderedDegreePercentiles reads its counts from the global tally, so the arrays must exist before
// a test writes to them, and must be released afterwards so that one test's counts do not reach
// the next.
class PercentileTest : public ::testing::Test {
 protected:
  void SetUp() override { AllocateData(kActors, 0, 0, 2); }
  void TearDown() override { DataArrays.reset(); }
  static constexpr int kActors = 5;
};

// All 40 runs end with degree 3, so the cumulative count jumps from 0 to 40 there and passes 2, 20
// and 38 at once.
TEST_F(PercentileTest, ConcentratedDistributionGivesOneValueThrice) {
  DataArrays.ActorValueTally(2, 3) = 40;
  const DegreePercentiles p = OrderedDegreePercentiles(kActors, 40);
  EXPECT_EQ(p.lower[2], 3);
  EXPECT_EQ(p.median[2], 3);
  EXPECT_EQ(p.upper[2], 3);
}

// The cumulative counts 1, 10, 19, 20 meet the limits 1, 10 and 19 exactly. A point is thus the
// first degree whose count reaches its limit; demanding more than the limit would give 1, 2 and 3.
TEST_F(PercentileTest, PointsFollowTheCumulativeCounts) {
  // 20 runs: degree 0 once, 1 nine times, 2 nine times, 3 once.
  DataArrays.ActorValueTally(4, 0) = 1;
  DataArrays.ActorValueTally(4, 1) = 9;
  DataArrays.ActorValueTally(4, 2) = 9;
  DataArrays.ActorValueTally(4, 3) = 1;
  const DegreePercentiles p = OrderedDegreePercentiles(kActors, 20);
  EXPECT_EQ(p.lower[4], 0);   // 1 run reaches 5 % of 20
  EXPECT_EQ(p.median[4], 1);  // 10 runs reach 50 %
  EXPECT_EQ(p.upper[4], 2);   // 19 runs reach 95 %
}

// A record for the report alone: names, counts and options.
ModelSpecification ReportRecord(int waves, int statistics) {
  ModelSpecification spec;
  spec.NumberOfWaves = waves;
  spec.NumberOfActors = 3;
  spec.NumberOfStatistics = statistics;
  // The report expected for type 1 has no table of ordered out-degrees; the test that expects the
  // table sets 2.
  spec.OutputType = 1;
  for (int k = 1; k <= pmax; ++k) spec.SelectedStatisticNames[k] = PadText("statistic " + IntToText(k), 60);
  return spec;
}

// The window gets every statistic's whole name, however long, without the
// blanks that pad it in the record.
TEST(SimulationWindowTest, StatisticNamesReachTheWindowWhole) {
  ModelSpecification spec = ReportRecord(2, 12);
  // 57 characters long, so the padding to 60 adds three blanks that must be gone in the window.
  const std::string long_name = "Sum of reciprocated ties \xD7 similarity on gender of actors";
  spec.SelectedStatisticNames[2] = PadText(long_name, 60);
  spec.SelectedStatisticNames[12] = PadText(long_name, 60);
  testing::RecordingWindow window;
  PrepareWindow(spec, 12, 100, window);
  EXPECT_EQ(window.names[2], " 2. " + long_name);
  EXPECT_EQ(window.names[12], "12. " + long_name);
  EXPECT_EQ(window.names[1], " 1. statistic 1");
  EXPECT_EQ(window.sized_for, 12);
  // The values come with the runs: no line stands in for them before.
  EXPECT_TRUE(window.values.empty());
}

TEST(SimulationResultsTest, TwoRunsPrintZeroDeviationsAndNoTStatistics) {
  testing::TempDir dir;
  ModelSpecification spec = ReportRecord(1, 2);
  // A third value beyond the two statistics of the record: it gets a mean and a covariance row but
  // no t-statistic. Its name is 48 characters wide and is printed at that width, not padded to 60.
  spec.SelectedStatisticNames[3] = "Fraction of Gibbs steps with a change" + std::string(11, ' ');
  SimulationMoments moments;
  moments.means[1] = 1.5;
  moments.means[2] = 2;
  moments.means[3] = 0.25;
  TPVector targets;
  targets[1] = 1;
  ActorCounts observed{};
  TextFile out("results.out");
  out.Rewrite();
  // Zero variances leave nothing to divide by, so the t-statistics become dashes and the
  // autocorrelation heading stands without lines. The divisor 1.4 is sqrt(2) for the two runs.
  WriteSimulationResults(spec, 2, 3, moments, targets, observed, DegreePercentiles{}, out);
  out.Close();
  const std::string name1 = PadText("statistic 1", 60);
  const std::string name2 = PadText("statistic 2", 60);
  const std::string fraction = spec.SelectedStatisticNames[3];
  EXPECT_EQ(ReadWholeFile("results.out"),
            "\r\n@2\r\nSimulation Results.\r\n-------------------\r\n\r\n"
            "Total of 2 simulation runs.\r\n"
            "\r\n@3\r\nEstimated means and standard deviations \r\n\r\n" +
                name1 + "     1.5000  (     0.0000) \r\n" + name2 + "     2.0000  (     0.0000) \r\n" + fraction +
                "     0.2500  (     0.0000) \r\n"
                "\r\n(Standard errors of the mean are standard deviations divided by     1.4 .)\r\n"
                "\r\n@3\r\nCovariance matrix simulated statistics (correlations below diagonal) \r\n\r\n"
                "        0.0000         0.0000         0.0000 \r\n"
                "        0.0000         0.0000         0.0000 \r\n"
                "        0.0000         0.0000         0.0000 \r\n\r\n"
                "\r\n@3\r\nt-statistics for observed function values \r\n\r\n" +
                name1 + "   ---\r\n" + name2 + "   ---\r\n\r\n" +
                "\r\n@3\r\nautocorrelations of generated function values\r\n\r\n\r\n");
}

// Worked values: deviation sqrt(0.25) = 0.5, t = (5 - 4) / 0.5 = 2 as target minus mean,
// autocorrelation 0.05 / 0.25 = 0.2, and sqrt(100) = 10 for the standard errors.
TEST(SimulationResultsTest, TStatisticsAutocorrelationsAndOrderedDegrees) {
  testing::TempDir dir;
  ModelSpecification spec = ReportRecord(1, 1);  // one observation: the runs continue from each other
  spec.OutputType = 2;
  SimulationMoments moments;
  moments.means[1] = 4;
  moments.covariances[1][1] = 0.25;
  moments.lagCovariances[1] = 0.05;
  TPVector targets;
  targets[1] = 5;
  ActorCounts observed{};
  observed[1] = 0;
  observed[2] = 1;
  observed[3] = 12;
  DegreePercentiles p;
  p.lower[3] = 7;
  p.median[3] = 10;
  p.upper[3] = 11;
  TextFile out("results.out");
  out.Rewrite();
  WriteSimulationResults(spec, 100, 1, moments, targets, observed, p, out);
  out.Close();
  const std::string text = ReadWholeFile("results.out");
  const std::string name = PadText("statistic 1", 60);
  EXPECT_NE(text.find(name + "     4.0000  (     0.5000) \r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("divided by    10.0 .)"), std::string::npos);
  EXPECT_NE(text.find("t-statistics for observed function values \r\n\r\n" + name + "   2.0000\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("autocorrelations of generated function values\r\n\r\n" + name + "   0.200\r\n"),
            std::string::npos);
  // The median is printed before the 5 and 95 per cent points, unlike the order of the struct's
  // fields.
  EXPECT_NE(text.find("Ordered out-degrees at last observation moment\r\n\r\n"
                      "   i  obs  median  5 perc 95 perc\r\n"
                      "   1    0     0      0       0\r\n"
                      "   2    1     0      0       0\r\n"
                      "   3   12    10      7      11\r\n\r\n"),
            std::string::npos)
      << text;
  // The runs of several observations are independent, also when the
  // definition names maximum likelihood: no autocorrelations.
  spec.NumberOfWaves = 2;
  spec.Maxlike = true;
  // Rewrite must discard the first report, which contains the heading that the search below
  // expects to be absent.
  out.Rewrite();
  WriteSimulationResults(spec, 100, 1, moments, targets, observed, p, out);
  out.Close();
  EXPECT_EQ(ReadWholeFile("results.out").find("autocorrelations"), std::string::npos);
}

}  // namespace
}  // namespace malvexa
