// The start network file of the one-observation chain.
//
// Every input is the template project with its own <project>.sid. The attach
// reads no .sid file, and ReadStartMatrix reads of the attached project only
// the actor count, the project name and the first observation, and changes
// of the record only UseStartMat and StartMatrix. So the template is attached
// once and kept (the attach was nearly all of an input's cost), and each
// input puts those two back as the attach left them, puts its .sid in place
// and opens the report as a program's attach does: ReadStartMatrix then finds
// what it finds after a program's attach of the same files.
#include "fuzz/attach_target.h"
#include "lib/model/start_matrix.h"

namespace malvexa::fuzzing {

// An input's run of read_start (ReadStartMatrix, or a test's look at it) on
// the kept template, with what ReadStartMatrix changes of the record put
// back first.
inline void StartNetworkOnKeptTemplate(const FileSet& files,
                                       const std::function<void(ModelSpecification&, TextFile&)>& read_start) {
  WithTemplateKept(
      files,
      [](ModelSpecification& spec, const ModelSpecification& attached) {
        spec.UseStartMat = attached.UseStartMat;
        spec.StartMatrix = attached.StartMatrix;
      },
      read_start);
}

}  // namespace malvexa::fuzzing

namespace {

// The input's start network file, its storage kept between inputs.
malvexa::fuzzing::FileSet& StartFile(const uint8_t* data, std::size_t size) {
  static malvexa::fuzzing::FileSet files{{std::string(malvexa::fuzzing::kProject) + ".sid", std::string()}};
  files.begin()->second.assign(reinterpret_cast<const char*>(data), size);
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace malvexa;
  using namespace malvexa::fuzzing;
  StartNetworkOnKeptTemplate(StartFile(data, size),
                             [](ModelSpecification& spec, TextFile& OutFile) { ReadStartMatrix(spec, OutFile, 2); });
  return 0;
}
