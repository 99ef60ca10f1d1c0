// The dialog in which the user types new parameter values during an
// estimation: one row per parameter, its label and its value as text. The
// dialog only shows and takes back the texts; what they mean is decided by
// the stochastic approximation.
#pragma once

#include <QDialog>

#include <string>
#include <utility>
#include <vector>

class QGroupBox;
class QPushButton;
class QTableWidget;

namespace malvexa {

class TThetaForm : public QDialog {
 public:
  explicit TThetaForm(QWidget* parent = nullptr);

  // The grid's rows and height and the group box's height for the number of
  // parameters of the run.
  void ApplyLayout(int rows, int gridHeight, int groupHeight);
  // Fills the grid with (label, value text) rows and shows the dialog
  // modally. OK: true, with the value texts as the user left them; Cancel
  // (or a close): false, rows unchanged.
  bool Edit(std::vector<std::pair<std::string, std::string>>& rows);

 private:
  QGroupBox* GBTheta;
  QTableWidget* SGtheta;
  QPushButton* BOK;
  QPushButton* BCancel;
};

}  // namespace malvexa
