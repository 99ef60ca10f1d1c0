// tavro05 run as a program, unattended: no display, no person to answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "programs/companions/tavro05/window/tests/window_test_support.h"

namespace malvexa {
namespace {

using testing::CountLines;
using testing::ReadWholeFile;
using testing::ExitCode;

// Runs tavro05 as from a console without any display or desktop session,
// so that the program must choose Qt's offscreen platform itself.
int RunTavro05WithoutDisplay(const std::string& arguments) {
  return ExitCode(std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR '") +
                  TAVRO05_PROGRAM + "' " + arguments + " > stdout.txt 2> stderr.txt < /dev/null");
}

// The line of a project file that holds `marker`, its value replaced.
void SetValueLine(const std::string& file, const std::string& marker, const std::string& value) {
  std::vector<std::string> lines = testing::SplitLines(ReadWholeFile(file));
  for (std::string& line : lines) {
    if (line.find(marker) != std::string::npos) line = value + " " + line.substr(line.find(marker));
  }
  testing::WriteWholeFile(file, testing::JoinLines(lines));
}

class Tavro05ProgramTest : public ::testing::Test {
 protected:
  testing::TempDir dir_;
};

TEST_F(Tavro05ProgramTest, SimulatesAProjectUnattended) {
  ASSERT_EQ(testing::PrepareSampson(7), 0) << ReadWholeFile("tavro01.txt");
  EXPECT_EQ(RunTavro05WithoutDisplay("sampson"), 0) << ReadWholeFile("stderr.txt");
  // Standard error carries only what concerns the run: here nothing.
  EXPECT_EQ(ReadWholeFile("stderr.txt"), "");
  EXPECT_EQ(CountLines(ReadWholeFile("sampson.sdt")), 7);
  const std::string out = ReadWholeFile("sampson.out");
  EXPECT_NE(out.find("Simulation Results."), std::string::npos) << out;
  EXPECT_NE(out.find("Total of 7 simulation runs."), std::string::npos);
}

// A display that is named but cannot be opened (the display of an ssh
// session that has ended, a cron job, a container): the program runs without
// windows, as without a display, and says so in one line. Qt alone aborted
// the program (exit code 134).
TEST_F(Tavro05ProgramTest, ADisplayThatCannotBeOpenedRunsWithoutWindows) {
  if (std::filesystem::exists("/tmp/.X11-unix/X93")) GTEST_SKIP() << "a display :93 exists on this machine";
  ASSERT_EQ(testing::PrepareSampson(4), 0) << ReadWholeFile("tavro01.txt");
  EXPECT_EQ(ExitCode(std::string("env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR DISPLAY=:93 '") +
                     TAVRO05_PROGRAM + "' sampson > stdout.txt 2> stderr.txt < /dev/null"),
            0)
      << ReadWholeFile("stderr.txt");
  EXPECT_EQ(ReadWholeFile("stderr.txt"),
            "tavro05: the display :93 cannot be opened; the program runs without windows.\n");
  EXPECT_EQ(CountLines(ReadWholeFile("sampson.sdt")), 4);
  EXPECT_NE(ReadWholeFile("sampson.out").find("Total of 4 simulation runs."), std::string::npos);
}

TEST_F(Tavro05ProgramTest, FatalErrorGoesToStandardErrorAndTheExitCode) {
  // A project file that cannot be read has a code of its own.
  EXPECT_EQ(RunTavro05WithoutDisplay("absent"), 2);
  const std::string errors = ReadWholeFile("stderr.txt");
  EXPECT_NE(errors.find("An error occurred: "), std::string::npos) << errors;
  EXPECT_NE(errors.find(" The program stops. Look in the output file."), std::string::npos) << errors;
  EXPECT_FALSE(std::filesystem::exists("absent.sdt"));
}

// Of a project whose actors leave until one is left, the stop is said once,
// with the period and the actor, not followed by a second stop that says
// less.
TEST_F(Tavro05ProgramTest, TooFewActorsStopOnceWithThePeriodAndTheActor) {
  ASSERT_EQ(testing::PrepareSampsonWithLeavers(), 0) << ReadWholeFile("tavro01.txt");

  EXPECT_EQ(RunTavro05WithoutDisplay("sampson"), 1);
  const std::string errors = ReadWholeFile("stderr.txt");
  EXPECT_EQ(errors,
            "An error occurred: No/Only one active actor(s) left: Only one active actor left after time 0.50 in period "
            "1. Last leaver was actor 17. The program stops. Look in the output file.\n");
  EXPECT_EQ(ReadWholeFile("sampson.out").find("initialization problem"), std::string::npos);
}

TEST_F(Tavro05ProgramTest, WithoutAProjectNameTheDefaultNameIsTried) {
  EXPECT_EQ(RunTavro05WithoutDisplay(""), 2);
  const std::string out = ReadWholeFile("tavro.out");
  EXPECT_NE(out.find("The project name for attaching a TAVRO project was empty."), std::string::npos) << out;
  EXPECT_NE(ReadWholeFile("stderr.txt").find("An error occurred: "), std::string::npos);
}

// A model that the revision refuses (an extra parameter that is not
// permitted) is not simulated: no runs, and the exit code and standard error
// say so.
TEST_F(Tavro05ProgramTest, ARefusedModelExitsNonZeroWithItsReason) {
  ASSERT_EQ(testing::PrepareSampson(3), 0) << ReadWholeFile("tavro01.txt");
  std::string mo = ReadWholeFile("sampson.MO");
  // The extra parameter of "outdegree up to" may not be negative.
  std::size_t at = mo.find("outdegree up to");
  ASSERT_NE(at, std::string::npos);
  at = mo.find("\r\n", at) + 2;
  mo.replace(at, mo.find("\r\n", at) - at, "0 0 0 0   0.000000 -3");
  testing::WriteWholeFile("sampson.MO", mo);
  EXPECT_EQ(RunTavro05WithoutDisplay("sampson"), 1) << ReadWholeFile("stderr.txt");
  EXPECT_NE(ReadWholeFile("stderr.txt").find("tavro05: nothing was simulated: the model of project sampson was refused; "
                                               "see sampson.out."),
            std::string::npos)
      << ReadWholeFile("stderr.txt");
  EXPECT_NE(ReadWholeFile("sampson.out").find("You chose some parameter values in effects that are not permitted."),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("sampson.sdt"));
}

// Runs that end in an error give no results: exit code 1, and the reason on
// standard error (the exit code was 0, as after a success).
TEST_F(Tavro05ProgramTest, SimulationsThatEndInAnErrorExitOneWithTheReason) {
  ASSERT_EQ(testing::PrepareSampson(20, false, 4711), 0) << ReadWholeFile("tavro01.txt");
  // Unconditional simulations at rates no period can hold: every run ends at
  // the step limit.
  SetValueLine("sampson.MO", "[estimation method", "   0");
  std::vector<std::string> lines = testing::SplitLines(ReadWholeFile("sampson.MO"));
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].rfind("constant network rate (period ", 0) == 0) lines[i + 1] = "1 0 0   1000000000000.0 0";
  }
  testing::WriteWholeFile("sampson.MO", testing::JoinLines(lines));
  EXPECT_EQ(RunTavro05WithoutDisplay("sampson"), 1) << ReadWholeFile("stderr.txt");
  const std::string errors = ReadWholeFile("stderr.txt");
  EXPECT_NE(errors.find("tavro05: the simulations of project sampson ended in an error and gave no results: "),
            std::string::npos)
      << errors;
  const std::string out = ReadWholeFile("sampson.out");
  EXPECT_NE(out.find("Error in some simulations : "), std::string::npos) << out;
  EXPECT_EQ(out.find("Simulation Results."), std::string::npos);
}

