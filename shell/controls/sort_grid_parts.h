// The pieces a TSortGrid is drawn and edited with: the cell painter and
// in-place editor (a delegate), the header that shows row 0, and the check
// box pictures.
#pragma once

#include <QHeaderView>
#include <QLineEdit>
#include <QPixmap>
#include <QStyledItemDelegate>

namespace malvexa::shell {

class TSortGrid;

// A 12 x 12 sunken square with a white face, with a black tick when
// checked; drawn here so that it looks the same under every style.
QPixmap CheckBoxPicture(bool checked);

// Left, Right, Home and End move the caret within the text, even at its
// ends; Up, Down, Page Up and Page Down go to the grid (which moves the
// current cell and so ends the edit).
class TInplaceEdit : public QLineEdit {
 public:
  explicit TInplaceEdit(QWidget* parent) : QLineEdit(parent) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// Paints data cells in the grid's own way and validates an edited text
// when the editor hands it back (current cell moved, Enter, focus left).
class SortGridDelegate : public QStyledItemDelegate {
 public:
  explicit SortGridDelegate(TSortGrid& grid);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

 private:
  TSortGrid& grid_;
  // A validation handler that shows a message moves the focus, which hands
  // the same editor's text back once more: that one is not asked again.
  mutable bool validating_ = false;
};

// Row 0 of the grid: the header texts, shortened with ".." to fit their
// columns, at the grid's row height.
class SortGridHeader : public QHeaderView {
 public:
  explicit SortGridHeader(TSortGrid& grid);
  QSize sizeHint() const override;

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logical_index) const override;

 private:
  TSortGrid& grid_;
};

}  // namespace malvexa::shell
