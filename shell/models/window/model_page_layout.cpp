// The Model page's controls: the model list, the seven inner pages and the
// connections of their signals to the page's handlers.
#include "shell/models/window/model_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "shell/models/window/model_page_limits.h"
#include "shell/session/model_settings.h"
#include "shell/session/session.h"

namespace malvexa::shell {
namespace {

using namespace model_page;

// Qt turns the "&" in the caption into a shortcut that moves the focus to the buddy, so the
// control has to exist before its label is made. The label has no parent here; it gets one from
// the layout it is put in. The caption is taken as UTF-8 text and is not translated.
QLabel* BuddyLabel(const char* caption, QWidget* buddy) {
  auto* label = new QLabel(QString::fromUtf8(caption));
  label->setBuddy(buddy);
  return label;
}

// The name goes only into the object name and is not shown; the caption is what the user sees,
// with "&" marking the shortcut letter. The button starts without a parent, so the caller has to
// put it in a layout of the page, which then makes the page or group box its owner.
QPushButton* Button(const char* name, const char* caption) {
  auto* button = new QPushButton(QString::fromUtf8(caption));
  button->setObjectName(name);
  return button;
}

// No button group is set, so Qt's own rule applies: radio buttons with the same parent widget
// exclude each other. That is why each choice below sits in its own group box. Put straight on one
// page, the matrix types and Simulate/Enumerate of the XW page would become a single choice.
QRadioButton* Radio(const char* name, const char* caption) {
  auto* radio = new QRadioButton(QString::fromUtf8(caption));
  radio->setObjectName(name);
  return radio;
}

// The range is set before the value because a new spin box runs from 0 to 99 and would cut a
// larger value down to 99. With the range 2 to 10, setRange already lifts the initial 0 to 2. No
// signal is connected yet, so these settings reach no handler. The fixed size policy keeps the box
// from growing with its grid column.
QSpinBox* Spin(const char* name, int minimum, int maximum, int value) {
  auto* spin = new QSpinBox;
  spin->setObjectName(name);
  spin->setRange(minimum, maximum);
  spin->setValue(value);
  spin->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return spin;
}

// Extended selection lets the user mark several titles with Shift or Ctrl, so one press of a move
// button can concern more than one network.
QListWidget* TitleListBox(const char* name) {
  auto* list = new QListWidget;
  list->setObjectName(name);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  return list;
}

}  // namespace

// Builds the whole page once. The member pointers are null until the Build functions have run, so
// nothing may use the controls earlier. page_ready_ is still false when the constructor ends,
// which keeps the handlers that test it from writing anything into the model step.
ModelPage::ModelPage(ShellWindow& window, QWidget* parent) : QWidget(parent), window_(window) {
  setObjectName("TSModel");

  auto* choice = new QGroupBox(tr("Model choice"));
  choice->setObjectName("GBModelChoice");
  CBModel = new QComboBox;
  CBModel->setObjectName("CBModel");
  CBModel->setMaxVisibleItems(6);
  // The loop includes kDrix, the last model index. Items are added in index order without gaps, so
  // an item's position in the list is its model index, which the setCurrentIndex call below relies
  // on.
  for (int k = 0; k <= kDrix; ++k) CBModel->addItem(ModelName(k));
  sbHint = new QToolButton;
  sbHint->setObjectName("sbHint");
  sbHint->setText("?");
  sbHint->setToolTip("Additional model information");
  auto* choice_layout = new QHBoxLayout(choice);
  choice_layout->addWidget(BuddyLabel("Malvexa &Model:", CBModel));
  choice_layout->addWidget(CBModel);
  choice_layout->addWidget(sbHint);
  choice_layout->addStretch(1);

  PModel = new QStackedWidget;
  PModel->setObjectName("PModel");
  // The stack numbers its pages in the order they are added, and the same constant, kTavro, later
  // selects both the stack page and the list entry. The pages must therefore follow the order of
  // the model indices: Mopral is page 0, Q7 page 1, and Drix, last in the list, page 6. A new
  // model needs its page at the matching place.
  PModel->addWidget(BuildMopral());
  PModel->addWidget(BuildQ7());
  PModel->addWidget(BuildVarkel());
  PModel->addWidget(BuildTavro());
  PModel->addWidget(BuildTuskel());
  PModel->addWidget(BuildXW());
  // This page holds nothing but its run button, so it is put together here and needs no members.
  // The stretches push the button to the bottom right.
  auto* drix = new QWidget;
  drix->setObjectName("TDrix");
  auto* drix_layout = new QVBoxLayout(drix);
  auto* drix_run = new QHBoxLayout;
  drix_run->addStretch(1);
  drix_run->addWidget(RunButton("BRun_Drix", "&Run!", kDrix));
  drix_layout->addStretch(1);
  drix_layout->addLayout(drix_run);
  PModel->addWidget(drix);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(choice);
  auto* inner_caption = new QLabel("Model Specific User Interface:");
  inner_caption->setObjectName("LModelInterface");
  layout->addWidget(inner_caption);
  // The stretch factor gives the spare height to the inner pages, so the model choice and the
  // caption stay compact at the top.
  layout->addWidget(PModel, 1);

  // Tavro is the page shown at the start. Stack and list are both set by hand because their
  // connection is made only afterwards; in this order CBModelChange does not run while the page is
  // still being built.
  PModel->setCurrentIndex(kTavro);
  CBModel->setCurrentIndex(kTavro);
  connect(CBModel, &QComboBox::currentIndexChanged, this, [this] { CBModelChange(); });
  connect(sbHint, &QToolButton::clicked, this, [this] { window_.prompt().Inform("Help not available"); });
}

// The callback is looked up at the click and not when the button is made, so the main window can
// set on_run_requested after the page exists. While it is empty a click does nothing; calling an
// empty std::function would throw. The model index is captured by value because the parameter is
// gone by the time of the click. The caller places the button in a layout.
QPushButton* ModelPage::RunButton(const char* name, const char* caption, int model_index) {
  QPushButton* run = Button(name, caption);
  connect(run, &QPushButton::clicked, this, [this, model_index] {
    Guarded([&] {
      if (on_run_requested) on_run_requested(model_index);
    });
  });
  return run;
}

// ---- building the inner pages --------------------------------------------------

QWidget* ModelPage::BuildMopral() {
  // The page is made without a parent, as in the other Build functions. Adding the returned widget
  // to PModel gives it its owner, so a caller must not drop the result.
  auto* page = new QWidget;
  page->setObjectName("TMopral");

  CBNetworks = new QComboBox;
  CBNetworks->setObjectName("CBNetworks");
  // This row is a layout without a widget of its own. Its label and list get the page as parent
  // only when addLayout hangs the row in the page's grid below; without that step they would not
  // appear on the page.
  auto* network_row = new QHBoxLayout;
  network_row->addWidget(BuddyLabel("Selected Net&work", CBNetworks));
  network_row->addWidget(CBNetworks, 1);

  auto* classes = new QGroupBox("Number of latent classes");
  classes->setObjectName("GBLatentClasses");
  EMin = Spin("EMin", 1, 10, 1);
  EMax = Spin("EMax", 1, 10, 1);
  auto* classes_layout = new QGridLayout(classes);
  classes_layout->addWidget(BuddyLabel("M&inimum:", EMin), 0, 0);
  classes_layout->addWidget(EMin, 0, 1);
  classes_layout->addWidget(BuddyLabel("Ma&ximum:", EMax), 1, 0);
  classes_layout->addWidget(EMax, 1, 1);

  auto* iterations = new QGroupBox("Default number of iterations");
  iterations->setObjectName("GBIterations");
  // The iteration numbers are plain text fields without a validator, so any text can be typed.
  // Whether it is an integer shows only when TakeEdits converts it.
  EBefore = new QLineEdit;
  EBefore->setObjectName("EBefore");
  EAfter = new QLineEdit;
  EAfter->setObjectName("EAfter");
  auto* iterations_layout = new QGridLayout(iterations);
  iterations_layout->addWidget(BuddyLabel("Iterations &before convergence:", EBefore), 0, 0);
  iterations_layout->addWidget(EBefore, 0, 1);
  iterations_layout->addWidget(BuddyLabel("Iterations &after convergence:", EAfter), 1, 0);
  iterations_layout->addWidget(EAfter, 1, 1);

  auto* identification = new QGroupBox("Identification of latent classes");
  identification->setObjectName("GBIdentification");
  RNoIdent = Radio("RNoIdent", "&No identification");
  RByVertex = Radio("RByVertex", "By &vertex numbers");
  RByProb = Radio("RByProb", "By &prior probabilities");
  // The button is checked before the connections are made, and setChecked does not emit clicked in
  // any case, so this initial choice does not count as an edit.
  RNoIdent->setChecked(true);
  BSpecify2 = Button("BSpecify2", "&Specify...");
  auto* identification_layout = new QGridLayout(identification);
  identification_layout->addWidget(RNoIdent, 0, 0);
  identification_layout->addWidget(RByVertex, 1, 0);
  identification_layout->addWidget(RByProb, 2, 0);
  identification_layout->addWidget(BSpecify2, 1, 1);

  EGibbs = Spin("EGibbs", 0, 10, 0);
  auto* gibbs_row = new QHBoxLayout;
  gibbs_row->addWidget(BuddyLabel("Nr. of &Gibbs sequences:", EGibbs));
  gibbs_row->addWidget(EGibbs);
  gibbs_row->addStretch(1);

  QPushButton* advanced = Button("BAdvanced", "&Advanced...");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(advanced);
  buttons->addStretch(1);
  buttons->addWidget(RunButton("BRun_MOPRAL", "&Run!", kMopral));

  auto* layout = new QGridLayout(page);
  layout->addLayout(network_row, 0, 0, 1, 2);
  layout->addWidget(classes, 1, 0);
  layout->addWidget(iterations, 1, 1);
  layout->addWidget(identification, 2, 0);
  layout->addLayout(gibbs_row, 2, 1, Qt::AlignTop);
  // Row 3 is left empty and takes the spare height, which keeps the button row at the bottom edge
  // when the page grows.
  layout->setRowStretch(3, 1);
  layout->addLayout(buttons, 4, 0, 1, 2);

  // currentIndexChanged and valueChanged also fire when the program fills a control, not only when
  // the user acts. Changed can be connected directly because TakeEdits takes nothing while the
  // page is being filled.
  connect(CBNetworks, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
  connect(EMin, &QSpinBox::valueChanged, this, [this] { Changed(); });
  connect(EMax, &QSpinBox::valueChanged, this, [this] { Changed(); });
  // A half-typed number is not yet a number: the iteration numbers are
  // taken when their edit is finished, not at every key.
  connect(EBefore, &QLineEdit::editingFinished, this, [this] {
    // editingFinished fires on Return and again when the field loses the focus, even if nothing
    // was typed. The modified flag, which typing sets and setText clears, singles out real edits.
    // Typing 500 and pressing Return calls Changed and clears the flag; tabbing away then fires
    // the signal again but finds the flag clear, so Apply is not enabled just by passing through
    // the field.
    if (EBefore->isModified()) Changed();
    EBefore->setModified(false);
  });
  connect(EAfter, &QLineEdit::editingFinished, this, [this] {
    if (EAfter->isModified()) Changed();
    EAfter->setModified(false);
  });
  // The argument tells only whether identification is off, so vertex numbers and prior
  // probabilities make the same call. The clicked signal comes from the user and not from
  // setChecked, so filling the page does not run this handler.
  connect(RNoIdent, &QRadioButton::clicked, this, [this] { MopralIdentificationClick(true); });
  connect(RByVertex, &QRadioButton::clicked, this, [this] { MopralIdentificationClick(false); });
  connect(RByProb, &QRadioButton::clicked, this, [this] { MopralIdentificationClick(false); });
  connect(BSpecify2, &QPushButton::clicked, this, [this] { RequestDialog("TMopralIdf"); });
  connect(EGibbs, &QSpinBox::valueChanged, this, [this] { Changed(); });
  connect(advanced, &QPushButton::clicked, this, [this] { RequestDialog("TMopralAdv"); });
  return page;
}

QWidget* ModelPage::BuildQ7() {
  auto* page = new QWidget;
  page->setObjectName("TQ7");
  QPushButton* data = Button("bQ7_dsp", "&Data specification");
  QPushButton* model = Button("bQ7_msp", "&Model specification");

  // The estimation method is chosen in the model specification; this group
  // only mirrors it and stays hidden.
  auto* method = new QGroupBox("Method");
  method->setObjectName("GBQ7Method");
  RBQ7IGLS = Radio("RBQ7IGLS", "IGLS");
  RBQ7MCMC = Radio("RBQ7MCMC", "MCMC");
  BQ7IGLSOptions = Button("BQ7IGLSOptions", "Options...");
  BQ7MCMCOptions = Button("BQ7MCMCOptions", "Options...");
  auto* method_layout = new QGridLayout(method);
  method_layout->addWidget(RBQ7IGLS, 0, 0);
  method_layout->addWidget(BQ7IGLSOptions, 0, 1);
  method_layout->addWidget(RBQ7MCMC, 1, 0);
  method_layout->addWidget(BQ7MCMCOptions, 1, 1);
  // Hiding the group hides its buttons with it, and an explicitly hidden child stays hidden when
  // its page is shown. The buttons are still built because members point to them. A hidden widget
  // takes no room in the grid, so row 2 collapses.
  method->setVisible(false);

  auto* layout = new QGridLayout(page);
  layout->addWidget(data, 0, 0);
  layout->addWidget(model, 1, 0);
  layout->addWidget(method, 2, 0);
  layout->setColumnStretch(1, 1);
  layout->setRowStretch(3, 1);
  // The button stands at the bottom right because column 1 and row 3 are empty and take the spare
  // width and height.
  layout->addWidget(RunButton("BRun_Q7", "Run!", kQ7), 4, 2);

  connect(data, &QPushButton::clicked, this, [this] { RequestDialog("TFQ7_dsp"); });
  connect(model, &QPushButton::clicked, this, [this] { BQ7mspClick(); });
  connect(RBQ7IGLS, &QRadioButton::clicked, this, [this] { Q7MethodShown(true); });
  connect(RBQ7MCMC, &QRadioButton::clicked, this, [this] { Q7MethodShown(false); });
  return page;
}

QWidget* ModelPage::BuildVarkel() {
  auto* page = new QWidget;
  page->setObjectName("TBVarkel");
  auto* types = new QGroupBox("Specify Network Types");
  types->setObjectName("GBNetworkTypes");
  VRKListBox = TitleListBox("VRKListBox");
  LBVRKDigraphs = TitleListBox("LBVRKDigraphs");
  LBVRKFixed = TitleListBox("LBVRKFixed");
  // The captions are the same for both pairs, so only the object names and the connections below
  // tell them apart: the upper pair serves the digraph list, the lower pair the fixed matrix list.
  QPushButton* add_digraph = Button("BAINet", ">>");
  QPushButton* remove_digraph = Button("BRINet", "<<");
  QPushButton* add_fixed = Button("BAENet", ">>");
  QPushButton* remove_fixed = Button("BRENet", "<<");

  auto* digraph_buttons = new QVBoxLayout;
  digraph_buttons->addStretch(1);
  digraph_buttons->addWidget(add_digraph);
  digraph_buttons->addWidget(remove_digraph);
  digraph_buttons->addStretch(1);
  auto* fixed_buttons = new QVBoxLayout;
  fixed_buttons->addStretch(1);
  fixed_buttons->addWidget(add_fixed);
  fixed_buttons->addWidget(remove_fixed);
  fixed_buttons->addStretch(1);

  auto* types_layout = new QGridLayout(types);
  types_layout->addWidget(BuddyLabel("Available &network(s):", VRKListBox), 0, 0);
  // The list of available networks spans rows 1 to 3, so it stands beside the digraph list in row
  // 1, the second caption in row 2 and the fixed list in row 3. Each pair of buttons shares the
  // row of the list it serves.
  types_layout->addWidget(VRKListBox, 1, 0, 3, 1);
  types_layout->addWidget(new QLabel("Digraph(s):"), 0, 2);
  types_layout->addLayout(digraph_buttons, 1, 1);
  types_layout->addWidget(LBVRKDigraphs, 1, 2);
  types_layout->addWidget(new QLabel("Fixed matrix:"), 2, 2);
  types_layout->addLayout(fixed_buttons, 3, 1);
  types_layout->addWidget(LBVRKFixed, 3, 2);
  types_layout->setColumnStretch(0, 1);
  types_layout->setColumnStretch(2, 1);

  BRunVARKEL = RunButton("BRunVARKEL", "&Run!", kVarkel);
  // The run starts out blocked, as both target lists are empty when the page is built. Nothing in
  // this function enables the button again, so the code that fills the lists has to do it through
  // the member.
  BRunVARKEL->setEnabled(false);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(types, 1);
  auto* run_row = new QHBoxLayout;
  run_row->addStretch(1);
  run_row->addWidget(BRunVARKEL);
  layout->addLayout(run_row);

  // The moves run inside Guarded so that an exception ends in a message to the user. Qt does not
  // support exceptions that leave a slot and pass through its event loop.
  connect(add_digraph, &QPushButton::clicked, this, [this] { Guarded([this] { BAINetClick(); }); });
  connect(remove_digraph, &QPushButton::clicked, this, [this] { Guarded([this] { BRINetClick(); }); });
  connect(add_fixed, &QPushButton::clicked, this, [this] { Guarded([this] { BAENetClick(); }); });
  connect(remove_fixed, &QPushButton::clicked, this, [this] { Guarded([this] { BRENetClick(); }); });
  return page;
}

QWidget* ModelPage::BuildTavro() {
  auto* page = new QWidget;
  page->setObjectName("TTavro");
  QPushButton* data = Button("bDataSpecs", "&Data specification");
  bModelSpecs = Button("bModelSpecs", "&Model specification");
  auto* run_model = new QGroupBox("Run model");
  run_model->setObjectName("GBRunModel");
  REstimation = Radio("REstimation", "&Estimation");
  RSimulation = Radio("RSimulation", "&Simulation");
  REstimation->setChecked(true);
  auto* run_model_layout = new QVBoxLayout(run_model);
  run_model_layout->addWidget(REstimation);
  run_model_layout->addWidget(RSimulation);
  BSpecs = Button("BSpecs", "St&atistics specification...");
  // The statistics button starts disabled to match the initial choice of Estimation just above.
  // Both initial states belong together, so a change to one calls for a change to the other.
  BSpecs->setEnabled(false);
  BRun_TAVRO = RunButton("BRun_TAVRO", "&Run!", kTavro);

  auto* layout = new QGridLayout(page);
  layout->addWidget(data, 0, 0);
  layout->addWidget(bModelSpecs, 1, 0);
  layout->addWidget(run_model, 2, 0);
  layout->addWidget(BSpecs, 3, 0);
  layout->setColumnStretch(1, 1);
  layout->setRowStretch(4, 1);
  layout->addWidget(BRun_TAVRO, 5, 2);

  // The dialog names are passed on exactly as written, and their capitals differ: "TFTavro_dsp"
  // here, but "TFtavro_msp" and "TFtavro_sim" below. The spelling has to match what the receiver
  // of on_dialog_requested compares with.
  connect(data, &QPushButton::clicked, this, [this] { RequestDialog("TFTavro_dsp"); });
  connect(bModelSpecs, &QPushButton::clicked, this, [this] { RequestDialog("TFtavro_msp"); });
  connect(REstimation, &QRadioButton::clicked, this, [this] { REstimationClick(); });
  connect(RSimulation, &QRadioButton::clicked, this, [this] { RSimulationClick(); });
  connect(BSpecs, &QPushButton::clicked, this, [this] { RequestDialog("TFtavro_sim"); });
  return page;
}

QWidget* ModelPage::BuildTuskel() {
  auto* page = new QWidget;
  page->setObjectName("TSettings");

  auto* network = new QGroupBox("Selected Network");
  network->setObjectName("GBSelectedNetwork");
  SSelectedNetworkFile = new QComboBox;
  SSelectedNetworkFile->setObjectName("SSelectedNetworkFile");
  (new QVBoxLayout(network))->addWidget(SSelectedNetworkFile);

  auto* levels = new QGroupBox("Number of ultrametric levels");
  levels->setObjectName("GBLevels");
  // Both level boxes run from 2 to 10 and start at 2, so an untouched page asks for exactly one
  // number of levels.
  EMin2 = Spin("EMin2", 2, 10, 2);
  eMax2 = Spin("eMax2", 2, 10, 2);
  auto* levels_layout = new QGridLayout(levels);
  levels_layout->addWidget(BuddyLabel("M&inimum:", EMin2), 0, 0);
  levels_layout->addWidget(EMin2, 0, 1);
  levels_layout->addWidget(BuddyLabel("Ma&ximum:", eMax2), 1, 0);
  levels_layout->addWidget(eMax2, 1, 1);

  auto* sequences = new QGroupBox("Nr. of Sequences");
  sequences->setObjectName("GBSequences");
  SNrSequencesEditBox = Spin("SNrSequencesEditBox", 1, 10, 3);
  (new QVBoxLayout(sequences))->addWidget(SNrSequencesEditBox, 0, Qt::AlignLeft);

  auto* labels = new QGroupBox("Labels");
  labels->setObjectName("GBLabels");
  QPushButton* load = Button("BLoad", "&Load from file...");
  (new QVBoxLayout(labels))->addWidget(load, 0, Qt::AlignLeft);

  auto* method = new QGroupBox("Method");
  method->setObjectName("GBMethod");
  SMethodMLERadioButton = Radio("SMethodMLERadioButton", "Maximum Likelihood Estimation");
  SMethodBIRadioButton = Radio("SMethodBIRadioButton", "Bayesian Inference");
  SMethodMLERadioButton->setChecked(true);
  QPushButton* specify = Button("SMethodSpecifyButton", "&Specify...");
  auto* method_layout = new QVBoxLayout(method);
  method_layout->addWidget(SMethodMLERadioButton);
  method_layout->addWidget(SMethodBIRadioButton);
  method_layout->addWidget(specify, 0, Qt::AlignLeft);

  auto* probability = new QGroupBox("Probability model");
  // The name RGProbability is used twice: as the object name of this visible box, and as the
  // member that points to the button group inside it. The group is no widget and no layout adopts
  // it, so it is given the box as parent and is deleted with it.
  probability->setObjectName("RGProbability");
  RGProbability = new QButtonGroup(probability);
  auto* probability_layout = new QVBoxLayout(probability);
  const char* const probability_names[] = {"Bernoulli", "Poisson", "Gaussian"};
  for (int k = 0; k < 3; ++k) {
    QRadioButton* item = Radio(probability_names[k], probability_names[k]);
    // The id given here is the position in the name list, so Bernoulli is 0, Poisson 1 and
    // Gaussian 2. Reordering the names changes what a checked id means. Without an explicit id Qt
    // would hand out negative ones, and button(0) below would return null.
    RGProbability->addButton(item, k);
    probability_layout->addWidget(item);
  }
  RGProbability->button(0)->setChecked(true);

  auto* layout = new QGridLayout(page);
  layout->addWidget(network, 0, 0, 1, 2);
  layout->addWidget(levels, 1, 0);
  layout->addWidget(sequences, 1, 1, Qt::AlignTop);
  layout->addWidget(method, 2, 0);
  layout->addWidget(probability, 2, 1);
  layout->addWidget(labels, 3, 0);
  layout->setRowStretch(4, 1);
  auto* run_row = new QHBoxLayout;
  run_row->addStretch(1);
  run_row->addWidget(RunButton("SRunButton", "&Run!", kTuskel));
  layout->addLayout(run_row, 5, 0, 1, 2);

  connect(SSelectedNetworkFile, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
  connect(EMin2, &QSpinBox::valueChanged, this, [this] { Changed(); });
  connect(eMax2, &QSpinBox::valueChanged, this, [this] { Changed(); });
  connect(SNrSequencesEditBox, &QSpinBox::valueChanged, this, [this] { Changed(); });
  connect(load, &QPushButton::clicked, this, [this] { Guarded([this] { BLoadClick(); }); });
  connect(SMethodMLERadioButton, &QRadioButton::clicked, this, [this] { Changed(); });
  connect(SMethodBIRadioButton, &QRadioButton::clicked, this, [this] { Changed(); });
  connect(specify, &QPushButton::clicked, this, [this] { Guarded([this] { SMethodSpecifyButtonClick(); }); });
  // One connection to the group covers the three buttons. idClicked follows user clicks only, so
  // checking a button from code does not lead to Changed.
  connect(RGProbability, &QButtonGroup::idClicked, this, [this] { Changed(); });
  return page;
}

QWidget* ModelPage::BuildXW() {
  auto* page = new QWidget;
  page->setObjectName("TXW");

  auto* files = new QGroupBox("Files");
  files->setObjectName("GBFiles");
  EXWDatafile = new QLineEdit;
  EXWDatafile->setObjectName("EXWDatafile");
  // The field only displays the file name. The user changes it through the Select button and its
  // dialog, so no edit signal of the field is connected.
  EXWDatafile->setReadOnly(true);
  QPushButton* select_data = Button("BXWDatafileSelect", "Select");
  EStructzeroFilename = new QLineEdit;
  EStructzeroFilename->setObjectName("EStructzeroFilename");
  EStructzeroFilename->setReadOnly(true);
  BSelectStructFile = Button("BSelectStructFile", "Select");
  XWRowsLabel = new QLabel("0 Rows");
  XWRowsLabel->setObjectName("XWRowsLabel");
  XWColsLabel = new QLabel("0 Columns");
  XWColsLabel->setObjectName("XWColsLabel");
  // Room for the largest matrix, so that choosing a file moves nothing.
  XWRowsLabel->setMinimumWidth(XWRowsLabel->fontMetrics().horizontalAdvance(QStringLiteral("1000 Rows")));
  XWColsLabel->setMinimumWidth(XWColsLabel->fontMetrics().horizontalAdvance(QStringLiteral("1000 Columns")));
  auto* files_layout = new QGridLayout(files);
  files_layout->addWidget(new QLabel("Data file:"), 0, 0);
  files_layout->addWidget(EXWDatafile, 0, 1);
  files_layout->addWidget(select_data, 0, 2);
  files_layout->addWidget(XWRowsLabel, 0, 3);
  files_layout->addWidget(XWColsLabel, 0, 4);
  files_layout->addWidget(new QLabel("File indicating positions of structural zeros:"), 1, 0, 1, 2);
  files_layout->addWidget(EStructzeroFilename, 2, 0, 1, 2);
  files_layout->addWidget(BSelectStructFile, 2, 2);
  files_layout->setColumnStretch(1, 1);

  auto* matrix = new QGroupBox("Type of matrix");
  matrix->setObjectName("GBMatrixType");
  auto* matrix_layout = new QGridLayout(matrix);
  const char* const mode_names[] = {"unrestricted", "directed graph", "undirected graph", "general"};
  const char* const mode_objects[] = {"RBGM1", "RBGM2", "RBGM3", "RBGM4"};
  for (int k = 0; k < 4; ++k) {
    RBGM[k] = Radio(mode_objects[k], mode_names[k]);
    matrix_layout->addWidget(RBGM[k], k, 0, 1, 2);
    // Matrix types count from 1 while the array counts from 0: RBGM[2], "undirected graph", calls
    // RBGMClick(3). The lambda copies k, since a reference to the loop variable would be dangling
    // by the time of a click. None of the four buttons is checked here.
    connect(RBGM[k], &QRadioButton::clicked, this, [this, k] { Guarded([this, k] { RBGMClick(k + 1); }); });
  }
  CBConnectedMode = new QCheckBox("Only connected graphs");
  CBConnectedMode->setObjectName("CBConnectedMode");
  CBMutualMode = new QCheckBox("Prescribe number of mutual dyads");
  CBMutualMode->setObjectName("CBMutualMode");
  // The range is at its widest here on purpose. A spin box works out its size hint from the limits
  // of its range, and the minimum width set below is read from that hint. A smaller maximum at
  // this point would leave the box too narrow for large numbers.
  SpPrescribedMutuals = Spin("SpPrescribedMutuals", 0, kUnboundedMutuals, 0);
  LMutual = BuddyLabel("Required nr. of mutual dyads:", SpPrescribedMutuals);
  LMutual->setObjectName("LMutual");
  // As wide as for the largest number of dyads, whatever the maximum now.
  SpPrescribedMutuals->setMinimumWidth(SpPrescribedMutuals->sizeHint().width());
  matrix_layout->addWidget(CBConnectedMode, 4, 0, 1, 2);
  matrix_layout->addWidget(CBMutualMode, 5, 0, 1, 2);
  matrix_layout->addWidget(LMutual, 6, 0);
  matrix_layout->addWidget(SpPrescribedMutuals, 6, 1);

  CBWriteMode = new QCheckBox("Write all produced matrices to file");
  CBWriteMode->setObjectName("CBWriteMode");
  SpFuncVersion = Spin("SpFuncVersion", 1, kMaxStatisticsVersion, 1);
  auto* version_row = new QHBoxLayout;
  version_row->addWidget(BuddyLabel("Version of statistics to be evaluated:", SpFuncVersion));
  version_row->addWidget(SpFuncVersion);
  version_row->addStretch(1);

  auto* run_type = new QGroupBox("Run model type");
  run_type->setObjectName("GBRunModelType");
  RBSimulate = Radio("RBSimulate", "Simulate");
  RBEnumerate = Radio("RBEnumerate", "Enumerate");
  RBSimulate->setChecked(true);
  auto* run_type_layout = new QVBoxLayout(run_type);
  run_type_layout->addWidget(RBSimulate);
  run_type_layout->addWidget(RBEnumerate);
  BXWSpecify = Button("BXWSpecify", "&Specify...");

  auto* right = new QVBoxLayout;
  right->addWidget(run_type);
  right->addWidget(BXWSpecify, 0, Qt::AlignLeft);
  right->addWidget(CBWriteMode);
  right->addLayout(version_row);
  right->addStretch(1);

  auto* layout = new QGridLayout(page);
  layout->addWidget(files, 0, 0, 1, 2);
  layout->addWidget(matrix, 1, 0);
  layout->addLayout(right, 1, 1);
  // The two halves keep their shares whatever the texts in them.
  layout->setColumnStretch(0, 1);
  layout->setColumnStretch(1, 1);
  layout->setRowStretch(2, 1);
  auto* run_row = new QHBoxLayout;
  run_row->addStretch(1);
  run_row->addWidget(RunButton("BRun_XW", "&Run!", kXW));
  layout->addLayout(run_row, 3, 0, 1, 2);

  connect(select_data, &QPushButton::clicked, this, [this] {
    // The mode has to be set before the dialog is requested, because the dialog reads it through
    // XWFileMode before it shows. It also stays as it was after the dialog closes: once the
    // structural zeros were chosen it is 2, so this button must put it back to 1.
    xw_file_mode_ = 1;
    RequestDialog("TXWSelectFile");
  });
  connect(BSelectStructFile, &QPushButton::clicked, this, [this] {
    xw_file_mode_ = 2;
    RequestDialog("TXWSelectFile");
  });
  // The check boxes of this page write their own field of the edited copy directly and do not go
  // through Changed. They need no test of page_ready_ because clicked is not emitted when code
  // sets the box.
  connect(CBConnectedMode, &QCheckBox::clicked, this, [this](bool checked) {
    window_.session().step4.Edited.XWConnected = checked;
    window_.EnableApply();
  });
  connect(CBMutualMode, &QCheckBox::clicked, this, [this](bool checked) {
    window_.session().step4.Edited.XWPrescribeMutuals = checked;
    // The number can be edited only while the box is both checked and enabled itself. Unchecking
    // greys out the number and its label but leaves XWMutuals as it was, so checking the box again
    // brings back the same number.
    const bool enabled = checked && CBMutualMode->isEnabled();
    SpPrescribedMutuals->setEnabled(enabled);
    LMutual->setEnabled(enabled);
    window_.EnableApply();
  });
  connect(CBWriteMode, &QCheckBox::clicked, this, [this](bool checked) {
    window_.session().step4.Edited.XWWriteMatrices = checked;
    window_.EnableApply();
  });
  connect(SpPrescribedMutuals, &QSpinBox::valueChanged, this, [this](int value) {
    // valueChanged also fires when code sets the value or lowers the maximum below it: with 12 in
    // the box and a new maximum of 10, the box moves to 10 and reports it. Without this test,
    // filling the page would write into the edited copy and enable Apply although the user changed
    // nothing.
    if (!page_ready_) return;
    window_.session().step4.Edited.XWMutuals = value;
    window_.EnableApply();
  });
  connect(SpFuncVersion, &QSpinBox::valueChanged, this, [this](int value) {
    if (!page_ready_) return;
    // The setting is stored in eight bits, so kMaxStatisticsVersion, the upper limit of the box,
    // must not exceed 255; a value of 256 would be stored as 0.
    window_.session().step4.Edited.XWStatisticsVersion = static_cast<uint8_t>(value);
    window_.EnableApply();
  });
  // The two buttons share one handler, and the flag says whether Enumerate was chosen. Clicking a
  // button that is already checked emits clicked again, so the handler must bear being called
  // without a change.
  connect(RBSimulate, &QRadioButton::clicked, this, [this] { Guarded([this] { RBEnumerateClick(false); }); });
  connect(RBEnumerate, &QRadioButton::clicked, this, [this] { Guarded([this] { RBEnumerateClick(true); }); });
  connect(BXWSpecify, &QPushButton::clicked, this, [this] { Guarded([this] { BXWSpecifyClick(); }); });
  return page;
}

}  // namespace malvexa::shell
