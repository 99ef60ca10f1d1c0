/*
 * Keeps a page of widgets and the session's step3.Edited in step with each other, for choosing
 * actors by one of four kinds of selection. ShowEdited carries the copy to the widgets and
 * TakeEdits carries the widgets back; a user's change ends in EnableApply. The network and actor
 * file lists are read from step1.Applied, so they are as current as the last ShowEdited. Typed
 * boxes work in two stages: each keystroke goes to a change handler, and leaving the box reaches
 * an exit handler through eventFilter. The flag filling_ stops the handlers from writing back a
 * page that is only half filled.
 */
#include "shell/session/window/selection_page.h"

#include <exception>

#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "platform/qt/window_text.h"
#include "shell/session/shell_helpers.h"
#include "shell/session/window/filling_guard.h"

namespace malvexa::shell {
namespace {

// The limit is inclusive: 75 actors still open the range window, 76 get the message. BRangeClick
// spells the number out in its text, so the two must change together.
constexpr int kLargestRangeWindowNetwork = 75;
constexpr int kControlWidth = 220;

QString Q(const std::string& text) { return FromFileText(text); }

// Returns the pointer with its own type, so that creating, naming and storing a control fit in one
// expression. The object name is what findChild looks for.
template <typename Control>
Control* Named(Control* control, const char* name) {
  control->setObjectName(name);
  return control;
}

// The buddy makes the caption's & letter work: Alt with that letter moves the focus to the buddy.
// The control must therefore be created before its label.
QLabel* MakeLabel(const char* name, const char* caption, QWidget* buddy, QWidget* parent) {
  auto* label = Named(new QLabel(QString::fromUtf8(caption), parent), name);
  label->setBuddy(buddy);
  return label;
}

// Chooses the item with the text, or none.
void ChooseText(QComboBox* box, const std::string& text) { box->setCurrentIndex(box->findText(Q(text), Qt::MatchExactly)); }

}  // namespace

// The page keeps a reference to the window, which must outlive it. The widgets are children of the
// page and are deleted with it. ShowEdited comes last, because it needs every control in place.
SelectionPage::SelectionPage(ShellWindow& window, QWidget* parent) : QWidget(parent), window_(window) {
  setWindowTitle("Selection");

  auto* heading = Named(new QLabel("Selection", this), "LSelection");
  QFont heading_font = heading->font();
  heading_font.setBold(true);
  heading->setFont(heading_font);

  all_ = Named(new QRadioButton("Select &All", this), "RAll");
  by_range_ = Named(new QRadioButton("Select by &range of actors:", this), "RRange");
  by_calc_ = Named(new QRadioButton("Select by &calculated variable:", this), "RCalc");
  by_attrib_ = Named(new QRadioButton("Select by a&ttribute:", this), "RAttrib");
  // Radio buttons with the same parent exclude each other, so checking one clears the others.
  all_->setChecked(true);

  range_ = Named(new QLineEdit(this), "ERange");
  specify_ = Named(new QPushButton("&Specify...", this), "BRange");
  // In a dialog an auto-default button would be pressed by Enter typed in a line edit.
  specify_->setAutoDefault(false);

  netfile_ = Named(new QComboBox(this), "CBNetfile");
  netfile_label_ = MakeLabel("LNetfile", "Network &file:", netfile_, this);
  calc_ = Named(new QComboBox(this), "CBCalc");
  // The order is part of the data: the item's index is stored as CalcVariable, 0 for indegree and
  // 1 for outdegree.
  calc_->addItems({"indegree", "outdegree"});
  calc_label_ = MakeLabel("LCalc", "Calculated &variable:", calc_, this);
  crit_calc_ = Named(new QLineEdit(this), "ECritCalc");
  crit_calc_label_ = MakeLabel("LCritCalc", "Cr&iterion:", crit_calc_, this);

  afile_ = Named(new QComboBox(this), "CBAFile");
  afile_label_ = MakeLabel("LAFile", "Actor attribute &file:", afile_, this);
  attrib_ = Named(new QComboBox(this), "CBAttrib3");
  attrib_label_ = MakeLabel("LAttrib3", "Act&or attribute:", attrib_, this);
  crit_attrib_ = Named(new QLineEdit(this), "ECritAttrib");
  crit_attrib_label_ = MakeLabel("LCritAttrib", "Crit&erion:", crit_attrib_, this);

  for (QWidget* control : std::initializer_list<QWidget*>{range_, netfile_, calc_, crit_calc_, afile_, attrib_,
                                                          crit_attrib_}) {
    control->setMinimumWidth(kControlWidth);
  }

  // The indented labels of a kind's controls sit in column 1, the controls
  // in column 2; the last column takes what width is left.
  auto* layout = new QGridLayout(this);
  layout->setColumnMinimumWidth(0, 20);
  layout->addWidget(heading, 0, 0, 1, 4);
  layout->addWidget(all_, 1, 0, 1, 3);
  layout->addWidget(by_range_, 2, 0, 1, 2);
  layout->addWidget(range_, 2, 2);
  layout->addWidget(specify_, 2, 3);
  layout->addWidget(by_calc_, 3, 0, 1, 3);
  layout->addWidget(netfile_label_, 4, 1);
  layout->addWidget(netfile_, 4, 2);
  layout->addWidget(calc_label_, 5, 1);
  layout->addWidget(calc_, 5, 2);
  layout->addWidget(crit_calc_label_, 6, 1);
  layout->addWidget(crit_calc_, 6, 2);
  layout->addWidget(by_attrib_, 7, 0, 1, 3);
  layout->addWidget(afile_label_, 8, 1);
  layout->addWidget(afile_, 8, 2);
  layout->addWidget(attrib_label_, 9, 1);
  layout->addWidget(attrib_, 9, 2);
  layout->addWidget(crit_attrib_label_, 10, 1);
  layout->addWidget(crit_attrib_, 10, 2);
  layout->setRowStretch(11, 1);
  layout->setColumnStretch(4, 1);

  // The signal clicked comes from the user's click and not from setChecked, so ShowEdited can set
  // the buttons without starting a handler.
  for (QRadioButton* radio : {all_, by_range_, by_calc_, by_attrib_}) {
    connect(radio, &QRadioButton::clicked, this, [this] { RAllClick(); });
  }
  // The signal textEdited is not sent by setText. The handlers can therefore rewrite a box, as
  // ERangeOnExit and CriterionChange do, without being called again.
  connect(range_, &QLineEdit::textEdited, this, [this] { ERangeChange(); });
  connect(specify_, &QPushButton::clicked, this, [this] { BRangeClick(); });
  // Likewise activated reports a choice by the user and stays silent on setCurrentIndex, clear and
  // addItem.
  connect(calc_, &QComboBox::activated, this, [this] { CBCalcChange(); });
  connect(crit_calc_, &QLineEdit::textEdited, this, [this] { ECritCalcChange(); });
  connect(crit_attrib_, &QLineEdit::textEdited, this, [this] { ECritAttribChange(); });
  connect(netfile_, &QComboBox::activated, this, [this] { CBAFileChange(); });
  connect(afile_, &QComboBox::activated, this, [this] { CBAFileChange(); });
  connect(attrib_, &QComboBox::activated, this, [this] { CBAttrib3Change(); });
  // The filter lets the page see the boxes' FocusOut events, which start the exit handlers,
  // without a subclass of QLineEdit.
  for (QLineEdit* box : {range_, crit_calc_, crit_attrib_}) box->installEventFilter(this);

  ShowEdited();
}

SelectionPage::~SelectionPage() {
  // The boxes may lose the focus while the page's children are deleted; the
  // page can no longer handle their leaving then.
  for (QLineEdit* box : {range_, crit_calc_, crit_attrib_}) box->removeEventFilter(this);
}

bool SelectionPage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    // Another window or a menu taking the focus is no leaving of the box.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
      if (watched == range_) {
        ERangeOnExit();
      } else if (watched == crit_calc_) {
        ECritCalcExit();
      } else if (watched == crit_attrib_) {
        ECritAttribExit();
      }
    }
  }
  // The base class returns false, so the event goes on to the box, which still has to handle its
  // own loss of focus.
  return QWidget::eventFilter(watched, event);
}

