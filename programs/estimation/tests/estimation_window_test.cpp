/*
 * Checks the startup layout that ComputeStartup derives from a specification, a parameter count
 * and a screen resolution. The first test varies the specification at 96 ppi, the second the count
 * and resolution. Whether derivative code is given reaches the function through ProjectGlobals,
 * not an argument, so the first test resets that shared state around its cases.
 */
#include <gtest/gtest.h>

#include <array>

#include "lib/project/model_specification.h"
#include "programs/estimation/estimation_window.h"

namespace malvexa {
namespace {

struct StartupCase {
  int p;
  int subphases;
  int phase3;
  int waves;
  bool scoreDerivatives;
  std::array<int32_t, 5> firstEnds;
  int64_t maximum;
};

TEST(ComputeStartup, SubphaseEndsAndProgressMaximumInWholeNumbers) {
  const StartupCase cases[] = {
      // 2.52 x 25 must give 63: a floating-point product gives 62.
      {3, 4, 500, 2, false, {10, 235, 498, 856, 1454}, 48 + 1454 + 1500},
      {3, 4, 500, 2, true, {10, 235, 498, 856, 1454}, 48 + 1454 + 500},
      {3, 4, 500, 1, false, {10, 235, 498, 856, 1454}, 16 + 1454 + 500},
      // No subphases: no subphase term, the ends still filled from 0.
      {3, 0, 500, 2, false, {0, 225, 488, 846, 1444}, 48 + 0 + 1500},
  };
  for (const StartupCase& c : cases) {
    ModelSpecification spec;
    spec.Subphases = c.subphases;
    spec.Phase3Iterations = c.phase3;
    spec.NumberOfWaves = c.waves;
    ProjectGlobals.reset();
    ProjectGlobals.DerivativeCodeGiven = c.scoreDerivatives;
    const StartupLayout layout = ComputeStartup(spec, c.p, 96.0);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(layout.subphaseEnds[k], c.firstEnds[k]) << "p=" << c.p << " k=" << k;
    // The fifth end counts only when there are subphases: the first case gives 48 + 1454 + 1500 =
    // 3002, the last 1548 although its fifth end is 1444.
    EXPECT_EQ(layout.progressMaximum, c.maximum) << "subphases " << c.subphases << " waves " << c.waves;
  }
  // Keeps the flag set above out of the next test, which does not reset the globals itself.
  ProjectGlobals.reset();
}

TEST(ComputeStartup, ScaleMemoLinesAndCaption) {
  ModelSpecification spec;
  spec.ProjectName = "coleman";
  // Expected scales are ppi / 96 held within 0.3 and 3.0, memo lines stop at 30, and heights equal
  // scale x (21 p + 10), rounded: 0.3 x 52 = 15.6 gives 16.
  const struct {
    double ppi;
    int p;
    double scale;
    int memoLines;
    int gridHeight;
  } cases[] = {{96, 3, 1.0, 3, 73}, {192, 3, 2.0, 3, 146}, {300, 45, 3.0, 30, 2865}, {20, 2, 0.3, 2, 16}};
  for (const auto& c : cases) {
    const StartupLayout layout = ComputeStartup(spec, c.p, c.ppi);
    EXPECT_DOUBLE_EQ(layout.scale, c.scale);
    EXPECT_EQ(layout.memoLines, c.memoLines);
    EXPECT_EQ(layout.gridRows, c.p);
    EXPECT_EQ(layout.gridHeight, c.gridHeight);
  }
  EXPECT_EQ(ComputeStartup(spec, 3, 96).caption, "TAVRO      Estimation for project <coleman>");
  // 30 lines of 8 points at 96 ppi are 11 pixels each: 330 > 280, so the
  // font shrinks until 30 lines fit (6 points: 9 pixels, 270).
  EXPECT_EQ(ComputeStartup(spec, 45, 96).memoFontPoints, 6);
  EXPECT_EQ(ComputeStartup(spec, 10, 96).memoFontPoints, 8);
  EXPECT_EQ(ComputeStartup(spec, 3, 96).windowHeight, 480);
}

}  // namespace
}  // namespace malvexa
