// Notices that a routine writes to standard output when it meets a condition
// it cannot handle (an iteration limit, an invalid argument). The program
// goes on at once: an unattended run never waits for the keyboard.
#pragma once

#include <initializer_list>
#include <string_view>

namespace malvexa::platform {

void ConsolePause(std::initializer_list<std::string_view> lines);

}  // namespace malvexa::platform
