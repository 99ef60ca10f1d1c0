// What the library and the model core may ask of a window: let it process
// pending messages during long work, show a message, ask a Yes/No question.
// Programs with a window install their own; without one, messages go to
// standard error and nothing ever waits for a person.
#pragma once

#include <string_view>

namespace malvexa::platform {

class UserInterface {
 public:
  virtual ~UserInterface() = default;
  virtual void ProcessMessages() = 0;
  virtual void ShowMessage(std::string_view text) = 0;
  virtual bool AskYesNo(std::string_view question) = 0;
};

// Without a display: messages on standard error, questions answered No.
class ConsoleUserInterface : public UserInterface {
 public:
  void ProcessMessages() override {}
  void ShowMessage(std::string_view text) override;
  bool AskYesNo(std::string_view question) override;
};

// The variable a caller sets (to "1") in the environment of a program it
// starts when it says the program's messages itself, from the program's
// standard error: the program's window then opens no message box, so that
// the user reads each message once.
inline constexpr const char* kMessagesToCallerVariable = "MALVEXA_MESSAGES_TO_CALLER";
bool CallerSaysMessages();

UserInterface& CurrentUserInterface();
// nullptr restores the console interface. The caller keeps ownership.
void InstallUserInterface(UserInterface* ui);

}  // namespace malvexa::platform
