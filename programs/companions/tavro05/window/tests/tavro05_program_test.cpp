// tavro05 run as a program, unattended: no display, no person to answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "programs/companions/tavro05/window/tests/window_test_support.h"

namespace malvexa {
namespace {

using testing::CountLines;
using testing::ReadWholeFile;
using testing::ExitCode;

// Runs tavro05 as from a console without any display, so that the program
// must choose Qt's offscreen platform itself.
int RunTavro05WithoutDisplay(const std::string& arguments) {
  return ExitCode(std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '") + TAVRO05_PROGRAM + "' " +
                    arguments + " > stdout.txt 2> stderr.txt < /dev/null");
}

class Tavro05ProgramTest : public ::testing::Test {
 protected:
  testing::TempDir dir_;
};

TEST_F(Tavro05ProgramTest, SimulatesAProjectUnattended) {
  ASSERT_EQ(testing::PrepareSampson(7), 0) << ReadWholeFile("tavro01.txt");
  EXPECT_EQ(RunTavro05WithoutDisplay("sampson"), 0) << ReadWholeFile("stderr.txt");
  EXPECT_EQ(CountLines(ReadWholeFile("sampson.sdt")), 7);
  const std::string out = ReadWholeFile("sampson.out");
  EXPECT_NE(out.find("Simulation Results."), std::string::npos) << out;
  EXPECT_NE(out.find("Total of 7 simulation runs."), std::string::npos);
}

TEST_F(Tavro05ProgramTest, FatalErrorGoesToStandardErrorAndTheExitCode) {
  EXPECT_EQ(RunTavro05WithoutDisplay("absent"), 1);
  const std::string errors = ReadWholeFile("stderr.txt");
  EXPECT_NE(errors.find("An error occurred: "), std::string::npos) << errors;
  EXPECT_NE(errors.find(" The program stops. Look in the output file."), std::string::npos) << errors;
  EXPECT_FALSE(std::filesystem::exists("absent.sdt"));
}

TEST_F(Tavro05ProgramTest, WithoutAProjectNameTheDefaultNameIsTried) {
  EXPECT_EQ(RunTavro05WithoutDisplay(""), 1);
  const std::string out = ReadWholeFile("tavro.out");
  EXPECT_NE(out.find("The project name for attaching a TAVRO project was empty."), std::string::npos) << out;
  EXPECT_NE(ReadWholeFile("stderr.txt").find("An error occurred: "), std::string::npos);
}

// A model that the revision refuses (an extra parameter that is not
// permitted) is not simulated: no runs, and the exit code and standard error
// say so.
TEST_F(Tavro05ProgramTest, ARefusedModelExitsNonZeroWithItsReason) {
  ASSERT_EQ(testing::PrepareSampson(3), 0) << ReadWholeFile("tavro01.txt");
  std::string mo = ReadWholeFile("sampson.MO");
  // The extra parameter of "outdegree up to" may not be negative.
  std::size_t at = mo.find("outdegree up to");
  ASSERT_NE(at, std::string::npos);
  at = mo.find("\r\n", at) + 2;
  mo.replace(at, mo.find("\r\n", at) - at, "0 0 0 0   0.000000 -3");
  testing::WriteWholeFile("sampson.MO", mo);
  EXPECT_EQ(RunTavro05WithoutDisplay("sampson"), 1) << ReadWholeFile("stderr.txt");
  EXPECT_NE(ReadWholeFile("stderr.txt").find("tavro05: nothing was simulated: the model of project sampson was refused; "
                                               "see sampson.out."),
            std::string::npos)
      << ReadWholeFile("stderr.txt");
  EXPECT_NE(ReadWholeFile("sampson.out").find("You chose some parameter values in effects that are not permitted."),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("sampson.sdt"));
}

TEST_F(Tavro05ProgramTest, UnwritableReportIsAnInputOutputError) {
  ASSERT_EQ(testing::PrepareSampson(3), 0) << ReadWholeFile("tavro01.txt");
  // A folder where the report file should be: it cannot be opened.
  std::filesystem::remove("sampson.out");
  std::filesystem::create_directory("sampson.out");
  EXPECT_EQ(RunTavro05WithoutDisplay("sampson"), 2) << ReadWholeFile("stderr.txt");
  EXPECT_NE(ReadWholeFile("stderr.txt").find("tavro05: "), std::string::npos);
}

}  // namespace
}  // namespace malvexa
