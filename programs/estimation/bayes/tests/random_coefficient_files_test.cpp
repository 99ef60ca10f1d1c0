/*
 * Exercises the reading, writing and reporting of random coefficients and the one-time start-up of
 * their state, mostly by comparing whole files, messages and arrays exactly. The tests work
 * through relative file names in a fresh directory and share process-wide state, DataArrays and
 * ProjectGlobals, which is reset before and after each of them. A failure is seen through the
 * error flag and through ProjectGlobals.LastErrorMessage, and for malformed files also through the
 * recording interface and proj.out. Some expected results are computed by a second route: set
 * differences of ties for the change report, a Gauss-Jordan inverse for the precision. The
 * start-up tests put logging functions in place of the priors and the sampler, so that the order
 * of the calls can be compared as well.
 */
#include "programs/estimation/bayes/random_coefficient_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "lib/model/model_core_globals.h"
#include "lib/project/data_arrays.h"
#include "lib/project/project_attach.h"
#include "lib/project/project_files.h"
#include "lib/project/test_support/fixture_project.h"
#include "platform/test_support/recording_interface.h"
#include "platform/test_support/temp_dir.h"
#include "platform/test_support/text_lines.h"
#include "platform/user_interface.h"

namespace malvexa {
namespace {

using testing::ReadWholeFile;
using testing::SplitLines;
using testing::WriteWholeFile;

// Report files in a fresh directory, a user interface that keeps the fatal
// stop's message, and a record named "proj".
class RandomCoefficientFiles : public ::testing::Test {
 protected:
  // The globals outlive a single test, so they are cleared before anything is set. dir_ already
  // exists at this point, so proj.out and proj.log are created in it, and the interface is in
  // place before a routine can report to it.
  void SetUp() override {
    DataArrays.reset();
    ProjectGlobals.reset();
    platform::InstallUserInterface(&ui_);
    spec_->ProjectName = "proj";
    out_.Assign("proj.out");
    out_.Rewrite();
    log_.Assign("proj.log");
    log_.Rewrite();
  }
  void TearDown() override {
    // ui_ dies with the fixture, so the global pointer to it is taken back first; otherwise it
    // would dangle until the next SetUp.
    platform::InstallUserInterface(nullptr);
    DataArrays.reset();
    ProjectGlobals.reset();
  }

  // The lines written to the output file so far; the file is closed.
  std::vector<std::string> OutLines() {
    // A test that wants to go on writing after this has to call Rewrite first, as the random-part
    // test does in its second round. The check lets a test call this after closing the file
    // itself.
    if (out_.IsOpen()) out_.Close();
    return SplitLines(ReadWholeFile("proj.out"));
  }

  // Declared first, so it is built before the other members and destroyed after them: the text
  // files are gone before the directory object is.
  testing::TempDir dir_;
  testing::RecordingInterface ui_;
  std::unique_ptr<ModelSpecification> spec_ = std::make_unique<ModelSpecification>();
  TextFile out_;
  TextFile log_;
};

// Builds the one-based layout that the routines under test use: row 0 and column 0 are zero
// padding, so {{7.0}} becomes a 2 x 2 array with 7.0 at [1][1]. The width comes from the first
// row, so later rows must not be longer. No rows at all give one row with a single zero.
rrarray Table(const std::vector<std::vector<double>>& rows) {
  rrarray b(rows.size() + 1, R_Ar(rows.empty() ? 1 : rows.front().size() + 1, 0.0));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t c = 0; c < rows[i].size(); ++c) b[i + 1][c + 1] = rows[i][c];
  }
  return b;
}

// A draw that must not be used.
const StandardNormalRows kNoDraw = [](int, int, rrarray&) { ADD_FAILURE() << "no draw expected"; };

// --- RE.in --------------------------------------------------------------------

struct RoundTripCase {
  const char* name;
  // rows[i][j] is coefficient j + 1 of actor i + 1.
  std::vector<std::vector<double>> rows;
  const char* text;  // the exact file
};

// Checks the exact bytes first and then reads them back. The values can be compared with EXPECT_EQ
// because each has at most six decimals, so its printed form, such as -654.432100, names the same
// double as the literal.
TEST_F(RandomCoefficientFiles, RandomEffectsWrittenThenReadGiveTheSameCoefficients) {
  const RoundTripCase cases[] = {
      {"two coefficients",
       {{0.5, -1.25}, {3.0, 0.000001}, {-0.123456, 12.5}},
       "   0.500000  -1.250000\r\n   3.000000   0.000001\r\n  -0.123456  12.500000\r\n"},
      {"one coefficient", {{-2.0}, {0.0}}, "  -2.000000\r\n   0.000000\r\n"},
      // A value that fills or passes its 11 columns keeps a blank before it.
      {"wide values",
       {{-123.456, -654.4321}, {-100.0, -5.0}, {1.0, -100.5}},
       "-123.456000 -654.432100\r\n-100.000000  -5.000000\r\n   1.000000 -100.500000\r\n"},
  };
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.rows.size());
    const int k = static_cast<int>(c.rows.front().size());
    // Starts as the opposite of the expected outcome, so a writer that never sets it fails the
    // check.
    bool error = true;
    WriteRandomEffects(*spec_, n, k, Table(c.rows), error, out_, log_);
    ASSERT_FALSE(error);
    EXPECT_EQ(ReadWholeFile("RE.in"), c.text);
    rrarray b;
    // With RE.in present the reader must not fall back on drawing; kNoDraw turns such a call into
    // a test failure.
    ReadRandomEffects(*spec_, n, k, b, kNoDraw, error, out_, log_);
    ASSERT_FALSE(error);
    // b arrives empty, so the reader itself has to size it to n + 1 rows of k + 1 entries, index 0
    // included.
    ASSERT_EQ(b.size(), static_cast<std::size_t>(n) + 1);
    for (int i = 1; i <= n; ++i) {
      ASSERT_EQ(b[i].size(), static_cast<std::size_t>(k) + 1);
      for (int j = 1; j <= k; ++j) EXPECT_EQ(b[i][j], c.rows[i - 1][j - 1]) << i << "," << j;
    }
  }
}

