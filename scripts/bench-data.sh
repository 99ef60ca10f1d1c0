#!/usr/bin/env bash
# Processor time and peak memory of the programs that read and write a large
# project's data, against a plain read of the same numbers (bench/plain_read:
# every number of the files converted, nothing else):
#
#   tavro01 on a generated project against a plain read of its raw input
#   (network and dyadic covariate files);
#   Tavro02 on the project tavro01 made against a plain read of its
#   networks (the tie-value files);
#   the peak memory of tavro01 and tavro04 against the data they hold.
#
#     scripts/bench-data.sh [--actors 400] [--waves 20] [--dyadic 10]
#
# The arguments go to scripts/make-large-project.py; --actors 900 --waves 99
# are the limits (about 10 GB of internal files, and several minutes).
# Optimised, on one core.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${MALVEXA_BENCH_BUILD_DIR:-build-bench}
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DMALVEXA_TESTS=OFF -DMALVEXA_BENCHMARKS=ON > /dev/null
cmake --build "$build_dir" -j "$jobs" --target tavro01 Tavro02 tavro04 plain_read > /dev/null
bin_dir=$(cd "$build_dir/bin" && pwd)
plain_read=$(cd "$(dirname "$(find "$build_dir" -name plain_read -type f -perm -u+x | head -n 1)")" && pwd)/plain_read

run_dir="$build_dir/bench-data"
rm -rf "$run_dir"
if [ $# -eq 0 ]; then set -- --actors 400 --waves 20 --dyadic 10; fi
scripts/make-large-project.py "$run_dir" "$@" > /dev/null
one_core=()
if command -v taskset > /dev/null; then one_core=(taskset -c 0); fi

cd "$run_dir"
# The raw files that large.IN names: the lines ending in ".dat".
tr -d '\r' < large.IN | grep '\.dat$' > raw-files.txt

# Processor seconds (user and system: on a shared machine the wall time
# also counts the waits for the processor) and peak resident kilobytes of a
# command.
measure() {
  /usr/bin/time -f '%U %S %M' -o time.txt "${one_core[@]}" "$@" > /dev/null 2> stderr.txt ||
    { echo "$1 failed:"; cat stderr.txt; exit 1; }
  awk '{ printf "%.2f %d\n", $1 + $2, $3 }' time.txt
}
report() {
  local title=$1 program=$2 floor=$3
  read -r seconds kilobytes <<< "$program"
  printf '%-44s %8.2f s %8d MB   %5.1fx the plain read (%.2f s)\n' "$title" "$seconds" \
    $((kilobytes / 1024)) "$(echo "$seconds / $floor" | bc -l)" "$floor"
}

# Twice, so that both runs find the files in the page cache.
"$plain_read" @raw-files.txt > /dev/null
raw_floor=$(measure "$plain_read" @raw-files.txt | cut -d' ' -f1)
tavro01=$(measure "$bin_dir/tavro01" large)
report "tavro01 large" "$tavro01" "$raw_floor"

ls large.d[0-9]* > network-files.txt
"$plain_read" @network-files.txt > /dev/null
network_floor=$(measure "$plain_read" @network-files.txt | cut -d' ' -f1)
tavro02=$(measure "$bin_dir/Tavro02" large)
report "Tavro02 large" "$tavro02" "$network_floor"

# Peak memory against the data themselves: a byte per value of the networks
# (M waves) and of the changing dyadic covariates (M - 1 periods each), the
# counts taken from large.IN. tavro01 holds all of it while it writes the
# internal files; tavro04 reads them back as every model program does.
counts=$(tr -d '\r' < large.IN | sed -n '2,10p' | awk '{ print $1 }' | tr '\n' ' ')
read -r waves actors _ _ _ _ constant_dyadic changing_dyadic _ <<< "$counts"
data_bytes=$(( (waves + constant_dyadic + changing_dyadic * (waves - 1)) * actors * actors ))
tavro04=$(measure "$bin_dir/tavro04" large)
for line in "tavro01 $tavro01" "tavro04 $tavro04"; do
  read -r program _ kilobytes <<< "$line"
  printf '%-8s peak %8d kB = %6.1f MB, %5.3fx the data (%.1f MB)\n' "$program" "$kilobytes" \
    "$(echo "$kilobytes * 1024 / 1000000" | bc -l)" "$(echo "$kilobytes * 1024 / $data_bytes" | bc -l)" \
    "$(echo "$data_bytes / 1000000" | bc -l)"
done
