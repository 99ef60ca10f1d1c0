/*
 * Exercises the Q7 model dialog, whose pages all work on one covariate table in the edited
 * settings. Leaving a page through SelectPage checks it, writes its ticks and values into the
 * table and fills the next page from there; a failed check keeps the page. What is ticked on the
 * selection page therefore decides which rows the later pages offer. OK does the same for the page
 * shown and stores the option values, while Cancel leaves in place what earlier page changes
 * stored. The covariate rows must be built with BuildCovItems before the dialog is activated.
 */
#include "shell/models/window/q7_model_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTabWidget>

#include <string>
#include <vector>

#include "platform/test_support/temp_dir.h"
#include "shell/controls/sort_grid.h"
#include "shell/models/input_files.h"
#include "shell/models/q7_covariates.h"
#include "shell/models/window/tests/tavro_dialog_test_support.h"

namespace malvexa::shell {
namespace {

using Names = std::vector<std::string>;
using testing::DialogSession;

// The lines of a written file, CR LF removed.
std::vector<std::string> FileLines(const std::string& name) {
  // A CR LF at the end adds no empty last line, and a last line without one is kept: "10", CR LF,
  // "0 0" gives two lines.
  const std::string text = malvexa::testing::ReadWholeFile(name);
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    // Skips the two characters of CR LF. After a last line without them this goes past the size,
    // which ends the loop.
    start = end + 2;
  }
  return lines;
}

// Group 1: the attribute files age and sex (one attribute each, named as the
// file), the dyadic covariate dist and the digraphs w1 to w3. Rows: 0 age,
// 1 sex, 2 dist, 3 to 5 the digraphs.
struct Q7ModelFixture : DialogSession {
  // The order matters: the groups go into the applied settings, Revert carries them into the
  // edited copy, BuildCovItems makes the covariate rows from them, and FormActivate fills the
  // pages from those rows.
  Q7ModelFixture() {
    AddNetworks({"w1", "w2", "w3", "dist"});
    AddActorfiles({"age", "sex"});
    TModelSettings& applied = window.session().step4.Applied;
    applied.ModelIndex = 1;
    applied.Q7Groups.assign(1, TQ7Group{});
    applied.Q7Groups[0].Digraphs = {"w1", "w2", "w3"};
    applied.Q7Groups[0].Covariates = {"dist"};
    applied.Q7Groups[0].AttributeFiles = {"age", "sex"};
    window.session().step4.Revert();
    BuildCovItems(window.session(), true);
    dialog.FormActivate();
  }

