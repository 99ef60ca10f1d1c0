// The window running the simulation job on a project, as a person would use
// it: watching the runs, pressing the interrupt button, closing the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <string>

#include "lib/model/model_core_globals.h"
#include "lib/project/data_arrays.h"
#include "lib/project/model_specification.h"
#include "platform/user_interface.h"
#include "programs/companions/tavro05/window/simulation_form.h"
#include "programs/companions/tavro05/window/tests/window_test_support.h"
#include "platform/qt/window_user_interface.h"

namespace malvexa {
namespace {

using testing::CountLines;
using testing::CountOf;
using testing::ReadWholeFile;
using testing::RunUntilClosed;

constexpr int kSeed = 4711;
// Shown at the end whatever the refresh interval (1, 2, 10, 20, 50 or 100).
constexpr int kShownRuns = 100;
// Enough runs for the window to be pressed during them.
constexpr int kSeededRuns = 2000;
// More runs than the job can make before an interruption arrives.
constexpr int kManyRuns = 20000;

// The run counter shows a run number in place of the form's placeholder.
bool ShowsARun(const TSimForm& form) {
  return form.JobRunning() && form.findChild<QLineEdit*>("ERun")->text() != "0001";
}

// "Iterations interrupted by user after k simulations." in the log: k, or 0.
int InterruptedAfter(const std::string& log) {
  const std::string head = "Iterations interrupted by user after ";
  const auto at = log.find(head);
  if (at == std::string::npos) return 0;
  return std::stoi(log.substr(at + head.size()));
}

class SimulationRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGlobals();
    platform::InstallUserInterface(&user_interface_);
  }
  void TearDown() override {
    platform::InstallUserInterface(nullptr);
    ResetGlobals();
  }
  static void ResetGlobals() {
    ProjectGlobals.reset();
    DataArrays.reset();
    ModelCore.reset();
    Simulation.reset();
  }

  // Clicks the interrupt button once the window shows a run, and answers the
  // confirmation with `answer`.
  std::function<void()> PressInterrupt(TSimForm& form, QMessageBox::StandardButton answer) {
    return [this, &form, answer] {
      if (!pressed_ && ShowsARun(form)) {
        pressed_ = true;
        // Queued, so that this tick returns and can answer the dialog.
        QTimer::singleShot(0, form.findChild<QPushButton*>("BAbort"), &QPushButton::click);
      }
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        ++questions_;
        question_ = box->text();
        answered_during_runs_ = form.JobRunning();
        box->button(answer)->click();
      }
    };
  }

  testing::TempDir dir_;
  WindowUserInterface user_interface_{false};
  bool pressed_ = false;
  bool answered_during_runs_ = false;
  int questions_ = 0;
  QString question_;
};

TEST_F(SimulationRunTest, RunsShowTheirProgressAndTheWindowClosesAtTheEnd) {
  ASSERT_EQ(testing::PrepareSampson(kShownRuns), 0);
  TSimForm form("sampson");
  ASSERT_TRUE(RunUntilClosed(form));
  EXPECT_FALSE(form.JobFailure());
  EXPECT_FALSE(ProjectGlobals.FatalErrorOccurred);
  EXPECT_EQ(form.findChild<QLineEdit*>("ERun")->text(), QString::number(kShownRuns));
  EXPECT_EQ(form.windowTitle(), "TAVRO     Simulation for project <sampson>");
  EXPECT_EQ(form.findChild<QLabel*>("Label3")->text(), "(1-100)");
  const QStringList names = form.findChild<QPlainTextEdit*>("Statsnames")->toPlainText().split('\n');
  const QStringList values = form.findChild<QPlainTextEdit*>("statas")->toPlainText().split('\n');
  EXPECT_TRUE(names[0].startsWith("1. Amount of network change in period 1")) << names[0].toStdString();
  EXPECT_TRUE(values[0].startsWith(" 1.  ")) << values[0].toStdString();
  EXPECT_EQ(CountLines(ReadWholeFile("sampson.sdt")), kShownRuns);
  const std::string out = ReadWholeFile("sampson.out");
  EXPECT_NE(out.find("Simulation Results."), std::string::npos);
  EXPECT_NE(out.find("Total of " + std::to_string(kShownRuns) + " simulation runs."), std::string::npos);
  EXPECT_EQ(InterruptedAfter(ReadWholeFile("sampson.log")), 0);
}

