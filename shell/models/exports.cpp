/*
 * Drives the external Examine program, either to read back a report for display or to make export
 * files. RunExamination writes the input, starts the program on the data directory and turns the
 * project's ".exa" file into view text. ExportSession lets the user pick a file, moves the input
 * beside it and starts the same program there. Both rely on saveInputExamine, which writes
 * "Examine.in" into the current directory, so the data directory has to be current on entry.
 * ExportFolder changes that process-wide state for the length of a run and puts it back.
 */
#include "shell/models/exports.h"

#include <filesystem>
#include <system_error>

#include "platform/text_file.h"
#include "shell/session/shell_helpers.h"

namespace malvexa::shell {
namespace {

namespace fs = std::filesystem;

struct ExportRow {
  ExportKind kind;
  const char* extension;
  const char* filter;
};

// A new kind needs a row here and also a case in ExportMessage and in ExportKeyword. kNone has no
// row, so RowOf throws for it.
constexpr ExportRow kExportRows[] = {
    {ExportKind::kPajek, ".net", "Pajek Output File|*.net"},
    {ExportKind::kMultinet, ".nod", "Multinet Output File|*.nod"},
    {ExportKind::kNetminer, ".ntf", "Netminer Output File|*.ntf"},
    {ExportKind::kStructure, ".str", "Structure Output File|*.str"},
};

const ExportRow& RowOf(ExportKind kind) {
  for (const ExportRow& row : kExportRows) {
    if (row.kind == kind) return row;
  }
  throw ShellError("No export of this kind");
}

// A report as the text views hold it: one "\n" per line end.
std::string ReadViewText(const std::string& file_name) {
  std::string raw;
  const int result = platform::ReadFileBytes(file_name, raw);
  if (result == platform::kIoFileNotFound) {
    throw ShellError("Cannot open file \"" + file_name + "\". No such file or directory");
  }
  if (result != platform::kIoOk) throw ShellError("Cannot read file \"" + file_name + "\".");
  std::string text;
  text.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r') {
      text += '\n';
      // A CR LF pair counts as one line end and a lone CR as one too: "a\r\nb\rc" becomes
      // "a\nb\nc". The bound check covers a CR that is the last byte.
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
    } else {
      text += raw[i];
    }
  }
  return text;
}

// Moves a file, across file systems too.
void MoveFile(const fs::path& from, const fs::path& to) {
  // Only the folders are compared, so both paths must carry the same file name. An empty parent
  // means the current folder and is replaced by ".", because equivalent needs a path it can look
  // up.
  if (fs::equivalent(from.parent_path().empty() ? "." : from.parent_path(),
                     to.parent_path().empty() ? "." : to.parent_path())) {
    return;
  }
  std::error_code ec;
  fs::rename(from, to, ec);
  if (!ec) return;
  // A rename cannot cross file systems, so its failure leads to a copy. If the source then cannot
  // be removed, that is ignored, because the target is already complete.
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) throw ShellError("Cannot write file \"" + to.string() + "\". " + ec.message());
  fs::remove(from, ec);
}

// Makes the chosen folder current for an export and the data directory
// current again afterwards, on every path.
class ExportFolder {
 public:
  ExportFolder(const Directories& dirs, Prompt& prompt, const fs::path& folder)
      : dirs_(dirs), prompt_(prompt), previous_(fs::current_path()) {
    fs::current_path(folder.empty() ? fs::path(".") : folder);
  }
  // This also runs while an exception unwinds, so a failure to restore the folder goes to an error
  // code. Both references must outlive the object.
  ~ExportFolder() {
    std::error_code ec;
    fs::current_path(previous_, ec);
    cddatadir(dirs_, prompt_);
  }
  ExportFolder(const ExportFolder&) = delete;
  ExportFolder& operator=(const ExportFolder&) = delete;

 private:
  const Directories& dirs_;
  Prompt& prompt_;
  fs::path previous_;
};

}  // namespace

