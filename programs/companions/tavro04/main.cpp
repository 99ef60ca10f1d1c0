// tavro04 <project>: makes a project's model definition consistent.
#include <exception>
#include <iostream>

#include "lib/project/model_specification.h"
#include "lib/project/report_files.h"
#include "platform/command_line.h"
#include "platform/interrupt_cleanup.h"
#include "platform/text_file.h"
#include "programs/companions/tavro04/make_consistent.h"

int main(int argc, char** argv) {
  // A run stopped by SIGINT or SIGTERM leaves no temporary file of its
  // rewrites behind; it still ends by the signal (exit code 130, 143).
  malvexa::platform::RemoveTemporaryFilesOnInterrupt();
  malvexa::platform::SetCommandLine(argc, argv);
  try {
    malvexa::RunMakeConsistent(malvexa::GetProjectName());
  } catch (const malvexa::platform::IoError& e) {
    std::cerr << "tavro04: " << e.what() << std::endl;
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "tavro04: " << e.what() << std::endl;
    return 3;
  }
  // A fatal error was reported in the report files and to the user; the
  // exit code lets a script or the shell tell it from a success.
  return malvexa::ProjectGlobals.FatalErrorOccurred ? 1 : 0;
}
