/*
 * Drives the TFTavro_dsp dialog through its lists, name grid and buttons, and checks what reaches
 * the session, the project files on disk and the messages shown. DataDialogFixture offers the
 * titles; its tests move them between lists with Select and the click handlers, then mostly
 * confirm with BOKClick. That call returns false when it refuses before running tavro01, and true
 * once it has tried to run it, even if the program fails or cannot start. Shell scripts written
 * into the program directory take the place of tavro01, and the tests that need the real program
 * are compiled only with TAVRO01_PROGRAM. Scripts, data files and recorded prompts belong to one
 * session, so the table-driven tests that press OK build a new fixture for each case.
 */
#include "shell/models/window/tavro_data_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/test_support/temp_dir.h"
#include "platform/text_file.h"
#include "shell/models/tests/other_program_holds.h"
#include "shell/models/window/tests/tavro_dialog_test_support.h"

namespace malvexa::shell {
namespace {

namespace fs = std::filesystem;
using malvexa::testing::ReadWholeFile;
using malvexa::testing::WriteWholeFile;
using testing::DialogSession;

// A session with 11 networks and 5 actor files, and a dialog already activated on it. Several
// tests count on these totals, such as 8 titles left after three networks are moved, so a title
// added here changes their expected sizes.
struct DataDialogFixture : DialogSession {
  DataDialogFixture() {
    AddNetworks({"wave1", "wave2", "wave3", "wave4", "dist", "chg1", "chg2", "chg3", "chg4", "chg5", "chg6"});
    AddActorfiles({"smoking", "age", "alcohol", "joining", "leaving"});
    dialog.FormActivate();
  }

  // Looks a list up by its Qt object name, which must match exactly, including the lower-case
  // "lbChCov". ADD_FAILURE is used because the ASSERT macros cannot stand in a function that
  // returns a value. The failure is recorded and null is returned, and the helpers below use the
  // result without a check.
  QListWidget* List(const char* name) {
    auto* list = dialog.findChild<QListWidget*>(name);
    if (list == nullptr) ADD_FAILURE() << "no list " << name;
    return list;
  }
  QTableWidget* Names() { return dialog.findChild<QTableWidget*>("SGNames"); }

  // Selects exactly the titles given in the list.
  void Select(const char* name, const std::vector<std::string>& titles) {
    // The old selection is cleared first, so an empty vector leaves nothing selected. A title that
    // is absent or listed twice fails the ASSERT, which ends only this helper; the calling test
    // goes on with a partial selection.
    QListWidget* list = List(name);
    list->clearSelection();
    for (const std::string& title : titles) {
      const auto found = list->findItems(QString::fromStdString(title), Qt::MatchExactly);
      ASSERT_EQ(found.size(), 1) << title;
      found.front()->setSelected(true);
    }
  }
  std::vector<std::string> Texts(const char* name) { return Titles(List(name)); }
  // Walks the rows from the top, so the titles come back in list order whatever order they were
  // selected in. That lets the tests compare against a fixed vector.
  std::vector<std::string> Selected(const char* name) {
    std::vector<std::string> titles;
    QListWidget* list = List(name);
    for (int k = 0; k < list->count(); ++k) {
      if (list->item(k)->isSelected()) titles.push_back(list->item(k)->text().toStdString());
    }
    return titles;
  }
  static std::vector<std::string> Titles(const QListWidget* list) {
    std::vector<std::string> titles;
    for (int k = 0; k < list->count(); ++k) titles.push_back(list->item(k)->text().toStdString());
    return titles;
  }
  // Replaces the whole item instead of changing its text, so it also works for a cell that has no
  // item yet. The table takes ownership of the new item and deletes the old one. The row must
  // exist already, so set the roles that size the grid first.
  void SetName(int row, const std::string& text) {
    Names()->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(text)));
  }

  // Digraphs and changing dyadic covariates moved in by their buttons.
  void Roles(const std::vector<std::string>& digraphs, const std::vector<std::string>& changing) {
    // The digraphs go first, and the changing covariates are then picked from what is left in
    // LBAvail. Both counts determine the rows of the names grid, so names can be set only after
    // this call. With an empty vector the button is clicked with nothing selected, which is
    // expected to move nothing.
    Select("LBAvail", digraphs);
    dialog.BADigraphClick();
    Select("LBAvail", changing);
    dialog.BSChCovClick();
  }

  // Declared in the derived struct, so the window of the base exists before the dialog is built on
  // it and outlives it at destruction.
  TFTavro_dsp dialog{window};
};

// A network file of n actors.
std::string NetworkMatrix(int n) {
  // Builds n lines of n zeros parted by single blanks; n = 2 gives "0 0\n0 0\n". The tests use it
  // for its size only.
  std::string text;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) text += j ? " 0" : "0";
    text += "\n";
  }
  return text;
}

// The count must lie between 0 and the size of the vector, as nothing checks it here. Zero gives
// an empty vector, and First(kWaves, 2) gives wave1 and wave2.
std::vector<std::string> First(const std::vector<std::string>& titles, int count) {
  return {titles.begin(), titles.begin() + count};
}

// Both vectors repeat the titles in the order in which the fixture adds them. Moved titles arrive
// in list order, so First() of these vectors serves both as the selection and as the expected
// result.
const std::vector<std::string> kWaves = {"wave1", "wave2", "wave3", "wave4"};
const std::vector<std::string> kChanging = {"chg1", "chg2", "chg3", "chg4", "chg5", "chg6"};

// The settings are changed after the fixture has activated the dialog, so the second FormActivate
// has to rebuild the lists from Edited. Digraphs must keep the order stored there, wave2 before
// wave1, not the order of the data step.
TEST(TavroDataDialogTest, ActivationShowsTheEditedRolesAndLeavesTheRestAvailable) {
  DataDialogFixture f;
  TModelSettings& m = f.window.session().step4.Edited;
  m.TavroDigraphs = {"wave2", "wave1", "gone", "wave3"};  // a title the data step no longer has is left out
  m.TavroDigraphName = "friendship";
  m.TavroDyadicCovariates = {"dist"};
  m.TavroChangingCovariates = {"chg1", "chg2"};
  m.TavroCovariateNames = {"advice"};
  m.TavroDependentFiles = {"smoking"};
  m.TavroConstantFiles = {"age"};
  m.TavroChangingFiles = {"alcohol"};
  m.TavroCompositionFile = "joining";
  f.dialog.FormActivate();

  // Of the 11 networks, three are digraphs, one is a constant covariate and two are changing ones,
  // which leaves five. The unknown title "gone" must not turn up in any list.
  EXPECT_EQ(f.Texts("LBAvail"), (std::vector<std::string>{"wave4", "chg3", "chg4", "chg5", "chg6"}));
  EXPECT_EQ(f.Texts("LBDigraph"), (std::vector<std::string>{"wave2", "wave1", "wave3"}));
  EXPECT_EQ(f.dialog.findChild<QLineEdit*>("eAbout")->text(), "friendship");
  EXPECT_EQ(f.Texts("LBCov"), std::vector<std::string>{"dist"});
  EXPECT_EQ(f.Texts("lbChCov"), (std::vector<std::string>{"chg1", "chg2"}));
  EXPECT_EQ(f.Texts("LBAvailAttribFiles"), std::vector<std::string>{"leaving"});
  EXPECT_EQ(f.Texts("LBDep"), std::vector<std::string>{"smoking"});
  EXPECT_EQ(f.Texts("LBNonVary"), std::vector<std::string>{"age"});
  EXPECT_EQ(f.Texts("LBVary"), std::vector<std::string>{"alcohol"});
  EXPECT_EQ(f.Texts("LBTimesFile"), std::vector<std::string>{"joining"});
  ASSERT_EQ(f.Names()->rowCount(), 1);
  EXPECT_EQ(f.Names()->item(0, 0)->text(), "advice");
  EXPECT_TRUE(f.Names()->isEnabled());

  // Shown again, nothing is doubled.
  f.dialog.FormActivate();
  EXPECT_EQ(f.Texts("LBDigraph"), (std::vector<std::string>{"wave2", "wave1", "wave3"}));
  EXPECT_EQ(f.Texts("LBAvail").size(), 5u);
}

