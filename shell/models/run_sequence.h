// The steps that every model's Run button goes through (the Apply question,
// busy, the previous output, the start, the output shown on the Results
// page), and the Tavro run built from them. The window's part of a run is the
// small host interface below; the rest is decided here, without widgets.
#pragma once

#include <string>
#include <vector>

#include "shell/session/program_runner.h"
#include "shell/session/window/shell_window.h"

namespace malvexa::shell {

// What a run asks of the main window beyond ShellWindow.
class RunHost {
 public:
  virtual ~RunHost() = default;
  // Hourglass and a disabled window (true), or back to idle (false).
  virtual void SetBusy(bool busy) = 0;
  // Whether the Results page's text view holds text.
  virtual bool ResultsHaveText() const = 0;
  // The Results page's Save (BSaveClick).
  virtual void SaveResults() = 0;
  // Shows the Results page as it is, without loading a report (BResultsClick).
  virtual void ShowResultsPage() {}
  // Runs a console program with its standard output written to log_file
  // (created anew). On QProcess; tests may stand in.
  virtual ProgramResult RunConsole(const std::string& program, const std::vector<std::string>& arguments,
                                   const std::string& working_directory, const std::string& log_file);

  // The exit codes of the last estimation and the last simulation run.
  int EstimationExitCode = 0;
  int SimulationExitCode = 0;
};

// Busy for as long as it lives, idle again on every path out.
class RunBusy {
 public:
  explicit RunBusy(RunHost& host) : host_(host) { host_.SetBusy(true); }
  ~RunBusy() { host_.SetBusy(false); }
  RunBusy(const RunBusy&) = delete;
  RunBusy& operator=(const RunBusy&) = delete;

 private:
  RunHost& host_;
};

// The project of the session: its file name cut before the first ".".
std::string RunProject(const Session& session);
// name in the data directory (the runs' working directory).
std::string DataDirFile(const Directories& dirs, const std::string& name);

// Step 2: "Apply changes?" when Apply is enabled; Yes applies.
void AskApplyBeforeRun(ShellWindow& window);
// Steps 4 and 5: when another model's report is shown, offers to save it,
// then deletes the project's ".out" whatever the answer; LastModel becomes
// model_index.
void ReplacePreviousOutput(ShellWindow& window, RunHost& host, int model_index);
// Step 9: the copies deleted and the project's ".out" shown on the Results
// page; false (with the file error told) when the run left no report.
bool ShowRunOutput(ShellWindow& window);
// The start that a run could not make: the runner's message, and no output
// step, so that no earlier report is shown as this run's result.
void TellCannotStart(ShellWindow& window, const ProgramResult& result);

// The Tavro page's Run: the estimation (tavro07) or the simulation (tavro05)
// of the project. What the run added to the project's report is shown, at
// the place the user reads first; an exit code other than 0 is told with
// what the program said on its standard error, and the notices of a regular
// end are shown too. A run that added nothing to the report shows no
// earlier report as its result. Returns the program's result.
ProgramResult BRun_TAVROClick(ShellWindow& window, RunHost& host);

}  // namespace malvexa::shell
