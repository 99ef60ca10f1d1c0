// The model step's section in every layout the session file has had.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/session/session.h"
#include "shell/session/shell_helpers.h"
#include "shell/session/tests/session_test_support.h"

namespace malvexa::shell {
namespace {

using testing::SessionFixture;

// Adjacent string joins keep the path independent of the fixture's caller: a test passes the bare
// file name, so "v10.sns" ends as MALVEXA_SOURCE_DIR plus "/shell/session/tests/fixtures/v10.sns".
std::string Fixture(const std::string& name) {
  return std::string(MALVEXA_SOURCE_DIR) + "/shell/session/tests/fixtures/" + name;
}

// Every fixture holds the same values; the blocks that a version lacks keep
// the defaults.
TEST(ModelStepSection, EveryEarlierVersion) {
  // The flags say which blocks a fixture holds. A false flag switches the checks below from the
  // fixture's values to the defaults; min_levels is different, as it changes one expected number
  // inside the Tuskel block.
  struct Case {
    const char* file;
    bool q7;      // the 1.6 layout of the dyadic model's block
    bool tuskel;
    bool min_levels;
    bool varkel;
  };
  // The blocks arrive in steps: v14 adds Tuskel, v15 its lowest number of levels and Varkel, v16
  // the new Q7 layout. The file of unknown version is expected to read like v15, so without the Q7
  // values.
  const Case cases[] = {
      {"v10.sns", false, false, false, false}, {"v11.sns", false, false, false, false},
      {"v12.sns", false, false, false, false}, {"v13.sns", false, false, false, false},
      {"v14.sns", false, true, false, false},  {"v15.sns", false, true, true, true},
      {"v16.sns", true, true, true, true},     {"unknown.sns", false, true, true, true},
  };
  // Absent blocks are compared with a default-built object instead of literals, so a changed
  // default needs no change in these checks.
  const TModelSettings defaults;
  for (const Case& c : cases) {
    // A new session for each file keeps values read from one fixture from satisfying the checks
    // for the next.
    SessionFixture f;
    f.session.ReadSession(Fixture(c.file));
    const TModelSettings& s = f.session.step4.Applied;
    // Adds the fixture's name to a failure message, since all cases share the same check lines.
    SCOPED_TRACE(c.file);
    EXPECT_EQ(s.ModelIndex, 4);
    EXPECT_EQ(s.TavroDigraphs, (TitleList{"w1", "w2"}));
    EXPECT_EQ(s.TavroDigraphName, "friendship");
    EXPECT_TRUE(s.TavroCovariateNames.empty());
    EXPECT_EQ(s.TavroDependentFiles, TitleList{"F"});
    EXPECT_EQ(s.TavroEstimation, 0);
    EXPECT_EQ(s.MopralNetwork, "w1");
    EXPECT_EQ(s.MopralMaxClasses, 4);
    EXPECT_EQ(s.MopralConcentration, 50);
    EXPECT_FALSE(s.MopralSearchStart);
    EXPECT_TRUE(s.MopralOverdispersedClasses);
    EXPECT_EQ(s.MopralVertexCount, 3);
    EXPECT_EQ(s.MopralVertices[2], 9);
    EXPECT_EQ(s.XWDataFile, "C:\\data\\xw.dat");
    EXPECT_EQ(s.XWGraphMode, 3);
    EXPECT_EQ(s.XWRuns, 5000);
    EXPECT_TRUE(s.XWConnected);
    EXPECT_EQ(s.XWCombinations, 3);
    EXPECT_TRUE(s.XWWriteMatrices);
    EXPECT_EQ(s.XWMatrixData, 0);
    if (c.q7) {
      EXPECT_EQ(s.Q7GroupCount, 1);
      // The size is asserted, not just expected, because the next lines index the first group. A
      // failed assertion ends the whole test, so the later fixtures are not tried either.
      ASSERT_EQ(s.Q7Groups.size(), 1u);
      EXPECT_TRUE(s.Q7Groups[0].Digraphs.empty());
      EXPECT_EQ(s.Q7Groups[0].Covariates, TitleList{"w2"});
      EXPECT_EQ(s.Q7Groups[0].AttributeFiles, TitleList{"F"});
      EXPECT_EQ(s.Q7Iterations, 300);
      EXPECT_EQ(s.Q7Convergence, "0.001");
      EXPECT_EQ(s.Q7Method, 3);
      EXPECT_EQ(s.Q7BurnIn, 5000);
      EXPECT_EQ(s.Q7DesignFlag, 1);
      // Even with the new Q7 layout these two keep their defaults, in contrast to the Q7 values
      // checked above them.
      EXPECT_EQ(s.Q7SampleSize, defaults.Q7SampleSize);
      EXPECT_EQ(s.Q7SecondInterval, defaults.Q7SecondInterval);
    } else {
      EXPECT_EQ(s.Q7Iterations, defaults.Q7Iterations);
      EXPECT_EQ(s.Q7Method, defaults.Q7Method);
    }
    if (c.tuskel) {
      EXPECT_EQ(s.TuskelNetwork, "w2");
      EXPECT_TRUE(s.TuskelDirected);  // stored as "true"
      // v14 has a Tuskel block but no lowest number of levels, so 2 is expected there, while v15,
      // v16 and the unknown version give the stored 3.
      EXPECT_EQ(s.TuskelMinLevels, c.min_levels ? 3 : 2);
      EXPECT_EQ(s.TuskelMaxLevels, 5);
      EXPECT_EQ(s.TuskelProbability, 1);
      EXPECT_TRUE(s.TuskelMle);  // stored as "1"
      EXPECT_FALSE(s.TuskelBayes);
      EXPECT_EQ(s.TuskelTemperature, 1.5);
      EXPECT_FALSE(s.TuskelHeat);
      EXPECT_EQ(s.TuskelLabelsFile, "labels.txt");
    } else {
      EXPECT_EQ(s.TuskelNetwork, "");
      EXPECT_EQ(s.TuskelTemperature, defaults.TuskelTemperature);
    }
    if (c.varkel) {
      EXPECT_EQ(s.VarkelDigraphs, TitleList{"w1"});
      EXPECT_EQ(s.VarkelFixed, TitleList{"w2"});
      EXPECT_EQ(s.VarkelSampleSize, 800);
      // The comparison is exact: the decimal text has to be converted to the same double as the
      // literal, without a tolerance.
      EXPECT_EQ(s.VarkelAssociationCutoff, 0.05);
      EXPECT_EQ(s.VarkelMcNemarCutoff, 0.2);
      EXPECT_EQ(s.VarkelMinKappa, -2);
    } else {
      EXPECT_TRUE(s.VarkelDigraphs.empty());
      EXPECT_EQ(s.VarkelSampleSize, defaults.VarkelSampleSize);
    }
    // Reading has to fill both copies of the settings, the one being edited and the one applied.
    // With only Applied filled, the step would show unsaved differences straight after loading.
    EXPECT_EQ(f.session.step4.Edited, s);
    // This label is expected for every fixture, also for v10 to v13, which have no Tuskel block:
    // ModelIndex is 4 in all of them.
    EXPECT_EQ(f.session.tree.model.text, "Model (TUSKEL)");
  }
}

// Writes the section of one model step into a file of its own, with a header.
std::string WrittenSection(SessionFixture& f) {
  // The file starts empty, so the text read back holds nothing but what WriteSection put there.
  // Tests that read the text again put the version line in front and set SessionVersion
  // themselves, because they call ReadSection directly and not ReadSession.
  f.Write("m.sns", "");
  f.session.step4.WriteSection(f.Path("m.sns"));
  return f.Read("m.sns");
}

// Counts line ends, not lines begun: "a\r\nb" gives 1. The comparison adds 1 for a '\n' and 0 for
// any other character.
std::size_t LineCount(const std::string& text) {
  std::size_t count = 0;
  for (char c : text) count += c == '\n';
  return count;
}

TEST(ModelStepSection, MopralVertexListOnlyWithIdentificationByVertexNumbers) {
  struct Case {
    int identification;
    std::size_t extra_lines;
  };
  // Only identification 1 writes the vertex list, which takes four more lines for three vertices.
  // The values on both sides of it, 0 and 2, must add none.
  const Case cases[] = {{0, 0}, {1, 4}, {2, 0}};
  SessionFixture base;
  // The section of an untouched session is the measure, so the test depends on the difference in
  // length and not on the total, which changes whenever a setting is added.
  const std::size_t without = LineCount(WrittenSection(base));
  for (const Case& c : cases) {
    SessionFixture f;
    f.session.step4.Edited.MopralIdentification = c.identification;
    f.session.step4.Edited.MopralVertexCount = 3;
    f.session.step4.Edited.MopralVertices = {5, 6, 7};
    const std::string text = WrittenSection(f);
    EXPECT_EQ(LineCount(text), without + c.extra_lines);

    // The text is read by a second session, so a value found there can only come from the file or
    // from the defaults.
    SessionFixture g;
    g.Write("m.sns", "[Malvexa 1.7]\r\n" + text);
    g.session.SessionVersion = "[Malvexa 1.7]";
    g.session.step4.ReadSection(g.Path("m.sns"));
    EXPECT_EQ(g.session.step4.Applied.MopralIdentification, c.identification);
    // The count was 3 in each case when written. Without identification 1 it is not in the file,
    // so it comes back as 0.
    EXPECT_EQ(g.session.step4.Applied.MopralVertexCount, c.identification == 1 ? 3 : 0);
  }
}

TEST(ModelStepSection, TuskelFlagsAreFalseOnlyForFALSE) {
  // Each text is paired with the expected flag at the same index. The match is exact and in
  // capitals: "0", "false" and even an empty line read as true.
  const char* const lines[] = {"TRUE", "true", "1", "0", "yes", "", "FALSE", "false"};
  const bool expected[] = {true, true, true, true, true, true, false, true};
  for (std::size_t k = 0; k < std::size(lines); ++k) {
    SessionFixture f;
    std::string text = WrittenSection(f);
    // Row 62, the directed flag, follows the Tuskel network line (empty here).
    const std::string written = "\r\nFALSE\r\n2\r\n2\r\n3\r\n";
    // The line end in front makes the match begin at a whole line, and the three numbers after
    // FALSE tell this flag from the other FALSE lines.
    const std::size_t at = text.find(written);
    ASSERT_NE(at, std::string::npos);
    // The neighbouring lines are put back unchanged and the line count stays the same, also for
    // the empty text. A lost line would shift every setting read after it.
    text.replace(at, written.size(), std::string("\r\n") + lines[k] + "\r\n2\r\n2\r\n3\r\n");
    f.Write("m.sns", "[Malvexa 1.7]\r\n" + text);
    f.session.SessionVersion = "[Malvexa 1.7]";
    f.session.step4.ReadSection(f.Path("m.sns"));
    EXPECT_EQ(f.session.step4.Applied.TuskelDirected, expected[k]) << lines[k];
  }
}

// A value and its combinations share one word, joined by a dot: "0" and "1223" are written as
// 0.1223, and a cell without combinations, such as -2, gets no dot.
TEST(ModelStepSection, CovariateValueWordsSplitAtTheDot) {
  SessionFixture f;
  TModelSettings& m = f.session.step4.Edited;
  m.Q7Groups[0].CovariateRows = 1;
  m.Q7Covariates.resize(1);
  m.Q7Covariates[0][0].Value = "0";
  m.Q7Covariates[0][0].Combinations = "1223";
  m.Q7Covariates[0][4].Value = "-2";
  const std::string text = WrittenSection(f);
  // The row has fifteen words, three groups of five cells. The values are the last group, so cell
  // 0 is word 11 (0.1223) and cell 4 is word 15 (-2).
  EXPECT_NE(text.find("\r\n1\r\n0 0 0 0 0 0 0 0 0 0 0.1223 0 0 0 -2\r\n"), std::string::npos);

  SessionFixture g;
  g.Write("m.sns", "[Malvexa 1.7]\r\n" + text);
  g.session.SessionVersion = "[Malvexa 1.7]";
  g.session.step4.ReadSection(g.Path("m.sns"));
  const tCovRow& row = g.session.step4.Applied.Q7Covariates.at(0);
  EXPECT_EQ(row[0].Value, "0");
  EXPECT_EQ(row[0].Combinations, "1223");
  EXPECT_EQ(row[4].Value, "-2");
  EXPECT_EQ(row[4].Combinations, "");
  EXPECT_EQ(g.session.step4.Applied.Q7Groups[0].CovariateRows, 1);
}

TEST(ModelStepSection, FixedAndStartValuesWithDecimalsReadBackWhole) {
  struct Case {
    int kind;
    const char* value;
  };
  // With kind 1 or 2 the dot belongs to the number: "1.5" must not come back as value 1 with
  // combinations 5. "1,5" keeps its comma, as the value is held as text.
  const Case cases[] = {{1, "1.5"}, {2, "-0.25"}, {1, "1,5"}, {2, "3"}};
  for (const Case& c : cases) {
    SessionFixture f;
    TModelSettings& m = f.session.step4.Edited;
    m.Q7Groups[0].CovariateRows = 1;
    m.Q7Covariates.resize(1);
    m.Q7Covariates[0][2].Selected = 1;
    m.Q7Covariates[0][2].Kind = c.kind;
    m.Q7Covariates[0][2].Value = c.value;
    m.Q7Covariates[0][3].Value = "7";
    const std::string text = WrittenSection(f);

    SessionFixture g;
    g.Write("m.sns", "[Malvexa 1.7]\r\n" + text);
    g.session.SessionVersion = "[Malvexa 1.7]";
    g.session.step4.ReadSection(g.Path("m.sns"));
    const tCovRow& row = g.session.step4.Applied.Q7Covariates.at(0);
    EXPECT_EQ(row[2].Kind, c.kind) << c.value;
    EXPECT_EQ(row[2].Value, c.value);
    EXPECT_EQ(row[2].Combinations, "") << c.value;
    EXPECT_EQ(row[3].Value, "7") << c.value;  // the later words stay in place
  }
}

// The lines of a text, each with its line end.
std::vector<std::string> TextLines(const std::string& text) {
  // Each piece includes its '\n', so joining the pieces gives the text again. The text must end
  // with '\n', because start reaches the text's size only after a final one. An empty text gives
  // no lines.
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start + 1));
    start = end + 1;
  }
  return lines;
}

