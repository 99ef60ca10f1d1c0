/*
 * Drives the parameter dialog through its real widgets, alone and by way of the estimation form's
 * EditParameterValues. That call does not return until the dialog closes, so a polling timer is
 * started first, finds the dialog once it is the active modal widget, edits cells and clicks a
 * button. Control then comes back to the test, which compares the returned flag and the rows. A
 * last test runs the form unattended and watches that no dialog appears.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "programs/estimation/window/estimation_form.h"
#include "programs/estimation/window/tests/form_test_support.h"
#include "programs/estimation/window/theta_form.h"

namespace malvexa {
namespace {

using testing::Child;
using Rows = std::vector<std::pair<std::string, std::string>>;

RunEnd NoJob(const std::string&, EstimationWindow&) { return RunEnd::kRegular; }

// Runs `act` on the dialog once it is open and modal.
void WhenOpen(const std::function<void(TThetaForm&)>& act) {
  // Allocated on the heap because the timer must outlive this function: it fires only later,
  // inside the dialog's event loop.
  auto* poll = new QTimer;
  poll->setInterval(2);
  QObject::connect(poll, &QTimer::timeout, [poll, act] {
    auto* dialog = dynamic_cast<TThetaForm*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    // Stopped before `act`, so no further tick can run it a second time. deleteLater is used
    // because the timer is still emitting the signal that runs this lambda.
    poll->stop();
    poll->deleteLater();
    act(*dialog);
  });
  poll->start();
}

// The values are padded to ten characters, so a row that was not edited must come back with its
// blanks intact.
const Rows kRows = {{"rate constant network period 1", "    5.1234"},
                    {"outdegree (density)", "   -1.5000"},
                    {"reciprocity", "    2.0000"}};

TEST(ThetaFormTest, DialogTextsAndHints) {
  TThetaForm dialog;
  EXPECT_EQ(dialog.windowTitle(), "Give new parameter values");
  EXPECT_EQ(dialog.toolTip(), "Give new parameter values (e.g., 0) and click \"OK\"");
  const struct {
    const char* name;
    const char* text;
    const char* hint;
  } controls[] = {
      {"GBTheta", "&Parameter values", "you could try all zeros"},
      {"SGtheta", "", "click on a number and type the new value"},
      {"BOK", "OK", "confirmation of currently visible values"},
      {"BCancel", "Cancel", "restart estimation without first changing parameter values"},
  };
  for (const auto& c : controls) {
    QWidget* widget = Child<QWidget>(dialog, c.name);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->toolTip(), c.hint) << c.name;
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
      EXPECT_EQ(button->text(), c.text);
    }
  }
}

TEST(ThetaFormTest, OkReturnsTheEditedTextsAndCancelChangesNothing) {
  TEstForm form("unused", NoJob);
  struct Case {
    const char* name;
    std::function<void(TThetaForm&)> act;
    bool accepted;
    Rows expected;
  };
  const Case cases[] = {
      {"edited cells, OK",
       [](TThetaForm& d) {
         auto* grid = Child<QTableWidget>(d, "SGtheta");
         // What the user sees: labels and values of every row.
         EXPECT_EQ(grid->rowCount(), 3);
         EXPECT_EQ(grid->item(1, 0)->text(), "outdegree (density)");
         EXPECT_EQ(grid->item(2, 1)->text(), "    2.0000");
         grid->item(0, 1)->setText("0");
         // Not a number on purpose: the dialog hands back the text as typed, without checking it.
         grid->item(2, 1)->setText("abc");
         Child<QPushButton>(d, "BOK")->click();
       },
       true,
       {{kRows[0].first, "0"}, kRows[1], {kRows[2].first, "abc"}}},
      {"value still in the cell's editor, OK",
       [](TThetaForm& d) {
         auto* grid = Child<QTableWidget>(d, "SGtheta");
         grid->setCurrentCell(1, 1);
         // The editor opens with the current cell; open it where it did not.
         if (grid->findChild<QLineEdit*>() == nullptr) grid->edit(grid->currentIndex());
         auto* editor = grid->findChild<QLineEdit*>();
         ASSERT_NE(editor, nullptr);
         // This changes the editor only; the cell still holds "   -1.5000" until the editor
         // commits its text on closing.
         editor->setText("-0.25");
         Child<QPushButton>(d, "BOK")->click();
       },
       true,
       {kRows[0], {kRows[1].first, "-0.25"}, kRows[2]}},
      {"edited cells, Cancel",
       [](TThetaForm& d) {
         Child<QTableWidget>(d, "SGtheta")->item(0, 1)->setText("9");
         Child<QPushButton>(d, "BCancel")->click();
       },
       false, kRows},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rows rows = kRows;
    // Must come before EditParameterValues, which blocks until `act` has clicked a button.
    WhenOpen(c.act);
    EXPECT_EQ(form.EditParameterValues(rows), c.accepted);
    EXPECT_EQ(rows, c.expected);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
}

TEST(ThetaFormTest, UnattendedTheDialogIsNotShownAndAnswersCancel) {
  TEstForm form("unused", NoJob, /*unattended=*/true);
  Rows rows = kRows;
  bool shown = false;
  QTimer watch;
  watch.setInterval(1);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (auto* dialog = dynamic_cast<TThetaForm*>(QApplication::activeModalWidget())) {
      shown = true;
      // Closes a dialog that did open, so the test fails on `shown` instead of waiting for input.
      dialog->reject();
    }
  });
  watch.start();
  EXPECT_FALSE(form.EditParameterValues(rows));
  watch.stop();
  EXPECT_FALSE(shown);
  EXPECT_FALSE(form.ThetaForm().isVisible());
  EXPECT_EQ(rows, kRows);
}

}  // namespace
}  // namespace malvexa
