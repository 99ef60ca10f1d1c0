#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "programs/estimation/estimation_job.h"
#include "programs/estimation/tests/estimation_test_support.h"

namespace malvexa {
namespace {

using testing::Contains;
using testing::CountOf;
using testing::EditProject;
using testing::InitialiseExample;
using testing::ReadWholeFile;

class EstimationJobTest : public testing::EstimationTest {};

TEST_F(EstimationJobTest, ExitCodes) {
  EXPECT_EQ(ExitCodeOf(RunEnd::kRegular), 0);
  EXPECT_EQ(ExitCodeOf(RunEnd::kError), 1);
  EXPECT_EQ(ExitCodeOf(RunEnd::kNonStandard), 4);
}

TEST_F(EstimationJobTest, FailingAttachEndsWithAnErrorAndClosedReports) {
  NoEstimationWindow window;
  const EstimationJobResult result = RunEstimationJob("missing", window);
  EXPECT_EQ(result.end, RunEnd::kError);
  EXPECT_EQ(ExitCodeOf(result.end), 1);
  for (int i = 1; i <= pmax; ++i) EXPECT_EQ(result.estimates[i], 0.0);
  EXPECT_FALSE(std::filesystem::exists("missing.chk"));
  // The report files were closed: a later program can open them anew.
  if (std::filesystem::exists("missing.out")) {
    TextFile again("missing.out");
    again.Append();
    again.WriteLn("after");
    again.Close();
  }
}

// An effect parameter that is not permitted makes the check restore it and
// stop early, before the model is revised for the estimation: such a
// definition is refused before anything is estimated, and said once (a
// maximum-likelihood run used to go on and end on "hh = 3 while
// NumberParameters = 4 in procedure Scores").
TEST_F(EstimationJobTest, DefinitionThatTheCheckDidNotMakeWholeIsRefusedBeforeTheEstimation) {
  InitialiseExample("sampson");
  EditProject("sampson", [](ModelSpecification& spec) {
    spec.Maxlike = true;
    spec.Cconditional = false;
    spec.Phase3Iterations = 10;
    spec.RandomSeed = 4711;
    spec.ObjectiveParameters[14] = 9;  // permitted: 0 to 2
  });
  const std::string definition = ReadWholeFile("sampson.MO");
  NoEstimationWindow window;
  const EstimationJobResult result = RunEstimationJob("sampson", window);
  EXPECT_EQ(result.end, RunEnd::kError);
  const std::string out = ReadWholeFile("sampson.out");
  EXPECT_EQ(CountOf(out, "The model definition sampson.MO holds effect parameters that are not permitted. The "
                         "check restored them and stopped there, so the model type, the effects and the "
                         "estimation method of the definition are not revised."),
            1u)
      << out;
  EXPECT_EQ(CountOf(out, "This was restored to permitted values."), 1u);
  EXPECT_FALSE(Contains(out, "Estimation by stochastic approximation algorithm."));
  EXPECT_FALSE(Contains(out, "procedure Scores"));
  EXPECT_EQ(ReadWholeFile("sampson.MO"), definition);
}

TEST_F(EstimationJobTest, MethodOfMomentsRunsOnceAndReturnsTheEstimates) {
  InitialiseExample("coleman");
  EditProject("coleman", [](ModelSpecification& spec) {
    spec.Phase3Iterations = 20;
    spec.Subphases = 1;
    spec.RandomSeed = 99;
  });
  NoEstimationWindow window;
  const EstimationJobResult result = RunEstimationJob("coleman", window);
  EXPECT_EQ(result.end, RunEnd::kRegular);
  const std::string out = ReadWholeFile("coleman.out");
  EXPECT_EQ(CountOf(out, "Estimation by stochastic approximation algorithm."), 1u);
  EXPECT_EQ(CountOf(out, "Regular end of estimation algorithm."), 1u);
  EXPECT_NE(result.estimates[1], 999.0);
  EXPECT_NE(result.estimates[2], 999.0);
  EXPECT_EQ(result.estimates[3], 999.0);
  EXPECT_TRUE(Contains(ReadWholeFile("coleman.log"), "Project coleman attached."));
}

}  // namespace
}  // namespace malvexa
