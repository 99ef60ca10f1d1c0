/*
 * Builds the shell's main window and carries each user action to the session it holds. A session
 * starts on the start page: Apply there resets everything or opens a file, and only then do the
 * step pages become reachable. Each step keeps an edited and an applied copy; BApplyClick moves
 * edits into the applied one, BCancel1Click drops them, and the Apply button's enabled state is
 * the mark that edits are pending. Page changes, leaving the session and file commands consult
 * that mark before they go on. FormCreate must run after the constructor, since it reads the
 * settings and prepares the steps.
 */
#include "shell/session/window/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolBar>
#include <QTreeWidgetItemIterator>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/qt/window_text.h"
#include "platform/qt/window_user_interface.h"
#include "platform/text_file.h"
#include "shell/models/exports.h"
#include "shell/models/outside_runs.h"
#include "shell/models/q7_covariates.h"
#include "shell/models/results_tree.h"
#include "shell/models/window/examination_form.h"
#include "shell/models/window/model_page.h"
#include "shell/models/window/mopral_dialogs.h"
#include "shell/models/window/q7_data_dialog.h"
#include "shell/models/window/q7_model_dialog.h"
#include "shell/models/window/tavro_data_dialog.h"
#include "shell/models/window/tavro_model_dialog.h"
#include "shell/models/window/tavro_simulation_dialog.h"
#include "shell/models/window/tuskel_dialogs.h"
#include "shell/models/window/xw_dialogs.h"
#include "shell/session/shell_helpers.h"
#include "shell/session/transformed_copies.h"
#include "shell/session/window/about_box.h"
#include "shell/session/window/busy_guard.h"
#include "shell/session/window/data_page.h"
#include "shell/session/window/directory_dialogs.h"
#include "shell/session/window/network_view.h"
#include "shell/session/window/notes_form.h"
#include "shell/session/window/range_form.h"
#include "shell/session/window/selection_page.h"
#include "shell/session/window/transformation_page.h"
#include "shell/session/window/widget_prompt.h"

namespace malvexa::shell {
namespace fs = std::filesystem;
namespace {

constexpr const char* kSessionFilter = "Malvexa Session|*.sns";
constexpr const char* kDataFilter = "Data files|*.dat|Text files|*.txt|All files|*.*";
constexpr const char* kApplyQuestion = "Apply changes?";
constexpr const char* kSaveQuestion = "This session has been changed. Save session?";
constexpr const char* kHelpNotAvailable = "Help not available";
constexpr const char* kHelpContext = "helpContext";

// The 18 nodes of the session tree: text and level.
struct FixedNode {
  const char* text;
  int level;
};
// The position in this table is the index into fixed_ used all through the window: 1 is the data
// step, 4 the transformations, 12 the selection, 13 the model and 17 the results. A node moved or
// inserted here shifts those numbers, and every fixed_[...] has to follow.
constexpr FixedNode kFixedNodes[18] = {
    {"Malvexa Session", 0}, {"Data", 1},           {"Network(s)", 2},        {"Actor attributes", 2},
    {"Transformation", 1},  {"Network(s)", 2},     {"Symmetry transformations", 3},
    {"Recodings", 3},       {"Missing values", 3}, {"Actor attributes", 2},  {"Recodings", 3},
    {"Missing values", 3},  {"Selection", 1},      {"Model", 1},             {"Digraphs", 2},
    {"Dyadic covariates", 2}, {"Attribute file", 2}, {"Results", 1}};

QString Q(const std::string& text) { return FromFileText(text); }

// The error code overload keeps a bad path or a missing permission from throwing; such names
// simply count as not existing. A directory does not count either, as only a regular file is
// accepted.
bool Exists(const std::string& name) {
  std::error_code ec;
  return !name.empty() && fs::is_regular_file(name, ec);
}

// The directory of a file, absolute, with a final separator.
std::string DirectoryWithSeparator(const std::string& file_name) {
  // A relative "data/a.sns" with the current directory /home/x gives "/home/x/data/". If the
  // current directory cannot be found out, the name is used as it stands.
  std::error_code ec;
  fs::path full = fs::absolute(file_name, ec);
  if (ec) full = file_name;
  return WithFinalSeparator(full.lexically_normal().parent_path().string());
}

// An empty directory stays empty, so that a setting left blank is still recognisable as blank.
std::string EndingWithSeparator(const std::string& directory) {
  return directory.empty() ? directory : WithFinalSeparator(directory);
}

FileDialogOptions SessionDialog(const Directories& dirs, const std::string& caption) {
  FileDialogOptions options;
  options.caption = caption;
  options.directory = dirs.Snsdir;
  options.filter = kSessionFilter;
  options.default_extension = "sns";
  return options;
}

// Clears a flag when the handler that set it ends, on every path.
class FlagScope {
 public:
  // The flag is set to false at the end, not to its earlier value. Two scopes on the same flag
  // must therefore not be nested: the inner one would clear it while the outer still runs.
  explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = false; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
};

}  // namespace

// parents holds the latest item of each level, and a node hangs under the latest item one level
// up. The second "Recodings" (level 3) comes after the second "Actor attributes" (level 2) and so
// lands below it, not below "Network(s)". This needs a table in which a parent precedes its
// children, with levels from 0 to 3.
void BuildFixedTree(QTreeWidget* tree) {
  tree->clear();
  std::array<QTreeWidgetItem*, 4> parents{};
  for (const FixedNode& node : kFixedNodes) {
    auto* item = node.level == 0 ? new QTreeWidgetItem(tree) : new QTreeWidgetItem(parents[node.level - 1]);
    item->setText(0, QString::fromLatin1(node.text));
    parents[node.level] = item;
  }
}

// The outer frame of nearly all signal handlers here: an exception must not travel out of a slot
// into Qt's event loop, so it ends as a warning. The handler is not undone; what it changed before
// the throw stays changed. Methods that are called by other code, such as Apply, let exceptions
// pass to the Guarded around their caller.
template <class F>
void TMainForm::Guarded(F&& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    prompt_.Warn(e.what());
  } catch (...) {
    prompt_.Warn("Unknown error");
  }
}

