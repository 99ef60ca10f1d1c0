/*
 * Builds and runs two dialogs that edit a model definition read from the project's file. The main
 * dialog reads the definition when it is shown with ReloadRequested set, and one pair of grids
 * serves every variable tab. So the controls of the tab being left must be stored into the
 * definition before the next tab fills them. The advanced dialog works on its own copy of one
 * variable, which the main dialog takes back only after OK. Both match grid rows to effects by
 * position, and the number of observations decides which columns and rows exist. Saving goes
 * through SaveTavroModelDefinition, and closing the main dialog empties the definition.
 */
#include "shell/models/window/tavro_model_dialog.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLayout>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <initializer_list>

#include "shell/controls/dialog_caption.h"
#include "platform/qt/window_text.h"
#include "shell/controls/sort_grid.h"
#include "shell/session/shell_helpers.h"

namespace malvexa::shell {
namespace {

constexpr const char* kHelpNotAvailable = "Help not available";
constexpr const char* kHelpContextProperty = "helpContext";
constexpr int kNameColumnWidth = 280;
constexpr int kNarrowColumnWidth = 18;
constexpr int kValueColumnWidth = 70;
constexpr int kCheckColumnWidth = 28;
constexpr int kNumberFieldWidth = 140;

QString Q(const std::string& text) { return FromFileText(text); }
std::string S(const QString& text) { return ToFileText(text); }

QPushButton* Button(const char* name, const char* caption, QWidget* parent) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setObjectName(name);
  return button;
}

// Returns the widget with its own type, so that creating, naming and assigning it to a member fit
// in one expression.
template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

// A start value as typed: "." or ","; a value that is not finite is no
// number for the model programs either.
double StartValueText(const QString& text) {
  // An empty cell counts as 0. Infinity and NaN are refused here, so the caller's catch can warn
  // before anything is stored.
  const double value = StrToFloatAny(S(text).empty() ? std::string("0") : S(text));
  if (!std::isfinite(value)) throw ConversionError("'" + S(text) + "' is not a valid floating point value");
  return value;
}

// Text that does not read as an integer becomes 0 without a warning. Unlike a start value, a
// parameter therefore does not keep the dialog open.
int ParameterText(const QString& text) {
  int value = 0;
  return TryStrToInt(S(text), value) ? value : 0;
}

// The code lists' lines are long: the open list is as wide as its longest
// line, so that no code's description is cut there.
void WidenPopupToLongestItem(QComboBox* box) {
  QAbstractItemView* view = box->view();
  const QFontMetrics metrics(view->font());
  int widest = 0;
  for (int k = 0; k < box->count(); ++k) widest = std::max(widest, metrics.horizontalAdvance(box->itemText(k)));
  const int item_margins = 2 * view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 16;
  // The longest text alone would still be cut, because the scroll bar and the frame on both sides
  // take their room from the same width.
  view->setMinimumWidth(widest + item_margins + view->verticalScrollBar()->sizeHint().width() + 2 * view->frameWidth());
}

// The code list file_name in the program directory, line by line.
// The closed box as wide as its longest line needs, beside the frame and
// the arrow that the style draws around the text.
void FitToLongestLine(QComboBox* box) {
  int widest = 0;
  for (int k = 0; k < box->count(); ++k) widest = std::max(widest, box->fontMetrics().horizontalAdvance(box->itemText(k)));
  QStyleOptionComboBox option;
  option.initFrom(box);
  // The width of 1000 is only a trial size: what counts is how much of it the style keeps for the
  // frame and the arrow. If the edit field came out 970 wide, the box would get its longest line
  // plus 30.
  option.rect = QRect(0, 0, 1000, box->sizeHint().height());
  const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
  box->setMinimumWidth(widest + option.rect.width() - field.width());
}

// Leaves the box either with the whole list or empty. An empty box is no error for the other
// methods: SelectCode then selects nothing and ChosenCode keeps the code that was read. The popup
// is widened last, because its width is measured from the items.
void FillCodeList(QComboBox* box, const std::string& file_name, Prompt& prompt) {
  box->clear();
  try {
    for (const std::string& code : ReadCodeList(file_name)) box->addItem(Q(code));
  } catch (const std::exception&) {
    box->clear();
    prompt.Warn("The code list " + file_name + " cannot be read; its option cannot be chosen.");
  }
  WidenPopupToLongestItem(box);
}

// A code is the zero-based position of its line in the list. With 3 lines, code 2 selects the last
// one, while code 3 selects nothing (-1), and ChosenCode later hands back the 3 unchanged.
void SelectCode(QComboBox* box, int code) { box->setCurrentIndex(code >= 0 && code < box->count() ? code : -1); }

// The code chosen, or the one read when none of the list is chosen.
int ChosenCode(const QComboBox* box, int code) { return box->currentIndex() >= 0 ? box->currentIndex() : code; }

// Row 0 holds the headers, so rows counts only the lines below it, and the first effect stands in
// row 1.
void SetGridRows(TSortGrid* grid, int rows) {
  grid->SetRowCount(rows + 1);
}

}  // namespace

