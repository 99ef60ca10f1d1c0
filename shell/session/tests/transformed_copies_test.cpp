/*
 * Exercises changeInput, which reads the data, transformation and selection settings applied in a
 * session and writes a changed copy of each network and actor file into the temporary directory
 * under "~" and its file name. The fixture builds such a session: AddNetwork and AddActorfile
 * write a source file and register it together with its transformations, a test then sets the
 * selection, runs changeInput and reads the result back through Copy. Files must be registered
 * before the call, and networks and transformations stay in step by position. Further tests cover
 * saving single files, deleting the copies, and refusals that have to leave earlier copies alone.
 */
#include "shell/session/transformed_copies.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/test_support/temp_dir.h"
#include "platform/text_file.h"
#include "shell/session/shell_helpers.h"
#include "shell/session/test_support/scripted_prompt.h"

namespace malvexa::shell {
namespace {

namespace fs = std::filesystem;
using malvexa::testing::ReadWholeFile;
using malvexa::testing::TempDir;
using malvexa::testing::WriteWholeFile;

// Lines as the copies are written: CR LF after each.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string Join(const std::vector<int>& values) {
  std::string text;
  // The blank is added only once there is text, so no line starts or ends with one. An empty list
  // gives an empty text, which is what a row with no selected columns looks like.
  for (int v : values) text += (text.empty() ? "" : " ") + std::to_string(v);
  return text;
}

// Builds a transformation from its three parts. Symmetry 0 leaves the pairs alone, 1 takes the
// maximum of a cell and its mirror, 2 the minimum, and 3 exchanges the two. The missing codes are
// a list of numbers separated by blanks.
TTransformation Recodings(std::vector<TRecode> recodes, std::string missings = {}, int symmetry = 0) {
  TTransformation t;
  t.Recodes = std::move(recodes);
  t.Missings = std::move(missings);
  t.Symmetry = symmetry;
  return t;
}

TTransformation Symmetry(int symmetry, std::string missings = {}) { return Recodings({}, std::move(missings), symmetry); }

// Each test gets its own directory and an empty session. Members are initialised in the order they
// are declared, so temp has already made its directory the current one when the constructor body
// creates "tmp", and dirs and prompt exist before the session that is built from them.
class TransformedCopiesTest : public ::testing::Test {
 protected:
  TransformedCopiesTest() : session(dirs, prompt) {
    fs::create_directories("tmp");
    dirs.Tmpdir = "tmp/";
  }

  // A network file of the session's applied data step; the first network
  // gives the actor count, as the data step takes it.
  void AddNetwork(const std::string& file, const std::string& content, TTransformation t = {},
                  int actors = -1) {
    // A bare file name has an empty parent path, which is no directory that could be created.
    if (fs::path(file).has_parent_path()) fs::create_directories(fs::path(file).parent_path());
    WriteWholeFile(file, content);
    DataStepCopy& data = session.step1.Applied;
    // The count is taken before the new entry is in the list, so the first network is called
    // "Network1", the name that calculated selections refer to.
    data.Networks.push_back({"Network" + std::to_string(data.NetworkCount() + 1), file});
    // The entry has been added by now, so 1 means the first network. The actor count given with
    // any later one is ignored.
    if (data.NetworkCount() == 1) data.ActorCount = actors;
    // One entry is added for each network, so the transformation at an index belongs to the
    // network at the same index. Adding to one list alone would shift the pairs.
    session.step2.Applied.NetworkTransformations.push_back(std::move(t));
  }

  void AddActorfile(const std::string& file, const std::string& content, int attribute_count,
                    std::vector<TTransformation> transformations = {}) {
    if (fs::path(file).has_parent_path()) fs::create_directories(fs::path(file).parent_path());
    WriteWholeFile(file, content);
    DataStepCopy& data = session.step1.Applied;
    TActorfile actorfile;
    actorfile.Title = "File" + std::to_string(data.ActorfileCount() + 1);
    actorfile.FileName = file;
    // Taken from the caller and not counted from the content, so a test can declare fewer
    // attributes than the lines hold, more than they hold, or -1.
    actorfile.AttributeCount = attribute_count;
    data.Actorfiles.push_back(actorfile);
    // The inner list has one transformation per attribute and may be left empty, in which case the
    // attributes are copied without recoding.
    session.step2.Applied.AttributeTransformations.push_back(std::move(transformations));
  }

  std::string Copy(const std::string& file_name) { return ReadWholeFile(fs::path("tmp") / ("~" + file_name)); }

