// The internal data files of a project: the input replaces some of them
// (see SplitBundle; only names the project has are taken).
#include "fuzz/attach_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace malvexa::fuzzing;
  const FileSet& project = TemplateProject();
  // The files the input may not replace are dropped where they are, without
  // copying those it may.
  FileSet replacements = SplitBundle(data, size, "");
  std::erase_if(replacements, [&project](const auto& file) {
    const std::string& name = file.first;
    const bool definition = name.ends_with(".MO") || name.ends_with(".SI");
    return !project.contains(name) || definition;
  });
  AttachWith(replacements);
  return 0;
}
