// The Selection page: all actors, a range, a calculated variable or an attribute criterion. It shows the
// step's edited copy and writes every change back into it.
#pragma once

#include <QWidget>

#include "shell/session/window/shell_window.h"

namespace malvexa::shell {

class SelectionPage : public QWidget {
 public:
  explicit SelectionPage(ShellWindow& window, QWidget* parent = nullptr);

  // Fills the page from the step's edited copy.
  void ShowEdited();
  // Reads the page into the step's edited copy.
  void TakeEdits();

 private:
  ShellWindow& window_;
};

}  // namespace malvexa::shell
