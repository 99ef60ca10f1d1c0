// The exit codes of the five model programs, as the README's table gives
// them: 0 the job was done; 1 what the files hold cannot be used; 2 a file
// could not be read or written, or the run was refused at its start (also an
// estimation method that does not fit the model); 64 no
// project name (tavro01). Each case runs the built program on a project made
// by tavro01 from the Sampson example, with one thing wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/project_lock.h"
#include "platform/test_support/program_runs.h"
#include "platform/test_support/temp_dir.h"
#include "platform/test_support/text_lines.h"

namespace malvexa {
namespace {

using testing::ReadWholeFile;
using testing::WriteWholeFile;

enum class Fault {
  kNone,
  kNoProjectName,
  kMissingBasicInformation,  // tavro01's .IN
  kMissingRawData,           // a network file that the .IN names
  kShortRawData,             // a network file that ends before its last row
  kMissingDefinition,        // .MO
  kMissingSimulationSpecification,  // .SI
  kMissingInternalData,      // a tie-value file that tavro01 wrote
  kShortInternalData,        // the same, ending before its last row: not the project's, as unreadable
  kDefinitionWithoutWaves,   // a .MO that says 0 waves
  kProjectHeld,              // another program writes the project
  kMethodNotFitting,         // maximum likelihood asked for Model Type 2
};

struct Case {
  const char* program_name;
  const char* program;
  Fault fault;
  int code;
  const char* said = nullptr;  // a line that standard error holds
};

// The first lines of a file, CR LF ended.
void KeepFirstLines(const std::string& file, std::size_t count) {
  std::vector<std::string> lines = testing::SplitLines(ReadWholeFile(file));
  lines.resize(count);
  WriteWholeFile(file, testing::JoinLines(lines));
}

void ReplaceInFile(const std::string& file, const std::string& from, const std::string& to) {
  std::string text = ReadWholeFile(file);
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from << " is not in " << file;
  text.replace(at, from.size(), to);
  WriteWholeFile(file, text);
}

// The Sampson example, initialised by tavro01 unless the case is tavro01's.
void Prepare(const Case& c) {
  namespace fs = std::filesystem;
  testing::CopyExample("sampson");
  const bool initialised = std::string(c.program_name) != "tavro01";
  if (initialised) {
    ASSERT_EQ(testing::ExitCode(std::string("'") + TAVRO01_PROGRAM + "' sampson > tavro01.txt 2>&1 < /dev/null"), 0)
        << ReadWholeFile("tavro01.txt");
    // A few simulations are enough for tavro05 to end regularly.
    ReplaceInFile("sampson.SI", "1000   [Default number of simulations", "3   [Default number of simulations");
  }
  switch (c.fault) {
    case Fault::kNone:
    case Fault::kNoProjectName:
    case Fault::kProjectHeld:
      break;
    case Fault::kMissingBasicInformation:
      fs::remove("sampson.IN");
      break;
    case Fault::kMissingRawData:
      fs::remove("samplk2.dat");
      break;
    case Fault::kShortRawData:
      KeepFirstLines("samplk2.dat", 10);
      break;
    case Fault::kMissingDefinition:
      fs::remove("sampson.MO");
      break;
    case Fault::kMissingSimulationSpecification:
      fs::remove("sampson.SI");
      break;
    case Fault::kMissingInternalData:
      fs::remove("sampson.d02");
      break;
    case Fault::kShortInternalData:
      KeepFirstLines("sampson.d02", 10);
      break;
    case Fault::kDefinitionWithoutWaves:
      ReplaceInFile("sampson.MO", "3 [number of waves observed]", "0 [number of waves observed]");
      break;
    case Fault::kMethodNotFitting:
      ReplaceInFile("sampson.MO", "1 [estimation method:", "2 [estimation method:");
      ReplaceInFile("sampson.MO", "1 [code for type of network evolution model]",
                    "2 [code for type of network evolution model]");
      break;
  }
}

TEST(ProgramExitCodes, EachProgramEndsWithTheCodeOfItsTable) {
  const char* t01 = TAVRO01_PROGRAM;
  const char* t04 = TAVRO04_PROGRAM;
  const char* t05 = TAVRO05_PROGRAM;
  const char* t07 = TAVRO07_PROGRAM;
  const char* t02 = TAVRO02_PROGRAM;
  const Case cases[] = {
      {"tavro01", t01, Fault::kNone, 0},
      {"tavro01", t01, Fault::kMissingBasicInformation, 2},
      {"tavro01", t01, Fault::kMissingRawData, 2},
      {"tavro01", t01, Fault::kShortRawData, 1},
      {"tavro01", t01, Fault::kProjectHeld, 2},
      {"tavro01", t01, Fault::kNoProjectName, 64},
      {"tavro04", t04, Fault::kNone, 0},
      {"tavro04", t04, Fault::kMissingDefinition, 2},
      {"tavro04", t04, Fault::kMissingSimulationSpecification, 2},
      {"tavro04", t04, Fault::kMissingInternalData, 2},
      {"tavro04", t04, Fault::kShortInternalData, 2},
      {"tavro04", t04, Fault::kDefinitionWithoutWaves, 1},
      {"tavro04", t04, Fault::kProjectHeld, 2},
      {"tavro04", t04, Fault::kNoProjectName, 2},
      {"tavro05", t05, Fault::kNone, 0},
      {"tavro05", t05, Fault::kMissingDefinition, 2},
      {"tavro05", t05, Fault::kMissingSimulationSpecification, 2},
      {"tavro05", t05, Fault::kMissingInternalData, 2},
      {"tavro05", t05, Fault::kShortInternalData, 2},
      {"tavro05", t05, Fault::kDefinitionWithoutWaves, 1},
      {"tavro05", t05, Fault::kProjectHeld, 2},
      {"tavro07", t07, Fault::kMissingDefinition, 2},
      {"tavro07", t07, Fault::kMissingSimulationSpecification, 2},
      {"tavro07", t07, Fault::kMissingInternalData, 2},
      {"tavro07", t07, Fault::kShortInternalData, 2},
      {"tavro07", t07, Fault::kDefinitionWithoutWaves, 1},
      {"tavro07", t07, Fault::kProjectHeld, 2},
      {"tavro07", t07, Fault::kMethodNotFitting, 2,
       "tavro07: Maximum likelihood estimates Model Type 1 only, and sampson.MO asks for Model Type 2"},
      {"Tavro02", t02, Fault::kNone, 0},
      {"Tavro02", t02, Fault::kMissingDefinition, 2},
      {"Tavro02", t02, Fault::kMissingInternalData, 2},
      {"Tavro02", t02, Fault::kShortInternalData, 2},
      {"Tavro02", t02, Fault::kDefinitionWithoutWaves, 1},
      {"Tavro02", t02, Fault::kProjectHeld, 2},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program_name) + ", case " + std::to_string(number++));
    testing::TempDir dir;
    Prepare(c);
    if (::testing::Test::HasFatalFailure()) return;
    std::string refusal;
    if (c.fault == Fault::kProjectHeld) {
      ASSERT_TRUE(platform::HoldProject("sampson", refusal)) << refusal;
    }
    // Without a display: the programs with a window choose Qt's offscreen
    // platform themselves.
    const int code = testing::ExitCode(std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '") +
                                       c.program + "' " + (c.fault == Fault::kNoProjectName ? "" : "sampson") +
                                       " > stdout.txt 2> stderr.txt < /dev/null");
    if (c.fault == Fault::kProjectHeld) platform::ReleaseProject();
    EXPECT_EQ(code, c.code) << ReadWholeFile("stderr.txt");
    // Every failure says why on standard error.
    if (c.code != 0) {
      EXPECT_NE(ReadWholeFile("stderr.txt"), "");
    }
    if (c.said != nullptr) {
      bool said = false;
      for (const std::string& line : testing::SplitLines(ReadWholeFile("stderr.txt"))) {
        said = said || line.rfind(c.said, 0) == 0;
      }
      EXPECT_TRUE(said) << ReadWholeFile("stderr.txt");
    }
  }
}

