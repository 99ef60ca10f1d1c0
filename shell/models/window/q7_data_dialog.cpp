/*
 * Divides the session's networks and attribute files among the groups of a Q7 model. One set of
 * role lists serves all the tabs: the lists hold the titles of the group in shown_tab_, and
 * changing tabs stores them in step4.Edited before the next group is shown. The available lists
 * are shared by all groups and leave out what a group already holds. Since the edited settings
 * change while the dialog is open, FormActivate() keeps a copy that reject() puts back. The flag
 * filling_ keeps the signals of changes made by the code from being handled as the user's.
 */
#include "shell/models/window/q7_data_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <tuple>

#include "shell/controls/dialog_caption.h"
#include "platform/qt/window_text.h"
#include "shell/models/input_files.h"
#include "shell/models/window/dialog_buttons.h"
#include "shell/models/window/role_lists.h"
#include "shell/session/session.h"

namespace malvexa::shell {
namespace {

// An item keeps its title's bytes as the session has them.
constexpr int kTitleRole = Qt::UserRole;

// The text is only for display. Titles are compared and stored from the bytes under kTitleRole, so
// they match the session's titles whatever the conversion to display text does.
QListWidgetItem* TitleItem(const std::string& title) {
  auto* item = new QListWidgetItem(FromFileText(title));
  item->setData(kTitleRole, QByteArray::fromStdString(title));
  return item;
}

std::string TitleOf(const QListWidgetItem* item) { return item->data(kTitleRole).toByteArray().toStdString(); }

// Goes from top to bottom, so the order on screen becomes the order stored in the group.
TitleList Items(const QListWidget* list) {
  TitleList items;
  for (int k = 0; k < list->count(); ++k) items.push_back(TitleOf(list->item(k)));
  return items;
}

void Fill(QListWidget* list, const TitleList& titles) {
  list->clear();
  for (const std::string& title : titles) list->addItem(TitleItem(title));
}

bool Holds(const TitleList& titles, const std::string& title) {
  return std::find(titles.begin(), titles.end(), title) != titles.end();
}

// The rows come in ascending order. Both move functions rely on it: the front is the topmost row,
// and walking backwards removes from the bottom up.
std::vector<int> SelectedRows(const QListWidget* list) {
  std::vector<int> rows;
  for (int k = 0; k < list->count(); ++k) {
    if (list->item(k)->isSelected()) rows.push_back(k);
  }
  return rows;
}

// ">>": the selected titles to the end of the target; in the source the
// title now standing where the topmost moved one stood is selected. With
// nothing selected, every title of the source is selected instead.
void MoveOut(QListWidget* from, QListWidget* to) {
  const std::vector<int> rows = SelectedRows(from);
  if (rows.empty()) {
    for (int k = 0; k < from->count(); ++k) from->item(k)->setSelected(true);
    return;
  }
  // clone() copies the title bytes along with the text. The copies are all made before anything is
  // removed, while the row numbers still hold.
  for (int row : rows) to->addItem(from->item(row)->clone());
  // Removing from the bottom up keeps the smaller row numbers valid. takeItem() hands the item
  // over to the caller, hence the delete.
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) delete from->takeItem(*row);
  from->clearSelection();
  // With rows 1 and 3 of five moved, three titles remain and row 1 is selected, the title that
  // stood in row 2. With rows 3 and 4 moved, row 3 no longer exists, so the last one, row 2, is
  // selected.
  if (from->count() > 0) from->item(std::min(rows.front(), from->count() - 1))->setSelected(true);
}

// "<<": the selected titles to the end of the target, selected there.
void MoveBack(QListWidget* from, QListWidget* to) {
  // With nothing selected both loops are empty and nothing happens, unlike in MoveOut().
  const std::vector<int> rows = SelectedRows(from);
  for (int row : rows) {
    QListWidgetItem* copy = from->item(row)->clone();
    to->addItem(copy);
    copy->setSelected(true);
  }
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) delete from->takeItem(*row);
}

constexpr const char* kEqualMessage =
    "Number of digraphs, dyadic covariates, or attribute files must be equal for all groups";
constexpr const char* kDigraphMessage = "Number of digraphs must be at least one";
constexpr int kMaxGroups = 999;

}  // namespace

