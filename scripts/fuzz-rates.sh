#!/usr/bin/env bash
# Prints how fast each fuzz target of the checked build runs (see
# scripts/fuzz.sh), in two ways:
#   alone     each target by itself, pinned to one core, one after another
#   together  the targets side by side, MALVEXA_FUZZ_JOBS at once (default:
#             all of them), as scripts/fuzz.sh runs them
# and each target's side-by-side rate as a fraction of session_file's.
#   fuzz-rates.sh [alone|together|both]      (default both)
#   MALVEXA_RATE_SECONDS  seconds per target (default 30)
#   MALVEXA_RATE_CORE     the core of the runs alone (default 0)
#   MALVEXA_FUZZ_TARGETS  the targets (default: all of scripts/fuzz.sh's)
#   MALVEXA_FUZZ_JOBS     targets side by side (default: all)
# Every run starts from the seed corpus with seed 1 and the limits and
# settings of scripts/fuzz.sh; new inputs go to a scratch corpus that is
# removed after.
# "exec/s" is libFuzzer's rate over the wall-clock time of the run; "per CPU s"
# divides the inputs by the processor time the run took, which a loaded
# machine changes less. The targets must be built (scripts/fuzz.sh builds them).
# A run that fails (a finding) shows "-" and makes the script exit 1 after the
# table.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/checked-build.sh
build_dir=$checked_build_dir
mode=${1:-both}
seconds=${MALVEXA_RATE_SECONDS:-30}
core=${MALVEXA_RATE_CORE:-0}
all_targets="basic_information model_definition simulation_specification internal_files start_network session_file
  start_files raw_network raw_actor raw_dyadic raw_composition shell_model_definition shell_simulation_specification
  settings_file notes_file data_files code_lists results_tree"
targets=$(echo ${MALVEXA_FUZZ_TARGETS:-$all_targets})
case $mode in alone | together | both) ;; *)
  echo "usage: $0 [alone|together|both]" >&2
  exit 2
  ;;
esac
for t in $targets; do
  if [[ ! -x $build_dir/bin/fuzz_$t ]]; then
    echo "$build_dir/bin/fuzz_$t is not built (bash scripts/fuzz.sh builds it)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Settings given in ASAN_OPTIONS come after these, and so take their place.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:$fuzz_asan_options${ASAN_OPTIONS:+:$ASAN_OPTIONS}
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# run_one TARGET OUT [PREFIX...]: one run of the target; OUT gets
# "inputs exec/s cpu-seconds", or "failed".
run_one() {
  local t=$1 out=$2
  shift 2
  local corpus=$work/corpus-$t-$RANDOM$RANDOM
  mkdir -p "$corpus"
  local log=$out.log
  if "$@" /usr/bin/time -f "%U %S" -o "$out.time" "$build_dir/bin/fuzz_$t" "$corpus" "$PWD/fuzz/corpus/$t" \
    -seed=1 -max_total_time="$seconds" -timeout=10 "${fuzz_limits[@]}" "${fuzz_options[@]}" \
    -artifact_prefix="$work/" -print_final_stats=1 >"$log" 2>&1; then
    local units rate
    units=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    echo "$units $rate $(awk '{ print $1 + $2 }' "$out.time")" >"$out"
  else
    echo failed >"$out"
    echo "fuzz_$t: the run failed, see its log:" >&2
    tail -n 20 "$log" >&2
  fi
  rm -rf "$corpus"
}

if [[ $mode != together ]]; then
  for t in $targets; do
    echo "alone: fuzz_$t on core $core for $seconds s" >&2
    run_one "$t" "$work/alone-$t" taskset -c "$core"
  done
fi

if [[ $mode != alone ]]; then
  set -- $targets
  jobs_at_once=${MALVEXA_FUZZ_JOBS:-$#}
  echo "together: $# targets, $jobs_at_once at once, $seconds s each" >&2
  running=0
  for t in $targets; do
    if ((running >= jobs_at_once)); then
      wait -n || true
      running=$((running - 1))
    fi
    run_one "$t" "$work/together-$t" &
    running=$((running + 1))
  done
  wait
fi

# field FILE N: the Nth figure of a result, or "-".
field() {
  if [[ -f $1 ]] && [[ $(cat "$1") != failed ]]; then awk -v n="$2" '{ print $n }' "$1"; else echo -; fi
}
per_cpu() {
  if [[ -f $1 ]] && [[ $(cat "$1") != failed ]]; then awk '{ printf "%.0f", ($3 > 0 ? $1 / $3 : 0) }' "$1"; else echo -; fi
}
reference=$(field "$work/together-session_file" 2)
printf '%-32s %12s %12s %12s %12s %10s\n' target "alone exec/s" "per CPU s" "side exec/s" "per CPU s" "ratio"
for t in $targets; do
  side=$(field "$work/together-$t" 2)
  ratio=-
  if [[ $side != - && $reference != - && $reference != 0 ]]; then
    ratio=$(awk -v a="$side" -v b="$reference" 'BEGIN { printf "%.2f", a / b }')
  fi
  printf '%-32s %12s %12s %12s %12s %10s\n' "$t" "$(field "$work/alone-$t" 2)" "$(per_cpu "$work/alone-$t")" \
    "$side" "$(per_cpu "$work/together-$t")" "$ratio"
done
if grep -qx failed "$work"/alone-* "$work"/together-* 2>/dev/null; then exit 1; fi
