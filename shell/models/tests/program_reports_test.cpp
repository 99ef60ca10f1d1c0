// The error read back from a failed program's report, and the names of the
// transformed copies written as the user's files.
#include "shell/models/program_reports.h"

#include <string>

#include <gtest/gtest.h>

#include "shell/session/session.h"
#include "shell/session/test_support/scripted_prompt.h"

namespace malvexa::shell {
namespace {

TEST(ProgramReportsTest, TheErrorAProgramStoppedOnIsFoundWithItsLine) {
  struct Case {
    const char* report;
    int line;
    const char* message;
  } cases[] = {
      // A fatal stop: its message with the detail written just before it.
      {"Report\r\n\r\n3 actors.\r\nThe number of actors is larger than constant nmax.\r\n\r\nToo many actors.\r\n"
       "This is an error.\r\nProgram terminated.\r\n",
       3, "The number of actors is larger than constant nmax. Too many actors."},
      {"Report\n\nEvery row must hold one value.\n\nFile a.dat does not fit.\nThis is an error.\n", 2,
       "Every row must hold one value. File a.dat does not fit."},
      {"Report\nFile a.dat does not fit.\nThis is an error.\n", 1, "File a.dat does not fit."},
      // A detail that begins with the message is said once.
      {"Report\nUnexpected end of file ~a.dat after line 10, variable 1, each line giving 1 variables.\n\n"
       "Unexpected end of file ~a.dat\nThis is an error.\n",
       1, "Unexpected end of file ~a.dat after line 10, variable 1, each line giving 1 variables."},
      {"Report\n\nAn error occurred in the initialisation of project <<x>> .\n", 2,
       "An error occurred in the initialisation of project <<x>> ."},
      {"Report\n\nInitialisation of project <<x>> executed succesfully.\n", -1, ""},
      {"", -1, ""},
  };
  for (const Case& c : cases) {
    const ReportError error = FindReportError(c.report);
    EXPECT_EQ(error.line, c.line) << c.report;
    EXPECT_EQ(error.message, c.message) << c.report;
  }
}

// A copy is recognised by "~" and the file name of a network or actor file, and the path kept in
// the session takes its place. A path in front of the "~" is replaced with it, whether it is
// Tmpdir or another one such as "tmp/". The name has to end there: a full stop, comma or quote may
// follow, but the 2 in "~samplk1.dat2" makes it another file, which is left alone.
TEST(ProgramReportsTest, CopyNamesBecomeTheUsersFiles) {
  Directories dirs;
  dirs.Tmpdir = "/tmp/work/";
  testing::ScriptedPrompt prompt;
  Session session(dirs, prompt);
  session.step1.Applied.Networks = {{"w1", "data/samplk1.dat"}, {"w2", "/home/u/samplk2.dat"}};
  session.step1.Applied.Actorfiles.push_back({"age", "data/age.txt", 1, {}});
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"File /tmp/work/~samplk2.dat does not fit 18 actors.", "File /home/u/samplk2.dat does not fit 18 actors."},
      {"Reading tmp/~samplk1.dat, line 3", "Reading data/samplk1.dat, line 3"},
      {"\"~age.txt\" and ~samplk1.dat.", "\"data/age.txt\" and data/samplk1.dat."},
      {"~samplk1.dat2 is another file", "~samplk1.dat2 is another file"},
      {"no copy named", "no copy named"},
  };
  for (const Case& c : cases) EXPECT_EQ(WithUserFileNames(session, c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace malvexa::shell
