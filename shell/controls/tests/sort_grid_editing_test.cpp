// Editing, validation, scrolling and sizing of TSortGrid in an active window,
// so that focus moves as a user's would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollBar>
#include <QWidget>

#include <string>
#include <vector>

#include "shell/controls/sort_grid.h"
#include "shell/controls/tests/grid_events.h"
#include "shell/session/test_support/scripted_prompt.h"

namespace malvexa::shell {
namespace {

using testing::KeyClick;
using testing::ScriptedPrompt;
using testing::Wheel;

// One call of OnCellValidate. The texts are copied as the handler receives them, so new_value is
// what was typed, not what the handler put in its place.
struct Validation {
  int col;
  int row;
  std::string old_value;
  std::string new_value;
};

// A window with a value grid (a name column and a value column) and an
// edit beside it to take the focus.
class SortGridEditingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* layout = new QHBoxLayout(&window);
    layout->addWidget(grid);
    layout->addWidget(other);
    window.resize(420, 220);
    grid->SetDefaultRowHeight(18);
    grid->SetColCount(2);
    grid->SetRowCount(4);
    grid->SetColWidths(0, 120);
    grid->SetCells(0, 0, "Name");
    grid->SetCells(1, 0, "Value");
    for (int row = 1; row < 4; ++row) {
      grid->SetCells(0, row, QString("effect %1").arg(row));
      grid->SetCells(1, row, "1");
    }
    grid->SetEditing(true);
    // Refuses "bad"; writes "2" as "2.000"; refuses "x" but puts "0".
    grid->OnCellValidate = [this](int col, int row, const QString& old_value, QString& new_value, bool& valid) {
      // Logged before the rewrites below: a typed "2" is recorded as "2" although the cell ends up
      // with "2.000".
      validations.push_back({col, row, old_value.toStdString(), new_value.toStdString()});
      if (new_value == "bad") valid = false;
      if (new_value == "2") new_value = "2.000";
      // Refusal and replacement together: "bad" leaves new_value alone and the cell goes back to
      // its old text, while "x" is refused but the cell takes the "0" set here.
      if (new_value == "x") {
        valid = false;
        new_value = "0";
      }
    };
    window.show();
    // Type finds the editor through QApplication::focusWidget, which needs an active window, so
    // the window is shown and activated and the events are run before a test starts.
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
  }

