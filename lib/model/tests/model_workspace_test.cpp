/*
 * Sets up, inspects and releases the model workspace on small projects of five actors. Most tests
 * follow one path: Project allocates the data arrays, the test sets options on the specification,
 * InitialiseModel completes the specification and writes the option report, and the test then
 * reads the specification or the log. The data arrays and ProjectGlobals belong to the whole
 * process, so the tests depend on the fixture's TearDown to clear them.
 */
#include "lib/model/model_workspace.h"

#include <gtest/gtest.h>

#include "lib/model/tests/model_test_support.h"
#include "lib/project/project_attach.h"

namespace malvexa {
namespace {

class ModelWorkspaceTest : public testing::ModelCoreTest {
 protected:
  // The name makes the report files ws.out and ws.log. Log opens ws.log by its literal name, so
  // the two must change together.
  ModelWorkspaceTest() : ModelCoreTest("ws") {}
  ModelSpecification Project(int waves, int behavior) {
    ModelSpecification spec = testing::NewProject("ws", 5, waves, behavior);
    spec.RandomSeed = 77;
    return spec;
  }
  // The file is read back by name and not through log_, so the text written so far has to be
  // flushed to it first.
  std::string Log() {
    log_.Flush();
    return testing::ReadWholeFile("ws.log");
  }
};

// The whole log is compared, so an added, missing or reordered report line fails the test.
TEST_F(ModelWorkspaceTest, OptionReportOfSeveralObservations) {
  ModelSpecification spec = Project(3, 0);
  spec.ModelTypeText = "Standard actor-oriented model";
  TPVector theta;
  InitialiseModel(spec, theta, out_, log_);
  EXPECT_EQ(Log(),
            "Cconditional = TRUE; Maxlike = FALSE; Bayesian = FALSE.\r\n"
            "InitialStandard = FALSE.\r\n"
            "ConditioningNetworkVariable = 1,\r\n"
            "ConditioningActionVariable = 0,\r\n"
            "ModelType = 1: Standard actor-oriented model.\r\n"
            "OutputType = 1; StaySameType = 2.\r\n");
}

TEST_F(ModelWorkspaceTest, OptionReportOfOneObservation) {
  ModelSpecification spec = Project(1, 0);
  spec.Cconditional = false;
  spec.GibbsText = "M.H. steps for single tie variables";
  spec.ChainText = ", independent restarts";
  spec.VertexPar = true;
  TPVector theta;
  InitialiseModel(spec, theta, out_, log_);
  EXPECT_EQ(Log(),
            "Cconditional = FALSE; Maxlike = FALSE; Bayesian = FALSE.\r\n"
            "InitialStandard = FALSE.\r\n"
            "Continuous = FALSE; UseStartMat = FALSE; UseOtherStartMat = FALSE.\r\n"
            "Gibbs = 4: M.H. steps for single tie variables, independent restarts.\r\n"
            "VertexPar =TRUE; VertexParNew = FALSE.\r\n");
  // One observation leaves no period between waves, so even with conditioning off no basic rate
  // may be switched on.
  for (int k = 1; k <= 500; ++k) EXPECT_FALSE(spec.RateIncluded[k]) << k;
}

// Four waves give three periods. The rate effects lie in consecutive blocks, first the network's
// and then one for each behaviour variable, and each block opens with its three period rates. The
// conditioning variable's period rates are the ones left out.
TEST_F(ModelWorkspaceTest, ConditionalEstimationLeavesOutTheNetworkBasicRates) {
  ModelSpecification spec = Project(4, 2);
  TPVector theta;
  InitialiseModel(spec, theta, out_, log_);
  const int network_rates = NetworkRateEffectCount(spec);
  const int behavior_rates = BehaviorRateEffectCount(spec);
  for (int p = 1; p <= 3; ++p) {
    EXPECT_FALSE(spec.RateIncluded[p]) << p;
    EXPECT_TRUE(spec.RateIncluded[network_rates + p]) << p;
    EXPECT_TRUE(spec.RateIncluded[network_rates + behavior_rates + p]) << p;
  }
  // Conditioning on the second behaviour variable instead.
  spec.ConditioningNetworkVariable = 0;
  spec.ConditioningActionVariable = 2;
  // The same specification is used again, so this call must also switch the network's period rates
  // back on, not just switch off those of the second behaviour variable.
  IncludeBasicRates(spec);
  for (int p = 1; p <= 3; ++p) {
    EXPECT_TRUE(spec.RateIncluded[p]);
    EXPECT_TRUE(spec.RateIncluded[network_rates + p]);
    EXPECT_FALSE(spec.RateIncluded[network_rates + behavior_rates + p]);
  }
  // Without an existing conditioning variable nothing is switched off.
  spec.ConditioningActionVariable = 0;
  IncludeBasicRates(spec);
  for (int p = 1; p <= network_rates + 2 * behavior_rates; ++p) {
    // The remainder is the zero-based place within a behaviour block: p = network_rates +
    // behavior_rates + 1 gives 0, the first period rate of the second variable. The test p >
    // network_rates must come first, because smaller p make the remainder zero or negative, which
    // would pass as below 3.
    const bool basic = (p <= 3) || (p > network_rates && (p - network_rates - 1) % behavior_rates < 3);
    EXPECT_EQ(spec.RateIncluded[p], basic) << p;
  }
}

TEST_F(ModelWorkspaceTest, ParameterNamesInParameterOrder) {
  ModelSpecification spec = Project(2, 0);
  spec.Cconditional = false;
  spec.ObjectiveIncluded[1] = spec.ObjectiveIncluded[2] = spec.ObjectiveIncluded[3] = true;
  spec.EndowmentIncluded[1] = true;
  spec.RateIncluded[2] = true;  // the out-degree rate effect, after the period rate
  TPVector theta;
  // Rate 1 is not set by the test; initialisation adds it as the basic rate of the single period
  // and keeps the chosen rate 2. That gives two rates, three objective effects and one endowment
  // effect, so the names fill places 1 to 6 and the rest stay empty.
  InitialiseModel(spec, theta, out_, log_);
  for (int k : {1, 2}) EXPECT_EQ(spec.ParameterNames[k].rfind("l: ", 0), 0u) << spec.ParameterNames[k];
  for (int k : {3, 4, 5}) EXPECT_EQ(spec.ParameterNames[k].rfind("v: ", 0), 0u) << spec.ParameterNames[k];
  EXPECT_EQ(spec.ParameterNames[6].rfind("e: ", 0), 0u);
  for (int k = 7; k <= 60; ++k) EXPECT_EQ(spec.ParameterNames[k], "") << k;
  EXPECT_EQ(spec.ParameterNames[3], "v: outdegree (density)");
  EXPECT_EQ(NumberRateParameters(spec), 2);
  EXPECT_EQ(NumberNetworkObjectiveParameters(spec), 3);
  EXPECT_EQ(NumberNetworkEndowmentParameters(spec), 1);
}

// The vector holds 10, 20, 30, 40, 50. Two included rates take the first two places, and the
// remainder is renumbered from 1, so theta[3] = 30 becomes objective[1] and theta[5] = 50 becomes
// objective[3].
TEST_F(ModelWorkspaceTest, SplitParameterVector) {
  ModelSpecification spec = Project(3, 0);
  spec.RateIncluded[1] = spec.RateIncluded[2] = true;
  TPVector theta, rates, objective;
  for (int k = 1; k <= 5; ++k) theta[k] = 10 * k;
  int rate_count = 0;
  SplitParameterVector(spec, rate_count, rates, theta, 5, objective);
  EXPECT_EQ(rate_count, 2);
  EXPECT_EQ(rates[2], 20);
  EXPECT_EQ(objective[1], 30);
  EXPECT_EQ(objective[3], 50);
}

TEST_F(ModelWorkspaceTest, SecondInitialisationReusesItsTables) {
  ModelSpecification spec = Project(3, 1);
  TPVector theta;
  InitialiseModel(spec, theta, out_, log_);
  EXPECT_EQ(spec.SharedOutTable.actors(), 5);
  // The addresses are kept to show that the second call works in the same storage. The values
  // written next tell apart what it clears, the step times, from what it leaves, the shared table.
  const int32_t* shared = spec.SharedOutTable.Row(0);
  const double* steps = spec.StepTimes.data();
  spec.SharedOutTable(2, 3) = 9;
  spec.StepTimes[7] = 1.5;
  InitialiseModel(spec, theta, out_, log_);
  EXPECT_EQ(spec.SharedOutTable.Row(0), shared);
  EXPECT_EQ(spec.StepTimes.data(), steps);
  EXPECT_EQ(spec.SharedOutTable(2, 3), 9);  // contents are the recount's business
  EXPECT_EQ(spec.StepTimes[7], 0.0);
  EXPECT_EQ(spec.OutDegreeRateFactors.size(), 2u);
  // With five actors there are 4 * 3 = 12 ordered pairs among the four others; one more element
  // makes 12 the last valid index.
  EXPECT_EQ(spec.TransitivityRateFactors[1].size(), static_cast<std::size_t>(4 * 3 + 1));
  EXPECT_TRUE(spec.SeedUsed);
}

// Every scalar of the workspace starts from its default, whatever an earlier
// run left in it; the step-profile switch stays as the revision of the model
// definition set it, for the extended output asks for it.
TEST_F(ModelWorkspaceTest, InitialisationSetsTheScalarsOfTheWorkspace) {
  // The values set here differ from the ones expected afterwards, apart from ProfileWanted, so a
  // scalar that initialisation skips shows up as a failure.
  ModelSpecification spec = Project(3, 0);
  spec.SimulatedTime = 3.5;
  spec.SimulatedDistance = 4;
  spec.ActiveActorCount = 2;
  spec.ProfileWanted = true;  // as the revision sets it for extended output
  spec.CurrentPeriod = 2;
  spec.ScanSender = 4;
  spec.ScanReceiver = 4;
  spec.RestartChain = false;
  spec.UseStartMat = true;
  spec.SimulationError = true;
  spec.SimulationErrorMessage = "left over";
  TPVector theta;
  InitialiseModel(spec, theta, out_, log_);
  EXPECT_EQ(spec.SimulatedTime, 0.0);
  EXPECT_EQ(spec.SimulatedDistance, 0);
  EXPECT_EQ(spec.ActiveActorCount, 5);
  EXPECT_TRUE(spec.ProfileWanted);
  EXPECT_EQ(spec.CurrentPeriod, 1);
  // The scan restarts at the first ordered pair of different actors, sender 1 and receiver 2.
  EXPECT_EQ(spec.ScanSender, 1);
  EXPECT_EQ(spec.ScanReceiver, 2);
  EXPECT_TRUE(spec.RestartChain);
  EXPECT_FALSE(spec.UseStartMat);
  EXPECT_FALSE(spec.SimulationError);
  EXPECT_EQ(spec.SimulationErrorMessage, "");
}

// The sign is that of the change a toggle would make: -1 where a tie exists and would go, +1 where
// there is none. The value 3 counts as a tie just as 1 does.
TEST_F(ModelWorkspaceTest, TieChangeSignAndScoreMethod) {
  ModelSpecification spec = Project(2, 0);
  SetCurrentTieValue(1, 2, 1);
  SetCurrentTieValue(2, 3, 3);
  EXPECT_EQ(TieChangeSign(spec, 1, 2), -1.0);
  EXPECT_EQ(TieChangeSign(spec, 2, 3), -1.0);
  EXPECT_EQ(TieChangeSign(spec, 3, 2), 1.0);
  EXPECT_FALSE(ScoreMethodExcluded(spec));
  spec.ModelType = 3;
  EXPECT_TRUE(ScoreMethodExcluded(spec));
  // The model type goes back to 1 so that the test code alone must exclude the score method.
  spec.ModelType = 1;
  ProjectGlobals.TestCode = 11;
  EXPECT_TRUE(ScoreMethodExcluded(spec));
}

// ModelError returns to its caller here, with the workspace and the data arrays already released.
// Code that runs after it must not use them, while a further FreeModel has to be harmless.
TEST_F(ModelWorkspaceTest, ModelErrorStopsAndReleasesTheWorkspaceOnce) {
  ModelSpecification spec = Project(2, 0);
  TPVector theta;
  InitialiseModel(spec, theta, out_, log_);
  ModelError(spec, "Contribution failed.", out_, log_);
  EXPECT_EQ(ui_.messages.size(), 1u);
  EXPECT_TRUE(spec.SharedOutTable.empty());
  EXPECT_TRUE(DataArrays.CurrentNet.empty());
  FreeModel(spec);  // nothing left to release
  EXPECT_NE(Log().find("Contribution failed.\r\n\r\nThis is an error. Program stops."), std::string::npos);
}

}  // namespace
}  // namespace malvexa
