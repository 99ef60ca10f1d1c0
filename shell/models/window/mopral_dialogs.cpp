/*
 * Runs two modal dialogs that edit step4.Edited of the session. Each exec() first fills the
 * controls from the session, the controls then hold the pending values, and BOKClick() copies them
 * back. The second dialog shows one grid in two layouts, picked by ByVertex(). Opening it and
 * changing the number of vertices both go through EVerticesChange(), which sizes the grid, fills
 * the missing rows and lets FixCells() set what can be edited. SetVertexRange() has to come before
 * exec(), since the upper end of the range also serves as the number of classes.
 */
#include "shell/models/window/mopral_dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <exception>
#include <set>

#include "shell/controls/dialog_caption.h"
#include "platform/text_file.h"
#include "shell/models/window/dialog_buttons.h"
#include "shell/session/session.h"
#include "shell/session/shell_helpers.h"

namespace malvexa::shell {
namespace {

QCheckBox* CheckBox(const char* name, const char* caption) {
  auto* box = new QCheckBox(QString::fromUtf8(caption));
  box->setObjectName(QString::fromUtf8(name));
  return box;
}

FileDialogOptions ProbabilityFileOptions(const char* caption) {
  FileDialogOptions options;
  options.caption = caption;
  options.filter = "Probability files|*.dat";
  options.default_extension = "dat";
  return options;
}

}  // namespace

// ---- TMopralAdv ---------------------------------------------------------------

TMopralAdv::TMopralAdv(ShellWindow& window, QWidget* parent) : QDialog(parent), window_(window) {
  setObjectName(QStringLiteral("MopralAdv"));
  setWindowTitle(QStringLiteral("Advanced MOPRAL settings"));
  setProperty("helpContext", 412);

  EConc = new QLineEdit;
  EConc->setObjectName(QStringLiteral("EConc"));
  auto* conc_label = new QLabel(QStringLiteral("&Concentration parameter:"));
  conc_label->setBuddy(EConc);
  CBSearch = CheckBox("CBSearch", "Search for good starting class configurations");
  CBColorings = CheckBox("CBColorings", "Overdispersed class configurations in pre-convergence iterations");
  CBProb = CheckBox("CBProb", "Overdispersed probabilities in pre-convergence iterations");

  QDialogButtonBox* box = DialogButtons(this, window_);
  connect(box, &QDialogButtonBox::accepted, this, [this] { BOKClick(); });

  auto* conc = new QHBoxLayout;
  conc->addWidget(conc_label);
  conc->addWidget(EConc);
  conc->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(conc);
  layout->addWidget(CBSearch);
  layout->addWidget(CBColorings);
  layout->addWidget(CBProb);
  layout->addStretch(1);
  layout->addWidget(box);
  KeepCaptionWhole(*this);
}

int TMopralAdv::exec() {
  FormActivate();
  return QDialog::exec();
}

void TMopralAdv::FormActivate() {
  const TModelSettings& edited = window_.session().step4.Edited;
  EConc->setText(QString::number(edited.MopralConcentration));
  CBSearch->setChecked(edited.MopralSearchStart);
  CBColorings->setChecked(edited.MopralOverdispersedClasses);
  CBProb->setChecked(edited.MopralOverdispersedProbabilities);
}

void TMopralAdv::BOKClick() {
  try {
    // Parsed before anything is stored, so text that is no integer leaves all four settings as
    // they were.
    const int concentration = StrToInt(EConc->text().toStdString());
    TModelSettings& edited = window_.session().step4.Edited;
    edited.MopralConcentration = concentration;
    edited.MopralSearchStart = CBSearch->isChecked();
    edited.MopralOverdispersedClasses = CBColorings->isChecked();
    edited.MopralOverdispersedProbabilities = CBProb->isChecked();
  } catch (const std::exception& e) {
    window_.prompt().Warn(e.what());
  }
  // Stands outside the try block, so it is reached after a failed parse as well.
  accept();
}

// ---- TMopralIdf ---------------------------------------------------------------

TMopralIdf::TMopralIdf(ShellWindow& window, QWidget* parent) : QDialog(parent), window_(window) {
  setObjectName(QStringLiteral("MopralIdf"));
  setWindowTitle(QStringLiteral("Identification of latent classes"));
  setProperty("helpContext", 411);

  EVertices = new QSpinBox;
  EVertices->setObjectName(QStringLiteral("EVertices"));
  auto* vertices_label = new QLabel(QStringLiteral("Number of &vertices to identify:"));
  vertices_label->setBuddy(EVertices);
  // The slot catches its own exceptions, because Qt does not support letting them pass through its
  // signal delivery.
  connect(EVertices, &QSpinBox::valueChanged, this, [this] {
    try {
      EVerticesChange();
    } catch (const std::exception& e) {
      window_.prompt().Warn(e.what());
    }
  });

  SBProb = new QTableWidget(1, 2);
  SBProb->setObjectName(QStringLiteral("SBProb"));
  // Row 0 holds the headers as cells, as the grid is addressed (col, row).
  SBProb->horizontalHeader()->hide();
  SBProb->verticalHeader()->hide();
  SBProb->horizontalHeader()->setDefaultSectionSize(72);
  GBIdfDef = new QGroupBox(QStringLiteral("Probabilities"));
  GBIdfDef->setObjectName(QStringLiteral("GBIdfDef"));
  auto* grid_layout = new QVBoxLayout(GBIdfDef);
  grid_layout->addWidget(SBProb);

  auto* load = new QPushButton(QStringLiteral("&Load..."));
  load->setObjectName(QStringLiteral("BLoad"));
  auto* save = new QPushButton(QStringLiteral("&Save..."));
  save->setObjectName(QStringLiteral("BSave"));
  connect(load, &QPushButton::clicked, this, [this] { BLoadClick(); });
  connect(save, &QPushButton::clicked, this, [this] { BSaveClick(); });

  QDialogButtonBox* box = DialogButtons(this, window_);
  connect(box, &QDialogButtonBox::accepted, this, [this] { BOKClick(); });

  auto* vertices = new QHBoxLayout;
  vertices->addWidget(vertices_label);
  vertices->addWidget(EVertices);
  vertices->addStretch(1);
  auto* files = new QHBoxLayout;
  files->addWidget(load);
  files->addWidget(save);
  files->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(vertices);
  layout->addWidget(GBIdfDef, 1);
  layout->addLayout(files);
  layout->addWidget(box);
  resize(460, 340);
  KeepCaptionWhole(*this);
}

void TMopralIdf::SetVertexRange(int minimum, int maximum) {
  // Narrowing the range can change the value and emit valueChanged. The signal is held back here,
  // and FormActivate() rebuilds the grid afterwards.
  const QSignalBlocker quiet(EVertices);
  EVertices->setRange(minimum, maximum);
}

// Read from the session at each call, not kept, so the layout follows the page's latest choice.
// Every value other than 1 gives the probability layout.
bool TMopralIdf::ByVertex() const { return window_.session().step4.Edited.MopralIdentification == 1; }

// A cell that has no item yet reads as empty text, so callers need not tell the two apart.
QString TMopralIdf::Cell(int col, int row) const {
  const QTableWidgetItem* item = SBProb->item(row, col);
  return item == nullptr ? QString() : item->text();
}

void TMopralIdf::SetCell(int col, int row, const QString& text) {
  // A cell past the last column or row is dropped silently. LoadRows() and the default rows rely
  // on this when they bring more words than the grid has columns.
  if (col >= SBProb->columnCount() || row >= SBProb->rowCount()) return;
  QTableWidgetItem* item = SBProb->item(row, col);
  if (item == nullptr) {
    item = new QTableWidgetItem;
    // The table owns the item from here on and deletes it when its row or column is removed.
    SBProb->setItem(row, col, item);
  }
  item->setText(text);
}

void TMopralIdf::FixCells() {
  // The header row, and the class numbers of the vertex layout, are fixed;
  // every other cell has an item to edit.
  const bool by_vertex = ByVertex();
  for (int row = 0; row < SBProb->rowCount(); ++row) {
    for (int col = 0; col < SBProb->columnCount(); ++col) {
      // Rows and columns added by a resize have no items, and the calls below need one in each
      // cell.
      if (SBProb->item(row, col) == nullptr) SetCell(col, row, QString());
      QTableWidgetItem* item = SBProb->item(row, col);
      const bool fixed = row == 0 || (col == 0 && by_vertex);
      item->setFlags(fixed ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
      if (fixed) {
        item->setBackground(SBProb->palette().button());
      } else {
        // Column 0 is fixed in the vertex layout but editable in the other, so a cell that was
        // grey before needs its background taken away again.
        item->setData(Qt::BackgroundRole, QVariant());
      }
    }
  }
}

int TMopralIdf::exec() {
  FormActivate();
  return QDialog::exec();
}

void TMopralIdf::FormActivate() {
  {
    // setValue() emits only when the value differs. Blocking the signal and calling
    // EVerticesChange() directly rebuilds the grid exactly once in either case.
    const QSignalBlocker quiet(EVertices);
    EVertices->setValue(window_.session().step4.Edited.MopralVertexCount);
  }
  ClassCount = EVertices->maximum();
  EVerticesChange();
  const std::string prior_file = MopralPriorFileName(window_.session().SessionFile);
  // The file is laid over the default rows that EVerticesChange() has just filled in. If reading
  // fails, the message is shown and the dialog opens with the grid as it stood.
  if (window_.session().step4.Edited.MopralIdentification == 2 && platform::FileExists(prior_file)) {
    try {
      LoadRows(ReadPriorFile(prior_file));
    } catch (const std::exception& e) {
      window_.prompt().Warn(e.what());
    }
  }
}

void TMopralIdf::EVerticesChange() {
  if (EVertices->value() > EVertices->maximum()) EVertices->setValue(EVertices->maximum());
  ClassCount = EVertices->maximum();
  // One row more than there are vertices, for the headers: 3 vertices give 4 rows, with the data
  // in rows 1 to 3.
  const int rows = EVertices->value() + 1;
  const TModelSettings& edited = window_.session().step4.Edited;
  if (ByVertex()) {
    GBIdfDef->setTitle(QStringLiteral("Vertices"));
    SBProb->setColumnCount(2);
    // Lowering the number deletes the bottom rows with their text. Raising it again brings new
    // rows without items, which the loop below fills afresh.
    SBProb->setRowCount(rows);
    SetCell(0, 0, QStringLiteral("Class nr"));
    SetCell(1, 0, QStringLiteral("Vertex nr"));
    for (int row = 1; row < rows; ++row) {
      // A row with a class number has been filled before and is kept, so vertex numbers already
      // typed survive a change of the row count.
      if (!Cell(0, row).isEmpty()) continue;
      SetCell(0, row, QString::number(row));
      // Row 1 belongs to entry 0 of MopralVertices. A row past the end of that vector keeps an
      // empty vertex number for the user to fill in.
      if (Cell(1, row).isEmpty() && row <= static_cast<int>(edited.MopralVertices.size())) {
        SetCell(1, row, QString::number(edited.MopralVertices[row - 1]));
      }
    }
  } else {
    GBIdfDef->setTitle(QStringLiteral("Probabilities"));
    // Column 0 holds the vertex number and column k the probability of class k, so 3 classes need
    // 4 columns.
    SBProb->setColumnCount(ClassCount + 1);
    SBProb->setRowCount(rows);
    SetCell(0, 0, QStringLiteral("Vertex nr"));
    for (int col = 1; col <= ClassCount; ++col) SetCell(col, 0, QStringLiteral("Class: ") + QString::number(col));
    for (int row = 1; row < rows; ++row) {
      // The vertex number decides for the whole row: when it is present the row is kept, when it
      // is empty all the defaults are written.
      if (!Cell(0, row).isEmpty()) continue;
      const PriorRow defaults = DefaultPriorRow(row, ClassCount);
      for (int col = 0; col < static_cast<int>(defaults.size()); ++col) {
        SetCell(col, row, QString::fromStdString(defaults[col]));
      }
    }
  }
  // Runs last, because it needs the final size of the grid and gives the new cells their flags.
  FixCells();
}

// The headers are emptied too, but the items stay. The next EVerticesChange() writes the headers
// again and, finding column 0 empty, refills each row for the layout then chosen.
void TMopralIdf::ProbClear() {
  for (int row = 0; row < SBProb->rowCount(); ++row) {
    for (int col = 0; col < SBProb->columnCount(); ++col) {
      if (QTableWidgetItem* item = SBProb->item(row, col)) item->setText(QString());
    }
  }
}

// Takes all columns of the current layout, the first one included. Empty cells become empty
// strings, so all rows have the same length.
std::vector<PriorRow> TMopralIdf::GridRows() const {
  std::vector<PriorRow> rows;
  for (int row = 1; row < SBProb->rowCount(); ++row) {
    PriorRow cells;
    for (int col = 0; col < SBProb->columnCount(); ++col) cells.push_back(Cell(col, row).toStdString());
    rows.push_back(std::move(cells));
  }
  return rows;
}

void TMopralIdf::LoadRows(const std::vector<PriorRow>& rows) {
  // Lines and words beyond the grid have no cell to go to.
  for (std::size_t line = 0; line < rows.size(); ++line) {
    for (std::size_t word = 0; word < rows[line].size(); ++word) {
      SetCell(static_cast<int>(word), static_cast<int>(line) + 1, QString::fromStdString(rows[line][word]));
    }
  }
}

void TMopralIdf::BLoadClick() {
  try {
    const std::optional<std::string> chosen = window_.files().OpenFileName(ProbabilityFileOptions("Open"));
    if (!chosen) return;
    // The file is read in full before the first cell is set, so a failed read leaves the grid
    // untouched.
    LoadRows(ReadPriorFile(*chosen));
  } catch (const std::exception& e) {
    window_.prompt().Warn(e.what());
  }
}

void TMopralIdf::BSaveClick() {
  try {
    FileDialogOptions options = ProbabilityFileOptions("Save As");
    options.confirm_overwrite = true;
    const std::optional<std::string> chosen = window_.files().SaveFileName(options);
    if (!chosen) return;
    // Writes the grid as it stands. The checks of vertex numbers and probabilities belong to OK,
    // so unfinished work can be saved as well.
    WritePriorFile(*chosen, GridRows());
  } catch (const std::exception& e) {
    window_.prompt().Warn(e.what());
  }
}

// Checks the column that holds vertex numbers in the current layout. A number that is unreadable
// or out of range ends the check at once, while equal numbers are told only after all rows have
// passed. With 10 actors, the rows 2, 2, 99 therefore give the range message, not the one about
// equal numbers.
bool TMopralIdf::CheckVertexNumbers() {
  const int column = ByVertex() ? 1 : 0;
  const int actors = window_.session().step1.Applied.ActorCount;
  std::set<int> seen;
  bool distinct = true;
  for (int row = 1; row < SBProb->rowCount(); ++row) {
    int vertex = 0;
    if (!TryStrToInt(Cell(column, row).toStdString(), vertex) || vertex <= 0 || vertex > actors) {
      window_.prompt().Warn(
          "Vertex number must be greater than zero and lower or equal than the number of actor variables");
      return false;
    }
    // Compared as numbers: "3" and " 3" name one vertex.
    if (!seen.insert(vertex).second) distinct = false;
  }
  if (!distinct) {
    window_.prompt().Warn("Vertex numbers may not be equal");
    return false;
  }
  return true;
}

// Writes back the last class only; a change to another entry of the row would not reach the grid.
// The row must have ClassCount + 1 entries, as the ones built in CheckProbabilities() have.
void TMopralIdf::Correction(int row, const PriorRow& corrected) {
  SetCell(ClassCount, row, QString::fromStdString(corrected[ClassCount]));
}

// Stops at the first row that is refused. The rows above it have already had their last cell
// written back by then.
bool TMopralIdf::CheckProbabilities() {
  for (int row = 1; row < SBProb->rowCount(); ++row) {
    PriorRow cells;
    for (int col = 0; col <= ClassCount; ++col) cells.push_back(Cell(col, row).toStdString());
    if (!CorrectPriorRow(cells, ClassCount)) {
      window_.prompt().Warn("Sum of the probabilities must be 1");
      return false;
    }
    Correction(row, cells);
  }
  return true;
}

void TMopralIdf::BOKClick() {
  try {
    // Both layouts need valid vertex numbers; only the probability layout has sums to check as
    // well. The checks come before any store, so a refusal leaves the session unchanged.
    if (!CheckVertexNumbers()) return;
    const bool by_vertex = ByVertex();
    if (!by_vertex && !CheckProbabilities()) return;
    TModelSettings& edited = window_.session().step4.Edited;
    if (by_vertex) {
      for (int row = 1; row < SBProb->rowCount() && row <= static_cast<int>(edited.MopralVertices.size()); ++row) {
        edited.MopralVertices[row - 1] = StrToInt(Cell(1, row).toStdString());
      }
    } else {
      // Writes the rows after CheckProbabilities() has put its corrections into the grid. If
      // writing fails, the vertex count below is not stored and the dialog stays open.
      WritePriorFile(MopralPriorFileName(window_.session().SessionFile), GridRows());
    }
    edited.MopralVertexCount = EVertices->value();
  } catch (const std::exception& e) {
    window_.prompt().Warn(e.what());
    return;
  }
  accept();
}

}  // namespace malvexa::shell
