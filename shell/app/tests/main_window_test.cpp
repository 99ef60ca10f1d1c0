/*
 * These tests drive the main window through its actions, buttons and handlers, with message boxes
 * and file dialogs answered from scripts, and then check the session, the controls and the files
 * on disk. Edits sit in a step's Edited copy; Apply checks them and moves them to Applied and
 * marks the session as changed, and that mark is what New and closing ask about. Settings and
 * session files have to be on disk before Start reads them. Scripted answers and file choices have
 * to be queued before the action that uses them, because the action runs to its end inside the
 * call. Tests that write to Edited directly, past the controls, switch Apply on themselves with
 * EnableApply.
 */
#include "shell/app/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <filesystem>
#include <memory>

#include "shell/controls/dialog_caption.h"
#include "shell/models/window/model_page.h"
#include "shell/models/window/tuskel_dialogs.h"
#include "shell/models/window/xw_dialogs.h"
#include "shell/session/window/directory_dialogs.h"
#include "shell/session/window/notes_form.h"
#include "shell/app/tests/main_window_test_support.h"

namespace malvexa::shell {
namespace {

namespace fs = std::filesystem;
using testing::MainWindowFixture;

// Compared with the whole warning, so the line break and the missing full stop at the end count.
constexpr const char* kStartupMessage =
    "Directory in directory settings does not exist. Please check directories\n"
    "before continuing Malvexa to prevent further error messages";

// Builds the fixed tree in a bare widget, without a main window or session, and walks it depth
// first against a table in the same order.
TEST(SessionTree, EighteenFixedNodesWithTheirLevels) {
  QTreeWidget tree;
  BuildFixedTree(&tree);
  // Texts repeat, such as "Network(s)" under Data and again under Transformation, so a node is
  // identified by its position in the walk together with its level.
  const struct {
    const char* text;
    int level;
  } expected[] = {{"Malvexa Session", 0}, {"Data", 1},           {"Network(s)", 2},
                  {"Actor attributes", 2}, {"Transformation", 1}, {"Network(s)", 2},
                  {"Symmetry transformations", 3}, {"Recodings", 3}, {"Missing values", 3},
                  {"Actor attributes", 2}, {"Recodings", 3},       {"Missing values", 3},
                  {"Selection", 1},       {"Model", 1},          {"Digraphs", 2},
                  {"Dyadic covariates", 2}, {"Attribute file", 2}, {"Results", 1}};
  int k = 0;
  for (QTreeWidgetItemIterator it(&tree); *it; ++it, ++k) {
    // Stops the test before expected[k] would be read past its 18 entries if the tree has grown.
    ASSERT_LT(k, 18);
    int level = 0;
    // The level is the number of ancestors: "Recodings" lies under "Network(s)", "Transformation"
    // and "Malvexa Session", which gives 3.
    for (QTreeWidgetItem* parent = (*it)->parent(); parent; parent = parent->parent()) ++level;
    EXPECT_EQ((*it)->text(0).toStdString(), expected[k].text) << "node " << k;
    EXPECT_EQ(level, expected[k].level) << "node " << k;
  }
  // Catches a tree with too few nodes, which the loop would pass without complaint.
  EXPECT_EQ(k, 18);
  EXPECT_EQ(tree.topLevelItemCount(), 1);
}

// With no settings file the start gives one warning, opens the directory dialog once and still
// ends in a usable window on the New page.
TEST(MainWindowStart, WithoutSettingsFileTellsAndOpensTheDirectoryDialog) {
  MainWindowFixture f;
  f.Start();
  ASSERT_EQ(f.prompt.warnings.size(), 1u);
  EXPECT_EQ(f.prompt.warnings[0], kStartupMessage);
  EXPECT_EQ(f.directory_dialogs, 1);
  // The same word turns up below in the label of the radio button for the last used session.
  EXPECT_EQ(f.dirs.LastUsed, "Untitled");
  EXPECT_EQ(f.dirs.progdir, f.program);
  EXPECT_EQ(f.form.settings_path(), f.program + "Malvexa.ini");
  EXPECT_EQ(f.form.ShownPage(), StepPageKind::kNew);
  EXPECT_FALSE(f.form.ApplyEnabled());
  for (const char* name : {"BNotes", "BExamine", "BViewRecoded"}) EXPECT_FALSE(f.Find<QPushButton>(name)->isEnabled()) << name;
  EXPECT_EQ(f.Find<QRadioButton>("RLastsession")->text().toStdString(), "&Open last used session: Untitled");
  // No start choice is preselected, which fits with Apply being off: there is nothing to carry out
  // until the user picks one.
  for (const char* name : {"RNewsession", "RLastsession", "ROpen"}) EXPECT_FALSE(f.Find<QRadioButton>(name)->isChecked());
  // The tree's fixed nodes keep their texts after the steps added theirs.
  QTreeWidget* tree = f.Find<QTreeWidget>("TMain");
  EXPECT_EQ(tree->topLevelItem(0)->text(0).toStdString(), "Malvexa Session");
  EXPECT_EQ(tree->topLevelItem(0)->childCount(), 5);
  EXPECT_EQ(f.form.ResultsNode()->text(0).toStdString(), "Results");
  // The root's children are Data, Transformation, Selection, Model and Results, so child 3 is
  // Model. Its text is compared with the session's own record because the shown text also carries
  // the model's name.
  EXPECT_EQ(tree->topLevelItem(0)->child(3)->text(0).toStdString(), f.form.session().tree.model.text);
}

TEST(MainWindowStart, WithSettingsMakesTheSessionDirectoryCurrent) {
  MainWindowFixture f;
  f.WriteSettings();
  // A value that differs from the session directory, so that the comparison after Start proves
  // that Start replaced it.
  f.dirs.DataDir = "elsewhere";
  f.Start();
  EXPECT_TRUE(f.prompt.warnings.empty());
  EXPECT_EQ(f.directory_dialogs, 0);
  EXPECT_EQ(f.dirs.DataDir, f.sessions);
  // f.sessions ends in a slash; parent_path() drops it, giving the form in which current_path()
  // reports the directory.
  EXPECT_EQ(fs::current_path(), fs::path(f.sessions).parent_path());
}

TEST(MainWindowStart, SettingsAreWrittenWhenTheWindowCloses) {
  MainWindowFixture f;
  f.WriteSettings();
  f.Start();
  // Changed after Start has read the settings, so finding this value in the file proves that
  // closing wrote it.
  f.dirs.LastUsed = f.sessions + "x.sns";
  EXPECT_TRUE(f.form.close());
  EXPECT_NE(f.Read(f.program + "Malvexa.ini").find("LastUsed=" + f.sessions + "x.sns"), std::string::npos);
}

TEST(MainWindowStart, SettingsThatCannotBeWrittenAreToldAndTheWindowCloses) {
  MainWindowFixture f;
  f.WriteSettings();
  f.Start();
  // Takes away the directory that holds Malvexa.ini, so the write on closing has to fail. The
  // failure costs one warning and must not keep the window open.
  fs::remove_all(f.program);
  EXPECT_TRUE(f.form.close());
  ASSERT_EQ(f.prompt.warnings.size(), 1u);
  EXPECT_NE(f.prompt.warnings[0].find("Malvexa.ini"), std::string::npos) << f.prompt.warnings[0];
}

TEST(MainWindowStart, StepButtonsAreRefusedWhileTheNewPageIsShown) {
  MainWindowFixture f;
  f.WriteSettings();
  f.Start();
  QAction* model = f.Find<QAction>("BModel");
  model->trigger();
  EXPECT_EQ(f.form.ShownPage(), StepPageKind::kNew);
  // Triggering a checkable action sets its mark by itself, so a refused page change has to take
  // the mark back or the toolbar would show a page that is not there.
  EXPECT_FALSE(model->isChecked());
  f.Find<QAction>("Recode1")->trigger();
  EXPECT_EQ(f.form.ShownPage(), StepPageKind::kNew);
}

// Opening from the command line has to leave the session, window title, toolbar, tree, menus and
// last used name agreeing with each other, with nothing pending and nothing to save.
TEST(MainWindowStart, SessionOnTheCommandLineIsOpenedOnTheDataPage) {
  MainWindowFixture f;
  const std::string file = f.StartWithSession();
  EXPECT_EQ(f.form.ShownPage(), StepPageKind::kData);
  EXPECT_EQ(f.form.session().ActivePage, StepPageKind::kData);
  EXPECT_TRUE(f.Find<QAction>("BData")->isChecked());
  EXPECT_EQ(f.form.windowTitle().toStdString(), "Malvexa - " + file);
  EXPECT_EQ(f.form.session().SessionFile, file);
  EXPECT_EQ(f.dirs.LastUsed, file);
  EXPECT_FALSE(f.form.ApplyEnabled());
  EXPECT_FALSE(f.form.session().SessionChanged);
  // The help number follows the page shown: 310 here, 330 on Selection and 350 on Results.
  EXPECT_EQ(f.form.HelpContext(), 310);
  for (const char* name : {"BNotes", "BExamine", "BViewRecoded"}) EXPECT_TRUE(f.Find<QPushButton>(name)->isEnabled()) << name;
  // The path is root, Data, Network(s); the loaded files hang below that fixed node.
  QTreeWidgetItem* networks = f.Find<QTreeWidget>("TMain")->topLevelItem(0)->child(0)->child(0);
  ASSERT_EQ(networks->childCount(), 1);
  EXPECT_EQ(networks->child(0)->text(0).toStdString(), "net1.dat");
  EXPECT_EQ(f.MenuItems("SaveNetworkfile1"), QStringList{QStringLiteral("Save net1.dat as...")});
  EXPECT_TRUE(f.prompt.warnings.empty());
}

TEST(MainWindowStart, RelativeSessionNameIsLookedUpInTheSessionDirectory) {
  MainWindowFixture f;
  f.WriteSettings();
  const std::string file = f.WriteSession("rel.sns", {"net1.dat"});
  // The bare name goes in and the full path comes out as SessionFile, so later saves do not depend
  // on the current directory.
  f.Start({"rel.sns"});
  EXPECT_EQ(f.form.ShownPage(), StepPageKind::kData);
  EXPECT_EQ(f.form.session().SessionFile, file);
}

// After the warning the window goes on to the Data page with an untitled session, as if New had
// been chosen, and does not fall back to the New page.
TEST(MainWindowStart, MissingSessionGivesANewSession) {
  MainWindowFixture f;
  f.WriteSettings();
  f.Start({f.sessions + "gone.sns"});
  EXPECT_EQ(f.prompt.warnings, std::vector<std::string>{"File does not exist"});
  EXPECT_EQ(f.form.session().SessionFile, "Untitled");
  EXPECT_EQ(f.form.ShownPage(), StepPageKind::kData);
  EXPECT_EQ(f.form.windowTitle().toStdString(), "Malvexa - Untitled");
}

TEST(MainWindowStart, UnreadableSessionIsNotHalfOpened) {
  MainWindowFixture f;
  f.WriteSettings();
  const std::string file = f.sessions + "bad.sns";
  // The header and section name are well formed and the reading fails inside the section, at the
  // word "many", so the reader has already begun when it gives up.
  malvexa::testing::WriteWholeFile(file, "[Malvexa 1.7]\r\n[STEP1]\r\nmany\r\n");
  f.Start({file});
  ASSERT_EQ(f.prompt.warnings.size(), 1u);
  EXPECT_NE(f.prompt.warnings[0].find("could not be read"), std::string::npos);
  // A save now cannot overwrite the file with half a session.
  EXPECT_EQ(f.form.session().SessionFile, "Untitled");
}

TEST(MainWindowNewPage, NewSessionAndLastUsedSession) {
  MainWindowFixture f;
  f.WriteSettings();
  const std::string file = f.WriteSession("last.sns", {"net1.dat", "net2.dat"});
  // The settings are written a second time because the session's path is known once WriteSession
  // has returned it. This has to come before Start, which reads the last used name.
  f.WriteSettings(file);
  f.Start();
  EXPECT_EQ(f.Find<QRadioButton>("RLastsession")->text().toStdString(), "&Open last used session: " + file);
  // Choosing a radio button just turns Apply on; the session is opened by the Apply that follows.
  f.Find<QRadioButton>("RLastsession")->click();
  EXPECT_TRUE(f.form.ApplyEnabled());
  f.form.BApplyClick();
  EXPECT_EQ(f.form.session().SessionFile, file);
  EXPECT_EQ(f.form.session().step1.Applied.NetworkCount(), 2);
  EXPECT_FALSE(f.form.ApplyEnabled());
}

// Browse does three things with the chosen file: it selects the "open" radio button, puts the path
// in the edit box and turns Apply on.
TEST(MainWindowNewPage, BrowseChoosesTheStartFile) {
  MainWindowFixture f;
  f.WriteSettings();
  const std::string file = f.WriteSession("b.sns", {"net1.dat"});
  f.Start();
  f.chooser.choices.push_back(file);
  f.form.BBrowseClick();
  EXPECT_TRUE(f.Find<QRadioButton>("ROpen")->isChecked());
  EXPECT_EQ(f.Find<QLineEdit>("EStartfile")->text().toStdString(), file);
  ASSERT_EQ(f.chooser.asked.size(), 1u);
  // The filter is a description and a pattern separated by a bar.
  EXPECT_EQ(f.chooser.asked[0].filter, "Malvexa Session|*.sns");
  EXPECT_EQ(f.chooser.asked[0].default_extension, "sns");
  EXPECT_EQ(f.chooser.asked[0].directory, f.sessions);
  EXPECT_TRUE(f.form.ApplyEnabled());
}

// Pending edits on the Selection page, then the Model button.
struct PageChangeCase {
  // Becomes the last part of the test's name, so it must consist of letters and digits and be
  // unique in the list.
  const char* name;
  Answer answer;
  // Put into the edited selection as if typed; "x" stands for a text that the range check rejects.
  const char* range;
  StepPageKind page_after;
  // Whether the edited selection is expected to have reached Applied.
  bool applied;
  // The one warning expected, or nullptr when there must be none.
  const char* warning;
};

class PageChange : public ::testing::TestWithParam<PageChangeCase> {};

// Leaves the Selection page with pending edits and checks which page is shown, which copy of the
// selection changed and what the user was told.
TEST_P(PageChange, ApplyChangesQuestionDecides) {
  const PageChangeCase& c = GetParam();
  MainWindowFixture f;
  f.StartWithSession();
  f.Find<QAction>("BSelection")->trigger();
  ASSERT_EQ(f.form.ShownPage(), StepPageKind::kSelection);
  EXPECT_EQ(f.form.HelpContext(), 330);
  TStep3& selection = f.form.session().step3;
  selection.Edited.SelectionKind = 1;
  selection.Edited.RangeText = c.range;
  // The fields were set past the page's controls, which would have turned Apply on. Without this
  // call there would be nothing pending and the page change would not ask.
  f.form.EnableApply();
  f.prompt.answers.push_back(c.answer);
  f.Find<QAction>("BModel")->trigger();
  EXPECT_EQ(f.prompt.questions, std::vector<std::string>{"Apply changes?"});
  EXPECT_EQ(f.form.ShownPage(), c.page_after);
  // The toolbar mark must stay with the page that is really shown, also when the change was
  // cancelled or the apply failed.
  EXPECT_TRUE(f.Find<QAction>(c.page_after == StepPageKind::kModel ? "BModel" : "BSelection")->isChecked());
  // Kind 1 is the edited value and 0 is what the opened session had applied.
  EXPECT_EQ(selection.Applied.SelectionKind, c.applied ? 1 : 0);
  // No copies the applied state back over the edits, so the declined kind 1 is gone and 0 is back.
  if (c.answer == Answer::kNo) {
    EXPECT_EQ(selection.Edited.SelectionKind, 0);
  }
  EXPECT_EQ(f.prompt.warnings, c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
  // The mark follows the answer Yes and not the outcome: for YesBadRange it is expected to be set
  // although the selection was not applied.
  EXPECT_EQ(f.form.session().SessionChanged, c.answer == Answer::kYes);
}

// In YesBadRange the range "x" fails the check, so the Yes ends like a Cancel, on the Selection
// page with nothing applied, but with a warning. With "1-3" the same answer applies kind 1 and
// goes on to Model.
INSTANTIATE_TEST_SUITE_P(
    Answers, PageChange,
    ::testing::Values(PageChangeCase{"Cancel", Answer::kCancel, "1-3", StepPageKind::kSelection, false, nullptr},
                      PageChangeCase{"No", Answer::kNo, "1-3", StepPageKind::kModel, false, nullptr},
                      PageChangeCase{"YesBadRange", Answer::kYes, "x", StepPageKind::kSelection, false,
                                     "Range syntax error"},
                      PageChangeCase{"Yes", Answer::kYes, "1-3", StepPageKind::kModel, true, nullptr}),
    [](const ::testing::TestParamInfo<PageChangeCase>& info) { return std::string(info.param.name); });

// Applying new data makes the earlier selection meaningless, so it is reset, and the menus that
// list the networks are built again.
TEST(MainWindowApply, DataApplyRebuildsTheFilesMenusAndResetsTheSelection) {
  MainWindowFixture f;
  f.StartWithSession();
  Session& session = f.form.session();
  // Written straight to Applied to give the data step something to reset; the range itself is not
  // used.
  session.step3.Applied.SelectionKind = 1;
  session.step3.Applied.RangeText = "1-2";
  malvexa::testing::WriteWholeFile(f.sessions + "net2.dat", testing::MatrixText(4));
  ASSERT_TRUE(session.step1.AddNetworkFile(f.sessions + "net2.dat"));
  f.form.EnableApply();
  f.form.BApplyClick();
  EXPECT_TRUE(f.form.ApplyOk());
  EXPECT_FALSE(f.form.ApplyEnabled());
  EXPECT_TRUE(session.SessionChanged);
  EXPECT_EQ(session.step3.Applied.SelectionKind, 0);
  // The save menu names the files, while the two menus checked next name the networks by their
  // titles.
  EXPECT_EQ(f.MenuItems("SaveNetworkfile1"),
            (QStringList{QStringLiteral("Save net1.dat as..."), QStringLiteral("Save net2.dat as...")}));
  EXPECT_EQ(f.MenuItems("ViewNetworkfile1"), (QStringList{QStringLiteral("Network1"), QStringLiteral("Network2")}));
  EXPECT_EQ(f.MenuItems("Networkfile1"), (QStringList{QStringLiteral("Network1"), QStringLiteral("Network2")}));
  EXPECT_TRUE(f.Find<QMenu>("SaveNetworkfile1")->isEnabled());
  // No actor file is loaded, so that menu is empty and switched off.
  EXPECT_FALSE(f.Find<QMenu>("SaveActorfile1")->isEnabled());
  EXPECT_TRUE(f.MenuItems("SaveActorfile1").isEmpty());
  // A named session is not asked for a name.
  EXPECT_TRUE(f.chooser.asked.empty());

  // With pending edits Cancel ends the item before its dialog.
  f.form.EnableApply();
  f.prompt.answers.push_back(Answer::kCancel);
  f.Find<QMenu>("SaveNetworkfile1")->actions().at(0)->trigger();
  EXPECT_EQ(f.prompt.questions, std::vector<std::string>{"Apply changes?"});
  EXPECT_TRUE(f.chooser.asked.empty());
  // Drops the pending state left by the cancelled item, so the next part starts clean.
  f.Find<QPushButton>("BCancel1")->click();
  // Yes applies the data step, which rebuilds the menu of the item running.
  f.form.EnableApply();
  f.prompt.answers.push_back(Answer::kYes);
  // The action's handler is still running while its own menu is emptied and refilled, so the
  // handler must not use the old action or anything it owns after the apply.
  f.Find<QMenu>("SaveNetworkfile1")->actions().at(0)->trigger();
  // No event loop runs in the test, so objects released with deleteLater would linger. Deleting
  // them here brings out any later use of them, and the menu must still hold its two new items.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(f.MenuItems("SaveNetworkfile1").size(), 2);
  // The item went on to its file dialog after the apply. No choice was queued, which counts as
  // cancelling it.
  EXPECT_EQ(f.chooser.asked.size(), 1u);
  f.chooser.asked.clear();

  // The menu item writes the transformed network under the chosen name.
  f.chooser.choices.push_back(f.sessions + "saved.dat");
  // Item 1 belongs to net2.dat, the network added above.
  f.Find<QMenu>("SaveNetworkfile1")->actions().at(1)->trigger();
  ASSERT_EQ(f.chooser.asked.size(), 1u);
  EXPECT_EQ(f.chooser.asked[0].caption, "Save variable names");
  EXPECT_EQ(f.chooser.asked[0].directory, f.dirs.Netdir);
  EXPECT_TRUE(f.chooser.asked[0].confirm_overwrite);
  EXPECT_TRUE(fs::exists(f.sessions + "saved.dat"));
  EXPECT_TRUE(f.prompt.warnings.empty());
}

// The reset of the selection must come after the data checks have passed; a rejected Apply leaves
// the applied steps alone and stays on so that the user can correct the data.
TEST(MainWindowApply, FailedDataChecksKeepTheTransformations) {
  MainWindowFixture f;
  f.StartWithSession();
  Session& session = f.form.session();
  session.step3.Applied.SelectionKind = 1;
  session.step3.Applied.RangeText = "1-2";
  session.step1.Edited.Networks.push_back(session.step1.Edited.Networks[0]);  // a second "Network1"
  f.form.EnableApply();
  f.form.BApplyClick();
  EXPECT_FALSE(f.form.ApplyOk());
  EXPECT_TRUE(f.form.ApplyEnabled());
  ASSERT_EQ(f.prompt.warnings.size(), 1u);
  EXPECT_EQ(session.step3.Applied.SelectionKind, 1);
}

TEST(MainWindowApply, UntitledSessionAsksForANameAfterApply) {
  MainWindowFixture f;
  f.WriteSettings();
  f.Start();
  f.Find<QRadioButton>("RNewsession")->click();
  // This first Apply carries out the choice on the New page. The second one below applies the
  // data, and that is the one that asks for a name.
  f.form.BApplyClick();
  ASSERT_EQ(f.form.ShownPage(), StepPageKind::kData);
  malvexa::testing::WriteWholeFile(f.sessions + "n.dat", testing::MatrixText(3));
  f.form.session().step1.AddNetworkFile(f.sessions + "n.dat");
  f.form.EnableApply();
  f.form.BApplyClick();
  ASSERT_EQ(f.chooser.asked.size(), 1u);
  EXPECT_EQ(f.chooser.asked[0].file_name, "Untitled");
  EXPECT_TRUE(f.chooser.asked[0].confirm_overwrite);
  // The file dialog had no choice queued and so was cancelled. The session then keeps its
  // placeholder name.
  EXPECT_EQ(f.form.session().SessionFile, "Untitled");
}

TEST(MainWindowApply, CancelRevertsEveryStep) {
  MainWindowFixture f;
  f.StartWithSession();
  Session& session = f.form.session();
  // Two different steps are edited while one page is shown, to prove that a single Cancel reaches
  // steps whose page is not visible.
  session.step1.Edited.Networks.clear();
  session.step3.Edited.SelectionKind = 2;
  f.form.EnableApply();
  f.Find<QPushButton>("BCancel1")->click();
  EXPECT_FALSE(f.form.ApplyEnabled());
  EXPECT_EQ(session.step1.Edited.NetworkCount(), 1);
  EXPECT_EQ(session.step3.Edited.SelectionKind, 0);
}

// A refused name brings the file dialog back, so one Save As uses both queued choices:
// "Untitled.sns" is turned down with a warning and "b.sns" is taken.
TEST(MainWindowSession, SaveAsRefusesUntitledAndKeepsTheNotes) {
  MainWindowFixture f;
  f.StartWithSession("a.sns");
  f.form.notes_form()->SetText("first line\nsecond line");
  f.chooser.choices.push_back(f.sessions + "Untitled.sns");
  f.chooser.choices.push_back(f.sessions + "b.sns");
  f.form.SaveAs1Click();
  EXPECT_EQ(f.prompt.warnings, std::vector<std::string>{"\"Untitled\" is not allowed as a session name"});
  EXPECT_EQ(f.chooser.asked.size(), 2u);
  EXPECT_FALSE(fs::exists(f.sessions + "Untitled.sns"));
  EXPECT_EQ(f.form.session().SessionFile, f.sessions + "b.sns");
  EXPECT_EQ(f.form.windowTitle().toStdString(), "Malvexa - " + f.sessions + "b.sns");
  EXPECT_EQ(f.dirs.LastUsed, f.sessions + "b.sns");
  // The notes go beside the session under the same name with the extension nts. Line feeds become
  // CR LF and the last line gets an ending too; reading undoes both, so the text comes back as it
  // was typed.
  EXPECT_EQ(f.Read(f.sessions + "b.nts"), "first line\r\nsecond line\r\n");
  // Opening b again shows its notes.
  f.chooser.choices.push_back(f.sessions + "b.sns");
  f.form.Open1Click();
  EXPECT_EQ(f.form.notes_form()->Text(), "first line\nsecond line");
}

TEST(MainWindowSession, SaveWritesTheSessionAndTheNotesOfTheOpenedSession) {
  MainWindowFixture f;
  f.WriteSettings();
  const std::string file = f.WriteSession("n.sns", {"net1.dat"}, "kept notes");
  f.Start({file});
  f.Find<QAction>("BSelection")->trigger();
  f.form.session().step3.Edited.SelectionKind = 1;
  f.form.session().step3.Edited.RangeText = "2-3";
  f.form.EnableApply();
  // Save first has to settle the pending edits; Yes applies them, and the file then holds the new
  // range.
  f.prompt.answers.push_back(Answer::kYes);
  f.form.SaveSession1Click();
  EXPECT_EQ(f.prompt.questions, std::vector<std::string>{"Apply changes?"});
  EXPECT_FALSE(f.form.ApplyEnabled());
  EXPECT_FALSE(f.form.session().SessionChanged);
  // "2-3" went in and "2 - 3" comes out, because the range is put in its normal form when it is
  // applied.
  EXPECT_NE(f.Read(file).find("range\t2 - 3"), std::string::npos) << f.Read(file);
  // The notes were not touched here, so a save that wrote empty notes, or none, would lose what
  // the opened session had.
  EXPECT_EQ(f.Read(f.sessions + "n.nts"), "kept notes\r\n");
}

TEST(MainWindowSession, OpenMovesTheSessionAndTemporaryDirectories) {
  MainWindowFixture f;
  f.WriteSettings("Untitled", true);
  f.Start();
  fs::create_directories(f.temp.path() / "other");
  const std::string other = (f.temp.path() / "other").string() + "/";
  Directories other_dirs;
  testing::ScriptedPrompt other_prompt;
  // A separate session with its own directories and prompt writes the file, so the window under
  // test knows nothing of it before Open. SessionFile has to be set before WriteSession, which
  // takes its target from there.
  Session written(other_dirs, other_prompt);
  written.InitialiseSteps();
  written.SessionFile = other + "o.sns";
  written.WriteSession("");
  // Output is found by the session's name with the extension out.
  malvexa::testing::WriteWholeFile(other + "o.out", "Output of o\r\nline 2\r\n");
  f.chooser.choices.push_back(other + "o.sns");
  f.form.Open1Click();
  EXPECT_EQ(f.form.session().SessionFile, other + "o.sns");
  EXPECT_EQ(f.dirs.Snsdir, other);
  EXPECT_EQ(f.dirs.Tmpdir, other);
  EXPECT_EQ(f.dirs.DataDir, other);
  EXPECT_TRUE(f.chooser.asked[0].must_exist);
  // CR LF in the file becomes a plain line feed in the text box.
  EXPECT_EQ(f.Find<QTextEdit>("REOutput")->toPlainText().toStdString(), "Output of o\nline 2\n");
  // The Results page reads the output again and tells whether details exist.
  EXPECT_FALSE(f.Find<QPushButton>("BDetails")->isEnabled());
  // The details file appears after the session was opened, so the button can turn on just because
  // showing the Results page looks for it again.
  malvexa::testing::WriteWholeFile(other + "o.pqr", "details\r\n");
  f.Find<QAction>("BResults")->trigger();
  EXPECT_EQ(f.form.ShownPage(), StepPageKind::kResults);
  EXPECT_EQ(f.form.HelpContext(), 350);
  EXPECT_TRUE(f.Find<QPushButton>("BDetails")->isEnabled());
  EXPECT_EQ(f.Find<QLabel>("LModel")->text().toStdString(), "Model: TAVRO");
}

// A file that cannot be read leaves the session that was open, with its
// notes and its results, and the directories as they were.
TEST(MainWindowSession, AFailedOpenKeepsTheSessionOpenBefore) {
  MainWindowFixture f;
  const std::string file = f.StartWithSession("a.sns");
  f.form.notes_form()->SetText("notes of a");
  fs::create_directories(f.temp.path() / "other");
  // The bad file lies in another folder on purpose: if Open moved the directories before it had
  // read the file, the checks at the end would show it.
  const std::string bad = (f.temp.path() / "other" / "bad.sns").string();
  malvexa::testing::WriteWholeFile(bad, "[Malvexa 1.7]\r\n[STEP1]\r\nmany\r\n");
  // A copy, taken before Open can change the directories in place.
  const Directories before = f.dirs;
  f.chooser.choices.push_back(bad);
  f.form.Open1Click();
  ASSERT_EQ(f.prompt.warnings.size(), 1u);
  EXPECT_NE(f.prompt.warnings[0].find("The session " + bad + " could not be read"), std::string::npos)
      << f.prompt.warnings[0];
  // The warning has to name both sessions, the one that failed and the one still open, so the user
  // knows what a later save will write.
  EXPECT_NE(f.prompt.warnings[0].find("The session " + file + " stays open."), std::string::npos);
  const Session& session = f.form.session();
  EXPECT_EQ(session.SessionFile, file);
  ASSERT_EQ(session.step1.Applied.NetworkCount(), 1);
  EXPECT_EQ(session.step1.Edited.NetworkCount(), 1);
  EXPECT_EQ(f.form.windowTitle().toStdString(), "Malvexa - " + file);
  EXPECT_EQ(f.form.notes_form()->Text(), "notes of a");
  EXPECT_EQ(f.dirs.Snsdir, before.Snsdir);
  EXPECT_EQ(f.dirs.DataDir, before.DataDir);
}

// Save As starts in the session folder set under Directories, with the
// session's own name.
TEST(MainWindowSession, SaveAsStartsInTheSessionFolder) {
  MainWindowFixture f;
  f.StartWithSession("a.sns");
  fs::create_directories(f.temp.path() / "other");
  f.dirs.Snsdir = (f.temp.path() / "other").string() + "/";
  // An empty choice means the dialog was cancelled; the test is about how the dialog starts, not
  // about saving.
  f.chooser.choices.push_back(std::nullopt);
  f.form.SaveAs1Click();
  ASSERT_EQ(f.chooser.asked.size(), 1u);
  EXPECT_EQ(f.chooser.asked[0].directory, f.dirs.Snsdir);
  // The name goes without its directory, because the session lies in a different folder from the
  // one the dialog starts in.
  EXPECT_EQ(f.chooser.asked[0].file_name, "a.sns");
}

// Cancel leaves the session as it is, so the changed mark is still set and the second New asks
// again; No then discards the session.
TEST(MainWindowSession, NewAfterChangesAsksToSave) {
  MainWindowFixture f;
  const std::string file = f.StartWithSession();
  f.form.session().SessionChanged = true;
  f.prompt.answers.push_back(Answer::kCancel);
  f.form.Clear1Click();
  EXPECT_EQ(f.form.session().SessionFile, file);
  f.prompt.answers.push_back(Answer::kNo);
  f.form.Clear1Click();
  EXPECT_EQ(f.prompt.questions,
            (std::vector<std::string>{"This session has been changed. Save session?",
                                      "This session has been changed. Save session?"}));
  EXPECT_EQ(f.form.session().SessionFile, "Untitled");
  EXPECT_EQ(f.form.windowTitle().toStdString(), "Malvexa - Untitled");
  EXPECT_EQ(f.form.session().step1.Applied.NetworkCount(), 0);
  EXPECT_TRUE(f.MenuItems("SaveNetworkfile1").isEmpty());
  EXPECT_FALSE(f.Find<QMenu>("SaveNetworkfile1")->isEnabled());
}

// Closing a named session whose applied changes are not saved.
struct CloseCase {
  // Used as the last part of the test's name.
  const char* name;
  Answer answer;
  // The expected result of close().
  bool closes;
  // Whether the session file must differ afterwards from what it held before.
  bool file_rewritten;
};

class CloseWithChanges : public ::testing::TestWithParam<CloseCase> {};

TEST_P(CloseWithChanges, SaveQuestionDecides) {
  const CloseCase& c = GetParam();
  MainWindowFixture f;
  const std::string file = f.StartWithSession();
  const std::string before = f.Read(file);
  f.form.show();
  f.form.session().step3.Edited.SelectionKind = 1;
  f.form.session().step3.Edited.RangeText = "1-2";
  // The page is changed before Apply is turned on. In the other order the change would ask "Apply
  // changes?" and use up a scripted answer.
  f.Find<QAction>("BSelection")->trigger();
  f.form.EnableApply();
  f.form.BApplyClick();
  // If the apply had failed there would be nothing to save, and the case for Yes would prove
  // nothing.
  ASSERT_TRUE(f.form.session().SessionChanged);
  f.prompt.answers.push_back(c.answer);
  EXPECT_EQ(f.form.close(), c.closes);
  EXPECT_EQ(f.prompt.questions, std::vector<std::string>{"This session has been changed. Save session?"});
  EXPECT_EQ(f.Read(file) != before, c.file_rewritten);
  // An emptied file would also differ from the old content, so a difference alone does not show a
  // good save.
  EXPECT_FALSE(f.Read(file).empty());
}

INSTANTIATE_TEST_SUITE_P(Answers, CloseWithChanges,
                         ::testing::Values(CloseCase{"Cancel", Answer::kCancel, false, false},
                                           CloseCase{"Yes", Answer::kYes, true, true},
                                           CloseCase{"No", Answer::kNo, true, false}),
                         [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

TEST(MainWindowClose, PendingEditsDeclinedCloseWithoutTheSaveQuestion) {
  MainWindowFixture f;
  f.StartWithSession();
  // Nothing was edited. The question depends on Apply being on, not on a comparison of the edited
  // and applied data.
  f.form.EnableApply();
  f.prompt.answers.push_back(Answer::kNo);
  EXPECT_TRUE(f.form.close());
  // Once the edits are declined nothing unsaved is left, so the second question must not come.
  EXPECT_EQ(f.prompt.questions, std::vector<std::string>{"Apply changes?"});
}

// No to "Apply changes?" and Cancel to the save question: the window stays
// exactly as it was, with the model not yet applied still chosen and Apply
// still on; only a close that goes on drops the edits.
TEST(MainWindowClose, CancelToTheSaveQuestionKeepsTheDeclinedEdits) {
  MainWindowFixture f;
  const std::string file = f.StartWithSession();
  const std::string before = f.Read(file);
  f.form.show();
  f.form.session().SessionChanged = true;  // an applied change not saved
  // Nothing is pending yet, so this page change asks nothing.
  f.Find<QAction>("BModel")->trigger();
  ASSERT_EQ(f.form.ShownPage(), StepPageKind::kModel);
  auto* models = f.Find<QComboBox>("CBModel");
  models->setCurrentIndex(models->findText(QStringLiteral("MOPRAL")));
  ASSERT_TRUE(f.form.ApplyEnabled());
  // MOPRAL has index 0, while the applied model, TAVRO, has index 3. The checks below tell the two
  // copies apart by these numbers.
  ASSERT_EQ(f.form.session().step4.Edited.ModelIndex, 0);

  // The answers are used in order: No to applying, then Cancel to saving.
  f.prompt.answers = {Answer::kNo, Answer::kCancel};
  EXPECT_FALSE(f.form.close());
  EXPECT_EQ(f.prompt.questions,
            (std::vector<std::string>{"Apply changes?", "This session has been changed. Save session?"}));
  EXPECT_TRUE(f.form.isVisible());
  EXPECT_TRUE(f.form.ApplyEnabled());
  EXPECT_EQ(models->currentText().toStdString(), "MOPRAL");
  // The No must be held back until the save question is answered. Reverting at once would give 3
  // here and the cancelled close would have lost the user's choice.
  EXPECT_EQ(f.form.session().step4.Edited.ModelIndex, 0);
  EXPECT_EQ(f.form.session().step4.Applied.ModelIndex, 3);
  EXPECT_TRUE(f.form.session().SessionChanged);
  EXPECT_EQ(f.Read(file), before);

  // No to both: the edits go and the window closes without saving.
  f.prompt.questions.clear();
  f.prompt.answers = {Answer::kNo, Answer::kNo};
  EXPECT_TRUE(f.form.close());
  // The fixture still holds the form after it has closed, so its session can be inspected: the
  // edited model is back at the applied index 3.
  EXPECT_EQ(f.form.session().step4.Edited.ModelIndex, 3);
  EXPECT_EQ(f.Read(file), before);
}

TEST(MainWindowClose, UntitledSessionWhoseSaveIsCancelledStaysOpen) {
  MainWindowFixture f;
  f.WriteSettings();
  f.Start();
  f.Find<QRadioButton>("RNewsession")->click();
  f.form.BApplyClick();
  f.form.session().SessionChanged = true;
  // Yes on a session without a name leads to Save As. With no file queued that dialog is
  // cancelled, and a close that went on would lose the work.
  f.prompt.answers.push_back(Answer::kYes);
  EXPECT_FALSE(f.form.close());  // the Save As dialog was cancelled
  EXPECT_EQ(f.chooser.asked.size(), 1u);
  f.chooser.choices.push_back(f.sessions + "kept.sns");
  // The second close asks again, because the cancelled save left the session marked as changed.
  f.prompt.answers.push_back(Answer::kYes);
  EXPECT_TRUE(f.form.close());
  EXPECT_TRUE(fs::exists(f.sessions + "kept.sns"));
}

// A node below a step leads to that step's page, whatever its depth, and the root leads to Data.
TEST(MainWindowTree, DoubleClickChoosesThePageOfTheNode) {
  MainWindowFixture f;
  f.StartWithSession();
  QTreeWidget* tree = f.Find<QTreeWidget>("TMain");
  QTreeWidgetItem* root = tree->topLevelItem(0);
  const struct {
    QTreeWidgetItem* node;
    StepPageKind page;
  } cases[] = {{root->child(1)->child(0)->child(1), StepPageKind::kTransformation},
               {root->child(2), StepPageKind::kSelection},
               {root->child(4), StepPageKind::kResults},
               {root->child(3), StepPageKind::kModel},
               {root, StepPageKind::kData},
               {root->child(0)->child(0)->child(0), StepPageKind::kData}};
  for (const auto& c : cases) {
    f.form.TMainDblClick(c.node);
    EXPECT_EQ(f.form.ShownPage(), c.page) << c.node->text(0).toStdString();
  }
}

// Exports the tree as text, with one tab for each level, and hands the file to the system to open.
TEST(MainWindowTree, InfoPanelWritesTheTreeWithTabs) {
  MainWindowFixture f;
  f.StartWithSession();
  f.form.PInfoClick();
  const std::string info = f.Read(f.sessions + "info.txt");
  // rfind with position 0 tests for a prefix. The file net1.dat is at level 3 and so has three
  // tabs.
  EXPECT_EQ(info.rfind("Malvexa Session\r\n\tData\r\n\t\tNetwork(s)\r\n\t\t\tnet1.dat\r\n", 0), 0u) << info;
  EXPECT_NE(info.find("\tTransformation\r\n\t\tNetwork(s)\r\n\t\t\tSymmetry transformations\r\n"), std::string::npos);
  ASSERT_EQ(f.opened.size(), 1u);
  EXPECT_TRUE(f.opened[0].isLocalFile());
  EXPECT_TRUE(f.prompt.warnings.empty());
  // The file is written but cannot be shown, and the warning names it so that the user can find
  // it.
  f.open_url_result = false;
  f.form.PInfoClick();
  ASSERT_EQ(f.prompt.warnings.size(), 1u);
  EXPECT_NE(f.prompt.warnings[0].find("info.txt"), std::string::npos);
}

TEST(MainWindowMenus, HelpIsNotAvailableAndTheHomePageFailureIsTold) {
  MainWindowFixture f;
  f.WriteSettings();
  f.Start();
  for (const char* name : {"C1", "T1", "N3"}) f.Find<QAction>(name)->trigger();
  f.Find<QPushButton>("BHelp")->click();
  // Three menu actions and the Help button make four messages.
  EXPECT_EQ(f.prompt.informed, std::vector<std::string>(4, "Help not available"));
  f.open_url_result = false;
  f.Find<QAction>("HomePage1")->trigger();
  EXPECT_EQ(f.prompt.warnings.size(), 1u);
  // One attempt was made to open the page, and its failure gave the one warning.
  EXPECT_EQ(f.opened.size(), 1u);
  for (const char* name : {"Preferences1", "Calculate1", "Windows1"}) EXPECT_FALSE(f.Find<QAction>(name)->isVisible()) << name;
  // Hidden but checked: the option stays in force although the user cannot see or change it.
  EXPECT_TRUE(f.Find<QAction>("Windows1")->isChecked());
  EXPECT_TRUE(f.form.WindowsBuilds());
  EXPECT_EQ(f.Find<QAction>("Exit1")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_X));
  EXPECT_EQ(f.Find<QAction>("View1")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_5));
  EXPECT_FALSE(f.Find<QAction>("BBack")->isEnabled());
  EXPECT_FALSE(f.Find<QAction>("BForward")->isEnabled());
}

TEST(MainWindowResults, SaveWritesTheShownText) {
  MainWindowFixture f;
  f.StartWithSession("r.sns");
  // Written after the session was opened, so the text reaches the page when Results is shown.
  // Saving then has to restore the CR LF endings that the text box does not keep.
  malvexa::testing::WriteWholeFile(f.sessions + "r.out", "a\r\nb\r\n");
  f.Find<QAction>("BResults")->trigger();
  f.chooser.choices.push_back(f.sessions + "copy.out");
  f.form.BSaveClick();
  EXPECT_EQ(f.chooser.asked.back().filter, "Output files|*.out|All files|*.*");
  EXPECT_EQ(f.chooser.asked.back().default_extension, "out");
  EXPECT_EQ(f.Read(f.sessions + "copy.out"), "a\r\nb\r\n");
}

TEST(MainWindowKeys, EnterMovesTheFocusLikeTab) {
  MainWindowFixture f;
  f.WriteSettings();
  f.Start();
  f.form.show();
  // A widget is reported as the focus widget when its window is active, so showing the window is
  // not enough.
  QApplication::setActiveWindow(&f.form);
  QLineEdit* start_file = f.Find<QLineEdit>("EStartfile");
  start_file->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), start_file);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(start_file, &enter);
  // BBrowse comes next after EStartfile in the tab order, so inserting a control between them
  // changes this result.
  EXPECT_EQ(QApplication::focusWidget(), f.Find<QPushButton>("BBrowse"));
}

// Every dialog is at least as wide as its caption needs in a title bar: the
// window manager cuts a longer caption in the middle.
TEST(MainWindowLooks, DialogsAreAsWideAsTheirCaptions) {
  MainWindowFixture f;
  f.StartWithSession();
  // Declared after the fixture and so destroyed before it, as these dialogs were built with the
  // fixture's form, directories and prompt.
  std::vector<std::unique_ptr<QDialog>> opened_on_demand;
  opened_on_demand.push_back(std::make_unique<TSSpecifyLE>(f.form));
  opened_on_demand.push_back(std::make_unique<TSSpecifyBI>(f.form));
  opened_on_demand.push_back(std::make_unique<TXWSpecify>(f.form));
  opened_on_demand.push_back(std::make_unique<TDirForm>(f.dirs, f.prompt));
  int checked = 0;
  for (QDialog* dialog : f.form.findChildren<QDialog*>()) {
    // The about box, the viewer and the notes name a session or a file.
    if (dialog->inherits("QMessageBox") || dialog->objectName() == QStringLiteral("TAboutBox") ||
        dialog->windowTitle() == QStringLiteral("NetworkView")) {
      continue;
    }
    ++checked;
    // The larger of the width set by hand and the width the contents need is the narrowest the
    // dialog can become.
    const int width = std::max(dialog->minimumWidth(), dialog->minimumSizeHint().width());
    EXPECT_GE(width, CaptionWidth(*dialog)) << dialog->windowTitle().toStdString();
  }
  for (const auto& dialog : opened_on_demand) {
    ++checked;
    EXPECT_GE(std::max(dialog->minimumWidth(), dialog->minimumSizeHint().width()), CaptionWidth(*dialog))
        << dialog->windowTitle().toStdString();
  }
  // Keeps the test from passing when the search finds few dialogs. Four come from the list above,
  // so at least six must be found in the form.
  EXPECT_GE(checked, 10);
}

// Choosing the XW data file fills in its numbers of rows and columns; the
// page around them stays where it was.
TEST(MainWindowLooks, XWPageKeepsItsLayoutWhenADataFileIsChosen) {
  MainWindowFixture f;
  f.StartWithSession();
  // A fixed size and a shown window are needed for real geometries; a resize between the two
  // measurements would move the controls for another reason.
  f.form.resize(1000, 700);
  f.form.show();
  f.Find<QAction>("BModel")->trigger();
  auto* models = f.Find<QComboBox>("CBModel");
  models->setCurrentIndex(models->findText(QStringLiteral("XW")));
  // Lets the layout settle on the XW controls before their places are recorded.
  QApplication::processEvents();
  const char* const watched[] = {"GBMatrixType", "EXWDatafile", "SpPrescribedMutuals", "GBRunModelType"};
  std::vector<QRect> before;
  for (const char* name : watched) before.push_back(f.Find<QWidget>(name)->geometry());
  // The file is first set in the step's data; XWFileChosen then makes the page show it.
  f.form.session().step4.SetXWDatafile("Network1", true);
  f.form.findChild<ModelPage*>(QStringLiteral("TSModel"))->XWFileChosen();
  QApplication::processEvents();
  // Proves that the labels were really filled in. Without it the comparison would also pass if
  // nothing had happened.
  ASSERT_EQ(f.Find<QLabel>("XWRowsLabel")->text().toStdString(), "4 rows");
  for (std::size_t k = 0; k < before.size(); ++k) {
    EXPECT_EQ(f.Find<QWidget>(watched[k])->geometry(), before[k]) << watched[k];
  }
}

}  // namespace
}  // namespace malvexa::shell