// A run stopped by a signal leaves the statistics of the last complete run
// as they were, which its report describes (the file used to be cut, or left
// empty), and no temporary file.
TEST_F(Tavro05ProgramTest, AnInterruptedRunKeepsTheLastCompleteStatistics) {
  ASSERT_EQ(testing::PrepareSampson(5), 0) << ReadWholeFile("tavro01.txt");
  ASSERT_EQ(RunTavro05WithoutDisplay("sampson"), 0) << ReadWholeFile("stderr.txt");
  const std::string complete = ReadWholeFile("sampson.sdt");
  ASSERT_EQ(CountLines(complete), 5);
  SetValueLine("sampson.SI", "[Default number of simulations", "1000000");
  // The signal comes once the new statistics are being written (after at
  // most 60 s of waiting for them; a run that ignores it is killed 60 s
  // later); the shell reports how the program ended.
  testing::WriteWholeFile(
      "stop.sh", std::string("(i=0\n"
                             " while [ $i -lt 600 ] && ! ls ./~sampson.sdt.*.tmp > /dev/null 2>&1; do\n"
                             "   sleep 0.1; i=$((i+1))\n"
                             " done\n"
                             " sleep 0.5\n"
                             " kill -INT $(cat pid.txt)\n"
                             " i=0\n"
                             " while [ $i -lt 600 ] && kill -0 $(cat pid.txt) 2> /dev/null; do sleep 0.1; i=$((i+1)); done\n"
                             " kill -KILL $(cat pid.txt) 2> /dev/null) &\n"
                             "sh -c 'echo $$ > pid.txt; exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \"$0\" "
                             "sampson > stdout.txt 2> stderr.txt < /dev/null' '") +
          TAVRO05_PROGRAM +
          "'\n"
          "echo $? > code.txt\n"
          "wait\n");
  ASSERT_EQ(ExitCode("sh stop.sh > stop.txt 2>&1"), 0) << ReadWholeFile("stop.txt");
  EXPECT_EQ(ReadWholeFile("code.txt"), "130\n");
  EXPECT_TRUE(ReadWholeFile("sampson.sdt") == complete) << "the last complete statistics were replaced";
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    EXPECT_NE(name.front(), '~') << name;
  }
}

TEST_F(Tavro05ProgramTest, UnwritableReportIsAnInputOutputError) {
  ASSERT_EQ(testing::PrepareSampson(3), 0) << ReadWholeFile("tavro01.txt");
  // A folder where the report file should be: it cannot be opened.
  std::filesystem::remove("sampson.out");
  std::filesystem::create_directory("sampson.out");
  EXPECT_EQ(RunTavro05WithoutDisplay("sampson"), 2) << ReadWholeFile("stderr.txt");
  EXPECT_NE(ReadWholeFile("stderr.txt").find("tavro05: "), std::string::npos);
}

}  // namespace
}  // namespace malvexa