// The text is captured by value, as the caller's string is gone when the timer fires. With the
// page as the timer's context, a page deleted before then shows no message. A null focus_back
// leaves the focus where the user has moved it.
void SelectionPage::WarnLater(const std::string& text, QWidget* focus_back) {
  // A message box inside a focus change would swallow the click that moved
  // the focus; it comes once the change is over.
  QTimer::singleShot(0, this, [this, text, focus_back] {
    window_.prompt().Warn(text);
    if (focus_back) focus_back->setFocus(Qt::OtherFocusReason);
  });
}

// Reads the kind from the edited copy and not from the radio buttons, so a caller must store
// SelectionKind first. Kind 0 matches none of the three groups and disables them all.
void SelectionPage::EnableControls() {
  const int kind = window_.session().step3.Edited.SelectionKind;
  for (QWidget* control : std::initializer_list<QWidget*>{range_, specify_}) control->setEnabled(kind == 1);
  for (QWidget* control : std::initializer_list<QWidget*>{netfile_label_, netfile_, calc_label_, calc_,
                                                          crit_calc_label_, crit_calc_}) {
    control->setEnabled(kind == 2);
  }
  for (QWidget* control : std::initializer_list<QWidget*>{afile_label_, afile_, attrib_label_, attrib_,
                                                          crit_attrib_label_, crit_attrib_}) {
    control->setEnabled(kind == 3);
  }
}

