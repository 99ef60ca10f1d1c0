// The examination run and the four exports: Examine (in the program
// directory) reads "Examine.in" from the current directory and writes the
// examination report, or the export files, beside it.
#pragma once

#include <string>

#include "shell/models/input_files.h"
#include "shell/models/run_sequence.h"
#include "shell/session/window/shell_window.h"

namespace malvexa::shell {

// What the examination window is to show.
struct ExaminationResult {
  bool show = false;       // false: nothing to show (refused, or Examine did not start)
  bool loaded = false;     // the report was read
  std::string report_file; // its full name
  std::string text;
};

// BExamineClick without the window: the Apply question, the network check,
// "Examine.in" and the run; then the project's ".exa" read.
ExaminationResult RunExamination(ShellWindow& window, RunHost& host);

// The export save dialog's settings for a kind: the proposed file
// Expdir + P + extension, the filter, the default extension.
FileDialogOptions ExportDialogOptions(const Session& session, ExportKind kind);
// The message after an export to the file with project name q.
std::string ExportMessage(ExportKind kind, const std::string& q);

// An export item (Export1Click, Ex1Click, ExporttoNetminer1Click,
// Exporttostructure1Click): the dialog until a name other than "Untitled"
// is chosen or it is cancelled, "Examine.in" and Examine's run in the
// chosen folder, the message; the data directory is current again after.
void ExportSession(ShellWindow& window, ExportKind kind);

}  // namespace malvexa::shell
