// The actor range window: range texts read and written, the buttons, the
// highlighted pairs, the drawn values (recoded, rounded, symmetrised) and
// the writing back into the Selection page's copy.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/test_support/temp_dir.h"
#include "shell/session/shell_helpers.h"
#include "shell/session/window/range_form.h"
#include "shell/session/window/selection_page.h"
#include "shell/session/window/test_support/stand_in_window.h"

namespace malvexa::shell {
namespace {

using testing::StandInWindow;

struct RangeCase {
  const char* text;
  std::vector<int> selection;
  const char* written;
};

TEST(RangeText, ReadAndWritten) {
  const RangeCase cases[] = {
      {"1-3,5", {1, 2, 3, 5}, "1 - 3,5"},
      {"1 - 3,5,7 - 8", {1, 2, 3, 5, 7, 8}, "1 - 3,5,7 - 8"},
      {"", {}, ""},
      {"2-1", {}, ""},
      {"3,1", {1, 3}, "1,3"},
      {"2,3", {2, 3}, "2 - 3"},
      {" 2 - 4 , 7 ", {2, 3, 4, 7}, "2 - 4,7"},
      // A number named twice is chosen once; numbers that no actor has
      // are passed over.
      {"1,1", {1}, "1"},
      {"2-3,3-4", {2, 3, 4}, "2 - 4"},
      {"0,4,1001", {4}, "4"},
      {"999-2000000000", {999, 1000}, "999 - 1000"},
      {"1,,3,", {1, 3}, "1,3"},
  };
  for (const RangeCase& c : cases) {
    const std::vector<int> selection = ReadRangeSelection(c.text);
    EXPECT_EQ(selection, c.selection) << c.text;
    EXPECT_EQ(RangeTextOf(selection), c.written) << c.text;
  }
  for (const char* faulty : {"a", "1-x", "1-2-3", "-3", "4;5"}) {
    EXPECT_THROW(ReadRangeSelection(faulty), ConversionError) << faulty;
  }
}

std::string Matrix(const std::vector<std::vector<int>>& rows) {
  std::string text;
  for (const auto& row : rows) {
    for (std::size_t k = 0; k < row.size(); ++k) text += (k ? " " : "") + std::to_string(row[k]);
    text += "\n";
  }
  return text;
}

std::string Zeros(int n) { return Matrix(std::vector<std::vector<int>>(n, std::vector<int>(n, 0))); }

// Two networks of 8 actors and one of 4, applied.
struct RangeFixture {
  RangeFixture() {
    Session& session = window.session();
    session.ActivePage = StepPageKind::kData;
    Add("first.dat", Zeros(8));
    Add("second.dat", Zeros(8));
    window.scripted_prompt().answers.push_back(Answer::kYes);  // a network of another size, taken
    Add("small.dat", Zeros(4));
    session.step1.Apply();
    session.step2.Initialise();
    session.step3.Initialise();
  }
  void Add(const char* name, const std::string& content) {
    malvexa::testing::WriteWholeFile(temp.path() / name, content);
    window.session().step1.AddNetworkFile((temp.path() / name).string());
  }
  void Rewrite(const char* name, const std::string& content) {
    malvexa::testing::WriteWholeFile(temp.path() / name, content);
  }
  SelectionCopy& edited() { return window.session().step3.Edited; }