// The second move selects wave4 before wave2, yet they must arrive as wave2, wave4, because the
// order of the source list decides. They are appended after wave1, and only the titles just moved
// stay selected. Three of 11 networks are then gone from LBAvail, leaving 8.
TEST(TavroDataDialogTest, TwoNetworksMovedInKeepTheirOrderAndStaySelected) {
  DataDialogFixture f;
  f.Select("LBAvail", {"wave1"});
  f.dialog.BADigraphClick();
  f.Select("LBAvail", {"wave4", "wave2"});  // selected from the last up
  f.dialog.BADigraphClick();
  EXPECT_EQ(f.Texts("LBDigraph"), (std::vector<std::string>{"wave1", "wave2", "wave4"}));
  EXPECT_EQ(f.Selected("LBDigraph"), (std::vector<std::string>{"wave2", "wave4"}));
  EXPECT_EQ(f.Texts("LBAvail").front(), "wave3");
  EXPECT_EQ(f.Texts("LBAvail").size(), 8u);

  // And back: to the end of the available list.
  f.Select("LBDigraph", {"wave1"});
  f.dialog.BRDigraphClick();
  EXPECT_EQ(f.Texts("LBAvail").back(), "wave1");
  EXPECT_EQ(f.Selected("LBAvail"), std::vector<std::string>{"wave1"});
}

TEST(TavroDataDialogTest, EachButtonMovesBetweenItsTwoLists) {
  DataDialogFixture f;
  // Pairs each add handler with its remove handler through member pointers, so one loop covers all
  // seven target lists. The title named must be in the source list when its case begins.
  struct Case {
    void (TFTavro_dsp::*add)();
    void (TFTavro_dsp::*remove)();
    const char* from;
    const char* to;
    const char* title;
  } cases[] = {
      {&TFTavro_dsp::BADigraphClick, &TFTavro_dsp::BRDigraphClick, "LBAvail", "LBDigraph", "wave1"},
      {&TFTavro_dsp::BACovClick, &TFTavro_dsp::BRCovClick, "LBAvail", "LBCov", "dist"},
      {&TFTavro_dsp::BSChCovClick, &TFTavro_dsp::BRChCovClick, "LBAvail", "lbChCov", "chg1"},
      {&TFTavro_dsp::BSDepClick, &TFTavro_dsp::BDDepClick, "LBAvailAttribFiles", "LBDep", "smoking"},
      {&TFTavro_dsp::BSNonVaryClick, &TFTavro_dsp::BDNonVaryClick, "LBAvailAttribFiles", "LBNonVary", "age"},
      {&TFTavro_dsp::BSVaryClick, &TFTavro_dsp::BDVaryClick, "LBAvailAttribFiles", "LBVary", "alcohol"},
      {&TFTavro_dsp::BSTimeFileClick, &TFTavro_dsp::BDTimeFileClick, "LBAvailAttribFiles", "LBTimesFile", "joining"},
  };
  for (const Case& c : cases) {
    f.Select(c.from, {c.title});
    (f.dialog.*c.add)();
    // The target list is compared whole, so the move must bring one title and no other. Each case
    // moves its title back, which leaves the target empty and the title at the end of the source
    // list for the cases that follow.
    EXPECT_EQ(f.Texts(c.to), std::vector<std::string>{c.title}) << c.to;
    EXPECT_TRUE(f.List(c.from)->findItems(c.title, Qt::MatchExactly).isEmpty()) << c.to;
    f.Select(c.to, {c.title});
    (f.dialog.*c.remove)();
    EXPECT_TRUE(f.Texts(c.to).empty()) << c.to;
    EXPECT_EQ(f.Texts(c.from).back(), c.title) << c.to;
  }
}

TEST(TavroDataDialogTest, TheCompositionListTakesOneFileOnly) {
  DataDialogFixture f;
  // Two files at once are more than the list can take, so neither moves and all five stay
  // available. It does not take the first and drop the second.
  f.Select("LBAvailAttribFiles", {"joining", "leaving"});
  f.dialog.BSTimeFileClick();
  EXPECT_TRUE(f.Texts("LBTimesFile").empty());
  EXPECT_EQ(f.Texts("LBAvailAttribFiles").size(), 5u);

  f.Select("LBAvailAttribFiles", {"joining"});
  f.dialog.BSTimeFileClick();
  EXPECT_EQ(f.Texts("LBTimesFile"), std::vector<std::string>{"joining"});

  // The list is full now, so the second file is refused and "joining" is not replaced. The refused
  // file stays selected in the source list.
  f.Select("LBAvailAttribFiles", {"leaving"});
  f.dialog.BSTimeFileClick();
  EXPECT_EQ(f.Texts("LBTimesFile"), std::vector<std::string>{"joining"});
  EXPECT_EQ(f.Selected("LBAvailAttribFiles"), std::vector<std::string>{"leaving"});
}

TEST(TavroDataDialogTest, EnteringAListDeselectsItsFamilyOnly) {
  DataDialogFixture f;
  f.dialog.show();
  QApplication::setActiveWindow(&f.dialog);
  f.dialog.activateWindow();
  QApplication::processEvents();
  // Focus events reach the lists only while the dialog is the active window, which some platforms
  // do not grant to a test. Without this skip the checks below would fail for a reason that has
  // nothing to do with the dialog.
  if (!f.dialog.isActiveWindow()) GTEST_SKIP() << "the platform gives the dialog no focus";
  // Focus is parked on LBCov before anything is selected, so the later move to LBDigraph is a real
  // change of focus and cannot come from wherever the focus was at the start.
  f.List("LBCov")->setFocus(Qt::TabFocusReason);
  f.Select("LBAvail", {"wave1", "wave2"});
  f.Select("LBAvailAttribFiles", {"age"});
  f.List("LBDigraph")->setFocus(Qt::MouseFocusReason);
  QApplication::processEvents();
  // LBDigraph belongs with the network lists, so entering it clears the selection in LBAvail and
  // leaves the one among the actor files. Entering LBDep afterwards clears that one in its turn.
  EXPECT_TRUE(f.Selected("LBAvail").empty());
  EXPECT_EQ(f.Selected("LBAvailAttribFiles"), std::vector<std::string>{"age"});
  f.List("LBDep")->setFocus(Qt::TabFocusReason);
  EXPECT_TRUE(f.Selected("LBAvailAttribFiles").empty());
}

TEST(TavroDataDialogTest, TitlesAreStoredAsTheSessionSpellsThem) {
  DataDialogFixture f;
  f.WriteStandIn("tavro01", 0);
  // The lone byte E9 is not valid UTF-8, so converting it to QString and back would not give the
  // same byte. The stored title must therefore be the session's own spelling, not the text read
  // off the list.
  const std::string latin1 = "caf\xE9";  // an older session's single-byte title
  f.AddNetworks({latin1, "\xC3\xA9t\xC3\xA9"});
  // This title is put in place through the settings because Select converts its titles from UTF-8
  // and could not be relied on to find it. The 12 titles expected in LBAvail are 11 from the
  // fixture plus two added here, less this one.
  f.window.session().step4.Edited.TavroDyadicCovariates = {latin1};
  f.dialog.FormActivate();
  EXPECT_EQ(f.Texts("LBAvail").size(), 12u);
  f.Select("LBAvail", {"wave1", "wave2", "\xC3\xA9t\xC3\xA9"});
  f.dialog.BADigraphClick();
  ASSERT_TRUE(f.dialog.BOKClick());
  const TModelSettings& m = f.window.session().step4.Applied;
  EXPECT_EQ(m.TavroDyadicCovariates, std::vector<std::string>{latin1});
  EXPECT_EQ(m.TavroDigraphs, (std::vector<std::string>{"wave1", "wave2", "\xC3\xA9t\xC3\xA9"}));
}

