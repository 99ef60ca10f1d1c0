// The Tavro model specification dialogs on hand-written model definitions:
// what the grids show for one and for several observations, and the files
// that edits in the grids and the options give (hand-written expectations);
// then the real tavro01 and tavro04 around the dialog on the Sampson data.
#include "shell/models/window/tavro_model_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/test_support/program_runs.h"
#include "platform/test_support/temp_dir.h"
#include "shell/controls/sort_grid.h"
#include "shell/session/window/test_support/stand_in_window.h"
#include "shell/session/window/widget_prompt.h"

namespace malvexa::shell {
namespace {

namespace fs = std::filesystem;
using malvexa::testing::ReadWholeFile;
using malvexa::testing::WriteWholeFile;
using testing::StandInWindow;

// Builds the path from the source directory, because the tests' other file names are relative to
// the working directory, where the project's files are written.
std::string Golden(const std::string& name) {
  return ReadWholeFile(fs::path(MALVEXA_SOURCE_DIR) / "shell/models/tests/golden" / name);
}

// Records the runs; with a real runner behind it, passes them on.
class RecordingRunner : public ProgramRunner {
 public:
  // One call of Run, copied by value so that a test can look at it after the dialog has returned.
  struct RunCall {
    std::string program;
    std::vector<std::string> arguments;
    std::string working_directory;
    int exit_code = 0;
  };
  ProgramResult Run(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& working_directory) override {
    // The call is recorded after the program has ended, because its exit code is part of the
    // record. Without a real runner nothing is started and the prepared result is returned.
    const ProgramResult r = real != nullptr ? real->Run(program, arguments, working_directory) : result;
    runs.push_back({program, arguments, working_directory, r.exit_code});
    return r;
  }
  // Background starts are refused and leave no entry in runs, so the tests' run counts cover Run
  // alone.
  bool Start(const std::string&, const std::vector<std::string>&, const std::string&) override { return false; }

  // Not owned. It has to stay alive as long as the dialog may run programs; null means the
  // prepared result below is used.
  ProgramRunner* real = nullptr;
  // What Run returns while real is null: exit code 0 and empty texts. A test that wants a failure
  // replaces it before the dialog runs a program.
  ProgramResult result{0, "", ""};
  std::vector<RunCall> runs;
};

// A project in a directory of its own, its definition copied from a golden
// input, the code lists from the source tree, d applied digraphs.
struct DialogFixture {
  // Everything the dialog reads must be in place before Open: the runner, the directories, the
  // session's name, the digraphs and the definition. A test may still change them between this
  // constructor and Open.
  DialogFixture(const std::string& project, const std::string& input, int observations) {
    window.runner = &runner;
    // This directory supplies the code lists. The path of tavro04 is formed from it too, but with
    // the recording runner that path is merely noted, not started.
    window.dirs.progdir = std::string(MALVEXA_SOURCE_DIR) + "/shell/models/data/";
    window.dirs.DataDir = temp.path().string();
    // The base name of the session file names the project: "small.sns" goes with the definition
    // small.MO and with the argument "small" for tavro04.
    window.session().SessionFile = project + ".sns";
    for (int k = 1; k <= observations; ++k) {
      // The number of digraphs decides the dialog's form: 3 gives the endowment column and the
      // rate grid, 1 gives neither.
      window.session().step4.Applied.TavroDigraphs.push_back("wave" + std::to_string(k));
    }
    // With an empty input no definition is written. The test then writes its own, has tavro01 make
    // one, or leaves it out on purpose.
    if (!input.empty()) WriteWholeFile(project + ".MO", Golden(input));
  }

  // Opens the dialog without showing it: the reload flag is set first, then the activation that
  // fills the tabs is called by hand. A second call destroys the previous dialog, so references
  // from an earlier Open must no longer be used.
  TFtavro_msp& Open() {
    dialog = std::make_unique<TFtavro_msp>(window);
    dialog->ReloadRequested = true;
    dialog->FormActivate();
    return *dialog;
  }

  // A copy of all warnings since the fixture was made, not just those since the last action.
  // Comparing it with a single text therefore also proves that nothing was told earlier.
  std::vector<std::string> Warnings() { return window.scripted_prompt().warnings; }

