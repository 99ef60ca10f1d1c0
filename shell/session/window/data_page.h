// The Data page ("Data Definition"): the network grid, the actor attribute
// file chooser and its attribute grid. It shows the data step's edited copy
// and writes every change back into it; adding and checking files is the
// step's own work.
#pragma once

#include <functional>
#include <string>

#include <QWidget>

#include "shell/session/window/shell_window.h"

class QComboBox;
class QPushButton;
class QTableWidget;

namespace malvexa::shell {

class DataPage : public QWidget {
 public:
  explicit DataPage(ShellWindow& window, QWidget* parent = nullptr);

  // Fills the page from the step's edited copy.
  void ShowEdited();
  // Reads the page into the step's edited copy.
  void TakeEdits();

  // The handlers of the page's controls; each one tells the user what went
  // wrong in a message box and never lets an exception out.
  void BAddClick();
  void BRemoveClick();
  void BViewClick();
  void SGNetworksSetEditText(int row, int column);
  void BAddActfileClick();
  void BRemoveActfileClick();
  void BActViewClick();
  void SGActfilesSetEditText(int column);
  void CBActfilesChange(int index);
  void SGVarsSetEditText(int row, int column);

  // Opens a file in the desktop's editor for it; false when nothing could
  // open it. Tests put a recorder in its place.
  std::function<bool(const std::string& file_name)> open_file;

  // The list item of an actor attribute file: its title padded to 17
  // characters, then its file name.
  static std::string ActorfileItem(const std::string& title, const std::string& file_name);

 private:
  template <typename Handler>
  void Guarded(Handler&& handler);
  int CurrentActorfile() const;  // 1-based, 0 without files
  void ShowAttributes();
  void ViewFile(const std::string& file_name);

  ShellWindow& window_;
  bool filling_ = false;  // while the page is filled, its change handlers write nothing back

  QTableWidget* networks_grid_ = nullptr;    // SGNetworks
  QTableWidget* actorfile_grid_ = nullptr;   // SGActfiles
  QComboBox* actorfile_list_ = nullptr;      // CBActfiles
  QTableWidget* attributes_grid_ = nullptr;  // SGVars
};

}  // namespace malvexa::shell
