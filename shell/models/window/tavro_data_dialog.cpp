/*
 * Lets the user sort the session's networks and actor attribute files into the roles of a Tavro
 * project, then initialises that project. The list widgets hold the working state: FormActivate
 * fills them from the session, and the arrow buttons pass items between them through Move.
 * Networks and attribute files form two separate families of lists, and entering a list clears the
 * selections of its own family. BOKClick checks the lists, writes them to the edited model
 * settings, applies and saves them, copies the existing project files and runs tavro01. A failed
 * check comes before any storing.
 */
#include "shell/models/window/tavro_data_dialog.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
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
#include <filesystem>
#include <system_error>
#include <string>
#include <tuple>
#include <vector>

#include "shell/controls/dialog_caption.h"
#include "platform/qt/window_text.h"
#include "platform/text_file.h"
#include "shell/models/input_files.h"
#include "shell/models/program_reports.h"
#include "shell/models/project_hold.h"
#include "shell/models/run_outcome.h"
#include "shell/models/tavro_project_copies.h"
#include "shell/models/window/dialog_buttons.h"
#include "shell/models/window/role_lists.h"
#include "shell/session/shell_helpers.h"
#include "shell/session/transformed_copies.h"
#include "shell/session/window/busy_guard.h"

namespace malvexa::shell {
namespace {

// For display only: what is stored or compared comes from the bytes under kTitleRole, since text
// turned into a QString may not turn back into the same bytes.
QString Q(const std::string& text) { return FromFileText(text); }

// An item keeps its title's bytes as the session has them, so that a title
// that is no valid UTF-8 is stored back unchanged.
constexpr int kTitleRole = Qt::UserRole;

// The item has no parent yet; the list it is added to takes ownership. clone() copies the data
// under kTitleRole too, so an item moved between lists keeps its original bytes.
QListWidgetItem* TitleItem(const std::string& title) {
  auto* item = new QListWidgetItem(Q(title));
  item->setData(kTitleRole, QByteArray::fromStdString(title));
  return item;
}

// Titles come back in the order of the list, which is how the sequence of the dependent networks
// reaches the model settings.
TitleList Items(const QListWidget* list) {
  TitleList items;
  for (int k = 0; k < list->count(); ++k) items.push_back(list->item(k)->data(kTitleRole).toByteArray().toStdString());
  return items;
}

// Compares the stored bytes rather than the shown text, because two different titles with invalid
// UTF-8 could look the same on screen.
bool Contains(const QListWidget* list, const QByteArray& title) {
  for (int k = 0; k < list->count(); ++k) {
    if (list->item(k)->data(kTitleRole).toByteArray() == title) return true;
  }
  return false;
}

constexpr const char* kNoDigraphMessage =
    "Please choose the dependent network: move its observations into \"Dep. networks in seq. order\".";

constexpr const char* kMultipleMessage =
    "Number of changing dyadic covariates must be a multiple of\nthe number of digraphs in seq. order minus one";

}  // namespace

// Builds the widgets and their connections but loads no data; the lists stay empty until
// FormActivate runs.
TFTavro_dsp::TFTavro_dsp(ShellWindow& window, QWidget* parent) : QDialog(parent), window_(window) {
  setObjectName(QStringLiteral("FTavro_dsp"));
  setWindowTitle(QStringLiteral("TAVRO data specification"));
  setProperty("helpContext", 431);

  // RoleList installs this dialog as event filter on each list, which is what brings their focus
  // events to eventFilter. SGNames and eAbout are made without it, so typing a name leaves the
  // selections in the lists alone.
  const auto list = [this](const char* name) { return RoleList(this, name); };
  // A ">>" above a "<<" between an available list and a role list.
  const auto buttons = [this](const char* add_name, const char* remove_name, auto add, auto remove) {
    return MoveButtons(this, add_name, remove_name, add, remove);
  };

  LBAvail = list("LBAvail");
  LBDigraph = list("LBDigraph");
  eAbout = new QLineEdit;
  eAbout->setObjectName(QStringLiteral("eAbout"));
  LBCov = list("LBCov");
  lbChCov = list("lbChCov");
  // The grid is created with one row and never shrinks below that; with no name to enter it is
  // disabled instead of empty.
  SGNames = new QTableWidget(1, 1);
  SGNames->setObjectName(QStringLiteral("SGNames"));
  SGNames->horizontalHeader()->hide();
  SGNames->verticalHeader()->hide();
  SGNames->horizontalHeader()->setStretchLastSection(true);
  SGNames->setEditTriggers(QAbstractItemView::AllEditTriggers);
  SGNames->setSelectionMode(QAbstractItemView::SingleSelection);
  LBAvailAttribFiles = list("LBAvailAttribFiles");
  LBDep = list("LBDep");
  LBNonVary = list("LBNonVary");
  LBVary = list("LBVary");
  LBTimesFile = list("LBTimesFile");
  // Room for about two lines of text is enough, as BSTimeFileClick lets at most one file in.
  LBTimesFile->setMaximumHeight(LBTimesFile->fontMetrics().height() * 2 + 8);

  // Networks: the available list on the left, the roles on the right.
  auto* networks = new QGroupBox;
  networks->setObjectName(QStringLiteral("GBNetworks"));
  auto* network_grid = new QGridLayout(networks);
  network_grid->addLayout(Labelled("Available &network(s):", LBAvail), 0, 0, 3, 1);
  network_grid->addLayout(buttons("BADigraph", "BRDigraph", &TFTavro_dsp::BADigraphClick, &TFTavro_dsp::BRDigraphClick),
                          0, 1);
  auto* digraphs = Labelled("&Dep. networks in seq. order", LBDigraph);
  auto* name_row = new QHBoxLayout;
  auto* name_label = new QLabel(QStringLiteral("&Name:"));
  name_label->setBuddy(eAbout);
  name_row->addWidget(name_label);
  name_row->addWidget(eAbout, 1);
  digraphs->addLayout(name_row);
  network_grid->addLayout(digraphs, 0, 2);
  network_grid->addLayout(buttons("BACov", "BRCov", &TFTavro_dsp::BACovClick, &TFTavro_dsp::BRCovClick), 1, 1);
  network_grid->addLayout(Labelled("&Constant dyadic covariates", LBCov), 1, 2);
  network_grid->addLayout(buttons("BSChCov", "BRChCov", &TFTavro_dsp::BSChCovClick, &TFTavro_dsp::BRChCovClick), 2, 1);
  auto* changing = new QHBoxLayout;
  changing->addLayout(Labelled("&Changing dyadic covariates", lbChCov), 3);
  changing->addLayout(Labelled("Na&mes:", SGNames), 2);
  network_grid->addLayout(changing, 2, 2);
  network_grid->setColumnStretch(0, 2);
  network_grid->setColumnStretch(2, 3);

  // Actor attribute files, laid out the same way.
  auto* attributes = new QGroupBox;
  attributes->setObjectName(QStringLiteral("GBAttributeFiles"));
  auto* attribute_grid = new QGridLayout(attributes);
  attribute_grid->addLayout(Labelled("&Available attrib. files:", LBAvailAttribFiles), 0, 0, 4, 1);
  attribute_grid->addLayout(buttons("BSDep", "BDDep", &TFTavro_dsp::BSDepClick, &TFTavro_dsp::BDDepClick), 0, 1);
  attribute_grid->addLayout(Labelled("&Dependent variables:", LBDep), 0, 2);
  attribute_grid->addLayout(
      buttons("BSNonVary", "BDNonVary", &TFTavro_dsp::BSNonVaryClick, &TFTavro_dsp::BDNonVaryClick), 1, 1);
  attribute_grid->addLayout(Labelled("&Constant covariates:", LBNonVary), 1, 2);
  attribute_grid->addLayout(buttons("BSVary", "BDVary", &TFTavro_dsp::BSVaryClick, &TFTavro_dsp::BDVaryClick), 2, 1);
  attribute_grid->addLayout(Labelled("Changing covariates:", LBVary), 2, 2);
  attribute_grid->addLayout(
      buttons("BSTimeFile", "BDTimeFile", &TFTavro_dsp::BSTimeFileClick, &TFTavro_dsp::BDTimeFileClick), 3, 1);
  attribute_grid->addLayout(Labelled("&File with times of \ncomposition  change:", LBTimesFile), 3, 2);
  attribute_grid->setColumnStretch(0, 2);
  attribute_grid->setColumnStretch(2, 3);

  QDialogButtonBox* box = DialogButtons(this, window_);
  connect(box, &QDialogButtonBox::accepted, this, [this] { BOKClick(); });

  auto* groups = new QHBoxLayout;
  groups->addWidget(networks, 1);
  groups->addWidget(attributes, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(groups, 1);
  layout->addWidget(box);
  resize(980, 560);
  KeepCaptionWhole(*this);
}

// Reloads from the session at each opening, so moves left over from a cancelled round do not show
// up again.
int TFTavro_dsp::exec() {
  FormActivate();
  return QDialog::exec();
}

// Loads in a fixed order: the available lists in full, then the roles as clones of their items,
// then the used titles taken out of the available lists, and last the name rows, which depend on
// the counts in the role lists.
void TFTavro_dsp::FormActivate() {
  const TStep1& data = window_.session().step1;
  const TModelSettings& model = window_.session().step4.Edited;
  for (QListWidget* box : {LBAvail, LBDigraph, LBCov, lbChCov, LBAvailAttribFiles, LBDep, LBNonVary, LBVary,
                           LBTimesFile}) {
    box->clear();
  }

  // The roles show each title as the data step spells it; a title the data
  // step no longer has is left out.
  for (const TDatafile& network : data.Applied.Networks) LBAvail->addItem(TitleItem(network.Title));
  const auto fill_networks = [&](QListWidget* box, const TitleList& titles) {
    for (const std::string& title : titles) {
      const int index = data.NetworkIndex(title);
      // NetworkIndex counts from 1 and gives less than 1 for an unknown title. Row index - 1 is
      // the right item only while LBAvail still holds every network in the order of
      // data.Applied.Networks, so nothing may be removed from or sorted in LBAvail before the
      // roles are filled.
      if (index >= 1) box->addItem(LBAvail->item(index - 1)->clone());
    }
  };
  fill_networks(LBDigraph, model.TavroDigraphs);
  fill_networks(LBCov, model.TavroDyadicCovariates);
  fill_networks(lbChCov, model.TavroChangingCovariates);

  eAbout->setText(Q(model.TavroDigraphName));

  // The stored names go in first, whatever their number; UpdateNamesGrid at the end cuts or
  // extends the rows to fit the lists. With 3 stored names, 3 dependent networks and 4 changing
  // covariates, two rows remain and the third name is dropped.
  const int names = static_cast<int>(model.TavroCovariateNames.size());
  SGNames->clearContents();
  SGNames->setRowCount(std::max(names, 1));
  for (int row = 0; row < names; ++row) SGNames->setItem(row, 0, new QTableWidgetItem(Q(model.TavroCovariateNames[row])));
  SGNames->setEnabled(names > 0);
  SGNames->setShowGrid(names > 0);

  for (const TActorfile& file : data.Applied.Actorfiles) LBAvailAttribFiles->addItem(TitleItem(file.Title));
  const auto fill_files = [&](QListWidget* box, const TitleList& titles) {
    for (const std::string& title : titles) {
      const int index = data.ActorfileIndex(title);
      // Same rule as for the networks: the row matches the index only as long as
      // LBAvailAttribFiles is complete.
      if (index >= 1) box->addItem(LBAvailAttribFiles->item(index - 1)->clone());
    }
  };
  fill_files(LBDep, model.TavroDependentFiles);
  fill_files(LBNonVary, model.TavroConstantFiles);
  fill_files(LBVary, model.TavroChangingFiles);
  // An empty title means that no composition file is chosen, so it is not looked up.
  if (!model.TavroCompositionFile.empty()) fill_files(LBTimesFile, {model.TavroCompositionFile});

  // Runs from the last row to the first, so that deleting a row does not shift those still to be
  // checked. takeItem hands the item over to the caller, hence the delete.
  const auto remove_used = [](QListWidget* available, std::initializer_list<const QListWidget*> roles) {
    for (int k = available->count() - 1; k >= 0; --k) {
      const QByteArray title = available->item(k)->data(kTitleRole).toByteArray();
      if (std::any_of(roles.begin(), roles.end(), [&](const QListWidget* role) { return Contains(role, title); })) {
        delete available->takeItem(k);
      }
    }
  };
  remove_used(LBAvail, {LBDigraph, LBCov, lbChCov});
  remove_used(LBAvailAttribFiles, {LBDep, LBNonVary, LBVary, LBTimesFile});

  // Must come after the role lists are filled, since it counts their items; it also sets the final
  // enabled state of the grid.
  UpdateNamesGrid();
}

// ---- moving titles ------------------------------------------------------------

void TFTavro_dsp::Move(QListWidget* from, QListWidget* to) {
  // The rows are collected from top to bottom, so the moved titles keep their relative order.
  // selectedItems() does not promise that order.
  std::vector<int> rows;
  for (int k = 0; k < from->count(); ++k) {
    if (from->item(k)->isSelected()) rows.push_back(k);
  }
  const int first_new = to->count();
  for (int row : rows) to->addItem(from->item(row)->clone());
  // Taken out from the bottom up: with rows 1 and 3 selected, removing row 1 first would turn row
  // 3 into row 2 and the wrong title would go.
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) delete from->takeItem(*row);
  // The target is entered: its family is deselected, then the moved
  // titles are selected.
  to->setFocus(Qt::OtherFocusReason);
  // Done explicitly although setFocus can lead here through eventFilter: a list that already has
  // the focus gets no new FocusIn event. It must precede the selecting below, which it would
  // otherwise undo.
  ClearFamilyOf(to);
  for (int k = first_new; k < to->count(); ++k) to->item(k)->setSelected(true);
}

// The handlers that change LBDigraph or lbChCov also call UpdateNamesGrid, because the number of
// name rows is worked out from those two counts. The other moves do not affect it.
void TFTavro_dsp::BADigraphClick() {
  Move(LBAvail, LBDigraph);
  UpdateNamesGrid();
}
void TFTavro_dsp::BRDigraphClick() {
  Move(LBDigraph, LBAvail);
  UpdateNamesGrid();
}
void TFTavro_dsp::BACovClick() { Move(LBAvail, LBCov); }
void TFTavro_dsp::BRCovClick() { Move(LBCov, LBAvail); }
void TFTavro_dsp::BSChCovClick() {
  Move(LBAvail, lbChCov);
  UpdateNamesGrid();
}
void TFTavro_dsp::BRChCovClick() {
  Move(lbChCov, LBAvail);
  UpdateNamesGrid();
}
void TFTavro_dsp::BSDepClick() { Move(LBAvailAttribFiles, LBDep); }
void TFTavro_dsp::BDDepClick() { Move(LBDep, LBAvailAttribFiles); }
void TFTavro_dsp::BSNonVaryClick() { Move(LBAvailAttribFiles, LBNonVary); }
void TFTavro_dsp::BDNonVaryClick() { Move(LBNonVary, LBAvailAttribFiles); }
void TFTavro_dsp::BSVaryClick() { Move(LBAvailAttribFiles, LBVary); }
void TFTavro_dsp::BDVaryClick() { Move(LBVary, LBAvailAttribFiles); }

void TFTavro_dsp::BSTimeFileClick() {
  // With a file already present, or with none or several selected, the click does nothing and
  // gives no message. BOKClick relies on this limit when it stores just the first title of the
  // list.
  if (LBTimesFile->count() == 0 && LBAvailAttribFiles->selectedItems().size() == 1) {
    Move(LBAvailAttribFiles, LBTimesFile);
  }
}
void TFTavro_dsp::BDTimeFileClick() { Move(LBTimesFile, LBAvailAttribFiles); }

void TFTavro_dsp::ClearNetworkSelections() {
  for (QListWidget* box : {LBAvail, LBDigraph, LBCov, lbChCov}) box->clearSelection();
}

void TFTavro_dsp::ClearActorattributesSelections() {
  for (QListWidget* box : {LBAvailAttribFiles, LBDep, LBNonVary, LBVary, LBTimesFile}) box->clearSelection();
}

// Watches the focus without consuming it: the event goes on to the base class and the list still
// handles it. As the focus arrives before the mouse press is handled, a click first clears the
// family and then selects the clicked title. Pressing an arrow button focuses no list, so the
// selection is still there for Move.
bool TFTavro_dsp::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    // The window coming back to the front is no entering of the list.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // Without this exception, switching to another window and back, or closing a popup, would lose
    // the user's selection.
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
      ClearFamilyOf(watched);
    }
  }
  return QDialog::eventFilter(watched, event);
}

