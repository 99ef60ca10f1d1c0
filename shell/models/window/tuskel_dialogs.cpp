/*
 * Builds the two Tuskel settings dialogs and moves values between their widgets and the model
 * step's edited settings. Running a dialog first copies the settings into the widgets; the OK
 * button copies them back, enables Apply and closes the dialog. Cancelling writes nothing, as the
 * widgets are the working copy until OK. The estimation dialog can refuse OK because its
 * temperature is free text, while the inference dialog has spin boxes and radio buttons and needs
 * no such check.
 */
#include "shell/models/window/tuskel_dialogs.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <climits>
#include <cmath>

#include "shell/controls/dialog_caption.h"
#include "shell/models/window/dialog_buttons.h"
#include "shell/session/session.h"
#include "shell/session/shell_helpers.h"

namespace malvexa::shell {
namespace {

// The spin box is created without a parent; the layout it is later added to hands it to the
// dialog, which then deletes it. The object name is the key by which findChild() locates it, so
// renaming one breaks such lookups.
QSpinBox* SpinEdit(const char* name, int minimum, int maximum, int step) {
  auto* spin = new QSpinBox;
  spin->setObjectName(QString::fromUtf8(name));
  spin->setRange(minimum, maximum);
  spin->setSingleStep(step);
  spin->setMinimumWidth(110);
  return spin;
}

QRadioButton* Radio(const char* name, const char* caption) {
  auto* radio = new QRadioButton(QString::fromUtf8(caption));
  radio->setObjectName(QString::fromUtf8(name));
  return radio;
}

// A captioned group of radio buttons, exclusive among themselves.
QGroupBox* RadioGroup(const char* caption, std::initializer_list<QRadioButton*> buttons) {
  auto* group = new QGroupBox(QString::fromUtf8(caption));
  auto* layout = new QHBoxLayout(group);
  // Each group box gets its own button group, so choosing "Yes" in one does not release a choice
  // in another. The group belongs to the box and is deleted with it.
  auto* exclusive = new QButtonGroup(group);
  for (QRadioButton* button : buttons) {
    layout->addWidget(button);
    exclusive->addButton(button);
  }
  layout->addStretch(1);
  return group;
}

// Checks exactly the buttons whose flag is set; with no flag set none is
// checked (an exclusive group would otherwise keep its last one).
void CheckButtons(std::initializer_list<std::pair<QRadioButton*, bool>> buttons) {
  // The list must not be empty, and its buttons must share one group, since the group is taken
  // from the first entry.
  QButtonGroup* group = buttons.begin()->first->group();
  // Qt ignores setChecked(false) on the checked button of an exclusive group, so exclusiveness is
  // lifted while the flags are applied. It is restored afterwards, or the user could check several
  // buttons at once.
  if (group != nullptr) group->setExclusive(false);
  for (const auto& [button, checked] : buttons) button->setChecked(checked);
  if (group != nullptr) group->setExclusive(true);
}

}  // namespace

bool TryStrToFloatPoint(std::string_view text, double& value) {
  // A comma is refused before the conversion is tried, so "2,5" fails whatever the converter would
  // make of it.
  if (text.find(',') != std::string_view::npos) return false;
  try {
    const double read = StrToFloatAny(text);
    // An infinite result or a NaN counts as a failure. The output is assigned after this test, so
    // the caller's variable keeps its old value whenever false is returned.
    if (!std::isfinite(read)) return false;
    value = read;
    return true;
  } catch (const ConversionError&) {
    return false;
  }
}

// ---- TSSpecifyLE ---------------------------------------------------------------

TSSpecifyLE::TSSpecifyLE(ShellWindow& window, QWidget* parent) : QDialog(parent), window_(window) {
  setObjectName(QStringLiteral("SSpecifyLE"));
  setWindowTitle(QStringLiteral("Specifications for Maximum Likelihood Estimation"));
  setProperty("helpContext", 446);

  // The range also clamps what is displayed: a stored 0 would appear as 1, and OK would then store
  // 1.
  ENrOfUltrametrics = SpinEdit("ENrOfUltrametrics", 1, 25, 1);
  SSpecifyLEIterationsEditBox = SpinEdit("SSpecifyLEIterationsEditBox", 0, INT_MAX, 1000);
  eTemperature = new QLineEdit;
  eTemperature->setObjectName(QStringLiteral("eTemperature"));

  QDialogButtonBox* box = DialogButtons(this, window_);
  // The OK button leads to the handler and not straight to accept(), which lets a bad temperature
  // keep the dialog open.
  connect(box, &QDialogButtonBox::accepted, this, [this] { BOKClick(); });

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Number of ultrametrics"), ENrOfUltrametrics);
  form->addRow(QStringLiteral("Number of Iterations"), SSpecifyLEIterationsEditBox);
  form->addRow(QStringLiteral("Temperature"), eTemperature);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addStretch(1);
  layout->addWidget(box);
  KeepCaptionWhole(*this);
}

// Filling happens here and not in the constructor, so a dialog that is run again starts from the
// current settings and drops edits cancelled earlier. Showing the dialog by other means requires
// calling FormActivate() first.
int TSSpecifyLE::exec() {
  FormActivate();
  return QDialog::exec();
}

void TSSpecifyLE::FormActivate() {
  const TModelSettings& edited = window_.session().step4.Edited;
  ENrOfUltrametrics->setValue(edited.TuskelUltrametrics);
  SSpecifyLEIterationsEditBox->setValue(edited.TuskelIterations);
  eTemperature->setText(QString::fromStdString(FloatToStrPoint(edited.TuskelTemperature)));
}

// The temperature goes through a local variable and reaches the settings after it has parsed.
// Apply is enabled and the dialog accepted on that path alone.
void TSSpecifyLE::BOKClick() {
  TModelSettings& edited = window_.session().step4.Edited;
  edited.TuskelUltrametrics = ENrOfUltrametrics->value();
  edited.TuskelIterations = SSpecifyLEIterationsEditBox->value();
  double temperature = 0;
  if (!TryStrToFloatPoint(eTemperature->text().toStdString(), temperature)) {
    window_.prompt().Warn("Temperature must be a real value");
    return;
  }
  edited.TuskelTemperature = temperature;
  window_.EnableApply();
  accept();
}

// ---- TSSpecifyBI ---------------------------------------------------------------

TSSpecifyBI::TSSpecifyBI(ShellWindow& window, QWidget* parent) : QDialog(parent), window_(window) {
  setObjectName(QStringLiteral("SSpecifyBI"));
  setWindowTitle(QStringLiteral("Specifications for Bayesian Inference"));
  setProperty("helpContext", 447);

  SSpecifyIURadioButtonHCS = Radio("SSpecifyIURadioButtonHCS", "By HCS");
  SSpecifyIURadioButtonMLE = Radio("SSpecifyIURadioButtonMLE", "MLE");
  SSpecifyIURadioButtonRandom = Radio("SSpecifyIURadioButtonRandom", "At Random");
  SSpecifyBIOrderRadioButtonNO = Radio("SSpecifyBIOrderRadioButtonNO", "No");
  SSpecifyBIOrderRadioButtonYES = Radio("SSpecifyBIOrderRadioButtonYES", "Yes");
  SSpecifyBILBurnEditBox = SpinEdit("SSpecifyBILBurnEditBox", 0, INT_MAX, 1000);
  SMaxValUltrametricEditBox = SpinEdit("SMaxValUltrametricEditBox", 0, INT_MAX, 1000);
  SSpecifyBIHeatRadioButtonNO = Radio("SSpecifyBIHeatRadioButtonNO", "No");
  SSpecifyBIHeatRadioButtonYES = Radio("SSpecifyBIHeatRadioButtonYES", "Yes");

  QDialogButtonBox* box = DialogButtons(this, window_);
  connect(box, &QDialogButtonBox::accepted, this, [this] { BOKClick(); });

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Length of Burn-in"), SSpecifyBILBurnEditBox);
  form->addRow(QStringLiteral("Length of Markov Chain"), SMaxValUltrametricEditBox);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(RadioGroup("Initial Ultrametric",
                               {SSpecifyIURadioButtonHCS, SSpecifyIURadioButtonMLE, SSpecifyIURadioButtonRandom}));
  layout->addWidget(RadioGroup("Use Order", {SSpecifyBIOrderRadioButtonNO, SSpecifyBIOrderRadioButtonYES}));
  layout->addLayout(form);
  layout->addWidget(RadioGroup("Heat posterior", {SSpecifyBIHeatRadioButtonNO, SSpecifyBIHeatRadioButtonYES}));
  layout->addStretch(1);
  layout->addWidget(box);
  KeepCaptionWhole(*this);
}

int TSSpecifyBI::exec() {
  FormActive();
  return QDialog::exec();
}

void TSSpecifyBI::FormActive() {
  const TModelSettings& edited = window_.session().step4.Edited;
  // The three start flags are stored separately, so all of them may be false; the group then shows
  // no choice. The two yes/no groups below derive both buttons from one flag and so have exactly
  // one checked.
  CheckButtons({{SSpecifyIURadioButtonHCS, edited.TuskelInitHcs},
                {SSpecifyIURadioButtonMLE, edited.TuskelInitMle},
                {SSpecifyIURadioButtonRandom, edited.TuskelInitRandom}});
  CheckButtons({{SSpecifyBIOrderRadioButtonNO, !edited.TuskelUseOrder},
                {SSpecifyBIOrderRadioButtonYES, edited.TuskelUseOrder}});
  SSpecifyBILBurnEditBox->setValue(edited.TuskelBurnIn);
  SMaxValUltrametricEditBox->setValue(edited.TuskelChainLength);
  CheckButtons({{SSpecifyBIHeatRadioButtonNO, !edited.TuskelHeat}, {SSpecifyBIHeatRadioButtonYES, edited.TuskelHeat}});
}

void TSSpecifyBI::BOKClick() {
  TModelSettings& edited = window_.session().step4.Edited;
  // With no start method checked the three flags are left alone. Otherwise all three are written
  // together, and the exclusive group ensures that just one becomes true: checking MLE stores
  // false, true, false.
  if (SSpecifyIURadioButtonHCS->isChecked() || SSpecifyIURadioButtonMLE->isChecked() ||
      SSpecifyIURadioButtonRandom->isChecked()) {
    edited.TuskelInitHcs = SSpecifyIURadioButtonHCS->isChecked();
    edited.TuskelInitMle = SSpecifyIURadioButtonMLE->isChecked();
    edited.TuskelInitRandom = SSpecifyIURadioButtonRandom->isChecked();
  }
  // Reading the "Yes" button is enough, because activation checks one button of the pair and the
  // group keeps it that way.
  edited.TuskelUseOrder = SSpecifyBIOrderRadioButtonYES->isChecked();
  edited.TuskelBurnIn = SSpecifyBILBurnEditBox->value();
  edited.TuskelChainLength = SMaxValUltrametricEditBox->value();
  edited.TuskelHeat = SSpecifyBIHeatRadioButtonYES->isChecked();
  window_.EnableApply();
  accept();
}

}  // namespace malvexa::shell
