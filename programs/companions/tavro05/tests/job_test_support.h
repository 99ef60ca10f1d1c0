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

#include "lib/model/model_core_globals.h"
#include "lib/model/revise_definition.h"
#include "lib/project/generator_slots.h"
#include "lib/project/model_definition.h"
#include "lib/project/project_files.h"
#include "lib/project/simulation_specification.h"
#include "lib/project/test_support/fixture_project.h"
#include "platform/clock.h"
#include "platform/command_line.h"
#include "platform/test_support/program_runs.h"
#include "platform/test_support/temp_dir.h"
#include "platform/test_support/text_lines.h"
#include "platform/user_interface.h"
#include "programs/companions/tavro01/run.h"
#include "programs/companions/tavro05/simulation_window.h"

namespace malvexa::testing {

// Everything a fresh program run starts with.
inline void ResetProgramState() {
  DataArrays.reset();
  ProjectGlobals.reset();
  ModelCore.reset();
  Generators().reset();
  Simulation.reset();
}

inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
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

// Initialises project `name` from its raw files in the current directory
// with tavro01, run in-process; the command line is tavro05's again after.
inline void RunTavro01(const std::string& name) {
  const char* argv[] = {"tavro01", name.c_str()};
  platform::SetCommandLine(2, argv);
  RunProjectInitialisation();
  const char* program[] = {"tavro05"};
  platform::SetCommandLine(1, program);
}

// Copies an example's raw files and initialises the project with tavro01.
inline void InitialiseExample(const std::string& name) {
  CopyExample(name);
  ResetProgramState();
  RunTavro01(name);
  ResetProgramState();
}

// Reads the project, brings its definition into the form in which the
// model programs write it back (as tavro04 does), lets edit change the record
// and writes the model definition and simulation specification again.
inline void EditProject(const std::string& name, const std::function<void(ModelSpecification&)>& edit) {
  ResetProgramState();
  auto spec = std::make_unique<ModelSpecification>();
  TextFile out;
  TextFile log;
  bool error = false;
  AttachProject(*spec, name, error, out, log, true, false);
  ASSERT_FALSE(error) << ReadWholeFile(name + ".out");
  // A first revision that repairs values stops there; the second completes.
  ReviseDefinition(*spec, error, out, log);
  ReviseDefinition(*spec, error, out, log);
  ASSERT_FALSE(error) << ReadWholeFile(name + ".out");
  edit(*spec);
  WriteModelDefinition(*spec, log);
  WriteSimulationSpecification(*spec, log);
  out.Close();
  log.Close();
  ResetProgramState();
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
