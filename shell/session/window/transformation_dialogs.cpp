/*
 * Fills modal dialogs from the session's step2 and writes their content back on OK. The recoding
 * dialogs share one flow: Activate turns stored recodings into text lines, AddClick checks the
 * entry fields against those lines, and OkClick parses the lines again and stores them. While such
 * a dialog is open the list's text is the working copy, and changed_ decides whether OK stores it.
 * The missing-code dialog takes the same path with single codes, while the symmetry dialog keeps
 * one pending number instead of a list.
 */
#include "shell/session/window/transformation_dialogs.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "shell/controls/dialog_caption.h"
#include "platform/qt/window_controls.h"
#include "shell/session/session.h"
#include "shell/session/shell_helpers.h"

namespace malvexa::shell {
namespace {

constexpr const char* kRecodeCaption = "Recode selected items";
// The list lines, the caption line and the widths of the entry fields are computed from these two
// widths, so a change here moves them together.
constexpr int kFromWidth = 9;
constexpr int kToWidth = 13;
constexpr int kMaxNetworkValue = 999;
constexpr int kMaxNetworkNewValue = 100;
constexpr int kMaxMissingCode = 999;
// Must lie within 0 to kMaxMissingCode, because the spin box clamps a value outside its range.
constexpr int kOfferedMissingCode = 9;

// A handler's failure is told in an error box; the dialog stays usable.
template <typename Action>
void Guarded(Prompt& prompt, Action action) {
  try {
    action();
  } catch (const std::exception& e) {
    // Steps the action finished before it threw are not undone, so handlers do what may fail first
    // and set flags or close the dialog afterwards.
    prompt.Warn(e.what());
  }
}

std::string Padded(std::string text, int width) {
  // A text of exactly the column's width needs the extra blank too: nine characters in a nine-wide
  // column would otherwise touch the next number, and ReadRecodingLine would read the two as one
  // word.
  if (static_cast<int>(text.size()) >= width) return text + " ";
  return PadRight(std::move(text), width);
}

// The recoding lists line up their columns: a fixed-pitch font.
// The list's columns must line up whatever fonts the machine has.
QFont ListFont() { return MonospacedFont(0, QApplication::font().pointSize()); }

QListWidget* NewList(QWidget* parent, const char* name) {
  auto* list = new QListWidget(parent);
  list->setObjectName(name);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setSortingEnabled(true);  // sorted as text: "10" before "2"
  return list;
}

QSpinBox* NewSpin(QWidget* parent, const char* name, int maximum) {
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(name);
  spin->setRange(0, maximum);
  return spin;
}

QPushButton* NewButton(QWidget* parent, const char* name, const char* caption) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setObjectName(name);
  // Qt makes push buttons in a dialog auto-default, so a focused Add or Remove would take the
  // Enter key. Switched off here, Enter in an entry field goes to OK, the one button set as
  // default.
  button->setAutoDefault(false);
  return button;
}

// OK (the default button) and Cancel, right-aligned.
QHBoxLayout* OkCancelRow(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel) {
  ok = NewButton(dialog, "BOK", "OK");
  ok->setDefault(true);
  cancel = NewButton(dialog, "BCancel", "Cancel");
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}

bool AnySelected(const QListWidget* list) { return !list->selectedItems().isEmpty(); }

// Deletes the selected lines, from the last upward.
void DeleteSelected(QListWidget* list) {
  for (int row = list->count() - 1; row >= 0; --row) {
    // Taking a row moves the later ones up by one, so walking from the end keeps the rows still to
    // be visited at their numbers. takeItem gives up the list's ownership, hence the delete.
    if (list->item(row)->isSelected()) delete list->takeItem(row);
  }
}

// Texts come in the order shown, which is the sorted text order and not the order of adding.
QStringList ListLines(const QListWidget* list) {
  QStringList lines;
  for (int row = 0; row < list->count(); ++row) lines << list->item(row)->text();
  return lines;
}

}  // namespace

std::string RecodingLine(const TRecode& recode) {
  // With numbers shorter than their columns, To starts after 2 + 9 = 11 characters and New after
  // 11 + 13 = 24, the same places as in the caption line.
  return "  " + Padded(FloatToStrPoint(recode.FromValue), kFromWidth) +
         Padded(FloatToStrPoint(recode.ToValue), kToWidth) + FloatToStrPoint(recode.NewValue);
}