// The order of construction matters. The buttons must exist before BuildMenus, which hangs a popup
// menu on BViewRecoded and ties a menu item to the toolbar. The session learns of its view last,
// when there are pages, tree and menus for it to update. The window ends on the start page, with
// the directories not yet read; FormCreate does that.
TMainForm::TMainForm(Directories& dirs, Prompt& prompt, FileChooser& files, QWidget* parent)
    : QMainWindow(parent), prompt_(prompt), files_(files), session_(dirs, prompt) {
  setObjectName(QStringLiteral("TMainForm"));
  setWindowTitle(QStringLiteral("Malvexa"));
  // A replaceable hook: the methods that open a file or web page go through it and treat an empty
  // function like a failed opening, with a warning.
  open_url = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  run_directory_dialog = [this] {
    if (UnattendedPlatform()) return;
    TDirForm dialog(session_.dirs, prompt_, this);
    dialog.exec();
  };

  // The toolbar: Back and Forward are never enabled; the step buttons stay
  // down while their page is shown.
  toolbar_ = addToolBar(QStringLiteral("Toolbar"));
  toolbar_->setObjectName(QStringLiteral("ToolBar1"));
  toolbar_->setMovable(false);
  toolbar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  for (const char* name : {"Back", "Forward"}) {
    QAction* action = toolbar_->addAction(QString::fromLatin1(name));
    action->setObjectName(QStringLiteral("B") + QString::fromLatin1(name));
    action->setEnabled(false);
  }
  toolbar_->addSeparator();
  static const char* const kStepNames[] = {"Data", "Transformation", "Selection", "Model", "Results"};
  for (int k = 0; k < 5; ++k) {
    QAction* action = toolbar_->addAction(QString::fromLatin1(kStepNames[k]));
    action->setObjectName(QStringLiteral("B") + QString::fromLatin1(kStepNames[k]));
    action->setCheckable(true);
    // The page kinds of the steps count from 1 and the buttons from 0: k = 0 is Data with page 1,
    // k = 4 is Results with page 5. StepClick goes back from page to button with number - 1.
    const auto page = static_cast<StepPageKind>(k + 1);
    // The signal triggered comes from a user's click and not from setChecked, so StepClick can
    // correct the check marks without being called again.
    connect(action, &QAction::triggered, this, [this, page] { Guarded([&] { StepClick(page); }); });
    step_buttons_[k] = action;
  }

  // The session tree and its info panel.
  TMain = new QTreeWidget;
  TMain->setObjectName(QStringLiteral("TMain"));
  TMain->setHeaderHidden(true);
  TMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Deep nodes keep their whole text: the tree scrolls sideways instead.
  TMain->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  TMain->header()->setStretchLastSection(false);
  BuildFixedTree(TMain);
  {
    // The iterator visits a parent before its children, which is the order of kFixedNodes, so item
    // k is node k. This holds only while the tree has nothing but the fixed nodes; it has to run
    // before any files or results are added.
    int k = 0;
    for (QTreeWidgetItemIterator it(TMain); *it; ++it) fixed_[k++] = *it;
  }
  connect(TMain, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { Guarded([&] { TMainClick(item); }); });
  connect(TMain, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item) { Guarded([&] { TMainDblClick(item); }); });
  PInfo = new QPushButton(QStringLiteral("MALVEXA Session info..."));
  PInfo->setObjectName(QStringLiteral("PInfo"));
  PInfo->setFlat(true);
  connect(PInfo, &QPushButton::clicked, this, [this] { Guarded([&] { PInfoClick(); }); });
  auto* left = new QWidget;
  auto* left_layout = new QVBoxLayout(left);
  left_layout->setContentsMargins(0, 0, 0, 0);
  left_layout->addWidget(TMain, 1);
  left_layout->addWidget(PInfo);

  // The pages, in the order of their steps, and the buttons below them.
  PMain = new QStackedWidget;
  PMain->setObjectName(QStringLiteral("PMain"));
  data_page_ = new DataPage(*this, PMain);
  data_page_->setObjectName(QStringLiteral("TSData"));
  transformation_page_ = new TransformationPage(*this, PMain);
  transformation_page_->setObjectName(QStringLiteral("TSTransformation"));
  selection_page_ = new SelectionPage(*this, PMain);
  selection_page_->setObjectName(QStringLiteral("TSSelection"));
  model_page_ = new ModelPage(*this, PMain);
  model_page_->setObjectName(QStringLiteral("TSModel"));
  // The pages do not run models or open dialogs themselves: they report the wish through these
  // functions and the window does the work, with failures shown by Guarded.
  model_page_->on_run_requested = [this](int model_index) { Guarded([&] { RunModel(model_index); }); };
  model_page_->on_dialog_requested = [this](const std::string& name) { Guarded([&] { OpenModelDialog(name); }); };
  mopral_idf_ = new TMopralIdf(*this, this);
  xw_select_ = new TXWSelectFile(*this, this);
  model_page_->on_probabilities_cleared = [this] { mopral_idf_->ProbClear(); };
  range_form_ = new TRangeForm(*this, this);
  selection_page_->on_range_form_requested = [this] { range_form_->Execute(); };
  network_view_ = new TNetworkView(*this, this);
  view_networkfile = [this](int k) { network_view_->viewNetworkfileClick(k); };
  view_actorfile = [this](int k) { network_view_->viewActorfileClick(k); };
  BuildResultsPage();
  examination_form_ = new TExaminationForm(*this, this);
  examination_form_->setObjectName(QStringLiteral("TExaminationForm"));
  // Forwards to the window's hook when it is called rather than copying it now, so a hook replaced
  // later is also used by the examination form.
  examination_form_->open_url = [this](const QUrl& url) { return open_url && open_url(url); };
  BuildNewPage();
  for (QWidget* page : {static_cast<QWidget*>(data_page_), static_cast<QWidget*>(transformation_page_),
                        static_cast<QWidget*>(selection_page_), static_cast<QWidget*>(model_page_), results_page_,
                        new_page_}) {
    PMain->addWidget(page);
  }

  const auto button = [this](const char* caption, const char* name) {
    auto* b = new QPushButton(QString::fromLatin1(caption));
    b->setObjectName(QString::fromLatin1(name));
    return b;
  };
  BNotes = button("&Notes...", "BNotes");
  BExamine = button("&Examine...", "BExamine");
  BViewRecoded = button("View", "BViewRecoded");
  BApply = button("&Apply", "BApply");
  BCancel1 = button("Cancel", "BCancel1");
  BHelp = button("Help", "BHelp");
  // Nothing can be noted, examined or viewed before a session has started; ResetSession and Apply
  // on the start page enable the first three. Apply waits for an edit or a choice.
  for (QPushButton* b : {BNotes, BExamine, BViewRecoded, BApply}) b->setEnabled(false);
  connect(BNotes, &QPushButton::clicked, this, [this] { Guarded([&] { Notes1Click(); }); });
  connect(BExamine, &QPushButton::clicked, this, [this] { Guarded([&] { BExamineClick(); }); });
  connect(BViewRecoded, &QPushButton::clicked, this, [this] {
    // The menu of the transformed files at the button's right edge.
    auto* popup = BViewRecoded->findChild<QMenu*>(QStringLiteral("PopupMenu1"));
    if (popup) popup->popup(BViewRecoded->mapToGlobal(QPoint(BViewRecoded->width(), 0)));
  });
  connect(BApply, &QPushButton::clicked, this, [this] { Guarded([&] { BApplyClick(); }); });
  connect(BCancel1, &QPushButton::clicked, this, [this] { Guarded([&] { BCancel1Click(); }); });
  connect(BHelp, &QPushButton::clicked, this, [this] { prompt_.Inform(kHelpNotAvailable); });
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BNotes);
  buttons->addWidget(BExamine);
  buttons->addWidget(BViewRecoded);
  buttons->addStretch(1);
  buttons->addWidget(BApply);
  buttons->addWidget(BCancel1);
  buttons->addWidget(BHelp);
  auto* right = new QWidget;
  auto* right_layout = new QVBoxLayout(right);
  right_layout->setContentsMargins(0, 0, 0, 0);
  right_layout->addWidget(PMain, 1);
  right_layout->addLayout(buttons);

  auto* splitter = new QSplitter(Qt::Horizontal);
  splitter->setObjectName(QStringLiteral("Splitter1"));
  splitter->addWidget(left);
  splitter->addWidget(right);
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({260, 740});
  auto* central = new QWidget;
  auto* central_layout = new QVBoxLayout(central);
  central_layout->setContentsMargins(6, 6, 6, 6);
  central_layout->addWidget(splitter);
  setCentralWidget(central);
  statusBar()->setObjectName(QStringLiteral("StatusBar1"));

  notes_ = new TNotesForm(session_, this);
  about_ = new TAboutBox(this);
  BuildMenus();
  PMain->setCurrentWidget(new_page_);
  resize(1000, 700);

  session_.view = this;
  // The window sees every key first: Enter moves on like Tab.
  qApp->installEventFilter(this);
}

// C++ destroys the members, session_ among them, before the QMainWindow base deletes the child
// widgets. Left to that order, the pages would outlive the session they refer to, so they are
// deleted here by hand. The view pointer goes first, so that the session has no window to call
// while the pages are being taken apart.
TMainForm::~TMainForm() {
  session_.view = nullptr;
  // The pages go while the session they show still exists.
  delete takeCentralWidget();
}