// The two families are independent: entering a network list leaves the selections among the
// attribute files as they are. An object outside both families is ignored.
void TFTavro_dsp::ClearFamilyOf(const QObject* list) {
  if (list == LBAvail || list == LBDigraph || list == LBCov || list == lbChCov) {
    ClearNetworkSelections();
  } else if (list == LBAvailAttribFiles || list == LBDep || list == LBNonVary || list == LBVary ||
             list == LBTimesFile) {
    ClearActorattributesSelections();
  }
}

void TFTavro_dsp::UpdateNamesGrid() {
  const int d = LBDigraph->count();
  const int c = lbChCov->count();
  // Each changing covariate needs one network per period, and d networks span d - 1 periods: 3
  // networks and 4 covariate files give 4 / 2 = 2 names. With fewer than 2 networks there is no
  // period, and the test also avoids dividing by zero. An uneven count such as 5 / 2 is rounded
  // down to 2 here and refused later by BOKClick.
  const int k = d >= 2 ? c / (d - 1) : 0;
  SGNames->setEnabled(k > 0);
  SGNames->setShowGrid(k > 0);
  // Blanking matters for row 0 when k is 0: that row survives as the placeholder, and its old name
  // would otherwise come back when the grid is enabled again. Names in rows beyond k are lost as
  // soon as the count drops, even if the networks are moved back afterwards.
  for (int row = k; row < SGNames->rowCount(); ++row) {
    if (QTableWidgetItem* cell = SGNames->item(row, 0)) cell->setText(QString());
  }
  SGNames->setRowCount(std::max(k, 1));
}