TEST_F(RandomCoefficientFiles, RandomEffectsRoundTripKeepsSixDecimals) {
  // The seed is fixed, so a failure can be repeated.
  std::mt19937 engine(20261212);
  std::normal_distribution<double> normal(0.0, 3.0);
  const int n = 25, k = 3;
  rrarray b = Table(std::vector<std::vector<double>>(n, std::vector<double>(k, 0.0)));
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= k; ++j) b[i][j] = normal(engine);
  bool error = true;
  WriteRandomEffects(*spec_, n, k, b, error, out_, log_);
  ASSERT_FALSE(error);
  // Three values of 11 columns each. Draws with standard deviation 3 stay far from the values that
  // need an extra blank; -99.999999 still takes only 10 characters.
  for (const std::string& line : SplitLines(ReadWholeFile("RE.in"))) EXPECT_EQ(line.size(), 33u) << line;
  rrarray read;
  ReadRandomEffects(*spec_, n, k, read, kNoDraw, error, out_, log_);
  ASSERT_FALSE(error);
  // Rounding to six decimals moves a value by at most half of 1e-6; the extra 1e-12 allows for
  // floating-point error in the difference.
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= k; ++j) EXPECT_NEAR(read[i][j], b[i][j], 5e-7 + 1e-12);
}

// The new file has two rows where the old one had four, so old rows would show at the end if the
// file were overwritten in place without being cut.
TEST_F(RandomCoefficientFiles, RewriteReplacesAnEarlierLongerFileWhole) {
  WriteWholeFile("RE.in", "   1.000000\r\n   2.000000\r\n   3.000000\r\n   4.000000\r\n");
  bool error = true;
  WriteRandomEffects(*spec_, 2, 1, Table({{7.0}, {8.0}}), error, out_, log_);
  ASSERT_FALSE(error);
  EXPECT_EQ(ReadWholeFile("RE.in"), "   7.000000\r\n   8.000000\r\n");
}

// Neither a coefficient that is not a finite number nor one that the reader
// would refuse as a start value is written.
TEST_F(RandomCoefficientFiles, CoefficientsThatAreNotFiniteLeaveTheEarlierFile) {
  // Put back before each case, so that a case which damaged the file cannot affect the next one.
  const std::string earlier = "   1.000000   0.500000\r\n   2.000000  -0.500000\r\n";
  const struct {
    double value;
    int actor;
    int column;
    std::string problem;
  } cases[] = {{std::nan(""), 2, 1, " is not a finite number."},
               {HUGE_VAL, 1, 2, " is not a finite number."},
               {-HUGE_VAL, 2, 2, " is not a finite number."},
               {98765.4321, 1, 1, ", 98765.432100, lies outside the range of start values, -700 to 700."},
               {-700.5, 2, 1, ", -700.500000, lies outside the range of start values, -700 to 700."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    WriteWholeFile("RE.in", earlier);
    rrarray b = Table({{0.25, 0.75}, {1.5, -1.5}});
    // One entry of an otherwise valid table is spoiled. 98765.4321 and -700.5 are finite, but the
    // reader accepts only -700 to 700, so writing them would leave a file that the next start
    // could not read.
    b[c.actor][c.column] = c.value;
    bool error = false;
    WriteRandomEffects(*spec_, 2, 2, b, error, out_, log_);
    EXPECT_TRUE(error);
    // The position in the message comes from the spoiled entry: NaN at row 2, column 1 is reported
    // as the random coefficient 1 of actor 2. A value out of range is printed as well, with six
    // decimals.
    EXPECT_EQ(ProjectGlobals.LastErrorMessage, "RE.in is not rewritten: the random coefficient " +
                                                   std::to_string(c.column) + " of actor " +
                                                   std::to_string(c.actor) + c.problem);
    EXPECT_EQ(ReadWholeFile("RE.in"), earlier);
  }
  // Nothing half written is left beside it.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) names.insert(entry.path().filename().string());
  // Comparing the whole set of names catches a leftover temporary file whatever it is called. The
  // two report files come from SetUp.
  EXPECT_EQ(names, (std::set<std::string>{"RE.in", "proj.out", "proj.log"}));
}

TEST_F(RandomCoefficientFiles, WithoutRandomEffectsFileTheStartValuesAreDrawn) {
  int calls = 0;
  // Shows what a draw function may rely on: it is called once, with the array already sized and
  // zeroed, and has to fill only rows 1..n and columns 1..k.
  const StandardNormalRows draw = [&](int n, int k, rrarray& b) {
    ++calls;
    EXPECT_EQ(n, 3);
    EXPECT_EQ(k, 2);
    // ASSERT_EQ returns from this function only, not from the test; it keeps the loops below from
    // indexing an array of the wrong size.
    ASSERT_EQ(b.size(), 4u);
    for (const R_Ar& row : b) {
      ASSERT_EQ(row.size(), 3u);
      for (double x : row) EXPECT_EQ(x, 0.0);
    }
    // Each position gets its own value, 32 for coefficient 2 of actor 3, so swapped or shifted
    // indices would show in the final comparison.
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= k; ++j) b[i][j] = 10.0 * i + j;
  };
  // Content of another size, which must be replaced whole: neither the 99 nor the 1 x 1 shape may
  // survive.
  rrarray b = Table({{99.0}});
  bool error = true;
  ReadRandomEffects(*spec_, 3, 2, b, draw, error, out_, log_);
  EXPECT_FALSE(error);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(b, Table({{11, 12}, {21, 22}, {31, 32}}));
}

TEST_F(RandomCoefficientFiles, RandomEffectsFileIsReadExactlyWhateverItsLineEnds) {
  // LF line ends, tabs, a leading plus, exponents, blank lines and no line
  // end after the last row.
  WriteWholeFile("RE.in", "\n 1.5\t-2\n\n+3e-1 4.25E1   \n  -0.000001 .5");
  rrarray b;
  bool error = true;
  ReadRandomEffects(*spec_, 3, 2, b, kNoDraw, error, out_, log_);
  ASSERT_FALSE(error);
  // Comparing whole arrays also covers the number of rows and the zero padding. The match is
  // exact, so 4.25E1 must give 42.5 and +3e-1 the same double as the literal 0.3.
  EXPECT_EQ(b, Table({{1.5, -2}, {0.3, 42.5}, {-0.000001, 0.5}}));
}

