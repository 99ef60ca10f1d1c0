// The examination run and the exports with a stand-in Examine in the test's
// program directory.
#include "shell/models/exports.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/models/tests/input_session.h"
#include "shell/models/tests/run_host_stand_in.h"

namespace malvexa::shell {
namespace {

namespace fs = std::filesystem;
using malvexa::testing::ReadWholeFile;
using malvexa::testing::WriteWholeFile;
using testing::FileLines;
using testing::WriteStandInProgram;

// The tests work in a directory tree under the current directory. dirs, session and prompt come
// from InputSession; window_ is built from the last two, which works because base classes are
// constructed before members.
class ExportsTest : public ::testing::Test, public testing::InputSession {
 protected:
  // Names are appended to tmp, prog and exports as plain text (dirs.Expdir + c.file below), so
  // these end in a slash. The paths are absolute and still hold while an export has another
  // directory current.
  void SetUp() override {
    root_ = fs::current_path();
    dirs.Tmpdir = (root_ / "tmp/").string();
    dirs.progdir = (root_ / "prog/").string();
    dirs.DataDir = root_.string();
    dirs.Expdir = (root_ / "exports/").string();
    fs::create_directories(root_ / "exports");
    fs::create_directories(root_ / "elsewhere");
    session.SessionFile = (root_ / "friends.sns").string();
  }
  // Puts a program named Examine where the shell looks for it: it records its run in record.txt,
  // carries out the shell text in extra and ends with exit_code. A test that does not call this
  // has no Examine to start.
  void Examine(int exit_code, const std::string& extra = "") {
    WriteStandInProgram(root_ / "prog/Examine", root_ / "record.txt", exit_code, extra);
  }