// The number (from 1) of the first line that equals text.
int LineOf(const std::vector<std::string>& lines, const std::string& text) {
  // The whole line has to match, line end included. The result counts from 1, as the messages do,
  // so callers subtract 1 to index the vector.
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (lines[k] == text + "\r\n") return static_cast<int>(k) + 1;
  }
  ADD_FAILURE() << "no line " << text;
  return 0;
}

// A file cut short (a full disk, a broken copy) is told with its file and
// line, and the settings it lacks take a new session's values, not zeros.
TEST(ModelStepSection, ASectionCutShortIsToldAndTheRestTakesNewSessionValues) {
  SessionFixture f;
  TModelSettings& m = f.session.step4.Edited;
  m.ModelIndex = 1;
  m.TavroDigraphs = {"w1", "w2"};
  m.TavroEstimation = 0;
  // This text marks the place of the cut. The model index and the Tavro settings stand before it;
  // the Q7 and Tuskel values set below come after it and matter only for the whole file read at
  // the end.
  m.MopralNetwork = "cut here";
  m.Q7Iterations = 555;
  m.Q7Convergence = "0.5";
  m.TuskelTemperature = 7;
  // The version line is added before splitting, so the line numbers agree with those of the file
  // that is read.
  const std::vector<std::string> lines = TextLines("[Malvexa 1.7]\r\n" + WrittenSection(f));
  const int cut = LineOf(lines, "cut here");
  std::string kept;
  for (int k = 0; k < cut - 1; ++k) kept += lines[static_cast<std::size_t>(k)];

  SessionFixture g;
  g.Write("m.sns", kept);
  g.session.SessionVersion = "[Malvexa 1.7]";
  g.session.step4.ReadSection(g.Path("m.sns"));
  TModelSettings expected;
  expected.ModelIndex = 1;
  expected.TavroDigraphs = {"w1", "w2"};
  expected.TavroEstimation = 0;
  EXPECT_EQ(g.session.step4.Applied, expected);
  // These literals pin the new session's values themselves; the comparison above would pass with
  // whatever defaults the type has.
  EXPECT_EQ(g.session.step4.Applied.Q7Iterations, 200);
  EXPECT_EQ(g.session.step4.Applied.Q7Convergence, "0.0001");
  ASSERT_EQ(g.prompt.warnings.size(), 1u);
  EXPECT_EQ(g.prompt.warnings[0], "The session file " + g.Path("m.sns") +
                                      " is read with changes:\nThe file ends at line " + std::to_string(cut - 1) +
                                      ", before the end of the model settings: the settings missing take the values "
                                      "of a new session.");

  // Cut in the middle of a line (a copy broken off): the part of the line
  // is no setting, and the file ends at the line before it.
  std::string partial = kept + lines[static_cast<std::size_t>(cut - 1)].substr(0, 3);
  // The text now ends in "cut" without a line end. The same expected settings apply, so this
  // fragment must not turn up as the Mopral network.
  SessionFixture p;
  p.Write("m.sns", partial);
  p.session.SessionVersion = "[Malvexa 1.7]";
  p.session.step4.ReadSection(p.Path("m.sns"));
  EXPECT_EQ(p.session.step4.Applied, expected);
  ASSERT_EQ(p.prompt.warnings.size(), 1u);
  EXPECT_EQ(p.prompt.warnings[0], "The session file " + p.Path("m.sns") +
                                      " is read with changes:\nThe file ends at line " + std::to_string(cut - 1) +
                                      " (the next line is cut off), before the end of the model settings: the "
                                      "settings missing take the values of a new session.");

  // A whole file reads without a word.
  SessionFixture h;
  h.Write("m.sns", "[Malvexa 1.7]\r\n" + WrittenSection(f));
  h.session.SessionVersion = "[Malvexa 1.7]";
  h.session.step4.ReadSection(h.Path("m.sns"));
  // The test set only Edited in f but compares with its Applied, so writing the section must also
  // have taken Edited over into Applied.
  EXPECT_EQ(h.session.step4.Applied, f.session.step4.Applied);
  EXPECT_TRUE(h.prompt.warnings.empty());
}