// One line of a file replaced by text (which may hold more lines); line 0:
// the first line that holds marker. The line replaced.
int ReplaceLine(const std::string& file, int line, const std::string& marker, const std::string& text) {
  std::vector<std::string> lines = testing::SplitLines(ReadWholeFile(file));
  if (line == 0) {
    for (std::size_t k = 0; k < lines.size() && line == 0; ++k) {
      if (lines[k].find(marker) != std::string::npos) line = static_cast<int>(k) + 1;
    }
  }
  EXPECT_GE(line, 1) << marker << " is not in " << file;
  if (line < 1 || line > static_cast<int>(lines.size())) return 0;
  lines[static_cast<std::size_t>(line - 1)] = text;
  WriteWholeFile(file, testing::JoinLines(lines));
  return line;
}

// A file that does not hold what it must stops the program with the file
// named on standard error (and its line where the program knows it): the
// user's files (.IN, .MO, .SI) with code 1, the project's internal files,
// which only tavro01 writes, with code 2 as files that cannot be read.
TEST(ProgramExitCodes, AFaultInAFileNamesTheFileOnStandardError) {
  const std::string row_of_ties = [] {
    std::string row;
    for (int j = 0; j < 18; ++j) row += " 0 ";
    return row;
  }();
  struct FileFault {
    const char* program_name;
    const char* program;
    const char* file;
    int line;            // the line replaced (0: the one holding marker)
    const char* marker;
    std::string text;
    int code;
    std::string said;    // on standard error; "#" stands for the line replaced
  };
  const FileFault cases[] = {
      // A row of ties doubled: 19 rows for 18 actors.
      {"tavro07", TAVRO07_PROGRAM, "sampson.d01", 18, "", row_of_ties + "\r\n" + row_of_ties, 2,
       "sampson.d01: line 19 lies past the project's data"},
      {"tavro04", TAVRO04_PROGRAM, "sampson.d03", 1, "", row_of_ties + " 1", 2, "sampson.d03: line 1 holds more values"},
      {"tavro05", TAVRO05_PROGRAM, "sampson.m02", 3, "", "x00000000000000000", 2, "sampson.m02: line 3 holds \"x\""},
      {"Tavro02", TAVRO02_PROGRAM, "sampson.s01", 2, "", std::string(400, '9'), 2, "sampson.s01: line 2 holds \"9\""},
      {"tavro04", TAVRO04_PROGRAM, "sampson.s02", 4, "", std::string("00000000\0" "000000000", 18), 2,
       "sampson.s02: line 4 holds the byte 0x00"},
      {"tavro05", TAVRO05_PROGRAM, "sampson.m01", 5, "", "-1000000000000000000", 2, "sampson.m01: line 5 holds \"-\""},
      {"tavro04", TAVRO04_PROGRAM, "sampson.MO", 0, "@2.1.1", "@5.1.1 [rate]", 1,
       "Error in sampson.MO, line #: Unexpected section."},
      {"tavro07", TAVRO07_PROGRAM, "sampson.MO", 0, "[number of actors]", "901 [number of actors]", 1,
       "Error in sampson.MO, line #: Too many actors."},
      {"tavro04", TAVRO04_PROGRAM, "sampson.SI", 0, "@2 [options", "@3 [options]", 1,
       "Error in sampson.SI, line #: Unexpected section."},
      {"tavro01", TAVRO01_PROGRAM, "sampson.IN", 0, "@2 [Network files", "@7 [Network files]", 1,
       "Error in sampson.IN, line #: Unexpected section."},
      {"tavro01", TAVRO01_PROGRAM, "sampson.IN", 0, "[actors]", "2    [actors]", 1,
       "Error in sampson.IN, line #: Not enough actors."},
      {"tavro01", TAVRO01_PROGRAM, "sampson.IN", 0, "[observations]", "x [observations]", 1, "sampson.IN, line #"},
  };
  for (const FileFault& c : cases) {
    SCOPED_TRACE(std::string(c.program_name) + " " + c.file + ": " + c.said);
    testing::TempDir dir;
    Prepare(Case{c.program_name, c.program, Fault::kNone, 0});
    if (::testing::Test::HasFatalFailure()) return;
    const int line = ReplaceLine(c.file, c.line, c.marker, c.text);
    std::string said = c.said;
    if (const std::size_t at = said.find('#'); at != std::string::npos) said.replace(at, 1, std::to_string(line));
    const int code = testing::ExitCode(std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '") +
                                       c.program + "' sampson > stdout.txt 2> stderr.txt < /dev/null");
    const std::string error_output = ReadWholeFile("stderr.txt");
    EXPECT_EQ(code, c.code) << error_output;
    EXPECT_NE(error_output.find(said), std::string::npos) << error_output;
  }
}

}  // namespace
}  // namespace malvexa
