#include "programs/companions/tavro05/window/simulation_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/qt/window_controls.h"
#include "platform/qt/window_text.h"
#include "platform/user_interface.h"

namespace malvexa {

namespace {

constexpr int kFormWidth = 513;
constexpr int kFormHeight = 450;
constexpr int kMaxLines = 21;
// Pixels per line of the memos' font, as the form stores its height.
constexpr int kMemoFontHeight = 11;
// ERun keeps its distance from the right edge when the window is resized.
constexpr int kERunRightMargin = kFormWidth - (335 + 49);
constexpr int kRangeGap = 407 - (335 + 49);

QFont MemoFont() { return MonospacedFont(kMemoFontHeight); }

// Empty until the job gives the statistics' names and the runs their
// values: a run that stops at its start shows no rows.
QPlainTextEdit* MakeMemo(QWidget* parent, const char* name, bool read_only) {
  auto* memo = new QPlainTextEdit(parent);
  memo->setObjectName(QString::fromLatin1(name));
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Sized for their lines: no scroll bars, which would only hide them.
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  memo->setReadOnly(read_only);
  // The lines are replaced thousands of times; nothing to undo.
  memo->setUndoRedoEnabled(false);
  memo->setFont(MemoFont());
  memo->document()->setDocumentMargin(2);
  return memo;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, int left, int top) {
  auto* label = new QLabel(QString::fromLatin1(text), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->move(left, top);
  label->adjustSize();
  return label;
}

}  // namespace

TSimForm::TSimForm(std::string project_name, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      project_name_(std::move(project_name)) {
  setObjectName(QStringLiteral("SimForm"));
  setWindowTitle(QStringLiteral("TAVRO    Simulation Control"));
  SetApplicationHintTiming();
  // The controls' sizes are in pixels, like the form's, so a small font
  // keeps the labels within them.
  QFont form_font = font();
  form_font.setPixelSize(11);
  setFont(form_font);

  BAbort = new QPushButton(AbortGlyph(), QStringLiteral("&Interrupt Simulations"), this);
  BAbort->setObjectName(QStringLiteral("BAbort"));
  BAbort->setGeometry(58, 16, 159, 26);
  SetControlHint(BAbort, "You can stop the simulations with this button");
  connect(BAbort, &QPushButton::clicked, this, [this] { BAbortClick(); });

  Label1 = MakeLabel(this, "Label1", "Simulation:", 256, 21);

  ERun = new QLineEdit(QStringLiteral("0001"), this);
  ERun->setObjectName(QStringLiteral("ERun"));
  ERun->setReadOnly(true);
  ERun->setGeometry(335, 18, 49, 21);
  SetControlHint(ERun, "number of simulation runs already performed");

  Label3 = MakeLabel(this, "Label3", "(1 - 1000)", 407, 21);
  SetControlHint(Label3, "range of simulation runs");

  Label2 = MakeLabel(this, "Label2", "Statistics:", 157, 56);

  Statsnames = MakeMemo(this, "Statsnames", false);
  Statsnames->setGeometry(24, 76, 321, 100);
  SetControlHint(Statsnames, "names of calculated statistics");

  statas = MakeMemo(this, "statas", true);
  statas->setGeometry(365, 76, 112, 100);
  SetControlHint(statas, "values of generated statistics");

  resize(kFormWidth, kFormHeight);
  if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
  BAbort->setFocus();
}

void TSimForm::SetCaption(const std::string& text) { setWindowTitle(FromWindowsText(text)); }

void TSimForm::SizeForStatistics(int lineCount) {
  const int lines = std::clamp(lineCount, 0, kMaxLines);
  const double dpi = std::max(logicalDpiY(), 1);
  const double f = std::clamp(dpi / 96.0, 0.3, 3.0);
  const int height = std::max(static_cast<int>(std::nearbyint((14 * lines + 150) * f)), kFormHeight);
  resize(width(), height);
  // The font's size in points as the form would derive it from its pixel
  // height, plus the lines. The fixed-pitch fallback may need more than 11
  // pixels a line: then the memos hold exactly their lines, so that neither a
  // line is cut nor a sliver of the next placeholder shows.
  const int points = static_cast<int>(std::lround(kMemoFontHeight * 72.0 / dpi));
  for (QPlainTextEdit* memo : {Statsnames, statas}) {
    const int line_height = QFontMetrics(memo->font()).lineSpacing();
    const int memo_height =
        line_height <= kMemoFontHeight
            ? points + kMemoFontHeight * lines
            : 2 * memo->frameWidth() + 2 * static_cast<int>(memo->document()->documentMargin()) + line_height * lines;
    memo->resize(memo->width(), memo_height);
  }
}

void TSimForm::SetStatisticName(int line, const std::string& text) {
  SetMemoLine(Statsnames, line, FromWindowsText(text));
  FitNames();
}

void TSimForm::FitNames() {
  // The widest line in the memo's own font, with the frame, the margins and
  // the cursor's width around it.
  const QFontMetrics metrics(Statsnames->font());
  int widest = 0;
  for (QTextBlock block = Statsnames->document()->begin(); block.isValid(); block = block.next()) {
    widest = std::max(widest, metrics.horizontalAdvance(block.text()));
  }
  const int needed = widest + 2 * Statsnames->frameWidth() +
                     2 * static_cast<int>(std::ceil(Statsnames->document()->documentMargin())) +
                     Statsnames->cursorWidth() + 3;
  if (needed <= Statsnames->width()) return;
  // The values follow at their distance, and the window at its margin.
  const int gap = statas->x() - Statsnames->geometry().right() - 1;
  const int right_margin = width() - statas->geometry().right() - 1;
  Statsnames->resize(needed, Statsnames->height());
  statas->move(Statsnames->geometry().right() + 1 + gap, statas->y());
  const int form_width = std::max(kFormWidth, statas->geometry().right() + 1 + right_margin);
  if (form_width == width()) return;
  // Wider about its centre, where it was placed.
  move(x() - (form_width - width()) / 2, y());
  resize(form_width, height());
}

void TSimForm::SetStatisticValue(int line, const std::string& text) {
  SetMemoLine(statas, line, FromWindowsText(text));
}

void TSimForm::SetRunRange(const std::string& text) {
  Label3->setText(FromWindowsText(text));
  Label3->adjustSize();
}

void TSimForm::SetRunNumber(const std::string& text) { ERun->setText(FromWindowsText(text)); }

void TSimForm::FormActivate() {
  if (job_started_) return;
  job_started_ = true;
  job_running_ = true;
  // Nothing may escape into the event loop: main reports it after the loop.
  try {
    job_simulated_ = RunSimulationJob(project_name_, *this);
  } catch (...) {
    job_failure_ = std::current_exception();
  }
  job_running_ = false;
  close();
}

void TSimForm::BAbortClick() {
  if (platform::CurrentUserInterface().AskYesNo("Are you sure you want to stop the simulations?")) {
    RequestInterruption();
  }
}

void TSimForm::QueueJob() {
  if (job_started_) return;
  QTimer::singleShot(0, this, [this] { FormActivate(); });
}

void TSimForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // An offscreen platform may never activate the window: the job starts
  // from the event loop once the window is shown.
  QueueJob();
}

void TSimForm::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) QueueJob();
}

void TSimForm::closeEvent(QCloseEvent* event) {
  if (job_running_) {
    RequestInterruption();
    event->ignore();
    return;
  }
  // Closed before the job began: it never begins.
  job_started_ = true;
  event->accept();
}

void TSimForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ERun->move(width() - kERunRightMargin - ERun->width(), ERun->y());
  // The range stays beside the run number.
  Label3->move(ERun->geometry().right() + 1 + kRangeGap, Label3->y());
}

}  // namespace malvexa