TEST(ModelStepSection, AFileWithoutModelSettingsIsTold) {
  SessionFixture f;
  // The file has a valid version line and another step's section, but none for the model step.
  // That is no error: the defaults apply and one warning is given.
  f.Write("m.sns", "[Malvexa 1.7]\r\n[STEP1]\r\n0\r\n0\r\n0\r\n");
  f.session.SessionVersion = "[Malvexa 1.7]";
  f.session.step4.ReadSection(f.Path("m.sns"));
  EXPECT_EQ(f.session.step4.Applied, TModelSettings{});
  ASSERT_EQ(f.prompt.warnings.size(), 1u);
  EXPECT_NE(f.prompt.warnings[0].find(f.Path("m.sns")), std::string::npos) << f.prompt.warnings[0];
  EXPECT_NE(f.prompt.warnings[0].find("take the values of a new session"), std::string::npos);
}

TEST(ModelStepSection, MopralFlagMustBeAnInteger) {
  SessionFixture f;
  std::string text = WrittenSection(f);
  const std::string flags = "\r\n100\r\n1\r\n1\r\n1\r\n";
  const std::size_t at = text.find(flags);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, flags.size(), "\r\n100\r\nyes\r\n1\r\n1\r\n");
  f.Write("m.sns", "[Malvexa 1.7]\r\n" + text);
  f.session.SessionVersion = "[Malvexa 1.7]";
  EXPECT_THROW(f.session.step4.ReadSection(f.Path("m.sns")), ConversionError);
}

