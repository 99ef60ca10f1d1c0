// The simulation specification as the shell's simulation dialog reads it
// and writes it back. A rewrite that fails leaves the old file byte for
// byte and no temporary copy; one that succeeds reads back as written.
#include <filesystem>
#include <string>

#include "fuzz/fuzz_support.h"
#include "fuzz/shell_checks.h"
#include "platform/text_file.h"
#include "shell/models/tavro_simulation_specification.h"
#include "shell/session/shell_helpers.h"

namespace {

constexpr const char* kTarget = "fuzz_shell_simulation_specification";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace malvexa;
  using fuzzing::Broken;
  const std::string name = std::string(fuzzing::kProject) + ".SI";
  const std::string temporary = std::string("~") + fuzzing::kProject + ".si";
  const std::string text(reinterpret_cast<const char*>(data), size);
  fuzzing::ReplaceScratchFiles({{name, text}});
  shell::TavroSimulationSpecification spec;
  try {
    shell::ReadTavroSimulationSpecification(fuzzing::kProject, spec);
  } catch (const shell::ConversionError&) {
    // The dialog shows what was read before the default number.
  } catch (const platform::IoError&) {
    return 0;
  }
  try {
    shell::WriteTavroSimulationSpecification(fuzzing::kProject, spec);
  } catch (const std::exception& e) {
    if (fuzzing::FileText(name) != text) Broken(kTarget, std::string("a failed rewrite changed the file: ") + e.what());
    if (std::filesystem::exists(temporary)) Broken(kTarget, "a failed rewrite left its temporary copy");
    return 0;
  }
  shell::TavroSimulationSpecification again;
  try {
    shell::ReadTavroSimulationSpecification(fuzzing::kProject, again);
  } catch (const std::exception& e) {
    Broken(kTarget, std::string("the rewritten file does not read: ") + e.what());
  }
  if (!(again == spec)) Broken(kTarget, "the rewritten file reads otherwise than it was written");
  return 0;
}
