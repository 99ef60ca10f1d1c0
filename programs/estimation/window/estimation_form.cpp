/*
 * Shows a running estimation in a window and lets the user steer it. Showing or activating the
 * form queues the job on the event loop; FormActivate then runs it once on the same thread, hands
 * it the form for its progress calls, and closes the form when it returns. The buttons do no work
 * themselves: after a yes they raise flags in ModelCore and Estimation. Closing the window while
 * the job runs turns into the question whether to stop.
 */
#include "programs/estimation/window/estimation_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>

#include "lib/model/model_core_globals.h"
#include "platform/qt/window_controls.h"
#include "platform/qt/window_text.h"
#include "platform/user_interface.h"
#include "programs/estimation/estimation_globals.h"
#include "programs/estimation/window/theta_form.h"

namespace malvexa {

namespace {

constexpr int kFormWidth = 470;
constexpr int kFormHeight = 480;
constexpr int kFieldsTop = 59;
constexpr int kNoteTop = 88;
constexpr int kMemoLabelTop = 108;
constexpr int kMemoTop = 126;
constexpr int kMargin = 8;
constexpr int kMemoGap = 12;
// Set on the memo's document in MakeMemo and counted twice, above and below the text, in
// LayOutMemos; both must use the same value.
constexpr int kMemoMargin = 2;
// A memo line: "30. " and a number of 10 columns, with room to spare.
constexpr int kMemoColumns = 15;
constexpr int kInitialMemoPoints = 8;

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text) {
  auto* label = new QLabel(QString::fromLatin1(text), parent);
  label->setObjectName(QString::fromLatin1(name));
  // PlaceField and LayOutMemos read the label's geometry, so it needs its real size and not Qt's
  // default one.
  label->adjustSize();
  return label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, const char* text, int width, bool read_only) {
  auto* edit = new QLineEdit(QString::fromLatin1(text), parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setReadOnly(read_only);
  edit->resize(width, 21);
  return edit;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, const char* hint, QRect geometry) {
  auto* button = new QPushButton(QString::fromLatin1(caption), parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(geometry);
  SetControlHint(button, QString::fromLatin1(hint));
  return button;
}

QFont MemoFont(int points) { return MonospacedFont(0, points); }

QPlainTextEdit* MakeMemo(QWidget* parent, const char* name, const char* hint) {
  auto* memo = new QPlainTextEdit(parent);
  memo->setObjectName(QString::fromLatin1(name));
  memo->setReadOnly(true);
  // One value must stay one row: a wrapped line would take two and push the last rows out of a
  // memo that has no scroll bars.
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Sized for their lines: no scroll bars, which would only hide them.
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The lines are replaced thousands of times; nothing to undo.
  memo->setUndoRedoEnabled(false);
  memo->document()->setDocumentMargin(kMemoMargin);
  memo->setFont(MemoFont(kInitialMemoPoints));
  SetControlHint(memo, QString::fromLatin1(hint));
  return memo;
}

// Label, then its edit beside it; returns where the next label may start.
int PlaceField(QLabel* label, QLineEdit* edit, int left) {
  label->move(left, kFieldsTop + 3);
  // QRect::right() is left + width - 1, so adding 5 leaves a gap of 4 pixels here, and the 13
  // below leaves 12 before the next label.
  edit->move(label->geometry().right() + 5, kFieldsTop);
  return edit->geometry().right() + 13;
}

void AskAndSet(const char* question, bool& flag) {
  // Can raise the flag but not clear it: answering no leaves an earlier yes in force.
  if (platform::CurrentUserInterface().AskYesNo(question)) flag = true;
}

}  // namespace

// The flags ask for a title bar without the usual window buttons. Controls get the form as parent,
// which deletes them, so the raw pointers need no cleanup.
TEstForm::TEstForm(std::string project_name, Job job, bool unattended, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      project_name_(std::move(project_name)),
      job_(std::move(job)),
      unattended_(unattended) {
  setObjectName(QStringLiteral("EstForm"));
  SetApplicationHintTiming();
  // The controls' sizes are in pixels, like the form's, so a small font keeps
  // the captions within them.
  QFont form_font = font();
  form_font.setPixelSize(11);
  // Must come before the labels are made, because MakeLabel measures its text at once with the
  // font in force.
  setFont(form_font);

  // The ampersand marks the Alt key of a caption; P, S, E and C are distinct, so a new button
  // needs another letter.
  StopKey = MakeButton(this, "StopKey", "Sto&p Estimation", "Interrupt the estimation process", QRect(0, 0, 129, 27));
  StopKey->setIcon(AbortGlyph());
  connect(StopKey, &QPushButton::clicked, this, [this] { StopKeyClick(); });
  BSetN = MakeButton(this, "BSetN", "&Set N=0", "Restart estimation from current parameter value", QRect(148, 0, 58, 26));
  connect(BSetN, &QPushButton::clicked, this, [this] { BSetNClick(); });
  BEnd2 = MakeButton(this, "BEnd2", "&End Phase 2", "Early termination of phase 2", QRect(223, 0, 85, 27));
  connect(BEnd2, &QPushButton::clicked, this, [this] { BEnd2Click(); });
  BTheta =
      MakeButton(this, "BTheta", "&Change parameters", "Change parameter values and start again", QRect(326, 0, 128, 27));
  connect(BTheta, &QPushButton::clicked, this, [this] { BThetaClick(); });

  LPhase = MakeLabel(this, "LPhase", "Phase");
  EPhase = MakeEdit(this, "EPhase", "0", 20, false);
  SetControlHint(EPhase, QStringLiteral("phases go from 1 to 3"));
  LSubphase = MakeLabel(this, "LSubphase", "Subphase");
  ESubphase = MakeEdit(this, "ESubphase", "1", 20, true);
  SetControlHint(ESubphase, QStringLiteral("phase 2 has subphases "));
  LIteration = MakeLabel(this, "LIteration", "Iteration");
  EIteration = MakeEdit(this, "EIteration", "0", 42, true);
  // Each call returns the left edge for the next pair, so a longer label moves the later fields to
  // the right.
  int left = PlaceField(LPhase, EPhase, kMargin);
  left = PlaceField(LSubphase, ESubphase, left);
  PlaceField(LIteration, EIteration, left);

  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setGeometry(295, kFieldsTop, 150, 21);
  ProgressBar->setTextVisible(false);
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  SetControlHint(ProgressBar, QStringLiteral("indicates fraction of calculations already carried out"));

  PLtext = MakeLabel(this, "PLtext", "First: Pseudolikelihood estimation");
  // Works on a copy of the label's font, so only size and weight differ from the rest of the form.
  QFont note_font = PLtext->font();
  note_font.setPointSize(9);
  note_font.setBold(true);
  PLtext->setFont(note_font);
  QPalette note_palette = PLtext->palette();
  note_palette.setColor(QPalette::WindowText, QColor(128, 0, 0));
  PLtext->setPalette(note_palette);
  // Measured again: the size MakeLabel found belongs to the smaller, lighter font.
  PLtext->adjustSize();
  PLtext->move(kMargin, kNoteTop);
  PLtext->hide();

  Label2 = MakeLabel(this, "Label2", "Current parameter values");
  ParameterValues = MakeMemo(this, "ParameterValues", "parameter values are constant in phases 1 and 3; changing in phase 2");
  Label1 = MakeLabel(this, "Label1", "Quasi-autocorrelations ");
  QAutocor = MakeMemo(this, "QAutocor", "convergence diagnostics:  negative values suggest convergence");
  Label3 = MakeLabel(this, "Label3", "Deviation values");
  Statistics = MakeMemo(this, "Statistics", "generated statistics minus target values");
  // Hidden until SetAutocorrelationsVisible, but LayOutMemos still reserves the column, so the
  // other memos do not move when it appears.
  Label1->hide();
  QAutocor->hide();

  theta_form_ = new TThetaForm(this);

  // Until the job lays the window out for its parameters: ten lines.
  LayOutMemos(10, kInitialMemoPoints, kFormHeight);
  // Centring uses the form's own rectangle, so it has to follow LayOutMemos, which sets the size.
  // Without a screen the position is left to the window system.
  if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
  StopKey->setFocus();
}

// At least 1, so a platform that reports no resolution does not bring the line height down to
// zero.
double TEstForm::PixelsPerInch() const { return std::max(logicalDpiY(), 1); }

void TEstForm::ApplyStartup(const StartupLayout& layout) {
  theta_form_->ApplyLayout(layout.gridRows, layout.gridHeight, layout.groupHeight);

  // QProgressBar counts in int, so larger totals are cut to INT_MAX. With a maximum of 0 Qt shows
  // a busy bar instead of a fraction.
  ProgressBar->setRange(0, static_cast<int>(std::clamp<int64_t>(layout.progressMaximum, 0, INT_MAX)));
  ProgressBar->setValue(0);
  SetControlHint(ProgressBar, QStringLiteral("fraction of computations carried out for this project estimation"));
  if (layout.clearAutocorrelationHint) SetControlHint(QAutocor, QString());

  setWindowTitle(FromWindowsText(layout.caption));

  // The limit of 30 matches the one in SetMemoLine. Laying out refills the memos, so lines written
  // before this call are lost.
  LayOutMemos(std::clamp(layout.memoLines, 0, 30), layout.memoFontPoints, layout.windowHeight);
}

void TEstForm::LayOutMemos(int count, int points, int windowHeight) {
  // The memos hold exactly their lines: the font's pixel height per line and
  // its size in points above them, as the form reckons; where the
  // fixed-pitch font of this system needs more, its own line height.
  const QFont font = MemoFont(points);
  // Points are 1/72 inch: 8 points at 96 pixels per inch give 10.67, rounded to 11 pixels.
  const int pixel_height = static_cast<int>(std::lround(PixelsPerInch() * points / 72.0));
  const QFontMetrics metrics(font);
  int memo_left = kMargin;
  int memo_bottom = kMemoTop;
  // From left to right; each column starts where the one before it ended, plus the gap.
  const std::pair<QLabel*, QPlainTextEdit*> columns[] = {{Label2, ParameterValues}, {Label1, QAutocor}, {Label3, Statistics}};
  for (const auto& [label, memo] : columns) {
    memo->setFont(font);
    // A row per parameter, empty until the run gives its value: a run that
    // stops before shows no made-up rows. The quasi-autocorrelations show
    // "----" until the run has them.
    QStringList lines;
    for (int k = 1; k <= count; ++k) lines << (memo == QAutocor ? QStringLiteral("----") : QString());
    memo->setPlainText(lines.join(QLatin1Char('\n')));
    const QTextBlock first = memo->document()->firstBlock();
    // Taken after the text is set, so the first block is laid out in the new font. Fractions are
    // rounded up, as a lost pixel per line would add up to a clipped last row.
    const int line_height = std::max(
        metrics.lineSpacing(),
        static_cast<int>(std::ceil(memo->document()->documentLayout()->blockBoundingRect(first).height())));
    const int frame = 2 * memo->frameWidth() + 2 * kMemoMargin;
    // Example with 10 lines of 8 points at 96 pixels per inch and a frame of 6: if a line needs at
    // most 11 pixels, the height is 8 + 10 x 11 = 118. If it needs 13, the first formula would cut
    // off rows, and the height becomes 6 + 10 x 13 = 136.
    const int height =
        line_height <= pixel_height && frame <= points ? points + count * pixel_height : frame + count * line_height;
    // As wide as its lines need, and as its label above it.
    label->adjustSize();
    const int width =
        std::max(frame + metrics.horizontalAdvance(QString(kMemoColumns, QLatin1Char('0'))) + 2, label->width());
    memo->setGeometry(memo_left, kMemoTop, width, height);
    label->move(memo_left, kMemoLabelTop);
    memo_left += width + kMemoGap;
    // bottom() is the last pixel inside the memo, so one more gives the first free row below it.
    memo_bottom = std::max(memo_bottom, memo->geometry().bottom() + 1);
  }

  // The form fits its controls, and is at least as high as the layout asks.
  const int width = std::max(kFormWidth, memo_left - kMemoGap + kMargin);
  const int height = std::max(windowHeight, memo_bottom + kMargin);
  resize(width, height);
}

void TEstForm::ShowPhase(int phase) {
  BEnd2->setEnabled(phase == 2);
  // The casts give the list one element type, since labels and edits are different classes. Phase
  // 0 hides all four fields.
  for (QWidget* field : {static_cast<QWidget*>(LPhase), static_cast<QWidget*>(EPhase),
                         static_cast<QWidget*>(LIteration), static_cast<QWidget*>(EIteration)}) {
    field->setVisible(phase != 0);
  }
  // Phase 4 shows a subphase as well, although ending the phase early is possible in phase 2
  // alone.
  LSubphase->setVisible(phase == 2 || phase == 4);
  ESubphase->setVisible(phase == 2 || phase == 4);
}

void TEstForm::SetCaption(const std::string& text) { setWindowTitle(FromWindowsText(text)); }

void TEstForm::SetPhaseText(const std::string& text) { EPhase->setText(FromWindowsText(text)); }

void TEstForm::SetSubphaseText(const std::string& text) { ESubphase->setText(FromWindowsText(text)); }

void TEstForm::SetIterationText(const std::string& text) { EIteration->setText(FromWindowsText(text)); }

void TEstForm::SetHint(Hint which, const std::string& text) {
  // Stays null for a value outside the enumeration, and then no hint is set.
  QWidget* control = nullptr;
  switch (which) {
    case Hint::kIteration:
      control = EIteration;
      break;
    case Hint::kSubphase:
      control = ESubphase;
      break;
    case Hint::kAutocorrelations:
      control = QAutocor;
      break;
    case Hint::kStopKey:
      control = StopKey;
      break;
  }
  if (control != nullptr) SetControlHint(control, FromWindowsText(text));
}

void TEstForm::SetProgressMaximum(int64_t maximum) {
  ProgressBar->setMaximum(static_cast<int>(std::clamp<int64_t>(maximum, 0, INT_MAX)));
}

void TEstForm::SetProgressPosition(int64_t position) {
  // A position past the range is shown at its end, not ignored.
  ProgressBar->setValue(
      static_cast<int>(std::clamp<int64_t>(position, ProgressBar->minimum(), ProgressBar->maximum())));
}

// Added in 64 bits so that a value near INT_MAX cannot overflow, then clamped: at 95 of 100, ten
// more steps show 100.
void TEstForm::AdvanceProgress(int64_t steps) { SetProgressPosition(int64_t{ProgressBar->value()} + steps); }

QPlainTextEdit* TEstForm::MemoOf(Memo memo) const {
  switch (memo) {
    case Memo::kParameterValues:
      return ParameterValues;
    case Memo::kAutocorrelations:
      return QAutocor;
    case Memo::kStatistics:
      return Statistics;
  }
  // Reached only by a value outside the enumeration; callers use the pointer without a check, so
  // it must not be null.
  return ParameterValues;
}

void TEstForm::SetMemoLine(Memo memo, int line, const std::string& text) {
  // Lines count from 1; numbers outside 1 to 30 are dropped without a message.
  if (line < 1 || line > 30) return;
  // The qualifier is needed: inside the class the plain name finds this member and hides the free
  // function.
  malvexa::SetMemoLine(MemoOf(memo), line, FromWindowsText(text));
}

void TEstForm::SetAutocorrelationsVisible(bool visible) {
  Label1->setVisible(visible);
  QAutocor->setVisible(visible);
}

void TEstForm::SetNote(bool visible, const std::string& text) {
  PLtext->setText(FromWindowsText(text));
  // No layout manages the label, so it would keep its old width and cut off a longer text.
  PLtext->adjustSize();
  PLtext->setVisible(visible);
}

bool TEstForm::EditParameterValues(std::vector<std::pair<std::string, std::string>>& rows) {
  // Nobody could answer the dialog: the values stay as they are.
  if (unattended_) return false;
  return theta_form_->Edit(rows);
}

void TEstForm::FormActivate() {
  if (job_started_) return;
  // Set before the job starts, so that a show or activation event handled while it runs cannot
  // start it a second time.
  job_started_ = true;
  // While this is true, closeEvent asks about stopping instead of letting the window go.
  job_running_ = true;
  // Nothing may escape into the event loop: main reports it after the loop.
  try {
    job_end_ = job_(project_name_, *this);
  } catch (...) {
    job_end_ = RunEnd::kError;
    // Kept together with the kError end, so the exception itself outlives the handler and can be
    // thrown again later.
    job_failure_ = std::current_exception();
  }
  // Has to be cleared before close(), or closeEvent would ask the user to stop a finished job and
  // refuse to close.
  job_running_ = false;
  close();
}

void TEstForm::StopKeyClick() {
  // Also reached through closeEvent. This flag lives in ModelCore, while those of the other three
  // buttons are in Estimation.
  AskAndSet("Are you sure you want to stop the estimation process?", ModelCore.UserStop);
}

void TEstForm::BSetNClick() { AskAndSet("Are you sure you want to start again with n=0?", Estimation.UserSetN); }

void TEstForm::BEnd2Click() { AskAndSet("Are you sure you want to end phase 2?", Estimation.UserEndPhase2); }

void TEstForm::BThetaClick() {
  AskAndSet("Are you sure you want to change the current parameter values?", Estimation.UserChangeTheta);
}

void TEstForm::QueueJob() {
  if (job_started_) return;
  // The zero timer lets the current event finish first. Showing and activating may each queue a
  // call before the first one runs; FormActivate lets just one through. With the form as context,
  // the call is dropped if the form is destroyed.
  QTimer::singleShot(0, this, [this] { FormActivate(); });
}

void TEstForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // An offscreen platform may never activate the window: the job starts from
  // the event loop once the window is shown. A return from a modal dialog
  // finds it started and starts nothing.
  QueueJob();
}

void TEstForm::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The event also comes when the window loses activation, hence the second test.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) QueueJob();
}

void TEstForm::closeEvent(QCloseEvent* event) {
  if (job_running_) {
    StopKeyClick();
    // Refused even after a yes: the job is still on the call stack and uses this form, so the
    // window stays until FormActivate closes it.
    event->ignore();
    return;
  }
  // Closed before the job began: it never begins.
  job_started_ = true;
  event->accept();
}

}  // namespace malvexa
