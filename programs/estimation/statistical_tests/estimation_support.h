// Whole estimations of example projects, run in-process as tavro07 runs its
// job, and the files around them: simulated panels turned into projects,
// the algorithm log and the report read back.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/model/model_core_globals.h"
#include "lib/model/model_workspace.h"
#include "lib/model/revise_definition.h"
#include "lib/project/project_files.h"
#include "platform/command_line.h"
#include "platform/test_support/text_lines.h"
#include "programs/companions/tavro05/simulation_window.h"
#include "programs/companions/tavro05/tests/job_test_support.h"
#include "programs/estimation/estimation_driver.h"
#include "programs/estimation/estimation_globals.h"
#include "programs/estimation/estimation_job.h"
#include "programs/estimation/estimation_window.h"
#include "programs/estimation/random_variates.h"
#include "programs/estimation/sampling/sampling_cycle.h"

namespace malvexa::testing {

inline void ResetEstimationState() {
  ResetProgramState();
  Estimation.reset();
  BayesSampler.reset();
  Runtime.reset();
}

// One run of the estimation driver on a project, as tavro07 makes it after
// attaching and revising; `programStart` starts the program state afresh,
// otherwise the run goes on from what the run before it left.
inline RunEnd DriverRun(const std::string& name, bool programStart) {
  if (programStart) ResetEstimationState();
  auto spec = std::make_unique<ModelSpecification>();
  TextFile out;
  TextFile log;
  ProjectGlobals.ProjectFilesOpened = false;
  bool error = false;
  AttachProject(*spec, name, error, out, log, true, true);
  EXPECT_FALSE(error);
  RunEnd end = RunEnd::kError;
  if (!error) {
    bool repaired = false;
    ReviseDefinition(*spec, repaired, out, log);
    // The estimation estimates a likelihood method's copy of the model.
    if (!repaired && (spec->Maxlike || spec->Bayesian)) ReviseForLikelihood(*spec, out);
    NoEstimationWindow window;
    TPVector estimates, standardErrors, tRatios;
    end = RunEstimation(*spec, error, estimates, standardErrors, tRatios, out, log, window);
  }
  FreeModel(*spec);
  if (out.IsOpen()) out.Close();
  if (log.IsOpen()) log.Close();
  return end;
}

inline EstimationJobResult RunTavro07(const std::string& name) {
  ResetEstimationState();
  const char* argv[] = {"tavro07", name.c_str()};
  platform::SetCommandLine(2, argv);
  NoEstimationWindow window;
  EstimationJobResult result = RunEstimationJob(name, window);
  ResetEstimationState();
  return result;
}

inline void RunTavro05(const std::string& name) {
  ResetEstimationState();
  const char* argv[] = {"tavro05", name.c_str()};
  platform::SetCommandLine(2, argv);
  NoSimulationWindow window;
  RunSimulationJob(name, window);
  ResetEstimationState();
}

// The networks of a simulated data set (<project>.sd0), one n x n table of
// lines per observation.
inline std::vector<std::vector<std::string>> ReadSimulatedWaves(const std::string& file) {
  std::vector<std::vector<std::string>> waves;
  for (const std::string& line : SplitLines(ReadWholeFile(file))) {
    if (line.rfind("Observation ", 0) == 0) {
      waves.emplace_back();
    } else if (!waves.empty() && line.find_first_not_of(' ') != std::string::npos) {
      waves.back().push_back(line);
    }
  }
  return waves;
}

// A new raw project `name` whose waves are those of `source`'s simulated
// data set, with the basic-information file of `source` naming them.
inline void ProjectFromSimulatedData(const std::string& source, const std::string& name) {
  const auto waves = ReadSimulatedWaves(source + ".sd0");
  ASSERT_GE(waves.size(), 2u);
  std::string info = ReadWholeFile(source + ".IN");
  for (std::size_t w = 0; w < waves.size(); ++w) {
    const std::string file = name + std::to_string(w + 1) + ".dat";
    std::ofstream out(file);
    for (const std::string& row : waves[w]) out << row << "\r\n";
    const std::string original = source + std::to_string(w + 1) + ".dat";
    const auto at = info.find(original);
    ASSERT_NE(at, std::string::npos) << original;
    info.replace(at, original.size(), file);
  }
  std::ofstream(name + ".IN") << info;
  ResetEstimationState();
  RunTavro01(name);
  ResetEstimationState();
}

// The raw project `name` of two networks of n actors (rows and columns
// 1..n, a tie coded 1), initialised by tavro01.
inline void WriteTwoWaveProject(const std::string& name, int n, const std::vector<std::vector<int>>& first,
                                const std::vector<std::vector<int>>& second) {
  const std::vector<std::vector<int>>* waves[2] = {&first, &second};
  for (int w = 0; w < 2; ++w) {
    std::ofstream file(name + std::to_string(w + 1) + ".dat");
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) file << (j > 1 ? " " : "") << (*waves[w])[i][j];
      file << "\r\n";
    }
  }
  std::ofstream info(name + ".IN");
  info << "@1 [General information]\n2 [observations]\n" << n
       << " [actors]\n1\n0\n0\n0\n0\n0\n0\n@2 [Network files]\n"
       << name << "1.dat\n1 [tie]\n\n"
       << name << "2.dat\n1 [tie]\n\nfriendship\n";
  info.close();
  ResetEstimationState();
  RunTavro01(name);
  ResetEstimationState();
}

// The report with its date lines left out, for comparisons of two runs.
inline std::string WithoutDates(const std::string& text) {
  std::string kept;
  for (const std::string& line : SplitLines(text)) {
    if (line.find("Date and time") != std::string::npos || line.find("started") != std::string::npos ||
        line.find("Date") == 0) {
      continue;
    }
    kept += line + "\n";
  }
  return kept;
}

}  // namespace malvexa::testing
