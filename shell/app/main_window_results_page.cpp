// The Results page of the main window: the report of the last run, its
// section tree, and the page's print, save, details and full-report buttons.
#include "shell/app/main_window_parts.h"

#include <QAbstractTextDocumentLayout>

namespace malvexa::shell {
using namespace main_window_parts;

void TMainForm::BuildResultsPage() {
  results_page_ = new QWidget;
  results_page_->setObjectName(QStringLiteral("TSResults"));
  LResultsModel = new QLabel(QStringLiteral("Model: "));
  LResultsModel->setObjectName(QStringLiteral("LModel"));
  REOutput = new QTextEdit;
  REOutput->setObjectName(QStringLiteral("REOutput"));
  REOutput->setReadOnly(true);
  REOutput->setLineWrapMode(QTextEdit::NoWrap);
  REOutput->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  auto* print = new QPushButton(QStringLiteral("&Print..."));
  print->setObjectName(QStringLiteral("BPrint"));
  auto* save = new QPushButton(QStringLiteral("&Save..."));
  save->setObjectName(QStringLiteral("BSave"));
  BDetails = new QPushButton(QStringLiteral("&Details..."));
  BDetails->setObjectName(QStringLiteral("BDetails"));
  BDetails->setEnabled(false);
  connect(print, &QPushButton::clicked, this, [this] { Guarded([&] { BPrintClick(); }); });
  connect(save, &QPushButton::clicked, this, [this] { Guarded([&] { BSaveClick(); }); });
  connect(BDetails, &QPushButton::clicked, this, [this] { Guarded([&] { BDetailsClick(); }); });
  auto* full = new QPushButton(QStringLiteral("&Full report"));
  full->setObjectName(QStringLiteral("BFull"));
  connect(full, &QPushButton::clicked, this, [this] { Guarded([&] { BFullClick(); }); });
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(print);
  buttons->addWidget(save);
  buttons->addWidget(BDetails);
  buttons->addWidget(full);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(results_page_);
  layout->addWidget(LResultsModel);
  layout->addWidget(REOutput, 1);
  layout->addLayout(buttons);
}

std::string TMainForm::ChangedExtension(const std::string& extension) const {
  const std::string& name = session_.SessionFile;
  const std::size_t name_start = name.find_last_of("\\/:");
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || (name_start != std::string::npos && dot < name_start)) return name + extension;
  return name.substr(0, dot) + extension;
}

void TMainForm::LoadOutput(const std::string& file_name) {
  std::string bytes;
  if (const int result = platform::ReadFileBytes(file_name, bytes); result != platform::kIoOk) {
    throw platform::IoError(result, file_name, 0, "Cannot read " + file_name);
  }
  QString text = FromFileText(bytes);
  text.remove(QLatin1Char('\r'));
  REOutput->setPlainText(text);
  last_output_file_ = file_name;
  OutPutStructure();
}

void TMainForm::OutPutStructure() {
  BusyGuard busy(this);
  TMain->setUpdatesEnabled(false);
  qDeleteAll(fixed_[17]->takeChildren());
  // One byte per character, so the positions found in the bytes are the
  // view's positions.
  const std::string text = ToWindowsText(REOutput->toPlainText());
  std::vector<shell::HeadingNode> headings = shell::OutPutStructure(text);
  shell::LabelEstimationResults(text, headings);
  AddHeadingNodes(TMain, fixed_[17], headings);
  TMain->setUpdatesEnabled(true);
}

void TMainForm::ShowReport(const std::string& file_name) {
  LoadOutput(file_name);
  StepClick(StepPageKind::kResults);
}

void TMainForm::ShowReportAt(const std::string& file_name, int line) {
  LoadOutput(file_name);
  StepClick(StepPageKind::kResults);
  // The page shows the session's report; this one may be another file.
  if (last_output_file_ != file_name) LoadOutput(file_name);
  const QTextBlock block = REOutput->document()->findBlockByNumber(std::max(line, 0));
  if (block.isValid()) ShowTextAt(block.position(), true);
}

