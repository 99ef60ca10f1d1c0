/*
 * Writes the shell's messages and questions to standard error; Ask reads no input, so it returns
 * at once, and prints its own answer after the question.
 */
#include "shell/session/prompt.h"

#include <iostream>

namespace malvexa::shell {

void ConsolePrompt::Inform(std::string_view text) { std::cerr << text << '\n'; }

void ConsolePrompt::Warn(std::string_view text) { std::cerr << "Error: " << text << '\n'; }

Answer ConsolePrompt::Ask(std::string_view question, Buttons buttons) {
  Answer answer = buttons == Buttons::kYesNoCancel ? Answer::kCancel : Answer::kNo;
  std::cerr << question << (answer == Answer::kCancel ? " Cancel" : " No") << '\n';
  return answer;
}

}  // namespace malvexa::shell
