/*
 * Writes each line with a newline to standard output, then flushes once after the last.
 */
#include "platform/console.h"

#include <cstdio>

namespace malvexa::platform {

void ConsolePause(std::initializer_list<std::string_view> lines) {
  for (const std::string_view line : lines) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
  }
  std::fflush(stdout);
}

}  // namespace malvexa::platform