  TempDir temp;
  Directories dirs;
  testing::ScriptedPrompt prompt;
  Session session;
};

// ---- copies without selection --------------------------------------------------

TEST_F(TransformedCopiesTest, UntransformedNetworkIsCopiedWordForWordInPointForm) {
  // Values are read as numbers and written again, so 1.0 becomes 1, 0,5 becomes 0.5 and 3E0
  // becomes 3 even without a transformation.
  AddNetwork("net.dat", "1.0\t0  0.5\r\n0,5 1 \t2\r\n\r\n3E0 -1 0.25\n", {}, 3);
  changeInput(session);
  // Tabs and runs of blanks become one blank, CR of CR LF input is gone, an
  // empty row stays an empty line.
  EXPECT_EQ(Copy("net.dat"), Lines({"1 0 0.5", "0.5 1 2", "", "3 -1 0.25"}));
  EXPECT_EQ(session.SelectedActorCount, 3);
  // Only the file name part enters the copy's path, with either style of directory separator.
  // Files from different directories can therefore claim the same copy.
  EXPECT_EQ(CopyPath(dirs, "/some/where/net.dat"), "tmp/~net.dat");
  EXPECT_EQ(CopyPath(dirs, "C:\\data\\net.dat"), "tmp/~net.dat");
}

TEST_F(TransformedCopiesTest, RecodingsChainInStoredOrder) {
  struct Case {
    std::vector<TRecode> recodes;
    std::string values;
    std::string expected;
  };
  const Case cases[] = {
      {{{1, 1, 2}, {2, 2, 3}}, "0 1 2", "0 3 3"},        // 1 -> 2 -> 3
      {{{2, 2, 3}, {1, 1, 2}}, "0 1 2", "0 2 3"},        // reversed: no chain
      {{{0.5, 1.5, 0}, {0, 0, 7}}, "1 0 2", "7 7 2"},    // the interval's bounds belong to it
      {{{1, 3, 0.5}}, "0.999 3 3.001", "0.999 0.5 3.001"},
  };
  for (const Case& c : cases) {
    // This directory becomes the current one for the row. Since the path "tmp/" is relative, the
    // folder has to be created again inside it.
    TempDir dir;
    fs::create_directories("tmp");
    // Clearing both lists keeps networks and transformations in step and makes the next network
    // the first again, so it sets the actor count.
    session.step1.Applied = {};
    session.step2.Applied = {};
    // The line is written three times because three values in a row need three rows: a network
    // that is not square is refused.
    AddNetwork("net.dat", c.values + "\n" + c.values + "\n" + c.values + "\n", Recodings(c.recodes), 3);
    changeInput(session);
    EXPECT_EQ(Copy("net.dat"), Lines({c.expected, c.expected, c.expected})) << c.values;
  }
}

// The cell below the diagonal (row 2, column 1) and its mirror (row 1,
// column 2) of a 2 x 2 network, before and after.
TEST_F(TransformedCopiesTest, SymmetrisingPairsWithMissingCodes) {
  struct Case {
    int symmetry;
    // A missing code counts only above the diagonal, where the mirror value replaces it before the
    // maximum or minimum is taken. Below it, the code is an ordinary number: below 9 and above 1
    // give a maximum of 9 but a minimum of 1. With codes 8 and 9, the 9 above is replaced by the 8
    // below, so both become 8. Transposing ignores missing codes.
    std::string missings;
    int below, above;
    int below_after, above_after;
  };
  const Case cases[] = {
      {1, "9", 9, 1, 9, 9}, {1, "9", 1, 9, 1, 1}, {1, "9", 0, 1, 1, 1}, {1, "9", 2, 2, 2, 2},
      {1, "9", 1, 0, 1, 1}, {1, "8 9", 8, 9, 8, 8},
      {2, "9", 0, 1, 0, 0}, {2, "9", 1, 9, 1, 1}, {2, "9", 9, 1, 1, 1}, {2, "9", 1, 0, 0, 0},
      {2, "", 3, 3, 3, 3},
      {3, "9", 0, 1, 1, 0}, {3, "", 9, 4, 4, 9},
  };
  for (const Case& c : cases) {
    TempDir dir;
    fs::create_directories("tmp");
    session.step1.Applied = {};
    session.step2.Applied = {};
    // The diagonal holds 5 and 6, which no symmetry may change. The value above the diagonal is in
    // the first line and the one below in the second.
    AddNetwork("net.dat", "5 " + std::to_string(c.above) + "\n" + std::to_string(c.below) + " 6\n",
               Symmetry(c.symmetry, c.missings), 2);
    changeInput(session);
    EXPECT_EQ(Copy("net.dat"), Lines({"5 " + std::to_string(c.above_after),
                                      std::to_string(c.below_after) + " 6"}))
        << "symmetry " << c.symmetry << " pair (" << c.below << ", " << c.above << ")";
  }
}

// All cells differ, so a wrong move shows. A pair exchanged twice would be back where it started:
// cell (1, 2) would read 12 again instead of 21.
TEST_F(TransformedCopiesTest, TransposeExchangesEveryPairOnceAndKeepsTheDiagonal) {
  // Cell (i, j) holds 10 i + j; the copy holds 10 j + i.
  std::string content;
  for (int i = 1; i <= 4; ++i) {
    std::vector<int> row;
    for (int j = 1; j <= 4; ++j) row.push_back(10 * i + j);
    content += Join(row) + "\n";
  }
  AddNetwork("net.dat", content, Symmetry(3), 4);
  changeInput(session);
  std::vector<std::string> expected;
  for (int i = 1; i <= 4; ++i) {
    std::vector<int> row;
    for (int j = 1; j <= 4; ++j) row.push_back(10 * j + i);
    expected.push_back(Join(row));
  }
  EXPECT_EQ(Copy("net.dat"), Lines(expected));
}

// A network file that is no square matrix, a row a line, is refused by the
// copy, streamed or held whole, whatever the selection keeps, with the file
// and the line named, and no copy is put in place: the model programs would
// refuse it too, and squaring it (short rows padded with 0, further values
// dropped, a further row taken for a further actor) handed them data the
// user never gave.
TEST_F(TransformedCopiesTest, ANetworkThatIsNoSquareMatrixIsRefusedWithItsLine) {
  struct Case {
    const char* title;
    const char* content;
    std::string reason;
  };
  const Case cases[] = {
      {"short row", "0 1 0\n1 0\n0 0 0\n",
       "Line 2 of the network file net.dat holds 2 values, where its first row holds 3 values"},
      {"long row", "$ wave 1\n0 1 0\n1 0 1 1\n0 0 0\n",
       "Line 3 of the network file net.dat holds 4 values, where its first row holds 3 values"},
      {"further row", "0 1\n1 0\n1 1\n", "The network file net.dat has 2 values in a row but more rows: line 3 holds row 3"},
      {"missing row", "0 1 0\n1 0 1\n\n", "The network file net.dat has 3 values in a row but only 2 rows, the last on line 2"},
  };
  for (const Case& c : cases) {
    // 0 copies the network row by row, 1 needs the whole matrix first. Both ways have to find the
    // same fault.
    for (const int symmetry : {0, 1}) {
      for (const char* range : {"", "1-2"}) {
        SCOPED_TRACE(std::string(c.title) + ", symmetry " + std::to_string(symmetry) + ", range " + range);
        session.step1.Applied = DataStepCopy{};
        session.step2.Applied = TransformationCopy{};
        AddNetwork("net.dat", c.content, Symmetry(symmetry), 3);
        // Selection kinds are 0 for all actors, 1 for a range, 2 for a calculated criterion on
        // network sums and 3 for a criterion on an attribute. An empty range text starts with the
        // terminating zero and therefore selects kind 0.
        session.step3.Applied.SelectionKind = range[0] ? 1 : 0;
        session.step3.Applied.RangeText = range;
        // Stands for the copy of an earlier run. It must still be there after the refusal, which
        // shows that a new copy replaces it only once it is complete.
        WriteWholeFile("tmp/~net.dat", "earlier copy\r\n");
        try {
          changeInput(session);
          ADD_FAILURE() << "the copy was made: " << Copy("net.dat");
        } catch (const ShellError& error) {
          // Only part of the message is compared, so it may carry further text around the reason.
          EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
        }
        EXPECT_EQ(Copy("net.dat"), "earlier copy\r\n");
      }
    }
  }
  // An empty line inside the matrix is no row of the model programs; held
  // whole for symmetrising it would be one, an actor without values.
  session.step1.Applied = DataStepCopy{};
  session.step2.Applied = TransformationCopy{};
  // The loop above ended with the range "1-2" set, which would otherwise still apply here.
  session.step3.Applied = SelectionCopy{};
  // Symmetry 1 makes the matrix be held whole. Without a symmetry, an inner empty line is passed
  // on as an empty line, as the first copy test shows.
  AddNetwork("net.dat", "0 1\n\n1 0\n", Symmetry(1), 2);
  EXPECT_THROW(changeInput(session), ShellError);
}

// Empty lines at the end of a network file (blanks, tabs or nothing) are no
// rows: the copy has as many rows as the matrix, whether it is streamed or
// held whole, and whatever the selection keeps.
TEST_F(TransformedCopiesTest, EmptyLinesAtTheEndOfANetworkAreNoRows) {
  struct Case {
    const char* ending;
    int symmetry;
    const char* range;  // empty: all actors
    // The selection applies to the transformed matrix. Transposing turns the rows 0 1 0, 1 0 1, 0
    // 0 0 into 0 1 0, 1 0 0, 0 1 0, and keeping actors 1 and 3 leaves 0 0 twice. The range "1-4"
    // names an actor that does not exist, so three rows remain and the count is 3.
    std::vector<std::string> copy;
  };
  const Case cases[] = {
      {"\n", 0, "", {"0 1 0", "1 0 1", "0 0 0"}},
      {"\r\n\r\n", 0, "", {"0 1 0", "1 0 1", "0 0 0"}},
      {"\n \t\n\n", 0, "2-3", {"0 1", "0 0"}},
      {"\n\n", 3, "", {"0 1 0", "1 0 0", "0 1 0"}},
      {"\n  \n\n", 3, "1,3", {"0 0", "0 0"}},
      {"\n\n", 1, "1-4", {"0 1 0", "1 0 1", "0 1 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("ending ") + c.ending + ", symmetry " + std::to_string(c.symmetry));
    session.step1.Applied = DataStepCopy{};
    session.step2.Applied = TransformationCopy{};
    AddNetwork("net.dat", std::string("0 1 0\n1 0 1\n0 0 0") + c.ending, Symmetry(c.symmetry), 3);
    session.step3.Applied.SelectionKind = c.range[0] ? 1 : 0;
    session.step3.Applied.RangeText = c.range;
    changeInput(session);
    EXPECT_EQ(Copy("net.dat"), Lines(c.copy));
    EXPECT_EQ(session.SelectedActorCount, static_cast<int>(c.copy.size()));
  }
}

TEST_F(TransformedCopiesTest, RecodingComesBeforeSymmetrisingAndMissingCodesStayInTheCopy) {
  // Recoding 2 -> 9 makes the 2 below the diagonal a missing code, which
  // the maximum spreads; the 9 above the diagonal is replaced by its mirror.
  AddNetwork("net.dat", "0 1 0\n2 0 9\n0 0 0\n", Recodings({{2, 2, 9}}, "9", 1), 3);
  changeInput(session);
  // Missing codes are consulted while symmetrising but not removed, so the 9 made by the recoding
  // is written to both cells of the pair.
  EXPECT_EQ(Copy("net.dat"), Lines({"0 9 0", "9 0 0", "0 0 0"}));
}

TEST_F(TransformedCopiesTest, CommentLinesAreNeitherRowsNorCopied) {
  AddNetwork("net.dat", "$ friendship, wave 1\n1 2\n$ second half\n3 4\n", {}, 2);
  AddNetwork("sym.dat", "$ comment\n1 2\n3 4\n", Symmetry(3));
  // The blank lines are not counted as actors either, so "2 30" on the fifth line belongs to actor
  // 2.
  AddActorfile("act.dat", "$ sex age\n1 20\n\n   \n2 30\n", 2);
  session.step3.Applied.SelectionKind = 1;
  session.step3.Applied.RangeText = "2";
  changeInput(session);
  EXPECT_EQ(Copy("net.dat"), Lines({"4"}));
  EXPECT_EQ(Copy("sym.dat"), Lines({"4"}));
  EXPECT_EQ(Copy("act.dat"), Lines({"2 30"}));
  EXPECT_EQ(session.SelectedActorCount, 1);
}

TEST_F(TransformedCopiesTest, ActorfileCopyKeepsTheFirstAttributesRecodedEach) {
  // With an attribute count of 3 the values 7 and 8 are dropped. Each position has its own
  // recodings: in the first line only the first 1 becomes 5, in the second only the third 2
  // becomes 0.5.
  AddActorfile("act.dat", "1 1 1 7 8\n2\t2 2\n", 3,
               {Recodings({{1, 1, 5}}), Recodings({}), Recodings({{2, 2, 0.5}})});
  // A second file whose first data line had a foreign character: no
  // attributes, empty lines.
  AddActorfile("odd.dat", "1 2\n3 4\n", -1);
  changeInput(session);
  EXPECT_EQ(Copy("act.dat"), Lines({"5 1 1", "2 2 0.5"}));
  EXPECT_EQ(Copy("odd.dat"), Lines({"", ""}));
}

TEST_F(TransformedCopiesTest, AttributesBeyondTheTransformationTableAreCopiedAsTheyStand) {
  // There is a recoding for each attribute, including the two past the limit. That those two stay
  // 1 is therefore due to the limit and not to a list that is too short.
  std::vector<TTransformation> every_one_recoded(kMaxTransformedAttributes + 2, Recodings({{1, 1, 5}}));
  std::vector<int> ones(kMaxTransformedAttributes + 2, 1);
  AddActorfile("act.dat", Join(ones) + "\n", kMaxTransformedAttributes + 2, every_one_recoded);
  changeInput(session);
  std::vector<int> expected(kMaxTransformedAttributes, 5);
  expected.push_back(1);
  expected.push_back(1);
  EXPECT_EQ(Copy("act.dat"), Lines({Join(expected)}));
}

// ---- range selection --------------------------------------------------------------

TEST_F(TransformedCopiesTest, RangeSelectionKeepsLinesAndColumnsAndCountsActors) {
  // The range text can hold downward, repeated and excess entries. "2 - 1" keeps nobody, so the
  // count is 0 and both copies are empty. In "6,2 - 3" the order of the entries does not matter:
  // lines and columns stay in file order.
  struct Case {
    std::string range;  // as the Selection page normalises it
    std::vector<int> kept;
  };
  const Case cases[] = {
      {"1 - 3,5", {1, 2, 3, 5}},
      {"2 - 1", {}},
      {"1,1", {1}},          // named twice, counted once
      {"5 - 9", {5, 6}},     // numbers above the 6 actors are not counted
      {"6,2 - 3", {2, 3, 6}},
  };
  for (const Case& c : cases) {
    // Runs each range through the row-by-row copy and through the copy that holds the matrix
    // whole.
    for (int symmetry : {0, 3}) {
      TempDir dir;
      fs::create_directories("tmp");
      session.step1.Applied = {};
      session.step2.Applied = {};
      std::string network, actors;
      for (int i = 1; i <= 6; ++i) {
        std::vector<int> row;
        for (int j = 1; j <= 6; ++j) row.push_back(10 * i + j);
        network += Join(row) + "\n";
        // Each actor's line starts with its own number, so the copy shows directly which lines
        // were kept.
        actors += std::to_string(i) + " " + std::to_string(100 + i) + "\n";
      }
      AddNetwork("net.dat", network, Symmetry(symmetry), 6);
      AddActorfile("act.dat", actors, 2);
      session.step3.Applied.SelectionKind = 1;
      session.step3.Applied.RangeText = c.range;
      changeInput(session);

      std::vector<std::string> expected_network, expected_actors;
      for (int i : c.kept) {
        std::vector<int> row;
        // Selection follows the transposing: row i and column j of the copy hold what was in row j
        // and column i of the file.
        for (int j : c.kept) row.push_back(symmetry == 3 ? 10 * j + i : 10 * i + j);
        expected_network.push_back(Join(row));
        expected_actors.push_back(std::to_string(i) + " " + std::to_string(100 + i));
      }
      EXPECT_EQ(session.SelectedActorCount, static_cast<int>(c.kept.size())) << c.range;
      EXPECT_EQ(Copy("net.dat"), Lines(expected_network)) << c.range << " symmetry " << symmetry;
      EXPECT_EQ(Copy("act.dat"), Lines(expected_actors)) << c.range;
    }
  }
}

// ---- calculated selection ------------------------------------------------------

// Four actors. Row and column sums leave out the diagonal and the missing
// code 9; the values are summed, not counted.
constexpr const char* kDegreeNetwork =
    "5 2 0 0\n"   // row 1: 2 (5 on the diagonal)
    "1 0 9 0\n"   // row 2: 1 (9 missing)
    "0 0 0 1\n"   // row 3: 1
    "1 1 0 7\n";  // row 4: 2 (7 on the diagonal)
// Column sums: 1: 2, 2: 3, 3: 0, 4: 1.

TEST_F(TransformedCopiesTest, CalculatedSelectionByDegreeSums) {
  struct Case {
    // 0 selects by row sums, here 2, 1, 1, 2, and 1 by column sums, here 2, 3, 0, 1. So ">=2"
    // keeps actors 1 and 4 by rows but 1 and 2 by columns, and "=0 or =3" on columns keeps 2 and
    // 3.
    int calc_variable;
    std::string criterion;
    std::vector<int> kept;
  };
  const Case cases[] = {
      {0, ">=2", {1, 4}},
      {1, ">=2", {1, 2}},
      {0, "<2", {2, 3}},
      {1, ">0 and <3", {1, 4}},
      {1, "=0 or =3", {2, 3}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    fs::create_directories("tmp");
    session.step1.Applied = {};
    session.step2.Applied = {};
    // Declaring 9 as missing matters for the sums: counted as a value it would raise row 2 from 1
    // to 10 and column 3 from 0 to 9.
    AddNetwork("net.dat", kDegreeNetwork, Recodings({}, "9"), 4);
    AddActorfile("act.dat", "1\n2\n3\n4\n", 1);
    session.step3.Applied.SelectionKind = 2;
    session.step3.Applied.CalcNetwork = "Network1";
    session.step3.Applied.CalcVariable = c.calc_variable;
    session.step3.Applied.CalcCriterion = c.criterion;
    changeInput(session);

    // The same numbers as in kDegreeNetwork. The diagonal and the missing code are left out of the
    // sums only; the copy keeps them, so actors 2 and 3 give the rows "0 9" and "0 0".
    const std::vector<std::vector<int>> cells = {{5, 2, 0, 0}, {1, 0, 9, 0}, {0, 0, 0, 1}, {1, 1, 0, 7}};
    std::vector<std::string> expected_network, expected_actors;
    for (int i : c.kept) {
      std::vector<int> row;
      for (int j : c.kept) row.push_back(cells[i - 1][j - 1]);
      expected_network.push_back(Join(row));
      expected_actors.push_back(std::to_string(i));
    }
    EXPECT_EQ(session.SelectedActorCount, static_cast<int>(c.kept.size())) << c.criterion;
    EXPECT_EQ(Copy("net.dat"), Lines(expected_network)) << c.criterion;
    EXPECT_EQ(Copy("act.dat"), Lines(expected_actors)) << c.criterion;
  }
}

TEST_F(TransformedCopiesTest, CalculatedSelectionUsesTheRecodedNetwork) {
  // Recoding 1 -> 3 raises every row sum of a single tie to 3.
  AddNetwork("net.dat", "0 1 0\n0 0 0\n1 0 0\n", Recodings({{1, 1, 3}}), 3);
  session.step3.Applied.SelectionKind = 2;
  session.step3.Applied.CalcNetwork = "Network1";
  // After the recoding the row sums are 3, 0, 3, so actors 1 and 3 stay. On the values as filed
  // the sums are 1, 0, 1 and nobody would reach 3.
  session.step3.Applied.CalcCriterion = ">=3";
  changeInput(session);
  EXPECT_EQ(session.SelectedActorCount, 2);
  EXPECT_EQ(Copy("net.dat"), Lines({"0 0", "3 0"}));
}

TEST_F(TransformedCopiesTest, CalculatedSelectionOnASymmetrisedNetworkDiffersForSavedActorfiles) {
  // Row sums as the file stands: 1, 0, 0. Symmetrised to the maximum the
  // network is 0 1 0 / 1 0 0 / 0 0 0, row sums 1, 1, 0.
  AddNetwork("net.dat", "0 1 0\n0 0 0\n0 0 0\n", Symmetry(1), 3);
  AddActorfile("act.dat", "11\n22\n33\n", 1);
  session.step3.Applied.SelectionKind = 2;
  session.step3.Applied.CalcNetwork = "Network1";
  session.step3.Applied.CalcVariable = 0;
  session.step3.Applied.CalcCriterion = ">=1";

  changeInput(session);
  EXPECT_EQ(session.SelectedActorCount, 2);
  EXPECT_EQ(Copy("act.dat"), Lines({"11", "22"}));
  EXPECT_EQ(Copy("net.dat"), Lines({"0 1", "1 0"}));

  // Saving an actor file selects by the sums of the network before symmetrising, so only actor 1
  // reaches the criterion. The call also sets the session's count anew, from 2 to 1, and ends each
  // saved line with a blank.
  saveActorfile(session, "act.dat", "saved.dat");
  EXPECT_EQ(session.SelectedActorCount, 1);
  EXPECT_EQ(ReadWholeFile("saved.dat"), Lines({"11 "}));
}

TEST_F(TransformedCopiesTest, CalculatedSelectionOnAnUnknownNetworkIsRefused) {
  AddNetwork("net.dat", "0 1\n1 0\n", {}, 2);
  session.step3.Applied.SelectionKind = 2;
  session.step3.Applied.CalcNetwork = "Gone";
  session.step3.Applied.CalcCriterion = ">=1";
  EXPECT_THROW(changeInput(session), ShellError);
  // The unknown name is found before a copy is put in place, although the network itself could
  // have been copied.
  EXPECT_FALSE(fs::exists("tmp/~net.dat"));
}

// ---- attribute selection ---------------------------------------------------------

TEST_F(TransformedCopiesTest, AttributeSelectionDropsActorsFailingTheCriterionOrMissing) {
  // Attribute 2, recoded 4 -> 6 and with missing code 9: actor values
  // 1, 6 (from 4), 9 (missing), 3, 5. Criterion >=3 keeps actors 2, 4, 5;
  // actor 3 meets the criterion but is missing.
  AddNetwork("net.dat", "11 12 13 14 15\n21 22 23 24 25\n31 32 33 34 35\n41 42 43 44 45\n51 52 53 54 55\n",
             {}, 5);
  AddActorfile("data/attr.dat", "$ a b\n0 1\n0 4\n0 9\n0 3\n0 5\n", 2,
               {Recodings({}), Recodings({{4, 4, 6}}, "9")});
  session.step3.Applied.SelectionKind = 3;
  // The selection names the actor file by its file name alone, while the session holds it as
  // "data/attr.dat".
  session.step3.Applied.AttribFileName = "attr.dat";
  // Attributes are counted from 1, so 2 is the second column, the one with the recoding and the
  // missing code.
  session.step3.Applied.AttribIndex = 2;
  session.step3.Applied.AttribCriterion = ">=3";
  changeInput(session);
  EXPECT_EQ(session.SelectedActorCount, 3);
  EXPECT_EQ(Copy("net.dat"), Lines({"22 24 25", "42 44 45", "52 54 55"}));
  EXPECT_EQ(Copy("attr.dat"), Lines({"0 6", "0 3", "0 5"}));

  // Saved: exactly the lines of the copy, each ending in one blank.
  saveActorfile(session, "data/attr.dat", "saved.dat");
  EXPECT_EQ(ReadWholeFile("saved.dat"), Lines({"0 6 ", "0 3 ", "0 5 "}));
}

TEST_F(TransformedCopiesTest, ActorsBeyondTheActorCountDoNotLowerTheCount) {
  // Three actors; the attribute file has a fourth line, which fails the
  // criterion: the count is that of the actors 1 .. 3 kept.
  AddNetwork("net.dat", "0 1 1\n1 0 1\n1 1 0\n", {}, 3);
  AddActorfile("attr.dat", "1\n0\n1\n0\n", 1);
  session.step3.Applied.SelectionKind = 3;
  session.step3.Applied.AttribFileName = "attr.dat";
  session.step3.Applied.AttribIndex = 1;
  session.step3.Applied.AttribCriterion = "=1";
  changeInput(session);
  // Actors 1 and 3 pass. Counting down from 3 for each failing line, the fourth included, would
  // give 1 instead of 2.
  EXPECT_EQ(session.SelectedActorCount, 2);
  EXPECT_EQ(Copy("net.dat"), Lines({"0 1", "1 0"}));
  EXPECT_EQ(Copy("attr.dat"), Lines({"1", "1"}));
}

// ---- saving ------------------------------------------------------------------------

TEST_F(TransformedCopiesTest, SavedNetworkEqualsTheCopyARunGets) {
  struct Case {
    TTransformation transformation;
    // The selection kind used with the transformation, so that symmetrising is tried together with
    // a range, with a calculated criterion and without any selection.
    int kind;
  };
  const Case cases[] = {
      {Recodings({{1, 1, 2}}, "9", 1), 1},
      {Recodings({{0, 0, 0.5}}, "", 0), 1},
      {Recodings({}, "9", 2), 2},
      {Recodings({}, "", 3), 0},
  };
  for (const Case& c : cases) {
    TempDir dir;
    fs::create_directories("tmp");
    session.step1.Applied = {};
    session.step2.Applied = {};
    AddNetwork("data/net.dat", "0 1 9 0\n1 0 0 1\n0 1 0 0\n9 1 1 0\n", c.transformation, 4);
    session.step3.Applied = {};
    session.step3.Applied.SelectionKind = c.kind;
    // The settings of the range and of the calculated selection are both filled in for each row;
    // the selection kind decides which of them is used.
    session.step3.Applied.RangeText = "1,3 - 4";
    session.step3.Applied.CalcNetwork = "Network1";
    session.step3.Applied.CalcCriterion = ">=1";
    changeInput(session);
    // Saving works out the selection again and may set the count, so the value from the run is
    // kept for comparison.
    const int count_for_run = session.SelectedActorCount;
    saveNetworkfile(session, "data/net.dat", "saved.dat");
    EXPECT_EQ(ReadWholeFile("saved.dat"), Copy("net.dat")) << "kind " << c.kind;
    EXPECT_EQ(session.SelectedActorCount, count_for_run);
    // Two empty files would also be equal, so the comparison alone would not show that anything
    // was saved.
    EXPECT_FALSE(ReadWholeFile("saved.dat").empty());
  }
}

TEST_F(TransformedCopiesTest, SavingAFileThatIsNotOfTheSessionIsRefused) {
  AddNetwork("net.dat", "0 1\n1 0\n", {}, 2);
  AddActorfile("act.dat", "1\n2\n", 1);
  EXPECT_THROW(saveNetworkfile(session, "other.dat", "saved.dat"), ShellError);
  // "net.dat" belongs to the session, but as a network. Each save function looks only among files
  // of its own kind.
  EXPECT_THROW(saveActorfile(session, "net.dat", "saved.dat"), ShellError);
  EXPECT_FALSE(fs::exists("saved.dat"));
}

TEST_F(TransformedCopiesTest, SavingOverTheSourceReadsItWholeFirst) {
  AddNetwork("net.dat", "0 1 1\n0 0 1\n1 0 0\n", {}, 3);
  // Source and target are one file. Opening it for writing before the last row was read would
  // destroy the input.
  saveNetworkfile(session, "net.dat", "net.dat");
  EXPECT_EQ(ReadWholeFile("net.dat"), Lines({"0 1 1", "0 0 1", "1 0 0"}));
}

// ---- deleting --------------------------------------------------------------------

TEST_F(TransformedCopiesTest, DeleteTempfilesRemovesExactlyTheCopies) {
  AddNetwork("a/net1.dat", "0 1\n1 0\n", {}, 2);
  AddNetwork("b/net2.dat", "0 0\n1 0\n");
  AddActorfile("act.dat", "1\n2\n", 1);
  // Two files that must survive: one has the "~" of a copy but belongs to no file of the session,
  // the other has a session file's name without the "~".
  WriteWholeFile("tmp/~other.dat", "keep");
  WriteWholeFile("tmp/net1.dat", "keep");
  changeInput(session);
  // These end the test when a copy is missing. Otherwise the check after deleting would also pass
  // for copies that were never made.
  ASSERT_TRUE(fs::exists("tmp/~net1.dat"));
  ASSERT_TRUE(fs::exists("tmp/~net2.dat"));
  ASSERT_TRUE(fs::exists("tmp/~act.dat"));

  deleteTempfiles(session);
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator("tmp")) left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"~other.dat", "net1.dat"}));
  EXPECT_TRUE(fs::exists("a/net1.dat"));
  EXPECT_TRUE(fs::exists("act.dat"));
  // Copies that are already gone are passed over.
  EXPECT_NO_THROW(deleteTempfiles(session));
}

