#!/usr/bin/env bash
# scripts/fuzz-target.sh on a real libFuzzer program with faults of its own
# (fuzz/finding_probe.cpp): each fault is found with the settings of fuzzing,
# fails again run alone, and the report shown is the alone run's, whose
# stacks are whole (the probe's outermost frame, ProbeOne, is in them).
#   fuzz_finding_test.sh PROBE
set -euo pipefail
probe=$1
script=$(realpath "$(dirname "$0")/../fuzz-target.sh")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

failures=0
# name | the input | what the report says
while IFS='|' read -r name input report; do
  rm -rf "$scratch/corpus" "$scratch"/findings-*
  mkdir "$scratch/corpus"
  printf '%s' "$input" >"$scratch/corpus/seed"
  got=0
  bash "$script" fuzz_finding_probe "$probe" "$scratch/log" "$scratch/findings-" 20 "" 10 "$scratch/corpus" \
    >"$scratch/out" 2>&1 || got=$?
  problems=
  ((got == 1)) || problems+=" exit $got, not 1;"
  grep -qF "a finding that fails again run alone" "$scratch/out" || problems+=" not reported as a finding;"
  grep -qF -- "$report" "$scratch/out" || problems+=" no \"$report\";"
  # The whole stack of the block, from the alone run's report.
  grep -qF "ProbeOne(" "$scratch/out" || problems+=" the stacks shown are not whole;"
  # The run that found it kept only a few frames of each stack.
  if grep -qF "ProbeOne(" "$scratch/log"; then problems+=" fuzzing kept whole stacks;"; fi
  if [[ -n $problems ]]; then
    echo "FAILED $name:$problems output:"
    sed 's/^/  /' "$scratch/out"
    failures=$((failures + 1))
  fi
done <<'CASES'
a leak|leak|ERROR: LeakSanitizer: detected memory leaks
a use after free|use after free|ERROR: AddressSanitizer: heap-use-after-free
CASES
((failures == 0)) && echo "fuzz-target.sh: every fault found, with its whole report"
exit $((failures > 0))
