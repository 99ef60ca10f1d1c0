// Shared pieces of the driver's and the job's tests: the program state reset
// between runs, example projects initialised by tavro01 in-process and
// edited through the project's own reader and writers, and a statistic
// source that wraps the model core's to force a stop or an infeasible value.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "lib/model/model_workspace.h"
#include "lib/model/revise_definition.h"
#include "lib/project/project_files.h"
#include "platform/clock.h"
#include "platform/test_support/temp_dir.h"
#include "platform/user_interface.h"
#include "programs/companions/tavro01/test_support/project_setup.h"
#include "programs/estimation/estimation_driver.h"
#include "programs/estimation/estimation_globals.h"
#include "programs/estimation/estimation_run.h"
#include "programs/estimation/random_variates.h"
#include "programs/estimation/sampling/sampling_cycle.h"

namespace malvexa::testing {

inline void ResetProgramState() {
  ResetLibraryState();
  Estimation.reset();
  BayesSampler.reset();
  Runtime.reset();
}

inline void RunTavro01(const std::string& name) { RunTavro01(name, "tavro07"); }

inline void InitialiseExample(const std::string& name) { InitialiseExample(name, "tavro07", ResetProgramState); }

// Project "single": the third liking wave of the Sampson example alone, one
// observation, initialised by tavro01 beside the example's raw files.
inline void InitialiseSingleWaveSampson() {
  CopyExample("sampson");
  WriteWholeFile("single.IN", "@1 [General information]\n1     [observations]\n18    [actors]\n1\n0\n0\n0\n0\n0\n0\n"
                              "@2 [Network files]\nsamplk3.dat\n1 2 3 [liking]\n\nliking\n");
  ResetProgramState();
  RunTavro01("single");
  ResetProgramState();
}

inline void EditProject(const std::string& name, const std::function<void(ModelSpecification&)>& edit) {
  EditProject(name, edit, ResetProgramState);
}

// The project attached and revised for a driver run, report files open.
struct AttachedProject {
  std::unique_ptr<ModelSpecification> spec = std::make_unique<ModelSpecification>();
  TextFile out;
  TextFile log;

  explicit AttachedProject(const std::string& name) {
    ProjectGlobals.ProjectFilesOpened = false;
    bool error = false;
    AttachProject(*spec, name, error, out, log, true, true);
    EXPECT_FALSE(error);
    bool repaired = false;
    ReviseDefinition(*spec, repaired, out, log);
    // The estimation estimates a likelihood method's copy of the model.
    if (!repaired && (spec->Maxlike || spec->Bayesian)) ReviseForLikelihood(*spec, out);
  }
  ~AttachedProject() {
    FreeModel(*spec);
    if (out.IsOpen()) out.Close();
    if (log.IsOpen()) log.Close();
  }
};

// A Bayesian definition of the project for a run that is to end at its
// start files or priors: a short burn-in (they are read after it), with or
// without a random coefficient of the first effect.
inline void MakeShortBayesianStart(const std::string& name, bool randomCoefficient) {
  EditProject(name, [&](ModelSpecification& spec) {
    spec.Cconditional = false;
    spec.Maxlike = false;
    spec.Bayesian = true;
    spec.ObjectiveRandom[1] = randomCoefficient;
    spec.Phase3Iterations = 10;
    spec.MultiplicationFactor = 0.05;
    spec.RandomSeed = 4711;
  });
}

// One run of the driver on the project, its results left aside.
inline RunEnd RunDriverOnce(const std::string& name) {
  AttachedProject project(name);
  NoEstimationWindow window;
  bool error = false;
  TPVector estimates;
  TPVector standardErrors;
  TPVector tRatios;
  return RunEstimation(*project.spec, error, estimates, standardErrors, tRatios, project.out, project.log, window);
}

// The model core's statistics, with a stop request after a number of
// evaluations, or every answer of the first pass infeasible.
class SteeredStatistics : public ModelCoreStatistics {
 public:
  int stop_after = 0;
  int stop_pass = 0;  // with stop_after: count the evaluations of this pass only
  bool first_infeasible = false;
  int evaluations = 0;
  int passes = 0;

  int32_t NewSeed(EstimationRun& run) override {
    ++passes;
    if (stop_pass > 0 && passes == stop_pass) evaluations = 0;
    return ModelCoreStatistics::NewSeed(run);
  }

  void Evaluate(EstimationRun& run, int pp, const TPVector& theta, bool derivativeRequest, int32_t& seed,
                TPVector& statistics, std::vector<double>& md, TPMatrix& derivIter, bool phase3, bool& ok,
                bool& error, std::string& message) override {
    ModelCoreStatistics::Evaluate(run, pp, theta, derivativeRequest, seed, statistics, md, derivIter, phase3, ok,
                                  error, message);
    ++evaluations;
    if (first_infeasible && passes == 1) ok = false;
    const bool counting = stop_pass == 0 || passes == stop_pass;
    if (counting && stop_after > 0 && evaluations == stop_after) ModelCore.UserStop = true;
  }
};

inline void FixClock() { platform::SetFixedClock(platform::LocalTime{2026, 12, 12, 10, 0, 0, 0}); }

class EstimationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    FixClock();
  }
  void TearDown() override {
    platform::ResetClock();
    ResetProgramState();
  }
  TempDir dir_;
};

}  // namespace malvexa::testing
