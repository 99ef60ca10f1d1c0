/*
 * Moves a project's simulation specification from its file into the dialog's controls and back.
 * exec() goes through FormActivate(), which works out ProjectFile from the session, reads the
 * specification and fills the grid, the spin box and the check box. BOKClick() gathers those
 * controls into a new specification, saves it and has tavro04 run. The two share ProjectFile and
 * statistic_count_, both set in FormActivate(), so that must have run before BOKClick() is of use.
 */
#include "shell/models/window/tavro_simulation_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>

#include <climits>
#include <exception>
#include <functional>
#include <utility>

#include "shell/controls/dialog_caption.h"
#include "platform/qt/window_text.h"
#include "shell/models/run_outcome.h"
#include "shell/models/tavro_simulation_specification.h"
#include "shell/models/window/dialog_buttons.h"
#include "shell/session/shell_helpers.h"

namespace malvexa::shell {
namespace {

// The label of the number of iterations: a click on it saves as OK does,
// without closing the dialog.
class ClickableLabel : public QLabel {
 public:
  ClickableLabel(const QString& text, std::function<void()> clicked) : QLabel(text), clicked_(std::move(clicked)) {}

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QLabel::mouseReleaseEvent(event);
    // The button must come up inside the label, so pressing on it and dragging away cancels the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) clicked_();
  }

 private:
  std::function<void()> clicked_;
};

}  // namespace

TFtavro_sim::TFtavro_sim(ShellWindow& window, QWidget* parent) : QDialog(parent), window_(window) {
  setObjectName(QStringLiteral("Ftavro_sim"));
  setWindowTitle(QStringLiteral("Specifications for simulation"));
  setProperty("helpContext", 434);

  CbSg = new TSortGrid(window_.prompt());
  CbSg->setObjectName(QStringLiteral("CbSg"));
  CbSg->SetColCount(2);
  CbSg->SetEditing(false);
  CbSg->OnGetCellFormat = &TFtavro_sim::CbSgGetCellFormat;
  CbSg->horizontalHeader()->setMinimumSectionSize(18);  // the check box column is that narrow
  CbSg->SetColWidths(0, 18);
  CbSg->SetColWidths(1, 360);

  SEIterations = new QSpinBox;
  SEIterations->setObjectName(QStringLiteral("SEIterations"));
  // QSpinBox clamps to 0..99 by default: a specification with 1000 simulations would show 99, and
  // BOKClick() would write 99 back. The full int range keeps the number as read.
  SEIterations->setRange(INT_MIN, INT_MAX);
  auto* iterations_label = new ClickableLabel(QStringLiteral("&Number of iterations for straight simulation:"),
                                              [this] { BOKClick(false); });
  iterations_label->setObjectName(QStringLiteral("LIterations"));
  iterations_label->setBuddy(SEIterations);
  cbInclude = new QCheckBox(QStringLiteral("&Include statistics for model parameters"));
  cbInclude->setObjectName(QStringLiteral("cbInclude"));

  QDialogButtonBox* box = DialogButtons(this, window_);
  connect(box, &QDialogButtonBox::accepted, this, [this] { BOKClick(true); });

  auto* iterations = new QHBoxLayout;
  iterations->addWidget(iterations_label);
  iterations->addWidget(SEIterations);
  iterations->addStretch(1);
  // The controls above were made without a parent. Installing this layout on the dialog and adding
  // them to it makes the dialog their parent, which then deletes them.
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(CbSg, 1);
  layout->addLayout(iterations);
  layout->addWidget(cbInclude);
  layout->addWidget(box);
  FitGridWidth();
  resize(440, 480);
  KeepCaptionWhole(*this);
}

void TFtavro_sim::CbSgGetCellFormat(int col, int row, TFormatOptions& /*format*/, bool& check_box) {
  check_box = col == 0 && row > 0;
}

