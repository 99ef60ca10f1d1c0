// Reading the algorithm log back: the lengths of phase 1 and of the phase-2
// subphases, in the order the log gives them.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/test_support/text_lines.h"

namespace malvexa::testing {

// i of every "Phase 1 achieved after i iterations.".
inline std::vector<int> Phase1Lengths(const std::string& chk) {
  std::vector<int> lengths;
  for (const std::string& line : SplitLines(chk)) {
    int i = 0;
    char end = 0;
    if (std::sscanf(line.c_str(), "Phase 1 achieved after %d iterations%c", &i, &end) == 2 && end == '.') {
      lengths.push_back(i);
    }
  }
  return lengths;
}

// (k, i) of every "Phase 2.k ended after i iterations.".
inline std::vector<std::pair<int, int>> Subphases(const std::string& chk) {
  std::vector<std::pair<int, int>> subphases;
  for (const std::string& line : SplitLines(chk)) {
    int k = 0;
    int i = 0;
    char end = 0;
    if (std::sscanf(line.c_str(), "Phase 2.%d ended after %d iterations%c", &k, &i, &end) == 3 && end == '.') {
      subphases.emplace_back(k, i);
    }
  }
  return subphases;
}

// i of every "Phase 2.k ended after i iterations.".
inline std::vector<int> SubphaseLengths(const std::string& chk) {
  std::vector<int> lengths;
  for (const auto& [k, i] : Subphases(chk)) lengths.push_back(i);
  return lengths;
}

}  // namespace malvexa::testing