void TMainForm::BuildMenus() {
  // Returns the action so that a caller can add a shortcut or hide the item in the same statement.
  // The handler is copied into the connection, since the caller's lambda is gone by the time the
  // item is clicked.
  const auto item = [this](QMenu* menu, const char* caption, const char* name, auto handler) {
    QAction* action = menu->addAction(QString::fromLatin1(caption));
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, [this, handler] { Guarded(handler); });
    return action;
  };
  QMenu* session = menuBar()->addMenu(QStringLiteral("&Session"));
  session->setObjectName(QStringLiteral("Session1"));
  item(session, "&New", "Clear1", [this] { Clear1Click(); });
  item(session, "&Open session...", "Open1", [this] { Open1Click(); });
  item(session, "&Save Session", "SaveSession1", [this] { SaveSession1Click(); });
  item(session, "Save session &As...", "SaveAs1", [this] { SaveAs1Click(); });
  session->addSeparator();
  item(session, "No&tes...", "Notes1", [this] { Notes1Click(); });
  session->addSeparator();
  struct ExportItem {
    const char* caption;
    const char* name;
    ExportKind kind;
  };
  static const ExportItem kExports[] = {{"Export to &Multinet...", "Multinet1", ExportKind::kMultinet},
                                        {"Export to &Pajek...", "Pajek1", ExportKind::kPajek},
                                        {"Export to Netm&iner...", "Netminer1", ExportKind::kNetminer},
                                        {"Export to S&tructure...", "Structure1", ExportKind::kStructure}};
  for (const ExportItem& exported : kExports) {
    const ExportKind kind = exported.kind;
    item(session, exported.caption, exported.name, [this, kind] { ExportClick(kind); });
  }
  session->addSeparator();
  item(session, "E&xit", "Exit1", [this] { close(); })->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));

  QMenu* files = menuBar()->addMenu(QStringLiteral("&Files"));
  files->setObjectName(QStringLiteral("Files1"));
  // The submenus start disabled because they are empty; RebuildFileMenus fills them and enables
  // those that have files. The menu and the action that opens it get separate object names, so
  // both can be found.
  const auto submenu = [](QMenu* parent, const char* caption, const char* name) {
    QMenu* menu = parent->addMenu(QString::fromLatin1(caption));
    menu->setObjectName(QString::fromLatin1(name));
    menu->menuAction()->setObjectName(QString::fromLatin1(name) + QStringLiteral("Item"));
    menu->setEnabled(false);
    return menu;
  };
  view_networkfile_menu_ = submenu(files, "View Networkfile", "ViewNetworkfile1");
  view_actorfile_menu_ = submenu(files, "View Actorfile", "ViewActorfile1");
  save_networkfile_menu_ = submenu(files, "Save Networkfile", "SaveNetworkfile1");
  save_actorfile_menu_ = submenu(files, "Save Actorfile", "SaveActorfile1");
  // Owned by the button, whose click handler looks among its children for it.
  auto* popup = new QMenu(BViewRecoded);
  popup->setObjectName(QStringLiteral("PopupMenu1"));
  popup_networkfile_menu_ = submenu(popup, "Networkfile", "Networkfile1");
  popup_actorfile_menu_ = submenu(popup, "Actorfile", "Actorfile1");

  QMenu* step = menuBar()->addMenu(QStringLiteral("&Step"));
  step->setObjectName(QStringLiteral("Step1"));
  static const char* const kStepItems[][2] = {{"&Data definition...", "DefineData1"},
                                              {"&Transformation...", "Recode1"},
                                              {"&Selection...", "MakeSel1"},
                                              {"&Model...", "Anal1"},
                                              {"&Results...", "View1"}};
  // The same mapping as for the toolbar: k = 0 gives page 1 and Alt+1, k = 4 gives page 5 and
  // Alt+5. Toolbar, menu and double click in the tree all end in StepClick.
  for (int k = 0; k < 5; ++k) {
    const auto page = static_cast<StepPageKind>(k + 1);
    item(step, kStepItems[k][0], kStepItems[k][1], [this, page] { StepClick(page); })
        ->setShortcut(QKeySequence(Qt::ALT | static_cast<Qt::Key>(Qt::Key_1 + k)));
  }

  QMenu* options = menuBar()->addMenu(QStringLiteral("&Options"));
  options->setObjectName(QStringLiteral("Options1"));
  QAction* toolbar = options->addAction(QStringLiteral("&Toolbar"));
  toolbar->setObjectName(QStringLiteral("Toolbar2"));
  toolbar->setCheckable(true);
  toolbar->setChecked(true);
  connect(toolbar, &QAction::toggled, toolbar_, &QToolBar::setVisible);
  item(options, "&Directories...", "Directories1", [this] { Directories1Click(); });
  item(options, "&Preferences...", "Preferences1", [] {})->setVisible(false);
  item(options, "&Calculate statistics", "Calculate1", [] {})->setVisible(false);
  QAction* windows = options->addAction(QStringLiteral("&Windows"));
  windows->setObjectName(QStringLiteral("Windows1"));
  windows->setCheckable(true);
  windows->setChecked(true);
  windows->setVisible(false);
  // Keeps the flag in step with the check mark, but only on a change: toggled is not sent when the
  // mark is set to the value it already has. FormCreate therefore sets the flag directly as well.
  connect(windows, &QAction::toggled, this, [this](bool on) { windows_builds_ = on; });

  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  help->setObjectName(QStringLiteral("Help1"));
  item(help, "&Contents", "C1", [this] { prompt_.Inform(kHelpNotAvailable); });
  item(help, "&Topic Search", "T1", [this] { prompt_.Inform(kHelpNotAvailable); });
  item(help, "&How to Use Help", "N3", [this] { prompt_.Inform(kHelpNotAvailable); });
  item(help, "Malvexa &Home Page", "HomePage1", [this] { HomePageClick(); });
  item(help, "&About...", "A1", [this] { A1Click(); });
}