  // Opens the editor of a cell (F2) and puts a text in it as typed.
  QLineEdit* Type(int col, int row, const QString& text) {
    // The grid takes the focus first, then the cell becomes current, then F2 opens the editor
    // there. The editor is expected to hold the focus afterwards. Without a focused line edit the
    // result is null, so callers assert on it before sending keys.
    grid->setFocus();
    grid->SetCurrentCell(col, row);
    KeyClick(grid, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (editor == nullptr) return nullptr;
    editor->setText(text);
    return editor;
  }

  QWidget window;
  ScriptedPrompt prompt;
  // SetUp adds the grid and the edit to the window's layout, which makes the window their parent
  // and so the one that deletes them.
  TSortGrid* grid = new TSortGrid(prompt);
  QLineEdit* other = new QLineEdit;
  std::vector<Validation> validations;
};

// The ways an edit is ended in the table below. Each takes a different path out of the editor, yet
// must lead to a single validation.
enum class Leave { kEnter, kDown, kFocusElsewhere, kTab };

TEST_F(SortGridEditingTest, ValidationKeepsChangesOrRestores) {
  struct Case {
    Leave leave;
    const char* typed;
    const char* stays;
  };
  // Each row gives the way out, the typed text and the text the cell must then hold, starting from
  // "1". For example, "x" left with Enter is refused and leaves "0", while "bad" brings back "1".
  const Case cases[] = {
      {Leave::kEnter, "7", "7"},           {Leave::kEnter, "bad", "1"},
      {Leave::kEnter, "2", "2.000"},       {Leave::kEnter, "x", "0"},
      {Leave::kDown, "7", "7"},            {Leave::kDown, "bad", "1"},
      {Leave::kDown, "2", "2.000"},        {Leave::kFocusElsewhere, "7", "7"},
      {Leave::kFocusElsewhere, "bad", "1"}, {Leave::kFocusElsewhere, "x", "0"},
      {Leave::kTab, "7", "7"},             {Leave::kTab, "bad", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    SCOPED_TRACE(static_cast<int>(c.leave));
    // An earlier case may have left "7", "2.000" or "0" here; the expected old value and the
    // restored text both rely on "1".
    grid->SetCells(1, 2, "1");
    validations.clear();
    QLineEdit* editor = Type(1, 2, c.typed);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(grid->EditorMode());
    switch (c.leave) {
      case Leave::kEnter:
        KeyClick(editor, Qt::Key_Return, "\r");
        break;
      case Leave::kDown:
        KeyClick(editor, Qt::Key_Down);
        // The move to row 3 is expected for the refused "bad" as well: a refusal restores the text
        // but does not hold the user in the cell.
        EXPECT_EQ(grid->Row(), 3);
        break;
      case Leave::kFocusElsewhere:
        other->setFocus();
        break;
      case Leave::kTab:
        KeyClick(editor, Qt::Key_Tab, "\t");
        EXPECT_TRUE(other->hasFocus());
        break;
    }
    // Runs the events still posted by the end of the edit before the grid's state is read.
    QApplication::processEvents();
    EXPECT_FALSE(grid->EditorMode());
    EXPECT_EQ(grid->Cells(1, 2).toStdString(), c.stays);
    // Leaving by a key can also move the focus, a second occasion to hand the text back, so the
    // count must be exactly one.
    ASSERT_EQ(validations.size(), 1u);
    EXPECT_EQ(validations[0].col, 1);
    EXPECT_EQ(validations[0].row, 2);
    EXPECT_EQ(validations[0].old_value, "1");
    EXPECT_EQ(validations[0].new_value, c.typed);
  }
}

// SetUp put "1" in the cell. Enter on the same "1" is no change, and Escape drops the "5"; neither
// may reach the handler.
TEST_F(SortGridEditingTest, UnchangedTextAndEscapeAreNotValidated) {
  QLineEdit* editor = Type(1, 1, "1");
  ASSERT_NE(editor, nullptr);
  KeyClick(editor, Qt::Key_Return, "\r");
  editor = Type(1, 1, "5");
  ASSERT_NE(editor, nullptr);
  KeyClick(editor, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(grid->Cells(1, 1), "1");
  EXPECT_TRUE(validations.empty());
}

// The fixture's handler would refuse "bad", so its staying in the cell shows that SetCells does
// not go through validation.
TEST_F(SortGridEditingTest, ProgramWritesAreNotValidated) {
  grid->SetCells(1, 1, "bad");
  EXPECT_EQ(grid->Cells(1, 1), "bad");
  EXPECT_TRUE(validations.empty());
}

TEST_F(SortGridEditingTest, ValidationMessageDoesNotAskTwice) {
  // A handler that shows a message takes the focus from the editor while it
  // is being asked.
  grid->OnCellValidate = [this](int col, int row, const QString& old_value, QString& new_value, bool& valid) {
    // Logged before the focus moves, so a nested second call would show up in the count.
    validations.push_back({col, row, old_value.toStdString(), new_value.toStdString()});
    other->setFocus();
    QApplication::processEvents();
    valid = false;
  };
  QLineEdit* editor = Type(1, 1, "9");
  ASSERT_NE(editor, nullptr);
  KeyClick(editor, Qt::Key_Return, "\r");
  QApplication::processEvents();
  EXPECT_EQ(validations.size(), 1u);
  EXPECT_EQ(grid->Cells(1, 1), "1");
}

TEST_F(SortGridEditingTest, EditorKeepsSidewaysKeysAndGivesUpDownToGrid) {
  QLineEdit* editor = Type(1, 1, "12");
  ASSERT_NE(editor, nullptr);
  // Puts the caret after "12", at position 2. Right and End leave it there, Left takes it to 1,
  // Home to 0, and the last Left keeps it at 0. Right and the last Left are the keys that could
  // slip out to the grid at an end of the text.
  editor->end(false);
  for (int key : {Qt::Key_Right, Qt::Key_End, Qt::Key_Left, Qt::Key_Home, Qt::Key_Left}) {
    KeyClick(editor, key);
    EXPECT_TRUE(grid->EditorMode()) << key;
    EXPECT_EQ(grid->Col(), 1);
    EXPECT_EQ(grid->Row(), 1);
  }
  EXPECT_EQ(editor->cursorPosition(), 0);
  // Down ends the edit and keeps its text: "12" is in row 1 although the current cell is now in
  // row 2.
  KeyClick(editor, Qt::Key_Down);
  QApplication::processEvents();
  EXPECT_EQ(grid->Row(), 2);
  EXPECT_EQ(grid->Cells(1, 1), "12");
  editor = Type(1, 2, "3");
  ASSERT_NE(editor, nullptr);
  KeyClick(editor, Qt::Key_Up);
  QApplication::processEvents();
  EXPECT_EQ(grid->Row(), 1);
  EXPECT_EQ(grid->Cells(1, 2), "3");
}

// Starts in column 0 with a column to its right, so a Tab that moved between cells would show as
// Col() 1.
TEST_F(SortGridEditingTest, TabLeavesTheGrid) {
  grid->setFocus();
  grid->SetCurrentCell(0, 1);
  KeyClick(grid, Qt::Key_Tab, "\t");
  EXPECT_TRUE(other->hasFocus());
  EXPECT_EQ(grid->Col(), 0);
}

// BeginUpdate takes the focus from the grid, and EndUpdate returns it only if the grid had it. The
// second half shows that an update does not pull the focus away from another widget.
TEST_F(SortGridEditingTest, UpdateGivesFocusBack) {
  grid->setFocus();
  ASSERT_TRUE(grid->hasFocus());
  grid->BeginUpdate();
  EXPECT_FALSE(grid->hasFocus());
  grid->EndUpdate();
  EXPECT_TRUE(grid->hasFocus());
  other->setFocus();
  grid->BeginUpdate();
  grid->EndUpdate();
  EXPECT_TRUE(other->hasFocus());
}

// ---- scrolling and sizing ---------------------------------------------------

TEST_F(SortGridEditingTest, WheelMovesTopRowDownOneUpThree) {
  grid->SetRowCount(40);
  // Several rounds, because the new scroll bar changes the layout, which can post further events.
  for (int k = 0; k < 5; ++k) QApplication::processEvents();
  const int visible = grid->VisibleRowCount();
  // These bounds keep the steps below from being cut short: with fewer than 30 rows visible the
  // last top row is above 10, so going back three rows does not run into row 1.
  ASSERT_GT(visible, 3);
  ASSERT_LT(visible, 30);
  // Wholly visible rows: their heights fit the viewport, one more does not.
  EXPECT_LE(visible * 18, grid->viewport()->height());
  EXPECT_GT((visible + 1) * 18, grid->viewport()->height());
  EXPECT_EQ(grid->TopRow(), 1);
  Wheel(grid->viewport(), -1);
  EXPECT_EQ(grid->TopRow(), 2);
  Wheel(grid->viewport(), -1);
  EXPECT_EQ(grid->TopRow(), 3);
  // More notches than there are rows, to reach the end. With 10 visible rows the top row stops at
  // 30, and rows 30 to 39 fill the view.
  for (int i = 0; i < 60; ++i) Wheel(grid->viewport(), -1);
  EXPECT_EQ(grid->TopRow(), 40 - visible);
  // rowAt counts data rows from 0 without the header row, so grid row 39 is 38 here.
  EXPECT_EQ(grid->rowAt(grid->viewport()->height() - 1), 38);  // the last row shows
  Wheel(grid->viewport(), 1);
  EXPECT_EQ(grid->TopRow(), 40 - visible - 3);
  for (int i = 0; i < 30; ++i) Wheel(grid->viewport(), 1);
  EXPECT_EQ(grid->TopRow(), 1);
}

TEST_F(SortGridEditingTest, MakeCellVisibleBringsColumnIntoView) {
  grid->SetColCount(12);
  // Twelve columns of 60 make 720 pixels, wider than the 420 pixel window, so there is something
  // to scroll.
  for (int col = 0; col < 12; ++col) grid->SetColWidths(col, 60);
  QApplication::processEvents();
  grid->MakeCellVisible(9, 1);
  const int left = grid->LeftCol();
  EXPECT_LT(9, left + grid->VisibleColCount());
  EXPECT_GE(9, left);
  // The smallest step: one column less and it would be out of view.
  const int fits = grid->viewport()->width() / 60;
  // With room for 6 whole columns, left is 9 - 6 + 1 = 4, and columns 4 to 9 are in view.
  EXPECT_EQ(left, 9 - fits + 1);
  // Column 2 now lies to the left of the view, and the smallest step back makes it the first
  // column.
  grid->MakeCellVisible(2, 1);
  EXPECT_EQ(grid->LeftCol(), 2);
}

TEST_F(SortGridEditingTest, LastColumnFillsTheWidth) {
  EXPECT_EQ(grid->ColWidths(1), grid->viewport()->width() - 120);
  window.resize(520, 220);
  QApplication::processEvents();
  EXPECT_EQ(grid->ColWidths(1), grid->viewport()->width() - 120);
  EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);
  // A last column not wholly in view keeps its width.
  grid->SetColWidths(0, 2000);
  // Read after column 0 has pushed the last column out of view; this is the width that the resize
  // must leave alone.
  const int last = grid->ColWidths(1);
  window.resize(480, 220);
  QApplication::processEvents();
  EXPECT_EQ(grid->ColWidths(1), last);
}

// Rows enough for a vertical scroll bar narrow the view: the filled last
// column gives the room back instead of scrolling sideways by one step, and
// takes it again when the scroll bar goes.
TEST_F(SortGridEditingTest, AVerticalScrollBarTakesItsRoomFromTheFilledColumn) {
  ASSERT_FALSE(grid->verticalScrollBar()->isVisible());
  const int wide = grid->viewport()->width();
  grid->SetRowCount(40);
  // The scroll bar narrows the viewport, which in turn resizes the column, so one round of events
  // may not settle it.
  for (int k = 0; k < 5; ++k) QApplication::processEvents();
  ASSERT_TRUE(grid->verticalScrollBar()->isVisible());
  ASSERT_LT(grid->viewport()->width(), wide);
  EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);
  EXPECT_EQ(grid->ColWidths(1), grid->viewport()->width() - 120);
  grid->SetRowCount(4);
  for (int k = 0; k < 5; ++k) QApplication::processEvents();
  ASSERT_FALSE(grid->verticalScrollBar()->isVisible());
  EXPECT_EQ(grid->ColWidths(1), wide - 120);
}

}  // namespace
}  // namespace malvexa::shell

