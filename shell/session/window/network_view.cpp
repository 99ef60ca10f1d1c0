/*
 * Shows one network or actor attribute file, as transformed for the session, in a modal dialog,
 * and prints or saves it. A view click settles pending edits, has the transformed copies written,
 * then loads the chosen copy into rows of words. Small matrices are drawn cell by cell with
 * numbered buttons along the edges; large ones become plain text. The two displays share the same
 * rows, whose column count comes from the first line of the file. Printing reads the copy from
 * disk again, so the copies must outlast the dialog; they are deleted once it closes.
 */
#include "shell/session/window/network_view.h"

#include <algorithm>
#include <exception>

#include <QDate>
#include <QFont>
#include <QFontDatabase>
#include <QLocale>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTime>

#include "platform/qt/window_text.h"
#include "platform/text_file.h"
#include "shell/session/shell_helpers.h"
#include "shell/session/transformed_copies.h"
#include "shell/session/window/busy_guard.h"

namespace malvexa::shell {
namespace {

QString Q(const std::string& text) { return FromFileText(text); }

// Splits a line at blanks and tabs. ExtractWord numbers words from 1, so the loop runs from 1 to
// count inclusive.
std::vector<std::string> Words(const std::string& line) {
  const SeparatorSet separators(" \t");
  std::vector<std::string> words;
  const int count = WordCount(line, separators);
  for (int k = 1; k <= count; ++k) words.push_back(ExtractWord(k, line, separators));
  return words;
}

// Deletes the transformed copies when the view is over, however it ends.
class CopiesGuard {
 public:
  // Holds a reference only, so the session must outlive the guard. Copying is disabled because a
  // second guard would delete the copies while the first still needs them.
  explicit CopiesGuard(Session& session) : session_(session) {}
  ~CopiesGuard() { deleteTempfiles(session_); }
  CopiesGuard(const CopiesGuard&) = delete;
  CopiesGuard& operator=(const CopiesGuard&) = delete;

 private:
  Session& session_;
};

// The printed layout is laid out in units of 1/300 inch, whatever the
// printer's resolution.
constexpr double kPrintUnitsPerInch = 300.0;
// These are in print units, not device pixels. kPrintLineHeight serves as the height of a heading
// line and as both sides of a matrix cell.
constexpr int kPrintLeft = 25;
constexpr int kPrintLineHeight = 50;
// The vertical centre of the first matrix row, not its top: with cells 50 high, that row spans 250
// to 300.
constexpr int kPrintFirstRow = 275;
// 32 units of 1/300 inch is about 7.7 points, which fits inside a 50-unit cell.
constexpr int kPrintFontSize = 32;

}  // namespace

// ---- MatrixPicture ---------------------------------------------------------------

MatrixPicture::MatrixPicture(int rows, int columns, QColor line_colour, QWidget* parent)
    : QWidget(parent), rows_(rows), columns_(columns), line_colour_(line_colour) {
  // One pixel more for the closing grid lines.
  setFixedSize(columns * kCell + 1, rows * kCell + 1);
}

// Repaints just the cells that touch the exposed rectangle, so scrolling a large matrix stays
// cheap. Rows and columns count from 1: a pixel at x = kCell lies in column 2. The extra closing
// pixel at columns * kCell would give columns + 1, which the min cuts back.
void MatrixPicture::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect exposed = event->rect();
  painter.fillRect(exposed, Qt::white);
  const int first_row = std::max(1, exposed.top() / kCell + 1);
  const int last_row = std::min(rows_, exposed.bottom() / kCell + 1);
  const int first_column = std::max(1, exposed.left() / kCell + 1);
  const int last_column = std::min(columns_, exposed.right() / kCell + 1);
  for (int r = first_row; r <= last_row; ++r) {
    for (int c = first_column; c <= last_column; ++c) {
      const QRect cell((c - 1) * kCell, (r - 1) * kCell, kCell, kCell);
      // Both callbacks are optional; an unset one leaves the cell white or without text.
      if (highlighted && highlighted(r, c)) painter.fillRect(cell, Qt::yellow);
      if (cell_text) painter.drawText(cell, Qt::AlignCenter, cell_text(r, c));
    }
  }
  // The grid comes after the cells because a yellow fill covers the pixels of the cell's left and
  // top lines. Starting at first - 1 includes the line before the first exposed cell.
  painter.setPen(line_colour_);
  for (int c = first_column - 1; c <= last_column; ++c) painter.drawLine(c * kCell, 0, c * kCell, rows_ * kCell);
  for (int r = first_row - 1; r <= last_row; ++r) painter.drawLine(0, r * kCell, columns_ * kCell, r * kCell);
}

