// One kind of raw data file that a project is made from, on its own: a fixed
// basic information file (three observations of five actors) names the
// files of that kind, the input gives them, and the project is initialised
// from them as tavro01 does. MALVEXA_RAW_KIND chooses the kind:
//   network      the network files (net1.dat; net2.dat and net3.dat take
//                net1.dat's text unless the input gives them)
//   actor        behaviour (beh.dat), constant (cov.dat) and changing
//                (chg.dat) actor variables
//   dyadic       constant (dyad.dat) and changing (cd1.dat, cd2.dat)
//                dyadic covariates
//   composition  the times of joining and leaving (comp.dat)
// The input is a bundle (see SplitBundle); its text before the first
// "#file" line is the kind's first file. Files of the kind that the input
// does not give are sound ones.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "lib/project/project_attach.h"
#include "platform/text_file.h"
#include "programs/companions/tavro01/basic_information.h"
#include "programs/companions/tavro01/run.h"

namespace {

using malvexa::fuzzing::FileSet;

constexpr const char* kNetwork =
    "0 1 0 0 1\n1 0 1 0 0\n0 0 0 1 0\n0 0 1 0 1\n1 0 0 0 0\n";

// Section @1 with the counts of the kind, then the network files, then the
// kind's own sections.
std::string BasicInformation(const std::string& counts, const std::string& sections) {
  std::string text = "@1 [general information]\n3 [observations]\n5 [actors]\n1 [networks]\n" + counts;
  text += "@2 [network files]\n";
  for (int m = 1; m <= 3; ++m) text += "net" + std::to_string(m) + ".dat\n1 2 [tie]\n9 [missing]\n";
  text += "friendship\n\n" + sections;
  return text;
}

struct Kind {
  const char* first;  // the file the bundle's leading text goes to
  std::string basic_information;
  FileSet sound;  // the kind's files as they are when the input leaves them out
};

Kind MakeKind() {
#if MALVEXA_RAW_KIND == 0
  return {"net1.dat", BasicInformation("0\n0\n0\n0\n0\n0\n", ""), {}};
#elif MALVEXA_RAW_KIND == 1
  return {"beh.dat",
          BasicInformation("1 [behaviour]\n1 [constant covariate files]\n1 [changing covariates]\n0\n0\n0\n",
                           "@3\nbeh.dat\n9 [missing]\ndrink\n\n@4\ncov.dat\n1 [covariates]\n99 [missing]\nage\n\n"
                           "@5\nchg.dat\n9 [missing]\nmoney\n"),
          {{"beh.dat", "0 1 2\n1 1 2\n2 9 3\n3 3 3\n1 2 2\n"},
           {"cov.dat", "1\n2\n99\n4\n3\n"},
           {"chg.dat", "1 2\n3 4\n5 6\n7 8\n9 10\n"}}};
#elif MALVEXA_RAW_KIND == 2
  return {"dyad.dat",
          BasicInformation("0\n0\n0\n1 [constant dyadic]\n1 [changing dyadic]\n0\n",
                           "@6\ndyad.dat\n-9 [missing]\ndistance\n\n@7\ncd1.dat\n1 [period]\n9 [missing]\ncd2.dat\n2 [period]\n9 [missing]\n"
                           "advice\n"),
          {{"dyad.dat", "0 3 2 -9 0\n1 0 1 1 1\n2 1 0 1 1\n1 1 1 0 1\n0 1 1 1 0\n"},
           {"cd1.dat", "0 1 1 1 1\n1 0 1 1 1\n1 1 0 1 1\n1 1 1 0 1\n1 1 1 1 0\n"},
           {"cd2.dat", "0 2 2 2 2\n2 0 2 2 2\n2 2 0 2 2\n2 2 2 0 9\n2 2 2 2 0\n"}}};
#elif MALVEXA_RAW_KIND == 3
  return {"comp.dat", BasicInformation("0\n0\n0\n0\n0\n1 [composition change]\n", "@8\ncomp.dat\n"),
          {{"comp.dat", "0 0 3 1\n1 0.3 2 0.5\n0 0 3 1\n0 0 3 1\n0 0 3 1\n"}}};
#else
#error "MALVEXA_RAW_KIND: 0 network, 1 actor, 2 dyadic, 3 composition"
#endif
}

// The files of every input: the kind's files, its first file, the network
// files and the basic information file.
FileSet FixedNames(const Kind& kind) {
  FileSet files = kind.sound;
  files[kind.first];
  for (const char* network : {"net1.dat", "net2.dat", "net3.dat"}) files[network];
  files[std::string(malvexa::fuzzing::kProject) + ".IN"];
  return files;
}

bool IsNetworkFile(std::string_view name) { return name == "net1.dat" || name == "net2.dat" || name == "net3.dat"; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace malvexa;
  static const Kind kind = MakeKind();
  // Kept between inputs with their names: an input only assigns its texts,
  // which keep their storage.
  static FileSet files = FixedNames(kind);
  const FileSet given = fuzzing::SplitBundle(data, size, kind.first);
  // A file the input gives is taken when it is the kind's.
  const auto taken = [&](const std::string& name) -> const std::string* {
    const bool own = name == kind.first || kind.sound.contains(name) || (MALVEXA_RAW_KIND == 0 && IsNetworkFile(name));
    const auto file = given.find(name);
    return own && file != given.end() ? &file->second : nullptr;
  };
  for (auto& [name, text] : files) {
    if (const std::string* input = taken(name)) {
      text = *input;
    } else if (const auto sound = kind.sound.find(name); sound != kind.sound.end()) {
      text = sound->second;
    } else if (IsNetworkFile(name)) {
      // The network files the input leaves out: net1.dat's text for the
      // network kind, a sound network for the others.
      const std::string* first_network = MALVEXA_RAW_KIND == 0 ? taken("net1.dat") : nullptr;
      text = first_network != nullptr ? *first_network : kNetwork;
    } else {
      text = kind.basic_information;
    }
  }
  fuzzing::ReplaceScratchFiles(files);
  // The state is as a fresh run's: the input before reset it on its way out.
  {
    ModelSpecification& spec = RecordMadeAnew();
    TextFile OutFile;
    TextFile LogFile;
    bool error = false;
    try {
      InitialiseProject(spec, fuzzing::kProject, error, OutFile, LogFile);
      // A run that stops must say why.
      if (ProjectGlobals.FatalErrorOccurred && ProjectGlobals.LastErrorMessage.empty()) std::abort();
    } catch (const platform::IoError&) {
      // A read failure ends the program with its message: a normal outcome.
    }
    FreeProjectData(spec);
  }
  // The warnings are the program's to report; an input leaves none behind.
  ClearDataWarnings();
  fuzzing::ResetProgramState();
  return 0;
}
