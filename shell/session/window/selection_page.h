// The Selection page: all actors, a range, a calculated variable or an
// attribute criterion. It shows the selection step's edited copy and writes
// every change back into it; the checks of Apply are the step's own.
#pragma once

#include <functional>
#include <string>

#include <QWidget>

#include "shell/session/window/shell_window.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace malvexa::shell {

class SelectionPage : public QWidget {
 public:
  explicit SelectionPage(ShellWindow& window, QWidget* parent = nullptr);
  ~SelectionPage() override;

  // Fills the page from the step's edited copy.
  void ShowEdited();
  // Reads the page into the step's edited copy.
  void TakeEdits();
  // Enables the controls of the edited kind of selection and disables the
  // others (the radio buttons stay enabled).
  void EnableControls();

  // The handlers of the page's controls. The exit handlers run when the
  // focus leaves their box for another control of the window; their
  // messages are shown once the focus change is over.
  void RAllClick();
  void ERangeChange();
  void ERangeOnExit();
  void BRangeClick();
  void CBCalcChange();
  void ECritCalcChange();
  void ECritAttribChange();
  void ECritCalcExit();
  void ECritAttribExit();
  void CBAFileChange();
  void CBAttrib3Change();

  // Opens the actor range window; set by that window's owner.
  std::function<void()> on_range_form_requested;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CriterionChange(QLineEdit* box);
  void CriterionExit(QLineEdit* box);
  void WarnLater(const std::string& text, QWidget* focus_back);

  ShellWindow& window_;
  bool filling_ = false;  // while the page is filled, its change handlers write nothing back

  QRadioButton* all_ = nullptr;        // RAll
  QRadioButton* by_range_ = nullptr;   // RRange
  QRadioButton* by_calc_ = nullptr;    // RCalc
  QRadioButton* by_attrib_ = nullptr;  // RAttrib
  QLineEdit* range_ = nullptr;         // ERange
  QPushButton* specify_ = nullptr;     // BRange
  QLabel* netfile_label_ = nullptr;
  QComboBox* netfile_ = nullptr;       // CBNetfile
  QLabel* calc_label_ = nullptr;
  QComboBox* calc_ = nullptr;          // CBCalc
  QLabel* crit_calc_label_ = nullptr;
  QLineEdit* crit_calc_ = nullptr;     // ECritCalc
  QLabel* afile_label_ = nullptr;
  QComboBox* afile_ = nullptr;         // CBAFile
  QLabel* attrib_label_ = nullptr;
  QComboBox* attrib_ = nullptr;        // CBAttrib3
  QLabel* crit_attrib_label_ = nullptr;
  QLineEdit* crit_attrib_ = nullptr;   // ECritAttrib
};

}  // namespace malvexa::shell
