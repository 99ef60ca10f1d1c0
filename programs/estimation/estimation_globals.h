// State of the estimation program that its window, the driver and the
// stochastic approximation share: the request flags that the window's
// buttons set, the progress positions of the phase-2 subphases, where the
// algorithm is, and the random-coefficient and test flags of the parameters.
// The stop request is the model core's UserStop (ModelCore.UserStop), so that
// a running simulation ends at its next step.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "lib/model/revise_definition.h"
#include "lib/project/matrix_types.h"
#include "lib/project/parameter_tables.h"

namespace malvexa {

// The value of TestedParameterValue that stands for "no value".
inline constexpr double kNoTestedValue = 999999999.0;

struct EstimationGlobals {
  // Request flags; a button sets its flag, only the job (before each attach)
  // and the stochastic approximation clear them.
  bool UserSetN = false;
  bool UserEndPhase2 = false;
  bool UserChangeTheta = false;
  // Cumulative progress positions at the ends of the phase-2 subphases 0..10.
  std::array<int32_t, 11> SubphaseEnds{};
  // 11, 12, 21, 22, 31, 32, 33: where the algorithm is (read by the score
  // function of maximum-likelihood estimation).
  uint8_t PhaseCode = 0;
  int32_t CurrentIteration = 0;
  bool TestStatisticActive = false;
  double TestedParameterValue = kNoTestedValue;
  int32_t RandomEffectsSteps = 0;
  // Written by MakeParameterTables through the driver.
  bool RandomEffects = false;
  int32_t RandomEffectCount = 0;
  ParameterFlags RandomFlags{};
  ParameterFlags RateRandomFlags{};
  ParameterFlags TestFlags{};
  // Position of the parameter under a homogeneity test.
  uint8_t TestedParameter = 0;
  // What the job tells on standard error when it ends: why a run stopped,
  // which parameters have no standard error.
  std::vector<std::string> Notices;
  // What the job said on standard error before the estimation began: what
  // the method does not do of the user's model.
  std::vector<std::string> StartNotices;
  // The user's model, when the method estimates a revised copy of it: the
  // definition is written back as the user's model with the estimates.
  UserModel KeptModel;
  // Of a job that runs the driver twice (Bayes' law, random coefficients):
  // which run this is, 1 or 2; 0 for a job of one run.
  int32_t RunOfTwo = 0;
  // The first of two runs wrote its estimates into the definition.
  bool FirstRunWritten = false;

  void reset() { *this = EstimationGlobals(); }
};

extern EstimationGlobals Estimation;

// The four request flags, UserStop among them, set back to false; UserStop
// stays set once a signal asked the run to stop.
void ClearUserRequests();
// A first SIGINT or SIGTERM (platform::InterruptRequested) counts as the
// Stop button's request.
void TakeInterruptRequest();
// Some request flag (UserStop included) is set.
bool AnyUserRequest();
// Says the line on standard error at once (once per job) and keeps it in
// StartNotices.
void SayAtStart(const std::string& line);

}  // namespace malvexa
