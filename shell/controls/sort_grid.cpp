#include "shell/controls/sort_grid.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

#include "shell/controls/sort_grid_parts.h"
#include "shell/session/shell_helpers.h"

namespace malvexa::shell {

namespace {
constexpr int kDefaultColCount = 5;
constexpr int kDefaultRowCount = 5;
constexpr int kDefaultColWidth = 64;
constexpr int kDefaultRowHeight = 24;
const char* const kIndexOutOfRange = "Grid index out of range";
}  // namespace

struct TSortGrid::Private {
  Prompt* prompt = nullptr;
  bool hide_rows = false;
  bool updating = false;
  // The hourglass this grid put up, taken down once by EndUpdate whatever
  // the number of BeginUpdates.
  bool cursor_set = false;
  bool had_focus = false;
  int default_row_height = kDefaultRowHeight;
  // The cell under the last mouse press, a click toggles a check box only
  // when released on the same cell.
  int down_col = -1;
  int down_row = -1;
  // The last column as the fill left it, and its width before: a fill that
  // no longer fits is given back.
  int filled_column = -1;
  int filled_width = 0;
  int width_before_fill = 0;
  QPixmap unchecked;
  QPixmap checked;
};

TSortGrid::TSortGrid(Prompt& prompt, QWidget* parent) : QTableWidget(parent), d_(new Private) {
  d_->prompt = &prompt;
  d_->unchecked = CheckBoxPicture(false);
  d_->checked = CheckBoxPicture(true);
  auto* header = new SortGridHeader(*this);
  setHorizontalHeader(header);
  // A double-click on a header border sizes the column to its texts the
  // grid's way, not the view's.
  QObject::disconnect(header, SIGNAL(sectionHandleDoubleClicked(int)), this, SLOT(resizeColumnToContents(int)));
  QObject::connect(header, &QHeaderView::sectionHandleDoubleClicked, this, [this](int col) { AutoSizeColumn(col); });
  header->setDefaultSectionSize(kDefaultColWidth);
  verticalHeader()->hide();
  verticalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  setItemDelegate(new SortGridDelegate(*this));
  setSelectionMode(QAbstractItemView::NoSelection);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
  setWordWrap(false);
  // Tab goes from the grid to the next control of the dialog.
  setTabKeyNavigation(false);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setColumnCount(kDefaultColCount);
  setRowCount(kDefaultRowCount - 1);
  SetDefaultRowHeight(kDefaultRowHeight);
  setCurrentCell(0, 0);
}

TSortGrid::~TSortGrid() {
  // A grid that goes while updating takes its hourglass with it.
  if (d_->cursor_set) QApplication::restoreOverrideCursor();
  delete d_;
}

// ---- cells and sizes --------------------------------------------------------

int TSortGrid::ColCount() const { return columnCount(); }
int TSortGrid::RowCount() const { return rowCount() + 1; }

void TSortGrid::SetColCount(int count) {
  count = std::max(count, 1);
  const int old_col_count = ColCount();
  const int old_row_count = RowCount();
  if (count == old_col_count) return;
  setColumnCount(count);
  if (!d_->updating) SizeChanged(old_col_count, old_row_count);
}

void TSortGrid::SetRowCount(int count) {
  count = std::max(count, 1);
  const int old_col_count = ColCount();
  const int old_row_count = RowCount();
  if (count == old_row_count) return;
  setRowCount(count - 1);
  if (!d_->updating) SizeChanged(old_col_count, old_row_count);
}

QString TSortGrid::Cells(int col, int row) const {
  if (col < 0 || col >= columnCount() || row < 0 || row >= RowCount()) return QString();
  const QTableWidgetItem* it = row == 0 ? horizontalHeaderItem(col) : item(row - 1, col);
  return it ? it->text() : QString();
}

void TSortGrid::SetCells(int col, int row, const QString& text) {
  if (col < 0 || col >= columnCount() || row < 0 || row >= RowCount()) throw ShellError(kIndexOutOfRange);
  QTableWidgetItem* it = row == 0 ? horizontalHeaderItem(col) : item(row - 1, col);
  if (it != nullptr) {
    it->setText(text);
  } else if (row == 0) {
    setHorizontalHeaderItem(col, new QTableWidgetItem(text));
  } else {
    setItem(row - 1, col, new QTableWidgetItem(text));
  }
}

int TSortGrid::ColWidths(int col) const {
  if (col < 0 || col >= columnCount()) return horizontalHeader()->defaultSectionSize();
  return columnWidth(col);
}

void TSortGrid::SetColWidths(int col, int width) {
  if (col < 0 || col >= columnCount()) throw ShellError(kIndexOutOfRange);
  setColumnWidth(col, width);
}

void TSortGrid::SetDefaultRowHeight(int height) {
  d_->default_row_height = height;
  verticalHeader()->setDefaultSectionSize(height);
  for (int r = 0; r < rowCount(); ++r) setRowHeight(r, height);
  horizontalHeader()->updateGeometry();
  updateGeometries();
}

int TSortGrid::DefaultRowHeight() const { return d_->default_row_height; }
int TSortGrid::Col() const { return currentColumn(); }
int TSortGrid::Row() const { return currentRow() + 1; }
void TSortGrid::SetCurrentCell(int col, int row) { setCurrentCell(row - 1, col); }

void TSortGrid::SetEditing(bool editing) {
  setEditTriggers(editing ? QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                                QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                          : QAbstractItemView::NoEditTriggers);
}

bool TSortGrid::EditorMode() const { return state() == QAbstractItemView::EditingState; }

// ---- cell formats and check boxes -------------------------------------------

TFormatOptions TSortGrid::FetchCellFormat(int col, int row, bool& check_box) const {
  TFormatOptions format;
  format.brush = palette().color(row == 0 ? QPalette::Button : QPalette::Base);
  format.font_color = palette().color(row == 0 ? QPalette::ButtonText : QPalette::Text);
  check_box = false;
  if (OnGetCellFormat) OnGetCellFormat(col, row, format, check_box);
  if (row == 0) check_box = false;
  return format;
}

const QPixmap& TSortGrid::CheckPicture(bool checked) const { return checked ? d_->checked : d_->unchecked; }

bool TSortGrid::IsCheckBox(int col, int row) const {
  if (col < 0 || col >= columnCount() || row < 1 || row >= RowCount()) return false;
  bool check_box = false;
  FetchCellFormat(col, row, check_box);
  return check_box;
}

bool TSortGrid::GetChecked(int col, int row) const { return IsCheckBox(col, row) && Cells(col, row) == "true"; }

void TSortGrid::SetChecked(int col, int row, bool state) {
  if (!IsCheckBox(col, row)) return;
  SetCells(col, row, state ? "true" : "");
  viewport()->update(QRect(0, rowViewportPosition(row - 1), viewport()->width(), rowHeight(row - 1)));
  if (OnSetChecked) OnSetChecked(col, row, state);
}

// ---- hidden rows and the update state ---------------------------------------

bool TSortGrid::HideRows() const { return d_->hide_rows; }

void TSortGrid::SetHideRows(bool hide) {
  d_->hide_rows = hide;
  if (RowCount() >= 2) setCurrentCell(0, std::max(Col(), 0));
  viewport()->update();
  horizontalHeader()->viewport()->update();
}

void TSortGrid::BeginUpdate() {
  d_->updating = true;
  if (!d_->cursor_set) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    d_->cursor_set = true;
  }
  // Disabling takes the focus away; the grid takes it back at EndUpdate so
  // that a refresh does not strand the keyboard elsewhere.
  const QWidget* focus = QApplication::focusWidget();
  if (focus != nullptr && (focus == this || isAncestorOf(focus))) d_->had_focus = true;
  setEnabled(false);
}