  fs::path root_;
  testing::RunHostStandIn window_{session, prompt};
};

TEST_F(ExportsTest, TheDialogProposesTheProjectInTheExportDirectory) {
  struct Case {
    ExportKind kind;
    const char* file;
    const char* filter;
    const char* extension;
    const char* message;
  };
  const Case cases[] = {
      {ExportKind::kPajek, "friends.net", "Pajek Output File|*.net", "*.net", "Session exported to Pajek (*.net) file(s)"},
      {ExportKind::kMultinet, "friends.nod", "Multinet Output File|*.nod", "*.nod",
       "Additional Multinet file(s) exported as q.lin"},
      {ExportKind::kNetminer, "friends.ntf", "Netminer Output File|*.ntf", "*.ntf", "Session exported to file q.ntf"},
      {ExportKind::kStructure, "friends.str", "Structure Output File|*.str", "*.str",
       "Additional Structure file(s) exported as q.sin"},
  };
  for (const Case& c : cases) {
    const FileDialogOptions options = ExportDialogOptions(session, c.kind);
    EXPECT_EQ(options.file_name, dirs.Expdir + c.file);
    EXPECT_EQ(options.directory, dirs.Expdir);
    EXPECT_EQ(options.filter, c.filter);
    EXPECT_EQ(options.default_extension, c.extension);
    EXPECT_TRUE(options.confirm_overwrite);
    // The Pajek message leaves the name out; the others build on it: q becomes q.ntf, or the
    // second file q.lin or q.sin that goes with the chosen .nod or .str.
    EXPECT_EQ(ExportMessage(c.kind, "q"), c.message);
  }
}

TEST_F(ExportsTest, ExportWritesItsInputInTheChosenFolderAndTheDataDirectoryIsCurrentAgain) {
  Examine(0, "printf 'x' > \"exported.net\"");
  // The first answer is refused with a warning and the dialog is shown again, so the second answer
  // is used and two questions are counted.
  window_.chooser.choices = {(root_ / "elsewhere/Untitled.net").string(), (root_ / "elsewhere/monks.net").string()};
  ExportSession(window_, ExportKind::kPajek);
  EXPECT_EQ(prompt.warnings, std::vector<std::string>{"\"Untitled\" is not allowed as a export filename"});
  EXPECT_EQ(window_.chooser.asked.size(), 2u);
  EXPECT_EQ(prompt.informed, std::vector<std::string>{"Session exported to Pajek (*.net) file(s)"});
  const std::vector<std::string> input = FileLines((root_ / "elsewhere/Examine.in").string());
  ASSERT_GE(input.size(), 3u);
  EXPECT_EQ(input[0], "monks");
  EXPECT_EQ(input[1], "5");
  EXPECT_NE(std::find(input.begin(), input.end(), "pajek"), input.end());
  EXPECT_FALSE(fs::exists(root_ / "Examine.in"));
  EXPECT_TRUE(fs::exists(root_ / "elsewhere/exported.net"));  // Examine ran in the chosen folder
  EXPECT_EQ(ReadWholeFile((root_ / "record.txt").string()), (root_ / "elsewhere").string() + "\n");
  // The current directory belongs to the whole process; left in the chosen folder, it would send
  // later relative names there.
  EXPECT_EQ(fs::current_path(), root_);
}

TEST_F(ExportsTest, ACancelledDialogExportsNothing) {
  // With Examine in place, a missing record.txt means that it was not started, not that it could
  // not be.
  Examine(0);
  ExportSession(window_, ExportKind::kNetminer);
  EXPECT_FALSE(fs::exists(root_ / "record.txt"));
  EXPECT_TRUE(prompt.informed.empty());
}

TEST_F(ExportsTest, WithoutExamineTheExportIsNotReportedAsMade) {
  window_.chooser.choices = {(root_ / "elsewhere/monks.str").string()};
  ExportSession(window_, ExportKind::kStructure);
  EXPECT_EQ(prompt.warnings, std::vector<std::string>{"Cannot start Examine (" + dirs.progdir + "Examine)"});
  EXPECT_TRUE(prompt.informed.empty());
  EXPECT_EQ(fs::current_path(), root_);
}

TEST_F(ExportsTest, ExaminationRunsExamineAndReadsTheReport) {
  Examine(0, "printf '@1\\r\\nData\\r\\n@2\\r\\nwave1\\r\\n' > friends.exa");
  const ExaminationResult result = RunExamination(window_, window_);
  EXPECT_TRUE(result.show);
  EXPECT_TRUE(result.loaded);
  EXPECT_EQ(result.text, "@1\nData\n@2\nwave1\n");
  EXPECT_EQ(result.report_file, (root_ / "friends.exa").string());
  EXPECT_EQ(FileLines((root_ / "Examine.in").string()).at(0), "friends");
  EXPECT_EQ(window_.busy_changes, (std::vector<bool>{true, false}));
  EXPECT_TRUE(prompt.warnings.empty());
}

TEST_F(ExportsTest, ExaminationFailures) {
  // Examine not on this machine: told, and no earlier report shown.
  WriteWholeFile((root_ / "friends.exa").string(), "@1\nAn earlier examination\n");
  ExaminationResult result = RunExamination(window_, window_);
  EXPECT_FALSE(result.show);
  EXPECT_EQ(prompt.warnings, std::vector<std::string>{"Cannot start Examine (" + dirs.progdir + "Examine)"});

  // A run that wrote no report: the window shows without new text.
  prompt.warnings.clear();
  // Otherwise the report from the step above would still be on disk and could be read as this
  // run's.
  fs::remove(root_ / "friends.exa");
  Examine(0);
  result = RunExamination(window_, window_);
  EXPECT_TRUE(result.show);
  EXPECT_FALSE(result.loaded);
  ASSERT_EQ(prompt.warnings.size(), 1u);
  EXPECT_NE(prompt.warnings[0].find("friends.exa"), std::string::npos);

  // No network: refused before anything is written.
  prompt.warnings.clear();
  // The run above left this file, and the last check needs it gone to show that the refusal came
  // before any writing.
  fs::remove(root_ / "Examine.in");
  session.step1.Applied.Networks.clear();
  result = RunExamination(window_, window_);
  EXPECT_FALSE(result.show);
  EXPECT_EQ(prompt.warnings, std::vector<std::string>{"Examine needs at least one network"});
  EXPECT_FALSE(fs::exists(root_ / "Examine.in"));
}

}  // namespace
}  // namespace malvexa::shell
