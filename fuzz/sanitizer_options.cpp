// AddressSanitizer's settings for every fuzz target; ASAN_OPTIONS still
// overrides each of them.
//
// The quarantine holds freed memory back from reuse, so that a use after
// free finds it poisoned. An input frees a few hundred kilobytes at most: 16
// MB still keeps what the last hundreds of inputs freed, whereas the default
// 256 MB made every input of a run's first minutes touch fresh pages (half of
// what an input cost) and kept the working set far beyond the caches.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }
