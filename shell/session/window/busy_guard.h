// The hourglass and a disabled window while the shell works, restored when
// the guard goes, on every path out of the handler.
#pragma once

#include <QPointer>
#include <QWidget>

namespace malvexa::shell {

class BusyGuard {
 public:
  explicit BusyGuard(QWidget* window);
  ~BusyGuard();
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;

 private:
  QPointer<QWidget> window_;
  bool was_enabled_ = false;
};

}  // namespace malvexa::shell
