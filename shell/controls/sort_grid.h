// The grid of the model settings dialogs: a string grid whose first row is
// its header, whose owner says per cell whether it is a check box (a check
// box's text is "true" when checked, empty when not), with hidden rows,
// header texts shortened to fit, validation of edited cells, and an update
// state during which it neither paints nor takes input.
#pragma once

#include <QColor>
#include <QString>
#include <QTableWidget>

#include <functional>

#include "shell/session/prompt.h"

namespace malvexa::shell {

enum class TVertAlignment { kTop, kBottom, kMiddle };

// What the owner may set for one cell before it is drawn.
struct TFormatOptions {
  QColor brush;
  QColor font_color;
  Qt::Alignment alignment_horz = Qt::AlignLeft;
  TVertAlignment alignment_vert = TVertAlignment::kTop;
  bool NoText = false;
};

class TSortGrid : public QTableWidget {
 public:
  // Messages ("Rowsize too small") go through the prompt.
  explicit TSortGrid(Prompt& prompt, QWidget* parent = nullptr);
  ~TSortGrid() override;

  // Cells as the dialogs address them: row 0 is the header row, data rows
  // from 1; ColCount and RowCount count the header row too. A new grid has
  // 5 columns of 64 pixels and 5 rows of 24. Counts below 1 read as 1.
  // Writing a cell or a column width outside the grid throws ShellError
  // "Grid index out of range"; reading a cell outside it gives "".
  int ColCount() const;
  int RowCount() const;
  void SetColCount(int count);
  void SetRowCount(int count);
  QString Cells(int col, int row) const;
  void SetCells(int col, int row, const QString& text);
  int ColWidths(int col) const;
  void SetColWidths(int col, int width);
  void SetDefaultRowHeight(int height);
  int DefaultRowHeight() const;
  int Col() const;  // the current cell
  int Row() const;
  void SetCurrentCell(int col, int row);
  // Whether cells may be edited (goEditing): an edit starts by typing, F2,
  // a double-click or a click on the current cell; check-box cells never
  // open an editor. EditorMode: whether a cell's editor is open now.
  void SetEditing(bool editing);
  bool EditorMode() const;

  // The owner's format of a cell, asked before drawing, toggling and
  // editing it; check_box true makes it a check-box cell (data rows only:
  // the header row never is one).
  std::function<void(int col, int row, TFormatOptions& format, bool& check_box)> OnGetCellFormat;
  // An edited cell's new text: the handler may change new_value or refuse
  // it (valid false), which restores the old text.
  std::function<void(int col, int row, const QString& old_value, QString& new_value, bool& valid)> OnCellValidate;
  std::function<void(int col, int row, bool state)> OnSetChecked;
  // After a change of ColCount or RowCount (at EndUpdate for changes made
  // while updating, with the counts of that moment as the old ones).
  std::function<void(int old_col_count, int old_row_count)> OnSizeChanged;

  bool GetChecked(int col, int row) const;
  void SetChecked(int col, int row, bool state);
  bool IsCheckBox(int col, int row) const;

  bool HideRows() const;
  void SetHideRows(bool hide);

  // No nesting count: the first EndUpdate ends any number of BeginUpdates.
  void BeginUpdate();
  void EndUpdate();
  bool NowUpdating() const;

  // Empties the data rows, leaves one, and sizes every column to its texts.
  void ClearAll();
  void AutoSizeColumn(int col);

  // The header text as drawn in a column of the given width: shortened to
  // end in ".." when it does not fit.
  QString ShortenedHeader(const QString& text, int width) const;

  // Scrolling as the dialogs' grids do it: the first data row and column in
  // view, how many data rows and columns are wholly in view from there, and
  // bringing a cell into view.
  int TopRow() const;
  int LeftCol() const;
  int VisibleRowCount() const;
  int VisibleColCount() const;
  void MakeCellVisible(int col, int row);

  using QTableWidget::edit;  // the view's edit(index), beside the override below

  // A letter typed while no editor opens makes the next data row whose
  // first column starts with it current, from the current row round.
  void keyboardSearch(const QString& search) override;

 protected:
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  struct Private;
  friend class SortGridDelegate;
  friend class SortGridHeader;

  void SizeChanged(int old_col_count, int old_row_count);
  // The last column widened to the grid's width when it is wholly in view.
  void FillLastColumn();
  void GotoCell(int col, int row);
  void RecordDownCell(const QPoint& point);
  TFormatOptions FetchCellFormat(int col, int row, bool& check_box) const;
  const QPixmap& CheckPicture(bool checked) const;
  // Grid column and row under a viewport point, -1 when none.
  int ColumnUnder(const QPoint& point) const;
  int RowUnder(const QPoint& point) const;

  Private* d_;
};

}  // namespace malvexa::shell
