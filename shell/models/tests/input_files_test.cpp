/*
 * Checks the text files that the shell hands to the model programs, byte for byte against golden
 * files or by picked lines. A test fills the model settings of a small session, where ModelIndex
 * selects the model that saveinput writes for, calls a writer and reads the result back by a
 * relative name such as friends.in. The writers also leave transformed copies of the networks in
 * tmp, and the input files name those copies instead of the user's data. The last group makes
 * writers fail halfway and checks that the file already there is unchanged.
 */
#include "shell/models/input_files.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/test_support/temp_dir.h"
#include "platform/text_file.h"
#include "shell/models/tests/input_session.h"
#include "shell/session/shell_helpers.h"

namespace malvexa::shell {
namespace {

using malvexa::testing::ReadWholeFile;
using malvexa::testing::WriteWholeFile;
using testing::FileLines;
using testing::GoldenFile;
using testing::InputSession;

class InputFilesTest : public ::testing::Test {
 protected:
  // The titles must be those of networks in the session, because the writer looks them up to find
  // their files; a title it cannot find makes saveinput throw, as the failure cases at the end
  // show.
  void SetTavroData() {
    m().ModelIndex = 3;
    m().TavroDigraphs = {"wave1", "wave2", "wave3"};
    m().TavroDigraphName = "friendship";
  }
  // Returns a reference, so assignments through m() change the very settings that the writers read
  // from the session.
  TModelSettings& m() { return fixture_.model(); }
  Session& session() { return fixture_.session; }

