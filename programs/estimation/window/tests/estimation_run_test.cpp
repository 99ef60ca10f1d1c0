// Whole estimation runs in the window, with the real buttons pressed during
// the run: the user's requests as the report files show them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/user_interface.h"
#include "programs/estimation/estimation_job.h"
#include "programs/estimation/window/estimation_form.h"
#include "programs/estimation/window/tests/form_test_support.h"
#include "programs/estimation/window/tests/run_test_support.h"
#include "programs/estimation/window/theta_form.h"

namespace malvexa {
namespace {

using testing::Child;
using testing::ReadWholeFile;
using testing::ScriptedAnswers;

RunEnd EstimateProject(const std::string& project_name, EstimationWindow& window) {
  return RunEstimationJob(project_name, window).end;
}

// The values on the lines after the index-th "Current parameter values: "
// line of the algorithm log (0 the first), from position `from` on.
std::vector<double> CurrentValuesAfter(const std::string& log, std::size_t from) {
  const std::string heading = "Current parameter values: ";
  const std::size_t at = log.find(heading, from);
  std::vector<double> values;
  if (at == std::string::npos) return values;
  std::istringstream in(log.substr(at + heading.size()));
  for (double x = 0; in >> x;) values.push_back(x);
  return values;
}

class EstimationRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ResetProgramState();
    ASSERT_EQ(testing::PrepareSampson(), 0) << ReadWholeFile("tavro01.txt");
    definition_before_ = ReadWholeFile("sampson.MO");
    platform::InstallUserInterface(&answers_);
  }
  void TearDown() override {
    platform::InstallUserInterface(nullptr);
    testing::ResetProgramState();
  }

  // Runs the estimation in the window and presses `button` once, at the
  // first message processing after the window shows phase `phase` (and,
  // when given, iteration `iteration`).
  RunEnd RunPressing(const char* button, const char* phase, const char* iteration = nullptr) {
    TEstForm form("sampson", EstimateProject);
    auto* phase_field = Child<QLineEdit>(form, "EPhase");
    auto* iteration_field = Child<QLineEdit>(form, "EIteration");
    auto* pressed_button = Child<QPushButton>(form, button);
    answers_.on_process = [&](int) {
      if (pressed_ || phase_field->text() != QString::fromLatin1(phase)) return;
      if (iteration != nullptr && iteration_field->text().trimmed() != QString::fromLatin1(iteration)) return;
      pressed_ = true;
      pressed_button->click();
    };
    EXPECT_TRUE(testing::RunUntilClosed(form));
    answers_.on_process = nullptr;
    EXPECT_TRUE(pressed_) << button << " in phase" << phase;
    return form.JobEnd();
  }

  testing::TempDir dir_;
  ScriptedAnswers answers_;
  bool pressed_ = false;
  std::string definition_before_;
};