// ---- refusals and failures -----------------------------------------------------------

TEST_F(TransformedCopiesTest, SameFileNameFromTwoDirectoriesIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    bool second_is_actorfile;
  };
  for (const Case& c : {Case{false}, Case{true}}) {
    TempDir dir;
    fs::create_directories("tmp");
    session.step1.Applied = {};
    session.step2.Applied = {};
    // Both files are called x.dat, so both copies would be "tmp/~x.dat" and the later one would
    // replace the earlier.
    AddNetwork("one/x.dat", "0 1\n1 0\n", {}, 2);
    if (c.second_is_actorfile) {
      AddActorfile("two/x.dat", "1\n2\n", 1);
    } else {
      AddNetwork("two/x.dat", "0 0\n0 0\n");
    }
    try {
      changeInput(session);
      ADD_FAILURE() << "no refusal";
    } catch (const ShellError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find("one/x.dat"), std::string::npos) << message;
      EXPECT_NE(message.find("two/x.dat"), std::string::npos) << message;
    }
    // The clash has to be found before the first copy is written, not when the second one meets
    // it.
    EXPECT_TRUE(fs::is_empty("tmp"));
  }
}

TEST_F(TransformedCopiesTest, OneFileUsedTwiceIsNoCollision) {
  AddNetwork("net.dat", "0 1\n1 0\n", {}, 2);
  // Another spelling of the same path. Comparing the two texts would report a clash, so the files
  // themselves have to be compared.
  AddNetwork("./net.dat", "0 1\n1 0\n");
  EXPECT_NO_THROW(changeInput(session));
  EXPECT_EQ(Copy("net.dat"), Lines({"0 1", "1 0"}));
}

