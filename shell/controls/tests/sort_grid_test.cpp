/*
 * Exercises TSortGrid through its calls, delivered mouse and key events, and grabbed pixels,
 * covering check boxes, hidden rows, header shortening, updates, size changes and index limits.
 * The fixture shows a small grid whose format handler turns column 0 into check boxes; toggles are
 * logged in checked_calls and messages are collected in prompt.informed. Cells are addressed as
 * (col, row) with row 0 the header, whereas the view's own functions count data rows from 0, so
 * the helpers subtract one. Picture tests compare whole images or count pixels by colour or
 * darkness, with the expected header text worked out separately.
 */
#include "shell/controls/sort_grid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>

#include <string>
#include <vector>

#include "shell/controls/tests/grid_events.h"
#include "shell/session/shell_helpers.h"
#include "shell/session/test_support/scripted_prompt.h"

namespace malvexa::shell {
namespace {

using testing::KeyClick;
using testing::KeyPress;
using testing::KeyRelease;
using testing::MouseClick;
using testing::MousePress;
using testing::MouseRelease;
using testing::ScriptedPrompt;

// One call of OnSetChecked, with the new state; checked_calls keeps them in order, so its size is
// the number of toggles.
struct SetCheckedCall {
  int col;
  int row;
  bool state;
};

// A shown grid as the dialogs build one: a header row, a check-box column 0
// below the header, a name column and a value column.
class SortGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    grid.resize(320, 200);
    grid.SetDefaultRowHeight(18);
    grid.SetColCount(3);
    grid.SetRowCount(5);
    grid.SetColWidths(0, 18);
    grid.SetColWidths(1, 120);
    grid.SetColWidths(2, 80);
    grid.SetCells(0, 0, "");
    grid.SetCells(1, 0, "Name");
    grid.SetCells(2, 0, "Value");
    for (int row = 1; row < 5; ++row) grid.SetCells(1, row, QString("effect %1").arg(row));
    grid.OnGetCellFormat = [](int col, int row, TFormatOptions&, bool& check_box) {
      // The row test keeps (0, 0) an ordinary header cell although it stands in the check box
      // column.
      check_box = col == 0 && row > 0;
    };
    grid.OnSetChecked = [this](int col, int row, bool state) { checked_calls.push_back({col, row, state}); };
    grid.show();
    // Lays the grid out, so that the cell positions used for clicks and pictures are valid.
    QApplication::processEvents();
    // Messages given while the grid was being built are not part of a test.
    prompt.informed.clear();
  }

  // The centre of a cell in viewport coordinates.
  QPoint CellCentre(int col, int row) const {
    // With the fixture's sizes and no scrolling, cell (1, 3) has its centre at x = 18 + 60 = 78
    // and y = 36 + 9 = 45: grid row 3 is row 2 for the view.
    return {grid.columnViewportPosition(col) + grid.columnWidth(col) / 2,
            grid.rowViewportPosition(row - 1) + grid.rowHeight(row - 1) / 2};
  }

  // Renders just this cell's part of the viewport. The cell must be scrolled into view, since the
  // positions are relative to the viewport.
  QImage CellImage(int col, int row) {
    const QRect rect(grid.columnViewportPosition(col), grid.rowViewportPosition(row - 1), grid.columnWidth(col),
                     grid.rowHeight(row - 1));
    return grid.viewport()->grab(rect).toImage();
  }

  // Declared before the grid, which is constructed with it; members are built in order of
  // declaration and destroyed in reverse.
  ScriptedPrompt prompt;
  TSortGrid grid{prompt};
  std::vector<SetCheckedCall> checked_calls;
};

// Compares whole pixel values, alpha included, so the colour must be an opaque one. An image
// without pixels counts as uniform.
bool IsUniform(const QImage& image, QRgb colour) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) != colour) return false;
    }
  }
  return true;
}

