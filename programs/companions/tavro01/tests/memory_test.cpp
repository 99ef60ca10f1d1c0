// tavro01 when the project's data do not fit in memory: the run stops with a
// report that names what could not be allocated, never with an unfinished
// report.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "lib/model/model_core_globals.h"
#include "lib/project/data_arrays.h"
#include "lib/project/model_specification.h"
#include "platform/command_line.h"
#include "platform/test_support/program_runs.h"
#include "platform/test_support/sanitizer.h"
#include "platform/test_support/temp_dir.h"
#include "platform/test_support/text_lines.h"
#include "programs/companions/tavro01/run.h"
#include "programs/companions/tavro01/test_support/project_setup.h"

namespace malvexa {
namespace {

using testing::Contains;
using testing::ReadWholeFile;
using testing::WriteWholeFile;


// The general information of a project: M waves of n actors with Zc changing
// dyadic covariates. The files it names need not exist: the data are sized
// before any of them is read.
std::string GeneralInformation(int M, int n, int Zc) {
  std::string text = "@1\n" + std::to_string(M) + "\n" + std::to_string(n) + "\n1\n0\n0\n0\n0\n" +
                     std::to_string(Zc) + "\n0\n@2\n";
  for (int m = 1; m <= M; ++m) text += "net" + std::to_string(m) + ".dat\n1\n\n";
  return text + "friendship\n";
}

class Tavro01MemoryTest : public ::testing::Test {
 protected:
  void TearDown() override {
    testing::ResetLibraryState();
    const char* program[] = {"tavro01"};
    platform::SetCommandLine(1, program);
  }

  testing::TempDir dir_;
};

TEST_F(Tavro01MemoryTest, DataThatCannotBeAllocatedStopTheRunWithTheArrayNamed) {
  WriteWholeFile("p.IN", GeneralInformation(4, 30, 2));
  DataArrays.reset();
  ProjectGlobals.reset();
  const char* argv[] = {"tavro01", "p"};
  platform::SetCommandLine(2, argv);
  DataArrays.AllocationLimit = 1000;
  RunProjectInitialisation();

  EXPECT_TRUE(ProjectGlobals.FatalErrorOccurred);
  const std::string message =
      "Not enough memory for the project's data: ChangingDyads (the changing dyadic covariates, 2 x 3 x 31 x 31 "
      "entries, 1 MB) could not be allocated.";
  const std::string out = ReadWholeFile("p.out");
  EXPECT_TRUE(Contains(out, message + "\r\nThis is an error.\r\nProgram terminated.\r\n")) << out;
  EXPECT_TRUE(Contains(ReadWholeFile("p.log"), message + "\r\n\r\nThis is an error. Program stops.\r\n"));
  EXPECT_FALSE(Contains(out, "Initialisation of project"));
  EXPECT_TRUE(DataArrays.ChangingDyads.empty());
  EXPECT_TRUE(DataArrays.ObservedNets.empty());
}

// The largest project within the limits, run as a program under a lowered
// address-space limit: its data need well over the limit, so the allocation
// really fails.
TEST_F(Tavro01MemoryTest, ProgramOutOfMemoryAtTheLimitsEndsWithAReportAndExitCodeOne) {
#ifdef MALVEXA_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
  WriteWholeFile("big.IN", GeneralInformation(99, 900, 10));
  const std::string command = "ulimit -v 600000; exec '" + std::string(TAVRO01_PROGRAM) +
                              "' big > stdout.txt 2> stderr.txt < /dev/null";
  EXPECT_EQ(testing::ExitCode(command), 1) << ReadWholeFile("stderr.txt");
  const std::string out = ReadWholeFile("big.out");
  EXPECT_TRUE(Contains(out, "Not enough memory for the project's data: ChangingDyads (the changing dyadic "
                            "covariates, 10 x 98 x 901 x 901 entries, 796 MB) could not be allocated.\r\n"
                            "This is an error.\r\nProgram terminated.\r\n"))
      << out;
  const std::string err = ReadWholeFile("stderr.txt");
  EXPECT_FALSE(Contains(err, "bad_alloc")) << err;
  EXPECT_TRUE(Contains(err, "Not enough memory for the project's data")) << err;
#endif
}

}  // namespace
}  // namespace malvexa
