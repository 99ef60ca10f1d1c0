#include "shell/session/session.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <string_view>

#include "platform/text_file.h"
#include "shell/session/session_file_lines.h"
#include "shell/session/shell_helpers.h"

namespace malvexa::shell {
namespace fs = std::filesystem;
namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The extensions of the files that belong to a project: the session and its
// notes, the input, report, log and model files of the model programs, and
// the internal data files that the project set-up writes (numbered per wave
// or per covariate).
bool IsProjectExtension(const std::string& extension) {
  static const std::set<std::string> kFixed = {"sns", "nts", "in",  "out", "log", "chk", "mo",  "si",
                                               "son", "pqr", "exa", "des", "dex", "dav", "mav", "dac",
                                               "mac", "sdt", "sum", "sid", "pb"};
  const std::string ext = Lower(extension);
  if (kFixed.count(ext) != 0) return true;
  static const char* const kNumbered[] = {"zc", "nc", "d", "m", "s", "z", "n"};
  for (const char* stem : kNumbered) {
    const std::string prefix = stem;
    if (ext.size() >= prefix.size() + 2 && ext.compare(0, prefix.size(), prefix) == 0 &&
        std::all_of(ext.begin() + prefix.size(), ext.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
      return true;
    }
  }
  return false;
}

std::string DirectoryOf(const std::string& file_name) {
  std::error_code ec;
  fs::path full = fs::absolute(file_name, ec);
  if (ec) full = file_name;
  std::string directory = full.lexically_normal().parent_path().string();
  if (directory.empty() || (directory.back() != kPathSeparator && directory.back() != '\\')) {
    directory += kPathSeparator;
  }
  return directory;
}

fs::path Normal(const fs::path& path) {
  std::error_code ec;
  fs::path canonical = fs::weakly_canonical(path, ec);
  return ec ? fs::absolute(path).lexically_normal() : canonical;
}

// The files that the session lists in its data step: never deleted, copied
// or overwritten as project files.
std::set<fs::path> DataFiles(const TStep1& data) {
  std::set<fs::path> files;
  for (const DataStepCopy* copy : {&data.Applied, &data.Edited}) {
    for (const TDatafile& network : copy->Networks) files.insert(Normal(network.FileName));
    for (const TActorfile& file : copy->Actorfiles) files.insert(Normal(file.FileName));
  }
  return files;
}

// The project files of project in directory: name = project + "." + a
// project extension. Each as (path, extension).
std::vector<std::pair<fs::path, std::string>> ProjectFiles(const std::string& directory, const std::string& project,
                                                          const std::set<fs::path>& data_files) {
  std::vector<std::pair<fs::path, std::string>> files;
  const std::string prefix = project + ".";
  std::error_code ec;
  const fs::path folder = directory.empty() ? fs::path(".") : fs::path(directory);
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    const std::string name = entry.path().filename().string();
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string extension = name.substr(prefix.size());
    if (!IsProjectExtension(extension)) continue;
    if (data_files.count(Normal(entry.path())) != 0) continue;
    files.emplace_back(entry.path(), extension);
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

void Session::InitialiseSteps() {
  step1.Initialise();
  step2.Initialise();
  step3.Initialise();
  step4.Initialise();
}

SessionState Session::State() const {
  return SessionState{step1.Applied, step2.Applied,  step3.Applied,      step4.Applied, SessionFile,
                      SessionVersion, SessionChanged, SelectedActorCount, LastModel};
}

void Session::Restore(const SessionState& state) {
  step1.Applied = state.data;
  step1.Previous = state.data;
  step2.Applied = state.transformations;
  step3.Applied = state.selection;
  step4.Applied = state.model;
  SessionFile = state.SessionFile;
  SessionVersion = state.SessionVersion;
  SessionChanged = state.SessionChanged;
  SelectedActorCount = state.SelectedActorCount;
  LastModel = state.LastModel;
  step1.Revert();
  step2.Revert();
  step3.Revert();
  step4.Revert();
}

void Session::WriteSession(const std::string& notes) {
  // The new files of a save (the file written through, the notes) are looked
  // for in another letter case in one listing of the folder, not one each.
  const platform::FolderListing listing;
  // The sections go to a file beside the session file, which replaces it
  // only when all four were written.
  const std::string temporary = SessionFile + ".~new";
  try {
    step1.WriteSection(temporary);
    step2.WriteSection(temporary);
    step3.WriteSection(temporary);
    step4.WriteSection(temporary);
    fs::rename(temporary, SessionFile);
    platform::NoteNewFile(SessionFile);
  } catch (const std::exception& e) {
    std::error_code ec;
    fs::remove(temporary, ec);
    // The user knows the session file, not the file it is written through.
    std::string reason = e.what();
    for (std::size_t at = reason.find(temporary); at != std::string::npos;
         at = reason.find(temporary, at + SessionFile.size())) {
      reason.replace(at, temporary.size(), SessionFile);
    }
    const std::string message =
        "The session file " + SessionFile + " could not be saved: " + reason + ". It keeps what it held before.";
    if (const auto* io = dynamic_cast<const platform::IoError*>(&e)) {
      throw platform::IoError(io->code(), SessionFile, io->line(), message);
    }
    throw ShellError(message);
  } catch (...) {
    std::error_code ec;
    fs::remove(temporary, ec);
    throw;
  }
  WriteNotes(notes);
}

void Session::ReadSession(const std::string& file_name) {
  InitialiseSteps();
  SessionFile = file_name;
  step1.ReadSection(file_name);
  step2.ReadSection(file_name);
  step3.ReadSection(file_name);
  step4.ReadSection(file_name);
}

std::string Session::NotesFileName() const {
  // The extension starts at the last "." of the file's own name, not of its
  // directory.
  const std::size_t name_start = SessionFile.find_last_of("\\/:");
  const std::size_t dot = SessionFile.find_last_of('.');
  if (dot == std::string::npos || (name_start != std::string::npos && dot < name_start)) return SessionFile + ".nts";
  return SessionFile.substr(0, dot) + ".nts";
}

std::string Session::ReadNotes() const {
  const std::string name = NotesFileName();
  if (!platform::FileExists(name)) return {};
  std::string notes;
  const std::vector<std::string> lines = ReadFileLines(name);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (k > 0) notes += '\n';
    notes += lines[k];
  }
  return notes;
}

void Session::WriteNotes(const std::string& notes) const {
  platform::TextFile file(NotesFileName());
  file.RewriteAtomically();
  // Reading takes one line end off each line of the file and joins the
  // lines with '\n'; so each '\n' of the notes ends a line here, a final one
  // too (an empty last line), and a CR stays in its line. Otherwise every
  // save would drop an empty line at the end, or a CR.
  if (!notes.empty()) {
    const std::string_view text(notes);
    for (std::size_t start = 0;;) {
      const std::size_t end = text.find('\n', start);
      file.WriteLn(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
  }
  file.Close();
}

void Session::CopySessionFiles(const std::string& old_name, const std::string& new_name) {
  if (old_name == kUntitled) return;
  const std::string old_project = ProjectName(old_name);
  const std::string new_project = ProjectName(new_name);
  // The old project's files lie beside the old session file.
  const std::string source_directory = DirectoryOf(old_name);
  const std::string target_directory = dirs.Snsdir.empty() ? DirectoryOf(new_name) : dirs.Snsdir;
  if (old_project == new_project && Normal(source_directory) == Normal(target_directory)) return;
  const std::set<fs::path> data_files = DataFiles(step1);
  for (const auto& [source, extension] : ProjectFiles(source_directory, old_project, data_files)) {
    const std::string lower = Lower(extension);
    // The session and notes just written keep their new contents.
    if (lower == "sns" || lower == "nts") continue;
    const std::string target =
        platform::ResolveFileName((fs::path(target_directory) / (new_project + "." + extension)).string());
    if (data_files.count(Normal(target)) != 0) continue;
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
  }
  step1.TakeEdits();
}

void Session::OpenSessionFile(const std::string& file_name) {
  SessionFile = file_name;
  SessionChanged = false;
  ReadSession(file_name);
  LastModel = step4.Applied.ModelIndex;
  const std::string directory = DirectoryOf(file_name);
  if (directory != dirs.DataDir) {
    dirs.DataDir = directory;
    cddatadir(dirs, prompt);
  }
  dirs.LastUsed = file_name;
}

bool Session::SaveAs(const std::string& new_file, const std::string& notes) {
  if (ProjectName(new_file) == kUntitled) {
    prompt.Warn(std::string("\"") + kUntitled + "\" is not allowed as a session name");
    return false;
  }
  const std::string directory = DirectoryOf(new_file);
  if (dirs.Snsdir == dirs.Tmpdir) dirs.Tmpdir = directory;
  if (!dirs.Tmpdir.empty() && dirs.Tmpdir.back() != kPathSeparator && dirs.Tmpdir.back() != '\\') {
    dirs.Tmpdir += kPathSeparator;
  }
  dirs.Snsdir = directory;
  dirs.DataDir = directory;
  cddatadir(dirs, prompt);

  const std::string old_name = SessionFile;
  SessionFile = new_file;
  try {
    if (old_name == kUntitled) {
      // Files a new project would take over; the user's data files are none of them.
      for (const auto& file : ProjectFiles(directory, ProjectName(new_file), DataFiles(step1))) {
        if (Normal(file.first) == Normal(new_file)) continue;
        fs::remove(file.first);
      }
    }
    WriteSession(notes);
  } catch (...) {
    SessionFile = old_name;
    throw;
  }
  dirs.LastUsed = SessionFile;
  SessionChanged = false;
  CopySessionFiles(old_name, SessionFile);
  return true;
}

}  // namespace malvexa::shell
