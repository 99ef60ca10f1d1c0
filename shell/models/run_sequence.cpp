#include "shell/models/run_sequence.h"

#include <filesystem>
#include <system_error>

#include "platform/text_file.h"
#include "shell/models/input_files.h"
#include "shell/session/model_settings.h"
#include "shell/session/shell_helpers.h"
#include "shell/session/transformed_copies.h"

namespace malvexa::shell {

ProgramResult RunHost::RunConsole(const std::string& program, const std::vector<std::string>& arguments,
                                  const std::string& working_directory, const std::string& log_file) {
  return RunProcess(program, arguments, working_directory, log_file);
}

std::string RunProject(const Session& session) { return ProjectName(session.SessionFile); }

std::string DataDirFile(const Directories& dirs, const std::string& name) {
  if (dirs.DataDir.empty()) return name;
  return WithFinalSeparator(dirs.DataDir) + name;
}

void AskApplyBeforeRun(ShellWindow& window) {
  if (!window.ApplyEnabled()) return;
  if (window.prompt().Ask("Apply changes?", Buttons::kYesNo) == Answer::kYes) window.Apply();
}

void ReplacePreviousOutput(ShellWindow& window, RunHost& host, int model_index) {
  Session& session = window.session();
  const std::string output = DataDirFile(session.dirs, RunProject(session) + ".out");
  if (session.LastModel != model_index && platform::FileExists(output) && host.ResultsHaveText()) {
    const std::string question = std::string("Previous output file of ") + ModelName(session.LastModel) +
                                 " run will be overwritten. Do you want to save this output file first?";
    if (window.prompt().Ask(question, Buttons::kYesNo) == Answer::kYes) host.SaveResults();
    std::error_code ec;
    std::filesystem::remove(platform::ResolveFileName(output), ec);
    if (ec) throw ShellError("Cannot delete file \"" + output + "\". " + ec.message());
  }
  session.LastModel = model_index;
}

bool ShowRunOutput(ShellWindow& window) {
  Session& session = window.session();
  const std::string output = DataDirFile(session.dirs, saveoutput(session));
  deleteTempfiles(session);
  if (!platform::FileExists(output)) {
    window.prompt().Warn("Cannot open file \"" + output + "\". No such file or directory");
    return false;
  }
  window.ShowReport(platform::ResolveFileName(output));
  return true;
}

void TellCannotStart(ShellWindow& window, const ProgramResult& result) { window.prompt().Warn(result.message); }

ProgramResult BRun_TAVROClick(ShellWindow& window, RunHost& host) {
  Session& session = window.session();
  const Directories& dirs = session.dirs;
  const std::string project = RunProject(session);
  const bool estimation = session.step4.Applied.TavroEstimation == 1;
  ProgramResult result;
  {
    RunBusy busy(host);
    const std::string window_build = estimation ? "tavro07" : "tavro05";
    if (ProgramExists(dirs, window_build)) {
      result = window.programs().Run(ProgramPath(dirs, window_build), {project}, dirs.DataDir);
    } else {
      // The console build writes its progress to standard output, kept in
      // its log beside the project's files.
      const std::string console_build = estimation ? "tavro7" : "tavro5";
      result = host.RunConsole(ProgramPath(dirs, console_build), {project}, dirs.DataDir,
                               DataDirFile(dirs, console_build + ".log"));
      if (result.exit_code > 0) {
        window.prompt().Inform(std::string(estimation ? "Error during TAVRO7 : " : "Error during TAVRO5 : ") +
                               std::to_string(result.exit_code));
      }
    }
    (estimation ? host.EstimationExitCode : host.SimulationExitCode) = result.exit_code;
  }
  if (!result.started()) {
    TellCannotStart(window, result);
    return result;
  }
  ShowRunOutput(window);
  return result;
}

}  // namespace malvexa::shell
