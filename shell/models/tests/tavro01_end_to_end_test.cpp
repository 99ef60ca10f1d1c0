// The basic-information file as the project initialisation program reads
// it: a session of the three Sampson observations is written by saveinput,
// and the built tavro01 initialises the project from it.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/test_support/program_runs.h"
#include "platform/test_support/temp_dir.h"
#include "platform/text_file.h"
#include "shell/models/input_files.h"
#include "shell/models/tests/input_session.h"

#ifdef TAVRO01_PROGRAM

namespace malvexa::shell {
namespace {

namespace fs = std::filesystem;
using malvexa::testing::ReadWholeFile;
using malvexa::testing::RunProgram;
using malvexa::testing::WriteWholeFile;
using testing::GoldenFile;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A test adjusts the prepared session if it needs to, calls saveinput and then RunTavro01. The
// file written by the first call is what the program reads in the second, so the order is fixed.
class Tavro01EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories("sampson");
    fs::create_directories("tmp");
    for (int wave = 1; wave <= 3; ++wave) {
      const std::string name = "samplk" + std::to_string(wave) + ".dat";
      fs::copy_file(fs::path(MALVEXA_SOURCE_DIR) / "examples/sampson" / name, fs::path("sampson") / name);
      session_.step1.Applied.Networks.push_back({"samplk" + std::to_string(wave), "sampson/" + name});
      // The liking ranks 1 to 3 are all ties.
      TTransformation transformation;
      transformation.Recodes.push_back({1, 3, 1});
      // Networks and their transformations are pushed in the same pass, so entry i of one list
      // belongs to entry i of the other.
      session_.step2.Applied.NetworkTransformations.push_back(transformation);
    }
    session_.step1.Applied.ActorCount = 18;
    dirs_.Tmpdir = "tmp/";
    session_.SessionFile = "monks.sns";
    TModelSettings& m = session_.step4.Applied;
    m.ModelIndex = 3;
    // These names must match the ones given to the networks in step 1, samplk1 to samplk3.
    m.TavroDigraphs = {"samplk1", "samplk2", "samplk3"};
    m.TavroDigraphName = "liking";
  }

  // tavro01 run in the data directory on the project; its report.
  std::string RunTavro01() {
    // The quotes are part of the argument text. The program's error output is shown when the exit
    // code is not 0.
    EXPECT_EQ(RunProgram(TAVRO01_PROGRAM, "\"monks\""), 0) << ReadWholeFile("stderr.txt");
    EXPECT_TRUE(platform::FileExists("monks.MO"));
    EXPECT_TRUE(platform::FileExists("monks.SI"));
    const std::string report = ReadWholeFile(platform::ResolveFileName("monks.out"));
    // The search is case-sensitive, so both spellings are looked for.
    EXPECT_FALSE(Contains(report, "error")) << report;
    EXPECT_FALSE(Contains(report, "Error")) << report;
    return report;
  }

  // Declared first: the relative paths in SetUp need the directory to exist, and members are
  // destroyed in reverse order, so it goes last.
  malvexa::testing::TempDir temp_dir_;
  Directories dirs_;
  testing::ScriptedPrompt prompt_;
  // Built from dirs_ and prompt_, so it has to stay below them.
  Session session_{dirs_, prompt_};
};

TEST_F(Tavro01EndToEndTest, ThreeObservationsInitialiseTheProject) {
  saveinput(session_);
  EXPECT_EQ(ReadWholeFile("monks.in"), GoldenFile("tavro_sampson.in"));
  const std::string report = RunTavro01();
  EXPECT_TRUE(Contains(report, "3 observations,")) << report;
  EXPECT_TRUE(Contains(report, "18 actors,")) << report;
  EXPECT_TRUE(Contains(report, "Name of this network variable: liking.")) << report;
}

TEST_F(Tavro01EndToEndTest, EmptyLinesAtTheEndOfTheNetworkFilesAreNoActors) {
  for (int wave = 1; wave <= 3; ++wave) {
    const std::string name = "sampson/samplk" + std::to_string(wave) + ".dat";
    // Adds an empty line and a line with a single blank, with different line ends. The expected
    // file is the same as without them, still with 18 actors.
    WriteWholeFile(name, ReadWholeFile(name) + "\n \r\n");
  }
  saveinput(session_);
  EXPECT_EQ(ReadWholeFile("monks.in"), GoldenFile("tavro_sampson.in"));
  const std::string report = RunTavro01();
  EXPECT_TRUE(Contains(report, "18 actors,")) << report;
}

TEST_F(Tavro01EndToEndTest, AConstantActorCovariateReachesTheProject) {
  std::string ages;
  // Gives ages from 20 to 32: actor 1 gets 27, actor 2 gets 21 and actor 13 gets 20. Actors 14 to
  // 18 repeat the ages of actors 1 to 5.
  for (int actor = 1; actor <= 18; ++actor) ages += std::to_string(20 + (actor * 7) % 13) + "\n";
  WriteWholeFile("sampson/age.dat", ages);
  session_.step1.Applied.Actorfiles.push_back({"ages", "sampson/age.dat", 1, {{"age", "years"}}});
  session_.step2.Applied.AttributeTransformations.push_back({TTransformation{}});
  // Refers to the actor file by the name "ages" it was given in step 1, not by its path.
  session_.step4.Applied.TavroConstantFiles = {"ages"};
  saveinput(session_);
  const std::string report = RunTavro01();
  EXPECT_TRUE(Contains(report, "1 file with constant actor covariates,")) << report;
  EXPECT_TRUE(Contains(report, "Similarity age")) << report;
}

}  // namespace
}  // namespace malvexa::shell

#endif