// ---- TfmspAdv -----------------------------------------------------------------

TfmspAdv::TfmspAdv(ShellWindow& window, QWidget* parent) : QDialog(parent), window_(window) {
  setObjectName("TfmspAdv");
  setWindowTitle("Advanced model specifications");
  setProperty(kHelpContextProperty, kTavroModelHelpContext);
  auto* layout = new QVBoxLayout(this);
  lObjAdv = Named(new QLabel(this), "lObjAdv");
  sgObjAdv = Named(new TSortGrid(window.prompt(), this), "sgObjAdv");
  lRateAdv = Named(new QLabel(this), "lRateAdv");
  sgRateAdv = Named(new TSortGrid(window.prompt(), this), "sgRateAdv");
  for (TSortGrid* grid : {sgObjAdv, sgRateAdv}) {
    grid->SetEditing(true);
    // BOKClick reads values back by row number, so a sorted grid would put them into the wrong
    // effects.
    grid->setSortingEnabled(false);
    grid->OnCellValidate = [this, grid](int col, int row, const QString&, QString&, bool& valid) {
      // Only the cell's position is judged here, not the text typed. Start values are checked when
      // OK is clicked.
      valid = EditableCell(*grid, col, row);
    };
  }
  sgObjAdv->OnGetCellFormat = [this](int col, int row, TFormatOptions&, bool& check_box) {
    sgObjAdvGetCellFormat(col, row, check_box);
  };
  sgRateAdv->OnGetCellFormat = [this](int col, int row, TFormatOptions&, bool& check_box) {
    sgRateAdvGetCellFormat(col, row, check_box);
  };
  layout->addWidget(lObjAdv);
  layout->addWidget(sgObjAdv, 3);
  layout->addWidget(lRateAdv);
  layout->addWidget(sgRateAdv, 2);

  auto* buttons = new QHBoxLayout;
  QPushButton* ok = Button("BOK", "OK", this);
  QPushButton* cancel = Button("BCancel", "Cancel", this);
  QPushButton* help = Button("BHelp", "Help", this);
  ok->setDefault(true);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addWidget(help);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, [this] { BOKClick(); });
  // Cancel leaves variable as FormActivate set it; grid contents reach it only through BOKClick.
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, [this] { window_.prompt().Inform(kHelpNotAvailable); });
  resize(640, 560);
  KeepCaptionWhole(*this);
}

// With one observation the flags are in columns 1 and 2 (Fix, Test); with more they are in columns
// 2 to 4 (Random, Fix, Test), after the name and the row mark. These numbers must agree with the
// layouts in FormActivate and BOKClick.
void TfmspAdv::sgObjAdvGetCellFormat(int col, int row, bool& check_box) const {
  check_box = row > 0 && (observations_ < 2 ? col == 1 || col == 2 : col >= 2 && col <= 4);
}

void TfmspAdv::sgRateAdvGetCellFormat(int col, int row, bool& check_box) const {
  check_box = row > 0 && (col == 1 || col == 2);
}

bool TfmspAdv::EditableCell(const TSortGrid& grid, int col, int row) const {
  if (row == 0) return false;
  // The start value is the first column that takes text: column 5 in the seven-column objective
  // grid, column 3 in the five-column layout. The rate grid has five columns whatever the number
  // of observations.
  const int first_value_column = &grid == sgObjAdv && observations_ >= 2 ? 5 : 3;
  return col >= first_value_column;
}