TEST_F(EstimationRunTest, RequestsConfirmedWithYesShowInTheReports) {
  struct Case {
    const char* name;
    const char* button;
    const char* phase;
    const char* iteration;
    bool unconditional;  // estimation method 0 instead of Sampson's conditional 1
    RunEnd end;
    std::vector<std::string> out;  // in the report
    std::vector<std::string> chk;  // in the algorithm log
    std::vector<std::string> log;  // in the log file
    bool definitionKept;
  };
  const Case cases[] = {
      {"stop in phase 1", "StopKey", " 1", "5", true, RunEnd::kNonStandard,
       {"Non-standard end of the estimation algorithm : ", "User stop of estimation process."},
       {"User stop after 5 iterations."},
       {"Errorcode 1: User stop in phase 1 or input error."}, true},
      {"stop in phase 2", "StopKey", " 2", nullptr, false, RunEnd::kNonStandard,
       {"Non-standard end of the estimation algorithm : ", "User stop of estimation process."},
       {"User stop after "},
       {"Errorcode 1: User stop in phase 2 or input error."}, true},
      // Acted on at the tenth iteration, the first that polls in phase 3.
      // The simulations stopped from the press on, so no statistic varied
      // in phase 3: the conditional rates taken from it are no estimates,
      // and the definition is not rewritten with them.
      {"stop in phase 3", "StopKey", " 3", nullptr, false, RunEnd::kNonStandard,
       {"The user asked for an early stop of the algorithm during phase 3.",
        "are less reliable, because they are now based on only 10 phase-3 iterations.",
        "Non-standard end of estimation algorithm: the estimates did not converge."},
       {"User stop after 10 iterations."},
       {"Non-standard end of estimation algorithm: the estimates did not converge."}, true},
      {"set n=0 in phase 2", "BSetN", " 2", nullptr, false, RunEnd::kRegular, {},
       {"Restart because of user command in phase 2 after "},
       {"Normal end of the estimation algorithm."}, false},
      // Phase 2 ended at once leaves estimates that have not converged: they
      // are reported, not written back, and the run ends non-standard.
      {"end phase 2", "BEnd2", " 2", nullptr, false, RunEnd::kNonStandard,
       {"The user asked for early termination of phase 2.", "The estimates did not converge: the statistic of "},
       {"User termination of phase 2 after "},
       {"Normal end of the estimation algorithm."}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ResetProgramState();
    testing::WriteWholeFile("sampson.MO", definition_before_);
    if (c.unconditional) testing::SetDefinitionOption("sampson.MO", "[estimation method", "0");
    const std::string definition = ReadWholeFile("sampson.MO");
    std::filesystem::remove("sampson.out");
    std::filesystem::remove("sampson.chk");
    answers_.answer = true;
    answers_.questions.clear();
    pressed_ = false;
    EXPECT_EQ(RunPressing(c.button, c.phase, c.iteration), c.end);
    EXPECT_EQ(answers_.questions.size(), 1u);
    const std::string out = ReadWholeFile("sampson.out");
    const std::string log = ReadWholeFile("sampson.chk");
    const std::string log_file = ReadWholeFile("sampson.log");
    for (const std::string& text : c.out) EXPECT_NE(out.find(text), std::string::npos) << text;
    for (const std::string& text : c.chk) EXPECT_NE(log.find(text), std::string::npos) << text;
    for (const std::string& text : c.log) EXPECT_NE(log_file.find(text), std::string::npos) << text;
    // A stopped run leaves the model definition as it was, to the byte.
    EXPECT_EQ(ReadWholeFile("sampson.MO") == definition, c.definitionKept);
    if (std::string(c.button) == "BSetN") {
      // The pass starts again with phase 1 after the restart line.
      const std::size_t restart = log.find("Restart because of user command in phase 2 after ");
      EXPECT_NE(log.find("Start phase 1.", restart), std::string::npos);
    }
  }
}

TEST_F(EstimationRunTest, AnsweringNoChangesNothing) {
  // Every button pressed in phase 2, every question answered No.
  answers_.answer = false;
  TEstForm form("sampson", EstimateProject);
  auto* phase_field = Child<QLineEdit>(form, "EPhase");
  answers_.on_process = [&](int) {
    if (pressed_ || phase_field->text() != QStringLiteral(" 2")) return;
    pressed_ = true;
    for (const char* name : {"StopKey", "BSetN", "BEnd2", "BTheta"}) Child<QPushButton>(form, name)->click();
  };
  ASSERT_TRUE(testing::RunUntilClosed(form));
  EXPECT_TRUE(pressed_);
  EXPECT_EQ(answers_.questions.size(), 4u);
  EXPECT_EQ(form.JobEnd(), RunEnd::kRegular);
  const std::string log = ReadWholeFile("sampson.chk");
  const std::string out = ReadWholeFile("sampson.out");
  for (const char* text : {"User stop after ", "Restart because of user command", "User termination of phase 2",
                           "New user choice of parameter values"}) {
    EXPECT_EQ(log.find(text), std::string::npos) << text;
  }
  EXPECT_EQ(out.find("User interrupted and asked for restart."), std::string::npos);
  EXPECT_EQ(out.find("The user asked for early termination of phase 2."), std::string::npos);
  EXPECT_NE(ReadWholeFile("sampson.log").find("Normal end of the estimation algorithm."), std::string::npos);
}

TEST_F(EstimationRunTest, NewParameterValuesFromTheDialogRestartTheRun) {
  struct Case {
    const char* name;
    std::vector<const char*> cells;  // nullptr: Cancel
    std::vector<bool> taken;         // per row: the new value replaces the old
  };
  const Case cases[] = {
      {"OK with a valid and an unreadable cell", {"-2", "abc"}, {true, false}},
      {"OK with a value out of range", {"0.5", "2e6"}, {true, false}},
      {"Cancel", {}, {false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ResetProgramState();
    testing::WriteWholeFile("sampson.MO", definition_before_);
    std::filesystem::remove("sampson.out");
    std::filesystem::remove("sampson.chk");
    answers_.answer = true;
    pressed_ = false;
    std::vector<std::string> labels;
    // The dialog opens during the poll after the click; it is answered from
    // its own event loop.
    QTimer answering;
    answering.setInterval(2);
    QObject::connect(&answering, &QTimer::timeout, [&] {
      auto* dialog = dynamic_cast<TThetaForm*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      auto* grid = Child<QTableWidget>(*dialog, "SGtheta");
      for (int row = 0; row < grid->rowCount(); ++row) labels.push_back(grid->item(row, 0)->text().toStdString());
      if (c.cells.empty()) {
        Child<QPushButton>(*dialog, "BCancel")->click();
        return;
      }
      for (int row = 0; row < static_cast<int>(c.cells.size()); ++row) grid->item(row, 1)->setText(c.cells[row]);
      Child<QPushButton>(*dialog, "BOK")->click();
    });
    answering.start();
    EXPECT_EQ(RunPressing("BTheta", " 2"), RunEnd::kRegular);
    answering.stop();

    // Sampson's conditional estimation: the two objective parameters.
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_NE(labels[0].find("outdegree"), std::string::npos) << labels[0];
    EXPECT_NE(labels[1].find("reciprocity"), std::string::npos) << labels[1];
    const std::string out = ReadWholeFile("sampson.out");
    const std::string log = ReadWholeFile("sampson.chk");
    EXPECT_NE(out.find("User interrupted and asked for restart."), std::string::npos);
    const std::size_t request = log.find("New user choice of parameter values after ");
    ASSERT_NE(request, std::string::npos);
    const std::size_t restart = log.find("Restart because of user command in phase 2 after ", request);
    ASSERT_NE(restart, std::string::npos);
    // The values when the user asked, and those the restarted pass begins with.
    const std::vector<double> before = CurrentValuesAfter(log, request);
    const std::vector<double> after = CurrentValuesAfter(log, restart);
    ASSERT_GE(before.size(), 2u);
    ASSERT_GE(after.size(), 2u);
    for (int row = 0; row < 2; ++row) {
      const double expected = c.taken[row] ? std::stod(c.cells[row]) : before[row];
      EXPECT_NEAR(after[row], expected, 1e-6) << "row " << row;
    }
    EXPECT_NE(log.find("Start phase 1.", restart), std::string::npos);
  }
}

}  // namespace
}  // namespace malvexa
