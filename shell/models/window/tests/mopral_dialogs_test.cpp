/*
 * Drives the advanced-settings dialog and the identification dialog by calling their handlers
 * directly and finding their controls by object name. A test puts values into the session's edited
 * settings, activates a dialog, changes cells or controls and calls BOKClick. It then reads the
 * outcome from the dialog result, the collected warnings, the edited settings and the prior file.
 * Identification 1 works on vertex numbers kept in the settings, identification 2 on probabilities
 * kept in the prior file. The vertex range has to be set before activation, because the grid and
 * the spin box are built from it.
 */
#include "shell/models/window/mopral_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>

#include <string>
#include <vector>

#include "platform/test_support/temp_dir.h"
#include "shell/models/mopral_priors.h"
#include "shell/models/window/tests/tavro_dialog_test_support.h"

namespace malvexa::shell {
namespace {

using Names = std::vector<std::string>;

// A session of 4 actors (the data step's), the Mopral page's edited copy
// as the dialogs find it.
struct MopralFixture : testing::DialogSession {
  MopralFixture() { AddNetworks({"net1"}); }
  // A reference into the session: what a test writes here before FormActivate is what the dialog
  // shows, and what it reads after BOKClick is what the dialog stored.
  TModelSettings& edited() { return window.session().step4.Edited; }
  // The list grows over the life of the fixture, so a comparison with the whole list also proves
  // that no earlier step warned.
  const Names& warnings() { return window.scripted_prompt().warnings; }
};

// The dialog is a member of the derived struct, so the window it refers to, which belongs to the
// base, is built before it and destroyed after it.
struct IdfFixture : MopralFixture {
  // Opens the dialog as the main window does, the page's range first.
  void Open(int identification, int vertex_count, int min_vertices, int max_vertices) {
    // FormActivate builds the grid from the identification, the count and the range, so it has to
    // come last.
    edited().MopralIdentification = identification;
    edited().MopralVertexCount = vertex_count;
    dialog.SetVertexRange(min_vertices, max_vertices);
    dialog.FormActivate();
  }
  QTableWidget* Grid() { return dialog.findChild<QTableWidget*>("SBProb"); }
  QSpinBox* Vertices() { return dialog.findChild<QSpinBox*>("EVertices"); }
  // Takes column before row, the reverse of QTableWidget::item. A cell without an item reads as
  // empty text, so a wrong layout shows up as a failed comparison and not as a crash.
  std::string Cell(int col, int row) {
    const QTableWidgetItem* item = Grid()->item(row, col);
    return item == nullptr ? std::string() : item->text().toStdString();
  }
  // Sets the item's text directly, which bypasses the editor and the editable flag. The cell must
  // already have an item, so Open comes first.
  void Type(int col, int row, const std::string& text) {
    Grid()->item(row, col)->setText(QString::fromStdString(text));
  }
  // Row 0 holds the headings as ordinary cells; the data starts at row 1.
  std::vector<std::string> Row(int row) {
    std::vector<std::string> cells;
    for (int col = 0; col < Grid()->columnCount(); ++col) cells.push_back(Cell(col, row));
    return cells;
  }
  std::string PriorFile() { return MopralPriorFileName(window.session().SessionFile); }

