/*
 * Builds the XW file selection dialog and the XW specification dialog, which share one helper for
 * choosing a file on disk. The first offers either a session network or a file from disk and
 * passes the choice to one of two setters of the model step, depending on the mode set beforehand.
 * The second displays the applied settings, enables controls according to the graph mode, and
 * stores into the edited settings on OK. Both keep the full path of a chosen file in a member,
 * since their edits show the bare name. Running either dialog activates it first.
 */
#include "shell/models/window/xw_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <climits>
#include <exception>

#include "shell/controls/dialog_caption.h"
#include "platform/qt/window_text.h"
#include "shell/models/window/dialog_buttons.h"
#include "shell/session/session.h"
#include "shell/session/shell_helpers.h"

namespace malvexa::shell {
namespace {

// The open dialog of both XW dialogs, started in the network directory.
std::optional<std::string> ChooseFile(ShellWindow& window) {
  // The callers treat a missing result as no choice and keep the path they had.
  FileDialogOptions options;
  options.caption = "Open";
  options.directory = window.session().dirs.Netdir;
  options.must_exist = true;
  return window.files().OpenFileName(options);
}

}  // namespace

// ---- TXWSelectFile ------------------------------------------------------------

TXWSelectFile::TXWSelectFile(ShellWindow& window, QWidget* parent) : QDialog(parent), window_(window) {
  setObjectName(QStringLiteral("XWSelectFile"));
  setWindowTitle(QStringLiteral("XW Select file"));
  setProperty("helpContext", 451);

  RBXWSelFileMalVexa = new QRadioButton(QStringLiteral("Select file from Malvexa networkfiles:"));
  RBXWSelFileMalVexa->setObjectName(QStringLiteral("RBXWSelFileMalVexa"));
  RBXWSelFileCustom = new QRadioButton(QStringLiteral("Select different file:"));
  RBXWSelFileCustom->setObjectName(QStringLiteral("RBXWSelFileCustom"));
  CBMalVexaFile = new QComboBox;
  CBMalVexaFile->setObjectName(QStringLiteral("CBMalVexaFile"));
  CBMalVexaFile->setMinimumWidth(220);
  ESelectedFile = new QLineEdit;
  ESelectedFile->setObjectName(QStringLiteral("ESelectedFile"));
  // The edit is for display: the path that OK uses comes from the Select button, and typed text
  // would never reach it.
  ESelectedFile->setReadOnly(true);
  BSelectFile = new QPushButton(QStringLiteral("Select"));
  BSelectFile->setObjectName(QStringLiteral("BSelectFile"));
  // The clicked signal comes from the user and not from setChecked(), so activation has to call
  // the matching handler itself.
  connect(RBXWSelFileMalVexa, &QRadioButton::clicked, this, [this] { RBXWSelFileMalVexaClick(); });
  connect(RBXWSelFileCustom, &QRadioButton::clicked, this, [this] { RBXWSelFileCustomClick(); });
  connect(BSelectFile, &QPushButton::clicked, this, [this] { BSelectFileClick(); });

  QDialogButtonBox* box = DialogButtons(this, window_);
  connect(box, &QDialogButtonBox::accepted, this, [this] { BOKClick(); });

  auto* grid = new QGridLayout;
  grid->addWidget(RBXWSelFileMalVexa, 0, 0, 1, 2);
  grid->addWidget(CBMalVexaFile, 1, 0, 1, 2);
  grid->addWidget(RBXWSelFileCustom, 2, 0, 1, 2);
  grid->addWidget(ESelectedFile, 3, 0);
  grid->addWidget(BSelectFile, 3, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addStretch(1);
  layout->addWidget(box);
  setMinimumWidth(380);
  KeepCaptionWhole(*this);
}

int TXWSelectFile::exec() {
  FormActivate();
  return QDialog::exec();
}

// The list is rebuilt on each activation, so networks added or removed in the session since the
// last opening are reflected.
void TXWSelectFile::FormActivate() {
  CBMalVexaFile->clear();
  for (const TDatafile& network : window_.session().step1.Applied.Networks) {
    CBMalVexaFile->addItem(FromFileText(network.Title));
  }
  // Qt selects the first item added to an empty combo box. Resetting the index makes OK insist on
  // a deliberate choice.
  CBMalVexaFile->setCurrentIndex(-1);
  ESelectedFile->clear();
  RBXWSelFileMalVexa->setChecked(true);
  RBXWSelFileMalVexaClick();
}

void TXWSelectFile::RBXWSelFileMalVexaClick() {
  CBMalVexaFile->setEnabled(true);
  ESelectedFile->setEnabled(false);
  BSelectFile->setEnabled(false);
}

void TXWSelectFile::RBXWSelFileCustomClick() {
  CBMalVexaFile->setEnabled(false);
  ESelectedFile->setEnabled(true);
  BSelectFile->setEnabled(true);
}

void TXWSelectFile::BSelectFileClick() {
  try {
    // A cancelled choice leaves both the path and the edit as they were. An exception is turned
    // into a warning here, because it must not escape into Qt's event handling.
    const std::optional<std::string> chosen = ChooseFile(window_);
    if (!chosen) return;
    ChosenFile = *chosen;
    ESelectedFile->setText(QString::fromStdString(FileNamePart(ChosenFile)));
  } catch (const std::exception& e) {
    window_.prompt().Warn(e.what());
  }
}

void TXWSelectFile::BOKClick() {
  try {
    const bool from_session = RBXWSelFileMalVexa->isChecked();
    std::string file;
    if (from_session) {
      if (CBMalVexaFile->currentIndex() < 0) {
        window_.prompt().Warn("No file selected");
        return;
      }
      // For a session network the title is passed on, converted back from its display form, while
      // a file from disk is passed as its full path. The from-session flag tells the setter which
      // of the two it gets.
      file = ToFileText(CBMalVexaFile->currentText());
    } else {
      if (ChosenFile.empty()) {
        window_.prompt().Warn("No file selected");
        return;
      }
      file = ChosenFile;
    }
    TStep4& model = window_.session().step4;
    // Mode 1 selects the data file; any other value selects the structzero file. A setter that
    // throws leads to a warning and an open dialog, as accept() is reached after the try block
    // alone.
    if (FileMode == 1) {
      model.SetXWDatafile(file, from_session);
    } else {
      model.SetXWStructzeroFile(file, from_session);
    }
  } catch (const std::exception& e) {
    window_.prompt().Warn(e.what());
    return;
  }
  accept();
}

// ---- TXWSpecify -------------------------------------------------------------------

TXWSpecify::TXWSpecify(ShellWindow& window, QWidget* parent) : QDialog(parent), window_(window) {
  setObjectName(QStringLiteral("XWSpecify"));
  setWindowTitle(QStringLiteral("XW Specify"));
  setProperty("helpContext", 452);

  SpNrun = new QSpinBox;
  SpNrun->setObjectName(QStringLiteral("SpNrun"));
  // A spin box is limited to 0 to 99 unless told otherwise, which would cut a stored run count
  // such as 10000 down to 99.
  SpNrun->setRange(INT_MIN, INT_MAX);
  SpNuml = new QSpinBox;
  SpNuml->setObjectName(QStringLiteral("SpNuml"));
  SpNuml->setRange(0, 16);
  LTriad = new QLabel(QStringLiteral("Number of linear combinations of triad counts:"));
  LTriad->setObjectName(QStringLiteral("LTriad"));
  CBSimAlgorithm = new QComboBox;
  CBSimAlgorithm->setObjectName(QStringLiteral("CBSimAlgorithm"));
  // The position in this list is the stored algorithm number, so the order must not change: 0
  // keeps the graph mode below 10 and 1 moves it above.
  CBSimAlgorithm->addItems({QStringLiteral("Brelind"), QStringLiteral("Molloy & Reed")});
  CBNuml = new QCheckBox(QStringLiteral("Read weights for linear combinations from file: "));
  CBNuml->setObjectName(QStringLiteral("CBNuml"));
  EWeightFile = new QLineEdit;
  EWeightFile->setObjectName(QStringLiteral("EWeightFile"));
  EWeightFile->setReadOnly(true);
  BWeightFileSelect = new QPushButton(QStringLiteral("Select"));
  BWeightFileSelect->setObjectName(QStringLiteral("BWeightFileSelect"));
  // Unlike clicked, valueChanged is also emitted when code sets the value, which is why activation
  // blocks the signals of this spin box.
  connect(SpNuml, &QSpinBox::valueChanged, this, [this] { SpNumlChange(); });
  connect(CBNuml, &QCheckBox::clicked, this, [this] { CBNumlClick(); });
  connect(BWeightFileSelect, &QPushButton::clicked, this, [this] { BWeightFileSelectClick(); });

  QDialogButtonBox* box = DialogButtons(this, window_);
  connect(box, &QDialogButtonBox::accepted, this, [this] { BOKClick(); });

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("Number of simulation runs:")), 0, 0);
  grid->addWidget(SpNrun, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Simulation algorithm:")), 1, 0);
  grid->addWidget(CBSimAlgorithm, 1, 1);
  grid->addWidget(LTriad, 2, 0);
  grid->addWidget(SpNuml, 2, 1);
  grid->addWidget(CBNuml, 3, 0, 1, 2);
  auto* weights = new QHBoxLayout;
  weights->addWidget(EWeightFile, 1);
  weights->addWidget(BWeightFileSelect);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(weights);
  layout->addStretch(1);
  layout->addWidget(box);
  KeepCaptionWhole(*this);
}

int TXWSpecify::exec() {
  FormActivate();
  return QDialog::exec();
}

void TXWSpecify::FormActivate() {
  const TModelSettings& applied = window_.session().step4.Applied;
  // Modes from 11 up are the second-algorithm variants of the same graph kinds, so 13 is treated
  // as 3 and 14 as 4; 10 stays 10.
  const int mode = applied.XWGraphMode >= 11 ? applied.XWGraphMode - 10 : applied.XWGraphMode;
  // The values are shown without their change handlers, which would undo
  // the enabling that follows from the graph mode.
  const QSignalBlocker quiet_numl(SpNuml);
  const QSignalBlocker quiet_check(CBNuml);
  CBSimAlgorithm->setEnabled(mode != 4);
  // Combinations are offered for modes 2 and 3 with statistics version 1. The enabling narrows
  // step by step from here: the check box also needs a count above zero, and the weight file
  // controls also need the stored from-file flag. Mode 3 with a count of 0 thus enables the spin
  // box and nothing after it.
  const bool combinations = (mode == 2 || mode == 3) && applied.XWStatisticsVersion == 1;
  SpNuml->setEnabled(combinations);
  LTriad->setEnabled(combinations);
  CBNuml->setEnabled(combinations && applied.XWCombinations > 0);
  // This reads the check box state set just above, so the two steps must keep their order.
  const bool weight_file = CBNuml->isEnabled() && applied.XWWeightsFromFile;
  EWeightFile->setEnabled(weight_file);
  BWeightFileSelect->setEnabled(weight_file);
  SpNrun->setValue(applied.XWRuns);
  CBSimAlgorithm->setCurrentIndex(applied.XWAlgorithm);
  SpNuml->setValue(applied.XWCombinations);
  CBNuml->setChecked(applied.XWWeightsFromFile);
  EWeightFile->setText(QString::fromStdString(FileNamePart(applied.XWWeightFile)));
  // The full path is kept beside the shortened text, so OK without a new selection stores the same
  // file again.
  ChosenWeightFile = applied.XWWeightFile;
}

// Weights need at least one combination to apply to: a count of 0 disables the check box and 1
// enables it again.
void TXWSpecify::SpNumlChange() { CBNuml->setEnabled(SpNuml->value() > 0); }

void TXWSpecify::CBNumlClick() {
  EWeightFile->setEnabled(CBNuml->isChecked());
  BWeightFileSelect->setEnabled(CBNuml->isChecked());
}

void TXWSpecify::BWeightFileSelectClick() {
  try {
    const std::optional<std::string> chosen = ChooseFile(window_);
    if (!chosen) return;
    ChosenWeightFile = *chosen;
    EWeightFile->setText(QString::fromStdString(FileNamePart(ChosenWeightFile)));
  } catch (const std::exception& e) {
    window_.prompt().Warn(e.what());
  }
}

void TXWSpecify::BOKClick() {
  // This test precedes all writes, so a refusal changes no setting and the dialog stays open for a
  // file to be selected.
  if (CBNuml->isChecked() && ChosenWeightFile.empty()) {
    window_.prompt().Warn("No weightfile selected");
    return;
  }
  TModelSettings& edited = window_.session().step4.Edited;
  edited.XWRuns = SpNrun->value();
  edited.XWAlgorithm = static_cast<uint8_t>(CBSimAlgorithm->currentIndex());
  // The algorithm is also encoded in the edited graph mode as an offset of ten. Algorithm 1 turns
  // 3 into 13, algorithm 0 turns 13 into 3. The comparisons prevent a second shift when OK is used
  // repeatedly: 13 with algorithm 1 stays 13. A mode of exactly 10 meets neither lowering nor
  // raising condition.
  if (edited.XWAlgorithm != 0) {
    if (edited.XWGraphMode < 10) edited.XWGraphMode = static_cast<uint8_t>(edited.XWGraphMode + 10);
  } else if (edited.XWGraphMode > 10) {
    edited.XWGraphMode = static_cast<uint8_t>(edited.XWGraphMode - 10);
  }
  // The spin box ends at 16, so the count fits the narrow type without loss.
  edited.XWCombinations = static_cast<uint8_t>(SpNuml->value());
  edited.XWWeightsFromFile = CBNuml->isChecked();
  edited.XWWeightFile = ChosenWeightFile;
  window_.EnableApply();
  accept();
}

}  // namespace malvexa::shell
