#include "shell/session/window/widget_prompt.h"

#include "platform/qt/window_text.h"
#include "platform/qt/window_user_interface.h"

namespace malvexa::shell {
namespace {

// Messages name titles and texts of the project files.
QString Text(std::string_view text) { return FromFileText(text); }

}  // namespace

std::unique_ptr<QMessageBox> MakeMessageBox(QMessageBox::Icon icon, const QString& title, const QString& text,
                                            QMessageBox::StandardButtons buttons, QWidget* parent) {
  // The box belongs to the window whatever its state: Qt opens a dialog in
  // the middle of its parent's window, and a window manager keeps it over
  // that window. A window not shown yet (a session opened at start-up) has
  // its place already. A busy window (a session being read) is disabled, and
  // so would be its box, which is enabled again: the user must answer it.
  QWidget* window = parent ? parent->window() : nullptr;
  auto box = std::make_unique<QMessageBox>(icon, title, text, buttons, window);
  if (window && !window->isEnabled()) box->setEnabled(true);
  return box;
}

void WidgetPrompt::Inform(std::string_view text) {
  if (UnattendedPlatform()) return console_.Inform(text);
  MakeMessageBox(QMessageBox::Information, QStringLiteral("Malvexa"), Text(text), QMessageBox::Ok, parent_)->exec();
}

void WidgetPrompt::Warn(std::string_view text) {
  if (UnattendedPlatform()) return console_.Warn(text);
  MakeMessageBox(QMessageBox::Critical, QStringLiteral("Error"), Text(text), QMessageBox::Ok, parent_)->exec();
}

Answer WidgetPrompt::Ask(std::string_view question, Buttons buttons) {
  if (UnattendedPlatform()) return console_.Ask(question, buttons);
  const bool with_cancel = buttons == Buttons::kYesNoCancel;
  QMessageBox::StandardButtons offered = QMessageBox::Yes | QMessageBox::No;
  if (with_cancel) offered |= QMessageBox::Cancel;
  const std::unique_ptr<QMessageBox> box =
      MakeMessageBox(QMessageBox::Question, QStringLiteral("Confirm"), Text(question), offered, parent_);
  box->setDefaultButton(QMessageBox::Yes);
  box->setEscapeButton(with_cancel ? QMessageBox::Cancel : QMessageBox::No);
  switch (box->exec()) {
    case QMessageBox::Yes: return Answer::kYes;
    case QMessageBox::No: return Answer::kNo;
    default: return with_cancel ? Answer::kCancel : Answer::kNo;
  }
}

}  // namespace malvexa::shell