TFQ7_dsp::TFQ7_dsp(ShellWindow& window, QWidget* parent) : QDialog(parent), window_(window) {
  setObjectName(QStringLiteral("FQ7_dsp"));
  setWindowTitle(QStringLiteral("Q7 data specification"));
  setProperty("helpContext", 421);

  const auto list = [this](const char* name) { return RoleList(this, name); };
  // A ">>" above a "<<" between an available list and a role list.
  const auto buttons = [this](const char* add_name, const char* remove_name, auto add, auto remove) {
    return MoveButtons(this, add_name, remove_name, add, remove);
  };

  EGroupCount = new QSpinBox;
  EGroupCount->setObjectName(QStringLiteral("EGroupCount"));
  EGroupCount->setRange(1, kMaxGroups);
  EGroupCount->setValue(1);
  CBCovNetworks = new QComboBox;
  CBCovNetworks->setObjectName(QStringLiteral("CBCovNetworks"));
  CBCovNetworks->setMinimumWidth(180);
  tcGroups = new QTabBar;
  tcGroups->setObjectName(QStringLiteral("tcGroups"));
  tcGroups->setExpanding(false);
  tcGroups->setUsesScrollButtons(true);
  LBAvail = list("LBAvail");
  LBDigraph = list("LBDigraph");
  LBCov = list("LBCov");
  LBAvailAttribFiles = list("LBAvailAttribFiles");
  LBSelectedAttribFiles = list("LBSelectedAttribFiles");

  auto* top = new QHBoxLayout;
  auto* count_label = new QLabel(QStringLiteral("&Nr. of groups:"));
  count_label->setBuddy(EGroupCount);
  auto* cov_label = new QLabel(QStringLiteral("&Covariates for all groups:"));
  cov_label->setBuddy(CBCovNetworks);
  top->addWidget(count_label);
  top->addWidget(EGroupCount);
  top->addSpacing(24);
  top->addWidget(cov_label);
  top->addWidget(CBCovNetworks);
  top->addStretch(1);

  auto* networks = new QGroupBox(QStringLiteral("Specify network types"));
  networks->setObjectName(QStringLiteral("GBNetworks"));
  auto* network_grid = new QGridLayout(networks);
  network_grid->addLayout(Labelled("Available &network(s):", LBAvail), 0, 0, 2, 1);
  network_grid->addLayout(buttons("BADigraph", "BRDigraph", &TFQ7_dsp::BADigraphClick, &TFQ7_dsp::BRDigraphClick), 0,
                          1);
  network_grid->addLayout(Labelled("&Digraphs:", LBDigraph), 0, 2);
  network_grid->addLayout(buttons("BACov", "BRCov", &TFQ7_dsp::BACovClick, &TFQ7_dsp::BRCovClick), 1, 1);
  network_grid->addLayout(Labelled("Dyadic &covariates:", LBCov), 1, 2);

  auto* attributes = new QGroupBox(QStringLiteral("Specify actor attribute files"));
  attributes->setObjectName(QStringLiteral("GBAttributeFiles"));
  auto* attribute_grid = new QGridLayout(attributes);
  attribute_grid->addLayout(Labelled("&Available attrib. files:", LBAvailAttribFiles), 0, 0);
  attribute_grid->addLayout(
      buttons("BAAttribs", "BRAttribs", &TFQ7_dsp::BAAttribsClick, &TFQ7_dsp::BRAttribsClick), 0, 1);
  attribute_grid->addLayout(Labelled("Selected attrib. file(s):", LBSelectedAttribFiles), 0, 2);

  auto* page = new QFrame;
  page->setFrameShape(QFrame::StyledPanel);
  auto* page_layout = new QHBoxLayout(page);
  page_layout->addWidget(networks, 1);
  page_layout->addWidget(attributes, 1);

  QDialogButtonBox* box = DialogButtons(this, window_);
  connect(box, &QDialogButtonBox::accepted, this, [this] { BOKClick(); });

  connect(EGroupCount, &QSpinBox::valueChanged, this, [this] {
    if (!filling_) EGroupCountChange();
  });
  connect(tcGroups, &QTabBar::currentChanged, this, [this](int tab) {
    // The tab bar reports -1 when no tab is current, which names no group.
    if (!filling_ && tab >= 0) SelectTab(tab);
  });
  connect(CBCovNetworks, &QComboBox::currentIndexChanged, this, [this] {
    if (!filling_) CBCovNetworksChange();
  });

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addSpacing(6);
  layout->addWidget(tcGroups);
  layout->addWidget(page, 1);
  layout->addWidget(box);
  resize(760, 460);
  KeepCaptionWhole(*this);
}

int TFQ7_dsp::exec() {
  FormActivate();
  return QDialog::exec();
}

