#!/usr/bin/env bash
# Recovery of the average-alters behaviour effect on 200 simulated panels
# (40 actors, 3 waves, behaviour 1..5, average alters 0.6, behaviour rate 4),
# each estimated by the method of moments, once with every parameter free and
# once with the behaviour's tendency held at its true value: prints the mean
# estimate, its bias in standard errors and the coverage of the 95 %
# intervals. It fails when the coverage falls below 92 %, when the bias with
# the tendency held reaches 0.15 s.e., or when the free estimates lie further
# below the truth than the estimator's own second-order bias allows. Too long
# for the statistical label (several minutes of one core each); it shares the
# optimised build of that label.
set -euo pipefail
cd "$(dirname "$0")/.."

release_dir=${MALVEXA_STATISTICAL_BUILD_DIR:-build-statistical}
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B "$release_dir" -DCMAKE_BUILD_TYPE=Release -DMALVEXA_TESTS=ON
cmake --build "$release_dir" -j "$jobs" --target estimation_statistical_tests
# The test makes its projects in a temporary folder of its own.
# The two designs run side by side; the script fails when either does.
status=0
pids=()
for name in DISABLED_WithTheTendencyHeldEstimatesCentreOnTheTruth \
  DISABLED_EstimatesKeepOnlyTheEstimatorsOwnBiasAndIntervalsCoverTheTruth; do
  QT_QPA_PLATFORM=offscreen "$release_dir/bin/estimation_statistical_tests" --gtest_also_run_disabled_tests \
    --gtest_filter="AverageAltersCentre.$name" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
exit $status
