// Being written: the first plain form, for the dialogs to build on.
#include "shell/controls/sort_grid.h"

#include <QHeaderView>

namespace malvexa::shell {

struct TSortGrid::Private {
  Prompt* prompt = nullptr;
  bool hide_rows = false;
  bool updating = false;
};

TSortGrid::TSortGrid(Prompt& prompt, QWidget* parent) : QTableWidget(parent), d_(new Private) {
  d_->prompt = &prompt;
  verticalHeader()->hide();
}

TSortGrid::~TSortGrid() { delete d_; }

int TSortGrid::ColCount() const { return columnCount(); }
int TSortGrid::RowCount() const { return rowCount() + 1; }
void TSortGrid::SetColCount(int count) { setColumnCount(count); }
void TSortGrid::SetRowCount(int count) { setRowCount(count > 1 ? count - 1 : 0); }

QString TSortGrid::Cells(int col, int row) const {
  const QTableWidgetItem* it = row == 0 ? horizontalHeaderItem(col) : item(row - 1, col);
  return it ? it->text() : QString();
}

void TSortGrid::SetCells(int col, int row, const QString& text) {
  if (row == 0) {
    setHorizontalHeaderItem(col, new QTableWidgetItem(text));
  } else {
    setItem(row - 1, col, new QTableWidgetItem(text));
  }
}

int TSortGrid::ColWidths(int col) const { return columnWidth(col); }
void TSortGrid::SetColWidths(int col, int width) { setColumnWidth(col, width); }
void TSortGrid::SetDefaultRowHeight(int height) { verticalHeader()->setDefaultSectionSize(height); }
int TSortGrid::Col() const { return currentColumn(); }
int TSortGrid::Row() const { return currentRow() + 1; }
void TSortGrid::SetCurrentCell(int col, int row) { setCurrentCell(row - 1, col); }
void TSortGrid::SetEditing(bool editing) {
  setEditTriggers(editing ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
}

bool TSortGrid::IsCheckBox(int col, int row) const {
  if (!OnGetCellFormat || row == 0) return false;
  TFormatOptions format;
  bool check_box = false;
  OnGetCellFormat(col, row, format, check_box);
  return check_box;
}

bool TSortGrid::GetChecked(int col, int row) const { return IsCheckBox(col, row) && Cells(col, row) == "true"; }

void TSortGrid::SetChecked(int col, int row, bool state) {
  if (!IsCheckBox(col, row)) return;
  SetCells(col, row, state ? "true" : "");
  if (OnSetChecked) OnSetChecked(col, row, state);
}

bool TSortGrid::HideRows() const { return d_->hide_rows; }
void TSortGrid::SetHideRows(bool hide) { d_->hide_rows = hide; }
void TSortGrid::BeginUpdate() { d_->updating = true; }
void TSortGrid::EndUpdate() { d_->updating = false; }
bool TSortGrid::NowUpdating() const { return d_->updating; }

void TSortGrid::ClearAll() { SetRowCount(2); for (int c = 0; c < ColCount(); ++c) SetCells(c, 1, QString()); }
void TSortGrid::AutoSizeColumn(int col) { resizeColumnToContents(col); }
QString TSortGrid::ShortenedHeader(const QString& text, int) const { return text; }

}  // namespace malvexa::shell
