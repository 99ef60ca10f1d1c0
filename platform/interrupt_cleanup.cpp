/*
 * Keeps two fixed tables, one of files to delete and one of files to rename back, that a signal
 * handler can walk without allocating. Ordinary code fills a slot and publishes it through its
 * atomic state; the clean-up acts on held slots only, then the default action is restored and the
 * signal raised again. With the safe-point handler the first signal is merely recorded for the run
 * to poll through InterruptRequested, and EndByInterruptSignal does the ending later. The index
 * that a Note call returns must go to the matching Forget call.
 */
#include "platform/interrupt_cleanup.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace malvexa::platform {

namespace {

// A run has a few report and trace files open at once; room for many more.
constexpr int kSlots = 64;
constexpr std::size_t kLongestPath = 4096;

// A slot goes from free to filling to held. Filling claims it against other callers while the
// clean-up still passes over it, so a half-written path is not used.
enum SlotState : int { kFree = 0, kFilling = 1, kHeld = 2 };

struct Slot {
  std::atomic<int> state{kFree};
  char path[kLongestPath];
};

Slot slots[kSlots];

// An atomic built on a lock could hang the handler if the signal arrived while the interrupted
// code held that lock.
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots' states");

// A few files put back at once (a definition and a specification).
constexpr int kPutBackSlots = 8;
constexpr std::size_t kLongestMessage = 1024;

struct PutBackSlot {
  std::atomic<int> state{kFree};
  char kept[kLongestPath];
  char target[kLongestPath];
  char message[kLongestMessage];
};

PutBackSlot put_back_slots[kPutBackSlots];

// An absolute path in `out` (kLongestPath bytes); false when too long.
bool AbsolutePath(const std::string& path, char* out) {
  std::size_t used = 0;
  if (path.empty() || path.front() != '/') {
    if (::getcwd(out, kLongestPath) == nullptr) return false;
    used = std::strlen(out);
    if (used == 0 || out[used - 1] != '/') {
      if (used + 1 >= kLongestPath) return false;
      out[used++] = '/';
    }
  }
  // The comparison leaves one byte for the terminating null, so the longest path that fits has
  // 4095 characters.
  if (used + path.size() >= kLongestPath) return false;
  std::memcpy(out + used, path.c_str(), path.size() + 1);
  return true;
}

// What the program says when a signal ends it, one text per signal, made
// when the handlers are installed: the handler only writes it.
constexpr std::size_t kLongestStopText = 256;
char stop_text_interrupt[kLongestStopText] = "";
char stop_text_terminate[kLongestStopText] = "";

void MakeStopText(char* out, const char* program, const char* signal_name) {
  std::snprintf(out, kLongestStopText,
                "%s: stopped by %s before the end of its run; a file it was replacing is left as it was.\n", program,
                signal_name);
}

void SayStop(int signal_number) {
  const char* text = signal_number == SIGINT ? stop_text_interrupt : stop_text_terminate;
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, std::strlen(text));
}

