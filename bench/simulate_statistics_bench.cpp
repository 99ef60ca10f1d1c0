// One call of the statistic function of the method of moments: a 73-actor,
// two-observation project of density about 0.05 with about 150 tie changes,
// conditional simulation, density, reciprocity and transitive triplets.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "lib/model/model_workspace.h"
#include "lib/model/period_simulation.h"
#include "lib/model/revise_definition.h"
#include "lib/model/statistics_list.h"
#include "lib/project/project_attach.h"
#include "bench/allocation_counter.h"
#include "bench/bench_project.h"

namespace malvexa {
namespace {

// Times repeated calls of SimulateStatistics on one project that is built once, outside the timed
// loop. The effects are chosen first, then the definition is revised, the model initialised and
// the statistics list made, each step working on the spec the previous one left. All iterations
// share that spec, theta and the seed variable.
void BM_SimulateStatistics(benchmark::State& state) {
  const int n = 73;
  ModelSpecification spec;
  MakeBenchPanel(spec, n, "bench");
  TextFile out("/dev/null"), log("/dev/null");
  out.Rewrite();
  log.Rewrite();
  PrepareData(spec, out);
  spec.Cconditional = true;
  for (int h : {1, 2, 3}) spec.ObjectiveIncluded[h] = true;
  spec.ObjectiveValues[1] = -2.5;
  spec.ObjectiveValues[2] = 1.5;
  spec.ObjectiveValues[3] = 0.3;
  bool error = false;
  ReviseDefinition(spec, error, out, log);
  TPVector theta;
  InitialiseModel(spec, theta, out, log);
  MakeStatisticsList(spec, out, log);
  // Declared outside the loop and not set again, so each call starts from whatever value the
  // previous one left.
  int32_t seed = 1234;
  TPVector statistics;
  PeriodTimes times{};
  bool reached = false;
  std::string message;
  // Read after all the setup, so that only allocations made inside the loop are divided by the
  // iterations.
  const uint64_t allocations_before = bench::AllocationCount();
  for (auto _ : state) {
    SimulateStatistics(spec, theta, false, statistics, times, reached, seed, error, message, out, log);
    if (error) state.SkipWithError(message.c_str());
    benchmark::DoNotOptimize(statistics);
  }
  state.counters["allocations_per_call"] =
      static_cast<double>(bench::AllocationCount() - allocations_before) / static_cast<double>(state.iterations());
  state.counters["ties_changed"] = spec.NetworkDistances[1][1];
  FreeModel(spec);
}
BENCHMARK(BM_SimulateStatistics)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace malvexa
