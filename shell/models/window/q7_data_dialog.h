// "Q7 data specification": the session's networks and actor attribute files
// divided into groups for q7 (per group its digraphs, dyadic covariates and
// attribute files, and one attribute file for all groups). OK stores the
// groups in the model step's edited copy, applies and writes q7's input file;
// Cancel leaves the groups as they were when the dialog opened.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "shell/session/model_settings.h"
#include "shell/session/window/shell_window.h"

class QComboBox;
class QListWidget;
class QSpinBox;
class QTabBar;

namespace malvexa::shell {

class TFQ7_dsp : public QDialog {
 public:
  explicit TFQ7_dsp(ShellWindow& window, QWidget* parent = nullptr);

  // Fills the dialog from the data step's applied copy and the model step's
  // edited copy and notes the groups for Cancel; exec() runs it first.
  void FormActivate();
  int exec() override;
  // Cancel: the groups, their count and the all-groups file as they were.
  void reject() override;

  void EGroupCountChange();
  // The current tab's lists stored into its group, then the new tab shown.
  void SelectTab(int tab);
  void CBCovNetworksChange() { ResetAvailable(); }

  void BADigraphClick();
  void BACovClick();
  void BAAttribsClick();
  void BRDigraphClick();
  void BRCovClick();
  void BRAttribsClick();
  void ClearNetworkSelections();
  void ClearActorattributesSelections();
  void ResetAvailable();

  // OK: false when a check failed (the user has been told) and the dialog
  // stays open.
  bool BOKClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void StoreTab(int tab);
  void ShowTab(int tab);
  void MakeTabCurrent(int tab);

  ShellWindow& window_;
  bool filling_ = false;
  int shown_tab_ = 0;
  // What Cancel restores.
  std::vector<TQ7Group> groups_at_start_;
  int group_count_at_start_ = 1;
  std::string extra_file_at_start_;

  QSpinBox* EGroupCount = nullptr;
  QComboBox* CBCovNetworks = nullptr;
  QTabBar* tcGroups = nullptr;
  QListWidget* LBAvail = nullptr;
  QListWidget* LBDigraph = nullptr;
  QListWidget* LBCov = nullptr;
  QListWidget* LBAvailAttribFiles = nullptr;
  QListWidget* LBSelectedAttribFiles = nullptr;
};

}  // namespace malvexa::shell