// The number of changing dyadic covariates against the number of periods:
// the message, or the names grid's rows. With 3 digraphs (2 periods) 4
// changing covariates are 2 variables and pass.
TEST(TavroDataDialogTest, ChangingCovariatesMustFillEveryPeriod) {
  // The number of periods is the number of digraphs less one, and the changing covariates must
  // divide evenly by it. With 4 digraphs there are 3 periods, so 3 covariates pass as 1 variable,
  // while 5 are refused and the grid shows 5 / 3 = 1 row. With a single digraph there is no period
  // to divide by, so 5 covariates pass and no names are asked for.
  struct Case {
    int digraphs;
    int changing;
    bool accepted;
    int names;  // rows of the names grid, which is enabled exactly when there are names
  } cases[] = {
      {3, 3, false, 1}, {3, 5, false, 2}, {3, 2, true, 1}, {3, 4, true, 2}, {3, 6, true, 3},
      {4, 3, true, 1},  {4, 5, false, 1},
      {1, 5, true, 0},  {1, 0, true, 0}, {2, 0, true, 0},
  };
  for (const Case& c : cases) {
    DataDialogFixture f;
    f.WriteStandIn("tavro01", 0);
    f.window.session().step4.Edited.TavroDependentFiles = {"smoking"};
    f.dialog.FormActivate();
    f.Roles(First(kWaves, c.digraphs), First(kChanging, c.changing));
    const std::string label = std::to_string(c.digraphs) + " digraphs, " + std::to_string(c.changing) + " changing";
    EXPECT_EQ(f.Names()->isEnabled(), c.names > 0) << label;
    // The grid keeps one row even when no names are wanted; being disabled is what tells that
    // state from a single variable.
    EXPECT_EQ(f.Names()->rowCount(), std::max(c.names, 1)) << label;
    // Every wanted name is filled in, so that a refusal can come only from the number of
    // covariates and not from a missing name.
    for (int row = 0; row < c.names; ++row) f.SetName(row, "name" + std::to_string(row));

    // This has to be a copy. The variable m below is a reference to the live settings, and
    // comparing two references to the same object would prove nothing.
    const TModelSettings before = f.window.session().step4.Edited;
    EXPECT_EQ(f.dialog.BOKClick(), c.accepted) << label;
    const TModelSettings& m = f.window.session().step4.Edited;
    if (c.accepted) {
      EXPECT_TRUE(f.window.scripted_prompt().warnings.empty()) << label;
      EXPECT_EQ(m.TavroDigraphs, First(kWaves, c.digraphs)) << label;
      EXPECT_EQ(m.TavroChangingCovariates, First(kChanging, c.changing)) << label;
      EXPECT_EQ(static_cast<int>(m.TavroCovariateNames.size()), c.names) << label;
      EXPECT_EQ(f.dialog.result(), QDialog::Accepted) << label;
    } else {
      EXPECT_EQ(f.window.scripted_prompt().warnings,
                std::vector<std::string>{"Number of changing dyadic covariates must be a multiple of\n"
                                         "the number of digraphs in seq. order minus one"})
          << label;
      // A refusal must leave no trace: the edited settings are as before, Apply was not clicked
      // and the dialog has not been accepted, so the user can correct the lists and press OK
      // again.
      EXPECT_EQ(m, before) << label;
      EXPECT_EQ(f.window.apply_clicks, 0) << label;
      EXPECT_NE(f.dialog.result(), QDialog::Accepted) << label;
    }
  }
}

TEST(TavroDataDialogTest, RemovingADigraphShrinksTheNamesAndEmptiesTheRowsDropped) {
  DataDialogFixture f;
  // Three digraphs make 2 periods, so 6 covariates are 3 variables with 3 names. The grid then
  // goes from 3 rows to 6 and at last to 1.
  f.Roles(First(kWaves, 3), First(kChanging, 6));
  for (int row = 0; row < 3; ++row) f.SetName(row, "name" + std::to_string(row));
  f.Select("LBDigraph", {"wave3"});
  f.dialog.BRDigraphClick();  // one period: six variables
  ASSERT_EQ(f.Names()->rowCount(), 6);
  // Growing the grid must keep the names already typed in rows 0 to 2. They are the user's input
  // and would otherwise have to be entered again.
  EXPECT_EQ(f.Names()->item(0, 0)->text(), "name0");
  EXPECT_EQ(f.Names()->item(2, 0)->text(), "name2");
  f.Select("LBDigraph", {"wave2"});
  f.dialog.BRDigraphClick();  // one digraph: no names
  EXPECT_FALSE(f.Names()->isEnabled());
  EXPECT_FALSE(f.Names()->showGrid());
  ASSERT_EQ(f.Names()->rowCount(), 1);
  // The one remaining row is emptied as well, so "name0" cannot come back as the name of a
  // different variable when a second digraph is added later.
  EXPECT_TRUE(f.Names()->item(0, 0)->text().isEmpty());
}

TEST(TavroDataDialogTest, EveryNameMustBeGivenAndBlanksCount) {
  // With 3 digraphs, 2 changing covariates make one name, 4 make two and 6 make three. The message
  // has a singular form for one name and states the number for several. Fewer names than rows
  // stand for cells that have no text at all, which must count as missing just like an empty text.
  struct Case {
    int changing;  // with 3 digraphs
    std::vector<std::string> names;
    const char* message;  // nullptr: accepted
  } cases[] = {
      {2, {""}, "Please enter the name of the changing dyadic covariate"},
      {6, {"a", "", "c"}, "Please enter the names of all 3 changing dyadic covariates"},
      {6, {"a", "b"}, "Please enter the names of all 3 changing dyadic covariates"},  // a cell never typed in
      {2, {" "}, nullptr},
      {4, {"a", "  b "}, nullptr},
  };
  for (const Case& c : cases) {
    DataDialogFixture f;
    f.WriteStandIn("tavro01", 0);
    f.Roles(First(kWaves, 3), First(kChanging, c.changing));
    for (std::size_t row = 0; row < c.names.size(); ++row) f.SetName(static_cast<int>(row), c.names[row]);
    const TModelSettings before = f.window.session().step4.Edited;
    EXPECT_EQ(f.dialog.BOKClick(), c.message == nullptr);
    if (c.message) {
      EXPECT_EQ(f.window.scripted_prompt().warnings, std::vector<std::string>{c.message});
      EXPECT_EQ(f.window.session().step4.Edited, before);
    } else {
      // Names are stored as typed, with no trimming: a single blank is a valid name and "  b "
      // keeps its blanks.
      EXPECT_EQ(f.window.session().step4.Edited.TavroCovariateNames, c.names);
    }
  }
}

