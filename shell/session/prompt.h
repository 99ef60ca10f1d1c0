// Every message box and question of the shell goes through one interface, so
// that tests answer the questions and an unattended run never blocks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace malvexa::shell {

enum class Answer { kYes, kNo, kCancel };
enum class Buttons { kYesNo, kYesNoCancel };

class Prompt {
 public:
  virtual ~Prompt() = default;
  virtual void Inform(std::string_view text) = 0;    // information
  virtual void Warn(std::string_view text) = 0;      // an error message box
  virtual Answer Ask(std::string_view question, Buttons buttons) = 0;  // confirmation
};

// Without a window: messages on standard error; a question is answered No
// (Cancel where Cancel is offered), which never loses a file.
class ConsolePrompt : public Prompt {
 public:
  void Inform(std::string_view text) override;
  void Warn(std::string_view text) override;
  Answer Ask(std::string_view question, Buttons buttons) override;
};

}  // namespace malvexa::shell
