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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace malvexa;
  static const Kind kind = MakeKind();
  const FileSet given = fuzzing::SplitBundle(data, size, kind.first);
  FileSet files = kind.sound;
  for (const auto& [name, text] : given) {
    const bool network = name == "net1.dat" || name == "net2.dat" || name == "net3.dat";
    if (name == kind.first || kind.sound.contains(name) || (MALVEXA_RAW_KIND == 0 && network)) {
      files[name] = text;
    }
  }
  for (const char* network : {"net1.dat", "net2.dat", "net3.dat"}) {
    if (files.contains(network)) continue;
    files[network] = MALVEXA_RAW_KIND == 0 && files.contains("net1.dat") ? files["net1.dat"] : kNetwork;
  }
  files[std::string(fuzzing::kProject) + ".IN"] = kind.basic_information;
  fuzzing::ReplaceScratchFiles(files);
  fuzzing::ResetProgramState();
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
