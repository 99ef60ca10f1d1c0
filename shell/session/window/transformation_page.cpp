/*
 * Shows two file grids, an attribute list and a missing-value box, and ties them to the session's
 * step2. Selections go from the widgets into step2 through TakeSelection, and the edited values
 * come back through ShowEdited. Filling the widgets and correcting the box send the same signals
 * as a user's action, so filling_ and resetting_box_ make the handlers return early meanwhile. The
 * dialogs behind the buttons read and write step2 themselves, which is why the selection is taken
 * before one opens.
 */
#include "shell/session/window/transformation_page.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "platform/qt/window_text.h"
#include "shell/session/session.h"
#include "shell/session/shell_helpers.h"
#include "shell/session/window/filling_guard.h"

namespace malvexa::shell {
namespace {

template <typename Action>
void Guarded(Prompt& prompt, Action action) {
  try {
    action();
  } catch (const std::exception& e) {
    // The failure ends here because Qt does not support exceptions leaving a slot. What the action
    // did before it threw stays done.
    prompt.Warn(e.what());
  }
}

QTableWidget* NewFileGrid(QWidget* parent, const char* name, QAbstractItemView::SelectionMode mode) {
  auto* grid = new QTableWidget(0, 2, parent);
  grid->setObjectName(name);
  grid->horizontalHeader()->hide();
  grid->verticalHeader()->hide();
  grid->horizontalHeader()->setStretchLastSection(true);
  // Whole rows must be selected, because selectedRows, on which SelectedRows relies, reports a row
  // only when it is selected in all columns.
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(mode);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setWordWrap(false);
  return grid;
}

QPushButton* NewButton(QWidget* parent, const char* name, const char* caption) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setObjectName(name);
  return button;
}

// Rows of (title, file name without directory); the cells' texts change in
// place, so that the grid's selection stays.
template <typename File>
void FillFileGrid(QTableWidget* grid, const std::vector<File>& files, int count) {
  // count must not exceed files.size(), as the rows index files directly; ShowEdited passes the
  // smaller of two counts. Shrinking the grid drops the surplus rows together with their
  // selection.
  grid->setRowCount(count);
  for (int row = 0; row < count; ++row) {
    const QString texts[] = {FromFileText(files[row].Title),
                             QString::fromStdString(FileNamePart(files[row].FileName))};
    for (int column = 0; column < 2; ++column) {
      QTableWidgetItem* item = grid->item(row, column);
      // A newly added row has no items until they are set; the grid then owns them.
      if (item == nullptr) {
        grid->setItem(row, column, new QTableWidgetItem(texts[column]));
      } else if (item->text() != texts[column]) {
        item->setText(texts[column]);
      }
    }
  }
  grid->resizeColumnToContents(0);
  // Leaves a gap two digits wide between the title and the file name.
  grid->setColumnWidth(0, grid->columnWidth(0) + grid->fontMetrics().horizontalAdvance(QStringLiteral("00")));
}

// As a grid of the platform always has a current row: the first when none
// is selected.
void KeepOneRowSelected(QTableWidget* grid) {
  // Needed after filling, since a grid that was empty or lost its selected rows has no selection.
  // Selecting sends itemSelectionChanged, so callers should have filling_ set.
  if (grid->rowCount() > 0 && grid->selectionModel()->selectedRows().isEmpty()) {
    grid->setCurrentCell(0, 0);
    grid->selectRow(0);
  }
}

// Selected rows of a grid, 1-based, top row first.
std::vector<int> SelectedRows(const QTableWidget* grid) {
  std::vector<int> rows;
  // Qt promises no order for selected rows. Sorting makes front() the topmost one, which callers
  // use as the selected file; model rows count from 0, the step's from 1.
  for (const QModelIndex& index : grid->selectionModel()->selectedRows()) rows.push_back(index.row() + 1);
  std::sort(rows.begin(), rows.end());
  return rows;
}

}  // namespace

