#!/usr/bin/env bash
# Builds the fuzz targets of the file readers with clang, libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer in the checked build that
# the tests use (build-checked/, see scripts/checked-build.sh), and runs each
# for a short fixed time from its seed corpus in fuzz/corpus/<target>/.
#   MALVEXA_FUZZ_SECONDS  seconds per target (default 12; unset, the targets
#                         listed in short_seconds below take their own)
#   MALVEXA_FUZZ_TARGETS  the targets to run (default: all)
#   MALVEXA_FUZZ_TIMEOUT  seconds one input may take (default 10)
#   MALVEXA_FUZZ_RUNS     inputs per target instead of a time (a long run)
#   MALVEXA_FUZZ_JOBS     targets run at once (default 1)
# A crash, a sanitizer report, a leak or an input that takes too long fails
# the script when it does so again run alone (scripts/fuzz-target.sh); the
# input that did it is left in build-checked/findings/. The
# targets change their current directory, so every path given them is absolute.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/checked-build.sh
build_dir=$checked_build_dir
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

configure_checked_build >/dev/null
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
  if ! bash scripts/fuzz-target.sh "fuzz_$t" "$build_dir/bin/fuzz_$t" "$log" "$build_dir/findings/$t-" \
    "$t_seconds" "$runs" "$timeout" "$work" "$PWD/fuzz/corpus/$t"; then
    echo "fuzz_$t: a finding, see $build_dir/findings/" >&2
    return 1
  fi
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
