// The shell's settings file "Malvexa.ini", read at start-up and written
// back with the directories: what is written reads back the same.
#include <string>

#include "fuzz/fuzz_support.h"
#include "fuzz/shell_checks.h"
#include "platform/text_file.h"
#include "shell/session/ini_file.h"
#include "shell/session/settings.h"

namespace {

constexpr const char* kTarget = "fuzz_settings_file";

bool SameDirectories(const malvexa::shell::Directories& a, const malvexa::shell::Directories& b) {
  return a.DataDir == b.DataDir && a.Tmpdir == b.Tmpdir && a.Snsdir == b.Snsdir && a.Netdir == b.Netdir &&
         a.Actdir == b.Actdir && a.Expdir == b.Expdir && a.LastUsed == b.LastUsed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace malvexa;
  fuzzing::ReplaceScratchFiles({{shell::kSettingsFileName, std::string(reinterpret_cast<const char*>(data), size)}});
  shell::Directories read;
  shell::ReadSettings(read, shell::kSettingsFileName);
  // A value as the dialogs set it, beside the ones read.
  shell::Directories written = read;
  written.Expdir = "exports/";
  try {
    shell::WriteSettings(written, shell::kSettingsFileName);
  } catch (const platform::IoError& e) {
    fuzzing::Broken(kTarget, std::string("the settings file cannot be written: ") + e.what());
  }
  shell::Directories again;
  shell::ReadSettings(again, shell::kSettingsFileName);
  if (!SameDirectories(again, written)) fuzzing::Broken(kTarget, "the settings read back otherwise than written");
  return 0;
}
