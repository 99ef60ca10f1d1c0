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
