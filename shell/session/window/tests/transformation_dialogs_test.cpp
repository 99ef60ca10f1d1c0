// The recoding, missing-value and symmetry dialogs, driven through their
// handlers (no modal loop) on a session with three networks and one actor
// attribute file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <string>
#include <vector>

#include "platform/test_support/temp_dir.h"
#include "shell/session/window/test_support/stand_in_window.h"
#include "shell/session/window/transformation_dialogs.h"

namespace malvexa::shell {
namespace {

using testing::StandInWindow;

// Runs the dialogs of the transformation step without opening them: Activate loads the stored
// values, the tests fill the fields and call the click handlers, OkClick stores into the step's
// edited copy and CancelClick leaves it alone. Dialog and session meet in step 2, whose selected
// rows and attributes decide what is read and written, so the selection must be set before
// Activate. The scripted prompt collects what a message box would say in two lists, informed and
// warnings. SquareMatrix supplies the networks as n by n zeros.
std::string SquareMatrix(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) text += j ? " 0" : "0";
    text += "\n";
  }
  return text;
}

// Three networks and one actor attribute file of three attributes, applied;
// all three network rows and attributes 1 and 3 selected.
struct DialogFixture {
  // The order counts: the files must be applied before step 2 is initialised, and the selection is
  // set last, on rows that then exist.
  DialogFixture() {
    Session& session = window.session();
    session.ActivePage = StepPageKind::kData;
    for (const char* name : {"a.dat", "b.dat", "c.dat"}) {
      malvexa::testing::WriteWholeFile(temp.path() / name, SquareMatrix(3));
      session.step1.AddNetworkFile((temp.path() / name).string());
    }
    malvexa::testing::WriteWholeFile(temp.path() / "act.dat", "1 2 3\n4 5 6\n7 8 9\n");
    session.step1.AddActorfile((temp.path() / "act.dat").string());
    session.step1.Apply();
    session.step2.Initialise();
    // Rows, files and attributes are numbered from 1, as in Network(row) and Attribute(file,
    // attribute) further down.
    step().SelectedNetworkRows = {1, 2, 3};
    step().SelectedActorfile = 1;
    // Attribute 2 stays out of the selection, so that a test can see a stored recoding pass it by.
    step().SelectedAttributes = {1, 3};
    step().FocusedAttribute = 1;
  }

  TStep2& step() { return window.session().step2; }
  // Overlaps, reversed bounds and a full list are told here; an unreadable number and a code
  // listed twice arrive in warnings.
  std::vector<std::string>& informed() { return window.scripted_prompt().informed; }
  std::vector<std::string>& warnings() { return window.scripted_prompt().warnings; }

  malvexa::testing::TempDir temp;
  StandInWindow window;
};

template <typename T>
T* Child(QWidget& dialog, const char* name) {
  // A miss is reported by name and the null pointer still returned, so a misspelt name shows in
  // the output before a caller uses the pointer.
  T* child = dialog.findChild<T*>(name);
  EXPECT_NE(child, nullptr) << name;
  return child;
}

void SetSpins(QWidget& dialog, int from, int to, int new_value) {
  // A QSpinBox silently pulls a value into its range: anything above the field's maximum would
  // arrive as that maximum, so the tests keep to numbers that fit.
  Child<QSpinBox>(dialog, "SEFrom")->setValue(from);
  Child<QSpinBox>(dialog, "SETo")->setValue(to);
  Child<QSpinBox>(dialog, "SENew")->setValue(new_value);
}

// Keystrokes as the user types them, at the caret.
void Type(QWidget* widget, const QString& text) {
  for (const QChar c : text) {
    // The key code can be 0 because a line edit takes a printable character from the event's text.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &release);
  }
}

// Keeps the order of the recodings, which the tests check together with the bounds; the new values
// are left out.
std::vector<std::pair<double, double>> Bounds(const std::vector<TRecode>& recodes) {
  std::vector<std::pair<double, double>> bounds;
  for (const TRecode& r : recodes) bounds.emplace_back(r.FromValue, r.ToValue);
  return bounds;
}