// Has to run before the dialog is executed. It stores observations_ before touching the grids,
// because the cell format and validation callbacks read it to tell which layout is in use.
void TfmspAdv::FormActivate(const tVariable& shown, int observations) {
  variable = shown;
  observations_ = observations;
  const bool one_observation = observations < 2;
  lObjAdv->setText(Q("objective function effects for " + variable.Name));
  lRateAdv->setText(Q("rate function effects for " + variable.Name));
  lRateAdv->setVisible(!one_observation);
  sgRateAdv->setVisible(!one_observation);

  // The layout shared by the rate grid and, with one observation, the objective grid: name, Fix,
  // Test, start value, parameter. BOKClick reads the same column numbers back.
  const auto five_columns = [](TSortGrid* grid) {
    grid->SetColCount(5);
    const char* headers[] = {"effect", " f ", " t ", " st.value ", " par. "};
    for (int c = 0; c < 5; ++c) grid->SetCells(c, 0, headers[c]);
    grid->SetColWidths(0, kNameColumnWidth);
    grid->SetColWidths(1, kCheckColumnWidth);
    grid->SetColWidths(2, kCheckColumnWidth);
    grid->SetColWidths(3, kValueColumnWidth);
    grid->SetColWidths(4, kValueColumnWidth);
  };
  const auto rate_row = [](TSortGrid* grid, int row, const std::string& name, bool fix, bool test, double start,
                           int parameter) {
    grid->SetCells(0, row, Q(name));
    grid->SetChecked(1, row, fix);
    grid->SetChecked(2, row, test);
    grid->SetCells(3, row, Q(FloatToStrPoint(start)));
    grid->SetCells(4, row, QString::number(parameter));
  };

  sgObjAdv->BeginUpdate();
  if (one_observation) {
    five_columns(sgObjAdv);
    // With one observation only the evaluation row is shown. The Random flag and the endowment row
    // have no cells, and they keep their values because BOKClick starts from a copy of variable.
    SetGridRows(sgObjAdv, variable.ObjectiveEffectCount());
    for (int i = 0; i < variable.ObjectiveEffectCount(); ++i) {
      const tOEffect& effect = variable.ObjectiveEffects[i];
      rate_row(sgObjAdv, i + 1, effect.Name, effect.EvaluationRow.Fix, effect.EvaluationRow.Test,
               effect.EvaluationRow.StartValue, effect.EvaluationRow.Parameter);
    }
  } else {
    sgObjAdv->SetColCount(7);
    const char* headers[] = {"effect", "", " r ", " f ", " t ", " st.value ", " par. "};
    for (int c = 0; c < 7; ++c) sgObjAdv->SetCells(c, 0, headers[c]);
    sgObjAdv->SetColWidths(0, kNameColumnWidth);
    sgObjAdv->SetColWidths(1, kCheckColumnWidth);
    sgObjAdv->SetColWidths(2, kCheckColumnWidth);
    sgObjAdv->SetColWidths(3, kNarrowColumnWidth);
    sgObjAdv->SetColWidths(4, kNarrowColumnWidth);
    sgObjAdv->SetColWidths(5, kValueColumnWidth);
    sgObjAdv->SetColWidths(6, kValueColumnWidth);
    // Each effect takes two rows, evaluation above endowment.
    SetGridRows(sgObjAdv, 2 * variable.ObjectiveEffectCount());
    for (int i = 0; i < variable.ObjectiveEffectCount(); ++i) {
      const tOEffect& effect = variable.ObjectiveEffects[i];
      const tOEffectRow* rows[] = {&effect.EvaluationRow, &effect.EndowmentRow1};
      for (int k = 0; k < 2; ++k) {
        // Effect i fills rows 2i+1 and 2i+2: effect 0 has rows 1 and 2, effect 3 has rows 7 and 8.
        // BOKClick uses the same formula, so both must change together.
        const int row = 2 * i + 1 + k;
        const tOEffectRow& r = *rows[k];
        // The name stands only on the first row of the pair; the marks v and e in column 1 tell
        // the two rows apart.
        sgObjAdv->SetCells(0, row, k == 0 ? Q(effect.Name) : QString());
        sgObjAdv->SetCells(1, row, k == 0 ? " v " : " e ");
        sgObjAdv->SetChecked(2, row, r.Random);
        sgObjAdv->SetChecked(3, row, r.Fix);
        sgObjAdv->SetChecked(4, row, r.Test);
        sgObjAdv->SetCells(5, row, Q(FloatToStrPoint(r.StartValue)));
        sgObjAdv->SetCells(6, row, QString::number(r.Parameter));
      }
    }
  }
  sgObjAdv->EndUpdate();

  if (!one_observation) {
    sgRateAdv->BeginUpdate();
    five_columns(sgRateAdv);
    SetGridRows(sgRateAdv, variable.RateEffectCount());
    for (int j = 0; j < variable.RateEffectCount(); ++j) {
      const tREffect& effect = variable.RateEffects[j];
      rate_row(sgRateAdv, j + 1, effect.Name, effect.Row.Fix, effect.Row.Test, effect.Row.StartValue,
               effect.Row.Parameter);
    }
    sgRateAdv->EndUpdate();
  }
}