// Runs under the filling guard from start to end, since the boxes agree with the copy only once
// the last of them is set.
void SelectionPage::ShowEdited() {
  FillingGuard filling(filling_);
  const Session& session = window_.session();
  const SelectionCopy& edited = session.step3.Edited;
  const DataStepCopy& data = session.step1.Applied;
  EnableControls();

  switch (edited.SelectionKind) {
    case 1: by_range_->setChecked(true); break;
    case 2: by_calc_->setChecked(true); break;
    case 3: by_attrib_->setChecked(true); break;
    default: all_->setChecked(true); break;
  }
  // Every box shows the edited copy, also for the other kinds, so that no
  // text of an earlier session stays behind in a disabled box.
  range_->setText(Q(edited.RangeText));
  crit_calc_->setText(Q(edited.CalcCriterion));

  // The choice must follow the filling, because the first item added to an empty box becomes
  // current by itself. A stored title that is not in the list gives index -1, and the box shows
  // nothing chosen.
  netfile_->clear();
  for (const TDatafile& network : data.Networks) netfile_->addItem(Q(network.Title));
  ChooseText(netfile_, edited.CalcNetwork);
  // A stored value other than 1 is shown as indegree.
  calc_->setCurrentIndex(edited.CalcVariable == 1 ? 1 : 0);

  afile_->clear();
  for (const TActorfile& file : data.Actorfiles) afile_->addItem(Q(file.Title));
  ChooseText(afile_, edited.AttribFileTitle);

  attrib_->clear();
  if (edited.SelectionKind == 3 && afile_->currentIndex() >= 0) {
    // The list was filled above in the order of Actorfiles, so its index is also the index into
    // the vector.
    const TActorfile& file = data.Actorfiles[afile_->currentIndex()];
    for (const TVarType& attribute : file.Attributes) attrib_->addItem(Q(attribute.Name));
    // AttribIndex counts from 1 and the box from 0: 3 chooses item 2. With only two attributes
    // item 2 does not exist and none is chosen; a stored 0 becomes -1, also none.
    const int chosen = edited.AttribIndex - 1;
    attrib_->setCurrentIndex(chosen >= 0 && chosen < attrib_->count() ? chosen : -1);
  }
  crit_attrib_->setText(Q(edited.AttribCriterion));
}

void SelectionPage::TakeEdits() {
  if (filling_) return;
  const DataStepCopy& data = window_.session().step1.Applied;
  SelectionCopy& edited = window_.session().step3.Edited;
  // The value 0, for all actors, is what remains when none of the other three buttons is checked.
  edited.SelectionKind = by_range_->isChecked() ? 1 : by_calc_->isChecked() ? 2 : by_attrib_->isChecked() ? 3 : 0;
  // Comes after the kind is stored, because EnableControls reads it from the copy.
  EnableControls();
  edited.RangeText = range_->text().toStdString();
  edited.CalcNetwork = ToFileText(netfile_->currentText());
  edited.CalcCriterion = crit_calc_->text().toStdString();
  edited.AttribFileTitle = ToFileText(afile_->currentText());
  edited.AttribCriterion = crit_attrib_->text().toStdString();
  // A box with nothing chosen has index -1; the stored variable is then kept. The attribute index
  // below is treated the same way.
  if (calc_->currentIndex() >= 0) edited.CalcVariable = calc_->currentIndex();
  const int file = afile_->currentIndex();
  if (file >= 0 && file < data.ActorfileCount()) edited.AttribFileName = FileNamePart(data.Actorfiles[file].FileName);
  // Back to counting from 1: the third item, index 2, is stored as 3.
  if (attrib_->currentIndex() >= 0) edited.AttribIndex = attrib_->currentIndex() + 1;
}