  malvexa::testing::TempDir temp;
  StandInWindow window;
};

// The pairs among the chosen actors, and nothing else, are highlighted.
void ExpectHighlightedPairs(const TRangeForm& form, const std::set<int>& chosen) {
  for (int r = 1; r <= form.ActorCount(); ++r) {
    for (int c = 1; c <= form.ActorCount(); ++c) {
      EXPECT_EQ(form.Highlighted(r, c), chosen.count(r) == 1 && chosen.count(c) == 1) << r << "," << c;
    }
  }
}

QPushButton* Button(TRangeForm& form, int actor, bool row) {
  int seen = 0;
  for (QPushButton* button : form.findChildren<QPushButton*>()) {
    if (button->text() != QString::number(actor)) continue;
    // The column buttons are built first, along the top.
    if (seen++ == (row ? 1 : 0)) return button;
  }
  return nullptr;
}

TEST(RangeForm, OpensWithTheEditedRangeAndWritesItBack) {
  RangeFixture f;
  f.edited().RangeText = "2-4,7";
  TRangeForm form(f.window);
  form.FormActivate();
  EXPECT_EQ(form.ActorCount(), 8);
  EXPECT_EQ(form.ButtonCount(), 16);
  EXPECT_EQ(form.Selection(), (std::vector<int>{2, 3, 4, 7}));
  ExpectHighlightedPairs(form, {2, 3, 4, 7});
  form.BOKClick();
  EXPECT_EQ(f.edited().RangeText, "2 - 4,7");
  EXPECT_TRUE(f.window.apply_enabled);
  EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST(RangeForm, ButtonsChooseAndUnchooseActors) {
  RangeFixture f;
  TRangeForm form(f.window);
  form.FormActivate();
  EXPECT_TRUE(form.Selection().empty());
  // Row and column buttons alike.
  Button(form, 5, true)->click();
  Button(form, 2, false)->click();
  Button(form, 3, true)->click();
  Button(form, 1, false)->click();
  EXPECT_EQ(form.Selection(), (std::vector<int>{1, 2, 3, 5}));
  ExpectHighlightedPairs(form, {1, 2, 3, 5});
  // A chosen actor's button unchooses it and clears its pairs.
  Button(form, 2, true)->click();
  ExpectHighlightedPairs(form, {1, 3, 5});
  Button(form, 2, false)->click();
  form.BOKClick();
  EXPECT_EQ(f.edited().RangeText, "1 - 3,5");
}

TEST(RangeForm, SelectingThreeThenOneGivesOneThree) {
  RangeFixture f;
  TRangeForm form(f.window);
  form.FormActivate();
  form.buttonClick(3);
  form.buttonClick(1);
  EXPECT_EQ(form.Selection(), (std::vector<int>{1, 3}));
  form.BOKClick();
  EXPECT_EQ(f.edited().RangeText, "1,3");
}

TEST(RangeForm, AnEmptyChoiceWritesTheEmptyText) {
  RangeFixture f;
  f.edited().RangeText = "4";
  TRangeForm form(f.window);
  form.FormActivate();
  form.buttonClick(4);
  form.BOKClick();
  EXPECT_EQ(f.edited().RangeText, "");
}

TEST(RangeForm, AnotherNetworkKeepsTheChoice) {
  RangeFixture f;
  f.edited().RangeText = "1,3,6";
  TRangeForm form(f.window);
  form.FormActivate();
  form.selectNetworkChange(2);  // small.dat, 4 actors
  EXPECT_EQ(form.ActorCount(), 4);
  EXPECT_EQ(form.ButtonCount(), 8);
  ExpectHighlightedPairs(form, {1, 3});
  // Actor 6 stays chosen though this network does not draw it.
  EXPECT_EQ(form.Selection(), (std::vector<int>{1, 3, 6}));
  form.selectNetworkChange(1);
  ExpectHighlightedPairs(form, {1, 3, 6});
  form.BOKClick();
  EXPECT_EQ(f.edited().RangeText, "1,3,6");
}

// The drawn values, against matrices written out by hand.
TEST(RangeForm, DrawsRecodedRoundedAndSymmetrisedValues) {
  RangeFixture f;
  f.Rewrite("small.dat",
            "$ a comment line is no row\n"
            "0 1 2.5 9\n"
            "\n"
            "3 0 0.5 1\n"
            "0 1.5 0 0\n"
            "9 0 4 0\n");
  TransformationCopy& applied = f.window.session().step2.Applied;
  TransformationCopy& edited = f.window.session().step2.Edited;
  TTransformation& small = applied.NetworkTransformations[2];
  small.Recodes = {{3, 3, 1}, {1, 1, 7}};  // chained: 3 becomes 1, then 7
  small.Missings = "9";

  struct DrawCase {
    int symmetry;
    std::vector<std::vector<const char*>> cells;
  };
  // Without symmetry the empty line is passed over; 2.5 rounds to 2 and 0.5
  // to 0 (halves to even), 1.5 to 2.
  const DrawCase cases[] = {
      {0, {{"0", "7", "2", "9"}, {"7", "0", "0", "7"}, {"0", "2", "0", "0"}, {"9", "0", "4", "0"}}},
      // With a symmetry every line is a row, the empty one too (all 0), and
      // the fifth line lies outside the 4 by 4 drawing. Transposed:
      {3, {{"0", "0", "7", "0"}, {"7", "0", "0", "2"}, {"2", "0", "0", "0"}, {"9", "0", "7", "0"}}},
      // To maximum, missing code 9: the 9 above the diagonal is replaced by
      // the value below it; the larger value of each pair wins.
      {1, {{"0", "7", "7", "0"}, {"7", "0", "0", "2"}, {"7", "0", "0", "7"}, {"0", "2", "7", "0"}}},
  };
  for (const DrawCase& c : cases) {
    small.Symmetry = c.symmetry;
    edited.NetworkTransformations[2].Symmetry = c.symmetry;
    TRangeForm form(f.window);
    form.FormActivate();
    form.selectNetworkChange(2);
    ASSERT_EQ(form.ActorCount(), 4);
    for (int r = 1; r <= 4; ++r) {
      for (int col = 1; col <= 4; ++col) {
        EXPECT_EQ(form.CellText(r, col).toStdString(), c.cells[r - 1][col - 1])
            << "symmetry " << c.symmetry << " cell " << r << "," << col;
      }
    }
    // Highlighting shows the drawn value, not its mirror cell's.
    form.buttonClick(1);
    form.buttonClick(4);
    EXPECT_EQ(form.CellText(1, 4).toStdString(), c.cells[0][3]);
  }
}

TEST(RangeForm, ExecuteWritesOnOkOnly) {
  for (const bool ok : {true, false}) {
    RangeFixture f;
    f.edited().RangeText = "2";
    TRangeForm form(f.window);
    QTimer::singleShot(0, &form, [&] {
      form.buttonClick(3);
      form.findChild<QPushButton*>(ok ? "BOK" : "BCancel")->click();
    });
    form.Execute();
    EXPECT_EQ(f.edited().RangeText, ok ? "2 - 3" : "2") << ok;
    EXPECT_EQ(f.window.apply_enabled, ok);
    // Closing releases the drawing.
    EXPECT_EQ(form.ButtonCount(), 0);
  }
}

TEST(RangeForm, FromTheSelectionPage) {
  RangeFixture f;
  f.edited().SelectionKind = 1;
  f.edited().RangeText = "1 - 2";
  SelectionPage page(f.window);
  TRangeForm form(f.window);
  page.on_range_form_requested = [&] { form.Execute(); };
  QTimer::singleShot(0, &form, [&] {
    form.buttonClick(5);
    form.BOKClick();
  });
  page.BRangeClick();
  EXPECT_EQ(f.edited().RangeText, "1 - 2,5");
  // The main window refreshes the page through the session's view; here
  // the page is refreshed by hand.
  page.ShowEdited();
  EXPECT_EQ(page.findChild<QLineEdit*>("ERange")->text(), "1 - 2,5");

  // A range text that does not read, or a network file that is gone, opens
  // nothing and is told.
  f.edited().RangeText = "1-x";
  page.BRangeClick();
  f.edited().RangeText = "1";
  std::filesystem::remove(f.temp.path() / "first.dat");
  page.BRangeClick();
  ASSERT_EQ(f.window.scripted_prompt().warnings.size(), 2u);
  EXPECT_EQ(f.window.scripted_prompt().warnings[0], "'x' is not a valid integer value");
  EXPECT_EQ(f.edited().RangeText, "1");
}

}  // namespace
}  // namespace malvexa::shell

namespace malvexa::shell {
namespace {

// A picture of the window for a person to look at, written only when
// MALVEXA_SCREENSHOT_DIR names a directory.
TEST(RangeFormScreenshot, SampsonWithAChosenRange) {
  const QString directory = qEnvironmentVariable("MALVEXA_SCREENSHOT_DIR");
  if (directory.isEmpty()) GTEST_SKIP() << "MALVEXA_SCREENSHOT_DIR not set";
  malvexa::testing::TempDir temp;
  StandInWindow window;
  Session& session = window.session();
  session.ActivePage = StepPageKind::kData;
  for (const char* name : {"samplk1.dat", "samplk2.dat"}) {
    std::filesystem::copy_file(std::filesystem::path(MALVEXA_SOURCE_DIR) / "examples" / "sampson" / name,
                               temp.path() / name);
    session.step1.AddNetworkFile((temp.path() / name).string());
  }
  session.step1.Apply();
  session.step2.Initialise();
  session.step3.Initialise();
  session.step3.Edited.RangeText = "1 - 3,5,7 - 8";
  TRangeForm form(window);
  form.FormActivate();
  form.show();
  for (int k = 0; k < 5; ++k) QApplication::processEvents();
  ASSERT_TRUE(form.grab().save(directory + "/range_form.png"));
}

}  // namespace
}  // namespace malvexa::shell
