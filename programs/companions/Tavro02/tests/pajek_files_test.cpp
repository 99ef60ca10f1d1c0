/*
 * Builds small projects by hand in the global data arrays, has their networks written as Pajek
 * files, and compares the files and the log with literal text. MakeProject allocates the arrays,
 * the test then sets ties, missing flags or covariates, and Write produces the files and hands
 * back the log. Layout, counts and line ends are thus checked together, since a changed blank
 * shows up as a difference. The last test works differently: it lets writing fail half way and
 * looks at what is left on disk.
 */
#include "programs/companions/Tavro02/pajek_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/project/project_attach.h"
#include "platform/test_support/limited_child.h"
#include "platform/test_support/temp_dir.h"
#include "platform/test_support/text_lines.h"

namespace malvexa {
namespace {

namespace fs = std::filesystem;
using testing::JoinLines;
using testing::ReadWholeFile;

class PajekFilesTest : public ::testing::Test {
 protected:
  // The arrays are global and outlive the fixture object, so without the reset a test would start
  // with the ties of the one before.
  void TearDown() override {
    DataArrays.reset();
    ProjectGlobals.reset();
  }
  // Numbers of covariates have to be in spec_ before this call, because the allocation takes
  // ChangingVariables from it.
  void MakeProject(int n, int M) {
    spec_.ProjectName = "p";
    spec_.NumberOfActors = n;
    spec_.NumberOfWaves = M;
    AllocateProjectData(spec_, n, spec_.ChangingVariables, 0, M);
  }
  // Writes the files; returns what the log received.
  std::string Write() {
    TextFile log("p.log");
    log.Rewrite();
    WritePajekFiles(spec_, log);
    // The log is closed before it is read back, so that the returned text is whole. When
    // WritePajekFiles throws, this line is not reached and the exception goes on to the caller,
    // which the test of failed writes relies on.
    log.Close();
    return ReadWholeFile("p.log");
  }

