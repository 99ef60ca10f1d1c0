// Sessions for the tests of the Tavro dialogs: a directory of their own
// (data, copies, program directory, the session "monks"), networks and
// actor attribute files in the data step's applied copy, stand-in programs
// that record how they were started, and the Sampson networks with the
// built programs beside them.
#pragma once

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/test_support/temp_dir.h"
#include "shell/session/window/test_support/stand_in_window.h"

namespace malvexa::shell::testing {

// The stand-in window whose Apply applies the model step, as the main
// window's Apply does on the Model page.
class ApplyingWindow : public StandInWindow {
 public:
  void Apply() override {
    StandInWindow::Apply();
    session().step4.Apply();
  }
};

class DialogSession {
 public:
  DialogSession() {
    namespace fs = std::filesystem;
    const std::string here = temp.path().string() + "/";
    window.dirs.DataDir = here;
    window.dirs.Tmpdir = here + "tmp/";
    window.dirs.progdir = here + "prog/";
    fs::create_directories(window.dirs.Tmpdir);
    fs::create_directories(window.dirs.progdir);
    fs::create_directories("data");
    window.session().SessionFile = here + "monks.sns";
  }

  // Networks of 4 actors, one file each.
  void AddNetworks(const std::vector<std::string>& titles) {
    DataStepCopy& data = window.session().step1.Applied;
    for (const std::string& title : titles) {
      const std::string file = "data/" + title + ".dat";
      malvexa::testing::WriteWholeFile(file, "0 1 0 0\n1 0 1 0\n0 0 0 1\n1 0 0 0\n");
      data.Networks.push_back({title, file});
      window.session().step2.Applied.NetworkTransformations.push_back({});
    }
    data.ActorCount = 4;
  }

  // Actor attribute files of one attribute each.
  void AddActorfiles(const std::vector<std::string>& titles) {
    for (const std::string& title : titles) {
      const std::string file = "data/" + title + ".dat";
      malvexa::testing::WriteWholeFile(file, "1\n0\n1\n2\n");
      window.session().step1.Applied.Actorfiles.push_back({title, file, 1, {{title, ""}}});
      window.session().step2.Applied.AttributeTransformations.push_back({TTransformation{}});
    }
  }

  // A program of the program directory that records its arguments, its
  // working directory and whether watched_file was there, and ends with
  // exit_code.
  void WriteStandIn(const std::string& name, int exit_code, const std::string& watched_file = "monks.in") {
    namespace fs = std::filesystem;
    const std::string program = window.dirs.progdir + name;
    malvexa::testing::WriteWholeFile(
        program, "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; pwd -P; if [ -f '" +
                     watched_file + "' ]; then echo yes; else echo no; fi; } > '" + program + ".run'\nexit " +
                     std::to_string(exit_code) + "\n");
    fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  }

  struct Run {
    bool ran = false;
    std::vector<std::string> arguments;
    std::string directory;
    bool input_existed = false;
  };
  // What the stand-in recorded; ran is false when it did not run.
  Run StandInRun(const std::string& name = "tavro01") const {
    Run run;
    std::istringstream in(malvexa::testing::ReadWholeFile(window.dirs.progdir + name + ".run"));
    int count = 0;
    if (!(in >> count)) return run;
    run.ran = true;
    std::string line;
    std::getline(in, line);
    for (int k = 0; k < count && std::getline(in, line); ++k) run.arguments.push_back(line);
    std::getline(in, run.directory);
    std::getline(in, line);
    run.input_existed = line == "yes";
    return run;
  }

  malvexa::testing::TempDir temp;
  ApplyingWindow window;
};

#ifdef TAVRO01_PROGRAM
// The three Sampson observations (liking ranks 1 to 3 all ties), with the
// built programs' directory as the program directory.
class SampsonSession : public DialogSession {
 public:
  SampsonSession() {
    namespace fs = std::filesystem;
    window.dirs.progdir = fs::path(TAVRO01_PROGRAM).parent_path().string() + "/";
    Session& session = window.session();
    for (int wave = 1; wave <= 3; ++wave) {
      const std::string name = "samplk" + std::to_string(wave);
      fs::copy_file(fs::path(MALVEXA_SOURCE_DIR) / "examples/sampson" / (name + ".dat"), "data/" + name + ".dat");
      session.step1.Applied.Networks.push_back({name, "data/" + name + ".dat"});
      TTransformation transformation;
      transformation.Recodes.push_back({1, 3, 1});
      session.step2.Applied.NetworkTransformations.push_back(transformation);
    }
    session.step1.Applied.ActorCount = 18;
  }
};
#endif

}  // namespace malvexa::shell::testing