  QListWidget* List(const char* name) {
    auto* list = dialog.findChild<QListWidget*>(name);
    if (list == nullptr) ADD_FAILURE() << "no list " << name;
    return list;
  }
  TSortGrid* Grid(const char* name) {
    auto* grid = dialog.findChild<TSortGrid*>(name);
    if (grid == nullptr) ADD_FAILURE() << "no grid " << name;
    return grid;
  }
  Names Texts(const char* name) {
    Names texts;
    QListWidget* list = List(name);
    for (int k = 0; k < list->count(); ++k) texts.push_back(list->item(k)->text().toStdString());
    return texts;
  }
  bool IsChecked(const char* name, const std::string& text) {
    const auto found = List(name)->findItems(QString::fromStdString(text), Qt::MatchExactly);
    if (found.size() != 1) ADD_FAILURE() << "no entry " << text << " in " << name;
    // An entry that is missing has been reported above; the test for empty keeps front() from
    // being called on an empty list.
    return !found.empty() && found.front()->checkState() == Qt::Checked;
  }
  // The whole text must match, because entries such as the plain and the absolute difference of
  // one attribute share their beginning.
  void Check(const char* name, const std::string& text, bool checked = true) {
    const auto found = List(name)->findItems(QString::fromStdString(text), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text << " in " << name;
    found.front()->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  }
  // The data row of a grid whose name column holds the text, 0 when none.
  int GridRow(const char* grid_name, const std::string& text) {
    // The search starts at row 1, as row 0 holds the headings. The 0 returned on failure is thus
    // no data row, and the failure is reported as well.
    TSortGrid* grid = Grid(grid_name);
    for (int row = 1; row < grid->RowCount(); ++row) {
      if (grid->Cells(1, row).toStdString() == text) return row;
    }
    ADD_FAILURE() << "no row " << text << " in " << grid_name;
    return 0;
  }
  // A typed cell as the grid hands it to its owner; true when taken.
  bool Validate(const char* grid_name, int col, int row, const std::string& typed) {
    // Repeats what happens to typed text: the owner's handler gets the old and the new text and
    // may clear the flag, and the cell changes when the flag is still set. Calling SetCells alone
    // would skip the check.
    TSortGrid* grid = Grid(grid_name);
    QString text = QString::fromStdString(typed);
    bool valid = true;
    grid->OnCellValidate(col, row, grid->Cells(col, row), text, valid);
    if (valid) grid->SetCells(col, row, text);
    return valid;
  }
  // Indexed by covariate row and then by effect: the tests use 0 for sender, 2 for density and
  // kappa, 4 for reciprocity and tau. The rows are those listed above the fixture, so [3][2] is
  // the density entry of digraph w1.
  tCovMat& table() { return window.session().step4.Edited.Q7Covariates; }
  const Names& Warnings() { return window.scripted_prompt().warnings; }

  TFQ7_msp dialog{window};
};

TEST(Q7ModelDialog, PagesAndTheirEntries) {
  Q7ModelFixture f;
  EXPECT_EQ(f.dialog.windowTitle().toStdString(), "Q7 model specification");
  auto* pages = f.dialog.findChild<QTabWidget*>("pcModelSpecification");
  Names captions;
  for (int k = 0; k < pages->count(); ++k) captions.push_back(pages->tabText(k).toStdString());
  EXPECT_EQ(captions, (Names{"&Covariate selection", "Random effects", "Separate estimates",
                             "Advanced multivariate model", "Options", "Fixed parameter values", "Start values"}));
  EXPECT_EQ(f.Texts("clSenderSelect"), (Names{"age - age", "sex - sex"}));
  EXPECT_EQ(f.Texts("clReceiverSelect"), (Names{"age - age", "sex - sex"}));
  // An attribute gives two density entries, the difference and the absolute difference, but the
  // reciprocity list below has the absolute one alone. The dyadic covariate appears once in both
  // and not among senders or receivers.
  EXPECT_EQ(f.Texts("clDensitySelect"), (Names{"age - age (diff.)", "age - age (abs. diff)", "sex - sex (diff.)",
                                               "sex - sex (abs. diff)", "dist"}));
  EXPECT_EQ(f.Texts("clReciprocitySelect"), (Names{"age - age (abs. diff)", "sex - sex (abs. diff)", "dist"}));
  // Three digraphs give 3 * 2 / 2 = 3 pairs; the number in brackets is the position of the digraph
  // in the group.
  EXPECT_EQ(f.Texts("clKappaSelect"), (Names{"w1(1) - w2(2)", "w1(1) - w3(3)", "w2(2) - w3(3)"}));
  EXPECT_EQ(f.Texts("clTauSelect"), f.Texts("clKappaSelect"));
  EXPECT_EQ(f.dialog.findChild<QSpinBox*>("SEestMethod")->maximum(), 99);
  EXPECT_EQ(f.dialog.findChild<QSpinBox*>("SEestMethod")->value(), 10);
  // Without selected covariates the random page offers only mu and rho.
  ASSERT_TRUE(f.dialog.SelectPage(TFQ7_msp::kRandom));
  EXPECT_EQ(f.Texts("clDensityRandom"), Names{"mu"});
  EXPECT_EQ(f.Texts("clReciprocityRandom"), Names{"rho"});
  EXPECT_TRUE(f.Texts("clSenderRandom").empty());
}

TEST(Q7ModelDialog, WithoutDigraphsNeitherMuNorRho) {
  Q7ModelFixture f;
  // Changed in the applied groups without a Revert; the rows have to be rebuilt and the dialog
  // activated again before the lists follow.
  f.window.session().step4.Applied.Q7Groups[0].Digraphs.clear();
  BuildCovItems(f.window.session(), true);
  f.dialog.FormActivate();
  EXPECT_TRUE(f.Texts("clKappaSelect").empty());
  f.Check("clDensitySelect", "dist");
  ASSERT_TRUE(f.dialog.SelectPage(TFQ7_msp::kRandom));
  EXPECT_TRUE(f.Texts("clDensityRandom").empty());  // dyadic entries are not offered either
  EXPECT_TRUE(f.Texts("clReciprocityRandom").empty());
  ASSERT_TRUE(f.dialog.SelectPage(TFQ7_msp::kSeparate));
  // The tick column and the name column remain; with digraphs, one more column for each of them
  // would follow.
  EXPECT_EQ(f.Grid("sgDensitySeparate")->ColCount(), 2);
  EXPECT_TRUE(f.Grid("sgSenderSeparate")->HideRows());
}

TEST(Q7ModelDialog, SenderReceiverAndDensityDifferenceKeepTheSelectionPage) {
  Q7ModelFixture f;
  // Two of the three are allowed together; it is the full set for the same attribute that is
  // refused, and removing the receiver below is enough to get past the check.
  f.Check("clSenderSelect", "age - age");
  f.Check("clReceiverSelect", "age - age");
  f.Check("clDensitySelect", "age - age (diff.)");
  EXPECT_FALSE(f.dialog.SelectPage(TFQ7_msp::kRandom));
  EXPECT_EQ(f.Warnings(), Names{"age - age: sender, receiver and density difference may not be selected together"});
  EXPECT_EQ(f.dialog.CurrentPage(), TFQ7_msp::kSelection);
  EXPECT_EQ(f.dialog.findChild<QTabWidget*>("pcModelSpecification")->currentIndex(), 0);
  // The tab control is refused the same way.
  f.dialog.findChild<QTabWidget*>("pcModelSpecification")->setCurrentIndex(TFQ7_msp::kOptions);
  // The tab control has already moved when the dialog hears of it, so the refusal has to set it
  // back to the first tab.
  EXPECT_EQ(f.dialog.findChild<QTabWidget*>("pcModelSpecification")->currentIndex(), 0);
  // The attempt through the tab control ran the check again and added its own warning.
  EXPECT_EQ(f.Warnings().size(), 2u);
  f.Check("clReceiverSelect", "age - age", false);
  EXPECT_TRUE(f.dialog.SelectPage(TFQ7_msp::kRandom));
  EXPECT_EQ(f.Texts("clSenderRandom"), Names{"age - age"});
  // The selected difference stands before mu, which is offered as long as there are digraphs.
  EXPECT_EQ(f.Texts("clDensityRandom"), (Names{"age - age (diff.)", "mu"}));
}

TEST(Q7ModelDialog, KappaPairOfDigraphsOneAndThree) {
  Q7ModelFixture f;
  f.Check("clKappaSelect", "w1(1) - w3(3)");
  ASSERT_TRUE(f.dialog.SelectPage(TFQ7_msp::kAdvanced));
  // Rows 3 and 5 are digraphs 1 and 3. A pair is stored at both ends, with the number of the
  // partner as the value: 3 at digraph 1 and 1 at digraph 3.
  EXPECT_EQ(f.table()[3][2].Kind, kQ7Separate);
  EXPECT_EQ(f.table()[3][2].Value, "3");
  EXPECT_EQ(f.table()[5][2].Kind, kQ7Separate);
  EXPECT_EQ(f.table()[5][2].Value, "1");
  TSortGrid* kappa = f.Grid("sgKappaAdvanced");
  // The tick column, the name column and one column for the single pair selected.
  ASSERT_EQ(kappa->ColCount(), 3);
  EXPECT_EQ(kappa->Cells(2, 0).toStdString(), "1 - 3");
  EXPECT_FALSE(kappa->HideRows());
  EXPECT_TRUE(f.Grid("sgTauAdvanced")->HideRows());  // no tau pair
  // The heading and two rows for each of age, sex and dist: 1 + 2 * 3 = 7.
  EXPECT_EQ(kappa->RowCount(), 7);  // two rows per attribute and dyadic row

  // The kappa term of the age difference, then the density difference of
  // age selected as well: the selection page cannot be left.
  kappa->SetChecked(0, 1, true);
  // Column 0 ticks the row as a whole, column 2 picks the pair 1 - 3 for it; both are set before
  // the page is left.
  kappa->SetChecked(2, 1, true);
  ASSERT_TRUE(f.dialog.SelectPage(TFQ7_msp::kSelection));
  EXPECT_EQ(f.table()[0][2].Kind, kQ7Multivariate);
  // The two digraph numbers of the ticked pair, 1 and 3, written together.
  EXPECT_EQ(f.table()[0][2].Combinations, "13");
  // The page is refilled from the table, so the tick shows that the pair can be recovered from the
  // two entries.
  EXPECT_TRUE(f.IsChecked("clKappaSelect", "w1(1) - w3(3)"));
  f.Check("clDensitySelect", "age - age (diff.)");
  EXPECT_FALSE(f.dialog.SelectPage(TFQ7_msp::kAdvanced));
  EXPECT_EQ(f.Warnings(), Names{"age - age (diff.): density difference and kappa may not be selected together"});

  // Unchecking the pair: both digraphs back to no special treatment.
  f.Check("clDensitySelect", "age - age (diff.)", false);
  // The density difference had to go first: with it still ticked, the page could not be left and
  // the removed pair would not be stored.
  f.Check("clKappaSelect", "w1(1) - w3(3)", false);
  ASSERT_TRUE(f.dialog.SelectPage(TFQ7_msp::kAdvanced));
  EXPECT_EQ(f.table()[3][2].Kind, kQ7Plain);
  EXPECT_EQ(f.table()[3][2].Value, "0");
  // The same grid object is refilled when the page is entered, so the pointer taken earlier is
  // still valid.
  EXPECT_TRUE(kappa->HideRows());
}

TEST(Q7ModelDialog, TauRowsOnTheDensityNameAndOnTheReciprocityName) {
  Q7ModelFixture f;
  f.Check("clTauSelect", "w1(1) - w2(2)");
  ASSERT_TRUE(f.dialog.SelectPage(TFQ7_msp::kAdvanced));
  TSortGrid* tau = f.Grid("sgTauAdvanced");
  ASSERT_EQ(tau->ColCount(), 3);
  EXPECT_EQ(tau->Cells(2, 0).toStdString(), "1 - 2");
  // Rows come in twos, the density name before the reciprocity name: 1 and 2 for age, 3 and 4 for
  // sex, 5 and 6 for dist. The name alone does not tell the two dist rows apart, so the row number
  // has to.
  EXPECT_EQ(tau->Cells(1, 5).toStdString(), "dist");
  EXPECT_EQ(tau->Cells(1, 1).toStdString(), "age - age (diff.)");
  EXPECT_EQ(tau->Cells(1, 2).toStdString(), "age - age (abs. diff)");
  tau->SetChecked(0, 1, true);  // age, on the density-named row
  tau->SetChecked(2, 1, true);
  tau->SetChecked(0, 6, true);  // dist, on the reciprocity row
  tau->SetChecked(2, 6, true);
  ASSERT_TRUE(f.dialog.SelectPage(TFQ7_msp::kOptions));
  // Both rows of a covariate are stored in the same table entry, the one at index 4. The kind
  // records which of the two was ticked: this one for the density-named row, kQ7Multivariate for
  // the reciprocity row.
  EXPECT_EQ(f.table()[0][4].Kind, kQ7TauOnDensityRow);
  EXPECT_EQ(f.table()[0][4].Combinations, "12");
  EXPECT_EQ(f.table()[2][4].Kind, kQ7Multivariate);
  ASSERT_TRUE(f.dialog.SelectPage(TFQ7_msp::kAdvanced));
  EXPECT_TRUE(tau->GetChecked(0, 1));
  // Ticking both rows on the way back would lose the difference between the two kinds.
  EXPECT_FALSE(tau->GetChecked(0, 2));
  EXPECT_TRUE(tau->GetChecked(2, 6));
}

TEST(Q7ModelDialog, RandomThenSeparateEstimates) {
  Q7ModelFixture f;
  f.Check("clSenderSelect", "sex - sex");
  ASSERT_TRUE(f.dialog.SelectPage(TFQ7_msp::kRandom));
  // The random page offers sex because it was selected on the first page; its entry does not exist
  // before SelectPage has stored that choice.
  f.Check("clSenderRandom", "sex - sex");
  ASSERT_TRUE(f.dialog.SelectPage(TFQ7_msp::kSeparate));
  EXPECT_EQ(f.table()[1][0].Kind, kQ7Random);
  TSortGrid* grid = f.Grid("sgSenderSeparate");
  // The tick column, the name column and one column for each of the three digraphs, which makes
  // column 2 digraph 1.
  EXPECT_EQ(grid->ColCount(), 5);
  EXPECT_EQ(grid->Cells(2, 0).toStdString(), "1");
  EXPECT_EQ(grid->ColWidths(1), 173);
  EXPECT_EQ(grid->ColWidths(4), 18);
  // No receiver effect is selected, so that grid has nothing to show.
  EXPECT_TRUE(f.Grid("sgReceiverSeparate")->HideRows());
  const int row = f.GridRow("sgSenderSeparate", "sex - sex");
  grid->SetChecked(0, row, true);
  // Columns 2 and 3 are digraphs 1 and 2, hence the stored value 12.
  grid->SetChecked(2, row, true);
  grid->SetChecked(3, row, true);
  ASSERT_TRUE(f.dialog.SelectPage(TFQ7_msp::kRandom));
  // Random and separate are held in one kind, so a page that changes one of them has to keep the
  // other.
  EXPECT_EQ(f.table()[1][0].Kind, kQ7RandomSeparate);
  EXPECT_EQ(f.table()[1][0].Value, "12");
  EXPECT_TRUE(f.IsChecked("clSenderRandom", "sex - sex"));
  f.Check("clSenderRandom", "sex - sex", false);
  ASSERT_TRUE(f.dialog.SelectPage(TFQ7_msp::kSeparate));
  // Taking the random effect away leaves the separate estimates with their digraphs, 1 and 2 but
  // not 3.
  EXPECT_EQ(f.table()[1][0].Kind, kQ7Separate);
  EXPECT_TRUE(grid->GetChecked(0, row));
  EXPECT_TRUE(grid->GetChecked(3, row));
  EXPECT_FALSE(grid->GetChecked(4, row));
}

TEST(Q7ModelDialog, FixedValuesMustBeRealNumbers) {
  Q7ModelFixture f;
  f.Check("clReciprocitySelect", "dist");
  ASSERT_TRUE(f.dialog.SelectPage(TFQ7_msp::kFixed));
  const int row = f.GridRow("sgReciprocityFixed", "dist");
  // told is apart from taken because a refusal can be silent: the name column refuses text without
  // a warning.
  struct Case {
    int col;
    const char* typed;
    bool taken;
    const char* text_after;
    bool told;
  };
  // The cases build on one another in the same cell: the refused abc leaves the 1,5 of the first
  // case, and the second 1,5 is the value stored at the end. A comma and a point are both accepted
  // as decimal sign.
  const Case cases[] = {
      {2, "1,5", true, "1,5", false},
      {2, "abc", false, "1,5", true},
      {2, "-0.25", true, "-0.25", false},
      {2, "1,5", true, "1,5", false},
      {1, "renamed", false, "dist", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Counted anew for each case, since the list keeps the warnings of the cases before.
    const std::size_t warnings = f.Warnings().size();
    EXPECT_EQ(f.Validate("sgReciprocityFixed", c.col, row, c.typed), c.taken);
    EXPECT_EQ(f.Grid("sgReciprocityFixed")->Cells(c.col, row).toStdString(), c.text_after);
    EXPECT_EQ(f.Warnings().size(), warnings + (c.told ? 1 : 0));
  }
  EXPECT_EQ(f.Warnings().front(), "Fixed parameter must be a real value");
  f.Grid("sgReciprocityFixed")->SetChecked(0, row, true);
  ASSERT_TRUE(f.dialog.SelectPage(TFQ7_msp::kOptions));
  EXPECT_EQ(f.table()[2][4].Kind, kQ7Fixed);
  // The text is stored as typed, with its comma, and not as a converted number.
  EXPECT_EQ(f.table()[2][4].Value, "1,5");
}

TEST(Q7ModelDialog, AValueCellOpensItsEditorWhenItBecomesCurrent) {
  Q7ModelFixture f;
  f.Check("clSenderSelect", "age - age");
  ASSERT_TRUE(f.dialog.SelectPage(TFQ7_msp::kFixed));
  f.dialog.show();
  TSortGrid* grid = f.Grid("sgSenderFixed");
  // Columns 0 and 1 hold the tick and the name and open no editor; the value column 2 does so on
  // becoming current, and moving away closes it.
  grid->SetCurrentCell(1, 1);
  EXPECT_FALSE(grid->EditorMode());
  grid->SetCurrentCell(2, 1);
  EXPECT_TRUE(grid->EditorMode());
  grid->SetCurrentCell(0, 1);
  EXPECT_FALSE(grid->EditorMode());

  // A value still being typed when OK is pressed is validated and stored.
  grid->SetChecked(0, 1, true);
  for (const char* typed : {"x1", "2,5"}) {
    // Qt deletes a closed editor later, through a posted event. Without this the second pass could
    // find the old editor as well and the count of one below would fail.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // closed editors gone
    grid->SetCurrentCell(2, 1);
    ASSERT_TRUE(grid->EditorMode());
    const auto editors = grid->findChildren<QLineEdit*>();
    ASSERT_EQ(editors.size(), 1);
    QLineEdit* editor = editors.front();
    // The text is in the editor but not yet in the cell, so OK itself has to end the editing and
    // run the check.
    editor->setText(QString::fromLatin1(typed));
    // OK succeeds for x1 too: the refused text is dropped with a warning and does not keep the
    // dialog open.
    EXPECT_EQ(f.dialog.BOKClick(), true);
  }
  EXPECT_EQ(f.Warnings(), Names{"Fixed parameter must be a real value"});
  EXPECT_EQ(f.table()[0][0].Kind, kQ7Fixed);
  EXPECT_EQ(f.table()[0][0].Value, "2,5");
}

TEST(Q7ModelDialog, StartValueShowsAgainAndNotOnTheFixedPage) {
  Q7ModelFixture f;
  f.Check("clReciprocitySelect", "sex - sex (abs. diff)");
  ASSERT_TRUE(f.dialog.SelectPage(TFQ7_msp::kStart));
  TSortGrid* start = f.Grid("sgReciprocityStart");
  const int row = f.GridRow("sgReciprocityStart", "sex - sex (abs. diff)");
  EXPECT_FALSE(start->GetChecked(0, row));
  EXPECT_EQ(start->Cells(2, row).toStdString(), "0");
  // Checked first and ticked afterwards; leaving the page stores the value together with the tick.
  ASSERT_TRUE(f.Validate("sgReciprocityStart", 2, row, "0.5"));
  start->SetChecked(0, row, true);
  ASSERT_TRUE(f.dialog.SelectPage(TFQ7_msp::kFixed));
  const int fixed_row = f.GridRow("sgReciprocityFixed", "sex - sex (abs. diff)");
  // The covariate has a row on both pages, but the stored value belongs to the kind start, so the
  // fixed page shows it unticked with 0.
  EXPECT_FALSE(f.Grid("sgReciprocityFixed")->GetChecked(0, fixed_row));
  EXPECT_EQ(f.Grid("sgReciprocityFixed")->Cells(2, fixed_row).toStdString(), "0");
  ASSERT_TRUE(f.dialog.SelectPage(TFQ7_msp::kStart));
  EXPECT_TRUE(start->GetChecked(0, row));
  EXPECT_EQ(start->Cells(2, row).toStdString(), "0.5");
  EXPECT_EQ(f.table()[1][4].Kind, kQ7Start);
}

TEST(Q7ModelDialog, OkOnTheOptionsPageStoresTheSixValues) {
  Q7ModelFixture f;
  ASSERT_TRUE(f.dialog.SelectPage(TFQ7_msp::kOptions));
  // Six different numbers, so that two values stored in each other's place would be noticed.
  const std::pair<const char*, int> values[] = {{"SEestMethod", 9},   {"SENrBatches", 30},  {"SEBatch", 50},
                                                {"SEBurnIn", 1000},   {"SESimulation", 2000}, {"SEInterval", 7}};
  for (auto [name, value] : values) f.dialog.findChild<QSpinBox*>(name)->setValue(value);
  EXPECT_TRUE(f.dialog.BOKClick());
  EXPECT_EQ(f.dialog.result(), QDialog::Accepted);
  const TModelSettings& m = f.window.session().step4.Edited;
  EXPECT_EQ(m.Q7Method, 9);
  EXPECT_EQ(m.Q7Batches, 30);
  EXPECT_EQ(m.Q7BatchSize, 50);
  EXPECT_EQ(m.Q7BurnIn, 1000);
  EXPECT_EQ(m.Q7SampleSize, 2000);
  EXPECT_EQ(m.Q7Interval, 7);
  // There is no spin box for the second interval; it takes the value of the first.
  EXPECT_EQ(m.Q7SecondInterval, 7);
}

TEST(Q7ModelDialog, OkRefusedByTheCheckOfThePageShown) {
  Q7ModelFixture f;
  f.Check("clSenderSelect", "age - age");
  f.Check("clReceiverSelect", "age - age");
  f.Check("clDensitySelect", "age - age (diff.)");
  // Changed on a page that is not shown. The refusal by the selection page has to keep this value
  // from being stored as well, so the method stays at 10.
  f.dialog.findChild<QSpinBox*>("SEestMethod")->setValue(3);
  EXPECT_FALSE(f.dialog.BOKClick());
  EXPECT_EQ(f.Warnings().size(), 1u);
  EXPECT_EQ(f.window.session().step4.Edited.Q7Method, 10);
  EXPECT_EQ(f.dialog.result(), 0);
}

TEST(Q7ModelDialog, CancelKeepsWhatEarlierPagesStored) {
  Q7ModelFixture f;
  f.Check("clSenderSelect", "age - age");
  ASSERT_TRUE(f.dialog.SelectPage(TFQ7_msp::kRandom));  // stored
  f.Check("clSenderRandom", "age - age");               // not stored
  f.dialog.findChild<QSpinBox*>("SEestMethod")->setValue(3);
  f.dialog.reject();
  EXPECT_EQ(f.table()[0][0].Selected, 1);
  // The selection was stored on entering the random page. The random tick was made on the page
  // still shown at Cancel, so the entry has no special kind.
  EXPECT_EQ(f.table()[0][0].Kind, kQ7Plain);
  EXPECT_EQ(f.window.session().step4.Edited.Q7Method, 10);
}

TEST(Q7ModelDialog, DesignFileAfterOk) {
  Q7ModelFixture f;
  f.Check("clSenderSelect", "age - age");
  f.Check("clReciprocitySelect", "dist");
  ASSERT_TRUE(f.dialog.SelectPage(TFQ7_msp::kFixed));
  const int row = f.GridRow("sgSenderFixed", "age - age");
  ASSERT_TRUE(f.Validate("sgSenderFixed", 2, row, "1,5"));
  f.Grid("sgSenderFixed")->SetChecked(0, row, true);
  ASSERT_TRUE(f.dialog.BOKClick());
  // OK stored the model in the edited settings; Apply carries it over before the design file is
  // written.
  f.window.session().step4.Apply();
  q7WriteDesFile(f.window.session());
  const std::vector<std::string> lines = FileLines("monks.des");
  // The method comes first, then one line for each covariate row. A line has three blocks of five
  // numbers, for selection, kind and value, with one place for each effect. For age the first
  // places hold 1, 1 and 1,5: the sender effect is selected, fixed, and has the value as typed.
  // For dist the fifth place is set, the reciprocity effect.
  const std::vector<std::string> expected = {
      "10",
      "0 0 2 0 0 0 0 0 0 0 0 0 0 0 0",  // the second digraph first, method 8 or above
      "1 0 0 0 0 1 0 0 0 0 1,5 0 0 0 0",
      "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0",
      "0 0 0 0 1 0 0 0 0 0 0 0 0 0 0",
      "0 0 2 0 0 0 0 0 0 0 0 0 0 0 0",
      "0 0 2 0 0 0 0 0 0 0 0 0 0 0 0",
      "200", "0.0001", "0", "0", "0", "25", "100", "1", "4000", "8000", "1", "0"};
  // Comparing the whole list also fixes the number of lines: 1 + 6 + 12 = 19.
  EXPECT_EQ(lines, expected);
}

// Pictures of every page, under a real X server; only when
// MALVEXA_SCREENSHOT_DIR names a folder.
TEST(Q7ModelDialog, Screenshots) {
  const QByteArray folder = qgetenv("MALVEXA_SCREENSHOT_DIR");
  if (folder.isEmpty()) GTEST_SKIP() << "MALVEXA_SCREENSHOT_DIR not set";
  Q7ModelFixture f;
  f.Check("clSenderSelect", "age - age");
  // Taken from sex, so that it does not meet the sender effect of age, and no combination refused
  // by the selection page arises.
  f.Check("clDensitySelect", "sex - sex (diff.)");
  f.Check("clReciprocitySelect", "dist");
  f.Check("clKappaSelect", "w1(1) - w3(3)");
  f.Check("clTauSelect", "w1(1) - w2(2)");
  f.dialog.show();
  for (int page = 0; page < TFQ7_msp::kPageCount; ++page) {
    // A refused page would leave the one before on show, and its picture would be saved under the
    // wrong number, so the test stops here.
    ASSERT_TRUE(f.dialog.SelectPage(page));
    QApplication::processEvents();
    const QString file = QString::fromUtf8(folder) + "/q7_model_dialog_" + QString::number(page) + ".png";
    EXPECT_TRUE(f.dialog.grab().save(file)) << file.toStdString();
  }
}

}  // namespace
}  // namespace malvexa::shell
