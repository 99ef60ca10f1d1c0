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

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <limits>

#include "shell/session/session.h"
#include "shell/session/shell_helpers.h"

namespace malvexa::shell {
namespace {

// Model indexes, as the model list orders the models.
enum ModelIndexes { kMopral = 0, kQ7 = 1, kVarkel = 2, kTavro = 3, kTuskel = 4, kXW = 5, kDrix = 6 };

// Without a data file the number of mutual dyads has no bound of its own.
constexpr int kUnboundedMutuals = std::numeric_limits<int>::max();
constexpr int kMaxStatisticsVersion = 9;
// Above this many rows or columns a matrix is too large to enumerate.
constexpr int kMaxEnumerateDimension = 15;

QString Q(const std::string& text) { return QString::fromStdString(text); }

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Whether the session's project has the file with this extension (".mo",
// ".si") beside the session file; the model programs may write the name in
// another letter case, so the case is not compared.
bool ProjectFileExists(const std::string& session_file, const std::string& extension) {
  const std::size_t cut = session_file.find_last_of("/\\");
  const std::filesystem::path directory =
      cut == std::string::npos ? std::filesystem::path(".") : std::filesystem::path(session_file.substr(0, cut + 1));
  const std::string wanted = Lower(ProjectName(session_file) + extension);
  std::error_code ec;
  for (std::filesystem::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
    if (Lower(it->path().filename().string()) == wanted && it->is_regular_file(ec)) return true;
  }
  return false;
}

QLabel* BuddyLabel(const char* caption, QWidget* buddy) {
  auto* label = new QLabel(QString::fromUtf8(caption));
  label->setBuddy(buddy);
  return label;
}

QPushButton* Button(const char* name, const char* caption) {
  auto* button = new QPushButton(QString::fromUtf8(caption));
  button->setObjectName(name);
  return button;
}

QRadioButton* Radio(const char* name, const char* caption) {
  auto* radio = new QRadioButton(QString::fromUtf8(caption));
  radio->setObjectName(name);
  return radio;
}

QSpinBox* Spin(const char* name, int minimum, int maximum, int value) {
  auto* spin = new QSpinBox;
  spin->setObjectName(name);
  spin->setRange(minimum, maximum);
  spin->setValue(value);
  spin->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return spin;
}

QListWidget* TitleListBox(const char* name) {
  auto* list = new QListWidget;
  list->setObjectName(name);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  return list;
}

void SelectText(QComboBox* combo, const std::string& text) { combo->setCurrentIndex(combo->findText(Q(text))); }

std::vector<std::string> Items(const QListWidget* list) {
  std::vector<std::string> items;
  for (int k = 0; k < list->count(); ++k) items.push_back(list->item(k)->text().toStdString());
  return items;
}

// The selected items' rows, from the last to the first, so that taking
// them out keeps the rows still to come valid.
std::vector<int> SelectedRowsDescending(const QListWidget* list) {
  std::vector<int> rows;
  for (int k = list->count() - 1; k >= 0; --k) {
    if (list->item(k)->isSelected()) rows.push_back(k);
  }
  return rows;
}

// Moves the selected items of from to the end of to, in list order.
void MoveSelected(QListWidget* from, QListWidget* to) {
  const std::vector<int> rows = SelectedRowsDescending(from);
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) to->addItem(from->item(*row)->text());
  for (int row : rows) delete from->takeItem(row);
}

// The page's "filling" state: while it lives the change handlers do not
// write back; the page is ready again on every path out.
class Filling {
 public:
  explicit Filling(bool& page_ready) : page_ready_(page_ready), was_ready_(page_ready) { page_ready_ = false; }
  ~Filling() { page_ready_ = was_ready_; }
  Filling(const Filling&) = delete;
  Filling& operator=(const Filling&) = delete;

 private:
  bool& page_ready_;
  bool was_ready_;
};

}  // namespace

