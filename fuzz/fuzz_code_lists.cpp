// The code lists of the model dialog ("tavro.cde", "tavro.cdc",
// "tavro.cdd"), which lie beside the programs and can be edited.
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/text_file.h"
#include "shell/models/tavro_model_definition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace malvexa;
  fuzzing::ReplaceScratchFiles({{"tavro.cde", std::string(reinterpret_cast<const char*>(data), size)}});
  try {
    shell::ReadCodeList("tavro.cde");
  } catch (const platform::IoError&) {
  }
  return 0;
}
