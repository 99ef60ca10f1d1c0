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

// The number of the option line that ends in `marker` ("[estimation
// method:"), written as the definition writer does (right-aligned in 4).
void SetOption(std::string& mo, const std::string& marker, int value) {
  const std::size_t at = mo.find(" " + marker);
  ASSERT_NE(at, std::string::npos) << marker;
  const std::size_t start = mo.rfind('\n', at) + 1;
  std::string number = std::to_string(value);
  number = std::string(number.size() < 4 ? 4 - number.size() : 0, ' ') + number;
  mo.replace(start, at - start, number);
}

int OptionValue(const std::string& mo, const std::string& marker) {
  const std::size_t at = mo.find(" " + marker);
  if (at == std::string::npos) return -99;
  const std::size_t start = mo.rfind('\n', at) + 1;
  return std::stoi(mo.substr(start, at - start));
}

// What the check changes or drops of the user's options is said on standard
// error as well as in the report (it used to be said in the report only, or
// not at all); a method that the model cannot have is kept in the
// definition, while a value that the option cannot take is replaced.
TEST_F(Tavro04Test, WhatTheCheckChangesOfTheOptionsIsSaidOnStandardError) {
  const std::string method = "[estimation method:";
  const std::string type = "[code for type of network evolution model]";
  const std::string derivative = "[derivative estimation:";
  const struct {
    const char* name;
    int method;
    int type;
    int derivative;
    const char* said;
    int writtenMethod;
    int writtenType;
  } cases[] = {
      {"an estimation method that does not exist", 5, 1, 0,
       "tavro04: estimation method 5 in fixture.MO is no estimation method: the unconditional method of moments (0) "
       "is used and written instead.",
       0, 1},
      {"a model type that does not exist", 0, 6, 0,
       "tavro04: Model Type 6 is not one of the Model Types -1 to 3 of a directed network: Model Type 1 is used and "
       "written instead.",
       0, 1},
      {"the conditional method for Model Type 3", 1, 3, 0,
       "tavro04: conditional estimation is not available for Model Type 3: the unconditional method of moments is "
       "used instead; the model definition keeps estimation method 1.",
       1, 3},
      {"Model Type 2 with an out-degree effect", 0, 2, 0,
       "tavro04: Model Type 2 has no outdegree effects in the objective function: outdegree (density) deleted "
       "from the model.",
       0, 2},
      {"derivatives by the score function for Model Type 2", 0, 2, 1,
       "tavro04: derivative estimation 1 (by the score function) is not available for this model (Model Type 2): "
       "the derivatives are estimated by crude Monte Carlo, and the model definition says 0.",
       0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::WriteFixtureProject();
    DataArrays.reset();
    ProjectGlobals.reset();
    // A first check repairs the fixture's extra parameters and stops there.
    ASSERT_EQ(Run("fixture"), 0) << ReadWholeFile("stderr.txt");
    std::string mo = ReadWholeFile("fixture.MO");
    SetOption(mo, method, c.method);
    SetOption(mo, type, c.type);
    SetOption(mo, derivative, c.derivative);
    WriteWholeFile("fixture.MO", mo);
    ASSERT_EQ(Run("fixture"), 0) << ReadWholeFile("stderr.txt");
    EXPECT_NE(ReadWholeFile("stderr.txt").find(c.said), std::string::npos) << ReadWholeFile("stderr.txt");
    const std::string written = ReadWholeFile("fixture.MO");
    EXPECT_EQ(OptionValue(written, method), c.writtenMethod);
    EXPECT_EQ(OptionValue(written, type), c.writtenType);
  }
}

}  // namespace
}  // namespace malvexa