  InputSession fixture_;
};

// ---- Tavro -----------------------------------------------------------------

TEST_F(InputFilesTest, TavroFileNamesTheCopiesOfEverySection) {
  SetTavroData();
  m().TavroDependentFiles = {"smoking"};
  m().TavroConstantFiles = {"covariates"};
  m().TavroChangingFiles = {"alcohol"};
  m().TavroDyadicCovariates = {"distance"};
  m().TavroCompositionFile = "composition";
  saveinput(session());
  EXPECT_EQ(ReadWholeFile("friends.in"), GoldenFile("tavro_covariates.in"));
}

TEST_F(InputFilesTest, TavroChangingDyadicCovariatesAreNamedAfterTheirLastPeriod) {
  for (const char* name : {"adv1", "adv2", "tru1", "tru2"}) {
    WriteWholeFile(std::string("data/") + name + ".dat", "0 1 0 0\n0 0 1 0\n0 0 0 1\n1 0 0 0\n");
    fixture_.AddNetwork(name, std::string("data/") + name + ".dat", "");
  }
  SetTavroData();
  // The list runs covariate by covariate. Three waves have two periods between them, so four
  // networks make two covariates: adv1 and adv2 belong to advice, tru1 and tru2 to trust. The
  // number of names has to agree with that.
  m().TavroChangingCovariates = {"adv1", "adv2", "tru1", "tru2"};
  m().TavroCovariateNames = {"advice", "trust"};
  saveinput(session());
  EXPECT_EQ(ReadWholeFile("friends.in"), GoldenFile("tavro_changing_dyadic.in"));
}

TEST_F(InputFilesTest, TavroActorCountIsTheNumberOfRowsTheSelectionKeeps) {
  // Twenty actors, of whom the range keeps ten.
  std::string matrix;
  for (int i = 0; i < 20; ++i) {
    // Builds a ring: actor i has one tie, to actor i + 1, and the last row wraps round to column
    // 0. Values are parted by blanks and column 19 ends the line.
    for (int j = 0; j < 20; ++j) matrix += (j == (i + 1) % 20 ? "1" : "0") + std::string(j < 19 ? " " : "\n");
  }
  WriteWholeFile("data/big.dat", matrix);
  InputSession& f = fixture_;
  f.session.step1.Applied.Networks = {{"big", "data/big.dat"}};
  // Transformations are matched to networks by position, so replacing the network list means
  // resizing this one to the same length. The actor files and their transformations are emptied
  // together for the same reason.
  f.session.step2.Applied.NetworkTransformations.assign(1, TTransformation{});
  f.session.step1.Applied.Actorfiles.clear();
  f.session.step2.Applied.AttributeTransformations.clear();
  f.session.step1.Applied.ActorCount = 20;
  f.SelectRange("1-5,11-15");
  m().ModelIndex = 3;
  m().TavroDigraphs = {"big"};
  saveinput(session());
  const auto lines = FileLines("friends.in");
  ASSERT_GE(lines.size(), 3u);
  // The range keeps 5 + 5 = 10 of the 20 actors. A count taken from the original file would give
  // 20 and no longer fit the copy that the program reads.
  EXPECT_EQ(lines[2], "10 [number of actors]");
  EXPECT_EQ(FileLines("tmp/~big.dat").size(), 10u);
}

TEST_F(InputFilesTest, TavroActorCountCountsEveryLineOfTheFirstCopy) {
  // Empty lines at the end of the file are no rows: the copy, the count of
  // the selection and the basic information agree.
  WriteWholeFile("data/w1.dat", "0 1 2 0\n1 0 0 2\n0 0 0 1\n2 1 0 0\n\n \r\n");
  SetTavroData();
  saveinput(session());
  // Four rows hold values; the empty line and the line with only a blank and a CR are not counted.
  // A count of 5 or 6 would make the program expect actors that the copy lacks.
  ASSERT_EQ(session().SelectedActorCount, 4);
  EXPECT_EQ(FileLines("tmp/~w1.dat").size(), 4u);
  EXPECT_EQ(FileLines("friends.in")[2], "4 [number of actors]");
  // Without a network the selection's count stands.
  m().TavroDigraphs.clear();
  // With no digraph there is no first copy to count, so the number has to come from the selection.
  saveinput(session());
  EXPECT_EQ(FileLines("friends.in")[2], "4 [number of actors]");
}

TEST_F(InputFilesTest, TavroFileReplacesAnInputFileOfAnyLetterCase) {
  // Where letter case matters in file names, writing plain friends.in would leave two input files
  // side by side. The writer has to find the existing name and reuse it, which the last two checks
  // confirm.
  WriteWholeFile("friends.IN", "old");
  SetTavroData();
  saveinput(session());
  EXPECT_EQ(ReadWholeFile("friends.IN").substr(0, 4), "@1[g");
  EXPECT_FALSE(std::filesystem::exists("friends.in"));
}

// ---- Tuskel ----------------------------------------------------------------

TEST_F(InputFilesTest, TuskelMaximumLikelihoodWritesItsThreeSettings) {
  m().ModelIndex = 4;
  m().TuskelNetwork = "wave3";
  m().TuskelDirected = true;
  m().TuskelMaxLevels = 3;
  m().TuskelLabelsFile = "labels.txt";
  m().TuskelSequences = 5;
  m().TuskelProbability = 1;
  m().TuskelUltrametrics = 2;
  m().TuskelIterations = 5000;
  m().TuskelTemperature = 1.5;
  // Codes chosen on the Transformation page for another network do not
  // count: the file carries the chosen network's own.
  session().step2.Edited = session().step2.Applied;
  // The codes sit in the Edited copy, on the first network, while wave3 is the one chosen. A
  // writer that took them from the page instead of from wave3's applied transformation would not
  // match the golden file.
  session().step2.Edited.NetworkTransformations[0].Missings = "1 2";
  session().step2.SelectedNetworkRows = {1};
  saveinput(session());
  EXPECT_EQ(ReadWholeFile("friends.in"), GoldenFile("tuskel_likelihood.in"));
  // Writing the file must leave the user's setting as it was.
  EXPECT_TRUE(m().TuskelDirected);
}

TEST_F(InputFilesTest, TuskelBayesianWithoutInitialChoiceWritesNoInitialLine) {
  m().ModelIndex = 4;
  m().TuskelNetwork = "distance";
  m().TuskelProbability = 2;
  m().TuskelMle = false;
  m().TuskelBayes = true;
  // With all three choices off, the line for the initial ultrametric is left out altogether, not
  // written empty, so the lines after it move up by one.
  m().TuskelInitHcs = m().TuskelInitMle = m().TuskelInitRandom = false;
  m().TuskelUseOrder = true;
  m().TuskelBurnIn = 2000;
  m().TuskelChainLength = 3000;
  m().TuskelHeat = false;
  saveinput(session());
  EXPECT_EQ(ReadWholeFile("friends.in"), GoldenFile("tuskel_bayes.in"));
}

TEST_F(InputFilesTest, TuskelBayesianInitialUltrametricIsTheFirstChoiceSet) {
  struct Case {
    bool hcs, mle, random;
    const char* line;
  };
  // The choices are tried in the order hcs, mle, random. With all three set the line is h; without
  // hcs it is m, although random is set too; r needs the other two off.
  const Case cases[] = {{true, true, true, "h"}, {false, true, true, "m"}, {false, false, true, "r"}};
  m().ModelIndex = 4;
  m().TuskelNetwork = "wave1";
  m().TuskelBayes = true;
  for (const Case& c : cases) {
    m().TuskelInitHcs = c.hcs;
    m().TuskelInitMle = c.mle;
    m().TuskelInitRandom = c.random;
    saveinput(session());
    const auto lines = FileLines("friends.in");
    // The count includes the line for the initial choice, here at index 7. The assertion stops the
    // test before the fixed indices below could run past the end of a shorter file.
    ASSERT_EQ(lines.size(), 17u) << c.line;
    EXPECT_EQ(lines[6], "b");
    EXPECT_EQ(lines[7], c.line);
    EXPECT_EQ(lines[13], "n");  // not directed
    EXPECT_EQ(lines[14], "y");
    EXPECT_EQ(lines[15], "5");
  }
}

// ---- Q7 --------------------------------------------------------------------

void SetQ7Groups(TModelSettings& m) {
  m.ModelIndex = 1;
  m.Q7GroupCount = 2;
  m.Q7ExtraAttributeFile = "school";
  m.Q7Groups.assign(2, TQ7Group{});
  m.Q7Groups[0].Digraphs = {"wave1", "wave2"};
  m.Q7Groups[0].Covariates = {"distance"};
  m.Q7Groups[0].AttributeFiles = {"covariates"};
  m.Q7Groups[1].Digraphs = {"wave3"};
}

TEST_F(InputFilesTest, Q7FileWritesEachGroupWithTheAllGroupsAttributes) {
  SetQ7Groups(m());
  saveinput(session());
  EXPECT_EQ(ReadWholeFile("friends.in"), GoldenFile("q7_two_groups.in"));
}

TEST_F(InputFilesTest, Q7GroupLineCountsTheColumnsTheSelectionKeeps) {
  // Twenty actors, of whom the range keeps ten: q7 reads the copy, whose
  // rows have ten columns.
  std::string matrix;
  for (int i = 0; i < 20; ++i) {
    for (int j = 0; j < 20; ++j) matrix += (j == (i + 1) % 20 ? "1" : "0") + std::string(j < 19 ? " " : "\n");
  }
  WriteWholeFile("data/big.dat", matrix);
  InputSession& f = fixture_;
  f.session.step1.Applied.Networks = {{"big", "data/big.dat"}};
  f.session.step2.Applied.NetworkTransformations.assign(1, TTransformation{});
  f.session.step1.Applied.Actorfiles.clear();
  f.session.step2.Applied.AttributeTransformations.clear();
  f.session.step1.Applied.ActorCount = 20;
  f.SelectRange("1-5,11-15");
  m().ModelIndex = 1;
  m().Q7GroupCount = 1;
  m().Q7Groups.assign(1, TQ7Group{});
  m().Q7Groups[0].Digraphs = {"big"};
  saveinput(session());
  const auto lines = FileLines("friends.in");
  ASSERT_GE(lines.size(), 1u);
  // The line starts with the 5 + 5 = 10 columns of the copy, not the 20 of data/big.dat. Q7 would
  // misread the copy if the two numbers differed.
  EXPECT_EQ(lines[0], "10 0 0 1");
}

// Builds one row of the design table from four parallel lists. The lists must have at least five
// entries, since the loop indexes them unchecked; Position counts from 1 while the array counts
// from 0.
tCovRow Row(std::vector<int> selected, std::vector<int> kinds, std::vector<std::string> values,
            std::vector<std::string> combinations) {
  tCovRow row;
  for (int p = 0; p < 5; ++p) {
    row[p].Position = p + 1;
    row[p].Selected = selected[p];
    row[p].Kind = kinds[p];
    row[p].Value = values[p];
    row[p].Combinations = combinations[p];
  }
  return row;
}

class Q7DesignTest : public InputFilesTest {
 protected:
  // Sets up a full design for the first group. Q7Covariates needs as many rows as CovariateRows
  // says, in the order of the names listed there, so wave1, the first digraph, is the fifth row.
  // Method 10 is above the limit of 8 from which that row is written; the tests below change one
  // setting at a time.
  void SetUp() override {
    SetQ7Groups(m());
    m().Q7Groups[0].CovariateRows = 6;  // age, sex, distance, grade, wave1, wave2
    m().Q7Covariates = {
        Row({1, 1, 0, 0, 0}, {0, 2, 0, 0, 0}, {"0", "1.5", "0", "0", "0"}, {"", "", "", "", ""}),
        Row({0, 0, 0, 0, 0}, {0, 0, 6, 0, 0}, {"0", "0", "0", "0", "0"}, {"", "", "12", "", ""}),
        Row({0, 0, 1, 0, 1}, {0, 0, 3, 0, 0}, {"0", "0", "0", "0", "0"}, {"", "", "", "", ""}),
        Row({0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {"0", "0", "0", "0", "0"}, {"", "", "", "", ""}),
        Row({0, 0, 2, 0, 0}, {0, 0, 4, 0, 4}, {"0", "0", "2", "0", "2"}, {"", "", "", "", ""}),
        Row({0, 0, 2, 0, 0}, {0, 0, 4, 0, 16}, {"0", "0", "1", "0", "0"}, {"", "", "", "", "12"}),
    };
    m().Q7Method = 10;
    m().Q7Interval = 3;
    m().Q7SecondInterval = 5;
    m().Q7DesignFlag = 1;
  }
};

TEST_F(Q7DesignTest, DesignFileWritesTheFirstDigraphRowFirstAndEveryRowOnce) {
  // The fifth table row, wave1, moves to the front of the rows in the file and must not turn up a
  // second time in its old place.
  q7WriteDesFile(session());
  EXPECT_EQ(ReadWholeFile("friends.des"), GoldenFile("q7_design.des"));
}

TEST_F(Q7DesignTest, BelowMethodEightTheFirstDigraphRowIsLeftOut) {
  m().Q7Method = 7;
  q7WriteDesFile(session());
  WriteWholeFile("golden.des", GoldenFile("q7_design.des"));
  std::vector<std::string> golden = FileLines("golden.des");
  golden[0] = "7";
  golden.erase(golden.begin() + 1);
  EXPECT_EQ(FileLines("friends.des"), golden);
}

TEST_F(Q7DesignTest, ATableShorterThanItsRowsIsRefusedAndTheOldFileStays) {
  WriteWholeFile("friends.des", "old design");
  // Five rows remain where CovariateRows still says six. The writer must refuse before it touches
  // friends.des, since a design with a row short would shift the rows after it.
  m().Q7Covariates.pop_back();
  EXPECT_THROW(q7WriteDesFile(session()), ShellError);
  EXPECT_EQ(ReadWholeFile("friends.des"), "old design");
}

// ---- XW --------------------------------------------------------------------

TEST_F(InputFilesTest, XWFilesFollowGraphModeAndMethod) {
  // Blanks, a double blank, a tab and CR LF all occur here, so the values have to be split on any
  // white space: the first line holds five numbers, the second three.
  WriteWholeFile("data/degrees.txt", "3 2 1 2\t1\r\n2 2  2\r\n");
  struct Case {
    const char* golden;
    void (*set)(TModelSettings&);
  };
  const Case cases[] = {
      {"xw_two_rows.in",
       [](TModelSettings& m) {
         m.XWRows = 2;  // two lines: the sizes are read from the file
         // This width disagrees with the data. With XWRows at 2 the sizes come from the two lines
         // of the file, five values and three, so 99 must have no effect.
         m.XWColumns = 99;
         m.XWDataFile = "data/degrees.txt";
         m.XWGraphMode = 1;
         m.XWMatrixData = 0;
         m.XWRuns = 500;
       }},
      {"xw_mutuals.in",
       [](TModelSettings& m) {
         m.XWRows = m.XWColumns = 4;
         m.XWDataFile = "data/w1.dat";
         m.XWDataFromSession = true;
         m.XWGraphMode = 2;
         m.XWWriteMatrices = true;
         m.XWConnected = true;
         m.XWPrescribeMutuals = true;
         m.XWMutuals = 3;
         m.XWStatisticsVersion = 11;
         m.XWCombinations = 2;
         m.XWWeightsFromFile = true;
         m.XWWeightFile = "weights.txt";
       }},
      {"xw_structural_zeros_enumerate.in",
       [](TModelSettings& m) {
         m.XWRows = m.XWColumns = 4;
         m.XWDataFile = "data/w1.dat";
         m.XWGraphMode = 4;
         m.XWStructzeroFile = "data/w2.dat";
         m.XWStructzeroFromSession = true;
         m.XWStatisticsVersion = 2;
         // This case and the next share their data and structural zeros. Here the graphs are
         // enumerated; there they are simulated, so the number of runs matters.
         m.XWEnumerate = 1;
       }},
      {"xw_structural_zeros_simulate.in",
       [](TModelSettings& m) {
         m.XWRows = m.XWColumns = 4;
         m.XWDataFile = "data/w1.dat";
         m.XWGraphMode = 4;
         m.XWStructzeroFile = "data/w2.dat";
         m.XWStructzeroFromSession = true;
         m.XWStatisticsVersion = 2;
         m.XWRuns = 700;
         m.XWCombinations = 1;
       }},
  };
  for (const Case& c : cases) {
    // Starts from default settings, so that nothing set by the case before, such as XWMutuals or
    // the weight file, reaches this one. ModelIndex is lost as well and has to be set again
    // afterwards.
    m() = TModelSettings{};
    m().ModelIndex = 5;
    c.set(m());
    saveinput(session());
    EXPECT_EQ(ReadWholeFile("friends.in"), GoldenFile(c.golden)) << c.golden;
  }
}

// ---- Mopral ----------------------------------------------------------------

TEST_F(InputFilesTest, MopralIdentificationByVertices) {
  m().ModelIndex = 0;
  m().MopralNetwork = "wave1";
  m().MopralMaxClasses = 3;
  m().MopralIterationsBefore = 1000;
  m().MopralIterationsAfter = 2000;
  m().MopralGibbsSequences = 4;
  m().MopralIdentification = 1;
  m().MopralConcentration = 50;
  m().MopralSearchStart = false;
  m().MopralOverdispersedProbabilities = false;
  // The list below has three entries while the count is two, so the golden file also settles what
  // happens to an entry beyond the count.
  m().MopralVertexCount = 2;
  m().MopralVertices = {3, 7, 9};
  saveinput(session());
  EXPECT_EQ(ReadWholeFile("friends.in"), GoldenFile("mopral_vertices.in"));
}

TEST_F(InputFilesTest, MopralIdentificationByPriorProbabilitiesNamesTheFileBesideTheSession) {
  // The session lies in a folder of its own, which the name of the prior probabilities file has to
  // carry. The input file itself still goes to the current directory.
  session().SessionFile = "sessions/friends.sns";
  m().ModelIndex = 0;
  m().MopralNetwork = "wave3";
  m().MopralIdentification = 2;
  saveinput(session());
  EXPECT_EQ(ReadWholeFile("friends.in"), GoldenFile("mopral_prior.in"));
}

TEST_F(InputFilesTest, MopralMissingIndicatorIsTheTrimmedCodeOrNine) {
  // The program takes one number, so the codes count only when, once trimmed, they are a single
  // integer: " 7 " gives 7 and "-1 " gives -1. No code, two codes as in "5 9", or a text such as x
  // all fall back to 9.
  const std::pair<const char*, const char*> cases[] = {
      {"5 ", "5"}, {"5", "5"}, {" 7 ", "7"}, {"", "9"}, {"5 9", "9"}, {"x", "9"}, {"-1 ", "-1"}};
  m().ModelIndex = 0;
  m().MopralNetwork = "wave1";
  for (const auto& [missings, indicator] : cases) {
    // The codes are changed on the applied transformation of the first network, wave1, which is
    // the one Mopral uses here.
    session().step2.Applied.NetworkTransformations[0].Missings = missings;
    saveinput(session());
    const auto lines = FileLines("friends.in");
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[7], std::string(indicator) + " (missing number indicator)") << '"' << missings << '"';
  }
}

// ---- the other models ------------------------------------------------------

TEST_F(InputFilesTest, VarkelAndDrixGetAnEmptyInputFile) {
  for (int model : {2, 6}) {
    // Old text is put back for both models, so an empty result shows that the file was overwritten
    // and not just left alone.
    WriteWholeFile("friends.in", "old");
    m().ModelIndex = model;
    saveinput(session());
    EXPECT_EQ(ReadWholeFile("friends.in"), "") << model;
    EXPECT_TRUE(std::filesystem::exists("tmp/~w1.dat"));
  }
}

TEST_F(InputFilesTest, VarkelDataTurnsValuesIntoTiesAndKeepsTheFixedNetwork) {
  m().VarkelDigraphs = {"wave1", "wave2"};
  m().VarkelFixed = {"distance"};
  // Unlike the other input files, this one goes to the program directory, whatever ModelIndex
  // says; WriteVarkelData is called directly and not through saveinput.
  WriteVarkelData(session());
  EXPECT_EQ(ReadWholeFile("prog/varkel.dat"), GoldenFile("varkel.dat"));
}

TEST_F(InputFilesTest, VarkelDataTakesLinesOfAnyLength) {
  const int n = 150;  // a row of 150 values is longer than 255 characters
  std::string matrix;
  for (int i = 0; i < n; ++i) {
    // Puts 2 in columns 0, 3, 6 and so on, and 0 elsewhere and on the diagonal. A row is 150
    // digits and 149 blanks, 299 characters.
    for (int j = 0; j < n; ++j) matrix += std::string(j == i ? "0" : j % 3 == 0 ? "2" : "0") + (j + 1 < n ? " " : "\n");
  }
  WriteWholeFile("data/long.dat", matrix);
  session().step1.Applied.Networks = {{"long", "data/long.dat"}};
  session().step2.Applied.NetworkTransformations.assign(1, TTransformation{});
  session().step1.Applied.Actorfiles.clear();
  session().step2.Applied.AttributeTransformations.clear();
  session().step1.Applied.ActorCount = n;
  m().VarkelDigraphs = {"long"};
  WriteVarkelData(session());
  const auto lines = FileLines("prog/varkel.dat");
  ASSERT_EQ(lines.size(), 2u + n);
  EXPECT_EQ(lines[1], "150 1");
  // Looks at rows 0, 37, 74, 111 and 148. A 2 has become a 1, so row 0 starts 0 0 0 1 and row 37
  // starts 1 0 0 1. In rows 0 and 111 the diagonal falls on a multiple of 3 and still has to be 0.
  for (int i = 0; i < n; i += 37) {
    std::string expected;
    for (int j = 0; j < n; ++j) expected += std::string(j != i && j % 3 == 0 ? "1" : "0") + (j + 1 < n ? " " : "");
    EXPECT_EQ(lines[2 + i], expected) << "row " << i + 1;
  }
}

// ---- Examine ---------------------------------------------------------------

TEST_F(InputFilesTest, ExamineTaskOfATavroSessionListsItsNetworks) {
  SetTavroData();
  session().StepPage = 4;
  saveInputExamine(session(), "friends");
  EXPECT_EQ(ReadWholeFile("Examine.in"), GoldenFile("examine_tavro.in"));
}

TEST_F(InputFilesTest, PajekExportNamesEveryNetworkUnderTheExportName) {
  SetTavroData();
  session().StepPage = 2;
  fixture_.SelectRange("1-3");
  // The chosen name is passed in place of the project name. All the session's networks are listed,
  // not only the three waves of the Tavro model, and the selection of three actors applies to
  // them.
  saveInputExamine(session(), "exports/out.net", ExportKind::kPajek);
  EXPECT_EQ(ReadWholeFile("Examine.in"), GoldenFile("examine_pajek.in"));
}

TEST_F(InputFilesTest, ExamineTaskEndsWithTheModelsData) {
  struct Case {
    int model;
    std::vector<std::string> tail;
  };
  // The data of three models are set once, before the loop; only ModelIndex changes between the
  // cases, so a tail must come from the current model alone. Its parts are the model's name, the
  // number of files and their copies.
  m().Q7Groups[0].Digraphs = {"wave2"};
  m().XWDataFile = "data/w1.dat";
  m().XWDataFromSession = true;
  m().MopralNetwork = "wave3";
  const Case cases[] = {{1, {"Q7", "1", "tmp/~w2.dat"}},
                        {5, {"XW", "1", "tmp/~w1.dat"}},
                        {0, {"MOPRAL", "1", "tmp/~w3.dat"}},
                        {2, {"VARKEL"}},
                        {4, {"TUSKEL"}},
                        {6, {"DRIX"}}};
  for (const Case& c : cases) {
    m().ModelIndex = c.model;
    saveInputExamine(session(), "friends");
    const auto lines = FileLines("Examine.in");
    ASSERT_GE(lines.size(), c.tail.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - c.tail.size(), lines.end()), c.tail) << c.model;
    // The part before the tail is the same 37 lines for all these models, so the Q7 task has 40
    // lines and the Varkel task 38.
    EXPECT_EQ(lines.size(), 37u + c.tail.size()) << c.model;
  }
  m().ModelIndex = 1;
  m().Q7Groups[0].Digraphs.clear();
  saveInputExamine(session(), "friends");
  // Without a digraph the count is written as 0 and no file name follows it.
  EXPECT_EQ(FileLines("Examine.in").back(), "0");
}

// ---- failures --------------------------------------------------------------

TEST_F(InputFilesTest, AFailingWriterLeavesTheOldFileWhole) {
  // prepare spoils one thing in a sound session and write makes the call that must fail. Lambdas
  // without captures convert to these plain function pointers.
  struct Case {
    const char* what;
    const char* file;
    void (*prepare)(Session&);
    void (*write)(Session&);
  };
  const Case cases[] = {
      {"a network title the data step no longer has", "friends.in",
       [](Session& s) {
         s.step4.Applied.ModelIndex = 3;
         // The unknown title comes second, so the first network has been looked up before the
         // failure; a writer that wrote straight into friends.in would already have spoiled it.
         s.step4.Applied.TavroDigraphs = {"wave1", "gone"};
       },
       [](Session& s) { saveinput(s); }},
      {"a changing dyadic covariate without its name", "friends.in",
       [](Session& s) {
         s.step4.Applied.ModelIndex = 3;
         s.step4.Applied.TavroDigraphs = {"wave1", "wave2"};
         s.step4.Applied.TavroChangingCovariates = {"distance", "wave3"};
         // Two waves have one period, so the two networks are two covariates and need two names.
         // Only one is given.
         s.step4.Applied.TavroCovariateNames = {"only one"};
       },
       [](Session& s) { saveinput(s); }},
      {"a Tuskel network that is not chosen", "friends.in",
       [](Session& s) { s.step4.Applied.ModelIndex = 4; }, [](Session& s) { saveinput(s); }},
      {"a value that is no integer in a Varkel network", "prog/varkel.dat",
       [](Session& s) {
         s.step4.Applied.VarkelDigraphs = {"wave1", "distance"};
       },
       [](Session& s) { WriteVarkelData(s); }},
      {"a missing XW data file", "friends.in",
       [](Session& s) {
         s.step4.Applied.ModelIndex = 5;
         s.step4.Applied.XWRows = 2;
         // With two rows the sizes must be read from the data file, which does not exist, so the
         // failure comes from reading and not from the settings.
         s.step4.Applied.XWDataFile = "data/none.txt";
       },
       [](Session& s) { saveinput(s); }},
  };
  for (const Case& c : cases) {
    // A new session for each case keeps the settings spoiled by one from making the next fail for
    // the wrong reason.
    InputSession fresh;
    WriteWholeFile(c.file, "old and whole");
    c.prepare(fresh.session);
    // The kind of exception differs with the cause and is left open; what counts is that the call
    // fails and the old text survives.
    EXPECT_ANY_THROW(c.write(fresh.session)) << c.what;
    EXPECT_EQ(ReadWholeFile(c.file), "old and whole") << c.what;
  }
}

TEST(InputFilesNamesTest, OutputFileIsTheProjectNameWithOut) {
  Directories dirs;
  testing::ScriptedPrompt prompt;
  Session session(dirs, prompt);
  session.SessionFile = "/home/user/studies/friends.2024.sns";
  // The folder is dropped and the name is cut at its first dot, not its last: friends.2024.sns
  // gives friends, so the result is not friends.2024.out.
  EXPECT_EQ(saveoutput(session), "friends.out");
}

}  // namespace
}  // namespace malvexa::shell