TEST(RecodingLine, PaddedColumnsThatReadBack) {
  struct Case {
    TRecode recode;
    const char* line;
  };
  // Two blanks lead the line; To starts nine columns after From, and the new value thirteen after
  // To. So 1.5 is followed by six blanks and -2.25 by eight. A number too long for its column
  // pushes the rest to the right, with one blank between.
  const Case cases[] = {
      {{1, 3, 1}, "  1        3            1"},
      {{10, 999, 100}, "  10       999          100"},
      {{1.5, -2.25, 0.5}, "  1.5      -2.25        0.5"},
      // A From as wide as its column still leaves a blank before To.
      {{123456789, 1, 2}, "  123456789 1            2"},
      {{0.333333333333333, 12345678901234, 1}, "  0.333333333333333 12345678901234 1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RecodingLine(c.recode), c.line);
    // The numbers are compared exactly. Fifteen significant digits, as in 0.333333333333333,
    // survive the way from text to double and back.
    const TRecode back = ReadRecodingLine(c.line);
    EXPECT_EQ(back.FromValue, c.recode.FromValue) << c.line;
    EXPECT_EQ(back.ToValue, c.recode.ToValue) << c.line;
    EXPECT_EQ(back.NewValue, c.recode.NewValue) << c.line;
  }
}

TEST(Tst2rec, OverlapWithOneToThreeListed) {
  struct Case {
    int from, to;
    bool accepted;
  };
  // In each refused case a bound of the listed 1 to 3 falls on or between the new bounds. 2 to 2
  // holds neither 1 nor 3 and is accepted, and so is a range equal to the listed one.
  const Case cases[] = {
      {3, 5, false},  // the listed upper bound is the new lower one
      {0, 1, false},  // the listed lower bound is the new upper one
      {2, 4, false},  // the listed 3 lies strictly inside 2..4
      {0, 5, false},  // both listed bounds inside
      {4, 6, true},   {1, 3, true},  // equal to the listed range
      {2, 2, true},   // inside it
  };
  for (const Case& c : cases) {
    DialogFixture f;
    // Stored in the step before Activate, which reads it into the list; the dialog therefore
    // starts with one line and counts as unchanged.
    f.step().SetNetworkRecodings({{1, 3, 1}});
    Tst2rec dialog(f.window);
    dialog.Activate();
    auto* list = Child<QListWidget>(dialog, "LBRecodings");
    auto* remove = Child<QPushButton>(dialog, "BRemove");
    EXPECT_FALSE(remove->isEnabled());
    SetSpins(dialog, c.from, c.to, 2);
    dialog.AddClick();
    const std::string what = std::to_string(c.from) + "-" + std::to_string(c.to);
    if (c.accepted) {
      EXPECT_TRUE(f.informed().empty()) << what;
      EXPECT_EQ(dialog.Lines().size(), 2) << what;
      EXPECT_TRUE(dialog.Changed()) << what;
    } else {
      EXPECT_EQ(f.informed(), std::vector<std::string>{"This recoding overlap with an existing recoding"}) << what;
      EXPECT_EQ(dialog.Lines(), QStringList{"  1        3            1"}) << what;
      // The refusal selects the listed recoding that is in the way, and that selection in turn
      // enables Remove.
      EXPECT_TRUE(list->item(0)->isSelected()) << what;
      EXPECT_TRUE(remove->isEnabled()) << what;
      EXPECT_FALSE(dialog.Changed()) << what;
    }
  }
}

TEST(Tst2rec, ToBelowFromIsRefused) {
  DialogFixture f;
  Tst2rec dialog(f.window);
  dialog.Activate();
  // 4 is just below 5. Equal bounds are fine, as the 10 to 10 of the next test shows.
  SetSpins(dialog, 5, 4, 1);
  dialog.AddClick();
  EXPECT_EQ(f.informed(), std::vector<std::string>{"\"To\" must be equal or greater than \"From\""});
  EXPECT_TRUE(dialog.Lines().isEmpty());
  EXPECT_FALSE(dialog.Changed());
}

TEST(Tst2rec, ListedAsTextAndStoredInListOrderForEverySelectedRow) {
  DialogFixture f;
  Tst2rec dialog(f.window);
  dialog.Activate();
  SetSpins(dialog, 10, 10, 1);
  dialog.AddClick();
  SetSpins(dialog, 2, 2, 0);
  dialog.AddClick();
  // The lines stand in the order of their text, not of their numbers: "10" comes before "2"
  // because '1' sorts before '2'.
  EXPECT_EQ(dialog.Lines(), (QStringList{"  10       10           1", "  2        2            0"}));
  dialog.OkClick();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(f.window.ApplyEnabled());
  // One OK writes the list to all three selected rows, in the order of its lines, so 10 to 10 is
  // the first recoding of each.
  for (int row = 1; row <= 3; ++row) {
    const auto& recodes = f.step().Edited.Network(row).Recodes;
    EXPECT_EQ(Bounds(recodes), (std::vector<std::pair<double, double>>{{10, 10}, {2, 2}})) << row;
    EXPECT_EQ(recodes[0].NewValue, 1);
  }
  // The applied copy and the tree wait for Apply.
  EXPECT_EQ(f.step().Applied.Network(1).RecodeCount(), 0);
}

TEST(Tst2rec, ActivationReadsTheFirstSelectedRowAndResetsTheFields) {
  DialogFixture f;
  f.step().SelectedNetworkRows = {2};
  // Only row 2 is selected at this point, so row 3 gets no recodings. With both selected
  // afterwards, the lines shown can only come from row 2, the first.
  f.step().SetNetworkRecodings({{4, 6, 1}, {0, 0, 0}});
  f.step().SelectedNetworkRows = {2, 3};
  Tst2rec dialog(f.window);
  // The fields are moved off their starting values before Activate, or the zeros checked below
  // would prove nothing.
  SetSpins(dialog, 7, 8, 9);
  dialog.Activate();
  // Stored as 4 to 6 and then 0 to 0, the recodings are listed the other way round, as the list
  // sorts its text.
  EXPECT_EQ(dialog.Lines(), (QStringList{"  0        0            0", "  4        6            1"}));
  for (const char* name : {"SEFrom", "SETo", "SENew"}) EXPECT_EQ(Child<QSpinBox>(dialog, name)->value(), 0);
  EXPECT_EQ(Child<QSpinBox>(dialog, "SEFrom")->maximum(), 999);
  EXPECT_EQ(Child<QSpinBox>(dialog, "SENew")->maximum(), 100);
}

TEST(Tst2rec, RemoveDeletesTheSelectedLines) {
  DialogFixture f;
  f.step().SetNetworkRecodings({{1, 1, 0}, {2, 2, 0}, {3, 3, 0}});
  Tst2rec dialog(f.window);
  dialog.Activate();
  auto* list = Child<QListWidget>(dialog, "LBRecodings");
  list->item(0)->setSelected(true);
  list->item(2)->setSelected(true);
  EXPECT_TRUE(Child<QPushButton>(dialog, "BRemove")->isEnabled());
  dialog.RemoveClick();
  EXPECT_EQ(dialog.Lines(), QStringList{"  2        2            0"});
  EXPECT_FALSE(Child<QPushButton>(dialog, "BRemove")->isEnabled());
  dialog.OkClick();
  // Row 3 had all three recodings from the start, so one left means that OK replaces a row's
  // recodings and does not add to them.
  EXPECT_EQ(Bounds(f.step().Edited.Network(3).Recodes), (std::vector<std::pair<double, double>>{{2, 2}}));
}

TEST(Tst2rec, AnEleventhRecodingIsRefused) {
  DialogFixture f;
  Tst2rec dialog(f.window);
  dialog.Activate();
  for (int v = 0; v < kMaxRecodes; ++v) {
    // 0, 2, 4 and so on up to 18 are single values that never touch, and 50 to 60 is free as well,
    // so the eleventh is refused for the count alone.
    SetSpins(dialog, v * 2, v * 2, 1);
    dialog.AddClick();
  }
  ASSERT_TRUE(f.informed().empty());
  SetSpins(dialog, 50, 60, 1);
  dialog.AddClick();
  EXPECT_EQ(f.informed(), std::vector<std::string>{"At most 10 recodings can be given."});
  EXPECT_EQ(dialog.Lines().size(), kMaxRecodes);
  dialog.OkClick();
  EXPECT_EQ(f.step().Edited.Network(1).RecodeCount(), kMaxRecodes);
}

TEST(RecodingDialogs, OkWithoutChangeAndCancelStoreNothing) {
  for (bool cancel : {false, true}) {
    DialogFixture f;
    f.step().SetNetworkRecodings({{1, 3, 1}});
    f.step().SetAttributeRecodings({{0.5, 1, 2}});
    Tst2rec networks(f.window);
    Tst2RecAct attributes(f.window);
    TMissings missings(f.window);
    networks.Activate();
    attributes.Activate();
    missings.Activate();
    if (cancel) {
      // The network and missing-value dialogs each get something new here, so that Cancel has a
      // change to throw away.
      SetSpins(networks, 5, 6, 0);
      networks.AddClick();
      attributes.RemoveClick();
      missings.AddClick();
      networks.CancelClick();
      attributes.CancelClick();
      missings.CancelClick();
      EXPECT_EQ(networks.result(), QDialog::Rejected);
    } else {
      // OK still closes the dialog as accepted, but a dialog without a change writes nothing and
      // leaves Apply off.
      networks.OkClick();
      attributes.OkClick();
      missings.OkClick();
      EXPECT_EQ(networks.result(), QDialog::Accepted);
    }
    // The recodings above were stored through the step, which does not enable Apply, so a true
    // flag here would come from one of the dialogs.
    EXPECT_FALSE(f.window.ApplyEnabled()) << cancel;
    EXPECT_EQ(f.step().Edited.Network(2).RecodeCount(), 1);
    EXPECT_EQ(f.step().Edited.Attribute(1, 3).RecodeCount(), 1);
    EXPECT_EQ(f.step().Edited.Network(1).Missings, "");
  }
}

TEST(Tst2RecAct, RealFieldsTakeACommaAndUndoALetter) {
  DialogFixture f;
  Tst2RecAct dialog(f.window);
  dialog.Activate();
  auto* from = Child<QLineEdit>(dialog, "EFrom");
  EXPECT_EQ(from->text(), "0");
  from->clear();  // an empty field is accepted
  EXPECT_EQ(from->text(), "");
  Type(from, "1,5");
  EXPECT_EQ(from->text(), "1.5");
  EXPECT_EQ(from->cursorPosition(), 3);
  // The caret stands between the 1 and the point. The refused x is taken out again and the caret
  // returns to 1, so the 2 typed next lands there and makes 12.5.
  from->setCursorPosition(1);
  Type(from, "x");
  EXPECT_EQ(from->text(), "1.5");
  EXPECT_EQ(from->cursorPosition(), 1);
  Type(from, "2");
  EXPECT_EQ(from->text(), "12.5");
}

// A number is typed one character at a time: a sign or a point alone
// stays in the field, and Add refuses a field left unfinished, naming it.
TEST(Tst2RecAct, NegativeAndPointFirstNumbersAreTakenAsTyped) {
  DialogFixture f;
  Tst2RecAct dialog(f.window);
  dialog.Activate();
  struct Case {
    const char* field;
    const char* typed;
    const char* shown;
  } cases[] = {{"EFrom", "-5", "-5"}, {"ETo", "-1", "-1"}, {"ENew", ",5", ".5"}};
  for (const Case& c : cases) {
    auto* field = Child<QLineEdit>(dialog, c.field);
    // Activation puts a number into the field, as the 0 in EFrom shows. Selected whole, it is
    // replaced by the first key; otherwise the sign would land beside it.
    field->selectAll();
    Type(field, c.typed);
    EXPECT_EQ(field->text(), c.shown) << c.field;
  }
  dialog.AddClick();
  // The line is written from the numbers read, not from the text typed, so the ".5" in the field
  // is listed as 0.5.
  EXPECT_EQ(dialog.Lines(), QStringList{"  -5       -1           0.5"});
  EXPECT_TRUE(f.warnings().empty());

  auto* to = Child<QLineEdit>(dialog, "ETo");
  to->selectAll();
  Type(to, "-");
  EXPECT_EQ(to->text(), "-");
  dialog.AddClick();
  ASSERT_EQ(f.warnings().size(), 1u);
  EXPECT_EQ(f.warnings()[0], "To: '-' is not a valid floating point value");
  EXPECT_EQ(dialog.Lines().size(), 1);
}

TEST(Tst2RecAct, StoresRealsForEverySelectedAttribute) {
  DialogFixture f;
  f.step().FocusedAttribute = 3;
  Tst2RecAct dialog(f.window);
  dialog.Activate();
  auto* to = Child<QLineEdit>(dialog, "ETo");
  auto* new_value = Child<QLineEdit>(dialog, "ENew");
  // No key event is involved here, yet the comma counts as a point: the line below reads 0.5.
  Child<QLineEdit>(dialog, "EFrom")->setText("0,5");
  to->setText("2.25");
  new_value->setText("-1");
  dialog.AddClick();
  EXPECT_EQ(dialog.Lines(), QStringList{"  0.5      2.25         -1"});
  // Touching bounds overlap for reals too.
  Child<QLineEdit>(dialog, "EFrom")->setText("2.25");
  to->setText("3");
  dialog.AddClick();
  EXPECT_EQ(f.informed(), std::vector<std::string>{"This recoding overlap with an existing recoding"});
  // An empty field does not read as a number: told, nothing added.
  to->clear();
  dialog.AddClick();
  ASSERT_EQ(f.warnings().size(), 1u);
  EXPECT_NE(f.warnings()[0].find("is not a valid floating point value"), std::string::npos);
  dialog.OkClick();
  EXPECT_TRUE(f.window.ApplyEnabled());
  for (int attribute : {1, 3}) {
    const auto& recodes = f.step().Edited.Attribute(1, attribute).Recodes;
    ASSERT_EQ(recodes.size(), 1u) << attribute;
    EXPECT_EQ(recodes[0].FromValue, 0.5);
    EXPECT_EQ(recodes[0].ToValue, 2.25);
    EXPECT_EQ(recodes[0].NewValue, -1);
  }
  // Attribute 2 lies between the two selected ones and must keep its empty list.
  EXPECT_EQ(f.step().Edited.Attribute(1, 2).RecodeCount(), 0);
}

TEST(TMissings, OffersNineAndRefusesACodeListedTwice) {
  DialogFixture f;
  TMissings dialog(f.window);
  dialog.Activate();
  auto* code = Child<QSpinBox>(dialog, "SEMissing");
  EXPECT_EQ(code->value(), 9);
  EXPECT_EQ(code->maximum(), 999);
  dialog.AddClick();
  // The first Add took the offered 9, so the second finds it listed: one warning, and no second
  // line.
  dialog.AddClick();
  EXPECT_EQ(f.warnings(), std::vector<std::string>{"Missing value is allready in the list"});
  code->setValue(10);
  dialog.AddClick();
  // Codes are sorted as text too, so 10 stands before 9 although it was added later.
  EXPECT_EQ(dialog.Lines(), (QStringList{"10", "9"}));
  dialog.OkClick();
  EXPECT_TRUE(f.window.ApplyEnabled());
  // The codes are stored as one string in list order, each followed by a blank, the last one
  // included.
  for (int row = 1; row <= 3; ++row) EXPECT_EQ(f.step().Edited.Network(row).Missings, "10 9 ");

  // The next opening lists the stored codes and offers 9 again.
  code->setValue(5);
  dialog.Activate();
  EXPECT_EQ(dialog.Lines(), (QStringList{"10", "9"}));
  EXPECT_EQ(code->value(), 9);
  EXPECT_FALSE(dialog.Changed());
  // Item 0 is the 10, so removing it leaves "9 " to be stored.
  Child<QListWidget>(dialog, "LBMissings")->item(0)->setSelected(true);
  EXPECT_TRUE(Child<QPushButton>(dialog, "BRemove")->isEnabled());
  dialog.RemoveClick();
  EXPECT_FALSE(Child<QPushButton>(dialog, "BRemove")->isEnabled());
  dialog.OkClick();
  EXPECT_EQ(f.step().Edited.Network(2).Missings, "9 ");
}

TEST(Tst2SymmTr, ReachesOnlyTheFirstSelectedRowAndAlwaysStores) {
  DialogFixture f;
  // Row 2 is the first of the selection. Row 3 is selected too and row 1 is not, and both must
  // keep 0, the value that goes with RBNone.
  f.step().SelectedNetworkRows = {2, 3};
  Tst2SymmTr dialog(f.window);
  EXPECT_EQ(dialog.windowTitle(), "Symmetry Transformations ");
  dialog.Activate();
  EXPECT_TRUE(Child<QRadioButton>(dialog, "RBNone")->isChecked());
  Child<QRadioButton>(dialog, "RBMinimum")->click();
  // The choice waits in the dialog and reaches the step only through OK; RBMinimum stands for 2.
  EXPECT_EQ(dialog.PendingSymmetry(), 2);
  dialog.OkClick();
  EXPECT_EQ(f.step().GetSymmetry(1), 0);
  EXPECT_EQ(f.step().GetSymmetry(2), 2);
  EXPECT_EQ(f.step().GetSymmetry(3), 0);
  EXPECT_TRUE(f.window.ApplyEnabled());

  // Activation shows the stored choice; OK without a change stores it again
  // and still enables Apply; Cancel stores nothing.
  f.window.apply_enabled = false;
  dialog.Activate();
  EXPECT_TRUE(Child<QRadioButton>(dialog, "RBMinimum")->isChecked());
  dialog.OkClick();
  EXPECT_TRUE(f.window.ApplyEnabled());
  EXPECT_EQ(f.step().GetSymmetry(2), 2);
  dialog.Activate();
  // This choice is pending when Cancel comes, so the step must still hold the 2 stored before.
  Child<QRadioButton>(dialog, "RBTranspose")->click();
  dialog.CancelClick();
  EXPECT_EQ(f.step().GetSymmetry(2), 2);
}

}  // namespace
}  // namespace malvexa::shell