// Counts exact matches only; the blended shades at an antialiased edge are left out, unlike in
// CountDark.
int CountPixels(const QImage& image, QRgb colour) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) == colour ? 1 : 0;
  }
  return count;
}

// Text pixels: dark ones, whatever the antialiasing.
int CountDark(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) count += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
  }
  return count;
}

// ---- check boxes ------------------------------------------------------------

TEST_F(SortGridTest, OnlyTheExactTextTrueIsChecked) {
  struct Case {
    const char* text;
    bool checked;
  };
  // All cases write to the same cell, so each also shows that the state follows the present text
  // and not the one before it.
  const Case cases[] = {{"true", true}, {"True", false}, {"TRUE", false}, {"", false}, {"1", false}, {" true", false}};
  for (const Case& c : cases) {
    grid.SetCells(0, 2, c.text);
    EXPECT_EQ(grid.GetChecked(0, 2), c.checked) << c.text;
  }
}

// "True" counts as unchecked, so the first toggle checks the box and rewrites the text as "true".
// The second unchecks it and writes an empty text, not "false".
TEST_F(SortGridTest, ToggleOfTrueInOtherCaseWritesTrue) {
  grid.SetCells(0, 2, "True");
  grid.SetChecked(0, 2, !grid.GetChecked(0, 2));
  EXPECT_EQ(grid.Cells(0, 2), "true");
  grid.SetChecked(0, 2, !grid.GetChecked(0, 2));
  EXPECT_EQ(grid.Cells(0, 2), "");
  ASSERT_EQ(checked_calls.size(), 2u);
  EXPECT_TRUE(checked_calls[0].state);
  EXPECT_FALSE(checked_calls[1].state);
  EXPECT_EQ(checked_calls[1].col, 0);
  EXPECT_EQ(checked_calls[1].row, 2);
}

// SetChecked acts only where the format handler reports a check box; a text cell and the header
// get neither a new text nor an event.
TEST_F(SortGridTest, SetCheckedOnTextCellOrHeaderChangesNothing) {
  grid.SetChecked(1, 2, true);
  grid.SetChecked(0, 0, true);
  EXPECT_EQ(grid.Cells(1, 2), "effect 2");
  EXPECT_EQ(grid.Cells(0, 0), "");
  EXPECT_TRUE(checked_calls.empty());
  EXPECT_FALSE(grid.GetChecked(1, 2));
}

TEST_F(SortGridTest, WithoutFormatHandlerNoCellIsCheckBox) {
  grid.OnGetCellFormat = nullptr;
  grid.SetCells(0, 1, "true");
  EXPECT_FALSE(grid.GetChecked(0, 1));
  // On a check box this would write an empty text, so the unchanged "true" shows that the call was
  // ignored.
  grid.SetChecked(0, 1, false);
  EXPECT_EQ(grid.Cells(0, 1), "true");
}

TEST_F(SortGridTest, CheckedPictureOnlyForExactTrue) {
  grid.SetCurrentCell(1, 1);  // rows 2 to 4 are not highlighted
  grid.SetCells(0, 2, "true");
  grid.SetCells(0, 3, "True");
  grid.SetCells(0, 4, "");
  const QImage checked = CellImage(0, 2);
  const QImage other_case = CellImage(0, 3);
  const QImage empty = CellImage(0, 4);
  // Equal pictures mean that "True" gives a plain empty box: neither a tick nor the text itself is
  // drawn.
  EXPECT_EQ(other_case, empty);
  EXPECT_NE(checked, empty);
  // The tick is black on the white face; the empty box has no black.
  EXPECT_GE(CountPixels(checked, qRgb(0, 0, 0)), 15);
  EXPECT_EQ(CountPixels(empty, qRgb(0, 0, 0)), 0);
  EXPECT_GT(CountPixels(empty, qRgb(255, 255, 255)), 30);
}

