/*
 * Checks TEstForm through its real Qt widgets: each test builds a form around a job that does
 * nothing, drives it by its methods or by button clicks, and finds the controls by object name to
 * compare text, state and geometry. Visibility can be read only once the window is shown, so such
 * tests first go through ShowWithoutJob, which shows it without starting the job. The request
 * flags, the project globals and the installed user interface are shared by the whole process, so
 * the fixture puts them back around each test. As with all Qt widgets, a QApplication must exist
 * before a form is built.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include <string>

#include "lib/project/model_specification.h"
#include "platform/qt/window_user_interface.h"
#include "programs/estimation/estimation_window.h"
#include "platform/qt/test_support/window_runs.h"
#include "platform/qt/window_controls.h"
#include "programs/estimation/window/estimation_form.h"
#include "programs/estimation/window/tests/form_test_support.h"
#include "programs/estimation/window/theta_form.h"

namespace malvexa {
namespace {

using testing::Child;
using testing::CurrentRequests;
using testing::RequestFlags;
using testing::ScriptedAnswers;

// Returns at once and leaves the window untouched, so the controls show only what the constructor
// and the test itself put there.
RunEnd NoJob(const std::string&, EstimationWindow&) { return RunEnd::kRegular; }

// Blank lines are kept, so the size of the list is the number of lines in the memo. An entirely
// empty memo gives a list with one empty string, not an empty list.
QStringList MemoLines(const QPlainTextEdit* memo) { return memo->toPlainText().split(QLatin1Char('\n')); }

// A window closed before it is shown never starts its job: it can then be
// shown and looked at.
void ShowWithoutJob(TEstForm& form) {
  form.close();
  form.show();
  // Handles the events that showing has posted, so that visibility and geometry read afterwards
  // are settled.
  QApplication::processEvents();
  // ASSERT_FALSE needs a function that returns void, and on failure it leaves only this helper:
  // the calling test goes on.
  ASSERT_FALSE(form.JobRunning());
}

// Clears the request flags before each test as well as after it, so that a test starts with none
// set whatever ran earlier in the process.
class EstimationFormTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::ResetRequests(); }
  void TearDown() override {
    // Tests install the address of a local object, which is already destroyed when TearDown runs.
    // Taking the pointer out here keeps the next test from calling through it.
    platform::InstallUserInterface(nullptr);
    testing::ResetRequests();
    ProjectGlobals.reset();
  }
};

TEST_F(EstimationFormTest, ControlsCarryTheirCaptionsHintsAndStartStates) {
  TEstForm form("unused", NoJob);
  EXPECT_EQ(form.objectName(), "EstForm");
  // No border icons: the window's own close is only the close request below.
  const Qt::WindowFlags flags = form.windowFlags();
  // One hint at a time, so that a failure prints the hint that is set.
  for (const Qt::WindowType icon : {Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint,
                                    Qt::WindowMaximizeButtonHint, Qt::WindowCloseButtonHint}) {
    EXPECT_FALSE(flags & icon) << icon;
  }

  // What one button must show; accelerator is the key that must follow from the & in caption.
  struct Button {
    const char* name;
    QRect geometry;
    const char* caption;
    const char* hint;
    Qt::Key accelerator;
  };
  // QRect takes x, y, width and height in pixels. StopKey thus covers x from 0 to 128, and BSetN
  // begins at 148.
  const Button buttons[] = {
      {"StopKey", QRect(0, 0, 129, 27), "Sto&p Estimation", "Interrupt the estimation process", Qt::Key_P},
      {"BSetN", QRect(148, 0, 58, 26), "&Set N=0", "Restart estimation from current parameter value", Qt::Key_S},
      {"BEnd2", QRect(223, 0, 85, 27), "&End Phase 2", "Early termination of phase 2", Qt::Key_E},
      {"BTheta", QRect(326, 0, 128, 27), "&Change parameters", "Change parameter values and start again", Qt::Key_C},
  };
  for (const Button& b : buttons) {
    SCOPED_TRACE(b.name);
    auto* button = Child<QPushButton>(form, b.name);
    // Stops the test when no such child exists, since the lines below dereference the pointer.
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->geometry(), b.geometry);
    EXPECT_EQ(button->text(), b.caption);
    EXPECT_EQ(button->toolTip(), b.hint);
    // In milliseconds: the hint stays for ten seconds.
    EXPECT_EQ(button->toolTipDuration(), 10000);
    // The & marks the accelerator: Alt and the letter press the button.
    EXPECT_EQ(button->shortcut(), QKeySequence(Qt::ALT | b.accelerator));
  }
  EXPECT_FALSE(Child<QPushButton>(form, "StopKey")->icon().isNull());

  // text is compared only for labels and line edits. For the memos and the progress bar it is left
  // empty and not looked at; for these only the hint counts, plus the read-only and wrapping
  // checks of the memos.
  struct Text {
    const char* name;
    const char* text;
    const char* hint;
  };
  const Text texts[] = {
      {"LPhase", "Phase", ""},
      {"EPhase", "0", "phases go from 1 to 3"},
      {"LSubphase", "Subphase", ""},
      {"ESubphase", "1", "phase 2 has subphases "},
      {"LIteration", "Iteration", ""},
      {"EIteration", "0", ""},
      {"PLtext", "First: Pseudolikelihood estimation", ""},
      {"Label2", "Current parameter values", ""},
      {"Label1", "Quasi-autocorrelations ", ""},
      {"Label3", "Deviation values", ""},
      {"ParameterValues", "", "parameter values are constant in phases 1 and 3; changing in phase 2"},
      {"QAutocor", "", "convergence diagnostics:  negative values suggest convergence"},
      {"Statistics", "", "generated statistics minus target values"},
      {"ProgressBar", "", "indicates fraction of calculations already carried out"},
  };
  for (const Text& t : texts) {
    SCOPED_TRACE(t.name);
    QWidget* widget = Child<QWidget>(form, t.name);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->toolTip(), QString::fromLatin1(t.hint));
    // qobject_cast gives null for a widget of another class, so each row of the table meets just
    // the checks that fit its control.
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      EXPECT_EQ(label->text(), t.text);
    }
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      EXPECT_EQ(edit->text(), t.text);
    }
    if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
      EXPECT_TRUE(memo->isReadOnly());
      EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
    }
  }
  EXPECT_EQ(Child<QWidget>(form, "ProgressBar")->geometry(), QRect(295, 59, 150, 21));
  EXPECT_EQ(Child<QLineEdit>(form, "EPhase")->width(), 20);
  EXPECT_EQ(Child<QLineEdit>(form, "EIteration")->width(), 42);
  EXPECT_TRUE(Child<QLineEdit>(form, "ESubphase")->isReadOnly());
  EXPECT_TRUE(Child<QLineEdit>(form, "EIteration")->isReadOnly());
  // The delay in milliseconds before a hint appears. The form is passed along because a style may
  // answer differently for each widget.
  EXPECT_EQ(form.style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, &form), 100);

  // From here on visibility matters, and isVisible is false for every child while its window is
  // not shown.
  ShowWithoutJob(form);
  // focusWidget names the child that has or would get the focus even when the window is not the
  // active one, so this holds without a window manager too.
  EXPECT_EQ(form.focusWidget(), Child<QWidget>(form, "StopKey"));
  // Hidden until the stochastic approximation or the pre-step shows them.
  for (const char* name : {"PLtext", "Label1", "QAutocor"}) EXPECT_FALSE(Child<QWidget>(form, name)->isVisible()) << name;
  for (const char* name : {"Label2", "ParameterValues", "Label3", "Statistics"}) {
    EXPECT_TRUE(Child<QWidget>(form, name)->isVisible()) << name;
  }
  // Fields on one row, the progress bar right of them, none overlapping.
  const QRect iteration = Child<QWidget>(form, "EIteration")->geometry();
  // QRect::right() is x + width - 1, the last pixel column inside, so a strict less-than means
  // that the two controls share no pixel.
  EXPECT_LT(Child<QWidget>(form, "LPhase")->geometry().right(), Child<QWidget>(form, "EPhase")->x());
  EXPECT_LT(Child<QWidget>(form, "EPhase")->geometry().right(), Child<QWidget>(form, "LSubphase")->x());
  EXPECT_LT(Child<QWidget>(form, "ESubphase")->geometry().right(), Child<QWidget>(form, "LIteration")->x());
  // 295 is the left edge of the progress bar, as checked above.
  EXPECT_LT(iteration.right(), 295);
}

// The same form goes through all the cases in turn, so each one also checks that nothing is left
// over from the phase before.
TEST_F(EstimationFormTest, ShowPhaseEnablesEndPhase2AndShowsTheFieldsOfThePhase) {
  struct Case {
    int phase;
    bool end2Enabled;
    bool phaseAndIteration;
    bool subphase;
  };
  // Phase 4 shows the subphase fields as phase 2 does, yet keeps BEnd2 disabled. Phase 2 comes
  // again at the end to check that the button is enabled anew after it was disabled.
  const Case cases[] = {
      {0, false, false, false}, {1, false, true, false}, {2, true, true, true},
      {3, false, true, false},  {4, false, true, true},  {2, true, true, true},
  };
  TEstForm form("unused", NoJob);
  ShowWithoutJob(form);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    form.ShowPhase(c.phase);
    EXPECT_EQ(Child<QWidget>(form, "BEnd2")->isEnabled(), c.end2Enabled);
    for (const char* name : {"StopKey", "BSetN", "BTheta"}) EXPECT_TRUE(Child<QWidget>(form, name)->isEnabled()) << name;
    for (const char* name : {"LPhase", "EPhase", "LIteration", "EIteration"}) {
      EXPECT_EQ(Child<QWidget>(form, name)->isVisible(), c.phaseAndIteration) << name;
    }
    for (const char* name : {"LSubphase", "ESubphase"}) EXPECT_EQ(Child<QWidget>(form, name)->isVisible(), c.subphase) << name;
  }
}

// The expected layout comes from ComputeStartup with the same specification, parameter count and
// resolution that Startup uses for the form, so the test checks that the form applies the layout,
// while the fixed numbers check the layout itself.
TEST_F(EstimationFormTest, StartupLaysOutMemosGridAndProgressForTheParameters) {
  struct Case {
    int p;
    int waves;
    bool continuous;
    int lines;
  };
  // 45 parameters check the limit of the memos, which stop at 30 lines, while the grid of the
  // parameter dialog still gets all 45 rows. The last case differs from the first only in waves
  // and continuous, which decide whether QAutocor has a hint.
  const Case cases[] = {{3, 3, false, 3}, {45, 3, false, 30}, {3, 1, true, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p);
    ModelSpecification spec;
    spec.ProjectName = "coleman";
    spec.NumberOfWaves = c.waves;
    spec.Continuous = c.continuous;
    spec.Subphases = 4;
    spec.Phase3Iterations = 1000;
    TEstForm form("unused", NoJob);
    // The expected layout below is computed for 96 pixels per inch; at any other resolution the
    // comparisons would mean nothing, so the test stops here.
    ASSERT_EQ(form.PixelsPerInch(), 96.0);
    Startup(form, spec, c.p);
    const StartupLayout layout = ComputeStartup(spec, c.p, 96.0);
    ASSERT_EQ(layout.memoLines, c.lines);
    // Startup also leaves the ends of the subphases in the global Estimation, not only in the
    // window.
    EXPECT_EQ(Estimation.SubphaseEnds, layout.subphaseEnds);

    EXPECT_EQ(form.windowTitle(), "TAVRO      Estimation for project <coleman>");
    auto* progress = Child<QProgressBar>(form, "ProgressBar");
    EXPECT_EQ(progress->minimum(), 0);
    EXPECT_EQ(progress->maximum(), layout.progressMaximum);
    EXPECT_EQ(progress->value(), 0);
    EXPECT_EQ(progress->toolTip(), "fraction of computations carried out for this project estimation");
    EXPECT_EQ(Child<QWidget>(form, "QAutocor")->toolTip().isEmpty(), c.waves == 1 && c.continuous);

    auto* grid = Child<QTableWidget>(form.ThetaForm(), "SGtheta");
    auto* group = Child<QWidget>(form.ThetaForm(), "GBTheta");
    EXPECT_EQ(grid->rowCount(), c.p);
    EXPECT_EQ(grid->columnCount(), 2);
    EXPECT_EQ(grid->columnWidth(0), 210);
    EXPECT_EQ(grid->columnWidth(1), 70);
    // 21 pixels a row plus a fixed margin: 3 parameters give a grid of 73 and a group of 103, 45
    // give 955 and 985.
    EXPECT_EQ(grid->height(), 21 * c.p + 10);
    EXPECT_EQ(group->height(), 21 * c.p + 40);

    ShowWithoutJob(form);
    EXPECT_GE(form.height(), 480);
    // Memos with exactly their first lines, each of which shows in full; the
    // font is the system's fixed-pitch font at the size of the layout.
    Child<QWidget>(form, "QAutocor")->show();
    // QAutocor has just been shown by hand, since it starts hidden and its font and geometry are
    // to be checked like those of the other two.
    for (const char* name : {"ParameterValues", "QAutocor", "Statistics"}) {
      SCOPED_TRACE(name);
      auto* memo = Child<QPlainTextEdit>(form, name);
      const QStringList lines = MemoLines(memo);
      ASSERT_EQ(lines.size(), c.lines);
      // Memo lines count from 1 as in SetMemoLine, the list from 0.
      for (int k = 1; k <= c.lines; ++k) {
        // Rows without made-up labels until the run gives their values.
        EXPECT_EQ(lines[k - 1], std::string(name) == "QAutocor" ? QStringLiteral("----") : QString());
      }
      // Columns line up: every character as drawn is equally wide, whatever
      // fonts the machine has.
      EXPECT_TRUE(EquallyWideCharacters(memo->font(), QStringLiteral("iIlW m.0123456789-"))) << memo->font().family().toStdString();
      EXPECT_EQ(memo->font().pointSize(), layout.memoFontPoints);
      // Filled as the job fills them: the widest line fits, the last shows.
      form.SetMemoLine(std::string(name) == "Statistics" ? EstimationWindow::Memo::kStatistics
                       : std::string(name) == "QAutocor" ? EstimationWindow::Memo::kAutocorrelations
                                                         : EstimationWindow::Memo::kParameterValues,
                       c.lines, std::to_string(c.lines) + ". -1234.5678");
      // The scroll bar ranges follow the new text only after the pending layout events have run.
      QApplication::processEvents();
      // A maximum of 0 means that there is nothing to scroll to, so the whole width fits. With 30
      // lines the text is "30. -1234.5678", 14 characters.
      EXPECT_EQ(memo->horizontalScrollBar()->maximum(), 0);
      const QTextBlock last = memo->document()->findBlockByNumber(c.lines - 1);
      // cursorRect is in viewport coordinates, so a bottom within the viewport's height means that
      // the last line is not cut off.
      EXPECT_LE(memo->cursorRect(QTextCursor(last)).bottom(), memo->viewport()->height());
      EXPECT_LE(memo->geometry().bottom(), form.height());
    }
    // Side by side, in the order of the design.
    EXPECT_LT(Child<QWidget>(form, "ParameterValues")->geometry().right(), Child<QWidget>(form, "QAutocor")->x());
    EXPECT_LT(Child<QWidget>(form, "QAutocor")->geometry().right(), Child<QWidget>(form, "Statistics")->x());
    EXPECT_LE(Child<QWidget>(form, "Statistics")->geometry().right(), form.width());
    // Each label over its memo, whole, and clear of the next column.
    const char* const columns[][2] = {{"Label2", "ParameterValues"}, {"Label1", "QAutocor"}, {"Label3", "Statistics"}};
    for (int column = 0; column < 3; ++column) {
      const QRect label = Child<QWidget>(form, columns[column][0])->geometry();
      const QRect memo = Child<QWidget>(form, columns[column][1])->geometry();
      EXPECT_EQ(label.x(), memo.x()) << columns[column][0];
      EXPECT_LT(label.bottom(), memo.top()) << columns[column][0];
      // sizeHint is the room the label asks for its text; anything narrower would cut the caption.
      EXPECT_GE(label.width(), Child<QWidget>(form, columns[column][0])->sizeHint().width());
      // The last column has no neighbour on its right to keep clear of.
      if (column < 2) {
        EXPECT_LT(label.right(), Child<QWidget>(form, columns[column + 1][1])->x()) << columns[column][0];
      }
    }
  }
}

TEST_F(EstimationFormTest, JobShowsItsTextsInTheControls) {
  TEstForm form("unused", NoJob);
  ModelSpecification spec;
  spec.ProjectName = "p";
  spec.NumberOfWaves = 2;
  // Four parameters give memos of four lines, which is why the lists expected below have four
  // entries.
  Startup(form, spec, 4);
  form.SetPhaseText(" 2");
  form.SetSubphaseText(" 3");
  form.SetIterationText(" ...  ");
  EXPECT_EQ(Child<QLineEdit>(form, "EPhase")->text(), " 2");
  EXPECT_EQ(Child<QLineEdit>(form, "ESubphase")->text(), " 3");
  EXPECT_EQ(Child<QLineEdit>(form, "EIteration")->text(), " ...  ");

  const struct {
    EstimationWindow::Hint hint;
    const char* control;
  } hints[] = {{EstimationWindow::Hint::kIteration, "EIteration"},
               {EstimationWindow::Hint::kSubphase, "ESubphase"},
               {EstimationWindow::Hint::kAutocorrelations, "QAutocor"},
               {EstimationWindow::Hint::kStopKey, "StopKey"}};
  for (const auto& h : hints) {
    const std::string text = std::string("hint of ") + h.control;
    form.SetHint(h.hint, text);
    EXPECT_EQ(Child<QWidget>(form, h.control)->toolTip().toStdString(), text);
  }

  // The byte D7 is the multiplication sign in Latin-1 and alone is not valid UTF-8. It must arrive
  // as U+00D7, so the form has to read these texts as Latin-1.
  form.SetMemoLine(EstimationWindow::Memo::kStatistics, 2, " 2.    0.5000 \xD7");
  form.SetMemoLine(EstimationWindow::Memo::kParameterValues, 1, " 1.    3.1000");
  form.SetMemoLine(EstimationWindow::Memo::kParameterValues, 31, "31.    1.0000");
  EXPECT_EQ(MemoLines(Child<QPlainTextEdit>(form, "Statistics")),
            QStringList({"", QString::fromUtf8(" 2.    0.5000 \u00D7"), "", ""}));
  // Line 31 and higher are never shown.
  EXPECT_EQ(MemoLines(Child<QPlainTextEdit>(form, "ParameterValues")),
            QStringList({" 1.    3.1000", "", "", ""}));

  auto* progress = Child<QProgressBar>(form, "ProgressBar");
  form.SetProgressMaximum(100);
  form.SetProgressPosition(40);
  // Steps are added to the position: 40 and 7 give 47.
  form.AdvanceProgress(7);
  EXPECT_EQ(progress->value(), 47);
  // Past the end it stays at the end instead of being ignored.
  form.AdvanceProgress(1000);
  EXPECT_EQ(progress->value(), 100);
  // The position may also go back, even after the bar has been held at its maximum.
  form.SetProgressPosition(0);
  EXPECT_EQ(progress->value(), 0);

  // The checks so far read texts and values, which a hidden window has as well; those below need
  // it shown.
  ShowWithoutJob(form);
  form.SetNote(true, "Burn-in iterations");
  EXPECT_TRUE(Child<QLabel>(form, "PLtext")->isVisible());
  EXPECT_EQ(Child<QLabel>(form, "PLtext")->text(), "Burn-in iterations");
  form.SetNote(false, "First: Pseudolikelihood estimation");
  EXPECT_FALSE(Child<QLabel>(form, "PLtext")->isVisible());
  // The memo and its label Label1 appear and disappear together.
  form.SetAutocorrelationsVisible(true);
  EXPECT_TRUE(Child<QWidget>(form, "QAutocor")->isVisible());
  EXPECT_TRUE(Child<QWidget>(form, "Label1")->isVisible());
  form.SetAutocorrelationsVisible(false);
  EXPECT_FALSE(Child<QWidget>(form, "QAutocor")->isVisible());
  EXPECT_FALSE(Child<QWidget>(form, "Label1")->isVisible());
}

// For a person to look at: written only when MALVEXA_SCREENSHOT_DIR names a
// directory. Ten parameters, seven of them with values so far: the rest
// stay blank.
TEST_F(EstimationFormTest, ScreenshotPartlyFilled) {
  const QByteArray folder = qgetenv("MALVEXA_SCREENSHOT_DIR");
  // GTEST_SKIP returns from the test, so an ordinary run writes no file.
  if (folder.isEmpty()) GTEST_SKIP() << "MALVEXA_SCREENSHOT_DIR not set";
  TEstForm form("unused", NoJob);
  ModelSpecification spec;
  spec.ProjectName = "sampson";
  spec.NumberOfWaves = 3;
  spec.Subphases = 4;
  spec.Phase3Iterations = 1000;
  Startup(form, spec, 10);
  for (int k = 1; k <= 7; ++k) {
    // Pads the number to two places so that the columns line up: 7 becomes " 7." and its parameter
    // line " 7.    7.1000".
    const std::string number = (k < 10 ? " " : "") + std::to_string(k) + ".";
    form.SetMemoLine(EstimationWindow::Memo::kParameterValues, k, number + "    " + std::to_string(k) + ".1000");
    form.SetMemoLine(EstimationWindow::Memo::kStatistics, k, number + "   -0.0500");
  }
  ShowWithoutJob(form);
  // save does not create the directory; when the folder does not exist it returns false and the
  // test fails.
  EXPECT_TRUE(form.grab().save(QString::fromUtf8(folder) + "/tavro07_partly_filled.png"));
}

TEST_F(EstimationFormTest, EachButtonAsksAndOnlyYesSetsItsFlag) {
  // afterYes lists the flags in the order of the buttons: stop, set N, end phase 2, change
  // parameters. Each row expects its own flag and no other.
  struct Case {
    const char* button;
    const char* question;
    RequestFlags afterYes;
  };
  const Case cases[] = {
      {"StopKey", "Are you sure you want to stop the estimation process?", {true, false, false, false}},
      {"BSetN", "Are you sure you want to start again with n=0?", {false, true, false, false}},
      {"BEnd2", "Are you sure you want to end phase 2?", {false, false, true, false}},
      {"BTheta", "Are you sure you want to change the current parameter values?", {false, false, false, true}},
  };
  ScriptedAnswers answers;
  // The buttons ask through the installed interface, so the scripted one answers without a dialog
  // and records each question.
  platform::InstallUserInterface(&answers);
  TEstForm form("unused", NoJob);
  // BEnd2 is enabled only in phase 2, and click() does nothing on a disabled button: without this
  // the third case would ask no question.
  form.ShowPhase(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    // The flags outlive each case, so without a reset the one set by the previous button would
    // still show.
    testing::ResetRequests();
    answers.questions.clear();
    answers.answer = false;
    Child<QPushButton>(form, c.button)->click();
    ASSERT_EQ(answers.questions.size(), 1u);
    EXPECT_EQ(answers.questions[0], c.question);
    EXPECT_EQ(CurrentRequests(), (RequestFlags{false, false, false, false}));
    answers.answer = true;
    Child<QPushButton>(form, c.button)->click();
    // One more question than after the first click: each click asks exactly once.
    EXPECT_EQ(answers.questions.size(), 2u);
    EXPECT_EQ(CurrentRequests(), c.afterYes);
    // A flag already set stays set when the second question is answered No.
    answers.answer = false;
    Child<QPushButton>(form, c.button)->click();
    EXPECT_EQ(CurrentRequests(), c.afterYes);
  }
}

TEST_F(EstimationFormTest, ConfirmationIsAModalYesNoQuestionAndUnattendedIsNo) {
  WindowUserInterface user_interface(false);
  platform::InstallUserInterface(&user_interface);
  TEstForm form("unused", NoJob);
  ShowWithoutJob(form);
  // No has to come first. The flag starts cleared and a later No does not clear it, so after a Yes
  // the check for No would fail.
  for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
    // The click does not return while the modal question is open, so the helper has to both press
    // the button and answer the box; it hands back what the box showed.
    const testing::ModalQuestion question = testing::ClickAndAnswer(Child<QPushButton>(form, "BSetN"), answer);
    EXPECT_EQ(question.text, "Are you sure you want to start again with n=0?");
    EXPECT_EQ(question.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(Estimation.UserSetN, answer == QMessageBox::Yes);
  }

  // The Yes above has left UserSetN set.
  testing::ResetRequests();
  WindowUserInterface unattended(true);
  platform::InstallUserInterface(&unattended);
  ::testing::internal::CaptureStderr();
  // With nobody to answer, the question goes to standard error and counts as No, so the click
  // returns by itself.
  Child<QPushButton>(form, "StopKey")->click();
  // The leading colons reach GoogleTest's own namespace; inside malvexa a plain testing means
  // malvexa::testing, where the form helpers are.
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("Are you sure you want to stop the estimation process?"), std::string::npos);
  EXPECT_FALSE(ModelCore.UserStop);
  // No box may be left open, as nobody could close it in an unattended run.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace malvexa