void TfmspAdv::BOKClick() {
  try {
    // Everything is read into a copy first. If the start value of the fifth effect does not read,
    // the four already taken are dropped with the copy, and variable stays as it was.
    tVariable stored = variable;
    if (observations_ < 2) {
      for (int i = 0; i < stored.ObjectiveEffectCount(); ++i) {
        tOEffectRow& r = stored.ObjectiveEffects[i].EvaluationRow;
        r.Fix = sgObjAdv->GetChecked(1, i + 1);
        r.Test = sgObjAdv->GetChecked(2, i + 1);
        r.StartValue = StartValueText(sgObjAdv->Cells(3, i + 1));
        r.Parameter = ParameterText(sgObjAdv->Cells(4, i + 1));
      }
    } else {
      for (int i = 0; i < stored.ObjectiveEffectCount(); ++i) {
        tOEffectRow* rows[] = {&stored.ObjectiveEffects[i].EvaluationRow, &stored.ObjectiveEffects[i].EndowmentRow1};
        for (int k = 0; k < 2; ++k) {
          const int row = 2 * i + 1 + k;
          tOEffectRow& r = *rows[k];
          r.Random = sgObjAdv->GetChecked(2, row);
          r.Fix = sgObjAdv->GetChecked(3, row);
          r.Test = sgObjAdv->GetChecked(4, row);
          r.StartValue = StartValueText(sgObjAdv->Cells(5, row));
          r.Parameter = ParameterText(sgObjAdv->Cells(6, row));
        }
      }
      for (int j = 0; j < stored.RateEffectCount(); ++j) {
        tREffectRow& r = stored.RateEffects[j].Row;
        r.Fix = sgRateAdv->GetChecked(1, j + 1);
        r.Test = sgRateAdv->GetChecked(2, j + 1);
        r.StartValue = StartValueText(sgRateAdv->Cells(3, j + 1));
        r.Parameter = ParameterText(sgRateAdv->Cells(4, j + 1));
      }
    }
    variable = std::move(stored);
  } catch (const std::exception& e) {
    window_.prompt().Warn(e.what());
    // Returning without accept keeps the dialog open, with the typed cells still in the grids to
    // be corrected.
    return;
  }
  accept();
}

// ---- TFtavro_msp --------------------------------------------------------------

TFtavro_msp::TFtavro_msp(ShellWindow& window, QWidget* parent) : QDialog(parent), window_(window) {
  setObjectName("TFtavro_msp");
  setWindowTitle("TAVRO model specification");
  setProperty(kHelpContextProperty, kTavroModelHelpContext);
  auto* layout = new QVBoxLayout(this);
  tcMO = Named(new QTabBar(this), "tcMO");
  tcMO->setExpanding(false);
  layout->addWidget(tcMO);

  variable_panel = Named(new QWidget(this), "variable_panel");
  auto* grids = new QGridLayout(variable_panel);
  grids->setContentsMargins(0, 0, 0, 0);
  lObj = Named(new QLabel(variable_panel), "lObj");
  lRate = Named(new QLabel(variable_panel), "lRate");
  lObj->setWordWrap(true);
  lRate->setWordWrap(true);
  sgObj = Named(new TSortGrid(window.prompt(), variable_panel), "sgObj");
  sgRate = Named(new TSortGrid(window.prompt(), variable_panel), "sgRate");
  for (TSortGrid* grid : {sgObj, sgRate}) {
    grid->SetEditing(false);
    // savetab takes row i + 1 as effect i, so the rows must keep the order of the definition.
    grid->setSortingEnabled(false);
  }
  sgObj->OnGetCellFormat = [this](int col, int row, TFormatOptions&, bool& check_box) {
    sgObjGetCellFormat(col, row, check_box);
  };
  sgRate->OnGetCellFormat = [this](int col, int row, TFormatOptions&, bool& check_box) {
    sgRateGetCellFormat(col, row, check_box);
  };
  BAdvanced = Button("BAdvanced", "&Advanced...", variable_panel);
  grids->addWidget(lObj, 0, 0);
  grids->addWidget(lRate, 0, 1);
  grids->addWidget(sgObj, 1, 0);
  grids->addWidget(sgRate, 1, 1);
  auto* advanced_row = new QHBoxLayout;
  advanced_row->addWidget(BAdvanced);
  advanced_row->addStretch(1);
  // The row with the Advanced button belongs to variable_panel, so it disappears together with the
  // grids when the Options tab is shown.
  grids->addLayout(advanced_row, 2, 0, 1, 2);
  grids->setColumnStretch(0, 1);
  grids->setColumnStretch(1, 1);
  layout->addWidget(variable_panel, 1);

  BuildOptions();
  layout->addWidget(GOptions, 1);

  auto* buttons = new QHBoxLayout;
  BOK = Button("BOK", "OK", this);
  BCancel = Button("BCancel", "Cancel", this);
  BHelp = Button("BHelp", "Help", this);
  BOK->setDefault(true);
  buttons->addStretch(1);
  buttons->addWidget(BOK);
  buttons->addWidget(BCancel);
  buttons->addWidget(BHelp);
  layout->addLayout(buttons);

  // The tab, Advanced and OK handlers can throw, for example when a real option does not read. Qt
  // does not support exceptions leaving a slot, so these handlers run inside Guarded.
  connect(tcMO, &QTabBar::currentChanged, this, [this](int index) { Guarded([this, index] { tcMOChange(index); }); });
  connect(BAdvanced, &QPushButton::clicked, this, [this] { Guarded([this] { BAdvancedClick(); }); });
  connect(BOK, &QPushButton::clicked, this, [this] { Guarded([this] { BOKClick(); }); });
  connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(BHelp, &QPushButton::clicked, this, [this] { window_.prompt().Inform(kHelpNotAvailable); });

  GOptions->hide();
  resize(840, 600);
  // Comes after all controls exist, since it fills the combo boxes and measures the options group
  // and the layout margins. It also follows the resize, because it only widens the size set there.
  FormCreate();
  KeepCaptionWhole(*this);
}

