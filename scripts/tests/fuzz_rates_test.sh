#!/usr/bin/env bash
# scripts/fuzz-rates.sh against stand-ins for the fuzz targets: the table
# gives each target's rates as its run reported them and the side-by-side
# ratio to session_file's; a run that fails shows "-" and fails the script.
set -euo pipefail
script=$(realpath "$(dirname "$0")/../fuzz-rates.sh")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/build/bin"

# A stand-in reports a rate of its own; fuzz_broken fails as a finding does.
for t in session_file quick slow broken; do
  cat >"$scratch/build/bin/fuzz_$t" <<FAKE
#!/usr/bin/env bash
case $t in
  session_file) rate=400 ;;
  quick) rate=1000 ;;
  slow) rate=100 ;;
  *) echo "==1== ERROR: AddressSanitizer"; exit 1 ;;
esac
echo "stat::number_of_executed_units: \$((rate * 2))"
echo "stat::average_exec_per_sec: \$rate"
FAKE
  chmod +x "$scratch/build/bin/fuzz_$t"
done

failures=0
# name | targets | way | expected exit | lines expected in the table (";" between them)
while IFS='|' read -r name targets way code lines; do
  got=0
  MALVEXA_TEST_BUILD_DIR="$scratch/build" MALVEXA_FUZZ_TARGETS="$targets" MALVEXA_RATE_SECONDS=1 \
    bash "$script" "$way" >"$scratch/out" 2>"$scratch/err" || got=$?
  missing=
  IFS=';' read -ra wanted <<<"$lines"
  for line in "${wanted[@]}"; do
    # The figures per CPU second depend on the machine: any number.
    pattern=$(sed -E 's/CPU/[0-9]+/g; s/ +/ +/g' <<<"$line")
    grep -qE "^$pattern\$" "$scratch/out" || missing+=" [$line]"
  done
  if [[ $got != "$code" || -n $missing ]]; then
    echo "FAILED $name: exit $got (expected $code), missing:$missing; output:"
    sed 's/^/  /' "$scratch/out" "$scratch/err"
    failures=$((failures + 1))
  fi
done <<'CASES'
both ways|session_file quick slow|both|0|session_file 400 CPU 400 CPU 1.00;quick 1000 CPU 1000 CPU 2.50;slow 100 CPU 100 CPU 0.25
alone only|slow session_file|alone|0|slow 100 CPU - - -;session_file 400 CPU - - -
side by side only, without session_file|quick slow|together|0|quick - - 1000 CPU -;slow - - 100 CPU -
a run that fails|session_file broken|both|1|session_file 400 CPU 400 CPU 1.00;broken - - - - -
a target not built|session_file missing|both|1|
CASES
if ((failures > 0)); then
  echo "$failures case(s) failed"
  exit 1
fi
echo "every case passed"
