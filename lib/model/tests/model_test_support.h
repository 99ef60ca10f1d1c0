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
#include "lib/model/model_workspace.h"
#include "lib/model/period_start.h"
#include "lib/model/revise_definition.h"
#include "lib/model/tie_changes.h"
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

// A random state for tests of the micro-step's routines.
struct RandomStateCase {
  const char* name;
  int n;
  double density;
  bool symmetric;
  unsigned seed;
};

// A two-wave project with two constant covariates (the first with `levels`
// values) and one constant dyadic covariate, set up for simulation with the
// objective function's first effect, its current network random with more
// mutual ties than chance gives.
inline ModelSpecification RandomStateProject(const std::string& name, const RandomStateCase& c, int levels,
                                             TPVector& theta, TextFile& out, TextFile& log) {
  ModelSpecification spec = NewProject(name, c.n, 2);
  spec.ConstantCovariates = 2;
  spec.ConstantDyadicCovariates = 1;
  std::mt19937 rng(c.seed);
  std::uniform_real_distribution<double> u(0, 1);
  for (int m : {1, 2}) SetObservedNetwork(RandomNetwork(rng, c.n, c.density, false, c.symmetric), m);
  for (int i = 1; i <= c.n; ++i) {
    DataArrays.ConstCovars(i, 1) = static_cast<double>(rng() % static_cast<unsigned>(levels));
    DataArrays.ConstCovars(i, 2) = 10.0 * u(rng);
    for (int j = 1; j <= c.n; ++j) {
      if (i != j) DataArrays.ConstDyads(i, j, 1) = static_cast<double>(rng() % 3);
    }
  }
  PrepareData(spec, out);
  spec.Cconditional = false;
  spec.ObjectiveIncluded[1] = true;
  bool error = false;
  ReviseDefinition(spec, error, out, log);
  spec.Cconditional = false;
  InitialiseModel(spec, theta, out, log);
  spec.CurrentPeriod = 1;
  StartPeriod(spec, 1);
  spec.TwoPathTablesWanted = true;
  for (int i = 1; i <= c.n; ++i) {
    for (int j = c.symmetric ? i + 1 : 1; j <= c.n; ++j) {
      if (i == j) continue;
      bool tie = u(rng) < c.density;
      if (!c.symmetric && CurrentTie(j, i) && u(rng) < 0.5) tie = true;
      SetCurrentTie(i, j, tie);
      if (c.symmetric) SetCurrentTie(j, i, tie);
    }
  }
  InitialiseRunningStatistics(spec);
  return spec;
}

}  // namespace malvexa::testing