void TMainForm::BuildNewPage() {
  new_page_ = new QWidget;
  new_page_->setObjectName(QStringLiteral("TSNew"));
  auto* title = new QLabel(QStringLiteral("Welcome to Malvexa"));
  title->setObjectName(QStringLiteral("LWelcome"));
  QFont big = title->font();
  big.setPointSizeF(big.pointSizeF() * 1.8);
  big.setBold(true);
  title->setFont(big);
  auto* version = new QLabel(QString::fromLatin1(kProgramVersion));
  version->setObjectName(QStringLiteral("LVersion"));
  QFont bold = version->font();
  bold.setPointSizeF(bold.pointSizeF() * 1.4);
  bold.setBold(true);
  version->setFont(bold);
  auto* line1 = new QLabel(QStringLiteral("An open software system for"));
  auto* line2 = new QLabel(QStringLiteral("the advanced statistical analysis of social networks"));

  auto* group = new QGroupBox(QStringLiteral("Start Malvexa"));
  group->setObjectName(QStringLiteral("GBStart"));
  RNewsession = new QRadioButton(QStringLiteral("Start with &new session"));
  RNewsession->setObjectName(QStringLiteral("RNewsession"));
  RLastsession = new QRadioButton(QStringLiteral("&Open last used session: "));
  RLastsession->setObjectName(QStringLiteral("RLastsession"));
  ROpen = new QRadioButton(QStringLiteral("Open &previously used session:"));
  ROpen->setObjectName(QStringLiteral("ROpen"));
  EStartfile = new QLineEdit;
  EStartfile->setObjectName(QStringLiteral("EStartfile"));
  auto* browse = new QPushButton(QStringLiteral("..."));
  browse->setObjectName(QStringLiteral("BBrowse"));
  browse->setFixedWidth(browse->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
  // These two choices need no further input, so a click is enough to enable Apply. The signal
  // clicked does not come from setChecked, which is why BBrowseClick enables Apply itself after it
  // has checked ROpen.
  connect(RNewsession, &QRadioButton::clicked, this, [this] { EnableApply(); });
  connect(RLastsession, &QRadioButton::clicked, this, [this] { EnableApply(); });
  // Picking this choice is not enough: EStartfileExit enables Apply when the box also names an
  // existing file. The box calls the same check when it is left, so the order of choosing and
  // typing does not matter.
  connect(ROpen, &QRadioButton::clicked, this, [this] { Guarded([&] { EStartfileExit(); }); });
  connect(EStartfile, &QLineEdit::editingFinished, this, [this] { Guarded([&] { EStartfileExit(); }); });
  connect(browse, &QPushButton::clicked, this, [this] { Guarded([&] { BBrowseClick(); }); });
  auto* grid = new QGridLayout(group);
  grid->addWidget(RNewsession, 0, 0, 1, 3);
  grid->addWidget(RLastsession, 1, 0, 1, 3);
  grid->addWidget(ROpen, 2, 0, 1, 3);
  grid->addWidget(EStartfile, 3, 1);
  grid->addWidget(browse, 3, 2);
  grid->setColumnMinimumWidth(0, 16);
  grid->setColumnStretch(1, 1);

  auto* layout = new QVBoxLayout(new_page_);
  layout->addStretch(1);
  layout->addWidget(title, 0, Qt::AlignHCenter);
  layout->addWidget(version, 0, Qt::AlignHCenter);
  layout->addSpacing(12);
  layout->addWidget(line1, 0, Qt::AlignHCenter);
  layout->addWidget(line2, 0, Qt::AlignHCenter);
  layout->addSpacing(24);
  auto* centred = new QHBoxLayout;
  centred->addStretch(1);
  centred->addWidget(group, 4);
  centred->addStretch(1);
  layout->addLayout(centred);
  layout->addStretch(2);
}

void TMainForm::BuildResultsPage() {
  results_page_ = new QWidget;
  results_page_->setObjectName(QStringLiteral("TSResults"));
  LResultsModel = new QLabel(QStringLiteral("Model: "));
  LResultsModel->setObjectName(QStringLiteral("LModel"));
  REOutput = new QTextEdit;
  REOutput->setObjectName(QStringLiteral("REOutput"));
  REOutput->setReadOnly(true);
  // A report is laid out in lines of fixed-width text; wrapping would break its columns.
  REOutput->setLineWrapMode(QTextEdit::NoWrap);
  REOutput->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  auto* print = new QPushButton(QStringLiteral("&Print..."));
  print->setObjectName(QStringLiteral("BPrint"));
  auto* save = new QPushButton(QStringLiteral("&Save..."));
  save->setObjectName(QStringLiteral("BSave"));
  BDetails = new QPushButton(QStringLiteral("&Details..."));
  BDetails->setObjectName(QStringLiteral("BDetails"));
  // StepClick enables it on entering the results page, when the session has a ".pqr" file beside
  // it.
  BDetails->setEnabled(false);
  connect(print, &QPushButton::clicked, this, [this] { Guarded([&] { BPrintClick(); }); });
  connect(save, &QPushButton::clicked, this, [this] { Guarded([&] { BSaveClick(); }); });
  connect(BDetails, &QPushButton::clicked, this, [this] { Guarded([&] { BDetailsClick(); }); });
  auto* full = new QPushButton(QStringLiteral("&Full report"));
  full->setObjectName(QStringLiteral("BFull"));
  connect(full, &QPushButton::clicked, this, [this] { Guarded([&] { BFullClick(); }); });
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(print);
  buttons->addWidget(save);
  buttons->addWidget(BDetails);
  buttons->addWidget(full);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(results_page_);
  layout->addWidget(LResultsModel);
  layout->addWidget(REOutput, 1);
  layout->addLayout(buttons);
}

void TMainForm::EnableApply() { BApply->setEnabled(true); }
bool TMainForm::ApplyEnabled() const { return BApply->isEnabled(); }
void TMainForm::Apply() { BApplyClick(); }

// Asks the stack of pages itself, not session_.ActivePage, so the answer is what the user sees. A
// widget that is none of the step pages counts as the start page.
StepPageKind TMainForm::ShownPage() const {
  QWidget* page = PMain->currentWidget();
  if (page == data_page_) return StepPageKind::kData;
  if (page == transformation_page_) return StepPageKind::kTransformation;
  if (page == selection_page_) return StepPageKind::kSelection;
  if (page == model_page_) return StepPageKind::kModel;
  if (page == results_page_) return StepPageKind::kResults;
  return StepPageKind::kNew;
}

// The number is kept as a property of the Help button: 300 + 10 times the step, so 320 for the
// transformations. Before a session has started the property is not set and this gives 0.
int TMainForm::HelpContext() const { return BHelp->property(kHelpContext).toInt(); }

// Refreshes one page's controls by step number, 1 to 4. The results page has no edited copy, so 5
// and other numbers do nothing.
void TMainForm::ShowEdited(int step) {
  switch (step) {
    case 1: data_page_->ShowEdited(); break;
    case 2: transformation_page_->ShowEdited(); break;
    case 3: selection_page_->ShowEdited(); break;
    case 4: model_page_->ShowEdited(); break;
    default: break;
  }
}

// Makes the items below item match the children of node, at all depths. The old items are first
// taken out of the tree, which passes their ownership to this method, and then deleted; a pointer
// kept to one of them is invalid afterwards. The text of item itself is left alone, so a caller
// that needs it changed must set it.
void TMainForm::ReplaceChildren(QTreeWidgetItem* item, const TreeNode& node) {
  qDeleteAll(item->takeChildren());
  for (const TreeNode& child : node.children) {
    auto* child_item = new QTreeWidgetItem(item, QStringList(Q(child.text)));
    ReplaceChildren(child_item, child);
  }
}

// Copies the session's tree into the window's nodes. Only the contents below the fixed nodes are
// replaced; headings such as fixed_[5] and fixed_[9] hold no file entries of their own and stay as
// built. The file menus are rebuilt at the same time, because their entries come from the same
// applied data step.
void TMainForm::TreeChanged() {
  const SessionTree& tree = session_.tree;
  ReplaceChildren(fixed_[2], tree.data_networks);
  ReplaceChildren(fixed_[3], tree.data_actorfiles);
  ReplaceChildren(fixed_[6], tree.symmetry);
  ReplaceChildren(fixed_[7], tree.network_recodings);
  ReplaceChildren(fixed_[8], tree.network_missings);
  ReplaceChildren(fixed_[10], tree.actor_recodings);
  ReplaceChildren(fixed_[11], tree.actor_missings);
  ReplaceChildren(fixed_[12], tree.selection);
  // The model step owns the "Model" node's text and children; the design
  // time children go with the first rebuild.
  fixed_[13]->setText(0, Q(tree.model.text));
  ReplaceChildren(fixed_[13], tree.model);
  // The rebuild of fixed_[13] has just deleted these three items, so their pointers are cleared
  // rather than left pointing at freed memory. Code that uses fixed_ must not count on 14 to 16.
  fixed_[14] = fixed_[15] = fixed_[16] = nullptr;
  // An expanded "Data" node stays out of sight while the root is collapsed, so the root is opened
  // with it.
  if (fixed_[1]->isExpanded()) fixed_[0]->setExpanded(true);
  RebuildFileMenus();
}

// Works from the applied copy, so files that are still being edited do not show up in the menus.
// Each entry keeps the index of its file rather than a pointer; the entries have to be rebuilt
// whenever the applied lists change, or an index would name another file.
void TMainForm::RebuildFileMenus() {
  const DataStepCopy& data = session_.step1.Applied;
  for (QMenu* menu : {view_networkfile_menu_, view_actorfile_menu_, save_networkfile_menu_, save_actorfile_menu_,
                      popup_networkfile_menu_, popup_actorfile_menu_}) {
    // An item may be the one whose handler applied the data step: it goes
    // once its signal has returned.
    for (QAction* action : menu->actions()) {
      // Taken out at once so that the old entries do not stand beside the new ones until their
      // deferred deletion runs.
      menu->removeAction(action);
      action->deleteLater();
    }
  }
  for (int k = 0; k < data.NetworkCount(); ++k) {
    const TDatafile& network = data.Networks[k];
    connect(save_networkfile_menu_->addAction(Q("Save " + FileNamePart(network.FileName) + " as...")),
            &QAction::triggered, this, [this, k] { Guarded([&] { saveNetworkfileClick(k); }); });
    for (QMenu* menu : {view_networkfile_menu_, popup_networkfile_menu_}) {
      // The hook is read when the entry is clicked, and an empty one is passed over.
      connect(menu->addAction(Q(network.Title)), &QAction::triggered, this,
              [this, k] { Guarded([&] { if (view_networkfile) view_networkfile(k); }); });
    }
  }
  for (int k = 0; k < data.ActorfileCount(); ++k) {
    const TActorfile& file = data.Actorfiles[k];
    connect(save_actorfile_menu_->addAction(Q("Save " + FileNamePart(file.FileName) + " as...")),
            &QAction::triggered, this, [this, k] { Guarded([&] { saveActorfileClick(k); }); });
    for (QMenu* menu : {view_actorfile_menu_, popup_actorfile_menu_}) {
      connect(menu->addAction(Q(file.Title)), &QAction::triggered, this,
              [this, k] { Guarded([&] { if (view_actorfile) view_actorfile(k); }); });
    }
  }
  // A menu for which the applied data have no file is greyed out instead of opening empty.
  for (QMenu* menu : {view_networkfile_menu_, save_networkfile_menu_, popup_networkfile_menu_}) {
    menu->setEnabled(data.NetworkCount() > 0);
  }
  for (QMenu* menu : {view_actorfile_menu_, save_actorfile_menu_, popup_actorfile_menu_}) {
    menu->setEnabled(data.ActorfileCount() > 0);
  }
}

// Start-up, in an order the steps depend on: the program directory gives the path of the settings,
// the settings give the directories, and only then are the data directory set and the session
// steps initialised. BCancel1Click brings the edited copies and the Apply button to their starting
// state. A file name given as first argument is opened at the end, when all this is in place.
void TMainForm::FormCreate(const std::string& program_directory, const std::vector<std::string>& arguments) {
  windows_builds_ = true;
  if (QAction* windows = findChild<QAction*>(QStringLiteral("Windows1"))) windows->setChecked(true);
  move(0, 0);
  Directories& dirs = session_.dirs;
  dirs.progdir = WithFinalSeparator(program_directory);
  settings_path_ = dirs.progdir + kSettingsFileName;
  session_.SessionFile = kUntitled;
  // A false result is not fatal: the user is told and may correct the directories at once, before
  // the session directory is copied to the data directory below.
  if (!ReadSettings(dirs, settings_path_)) {
    prompt_.Warn(
        "Directory in directory settings does not exist. Please check directories\n"
        "before continuing Malvexa to prevent further error messages");
    if (run_directory_dialog) run_directory_dialog();
  }
  dirs.DataDir = dirs.Snsdir;
  // Guarded, so that a data directory that cannot be used gives a message and the start goes on.
  Guarded([&] { cddatadir(dirs, prompt_); });
  session_.InitialiseSteps();
  RLastsession->setText(QStringLiteral("&Open last used session: ") + Q(dirs.LastUsed));
  previous_step_button_ = nullptr;
  BCancel1Click();
  PMain->setCurrentWidget(new_page_);
  session_.ActivePage = StepPageKind::kNew;
  if (!arguments.empty()) {
    session_.SessionFile = arguments.front();
    // The argument takes the way of a typed file name: ROpen is checked, which unchecks the other
    // choices, the box is filled, and Apply on the start page opens the file. A name that does not
    // exist therefore ends in the usual warning and a new session.
    ROpen->setChecked(true);
    EStartfile->setText(Q(arguments.front()));
    Guarded([&] { BApplyClick(); });
  }
}

// Switches the page without questions and keeps session_.ActivePage in step with it. Pending edits
// are not looked at here; that is the business of PMainChanging, which StepClick calls first.
void TMainForm::ShowPage(StepPageKind page) {
  switch (page) {
    case StepPageKind::kData: PMain->setCurrentWidget(data_page_); break;
    case StepPageKind::kTransformation: PMain->setCurrentWidget(transformation_page_); break;
    case StepPageKind::kSelection: PMain->setCurrentWidget(selection_page_); break;
    case StepPageKind::kModel: PMain->setCurrentWidget(model_page_); break;
    case StepPageKind::kResults: PMain->setCurrentWidget(results_page_); break;
    case StepPageKind::kNew: PMain->setCurrentWidget(new_page_); break;
  }
  session_.ActivePage = page;
}

// Moves the tree's selection to the step's node and opens it. Setting the current item does not
// send itemClicked, so TMainClick is not set off. The results and start pages leave the selection
// where it is.
void TMainForm::SelectStepNode(StepPageKind page) {
  QTreeWidgetItem* node = nullptr;
  switch (page) {
    case StepPageKind::kData: node = fixed_[1]; break;
    case StepPageKind::kTransformation: node = fixed_[4]; break;
    case StepPageKind::kSelection: node = fixed_[12]; break;
    case StepPageKind::kModel: node = fixed_[13]; break;
    default: return;
  }
  TMain->setCurrentItem(node);
  node->setExpanded(true);
}

// Decides whether the shown page may be left. The start page may not, as only its Apply begins a
// session. Without pending edits the answer is yes. Otherwise the user chooses: Yes applies and
// lets the page go only if the checks passed, No drops the edits of all four steps and goes on,
// Cancel stays.
bool TMainForm::PMainChanging() {
  if (ShownPage() == StepPageKind::kNew) return false;
  if (!ApplyEnabled()) return true;
  switch (prompt_.Ask(kApplyQuestion, Buttons::kYesNoCancel)) {
    case Answer::kCancel:
      return false;
    case Answer::kYes:
      BApplyClick();
      return apply_ok_;
    case Answer::kNo:
      BCancel1Click();
      return true;
  }
  return false;
}

// The common way to a step page from the toolbar, the menu and the tree. After PMainChanging has
// agreed, it updates the session's step, the check marks, the tree and the help number, for
// example 310 for Data and 350 for Results. The results page needs more: it also names the applied
// model and loads the session's output.
void TMainForm::StepClick(StepPageKind page) {
  const auto show_buttons = [this] {
    for (QAction* button : step_buttons_) button->setChecked(button == current_step_button_);
  };
  if (!PMainChanging()) {
    // The click has already toggled the button's check mark; since the page stays, the marks are
    // put back to the current step.
    show_buttons();
    return;
  }
  const int number = static_cast<int>(page);
  session_.StepPage = number;
  previous_step_button_ = current_step_button_;
  current_step_button_ = step_buttons_[number - 1];
  ShowPage(page);
  show_buttons();
  TMain->setFocus();
  SelectStepNode(page);
  BHelp->setProperty(kHelpContext, 300 + 10 * number);
  if (page != StepPageKind::kResults) return;
  LResultsModel->setText(QStringLiteral("Model: ") + QString::fromLatin1(ModelName(session_.step4.Applied.ModelIndex)));
  BDetails->setEnabled(Exists(ChangedExtension(".pqr")));
  fixed_[17]->setExpanded(true);
  const std::string output = ChangedExtension(".out");
  // Without an output file the view keeps the text it had.
  if (Exists(output)) LoadOutput(output);
  REOutput->setFocus();
}

// Replaces the extension of the session's name, or appends one if there is none. A dot counts only
// within the file name: "/data/run.sns" becomes "/data/run.out", while in "/data/a.b/run" the last
// dot stands before the last separator, so the result is "/data/a.b/run.out".
std::string TMainForm::ChangedExtension(const std::string& extension) const {
  const std::string& name = session_.SessionFile;
  const std::size_t name_start = name.find_last_of("\\/:");
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || (name_start != std::string::npos && dot < name_start)) return name + extension;
  return name.substr(0, dot) + extension;
}

