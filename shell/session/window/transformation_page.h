// The Transformation page: the network and actor attribute file grids, the
// attribute list and the missing-value box; its buttons open the recoding,
// missing-value and symmetry dialogs. It shows the step's edited copy, keeps
// the step's selection fields in line with its grids and list, and writes
// every change back into the edited copy.
#pragma once

#include <QString>
#include <QWidget>

#include <string>
#include <vector>

#include "shell/session/window/shell_window.h"
#include "shell/session/window/transformation_dialogs.h"

class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace malvexa::shell {

class TransformationPage : public QWidget {
 public:
  explicit TransformationPage(ShellWindow& window, QWidget* parent = nullptr);

  // Fills the page from the step's edited copy.
  void ShowEdited();
  // Reads the page into the step's edited copy: the selected rows and
  // attributes (the missing value is taken as it is typed).
  void TakeEdits();

  // The buttons: each opens its dialog modally on the selected rows.
  void BRecodeNClick();
  void BRecodeAClick();
  void BNetMissingsClick();
  void BSymmTransClick();

  Tst2rec& NetworkRecodingDialog() { return *recode_networks_; }
  Tst2RecAct& AttributeRecodingDialog() { return *recode_attributes_; }
  TMissings& MissingsDialog() { return *missings_dialog_; }
  Tst2SymmTr& SymmetryDialog() { return *symmetry_dialog_; }

 private:
  // The grids' and the list's selection into the step's selection fields.
  void TakeSelection();
  // A click in either grid.
  void SGNetworks2Click();
  // A click in the attribute list: the box shows the focused attribute's
  // missing value, which (as a change of the box) the selected attributes
  // then take.
  void LBAttribClick();
  // Every change of the box's text: a number is stored for the selected
  // attributes, a number being typed is kept, any other keystroke undone.
  void EActorMissingChange();
  // Leaving the box: a text that did not become a number is refused with
  // its reason and the box shows the stored value again.
  void EActorMissingExit();
  void SetMissingBox(const QString& text, int caret);
  // Opens a dialog on the selection as it is now.
  template <typename Dialog>
  void OpenModal(Dialog& dialog);
  std::vector<std::string> SelectedAttributeMissings() const;

  ShellWindow& window_;
  QTableWidget* networks_;
  QTableWidget* actor_files_;
  QListWidget* attributes_;
  QLineEdit* actor_missing_;
  QPushButton* symmetry_;
  QPushButton* recode_networks_button_;
  QPushButton* network_missings_;
  QPushButton* recode_attributes_button_;
  Tst2rec* recode_networks_;
  Tst2RecAct* recode_attributes_;
  TMissings* missings_dialog_;
  Tst2SymmTr* symmetry_dialog_;
  // Set while the page fills its controls: their change handlers then do
  // not write back.
  bool filling_ = false;
  // Set while the box is given the stored value back.
  bool resetting_box_ = false;
  // The box's last text that was a number or a number being typed.
  QString accepted_missing_;
};

}  // namespace malvexa::shell
