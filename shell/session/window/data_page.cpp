/*
 * Shows the data step's edited copy in three grids and a drop-down list, and carries what the user
 * changes back into that copy. Filling runs from the copy to the widgets under a flag; the
 * widgets' change signals run the other way, and return at once while the flag is set, so that a
 * half-filled grid is never read back. Handlers that change the copy also enable Apply, except
 * when the user merely picks another attribute file. File numbers in the copy count from 1 and
 * grid rows and list items from 0, so the code converts between them at each crossing.
 */
#include "shell/session/window/data_page.h"

#include <algorithm>
#include <exception>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDesktopServices>
#include <QFont>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/qt/window_text.h"
#include "platform/text_file.h"
#include "shell/session/shell_helpers.h"
#include "shell/session/window/filling_guard.h"

namespace malvexa::shell {
namespace {

// Descriptions and patterns alternate between the bars; both Add buttons use this list.
constexpr const char* kDataFilter = "Data files|*.dat|Text files|*.txt|All files|*.*";
constexpr int kTitleColumnWidth = 140;

QString Q(const std::string& text) { return FromFileText(text); }

// A cell as the data step keeps it: a file name in the system's own
// encoding, a title, name or description as a text of the session file.
std::string CellText(const QTableWidget* grid, int row, int column) {
  // A cell that was never filled has no item and counts as empty text.
  const QTableWidgetItem* item = grid->item(row, column);
  if (item == nullptr) return {};
  // SGVars is the one grid whose column 1 is a description and not a file name. It is told apart
  // by its object name, so giving that grid another name would change how its descriptions are
  // converted.
  return grid->objectName() != QStringLiteral("SGVars") && column == 1 ? item->text().toStdString()
                                                                      : ToFileText(item->text());
}

// Putting an item into a grid makes it emit itemChanged, so callers hold a FillingGuard; without
// it the page would take its own filling for the user's typing.
void SetCell(QTableWidget* grid, int row, int column, const std::string& text, bool editable = true) {
  auto* item = new QTableWidgetItem(Q(text));
  if (!editable) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  grid->setItem(row, column, item);
}

// A two-column grid of titles (or names) and the texts that go with them.
QTableWidget* MakeGrid(const char* name, const QStringList& header, QWidget* parent) {
  auto* grid = new QTableWidget(0, 2, parent);
  grid->setObjectName(name);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setSelectionBehavior(QAbstractItemView::SelectItems);
  grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
  grid->verticalHeader()->setVisible(false);
  // The titles keep their set width and the second column takes the rest.
  grid->horizontalHeader()->setStretchLastSection(true);
  grid->setColumnWidth(0, kTitleColumnWidth);
  if (header.isEmpty()) {
    grid->horizontalHeader()->setVisible(false);
  } else {
    grid->setHorizontalHeaderLabels(header);
  }
  return grid;
}

QPushButton* MakeButton(const char* name, const char* caption, QWidget* parent) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setObjectName(name);
  // In a dialog, Enter would click an auto-default button; this keeps it from doing so.
  button->setAutoDefault(false);
  return button;
}

// The drop-down list of the actor attribute files shows only its button, to
// the right of the one-row grid; its list opens under the grid, as wide as
// grid and button together, so that title and file name can be read.
class ChooserComboBox : public QComboBox {
 public:
  ChooserComboBox(QWidget* companion, QWidget* parent) : QComboBox(parent), companion_(companion) {}

  void showPopup() override {
    const int width = companion_->width() + this->width();
    // Set before the popup opens, as it is laid out from the view's size. A grid of 300 pixels and
    // a button of 30 give a list at least 330 wide.
    view()->setMinimumWidth(width);
    QComboBox::showPopup();
    QWidget* popup = view()->window();
    // If the list has no window of its own, window() is the shell's window, and the move below
    // would shift that instead.
    if (popup == window()) return;
    const QPoint left = companion_->mapToGlobal(QPoint(0, 0));
    // QComboBox has already placed the popup under the button; only its left edge moves, to that
    // of the grid, and its height on the screen stays.
    popup->move(left.x(), popup->y());
  }

