// Waiting for a program: the windows stay painted, and the user's clicks and
// keys meanwhile start nothing, neither during the run nor after it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <QtTest/QTest>

#include <functional>
#include <vector>

#include "shell/session/program_runner.h"

namespace malvexa::shell {
namespace {

class PaintCounter : public QWidget {
 public:
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override { ++paints; }
};

TEST(RunWait, WindowsArePaintedAndUserInputIsDroppedWhileAProgramRuns) {
  const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
  ASSERT_FALSE(sleep.isEmpty());
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* canvas = new PaintCounter;
  canvas->setMinimumSize(50, 50);
  auto* button = new QPushButton(QStringLiteral("Run"));
  layout->addWidget(canvas);
  layout->addWidget(button);
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  int paints_asked = -1;
  int paints_seen = -1;
  QTimer::singleShot(100, [&] {
    paints_asked = canvas->paints;
    canvas->update();
    QTest::mouseClick(button, Qt::LeftButton);
    QCoreApplication::postEvent(button, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")));
    QCoreApplication::postEvent(button, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")));
    button->setFocus();
  });
  QTimer::singleShot(400, [&] { paints_seen = canvas->paints; });
  const ProgramResult result = RunProcess(sleep.toStdString(), {"0.8"}, {});
  EXPECT_EQ(result.exit_code, 0);
  ASSERT_GE(paints_asked, 0) << "no event was handled during the run";
  EXPECT_GT(paints_seen, paints_asked) << "the window was not painted during the run";
  QCoreApplication::processEvents();
  EXPECT_EQ(clicks, 0);

  // After the run the window answers again.
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
}

// A click on one of the shell's windows during a run, which the window
// manager answers by raising that window over the running program's: the
// window goes back behind, and the click starts nothing.
TEST(RunWait, AClickedWindowGoesBackBehindTheRunningProgram) {
  const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
  ASSERT_FALSE(sleep.isEmpty());
  QWidget window;
  window.resize(100, 100);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  std::vector<QObject*> sent_back;
  const std::function<void(QObject*)> lowering = WindowClickedDuringRun();
  WindowClickedDuringRun() = [&](QObject* clicked) { sent_back.push_back(clicked); };
  bool clicked = false;
  QTimer::singleShot(100, [&] {
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    clicked = true;
  });
  const ProgramResult result = RunProcess(sleep.toStdString(), {"0.5"}, {});
  WindowClickedDuringRun() = lowering;
  EXPECT_EQ(result.exit_code, 0);
  ASSERT_TRUE(clicked) << "no event was handled during the run";
  EXPECT_EQ(sent_back, std::vector<QObject*>{window.windowHandle()});
  // After the run a click is the window's own again.
  sent_back.clear();
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_TRUE(sent_back.empty());
}

// A click on a window's title bar reaches the window manager only, which
// raises the window and activates it: the window goes back behind as well.
TEST(RunWait, AnActivatedWindowGoesBackBehindTheRunningProgram) {
  const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
  ASSERT_FALSE(sleep.isEmpty());
  QWidget window;
  window.resize(100, 100);
  window.show();
  QWidget other;
  other.resize(100, 100);
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  std::vector<QObject*> sent_back;
  const std::function<void(QObject*)> lowering = WindowClickedDuringRun();
  WindowClickedDuringRun() = [&](QObject* activated) { sent_back.push_back(activated); };
  bool activated = false;
  QTimer::singleShot(100, [&] {
    window.windowHandle()->requestActivate();
    activated = true;
  });
  const ProgramResult result = RunProcess(sleep.toStdString(), {"0.5"}, {});
  WindowClickedDuringRun() = lowering;
  EXPECT_EQ(result.exit_code, 0);
  ASSERT_TRUE(activated) << "no event was handled during the run";
  EXPECT_EQ(sent_back, std::vector<QObject*>{window.windowHandle()});
}

// What a program says on its standard error is kept with its exit code, with
// its standard output going where it went.
TEST(RunWait, TheProgramsStandardErrorIsKept) {
  const QString shell = QStandardPaths::findExecutable(QStringLiteral("sh"));
  ASSERT_FALSE(shell.isEmpty());
  const ProgramResult result =
      RunProcess(shell.toStdString(), {"-c", "echo out; echo 'first words' >&2; echo 'second words' >&2; exit 3"}, {});
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_EQ(result.error_output, "first words\nsecond words\n");
  const std::string log = QDir::temp().filePath(QStringLiteral("malvexa_run_wait_out.txt")).toStdString();
  const ProgramResult logged = RunProcess(shell.toStdString(), {"-c", "echo out; echo words >&2"}, {}, log);
  EXPECT_EQ(logged.exit_code, 0);
  EXPECT_EQ(logged.error_output, "words\n");
  QFile file(QString::fromStdString(log));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll().toStdString(), "out\n");
  file.remove();
}

}  // namespace
}  // namespace malvexa::shell
