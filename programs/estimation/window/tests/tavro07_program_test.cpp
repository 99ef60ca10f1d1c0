// tavro07 run as a program, unattended: no display, no person to answer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/project_lock.h"
#include "programs/estimation/window/tests/run_test_support.h"

namespace malvexa {
namespace {

using testing::ExitCode;
using testing::ReadWholeFile;

// Runs tavro07 as from a console without any display or desktop session,
// so that the program must choose Qt's offscreen platform itself.
int RunTavro07WithoutDisplay(const std::string& arguments) {
  return ExitCode(std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR '") +
                  TAVRO07_PROGRAM + "' " + arguments + " > stdout.txt 2> stderr.txt < /dev/null");
}

class Tavro07ProgramTest : public ::testing::Test {
 protected:
  testing::TempDir dir_;
};

TEST_F(Tavro07ProgramTest, EstimatesAProjectUnattended) {
  ASSERT_EQ(testing::PrepareSampson(), 0) << ReadWholeFile("tavro01.txt");
  const std::string definition_before = ReadWholeFile("sampson.MO");
  EXPECT_EQ(RunTavro07WithoutDisplay("sampson"), 0) << ReadWholeFile("stderr.txt");
  // Standard error carries only what concerns the run: here nothing.
  EXPECT_EQ(ReadWholeFile("stderr.txt"), "");
  const std::string out = ReadWholeFile("sampson.out");
  EXPECT_NE(out.find("Estimation results."), std::string::npos) << out;
  EXPECT_NE(ReadWholeFile("sampson.log").find("Normal end of the estimation algorithm."), std::string::npos);
  // A regular end writes the estimates back as starting values.
  EXPECT_NE(ReadWholeFile("sampson.MO"), definition_before);
}

// A display that is named but cannot be opened (the display of an ssh
// session that has ended, a cron job, a container): the program estimates
// without windows, as without a display, and says so in one line. Qt alone
// aborted the program (exit code 134).
TEST_F(Tavro07ProgramTest, ADisplayThatCannotBeOpenedRunsWithoutWindows) {
  if (std::filesystem::exists("/tmp/.X11-unix/X93")) GTEST_SKIP() << "a display :93 exists on this machine";
  ASSERT_EQ(testing::PrepareSampson(), 0) << ReadWholeFile("tavro01.txt");
  EXPECT_EQ(ExitCode(std::string("env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR DISPLAY=:93 '") +
                     TAVRO07_PROGRAM + "' sampson > stdout.txt 2> stderr.txt < /dev/null"),
            0)
      << ReadWholeFile("stderr.txt");
  EXPECT_EQ(ReadWholeFile("stderr.txt"),
            "tavro07: the display :93 cannot be opened; the program runs without windows.\n");
  EXPECT_NE(ReadWholeFile("sampson.out").find("Estimation results."), std::string::npos);
  EXPECT_NE(ReadWholeFile("sampson.log").find("Normal end of the estimation algorithm."), std::string::npos);
}

// A platform the user named that cannot open (no display for it) falls back
// to the offscreen one as a display that cannot be opened does, and says so
// in one line, where Qt alone aborted the program (exit code 134). A project
// that is not there ends the run early: exit code 2.
TEST_F(Tavro07ProgramTest, ANamedPlatformThatCannotOpenRunsWithoutWindows) {
  if (std::filesystem::exists("/tmp/.X11-unix/X93")) GTEST_SKIP() << "a display :93 exists on this machine";
  const struct {
    const char* environment;
    const char* said;
  } cases[] = {
      {"DISPLAY=:93 QT_QPA_PLATFORM=xcb", "tavro07: the display :93 cannot be opened; the program runs without windows.\n"},
      {"-u DISPLAY QT_QPA_PLATFORM='wayland;xcb'",
       "tavro07: the display of platform wayland;xcb cannot be opened; the program runs without windows.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.environment);
    EXPECT_EQ(ExitCode(std::string("env -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR ") + c.environment + " '" +
                       TAVRO07_PROGRAM + "' nosuch > stdout.txt 2> stderr.txt < /dev/null"),
              2)
        << ReadWholeFile("stderr.txt");
    const std::string errors = ReadWholeFile("stderr.txt");
    EXPECT_EQ(errors.substr(0, errors.find('\n') + 1), c.said) << errors;
  }
}

// A project that another program is writing, or whose definition the user
// marked read-only, is refused before anything is done: exit code 2, the
// reason naming the project or the file, every file of the project as it
// was (a second run used to mix its files with the first one's, and a
// read-only definition was replaced).
TEST_F(Tavro07ProgramTest, AProjectInUseOrAReadOnlyDefinitionIsRefusedBeforeAnything) {
  namespace fs = std::filesystem;
  const fs::perms read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const struct {
    const char* title;
    bool held;
    std::string reason;
  } cases[] = {
      {"held", true,
       "tavro07: the project sampson is being written by another program (process " + std::to_string(getpid()) +
           ") in this folder; nothing was done."},
      {"read-only", false,
       "tavro07: the file sampson.MO is marked read-only, and this program would replace it; nothing was done."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    testing::TempDir inner;
    ASSERT_EQ(testing::PrepareSampson(), 0) << ReadWholeFile("tavro01.txt");
    std::vector<std::pair<std::string, std::string>> before;
    for (const char* name : {"sampson.MO", "sampson.out", "sampson.log", "sampson.SI"}) {
      before.emplace_back(name, ReadWholeFile(name));
    }
    std::string refusal;
    if (c.held) {
      ASSERT_TRUE(platform::HoldProject("sampson", refusal)) << refusal;
    } else {
      fs::permissions("sampson.MO", read_only);
    }
    EXPECT_EQ(RunTavro07WithoutDisplay("sampson"), 2) << ReadWholeFile("stderr.txt");
    EXPECT_NE(ReadWholeFile("stderr.txt").find(c.reason), std::string::npos) << ReadWholeFile("stderr.txt");
    for (const auto& [name, text] : before) EXPECT_TRUE(ReadWholeFile(name) == text) << name << " was changed";
    EXPECT_FALSE(fs::exists("sampson.chk"));
    if (c.held) {
      platform::ReleaseProject();
    } else {
      EXPECT_EQ(fs::status("sampson.MO").permissions(), read_only);
      fs::permissions("sampson.MO", fs::perms::owner_all);
    }
  }
}

TEST_F(Tavro07ProgramTest, FailedAttachIsAnErrorExitCode) {
  // A project file that cannot be read has a code of its own.
  EXPECT_EQ(RunTavro07WithoutDisplay("absent"), 2);
  EXPECT_NE(ReadWholeFile("stderr.txt").find("An error occurred: "), std::string::npos) << ReadWholeFile("stderr.txt");
}

TEST_F(Tavro07ProgramTest, UnwritableReportIsAnInputOutputError) {
  ASSERT_EQ(testing::PrepareSampson(), 0) << ReadWholeFile("tavro01.txt");
  // A folder where the report file should be: it cannot be opened.
  std::filesystem::remove("sampson.out");
  std::filesystem::create_directory("sampson.out");
  EXPECT_EQ(RunTavro07WithoutDisplay("sampson"), 2) << ReadWholeFile("stderr.txt");
  EXPECT_NE(ReadWholeFile("stderr.txt").find("tavro07: "), std::string::npos);
}

TEST_F(Tavro07ProgramTest, AlgorithmLogThatCannotBeWrittenStopsBeforeTheEstimation) {
  ASSERT_EQ(testing::PrepareSampson(), 0) << ReadWholeFile("tavro01.txt");
  const std::string definition_before = ReadWholeFile("sampson.MO");
  // A folder where the algorithm log should be: it cannot be replaced.
  std::filesystem::create_directory("sampson.chk");
  EXPECT_EQ(RunTavro07WithoutDisplay("sampson"), 2) << ReadWholeFile("stderr.txt");
  const std::string error = ReadWholeFile("stderr.txt");
  EXPECT_NE(error.find("tavro07: "), std::string::npos) << error;
  EXPECT_NE(error.find("sampson.chk"), std::string::npos) << error;
  EXPECT_TRUE(ReadWholeFile("sampson.MO") == definition_before) << "the model definition was rewritten";
  const std::string out = ReadWholeFile("sampson.out");
  EXPECT_EQ(out.find("Phase"), std::string::npos) << out;
  EXPECT_EQ(out.find("Estimation results."), std::string::npos) << out;
}

// Sampson's three waves with a behaviour variable (0..4) that jumps by up to
// 3 between waves and a constant covariate. With only its tendency effect
// the behaviour cannot change as much between the second and third waves as
// observed, whatever its rate: the rate of that period grows without bound
// and each simulation takes longer than the one before. The run must still
// end, with its reason, and leave the model definition as it was.
TEST_F(Tavro07ProgramTest, BehaviourWhoseChangeCannotBeReachedEndsWithItsReason) {
  testing::CopyExample("sampson");
  testing::WriteWholeFile("beh.dat",
                          "2 0 0\n0 0 3\n4 1 0\n4 1 2\n1 0 0\n3 3 0\n1 0 1\n3 0 3\n4 1 0\n4 1 2\n4 4 1\n1 0 1\n"
                          "1 0 0\n1 2 0\n4 3 4\n1 0 1\n4 4 2\n2 0 1\n");
  testing::WriteWholeFile("cov.dat", "1\n5\n1\n5\n2\n4\n5\n4\n3\n4\n5\n4\n3\n3\n2\n2\n2\n1\n");
  testing::WriteWholeFile("beh.IN",
                          "@1\n3\n18\n1\n1\n1\n0\n0\n0\n0\n"
                          "@2\nsamplk1.dat\n1 2 3\n\nsamplk2.dat\n1 2 3\n\nsamplk3.dat\n1 2 3\n\nliking\n"
                          "@3\nbeh.dat\n9\nbeh\n"
                          "@4\ncov.dat\n1\n9\ncov\n");
  ASSERT_EQ(ExitCode(std::string("'") + TAVRO01_PROGRAM + "' beh > tavro01.txt 2>&1 < /dev/null"), 0)
      << ReadWholeFile("tavro01.txt");
  testing::SetDefinitionOption("beh.MO", "[random seed", "1");
  const std::string definition_before = ReadWholeFile("beh.MO");
  // Without an end the run would be cut off here (exit code 124).
  const int code = ExitCode(std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 600 '") +
                            TAVRO07_PROGRAM + "' beh > stdout.txt 2> stderr.txt < /dev/null");
  EXPECT_EQ(code, 4) << ReadWholeFile("stderr.txt");
  const std::string reason = "needed more than 360000 micro-steps: the change rates are too large.";
  const std::string error = ReadWholeFile("stderr.txt");
  EXPECT_NE(error.find("tavro07: non-standard end of the estimation: "), std::string::npos) << error;
  EXPECT_NE(error.find(reason), std::string::npos) << error;
  EXPECT_NE(error.find("The model definition beh.MO is left as it was"), std::string::npos) << error;
  const std::string out = ReadWholeFile("beh.out");
  EXPECT_NE(out.find("Non-standard end of the estimation algorithm : \r\nError in function evaluation: period "),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(reason), std::string::npos) << out;
  EXPECT_NE(out.find("These are not passed on to the TAVRO session."), std::string::npos);
  EXPECT_TRUE(ReadWholeFile("beh.MO") == definition_before) << "the model definition was rewritten";
}

// An estimation stopped by SIGINT or SIGTERM (Ctrl-C, or a job scheduler's
// stop) ends as by the Stop button: at its next safe point, with the report
// of what it did in the report and the log, the model definition as it was,
// and then by the signal (exit code 130 or 143). A second signal ends it at
// once. Either way no temporary file of its report or trace files is left
// beside the project.
TEST_F(Tavro07ProgramTest, StoppedBySignalReportsWhatItDidAndLeavesNoTemporaryFiles) {
  const struct {
    const char* signal_name;
    bool twice;
    const char* code;
  } cases[] = {{"INT", false, "130\n"}, {"TERM", false, "143\n"}, {"INT", true, "130\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.signal_name) + (c.twice ? " twice" : ""));
    testing::TempDir inner;
    // A phase 3 long enough that the signal comes during the run.
    ASSERT_EQ(testing::PrepareSampson(1000000), 0) << ReadWholeFile("tavro01.txt");
    const std::string definition_before = ReadWholeFile("sampson.MO");
    const std::string out_before = ReadWholeFile("sampson.out");
    const std::string kill = std::string(" kill -") + c.signal_name + " $(cat pid.txt)\n";
    // The signal is sent once the algorithm log is being written (after at
    // most 60 s of waiting for it; a run that ignores it is killed 60 s
    // later); the shell reports how the program ended.
    testing::WriteWholeFile(
        "stop.sh", std::string("(i=0\n"
                               " while [ $i -lt 600 ] && ! ls ./~sampson.chk.*.tmp > /dev/null 2>&1; do\n"
                               "   sleep 0.1; i=$((i+1))\n"
                               " done\n"
                               " sleep 0.5\n") +
                       // Two signals sent at once may arrive as one.
                       kill + (c.twice ? " sleep 0.05\n" + kill : std::string()) +
                       " i=0\n"
                       " while [ $i -lt 600 ] && kill -0 $(cat pid.txt) 2> /dev/null; do sleep 0.1; i=$((i+1)); done\n"
                       " kill -KILL $(cat pid.txt) 2> /dev/null) &\n"
                       "sh -c 'echo $$ > pid.txt; exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \"$0\" "
                       "sampson > stdout.txt 2> stderr.txt < /dev/null' '" +
                       TAVRO07_PROGRAM +
                       "'\n"
                       "echo $? > code.txt\n"
                       "wait\n");
    ASSERT_EQ(ExitCode("sh stop.sh > stop.txt 2>&1"), 0) << ReadWholeFile("stop.txt");
    EXPECT_EQ(ReadWholeFile("code.txt"), c.code);
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      const std::string name = entry.path().filename().string();
      EXPECT_NE(name.front(), '~') << name;
    }
    EXPECT_TRUE(ReadWholeFile("sampson.MO") == definition_before) << "the model definition was rewritten";
    const std::string out = ReadWholeFile("sampson.out");
    const std::string added = out.substr(std::min(out.size(), out_before.size()));
    // Whether a second signal came before the end of the report depends on
    // timing; what it does is shown in the platform's tests.
    if (!c.twice) {
      // Stopped in phase 1 or 2 as a non-standard end, in phase 3 with the
      // estimates so far.
      EXPECT_NE(added.find("Estimation results."), std::string::npos) << added;
      EXPECT_NE(added.find("User stop of estimation process."), std::string::npos) << added;
      EXPECT_NE(ReadWholeFile("sampson.log").find("End of procedure PolRup"), std::string::npos);
      const std::string error = ReadWholeFile("stderr.txt");
      EXPECT_NE(error.find("model definition sampson.MO is left as it was"), std::string::npos) << error;
    }
  }
}

// A start file of a Bayesian run that cannot be used stops the program with
// exit code 1 and its reason, naming the file and the line, on standard
// error (a malformed prior used to end the run as a non-standard end, exit
// code 4; a start of 1e300 used to keep the sampler running for ever).
TEST_F(Tavro07ProgramTest, RefusedStartFileStopsWithItsReasonOnStandardError) {
  const struct {
    const char* file;
    const char* text;
    bool randomCoefficient;  // of the reciprocity effect
    std::vector<std::string> reason;
  } cases[] = {
      {"PriorTheta.in", "1\n1 x\n", false, {"Problems reading file PriorTheta.in", "line 2"}},
      {"PriorTheta.in", "1\n2 1\n", false, {"Problems reading file PriorTheta.in: line 2: ", "not positive definite"}},
      {"PriorSigma.in", "x\n", true, {"Problems reading file PriorSigma.in", "line 1"}},
      {"FEE.dat", "1e300\n1e300\n1e300\n", false,
       {"FEE.dat, line 1: \"1e300\" lies outside the range of start values, -700 to 700."}},
      {"CovTheta.dat", "1 0\n0\n", false, {"CovTheta.dat, line 2: 1 value where 2 are needed"}},
      {"RE.in", "0.5\n1e300\n", true,
       {"RE.in, line 2: \"1e300\" lies outside the range of start values, -700 to 700."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.text);
    testing::TempDir inner;
    ASSERT_EQ(testing::PrepareSampson(), 0) << ReadWholeFile("tavro01.txt");
    testing::SetDefinitionOption("sampson.MO", "[estimation method", "3");
    if (c.randomCoefficient) {
      std::vector<std::string> lines = testing::SplitLines(ReadWholeFile("sampson.MO"));
      for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
        if (lines[k] == "reciprocity") lines[k + 1].replace(0, 7, "1 1 0 0");
      }
      testing::WriteWholeFile("sampson.MO", testing::JoinLines(lines));
    }
    testing::WriteWholeFile(c.file, c.text);
    const int code = ExitCode(std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 300 '") +
                              TAVRO07_PROGRAM + "' sampson > stdout.txt 2> stderr.txt < /dev/null");
    EXPECT_EQ(code, 1);
    const std::string error = ReadWholeFile("stderr.txt");
    for (const std::string& part : c.reason) EXPECT_NE(error.find(part), std::string::npos) << part << "\n" << error;
    // Said once, as an error.
    EXPECT_EQ(testing::CountOf(error, c.reason.front()), 1u) << error;
    EXPECT_EQ(error.find("non-standard end"), std::string::npos) << error;
    EXPECT_EQ(ReadWholeFile(c.file), c.text);
  }
}

}  // namespace
}  // namespace malvexa