// ---- OK ------------------------------------------------------------------------

bool TFTavro_dsp::CheckRoleNetworks(const Session& session) {
  constexpr std::string_view kNotInitialised = "the project is not initialised";
  std::vector<std::string> titles = Items(LBDigraph);
  // The dependent networks come first in the list, so the first one found in the data step sets
  // the number of actors that the later networks are compared with.
  for (const auto& more : {Items(LBCov), Items(lbChCov)}) titles.insert(titles.end(), more.begin(), more.end());
  std::string first_title;
  std::string first_file;
  int first_actors = 0;
  for (const std::string& title : titles) {
    const int index = session.step1.NetworkIndex(title);
    // A title the applied data no longer has is passed over without a message.
    if (index < 1) continue;
    const std::string& file = session.step1.Applied.Networks[static_cast<std::size_t>(index - 1)].FileName;
    int actors = 0;
    try {
      actors = CheckNetworkFile(file, kNotInitialised);
    } catch (const ShellError& error) {
      // A ShellError is reported here with its own text; another kind of exception passes on to
      // the handler in BOKClick.
      window_.prompt().Warn(error.what());
      return false;
    }
    if (first_title.empty()) {
      first_title = title;
      first_file = file;
      first_actors = actors;
    } else if (actors != first_actors) {
      window_.prompt().Warn("The networks of a project are observed on the same actors, but the network \"" +
                            first_title + "\" (file " + first_file + ") has " + std::to_string(first_actors) +
                            " actors and \"" + title + "\" (file " + file + ") " + std::to_string(actors) + "; " +
                            std::string(kNotInitialised) + ".");
      return false;
    }
  }
  return true;
}