// Makes a row or column of buttons numbered from 1, spaced by kCell so that button k lines up with
// row or column k of a MatrixPicture. The parent owns the buttons; the vector merely refers to
// them.
std::vector<QPushButton*> NumberButtons(QWidget* parent, int count, int x, int y, bool vertical) {
  std::vector<QPushButton*> buttons;
  buttons.reserve(count);
  for (int k = 1; k <= count; ++k) {
    auto* button = new QPushButton(QString::number(k), parent);
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::NoFocus);
    const int offset = (k - 1) * MatrixPicture::kCell;
    button->setGeometry(vertical ? x : x + offset, vertical ? y + offset : y, MatrixPicture::kCell,
                        MatrixPicture::kCell);
    // Qt does not show a child by itself when it is added to a parent that is already visible.
    button->show();
    buttons.push_back(button);
  }
  return buttons;
}

// ---- TNetworkView ----------------------------------------------------------------

TNetworkView::TNetworkView(ShellWindow& window, QWidget* parent) : QDialog(parent), window_(window) {
  setObjectName("NetworkView");
  setWindowTitle("NetworkView");
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName("ScrollBox");
  scroll_->setBackgroundRole(QPalette::Base);
  text_ = new QPlainTextEdit(this);
  text_->setObjectName("RichEdit");
  text_->setReadOnly(true);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  print_ = new QPushButton("Print", this);
  print_->setObjectName("printButton");
  save_ = new QPushButton("Save as..", this);
  save_->setObjectName("BSaveAs");
  // Buttons in a QDialog are auto-default otherwise, and Enter would press one of them.
  for (QPushButton* button : {print_, save_}) {
    button->setAutoDefault(false);
    button->resize(75, 25);
  }
  // Exceptions must not travel out of a slot into Qt's event loop, so both click handlers turn
  // them into a warning here.
  connect(print_, &QPushButton::clicked, this, [this] {
    try {
      printButtonClick();
    } catch (const std::exception& error) {
      window_.prompt().Warn(error.what());
    }
  });
  connect(save_, &QPushButton::clicked, this, [this] {
    try {
      SaveAsClick();
    } catch (const std::exception& error) {
      window_.prompt().Warn(error.what());
    }
  });
  // The question before printing is a replaceable member; this default shows the system print
  // dialog and lets it set up the printer.
  confirm_print = [this](QPrinter& printer) {
    QPrintDialog dialog(&printer, this);
    return dialog.exec() == QDialog::Accepted;
  };
  resize(640, 480);
  text_->hide();
}

TNetworkView::~TNetworkView() = default;

void TNetworkView::viewNetworkfileClick(int index) { ViewClick(kNetwork, index); }
void TNetworkView::viewActorfileClick(int index) { ViewClick(kActorfile, index); }

