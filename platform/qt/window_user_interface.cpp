#include "platform/qt/window_user_interface.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

#include <string>
#include <vector>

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
  if (unattended_ || platform::CallerSaysMessages()) return;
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

// While the application object tries the named display, Qt's messages about
// its platforms are held back: they are dropped when the offscreen platform
// takes over (the program says so itself) and passed on otherwise.
struct HeldMessage {
  QtMsgType type;
  std::string category;
  QString text;
};
bool holding_platform_messages = false;
std::vector<HeldMessage> held_messages;
QString named_display;

void PassOn(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (previous_handler != nullptr) {
    previous_handler(type, context, text);
  } else {
    qt_message_output(type, context, text);
  }
}

void PassOnAllButTheRuntimeDirectoryNote(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtWarningMsg && text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
  if (holding_platform_messages && context.category != nullptr &&
      QLatin1String(context.category).startsWith(QLatin1String("qt.qpa."))) {
    held_messages.push_back({type, context.category, text});
    return;
  }
  PassOn(type, context, text);
}

}  // namespace

void QuietRuntimeDirectoryNote() {
  QtMessageHandler replaced = qInstallMessageHandler(PassOnAllButTheRuntimeDirectoryNote);
  if (replaced != PassOnAllButTheRuntimeDirectoryNote) previous_handler = replaced;
}

void ChooseWindowPlatform() {
  const QString x_display = qEnvironmentVariable("DISPLAY");
  const QString wayland_display = qEnvironmentVariable("WAYLAND_DISPLAY");
  if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
    // A platform the user named falls back to the offscreen one as well,
    // where Qt alone would abort the program when none of it opens.
    const QByteArray given = qgetenv("QT_QPA_PLATFORM");
    if (given.isEmpty() || given.contains("offscreen") || given.contains("minimal")) return;
    qputenv("QT_QPA_PLATFORM", given + ";offscreen");
    named_display = !x_display.isEmpty()         ? x_display
                    : !wayland_display.isEmpty() ? wayland_display
                                                 : QStringLiteral("of platform ") + QString::fromLocal8Bit(given);
    holding_platform_messages = true;
    QuietRuntimeDirectoryNote();
    return;
  }
  if (x_display.isEmpty() && wayland_display.isEmpty()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return;
  }
  // The named displays in the order Qt itself would try them (a Wayland
  // session first where the session says it is one), then the offscreen
  // platform instead of Qt's abort.
  const bool wayland_first = qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
  QByteArray order;
  if (wayland_first && !wayland_display.isEmpty()) order += "wayland;";
  if (!x_display.isEmpty()) order += "xcb;";
  if (!wayland_first && !wayland_display.isEmpty()) order += "wayland;";
  order += "offscreen";
  qputenv("QT_QPA_PLATFORM", order);
  named_display = !x_display.isEmpty() ? x_display : wayland_display;
  holding_platform_messages = true;
  QuietRuntimeDirectoryNote();
}

std::string UnopenedDisplay() {
  holding_platform_messages = false;
  std::vector<HeldMessage> held;
  held.swap(held_messages);
  if (named_display.isEmpty()) return {};
  if (UnattendedPlatform()) return named_display.toStdString();
  // The display opened: what Qt said of it is passed on, but not that it
  // looked for a platform that Qt alone would not have tried.
  for (const HeldMessage& message : held) {
    if (message.text.startsWith(QLatin1String("Could not find the Qt platform plugin")) ||
        message.text.startsWith(QLatin1String("Could not load the Qt platform plugin"))) {
      continue;
    }
    const QMessageLogContext context(nullptr, 0, nullptr, message.category.c_str());
    PassOn(message.type, context, message.text);
  }
  return {};
}

bool UnattendedPlatform() {
  const QString name = QGuiApplication::platformName();
  return name == QLatin1String("offscreen") || name == QLatin1String("minimal");
}

}  // namespace malvexa
