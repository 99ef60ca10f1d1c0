// The Results page with runs: the Tavro run from the Model page with
// stand-in programs in the program directory, the section tree and its
// clicks, Full report, the examination window and an export.
#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "shell/models/input_files.h"
#include "shell/models/tests/run_host_stand_in.h"
#include "shell/models/window/examination_form.h"
#include "shell/models/window/model_page.h"
#include "shell/app/tests/main_window_test_support.h"

namespace malvexa::shell {
namespace {

namespace fs = std::filesystem;
using testing::MainWindowFixture;
using testing::WriteStandInProgram;

// Each "@n" line gives the level of the section whose title is on the next line. Two same-level
// siblings and a jump from level 1 to level 3 are included so that the tree test covers both.
const char* const kReport = "Tavro report\n\n@1\nA\n-\n\n@2\nB\n\n@2\nC\n\n@1\nD\n\n@3\nE\ntext\n";

struct ResultsFixture : MainWindowFixture {
  ResultsFixture() {
    StartWithSession("s.sns");
    record = (temp.path() / "record.txt").string();
  }
  // tavro07 in the program directory, writing the report into "$1.out".
  void Tavro07(int exit_code) {
    // The report goes through a file that the script copies, so its text needs no shell quoting.
    // The script's "$1" is the project name and the path is relative, so the output lands in
    // whatever working directory the shell gave the program.
    malvexa::testing::WriteWholeFile((temp.path() / "report.txt").string(), kReport);
    WriteStandInProgram(program + "tavro07", record, exit_code,
                        "cat '" + (temp.path() / "report.txt").string() + "' > \"$1.out\"");
  }
  void RunTavro() { RunTavro(form); }
  // Static and taking the form, so that a test built on the plain MainWindowFixture can use it
  // too. It calls the page's run handler directly instead of clicking a button.
  static void RunTavro(TMainForm& form) { form.findChild<ModelPage*>(QStringLiteral("TSModel"))->on_run_requested(3); }
  QTextEdit* Output() { return Find<QTextEdit>("REOutput"); }