// A number line is its first word, an optional sign and digits, read as an
// int; a number that no int holds is refused with the text and its place.
TEST(ModelStepSection, NumberLinesReadAsIntsUpToTheirLimits) {
  SessionFixture f;
  f.session.step4.Edited.XWRuns = 987654;  // a line to find by
  std::vector<std::string> lines = TextLines("[Malvexa 1.7]\r\n" + WrittenSection(f));
  // The number of the XWRuns line, found once; each case then overwrites this same line, so
  // nothing of the previous case remains.
  const int runs = LineOf(lines, "987654");
  struct Case {
    const char* text;
    // The lowest int is written as -2147483647 - 1 because 2147483648 itself is too large for an
    // int literal. For refused texts this field is not used.
    int read;
    const char* refused;  // the start of the message, or null
  } cases[] = {
      {"+42", 42, nullptr},
      {" 2147483647\tmore words", 2147483647, nullptr},
      {"-2147483648", -2147483647 - 1, nullptr},
      {"007", 7, nullptr},
      {"2147483648", 0, "'2147483648' is not a valid integer value"},
      {"-2147483649", 0, "'-2147483649' is not a valid integer value"},
      {"99999999999999999999", 0, "'99999999999999999999' is not a valid integer value"},
  };
  for (const Case& c : cases) {
    lines[static_cast<std::size_t>(runs - 1)] = std::string(c.text) + "\r\n";
    std::string text;
    for (const std::string& line : lines) text += line;
    f.Write("m.sns", text);
    f.session.SessionVersion = "[Malvexa 1.7]";
    if (c.refused == nullptr) {
      f.session.step4.ReadSection(f.Path("m.sns"));
      EXPECT_EQ(f.session.step4.Applied.XWRuns, c.read) << c.text;
      continue;
    }
    try {
      f.session.step4.ReadSection(f.Path("m.sns"));
      ADD_FAILURE() << c.text << " was read";
    } catch (const ConversionError& error) {
      // rfind with position 0 tests whether the message starts with the text; what follows, such
      // as the place in the file, is left open.
      EXPECT_EQ(std::string(error.what()).rfind(c.refused, 0), 0u) << error.what();
    }
  }
}

