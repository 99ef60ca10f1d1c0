// A stand-in for the main window, for tests of one page or dialog: the
// session with a scripted prompt, scripted file choices, and the Apply
// button as a flag.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "shell/session/session.h"
#include "shell/session/test_support/scripted_prompt.h"
#include "shell/session/window/shell_window.h"

namespace malvexa::shell::testing {

class ScriptedFileChooser : public FileChooser {
 public:
  std::optional<std::string> OpenFileName(const FileDialogOptions& options) override { return Next(options); }
  std::optional<std::string> SaveFileName(const FileDialogOptions& options) override { return Next(options); }

  // Each dialog takes the next choice; an empty optional cancels.
  std::deque<std::optional<std::string>> choices;
  std::vector<FileDialogOptions> asked;

 private:
  std::optional<std::string> Next(const FileDialogOptions& options) {
    asked.push_back(options);
    if (choices.empty()) return std::nullopt;
    std::optional<std::string> choice = choices.front();
    choices.pop_front();
    return choice;
  }
};

class StandInWindow : public ShellWindow {
 public:
  StandInWindow() : session_(dirs, prompt_) { session_.InitialiseSteps(); }

  Session& session() override { return session_; }
  Prompt& prompt() override { return prompt_; }
  FileChooser& files() override { return chooser; }
  void EnableApply() override { apply_enabled = true; }
  bool ApplyEnabled() const override { return apply_enabled; }
  void Apply() override { ++apply_clicks; }
  ProgramRunner& programs() override { return *runner; }
  void ShowReport(const std::string& file_name) override { shown_reports.push_back(file_name); }
  void ShowReportAt(const std::string& file_name, int line) override {
    shown_reports.push_back(file_name);
    shown_report_lines.push_back(line);
  }

  Directories dirs;
  ScriptedPrompt& scripted_prompt() { return prompt_; }
  ScriptedFileChooser chooser;
  bool apply_enabled = false;
  int apply_clicks = 0;
  ProcessRunner process_runner;
  ProgramRunner* runner = &process_runner;  // tests put a stand-in here
  std::vector<std::string> shown_reports;
  std::vector<int> shown_report_lines;  // of the reports shown at a line

 private:
  ScriptedPrompt prompt_;
  Session session_;
};

}  // namespace malvexa::shell::testing
