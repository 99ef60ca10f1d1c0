#include "shell/session/window/widget_prompt.h"

#include <QMessageBox>

#include "platform/qt/window_text.h"
#include "platform/qt/window_user_interface.h"

namespace malvexa::shell {
namespace {

// Messages name titles and texts of the project files.
QString Text(std::string_view text) { return FromFileText(text); }

// A box whose parent is disabled (a busy window) would be disabled too: it
// then stands on its own.
QWidget* Owner(QWidget* parent) { return parent && parent->isEnabled() ? parent : nullptr; }

}  // namespace

void WidgetPrompt::Inform(std::string_view text) {
  if (UnattendedPlatform()) return console_.Inform(text);
  QMessageBox::information(Owner(parent_), QStringLiteral("Malvexa"), Text(text));
}

void WidgetPrompt::Warn(std::string_view text) {
  if (UnattendedPlatform()) return console_.Warn(text);
  QMessageBox::critical(Owner(parent_), QStringLiteral("Error"), Text(text));
}

Answer WidgetPrompt::Ask(std::string_view question, Buttons buttons) {
  if (UnattendedPlatform()) return console_.Ask(question, buttons);
  const bool with_cancel = buttons == Buttons::kYesNoCancel;
  QMessageBox::StandardButtons offered = QMessageBox::Yes | QMessageBox::No;
  if (with_cancel) offered |= QMessageBox::Cancel;
  QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), Text(question), offered, Owner(parent_));
  box.setDefaultButton(QMessageBox::Yes);
  box.setEscapeButton(with_cancel ? QMessageBox::Cancel : QMessageBox::No);
  switch (box.exec()) {
    case QMessageBox::Yes: return Answer::kYes;
    case QMessageBox::No: return Answer::kNo;
    default: return with_cancel ? Answer::kCancel : Answer::kNo;
  }
}

}  // namespace malvexa::shell
