// The main window's menus: building them, the per-file items of the Files
// menu, and the items that are not session commands (notes, directories,
// home page, about box, exports, saving transformed files).
#include "shell/app/main_window_parts.h"

namespace malvexa::shell {
using namespace main_window_parts;

void TMainForm::BuildMenus() {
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
  connect(windows, &QAction::toggled, this, [this](bool on) { windows_builds_ = on; });

  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  help->setObjectName(QStringLiteral("Help1"));
  item(help, "&Contents", "C1", [this] { prompt_.Inform(kHelpNotAvailable); });
  item(help, "&Topic Search", "T1", [this] { prompt_.Inform(kHelpNotAvailable); });
  item(help, "&How to Use Help", "N3", [this] { prompt_.Inform(kHelpNotAvailable); });
  item(help, "Malvexa &Home Page", "HomePage1", [this] { HomePageClick(); });
  item(help, "&About...", "A1", [this] { A1Click(); });
}

void TMainForm::RebuildFileMenus() {
  const DataStepCopy& data = session_.step1.Applied;
  for (QMenu* menu : {view_networkfile_menu_, view_actorfile_menu_, save_networkfile_menu_, save_actorfile_menu_,
                      popup_networkfile_menu_, popup_actorfile_menu_}) {
    // An item may be the one whose handler applied the data step: it goes
    // once its signal has returned.
    for (QAction* action : menu->actions()) {
      menu->removeAction(action);
      action->deleteLater();
    }
  }
  for (int k = 0; k < data.NetworkCount(); ++k) {
    const TDatafile& network = data.Networks[k];
    connect(save_networkfile_menu_->addAction(Q("Save " + FileNamePart(network.FileName) + " as...")),
            &QAction::triggered, this, [this, k] { Guarded([&] { saveNetworkfileClick(k); }); });
    for (QMenu* menu : {view_networkfile_menu_, popup_networkfile_menu_}) {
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
  for (QMenu* menu : {view_networkfile_menu_, save_networkfile_menu_, popup_networkfile_menu_}) {
    menu->setEnabled(data.NetworkCount() > 0);
  }
  for (QMenu* menu : {view_actorfile_menu_, save_actorfile_menu_, popup_actorfile_menu_}) {
    menu->setEnabled(data.ActorfileCount() > 0);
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

void TMainForm::ExportClick(ExportKind kind) { ExportSession(*this, kind); }

void TMainForm::SaveTransformedFile(bool network, int index) {
  if (!AskApplyBeforeFileCommand()) return;
  const DataStepCopy& data = session_.step1.Applied;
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

}  // namespace malvexa::shell