// A value outside a field's choices (edited by hand, or written by another
// program) takes a new session's value, with the line named; the values
// inside them, the bytes above 10 of the second algorithm included, read
// back as they are.
TEST(ModelStepSection, ValuesOutsideTheirChoicesAreResetWithTheirLines) {
  SessionFixture f;
  TModelSettings& m = f.session.step4.Edited;
  m.XWRuns = 987654;  // a line to find the XW block by
  m.XWGraphMode = 3;
  m.XWStatisticsVersion = 4;
  std::vector<std::string> lines = TextLines("[Malvexa 1.7]\r\n" + WrittenSection(f));
  const int runs = LineOf(lines, "987654");
  const int graph_mode = runs - 3;
  const int version = runs + 5;
  // The two positions are fixed distances from the XWRuns line. If the layout changes, these
  // assertions stop the test before it overwrites some other setting; that is why 3 and 4 were set
  // above.
  ASSERT_EQ(lines[static_cast<std::size_t>(graph_mode - 1)], "3\r\n");
  ASSERT_EQ(lines[static_cast<std::size_t>(version - 1)], "4\r\n");

  // 7 falls in the gap between 4 and 11, and 300 is also too large for a byte, where it would wrap
  // to 44. 13 and 9 are allowed, and 0 lies below both ranges.
  struct Case {
    std::string graph_mode;
    std::string version;
    int read_mode;
    int read_version;
    std::vector<std::string> notes;
  } cases[] = {
      {"7", "300", 2, 1,
       {"Line " + std::to_string(graph_mode) +
            " gives 7 for the XW type of matrix, which is not one of 1 to 4 or 11 to 14; the value of a new "
            "session, 2, is taken.",
        "Line " + std::to_string(version) +
            " gives 300 for the XW version of statistics, which is not one of 1 to 9; the value of a new session, "
            "1, is taken."}},
      {"13", "9", 13, 9, {}},
      {"0", "0", 2, 1, {"Line " + std::to_string(graph_mode) + " gives 0", "Line " + std::to_string(version) + " gives 0"}},
  };
  for (const Case& c : cases) {
    lines[static_cast<std::size_t>(graph_mode - 1)] = c.graph_mode + "\r\n";
    lines[static_cast<std::size_t>(version - 1)] = c.version + "\r\n";
    std::string text;
    for (const std::string& line : lines) text += line;
    // A new session for each case, since the warnings are counted below and would otherwise add
    // up.
    SessionFixture g;
    g.Write("m.sns", text);
    g.session.SessionVersion = "[Malvexa 1.7]";
    g.session.step4.ReadSection(g.Path("m.sns"));
    const TModelSettings& s = g.session.step4.Applied;
    // The conversion to int makes a failure print a number, where a byte-sized field could print
    // as a character.
    EXPECT_EQ(int{s.XWGraphMode}, c.read_mode) << c.graph_mode;
    EXPECT_EQ(int{s.XWStatisticsVersion}, c.read_version) << c.version;
    // XWRuns stands between the two replaced lines, so this shows that a reset value does not
    // disturb its neighbours.
    EXPECT_EQ(s.XWRuns, 987654);
    if (c.notes.empty()) {
      EXPECT_TRUE(g.prompt.warnings.empty()) << c.graph_mode;
      continue;
    }
    // Both values are wrong in these cases, yet one warning has to carry both notes.
    ASSERT_EQ(g.prompt.warnings.size(), 1u) << c.graph_mode;
    const std::string& message = g.prompt.warnings[0];
    EXPECT_EQ(message.rfind("The session file " + g.Path("m.sns") + " is read with changes:\n", 0), 0u) << message;
    // Notes are searched for, not compared whole, so the last case can give just their beginnings.
    for (const std::string& note : c.notes) EXPECT_NE(message.find(note), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace malvexa::shell