void TSortGrid::EndUpdate() {
  // The size change of the update, with the counts of now as the old ones;
  // a grid with data rows always has a current cell.
  if (!currentIndex().isValid() && RowCount() >= 2) setCurrentCell(0, 0);
  SizeChanged(ColCount(), RowCount());
  // Columns set while updating: the last one fills the width again once
  // the update's rows and scroll bars are laid out.
  QTimer::singleShot(0, this, [this] { FillLastColumn(); });
  viewport()->update();
  setEnabled(true);
  if (d_->cursor_set) {
    QApplication::restoreOverrideCursor();
    d_->cursor_set = false;
  }
  if (d_->had_focus) {
    d_->had_focus = false;
    setFocus();
  }
  d_->updating = false;
}

bool TSortGrid::NowUpdating() const { return d_->updating; }

void TSortGrid::SizeChanged(int old_col_count, int old_row_count) {
  if (!d_->updating && RowCount() >= 2) GotoCell(0, 1);
  if (RowCount() < 2) d_->prompt->Inform("Rowsize too small");
  if (OnSizeChanged) OnSizeChanged(old_col_count, old_row_count);
}

void TSortGrid::GotoCell(int col, int row) {
  if (RowCount() < 2) return;
  col = std::clamp(col, 0, ColCount() - 1);
  row = std::clamp(row, 1, RowCount() - 1);
  setCurrentCell(row - 1, col);
  viewport()->update();
  MakeCellVisible(col, row);
}

