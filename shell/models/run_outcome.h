// How a run of a Tavro program ended, as the shell tells the user: the exit
// code with its meaning and the program's own words from its standard error,
// and the part of the project's report that the run wrote, with the place
// in it that the user reads first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/session/program_runner.h"

namespace malvexa::shell {

// What an exit code of one of the suite's programs ("tavro01", "tavro04",
// "tavro05", "tavro07") means; empty for a code the program does not give.
std::string ExitCodeMeaning(std::string_view program, int exit_code);

// The program's standard error as a message shows it: without empty lines
// at its ends, at most kShownErrorLines lines (the first ones, where a
// refusal or a failure is said; a final line says how many more there are).
inline constexpr int kShownErrorLines = 30;
std::string ProgramWords(std::string_view error_output);

// The text without the lines of a fatal stop's message box ("An error
// occurred: ..."), for a caller that tells that error from the report.
std::string WithoutStopLines(std::string_view error_output);

// The text with each fatal stop's message box said plainly: "An error
// occurred: X The program stops. Look in the output file." becomes X, for a
// caller that shows the run's report itself; a stop whose X the text says
// elsewhere already is left out.
std::string StopsSaidPlainly(std::string_view error_output);

// The message for a run that did not end with 0: the program, its exit code
// and what that means, then what the program said on its standard error.
std::string RunFailureMessage(std::string_view program, const ProgramResult& result);
// The message for a run that ended with 0 but said something on its
// standard error (a warning, doubtful convergence); empty when it said
// nothing.
std::string RunNoticesMessage(std::string_view program, const ProgramResult& result);

// The size of the project's report before a run, so that only what the run
// added is shown as its result.
struct ReportMark {
  bool existed = false;
  std::uintmax_t size = 0;
};
ReportMark MarkReport(const std::string& file_name);

// The run's part of the report: the offset where it starts in text (the
// report after the run), or -1 when the run added nothing. A report that is
// shorter than before was started anew: all of it is the run's.
long long RunPartStart(const ReportMark& before, std::string_view text);

// The line (counted from 0) of text where the Results page opens after a
// run whose part starts at offset start: the error the run stopped on, or
// its non-standard end, or (after a regular end) its results ("Estimation
// results.", "Simulation Results."); -1 when its part holds none of them
// (the page then opens at the last run's start, as for any report).
int RunReportLine(std::string_view text, std::size_t start, int exit_code);

}  // namespace malvexa::shell
