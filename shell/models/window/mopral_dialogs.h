// The two dialogs of the Mopral page: "Advanced MOPRAL settings" (the
// concentration parameter and the search options) and "Identification of
// latent classes" (latent classes fixed by one vertex per class or by prior
// class probabilities of chosen vertices, the latter kept in the session's
// prior-probability file). Both edit the model step's edited copy.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "shell/models/mopral_priors.h"
#include "shell/session/window/shell_window.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QSpinBox;
class QTableWidget;

namespace malvexa::shell {

class TMopralAdv : public QDialog {
 public:
  explicit TMopralAdv(ShellWindow& window, QWidget* parent = nullptr);

  // Shows the edited settings; exec() runs it before the dialog shows.
  void FormActivate();
  int exec() override;
  // Stores the shown settings and closes with OK. A concentration that is
  // no integer is told, nothing is stored, and the dialog still closes with
  // OK (the page then takes its own controls as after any OK).
  void BOKClick();

 private:
  ShellWindow& window_;
  QLineEdit* EConc = nullptr;
  QCheckBox* CBSearch = nullptr;
  QCheckBox* CBColorings = nullptr;
  QCheckBox* CBProb = nullptr;
};

class TMopralIdf : public QDialog {
 public:
  explicit TMopralIdf(ShellWindow& window, QWidget* parent = nullptr);

  // The range of EVertices; the main window sets it from the page's
  // MopralVertexRange() before each opening.
  void SetVertexRange(int minimum, int maximum);

  // Shows the edited number of vertices and the grid of the chosen
  // identification (the prior-probability file when it exists); exec()
  // runs it before the dialog shows.
  void FormActivate();
  int exec() override;
  void EVerticesChange();
  // Empties every cell; the page asks for it when the identification kind
  // changes.
  void ProbClear();
  void BLoadClick();
  void BSaveClick();
  // Checks the grid; on success stores the number of vertices (and the
  // vertex numbers, or writes the prior-probability file) and closes with
  // OK. On a refusal the message is told and the dialog stays open.
  void BOKClick();

  int ClassCount = 0;

 private:
  bool ByVertex() const;
  QString Cell(int col, int row) const;
  void SetCell(int col, int row, const QString& text);
  void FixCells();
  // The grid's rows below the header, as rows of cells.
  std::vector<PriorRow> GridRows() const;
  void LoadRows(const std::vector<PriorRow>& rows);
  bool CheckVertexNumbers();
  bool CheckProbabilities();
  void Correction(int row, const PriorRow& corrected);

  ShellWindow& window_;
  QSpinBox* EVertices = nullptr;
  QGroupBox* GBIdfDef = nullptr;
  QTableWidget* SBProb = nullptr;
};

}  // namespace malvexa::shell