ModelPage::ModelPage(ShellWindow& window, QWidget* parent) : QWidget(parent), window_(window) {
  setObjectName("TSModel");

  auto* choice = new QGroupBox(tr("Model choice"));
  choice->setObjectName("GBModelChoice");
  CBModel = new QComboBox;
  CBModel->setObjectName("CBModel");
  CBModel->setMaxVisibleItems(6);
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
  PModel->addWidget(BuildMopral());
  PModel->addWidget(BuildQ7());
  PModel->addWidget(BuildVarkel());
  PModel->addWidget(BuildTavro());
  PModel->addWidget(BuildTuskel());
  PModel->addWidget(BuildXW());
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
  layout->addWidget(PModel, 1);

  PModel->setCurrentIndex(kTavro);
  CBModel->setCurrentIndex(kTavro);
  connect(CBModel, &QComboBox::currentIndexChanged, this, [this] { CBModelChange(); });
  connect(sbHint, &QToolButton::clicked, this, [this] { window_.prompt().Inform("Help not available"); });
}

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
  auto* page = new QWidget;
  page->setObjectName("TMopral");

  CBNetworks = new QComboBox;
  CBNetworks->setObjectName("CBNetworks");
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
  layout->setRowStretch(3, 1);
  layout->addLayout(buttons, 4, 0, 1, 2);

  connect(CBNetworks, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
  connect(EMin, &QSpinBox::valueChanged, this, [this] { Changed(); });
  connect(EMax, &QSpinBox::valueChanged, this, [this] { Changed(); });
  // A half-typed number is not yet a number: the iteration numbers are
  // taken when their edit is finished, not at every key.
  connect(EBefore, &QLineEdit::editingFinished, this, [this] {
    if (EBefore->isModified()) Changed();
    EBefore->setModified(false);
  });
  connect(EAfter, &QLineEdit::editingFinished, this, [this] {
    if (EAfter->isModified()) Changed();
    EAfter->setModified(false);
  });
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
  method->setVisible(false);

  auto* layout = new QGridLayout(page);
  layout->addWidget(data, 0, 0);
  layout->addWidget(model, 1, 0);
  layout->addWidget(method, 2, 0);
  layout->setColumnStretch(1, 1);
  layout->setRowStretch(3, 1);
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
  BRunVARKEL->setEnabled(false);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(types, 1);
  auto* run_row = new QHBoxLayout;
  run_row->addStretch(1);
  run_row->addWidget(BRunVARKEL);
  layout->addLayout(run_row);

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
  probability->setObjectName("RGProbability");
  RGProbability = new QButtonGroup(probability);
  auto* probability_layout = new QVBoxLayout(probability);
  const char* const probability_names[] = {"Bernoulli", "Poisson", "Gaussian"};
  for (int k = 0; k < 3; ++k) {
    QRadioButton* item = Radio(probability_names[k], probability_names[k]);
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
    connect(RBGM[k], &QRadioButton::clicked, this, [this, k] { Guarded([this, k] { RBGMClick(k + 1); }); });
  }
  CBConnectedMode = new QCheckBox("Only connected graphs");
  CBConnectedMode->setObjectName("CBConnectedMode");
  CBMutualMode = new QCheckBox("Prescribe number of mutual dyads");
  CBMutualMode->setObjectName("CBMutualMode");
  SpPrescribedMutuals = Spin("SpPrescribedMutuals", 0, kUnboundedMutuals, 0);
  LMutual = BuddyLabel("Required nr. of mutual dyads:", SpPrescribedMutuals);
  LMutual->setObjectName("LMutual");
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
  layout->setRowStretch(2, 1);
  auto* run_row = new QHBoxLayout;
  run_row->addStretch(1);
  run_row->addWidget(RunButton("BRun_XW", "&Run!", kXW));
  layout->addLayout(run_row, 3, 0, 1, 2);

  connect(select_data, &QPushButton::clicked, this, [this] {
    xw_file_mode_ = 1;
    RequestDialog("TXWSelectFile");
  });
  connect(BSelectStructFile, &QPushButton::clicked, this, [this] {
    xw_file_mode_ = 2;
    RequestDialog("TXWSelectFile");
  });
  connect(CBConnectedMode, &QCheckBox::clicked, this, [this](bool checked) {
    window_.session().step4.Edited.XWConnected = checked;
    window_.EnableApply();
  });
  connect(CBMutualMode, &QCheckBox::clicked, this, [this](bool checked) {
    window_.session().step4.Edited.XWPrescribeMutuals = checked;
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
    if (!page_ready_) return;
    window_.session().step4.Edited.XWMutuals = value;
    window_.EnableApply();
  });
  connect(SpFuncVersion, &QSpinBox::valueChanged, this, [this](int value) {
    if (!page_ready_) return;
    window_.session().step4.Edited.XWStatisticsVersion = static_cast<int8_t>(value);
    window_.EnableApply();
  });
  connect(RBSimulate, &QRadioButton::clicked, this, [this] { Guarded([this] { RBEnumerateClick(false); }); });
  connect(RBEnumerate, &QRadioButton::clicked, this, [this] { Guarded([this] { RBEnumerateClick(true); }); });
  connect(BXWSpecify, &QPushButton::clicked, this, [this] { Guarded([this] { BXWSpecifyClick(); }); });
  return page;
}

