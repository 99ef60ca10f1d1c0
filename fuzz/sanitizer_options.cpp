// AddressSanitizer's settings for every fuzz target; ASAN_OPTIONS still
// overrides each of them.
//
// The quarantine holds freed memory back from reuse, so that a use after
// free finds it poisoned. An input frees a few hundred kilobytes at most: 16
// MB still keeps what the last hundreds of inputs freed, whereas the default
// 256 MB made every input of a run's first minutes touch fresh pages (half of
// what an input cost) and kept the working set far beyond the caches.
//
// Freed memory stays with the process instead of going back to the system
// every few seconds: the next inputs took the same pages back at once, so
// each return cost a system call, a flush of the address translations and a
// page fault per page (a few per cent of an input; a thousand inputs of
// fuzz_basic_information made 254 such calls, now 12). A run's size is
// still bounded by its -rss_limit_mb.
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=16:allocator_release_to_os_interval_ms=-1";
}