TRecode ReadRecodingLine(const std::string& line) {
  static const SeparatorSet kBlank(" ");
  return TRecode{StrToFloatAny(ExtractWord(1, line, kBlank)), StrToFloatAny(ExtractWord(2, line, kBlank)),
                 StrToFloatAny(ExtractWord(3, line, kBlank))};
}

bool RecodingOverlaps(double from, double to, double f, double t) {
  // For a new range 1..5, a listed 5..8 is caught by f == to, a listed 4..8 because 4 lies between
  // 1 and 5, and a listed 0..3 because 3 does.
  return t == from || f == to || (from < f && f < to) || (from < t && t < to);
}

// ---- recoding dialogs ---------------------------------------------------------

RecodingDialog::RecodingDialog(ShellWindow& window, QWidget* parent) : QDialog(parent), window_(window) {
  // The derived constructor finishes the dialog: it creates its three entry fields and passes them
  // to BuildLayout. Until that call list_ and remove_ are null, so no handler may run before it.
  setWindowTitle(QString::fromUtf8(kRecodeCaption));
  setModal(true);
}

void RecodingDialog::BuildLayout(QWidget* from, QWidget* to, QWidget* new_value) {
  list_ = NewList(this, "LBRecodings");
  // Set before the captions and the digit width below, which both take their font from the list.
  list_->setFont(ListFont());
  auto* add = NewButton(this, "BAdd", "&Add");
  remove_ = NewButton(this, "BRemove", "&Remove");
  QPushButton* ok = nullptr;
  QPushButton* cancel = nullptr;
  QHBoxLayout* buttons = OkCancelRow(this, ok, cancel);

  // The captions stand over the list's columns: one line in the list's
  // font, padded as the lines are, indented by the list's frame and margin.
  auto* captions = new QLabel(QString::fromStdString("  " + PadRight("From:", kFromWidth) +
                                                     PadRight("To:", kToWidth) + "New:"),
                              this);
  captions->setObjectName("LCaptions");
  captions->setFont(list_->font());
  captions->setIndent(list_->frameWidth() + style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list_) + 1);
  // Each entry field starts under its caption: From and To as wide as
  // their columns, New takes the rest.
  constexpr int kFieldSpacing = 6;
  const int digit = QFontMetrics(list_->font()).horizontalAdvance(QLatin1Char('0'));
  // The field's width plus the spacing of 6 comes to the indent plus 2 + 9 = 11 digit widths,
  // which is where the To column begins. In a fixed-pitch font the width of "0" stands for that of
  // other characters.
  from->setFixedWidth(captions->indent() + (2 + kFromWidth) * digit - kFieldSpacing);
  to->setFixedWidth(kToWidth * digit - kFieldSpacing);
  auto* fields = new QHBoxLayout;
  fields->setSpacing(kFieldSpacing);
  fields->addWidget(from);
  fields->addWidget(to);
  fields->addWidget(new_value, 1);
  auto* side = new QVBoxLayout;
  side->addWidget(remove_);
  side->addStretch(1);
  auto* grid = new QGridLayout;
  grid->addWidget(captions, 0, 0);
  grid->addWidget(list_, 1, 0);
  grid->addLayout(side, 1, 1);
  grid->addLayout(fields, 2, 0);
  grid->addWidget(add, 2, 1);
  grid->setColumnStretch(0, 1);
  const QFontMetrics metrics(list_->font());
  // Room for 2 + 9 + 13 + 8 = 32 characters and eight text lines; the last 8 characters are for
  // the New column.
  list_->setMinimumSize((2 + kFromWidth + kToWidth + 8) * metrics.horizontalAdvance(QLatin1Char('0')),
                        8 * metrics.height());

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);

  // Passing this as context ends the connections with the dialog; the lambdas also drop the
  // checked argument that clicked carries.
  connect(add, &QPushButton::clicked, this, [this] { AddClick(); });
  connect(remove_, &QPushButton::clicked, this, [this] { RemoveClick(); });
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] { ListClick(); });
  connect(ok, &QPushButton::clicked, this, [this] { OkClick(); });
  connect(cancel, &QPushButton::clicked, this, [this] { CancelClick(); });
  KeepCaptionWhole(*this);
}

void RecodingDialog::Activate() {
  Guarded(window_.prompt(), [&] {
    // Cleared before the reading, which may throw: the list is then left empty with the flag down,
    // so OK closes the dialog without storing that empty list.
    changed_ = false;
    list_->clear();
    for (const TRecode& recode : Stored()) list_->addItem(QString::fromStdString(RecodingLine(recode)));
    ResetEntries();
    // Called by hand because filling a list in which nothing is selected need not send a selection
    // signal, and Remove has to start out disabled.
    ListClick();
  });
}

