#include "platform/interrupt_cleanup.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace malvexa::platform {

namespace {

// A run has a few report and trace files open at once; room for many more.
constexpr int kSlots = 64;
constexpr std::size_t kLongestPath = 4096;

enum SlotState : int { kFree = 0, kFilling = 1, kHeld = 2 };

struct Slot {
  std::atomic<int> state{kFree};
  char path[kLongestPath];
};

Slot slots[kSlots];

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots' states");

void StopOnSignal(int signal_number) {
  RemoveNotedTemporaryFiles();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

}  // namespace

void NoteTemporaryFile(const std::string& path) {
  std::error_code ec;
  const std::string absolute = std::filesystem::absolute(path, ec).string();
  if (ec || absolute.size() >= kLongestPath) return;
  for (Slot& slot : slots) {
    int expected = kFree;
    if (!slot.state.compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(slot.path, absolute.c_str(), absolute.size() + 1);
    slot.state.store(kHeld);
    return;
  }
}

void ForgetTemporaryFile(const std::string& path) {
  std::error_code ec;
  const std::string absolute = std::filesystem::absolute(path, ec).string();
  if (ec) return;
  for (Slot& slot : slots) {
    if (slot.state.load() == kHeld && absolute == slot.path) {
      slot.state.store(kFree);
      return;
    }
  }
}

void RemoveNotedTemporaryFiles() {
  for (Slot& slot : slots) {
    if (slot.state.load() == kHeld) unlink(slot.path);
  }
}

void RemoveTemporaryFilesOnInterrupt() {
  for (const int signal_number : {SIGINT, SIGTERM}) {
    // A signal ignored at the start stays ignored (a program started in the
    // background of a script, or under nohup).
    struct sigaction current {};
    if (sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = StopOnSignal;
    sigemptyset(&action.sa_mask);
    // Both signals wait while one is handled: the files are removed once.
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace malvexa::platform