// Runs a whole viewing, from the question about pending edits to the deletion of the copies. No
// goes on with the data as last applied; Cancel leaves before anything is written.
void TNetworkView::ViewClick(Kind kind, int index) {
  if (window_.ApplyEnabled()) {
    switch (window_.prompt().Ask("Apply changes?", Buttons::kYesNoCancel)) {
      case Answer::kCancel: return;
      case Answer::kYes: window_.Apply(); break;
      case Answer::kNo: break;
    }
  }
  Session& session = window_.session();
  // Read after the question, since Apply can change the applied step; index, counted from 0, is
  // checked against the list as it stands now.
  const DataStepCopy& data = session.step1.Applied;
  const int count = kind == kNetwork ? data.NetworkCount() : data.ActorfileCount();
  if (index < 0 || index >= count) return;
  const std::string source = kind == kNetwork ? data.Networks[index].FileName : data.Actorfiles[index].FileName;
  const std::string title = kind == kNetwork ? data.Networks[index].Title : data.Actorfiles[index].Title;
  // A pass that fails half-way leaves no copies behind either.
  CopiesGuard copies(session);
  {
    // The dialog is not on screen yet, so the parent shows the busy state. The inner scope ends it
    // before exec() starts waiting for the user.
    BusyGuard busy(parentWidget());
    changeInput(session);
  }
  if (kind == kNetwork) {
    ShowNetworkCopy(source, title);
  } else {
    ShowActorCopy(source, title);
  }
}

// exec() returns when the dialog is closed, so the contents stay loaded for printing and saving
// until then. The transformed copy must already exist when this is called.
void TNetworkView::ShowNetworkCopy(const std::string& path, const std::string& title) {
  Load(kNetwork, path, title);
  exec();
  Release();
}

void TNetworkView::ShowActorCopy(const std::string& path, const std::string& title) {
  Load(kActorfile, path, title);
  exec();
  Release();
}

// Replaces the contents with the copy belonging to path and picks the display. Release comes
// first, because lines are appended to lines_ and would otherwise follow those of an earlier load.
void TNetworkView::Load(Kind kind, const std::string& path, const std::string& title) {
  Release();
  kind_ = kind;
  title_ = title;
  source_ = path;
  copy_ = CopyPath(window_.session().dirs, path);
  BusyGuard busy(this);
  platform::TextFile in(copy_);
  in.Reset();
  while (!in.Eof()) lines_.push_back(Words(in.ReadLine()));
  in.Close();
  // The first line sets the width: in both displays, extra words in later lines are left out and
  // missing ones appear blank.
  columns_ = lines_.empty() ? 0 : static_cast<int>(lines_.front().size());
  setWindowTitle(Q(title + " - " + path));
  // A network is judged by its columns alone, an actor file by its number of cells. The product is
  // taken as long long because 50000 columns by 50000 rows, 2500000000 cells, would overflow a
  // 32-bit int.
  const bool as_text = kind == kNetwork ? columns_ > kLargestDrawnNetwork
                                        : static_cast<long long>(columns_) * RowCount() > kLargestDrawnActorfile;
  if (as_text) {
    BuildText();
  } else {
    BuildGrid();
  }
  scroll_->setVisible(!as_text);
  text_->setVisible(as_text);
  LayOut();
}

// Lines up numbers and values in a fixed-width font: a four-character margin, then three
// characters per column. Row 7 starts with "  7 " and a value 1 adds "  1", right under its column
// number. Actor files get no line of column numbers.
void TNetworkView::BuildText() {
  std::string text;
  if (kind_ == kNetwork) {
    text = "    ";
    for (int c = 1; c <= columns_; ++c) text += PadLeft(std::to_string(c), 3);
    text += '\n';
  }
  for (int r = 1; r <= RowCount(); ++r) {
    const std::vector<std::string>& words = lines_[r - 1];
    text += PadLeft(std::to_string(r), 3) + ' ';
    for (int c = 1; c <= columns_; ++c) {
      text += ' ';
      text += PadLeft(c <= static_cast<int>(words.size()) ? words[c - 1] : std::string(), 2);
    }
    text += '\n';
  }
  // Drops the last line break so that no blank line follows the matrix. An actor file without
  // lines leaves text empty, where pop_back would be undefined.
  if (!text.empty()) text.pop_back();
  text_->setPlainText(Q(text));
}