TransformationPage::TransformationPage(ShellWindow& window, QWidget* parent) : QWidget(parent), window_(window) {
  networks_ = NewFileGrid(this, "SGNetworks2", QAbstractItemView::ContiguousSelection);
  symmetry_ = NewButton(this, "BSymmTrans", "&Symmetry transf...");
  symmetry_->setToolTip(QStringLiteral("Symmetry transformations"));
  recode_networks_button_ = NewButton(this, "BRecodeN", "&Recode...");
  network_missings_ = NewButton(this, "BNetMissings", "&Missing values...");

  actor_files_ = NewFileGrid(this, "SGActFiles2", QAbstractItemView::SingleSelection);
  attributes_ = new QListWidget(this);
  attributes_->setObjectName("LBAttrib");
  attributes_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  recode_attributes_button_ = NewButton(this, "BRecodeA", "&Recode...");
  actor_missing_ = new QLineEdit(this);
  actor_missing_->setObjectName("EActorMissing");
  auto* missing_label = new QLabel(QStringLiteral("M&issing value:"), this);
  missing_label->setObjectName("LActorMissing");
  missing_label->setBuddy(actor_missing_);

  auto* network_group = new QGroupBox(QStringLiteral("Network(s)"), this);
  network_group->setObjectName("GBNetworks2");
  auto* network_buttons = new QVBoxLayout;
  network_buttons->addWidget(symmetry_);
  network_buttons->addWidget(recode_networks_button_);
  network_buttons->addWidget(network_missings_);
  network_buttons->addStretch(1);
  auto* network_layout = new QHBoxLayout(network_group);
  network_layout->addWidget(networks_, 1);
  network_layout->addLayout(network_buttons);

  auto* actor_group = new QGroupBox(QStringLiteral("Actor attributes"), this);
  actor_group->setObjectName("GBActors2");
  auto* actor_controls = new QVBoxLayout;
  actor_controls->addWidget(recode_attributes_button_);
  actor_controls->addSpacing(12);
  actor_controls->addWidget(missing_label);
  actor_controls->addWidget(actor_missing_);
  actor_controls->addStretch(1);
  auto* actor_layout = new QHBoxLayout(actor_group);
  actor_layout->addWidget(actor_files_, 3);
  actor_layout->addWidget(attributes_, 2);
  actor_layout->addLayout(actor_controls);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(network_group, 1);
  layout->addWidget(actor_group, 1);

  // Created once as children of the page and opened again for later clicks, so each opening has to
  // reload its dialog through Activate.
  recode_networks_ = new Tst2rec(window_, this);
  recode_attributes_ = new Tst2RecAct(window_, this);
  missings_dialog_ = new TMissings(window_, this);
  symmetry_dialog_ = new Tst2SymmTr(window_, this);

  // Connected after the widgets are built, so setting them up does not reach the handlers. Both
  // grids share one handler, because it takes over and redraws the whole page.
  connect(networks_, &QTableWidget::itemSelectionChanged, this, [this] { SGNetworks2Click(); });
  connect(actor_files_, &QTableWidget::itemSelectionChanged, this, [this] { SGNetworks2Click(); });
  connect(attributes_, &QListWidget::itemSelectionChanged, this, [this] { LBAttribClick(); });
  // The current row can move while the selection stays, for instance with Ctrl and an arrow key,
  // so both signals are needed to keep FocusedAttribute up to date.
  connect(attributes_, &QListWidget::currentRowChanged, this, [this] { LBAttribClick(); });
  connect(actor_missing_, &QLineEdit::textChanged, this, [this] { EActorMissingChange(); });
  // textChanged comes with each change of the text, editingFinished on Enter or loss of focus;
  // only the latter rejects an unfinished number such as "-".
  connect(actor_missing_, &QLineEdit::editingFinished, this, [this] { EActorMissingExit(); });
  connect(symmetry_, &QPushButton::clicked, this, [this] { BSymmTransClick(); });
  connect(recode_networks_button_, &QPushButton::clicked, this, [this] { BRecodeNClick(); });
  connect(network_missings_, &QPushButton::clicked, this, [this] { BNetMissingsClick(); });
  connect(recode_attributes_button_, &QPushButton::clicked, this, [this] { BRecodeAClick(); });
}

