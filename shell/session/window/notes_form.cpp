/*
 * Shows the session's notes in a text editor and hands them back to the session when the window
 * closes. A failure to read or write them is told through the session's prompt instead of being
 * thrown. The form keeps a reference to the session, which must outlive it.
 */
#include "shell/session/window/notes_form.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QVBoxLayout>

#include <exception>
#include "platform/qt/window_text.h"

namespace malvexa::shell {

TNotesForm::TNotesForm(Session& session, QWidget* parent)
    : QWidget(parent, Qt::Window), session_(session), memo_(new QPlainTextEdit(this)) {
  setObjectName(QStringLiteral("TNotesForm"));
  memo_->setObjectName(QStringLiteral("Memo"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(memo_);
  resize(480, 320);
}

void TNotesForm::LoadNotes() {
  setWindowTitle(QStringLiteral("Notes for ") + QString::fromStdString(session_.SessionFile));
  try {
    SetText(session_.ReadNotes());
  } catch (const std::exception& e) {
    memo_->clear();
    session_.prompt.Warn(e.what());
  }
}

void TNotesForm::FormActivate() {
  // Text typed into an open window is not thrown away for the file's.
  if (!isVisible()) LoadNotes();
  // A minimised window still counts as visible, so its typed text was kept above and the window is
  // only restored here.
  showNormal();
  raise();
  activateWindow();
}

void TNotesForm::Clear() {
  memo_->clear();
  setWindowTitle(QStringLiteral("Notes for ") + QString::fromStdString(session_.SessionFile));
}

std::string TNotesForm::Text() const { return ToFileText(memo_->toPlainText()); }

void TNotesForm::SetText(const std::string& text) { memo_->setPlainText(FromFileText(text)); }

void TNotesForm::closeEvent(QCloseEvent* event) {
  try {
    session_.WriteNotes(Text());
  } catch (const std::exception& e) {
    session_.prompt.Warn(e.what());
  }
  // Reached after a failed write too, so the window closes either way once the warning is given.
  event->accept();
}

}  // namespace malvexa::shell
