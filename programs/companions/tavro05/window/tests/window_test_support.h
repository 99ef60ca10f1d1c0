// What the window tests share: a project initialised by the built tavro01,
// running a command, and running the window until it closes.
#pragma once

#include <QApplication>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/qt/test_support/window_runs.h"
#include "platform/test_support/program_runs.h"
#include "platform/test_support/temp_dir.h"
#include "platform/test_support/text_lines.h"
#include "programs/companions/tavro05/window/simulation_form.h"

namespace malvexa::testing {

inline int CountLines(const std::string& text) {
  int count = 0;
  for (const char c : text) count += c == '\n' ? 1 : 0;
  return count;
}

// The Sampson example, initialised in the current directory by tavro01, with
// `simulations` runs asked for in its simulation specification and, when
// `all_statistics`, every statistic that it offers chosen, with the given
// random seed in its model definition (0: from the clock), and with its three
// observations or only the first. Returns tavro01's exit code.
inline int PrepareSampson(int simulations, bool all_statistics = false, int seed = 0, int observations = 3) {
  CopyExample("sampson");
  if (observations == 1) {
    // The count, then of section @2 the first file's three lines and the
    // network's name.
    std::vector<std::string> lines = SplitLines(ReadWholeFile("sampson.IN"));
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].find("[observations]") != std::string::npos) {
        kept.push_back("1 " + lines[i].substr(lines[i].find('[')));
      } else if (lines[i].rfind("@2", 0) == 0) {
        kept.insert(kept.end(), lines.begin() + static_cast<std::ptrdiff_t>(i), lines.begin() + static_cast<std::ptrdiff_t>(i) + 4);
        while (lines.back().empty()) lines.pop_back();
        kept.push_back(lines.back());
        break;
      } else {
        kept.push_back(lines[i]);
      }
    }
    WriteWholeFile("sampson.IN", JoinLines(kept));
  }
  const int code = ExitCode(std::string("'") + TAVRO01_PROGRAM + "' sampson > tavro01.txt 2>&1 < /dev/null");
  if (code != 0) return code;
  std::vector<std::string> lines = SplitLines(ReadWholeFile("sampson.SI"));
  bool in_statistics = false;
  bool count_seen = false;
  bool label_next = true;
  for (auto& line : lines) {
    if (line.rfind("@1", 0) == 0) {
      in_statistics = true;
      continue;
    }
    if (line.rfind("@2", 0) == 0 || (in_statistics && count_seen && line.empty())) in_statistics = false;
    if (in_statistics && !line.empty() && line[0] != '[') {
      if (!count_seen) {
        count_seen = true;
      } else {
        if (!label_next && all_statistics) line = "1";
        label_next = !label_next;
      }
    }
    if (line.find("[Default number of simulations") != std::string::npos) {
      line = std::to_string(simulations) + line.substr(line.find(' '));
    }
  }
  WriteWholeFile("sampson.SI", JoinLines(lines));
  lines = SplitLines(ReadWholeFile("sampson.MO"));
  for (auto& line : lines) {
    if (line.find("[random seed") != std::string::npos) line = std::to_string(seed) + line.substr(line.find(" ["));
  }
  WriteWholeFile("sampson.MO", JoinLines(lines));
  return 0;
}

// The Sampson example with changing composition, initialised by tavro01:
// actors 1 to 16 leave at time 0.3 of period 1 and actor 17 at 0.5, so that
// from then on only actor 18 is left. Returns tavro01's exit code.
inline int PrepareSampsonWithLeavers() {
  CopyExample("sampson");
  std::string info = ReadWholeFile("sampson.IN");
  const std::string none = "0     [composition change: none]";
  if (info.find(none) == std::string::npos) return -1;
  info.replace(info.find(none), none.size(), "1     [composition change]");
  WriteWholeFile("sampson.IN", info + "\n@8\ncomp.dat\n");
  std::string times;
  for (int actor = 1; actor <= 17; ++actor) times += actor == 17 ? "0 0 1 0.5\n" : "0 0 1 0.3\n";
  WriteWholeFile("comp.dat", times + "0 0 2 1\n");
  return ExitCode(std::string("'") + TAVRO01_PROGRAM + "' sampson > tavro01.txt 2>&1 < /dev/null");
}

}  // namespace malvexa::testing