TEST_F(SortGridTest, ClickOnCheckBoxToggles) {
  MouseClick(grid.viewport(), CellCentre(0, 3));
  EXPECT_EQ(grid.Cells(0, 3), "true");
  // The right button toggles just as the left one does, so the second click clears the box again.
  MouseClick(grid.viewport(), CellCentre(0, 3), Qt::RightButton);
  EXPECT_EQ(grid.Cells(0, 3), "");
  ASSERT_EQ(checked_calls.size(), 2u);
  EXPECT_EQ(checked_calls[0].row, 3);
}

// A toggle needs press and release on the same check box. Tried here are a drag from one box to
// another, a drag from a text cell onto a box, and a whole click on a text cell.
TEST_F(SortGridTest, PressAndReleaseOnDifferentCellsDoNotToggle) {
  MousePress(grid.viewport(), CellCentre(0, 2));
  MouseRelease(grid.viewport(), CellCentre(0, 3));
  MousePress(grid.viewport(), CellCentre(1, 2));
  MouseRelease(grid.viewport(), CellCentre(0, 2));
  EXPECT_EQ(grid.Cells(0, 2), "");
  EXPECT_EQ(grid.Cells(0, 3), "");
  MouseClick(grid.viewport(), CellCentre(1, 2));
  EXPECT_EQ(grid.Cells(1, 2), "effect 2");
  EXPECT_TRUE(checked_calls.empty());
}

