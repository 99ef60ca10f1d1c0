/*
 * Builds a modal dialog with a two-column grid of labels and values, lays it out in fixed pixels
 * and runs it for one round of editing. The constructor creates the controls, and ApplyLayout then
 * derives the window size from them outward. Edit refills the grid on each call, blocks until the
 * user closes the dialog, and copies the value column back only after OK. Row counts may differ
 * between calls, but the height stays as ApplyLayout last set it, so surplus rows are reached by
 * scrolling.
 */
#include "programs/estimation/window/theta_form.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>

#include <algorithm>

#include "platform/qt/window_controls.h"
#include "platform/qt/window_text.h"

namespace malvexa {

namespace {

constexpr int kLabelColumnWidth = 210;
constexpr int kValueColumnWidth = 70;
constexpr int kRowHeight = 20;
constexpr int kMargin = 8;
constexpr int kGroupTitleHeight = 18;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;

}  // namespace

TThetaForm::TThetaForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ThetaForm"));
  setWindowTitle(QStringLiteral("Give new parameter values"));
  setModal(true);
  QFont dialog_font = font();
  dialog_font.setPixelSize(10);
  setFont(dialog_font);
  SetControlHint(this, QStringLiteral("Give new parameter values (e.g., 0) and click \"OK\""));

  GBTheta = new QGroupBox(QStringLiteral("&Parameter values"), this);
  GBTheta->setObjectName(QStringLiteral("GBTheta"));
  SetControlHint(GBTheta, QStringLiteral("you could try all zeros"));

  // The grid is a child of the group box, so its position in ApplyLayout is relative to that box,
  // not to the dialog.
  SGtheta = new QTableWidget(0, 2, GBTheta);
  SGtheta->setObjectName(QStringLiteral("SGtheta"));
  // No fixed rows or columns: the grid is only labels and values.
  SGtheta->horizontalHeader()->hide();
  SGtheta->verticalHeader()->hide();
  SGtheta->horizontalHeader()->setDefaultSectionSize(100);
  SGtheta->verticalHeader()->setDefaultSectionSize(kRowHeight);
  SGtheta->setColumnWidth(0, kLabelColumnWidth);
  SGtheta->setColumnWidth(1, kValueColumnWidth);
  // Includes the trigger on a change of current cell, so one click on a value is enough to start
  // typing.
  SGtheta->setEditTriggers(QAbstractItemView::AllEditTriggers);
  SGtheta->setSelectionMode(QAbstractItemView::SingleSelection);
  // Always shown, so the width that ApplyLayout reserves for it is right for few rows as well as
  // many.
  SGtheta->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  SGtheta->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  SetControlHint(SGtheta, QStringLiteral("click on a number and type the new value"));

  BOK = new QPushButton(QStringLiteral("OK"), this);
  BOK->setObjectName(QStringLiteral("BOK"));
  BOK->setDefault(true);
  SetControlHint(BOK, QStringLiteral("confirmation of currently visible values"));
  // A value still in the cell's editor reaches the cell when the dialog
  // closes and the editor loses the focus.
  connect(BOK, &QPushButton::clicked, this, &QDialog::accept);

  BCancel = new QPushButton(QStringLiteral("Cancel"), this);
  BCancel->setObjectName(QStringLiteral("BCancel"));
  SetControlHint(BCancel, QStringLiteral("restart estimation without first changing parameter values"));
  connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);

  ApplyLayout(0, 10, 40);
}

void TThetaForm::ApplyLayout(int rows, int gridHeight, int groupHeight) {
  SGtheta->setRowCount(rows);
  const int grid_width =
      kLabelColumnWidth + kValueColumnWidth + SGtheta->verticalScrollBar()->sizeHint().width() + 2 * SGtheta->frameWidth();
  SGtheta->setGeometry(kMargin, kGroupTitleHeight, grid_width, gridHeight);
  // The group box grows when groupHeight is too small for title and grid. The constructor's call
  // gives max(40, 18 + 10) = 40.
  GBTheta->setGeometry(kMargin, kMargin, grid_width + 2 * kMargin, std::max(groupHeight, kGroupTitleHeight + gridHeight));
  // QRect::bottom() is top + height - 1, hence the + 1. With a group height of 40 the box ends at
  // 47 and the buttons start at 47 + 1 + 8 = 56.
  const int buttons_top = GBTheta->geometry().bottom() + 1 + kMargin;
  const int right = GBTheta->geometry().right() + 1;
  BCancel->setGeometry(right - kButtonWidth, buttons_top, kButtonWidth, kButtonHeight);
  // OK starts 158 pixels left of the group's right edge and is 75 wide, which leaves the 8 pixel
  // margin before Cancel.
  BOK->setGeometry(right - 2 * kButtonWidth - kMargin, buttons_top, kButtonWidth, kButtonHeight);
  // Sized to its controls.
  setFixedSize(right + kMargin, buttons_top + kButtonHeight + kMargin);
}

bool TThetaForm::Edit(std::vector<std::pair<std::string, std::string>>& rows) {
  SGtheta->setRowCount(static_cast<int>(rows.size()));
  for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
    // The table owns its items and deletes the ones replaced here, so repeated calls do not pile
    // them up.
    SGtheta->setItem(row, 0, new QTableWidgetItem(FromWindowsText(rows[row].first)));
    SGtheta->setItem(row, 1, new QTableWidgetItem(FromWindowsText(rows[row].second)));
  }
  if (!rows.empty()) SGtheta->setCurrentCell(0, 1);
  hide();
  // rect() starts at 0,0, so its center is half the dialog's size: a 400 by 300 dialog on a screen
  // centered at 960,540 moves to 761,391.
  if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
  if (exec() != QDialog::Accepted) return false;
  for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
    // Only column 1 is read, so the caller's labels stay as given. A cell without an item yields
    // an empty text.
    const QTableWidgetItem* item = SGtheta->item(row, 1);
    rows[row].second = item != nullptr ? item->text().toLatin1().toStdString() : std::string();
  }
  return true;
}

}  // namespace malvexa