// ---- handlers ---------------------------------------------------------------

void ModelPage::Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    window_.prompt().Warn(e.what());
  }
}

void ModelPage::Changed() {
  if (!page_ready_) return;
  Guarded([this] {
    TakeEdits();
    window_.EnableApply();
  });
}

void ModelPage::RequestDialog(const std::string& dialog_name) {
  Guarded([&] {
    if (on_dialog_requested) on_dialog_requested(dialog_name);
  });
}

void ModelPage::CBModelChange() {
  if (CBModel->currentIndex() >= 0) PModel->setCurrentIndex(CBModel->currentIndex());
  Changed();
}

void ModelPage::BAINetClick() {
  window_.EnableApply();
  MoveSelected(VRKListBox, LBVRKDigraphs);
  BRunVARKEL->setEnabled(LBVRKDigraphs->count() > 0);
  TakeEdits();
}

void ModelPage::BRINetClick() {
  window_.EnableApply();
  MoveSelected(LBVRKDigraphs, VRKListBox);
  BRunVARKEL->setEnabled(LBVRKDigraphs->count() > 0);
  // Taken after the move, so that the edited copy no longer lists them.
  TakeEdits();
}

void ModelPage::BAENetClick() {
  // One fixed matrix at most: also a selection of several at once is refused.
  const int selected = static_cast<int>(SelectedRowsDescending(VRKListBox).size());
  if (LBVRKFixed->count() > 0 || selected > 1) {
    window_.prompt().Warn("Only one network permitted");
    return;
  }
  window_.EnableApply();
  MoveSelected(VRKListBox, LBVRKFixed);
  TakeEdits();
}

void ModelPage::BRENetClick() {
  window_.EnableApply();
  TModelSettings& edited = window_.session().step4.Edited;
  const bool any_selected = !SelectedRowsDescending(LBVRKFixed).empty();
  if (any_selected && (edited.VarkelConditional == 6 || edited.VarkelConditional == 7)) {
    // Those conditional distributions condition on the fixed matrix.
    edited.VarkelConditional = 1;
    window_.prompt().Inform("\"Conditional distribution\" in \"Standard VARKEL settings\" set to \"density\".");
  }
  MoveSelected(LBVRKFixed, VRKListBox);
  TakeEdits();
}

void ModelPage::REstimationClick() {
  if (!page_ready_) return;
  BSpecs->setEnabled(false);
  Guarded([this] {
    TakeEdits();
    window_.EnableApply();
    window_.Apply();
  });
}

void ModelPage::RSimulationClick() {
  if (!page_ready_) return;
  Guarded([this] {
    TakeEdits();
    window_.EnableApply();
    window_.Apply();
  });
}

void ModelPage::BLoadClick() {
  TModelSettings& edited = window_.session().step4.Edited;
  FileDialogOptions options;
  options.caption = "Load variable names";
  options.directory = window_.session().dirs.DataDir;
  options.file_name = edited.TuskelLabelsFile;
  options.filter = "Data files|*.dat";
  options.default_extension = "dat";
  options.must_exist = true;
  const std::optional<std::string> chosen = window_.files().OpenFileName(options);
  if (!chosen) return;
  edited.TuskelLabelsFile = *chosen;
  // Taken at once, so that the use of the labels follows the file.
  TakeEdits();
  window_.EnableApply();
}

void ModelPage::SMethodSpecifyButtonClick() {
  if (!on_dialog_requested) return;
  on_dialog_requested(SMethodBIRadioButton->isChecked() ? "TSSpecifyBI" : "TSSpecifyLE");
  TakeEdits();
  window_.EnableApply();
}

void ModelPage::MopralIdentificationClick(bool no_identification) {
  if (!page_ready_) return;
  if (!no_identification && on_probabilities_cleared) Guarded(on_probabilities_cleared);
  Changed();
}

