/*
 * Checks how a Tavro simulation specification is read from the project's .SI file, written back to
 * it, and saved with a run of tavro04. The tests put a file together from a fixed header, label
 * and flag lines and an option section, then compare either the settings read from it or the exact
 * bytes written. A runner that only records its calls stands in for the real program. The tests
 * work in a temporary directory with bare file names. Failures are covered as well: what is
 * already filled in when reading throws, and what is left on disk when writing does.
 */
#include "shell/models/tavro_simulation_specification.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/test_support/temp_dir.h"
#include "platform/text_file.h"
#include "shell/models/tests/input_session.h"
#include "shell/session/shell_helpers.h"

namespace malvexa::shell {
namespace {

namespace fs = std::filesystem;
using malvexa::testing::ReadWholeFile;
using malvexa::testing::WriteWholeFile;
using testing::FileLines;

// Ten lines, which the index arithmetic of the writing test counts on. The 25 is plain text here:
// tests that list four statistics or none keep it, and expect the reader to go by the lines that
// follow, not by this number.
const char* const kHeader =
    "[TAVRO 1.00 simulation specification file monks.SI]\r\n"
    "[All information between square brackets]\r\n"
    "[is intended only for the human reader or for other programs]\r\n"
    "[and is not used by TAVRO.]\r\n"
    "\r\n"
    "@1 [statistics that can be generated]\r\n"
    "25 [number of these statistics :]\r\n"
    "[each statistic is given in two rows]\r\n"
    "[first row contains label of the statistic,]\r\n"
    "[second row contains flag for inclusion]\r\n";

std::string Label(int k) { return "statistic " + std::to_string(k) + " (amount of change)"; }

// A file as tavro01 writes it: 25 statistics, every third one included.
std::string TwentyFiveStatistics(const std::string& options) {
  // The empty line before "@2" closes the list of statistics. Flags are 1 where k leaves remainder
  // 1 on division by 3, so for k = 1, 4, 7 and so on up to 25: nine included, sixteen not.
  std::string text = kHeader;
  for (int k = 1; k <= 25; ++k) text += Label(k) + "\r\n" + (k % 3 == 1 ? "1" : "0") + "\r\n";
  return text + "\r\n@2 [options : ]\r\n" + options;
}

const char* const kOptions =
    "250   [Default number of simulations for straight simulation]\r\n"
    "1   [include statistics for model parameters; 1=yes, 0=as listed above]\r\n";

// Records the programs it is asked to run.
struct RecordingRunner : ProgramRunner {
  // Nothing is started; the call is kept in order and the result set beforehand is returned, so a
  // test can play a success, a failing exit code or a program that cannot start.
  ProgramResult Run(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& working_directory) override {
    runs.push_back({program, arguments, working_directory});
    return result;
  }
  bool Start(const std::string&, const std::vector<std::string>&, const std::string&) override { return false; }

  struct Call {
    std::string program;
    std::vector<std::string> arguments;
    std::string directory;
  };
  std::vector<Call> runs;
  ProgramResult result{0, "", ""};
};

class TavroSimulationSpecificationTest : public ::testing::Test {
 protected:
  // Reads into a fresh object, so nothing from an earlier read can hide a value the reader failed
  // to set.
  TavroSimulationSpecification Read() {
    TavroSimulationSpecification spec;
    ReadTavroSimulationSpecification("monks", spec);
    return spec;
  }

