// The shell's main window: the steps of a session (Data, Transformation,
// Selection, Model, Results) as pages chosen with the toolbar, the Step menu
// or the session tree; edits change a step's edited copy until Apply.
#pragma once

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTreeWidget>

#include <array>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "shell/models/input_files.h"
#include "shell/models/run_sequence.h"
#include "shell/session/session.h"
#include "shell/session/window/shell_window.h"

class QUrl;

namespace malvexa::shell {

class DataPage;
class TransformationPage;
class SelectionPage;
class ModelPage;
class TNotesForm;
class TAboutBox;
class TExaminationForm;
class TFTavro_dsp;
class TFtavro_msp;
class TFtavro_sim;
class TMopralAdv;
class TMopralIdf;
class TNetworkView;
class TSSpecifyBI;
class TSSpecifyLE;
class TXWSelectFile;
class TXWSpecify;
class TRangeForm;
class BusyGuard;

// The session tree as the window builds it before the steps add their
// children: 18 nodes, "Malvexa Session" at the top.
void BuildFixedTree(QTreeWidget* tree);

class TMainForm : public QMainWindow, public ShellWindow, public SessionView, public RunHost {
 public:
  TMainForm(Directories& dirs, Prompt& prompt, FileChooser& files, QWidget* parent = nullptr);
  ~TMainForm() override;

  // ShellWindow
  Session& session() override { return session_; }
  Prompt& prompt() override { return prompt_; }
  FileChooser& files() override { return files_; }
  void EnableApply() override;
  bool ApplyEnabled() const override;
  void Apply() override;
  // Loads a run's report into the Results page, rebuilds its section tree
  // and shows the page (BResultsClick) at the last run's results.
  void ShowReport(const std::string& file_name) override;
  // The same at a line of the report, that line selected.
  void ShowReportAt(const std::string& file_name, int line) override;

  // RunHost
  void SetBusy(bool busy) override;
  bool ResultsHaveText() const override;
  void SaveResults() override { BSaveClick(); }
  void ShowResultsPage() override;

  // SessionView
  void ShowEdited(int step) override;
  void TreeChanged() override;

  // Start-up: the settings from program_directory + "Malvexa.ini" (the
  // directory dialog when one is missing), the steps, and the session given
  // as the first argument opened at once.
  void FormCreate(const std::string& program_directory, const std::vector<std::string>& arguments);

  // The buttons and menu items.
  void BApplyClick();
  void BCancel1Click();
  // Before a page change: false refuses it.
  bool PMainChanging();
  void StepClick(StepPageKind page);  // BDataClick ... BResultsClick
  void TMainClick(QTreeWidgetItem* item);
  void TMainDblClick(QTreeWidgetItem* item);
  void PInfoClick();
  void BBrowseClick();
  void EStartfileExit();
  void BPrintClick();
  void BSaveClick();
  void BDetailsClick();
  // "&Full report": the project's report with the desktop's text editor.
  void BFullClick();
  // The section tree below "Results", rebuilt from the Results page's text.
  void OutPutStructure();
  // The Model page's Run button for a model (only Tavro runs so far).
  void RunModel(int model_index);
  // The model dialogs that the Model page's buttons open (by class name).
  void OpenModelDialog(const std::string& dialog_name);
  // "&Examine...": the examination run, its report in the examination window.
  void BExamineClick();
  // The four export items of the Session menu.
  void ExportClick(ExportKind kind);
  void Clear1Click();       // Session / New
  void Open1Click();        // Session / Open session...
  void SaveSession1Click();
  void SaveAs1Click();
  void Notes1Click();
  void Directories1Click();
  void HomePageClick();
  void A1Click();           // the about box
  void saveNetworkfileClick(int index);  // 0-based, as the menu item's position
  void saveActorfileClick(int index);
  // The per-file items of the Files menu and of the View button's menu.
  void RebuildFileMenus();
  // Opening a named session file: a new session first, then the file.
  // False when the file could not be read: the session open before stays.
  bool OpenSessionFile(const std::string& file_name);

  // What later rounds fill in: the file viewer; empty, it does nothing.
  std::function<void(int index)> view_networkfile;
  std::function<void(int index)> view_actorfile;
  // The directory dialog at start-up and from the Options menu; tests put
  // their own in its place.
  std::function<void()> run_directory_dialog;
  // Opens a file or web page with the desktop's program for it.
  std::function<bool(const QUrl&)> open_url;