// --- Malformed files ----------------------------------------------------------

enum class Reader { kRandomEffects, kFee, kCovTheta };

struct MalformedCase {
  const char* name;
  // Selects both the file that content is written to and the routine that reads it.
  Reader reader;
  std::string content;
  std::string message;
};

// count words, blank-separated.
std::string Words(int count, const std::string& word) {
  // Each word is preceded by a blank, so the text begins with one: two words "1" give " 1 1".
  std::string text;
  for (int i = 0; i < count; ++i) text += " " + word;
  return text;
}

// Each line gets a CR LF end, the last one included, so Lines(61, "0.5") is a file with one value
// more than the limit of 60.
std::string Lines(int count, const std::string& line) {
  std::string text;
  for (int i = 0; i < count; ++i) text += line + "\r\n";
  return text;
}

TEST_F(RandomCoefficientFiles, MalformedFilesStopWithFileAndLine) {
  // RE.in is read for 3 actors and 2 coefficients.
  const MalformedCase cases[] = {
      {"RE.in word", Reader::kRandomEffects, "1 2\r\n3 x\r\n5 6\r\n", "RE.in, line 2: \"x\" is not a number."},
      {"RE.in nan", Reader::kRandomEffects, "1 2\r\n3 4\r\nnan 6\r\n", "RE.in, line 3: \"nan\" is not a number."},
      {"RE.in number with text", Reader::kRandomEffects, "1 2,5\r\n3 4\r\n5 6\r\n",
       "RE.in, line 1: \"2,5\" is not a number."},
      {"RE.in out of range", Reader::kRandomEffects, "1 2\r\n3 4\r\n5 1e999\r\n",
       "RE.in, line 3: \"1e999\" lies outside the range of reals."},
      {"RE.in short row", Reader::kRandomEffects, "1 2\r\n3\r\n5 6\r\n",
       "RE.in, line 2: 1 value where 2 are needed, one for each random coefficient."},
      {"RE.in long row", Reader::kRandomEffects, "1 2 9\r\n3 4\r\n5 6\r\n",
       "RE.in, line 1: 3 values where 2 are needed, one for each random coefficient."},
      {"RE.in blank lines counted", Reader::kRandomEffects, "1 2\r\n\r\n3 4\r\n5 x\r\n",
       "RE.in, line 4: \"x\" is not a number."},
      {"RE.in too few rows", Reader::kRandomEffects, "1 2\r\n3 4\r\n",
       "RE.in, line 3: the row of actor 3 is missing; 3 rows are needed, one for each actor."},
      {"RE.in empty", Reader::kRandomEffects, "",
       "RE.in, line 1: the row of actor 1 is missing; 3 rows are needed, one for each actor."},
      {"RE.in too many rows", Reader::kRandomEffects, "1 2\r\n3 4\r\n5 6\r\n7 8\r\n",
       "RE.in, line 4: more rows than the 3 actors."},
      {"FEE.dat word", Reader::kFee, "0.5\r\nabc 1\r\n", "FEE.dat, line 2: \"abc\" is not a number."},
      {"FEE.dat too many", Reader::kFee, Lines(61, "0.5"), "FEE.dat, line 61: more than 60 values."},
      {"FEE.dat start value beyond the model's range", Reader::kFee, "0.5\r\n1e300\r\n",
       "FEE.dat, line 2: \"1e300\" lies outside the range of start values, -700 to 700."},
      {"FEE.dat negative start value beyond the model's range", Reader::kFee, "-700.5\r\n",
       "FEE.dat, line 1: \"-700.5\" lies outside the range of start values, -700 to 700."},
      {"RE.in start value beyond the model's range", Reader::kRandomEffects, "1 2\r\n3 -1e300\r\n5 6\r\n",
       "RE.in, line 2: \"-1e300\" lies outside the range of start values, -700 to 700."},
      {"CovTheta.dat word", Reader::kCovTheta, "1 0\r\n0 y\r\n", "CovTheta.dat, line 2: \"y\" is not a number."},
      {"CovTheta.dat short row", Reader::kCovTheta, "1 0\r\n0\r\n",
       "CovTheta.dat, line 2: 1 value where 2 are needed, as in the first row."},
      {"CovTheta.dat long row", Reader::kCovTheta, "1 0\r\n0 1 0\r\n",
       "CovTheta.dat, line 2: 3 values where 2 are needed, as in the first row."},
      {"CovTheta.dat too many rows", Reader::kCovTheta, "1 0\r\n0 1\r\n0 0\r\n",
       "CovTheta.dat, line 3: more rows than the 2 columns of the matrix."},
      {"CovTheta.dat too few rows", Reader::kCovTheta, "1 0 0\r\n0 1 0\r\n",
       "CovTheta.dat, line 3: row 3 of the 3 x 3 matrix is missing."},
      {"CovTheta.dat too many columns", Reader::kCovTheta, Lines(61, Words(61, "1")),
       "CovTheta.dat, line 1: more than 60 values."},
  };
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with none of the three files, so it depends only on the one it writes
    // itself.
    std::filesystem::remove("RE.in");
    std::filesystem::remove("FEE.dat");
    std::filesystem::remove("CovTheta.dat");
    // Without clearing both, the message of the case before could satisfy the comparison below,
    // and the count of messages would grow with each case.
    ProjectGlobals.reset();
    ui_.messages.clear();
    bool error = false;
    switch (c.reader) {
      case Reader::kRandomEffects: {
        WriteWholeFile("RE.in", c.content);
        // The old table must come through a failed read unchanged, in size as well as in value.
        // The reader therefore cannot store rows in b while later ones may still be refused.
        rrarray b = Table({{7.0}});
        ReadRandomEffects(*spec_, 3, 2, b, kNoDraw, error, out_, log_);
        EXPECT_EQ(b, Table({{7.0}}));
        break;
      }
      case Reader::kFee: {
        WriteWholeFile("FEE.dat", c.content);
        TPVector theta;
        for (int i = 1; i <= pmax; ++i) theta[i] = 7.0;
        const TPVector before = theta;
        ReadFEE(*spec_, theta, error, out_, log_);
        EXPECT_EQ(theta, before);
        break;
      }
      case Reader::kCovTheta: {
        WriteWholeFile("CovTheta.dat", c.content);
        TPMatrix A;
        for (int i = 1; i <= pmax; ++i)
          for (int j = 1; j <= pmax; ++j) A[i][j] = 7.0;
        // As for theta: "1 0" is a valid first row in several cases, yet it must not reach A when
        // a later row is refused.
        const TPMatrix before = A;
        ReadCovTheta(*spec_, A, error, out_, log_);
        EXPECT_EQ(A, before);
        break;
      }
    }
    EXPECT_TRUE(error);
    EXPECT_EQ(ProjectGlobals.LastErrorMessage, c.message);
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_NE(ui_.messages.front().find(c.message), std::string::npos);
  }
  // The fatal stop wrote every message into the output file.
  const std::string out = testing::JoinLines(OutLines());
  // out_ stays open through the loop and collects the messages of all cases. This check comes
  // after the loop because OutLines closes the file.
  for (const MalformedCase& c : cases) EXPECT_NE(out.find(c.message), std::string::npos) << c.name;
}