void TFtavro_msp::BuildOptions() {
  GOptions = Named(new QGroupBox("Options", this), "GOptions");
  auto* form = new QFormLayout(GOptions);
  const auto row = [&](const char* caption, QWidget* field) {
    auto* label = new QLabel(QString::fromUtf8(caption), GOptions);
    // The buddy makes the caption's & shortcut move the focus to the field.
    label->setBuddy(field);
    form->addRow(label, field);
  };
  cEstMethod = Named(new QComboBox(GOptions), "cEstMethod");
  cModelType = Named(new QComboBox(GOptions), "cModelType");
  cDerivativeMethod = Named(new QComboBox(GOptions), "cDerivativeMethod");
  for (QComboBox* box : {cEstMethod, cModelType, cDerivativeMethod}) {
    // The closed box shows every line whole (FitToLongestLine): the dialog
    // is as wide as the longest code's line.
    connect(box, &QComboBox::currentTextChanged, box, [box](const QString& text) { box->setToolTip(text); });
  }
  row("&Estimation method:", cEstMethod);
  row("&Model code:", cModelType);
  row("&Derivative method:", cDerivativeMethod);

  ESubphases = Named(new QSpinBox(GOptions), "ESubphases");
  // A spin box limits whatever it is given to its range. A definition with 12 subphases would show
  // 10 here, and savetab would then store 10; the same holds for the other spin boxes.
  ESubphases->setRange(0, 10);
  EPhase3 = Named(new QSpinBox(GOptions), "EPhase3");
  EPhase3->setRange(10, 1000000);
  row("&Number of phase 2 subphases:", ESubphases);
  row("Nu&mber of phase 3 iterations:", EPhase3);
  ESteps = Named(new QLineEdit(GOptions), "ESteps");
  eGainvalue = Named(new QLineEdit(GOptions), "eGainvalue");
  row("Multiplication &factor:", ESteps);
  row("&Initial value of gain parameter:", eGainvalue);
  // Numbers need no more room than this; a field across the dialog reads
  // as a line of text.
  for (QWidget* number : std::initializer_list<QWidget*>{ESubphases, EPhase3, ESteps, eGainvalue}) {
    number->setMaximumWidth(kNumberFieldWidth);
  }
  cbstandardized = Named(new QCheckBox("Standardized starting value", GOptions), "cbstandardized");
  form->addRow(QString(), cbstandardized);
  eInterval = Named(new QSpinBox(GOptions), "eInterval");
  eInterval->setRange(0, 10);
  row("Interval homogeneity test:", eInterval);
  eInterval->setMaximumWidth(kNumberFieldWidth);

  auto* actor_test = Named(new QGroupBox("Actor homogeneity test", GOptions), "GActorTest");
  auto* actor_layout = new QHBoxLayout(actor_test);
  rbNone = Named(new QRadioButton("None", actor_test), "rbNone");
  rbDefault = Named(new QRadioButton("Outdegree", actor_test), "rbDefault");
  rbSpecified = Named(new QRadioButton("Reciprocity", actor_test), "rbSpecified");
  EActors = Named(new QLineEdit(actor_test), "EActors");
  auto* group = new QButtonGroup(actor_test);
  for (QRadioButton* button : {rbNone, rbDefault, rbSpecified}) {
    group->addButton(button);
    actor_layout->addWidget(button);
  }
  actor_layout->addWidget(EActors, 1);
  // Without the list of actors the buttons stay together at the left.
  actor_layout->addStretch(0);
  form->addRow(actor_test);
  // clicked comes only from the user, not from setChecked. ShowOptions therefore has to set the
  // visibility of EActors itself, and likewise that of eRandomSeed.
  connect(rbNone, &QRadioButton::clicked, this, [this] { rbNoneClick(); });
  connect(rbDefault, &QRadioButton::clicked, this, [this] { rbDefaultClick(); });
  connect(rbSpecified, &QRadioButton::clicked, this, [this] { rbSpecifiedClick(); });

  auto* seed_row = new QWidget(GOptions);
  auto* seed_layout = new QHBoxLayout(seed_row);
  seed_layout->setContentsMargins(0, 0, 0, 0);
  cbRandomSeed = Named(new QCheckBox("Specify &random seed:", seed_row), "cbRandomSeed");
  eRandomSeed = Named(new QSpinBox(seed_row), "eRandomSeed");
  // The upper limit is the largest 32-bit signed integer, the most that a QSpinBox can hold.
  eRandomSeed->setRange(0, 2147483647);
  eRandomSeed->setMinimumWidth(120);
  eRandomSeed->hide();
  seed_layout->addWidget(cbRandomSeed);
  seed_layout->addWidget(eRandomSeed);
  seed_layout->addStretch(1);
  form->addRow(seed_row);
  connect(cbRandomSeed, &QCheckBox::clicked, this, [this] { cbRandomSeedClick(); });
}

