// "Specifications for simulation": the statistics a simulation of the Tavro
// project can produce, which of them are included, the default number of
// simulations and whether the statistics of the model parameters are
// included. OK rewrites the project's simulation specification and runs
// tavro04 on it.
#pragma once

#include <QDialog>

#include <string>

#include "shell/controls/sort_grid.h"
#include "shell/session/window/shell_window.h"

class QCheckBox;
class QSpinBox;

namespace malvexa::shell {

class TFtavro_sim : public QDialog {
 public:
  explicit TFtavro_sim(ShellWindow& window, QWidget* parent = nullptr);

  // Reads the project's simulation specification into the grid and the
  // options; a failure is told and leaves what was read shown. exec() runs
  // it before the dialog shows.
  void FormActivate();
  int exec() override;

  // Writes the shown settings and runs tavro04. From the OK button the
  // dialog then closes; from the label of the number of iterations it stays
  // open. False when the file could not be written (the user has been told;
  // the file stays as it was and tavro04 does not run).
  bool BOKClick(bool close = true);

  // Check boxes are column 0 below the header.
  static void CbSgGetCellFormat(int col, int row, TFormatOptions& format, bool& check_box);

 private:
  // The grid at least as wide as its columns.
  void FitGridWidth();

  ShellWindow& window_;
  std::string ProjectFile;
  int statistic_count_ = 0;  // the rows read; the grid keeps one row even without statistics

  TSortGrid* CbSg = nullptr;
  QSpinBox* SEIterations = nullptr;
  QCheckBox* cbInclude = nullptr;
};

}  // namespace malvexa::shell