// --- FEE.dat and CovTheta.dat -------------------------------------------------

TEST_F(RandomCoefficientFiles, FeeFileAndItsDefault) {
  // An absent file and an empty one differ: the first gives the default vector, the second leaves
  // theta as it was. Only the first word of a line is read and blank lines take up no entry, so
  // "0.5 rate", a blank line and "-1.25" set entries 1 and 2. The limits of 60 values and of -700
  // to 700 are themselves allowed.
  const struct {
    const char* name;
    bool present;
    std::string content;
    std::vector<double> expected;  // entries 1.. set; the rest keep 7
  } cases[] = {
      {"absent", false, "", {}},
      {"empty", true, "", {}},
      {"values and comments", true, "0.5 rate\r\n\r\n-1.25\r\n2e-3 [density]\r\n", {0.5, -1.25, 0.002}},
      {"sixty values", true, Lines(60, "-0.75"), std::vector<double>(60, -0.75)},
      {"the largest start values", true, "700\r\n-700\r\n", {700, -700}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove("FEE.dat");
    if (c.present) WriteWholeFile("FEE.dat", c.content);
    TPVector theta;
    for (int i = 1; i <= pmax; ++i) theta[i] = 7.0;
    bool error = true;
    ReadFEE(*spec_, theta, error, out_, log_);
    EXPECT_FALSE(error);
    // A new TPVector holds zeros, so the default needs only its first entry set.
    TPVector expected;
    if (c.present) {
      for (int i = 1; i <= pmax; ++i) expected[i] = 7.0;
      for (std::size_t i = 0; i < c.expected.size(); ++i) expected[static_cast<int>(i) + 1] = c.expected[i];
    } else {
      expected[1] = 1.0;  // (1, 0, ..., 0)
    }
    EXPECT_EQ(theta, expected);
  }
}

// A file with k columns sets the leading k x k block and leaves the rest of A alone, which the 7s
// make visible. An empty file therefore changes nothing, whereas an absent one replaces the whole
// matrix by the identity.
TEST_F(RandomCoefficientFiles, CovThetaFileAndItsDefault) {
  std::string sixty;
  for (int i = 1; i <= 60; ++i) {
    for (int j = 1; j <= 60; ++j) sixty += (i == j ? " 2" : " 0.1");
    sixty += "\r\n";
  }
  const struct {
    const char* name;
    bool present;
    std::string content;
    int order;  // of the block read
  } cases[] = {
      {"absent", false, "", 0},
      {"empty", true, "", 0},
      {"two by two", true, "2 0.5\r\n0.5   1\r\n\r\n", 2},
      {"sixty by sixty", true, sixty, 60},
  };
  const auto read_value = [](int i, int j) { return i == j ? (i == 1 ? 2.0 : (i == 2 ? 1.0 : 2.0)) : 0.0; };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove("CovTheta.dat");
    if (c.present) WriteWholeFile("CovTheta.dat", c.content);
    TPMatrix A;
    for (int i = 1; i <= pmax; ++i)
      for (int j = 1; j <= pmax; ++j) A[i][j] = 7.0;
    bool error = true;
    ReadCovTheta(*spec_, A, error, out_, log_);
    EXPECT_FALSE(error);
    for (int i = 1; i <= pmax; ++i) {
      for (int j = 1; j <= pmax; ++j) {
        double expected = 7.0;
        if (!c.present) {
          expected = i == j ? 1.0 : 0.0;  // the identity of order 60
        } else if (i <= c.order && j <= c.order) {
          // The two-by-two file has 2 and 1 on the diagonal and 0.5 beside it; the sixty-by-sixty
          // one has 2 and 0.1.
          expected = c.order == 2 ? (i == j ? read_value(i, j) : 0.5) : (i == j ? 2.0 : 0.1);
        }
        // Stops at the first wrong entry; one misplaced row would otherwise give a message for
        // each of its entries.
        ASSERT_EQ(A[i][j], expected) << i << "," << j;
      }
    }
  }
}

// --- Observed-change report ---------------------------------------------------

using TieSet = std::set<std::pair<int, int>>;

// waves[m - 1] holds the ties of wave m.
void StoreWaves(int n, const std::vector<TieSet>& waves) {
  // Waves count from 1 in the data arrays and from 0 in the vector, hence the m - 1 below.
  // AllocateData has to come first, because the ties are stored in the arrays it sets up. Pairs
  // that are not set count as no tie.
  const int M = static_cast<int>(waves.size());
  AllocateData(n, 0, 0, M);
  for (int m = 1; m <= M; ++m)
    for (const auto& [i, j] : waves[static_cast<std::size_t>(m) - 1]) SetObservedTie(i, j, m, true);
}

