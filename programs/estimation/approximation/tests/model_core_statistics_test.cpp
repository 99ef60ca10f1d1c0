/*
 * Checks ModelCoreStatistics on a small fixture project, first through a whole PolRup run and then
 * through single Evaluate calls. FixtureEstimation does the preparation: it resets the
 * process-wide globals, writes and attaches the project, fills theta, the targets and the fixed
 * flags, and builds the EstimationRun that both tests use. The first test estimates
 * unconditionally and looks at the ending, the estimates and their covariance. The second
 * evaluates conditionally and looks at the rates returned in md.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "lib/model/model_core_globals.h"
#include "lib/model/model_workspace.h"
#include "lib/model/revise_definition.h"
#include "lib/model/statistics_list.h"
#include "lib/project/data_arrays.h"
#include "lib/project/generator_slots.h"
#include "lib/project/parameter_tables.h"
#include "lib/project/project_files.h"
#include "lib/project/test_support/fixture_project.h"
#include "platform/test_support/temp_dir.h"
#include "programs/estimation/estimation_globals.h"
#include "programs/estimation/approximation/stochastic_approximation.h"

namespace malvexa {
namespace {

// The fixture project attached, revised and set up as the driver sets it up
// before the stochastic approximation.
class FixtureEstimation {
 public:
  explicit FixtureEstimation(bool conditional) : spec(std::make_unique<ModelSpecification>()) {
    // The globals outlive a test, so they are cleared before the project is written and attached;
    // otherwise a second fixture would start from what the first one left there.
    DataArrays.reset();
    ProjectGlobals.reset();
    ModelCore.reset();
    Generators().reset();
    Estimation.reset();
    testing::WriteFixtureProject("fixture");
    bool error = false;
    AttachProject(*spec, "fixture", error, out, log, false, false);
    EXPECT_FALSE(error);
    ReviseDefinition(*spec, error, out, log);
    ReviseDefinition(*spec, error, out, log);
    spec->Cconditional = conditional;
    spec->RandomSeed = 2718;
    InitialiseModel(*spec, theta, out, log);
    MakeStatisticsList(*spec, out, log);
    ActorCounts perActor{};
    bool failed = false;
    TargetStatistics(*spec, perActor, failed, out, log, target);
    EXPECT_FALSE(failed);
    spec->Targets = target;
    p = spec->NumberOfStatistics;
    resmatrix table;
    ParameterFlags random{};
    ParameterFlags objectiveRandom{};
    bool anyRandom = false;
    int randomCount = 0;
    MakeParameterTables(*spec, table, fixed, random, objectiveRandom, anyRandom, randomCount);
    run = std::make_unique<EstimationRun>(*spec, out, log, window, source);
    run->ChkFile.Assign("fixture.chk");
    run->ChkFile.Rewrite();
  }
  // This body runs before the members are destroyed, so spec still exists here. The members then
  // go in reverse order: run before the files, window and source it was built with, and dir last.
  ~FixtureEstimation() { FreeModel(*spec); }

  testing::TempDir dir;
  std::unique_ptr<ModelSpecification> spec;
  TextFile out;
  TextFile log;
  NoEstimationWindow window;
  ModelCoreStatistics source;
  std::unique_ptr<EstimationRun> run;
  TPVector theta;
  TPVector target;
  ParameterFlags fixed{};
  int p = 0;
};

TEST(ModelCoreStatistics, PolRupEstimatesTheFixtureProject) {
  FixtureEstimation f(false);
  ASSERT_GT(f.p, 0);
  const int M = f.spec->NumberOfWaves;
  PolRupResults r;
  r.md.assign(static_cast<std::size_t>(M), 1.0);
  r.mdVariances.assign(static_cast<std::size_t>(M), 0.0);
  TPVector scales;
  for (int k = 1; k <= pmax; ++k) scales[k] = 0.05;
  PolRupArguments args;
  args.pp = f.p;
  // The arguments hold pointers, so theta, the fixed flags, scales and target must stay alive
  // until PolRup returns; the estimates are read back from f.theta.
  args.theta = &f.theta;
  args.gain = 0.2;
  args.subphases = 3;
  args.phase3Iterations = 200;
  r.Bind(args);
  args.fixed = &f.fixed;
  args.scales = &scales;
  args.targets = &f.target;
  PolRup(*f.run, args);
  EXPECT_EQ(r.message, "Regular end of estimation algorithm.");
  EXPECT_EQ(r.status, kRegularEnd);
  EXPECT_FALSE(f.run->error);
  EXPECT_EQ(r.phase3Count, 200);
  for (int k = 1; k <= f.p; ++k) {
    EXPECT_TRUE(std::isfinite(f.theta[k])) << k;
    // A fixed parameter need only have a finite value; its covariance and t-ratio are not looked
    // at.
    if (f.fixed[k]) continue;
    EXPECT_TRUE(std::isfinite(r.covariance[k][k]) && r.covariance[k][k] > 0 && r.covariance[k][k] < 999) << k;
    EXPECT_LT(std::fabs(r.tRatios[k]), 0.5) << k;
  }
}

TEST(ModelCoreStatistics, ConditionalEvaluationReturnsTheRealisedRates) {
  FixtureEstimation f(true);
  const int M = f.spec->NumberOfWaves;
  // md has M elements and is read from index 1, so the check of md[2] below needs at least three
  // waves.
  ASSERT_GE(M, 3);
  std::vector<double> md(static_cast<std::size_t>(M), 0.0);
  TPVector statistics;
  TPMatrix derivIter;
  int32_t seed = f.source.NewSeed(*f.run);
  bool ok = false, error = false;
  std::string message;
  // A copy by value, taken before the call: a reference would compare the record with itself.
  const EffectValues rates = f.spec->RateValues;
  f.source.Evaluate(*f.run, f.p, f.theta, false, seed, statistics, md, derivIter, false, ok, error, message);
  EXPECT_FALSE(error) << message;
  // The conditioning rates of the record are left as they were.
  for (int m = 1; m <= M - 1; ++m) {
    const int position = ConditioningBasicRatePosition(*f.spec, m);
    EXPECT_EQ(f.spec->RateValues[position], rates[position]) << m;
  }
  EXPECT_TRUE(ok);
  // The time to reach the observed distance at rate 1: positive, and not the
  // unconditional period length 1 in both periods.
  for (int m = 1; m <= M - 1; ++m) EXPECT_GT(md[static_cast<std::size_t>(m)], 0.0) << m;
  EXPECT_FALSE(md[1] == 1.0 && md[2] == 1.0);

  // With Maxlike switched on in the same conditional record, the evaluation must report an error
  // and give a message.
  f.spec->Maxlike = true;
  f.source.Evaluate(*f.run, f.p, f.theta, false, seed, statistics, md, derivIter, false, ok, error, message);
  EXPECT_TRUE(error);
  EXPECT_FALSE(message.empty());
}

}  // namespace
}  // namespace malvexa