namespace {

// The first section node, in the order of the text, at or after position.
QTreeWidgetItem* FirstHeadingFrom(QTreeWidgetItem* parent, int position) {
  for (int k = 0; k < parent->childCount(); ++k) {
    QTreeWidgetItem* child = parent->child(k);
    if (child->data(0, kHeadingPositionRole).toInt() >= position) return child;
    if (QTreeWidgetItem* below = FirstHeadingFrom(child, position)) return below;
  }
  return nullptr;
}

}  // namespace

void TMainForm::ShowTextAt(int position, bool select) {
  QTextDocument* document = REOutput->document();
  const QTextBlock block = document->findBlock(std::clamp(position, 0, document->characterCount() - 1));
  if (!block.isValid()) return;
  QTextBlock top = block;
  for (int k = 0; select && k < 3 && top.previous().isValid(); ++k) top = top.previous();
  QTextCursor cursor(block);
  REOutput->setTextCursor(cursor);
  // The line at the top of the view (as far as the text reaches below it).
  const QRectF place = document->documentLayout()->blockBoundingRect(top);
  REOutput->verticalScrollBar()->setValue(static_cast<int>(place.top()));
  if (select) {
    // Selected from its end back to its start: the view keeps the start of
    // the line in sight, not its end far to the right.
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.setPosition(block.position(), QTextCursor::KeepAnchor);
  }
  REOutput->setTextCursor(cursor);
  REOutput->ensureCursorVisible();
  REOutput->horizontalScrollBar()->setValue(0);
  // The tree shows the heading the view stands at, where the user goes on from.
  if (QTreeWidgetItem* heading = FirstHeadingFrom(fixed_[17], block.position())) TMain->setCurrentItem(heading);
}

bool TMainForm::ResultsHaveText() const { return !REOutput->document()->isEmpty(); }

void TMainForm::ShowResultsPage() { StepClick(StepPageKind::kResults); }

void TMainForm::BPrintClick() {
  if (UnattendedPlatform()) return;
  QPrinter printer;
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() != QDialog::Accepted) return;
  printer.setDocName(QStringLiteral("Results of ") + Q(last_output_file_));
  // A tenth of the page on every side.
  printer.setFullPage(true);
  const QRectF page = printer.pageLayout().fullRect(QPageLayout::Millimeter);
  printer.setPageMargins(
      QMarginsF(page.width() / 10, page.height() / 10, page.width() / 10, page.height() / 10), QPageLayout::Millimeter);
  BusyGuard busy(this);
  REOutput->print(&printer);
}

void TMainForm::BSaveClick() {
  FileDialogOptions options;
  options.caption = "Save output";
  options.directory = session_.dirs.DataDir;
  options.filter = "Output files|*.out|All files|*.*";
  options.default_extension = "out";
  options.confirm_overwrite = true;
  const std::optional<std::string> chosen = files_.SaveFileName(options);
  if (!chosen) return;
  BusyGuard busy(this);
  platform::TextFile file(*chosen);
  file.RewriteAtomically();
  // The view's lines: a final line end starts no further line.
  QStringList lines = REOutput->toPlainText().split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  for (const QString& line : lines) file.WriteLn(ToFileText(line));
  file.Close();
}

void TMainForm::BDetailsClick() {
  const std::string details = ChangedExtension(".pqr");
  if (!Exists(details)) {
    prompt_.Warn("File does not exist");
    return;
  }
  if (!open_url || !open_url(QUrl::fromLocalFile(Q(fs::absolute(details).string())))) {
    prompt_.Warn("No text editor could be started to show " + details);
  }
}

void TMainForm::BFullClick() {
  const std::string& name = session_.SessionFile;
  const std::size_t name_start = name.find_last_of("\\/:");
  const std::string directory = name_start == std::string::npos ? "" : name.substr(0, name_start + 1);
  const std::string report = directory + ProjectName(name) + ".out";
  if (!Exists(report)) {
    prompt_.Warn("File does not exist: " + report);
    return;
  }
  if (!open_url || !open_url(QUrl::fromLocalFile(Q(fs::absolute(report).string())))) {
    prompt_.Warn("No text editor could be started to show " + report);
  }
}

}  // namespace malvexa::shell