// Runs once, from the constructor, so the code lists are not read again when the dialog is shown
// again. progdir is joined directly to the file names and so must end with its separator.
void TFtavro_msp::FormCreate() {
  const std::string& progdir = window_.session().dirs.progdir;
  FillCodeList(cEstMethod, progdir + "tavro.cde", window_.prompt());
  FillCodeList(cModelType, progdir + "tavro.cdc", window_.prompt());
  FillCodeList(cDerivativeMethod, progdir + "tavro.cdd", window_.prompt());
  for (QComboBox* box : {cEstMethod, cModelType, cDerivativeMethod}) FitToLongestLine(box);
  // The hidden options count for no width: the dialog is made as wide as they
  // need from the start, so that it does not grow when their tab is chosen.
  const QMargins margins = layout()->contentsMargins();
  // The dialog can only grow here. If the options need 900 and the margins are 11 on each side, it
  // becomes 922 wide; if they need less than the present width, that width stays.
  resize(std::max(width(), GOptions->minimumSizeHint().width() + margins.left() + margins.right()), height());
}

void TFtavro_msp::Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    window_.prompt().Warn(e.what());
  }
}

// Counted afresh from the session at each call. Below 2 there are no endowment column and no rate
// grid, so the grids must be filled and read back under the same count.
int TFtavro_msp::Observations() const {
  return static_cast<int>(window_.session().step4.Applied.TavroDigraphs.size());
}

// The Options tab follows the variables: with 2 variables, tabs 0 and 1 are variables and tab 2 is
// Options. With an empty definition tab 0 is already Options. A negative index gives false, so
// callers have to rule it out first.
bool TFtavro_msp::IsOptionsTab(int index) const {
  return index >= static_cast<int>(definition.Variables.size());
}

// A show event can come more than once while the dialog is in use; FormActivate returns at once
// unless a reload was requested, so edits are not overwritten.
void TFtavro_msp::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormActivate();
}

void TFtavro_msp::FormActivate() {
  // The caller sets ReloadRequested before showing the dialog. Clearing it before the read means
  // that a failed read is not repeated at the next show event.
  if (!ReloadRequested) return;
  ReloadRequested = false;
  ProjectFile = ProjectName(window_.session().SessionFile);
  try {
    definition = ReadTavroModelDefinition(ProjectFile);
  } catch (const std::exception& e) {
    // With the empty definition the steps below still work: they build a single Options tab and
    // show default values until the dialog closes.
    definition = {};
    window_.prompt().Warn(e.what());
    // This runs while the dialog is still being shown, so the rejection is queued and takes effect
    // only when the event loop gets to it, after this method has finished.
    QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
  }
  {
    // Removing and adding tabs changes the current index. Without the blocker tcMOChange would run
    // and could store the old grid contents into the definition just read.
    const QSignalBlocker blocker(tcMO);
    while (tcMO->count() > 0) tcMO->removeTab(0);
    for (const tVariable& variable : definition.Variables) tcMO->addTab(Q(variable.Name));
    tcMO->addTab("Options");
    tcMO->setCurrentIndex(0);
  }
  // The grids are filled afresh from the objects just read.
  ShownTab = 0;
  ShowTab(0);
}

void TFtavro_msp::tcMOChange(int index) {
  // QTabBar reports -1 when it has no current tab.
  if (index < 0) return;
  if (index != ShownTab) {
    try {
      // The controls still show the tab being left, though the tab bar has already moved on. They
      // must be stored under ShownTab before ShowTab fills them for the new tab.
      savetab(ShownTab);
    } catch (...) {
      // The tab with the value that does not read stays in front.
      const QSignalBlocker blocker(tcMO);
      tcMO->setCurrentIndex(ShownTab);
      // Passed on so that Guarded shows the message; ShownTab has not changed and still matches
      // the controls.
      throw;
    }
    ShownTab = index;
  }
  ShowTab(index);
}

