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

// The order of the members matters: record_ takes the current directory when it is built, after
// temp_dir_, and host_ keeps references to session_ and prompt_, which have to be there before it.
class RunSequenceTest : public ::testing::Test {
 protected:
  // The folder names end in a slash because file names are appended to them directly, as in
  // DataDir + "monks.sns".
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
    // The script writes to "$1.out", a relative name, so the report reaches the data directory
    // only if the runner passes the project first and sets the working directory. Appending lets a
    // test see how many runs took place.
    WriteStandInProgram(fs::path(dirs_.progdir) / name, record_, exit_code,
                        "printf '@1\\nReport of " + name + "\\n' >> \"$1.out\"");
  }
  // Working directory first, then the arguments.
  std::vector<std::string> Recorded() {
    // The script ends every line it records with a newline, and the loop counts on this to step
    // from one line to the next. The record is started afresh by each run, so it tells of the last
    // one.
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
  // The script's pwd prints no slash at the end, so the one in DataDir is taken off before
  // comparing.
  std::string DataDirNoSlash() const { return fs::path(dirs_.DataDir).parent_path().string(); }

  malvexa::testing::TempDir temp_dir_;
  fs::path record_ = fs::current_path() / "record.txt";
  Directories dirs_;
  testing::ScriptedPrompt prompt_;
  Session session_{dirs_, prompt_};
  testing::RunHostStandIn host_{session_, prompt_};
};

// The exit code comes back unchanged, up to 255, and the report is shown whatever the code. A log
// named tavro7.log would mean that the console build had been run.
TEST_F(RunSequenceTest, EstimationStartsTavro07WithTheProjectAlone) {
  for (int code : {0, 3, 255}) {
    SCOPED_TRACE(code);
    Program("tavro07", code);
    Program("tavro7", 0);  // never chosen while the window build is there
    host_.shown_reports.clear();
    const ProgramResult result = BRun_TAVROClick(host_, host_);
    EXPECT_EQ(result.exit_code, code);
    EXPECT_EQ(Recorded(), (std::vector<std::string>{DataDirNoSlash(), "monks"}));
    EXPECT_EQ(host_.EstimationExitCode, code);
    EXPECT_EQ(host_.shown_reports, std::vector<std::string>{dirs_.DataDir + "monks.out"});
    EXPECT_FALSE(fs::exists(dirs_.DataDir + "tavro7.log"));
  }
  // The busy changes are not cleared between the runs, so three runs leave three pairs of on and
  // off.
  EXPECT_EQ(host_.busy_changes, (std::vector<bool>{true, false, true, false, true, false}));
  // No previous-output step in the Tavro run: the reports were appended.
  std::string three_reports;
  for (int run = 0; run < 3; ++run) three_reports += "@1\nReport of tavro07\n";
  EXPECT_EQ(ReadWholeFile(dirs_.DataDir + "monks.out"), three_reports);
}