void RecodingDialog::AddClick() {
  Guarded(window_.prompt(), [&] {
    // For typed attribute values this may throw; Guarded then shows the text and the list stays as
    // it was.
    const TRecode entry = Entries();
    // Equal bounds pass, so a single value can be recoded: From 5, To 5.
    if (entry.ToValue < entry.FromValue) {
      window_.prompt().Inform("\"To\" must be equal or greater than \"From\"");
      return;
    }
    int overlapping = -1;
    // The second condition ends the search at the first overlapping line.
    for (int row = 0; row < list_->count() && overlapping < 0; ++row) {
      const TRecode listed = ReadRecodingLine(list_->item(row)->text().toStdString());
      if (RecodingOverlaps(entry.FromValue, entry.ToValue, listed.FromValue, listed.ToValue)) overlapping = row;
    }
    if (overlapping >= 0) {
      // Marks the line in the way before the message appears. In extended selection mode this adds
      // to the lines already selected.
      list_->item(overlapping)->setSelected(true);
    } else if (list_->count() > 0) {
      list_->item(list_->count() - 1)->setSelected(false);
    }
    ListClick();
    if (overlapping >= 0) {
      window_.prompt().Inform("This recoding overlap with an existing recoding");
      return;
    }
    // A transformation holds kMaxRecodes recodings; more could not be stored.
    if (list_->count() >= kMaxRecodes) {
      window_.prompt().Inform("At most " + std::to_string(kMaxRecodes) + " recodings can be given.");
      return;
    }
    // The sorted list puts the line at its text position, not at the end. The flag follows the
    // insertion, so a refused entry does not count as a change.
    list_->addItem(QString::fromStdString(RecodingLine(entry)));
    changed_ = true;
  });
}

void RecodingDialog::RemoveClick() {
  DeleteSelected(list_);
  // Set without checking that a line was deleted: the button is enabled only while something is
  // selected, but a direct call without a selection also counts as a change.
  changed_ = true;
  ListClick();
}

void RecodingDialog::ListClick() { remove_->setEnabled(AnySelected(list_)); }

void RecodingDialog::OkClick() {
  Guarded(window_.prompt(), [&] {
    std::vector<TRecode> recodes;
    // The stored values are what the lines read back as, so they carry no more digits than the
    // list shows, and they are stored in the list's sorted order.
    for (const QString& line : ListLines(list_)) recodes.push_back(ReadRecodingLine(line.toStdString()));
    if (changed_) {
      // A throw here skips both EnableApply and accept, so the dialog stays open with its list and
      // raised flag, and the user can correct it and press OK again.
      Store(recodes);
      window_.EnableApply();
    }
    accept();
  });
}

// The edited lines need no undoing: step2 was not touched, and the next Activate reloads the list.
void RecodingDialog::CancelClick() { reject(); }

QStringList RecodingDialog::Lines() const { return ListLines(list_); }

// ---- Tst2rec ------------------------------------------------------------------

Tst2rec::Tst2rec(ShellWindow& window, QWidget* parent) : RecodingDialog(window, parent) {
  setObjectName("Tst2rec");
  // The fields must exist before BuildLayout, which sizes them and places them. Created ahead of
  // the list, they also come first in Qt's default tab order.
  from_ = NewSpin(this, "SEFrom", kMaxNetworkValue);
  to_ = NewSpin(this, "SETo", kMaxNetworkValue);
  new_value_ = NewSpin(this, "SENew", kMaxNetworkNewValue);
  BuildLayout(from_, to_, new_value_);
}

// Called from Activate, so it reads the step as it is when the dialog opens and not as it was when
// the dialog was created.
std::vector<TRecode> Tst2rec::Stored() const { return window_.session().step2.GetNetworkRecodings(); }

void Tst2rec::Store(const std::vector<TRecode>& recodes) { window_.session().step2.SetNetworkRecodings(recodes); }

void Tst2rec::ResetEntries() {
  from_->setValue(0);
  to_->setValue(0);
  new_value_->setValue(0);
}

TRecode Tst2rec::Entries() const {
  // Whole numbers up to 999 convert to double exactly, and the spin boxes keep their ranges, so
  // unlike the attribute dialog this has no invalid input to report.
  return TRecode{static_cast<double>(from_->value()), static_cast<double>(to_->value()),
                 static_cast<double>(new_value_->value())};
}

// ---- Tst2RecAct ---------------------------------------------------------------