void TFtavro_msp::sgObjGetCellFormat(int col, int row, bool& check_box) const {
  check_box = row > 0 && (Observations() < 2 ? col == 0 : col <= 1);
}

void TFtavro_msp::sgRateGetCellFormat(int col, int row, bool& check_box) const {
  check_box = row > 0 && col == 0;
}

// Overwrites the shared controls without storing them, so anything unsaved must go through savetab
// first. The index must not be negative, because it is used directly on Variables.
void TFtavro_msp::ShowTab(int index) {
  const bool options = IsOptionsTab(index);
  variable_panel->setVisible(!options);
  GOptions->setVisible(options);
  if (options) {
    ShowOptions();
    return;
  }
  const tVariable& variable = definition.Variables[index];
  const int d = Observations();
  lObj->setText(Q("objective function effects for " + variable.Name));
  lRate->setText(Q("rate function effects for " + variable.Name));
  lRate->setVisible(d >= 2);
  sgRate->setVisible(d >= 2);

  sgObj->BeginUpdate();
  // One check box column stands before the name with one observation, two (evaluation and
  // endowment) with more. So the name is in column 1 or 2, and the grid has 2 or 3 columns.
  const int name_column = d < 2 ? 1 : 2;
  sgObj->SetColCount(name_column + 1);
  if (d < 2) {
    sgObj->SetCells(0, 0, "");
  } else {
    sgObj->SetCells(0, 0, " v ");
    sgObj->SetCells(1, 0, " e ");
    sgObj->SetColWidths(1, kNarrowColumnWidth);
  }
  sgObj->SetCells(name_column, 0, "effect");
  sgObj->SetColWidths(0, kCheckColumnWidth);
  sgObj->SetColWidths(name_column, kNameColumnWidth);
  SetGridRows(sgObj, variable.ObjectiveEffectCount());
  for (int i = 0; i < variable.ObjectiveEffectCount(); ++i) {
    const tOEffect& effect = variable.ObjectiveEffects[i];
    sgObj->SetChecked(0, i + 1, effect.EvaluationRow.Include);
    if (d >= 2) sgObj->SetChecked(1, i + 1, effect.EndowmentRow1.Include);
    sgObj->SetCells(name_column, i + 1, Q(effect.Name));
  }
  sgObj->EndUpdate();

  if (d >= 2) {
    sgRate->BeginUpdate();
    sgRate->SetColCount(2);
    sgRate->SetCells(0, 0, "   ");
    sgRate->SetCells(1, 0, "effect");
    sgRate->SetColWidths(0, kCheckColumnWidth);
    sgRate->SetColWidths(1, kNameColumnWidth);
    SetGridRows(sgRate, variable.RateEffectCount());
    for (int j = 0; j < variable.RateEffectCount(); ++j) {
      sgRate->SetChecked(0, j + 1, variable.RateEffects[j].Row.Include);
      sgRate->SetCells(1, j + 1, Q(variable.RateEffects[j].Name));
    }
    sgRate->EndUpdate();
  }
}

void TFtavro_msp::ShowOptions() {
  const TavroModelDefinition& d = definition;
  SelectCode(cEstMethod, d.EstimationMethod);
  SelectCode(cModelType, d.ModelCode);
  SelectCode(cDerivativeMethod, d.DerivativeMethod);
  ESubphases->setValue(d.Subphases);
  EPhase3->setValue(d.Phase3Iterations);
  eInterval->setValue(d.PeriodTest);
  ESteps->setText(Q(FloatToStrPoint(d.MultiplicationFactor)));
  eGainvalue->setText(Q(FloatToStrPoint(d.GainValue)));
  cbstandardized->setChecked(d.StandardStart);
  rbNone->setChecked(d.ActorTest == 0);
  rbDefault->setChecked(d.ActorTest == 1);
  rbSpecified->setChecked(d.ActorTest == 2);
  EActors->setText(Q(d.SpecifiedActors));
  EActors->setVisible(d.ActorTest == 1 || d.ActorTest == 2);
  eRandomSeed->setValue(d.RandomSeed);
  // A seed of 0 stands for no seed specified: the box is then unchecked and the field hidden.
  cbRandomSeed->setChecked(d.RandomSeed > 0);
  eRandomSeed->setEnabled(d.RandomSeed > 0);
  eRandomSeed->setVisible(d.RandomSeed > 0);
}

