// "TAVRO data specification": which of the session's networks and actor
// attribute files play which role in a Tavro project. OK stores the roles in
// the model step's edited copy, applies, writes the project's
// basic-information file and initialises the project with tavro01.
#pragma once

#include <QDialog>

#include "shell/models/tavro_project_copies.h"
#include "shell/session/window/shell_window.h"

class QLineEdit;
class QListWidget;
class QTableWidget;

namespace malvexa::shell {

class TFTavro_dsp : public QDialog {
 public:
  explicit TFTavro_dsp(ShellWindow& window, QWidget* parent = nullptr);

  // Fills the lists from the data step's applied copy and the model step's
  // edited copy; exec() runs it before the dialog shows.
  void FormActivate();
  int exec() override;

  // The ">>" and "<<" buttons: the selected titles move to the end of the
  // other list and stay selected there.
  void BADigraphClick();
  void BRDigraphClick();
  void BACovClick();
  void BRCovClick();
  void BSChCovClick();
  void BRChCovClick();
  void BSDepClick();
  void BDDepClick();
  void BSNonVaryClick();
  void BDNonVaryClick();
  void BSVaryClick();
  void BDVaryClick();
  void BSTimeFileClick();  // only one file, and only into an empty list
  void BDTimeFileClick();

  // Entering a list deselects every item of its family of lists.
  void ClearNetworkSelections();
  void ClearActorattributesSelections();

  // One name row per changing dyadic covariate variable: the count of
  // changing dyadic covariates divided by the number of periods.
  void UpdateNamesGrid();

  // OK: the checks, the roles stored, Apply, the basic-information file and
  // tavro01. False when the dialog stays open (a check failed or something
  // could not be done; the user has been told).
  bool BOKClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Move(QListWidget* from, QListWidget* to);
  void ClearFamilyOf(const QObject* list);
  // The networks of the roles read as the model programs take them, all of
  // one size; false after the message that says which file is wrong.
  bool CheckRoleNetworks(const Session& session);
  // A failed tavro01: the message that says so, with its words from its
  // standard error (or the error from its report), and the report shown at
  // that error.
  void ReportFailure(const Session& session, const std::string& project, const ProgramResult& result,
                     const KeptProjectFiles& kept);

  ShellWindow& window_;

  QListWidget* LBAvail = nullptr;
  QListWidget* LBDigraph = nullptr;
  QLineEdit* eAbout = nullptr;
  QListWidget* LBCov = nullptr;
  QListWidget* lbChCov = nullptr;
  QTableWidget* SGNames = nullptr;
  QListWidget* LBAvailAttribFiles = nullptr;
  QListWidget* LBDep = nullptr;
  QListWidget* LBNonVary = nullptr;
  QListWidget* LBVary = nullptr;
  QListWidget* LBTimesFile = nullptr;
};

}  // namespace malvexa::shell