// The report's lines, computed from the tie sets by set differences.
std::vector<std::string> ExpectedChangeReport(int n, const std::vector<TieSet>& waves) {
  std::vector<std::string> lines;
  // waves[m - 1] is panel m and waves[m] is panel m + 1, so the loop starts at 1 and gives one
  // block for each pair of neighbouring waves. Fewer than two waves give no lines.
  for (std::size_t m = 1; m < waves.size(); ++m) {
    lines.push_back("");
    lines.push_back("Period between panel " + std::to_string(m) + " and " + std::to_string(m + 1) + ":");
    lines.push_back("-----------------------------");
    lines.push_back("");
    lines.push_back("Observed amount of change (actor-wise):");
    lines.push_back("");
    lines.push_back("                 actor              change        change in outdegree    proportion created ties");
    lines.push_back("");
    for (int i = 1; i <= n; ++i) {
      int created = 0, dropped = 0;
      // Created ties are in the later wave but not in the earlier one; dropped ties are the
      // reverse. An actor who goes from ties to 2 and 3 to a single tie to 4 has 1 created and 2
      // dropped: change 3, outdegree -1, proportion 1 / 3, printed as 0.33.
      for (const auto& tie : waves[m]) created += tie.first == i && !waves[m - 1].count(tie);
      for (const auto& tie : waves[m - 1]) dropped += tie.first == i && !waves[m].count(tie);
      const int change = created + dropped;
      char text[128];
      // Four fields of 20 columns make 80 characters, which fit in text. An actor without change
      // gets 0.00, where the division would be 0 by 0.
      std::snprintf(text, sizeof text, "%20d%20d%20d%20.2f", i, change, created - dropped,
                    change > 0 ? double(created) / change : 0.0);
      lines.push_back(text);
    }
    lines.push_back("");
  }
  return lines;
}

// The expected lines are written out here and not computed, so they also pin down the layout that
// ExpectedChangeReport reproduces. Actor 2 keeps its only tie and actor 4 never has one; both give
// a row of zeros.
TEST_F(RandomCoefficientFiles, ObservedChangeOfAnActorWhoLosesTwoTiesAndGainsOne) {
  StoreWaves(4, {{{1, 2}, {1, 3}, {2, 1}}, {{1, 4}, {2, 1}, {3, 1}}});
  ObservedChangeReport(true, 4, 2, out_);
  const std::vector<std::string> expected = {
      "",
      "Period between panel 1 and 2:",
      "-----------------------------",
      "",
      "Observed amount of change (actor-wise):",
      "",
      "                 actor              change        change in outdegree    proportion created ties",
      "",
      "                   1                   3                  -1                0.33",
      "                   2                   0                   0                0.00",
      "                   3                   1                   1                1.00",
      "                   4                   0                   0                0.00",
      "",
  };
  EXPECT_EQ(OutLines(), expected);
}

TEST_F(RandomCoefficientFiles, ObservedChangeOverElevenWaves) {
  // The seed is fixed, so the same eleven networks come up at each run. They hold no ties of an
  // actor to itself.
  std::mt19937 engine(4242);
  std::bernoulli_distribution tie(0.3);
  const int n = 7, M = 11;
  std::vector<TieSet> waves(M);
  for (TieSet& wave : waves)
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j)
        if (i != j && tie(engine)) wave.insert({i, j});
  StoreWaves(n, waves);
  ObservedChangeReport(true, n, M, out_);
  const std::vector<std::string> lines = OutLines();
  EXPECT_EQ(lines, ExpectedChangeReport(n, waves));
  // Each period takes eight heading lines, one line for each actor and a closing blank line: 10
  // periods of 7 + 9 lines make 160.
  EXPECT_EQ(lines.size(), static_cast<std::size_t>((M - 1) * (n + 9)));
  // Eleven waves are enough for a period heading with panel numbers of two digits.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Period between panel 10 and 11:"), lines.end());
}

TEST_F(RandomCoefficientFiles, ObservedChangeOfTheFixtureProjectThroughItsFiles) {
  // Written by the project's writers, attached as a model program attaches it.
  testing::WriteFixtureProject("fixture");
  // With the globals cleared, the ties reported below have to come from the project's files and
  // not from data still in memory.
  DataArrays.reset();
  ProjectGlobals.reset();
  // This test uses its own record and text files. AttachProject names and opens them, the output
  // file being fixture.out, so they are not assigned here.
  auto spec = std::make_unique<ModelSpecification>();
  TextFile out, log;
  bool error = true;
  AttachProject(*spec, "fixture", error, out, log, false, false);
  ASSERT_FALSE(error);
  ObservedChangeReport(true, ReadActorCount(*spec), spec->NumberOfWaves, out);
  out.Close();
  log.Close();
  // The fixture's waves; the pair (3, 4), missing at wave 2, is held there as
  // no tie.
  const std::vector<TieSet> waves = {
      {{1, 2}, {2, 1}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 1}},
      {{1, 2}, {2, 1}, {2, 3}, {3, 1}, {4, 5}, {5, 4}, {6, 1}},
      {{1, 2}, {2, 3}, {3, 1}, {4, 5}, {5, 4}, {6, 5}, {1, 6}},
  };
  const std::vector<std::string> lines = SplitLines(ReadWholeFile("fixture.out"));
  const std::vector<std::string> expected = ExpectedChangeReport(6, waves);
  // Attaching may write lines of its own first, so only the end of the file is compared. This
  // check keeps the start of that range from falling before the first line.
  ASSERT_GE(lines.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(expected.size()), lines.end()),
            expected);
  FreeProjectData(*spec);
}

// The report compares neighbouring waves, so it needs the flag and at least two waves: three waves
// without the flag give nothing, and neither does one wave with it.
TEST_F(RandomCoefficientFiles, ObservedChangeReportWritesNothingUnlessWantedWithTwoWaves) {
  const struct {
    bool wanted;
    int waves;
  } cases[] = {{false, 3}, {true, 1}, {false, 1}};
  for (const auto& c : cases) {
    StoreWaves(3, std::vector<TieSet>(static_cast<std::size_t>(c.waves), TieSet{{1, 2}}));
    ObservedChangeReport(c.wanted, 3, c.waves, out_);
  }
  EXPECT_TRUE(OutLines().empty());
}

// --- Random-part report -------------------------------------------------------

