// A session without a window, in a fresh directory, with a scripted prompt.
#pragma once

#include <string>

#include "platform/test_support/temp_dir.h"
#include "shell/session/session.h"
#include "shell/session/test_support/scripted_prompt.h"

namespace malvexa::shell::testing {

// A square matrix of n rows of n values, for a network file.
inline std::string Matrix(int n, const char* value = "0") {
  std::string text;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) text += std::string(j ? " " : "") + value;
    text += "\n";
  }
  return text;
}

struct SessionFixture {
  SessionFixture() : session(dirs, prompt) {
    const std::string here = temp.path().string() + "/";
    dirs.DataDir = dirs.Snsdir = dirs.Tmpdir = dirs.Netdir = dirs.Actdir = dirs.Expdir = here;
    session.InitialiseSteps();
  }

  std::string Path(const std::string& name) const { return (temp.path() / name).string(); }
  void Write(const std::string& name, const std::string& content) const {
    malvexa::testing::WriteWholeFile(temp.path() / name, content);
  }
  std::string Read(const std::string& name) const { return malvexa::testing::ReadWholeFile(temp.path() / name); }

  // Adds network files (n x n matrices written here) on the Data page and applies.
  void AddNetworks(std::initializer_list<std::string> names, int n = 4) {
    session.ActivePage = StepPageKind::kData;
    for (const std::string& name : names) {
      Write(name, Matrix(n));
      session.step1.AddNetworkFile(Path(name));
    }
    session.step1.Apply();
  }

  malvexa::testing::TempDir temp;
  Directories dirs;
  ScriptedPrompt prompt;
  Session session;
};

}  // namespace malvexa::shell::testing
