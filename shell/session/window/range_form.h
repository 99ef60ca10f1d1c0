// The actor range window (TRangeForm, "Select Range"): the actors of a range
// selection are picked by clicking numbered buttons beside a drawn network of
// the session; the pairs among the chosen actors are highlighted. On OK the
// choice becomes the range text of the selection step's edited copy.
#pragma once

#include <string>
#include <vector>

#include <QDialog>
#include <QString>

#include "shell/session/window/shell_window.h"

class QComboBox;
class QPushButton;
class QScrollArea;

namespace malvexa::shell {

class MatrixPicture;

// The actors that a range text names, ascending, each once; a single number
// is a part on its own, a-b names a .. b (nothing when b < a). Numbers
// outside 1 .. 1000 name no actor of a session and are passed over. Throws
// ConversionError for a part that does not read as whole numbers.
std::vector<int> ReadRangeSelection(const std::string& range_text);
// Runs of two or more consecutive numbers as "first - last", other numbers
// alone, joined with ",": 1, 2, 3, 5 gives "1 - 3,5".
std::string RangeTextOf(const std::vector<int>& selection);

class TRangeForm : public QDialog {
 public:
  explicit TRangeForm(ShellWindow& window, QWidget* parent = nullptr);
  ~TRangeForm() override;

  // The Selection page's "Specify..." button: loads the window, shows it
  // modally, and on OK writes the range text. Throws when a network file or
  // the edited range text cannot be read; nothing is shown then.
  void Execute();

  // On show: the selection from the edited range text, the network list,
  // the first network drawn.
  void FormActivate();
  // A row or column button: the actor is deselected when selected, else
  // selected.
  void buttonClick(int actor);
  // The network list's choice (from 0): that network is drawn, the
  // selection kept.
  void selectNetworkChange(int index);
  // Writes the range text into the selection step's edited copy and the
  // Selection page, enables Apply and closes with OK.
  void BOKClick();

  const std::vector<int>& Selection() const { return selection_; }
  bool isSelected(int actor) const;
  // The drawn network: its number of actors, a cell's text (row and column
  // from 1) and whether the cell is highlighted.
  int ActorCount() const { return n_; }
  QString CellText(int row, int column) const;
  bool Highlighted(int row, int column) const;
  int ButtonCount() const { return static_cast<int>(buttons_.size()); }

 private:
  void drawNetwork(int network);  // from 1
  void selectValue(int actor);
  void unselectValue(int actor);
  void Release();
  void Repaint();

  ShellWindow& window_;
  int network_ = 0;  // from 1
  int n_ = 0;
  // The displayed values, [r * n + c] from 0; a cell that no word filled
  // stays empty.
  std::vector<double> values_;
  std::vector<char> filled_;
  std::vector<int> selection_;  // ascending

  QComboBox* networks_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  std::vector<QPushButton*> buttons_;
  MatrixPicture* picture_ = nullptr;
};

}  // namespace malvexa::shell
