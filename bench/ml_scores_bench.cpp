// The parts of one call of the maximum-likelihood statistic function on a
// 73-actor, two-observation project of density about 0.05 with about 150
// tie changes, out-degree and reciprocity: the score of the chain (with the
// information), one Metropolis-Hastings step (also with transitive triplets),
// and the whole call (steps, the .son file and the score), with their heap
// allocations.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/allocation_counter.h"
#include "bench/bench_project.h"
#include "lib/model/gains.h"
#include "lib/model/model_core_globals.h"
#include "lib/model/model_workspace.h"
#include "lib/model/revise_definition.h"
#include "lib/project/project_attach.h"
#include "programs/estimation/likelihood/change_chain.h"
#include "programs/estimation/estimation_globals.h"
#include "programs/estimation/likelihood/mh_steps.h"
#include "programs/estimation/sampling/ml_initialise.h"
#include "programs/estimation/likelihood/ml_scores.h"
#include "programs/estimation/sampling/score_function.h"

namespace malvexa {
namespace {

// Builds a complete maximum-likelihood project for each benchmark and times three pieces of work
// on it: the score of the chain, one Metropolis-Hastings step, and a whole call of Scores.
// Construction runs from observed data through parameter values and the revised definition to the
// initialised model, and the benchmarks then pass the resulting spec and theta to the routines
// they time. The chain and the actor scores live outside the struct, so two instances would share
// them and only one may exist at a time.
struct MLProject {
  explicit MLProject(bool transitive = false) {
    const int n = 73;
    MakeBenchPanel(spec, n, "/tmp/malvexa_ml_bench");
    out.Rewrite();
    log.Rewrite();
    PrepareData(spec, out);
    spec.Maxlike = true;
    spec.Cconditional = false;
    spec.RandomSeed = 1234;
    spec.RateValues[1] = 1.0;
    // Effects are chosen before ReviseDefinition runs, and ParameterCount is read only after it,
    // when MLInitialise is called.
    spec.ObjectiveIncluded[1] = spec.ObjectiveIncluded[2] = true;
    spec.ObjectiveValues[1] = -2.5;
    spec.ObjectiveValues[2] = 1.5;
    if (transitive) {
      spec.ObjectiveIncluded[3] = true;
      spec.ObjectiveValues[3] = 0.3;
    }
    bool error = false;
    ReviseDefinition(spec, error, out, log);
    MLInitialise(spec, spec.ParameterCount, 0, theta, out, log);
    int32_t seed = 0;
    ApplyParameters(spec, theta, seed, error, out, log);
    AllocateActorScores(spec);
  }
  ~MLProject() {
    // The name is the project name given to MakeBenchPanel plus .son.
    std::remove("/tmp/malvexa_ml_bench.son");
    // Chain and ActorScores outlive this object; without the resets the next benchmark would begin
    // with the state this one left.
    Chain.reset();
    ActorScores.reset();
    FreeModel(spec);
  }
  TextFile out{"/dev/null"};
  TextFile log{"/dev/null"};
  ModelSpecification spec;
  TPVector theta;
};

void BM_ChainScore(benchmark::State& state) {
  MLProject p;
  TPVector statistics;
  TPMatrix derivatives;
  bool error = false;
  std::string message;
  // Reserved before the first count is read, so that a message of up to 200 characters adds no
  // allocation to the result.
  message.reserve(200);
  const uint64_t before = bench::AllocationCount();
  for (auto _ : state) {
    ChainScore(p.spec, p.theta, true, statistics, derivatives, error, message, p.out, p.log);
    if (error) state.SkipWithError(message.c_str());
    benchmark::DoNotOptimize(statistics);
  }
  state.counters["allocations_per_call"] =
      static_cast<double>(bench::AllocationCount() - before) / static_cast<double>(state.iterations());
  state.counters["chain_changes"] = Chain.TotNumber - 1;
}
BENCHMARK(BM_ChainScore)->Unit(benchmark::kMicrosecond);

// Argument 0: out-degree and reciprocity; 1: with transitive triplets.
void BM_MH_Step(benchmark::State& state) {
  const bool transitive = state.range(0) == 1;
  state.SetLabel(transitive ? "transitive triplets" : "default model");
  MLProject p(transitive);
  for (int k = 0; k < 2000; ++k) MH_Step(p.spec, p.out, p.log);  // room for the chain to grow first
  // Read after construction and the 2000 untimed steps, so the difference covers the timed loop
  // alone.
  const uint64_t before = bench::AllocationCount();
  for (auto _ : state) MH_Step(p.spec, p.out, p.log);
  state.counters["allocations_per_step"] =
      static_cast<double>(bench::AllocationCount() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MH_Step)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_Scores(benchmark::State& state) {
  MLProject p;
  TPVector statistics;
  TPMatrix derivatives;
  bool error = false;
  std::string message;
  int32_t seed = 0;
  bool request = false;
  // One untimed call with 11 comes before the loop, whose calls pass 22 instead; its cost stays
  // out of the measured time.
  Scores(p.spec, p.spec.ParameterCount, p.theta, 11, request, seed, statistics, derivatives, error, message, p.out,
         p.log);
  for (auto _ : state) {
    // Set again before each call, so that every timed call starts from the same value whatever the
    // previous one left there.
    request = true;
    Scores(p.spec, p.spec.ParameterCount, p.theta, 22, request, seed, statistics, derivatives, error, message, p.out,
           p.log);
    if (error) state.SkipWithError(message.c_str());
  }
  // The inner cast drops the fraction before the value is reported: a product of 149.7 would be
  // shown as 149 steps.
  state.counters["steps_per_call"] = static_cast<double>(static_cast<int>(p.spec.NetworkDistances[1][1] *
                                                                          p.spec.MultiplicationFactor));
}
BENCHMARK(BM_Scores)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace malvexa
