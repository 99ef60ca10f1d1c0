// The shell's directories, kept between runs in "Malvexa.ini" beside the
// program (section "Options"). The file is read and written by our own small
// ini reader and writer, which keep backslashes as they stand.
#pragma once

#include <string>

#include "shell/session/prompt.h"

namespace malvexa::shell {

// Directories set through the dialog, Open and Save As end with the path
// separator; values read from the settings file are used as they stand.
struct Directories {
  std::string DataDir;   // current directory of the model programs' runs
  std::string Tmpdir;    // the transformed "~" copies
  std::string progdir;   // the running shell's directory, with a final separator
  std::string Snsdir;    // session files
  std::string Netdir;    // start of the network file dialog
  std::string Actdir;    // start of the actor attribute file dialog
  std::string Expdir;    // start of the export dialogs
  std::string LastUsed = "Untitled";
};

inline constexpr char kPathSeparator = '/';
inline constexpr const char* kSettingsFileName = "Malvexa.ini";

// The directory with a final separator ("\" or "/" count as one).
std::string WithFinalSeparator(std::string directory);

// Reads the seven keys of section "Options" of ini_path into dirs (absent
// keys: empty, LastUsed "Untitled"); true exactly when the six directories
// all exist.
bool ReadSettings(Directories& dirs, const std::string& ini_path);
// Writes the seven keys, replacing the file atomically and keeping its other
// sections; throws platform::IoError when it cannot be written.
void WriteSettings(const Directories& dirs, const std::string& ini_path);

// Makes DataDir the current directory; "Data directory does not exist" when
// it does not. Nothing happens for a DataDir of fewer than 2 characters.
void cddatadir(const Directories& dirs, Prompt& prompt);

}  // namespace malvexa::shell
