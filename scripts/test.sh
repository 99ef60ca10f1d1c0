#!/usr/bin/env bash
# Builds the whole suite with warnings, AddressSanitizer and
# UndefinedBehaviorSanitizer (build-checked/, see scripts/checked-build.sh),
# runs every test and every fuzz target's smoke run; the long statistical
# tests of the estimation (label "statistical") run in an optimised build.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/checked-build.sh
release_dir=${MALVEXA_STATISTICAL_BUILD_DIR:-build-statistical}
jobs=$(nproc 2>/dev/null || echo 2)

configure_checked_build
# The test programs and the fuzz targets, and the programs they start.
cmake --build "$checked_build_dir" -j "$jobs" --target malvexa_checks

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Leaks that Qt's platform plugins leave in third-party libraries.
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan-suppressions.txt
ctest --test-dir "$checked_build_dir" --output-on-failure -j "$jobs" -LE statistical

# Every reader of user and project files under libFuzzer, a short fixed time
# per target (a few minutes in all), from the same build, as many side by
# side as there are cores.
MALVEXA_FUZZ_JOBS=${MALVEXA_FUZZ_JOBS:-$jobs} bash scripts/fuzz.sh

cmake -S . -B "$release_dir" -DCMAKE_BUILD_TYPE=Release -DMALVEXA_TESTS=ON
cmake --build "$release_dir" -j "$jobs" --target estimation_statistical_tests
ctest --test-dir "$release_dir" --output-on-failure -j "$jobs" -L statistical