void ModelPage::Q7MethodShown(bool igls) {
  BQ7IGLSOptions->setEnabled(igls);
  BQ7MCMCOptions->setEnabled(!igls);
  Changed();
}

void ModelPage::BQ7mspClick() {
  Guarded([this] {
    if (window_.ApplyEnabled() && window_.prompt().Ask("Apply changes?", Buttons::kYesNo) == Answer::kYes) {
      window_.Apply();
    }
  });
  RequestDialog("TFQ7_msp");
}

void ModelPage::RBGMClick(int mode) {
  window_.session().step4.SetXWGraphMode(mode);
  ShowXWGraphMode(mode);
  window_.EnableApply();
}

void ModelPage::RBEnumerateClick(bool enumerate) {
  window_.session().step4.SetXWEnumerate(enumerate);
  BXWSpecify->setEnabled(!enumerate);
  SpFuncVersion->setMaximum(kMaxStatisticsVersion);
  window_.EnableApply();
}

void ModelPage::BXWSpecifyClick() {
  if (window_.ApplyEnabled() && window_.prompt().Ask("Apply changes?", Buttons::kYesNo) == Answer::kYes) {
    window_.Apply();
  }
  RequestDialog("TXWSpecify");
}

std::pair<int, int> ModelPage::MopralVertexRange() const { return {EMin->value() - 1, EMax->value()}; }

void ModelPage::XWFileChosen() {
  Guarded([this] {
    ShowXWFiles();
    ShowXWDimensions();
    // A matrix too large to enumerate is simulated, as choosing Simulate would.
    if (!RBEnumerate->isEnabled()) window_.session().step4.SetXWEnumerate(false);
  });
  window_.EnableApply();
}

// ---- enabling -----------------------------------------------------------------

void ModelPage::EnableTavroButtons(bool from_show) {
  const std::string& session_file = window_.session().SessionFile;
  const bool definition = ProjectFileExists(session_file, ".mo");
  bModelSpecs->setEnabled(definition);
  if (REstimation->isChecked()) {
    if (from_show) BSpecs->setEnabled(false);
    if (from_show || definition) BRun_TAVRO->setEnabled(definition);
  } else {
    const bool statistics = ProjectFileExists(session_file, ".si");
    if (from_show || statistics) {
      BRun_TAVRO->setEnabled(statistics);
      BSpecs->setEnabled(statistics);
    }
  }
}

void ModelPage::EnableMopralIdentification() {
  const TModelSettings& edited = window_.session().step4.Edited;
  RByProb->setEnabled(edited.MopralMinClasses == edited.MopralMaxClasses);
  if (RByProb->isChecked() && !RByProb->isEnabled()) RNoIdent->setChecked(true);
  BSpecify2->setEnabled(!RNoIdent->isChecked());
}

void ModelPage::ShowXWGraphMode(int mode) {
  if (mode >= 1 && mode <= 4) RBGM[mode - 1]->setChecked(true);
  EStructzeroFilename->setEnabled(mode == 4);
  BSelectStructFile->setEnabled(mode == 4);
  CBConnectedMode->setEnabled(mode == 2 || mode == 3);
  CBMutualMode->setEnabled(mode == 2);
  // The number of mutual dyads counts only when it is prescribed.
  const bool mutuals = mode == 2 && CBMutualMode->isChecked();
  SpPrescribedMutuals->setEnabled(mutuals);
  LMutual->setEnabled(mutuals);
}

void ModelPage::ShowXWFiles() {
  const TStep1& data = window_.session().step1;
  auto file_text = [&](const std::string& file, bool from_session) {
    if (file.empty()) return std::string();
    if (!from_session) return FileNamePart(file);
    const int index = data.NetworkFileIndex(FileNamePart(file));
    return index == -1 ? std::string() : data.Edited.Networks[index - 1].Title;
  };
  const TModelSettings& edited = window_.session().step4.Edited;
  EXWDatafile->setText(Q(file_text(edited.XWDataFile, edited.XWDataFromSession)));
  EStructzeroFilename->setText(Q(file_text(edited.XWStructzeroFile, edited.XWStructzeroFromSession)));
}