// Replaces the text of the results view by a file and rebuilds the section nodes from it. If the
// file cannot be opened, it throws before anything is changed, so the old text and its nodes still
// belong together.
void TMainForm::LoadOutput(const std::string& file_name) {
  std::ifstream in(file_name, std::ios::binary);
  if (!in) {
    throw platform::IoError(platform::kIoFileNotFound, file_name, 0, "Cannot read " + file_name);
  }
  // Read in binary mode, so no line end is translated on the way in; the carriage returns are
  // removed below, which leaves one character per line end on every platform.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  QString text = FromFileText(bytes);
  text.remove(QLatin1Char('\r'));
  REOutput->setPlainText(text);
  last_output_file_ = file_name;
  OutPutStructure();
}

// Rebuilds the section nodes below "Results" from the text now in the view, not from the file. The
// positions stored in the nodes must fit this text, since TMainClick later uses them to place the
// cursor; whoever changes the view's text has to call this again or remove the nodes.
void TMainForm::OutPutStructure() {
  BusyGuard busy(this);
  TMain->setUpdatesEnabled(false);
  qDeleteAll(fixed_[17]->takeChildren());
  // One byte per character, so the positions found in the bytes are the
  // view's positions.
  const std::string text = ToWindowsText(REOutput->toPlainText());
  // The qualifier is needed: inside the class the plain name would find this method instead of the
  // free function.
  AddHeadingNodes(TMain, fixed_[17], shell::OutPutStructure(text));
  TMain->setUpdatesEnabled(true);
}

void TMainForm::ShowReport(const std::string& file_name) {
  LoadOutput(file_name);
  StepClick(StepPageKind::kResults);
}

// The start and the end of the busy state arrive as separate calls, so the guard lives in a member
// instead of a scope. The calls are not counted: a single false ends the state.
void TMainForm::SetBusy(bool busy) {
  if (busy) {
    run_busy_ = std::make_unique<BusyGuard>(this);
  } else {
    run_busy_.reset();
  }
}

bool TMainForm::ResultsHaveText() const { return !REOutput->document()->isEmpty(); }

// Maps the model's index to the routine that runs it; an index outside 0 to 6 does nothing.
void TMainForm::RunModel(int model_index) {
  switch (model_index) {
    case 0: BRun_MOPRALClick(*this, *this); break;
    case 1: BRun_Q7Click(*this, *this); break;
    case 2: BRunVARKELClick(*this, *this); break;
    case 3: BRun_TAVROClick(*this, *this); break;
    case 4: SRunButtonClick(*this, *this); break;
    case 5: BRun_XWClick(*this, *this); break;
    case 6: BRun_DrixClick(*this, *this); break;
    default: break;
  }
}

void TMainForm::ShowResultsPage() { StepClick(StepPageKind::kResults); }

