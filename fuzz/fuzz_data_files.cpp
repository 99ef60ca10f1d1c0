// The data files as the Data page counts them: every file of the bundle
// added as a network file and as an actor attribute file (with the names and
// descriptions of its ".var" file), the page applied and the session saved
// and opened again; the data step reads back as it was saved.
#include <string>

#include "fuzz/fuzz_support.h"
#include "fuzz/shell_checks.h"
#include "platform/text_file.h"
#include "shell/session/session.h"
#include "shell/session/shell_helpers.h"
#include "shell/session/test_support/scripted_prompt.h"

namespace {

constexpr const char* kTarget = "fuzz_data_files";

bool SameDataStep(const malvexa::shell::DataStepCopy& a, const malvexa::shell::DataStepCopy& b) {
  if (a.ActorCount != b.ActorCount || a.NetworkCount() != b.NetworkCount() ||
      a.ActorfileCount() != b.ActorfileCount()) {
    return false;
  }
  for (int k = 0; k < a.NetworkCount(); ++k) {
    if (a.Networks[k].Title != b.Networks[k].Title || a.Networks[k].FileName != b.Networks[k].FileName) return false;
  }
  for (int k = 0; k < a.ActorfileCount(); ++k) {
    const auto& x = a.Actorfiles[k];
    const auto& y = b.Actorfiles[k];
    if (x.Title != y.Title || x.FileName != y.FileName || x.AttributeCount != y.AttributeCount ||
        x.Attributes.size() != y.Attributes.size()) {
      return false;
    }
    for (std::size_t j = 0; j < x.Attributes.size(); ++j) {
      if (x.Attributes[j].Name != y.Attributes[j].Name ||
          x.Attributes[j].Description != y.Attributes[j].Description) {
        return false;
      }
    }
  }
  return true;
}

bool IsVarFile(const std::string& name) { return name.size() >= 4 && name.substr(name.size() - 4) == ".var"; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace malvexa;
  const fuzzing::FileSet files = fuzzing::SplitBundle(data, size, "net.dat");
  fuzzing::ReplaceScratchFiles(files);
  shell::Directories dirs;
  shell::testing::ScriptedPrompt prompt;
  // "Yes" to every question whether a file listed already goes in again.
  for (int k = 0; k < 64; ++k) prompt.answers.push_back(shell::Answer::kYes);
  shell::Session session(dirs, prompt);
  session.InitialiseSteps();
  session.SessionFile = "s.sns";
  session.ActivePage = shell::StepPageKind::kData;
  try {
    for (const auto& [name, text] : files) {
      if (IsVarFile(name) || name == "s.sns") continue;
      session.step1.AddNetworkFile(name);
      session.step1.AddActorfile(name);
    }
    session.step1.TakeEdits();
    session.step1.Apply();
    session.WriteSession("");
  } catch (const shell::ConversionError&) {
    return 0;
  } catch (const shell::ShellError&) {
    return 0;
  } catch (const platform::IoError&) {
    return 0;
  }
  // Reading initialises the steps itself; what was saved is still the first
  // session's applied data step.
  shell::Session opened(dirs, prompt);
  try {
    opened.ReadSession("s.sns");
  } catch (const std::exception& e) {
    fuzzing::Broken(kTarget, std::string("a saved session does not open: ") + e.what());
  }
  if (!SameDataStep(opened.step1.Applied, session.step1.Applied)) {
    fuzzing::Broken(kTarget, "the data step reads back otherwise");
  }
  return 0;
}