// Builds one message from several sources, in this order: exit code and its meaning, the program's
// error output, the error found in the report, the kept copies and the place of the report. The
// message is shown first, and the report is opened once it has been dismissed.
void TFTavro_dsp::ReportFailure(const Session& session, const std::string& project, const ProgramResult& result,
                                const KeptProjectFiles& kept) {
  const std::string report = platform::ResolveFileName(saveoutput(session));
  std::string text;
  // With no report on disk the text stays empty, and the parts below that mention or open the
  // report are skipped.
  if (platform::FileExists(report)) platform::ReadFileBytes(report, text);
  const ReportError error = FindReportError(text);
  std::string message = "The data specification failed: tavro01 could not initialise the project " + project +
                        " (exit code " + std::to_string(result.exit_code);
  const std::string meaning = ExitCodeMeaning("tavro01", result.exit_code);
  message += meaning.empty() ? ")." : ": " + meaning + ").";
  // The program's own words. Its fatal stop ("An error occurred: ...") is
  // said with the detail the report gives before it, once.
  const std::string words =
      ProgramWords(error.message.empty() ? result.error_output : WithoutStopLines(result.error_output));
  if (!words.empty()) message += "\n\n" + WithUserFileNames(session, words);
  if (!error.message.empty()) message += "\n\n" + WithUserFileNames(session, error.message);
  // The copies the program's words name already are not named again.
  KeptProjectFiles unsaid;
  for (std::size_t k = 0; k < kept.copies.size(); ++k) {
    // Matches by file name without the folder, so a copy counts as named however the program wrote
    // its path.
    if (words.find(std::filesystem::path(kept.copies[k]).filename().string()) != std::string::npos) continue;
    unsaid.copies.push_back(kept.copies[k]);
    unsaid.originals.push_back(kept.originals[k]);
  }
  if (!unsaid.copies.empty()) {
    message += "\n\nThe project's files as they were before are kept as " + KeptCopiesText(unsaid) + ".";
  }
  if (!text.empty()) {
    message += "\n\nThe report " + report + " is shown on the Results page" +
               (error.line >= 0 ? std::string(" at the error.") : std::string("."));
  }
  window_.prompt().Warn(message);
  // A negative line means that no error position was found; the report then opens at its top.
  if (!text.empty()) window_.ShowReportAt(report, std::max(error.line, 0));
}

