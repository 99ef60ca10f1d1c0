// Pictures of the grid as a user sees it, written only when
// MALVEXA_SCREENSHOT_DIR names a folder (run under a real X server).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QVBoxLayout>
#include <QWidget>

#include "shell/controls/sort_grid.h"
#include "shell/session/test_support/scripted_prompt.h"

namespace malvexa::shell {
namespace {

// A separate-estimates grid: check column, names, one narrow column per
// network whose header does not fit.
void FillGrid(TSortGrid& grid) {
  grid.SetDefaultRowHeight(18);
  grid.SetColCount(4);
  grid.SetRowCount(7);
  grid.SetColWidths(0, 18);
  grid.SetColWidths(1, 173);
  grid.SetColWidths(2, 30);
  grid.SetColWidths(3, 60);
  grid.SetCells(1, 0, "Effect");
  grid.SetCells(2, 0, "Covariates");
  grid.SetCells(3, 0, "Value");
  const char* names[] = {"outdegree (density)", "reciprocity", "transitive triplets", "3-cycles",
                         "indegree popularity", "covariate similarity"};
  for (int row = 1; row < 7; ++row) {
    grid.SetCells(1, row, names[row - 1]);
    grid.SetCells(3, row, QString::number(row * 0.5, 'f', 2));
  }
  grid.SetCells(0, 1, "true");
  grid.SetCells(0, 3, "true");
  grid.SetCells(0, 4, "True");
  grid.SetCells(2, 2, "true");
  grid.OnGetCellFormat = [](int col, int row, TFormatOptions&, bool& check_box) {
    check_box = row > 0 && (col == 0 || col == 2);
  };
}

TEST(SortGridScreenshot, CheckBoxesShortenedHeaderHiddenRows) {
  const QString folder = qEnvironmentVariable("MALVEXA_SCREENSHOT_DIR");
  if (folder.isEmpty()) GTEST_SKIP() << "MALVEXA_SCREENSHOT_DIR not set";
  QDir().mkpath(folder);
  testing::ScriptedPrompt prompt;
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* shown = new TSortGrid(prompt);
  auto* hidden = new TSortGrid(prompt);
  layout->addWidget(shown);
  layout->addWidget(hidden);
  FillGrid(*shown);
  FillGrid(*hidden);
  shown->SetCurrentCell(1, 3);
  hidden->SetHideRows(true);
  window.resize(360, 360);
  window.show();
  QApplication::setActiveWindow(&window);
  shown->setFocus();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  ASSERT_TRUE(shown->grab().save(folder + "/sort_grid_check_boxes.png"));
  ASSERT_TRUE(hidden->grab().save(folder + "/sort_grid_hidden_rows.png"));
  ASSERT_TRUE(window.grab().save(folder + "/sort_grid_window.png"));
  // The check boxes and the shortened header, three times larger.
  const QPixmap corner = shown->grab(QRect(0, 0, 260, 90));
  ASSERT_TRUE(corner.scaled(corner.size() * 3, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                  .save(folder + "/sort_grid_zoomed.png"));
}

}  // namespace
}  // namespace malvexa::shell
