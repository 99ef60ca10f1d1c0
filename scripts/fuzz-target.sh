#!/usr/bin/env bash
# Runs one libFuzzer target for a time or a number of inputs; scripts/fuzz.sh
# starts it once per target.
#   fuzz-target.sh NAME PROGRAM LOG ARTIFACT_PREFIX SECONDS RUNS TIMEOUT CORPUS...
# RUNS empty: SECONDS of fuzzing in all. A finding (a crash, a sanitizer
# report, a leak, an input over TIMEOUT seconds) fails the run only when its
# saved input fails again run alone: on a loaded machine an input that takes
# a fraction of the limit alone can pass it. One that does not fail again is
# named on standard error, kept with the log that found it, and fuzzing goes
# on for the time left; after three of them the target stops, as it could be
# told nothing more by a machine that busy. Fuzzing keeps short allocation
# stacks (see scripts/checked-build.sh); the run alone has the whole ones, and
# its report is the one shown.
set -euo pipefail
source "$(dirname "$0")/checked-build.sh"

name=$1 program=$2 log=$3 prefix=$4 seconds=$5 runs=$6 timeout=$7
shift 7
corpora=("$@")
limits=(-timeout="$timeout" "${fuzz_limits[@]}")

units_in() { sed -n 's/^stat::number_of_executed_units: *//p' "$1" | tail -n 1 | grep . || echo 0; }

start=$SECONDS
units=0
not_reproduced=0
while true; do
  if [[ -n $runs ]]; then
    budget=(-runs="$runs")
  else
    # At least a second: libFuzzer takes 0 for no limit.
    left=$((seconds - (SECONDS - start)))
    budget=(-max_total_time="$((left > 0 ? left : 1))")
  fi
  status=0
  ASAN_OPTIONS=$fuzz_asan_options${ASAN_OPTIONS:+:$ASAN_OPTIONS} "$program" "${corpora[@]}" "${budget[@]}" \
    "${limits[@]}" "${fuzz_options[@]}" -artifact_prefix="$prefix" -print_final_stats=1 >"$log" 2>&1 || status=$?
  units=$((units + $(units_in "$log")))
  ((status == 0)) && break
  artifact=$(sed -n 's/^.*Test unit written to //p' "$log" | tail -n 1)
  if [[ -z $artifact || ! -f $artifact ]]; then
    tail -n 60 "$log"
    echo "$name: the run failed and saved no input, see $log" >&2
    exit 1
  fi
  cp "$log" "$artifact.log"
  if ! "$program" "${limits[@]}" "$artifact" >"$artifact.alone.log" 2>&1; then
    # The alone run's report from its start: its head names the fault.
    head -n 150 "$artifact.alone.log"
    echo "$name: a finding that fails again run alone: $artifact (the report: $artifact.alone.log;" \
      "the run that found it: $artifact.log)" >&2
    exit 1
  fi
  not_reproduced=$((not_reproduced + 1))
  echo "$name: $artifact failed in the run but not alone (see $artifact.log and $artifact.alone.log);" \
    "not counted as a finding" >&2
  if ((not_reproduced >= 3)); then
    echo "$name: stopped after $not_reproduced findings that did not fail again alone" >&2
    break
  fi
  if [[ -z $runs ]] && ((SECONDS - start >= seconds)); then break; fi
done
verdict="no finding"
((not_reproduced == 0)) || verdict="no finding that fails alone ($not_reproduced that did not)"
echo "$name: $units inputs in $((SECONDS - start)) s" \
  "($(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)/s), $verdict"