TEST(TavroDataDialogTest, ANameStillBeingTypedCounts) {
  DataDialogFixture f;
  f.WriteStandIn("tavro01", 0);
  f.dialog.show();
  f.Roles(First(kWaves, 3), First(kChanging, 2));
  // Gives the cell an item, since editItem below needs one and a cell nobody has typed in may have
  // none. The name it holds is empty, so OK could not pass on the stored text alone.
  f.SetName(0, "");
  f.Names()->setCurrentCell(0, 0);  // as a click on the cell does before its editor opens
  f.Names()->editItem(f.Names()->item(0, 0));
  auto* editor = f.Names()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  // Changes only the open editor, not the cell beneath it. BOKClick is then called directly, so no
  // mouse click moves the focus away and commits the text; the dialog itself has to take over what
  // is in the editor before it checks the names.
  editor->setText("advice");
  ASSERT_TRUE(f.dialog.BOKClick());
  EXPECT_EQ(f.window.session().step4.Applied.TavroCovariateNames, std::vector<std::string>{"advice"});
}

TEST(TavroDataDialogTest, OkStoresEveryRoleAppliesAndWritesTheBasicInformationFile) {
  DataDialogFixture f;
  f.WriteStandIn("tavro01", 0);
  // Three digraphs and 2 changing covariates make one variable, hence the one name set next and
  // the count of 1 expected in monks.in.
  f.Roles(First(kWaves, 3), First(kChanging, 2));
  f.SetName(0, "advice");
  f.dialog.findChild<QLineEdit*>("eAbout")->setText("friendship");
  f.Select("LBAvail", {"dist"});
  f.dialog.BACovClick();
  f.Select("LBAvailAttribFiles", {"smoking"});
  f.dialog.BSDepClick();
  f.Select("LBAvailAttribFiles", {"age"});
  f.dialog.BSNonVaryClick();
  f.Select("LBAvailAttribFiles", {"alcohol"});
  f.dialog.BSVaryClick();
  f.Select("LBAvailAttribFiles", {"leaving"});
  f.dialog.BSTimeFileClick();
  ASSERT_TRUE(f.dialog.BOKClick());
  EXPECT_TRUE(f.window.scripted_prompt().warnings.empty());

  // Reads Applied instead of Edited, so the test also shows that OK went through Apply, which must
  // have been clicked exactly once.
  const TModelSettings& m = f.window.session().step4.Applied;
  EXPECT_EQ(f.window.apply_clicks, 1);
  EXPECT_EQ(m.TavroDigraphs, First(kWaves, 3));
  EXPECT_EQ(m.TavroDigraphName, "friendship");
  EXPECT_EQ(m.TavroDyadicCovariates, std::vector<std::string>{"dist"});
  EXPECT_EQ(m.TavroChangingCovariates, First(kChanging, 2));
  EXPECT_EQ(m.TavroCovariateNames, std::vector<std::string>{"advice"});
  EXPECT_EQ(m.TavroDependentFiles, std::vector<std::string>{"smoking"});
  EXPECT_EQ(m.TavroConstantFiles, std::vector<std::string>{"age"});
  EXPECT_EQ(m.TavroChangingFiles, std::vector<std::string>{"alcohol"});
  EXPECT_EQ(m.TavroCompositionFile, "leaving");
  // The counts written must follow from the roles: 3 waves for the three digraphs, 1 covariate for
  // 2 files over 2 periods, and an indicator of 1 because a composition file was chosen.
  const std::string input = ReadWholeFile("monks.in");
  EXPECT_NE(input.find("3 [number of waves]"), std::string::npos) << input;
  EXPECT_NE(input.find("1 [number of exogenous changing dyadic covariates]"), std::string::npos) << input;
  EXPECT_NE(input.find("1 [indicator for file with composition change directives]"), std::string::npos) << input;
}

// tavro01 as a stand-in script in the program directory: what it was given,
// where it ran, whether the basic-information file was there, and what the
// shell showed after it.
TEST(TavroDataDialogTest, OkRunsTavro01OnTheProjectInTheDataDirectory) {
  struct Case {
    const char* name;
    int exit_code;  // -1: no program
    // The report is put in place by the test before OK. In the last case it exists but must not be
    // shown, because no run has taken place that it could explain.
    bool report_written;
    bool report_shown;
  } cases[] = {
      {"ends normally", 0, true, false},
      {"fails with its report", 3, true, true},
      {"fails without a report", 3, false, false},
      {"cannot be started", -1, true, false},
  };
  for (const Case& c : cases) {
    DataDialogFixture f;
    if (c.exit_code >= 0) f.WriteStandIn("tavro01", c.exit_code);
    if (c.report_written) WriteWholeFile("monks.out", "report\r\n");
    f.Roles(First(kWaves, 2), {});
    // True even when the program fails or is missing: by then the data specification has been
    // accepted, and the trouble is told in a message instead of keeping the dialog open.
    EXPECT_TRUE(f.dialog.BOKClick()) << c.name;
    EXPECT_EQ(f.dialog.result(), QDialog::Accepted) << c.name;

    const std::vector<std::string> expected_reports =
        c.report_shown ? std::vector<std::string>{"monks.out"} : std::vector<std::string>{};
    EXPECT_EQ(f.window.shown_reports, expected_reports) << c.name;
    if (c.exit_code < 0) {
      EXPECT_EQ(f.window.scripted_prompt().warnings,
                std::vector<std::string>{"Cannot start tavro01 (" + f.window.dirs.progdir + "tavro01)"})
          << c.name;
      // No script ran in this case, so there is no record of a run to inspect below.
      continue;
    }
    // A failure is said, also when there is no report to show.
    EXPECT_EQ(f.window.scripted_prompt().warnings.size(), c.exit_code > 0 ? 1u : 0u) << c.name;
    const DialogSession::Run run = f.StandInRun();
    // tavro01 gets the bare project name as its only argument and finds the files through its
    // working directory. That makes the directory part of the contract, and it is compared in
    // canonical form so that symbolic links in the path do not matter.
    EXPECT_EQ(run.arguments, std::vector<std::string>{"monks"}) << c.name;
    EXPECT_EQ(fs::path(run.directory), fs::canonical(f.window.dirs.DataDir)) << c.name;
    EXPECT_TRUE(run.input_existed) << c.name;
  }
}

TEST(TavroDataDialogTest, OpensModallyFilledAndCancelStoresNothing) {
  DataDialogFixture f;
  // Set after the fixture has activated the dialog, so the two digraphs can appear only if opening
  // the dialog fills the lists again.
  f.window.session().step4.Edited.TavroDigraphs = {"wave1", "wave2"};
  const TModelSettings before = f.window.session().step4.Edited;
  std::vector<std::string> shown;
  // exec blocks until the dialog closes, so the user's actions are queued beforehand and run once
  // its event loop starts. The Cancel click at the end is what lets exec return. The list is
  // copied into shown at once, because the next steps change it.
  QTimer::singleShot(0, &f.dialog, [&] {
    shown = f.Texts("LBDigraph");
    f.Select("LBAvail", {"wave3"});
    f.dialog.BADigraphClick();
    f.dialog.findChild<QPushButton*>("BCancel")->click();
  });
  EXPECT_EQ(f.dialog.exec(), QDialog::Rejected);
  EXPECT_EQ(shown, (std::vector<std::string>{"wave1", "wave2"}));
  EXPECT_EQ(f.window.session().step4.Edited, before);
  EXPECT_EQ(f.window.apply_clicks, 0);
}

TEST(TavroDataDialogTest, TheOkButtonClosesTheModalDialogAfterTheRun) {
  DataDialogFixture f;
  f.WriteStandIn("tavro01", 0);
  // The roles are set inside the callback, after opening the dialog has filled its lists from the
  // settings. The click on BOK runs the whole confirmation within exec, so the script's run is
  // over when exec returns.
  QTimer::singleShot(0, &f.dialog, [&] {
    f.Roles(First(kWaves, 2), {});
    f.dialog.findChild<QPushButton*>("BOK")->click();
  });
  EXPECT_EQ(f.dialog.exec(), QDialog::Accepted);
  EXPECT_EQ(f.window.session().step4.Applied.TavroDigraphs, First(kWaves, 2));
  EXPECT_EQ(f.StandInRun().arguments, std::vector<std::string>{"monks"});
}

