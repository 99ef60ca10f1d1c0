/*
 * Runs ReadBasicInformationFile on small projects written to disk and checks what it leaves
 * behind: the record, the data arrays, the report, the log and the stop messages. A test writes
 * its data files, sets the parts of an InFile that matter to it and calls Run, which turns the
 * InFile into proj.IN, reads it and loads proj.out and proj.log back into strings. The ExpectOut,
 * ExpectNoOut and ExpectStops helpers then compare those strings and the messages the recording
 * interface caught. The arrays and project globals are shared by the whole process, so the fixture
 * resets them after each test. Tests that loop over cases clear the messages between runs and
 * write a case's own file after the project's files, because the project writers put the standard
 * contents back.
 */
#include "programs/companions/tavro01/basic_information.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "lib/project/data_arrays.h"
#include "lib/project/model_specification.h"
#include "lib/project/project_attach.h"
#include "platform/format.h"
#include "platform/test_support/recording_interface.h"
#include "platform/test_support/temp_dir.h"
#include "platform/test_support/text_lines.h"
#include "platform/user_interface.h"
#include "programs/companions/tavro01/basic_information_reader.h"

namespace malvexa {
namespace {

using testing::CountOf;
using testing::JoinLines;
using testing::ReadWholeFile;
using testing::RecordingInterface;
using testing::WriteWholeFile;

// Wraps a reason in the fixed sentence around a fatal message, so that cases can list the bare
// reason. The comparison is for equality, so a blank or a full stop too many in the reason fails:
// "Data file a.dat is not found." becomes "An error occurred: Data file a.dat is not found. The
// program stops. Look in the output file."
std::string Box(const std::string& message) {
  return "An error occurred: " + message + " The program stops. Look in the output file.";
}

// The parts of a basic information file; sections whose count is 0 are left
// out, as the reader expects.
struct InFile {
  // The defaults describe three waves of five actors with one network and no other data, which
  // fits the kNet matrices. A case therefore sets only the counts it is about. Raising a count
  // without filling the string of its section leaves a tag with no lines under it, which only
  // works where the reading stops before that section.
  int M = 3;
  int n = 5;
  int network_variables = 1;
  int B = 0;
  int F = 0;
  int V = 0;
  int Z = 0;
  int Zc = 0;
  int C = 0;
  std::string networks;  // the lines of @2
  std::string behavior;
  std::string constant;
  std::string changing;
  std::string dyadic;
  std::string changing_dyadic;
  std::string composition;

  std::string Text() const {
    std::string text = "@1 [general information about the project]\r\n";
    // The order of this list is the order in which the counts stand in the file, and nothing but
    // position tells them apart. Swapping two entries would still give a readable file, but one
    // that means another project.
    for (int value : {M, n, network_variables, B, F, V, Z, Zc, C}) text += std::to_string(value) + " [count]\r\n";
    text += "\r\n@2 [network files]\r\n" + networks;
    // The test is for at least 1 and not for nonzero, so a negative count, as in the case with Z =
    // -1, also leaves its section out. Section @2 above has no such condition and is written even
    // for zero networks.
    if (B >= 1) text += "\r\n@3 [dependent actor variables]\r\n" + behavior;
    if (F >= 1) text += "\r\n@4 [constant actor covariates]\r\n" + constant;
    if (V >= 1) text += "\r\n@5 [changing actor covariates]\r\n" + changing;
    if (Z >= 1) text += "\r\n@6 [constant dyadic covariates]\r\n" + dyadic;
    if (Zc >= 1) text += "\r\n@7 [changing dyadic covariates]\r\n" + changing_dyadic;
    if (C >= 1) text += "\r\n@8 [composition change]\r\n" + composition;
    return text;
  }
};

// The lines of @2 for the files named, each with the same codes.
std::string NetworkLines(std::initializer_list<std::string> files, const std::string& nonzero = "1 [code for tie]",
                         const std::string& missing = " [code for missing]", const std::string& name = "friendship") {
  // Each file takes three lines (name, tie codes, missing codes) and one name for the whole
  // network follows the last. Three files thus give ten lines, eleven with the tag of @2. Tests
  // that need different codes per file must write the lines themselves.
  std::string text;
  for (const auto& file : files) text += file + "\r\n" + nonzero + "\r\n" + missing + "\r\n";
  return text + name + "\r\n";
}

// Two observations of n actors in the files named, with the same codes.
InFile TwoWaves(int n, const std::string& first, const std::string& second,
                const std::string& nonzero = "1 [code for tie]", const std::string& missing = " [code for missing]") {
  // Only M, n and the networks differ from the defaults. With two waves there is a single period,
  // so a test must not add V or Zc to this project: changing covariates are refused below three
  // observations.
  InFile in;
  in.M = 2;
  in.n = n;
  in.networks = NetworkLines({first, second}, nonzero, missing);
  return in;
}

// The value 2 at (1,5) tells the code lists apart: it is a tie where the list is "1 2" and no tie
// where it is "1". The tests of the full project use the first list, those of the small network
// project the second, so their degrees and stored values for this pair differ.
const char* const kNet1 =
    "0 1 0 0 2\n"
    "1 0 1 0 0\n"
    "0 0 0 1 0\n"
    "0 0 1 0 1\n"
    "1 0 0 0 0\n";
// (1,2) keeps its wave-1 tie (7), (2,3) is missing (9), 3 is not a tie code.
const char* const kNet2 =
    "0 7 0 0 0\n"
    "1 0 9 0 0\n"
    "0 0 0 1 0\n"
    "0 0 1 0 3\n"
    "1 0 0 0 0\n";
// Structural zeros at (1,3) and (3,1), a structural one at (5,1).
const char* const kNet3 =
    "0 1 10 0 0\n"
    "1 0 1 0 0\n"
    "10 0 0 1 0\n"
    "0 0 1 0 0\n"
    "11 0 0 0 0\n";

// Holds everything one reading needs and keeps its results as strings. One fixture object serves
// one test, but a test may call Run many times on the same record; what an earlier run left in
// spec_, error_ and the arrays is then still there when the next one starts.
class BasicInformationTest : public ::testing::Test {
 protected:
  // The interface is installed first so that a stop is recorded instead of shown. The project name
  // must be "proj", since the report and log names below are fixed as proj.out and proj.log and
  // the tests look for internal files such as proj.d01.
  void SetUp() override {
    platform::InstallUserInterface(&ui_);
    InitialiseSpecification(spec_);
    spec_.ProjectName = "proj";
  }
  // The recording interface is a member and is destroyed after this function, so its address must
  // not stay installed. The arrays and globals outlive the fixture; left filled, they would give
  // the next test this one's ties and covariates.
  void TearDown() override {
    platform::InstallUserInterface(nullptr);
    DataArrays.reset();
    ProjectGlobals.reset();
  }

  // Three waves of five actors with every kind of data: a behaviour variable,
  // a constant and a changing actor covariate, a constant and a changing
  // dyadic covariate, and composition change.
  InFile WriteFullProject() {
    // Every call writes all the files again. A test that replaces one of them must do so after
    // this call and before Run, or the standard content overwrites its own. The returned InFile
    // may still be changed before it is run.
    WriteWholeFile("net1.dat", kNet1);
    WriteWholeFile("net2.dat", kNet2);
    WriteWholeFile("net3.dat", kNet3);
    // One line per actor and one column per wave. Actor 3 has the missing code 9 at wave 2, which
    // gives the one missing case of 15 and leaves four values, 1, 1, 3 and 2, for that wave's
    // median.
    WriteWholeFile("beh.dat", "0 1 2\n1 1 2\n2 9 3\n3 3 3\n1 2 2\n");
    WriteWholeFile("cov.dat", "1\n2\n99\n4\n3\n");
    // A changing covariate has a value per period and not per wave, so three waves need two
    // columns here. The values are the numbers 1 to 10, whose mean is 5.5.
    WriteWholeFile("chg.dat", "1 2\n3 4\n5 6\n7 8\n9 10\n");
    // The one missing pair is (1,4). Of the 20 pairs off the diagonal 19 remain, and their values
    // add up to 5 + 4 + 5 + 4 + 3 = 21, which gives the mean 21/19 that the record and the report
    // are checked against.
    WriteWholeFile("dyad.dat", "0 3 2 -9 0\n1 0 1 1 1\n2 1 0 1 1\n1 1 1 0 1\n0 1 1 1 0\n");
    WriteWholeFile("cd1.dat", "0 1 1 1 1\n1 0 1 1 1\n1 1 0 1 1\n1 1 1 0 1\n1 1 1 1 0\n");
    // The missing pair (4,5) belongs to period 2 only. Period 1 adds 20 ones and period 2 adds 19
    // twos, so the mean over both is (20 + 38) / 39 = 58/39.
    WriteWholeFile("cd2.dat", "0 2 2 2 2\n2 0 2 2 2\n2 2 0 2 2\n2 2 2 0 -9\n2 2 2 2 0\n");
    // Each line gives a period and a fraction for joining and then the same for leaving, and a
    // time is their sum. Actor 2 joins at 1 + 0.3 = 1.3 and leaves at 2 + 0.5 = 2.5; the line "0 0
    // 3 1" means present from the first to the last observation.
    WriteWholeFile("comp.dat", "0 0 3 1\n1 0.3 2 0.5\n0 0 3 1\n0 0 3 1\n0 0 3 1\n");
    InFile in;
    // For F this counts files, not covariates: how many covariates a file holds is on its own line
    // in section @4.
    in.B = in.F = in.V = in.Z = in.Zc = in.C = 1;
    in.networks = NetworkLines({"net1.dat", "net2.dat", "net3.dat"}, "1 2 [code for tie]", "9 [code for missing]");
    in.behavior = "beh.dat\r\n9 [code for missing]\r\ndrink\r\n";
    in.constant = "cov.dat\r\n1 [number of covariates in this file; names follow:]\r\n99 [code for missing]\r\nage\r\n";
    in.changing = "chg.dat\r\n [code for missing]\r\nmoney\r\n";
    in.dyadic = "dyad.dat\r\n-9 [code for missing]\r\ndistance\r\n";
    in.changing_dyadic = "cd1.dat\r\n1 [code for tie]\r\n [code for missing]\r\n"
                         "cd2.dat\r\n1 [code for tie]\r\n [code for missing]\r\nadvice\r\n";
    in.composition = "comp.dat\r\n";
    return in;
  }

  // A small project of three waves of five actors and nothing else.
  InFile WriteNetworkProject() {
    // The codes are the defaults of NetworkLines, 1 for a tie and none for missing. The 9 at (2,3)
    // of the second wave is then an ordinary value that is no tie, and not a missing one as in the
    // full project.
    WriteWholeFile("net1.dat", kNet1);
    WriteWholeFile("net2.dat", kNet2);
    WriteWholeFile("net3.dat", kNet3);
    InFile in;
    in.networks = NetworkLines({"net1.dat", "net2.dat", "net3.dat"});
    return in;
  }

  // The text goes to proj.IN whatever the case, so each run replaces the file of the one before.
  void Run(const InFile& in) {
    WriteWholeFile("proj.IN", in.Text());
    RunOn("proj.IN");
  }
  // Takes the file name separately so that tests can hand over a text that InFile cannot express,
  // or a name with no readable file behind it. Neither error_ nor the recorded messages are
  // cleared here. Loops clear the messages themselves, and a case that expects success after a
  // refused one relies on the reader setting error_ anew.
  void RunOn(const std::string& name) {
    // Both files are emptied before each reading, so a block found afterwards comes from this run
    // and not from an earlier case in the same test.
    out_file_.Rewrite();
    log_file_.Rewrite();
    ReadBasicInformationFile(spec_, name, error_, out_file_, log_file_);
    // The files must be closed before they are read back; what is still buffered in an open file
    // would be absent from out_ and log_.
    out_file_.Close();
    log_file_.Close();
    out_ = ReadWholeFile("proj.out");
    log_ = ReadWholeFile("proj.log");
  }
  // Looks for the block as one run of characters, CRLF included. Lines given together must
  // therefore stand directly after one another in the report, and a report line inserted between
  // them fails the test even when both lines are present.
  void ExpectOut(const std::string& block) const { EXPECT_NE(out_.find(block), std::string::npos) << out_; }
  // The full project with file holding content: the report holds the lines
  // one after the other, and the reading stops with stop.
  void ExpectFileRefused(const std::string& file, const std::string& content,
                         const std::vector<std::string>& out_lines, const std::string& stop) {
    // Cleared first because the function is called once per case and ExpectStops compares the
    // complete list of messages.
    ui_.messages.clear();
    const InFile in = WriteFullProject();
    // Must come after WriteFullProject, which writes a good version of the same file.
    WriteWholeFile(file, content);
    Run(in);
    std::string block;
    for (const auto& line : out_lines) block += line + "\r\n";
    ExpectOut(block);
    ExpectStops({stop});
  }
  // Only shows something next to a check that the run got far enough, since a reading that stopped
  // earlier would not hold the block either.
  void ExpectNoOut(const std::string& block) const { EXPECT_EQ(out_.find(block), std::string::npos) << out_; }
  // Compares the whole list in order, so a message too many or one missing fails as well as a
  // wrong text. It also demands error_, which means it fits refused input only; tests of accepted
  // input check error_ and the messages directly.
  void ExpectStops(std::initializer_list<std::string> messages) const {
    std::vector<std::string> expected;
    for (const auto& message : messages) expected.push_back(Box(message));
    EXPECT_EQ(ui_.messages, expected) << out_;
    EXPECT_TRUE(error_);
  }

