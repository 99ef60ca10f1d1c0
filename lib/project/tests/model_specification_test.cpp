/*
 * Checks the arithmetic and the fatal-error handling around a ModelSpecification against numbers
 * worked by hand. The count tests fill a specification from a small row of numbers and compare
 * each effect and statistics count with the row. The fatal-stop tests put a recording interface in
 * place of the real one, so a stop can be read back as messages, file text and global error state
 * while the test goes on. The remaining tests fix the defaults, the similarity formula and the
 * text of the variable report.
 */
#include "lib/project/model_specification.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/project/project_attach.h"
#include "platform/test_support/recording_interface.h"
#include "platform/test_support/temp_dir.h"
#include "platform/user_interface.h"

namespace malvexa {
namespace {

// The tables below fill this by position, so changing the order of the members changes the meaning
// of every row without a compile error.
struct Counts {
  int M, A, changing, B, D, E;
  bool is_signed;
};

// Fields not set here keep the defaults of ModelSpecification, so a row describes only the counts
// that differ between cases.
ModelSpecification SpecWith(const Counts& c) {
  ModelSpecification spec;
  spec.NumberOfWaves = c.M;
  spec.ConstantCovariates = c.A;
  spec.ChangingVariables = c.changing;
  spec.BehaviorVariables = c.B;
  spec.ConstantDyadicCovariates = c.D;
  spec.ChangingDyadicCovariates = c.E;
  spec.SignedNetwork = c.is_signed;
  return spec;
}

// The behaviour columns for rate, objective and endowment are per behaviour variable, and the
// totals add them B times to the network column. The second row has B = 1: 10 + 7 = 17 rate
// effects, 44 + 13 = 57 objective and 6 + 10 = 16 endowment effects. The last two rows have B = 0,
// so their totals equal the network column although the behaviour columns are not zero.
TEST(EffectCounts, MatchTheirFormulasWorkedByHand) {
  struct Case {
    Counts counts;
    int net_rate, beh_rate, rate, net_obj, beh_obj, obj, net_end, beh_end, end, net_stats, beh_stats;
  };
  const Case cases[] = {
      // One observation: no rate or endowment effects; changing dyads do not count.
      {{1, 1, 1, 1, 1, 2, false}, 0, 0, 0, 27, 13, 40, 0, 0, 0, 27, 0},
      // Three observations, a behaviour variable and a covariate of each kind.
      {{3, 1, 1, 1, 1, 1, false}, 10, 7, 17, 44, 13, 57, 6, 10, 16, 58, 40},
      // Signed network: no endowment effects, changing dyads do not count.
      {{2, 1, 0, 0, 2, 3, true}, 7, 5, 7, 29, 12, 29, 0, 0, 0, 35, 0},
      // Nothing but the network and two observations.
      {{2, 0, 0, 0, 0, 0, false}, 5, 4, 5, 16, 11, 16, 3, 6, 3, 24, 0},
  };
  for (const Case& c : cases) {
    const ModelSpecification spec = SpecWith(c.counts);
    // The number of waves together with the signed flag is different in each row, so this is
    // enough to tell which row failed.
    SCOPED_TRACE(::testing::Message() << "M=" << c.counts.M << " signed=" << c.counts.is_signed);
    EXPECT_EQ(NetworkRateEffectCount(spec), c.net_rate);
    EXPECT_EQ(BehaviorRateEffectCount(spec), c.beh_rate);
    EXPECT_EQ(RateEffectCount(spec), c.rate);
    EXPECT_EQ(NetworkObjectiveEffectCount(spec), c.net_obj);
    EXPECT_EQ(BehaviorObjectiveEffectCount(spec), c.beh_obj);
    EXPECT_EQ(ObjectiveEffectCount(spec), c.obj);
    EXPECT_EQ(NetworkEndowmentEffectCount(spec), c.net_end);
    EXPECT_EQ(BehaviorEndowmentEffectCount(spec), c.beh_end);
    EXPECT_EQ(EndowmentEffectCount(spec), c.end);
    EXPECT_EQ(NetworkStatisticsCount(spec), c.net_stats);
    EXPECT_EQ(BehaviorStatisticsCount(spec), c.beh_stats);
    // The behaviour statistics already cover all behaviour variables, so they are added once: 58 +
    // 40 = 98 in the second row, and nothing where B is 0.
    EXPECT_EQ(TotalStatisticsCount(spec), c.net_stats + c.beh_stats);
  }
}

using testing::RecordingInterface;

// ErrorStop reports through the installed interface and leaves its traces in global data. TearDown
// takes the pointer to ui_ away before the member is destroyed and resets both globals, so no test
// starts with the error state of another.
class FatalStopTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::InstallUserInterface(&ui_); }
  void TearDown() override {
    platform::InstallUserInterface(nullptr);
    ProjectGlobals.reset();
    DataArrays.reset();
  }
  RecordingInterface ui_;
  testing::TempDir dir_;
};

