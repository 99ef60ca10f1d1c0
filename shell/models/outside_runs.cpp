#include "shell/models/outside_runs.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/clock.h"
#include "platform/text_file.h"
#include "shell/models/input_files.h"
#include "shell/session/model_settings.h"
#include "shell/session/shell_helpers.h"
#include "shell/session/transformed_copies.h"

namespace malvexa::shell {
namespace {

using platform::TextFile;

enum Model { kMopral = 0, kQ7 = 1, kVarkel = 2, kTuskel = 4, kXW = 5, kDrix = 6 };

// The program file of Varkel carries capitals.
constexpr const char* kVarkelProgram = "VarKel";

// Ends the handler before anything is written.
ProgramResult Refuse(ShellWindow& window, const std::string& message) {
  window.prompt().Warn(message);
  return {};
}

ProgramResult NotFound(const Directories& dirs, const std::string& program) {
  ProgramResult result;
  result.message = CannotStartMessage(program, ProgramPath(dirs, program));
  return result;
}

// The part of a run inside the busy state: when the program file is there,
// the previous output and the model of the run; the input files in any case;
// then the start from the data directory.
ProgramResult StartInDataDir(ShellWindow& window, RunHost& host, int model_index, const std::string& program,
                             const std::vector<std::string>& arguments) {
  Session& session = window.session();
  const Directories& dirs = session.dirs;
  RunBusy busy(host);
  const bool found = ProgramExists(dirs, program);
  if (found) ReplacePreviousOutput(window, host, model_index);
  saveinput(session);
  if (!found) return NotFound(dirs, program);
  return window.programs().Run(ProgramPath(dirs, program), arguments, dirs.DataDir);
}

// The output step, or the message of a start that failed.
ProgramResult ShowOutcome(ShellWindow& window, const ProgramResult& result) {
  if (!result.started()) {
    TellCannotStart(window, result);
    return result;
  }
  ShowRunOutput(window);
  return result;
}

// Whether a launcher can be found on the search path, as the start would
// look for it.
bool OnSearchPath(const std::string& program) {
  namespace fs = std::filesystem;
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  const std::string directories = path;
  constexpr fs::perms kExecutable = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  for (std::size_t start = 0; start <= directories.size();) {
    std::size_t end = directories.find(':', start);
    if (end == std::string::npos) end = directories.size();
    const fs::path directory = end > start ? fs::path(directories.substr(start, end - start)) : fs::path(".");
    std::error_code ec;
    const fs::file_status status = fs::status(directory / program, ec);
    if (!ec && fs::is_regular_file(status) && (status.permissions() & kExecutable) != fs::perms::none) return true;
    start = end + 1;
  }
  return false;
}

// Adds VarKel's report to the project's ".out" under a heading of its own,
// so that repeated runs keep every report.
void AppendVarkelReport(const std::string& varkel_out, const std::string& output) {
  const std::string target = platform::ResolveFileName(output);
  TextFile out(target);
  if (platform::FileExists(target)) {
    out.Append();
    out.WriteLn();
    out.WriteLn();
  } else {
    out.Rewrite();
  }
  for (const char* line : {"@1", "VARKEL run.", "==========="}) out.WriteLn(line);
  out.WriteLn();
  out.WriteLn(platform::DateTimeText());
  out.WriteLn();
  TextFile in(varkel_out);
  in.Reset();
  while (!in.Eof()) out.WriteLn(in.ReadLine());
  in.Close();
  out.Close();
}

}  // namespace

ProgramResult BRun_MOPRALClick(ShellWindow& window, RunHost& host) {
  Session& session = window.session();
  if (session.step4.Edited.MopralNetwork.empty()) return Refuse(window, "MOPRAL needs a network");
  AskApplyBeforeRun(window);
  return ShowOutcome(window, StartInDataDir(window, host, kMopral, "mopral", {RunProject(session)}));
}

ProgramResult BRun_Q7Click(ShellWindow& window, RunHost& host) {
  AskApplyBeforeRun(window);
  Session& session = window.session();
  const TModelSettings& m = session.step4.Applied;
  if (m.Q7Groups.empty() || m.Q7Groups[0].Digraphs.empty()) {
    return Refuse(window, "Q7 needs at least one digraph");
  }
  const Directories& dirs = session.dirs;
  q7WriteDesFile(session);
  saveinput(session);
  ProgramResult result = NotFound(dirs, "q7");
  if (ProgramExists(dirs, "q7")) {
    ReplacePreviousOutput(window, host, kQ7);
    result = window.programs().Run(ProgramPath(dirs, "q7"), {RunProject(session)}, dirs.DataDir);
  }
  if (!result.started()) {
    TellCannotStart(window, result);
    return result;
  }
  // q7 may end without a report: the Results page is shown all the same.
  const std::string output = DataDirFile(dirs, saveoutput(session));
  deleteTempfiles(session);
  if (platform::FileExists(output)) {
    window.ShowReport(platform::ResolveFileName(output));
  } else {
    host.ShowResultsPage();
  }
  return result;
}

ProgramResult BRunVARKELClick(ShellWindow& window, RunHost& host) {
  AskApplyBeforeRun(window);
  Session& session = window.session();
  if (session.step4.Applied.VarkelDigraphs.empty()) return Refuse(window, "VARKEL needs at least one network");
  const Directories& dirs = session.dirs;
  // A report of an earlier run must not pass for this run's.
  const std::string varkel_out = dirs.progdir + "varkel.out";
  std::error_code ec;
  std::filesystem::remove(varkel_out, ec);
  if (ec) throw ShellError("Cannot delete file \"" + varkel_out + "\". " + ec.message());
  WriteVarkelData(session);  // with the transformed copies
  ProgramResult result = NotFound(dirs, kVarkelProgram);
  if (ProgramExists(dirs, kVarkelProgram)) {
    ReplacePreviousOutput(window, host, kVarkel);
    // VarKel reads "varkel.dat" and writes "varkel.out" in its own directory.
    result = window.programs().Run(ProgramPath(dirs, kVarkelProgram), {}, dirs.progdir);
  }
  if (!result.started()) {
    TellCannotStart(window, result);
    return result;
  }
  if (!platform::FileExists(varkel_out)) return result;  // the Results page stays as it was
  const std::string output = DataDirFile(dirs, saveoutput(session));
  deleteTempfiles(session);
  AppendVarkelReport(varkel_out, output);
  window.ShowReport(platform::ResolveFileName(output));
  return result;
}

ProgramResult SRunButtonClick(ShellWindow& window, RunHost& host) {
  Session& session = window.session();
  if (session.step4.Edited.TuskelNetwork.empty()) return Refuse(window, "TUSKEL needs a network");
  AskApplyBeforeRun(window);
  return ShowOutcome(window, StartInDataDir(window, host, kTuskel, "tuskel", {RunProject(session) + ".in"}));
}

ProgramResult BRun_XWClick(ShellWindow& window, RunHost& host) {
  AskApplyBeforeRun(window);
  Session& session = window.session();
  const TModelSettings& m = session.step4.Applied;
  if (m.XWDataFile.empty()) return Refuse(window, "No Datafile selected");
  if (m.XWGraphMode == 4 && m.XWStructzeroFile.empty()) {
    return Refuse(window, "No file with structural zeros selected");
  }
  const std::string program = m.XWEnumerate != 0 ? "xw_enum" : "xw_sim";
  return ShowOutcome(window, StartInDataDir(window, host, kXW, program, {RunProject(session)}));
}

ProgramResult BRun_DrixClick(ShellWindow& window, RunHost& host) {
  Session& session = window.session();
  const Directories& dirs = session.dirs;
  saveinput(session);  // the transformed copies that Drix reads, and an empty input file
  const std::string jar = dirs.progdir + "Drix.jar";
  const std::string library = dirs.progdir + "drix.dll";
  const bool jar_found = platform::FileExists(jar);
  const bool library_found = platform::FileExists(library);
  ProgramResult result;
  if (jar_found && library_found) {
    if (OnSearchPath(kJavaLauncher)) {
      ReplacePreviousOutput(window, host, kDrix);
      result = window.programs().Run(kJavaLauncher, {"-jar", jar}, dirs.DataDir);
    } else {
      result.message = CannotStartMessage(kJavaLauncher, kJavaLauncher);
    }
    if (!result.started()) TellCannotStart(window, result);
  } else if (jar_found) {
    window.prompt().Warn("File '" + library + "' not found!");
  } else {
    window.prompt().Warn("File '" + jar + "' not found!");
  }
  // Drix shows its results itself; its copies stay for it.
  return result;
}

}  // namespace malvexa::shell
