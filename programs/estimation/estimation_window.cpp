/*
 * Turns the number of parameters and the screen's resolution into the sizes, caption and progress
 * range of the estimation window. ComputeStartup only calculates and changes nothing outside its
 * result. Startup passes it the window's own resolution and stores the subphase ends in the shared
 * Estimation before the window gets the layout.
 */
#include "programs/estimation/estimation_window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "lib/project/model_specification.h"
#include "programs/estimation/estimation_globals.h"

namespace malvexa {

namespace {

constexpr int kMaxMemoLines = 30;

int RoundToInt(double x) { return static_cast<int>(std::lround(x)); }

}  // namespace

StartupLayout ComputeStartup(const ModelSpecification& spec, int p, double pixelsPerInch) {
  StartupLayout layout;
  layout.scale = std::clamp(pixelsPerInch / 96.0, 0.3, 3.0);
  layout.gridRows = p;
  layout.gridHeight = RoundToInt((21.0 * p + 10.0) * layout.scale);
  layout.groupHeight = RoundToInt((21.0 * p + 40.0) * layout.scale);

  // Whole numbers throughout: trunc(len * 2.52) as len * 252 / 100.
  int64_t len = p + 7;
  const int subphases = std::abs(spec.Subphases);
  layout.subphaseEnds[0] = spec.Subphases >= 1 ? p + 7 : 0;
  int64_t total = layout.subphaseEnds[0];
  // All ten ends are filled, but only the requested subphases enter total. With p = 3 and
  // Subphases at least 1, the ends begin 10, 235, 498: the length 10 becomes 25, then 63, each
  // plus 200.
  for (int k = 1; k <= 10; ++k) {
    len = len * 252 / 100;
    layout.subphaseEnds[k] = static_cast<int32_t>(layout.subphaseEnds[k - 1] + len + 200);
    if (k <= subphases) total += len + 200;
  }

  const int64_t phase1 = 3 * int64_t{p} + 7;
  const int64_t n3 = spec.Phase3Iterations;
  if (spec.NumberOfWaves == 1) {
    layout.progressMaximum = phase1 + total + n3;
  } else if (ProjectGlobals.DerivativeCodeGiven) {
    layout.progressMaximum = phase1 * p + total + n3;
  } else {
    layout.progressMaximum = phase1 * p + total + n3 * p;
  }
  layout.clearAutocorrelationHint = spec.NumberOfWaves == 1 && spec.Continuous;
  layout.windowHeight = RoundToInt(layout.scale * 480.0);

  layout.memoLines = std::min(p, kMaxMemoLines);
  // At 96 pixels per inch, 30 lines need 330 pixels at size 8, 300 at 7 and 270 at 6, so 6 is the
  // first to fit in 280. Size 4 is kept even if it does not fit.
  int size = 8;
  while (size > 4 && static_cast<int>(pixelsPerInch * size / 72.0 + 1.0) * layout.memoLines > 280.0 * layout.scale) {
    --size;
  }
  layout.memoFontPoints = size;
  layout.caption = "TAVRO      Estimation for project <" + spec.ProjectName + ">";
  return layout;
}

void Startup(EstimationWindow& window, const ModelSpecification& spec, int p) {
  const StartupLayout layout = ComputeStartup(spec, p, window.PixelsPerInch());
  Estimation.SubphaseEnds = layout.subphaseEnds;
  window.ApplyStartup(layout);
}

}  // namespace malvexa