// Several limits can be exceeded at once, and each then gives its own message in a fixed order.
// The stop returns to its caller, which is why the later checks still run.
TEST_F(FatalStopTest, CheckEffectCountsReportsEveryExceededLimit) {
  const char* total = "Too many possible statistics. Increase ccmax.";
  const char* rate = "Too many effects for the rate function. Increase cmax.";
  const char* network = "Too many effects for the evaluation (n) function. Increase ccmax.";
  const char* behavior = "Too many effects for the evaluation (a) function. Increase ccmax.";
  const char* endowment = "Too many effects for the endowment function. Increase ccmax.";
  struct Case {
    Counts counts;
    std::vector<std::string> fired;
  };
  // The first row stays within the limits in spite of 99 waves. The fourth has one observation,
  // for which no behaviour statistics are counted, so its 20 behaviour variables exceed the
  // behaviour limit but not the total.
  const Case cases[] = {
      {{99, 20, 0, 0, 0, 0, false}, {}},
      {{99, 0, 20, 5, 0, 0, false}, {total, rate}},
      {{2, 0, 0, 0, 125, 0, false}, {total, network}},
      {{1, 0, 20, 20, 0, 0, false}, {behavior}},
      {{2, 0, 20, 12, 0, 0, false}, {total, endowment}},
  };
  for (const Case& c : cases) {
    // One recorder serves all rows, so messages left from the previous row would spoil the
    // comparison.
    ui_.messages.clear();
    ModelSpecification spec = SpecWith(c.counts);
    TextFile out("p.out"), log("p.log");
    out.Rewrite();
    log.Rewrite();
    // Starts as true so that the first row also proves that the check clears the flag when nothing
    // is exceeded.
    bool error = true;
    CheckEffectCounts(spec, error, out, log);
    EXPECT_EQ(error, !c.fired.empty());
    std::vector<std::string> expected;
    for (const std::string& m : c.fired) {
      expected.push_back("An error occurred: " + m + " The program stops. Look in the output file.");
    }
    EXPECT_EQ(ui_.messages, expected);
    out.Close();
    if (!c.fired.empty()) {
      const std::string text = testing::ReadWholeFile("p.out");
      // rfind with start position 0 can match only at the beginning, so this asks whether the
      // variable counts come first in the output file.
      EXPECT_EQ(text.rfind("Number of variables:\r\n", 0), 0u) << text;
    }
  }
}

// The log gets a short text and the output file a longer one that points to the log by a name
// built from ProjectName. The data arrays must be released as well, and the global error state
// must hold the bare message without the sentences added for the user.
TEST_F(FatalStopTest, ErrorStopWritesBothFilesFreesDataAndShowsOneMessage) {
  ModelSpecification spec;
  spec.ProjectName = "proj";
  AllocateProjectData(spec, 3, 0, 0, 2);
  TextFile out("proj.out"), log("proj.log");
  out.Rewrite();
  log.Rewrite();
  ErrorStop(spec, "Something is wrong.", out, log);
  out.Close();
  log.Close();
  EXPECT_EQ(testing::ReadWholeFile("proj.log"), "\r\nSomething is wrong.\r\n\r\nThis is an error. Program stops.\r\n");
  EXPECT_EQ(testing::ReadWholeFile("proj.out"),
            "\r\nSomething is wrong.\r\nThis is an error.\r\nProgram terminated.\r\n\r\n"
            "Depending on the type of error, the file proj.log\r\n"
            "may contain some extra information for error diagnosis.\r\n\r\n");
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0],
            "An error occurred: Something is wrong. The program stops. Look in the output file.");
  EXPECT_TRUE(DataArrays.ObservedNets.empty());
  EXPECT_EQ(ProjectGlobals.LastErrorMessage, "Something is wrong.");
  EXPECT_TRUE(ProjectGlobals.FatalErrorOccurred);
  FreeProjectData(spec);  // a second release finds nothing to do
}

// Runs outside the fixture, so no interface is installed and the message has to take the other
// route. Neither file is open, so the stop must also cope without writing to them.
TEST(FatalStop, WithoutAWindowTheMessageGoesToStandardError) {
  ModelSpecification spec;
  TextFile out, log;  // not open: the failure came before the files
  ::testing::internal::CaptureStderr();
  ErrorStop(spec, "Early failure.", out, log);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("An error occurred: Early failure. The program stops. Look in the output file."),
            std::string::npos);
  // No TearDown does this here, and the error flag would otherwise reach later tests.
  ProjectGlobals.reset();
}

