// A stand-in for a fuzz target with faults of its own, for the test of how a
// fuzz run finds faults (scripts/tests/fuzz_finding_test.sh): the input
// "leak" leaks a block, "use after free" reads a freed one; any other input
// does nothing. Each block is made and freed six calls deep, so that a
// report with the whole stacks names ProbeOne and one with a few frames does
// not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

volatile int depth_seen = 0;  // a call with work after it is not made a jump

using Action = char* (*)(char*);

char* Make(char*) { return static_cast<char*>(std::malloc(24)); }
char* Free(char* block) {
  std::free(block);
  return block;
}

// Calls Depth.. 6 of the chain below ProbeOne, each a frame of its own.
template <int Depth>
__attribute__((noinline)) char* Probe(Action action, char* block) {
  char* done = nullptr;
  if constexpr (Depth == 6) {
    done = action(block);
  } else {
    done = Probe<Depth + 1>(action, block);
  }
  depth_seen = depth_seen + 1;
  return done;
}
// The outermost call, by the name the whole stacks are known by.
__attribute__((noinline)) char* ProbeOne(Action action, char* block) {
  char* const done = Probe<2>(action, block);
  depth_seen = depth_seen + 1;
  return done;
}

char* volatile kept = nullptr;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input == "leak") {
    kept = ProbeOne(Make, nullptr);
    kept = nullptr;
  } else if (input == "use after free") {
    char* const block = ProbeOne(Make, nullptr);
    ProbeOne(Free, block);
    return block[3];
  }
  return 0;
}
