#!/usr/bin/env bash
# Builds the suite with optimisation and runs it on the bundled example project:
# tavro01 initialises a scratch copy of examples/sampson, tavro04 makes its model
# definition consistent, tavro07 estimates the model and writes the estimates
# into the definition, and tavro05 simulates the model at the estimates (their
# windows run on Qt's offscreen platform when there is no display); the
# estimates and their standard errors are shown at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${MALVEXA_BUILD_DIR:-build}
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DMALVEXA_TESTS=OFF
cmake --build "$build_dir" -j "$jobs"
echo "Malvexa built in $build_dir."

bin_dir=$(cd "$build_dir/bin" && pwd)
# A scratch copy, so that the runs leave the repository as it was.
run_dir="$build_dir/example-run/sampson"
rm -rf "$run_dir"
mkdir -p "$run_dir"
cp examples/sampson/* "$run_dir/"
cd "$run_dir"

echo "Running tavro01 sampson in $run_dir."
"$bin_dir/tavro01" sampson
echo "Running tavro04 sampson in $run_dir."
"$bin_dir/tavro04" sampson
echo "Running tavro07 sampson in $run_dir."
"$bin_dir/tavro07" sampson
# After a regular end sampson.MO holds the estimates as its parameter values.
echo "Running tavro05 sampson in $run_dir."
"$bin_dir/tavro05" sampson

echo
echo "Estimates of $run_dir/sampson.out:"
# From the last estimation's results heading to the covariance matrices.
awk '/^Estimates and standard errors/ { found = 1; text = "" }
     found { text = text $0 "\n" }
     /^Covariance matri/ { if (found) { result = text; found = 0 } }
     END { printf "%s", result }' sampson.out | tr -d '\r' | sed '/^@/d;/^Covariance matri/d'
