#include "platform/qt/window_user_interface.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

#include <string>

#include "platform/qt/window_text.h"

namespace malvexa {

namespace {

// Often enough for the window to feel live, rarely enough to cost the runs
// nothing noticeable.
constexpr std::chrono::milliseconds kProcessingInterval{15};

}  // namespace

void WindowUserInterface::ProcessMessages() {
  const auto now = std::chrono::steady_clock::now();
  if (now - last_processed_ < kProcessingInterval) return;
  QApplication::processEvents();
  // Measured after the processing: a modal dialog opened from an event
  // counts as processing time, not as run time.
  last_processed_ = std::chrono::steady_clock::now();
}

void WindowUserInterface::ShowMessage(std::string_view text) {
  console_.ShowMessage(text);
  if (unattended_) return;
  QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), FromWindowsText(text), QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
}

bool WindowUserInterface::AskYesNo(std::string_view question) {
  if (unattended_) return console_.AskYesNo(question);
  return QMessageBox::question(QApplication::activeWindow(), QStringLiteral("Confirm"), FromWindowsText(question),
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

namespace {

QtMessageHandler previous_handler = nullptr;

void PassOnAllButTheRuntimeDirectoryNote(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtWarningMsg && text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
  if (previous_handler != nullptr) {
    previous_handler(type, context, text);
  } else {
    qt_message_output(type, context, text);
  }
}

}  // namespace

void QuietRuntimeDirectoryNote() {
  QtMessageHandler replaced = qInstallMessageHandler(PassOnAllButTheRuntimeDirectoryNote);
  if (replaced != PassOnAllButTheRuntimeDirectoryNote) previous_handler = replaced;
}

bool UnattendedPlatform() {
  const QString name = QGuiApplication::platformName();
  return name == QLatin1String("offscreen") || name == QLatin1String("minimal");
}

}  // namespace malvexa
