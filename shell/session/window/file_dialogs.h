// The shell's file choosers on Qt's standard file dialog. Unattended nothing
// may wait for a person: every dialog is taken as cancelled.
#pragma once

#include <QFileDialog>
#include <QString>
#include <QWidget>

#include <memory>

#include "shell/session/window/shell_window.h"

namespace malvexa::shell {

// "Data files|*.dat|All files|*.*" as Qt writes it: "Data files (*.dat);;All
// files (*.*)"; patterns separated by ";" become blank-separated.
QString QtFilter(const std::string& filter);
// The suffix a dialog adds to a name without one: "sns" from "sns", ".sns"
// or "*.sns"; the first of a ";" list.
QString DefaultSuffix(const std::string& default_extension);

// The file dialog the options ask for, over parent's window as its child,
// enabled also while that window is busy.
std::unique_ptr<QFileDialog> MakeFileDialog(const FileDialogOptions& options, bool save, QWidget* parent);

class DialogFileChooser : public FileChooser {
 public:
  explicit DialogFileChooser(QWidget* parent = nullptr) : parent_(parent) {}
  void set_parent(QWidget* parent) { parent_ = parent; }

  std::optional<std::string> OpenFileName(const FileDialogOptions& options) override;
  std::optional<std::string> SaveFileName(const FileDialogOptions& options) override;

 private:
  std::optional<std::string> Run(const FileDialogOptions& options, bool save);
  QWidget* parent_;
};

}  // namespace malvexa::shell
