// What the estimation shows in its progress window, and the dialog in which
// the user types new parameter values. The driver and the stochastic
// approximation reach the window only through this interface, so that an
// estimation also runs, and is tested, without a display. Pending window
// messages are processed through platform::CurrentUserInterface().
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lib/project/model_specification.h"

namespace malvexa {

// The layout of the window and of the parameter dialog for p parameters.
struct StartupLayout {
  double scale = 1.0;  // pixels per inch / 96, held to 0.3..3.0
  int gridHeight = 0;  // of the parameter dialog's grid
  int groupHeight = 0;  // of the group box around it
  int gridRows = 0;
  std::array<int32_t, 11> subphaseEnds{};
  int64_t progressMaximum = 0;
  bool clearAutocorrelationHint = false;
  int windowHeight = 0;
  int memoLines = 0;      // min(p, 30)
  int memoFontPoints = 8;  // 4..8
  std::string caption;
};

// Subphase lengths grow by the factor 2.52, computed in whole numbers
// (trunc(len * 252 / 100)), so that 25 * 2.52 gives 63 and not 62.
StartupLayout ComputeStartup(const ModelSpecification& spec, int p, double pixelsPerInch);

class EstimationWindow {
 public:
  enum class Hint { kIteration, kSubphase, kAutocorrelations, kStopKey };
  enum class Memo { kParameterValues, kAutocorrelations, kStatistics };

  virtual ~EstimationWindow() = default;

  // The screen's pixels per inch (96 without a screen).
  virtual double PixelsPerInch() const { return 96.0; }
  // Applies a layout: sizes, progress range (minimum 0, position 0, its
  // hint), caption, memo fonts and their first lines (empty, "----").
  virtual void ApplyStartup(const StartupLayout& layout) = 0;
  // Phase 0..4: which buttons are enabled and which fields are visible.
  virtual void ShowPhase(int phase) = 0;
  virtual void SetCaption(const std::string& text) = 0;
  virtual void SetPhaseText(const std::string& text) = 0;
  virtual void SetSubphaseText(const std::string& text) = 0;
  virtual void SetIterationText(const std::string& text) = 0;
  virtual void SetHint(Hint which, const std::string& text) = 0;
  virtual void SetProgressMaximum(int64_t maximum) = 0;
  virtual void SetProgressPosition(int64_t position) = 0;
  virtual void AdvanceProgress(int64_t steps) = 0;
  // Line 1..30 of a memo.
  virtual void SetMemoLine(Memo memo, int line, const std::string& text) = 0;
  // The quasi-autocorrelation memo and its label.
  virtual void SetAutocorrelationsVisible(bool visible) = 0;
  // The maroon note above the memos ("First: Pseudolikelihood estimation",
  // "Burn-in iterations").
  virtual void SetNote(bool visible, const std::string& text) = 0;
  // The parameter dialog, modal: rows of (label, value text). After OK it
  // returns true with the value texts as the user left them; after Cancel
  // false, rows unchanged.
  virtual bool EditParameterValues(std::vector<std::pair<std::string, std::string>>& rows) = 0;
};

// Computes the layout for p parameters, stores its subphase ends in
// Estimation.SubphaseEnds and applies it to the window.
void Startup(EstimationWindow& window, const ModelSpecification& spec, int p);

// A window that shows nothing and answers Cancel: for runs and tests without
// a display.
class NoEstimationWindow : public EstimationWindow {
 public:
  void ApplyStartup(const StartupLayout&) override {}
  void ShowPhase(int) override {}
  void SetCaption(const std::string&) override {}
  void SetPhaseText(const std::string&) override {}
  void SetSubphaseText(const std::string&) override {}
  void SetIterationText(const std::string&) override {}
  void SetHint(Hint, const std::string&) override {}
  void SetProgressMaximum(int64_t) override {}
  void SetProgressPosition(int64_t) override {}
  void AdvanceProgress(int64_t) override {}
  void SetMemoLine(Memo, int, const std::string&) override {}
  void SetAutocorrelationsVisible(bool) override {}
  void SetNote(bool, const std::string&) override {}
  bool EditParameterValues(std::vector<std::pair<std::string, std::string>>&) override { return false; }
};

}  // namespace malvexa