void SelectionPage::RAllClick() {
  if (filling_) return;
  TakeEdits();
  window_.EnableApply();
}

void SelectionPage::ERangeChange() {
  if (filling_) return;
  // The edited copy follows every keystroke: Apply from the toolbar or a
  // menu, which take no focus, sees the range as typed; leaving the box
  // normalises it.
  window_.session().step3.Edited.RangeText = range_->text().toStdString();
  window_.EnableApply();
}

void SelectionPage::ERangeOnExit() {
  // Leaving a box that was not typed in does nothing. A faulty text keeps its modified mark, so it
  // is checked again at the next leaving.
  if (filling_ || !range_->isModified()) return;
  std::string range = range_->text().toStdString();
  std::string reason;
  if (!NormaliseRange(range, &reason)) {
    // The text stays as typed, and the user is brought back to it.
    WarnLater(reason.empty() ? "Range syntax error" : "Range syntax error: " + reason + ".", range_);
    return;
  }
  // Besides showing the normalised range, setText clears the modified mark, so a second leaving
  // without typing stops at the first test. TakeEdits must follow, as it reads the range from the
  // box.
  range_->setText(Q(range));
  TakeEdits();
  window_.EnableApply();
}

void SelectionPage::BRangeClick() {
  // The count is that of the applied data, so a network added on the Data page counts only after
  // its Apply.
  if (window_.session().step1.Applied.ActorCount > kLargestRangeWindowNetwork) {
    window_.prompt().Inform("This option is not available for networks larger than 75 actors");
    return;
  }
  if (!on_range_form_requested) return;
  // An exception must not travel through Qt's signal delivery, so it ends here as a message.
  try {
    on_range_form_requested();
  } catch (const std::exception& error) {
    window_.prompt().Warn(error.what());
  }
}

void SelectionPage::CBCalcChange() {
  if (filling_) return;
  TakeEdits();
  window_.EnableApply();
}

// Serves both criterion boxes; the box passed in decides which field of the copy is written.
void SelectionPage::CriterionChange(QLineEdit* box) {
  if (filling_) return;
  QString text = box->text();
  if (text.contains(',')) {
    const int caret = box->cursorPosition();
    // One character replaces one, so "1,5" becomes "1.5" and the saved caret position still fits.
    // It has to be restored, as setText moves the caret to the end.
    text.replace(',', '.');
    box->setText(text);
    box->setCursorPosition(caret);
    box->setModified(true);  // setText forgets that the user typed it
  }
  // As the range, the edited copy follows the typing, but only with a
  // criterion that reads: a faulty one is told when the box is left.
  const std::string typed = text.toStdString();
  if (CriterionSyntaxOk(typed)) {
    SelectionCopy& edited = window_.session().step3.Edited;
    (box == crit_calc_ ? edited.CalcCriterion : edited.AttribCriterion) = typed;
  }
  window_.EnableApply();
}

void SelectionPage::ECritCalcChange() { CriterionChange(crit_calc_); }
void SelectionPage::ECritAttribChange() { CriterionChange(crit_attrib_); }

// Unlike a faulty range, a faulty criterion does not pull the focus back. Its modified mark stays,
// so the message returns at the next leaving until the text is corrected.
void SelectionPage::CriterionExit(QLineEdit* box) {
  if (filling_ || !box->isModified()) return;
  if (!CriterionSyntaxOk(box->text().toStdString())) {
    WarnLater("Criterion syntax error", nullptr);
    return;
  }
  // No setText happens on this path, so the mark has to be cleared by hand.
  box->setModified(false);
  TakeEdits();
  window_.EnableApply();
}

void SelectionPage::ECritCalcExit() { CriterionExit(crit_calc_); }
void SelectionPage::ECritAttribExit() { CriterionExit(crit_attrib_); }

// Serves the network list as well as the actor file list. TakeEdits must come first: ShowEdited
// rebuilds the lists from the copy and would otherwise bring back the earlier choice. The refill
// is what lists the attributes of the newly chosen file.
void SelectionPage::CBAFileChange() {
  if (filling_) return;
  TakeEdits();
  ShowEdited();
  window_.EnableApply();
}

void SelectionPage::CBAttrib3Change() {
  if (filling_) return;
  TakeEdits();
  window_.EnableApply();
}

}  // namespace malvexa::shell
