#include "programs/estimation/estimation_globals.h"

#include "lib/model/model_core_globals.h"
#include "platform/interrupt_cleanup.h"

namespace malvexa {

EstimationGlobals Estimation;

void ClearUserRequests() {
  // A stop asked for by a signal holds for the rest of the run.
  ModelCore.UserStop = platform::InterruptRequested();
  Estimation.UserSetN = false;
  Estimation.UserEndPhase2 = false;
  Estimation.UserChangeTheta = false;
}

void TakeInterruptRequest() {
  if (platform::InterruptRequested()) ModelCore.UserStop = true;
}

bool AnyUserRequest() {
  return ModelCore.UserStop || Estimation.UserSetN || Estimation.UserEndPhase2 || Estimation.UserChangeTheta;
}

}  // namespace malvexa
