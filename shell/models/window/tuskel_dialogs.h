// The settings dialogs of the Tuskel page's two methods: maximum likelihood
// estimation and Bayesian inference. Both edit the model step's edited copy.
#pragma once

#include <QDialog>

#include <string_view>

#include "shell/session/window/shell_window.h"

class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace malvexa::shell {

// A real written with "." as decimal separator and nothing else around it
// but blanks; false for anything else ("2,5", "abc", an infinite value).
bool TryStrToFloatPoint(std::string_view text, double& value);

class TSSpecifyLE : public QDialog {
 public:
  explicit TSSpecifyLE(ShellWindow& window, QWidget* parent = nullptr);

  void FormActivate();  // exec() runs it first
  int exec() override;
  // Stores the two numbers; a temperature that is no real is told
  // ("Temperature must be a real value") and keeps the dialog open.
  void BOKClick();

 private:
  ShellWindow& window_;
  QSpinBox* ENrOfUltrametrics = nullptr;
  QSpinBox* SSpecifyLEIterationsEditBox = nullptr;
  QLineEdit* eTemperature = nullptr;
};

class TSSpecifyBI : public QDialog {
 public:
  explicit TSSpecifyBI(ShellWindow& window, QWidget* parent = nullptr);

  void FormActive();  // exec() runs it first
  int exec() override;
  void BOKClick();

 private:
  ShellWindow& window_;
  QRadioButton* SSpecifyIURadioButtonHCS = nullptr;
  QRadioButton* SSpecifyIURadioButtonMLE = nullptr;
  QRadioButton* SSpecifyIURadioButtonRandom = nullptr;
  QRadioButton* SSpecifyBIOrderRadioButtonNO = nullptr;
  QRadioButton* SSpecifyBIOrderRadioButtonYES = nullptr;
  QSpinBox* SSpecifyBILBurnEditBox = nullptr;
  QSpinBox* SMaxValUltrametricEditBox = nullptr;
  QRadioButton* SSpecifyBIHeatRadioButtonNO = nullptr;
  QRadioButton* SSpecifyBIHeatRadioButtonYES = nullptr;
};

}  // namespace malvexa::shell
