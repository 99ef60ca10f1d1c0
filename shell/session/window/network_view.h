// The viewer of the transformed copy of one network or actor attribute file
// (TNetworkView): a small file drawn as a grid of numbered cells, a large one
// as text; it prints the copy and saves the transformed file under a name of
// the user's choice. Also the grid picture that the actor range window draws.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QColor>
#include <QDialog>
#include <QString>
#include <QWidget>

#include "shell/session/window/shell_window.h"

class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QScrollArea;

namespace malvexa::shell {

// The cells of a matrix, 25 by 25 pixels each, with grid lines and each
// cell's text centred. Only the exposed part is painted, so a large matrix
// costs no large picture.
class MatrixPicture : public QWidget {
 public:
  static constexpr int kCell = 25;

  MatrixPicture(int rows, int columns, QColor line_colour, QWidget* parent);

  // Row and column from 1.
  std::function<QString(int row, int column)> cell_text;
  std::function<bool(int row, int column)> highlighted;  // yellow when set and true

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int rows_;
  int columns_;
  QColor line_colour_;
};

// A row of numbered 25-pixel buttons down the left (vertical) or along the
// top, labelled 1 .. count, placed on parent from (x, y).
std::vector<QPushButton*> NumberButtons(QWidget* parent, int count, int x, int y, bool vertical);

class TNetworkView : public QDialog {
 public:
  enum Kind { kNetwork = 1, kActorfile = 2 };

  // Networks with more columns, and actor attribute files with more cells,
  // are shown as text.
  static constexpr int kLargestDrawnNetwork = 75;
  static constexpr int kLargestDrawnActorfile = 5625;

  explicit TNetworkView(ShellWindow& window, QWidget* parent = nullptr);
  ~TNetworkView() override;

  // The items of the View Networkfile and View Actorfile menus (index from
  // 0): "Apply changes?" when Apply is enabled (Cancel ends here), then
  // the transformed copies are written, the file's copy shown modally, and
  // the copies deleted again, also when showing failed.
  void viewNetworkfileClick(int index);
  void viewActorfileClick(int index);

  // Shows the copy of the source file modally, then releases the display.
  void ShowNetworkCopy(const std::string& path, const std::string& title);
  void ShowActorCopy(const std::string& path, const std::string& title);
  // Builds the display of the copy without showing it (ShowNetworkCopy and
  // ShowActorCopy start with it).
  void Load(Kind kind, const std::string& path, const std::string& title);

  // The print dialog, then Print on the printer it chose.
  void printButtonClick();
  // One print job: the heading lines, then the copy's words in a grid of
  // 50 printer units, as many pages as the matrix needs.
  void Print(QPrinter& printer);
  // The save dialog, then the transformed file written under the chosen name.
  void SaveAsClick();

  // The print dialog: true when the user confirmed; tests set it.
  std::function<bool(QPrinter&)> confirm_print;

  // What is shown now.
  bool ShowsText() const;
  QString Text() const;
  int ColumnCount() const { return columns_; }
  int RowCount() const { return static_cast<int>(lines_.size()); }
  int RowButtonCount() const { return static_cast<int>(row_buttons_.size()); }
  int ColumnButtonCount() const { return static_cast<int>(column_buttons_.size()); }
  QString CellText(int row, int column) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ViewClick(Kind kind, int index);
  void BuildText();
  void BuildGrid();
  void Release();
  void LayOut();

  ShellWindow& window_;
  Kind kind_ = kNetwork;
  std::string title_;
  std::string source_;
  std::string copy_;
  int columns_ = 0;
  // The copy's words, line by line.
  std::vector<std::vector<std::string>> lines_;

  QScrollArea* scroll_ = nullptr;
  QPlainTextEdit* text_ = nullptr;
  QPushButton* print_ = nullptr;
  QPushButton* save_ = nullptr;
  std::vector<QPushButton*> row_buttons_;
  std::vector<QPushButton*> column_buttons_;
  MatrixPicture* picture_ = nullptr;
};

}  // namespace malvexa::shell
