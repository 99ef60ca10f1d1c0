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
  // A box whose parent is disabled (a busy window, the session being read)
  // would be disabled too, and one of a window not shown yet (a session
  // opened at start-up) would go where Qt puts it: such a box stands on its
  // own, over the window all the same, not in the middle of the screen.
  const bool own = parent && parent->isEnabled() && parent->isVisible();
  auto box = std::make_unique<QMessageBox>(icon, title, text, buttons, own ? parent : nullptr);
  if (parent && !own) {
    box->adjustSize();
    const QRect over = parent->window()->frameGeometry();
    box->move(over.center() - QPoint(box->width() / 2, box->height() / 2));
  }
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
