// tavro01 <project>: creates a project from its basic information file.
#include <exception>
#include <iostream>
#include <string>

#include "lib/project/model_specification.h"
#include "lib/project/project_attach.h"
#include "platform/command_line.h"
#include "platform/interrupt_cleanup.h"
#include "platform/project_lock.h"
#include "platform/text_file.h"
#include "programs/companions/tavro01/basic_information.h"
#include "programs/companions/tavro01/run.h"

namespace {

// A failed run's report replaced the earlier one only after a copy was kept.
void SayKeptReport() {
  if (malvexa::KeptReportName().empty()) return;
  std::cerr << "tavro01: the report of the earlier runs is kept in " << malvexa::KeptReportName() << "." << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  // A run stopped by SIGINT or SIGTERM leaves no temporary file of its
  // rewrites behind; it still ends by the signal (exit code 130, 143).
  malvexa::platform::RemoveTemporaryFilesOnInterrupt();
  // Without a project there is nothing to initialise: a project of a default
  // name would only leave stray files behind.
  if (argc < 2 || argv[1][0] == '\0') {
    std::cerr << "Usage: tavro01 <project>" << std::endl;
    return 64;
  }
  malvexa::platform::SetCommandLine(argc, argv);
  // One program at a time writes a project, and a definition or simulation
  // specification that the user marked read-only is not replaced.
  std::string refusal;
  std::string notice;
  if (!malvexa::platform::BeginProjectRun(argv[1], {".MO", ".SI"}, refusal, &notice)) {
    std::cerr << "tavro01: " << refusal << std::endl;
    return 2;
  }
  if (!notice.empty()) std::cerr << "tavro01: warning: " << notice << std::endl;
  try {
    // A run that has not written and read back the project's files failed,
    // also where no fatal stop was made: a script or the shell must see it.
    std::string failure;
    const bool done = malvexa::RunProjectInitialisation(&failure);
    // Data that hold more than is read from them are named in the report,
    // and here for a script or the shell.
    for (const std::string& warning : malvexa::DataWarnings()) {
      std::cerr << "tavro01: warning: " << warning << std::endl;
    }
    if (!done) {
      // A fatal stop has said its message on standard error already.
      const bool said = malvexa::ProjectGlobals.FatalErrorOccurred && failure == malvexa::ProjectGlobals.LastErrorMessage;
      if (!said) std::cerr << "tavro01: " << failure << std::endl;
      SayKeptReport();
      // A file that could not be read has a code of its own.
      return malvexa::FatalErrorExitCode();
    }
  } catch (const malvexa::platform::IoError& e) {
    std::cerr << "tavro01: " << e.what() << std::endl;
    SayKeptReport();
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "tavro01: " << e.what() << std::endl;
    return 3;
  }
  malvexa::platform::ReleaseProject();
  return 0;
}
