// What the tests of whole estimation runs share: a small project initialised
// by the built tavro01, the program state a fresh run starts with, and
// running the window until the job has closed it.
#pragma once

#include <QApplication>

#include <string>
#include <vector>

#include "lib/project/model_specification.h"
#include "platform/qt/test_support/window_runs.h"
#include "platform/test_support/program_runs.h"
#include "platform/test_support/temp_dir.h"
#include "platform/test_support/text_lines.h"
#include "programs/companions/tavro01/test_support/project_setup.h"
#include "programs/estimation/estimation_globals.h"
#include "programs/estimation/random_variates.h"
#include "programs/estimation/sampling/sampling_cycle.h"
#include "programs/estimation/window/estimation_form.h"

namespace malvexa::testing {

// Everything a fresh program run starts with.
inline void ResetProgramState() {
  ResetLibraryState();
  Estimation.reset();
  BayesSampler.reset();
  Runtime.reset();
}

// Sets the value in front of the option line of the model definition that
// holds `marker` (e.g. "[Number of subphases").
inline void SetDefinitionOption(const std::string& file, const std::string& marker, const std::string& value) {
  std::vector<std::string> lines = SplitLines(ReadWholeFile(file));
  for (std::string& line : lines) {
    const std::size_t at = line.find(marker);
    if (at != std::string::npos) line = "   " + value + " " + line.substr(at);
  }
  WriteWholeFile(file, JoinLines(lines));
}

// The Sampson example (18 actors, three waves), initialised by tavro01 in the
// current directory, with a fixed seed and a short algorithm: two subphases,
// `phase3` iterations in phase 3. Returns tavro01's exit code.
inline int PrepareSampson(int phase3 = 50) {
  CopyExample("sampson");
  const int code = ExitCode(std::string("'") + TAVRO01_PROGRAM + "' sampson > tavro01.txt 2>&1 < /dev/null");
  if (code != 0) return code;
  SetDefinitionOption("sampson.MO", "[Number of subphases", "2");
  SetDefinitionOption("sampson.MO", "[Number of phase 3 iterations", std::to_string(phase3));
  SetDefinitionOption("sampson.MO", "[random seed", "4321");
  return 0;
}

}  // namespace malvexa::testing
