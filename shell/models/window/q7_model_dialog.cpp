/*
 * Builds and runs a tabbed dialog for editing the covariate table of the model step's edited copy.
 * That table is the shared state: showing a page fills its controls from the table, and leaving
 * the page writes them back, so later pages can offer what earlier ones selected. Controls carry
 * the address of their table item, either as data on a list entry or as a list of addresses kept
 * per grid. A page must be stored before another is shown. The estimation options are the
 * exception, as they go from model to spin boxes on opening and back on OK.
 */
#include "shell/models/window/q7_model_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidgetItem>
#include <QVBoxLayout>

#include <climits>
#include <exception>
#include <string>

#include "shell/controls/dialog_caption.h"
#include "platform/qt/window_text.h"
#include "shell/controls/sort_grid.h"
#include "shell/models/window/dialog_buttons.h"
#include "shell/session/session.h"
#include "shell/session/shell_helpers.h"

namespace malvexa::shell {
namespace {

QString Q(const std::string& text) { return FromFileText(text); }

// Roles from Qt::UserRole upwards are free for application data. An entry carries either a table
// row and position or a pair code, so storing doesn't depend on the order or text of the entries.
constexpr int kRowRole = Qt::UserRole;
constexpr int kPositionRole = Qt::UserRole + 1;
constexpr int kPairRole = Qt::UserRole + 2;

constexpr int kCheckWidth = 18;
constexpr int kNameWidth = 173;
constexpr int kAdvancedNameWidth = 168;
constexpr int kValueWidth = 172;
constexpr int kPairWidth = 30;
constexpr int kGridRowHeight = 18;

// Passing the list to the constructor appends the entry and gives the list ownership, so clear()
// also deletes it. The check state must be set even when unchecked, because Qt draws no check box
// for an item without one.
QListWidgetItem* CheckEntry(QListWidget* list, const QString& text, bool checked) {
  auto* entry = new QListWidgetItem(text, list);
  entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
  entry->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  return entry;
}

bool Checked(const QListWidgetItem* entry) { return entry->checkState() == Qt::Checked; }

// The pair codes of a multivariate row: the codes of its checked columns.
std::string CheckedCodes(const TSortGrid* grid, int row) {
  // Columns 0 and 1 are the row's own check box and its name, so pairs start at column 2. With "1
  // - 2" and "2 - 3" checked the result is "1223".
  std::string codes;
  for (int col = 2; col < grid->ColCount(); ++col) {
    if (!grid->GetChecked(col, row)) continue;
    const QString header = grid->Cells(col, 0);
    // Takes the characters at offsets 0 and 4, so "1 - 2" gives "12". This relies on single-digit
    // numbers and on the exact header format written by FillAdvanced.
    if (header.size() >= 5) codes += header.left(1).toStdString() + header.mid(4, 1).toStdString();
  }
  return codes;
}

// Whether a pair code stands in the combinations as one of its codes (at
// an odd position counted from 1, so that "12" is not found in "3124").
bool HoldsCode(const std::string& combinations, const std::string& code) {
  // Writing the bound as at + 1 < size keeps an empty string from wrapping below zero and skips a
  // lone last character.
  for (std::size_t at = 0; at + 1 < combinations.size(); at += 2) {
    if (combinations.compare(at, 2, code) == 0) return true;
  }
  return false;
}

TSortGrid* NewGrid(Prompt& prompt, const char* name) {
  auto* grid = new TSortGrid(prompt);
  grid->setObjectName(QString::fromLatin1(name));
  grid->SetDefaultRowHeight(kGridRowHeight);
  // One header row and one row below it, the smallest size the fill methods also keep when there
  // is nothing to list.
  grid->SetRowCount(2);
  return grid;
}

QListWidget* NewCheckList(const char* name) {
  auto* list = new QListWidget;
  list->setObjectName(QString::fromLatin1(name));
  return list;
}

// The buddy makes the caption's & shortcut move the focus to the control. The layout is returned
// without a parent; the caller's addLayout takes it over, and the widgets get their parent from
// there.
QVBoxLayout* Labelled(const QString& caption, QWidget* control) {
  auto* column = new QVBoxLayout;
  auto* label = new QLabel(caption);
  label->setBuddy(control);
  column->addWidget(label);
  column->addWidget(control, 1);
  return column;
}

// The index order sender, receiver, density, reciprocity is shared by the name tables, the list
// and grid arrays and the list argument of SelectionItems. Reordering one of them means reordering
// them all.
const char* const kEffectCaptions[4] = {"&Sender", "&Receiver", "&Density", "&Reciprocity"};

}  // namespace

// The tab index is passed on as the page number, so the order of the addTab calls must agree with
// the page constants used in StorePage and ShowPage. A tab inserted in between shifts the pages
// after it.
TFQ7_msp::TFQ7_msp(ShellWindow& window, QWidget* parent) : QDialog(parent), window_(window) {
  setObjectName(QStringLiteral("FQ7_msp"));
  setWindowTitle(QStringLiteral("Q7 model specification"));
  setProperty("helpContext", 421);
  Prompt& prompt = window_.prompt();

  pcModelSpecification = new QTabWidget;
  pcModelSpecification->setObjectName(QStringLiteral("pcModelSpecification"));

  // Covariate selection.
  const char* const select_names[4] = {"clSenderSelect", "clReceiverSelect", "clDensitySelect", "clReciprocitySelect"};
  for (int k = 0; k < 4; ++k) select_lists_[k] = NewCheckList(select_names[k]);
  clKappaSelect = NewCheckList("clKappaSelect");
  clTauSelect = NewCheckList("clTauSelect");
  auto* selection = new QWidget;
  auto* selection_grid = new QGridLayout(selection);
  selection_grid->addLayout(Labelled(QStringLiteral("&Density"), select_lists_[2]), 0, 0);
  selection_grid->addLayout(Labelled(QStringLiteral("&Reciprocity"), select_lists_[3]), 0, 1);
  selection_grid->addLayout(Labelled(QStringLiteral("&Kappa"), clKappaSelect), 0, 2);
  selection_grid->addLayout(Labelled(QStringLiteral("&Sender"), select_lists_[0]), 1, 0);
  selection_grid->addLayout(Labelled(QStringLiteral("&Receiver"), select_lists_[1]), 1, 1);
  selection_grid->addLayout(Labelled(QStringLiteral("&Tau"), clTauSelect), 1, 2);
  pcModelSpecification->addTab(selection, QStringLiteral("&Covariate selection"));

  // Random effects.
  const char* const random_names[4] = {"clSenderRandom", "clReceiverRandom", "clDensityRandom", "clReciprocityRandom"};
  for (int k = 0; k < 4; ++k) random_lists_[k] = NewCheckList(random_names[k]);
  auto* random = new QWidget;
  auto* random_grid = new QGridLayout(random);
  for (int k : {2, 3, 0, 1}) {
    // Turns the effect index into a cell of a two by two layout: density (2) goes to 0,
    // reciprocity (3) to 1, sender (0) to 2 and receiver (1) to 3. Receiver thus lands in row 3 /
    // 2 = 1, column 3 % 2 = 1.
    const int at = k == 2 ? 0 : k == 3 ? 1 : k == 0 ? 2 : 3;
    random_grid->addLayout(Labelled(QString::fromLatin1(kEffectCaptions[k]), random_lists_[k]), at / 2, at % 2);
  }
  pcModelSpecification->addTab(random, QStringLiteral("Random effects"));

  // Separate estimates, fixed values and start values: four grids each.
  const auto four_grids = [&](std::array<TSortGrid*, 4>& grids, const char* const names[4], const char* above,
                              const char* page_caption) {
    auto* page = new QWidget;
    auto* grid_layout = new QGridLayout(page);
    for (int k : {2, 3, 0, 1}) {
      grids[k] = NewGrid(prompt, names[k]);
      // A group box has no buddy control here, so the shortcut mark is taken out of the caption.
      auto* box = new QGroupBox(QString::fromLatin1(kEffectCaptions[k]).remove(QLatin1Char('&')));
      auto* column = new QVBoxLayout(box);
      if (above != nullptr) column->addWidget(new QLabel(QString::fromLatin1(above)));
      column->addWidget(grids[k], 1);
      const int at = k == 2 ? 0 : k == 3 ? 1 : k == 0 ? 2 : 3;
      grid_layout->addWidget(box, at / 2, at % 2);
    }
    pcModelSpecification->addTab(page, QString::fromLatin1(page_caption));
  };
  const char* const separate_names[4] = {"sgSenderSeparate", "sgReceiverSeparate", "sgDensitySeparate",
                                         "sgReciprocitySeparate"};
  four_grids(separate_grids_, separate_names, "Networks:", "Separate estimates");

  // Advanced multivariate model.
  sgKappaAdvanced = NewGrid(prompt, "sgKappaAdvanced");
  sgTauAdvanced = NewGrid(prompt, "sgTauAdvanced");
  auto* advanced = new QWidget;
  auto* advanced_layout = new QGridLayout(advanced);
  advanced_layout->addWidget(new QLabel(QStringLiteral("Network combinations:")), 0, 1);
  auto* kappa_label = new QLabel(QStringLiteral("&Covariates for kappa"));
  kappa_label->setBuddy(sgKappaAdvanced);
  auto* tau_label = new QLabel(QStringLiteral("&Covariates for tau"));
  tau_label->setBuddy(sgTauAdvanced);
  advanced_layout->addWidget(kappa_label, 1, 0, Qt::AlignTop);
  advanced_layout->addWidget(sgKappaAdvanced, 1, 1);
  advanced_layout->addWidget(tau_label, 2, 0, Qt::AlignTop);
  advanced_layout->addWidget(sgTauAdvanced, 2, 1);
  advanced_layout->setColumnStretch(1, 1);
  pcModelSpecification->addTab(advanced, QStringLiteral("Advanced multivariate model"));

  // Options.
  const auto spin = [](const char* name, int minimum, int maximum) {
    auto* box = new QSpinBox;
    box->setObjectName(QString::fromLatin1(name));
    // The explicit range matters because a QSpinBox stops at 99 by default and setValue clamps
    // silently. A stored value outside the range would be shown clamped, and OK would write the
    // clamped number back.
    box->setRange(minimum, maximum);
    box->setMinimumWidth(110);
    return box;
  };
  SEestMethod = spin("SEestMethod", 0, 99);
  SENrBatches = spin("SENrBatches", 0, INT_MAX);
  SEBatch = spin("SEBatch", 0, INT_MAX);
  SEBurnIn = spin("SEBurnIn", 0, INT_MAX);
  SESimulation = spin("SESimulation", 0, INT_MAX);
  SEInterval = spin("SEInterval", 0, INT_MAX);
  auto* options = new QWidget;
  auto* form = new QFormLayout(options);
  form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
  form->addRow(QStringLiteral("&Estimation method:"), SEestMethod);
  form->addRow(QStringLiteral("Number of Batches:"), SENrBatches);
  form->addRow(QStringLiteral("Batch Size:"), SEBatch);
  form->addRow(QStringLiteral("Number of Burn-in Iterations:"), SEBurnIn);
  form->addRow(QStringLiteral("Size of Simulation Sample:"), SESimulation);
  form->addRow(QStringLiteral("Interval:"), SEInterval);
  pcModelSpecification->addTab(options, QStringLiteral("Options"));

  const char* const fixed_names[4] = {"sgSenderFixed", "sgReceiverFixed", "sgDensityFixed", "sgReciprocityFixed"};
  // Called only now because tabs are appended in call order, and these two pages stand after the
  // options.
  four_grids(fixed_grids_, fixed_names, nullptr, "Fixed parameter values");
  const char* const start_names[4] = {"sgSenderStart", "sgReceiverStart", "sgDensityStart", "sgReciprocityStart"};
  four_grids(start_grids_, start_names, nullptr, "Start values");

  // Check boxes: every cell but the names on the separate and advanced
  // grids; the first column on the value grids, whose values are edited.
  for (TSortGrid* grid : {separate_grids_[0], separate_grids_[1], separate_grids_[2], separate_grids_[3],
                          sgKappaAdvanced, sgTauAdvanced}) {
    grid->OnGetCellFormat = [](int col, int, TFormatOptions&, bool& check_box) { check_box = col != 1; };
  }
  for (auto* grids : {&fixed_grids_, &start_grids_}) {
    for (TSortGrid* grid : *grids) {
      grid->SetEditing(true);
      // The value column opens its editor as soon as a cell of it becomes
      // current, so that a value is typed without a further click.
      connect(grid, &QTableWidget::currentCellChanged, this, [grid](int row, int col) {
        // Filling a grid can move its current cell as well, so no editor is opened during an
        // update or while the rows are hidden.
        if (col == 2 && row >= 0 && !grid->NowUpdating() && !grid->HideRows()) {
          if (QTableWidgetItem* cell = grid->item(row, col)) grid->editItem(cell);
        }
      });
      grid->OnGetCellFormat = [](int col, int, TFormatOptions&, bool& check_box) { check_box = col == 0; };
      grid->OnCellValidate = [this](int col, int, const QString& old_value, QString& new_value, bool& valid) {
        // Names are read-only: refusing each edit in column 1 keeps them while the grid as a whole
        // is editable.
        if (col == 1) {
          valid = false;
        } else if (col == 2 && new_value != old_value) {
          try {
            StrToFloatAny(new_value.toStdString());
          } catch (const std::exception&) {
            window_.prompt().Warn("Fixed parameter must be a real value");
            valid = false;
          }
        }
      };
    }
  }

  // Connected after the tabs were added, since QTabWidget already emits currentChanged for the
  // first one, before any page has been filled.
  connect(pcModelSpecification, &QTabWidget::currentChanged, this, [this](int page) {
    if (filling_ || page == shown_page_) return;
    if (!SelectPage(page)) {
      // The tab bar has already moved when the signal arrives, so a refused change has to be moved
      // back. The flag keeps that move from being handled as another page change.
      filling_ = true;
      pcModelSpecification->setCurrentIndex(shown_page_);
      filling_ = false;
    }
  });

  QDialogButtonBox* box = DialogButtons(this, window_);
  // BOKClick calls accept() itself once everything is stored, so a failed check leaves the dialog
  // open.
  connect(box, &QDialogButtonBox::accepted, this, [this] { BOKClick(); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pcModelSpecification, 1);
  layout->addWidget(box);
  resize(1000, 600);
  KeepCaptionWhole(*this);
}

// The fill runs on each opening, so a dialog object that is shown again starts from the current
// edited copy rather than from its old controls.
int TFQ7_msp::exec() {
  FormActivate();
  return QDialog::exec();
}

tCovMat& TFQ7_msp::Table() { return window_.session().step4.Edited.Q7Covariates; }
// The row counts from 0 but the position from 1, so {4, 3} is element 2 of row 4. Code that
// indexes Table() directly has to subtract the 1 itself.
tCovItem& TFQ7_msp::Item(ItemAt at) { return Table().at(at.first).at(at.second - 1); }

void TFQ7_msp::FormActivate() {
  // The counts come first because the fill methods derive their row ranges from them.
  counts_ = BuildCovItems(window_.session(), false);
  const TModelSettings& model = window_.session().step4.Edited;
  SEestMethod->setValue(model.Q7Method);
  SENrBatches->setValue(model.Q7Batches);
  SEBatch->setValue(model.Q7BatchSize);
  SEBurnIn->setValue(model.Q7BurnIn);
  SESimulation->setValue(model.Q7SampleSize);
  SEInterval->setValue(model.Q7Interval);
  // If the dialog was last left on another page, an unguarded tab change would store that page's
  // old controls into the table. ShowPage is then called directly, as the handler does nothing
  // while the flag is set.
  filling_ = true;
  pcModelSpecification->setCurrentIndex(kSelection);
  filling_ = false;
  ShowPage(kSelection);
}

// Stores the page being left before the new one is filled, because the new page reads the table.
// On false the shown page and its controls stay as they are. The guarded setCurrentIndex matters
// when the call doesn't come from a click on a tab.
bool TFQ7_msp::SelectPage(int page) {
  if (!StorePage(shown_page_)) return false;
  filling_ = true;
  pcModelSpecification->setCurrentIndex(page);
  filling_ = false;
  ShowPage(page);
  return true;
}

// Returns false when the selections fail their check, which keeps the user on the page. The fixed
// and start value pages skip that check, and the options page falls to the default, since its spin
// boxes keep their values until BOKClick reads them.
bool TFQ7_msp::StorePage(int page) {
  switch (page) {
    case kSelection: StoreSelection(); break;
    case kRandom: StoreRandom(); break;
    case kSeparate: StoreSeparate(); break;
    case kAdvanced: StoreAdvanced(); break;
    case kFixed: StoreValues(kQ7Fixed); return true;
    case kStart: StoreValues(kQ7Start); return true;
    default: return true;
  }
  // The check reads the table, not the controls, so it has to follow the store. A refused page has
  // therefore already been written to the edited copy.
  return CheckSelections(Table(), window_.prompt());
}

// Refills the page on each visit, because its rows depend on selections and kinds that another
// page may have changed. The page number set here tells the next SelectPage or BOKClick what to
// store.
void TFQ7_msp::ShowPage(int page) {
  shown_page_ = page;
  switch (page) {
    case kSelection: FillSelection(); break;
    case kRandom: FillRandom(); break;
    case kSeparate: FillSeparate(); break;
    case kAdvanced: FillAdvanced(); break;
    case kFixed: FillValues(kQ7Fixed); break;
    case kStart: FillValues(kQ7Start); break;
    default: break;
  }
}

// Lists the table items behind one effect, with attribute rows before dyadic rows. Sender uses
// position 1, receiver 2, density 3 and 4, reciprocity 5; dyadic rows join only density (position
// 3) and reciprocity. With two attributes and one dyadic covariate, density gives {0,3}, {0,4},
// {1,3}, {1,4}, {2,3} and sender gives {0,1}, {1,1}.
std::vector<TFQ7_msp::ItemAt> TFQ7_msp::SelectionItems(int list, bool selected_only) {
  std::vector<ItemAt> items;
  const auto add = [&](int row, int position) {
    if (!selected_only || Item({row, position}).Selected == 1) items.push_back({row, position});
  };
  const int attributes = counts_.AttributeRowCount;
  const int dyadic_end = attributes + counts_.DyadicRowCount;
  for (int r = 0; r < attributes; ++r) {
    if (list == 2) {
      add(r, 3);
      add(r, 4);
    } else {
      add(r, list == 0 ? 1 : list == 1 ? 2 : 5);
    }
  }
  if (list >= 2) {
    for (int r = attributes; r < dyadic_end; ++r) add(r, list == 2 ? 3 : 5);
  }
  return items;
}

// ---- covariate selection -------------------------------------------------------

void TFQ7_msp::FillSelection() {
  for (int k = 0; k < 4; ++k) {
    QListWidget* list = select_lists_[k];
    list->clear();
    // Unselected items are listed too, since this is the page where they get selected. The later
    // pages ask for selected ones only.
    for (ItemAt at : SelectionItems(k, false)) {
      QListWidgetItem* entry = CheckEntry(list, Q(Item(at).Name), Item(at).Selected == 1);
      entry->setData(kRowRole, at.first);
      entry->setData(kPositionRole, at.second);
    }
  }
  // Digraph rows follow the attribute and dyadic rows in the table, so digraph k stands at
  // first_digraph + k - 1.
  const int first_digraph = counts_.AttributeRowCount + counts_.DyadicRowCount;
  const int digraphs = counts_.DigraphRowCount;
  for (auto [list, position] : {std::pair{clKappaSelect, 3}, std::pair{clTauSelect, 5}}) {
    list->clear();
    for (int k = 1; k <= digraphs; ++k) {
      // Starting at k + 1 gives each unordered pair once: three digraphs make 1-2, 1-3 and 2-3.
      // The numbers in the text keep pairs apart when digraphs have equal names.
      for (int m = k + 1; m <= digraphs; ++m) {
        const QString text = QStringLiteral("%1(%2) - %3(%4)")
                                 .arg(Q(Table()[first_digraph + k - 1][0].Name))
                                 .arg(k)
                                 .arg(Q(Table()[first_digraph + m - 1][0].Name))
                                 .arg(m);
        QListWidgetItem* entry = CheckEntry(list, text, Q7PairChecked(Table(), counts_, position, k, m));
        // Packs the pair into one number that StoreSelection splits again with / 10 and % 10: pair
        // 2 and 3 becomes 23. The split needs m to be a single digit.
        entry->setData(kPairRole, k * 10 + m);
      }
    }
  }
}

// Writes unchecked entries as well, so clearing a box takes effect in the table. The pairs for
// kappa go to position 3 and those for tau to position 5, matching FillSelection.
void TFQ7_msp::StoreSelection() {
  for (QListWidget* list : select_lists_) {
    for (int e = 0; e < list->count(); ++e) {
      const QListWidgetItem* entry = list->item(e);
      Item({entry->data(kRowRole).toInt(), entry->data(kPositionRole).toInt()}).Selected = Checked(entry) ? 1 : 0;
    }
  }
  for (auto [list, position] : {std::pair{clKappaSelect, 3}, std::pair{clTauSelect, 5}}) {
    for (int e = 0; e < list->count(); ++e) {
      const QListWidgetItem* entry = list->item(e);
      const int pair = entry->data(kPairRole).toInt();
      StoreQ7Pair(Table(), counts_, position, pair / 10, pair % 10, Checked(entry));
    }
  }
}

// ---- random effects ---------------------------------------------------------------

void TFQ7_msp::FillRandom() {
  // The group count is read from the applied copy, while the items shown come from the edited one.
  // The digraph count is tested too, because the extra entries address the first digraph row,
  // which must exist.
  const bool digraph_row = window_.session().step4.Applied.Q7GroupCount > 0 && counts_.DigraphRowCount > 0;
  const int first_digraph = counts_.AttributeRowCount + counts_.DyadicRowCount;
  for (int k = 0; k < 4; ++k) {
    QListWidget* list = random_lists_[k];
    list->clear();
    std::vector<ItemAt> items = SelectionItems(k, true);
    // Density and reciprocity offer their attribute entries only.
    if (k >= 2) std::erase_if(items, [&](ItemAt at) { return at.first >= counts_.AttributeRowCount; });
    for (ItemAt at : items) {
      const int kind = Item(at).Kind;
      // An item can be random alone or random together with separate estimates, and both kinds
      // show as checked.
      QListWidgetItem* entry = CheckEntry(list, Q(Item(at).Name), kind == kQ7Random || kind == kQ7RandomSeparate);
      entry->setData(kRowRole, at.first);
      entry->setData(kPositionRole, at.second);
    }
    if (k >= 2 && digraph_row) {
      // Both extra entries use the first digraph row, at the position for density (3) or
      // reciprocity (5). They carry the same address data as the others, so StoreRandom needs no
      // special case for them.
      const ItemAt at{first_digraph, k == 2 ? 3 : 5};
      QListWidgetItem* entry =
          CheckEntry(list, k == 2 ? QStringLiteral("mu") : QStringLiteral("rho"), Item(at).Kind == kQ7Random);
      entry->setData(kRowRole, at.first);
      entry->setData(kPositionRole, at.second);
    }
  }
}

void TFQ7_msp::StoreRandom() {
  for (QListWidget* list : random_lists_) {
    for (int e = 0; e < list->count(); ++e) {
      const QListWidgetItem* entry = list->item(e);
      StoreQ7Random(Item({entry->data(kRowRole).toInt(), entry->data(kPositionRole).toInt()}), Checked(entry));
    }
  }
}

// ---- separate estimates ------------------------------------------------------------

void TFQ7_msp::FillSeparate() {
  const int digraphs = counts_.DigraphRowCount;
  for (int k = 0; k < 4; ++k) {
    TSortGrid* grid = separate_grids_[k];
    // Remembers which item each grid row shows: element r belongs to grid row r + 1, below the
    // header. StoreSeparate relies on this list, so it must be renewed together with the rows.
    std::vector<ItemAt>& rows = grid_items_[grid];
    rows = SelectionItems(k, true);
    grid->BeginUpdate();
    grid->SetRowCount(static_cast<int>(rows.size()) + 1);
    grid->SetColCount(digraphs + 2);
    grid->SetColWidths(0, kCheckWidth);
    grid->SetColWidths(1, kNameWidth);
    for (int j = 1; j <= digraphs; ++j) {
      grid->SetCells(j + 1, 0, QString::number(j));
      grid->SetColWidths(j + 1, kCheckWidth);
    }
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
      const tCovItem& item = Item(rows[r]);
      const bool separate = item.Kind == kQ7Separate || item.Kind == kQ7RandomSeparate;
      grid->SetCells(1, r + 1, Q(item.Name));
      grid->SetChecked(0, r + 1, separate);
      // Every grid clears the digraph columns of a row without separate
      // estimates, so that no former text shows.
      for (int j = 1; j <= digraphs; ++j) {
        // The value is a string of digraph digits, and digraph j has column j + 1. With separate
        // estimates and the value "13", columns 2 and 4 are checked.
        grid->SetChecked(j + 1, r + 1, separate && item.Value.find(static_cast<char>('0' + j)) != std::string::npos);
      }
    }
    // An empty list keeps one blank row below the header and is hidden. The hidden state also
    // tells StoreSeparate to skip the grid.
    if (rows.empty()) grid->SetRowCount(2);
    grid->SetHideRows(rows.empty());
    grid->EndUpdate();
  }
}

void TFQ7_msp::StoreSeparate() {
  for (TSortGrid* grid : separate_grids_) {
    if (grid->HideRows()) continue;
    const std::vector<ItemAt>& rows = grid_items_[grid];
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
      std::string digraphs;
      for (int col = 2; col < grid->ColCount(); ++col) {
        // Reverses the column offset of FillSeparate: checked columns 2 and 4 give "13".
        if (grid->GetChecked(col, r + 1)) digraphs += std::to_string(col - 1);
      }
      StoreQ7Separate(Item(rows[r]), grid->GetChecked(0, r + 1), digraphs);
    }
  }
}

