// Tavro02 <project>: descriptive statistics of a project's observed data.
#include <exception>
#include <iostream>
#include <string>

#include "lib/project/model_specification.h"
#include "lib/project/project_attach.h"
#include "lib/project/report_files.h"
#include "platform/command_line.h"
#include "platform/interrupt_cleanup.h"
#include "platform/project_lock.h"
#include "platform/text_file.h"
#include "programs/companions/Tavro02/descriptive_statistics.h"

int main(int argc, char** argv) {
  // A run stopped by SIGINT or SIGTERM leaves no temporary file of its
  // rewrites behind; it still ends by the signal (exit code 130, 143).
  malvexa::platform::RemoveTemporaryFilesOnInterrupt("Tavro02");
  malvexa::platform::SetCommandLine(argc, argv);
  // One program at a time writes a project's files.
  std::string refusal;
  std::string notice;
  if (!malvexa::platform::BeginProjectRun(malvexa::ProjectNameOrDefault(), {}, refusal, &notice)) {
    std::cerr << "Tavro02: " << refusal << std::endl;
    return 2;
  }
  if (!notice.empty()) std::cerr << "Tavro02: warning: " << notice << std::endl;
  try {
    malvexa::RunDescriptives();
  } catch (const malvexa::platform::IoError& e) {
    std::cerr << "Tavro02: " << e.what() << std::endl;
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "Tavro02: " << e.what() << std::endl;
    return 3;
  }
  malvexa::platform::ReleaseProject();
  // A fatal error was reported in the report files and to the user; the
  // exit code lets a script or the shell tell it from a success, and a file
  // that could not be read from what the files hold.
  return malvexa::ProjectGlobals.FatalErrorOccurred ? malvexa::FatalErrorExitCode() : 0;
}
