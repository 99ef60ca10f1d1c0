// The model step's section in every layout the session file has had.
#include <gtest/gtest.h>

#include "shell/session/session.h"
#include "shell/session/shell_helpers.h"
#include "shell/session/tests/session_test_support.h"

namespace malvexa::shell {
namespace {

using testing::SessionFixture;

std::string Fixture(const std::string& name) {
  return std::string(MALVEXA_SOURCE_DIR) + "/shell/session/tests/fixtures/" + name;
}

// Every fixture holds the same values; the blocks that a version lacks keep
// the defaults.
TEST(ModelStepSection, EveryEarlierVersion) {
  struct Case {
    const char* file;
    bool q7;      // the 1.6 layout of the dyadic model's block
    bool tuskel;
    bool min_levels;
    bool varkel;
  };
  const Case cases[] = {
      {"v10.sns", false, false, false, false}, {"v11.sns", false, false, false, false},
      {"v12.sns", false, false, false, false}, {"v13.sns", false, false, false, false},
      {"v14.sns", false, true, false, false},  {"v15.sns", false, true, true, true},
      {"v16.sns", true, true, true, true},     {"unknown.sns", false, true, true, true},
  };
  const TModelSettings defaults;
  for (const Case& c : cases) {
    SessionFixture f;
    f.session.ReadSession(Fixture(c.file));
    const TModelSettings& s = f.session.step4.Applied;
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
      ASSERT_EQ(s.Q7Groups.size(), 1u);
      EXPECT_TRUE(s.Q7Groups[0].Digraphs.empty());
      EXPECT_EQ(s.Q7Groups[0].Covariates, TitleList{"w2"});
      EXPECT_EQ(s.Q7Groups[0].AttributeFiles, TitleList{"F"});
      EXPECT_EQ(s.Q7Iterations, 300);
      EXPECT_EQ(s.Q7Convergence, "0.001");
      EXPECT_EQ(s.Q7Method, 3);
      EXPECT_EQ(s.Q7BurnIn, 5000);
      EXPECT_EQ(s.Q7DesignFlag, 1);
      EXPECT_EQ(s.Q7SampleSize, defaults.Q7SampleSize);
      EXPECT_EQ(s.Q7SecondInterval, defaults.Q7SecondInterval);
    } else {
      EXPECT_EQ(s.Q7Iterations, defaults.Q7Iterations);
      EXPECT_EQ(s.Q7Method, defaults.Q7Method);
    }
    if (c.tuskel) {
      EXPECT_EQ(s.TuskelNetwork, "w2");
      EXPECT_TRUE(s.TuskelDirected);  // stored as "true"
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
      EXPECT_EQ(s.VarkelAssociationCutoff, 0.05);
      EXPECT_EQ(s.VarkelMcNemarCutoff, 0.2);
      EXPECT_EQ(s.VarkelMinKappa, -2);
    } else {
      EXPECT_TRUE(s.VarkelDigraphs.empty());
      EXPECT_EQ(s.VarkelSampleSize, defaults.VarkelSampleSize);
    }
    EXPECT_EQ(f.session.step4.Edited, s);
    EXPECT_EQ(f.session.tree.model.text, "Model (TUSKEL)");
  }
}

// Writes the section of one model step into a file of its own, with a header.
std::string WrittenSection(SessionFixture& f) {
  f.Write("m.sns", "");
  f.session.step4.WriteSection(f.Path("m.sns"));
  return f.Read("m.sns");
}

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
  const Case cases[] = {{0, 0}, {1, 4}, {2, 0}};
  SessionFixture base;
  const std::size_t without = LineCount(WrittenSection(base));
  for (const Case& c : cases) {
    SessionFixture f;
    f.session.step4.Edited.MopralIdentification = c.identification;
    f.session.step4.Edited.MopralVertexCount = 3;
    f.session.step4.Edited.MopralVertices = {5, 6, 7};
    const std::string text = WrittenSection(f);
    EXPECT_EQ(LineCount(text), without + c.extra_lines);

    SessionFixture g;
    g.Write("m.sns", "[Malvexa 1.7]\r\n" + text);
    g.session.SessionVersion = "[Malvexa 1.7]";
    g.session.step4.ReadSection(g.Path("m.sns"));
    EXPECT_EQ(g.session.step4.Applied.MopralIdentification, c.identification);
    EXPECT_EQ(g.session.step4.Applied.MopralVertexCount, c.identification == 1 ? 3 : 0);
  }
}