// ---- advanced multivariate model ------------------------------------------------------

void TFQ7_msp::FillAdvanced() {
  const int first_digraph = counts_.AttributeRowCount + counts_.DyadicRowCount;
  const int dyadic_end = first_digraph;
  // Each covariate row yields two grid rows. For kappa they are two items, positions 3 and 4. For
  // tau both address the single item at position 5 and differ only in name and in the kind that
  // counts as checked, so their even and odd order carries meaning.
  for (auto [grid, position] : {std::pair{sgKappaAdvanced, 3}, std::pair{sgTauAdvanced, 5}}) {
    std::vector<ItemAt>& rows = grid_items_[grid];
    rows.clear();
    std::vector<QString> names;
    for (int r = 0; r < dyadic_end; ++r) {
      if (position == 3) {
        rows.push_back({r, 3});
        rows.push_back({r, 4});
        names.push_back(Q(Table()[r][2].Name));
        names.push_back(Q(Table()[r][3].Name));
      } else {
        rows.push_back({r, 5});
        rows.push_back({r, 5});
        names.push_back(Q(Table()[r][2].Name));
        names.push_back(Q(Table()[r][4].Name));
      }
    }
    std::vector<QString> pairs;
    for (int k = 1; k <= counts_.DigraphRowCount; ++k) {
      const tCovItem& item = Table()[first_digraph + k - 1][position - 1];
      if (item.Kind != kQ7Separate) continue;
      for (char digit : item.Value) {
        const int m = digit - '0';
        // Only partners above k are taken, so a pair noted on both digraph rows gets one column.
        // If digraph 1 has the value "23" and digraph 2 has "13", the columns are "1 - 2", "1 - 3"
        // and "2 - 3".
        if (m > k && m <= 9) pairs.push_back(QStringLiteral("%1 - %2").arg(k).arg(m));
      }
    }
    grid->BeginUpdate();
    grid->SetRowCount(std::max<int>(static_cast<int>(rows.size()), 1) + 1);
    grid->SetColCount(static_cast<int>(pairs.size()) + 2);
    grid->SetColWidths(0, kCheckWidth);
    grid->SetColWidths(1, kAdvancedNameWidth);
    for (int c = 0; c < static_cast<int>(pairs.size()); ++c) {
      grid->SetCells(c + 2, 0, pairs[c]);
      grid->SetColWidths(c + 2, kPairWidth);
    }
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
      const tCovItem& item = Item(rows[r]);
      bool checked = !item.Combinations.empty();
      // The item's kind tells which of the two tau rows its combinations belong to, so at most one
      // of them shows as checked.
      if (position == 5) checked = checked && item.Kind == (r % 2 == 0 ? kQ7TauOnDensityRow : kQ7Multivariate);
      grid->SetCells(1, r + 1, names[r]);
      grid->SetChecked(0, r + 1, checked);
      for (int c = 0; c < static_cast<int>(pairs.size()); ++c) {
        const std::string code = pairs[c].left(1).toStdString() + pairs[c].mid(4, 1).toStdString();
        grid->SetChecked(c + 2, r + 1, checked && HoldsCode(item.Combinations, code));
      }
    }
    // Without pairs there is no column to check, so the grid is hidden even when covariates exist,
    // and StoreAdvanced leaves their items alone.
    grid->SetHideRows(rows.empty() || pairs.empty());
    grid->EndUpdate();
  }
}

