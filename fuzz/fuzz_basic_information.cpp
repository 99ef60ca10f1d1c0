// One project initialisation from a basic information file and the data
// files it names, all carried by the input (see SplitBundle).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/command_line.h"
#include "platform/text_file.h"
#include "programs/companions/tavro01/basic_information.h"
#include "programs/companions/tavro01/run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace malvexa;
  fuzzing::ReplaceScratchFiles(fuzzing::SplitBundle(data, size, std::string(fuzzing::kProject) + ".IN"));
  // The state is as a fresh run's: the input before reset it on its way out.
  const char* argv[] = {"tavro01", fuzzing::kProject};
  platform::SetCommandLine(2, argv);
  try {
    // A run that fails must say why, never fail silently.
    std::string failure;
    if (!RunProjectInitialisation(&failure) && failure.empty()) std::abort();
  } catch (const platform::IoError&) {
    // A read failure ends the program with its message: a normal outcome.
  }
  // The warnings are the program's to report; an input leaves none behind.
  ClearDataWarnings();
  fuzzing::ResetProgramState();
  return 0;
}
