// The program's command-line arguments, kept from main() so that library
// routines can read them the way the model programs do.
#pragma once

#include <string>

namespace malvexa::platform {

void SetCommandLine(int argc, const char* const* argv);
int ParamCount();                   // arguments after the program name
std::string ParamStr(int index);    // 0: the program; empty when absent

}  // namespace malvexa::platform
