/*
 * Checks TSimForm as a window, without letting a simulation run: its layout, list sizing, texts,
 * interrupt question and message routing. Tests drive the form through its public setters or a
 * click, then find the Qt controls by object name and read the result back from them. An interrupt
 * answered Yes lands in the globals Simulation and ModelCore, and questions travel through the
 * installed platform interface, so the fixture resets all three between tests. A test that shows
 * the form has to settle its job first, or the event loop would start it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include <filesystem>
#include <string>

#include "lib/model/model_core_globals.h"
#include "platform/user_interface.h"
#include "platform/qt/test_support/window_runs.h"
#include "platform/qt/window_controls.h"
#include "programs/companions/tavro05/window/simulation_form.h"
#include "programs/companions/tavro05/window/tests/window_test_support.h"
#include "platform/qt/window_user_interface.h"

namespace malvexa {
namespace {

// Looks a control up by object name and type together, so a control of another class counts as
// missing too. A miss is recorded as a failure but does not end the test: null is returned, and
// callers that go on to dereference it depend on the control being there.
template <typename T>
T* Child(const TSimForm& form, const char* name) {
  T* child = form.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// An empty memo gives a list holding one empty string, not an empty list, because split keeps
// empty parts; "a\n\nb" gives three entries. Indexes are therefore the form's line numbers less
// one.
QStringList MemoLines(const QPlainTextEdit* memo) { return memo->toPlainText().split(QLatin1Char('\n')); }

// A window closed before it is shown never starts its job: it can then be
// shown and looked at.
void ShowWithoutJob(TSimForm& form) {
  // The close has to come first: showing the form queues the job, and processEvents would then run
  // it.
  form.close();
  form.show();
  QApplication::processEvents();
  ASSERT_FALSE(form.JobRunning());
}

// Stands in for the user: each question gets the preset answer at once, so no dialog opens, and
// the number and text of the questions are kept for the test to check.
struct ScriptedAnswers : platform::UserInterface {
  bool answer = false;
  int questions = 0;
  std::string last_question;
  void ProcessMessages() override {}
  void ShowMessage(std::string_view) override {}
  bool AskYesNo(std::string_view question) override {
    ++questions;
    // Copied into a string because the view may refer to text that does not outlive the call.
    last_question = question;
    return answer;
  }
};

// Clears the process-wide interrupt flags both before and after each test, so that a Yes in one
// test cannot show up as a stop in another, whatever order they run in.
class SimulationFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Simulation.reset();
    ModelCore.UserStop = false;
  }
  void TearDown() override {
    // The installed interfaces are locals of the test bodies and are gone by now, so the pointer
    // to them is withdrawn.
    platform::InstallUserInterface(nullptr);
    Simulation.reset();
    ModelCore.UserStop = false;
  }
};

TEST_F(SimulationFormTest, ControlsStandWhereTheFormPutsThemWithTheirTextsAndHints) {
  TSimForm form("unused");
  EXPECT_EQ(form.objectName(), "SimForm");
  EXPECT_EQ(form.windowTitle(), "TAVRO    Simulation Control");
  EXPECT_EQ(form.size(), QSize(513, 450));
  // No border icons: no system menu, minimise, maximise or close button.
  const Qt::WindowFlags flags = form.windowFlags();
  // Without this flag Qt may add default title bar buttons by itself; with it, the hints tested
  // below are the ones that count.
  EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
  for (const Qt::WindowType icon : {Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint,
                                    Qt::WindowMaximizeButtonHint, Qt::WindowCloseButtonHint}) {
    EXPECT_FALSE(flags & icon) << icon;
  }

  // One expected control. A zero width in the geometry marks a label whose size depends on the
  // font, so only its top left corner is compared.
  struct Control {
    const char* name;
    QRect geometry;  // labels: only the position
    const char* text;
    const char* hint;
  };
  const Control controls[] = {
      {"BAbort", QRect(58, 16, 159, 26), "&Interrupt Simulations", "You can stop the simulations with this button"},
      {"Label1", QRect(256, 21, 0, 0), "Simulation:", ""},
      {"ERun", QRect(335, 18, 49, 21), "0001", "number of simulation runs already performed"},
      {"Label3", QRect(407, 21, 0, 0), "(1 - 1000)", "range of simulation runs"},
      {"Label2", QRect(157, 56, 0, 0), "Statistics:", ""},
      {"Statsnames", QRect(24, 76, 321, 100), "", "names of calculated statistics"},
      {"statas", QRect(365, 76, 112, 100), "", "values of generated statistics"},
  };
  for (const Control& control : controls) {
    SCOPED_TRACE(control.name);
    QWidget* widget = Child<QWidget>(form, control.name);
    ASSERT_NE(widget, nullptr);
    if (control.geometry.width() > 0) {
      EXPECT_EQ(widget->geometry(), control.geometry);
    } else {
      EXPECT_EQ(widget->pos(), control.geometry.topLeft());
      // A label is as wide as its text, never cut.
      EXPECT_GE(widget->width(), widget->sizeHint().width());
    }
    EXPECT_EQ(widget->toolTip(), QString::fromLatin1(control.hint));
    if (*control.hint != '\0') {
      EXPECT_EQ(widget->toolTipDuration(), 10000);
    }
    // The text column is compared for labels, buttons and line edits only. The two lists match
    // none of these casts, and their contents are checked further down.
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      EXPECT_EQ(label->text(), control.text);
    }
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
      EXPECT_EQ(button->text(), control.text);
      EXPECT_FALSE(button->icon().isNull());
    }
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      EXPECT_EQ(edit->text(), control.text);
      EXPECT_TRUE(edit->isReadOnly());
    }
  }
  // Hints appear 100 ms after the mouse comes to rest.
  EXPECT_EQ(form.style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, &form), 100);

  auto* names = Child<QPlainTextEdit>(form, "Statsnames");
  auto* values = Child<QPlainTextEdit>(form, "statas");
  ASSERT_TRUE(names && values);
  EXPECT_FALSE(names->isReadOnly());
  EXPECT_TRUE(values->isReadOnly());
  for (const QPlainTextEdit* memo : {names, values}) {
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
    // QFontInfo describes the font actually matched on this machine, whereas the widget's own
    // QFont only tells what was requested.
    const QFontInfo font(memo->font());
    // Columns line up: every character as drawn is equally wide, whatever
    // fonts the machine has and whatever pitch the font reports.
    EXPECT_TRUE(EquallyWideCharacters(memo->font(), QStringLiteral("iIlW m.0123456789-"))) << font.family().toStdString();
    EXPECT_EQ(font.pixelSize(), 11);
  }
  // No rows before the job gives the statistics' names: a run that stops at
  // its start shows no made-up ones.
  EXPECT_EQ(names->toPlainText(), "");
  EXPECT_EQ(values->toPlainText(), "");
}

TEST_F(SimulationFormTest, ShownWindowIsCentredWithTheKeyboardFocusOnTheInterruptButton) {
  TSimForm form("unused");
  ShowWithoutJob(form);
  EXPECT_TRUE(form.isVisible());
  // focusWidget names the child that holds the focus within the form, even if the window system
  // has not made the window active, so the check does not depend on activation.
  EXPECT_EQ(form.focusWidget(), Child<QWidget>(form, "BAbort"));
  // Centred up to the width of the frame, which is known only once shown.
  const QRect screen = form.screen()->availableGeometry();
  EXPECT_LE(std::abs(form.frameGeometry().center().x() - screen.center().x()), 8);
  EXPECT_LE(std::abs(form.frameGeometry().center().y() - screen.center().y()), 8);
}

TEST_F(SimulationFormTest, WindowClosedBeforeTheJobBeginsNeverStartsIt) {
  testing::TempDir dir;
  TSimForm form("closed");
  form.show();
  // A close is accepted here because the job is only queued; while it is running the same call
  // would be refused and would only request the interruption.
  EXPECT_TRUE(form.close());
  EXPECT_FALSE(form.isVisible());
  // The queued start comes and finds the job already settled.
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  // JobStarted is true although nothing ran: closing marks the job as started, and this is what
  // makes the queued start do nothing.
  EXPECT_TRUE(form.JobStarted());
  EXPECT_FALSE(form.JobRunning());
  EXPECT_FALSE(std::filesystem::exists("closed.log"));
  EXPECT_FALSE(std::filesystem::exists("closed.out"));
}

TEST_F(SimulationFormTest, ListsAreSizedToShowExactlyTheirLines) {
  for (const int lines : {1, 5, 12, 21}) {
    SCOPED_TRACE(lines);
    TSimForm form("unused");
    auto* names = Child<QPlainTextEdit>(form, "Statsnames");
    auto* values = Child<QPlainTextEdit>(form, "statas");
    // The job's lines are at most 45 (names) and 15 (values) characters.
    QStringList name_text;
    QStringList value_text;
    for (int i = 1; i <= lines; ++i) {
      name_text << QStringLiteral("%1. Number of length-2 paths at t1 to new ties").arg(i).left(45);
      value_text << QStringLiteral("%1.  -1234.5678").arg(i).left(15);
    }
    // and one line more, which must not show.
    names->setPlainText(name_text.join(QLatin1Char('\n')) + "\netcetera");
    values->setPlainText(value_text.join(QLatin1Char('\n')) + "\netcetera");
    form.SizeForStatistics(lines);
    ShowWithoutJob(form);
    // At 96 pixels per inch the window keeps its least height of 450.
    ASSERT_EQ(form.logicalDpiY(), 96);
    EXPECT_EQ(form.height(), 450);
    EXPECT_EQ(names->height(), values->height());
    // A lower bound of 11 pixels per line plus 8 for the list itself: 63 for 5 lines, 239 for 21.
    EXPECT_GE(names->height(), 8 + 11 * lines);
    for (const QPlainTextEdit* memo : {names, values}) {
      // The lines in full, nothing of the next but the blank top of its line.
      EXPECT_EQ(memo->horizontalScrollBar()->maximum(), 0);
      // Blocks count from zero, so lines - 1 is the last line that must show and lines is the
      // "etcetera" one that must not.
      const QTextBlock last = memo->document()->findBlockByNumber(lines - 1);
      const QTextBlock next = memo->document()->findBlockByNumber(lines);
      EXPECT_LE(memo->cursorRect(QTextCursor(last)).bottom(), memo->viewport()->height());
      // cursorRect is measured from the top of the viewport, so a next line starting at most 2
      // pixels above the bottom edge shows nothing but its blank top.
      EXPECT_GE(memo->cursorRect(QTextCursor(next)).top(), memo->viewport()->height() - 2);
      EXPECT_LE(memo->geometry().bottom(), form.height());
    }
    // and not much more room than the lines need
    const int line_height = QFontMetrics(names->font()).lineSpacing();
    // An upper bound of less than one spare line: with a line spacing of 13 pixels, 5 lines must
    // take under 8 + 13 * 6 = 86.
    EXPECT_LT(names->height(), 8 + line_height * (lines + 1));
  }
  // More lines than fit are held to 21.
  TSimForm form("unused");
  form.SizeForStatistics(40);
  TSimForm form21("unused");
  form21.SizeForStatistics(21);
  // Compared with a form sized for 21 rather than with a number, since the height depends on the
  // font.
  EXPECT_EQ(Child<QWidget>(form, "Statsnames")->height(), Child<QWidget>(form21, "Statsnames")->height());
}

// A long statistic name is shown whole: the names list is as wide as its
// widest line in its own font, the values list beside it and both inside
// the window; short names keep the form's size.
TEST_F(SimulationFormTest, LongStatisticNamesAreShownWhole) {
  const QString longest =
      QStringLiteral("12. Sum of reciprocated ties \u00D7 similarity on gender of the actors");
  TSimForm form("unused");
  form.SizeForStatistics(12);
  form.SetStatisticName(1, "1. Number of ties");
  // The setters take one byte per character in Latin-1, so the multiplication sign goes in as the
  // single byte D7 and has to come back as U+00D7.
  form.SetStatisticName(12, longest.toLatin1().toStdString());
  ShowWithoutJob(form);
  auto* names = Child<QPlainTextEdit>(form, "Statsnames");
  auto* values = Child<QPlainTextEdit>(form, "statas");
  ASSERT_EQ(MemoLines(names)[11], longest);
  const int margin = static_cast<int>(names->document()->documentMargin());
  // The document keeps its margin on both the left and the right of the text, hence twice the
  // margin on top of the text's own width.
  EXPECT_GE(names->viewport()->width(), QFontMetrics(names->font()).horizontalAdvance(longest) + 2 * margin);
  EXPECT_EQ(names->horizontalScrollBar()->maximum(), 0);
  EXPECT_GT(values->x(), names->geometry().right());
  EXPECT_EQ(values->width(), 112);
  EXPECT_LT(values->geometry().right(), form.width());
  EXPECT_GT(form.width(), 513);

  TSimForm short_names("unused");
  short_names.SetStatisticName(1, "1. Number of ties");
  short_names.SetStatisticName(2, "2. Number of reciprocated ties");
  EXPECT_EQ(short_names.size(), QSize(513, 450));
  EXPECT_EQ(Child<QPlainTextEdit>(short_names, "Statsnames")->width(), 321);
}

// For a person to look at: written only when MALVEXA_SCREENSHOT_DIR names a
// directory.
TEST_F(SimulationFormTest, ScreenshotWithLongNames) {
  const QByteArray folder = qgetenv("MALVEXA_SCREENSHOT_DIR");
  if (folder.isEmpty()) GTEST_SKIP() << "MALVEXA_SCREENSHOT_DIR not set";
  TSimForm form("unused");
  form.SetCaption("TAVRO     Simulation for project <monks>");
  form.SizeForStatistics(6);
  // The space after \xD7 also ends the escape: a hex escape takes in every hex digit that follows
  // it.
  const char* const names[] = {"1. Amount of network change", "2. Number of ties", "3. Number of reciprocated ties",
                               "4. Number of transitive triplets",
                               "5. Sum of reciprocated ties \xD7 similarity on cloister",
                               "6. Amount of network change \xD7 (1/outdegrees)"};
  for (int i = 1; i <= 6; ++i) {
    form.SetStatisticName(i, names[i - 1]);
    form.SetStatisticValue(i, std::to_string(i) + ".  12.0000");
  }
  ShowWithoutJob(form);
  EXPECT_TRUE(form.grab().save(QString::fromUtf8(folder) + "/tavro05_long_names.png"));
}

TEST_F(SimulationFormTest, JobShowsItsTextsInTheControls) {
  TSimForm form("unused");
  form.SetCaption("TAVRO     Simulation for project <sampson>");
  EXPECT_EQ(form.windowTitle(), "TAVRO     Simulation for project <sampson>");

  form.SetStatisticName(3, "3. Amount of network change \xD7 outdegrees");
  form.SetStatisticValue(1, " 1.   12.0000");
  QStringList names = MemoLines(Child<QPlainTextEdit>(form, "Statsnames"));
  QStringList values = MemoLines(Child<QPlainTextEdit>(form, "statas"));
  // A line past the last one is added, with empty lines up to it.
  EXPECT_EQ(names, QStringList({"", "", QString::fromUtf8("3. Amount of network change \u00D7 outdegrees")}));
  EXPECT_EQ(values, QStringList({" 1.   12.0000"}));
  form.SetStatisticValue(23, "23.  1.0000");
  values = MemoLines(Child<QPlainTextEdit>(form, "statas"));
  ASSERT_EQ(values.size(), 23);
  EXPECT_EQ(values[0], " 1.   12.0000");
  EXPECT_EQ(values[21], "");
  EXPECT_EQ(values[22], "23.  1.0000");

  form.SetRunRange("(1-25000)");
  auto* range = Child<QLabel>(form, "Label3");
  EXPECT_EQ(range->text(), "(1-25000)");
  EXPECT_GE(range->width(), range->sizeHint().width());
  EXPECT_LE(range->geometry().right(), form.width());
  form.SetRunNumber("17");
  EXPECT_EQ(Child<QLineEdit>(form, "ERun")->text(), "17");
}

TEST_F(SimulationFormTest, InterruptButtonAsksAndOnlyYesRequestsTheStop) {
  ScriptedAnswers answers;
  platform::InstallUserInterface(&answers);
  TSimForm form("unused");
  auto* button = Child<QPushButton>(form, "BAbort");

  answers.answer = false;
  // click() runs the handler before it returns, so the question has been asked and answered by the
  // next line.
  button->click();
  EXPECT_EQ(answers.questions, 1);
  EXPECT_EQ(answers.last_question, "Are you sure you want to stop the simulations?");
  EXPECT_FALSE(Simulation.SimulationsInterrupted);
  EXPECT_FALSE(ModelCore.UserStop);

  answers.answer = true;
  button->click();
  EXPECT_EQ(answers.questions, 2);
  EXPECT_TRUE(Simulation.SimulationsInterrupted);
  EXPECT_TRUE(ModelCore.UserStop);
}

TEST_F(SimulationFormTest, ConfirmationIsAModalYesNoQuestion) {
  WindowUserInterface user_interface(false);
  platform::InstallUserInterface(&user_interface);
  TSimForm form("unused");
  ShowWithoutJob(form);

  // No has to come before Yes: nothing resets the flags within the loop, so after a Yes they would
  // still be set when the No was checked.
  for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
    const testing::ModalQuestion question = testing::ClickAndAnswer(Child<QPushButton>(form, "BAbort"), answer);
    EXPECT_EQ(question.text, "Are you sure you want to stop the simulations?");
    EXPECT_EQ(question.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(Simulation.SimulationsInterrupted, answer == QMessageBox::Yes);
    EXPECT_EQ(ModelCore.UserStop, answer == QMessageBox::Yes);
  }
}

TEST_F(SimulationFormTest, UnattendedNothingWaitsForAnAnswer) {
  WindowUserInterface user_interface(true);
  platform::InstallUserInterface(&user_interface);
  TSimForm form("unused");
  ::testing::internal::CaptureStderr();
  // With an unattended interface the click returns without a dialog, the question goes to standard
  // error and counts as answered No, so both flags stay clear.
  Child<QPushButton>(form, "BAbort")->click();
  user_interface.ShowMessage("An error occurred: test.");
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(Simulation.SimulationsInterrupted);
  EXPECT_FALSE(ModelCore.UserStop);
  EXPECT_NE(errors.find("Are you sure you want to stop the simulations?"), std::string::npos);
  EXPECT_NE(errors.find("An error occurred: test."), std::string::npos);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Started by the shell, which says a failure itself from standard error, the
// window opens no box of its own; started by the user, it does. The
// confirmation of the interrupt button is asked in either case.
TEST_F(SimulationFormTest, MessagesGoToTheCallerThatSaysThem) {
  // Only "1" hands the messages to the caller; an unset variable and "0" both leave the box to the
  // window.
  const struct {
    const char* variable;  // nullptr: not set
    bool box;
  } cases[] = {{nullptr, true}, {"0", true}, {"1", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable ? c.variable : "unset");
    if (c.variable) {
      qputenv(platform::kMessagesToCallerVariable, c.variable);
    } else {
      qunsetenv(platform::kMessagesToCallerVariable);
    }
    WindowUserInterface user_interface(false);
    platform::InstallUserInterface(&user_interface);
    QString shown;
    QTimer answering;
    answering.setInterval(2);
    // ShowMessage does not return while its box is open, so the box is answered from a timer that
    // ticks inside the box's own event loop. Ticks that come before the box is up find no modal
    // widget and do nothing.
    QObject::connect(&answering, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      shown = box->text();
      box->button(QMessageBox::Ok)->click();
    });
    answering.start();
    ::testing::internal::CaptureStderr();
    user_interface.ShowMessage("An error occurred: test.");
    const std::string errors = ::testing::internal::GetCapturedStderr();
    // Stopped before the confirmation below: that box has no Ok button, so a further tick would
    // get a null button and click it.
    answering.stop();
    // rfind with position 0 can only match at the start, so the message has to be the first thing
    // written, in the box cases as well.
    EXPECT_EQ(errors.rfind("An error occurred: test.\n", 0), 0u) << errors;
    // With no box, shown is never assigned and still equals an empty QString.
    EXPECT_EQ(shown, c.box ? QStringLiteral("An error occurred: test.") : QString());

    TSimForm form("unused");
    ShowWithoutJob(form);
    const testing::ModalQuestion question =
        testing::ClickAndAnswer(Child<QPushButton>(form, "BAbort"), QMessageBox::No);
    EXPECT_EQ(question.text, "Are you sure you want to stop the simulations?");
  }
  // The environment belongs to the whole process, so the last case's "1" would otherwise keep
  // later tests from getting their boxes.
  qunsetenv(platform::kMessagesToCallerVariable);
}

}  // namespace
}  // namespace malvexa