// How a run ended is told, in the program's own words from its standard
// error, and only what the run added to the report is shown as its result,
// at the place the user reads first.
TEST_F(RunSequenceTest, EveryEndOfARunIsToldAndOnlyItsOwnReportIsShown) {
  const std::string earlier = "@1\nAn earlier run\n@2\nEstimation results.\nold estimates\n";
  struct Case {
    const char* name;
    int code;
    const char* report;       // appended to the project's report; nullptr: nothing
    const char* error_words;  // on standard error
    const char* warning;      // the start of the message box, nullptr: none
    const char* notice;       // the start of the information box, nullptr: none
    int line;                 // of the new report where the page opens; -1: no report shown
  };
  const Case cases[] = {
      {"refused", 2, nullptr, "tavro07: the file monks.MO is marked read-only; nothing was done.",
       "tavro07 ended with exit code 2: a file could not be read or written, or the run was refused at its start."
       "\n\ntavro07: the file monks.MO is marked read-only; nothing was done.\n\nThe report ",
       nullptr, -1},
      {"not converged", 4,
       "@1\nEstimation.\n@2\nEstimation results.\nestimates\nThe estimates did not converge: the statistic of "
       "parameter 2 stayed 3.10 standard deviations from its target.\n",
       "The estimates did not converge: the statistic of parameter 2 stayed 3.10 standard deviations from its target.",
       "tavro07 ended with exit code 4: a non-standard end", nullptr, 10},
      {"stopped", 4, "@1\nEstimation.\nline\nline\nNon-standard end of the estimation algorithm : \nwhy\n",
       "tavro07: non-standard end of the estimation: stopped by the user.",
       "tavro07 ended with exit code 4: a non-standard end", nullptr, 9},
      // The user's own Stop is no error: told plainly.
      {"stopped with Stop", 4, "@1\nEstimation.\nline\nline\nNon-standard end of the estimation algorithm : \nwhy\n",
       "tavro07: non-standard end of the estimation: User stop of estimation process. The model definition "
       "monks.MO is left as it was.",
       nullptr,
       "tavro07 ended with exit code 4: a non-standard end (stopped by the user, an input or evaluation error, "
       "estimates that ran away or did not converge, or a parameter that cannot be estimated); the model definition "
       "was left as it was.\n\ntavro07: non-standard end of the estimation: User stop of estimation process. The "
       "model definition monks.MO is left as it was.",
       9},
      {"doubtful", 0, "@1\nEstimation.\nheader\n@2\nEstimation results.\nnew estimates\n",
       "W A R N I N G: Convergence is doubtful.", nullptr,
       "tavro07 ended normally, with these notices:\n\nW A R N I N G: Convergence is doubtful.", 8},
      {"regular", 0, "@1\nEstimation.\nheader\n@2\nEstimation results.\nnew estimates\n", "", nullptr, nullptr, 8},
      // Of two passes, the page opens at the second, whose estimates are kept.
      {"two passes", 0,
       "@1\nEstimation.\n@2\nEstimation results.\nfirst pass\n@2\nEstimation results.\nkept estimates\n", "", nullptr,
       nullptr, 10},
      {"crashed with a fatal error", 1, "@1\nEstimation.\n\nNo data.\n\nThe end.\nThis is an error.\n",
       "tavro07: An error occurred", "tavro07 ended with exit code 1: a fatal error.\n\ntavro07: An error occurred",
       nullptr, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts with the same earlier report, which also has estimation results. Opening
    // at those would show old estimates as the new run's.
    WriteWholeFile(dirs_.DataDir + "monks.out", earlier);
    // The words and the report are put between single quotes in the script, and the report is also
    // printf's format, so a case may hold neither a single quote nor a bare percent sign.
    std::string extra = "echo '" + std::string(c.error_words) + "' >&2\n";
    if (c.report) extra += "printf '" + std::string(c.report) + "' >> \"$1.out\"\n";
    WriteStandInProgram(fs::path(dirs_.progdir) / "tavro07", record_, c.code, extra);
    prompt_.warnings.clear();
    prompt_.informed.clear();
    host_.shown_reports.clear();
    host_.shown_lines.clear();
    BRun_TAVROClick(host_, host_);
    if (c.warning) {
      // An ASSERT, because the next line reads the first warning and there has to be one.
      ASSERT_EQ(prompt_.warnings.size(), 1u);
      // Compared by its beginning, since the message goes on with the program's words and the
      // place of the report.
      EXPECT_EQ(prompt_.warnings[0].rfind(c.warning, 0), 0u) << prompt_.warnings[0];
    } else {
      // The text after << is evaluated only when the check fails, so the first element is not read
      // from an empty list.
      EXPECT_TRUE(prompt_.warnings.empty()) << prompt_.warnings[0];
    }
    if (c.notice) {
      // A notice is compared as a whole, unlike a warning.
      EXPECT_EQ(prompt_.informed, std::vector<std::string>{c.notice});
    } else {
      EXPECT_TRUE(prompt_.informed.empty()) << prompt_.informed[0];
    }
    // The report file exists here but did not grow, so the user is told that it holds nothing of
    // this run and the earlier run is not shown in its place.
    if (c.line < 0) {
      EXPECT_TRUE(host_.shown_reports.empty());
      EXPECT_NE(prompt_.warnings[0].find("The report " + dirs_.DataDir + "monks.out holds nothing of this run."),
                std::string::npos);
    } else {
      EXPECT_EQ(host_.shown_reports, std::vector<std::string>{dirs_.DataDir + "monks.out"});
      EXPECT_EQ(host_.shown_lines, std::vector<int>{c.line});
    }
  }
}

// The window builds are told that the shell says their failure (their
// windows then open no box), and the shell says it once: the stop's own box
// words give way to the report that the Results page shows.
TEST_F(RunSequenceTest, AFatalStopIsSaidOnceInTheProgramsWords) {
  // The shell takes "An error occurred: " and this ending off the program's words and keeps what
  // is between them, over several lines if need be. In the second case the remaining reason is
  // already in the line that begins with "tavro05: ", so it is left out. Exit code 1 reads "a
  // fatal error" for an estimation and "no results were made" for a simulation.
  const std::string stop_end = " The program stops. Look in the output file.";
  const std::string shown = "\n\nThe report " + dirs_.DataDir + "monks.out is shown on the Results page.";
  struct Case {
    int estimation;
    const char* program;
    std::string error_words;  // on standard error
    std::string warning;      // the one message box
  };
  const Case cases[] = {
      {1, "tavro07", "An error occurred: No/Only one active actor(s) left: Last leaver was actor 17." + stop_end,
       "tavro07 ended with exit code 1: a fatal error.\n\nNo/Only one active actor(s) left: Last leaver was actor "
       "17." + shown},
      // A reason the program said on its own line is not said again.
      {0, "tavro05",
       "tavro05: the data of monks cannot be used.\nAn error occurred: the data of monks cannot be used." + stop_end +
           "\ntavro05: see monks.out.",
       "tavro05 ended with exit code 1: no results were made.\n\ntavro05: the data of monks cannot be used.\n"
       "tavro05: see monks.out." + shown},
      // A message of several lines, and a second stop.
      {0, "tavro05",
       "An error occurred: Error in a.dat:\nline 3 is short." + stop_end + "\nAn error occurred: second." + stop_end,
       "tavro05 ended with exit code 1: no results were made.\n\nError in a.dat:\nline 3 is short.\nsecond." + shown},
  };
  const fs::path told = fs::current_path() / "told.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    // Removed so that the "1" found below was written by this case's program and not by the one
    // before.
    fs::remove(told);
    session_.step4.Applied.TavroEstimation = c.estimation;
    WriteWholeFile(dirs_.DataDir + "monks.out", "@1\nAn earlier run\n");
    // The words go through a file because they run over several lines. The script reads it by its
    // full path, as it runs in the data directory and not in the test's own.
    WriteWholeFile("words.txt", c.error_words + "\n");
    // The program copies the environment variable it was given without adding a newline, so the
    // file holds exactly its value, or nothing if it was not set.
    WriteStandInProgram(fs::path(dirs_.progdir) / c.program, record_, 1,
                        "printf '%s' \"$MALVEXA_MESSAGES_TO_CALLER\" > '" + told.string() +
                            "'\ncat '" + (fs::current_path() / "words.txt").string() +
                            "' >&2\nprintf '@1\\nRun\\n\\nNo data.\\nThis is an error.\\n' >> \"$1.out\"");
    prompt_.warnings.clear();
    prompt_.informed.clear();
    BRun_TAVROClick(host_, host_);
    EXPECT_EQ(ReadWholeFile(told.string()), "1");
    EXPECT_EQ(prompt_.warnings, std::vector<std::string>{c.warning});
    EXPECT_TRUE(prompt_.informed.empty());
  }
}