void StopOnSignal(int signal_number) {
  RemoveNotedTemporaryFiles();
  PutBackNotedFiles();
  SayStop(signal_number);
  // Without the default action back in place, raising the signal would lead into this handler
  // again. The signal is blocked while the handler runs, so the raised one takes effect when it
  // returns.
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

std::atomic<int> interrupts{0};
std::atomic<int> first_signal{0};

void StopAtSafePointOnSignal(int signal_number) {
  // fetch_add returns the count before the addition, so just one signal sees 0 and is recorded as
  // the first; the next one goes on to end the program.
  if (interrupts.fetch_add(1) == 0) {
    first_signal.store(signal_number);
    return;
  }
  StopOnSignal(signal_number);
}

void InstallHandler(void (*handler)(int)) {
  for (const int signal_number : {SIGINT, SIGTERM}) {
    // A signal ignored at the start stays ignored (a program started in the
    // background of a script, or under nohup).
    struct sigaction current {};
    if (sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Both signals wait while one is handled: the files are removed once.
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace

int NoteTemporaryFile(const std::string& path) {
  // Made in place, without allocating: a run notes a file at every atomic
  // rewrite.
  char absolute[kLongestPath];
  std::size_t used = 0;
  if (path.empty() || path.front() != '/') {
    if (::getcwd(absolute, kLongestPath) == nullptr) return kNotNoted;
    used = std::strlen(absolute);
    if (used == 0 || absolute[used - 1] != '/') {
      if (used + 1 >= kLongestPath) return kNotNoted;
      absolute[used++] = '/';
    }
  }
  if (used + path.size() >= kLongestPath) return kNotNoted;
  std::memcpy(absolute + used, path.c_str(), path.size() + 1);
  for (int k = 0; k < kSlots; ++k) {
    Slot& slot = slots[k];
    int expected = kFree;
    // A failed exchange overwrites `expected` with the state it found, which is why the variable
    // is set to kFree afresh for each slot.
    if (!slot.state.compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(slot.path, absolute, used + path.size() + 1);
    // Stored last: from here on a signal removes the file, so the path must be complete.
    slot.state.store(kHeld);
    return k;
  }
  return kNotNoted;
}

void ForgetTemporaryFile(int handle) {
  if (handle >= 0 && handle < kSlots) slots[handle].state.store(kFree);
}

void RemoveNotedTemporaryFiles() {
  for (Slot& slot : slots) {
    // The slot stays held, so a second call tries the same path again; unlink just fails when the
    // file is already gone.
    if (slot.state.load() == kHeld) unlink(slot.path);
  }
}

int NotePutBackOnInterrupt(const std::string& kept, const std::string& target, const std::string& message) {
  if (message.size() >= kLongestMessage) return kNotNoted;
  for (int k = 0; k < kPutBackSlots; ++k) {
    PutBackSlot& slot = put_back_slots[k];
    int expected = kFree;
    if (!slot.state.compare_exchange_strong(expected, kFilling)) continue;
    // Both paths are written straight into the slot, so it has to be claimed first, and given back
    // when either path does not fit.
    if (!AbsolutePath(kept, slot.kept) || !AbsolutePath(target, slot.target)) {
      slot.state.store(kFree);
      return kNotNoted;
    }
    std::memcpy(slot.message, message.c_str(), message.size() + 1);
    slot.state.store(kHeld);
    return k;
  }
  return kNotNoted;
}

void ForgetPutBack(int handle) {
  if (handle >= 0 && handle < kPutBackSlots) put_back_slots[handle].state.store(kFree);
}

void PutBackNotedFiles() {
  for (PutBackSlot& slot : put_back_slots) {
    // Freeing the slot before the rename means a file is put back at most once per note, even if
    // this runs again. The message follows only a rename that succeeded.
    int expected = kHeld;
    if (!slot.state.compare_exchange_strong(expected, kFree)) continue;
    if (::rename(slot.kept, slot.target) != 0) continue;
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, slot.message, std::strlen(slot.message));
  }
}

void RemoveTemporaryFilesOnInterrupt(const char* program) {
  if (program != nullptr) {
    MakeStopText(stop_text_interrupt, program, "SIGINT");
    MakeStopText(stop_text_terminate, program, "SIGTERM");
  }
  InstallHandler(StopOnSignal);
}

// Takes the place of a handler installed earlier for the same signals. Stop texts already made by
// RemoveTemporaryFilesOnInterrupt stay in memory, and a second signal writes them.
void StopAtSafePointOnFirstInterrupt() { InstallHandler(StopAtSafePointOnSignal); }

bool InterruptRequested() { return interrupts.load() > 0; }

int InterruptSignal() { return first_signal.load(); }

// Follows the same order as StopOnSignal, files first and signal last, because raising the signal
// with its default action ends the process. No stop text is written on this path.
void EndByInterruptSignal() {
  const int signal_number = first_signal.load();
  if (signal_number == 0) return;
  RemoveNotedTemporaryFiles();
  PutBackNotedFiles();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void ResetInterruptRequest() {
  interrupts.store(0);
  first_signal.store(0);
}

}  // namespace malvexa::platform
