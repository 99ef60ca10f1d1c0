// The run sequence and the Tavro run with stand-in programs: scripts in a
// program directory of the test that record their arguments and working
// directory and end with a chosen code.
#include "shell/models/run_sequence.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/test_support/temp_dir.h"
#include "shell/models/tests/input_session.h"
#include "shell/models/tests/run_host_stand_in.h"

namespace malvexa::shell {
namespace {

namespace fs = std::filesystem;
using malvexa::testing::ReadWholeFile;
using malvexa::testing::WriteWholeFile;
using testing::WriteStandInProgram;

class RunSequenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {"data", "prog", "tmp"}) fs::create_directories(folder);
    dirs_.DataDir = (fs::current_path() / "data/").string();
    dirs_.progdir = (fs::current_path() / "prog/").string();
    dirs_.Tmpdir = (fs::current_path() / "tmp/").string();
    session_.SessionFile = dirs_.DataDir + "monks.sns";
  }

  // A program in the program directory that appends a report to the
  // project's ".out" (in its working directory) and ends with exit_code.
  void Program(const std::string& name, int exit_code) {
    WriteStandInProgram(fs::path(dirs_.progdir) / name, record_, exit_code,
                        "printf '@1\\nReport of " + name + "\\n' >> \"$1.out\"");
  }
  // Working directory first, then the arguments.
  std::vector<std::string> Recorded() {
    std::vector<std::string> lines;
    std::string text = ReadWholeFile(record_.string());
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }
  std::string DataDirNoSlash() const { return fs::path(dirs_.DataDir).parent_path().string(); }

  malvexa::testing::TempDir temp_dir_;
  fs::path record_ = fs::current_path() / "record.txt";
  Directories dirs_;
  testing::ScriptedPrompt prompt_;
  Session session_{dirs_, prompt_};
  testing::RunHostStandIn host_{session_, prompt_};
};

TEST_F(RunSequenceTest, EstimationStartsTavro07WithTheProjectAloneAndNeverReportsItsCode) {
  for (int code : {0, 3, 255}) {
    SCOPED_TRACE(code);
    Program("tavro07", code);
    Program("tavro7", 0);  // never chosen while the window build is there
    host_.shown_reports.clear();
    const ProgramResult result = BRun_TAVROClick(host_, host_);
    EXPECT_EQ(result.exit_code, code);
    EXPECT_EQ(Recorded(), (std::vector<std::string>{DataDirNoSlash(), "monks"}));
    EXPECT_TRUE(prompt_.informed.empty());
    EXPECT_TRUE(prompt_.warnings.empty());
    EXPECT_EQ(host_.EstimationExitCode, code);
    EXPECT_EQ(host_.shown_reports, std::vector<std::string>{dirs_.DataDir + "monks.out"});
    EXPECT_FALSE(fs::exists(dirs_.DataDir + "tavro7.log"));
  }
  EXPECT_EQ(host_.busy_changes, (std::vector<bool>{true, false, true, false, true, false}));
  // No previous-output step in the Tavro run: the reports were appended.
  std::string three_reports;
  for (int run = 0; run < 3; ++run) three_reports += "@1\nReport of tavro07\n";
  EXPECT_EQ(ReadWholeFile(dirs_.DataDir + "monks.out"), three_reports);
}

