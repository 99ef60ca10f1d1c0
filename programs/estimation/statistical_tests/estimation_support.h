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
// lines per observation; the behaviour part that follows them is left out.
inline std::vector<std::vector<std::string>> ReadSimulatedWaves(const std::string& file) {
  std::vector<std::vector<std::string>> waves;
  for (const std::string& line : SplitLines(ReadWholeFile(file))) {
    if (line.rfind("Dependent behavior variable ", 0) == 0) break;
    if (line.rfind("Observation ", 0) == 0) {
      waves.emplace_back();
    } else if (!waves.empty() && line.find_first_not_of(' ') != std::string::npos && line[0] != '(') {
      waves.back().push_back(line);
    }
  }
  return waves;
}

// The behaviour variables of a simulated data set, one line per actor (its
// values at every observation) per variable.
inline std::vector<std::vector<std::string>> ReadSimulatedBehavior(const std::string& file) {
  std::vector<std::vector<std::string>> variables;
  for (const std::string& line : SplitLines(ReadWholeFile(file))) {
    if (line.rfind("Dependent behavior variable ", 0) == 0) {
      variables.emplace_back();
    } else if (!variables.empty() && line.find_first_not_of(' ') != std::string::npos) {
      variables.back().push_back(line);
    }
  }
  return variables;
}

// A new raw project `name` whose waves (and behaviour variables) are those
// of `source`'s simulated data set, with the basic-information file of
// `source` naming them. Behaviour variable v's file is the line 3v - 2
// after the tag of section @3.
inline void ProjectFromSimulatedData(const std::string& source, const std::string& name) {
  const auto waves = ReadSimulatedWaves(source + ".sd0");
  ASSERT_GE(waves.size(), 2u);
  std::string info = ReadWholeFile(source + ".IN");
  const auto rename = [&info](const std::string& original, const std::string& file) {
    const auto at = info.find(original);
    ASSERT_NE(at, std::string::npos) << original;
    info.replace(at, original.size(), file);
  };
  for (std::size_t w = 0; w < waves.size(); ++w) {
    const std::string file = name + std::to_string(w + 1) + ".dat";
    std::ofstream out(file);
    for (const std::string& row : waves[w]) out << row << "\r\n";
    rename(source + std::to_string(w + 1) + ".dat", file);
  }
  const auto behavior = ReadSimulatedBehavior(source + ".sd0");
  if (!behavior.empty()) {
    const std::vector<std::string> lines = SplitLines(info);
    std::size_t tag = 0;
    while (tag < lines.size() && lines[tag].rfind("@3", 0) != 0) ++tag;
    for (std::size_t v = 0; v < behavior.size(); ++v) {
      const std::size_t at = tag + 1 + 3 * v;
      ASSERT_LT(at, lines.size()) << "section @3 of " << source << ".IN";
      const std::string file = name + "b" + std::to_string(v + 1) + ".dat";
      std::ofstream out(file);
      for (const std::string& row : behavior[v]) out << row << "\r\n";
      rename(lines[at], file);
    }
  }
  std::ofstream(name + ".IN") << info;
  ResetEstimationState();
  RunTavro01(name);
  ResetEstimationState();
}

using Network = std::vector<std::vector<int>>;

// The raw project `name` of networks of n actors observed at waves.size()
// moments (rows and columns 1..n, a tie coded 1), with one behaviour
// variable when `behavior` is not empty (behavior[i][w] for actor i at
// wave w, i and w from 1), initialised by tavro01.
inline void WriteRawProject(const std::string& name, int n, const std::vector<Network>& waves,
                            const std::vector<std::vector<int>>& behavior = {}) {
  const int M = static_cast<int>(waves.size());
  for (int w = 0; w < M; ++w) {
    std::ofstream file(name + std::to_string(w + 1) + ".dat");
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) file << (j > 1 ? " " : "") << waves[w][i][j];
      file << "\r\n";
    }
  }
  std::ofstream info(name + ".IN");
  info << "@1 [General information]\n" << M << " [observations]\n" << n << " [actors]\n1\n"
       << (behavior.empty() ? 0 : 1) << "\n0\n0\n0\n0\n0\n@2 [Network files]\n";
  for (int w = 1; w <= M; ++w) info << name << w << ".dat\n1 [tie]\n\n";
  info << "friendship\n";
  if (!behavior.empty()) {
    info << "@3 [Dependent actor variables]\n" << name << "b1.dat\n\nbehaviour\n";
    std::ofstream file(name + "b1.dat");
    for (int i = 1; i <= n; ++i) {
      for (int w = 1; w <= M; ++w) file << (w > 1 ? " " : "") << behavior[i][w];
      file << "\r\n";
    }
  }
  info.close();
  ResetEstimationState();
  RunTavro01(name);
  ResetEstimationState();
}

// The raw project `name` of two networks of n actors, initialised by tavro01.
inline void WriteTwoWaveProject(const std::string& name, int n, const Network& first, const Network& second) {
  WriteRawProject(name, n, {first, second});
}

// How the estimates of one parameter over simulated panels spread around
// the value that made them, and what their standard errors say of it.
struct Spread {
  std::string name;
  double truth = 0;
  double meanEstimate = 0;
  double meanStandardError = 0;
  double sdOfEstimates = 0;
  int coverage = 0;  // 95 % intervals that hold the truth
  int count = 0;
  double Ratio() const { return meanStandardError / sdOfEstimates; }
};

// The spread of `estimates` (with their standard errors) around `truth`;
// `truths`, when given, holds a truth per panel (a parameter whose meaning
// depends on the panel), and the spread is then that of the estimates
// minus their truths, shifted by the mean truth.
inline Spread SpreadOf(const std::string& name, double truth, const std::vector<double>& estimates,
                       const std::vector<double>& errors, const std::vector<double>& truths = {}) {
  Spread s;
  s.name = name;
  s.truth = truth;
  s.count = static_cast<int>(estimates.size());
  if (estimates.size() < 2) return s;
  const auto truthOf = [&](std::size_t r) { return truths.empty() ? truth : truths[r]; };
  double sum = 0, sumOfErrors = 0, sumOfTruths = 0;
  for (std::size_t r = 0; r < estimates.size(); ++r) {
    sum += estimates[r] - truthOf(r);
    sumOfTruths += truthOf(r);
    sumOfErrors += errors[r];
    if (std::fabs(estimates[r] - truthOf(r)) <= 1.96 * errors[r]) ++s.coverage;
  }
  const double n = static_cast<double>(estimates.size());
  s.truth = sumOfTruths / n;
  const double meanDeviation = sum / n;
  s.meanEstimate = s.truth + meanDeviation;
  double squares = 0;
  for (std::size_t r = 0; r < estimates.size(); ++r) {
    const double d = estimates[r] - truthOf(r) - meanDeviation;
    squares += d * d;
  }
  s.meanStandardError = sumOfErrors / n;
  s.sdOfEstimates = std::sqrt(squares / (n - 1));
  return s;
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
