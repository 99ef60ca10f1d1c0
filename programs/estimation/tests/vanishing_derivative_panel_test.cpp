// A real panel on which phase 1's reciprocity derivative vanishes: the
// conditional method of moments with seed 12 sums reciprocity differences
// that cancel in the phase 1 after the second subphase (see the fixture's
// README). Phase 1 goes on, and the run estimates what other seeds do.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "programs/estimation/tests/estimation_test_support.h"

namespace malvexa {
namespace {

using testing::AttachedProject;
using testing::Contains;
using testing::EditProject;
using testing::ReadWholeFile;

struct PanelRun {
  RunEnd end = RunEnd::kError;
  int p = 0;
  std::string secondName;
  double reciprocity = 0;
  double standardError = 0;
  TPVector tRatios{};
  std::string chk;
  std::string out;
};

// The default model of project "reciprocal", estimated with `seed`.
PanelRun Estimate(int seed) {
  EditProject("reciprocal", [&](ModelSpecification& spec) { spec.RandomSeed = seed; });
  PanelRun run;
  {
    AttachedProject project("reciprocal");
    NoEstimationWindow window;
    bool error = false;
    TPVector estimates;
    TPVector standardErrors;
    run.end = RunEstimation(*project.spec, error, estimates, standardErrors, run.tRatios, project.out, project.log,
                            window);
    run.p = project.spec->ParameterCount;
    run.secondName = project.spec->ParameterNames[2];
    run.reciprocity = estimates[2];
    run.standardError = standardErrors[2];
  }
  run.chk = ReadWholeFile("reciprocal.chk");
  run.out = ReadWholeFile("reciprocal.out");
  testing::ResetProgramState();
  return run;
}

class VanishingDerivativePanelTest : public testing::EstimationTest {
 protected:
  void SetUp() override {
    EstimationTest::SetUp();
    namespace fs = std::filesystem;
    const fs::path fixture =
        fs::path(MALVEXA_SOURCE_DIR) / "programs" / "estimation" / "tests" / "fixtures" / "reciprocal";
    for (const char* file : {"reciprocal.IN", "reciprocal1.dat", "reciprocal2.dat"}) {
      fs::copy_file(fixture / file, file, fs::copy_options::overwrite_existing);
    }
    testing::RunTavro01("reciprocal");
    testing::ResetProgramState();
  }
};

// Amended to 0.001, the vanishing diagonal made phase 2 step a thousand
// times the deviation: reciprocity ran to 1272, and the run ended without
// convergence (exit 4) telling the user to look at reciprocity.
TEST_F(VanishingDerivativePanelTest, PhaseOneGoesOnAndReciprocityIsEstimated) {
  const PanelRun cancelled = Estimate(12);
  ASSERT_EQ(cancelled.p, 2);
  ASSERT_TRUE(Contains(cancelled.secondName, "reciprocity")) << cancelled.secondName;
  // The panel and seed still lead to the cancelling differences.
  ASSERT_TRUE(Contains(cancelled.chk, "because the initial values used led to questionable epsilon values."))
      << cancelled.chk;
  EXPECT_FALSE(Contains(cancelled.chk, "amended in phase 1")) << cancelled.chk;
  EXPECT_TRUE(Contains(cancelled.chk, "Nonpositive diagonal value of the derivative matrix for parameter 2 after 13 "
                                      "iterations: phase 1 goes on to 26 iterations."))
      << cancelled.chk;
  ASSERT_EQ(cancelled.end, RunEnd::kRegular) << cancelled.out;
  EXPECT_TRUE(Contains(cancelled.out, "Regular end of estimation algorithm."));
  EXPECT_FALSE(Contains(cancelled.out, "did not converge"));
  for (int k = 1; k <= 2; ++k) EXPECT_LT(std::fabs(cancelled.tRatios[k]), 0.1) << k;

  // Another seed, whose phase 1 has no vanishing derivative. Over seeds 1 to
  // 20 the estimates have a spread of 0.036 and their standard errors of
  // 0.038 (about 2.93 and 0.75): the two runs agree within about 4 times the
  // spread of a difference.
  const PanelRun other = Estimate(1);
  ASSERT_EQ(other.end, RunEnd::kRegular) << other.out;
  EXPECT_FALSE(Contains(other.chk, "Nonpositive diagonal value"));
  EXPECT_NEAR(cancelled.reciprocity, other.reciprocity, 0.2);
  EXPECT_NEAR(cancelled.standardError, other.standardError, 0.2);
  // The second wave was simulated with reciprocity 2.5.
  EXPECT_LT(std::fabs(cancelled.reciprocity - 2.5), 2 * cancelled.standardError) << cancelled.reciprocity;
}

}  // namespace
}  // namespace malvexa