  // The tests name files without a directory and list ".", so they depend on this directory being
  // the current one and empty at the start of a test.
  malvexa::testing::TempDir temp_dir_;
};

TEST_F(TavroSimulationSpecificationTest, ReadsEveryStatisticWithItsFlagAndTheOptions) {
  WriteWholeFile("monks.SI", TwentyFiveStatistics(kOptions));
  const TavroSimulationSpecification spec = Read();
  ASSERT_EQ(spec.statistics.size(), 25u);
  for (int k = 1; k <= 25; ++k) {
    // Labels are numbered from 1 and the vector from 0, so statistic 4 is looked up at index 3 and
    // is expected to be included, as 4 % 3 is 1.
    EXPECT_EQ(spec.statistics[k - 1].label, Label(k));
    EXPECT_EQ(spec.statistics[k - 1].included, k % 3 == 1) << k;
  }
  EXPECT_EQ(spec.simulations, 250);
  EXPECT_TRUE(spec.include_parameter_statistics);
}

TEST_F(TavroSimulationSpecificationTest, OptionLinesAsTheProgramsAndTheShellWriteThem) {
  struct Case {
    const char* options;
    int simulations;
    bool include;
  } cases[] = {
      {"250   [Default number of simulations for straight simulation]\r\n0   [include ...]\r\n", 250, false},
      {"40   [Default]\r\n1\r\n", 40, true},                // the shell writes the flag alone
      {"40\n 1   [include]\n", 40, false},                   // the first word is the empty text before a blank
      {"7\r\n1\r\n", 7, true},                                // a number without comment reads as it stands
      {"-3   [Default]\r\n2   [include]\r\n", -3, false},
  };
  for (const Case& c : cases) {
    WriteWholeFile("monks.SI", TwentyFiveStatistics(c.options));
    const TavroSimulationSpecification spec = Read();
    EXPECT_EQ(spec.simulations, c.simulations) << c.options;
    EXPECT_EQ(spec.include_parameter_statistics, c.include) << c.options;
  }
}

TEST_F(TavroSimulationSpecificationTest, FlagLinesAreTrimmedAndOnlyOneIncludes) {
  // The flag " 1 " counts once its blanks are trimmed, while "1 [x]" and "true" do not: the whole
  // trimmed line must be "1". This is stricter than the option flag, where a comment may follow
  // the 1. A tab inside a label is kept.
  std::string text = kHeader;
  text += "a\r\n 1 \r\nb\r\n0\r\nc\r\n1 [x]\r\nd\ttab\r\ntrue\r\n\r\n@2 [options : ]\r\n3   [n]\r\n0\r\n";
  // The lower case extension is deliberate: the reader is given only "monks" and has to find the
  // file in this spelling too.
  WriteWholeFile("monks.si", text);
  const TavroSimulationSpecification spec = Read();
  const std::vector<SimulationStatistic> expected = {{"a", true}, {"b", false}, {"c", false}, {"d\ttab", false}};
  EXPECT_EQ(spec.statistics, expected);
}

TEST_F(TavroSimulationSpecificationTest, ABadDefaultNumberFailsAfterTheStatisticsWereRead) {
  WriteWholeFile("monks.SI", TwentyFiveStatistics("many   [Default number]\r\n1\r\n"));
  TavroSimulationSpecification spec;
  // A value the file cannot supply, so that the check below shows the number was left as it was
  // when its conversion failed. The caller then holds new statistics beside old options.
  spec.simulations = 99;
  EXPECT_THROW(ReadTavroSimulationSpecification("monks", spec), ConversionError);
  EXPECT_EQ(spec.statistics.size(), 25u);
  EXPECT_EQ(spec.simulations, 99);
}

TEST_F(TavroSimulationSpecificationTest, AMissingFileIsAnInputOutputError) {
  TavroSimulationSpecification spec;
  EXPECT_THROW(ReadTavroSimulationSpecification("monks", spec), platform::IoError);
  EXPECT_TRUE(spec.statistics.empty());
}

TEST_F(TavroSimulationSpecificationTest, AFileEndingWithoutEmptyLineEndsTheStatistics) {
  // The label "b" is the last text in the file. It still becomes a statistic, not included, and
  // the exception comes only afterwards, from the option number that is not there.
  WriteWholeFile("monks.SI", std::string(kHeader) + "a\r\n1\r\nb");
  TavroSimulationSpecification spec;
  EXPECT_THROW(ReadTavroSimulationSpecification("monks", spec), ConversionError);
  const std::vector<SimulationStatistic> expected = {{"a", true}, {"b", false}};
  EXPECT_EQ(spec.statistics, expected);
}

TEST_F(TavroSimulationSpecificationTest, WritesTheHeaderThenTwoLinesPerStatisticAndTheOptions) {
  WriteWholeFile("monks.SI", TwentyFiveStatistics(kOptions));
  TavroSimulationSpecification spec = Read();
  // Nine flags were 1 in the file, so clearing them all shows that the written flags come from the
  // settings and are not copied from the old file.
  for (SimulationStatistic& statistic : spec.statistics) statistic.included = false;
  spec.simulations = 1000;
  spec.include_parameter_statistics = true;
  WriteTavroSimulationSpecification("monks", spec);

  std::string expected = kHeader;
  for (int k = 1; k <= 25; ++k) expected += Label(k) + "\r\n0\r\n";
  expected += "\r\n@2 [options : ]\r\n1000   [Default number of simulations for straight simulation]\r\n1\r\n";
  EXPECT_EQ(ReadWholeFile("monks.SI"), expected);
  // The statistic lines are 50, followed by exactly one empty line.
  const std::vector<std::string> lines = FileLines("monks.SI");
  // Indexes 0 to 9 are the header and 10 to 59 the statistics, which makes 60 the empty line. The
  // last four lines are that empty line, the "@2" line, the number and the flag.
  ASSERT_EQ(lines.size(), 10u + 50u + 4u);
  EXPECT_EQ(lines[60], "");
  EXPECT_NE(lines[59], "");
  EXPECT_EQ(lines.back(), "1");
}

TEST_F(TavroSimulationSpecificationTest, KeepsTheProgramsFileNameAndLeavesNoTemporaryFile) {
  WriteWholeFile("monks.SI", TwentyFiveStatistics(kOptions));
  WriteTavroSimulationSpecification("monks", Read());
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) names.push_back(entry.path().filename().string());
  // The name must come back as "monks.SI" in the same letter case, and as the only entry, so a
  // temporary file left behind fails the comparison too.
  EXPECT_EQ(names, std::vector<std::string>{"monks.SI"});
}

TEST_F(TavroSimulationSpecificationTest, ReadingBackWhatWasWrittenGivesTheSameSettings) {
  WriteWholeFile("monks.SI", TwentyFiveStatistics(kOptions));
  struct Case {
    int simulations;
    bool include;
    int checked_every;  // 0: none checked
  } cases[] = {{0, false, 0}, {1000, true, 1}, {17, false, 4}, {-5, true, 2}};
  for (const Case& c : cases) {
    // From the second case on this reads what the case before wrote, so the file is rewritten
    // several times over and must stay readable.
    TavroSimulationSpecification spec = Read();
    for (std::size_t k = 0; k < spec.statistics.size(); ++k) {
      // The test for 0 comes first and keeps the remainder from dividing by zero. With 4, the
      // indexes 0, 4, 8 up to 24 are checked, seven in all.
      spec.statistics[k].included = c.checked_every > 0 && k % c.checked_every == 0;
    }
    spec.simulations = c.simulations;
    spec.include_parameter_statistics = c.include;
    WriteTavroSimulationSpecification("monks", spec);
    EXPECT_EQ(Read(), spec) << c.simulations;
  }
}

TEST_F(TavroSimulationSpecificationTest, NoStatisticsWritesNone) {
  WriteWholeFile("monks.SI", std::string(kHeader) + "\r\n@2 [options : ]\r\n10   [Default]\r\n0\r\n");
  TavroSimulationSpecification spec = Read();
  EXPECT_TRUE(spec.statistics.empty());
  // Writing an empty list must still give the separating empty line, once and not twice, or the
  // reader would not find the options where it expects them.
  WriteTavroSimulationSpecification("monks", spec);
  EXPECT_EQ(ReadWholeFile("monks.SI"),
            std::string(kHeader) +
                "\r\n@2 [options : ]\r\n10   [Default number of simulations for straight simulation]\r\n0\r\n");
}

TEST_F(TavroSimulationSpecificationTest, AFailedWriteLeavesTheOldFileWholeAndRunsNothing) {
  const std::string original = TwentyFiveStatistics(kOptions);
  WriteWholeFile("monks.SI", original);
  const TavroSimulationSpecification spec = Read();
  fs::create_directory("~monks.si");  // the temporary file cannot be made
  RecordingRunner runner;
  Directories dirs;
  EXPECT_THROW(SaveTavroSimulationSpecification("monks", spec, dirs, runner), platform::IoError);
  EXPECT_EQ(ReadWholeFile("monks.SI"), original);
  // The program is run only after a successful write; otherwise tavro04 would work from the old
  // settings.
  EXPECT_TRUE(runner.runs.empty());
}

TEST_F(TavroSimulationSpecificationTest, WritingWithoutTheFileFailsAndLeavesNothing) {
  RecordingRunner runner;
  Directories dirs;
  EXPECT_THROW(SaveTavroSimulationSpecification("monks", {}, dirs, runner), platform::IoError);
  // Writing needs an existing file, whose header it carries over. Without one it must fail before
  // leaving either a new .SI file or a temporary one.
  EXPECT_TRUE(fs::is_empty("."));
  EXPECT_TRUE(runner.runs.empty());
}

TEST_F(TavroSimulationSpecificationTest, SavingRunsTavro04OnTheProjectInTheDataDirectory) {
  WriteWholeFile("monks.SI", TwentyFiveStatistics(kOptions));
  TavroSimulationSpecification spec = Read();
  spec.simulations = 12;
  Directories dirs;
  dirs.progdir = "/opt/malvexa bin/";
  dirs.DataDir = temp_dir_.path().string();
  // A failing exit code or a program that cannot start is handed back as the result and not
  // thrown, and the settings stay saved in the file.
  for (int exit_code : {0, 2, ProgramResult::kCannotStart}) {
    RecordingRunner runner;
    runner.result = {exit_code, exit_code < 0 ? "Cannot start tavro04 (/opt/malvexa bin/tavro04)" : "", ""};
    const ProgramResult result = SaveTavroSimulationSpecification("monks", spec, dirs, runner);
    EXPECT_EQ(result.exit_code, exit_code);
    ASSERT_EQ(runner.runs.size(), 1u);
    // The directory contains a blank on purpose: the program's path has to arrive as one string,
    // without quotes or splitting.
    EXPECT_EQ(runner.runs[0].program, "/opt/malvexa bin/tavro04");
    EXPECT_EQ(runner.runs[0].arguments, std::vector<std::string>{"monks"});
    EXPECT_EQ(runner.runs[0].directory, dirs.DataDir);
    EXPECT_EQ(Read().simulations, 12);
  }
}

}  // namespace
}  // namespace malvexa::shell