void TSortGrid::ClearAll() {
  BeginUpdate();
  const int col = std::max(Col(), 0);
  clearContents();  // a reset of the view's model: it forgets the current cell
  SetRowCount(2);
  setCurrentCell(0, col);
  for (int c = 0; c < columnCount(); ++c) AutoSizeColumn(c);
  EndUpdate();
}

void TSortGrid::AutoSizeColumn(int col) {
  if (col < 0 || col >= columnCount()) return;
  const QFontMetrics header_metrics = horizontalHeader()->fontMetrics();
  const QFontMetrics metrics = fontMetrics();
  int widest = 0;
  bool any_text = false;
  for (int row = 0; row < RowCount(); ++row) {
    const QString text = Cells(col, row);
    if (text.isEmpty()) continue;
    any_text = true;
    widest = std::max(widest, (row == 0 ? header_metrics : metrics).horizontalAdvance(text));
  }
  setColumnWidth(col, any_text ? widest + metrics.horizontalAdvance("X") : metrics.horizontalAdvance("xx"));
}

QString TSortGrid::ShortenedHeader(const QString& text, int width) const {
  const QFontMetrics metrics = horizontalHeader()->fontMetrics();
  const int available = width - 1;
  if (text.size() < 2 || metrics.horizontalAdvance(text) <= available) return text;
  QString shortened = text.left(text.size() - 2) + "..";
  while (metrics.horizontalAdvance(shortened) > available && shortened.size() > 3) {
    shortened = shortened.left(shortened.size() - 3) + "..";
  }
  return shortened;
}

// ---- scrolling --------------------------------------------------------------

int TSortGrid::TopRow() const { return verticalScrollBar()->value() + 1; }
int TSortGrid::LeftCol() const { return horizontalScrollBar()->value(); }

int TSortGrid::VisibleRowCount() const {
  const int height = viewport()->height();
  int used = 0;
  int count = 0;
  for (int r = TopRow() - 1; r < rowCount(); ++r) {
    used += rowHeight(r);
    if (used > height) break;
    ++count;
  }
  return count;
}

namespace {
int VisibleColsFrom(const QTableWidget& grid, int left) {
  const int width = grid.viewport()->width();
  int used = 0;
  int count = 0;
  for (int c = left; c < grid.columnCount(); ++c) {
    used += grid.columnWidth(c);
    if (used > width) break;
    ++count;
  }
  return count;
}
}  // namespace

int TSortGrid::VisibleColCount() const { return VisibleColsFrom(*this, LeftCol()); }

void TSortGrid::MakeCellVisible(int col, int row) {
  if (columnCount() < 1 || RowCount() < 2) return;
  col = std::clamp(col, 0, ColCount() - 1);
  row = std::clamp(row, 1, RowCount() - 1);
  int left = LeftCol();
  if (col < left) {
    left = col;
  } else {
    while (left < col && col >= left + VisibleColsFrom(*this, left)) ++left;
  }
  horizontalScrollBar()->setValue(left);
  const int top = std::max(std::min(std::max(RowCount() - VisibleRowCount(), 1), row - 1), 1);
  verticalScrollBar()->setValue(top - 1);
}

void TSortGrid::keyboardSearch(const QString& search) {
  if (search.isEmpty() || RowCount() < 2) return;
  const QChar key = search.at(0).toUpper();
  const auto starts_with_key = [&](int row) {
    const QString text = Cells(0, row);
    return !text.isEmpty() && text.at(0).toUpper() == key;
  };
  const int current = std::max(Row(), 1);
  for (int row = current + 1; row < RowCount(); ++row) {
    if (starts_with_key(row)) return GotoCell(Col(), row);
  }
  for (int row = 1; row <= current; ++row) {
    if (starts_with_key(row)) return GotoCell(Col(), row);
  }
}

