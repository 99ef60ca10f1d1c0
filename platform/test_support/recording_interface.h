// A user interface for tests that keeps every message shown, answers no to
// every question and has no events to process.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/user_interface.h"

namespace malvexa::testing {

class RecordingInterface : public platform::UserInterface {
 public:
  void ProcessMessages() override {}
  void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
  bool AskYesNo(std::string_view) override { return false; }
  std::vector<std::string> messages;
};

}  // namespace malvexa::testing