  // The members are destroyed from the last to the first: the dialog goes before the runner and
  // the window it works with, and the directory goes last.
  malvexa::testing::TempDir temp;
  StandInWindow window;
  RecordingRunner runner;
  std::unique_ptr<TFtavro_msp> dialog;
};

// Plain strings let the tests compare all tabs at once, and a failed comparison prints readable
// texts.
std::vector<std::string> TabTexts(const QTabBar* tabs) {
  std::vector<std::string> texts;
  for (int k = 0; k < tabs->count(); ++k) texts.push_back(tabs->tabText(k).toStdString());
  return texts;
}

TEST(TavroModelDialogTest, SeveralObservationsShowObjectiveAndRateGrids) {
  DialogFixture f("small", "tavro_small3.MO", 3);
  TFtavro_msp& dialog = f.Open();
  EXPECT_EQ(dialog.windowTitle(), "TAVRO model specification");
  EXPECT_EQ(TabTexts(dialog.tcMO),
            (std::vector<std::string>{"network variable #1", "dependent actor variable #1", "Options"}));
  EXPECT_EQ(dialog.lObj->text(), "objective function effects for network variable #1");
  // Cells take the column first, then the row. Column 0 ticks the evaluation effect, column 1 the
  // endowment effect, and column 2 holds the name.
  ASSERT_EQ(dialog.sgObj->ColCount(), 3);
  EXPECT_EQ(dialog.sgObj->Cells(0, 0), " v ");
  EXPECT_EQ(dialog.sgObj->Cells(1, 0), " e ");
  EXPECT_EQ(dialog.sgObj->Cells(2, 0), "effect");
  EXPECT_EQ(dialog.sgObj->ColWidths(2), 280);
  // Row 0 is the heading, so 4 rows mean three effects, with reciprocity, the second, in row 2.
  ASSERT_EQ(dialog.sgObj->RowCount(), 4);
  EXPECT_EQ(dialog.sgObj->Cells(2, 2), "reciprocity");
  EXPECT_TRUE(dialog.sgObj->GetChecked(0, 1));
  EXPECT_TRUE(dialog.sgObj->GetChecked(1, 1));
  EXPECT_FALSE(dialog.sgObj->GetChecked(1, 2));
  // The name column must hold text without a box, or a click on a name could be taken for a tick.
  EXPECT_FALSE(dialog.sgObj->IsCheckBox(2, 1));
  EXPECT_FALSE(dialog.sgRate->isHidden());
  ASSERT_EQ(dialog.sgRate->RowCount(), 4);
  EXPECT_EQ(dialog.sgRate->Cells(1, 3), "outdegree effect on network rate");
  EXPECT_TRUE(dialog.sgRate->GetChecked(0, 2));
  EXPECT_FALSE(dialog.sgRate->GetChecked(0, 3));
  EXPECT_TRUE(dialog.GOptions->isHidden());

  // The behaviour variable's tab, then the options.
  dialog.tcMO->setCurrentIndex(1);
  EXPECT_EQ(dialog.sgObj->Cells(2, 1), "behavior drink tendency");
  // The heading and one rate effect: the rows of the network variable's tab must be gone after the
  // change.
  EXPECT_EQ(dialog.sgRate->RowCount(), 2);
  dialog.tcMO->setCurrentIndex(2);
  EXPECT_FALSE(dialog.GOptions->isHidden());
  EXPECT_TRUE(dialog.variable_panel->isHidden());
  // Box indexes count from 0, so 21 is the 22nd line of the code list.
  EXPECT_EQ(dialog.cEstMethod->currentIndex(), 21);
  EXPECT_EQ(dialog.cModelType->currentIndex(), 10);
  EXPECT_EQ(dialog.cDerivativeMethod->currentIndex(), 2);
  EXPECT_EQ(dialog.ESteps->text(), "2.5");
  EXPECT_EQ(dialog.eGainvalue->text(), "0.15");
  EXPECT_TRUE(dialog.rbSpecified->isChecked());
  EXPECT_FALSE(dialog.EActors->isHidden());
  EXPECT_TRUE(dialog.cbRandomSeed->isChecked());
  EXPECT_EQ(dialog.eRandomSeed->value(), 123);
  EXPECT_TRUE(f.Warnings().empty());
}

// Adds up the column widths alone, so equality with the viewport's width means there is neither a
// gap at the right nor a column that runs out of view.
int ColumnsWidth(const TSortGrid& grid) {
  int width = 0;
  for (int c = 0; c < grid.ColCount(); ++c) width += grid.ColWidths(c);
  return width;
}

// The grids' columns are set anew for each variable's tab, which does not
// resize the grids: the last column still fills each grid's width.
TEST(TavroModelDialogTest, TheColumnsFillTheGridsOnAnotherVariablesTab) {
  DialogFixture f("small", "tavro_small3.MO", 3);
  TFtavro_msp& dialog = f.Open();
  // The widths come from the layout, which is settled once the dialog is shown and its events are
  // processed; before that the viewport's width means nothing.
  dialog.show();
  QApplication::processEvents();
  dialog.tcMO->setCurrentIndex(1);
  QApplication::processEvents();
  for (const TSortGrid* grid : {dialog.sgObj, dialog.sgRate}) {
    ASSERT_TRUE(grid->isVisible()) << grid->objectName().toStdString();
    EXPECT_EQ(ColumnsWidth(*grid), grid->viewport()->width()) << grid->objectName().toStdString();
  }
}

// The options' code lists are long: the dialog is as wide as they need on
// every tab, rather than growing when the options' tab is chosen.
TEST(TavroModelDialogTest, TheDialogKeepsItsWidthOnTheOptionsTab) {
  DialogFixture f("small", "tavro_small3.MO", 3);
  TFtavro_msp& dialog = f.Open();
  dialog.show();
  QApplication::processEvents();
  // Taken on the first variable's tab, before the options have been visible, so a width that grows
  // later is noticed.
  const int width = dialog.width();
  dialog.tcMO->setCurrentIndex(2);
  QApplication::processEvents();
  ASSERT_TRUE(dialog.GOptions->isVisible());
  EXPECT_EQ(dialog.width(), width);
  // An unchanged width is not enough: the options could have been squeezed into it. The group must
  // also get at least the width its contents ask for.
  EXPECT_GE(dialog.GOptions->width(), dialog.GOptions->minimumSizeHint().width());
}

TEST(TavroModelDialogTest, OneObservationShowsTwoColumnsAndNoRateGrid) {
  DialogFixture f("single", "tavro_single.MO", 1);
  TFtavro_msp& dialog = f.Open();
  ASSERT_EQ(dialog.sgObj->ColCount(), 2);
  EXPECT_EQ(dialog.sgObj->Cells(0, 0), "");
  EXPECT_EQ(dialog.sgObj->Cells(1, 0), "effect");
  // With one observation there is no endowment column, so the names move from column 2 to column 1
  // and the only boxes are in column 0.
  EXPECT_TRUE(dialog.sgObj->IsCheckBox(0, 1));
  EXPECT_FALSE(dialog.sgObj->IsCheckBox(1, 1));
  EXPECT_TRUE(dialog.sgRate->isHidden());
  EXPECT_TRUE(dialog.lRate->isHidden());

  int columns = 0;
  bool rate_hidden = false;
  QString start;
  // Stands in for the modal execution of the advanced dialog, which would wait for a user. The
  // values are copied out here and checked after the click has returned.
  dialog.exec_advanced = [&](TfmspAdv& advanced) {
    columns = advanced.sgObjAdv->ColCount();
    rate_hidden = advanced.sgRateAdv->isHidden();
    // The start value is in column 3 here, against column 5 with several observations, because two
    // columns fewer are shown.
    start = advanced.sgObjAdv->Cells(3, 2);
    return static_cast<int>(QDialog::Rejected);
  };
  dialog.BAdvancedClick();
  EXPECT_EQ(columns, 5);
  EXPECT_TRUE(rate_hidden);
  EXPECT_EQ(start, "0.5");
  // Leaving the advanced dialog by Rejected must not write the definition or start tavro04.
  EXPECT_TRUE(f.runner.runs.empty());

  // Unchecking reciprocity keeps the vertex parameters after the options.
  dialog.sgObj->SetChecked(0, 2, false);
  dialog.BOKClick();
  EXPECT_EQ(ReadWholeFile("single.MO"), Golden("tavro_single_reciprocity_off.MO"));
}

TEST(TavroModelDialogTest, UncheckedEffectsSurviveATabChangeAndAreWritten) {
  DialogFixture f("small", "tavro_small3.MO", 3);
  TFtavro_msp& dialog = f.Open();
  dialog.sgObj->SetChecked(0, 1, false);  // outdegree (density), evaluation
  dialog.sgObj->SetChecked(1, 2, true);   // reciprocity, endowment
  dialog.sgRate->SetChecked(0, 1, false);
  // Going to the options and back refills the grids, so the ticks survive only if leaving the tab
  // stores them. The three edits cover both columns of the objective grid and the rate grid.
  dialog.tcMO->setCurrentIndex(2);
  dialog.tcMO->setCurrentIndex(0);
  EXPECT_FALSE(dialog.sgObj->GetChecked(0, 1));
  EXPECT_TRUE(dialog.sgObj->GetChecked(1, 2));
  EXPECT_FALSE(dialog.sgRate->GetChecked(0, 1));

  dialog.BOKClick();
  EXPECT_EQ(ReadWholeFile("small.MO"), Golden("tavro_small3_inclusion.MO"));
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  ASSERT_EQ(f.runner.runs.size(), 1u);
  // One run of tavro04 follows the write. It gets the project's name without an extension and the
  // data directory as working directory, as it has to find small.MO there.
  EXPECT_EQ(f.runner.runs[0].program, f.window.dirs.progdir + "tavro04");
  EXPECT_EQ(f.runner.runs[0].arguments, std::vector<std::string>{"small"});
  EXPECT_EQ(f.runner.runs[0].working_directory, f.temp.path().string());
}

// Advanced settings of two tabs, each written at once, reread, and the same
// tab shown again.
TEST(TavroModelDialogTest, AdvancedSettingsAreWrittenAndTheTabStays) {
  DialogFixture f("small", "tavro_small3.MO", 3);
  TFtavro_msp& dialog = f.Open();
  // The checks are in a function of their own because ASSERT macros need one that returns void,
  // while exec_advanced returns the dialog's result. A failed ASSERT leaves this function alone;
  // the OK click after it still happens.
  std::function<void(TfmspAdv&)> edit = [](TfmspAdv& advanced) {
    TSortGrid* grid = advanced.sgObjAdv;
    ASSERT_EQ(grid->ColCount(), 7);
    // The heading and two rows for each of three effects, evaluation then endowment: effect n has
    // rows 2n - 1 and 2n. Reciprocity, n = 2, has rows 3 and 4, and row 5 begins the third effect.
    ASSERT_EQ(grid->RowCount(), 7);
    EXPECT_EQ(grid->Cells(0, 3), "reciprocity");
    EXPECT_EQ(grid->Cells(1, 4), " e ");
    grid->SetChecked(2, 3, true);  // random
    grid->SetChecked(4, 3, true);  // tested
    // A decimal comma is typed on purpose: it must be accepted like a point, and the expected file
    // at the end of the test covers what is written.
    grid->SetCells(5, 3, "0,5");
    grid->SetCells(6, 5, "3");
  };
  // Captures edit by reference, so giving edit a new function below changes what the next advanced
  // dialog does without setting this hook again.
  dialog.exec_advanced = [&](TfmspAdv& advanced) {
    EXPECT_EQ(advanced.windowTitle(), "Advanced model specifications");
    edit(advanced);
    advanced.BOKClick();
    return advanced.result();
  };
  dialog.BAdvancedClick();
  // OK in the advanced dialog writes the definition and runs tavro04 at once, without waiting for
  // OK in the main dialog.
  EXPECT_EQ(f.runner.runs.size(), 1u);
  EXPECT_EQ(dialog.tcMO->currentIndex(), 0);

  dialog.tcMO->setCurrentIndex(1);
  edit = [](TfmspAdv& advanced) {
    ASSERT_FALSE(advanced.sgRateAdv->isHidden());
    ASSERT_EQ(advanced.sgRateAdv->ColCount(), 5);
    EXPECT_EQ(advanced.sgRateAdv->Cells(3, 1), "1.5");
    advanced.sgRateAdv->SetChecked(1, 1, true);  // fixed
  };
  dialog.BAdvancedClick();
  EXPECT_EQ(f.runner.runs.size(), 2u);
  // The reread builds the tabs anew, which could fall back to the first one; the test therefore
  // uses the second tab as well.
  EXPECT_EQ(dialog.tcMO->currentIndex(), 1);
  EXPECT_EQ(dialog.sgObj->Cells(2, 1), "behavior drink tendency");
  // The expected file holds the edits of both rounds, so the second write must not lose what the
  // first one put into the file.
  EXPECT_EQ(ReadWholeFile("small.MO"), Golden("tavro_small3_advanced.MO"));

  // A start value that is no number is told; nothing is written.
  const std::string before = ReadWholeFile("small.MO");
  // Changes a single cell of the first effect, on the behaviour variable's tab, which is still the
  // current one.
  edit = [](TfmspAdv& advanced) { advanced.sgObjAdv->SetCells(5, 1, "abc"); };
  dialog.BAdvancedClick();
  EXPECT_EQ(f.Warnings(), std::vector<std::string>{"'abc' is not a valid floating point value"});
  EXPECT_EQ(ReadWholeFile("small.MO"), before);
  // Still the two runs from before: a refused value must stop the sequence ahead of both the write
  // and tavro04.
  EXPECT_EQ(f.runner.runs.size(), 2u);
}

TEST(TavroModelDialogTest, OptionsAreWrittenFromTheControls) {
  // An edit of the options' controls and the file that OK must give after it.
  struct Case {
    const char* golden;
    std::function<void(TFtavro_msp&)> edit;
  };
  const Case cases[] = {
      {"tavro_small3_unchanged.MO", [](TFtavro_msp&) {}},
      {"tavro_small3_options.MO",
       [](TFtavro_msp& d) {
         d.cEstMethod->setCurrentIndex(0);
         d.cModelType->setCurrentIndex(1);
         d.cDerivativeMethod->setCurrentIndex(1);
         d.ESubphases->setValue(5);
         d.EPhase3->setValue(1000);
         d.ESteps->setText("3.25");
         d.eGainvalue->setText("0,05");
         d.cbstandardized->setChecked(false);
         d.eInterval->setValue(0);
         // click() is used rather than setChecked() because it also emits clicked, as a user's
         // click does; a handler on that signal would otherwise not run.
         d.cbRandomSeed->click();
         EXPECT_TRUE(d.eRandomSeed->isHidden());
       }},
      {"tavro_small3_no_actor_test.MO",
       [](TFtavro_msp& d) {
         d.rbNone->click();
         EXPECT_TRUE(d.EActors->isHidden());
       }},
      {"tavro_small3_outdegree_test.MO",
       [](TFtavro_msp& d) {
         d.rbDefault->click();
         EXPECT_FALSE(d.EActors->isHidden());
         // The leading blank is part of the case: the list of actors is typed freely and must
         // still give the expected file.
         d.EActors->setText(" 1 4");
       }},
  };
  for (const Case& c : cases) {
    // A new project for each case, so that no edit of an earlier case is left in the definition or
    // the controls.
    DialogFixture f("small", "tavro_small3.MO", 3);
    TFtavro_msp& dialog = f.Open();
    dialog.tcMO->setCurrentIndex(2);
    c.edit(dialog);
    // OK is pressed with the options' tab still current, so the controls must be read by OK itself
    // and not just when the tab is left.
    dialog.BOKClick();
    EXPECT_EQ(ReadWholeFile("small.MO"), Golden(c.golden)) << c.golden;
    EXPECT_TRUE(f.Warnings().empty()) << c.golden;
  }
}

TEST(TavroModelDialogTest, AFactorThatIsNoNumberKeepsTheOptionsTab) {
  DialogFixture f("small", "tavro_small3.MO", 3);
  TFtavro_msp& dialog = f.Open();
  dialog.tcMO->setCurrentIndex(2);
  dialog.ESteps->setText("abc");
  dialog.tcMO->setCurrentIndex(0);
  // The tab change is refused: the index returns to 2 and the options stay visible, so the wrong
  // text can be corrected.
  EXPECT_EQ(dialog.tcMO->currentIndex(), 2);
  EXPECT_FALSE(dialog.GOptions->isHidden());
  // Exactly one warning: putting the tab index back must not check the field again and tell the
  // same thing twice.
  EXPECT_EQ(f.Warnings(), std::vector<std::string>{"'abc' is not a valid floating point value"});
  dialog.BOK->click();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  // Compared with the input file itself, not with the rewritten form, so even a write without
  // changes would be noticed.
  EXPECT_EQ(ReadWholeFile("small.MO"), Golden("tavro_small3.MO"));
  EXPECT_TRUE(f.runner.runs.empty());
}

TEST(TavroModelDialogTest, AFailedWriteIsToldAndRunsNoTavro04) {
  DialogFixture f("small", "tavro_small3.MO", 3);
  TFtavro_msp& dialog = f.Open();
  dialog.sgObj->SetChecked(0, 1, false);
  // A directory with the temporary file's name makes the write fail whatever the user's rights
  // are, since a directory cannot be opened as a file to write.
  fs::create_directory("tmp.MO");
  dialog.BOK->click();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  // The old definition must remain whole, which holds because the new text goes to tmp.MO first
  // and not straight into small.MO.
  EXPECT_EQ(ReadWholeFile("small.MO"), Golden("tavro_small3.MO"));
  EXPECT_TRUE(f.runner.runs.empty());
  ASSERT_EQ(f.Warnings().size(), 1u);
  // rfind with position 0 tests for a prefix. The rest of the message is left open and printed if
  // the test fails.
  EXPECT_EQ(f.Warnings()[0].rfind("An error has occured\n", 0), 0u) << f.Warnings()[0];
  // The dialog stays usable: with the way clear, OK writes.
  fs::remove("tmp.MO");
  dialog.BOK->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(f.runner.runs.size(), 1u);
}

TEST(TavroModelDialogTest, ATavro04ThatCannotStartIsTold) {
  DialogFixture f("small", "tavro_small3.MO", 3);
  // Set before Open, though it takes effect when OK runs tavro04; the text is what the warning
  // must repeat word for word.
  f.runner.result = {ProgramResult::kCannotStart, "Cannot start tavro04 (/nowhere/tavro04)", {}};
  TFtavro_msp& dialog = f.Open();
  dialog.BOKClick();
  EXPECT_EQ(f.Warnings(), std::vector<std::string>{"Cannot start tavro04 (/nowhere/tavro04)"});
  // The definition is written before tavro04 is tried, so it stays written when the program cannot
  // start.
  EXPECT_EQ(ReadWholeFile("small.MO"), Golden("tavro_small3_unchanged.MO"));
}

// Effect names hold Windows-1252 bytes, as the model programs write them
// (the multiplication sign is the byte 0xD7): both dialogs show the sign,
// and OK writes the name back byte for byte.
TEST(TavroModelDialogTest, EffectNamesAreReadAsTheProgramsWriteThem) {
  // The blank after the escape also ends it: a hexadecimal escape takes as many hexadecimal digits
  // as follow.
  const std::string name = "group similarity \xD7 reciprocity";
  const auto with_name = [&](std::string text) {
    // The line ends on both sides make this match the whole line, not a longer name that contains
    // the word. The replacement starts at at + 1 to keep the first line end.
    const std::size_t at = text.find("\nreciprocity\r\n");
    EXPECT_NE(at, std::string::npos);
    return text.replace(at + 1, std::string("reciprocity").size(), name);
  };
  DialogFixture f("small", "", 3);
  WriteWholeFile("small.MO", with_name(Golden("tavro_small3.MO")));
  TFtavro_msp& dialog = f.Open();
  // The sign is built from its code point, so the expected text does not depend on the encoding of
  // this source file.
  const QString shown = QStringLiteral("group similarity ") + QChar(0x00D7) + QStringLiteral(" reciprocity");
  EXPECT_EQ(dialog.sgObj->Cells(2, 2), shown);
  QString advanced_name;
  dialog.exec_advanced = [&](TfmspAdv& advanced) {
    advanced_name = advanced.sgObjAdv->Cells(0, 3);  // the second effect's first row
    return static_cast<int>(QDialog::Rejected);
  };
  dialog.BAdvancedClick();
  EXPECT_EQ(advanced_name, shown);
  dialog.BOKClick();
  // The same replacement in the expected file shows that the byte came back as one byte, not as
  // the two bytes of UTF-8.
  EXPECT_EQ(ReadWholeFile("small.MO"), with_name(Golden("tavro_small3_unchanged.MO")));
}

// Without the code lists the lists stay empty, each missing file is named,
// and the codes read are written back as they were.
TEST(TavroModelDialogTest, MissingCodeListsAreToldAndTheCodesKept) {
  DialogFixture f("small", "tavro_small3.MO", 3);
  // A relative directory without code lists, set before Open because the lists are read when the
  // dialog is activated.
  f.window.dirs.progdir = "prog/";
  TFtavro_msp& dialog = f.Open();
  // An ASSERT, because the next lines index into the warnings. The three lists are reported in a
  // fixed order, and one missing list must not stop the others from being tried.
  ASSERT_EQ(f.Warnings().size(), 3u);
  EXPECT_NE(f.Warnings()[0].find("prog/tavro.cde"), std::string::npos) << f.Warnings()[0];
  EXPECT_NE(f.Warnings()[1].find("prog/tavro.cdc"), std::string::npos) << f.Warnings()[1];
  EXPECT_NE(f.Warnings()[2].find("prog/tavro.cdd"), std::string::npos) << f.Warnings()[2];
  dialog.tcMO->setCurrentIndex(2);
  // An empty combo box has the current index -1. OK must therefore keep the codes it read instead
  // of taking them from the boxes.
  EXPECT_EQ(dialog.cEstMethod->count(), 0);
  dialog.BOKClick();
  EXPECT_EQ(ReadWholeFile("small.MO"), Golden("tavro_small3_unchanged.MO"));
}

// The code lists' lines are longer than the boxes: the open list shows each
// whole, and the closed box's tip the whole chosen line.
TEST(TavroModelDialogTest, CodeListsOpenAsWideAsTheirLongestLine) {
  DialogFixture f("small", "tavro_small3.MO", 3);
  TFtavro_msp& dialog = f.Open();
  dialog.tcMO->setCurrentIndex(2);
  dialog.show();
  QApplication::processEvents();
  for (QComboBox* box : {dialog.cEstMethod, dialog.cModelType, dialog.cDerivativeMethod}) {
    ASSERT_GT(box->count(), 1) << box->objectName().toStdString();
    int widest = 0;
    for (int k = 0; k < box->count(); ++k) {
      // Measured with the font of the list's view, which is what the open list is drawn with; the
      // closed box is measured with its own font below.
      widest = std::max(widest, box->view()->fontMetrics().horizontalAdvance(box->itemText(k)));
    }
    box->showPopup();
    QApplication::processEvents();
    // The viewport leaves out the frame and any scroll bar, so this is the room that the text
    // really has.
    EXPECT_GE(box->view()->viewport()->width(), widest) << box->objectName().toStdString();
    box->hidePopup();
    EXPECT_EQ(box->toolTip(), box->currentText());
  }
  // The closed box shows whichever line is chosen whole.
  for (QComboBox* box : {dialog.cEstMethod, dialog.cModelType, dialog.cDerivativeMethod}) {
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.rect = box->rect();
    // Asks the style for the part of the closed box that shows text, without the arrow; the full
    // width of the box would count too much.
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
    for (int k = 0; k < box->count(); ++k) {
      EXPECT_GE(field.width(), box->fontMetrics().horizontalAdvance(box->itemText(k)))
          << box->objectName().toStdString() << " line " << k;
    }
  }
  // The tip must follow a later choice, not just show the line that was current when the list was
  // loaded.
  dialog.cModelType->setCurrentIndex(1);
  EXPECT_EQ(dialog.cModelType->toolTip(), dialog.cModelType->itemText(1));
}

TEST(TavroModelDialogTest, AMissingDefinitionIsTold) {
  DialogFixture f("absent", "", 3);
  TFtavro_msp& dialog = f.Open();
  ASSERT_EQ(f.Warnings().size(), 1u);
  EXPECT_NE(f.Warnings()[0].find("absent.MO"), std::string::npos) << f.Warnings()[0];
  // The dialog still opens without a definition, but with no variables to show it has the options'
  // tab alone.
  EXPECT_EQ(TabTexts(dialog.tcMO), std::vector<std::string>{"Options"});
}

// For a person to look at: each tab of the dialog, and the advanced dialog,
// as PNG files in MALVEXA_SCREENSHOT_DIR.
TEST(TavroModelDialogTest, Screenshots) {
  const QByteArray folder = qgetenv("MALVEXA_SCREENSHOT_DIR");
  if (folder.isEmpty()) GTEST_SKIP() << "MALVEXA_SCREENSHOT_DIR not set";
  DialogFixture f("small", "tavro_small3.MO", 3);
  TFtavro_msp& dialog = f.Open();
  dialog.show();
  for (int tab = 0; tab < dialog.tcMO->count(); ++tab) {
    dialog.tcMO->setCurrentIndex(tab);
    QApplication::processEvents();
    const QString file = QString::fromUtf8(folder) + "/tavro_model_dialog_" + QString::number(tab) + ".png";
    EXPECT_TRUE(dialog.grab().save(file)) << file.toStdString();
  }
  dialog.tcMO->setCurrentIndex(0);
  dialog.exec_advanced = [&](TfmspAdv& advanced) {
    advanced.show();
    QApplication::processEvents();
    const QString file = QString::fromUtf8(folder) + "/tavro_model_dialog_advanced.png";
    EXPECT_TRUE(advanced.grab().save(file)) << file.toStdString();
    // Rejected, so that taking pictures does not write the definition.
    return static_cast<int>(QDialog::Rejected);
  };
  dialog.BAdvancedClick();
}

#ifdef TAVRO01_PROGRAM

// Does nothing when no directory is set, so the tests can call it without a condition. It shows
// the widget, which the tests otherwise leave hidden, and does not fail a test when saving fails.
void Grab(QWidget& widget, const std::string& name) {
  const char* directory = std::getenv("MALVEXA_SCREENSHOT_DIR");
  if (directory == nullptr) return;
  widget.show();
  widget.raise();
  QApplication::processEvents();
  widget.grab().save(QString::fromStdString(std::string(directory) + "/" + name));
}

// The real project initialisation on the Sampson data, transitive triplets
// included through the dialog, and the real tavro04 making the definition
// consistent.
TEST(TavroModelDialogTest, RealProgramsTakeTheIncludedEffect) {
  DialogFixture f("sampson", "", 3);
  const fs::path bin = fs::path(TAVRO01_PROGRAM).parent_path();
  // Skips rather than fails, because tavro01 can be built without tavro04.
  if (!fs::exists(bin / "tavro04")) GTEST_SKIP() << "tavro04 is not built beside tavro01";
  malvexa::testing::CopyExample("sampson");
  // Must run before Open: tavro01 makes the sampson.MO that the dialog reads. What it wrote to
  // stderr is shown if it fails.
  ASSERT_EQ(malvexa::testing::RunProgram(TAVRO01_PROGRAM, "sampson"), 0) << ReadWholeFile("stderr.txt");
  // From here on both tavro04 and the code lists are taken from the programs' directory, so the
  // lists must be there as well; the check for no warnings after Open relies on it.
  f.window.dirs.progdir = bin.string() + "/";
  ProcessRunner processes;
  f.runner.real = &processes;

  TFtavro_msp& dialog = f.Open();
  // The streamed text is evaluated only if the assertion fails, so there is a first warning
  // whenever it is read.
  ASSERT_TRUE(f.Warnings().empty()) << f.Warnings()[0];
  // Row 0 is the heading, so 0 can stand for "not found".
  int row = 0;
  for (int r = 1; r < dialog.sgObj->RowCount(); ++r) {
    if (dialog.sgObj->Cells(2, r) == "transitive triplets") row = r;
  }
  ASSERT_GT(row, 0);
  EXPECT_FALSE(dialog.sgObj->GetChecked(0, row));
  dialog.sgObj->SetChecked(0, row, true);

  Grab(dialog, "tavro_model_variable.png");
  if (std::getenv("MALVEXA_SCREENSHOT_DIR") != nullptr) {
    dialog.exec_advanced = [](TfmspAdv& advanced) {
      Grab(advanced, "tavro_model_advanced.png");
      return static_cast<int>(QDialog::Rejected);
    };
    dialog.BAdvancedClick();
    // Index 1 is the options' tab here, as the Sampson data have one network variable and no
    // behaviour variable.
    dialog.tcMO->setCurrentIndex(1);
    Grab(dialog, "tavro_model_options.png");
    dialog.tcMO->setCurrentIndex(0);
  }

  dialog.BOKClick();
  ASSERT_EQ(f.runner.runs.size(), 1u);
  EXPECT_EQ(f.runner.runs[0].exit_code, 0);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // Splits at CR LF and accepts a last line without one: for "a\r\nb" the start goes 0, 3, 6, and
  // 6 is past the 4 characters, which ends the loop.
  const std::vector<std::string> lines = [] {
    std::vector<std::string> all;
    std::string text = ReadWholeFile("sampson.MO");
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find("\r\n", start);
      if (end == std::string::npos) end = text.size();
      all.push_back(text.substr(start, end - start));
      start = end + 2;
    }
    return all;
  }();
  bool found = false;
  // Written as k + 1 < size because size - 1 would wrap to a huge number for an empty file; it
  // also keeps lines[k + 1] in range.
  for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
    if (lines[k] == "transitive triplets") {
      found = true;
      // The line after an effect's name begins with its inclusion flag, so "1 " means that the
      // effect is in the model.
      EXPECT_EQ(lines[k + 1].substr(0, 2), "1 ") << lines[k + 1];
    }
  }
  EXPECT_TRUE(found);
  // tavro04 wrote the options again in the programs' own layout.
  bool options_rewritten = false;
  for (const std::string& line : lines) {
    if (line.rfind("   1 [estimation method:", 0) == 0) options_rewritten = true;
  }
  EXPECT_TRUE(options_rewritten);
  // No temporary file may be left after a successful write.
  EXPECT_FALSE(fs::exists("tmp.MO"));
}

