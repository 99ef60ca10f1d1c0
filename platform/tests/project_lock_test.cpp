#include "platform/project_lock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/test_support/temp_dir.h"
#include "platform/text_file.h"

namespace malvexa::platform {
namespace {

using testing::ReadWholeFile;
using testing::TempDir;
using testing::WriteWholeFile;

// A second program on a project that one holds is refused, with the project
// and the holder named; once the holder ends, also without giving the
// project back (a crash), the project can be taken again.
TEST(ProjectLock, OneProgramAtATimeHoldsAProject) {
  TempDir dir;
  int held[2];
  int done[2];
  ASSERT_EQ(pipe(held), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t holder = fork();
  ASSERT_NE(holder, -1);
  if (holder == 0) {
    std::string why;
    char end = 0;
    if (!HoldProject("sampson", why) || write(held[1], "1", 1) != 1 || read(done[0], &end, 1) != 1) _exit(1);
    _exit(0);  // ends holding it
  }
  char ready = 0;
  ASSERT_EQ(read(held[0], &ready, 1), 1);
  std::string refusal;
  EXPECT_FALSE(HoldProject("sampson", refusal));
  EXPECT_NE(refusal.find("the project sampson is being written by another program (process " +
                         std::to_string(holder) + ") in this folder; nothing was done."),
            std::string::npos)
      << refusal;
  // Another project of the folder is free.
  EXPECT_TRUE(HoldProject("coleman", refusal)) << refusal;
  ReleaseProject();
  EXPECT_FALSE(std::filesystem::exists("~coleman.lock"));

  ASSERT_EQ(write(done[1], "1", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(holder, &status, 0), holder);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(std::filesystem::exists("~sampson.lock")) << "left by a holder that did not give it back";
  EXPECT_TRUE(HoldProject("sampson", refusal)) << refusal;
  ReleaseProject();
  EXPECT_FALSE(std::filesystem::exists("~sampson.lock"));
  for (int fd : {held[0], held[1], done[0], done[1]}) close(fd);

  // A program that ends by exit (a return from main) gives it back.
  const pid_t leaving = fork();
  ASSERT_NE(leaving, -1);
  if (leaving == 0) {
    std::string why;
    if (!HoldProject("sampson", why) || !std::filesystem::exists("~sampson.lock")) _exit(1);
    std::exit(0);
  }
  ASSERT_EQ(waitpid(leaving, &status, 0), leaving);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(std::filesystem::exists("~sampson.lock"));
}

// A program refuses, before anything, to replace a file the user marked
// read-only, also when it runs as the superuser.
TEST(ProjectLock, AReadOnlyFileThatTheProgramWouldReplaceIsRefused) {
  TempDir dir;
  WriteWholeFile("sampson.MO", "definition\r\n");
  WriteWholeFile("sampson.SI", "specification\r\n");
  std::filesystem::permissions("sampson.SI", std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                                 std::filesystem::perms::others_read);
  std::string refusal;
  EXPECT_FALSE(BeginProjectRun("sampson", {".MO", ".SI"}, refusal));
  EXPECT_NE(refusal.find("the file sampson.SI is marked read-only"), std::string::npos) << refusal;
  EXPECT_FALSE(std::filesystem::exists("~sampson.lock")) << "a refused run holds nothing";
  EXPECT_TRUE(BeginProjectRun("sampson", {".MO"}, refusal)) << refusal;
  ReleaseProject();
}

}  // namespace
}  // namespace malvexa::platform
