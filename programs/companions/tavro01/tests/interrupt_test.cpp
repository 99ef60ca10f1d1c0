// tavro01 stopped at any moment of its run: every project file is then the
// earlier one or the new one, whole; a stop by SIGINT puts the earlier
// model definition and simulation specification back and says so.
#include <algorithm>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "platform/test_support/temp_dir.h"

namespace malvexa {
namespace {

namespace fs = std::filesystem;
using testing::ReadWholeFile;
using testing::WriteWholeFile;

// A project of 500 actors observed three times, large enough that a run
// takes a while (a tenth of a second or so).
void WriteLargeProject() {
  constexpr int kActors = 500;
  constexpr int kWaves = 3;
  std::mt19937 random(52);
  std::bernoulli_distribution tie(0.02);
  std::string info = "@1\n" + std::to_string(kWaves) + "\n" + std::to_string(kActors) + "\n1\n0\n0\n0\n0\n0\n0\n@2\n";
  for (int m = 1; m <= kWaves; ++m) {
    std::string net;
    for (int i = 0; i < kActors; ++i) {
      for (int j = 0; j < kActors; ++j) net += (i != j && tie(random)) ? (j == 0 ? "1" : " 1") : (j == 0 ? "0" : " 0");
      net += "\n";
    }
    WriteWholeFile("net" + std::to_string(m) + ".dat", net);
    info += "net" + std::to_string(m) + ".dat\n1\n\n";
  }
  WriteWholeFile("big.IN", info + "friendship\n");
}

const char* const kProjectFiles[] = {"big.MO", "big.SI", "big.out", "big.log"};

std::string OldContent(const std::string& file) { return "earlier " + file + "\r\n"; }

void WriteOldFiles() {
  for (const char* file : kProjectFiles) WriteWholeFile(file, OldContent(file));
  fs::remove("big.MO.bak");
  fs::remove("big.SI.bak");
}

struct Reference {
  std::string definition;
  std::string specification;
  std::string out_end;  // the last bytes of a whole report (dated within)
  std::string log_end;
  double seconds = 0;
};

std::string Tail(const std::string& text) { return text.substr(text.size() > 200 ? text.size() - 200 : 0); }

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Starts tavro01 on the project, stops it by `signal_number` after `delay`
// seconds; returns its wait status.
int RunAndStop(int signal_number, double delay) {
  const pid_t child = fork();
  if (child == 0) {
    freopen("/dev/null", "r", stdin);
    freopen("stderr.txt", "w", stderr);
    freopen("/dev/null", "w", stdout);
    execl(TAVRO01_PROGRAM, "tavro01", "big", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (delay > 0) {
    const timespec pause{static_cast<time_t>(delay), static_cast<long>((delay - static_cast<long>(delay)) * 1e9)};
    nanosleep(&pause, nullptr);
  }
  if (signal_number != 0) kill(child, signal_number);
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

class Tavro01InterruptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteLargeProject();
    // The shorter of two whole runs: a first run on a loaded machine (cold
    // caches, other tests beside it) may take several times as long, and
    // the signals, drawn over that time, would mostly come after the end.
    reference_.seconds = 0;
    for (int run = 0; run < 2; ++run) {
      WriteOldFiles();
      const auto start = std::chrono::steady_clock::now();
      const int status = RunAndStop(0, 0);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      reference_.seconds = run == 0 ? seconds : std::min(reference_.seconds, seconds);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadWholeFile("stderr.txt");
    }
    reference_.definition = ReadWholeFile("big.MO");
    reference_.specification = ReadWholeFile("big.SI");
    reference_.out_end = Tail(ReadWholeFile("big.out"));
    reference_.log_end = Tail(ReadWholeFile("big.log"));
    ASSERT_NE(reference_.definition, OldContent("big.MO"));
  }

  // Each file old or new, and whole; the number of files found new.
  int CheckWhole(const std::string& when) {
    int new_files = 0;
    const std::string definition = ReadWholeFile("big.MO");
    const std::string specification = ReadWholeFile("big.SI");
    EXPECT_TRUE(definition == OldContent("big.MO") || definition == reference_.definition) << when;
    EXPECT_TRUE(specification == OldContent("big.SI") || specification == reference_.specification) << when;
    new_files += definition == reference_.definition;
    for (const auto& [file, end] : {std::pair{"big.out", reference_.out_end}, std::pair{"big.log", reference_.log_end}}) {
      const std::string report = ReadWholeFile(file);
      EXPECT_TRUE(report == OldContent(file) || EndsWith(report, end)) << when << ": " << file << " cut short";
    }
    return new_files;
  }

  testing::TempDir dir_;
  Reference reference_;
};

// Killed at random moments (a fixed seed): each file is whole, old or new,
// and the project always has its model definition.
TEST_F(Tavro01InterruptTest, AKillAtAnyMomentLeavesEveryFileWholeOldOrNew) {
  std::mt19937 random(4);
  std::uniform_real_distribution<double> moment(0.0, 1.1 * reference_.seconds);
  constexpr int kKills = 25;
  int stopped = 0;
  for (int k = 0; k < kKills; ++k) {
    WriteOldFiles();
    const double delay = moment(random);
    const int status = RunAndStop(SIGKILL, delay);
    stopped += WIFSIGNALED(status);
    CheckWhole("kill " + std::to_string(k) + " after " + std::to_string(delay) + " s");
  }
  EXPECT_GE(stopped, kKills / 4) << "the runs ended before they were killed: the test shows nothing";
}

// Stopped by SIGINT: a run that had not ended puts the earlier definition
// and specification back and says so; its reports are the earlier ones.
TEST_F(Tavro01InterruptTest, AnInterruptPutsTheEarlierFilesBackAndSaysSo) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> moment(0.0, 1.1 * reference_.seconds);
  constexpr int kInterrupts = 15;
  int put_back = 0;
  for (int k = 0; k < kInterrupts; ++k) {
    WriteOldFiles();
    const double delay = moment(random);
    const int status = RunAndStop(SIGINT, delay);
    const std::string when = "interrupt " + std::to_string(k) + " after " + std::to_string(delay) + " s";
    const int new_files = CheckWhole(when);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) continue;  // ended first
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << when;
    if (new_files == 1) {
      // The signal came after the run had put every file in place and
      // ended (on a loaded machine the process may take a while to exit):
      // the new files stay, as a whole set.
      EXPECT_NE(ReadWholeFile("big.SI"), OldContent("big.SI")) << when << ": a new definition beside the old specification";
      EXPECT_EQ(ReadWholeFile("stderr.txt").find("was put back"), std::string::npos) << when;
      continue;
    }
    EXPECT_EQ(ReadWholeFile("big.SI"), OldContent("big.SI")) << when;
    const std::string said = ReadWholeFile("stderr.txt");
    if (said.find("was put back as it was before this run") != std::string::npos) {
      ++put_back;
      EXPECT_NE(said.find("tavro01: stopped by a signal: big.MO was put back as it was before this run.\n"),
                std::string::npos)
          << said;
    }
  }
  EXPECT_GT(put_back, 0) << "no interrupt came while the run was replacing the files";
}

}  // namespace
}  // namespace malvexa
