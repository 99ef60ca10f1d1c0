// A stand-in for the main window in a run: a session of a test's own, a
// scripted prompt and file choices, the real process runner (stand-in
// programs are scripts in the test's program directory), and the Results
// page as a few flags.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "shell/models/run_sequence.h"
#include "shell/session/test_support/scripted_prompt.h"
#include "shell/session/window/test_support/stand_in_window.h"

namespace malvexa::shell::testing {

class RunHostStandIn : public ShellWindow, public RunHost {
 public:
  RunHostStandIn(Session& session, ScriptedPrompt& prompt) : session_(session), prompt_(prompt) {}

  Session& session() override { return session_; }
  Prompt& prompt() override { return prompt_; }
  FileChooser& files() override { return chooser; }
  void EnableApply() override { apply_enabled = true; }
  bool ApplyEnabled() const override { return apply_enabled; }
  void Apply() override { ++apply_clicks; }
  ProgramRunner& programs() override { return runner; }
  void ShowReport(const std::string& file_name) override { shown_reports.push_back(file_name); }
  void ShowReportAt(const std::string& file_name, int line) override {
    shown_reports.push_back(file_name);
    shown_lines.push_back(line);
  }

  void SetBusy(bool busy) override { busy_changes.push_back(busy); }
  bool ResultsHaveText() const override { return results_have_text; }
  void SaveResults() override { ++results_saved; }

  ScriptedFileChooser chooser;
  ProcessRunner runner;
  bool apply_enabled = false;
  int apply_clicks = 0;
  std::vector<std::string> shown_reports;
  std::vector<int> shown_lines;  // of ShowReportAt
  std::vector<bool> busy_changes;
  bool results_have_text = false;
  int results_saved = 0;

 private:
  Session& session_;
  ScriptedPrompt& prompt_;
};

// A stand-in program: records its working directory and its arguments, one
// a line, into record_file, prints a line on standard output, runs the
// extra shell lines and ends with exit_code.
inline void WriteStandInProgram(const std::filesystem::path& program, const std::filesystem::path& record_file,
                                int exit_code, const std::string& extra = "") {
  {
    std::ofstream out(program, std::ios::binary);
    out << "#!/bin/sh\n"
        << "pwd > '" << record_file.string() << "'\n"
        << "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << record_file.string() << "'; done\n"
        << "echo \"console output of $0\"\n"
        << extra << "\n"
        << "exit " << exit_code << "\n";
  }
  ::chmod(program.c_str(), 0755);
}

}  // namespace malvexa::shell::testing