void TransformationPage::ShowEdited() {
  // Held until the function returns, so the signals sent by the filling below do not start the
  // handlers, which would call this function again.
  FillingGuard filling(filling_);
  Session& session = window_.session();
  const TStep2& step = session.step2;
  const DataStepCopy& data = session.step1.Applied;

  // A row needs both its file data and its transformation entries. With three networks in data and
  // two in Edited, two rows are shown.
  const int network_count = std::min(step.Edited.NetworkCount(), data.NetworkCount());
  FillFileGrid(networks_, data.Networks, network_count);
  KeepOneRowSelected(networks_);
  symmetry_->setEnabled(network_count > 0);
  recode_networks_button_->setEnabled(network_count > 0);
  network_missings_->setEnabled(network_count > 0);

  const int file_count = std::min(step.Edited.ActorfileCount(), data.ActorfileCount());
  FillFileGrid(actor_files_, data.Actorfiles, file_count);
  // The list is rebuilt on each call, also after a click in the networks grid, so its earlier
  // selection is gone and the first attribute is chosen below.
  attributes_->clear();
  if (file_count > 0) {
    KeepOneRowSelected(actor_files_);
    // front() needs a selected row, which the call above ensures because file_count is above 0.
    // The number counts from 1, hence the file - 1 in the lookups.
    const int file = SelectedRows(actor_files_).front();
    // Only the attributes that have transformation entries can be transformed.
    const int attribute_count =
        std::min(static_cast<int>(data.Actorfiles[file - 1].Attributes.size()),
                 static_cast<int>(step.Edited.AttributeTransformations[file - 1].size()));
    for (int a = 0; a < attribute_count; ++a) {
      attributes_->addItem(FromFileText(data.Actorfiles[file - 1].Attributes[a].Name));
    }
    if (attribute_count > 0) {
      attributes_->setCurrentRow(0);
      attributes_->item(0)->setSelected(true);
    }
  }
  const bool attributes_shown = attributes_->count() > 0;
  recode_attributes_button_->setEnabled(attributes_shown);
  actor_missing_->setEnabled(attributes_shown);
  // Must come after the lists are filled and before the missing value is read, or the step would
  // answer for the previous selection.
  TakeSelection();
  // Assigned by hand because EActorMissingChange, which otherwise keeps it up to date, returns at
  // once while filling_ is set.
  accepted_missing_ = attributes_shown ? QString::fromStdString(step.GetAttributeMissings()) : QString();
  actor_missing_->setText(accepted_missing_);
}

void TransformationPage::TakeEdits() {
  // First, so that the box is checked against the stored value of the attributes selected now.
  TakeSelection();
  EActorMissingExit();
}

void TransformationPage::TakeSelection() {
  TStep2& step = window_.session().step2;
  step.SelectedNetworkRows = SelectedRows(networks_);
  const std::vector<int> files = SelectedRows(actor_files_);
  // Without a selected file the number falls back to 1, so the step holds 1 even when the grid is
  // empty.
  step.SelectedActorfile = files.empty() ? 1 : files.front();
  step.SelectedAttributes.clear();
  for (int row = 0; row < attributes_->count(); ++row) {
    if (attributes_->item(row)->isSelected()) step.SelectedAttributes.push_back(row + 1);
  }
  // Qt reports -1 when there is no current row; -1 + 1 = 0 is raised to 1, keeping the number
  // 1-based.
  step.FocusedAttribute = std::max(1, attributes_->currentRow() + 1);
}

void TransformationPage::SGNetworks2Click() {
  if (filling_) return;
  Guarded(window_.prompt(), [&] {
    TakeSelection();
    // FillFileGrid changes cells in place, so the rows just clicked stay selected through this
    // redraw, while the attribute list follows the selected file.
    ShowEdited();
  });
}

void TransformationPage::LBAttribClick() {
  if (filling_) return;
  Guarded(window_.prompt(), [&] {
    TakeSelection();
    // A click moves the focus before the selection: until the focused
    // attribute is selected, the box still belongs to the old selection.
    const QListWidgetItem* focused = attributes_->currentItem();
    if (focused == nullptr || !focused->isSelected()) return;
    // No guard is set here, so a differing text runs EActorMissingChange as if it had been typed:
    // the focused attribute's value is handed to the step for the selection, and Apply is enabled
    // if that changes a selected attribute.
    actor_missing_->setText(QString::fromStdString(window_.session().step2.GetAttributeMissings()));
  });
}