TEST_F(RandomCoefficientFiles, RandomPartReportLinesTraceFileTablesAndScaleFile) {
  for (bool composition : {false, true}) {
    SCOPED_TRACE(composition);
    // OutLines closed the file at the end of the first round; this opens it again, empty, so that
    // the second round is compared with its own lines only.
    out_.Rewrite();
    WriteWholeFile("ScaleCDRE.dat", "1.2\r\n");
    spec_->CompositionChange = composition;
    spec_->ParameterNames[1] = "basic rate parameter";
    spec_->ParameterNames[2] = "outdegree (density)";
    spec_->ParameterNames[3] = "reciprocity";
    spec_->ParameterNames[5] = "transitive triplets";
    ParameterFlags flags{};
    // Flags and names share one index, so flags 2 and 5 must list "outdegree (density)" and
    // "transitive triplets" in that order, and leave out the named but unflagged parameters 1 and
    // 3.
    flags[2] = true;
    flags[5] = true;
    // Both tables come in with other shapes and with values in them, so the report has to resize
    // them as well as clear them.
    rrarray first = Table({{3.0}}), second = Table({{4.0, 5.0, 6.0}});
    TextFile trace;
    bool error = true;
    // Two random coefficients and four actors. On success the trace is left open for the caller to
    // append to; the next test shows that its text reaches projCovRE.m only on Close.
    RandomPartReport(*spec_, true, flags, 2, 4, first, second, trace, error, out_, log_);
    ASSERT_FALSE(error);
    ASSERT_TRUE(trace.IsOpen());
    trace.Close();
    EXPECT_EQ(ReadWholeFile("projCovRE.m"), " x = [ ");
    // Four actors and two coefficients, each with the unused index 0, make 5 rows of 3.
    const rrarray cleared(5, R_Ar(3, 0.0));
    EXPECT_EQ(first, cleared);
    EXPECT_EQ(second, cleared);
    // A scale file left by an earlier run is deleted when there are random coefficients, and kept
    // when there are none, as a later test checks.
    EXPECT_FALSE(std::filesystem::exists("ScaleCDRE.dat"));
    std::vector<std::string> expected = {
        "",
        "@2",
        "Model specification: random part",
        "--------------------------------",
        "",
        "The following coefficients are modeled as actor-dependent random coefficients:",
        "",
        "outdegree (density)",
        "transitive triplets",
        "",
    };
    if (composition) {
      expected.insert(expected.end(),
                      {"N O T E:  actor-dependent random coefficients can be used in the presence of",
                       "- missing values", "- structural values", "- actor sets with changing composition.",
                       "But in the last case, estimation problems may arise when some actors are absent most of "
                       "the time."});
    }
    EXPECT_EQ(OutLines(), expected);
  }
}

// The covariance trace of an earlier run stays whole until the new one is
// complete; a run that never completes it leaves the earlier one.
TEST_F(RandomCoefficientFiles, CovarianceTraceIsReplacedOnlyWhenClosed) {
  ParameterFlags flags{};
  flags[2] = true;
  for (bool closed : {false, true}) {
    SCOPED_TRACE(closed);
    WriteWholeFile("projCovRE.m", "an earlier run\r\n");
    rrarray first, second;
    {
      // The inner block ends the life of trace before the last check. In the round without Close
      // the destructor alone runs, and it must not put the new text in place of the earlier file.
      TextFile trace;
      bool error = true;
      RandomPartReport(*spec_, true, flags, 1, 3, first, second, trace, error, out_, log_);
      ASSERT_FALSE(error);
      trace.Write(" 0.5");
      // While the trace is still open, a reader of the file sees the earlier run's text in full.
      EXPECT_EQ(ReadWholeFile("projCovRE.m"), "an earlier run\r\n");
      if (closed) trace.Close();
    }
    EXPECT_EQ(ReadWholeFile("projCovRE.m"), closed ? " x = [  0.5" : "an earlier run\r\n");
  }
}

// With the flag off and a count of 0 the call succeeds but has none of the effects of the tests
// above: no trace file, no lines, no table cleared and no scale file deleted.
TEST_F(RandomCoefficientFiles, WithoutRandomCoefficientsTheRandomPartReportDoesNothing) {
  WriteWholeFile("ScaleCDRE.dat", "1.2\r\n");
  ParameterFlags flags{};
  rrarray first = Table({{3.0}}), second;
  TextFile trace;
  bool error = true;
  RandomPartReport(*spec_, false, flags, 0, 4, first, second, trace, error, out_, log_);
  EXPECT_FALSE(error);
  EXPECT_FALSE(trace.IsOpen());
  EXPECT_FALSE(std::filesystem::exists("projCovRE.m"));
  EXPECT_TRUE(std::filesystem::exists("ScaleCDRE.dat"));
  EXPECT_EQ(first, Table({{3.0}}));
  EXPECT_TRUE(OutLines().empty());
}

// --- Actor count --------------------------------------------------------------

TEST_F(RandomCoefficientFiles, ActorCountIsTheProjectsOwn) {
  // A model definition whose eighth line says otherwise is not consulted.
  WriteWholeFile("proj.mo", Lines(7, "[x]") + "99\r\n");
  // On a case-sensitive file system proj.mo and proj.MO are two files, so both are written. Their
  // 99 equals none of the counts tried below, so a value taken from them would show.
  WriteWholeFile("proj.MO", Lines(7, "[x]") + "99\r\n");
  for (int n : {2, 7, 900}) {
    spec_->NumberOfActors = n;
    EXPECT_EQ(ReadActorCount(*spec_), n);
  }
}

// --- Start-up of the coefficients' state --------------------------------------

using Mat = std::vector<std::vector<double>>;

// Plain Gauss-Jordan inverse of the leading k x k block.
Mat Inverse(const TPMatrix& A, int k) {
  // m starts as a copy of the block and r as the identity; the row steps that turn m into the
  // identity turn r into the inverse. A counts from 1, m and r from 0. The block must not be
  // singular, or a pivot of zero would be divided by.
  Mat m(k, std::vector<double>(k)), r(k, std::vector<double>(k, 0.0));
  for (int i = 0; i < k; ++i) {
    r[i][i] = 1;
    for (int j = 0; j < k; ++j) m[i][j] = A[i + 1][j + 1];
  }
  for (int c = 0; c < k; ++c) {
    // Partial pivoting: the largest entry of column c on or below the diagonal is swapped into
    // place. That avoids a zero pivot as long as another row can serve, and keeps rounding errors
    // small.
    int pivot = c;
    for (int i = c + 1; i < k; ++i)
      if (std::fabs(m[i][c]) > std::fabs(m[pivot][c])) pivot = i;
    std::swap(m[c], m[pivot]);
    std::swap(r[c], r[pivot]);
    // Copied before the loop, because the loop overwrites m[c][c] on its way; g below is copied
    // for the same reason.
    const double f = m[c][c];
    for (int j = 0; j < k; ++j) {
      m[c][j] /= f;
      r[c][j] /= f;
    }
    for (int i = 0; i < k; ++i) {
      if (i == c) continue;
      const double g = m[i][c];
      for (int j = 0; j < k; ++j) {
        m[i][j] -= g * m[c][j];
        r[i][j] -= g * r[c][j];
      }
    }
  }
  return r;
}