TEST(ModelStepSection, TuskelFlagsAreFalseOnlyForFALSE) {
  const char* const lines[] = {"TRUE", "true", "1", "0", "yes", "", "FALSE", "false"};
  const bool expected[] = {true, true, true, true, true, true, false, true};
  for (std::size_t k = 0; k < std::size(lines); ++k) {
    SessionFixture f;
    std::string text = WrittenSection(f);
    // Row 62, the directed flag, follows the Tuskel network line (empty here).
    const std::string written = "\r\nFALSE\r\n2\r\n2\r\n3\r\n";
    const std::size_t at = text.find(written);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, written.size(), std::string("\r\n") + lines[k] + "\r\n2\r\n2\r\n3\r\n");
    f.Write("m.sns", "[Malvexa 1.7]\r\n" + text);
    f.session.SessionVersion = "[Malvexa 1.7]";
    f.session.step4.ReadSection(f.Path("m.sns"));
    EXPECT_EQ(f.session.step4.Applied.TuskelDirected, expected[k]) << lines[k];
  }
}

TEST(ModelStepSection, CovariateValueWordsSplitAtTheDot) {
  SessionFixture f;
  TModelSettings& m = f.session.step4.Edited;
  m.Q7Groups[0].CovariateRows = 1;
  m.Q7Covariates.resize(1);
  m.Q7Covariates[0][0].Value = "0";
  m.Q7Covariates[0][0].Combinations = "1223";
  m.Q7Covariates[0][4].Value = "-2";
  const std::string text = WrittenSection(f);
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

TEST(ModelStepSection, SectionThatEndsEarlyReadsZerosAndEmptyTexts) {
  SessionFixture f;
  f.Write("m.sns", "[Malvexa 1.7]\r\n[STEP4]\r\n0\r\n1\r\nw1\r\n");
  f.session.SessionVersion = "[Malvexa 1.7]";
  f.session.step4.ReadSection(f.Path("m.sns"));
  const TModelSettings& s = f.session.step4.Applied;
  EXPECT_EQ(s.ModelIndex, 0);
  EXPECT_EQ(s.TavroDigraphs, TitleList{"w1"});
  EXPECT_EQ(s.MopralMinClasses, 0);
  EXPECT_EQ(s.XWRuns, 0);
  EXPECT_EQ(s.VarkelAssociationCutoff, 0);
  EXPECT_EQ(s.TuskelDirected, true);  // an empty line is not "FALSE"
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

// The XW fields are bytes: a stored value above 127 reads back as itself and
// is saved again unchanged.
TEST(ModelStepSection, XWByteFieldsAreUnsigned) {
  SessionFixture f;
  TModelSettings& m = f.session.step4.Edited;
  m.XWEnumerate = 200;
  m.XWGraphMode = 140;
  m.XWAlgorithm = 255;
  m.XWStatisticsVersion = 128;
  m.XWCombinations = 140;
  const std::string text = WrittenSection(f);

  SessionFixture g;
  g.Write("m.sns", "[Malvexa 1.7]\r\n" + text);
  g.session.SessionVersion = "[Malvexa 1.7]";
  g.session.step4.ReadSection(g.Path("m.sns"));
  const TModelSettings& s = g.session.step4.Applied;
  EXPECT_EQ(int{s.XWEnumerate}, 200);
  EXPECT_EQ(int{s.XWGraphMode}, 140);
  EXPECT_EQ(int{s.XWAlgorithm}, 255);
  EXPECT_EQ(int{s.XWStatisticsVersion}, 128);
  EXPECT_EQ(int{s.XWCombinations}, 140);
  EXPECT_EQ(WrittenSection(g), text);
}

}  // namespace
}  // namespace malvexa::shell