void TFQ7_msp::StoreAdvanced() {
  for (TSortGrid* grid : {sgKappaAdvanced, sgTauAdvanced}) {
    if (grid->HideRows()) continue;
    const std::vector<ItemAt>& rows = grid_items_[grid];
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
      const bool checked = grid->GetChecked(0, r + 1);
      const std::string codes = CheckedCodes(grid, r + 1);
      if (grid == sgKappaAdvanced) {
        StoreQ7Kappa(Item(rows[r]), checked, codes);
      } else {
        // The parity of r repeats the row order of FillAdvanced: an even row is the first of the
        // two tau rows of an item.
        StoreQ7Tau(Item(rows[r]), r % 2 == 0, checked, codes);
      }
    }
  }
}

// ---- fixed and start values ---------------------------------------------------------------

std::array<TSortGrid*, 4> TFQ7_msp::ValueGrids(int kind) const {
  // Any kind other than kQ7Fixed gets the start value grids. The array is returned by value, but
  // its pointers are those of the dialog's own grids.
  return kind == kQ7Fixed ? fixed_grids_ : start_grids_;
}

void TFQ7_msp::FillValues(int kind) {
  const std::array<TSortGrid*, 4> grids = ValueGrids(kind);
  for (int k = 0; k < 4; ++k) {
    TSortGrid* grid = grids[k];
    std::vector<ItemAt>& rows = grid_items_[grid];
    rows = SelectionItems(k, true);
    grid->BeginUpdate();
    grid->SetRowCount(std::max<int>(static_cast<int>(rows.size()), 1) + 1);
    grid->SetColCount(3);
    grid->SetColWidths(0, kCheckWidth);
    grid->SetColWidths(1, kNameWidth);
    grid->SetColWidths(2, kValueWidth);
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
      const tCovItem& item = Item(rows[r]);
      grid->SetCells(1, r + 1, Q(item.Name));
      grid->SetChecked(0, r + 1, item.Kind == kind);
      // An item's value text is shown only when its kind matches this page; otherwise the row is
      // unchecked and starts at 0. A value held as fixed thus doesn't appear on the start value
      // page.
      grid->SetCells(2, r + 1, item.Kind == kind ? Q(item.Value) : QStringLiteral("0"));
    }
    grid->SetHideRows(rows.empty());
    grid->EndUpdate();
  }
}