void TFQ7_dsp::FormActivate() {
  const TModelSettings& model = window_.session().step4.Edited;
  // The copies have to be taken first, because EGroupCountChange() below already resizes the
  // edited groups.
  groups_at_start_ = model.Q7Groups;
  group_count_at_start_ = model.Q7GroupCount;
  extra_file_at_start_ = model.Q7ExtraAttributeFile;

  filling_ = true;
  EGroupCount->setValue(std::clamp(model.Q7GroupCount, 1, kMaxGroups));
  filling_ = false;
  // Called directly, since the spin box was set with filling_ on and would not signal an unchanged
  // number anyway.
  EGroupCountChange();

  filling_ = true;
  CBCovNetworks->clear();
  // Entry 0 is empty and stands for no common attribute file.
  CBCovNetworks->addItem(QString());
  for (const TActorfile& file : window_.session().step1.Applied.Actorfiles) {
    CBCovNetworks->addItem(FromFileText(file.Title));
  }
  // A stored title that no longer exists gives -1 from findText(). The box then has no current
  // entry, and its text reads as empty.
  CBCovNetworks->setCurrentIndex(
      model.Q7ExtraAttributeFile.empty() ? 0 : CBCovNetworks->findText(FromFileText(model.Q7ExtraAttributeFile)));
  filling_ = false;
  // The call inside EGroupCountChange() came before the combo box was filled. Only now can the
  // file chosen for all groups be left out of the available ones.
  ResetAvailable();
}

// Q7GroupCount is not updated here; it keeps the stored number until OK. With 2 stored and 4
// chosen, the groups at indexes 2 and 3 are emptied, even if they were filled since the dialog
// opened. Lowering the number cuts groups off at once, and only reject() brings them back.
void TFQ7_dsp::EGroupCountChange() {
  TModelSettings& model = window_.session().step4.Edited;
  const int count = EGroupCount->value();
  model.Q7Groups.resize(count);
  // Groups beyond the stored count start empty each time the number changes.
  for (int g = model.Q7GroupCount; g < count; ++g) model.Q7Groups[g] = TQ7Group{};
  // Adding and removing tabs can move the current one. Without the flag, SelectTab() would store
  // the lists into a group in the middle of the rebuild.
  filling_ = true;
  while (tcGroups->count() > count) tcGroups->removeTab(tcGroups->count() - 1);
  while (tcGroups->count() < count) tcGroups->addTab(QStringLiteral("Group %1").arg(tcGroups->count() + 1));
  tcGroups->setCurrentIndex(0);
  filling_ = false;
  ShowTab(0);
  ResetAvailable();
}

// Storing comes first, because ShowTab() overwrites the lists. The available lists need no reset,
// as a change of tab does not alter which titles are in use.
void TFQ7_dsp::SelectTab(int tab) {
  StoreTab(shown_tab_);
  ShowTab(tab);
}

void TFQ7_dsp::StoreTab(int tab) {
  std::vector<TQ7Group>& groups = window_.session().step4.Edited.Q7Groups;
  // A tab without a group is ignored, so an outdated shown_tab_ cannot write past the vector.
  if (tab < 0 || tab >= static_cast<int>(groups.size())) return;
  groups[tab].Digraphs = Items(LBDigraph);
  groups[tab].Covariates = Items(LBCov);
  groups[tab].AttributeFiles = Items(LBSelectedAttribFiles);
}

void TFQ7_dsp::ShowTab(int tab) {
  const std::vector<TQ7Group>& groups = window_.session().step4.Edited.Q7Groups;
  shown_tab_ = tab;
  const TQ7Group empty;
  // Both choices are const objects that already exist, so the reference binds to one of them
  // without a copy. A tab without a group shows empty lists.
  const TQ7Group& group = tab >= 0 && tab < static_cast<int>(groups.size()) ? groups[tab] : empty;
  Fill(LBDigraph, group.Digraphs);
  Fill(LBCov, group.Covariates);
  Fill(LBSelectedAttribFiles, group.AttributeFiles);
}

// Does not store the tab being left. BOKClick() can use it because it has stored the shown lists
// beforehand.
void TFQ7_dsp::MakeTabCurrent(int tab) {
  filling_ = true;
  tcGroups->setCurrentIndex(tab);
  filling_ = false;
  ShowTab(tab);
}

void TFQ7_dsp::ResetAvailable() {
  const Session& session = window_.session();
  const std::vector<TQ7Group>& groups = session.step4.Edited.Q7Groups;
  const int tabs = std::min<int>(tcGroups->count(), static_cast<int>(groups.size()));
  // The tab shown counts with what its lists show now, stored or not, so
  // that no title is ever offered while a list holds it.
  TQ7Group shown;
  shown.Digraphs = Items(LBDigraph);
  shown.Covariates = Items(LBCov);
  shown.AttributeFiles = Items(LBSelectedAttribFiles);
  // The member pointer picks which of the three lists of a group is searched, so one loop serves
  // them all.
  const auto used = [&](const std::string& title, auto member) {
    for (int g = 0; g < tabs; ++g) {
      if (Holds((g == shown_tab_ ? shown : groups[g]).*member, title)) return true;
    }
    return false;
  };
  // Rebuilt in the session's order, which also undoes the order left by "<<", where titles go to
  // the end. A network held by some group in either role is not offered again to the others.
  LBAvail->clear();
  for (const TDatafile& network : session.step1.Applied.Networks) {
    if (!used(network.Title, &TQ7Group::Digraphs) && !used(network.Title, &TQ7Group::Covariates)) {
      LBAvail->addItem(TitleItem(network.Title));
    }
  }
  const std::string extra = ToFileText(CBCovNetworks->currentText());
  LBAvailAttribFiles->clear();
  for (const TActorfile& file : session.step1.Applied.Actorfiles) {
    if (!used(file.Title, &TQ7Group::AttributeFiles) && file.Title != extra) {
      LBAvailAttribFiles->addItem(TitleItem(file.Title));
    }
  }
}

