/*
 * Paints and edits the cells of the grid. The delegate draws data cells and opens their line
 * editors, the header draws grid row 0, and both fetch the owner's format from the grid and pass
 * the text to one shared routine. Model rows start below the header, so model row 0 is grid row 1
 * wherever the two meet. An edited text goes from the editor through the grid's OnCellValidate
 * handler before it reaches the model.
 */
#include "shell/controls/sort_grid_parts.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionHeader>

#include "shell/controls/sort_grid.h"

namespace malvexa::shell {

namespace {

// The text at its place in the cell: 2 pixels in from the aligned side (3
// from the bottom), centred with the free space halved toward zero.
void DrawCellText(QPainter& painter, const QRect& rect, const QString& text, const TFormatOptions& format) {
  if (format.NoText || text.isEmpty()) return;
  const QFontMetrics metrics = painter.fontMetrics();
  const int text_width = metrics.horizontalAdvance(text);
  const int text_height = metrics.height();
  int x = rect.left() + 2;
  if (format.alignment_horz & Qt::AlignRight) {
    x = rect.left() + rect.width() - text_width - 2;
  } else if (format.alignment_horz & Qt::AlignHCenter) {
    // In a 64-pixel cell a 31-pixel text starts at 33 / 2 = 16; a 71-pixel text starts at -7 / 2 =
    // -3 and is cut on both sides.
    x = rect.left() + (rect.width() - text_width) / 2;
  }
  int y = rect.top() + 2;
  if (format.alignment_vert == TVertAlignment::kBottom) {
    y = rect.top() + rect.height() - text_height - 3;
  } else if (format.alignment_vert == TVertAlignment::kMiddle) {
    y = rect.top() + (rect.height() - text_height) / 2;
  }
  painter.save();
  // Intersecting keeps the clip the painter already has, while a long text still cannot run into
  // the neighbouring cell.
  painter.setClipRect(rect, Qt::IntersectClip);
  painter.setPen(format.font_color);
  // drawText takes the baseline, but y is the top of the text, hence the ascent.
  painter.drawText(QPoint(x, y + metrics.ascent()), text);
  painter.restore();
}

}  // namespace

QPixmap CheckBoxPicture(bool checked) {
  QPixmap picture(12, 12);
  picture.fill(Qt::white);
  QPainter painter(&picture);
  // Sunken edges: shadow and dark shadow above and left, light and
  // highlight below and right.
  painter.setPen(QColor(128, 128, 128));
  // drawLine includes both end points, so stopping at 10 leaves the corners (11, 0) and (0, 11) to
  // the highlight lines.
  painter.drawLine(0, 0, 10, 0);
  painter.drawLine(0, 0, 0, 10);
  painter.setPen(QColor(64, 64, 64));
  painter.drawLine(1, 1, 9, 1);
  painter.drawLine(1, 1, 1, 9);
  painter.setPen(QColor(212, 208, 200));
  painter.drawLine(1, 10, 10, 10);
  painter.drawLine(10, 1, 10, 10);
  painter.setPen(Qt::white);
  painter.drawLine(0, 11, 11, 11);
  painter.drawLine(11, 0, 11, 11);
  if (checked) {
    // The tick: seven columns of three pixels, down and then up.
    static constexpr int kTop[7] = {2, 3, 4, 3, 2, 1, 0};
    painter.setPen(Qt::black);
    // The lowest column is i = 2: x = 5, y from 7 to 9, still inside the edges.
    for (int i = 0; i < 7; ++i) painter.drawLine(3 + i, 3 + kTop[i], 3 + i, 3 + kTop[i] + 2);
  }
  return picture;
}

void TInplaceEdit::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      // An ignored key goes on to the parent widget, so the grid can change rows with it.
      event->ignore();
      return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
      QLineEdit::keyPressEvent(event);
      // Accepted whatever the line edit decided, so that these keys stay in the editor and do not
      // move the grid's current cell.
      event->accept();
      return;
    default:
      QLineEdit::keyPressEvent(event);
  }
}

SortGridDelegate::SortGridDelegate(TSortGrid& grid) : QStyledItemDelegate(&grid), grid_(grid) {}

void SortGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  const int col = index.column();
  const int row = index.row() + 1;
  bool check_box = false;
  TFormatOptions format = grid_.FetchCellFormat(col, row, check_box);
  // The text of a check box is its state, so "true" must not be drawn beside the picture.
  if (check_box) format.NoText = true;
  // The current row is the selection: it shows highlighted across.
  if (row == grid_.Row()) {
    // Set after the owner's format was fetched, so the highlight wins over the owner's colours.
    format.brush = option.palette.color(QPalette::Highlight);
    format.font_color = option.palette.color(QPalette::HighlightedText);
  }
  const QRect rect = option.rect;
  painter->save();
  painter->fillRect(rect, format.brush);
  painter->setFont(grid_.font());
  DrawCellText(*painter, rect, index.data(Qt::DisplayRole).toString(), format);
  if (check_box) {
    // A narrow column shows only the picture's left part: 10 pixels wide gives 9, and 1 pixel
    // gives 0, which draws nothing.
    const int width = rect.width() <= 12 ? rect.width() - 1 : 12;
    const int x = rect.left() + (rect.width() - width) / 2;
    const int y = rect.top() + rect.height() / 2 - 5;
    if (width > 0) painter->drawPixmap(x, y, grid_.CheckPicture(grid_.Cells(col, row) == "true"), 0, 0, width, 12);
  }
  if (col == grid_.Col() && row == grid_.Row() && grid_.hasFocus()) {
    QPen pen(format.font_color, 1, Qt::DotLine);
    painter->setPen(pen);
    // drawRect covers one pixel more than the size given, so 2 off leaves the last pixel column
    // and row free.
    painter->drawRect(rect.adjusted(0, 0, -2, -2));
  }
  painter->restore();
}

QWidget* SortGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
  auto* editor = new TInplaceEdit(parent);
  editor->setFrame(false);
  return editor;
}

void SortGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  auto* line = qobject_cast<QLineEdit*>(editor);
  // While the handler runs, a second commit, such as one caused by a message box taking the focus,
  // is dropped.
  if (line == nullptr || validating_) return;
  const QString old_value = index.data(Qt::EditRole).toString();
  const QString typed = line->text();
  if (typed == old_value) return;
  // Starts as the typed text, so that a refusal can tell whether the handler replaced it: old "1",
  // typed "x" and refused keeps "1", but a handler that put "2" gets "2" stored.
  QString new_value = typed;
  bool valid = true;
  if (grid_.OnCellValidate) {
    validating_ = true;
    try {
      grid_.OnCellValidate(index.column(), index.row() + 1, old_value, new_value, valid);
    } catch (...) {
      // Left set, the flag would make every later edit be discarded.
      validating_ = false;
      throw;
    }
    validating_ = false;
  }
  // Refused: the old text stays unless the handler put a text of its own.
  if (valid ? new_value != old_value : new_value != typed) model->setData(index, new_value, Qt::EditRole);
}

SortGridHeader::SortGridHeader(TSortGrid& grid) : QHeaderView(Qt::Horizontal, &grid), grid_(grid) {
  setHighlightSections(false);
  setSectionsClickable(false);
  setMinimumSectionSize(2);
}

QSize SortGridHeader::sizeHint() const {
  QSize size = QHeaderView::sizeHint();
  // The header is as high as a default data row; the grid must call updateGeometry on it when that
  // height changes.
  size.setHeight(grid_.DefaultRowHeight());
  return size;
}

void SortGridHeader::paintSection(QPainter* painter, const QRect& rect, int logical_index) const {
  if (!rect.isValid()) return;
  QStyleOptionHeader option;
  initStyleOptionForIndex(&option, logical_index);
  option.rect = rect;
  option.text.clear();
  painter->save();
  style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
  bool check_box = false;
  // The format's brush has no effect here, as the style has already painted the background.
  TFormatOptions format = grid_.FetchCellFormat(logical_index, 0, check_box);
  painter->setFont(font());
  DrawCellText(*painter, rect, grid_.ShortenedHeader(grid_.Cells(logical_index, 0), rect.width()), format);
  painter->restore();
}

}  // namespace malvexa::shell
