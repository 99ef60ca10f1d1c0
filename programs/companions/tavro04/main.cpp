// tavro04 <project>: makes a project's model definition consistent.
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
#include "programs/companions/tavro04/make_consistent.h"

int main(int argc, char** argv) {
  // A run stopped by SIGINT or SIGTERM leaves no temporary file of its
  // rewrites behind; it still ends by the signal (exit code 130, 143).
  malvexa::platform::RemoveTemporaryFilesOnInterrupt("tavro04");
  malvexa::platform::SetCommandLine(argc, argv);
  // One program at a time writes a project, and a definition or simulation
  // specification that the user marked read-only is not replaced.
  std::string refusal;
  std::string notice;
  if (!malvexa::platform::BeginProjectRun(malvexa::ProjectNameOrDefault(), {".MO", ".SI"}, refusal, &notice)) {
    std::cerr << "tavro04: " << refusal << std::endl;
    return 2;
  }
  if (!notice.empty()) std::cerr << "tavro04: warning: " << notice << std::endl;
  try {
    malvexa::RunMakeConsistent(malvexa::GetProjectName());
    for (const std::string* aside :
         {&malvexa::ProjectGlobals.DefinitionWrittenAside, &malvexa::ProjectGlobals.SimulationWrittenAside}) {
      if (!aside->empty()) std::cerr << "tavro04: " << *aside << std::endl;
    }
  } catch (const malvexa::platform::IoError& e) {
    std::cerr << "tavro04: " << e.what() << std::endl;
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "tavro04: " << e.what() << std::endl;
    return 3;
  }
  malvexa::platform::ReleaseProject();
  // A fatal error was reported in the report files and to the user; the
  // exit code lets a script or the shell tell it from a success, and a file
  // that could not be read from what the files hold.
  return malvexa::ProjectGlobals.FatalErrorOccurred ? malvexa::FatalErrorExitCode() : 0;
}
