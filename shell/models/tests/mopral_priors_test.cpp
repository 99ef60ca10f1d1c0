#include "shell/models/mopral_priors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/test_support/temp_dir.h"
#include "platform/text_file.h"
#include "shell/session/shell_helpers.h"

namespace malvexa::shell {
namespace {

TEST(MopralPriors, DefaultRowsGiveTheVertexItsClassAndSpreadTheRest) {
  struct Case {
    int row;
    int classes;
    PriorRow expected;
  };
  const Case cases[] = {
      {1, 3, {"1", "0.9", "0.0500", "0.0500"}},
      {2, 3, {"2", "0.0500", "0.9", "0.0500"}},
      {1, 2, {"1", "0.9", "0.1000"}},
      // 0.1 / 3 rounds to 0.0333; the last one written takes up the rest.
      {1, 4, {"1", "0.9", "0.0333", "0.0333", "0.0334"}},
      {4, 4, {"4", "0.0333", "0.0333", "0.0334", "0.9"}},
      {2, 7, {"2", "0.0167", "0.9", "0.0167", "0.0167", "0.0167", "0.0167", "0.0165"}},
      // A single class: nothing to divide the rest over; the vertex is in it.
      {1, 1, {"1", "1"}},
  };
  for (const Case& c : cases) {
    const PriorRow row = DefaultPriorRow(c.row, c.classes);
    EXPECT_EQ(row, c.expected) << c.row << " of " << c.classes;
    // Every default row passes the check unchanged.
    PriorRow checked = row;
    EXPECT_TRUE(CorrectPriorRow(checked, c.classes));
    EXPECT_NEAR(PriorRowSum(checked, c.classes), 1.0, 1e-9) << c.row << " of " << c.classes;
  }
}

TEST(MopralPriors, RowsCloseToOneAreCorrectedByTheirLastClass) {
  struct Case {
    PriorRow row;
    bool passes;
    std::string last;  // the last class column afterwards
  };
  const Case cases[] = {
      {{"1", "0.9", "0.05", "0.045"}, true, "0.0500"},   // 0.995: raised by 0.005
      {{"1", "0.9", "0.05", "0.059"}, true, "0.0500"},   // 1.009: lowered
      {{"1", "0,5", "0,25", "0.25"}, true, "0.2500"},    // "," reads as a decimal separator
      {{"1", "0.9", "0.05", "0.03"}, false, "0.03"},     // 0.98: refused, left as it was
      {{"1", "0.9", "0.05", "0.07"}, false, "0.07"},     // 1.02
  };
  for (const Case& c : cases) {
    PriorRow row = c.row;
    EXPECT_EQ(CorrectPriorRow(row, 3), c.passes) << c.row[3];
    EXPECT_EQ(row[3], c.last) << c.row[3];
  }
  PriorRow not_a_number{"1", "0.9", "x", "0.05"};
  EXPECT_THROW(CorrectPriorRow(not_a_number, 3), ConversionError);
}

TEST(MopralPriors, TheFileHoldsOneLinePerRowEveryCellFollowedByABlank) {
  malvexa::testing::TempDir temp;
  const std::vector<PriorRow> rows = {{"1", "0.9", "0.0500", "0.0500"}, {"5", "0.0500", "0.9", "0.0500"}};
  WritePriorFile("monks.pb", rows);
  EXPECT_EQ(malvexa::testing::ReadWholeFile("monks.pb"),
            "1 0.9 0.0500 0.0500 \r\n5 0.0500 0.9 0.0500 \r\n");
  EXPECT_EQ(ReadPriorFile("monks.pb"), rows);

  // Words are separated by any run of blanks or tabs; LF line ends read too.
  malvexa::testing::WriteWholeFile("typed.dat", "  2\t0.3   0.7\n\n");
  EXPECT_EQ(ReadPriorFile("typed.dat"), (std::vector<PriorRow>{{"2", "0.3", "0.7"}, {}}));

  EXPECT_THROW(ReadPriorFile("absent.pb"), platform::IoError);
  EXPECT_THROW(WritePriorFile("no/such/dir/x.pb", rows), platform::IoError);
}

// A file written by another program may hold all of its values on one line:
// every word is kept, in order, whatever runs of blanks and tabs part them.
TEST(MopralPriors, ALongLineKeepsEveryWordInOrder) {
  malvexa::testing::TempDir temp;
  constexpr int kWords = 40000;
  std::string line = "\t";
  for (int k = 1; k <= kWords; ++k) line += std::to_string(k) + (k % 3 == 0 ? " \t " : " ");
  malvexa::testing::WriteWholeFile("wide.pb", line + "\r\n7 0.5\r\n");
  const std::vector<PriorRow> rows = ReadPriorFile("wide.pb");
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(rows[0].size(), static_cast<std::size_t>(kWords));
  for (int k = 1; k <= kWords; ++k) ASSERT_EQ(rows[0][k - 1], std::to_string(k)) << "word " << k;
  EXPECT_EQ(rows[1], (PriorRow{"7", "0.5"}));
}

TEST(MopralPriors, TheFileIsNamedForTheSession) {
  EXPECT_EQ(MopralPriorFileName("/data/monks.sns"), "/data/monks.pb");
  EXPECT_EQ(MopralPriorFileName("/data.d/monks"), "/data.d/monks.pb");
  EXPECT_EQ(MopralPriorFileName("C:\\a.b\\net.first.sns"), "C:\\a.b\\net.first.pb");
}

}  // namespace
}  // namespace malvexa::shell
