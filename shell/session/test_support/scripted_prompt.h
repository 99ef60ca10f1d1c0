// A prompt for tests: keeps every message and question, and answers the
// questions from a script in order (No, or Cancel where offered, when the
// script has run out).
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "shell/session/prompt.h"

namespace malvexa::shell::testing {

class ScriptedPrompt : public Prompt {
 public:
  void Inform(std::string_view text) override { informed.emplace_back(text); }
  void Warn(std::string_view text) override { warnings.emplace_back(text); }
  Answer Ask(std::string_view question, Buttons buttons) override {
    questions.emplace_back(question);
    if (!answers.empty()) {
      Answer a = answers.front();
      answers.pop_front();
      return a;
    }
    return buttons == Buttons::kYesNoCancel ? Answer::kCancel : Answer::kNo;
  }

  std::deque<Answer> answers;
  std::vector<std::string> informed;
  std::vector<std::string> warnings;
  std::vector<std::string> questions;
};

}  // namespace malvexa::shell::testing