  testing::TempDir dir_;
  ModelSpecification spec_;
};

TEST_F(PajekFilesTest, OneObservationGivesOneFileAndNoSummedNetwork) {
  MakeProject(3, 1);
  SetObservedTie(3, 1, 1, true);
  EXPECT_EQ(Write(), JoinLines({"Write data to 1 Pajek .net file:", "File p01.net .", ""}));
  EXPECT_EQ(ReadWholeFile("p01.net"), JoinLines({"*Vertices     3", "  1   \"1\" ", "  2   \"2\" ", "  3   \"3\" ",
                                             "*Arcs ", "  3   1   1", ""}));
  // A sum over one wave would only repeat p01.net, so neither the summed network nor the matrix is
  // written.
  EXPECT_FALSE(fs::exists("p00.net"));
  EXPECT_FALSE(fs::exists("p.sum"));
}

TEST_F(PajekFilesTest, ATieValueOnAMissingPairIsNoTie) {
  MakeProject(3, 2);
  for (int w = 1; w <= 2; ++w) {
    SetObservedTie(1, 2, w, true);
    SetObservedTie(3, 1, w, true);
  }
  // Only wave 2 of 3 -> 1 is flagged, after its tie was set. So 1 -> 2 sums to 2 and 3 -> 1 to 1.
  SetTieMissing(3, 1, 2, true);
  Write();
  EXPECT_EQ(ReadWholeFile("p02.net"),
            JoinLines({"*Vertices     3", "  1   \"1\" ", "  2   \"2\" ", "  3   \"3\" ", "*Arcs ", "  1   2   1", ""}));
  // Rows are senders and columns receivers: the 2 in row 1, column 2 is the tie 1 -> 2.
  EXPECT_EQ(ReadWholeFile("p.sum"), JoinLines({" 0 2 0", " 0 0 0", " 1 0 0"}));
  EXPECT_NE(ReadWholeFile("p00.net").find("*Arcs \r\n  1   2   2\r\n  3   1   1\r\n"), std::string::npos);
}

TEST_F(PajekFilesTest, TwelveObservationsNameTheirFilesWithTwoDigitsAndSumInTwoColumns) {
  MakeProject(2, 12);
  for (int w = 1; w <= 12; ++w) SetObservedTie(1, 2, w, true);
  SetObservedTie(2, 1, 5, true);
  const std::string log = Write();
  EXPECT_EQ(log.substr(0, log.find("\r\n")), "Write data to 12 Pajek .net files:");
  for (const char* name : {"p01.net", "p09.net", "p10.net", "p12.net", "p00.net"}) {
    EXPECT_TRUE(fs::exists(name)) << name;
    EXPECT_NE(log.find(std::string("File ") + name + " .\r\n"), std::string::npos) << name;
  }
  EXPECT_NE(log.find("File p12.net .\r\nWrite summed data to Pajek .net file.\r\nFile p00.net .\r\n\r\n"),
            std::string::npos)
      << log;
  // The sum 12 needs two digits, so each cell is two wide after its blank, where smaller sums
  // elsewhere take one.
  EXPECT_EQ(ReadWholeFile("p.sum"), JoinLines({"  0 12", "  1  0"}));
  EXPECT_EQ(ReadWholeFile("p00.net"),
            JoinLines({"*Vertices     2", "  1   \"1\" ", "  2   \"2\" ", "*Arcs ", "  1   2  12", "  2   1   1", ""}));
  EXPECT_EQ(ReadWholeFile("p05.net"),
            JoinLines({"*Vertices     2", "  1   \"1\" ", "  2   \"2\" ", "*Arcs ", "  1   2   1", "  2   1   1", ""}));
}

TEST_F(PajekFilesTest, SymmetricNetworkListsEachEdgeOnceWithTheSmallerVertexFirst) {
  MakeProject(3, 2);
  for (int w = 1; w <= 2; ++w) {
    // A call sets one direction only, so an edge needs two calls.
    SetObservedTie(1, 3, w, true);
    SetObservedTie(3, 1, w, true);
  }
  SetObservedTie(2, 3, 2, true);
  SetObservedTie(3, 2, 2, true);
  spec_.Symmetric = true;
  Write();
  EXPECT_EQ(ReadWholeFile("p02.net"), JoinLines({"*Vertices     3", "  1   \"1\" ", "  2   \"2\" ", "  3   \"3\" ",
                                             "*Edges ", "  1   3   1", "  2   3   1", ""}));
  // The matrix stays full for a symmetric network: edge 1-3 stands in row 1 and again in row 3,
  // though the edge list names it once.
  EXPECT_EQ(ReadWholeFile("p.sum"), JoinLines({" 0 0 2", " 0 0 1", " 2 1 0"}));
  const std::string summed = ReadWholeFile("p00.net");
  EXPECT_NE(summed.find("*Edges \r\n  1   3   2\r\n  2   3   1\r\n\r\n"), std::string::npos) << summed;
}

TEST_F(PajekFilesTest, VertexNumbersKeepTheirLabelsInOneColumn) {
  MakeProject(100, 1);
  Write();
  const std::string text = ReadWholeFile("p01.net");
  // Number, padding and label take nine characters together, so the closing quotes line up: 3 + 3
  // + 3 for vertex 7, 3 + 2 + 4 for 10 and 3 + 1 + 5 for 100.
  for (const char* line : {"  7   \"7\" ", " 10  \"10\" ", " 99  \"99\" ", "100 \"100\" "}) {
    EXPECT_NE(text.find(std::string("\r\n") + line + "\r\n"), std::string::npos) << line;
  }
  EXPECT_EQ(text.substr(0, 17), "*Vertices   100\r\n");
}

TEST_F(PajekFilesTest, EveryObservationCarriesItsOwnBehaviourValues) {
  // One constant covariate, one behaviour variable and one changing
  // covariate; three observations.
  spec_.ConstantCovariates = 1;
  // The behaviour variable comes first among the two changing variables and has a value per
  // observation; the covariate after it has one per period, and three observations make two
  // periods.
  spec_.ChangingVariables = 2;
  spec_.BehaviorVariables = 1;
  MakeProject(1, 3);
  DataArrays.ConstCovars(1, 1) = -1.5;
  for (int w = 1; w <= 3; ++w) DataArrays.ChangingCovars(1, 1, w) = 10 * w;
  for (int period = 1; period <= 2; ++period) DataArrays.ChangingCovars(1, 2, period) = 0.25 * period;
  Write();
  EXPECT_NE(ReadWholeFile("p01.net").find("  1   \"1\"  -1.5000  10.0000   0.2500 \r\n"), std::string::npos);
  EXPECT_NE(ReadWholeFile("p02.net").find("  1   \"1\"  -1.5000  20.0000   0.5000 \r\n"), std::string::npos);
  // No period starts at the last observation, so it repeats the covariate of period 2: 0.25 * 2 =
  // 0.5.
  EXPECT_NE(ReadWholeFile("p03.net").find("  1   \"1\"  -1.5000  30.0000   0.5000 \r\n"), std::string::npos)
      << ReadWholeFile("p03.net");
  // The summed network belongs to no single observation and carries the constant covariate alone.
  EXPECT_NE(ReadWholeFile("p00.net").find("  1   \"1\"  -1.5000 \r\n"), std::string::npos);
}

// A file that cannot be written whole (a full disk, here a file size limit
// in a child process) leaves the one it was to replace as it was: each file
// is found old or new, never cut. The summed matrix is larger than each
// wave's file and fails alone; a small limit fails at the first wave's file.
TEST_F(PajekFilesTest, AFailedWriteLeavesEachFileOldOrNewNeverCut) {
  const std::vector<std::string> names = {"p01.net", "p02.net", "p00.net", "p.sum"};
  const auto contents = [&names] {
    std::vector<std::string> texts;
    for (const std::string& name : names) texts.push_back(ReadWholeFile(name));
    return texts;
  };
  MakeProject(30, 2);
  SetObservedTie(1, 2, 1, true);
  Write();
  const std::vector<std::string> before = contents();
  SetObservedTie(2, 1, 2, true);
  Write();
  const std::vector<std::string> after = contents();
  // With 30 actors a network file takes about 400 bytes and the matrix 30 rows of 62, or 1860. A
  // limit of 1000 therefore stops the matrix only, and 200 stops the first file already. The
  // indices follow the order of names.
  ASSERT_LT(before[1].size(), 1000u);
  ASSERT_GT(before[3].size(), 1000u);
  ASSERT_NE(before[3], after[3]);
  for (const rlim_t limit : {rlim_t{1000}, rlim_t{200}}) {
    // Each limit starts from the old files, as the run under the first limit may have replaced
    // some of them.
    for (std::size_t k = 0; k < names.size(); ++k) testing::WriteWholeFile(names[k], before[k]);
    const int code = testing::ExitCodeUnderLimit(RLIMIT_FSIZE, limit, [this] {
      try {
        Write();
        return 1;
      } catch (const platform::IoError&) {
        return 0;
      } catch (...) {
        return 2;
      }
    });
    EXPECT_EQ(code, 0) << "limit " << limit << " (1: no failure; 2: another exception)";
    for (std::size_t k = 0; k < names.size(); ++k) {
      const std::string text = ReadWholeFile(names[k]);
      EXPECT_TRUE(text == before[k] || text == after[k]) << names[k] << " cut at limit " << limit;
    }
    // The matrix fits under neither limit, so here only the old text will do.
    EXPECT_EQ(ReadWholeFile("p.sum"), before[3]) << "limit " << limit;
    // Nothing else may remain in the directory either, such as a half-written file under another
    // name.
    for (const auto& entry : fs::directory_iterator(".")) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "p.log" || std::find(names.begin(), names.end(), name) != names.end())
          << "left behind: " << name;
    }
  }
}

}  // namespace
}  // namespace malvexa
