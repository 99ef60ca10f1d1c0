// tavro07 run as a program, unattended: no display, no person to answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "programs/estimation/window/tests/run_test_support.h"

namespace malvexa {
namespace {

using testing::ExitCode;
using testing::ReadWholeFile;

// Runs tavro07 as from a console without any display, so that the program
// must choose Qt's offscreen platform itself.
int RunTavro07WithoutDisplay(const std::string& arguments) {
  return ExitCode(std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '") + TAVRO07_PROGRAM + "' " +
                  arguments + " > stdout.txt 2> stderr.txt < /dev/null");
}

class Tavro07ProgramTest : public ::testing::Test {
 protected:
  testing::TempDir dir_;
};

TEST_F(Tavro07ProgramTest, EstimatesAProjectUnattended) {
  ASSERT_EQ(testing::PrepareSampson(), 0) << ReadWholeFile("tavro01.txt");
  const std::string definition_before = ReadWholeFile("sampson.MO");
  EXPECT_EQ(RunTavro07WithoutDisplay("sampson"), 0) << ReadWholeFile("stderr.txt");
  const std::string out = ReadWholeFile("sampson.out");
  EXPECT_NE(out.find("Estimation results."), std::string::npos) << out;
  EXPECT_NE(ReadWholeFile("sampson.log").find("Normal end of the estimation algorithm."), std::string::npos);
  // A regular end writes the estimates back as starting values.
  EXPECT_NE(ReadWholeFile("sampson.MO"), definition_before);
}

TEST_F(Tavro07ProgramTest, FailedAttachIsAnErrorExitCode) {
  EXPECT_EQ(RunTavro07WithoutDisplay("absent"), 1);
  EXPECT_NE(ReadWholeFile("stderr.txt").find("An error occurred: "), std::string::npos) << ReadWholeFile("stderr.txt");
}

TEST_F(Tavro07ProgramTest, UnwritableReportIsAnInputOutputError) {
  ASSERT_EQ(testing::PrepareSampson(), 0) << ReadWholeFile("tavro01.txt");
  // A folder where the report file should be: it cannot be opened.
  std::filesystem::remove("sampson.out");
  std::filesystem::create_directory("sampson.out");
  EXPECT_EQ(RunTavro07WithoutDisplay("sampson"), 2) << ReadWholeFile("stderr.txt");
  EXPECT_NE(ReadWholeFile("stderr.txt").find("tavro07: "), std::string::npos);
}

TEST_F(Tavro07ProgramTest, AlgorithmLogThatCannotBeWrittenStopsBeforeTheEstimation) {
  ASSERT_EQ(testing::PrepareSampson(), 0) << ReadWholeFile("tavro01.txt");
  const std::string definition_before = ReadWholeFile("sampson.MO");
  // A folder where the algorithm log should be: it cannot be replaced.
  std::filesystem::create_directory("sampson.chk");
  EXPECT_EQ(RunTavro07WithoutDisplay("sampson"), 2) << ReadWholeFile("stderr.txt");
  const std::string error = ReadWholeFile("stderr.txt");
  EXPECT_NE(error.find("tavro07: "), std::string::npos) << error;
  EXPECT_NE(error.find("sampson.chk"), std::string::npos) << error;
  EXPECT_TRUE(ReadWholeFile("sampson.MO") == definition_before) << "the model definition was rewritten";
  const std::string out = ReadWholeFile("sampson.out");
  EXPECT_EQ(out.find("Phase"), std::string::npos) << out;
  EXPECT_EQ(out.find("Estimation results."), std::string::npos) << out;
}

}  // namespace
}  // namespace malvexa
