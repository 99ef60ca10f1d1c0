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
#
# Then the same four estimations on generated panels of 100, 200 and 400
# actors at a fixed degree (scripts/make-large-project.py --panel, a fixed
# seed), where the cost grows with the actors: each run also by its
# processor time per iteration, and between two sizes the slope of that
# time (of the whole run for Bayes, whose cycles do not grow with the
# actors), log(time ratio) / log(actor ratio).
#
#   --short          shortened runs (one subphase, 50 phase-3 iterations):
#                    the runs at 400 actors take minutes otherwise
#   --actors "N ..." the panel sizes (default "100 200 400")
#   --panels-only    without the Coleman runs
set -euo pipefail
cd "$(dirname "$0")/.."

short=0
panel_sizes="100 200 400"
coleman=1
while [ $# -gt 0 ]; do
  case $1 in
    --short) short=1 ;;
    --actors) panel_sizes=$2; shift ;;
    --panels-only) coleman=0 ;;
    *) echo "usage: $0 [--short] [--actors \"N ...\"] [--panels-only]" >&2; exit 64 ;;
  esac
  shift
done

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
# The project `name` is copied from folder `source`.
estimate() {
  local title=$1 transitive=$2 method=$3 source=$4 name=$5
  rm -rf "$run_dir" && mkdir -p "$run_dir" && cp "$source"/* "$run_dir/"
  (
    cd "$run_dir"
    "$bin_dir/tavro01" "$name" > /dev/null
    # A fixed seed; with transitive triplets, the row of that effect's
    # evaluation function switched on.
    sed -i 's/^ *0 \(\[random seed\)/ 1234 \1/' "$name.MO"
    sed -i "s/^ *1 \(\[estimation method\)/ $method \1/" "$name.MO"
    if [ "$transitive" = 1 ]; then
      sed -i '/^transitive triplets\r\{0,1\}$/{n;s/^0 /1 /}' "$name.MO"
    fi
    if [ "$short" = 1 ]; then
      sed -i 's/^ *4 \(\[Number of subphases\)/   1 \1/' "$name.MO"
      sed -i 's/^ *500 \(\[Number of phase 3\)/  50 \1/' "$name.MO"
    fi
    local times wall seconds status=0
    TIMEFORMAT='%R %U %S'
    # A shortened run may end without convergence (exit code 4): its time
    # still counts.
    { time env -u DISPLAY -u WAYLAND_DISPLAY "${one_core[@]}" "$bin_dir/tavro07" "$name" \
      > /dev/null 2>&1 || status=$?; } 2> bench-times.txt
    times=$(tail -n 1 bench-times.txt)
    if [ "$status" != 0 ] && [ "$status" != 4 ]; then
      echo "tavro07 failed" >&2; tail -n 20 "$name.out" >&2; exit 1
    fi
    wall=$(awk '{ print $1 }' <<< "$times")
    seconds=$(awk '{ printf "%.2f", $2 + $3 }' <<< "$times")
    local multiple="" iterations per=""
    if [ -n "$reference" ]; then
      multiple=$(awk -v s="$seconds" -v r="$reference" 'BEGIN { printf "%6.1fx MoM", (r > 0 ? s / r : 0) }')
    fi
    iterations=$(grep -m1 -o 'Total of [0-9]* iterations' "$name.out" | grep -o '[0-9]*' || true)
    if [ -n "$iterations" ]; then
      per=$(awk -v s="$seconds" -v i="$iterations" 'BEGIN { printf "%.4f", (i > 0 ? s / i : 0) }')
    fi
    printf '%-58s %7.2f s wall %7.2f s cpu %s  (%s iterations%s)\n' "$title" "$wall" "$seconds" "$multiple" \
      "${iterations:-no count of}" "${per:+, $per s cpu each}" >&2
    echo "$seconds ${per:-0}"
  )
}

seconds_of() { awk '{ print $1 }' <<< "$1"; }
per_iteration_of() { awk '{ print $2 }' <<< "$1"; }

if [ "$coleman" = 1 ]; then
  # Each line goes to standard error as it is measured; the seconds come
  # back on standard output for the multiples.
  reference=""
  default_mom=$(seconds_of "$(estimate "Coleman, default model, method of moments" 0 1 examples/coleman coleman)")
  transitive_mom=$(seconds_of "$(estimate "Coleman, with transitive triplets, method of moments" 1 1 examples/coleman coleman)")
  reference=$default_mom
  estimate "Coleman, default model, maximum likelihood" 0 2 examples/coleman coleman > /dev/null
  reference=$transitive_mom
  estimate "Coleman, with transitive triplets, maximum likelihood" 1 2 examples/coleman coleman > /dev/null
  reference=$default_mom
  estimate "Coleman, default model, Bayesian (two passes)" 0 3 examples/coleman coleman > /dev/null
fi

# The panels: per model, the time per iteration at each size, then the
# slopes between consecutive sizes.
declare -A per
sizes=()
for n in $panel_sizes; do
  panel="$build_dir/bench-panel-$n"
  [ -f "$panel/panel.IN" ] || python3 scripts/make-large-project.py "$panel" --panel --actors "$n"
  sizes+=("$n")
  reference=""
  result=$(estimate "$n actors, default model, method of moments" 0 1 "$panel" panel)
  reference=$(seconds_of "$result")
  per[mom,$n]=$(per_iteration_of "$result")
  result=$(estimate "$n actors, default model, maximum likelihood" 0 2 "$panel" panel)
  per[ml,$n]=$(per_iteration_of "$result")
  # Bayes runs a fixed number of cycles whatever the actors: by the run.
  result=$(estimate "$n actors, default model, Bayesian (two passes)" 0 3 "$panel" panel)
  per[bayes,$n]=$(seconds_of "$result")
  reference=""
  transitive_mom=$(seconds_of "$(estimate "$n actors, with transitive triplets, method of moments" 1 1 "$panel" panel)")
  reference=$transitive_mom
  result=$(estimate "$n actors, with transitive triplets, maximum likelihood" 1 2 "$panel" panel)
  per[mltt,$n]=$(per_iteration_of "$result")
done
for ((x = 1; x < ${#sizes[@]}; ++x)); do
  a=${sizes[x - 1]} b=${sizes[x]}
  for model in "mom:method of moments, default model" "ml:maximum likelihood, default model" \
               "mltt:maximum likelihood with transitive triplets" "bayes:Bayesian, default model (by the run)"; do
    key=${model%%:*}
    awk -v ta="${per[$key,$a]}" -v tb="${per[$key,$b]}" -v a="$a" -v b="$b" -v title="${model#*:}" 'BEGIN {
      if (ta > 0 && tb > 0) printf "slope per iteration, %s, %d to %d actors: n^%.2f\n", title, a, b, log(tb / ta) / log(b / a)
      else printf "slope per iteration, %s, %d to %d actors: no iteration count\n", title, a, b
    }' >&2
  done
done
