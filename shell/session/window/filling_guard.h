// While a page fills its controls from the edited copy, their change
// handlers must not write back: the page's filling flag is set for the
// guard's lifetime and restored on every path.
#pragma once

namespace malvexa::shell {

class FillingGuard {
 public:
  explicit FillingGuard(bool& filling) : filling_(filling), before_(filling) { filling_ = true; }
  ~FillingGuard() { filling_ = before_; }
  FillingGuard(const FillingGuard&) = delete;
  FillingGuard& operator=(const FillingGuard&) = delete;

 private:
  bool& filling_;
  bool before_;
};

}  // namespace malvexa::shell
