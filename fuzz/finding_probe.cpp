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

__attribute__((noinline)) char* ProbeSix(Action action, char* block) {
  char* const done = action(block);
  depth_seen = depth_seen + 1;
  return done;
}
__attribute__((noinline)) char* ProbeFive(Action action, char* block) {
  char* const done = ProbeSix(action, block);
  depth_seen = depth_seen + 1;
  return done;
}
__attribute__((noinline)) char* ProbeFour(Action action, char* block) {
  char* const done = ProbeFive(action, block);
  depth_seen = depth_seen + 1;
  return done;
}
__attribute__((noinline)) char* ProbeThree(Action action, char* block) {
  char* const done = ProbeFour(action, block);
  depth_seen = depth_seen + 1;
  return done;
}
__attribute__((noinline)) char* ProbeTwo(Action action, char* block) {
  char* const done = ProbeThree(action, block);
  depth_seen = depth_seen + 1;
  return done;
}
__attribute__((noinline)) char* ProbeOne(Action action, char* block) {
  char* const done = ProbeTwo(action, block);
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