// Opens a model dialog by its name; an unknown name does nothing. Some dialogs are members that
// are made once and keep their state between openings, the others are built anew each time. After
// OK the steps have a fixed order: TakeEdits first, so that the page's entries are in the edited
// copy, then EnableApply, then Apply where the dialog applies at once. BApplyClick marks the
// session as changed only while Apply is enabled, so leaving out EnableApply would lose that mark.
void TMainForm::OpenModelDialog(const std::string& dialog_name) {
  if (dialog_name == "TFTavro_dsp") {
    if (!tavro_data_dialog_) tavro_data_dialog_ = new TFTavro_dsp(*this, this);
    if (tavro_data_dialog_->exec() == QDialog::Accepted) {
      model_page_->TakeEdits();
      EnableApply();
      Apply();
    }
  } else if (dialog_name == "TFtavro_msp") {
    if (!tavro_model_dialog_) tavro_model_dialog_ = new TFtavro_msp(*this, this);
    // The dialog object is reused, so the request has to be set again before each opening.
    tavro_model_dialog_->ReloadRequested = true;
    tavro_model_dialog_->exec();
  } else if (dialog_name == "TFtavro_sim") {
    if (!tavro_simulation_dialog_) tavro_simulation_dialog_ = new TFtavro_sim(*this, this);
    tavro_simulation_dialog_->exec();
  } else if (dialog_name == "TFQ7_dsp") {
    TFQ7_dsp dialog(*this, this);
    if (dialog.exec() == QDialog::Accepted) {
      model_page_->TakeEdits();
      EnableApply();
      BuildCovItems(session_, true);
      Apply();
    }
  } else if (dialog_name == "TFQ7_msp") {
    TFQ7_msp dialog(*this, this);
    if (dialog.exec() == QDialog::Accepted) {
      // The design file is written from the applied copy.
      model_page_->TakeEdits();
      EnableApply();
      Apply();
      q7WriteDesFile(session_);
    }
  } else if (dialog_name == "TMopralAdv") {
    TMopralAdv dialog(*this, this);
    if (dialog.exec() == QDialog::Accepted) {
      model_page_->TakeEdits();
      EnableApply();
    }
  } else if (dialog_name == "TMopralIdf") {
    const auto [low, high] = model_page_->MopralVertexRange();
    // The limits come from the page's present entries and may have changed since the last opening,
    // so they are handed over each time.
    mopral_idf_->SetVertexRange(low, high);
    if (mopral_idf_->exec() == QDialog::Accepted) {
      model_page_->TakeEdits();
      EnableApply();
    }
  } else if (dialog_name == "TXWSelectFile") {
    xw_select_->setMode(model_page_->XWFileMode());
    if (xw_select_->exec() == QDialog::Accepted) model_page_->XWFileChosen();
  } else if (dialog_name == "TXWSpecify") {
    TXWSpecify dialog(*this, this);
    dialog.exec();  // its OK enables Apply itself
  } else if (dialog_name == "TSSpecifyLE" || dialog_name == "TSSpecifyBI") {
    // Whatever the dialog's result, the page is taken and Apply enabled.
    if (dialog_name == "TSSpecifyLE") {
      TSSpecifyLE dialog(*this, this);
      dialog.exec();
    } else {
      TSSpecifyBI dialog(*this, this);
      dialog.exec();
    }
    model_page_->TakeEdits();
    EnableApply();
  }
}

void TMainForm::BExamineClick() {
  const ExaminationResult examination = RunExamination(*this, *this);
  if (examination.show) examination_form_->ShowExamination(examination);
}

void TMainForm::ExportClick(ExportKind kind) { ExportSession(*this, kind); }

void TMainForm::BFullClick() {
  const std::string& name = session_.SessionFile;
  const std::size_t name_start = name.find_last_of("\\/:");
  const std::string directory = name_start == std::string::npos ? "" : name.substr(0, name_start + 1);
  const std::string report = directory + ProjectName(name) + ".out";
  if (!Exists(report)) {
    prompt_.Warn("File does not exist: " + report);
    return;
  }
  // The path is made absolute first, because a file URL needs a full path and the session's name
  // may be relative.
  if (!open_url || !open_url(QUrl::fromLocalFile(Q(fs::absolute(report).string())))) {
    prompt_.Warn("No text editor could be started to show " + report);
  }
}

// Applies the page that is shown and leaves the outcome in apply_ok_, which PMainChanging and
// ConfirmLeaveSession read straight afterwards. On the start page it begins a session and returns
// early, so a new session is not asked for a file name at once. On a step page it applies that
// step, marks the session as changed, and asks an untitled session for a name.
void TMainForm::BApplyClick() {
  apply_ok_ = true;
  const StepPageKind page = ShownPage();
  switch (page) {
    case StepPageKind::kNew: {
      for (QPushButton* b : {BExamine, BViewRecoded, BNotes}) b->setEnabled(true);
      session_.StepPage = 1;
      if (RNewsession->isChecked()) {
        ResetSession();
      } else {
        // With neither of the other choices checked, the name in the box counts. The file is
        // tested again here, as it may have vanished since Apply was enabled.
        const std::string file =
            RLastsession->isChecked() ? session_.dirs.LastUsed : EStartfile->text().trimmed().toStdString();
        if (Exists(file)) {
          OpenSessionFile(file);
        } else {
          prompt_.Warn("File does not exist");
          ResetSession();
        }
      }
      // Opening or starting a session is not a change, so leaving it straight away brings no save
      // question.
      session_.SessionChanged = false;
      BApply->setEnabled(false);
      return;
    }
    case StepPageKind::kData:
      apply_ok_ = session_.step1.Apply();
      // New data start the transformations and the selection afresh; data
      // that failed their checks leave both as they are.
      if (apply_ok_) {
        session_.step2.Initialise();
        session_.step3.Initialise();
      }
      break;
    case StepPageKind::kTransformation: session_.step2.Apply(); break;
    case StepPageKind::kSelection: apply_ok_ = session_.step3.Apply(); break;
    case StepPageKind::kModel: session_.step4.Apply(); break;
    case StepPageKind::kResults: break;
  }
  // Has to come before the button is disabled below, as its state tells whether there was anything
  // to apply. After a failed check the button stays enabled, so the user can correct the entries
  // and apply again.
  if (ApplyEnabled()) session_.SessionChanged = true;
  if (apply_ok_) BApply->setEnabled(false);
  // This can be reached from within SaveSessionAs, which applies pending edits itself; saving_as_
  // then makes the inner call return without a second dialog.
  if (session_.SessionFile == kUntitled) SaveSessionAs();
}

// Returns all four steps to their applied copies, not just the one on the shown page. Apply is
// disabled last, since no edits are left.
void TMainForm::BCancel1Click() {
  session_.step1.Revert();
  session_.step2.Revert();
  session_.step3.Revert();
  session_.step4.Revert();
  BApply->setEnabled(false);
}

// Reacts only to nodes below "Results": it climbs from the clicked item until it meets that node
// or runs out of parents. A single click elsewhere just selects. The page is switched with
// ShowPage and not StepClick, so the output file is not loaded again and the stored position still
// fits the text.
void TMainForm::TMainClick(QTreeWidgetItem* item) {
  if (!item || item == fixed_[17]) return;
  QTreeWidgetItem* parent = item->parent();
  while (parent && parent != fixed_[17]) parent = parent->parent();
  if (!parent) return;
  // A section of the output: shown in the text view, from its stored position
  // to the end of the line after the first.
  ShowPage(StepPageKind::kResults);
  REOutput->setFocus();
  const QVariant stored = item->data(0, Qt::UserRole);
  if (!stored.isValid()) return;
  // Converted in the same way as in OutPutStructure, one byte for one character, so that the
  // stored offset and the cursor positions count alike.
  const std::string text = ToWindowsText(REOutput->toPlainText());
  const TextSelection selection = ResultsHeadingSelection(text, stored.toInt());
  QTextCursor cursor(REOutput->document());
  cursor.setPosition(selection.start);
  cursor.setPosition(selection.start + selection.length, QTextCursor::KeepAnchor);
  REOutput->setTextCursor(cursor);
  // The section is read downwards: its heading goes to the top of the view
  // (as far as the text reaches), not to the bottom line.
  QTextCursor heading(REOutput->document());
  heading.setPosition(selection.start);
  QScrollBar* scroll = REOutput->verticalScrollBar();
  // cursorRect is relative to the visible part, so the heading's top is a distance to scroll. At
  // value 200 with the heading 150 pixels down, the new value is 350; a heading 40 pixels above
  // the edge gives 160. The scroll bar itself limits the value to its range.
  scroll->setValue(scroll->value() + REOutput->cursorRect(heading).top());
}