 protected:
  // Only the frame and the arrow: the grid beside it shows the chosen file.
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The frame and arrow are drawn without the label step, and text and icon are cleared from the
    // option as well, so a style finds nothing to draw in the narrow button.
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
  }

 private:
  QWidget* companion_;
};

}  // namespace

// The title "Age" gets 14 blanks after it, so the file name starts at the 18th character. In the
// list's fixed-width font the file names of such titles stand in one column.
std::string DataPage::ActorfileItem(const std::string& title, const std::string& file_name) {
  return PadRight(title, 17) + file_name;
}

DataPage::DataPage(ShellWindow& window, QWidget* parent) : QWidget(parent), window_(window) {
  setWindowTitle("Data Definition");
  // Used until a caller puts another function in its place; the file goes to whatever program the
  // desktop has set up for it.
  open_file = [](const std::string& file_name) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(Q(file_name)));
  };

  auto* heading = new QLabel("Data Definition", this);
  heading->setObjectName("LDataDefinition");
  QFont heading_font = heading->font();
  heading_font.setBold(true);
  heading->setFont(heading_font);

  networks_grid_ = MakeGrid("SGNetworks", {"Title", "Filename"}, this);
  auto* add = MakeButton("BAdd", "&Add...", this);
  auto* remove = MakeButton("BRemove", "&Remove", this);
  auto* view = MakeButton("BView", "Edit", this);

  actorfile_grid_ = MakeGrid("SGActfiles", {}, this);
  actorfile_grid_->setRowCount(1);
  actorfile_grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  actorfile_grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  actorfile_grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // One row and the frame above and below it: a row of 30 and a frame of 1 give 32. With the
  // scroll bars off, a lower grid would cut the row and a higher one would show empty space.
  actorfile_grid_->setFixedHeight(actorfile_grid_->verticalHeader()->defaultSectionSize() +
                                  2 * actorfile_grid_->frameWidth());
  actorfile_list_ = new ChooserComboBox(actorfile_grid_, this);
  actorfile_list_->setObjectName("CBActfiles");
  actorfile_list_->setEditable(false);
  // A square button as high as the grid's row.
  actorfile_list_->setFixedSize(actorfile_grid_->height(), actorfile_grid_->height());
  // The items are padded with blanks, which line up only in a fixed-width font.
  actorfile_list_->view()->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  actorfile_list_->view()->setTextElideMode(Qt::ElideNone);
  auto* add_actorfile = MakeButton("BAddActfile", "A&dd...", this);
  auto* remove_actorfile = MakeButton("BRemoveActfile", "R&emove", this);
  auto* view_actorfile = MakeButton("BActView", "Edit", this);

  attributes_grid_ = MakeGrid("SGVars", {"Attribute", "Description"}, this);

  auto* chooser = new QHBoxLayout;
  chooser->setSpacing(0);
  chooser->addWidget(actorfile_grid_, 1);
  chooser->addWidget(actorfile_list_);

  auto* network_buttons = new QVBoxLayout;
  network_buttons->addWidget(add);
  network_buttons->addWidget(remove);
  network_buttons->addWidget(view);
  network_buttons->addStretch(1);

  auto* actorfile_buttons = new QVBoxLayout;
  actorfile_buttons->addWidget(add_actorfile);
  actorfile_buttons->addWidget(remove_actorfile);
  actorfile_buttons->addWidget(view_actorfile);
  actorfile_buttons->addStretch(1);

  auto* layout = new QGridLayout(this);
  layout->addWidget(heading, 0, 0, 1, 2);
  layout->addWidget(networks_grid_, 1, 0);
  layout->addLayout(network_buttons, 1, 1);
  layout->addLayout(chooser, 2, 0);
  // Spans the chooser's row and the attribute grid's row, so that three buttons fit beside a
  // chooser one row high.
  layout->addLayout(actorfile_buttons, 2, 1, 2, 1);
  layout->addWidget(attributes_grid_, 3, 0);
  layout->setRowStretch(1, 1);
  layout->setRowStretch(3, 1);
  layout->setColumnStretch(0, 1);
  layout->setRowMinimumHeight(2, 0);

  connect(add, &QPushButton::clicked, this, [this] { BAddClick(); });
  connect(remove, &QPushButton::clicked, this, [this] { BRemoveClick(); });
  connect(view, &QPushButton::clicked, this, [this] { BViewClick(); });
  connect(networks_grid_, &QTableWidget::itemChanged, this,
          [this](QTableWidgetItem* item) { SGNetworksSetEditText(item->row(), item->column()); });
  connect(add_actorfile, &QPushButton::clicked, this, [this] { BAddActfileClick(); });
  connect(remove_actorfile, &QPushButton::clicked, this, [this] { BRemoveActfileClick(); });
  connect(view_actorfile, &QPushButton::clicked, this, [this] { BActViewClick(); });
  connect(actorfile_grid_, &QTableWidget::itemChanged, this,
          [this](QTableWidgetItem* item) { SGActfilesSetEditText(item->column()); });
  // activated comes from the user's choice alone and not from setCurrentIndex, so ShowEdited can
  // set the index without starting this handler again.
  connect(actorfile_list_, &QComboBox::activated, this, [this](int index) { CBActfilesChange(index); });
  connect(attributes_grid_, &QTableWidget::itemChanged, this,
          [this](QTableWidgetItem* item) { SGVarsSetEditText(item->row(), item->column()); });

  // Comes last because it fills the grids and the list, which must all exist by now.
  ShowEdited();
}