// Without tavro07 or tavro05 in the program directory the run falls back to tavro7 or tavro5.
// Their failure is told in the information box with the exit code, and the report is shown even
// then.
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
    // Emptied for each case, so that the program written below is the only one to choose from.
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
    // The script prints its own path, which shows that it was started by its full name. Each
    // program runs twice and the log is not removed in between, so a single line also shows that a
    // run replaces the log instead of adding to it.
    EXPECT_EQ(ReadWholeFile(log), "console output of " + dirs_.progdir + c.program + "\n");
    EXPECT_EQ(c.estimation ? host_.EstimationExitCode : host_.SimulationExitCode, c.code);
    EXPECT_EQ(host_.shown_reports.size(), 1u);
  }
}

// Both programs are there, so the choice rests on TavroEstimation alone. The code goes to
// SimulationExitCode, and the estimation's stays at 0.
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

// With no program at all the message names the console build, the last one looked for. The busy
// state has to be taken back here too, or the window would stay busy after a run that never began.
// The exit code is -1, and the earlier report stays hidden although its file exists.
TEST_F(RunSequenceTest, AProgramThatCannotStartIsToldAndNoEarlierReportIsShown) {
  WriteWholeFile(dirs_.DataDir + "monks.out", "@1\nAn earlier run\n");
  BRun_TAVROClick(host_, host_);
  EXPECT_EQ(prompt_.warnings, std::vector<std::string>{"Cannot start tavro7 (" + dirs_.progdir + "tavro7)"});
  EXPECT_TRUE(prompt_.informed.empty());  // not "Error during TAVRO7 : -1"
  EXPECT_TRUE(host_.shown_reports.empty());
  EXPECT_EQ(host_.busy_changes, (std::vector<bool>{true, false}));
  EXPECT_EQ(host_.EstimationExitCode, -1);
}

