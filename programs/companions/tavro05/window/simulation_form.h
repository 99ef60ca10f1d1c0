// tavro05's one window: the progress of the simulation runs and the button
// that interrupts them. The job runs once, from the event loop, after the
// window is first shown; the window closes itself when the job is done,
// which ends the program.
#pragma once

#include <QWidget>

#include <exception>
#include <string>

#include "programs/companions/tavro05/simulation_window.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace malvexa {

class TSimForm : public QWidget, public SimulationWindow {
 public:
  explicit TSimForm(std::string project_name, QWidget* parent = nullptr);

  void SetCaption(const std::string& text) override;
  void SizeForStatistics(int lineCount) override;
  void SetStatisticName(int line, const std::string& text) override;
  void SetStatisticValue(int line, const std::string& text) override;
  void SetRunRange(const std::string& text) override;
  void SetRunNumber(const std::string& text) override;

  // Runs the job unless it has already been started.
  void FormActivate();
  // Asks for confirmation; Yes requests the interruption of the runs.
  void BAbortClick();

  bool JobStarted() const { return job_started_; }
  bool JobRunning() const { return job_running_; }
  // What ended the job by an exception, for main to report; null otherwise.
  std::exception_ptr JobFailure() const { return job_failure_; }
  // Whether the job simulated; false also when it refused the model.
  bool JobSimulated() const { return job_simulated_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  // During the runs a close only requests the interruption: the window
  // stays until the job has finished its current run.
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void QueueJob();
  // Widens the names list to its widest line (the values list and the
  // window move along), so that no name is cut.
  void FitNames();

  std::string project_name_;
  bool job_started_ = false;
  bool job_running_ = false;
  std::exception_ptr job_failure_;
  bool job_simulated_ = false;

  QPushButton* BAbort;
  QLabel* Label1;
  QLineEdit* ERun;
  QLabel* Label3;
  QLabel* Label2;
  QPlainTextEdit* Statsnames;
  QPlainTextEdit* statas;
};

}  // namespace malvexa