// Finds the step a node belongs to by its place in the tree. The tree is numbered from top to
// bottom, and a node belongs to the last step heading at or before it. In the bare tree "Missing
// values" at 8 lies between Transformation at 4 and Selection at 12, so it opens the
// transformations. The numbers are counted anew each time because added files and recodings shift
// them. The root lies before Transformation and opens Data.
void TMainForm::TMainDblClick(QTreeWidgetItem* item) {
  if (!item) return;
  for (QTreeWidgetItem* parent = item->parent(); parent; parent = parent->parent()) {
    if (parent == fixed_[17]) return;  // a section node
  }
  int position = -1;
  int transformation = -1, selection = -1, model = -1, results = -1;
  int k = 0;
  for (QTreeWidgetItemIterator it(TMain); *it; ++it, ++k) {
    if (*it == item) position = k;
    if (*it == fixed_[4]) transformation = k;
    if (*it == fixed_[12]) selection = k;
    if (*it == fixed_[13]) model = k;
    if (*it == fixed_[17]) results = k;
  }
  // The item is no longer in the tree.
  if (position < 0) return;
  if (position < transformation) StepClick(StepPageKind::kData);
  else if (position < selection) StepClick(StepPageKind::kTransformation);
  else if (position < model) StepClick(StepPageKind::kSelection);
  else if (position < results) StepClick(StepPageKind::kModel);
  else if (position == results) StepClick(StepPageKind::kResults);
}

// Writes the session tree as text, one node per line with a tab for each level, and opens it for
// reading. The walk uses its own stack instead of recursion. The name is relative, so the file
// goes to the current directory.
void TMainForm::PInfoClick() {
  if (ShownPage() == StepPageKind::kNew) return;
  const std::string name = "info.txt";
  {
    platform::TextFile file(name);
    file.Rewrite();
    std::vector<std::pair<const QTreeWidgetItem*, int>> pending = {{TMain->topLevelItem(0), 0}};
    while (!pending.empty()) {
      const auto [item, level] = pending.back();
      pending.pop_back();
      file.WriteLn(std::string(static_cast<std::size_t>(level), '\t') + ToFileText(item->text(0)));
      // Pushed from last to first, because the stack gives back the latest entry first; the lines
      // then come out in the order of the tree.
      for (int k = item->childCount() - 1; k >= 0; --k) pending.emplace_back(item->child(k), level + 1);
    }
    // The file is closed and its block left before the editor is asked to open it, so that the
    // text is complete on disk.
    file.Close();
  }
  const QString full = QString::fromStdString(fs::absolute(name).string());
  if (!open_url || !open_url(QUrl::fromLocalFile(full))) {
    prompt_.Warn("The session info was written to " + full.toStdString() +
                 ", but no text editor could be started to show it");
  }
}

// Only ever enables Apply. If the name is changed to a missing file later, the button stays as it
// is and BApplyClick reports the missing file.
void TMainForm::EStartfileExit() {
  if (ROpen->isChecked() && Exists(EStartfile->text().trimmed().toStdString())) EnableApply();
}

void TMainForm::BBrowseClick() {
  ROpen->setChecked(true);
  FileDialogOptions options = SessionDialog(session_.dirs, "Open session");
  options.must_exist = true;
  const std::optional<std::string> chosen = files_.OpenFileName(options);
  if (!chosen) return;
  EStartfile->setText(Q(*chosen));
  // In a path longer than the box, the end with the file name is the part to see.
  EStartfile->setCursorPosition(static_cast<int>(EStartfile->text().size()));
  EnableApply();
}

void TMainForm::BPrintClick() {
  // The print dialog would wait for a person.
  if (UnattendedPlatform()) return;
  QPrinter printer;
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() != QDialog::Accepted) return;
  printer.setDocName(QStringLiteral("Results of ") + Q(last_output_file_));
  // A tenth of the page on every side.
  printer.setFullPage(true);
  // Measured on the full sheet in millimetres: A4 with 210 by 297 gives margins of 21 at the sides
  // and 29.7 at top and bottom.
  const QRectF page = printer.pageLayout().fullRect(QPageLayout::Millimeter);
  printer.setPageMargins(
      QMarginsF(page.width() / 10, page.height() / 10, page.width() / 10, page.height() / 10), QPageLayout::Millimeter);
  BusyGuard busy(this);
  REOutput->print(&printer);
}

// Saves the text as the view shows it, not a copy of the output file. The busy state starts only
// after the file dialog has closed.
void TMainForm::BSaveClick() {
  FileDialogOptions options;
  options.caption = "Save output";
  options.directory = session_.dirs.DataDir;
  options.filter = "Output files|*.out|All files|*.*";
  options.default_extension = "out";
  options.confirm_overwrite = true;
  const std::optional<std::string> chosen = files_.SaveFileName(options);
  if (!chosen) return;
  BusyGuard busy(this);
  platform::TextFile file(*chosen);
  file.RewriteAtomically();
  // The view's lines: a final line end starts no further line.
  QStringList lines = REOutput->toPlainText().split(QLatin1Char('\n'));
  // "a\nb\n" splits into "a", "b" and an empty rest; writing that rest would add a blank line. An
  // empty view leaves no lines, so an empty file is written.
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  for (const QString& line : lines) file.WriteLn(ToFileText(line));
  file.Close();
}

void TMainForm::BDetailsClick() {
  const std::string details = ChangedExtension(".pqr");
  // The button was enabled when the results page was entered; the file may have been removed
  // since.
  if (!Exists(details)) {
    prompt_.Warn("File does not exist");
    return;
  }
  if (!open_url || !open_url(QUrl::fromLocalFile(Q(fs::absolute(details).string())))) {
    prompt_.Warn("No text editor could be started to show " + details);
  }
}

// Asks about pending edits before a command that works on the applied copy. No differs from its
// meaning in PMainChanging: the edits and the Apply button stay as they are, because the page is
// not left, and the command runs without them. Only Cancel stops the command.
bool TMainForm::AskApplyBeforeFileCommand() {
  if (!ApplyEnabled()) return true;
  switch (prompt_.Ask(kApplyQuestion, Buttons::kYesNoCancel)) {
    case Answer::kCancel: return false;
    case Answer::kYes: BApplyClick(); return true;
    case Answer::kNo: return true;
  }
  return true;
}

// Gives true when the present session may be given up, for a new one, another one or the end of
// the program. It asks up to two questions: first about pending edits, then, if the session has
// changed, about saving. Callers must not touch the session after a false.
bool TMainForm::ConfirmLeaveSession() {
  // Declined edits go only once the session is really left: a Cancel to the
  // save question keeps the window as it was, edits and Apply included.
  bool edits_declined = false;
  // On the start page an enabled Apply means a chosen way to start, not edits, so there is nothing
  // to ask.
  if (ApplyEnabled() && ShownPage() != StepPageKind::kNew) {
    if (prompt_.Ask(kApplyQuestion, Buttons::kYesNo) == Answer::kYes) {
      session_.SessionChanged = true;
      BApplyClick();
      // Edits that fail their checks keep the session open, with the message.
      if (!apply_ok_) return false;
    } else {
      edits_declined = true;
    }
  }
  const auto drop_declined_edits = [&] {
    if (edits_declined) BCancel1Click();
  };
  if (!session_.SessionChanged) {
    drop_declined_edits();
    return true;
  }
  switch (prompt_.Ask(kSaveQuestion, Buttons::kYesNoCancel)) {
    case Answer::kCancel: return false;
    case Answer::kNo:
      drop_declined_edits();
      return true;
    case Answer::kYes:
      // The applied changes are saved, not the declined edits.
      drop_declined_edits();
      // Dropping the edits has disabled Apply, so the save does not ask the apply question a
      // second time.
      SaveSession1Click();
      // A save that was cancelled or failed keeps the session.
      return !session_.SessionChanged;
  }
  return false;
}

void TMainForm::SetCaption() { setWindowTitle(QStringLiteral("Malvexa - ") + Q(session_.SessionFile)); }

