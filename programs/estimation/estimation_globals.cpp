/*
 * Holds the one state object the estimation shares, and folds button and signal requests into the
 * same flags, so that one test covers both.
 */
#include "programs/estimation/estimation_globals.h"

#include <algorithm>
#include <iostream>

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

// Never clears the flag, so a stop set by a button survives when no signal came.
void TakeInterruptRequest() {
  if (platform::InterruptRequested()) ModelCore.UserStop = true;
}

bool AnyUserRequest() {
  return ModelCore.UserStop || Estimation.UserSetN || Estimation.UserEndPhase2 || Estimation.UserChangeTheta;
}

// Repeats are found by exact text. SayInReportAtStart searches StartNotices before calling this,
// since afterwards the line is always there.
void SayAtStart(const std::string& line) {
  std::vector<std::string>& said = Estimation.StartNotices;
  if (std::find(said.begin(), said.end(), line) != said.end()) return;
  said.push_back(line);
  std::cerr << "tavro07: " << line << std::endl;
}

}  // namespace malvexa
