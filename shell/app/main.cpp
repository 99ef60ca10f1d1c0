// malvexa: the desktop shell.
#include <QApplication>
#include <QStringList>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "platform/qt/window_user_interface.h"
#include "shell/session/settings.h"
#include "shell/session/window/about_box.h"
#include "shell/session/window/file_dialogs.h"
#include "shell/app/main_window.h"
#include "shell/session/window/widget_prompt.h"

int main(int argc, char** argv) {
  using namespace malvexa::shell;
  // The desktop program has no use without its windows: without a display
  // it ends at once with the reason, unless the offscreen platform is asked
  // for (tests, unattended runs).
  const char* platform_given = std::getenv("QT_QPA_PLATFORM");
  const auto unset = [](const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr || *value == '\0';
  };
  if ((platform_given == nullptr || *platform_given == '\0') && unset("DISPLAY") && unset("WAYLAND_DISPLAY")) {
    std::cerr << "malvexa: no display is set (neither DISPLAY nor WAYLAND_DISPLAY); the desktop program needs one."
              << std::endl;
    return 1;
  }
  malvexa::ChooseWindowPlatform();
  malvexa::QuietRuntimeDirectoryNote();
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Malvexa"));
  // A display that is named but cannot be opened: the desktop program has no
  // use without its windows, and says why it ends.
  if (const std::string display = malvexa::UnopenedDisplay(); !display.empty()) {
    std::cerr << "malvexa: the display " << display << " cannot be opened; the desktop program needs one."
              << std::endl;
    return 1;
  }
  try {
    const bool unattended = malvexa::UnattendedPlatform();
    const auto start = std::chrono::steady_clock::now();
    TAboutBox splash;
    if (!unattended) splash.ShowAsSplash();

    Directories dirs;
    WidgetPrompt prompt;
    DialogFileChooser files;
    TMainForm form(dirs, prompt, files);
    prompt.set_parent(&form);
    files.set_parent(&form);

    std::vector<std::string> arguments;
    const QStringList given = QApplication::arguments();
    for (qsizetype k = 1; k < given.size(); ++k) arguments.push_back(given[k].toStdString());
    form.FormCreate(QApplication::applicationDirPath().toStdString(), arguments);

    // The about box stays up for 3 seconds from the start, unless a dialog
    // of the start-up has ended it already.
    if (splash.ShowingAsSplash()) {
      splash.WaitAsSplash(start + std::chrono::seconds(3));
      splash.EndSplash();
    }
    form.show();
    return QApplication::exec();
  } catch (const std::exception& e) {
    std::cerr << "malvexa: " << e.what() << std::endl;
    return 1;
  } catch (...) {
    std::cerr << "malvexa: unknown error" << std::endl;
    return 1;
  }
}
