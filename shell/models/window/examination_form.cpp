/*
 * Shows an examination report as plain text beside a tree of its headings, and lets the user save,
 * print or open it. The text view is the source for nearly everything: the tree is built from its
 * text, a clicked heading is looked up in it, and saving and printing use it. Only opening the
 * full report goes to the file on disk. The tree has to be rebuilt whenever the text changes,
 * since its nodes hold positions in that text.
 */
#include "shell/models/window/examination_form.h"

#include <QDesktopServices>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPageLayout>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSplitter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>

#include "platform/qt/window_text.h"
#include "platform/text_file.h"

namespace malvexa::shell {

// For depths 1, 2, 2, 1 under parent P: A goes below P, B and C both below A, and D below P again.
// The list of last nodes grows from {P} to {P, A} and {P, A, B}, then becomes {P, A, C} and
// finally {P, D}.
void AddHeadingNodes(QTreeWidget* tree, QTreeWidgetItem* parent, const std::vector<HeadingNode>& nodes) {
  // The last node placed at each depth (parent, then each top-level
  // heading, at depth 0): a node's parent is the last one placed one level
  // above it.
  std::vector<QTreeWidgetItem*> last_at_depth{parent};
  for (const HeadingNode& node : nodes) {
    QTreeWidgetItem* item = nullptr;
    const QStringList text{FromWindowsText(node.title)};
    if (node.depth <= 0) {
      item = new QTreeWidgetItem(tree, text);
      // A top-level heading takes the place of the given parent, so the depth 1 nodes after it go
      // below the heading and no longer below parent.
      last_at_depth.assign(1, item);
    } else {
      const size_t depth = static_cast<size_t>(node.depth);
      QTreeWidgetItem* above = last_at_depth[std::min(depth - 1, last_at_depth.size() - 1)];
      item = new QTreeWidgetItem(above, text);
      // Entries at this depth and deeper belong to a branch that is now closed; dropping them
      // keeps later nodes from being attached there.
      last_at_depth.resize(depth);
      last_at_depth.push_back(item);
    }
    item->setData(0, kHeadingPositionRole, node.position);
    // A deep or long title is cut at the tree's edge; its tip shows it whole.
    item->setToolTip(0, text.front());
  }
}

// A page of 600 by 800 points gets 60 points left and right and 80 at top and bottom. The page is
// measured in points, so the margins must be set in points too.
void SetTenthMargins(QPrinter& printer) {
  const QSizeF page = printer.pageLayout().fullRectPoints().size();
  printer.setPageMargins(QMarginsF(page.width() * 0.1, page.height() * 0.1, page.width() * 0.1, page.height() * 0.1),
                         QPageLayout::Point);
}

TExaminationForm::TExaminationForm(ShellWindow& window, QWidget* parent) : QWidget(parent, Qt::Window), window_(window) {
  setWindowTitle(QStringLiteral("Examination Result"));
  resize(760, 540);
  auto* splitter = new QSplitter(this);
  resultBrowse = new QTreeWidget(splitter);
  resultBrowse->setHeaderHidden(true);
  // Made once and kept for the life of the window; rebuilding the tree clears around it.
  results_node_ = new QTreeWidgetItem(resultBrowse, QStringList{QStringLiteral("Results")});

  auto* panel = new QWidget(splitter);
  resultSheet = new QPlainTextEdit(panel);
  resultSheet->setReadOnly(true);
  resultSheet->setLineWrapMode(QPlainTextEdit::NoWrap);
  resultSheet->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  BSave = new QPushButton(QStringLiteral("&Save..."), panel);
  BPrint = new QPushButton(QStringLiteral("&Print..."), panel);
  BFull = new QPushButton(QStringLiteral("&Full report"), panel);
  BHelp = new QPushButton(QStringLiteral("Help"), panel);
  BHelp->setEnabled(false);  // no help file on this platform
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {BSave, BPrint, BFull, BHelp}) buttons->addWidget(b);
  buttons->addStretch();
  auto* panel_layout = new QVBoxLayout(panel);
  panel_layout->addWidget(resultSheet);
  panel_layout->addLayout(buttons);
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 3);
  splitter->setSizes({190, 570});
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(splitter);

  open_url = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  print_dialog = [this](QPrinter& printer) {
    QPrintDialog dialog(&printer, this);
    return dialog.exec() == QDialog::Accepted;
  };

  connect(resultBrowse, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { findNode(item); });
  connect(resultBrowse, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { findNode(item); });
  connect(BSave, &QPushButton::clicked, this, [this] { Guarded([this] { BSaveClick(); }); });
  connect(BPrint, &QPushButton::clicked, this, [this] { Guarded([this] { BPrintClick(); }); });
  connect(BFull, &QPushButton::clicked, this, [this] { Guarded([this] { BFullClick(); }); });
}

