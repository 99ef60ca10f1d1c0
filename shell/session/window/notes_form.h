// The notes window: free text kept beside the session file (".nts"). It
// shows the notes when activated and writes them when it is closed.
#pragma once

#include <QPlainTextEdit>
#include <QWidget>

#include <string>

#include "shell/session/session.h"

namespace malvexa::shell {

class TNotesForm : public QWidget {
 public:
  TNotesForm(Session& session, QWidget* parent = nullptr);

  // The caption "Notes for " + SessionFile and the notes file's text (empty
  // when there is none); a file that cannot be read is told.
  void FormActivate();
  // Takes the session's notes file (or none, after New) without showing the
  // window, so that a save writes the notes the session has.
  void LoadNotes();
  void Clear();

  std::string Text() const;
  void SetText(const std::string& text);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  Session& session_;
  QPlainTextEdit* memo_;
};

}  // namespace malvexa::shell
