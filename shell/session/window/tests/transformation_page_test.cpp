// The Transformation page on a stand-in main window: what it shows of the
// step, the selection it hands to the step, the missing-value box and the
// dialogs it opens.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/test_support/temp_dir.h"
#include "shell/session/window/test_support/stand_in_window.h"
#include "shell/session/window/transformation_page.h"

namespace malvexa::shell {
namespace {

using testing::StandInWindow;

// Returns n lines of n zeros; the separating space goes before each value but the first, so n = 3
// gives "0 0 0" three times with no trailing blank.
std::string SquareMatrix(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) text += j ? " 0" : "0";
    text += "\n";
  }
  return text;
}

// Takes the path a user's files take: they are written to disk, added to step1, applied, read into
// step2 by Initialise and then shown by the page. A test can therefore start from a page that
// already displays its files and their default selection.
struct PageFixture {
  PageFixture(std::vector<std::string> networks, std::vector<std::pair<std::string, std::string>> actor_files) {
    Session& session = window.session();
    session.ActivePage = StepPageKind::kData;
    // The actor files first: the page's tests take files of any length,
    // which Add refuses for the actors of a network added before.
    for (const auto& [name, content] : actor_files) {
      malvexa::testing::WriteWholeFile(temp.path() / name, content);
      session.step1.AddActorfile((temp.path() / name).string());
    }
    for (const std::string& name : networks) {
      malvexa::testing::WriteWholeFile(temp.path() / name, SquareMatrix(3));
      session.step1.AddNetworkFile((temp.path() / name).string());
    }
    // The order matters: step2 is initialised after step1 has been applied, and ShowEdited comes
    // last because the page displays what the step holds at that moment.
    session.step1.Apply();
    session.step2.Initialise();
    page.ShowEdited();
  }

  TStep2& step() { return window.session().step2; }
  // Finds a widget by its object name and its type, so a wrong T gives null just as a wrong name
  // does. EXPECT_NE records the failure but does not stop the test, and the null pointer is still
  // returned to the caller.
  template <typename T>
  T* Child(const char* name) {
    T* child = page.findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }

  malvexa::testing::TempDir temp;
  StandInWindow window;
  // Declared after window because it is built with a reference to it. Members are destroyed in
  // reverse, so the page goes before its window, and the window before the directory holding the
  // files.
  TransformationPage page{window};
};

// Sends a press and a release per character straight to the widget, so the box reacts after each
// one as it would to a user, and neither focus nor a visible page is needed. The key code is 0: a
// line edit inserts the event's text.
void Type(QWidget* widget, const QString& text) {
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &release);
  }
}