TEST_F(SortGridTest, DoubleClickTogglesTwice) {
  const QPoint point = CellCentre(0, 2);
  MouseClick(grid.viewport(), point);
  // In a double click the second press arrives as this event type instead of a plain press,
  // followed by its own release. It must count as a press, or the box would stay checked after one
  // toggle.
  QMouseEvent dbl(QEvent::MouseButtonDblClick, point, grid.viewport()->mapToGlobal(point), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(grid.viewport(), &dbl);
  MouseRelease(grid.viewport(), point);
  EXPECT_EQ(grid.Cells(0, 2), "");
  EXPECT_EQ(checked_calls.size(), 2u);
}

TEST_F(SortGridTest, SpaceReleaseTogglesCurrentCheckBox) {
  // With editing on, Space could open an editor; the test makes sure that a check box cell toggles
  // instead.
  grid.SetEditing(true);
  grid.SetCurrentCell(0, 2);
  KeyClick(&grid, Qt::Key_Space, " ");
  EXPECT_EQ(grid.Cells(0, 2), "true");
  // Held down: the repeated releases do not toggle.
  QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ", true);
  QApplication::sendEvent(&grid, &repeat);
  EXPECT_EQ(grid.Cells(0, 2), "true");
  EXPECT_FALSE(grid.EditorMode());  // no editor on a check box
  grid.SetCurrentCell(1, 2);
  // A release on a text cell must neither change its text nor be reported, so the count stays at
  // one.
  KeyRelease(&grid, Qt::Key_Space, " ");
  EXPECT_EQ(grid.Cells(1, 2), "effect 2");
  EXPECT_EQ(checked_calls.size(), 1u);
}

// ---- hidden rows and header -------------------------------------------------

TEST_F(SortGridTest, HideRowsBlanksDataAndKeepsHeader) {
  grid.SetCells(0, 2, "true");
  grid.SetCurrentCell(1, 3);
  grid.SetHideRows(true);
  EXPECT_TRUE(grid.HideRows());
  // Hiding also moves the current cell, from row 3 to the first data row.
  EXPECT_EQ(grid.Row(), 1);
  const QRgb base = grid.palette().color(QPalette::Base).rgb();
  // The whole viewport must have the base colour, so no text, check box or highlight of the
  // current cell may remain.
  EXPECT_TRUE(IsUniform(grid.viewport()->grab().toImage(), base));
  const QImage header = grid.horizontalHeader()->grab().toImage();
  EXPECT_GT(CountDark(header), 10);
  grid.SetHideRows(false);
  EXPECT_FALSE(IsUniform(grid.viewport()->grab().toImage(), base));
}

// The longest prefix whose text with ".." fits in width - 1 pixels, at most
// two characters shorter than the text, and never fewer than one.
QString ExpectedHeader(const QFontMetrics& metrics, const QString& text, int width) {
  if (metrics.horizontalAdvance(text) <= width - 1) return text;
  // The dots replace at least two characters: for "Covariates" the first try is "Covariat..", then
  // "Covaria.." and so on down to "C..". The text must have three characters or more, since for
  // "Ab" this function gives "A.." where the grid gives "..".
  for (int keep = text.size() - 2; keep >= 1; --keep) {
    const QString candidate = text.left(keep) + "..";
    if (metrics.horizontalAdvance(candidate) <= width - 1) return candidate;
  }
  return text.left(1) + "..";
}

TEST_F(SortGridTest, HeaderShortenedToLongestFittingPrefix) {
  const QFontMetrics metrics(grid.horizontalHeader()->font());
  // Measured at run time, so that the two border cases below hold whatever font is in use. The
  // limit is width - 1, which is why the text needs its own width plus one to stay whole.
  const int covariates = metrics.horizontalAdvance("Covariates");
  struct Case {
    const char* text;
    int width;
  };
  const Case cases[] = {{"Covariates", 30},
                        {"Covariates", covariates + 1},  // fits exactly
                        {"Covariates", covariates},      // one pixel short
                        {"Covariates", 3},               // nothing fits
                        {"Behaviour variables", 60}};
  for (const Case& c : cases) {
    const QString shortened = grid.ShortenedHeader(c.text, c.width);
    EXPECT_EQ(shortened, ExpectedHeader(metrics, c.text, c.width)) << c.text << " " << c.width;
    // One character and two dots make three, the least that a longer text is cut down to.
    EXPECT_GE(shortened.size(), std::min<qsizetype>(3, QString(c.text).size()));
  }
  const QString in_30 = grid.ShortenedHeader("Covariates", 30);
  EXPECT_TRUE(in_30.endsWith("..")) << in_30.toStdString();
  EXPECT_LT(in_30.size(), 10);
  EXPECT_EQ(grid.ShortenedHeader("Covariates", covariates + 1), "Covariates");
  // Two characters that do not fit: both become dots; one is left alone.
  EXPECT_EQ(grid.ShortenedHeader("Ab", 2), "..");
  EXPECT_EQ(grid.ShortenedHeader("W", 1), "W");
}

// Dark pixels of a text drawn by hand at the header's text place, on white.
QImage TextMask(const QFont& font, const QString& text, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  // A new QImage has undefined contents, so the background must be filled before anything is
  // counted.
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(Qt::black);
  // drawText takes the baseline, so adding the ascent to 2 puts the top of the text line two
  // pixels down.
  painter.drawText(QPoint(2, 2 + QFontMetrics(font).ascent()), text);
  return image;
}

// Counts the pixels that are dark in one image and not in the other, so small differences in shade
// do not matter. The loops follow the size of a; b must be at least as large.
int MaskDifference(const QImage& a, const QImage& b) {
  int differing = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      differing += (qGray(a.pixel(x, y)) < 100) != (qGray(b.pixel(x, y)) < 100) ? 1 : 0;
    }
  }
  return differing;
}

TEST_F(SortGridTest, HeaderDrawsShortenedText) {
  grid.SetCells(1, 0, "Covariates");
  grid.SetColWidths(1, 30);
  QApplication::processEvents();
  QHeaderView* header = grid.horizontalHeader();
  const QRect section(header->sectionViewportPosition(1), 0, 30, header->height());
  // Converted to the format of the masks, so that the images are compared on equal terms.
  const QImage drawn = header->viewport()->grab(section).toImage().convertToFormat(QImage::Format_RGB32);
  const QImage shortened = TextMask(header->font(), grid.ShortenedHeader("Covariates", 30), drawn.size());
  const QImage whole = TextMask(header->font(), "Covariates", drawn.size());
  // Guards against a mask with no visible text, which would match a blank header.
  ASSERT_GT(CountDark(shortened), 10);
  EXPECT_LE(MaskDifference(drawn, shortened), 4);
  // The counter-check: the full text must differ clearly from what was drawn, or the tolerance of
  // 4 above would prove nothing.
  EXPECT_GT(MaskDifference(drawn, whole), 10);
}

