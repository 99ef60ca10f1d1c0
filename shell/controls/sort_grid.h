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
  // from 1; ColCount and RowCount count the header row too.
  int ColCount() const;
  int RowCount() const;
  void SetColCount(int count);
  void SetRowCount(int count);
  QString Cells(int col, int row) const;
  void SetCells(int col, int row, const QString& text);
  int ColWidths(int col) const;
  void SetColWidths(int col, int width);
  void SetDefaultRowHeight(int height);
  int Col() const;  // the current cell
  int Row() const;
  void SetCurrentCell(int col, int row);
  // Whether cells may be edited (goEditing).
  void SetEditing(bool editing);

  // The owner's format of a cell; check_box true makes it a check-box cell.
  std::function<void(int col, int row, TFormatOptions& format, bool& check_box)> OnGetCellFormat;
  // An edited cell's new text: the handler may change new_value or refuse
  // it (valid false), which restores the old text.
  std::function<void(int col, int row, const QString& old_value, QString& new_value, bool& valid)> OnCellValidate;
  std::function<void(int col, int row, bool state)> OnSetChecked;

  bool GetChecked(int col, int row) const;
  void SetChecked(int col, int row, bool state);
  bool IsCheckBox(int col, int row) const;

  bool HideRows() const;
  void SetHideRows(bool hide);

  void BeginUpdate();
  void EndUpdate();
  bool NowUpdating() const;

  // Empties the data rows, leaves one, and sizes every column to its texts.
  void ClearAll();
  void AutoSizeColumn(int col);

  // The header text as drawn in a column of the given width: shortened to
  // end in ".." when it does not fit.
  QString ShortenedHeader(const QString& text, int width) const;

 private:
  struct Private;
  Private* d_;
};

}  // namespace malvexa::shell
