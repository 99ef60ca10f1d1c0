// The user interface of a model program with a window (tavro05, tavro07) for
// the library and the model core: pending window messages are processed
// during the runs, messages and questions go to message boxes. Unattended
// (no display: Qt's offscreen platform) nothing may wait for a person, so
// messages go to standard error and questions are answered No, as without a
// window.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/user_interface.h"

namespace malvexa {

class WindowUserInterface : public platform::UserInterface {
 public:
  explicit WindowUserInterface(bool unattended) : unattended_(unattended) {}

  // Called after every micro-step: processes the window's events at most
  // every few milliseconds, so that the runs pay little for a live window.
  void ProcessMessages() override;
  // Always also on standard error, so that a fatal error reaches the caller
  // of the program whether or not someone watches the window; only there
  // when the caller says it itself (platform::CallerSaysMessages).
  void ShowMessage(std::string_view text) override;
  bool AskYesNo(std::string_view question) override;

  bool unattended() const { return unattended_; }

 private:
  bool unattended_;
  platform::ConsoleUserInterface console_;
  std::chrono::steady_clock::time_point last_processed_{};
};

// True when the application runs on a platform that nobody can see.
bool UnattendedPlatform();

// Chooses Qt's platform; called before the application object is made.
// Without a display (neither DISPLAY nor WAYLAND_DISPLAY) the program runs on
// Qt's offscreen platform. With one, Qt tries it first and takes the
// offscreen platform when it cannot open it (the display of an ssh session
// that has ended, of a cron job or a container), where Qt alone would abort
// the program. An explicit QT_QPA_PLATFORM is kept, with the offscreen
// platform after it unless it names the offscreen or minimal one.
void ChooseWindowPlatform();

// Called once after the application object is made: the display that was
// named but could not be opened, so that the program can say that it runs
// without windows; empty when the windows show or no display was named. Qt's
// own messages about the display it could not open are left out then, since
// the program says it in one line; otherwise they go where they went.
std::string UnopenedDisplay();

// Keeps Qt's note that it chose a runtime directory itself (no
// XDG_RUNTIME_DIR, as in every run without a desktop session) off standard
// error, which carries what concerns the run; every other message of Qt
// goes where it went. Called before the application object is made.
void QuietRuntimeDirectoryNote();

}  // namespace malvexa
