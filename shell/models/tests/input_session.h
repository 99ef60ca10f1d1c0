// A small session for the input-file tests: four 4-actor networks and five
// actor attribute files in data/, copies in tmp/, the session file
// friends.sns (project "friends"), the program directory prog/. The applied
// copies are filled directly, as the steps would leave them after Apply.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/test_support/temp_dir.h"
#include "shell/session/session.h"
#include "shell/session/test_support/scripted_prompt.h"

namespace malvexa::shell::testing {

inline std::string GoldenFile(const std::string& name) {
  return malvexa::testing::ReadWholeFile(std::filesystem::path(MALVEXA_SOURCE_DIR) / "shell/models/tests/golden" / name);
}

// The lines of a written file, CR LF removed.
inline std::vector<std::string> FileLines(const std::string& name) {
  const std::string text = malvexa::testing::ReadWholeFile(name);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

class InputSession {
 public:
  InputSession() {
    namespace fs = std::filesystem;
    fs::create_directories("data");
    fs::create_directories("tmp");
    fs::create_directories("prog");
    dirs.Tmpdir = "tmp/";
    dirs.progdir = "prog/";
    dirs.DataDir = "./";
    session.SessionFile = "friends.sns";

    using malvexa::testing::WriteWholeFile;
    WriteWholeFile("data/w1.dat", "0 1 2 0\n1 0 0 2\n0 0 0 1\n2 1 0 0\n");
    WriteWholeFile("data/w2.dat", "0 0 1 1\r\n0 0 1 0\r\n1 0 0 0\r\n0 2 0 0\r\n");
    WriteWholeFile("data/w3.dat", "0 1 0 0\n1 0 1 0\n0 1 0 1\n0 0 1 0\n");
    WriteWholeFile("data/dist.dat", "0 0.5 2 3\n0.5 0 1 2\n2 1 0 1\n3 2 1 0\n");
    WriteWholeFile("data/beh.dat", "1\n2\n0\n3\n");
    WriteWholeFile("data/cov.dat", "30 1\n25 2\n41 1\n35 2\n");
    WriteWholeFile("data/chg.dat", "1 2\n2 2\n3 1\n1 1\n");
    WriteWholeFile("data/comp.dat", "0 1\n0.5 1\n0 1\n0 0.5\n");
    WriteWholeFile("data/school.dat", "1\n1\n2\n2\n");

    AddNetwork("wave1", "data/w1.dat", "5 ");
    AddNetwork("wave2", "data/w2.dat", "9 ");
    AddNetwork("wave3", "data/w3.dat", "8 9 ");
    AddNetwork("distance", "data/dist.dat", "");
    session.step1.Applied.ActorCount = 4;
    AddActorfile("smoking", "data/beh.dat", {{"smoke", "0 "}});
    AddActorfile("covariates", "data/cov.dat", {{"age", "99 "}, {"sex", ""}});
    AddActorfile("alcohol", "data/chg.dat", {{"alc1", ""}, {"alc2", ""}});
    AddActorfile("composition", "data/comp.dat", {{"join", ""}, {"leave", ""}});
    AddActorfile("school", "data/school.dat", {{"grade", ""}});
  }

  void AddNetwork(const std::string& title, const std::string& file, const std::string& missings) {
    session.step1.Applied.Networks.push_back({title, file});
    TTransformation transformation;
    transformation.Missings = missings;
    session.step2.Applied.NetworkTransformations.push_back(transformation);
  }

  struct Attribute {
    std::string name;
    std::string missings;
  };
  void AddActorfile(const std::string& title, const std::string& file, const std::vector<Attribute>& attributes) {
    TActorfile actorfile{title, file, static_cast<int>(attributes.size()), {}};
    std::vector<TTransformation> transformations;
    for (const auto& attribute : attributes) {
      actorfile.Attributes.push_back({attribute.name, ""});
      TTransformation transformation;
      transformation.Missings = attribute.missings;
      transformations.push_back(transformation);
    }
    session.step1.Applied.Actorfiles.push_back(actorfile);
    session.step2.Applied.AttributeTransformations.push_back(transformations);
  }

  // A range selection in both copies, so that the count and the lines
  // written agree whichever copy the count is taken from.
  void SelectRange(const std::string& range) {
    for (SelectionCopy* copy : {&session.step3.Applied, &session.step3.Edited}) {
      copy->SelectionKind = 1;
      copy->RangeText = range;
    }
  }

  TModelSettings& model() { return session.step4.Applied; }

  malvexa::testing::TempDir temp_dir;
  Directories dirs;
  ScriptedPrompt prompt;
  Session session{dirs, prompt};
};

}  // namespace malvexa::shell::testing
