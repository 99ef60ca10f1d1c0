#include "programs/estimation/estimation_globals.h"

#include "lib/model/model_core_globals.h"

namespace malvexa {

EstimationGlobals Estimation;

void ClearUserRequests() {
  ModelCore.UserStop = false;
  Estimation.UserSetN = false;
  Estimation.UserEndPhase2 = false;
  Estimation.UserChangeTheta = false;
}

bool AnyUserRequest() {
  return ModelCore.UserStop || Estimation.UserSetN || Estimation.UserEndPhase2 || Estimation.UserChangeTheta;
}

}  // namespace malvexa
