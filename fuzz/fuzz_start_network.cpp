// The start network file of the one-observation chain.
#include "fuzz/attach_target.h"
#include "lib/model/start_matrix.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace malvexa;
  using namespace malvexa::fuzzing;
  AttachWith({{std::string(kProject) + ".sid", std::string(reinterpret_cast<const char*>(data), size)}},
             [](ModelSpecification& spec, TextFile& OutFile) { ReadStartMatrix(spec, OutFile, 2); });
  return 0;
}