#ifdef TAVRO01_PROGRAM
// Every available digraph applied as the network "liking", then OK.
bool InitialiseWithEveryDigraph(TFTavro_dsp& dialog) {
  // Activation comes first to fill LBAvail. When the function is called again on the same session,
  // the digraphs stored by the earlier call are already in LBDigraph, so the loop selects only
  // what is still available, and the function can serve for repeated confirmations.
  dialog.FormActivate();
  auto* available = dialog.findChild<QListWidget*>("LBAvail");
  for (int k = 0; k < available->count(); ++k) available->item(k)->setSelected(true);
  dialog.BADigraphClick();
  dialog.findChild<QLineEdit*>("eAbout")->setText("liking");
  return dialog.BOKClick();
}

TEST(TavroDataDialogTest, TheRealTavro01InitialisesTheSampsonProject) {
  testing::SampsonSession f;
  TFTavro_dsp dialog(f.window);
  ASSERT_TRUE(InitialiseWithEveryDigraph(dialog));
  EXPECT_TRUE(f.window.scripted_prompt().warnings.empty());
  EXPECT_TRUE(f.window.shown_reports.empty());
  // These two files and the report come from the real program, so finding them proves more than a
  // clean exit. The texts sought below show that all three networks and the name typed in eAbout
  // reached it.
  EXPECT_TRUE(platform::FileExists("monks.MO"));
  EXPECT_TRUE(platform::FileExists("monks.SI"));
  const std::string report = ReadWholeFile(platform::ResolveFileName("monks.out"));
  EXPECT_NE(report.find("3 observations,"), std::string::npos) << report;
  EXPECT_NE(report.find("Name of this network variable: liking."), std::string::npos) << report;
}

// A network row longer than the number of actors is refused before tavro01
// runs, with the user's file and line named.
TEST(TavroDataDialogTest, ARowLongerThanTheActorsIsRefusedWithItsFileAndLine) {
  testing::SampsonSession f;
  const std::string data = ReadWholeFile("data/samplk2.dat");
  std::size_t third = data.find('\n');
  third = data.find('\n', third + 1);
  third = data.find_last_not_of("\r\n", data.find('\n', third + 1));
  WriteWholeFile("data/samplk2.dat", data.substr(0, third + 1) + " 1" + data.substr(third + 1));
  TFTavro_dsp dialog(f.window);
  EXPECT_FALSE(InitialiseWithEveryDigraph(dialog));
  ASSERT_EQ(f.window.scripted_prompt().warnings.size(), 1u);
  EXPECT_EQ(f.window.scripted_prompt().warnings[0],
            "Line 3 of the network file data/samplk2.dat holds 19 values, where its first row holds 18 values; the project "
            "is not initialised.");
  EXPECT_TRUE(f.window.shown_reports.empty());
  // The refusal comes before the basic-information file is written, so nothing is left behind that
  // looks like a prepared project.
  EXPECT_FALSE(platform::FileExists("monks.in"));
}

// A failure of the real tavro01 (networks of two actors) is said in a
// message with its reason, and its report is shown at the error.
TEST(TavroDataDialogTest, AFailedTavro01IsSaidAndItsReportShownAtTheError) {
  testing::SampsonSession f;
  // All three waves are cut down to two actors. Shortening only one would make the sizes differ,
  // which the dialog refuses by itself, and tavro01 would not be reached.
  for (int wave = 1; wave <= 3; ++wave) WriteWholeFile("data/samplk" + std::to_string(wave) + ".dat", "0 1\n1 0\n");
  TFTavro_dsp dialog(f.window);
  EXPECT_TRUE(InitialiseWithEveryDigraph(dialog));
  ASSERT_EQ(f.window.scripted_prompt().warnings.size(), 1u);
  const std::string& message = f.window.scripted_prompt().warnings[0];
  // rfind with start position 0 can match only at the beginning, so this checks how the message
  // opens.
  EXPECT_EQ(message.rfind("The data specification failed: tavro01 could not initialise the project monks", 0), 0u)
      << message;
  EXPECT_NE(message.find("Only 2 actors"), std::string::npos) << message;
  EXPECT_NE(message.find("Not enough actors."), std::string::npos) << message;
  const std::string report_name = platform::ResolveFileName("monks.out");
  EXPECT_EQ(f.window.shown_reports, std::vector<std::string>{report_name});
  ASSERT_EQ(f.window.shown_report_lines.size(), 1u);
  const std::string report = ReadWholeFile(report_name);
  // The line number counts from 0: each step moves to the character after the next line break, and
  // 0 steps leave the start of the report. The 13 below is the length of "Only 2 actors".
  std::size_t at = 0;
  for (int line = 0; line < f.window.shown_report_lines[0]; ++line) at = report.find('\n', at) + 1;
  EXPECT_EQ(report.compare(at, 13, "Only 2 actors"), 0) << report.substr(at, 60);
}

// The data specification confirmed again on data that tavro01 refuses:
// the project's model definition and simulation specification stay as they
// were, the earlier report is kept once, in the copy tavro01's report
// names, and the message names that copy by the same name; a second failure
// adds nothing.
TEST(TavroDataDialogTest, AFailedInitialisationKeepsOneCopyNamedAlikeInTheMessageAndTheReport) {
  testing::SampsonSession f;
  TFTavro_dsp dialog(f.window);
  ASSERT_TRUE(InitialiseWithEveryDigraph(dialog));
  ASSERT_TRUE(f.window.scripted_prompt().warnings.empty());
  const std::string here = f.window.dirs.DataDir;
  const std::string model = ReadWholeFile(here + "monks.MO");
  const std::string specification = ReadWholeFile(here + "monks.SI");
  // The added line makes this report differ from anything tavro01 writes, so the copy can be told
  // from the report of a failed run.
  const std::string earlier = ReadWholeFile(here + "monks.out") + "an estimation's report\r\n";
  WriteWholeFile(here + "monks.out", earlier);
  for (int wave = 1; wave <= 3; ++wave) WriteWholeFile("data/samplk" + std::to_string(wave) + ".dat", "0 1\n1 0\n");

  // After the first failure monks.out holds that failure's report. The second round shows that it
  // does not replace the earlier report in monks.out.bak, which would lose the only copy.
  for (int failure = 1; failure <= 2; ++failure) {
    SCOPED_TRACE(failure);
    f.window.scripted_prompt().warnings.clear();
    ASSERT_TRUE(InitialiseWithEveryDigraph(dialog));
    ASSERT_EQ(f.window.scripted_prompt().warnings.size(), 1u);
    const std::string& message = f.window.scripted_prompt().warnings[0];
    const std::string report = ReadWholeFile(here + "monks.out");
    EXPECT_NE(report.find("The report of the earlier runs is kept in file monks.out.bak."), std::string::npos)
        << report;
    // Named once, as the report names it.
    const std::size_t at = message.find("monks.out.bak");
    EXPECT_NE(at, std::string::npos) << message;
    EXPECT_EQ(message.find("monks.out.bak", at + 1), std::string::npos) << message;
    EXPECT_EQ(message.find("previous"), std::string::npos) << message;
    EXPECT_EQ(ReadWholeFile(here + "monks.out.bak"), earlier);
    EXPECT_EQ(ReadWholeFile(here + "monks.MO"), model);
    EXPECT_EQ(ReadWholeFile(here + "monks.SI"), specification);
    // Looks for both kinds of copies, the numbered "-previous-" ones and the ".bak" ones. A single
    // entry proves that the same content is not kept twice under two names.
    std::vector<std::string> copies;
    for (const auto& entry : fs::directory_iterator(here)) {
      const std::string name = entry.path().filename().string();
      if (name.find("-previous-") != std::string::npos || name.find(".bak") != std::string::npos) {
        copies.push_back(name);
      }
    }
    EXPECT_EQ(copies, std::vector<std::string>{"monks.out.bak"});
  }
}
#endif