// Every field is first given a value that differs from the expected default, so a field that
// initialising skipped would show up. The project name, the number of actors and the random flags
// must come through unchanged.
TEST(Specification, InitialiseKeepsCountsNameAndRandomFlags) {
  ModelSpecification spec;
  spec.ProjectName = "keep";
  spec.NumberOfActors = 12;
  spec.ObjectiveRandom[7] = true;
  spec.EndowmentRandom[3] = true;
  spec.VariableNames[4] = "sex";
  spec.DyadicNames[10] = "distance";
  spec.ObjectiveIncluded[9] = true;
  spec.RateValues[2] = 1.5;
  // The first and last effect of a table are cleared; entry 0 is no effect's.
  spec.ObjectiveValues[ccmax] = 2.5;
  spec.ObjectiveParameters[ccmax] = 3;
  spec.EndowmentTested[1] = true;
  spec.RateFixed[ccmax] = true;
  spec.RateValues[0] = 4.5;
  spec.ObjectiveParameters[0] = 6;
  spec.StatisticsList[5] = 17;
  spec.Gibbs = 2;
  spec.StaySameType = 1;
  InitialiseSpecification(spec);
  EXPECT_EQ(spec.ProjectName, "keep");
  EXPECT_EQ(spec.NumberOfActors, 12);
  EXPECT_TRUE(spec.ObjectiveRandom[7]);
  EXPECT_TRUE(spec.EndowmentRandom[3]);
  EXPECT_EQ(spec.VariableNames[4], "ind. cov. 4");
  EXPECT_EQ(spec.VariableNames[20], "ind. cov. 20");
  EXPECT_EQ(spec.DyadicNames[10], "prw. cov. 10");
  EXPECT_FALSE(spec.ObjectiveIncluded[9]);
  // Entry 0 of the included flags is set on purpose: true for objective and rate, false for
  // endowment. Entry 0 of the values and parameters keeps what it had, as the 4.5 and 6 below
  // show.
  EXPECT_TRUE(spec.ObjectiveIncluded[0]);
  EXPECT_TRUE(spec.RateIncluded[0]);
  EXPECT_FALSE(spec.EndowmentIncluded[0]);
  EXPECT_EQ(spec.RateValues[2], 0);
  EXPECT_EQ(spec.ObjectiveValues[ccmax], 0);
  EXPECT_EQ(spec.ObjectiveParameters[ccmax], 0);
  EXPECT_FALSE(spec.EndowmentTested[1]);
  EXPECT_FALSE(spec.RateFixed[ccmax]);
  EXPECT_EQ(spec.RateValues[0], 4.5);
  EXPECT_EQ(spec.ObjectiveParameters[0], 6);
  EXPECT_EQ(spec.StatisticsList[1], 1);
  EXPECT_EQ(spec.StatisticsList[2], 2);
  EXPECT_EQ(spec.StatisticsList[5], 0);
  EXPECT_EQ(spec.Gibbs, 4);
  EXPECT_EQ(spec.StaySameType, 2);
  EXPECT_EQ(spec.NumberOfSimulations, 1000);
  EXPECT_DOUBLE_EQ(spec.InitialGain, 0.2);
}

// The similarity is 1 - |a - b| / range - mean. With range 4 and mean 0.25, equal values give
// 0.75, values 4 apart give 0 - 0.25 = -0.25, and values 1 apart give 0.75 - 0.25 = 0.5.
TEST(Specification, CovarSimilarityAtTheEndsOfTheRange) {
  ModelSpecification spec;
  spec.VariableRanges[3] = 4;
  spec.SimilarityMeans[3] = 0.25;
  EXPECT_DOUBLE_EQ(CovarSimilarity(spec, 3, 2, 2), 0.75);
  EXPECT_DOUBLE_EQ(CovarSimilarity(spec, 3, 1, 5), -0.25);
  EXPECT_DOUBLE_EQ(CovarSimilarity(spec, 3, 5, 4), 0.5);
}

// The text is compared byte for byte, including spelling, punctuation and the CR LF line ends, so
// the report and this string have to change together.
TEST(Specification, ReportVariableCounts) {
  testing::TempDir dir;
  ModelSpecification spec = SpecWith({2, 2, 3, 1, 1, 0, false});
  TextFile out("v.out");
  out.Rewrite();
  ReportVariableCounts(spec, out);
  out.Close();
  EXPECT_EQ(testing::ReadWholeFile("v.out"),
            "Number of variables:\r\n2 non-changing individal covariates;\r\n3 changing individal variables;\r\n"
            "      of which 1 are dependent variables;\r\n1 constant dyadic covariates.\r\n"
            "0 changing dyadic covariates.\r\n");
}

}  // namespace
}  // namespace malvexa
