// Starting the model programs and the outside programs: a program file, an
// argument list and a working directory, waited for without limit. No
// command shell is involved, so blanks and quotes in names are safe and no
// line is cut. Injected, so that tests put stand-in programs in its place.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/session/settings.h"

class QObject;

namespace malvexa::shell {

// The result of one run: the exit code, or kCannotStart when the program
// could not be started (the message says why), kCrashed when it ended
// abnormally.
struct ProgramResult {
  static constexpr int kCannotStart = -1;
  static constexpr int kCrashed = 255;
  int exit_code = kCannotStart;
  std::string message;
  // What the program wrote on its standard error: its own words about how
  // it ended (a refusal, a failure, the notices of a regular end).
  std::string error_output;

  bool started() const { return exit_code != kCannotStart; }
};

class ProgramRunner {
 public:
  virtual ~ProgramRunner() = default;
  // Runs program (a full path) with the arguments in working_directory and
  // waits for it to end.
  virtual ProgramResult Run(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& working_directory) = 0;
  // Starts it and returns at once (text editors, browsers); false when it
  // cannot be started.
  virtual bool Start(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& working_directory) = 0;
};

// On QProcess.
class ProcessRunner : public ProgramRunner {
 public:
  ProgramResult Run(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& working_directory) override;
  bool Start(const std::string& program, const std::vector<std::string>& arguments,
             const std::string& working_directory) override;
};

// Runs a program on QProcess and waits for it; with output_file given, its
// standard output goes into that file (created anew), as a console program's
// redirected output would. Its standard error is kept in the result and
// passed on to the shell's own; the program is told (in its environment)
// that the shell says its messages, so that its window opens no box of its
// own.
ProgramResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& working_directory, const std::string& output_file = {});

// What a click on one of the shell's windows, or its activation (a click on
// its title bar goes to the window manager, which raises and activates it),
// does while a program runs and the shell waits: the window goes back
// behind the others, so that the running program's window (its Stop button)
// stays in front. Tests put their own in its place.
std::function<void(QObject* window)>& WindowClickedDuringRun();

// A program of the suite in the program directory: progdir + name.
std::string ProgramPath(const Directories& dirs, const std::string& name);
// Whether that file exists and can be run.
bool ProgramExists(const Directories& dirs, const std::string& name);

// "Cannot start <program> (<path>)": what the user is told when a program
// cannot be started.
std::string CannotStartMessage(const std::string& program, const std::string& path);

}  // namespace malvexa::shell
