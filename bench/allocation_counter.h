// The number of heap allocations made so far in the benchmark program, so
// that a benchmark can report how many its hot loop makes per call.
#pragma once

#include <cstdint>

namespace malvexa::bench {

uint64_t AllocationCount();

}  // namespace malvexa::bench
