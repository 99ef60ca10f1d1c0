// The main window: its controls, the session tree, the Apply logic, the
// page changes and their questions, the keyboard and the close. The menus,
// the session commands, the New and Results pages and the model runs have
// files of their own beside this one.
#include "shell/app/main_window_parts.h"

namespace malvexa::shell {
using namespace main_window_parts;

namespace {

// The 18 nodes of the session tree: text and level.
struct FixedNode {
  const char* text;
  int level;
};
constexpr FixedNode kFixedNodes[18] = {
    {"Malvexa Session", 0}, {"Data", 1},           {"Network(s)", 2},        {"Actor attributes", 2},
    {"Transformation", 1},  {"Network(s)", 2},     {"Symmetry transformations", 3},
    {"Recodings", 3},       {"Missing values", 3}, {"Actor attributes", 2},  {"Recodings", 3},
    {"Missing values", 3},  {"Selection", 1},      {"Model", 1},             {"Digraphs", 2},
    {"Dyadic covariates", 2}, {"Attribute file", 2}, {"Results", 1}};

}  // namespace

void BuildFixedTree(QTreeWidget* tree) {
  tree->clear();
  std::array<QTreeWidgetItem*, 4> parents{};
  for (const FixedNode& node : kFixedNodes) {
    auto* item = node.level == 0 ? new QTreeWidgetItem(tree) : new QTreeWidgetItem(parents[node.level - 1]);
    item->setText(0, QString::fromLatin1(node.text));
    parents[node.level] = item;
  }
}

TMainForm::TMainForm(Directories& dirs, Prompt& prompt, FileChooser& files, QWidget* parent)
    : QMainWindow(parent), prompt_(prompt), files_(files), session_(dirs, prompt) {
  setObjectName(QStringLiteral("TMainForm"));
  setWindowTitle(QStringLiteral("Malvexa"));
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
    const auto page = static_cast<StepPageKind>(k + 1);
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
  examination_form_->open_url = [this](const QUrl& url) { return open_url && open_url(url); };
  BuildNewPage();
  for (QWidget* page : {static_cast<QWidget*>(data_page_), static_cast<QWidget*>(transformation_page_),
                        static_cast<QWidget*>(selection_page_), static_cast<QWidget*>(model_page_), results_page_,
                        new_page_}) {
    PMain->addWidget(page);
  }

  const auto button = [](const char* caption, const char* name) {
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

TMainForm::~TMainForm() {
  session_.view = nullptr;
  // The pages go while the session they show still exists.
  delete takeCentralWidget();
}

void TMainForm::EnableApply() { BApply->setEnabled(true); }

bool TMainForm::ApplyEnabled() const { return BApply->isEnabled(); }

void TMainForm::Apply() { BApplyClick(); }

StepPageKind TMainForm::ShownPage() const {
  QWidget* page = PMain->currentWidget();
  if (page == data_page_) return StepPageKind::kData;
  if (page == transformation_page_) return StepPageKind::kTransformation;
  if (page == selection_page_) return StepPageKind::kSelection;
  if (page == model_page_) return StepPageKind::kModel;
  if (page == results_page_) return StepPageKind::kResults;
  return StepPageKind::kNew;
}

int TMainForm::HelpContext() const { return BHelp->property(kHelpContext).toInt(); }

void TMainForm::ShowEdited(int step) {
  switch (step) {
    case 1: data_page_->ShowEdited(); break;
    case 2: transformation_page_->ShowEdited(); break;
    case 3: selection_page_->ShowEdited(); break;
    case 4: model_page_->ShowEdited(); break;
    default: break;
  }
}

void TMainForm::ReplaceChildren(QTreeWidgetItem* item, const TreeNode& node) {
  qDeleteAll(item->takeChildren());
  for (const TreeNode& child : node.children) {
    auto* child_item = new QTreeWidgetItem(item, QStringList(Q(child.text)));
    ReplaceChildren(child_item, child);
  }
}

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
  fixed_[14] = fixed_[15] = fixed_[16] = nullptr;
  if (fixed_[1]->isExpanded()) fixed_[0]->setExpanded(true);
  RebuildFileMenus();
}

void TMainForm::FormCreate(const std::string& program_directory, const std::vector<std::string>& arguments) {
  windows_builds_ = true;
  if (QAction* windows = findChild<QAction*>(QStringLiteral("Windows1"))) windows->setChecked(true);
  move(0, 0);
  Directories& dirs = session_.dirs;
  dirs.progdir = WithFinalSeparator(program_directory);
  settings_path_ = dirs.progdir + kSettingsFileName;
  session_.SessionFile = kUntitled;
  if (!ReadSettings(dirs, settings_path_)) {
    prompt_.Warn(
        "Directory in directory settings does not exist. Please check directories\n"
        "before continuing Malvexa to prevent further error messages");
    if (run_directory_dialog) run_directory_dialog();
  }
  dirs.DataDir = dirs.Snsdir;
  Guarded([&] { cddatadir(dirs, prompt_); });
  session_.InitialiseSteps();
  RLastsession->setText(QStringLiteral("&Open last used session: ") + Q(dirs.LastUsed));
  previous_step_button_ = nullptr;
  BCancel1Click();
  PMain->setCurrentWidget(new_page_);
  session_.ActivePage = StepPageKind::kNew;
  if (!arguments.empty()) {
    session_.SessionFile = arguments.front();
    ROpen->setChecked(true);
    EStartfile->setText(Q(arguments.front()));
    Guarded([&] { BApplyClick(); });
  }
}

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

void TMainForm::StepClick(StepPageKind page) {
  const auto show_buttons = [this] {
    for (QAction* button : step_buttons_) button->setChecked(button == current_step_button_);
  };
  if (!PMainChanging()) {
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
  if (Exists(output)) LoadOutput(output);
  // A report that runs append to: the user wants the new run's results.
  ShowTextAt(LastRunPosition(ToWindowsText(REOutput->toPlainText())), false);
  REOutput->setFocus();
}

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
        const std::string file =
            RLastsession->isChecked() ? session_.dirs.LastUsed : EStartfile->text().trimmed().toStdString();
        if (Exists(file)) {
          OpenSessionFile(file);
        } else {
          prompt_.Warn("File does not exist");
          ResetSession();
        }
      }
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
  if (ApplyEnabled()) session_.SessionChanged = true;
  if (apply_ok_) BApply->setEnabled(false);
  if (session_.SessionFile == kUntitled) SaveSessionAs();
}

void TMainForm::BCancel1Click() {
  session_.step1.Revert();
  session_.step2.Revert();
  session_.step3.Revert();
  session_.step4.Revert();
  BApply->setEnabled(false);
}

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
  scroll->setValue(scroll->value() + REOutput->cursorRect(heading).top());
}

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
  if (position < 0) return;
  if (position < transformation) StepClick(StepPageKind::kData);
  else if (position < selection) StepClick(StepPageKind::kTransformation);
  else if (position < model) StepClick(StepPageKind::kSelection);
  else if (position < results) StepClick(StepPageKind::kModel);
  else if (position == results) StepClick(StepPageKind::kResults);
}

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
      for (int k = item->childCount() - 1; k >= 0; --k) pending.emplace_back(item->child(k), level + 1);
    }
    file.Close();
  }
  const QString full = QString::fromStdString(fs::absolute(name).string());
  if (!open_url || !open_url(QUrl::fromLocalFile(full))) {
    prompt_.Warn("The session info was written to " + full.toStdString() +
                 ", but no text editor could be started to show it");
  }
}

void TMainForm::FormClose() {
  if (notes_->isVisible()) notes_->close();
  if (settings_path_.empty()) return;
  try {
    WriteSettings(session_.dirs, settings_path_);
  } catch (const std::exception& e) {
    prompt_.Warn(e.what());
  }
}

void TMainForm::closeEvent(QCloseEvent* event) {
  bool leave = false;
  Guarded([&] { leave = ConfirmLeaveSession(); });
  if (!leave) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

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