void ModelPage::ShowXWDimensions() {
  TStep4& step4 = window_.session().step4;
  const TModelSettings& edited = step4.Edited;
  if (edited.XWDataFile.empty()) return;
  Filling filling(page_ready_);
  XWRowsLabel->setText(QString::number(edited.XWRows) + " rows");
  XWColsLabel->setText(QString::number(edited.XWColumns) + " columns");
  ShowXWGraphMode(edited.XWGraphMode >= 10 ? edited.XWGraphMode - 10 : edited.XWGraphMode);
  SpPrescribedMutuals->setMaximum(edited.XWRows * (edited.XWRows - 1) / 2);
  SpPrescribedMutuals->setValue(edited.XWMutuals);
  if (edited.XWRows > kMaxEnumerateDimension || edited.XWColumns > kMaxEnumerateDimension) {
    RBSimulate->setChecked(true);
    RBEnumerate->setEnabled(false);
    BXWSpecify->setEnabled(true);
  } else {
    RBEnumerate->setEnabled(true);
  }
}

// ---- the page and the edited copy ------------------------------------------------

void ModelPage::ShowEdited() {
  // Ready again at the end, also when a file could not be read.
  struct ReadyAtEnd {
    bool& page_ready;
    ~ReadyAtEnd() { page_ready = true; }
  } ready_at_end{page_ready_};
  page_ready_ = false;
  Session& session = window_.session();
  TStep4& step4 = session.step4;
  const TModelSettings& edited = step4.Edited;

  CBModel->setCurrentIndex(edited.ModelIndex);
  PModel->setCurrentIndex(edited.ModelIndex);

  // Tavro
  (edited.TavroEstimation != 0 ? REstimation : RSimulation)->setChecked(true);
  EnableTavroButtons(true);

  // Varkel, Mopral and Tuskel choose among the applied networks.
  VRKListBox->clear();
  LBVRKDigraphs->clear();
  LBVRKFixed->clear();
  CBNetworks->clear();
  SSelectedNetworkFile->clear();
  for (const TDatafile& network : session.step1.Applied.Networks) {
    VRKListBox->addItem(Q(network.Title));
    CBNetworks->addItem(Q(network.Title));
    SSelectedNetworkFile->addItem(Q(network.Title));
  }
  // A title the data step no longer has is not shown.
  auto fill = [&](QListWidget* list, const TitleList& titles) {
    for (const std::string& title : titles) {
      const int index = session.step1.NetworkIndex(title);
      if (index != -1 && index <= VRKListBox->count()) list->addItem(VRKListBox->item(index - 1)->text());
    }
  };
  fill(LBVRKDigraphs, edited.VarkelDigraphs);
  fill(LBVRKFixed, edited.VarkelFixed);
  BRunVARKEL->setEnabled(LBVRKDigraphs->count() > 0);
  const std::vector<std::string> chosen = [&] {
    std::vector<std::string> all = Items(LBVRKDigraphs);
    for (const std::string& title : Items(LBVRKFixed)) all.push_back(title);
    return all;
  }();
  for (int k = VRKListBox->count() - 1; k >= 0; --k) {
    if (std::find(chosen.begin(), chosen.end(), VRKListBox->item(k)->text().toStdString()) != chosen.end()) {
      delete VRKListBox->takeItem(k);
    }
  }

  // Tuskel
  SelectText(SSelectedNetworkFile, edited.TuskelNetwork);
  EMin2->setValue(edited.TuskelMinLevels);
  eMax2->setValue(edited.TuskelMaxLevels);
  SNrSequencesEditBox->setValue(edited.TuskelSequences);
  if (QAbstractButton* item = RGProbability->button(edited.TuskelProbability)) item->setChecked(true);
  SMethodMLERadioButton->setChecked(edited.TuskelMle);
  SMethodBIRadioButton->setChecked(edited.TuskelBayes);

  // Mopral
  SelectText(CBNetworks, edited.MopralNetwork);
  EMin->setValue(edited.MopralMinClasses);
  EMax->setValue(edited.MopralMaxClasses);
  EBefore->setText(QString::number(edited.MopralIterationsBefore));
  EAfter->setText(QString::number(edited.MopralIterationsAfter));
  (edited.MopralIdentification == 0   ? RNoIdent
   : edited.MopralIdentification == 1 ? RByVertex
                                       : RByProb)
      ->setChecked(true);
  EGibbs->setValue(edited.MopralGibbsSequences);
  EnableMopralIdentification();

  // Q7
  const bool igls = step4.Applied.Q7Method == 1 || step4.Applied.Q7Method == 2;
  (igls ? RBQ7IGLS : RBQ7MCMC)->setChecked(true);
  Q7MethodShown(igls);

  // XW, from the applied copy
  TModelSettings& applied = step4.Applied;
  const bool enumerate = applied.XWEnumerate != 0;
  (enumerate ? RBEnumerate : RBSimulate)->setChecked(true);
  BXWSpecify->setEnabled(!enumerate);
  SpFuncVersion->setMaximum(kMaxStatisticsVersion);
  const int mode = applied.XWGraphMode >= 10 ? applied.XWGraphMode - 10 : applied.XWGraphMode;
  step4.SetXWGraphMode(mode);
  CBConnectedMode->setChecked(applied.XWConnected);
  CBMutualMode->setChecked(applied.XWPrescribeMutuals);
  CBWriteMode->setChecked(applied.XWWriteMatrices);
  ShowXWGraphMode(mode);
  SpPrescribedMutuals->setMaximum(kUnboundedMutuals);
  SpPrescribedMutuals->setValue(applied.XWMutuals);
  SpFuncVersion->setValue(applied.XWStatisticsVersion);

  // A session network's file that the data step no longer has is
  // forgotten, in both copies, so that it is not read below.
  auto forget_missing = [&](std::string TModelSettings::*file, bool TModelSettings::*from_session) {
    if (!(applied.*from_session) || (applied.*file).empty()) return;
    if (session.step1.NetworkFileIndex(FileNamePart(applied.*file)) != -1) return;
    applied.*file = "";
    step4.Edited.*file = "";
  };
  forget_missing(&TModelSettings::XWDataFile, &TModelSettings::XWDataFromSession);
  forget_missing(&TModelSettings::XWStructzeroFile, &TModelSettings::XWStructzeroFromSession);
  ShowXWFiles();

  XWRowsLabel->setText("0 Rows");
  XWColsLabel->setText("0 Columns");
  RBEnumerate->setEnabled(true);
  try {
    step4.ReadXWDimensions();
    ShowXWDimensions();
    applied.XWRows = step4.Edited.XWRows;
    applied.XWColumns = step4.Edited.XWColumns;
  } catch (const std::exception& e) {
    window_.prompt().Warn(e.what());
  }
}

