/*
 * Checks, byte for byte and with CRLF line ends, the text written when the output and log files
 * are opened, when headings are added and when numbers are formatted. The file tests put earlier
 * contents in a temporary directory, call OpenOutputFiles, and close both files before reading
 * them back. They share a fixed clock, so the dates in the banners are constant. The text helpers
 * are checked with tables of inputs and expected strings.
 */
#include "lib/project/report_files.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/command_line.h"
#include "platform/test_support/temp_dir.h"

namespace malvexa {
namespace {

using testing::ReadWholeFile;
using testing::TempDir;
using testing::WriteWholeFile;

class ReportFilesTest : public ::testing::Test {
 protected:
  // Exact comparison of the banners needs a fixed time. The one-digit hour, minute and second show
  // the zero padding: 9, 5, 3 becomes 09:05:03.
  void SetUp() override { platform::SetFixedClock({2026, 12, 12, 9, 5, 3, 0}); }
  // The clock is global state, so without the reset later tests in the same process would also see
  // the fixed time.
  void TearDown() override { platform::ResetClock(); }
  TempDir dir_;
};

const char* const kNewOut =
    "                        ******************\r\n"
    "                              ab.out\r\n"
    "                        ******************\r\n"
    "\r\n"
    "Filename is ab.out.\r\n"
    "\r\n"
    "This file contains primary output for TAVRO project <<ab>>.\r\n"
    "File ab.log contains secondary output.\r\n"
    "\r\n"
    "Date and time: 12-12-2026 09:05:03\r\n"
    "\r\n";

// After the banner comes a level 1 heading; its leading empty line is the second of the two before
// @1.
const char* const kNewLog =
    "                        ******************\r\n"
    "                              ab.log\r\n"
    "                        ******************\r\n"
    "\r\n"
    "Filename is ab.log.\r\n"
    "\r\n"
    "This file contains a log of the activities of the TAVRO program\r\n"
    "as well as secondary output not reported in ab.out.\r\n"
    "\r\n"
    "Date and time: 12-12-2026 09:05:03\r\n"
    "\r\n"
    "\r\n"
    "@1\r\n"
    "New project initialisation.\r\n"
    "===========================\r\n"
    "\r\n"
    "File ab.out created for primary output.\r\n";

TEST_F(ReportFilesTest, NewFilesStartWithTheirBanners) {
  WriteWholeFile("ab.out", "old");
  WriteWholeFile("ab.log", "old");
  TextFile out, log;
  OpenOutputFiles(false, true, "ab", out, log);
  out.Close();
  log.Close();
  EXPECT_EQ(ReadWholeFile("ab.out"), kNewOut);
  EXPECT_EQ(ReadWholeFile("ab.log"), kNewLog);
}

TEST_F(ReportFilesTest, AppendingToBothMarksANewAnalysis) {
  WriteWholeFile("ab.out", "before\r\n");
  WriteWholeFile("ab.log", "before\r\n");
  TextFile out, log;
  OpenOutputFiles(true, true, "ab", out, log);
  out.Close();
  log.Close();
  EXPECT_EQ(ReadWholeFile("ab.out"),
            "before\r\n\r\n-----------------------------------\r\nNew analysis started.\r\n"
            "Date and time: 12-12-2026 09:05:03\r\nNew results follow.\r\n"
            "-----------------------------------\r\n\r\n");
  EXPECT_EQ(ReadWholeFile("ab.log"),
            "before\r\n\r\n@1\r\nAttach output files.\r\n====================\r\n\r\n"
            "Output is appended to file ab.out.\r\n");
}

TEST_F(ReportFilesTest, AppendingWithoutNewAnalysisAddsOnlyAnEmptyLine) {
  WriteWholeFile("ab.out", "before\r\n");
  WriteWholeFile("ab.log", "before\r\n");
  TextFile out, log;
  OpenOutputFiles(true, false, "ab", out, log);
  out.Close();
  log.Close();
  EXPECT_EQ(ReadWholeFile("ab.out"), "before\r\n\r\n");
}

// The choice is made per file: the absent output gets a fresh banner although appending was asked
// for, while the log keeps its old text and reports the output as created, not appended.
TEST_F(ReportFilesTest, LogPresentOutputAbsent) {
  WriteWholeFile("ab.log", "before\r\n");
  TextFile out, log;
  OpenOutputFiles(true, true, "ab", out, log);
  out.Close();
  log.Close();
  EXPECT_EQ(ReadWholeFile("ab.out"), kNewOut);
  EXPECT_EQ(ReadWholeFile("ab.log"),
            "before\r\n\r\n@1\r\nAttach output files.\r\n====================\r\n\r\n"
            "File ab.out created for primary output.\r\n");
}

TEST_F(ReportFilesTest, HeadingsByLevel) {
  const struct {
    int level;
    const char* title;
    const char* text;
  } cases[] = {
      {1, "Title", "\r\n@1\r\nTitle\r\n=====\r\n\r\n"},
      {2, "Sub", "\r\n@2\r\nSub\r\n---\r\n\r\n"},
      {3, "Deep", "\r\n@3\r\nDeep\r\n\r\n"},
      {1, "", "\r\n@1\r\n\r\n\r\n\r\n"},
  };
  // The underline is as long as the title, so an empty title leaves an empty line; level 3 has no
  // underline line at all.
  for (const auto& c : cases) {
    TextFile f("h.txt");
    f.Rewrite();
    WriteHeading(c.level, f, c.title);
    f.Close();
    EXPECT_EQ(ReadWholeFile("h.txt"), c.text) << c.level << c.title;
  }
}

TEST(ReportText, PadText) {
  EXPECT_EQ(PadText("abcdef", 3), "abc");
  EXPECT_EQ(PadText("ab", 5), "ab   ");
  EXPECT_EQ(PadText("ab", 0), "");
}

TEST(ReportText, RealText) {
  // Whole numbers of up to five digits are set in width 5 and followed by five blanks in place of
  // decimals. 123456 no longer fits and gets four decimals. 0.00004 rounds to 0.0000 and is shown
  // as a whole 0.
  const struct {
    double x;
    const char* text;
  } cases[] = {
      {2, "    2     "},        {12.5, "   12.5000"},  {12345, "12345     "},
      {123456, "123456.0000"},  {-2, "   -2     "},   {0, "    0     "},
      {0.00004, "    0     "},  {-3.25, "   -3.2500"},
  };
  for (const auto& c : cases) EXPECT_EQ(RealText(c.x), c.text) << c.x;
}

TEST(ReportText, RealTextAdaptive) {
  // Decimals are dropped when the shorter form is close enough: 5.02 becomes 5, but 5.37 becomes
  // 5.4. A small negative value that rounds to zero loses its sign.
  const struct {
    double x;
    const char* text;
  } cases[] = {
      {0.0005, "0"}, {250.4, "250"}, {5.02, "5"},     {5.37, "5.4"},   {0.05, "0.05"},
      {-5.37, "-5.4"}, {42.123, "42.12"}, {0.5, "0.5"}, {0.0123, "0.01"}, {0.0089, "0.009"}, {100, "100"},
      {-0.001, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(RealTextAdaptive(c.x), c.text) << c.x;
}

TEST(ReportText, IntegersAndBooleans) {
  EXPECT_EQ(IntToText(-12), "-12");
  EXPECT_EQ(BoolToInt(true), 1);
  EXPECT_EQ(BoolToInt(false), 0);
}

TEST(ReportText, ProjectNameIsTheFirstArgument) {
  // Entry 0 is the program name, so a count of 1 means that no project was given.
  const char* with[] = {"tavro04", "sampson"};
  platform::SetCommandLine(2, with);
  EXPECT_EQ(GetProjectName(), "sampson");
  const char* without[] = {"tavro04"};
  platform::SetCommandLine(1, without);
  EXPECT_EQ(GetProjectName(), "");
}

}  // namespace
}  // namespace malvexa
