/*
 * Moves the shell's directories between the Directories structure and one section of the settings
 * file, and makes the data directory the current one. Reading fills every field first and only
 * then reports whether the directories exist, so a caller that gets false still has the values
 * found.
 */
#include "shell/session/settings.h"

#include <filesystem>
#include <system_error>

#include "platform/text_file.h"
#include "shell/session/ini_file.h"

namespace malvexa::shell {
namespace {

constexpr const char* kSection = "Options";

// The error code form reports a path that cannot be examined as no directory instead of throwing.
bool IsDirectory(const std::string& directory) {
  std::error_code ec;
  return !directory.empty() && std::filesystem::is_directory(directory, ec);
}

}  // namespace

std::string WithFinalSeparator(std::string directory) {
  if (directory.empty() || (directory.back() != '\\' && directory.back() != '/')) {
    directory.push_back(kPathSeparator);
  }
  return directory;
}

bool ReadSettings(Directories& dirs, const std::string& ini_path) {
  // A settings file that cannot be read is taken as absent: the start-up
  // then asks for the directories, as on a first start.
  IniFile ini("");
  try {
    ini = IniFile(ini_path);
  } catch (const platform::IoError&) {
  }
  dirs.DataDir = ini.ReadString(kSection, "DataDir", "");
  dirs.Snsdir = ini.ReadString(kSection, "Snsdir", "");
  dirs.Netdir = ini.ReadString(kSection, "Netdir", "");
  dirs.Actdir = ini.ReadString(kSection, "Actdir", "");
  dirs.Tmpdir = ini.ReadString(kSection, "Tmpdir", "");
  dirs.Expdir = ini.ReadString(kSection, "Expdir", "");
  dirs.LastUsed = ini.ReadString(kSection, "LastUsed", "Untitled");
  // LastUsed takes no part in the check; a session file that has gone does not make the result
  // false.
  return IsDirectory(dirs.DataDir) && IsDirectory(dirs.Snsdir) && IsDirectory(dirs.Netdir) &&
         IsDirectory(dirs.Actdir) && IsDirectory(dirs.Tmpdir) && IsDirectory(dirs.Expdir);
}

void WriteSettings(const Directories& dirs, const std::string& ini_path) {
  // The existing file is loaded first so that its other sections survive the rewrite. Unlike in
  // ReadSettings, a read error goes on to the caller: starting from an empty set here would lose
  // those sections.
  IniFile ini(ini_path);
  ini.WriteString(kSection, "DataDir", dirs.DataDir);
  ini.WriteString(kSection, "Snsdir", dirs.Snsdir);
  ini.WriteString(kSection, "Netdir", dirs.Netdir);
  ini.WriteString(kSection, "Actdir", dirs.Actdir);
  ini.WriteString(kSection, "Tmpdir", dirs.Tmpdir);
  ini.WriteString(kSection, "Expdir", dirs.Expdir);
  ini.WriteString(kSection, "LastUsed", dirs.LastUsed);
  ini.UpdateFile();
}

void cddatadir(const Directories& dirs, Prompt& prompt) {
  if (dirs.DataDir.size() < 2) return;
  std::string directory = dirs.DataDir;
  // "C:/" becomes "C:" here and gets its separator back below.
  if (directory.back() == '\\' || directory.back() == '/') directory.pop_back();
  // A drive letter alone names the drive's current directory; its root is meant.
  if (!directory.empty() && directory.back() == ':') directory.push_back(kPathSeparator);
  if (!IsDirectory(directory)) {
    prompt.Warn("Data directory does not exist");
    return;
  }
  std::error_code ec;
  // The current directory belongs to the whole process, so every relative path used afterwards
  // resolves against DataDir.
  std::filesystem::current_path(directory, ec);
  if (ec) {
    throw platform::IoError(platform::kIoAccessDenied, directory, 0,
                            "I/O error 5 (access denied) in directory " + directory + ": " + ec.message());
  }
}

}  // namespace malvexa::shell
