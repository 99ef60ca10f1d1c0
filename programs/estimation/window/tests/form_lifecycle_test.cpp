// The window's life with a job: started once from the event loop, closed by
// the job's end, and a close during the job that only asks to stop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/qt/window_user_interface.h"
#include "programs/estimation/window/estimation_form.h"
#include "programs/estimation/window/tests/form_test_support.h"
#include "programs/estimation/window/tests/run_test_support.h"
#include "programs/estimation/window/theta_form.h"

namespace malvexa {
namespace {

using testing::RunUntilClosed;
using testing::ScriptedAnswers;

// A job that works like the estimation: it lets the window process its
// messages between steps and ends at a stop request (or after many steps).
struct PollingJob {
  int calls = 0;
  int steps = 0;
  std::function<void(TEstForm&, int)> at_step;
  TEstForm* form = nullptr;
  RunEnd operator()(const std::string&, EstimationWindow&) {
    ++calls;
    steps = 0;
    while (!ModelCore.UserStop && steps < 20000) {
      ++steps;
      QApplication::processEvents();
      if (at_step) at_step(*form, steps);
    }
    return ModelCore.UserStop ? RunEnd::kNonStandard : RunEnd::kRegular;
  }
};

class FormLifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::ResetRequests(); }
  void TearDown() override {
    platform::InstallUserInterface(nullptr);
    testing::ResetRequests();
  }
};

TEST_F(FormLifecycleTest, CloseDuringTheJobAsksAndOnlyYesStopsItInOrder) {
  ScriptedAnswers answers;
  platform::InstallUserInterface(&answers);
  PollingJob job;
  bool open_after_no = false;
  job.at_step = [&](TEstForm& form, int step) {
    if (step == 10) {
      answers.answer = false;
      form.close();
      open_after_no = form.isVisible() && !ModelCore.UserStop;
    } else if (step == 20) {
      answers.answer = true;
      form.close();
    }
  };
  TEstForm form("p", std::ref(job));
  job.form = &form;
  ASSERT_TRUE(RunUntilClosed(form));
  EXPECT_TRUE(open_after_no);
  EXPECT_EQ(answers.questions,
            std::vector<std::string>(2, "Are you sure you want to stop the estimation process?"));
  // The job saw the stop at its next step and ended by itself.
  EXPECT_EQ(job.steps, 20);
  EXPECT_EQ(job.calls, 1);
  EXPECT_EQ(form.JobEnd(), RunEnd::kNonStandard);
  EXPECT_FALSE(form.JobRunning());
}

TEST_F(FormLifecycleTest, JobRunsOnceThoughModalDialogsReturnTheFocus) {
  // The real confirmation box and the real parameter dialog, answered from
  // a timer while they are open.
  WindowUserInterface user_interface(false);
  platform::InstallUserInterface(&user_interface);
  QTimer answering;
  answering.setInterval(2);
  int dialogs = 0;
  QObject::connect(&answering, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      ++dialogs;
      box->button(QMessageBox::Yes)->click();
    } else if (auto* theta = dynamic_cast<TThetaForm*>(QApplication::activeModalWidget())) {
      ++dialogs;
      theta->findChild<QPushButton*>(QStringLiteral("BCancel"))->click();
    }
  });
  answering.start();
  PollingJob job;
  bool edited = true;
  job.at_step = [&](TEstForm& form, int step) {
    if (step == 5) form.findChild<QPushButton*>(QStringLiteral("BTheta"))->click();
    if (step == 10) {
      std::vector<std::pair<std::string, std::string>> rows{{"rate", "    1.0000"}};
      edited = form.EditParameterValues(rows);
      form.activateWindow();
    }
    if (step == 30) form.findChild<QPushButton*>(QStringLiteral("StopKey"))->click();
  };
  TEstForm form("p", std::ref(job));
  job.form = &form;
  ASSERT_TRUE(RunUntilClosed(form));
  // Let any start queued by a late activation come and find the job done.
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  answering.stop();
  EXPECT_EQ(dialogs, 3);
  EXPECT_FALSE(edited);
  EXPECT_TRUE(Estimation.UserChangeTheta);
  EXPECT_EQ(job.calls, 1);
  EXPECT_EQ(form.JobEnd(), RunEnd::kNonStandard);
}

TEST_F(FormLifecycleTest, WindowClosedBeforeTheJobBeginsNeverStartsIt) {
  PollingJob job;
  TEstForm form("p", std::ref(job));
  job.form = &form;
  form.show();
  EXPECT_TRUE(form.close());
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_TRUE(form.JobStarted());
  EXPECT_EQ(job.calls, 0);
  // Never run: not a success.
  EXPECT_EQ(form.JobEnd(), RunEnd::kError);
}

TEST_F(FormLifecycleTest, ExceptionOfTheJobIsKeptForMainAndTheWindowCloses) {
  TEstForm form("p", [](const std::string&, EstimationWindow&) -> RunEnd { throw std::runtime_error("broken"); });
  ASSERT_TRUE(RunUntilClosed(form));
  ASSERT_TRUE(form.JobFailure());
  EXPECT_THROW(std::rethrow_exception(form.JobFailure()), std::runtime_error);
  EXPECT_EQ(form.JobEnd(), RunEnd::kError);
}

}  // namespace
}  // namespace malvexa
