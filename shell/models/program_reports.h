// What the shell reads back from a model program's report when the program
// failed: the error it stopped on, with the transformed copies' names
// replaced by the files the user chose.
#pragma once

#include <string>
#include <string_view>

#include "shell/session/session.h"

namespace malvexa::shell {

// The error a program stopped on: the line of the report (counted from 0)
// where its message stands and the message. line is -1 when the report
// holds no error.
struct ReportError {
  int line = -1;
  std::string message;
};

// The first error of a report: the message a fatal stop writes before
// "This is an error." (with the detail line written just before the stop),
// else the first line that says an error occurred.
ReportError FindReportError(std::string_view report);

// The text with every name of a transformed copy (Tmpdir, "~" and a data
// file's name, with or without its directory) written as the session's own
// file name.
std::string WithUserFileNames(const Session& session, std::string text);

}  // namespace malvexa::shell