// Qt does not support exceptions leaving a slot, so the button handlers run through here and a
// failure becomes a warning.
template <class F>
void TExaminationForm::Guarded(F&& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    window_.prompt().Warn(e.what());
  }
}

void TExaminationForm::ShowExamination(const ExaminationResult& examination) {
  if (examination.loaded) {
    resultSheet->setPlainText(
        FromFileText(examination.text));
  }
  // Comes after the text is set, because the tree is built from the text view and not from the
  // examination. If no report was loaded, the earlier text stays and the tree follows that.
  BuildExamTree();
  SetExamFile(examination.report_file);
  show();
  raise();
  activateWindow();
  resultSheet->setFocus();
}

void TExaminationForm::BuildExamTree() {
  resultBrowse->setUpdatesEnabled(false);
  // Only "Results" stays: its children and the top-level headings beside it go.
  qDeleteAll(results_node_->takeChildren());
  // Runs backwards so that taking an item out does not shift those still to be visited. A taken
  // item belongs to the caller, hence the delete.
  for (int k = resultBrowse->topLevelItemCount() - 1; k >= 0; --k) {
    if (resultBrowse->topLevelItem(k) != results_node_) delete resultBrowse->takeTopLevelItem(k);
  }
  const std::string text = ToWindowsText(resultSheet->toPlainText());
  // The qualifier is needed: inside the class the member of the same name hides the free function.
  AddHeadingNodes(resultBrowse, results_node_, shell::BuildExamTree(text));
  resultBrowse->expandAll();
  resultBrowse->setUpdatesEnabled(true);
}

void TExaminationForm::findNode(QTreeWidgetItem* item) {
  // The "Results" node stands for no heading and carries no position.
  if (item == nullptr || item == results_node_) return;
  // The same conversion as when the tree was built, so that the stored position fits this text.
  const std::string text = ToWindowsText(resultSheet->toPlainText());
  const TextSelection selection = ExamHeadingSelection(text, item->data(0, kHeadingPositionRole).toInt());
  QTextCursor cursor(resultSheet->document());
  cursor.setPosition(selection.start);
  cursor.setPosition(selection.start + selection.length, QTextCursor::KeepAnchor);
  resultSheet->setTextCursor(cursor);
  resultSheet->ensureCursorVisible();
}

void TExaminationForm::BSaveClick() {
  FileDialogOptions options;
  options.default_extension = "exa";
  options.filter = "Examination files|*.exa|All files|*.*";
  options.confirm_overwrite = true;
  const std::optional<std::string> chosen = window_.files().SaveFileName(options);
  if (!chosen) return;
  platform::TextFile out(*chosen);
  out.RewriteAtomically();
  // "a\nb\n" splits into "a", "b" and an empty piece, which is dropped so that no extra line is
  // written. An empty view gives a single empty piece, which is kept.
  QStringList lines = resultSheet->toPlainText().split(QLatin1Char('\n'));
  if (lines.size() > 1 && lines.back().isEmpty()) lines.pop_back();  // the last line's end
  for (const QString& line : lines) out.WriteLn(ToFileText(line));
  out.Close();
}

void TExaminationForm::BPrintClick() {
  QPrinter printer;
  if (!print_dialog(printer)) return;
  // Set after the dialog, as the user may have picked another paper size there and the margins are
  // a share of the page.
  SetTenthMargins(printer);
  printer.setDocName(QString::fromStdString("Results of " + exam_file_));
  resultSheet->print(&printer);
}

void TExaminationForm::BFullClick() {
  if (!open_url(QUrl::fromLocalFile(QString::fromStdString(exam_file_)))) {
    window_.prompt().Warn("Cannot open " + exam_file_ + " with the text editor");
  }
}

}  // namespace malvexa::shell
