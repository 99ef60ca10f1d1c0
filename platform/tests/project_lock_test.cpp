#include "platform/project_lock.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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

// A child process that holds a project until it is told to end.
class ChildHolder {
 public:
  explicit ChildHolder(const std::string& project, bool as_other_user = false) {
    if (pipe(held_) != 0 || pipe(done_) != 0) return;
    pid_ = fork();
    if (pid_ != 0) {
      // A child that ends without holding is then seen at once.
      close(held_[1]);
      close(done_[0]);
      held_[1] = done_[0] = -1;
      return;
    }
    if (as_other_user && !BecomeOtherUser()) _exit(77);
    std::string why;
    char end = 0;
    if (!HoldProject(project, why) || write(held_[1], "1", 1) != 1 || read(done_[0], &end, 1) != 1) _exit(1);
    _exit(0);
  }
  // True once the child holds the project.
  bool Holds() {
    char ready = 0;
    return pid_ > 0 && read(held_[0], &ready, 1) == 1;
  }
  // The child's exit code after it was told to end.
  int End() {
    int status = 0;
    // A child that has ended already reads nothing.
    signal(SIGPIPE, SIG_IGN);
    if (write(done_[1], "1", 1) != 1) kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    close(held_[0]);
    close(done_[1]);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  pid_t pid() const { return pid_; }

  // In a child: drops the superuser's rights (to nobody), under which file
  // permissions are not checked; false when that fails.
  static bool BecomeOtherUser() {
    if (geteuid() != 0) return true;
    return setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
  }

 private:
  int held_[2] = {-1, -1};
  int done_[2] = {-1, -1};
  pid_t pid_ = -1;
};

// The exit code of `check` run in a child process without the superuser's
// rights; 77 when they cannot be dropped.
int RunAsOtherUser(const std::function<bool()>& check) {
  const pid_t child = fork();
  if (child == 0) {
    if (!ChildHolder::BecomeOtherUser()) _exit(77);
    _exit(check() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The programs find a project's files in any letter case: "big" and "BIG"
// are one project, and hold one lock.
TEST(ProjectLock, TheLockIsTheProjectsWhateverTheLetterCaseOfItsName) {
  TempDir dir;
  EXPECT_EQ(ProjectLockPath("BiG"), "~big.lock");
  EXPECT_EQ(ProjectLockPath("/data/My Folder/Sampson"), "/data/My Folder/~sampson.lock");
  ChildHolder holder("big");
  ASSERT_TRUE(holder.Holds());
  std::string refusal;
  for (const char* name : {"BIG", "Big", "big"}) {
    EXPECT_FALSE(HoldProject(name, refusal)) << name;
    EXPECT_NE(refusal.find("is being written by another program (process " + std::to_string(holder.pid()) + ")"),
              std::string::npos)
        << refusal;
  }
  // A hold of the shell's kind is refused as well, and holds once the
  // program has ended.
  ProjectHold hold;
  EXPECT_FALSE(hold.Take(dir.path().string() + "/BIG", refusal));
  EXPECT_EQ(holder.End(), 0);
  EXPECT_TRUE(hold.Take(dir.path().string() + "/BIG", refusal)) << refusal;
  EXPECT_TRUE(std::filesystem::exists("~big.lock"));
  ChildHolder second("Big");
  EXPECT_FALSE(second.Holds()) << "a program started while the shell holds the project is refused";
  EXPECT_EQ(second.End(), 1);
  hold.Release();
  EXPECT_FALSE(std::filesystem::exists("~big.lock"));
}

// A lock file that another user's umask made read-only to us still holds:
// the lock is taken through a file opened for reading, both ways.
TEST(ProjectLock, ALockFileThatCannotBeWrittenStillHolds) {
  TempDir dir;
  std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
  std::string refusal;
  ASSERT_TRUE(HoldProject("sampson", refusal)) << refusal;
  std::filesystem::permissions("~sampson.lock", std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::group_read |
                                                    std::filesystem::perms::others_read);
  const int refused = RunAsOtherUser([] {
    // A hold of its own: the child has this process's hold as well.
    ProjectHold hold;
    std::string why;
    return !hold.Take("sampson", why) && why.find("is being written by another program") != std::string::npos;
  });
  if (refused == 77) GTEST_SKIP() << "the superuser's rights cannot be dropped here";
  EXPECT_EQ(refused, 0) << "a second run went on while the project was held";
  // Once the project is free, the other user's run takes it through a
  // read-only open, and holds it against this one.
  ReleaseProject();
  WriteWholeFile("~sampson.lock", "");
  std::filesystem::permissions("~sampson.lock", std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::group_read |
                                                    std::filesystem::perms::others_read);
  ChildHolder other("sampson", true);
  ASSERT_TRUE(other.Holds()) << "the other user could not take a free project";
  EXPECT_FALSE(HoldProject("sampson", refusal));
  EXPECT_NE(refusal.find("is being written by another program"), std::string::npos) << refusal;
  EXPECT_EQ(other.End(), 0);
}

// In a folder that cannot be written a run would fail at its first replaced
// file, after reporting a run that did not happen: it is refused at once,
// with the reason.
TEST(ProjectLock, AFolderThatCannotBeWrittenIsRefusedAtTheStart) {
  TempDir dir;
  WriteWholeFile("sampson.MO", "definition\r\n");
  // The user may write the file, not the folder.
  std::filesystem::permissions("sampson.MO", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                                 std::filesystem::perms::group_read |
                                                 std::filesystem::perms::group_write |
                                                 std::filesystem::perms::others_read |
                                                 std::filesystem::perms::others_write);
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                               std::filesystem::perms::group_read |
                                               std::filesystem::perms::group_exec |
                                               std::filesystem::perms::others_read |
                                               std::filesystem::perms::others_exec);
  const int refused = RunAsOtherUser([] {
    std::string why;
    return !BeginProjectRun("sampson", {".MO"}, why) && why.find("cannot be written (Permission denied)") !=
                                                            std::string::npos;
  });
  std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
  if (refused == 77) GTEST_SKIP() << "the superuser's rights cannot be dropped here";
  EXPECT_EQ(refused, 0);
}

// A file the program cannot replace is refused with what is the matter and
// advice that can help: a file another user owns is not made writable by a
// chmod of this user's, and in a folder with the sticky bit (like /tmp) only
// its owner may replace it, which would fail at the end of the run.
TEST(ProjectLock, AFileThatCannotBeReplacedIsRefusedWithItsReason) {
  namespace fs = std::filesystem;
  struct Case {
    const char* title;
    fs::perms file;
    bool sticky;
    const char* reason;  // null: the run goes on
  };
  const Case cases[] = {
      {"unreadable", fs::perms::none, false, "the file sampson.MO cannot be read (permission denied), and this program"},
      {"another user's, not writable by this one", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read,
       false, "the file sampson.MO belongs to another user and cannot be written by you"},
      {"another user's in a sticky folder", fs::perms::all, true,
       "the file sampson.MO belongs to another user, and in its folder (whose sticky bit is set) only a file's owner "
       "may replace it"},
      {"another user's, writable by all", fs::perms::all, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TempDir dir;
    WriteWholeFile("sampson.MO", "definition\r\n");
    fs::permissions("sampson.MO", c.file);
    fs::permissions(dir.path(), c.sticky ? fs::perms::all | fs::perms::sticky_bit : fs::perms::all);
    const std::string reason = c.reason != nullptr ? c.reason : "";
    const int refused = RunAsOtherUser([&reason] {
      std::string why;
      const bool began = BeginProjectRun("sampson", {".MO"}, why);
      if (began) ReleaseProject();
      if (reason.empty()) return began;
      return !began && why.find(reason) != std::string::npos && why.find("chmod u+") == std::string::npos;
    });
    if (refused == 77) GTEST_SKIP() << "the superuser's rights cannot be dropped here";
    EXPECT_EQ(refused, 0);
    fs::permissions(dir.path(), fs::perms::all);
  }
  // The owner of a file marked read-only is told how to make it writable.
  TempDir dir;
  WriteWholeFile("sampson.MO", "definition\r\n");
  fs::permissions("sampson.MO", fs::perms::owner_read);
  EXPECT_NE(ReplaceRefusal("sampson.MO").find("the file sampson.MO is marked read-only, and this program would "
                                              "replace it; nothing was done. Make it writable (chmod u+w sampson.MO)"),
            std::string::npos)
      << ReplaceRefusal("sampson.MO");
}

// On a read-only file system no chmod helps: the refusal says what is the
// matter. The file system is mounted in a child's own mount namespace, which
// ends with the child.
TEST(ProjectLock, AFileOnAReadOnlyFileSystemIsRefusedAsSuch) {
  TempDir dir;
  std::filesystem::create_directory("ro");
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "ro", "tmpfs", 0, "size=64k") != 0) {
      _exit(77);
    }
    WriteWholeFile("ro/sampson.MO", "definition\r\n");
    if (mount(nullptr, "ro", nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) _exit(77);
    const std::string why = ReplaceRefusal("ro/sampson.MO");
    _exit(why.find("the file ro/sampson.MO is on a read-only file system, and this program would replace it; "
                   "nothing was done.") != std::string::npos &&
                  why.find("chmod") == std::string::npos
              ? 0
              : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no file system can be mounted here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Two projects whose names differ only in letter case cannot share a folder
// with programs that find a project's files in any letter case: the run is
// refused before anything, naming both files. One project's files in mixed
// case are one project.
TEST(ProjectLock, TwoProjectsWhoseNamesDifferOnlyInLetterCaseAreRefused) {
  struct Case {
    const char* title;
    std::vector<std::string> files;
    const char* clash;  // null: the run goes on
  };
  const Case cases[] = {
      {"two basic information files", {"big.IN", "big.MO", "Big.IN"}, "the folder holds Big.IN and big.IN,"},
      {"two model definitions", {"BIG.MO", "big.MO"}, "the folder holds BIG.MO and big.MO,"},
      {"one project in mixed case", {"big.IN", "Big.MO", "BIG.out"}, nullptr},
      {"another project that begins alike", {"big.IN", "Bigger.IN", "big2.IN", "Big.d01.bak"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TempDir dir;
    for (const std::string& file : c.files) WriteWholeFile(file, "x\r\n");
    std::string refusal;
    const bool began = BeginProjectRun("Big", {".MO"}, refusal);
    if (began) ReleaseProject();
    if (c.clash == nullptr) {
      EXPECT_TRUE(began) << refusal;
    } else {
      EXPECT_FALSE(began);
      EXPECT_NE(refusal.find(c.clash), std::string::npos) << refusal;
      EXPECT_FALSE(std::filesystem::exists("~big.lock")) << "a refused run holds nothing";
    }
  }
}

// Temporary files of runs ended by SIGKILL are removed by the next run on
// the project: only those of processes that are gone, only the project's,
// only of the rewrites' pattern.
TEST(ProjectLock, TemporariesLeftByEndedRunsAreRemoved) {
  TempDir dir;
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  int status = 0;
  ASSERT_EQ(waitpid(ended, &status, 0), ended);
  const std::string gone = std::to_string(ended);
  const std::string alive = std::to_string(getppid());
  const std::vector<std::string> removed = {"~sampson.MO." + gone + ".1.tmp", "~SAMPSON.chk." + gone + ".12.tmp"};
  const std::vector<std::string> kept = {"~sampson.MO." + alive + ".1.tmp", "~coleman.MO." + gone + ".1.tmp",
                                         "~sampson.MO." + gone + ".tmp", "sampson.MO." + gone + ".1.tmp",
                                         "~sampson.MO." + gone + ".1.tmpx"};
  for (const auto& name : removed) WriteWholeFile(name, "x");
  for (const auto& name : kept) WriteWholeFile(name, "x");
  std::string refusal;
  ASSERT_TRUE(BeginProjectRun("sampson", {".MO"}, refusal)) << refusal;
  ReleaseProject();
  for (const auto& name : removed) EXPECT_FALSE(std::filesystem::exists(name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(std::filesystem::exists(name)) << name;
}

}  // namespace
}  // namespace malvexa::platform