// Model Type 2 on the Sampson data: the real tavro04 deletes the outdegree
// effect, and the dialog says so once, in an information box that tells the
// user to tick it again; choosing Model Type 1 again does not tick it.
TEST(TavroModelDialogTest, RealTavro04ChangesAreSaidOnce) {
  DialogFixture f("sampson", "", 3);
  const fs::path bin = fs::path(TAVRO01_PROGRAM).parent_path();
  if (!fs::exists(bin / "tavro04")) GTEST_SKIP() << "tavro04 is not built beside tavro01";
  malvexa::testing::CopyExample("sampson");
  ASSERT_EQ(malvexa::testing::RunProgram(TAVRO01_PROGRAM, "sampson"), 0) << ReadWholeFile("stderr.txt");
  f.window.dirs.progdir = bin.string() + "/";
  ProcessRunner processes;
  f.runner.real = &processes;
  // Finds the row by the start of its name and returns 0, the heading's row, if there is none. It
  // is used on three dialogs, as each Open makes a new one.
  const auto outdegree_row = [](TFtavro_msp& dialog) {
    for (int r = 1; r < dialog.sgObj->RowCount(); ++r) {
      if (dialog.sgObj->Cells(2, r).startsWith(QStringLiteral("outdegree"))) return r;
    }
    return 0;
  };

  {
    // Shows that the effect is ticked to begin with; without this the unticked box at the end
    // would prove nothing. The dialog is left by reject, so the definition stays as tavro01 made
    // it.
    TFtavro_msp& first = f.Open();
    const int row = outdegree_row(first);
    ASSERT_GT(row, 0);
    ASSERT_TRUE(first.sgObj->GetChecked(0, row));
    first.reject();
  }

  struct Step {
    int model_code;
    bool said;  // a new information box
  };
  // The order matters: the second step starts from the definition that the first one left, with
  // the outdegree effect already deleted, so tavro04 has nothing more to say.
  const Step steps[] = {{2, true}, {1, false}};
  std::size_t boxes = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.model_code);
    TFtavro_msp& dialog = f.Open();
    // The options are the last tab, however many variables the definition has.
    dialog.tcMO->setCurrentIndex(dialog.tcMO->count() - 1);
    dialog.cModelType->setCurrentIndex(step.model_code);
    dialog.BOKClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(f.Warnings().empty());
    const std::vector<std::string>& informed = f.window.scripted_prompt().informed;
    if (step.said) ++boxes;
    // The prompt keeps all its boxes, so the expected count goes 1, then 1 again. An ASSERT,
    // because back() needs at least one entry.
    ASSERT_EQ(informed.size(), boxes);
    if (!step.said) continue;
    const std::string& box = informed.back();
    EXPECT_EQ(box.rfind("tavro04 made the model definition consistent and changed it:\n\nModel Type 2 has no "
                        "outdegree effects in the objective function: outdegree (density) deleted from the model.",
                        0),
              0u)
        << box;
    EXPECT_NE(box.find("tick them again"), std::string::npos) << box;
    // Once: the program's prefix is not repeated on each line.
    EXPECT_EQ(box.find("tavro04: "), std::string::npos) << box;
    // The scripted prompt records the text without showing anything, so a real box is built from
    // that text for the picture.
    std::unique_ptr<QMessageBox> shown = MakeMessageBox(QMessageBox::Information, QStringLiteral("Malvexa"),
                                                        QString::fromStdString(box), QMessageBox::Ok, &dialog);
    Grab(*shown, "tavro04_changes.png");
  }
  // Back at Model Type 1, the deleted effect stays unticked: the user ticks
  // it again, as the box said.
  TFtavro_msp& last = f.Open();
  const int row = outdegree_row(last);
  ASSERT_GT(row, 0);
  EXPECT_FALSE(last.sgObj->GetChecked(0, row));
  last.reject();
}

#endif

}  // namespace
}  // namespace malvexa::shell