// Stand-ins for the priors and the sampler that log their calls; the
// covariance and the densities are computed here as the sampler defines them.
struct RecordingServices {
  std::vector<std::string> calls;
  // Looked up when ThetaPrior is called, so a test can set it after construction.
  bool failPrior = false;
  RandomEffectsServices services;

  // The functions hold a pointer to this object, so it has to outlive their use and should not be
  // copied: the functions of a copy would still log into the original.
  RecordingServices() {
    services.ThetaPrior = [this](TextFile& report, bool& error) {
      calls.push_back("ThetaPrior");
      report.WriteLn("theta prior");
      error = failPrior;
    };
    services.SigmaPrior = [this](TextFile& report, bool& error) {
      calls.push_back("SigmaPrior");
      report.WriteLn("sigma prior");
      error = false;
    };
    services.DrawStandardNormalRows = [this](int n, int k, rrarray& b) {
      calls.push_back("Draw");
      std::mt19937 engine(99);  // the same rows at every call
      std::normal_distribution<double> normal;
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= k; ++j) b[i][j] = normal(engine);
    };
    services.SampleCovariance = [this](int n, int k, const rrarray& b, TPMatrix& S) {
      calls.push_back("SampleCovariance");
      for (int a = 1; a <= k; ++a) {
        for (int c = 1; c <= k; ++c) {
          double ma = 0, mc = 0, s = 0;
          for (int i = 1; i <= n; ++i) {
            ma += b[i][a] / n;
            mc += b[i][c] / n;
          }
          for (int i = 1; i <= n; ++i) s += (b[i][a] - ma) * (b[i][c] - mc);
          // The divisor n - 1 requires at least two actors.
          S[a][c] = s / (n - 1);
          // Clears what is only rounding residue, so that uncorrelated columns give an exact zero.
          if (std::fabs(S[a][c]) < 1e-16) S[a][c] = 0;
        }
        // Keeps a variance above zero: a column with the same value for every actor gets 1e-10.
        // This does not make a matrix with collinear columns regular.
        if (S[a][a] < 1e-10) S[a][a] = 1e-10;
      }
    };
    // out[i] is minus half the quadratic form of row i with the precision P, without a constant or
    // a determinant term, and out[0] is the sum over the actors. For one coefficient with b = 2
    // and P = 0.5, q is 2 and the entry is -1.
    services.ActorNormalLogDensities = [this](R_Ar& out, int n, int k, const TPMatrix& P, const rrarray& b) {
      calls.push_back("ActorNormalLogDensities");
      out.assign(static_cast<std::size_t>(n) + 1, 0.0);
      for (int i = 1; i <= n; ++i) {
        double q = 0;
        for (int a = 1; a <= k; ++a)
          for (int c = 1; c <= k; ++c) q += b[i][a] * P[a][c] * b[i][c];
        out[i] = -q / 2;
        out[0] += out[i];
      }
    };
  }
};

