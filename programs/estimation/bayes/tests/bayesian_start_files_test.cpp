// The files that a Bayesian run reads at its start-up, in real runs of the
// driver with the sampler: a malformed one ends the run with a message that
// names the file and the line, and is left as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "programs/estimation/estimation_driver.h"
#include "programs/estimation/tests/estimation_test_support.h"

namespace malvexa {
namespace {

using testing::Contains;
using testing::InitialiseExample;
using testing::MakeShortBayesianStart;
using testing::ReadWholeFile;
using testing::RunDriverOnce;
using testing::WriteWholeFile;

struct StartFileCase {
  const char* file;
  const char* text;
  bool randomCoefficient;
  const char* message;
};

class BayesianStartFiles : public testing::EstimationTest {
 protected:
  // One driver run of Sampson's project with the file in place: the run
  // must not end regularly, must say what is wrong where, and must leave
  // the file as it was.
  void ExpectRefused(const StartFileCase& c) {
    SCOPED_TRACE(c.file);
    // Only this case's file: an earlier case's would be read first.
    for (const char* name : {"RE.in", "FEE.dat", "CovTheta.dat"}) std::filesystem::remove(name);
    InitialiseExample("sampson");
    MakeShortBayesianStart("sampson", c.randomCoefficient);
    WriteWholeFile(c.file, c.text);
    const RunEnd end = RunDriverOnce("sampson");
    const std::string out = ReadWholeFile("sampson.out");
    EXPECT_NE(end, RunEnd::kRegular);
    EXPECT_TRUE(Contains(out, c.message)) << out;
    EXPECT_FALSE(Contains(out, "Posterior moment I of theta:"));
    EXPECT_EQ(ReadWholeFile(c.file), c.text);
  }
};

TEST_F(BayesianStartFiles, MalformedStartValuesOfTheCoefficientsEndTheRun) {
  const StartFileCase cases[] = {
      {"RE.in", "   0.100000\r\n          x\r\n", true, "RE.in, line 2: \"x\" is not a number."},
      {"RE.in", "   0.100000\r\n", true, "RE.in, line 2: the row of actor 2 is missing"},
      {"RE.in", "   0.100000   0.200000\r\n", true, "RE.in, line 1: 2 values where 1 are needed"},
  };
  for (const StartFileCase& c : cases) ExpectRefused(c);
}

// The run ends at the reader of FEE.dat or CovTheta.dat, which has freed
// the project's data (the start-up of the sampler used to go on and make a
// chain from the freed data).
TEST_F(BayesianStartFiles, MalformedParameterFilesEndTheRun) {
  const StartFileCase cases[] = {
      {"FEE.dat", "0.5\r\nx\r\n", false, "FEE.dat, line 2: \"x\" is not a number."},
      {"CovTheta.dat", "1 0\r\n0\r\n", false, "CovTheta.dat, line 2: 1 value where 2 are needed"},
  };
  for (const StartFileCase& c : cases) ExpectRefused(c);
}

}  // namespace
}  // namespace malvexa
