// The Selection page on a stand-in main window: the kinds of selection and
// their controls, the range and criterion boxes as the user types in and
// leaves them, and the lists of networks, files and attributes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/test_support/temp_dir.h"
#include "shell/session/window/selection_page.h"
#include "shell/session/window/test_support/stand_in_window.h"

namespace malvexa::shell {
namespace {

using testing::StandInWindow;

// Drives a SelectionPage with made-up key, focus and click events and checks what reaches step 3
// of the session, the prompt's messages and the selection branch of the tree. A change runs from a
// control into step3.Edited, and ApplyPage has the page hand over its pending edits before step 3
// applies them. The way back runs from the session through PageView to the page's ShowEdited. The
// tests share the window's apply_enabled flag and warning list, and reset them between steps to
// see which action caused what. Networks are n by n zeros, as the tests use their size and title.
std::string Matrix(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) text += j ? " 0" : "0";
    text += "\n";
  }
  return text;
}

// Passes the session's call for step 3 on to the page and drops the calls for other steps, which
// have no page here. It holds a plain pointer and owns nothing, so a test that points it at a page
// of its own must set it back before that page dies.
class PageView : public SessionView {
 public:
  SelectionPage* page = nullptr;
  void ShowEdited(int step) override {
    if (step == 3 && page) page->ShowEdited();
  }
  void TreeChanged() override {}
};

