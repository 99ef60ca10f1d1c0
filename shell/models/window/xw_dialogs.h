// The two dialogs of the XW page: "XW Select file" chooses the data file or
// the structural-zero file among the session's networks or anywhere on disk;
// "XW Specify" holds the simulation settings. Both store into the model
// step's edited copy.
#pragma once

#include <QDialog>

#include <string>

#include "shell/session/window/shell_window.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace malvexa::shell {

class TXWSelectFile : public QDialog {
 public:
  explicit TXWSelectFile(ShellWindow& window, QWidget* parent = nullptr);

  // 1 the data file, 2 the structural-zero file (the page's XWFileMode()).
  void setMode(int mode) { FileMode = mode; }

  // Lists the session's networks, none selected; exec() runs it first.
  void FormActivate();
  int exec() override;
  void RBXWSelFileMalVexaClick();
  void RBXWSelFileCustomClick();
  void BSelectFileClick();
  // Sets the chosen file on the model step and closes with OK; "No file
  // selected" keeps the dialog open.
  void BOKClick();

  int FileMode = 1;
  // The file last chosen with "Select", kept from one opening to the next.
  std::string ChosenFile;

 private:
  ShellWindow& window_;
  QRadioButton* RBXWSelFileMalVexa = nullptr;
  QRadioButton* RBXWSelFileCustom = nullptr;
  QComboBox* CBMalVexaFile = nullptr;
  QLineEdit* ESelectedFile = nullptr;
  QPushButton* BSelectFile = nullptr;
};

class TXWSpecify : public QDialog {
 public:
  explicit TXWSpecify(ShellWindow& window, QWidget* parent = nullptr);

  // Shows the applied settings; exec() runs it first.
  void FormActivate();
  int exec() override;
  void SpNumlChange();
  void CBNumlClick();
  void BWeightFileSelectClick();
  // Stores into the edited copy, enables Apply and closes with OK; "No
  // weightfile selected" keeps the dialog open.
  void BOKClick();

  std::string ChosenWeightFile;

 private:
  ShellWindow& window_;
  QSpinBox* SpNrun = nullptr;
  QSpinBox* SpNuml = nullptr;
  QLabel* LTriad = nullptr;
  QComboBox* CBSimAlgorithm = nullptr;
  QCheckBox* CBNuml = nullptr;
  QLineEdit* EWeightFile = nullptr;
  QPushButton* BWeightFileSelect = nullptr;
};

}  // namespace malvexa::shell