  TMopralIdf dialog{window};
};

TEST(MopralAdvDialog, ShowsAndStoresTheEditedSettings) {
  MopralFixture f;
  // 250 and false differ from the starting values 100 and true that the next test relies on, so a
  // dialog showing the starting values would fail here.
  f.edited().MopralConcentration = 250;
  f.edited().MopralSearchStart = false;
  f.edited().MopralOverdispersedClasses = true;
  f.edited().MopralOverdispersedProbabilities = false;
  TMopralAdv dialog(f.window);
  EXPECT_EQ(dialog.windowTitle(), "Advanced MOPRAL settings");
  dialog.FormActivate();
  auto* conc = dialog.findChild<QLineEdit*>("EConc");
  EXPECT_EQ(conc->text(), "250");
  EXPECT_FALSE(dialog.findChild<QCheckBox*>("CBSearch")->isChecked());
  EXPECT_TRUE(dialog.findChild<QCheckBox*>("CBColorings")->isChecked());
  EXPECT_FALSE(dialog.findChild<QCheckBox*>("CBProb")->isChecked());

  conc->setText("40");
  dialog.findChild<QCheckBox*>("CBSearch")->setChecked(true);
  dialog.findChild<QCheckBox*>("CBColorings")->setChecked(false);
  dialog.BOKClick();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(f.edited().MopralConcentration, 40);
  EXPECT_TRUE(f.edited().MopralSearchStart);
  EXPECT_FALSE(f.edited().MopralOverdispersedClasses);
  // CBProb was not touched, so a true here would mean that the values of two boxes had been mixed
  // up.
  EXPECT_FALSE(f.edited().MopralOverdispersedProbabilities);
  EXPECT_TRUE(f.warnings().empty());
}

TEST(MopralAdvDialog, AConcentrationThatIsNoIntegerStoresNothingAndStillCloses) {
  // A new fixture for each text keeps the warning list at one entry and starts the settings from
  // their initial values again.
  for (const char* text : {"2.5", "abc", ""}) {
    MopralFixture f;
    TMopralAdv dialog(f.window);
    dialog.FormActivate();
    dialog.findChild<QLineEdit*>("EConc")->setText(text);
    // Changed along with the bad number, so that the check of MopralSearchStart below proves that
    // a failed conversion holds back the other settings as well.
    dialog.findChild<QCheckBox*>("CBSearch")->setChecked(false);
    dialog.BOKClick();
    EXPECT_EQ(f.warnings(), Names{"'" + std::string(text) + "' is not a valid integer value"}) << text;
    // The result is Accepted although nothing was stored, so a caller cannot tell the two outcomes
    // apart by the result.
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << text;
    EXPECT_EQ(f.edited().MopralConcentration, 100) << text;
    EXPECT_TRUE(f.edited().MopralSearchStart) << text;
  }
}

TEST(MopralIdfDialog, DefaultProbabilitiesForThreeClassesAndTwoVertices) {
  IdfFixture f;
  f.Open(2, 2, 2, 3);
  EXPECT_EQ(f.dialog.windowTitle(), "Identification of latent classes");
  EXPECT_EQ(f.dialog.findChild<QGroupBox*>("GBIdfDef")->title(), "Probabilities");
  // The number of classes is the upper end of the range, 3, not the number of vertices, 2.
  EXPECT_EQ(f.dialog.ClassCount, 3);
  ASSERT_EQ(f.Grid()->rowCount(), 3);
  EXPECT_EQ(f.Row(0), (Names{"Vertex nr", "Class: 1", "Class: 2", "Class: 3"}));
  // Vertex k gets 0.9 in class k, and the remaining 0.1 is shared by the other two classes: 0.1 /
  // 2 = 0.05, written with four decimals.
  EXPECT_EQ(f.Row(1), (Names{"1", "0.9", "0.0500", "0.0500"}));
  EXPECT_EQ(f.Row(2), (Names{"2", "0.0500", "0.9", "0.0500"}));
}

TEST(MopralIdfDialog, OneLatentClassAtMostDividesNothingByZero) {
  IdfFixture f;
  // A maximum of 1 leaves no other class to share the remainder among, so the single class gets
  // the whole probability, 1.
  f.Open(2, 1, 0, 1);
  EXPECT_EQ(f.Row(0), (Names{"Vertex nr", "Class: 1"}));
  EXPECT_EQ(f.Row(1), (Names{"1", "1"}));
  f.dialog.BOKClick();
  EXPECT_TRUE(f.warnings().empty());
  EXPECT_EQ(f.dialog.result(), QDialog::Accepted);
  // The grid showed 1 while the row read back holds 1.0000. Prior rows are compared as text, so
  // the number of decimals matters.
  EXPECT_EQ(ReadPriorFile(f.PriorFile()), (std::vector<PriorRow>{{"1", "1.0000"}}));
}

TEST(MopralIdfDialog, VertexNumbersComeFromTheEditedCopyAndOkStoresThem) {
  IdfFixture f;
  // Three vertex numbers with a count of 2: the grid first shows 3 and 1, and the 4 appears once
  // the count is raised to 3.
  f.edited().MopralVertices = {3, 1, 4};
  f.Open(1, 2, 1, 4);
  EXPECT_EQ(f.dialog.findChild<QGroupBox*>("GBIdfDef")->title(), "Vertices");
  EXPECT_EQ(f.Vertices()->minimum(), 1);
  EXPECT_EQ(f.Vertices()->maximum(), 4);
  EXPECT_EQ(f.Row(0), (Names{"Class nr", "Vertex nr"}));
  EXPECT_EQ(f.Row(1), (Names{"1", "3"}));
  EXPECT_EQ(f.Row(2), (Names{"2", "1"}));
  // The class numbers are fixed; the vertex numbers are edited.
  EXPECT_FALSE(f.Grid()->item(1, 0)->flags() & Qt::ItemIsEditable);
  EXPECT_TRUE(f.Grid()->item(1, 1)->flags() & Qt::ItemIsEditable);

  f.Vertices()->setValue(3);  // one more row, its vertex from the edited copy
  EXPECT_EQ(f.Row(3), (Names{"3", "4"}));
  // Overwrites the vertex of class 2, so 3, 1, 4 becomes 3, 2, 4 in the stored settings.
  f.Type(1, 2, "2");
  f.dialog.BOKClick();
  EXPECT_TRUE(f.warnings().empty());
  EXPECT_EQ(f.dialog.result(), QDialog::Accepted);
  EXPECT_EQ(f.edited().MopralVertexCount, 3);
  EXPECT_EQ(f.edited().MopralVertices[0], 3);
  EXPECT_EQ(f.edited().MopralVertices[1], 2);
  EXPECT_EQ(f.edited().MopralVertices[2], 4);
  // Vertex numbers live in the settings alone; accepting them in this layout creates no prior
  // file.
  EXPECT_FALSE(std::filesystem::exists(f.PriorFile()));
}

TEST(MopralIdfDialog, VertexNumbersAreCheckedInEitherLayout) {
  const std::string range = "Vertex number must be greater than zero and lower or equal than the number of actor variables";
  // The two texts go into the vertex column of data rows 1 and 2, the rest of the grid staying as
  // Open filled it.
  struct Case {
    int identification;
    std::string first, second;
    std::string message;  // empty: accepted
  };
  // The upper limit is the number of actors, 4, and not the 3 passed to Open as the largest number
  // of vertices: 4 is accepted and 5 refused. The pair 3 and " 3" is refused as equal because the
  // numbers are compared, not the texts. Text that is no number gets the range message.
  const Case cases[] = {
      {1, "0", "2", range}, {1, "5", "2", range},  // 4 actors
      {1, "x", "2", range}, {1, "2", "", range},
      {1, "3", "3", "Vertex numbers may not be equal"},
      {1, "3", " 3", "Vertex numbers may not be equal"},
      {1, "4", "1", ""},
      {2, "0", "2", range}, {2, "2", "2", "Vertex numbers may not be equal"}, {2, "4", "1", ""},
  };
  for (const Case& c : cases) {
    IdfFixture f;
    // In mode 2 the default probabilities already add up to 1, so a refusal can come from the
    // vertex numbers alone.
    f.Open(c.identification, 2, 1, 3);
    // Mode 1 has the class number in column 0 and the vertex in column 1; mode 2 has the vertex in
    // column 0 and the probabilities after it.
    const int column = c.identification == 1 ? 1 : 0;
    f.Type(column, 1, c.first);
    f.Type(column, 2, c.second);
    f.dialog.BOKClick();
    const std::string label = c.first + "," + c.second + " mode " + std::to_string(c.identification);
    if (c.message.empty()) {
      EXPECT_TRUE(f.warnings().empty()) << label;
      EXPECT_EQ(f.dialog.result(), QDialog::Accepted) << label;
    } else {
      EXPECT_EQ(f.warnings(), Names{c.message}) << label;
      EXPECT_NE(f.dialog.result(), QDialog::Accepted) << label;
      EXPECT_EQ(f.Cell(column, 1), c.first) << label;  // the input is kept
      EXPECT_EQ(f.edited().MopralVertexCount, 2) << label;
    }
  }
}

TEST(MopralIdfDialog, ProbabilitiesMustSumToOneAndCloseSumsAreCorrected) {
  IdfFixture f;
  f.Open(2, 2, 1, 3);
  // The last class is lowered from 0.0500: 0.9 + 0.05 + 0.045 = 0.995 in row 1, and 0.05 + 0.9 +
  // 0.03 = 0.98 in row 2.
  f.Type(3, 1, "0.045");  // row 1 sums to 0.995
  f.Type(3, 2, "0.03");   // row 2 to 0.98
  f.dialog.BOKClick();
  // One warning for two wrong rows: row 1 is off by 0.005 and is corrected without a message, row
  // 2 is off by 0.02 and is refused.
  EXPECT_EQ(f.warnings(), Names{"Sum of the probabilities must be 1"});
  EXPECT_NE(f.dialog.result(), QDialog::Accepted);
  EXPECT_EQ(f.Cell(3, 1), "0.0500");  // the correction made stays
  EXPECT_EQ(f.Cell(3, 2), "0.03");
  EXPECT_FALSE(std::filesystem::exists(f.PriorFile()));

  // A decimal comma is accepted as well as a point; the two cells now bring row 2 back to 0.05 +
  // 0.9 + 0.05 = 1.
  f.Type(3, 2, "0,05");
  f.Type(2, 2, "0,9");
  f.dialog.BOKClick();
  // Still the warning of the first click; the second one added none.
  EXPECT_EQ(f.warnings().size(), 1u);
  EXPECT_EQ(f.dialog.result(), QDialog::Accepted);
  EXPECT_EQ(f.edited().MopralVertexCount, 2);
  // A blank follows each value, also the last one before CR LF. The 0,9 is written as it was
  // typed, while the 0,05 typed in the last class comes out as 0.0500.
  EXPECT_EQ(malvexa::testing::ReadWholeFile(f.PriorFile()),
            "1 0.9 0.0500 0.0500 \r\n2 0.0500 0,9 0.0500 \r\n");
}

TEST(MopralIdfDialog, TheNextOpeningReadsThePriorFileAndClearingRefillsDefaults) {
  IdfFixture f;
  // The file differs from the defaults in both vertices and probabilities, and has three lines for
  // a grid of two vertices.
  malvexa::testing::WriteWholeFile(f.PriorFile(), "3 0.2 0.3 0.5 \r\n1 0.6 0.2 0.2 \r\n4 1 0 0 extra\r\n");
  f.Open(2, 2, 1, 3);
  EXPECT_EQ(f.Row(1), (Names{"3", "0.2", "0.3", "0.5"}));
  EXPECT_EQ(f.Row(2), (Names{"1", "0.6", "0.2", "0.2"}));
  EXPECT_EQ(f.Grid()->rowCount(), 3);  // a line beyond the rows has no row

  // The page switches to vertex numbers and back: the grid is emptied.
  f.dialog.ProbClear();
  // With the file still there, the next opening would show vertices 3 and 1 again and not the
  // defaults.
  std::filesystem::remove(f.PriorFile());
  f.Open(2, 2, 1, 3);
  EXPECT_EQ(f.Row(1), (Names{"1", "0.9", "0.0500", "0.0500"}));
  EXPECT_EQ(f.Row(0), (Names{"Vertex nr", "Class: 1", "Class: 2", "Class: 3"}));
  // In the probability layout column 0 holds the vertex, which the user may choose; in the other
  // layout it holds the fixed class number.
  EXPECT_TRUE(f.Grid()->item(1, 0)->flags() & Qt::ItemIsEditable);

  // Reopened for vertex numbers: the class numbers are fixed whatever the
  // cells held before.
  f.Open(1, 2, 1, 3);
  EXPECT_EQ(f.Row(0), (Names{"Class nr", "Vertex nr"}));
  EXPECT_FALSE(f.Grid()->item(1, 0)->flags() & Qt::ItemIsEditable);
  EXPECT_TRUE(f.Grid()->item(1, 1)->flags() & Qt::ItemIsEditable);
}

TEST(MopralIdfDialog, TheNumberOfVerticesStaysWithinTheClassRange) {
  IdfFixture f;
  // Minimum 2 and maximum 4 classes: 1 to 4 vertices.
  f.Open(2, 9, 1, 4);
  // The 9 from the settings is cut to the maximum of 4. That gives 5 rows, the heading and 4
  // vertices, and 5 columns, the vertex number and 4 classes.
  EXPECT_EQ(f.Vertices()->value(), 4);
  EXPECT_EQ(f.Grid()->rowCount(), 5);
  EXPECT_EQ(f.Grid()->columnCount(), 5);
  // QSpinBox moves a value below its minimum to the minimum, so 0 becomes 1.
  f.Vertices()->setValue(0);
  EXPECT_EQ(f.Vertices()->value(), 1);
}

TEST(MopralIdfDialog, LoadAndSaveUseTheChosenProbabilityFile) {
  IdfFixture f;
  f.Open(2, 2, 1, 3);
  malvexa::testing::WriteWholeFile("mine.dat", "2 0.1 0.1 0.8 \r\n3 0.8 0.1 0.1 \r\n");
  // The chooser hands these out in order, one for each click: load, save, a cancelled load and a
  // load that fails. A click added between them needs its own entry at the same place.
  f.window.chooser.choices = {std::string("mine.dat"), std::string("saved.dat"), std::nullopt,
                              std::string("absent.dat")};
  f.dialog.BLoadClick();
  EXPECT_EQ(f.Row(1), (Names{"2", "0.1", "0.1", "0.8"}));
  f.dialog.BSaveClick();
  // Saving gives back the loaded text unchanged, trailing blanks included.
  EXPECT_EQ(malvexa::testing::ReadWholeFile("saved.dat"), "2 0.1 0.1 0.8 \r\n3 0.8 0.1 0.1 \r\n");
  ASSERT_EQ(f.window.chooser.asked.size(), 2u);
  EXPECT_EQ(f.window.chooser.asked[0].filter, "Probability files|*.dat");
  EXPECT_EQ(f.window.chooser.asked[1].default_extension, "dat");
  f.dialog.BLoadClick();  // cancelled: nothing changes
  EXPECT_EQ(f.Row(1), (Names{"2", "0.1", "0.1", "0.8"}));
  EXPECT_TRUE(f.warnings().empty());
  f.dialog.BLoadClick();  // a file that cannot be read is told
  EXPECT_EQ(f.warnings().size(), 1u);
  // The failed load left the grid with the rows loaded from mine.dat.
  EXPECT_EQ(f.Row(1), (Names{"2", "0.1", "0.1", "0.8"}));
}

}  // namespace
}  // namespace malvexa::shell
