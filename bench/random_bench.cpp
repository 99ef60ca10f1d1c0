// Cost of one uniform per generator kind, and through the generator slot the
// model core draws from.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "lib/project/generator_slots.h"
#include "lib/project/random_generators.h"

namespace {

// Times a single uniform draw, first from each of five generator classes constructed directly,
// then from the main generator slot that the program shares. Both paths start from the seed 12345,
// and seeding is done before the timed loop.
template <class Generator>
void BM_NextUniform(benchmark::State& state) {
  Generator generator(12345);
  for (auto _ : state) benchmark::DoNotOptimize(generator.NextUniform());
}

BENCHMARK_TEMPLATE(BM_NextUniform, malvexa::VeyRandomGood);
BENCHMARK_TEMPLATE(BM_NextUniform, malvexa::VeyRandomBetter);
BENCHMARK_TEMPLATE(BM_NextUniform, malvexa::VeyRandomBest);
BENCHMARK_TEMPLATE(BM_NextUniform, malvexa::VeyRandomMarsagliaFast);
BENCHMARK_TEMPLATE(BM_NextUniform, malvexa::VeyRandomMarsaglia);

void BM_UniformMainGenerator(benchmark::State& state) {
  // The slots are global, so they are cleared first to keep earlier draws from affecting this run.
  malvexa::Generators().reset();
  int32_t seed = 12345;
  malvexa::InitialiseGenerator(malvexa::Generators().MainGenerator, seed, false);
  for (auto _ : state) benchmark::DoNotOptimize(malvexa::Uniform(malvexa::Generators().MainGenerator));
}
BENCHMARK(BM_UniformMainGenerator);

}  // namespace
