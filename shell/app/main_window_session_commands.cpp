// The session commands of the main window: New, Open, Save and Save As,
// with their questions about unapplied edits and unsaved changes.
#include "shell/app/main_window_parts.h"

namespace malvexa::shell {
using namespace main_window_parts;

bool TMainForm::AskApplyBeforeFileCommand() {
  if (!ApplyEnabled()) return true;
  switch (prompt_.Ask(kApplyQuestion, Buttons::kYesNoCancel)) {
    case Answer::kCancel: return false;
    case Answer::kYes: BApplyClick(); return true;
    case Answer::kNo: return true;
  }
  return true;
}

bool TMainForm::ConfirmLeaveSession() {
  // Declined edits go only once the session is really left: a Cancel to the
  // save question keeps the window as it was, edits and Apply included.
  bool edits_declined = false;
  if (ApplyEnabled() && ShownPage() != StepPageKind::kNew) {
    if (prompt_.Ask(kApplyQuestion, Buttons::kYesNo) == Answer::kYes) {
      session_.SessionChanged = true;
      BApplyClick();
      // Edits that fail their checks keep the session open, with the message.
      if (!apply_ok_) return false;
    } else {
      edits_declined = true;
    }
  }
  const auto drop_declined_edits = [&] {
    if (edits_declined) BCancel1Click();
  };
  if (!session_.SessionChanged) {
    drop_declined_edits();
    return true;
  }
  switch (prompt_.Ask(kSaveQuestion, Buttons::kYesNoCancel)) {
    case Answer::kCancel: return false;
    case Answer::kNo:
      drop_declined_edits();
      return true;
    case Answer::kYes:
      // The applied changes are saved, not the declined edits.
      drop_declined_edits();
      SaveSession1Click();
      // A save that was cancelled or failed keeps the session.
      return !session_.SessionChanged;
  }
  return false;
}

void TMainForm::SetCaption() { setWindowTitle(QStringLiteral("Malvexa - ") + Q(session_.SessionFile)); }

void TMainForm::ResetSession() {
  session_.InitialiseSteps();
  REOutput->clear();
  last_output_file_.clear();
  qDeleteAll(fixed_[17]->takeChildren());
  BCancel1Click();
  fixed_[0]->setExpanded(false);
  session_.SessionFile = kUntitled;
  session_.SessionChanged = false;
  SetCaption();
  notes_->Clear();
  for (QPushButton* b : {BExamine, BViewRecoded, BNotes}) b->setEnabled(true);
  session_.StepPage = 1;
  previous_step_button_ = current_step_button_;
  current_step_button_ = step_buttons_[0];
  for (QAction* button : step_buttons_) button->setChecked(button == current_step_button_);
  ShowPage(StepPageKind::kData);
  BHelp->setProperty(kHelpContext, 310);
  RebuildFileMenus();
}

void TMainForm::Clear1Click() {
  if (!ConfirmLeaveSession()) return;
  ResetSession();
}

bool TMainForm::OpenSessionFile(const std::string& file_name) {
  // What was open stays when the file cannot be read: the applied session,
  // its notes and its results.
  const SessionState before = session_.State();
  const QString results_before = REOutput->toPlainText();
  const std::string output_before = last_output_file_;
  const std::string notes_before = notes_->Text();
  const bool was_new_page = ShownPage() == StepPageKind::kNew;
  ResetSession();
  // A relative name means the current directory, which the session's own
  // directory replaces as the data directory.
  std::error_code ec;
  const fs::path full = fs::absolute(file_name, ec);
  const std::string name = ec ? file_name : full.lexically_normal().string();
  try {
    BusyGuard busy(this);
    session_.OpenSessionFile(name);
  } catch (const std::exception& e) {
    // Half a session would overwrite the whole one at the next save: the
    // session open before comes back.
    const std::string reason = e.what();
    ResetSession();
    // From the New page no session was open: a new one, as New gives.
    if (was_new_page) {
      prompt_.Warn("The session " + name + " could not be read: " + reason);
      return false;
    }
    session_.Restore(before);
    SetCaption();
    notes_->SetText(notes_before);
    REOutput->setPlainText(results_before);
    last_output_file_ = output_before;
    OutPutStructure();
    RebuildFileMenus();
    prompt_.Warn("The session " + name + " could not be read: " + reason + "\nThe session " + before.SessionFile +
                 " stays open.");
    return false;
  }
  SetCaption();
  notes_->LoadNotes();
  const std::string output = DirectoryWithSeparator(name) + ProjectName(name) + ".out";
  if (Exists(output)) {
    try {
      LoadOutput(output);
    } catch (const std::exception& e) {
      prompt_.Warn(e.what());
    }
  }
  return true;
}

void TMainForm::Open1Click() {
  if (!ConfirmLeaveSession()) return;
  FileDialogOptions options = SessionDialog(session_.dirs, "Open session");
  options.must_exist = true;
  const std::optional<std::string> chosen = files_.OpenFileName(options);
  if (!chosen) return;
  if (!OpenSessionFile(*chosen)) return;
  Directories& dirs = session_.dirs;
  const std::string directory = DirectoryWithSeparator(*chosen);
  if (dirs.Snsdir == dirs.Tmpdir) dirs.Tmpdir = directory;
  dirs.Snsdir = directory;
  dirs.Tmpdir = EndingWithSeparator(dirs.Tmpdir);
  dirs.DataDir = dirs.Snsdir;
  cddatadir(dirs, prompt_);
  BApply->setEnabled(false);
}

void TMainForm::SaveSession1Click() {
  if (session_.SessionFile == kUntitled) {
    SaveSessionAs();
    return;
  }
  if (ApplyEnabled() && prompt_.Ask(kApplyQuestion, Buttons::kYesNoCancel) == Answer::kYes) BApplyClick();
  {
    BusyGuard busy(this);
    session_.WriteSession(notes_->Text());
  }
  SetCaption();
  session_.dirs.LastUsed = session_.SessionFile;
  session_.SessionChanged = false;
  BApply->setEnabled(false);
  cddatadir(session_.dirs, prompt_);
}

void TMainForm::SaveAs1Click() { SaveSessionAs(); }

bool TMainForm::SaveSessionAs() {
  // Apply of a session still untitled asks for a name itself: one dialog.
  if (saving_as_) return false;
  FlagScope saving(saving_as_);
  if (ApplyEnabled() && prompt_.Ask(kApplyQuestion, Buttons::kYesNoCancel) == Answer::kYes) BApplyClick();
  for (;;) {
    FileDialogOptions options = SessionDialog(session_.dirs, "Save session as");
    // The session folder set under Directories, not the folder of the session open now.
    options.file_name = FileNamePart(session_.SessionFile);
    options.confirm_overwrite = true;
    const std::optional<std::string> chosen = files_.SaveFileName(options);
    if (!chosen) return false;
    try {
      BusyGuard busy(this);
      if (!session_.SaveAs(*chosen, notes_->Text())) continue;
    } catch (const std::exception& e) {
      prompt_.Warn(e.what());
      SetCaption();
      return false;
    }
    SetCaption();
    notes_->setWindowTitle(QStringLiteral("Notes for ") + Q(session_.SessionFile));
    BApply->setEnabled(false);
    return true;
  }
}

}  // namespace malvexa::shell
