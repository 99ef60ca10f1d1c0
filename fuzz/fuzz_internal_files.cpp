// The internal data files of a project: the input replaces some of them
// (see SplitBundle; only names the project has are taken).
#include "fuzz/attach_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace malvexa::fuzzing;
  const FileSet& project = TemplateProject();
  FileSet replacements;
  for (const auto& [name, text] : SplitBundle(data, size, "")) {
    const bool definition = name.ends_with(".MO") || name.ends_with(".SI");
    if (project.contains(name) && !definition) replacements[name] = text;
  }
  AttachWith(replacements);
  return 0;
}
