// The Model page: the model list and one inner page per model program, with
// the controls whose values the model step keeps. It shows the model step's
// edited copy and writes every change back into it.
#pragma once

#include <QWidget>

#include <functional>
#include <string>

#include "shell/session/window/shell_window.h"

namespace malvexa::shell {

class ModelPage : public QWidget {
 public:
  explicit ModelPage(ShellWindow& window, QWidget* parent = nullptr);

  void ShowEdited();
  void TakeEdits();

  // The buttons that open the model programs' dialogs (by the dialog's
  // class name, e.g. "TFTavro_dsp") and their runs (by model index); the
  // main window sets what exists.
  std::function<void(const std::string& dialog_name)> on_dialog_requested;
  std::function<void(int model_index)> on_run_requested;

 private:
  ShellWindow& window_;
};

}  // namespace malvexa::shell
