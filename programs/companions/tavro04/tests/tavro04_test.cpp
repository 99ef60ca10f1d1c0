#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "lib/project/test_support/fixture_project.h"
#include "platform/test_support/program_runs.h"
#include "platform/test_support/temp_dir.h"

namespace malvexa {
namespace {

using testing::ReadWholeFile;
using testing::WriteWholeFile;

class Tavro04Test : public ::testing::Test {
 protected:
  void TearDown() override {
    DataArrays.reset();
    ProjectGlobals.reset();
  }
  // Runs the program in the test's directory; returns its exit code.
  static int Run(const std::string& arguments) { return testing::RunProgram(TAVRO04_PROGRAM, arguments); }
  testing::TempDir dir_;
};

TEST_F(Tavro04Test, RewritesBothFilesAndASecondRunChangesNothing) {
  testing::WriteFixtureProject();
  DataArrays.reset();
  ASSERT_EQ(Run("fixture"), 0) << ReadWholeFile("stderr.txt");
  const std::string mo = ReadWholeFile("fixture.MO");
  const std::string si = ReadWholeFile("fixture.SI");
  const std::string log = ReadWholeFile("fixture.log");
  const std::size_t attached = log.find("Project fixture attached.");
  const std::size_t bookkeeping = log.find("\r\n@1\r\nInternal bookkeeping.\r\n=====================\r\n\r\nTAVRO04\r\n"
                                           "Date and time: ");
  const std::size_t consistent = log.find("\r\n@2\r\nMake description file fixture.MO consistent.\r\n");
  const std::size_t written_mo = log.find("Write definition file fixture.MO .\r\n", consistent);
  const std::size_t written_si = log.find("Write definition file fixture.SI .\r\n", written_mo);
  ASSERT_NE(attached, std::string::npos) << log;
  ASSERT_NE(bookkeeping, std::string::npos) << log;
  EXPECT_LT(attached, bookkeeping);
  EXPECT_LT(bookkeeping, consistent);
  EXPECT_LT(consistent, written_mo);
  EXPECT_NE(written_si, std::string::npos);
  // The primary output was continued without a new-analysis separator.
  EXPECT_EQ(ReadWholeFile("fixture.out").find("New analysis started."), std::string::npos);

  ASSERT_EQ(Run("fixture"), 0);
  EXPECT_EQ(ReadWholeFile("fixture.MO"), mo);
  EXPECT_EQ(ReadWholeFile("fixture.SI"), si);
}

TEST_F(Tavro04Test, WithoutSimulationSpecificationNothingIsRewritten) {
  testing::WriteFixtureProject();
  std::filesystem::remove("fixture.SI");
  const std::string mo = ReadWholeFile("fixture.MO");
  const auto written = std::filesystem::last_write_time("fixture.MO");
  // A project file that cannot be read has a code of its own.
  EXPECT_EQ(Run("fixture"), 2);
  EXPECT_EQ(ReadWholeFile("fixture.MO"), mo);
  EXPECT_EQ(std::filesystem::last_write_time("fixture.MO"), written);
  EXPECT_FALSE(std::filesystem::exists("fixture.SI"));
  EXPECT_NE(ReadWholeFile("stderr.txt").find(
                "An error occurred: No file specifying statistics for simulation. The program stops. Look in the "
                "output file."),
            std::string::npos);
  EXPECT_NE(ReadWholeFile("fixture.out").find("No file specifying statistics for simulation.\r\nThis is an error."),
            std::string::npos);
}

TEST_F(Tavro04Test, WithoutArgumentTheDefaultProjectNameIsUsed) {
  EXPECT_EQ(Run(""), 2);
  EXPECT_NE(ReadWholeFile("tavro.out").find("The project name for attaching a TAVRO project was empty."),
            std::string::npos);
  EXPECT_NE(ReadWholeFile("tavro.log").find("Empty project name; default name <<tavro>> used."), std::string::npos);
}

TEST_F(Tavro04Test, RepairedParameterValuesAreWrittenBack) {
  testing::WriteFixtureProject();
  std::string mo = ReadWholeFile("fixture.MO");
  // The extra parameter of "outdegree up to" (objective position 8) may not be negative.
  std::size_t at = mo.find("outdegree up to");
  ASSERT_NE(at, std::string::npos);
  at = mo.find("\r\n", at) + 2;
  const std::size_t end = mo.find("\r\n", at);
  mo.replace(at, end - at, "0 0 0 0   0.000000 -3");
  WriteWholeFile("fixture.MO", mo);
  ASSERT_EQ(Run("fixture"), 0);
  EXPECT_NE(ReadWholeFile("fixture.out").find("You chose some parameter values in effects that are not permitted."),
            std::string::npos);
  const std::string rewritten = ReadWholeFile("fixture.MO");
  at = rewritten.find("outdegree up to");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(rewritten.substr(rewritten.find("\r\n", at) + 2, 22), "0 0 0 0   0.000000 0\r\n");
}

// Maximum likelihood or Bayes with a behaviour variable is run as the
// unconditional method of moments. tavro04 used to rewrite the method as 0
// without a word, so that tavro07 then ran the method of moments in
// silence; the definition keeps the user's method, and standard error and
// the report say what is run instead.
TEST_F(Tavro04Test, ALikelihoodMethodThatTheModelCannotHaveIsKeptAndSaid) {
  for (const int method : {2, 3}) {
    SCOPED_TRACE(method);
    testing::WriteFixtureProject();
    DataArrays.reset();
    ProjectGlobals.reset();
    std::string mo = ReadWholeFile("fixture.MO");
    const std::size_t at = mo.find(" [estimation method:");
    ASSERT_NE(at, std::string::npos);
    mo.replace(at - 3, 3, "  " + std::to_string(method));
    WriteWholeFile("fixture.MO", mo);
    ASSERT_EQ(Run("fixture"), 0) << ReadWholeFile("stderr.txt");
    EXPECT_NE(ReadWholeFile("fixture.MO").find("\r\n   " + std::to_string(method) + " [estimation method:"),
              std::string::npos)
        << ReadWholeFile("fixture.MO");
    EXPECT_NE(ReadWholeFile("stderr.txt")
                  .find(std::string("tavro04: ") + (method == 2 ? "Maximum likelihood" : "Bayesian estimation") +
                        " does not work for models with dependent behaviour variables: tavro07 estimates this model "
                        "by the unconditional method of moments instead; the model definition keeps estimation "
                        "method " + std::to_string(method) + "."),
              std::string::npos)
        << ReadWholeFile("stderr.txt");
    EXPECT_NE(ReadWholeFile("fixture.out").find("Option <unconditional> will be used."), std::string::npos);
  }
}

}  // namespace
}  // namespace malvexa
