// The Model page's handlers, and the page filled from and read into the
// model step's edited copy.
#include "shell/models/window/model_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>

#include "platform/qt/window_text.h"
#include "shell/models/q7_covariates.h"
#include "shell/models/window/model_page_limits.h"
#include "shell/session/session.h"
#include "shell/session/shell_helpers.h"

namespace malvexa::shell {
namespace {

using namespace model_page;

QString Q(const std::string& text) { return FromFileText(text); }

std::string Lower(std::string text) {
  // The character goes to tolower as unsigned char, since a negative value other than EOF is
  // undefined there and accented letters can be negative as plain char.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Whether the session's project has the file with this extension (".mo",
// ".si") beside the session file; the model programs may write the name in
// another letter case, so the case is not compared.
bool ProjectFileExists(const std::string& session_file, const std::string& extension) {
  // The directory keeps its separator: for "/data/monks.sns" the cut is 5 and "/data/" is
  // searched. A name without a separator means the current directory.
  const std::size_t cut = session_file.find_last_of("/\\");
  const std::filesystem::path directory =
      cut == std::string::npos ? std::filesystem::path(".") : std::filesystem::path(session_file.substr(0, cut + 1));
  const std::string wanted = Lower(ProjectName(session_file) + extension);
  // With an error code, a directory that cannot be read ends the loop and counts as "file not
  // there". The page calls this while filling itself, where an exception would break off the rest.
  std::error_code ec;
  for (std::filesystem::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
    if (Lower(it->path().filename().string()) == wanted && it->is_regular_file(ec)) return true;
  }
  return false;
}

// A text the list does not hold gives index -1, which leaves the box without a choice. TakeEdits
// then keeps the stored name and does not overwrite it with an empty one.
void SelectText(QComboBox* combo, const std::string& text) { combo->setCurrentIndex(combo->findText(Q(text))); }

std::vector<std::string> Items(const QListWidget* list) {
  std::vector<std::string> items;
  for (int k = 0; k < list->count(); ++k) items.push_back(ToFileText(list->item(k)->text()));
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
  // With rows 1 and 3 selected, rows is {3, 1}: the texts are appended backwards through it, 1
  // then 3, and the items are taken out forwards, 3 then 1, so row 1 is still right when its turn
  // comes. takeItem hands over ownership, hence the delete.
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) to->addItem(from->item(*row)->text());
  for (int row : rows) delete from->takeItem(row);
}

// The page's "filling" state: while it lives the change handlers do not
// write back; the page is ready again on every path out.
class Filling {
 public:
  // The former state is remembered and not simply set to ready, because this also runs nested
  // inside ShowEdited. There the page was already not ready and must stay so until the whole page
  // is filled.
  explicit Filling(bool& page_ready) : page_ready_(page_ready), was_ready_(page_ready) { page_ready_ = false; }
  ~Filling() { page_ready_ = was_ready_; }
  Filling(const Filling&) = delete;
  Filling& operator=(const Filling&) = delete;

 private:
  bool& page_ready_;
  bool was_ready_;
};

}  // namespace

// ---- handlers ---------------------------------------------------------------

void ModelPage::Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    window_.prompt().Warn(e.what());
  }
}