TEST_F(SimulationRunTest, InterruptAnsweredYesEndsTheRunsAfterTheCurrentOne) {
  // Three observations stop the current run at its next micro-step; one
  // observation completes its tie steps.
  for (const int observations : {3, 1}) {
    SCOPED_TRACE(observations);
    ResetGlobals();
    pressed_ = false;
    questions_ = 0;
    ASSERT_EQ(testing::PrepareSampson(kManyRuns, false, 0, observations), 0);
    std::filesystem::remove("sampson.out");
    std::filesystem::remove("sampson.log");
    TSimForm form("sampson");
    ASSERT_TRUE(RunUntilClosed(form, PressInterrupt(form, QMessageBox::Yes)));
    EXPECT_TRUE(pressed_);
    EXPECT_TRUE(answered_during_runs_);
    EXPECT_EQ(questions_, 1);
    EXPECT_EQ(question_, "Are you sure you want to stop the simulations?");
    const std::string log = ReadWholeFile("sampson.log");
    const int runs = InterruptedAfter(log);
    EXPECT_GE(runs, 1) << log;
    EXPECT_LT(runs, kManyRuns);
    EXPECT_EQ(CountLines(ReadWholeFile("sampson.sdt")), runs);
    const std::string out = ReadWholeFile("sampson.out");
    EXPECT_NE(out.find("Simulation Results."), std::string::npos);
    EXPECT_NE(out.find("Total of " + std::to_string(runs) + " simulation runs."), std::string::npos);
    EXPECT_EQ(out.find(" steps per simulation.") != std::string::npos, observations == 1);
    EXPECT_TRUE(ModelCore.UserStop);
    EXPECT_EQ(CountOf(log, "TAVRO05"), 1u);
  }
}

TEST_F(SimulationRunTest, InterruptAnsweredNoGoesOnUnchanged) {
  // The same seeded runs once untouched and once with a No in between.
  ASSERT_EQ(testing::PrepareSampson(kSeededRuns, false, kSeed), 0);
  {
    TSimForm form("sampson");
    ASSERT_TRUE(RunUntilClosed(form));
  }
  const std::string untouched = ReadWholeFile("sampson.sdt");
  ASSERT_EQ(CountLines(untouched), kSeededRuns);
  ResetGlobals();

  TSimForm form("sampson");
  ASSERT_TRUE(RunUntilClosed(form, PressInterrupt(form, QMessageBox::No)));
  EXPECT_TRUE(pressed_);
  EXPECT_TRUE(answered_during_runs_);
  EXPECT_EQ(questions_, 1);
  EXPECT_EQ(ReadWholeFile("sampson.sdt"), untouched);
  EXPECT_FALSE(Simulation.SimulationsInterrupted);
  EXPECT_FALSE(ModelCore.UserStop);
  const std::string log = ReadWholeFile("sampson.log");
  EXPECT_EQ(InterruptedAfter(log), 0);
  // Two jobs in the log, one per window: the dialog closing did not start
  // the job again.
  EXPECT_EQ(CountOf(log, "TAVRO05"), 2u);
  EXPECT_NE(ReadWholeFile("sampson.out").find("Total of " + std::to_string(kSeededRuns) + " simulation runs."),
            std::string::npos);
}

// A job that stops at its start (too few actors) says so in one box with the
// reason, none when the shell says it, and its window shows no rows.
TEST_F(SimulationRunTest, AStopAtTheStartIsOneBoxAndLeavesNoRows) {
  ASSERT_EQ(testing::PrepareSampsonWithLeavers(), 0) << ReadWholeFile("tavro01.txt");
  for (const bool caller_says : {false, true}) {
    SCOPED_TRACE(caller_says);
    ResetGlobals();
    if (caller_says) {
      qputenv(platform::kMessagesToCallerVariable, "1");
    } else {
      qunsetenv(platform::kMessagesToCallerVariable);
    }
    QStringList boxes;
    TSimForm form("sampson");
    ::testing::internal::CaptureStderr();
    const bool closed = RunUntilClosed(form, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        boxes << box->text();
        box->button(QMessageBox::Ok)->click();
      }
    });
    ::testing::internal::GetCapturedStderr();
    qunsetenv(platform::kMessagesToCallerVariable);
    ASSERT_TRUE(closed);
    EXPECT_FALSE(form.JobSimulated());
    EXPECT_TRUE(ProjectGlobals.FatalErrorOccurred);
    if (caller_says) {
      EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    } else {
      ASSERT_EQ(boxes.size(), 1) << boxes.join('\n').toStdString();
      EXPECT_TRUE(boxes[0].contains("in period 1. Last leaver was actor 17.")) << boxes[0].toStdString();
    }
    EXPECT_EQ(form.findChild<QPlainTextEdit*>("Statsnames")->toPlainText(), "");
    EXPECT_EQ(form.findChild<QPlainTextEdit*>("statas")->toPlainText(), "");
  }
}

TEST_F(SimulationRunTest, ClosingTheWindowDuringTheRunsInterruptsThem) {
  ASSERT_EQ(testing::PrepareSampson(kManyRuns), 0);
  TSimForm form("sampson");
  bool close_refused = false;
  bool closed = false;
  ASSERT_TRUE(RunUntilClosed(form, [&] {
    if (!closed && ShowsARun(form)) {
      closed = true;
      close_refused = !form.close();
      // The window stays while the job finishes its current run.
      EXPECT_TRUE(form.isVisible());
    }
  }));
  EXPECT_TRUE(close_refused);
  EXPECT_FALSE(form.JobRunning());
  const int runs = InterruptedAfter(ReadWholeFile("sampson.log"));
  EXPECT_GE(runs, 1);
  EXPECT_LT(runs, kManyRuns);
  EXPECT_EQ(CountLines(ReadWholeFile("sampson.sdt")), runs);
  EXPECT_NE(ReadWholeFile("sampson.out").find("Total of " + std::to_string(runs) + " simulation runs."),
            std::string::npos);
}

}  // namespace
}  // namespace malvexa
