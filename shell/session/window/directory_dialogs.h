// The directory dialog "Directories" and its folder chooser "Select
// directory".
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QTreeView>

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "shell/session/prompt.h"
#include "shell/session/settings.h"

namespace malvexa::shell {

// "Select directory": a folder list and a drive list. OK makes the chosen
// folder the data directory.
class TSelDirForm : public QDialog {
 public:
  TSelDirForm(Directories& dirs, QWidget* parent = nullptr);

  void SetDirectory(const std::string& directory);
  std::string Directory() const;
  // Shows the dialog modally from directory; the chosen folder, or nothing.
  std::optional<std::string> Choose(const std::string& directory);

  void accept() override;
  void reject() override;

 private:
  Directories& dirs_;
  QFileSystemModel* model_;
  QTreeView* folders_;
  QLabel* path_;
  QComboBox* drives_;
};

class TDirForm : public QDialog {
 public:
  TDirForm(Directories& dirs, Prompt& prompt, QWidget* parent = nullptr);

  // The boxes from the directories and the temporary-follows-sessions flag.
  void FormActivate();
  int exec() override;
  void accept() override;  // OK: checks and takes the boxes

  // The folder chooser of the "..." buttons: the folder chosen from a start
  // directory, or nothing; tests put their own in its place.
  std::function<std::optional<std::string>(const std::string&)> choose_folder;

  enum Box { kSessions, kNetworks, kActors, kTemporary, kExports };
  QLineEdit* box(Box which) const { return boxes_[which]; }
  bool temporary_follows_sessions() const { return follows_; }

 private:
  void SessionsChanged(const QString& text);
  void TemporaryOrExportChanged();

  Directories& dirs_;
  Prompt& prompt_;
  std::array<QLineEdit*, 5> boxes_{};
  bool follows_ = false;
  TSelDirForm* chooser_ = nullptr;
};

}  // namespace malvexa::shell
