#!/usr/bin/env bash
# How often maximum likelihood says "Convergence is doubtful", and how far its
# estimates lie from the root of the score. Four cases: the Sampson and
# Coleman examples, each with its default model and with transitive triplets
# added, by maximum likelihood (method 2), one run per seed (1 to SEEDS).
#
# Each estimation is followed by a check: tavro07 again on the definition it
# rewrote (the estimates as start values), with 0 subphases, so that it only
# simulates at those values (CHECK_ITERATIONS phase-3 iterations, another
# seed). The check's quasi-Newton step over its standard error is the
# distance of the estimates from the root, in standard errors; its t-ratios
# are the score's at the estimates, independent of the run that made them.
#
#   bash scripts/ml-convergence-rate.sh [build dir]
#
# Environment: SEEDS (20), JOBS (3 runs at a time), CHECK_ITERATIONS (2000),
# PHASE3 (the phase-3 iterations of the estimation; empty keeps the
# definition's 500), CASES (a subset of "sampson sampson-tt coleman
# coleman-tt"), OUT (folder of the runs; a temporary one by default).
# One line per run (case, seed, exit code, whether the warning came, the
# largest |t| of the report, the largest distance of the check, the check's
# largest |t| and the estimates), then per case the count of warnings and the
# mean and largest distance.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-${MALVEXA_BUILD_DIR:-build}}
seeds=${SEEDS:-20}
jobs=${JOBS:-3}
check_iterations=${CHECK_ITERATIONS:-2000}
phase3=${PHASE3:-}
cases=${CASES:-"sampson sampson-tt coleman coleman-tt"}
bin_dir=$(cd "$build_dir/bin" && pwd)
repo=$(pwd)
out=${OUT:-$(mktemp -d)}
mkdir -p "$out"

# The named block of a report: the numbers after "k." of each line.
convergence_t() {  # the t column of the last convergence block
  tr -d '\r' < "$1" | awk '/^Information for convergence diagnosis/ { n = 0; delete t; on = 1; next }
    on && /^Averages/ { next }
    on && /^ *[0-9]+\. / { t[++n] = $4; next }
    on { on = 0 }
    END { m = 0; for (k = 1; k <= n; ++k) { x = t[k] < 0 ? -t[k] : t[k]; if (x > m) m = x }; printf "%.3f", m }'
}
estimates() {  # "estimate (s.e.)" of the last results block, one per parameter
  tr -d '\r' < "$1" | awk '/^Estimates and standard errors/ { n = 0; delete e; on = 1; next }
    on && /^Covariance matrices/ { on = 0 }
    on && /^ *[0-9]+\. / { if (match($0, /-?[0-9]+\.[0-9]+ +\( +[0-9.]+\)/)) { s = substr($0, RSTART, RLENGTH); gsub(/[()]/, "", s); split(s, f, " "); e[++n] = f[1] " " f[2] } }
    END { for (k = 1; k <= n; ++k) printf "%s%s", (k > 1 ? ";" : ""), e[k] }'
}
# The largest |step| / s.e. of the last quasi-Newton step in the algorithm log.
root_distance() {  # chk out
  local steps
  steps=$(tr -d '\r' < "$1" | awk '/^would add the following numbers/ { n = 0; delete s; on = 1; next }
    on && /^ *[0-9]+\. / { s[++n] = $2; next } on { on = 0 }
    END { for (k = 1; k <= n; ++k) printf "%s ", s[k] }')
  paste <(tr ' ' '\n' <<< "$steps" | sed '/^$/d') <(estimates "$2" | tr ';' '\n' | awk '{ print $2 }') |
    awk '{ d = ($2 > 0 ? $1 / $2 : 0); if (d < 0) d = -d; if (d > m) m = d } END { printf "%.3f", m }'
}

prepare() {  # case: a project initialised by tavro01 in $out/<case>.base
  local name=$1 project=${1%-tt}
  local base="$out/$name.base"
  rm -rf "$base" && mkdir -p "$base" && cp "$repo/examples/$project"/* "$base/"
  (
    cd "$base"
    "$bin_dir/tavro01" "$project" > /dev/null 2>&1
    sed -i 's/^ *1 \(\[estimation method\)/ 2 \1/' "$project.MO"
    if [ -n "$phase3" ]; then
      sed -i "s/^ *[0-9]* \(\[Number of phase 3 iterations\)/ $phase3 \1/" "$project.MO"
    fi
    if [[ $name == *-tt ]]; then sed -i '/^transitive triplets\r\{0,1\}$/{n;s/^0 /1 /}' "$project.MO"; fi
  )
}

one_run() {  # case seed
  local name=$1 seed=$2 project=${1%-tt}
  local dir="$out/$name.$seed"
  rm -rf "$dir" && cp -r "$out/$name.base" "$dir"
  cd "$dir"
  sed -i "s/^ *[0-9]* \(\[random seed\)/ $seed \1/" "$project.MO"
  local rc=0
  env -u DISPLAY -u WAYLAND_DISPLAY "$bin_dir/tavro07" "$project" > run.stdout 2> run.stderr || rc=$?
  local warned=no
  if grep -q "Convergence is doubtful" run.stderr; then warned=yes; fi
  local maxt est
  maxt=$(convergence_t "$project.out")
  est=$(estimates "$project.out")
  local distance=NA checkt=NA
  if [ "$rc" = 0 ]; then
    mkdir -p check && find . -maxdepth 1 -type f -exec cp {} check/ \;
    (
      cd check
      sed -i "s/^ *[0-9]* \(\[random seed\)/ $((seed + 100000)) \1/" "$project.MO"
      sed -i "s/^ *[0-9]* \(\[Number of subphases\)/ 0 \1/" "$project.MO"
      sed -i "s/^ *[0-9]* \(\[Number of phase 3 iterations\)/ $check_iterations \1/" "$project.MO"
      : > "$project.out"
      env -u DISPLAY -u WAYLAND_DISPLAY "$bin_dir/tavro07" "$project" > /dev/null 2>&1 || true
    )
    distance=$(root_distance check/"$project.chk" check/"$project.out")
    checkt=$(convergence_t check/"$project.out")
  fi
  printf '%-11s %3d  exit %d  warning %-3s  max|t| %s  root distance %s s.e.  check max|t| %s  %s\n' \
    "$name" "$seed" "$rc" "$warned" "$maxt" "$distance" "$checkt" "$est"
}
export -f one_run convergence_t estimates root_distance
export out bin_dir check_iterations

for name in $cases; do prepare "$name"; done
for name in $cases; do for seed in $(seq 1 "$seeds"); do echo "$name $seed"; done; done |
  xargs -P "$jobs" -n 2 bash -c 'one_run "$0" "$1"' > "$out/runs.txt"
sort -k1,1 -k2,2n "$out/runs.txt"
echo
awk '{ c = $1; n[c]++; if ($6 == "yes") w[c]++; if ($4 != 0) x[c]++
       d = $11; if (d != "NA") { s[c] += d; k[c]++; if (d > m[c]) m[c] = d } }
     END { for (c in n) printf "%-11s warnings %2d of %d, non-zero exits %d, root distance mean %.3f max %.3f s.e. (%d checked)\n",
                                c, w[c], n[c], x[c], (k[c] ? s[c] / k[c] : 0), m[c], k[c] }' "$out/runs.txt" | sort
echo "Runs in $out."