  std::string settings_path() const { return settings_path_; }
  bool ApplyOk() const { return apply_ok_; }
  bool WindowsBuilds() const { return windows_builds_; }
  int StepPage() const { return session_.StepPage; }
  TNotesForm* notes_form() const { return notes_; }
  TExaminationForm* examination_form() const { return examination_form_; }
  TFTavro_dsp* tavro_data_dialog() const { return tavro_data_dialog_; }
  TFtavro_msp* tavro_model_dialog() const { return tavro_model_dialog_; }
  TFtavro_sim* tavro_simulation_dialog() const { return tavro_simulation_dialog_; }
  QTreeWidgetItem* ResultsNode() const { return fixed_[17]; }
  // The page shown now (PMain).
  StepPageKind ShownPage() const;
  int HelpContext() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenus();
  void BuildNewPage();
  void BuildResultsPage();
  void ShowPage(StepPageKind page);
  // The New command's work after its questions: an empty session on the
  // Data page.
  void ResetSession();
  // "Apply changes?" and "This session has been changed. Save session?"
  // before the session is left; false when the user cancelled or the save
  // did not happen.
  bool ConfirmLeaveSession();
  // "Apply changes?" with Yes/No/Cancel before a file command; false on Cancel.
  bool AskApplyBeforeFileCommand();
  bool SaveSessionAs();
  void SetCaption();
  void LoadOutput(const std::string& file_name);
  // Scrolls the Results page's text so that the line at position (one
  // character per line end) is the view's first line, with a few lines of
  // what comes before above it when select is set, and that line selected.
  void ShowTextAt(int position, bool select);
  void ReplaceChildren(QTreeWidgetItem* item, const TreeNode& node);
  void SelectStepNode(StepPageKind page);
  std::string ChangedExtension(const std::string& extension) const;
  void FormClose();
  void SaveTransformedFile(bool network, int index);
  // Runs a handler, showing its failure in a message box: nothing escapes
  // into the event loop.
  template <class F>
  void Guarded(F&& handler);

  Prompt& prompt_;
  FileChooser& files_;
  Session session_;
  std::string settings_path_;
  bool apply_ok_ = true;
  bool windows_builds_ = true;
  bool saving_as_ = false;

  // Controls, named as the window names them.
  QTreeWidget* TMain = nullptr;
  std::array<QTreeWidgetItem*, 18> fixed_{};
  QPushButton* PInfo = nullptr;
  QStackedWidget* PMain = nullptr;
  DataPage* data_page_ = nullptr;
  TransformationPage* transformation_page_ = nullptr;
  SelectionPage* selection_page_ = nullptr;
  ModelPage* model_page_ = nullptr;
  QWidget* results_page_ = nullptr;
  QWidget* new_page_ = nullptr;
  QPushButton* BNotes = nullptr;
  QPushButton* BExamine = nullptr;
  QPushButton* BViewRecoded = nullptr;
  QPushButton* BApply = nullptr;
  QPushButton* BCancel1 = nullptr;
  QPushButton* BHelp = nullptr;
  TExaminationForm* examination_form_ = nullptr;
  // Created once with the window and reused, as every dialog of the shell.
  TFTavro_dsp* tavro_data_dialog_ = nullptr;
  TFtavro_msp* tavro_model_dialog_ = nullptr;
  TFtavro_sim* tavro_simulation_dialog_ = nullptr;
  TRangeForm* range_form_ = nullptr;
  // The identification dialog and the XW file choice keep their contents
  // between openings.
  TMopralIdf* mopral_idf_ = nullptr;
  TXWSelectFile* xw_select_ = nullptr;
  TNetworkView* network_view_ = nullptr;
  std::unique_ptr<BusyGuard> run_busy_;  // while a model program runs
  std::array<QAction*, 5> step_buttons_{};  // BData ... BResults
  QAction* current_step_button_ = nullptr;
  QAction* previous_step_button_ = nullptr;
  QToolBar* toolbar_ = nullptr;
  QMenu* view_networkfile_menu_ = nullptr;
  QMenu* view_actorfile_menu_ = nullptr;
  QMenu* save_networkfile_menu_ = nullptr;
  QMenu* save_actorfile_menu_ = nullptr;
  QMenu* popup_networkfile_menu_ = nullptr;
  QMenu* popup_actorfile_menu_ = nullptr;
  QRadioButton* RNewsession = nullptr;
  QRadioButton* RLastsession = nullptr;
  QRadioButton* ROpen = nullptr;
  QLineEdit* EStartfile = nullptr;
  QLabel* LResultsModel = nullptr;
  QTextEdit* REOutput = nullptr;
  QPushButton* BDetails = nullptr;
  TNotesForm* notes_ = nullptr;
  TAboutBox* about_ = nullptr;
  std::string last_output_file_;
};

}  // namespace malvexa::shell
