// tavro07's one window: the progress of the estimation, the four buttons
// with which the user stops or steers it, and the parameter dialog. The job
// runs once, from the event loop, after the window is first shown; the window
// closes itself when the job is done, which ends the program.
#pragma once

#include <QWidget>

#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "programs/estimation/estimation_driver.h"
#include "programs/estimation/estimation_window.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace malvexa {

class TThetaForm;

class TEstForm : public QWidget, public EstimationWindow {
 public:
  // The estimation job for a project, run in this window; the program's is
  // RunEstimationJob.
  using Job = std::function<RunEnd(const std::string& project_name, EstimationWindow& window)>;

  // unattended: nobody can see the window, so the parameter dialog is never
  // shown and answers Cancel.
  TEstForm(std::string project_name, Job job, bool unattended = false, QWidget* parent = nullptr);

  double PixelsPerInch() const override;
  void ApplyStartup(const StartupLayout& layout) override;
  void ShowPhase(int phase) override;
  void SetCaption(const std::string& text) override;
  void SetPhaseText(const std::string& text) override;
  void SetSubphaseText(const std::string& text) override;
  void SetIterationText(const std::string& text) override;
  void SetHint(Hint which, const std::string& text) override;
  void SetProgressMaximum(int64_t maximum) override;
  void SetProgressPosition(int64_t position) override;
  void AdvanceProgress(int64_t steps) override;
  void SetMemoLine(Memo memo, int line, const std::string& text) override;
  void SetAutocorrelationsVisible(bool visible) override;
  void SetNote(bool visible, const std::string& text) override;
  bool EditParameterValues(std::vector<std::pair<std::string, std::string>>& rows) override;

  // Runs the job unless it has already been started.
  void FormActivate();
  // Each asks for confirmation and on Yes sets its request flag.
  void StopKeyClick();
  void BSetNClick();
  void BEnd2Click();
  void BThetaClick();

  bool JobStarted() const { return job_started_; }
  bool JobRunning() const { return job_running_; }
  // How the job ended; kError when it never ran or ended by an exception.
  RunEnd JobEnd() const { return job_end_; }
  // What ended the job by an exception, for main to report; null otherwise.
  std::exception_ptr JobFailure() const { return job_failure_; }
  TThetaForm& ThetaForm() { return *theta_form_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  // During the job a close is a stop request, with the stop button's
  // confirmation: the job ends the run in order and then closes the window.
  void closeEvent(QCloseEvent* event) override;

 private:
  void QueueJob();
  QPlainTextEdit* MemoOf(Memo memo) const;
  // The three memos with `count` first lines in a font of `points`, side by
  // side, and the window around them, at least windowHeight high.
  void LayOutMemos(int count, int points, int windowHeight);

  std::string project_name_;
  Job job_;
  bool unattended_;
  bool job_started_ = false;
  bool job_running_ = false;
  RunEnd job_end_ = RunEnd::kError;
  std::exception_ptr job_failure_;

  QPushButton* StopKey;
  QPushButton* BSetN;
  QPushButton* BEnd2;
  QPushButton* BTheta;
  QLabel* LPhase;
  QLineEdit* EPhase;
  QLabel* LSubphase;
  QLineEdit* ESubphase;
  QLabel* LIteration;
  QLineEdit* EIteration;
  QProgressBar* ProgressBar;
  QLabel* PLtext;
  QLabel* Label2;
  QPlainTextEdit* ParameterValues;
  QLabel* Label1;
  QPlainTextEdit* QAutocor;
  QLabel* Label3;
  QPlainTextEdit* Statistics;
  TThetaForm* theta_form_;
};

}  // namespace malvexa
