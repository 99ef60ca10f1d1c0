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
  kShortInternalData,        // the same, ending before its last row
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
      {"tavro04", t04, Fault::kShortInternalData, 1},
      {"tavro04", t04, Fault::kDefinitionWithoutWaves, 1},
      {"tavro04", t04, Fault::kProjectHeld, 2},
      {"tavro04", t04, Fault::kNoProjectName, 2},
      {"tavro05", t05, Fault::kNone, 0},
      {"tavro05", t05, Fault::kMissingDefinition, 2},
      {"tavro05", t05, Fault::kMissingSimulationSpecification, 2},
      {"tavro05", t05, Fault::kMissingInternalData, 2},
      {"tavro05", t05, Fault::kShortInternalData, 1},
      {"tavro05", t05, Fault::kDefinitionWithoutWaves, 1},
      {"tavro05", t05, Fault::kProjectHeld, 2},
      {"tavro07", t07, Fault::kMissingDefinition, 2},
      {"tavro07", t07, Fault::kMissingSimulationSpecification, 2},
      {"tavro07", t07, Fault::kMissingInternalData, 2},
      {"tavro07", t07, Fault::kShortInternalData, 1},
      {"tavro07", t07, Fault::kDefinitionWithoutWaves, 1},
      {"tavro07", t07, Fault::kProjectHeld, 2},
      {"tavro07", t07, Fault::kMethodNotFitting, 2,
       "tavro07: Maximum likelihood estimates Model Type 1 only, and sampson.MO asks for Model Type 2"},
      {"Tavro02", t02, Fault::kNone, 0},
      {"Tavro02", t02, Fault::kMissingDefinition, 2},
      {"Tavro02", t02, Fault::kMissingInternalData, 2},
      {"Tavro02", t02, Fault::kShortInternalData, 1},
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

}  // namespace
}  // namespace malvexa
