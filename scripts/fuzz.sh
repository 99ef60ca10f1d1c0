#!/usr/bin/env bash
# Builds the fuzz targets of the file readers with clang, libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer (build-fuzz/), and runs
# each for a short fixed time from its seed corpus in fuzz/corpus/<target>/.
#   MALVEXA_FUZZ_SECONDS  seconds per target (default 12; unset, the targets
#                         listed in short_seconds below take their own)
#   MALVEXA_FUZZ_TARGETS  the targets to run (default: all)
#   MALVEXA_FUZZ_TIMEOUT  seconds one input may take (default 10)
#   MALVEXA_FUZZ_RUNS     inputs per target instead of a time (a long run)
#   MALVEXA_FUZZ_JOBS     targets run at once (default 1)
# A crash, a sanitizer report, a leak or an input that takes too long fails
# the script; the input that did it is left in build-fuzz/findings/. The
# targets change their current directory, so every path given them is absolute.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=$(realpath -m "${MALVEXA_FUZZ_BUILD_DIR:-build-fuzz}")
seconds=${MALVEXA_FUZZ_SECONDS:-12}
timeout=${MALVEXA_FUZZ_TIMEOUT:-10}
jobs=$(nproc 2>/dev/null || echo 2)
default_targets="basic_information model_definition simulation_specification internal_files start_network session_file"
# Targets with a short smoke run in CI, and their seconds.
declare -A short_seconds=()
default_targets+=" start_files"; short_seconds[start_files]=4
default_targets+=" raw_network"; short_seconds[raw_network]=4
default_targets+=" raw_actor"; short_seconds[raw_actor]=4
default_targets+=" raw_dyadic"; short_seconds[raw_dyadic]=4
default_targets+=" raw_composition"; short_seconds[raw_composition]=4
# The shell's readers of a user's files.
for t in shell_model_definition shell_simulation_specification settings_file notes_file data_files code_lists \
  results_tree; do
  default_targets+=" $t"; short_seconds[$t]=4
done
targets=${MALVEXA_FUZZ_TARGETS:-$default_targets}

build_targets=()
for t in $targets; do
  build_targets+=("fuzz_$t")
done

# -O2: at -O1 clang calls the small accessors (an array's element, a
# dense table's entry) instead of inlining them, and reading a project spent
# a fifth of its time in those calls.
CC=clang CXX=clang++ cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Debug -DMALVEXA_SANITIZE=ON \
  -DMALVEXA_TESTS=OFF -DMALVEXA_FUZZ=ON -DCMAKE_CXX_FLAGS="-O2 -g"
cmake --build "$build_dir" -j "$jobs" --target "${build_targets[@]}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$build_dir/findings"
runs=${MALVEXA_FUZZ_RUNS:-}
jobs_at_once=${MALVEXA_FUZZ_JOBS:-1}

run_target() {
  local t=$1
  # New inputs found along the way go to a scratch corpus, so that the one in
  # the repository stays as it is.
  local work="$build_dir/corpus/$t"
  mkdir -p "$work"
  local log="$build_dir/findings/$t.log"
  local t_seconds=$seconds
  if [[ -z ${MALVEXA_FUZZ_SECONDS:-} && -n ${short_seconds[$t]:-} ]]; then t_seconds=${short_seconds[$t]}; fi
  local limit=(-max_total_time="$t_seconds")
  if [[ -n $runs ]]; then limit=(-runs="$runs"); fi
  local start=$SECONDS
  if ! "$build_dir/bin/fuzz_$t" "$work" "$PWD/fuzz/corpus/$t" "${limit[@]}" -timeout="$timeout" \
    -rss_limit_mb=2048 -malloc_limit_mb=2048 -max_len=65536 \
    -artifact_prefix="$build_dir/findings/$t-" -print_final_stats=1 >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz_$t: a finding, see $build_dir/findings/" >&2
    return 1
  fi
  echo "fuzz_$t: $(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}') inputs in" \
    "$((SECONDS - start)) s ($(grep -E '^stat::average_exec_per_sec' "$log" | awk '{print $2}')/s), no finding"
}

# At most jobs_at_once targets run side by side; the first finding stops
# the start of further ones.
failed=0
running=0
for t in $targets; do
  if ((running >= jobs_at_once)); then
    wait -n || failed=1
    running=$((running - 1))
  fi
  ((failed)) && break
  run_target "$t" &
  running=$((running + 1))
done
while ((running > 0)); do
  wait -n || failed=1
  running=$((running - 1))
done
exit "$failed"
