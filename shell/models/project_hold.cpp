#include "shell/models/project_hold.h"

#include "platform/project_lock.h"
#include "shell/models/run_sequence.h"

namespace malvexa::shell {

ProjectHold::ProjectHold(const Directories& dirs, const std::string& project) {
  // The lock beside the project's files, where the programs take it.
  held_ = hold_.Take(DataDirFile(dirs, project), refusal_);
}

ProjectHold::~ProjectHold() = default;

}  // namespace malvexa::shell
