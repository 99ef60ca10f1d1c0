/*
 * Exercises the dialog that distributes the session's networks and attribute files over groups,
 * one tab to a group. Titles move between the available lists and the lists of the group shown;
 * changing the tab stores the group left behind in the edited settings and shows the next one. OK
 * stores the group shown, checks that the groups match, applies the settings and writes the input
 * file. Cancel puts the edited settings back to what they were when the dialog was activated. The
 * fixture fills the session first and then activates the dialog, because activation fills the
 * lists.
 */
#include "shell/models/window/q7_data_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QListWidget>
#include <QSpinBox>
#include <QTabBar>

#include <string>
#include <vector>

#include "platform/test_support/temp_dir.h"
#include "shell/models/window/tests/tavro_dialog_test_support.h"

namespace malvexa::shell {
namespace {

using Names = std::vector<std::string>;
using testing::DialogSession;

struct Q7DataFixture : DialogSession {
  Q7DataFixture() {
    AddNetworks({"w1", "w2", "w3", "w4", "dist", "trust"});
    AddActorfiles({"age", "sex", "school"});
    dialog.FormActivate();
  }

  // A misspelt name is reported with the name itself, which the later use of the null pointer
  // would not reveal.
  QListWidget* List(const char* name) {
    auto* list = dialog.findChild<QListWidget*>(name);
    if (list == nullptr) ADD_FAILURE() << "no list " << name;
    return list;
  }
  Names Texts(const char* name) {
    Names titles;
    QListWidget* list = List(name);
    for (int k = 0; k < list->count(); ++k) titles.push_back(list->item(k)->text().toStdString());
    return titles;
  }
  // The titles come in list order, not in the order in which they were selected.
  Names Selected(const char* name) {
    Names titles;
    QListWidget* list = List(name);
    for (int k = 0; k < list->count(); ++k) {
      if (list->item(k)->isSelected()) titles.push_back(list->item(k)->text().toStdString());
    }
    return titles;
  }
  // Replaces the selection, which matters because a move leaves another title selected. The
  // assertion ends this helper and not the calling test, so a title not on offer is reported and
  // the test goes on.
  void Select(const char* name, const Names& titles) {
    QListWidget* list = List(name);
    list->clearSelection();
    for (const std::string& title : titles) {
      const auto found = list->findItems(QString::fromStdString(title), Qt::MatchExactly);
      ASSERT_EQ(found.size(), 1) << title;
      found.front()->setSelected(true);
    }
  }
  // Acts on the tab shown. Digraphs and covariates are taken from the same available list, so a
  // title used for one can no longer be picked for the other.
  void Digraphs(const Names& titles) {
    Select("LBAvail", titles);
    dialog.BADigraphClick();
  }
  void Covariates(const Names& titles) {
    Select("LBAvail", titles);
    dialog.BACovClick();
  }
  void GroupCount(int count) { dialog.findChild<QSpinBox*>("EGroupCount")->setValue(count); }
  QTabBar* Tabs() { return dialog.findChild<QTabBar*>("tcGroups"); }
  // Changing the index is what stores the group being left, so tests also use it to force a store.
  void Tab(int index) { Tabs()->setCurrentIndex(index); }
  TModelSettings& edited() { return window.session().step4.Edited; }
  const Names& Warnings() { return window.scripted_prompt().warnings; }

