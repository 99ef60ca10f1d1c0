// "Q7 model specification": the terms of q7's model for the groups of the
// data specification, edited page by page in the Q7 covariate table of the
// model step's edited copy (shell/models/q7_covariates.h). A page is filled
// when it becomes current and stored when it is left; a page whose choices
// do not go together cannot be left. OK stores the page shown and the
// options; Cancel keeps what earlier page changes stored.
#pragma once

#include <QDialog>

#include <array>
#include <map>
#include <utility>
#include <vector>

#include "shell/models/q7_covariates.h"
#include "shell/session/window/shell_window.h"

class QListWidget;
class QSpinBox;
class QTabWidget;

namespace malvexa::shell {

class TSortGrid;

class TFQ7_msp : public QDialog {
 public:
  enum Page { kSelection, kRandom, kSeparate, kAdvanced, kOptions, kFixed, kStart, kPageCount };

  explicit TFQ7_msp(ShellWindow& window, QWidget* parent = nullptr);

  // The table brought up to the applied groups (without reset), the first
  // page shown and the options loaded; exec() runs it first.
  void FormActivate();
  int exec() override;

  // Leaves the page shown (storing it) and shows the page given; false, and
  // the page stays, when the stored choices do not go together.
  bool SelectPage(int page);
  int CurrentPage() const { return shown_page_; }
  // OK: false when the dialog stays open.
  bool BOKClick();

 private:
  // Where an entry's item lies in the table: row (from 0) and position (1-5).
  using ItemAt = std::pair<int, int>;

  tCovMat& Table();
  tCovItem& Item(ItemAt at);
  bool StorePage(int page);
  void ShowPage(int page);

  void FillSelection();
  void StoreSelection();
  void FillRandom();
  void StoreRandom();
  void FillSeparate();
  void StoreSeparate();
  void FillAdvanced();
  void StoreAdvanced();
  void FillValues(int kind);
  void StoreValues(int kind);

  // The items of a selection list (0 sender, 1 receiver, 2 density,
  // 3 reciprocity), only those selected when selected_only.
  std::vector<ItemAt> SelectionItems(int list, bool selected_only);
  std::array<TSortGrid*, 4> ValueGrids(int kind) const;

  ShellWindow& window_;
  Q7RowCounts counts_;
  int shown_page_ = kSelection;
  bool filling_ = false;

  QTabWidget* pcModelSpecification = nullptr;
  // Sender, receiver, density, reciprocity, in that order, on every page.
  std::array<QListWidget*, 4> select_lists_{};
  QListWidget* clKappaSelect = nullptr;
  QListWidget* clTauSelect = nullptr;
  std::array<QListWidget*, 4> random_lists_{};
  std::array<TSortGrid*, 4> separate_grids_{};
  TSortGrid* sgKappaAdvanced = nullptr;
  TSortGrid* sgTauAdvanced = nullptr;
  std::array<TSortGrid*, 4> fixed_grids_{};
  std::array<TSortGrid*, 4> start_grids_{};
  // The item of each data row (from row 1) of every grid.
  std::map<const TSortGrid*, std::vector<ItemAt>> grid_items_;

  QSpinBox* SEestMethod = nullptr;
  QSpinBox* SENrBatches = nullptr;
  QSpinBox* SEBatch = nullptr;
  QSpinBox* SEBurnIn = nullptr;
  QSpinBox* SESimulation = nullptr;
  QSpinBox* SEInterval = nullptr;
};

}  // namespace malvexa::shell