// Runs a handler's body and turns whatever it throws into a warning. Handlers are called from Qt's
// signals, and an exception must not travel through Qt's event loop. Changes made before the throw
// stay as they are.
template <typename Handler>
void DataPage::Guarded(Handler&& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    window_.prompt().Warn(error.what());
  } catch (...) {
    window_.prompt().Warn("The data could not be changed: an unknown error occurred.");
  }
}

// Brings the stored number into range without changing it: with 3 files a stored 5 gives 3 and a
// stored 0 gives 1. The count is tested first because clamping between 1 and 0 is undefined.
int DataPage::CurrentActorfile() const {
  const DataStepCopy& edited = window_.session().step1.Edited;
  if (edited.ActorfileCount() == 0) return 0;
  return std::clamp(edited.CurrentActorfile, 1, edited.ActorfileCount());
}

// Rebuilds the page from the copy, so handlers call it after they have changed the copy; text not
// yet taken into the copy would be lost.
void DataPage::ShowEdited() {
  FillingGuard filling(filling_);
  DataStepCopy& edited = window_.session().step1.Edited;

  // Read before the row count changes, since shrinking the grid can move the current cell.
  const int current_row = networks_grid_->currentRow();
  networks_grid_->setRowCount(edited.NetworkCount());
  for (int row = 0; row < edited.NetworkCount(); ++row) {
    SetCell(networks_grid_, row, 0, edited.Networks[row].Title);
    SetCell(networks_grid_, row, 1, edited.Networks[row].FileName);
  }
  if (edited.NetworkCount() > 0) {
    // A former row 4 with 3 networks left becomes row 2, and -1, no current cell, becomes row 0.
    networks_grid_->setCurrentCell(std::clamp(current_row, 0, edited.NetworkCount() - 1), 0);
  }

  actorfile_list_->clear();
  if (edited.ActorfileCount() == 0) {
    // An empty chooser takes no typing: there is no file to give it to.
    SetCell(actorfile_grid_, 0, 0, "", false);
    SetCell(actorfile_grid_, 0, 1, "", false);
    attributes_grid_->setRowCount(0);
    return;
  }
  // Stores the number brought into range, so that the copy names the file the page is about to
  // show.
  edited.CurrentActorfile = CurrentActorfile();
  for (const TActorfile& file : edited.Actorfiles) actorfile_list_->addItem(Q(ActorfileItem(file.Title, file.FileName)));
  actorfile_list_->setCurrentIndex(edited.CurrentActorfile - 1);
  const TActorfile& file = edited.Actorfiles[edited.CurrentActorfile - 1];
  SetCell(actorfile_grid_, 0, 0, file.Title);
  SetCell(actorfile_grid_, 0, 1, file.FileName);
  ShowAttributes();
}