void TFQ7_msp::StoreValues(int kind) {
  for (TSortGrid* grid : ValueGrids(kind)) {
    // Hidden rows mean that nothing was selected for this effect, so the blank filler row isn't
    // read as a value.
    if (grid->HideRows()) continue;
    // A value still being typed counts: leaving the cell commits it through
    // the validation.
    if (grid->EditorMode()) grid->SetCurrentCell(0, grid->Row());
    const std::vector<ItemAt>& rows = grid_items_[grid];
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
      StoreQ7Value(Item(rows[r]), kind, grid->GetChecked(0, r + 1), grid->Cells(2, r + 1).toStdString());
    }
  }
}

// ---- OK ------------------------------------------------------------------------------------

bool TFQ7_msp::BOKClick() {
  try {
    if (!StorePage(shown_page_)) return false;
    TModelSettings& model = window_.session().step4.Edited;
    model.Q7Method = SEestMethod->value();
    model.Q7Batches = SENrBatches->value();
    model.Q7BatchSize = SEBatch->value();
    model.Q7BurnIn = SEBurnIn->value();
    model.Q7SampleSize = SESimulation->value();
    model.Q7Interval = SEInterval->value();
    // One spin box feeds both intervals, so OK makes them equal.
    model.Q7SecondInterval = SEInterval->value();
    accept();
    return true;
  } catch (const std::exception& e) {
    window_.prompt().Warn(e.what());
    return false;
  }
}

}  // namespace malvexa::shell
