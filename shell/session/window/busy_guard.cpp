/*
 * Shows the wait cursor and disables the window for the guard's lifetime; a window deleted
 * meanwhile leaves only the cursor to restore.
 */
#include "shell/session/window/busy_guard.h"

#include <QApplication>

namespace malvexa::shell {

BusyGuard::BusyGuard(QWidget* window) : window_(window) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (window_) {
    was_enabled_ = window_->isEnabled();
    window_->setEnabled(false);
  }
}

BusyGuard::~BusyGuard() {
  if (window_) window_->setEnabled(was_enabled_);
  QApplication::restoreOverrideCursor();
}

}  // namespace malvexa::shell