// Also called alone after a file name was changed, when the attributes are new but the other
// widgets are already right; hence its own guard.
void DataPage::ShowAttributes() {
  FillingGuard filling(filling_);
  const int current = CurrentActorfile();
  if (current == 0) {
    attributes_grid_->setRowCount(0);
    return;
  }
  const std::vector<TVarType>& attributes = window_.session().step1.Edited.Actorfiles[current - 1].Attributes;
  attributes_grid_->setRowCount(static_cast<int>(attributes.size()));
  for (int row = 0; row < static_cast<int>(attributes.size()); ++row) {
    SetCell(attributes_grid_, row, 0, attributes[row].Name);
    SetCell(attributes_grid_, row, 1, attributes[row].Description);
  }
}

void DataPage::TakeEdits() {
  // A grid being filled holds old and new rows together, and reading it now would overwrite the
  // copy with that mixture.
  if (filling_) return;
  TStep1& step = window_.session().step1;
  DataStepCopy& edited = step.Edited;
  const int rows = networks_grid_->rowCount();
  // The grid decides how many networks there are. Every row is then copied by position, so after
  // row 0 of three is removed, the former rows 1 and 2 land in places 0 and 1.
  edited.Networks.resize(rows);
  for (int row = 0; row < rows; ++row) {
    edited.Networks[row].Title = CellText(networks_grid_, row, 0);
    edited.Networks[row].FileName = CellText(networks_grid_, row, 1);
  }
  // The chooser shows one file at a time; the others keep what they hold.
  if (actorfile_list_->count() == 0) {
    edited.Actorfiles.clear();
  } else if (const int current = CurrentActorfile(); current > 0) {
    edited.CurrentActorfile = current;
    edited.Actorfiles[current - 1].Title = CellText(actorfile_grid_, 0, 0);
    edited.Actorfiles[current - 1].FileName = CellText(actorfile_grid_, 0, 1);
  }
  // Runs once both grids are in the copy, so that the step works on the new texts.
  step.TakeEdits();
}

void DataPage::BAddClick() {
  Guarded([this] {
    FileDialogOptions options;
    options.directory = window_.session().dirs.Netdir;
    options.filter = kDataFilter;
    options.must_exist = true;
    const std::optional<std::string> chosen = window_.files().OpenFileName(options);
    if (!chosen) return;
    TStep1& step = window_.session().step1;
    // A cancelled dialog and a file the step turns down both leave the page as it was and Apply
    // untouched.
    if (!step.AddNetworkFile(*chosen)) return;
    ShowEdited();
    // ShowEdited keeps the former current row, so the last row is chosen after it.
    networks_grid_->setCurrentCell(step.Edited.NetworkCount() - 1, 0);
    window_.EnableApply();
  });
}

void DataPage::BRemoveClick() {
  Guarded([this] {
    const int row = networks_grid_->currentRow();
    if (networks_grid_->rowCount() == 0 || row < 0) return;
    // Removing a row emits no itemChanged, so the copy has to be brought up to date by hand.
    networks_grid_->removeRow(row);
    TakeEdits();
    window_.EnableApply();
  });
}

// Takes the whole page whichever cell changed, which is why the column is not used.
void DataPage::SGNetworksSetEditText(int row, int) {
  if (filling_ || row < 0) return;
  Guarded([this] {
    TakeEdits();
    window_.EnableApply();
  });
}

// A missing file gets its own message before anything is opened. The name is then resolved, and
// the resolved name is both opened and shown in the warning; an unset open_file counts as a
// failure to open.
void DataPage::ViewFile(const std::string& file_name) {
  if (!platform::FileExists(file_name)) {
    window_.prompt().Warn("File does not exist");
    return;
  }
  const std::string existing = platform::ResolveFileName(file_name);
  if (!open_file || !open_file(existing)) {
    window_.prompt().Warn("The file " + existing + " could not be opened: no program is set up to open it.");
  }
}