// The program ends with 0 but writes no report, and none was there before. A normal exit code is
// therefore not enough to show a report: the file has to be there.
TEST_F(RunSequenceTest, ARunThatLeavesNoReportIsToldAndShowsNothing) {
  WriteStandInProgram(fs::path(dirs_.progdir) / "tavro07", record_, 0);
  BRun_TAVROClick(host_, host_);
  EXPECT_EQ(prompt_.warnings,
            std::vector<std::string>{"Cannot open file \"" + dirs_.DataDir + "monks.out\". No such file or directory"});
  EXPECT_TRUE(host_.shown_reports.empty());
}

// Only the file name of the session counts, not its folder: "/elsewhere/sessions/study.old.sns"
// gives "study", cut at the first dot and not the last. The run and its report stay in the data
// directory.
TEST_F(RunSequenceTest, TheProjectIsTheSessionFileCutBeforeItsFirstDot) {
  session_.SessionFile = "/elsewhere/sessions/study.old.sns";
  Program("tavro07", 0);
  BRun_TAVROClick(host_, host_);
  EXPECT_EQ(Recorded(), (std::vector<std::string>{DataDirNoSlash(), "study"}));
  EXPECT_EQ(host_.shown_reports, std::vector<std::string>{dirs_.DataDir + "study.out"});
}

// The question needs all three conditions: another model ran last, the Results page has text, and
// the project's report exists. Each of the last three cases fails one of them. Without a question
// the file is left in place, so the same model can go on appending to it.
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
    // Removed first, because a case before this one may have left the file.
    fs::remove(output);
    if (c.out_exists) WriteWholeFile(output, "@1\nTavro\n");
    ReplacePreviousOutput(host_, host_, 0);
    EXPECT_EQ(prompt_.questions, c.asked ? std::vector<std::string>{question} : std::vector<std::string>{});
    EXPECT_EQ(host_.results_saved, c.saved);
    // The file remains exactly when it was there and no question was asked. A No skips the saving,
    // not the deletion.
    EXPECT_EQ(fs::exists(output), c.out_exists && !c.asked);
    // The model now being run is noted in every case, asked or not, so the next run compares with
    // it.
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
