// Shared pieces of the simulation job's tests: the program state reset
// between jobs, projects made from the examples or the fixture and edited
// through the project's own reader and writers, a window that records what
// it is shown, and readers of the files the job writes.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "lib/project/test_support/fixture_project.h"
#include "platform/clock.h"
#include "platform/test_support/program_runs.h"
#include "platform/test_support/temp_dir.h"
#include "platform/test_support/text_lines.h"
#include "platform/user_interface.h"
#include "programs/companions/tavro01/test_support/project_setup.h"
#include "programs/companions/tavro05/simulation_window.h"

namespace malvexa::testing {

// Everything a fresh program run starts with.
inline void ResetProgramState() {
  ResetLibraryState();
  Simulation.reset();
}

inline std::vector<double> Numbers(const std::string& line) {
  std::istringstream in(line);
  std::vector<double> values;
  double x = 0;
  while (in >> x) values.push_back(x);
  return values;
}

// The runs of a .sdt file, one vector of values per line.
inline std::vector<std::vector<double>> ReadRuns(const std::string& file) {
  std::vector<std::vector<double>> runs;
  for (const std::string& line : SplitLines(ReadWholeFile(file))) runs.push_back(Numbers(line));
  return runs;
}

inline void RunTavro01(const std::string& name) { RunTavro01(name, "tavro05"); }

inline void InitialiseExample(const std::string& name) { InitialiseExample(name, "tavro05", ResetProgramState); }

inline void EditProject(const std::string& name, const std::function<void(ModelSpecification&)>& edit) {
  EditProject(name, edit, ResetProgramState);
}

// The fixture project, revised, with the record changed before it is
// written again.
inline void WriteEditedFixture(const std::function<void(ModelSpecification&)>& edit) {
  ResetProgramState();
  WriteFixtureProject("fixture");
  EditProject("fixture", edit);
}

// Records what the job shows; when the run counter reaches stop_at_run it
// acts as the interrupt button answered with Yes.
class RecordingWindow : public SimulationWindow {
 public:
  void SetCaption(const std::string& text) override { caption = text; }
  void SizeForStatistics(int lineCount) override { sized_for = lineCount; }
  void SetStatisticName(int line, const std::string& text) override { names[line] = text; }
  void SetStatisticValue(int line, const std::string& text) override { values[line] = text; }
  void SetRunRange(const std::string& text) override { range = text; }
  void SetRunNumber(const std::string& text) override {
    shown_runs.push_back(std::stoi(text));
    if (stop_at_run > 0 && std::stoi(text) == stop_at_run) RequestInterruption();
  }

  int stop_at_run = 0;
  std::string caption;
  int sized_for = -1;
  std::map<int, std::string> names;
  std::map<int, std::string> values;
  std::string range;
  std::vector<int> shown_runs;
};

// A fixed clock for the job's date lines and refresh interval.
inline void FixClock() { platform::SetFixedClock(platform::LocalTime{2026, 12, 12, 10, 0, 0, 0}); }

class JobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    FixClock();
  }
  void TearDown() override {
    platform::InstallUserInterface(nullptr);
    platform::ResetClock();
    ResetProgramState();
  }
  TempDir dir_;
};

}  // namespace malvexa::testing