// The index only says how to interpret the controls, so it must be the tab they were last filled
// for. With 2 variables, 0 to 2 are accepted, 2 being Options; other values do nothing.
void TFtavro_msp::savetab(int index) {
  if (index < 0 || index > static_cast<int>(definition.Variables.size())) return;
  TavroModelDefinition& d = definition;
  if (!IsOptionsTab(index)) {
    tVariable& variable = d.Variables[index];
    // With one observation the endowment and rate flags are not shown, so they keep the values
    // that were read.
    const bool several = Observations() > 1;
    // The second condition stops at the last row the grid really has; effects without a row keep
    // their flag.
    for (int i = 0; i < variable.ObjectiveEffectCount() && i + 1 < sgObj->RowCount(); ++i) {
      variable.ObjectiveEffects[i].EvaluationRow.Include = sgObj->GetChecked(0, i + 1);
      if (several) variable.ObjectiveEffects[i].EndowmentRow1.Include = sgObj->GetChecked(1, i + 1);
    }
    if (several) {
      for (int j = 0; j < variable.RateEffectCount() && j + 1 < sgRate->RowCount(); ++j) {
        variable.RateEffects[j].Row.Include = sgRate->GetChecked(0, j + 1);
      }
    }
    return;
  }
  // The reals first: a value that does not read changes nothing.
  const double factor = StrToFloatAny(S(ESteps->text()));
  const double gain = StrToFloatAny(S(eGainvalue->text()));
  d.MultiplicationFactor = factor;
  d.GainValue = gain;
  d.EstimationMethod = ChosenCode(cEstMethod, d.EstimationMethod);
  d.ModelCode = ChosenCode(cModelType, d.ModelCode);
  d.DerivativeMethod = ChosenCode(cDerivativeMethod, d.DerivativeMethod);
  d.Subphases = ESubphases->value();
  d.Phase3Iterations = EPhase3->value();
  d.PeriodTest = eInterval->value();
  d.StandardStart = cbstandardized->isChecked();
  d.ActorTest = rbSpecified->isChecked() ? 2 : rbDefault->isChecked() ? 1 : 0;
  d.SpecifiedActors = S(EActors->text());
  // Needs no look at the check box, because cbRandomSeedClick sets the field to 0 when the box is
  // cleared.
  d.RandomSeed = eRandomSeed->value();
}

// Only hides the list: its text stays in the field, and savetab stores it whichever button is
// chosen.
void TFtavro_msp::rbNoneClick() { EActors->hide(); }
void TFtavro_msp::rbDefaultClick() { EActors->show(); }
void TFtavro_msp::rbSpecifiedClick() { EActors->show(); }

void TFtavro_msp::cbRandomSeedClick() {
  const bool checked = cbRandomSeed->isChecked();
  eRandomSeed->setEnabled(checked);
  eRandomSeed->setVisible(checked);
  if (!checked) eRandomSeed->setValue(0);
}

void TFtavro_msp::BOKClick() {
  // The current tab has not been stored yet, since that otherwise happens on leaving it. If an
  // option does not read, this throws, and nothing is written.
  savetab(tcMO->currentIndex());
  Session& session = window_.session();
  // On failure the dialog stays open with the edits still in definition, so OK can be tried again.
  if (SaveTavroModelDefinition(definition, ProjectFile, session.dirs, window_.programs(), window_.prompt())) {
    accept();
  }
}

void TFtavro_msp::BAdvancedClick() {
  const int tab = tcMO->currentIndex();
  if (tab < 0 || IsOptionsTab(tab)) return;
  // Stores the check boxes before the copy is made. The whole variable is replaced after OK, so
  // flags ticked just now would otherwise be missing from the copy.
  savetab(tab);
  TfmspAdv advanced(window_, this);
  advanced.FormActivate(definition.Variables[tab], Observations());
  if (exec_advanced(advanced) != QDialog::Accepted) return;
  definition.Variables[tab] = advanced.variable;
  savetab(tab);
  Session& session = window_.session();
  if (!SaveTavroModelDefinition(definition, ProjectFile, session.dirs, window_.programs(), window_.prompt())) {
    // The edits stay in the dialog; the old definition is whole.
    return;
  }
  // The definition is read back from the project after the save, so the dialog goes on with what
  // was stored. FormActivate ends on tab 0, so the tab in use has to be restored below.
  ReloadRequested = true;
  FormActivate();
  // The definition just read may have fewer variables, so the old tab number is checked again.
  if (tab < tcMO->count()) {
    {
      const QSignalBlocker blocker(tcMO);
      tcMO->setCurrentIndex(tab);
    }
    // With the signal blocked tcMOChange does not run, so ShownTab is set by hand. Otherwise the
    // next tab change would store these grids into variable 0.
    ShownTab = tab;
    ShowTab(tab);
  }
}

// QDialog's accept and reject both end here, so OK and Cancel alike drop the objects. Before the
// dialog is shown again, ReloadRequested must be set, or FormActivate returns early and the
// definition stays empty.
void TFtavro_msp::done(int result) {
  ShownTab = 0;
  definition = {};
  QDialog::done(result);
}

}  // namespace malvexa::shell
