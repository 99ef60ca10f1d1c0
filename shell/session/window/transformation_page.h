// The Transformation page: the network and actor attribute file grids, the attribute list and the missing-value box; its buttons open the recoding, missing-value and symmetry dialogs. It shows the
// step's edited copy and writes every change back into it.
#pragma once

#include <QWidget>

#include "shell/session/window/shell_window.h"

namespace malvexa::shell {

class TransformationPage : public QWidget {
 public:
  explicit TransformationPage(ShellWindow& window, QWidget* parent = nullptr);

  // Fills the page from the step's edited copy.
  void ShowEdited();
  // Reads the page into the step's edited copy.
  void TakeEdits();

 private:
  ShellWindow& window_;
};

}  // namespace malvexa::shell
