// The Tavro model specification dialogs: "TAVRO model specification" shows
// one tab per dependent variable with the effects of its objective and rate
// functions as check boxes, and a tab "Options" with the estimation options;
// "Advanced model specifications" edits fixing, testing, random effects,
// starting values and extra parameters of the current tab's effects. Their
// OK rewrites the model definition and runs tavro04 (the core:
// shell/models/tavro_model_definition.h).
#pragma once

#include <QDialog>

#include <functional>
#include <string>

#include "shell/models/tavro_model_definition.h"
#include "shell/session/window/shell_window.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabBar;
class QWidget;

namespace malvexa::shell {

class TSortGrid;

// The help topic of both dialogs.
inline constexpr int kTavroModelHelpContext = 432;

class TfmspAdv : public QDialog {
 public:
  explicit TfmspAdv(ShellWindow& window, QWidget* parent = nullptr);

  // Shows the effects of variable for d observations.
  void FormActivate(const tVariable& shown, int observations);
  // Stores the grids into variable and closes with OK; a start value that is
  // no number is told and the dialog stays open.
  void BOKClick();

  tVariable variable;  // the edited copy

  QLabel* lObjAdv = nullptr;
  QLabel* lRateAdv = nullptr;
  TSortGrid* sgObjAdv = nullptr;
  TSortGrid* sgRateAdv = nullptr;

 private:
  void sgObjAdvGetCellFormat(int col, int row, bool& check_box) const;
  void sgRateAdvGetCellFormat(int col, int row, bool& check_box) const;
  // Only the flags, start values and parameters are edited.
  bool EditableCell(const TSortGrid& grid, int col, int row) const;

  ShellWindow& window_;
  int observations_ = 2;
};

class TFtavro_msp : public QDialog {
 public:
  // Fills the option lists from the code lists in the program directory
  // (FormCreate); a missing list is told and its list stays empty.
  explicit TFtavro_msp(ShellWindow& window, QWidget* parent = nullptr);

  // Reads the model definition when ReloadRequested is set (which it then
  // clears) and shows the first tab. A definition that cannot be read is
  // told and the dialog closes.
  void FormActivate();
  void tcMOChange(int index);
  // Stores the controls of tab index into the objects; throws
  // ConversionError for a real option that is no number.
  void savetab(int index);
  // Writes the definition and runs tavro04; closes with OK when written.
  void BOKClick();
  void BAdvancedClick();

  // The number of observations: the applied digraphs of the model step.
  int Observations() const;

  std::string ProjectFile;
  TavroModelDefinition definition;  // Variables, counts and the option values
  int ShownTab = 0;
  bool ReloadRequested = false;
  // Runs the advanced dialog modally; tests answer it instead.
  std::function<int(TfmspAdv&)> exec_advanced = [](TfmspAdv& dialog) { return dialog.exec(); };

  QTabBar* tcMO = nullptr;
  QWidget* variable_panel = nullptr;
  QLabel* lObj = nullptr;
  QLabel* lRate = nullptr;
  TSortGrid* sgObj = nullptr;
  TSortGrid* sgRate = nullptr;
  QPushButton* BAdvanced = nullptr;
  QGroupBox* GOptions = nullptr;
  QComboBox* cEstMethod = nullptr;
  QComboBox* cModelType = nullptr;
  QComboBox* cDerivativeMethod = nullptr;
  QSpinBox* ESubphases = nullptr;
  QSpinBox* EPhase3 = nullptr;
  QSpinBox* eInterval = nullptr;
  QLineEdit* ESteps = nullptr;
  QLineEdit* eGainvalue = nullptr;
  QLineEdit* EActors = nullptr;
  QCheckBox* cbstandardized = nullptr;
  QRadioButton* rbNone = nullptr;
  QRadioButton* rbDefault = nullptr;
  QRadioButton* rbSpecified = nullptr;
  QCheckBox* cbRandomSeed = nullptr;
  QSpinBox* eRandomSeed = nullptr;
  QPushButton* BOK = nullptr;
  QPushButton* BCancel = nullptr;
  QPushButton* BHelp = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  // FormClose: the objects are released and the first tab comes next time.
  void done(int result) override;

 private:
  void FormCreate();
  void BuildOptions();
  bool IsOptionsTab(int index) const;
  // Fills the controls of tab index from the objects, without storing.
  void ShowTab(int index);
  void ShowOptions();
  void sgObjGetCellFormat(int col, int row, bool& check_box) const;
  void sgRateGetCellFormat(int col, int row, bool& check_box) const;
  void rbNoneClick();
  void rbDefaultClick();
  void rbSpecifiedClick();
  void cbRandomSeedClick();
  // Runs a handler; a failure is told and the dialog stays usable.
  void Guarded(const std::function<void()>& handler);

  ShellWindow& window_;
};

}  // namespace malvexa::shell