ExaminationResult RunExamination(ShellWindow& window, RunHost& host) {
  ExaminationResult examination;
  AskApplyBeforeRun(window);
  Session& session = window.session();
  if (session.step1.Applied.Networks.empty()) {
    window.prompt().Warn("Examine needs at least one network");
    return examination;
  }
  const Directories& dirs = session.dirs;
  const std::string project = RunProject(session);
  ProgramResult result;
  {
    RunBusy busy(host);
    saveInputExamine(session, project);
    result = window.programs().Run(ProgramPath(dirs, "Examine"), {}, dirs.DataDir);
  }
  if (!result.started()) {
    TellCannotStart(window, result);
    return examination;
  }
  // Until here show is false, so a refusal or a failed start opens no window. From here on a
  // missing report still returns show true with loaded false and the full name filled in.
  examination.show = true;
  const std::string report = DataDirFile(dirs, project + ".exa");
  examination.report_file = fs::absolute(fs::path(platform::ResolveFileName(report))).string();
  if (!platform::FileExists(report)) {
    window.prompt().Warn("Cannot open file \"" + report + "\". No such file or directory");
    return examination;
  }
  examination.text = ReadViewText(examination.report_file);
  examination.loaded = true;
  return examination;
}

FileDialogOptions ExportDialogOptions(const Session& session, ExportKind kind) {
  const ExportRow& row = RowOf(kind);
  FileDialogOptions options;
  options.directory = session.dirs.Expdir;
  // The parts are simply joined, so Expdir must end in a separator: "C:\exp\" with project "s50"
  // and kPajek gives "C:\exp\s50.net".
  options.file_name = session.dirs.Expdir + RunProject(session) + row.extension;
  options.filter = row.filter;
  options.default_extension = std::string("*") + row.extension;
  options.confirm_overwrite = true;
  return options;
}

std::string ExportMessage(ExportKind kind, const std::string& q) {
  switch (kind) {
    case ExportKind::kPajek: return "Session exported to Pajek (*.net) file(s)";
    case ExportKind::kMultinet: return "Additional Multinet file(s) exported as " + q + ".lin";
    case ExportKind::kNetminer: return "Session exported to file " + q + ".ntf";
    case ExportKind::kStructure: return "Additional Structure file(s) exported as " + q + ".sin";
    case ExportKind::kNone: break;
  }
  return "";
}

void ExportSession(ShellWindow& window, ExportKind kind) {
  Session& session = window.session();
  const FileDialogOptions options = ExportDialogOptions(session, kind);
  // Only the name "Untitled" brings the dialog back. Cancelling returns before anything is
  // written, and one run ends the loop whether or not it started.
  for (;;) {
    const std::optional<std::string> chosen = window.files().SaveFileName(options);
    if (!chosen) return;
    const std::string q = ProjectName(*chosen);
    if (q == kUntitled) {
      window.prompt().Warn("\"Untitled\" is not allowed as a export filename");
      continue;
    }
    const fs::path folder = fs::path(*chosen).parent_path();
    // The session's data files may be named relative to the data directory:
    // the copies and "Examine.in" are made there, and the input then moved
    // to the chosen folder, where Examine writes the export files.
    saveInputExamine(session, q, kind);
    MoveFile("Examine.in", (folder.empty() ? fs::path(".") : folder) / "Examine.in");
    ProgramResult result;
    {
      ExportFolder in_folder(session.dirs, window.prompt(), folder);
      // The folder is read back after the change, so a name chosen without a folder still gives
      // the program a full path.
      result = window.programs().Run(ProgramPath(session.dirs, "Examine"), {}, fs::current_path().string());
    }
    // An export that did not run is not reported as made.
    if (!result.started()) {
      TellCannotStart(window, result);
    } else {
      window.prompt().Inform(ExportMessage(kind, q));
    }
    return;
  }
}

}  // namespace malvexa::shell
