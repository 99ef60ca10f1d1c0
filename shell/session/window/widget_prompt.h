// The shell's prompt on message boxes. Unattended (a platform nobody sees)
// nothing may wait for a person: messages go to standard error and questions
// are answered No, or Cancel where it is offered.
#pragma once

#include <QMessageBox>
#include <QWidget>

#include <memory>

#include "shell/session/prompt.h"

namespace malvexa::shell {

// A message box over parent's window, as a child of that window, enabled
// also while the window is busy.
std::unique_ptr<QMessageBox> MakeMessageBox(QMessageBox::Icon icon, const QString& title, const QString& text,
                                            QMessageBox::StandardButtons buttons, QWidget* parent);

class WidgetPrompt : public Prompt {
 public:
  explicit WidgetPrompt(QWidget* parent = nullptr) : parent_(parent) {}

  void set_parent(QWidget* parent) { parent_ = parent; }

  void Inform(std::string_view text) override;
  void Warn(std::string_view text) override;
  Answer Ask(std::string_view question, Buttons buttons) override;

 private:
  QWidget* parent_;
  ConsolePrompt console_;
};

}  // namespace malvexa::shell
