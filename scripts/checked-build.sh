# Sourced by scripts/test.sh and scripts/fuzz.sh: the one checked build that
# both use. clang with AddressSanitizer, UndefinedBehaviorSanitizer and
# libFuzzer's coverage in every library, so that the unit tests and the fuzz
# targets share one compilation of the libraries. The statistical tests are
# left out: they run in an optimised build of their own.
checked_build_dir=$(realpath -m "${MALVEXA_TEST_BUILD_DIR:-build-checked}")

configure_checked_build() {
  CXX=clang++ cmake -S . -B "$checked_build_dir" -DCMAKE_BUILD_TYPE=Debug -DMALVEXA_SANITIZE=ON \
    -DMALVEXA_TESTS=ON -DMALVEXA_STATISTICAL_TESTS=OFF -DMALVEXA_FUZZ=ON -DCMAKE_CXX_FLAGS="-O1 -g"
}

# What every run of a fuzz target adds to its command line and to
# ASAN_OPTIONS (scripts/fuzz-target.sh fuzzes with them, scripts/fuzz-rates.sh
# measures with them), and the limits that the run of a finding alone keeps.
fuzz_limits=(-rss_limit_mb=2048 -malloc_limit_mb=2048)
# Each fuzzing process has a corpus folder of its own, so rereading the
# folder every second (a look at every file in it) finds nothing new.
fuzz_options=(-max_len=65536 -reload=0)
# Three frames of each allocation's stack instead of thirty: storing the
# stacks of every allocation cost several per cent of an input, and the
# input of a finding runs again alone with the whole stacks, whose report is
# the one shown. Fewer than two frames would hide every leak (LeakSanitizer
# takes an allocation without a caller for one it cannot judge).
fuzz_asan_options=malloc_context_size=3
