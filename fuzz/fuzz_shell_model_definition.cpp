// The model definition as the shell's model dialogs read it and write it
// back. A rewrite that fails must leave the old definition byte for byte
// and no temporary copy; one that succeeds must read again.
#include <filesystem>
#include <string>

#include "fuzz/fuzz_support.h"
#include "fuzz/shell_checks.h"
#include "platform/text_file.h"
#include "shell/models/tavro_model_definition.h"
#include "shell/session/shell_helpers.h"

namespace {

constexpr const char* kTarget = "fuzz_shell_model_definition";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace malvexa;
  using fuzzing::Broken;
  const std::string name = std::string(fuzzing::kProject) + ".MO";
  const std::string text(reinterpret_cast<const char*>(data), size);
  fuzzing::ReplaceScratchFiles({{name, text}});
  shell::TavroModelDefinition definition;
  try {
    definition = shell::ReadTavroModelDefinition(fuzzing::kProject);
  } catch (const shell::ConversionError&) {
    return 0;  // the dialog tells it and closes; nothing is written
  } catch (const platform::IoError&) {
    return 0;
  }
  try {
    shell::WriteTavroModelDefinition(definition, fuzzing::kProject);
  } catch (const shell::ShellError&) {
    if (fuzzing::FileText(name) != text) Broken(kTarget, "a refused rewrite changed the definition");
    if (std::filesystem::exists(shell::kTemporaryDefinition)) {
      Broken(kTarget, "a refused rewrite left its temporary copy");
    }
    return 0;
  } catch (const platform::IoError&) {
    if (fuzzing::FileText(name) != text) Broken(kTarget, "a failed rewrite changed the definition");
    return 0;
  }
  try {
    shell::ReadTavroModelDefinition(fuzzing::kProject);
  } catch (const std::exception& e) {
    Broken(kTarget, std::string("the rewritten definition does not read: ") + e.what());
  }
  return 0;
}