// Puts the buttons and the picture on one content widget, so they scroll together. For a network,
// top leaves one cell of height for the column buttons; an actor file has none and starts at 0.
void TNetworkView::BuildGrid() {
  auto* content = new QWidget;
  content->setObjectName("GridContent");
  const int rows = RowCount();
  const int top = kind_ == kNetwork ? MatrixPicture::kCell : 0;
  if (kind_ == kNetwork) column_buttons_ = NumberButtons(content, columns_, MatrixPicture::kCell, 0, false);
  row_buttons_ = NumberButtons(content, rows, 0, top, true);
  picture_ = new MatrixPicture(rows, columns_, Qt::gray, content);
  picture_->setObjectName("Picture");
  picture_->move(MatrixPicture::kCell, top);
  picture_->cell_text = [this](int r, int c) { return CellText(r, c); };
  // There is no layout to work out a size, and the scroll area takes its scroll range from this
  // one.
  content->resize(MatrixPicture::kCell + picture_->width(), top + picture_->height());
  scroll_->setWidget(content);
}

// Empties both displays and can be called when nothing is loaded: takeWidget() then returns null
// and the delete does nothing. The pointers are dropped before the widgets they refer to are
// deleted.
void TNetworkView::Release() {
  // The scroll box's widget owns the buttons and the picture.
  row_buttons_.clear();
  column_buttons_.clear();
  picture_ = nullptr;
  delete scroll_->takeWidget();
  text_->clear();
  lines_.clear();
  columns_ = 0;
}

void TNetworkView::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  LayOut();
}

// At 640 by 480 the display is 544 by 439 and ends at x = 552, with the buttons starting at 560.
// The max keeps sizes from going negative in a very small window.
void TNetworkView::LayOut() {
  const int w = width();
  const int h = height();
  for (QWidget* display : std::initializer_list<QWidget*>{scroll_, text_}) {
    display->setGeometry(8, 8, std::max(0, w - 96), std::max(0, h - 41));
  }
  print_->move(w - 80, h - 105);
  save_->move(w - 80, h - 66);
}

// isVisibleTo() gives the chosen display even while the dialog itself is hidden, when isVisible()
// would be false.
bool TNetworkView::ShowsText() const { return text_->isVisibleTo(this); }

QString TNetworkView::Text() const { return text_->toPlainText(); }

// Takes row and column from 1, as the picture passes them. Positions outside the matrix, or past
// the end of a short line, give an empty string.
QString TNetworkView::CellText(int row, int column) const {
  if (row < 1 || row > RowCount()) return {};
  const std::vector<std::string>& words = lines_[row - 1];
  return column >= 1 && column <= static_cast<int>(words.size()) ? Q(words[column - 1]) : QString();
}

void TNetworkView::printButtonClick() {
  QPrinter printer(QPrinter::HighResolution);
  // Without a confirm_print function nothing is printed, just as when the user declines.
  if (!confirm_print || !confirm_print(printer)) return;
  BusyGuard busy(this);
  Print(printer);
}

