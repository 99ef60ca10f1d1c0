// A dialog at least as wide as its caption needs in the title bar, with
// room beside it for the window manager's icon and buttons: a title bar
// cuts a caption in the middle ("Symm... tions"), and the dialog's own
// controls are often narrower than its caption.
#pragma once

#include <QApplication>
#include <QBoxLayout>
#include <QGridLayout>
#include <QLayout>
#include <QSpacerItem>
#include <QFont>
#include <QFontMetrics>
#include <QWidget>

#include <algorithm>

namespace malvexa::shell {

// The title bar's font is the desktop's; the application's font, bold,
// stands in for it.
inline int CaptionWidth(const QWidget& dialog) {
  QFont font = QApplication::font();
  font.setBold(true);
  const QFontMetrics metrics(font);
  return metrics.horizontalAdvance(dialog.windowTitle()) + 6 * metrics.height() + 24;
}

// Called at the end of the dialog's constructor, once its caption and its
// layout are set: the room goes into the layout, so that the layout still
// sets the dialog's minimum size from all its contents.
inline void KeepCaptionWhole(QWidget& dialog) {
  const int width = CaptionWidth(dialog);
  QLayout* layout = dialog.layout();
  auto* box = qobject_cast<QBoxLayout*>(layout);
  if (box != nullptr && (box->direction() == QBoxLayout::TopToBottom || box->direction() == QBoxLayout::BottomToTop)) {
    box->addStrut(width);
  } else if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  std::max(1, grid->columnCount()));
  } else if (layout != nullptr) {
    layout->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Fixed));
  } else {
    dialog.setMinimumWidth(std::max(dialog.minimumWidth(), width));
  }
}

}  // namespace malvexa::shell