TEST_F(TransformedCopiesTest, FilesBeyondTheActorLimitAreRefusedNamingTheFile) {
  std::string long_file;
  for (int i = 0; i < 1001; ++i) long_file += "0\n";
  std::vector<int> wide(1001, 0);

  struct Case {
    std::string content;
    int symmetry;
    int selection_kind;
  };
  const Case cases[] = {
      {long_file, 1, 0},                           // held whole
      {"0 1\n" + Join(wide) + "\n", 3, 0},         // held whole
      {long_file, 0, 2},                           // summed for a calculated selection
      {Join(wide) + "\n0 0\n", 0, 2},
  };
  for (const Case& c : cases) {
    TempDir dir;
    fs::create_directories("tmp");
    session.step1.Applied = {};
    session.step2.Applied = {};
    AddNetwork("big.dat", c.content, Symmetry(c.symmetry), 2);
    session.step3.Applied = {};
    session.step3.Applied.SelectionKind = c.selection_kind;
    session.step3.Applied.CalcNetwork = "Network1";
    session.step3.Applied.CalcCriterion = ">=0";
    try {
      changeInput(session);
      ADD_FAILURE() << "no refusal, symmetry " << c.symmetry;
    } catch (const ShellError& error) {
      // A session can hold many files, so the refusal has to say which one is too large.
      EXPECT_NE(std::string(error.what()).find("big.dat"), std::string::npos) << error.what();
    }
  }
}

