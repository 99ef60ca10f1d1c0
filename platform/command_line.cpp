/*
 * Keeps a copy of the arguments in one static vector, which SetCommandLine replaces as a whole;
 * before that call the count is 0 and any index gives an empty string.
 */
#include "platform/command_line.h"

#include <vector>

namespace malvexa::platform {

namespace {

std::vector<std::string>& Arguments() {
  static std::vector<std::string> arguments;
  return arguments;
}

}  // namespace

void SetCommandLine(int argc, const char* const* argv) {
  Arguments().assign(argv, argv + (argc > 0 ? argc : 0));
}

int ParamCount() { return Arguments().empty() ? 0 : static_cast<int>(Arguments().size()) - 1; }

std::string ParamStr(int index) {
  if (index < 0 || index >= static_cast<int>(Arguments().size())) return {};
  return Arguments()[static_cast<std::size_t>(index)];
}

}  // namespace malvexa::platform