// Keys as the user types them.
void Type(QWidget* box, const QString& text) {
  for (QChar c : text) {
    // For the characters typed here Qt's key code equals the code of the upper-case character: 'x'
    // gives 0x58, which is Qt::Key_X. The event's text still carries the character as typed.
    const int key = c.toUpper().unicode();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
    // sendEvent delivers before it returns, so the box has dealt with this key before the next one
    // is made, and the event can live on the stack.
    QCoreApplication::sendEvent(box, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(box, &release);
  }
}

// The focus moves from the box to another control of the window; the
// messages of the exit handlers come once that is over.
void Leave(QWidget* box, Qt::FocusReason reason = Qt::TabFocusReason) {
  // The event goes straight to the box and the application's focus does not move. No shown or
  // active window is needed for it, and the caller picks the reason the box gets to see.
  QFocusEvent out(QEvent::FocusOut, reason);
  QCoreApplication::sendEvent(box, &out);
  QCoreApplication::processEvents();
}

class SelectionPageTest : public ::testing::Test {
 protected:
  SelectionPageTest() {
    page = std::make_unique<SelectionPage>(window);
    view.page = page.get();
    window.session().view = &view;
  }
  // This body runs before the members are destroyed, so the session holds no pointer to the view
  // while page and view go away.
  ~SelectionPageTest() override { window.session().view = nullptr; }

  // Returns the full path, which is what AddNetworkFile and AddActorfile are given; a .var file is
  // merely written beside its data file and its path is not used.
  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = (temp.path() / name).string();
    malvexa::testing::WriteWholeFile(path, content);
    return path;
  }
  // Networks and actor attribute files applied on the Data page, then the
  // Selection page shown.
  void ApplyData(std::vector<std::pair<std::string, int>> networks, std::vector<std::string> actorfiles = {}) {
    // The data goes through step 1 as it would from the Data page, and the active page changes to
    // Selection only when it has been applied. A failed assertion leaves this helper early, but
    // not the test that called it.
    Session& session = window.session();
    session.ActivePage = StepPageKind::kData;
    // The actor files first: a page's tests take files of any length, which
    // Add refuses for the actors of a network added before.
    for (const std::string& path : actorfiles) ASSERT_TRUE(session.step1.AddActorfile(path));
    // The order of the list is the order of the titles: the second file added is listed on the
    // page as Network2.
    for (const auto& [name, n] : networks) ASSERT_TRUE(session.step1.AddNetworkFile(Write(name, Matrix(n))));
    ASSERT_TRUE(session.step1.Apply());
    session.ActivePage = StepPageKind::kSelection;
    // Whatever applying the data did to the flag is wiped here, so a test that finds it true
    // afterwards knows that its own action set it.
    window.apply_enabled = false;
  }
  // The main window's Apply on the Selection page.
  bool ApplyPage() {
    // A box that was never left may still hold text unknown to step3.Edited, so the page hands it
    // over first. This is how a test can type ">0" and apply at once, without calling Leave.
    page->TakeEdits();
    return window.session().step3.Apply();
  }
  template <typename Control>
  Control* Find(const char* name) {
    // A missing control is reported by name, but the null pointer is still returned, since a fatal
    // assertion cannot be used in a function that returns a value.
    Control* control = page->findChild<Control*>(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
  QLineEdit* Box(const char* name) { return Find<QLineEdit>(name); }
  QComboBox* List(const char* name) { return Find<QComboBox>(name); }
  void Choose(const char* list, int index) {
    // Setting the index from code does not make Qt send activated, the signal of a user's choice,
    // so it is emitted by hand. The index is set first, so that the handler finds the new one in
    // the list.
    List(list)->setCurrentIndex(index);
    Q_EMIT List(list)->activated(index);
  }
  SelectionCopy& edited() { return window.session().step3.Edited; }
  const std::vector<std::string>& warnings() { return window.scripted_prompt().warnings; }
  // Flattens the selection branch to two levels: a child as it stands, a grandchild behind two
  // blanks. "by Calculated variable" with its three children gives four texts.
  std::vector<std::string> SelectionTree() {
    std::vector<std::string> texts;
    for (const TreeNode& child : window.session().tree.selection.children) {
      texts.push_back(child.text);
      for (const TreeNode& grandchild : child.children) texts.push_back("  " + grandchild.text);
    }
    return texts;
  }

  // The order of these members fixes the order of their destruction, which is the reverse: the
  // page goes first, then the view, then the window the page was built on, and temp last.
  malvexa::testing::TempDir temp;
  StandInWindow window;
  PageView view;
  std::unique_ptr<SelectionPage> page;
};

TEST_F(SelectionPageTest, ControlsCarryTheirNamesAndCaptions) {
  const struct {
    const char* name;
    const char* caption;
  } radios[] = {{"RAll", "Select &All"},
                {"RRange", "Select by &range of actors:"},
                {"RCalc", "Select by &calculated variable:"},
                {"RAttrib", "Select by a&ttribute:"}};
  // text() returns the caption with its ampersand, which marks the access key, so the keys are
  // checked along with the words: "Select &All" answers to Alt+A.
  for (const auto& radio : radios) EXPECT_EQ(Find<QRadioButton>(radio.name)->text().toStdString(), radio.caption);
  const struct {
    const char* name;
    const char* caption;
    const char* buddy;
  } labels[] = {{"LNetfile", "Network &file:", "CBNetfile"},     {"LCalc", "Calculated &variable:", "CBCalc"},
                {"LCritCalc", "Cr&iterion:", "ECritCalc"},         {"LAFile", "Actor attribute &file:", "CBAFile"},
                {"LAttrib3", "Act&or attribute:", "CBAttrib3"}, {"LCritAttrib", "Crit&erion:", "ECritAttrib"}};
  for (const auto& label : labels) {
    QLabel* found = Find<QLabel>(label.name);
    EXPECT_EQ(found->text().toStdString(), label.caption);
    // The access key of a label moves the focus to its buddy, so each label must be tied to the
    // box it describes.
    EXPECT_EQ(found->buddy()->objectName().toStdString(), label.buddy);
  }
  EXPECT_EQ(Find<QPushButton>("BRange")->text(), "&Specify...");
  ASSERT_EQ(List("CBCalc")->count(), 2);
  EXPECT_EQ(List("CBCalc")->itemText(0), "indegree");
  EXPECT_EQ(List("CBCalc")->itemText(1), "outdegree");
  EXPECT_TRUE(Find<QRadioButton>("RAll")->isChecked());
  EXPECT_NE(Box("ERange"), nullptr);
}

TEST_F(SelectionPageTest, EachKindEnablesItsOwnControlsOnly) {
  const std::vector<const char*> range = {"ERange", "BRange"};
  const std::vector<const char*> calc = {"LNetfile", "CBNetfile", "LCalc", "CBCalc", "LCritCalc", "ECritCalc"};
  const std::vector<const char*> attrib = {"LAFile", "CBAFile", "LAttrib3", "CBAttrib3", "LCritAttrib", "ECritAttrib"};
  const struct {
    const char* radio;
    int kind;
  } cases[] = {{"RRange", 1}, {"RCalc", 2}, {"RAttrib", 3}, {"RAll", 0}};
  // RAll comes last in the list: it is checked from the start, so a click on it is a change only
  // after another kind has been chosen.
  for (const auto& c : cases) {
    window.apply_enabled = false;
    Find<QRadioButton>(c.radio)->click();
    EXPECT_EQ(edited().SelectionKind, c.kind) << c.radio;
    EXPECT_TRUE(window.apply_enabled) << c.radio;
    // A control must be enabled exactly when the chosen kind is its own. For RCalc, kind 2, the
    // six names in calc are on and the eight in range and attrib are off.
    for (const char* name : range) EXPECT_EQ(Find<QWidget>(name)->isEnabled(), c.kind == 1) << c.radio << " " << name;
    for (const char* name : calc) EXPECT_EQ(Find<QWidget>(name)->isEnabled(), c.kind == 2) << c.radio << " " << name;
    for (const char* name : attrib) EXPECT_EQ(Find<QWidget>(name)->isEnabled(), c.kind == 3) << c.radio << " " << name;
    // The radio buttons themselves stay enabled under every kind, or the user could not get from
    // one kind to another.
    for (const char* name : {"RAll", "RRange", "RCalc", "RAttrib"}) EXPECT_TRUE(Find<QWidget>(name)->isEnabled());
  }
}

TEST_F(SelectionPageTest, RangeIsNormalisedOnLeavingAndShownInTheTree) {
  Find<QRadioButton>("RRange")->click();
  window.apply_enabled = false;
  Type(Box("ERange"), "1-5, 8");
  EXPECT_TRUE(window.apply_enabled);
  // While the user types, the text stays as it is; leaving the box rewrites it with blanks around
  // the dash and none after the comma, so "1-5, 8" becomes "1 - 5,8". The edited copy and the tree
  // then carry that form.
  EXPECT_EQ(Box("ERange")->text(), "1-5, 8");
  Leave(Box("ERange"));
  EXPECT_EQ(Box("ERange")->text(), "1 - 5,8");
  EXPECT_EQ(edited().RangeText, "1 - 5,8");
  EXPECT_TRUE(warnings().empty());
  ASSERT_TRUE(ApplyPage());
  EXPECT_EQ(SelectionTree(), std::vector<std::string>{"by Range: 1 - 5,8"});
}

TEST_F(SelectionPageTest, BadRangeIsReportedOnLeavingAndOnApply) {
  Find<QRadioButton>("RRange")->click();
  Type(Box("ERange"), "1-5;8");
  Leave(Box("ERange"));
  EXPECT_EQ(warnings(), std::vector<std::string>{"Range syntax error"});
  EXPECT_EQ(Box("ERange")->text(), "1-5;8");  // kept as typed
  EXPECT_FALSE(ApplyPage());
  // Apply reads the range again and warns a second time, hence two equal entries. The applied copy
  // below keeps kind 0, all actors, so a refused selection changes nothing there.
  EXPECT_EQ(warnings(), (std::vector<std::string>{"Range syntax error", "Range syntax error"}));
  EXPECT_EQ(window.session().step3.Applied.SelectionKind, 0);

  // An empty range passes the box (nothing to read) but not Apply.
  window.scripted_prompt().warnings.clear();
  Box("ERange")->clear();
  EXPECT_FALSE(ApplyPage());
  EXPECT_EQ(warnings(), std::vector<std::string>{"Range syntax error"});
}

TEST_F(SelectionPageTest, LeavingWithoutTypingOrForAnotherWindowChecksNothing) {
  Find<QRadioButton>("RRange")->click();
  Box("ERange")->setText("1-5;8");  // not typed: not modified
  Leave(Box("ERange"));
  EXPECT_TRUE(warnings().empty());
  // One typed key marks the box as modified, which setText had not done, and the text stays a bad
  // range.
  Type(Box("ERange"), "x");
  // Going to another window or opening a popup does not count as leaving. It must not use up the
  // modified mark either: the Tab leave below still has to find it and warn.
  Leave(Box("ERange"), Qt::ActiveWindowFocusReason);
  Leave(Box("ERange"), Qt::PopupFocusReason);
  EXPECT_TRUE(warnings().empty());
  Leave(Box("ERange"));
  EXPECT_EQ(warnings(), std::vector<std::string>{"Range syntax error"});
}

TEST_F(SelectionPageTest, CommaInACriterionBecomesAPointWhileTyping) {
  const struct {
    const char* radio;
    const char* name;
  } boxes[] = {{"RCalc", "ECritCalc"}, {"RAttrib", "ECritAttrib"}};
  for (const auto& [radio, name] : boxes) {
    Find<QRadioButton>(radio)->click();
    QLineEdit* box = Box(name);
    window.apply_enabled = false;
    // The comma is the third character typed, and the 5 after it must land behind the point that
    // replaced it, which leaves the caret at 4.
    Type(box, ">2,5");
    EXPECT_EQ(box->text(), ">2.5") << name;
    EXPECT_EQ(box->cursorPosition(), 4) << name;
    EXPECT_TRUE(window.apply_enabled);
    // The caret stays where the comma was typed, also in the middle.
    box->setText(">25");
    // The caret stands between the 2 and the 5, so the comma goes in at position 2 and the caret
    // moves on to 3. Replacing the whole text would by itself send it to the end, position 4.
    box->setCursorPosition(2);
    Type(box, ",");
    EXPECT_EQ(box->text(), ">2.5") << name;
    EXPECT_EQ(box->cursorPosition(), 3) << name;
    // setText clears the modified mark in Qt, and an unmodified box is not checked on leaving, so
    // the mark must outlast the exchange of the comma.
    EXPECT_TRUE(box->isModified()) << name;
  }
}

TEST_F(SelectionPageTest, CriterionSyntaxIsCheckedOnLeaving) {
  ApplyData({{"n.dat", 4}});
  Find<QRadioButton>("RCalc")->click();
  Type(Box("ECritCalc"), "about 3");
  Leave(Box("ECritCalc"));
  EXPECT_EQ(warnings(), std::vector<std::string>{"Criterion syntax error"});
  // A refused criterion stays in the box for the user to mend, while the edited copy keeps its
  // former value, here the empty text.
  EXPECT_EQ(edited().CalcCriterion, "");
  EXPECT_EQ(Box("ECritCalc")->text(), "about 3");

  window.scripted_prompt().warnings.clear();
  Box("ECritCalc")->clear();
  Type(Box("ECritCalc"), ">2,5 and <7");
  // Typing has switched Apply on already. With the flag cleared after it, the check below shows
  // that storing the criterion on leaving switches it on too.
  window.apply_enabled = false;
  Leave(Box("ECritCalc"));
  EXPECT_TRUE(warnings().empty());
  EXPECT_EQ(edited().CalcCriterion, ">2.5 and <7");
  EXPECT_TRUE(window.apply_enabled);
}

TEST_F(SelectionPageTest, CalculatedVariableNeedsANetwork) {
  ApplyData({{"first.dat", 4}, {"second.dat", 4}});
  ASSERT_EQ(List("CBNetfile")->count(), 2);
  EXPECT_EQ(List("CBNetfile")->itemText(1), "Network2");
  // Index -1 means that no network is chosen: the list is filled, but the choice is left to the
  // user.
  EXPECT_EQ(List("CBNetfile")->currentIndex(), -1);
  Find<QRadioButton>("RCalc")->click();
  // The criterion is a good one, so the warning that follows can only come from the missing
  // network.
  Type(Box("ECritCalc"), ">=0");
  Leave(Box("ECritCalc"));
  EXPECT_FALSE(ApplyPage());
  EXPECT_EQ(warnings(), std::vector<std::string>{"An networkfile should be selected"});

  window.apply_enabled = false;
  Choose("CBNetfile", 1);
  EXPECT_TRUE(window.apply_enabled);
  window.apply_enabled = false;
  // Entry 1 of the list is outdegree; the edited copy keeps the number 1, and the tree shows the
  // name.
  Choose("CBCalc", 1);
  EXPECT_TRUE(window.apply_enabled);
  EXPECT_EQ(edited().CalcNetwork, "Network2");
  EXPECT_EQ(edited().CalcVariable, 1);
  ASSERT_TRUE(ApplyPage());
  EXPECT_EQ(SelectionTree(), (std::vector<std::string>{"by Calculated variable", "  Network: Network2",
                                                       "  Variable: outdegree", "  Criterion: >=0"}));
}

TEST_F(SelectionPageTest, SpecifyIsRefusedAbove75Actors) {
  int range_forms = 0;
  // The page asks for the range form through this callback. The test puts a counter in its place,
  // so no dialog opens.
  page->on_range_form_requested = [&range_forms] { ++range_forms; };
  const struct {
    int actors;
    bool refused;
  } cases[] = {{76, true}, {75, false}};
  // The cases lie on both sides of the limit: 76 actors get the message and no form, 75 get the
  // form and no message.
  for (const auto& c : cases) {
    // The second case needs a fresh session, or its network of 75 actors would join the one of 76
    // already there.
    window.session().InitialiseSteps();
    window.scripted_prompt().informed.clear();
    range_forms = 0;
    ApplyData({{"n" + std::to_string(c.actors) + ".dat", c.actors}});
    ASSERT_EQ(window.session().step1.Applied.ActorCount, c.actors);
    Find<QRadioButton>("RRange")->click();
    Find<QPushButton>("BRange")->click();
    EXPECT_EQ(window.scripted_prompt().informed,
              c.refused ? std::vector<std::string>{"This option is not available for networks larger than 75 actors"}
                        : std::vector<std::string>{})
        << c.actors;
    EXPECT_EQ(range_forms, c.refused ? 0 : 1) << c.actors;
  }
}

TEST_F(SelectionPageTest, AttributeSelectionListsTheChosenFilesAttributes) {
  const std::string first = Write("first.dat", "1 2\n3 4\n");
  // The .var file has the base name of its data file and names one attribute per line. What
  // follows the tab is not part of the name in the list: "age\tyears" appears as age.
  Write("first.var", "age\tyears\nsex\n");
  // This file has no .var beside it, so its attributes are named by their position, the third one
  // Attribute3.
  const std::string second = Write("second.dat", "1 2 3\n");
  ApplyData({{"n.dat", 2}}, {first, second});
  ASSERT_EQ(List("CBAFile")->count(), 2);
  EXPECT_EQ(List("CBAFile")->itemText(0), "File1");
  EXPECT_EQ(List("CBAttrib3")->count(), 0);  // not an attribute selection yet

  Find<QRadioButton>("RAttrib")->click();
  EXPECT_EQ(List("CBAttrib3")->count(), 0);  // no file chosen
  EXPECT_FALSE(ApplyPage());
  EXPECT_EQ(warnings(), std::vector<std::string>{"An actorfile should be selected"});

  window.apply_enabled = false;
  Choose("CBAFile", 0);
  EXPECT_TRUE(window.apply_enabled);
  ASSERT_EQ(List("CBAttrib3")->count(), 2);
  EXPECT_EQ(List("CBAttrib3")->itemText(0), "age");
  // Filling the attribute list chooses nothing in it; the user has to pick an attribute as well as
  // a file.
  EXPECT_EQ(List("CBAttrib3")->currentIndex(), -1);
  EXPECT_EQ(edited().AttribFileTitle, "File1");
  EXPECT_EQ(edited().AttribFileName, "first.dat");

  // Another file replaces the list of attributes, so the count goes from the two of the first file
  // to the three of the second.
  Choose("CBAFile", 1);
  ASSERT_EQ(List("CBAttrib3")->count(), 3);
  EXPECT_EQ(List("CBAttrib3")->itemText(2), "Attribute3");
  window.apply_enabled = false;
  Choose("CBAttrib3", 2);
  EXPECT_TRUE(window.apply_enabled);
  // The list counts from 0 and the edited copy from 1, so entry 2 is stored as 3. On the way back,
  // after Revert, the stored 3 must show as entry 2 again.
  EXPECT_EQ(edited().AttribIndex, 3);
  EXPECT_EQ(edited().AttribFileName, "second.dat");
  Type(Box("ECritAttrib"), "=1");
  Leave(Box("ECritAttrib"));
  ASSERT_TRUE(ApplyPage());
  EXPECT_EQ(SelectionTree(), (std::vector<std::string>{"by Attribute", "  Attribute file: File2",
                                                       "  Attribute: Attribute3", "  Criterion: =1"}));

  // Shown again from the applied copy, the page holds the same choices.
  window.session().step3.Revert();
  EXPECT_TRUE(Find<QRadioButton>("RAttrib")->isChecked());
  EXPECT_EQ(List("CBAFile")->currentText(), "File2");
  EXPECT_EQ(List("CBAttrib3")->currentIndex(), 2);
  EXPECT_EQ(Box("ECritAttrib")->text(), "=1");
  EXPECT_TRUE(Box("ECritAttrib")->isEnabled());
  EXPECT_FALSE(Box("ERange")->isEnabled());
}

TEST_F(SelectionPageTest, RemovedAttributeFileReturnsThePageToAllActors) {
  const std::string path = Write("act.dat", "1 2\n");
  ApplyData({{"n.dat", 2}}, {path});
  Find<QRadioButton>("RAttrib")->click();
  Choose("CBAFile", 0);
  Choose("CBAttrib3", 0);
  Type(Box("ECritAttrib"), ">0");
  ASSERT_TRUE(ApplyPage());

  Session& session = window.session();
  session.ActivePage = StepPageKind::kData;
  // Files are numbered from 1 here, so this is the one file added above.
  session.step1.DeleteActorfile(1);
  // Applying the Data page is enough: the selection named a file that is gone, so it falls back to
  // all actors, and the tree says so without an Apply on the Selection page.
  ASSERT_TRUE(session.step1.Apply());
  EXPECT_TRUE(Find<QRadioButton>("RAll")->isChecked());
  EXPECT_EQ(List("CBAFile")->count(), 0);
  EXPECT_FALSE(Box("ECritAttrib")->isEnabled());
  EXPECT_EQ(SelectionTree(), std::vector<std::string>{"Select all"});
}

TEST_F(SelectionPageTest, NewSessionLeavesNoTextOfTheLastOne) {
  Find<QRadioButton>("RRange")->click();
  Type(Box("ERange"), "1-3");
  Leave(Box("ERange"));
  ASSERT_TRUE(ApplyPage());
  window.session().InitialiseSteps();
  EXPECT_TRUE(Find<QRadioButton>("RAll")->isChecked());
  EXPECT_EQ(Box("ERange")->text(), "");
  // Going back to the range kind must not carry the old "1 - 3" from the box into the edited copy
  // of the new session.
  Find<QRadioButton>("RRange")->click();
  EXPECT_EQ(edited().RangeText, "");
}

TEST_F(SelectionPageTest, MovingTheFocusAwayNormalisesAndABadRangeGetsItBack) {
  QWidget host;
  // Focus moves between the controls of a shown, active window, so this test builds a second page
  // in a host widget. The host is its parent and deletes it.
  auto* shown = new SelectionPage(window, &host);
  auto* layout = new QVBoxLayout(&host);
  layout->addWidget(shown);
  // From here the session's calls go to the page on screen and not to the fixture's own.
  view.page = shown;
  host.show();
  host.activateWindow();
  QCoreApplication::processEvents();
  shown->findChild<QRadioButton*>("RRange")->click();
  QLineEdit* range = shown->findChild<QLineEdit*>("ERange");
  QWidget* elsewhere = shown->findChild<QRadioButton*>("RAll");

  range->setFocus(Qt::TabFocusReason);
  Type(range, "2-4,7");
  elsewhere->setFocus(Qt::TabFocusReason);
  QCoreApplication::processEvents();
  EXPECT_EQ(range->text(), "2 - 4,7");
  EXPECT_EQ(window.session().step3.Edited.RangeText, "2 - 4,7");

  // Coming in by Tab selects the whole text of a QLineEdit, so the x typed next replaces the
  // range.
  range->setFocus(Qt::TabFocusReason);
  Type(range, "x");
  elsewhere->setFocus(Qt::TabFocusReason);
  QCoreApplication::processEvents();
  EXPECT_EQ(warnings(), std::vector<std::string>{"Range syntax error"});
  // The focus did go to RAll first. The warning and the return to the range box come afterwards,
  // while processEvents runs, so this check must stay behind that call.
  EXPECT_EQ(QApplication::focusWidget(), range);
  // The host and its page die at the end of this test, so the view goes back to the fixture's
  // page, which lives longer.
  view.page = page.get();
}

// Saves a picture of the filled page when MALVEXA_SCREENSHOT_DIR names a
// folder (run under a real X server to see the fonts).
TEST_F(SelectionPageTest, ScreenshotWhenAsked) {
  const QByteArray folder = qgetenv("MALVEXA_SCREENSHOT_DIR");
  if (folder.isEmpty()) GTEST_SKIP() << "MALVEXA_SCREENSHOT_DIR not set";
  QWidget host;
  host.resize(700, 500);
  auto* shown = new SelectionPage(window, &host);
  auto* layout = new QVBoxLayout(&host);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(shown);
  view.page = shown;
  const std::string actors = Write("school.dat", "1 2 3\n");
  Write("school.var", "age\tyears\nsex\nclass\n");
  ApplyData({{"friends1.dat", 4}, {"friends2.dat", 4}}, {actors});
  // The edited copy is filled directly, with values for all three kinds, and ShowEdited then puts
  // it on the page. Kind 3 enables the attribute controls, and AttribIndex 2, counted from 1, is
  // "sex".
  SelectionCopy& selection = window.session().step3.Edited;
  selection.SelectionKind = 3;
  selection.RangeText = "1 - 5,8";
  selection.CalcNetwork = "Network2";
  selection.CalcCriterion = ">2.5";
  selection.AttribFileTitle = "File1";
  selection.AttribIndex = 2;
  selection.AttribCriterion = "=1 or =2";
  shown->ShowEdited();
  host.show();
  QCoreApplication::processEvents();
  ASSERT_TRUE(host.grab().save(QString::fromUtf8(folder) + "/selection_page.png"));
  view.page = page.get();
}

}  // namespace
}  // namespace malvexa::shell