namespace malvexa::shell {
namespace {

TEST(SortGridInDialog, EnterInEditorEndsTheEditNotTheDialog) {
  QDialog dialog;
  auto* layout = new QHBoxLayout(&dialog);
  ScriptedPrompt prompt;
  auto* grid = new TSortGrid(prompt);
  auto* ok = new QPushButton("OK");
  // A default button is what Enter triggers in a dialog, so an Enter that got past the editor
  // would accept the dialog.
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  layout->addWidget(grid);
  layout->addWidget(ok);
  grid->SetColCount(2);
  grid->SetRowCount(3);
  grid->SetEditing(true);
  dialog.show();
  QApplication::setActiveWindow(&dialog);
  QApplication::processEvents();
  grid->setFocus();
  grid->SetCurrentCell(1, 1);
  KeyClick(grid, Qt::Key_F2);
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  editor->setText("4");
  KeyClick(editor, Qt::Key_Return, "\r");
  QApplication::processEvents();
  EXPECT_EQ(grid->Cells(1, 1), "4");
  // A rejected dialog also has result 0, hence the check below that it is still visible.
  EXPECT_EQ(dialog.result(), 0);
  EXPECT_TRUE(dialog.isVisible());
  // Without an editor, Enter is the dialog's.
  KeyClick(grid, Qt::Key_Return, "\r");
  QApplication::processEvents();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

}  // namespace
}  // namespace malvexa::shell
