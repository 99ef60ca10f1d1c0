// The examination window ("Examination Result"): Examine's report with a
// heading tree of its own; a click on a heading selects it in the report.
#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "shell/models/exports.h"
#include "shell/models/results_tree.h"
#include "shell/session/window/shell_window.h"

class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class QUrl;

namespace malvexa::shell {

// Text position of a heading node, kept in the node's data.
inline constexpr int kHeadingPositionRole = Qt::UserRole;

// Adds the heading nodes below parent (depth 1: parent's children); the
// nodes of depth 0 go to the top level of tree. Each node keeps the position
// of its "@" under kHeadingPositionRole.
void AddHeadingNodes(QTreeWidget* tree, QTreeWidgetItem* parent, const std::vector<HeadingNode>& nodes);

class TExaminationForm : public QWidget {
 public:
  explicit TExaminationForm(ShellWindow& window, QWidget* parent = nullptr);

  // Shows an examination: its report (when it was read) and its tree; the
  // window is shown and gets the focus.
  void ShowExamination(const ExaminationResult& examination);
  void SetExamFile(const std::string& full_name) { exam_file_ = full_name; }
  const std::string& ExamFile() const { return exam_file_; }
  // The tree rebuilt from the report in the text view.
  void BuildExamTree();
  // A click on a heading node: the heading and title lines selected.
  void findNode(QTreeWidgetItem* item);
  void BSaveClick();
  void BPrintClick();
  void BFullClick();

  QTreeWidgetItem* ResultsNode() const { return results_node_; }

  QTreeWidget* resultBrowse = nullptr;
  QPlainTextEdit* resultSheet = nullptr;
  QPushButton* BSave = nullptr;
  QPushButton* BPrint = nullptr;
  QPushButton* BFull = nullptr;
  QPushButton* BHelp = nullptr;
  // Opens the report with the desktop's text editor; tests stand in.
  std::function<bool(const QUrl&)> open_url;
  // The print dialog: false when cancelled; tests stand in.
  std::function<bool(QPrinter&)> print_dialog;

 private:
  template <class F>
  void Guarded(F&& handler);

  ShellWindow& window_;
  QTreeWidgetItem* results_node_ = nullptr;
  std::string exam_file_;
};

// The printer's margins: a tenth of the page on every side.
void SetTenthMargins(QPrinter& printer);

}  // namespace malvexa::shell