Tst2RecAct::Tst2RecAct(ShellWindow& window, QWidget* parent) : RecodingDialog(window, parent) {
  setObjectName("Tst2RecAct");
  const char* names[] = {"EFrom", "ETo", "ENew"};
  RealField* fields[] = {&from_, &to_, &new_value_};
  for (int k = 0; k < 3; ++k) {
    RealField* field = fields[k];
    field->edit = new QLineEdit(this);
    field->edit->setObjectName(names[k]);
    // The pointer is captured by value, so the handler keeps its own field after the loop moves
    // on. It points to a member and stays valid as long as the dialog.
    connect(field->edit, &QLineEdit::textChanged, this, [this, field] { EditChange(*field); });
  }
  BuildLayout(from_.edit, to_.edit, new_value_.edit);
}

void Tst2RecAct::EditChange(RealField& field) {
  // setText below sends textChanged again before it returns; without this check the correction
  // would run inside itself.
  if (correcting_) return;
  const QString text = field.edit->text();
  QString pointed = text;
  pointed.replace(QLatin1Char(','), QLatin1Char('.'));
  // A number being typed ("-", ".") stays; Add checks it.
  const bool valid = IsNumberBeingTyped(pointed.toStdString());
  const int caret = field.edit->cursorPosition();
  correcting_ = true;
  if (valid) {
    field.last_valid = pointed;
    if (pointed != text) {
      field.edit->setText(pointed);
      // setText moves the caret to the end. A comma and a point are both one character, so the old
      // position still fits.
      field.edit->setCursorPosition(caret);
    }
  } else {
    field.edit->setText(field.last_valid);
    // Typing "x" after "1.5" gives caret 4, and the restored "1.5" gets caret 3. Pasting "abc"
    // after "12" gives 5 - 1 = 4, clamped to the restored length 2.
    field.edit->setCursorPosition(std::clamp(caret - 1, 0, static_cast<int>(field.last_valid.size())));
  }
  correcting_ = false;
}

std::vector<TRecode> Tst2RecAct::Stored() const { return window_.session().step2.GetAttributeRecodings(); }

void Tst2RecAct::Store(const std::vector<TRecode>& recodes) { window_.session().step2.SetAttributeRecodings(recodes); }

void Tst2RecAct::ResetEntries() {
  for (RealField* field : {&from_, &to_, &new_value_}) {
    // Set here and not left to EditChange, because setText sends no textChanged when the box
    // already shows "0".
    field->last_valid = QStringLiteral("0");
    field->edit->setText(field->last_valid);
  }
}

TRecode Tst2RecAct::Entries() const {
  auto read = [](const RealField& field, const char* caption) {
    const std::string text = field.edit->text().toStdString();
    // EditChange lets an unfinished "-" stand, so the text is checked here, where the message can
    // name the field: "To: '-' is not a valid floating point value".
    if (!IsFloatAny(text)) throw ShellError(std::string(caption) + " '" + text + "' is not a valid floating point value");
    return StrToFloatAny(text);
  };
  // Braces evaluate from left to right, so with several bad fields the message is about the
  // leftmost one.
  return TRecode{read(from_, "From:"), read(to_, "To:"), read(new_value_, "New:")};
}

// ---- TMissings ----------------------------------------------------------------

TMissings::TMissings(ShellWindow& window, QWidget* parent) : QDialog(parent), window_(window) {
  setObjectName("TMissings");
  setWindowTitle(QStringLiteral("Missings"));
  setModal(true);
  list_ = NewList(this, "LBMissings");
  code_ = NewSpin(this, "SEMissing", kMaxMissingCode);
  auto* add = NewButton(this, "BAdd", "&Add");
  remove_ = NewButton(this, "BRemove", "&Remove");
  QPushButton* ok = nullptr;
  QPushButton* cancel = nullptr;
  QHBoxLayout* buttons = OkCancelRow(this, ok, cancel);

  auto* grid = new QGridLayout;
  grid->addWidget(list_, 0, 0);
  auto* side = new QVBoxLayout;
  side->addWidget(remove_);
  side->addStretch(1);
  grid->addLayout(side, 0, 1);
  grid->addWidget(code_, 1, 0);
  grid->addWidget(add, 1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);

  connect(add, &QPushButton::clicked, this, [this] { AddClick(); });
  connect(remove_, &QPushButton::clicked, this, [this] { RemoveClick(); });
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] { ListClick(); });
  connect(ok, &QPushButton::clicked, this, [this] { OkClick(); });
  connect(cancel, &QPushButton::clicked, this, [this] { CancelClick(); });
  KeepCaptionWhole(*this);
}

