// What the pages and dialogs of the shell ask of its main window: the Apply
// button's state and click, the prompt for every message and question, and
// the file choosers. Tests put a stand-in in the main window's place.
#pragma once

#include <optional>
#include <string>

#include "shell/session/program_runner.h"
#include "shell/session/prompt.h"
#include "shell/session/session.h"

namespace malvexa::shell {

// A file dialog's settings. filter in the form "Data files|*.dat|All files|*.*".
struct FileDialogOptions {
  std::string caption;
  std::string directory;
  std::string file_name;
  std::string filter;
  std::string default_extension;
  bool must_exist = false;          // open dialogs
  bool confirm_overwrite = false;   // save dialogs
};

// The standard file and folder dialogs, injected so that tests choose.
class FileChooser {
 public:
  virtual ~FileChooser() = default;
  // The chosen file's full name, or nothing when the dialog was cancelled.
  virtual std::optional<std::string> OpenFileName(const FileDialogOptions& options) = 0;
  virtual std::optional<std::string> SaveFileName(const FileDialogOptions& options) = 0;
};

class ShellWindow {
 public:
  virtual ~ShellWindow() = default;
  virtual Session& session() = 0;
  virtual Prompt& prompt() = 0;
  virtual FileChooser& files() = 0;
  virtual void EnableApply() = 0;
  virtual bool ApplyEnabled() const = 0;
  // The Apply button's click (BApplyClick) on the page shown now.
  virtual void Apply() = 0;
  // Starts the model programs and the outside programs.
  virtual ProgramRunner& programs() {
    static ProcessRunner runner;
    return runner;
  }
  // Loads a report (the project's ".out") into the Results page, rebuilds
  // its section tree and shows the Results page.
  virtual void ShowReport(const std::string& /*file_name*/) {}
  // The same, with the view at a line of the report (counted from 0) and
  // that line selected: where a failed program's error stands.
  virtual void ShowReportAt(const std::string& file_name, int /*line*/) { ShowReport(file_name); }
};

}  // namespace malvexa::shell