  TFQ7_dsp dialog{window};
};

TEST(Q7DataDialog, ControlsAndCaptions) {
  Q7DataFixture f;
  EXPECT_EQ(f.dialog.windowTitle().toStdString(), "Q7 data specification");
  EXPECT_EQ(f.Texts("LBAvail"), (Names{"w1", "w2", "w3", "w4", "dist", "trust"}));
  EXPECT_EQ(f.Texts("LBAvailAttribFiles"), (Names{"age", "sex", "school"}));
  auto* combo = f.dialog.findChild<QComboBox*>("CBCovNetworks");
  // An empty entry and the three attribute files, so school is index 3 in the tests below.
  ASSERT_EQ(combo->count(), 4);
  EXPECT_EQ(combo->itemText(0).toStdString(), "");
  EXPECT_EQ(f.Tabs()->count(), 1);
  EXPECT_EQ(f.Tabs()->tabText(0).toStdString(), "Group 1");
  auto* spin = f.dialog.findChild<QSpinBox*>("EGroupCount");
  EXPECT_EQ(spin->minimum(), 1);
  EXPECT_EQ(spin->maximum(), 999);
}

TEST(Q7DataDialog, MovingTitlesSelectsAsTheListsDo) {
  Q7DataFixture f;
  // Nothing selected: ">>" moves nothing and selects every title.
  f.List("LBAvail")->clearSelection();
  f.dialog.BADigraphClick();
  EXPECT_TRUE(f.Texts("LBDigraph").empty());
  EXPECT_EQ(f.Selected("LBAvail").size(), 6u);
  // The title now standing where the topmost moved one stood is selected.
  f.Digraphs({"w2", "w4"});
  EXPECT_EQ(f.Texts("LBDigraph"), (Names{"w2", "w4"}));
  EXPECT_EQ(f.Texts("LBAvail"), (Names{"w1", "w3", "dist", "trust"}));
  // w2 stood at index 1; with w2 and w4 gone, index 1 holds w3.
  EXPECT_EQ(f.Selected("LBAvail"), Names{"w3"});
  // Moved from the end: the last title is selected.
  f.Covariates({"trust"});
  // trust stood at index 3, past the end of the three titles left, so the selection falls back to
  // the last one.
  EXPECT_EQ(f.Selected("LBAvail"), Names{"dist"});
  // "<<": appended to the available list and selected there.
  f.Select("LBDigraph", {"w2"});
  f.dialog.BRDigraphClick();
  // w2 comes back at the end and not at its old place after w1; dist is still selected from the
  // move before and stays so.
  EXPECT_EQ(f.Texts("LBAvail"), (Names{"w1", "w3", "dist", "w2"}));
  EXPECT_EQ(f.Selected("LBAvail"), (Names{"dist", "w2"}));
  EXPECT_EQ(f.Texts("LBDigraph"), Names{"w4"});
  // Emptied source: nothing left to select.
  f.Select("LBAvailAttribFiles", {"age", "sex", "school"});
  f.dialog.BAAttribsClick();
  EXPECT_TRUE(f.Texts("LBAvailAttribFiles").empty());
  EXPECT_EQ(f.Texts("LBSelectedAttribFiles"), (Names{"age", "sex", "school"}));
}

TEST(Q7DataDialog, EnteringAListClearsTheSelectionsOfItsFamily) {
  Q7DataFixture f;
  f.Select("LBAvail", {"w1"});
  f.Select("LBAvailAttribFiles", {"age"});
  // Sent straight to the list, so the test does not depend on a window that really has the focus.
  QFocusEvent enter(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(f.List("LBCov"), &enter);
  EXPECT_TRUE(f.Selected("LBAvail").empty());
  // The available networks, digraphs and covariates form one family and the two attribute file
  // lists another; entering a list of the first leaves the second alone.
  EXPECT_EQ(f.Selected("LBAvailAttribFiles"), Names{"age"});
  QApplication::sendEvent(f.List("LBSelectedAttribFiles"), &enter);
  EXPECT_TRUE(f.Selected("LBAvailAttribFiles").empty());
  // The window coming back to the front enters no list.
  f.Select("LBAvail", {"w2"});
  QFocusEvent back(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
  QApplication::sendEvent(f.List("LBDigraph"), &back);
  EXPECT_EQ(f.Selected("LBAvail"), Names{"w2"});
}

TEST(Q7DataDialog, ATitleOfOneGroupIsNotOfferedToTheNext) {
  Q7DataFixture f;
  // The second tab must exist before it can be made current; QTabBar ignores an index beyond its
  // tabs.
  f.GroupCount(2);
  f.Digraphs({"w1"});
  f.Tab(1);
  EXPECT_TRUE(f.Texts("LBDigraph").empty());
  // w1 belongs to group 1 and is left out here, although group 2 itself holds nothing yet.
  EXPECT_EQ(f.Texts("LBAvail"), (Names{"w2", "w3", "w4", "dist", "trust"}));
  f.Tab(0);
  EXPECT_EQ(f.Texts("LBDigraph"), Names{"w1"});
  // Stored by the change to the second tab, without OK.
  EXPECT_EQ(f.edited().Q7Groups[0].Digraphs, Names{"w1"});
}

TEST(Q7DataDialog, GroupsAboveTheStoredCountStartEmptyOnEveryChange) {
  Q7DataFixture f;
  f.GroupCount(3);
  EXPECT_EQ(f.Tabs()->count(), 3);
  EXPECT_EQ(f.Tabs()->tabText(2).toStdString(), "Group 3");
  f.Tab(2);
  f.Digraphs({"w3"});
  f.Tab(0);  // group 3 stored
  EXPECT_EQ(f.edited().Q7Groups[2].Digraphs, Names{"w3"});
  // Changing the number in the spin box does not raise the stored count. Group 3 therefore still
  // lies above it, and the step from 3 to 4 empties the group although w3 had been stored there.
  f.GroupCount(4);
  EXPECT_EQ(f.Tabs()->currentIndex(), 0);
  f.Tab(2);
  EXPECT_TRUE(f.Texts("LBDigraph").empty());
  // w3 is on offer again once the group that held it is emptied.
  EXPECT_EQ(f.Texts("LBAvail"), (Names{"w1", "w2", "w3", "w4", "dist", "trust"}));
}

TEST(Q7DataDialog, TheAllGroupsFileLeavesTheAvailableAttributeFiles) {
  Q7DataFixture f;
  f.dialog.findChild<QComboBox*>("CBCovNetworks")->setCurrentIndex(3);  // school
  EXPECT_EQ(f.Texts("LBAvailAttribFiles"), (Names{"age", "sex"}));
  // The rebuild never offers again what the tab shown holds but has not
  // stored yet.
  f.Digraphs({"w1"});
  // After these moves the tab shown holds digraph w2 and attribute file age, neither of them
  // stored, while w1 has been returned.
  f.Select("LBAvailAttribFiles", {"age"});
  f.dialog.BAAttribsClick();
  f.Select("LBDigraph", {"w1"});
  f.dialog.BRDigraphClick();
  f.Digraphs({"w2"});
  f.dialog.findChild<QComboBox*>("CBCovNetworks")->setCurrentIndex(0);
  // The rebuild restores the session's order: w1 stands first again, though the move back had put
  // it at the end. w2 stays out because the tab still holds it.
  EXPECT_EQ(f.Texts("LBAvail"), (Names{"w1", "w3", "w4", "dist", "trust"}));
  // school returns as it is no longer the all-groups file; age stays out because the tab shown
  // holds it.
  EXPECT_EQ(f.Texts("LBAvailAttribFiles"), (Names{"sex", "school"}));
}

TEST(Q7DataDialog, OkChecksTheGroups) {
  // digraphs and covariates are indexed by group, so both need an entry for each group, an empty
  // one where nothing is chosen.
  struct Case {
    const char* what;
    int groups;
    std::vector<Names> digraphs;
    std::vector<Names> covariates;
    std::string message;
    int tab_after;
  };
  // The first case shows that a covariate does not replace a digraph. In the second the digraphs
  // agree, 2 and 2, but the covariates are 1 and 0. In the third the digraph counts are 1, 1 and
  // 2, so the third group is the one that differs.
  const std::vector<Case> cases = {
      {"no digraph", 1, {{}}, {{"dist"}}, "Number of digraphs must be at least one", 0},
      {"covariate in group 1 only", 2, {{"w1", "w2"}, {"w3", "w4"}}, {{"dist"}, {}},
       "Number of digraphs, dyadic covariates, or attribute files must be equal for all groups", 1},
      {"third group differs", 3, {{"w1"}, {"w2"}, {"w3", "w4"}}, {{}, {}, {}},
       "Number of digraphs, dyadic covariates, or attribute files must be equal for all groups", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Q7DataFixture f;
    f.GroupCount(c.groups);
    for (int g = 0; g < c.groups; ++g) {
      f.Tab(g);
      // An empty list has to be skipped: with nothing selected the button moves nothing and
      // selects all the available titles.
      if (!c.digraphs[g].empty()) f.Digraphs(c.digraphs[g]);
      if (!c.covariates[g].empty()) f.Covariates(c.covariates[g]);
    }
    EXPECT_FALSE(f.dialog.BOKClick());
    EXPECT_EQ(f.Warnings(), Names{c.message});
    EXPECT_EQ(f.Tabs()->currentIndex(), c.tab_after);
    EXPECT_EQ(f.Texts("LBDigraph"), c.digraphs[c.tab_after]);
    // 0 is QDialog::Rejected, the value a dialog has before it is closed with another one.
    EXPECT_EQ(f.dialog.result(), 0);
    EXPECT_EQ(f.window.apply_clicks, 0);
  }
}

TEST(Q7DataDialog, OkAppliesAndWritesTheInputFile) {
  Q7DataFixture f;
  f.GroupCount(2);
  f.Digraphs({"w1", "w2"});
  f.Covariates({"dist"});
  f.Tab(1);
  f.Digraphs({"w3", "w4"});
  f.Covariates({"trust"});
  f.dialog.findChild<QComboBox*>("CBCovNetworks")->setCurrentIndex(3);
  EXPECT_TRUE(f.dialog.BOKClick());
  EXPECT_TRUE(f.Warnings().empty());
  EXPECT_EQ(f.dialog.result(), QDialog::Accepted);
  // OK goes through the window's apply step, and does so once.
  EXPECT_EQ(f.window.apply_clicks, 1);
  const TModelSettings& applied = f.window.session().step4.Applied;
  EXPECT_EQ(applied.Q7GroupCount, 2);
  EXPECT_EQ(applied.Q7ExtraAttributeFile, "school");
  // Group 2 was still the tab shown, so OK has to store it as well as the groups left earlier.
  EXPECT_EQ(applied.Q7Groups[1].Digraphs, (Names{"w3", "w4"}));
  EXPECT_EQ(applied.Q7Groups[1].Covariates, Names{"trust"});
  // The input file is written for the applied model: Q7 when it is chosen.
  f.window.session().step4.Edited.ModelIndex = 1;
  // Makes the model choice part of the applied settings; the next click on OK then writes the file
  // for it.
  f.window.session().step4.Apply();
  EXPECT_TRUE(f.dialog.BOKClick());
  const std::string text = malvexa::testing::ReadWholeFile("monks.in");
  // 4 columns, no attribute file, 1 covariate + 2 digraphs - 1 + 1 school
  // attribute, 2 groups, the all-groups file given.
  EXPECT_EQ(text.substr(0, text.find('\r')), "4 0 3 2 1");
}

TEST(Q7DataDialog, CancelLeavesTheGroupsAsTheyWere) {
  Q7DataFixture f;
  f.edited().Q7Groups[0].Digraphs = {"w1"};
  // Activated again so that the state Cancel returns to includes w1 in group 1.
  f.dialog.FormActivate();
  // A full copy, so that later changes to the edited settings do not reach it.
  const TModelSettings before = f.edited();
  f.GroupCount(3);
  f.Digraphs({"w2"});
  f.Tab(1);  // group 1 stored
  f.Digraphs({"w3"});
  f.Tab(0);
  // Guards the test itself: if the tab changes had stored nothing, the comparison after reject
  // would hold without any restoring.
  ASSERT_NE(f.edited().Q7Groups, before.Q7Groups);
  f.dialog.reject();
  // Compares the whole settings, so a leftover outside the groups would be noticed too.
  EXPECT_EQ(f.edited(), before);
  EXPECT_EQ(f.window.apply_clicks, 0);
}

// A picture of the dialog with two groups, under a real X server; only
// when MALVEXA_SCREENSHOT_DIR names a folder.
TEST(Q7DataDialog, Screenshot) {
  const QByteArray folder = qgetenv("MALVEXA_SCREENSHOT_DIR");
  if (folder.isEmpty()) GTEST_SKIP() << "MALVEXA_SCREENSHOT_DIR not set";
  Q7DataFixture f;
  f.GroupCount(2);
  f.Digraphs({"w1", "w2"});
  f.Covariates({"dist"});
  f.Select("LBAvailAttribFiles", {"age"});
  f.dialog.BAAttribsClick();
  f.dialog.findChild<QComboBox*>("CBCovNetworks")->setCurrentIndex(3);
  f.dialog.show();
  // Lets layout and painting finish before the picture is taken.
  QApplication::processEvents();
  const QString file = QString::fromUtf8(folder) + "/q7_data_dialog.png";
  EXPECT_TRUE(f.dialog.grab().save(file)) << file.toStdString();
}

}  // namespace
}  // namespace malvexa::shell
