#!/usr/bin/env bash
# Builds the suite with optimisation and runs it on the bundled example project.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${MALVEXA_BUILD_DIR:-build}
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DMALVEXA_TESTS=OFF
cmake --build "$build_dir" -j "$jobs"
echo "Malvexa built in $build_dir."