TEST_F(RunSequenceTest, TheConsoleBuildRunsWithItsLogAndItsFailureIsTold) {
  struct Case {
    int estimation;
    const char* program;
    int code;
    const char* message;  // nullptr: nothing told
  };
  const Case cases[] = {
      {1, "tavro7", 3, "Error during TAVRO7 : 3"},
      {1, "tavro7", 0, nullptr},
      {0, "tavro5", 2, "Error during TAVRO5 : 2"},
      {0, "tavro5", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + std::to_string(c.code));
    fs::remove_all(dirs_.progdir);
    fs::create_directories(dirs_.progdir);
    prompt_.informed.clear();
    host_.shown_reports.clear();
    session_.step4.Applied.TavroEstimation = c.estimation;
    Program(c.program, c.code);
    BRun_TAVROClick(host_, host_);
    EXPECT_EQ(Recorded(), (std::vector<std::string>{DataDirNoSlash(), "monks"}));
    EXPECT_EQ(prompt_.informed, c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
    const std::string log = dirs_.DataDir + c.program + ".log";
    EXPECT_EQ(ReadWholeFile(log), "console output of " + dirs_.progdir + c.program + "\n");
    EXPECT_EQ(c.estimation ? host_.EstimationExitCode : host_.SimulationExitCode, c.code);
    EXPECT_EQ(host_.shown_reports.size(), 1u);
  }
}

TEST_F(RunSequenceTest, SimulationStartsTavro05) {
  session_.step4.Applied.TavroEstimation = 0;
  Program("tavro05", 4);
  Program("tavro07", 0);
  BRun_TAVROClick(host_, host_);
  EXPECT_EQ(Recorded(), (std::vector<std::string>{DataDirNoSlash(), "monks"}));
  EXPECT_EQ(host_.SimulationExitCode, 4);
  EXPECT_EQ(host_.EstimationExitCode, 0);
  EXPECT_EQ(ReadWholeFile(dirs_.DataDir + "monks.out"), "@1\nReport of tavro05\n");
  EXPECT_TRUE(prompt_.informed.empty());
}

TEST_F(RunSequenceTest, AProgramThatCannotStartIsToldAndNoEarlierReportIsShown) {
  WriteWholeFile(dirs_.DataDir + "monks.out", "@1\nAn earlier run\n");
  BRun_TAVROClick(host_, host_);
  EXPECT_EQ(prompt_.warnings, std::vector<std::string>{"Cannot start tavro7 (" + dirs_.progdir + "tavro7)"});
  EXPECT_TRUE(prompt_.informed.empty());  // not "Error during TAVRO7 : -1"
  EXPECT_TRUE(host_.shown_reports.empty());
  EXPECT_EQ(host_.busy_changes, (std::vector<bool>{true, false}));
  EXPECT_EQ(host_.EstimationExitCode, -1);
}

TEST_F(RunSequenceTest, ARunThatLeavesNoReportIsToldAndShowsNothing) {
  WriteStandInProgram(fs::path(dirs_.progdir) / "tavro07", record_, 0);
  BRun_TAVROClick(host_, host_);
  EXPECT_EQ(prompt_.warnings,
            std::vector<std::string>{"Cannot open file \"" + dirs_.DataDir + "monks.out\". No such file or directory"});
  EXPECT_TRUE(host_.shown_reports.empty());
}

TEST_F(RunSequenceTest, TheProjectIsTheSessionFileCutBeforeItsFirstDot) {
  session_.SessionFile = "/elsewhere/sessions/study.old.sns";
  Program("tavro07", 0);
  BRun_TAVROClick(host_, host_);
  EXPECT_EQ(Recorded(), (std::vector<std::string>{DataDirNoSlash(), "study"}));
  EXPECT_EQ(host_.shown_reports, std::vector<std::string>{dirs_.DataDir + "study.out"});
}

TEST_F(RunSequenceTest, PreviousOutputOfAnotherModelIsOfferedAndDeletedWhateverTheAnswer) {
  const std::string question =
      "Previous output file of TAVRO run will be overwritten. Do you want to save this output file first?";
  const std::string output = dirs_.DataDir + "monks.out";
  struct Case {
    int last_model;
    bool results_have_text;
    bool out_exists;
    Answer answer;
    bool asked;
    int saved;
  };
  const Case cases[] = {
      {3, true, true, Answer::kNo, true, 0},
      {3, true, true, Answer::kYes, true, 1},
      {0, true, true, Answer::kYes, false, 0},   // the same model again
      {3, false, true, Answer::kYes, false, 0},  // nothing shown
      {3, true, false, Answer::kYes, false, 0},  // no report of the project
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    prompt_.questions.clear();
    prompt_.answers = {c.answer};
    host_.results_saved = 0;
    session_.LastModel = c.last_model;
    host_.results_have_text = c.results_have_text;
    fs::remove(output);
    if (c.out_exists) WriteWholeFile(output, "@1\nTavro\n");
    ReplacePreviousOutput(host_, host_, 0);
    EXPECT_EQ(prompt_.questions, c.asked ? std::vector<std::string>{question} : std::vector<std::string>{});
    EXPECT_EQ(host_.results_saved, c.saved);
    EXPECT_EQ(fs::exists(output), c.out_exists && !c.asked);
    EXPECT_EQ(session_.LastModel, 0);
  }
}

TEST_F(RunSequenceTest, ApplyQuestionOnlyWhenApplyIsEnabled) {
  AskApplyBeforeRun(host_);
  EXPECT_TRUE(prompt_.questions.empty());
  host_.apply_enabled = true;
  prompt_.answers = {Answer::kNo, Answer::kYes};
  AskApplyBeforeRun(host_);
  EXPECT_EQ(host_.apply_clicks, 0);
  AskApplyBeforeRun(host_);
  EXPECT_EQ(host_.apply_clicks, 1);
  EXPECT_EQ(prompt_.questions, (std::vector<std::string>{"Apply changes?", "Apply changes?"}));
}

}  // namespace
}  // namespace malvexa::shell
