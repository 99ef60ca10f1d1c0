// Shared pieces of the model core's tests: a window that records what it is
// shown, a fixture that gives each test a fresh directory with its report
// files and leaves the process-wide tables as a fresh program finds them,
// and small builders of projects and networks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "lib/model/model_core_globals.h"
#include "lib/project/data_arrays.h"
#include "lib/project/generator_slots.h"
#include "lib/project/model_specification.h"
#include "lib/project/project_attach.h"
#include "platform/test_support/recording_interface.h"
#include "platform/test_support/temp_dir.h"
#include "platform/user_interface.h"

namespace malvexa::testing {

// Records the messages shown, answers No to every question, counts the
// message rounds and, with stop_after set, asks to stop after that many
// rounds as a person pressing Stop would.
class TestWindow : public RecordingInterface {
 public:
  void ProcessMessages() override {
    ++processed;
    if (stop_after > 0 && processed >= stop_after) ModelCore.UserStop = true;
  }

  int64_t processed = 0;
  int64_t stop_after = 0;  // 0: never
};

// A test in its own directory with the report files <name>.out and
// <name>.log freshly written and the test window installed; afterwards the
// data arrays, project globals, generator slots and model core globals are
// reset so that no test sees what another left.
class ModelCoreTest : public ::testing::Test {
 protected:
  explicit ModelCoreTest(const std::string& name) : out_(name + ".out"), log_(name + ".log") {}

  void SetUp() override {
    platform::InstallUserInterface(&ui_);
    out_.Rewrite();
    log_.Rewrite();
  }
  void TearDown() override {
    platform::InstallUserInterface(nullptr);
    DataArrays.reset();
    ProjectGlobals.reset();
    Generators().reset();
    ModelCore.reset();
  }

  // Declared before the files: they are made in the directory, and closed
  // before it is removed.
  TempDir dir_;
  TestWindow ui_;
  TextFile out_, log_;
};

// A project of the given size with its data arrays allocated, no ties and
// no covariate values yet; the changing variables are the behaviour
// variables followed by the exogenous ones.
inline ModelSpecification NewProject(const std::string& name, int actors, int waves, int behavior = 0,
                                     int exogenous = 0, int changing_dyads = 0) {
  ModelSpecification spec;
  InitialiseSpecification(spec);
  spec.ProjectName = name;
  spec.NumberOfWaves = waves;
  spec.NumberOfActors = actors;
  spec.ChangingVariables = behavior + exogenous;
  spec.BehaviorVariables = behavior;
  spec.ChangingDyadicCovariates = changing_dyads;
  AllocateProjectData(spec, actors, behavior + exogenous, changing_dyads, waves);
  return spec;
}

// The current tie values of actors 1..n, indexed [i][j] (row and column 0
// unused).
using Net = std::vector<std::vector<int>>;

inline Net CurrentNetwork(int n) {
  Net x(n + 1, std::vector<int>(n + 1, 0));
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) x[i][j] = CurrentTieValue(i, j);
  return x;
}

inline void SetCurrentNetwork(const Net& x) {
  const int n = static_cast<int>(x.size()) - 1;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) SetCurrentTieValue(i, j, static_cast<int8_t>(x[i][j]));
}

inline void SetObservedNetwork(const Net& x, int m) {
  const int n = static_cast<int>(x.size()) - 1;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) SetObservedTieValue(i, j, m, static_cast<int8_t>(x[i][j]));
}

// Each ordered pair (each unordered pair of a symmetric network, mirrored) a
// tie with the given probability; signed ties are negative half the time.
inline Net RandomNetwork(std::mt19937& random, int n, double density, bool signed_ties = false,
                         bool symmetric = false) {
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  Net x(n + 1, std::vector<int>(n + 1, 0));
  for (int a = 1; a <= n; ++a) {
    for (int b = symmetric ? a + 1 : 1; b <= n; ++b) {
      if (a == b || uniform(random) >= density) continue;
      x[a][b] = signed_ties && uniform(random) < 0.5 ? -1 : 1;
      if (symmetric) x[b][a] = x[a][b];
    }
  }
  return x;
}

}  // namespace malvexa::testing
