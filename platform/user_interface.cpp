#include "platform/user_interface.h"

#include <iostream>

namespace malvexa::platform {

namespace {

ConsoleUserInterface& ConsoleInterface() {
  static ConsoleUserInterface console;
  return console;
}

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

UserInterface& CurrentUserInterface() {
  UserInterface* ui = Installed();
  return ui != nullptr ? *ui : ConsoleInterface();
}

void InstallUserInterface(UserInterface* ui) { Installed() = ui; }

}  // namespace malvexa::platform