// Proceeds in stages: checks on the lists, check of the network files, storing and applying,
// copying the project files, running tavro01. A return of false before the storing leaves the
// settings unchanged. A refused hold or an exception later on also keeps the dialog open, but the
// roles already stored stay stored.
bool TFTavro_dsp::BOKClick() {
  try {
    // A name still being typed counts.
    SGNames->setCurrentItem(nullptr);

    const int d = LBDigraph->count();
    const int c = lbChCov->count();
    // tavro01 cannot make a project without the dependent network.
    if (d == 0) {
      window_.prompt().Warn(kNoDigraphMessage);
      return false;
    }
    // The changing covariates must divide evenly over the d - 1 periods: with 3 networks, 4 files
    // pass and 5 are refused because 5 % 2 is 1. A single network is exempt, as d - 1 would be a
    // division by zero.
    if (d != 1 && c % (d - 1) != 0) {
      window_.prompt().Warn(kMultipleMessage);
      return false;
    }
    // Both checks come before anything is stored, so that a refused OK
    // leaves the edited copy as it was.
    TitleList names;
    // The grid is enabled just when at least one name is needed, so the blank placeholder row is
    // not demanded. When it is disabled, names stays empty and replaces any names stored earlier.
    if (SGNames->isEnabledTo(this)) {
      for (int row = 0; row < SGNames->rowCount(); ++row) {
        const QTableWidgetItem* cell = SGNames->item(row, 0);
        // A cell that was never filled has no item; it counts as an empty name and is refused
        // below.
        names.push_back(cell ? ToFileText(cell->text()) : std::string());
      }
      if (std::any_of(names.begin(), names.end(), [](const std::string& name) { return name.empty(); })) {
        const int n = static_cast<int>(names.size());
        window_.prompt().Warn(n == 1 ? std::string("Please enter the name of the changing dyadic covariate")
                                     : "Please enter the names of all " + std::to_string(n) +
                                           " changing dyadic covariates");
        return false;
      }
    }

    Session& session = window_.session();
    if (!CheckRoleNetworks(session)) return false;
    TModelSettings& model = session.step4.Edited;
    // From here on the edited settings change. The order of the dependent networks is kept as
    // shown in the list, since it is their sequence in time.
    model.TavroDigraphs = Items(LBDigraph);
    model.TavroDigraphName = ToFileText(eAbout->text());
    model.TavroDyadicCovariates = Items(LBCov);
    model.TavroChangingCovariates = Items(lbChCov);
    model.TavroCovariateNames = names;
    model.TavroDependentFiles = Items(LBDep);
    model.TavroConstantFiles = Items(LBNonVary);
    model.TavroChangingFiles = Items(LBVary);
    model.TavroCompositionFile = LBTimesFile->count() > 0 ? Items(LBTimesFile).front() : std::string();

    // Applying and saving come before tavro01 starts, because the program is given just the
    // project name and the data folder and has to find the roles on disk.
    window_.Apply();
    saveinput(session);

    const std::string project = ProjectName(session.SessionFile);
    // tavro01 replaces the project's model definition, simulation
    // specification and report: the user's model, estimates and reports
    // are kept as copies first, while no program writes them.
    KeptProjectFiles kept;
    {
      // The hold covers the copying and ends with this block, before tavro01 is started. If it is
      // refused, the program is not run, so the project files are not replaced without a copy.
      const ProjectHold hold(session.dirs, project);
      if (!hold.held()) {
        window_.prompt().Warn("The project " + project + " was not initialised again: " + hold.refusal());
        return false;
      }
      kept = KeepProjectFiles(session.dirs, project);
    }
    ProgramResult result;
    {
      BusyGuard wait(nullptr);  // the hourglass only: the dialog stays as it is
      result = window_.programs().Run(ProgramPath(session.dirs, "tavro01"), {project}, session.dirs.DataDir);
    }
    // Worded before a failure can settle the copies; it is shown only after a successful run.
    const std::string kept_line = KeptProjectFilesLine(project, kept);
    std::error_code ignored;
    if (!result.started()) {
      // Nothing was replaced: the copies would only be clutter.
      if (kept.made_now) {
        // Limited to copies made in this round, so that those from an earlier run survive. An
        // error while removing is ignored, as the message about the failed start matters more.
        for (const std::string& copy : kept.copies) std::filesystem::remove(copy, ignored);
      }
      window_.prompt().Warn(result.message);
    } else if (result.exit_code != 0) {
      // tavro01 keeps what it did not replace itself: copies that repeat
      // its own would only pile up, and the message names what its report
      // names.
      if (const ProjectHold hold(session.dirs, project); hold.held()) SettleCopiesAfterFailure(session.dirs, project, kept);
      // The second hold, taken after the program has ended, protects the settling of the copies.
      // If it is refused, the copies simply stay, and the failure is reported either way.
      ReportFailure(session, project, result, kept);
    } else {
      // After a successful run the user is told about kept copies and notices, separated by a
      // blank line when there are both; with neither, no message appears.
      std::string told = kept_line;
      const std::string notices = RunNoticesMessage("tavro01", result);
      if (!notices.empty()) told += (told.empty() ? "" : "\n\n") + WithUserFileNames(session, notices);
      if (!told.empty()) window_.prompt().Inform(told);
    }
    // The dialog also closes when tavro01 did not start or failed: the roles are stored and
    // applied by then, and the user has had the message.
    accept();
    return true;
  } catch (const std::exception& e) {
    // BOKClick is called from a button's signal, and Qt does not support exceptions passing
    // through its event handling, so failures such as one while saving end here as a message and
    // the dialog stays open.
    window_.prompt().Warn(e.what());
    return false;
  }
}

}  // namespace malvexa::shell
