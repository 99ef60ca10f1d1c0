#!/usr/bin/env bash
# Wall time of whole estimations: tavro07 on the Coleman example's default
# model (outdegree and reciprocity) and with transitive triplets added, by
# the method of moments, maximum likelihood and Bayesian estimation (whose
# run has two passes), each with a fixed seed, optimised, without a display,
# on one core. Each run is shown by its wall time and by its processor time
# (user and system), which a machine shared with other work changes less;
# maximum likelihood and Bayesian estimation are also shown as multiples of
# the method of moments on the same model (by processor time), the figure
# that tells their cost apart from the machine's speed.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${MALVEXA_BUILD_DIR:-build}
jobs=${MALVEXA_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DMALVEXA_TESTS=OFF > /dev/null
cmake --build "$build_dir" -j "$jobs" --target tavro01 tavro07 > /dev/null
bin_dir=$(cd "$build_dir/bin" && pwd)

run_dir="$build_dir/bench-estimation"
one_core=()
if command -v taskset > /dev/null; then one_core=(taskset -c 0); fi

# method: the code of the estimation method in the model definition (1 the
# method of moments, as the project starts, 2 maximum likelihood, 3 Bayes).
estimate() {
  local title=$1 transitive=$2 method=$3
  rm -rf "$run_dir" && mkdir -p "$run_dir" && cp examples/coleman/* "$run_dir/"
  (
    cd "$run_dir"
    "$bin_dir/tavro01" coleman > /dev/null
    # A fixed seed; with transitive triplets, the row of that effect's
    # evaluation function switched on.
    sed -i 's/^ *0 \(\[random seed\)/ 1234 \1/' coleman.MO
    sed -i "s/^ *1 \(\[estimation method\)/ $method \1/" coleman.MO
    if [ "$transitive" = 1 ]; then
      sed -i '/^transitive triplets\r\{0,1\}$/{n;s/^0 /1 /}' coleman.MO
    fi
    local times wall seconds
    TIMEFORMAT='%R %U %S'
    times=$( { time env -u DISPLAY -u WAYLAND_DISPLAY "${one_core[@]}" "$bin_dir/tavro07" coleman \
      > /dev/null 2>&1; } 2>&1 ) || { echo "tavro07 failed" >&2; tail -n 20 coleman.out >&2; exit 1; }
    wall=$(awk '{ print $1 }' <<< "$times")
    seconds=$(awk '{ printf "%.2f", $2 + $3 }' <<< "$times")
    local multiple=""
    if [ -n "$reference" ]; then
      multiple=$(awk -v s="$seconds" -v r="$reference" 'BEGIN { printf "%6.1fx MoM", (r > 0 ? s / r : 0) }')
    fi
    printf '%-56s %7.2f s wall %7.2f s cpu %s  (%s)\n' "$title" "$wall" "$seconds" "$multiple" \
      "$(grep -m1 -o 'Total of [0-9]* iterations' coleman.out || echo "no iteration count")" >&2
    echo "$seconds"
  )
}

# Each line goes to standard error as it is measured; the seconds come back
# on standard output for the multiples.
reference=""
default_mom=$(estimate "Coleman, default model, method of moments" 0 1)
transitive_mom=$(estimate "Coleman, with transitive triplets, method of moments" 1 1)
reference=$default_mom
estimate "Coleman, default model, maximum likelihood" 0 2 > /dev/null
reference=$transitive_mom
estimate "Coleman, with transitive triplets, maximum likelihood" 1 2 > /dev/null
reference=$default_mom
estimate "Coleman, default model, Bayesian (two passes)" 0 3 > /dev/null
