// What the shell's fuzz targets share beyond the scratch directory: a file's
// bytes, and the stop of a target whose own check found a fault (a crash,
// so that libFuzzer keeps the input).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace malvexa::fuzzing {

// The file's bytes; "<missing>" when it cannot be opened.
inline std::string FileText(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

[[noreturn]] inline void Broken(const char* target, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", target, what.c_str());
  std::abort();
}

}  // namespace malvexa::fuzzing
