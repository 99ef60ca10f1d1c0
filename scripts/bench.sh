#!/usr/bin/env bash
# Builds the benchmarks with optimisation and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${MALVEXA_BENCH_BUILD_DIR:-build-bench}
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DMALVEXA_TESTS=OFF -DMALVEXA_BENCHMARKS=ON
cmake --build "$build_dir" -j "$jobs" --target malvexa_bench
"$build_dir/bin/malvexa_bench" "$@"