void TMissings::Activate() {
  Guarded(window_.prompt(), [&] {
    static const SeparatorSet kBlank(" ");
    list_->clear();
    const std::string missings = window_.session().step2.GetNetworkMissings();
    const int words = WordCount(missings, kBlank);
    // Words are counted from 1, so the bound is inclusive. A text without words leaves the list
    // empty.
    for (int w = 1; w <= words; ++w) list_->addItem(QString::fromStdString(ExtractWord(w, missings, kBlank)));
    code_->setValue(kOfferedMissingCode);
    changed_ = false;
    ListClick();
  });
}

void TMissings::AddClick() {
  const QString code = QString::number(code_->value());
  // Compares whole texts: 9 is refused when "9" is listed, but not because of "99".
  if (!list_->findItems(code, Qt::MatchExactly).isEmpty()) {
    window_.prompt().Warn("Missing value is allready in the list");
    return;
  }
  list_->addItem(code);
  changed_ = true;
}

void TMissings::RemoveClick() {
  DeleteSelected(list_);
  changed_ = true;
  // The selected lines have just been deleted, so nothing is left for Remove to act on.
  remove_->setEnabled(false);
}

void TMissings::ListClick() { remove_->setEnabled(AnySelected(list_)); }

void TMissings::OkClick() {
  Guarded(window_.prompt(), [&] {
    if (changed_) {
      std::string missings;
      // Lines "10" and "2" give "10 2 ", which Activate splits into the same two codes again. An
      // emptied list stores an empty text.
      for (const QString& line : ListLines(list_)) missings += line.toStdString() + " ";
      window_.session().step2.SetNetworkMissings(missings);
      window_.EnableApply();
    }
    accept();
  });
}

void TMissings::CancelClick() { reject(); }

QStringList TMissings::Lines() const { return ListLines(list_); }

// ---- Tst2SymmTr ---------------------------------------------------------------

Tst2SymmTr::Tst2SymmTr(ShellWindow& window, QWidget* parent) : QDialog(parent), window_(window) {
  setObjectName("Tst2SymmTr");
  setWindowTitle(QStringLiteral("Symmetry Transformations "));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  // A caption's position is the code that gets stored: 0 None, 1 maximum, 2 minimum, 3 transpose.
  // Both arrays must keep this order, and the loop bound must match their length.
  const char* captions[] = {"None", "Symmetrize to maximum", "Symmetrize to minimum", "Transpose"};
  const char* names[] = {"RBNone", "RBMaximum", "RBMinimum", "RBTranspose"};
  for (int symmetry = 0; symmetry < 4; ++symmetry) {
    // The shared parent makes the radio buttons exclusive in Qt, so checking one unchecks the
    // others without a button group.
    auto* choice = new QRadioButton(QString::fromUtf8(captions[symmetry]), this);
    choice->setObjectName(names[symmetry]);
    layout->addWidget(choice);
    choices_.push_back(choice);
    // Connected to clicked, which setChecked does not send; Activate therefore sets pending_
    // itself.
    connect(choice, &QRadioButton::clicked, this, [this, symmetry] { ChoiceClick(symmetry); });
  }
  QPushButton* ok = nullptr;
  QPushButton* cancel = nullptr;
  layout->addSpacing(8);
  layout->addLayout(OkCancelRow(this, ok, cancel));
  connect(ok, &QPushButton::clicked, this, [this] { OkClick(); });
  connect(cancel, &QPushButton::clicked, this, [this] { CancelClick(); });
  KeepCaptionWhole(*this);
}

void Tst2SymmTr::Activate() {
  const int symmetry = window_.session().step2.GetSelectedSymmetry();
  // A code outside 0 to 3, such as -1 or 4, falls back to 0 (None), which keeps the index below in
  // bounds. OK would then store that 0.
  pending_ = symmetry >= 0 && symmetry < static_cast<int>(choices_.size()) ? symmetry : 0;
  choices_[pending_]->setChecked(true);
}

void Tst2SymmTr::ChoiceClick(int symmetry) { pending_ = symmetry; }

void Tst2SymmTr::OkClick() {
  window_.session().step2.SetSymmetry(pending_);
  // There is no changed flag here: Apply is enabled even when the choice is the one already
  // stored.
  window_.EnableApply();
  accept();
}

// The pending choice may stay as clicked, since the next Activate overwrites it from the step.
void Tst2SymmTr::CancelClick() { reject(); }

}  // namespace malvexa::shell