// A report of tavro01 that names the transformed copy of a file: the
// message names the user's file instead.
TEST(TavroDataDialogTest, TheFailureNamesTheUsersFileNotTheCopy) {
  DataDialogFixture f;
  const std::string program = f.window.dirs.progdir + "tavro01";
  // The report names the file in two ways, with the full temporary directory and as
  // tmp/~wave2.dat. The message must turn the name into data/wave2.dat and contain no "~" at all.
  WriteWholeFile(program,
                 "#!/bin/sh\nprintf 'Report\\r\\n\\r\\nReading " + f.window.dirs.Tmpdir +
                     "~wave2.dat.\\r\\n\\r\\nFile tmp/~wave2.dat does not fit 4 actors: line 3 holds 5 "
                     "values.\\r\\nThis is an error.\\r\\nProgram terminated.\\r\\n' > monks.out\nexit 1\n");
  // A file just written has no execute permission to rely on; without this the test would end in
  // the message that tavro01 cannot be started.
  fs::permissions(program, fs::perms::owner_all);
  f.Roles(First(kWaves, 2), {});
  EXPECT_TRUE(f.dialog.BOKClick());
  ASSERT_EQ(f.window.scripted_prompt().warnings.size(), 1u);
  const std::string& message = f.window.scripted_prompt().warnings[0];
  EXPECT_NE(message.find("File data/wave2.dat does not fit 4 actors: line 3 holds 5 values."), std::string::npos)
      << message;
  EXPECT_EQ(message.find('~'), std::string::npos) << message;
  EXPECT_NE(message.find("(exit code 1: "), std::string::npos) << message;
  EXPECT_EQ(f.window.shown_report_lines, std::vector<int>{2});
}

// Confirming the data specification again initialises the project anew:
// its model definition, simulation specification and report are kept as
// copies first, under names that a later confirmation does not take, and
// one line says what was replaced and where the copies are.
TEST(TavroDataDialogTest, ConfirmingAgainKeepsThePreviousModelAndReport) {
  DataDialogFixture f;
  const std::string program = f.window.dirs.progdir + "tavro01";
  // The script writes the three result files under the name given as its first argument, with
  // fixed contents. Any other text found in them later must come from the test or from a copy.
  WriteWholeFile(program,
                 "#!/bin/sh\nprintf 'default model\\n' > \"$1.MO\"\nprintf 'default spec\\n' > \"$1.SI\"\n"
                 "printf 'new report\\n' > \"$1.out\"\nexit 0\n");
  fs::permissions(program, fs::perms::owner_all);
  const std::string here = f.window.dirs.DataDir;

  // A new project: nothing to keep, nothing said.
  f.Roles(First(kWaves, 2), {});
  EXPECT_TRUE(f.dialog.BOKClick());
  EXPECT_TRUE(f.window.scripted_prompt().informed.empty());
  EXPECT_FALSE(fs::exists(here + "monks-previous-1.MO"));

  for (int generation = 1; generation <= 2; ++generation) {
    SCOPED_TRACE(generation);
    // The model and the report get new contents each time, while the specification stays as the
    // script left it. All three are expected among the copies, because one set keeps the whole
    // project as it was.
    const std::string model = "estimated model " + std::to_string(generation) + "\n";
    WriteWholeFile(here + "monks.MO", model);
    WriteWholeFile(here + "monks.out", "every run's report " + std::to_string(generation) + "\n");
    f.window.scripted_prompt().informed.clear();
    f.dialog.FormActivate();
    EXPECT_TRUE(f.dialog.BOKClick());
    const std::string n = std::to_string(generation);
    EXPECT_EQ(ReadWholeFile(here + "monks-previous-" + n + ".MO"), model);
    EXPECT_EQ(ReadWholeFile(here + "monks-previous-" + n + ".SI"), "default spec\n");
    EXPECT_EQ(ReadWholeFile(here + "monks-previous-" + n + ".out"), "every run's report " + n + "\n");
    // The project itself holds the defaults again, which shows that the copies were taken before
    // tavro01 overwrote the files.
    EXPECT_EQ(ReadWholeFile(here + "monks.MO"), "default model\n");
    EXPECT_EQ(f.window.scripted_prompt().informed,
              std::vector<std::string>{"The project monks was initialised again: its model definition, simulation "
                                       "specification and report were replaced; the previous ones are kept as "
                                       "monks-previous-" + n + ".MO, monks-previous-" + n + ".SI and monks-previous-" +
                                       n + ".out in " + fs::path(here).parent_path().string() + "."});
  }
  // The first copies are still those of the first confirmation.
  EXPECT_EQ(ReadWholeFile(here + "monks-previous-1.MO"), "estimated model 1\n");
  EXPECT_TRUE(f.window.scripted_prompt().warnings.empty());

  // A tavro01 that cannot start replaces nothing, and leaves no copies.
  fs::remove(program);
  f.dialog.FormActivate();
  EXPECT_TRUE(f.dialog.BOKClick());
  EXPECT_EQ(f.window.scripted_prompt().warnings.size(), 1u);
  EXPECT_FALSE(fs::exists(here + "monks-previous-3.MO"));
  EXPECT_FALSE(fs::exists(here + "monks-previous-3.out"));
}