// ---- events -----------------------------------------------------------------

bool TSortGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  // A check box changes by click and Space, never through the editor.
  if (index.isValid() && IsCheckBox(index.column(), index.row() + 1)) return false;
  return QTableWidget::edit(index, trigger, event);
}

void TSortGrid::paintEvent(QPaintEvent* event) {
  if (d_->hide_rows || d_->updating) {
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().color(QPalette::Base));
    return;
  }
  QTableWidget::paintEvent(event);
}

int TSortGrid::ColumnUnder(const QPoint& point) const { return columnAt(point.x()); }

int TSortGrid::RowUnder(const QPoint& point) const {
  const int r = rowAt(point.y());
  return r < 0 ? -1 : r + 1;
}

void TSortGrid::RecordDownCell(const QPoint& point) {
  d_->down_col = ColumnUnder(point);
  d_->down_row = RowUnder(point);
  // A press below the last row counts as one on the last row.
  if (d_->down_row < 0 && rowCount() > 0 &&
      point.y() >= rowViewportPosition(rowCount() - 1) + rowHeight(rowCount() - 1)) {
    d_->down_row = rowCount();
  }
}

void TSortGrid::mousePressEvent(QMouseEvent* event) {
  RecordDownCell(event->position().toPoint());
  QTableWidget::mousePressEvent(event);
}

void TSortGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press of a double-click is a press like the first.
  RecordDownCell(event->position().toPoint());
  QTableWidget::mouseDoubleClickEvent(event);
}

void TSortGrid::mouseReleaseEvent(QMouseEvent* event) {
  QTableWidget::mouseReleaseEvent(event);
  setFocus();
  const QPoint point = event->position().toPoint();
  const int col = ColumnUnder(point);
  const int row = RowUnder(point);
  const bool same_cell = col >= 0 && row >= 1 && col == d_->down_col && row == d_->down_row;
  d_->down_col = -1;
  d_->down_row = -1;
  if (same_cell && IsCheckBox(col, row)) SetChecked(col, row, !GetChecked(col, row));
}

void TSortGrid::keyPressEvent(QKeyEvent* event) {
  // Space toggles a check box when it is released; pressed it does nothing.
  if (event->key() == Qt::Key_Space && IsCheckBox(Col(), Row())) {
    event->accept();
    return;
  }
  QTableWidget::keyPressEvent(event);
}

void TSortGrid::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && IsCheckBox(Col(), Row())) {
    SetChecked(Col(), Row(), !GetChecked(Col(), Row()));
    event->accept();
    return;
  }
  QTableWidget::keyReleaseEvent(event);
}

void TSortGrid::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  if (delta == 0) {
    QTableWidget::wheelEvent(event);
    return;
  }
  // Down moves the top row down by one, up moves it up by three.
  if (delta < 0) {
    MakeCellVisible(Col(), TopRow() + 2);
  } else {
    MakeCellVisible(Col(), TopRow() - 2);
  }
  event->accept();
}

void TSortGrid::resizeEvent(QResizeEvent* event) {
  QTableWidget::resizeEvent(event);
  // This runs for the viewport too, so also when a scroll bar comes or goes.
  FillLastColumn();
  viewport()->update();
}

void TSortGrid::FillLastColumn() {
  const int last = columnCount() - 1;
  if (last < 0) return;
  int others = 0;
  for (int c = LeftCol(); c < last; ++c) others += columnWidth(c);
  const int width = viewport()->width() - others;
  const bool filled = d_->filled_column == last && columnWidth(last) == d_->filled_width;
  // A vertical scroll bar that came narrows the view: the width the fill
  // gave would leave a sideways scroll of one step, so the column first
  // takes its own width back.
  if (filled && width > 0 && columnWidth(last) > width) setColumnWidth(last, d_->width_before_fill);
  if (width > 0 && LeftCol() + VisibleColCount() == columnCount()) {
    if (!filled) d_->width_before_fill = columnWidth(last);
    setColumnWidth(last, width);
    d_->filled_column = last;
    d_->filled_width = width;
  }
}

void TSortGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableWidget::currentChanged(current, previous);
  // The current row is drawn highlighted across: both rows change.
  viewport()->update();
}

}  // namespace malvexa::shell