  std::string record;
};

TEST(ResultsPage, TheTavroRunShowsItsReportAndItsSections) {
  ResultsFixture f;
  f.Tavro07(0);
  f.RunTavro();
  // The streamed front() is evaluated only when the expectation fails, that is when there is a
  // warning to print, so an empty list is not touched.
  EXPECT_TRUE(f.prompt.warnings.empty()) << f.prompt.warnings.front();
  // The recorded working directory has no trailing slash while sessions ends in one, hence the
  // shortened string. The argument is the session's file name without its extension.
  EXPECT_EQ(f.Read(f.record), f.sessions.substr(0, f.sessions.size() - 1) + "\ns\n");
  EXPECT_EQ(f.form.ShownPage(), StepPageKind::kResults);
  EXPECT_EQ(f.Output()->toPlainText().toStdString(), kReport);
  EXPECT_TRUE(f.form.isEnabled());
  EXPECT_EQ(f.form.EstimationExitCode, 0);
  // Levels 1, 2, 2, 1, 3: A with B and C, then D with E.
  QTreeWidgetItem* results = f.form.ResultsNode();
  ASSERT_EQ(results->childCount(), 2);
  EXPECT_EQ(results->child(0)->text(0), "A");
  ASSERT_EQ(results->child(0)->childCount(), 2);
  EXPECT_EQ(results->child(0)->child(1)->text(0), "C");
  // E is at level 3 directly after D at level 1; it hangs straight under D, with no filler node
  // for the missing level 2.
  ASSERT_EQ(results->child(1)->childCount(), 1);
  EXPECT_EQ(results->child(1)->child(0)->text(0), "E");

  // A click on a section selects its heading in the text.
  f.form.StepClick(StepPageKind::kData);
  f.form.TMainClick(results->child(0)->child(0));
  EXPECT_EQ(f.form.ShownPage(), StepPageKind::kResults);
  const QTextCursor cursor = f.Output()->textCursor();
  // A line break counts as one position in the document, so an offset in the string is also a
  // cursor position: 22 here. The selection covers the marker line and the title.
  EXPECT_EQ(cursor.selectionStart(), static_cast<int>(std::string(kReport).find("@2\nB")));
  // Qt returns a selected line break as the paragraph separator character, so a comparison with
  // "\n" would fail.
  EXPECT_EQ(cursor.selectedText(), QString("@2") + QChar::ParagraphSeparator + "B");

  // Full report: the project's report with the text editor.
  f.Find<QPushButton>("BFull")->click();
  ASSERT_EQ(f.opened.size(), 1u);
  EXPECT_EQ(f.opened[0].toLocalFile().toStdString(), f.sessions + "s.out");
  f.open_url_result = false;
  f.Find<QPushButton>("BFull")->click();
  // The list was empty after the run and the first click succeeded, so this one warning belongs to
  // the URL that could not be opened.
  EXPECT_EQ(f.prompt.warnings.size(), 1u);
}

// A report that runs append to: after the run the page stands at the last
// run's part, the tree at its first section.
TEST(ResultsPage, AfterARunThePageOpensAtTheLastRunsResults) {
  ResultsFixture f;
  std::string earlier = "Tavro report\n\n@1\nFirst run\n";
  for (int k = 0; k < 200; ++k) earlier += "line " + std::to_string(k) + " of the first run\n";
  const std::string separator = "-----------------------------------";
  // The trailing empty lines give the view enough text below the second run to scroll its
  // separator up to the top edge.
  const std::string last = "\n" + separator + "\nNew analysis started.\nDate and time: now\nNew results follow.\n" +
                           separator + "\n\n@1\nSecond run\nestimates\n" + std::string(60, '\n');
  malvexa::testing::WriteWholeFile((f.temp.path() / "report.txt").string(), earlier + last);
  WriteStandInProgram(f.program + "tavro07", f.record, 0,
                      "cat '" + (f.temp.path() / "report.txt").string() + "' > \"$1.out\"");
  // Scroll positions and the point lookup below depend on a laid-out view, so the window is shown
  // and its events handled before the run.
  f.form.show();
  QApplication::processEvents();
  f.RunTavro();
  ASSERT_EQ(f.form.ShownPage(), StepPageKind::kResults);
  QTextEdit* output = f.Output();
  // The earlier part has 4 + 200 = 204 line breaks and fills blocks 0 to 203. The line break that
  // opens the last part makes block 204 empty, so the separator is block 205.
  const int separator_block = static_cast<int>(std::count(earlier.begin(), earlier.end(), '\n')) + 1;
  ASSERT_EQ(output->document()->findBlockByNumber(separator_block).text().toStdString(), separator);
  const int margin = static_cast<int>(output->document()->documentMargin());
  // A point just inside the document margin at the top left of the view falls on the first visible
  // line.
  EXPECT_EQ(output->cursorForPosition(QPoint(margin + 1, margin + 1)).blockNumber(), separator_block);
  EXPECT_EQ(output->textCursor().blockNumber(), separator_block);
  ASSERT_NE(f.Find<QTreeWidget>("TMain")->currentItem(), nullptr);
  EXPECT_EQ(f.Find<QTreeWidget>("TMain")->currentItem()->text(0).toStdString(), "Second run");
}

// A failed program's report is shown at its error: that line selected and
// in view.
TEST(ResultsPage, AReportIsShownAtTheLineOfItsError) {
  ResultsFixture f;
  std::string report;
  for (int k = 0; k < 200; ++k) report += "line " + std::to_string(k) + "\r\n";
  const std::string file = f.sessions + "failed.out";
  malvexa::testing::WriteWholeFile(file, report);
  f.form.show();
  QApplication::processEvents();
  f.form.ShowReportAt(file, 150);
  ASSERT_EQ(f.form.ShownPage(), StepPageKind::kResults);
  QTextEdit* output = f.Output();
  EXPECT_EQ(output->textCursor().blockNumber(), 150);
  EXPECT_EQ(output->textCursor().selectedText().toStdString(), "line 150");
  // The rectangle is in viewport coordinates, so a top of at least 0 and a bottom within the
  // viewport's height mean that the whole line is in view.
  const QRect line = output->cursorRect();
  EXPECT_GE(line.top(), 0);
  EXPECT_LE(line.bottom(), output->viewport()->height());
}

// An error line far wider than the view is shown from its start.
TEST(ResultsPage, AReportAtAnErrorShowsTheStartOfTheLine) {
  ResultsFixture f;
  std::string report;
  for (int k = 0; k < 60; ++k) report += "line " + std::to_string(k) + "\r\n";
  report += "Unexpected end of file data/monks.dat after line 10, variable 1, each line giving 1 variables." +
            std::string(300, ' ') + "end\r\n";
  const std::string file = f.sessions + "failed.out";
  malvexa::testing::WriteWholeFile(file, report);
  f.form.resize(700, 500);
  f.form.show();
  QApplication::processEvents();
  f.form.ShowReportAt(file, 60);
  QApplication::processEvents();
  QTextEdit* output = f.Output();
  EXPECT_EQ(output->textCursor().blockNumber(), 60);
  EXPECT_TRUE(output->textCursor().selectedText().startsWith(QStringLiteral("Unexpected end of file")));
  // Without room to scroll sideways, the value 0 below would hold trivially and prove nothing.
  ASSERT_GT(output->horizontalScrollBar()->maximum(), 0);
  EXPECT_EQ(output->horizontalScrollBar()->value(), 0);
}

// After a run the page opens at the run's results, not at its header.
TEST(ResultsPage, ARunOpensAtItsResults) {
  ResultsFixture f;
  std::string report = "@1\nEstimation.\n";
  for (int k = 0; k < 120; ++k) report += "  header line " + std::to_string(k) + "\n";
  report += "\n@2\nEstimation results.\n-------------------\n\n  rate  2.345\n";
  for (int k = 0; k < 60; ++k) report += "  more " + std::to_string(k) + "\n";
  malvexa::testing::WriteWholeFile((f.temp.path() / "long.txt").string(), report);
  WriteStandInProgram(f.program + "tavro07", f.record, 0,
                      "cat '" + (f.temp.path() / "long.txt").string() + "' >> \"$1.out\"");
  f.form.resize(700, 500);
  f.form.show();
  QApplication::processEvents();
  f.RunTavro();
  QApplication::processEvents();
  ASSERT_EQ(f.form.ShownPage(), StepPageKind::kResults);
  QTextEdit* output = f.Output();
  // Two lines of the first section fill blocks 0 and 1, the 120 header lines blocks 2 to 121, and
  // an empty line block 122, so "@2" is block 123. The script appends, so text already in s.out
  // would shift this; the next assertion would catch it.
  const int heading = 123;
  ASSERT_EQ(output->document()->findBlockByNumber(heading).text().toStdString(), "@2");
  // Visibility is checked on the title line, one below the marker, whereas the cursor is expected
  // on the marker itself.
  const QRect place = output->cursorRect(QTextCursor(output->document()->findBlockByNumber(heading + 1)));
  EXPECT_GE(place.top(), 0);
  EXPECT_LE(place.bottom(), output->viewport()->height());
  EXPECT_EQ(output->textCursor().blockNumber(), heading);
  EXPECT_TRUE(f.prompt.warnings.empty()) << f.prompt.warnings[0];
}

TEST(ResultsPage, ARunThatCannotStartLeavesTheResultsAsTheyWere) {
  ResultsFixture f;
  // Written after the session was opened, so the window has not loaded it. Were the page refreshed
  // despite the failed start, this text and its section would appear and the checks below would
  // fail.
  malvexa::testing::WriteWholeFile(f.sessions + "s.out", "@1\nAn earlier run\n");
  f.RunTavro();
  EXPECT_EQ(f.prompt.warnings, std::vector<std::string>{"Cannot start tavro7 (" + f.program + "tavro7)"});
  EXPECT_TRUE(f.Output()->toPlainText().isEmpty());
  EXPECT_EQ(f.form.ResultsNode()->childCount(), 0);
  EXPECT_NE(f.form.ShownPage(), StepPageKind::kResults);
  EXPECT_TRUE(f.form.isEnabled());
}

TEST(ResultsPage, ExamineShowsItsReportOrTellsWhyNot) {
  ResultsFixture f;
  f.Find<QPushButton>("BExamine")->click();
  EXPECT_EQ(f.prompt.warnings, std::vector<std::string>{"Cannot start Examine (" + f.program + "Examine)"});
  EXPECT_FALSE(f.form.examination_form()->isVisible());

  // The script writes s.exa by a relative name, so finding the report also shows that the program
  // ran in the sessions directory.
  WriteStandInProgram(f.program + "Examine", f.record, 0, "printf '@1\\nNetworks\\n' > s.exa");
  f.Find<QPushButton>("BExamine")->click();
  TExaminationForm* exam = f.form.examination_form();
  EXPECT_TRUE(exam->isVisible());
  EXPECT_EQ(exam->resultSheet->toPlainText().toStdString(), "@1\nNetworks\n");
  ASSERT_EQ(exam->ResultsNode()->childCount(), 1);
  EXPECT_EQ(exam->ResultsNode()->child(0)->text(0), "Networks");
  EXPECT_EQ(exam->ExamFile(), f.sessions + "s.exa");
  EXPECT_TRUE(fs::exists(f.sessions + "Examine.in"));
}

TEST(ResultsPage, AnExportItemRunsExamineInTheChosenFolder) {
  ResultsFixture f;
  fs::create_directories(f.temp.path() / "exports");
  WriteStandInProgram(f.program + "Examine", f.record, 0);
  f.chooser.choices = {(f.temp.path() / "exports/friends.ntf").string()};
  f.Find<QAction>("Netminer1")->trigger();
  ASSERT_EQ(f.chooser.asked.size(), 1u);
  // The proposed name is the session's own with the export's extension; the scripted choice then
  // replaces both folder and name.
  EXPECT_EQ(f.chooser.asked[0].file_name, f.sessions + "s.ntf");
  EXPECT_EQ(f.prompt.informed, std::vector<std::string>{"Session exported to file friends.ntf"});
  EXPECT_TRUE(fs::exists(f.temp.path() / "exports/Examine.in"));
  // The folder alone, with no argument line after it: the program ran in the chosen folder and was
  // given no arguments.
  EXPECT_EQ(f.Read(f.record), (f.temp.path() / "exports").string() + "\n");
  // Only the program works in the export folder; the shell's own working directory is still the
  // sessions directory.
  EXPECT_EQ(fs::current_path().string() + "/", f.sessions);
}

TEST(ResultsPage, OpeningASessionBuildsTheSectionsOfItsReport) {
  MainWindowFixture f;
  f.WriteSettings();
  const std::string file = f.WriteSession("t.sns", {"net1.dat"});
  // The report must exist before Start opens the session, which is why this test uses the plain
  // fixture and does the steps of StartWithSession itself.
  malvexa::testing::WriteWholeFile(f.sessions + "t.out", "@1\r\nFirst\r\n@2\r\nSecond\r\n");
  f.Start({file});
  QTreeWidgetItem* results = f.form.ResultsNode();
  ASSERT_EQ(results->childCount(), 1);
  EXPECT_EQ(results->child(0)->text(0), "First");
  ASSERT_EQ(results->child(0)->childCount(), 1);
  // The item stores the offset of its marker in the displayed text, where "\r\n" is one character:
  // 3 for "@1" and 6 for "First". In the file's bytes it would be 11.
  EXPECT_EQ(results->child(0)->child(0)->data(0, Qt::UserRole).toInt(), 9);  // "@1\nFirst\n" before it
}

// The Results page after a real estimation: tavro01 initialises a project of
// the three Sampson observations and the Model page's Run starts the real
// tavro07 on it.
TEST(ResultsPage, ScreenshotOfARealEstimationReport) {
  const char* dir = std::getenv("MALVEXA_SCREENSHOT_DIR");
  if (dir == nullptr) GTEST_SKIP() << "MALVEXA_SCREENSHOT_DIR not set";
  MainWindowFixture f;
  f.WriteSettings();
  const std::string file = f.WriteSession("monks.sns", {"net1.dat"});
  f.Start({file});
  const fs::path bin = fs::path(TAVRO01_PROGRAM).parent_path();
  // Links in the program directory let the window find the real programs where it looks for them;
  // tavro07 is expected beside tavro01.
  for (const char* name : {"tavro01", "tavro07"}) fs::create_symlink(bin / name, fs::path(f.program) / name);

  Directories dirs;
  dirs.DataDir = dirs.Snsdir = dirs.Tmpdir = f.sessions;
  testing::ScriptedPrompt prompt;
  // A second session, apart from the window's, which still lists only net1.dat. Both share the
  // file name monks.sns and the directory, so the window's run picks up the project prepared here.
  Session project(dirs, prompt);
  project.InitialiseSteps();
  for (int wave = 1; wave <= 3; ++wave) {
    const std::string name = "samplk" + std::to_string(wave) + ".dat";
    fs::copy_file(fs::path(MALVEXA_SOURCE_DIR) / "examples/sampson" / name, f.sessions + name);
    // The applied state is filled directly, without the page's Apply step, so the actor count has
    // to be set by hand below. The names must match those listed in TavroDigraphs.
    project.step1.Applied.Networks.push_back({"samplk" + std::to_string(wave), f.sessions + name});
    TTransformation transformation;
    transformation.Recodes.push_back({1, 3, 1});
    project.step2.Applied.NetworkTransformations.push_back(transformation);
  }
  project.step1.Applied.ActorCount = 18;
  project.SessionFile = file;
  project.step4.Applied.TavroDigraphs = {"samplk1", "samplk2", "samplk3"};
  project.step4.Applied.TavroDigraphName = "liking";
  saveinput(project);
  // The order matters: the input is saved first, tavro01 then initialises the project from it, and
  // only after that can the estimation run.
  ASSERT_EQ(f.form.programs().Run(f.program + "tavro01", {"monks"}, f.sessions).exit_code, 0);

  f.form.resize(1100, 760);
  f.form.show();
  ResultsFixture::RunTavro(f.form);
  EXPECT_EQ(f.form.EstimationExitCode, 0);
  // Stops the test on an empty tree, where the index of the last child below would be -1 and the
  // click would get a null item.
  ASSERT_GT(f.form.ResultsNode()->childCount(), 0);
  f.form.findChild<QTreeWidget*>(QStringLiteral("TMain"))->expandAll();
  f.form.TMainClick(f.form.ResultsNode()->child(f.form.ResultsNode()->childCount() - 1));
  f.form.grab().save(QString::fromStdString(std::string(dir) + "/results_page_estimation.png"));
}

}  // namespace
}  // namespace malvexa::shell
