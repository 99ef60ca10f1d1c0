/*
 * Lets the user set the program's directories in a form of five text boxes, with a folder tree
 * behind the browse buttons. Both dialogs work on a Directories object that belongs to the caller.
 * The form copies it into the boxes whenever it is run, and writes it back on OK after the first
 * four directories have been found to exist. While the temporary directory equals the session
 * directory it follows what is typed there, until the user makes the two differ.
 */
#include "shell/session/window/directory_dialogs.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>
#include <filesystem>

#include "shell/controls/dialog_caption.h"

namespace malvexa::shell {
namespace {

// With the error code, a path that cannot be examined counts as missing and throws nothing.
bool DirectoryExists(const QString& text) {
  std::error_code ec;
  return !text.isEmpty() && std::filesystem::is_directory(text.toStdString(), ec);
}

}  // namespace

TSelDirForm::TSelDirForm(Directories& dirs, QWidget* parent)
    : QDialog(parent), dirs_(dirs), model_(new QFileSystemModel(this)) {
  setObjectName(QStringLiteral("TSelDirForm"));
  setWindowTitle(QStringLiteral("Select directory"));
  model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  // The empty root path takes in the whole file system, so a directory on another drive can be
  // found as well.
  model_->setRootPath(QString());
  folders_ = new QTreeView(this);
  folders_->setObjectName(QStringLiteral("DirectoryListBox"));
  folders_->setModel(model_);
  // Column 0 holds the names; the size, type and date columns after it are of no use for picking a
  // folder.
  for (int column = 1; column < model_->columnCount(); ++column) folders_->hideColumn(column);
  folders_->header()->hide();
  path_ = new QLabel(this);
  path_->setObjectName(QStringLiteral("DirLabel"));
  drives_ = new QComboBox(this);
  drives_->setObjectName(QStringLiteral("DriveComboBox"));
  for (const QFileInfo& drive : QDir::drives()) drives_->addItem(QDir::toNativeSeparators(drive.absoluteFilePath()));

  auto* folders_label = new QLabel(QStringLiteral("&Folders:"), this);
  folders_label->setBuddy(folders_);
  auto* drives_label = new QLabel(QStringLiteral("Dri&ves:"), this);
  drives_label->setBuddy(drives_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(folders_label);
  layout->addWidget(path_);
  layout->addWidget(folders_, 1);
  layout->addWidget(drives_label);
  layout->addWidget(drives_);
  layout->addWidget(buttons);
  resize(420, 420);

  // The selection model comes with setModel, so this connection has to be made after it.
  connect(folders_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { path_->setText(QDir::toNativeSeparators(model_->filePath(current))); });
  // The folders are read in the background: the chosen one comes into view
  // once its directory is there.
  connect(model_, &QFileSystemModel::directoryLoaded, this, [this] { folders_->scrollTo(folders_->currentIndex()); });
  connect(drives_, &QComboBox::activated, this, [this](int index) { SetDirectory(drives_->itemText(index).toStdString()); });
  KeepCaptionWhole(*this);
}

// Moves the tree to a directory. One that the model cannot find leaves the current folder and the
// label as they were, so Choose then opens on the folder picked before.
void TSelDirForm::SetDirectory(const std::string& directory) {
  const QModelIndex index = model_->index(QString::fromStdString(directory));
  if (!index.isValid()) return;
  folders_->setCurrentIndex(index);
  folders_->scrollTo(index);
  folders_->expand(index);
  // The currentChanged handler sets the label too, but it does not run when the folder was already
  // the current one.
  path_->setText(QDir::toNativeSeparators(model_->filePath(index)));
}

std::string TSelDirForm::Directory() const { return model_->filePath(folders_->currentIndex()).toStdString(); }

// Gives no value when the user cancels, which the browse buttons take as a sign to leave their box
// alone.
std::optional<std::string> TSelDirForm::Choose(const std::string& directory) {
  SetDirectory(directory);
  if (exec() != QDialog::Accepted) return std::nullopt;
  return Directory();
}

void TSelDirForm::accept() {
  // The pick is kept in DataDir, where reject finds it again.
  dirs_.DataDir = Directory();
  QDialog::accept();
}

void TSelDirForm::reject() {
  // Puts the tree back on the stored directory, so that folders merely looked at are not
  // remembered.
  SetDirectory(dirs_.DataDir);
  QDialog::reject();
}

TDirForm::TDirForm(Directories& dirs, Prompt& prompt, QWidget* parent)
    : QDialog(parent), dirs_(dirs), prompt_(prompt) {
  setObjectName(QStringLiteral("TDirForm"));
  setWindowTitle(QStringLiteral("Directories"));
  setProperty("helpContext", 100);
  auto* group = new QGroupBox(QStringLiteral("Specify directories"), this);
  group->setObjectName(QStringLiteral("GBDirectories"));
  auto* grid = new QGridLayout(group);
  static const char* const kLabels[] = {"Directory of &session files:", "Directory of &network files:",
                                        "Directory of &actor attribute files:", "Directory of &temporary files:",
                                        "Directory of &export files:"};
  static const char* const kBoxNames[] = {"ESnsdir", "ENetdir", "EActdir", "ETmpdir", "EExpdir"};
  static const char* const kButtonNames[] = {"BSnsdir", "BNetdir", "BActdir", "BTmpdir", "BExpdir"};
  // Row k takes its label and names from place k of the three tables and puts its box into
  // boxes_[k]. The tables must therefore keep the order of the Box values with which boxes_ is
  // read elsewhere.
  for (int k = 0; k < 5; ++k) {
    auto* label = new QLabel(QString::fromLatin1(kLabels[k]), group);
    auto* edit = new QLineEdit(group);
    edit->setObjectName(QString::fromLatin1(kBoxNames[k]));
    edit->setMinimumWidth(300);
    label->setBuddy(edit);
    auto* browse = new QPushButton(QStringLiteral("..."), group);
    browse->setObjectName(QString::fromLatin1(kButtonNames[k]));
    browse->setFixedWidth(browse->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
    grid->addWidget(label, k, 0);
    grid->addWidget(edit, k, 1);
    grid->addWidget(browse, k, 2);
    boxes_[k] = edit;
    connect(browse, &QPushButton::clicked, this, [this, edit] {
      if (!choose_folder) return;
      if (const auto folder = choose_folder(edit->text().toStdString())) {
        // Sets the text as typing would, so a browsed session directory also reaches the temporary
        // box while that follows.
        edit->setText(QString::fromStdString(*folder));
      }
    });
  }
  connect(boxes_[kSessions], &QLineEdit::textChanged, this, [this](const QString& text) { SessionsChanged(text); });
  connect(boxes_[kTemporary], &QLineEdit::textChanged, this, [this] { TemporaryOrExportChanged(); });
  connect(boxes_[kExports], &QLineEdit::textChanged, this, [this] { TemporaryOrExportChanged(); });

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("BOK"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("BCancel"));
  buttons->button(QDialogButtonBox::Help)->setObjectName(QStringLiteral("BHelp"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(buttons, &QDialogButtonBox::helpRequested, this, [this] { prompt_.Inform("Help not available"); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(buttons);

  choose_folder = [this](const std::string& start) -> std::optional<std::string> {
    // Made at the first browse and kept for later ones; as a child of this dialog it is deleted
    // with it.
    if (!chooser_) chooser_ = new TSelDirForm(dirs_, this);
    return chooser_->Choose(start);
  };
  KeepCaptionWhole(*this);
}

void TDirForm::FormActivate() {
  boxes_[kSessions]->setText(QString::fromStdString(dirs_.Snsdir));
  boxes_[kNetworks]->setText(QString::fromStdString(dirs_.Netdir));
  boxes_[kActors]->setText(QString::fromStdString(dirs_.Actdir));
  boxes_[kTemporary]->setText(QString::fromStdString(dirs_.Tmpdir));
  boxes_[kExports]->setText(QString::fromStdString(dirs_.Expdir));
  // Set last, because filling the boxes above runs the change handlers, which alter follows_ on
  // the way. The stored directories decide the final value.
  follows_ = dirs_.Tmpdir == dirs_.Snsdir;
}

int TDirForm::exec() {
  // Filling at every run drops what was typed before an earlier Cancel.
  FormActivate();
  return QDialog::exec();
}

// With "/a" in both boxes, typing "/ab" here puts "/ab" into the temporary box. That box's own
// handler then finds the two equal, so follows_ stays true for the next key.
void TDirForm::SessionsChanged(const QString& text) {
  if (follows_) boxes_[kTemporary]->setText(text);
}

// A temporary directory typed differently ends the following, and typing it equal again resumes
// it. A session text that comes to match by itself does not, since SessionsChanged never sets
// follows_.
void TDirForm::TemporaryOrExportChanged() { follows_ = boxes_[kTemporary]->text() == boxes_[kSessions]->text(); }

void TDirForm::accept() {
  // The field's own words, so that the user knows which box to mend.
  static const char* const kWhat[] = {"session files", "network files", "actor attribute files", "temporary files"};
  // The four directories are checked before dirs_ is written, so a refusal leaves the old settings
  // whole and the dialog open. The export directory is not checked.
  for (Box which : {kSessions, kNetworks, kActors, kTemporary}) {
    if (!DirectoryExists(boxes_[which]->text())) {
      prompt_.Warn("The directory of " + std::string(kWhat[which]) + " does not exist: \"" +
                   boxes_[which]->text().toStdString() + "\"");
      boxes_[which]->setFocus();
      return;
    }
  }
  // An export box left empty stays empty rather than naming the root.
  const auto take = [this](Box which) {
    const std::string text = boxes_[which]->text().toStdString();
    return text.empty() ? text : WithFinalSeparator(text);
  };
  dirs_.Snsdir = take(kSessions);
  dirs_.Netdir = take(kNetworks);
  dirs_.Actdir = take(kActors);
  dirs_.Tmpdir = take(kTemporary);
  dirs_.Expdir = take(kExports);
  // Browsing left the folder picked last in DataDir; the session directory replaces it before
  // dirs_ goes to cddatadir.
  dirs_.DataDir = dirs_.Snsdir;
  try {
    cddatadir(dirs_, prompt_);
  } catch (const std::exception& e) {
    // The new directories are already stored, so a failure here is reported and the dialog still
    // closes as accepted.
    prompt_.Warn(e.what());
  }
  QDialog::accept();
}

}  // namespace malvexa::shell
