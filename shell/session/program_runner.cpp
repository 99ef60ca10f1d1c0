#include "shell/session/program_runner.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QMetaObject>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <iostream>

#include "platform/user_interface.h"

namespace malvexa::shell {
namespace {

QStringList ToQt(const std::vector<std::string>& arguments) {
  QStringList list;
  for (const std::string& a : arguments) list << QString::fromStdString(a);
  return list;
}

// While a program runs the windows go on painting, but what the user does
// (clicks, keys, the wheel, closing a window) is dropped: nothing can start
// a second action before the run has ended. Dropped, not deferred: input
// kept until after the run would start that action then.
class UserInputBlocker : public QObject {
 public:
  UserInputBlocker() { QCoreApplication::instance()->installEventFilter(this); }
  ~UserInputBlocker() override { QCoreApplication::instance()->removeEventFilter(this); }
  UserInputBlocker(const UserInputBlocker&) = delete;
  UserInputBlocker& operator=(const UserInputBlocker&) = delete;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        // The window manager raises a clicked window: the shell's window
        // would hide the running program's, whose button alone acts now.
        if (watched->isWindowType() && WindowClickedDuringRun()) WindowClickedDuringRun()(watched);
        return true;
      case QEvent::FocusIn:
        // A click on the title bar reaches the window manager only: the
        // window comes to the front and is activated, which the shell sees
        // as its window taking the focus.
        if (watched->isWindowType() && WindowClickedDuringRun()) WindowClickedDuringRun()(watched);
        return QObject::eventFilter(watched, event);
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::TabletPress:
      case QEvent::TabletRelease:
      case QEvent::Close:
        return true;
      default:
        return QObject::eventFilter(watched, event);
    }
  }
};

// Waits for a started program. With an application the event loop runs
// (the windows stay painted) with the user's input dropped; without one
// (the core's tests) the wait simply blocks.
void WaitForFinished(QProcess& process) {
  if (QCoreApplication::instance() == nullptr) {
    process.waitForFinished(-1);
    return;
  }
  UserInputBlocker blocker;
  QEventLoop loop;
  QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
  if (process.state() != QProcess::NotRunning) loop.exec();
  // The end may have come while the loop was not yet running.
  process.waitForFinished(-1);
}

}  // namespace

std::function<void(QObject* window)>& WindowClickedDuringRun() {
  // QWindow::lower is a slot: no widgets are needed to call it.
  static std::function<void(QObject*)> handler = [](QObject* window) {
    QMetaObject::invokeMethod(window, "lower", Qt::DirectConnection);
  };
  return handler;
}

ProgramResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& working_directory, const std::string& output_file) {
  QProcess process;
  process.setProgram(QString::fromStdString(program));
  process.setArguments(ToQt(arguments));
  if (!working_directory.empty()) process.setWorkingDirectory(QString::fromStdString(working_directory));
  // The program's output is its own (a console of its own in the original);
  // it reads the shell's standard input, so no pipe is left open. Its
  // standard error is read: it says how the run ended, in the program's
  // words, which the shell shows.
  if (output_file.empty()) {
    process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
  } else {
    process.setStandardOutputFile(QString::fromStdString(output_file), QIODevice::Truncate);
    process.setProcessChannelMode(QProcess::SeparateChannels);
  }
  process.setInputChannelMode(QProcess::ForwardedInputChannel);
  // The shell says how the run ended, from its standard error: the
  // program's window says it no second time in a box of its own.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(platform::kMessagesToCallerVariable), QStringLiteral("1"));
  process.setProcessEnvironment(environment);
  ProgramResult result;
  const auto take_error_output = [&] {
    const QByteArray bytes = process.readAllStandardError();
    if (bytes.isEmpty()) return;
    // Still on the shell's own standard error, as before.
    std::cerr.write(bytes.constData(), bytes.size());
    std::cerr.flush();
    result.error_output.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  };
  QObject::connect(&process, &QProcess::readyReadStandardError, take_error_output);
  process.start();
  if (!process.waitForStarted(-1)) {
    result.message = CannotStartMessage(QFileInfo(QString::fromStdString(program)).fileName().toStdString(), program);
    return result;
  }
  WaitForFinished(process);
  take_error_output();
  result.exit_code = process.exitStatus() == QProcess::CrashExit ? ProgramResult::kCrashed : process.exitCode();
  return result;
}

ProgramResult ProcessRunner::Run(const std::string& program, const std::vector<std::string>& arguments,
                                  const std::string& working_directory) {
  return RunProcess(program, arguments, working_directory);
}

bool ProcessRunner::Start(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& working_directory) {
  return QProcess::startDetached(QString::fromStdString(program), ToQt(arguments),
                                 QString::fromStdString(working_directory));
}

std::string ProgramPath(const Directories& dirs, const std::string& name) { return dirs.progdir + name; }

bool ProgramExists(const Directories& dirs, const std::string& name) {
  QFileInfo info(QString::fromStdString(ProgramPath(dirs, name)));
  return info.isFile() && info.isExecutable();
}

std::string CannotStartMessage(const std::string& program, const std::string& path) {
  return "Cannot start " + program + " (" + path + ")";
}

}  // namespace malvexa::shell
