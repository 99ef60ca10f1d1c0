// The shell's main window: the steps of a session (Data, Transformation,
// Selection, Model, Results) as pages chosen with the toolbar, the Step menu
// or the session tree; edits change a step's edited copy until Apply.
#pragma once

#include <QMainWindow>

#include "shell/session/session.h"
#include "shell/session/window/shell_window.h"

namespace malvexa::shell {

class TMainForm : public QMainWindow, public ShellWindow, public SessionView {
 public:
  TMainForm(Directories& dirs, Prompt& prompt, FileChooser& files, QWidget* parent = nullptr);
  ~TMainForm() override;

  // ShellWindow
  Session& session() override { return session_; }
  Prompt& prompt() override { return prompt_; }
  FileChooser& files() override { return files_; }
  void EnableApply() override;
  bool ApplyEnabled() const override;
  void Apply() override;

  // SessionView
  void ShowEdited(int step) override;
  void TreeChanged() override;

 private:
  Prompt& prompt_;
  FileChooser& files_;
  Session session_;
};

}  // namespace malvexa::shell