void TFtavro_sim::FitGridWidth() {
  // Both columns and the vertical scroll bar in view: no sideways scrolling
  // for the few pixels the scroll bar takes.
  int width =
      CbSg->horizontalHeader()->length() + CbSg->verticalScrollBar()->sizeHint().width() + 2 * CbSg->frameWidth();
  // isHidden() instead of !isVisible(): the constructor calls this before the dialog is shown,
  // when isVisible() is false even for a header that will appear.
  if (!CbSg->verticalHeader()->isHidden()) width += CbSg->verticalHeader()->width();
  CbSg->setMinimumWidth(width);
}

int TFtavro_sim::exec() {
  FormActivate();
  return QDialog::exec();
}

void TFtavro_sim::FormActivate() {
  CbSg->ClearAll();
  // Zeroed along with the grid, so that the count does not claim cleared rows if a call below
  // throws.
  statistic_count_ = 0;
  ProjectFile = ProjectName(window_.session().SessionFile);
  TavroSimulationSpecification spec;
  // The options start from what the controls show now, so a field that the read leaves untouched
  // keeps its present setting.
  spec.simulations = SEIterations->value();
  spec.include_parameter_statistics = cbInclude->isChecked();
  std::string failure;
  try {
    ReadTavroSimulationSpecification(ProjectFile, spec);
  } catch (const std::exception& e) {
    // Kept for the end of the function: the warning comes up only after EndUpdate(), with the
    // controls already filled.
    failure = e.what();
  }
  // What was read before a failure is shown.
  CbSg->BeginUpdate();
  CbSg->SetCells(0, 0, QString());  // the header row stays empty
  CbSg->SetCells(1, 0, QString());
  statistic_count_ = static_cast<int>(spec.statistics.size());
  // Row 0 is the header, so 3 statistics need 4 rows and stand in rows 1 to 3, taken from indexes
  // 0 to 2. For 0 or 1 statistics the row count is not touched here.
  if (statistic_count_ > 1) CbSg->SetRowCount(statistic_count_ + 1);
  for (int row = 1; row <= statistic_count_; ++row) {
    // The programs' files are single-byte text; Latin-1 gives every byte back as it was.
    CbSg->SetCells(1, row, FromFileText(spec.statistics[row - 1].label));
    CbSg->SetChecked(0, row, spec.statistics[row - 1].included);
  }
  CbSg->SetColWidths(0, 18);
  CbSg->SetColWidths(1, 360);
  CbSg->EndUpdate();
  FitGridWidth();
  SEIterations->setValue(spec.simulations);
  cbInclude->setChecked(spec.include_parameter_statistics);
  if (!failure.empty()) window_.prompt().Warn(failure);
}

// A tavro04 that does not start or ends with a non-zero exit code is told to the user but still
// counts as success here, because the specification itself has been saved; OK then closes the
// dialog.
bool TFtavro_sim::BOKClick(bool close) {
  TavroSimulationSpecification spec;
  // Bounded by the count and not by the grid's rows: the row the grid keeps without statistics
  // would otherwise be saved as a statistic with an empty label.
  for (int row = 1; row <= statistic_count_; ++row) {
    spec.statistics.push_back({ToFileText(CbSg->Cells(1, row)), CbSg->GetChecked(0, row)});
  }
  spec.simulations = SEIterations->value();
  spec.include_parameter_statistics = cbInclude->isChecked();
  try {
    const ProgramResult result =
        SaveTavroSimulationSpecification(ProjectFile, spec, window_.session().dirs, window_.programs());
    if (!result.started()) {
      window_.prompt().Warn(result.message);
    } else if (result.exit_code != 0) {
      window_.prompt().Warn(RunFailureMessage("tavro04", result));
    }
  } catch (const std::exception& e) {
    window_.prompt().Warn(e.what());
    // Leaves before accept(), so the dialog stays open with the user's settings still in it.
    return false;
  }
  if (close) accept();
  return true;
}

}  // namespace malvexa::shell
