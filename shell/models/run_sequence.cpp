/*
 * Runs the simulation or estimation program for the session's project and shows what the run added
 * to its report. BRun_TAVROClick does the run: it marks the report, starts the window build or
 * else the console build, reads the report again and then chooses the page position and the
 * message. AskApplyBeforeRun and ReplacePreviousOutput belong before a run, since they change the
 * applied settings and remove another model's output. The session supplies the project name, the
 * directories and the applied settings, and the exit code is left in the RunHost.
 */
#include "shell/models/run_sequence.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/text_file.h"
#include "shell/models/input_files.h"
#include "shell/models/run_outcome.h"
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
  // Without a data directory the name stays relative, so it is looked up in the current directory.
  if (dirs.DataDir.empty()) return name;
  return WithFinalSeparator(dirs.DataDir) + name;
}

void AskApplyBeforeRun(ShellWindow& window) {
  // With nothing to apply no question is asked. After a "No" the changes stay unapplied, and the
  // caller is not told which answer was given.
  if (!window.ApplyEnabled()) return;
  if (window.prompt().Ask("Apply changes?", Buttons::kYesNo) == Answer::kYes) window.Apply();
}

void ReplacePreviousOutput(ShellWindow& window, RunHost& host, int model_index) {
  Session& session = window.session();
  const std::string output = DataDirFile(session.dirs, RunProject(session) + ".out");
  // The file is removed only when another model made it and the results view holds text. A rerun
  // of the same model keeps its report, so that new results can be added to it.
  if (session.LastModel != model_index && platform::FileExists(output) && host.ResultsHaveText()) {
    const std::string question = std::string("Previous output file of ") + ModelName(session.LastModel) +
                                 " run will be overwritten. Do you want to save this output file first?";
    // Saving has to come before the removal below. "No" only skips the saving; the file is removed
    // either way.
    if (window.prompt().Ask(question, Buttons::kYesNo) == Answer::kYes) host.SaveResults();
    std::error_code ec;
    std::filesystem::remove(platform::ResolveFileName(output), ec);
    // The throw leaves LastModel unchanged, so the next attempt comes through the same question
    // again. A file that is already gone sets no error.
    if (ec) throw ShellError("Cannot delete file \"" + output + "\". " + ec.message());
  }
  session.LastModel = model_index;
}

bool ShowRunOutput(ShellWindow& window) {
  Session& session = window.session();
  const std::string output = DataDirFile(session.dirs, saveoutput(session));
  // Comes before the check for the output, so the temporary files are cleared also when the run
  // left no report.
  deleteTempfiles(session);
  if (!platform::FileExists(output)) {
    window.prompt().Warn("Cannot open file \"" + output + "\". No such file or directory");
    return false;
  }
  window.ShowReport(platform::ResolveFileName(output));
  return true;
}

// What tavro07 says of a run ended by its Stop button.
constexpr std::string_view kUserStop = "User stop of estimation process.";

void TellCannotStart(ShellWindow& window, const ProgramResult& result) { window.prompt().Warn(result.message); }

ProgramResult BRun_TAVROClick(ShellWindow& window, RunHost& host) {
  Session& session = window.session();
  const Directories& dirs = session.dirs;
  const std::string project = RunProject(session);
  // Reads the applied copy: a choice between estimation and simulation that is edited but not yet
  // applied has no effect on this run.
  const bool estimation = session.step4.Applied.TavroEstimation == 1;
  const std::string window_build = estimation ? "tavro07" : "tavro05";
  const std::string output = DataDirFile(dirs, saveoutput(session));
  // Only what this run adds to the report is its result.
  const ReportMark before = MarkReport(output);
  ProgramResult result;
  std::string failure;
  // A fatal stop, whose box tells to look in the report: the report is shown.
  bool stopped = false;
  {
    // busy lives until the closing brace of this block, so it is gone before a message or the
    // report is shown.
    RunBusy busy(host);
    if (ProgramExists(dirs, window_build)) {
      result = window.programs().Run(ProgramPath(dirs, window_build), {project}, dirs.DataDir);
      if (result.started() && result.exit_code != 0) {
        // Only the copy is reworded. result keeps the program's own error text, which is searched
        // for the user's stop below and is returned to the caller.
        ProgramResult told = result;
        told.error_output = StopsSaidPlainly(result.error_output);
        // The text changes only if at least one complete stop box was found in it.
        stopped = told.error_output != result.error_output;
        failure = RunFailureMessage(window_build, told);
      }
    } else {
      // The console build writes its progress to standard output, kept in
      // its log beside the project's files.
      const std::string console_build = estimation ? "tavro7" : "tavro5";
      result = host.RunConsole(ProgramPath(dirs, console_build), {project}, dirs.DataDir,
                               DataDirFile(dirs, console_build + ".log"));
      if (result.exit_code > 0) {
        failure = std::string(estimation ? "Error during TAVRO7 : " : "Error during TAVRO5 : ") +
                  std::to_string(result.exit_code);
        const std::string words = ProgramWords(result.error_output);
        if (!words.empty()) failure += "\n\n" + words;
      }
    }
    (estimation ? host.EstimationExitCode : host.SimulationExitCode) = result.exit_code;
  }
  // The host has its exit code by now, but a program that did not start wrote nothing, so neither
  // the temporary files nor the report are touched.
  if (!result.started()) {
    TellCannotStart(window, result);
    return result;
  }
  deleteTempfiles(session);
  std::string text;
  // A missing report leaves text empty, for which RunPartStart gives -1 whatever the mark says.
  if (platform::FileExists(output)) platform::ReadFileBytes(platform::ResolveFileName(output), text);
  const long long start = RunPartStart(before, text);
  if (start >= 0) {
    // The line counts from the top of the whole report, not from the run's part, as ShowReportAt
    // opens the whole file. Without a fitting heading the report is opened with no line given.
    const int line = RunReportLine(text, static_cast<std::size_t>(start), result.exit_code);
    if (line >= 0) {
      window.ShowReportAt(platform::ResolveFileName(output), line);
    } else {
      window.ShowReport(platform::ResolveFileName(output));
    }
  }
  // An earlier report stays where it was, and is not shown as this run's.
  const std::string nothing_added =
      platform::FileExists(output) ? "The report " + output + " holds nothing of this run."
                                   : "Cannot open file \"" + output + "\". No such file or directory";
  if (!failure.empty()) {
    if (start < 0) {
      failure += "\n\n" + nothing_added;
    } else if (stopped) {
      // StopsSaidPlainly took out the box's advice to look in the output file, so the message
      // names the report here instead.
      failure += "\n\nThe report " + output + " is shown on the Results page.";
    }
    // The console build's message has always been a plain one; so is the
    // end of an estimation the user stopped: no error of the run.
    const bool user_stop =
        estimation && result.exit_code == 4 && result.error_output.find(kUserStop) != std::string::npos;
    if (ProgramExists(dirs, window_build) && !user_stop) {
      window.prompt().Warn(failure);
    } else {
      window.prompt().Inform(failure);
    }
  } else if (start < 0) {
    // A run that ended with 0 but added nothing gets this warning alone; its notices are built and
    // shown only when the report did grow or was started anew.
    window.prompt().Warn(nothing_added);
  } else if (const std::string notices = RunNoticesMessage(window_build, result); !notices.empty()) {
    window.prompt().Inform(notices);
  }
  return result;
}

}  // namespace malvexa::shell
