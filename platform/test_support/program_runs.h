// Running the built programs from a test, in the test's directory, and
// copying an example project there to run them on.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/wait.h>

namespace malvexa::testing {

// Exit code of a shell command, or -1 when it did not end normally.
inline int ExitCode(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a program binary with its output in stdout.txt and stderr.txt and no
// input; returns its exit code.
inline int RunProgram(const std::string& program, const std::string& arguments) {
  return ExitCode("'" + program + "' " + arguments + " > stdout.txt 2> stderr.txt < /dev/null");
}

#ifdef MALVEXA_SOURCE_DIR
// The raw files of example `name` copied into the current directory. The
// examples share the name of their readme file, so a second copy overwrites.
inline void CopyExample(const std::string& name) {
  namespace fs = std::filesystem;
  for (const auto& entry : fs::directory_iterator(fs::path(MALVEXA_SOURCE_DIR) / "examples" / name)) {
    fs::copy_file(entry.path(), entry.path().filename(), fs::copy_options::overwrite_existing);
  }
}
#endif

}  // namespace malvexa::testing
