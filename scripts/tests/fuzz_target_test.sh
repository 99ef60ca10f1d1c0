#!/usr/bin/env bash
# scripts/fuzz-target.sh against a stand-in for a libFuzzer program: a finding
# fails the run only when its saved input fails again run alone.
set -euo pipefail
script=$(realpath "$(dirname "$0")/../fuzz-target.sh")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The stand-in. Fuzzing (a corpus folder first): the lines of $scratch/plan,
# one a run, say what each run does: "clean" ends without a finding,
# "finding" saves an input and fails, "bare" fails and saves nothing.
# Alone (a file): fails when $scratch/alone holds "fails".
cat >"$scratch/fuzzer" <<'FAKE'
#!/usr/bin/env bash
scratch=$(dirname "$0")
last=${!#}
if [[ -f $last ]]; then
  echo "Running: $last"
  [[ $(cat "$scratch/alone") == fails ]] && exit 1
  exit 0
fi
run=$(($(cat "$scratch/runs" 2>/dev/null || echo 0) + 1))
echo "$run" >"$scratch/runs"
what=$(sed -n "${run}p" "$scratch/plan")
prefix=
for a in "$@"; do [[ $a == -artifact_prefix=* ]] && prefix=${a#-artifact_prefix=}; done
echo "stat::number_of_executed_units: 10"
echo "stat::average_exec_per_sec: 5"
case $what in
  clean) exit 0 ;;
  finding) printf 'input %s' "$run" >"${prefix}timeout-$run"
           echo "artifact_prefix='$prefix'; Test unit written to ${prefix}timeout-$run"; exit 70 ;;
  *) exit 1 ;;
esac
FAKE
chmod +x "$scratch/fuzzer"
mkdir "$scratch/corpus"

failures=0
# name | plan (runs in order) | alone | expected exit | expected runs | text expected in the output
while IFS='|' read -r name plan alone code runs text; do
  rm -f "$scratch/runs" "$scratch"/findings-*
  tr ' ' '\n' <<<"$plan" >"$scratch/plan"
  echo "$alone" >"$scratch/alone"
  got=0
  bash "$script" fuzz_fake "$scratch/fuzzer" "$scratch/log" "$scratch/findings-" 60 "" 10 \
    "$scratch/corpus" >"$scratch/out" 2>&1 || got=$?
  made=$(cat "$scratch/runs" 2>/dev/null || echo 0)
  if [[ $got != "$code" || $made != "$runs" ]] || ! grep -qF -- "$text" "$scratch/out"; then
    echo "FAILED $name: exit $got (expected $code), $made runs (expected $runs), output:"
    sed 's/^/  /' "$scratch/out"
    failures=$((failures + 1))
  fi
done <<'CASES'
clean run|clean|passes|0|1|fuzz_fake: 10 inputs in
finding that fails again alone|finding|fails|1|1|a finding that fails again run alone
finding that passes alone, then a clean run|finding clean|passes|0|2|20 inputs in
finding that passes alone, kept with its log|finding clean|passes|0|2|findings-timeout-1 failed in the run but not alone
no finding reproduces: three at most|finding finding finding finding|passes|0|3|stopped after 3
a failure without a saved input|bare|passes|1|1|saved no input
CASES
# The input that did not fail alone is kept, with the log of the run that found it.
rm -f "$scratch/runs"; printf 'finding\nclean\n' >"$scratch/plan"; echo passes >"$scratch/alone"
bash "$script" fuzz_fake "$scratch/fuzzer" "$scratch/log" "$scratch/findings-" 60 "" 10 "$scratch/corpus" \
  >/dev/null 2>&1
for kept in findings-timeout-1 findings-timeout-1.log findings-timeout-1.alone.log; do
  if [[ ! -s $scratch/$kept ]]; then echo "FAILED: $kept not kept"; failures=$((failures + 1)); fi
done
((failures == 0)) && echo "fuzz-target.sh: every case as expected"
exit $((failures > 0))
