// The Data page ("Data Definition"): the network grid, the actor attribute file chooser and its attribute grid. It shows the
// step's edited copy and writes every change back into it.
#pragma once

#include <QWidget>

#include "shell/session/window/shell_window.h"

namespace malvexa::shell {

class DataPage : public QWidget {
 public:
  explicit DataPage(ShellWindow& window, QWidget* parent = nullptr);

  // Fills the page from the step's edited copy.
  void ShowEdited();
  // Reads the page into the step's edited copy.
  void TakeEdits();

 private:
  ShellWindow& window_;
};

}  // namespace malvexa::shell
