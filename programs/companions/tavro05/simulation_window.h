// What the simulation job shows in its progress window and the request flag
// that the window's interrupt button sets. The job reaches the window only
// through this interface, so it also runs, and is tested, without a display.
#pragma once

#include <string>

namespace malvexa {

class SimulationWindow {
 public:
  virtual ~SimulationWindow() = default;
  virtual void SetCaption(const std::string& text) = 0;
  // Sizes the window and the two statistic lists for lineCount lines (at
  // most 21): window height round((14 * lines + 150) * f), at least 450, and
  // list heights 8 + 11 * lines at 96 pixels per inch, f being the screen's
  // pixels per inch over 96, held to 0.3..3.
  virtual void SizeForStatistics(int lineCount) = 0;
  // Line `line` (1-based) of the list of statistic names / of values.
  virtual void SetStatisticName(int line, const std::string& text) = 0;
  virtual void SetStatisticValue(int line, const std::string& text) = 0;
  // The label beside the run counter, e.g. "(1-1000)".
  virtual void SetRunRange(const std::string& text) = 0;
  // The read-only run counter.
  virtual void SetRunNumber(const std::string& text) = 0;
};

// A window that shows nothing: for runs and tests without a display.
class NoSimulationWindow : public SimulationWindow {
 public:
  void SetCaption(const std::string&) override {}
  void SizeForStatistics(int) override {}
  void SetStatisticName(int, const std::string&) override {}
  void SetStatisticValue(int, const std::string&) override {}
  void SetRunRange(const std::string&) override {}
  void SetRunNumber(const std::string&) override {}
};

struct SimulationGlobals {
  // Set by the interrupt button (with the model core's UserStop), cleared
  // when the job starts, read by the driver after every run.
  bool SimulationsInterrupted = false;
  // Why the runs made no results, when a run ended in an error (empty
  // otherwise); set by the driver, cleared when the job starts.
  std::string RunError;
  void reset() { *this = SimulationGlobals(); }
};

extern SimulationGlobals Simulation;

// The interruption of the runs, as the interrupt button answered with Yes
// asks for it: the driver ends after the current run, which the model core
// ends at its next micro-step.
void RequestInterruption();

// The whole job of the program for one project, as the window runs it once
// after it is shown: attach, revise, prepare the statistics, run the
// simulations, release the model and the generator, close the report files.
// False when it made no results: the project could not be read, the model
// was refused, or a run ended in an error (its report says why).
bool RunSimulationJob(const std::string& project_name, SimulationWindow& window);

}  // namespace malvexa
