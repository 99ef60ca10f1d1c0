#include "shell/models/project_hold.h"

#include "platform/project_lock.h"
#include "shell/models/run_sequence.h"

namespace malvexa::shell {

ProjectHold::ProjectHold(const Directories& dirs, const std::string& project) {
  // The lock beside the project's files, where the programs take it.
  held_ = platform::HoldProject(DataDirFile(dirs, project), refusal_);
}

ProjectHold::~ProjectHold() {
  if (held_) platform::ReleaseProject();
}

}  // namespace malvexa::shell