// A confirmation that finds the project's files as the last copies hold
// them (the report apart from the time it was written) makes no new copy
// and names the copies that keep them; a changed file makes one again.
TEST(TavroDataDialogTest, ConfirmingAgainWithoutAChangeMakesNoNewCopy) {
  DataDialogFixture f;
  const std::string program = f.window.dirs.progdir + "tavro01";
  // The first line of the report carries the current time in nanoseconds, so two runs do not give
  // equal reports. Were that line compared too, each confirmation would look like a change and
  // make a new set of copies.
  WriteWholeFile(program,
                 "#!/bin/sh\nprintf 'default model\\n' > \"$1.MO\"\nprintf 'default spec\\n' > \"$1.SI\"\n"
                 "printf 'Date and time: %s\\nnew report\\n' \"$(date +%s%N)\" > \"$1.out\"\nexit 0\n");
  fs::permissions(program, fs::perms::owner_all);
  const std::string here = f.window.dirs.DataDir;
  const std::string folder = fs::path(here).parent_path().string();
  // Builds the one line expected for copy n. The verb is the only other difference: "are" when the
  // copies have just been made, "were already" when an earlier set still matches.
  auto kept_as = [&](int n, const char* verb) {
    const std::string g = std::to_string(n);
    return "The project monks was initialised again: its model definition, simulation specification and report "
           "were replaced; the previous ones " + std::string(verb) + " kept as monks-previous-" + g +
           ".MO, monks-previous-" + g + ".SI and monks-previous-" + g + ".out in " + folder + ".";
  };
  f.Roles(First(kWaves, 2), {});
  // All three files exist before the first OK, so even that one has something to keep and the
  // steps can begin with copy 1.
  WriteWholeFile(here + "monks.MO", "estimated model\n");
  WriteWholeFile(here + "monks.SI", "default spec\n");
  WriteWholeFile(here + "monks.out", "a run's report\n");
  // Each step finds what the run before it left behind. The first keeps the user's files as copy
  // 1, the second keeps the defaults as copy 2, and the next two match copy 2 and make nothing.
  // The edited model differs from copy 2 and gives copy 3.
  struct Step {
    const char* user_model;  // written into monks.MO before OK, or nothing
    std::string told;
    int last_copy;
  } steps[] = {
      {nullptr, kept_as(1, "are"), 1},           // the user's estimates
      {nullptr, kept_as(2, "are"), 2},           // the defaults of the first OK
      {nullptr, kept_as(2, "were already"), 2},  // the same defaults again
      {nullptr, kept_as(2, "were already"), 2},
      {"edited model\n", kept_as(3, "are"), 3},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.told);
    if (step.user_model != nullptr) WriteWholeFile(here + "monks.MO", step.user_model);
    f.window.scripted_prompt().informed.clear();
    EXPECT_TRUE(f.dialog.BOKClick());
    EXPECT_EQ(f.window.scripted_prompt().informed, std::vector<std::string>{step.told});
    f.dialog.FormActivate();
    EXPECT_TRUE(fs::exists(here + "monks-previous-" + std::to_string(step.last_copy) + ".out"));
    // The set after the expected last one must not exist, which catches a copy made without being
    // mentioned in the message.
    EXPECT_FALSE(fs::exists(here + "monks-previous-" + std::to_string(step.last_copy + 1) + ".MO"));
  }
  EXPECT_EQ(ReadWholeFile(here + "monks-previous-1.MO"), "estimated model\n");
  EXPECT_EQ(ReadWholeFile(here + "monks-previous-3.MO"), "edited model\n");

  // A tavro01 that cannot start leaves the copies that were there before.
  EXPECT_TRUE(f.dialog.BOKClick());
  fs::remove(program);
  f.dialog.FormActivate();
  EXPECT_TRUE(f.dialog.BOKClick());
  EXPECT_EQ(f.window.scripted_prompt().warnings.size(), 1u);
  EXPECT_TRUE(fs::exists(here + "monks-previous-4.MO"));
  EXPECT_FALSE(fs::exists(here + "monks-previous-5.MO"));
}

