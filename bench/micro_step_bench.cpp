// One network micro-step of a model with density, reciprocity, transitive
// triplets, 3-cycles and covariate similarity; and the micro-steps of the
// default model and of the model with transitive triplets on a network of
// the Coleman size, step by step and as the steps of a period simulation;
// and the micro-step of a model with dyadic covariates.
#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>

#include "bench/allocation_counter.h"
#include "bench/bench_project.h"

#include "lib/model/gains.h"
#include "lib/model/micro_step.h"
#include "lib/model/model_workspace.h"
#include "lib/model/period_start.h"
#include "lib/model/revise_definition.h"
#include "lib/project/project_attach.h"

namespace malvexa {
namespace {

// Sets up the unconditional model of period 1 with the effects chosen.
void StartUnconditionalPeriod(ModelSpecification& spec, TextFile& out, TextFile& log) {
  bool error = false;
  ReviseDefinition(spec, error, out, log);
  spec.Cconditional = false;
  TPVector theta;
  InitialiseModel(spec, theta, out, log);
  spec.CurrentPeriod = 1;
  StartPeriod(spec, 1);
  int32_t seed = 4242;
  ApplyParameters(spec, theta, seed, error, out, log);
}

// Times the micro-steps of period 1 one by one (a period that reaches its end starts again).
void TimeMicroSteps(ModelSpecification& spec, benchmark::State& state, TextFile& out, TextFile& log) {
  StartUnconditionalPeriod(spec, out, log);
  bool step_error = false, routine_error = false;
  std::string message;
  for (auto _ : state) {
    if (spec.SimulatedTime >= 1.0) spec.SimulatedTime = 0;
    RunStep(spec, step_error, message, routine_error, out, log);
    if (step_error || routine_error) state.SkipWithError(message.c_str());
  }
  FreeModel(spec);
}

void BM_NetworkMicroStep(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const double density = static_cast<double>(state.range(1)) / 1000.0;
  ModelSpecification spec;
  InitialiseSpecification(spec);
  spec.ProjectName = "bench";
  spec.NumberOfWaves = 2;
  spec.NumberOfActors = n;
  spec.ConstantCovariates = 1;
  AllocateProjectData(spec, n, 0, 0, 2);
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> u(0, 1);
  for (int m = 1; m <= 2; ++m)
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j)
        if (i != j) SetObservedTie(i, j, m, u(rng) < density);
  for (int i = 1; i <= n; ++i) DataArrays.ConstCovars(i, 1) = static_cast<double>(rng() % 5);
  TextFile out("/dev/null"), log("/dev/null");
  out.Rewrite();
  log.Rewrite();
  PrepareData(spec, out);
  spec.Cconditional = false;
  spec.RateValues[1] = std::log(5.0);
  const int similarity = 16 + 4 * spec.ConstantDyadicCovariates + 1;
  for (int h : {1, 2, 3, 13, similarity}) spec.ObjectiveIncluded[h] = true;
  spec.ObjectiveValues[1] = -2.0;
  spec.ObjectiveValues[2] = 1.5;
  spec.ObjectiveValues[3] = 0.3;
  spec.ObjectiveValues[13] = -0.2;
  spec.ObjectiveValues[similarity] = 0.8;
  spec.ObjectiveParameters[similarity] = 1;
  TimeMicroSteps(spec, state, out, log);
}
BENCHMARK(BM_NetworkMicroStep)->Args({73, 50})->Args({900, 10})->Unit(benchmark::kMicrosecond);

// Micro-steps of 73 actors (range 0: 0 density and reciprocity, 1 with
// transitive triplets; range 1: 0 each step on its own, 1 the steps of one
// period simulation, which keep the rates and option weights).
void BM_MicroStep(benchmark::State& state) {
  const bool triplets = state.range(0) == 1;
  const bool in_sequence = state.range(1) == 1;
  const int n = 73;
  ModelSpecification spec;
  MakeBenchPanel(spec, n, "bench");
  TextFile out("/dev/null"), log("/dev/null");
  out.Rewrite();
  log.Rewrite();
  PrepareData(spec, out);
  spec.Cconditional = false;
  spec.RateValues[1] = std::log(5.0);
  spec.ObjectiveIncluded[1] = spec.ObjectiveIncluded[2] = true;
  spec.ObjectiveValues[1] = -2.5;
  spec.ObjectiveValues[2] = 1.8;
  if (triplets) {
    spec.ObjectiveIncluded[3] = true;
    spec.ObjectiveValues[3] = 0.3;
  }
  StartUnconditionalPeriod(spec, out, log);
  bool step_error = false, routine_error = false;
  std::string message;
  std::optional<StepSequence> sequence;
  if (in_sequence) sequence.emplace();
  const auto step = [&] {
    if (spec.SimulatedTime >= 1.0) spec.SimulatedTime = 0;
    RunStep(spec, step_error, message, routine_error, out, log);
    if (step_error || routine_error) state.SkipWithError(message.c_str());
  };
  for (int warm = 0; warm < 100; ++warm) step();
  const uint64_t allocations = bench::AllocationCount();
  for (auto _ : state) step();
  state.counters["allocations_per_step"] =
      static_cast<double>(bench::AllocationCount() - allocations) / static_cast<double>(state.iterations());
  sequence.reset();
  FreeModel(spec);
}
BENCHMARK(BM_MicroStep)
    ->ArgNames({"triplets", "kept"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);

// Micro-steps of 73 actors whose model holds a constant and a changing dyadic
// covariate (each as its centred value and as inherited ties), besides
// density and reciprocity: the gains read both kinds of dyadic values.
void BM_DyadicMicroStep(benchmark::State& state) {
  const int n = 73;
  ModelSpecification spec;
  InitialiseSpecification(spec);
  spec.ProjectName = "bench";
  spec.NumberOfWaves = 2;
  spec.NumberOfActors = n;
  spec.ConstantDyadicCovariates = 1;
  spec.ChangingDyadicCovariates = 1;
  AllocateProjectData(spec, n, 0, 1, 2);
  std::mt19937 rng(23);
  std::uniform_real_distribution<double> u(0, 1);
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      if (i == j) continue;
      for (int m = 1; m <= 2; ++m) SetObservedTie(i, j, m, u(rng) < 0.05);
      DataArrays.ConstDyads(i, j, 1) = static_cast<double>(rng() % 4);
      SetChangingDyad(i, j, 1, 1, static_cast<double>(rng() % 6));
    }
  }
  TextFile out("/dev/null"), log("/dev/null");
  out.Rewrite();
  log.Rewrite();
  PrepareData(spec, out);
  spec.Cconditional = false;
  spec.RateValues[1] = std::log(5.0);
  // Slot 1 of a dyadic covariate is its centred value, slot 3 inherited ties.
  const int constant = 16 + 1, changing = 16 + 4 + 1;
  const struct {
    int effect;
    double value;
  } effects[] = {{1, -2.5}, {2, 1.8}, {constant, 0.4}, {constant + 2, 0.1}, {changing, -0.3}, {changing + 2, 0.2}};
  for (const auto& e : effects) {
    spec.ObjectiveIncluded[e.effect] = true;
    spec.ObjectiveValues[e.effect] = e.value;
  }
  TimeMicroSteps(spec, state, out, log);
}
BENCHMARK(BM_DyadicMicroStep)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace malvexa