// The moves change only the lists on screen. The group gets the result when StoreTab() runs, at a
// change of tab or at OK.
void TFQ7_dsp::BADigraphClick() { MoveOut(LBAvail, LBDigraph); }
void TFQ7_dsp::BACovClick() { MoveOut(LBAvail, LBCov); }
void TFQ7_dsp::BAAttribsClick() { MoveOut(LBAvailAttribFiles, LBSelectedAttribFiles); }
void TFQ7_dsp::BRDigraphClick() { MoveBack(LBDigraph, LBAvail); }
void TFQ7_dsp::BRCovClick() { MoveBack(LBCov, LBAvail); }
void TFQ7_dsp::BRAttribsClick() { MoveBack(LBSelectedAttribFiles, LBAvailAttribFiles); }

void TFQ7_dsp::ClearNetworkSelections() {
  for (QListWidget* box : {LBAvail, LBDigraph, LBCov}) box->clearSelection();
}

void TFQ7_dsp::ClearActorattributesSelections() {
  for (QListWidget* box : {LBAvailAttribFiles, LBSelectedAttribFiles}) box->clearSelection();
}

// Entering a list clears the selections of its whole block, so marks left in a neighbouring list
// do not linger. The event still goes on to the base class.
bool TFQ7_dsp::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    // The window coming back to the front is no entering of the list.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // Focus that returns after a popup closes is left out as well, so the selection survives it.
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
      if (watched == LBAvail || watched == LBDigraph || watched == LBCov) ClearNetworkSelections();
      if (watched == LBAvailAttribFiles || watched == LBSelectedAttribFiles) ClearActorattributesSelections();
    }
  }
  return QDialog::eventFilter(watched, event);
}

bool TFQ7_dsp::BOKClick() {
  try {
    Session& session = window_.session();
    TModelSettings& model = session.step4.Edited;
    // The lists on screen may be newer than the group they belong to, and the checks below read
    // only the stored groups.
    StoreTab(shown_tab_);
    model.Q7GroupCount = EGroupCount->value();
    model.Q7ExtraAttributeFile = ToFileText(CBCovNetworks->currentText());
    model.Q7Groups.resize(model.Q7GroupCount);

    // The spin box starts at 1, so there is always a first group.
    const TQ7Group& first = model.Q7Groups.front();
    // Testing the first group is enough, as the loop below requires the same number of digraphs in
    // all the others.
    if (first.DigraphCount() < 1) {
      window_.prompt().Warn(kDigraphMessage);
      MakeTabCurrent(0);
      return false;
    }
    for (int g = 1; g < model.Q7GroupCount; ++g) {
      const TQ7Group& group = model.Q7Groups[g];
      // Only the numbers are compared, not the titles. If the first group has 2 digraphs and the
      // third has 1, the loop stops at g = 2 and brings up that group's tab.
      if (group.DigraphCount() != first.DigraphCount() || group.CovariateCount() != first.CovariateCount() ||
          group.AttributeFileCount() != first.AttributeFileCount()) {
        window_.prompt().Warn(kEqualMessage);
        MakeTabCurrent(g);
        return false;
      }
    }
    // Reached only when all groups agree. An exception from here on is shown as a message and
    // leaves the dialog open, with the copies for reject() still in place.
    window_.Apply();
    saveinput(session);
    QDialog::accept();
    return true;
  } catch (const std::exception& e) {
    window_.prompt().Warn(e.what());
    return false;
  }
}

// QDialog also comes here for Escape and for closing the window, so those undo the edits just as
// Cancel does, including what a refused OK had already stored.
void TFQ7_dsp::reject() {
  TModelSettings& model = window_.session().step4.Edited;
  model.Q7Groups = groups_at_start_;
  model.Q7GroupCount = group_count_at_start_;
  model.Q7ExtraAttributeFile = extra_file_at_start_;
  QDialog::reject();
}

}  // namespace malvexa::shell
