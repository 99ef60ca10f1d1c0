/*
 * Holds one process-wide pointer to the installed interface and falls back to a console object
 * when none is set, so CurrentUserInterface() returns a usable reference either way.
 */
#include "platform/user_interface.h"

#include <cstdlib>
#include <iostream>
#include <string_view>

namespace malvexa::platform {

namespace {

ConsoleUserInterface& ConsoleInterface() {
  static ConsoleUserInterface console;
  return console;
}

// Returns a reference so that InstallUserInterface can assign through it; the pointer is not
// owned.
UserInterface*& Installed() {
  static UserInterface* installed = nullptr;
  return installed;
}

}  // namespace

void ConsoleUserInterface::ShowMessage(std::string_view text) { std::cerr << text << std::endl; }

bool ConsoleUserInterface::AskYesNo(std::string_view question) {
  std::cerr << question << " (answered No: no window)" << std::endl;
  return false;
}

bool CallerSaysMessages() {
  const char* value = std::getenv(kMessagesToCallerVariable);
  // Only the exact text "1" counts: unset, empty or "true" gives false.
  return value != nullptr && std::string_view(value) == "1";
}

UserInterface& CurrentUserInterface() {
  UserInterface* ui = Installed();
  return ui != nullptr ? *ui : ConsoleInterface();
}

void InstallUserInterface(UserInterface* ui) { Installed() = ui; }

}  // namespace malvexa::platform