// After a failed tavro01, the copies kept before the run stay only where
// they keep what nothing else does; the message names the copies that keep
// the project's files, as the report names them.
TEST(TavroDataDialogTest, AFailedTavro01LeavesOnlyTheCopiesThatKeepSomething) {
  struct Case {
    const char* name;
    const char* script;  // the stand-in's body, after the earlier files are written
    // Ends in " in " because the folder and a full stop are added when the expected sentence is
    // put together. Null means that the sentence about kept files must be missing altogether.
    const char* kept;    // the copies named, or nothing
    // Must be listed in sorted order, by character code: "-" comes before "." and capitals before
    // small letters, so monks-previous-1.out precedes monks.out.bak, and monks.SI.bak does too.
    std::vector<std::string> copies;  // on disk after the run
    // Most cases begin with an ordinary report. Another text stands for the report of an earlier
    // failure, and the test then also puts the ordinary report into monks.out.bak, as that failure
    // would have left it.
    const char* earlier_report = "every run's report\n";
  } cases[] = {
      {"stopped before writing anything", "exit 1\n", nullptr, {}},
      // The report in place, of an earlier failure, names a copy that keeps
      // nothing of this run.
      {"refused at its start, after an earlier failure", "exit 2\n", nullptr, {"monks.out.bak"},
       "Kept in file monks.out.bak.\n"},
      {"wrote new files, kept the earlier ones itself",
       "for e in MO SI out; do cp \"$1.$e\" \"$1.$e.bak\"; done\n"
       "printf 'new model\\n' > \"$1.MO\"\nprintf 'new simulation settings\\n' > \"$1.SI\"\n"
       "printf 'Kept in file monks.MO.bak.\\nKept in file monks.SI.bak.\\nKept in file monks.out.bak.\\n' > "
       "\"$1.out\"\nexit 1\n",
       "monks.MO.bak, monks.SI.bak and monks.out.bak in ",
       {"monks.MO.bak", "monks.SI.bak", "monks.out.bak"}},
      {"cut the report short and kept nothing", "printf 'half a rep' > \"$1.out\"\nexit 1\n",
       "monks-previous-1.out in ", {"monks-previous-1.out"}},
      // Another failure than the one whose report is in place: that report
      // is kept, not the model definition and specification left in place.
      {"failed otherwise than before", "printf 'Other stop. Kept in file monks.out.bak.\\n' > \"$1.out\"\nexit 1\n",
       "monks-previous-1.out and monks.out.bak in ", {"monks-previous-1.out", "monks.out.bak"},
       "Kept in file monks.out.bak.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataDialogFixture f;
    const std::string program = f.window.dirs.progdir + "tavro01";
    WriteWholeFile(program, std::string("#!/bin/sh\n") + c.script);
    fs::permissions(program, fs::perms::owner_all);
    const std::string here = f.window.dirs.DataDir;
    WriteWholeFile(here + "monks.MO", "estimated model\n");
    WriteWholeFile(here + "monks.SI", "edited simulation settings\n");
    WriteWholeFile(here + "monks.out", c.earlier_report);
    if (std::string(c.earlier_report) != "every run's report\n") {
      WriteWholeFile(here + "monks.out.bak", "every run's report\n");
    }
    f.Roles(First(kWaves, 2), {});
    EXPECT_TRUE(f.dialog.BOKClick());
    // All that is said about the failure and the kept files comes in one message, so the user is
    // not shown a second one.
    ASSERT_EQ(f.window.scripted_prompt().warnings.size(), 1u);
    const std::string& message = f.window.scripted_prompt().warnings[0];
    const std::string line = "The project's files as they were before are kept as ";
    if (c.kept == nullptr) {
      EXPECT_EQ(message.find(line), std::string::npos) << message;
    } else {
      EXPECT_NE(message.find(line + c.kept + fs::path(here).parent_path().string() + "."), std::string::npos)
          << message;
    }
    std::vector<std::string> copies;
    for (const auto& entry : fs::directory_iterator(here)) {
      const std::string name = entry.path().filename().string();
      if (name.find("-previous-") != std::string::npos || name.find(".bak") != std::string::npos) {
        copies.push_back(name);
      }
    }
    // A directory is read in no particular order, so the names are sorted before they are
    // compared.
    std::sort(copies.begin(), copies.end());
    EXPECT_EQ(copies, c.copies);
    for (const std::string& copy : copies) {
      // For a ".bak" copy the kind of file is the extension before the last: monks.out.bak gives
      // ".out". A numbered copy such as monks-previous-1.out has it at the end.
      const std::string extension = fs::path(copy).extension() == ".bak" ? fs::path(copy).stem().extension().string()
                                                                          : fs::path(copy).extension().string();
      const bool own = fs::path(copy).extension() == ".bak";
      // The two kinds of report copies can differ. The ".bak" file holds the ordinary report,
      // while the numbered copy holds what was in monks.out just before this run, possibly the
      // report of an earlier failure.
      const std::string earlier = extension == ".MO" ? "estimated model\n"
                                  : extension == ".SI" ? "edited simulation settings\n"
                                  : own ? "every run's report\n"
                                        : c.earlier_report;
      EXPECT_EQ(ReadWholeFile(here + copy), earlier) << copy;
    }
  }
}

// While a program runs on the project nothing of it is copied or replaced:
// the refusal is said and tavro01 is not run.
TEST(TavroDataDialogTest, NoInitialisationWhileAProgramHoldsTheProject) {
  DataDialogFixture f;
  f.WriteStandIn("tavro01", 0);
  const std::string here = f.window.dirs.DataDir;
  WriteWholeFile(here + "monks.MO", "estimated model\n");
  f.Roles(First(kWaves, 2), {});
  {
    testing::OtherProgramHolds other(here + "~monks.lock");
    // The hold depends on an outside tool. Without it the project is free and OK would go through,
    // so the test is skipped instead of failing.
    if (!other.holding()) GTEST_SKIP() << "no flock(1) to hold the project";
    EXPECT_FALSE(f.dialog.BOKClick());
  }
  ASSERT_EQ(f.window.scripted_prompt().warnings.size(), 1u);
  EXPECT_NE(f.window.scripted_prompt().warnings[0].find("The project monks was not initialised again: the project "),
            std::string::npos)
      << f.window.scripted_prompt().warnings[0];
  // The script is in place and would have succeeded, so its not having run is due to the refusal
  // alone. The model definition must be neither copied nor changed.
  EXPECT_FALSE(f.StandInRun().ran);
  EXPECT_FALSE(fs::exists(here + "monks-previous-1.MO"));
  EXPECT_EQ(ReadWholeFile(here + "monks.MO"), "estimated model\n");
}

// tavro01's own words from its standard error are the message's, once; its
// notices after a regular end are shown too.
TEST(TavroDataDialogTest, Tavro01sOwnWordsAreShown) {
  struct Case {
    const char* name;
    int code;
    // Placed between single quotes in the script, so the text must not contain one itself.
    const char* words;
    const char* expected;  // a part of the one message
    // Chooses the list in which the message is expected: a failure belongs to the warnings,
    // notices after a normal end to the informed messages.
    bool warning;
  } cases[] = {
      {"failed", 1, "tavro01: Unexpected end of file tmp/~wave2.dat after line 3", 
       "(exit code 1: the project's files were not all written and read back).\n\ntavro01: Unexpected end of file "
       "data/wave2.dat after line 3", true},
      {"refused", 2, "tavro01: the file monks.MO is marked read-only; nothing was done.",
       "(exit code 2: a file could not be read or written, or the run was refused at its start).\n\ntavro01: the "
       "file monks.MO is marked read-only; nothing was done.", true},
      {"notices", 0, "W A R N I N G: data/wave2.dat holds 2 lines beyond its 4 actors.",
       "tavro01 ended normally, with these notices:\n\nW A R N I N G: data/wave2.dat holds 2 lines beyond its 4 "
       "actors.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataDialogFixture f;
    const std::string program = f.window.dirs.progdir + "tavro01";
    WriteWholeFile(program, "#!/bin/sh\necho '" + std::string(c.words) + "' >&2\nexit " + std::to_string(c.code) +
                                "\n");
    fs::permissions(program, fs::perms::owner_all);
    f.Roles(First(kWaves, 2), {});
    EXPECT_TRUE(f.dialog.BOKClick());
    const std::vector<std::string>& told =
        c.warning ? f.window.scripted_prompt().warnings : f.window.scripted_prompt().informed;
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(c.expected), std::string::npos) << told[0];
    // Searches again from just after the first match, so it fails when the words are repeated. In
    // the cases without this phrase the first search gives npos; adding 1 wraps to 0, and the
    // second search finds nothing again.
    EXPECT_EQ(told[0].find("Unexpected end of file", told[0].find("Unexpected end of file") + 1), std::string::npos)
        << told[0];
  }
}

// What tavro01 would refuse is refused at OK, before anything is stored or
// run: no dependent network, networks of different sizes, a network beyond
// the model programs' limit or holding a word that is no number.
TEST(TavroDataDialogTest, NetworksTavro01CannotTakeAreRefusedAtOk) {
  // The files of the fixture's networks have 4 actors, so a matrix of 5 for wave2 gives the
  // difference in size, and 901 is one more than the 900 allowed. The case with a letter uses
  // wave2 alone, and its matrix is 4 by 4, so only the bad value can be the cause.
  struct Case {
    const char* name;
    std::vector<std::string> digraphs;
    std::string wave2;  // the content of wave2's file; empty: as it is
    std::vector<std::string> message_parts;
  } cases[] = {
      {"no dependent network", {}, "", {"Please choose the dependent network"}},
      {"sizes differ", {"wave1", "wave2"}, NetworkMatrix(5),
       {"\"wave1\" (file data/wave1.dat) has 4 actors and \"wave2\" (file data/wave2.dat) 5"}},
      {"over the limit", {"wave1", "wave2"}, NetworkMatrix(901), {"data/wave2.dat", "at most 900"}},
      {"letters", {"wave2"}, "0 1 0 0\n1 0 a 0\n0 0 0 1\n1 0 0 0\n",
       {"Line 2 of the network file data/wave2.dat holds \"a\" as value 3, which is not a number"}},
  };
  for (const Case& c : cases) {
    DataDialogFixture f;
    f.WriteStandIn("tavro01", 0);
    // The file is replaced on disk after the dialog has been activated, so the contents have to be
    // read when OK is pressed.
    if (!c.wave2.empty()) WriteWholeFile("data/wave2.dat", c.wave2);
    f.Roles(c.digraphs, {});
    const TModelSettings before = f.window.session().step4.Edited;
    EXPECT_FALSE(f.dialog.BOKClick()) << c.name;
    ASSERT_EQ(f.window.scripted_prompt().warnings.size(), 1u) << c.name;
    for (const std::string& part : c.message_parts) {
      EXPECT_NE(f.window.scripted_prompt().warnings[0].find(part), std::string::npos)
          << c.name << ": " << f.window.scripted_prompt().warnings[0];
    }
    EXPECT_EQ(f.window.session().step4.Edited, before) << c.name;
    EXPECT_EQ(f.window.apply_clicks, 0) << c.name;
    // The script would have ended normally, so the missing run comes from the refusal. Together
    // with the unchanged settings and no click on Apply, this shows that the networks are checked
    // before anything else is done.
    EXPECT_FALSE(f.StandInRun().ran) << c.name;
  }
}

#ifdef TAVRO01_PROGRAM
TEST(TavroDataDialogTest, Screenshot) {
  const QByteArray folder = qgetenv("MALVEXA_SCREENSHOT_DIR");
  // The picture is made only on request, so an ordinary test run writes no image. The folder must
  // exist already, because saving a pixmap does not create it.
  if (folder.isEmpty()) GTEST_SKIP() << "MALVEXA_SCREENSHOT_DIR not set";
  testing::SampsonSession f;
  f.AddNetworks({"esteem1", "esteem2", "disesteem", "influence"});
  f.AddActorfiles({"cloister", "age", "status", "joining"});
  TModelSettings& m = f.window.session().step4.Edited;
  m.TavroDigraphs = {"samplk1", "samplk2", "samplk3"};
  m.TavroDigraphName = "liking";
  m.TavroDyadicCovariates = {"influence"};
  m.TavroChangingCovariates = {"esteem1", "esteem2"};
  // Three digraphs make 2 periods, so the two esteem networks are one changing covariate and need
  // one name.
  m.TavroCovariateNames = {"esteem"};
  m.TavroConstantFiles = {"cloister"};
  m.TavroCompositionFile = "joining";
  TFTavro_dsp dialog(f.window);
  dialog.FormActivate();
  dialog.show();
  // Lets the pending layout and paint events run, so the grab shows the dialog as it appears on
  // screen.
  QApplication::processEvents();
  const QString file = QString::fromUtf8(folder) + "/tavro_data_dialog.png";
  EXPECT_TRUE(dialog.grab().save(file)) << file.toStdString();
}
#endif

}  // namespace
}  // namespace malvexa::shell