void DataPage::BViewClick() {
  Guarded([this] {
    const int row = networks_grid_->currentRow();
    if (networks_grid_->rowCount() == 0 || row < 0) return;
    // Takes the name from the grid, so the file that opens is the one the user sees.
    ViewFile(CellText(networks_grid_, row, 1));
  });
}

void DataPage::BAddActfileClick() {
  Guarded([this] {
    FileDialogOptions options;
    options.directory = window_.session().dirs.Actdir;
    options.filter = kDataFilter;
    options.must_exist = true;
    const std::optional<std::string> chosen = window_.files().OpenFileName(options);
    if (!chosen) return;
    // The step appends the file, makes it the chosen one and reads its
    // attributes.
    if (!window_.session().step1.AddActorfile(*chosen)) return;
    // Shows the new file in the chooser without a further step, because the chooser follows the
    // number stored in the copy.
    ShowEdited();
    window_.EnableApply();
  });
}

void DataPage::BRemoveActfileClick() {
  Guarded([this] {
    TStep1& step = window_.session().step1;
    if (step.EditedActorfileCount() == 0) return;
    step.DeleteActorfile(CurrentActorfile());
    // The first remaining file becomes the chosen one. When none remains, the 1 does no harm:
    // CurrentActorfile tests the count first and returns 0, and ShowEdited empties the chooser.
    step.Edited.CurrentActorfile = 1;
    ShowEdited();
    window_.EnableApply();
  });
}

void DataPage::SGActfilesSetEditText(int column) {
  if (filling_) return;
  Guarded([this, column] {
    const int current = CurrentActorfile();
    if (current == 0) return;
    TStep1& step = window_.session().step1;
    TActorfile& file = step.Edited.Actorfiles[current - 1];
    // Stored before ReadAttributes, which is given only the file's number and so depends on the
    // name in the copy.
    file.Title = CellText(actorfile_grid_, 0, 0);
    file.FileName = CellText(actorfile_grid_, 0, 1);
    {
      // The inner block ends this guard before TakeEdits below, which would return at once while
      // filling_ is set.
      FillingGuard filling(filling_);
      actorfile_list_->setItemText(current - 1, Q(ActorfileItem(file.Title, file.FileName)));
    }
    // Column 1 is the file name; a new title leaves the attributes and the names given to them
    // alone.
    if (column == 1) {
      // A file that does not exist has no attributes.
      step.ReadAttributes(current);
      ShowAttributes();
    }
    window_.EnableApply();
    TakeEdits();
  });
}

void DataPage::CBActfilesChange(int index) {
  if (filling_ || index < 0) return;
  Guarded([this, index] {
    DataStepCopy& edited = window_.session().step1.Edited;
    if (index >= edited.ActorfileCount()) return;
    // List item 0 is file 1. The former file's texts need no saving here, since they were written
    // to the copy as they were edited.
    edited.CurrentActorfile = index + 1;
    ShowEdited();
  });
}

void DataPage::SGVarsSetEditText(int row, int column) {
  if (filling_ || row < 0) return;
  Guarded([this, row, column] {
    const int current = CurrentActorfile();
    if (current == 0) return;
    TStep1& step = window_.session().step1;
    const std::string text = CellText(attributes_grid_, row, column);
    if (column == 0) {
      // The step counts attributes from 1, so grid row 0 is attribute 1.
      step.SetAttributeName(current, row + 1, text);
    } else {
      step.SetAttributeDescription(current, row + 1, text);
    }
    window_.EnableApply();
  });
}

void DataPage::BActViewClick() {
  Guarded([this] {
    // Without files the chooser is a row of empty cells, and there is nothing to open.
    if (CurrentActorfile() == 0) return;
    ViewFile(CellText(actorfile_grid_, 0, 1));
  });
}

}  // namespace malvexa::shell