// The calls listed for each case are compared in order. The priors run only in the Bayesian cases
// and a draw only when RE.in is absent. The covariance precedes the densities because these take
// the precision, its inverse. Without random coefficients only ThetaPrior runs, and RE.in is
// ignored although it is there.
TEST_F(RandomCoefficientFiles, StartUpCallsThePriorsAndSetsTheCoefficientsState) {
  const struct {
    const char* name;
    bool bayesian;
    bool randomEffects;
    bool file;
    std::vector<std::string> calls;
  } cases[] = {
      {"maximum likelihood, RE.in", false, true, true, {"SampleCovariance", "ActorNormalLogDensities"}},
      {"maximum likelihood, drawn", false, true, false, {"Draw", "SampleCovariance", "ActorNormalLogDensities"}},
      {"Bayesian, RE.in",
       true,
       true,
       true,
       {"ThetaPrior", "SigmaPrior", "SampleCovariance", "ActorNormalLogDensities"}},
      {"Bayesian without random coefficients", true, false, true, {"ThetaPrior"}},
  };
  // More actors than coefficients are needed for a covariance that can be inverted: n centred rows
  // span at most n - 1 dimensions.
  const int n = 5, k = 3;
  const std::vector<std::vector<double>> rows = {
      {0.5, -1.0, 2.0}, {1.5, 0.25, -0.5}, {-0.75, 1.0, 0.0}, {2.0, -2.0, 1.0}, {0.0, 0.5, -1.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove("RE.in");
    if (c.file) {
      bool error = true;
      WriteRandomEffects(*spec_, n, k, Table(rows), error, out_, log_);
      ASSERT_FALSE(error);
    }
    RecordingServices recording;
    RandomEffectsStart start;
    bool done = false, error = true;
    InitialiseRandomEffects(*spec_, done, c.bayesian, c.randomEffects, n, k, recording.services, start, out_, error,
                            out_, log_);
    ASSERT_FALSE(error);
    EXPECT_TRUE(done);
    EXPECT_EQ(recording.calls, c.calls);
    if (!c.randomEffects) {
      EXPECT_TRUE(start.b.empty());
      continue;
    }
    rrarray b = Table(rows);
    // Repeats the draw made inside the start-up, which works because the engine is seeded anew at
    // each call. It also adds to calls, so it has to come after the comparison of the calls above.
    if (!c.file) recording.services.DrawStandardNormalRows(n, k, b);
    EXPECT_EQ(start.b, b);
    EXPECT_EQ(start.current, b);
    // Whole matrices are compared, so outside the k x k block Sigma has to equal a newly made
    // TPMatrix.
    TPMatrix S;
    recording.services.SampleCovariance(n, k, b, S);
    EXPECT_EQ(start.Sigma, S);
    const Mat inverse = Inverse(S, k);
    for (int a = 1; a <= k; ++a) {
      for (int d = 1; d <= k; ++d) {
        // The tolerance grows with the size of the entry, and stays near 1e-10 for entries close
        // to zero. Two inversions that take different steps need not agree to the last digit.
        EXPECT_NEAR(start.precision[a][d], inverse[a - 1][d - 1], 1e-10 * (1 + std::fabs(inverse[a - 1][d - 1])));
        double product = 0;  // Sigma times its inverse
        for (int e = 1; e <= k; ++e) product += S[a][e] * start.precision[e][d];
        EXPECT_NEAR(product, a == d ? 1.0 : 0.0, 1e-10);
      }
    }
    // The first entry beyond the block: the inverse covers k coefficients only, and the rest of
    // the matrix stays zero.
    EXPECT_EQ(start.precision[k + 1][k + 1], 0.0);
    R_Ar densities;
    // Computed from start.precision itself and not from the inverse found above, so that the
    // densities can be compared exactly.
    recording.services.ActorNormalLogDensities(densities, n, k, start.precision, b);
    EXPECT_EQ(start.priorLogDensities, densities);
    EXPECT_EQ(start.accumulator, rrarray(n + 1, R_Ar(k + 1, 0.0)));

    // Once per program run.
    recording.calls.clear();
    // A mark to recognise untouched state by. done is now true, so the second call must return
    // without calling a service or setting current back to the start values.
    start.current[1][1] = 123.0;
    InitialiseRandomEffects(*spec_, done, c.bayesian, c.randomEffects, n, k, recording.services, start, out_, error,
                            out_, log_);
    EXPECT_FALSE(error);
    EXPECT_TRUE(recording.calls.empty());
    EXPECT_EQ(start.current[1][1], 123.0);
  }
}

TEST_F(RandomCoefficientFiles, StartUpOfOneCoefficientAgainstItsVariance) {
  // k = 1: the precision is 1 / the sample variance, computed here directly.
  const std::vector<double> values = {0.3, -1.1, 2.4, 0.0, 0.9, -0.6};
  std::vector<std::vector<double>> rows;
  double mean = 0, squares = 0;
  for (double v : values) {
    rows.push_back({v});
    mean += v / values.size();
  }
  for (double v : values) squares += (v - mean) * (v - mean);
  bool error = true;
  WriteRandomEffects(*spec_, 6, 1, Table(rows), error, out_, log_);
  ASSERT_FALSE(error);
  RecordingServices recording;
  RandomEffectsStart start;
  bool done = false;
  InitialiseRandomEffects(*spec_, done, false, true, 6, 1, recording.services, start, out_, error, out_, log_);
  ASSERT_FALSE(error);
  // Five over the sum of squares about the mean, which is about 7.628, so the precision is about
  // 0.655.
  EXPECT_NEAR(start.precision[1][1], (values.size() - 1) / squares, 1e-12);
  double total = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // The density takes the coefficient itself and not its distance from the sample mean, although
    // the variance is taken about that mean.
    const double expected = -values[i] * values[i] * (values.size() - 1) / squares / 2;
    EXPECT_NEAR(start.priorLogDensities[i + 1], expected, 1e-12);
    total += expected;
  }
  EXPECT_NEAR(start.priorLogDensities[0], total, 1e-12);
}

// The values themselves are valid, so RE.in is written and read without error, and only the
// covariance reveals the problem. In the second case three centred rows span at most two
// dimensions, so a 3 x 3 covariance has to be singular.
TEST_F(RandomCoefficientFiles, StartUpStopsWhenTheCovarianceIsNotPositiveDefinite) {
  const struct {
    const char* name;
    std::vector<std::vector<double>> rows;
  } cases[] = {
      // The second coefficient twice the first: a singular covariance.
      {"collinear", {{1, 2}, {2, 4}, {-1, -2}, {0.5, 1}}},
      {"three coefficients, three actors", {{1, 0, 2}, {0, 1, -1}, {2, 2, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.rows.size()), k = static_cast<int>(c.rows.front().size());
    bool error = true;
    WriteRandomEffects(*spec_, n, k, Table(c.rows), error, out_, log_);
    ASSERT_FALSE(error);
    RecordingServices recording;
    RandomEffectsStart start;
    bool done = false;
    InitialiseRandomEffects(*spec_, done, false, true, n, k, recording.services, start, out_, error, out_, log_);
    EXPECT_TRUE(error);
    EXPECT_FALSE(done);
    EXPECT_EQ(ProjectGlobals.LastErrorMessage,
              "The covariance matrix of the start values of the random coefficients is not positive definite. "
              "Check the start values in RE.in.");
    // The start-up ends between the covariance and the densities, which would need the inverse.
    // done stays false, so the state does not pass for complete.
    EXPECT_EQ(recording.calls, std::vector<std::string>{"SampleCovariance"});
  }
}

// In the first block the failed ThetaPrior ends the start-up at once: SigmaPrior is not called and
// no start values are read or drawn.
TEST_F(RandomCoefficientFiles, StartUpEndsAtAFailedPriorOrAMalformedStartFile) {
  {
    RecordingServices recording;
    recording.failPrior = true;
    RandomEffectsStart start;
    bool done = false, error = false;
    InitialiseRandomEffects(*spec_, done, true, true, 3, 1, recording.services, start, out_, error, out_, log_);
    EXPECT_TRUE(error);
    EXPECT_FALSE(done);
    EXPECT_EQ(recording.calls, std::vector<std::string>{"ThetaPrior"});
  }
  {
    // Two rows for three actors. The reader refuses the file before the covariance is computed, so
    // no service is called, and the short file does not lead to a draw either.
    WriteWholeFile("RE.in", "1\r\n2\r\n");
    RecordingServices recording;
    RandomEffectsStart start;
    bool done = false, error = false;
    InitialiseRandomEffects(*spec_, done, false, true, 3, 1, recording.services, start, out_, error, out_, log_);
    EXPECT_TRUE(error);
    EXPECT_FALSE(done);
    EXPECT_TRUE(recording.calls.empty());
    EXPECT_EQ(ProjectGlobals.LastErrorMessage,
              "RE.in, line 3: the row of actor 3 is missing; 3 rows are needed, one for each actor.");
  }
}

}  // namespace
}  // namespace malvexa
