// The shell holds a Tavro project, as the model programs do, while it writes
// one of the project's files (the model definition, the simulation
// specification, the copies kept before the project is initialised again):
// a program running on the project meanwhile would read half a file or have
// its own writes mixed with the shell's. The hold is given back before the
// shell starts a program on the project, which takes it itself.
#pragma once

#include <string>

#include "platform/project_lock.h"
#include "shell/session/settings.h"

namespace malvexa::shell {

class ProjectHold {
 public:
  // Holds the project in the data directory; refused when a program holds
  // it (refusal() says which and by which process).
  ProjectHold(const Directories& dirs, const std::string& project);
  ~ProjectHold();
  ProjectHold(const ProjectHold&) = delete;
  ProjectHold& operator=(const ProjectHold&) = delete;

  bool held() const { return held_; }
  const std::string& refusal() const { return refusal_; }

 private:
  platform::ProjectHold hold_;
  bool held_ = false;
  std::string refusal_;
};

}  // namespace malvexa::shell