void TNetworkView::Print(QPrinter& printer) {
  // The copy is read again: what is printed is the file as it is now.
  std::vector<std::vector<std::string>> lines;
  platform::TextFile in(copy_);
  in.Reset();
  while (!in.Eof()) lines.push_back(Words(in.ReadLine()));
  in.Close();
  const int columns = lines.empty() ? 0 : static_cast<int>(lines.front().size());
  const int rows = static_cast<int>(lines.size());

  QPainter painter;
  if (!painter.begin(&printer)) throw ShellError("The printer could not be started.");
  // Device pixels per print unit: a 600 dpi printer gives 2.0, so a paint area 4800 pixels wide is
  // 2400 units.
  const double scale = printer.resolution() / kPrintUnitsPerInch;
  const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  const int page_width = static_cast<int>(page.width() / scale);
  const int page_height = static_cast<int>(page.height() / scale);
  // A matrix larger than a page goes on as many pages as it needs, in blocks
  // of rows and of columns, each page with the heading.
  const int columns_per_page = std::max(1, (page_width - kPrintLineHeight / 2) / kPrintLineHeight);
  // The last of n rows ends at 250 + 50n, so a page 3200 units high holds 59 rows.
  const int rows_per_page = std::max(1, (page_height - kPrintFirstRow + kPrintLineHeight / 2) / kPrintLineHeight);
  // Rounds up: 120 rows at 59 a page give 178 / 59 = 3 blocks. At least one block remains for an
  // empty file, which prints the heading alone.
  const int row_blocks = std::max(1, (rows + rows_per_page - 1) / rows_per_page);
  const int column_blocks = std::max(1, (columns + columns_per_page - 1) / columns_per_page);

  const QString now_date = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
  const QString now_time = QLocale().toString(QTime::currentTime(), QLocale::ShortFormat);
  const std::string kind_line = (kind_ == kNetwork ? "Network: " : "Actor attribute file: ") + title_;
  QFont font = painter.font();
  // A pixel size follows the painter's scale, so the text keeps its proportion to the cells at any
  // resolution.
  font.setPixelSize(kPrintFontSize);

  auto text_at = [&](int x, int y, const QString& text) {
    painter.drawText(QRect(x, y, page_width - x, kPrintLineHeight), Qt::AlignLeft | Qt::AlignTop, text);
  };
  bool first_page = true;
  for (int rb = 0; rb < row_blocks; ++rb) {
    for (int cb = 0; cb < column_blocks; ++cb) {
      // begin() has already opened the first page; a new page here would leave a blank one in
      // front.
      if (!first_page) printer.newPage();
      first_page = false;
      // Without the reset, the scale would multiply with that of the page before.
      painter.resetTransform();
      painter.scale(scale, scale);
      painter.setFont(font);
      text_at(kPrintLeft, 25, "Malvexa - " + Q(window_.session().SessionFile));
      text_at(kPrintLeft, 75, "Date: " + now_date);
      text_at(kPrintLeft, 125, "Time: " + now_time);
      text_at(kPrintLeft, 175, Q(kind_line));
      const int first_row = rb * rows_per_page + 1;
      const int last_row = std::min(rows, first_row + rows_per_page - 1);
      const int first_column = cb * columns_per_page + 1;
      const int last_column = std::min(columns, first_column + columns_per_page - 1);
      if (row_blocks * column_blocks > 1) {
        text_at(kPrintLeft, 215, QString("Rows %1 - %2, columns %3 - %4")
                                     .arg(first_row)
                                     .arg(last_row)
                                     .arg(first_column)
                                     .arg(last_column));
      }
      for (int r = first_row; r <= last_row; ++r) {
        const std::vector<std::string>& words = lines[r - 1];
        const int y = kPrintFirstRow + kPrintLineHeight * (r - first_row);
        // Stops at the end of a short line, leaving its remaining cells blank.
        for (int c = first_column; c <= std::min(last_column, static_cast<int>(words.size())); ++c) {
          const int x = kPrintLineHeight * (c - first_column + 1);
          const QRect cell(x - kPrintLineHeight / 2, y - kPrintLineHeight / 2, kPrintLineHeight, kPrintLineHeight);
          painter.drawText(cell, Qt::AlignCenter, Q(words[c - 1]));
        }
      }
    }
  }
  painter.end();
}

// Asks for a target file and saves the shown matrix under that name; a cancelled dialog writes
// nothing. The save functions get source_, the path named in the data step, rather than the path
// of the transformed copy.
void TNetworkView::SaveAsClick() {
  const Directories& dirs = window_.session().dirs;
  FileDialogOptions options;
  options.caption = "Save variable names";
  options.directory = kind_ == kNetwork ? dirs.Netdir : dirs.Actdir;
  options.filter = "Data files|*.dat|Text files|*.txt|All files|*.*";
  options.default_extension = "dat";
  options.confirm_overwrite = true;
  const std::optional<std::string> chosen = window_.files().SaveFileName(options);
  if (!chosen) return;
  BusyGuard busy(this);
  if (kind_ == kNetwork) {
    saveNetworkfile(window_.session(), source_, *chosen);
  } else {
    saveActorfile(window_.session(), source_, *chosen);
  }
}

}  // namespace malvexa::shell
