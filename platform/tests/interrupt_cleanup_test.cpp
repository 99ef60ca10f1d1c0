#include "platform/interrupt_cleanup.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <utility>

#include "platform/test_support/temp_dir.h"
#include "platform/text_file.h"

namespace malvexa::platform {
namespace {

using testing::ReadWholeFile;
using testing::TempDir;
using testing::WriteWholeFile;

std::set<std::string> Names() {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) names.insert(entry.path().filename().string());
  return names;
}

// A program stopped by SIGINT or SIGTERM in the middle of its rewrites: the
// temporary files of those still open are gone, the files they were to
// replace are as they were, a rewrite already closed stays, and the program
// ends by the signal itself.
TEST(InterruptCleanup, ASignalRemovesTheOpenTemporaryFilesAndEndsTheProgramByIt) {
  for (const int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal_number);
    TempDir dir;
    WriteWholeFile("run.out", "earlier\r\n");
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      RemoveTemporaryFilesOnInterrupt();
      TextFile report("run.out");
      report.RewriteAtomically();
      report.WriteLn("half written");
      report.Flush();
      TextFile trace("runTheta.m");
      trace.RewriteAtomically();
      TextFile done("done.m");
      done.RewriteAtomically();
      done.WriteLn("done");
      done.Close();
      std::raise(signal_number);
      _exit(0);  // never returns into the test runner
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child exited with " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_EQ(Names(), (std::set<std::string>{"run.out", "done.m"}));
    EXPECT_EQ(ReadWholeFile("run.out"), "earlier\r\n");
    EXPECT_EQ(ReadWholeFile("done.m"), "done\r\n");
  }
}

// A program that names itself says on standard error that a signal stopped
// it, and by which one; it still ends by the signal.
TEST(InterruptCleanup, AProgramThatNamesItselfSaysThatASignalStoppedIt) {
  const std::pair<int, const char*> signals[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}};
  for (const auto& [signal_number, name] : signals) {
    SCOPED_TRACE(name);
    TempDir dir;
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      if (std::freopen("stderr.txt", "w", stderr) == nullptr) _exit(2);
      RemoveTemporaryFilesOnInterrupt("tavro04");
      std::raise(signal_number);
      _exit(0);  // never returns into the test runner
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child exited with " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_EQ(ReadWholeFile("stderr.txt"), std::string("tavro04: stopped by ") + name +
                                               " before the end of its run; a file it was replacing is left as it "
                                               "was.\n");
  }
}

// Only the files still noted are removed: a file forgotten again (closed or
// discarded by its writer) is left alone. A file is noted where it is when
// noted, whatever directory the program is in when it is stopped.
TEST(InterruptCleanup, OnlyNotedFilesAreRemoved) {
  TempDir dir;
  std::filesystem::create_directory("sub");
  WriteWholeFile("~a.1.tmp", "a");
  WriteWholeFile("~b.2.tmp", "b");
  WriteWholeFile("sub/~c.3.tmp", "c");
  const int a = NoteTemporaryFile("~a.1.tmp");
  const int b = NoteTemporaryFile("~b.2.tmp");
  const int c = NoteTemporaryFile("sub/~c.3.tmp");
  ASSERT_NE(a, kNotNoted);
  ASSERT_NE(b, kNotNoted);
  ASSERT_NE(c, kNotNoted);
  ForgetTemporaryFile(b);
  ForgetTemporaryFile(kNotNoted);  // a file that found no slot: nothing to forget
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path("sub");
  RemoveNotedTemporaryFiles();
  std::filesystem::current_path(home);
  EXPECT_EQ(Names(), (std::set<std::string>{"~b.2.tmp", "sub"}));
  EXPECT_TRUE(std::filesystem::is_empty("sub"));
  ForgetTemporaryFile(a);
  ForgetTemporaryFile(c);
}

// A run that has a report to finish: the first signal only asks it to stop,
// and it goes on to its safe point; it then ends by that signal, its noted
// files removed. A second signal before that ends it at once.
TEST(InterruptCleanup, TheFirstSignalAsksToStopAndASecondEndsTheProgram) {
  struct Case {
    int signal_number;
    bool second_signal;
  };
  for (const Case& c : {Case{SIGINT, false}, Case{SIGTERM, false}, Case{SIGINT, true}}) {
    SCOPED_TRACE(std::to_string(c.signal_number) + (c.second_signal ? ", twice" : ", once"));
    TempDir dir;
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      StopAtSafePointOnFirstInterrupt();
      TextFile trace("run.chk");
      trace.RewriteAtomically();
      if (InterruptRequested()) _exit(10);
      std::raise(c.signal_number);
      // Still running: the report of what was done can be written.
      if (!InterruptRequested() || InterruptSignal() != c.signal_number) _exit(11);
      WriteWholeFile("report.out", "stopped\r\n");
      if (c.second_signal) std::raise(c.signal_number == SIGINT ? SIGTERM : SIGINT);
      EndByInterruptSignal();
      _exit(12);  // never returns into the test runner
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child exited with " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), c.second_signal ? SIGTERM : c.signal_number);
    EXPECT_EQ(Names(), (std::set<std::string>{"report.out"})) << "no temporary file is left";
  }
  ResetInterruptRequest();
  EXPECT_FALSE(InterruptRequested());
  EndByInterruptSignal();  // without a signal: returns
}

}  // namespace
}  // namespace malvexa::platform
