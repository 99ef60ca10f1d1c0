#include "shell/models/input_files.h"

#include "shell/session/shell_helpers.h"

namespace malvexa::shell {

std::string saveoutput(const Session& session) { return ProjectName(session.SessionFile) + ".out"; }

}  // namespace malvexa::shell
