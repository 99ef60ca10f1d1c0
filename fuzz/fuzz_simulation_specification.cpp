// The simulation specification file, read with the rest of the project.
#include "fuzz/attach_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace malvexa::fuzzing;
  AttachWith({{std::string(kProject) + ".SI", std::string(reinterpret_cast<const char*>(data), size)}});
  return 0;
}