// Brings the session and the window back to an empty, untitled state on the Data page. The steps
// are initialised first, so that BCancel1Click reverts the edited copies to the fresh applied
// ones. Output text, section nodes and notes go as well, since they belong to the old session. No
// question is asked; callers that may lose work call ConfirmLeaveSession first.
void TMainForm::ResetSession() {
  session_.InitialiseSteps();
  REOutput->clear();
  last_output_file_.clear();
  qDeleteAll(fixed_[17]->takeChildren());
  BCancel1Click();
  fixed_[0]->setExpanded(false);
  session_.SessionFile = kUntitled;
  session_.SessionChanged = false;
  SetCaption();
  notes_->Clear();
  for (QPushButton* b : {BExamine, BViewRecoded, BNotes}) b->setEnabled(true);
  session_.StepPage = 1;
  previous_step_button_ = current_step_button_;
  current_step_button_ = step_buttons_[0];
  // The page and the check marks are set directly, because StepClick refuses to leave the start
  // page.
  for (QAction* button : step_buttons_) button->setChecked(button == current_step_button_);
  ShowPage(StepPageKind::kData);
  BHelp->setProperty(kHelpContext, 310);
  // The applied data are empty now, so this also clears and disables the menus with the old files.
  RebuildFileMenus();
}

void TMainForm::Clear1Click() {
  if (!ConfirmLeaveSession()) return;
  ResetSession();
}

// Resets first, so nothing of the earlier session mixes with the one being read. After a failed
// read it resets again and leaves a new session with a warning. The output file of the session is
// optional: if it is missing nothing happens, and if it cannot be read there is a warning but the
// session stays open.
void TMainForm::OpenSessionFile(const std::string& file_name) {
  ResetSession();
  // A relative name means the current directory, which the session's own
  // directory replaces as the data directory.
  std::error_code ec;
  const fs::path full = fs::absolute(file_name, ec);
  const std::string name = ec ? file_name : full.lexically_normal().string();
  try {
    // Ends with the try block, also when an exception leaves it, so the warning below appears
    // after the busy state is over.
    BusyGuard busy(this);
    session_.OpenSessionFile(name);
  } catch (const std::exception& e) {
    // Half a session would overwrite the whole one at the next save: a new
    // session instead.
    const std::string reason = e.what();
    ResetSession();
    prompt_.Warn("The session " + name + " could not be read: " + reason);
    return;
  }
  SetCaption();
  notes_->LoadNotes();
  const std::string output = DirectoryWithSeparator(name) + ProjectName(name) + ".out";
  if (Exists(output)) {
    try {
      LoadOutput(output);
    } catch (const std::exception& e) {
      prompt_.Warn(e.what());
    }
  }
}

void TMainForm::Open1Click() {
  if (!ConfirmLeaveSession()) return;
  FileDialogOptions options = SessionDialog(session_.dirs, "Open session");
  options.must_exist = true;
  const std::optional<std::string> chosen = files_.OpenFileName(options);
  if (!chosen) return;
  OpenSessionFile(*chosen);
  Directories& dirs = session_.dirs;
  const std::string directory = DirectoryWithSeparator(*chosen);
  // The temporary directory follows the session directory only if the two were equal, so the
  // comparison has to come before Snsdir changes. With both at "/a/" and a session from "/b/",
  // both become "/b/"; a separate "/tmp/" stays.
  if (dirs.Snsdir == dirs.Tmpdir) dirs.Tmpdir = directory;
  dirs.Snsdir = directory;
  dirs.Tmpdir = EndingWithSeparator(dirs.Tmpdir);
  dirs.DataDir = dirs.Snsdir;
  cddatadir(dirs, prompt_);
  BApply->setEnabled(false);
}

// Writes the session under its present name; an untitled one is passed on to SaveSessionAs. The
// caption, the last used name and the changed flag are updated after the write. If writing throws,
// they are not reached, so the session still counts as changed.
void TMainForm::SaveSession1Click() {
  if (session_.SessionFile == kUntitled) {
    SaveSessionAs();
    return;
  }
  if (ApplyEnabled() && prompt_.Ask(kApplyQuestion, Buttons::kYesNoCancel) == Answer::kYes) BApplyClick();
  {
    BusyGuard busy(this);
    session_.WriteSession(notes_->Text());
  }
  SetCaption();
  session_.dirs.LastUsed = session_.SessionFile;
  session_.SessionChanged = false;
  BApply->setEnabled(false);
  cddatadir(session_.dirs, prompt_);
}

void TMainForm::SaveAs1Click() { SaveSessionAs(); }

// Asks for a name and saves under it; true means it was saved. While the user is asked, saving_as_
// is set: applying edits of an untitled session comes back here through BApplyClick, and that
// inner call returns false at once.
bool TMainForm::SaveSessionAs() {
  // Apply of a session still untitled asks for a name itself: one dialog.
  if (saving_as_) return false;
  FlagScope saving(saving_as_);
  if (ApplyEnabled() && prompt_.Ask(kApplyQuestion, Buttons::kYesNoCancel) == Answer::kYes) BApplyClick();
  for (;;) {
    FileDialogOptions options = SessionDialog(session_.dirs, "Save session as");
    options.file_name = session_.SessionFile;
    options.confirm_overwrite = true;
    const std::optional<std::string> chosen = files_.SaveFileName(options);
    if (!chosen) return false;
    try {
      BusyGuard busy(this);
      // A false result means the name was not taken, and the dialog is shown again. The way out of
      // the loop is a successful save, an error or a cancelled dialog.
      if (!session_.SaveAs(*chosen, notes_->Text())) continue;
    } catch (const std::exception& e) {
      prompt_.Warn(e.what());
      // Set after a failure too, so that the title shows the name the session now holds.
      SetCaption();
      return false;
    }
    SetCaption();
    notes_->setWindowTitle(QStringLiteral("Notes for ") + Q(session_.SessionFile));
    BApply->setEnabled(false);
    return true;
  }
}

void TMainForm::Notes1Click() { notes_->FormActivate(); }

void TMainForm::Directories1Click() {
  if (run_directory_dialog) run_directory_dialog();
}

void TMainForm::HomePageClick() {
  const QUrl address(QString::fromLatin1(kHomePage));
  if (!open_url || !open_url(address)) {
    prompt_.Warn(std::string("The web page ") + kHomePage + " could not be opened");
  }
}

void TMainForm::A1Click() {
  if (UnattendedPlatform()) return;
  about_->exec();
}

// The common part of both save menus: the source is a file of the applied data step and the target
// is chosen by the user. The question about pending edits comes first, because applying can
// replace the list of files.
void TMainForm::SaveTransformedFile(bool network, int index) {
  if (!AskApplyBeforeFileCommand()) return;
  const DataStepCopy& data = session_.step1.Applied;
  // The index comes from a menu entry made before the question above; after an Apply the list may
  // be shorter, so it is tested only now.
  if (index < 0 || index >= (network ? data.NetworkCount() : data.ActorfileCount())) return;
  const std::string source = network ? data.Networks[index].FileName : data.Actorfiles[index].FileName;
  FileDialogOptions options;
  options.caption = "Save variable names";
  options.directory = network ? session_.dirs.Netdir : session_.dirs.Actdir;
  options.filter = kDataFilter;
  options.default_extension = "dat";
  options.confirm_overwrite = true;
  const std::optional<std::string> chosen = files_.SaveFileName(options);
  if (!chosen) return;
  BusyGuard busy(this);
  if (network) {
    saveNetworkfile(session_, source, *chosen);
  } else {
    saveActorfile(session_, source, *chosen);
  }
}

void TMainForm::saveNetworkfileClick(int index) { SaveTransformedFile(true, index); }
void TMainForm::saveActorfileClick(int index) { SaveTransformedFile(false, index); }

void TMainForm::FormClose() {
  if (notes_->isVisible()) notes_->close();
  // The path is empty until FormCreate has run; without it no settings were read and none are
  // written.
  if (settings_path_.empty()) return;
  // Settings that cannot be written give a warning but do not keep the window from closing.
  try {
    WriteSettings(session_.dirs, settings_path_);
  } catch (const std::exception& e) {
    prompt_.Warn(e.what());
  }
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // Starts as false, so an exception during the questions or the save, which Guarded turns into a
  // warning, leaves the window open with the session in it.
  bool leave = false;
  Guarded([&] { leave = ConfirmLeaveSession(); });
  if (!leave) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

// Makes Enter move to the next control in this window. The test on window() leaves dialogs alone,
// where Enter has to press the default button. The cast gives null for receivers that are not
// widgets, and their events pass on. Returning true uses up the key, so the focused control does
// not see it; a button in this window is therefore not pressed by Enter.
bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && widget && widget->window() == this) {
      focusNextChild();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace malvexa::shell