void ModelPage::TakeEdits() {
  if (!page_ready_) return;
  TModelSettings& edited = window_.session().step4.Edited;

  edited.ModelIndex = CBModel->currentIndex();
  edited.TavroEstimation = RSimulation->isChecked() ? 0 : 1;
  EnableTavroButtons(false);

  // Tuskel; a network the list does not hold (none chosen) is kept.
  if (SSelectedNetworkFile->currentIndex() >= 0) edited.TuskelNetwork = SSelectedNetworkFile->currentText().toStdString();
  edited.TuskelMinLevels = EMin2->value();
  edited.TuskelMaxLevels = eMax2->value();
  edited.TuskelSequences = SNrSequencesEditBox->value();
  edited.TuskelProbability = std::max(0, RGProbability->checkedId());
  edited.TuskelMle = SMethodMLERadioButton->isChecked();
  edited.TuskelBayes = SMethodBIRadioButton->isChecked();
  edited.TuskelUseLabels = !edited.TuskelLabelsFile.empty();

  // Varkel
  edited.VarkelDigraphs = Items(LBVRKDigraphs);
  edited.VarkelFixed = Items(LBVRKFixed);

  // Mopral
  if (CBNetworks->currentIndex() >= 0) edited.MopralNetwork = CBNetworks->currentText().toStdString();
  edited.MopralMinClasses = EMin->value();
  edited.MopralMaxClasses = EMax->value();
  edited.MopralIterationsBefore = StrToInt(EBefore->text().toStdString());
  edited.MopralIterationsAfter = StrToInt(EAfter->text().toStdString());
  edited.MopralIdentification = RNoIdent->isChecked() ? 0 : RByVertex->isChecked() ? 1 : 2;
  edited.MopralGibbsSequences = EGibbs->value();
  EnableMopralIdentification();
  // Prior probabilities need as many classes at least as at most; without
  // them the page has fallen back to no identification, and so does the copy.
  if (RNoIdent->isChecked()) edited.MopralIdentification = 0;
}

}  // namespace malvexa::shell
