/*
 * Drives the simulation dialog against a project file that the real tavro01 has written, and
 * judges it by its controls, by the file on disk and by the program it starts. The fixture
 * prepares the project and redirects the program directory, so that a test decides which tavro04,
 * if any, will be found. A test then activates the dialog, which loads monks.SI into the grid, the
 * spin box and the check box, changes some of them and presses OK. OK saves the file first and
 * runs tavro04 second, and the tests tell these two steps apart. Without TAVRO01_PROGRAM the tests
 * are compiled out.
 */
#include "shell/models/window/tavro_simulation_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QHeaderView>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/test_support/temp_dir.h"
#include "platform/text_file.h"
#include "shell/controls/sort_grid.h"
#include "shell/controls/tests/grid_events.h"
#include "shell/models/input_files.h"
#include "shell/models/tavro_simulation_specification.h"
#include "shell/models/tests/other_program_holds.h"
#include "shell/models/window/tests/tavro_dialog_test_support.h"

#ifdef TAVRO01_PROGRAM

namespace malvexa::shell {
namespace {

namespace fs = std::filesystem;
using malvexa::testing::ReadWholeFile;
using malvexa::testing::WriteWholeFile;

// The lines of a file, CR LF or LF removed.
std::vector<std::string> Lines(const std::string& name) {
  std::vector<std::string> lines;
  const std::string text = ReadWholeFile(name);
  std::size_t start = 0;
  // Empty lines in the middle are kept, because the tests address lines by position, but a final
  // line break adds no extra entry: "a\r\n\r\nb\n" gives "a", "" and "b".
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without a line break ends at the end of the text; start then passes text.size()
    // and the loop stops.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// The Sampson project initialised by the real tavro01; tavro04 is a
// stand-in in a program directory of its own unless the test asks for the
// real one.
struct SimulationDialogFixture : testing::SampsonSession {
  // The dialog member is already constructed when this body runs, so it exists before monks.SI
  // does. Its contents come only from a later FormActivate or exec.
  SimulationDialogFixture() {
    Session& session = window.session();
    session.step4.Applied.TavroDigraphs = {"samplk1", "samplk2", "samplk3"};
    session.step4.Applied.TavroDigraphName = "liking";
    session.step4.Applied.TavroEstimation = 0;
    // The settings above must be in the session before it is saved, and the save must come before
    // tavro01 runs on the project.
    saveinput(session);
    const ProgramResult result = window.programs().Run(TAVRO01_PROGRAM, {"monks"}, window.dirs.DataDir);
    EXPECT_EQ(result.exit_code, 0) << result.message;
    // The tests use bare file names such as this one, which relies on the working directory being
    // the data directory.
    EXPECT_TRUE(platform::FileExists("monks.SI"));
    // Kept before progdir is overwritten, for the test that needs the real tavro04.
    real_progdir = window.dirs.progdir;
    window.dirs.progdir = temp.path().string() + "/prog/";
  }

  // The lookups go by Qt object name; findChild returns null if the dialog renames a control, and
  // the tests would then dereference null.
  TSortGrid* Grid() { return dialog.findChild<TSortGrid*>("CbSg"); }
  QSpinBox* Iterations() { return dialog.findChild<QSpinBox*>("SEIterations"); }
  QCheckBox* Include() { return dialog.findChild<QCheckBox*>("cbInclude"); }
  // Row 0 of the grid is the header, so statistics occupy rows 1 to Rows().
  int Rows() { return Grid()->RowCount() - 1; }

  // Reads the file as it is on disk at the moment of the call, independently of what the dialog
  // shows.
  TavroSimulationSpecification ReadBack() {
    TavroSimulationSpecification spec;
    ReadTavroSimulationSpecification("monks", spec);
    return spec;
  }

  std::string real_progdir;
  TFtavro_sim dialog{window};
};

TEST(TavroSimulationDialogTest, ShowsEveryStatisticOfTheProjectWithItsFlag) {
  SimulationDialogFixture f;
  f.dialog.FormActivate();
  EXPECT_TRUE(f.window.scripted_prompt().warnings.empty());
  const std::vector<std::string> lines = Lines("monks.SI");
  // Positions count from 0: the number of statistics is at 6, and label and flag pairs start at
  // 10. With 3 statistics the labels are at 10, 12 and 14, the flags at 11, 13 and 15, an empty
  // line at 16, the iterations at 18 and the include option at 19. std::stoi stops after the
  // digits, so a remark behind the number does no harm.
  const int count = std::stoi(lines.at(6));
  // At least two statistics are needed for the later check that some are included and some are
  // not.
  ASSERT_GT(count, 1);
  ASSERT_EQ(f.Rows(), count);
  int included = 0;
  for (int row = 1; row <= count; ++row) {
    EXPECT_EQ(f.Grid()->Cells(1, row).toLatin1().toStdString(), lines.at(10 + 2 * (row - 1))) << row;
    EXPECT_EQ(f.Grid()->GetChecked(0, row), lines.at(11 + 2 * (row - 1)) == "1") << row;
    included += f.Grid()->GetChecked(0, row);
    EXPECT_FALSE(f.Grid()->IsCheckBox(1, row));
  }
  // The labels are the programs' single-byte text ("\xD7" is the times sign).
  EXPECT_NE(f.Grid()->Cells(1, count).indexOf(QChar(0xD7)), -1);
  // Both states must occur, or a grid that showed the same flag in all rows could pass.
  EXPECT_GT(included, 0);
  EXPECT_LT(included, count);
  EXPECT_FALSE(f.Grid()->IsCheckBox(0, 0));
  EXPECT_EQ(f.Grid()->ColWidths(0), 18);
  EXPECT_EQ(f.Grid()->ColWidths(1), 360);
  EXPECT_EQ(lines.at(10 + 2 * count), "");
  EXPECT_EQ(f.Iterations()->value(), std::stoi(lines.at(12 + 2 * count)));
  EXPECT_EQ(f.Include()->isChecked(), lines.at(13 + 2 * count).front() == '1');
}

TEST(TavroSimulationDialogTest, OkWritesTheShownSettingsAndRunsTavro04) {
  SimulationDialogFixture f;
  f.WriteStandIn("tavro04", 0, "monks.SI");
  f.dialog.FormActivate();
  // Taken before any change, so that comparing the whole specification later also shows that the
  // fields the dialog does not edit survive the save.
  const TavroSimulationSpecification before = f.ReadBack();
  for (int row = 1; row <= f.Rows(); ++row) f.Grid()->SetChecked(0, row, false);
  f.Grid()->SetChecked(0, 2, true);
  f.Iterations()->setValue(77);
  f.Include()->setChecked(true);
  ASSERT_TRUE(f.dialog.BOKClick());
  EXPECT_EQ(f.dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(f.window.scripted_prompt().warnings.empty());

  TavroSimulationSpecification expected = before;
  // Grid row 2 is element 1 of the statistics, since rows start at 1 and the vector at 0.
  for (std::size_t k = 0; k < expected.statistics.size(); ++k) expected.statistics[k].included = k == 1;
  expected.simulations = 77;
  expected.include_parameter_statistics = true;
  EXPECT_EQ(f.ReadBack(), expected);
  EXPECT_EQ(Lines("monks.SI").back(), "1");
  EXPECT_FALSE(fs::exists("~monks.si"));

  const testing::DialogSession::Run run = f.StandInRun("tavro04");
  EXPECT_EQ(run.arguments, std::vector<std::string>{"monks"});
  // fs::canonical resolves symbolic links, so a temporary directory reached through one still
  // compares equal.
  EXPECT_EQ(fs::path(run.directory), fs::canonical(f.window.dirs.DataDir));
  EXPECT_TRUE(run.input_existed);

  // Shown again, the dialog reads what it wrote.
  f.dialog.FormActivate();
  for (int row = 1; row <= f.Rows(); ++row) EXPECT_EQ(f.Grid()->GetChecked(0, row), row == 2) << row;
  EXPECT_EQ(f.Iterations()->value(), 77);
  EXPECT_TRUE(f.Include()->isChecked());
}

TEST(TavroSimulationDialogTest, AClickOnACheckBoxTogglesTheStatistic) {
  SimulationDialogFixture f;
  f.WriteStandIn("tavro04", 0, "monks.SI");
  f.dialog.FormActivate();
  f.dialog.show();
  // The grid has to be laid out before visualRect gives a cell position that a mouse click can
  // hit.
  QApplication::processEvents();
  const int row = 4;  // unchecked as tavro01 writes it
  ASSERT_FALSE(f.Grid()->GetChecked(0, row));
  // The model has no header row: grid row 4 is model row 3, and also element 3 of the statistics.
  const QPoint cell = f.Grid()->visualRect(f.Grid()->model()->index(row - 1, 0)).center();
  testing::MouseClick(f.Grid()->viewport(), cell);
  EXPECT_TRUE(f.Grid()->GetChecked(0, row));
  // A click on the label must neither edit the text nor toggle the flag back; the second part
  // shows in the saved flag at the end.
  const QPoint label = f.Grid()->visualRect(f.Grid()->model()->index(row - 1, 1)).center();
  testing::MouseClick(f.Grid()->viewport(), label);
  EXPECT_EQ(f.Grid()->Cells(1, row).toLatin1().toStdString(), f.ReadBack().statistics[row - 1].label);
  ASSERT_TRUE(f.dialog.BOKClick());
  EXPECT_TRUE(f.ReadBack().statistics[row - 1].included);
}

TEST(TavroSimulationDialogTest, TheRealTavro04KeepsTheOptionsWritten) {
  SimulationDialogFixture f;
  // Setting this after the dialog was constructed is enough, because the dialog looks up the
  // program directory when it runs tavro04.
  f.window.dirs.progdir = f.real_progdir;
  f.dialog.FormActivate();
  const int rows = f.Rows();
  f.Iterations()->setValue(321);
  f.Include()->setChecked(true);
  ASSERT_TRUE(f.dialog.BOKClick());
  EXPECT_TRUE(f.window.scripted_prompt().warnings.empty());
  const std::vector<std::string> lines = Lines("monks.SI");
  // tavro04 writes the whole file again with its own comments.
  EXPECT_EQ(lines.back(), "1   [include statistics for model parameters; 1=yes, 0=as listed above]");
  // The values have now passed through two writers, the dialog and tavro04, and the dialog must
  // read them despite the remarks behind them.
  f.dialog.FormActivate();
  EXPECT_EQ(f.Rows(), rows);
  EXPECT_EQ(f.Iterations()->value(), 321);
  EXPECT_TRUE(f.Include()->isChecked());
}

TEST(TavroSimulationDialogTest, AProgramThatCannotStartIsToldAfterTheFileWasWritten) {
  SimulationDialogFixture f;  // no tavro04 in the program directory
  f.dialog.FormActivate();
  f.Iterations()->setValue(5);
  // The result of BOKClick tells whether the file was saved, not whether the program ran, so it is
  // true here although tavro04 could not be started.
  EXPECT_TRUE(f.dialog.BOKClick());
  EXPECT_EQ(f.window.scripted_prompt().warnings,
            std::vector<std::string>{"Cannot start tavro04 (" + f.window.dirs.progdir + "tavro04)"});
  EXPECT_EQ(f.ReadBack().simulations, 5);
}

// A tavro04 that refuses (a program holds the project) is told in its own
// words; while a program holds the project the shell writes nothing of it.
TEST(TavroSimulationDialogTest, ARefusalIsToldAndAHeldProjectIsNotWritten) {
  SimulationDialogFixture f;
  const std::string program = f.window.dirs.progdir + "tavro04";
  malvexa::testing::WriteWholeFile(
      program, "#!/bin/sh\necho 'tavro04: the project monks is being written by another program; nothing was done.' "
               ">&2\nexit 2\n");
  // The script needs execute permission; otherwise the start itself would fail and exit code 2
  // would never be seen.
  fs::permissions(program, fs::perms::owner_all);
  f.dialog.FormActivate();
  f.Iterations()->setValue(5);
  EXPECT_TRUE(f.dialog.BOKClick());
  // The warning joins an explanation of the exit code, an empty line and what the program wrote to
  // standard error.
  EXPECT_EQ(f.window.scripted_prompt().warnings,
            std::vector<std::string>{"tavro04 ended with exit code 2: a file could not be read or written, or the run "
                                     "was refused at its start.\n\ntavro04: the project monks is being written by "
                                     "another program; nothing was done."});

  // Emptied so that the single warning expected below can only come from the attempt on the held
  // project.
  f.window.scripted_prompt().warnings.clear();
  const std::string before = malvexa::testing::ReadWholeFile(platform::ResolveFileName("monks.si"));
  // Differs from the 5 already saved, so a write that should not happen would change the file.
  f.Iterations()->setValue(7);
  {
    testing::OtherProgramHolds other(f.window.dirs.DataDir + "~monks.lock");
    // The skip leaves the test at once; the refusal checks above have already been made by then.
    if (!other.holding()) GTEST_SKIP() << "no flock(1) to hold the project";
    EXPECT_FALSE(f.dialog.BOKClick());
  }
  ASSERT_EQ(f.window.scripted_prompt().warnings.size(), 1u);
  EXPECT_NE(f.window.scripted_prompt().warnings[0].find("The simulation specification was not saved: the project "),
            std::string::npos)
      << f.window.scripted_prompt().warnings[0];
  EXPECT_EQ(malvexa::testing::ReadWholeFile(platform::ResolveFileName("monks.si")), before);
}

TEST(TavroSimulationDialogTest, WithoutTheFileNothingIsShownAndOkWritesNothing) {
  SimulationDialogFixture f;
  // A tavro04 that could run is put in place, so that finding no run at the end means the dialog
  // did not start it.
  f.WriteStandIn("tavro04", 0, "monks.SI");
  fs::remove("monks.SI");
  f.dialog.FormActivate();
  ASSERT_EQ(f.window.scripted_prompt().warnings.size(), 1u);
  EXPECT_NE(f.window.scripted_prompt().warnings[0].find("monks.si"), std::string::npos);
  EXPECT_TRUE(f.Grid()->Cells(1, 1).isEmpty());
  EXPECT_FALSE(f.dialog.BOKClick());
  // One warning came from activating and the second from OK, which refuses to save a specification
  // that was never loaded.
  EXPECT_EQ(f.window.scripted_prompt().warnings.size(), 2u);
  EXPECT_NE(f.dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(platform::FileExists("monks.si"));
  EXPECT_FALSE(fs::exists("~monks.si"));
  EXPECT_FALSE(f.StandInRun("tavro04").ran);
}

TEST(TavroSimulationDialogTest, ABadDefaultNumberIsToldAndTheStatisticsAreStillShown) {
  SimulationDialogFixture f;
  f.WriteStandIn("tavro04", 0, "monks.SI");
  std::vector<std::string> lines = Lines("monks.SI");
  const int count = std::stoi(lines.at(6));
  lines.at(12 + 2 * count) = "many   [Default number of simulations for straight simulation]";
  std::string text;
  // Lines removed the line ends, so CR LF is put back when the file is rebuilt.
  for (const std::string& line : lines) text += line + "\r\n";
  WriteWholeFile("monks.SI", text);
  // Set before activation to show that an unreadable number leaves the spin box as it was, instead
  // of resetting it.
  f.Iterations()->setValue(40);
  f.dialog.FormActivate();
  // Only the first word is taken as the number; the bracketed remark does not appear in the
  // message.
  EXPECT_EQ(f.window.scripted_prompt().warnings, std::vector<std::string>{"'many' is not a valid integer value"});
  EXPECT_EQ(f.Rows(), count);
  EXPECT_EQ(f.Iterations()->value(), 40);
  // OK repairs the line from what the dialog shows.
  ASSERT_TRUE(f.dialog.BOKClick());
  EXPECT_EQ(f.ReadBack().simulations, 40);
  EXPECT_EQ(f.ReadBack().statistics.size(), static_cast<std::size_t>(count));
}

TEST(TavroSimulationDialogTest, AClickOnTheIterationsLabelSavesAndKeepsTheDialogOpen) {
  SimulationDialogFixture f;
  f.WriteStandIn("tavro04", 0, "monks.SI");
  f.dialog.FormActivate();
  f.dialog.show();
  f.Iterations()->setValue(12);
  QLabel* label = nullptr;
  for (QLabel* candidate : f.dialog.findChildren<QLabel*>()) {
    // The label is found through its buddy, the spin box it belongs to.
    if (candidate->buddy() == f.Iterations()) label = candidate;
  }
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "&Number of iterations for straight simulation:");
  const QPointF inside(2, 2);
  QMouseEvent press(QEvent::MouseButtonPress, inside, label->mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  // Qt reports the buttons still held after the event, hence LeftButton for the press and NoButton
  // for the release.
  QMouseEvent release(QEvent::MouseButtonRelease, inside, label->mapToGlobal(inside), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(label, &press);
  QApplication::sendEvent(label, &release);
  EXPECT_EQ(f.ReadBack().simulations, 12);
  EXPECT_TRUE(f.StandInRun("tavro04").ran);
  EXPECT_TRUE(f.dialog.isVisible());
  // The label saves and runs tavro04 as OK does, but must not set the accepted result that would
  // close the dialog.
  EXPECT_NE(f.dialog.result(), QDialog::Accepted);
}

TEST(TavroSimulationDialogTest, OpensModallyFilledAndOkCloses) {
  SimulationDialogFixture f;
  f.WriteStandIn("tavro04", 0, "monks.SI");
  int rows_shown = 0;
  // Has to be queued before exec, which blocks until the dialog closes. The timer fires inside its
  // event loop, when the rows should already be filled without an explicit FormActivate.
  QTimer::singleShot(0, &f.dialog, [&] {
    rows_shown = f.Rows();
    f.Iterations()->setValue(9);
    f.dialog.findChild<QPushButton*>("BOK")->click();
  });
  EXPECT_EQ(f.dialog.exec(), QDialog::Accepted);
  EXPECT_EQ(rows_shown, static_cast<int>(f.ReadBack().statistics.size()));
  EXPECT_EQ(f.ReadBack().simulations, 9);
}

TEST(TavroSimulationDialogTest, CancelWritesNothing) {
  SimulationDialogFixture f;
  f.WriteStandIn("tavro04", 0, "monks.SI");
  const std::string before = ReadWholeFile("monks.SI");
  QTimer::singleShot(0, &f.dialog, [&] {
    // Leaves an unsaved change, so that Cancel has something to discard.
    f.Iterations()->setValue(9);
    f.dialog.findChild<QPushButton*>("BCancel")->click();
  });
  EXPECT_EQ(f.dialog.exec(), QDialog::Rejected);
  EXPECT_EQ(ReadWholeFile("monks.SI"), before);
  EXPECT_FALSE(f.StandInRun("tavro04").ran);
}

// The check box column, the labels and the vertical scroll bar all fit: no
// sideways scrolling.
TEST(TavroSimulationDialogTest, TheGridNeedsNoHorizontalScrolling) {
  SimulationDialogFixture f;
  f.dialog.FormActivate();
  f.dialog.show();
  QApplication::processEvents();
  // With few rows no vertical scroll bar would take width from the grid, and the check would prove
  // little.
  ASSERT_GT(f.Rows(), 20) << "enough statistics for a vertical scroll bar";
  EXPECT_TRUE(f.Grid()->verticalScrollBar()->isVisible());
  EXPECT_EQ(f.Grid()->horizontalScrollBar()->maximum(), 0);
  // The viewport width excludes the scroll bar, and the header length is the sum of the column
  // widths.
  EXPECT_GE(f.Grid()->viewport()->width(), f.Grid()->horizontalHeader()->length());
}

TEST(TavroSimulationDialogTest, Screenshot) {
  const QByteArray folder = qgetenv("MALVEXA_SCREENSHOT_DIR");
  // Checked before the fixture is built, so a skipped run does not start tavro01.
  if (folder.isEmpty()) GTEST_SKIP() << "MALVEXA_SCREENSHOT_DIR not set";
  SimulationDialogFixture f;
  f.dialog.FormActivate();
  f.dialog.show();
  QApplication::processEvents();
  const QString file = QString::fromUtf8(folder) + "/tavro_simulation_dialog.png";
  // Only saving is checked, not the look of the dialog; Qt picks the image format from the file
  // suffix.
  EXPECT_TRUE(f.dialog.grab().save(file)) << file.toStdString();
}

}  // namespace
}  // namespace malvexa::shell

#endif
