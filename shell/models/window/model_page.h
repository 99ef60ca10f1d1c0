// The Model page: the model list and one inner page per model program, with
// the controls whose values the model step keeps. It shows the model step's
// edited copy and writes every change back into it.
#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <utility>

#include "shell/session/window/shell_window.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QToolButton;

namespace malvexa::shell {

class ModelPage : public QWidget {
 public:
  explicit ModelPage(ShellWindow& window, QWidget* parent = nullptr);

  // Fills every inner page from the model step's edited copy (the XW part
  // from the applied copy) without writing back while it fills.
  void ShowEdited();
  // Reads the page into the edited copy; nothing while the page is filled.
  // Throws ConversionError when an iteration number is no integer (the
  // handlers catch it and tell the user).
  void TakeEdits();

  // The buttons that open the model programs' dialogs (by the dialog's
  // class name, e.g. "TFTavro_dsp") and their runs (by model index); the
  // main window sets what exists.
  std::function<void(const std::string& dialog_name)> on_dialog_requested;
  std::function<void(int model_index)> on_run_requested;
  // Switching the Mopral identification to vertex numbers or to prior
  // probabilities empties the identification dialog's probability grid.
  std::function<void()> on_probabilities_cleared;

  // What the dialogs opened from this page read before they show:
  // the Mopral identification dialog's range of vertex numbers (the minimum
  // number of latent classes less one to the maximum), and which file the
  // XW file dialog chooses (1 the data file, 2 the structural zeros).
  std::pair<int, int> MopralVertexRange() const;
  int XWFileMode() const { return xw_file_mode_; }
  // After the XW file dialog has set a file on the model step: the page
  // shows the files, the dimensions found and what follows from them, and
  // Apply is enabled.
  void XWFileChosen();

 private:
  QWidget* BuildMopral();
  QWidget* BuildQ7();
  QWidget* BuildVarkel();
  QWidget* BuildTavro();
  QWidget* BuildTuskel();
  QWidget* BuildXW();
  QPushButton* RunButton(const char* name, const char* caption, int model_index);

  // Runs a handler; a failure is told through the prompt and the page stays usable.
  void Guarded(const std::function<void()>& handler);
  // TakeEdits and Apply enabled: what most controls do on a change.
  void Changed();
  void RequestDialog(const std::string& dialog_name);

  void CBModelChange();
  void BAINetClick();
  void BRINetClick();
  void BAENetClick();
  void BRENetClick();
  void REstimationClick();
  void RSimulationClick();
  void BLoadClick();
  void SMethodSpecifyButtonClick();
  void RBGMClick(int mode);
  void RBEnumerateClick(bool enumerate);
  void BXWSpecifyClick();
  void BQ7mspClick();
  void MopralIdentificationClick(bool no_identification);
  void Q7MethodShown(bool igls);

  // The Tavro buttons that depend on the project's ".mo" and ".si" files.
  void EnableTavroButtons(bool from_show);
  void EnableMopralIdentification();
  void ShowXWGraphMode(int mode);
  void ShowXWFiles();
  // Rows, columns and what follows from them, after ReadXWDimensions.
  void ShowXWDimensions();

  ShellWindow& window_;
  bool page_ready_ = false;
  int xw_file_mode_ = 1;

  QComboBox* CBModel = nullptr;
  QToolButton* sbHint = nullptr;
  QStackedWidget* PModel = nullptr;

  // Mopral
  QComboBox* CBNetworks = nullptr;
  QSpinBox* EMin = nullptr;
  QSpinBox* EMax = nullptr;
  QLineEdit* EBefore = nullptr;
  QLineEdit* EAfter = nullptr;
  QRadioButton* RNoIdent = nullptr;
  QRadioButton* RByVertex = nullptr;
  QRadioButton* RByProb = nullptr;
  QPushButton* BSpecify2 = nullptr;
  QSpinBox* EGibbs = nullptr;

  // Q7
  QRadioButton* RBQ7IGLS = nullptr;
  QRadioButton* RBQ7MCMC = nullptr;
  QPushButton* BQ7IGLSOptions = nullptr;
  QPushButton* BQ7MCMCOptions = nullptr;

  // Varkel
  QListWidget* VRKListBox = nullptr;
  QListWidget* LBVRKDigraphs = nullptr;
  QListWidget* LBVRKFixed = nullptr;
  QPushButton* BRunVARKEL = nullptr;

  // Tavro
  QPushButton* bModelSpecs = nullptr;
  QRadioButton* REstimation = nullptr;
  QRadioButton* RSimulation = nullptr;
  QPushButton* BSpecs = nullptr;
  QPushButton* BRun_TAVRO = nullptr;

  // Tuskel
  QComboBox* SSelectedNetworkFile = nullptr;
  QSpinBox* EMin2 = nullptr;
  QSpinBox* eMax2 = nullptr;
  QSpinBox* SNrSequencesEditBox = nullptr;
  QRadioButton* SMethodMLERadioButton = nullptr;
  QRadioButton* SMethodBIRadioButton = nullptr;
  QButtonGroup* RGProbability = nullptr;

  // XW
  QLineEdit* EXWDatafile = nullptr;
  QLineEdit* EStructzeroFilename = nullptr;
  QPushButton* BSelectStructFile = nullptr;
  QRadioButton* RBGM[4] = {};
  QCheckBox* CBConnectedMode = nullptr;
  QCheckBox* CBMutualMode = nullptr;
  QCheckBox* CBWriteMode = nullptr;
  QLabel* LMutual = nullptr;
  QSpinBox* SpPrescribedMutuals = nullptr;
  QSpinBox* SpFuncVersion = nullptr;
  QRadioButton* RBSimulate = nullptr;
  QRadioButton* RBEnumerate = nullptr;
  QPushButton* BXWSpecify = nullptr;
  QLabel* XWRowsLabel = nullptr;
  QLabel* XWColsLabel = nullptr;
};

}  // namespace malvexa::shell