void ModelPage::Changed() {
  // Setting a widget from code can fire the same signals as the user does. Without this check,
  // filling the page would write half-filled widgets back into the edited copy.
  if (!page_ready_) return;
  Guarded([this] {
    // If taking the edits throws, the user gets the warning and this call does not enable Apply.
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
  // The visible panel follows the box even while the page is being filled; only the write back in
  // Changed is held off then. Index -1, no choice, leaves the panel as it is.
  if (CBModel->currentIndex() >= 0) PModel->setCurrentIndex(CBModel->currentIndex());
  Changed();
}

void ModelPage::BAINetClick() {
  window_.EnableApply();
  MoveSelected(VRKListBox, LBVRKDigraphs);
  // The run needs at least one digraph, so the button follows the list after every move, here and
  // in BRINetClick.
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
  // Asked before the move, as the selected items leave the list with it. Clicking with nothing
  // selected must not reset the conditional distribution.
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
  // Done here because TakeEdits leaves this button alone when estimation is chosen:
  // EnableTavroButtons turns it off only when the page is shown.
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
    // Apart from storing the choice, this enables the run and specification buttons if the project
    // has its ".si" file. The edits are taken before Apply so that the new choice is among what is
    // applied.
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
  // Cancelling leaves the labels file, the other edits and the Apply button untouched.
  if (!chosen) return;
  edited.TuskelLabelsFile = *chosen;
  // Taken at once, so that the use of the labels follows the file.
  TakeEdits();
  window_.EnableApply();
}

void ModelPage::SMethodSpecifyButtonClick() {
  // With no one to open the dialog nothing can have been specified, so Apply is not enabled
  // either.
  if (!on_dialog_requested) return;
  on_dialog_requested(SMethodBIRadioButton->isChecked() ? "TSSpecifyBI" : "TSSpecifyLE");
  TakeEdits();
  window_.EnableApply();
}

void ModelPage::MopralIdentificationClick(bool no_identification) {
  if (!page_ready_) return;
  // Choosing an identification discards the earlier probabilities. This has its own guard, so a
  // failure here is reported and Changed still records the choice.
  if (!no_identification && on_probabilities_cleared) Guarded(on_probabilities_cleared);
  Changed();
}

// Called on a click and also by ShowEdited; in the second case Changed returns at once, so only
// the two option buttons are affected.
void ModelPage::Q7MethodShown(bool igls) {
  BQ7IGLSOptions->setEnabled(igls);
  BQ7MCMCOptions->setEnabled(!igls);
  Changed();
}

void ModelPage::BQ7mspClick() {
  Guarded([this] {
    // The question comes only when changes are waiting. Whatever the answer, and also after a
    // failed Apply, the dialog is requested below.
    if (window_.ApplyEnabled() && window_.prompt().Ask("Apply changes?", Buttons::kYesNo) == Answer::kYes) {
      // The covariate table follows the groups just applied.
      BuildCovItems(window_.session(), true);
      window_.Apply();
    }
  });
  RequestDialog("TFQ7_msp");
}

void ModelPage::RBGMClick(int mode) {
  // Stored directly in the step, as TakeEdits does not read the XW controls; a handler that left
  // this out would lose the choice.
  window_.session().step4.SetXWGraphMode(mode);
  ShowXWGraphMode(mode);
  window_.EnableApply();
}

void ModelPage::RBEnumerateClick(bool enumerate) {
  window_.session().step4.SetXWEnumerate(enumerate);
  // The statistics to specify belong to simulation, so enumerating switches the button off.
  BXWSpecify->setEnabled(!enumerate);
  SpFuncVersion->setMaximum(kMaxStatisticsVersion);
  window_.EnableApply();
}

void ModelPage::BXWSpecifyClick() {
  // Answering no does not stop the dialog: it opens with the changes still waiting to be applied.
  if (window_.ApplyEnabled() && window_.prompt().Ask("Apply changes?", Buttons::kYesNo) == Answer::kYes) {
    window_.Apply();
  }
  RequestDialog("TXWSpecify");
}

// The lower bound is one less than the minimum shown: 2 and 5 on the page give {1, 5}.
std::pair<int, int> ModelPage::MopralVertexRange() const { return {EMin->value() - 1, EMax->value()}; }

void ModelPage::XWFileChosen() {
  Guarded([this] {
    ShowXWFiles();
    // ShowXWDimensions disables RBEnumerate when the matrix is too large, and the check below
    // reads the result from the button, so the order matters.
    ShowXWDimensions();
    // A matrix too large to enumerate is simulated, as choosing Simulate would.
    if (!RBEnumerate->isEnabled()) window_.session().step4.SetXWEnumerate(false);
  });
  // Outside the guard, so Apply is enabled even when showing the file failed and a warning was
  // given.
  window_.EnableApply();
}

// ---- enabling -----------------------------------------------------------------

void ModelPage::EnableTavroButtons(bool from_show) {
  const std::string& session_file = window_.session().SessionFile;
  const bool definition = ProjectFileExists(session_file, ".mo");
  bModelSpecs->setEnabled(definition);
  if (REstimation->isChecked()) {
    // On showing the page, the buttons are set both ways. After an edit, from_show is false and
    // the run and specification buttons are only ever switched on: if the file is not found, they
    // keep their state. The model specification button follows the ".mo" file in both cases.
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
  // Reads the class numbers from the edited copy, not from the spin boxes, so TakeEdits must have
  // stored them first. With 2 to 4 classes the choice by probabilities is disabled, and if it was
  // checked the page falls back to no identification; with 3 to 3 it is available.
  RByProb->setEnabled(edited.MopralMinClasses == edited.MopralMaxClasses);
  if (RByProb->isChecked() && !RByProb->isEnabled()) RNoIdent->setChecked(true);
  BSpecify2->setEnabled(!RNoIdent->isChecked());
}

void ModelPage::ShowXWGraphMode(int mode) {
  // Modes count from 1 and the buttons from 0, so mode 3 checks RBGM[2]. For a mode outside 1 to 4
  // no button is changed, but the fields below are all disabled.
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
    // The index counts from 1, with -1 for not found: index 1 is Networks[0]. A file from the
    // session is shown by its network's title, one from elsewhere by its bare file name.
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
  // Without a data file the labels, the limits and the enumerate button stay as the caller left
  // them.
  if (edited.XWDataFile.empty()) return;
  Filling filling(page_ready_);
  XWRowsLabel->setText(QString::number(edited.XWRows) + " rows");
  XWColsLabel->setText(QString::number(edited.XWColumns) + " columns");
  // Stored modes of 10 and more are shown as the mode ten lower: 12 checks the same button as 2.
  ShowXWGraphMode(edited.XWGraphMode >= 10 ? edited.XWGraphMode - 10 : edited.XWGraphMode);
  // The number of pairs among n rows is n(n-1)/2, so 18 rows allow at most 153 mutual dyads. The
  // maximum is set before the value because a spin box cuts a value to its current range.
  SpPrescribedMutuals->setMaximum(edited.XWRows * (edited.XWRows - 1) / 2);
  SpPrescribedMutuals->setValue(edited.XWMutuals);
  // One dimension above the limit is enough to rule out enumeration; a matrix exactly at the limit
  // can still be enumerated.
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
    // Sets true whatever the state was before, unlike Filling: after this the page is in use, even
    // if it never was ready until now.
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
  // The lists hold the applied networks in their order, and the lookup by index further down
  // depends on that.
  for (const TDatafile& network : session.step1.Applied.Networks) {
    VRKListBox->addItem(Q(network.Title));
    CBNetworks->addItem(Q(network.Title));
    SSelectedNetworkFile->addItem(Q(network.Title));
  }
  // A title the data step no longer has is not shown.
  auto fill = [&](QListWidget* list, const TitleList& titles) {
    for (const std::string& title : titles) {
      // The index counts from 1 and is used as a row of VRKListBox. That works only while the list
      // is still complete, so both lists are filled before the chosen titles are taken out of it.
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
  // Networks already chosen as digraph or fixed leave the list of available ones, so a title is
  // not offered twice. Going backwards keeps the remaining rows valid.
  for (int k = VRKListBox->count() - 1; k >= 0; --k) {
    if (std::find(chosen.begin(), chosen.end(), ToFileText(VRKListBox->item(k)->text())) != chosen.end()) {
      delete VRKListBox->takeItem(k);
    }
  }

  // Tuskel
  SelectText(SSelectedNetworkFile, edited.TuskelNetwork);
  EMin2->setValue(edited.TuskelMinLevels);
  eMax2->setValue(edited.TuskelMaxLevels);
  SNrSequencesEditBox->setValue(edited.TuskelSequences);
  // A stored number without a matching button gives null, and the group is then left as it is.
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
  // May switch the page to no identification if the class numbers differ. The edited copy keeps
  // its value for now, since nothing is written back while the page is filled.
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
  // Puts the reduced mode into the step: a stored 13 becomes 3 before the page shows it.
  step4.SetXWGraphMode(mode);
  CBConnectedMode->setChecked(applied.XWConnected);
  CBMutualMode->setChecked(applied.XWPrescribeMutuals);
  CBWriteMode->setChecked(applied.XWWriteMatrices);
  ShowXWGraphMode(mode);
  // The size of the matrix is not known yet, so the limit is opened wide to keep the stored number
  // from being cut. ShowXWDimensions sets the real limit once the size has been read.
  SpPrescribedMutuals->setMaximum(kUnboundedMutuals);
  SpPrescribedMutuals->setValue(applied.XWMutuals);
  SpFuncVersion->setValue(applied.XWStatisticsVersion);

  // A session network's file that the data step no longer has is
  // forgotten, in both copies, so that it is not read below.
  auto forget_missing = [&](std::string TModelSettings::*file, bool TModelSettings::*from_session) {
    // Only names that came from the session are checked; a file picked from elsewhere is kept.
    if (!(applied.*from_session) || (applied.*file).empty()) return;
    if (session.step1.NetworkFileIndex(FileNamePart(applied.*file)) != -1) return;
    applied.*file = "";
    step4.Edited.*file = "";
  };
  forget_missing(&TModelSettings::XWDataFile, &TModelSettings::XWDataFromSession);
  forget_missing(&TModelSettings::XWStructzeroFile, &TModelSettings::XWStructzeroFromSession);
  ShowXWFiles();

  // Starting values for the case that no file is set or reading fails. Enumerating is allowed
  // again for the same reason: the earlier matrix may have been too large and have disabled it.
  XWRowsLabel->setText("0 Rows");
  XWColsLabel->setText("0 Columns");
  RBEnumerate->setEnabled(true);
  try {
    step4.ReadXWDimensions();
    ShowXWDimensions();
    // The dimensions were read into the edited copy. Taking them over here keeps the two copies
    // alike, as the user has changed nothing. If reading throws, this is skipped.
    applied.XWRows = step4.Edited.XWRows;
    applied.XWColumns = step4.Edited.XWColumns;
  } catch (const std::exception& e) {
    window_.prompt().Warn(e.what());
  }
}

void ModelPage::TakeEdits() {
  // Handlers call this directly as well as through Changed, so the check for a page being filled
  // is repeated here.
  if (!page_ready_) return;
  TModelSettings& edited = window_.session().step4.Edited;

  edited.ModelIndex = CBModel->currentIndex();
  edited.TavroEstimation = RSimulation->isChecked() ? 0 : 1;
  // Passes false, so an edit cannot switch off a run button that was enabled before.
  EnableTavroButtons(false);

  // Tuskel; a network the list does not hold (none chosen) is kept.
  if (SSelectedNetworkFile->currentIndex() >= 0) edited.TuskelNetwork = ToFileText(SSelectedNetworkFile->currentText());
  edited.TuskelMinLevels = EMin2->value();
  edited.TuskelMaxLevels = eMax2->value();
  edited.TuskelSequences = SNrSequencesEditBox->value();
  // checkedId is -1 when no button of the group is checked, and that is stored as 0.
  edited.TuskelProbability = std::max(0, RGProbability->checkedId());
  edited.TuskelMle = SMethodMLERadioButton->isChecked();
  edited.TuskelBayes = SMethodBIRadioButton->isChecked();
  edited.TuskelUseLabels = !edited.TuskelLabelsFile.empty();

  // Varkel
  edited.VarkelDigraphs = Items(LBVRKDigraphs);
  edited.VarkelFixed = Items(LBVRKFixed);

  // Mopral
  if (CBNetworks->currentIndex() >= 0) edited.MopralNetwork = ToFileText(CBNetworks->currentText());
  edited.MopralMinClasses = EMin->value();
  edited.MopralMaxClasses = EMax->value();
  // These two come from free text, not from a spin box. If a conversion throws, the fields above
  // have already been taken, while those below keep their old values.
  edited.MopralIterationsBefore = StrToInt(EBefore->text().toStdString());
  edited.MopralIterationsAfter = StrToInt(EAfter->text().toStdString());
  edited.MopralIdentification = RNoIdent->isChecked() ? 0 : RByVertex->isChecked() ? 1 : 2;
  edited.MopralGibbsSequences = EGibbs->value();
  // Needs the class numbers stored just above, and may move the check mark to no identification,
  // which is why the choice is looked at once more afterwards.
  EnableMopralIdentification();
  // Prior probabilities need as many classes at least as at most; without
  // them the page has fallen back to no identification, and so does the copy.
  if (RNoIdent->isChecked()) edited.MopralIdentification = 0;
}

}  // namespace malvexa::shell