TEST_F(TransformedCopiesTest, StreamedNetworksHaveNoActorLimit) {
  // A square matrix of 1001 actors, as every network must be.
  std::string row;
  // Each row starts with 1 and is 0 otherwise, so the recoding from 1 to 2 leaves a visible change
  // in each of the 1001 rows.
  for (int j = 0; j < 1001; ++j) row += j == 0 ? "1" : " 0";
  std::string long_file;
  for (int i = 0; i < 1001; ++i) long_file += row + "\n";
  // Symmetry 0 and no calculated selection mean that the rows can pass through one at a time,
  // without the matrix being held or summed.
  AddNetwork("long.dat", long_file, Recodings({{1, 1, 2}}), 1001);
  changeInput(session);
  std::string copied;
  for (int j = 0; j < 1001; ++j) copied += j == 0 ? "2" : " 0";
  std::vector<std::string> expected(1001, copied);
  EXPECT_EQ(Copy("long.dat"), Lines(expected));
}

TEST_F(TransformedCopiesTest, AWordThatIsNoNumberEndsThePassAndLeavesTheOldCopyWhole) {
  struct Case {
    std::string network;
    int symmetry;
    std::string actorfile;
    // In the last case the second line has one value where two are declared. The absent value is
    // read as an empty text, which fails like any other word that is no number.
    int attribute_count;
  };
  const Case cases[] = {
      {"0 1\n1 abc\n", 0, "1\n2\n", 1},
      {"0 1\n1 abc\n", 1, "1\n2\n", 1},
      {"0 1\n1 0\n", 0, "1 1\n2\n", 2},  // a line short of the file's attributes
  };
  for (const Case& c : cases) {
    TempDir dir;
    fs::create_directories("tmp");
    session.step1.Applied = {};
    session.step2.Applied = {};
    WriteWholeFile("tmp/~net.dat", "old network copy");
    WriteWholeFile("tmp/~act.dat", "old actor copy");
    AddNetwork("net.dat", c.network, Symmetry(c.symmetry), 2);
    AddActorfile("act.dat", c.actorfile, c.attribute_count);
    try {
      changeInput(session);
      ADD_FAILURE() << "no error for " << c.network;
    } catch (const ConversionError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find("is not a valid floating point value"), std::string::npos) << message;
      // Both faulty files have their bad word on the second line, and the message has to name it.
      EXPECT_NE(message.find("line 2"), std::string::npos) << message;
    }
    const bool network_failed = c.attribute_count == 1;
    // This holds in the last case too, where the network is valid: the error in the actor file
    // ends the pass before the network's old copy is replaced.
    EXPECT_EQ(ReadWholeFile("tmp/~net.dat"), "old network copy");
    if (!network_failed) {
      EXPECT_EQ(ReadWholeFile("tmp/~act.dat"), "old actor copy");
    }
    // No temporary file is left behind.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("tmp")) ++files;
    // Just the two earlier copies. A third entry would be a partly written file left from the
    // failed pass.
    EXPECT_EQ(files, 2);
  }
}

TEST_F(TransformedCopiesTest, AMissingSourceFileIsAnIoError) {
  AddNetwork("net.dat", "0 1\n1 0\n", {}, 2);
  // The name is changed after the file was written, so the session points to a file that does not
  // exist. This has to surface as the platform's own error type and not as a ShellError about the
  // content.
  session.step1.Applied.Networks[0].FileName = "gone.dat";
  EXPECT_THROW(changeInput(session), platform::IoError);
}

}  // namespace
}  // namespace malvexa::shell