  // Members are built in the order of declaration and destroyed in reverse, so the directory
  // object exists before the two text files are set up and is still there when they are destroyed.
  // Keep it first.
  testing::TempDir dir_;
  RecordingInterface ui_;
  ModelSpecification spec_;
  TextFile out_file_{"proj.out"};
  TextFile log_file_{"proj.log"};
  // Handed to the reader by reference and read by the tests after each run.
  bool error_ = false;
  std::string out_;
  std::string log_;
};

// --- A complete project ----------------------------------------------------------

TEST_F(BasicInformationTest, FullProjectFillsTheRecord) {
  // Checks the record alone; the tests after this one use the same project for the arrays and for
  // each part of the report. A changed value in WriteFullProject therefore shows up in all of
  // them.
  Run(WriteFullProject());
  ASSERT_FALSE(error_) << out_;
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_EQ(spec_.NumberOfWaves, 3);
  EXPECT_EQ(spec_.NumberOfActors, 5);
  EXPECT_EQ(spec_.NetworkVariables, 1);
  EXPECT_EQ(spec_.BehaviorVariables, 1);
  EXPECT_EQ(spec_.ConstantCovariates, 1);
  EXPECT_EQ(spec_.ChangingVariables, 2);  // the behaviour variable and the changing covariate
  EXPECT_EQ(spec_.ConstantDyadicCovariates, 1);
  EXPECT_EQ(spec_.ChangingDyadicCovariates, 1);
  EXPECT_EQ(spec_.CompositionChangeCode, 1);
  EXPECT_TRUE(spec_.CompositionChange);
  EXPECT_FALSE(spec_.Cconditional);
  EXPECT_FALSE(spec_.Continuous);
  EXPECT_FALSE(spec_.SignedNetwork);
  // The tie values run from 0 to 1 although the code list also names 2 and net1.dat contains it.
  // The codes decide only whether there is a tie; the number in the file is not kept.
  EXPECT_EQ(spec_.MinTieValue, 0);
  EXPECT_EQ(spec_.MaxTieValue, 1);
  // The constant covariates take the first places, then the behaviour variables, then the changing
  // covariates. This is not the order of the sections, where behaviour (@3) comes before the
  // constant covariates (@4).
  EXPECT_EQ(spec_.VariableNames[1], "age");
  EXPECT_EQ(spec_.VariableNames[2], "drink");
  EXPECT_EQ(spec_.VariableNames[3], "money");
  EXPECT_EQ(spec_.DyadicNames[1], "distance");
  EXPECT_EQ(spec_.DyadicNames[2], "advice");
  // Constant and changing dyadic covariates share one list, constant ones first. The diagonal and
  // the missing pairs do not count: 21 over 19 pairs for the first, 58 over 39 pairs of two
  // periods for the second.
  EXPECT_NEAR(spec_.DyadicMeans[1], 21.0 / 19.0, 1e-12);
  EXPECT_NEAR(spec_.DyadicMeans[2], 58.0 / 39.0, 1e-12);
}

// Blanks and tabs are put behind each kind of line: file names, codes, a count and names. A blank
// kept on a file name would make the file impossible to find, and one kept on a name would show in
// the record and in the padded columns of the report.
TEST_F(BasicInformationTest, NamesAndFileNamesLoseTheirTrailingBlanks) {
  InFile in = WriteFullProject();
  in.networks = NetworkLines({"net1.dat  ", "net2.dat\t", "net3.dat \t "}, "1 2", "9", "friendship   ");
  in.behavior = "beh.dat   \r\n9\r\ndrink   \t\r\n";
  in.constant = "cov.dat \r\n1 [number of covariates in this file]  \r\n99\r\nage         \r\n";
  // The third line consists of four blanks. Once they are removed nothing is left, which must have
  // the same effect as an empty line and give the numbered default name.
  in.dyadic = "dyad.dat\t\r\n-9\r\n    \r\n";
  Run(in);
  ASSERT_FALSE(error_) << out_;
  EXPECT_EQ(spec_.VariableNames[1], "age");
  EXPECT_EQ(spec_.VariableNames[2], "drink");
  // A name of blanks only is no name.
  EXPECT_EQ(spec_.DyadicNames[1], "dyad-cov-1");
  ExpectOut("File net3.dat contains observation moment 3.\r\n");
  ExpectOut("Name of this network variable: friendship.\r\n");
  ExpectOut("1st dependent actor variable named DRINK read from file beh.dat.\r\n");
  ExpectOut("Covariate data file cov.dat with 1 variables, named:\r\nAGE          (code for missing data is 99).\r\n");
}

// Each value is picked for the rule it shows. Indices start at 1 and run actor, actor, wave for
// ties; actor, variable for constant covariates; actor, variable, wave or period for changing
// ones.
TEST_F(BasicInformationTest, FullProjectFillsTheDataArrays) {
  Run(WriteFullProject());
  ASSERT_FALSE(error_) << out_;
  // Wave 1: 2 is a tie code; wave 2: 7 keeps the tie of wave 1, 3 is no tie.
  EXPECT_EQ(ObservedTieValue(1, 5, 1), 1);
  // The file has 7 here, which refers back to wave 1, where (1,2) is 1. A file of the first wave
  // gives the code nothing to refer to, as another test checks.
  EXPECT_EQ(ObservedTieValue(1, 2, 2), 1);
  EXPECT_EQ(ObservedTieValue(4, 5, 2), 0);
  EXPECT_TRUE(TieMissing(2, 3, 2));
  EXPECT_EQ(ObservedTieValue(2, 3, 2), 0);
  EXPECT_FALSE(TieMissing(3, 2, 2));
  // The diagonal carries the missing flag in every wave, whatever the files hold there. The counts
  // of missing values in the report leave it out, so flags and report must not be compared without
  // that difference in mind.
  for (int m = 1; m <= 3; ++m) {
    for (int i = 1; i <= 5; ++i) EXPECT_TRUE(TieMissing(i, i, m));
  }
  // Wave 3: structural zeros and a structural one.
  EXPECT_TRUE(TieStructural(1, 3, 3));
  // A structural value is both: a flag and a tie value. Code 10 stores 0 and code 11 stores 1.
  EXPECT_EQ(ObservedTieValue(1, 3, 3), 0);
  EXPECT_TRUE(TieStructural(5, 1, 3));
  EXPECT_EQ(ObservedTieValue(5, 1, 3), 1);
  EXPECT_FALSE(TieStructural(1, 2, 3));
  EXPECT_FALSE(TieStructural(1, 3, 2));
  // The flag is kept per wave, and one structural value in a wave's file is enough to set it. Only
  // net3.dat has any.
  EXPECT_TRUE(spec_.StructuralWave[3]);
  EXPECT_FALSE(spec_.StructuralWave[1]);

  // The constant covariate is centred by its mean 2.5; the missing value is 0.
  EXPECT_DOUBLE_EQ(DataArrays.ConstCovars(1, 1), -1.5);
  // The mean 2.5 comes from 1, 2, 4 and 3; the 99 of actor 3 is left out. Including it would give
  // 21.8 and make every centred value wrong.
  EXPECT_DOUBLE_EQ(DataArrays.ConstCovars(4, 1), 1.5);
  EXPECT_TRUE(ConstCovarMissing(3, 1));
  EXPECT_DOUBLE_EQ(DataArrays.ConstCovars(3, 1), 0);
  // The behaviour variable is not centred; its missing value takes the
  // median of its wave (1, 1, 2, 3 -> 2) and stays flagged.
  EXPECT_DOUBLE_EQ(DataArrays.ChangingCovars(4, 1, 1), 3);
  EXPECT_TRUE(ChangingCovarMissing(3, 1, 2));
  EXPECT_DOUBLE_EQ(DataArrays.ChangingCovars(3, 1, 2), 2);
  // The changing covariate is centred by its overall mean 5.5.
  EXPECT_DOUBLE_EQ(DataArrays.ChangingCovars(1, 2, 1), -4.5);
  // The variable index is 2 because the behaviour variable takes place 1 among the changing ones.
  // The value is 10 less the mean of both periods, 5.5, and not less the mean 6 of its own period.
  EXPECT_DOUBLE_EQ(DataArrays.ChangingCovars(5, 2, 2), 4.5);
  // Dyadic covariates are stored as read.
  EXPECT_DOUBLE_EQ(DataArrays.ConstDyads(1, 2, 1), 3);
  EXPECT_TRUE(ConstDyadMissing(1, 4, 1));
  EXPECT_DOUBLE_EQ(ChangingDyad(1, 2, 1, 2), 2);
  EXPECT_TRUE(ChangingDyadMissing(4, 5, 1, 2));
  EXPECT_FALSE(ChangingDyadMissing(4, 5, 1, 1));
  // Composition: times 0 and 1 become 0.0001 and 0.9999.
  EXPECT_DOUBLE_EQ(DataArrays.CompositionTimes[1].join, 0.0001);
  EXPECT_DOUBLE_EQ(DataArrays.CompositionTimes[1].leave, 3.9999);
  EXPECT_DOUBLE_EQ(DataArrays.CompositionTimes[2].join, 1.3);
  EXPECT_DOUBLE_EQ(DataArrays.CompositionTimes[2].leave, 2.5);
}

// The expected block is written out in full, from the list of counts to the network's name, so an
// extra or moved line anywhere in that stretch fails. The degrees follow the codes "1 2": in
// net1.dat actor 1 sends ties to 2 and 5, the latter through the value 2, and has out-degree 2. In
// net3.dat the structural one at (5,1) counts, giving actor 1 in-degree 2.
TEST_F(BasicInformationTest, FullProjectReportsTheNetworkFiles) {
  Run(WriteFullProject());
  ASSERT_FALSE(error_) << out_;
  ExpectOut(JoinLines({"", "", "@1", "Data input.", "===========", "", "Read basic information file proj.IN.",
                   "3 observations,", "5 actors,", "1 dependent network variable,", "1 dependent actor variable,",
                   "1 file with constant actor covariates,", "1 exogenous changing actor covariate,",
                   "1 constant dyadic covariate,", "1 exogenous changing dyadic covariate,",
                   "1 file with times of composition change.", "", "", "@2", "Reading network variables.",
                   "--------------------------", "", "Reading digraph files for the 1st network variable:", "",
                   "File net1.dat contains observation moment 1.", "nonzero codes are 1,2; missing code is 9.",
                   "File net2.dat contains observation moment 2.", "nonzero codes are 1,2; missing code is 9.",
                   "File net3.dat contains observation moment 3.", "nonzero codes are 1,2; missing code is 9.", "",
                   "For file net1.dat, degree distributions are as follows:", "Nodes", "  1  2  3  4  5",
                   "in-degrees ", "  2  1  2  1  2", "out-degrees ", "  2  2  1  2  1",
                   "No missing data for observation 1 (file net1.dat).", "",
                   // The tie kept by code 7 is not counted in the degrees.
                   "For file net2.dat, degree distributions are as follows:", "Nodes", "  1  2  3  4  5",
                   "in-degrees ", "  2  0  1  1  0", "out-degrees ", "  0  1  1  1  1", "",
                   "For data file net2.dat, number of missing values are ", "Nodes    1  2  3  4  5",
                   "missing in rows      0  1  0  0  0", "missing in columns   0  0  1  0  0",
                   "total number of missing data: 1, corresponding to a fraction of  0.050.", "",
                   "For file net3.dat, degree distributions are as follows:", "Nodes", "  1  2  3  4  5",
                   "in-degrees ", "  2  1  2  1  0", "out-degrees ", "  1  2  1  1  1",
                   "The input file contains codes for structurally determined values:",
                   "     2 structural zeros were found (code 10).", "     1 structural one was found (code 11).",
                   "The structurally free (non-determined) values separate", "the actors into 1 component.", "",
                   "No missing data for observation 3 (file net3.dat).", "", "Name of this network variable: friendship.",
                   ""}));
  EXPECT_NE(log_.find(JoinLines({"Basic information file.", "", "Read basic information file proj.IN."})),
            std::string::npos);
  EXPECT_NE(log_.find("For codes of kind nonzero, code string was read as <<1 2 [code for tie]>> .\r\n"),
            std::string::npos);
  // Codes are logged in the first pass only.
  EXPECT_EQ(CountOf(log_, "For codes of kind missing"), 3u);
  EXPECT_NE(log_.find(JoinLines({"Network variable:",
                              "For codes of kind nonzero, code string was read as <<1 2 [code for tie]>> ."})),
            std::string::npos);
  // Two entries per file show that each network file is read twice. The codes, by contrast, are
  // logged once per file, which gives the three entries checked above.
  EXPECT_EQ(CountOf(log_, "Reading data file net1.dat \r\n"), 2u);
}

// The list is broken after 20 actors, so 40 actors fill exactly two lines and reach the special
// case in which the last line is full. With five actors, as elsewhere, the list ends in the middle
// of a line.
TEST_F(BasicInformationTest, DegreeListsHoldTwentyActorsToALine) {
  // Actor i sends a tie to actor i + 1 (the last one to the first) and to
  // actor 1.
  const int n = 40;
  std::string network;
  for (int i = 1; i <= n; ++i) {
    // The remainder turns the last actor's successor into actor 1: 40 % 40 + 1 = 1. Actor 1 thus
    // receives 39 ties and every other actor 1. Actors 2 to 39 send two ties, while actor 1 may
    // not choose itself and actor 40 has actor 1 as both of its targets, so these two send one.
    for (int j = 1; j <= n; ++j) network += (j != i && (j == i % n + 1 || j == 1)) ? " 1" : " 0";
    network += "\n";
  }
  WriteWholeFile("big1.dat", network);
  WriteWholeFile("big2.dat", network);
  Run(TwoWaves(n, "big1.dat", "big2.dat"));
  ASSERT_FALSE(error_) << out_;
  const auto repeated = [](const char* number, int count) {
    std::string text;
    for (int k = 0; k < count; ++k) text += number;
    return text;
  };
  std::string first_nodes;
  std::string second_nodes;
  for (int i = 1; i <= 20; ++i) {
    // Every number takes three places, so numbers below 10 need two blanks in front. From 21 on
    // one blank is enough.
    first_nodes += (i < 10 ? "  " : " ") + std::to_string(i);
    second_nodes += " " + std::to_string(i + 20);
  }
  // A list that fills its last line is followed by an empty line.
  ExpectOut(JoinLines({"For file big1.dat, degree distributions are as follows:", "Nodes", first_nodes, second_nodes,
                       "", "in-degrees ", " 39" + repeated("  1", 19), repeated("  1", 20), "", "out-degrees ",
                       "  1" + repeated("  2", 19), repeated("  2", 19) + "  1", ""}));
}

// Compares the append with the library's own text of an integer, so the expected format is stated
// in one place only. Both strings start with "x" and keep growing through all the cases, which
// also shows that text already present is kept.
TEST(AppendIntTest, AppendsWhatIntTextGives) {
  std::string text = "x";
  std::string expected = "x";
  for (const int64_t value : {int64_t{0}, int64_t{7}, int64_t{-7}, int64_t{42}, int64_t{999}, int64_t{-1000},
                              INT64_MAX, INT64_MIN}) {
    // The widths run from none to 45, which is more than the 20 characters of the longest value
    // here. INT64_MIN is among the values because its positive counterpart does not fit in the
    // type; code that drops the sign by negating would fail there.
    for (const int width : {0, 1, 3, 6, 45}) {
      basic_information::AppendInt(text, value, width);
      expected += platform::IntText(value, width);
    }
  }
  EXPECT_EQ(text, expected);
}

// The overall mean is taken over the single values and not over the means of the waves: (7 + 7 +
// 12) / (5 + 4 + 5) = 1.857, whereas the mean of 1.400, 1.750 and 2.400 would be 1.850. The
// missing percentages count in the same way, one of 15 for drink and one of 5 for age.
TEST_F(BasicInformationTest, FullProjectReportsTheActorVariables) {
  Run(WriteFullProject());
  ASSERT_FALSE(error_) << out_;
  ExpectOut(JoinLines({"", "@2", "Reading dependent actor variables.", "----------------------------------", "",
                   "1st dependent actor variable named DRINK read from file beh.dat.",
                   "Value 9 is the code for missing data.", "Minimum and maximum rounded values are 0 and 3.", "",
                   "A total of 1 dependent actor variable.", "", "Number of missing cases per observation:",
                   " observation         1        2        3       overall",
                   "drink                0        1        0         1      ( 6.7 %)", "",
                   "Means per observation (missings not counted):",
                   " observation         1        2        3       overall",
                   "drink              1.400    1.750    2.400      1.857", ""}));
  ExpectOut(JoinLines({"", "@2", "Reading constant actor covariates.", "----------------------------------", "",
                   "Covariate data file cov.dat with 1 variables, named:",
                   "AGE          (code for missing data is 99).", "", "A total of 1 non-changing individual covariate.",
                   "", "Number of missing cases:", "age             1   (20.0 %)", "",
                   "Means of covariates (missings not counted):", "age            2.500 ", "",
                   "The mean value is subtracted from the covariate.", ""}));
  ExpectOut(JoinLines({"", "@2", "Reading exogenous changing actor covariates.",
                   "--------------------------------------------", "",
                   "Exogenous changing covariate named MONEY read from file chg.dat.",
                   "No code for missing data is specified; TAVRO will treat scores of -9 as missing data.", "",
                   "A total of 1 exogenous changing actor covariate.", "", "Number of missing cases per period:",
                   " period           1        2       overall", "money             0        0         0      ( 0.0 %)",
                   "", "Means per period:", " period           1        2       overall",
                   "money           5.000    6.000      5.500", "",
                   "The overall mean value is subtracted from the covariate.", ""}));
  ExpectOut("For the behavioral variable drink, missings were imputed as the observed median per measurement.\r\n");
}

// The percentages are of the pairs off the diagonal: 1 of 20 is 5.0 for the constant covariate and
// 1 of 2 x 20 is 2.5 for the changing one. Of the five actors only actor 2 has lines about joining
// and leaving, since the other four are present all the time.
TEST_F(BasicInformationTest, FullProjectReportsDyadicCovariatesAndCompositionChange) {
  Run(WriteFullProject());
  ASSERT_FALSE(error_) << out_;
  ExpectOut(JoinLines({"", "@2", "Reading constant dyadic covariates.", "-----------------------------------", "",
                   "Constant dyadic covariate named DISTANCE read from file dyad.dat.",
                   "Value -9 is the code for missing data.", "", "A total of 1 constant dyadic covariate.", "",
                   "Number of tie variables with missing data:", "distance          1   ( 5.0 %)", "",
                   "Means of covariates (missings not counted):", "distance       1.105", "",
                   "This mean value is subtracted from the dyadic covariate.", ""}));
  ExpectOut(JoinLines({"Reading the 1st exogenous changing dyadic covariate:",
                   "File cd1.dat contains covariate for period 1.",
                   "No code for missing data is specified; TAVRO will treat scores of -9 as missing data.",
                   "File cd2.dat contains covariate for period 2.",
                   "No code for missing data is specified; TAVRO will treat scores of -9 as missing data.",
                   "Name of this covariate : advice.", "", "A total of 1 changing dyadic covariate.", "",
                   "Number of tie variables with missing data:", "advice            1   ( 2.5 %)", "",
                   "Global means of covariates (missings not counted):", "advice         1.487", "",
                   "This global mean value is subtracted from the dyadic covariate.", ""}));
  ExpectOut(JoinLines({"", "@2", "Reading file with times of composition change.",
                   "----------------------------------------------", "",
                   "File with times of composition change comp.dat.", "Actor 2 joins network at time 1.30.",
                   "Actor 2 leaves network at time 2.50.", "",
                   "In period 1, 1 actor joined and 0 actors left the network.",
                   "In period 2, 0 actors joined and 1 actor left the network.", ""}));
}

// The age similarity is the mean of 1 - |difference| / 3 over pairs of different actors. The six
// differences of 1, 2, 4 and 3 add up to 10, so it is 1 - 10 / (6 x 3) = 8/18 = 0.4444.
TEST_F(BasicInformationTest, FullProjectReportsSimilarityMeansAndTheInternalFiles) {
  Run(WriteFullProject());
  ASSERT_FALSE(error_) << out_;
  // Constant covariate 1, 2, 4, 3 (range 3): mean similarity 8/18.
  ExpectOut(JoinLines({"For the similarity variable calculated from each constant actor covariate, ",
                   "the mean is subtracted.", "These means are : ", "Similarity age          :       0.4444", ""}));
  // The changing covariate has no value at the last wave: blanks in its column.
  ExpectOut(JoinLines({"For the similarity variable calculated from each changing actor covariate, ",
                   "the periodwise mean is subtracted.", "These means are : ",
                   "Period                        1      2      3    overall"}));
  // Here the pairs of an actor with itself count too. In each period the differences over all 25
  // ordered pairs add up to 80 and the range over both periods is 10 - 1 = 9, so the mean is 1 -
  // 80 / (25 x 9) = 0.6444. Over different actors only it would be 0.5556.
  ExpectOut("\r\nSimilarity money        :  0.6444 0.6444          0.6444\r\n");
  ExpectOut("\r\nThe mean structural dissimilarity value subtracted in the\r\nbalance calculations is ");
  EXPECT_NE(log_.find(JoinLines({"", "@2", "Internal data storage.", "----------------------", "",
                              "Network data file for observation 1 written for internal use to file proj.d01.",
                              "Network data missings for observation 1 written for internal use to file proj.m01.",
                              "Network data file for observation 2 written for internal use to file proj.d02."})),
            std::string::npos)
      << log_;
  EXPECT_NE(log_.find(JoinLines({"Network data missings for observation 3 written for internal use to file proj.m03.",
                              "Centered non-changing covariates written for internal use to file proj.dav.",
                              "The precision used is 4 decimal places.",
                              "Missings on non-changing covariates written for internal use to file proj.mav.", "",
                              "Changing covariates and variables written for internal use to file proj.dac.",
                              "The precision used is 4 decimal places.",
                              "Missings on changing covariates and variables written for internal use to file proj.mac.",
                              "", "Constant dyadic covariates written for internal use to file proj.z01.",
                              "Missing information on constant dyadic covariates written for internal use to file "
                              "proj.n01.",
                              "", "Changing dyadic covariates written for internal use to file proj.zc01.",
                              "Missing information on changing dyadic covariates written for internal use to file "
                              "proj.nc01.",
                              "", "Times of composition change written for internal use ", "to file proj.dex", ""})),
            std::string::npos)
      << log_;

  // The internal files hold the data as read: the tie kept by code 7, the
  // missing flags with the diagonal, the structural flags.
  EXPECT_EQ(ReadWholeFile("proj.d02").substr(0, 17), " 0  1  0  0  0 \r\n");
  // One digit per pair and one line per sending actor. Row 2 reads 01100: the second digit is the
  // diagonal, the third the missing value at (2,3).
  EXPECT_EQ(ReadWholeFile("proj.m02"), "10000\r\n01100\r\n00100\r\n00010\r\n00001\r\n");
  // The diagonal is set in the structural flags as well. Apart from it, rows 1 and 3 show the
  // structural zeros between actors 1 and 3, and row 5 starts with the structural one at (5,1).
  EXPECT_EQ(ReadWholeFile("proj.s03"), "10100\r\n01000\r\n10100\r\n00010\r\n10001\r\n");
  EXPECT_EQ(ReadWholeFile("proj.dav").substr(0, 11), " -1.5000 \r\n");
  EXPECT_EQ(ReadWholeFile("proj.mav"), "0\r\n0\r\n1\r\n0\r\n0\r\n");
  // Skips the first line, that of actor 1, and compares the 20 characters of the second: two times
  // of nine places each, and blank and line end included in the count.
  EXPECT_EQ(ReadWholeFile("proj.dex").substr(ReadWholeFile("proj.dex").find("\r\n") + 2, 20),
            "  1.3000   2.5000 \r\n");
  for (const char* name : {"proj.d01", "proj.d03", "proj.m01", "proj.s01", "proj.dac", "proj.mac", "proj.z01",
                           "proj.n01", "proj.zc01", "proj.nc01"}) {
    // Only the existence of these files is checked here; their contents are not compared in this
    // test.
    EXPECT_TRUE(std::filesystem::exists(name)) << name;
  }
}

// --- Section @1 -------------------------------------------------------------------

struct GeneralCase {
  // One refused set of counts. The stops are listed in the order in which they are raised, without
  // the fixed sentence that Box adds.
  const char* title;
  InFile in;
  std::vector<std::string> out_lines;  // consecutive lines of the primary output
  std::vector<std::string> stops;
};

TEST_F(BasicInformationTest, LimitsOfSectionOne) {
  // Takes the change as a function so that each case shows only the counts it alters. The three
  // network files it names are not written to disk; the cases must stop on the counts before any
  // of them is opened.
  const auto with = [](auto change) {
    InFile in;
    in.networks = NetworkLines({"x1.dat", "x2.dat", "x3.dat"});
    change(in);
    return in;
  };
  // Each stop names the file, and the line of the count where one count is refused.
  const std::vector<GeneralCase> cases = {
      {"M = 100", with([](InFile& in) { in.M = 100; }),
       {"100 observations is not implemented in ReadPDefinition."}, {"Error in proj.IN, line 2: Too many observations."}},
      {"n = 901", with([](InFile& in) { in.n = 901; }),
       {"The number of actors is larger than constant nmax defined in unit EIGHT."},
       {"Error in proj.IN, line 3: Too many actors.", "Error in proj.IN, line 3: Too many actors."}},
      {"n = 2", with([](InFile& in) { in.n = 2; }),
       {"Only 2 actors; this makes no sense - try another tool for data analysis."}, {"Error in proj.IN, line 3: Not enough actors."}},
      {"no network", with([](InFile& in) { in.network_variables = 0; }),
       {"no dependent network variable; this makes no sense - try another tool for data analysis."},
       {"Error in proj.IN, line 4: No network variable."}},
      {"two networks", with([](InFile& in) { in.network_variables = 2; }),
       {"2 dependent network variables; TAVRO 2.4c (28-dec-06) can only analyze one."},
       {"Error in proj.IN, line 4: Too many network variables."}},
      {"negative", with([](InFile& in) { in.Z = -1; }),
       {"-1 constant dyadic covariates,", "0 exogenous changing dyadic covariates,",
        "One of these numbers is negative, this is not allowed."},
       {"Error in proj.IN, line 8: Misspecification of basic model codes"}},
      {"6 + 5 dyadic", with([](InFile& in) { in.Z = 6; in.Zc = 5; }),
       {"The input file specifies too many dyadic covariates:", "The numbers are indicated as nzz = 6 and nzzc = 5,",
        "but the maximum total number is nzzmax = 10.", "Change your input file or recompile TAVRO",
        "with nzzmax in S_Dat at a higher value."},
       {"Error in proj.IN: Too many dyadic covariates"}},
      {"changing actor covariate, 2 waves", with([](InFile& in) { in.M = 2; in.V = 1; }),
       {"Error reading basic information file:", "Only 2 observations, but 1 exogenous changing actor covariates.",
        "Exogenous changing covariates are meaningless for less than 3 observation moments.",
        "Change this data specification to constant actor covariates."},
       {"Error in proj.IN: Error in basic information file."}},
      {"changing dyadic covariate, 2 waves", with([](InFile& in) { in.M = 2; in.Zc = 1; }),
       {"Error reading basic information file:", "Only 2 observations, but 1 exogenous changing dyadic covariates.",
        "Exogenous changing covariates are meaningless for less than 3 observation moments.",
        "Change this data specification to constant dyadic covariates."},
       {"Error in proj.IN: Error in basic information file."}},
      // Counts that would index past the tables are refused before any use.
      {"no wave", with([](InFile& in) { in.M = 0; }),
       {"0 observations; at least one observation is needed."}, {"Error in proj.IN, line 2: No observations in section @1."}},
      {"21 actor variables", with([](InFile& in) { in.B = 15; in.V = 6; }),
       {"The input file specifies too many actor variables:",
        "The numbers are indicated as 15 dependent actor variables and 6 exogenous changing actor covariates,",
        "but the maximum total number is nzmax = 20."},
       {"Error in proj.IN: Too many individual variables in section @1."}},
      {"every limit at once", with([](InFile& in) { in.M = 100; in.n = 2; in.network_variables = 3; }),
       {"Only 2 actors; this makes no sense - try another tool for data analysis."},
       {"Error in proj.IN, line 2: Too many observations.", "Error in proj.IN, line 3: Not enough actors.",
        "Error in proj.IN, line 4: Too many network variables."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    ui_.messages.clear();
    Run(c.in);
    std::string block;
    for (const auto& line : c.out_lines) block += line + "\r\n";
    ExpectOut(block);
    // The list is built by hand because ExpectStops takes its messages written out at the call,
    // while these come from a vector. It leaves error_ unchecked.
    std::vector<std::string> expected;
    for (const auto& stop : c.stops) expected.push_back(Box(stop));
    EXPECT_EQ(ui_.messages, expected);
    // Nothing after the counts was read.
    ExpectNoOut("Reading network variables.");
  }
}

// The counterpart of the test above, with each limit met exactly: 99 waves, 6 + 4 = 10 dyadic
// covariates and 10 + 10 = 20 actor variables in the first project, 900 actors in the second. The
// second has its own record because a matrix of that size is not needed here and the two limits
// are independent.
TEST_F(BasicInformationTest, LimitsJustInsideAreAccepted) {
  InFile many;
  many.M = 99;
  many.n = 10;
  many.Z = 6;
  many.Zc = 4;
  many.B = 10;
  many.V = 10;
  InFile large;
  large.M = 2;
  large.n = 900;
  for (InFile in : {many, large}) {
    SCOPED_TRACE(in.M);
    ui_.messages.clear();
    // The reading is made to end at the first data file. Its stop proves that the counts were
    // accepted, without any need to write 99 matrices or one of 900 actors.
    in.networks = "missing-file.dat\r\n";
    Run(in);
    // The counts pass; the reading stops at the first data file.
    ExpectStops({"Data file missing-file.dat is not found."});
    ExpectOut("Reading network variables.");
  }
}

TEST_F(BasicInformationTest, AWordAmongTheCountsIsAnInputError) {
  WriteWholeFile("proj.IN", "@1\r\n3\r\n\r\n5 [a blank line before a value is skipped]\r\n1\r\nnone\r\n0\r\n0\r\n0\r\n0\r\n0\r\n");
  RunOn("proj.IN");
  ExpectOut(JoinLines({"IOResult = 106", "Error in reading basic model codes (section @1 of proj.IN file)."}));
  // Standard error names the file, the line and what was found there.
  ExpectStops({"Misspecification of basic model codes. I/O error 106 (invalid numeric format) in file proj.IN, line 6: "
               "an integer was expected, found \"none\"."});
}

TEST_F(BasicInformationTest, AFileEndingAmongTheCountsIsAnInputError) {
  WriteWholeFile("proj.IN", "@1\r\n3\r\n5\r\n1\r\n");
  RunOn("proj.IN");
  ExpectOut(JoinLines({"IOResult = 100", "Error in reading basic model codes (section @1 of proj.IN file)."}));
  ExpectStops({"Misspecification of basic model codes. I/O error 100 (read beyond end of file) in file proj.IN, line 5: "
               "an integer was expected."});
}

TEST_F(BasicInformationTest, SectionTagsAndComments) {
  // A comment in front of the first tag on its line; more digits after the
  // tag's first digit; a blank line before a count; blank lines between the
  // sections.
  InFile in = WriteNetworkProject();
  std::string text = in.Text();
  // Replaces the whole first line: the part of the text after its line end is kept and a new
  // beginning put before it. The comment holds "@9" and a bare "@", which would be taken for tags
  // if brackets were not skipped first.
  text = "[project notes, with @ signs @9 inside] @1.0 [general information]\r\n\r\n" +
         text.substr(text.find("\r\n") + 2);
  // 18 is the length of "@2 [network files]", so exactly the old tag and its remark are replaced.
  // Of "@2.1.3" only the digit straight after the sign selects the section.
  text.replace(text.find("@2 [network files]"), 18, "@2.1.3 [network files]");
  WriteWholeFile("proj.IN", text);
  RunOn("proj.IN");
  EXPECT_FALSE(error_) << out_;
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_EQ(spec_.NumberOfWaves, 3);
  EXPECT_EQ(spec_.NumberOfActors, 5);
}

// The second text does hold "@1", but inside a bracket that is not closed before the file ends, so
// it is part of a comment and no tag is found. Callers must look at error_ here, because no
// message is raised.
TEST_F(BasicInformationTest, FilesWithoutASectionTag) {
  for (const std::string& text : {std::string("3\r\n5\r\n"), std::string("[a comment that is never closed @1\r\n3\r\n")}) {
    WriteWholeFile("proj.IN", text);
    RunOn("proj.IN");
    ExpectOut(JoinLines({"Read basic information file proj.IN.",
                     "A TAVRO 2 section cannot be read from basic information file.",
                     "This file does not have TAVRO 2 format."}));
    EXPECT_NE(log_.find("Basic information file does not have TAVRO 2 format.\r\n"), std::string::npos);
    // A format failure ends the reading without the fatal stop.
    EXPECT_TRUE(error_);
    EXPECT_TRUE(ui_.messages.empty());
  }
}

TEST_F(BasicInformationTest, UnexpectedSections) {
  // The line number is worked out from the text instead of being written down, so that a change to
  // the layout of InFile does not break these cases.
  struct Case {
    const char* title;
    std::string text;
    std::string line;
    std::string tag;  // the tag refused, whose line the stop names
  };
  InFile in = WriteNetworkProject();
  // The valid project is the base of most cases, each of which puts something in front of it or
  // changes one tag in it.
  const std::string good = in.Text();
  InFile with_covariate = in;
  with_covariate.F = 1;
  with_covariate.constant = "cov.dat\r\n1\r\n\r\nage\r\n";
  // The leftover tag of an empty section stands where @4 is expected.
  std::string leftover = with_covariate.Text();
  // B is still 0, so the reader goes on from @2 to the next section with a count, which is @4. An
  // @3 tag with nothing to announce is therefore refused and not skipped.
  leftover.insert(leftover.find("\r\n@4"), "\r\n@3 [no dependent actor variables]\r\n");
  // A section number is read as one digit; where none follows the sign the report shows 0, as for
  // "@x" and for a tag that ends its line. In the last case brackets hide @1 and @2 although they
  // stretch over three lines, and the @3 behind the closing bracket is the first tag that counts.
  const std::vector<Case> cases = {
      {"first tag", "@2\r\n" + good, "Unexpected section encountered: @2 instead of @1 (general information).", "@2"},
      {"network tag", [&] {
         std::string text = good;
         // Two characters are replaced, the sign and its digit, so the remark and all line numbers
         // stay as they were.
         text.replace(text.find("@2 [network files]"), 2, "@x");
         return text;
       }(),
       "Unexpected section encountered: @0 instead of @2 (network files).", "@x"},
      {"leftover tag", leftover, "Unexpected section encountered: @3 instead of @4 (constant actor covariates).",
       "@3 [no dependent"},
      // A tag that ends its line gives no number; the line after it is read
      // as the section's first line, not as its number.
      {"tag at a line end", "@\r\n1\r\n" + good, "Unexpected section encountered: @0 instead of @1 (general information).",
       "@"},
      // A comment runs over line ends and hides the tags in it; the tag
      // after it on its last line counts.
      {"comment over lines", "[notes\r\n@1 and\r\n@2] @3\r\n" + good,
       "Unexpected section encountered: @3 instead of @1 (general information).", "@2] @3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    ui_.messages.clear();
    WriteWholeFile("proj.IN", c.text);
    RunOn("proj.IN");
    ExpectOut(c.line + "\r\n");
    // Finds the first place where the tag's text occurs, so each tag given must not occur earlier
    // in its own file. This is why some of them include a few characters of what surrounds them.
    const std::size_t tag = c.text.find(c.tag);
    const auto tag_line = std::count(c.text.begin(), c.text.begin() + static_cast<std::ptrdiff_t>(tag), '\n') + 1;
    ExpectStops({"Error in proj.IN, line " + std::to_string(tag_line) + ": Unexpected section."});
  }
}

// The count doubles as a choice: any value from 1 on means one file, and 2 selects another
// treatment of actors who are absent. The report therefore speaks of one file in both cases.
TEST_F(BasicInformationTest, CompositionChangeCodes) {
  InFile in = WriteNetworkProject();
  in.C = 2;
  in.composition = "comp.dat\r\n";
  WriteWholeFile("comp.dat", "0 0 3 1\n0 0 3 1\n0 0 3 1\n0 0 3 1\n0 0 3 1\n");
  Run(in);
  EXPECT_FALSE(error_) << out_;
  const std::string stars(72, '*');
  ExpectOut(JoinLines({"1 file with times of composition change:", "  undocumented option 2.", "", stars,
                   "  Attention !!", "  The undocumented option 2 for compostion change was chosen.",
                   "  In this specification, the values of the joiners before joining",
                   "  are replaced by the value 0 (no relation), and the values of the",
                   "  leavers after leaving are treated as regular missing data.",
                   "  Missing values are not used in the estimation procedure, but during",
                   "  simulation the missing actors are allowed to make changes, thereby",
                   "  influencing the evolutionary process. Contrary to regular missings,",
                   "  joiners and leavers are only partly present: only after/before they",
                   "  joined/left, respectively.", stars, ""}));
  EXPECT_NE(log_.find(JoinLines({"1 file with times of composition change:", "  undocumented option 2.", ""})),
            std::string::npos);
  // Both options set CompositionChange and leave Cconditional false, so these two fields do not
  // tell them apart. The number itself is what the record keeps in CompositionChangeCode for
  // option 1.
  EXPECT_TRUE(spec_.CompositionChange);
  EXPECT_FALSE(spec_.Cconditional);
}

// The composition file named does not exist, so opening it would stop the run. That error_ stays
// false shows it was left alone, and both fields about composition must be off although the count
// was 1.
TEST_F(BasicInformationTest, CompositionChangeWithOneWaveIsIgnored) {
  WriteWholeFile("net1.dat", kNet1);
  InFile in;
  in.M = 1;
  in.C = 1;
  in.networks = NetworkLines({"net1.dat"});
  in.composition = "never-read.dat\r\n";
  Run(in);
  ASSERT_FALSE(error_) << out_;
  ExpectOut(JoinLines({"1 file with times of composition change.", "",
                   "With only 1 observation, the file with times of composition change is ignored.",
                   "Increase the number of observations in order to use this file."}));
  ExpectOut(JoinLines({"Reading digraph file for the  network variable:", "", "File net1.dat contains network data."}));
  ExpectOut("No missing data.\r\n");
  ExpectNoOut("Reading file with times of composition change.");
  EXPECT_EQ(log_.find("Times of composition change"), std::string::npos);
  EXPECT_FALSE(spec_.CompositionChange);
  EXPECT_FALSE(spec_.Cconditional);
  // One observation leaves no period to simulate between, and the record switches to other
  // settings: Continuous becomes true, with its own initial gain and number of iterations in phase
  // 3. With three waves Continuous is false, as the full project shows.
  EXPECT_TRUE(spec_.Continuous);
  EXPECT_DOUBLE_EQ(spec_.InitialGain, 0.01);
  EXPECT_EQ(spec_.Phase3Iterations, 500);
}

// --- Files that are missing or cannot be read ---------------------------------------

TEST_F(BasicInformationTest, MissingBasicInformationFile) {
  // No file at all, and a folder in the file's place.
  std::filesystem::create_directory("folder.IN");
  // A folder can be found by its name but not read as a text, so testing only whether the name
  // exists would let it through. Both names must end in the same report.
  for (const std::string name : {"nothing.IN", "folder.IN"}) {
    SCOPED_TRACE(name);
    ui_.messages.clear();
    RunOn(name);
    // Compares the complete report, not a part of it, which shows that nothing else is written
    // once the file cannot be opened.
    EXPECT_EQ(out_, JoinLines({"", "", "@1", "Data input.", "===========", "",
                               "Basic information file with name <<" + name + ">> cannot be opened.", "",
                               "No basic information file.", "This is an error.", "Program terminated.", "",
                               "Depending on the type of error, the file proj.log",
                               "may contain some extra information for error diagnosis.", ""}));
    ExpectStops({"No basic information file."});
  }
}

TEST_F(BasicInformationTest, MissingDataFiles) {
  InFile in = WriteNetworkProject();
  // The first file is good and only the second is absent, so the check has to be made for every
  // file and not just for the first.
  in.networks = NetworkLines({"net1.dat", "absent.dat", "net3.dat"});
  Run(in);
  ExpectOut("There is no file in the current directory with name absent.dat.\r\n");
  ExpectStops({"Data file absent.dat is not found."});

  ui_.messages.clear();
  // An empty line in the place of a file name gets its own line in the report. The stop still uses
  // the general sentence, and with an empty name in its middle two blanks come together there.
  in.networks = NetworkLines({"net1.dat", "", "net3.dat"});
  Run(in);
  ExpectOut("There is no data file name in the basic information file.\r\n");
  ExpectStops({"Data file  is not found."});
}

TEST_F(BasicInformationTest, DataFileNamesIgnoreLetterCase) {
  InFile in = WriteNetworkProject();
  in.networks = NetworkLines({"NET1.DAT", "Net2.dat", "net3.dat"});
  Run(in);
  EXPECT_FALSE(error_) << out_;
  // Takes both files to get right: the second wave has 7 for this pair and the tie it repeats
  // comes from the first, and both are named with letters of another case.
  EXPECT_EQ(ObservedTieValue(1, 2, 2), 1);
}

struct UnreadableCase {
  const char* file;
  std::string content;
  int line;
};

// A good project is written for each case and one file is then spoilt, so the position of the bad
// value is the only thing that differs. Network files and the periods of the composition file take
// whole numbers only, which is why 1.5 and 0.5 are refused there; the data files of the other
// kinds fail on letters, a comma or a lone minus sign.
TEST_F(BasicInformationTest, AValueThatCannotBeReadStopsWithFileAndLine) {
  const std::vector<UnreadableCase> cases = {
      {"net1.dat", "$ comment lines are not data\n" + std::string(kNet1), 1},
      {"net2.dat", "0 7 0 0 0\n1 0 9 0 0\n0 0 x 1 0\n0 0 1 0 3\n1 0 0 0 0\n", 3},
      {"net3.dat", "0 1 0 0 0\n1 0 1 0 0\n0 0 0 1 0\n0 0 1 0 0\n1.5 0 0 0 0\n", 5},
      {"beh.dat", "0 1 2\n1 1 2\n2 9 3\nthree 3 3\n1 2 2\n", 4},
      {"cov.dat", "1\n2\n99\n4\n3a\n", 5},
      {"chg.dat", "1 2\n3 4,5\n5 6\n7 8\n9 10\n", 2},
      {"dyad.dat", "0 3 2 -9 0\n1 0 one 1 1\n2 1 0 1 1\n1 1 1 0 1\n0 1 1 1 0\n", 2},
      {"cd2.dat", "0 2 2 2 2\n2 0 2 2 2\n2 2 0 2 2\n2 2 2 0 -9\n2 2 2 2 -\n", 5},
      {"comp.dat", "0 0 3 1\n1 0.3 2 0.5\n0 0 3 1\n0 0 3 1\n0.5 0 3 1\n", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ui_.messages.clear();
    const InFile in = WriteFullProject();
    WriteWholeFile(c.file, c.content);
    Run(in);
    // The expected text ends at the colon. What follows it, the description of the value found, is
    // left open here; the file and the line are what this test is about.
    ExpectOut("\r\nIOResult = 106\r\nI/O error 106 (invalid numeric format) in file " + std::string(c.file) +
              ", line " + std::to_string(c.line) + ": ");
    ExpectStops({"Problems reading file " + std::string(c.file) + " at line " + std::to_string(c.line) + "."});
  }
}

TEST_F(BasicInformationTest, AnUnreadableCountLineStopsWithFileAndLine) {
  InFile in = WriteFullProject();
  in.constant = "cov.dat\r\none [number of covariates in this file]\r\n99\r\nage\r\n";
  Run(in);
  // @1 with its counts (10 lines), a blank line, @2 with three waves and the
  // name (11), a blank line, @3 (4), a blank line, @4 and the file name: the
  // count line is line 31.
  const int line = 31;
  ExpectOut("I/O error 106 (invalid numeric format) in file proj.IN, line " + std::to_string(line) +
            ": the number of variables of covariate data file cov.dat was expected");
  ExpectStops({"Problems reading file proj.IN at line " + std::to_string(line) + "."});
}

// The lines must follow one another in the report, while the stop is the single message expected
// for the run.
struct EarlyEndCase {
  const char* file;
  std::string content;
  std::vector<std::string> out_lines;
  std::string stop;
};

// The file and the part that is absent decide the wording, so each kind of file has its own case.
// The number of the line is always one that helps to find the place, but it is not the same place
// for all kinds.
TEST_F(BasicInformationTest, FilesThatEndEarly) {
  const std::vector<EarlyEndCase> cases = {
      {"net3.dat", "0 1 10 0 0\n1 0 1 0 0\n10 0 0 1 0\n0 0 1 0 0\n",
       {"IOResult = 0", "Problems with reading file net3.dat starting at element (5, 1) .",
        "(This may have to do with the number of actors, given as 5.)", "File net3.dat: its values end on line 4."},
       "Problems reading file net3.dat: its values end on line 4."},
      // A matrix short of its very last value is refused as well, at the
      // row that is short.
      {"net1.dat", "0 1 0 0 2\n1 0 1 0 0\n0 0 0 1 0\n0 0 1 0 1\n1 0 0 0\n",
       {"Most lines of file net1.dat hold the 5 values of one row, but line 5 holds 4.",
        "Every row must hold one value for each of the 5 actors."},
       "File net1.dat does not fit 5 actors: line 5 holds 4 values."},
      // Without rows on lines the matrix ends at its last value.
      {"net1.dat", "0 1 0 0 2 1 0 1 0 0 0 0 0 1 0 0 0 1 0 1 1 0 0 0\n",
       {"Problems with reading file net1.dat starting at element (5, 5) .",
        "(This may have to do with the number of actors, given as 5.)", "File net1.dat: its values end on line 1."},
       "Problems reading file net1.dat: its values end on line 1."},
      // M - 1 values per line: the first line is already short of a value.
      {"beh.dat", "0 1\n1 1\n2 9\n3 3\n1 2\n",
       {"IOResult = 106", "I/O error 106 (invalid numeric format) in file beh.dat, line 1: "
                          "the line holds fewer values than expected (3 on every line)"},
       "Problems reading file beh.dat at line 1."},
      // Short of the last value of the last actor: the file has ended.
      {"beh.dat", "0 1 2\n1 1 2\n2 9 3\n3 3 3\n1 2\n",
       {"", "Unexpected end of file beh.dat after line 5, observation 3:", "either the number of actors is too small, or",
        "the number of observations for each actor on drink does not equal 3,",
        "i.e., the number of columns in beh.dat is not equal to 3."},
       "Unexpected end of file beh.dat"},
      {"cov.dat", "1\n2\n99\n4\n",
       {"Unexpected end of file cov.dat after line 5, variable 1, each line giving 1 variables."},
       "Unexpected end of file cov.dat"},
      {"chg.dat", "1 2\n3 4\n5 6\n7 8\n9\n",
       {"", "Unexpected end of file chg.dat after line 5, observation 2:",
        "either the number of actors is too small, or",
        "the number of observations for each actor on money does not equal 2,",
        "i.e., the number of columns in chg.dat is not equal to 2."},
       "Unexpected end of file chg.dat"},
      {"dyad.dat", "0 3 2 -9 0\n1 0 1 1 1\n2 1 0 1 1\n",
       {"", "Unexpected end of file dyad.dat at value 1 on line 4.", "The file must hold 5 lines of 5 values."},
       "Unexpected end of file dyad.dat at line 4."},
      {"comp.dat", "0 0 3 1\n1 0.3 2 0.5\n0 0 3 1\n0 0 3\n",
       {"Unexpected end of file comp.dat at line 4.", "The file must hold 5 lines of four numbers."},
       "Unexpected end of file comp.dat at line 4."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ExpectFileRefused(c.file, c.content, c.out_lines, c.stop);
  }
}

// A line short of a value, made up by a later line, would shift every later
// value to another actor or variable: the reading stops at the short line.
TEST_F(BasicInformationTest, ALineThatEndsEarlyStopsWithFileAndLine) {
  // The values per line are those declared: the number of covariates for the constant file, M for
  // behaviour and M - 1 for a changing covariate.
  struct Case {
    const char* file;
    std::string content;
    int line;
    int values_per_line;
  };
  const std::vector<Case> cases = {
      {"cov.dat", "30 1\n40\n2 50 1\n35 2\n60 1\n", 2, 2},
      {"beh.dat", "0 1 2\n1 1\n2 2 9 3\n3 3 3\n1 2 2\n", 2, 3},
      {"chg.dat", "1\n2 3 4\n5 6\n7 8\n9 10\n", 1, 2},
      // Blank lines between actors are no values missing.
      {"chg.dat", "1 2\n\n3\n4 5 6\n7 8\n9 10\n", 3, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file + std::string(" line ") + std::to_string(c.line));
    ui_.messages.clear();
    InFile in = WriteFullProject();
    // Two covariates in one file: age and sex.
    in.constant = "cov.dat\r\n2 [number of covariates in this file; names follow:]\r\n99\r\nage\r\n99\r\nsex\r\n";
    // The section now declares two covariates, so the one-column file from WriteFullProject would
    // itself be short and stop the run before the other files are reached. This good version comes
    // first and the case's own file after it, since one case replaces cov.dat.
    WriteWholeFile("cov.dat", "30 1\n40 2\n45 1\n35 2\n60 1\n");
    WriteWholeFile(c.file, c.content);
    Run(in);
    ExpectOut("\r\nIOResult = 106\r\nI/O error 106 (invalid numeric format) in file " + std::string(c.file) +
              ", line " + std::to_string(c.line) + ": the line holds fewer values than expected (" +
              std::to_string(c.values_per_line) + " on every line)");
    ExpectStops({"Problems reading file " + std::string(c.file) + " at line " + std::to_string(c.line) + "."});
  }
}

// A file that holds values in another layout than declared (a column too
// many, a row too long or too short) would put every later value on another
// pair or actor: the reading stops, naming the file and line.
TEST_F(BasicInformationTest, DataThatDoNotFitTheActorsAreRefused) {
  // These files are refused and not read in part, because the values after the first surplus or
  // absent one would all belong to other pairs.
  struct Case {
    const char* title;
    const char* file;
    std::string content;
    std::vector<std::string> out_lines;
    std::string stop;
  };
  // Six rows of six for a project of five actors. It has enough values for a 5 x 5 matrix, so a
  // reader that just took the first 25 would accept it and place the value after each row's fifth
  // in the next row.
  const std::string six_by_six = "0 1 0 0 1 0\n1 0 1 0 0 0\n0 0 0 1 0 0\n0 0 1 0 1 0\n1 0 0 0 0 1\n0 0 0 0 1 0\n";
  const std::vector<Case> cases = {
      {"a column too many", "net1.dat", six_by_six,
       {"File net1.dat holds 36 values, more than the 5 x 5 = 25 of 5 actors.",
        "Line 1 of file net1.dat holds 6 values instead of 5, one for each actor."},
       "File net1.dat does not fit 5 actors: line 1 holds 6 values."},
      {"a row too long", "net2.dat", "0 7 0 0 0\n1 0 9 0 0 1\n0 0 0 1 0\n0 0 1 0 3\n1 0 0 0 0\n",
       {"Most lines of file net2.dat hold the 5 values of one row, but line 2 holds 6.",
        "Every row must hold one value for each of the 5 actors."},
       "File net2.dat does not fit 5 actors: line 2 holds 6 values."},
      {"a row short, the next long", "net3.dat", "0 1 10 0 0\n1 0 1 0\n10 0 0 1 0 0\n0 0 1 0 0\n11 0 0 0 0\n",
       {"Most lines of file net3.dat hold the 5 values of one row, but line 2 holds 4."},
       "File net3.dat does not fit 5 actors: line 2 holds 4 values."},
      {"the first row too long, the next short", "net2.dat", "0 7 0 0 0 0\n1 0 9 0\n0 0 0 1 0\n0 0 1 0 3\n1 0 0 0 0\n",
       {"Most lines of file net2.dat hold the 5 values of one row, but line 1 holds 6."},
       "File net2.dat does not fit 5 actors: line 1 holds 6 values."},
      {"one line of values too many", "net1.dat", "0 1 0 0 2 1 0 1 0 0 0 0 0 1 0 0 0 1 0 1 1 0 0 0 0 1\n",
       {"File net1.dat holds 26 values, more than the 5 x 5 = 25 of 5 actors.",
        "Line 1 of file net1.dat holds 26 values instead of 5, one for each actor."},
       "File net1.dat does not fit 5 actors: line 1 holds 26 values."},
      {"two rows to a line, one value too many", "net1.dat",
       "0 1 0 0 2 1 0 1 0 0\n0 0 0 1 0 0 0 1 0 1\n1 0 0 0 0\n1\n",
       {"File net1.dat holds 26 values, more than the 5 x 5 = 25 of 5 actors.",
        "Line 1 of file net1.dat holds 10 values instead of 5, one for each actor."},
       "File net1.dat does not fit 5 actors: line 1 holds 10 values."},
      {"rows of five, one too many at the end", "net1.dat", "0 1 0 0 2\n1 0 1 0 0\n0 0 0 1 0\n0 0 1 0 1 1\n1 0 0 0\n",
       {"Most lines of file net1.dat hold the 5 values of one row, but line 4 holds 6."},
       "File net1.dat does not fit 5 actors: line 4 holds 6 values."},
      {"dyadic: a column too many", "dyad.dat", six_by_six,
       {"File dyad.dat holds 36 values, more than the 5 x 5 = 25 of 5 actors."},
       "File dyad.dat does not fit 5 actors: line 1 holds 6 values."},
      {"dyadic: a row too long", "dyad.dat", "0 3 2 -9 0\n1 0 1 1 1 1\n2 1 0 1 1\n1 1 1 0 1\n0 1 1 1 0\n",
       {"Most lines of file dyad.dat hold the 5 values of one row, but line 2 holds 6."},
       "File dyad.dat does not fit 5 actors: line 2 holds 6 values."},
      // The file ends early: the short row is named, not the end.
      {"changing dyadic: a row too short", "cd2.dat", "0 2 2 2 2\n2 0 2 2 2\n2 2 0 2\n2 2 2 0 -9\n2 2 2 2 0\n",
       {"Most lines of file cd2.dat hold the 5 values of one row, but line 3 holds 4."},
       "File cd2.dat does not fit 5 actors: line 3 holds 4 values."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    ExpectFileRefused(c.file, c.content, c.out_lines, c.stop);
  }
}

// Values after those that are read (whole rows after the matrix, values after
// an actor's own, lines after the last actor) are not read: a warning names
// the file and line, in the report and for standard error, and the values
// read are those declared.
TEST_F(BasicInformationTest, ValuesBeyondThoseReadAreNamedInAWarning) {
  // The warning is given without its beginning, since the report puts "Warning: " in front and the
  // list kept for standard error does not.
  struct Case {
    const char* title;
    const char* file;
    std::string content;
    std::string warning;  // empty: none
  };
  const std::vector<Case> cases = {
      {"a row after the matrix", "net1.dat", std::string(kNet1) + "1 1 1 1 1\n",
       "file net1.dat holds more than the 5 rows of 5 actors; its values from line 6 on are not read."},
      {"a value after the last row", "net1.dat", "0 1 0 0 2\n1 0 1 0 0\n0 0 0 1 0\n0 0 1 0 1\n1 0 0 0 0 1\n",
       "file net1.dat holds more than the 5 rows of 5 actors; its values from line 5 on are not read."},
      {"a row after a dyadic matrix", "dyad.dat", "0 3 2 -9 0\n1 0 1 1 1\n2 1 0 1 1\n1 1 1 0 1\n0 1 1 1 0\n1 1 1 1 1\n",
       "file dyad.dat holds more than the 5 rows of 5 actors; its values from line 6 on are not read."},
      {"a remark after the matrix", "net1.dat", std::string(kNet1) + "[five actors]\n", ""},
      {"a wave too many", "beh.dat", "0 1 2 4\n1 1 2 4\n2 9 3 4\n3 3 3 4\n1 2 2 4\n",
       "line 1 of file beh.dat holds 4 values; the first 3 of each line are read, the rest is not."},
      {"a variable too many, from line 3", "cov.dat", "1\n2\n99 5\n4 5\n3\n",
       "line 3 of file cov.dat holds 2 values; the first 1 of each line are read, the rest is not."},
      {"an actor too many", "chg.dat", "1 2\n3 4\n5 6\n7 8\n9 10\n\n11 12\n",
       "file chg.dat holds more lines than the 5 actors; its values from line 7 on are not read."},
      {"a number after the times", "comp.dat", "0 0 3 1\n1 0.3 2 0.5 2\n0 0 3 1\n0 0 3 1\n0 0 3 1\n",
       "line 2 of file comp.dat holds 5 values; the first 4 of each line are read, the rest is not."},
      {"a remark after the times", "comp.dat", "0 0 3 1 [stays]\n1 0.3 2 0.5\n0 0 3 1\n0 0 3 1\n0 0 3 1\n", ""},
      {"a number and a remark after the values", "beh.dat", "0 1 2\n1 1 2\n2 9 3 [new] 4 [wave]\n3 3 3\n1 2 2\n",
       "line 3 of file beh.dat holds 4 values; the first 3 of each line are read, the rest is not."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    ui_.messages.clear();
    const InFile in = WriteFullProject();
    WriteWholeFile(c.file, c.content);
    Run(in);
    // A warning must leave the run successful; the message box stays unused.
    EXPECT_FALSE(error_) << out_;
    EXPECT_TRUE(ui_.messages.empty());
    if (c.warning.empty()) {
      ExpectNoOut("Warning: ");
      // The case before one without a warning did leave one, so an empty list also shows that each
      // reading starts its warnings afresh.
      EXPECT_TRUE(DataWarnings().empty());
    } else {
      ExpectOut("\r\nWarning: " + c.warning + "\r\n");
      EXPECT_EQ(DataWarnings(), std::vector<std::string>{c.warning});
    }
    // The values declared are the ones read.
    EXPECT_EQ(ObservedTieValue(1, 2, 1), 1);
    // Compares known values from the network and the composition file, two of the kinds that some
    // cases lengthen, to show that the surplus was passed over and not read in place of something
    // else.
    EXPECT_EQ(ObservedTieValue(5, 1, 1), 1);
    EXPECT_DOUBLE_EQ(DataArrays.CompositionTimes[2].join, 1.3);
    EXPECT_DOUBLE_EQ(DataArrays.CompositionTimes[2].leave, 2.5);
  }
}

// A line of the composition file short of its times would take them from the
// next actor's line.
TEST_F(BasicInformationTest, ACompositionLineShortOfItsTimesStopsWithFileAndLine) {
  const InFile in = WriteFullProject();
  WriteWholeFile("comp.dat", "0 0 3 1\n1 0.3 2\n0.5 0 3 1\n0 0 3 1\n0 0 3 1\n0 0 3 1\n");
  Run(in);
  ExpectOut("I/O error 106 (invalid numeric format) in file comp.dat, line 2: "
            "the line holds fewer values than expected (4 on every line)");
  ExpectStops({"Problems reading file comp.dat at line 2."});
}

// --- Network files ----------------------------------------------------------------

TEST_F(BasicInformationTest, CodeListsAndTheirReport) {
  // One list of codes and what becomes of it, both in the report and in three stored values. The
  // report shows the codes as understood, so it differs from the line given when that holds
  // remarks.
  struct Case {
    std::string nonzero;
    std::string missing;
    std::string report;  // the line of pass 1 after the "File ..." line
    std::vector<int> ties_at_wave_1;  // values stored at (1,2), (1,5), (4,5)
  };
  // The three pairs that are looked up hold 1, 2 and 3 in this order, so the stored values spell
  // out which of these numbers the list took as ties.
  WriteWholeFile("codes.dat", "0 1 0 0 2\n1 0 1 0 0\n0 0 0 1 0\n0 0 1 0 3\n1 0 0 0 0\n");
  // A token must be a number as a whole: from "1-2 - 007" neither "1-2" nor "-" gives a code, and
  // 007 is read as 7. None of the pairs holds 7, which gives three zeros. The lists of ten are as
  // long as is allowed.
  const std::vector<Case> cases = {
      {"1 [code for tie]", "9 [code for missing]", "nonzero code is 1; missing code is 9.", {1, 0, 0}},
      {"1 2", " [code for missing]", "nonzero codes are 1,2; missing codes are .... (none).", {1, 1, 0}},
      // Numbers in a comment are not codes, and trailing blanks do no harm.
      {"1 [code 2 means a tie as well]", "[9 would be missing]  ", "nonzero code is 1; missing codes are .... (none).",
       {1, 0, 0}},
      {"[codes:] 2 [and] 3", "", "nonzero codes are 2,3; missing codes are .... (none).", {0, 1, 1}},
      // Ten codes and a comment: the comment is no eleventh code.
      {"1 2 3 4 5 6 7 8 9 10 [all ten]", "", "nonzero codes are 1,2,3,4,5,6,7,8,9,10; missing codes are .... (none).",
       {1, 1, 1}},
      {"1-2 - 007", "", "nonzero code is 7; missing codes are .... (none).", {0, 0, 0}},
      {"1 2 3 4 5 6 7 8 9 10", "", "nonzero codes are 1,2,3,4,5,6,7,8,9,10; missing codes are .... (none).",
       {1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nonzero);
    InFile in;
    in.M = 1;
    in.networks = "codes.dat\r\n" + c.nonzero + "\r\n" + c.missing + "\r\nfriendship\r\n";
    ui_.messages.clear();
    Run(in);
    EXPECT_FALSE(error_) << out_;
    ExpectOut("File codes.dat contains network data.\r\n" + c.report + "\r\n");
    EXPECT_EQ(ObservedTieValue(1, 2, 1), c.ties_at_wave_1[0]);
    EXPECT_EQ(ObservedTieValue(1, 5, 1), c.ties_at_wave_1[1]);
    EXPECT_EQ(ObservedTieValue(4, 5, 1), c.ties_at_wave_1[2]);
  }
}

// A line with nothing but a remark has no codes. The tie codes then fall back to the single code
// 1, with a notice in the report, whereas an empty list of missing codes is ordinary and means
// there are none.
TEST_F(BasicInformationTest, AnEmptyNonzeroListGivesTheDefaultCode) {
  InFile in = WriteNetworkProject();
  in.networks = NetworkLines({"net1.dat", "net2.dat", "net3.dat"}, "[no codes]", "9");
  Run(in);
  EXPECT_FALSE(error_) << out_;
  ExpectOut(JoinLines({"File net1.dat contains observation moment 1.",
                   "nonzero codes are .... (none)No valid codes for present ties for file net1.dat.",
                   "! Attention ! - Default dichotomization is used:", "Positive code is 1.", "; missing code is 9."}));
  EXPECT_EQ(ObservedTieValue(1, 2, 1), 1);
  EXPECT_EQ(ObservedTieValue(1, 5, 1), 0);  // 2 is no tie under the default code
}

TEST_F(BasicInformationTest, TooManyCodes) {
  // Eleven codes; and ten codes followed by a character that is not a code
  // character, which counts as a further (invalid) token.
  for (const std::string& line : {std::string("1 2 3 4 5 6 7 8 9 10 11"), std::string("1 2 3 4 5 6 7 8 9 10 ")}) {
    SCOPED_TRACE(line);
    ui_.messages.clear();
    InFile in = WriteNetworkProject();
    // The long list is given as the missing codes, with one plain tie code before it, so the
    // message must name the kind it was reading.
    in.networks = NetworkLines({"net1.dat", "net2.dat", "net3.dat"}, "1", line);
    Run(in);
    ExpectOut("; Too many codes of kind missing in this file (maximum is onemax = 10).\r\n");
    // The stop names the code line: two lines after the first file's name.
    const std::string text = in.Text();
    const auto name_line = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(text.find("net1.dat")), '\n') + 1;
    ExpectStops({"Error in proj.IN, line " + std::to_string(name_line + 2) + ": Too many codes in .IN file."});
  }
}

// A value cannot be a tie and unknown by the same code, so the reading stops. The comparison
// covers one-digit codes only; the second half of the test, with 12 in both lists, is accepted and
// such a value is stored as a tie that is also flagged missing.
TEST_F(BasicInformationTest, DuplicateCodes) {
  InFile in = WriteNetworkProject();
  in.networks = NetworkLines({"net1.dat", "net2.dat", "net3.dat"}, "1 3", "3");
  Run(in);
  ExpectOut(JoinLines({"nonzero codes are 1,3; missing code is 3.", "Code 3 is given as a nonzero and also as a missing code.",
                   "This is meaningless."}));
  // The stop names the line of the missing codes, two after the file's name.
  const std::string text = in.Text();
  const auto name_line = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(text.find("net1.dat")), '\n') + 1;
  ExpectStops({"Error in proj.IN, line " + std::to_string(name_line + 2) + ": Duplicate use of codes."});

  // Codes outside 0..9 are not compared.
  ui_.messages.clear();
  in.networks = NetworkLines({"net1.dat", "net2.dat", "net3.dat"}, "1 12", "12");
  Run(in);
  EXPECT_FALSE(error_) << out_;
}

// The sign comes from the list of codes: with -1 among the tie codes, negative values are ties of
// value -1 and the degrees are listed separately for each sign. For actor 3, who has no negative
// tie in either direction, the negative lists show 0.
TEST_F(BasicInformationTest, SignedNetworks) {
  WriteWholeFile("s1.dat", "0 -1 1 0\n1 0 0 -1\n0 0 0 1\n-1 1 0 0\n");
  WriteWholeFile("s2.dat", "0 -1 1 0\n1 0 0 0\n0 0 0 1\n-1 1 0 0\n");
  InFile in = TwoWaves(4, "s1.dat", "s2.dat", "1 -1", "");
  Run(in);
  ASSERT_FALSE(error_) << out_;
  EXPECT_TRUE(spec_.SignedNetwork);
  EXPECT_EQ(spec_.MinTieValue, -1);
  EXPECT_EQ(spec_.MaxTieValue, 1);
  EXPECT_EQ(ObservedTieValue(1, 2, 1), -1);
  ExpectOut(JoinLines({"nonzero codes are 1,-1; missing codes are .... (none).", "The data files contain negative numbers,",
                   "and are interpreted as signed graphs.", "",
                   "For file s1.dat, degree distributions are as follows:", "Nodes", "  1  2  3  4",
                   "in-degrees positive", "  1  1  1  1", "in-degrees negative", "  1  1  0  1",
                   "out-degrees positive", "  1  1  1  1", "out-degrees negative", "  1  1  0  1"}));

  // Without -1 among the codes the negative values are no ties, and the
  // network is not signed.
  in.networks = NetworkLines({"s1.dat", "s2.dat"}, "1", "");
  // The same record is used again without being reset, so the fields must go back from the signed
  // setting to the plain one. The files are unchanged and their -1 values now count as no tie.
  Run(in);
  ASSERT_FALSE(error_) << out_;
  EXPECT_FALSE(spec_.SignedNetwork);
  EXPECT_EQ(spec_.MinTieValue, 0);
  EXPECT_EQ(ObservedTieValue(1, 2, 1), 0);
  ExpectNoOut("The data files contain negative numbers,");
}

// Every value of three signed observations, stored as its codes say: a tie
// code gives the sign, 10 and 11 (no tie codes here) a structural zero and
// one, 7 from the second observation on the previous observation's value,
// and a missing code a missing flag, also on a value that is a tie code or
// structural as well. The values are checked against those worked out here
// from the matrices, and the report counts them.
TEST_F(BasicInformationTest, EveryValueOfTheNetworkFilesIsStoredAsItsCodesSay) {
  // The first index is the observation. The matrices bring the codes together over time: pair
  // (2,3) is 11, 11 and then 7, and ends as a tie without the structural flag, since 7 repeats the
  // value and not the flag. Pair (2,4) is 9, 9 and then 7, and ends as no tie without the missing
  // flag.
  const std::vector<std::vector<std::vector<int>>> waves = {
      {{0, 1, -1, 12, 10, 5}, {1, 0, 11, 9, 0, -9}, {-1, 12, 0, 1, 10, 0}, {0, 1, 1, 0, 11, 9},
       {1, 0, 0, -1, 0, 7}, {12, 1, 0, 0, 1, 0}},
      {{0, 7, 7, 7, 10, 0}, {7, 0, 11, 9, 7, 1}, {7, 7, 0, -1, 10, 12}, {1, 7, 0, 0, 11, 9},
       {-1, 7, 1, 7, 0, 7}, {7, 7, 12, 0, 1, 0}},
      {{0, 7, 0, 7, -1, 7}, {1, 0, 7, 7, 7, 7}, {7, 0, 0, 7, 10, 7}, {7, 12, 7, 0, 7, 7},
       {7, 7, 7, 7, 0, -1}, {7, 7, 7, 11, 7, 0}},
  };
  const std::vector<int> tie_codes = {1, -1, 12};
  // 12 is in both lists on purpose. A pair with this value must get a tie and the missing flag
  // together.
  const std::vector<int> missing_codes = {9, -9, 12};
  const auto is = [](const std::vector<int>& codes, int x) {
    for (int code : codes) {
      if (code == x) return true;
    }
    return false;
  };
  const int n = 6;
  const int M = 3;
  std::vector<std::string> files;
  for (int m = 1; m <= M; ++m) {
    std::string text;
    for (const auto& row : waves[static_cast<std::size_t>(m - 1)]) {
      for (int x : row) text += std::to_string(x) + " ";
      text += "\n";
    }
    files.push_back("w" + std::to_string(m) + ".dat");
    WriteWholeFile(files.back(), text);
  }
  InFile in;
  in.M = M;
  in.n = n;
  in.networks = NetworkLines({files[0], files[1], files[2]}, "1 -1 12 [ties]", "9 -9 12 [missing]");
  Run(in);
  ASSERT_FALSE(error_) << out_;
  EXPECT_TRUE(spec_.SignedNetwork);

  // Sized one more than n so that the indices can start at 1 like those of the arrays under test.
  // It is all zero before the first observation and only matters from the second on.
  std::vector<std::vector<int>> previous(n + 1, std::vector<int>(n + 1, 0));
  for (int m = 1; m <= M; ++m) {
    std::vector<std::vector<int>> tie(n + 1, std::vector<int>(n + 1, 0));
    int missing = 0;
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) {
        SCOPED_TRACE("observation " + std::to_string(m) + ", pair " + std::to_string(i) + " " + std::to_string(j));
        const int x = waves[static_cast<std::size_t>(m - 1)][static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
        bool structural = false;
        if (i != j) {
          // The order of these conditions is part of the rule: a number listed as a tie code is a
          // tie even if it would otherwise have a fixed meaning. Only after that do 10 and 11, and
          // then 7, get theirs.
          if (is(tie_codes, x)) {
            tie[i][j] = x > 0 ? 1 : -1;
          } else if (x == 10 || x == 11) {
            structural = true;
            tie[i][j] = x == 11 ? 1 : 0;
          } else if (x == 7 && m >= 2) {
            // Takes the value worked out for the previous observation, which may itself be a
            // repeated one. A 7 in the third observation can thus reach back to the first, and a
            // negative tie stays negative.
            tie[i][j] = previous[i][j];
          }
        }
        // Worked out apart from the tie value, because the missing flag does not replace it. The
        // diagonal is flagged as well but left out of the count on the next line.
        const bool missing_here = i == j || is(missing_codes, x);
        if (i != j && missing_here) ++missing;
        EXPECT_EQ(ObservedTieValue(i, j, m), tie[i][j]);
        if (i != j) {  // the diagonal is the preparation's
          EXPECT_EQ(TieStructural(i, j, m), structural);
        }
        EXPECT_EQ(TieMissing(i, j, m), missing_here);
      }
    }
    // The comma after the number keeps a count from matching the beginning of a longer one. The
    // first observation has six such values: 12 three times, 9 twice and -9 once.
    ExpectOut("total number of missing data: " + std::to_string(missing) + ", ");
    previous = tie;
  }
}

// The layouts any matrix file may have, of a 5 x 5 table of values: rows,
// all on one line, two rows to a line and one value per line.
struct MatrixLayouts {
  std::string rows;
  std::string one_line;
  std::string two_rows_to_a_line;
  std::string one_value_per_line;
};

// Builds the four texts in a single pass from the same table, so they differ in white space only.
// The text on one line has no line end; the callers add it.
MatrixLayouts LayoutsOf(const int (&values)[5][5]) {
  MatrixLayouts layouts;
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 5; ++j) {
      const std::string text = std::to_string(values[i][j]);
      layouts.rows += text + (j < 4 ? " " : "\n");
      layouts.one_line += text + " ";
      // A line ends after every second row and after the last one, which stands alone because five
      // is odd: the lines hold 10, 10 and 5 values.
      layouts.two_rows_to_a_line += text + ((i % 2 == 1 && j == 4) || (i == 4 && j == 4) ? "\n" : " ");
      layouts.one_value_per_line += text + "\n";
    }
  }
  return layouts;
}

// Rows alone on their lines are read whole, any other layout value by value:
// both give the same ties, flags and report.
TEST_F(BasicInformationTest, NetworkValuesAreTheSameInEveryLayoutOfTheirFile) {
  // Contains both tie codes, the missing code and both structural values, so every kind of value
  // passes through each way of reading.
  const int values[5][5] = {
      {0, 1, 2, 9, 10}, {1, 0, 11, 0, 9}, {2, 0, 0, 1, 0}, {0, 9, 1, 0, 2}, {11, 0, 0, 1, 0}};
  const auto text = [&](int i, int j) { return std::to_string(values[i][j]); };
  const auto [rows, one_line, two_rows_to_a_line, one_value_per_line] = LayoutsOf(values);
  std::string tabs_and_blanks;
  // The value at row 3, column 4 is 1 and is written here with nine zeros in front. The number
  // stays the same while its length pushes the row off the quick path, so the slower one must
  // agree with it.
  std::string a_long_number;
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 5; ++j) {
      tabs_and_blanks += (j == 0 ? " \t" : "") + text(i, j) + (j < 4 ? "\t " : "  \r\n");
      // Ten digits are more than a row read whole takes.
      a_long_number += (i == 2 && j == 3 ? "0000000001" : text(i, j)) + (j < 4 ? " " : "\n");
    }
  }
  // Besides the four layouts there is one without a final line end, one with tabs, trailing blanks
  // and CRLF, and one that begins with two empty lines. None of these may shift a value.
  const std::string layouts[] = {rows,        rows.substr(0, rows.size() - 1), one_line + "\n", two_rows_to_a_line,
                                 one_value_per_line, tabs_and_blanks, a_long_number, "\n\n" + rows};
  std::string first_report;
  for (const std::string& layout : layouts) {
    SCOPED_TRACE(layout);
    WriteWholeFile("lay.dat", layout);
    WriteWholeFile("base.dat", rows);
    Run(TwoWaves(5, "lay.dat", "base.dat", "1 2", "9"));
    ASSERT_FALSE(error_) << out_;
    for (int i = 0; i < 5; ++i) {
      for (int j = 0; j < 5; ++j) {
        if (i == j) continue;
        const int x = values[i][j];
        EXPECT_EQ(ObservedTieValue(i + 1, j + 1, 1), x == 1 || x == 2 || x == 11 ? 1 : 0) << i << " " << j;
        EXPECT_EQ(TieStructural(i + 1, j + 1, 1), x == 10 || x == 11) << i << " " << j;
        EXPECT_EQ(TieMissing(i + 1, j + 1, 1), x == 9) << i << " " << j;
      }
    }
    ExpectOut(JoinLines({"For file lay.dat, degree distributions are as follows:", "Nodes", "  1  2  3  4  5",
                         "in-degrees ", "  3  1  3  2  1", "out-degrees ", "  2  2  2  2  2"}));
    // The first layout, plain rows, sets the standard for the others. Comparing whole reports also
    // shows that no layout adds a warning; this works because the file name is the same in every
    // round.
    if (first_report.empty()) first_report = out_;
    EXPECT_EQ(out_, first_report);
    // TearDown runs only at the end of the test, so the loop has to restore the starting state
    // itself. Otherwise a value that one layout failed to store could still be there from the
    // layout before and pass.
    DataArrays.reset();
    ProjectGlobals.reset();
    InitialiseSpecification(spec_);
    spec_.ProjectName = "proj";
  }
}

// -9 is negative but listed as missing and not as a tie, so it must not switch the network to
// signed. The check looks at the tie codes and not at whether the file holds negative numbers, and
// the degree list keeps its plain heading.
TEST_F(BasicInformationTest, ANegativeMissingCodeDoesNotMakeTheNetworkSigned) {
  WriteWholeFile("m1.dat", "0 1 -9 0\n1 0 0 1\n0 0 0 1\n0 1 0 0\n");
  WriteWholeFile("m2.dat", "0 1 0 0\n1 0 0 1\n0 0 0 1\n0 1 0 0\n");
  InFile in = TwoWaves(4, "m1.dat", "m2.dat", "1", "-9");
  Run(in);
  ASSERT_FALSE(error_) << out_;
  EXPECT_FALSE(spec_.SignedNetwork);
  EXPECT_EQ(spec_.MinTieValue, 0);
  EXPECT_TRUE(TieMissing(1, 3, 1));
  EXPECT_EQ(ObservedTieValue(1, 3, 1), 0);
  ExpectNoOut("The data files contain negative numbers,");
  ExpectOut(JoinLines({"For file m1.dat, degree distributions are as follows:", "Nodes", "  1  2  3  4", "in-degrees "}));
}

TEST_F(BasicInformationTest, SignedNetworksAreLimitedToHalfTheActors) {
  // A signed network needs room for twice its actors under the limit of 900: 2 x 450 = 900 still
  // fits and 2 x 451 = 902 does not. Both sizes are far below the limit for plain networks.
  for (int n : {450, 451}) {
    SCOPED_TRACE(n);
    ui_.messages.clear();
    std::string matrix;
    for (int i = 1; i <= n; ++i) {
      // A ring of ties in which the first is turned negative. That one value goes with the -1
      // among the codes; the rest of the matrix only has to be valid.
      for (int j = 1; j <= n; ++j) matrix += (i == 1 && j == 2) ? "-1 " : (j == i % n + 1 ? "1 " : "0 ");
      matrix += "\n";
    }
    WriteWholeFile("big1.dat", matrix);
    WriteWholeFile("big2.dat", matrix);
    InFile in = TwoWaves(n, "big1.dat", "big2.dat", "1 -1", "");
    Run(in);
    if (n == 450) {
      // Prints no more than the first 2000 characters on failure, as the report for 450 actors is
      // long.
      EXPECT_TRUE(ui_.messages.empty()) << out_.substr(0, 2000);
    } else {
      ExpectOut(JoinLines({"The data files contain negative numbers,", "and are interpreted as signed graphs.", "",
                       "Twice the number of actors is larger than constant nmax defined in unit EIGHT.",
                       "For signed graphs, this is not allowed. It is necessary to increase nmax."}));
      ExpectStops({"Error in proj.IN: Too many actors."});
    }
  }
}

TEST_F(BasicInformationTest, ValueSevenAtTheFirstWaveIsNoTie) {
  // The value at (1,2) is 7 here, where no earlier observation exists, and is stored as 0. The
  // second file has 7 there again and repeats that 0, while at (1,3) and (2,1) it repeats a tie.
  WriteWholeFile("w1.dat", "0 7 1\n1 0 0\n0 1 0\n");
  WriteWholeFile("w2.dat", "0 7 7\n7 0 0\n0 1 0\n");
  InFile in = TwoWaves(3, "w1.dat", "w2.dat");
  Run(in);
  ASSERT_FALSE(error_) << out_;
  EXPECT_EQ(ObservedTieValue(1, 2, 1), 0);
  EXPECT_EQ(ObservedTieValue(1, 2, 2), 0);
  EXPECT_EQ(ObservedTieValue(1, 3, 2), 1);
  EXPECT_EQ(ObservedTieValue(2, 1, 2), 1);
  // Three actors: the degree lists as counted, no missing data.
  ExpectOut(JoinLines({"For file w1.dat, degree distributions are as follows:", "Nodes", "  1  2  3", "in-degrees ",
                   "  1  1  1", "out-degrees ", "  1  1  1", "No missing data for observation 1 (file w1.dat).", ""}));
}

// Two actors are joined when the values between them are not fixed, whatever ties they have. The
// 14 zeros are the 8 values to and from actor 3 and the 6 further ones to and from actor 4. In the
// second file the pair of 5 and 1 has one fixed direction, but the other is still free.
TEST_F(BasicInformationTest, StructuralComponentsAreListed) {
  // Every pair of actor 3 with the others is fixed in both directions, and
  // actor 4 likewise: components {1, 2, 5}, {3} and {4}. A ten as a tie
  // code is a tie, not a structural value.
  WriteWholeFile("c1.dat", "0 1 10 10 0\n1 0 10 10 0\n10 10 0 10 10\n10 10 10 0 10\n0 0 10 10 0\n");
  WriteWholeFile("c2.dat", "0 1 10 10 0\n1 0 10 10 0\n10 10 0 10 10\n10 10 10 0 10\n11 0 10 10 0\n");
  InFile in = TwoWaves(5, "c1.dat", "c2.dat");
  Run(in);
  ASSERT_FALSE(error_) << out_;
  ExpectOut(JoinLines({"The input file contains codes for structurally determined values:",
                   "    14 structural zeros were found (code 10).", "     0 structural one was found (code 11).",
                   "The structurally free (non-determined) values separate", "the actors into 3 components:",
                   "component       actors", "     1         1 2 5", "     2         3 (isolated: meaningless)",
                   "     3         4 (isolated: meaningless)", ""}));
  ExpectOut("     1 structural one was found (code 11).\r\n");

  // The run is repeated with 10 as a tie code. The pair is then a tie without the structural flag,
  // so the flags set by the first run must have been cleared.
  in.networks = NetworkLines({"c1.dat", "c2.dat"}, "1 10");
  Run(in);
  ASSERT_FALSE(error_) << out_;
  EXPECT_EQ(ObservedTieValue(1, 3, 1), 1);
  EXPECT_FALSE(TieStructural(1, 3, 1));
}

// Off the diagonal the 9 stands at (1,3), (3,2) and (4,1). Three of the 12 pairs give the fraction
// 0.250; with the four diagonal ones it would have been 7 of 16.
TEST_F(BasicInformationTest, MissingValuesReportedPerRowAndColumn) {
  // Missing diagonal values are never counted.
  WriteWholeFile("d1.dat", "9 1 9 0\n1 9 0 1\n0 9 9 1\n9 1 0 9\n");
  WriteWholeFile("d2.dat", "0 1 0 0\n1 0 0 1\n0 0 0 1\n0 1 0 0\n");
  InFile in = TwoWaves(4, "d1.dat", "d2.dat", "1", "9");
  Run(in);
  ASSERT_FALSE(error_) << out_;
  ExpectOut(JoinLines({"", "For data file d1.dat, number of missing values are ", "Nodes    1  2  3  4",
                   "missing in rows      1  0  1  1", "missing in columns   1  1  1  0",
                   "total number of missing data: 3, corresponding to a fraction of  0.250.", ""}));
  ExpectOut("No missing data for observation 2 (file d2.dat).\r\n");
}

TEST_F(BasicInformationTest, SampsonLikingAtThreeTimes) {
  const std::filesystem::path source = MALVEXA_SHARED_DATA_DIR "/sampson";
  std::vector<std::vector<std::vector<int>>> waves;
  for (int m = 1; m <= 3; ++m) {
    const std::string name = "samplk" + std::to_string(m) + ".dat";
    std::filesystem::copy_file(source / name, name);
    std::istringstream values(ReadWholeFile(name));
    // Reads the numbers with a plain stream, apart from the code under test, so the expected
    // degrees do not rest on the same reading twice.
    std::vector<std::vector<int>> matrix(18, std::vector<int>(18));
    for (auto& row : matrix) {
      for (int& value : row) values >> value;
    }
    waves.push_back(matrix);
  }
  InFile in;
  in.n = 18;
  in.networks = NetworkLines({"samplk1.dat", "samplk2.dat", "samplk3.dat"}, "1 2 3 [ranks of liking]",
                             " [code for missing]", "liking");
  Run(in);
  ASSERT_FALSE(error_) << out_;
  for (int m = 1; m <= 3; ++m) {
    SCOPED_TRACE(m);
    int expected_ties = 0;
    int stored_ties = 0;
    std::string out_degrees;
    for (int i = 1; i <= 18; ++i) {
      int degree = 0;
      for (int j = 1; j <= 18; ++j) {
        const int value = waves[m - 1][i - 1][j - 1];
        // Counts a tie by the three codes given in the test and leaves out the diagonal. The
        // stored ties are counted over all pairs, diagonal included, which agrees only if no tie
        // is stored there.
        if (i != j && value >= 1 && value <= 3) ++degree;
        if (ObservedTie(i, j, m)) ++stored_ties;
      }
      expected_ties += degree;
      out_degrees += (degree < 10 ? "  " : " ") + std::to_string(degree);
    }
    EXPECT_EQ(stored_ties, expected_ties);
    // Guards the test against files that were read as empty: with no ties on either side the
    // comparison above would hold as well. It asks for at least 54 ties, three for each of the 18
    // actors on average.
    EXPECT_GT(expected_ties, 18 * 3 - 1);
    const std::string file = "samplk" + std::to_string(m) + ".dat";
    ExpectOut("For file " + file + ", degree distributions are as follows:\r\n");
    ExpectOut("out-degrees \r\n" + out_degrees + "\r\nNo missing data for observation " + std::to_string(m) +
              " (file " + file + ").\r\n");
  }
  ExpectOut("Name of this network variable: liking.\r\n");
}

// --- Actor variable files -----------------------------------------------------------

TEST_F(BasicInformationTest, BehaviourValueChecks) {
  // The last two lines in each list are checked together, the range found and the rule it breaks.
  struct Case {
    std::string content;
    std::vector<std::string> lines;
  };
  // One file for each rule: a single value throughout, a minimum below 0 and a maximum above 255.
  // Only one value is out of range in the last two, so the check must take in every actor and
  // wave.
  const std::vector<Case> cases = {
      {"1 1 1\n1 1 1\n1 1 1\n1 1 1\n1 1 1\n",
       {"Minimum and maximum rounded values are 1 and 1.", "Dependent actor variables must not be constant."}},
      {"-1 1 2\n1 1 2\n2 1 3\n3 3 3\n1 2 2\n",
       {"Minimum and maximum rounded values are -1 and 3.", "Negative minima not allowed for dependent actor variables."}},
      {"256 1 2\n1 1 2\n2 1 3\n3 3 3\n1 2 2\n",
       {"Minimum and maximum rounded values are 1 and 256.",
        "Maxima more than 255 not allowed for dependent actor variables."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines.back());
    ui_.messages.clear();
    const InFile in = WriteFullProject();
    WriteWholeFile("beh.dat", c.content);
    Run(in);
    std::string block;
    for (const auto& line : c.lines) block += line + "\r\n";
    ExpectOut(block);
    // The stop names the data file and no line, since the range belongs to the file as a whole.
    ExpectStops({"Error in beh.dat: Incorrect dependent actor variable."});
  }
}

TEST_F(BasicInformationTest, BehaviourValuesFromZeroToFourWithMissingCodeNine) {
  InFile in = WriteNetworkProject();
  in.B = 2;
  WriteWholeFile("b1.dat", "0 1 2\n4 9 3\n2 2 2\n1 1 1\n3 4 4\n");
  // Every value of the second variable at wave 3 is missing.
  WriteWholeFile("b2.dat", "0.4 1 -9\n1 1 -9\n1 1 -9\n1 1 -9\n1 1 -9\n");
  // The names are empty lines, so each variable gets a default name with its own number. One code
  // line is a remark only, which means no code, and -9 is then taken as missing.
  in.behavior = "b1.dat\r\n9 [code for missing]\r\n\r\nb2.dat\r\n[no code]\r\n\r\n";
  Run(in);
  ASSERT_FALSE(error_) << out_;
  ExpectOut(JoinLines({"1st dependent actor variable named BEHAVIOR-1 read from file b1.dat.",
                   "Value 9 is the code for missing data.", "Minimum and maximum rounded values are 0 and 4.", "",
                   "2nd dependent actor variable named BEHAVIOR-2 read from file b2.dat.",
                   "No code for missing data is specified; TAVRO will treat scores of -9 as missing data.",
                   "Minimum and maximum rounded values are 0 and 1.", "", "A total of 2 dependent actor variables."}));
  ExpectOut(JoinLines({"Means per observation (missings not counted):",
                   " observation         1        2        3       overall",
                   "behavior-1         2.000    2.000    2.400      2.143",
                   "behavior-2         0.880    1.000      ---      0.940"}));
  EXPECT_TRUE(ChangingCovarMissing(2, 1, 2));
  EXPECT_EQ(spec_.VariableNames[2], "behavior-2");
}

TEST_F(BasicInformationTest, NamesOfConstantCovariatesComeBeforeTheBehaviourVariables) {
  InFile in = WriteNetworkProject();
  in.B = 2;
  // Two files, but five covariates: the first declares three and the second two. The record counts
  // the covariates, and the names must make room for all five before the behaviour variables
  // follow.
  in.F = 2;
  for (const char* name : {"b1.dat", "b2.dat"}) WriteWholeFile(name, "0 1 2\n1 1 2\n2 0 3\n3 3 3\n1 2 2\n");
  WriteWholeFile("three.dat", "1 2 3\n2 3 4\n3 4 5\n4 5 6\n5 6 7\n");
  WriteWholeFile("two.dat", "1 2\n2 3\n3 4\n4 5\n5 6\n");
  // For each covariate of a file a line with its missing code comes before the line with its name.
  // In the list below, the second covariate of three.dat has code 9 and an empty name, and is
  // called attribute-2 after its place.
  in.behavior = "b1.dat\r\n\r\nalcohol\r\nb2.dat\r\n\r\nsmoke\r\n";
  in.constant = "three.dat\r\n3 [number of covariates in this file; names follow:]\r\n\r\nage\r\n9 [code]\r\n\r\n"
                "8\r\nheight\r\ntwo.dat\r\n2\r\n\r\nsex\r\n\r\nclass\r\n";
  Run(in);
  ASSERT_FALSE(error_) << out_;
  // The first entry is a filler because the names in the record are numbered from 1.
  const std::vector<std::string> names = {"", "age", "attribute-2", "height", "sex", "class", "alcohol", "smoke"};
  for (int k = 1; k <= 7; ++k) EXPECT_EQ(spec_.VariableNames[k], names[k]) << k;
  EXPECT_EQ(spec_.ConstantCovariates, 5);
  EXPECT_EQ(spec_.ChangingVariables, 2);
  ExpectOut(JoinLines({"Covariate data file three.dat with 3 variables, named:",
                   "AGE          (code for missing data is not given, TAVRO will treat scores of -9 as missing data),",
                   "ATTRIBUTE-2  (code for missing data is 9),", "HEIGHT       (code for missing data is 8).",
                   "Covariate data file two.dat with 2 variables, named:",
                   "SEX          (code for missing data is not given, TAVRO will treat scores of -9 as missing data),",
                   "CLASS        (code for missing data is not given, TAVRO will treat scores of -9 as missing data).",
                   "", "A total of 5 non-changing individual covariates."}));
  ExpectOut("\r\nThe mean values are subtracted from the covariates.\r\n");
  // Values of the second file go to covariates 4 and 5, centred.
  EXPECT_DOUBLE_EQ(DataArrays.ConstCovars(1, 4), 1 - 3.0);
  // The second column of two.dat runs from 2 to 6 with mean 4. It is found in place 5, after the
  // three covariates of the first file and the first one of its own.
  EXPECT_DOUBLE_EQ(DataArrays.ConstCovars(5, 5), 6 - 4.0);
}

// Both covariates are useless but in different ways: the first has the same value for everyone,
// the second no value at all. Neither stops the run. After centring both are 0 throughout, and
// only the missing flags still tell them apart.
TEST_F(BasicInformationTest, ConstantCovariatesWithoutInformation) {
  InFile in = WriteNetworkProject();
  in.F = 1;
  WriteWholeFile("cov.dat", "4 -9\n4 -9\n4 -9\n4 -9\n4 -9\n");
  in.constant = "cov.dat\r\n2\r\n\r\nsame\r\n\r\nempty\r\n";
  Run(in);
  ASSERT_FALSE(error_) << out_;
  ExpectOut(JoinLines({"Number of missing cases:", "same            0   ( 0.0 %)", "empty           5   (100.0 %)", "",
                   "Warning: Valid scores have range zero on variable SAME",
                   "DO NOT INCLUDE THIS NON-INFORMATIVE COVARIATE IN THE DATA SPECIFICATION!", "",
                   "WARNING: No valid scores on variable EMPTY",
                   "DO NOT INCLUDE THIS NON-INFORMATIVE COVARIATE IN THE DATA SPECIFICATION!", "",
                   "Means of covariates (missings not counted):", "same           4.000 ", "empty           --- "}));
  for (int i = 1; i <= 5; ++i) {
    EXPECT_DOUBLE_EQ(DataArrays.ConstCovars(i, 1), 0);
    EXPECT_DOUBLE_EQ(DataArrays.ConstCovars(i, 2), 0);
    EXPECT_TRUE(ConstCovarMissing(i, 2));
  }
}

TEST_F(BasicInformationTest, CountLinesOfConstantCovariateFiles) {
  // An empty stop marks a case that has to succeed, so the loop checks the stored data there
  // instead of a message.
  struct Case {
    const char* title;
    std::string constant;
    std::vector<std::string> lines;
    std::string stop;  // empty: accepted
  };
  WriteWholeFile("cov.dat", "1\n2\n9\n4\n3\n");
  // The first case leaves out the line with the number of variables. One variable is assumed and
  // the line is used as its missing code. The other cases are refused, two by the number alone and
  // the last by the total: 20 covariates and one behaviour variable make 21.
  const std::vector<Case> cases = {
      {"count line missing", "cov.dat\r\n9 [code for missing]\r\nage\r\n",
       {"Malvexa error bypassed when reading covariate data file named \"cov.dat\"",
        "Covariate data file cov.dat with 1 variables, named:", "AGE          (code for missing data is 9)."},
       ""},
      {"21 variables", "cov.dat\r\n21\r\n",
       {"Basic information file says that ", "covariate data file cov.dat has 21 variables.", "This is too many."},
       "Error in proj.IN, line 31: Too many individual covariates."},
      {"negative count", "cov.dat\r\n-2\r\n",
       {"Basic information file says that ", "covariate data file cov.dat has -2 variables.", "This is not allowed."},
       "Error in proj.IN, line 31: Negative number of variables in section @4."},
      // With the behaviour variable, 20 covariates are one too many; the
      // limit is checked before the names take their places.
      {"20 plus one behaviour variable", "cov.dat\r\n20\r\n",
       {"Cumulative number of individual covariates exceeds 20", "in file cov.dat.",
        "Work with less individual covariates or recompile TAVRO", "with nzmax in S_Dat at a higher value."},
       "Error in proj.IN, line 31: Too many individual covariates"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    ui_.messages.clear();
    InFile in = WriteNetworkProject();
    in.F = 1;
    in.B = 1;
    WriteWholeFile("beh.dat", "0 1 2\n1 1 2\n2 9 3\n3 3 3\n1 2 2\n");
    in.behavior = "beh.dat\r\n9\r\ndrink\r\n";
    in.constant = c.constant;
    Run(in);
    std::string block;
    for (const auto& line : c.lines) block += line + "\r\n";
    ExpectOut(block);
    if (c.stop.empty()) {
      EXPECT_FALSE(error_) << out_;
      // Actor 3 has the value 9 in cov.dat. That it is missing shows that the line after the file
      // name was really taken as the code and not lost.
      EXPECT_TRUE(ConstCovarMissing(3, 1));
      EXPECT_EQ(spec_.VariableNames[2], "drink");
    } else {
      ExpectStops({c.stop});
    }
  }
}

// The number in the default name has two digits from the tenth covariate on. The name is checked
// in full in the record and, in capitals, in the report.
TEST_F(BasicInformationTest, TenthConstantCovariateGetsAFullDefaultName) {
  InFile in = WriteNetworkProject();
  in.F = 1;
  std::string constant = "wide.dat\r\n10\r\n";
  // Each covariate takes two lines, one for the code and one for the name, and both are empty
  // here.
  for (int k = 1; k <= 10; ++k) constant += "\r\n\r\n";
  in.constant = constant;
  std::string row;
  for (int k = 1; k <= 10; ++k) row += std::to_string(k) + " ";
  std::string content;
  // Every line ends with an eleventh number that differs by actor. Were it read, it would become
  // the first covariate of the next actor. All ten columns are constant, which gives the warning
  // looked for below.
  for (int i = 1; i <= 5; ++i) content += row + std::to_string(i) + "\n";  // the rest of a line is skipped
  WriteWholeFile("wide.dat", content);
  Run(in);
  ASSERT_FALSE(error_) << out_;
  EXPECT_EQ(spec_.VariableNames[10], "attribute-10");
  ExpectOut("\r\nWarning: Valid scores have range zero on variable ATTRIBUTE-10\r\n");
}

// Values that are the same within each period may still differ between them, so the warnings are
// given per period and the covariate is kept. The mean of the first is (5 x 1 + 4 x 3) / 9 = 17/9
// = 1.889, weighted by the valid values, and not the 2 that lies halfway between the periods.
TEST_F(BasicInformationTest, ChangingCovariatesAreCentredByTheirOverallMean) {
  InFile in = WriteNetworkProject();
  in.V = 2;
  WriteWholeFile("c1.dat", "1 3\n1 3\n1 3\n1 3\n1 -9\n");
  WriteWholeFile("c2.dat", "-9 2\n-9 4\n-9 6\n-9 8\n-9 10\n");
  in.changing = "c1.dat\r\n\r\nflat\r\nc2.dat\r\n\r\n\r\n";
  Run(in);
  ASSERT_FALSE(error_) << out_;
  ExpectOut(JoinLines({"WARNING: Valid scores have range zero in period 1 on variable FLAT",
                   "WARNING: Valid scores have range zero in period 2 on variable FLAT",
                   "WARNING: No valid scores in period 1 on variable ATTRIBUTE-2", "",
                   "Means per period (missings not counted):", " period           1        2       overall",
                   "flat            1.000    3.000      1.889", "attribute-2      ---     6.000      6.000", "",
                   "The overall mean values are subtracted from the covariates.", ""}));
  // The values lose the overall mean 17/9, not the means of their periods.
  EXPECT_NEAR(DataArrays.ChangingCovars(1, 1, 1), 1 - 17.0 / 9.0, 1e-12);
  EXPECT_NEAR(DataArrays.ChangingCovars(1, 1, 2), 3 - 17.0 / 9.0, 1e-12);
  // Actor 5 is missing in period 2 and gets 0, the mean after centring. The 0 on the next line is
  // a real value, 6 less its mean of 6.
  EXPECT_DOUBLE_EQ(DataArrays.ChangingCovars(5, 1, 2), 0);
  EXPECT_DOUBLE_EQ(DataArrays.ChangingCovars(3, 2, 2), 0);
}

// The counts in section @1 pass, since they show one file of constant covariates and only 2 + 1
// other variables. The 18 covariates are known when @4 is read: with the two behaviour variables
// they fill all 20 places, and the changing covariate is the first that does not fit.
TEST_F(BasicInformationTest, TooManyActorVariablesWithAChangingCovariate) {
  InFile in = WriteNetworkProject();
  in.F = 1;
  in.B = 2;
  in.V = 1;
  std::string constant = "wide.dat\r\n18\r\n";
  for (int k = 1; k <= 18; ++k) constant += "\r\n\r\n";
  in.constant = constant;
  std::string content;
  for (int i = 1; i <= 5; ++i) {
    // The remainder spreads the values so that most columns vary between actors. Columns 7 and 14
    // are zero throughout, which is allowed and leads to no stop.
    for (int k = 1; k <= 18; ++k) content += std::to_string(i * k % 7) + " ";
    content += "\n";
  }
  WriteWholeFile("wide.dat", content);
  for (const char* name : {"b1.dat", "b2.dat"}) WriteWholeFile(name, "0 1 2\n1 1 2\n2 0 3\n3 3 3\n1 2 2\n");
  in.behavior = "b1.dat\r\n\r\n\r\nb2.dat\r\n\r\n\r\n";
  WriteWholeFile("chg.dat", "1 2\n3 4\n5 6\n7 8\n9 10\n");
  in.changing = "chg.dat\r\n\r\nmoney\r\n";
  Run(in);
  ExpectOut(JoinLines({"Cumulative number of individual variables exceeds 20", "in file chg.dat.",
                   "Work with less individual variables or recompile TAVRO", "with nzmax in S_Dat at a higher value."}));
  ExpectStops({"Too many individual variables"});
}

// --- Dyadic covariates and composition change ---------------------------------------

TEST_F(BasicInformationTest, DyadicValuesMustBeWholeNumbersUpTo255) {
  // An empty list of lines marks an accepted value. Otherwise they are the lines that come before
  // the common explanation.
  struct Case {
    std::string value;
    std::vector<std::string> lines;  // empty: accepted
  };
  // Two checks follow each other, for a whole number and for the range 0 to 255. 2.5 fails only
  // the first, 256 only the second, and 300.5 both, with the second one quoting its integer part
  // 300. A tiny remainder as in 4.0000001 is let through. The missing code is compared with the
  // integer part, so -9.5 counts as missing and is not refused.
  const std::vector<Case> cases = {
      {"2.5", {"Value 3 on line 2 of file dyad.dat has value             2.500000 ."}},
      {"256", {"Value 3 on line 2 of file dyad.dat has value 256."}},
      {"-3", {"Value 3 on line 2 of file dyad.dat has value -3."}},
      {"300.5", {"Value 3 on line 2 of file dyad.dat has value           300.500000 .",
                 "Value 3 on line 2 of file dyad.dat has value 300."}},
      {"255", {}},
      {"4.0000001", {}},
      {"-9.5", {}},  // its integer part is the missing code
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    ui_.messages.clear();
    InFile in = WriteNetworkProject();
    in.Z = 1;
    WriteWholeFile("dyad.dat", "0 1 1 1 1\n1 0 " + c.value + " 1 1\n1 1 0 1 1\n1 1 1 0 1\n1 1 1 1 0\n");
    in.dyadic = "dyad.dat\r\n-9\r\n\r\n";
    Run(in);
    if (c.lines.empty()) {
      EXPECT_FALSE(error_) << out_;
      continue;
    }
    std::string block;
    for (const auto& line : c.lines) block += line + "\r\n";
    ExpectOut(block + JoinLines({"However, for dyadic covariates only integer values from 0 to 255 are allowed.",
                             "Please use another dyadic covariate file!"}));
    // The value stands on the file's second line.
    ExpectStops({"Error in dyad.dat, line 2: Wrong value for dyadic covariate"});
  }
  // Looks at the state left by the last case of the loop, the value -9.5. That case has to stay at
  // the end for these two checks to hold.
  EXPECT_DOUBLE_EQ(DataArrays.ConstDyads(2, 3, 1), 0);
  EXPECT_TRUE(ConstDyadMissing(2, 3, 1));
}

// A row of whole numbers alone on its line is read at once, any other layout
// value by value: the values, missing pairs and means are the same.
TEST_F(BasicInformationTest, DyadicValuesAreTheSameInEveryLayoutOfTheirFile) {
  // Has values of one to three digits up to the limit of 255 and two missing pairs, in different
  // rows.
  const int values[5][5] = {
      {0, 12, 255, 7, 1}, {3, 0, -9, 100, 9}, {4, 5, 0, 6, 7}, {-9, 250, 1, 0, 2}, {8, 9, 10, 11, 0}};
  const auto text = [&](int i, int j) { return std::to_string(values[i][j]); };
  const auto [rows, one_line, two_rows_to_a_line, one_value_per_line] = LayoutsOf(values);
  std::string decimals_and_tabs;
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 5; ++j) {
      // The third column is written with a decimal part, so no row consists of whole numbers only
      // and none can be read at once. The missing value becomes "-9.0" and must still be
      // recognised.
      decimals_and_tabs += (j == 2 ? text(i, j) + ".0" : text(i, j)) + (j < 4 ? "\t " : "  \r\n");
    }
  }
  const std::string layouts[] = {rows, one_line + "\n", two_rows_to_a_line, one_value_per_line, decimals_and_tabs,
                                 "\n\n" + rows};
  for (const std::string& layout : layouts) {
    SCOPED_TRACE(layout);
    InFile in = WriteNetworkProject();
    in.Z = 1;
    WriteWholeFile("dyad.dat", layout);
    in.dyadic = "dyad.dat\r\n-9\r\n\r\n";
    Run(in);
    ASSERT_FALSE(error_) << out_;
    // The mean is worked out from the table: missing pairs and the diagonal stay out, although the
    // diagonal values are stored and compared like the others.
    double sum = 0;
    int count = 0;
    for (int i = 0; i < 5; ++i) {
      for (int j = 0; j < 5; ++j) {
        const bool missing = values[i][j] == -9;
        EXPECT_EQ(ConstDyadMissing(i + 1, j + 1, 1), missing) << i << " " << j;
        EXPECT_EQ(DataArrays.ConstDyads(i + 1, j + 1, 1), missing ? 0 : values[i][j]) << i << " " << j;
        if (!missing && i != j) {
          sum += values[i][j];
          ++count;
        }
      }
    }
    EXPECT_DOUBLE_EQ(spec_.DyadicMeans[1], sum / count);
  }
}

TEST_F(BasicInformationTest, DyadicCovariateWithoutVariation) {
  InFile in = WriteNetworkProject();
  in.Z = 2;
  // The diagonal holds 9 and everything else 2. If the diagonal counted, the values would have a
  // range and the mean would be (40 + 45) / 25 = 3.4; the expected warning and the mean 2 show
  // that it does not.
  WriteWholeFile("flat.dat", "9 2 2 2 2\n2 9 2 2 2\n2 2 9 2 2\n2 2 2 9 2\n2 2 2 2 9\n");
  // All 20 pairs are missing, so there is nothing to divide by. The report shows dashes and the
  // record keeps 0 as the mean.
  WriteWholeFile("none.dat", "0 -9 -9 -9 -9\n-9 0 -9 -9 -9\n-9 -9 0 -9 -9\n-9 -9 -9 0 -9\n-9 -9 -9 -9 0\n");
  in.dyadic = "flat.dat\r\n\r\n\r\nnone.dat\r\n\r\nnothing\r\n";
  Run(in);
  ASSERT_FALSE(error_) << out_;
  ExpectOut(JoinLines({"Constant dyadic covariate named DYAD-COV-1 read from file flat.dat.",
                   "No code for missing data is specified; TAVRO will treat scores of -9 as missing data."}));
  ExpectOut(JoinLines({"A total of 2 constant dyadic covariates.", "", "Number of tie variables with missing data:",
                   "dyad-cov-1        0   ( 0.0 %)", "nothing          20   (100.0 %)", "",
                   "WARNING: Valid scores have range zero on dyadic variable DYAD-COV-1",
                   "DO NOT INCLUDE THIS NON-INFORMATIVE COVARIATE IN THE DATA SPECIFICATION!", "",
                   "WARNING: No valid scores on dyadic variable NOTHING",
                   "DO NOT INCLUDE THIS NON-INFORMATIVE COVARIATE IN THE DATA SPECIFICATION!", "",
                   "Means of covariates (missings not counted):", "dyad-cov-1     2.000", "nothing         ---", "",
                   "These mean values are subtracted from the dyadic covariates.", ""}));
  EXPECT_DOUBLE_EQ(spec_.DyadicMeans[1], 2);
  EXPECT_DOUBLE_EQ(spec_.DyadicMeans[2], 0);
  // The diagonal is stored but not counted.
  EXPECT_DOUBLE_EQ(DataArrays.ConstDyads(1, 1, 1), 9);
}

TEST_F(BasicInformationTest, CompositionChangeTimes) {
  // Only actor 1 varies between the cases. The two times are compared when the case is accepted
  // and are zero, without meaning, when it is not.
  struct Case {
    const char* title;
    int M;
    std::string first_line;  // actor 1; the others stay all the time
    std::vector<std::string> lines;
    bool accepted;
    double join;
    double leave;
  };
  // A time is the period plus the fraction, and the two ends are moved inwards: with two waves "0
  // 0 2 1" becomes 0.0001 and 2.9999. Period, fraction and order are all checked and reported
  // before the stop, so one line of input can give several complaints. In the case out of order, 2
  // + 0.3 for joining lies after 1 + 0.5 for leaving.
  const std::vector<Case> cases = {
      {"whole time", 2, "0 0 2 1", {"File with times of composition change comp.dat.", "",
                                    "In period 1, 0 actors joined and 0 actors left the network.", ""},
       true, 0.0001, 2.9999},
      {"same period", 3, "1 0.5 1 0.8",
       {"Actor 1 joins and leaves in the same period (period 1).", "This is not allowed.",
        "Please use another file with times of composition change."},
       false, 0, 0},
      {"no such period", 2, "3 0.5 3 0.9",
       {"Actor 1 in file comp.dat wants to join in period 3.",
        "This is not an existing period; periods range from 0 to 2.",
        "Actor 1 in file comp.dat wants to leave in period 3.",
        "This is not an existing period; periods range from 0 to 2.",
        "Actor 1 joins and leaves in the same period (period 3).", "This is not allowed."},
       false, 0, 0},
      {"no such time", 3, "0 1.5 3 -0.25",
       {"Actor 1 in file comp.dat wants to join at time 1.50.",
        "This is an incorrect time point; joining times range from 0.0 to 1.0.",
        "Actor 1 in file comp.dat wants to leave at time -0.25.",
        "This is an incorrect time point; leaving times range from 0.0 to 1.0.",
        "Please use another file with times of composition change."},
       false, 0, 0},
      {"join and leave", 3, "1 0.3 2 0.5",
       {"Actor 1 joins network at time 1.30.", "Actor 1 leaves network at time 2.50.", "",
        "In period 1, 1 actor joined and 0 actors left the network.",
        "In period 2, 0 actors joined and 1 actor left the network.", ""},
       true, 1.3, 2.5},
      // Leaving before joining, also when joining after the last observation.
      {"out of order", 3, "2 0.3 1 0.5",
       {"Actor 1 leaves the network at time 1.50, before joining it at time 2.30.", "This is not allowed.",
        "Please use another file with times of composition change."},
       false, 0, 0},
      {"join in period M", 2, "2 0.5 1 0.5",
       {"Actor 1 leaves the network at time 1.50, before joining it at time 2.50.", "This is not allowed.",
        "Please use another file with times of composition change."},
       false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    ui_.messages.clear();
    InFile in = WriteNetworkProject();
    in.M = c.M;
    // The names must match M, because NetworkLines writes one entry per file and puts the
    // network's name straight after the last.
    in.networks = NetworkLines(c.M == 2 ? std::initializer_list<std::string>{"net1.dat", "net2.dat"}
                                        : std::initializer_list<std::string>{"net1.dat", "net2.dat", "net3.dat"});
    in.C = 1;
    in.composition = "comp.dat\r\n";
    // The other four actors stay from the first to the last observation, and the last period
    // depends on M. The remark in the two-wave version holds no number, so it causes no warning.
    const std::string stays = c.M == 2 ? "0 0 2 1 [the rest of a line is skipped]\n" : "0 0 3 1\n";
    WriteWholeFile("comp.dat", c.first_line + "\n" + stays + stays + stays + stays);
    Run(in);
    std::string block;
    for (const auto& line : c.lines) block += line + "\r\n";
    ExpectOut(block);
    if (c.accepted) {
      EXPECT_FALSE(error_) << out_;
      EXPECT_DOUBLE_EQ(DataArrays.CompositionTimes[1].join, c.join);
      EXPECT_DOUBLE_EQ(DataArrays.CompositionTimes[1].leave, c.leave);
      // Actor 2 is present all the time and must not be mentioned; only actors who come or go get
      // a line.
      ExpectNoOut("Actor 2 ");
    } else {
      // The stop gives the first reason, naming the file once.
      const std::string& reason = c.lines.front();
      // Some reasons already contain the file's name, such as "Actor 1 in file comp.dat wants to
      // join in period 3." The beginning with the name is put in front of the others only. The
      // reason is the first line of the report block, even if more lines follow it.
      ExpectStops({(reason.find("comp.dat") == std::string::npos ? "Error in comp.dat: " : "") +
                   std::string("Wrong values for times of composition change: ") + reason});
    }
  }
}

}  // namespace
}  // namespace malvexa