std::vector<std::string> TransformationPage::SelectedAttributeMissings() const {
  const TStep2& step = window_.session().step2;
  std::vector<std::string> missings;
  for (int attribute : step.SelectedAttributes) {
    // The strings are copied, so a list taken before an edit keeps the old values and can be
    // compared with one taken afterwards. That works only while the selection stays the same in
    // between.
    missings.push_back(step.Edited.Attribute(step.SelectedActorfile, attribute).Missings);
  }
  return missings;
}

void TransformationPage::EActorMissingChange() {
  if (filling_ || resetting_box_) return;
  Guarded(window_.prompt(), [&] {
    const QString typed = actor_missing_->text();
    // An empty box changes nothing, so that a new value can be typed.
    if (typed.isEmpty()) {
      // Remembered as accepted, so a bad first keystroke returns to the empty box and not to the
      // value deleted before.
      accepted_missing_ = typed;
      return;
    }
    // Read before the box is rewritten, because setText moves the caret to the end.
    const int caret = actor_missing_->cursorPosition();
    QString pointed = typed;
    pointed.replace(QLatin1Char(','), QLatin1Char('.'));
    const std::string text = pointed.toStdString();
    if (IsFloatAny(text)) {
      TStep2& step = window_.session().step2;
      const std::vector<std::string> before = SelectedAttributeMissings();
      step.TakeAttributeMissingText(text);
      // Apply follows any selected attribute's change, also one that took
      // the focused attribute's value when the list was clicked.
      if (SelectedAttributeMissings() != before) window_.EnableApply();
    } else if (!IsNumberBeingTyped(text)) {
      // A keystroke that no number can follow is undone.
      SetMissingBox(accepted_missing_, caret - 1);
      return;
    }
    // A number being typed ("-", ".") stays in the box and is checked when
    // the user leaves it.
    accepted_missing_ = pointed;
    // "1,5" was already stored as "1.5" above; this brings the box into line, and the caret fits
    // because the length is unchanged.
    if (typed != pointed) SetMissingBox(pointed, caret);
  });
}

void TransformationPage::EActorMissingExit() {
  if (filling_ || resetting_box_) return;
  Guarded(window_.prompt(), [&] {
    QString pointed = actor_missing_->text();
    pointed.replace(QLatin1Char(','), QLatin1Char('.'));
    // An empty box is left alone: the stored value stays and no message appears.
    if (pointed.isEmpty() || IsFloatAny(pointed.toStdString())) return;
    const std::string stored = window_.session().step2.GetAttributeMissings();
    // The box shows what is stored before the box tells why, so that the
    // focus the message box takes finds nothing left to check.
    SetMissingBox(QString::fromStdString(stored), static_cast<int>(stored.size()));
    window_.prompt().Warn("Missing value: '" + pointed.toStdString() + "' is not a number; the missing value " +
                          (stored.empty() ? std::string("stays empty.") : "stays " + stored + "."));
  });
}

void TransformationPage::SetMissingBox(const QString& text, int caret) {
  FillingGuard resetting(resetting_box_);
  // The caller may pass accepted_missing_ itself, as the undo of a keystroke does; assigning a
  // QString to itself changes nothing.
  accepted_missing_ = text;
  if (actor_missing_->text() != text) actor_missing_->setText(text);
  // The clamp covers an undo with the caret at the start, where caret - 1 is -1, and a restored
  // text shorter than the typed one.
  actor_missing_->setCursorPosition(std::clamp(caret, 0, static_cast<int>(text.size())));
}

// A template because the dialogs have no common base that declares Activate.
template <typename Dialog>
void TransformationPage::OpenModal(Dialog& dialog) {
  Guarded(window_.prompt(), [&] {
    // The order matters: the dialog's Activate reads the step for the rows selected there, so the
    // page's selection has to be written first.
    TakeSelection();
    dialog.Activate();
    // Returns when the dialog closes. The result is not needed, since the OK handlers store and
    // enable Apply themselves. The list dialogs report a failed Activate on their own and still
    // open; a failure in the symmetry dialog's Activate ends in this Guarded before exec.
    dialog.exec();
  });
}

void TransformationPage::BRecodeNClick() { OpenModal(*recode_networks_); }

void TransformationPage::BRecodeAClick() { OpenModal(*recode_attributes_); }

void TransformationPage::BNetMissingsClick() { OpenModal(*missings_dialog_); }

void TransformationPage::BSymmTransClick() { OpenModal(*symmetry_dialog_); }

}  // namespace malvexa::shell