// As a click, or a drag over rows, selects them: in one step.
void SelectRows(QTableWidget* grid, int first, int last) {  // 0-based
  // The range spans columns 0 and 1, and the Rows flag widens it to whole rows. ClearAndSelect
  // replaces the earlier selection in the same call, so no half-changed selection is reported in
  // between.
  const QItemSelection rows(grid->model()->index(first, 0), grid->model()->index(last, 1));
  grid->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

TEST(TransformationPage, ShowsTheFilesWithoutActorFileTheAttributeControlsAreOff) {
  PageFixture f({"a.dat", "b.dat"}, {});
  auto* networks = f.Child<QTableWidget>("SGNetworks2");
  ASSERT_EQ(networks->rowCount(), 2);
  EXPECT_EQ(networks->item(1, 0)->text(), "Network2");
  EXPECT_EQ(networks->item(1, 1)->text(), "b.dat");
  // The step counts rows from 1 and the grid from 0: this is the first network, a.dat, while
  // item(1, ...) above is the second.
  EXPECT_EQ(f.step().SelectedNetworkRows, std::vector<int>{1});
  for (const char* name : {"BSymmTrans", "BRecodeN", "BNetMissings"}) {
    EXPECT_TRUE(f.Child<QPushButton>(name)->isEnabled()) << name;
  }
  EXPECT_EQ(f.Child<QPushButton>("BSymmTrans")->toolTip(), "Symmetry transformations");
  EXPECT_EQ(f.Child<QTableWidget>("SGActFiles2")->rowCount(), 0);
  EXPECT_EQ(f.Child<QListWidget>("LBAttrib")->count(), 0);
  EXPECT_FALSE(f.Child<QPushButton>("BRecodeA")->isEnabled());
  auto* box = f.Child<QLineEdit>("EActorMissing");
  EXPECT_FALSE(box->isEnabled());
  EXPECT_TRUE(box->text().isEmpty());
}

TEST(TransformationPage, WithoutNetworksTheNetworkButtonsAreOff) {
  PageFixture f({}, {{"act.dat", "1 2\n"}});
  EXPECT_EQ(f.Child<QTableWidget>("SGNetworks2")->rowCount(), 0);
  for (const char* name : {"BSymmTrans", "BRecodeN", "BNetMissings"}) {
    EXPECT_FALSE(f.Child<QPushButton>(name)->isEnabled()) << name;
  }
  EXPECT_TRUE(f.Child<QPushButton>("BRecodeA")->isEnabled());
  EXPECT_TRUE(f.step().SelectedNetworkRows.empty());
}

TEST(TransformationPage, SelectionReachesTheStep) {
  // The two actor files differ in length, so the attribute count going from 2 to 3 shows that the
  // list was refilled for the file selected.
  PageFixture f({"a.dat", "b.dat", "c.dat"}, {{"p.dat", "1 2\n"}, {"q.dat", "1 2 3\n"}});
  SelectRows(f.Child<QTableWidget>("SGNetworks2"), 1, 2);
  EXPECT_EQ(f.step().SelectedNetworkRows, (std::vector<int>{2, 3}));

  auto* attributes = f.Child<QListWidget>("LBAttrib");
  ASSERT_EQ(attributes->count(), 2);
  SelectRows(f.Child<QTableWidget>("SGActFiles2"), 1, 1);
  EXPECT_EQ(f.step().SelectedActorfile, 2);
  ASSERT_EQ(attributes->count(), 3);
  EXPECT_EQ(attributes->item(2)->text(), "Attribute3");
  // Changing the actor file starts again at its first attribute, for the selection as well as the
  // focus.
  EXPECT_EQ(f.step().SelectedAttributes, std::vector<int>{1});
  EXPECT_EQ(f.step().FocusedAttribute, 1);
  // Select without Clear adds the row to what is selected, as a Ctrl+click does, and also makes it
  // the current one: the selection becomes {1, 3} and the focus 3.
  attributes->setCurrentRow(2, QItemSelectionModel::Select);
  EXPECT_EQ(f.step().SelectedAttributes, (std::vector<int>{1, 3}));
  EXPECT_EQ(f.step().FocusedAttribute, 3);
  // The network rows stay as they were.
  EXPECT_EQ(f.step().SelectedNetworkRows, (std::vector<int>{2, 3}));
}

TEST(TransformationPage, TypedMissingValueIsStoredOrUndone) {
  PageFixture f({}, {{"act.dat", "1 2 3\n"}});
  auto* attributes = f.Child<QListWidget>("LBAttrib");
  // Two calls set selection and focus apart: the first adds row 2 and moves the focus there, the
  // second brings the focus back to row 0 without touching the selection. The box then belongs to
  // attribute 1 while typing goes to attributes 1 and 3.
  attributes->setCurrentRow(2, QItemSelectionModel::Select);
  attributes->setCurrentRow(0, QItemSelectionModel::Current);
  ASSERT_EQ(f.step().SelectedAttributes, (std::vector<int>{1, 3}));
  ASSERT_EQ(f.step().FocusedAttribute, 1);
  auto* box = f.Child<QLineEdit>("EActorMissing");
  EXPECT_FALSE(f.window.ApplyEnabled());
  // The comma is turned into a point, and the value goes to both selected attributes; attribute 2,
  // which is not selected, keeps its empty value.
  Type(box, "9,5");
  EXPECT_EQ(box->text(), "9.5");
  EXPECT_EQ(f.step().Edited.Attribute(1, 1).Missings, "9.5");
  EXPECT_EQ(f.step().Edited.Attribute(1, 3).Missings, "9.5");
  EXPECT_EQ(f.step().Edited.Attribute(1, 2).Missings, "");
  EXPECT_TRUE(f.window.ApplyEnabled());

  // With the cursor between "9" and ".", the letter would make "9x.5". The page puts back the text
  // and the cursor position too, so typing can go on where it was.
  box->setCursorPosition(1);
  Type(box, "x");
  EXPECT_EQ(box->text(), "9.5");
  EXPECT_EQ(box->cursorPosition(), 1);
  EXPECT_EQ(f.step().Edited.Attribute(1, 1).Missings, "9.5");

  // An empty box changes nothing, and a new value can then be typed.
  box->clear();
  EXPECT_EQ(box->text(), "");
  EXPECT_EQ(f.step().Edited.Attribute(1, 1).Missings, "9.5");
  Type(box, "7");
  EXPECT_EQ(f.step().Edited.Attribute(1, 3).Missings, "7");
}

TEST(TransformationPage, ClickingAnAttributeGivesItsValueToTheSelected) {
  PageFixture f({}, {{"act.dat", "1 2 3\n"}});
  // Stores "7" for attribute 2 directly in the step. ShowEdited then selects the first attribute
  // again, which is why the box starts out empty.
  f.step().SelectedAttributes = {2};
  f.step().FocusedAttribute = 2;
  f.step().SetAttributeMissings("7");
  f.page.ShowEdited();
  auto* box = f.Child<QLineEdit>("EActorMissing");
  EXPECT_EQ(box->text(), "");  // the first attribute is selected
  auto* attributes = f.Child<QListWidget>("LBAttrib");
  // The selection grows to {1, 2} with the focus on 2. The box takes the focused attribute's "7",
  // and attribute 1 receives it as part of the selection; attribute 3 stays empty.
  attributes->setCurrentRow(1, QItemSelectionModel::Select);
  EXPECT_EQ(box->text(), "7");
  EXPECT_EQ(f.step().Edited.Attribute(1, 1).Missings, "7");
  EXPECT_EQ(f.step().Edited.Attribute(1, 3).Missings, "");
  EXPECT_TRUE(f.window.ApplyEnabled());
}

// A mouse click moves the list's focus before its selection: the box's
// value must not reach the attribute that was selected before the click.
TEST(TransformationPage, ClickingFromOneAttributeToAnotherStoresNothing) {
  PageFixture f({}, {{"act.dat", "1 2\n"}});
  f.step().SelectedAttributes = {2};
  f.step().FocusedAttribute = 2;
  f.step().SetAttributeMissings("9");
  f.page.ShowEdited();
  f.page.show();
  auto* attributes = f.Child<QListWidget>("LBAttrib");
  auto* box = f.Child<QLineEdit>("EActorMissing");
  // Clicks go to the viewport because visualItemRect gives viewport coordinates and the list's
  // items receive the mouse there. The page is shown beforehand so that the list is laid out.
  auto click = [&](int row) {
    QTest::mouseClick(attributes->viewport(), Qt::LeftButton, {}, attributes->visualItemRect(attributes->item(row)).center());
  };
  // Goes back and forth between an empty value and "9", so a value carried along in either
  // direction would show: attribute 1 would gain "9" or attribute 2 would lose it.
  struct Step {
    int row;
    const char* shown;
  } steps[] = {{0, ""}, {1, "9"}, {0, ""}, {1, "9"}};
  for (const Step& step : steps) {
    click(step.row);
    EXPECT_EQ(f.step().SelectedAttributes, std::vector<int>{step.row + 1});
    EXPECT_EQ(box->text(), step.shown) << "after a click on row " << step.row;
    EXPECT_EQ(f.step().Edited.Attribute(1, 1).Missings, "");
    EXPECT_EQ(f.step().Edited.Attribute(1, 2).Missings, "9");
  }
  // The "9" was set on the step itself, which leaves Apply off; if a click had stored something
  // through the page, Apply would be on.
  EXPECT_FALSE(f.window.ApplyEnabled());
}

// Numbers are typed one character at a time: a sign or a point alone must
// stay in the box until the number is whole.
TEST(TransformationPage, NegativeAndPointFirstMissingValuesAreStoredAsTyped) {
  PageFixture f({}, {{"act.dat", "1 2\n"}});
  auto* box = f.Child<QLineEdit>("EActorMissing");
  struct Case {
    const char* typed;
    // Several cases pass through texts that are not yet numbers, such as "1e" and "1e-" on the way
    // to "1e-2". In "-x7" the letter is refused but the sign stays, which leaves "-7".
    const char* stored;
  } cases[] = {{"-1", "-1"}, {".5", ".5"}, {"-,25", "-.25"}, {"+3", "+3"}, {"1e-2", "1e-2"}, {"-x7", "-7"}};
  for (const Case& c : cases) {
    // Clearing the box leaves the previous case's value stored, so the check below passes only if
    // the new text has replaced it.
    box->clear();
    Type(box, c.typed);
    EXPECT_EQ(box->text(), c.stored) << c.typed;
    EXPECT_EQ(f.step().Edited.Attribute(1, 1).Missings, c.stored) << c.typed;
  }
  EXPECT_TRUE(f.window.ApplyEnabled());
  EXPECT_TRUE(f.window.scripted_prompt().warnings.empty());
}

// A text left unfinished is refused with its reason when the user leaves
// the box, and the box shows what is stored.
TEST(TransformationPage, AnUnfinishedMissingValueIsRefusedOnLeavingTheBox) {
  PageFixture f({}, {{"act.dat", "1 2\n"}});
  auto* box = f.Child<QLineEdit>("EActorMissing");
  // Gives the box a stored value to fall back to; clearing it in the loop does not remove that
  // "8".
  Type(box, "8");
  for (const char* unfinished : {"-", ".", "-."}) {
    box->clear();
    Type(box, unfinished);
    EXPECT_EQ(box->text(), unfinished);
    // Plays the part of leaving the box: until this call the unfinished text stays as typed.
    f.page.TakeEdits();
    EXPECT_EQ(box->text(), "8") << unfinished;
    EXPECT_EQ(f.step().Edited.Attribute(1, 1).Missings, "8") << unfinished;
    ASSERT_FALSE(f.window.scripted_prompt().warnings.empty()) << unfinished;
    EXPECT_NE(f.window.scripted_prompt().warnings.back().find("'" + std::string(unfinished) + "' is not a number"),
              std::string::npos)
        << f.window.scripted_prompt().warnings.back();
  }
  // One warning per unfinished text, so neither clearing the box nor typing the single characters
  // produced one.
  EXPECT_EQ(f.window.scripted_prompt().warnings.size(), 3u);
}

TEST(TransformationPage, ButtonsOpenTheDialogsOnTheSelectedRows) {
  PageFixture f({"a.dat", "b.dat", "c.dat"}, {});
  SelectRows(f.Child<QTableWidget>("SGNetworks2"), 0, 2);
  // The modal dialog is driven from the event loop it runs.
  QTimer::singleShot(0, &f.page, [&] {
    TMissings& dialog = f.page.MissingsDialog();
    EXPECT_TRUE(dialog.isVisible());
    dialog.AddClick();
    dialog.OkClick();
  });
  f.Child<QPushButton>("BNetMissings")->click();
  // AddClick with the dialog's initial values adds 9. A network's missing values are a text in
  // which a space follows each number, hence "9 ".
  for (int row = 1; row <= 3; ++row) EXPECT_EQ(f.step().Edited.Network(row).Missings, "9 ");
  EXPECT_TRUE(f.window.ApplyEnabled());

  QTimer::singleShot(0, &f.page, [&] {
    Tst2rec& dialog = f.page.NetworkRecodingDialog();
    dialog.findChild<QSpinBox*>("SETo")->setValue(4);
    dialog.AddClick();
    dialog.OkClick();
  });
  f.page.BRecodeNClick();
  for (int row = 1; row <= 3; ++row) EXPECT_EQ(f.step().Edited.Network(row).RecodeCount(), 1);

  QTimer::singleShot(0, &f.page, [&] {
    f.page.SymmetryDialog().ChoiceClick(3);
    f.page.SymmetryDialog().OkClick();
  });
  f.page.BSymmTransClick();
  EXPECT_EQ(f.step().GetSymmetry(1), 3);
  EXPECT_EQ(f.step().GetSymmetry(2), 0);
}

// Pictures of the page and its dialogs for a look at their layout, only
// when MALVEXA_SCREENSHOT_DIR names a directory.
TEST(TransformationPage, Screenshots) {
  const char* directory = std::getenv("MALVEXA_SCREENSHOT_DIR");
  if (directory == nullptr) GTEST_SKIP() << "MALVEXA_SCREENSHOT_DIR not set";
  PageFixture f({"advice.dat", "friendship.dat", "trust.dat"},
                {{"attributes.dat", "1 2 3 4\n"}, {"school.dat", "1 2\n"}});
  f.step().SelectedNetworkRows = {1};
  f.step().SetNetworkRecodings({{1, 3, 1}, {10, 10, 0}, {4, 6, 2}});
  f.step().SetNetworkMissings("9 10 ");
  f.step().SelectedAttributes = {1};
  f.step().SetAttributeRecodings({{0.5, 1.25, 1}, {-3, -1, 0}});
  f.page.ShowEdited();
  f.page.resize(700, 500);
  f.page.show();
  QApplication::processEvents();
  const std::string here = std::string(directory) + "/";
  // save does not create directories, so the one named by the variable has to exist already.
  f.page.grab().save(QString::fromStdString(here + "transformation_page.png"));
  QDialog* dialogs[] = {&f.page.NetworkRecodingDialog(), &f.page.AttributeRecodingDialog(), &f.page.MissingsDialog(),
                        &f.page.SymmetryDialog()};
  // Activate is called through the concrete dialog types, since the loop below sees them as plain
  // QDialog pointers.
  f.page.NetworkRecodingDialog().Activate();
  f.page.AttributeRecodingDialog().Activate();
  f.page.MissingsDialog().Activate();
  f.page.SymmetryDialog().Activate();
  for (QDialog* dialog : dialogs) {
    // show rather than exec keeps the loop running; processEvents then lets the dialog be laid out
    // and painted before it is grabbed. The object name becomes the file name, so it must differ
    // between the dialogs.
    dialog->show();
    QApplication::processEvents();
    dialog->grab().save(QString::fromStdString(here + dialog->objectName().toStdString() + ".png"));
    dialog->hide();
  }
}

}  // namespace
}  // namespace malvexa::shell
