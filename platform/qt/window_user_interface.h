// The user interface of a model program with a window (tavro05, tavro07) for
// the library and the model core: pending window messages are processed
// during the runs, messages and questions go to message boxes. Unattended
// (no display: Qt's offscreen platform) nothing may wait for a person, so
// messages go to standard error and questions are answered No, as without a
// window.
#pragma once

#include <chrono>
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
  // of the program whether or not someone watches the window.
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

// Keeps Qt's note that it chose a runtime directory itself (no
// XDG_RUNTIME_DIR, as in every run without a desktop session) off standard
// error, which carries what concerns the run; every other message of Qt
// goes where it went. Called before the application object is made.
void QuietRuntimeDirectoryNote();

}  // namespace malvexa