// ---- update state -----------------------------------------------------------

TEST_F(SortGridTest, UpdateDisablesBlanksAndShowsHourglass) {
  grid.BeginUpdate();
  EXPECT_TRUE(grid.NowUpdating());
  EXPECT_FALSE(grid.isEnabled());
  // Asserted because the next line uses the pointer, which is null when no override cursor is set.
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  const QRgb base = grid.palette().color(QPalette::Base).rgb();
  EXPECT_TRUE(IsUniform(grid.viewport()->grab().toImage(), base));
  grid.EndUpdate();
  EXPECT_FALSE(grid.NowUpdating());
  EXPECT_TRUE(grid.isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Updates do not nest: one EndUpdate ends them however many were begun. Qt stacks override
// cursors, so a cursor pushed by each BeginUpdate would leave one behind here.
TEST_F(SortGridTest, TwoBeginUpdatesEndedByOneEndUpdate) {
  grid.BeginUpdate();
  grid.BeginUpdate();
  grid.EndUpdate();
  EXPECT_FALSE(grid.NowUpdating());
  EXPECT_TRUE(grid.isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // A second EndUpdate does what the first did and leaves no cursor behind.
  grid.EndUpdate();
  EXPECT_TRUE(grid.isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(SortGridTest, RowCountChangeInsideUpdateIsSizedAtEndUpdate) {
  grid.SetRowCount(20);
  std::vector<std::pair<int, int>> size_changes;
  // Set after the change to 20 rows, so that only the change inside the update can be logged.
  grid.OnSizeChanged = [&](int cols, int rows) { size_changes.emplace_back(cols, rows); };
  grid.SetCurrentCell(1, 15);
  grid.BeginUpdate();
  grid.SetRowCount(3);
  EXPECT_EQ(grid.RowCount(), 3);
  EXPECT_TRUE(size_changes.empty());
  grid.EndUpdate();
  ASSERT_EQ(size_changes.size(), 1u);
  EXPECT_EQ(size_changes[0], std::make_pair(3, 3));  // the counts of now as the old ones
  // Row 15 is gone. With three rows, header included, the current row must end up at 1 or 2.
  EXPECT_LE(grid.Row(), 2);
  EXPECT_GE(grid.Row(), 1);
}

TEST_F(SortGridTest, RowCountChangeOutsideUpdateGoesToFirstCell) {
  std::vector<std::pair<int, int>> size_changes;
  grid.OnSizeChanged = [&](int cols, int rows) { size_changes.emplace_back(cols, rows); };
  grid.SetCurrentCell(2, 4);
  grid.SetRowCount(8);
  ASSERT_EQ(size_changes.size(), 1u);
  // The event carries the counts from before the change: 3 columns and 5 rows, although there are
  // now 8.
  EXPECT_EQ(size_changes[0], std::make_pair(3, 5));
  EXPECT_EQ(grid.Col(), 0);
  EXPECT_EQ(grid.Row(), 1);
  grid.SetRowCount(8);  // no change, no event
  EXPECT_EQ(size_changes.size(), 1u);
  EXPECT_TRUE(prompt.informed.empty());
}

TEST_F(SortGridTest, RowsizeTooSmall) {
  // One row is the header alone. The count is still accepted, and the message only reports it.
  grid.SetRowCount(1);
  EXPECT_EQ(grid.RowCount(), 1);
  EXPECT_EQ(prompt.informed, std::vector<std::string>{"Rowsize too small"});
  grid.SetRowCount(4);
  prompt.informed.clear();
  grid.BeginUpdate();
  grid.SetRowCount(1);
  // During an update the message waits, like the size event, and comes once with EndUpdate.
  EXPECT_TRUE(prompt.informed.empty());
  grid.EndUpdate();
  EXPECT_EQ(prompt.informed, std::vector<std::string>{"Rowsize too small"});
  EXPECT_EQ(grid.Cells(1, 0), "Name");
}

TEST_F(SortGridTest, ClearAllOnFortyRows) {
  grid.SetRowCount(40);
  for (int row = 1; row < 40; ++row) {
    grid.SetCells(0, row, "true");
    grid.SetCells(1, row, QString("a long effect name %1").arg(row));
  }
  grid.SetCells(0, 0, "");
  // The current cell is far below the rows that remain, so ClearAll has to bring it back to row 1.
  grid.SetCurrentCell(1, 30);
  QApplication::processEvents();  // the scroll bar of 40 rows is in place
  grid.ClearAll();
  // The header and one blank data row remain, which is enough to avoid the "Rowsize too small"
  // message.
  EXPECT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(grid.Row(), 1);
  for (int col = 0; col < 3; ++col) EXPECT_EQ(grid.Cells(col, 1), "") << col;
  EXPECT_EQ(grid.Cells(1, 0), "Name");
  EXPECT_EQ(grid.Cells(2, 0), "Value");
  const QFontMetrics header(grid.horizontalHeader()->font());
  const QFontMetrics cells(grid.font());
  // Column 0 has no header text and gets the width of "xx". The others get their header text
  // measured in the header's font plus an "X" in the font of the cells.
  EXPECT_EQ(grid.ColWidths(0), cells.horizontalAdvance("xx"));
  EXPECT_EQ(grid.ColWidths(1), header.horizontalAdvance("Name") + cells.horizontalAdvance("X"));
  EXPECT_EQ(grid.ColWidths(2), header.horizontalAdvance("Value") + cells.horizontalAdvance("X"));
  EXPECT_FALSE(grid.NowUpdating());
  EXPECT_TRUE(grid.isEnabled());
  EXPECT_TRUE(prompt.informed.empty());
}

// ---- indexes ----------------------------------------------------------------

TEST_F(SortGridTest, IndexesOutsideTheGrid) {
  // One below the first column, one past the last, and one far outside. The error is caught by
  // hand because its text is checked too.
  for (int col : {-1, 3, 10}) {
    try {
      grid.SetColWidths(col, 40);
      ADD_FAILURE() << "no error for column " << col;
    } catch (const ShellError& error) {
      EXPECT_STREQ(error.what(), "Grid index out of range");
    }
  }
  EXPECT_THROW(grid.SetCells(3, 1, "x"), ShellError);
  EXPECT_THROW(grid.SetCells(0, 5, "x"), ShellError);
  // Reading outside the grid gives an empty text, whereas writing there throws.
  EXPECT_EQ(grid.Cells(0, 5), "");
  EXPECT_EQ(grid.Cells(-1, 1), "");
  EXPECT_NO_THROW(grid.SetColWidths(2, 40));
}

TEST(SortGridDefaults, NewGridHasPlatformCountsAndHeaderRow) {
  ScriptedPrompt prompt;
  TSortGrid grid(prompt);
  EXPECT_EQ(grid.ColCount(), 5);
  EXPECT_EQ(grid.RowCount(), 5);
  EXPECT_EQ(grid.ColWidths(0), 64);
  EXPECT_EQ(grid.DefaultRowHeight(), 24);
  EXPECT_FALSE(grid.NowUpdating());
  EXPECT_FALSE(grid.HideRows());
  EXPECT_EQ(grid.Row(), 1);
  EXPECT_EQ(grid.Cells(0, 0), "");
  // A column count of 0 is raised to 1, so the grid keeps at least one column.
  grid.SetColCount(0);
  EXPECT_EQ(grid.ColCount(), 1);
}

}  // namespace
}  // namespace malvexa::shell
