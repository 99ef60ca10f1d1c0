// The hourglass and a disabled window while the shell works, restored when
// the guard goes, on every path out of the handler. Header only: the model
// pages and dialogs use it too.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace malvexa::shell {

class BusyGuard {
 public:
  // Without a window: the hourglass only.
  explicit BusyGuard(QWidget* window) : window_(window) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (window_) {
      was_enabled_ = window_->isEnabled();
      window_->setEnabled(false);
    }
  }
  ~BusyGuard() {
    if (window_) window_->setEnabled(was_enabled_);
    QApplication::restoreOverrideCursor();
  }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;

 private:
  QPointer<QWidget> window_;
  bool was_enabled_ = false;
};

}  // namespace malvexa::shell
