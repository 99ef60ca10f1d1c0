// Cost of one tie toggle with its running statistics, with and without the
// shared-partner and two-path tables, and of the full recount made at every
// period start.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "lib/model/tie_changes.h"
#include "lib/project/data_arrays.h"
#include "lib/project/project_attach.h"

namespace {

using malvexa::ModelSpecification;

// A random network of n actors with the given density (signed ties negative
// with probability one half), the tables sized and the statistics recounted.
std::unique_ptr<ModelSpecification> MakeModel(int n, double density, bool tables, bool signed_network,
                                              unsigned seed) {
  auto spec = std::make_unique<ModelSpecification>();
  spec->NumberOfActors = n;
  spec->NumberOfWaves = 2;
  spec->SignedNetwork = signed_network;
  spec->MinTieValue = signed_network ? -1 : 0;
  spec->TwoPathTablesWanted = tables;
  malvexa::DataArrays.reset();
  malvexa::AllocateProjectData(*spec, n, 0, 0, 2);
  for (auto* table : {&spec->SharedOutTable, &spec->SharedInTable, &spec->TwoPathTable}) table->Allocate(n);
  if (signed_network) {
    for (auto* table : {&spec->NegNegSharedOutTable, &spec->PosNegSharedOutTable, &spec->PosNegTwoPathTable,
                        &spec->NegPosTwoPathTable, &spec->NegNegTwoPathTable}) {
      table->Allocate(n);
    }
  }
  spec->OutDegreeRateFactors.assign(1, std::vector<double>(n + 1, 1.0));
  spec->InDegreeRateFactors.assign(1, std::vector<double>(n + 1, 1.0));
  spec->ReciprocityRateFactors.assign(1, std::vector<double>(n + 1, 1.0));
  spec->TransitivityRateFactors.assign(1, std::vector<double>(static_cast<std::size_t>(n - 1) * (n - 2) + 1, 1.0));
  spec->RateIncluded[2] = spec->RateIncluded[3] = spec->RateIncluded[4] = true;
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  for (int a = 1; a <= n; ++a) {
    for (int b = 1; b <= n; ++b) {
      if (a == b || uniform(random) >= density) continue;
      malvexa::SetCurrentTieValue(a, b, signed_network && uniform(random) < 0.5 ? -1 : 1);
    }
  }
  malvexa::InitialiseRunningStatistics(*spec);
  return spec;
}

// Pairs to toggle: as many present ties as absent ones, in random order, so
// that a pass leaves the density where it was and a second pass restores it.
std::vector<std::pair<int, int>> TogglePairs(int n, int count, unsigned seed) {
  std::vector<std::pair<int, int>> present;
  std::vector<std::pair<int, int>> absent;
  for (int a = 1; a <= n; ++a) {
    for (int b = 1; b <= n; ++b) {
      if (a == b) continue;
      (malvexa::CurrentTie(a, b) ? present : absent).emplace_back(a, b);
    }
  }
  std::mt19937 random(seed);
  std::shuffle(present.begin(), present.end(), random);
  std::shuffle(absent.begin(), absent.end(), random);
  const std::size_t half = std::min<std::size_t>({static_cast<std::size_t>(count / 2), present.size(), absent.size()});
  std::vector<std::pair<int, int>> pairs(present.begin(), present.begin() + static_cast<std::ptrdiff_t>(half));
  pairs.insert(pairs.end(), absent.begin(), absent.begin() + static_cast<std::ptrdiff_t>(half));
  std::shuffle(pairs.begin(), pairs.end(), random);
  return pairs;
}

// Arguments: actors, density in thousandths, tables kept (0/1).
void BM_ChangeTie(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const double density = static_cast<double>(state.range(1)) / 1000.0;
  auto spec = MakeModel(n, density, state.range(2) != 0, false, 7);
  const auto pairs = TogglePairs(n, 2048, 8);
  for (auto _ : state) {
    for (int pass = 0; pass < 2; ++pass) {
      for (const auto& [i, j] : pairs) malvexa::ChangeTie(*spec, i, j);
    }
    benchmark::DoNotOptimize(spec->TieCount);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(2 * pairs.size()));
  state.counters["ns_per_change"] = benchmark::Counter(static_cast<double>(state.iterations()) * 2 * pairs.size(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  malvexa::DataArrays.reset();
}
BENCHMARK(BM_ChangeTie)
    ->ArgNames({"n", "density_permille", "tables"})
    ->ArgsProduct({{50}, {10, 100}, {0, 1}})
    ->ArgsProduct({{900}, {10, 100}, {0, 1}});

// One step up and one down of signed ties, with all eight tables.
void BM_PlusMinusTie(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto spec = MakeModel(n, static_cast<double>(state.range(1)) / 1000.0, true, true, 9);
  std::mt19937 random(10);
  std::uniform_int_distribution<int> actor(1, n);
  std::vector<std::pair<int, int>> pairs;
  while (pairs.size() < 1024) {
    const int i = actor(random);
    const int j = actor(random);
    if (i != j && malvexa::CurrentTieValue(i, j) == 0) pairs.emplace_back(i, j);
  }
  for (auto _ : state) {
    for (const auto& [i, j] : pairs) malvexa::PlusTie(*spec, i, j);
    for (const auto& [i, j] : pairs) malvexa::MinTie(*spec, i, j);
    benchmark::DoNotOptimize(spec->TieCount);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(2 * pairs.size()));
  malvexa::DataArrays.reset();
}
BENCHMARK(BM_PlusMinusTie)->ArgNames({"n", "density_permille"})->Args({900, 10})->Args({900, 100});

// Arguments: actors, density in thousandths, tables kept (0/1), signed (0/1).
void BM_InitialiseRunningStatistics(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto spec = MakeModel(n, static_cast<double>(state.range(1)) / 1000.0, state.range(2) != 0, state.range(3) != 0, 11);
  for (auto _ : state) {
    malvexa::InitialiseRunningStatistics(*spec);
    benchmark::DoNotOptimize(spec->TieCount);
  }
  malvexa::DataArrays.reset();
}
BENCHMARK(BM_InitialiseRunningStatistics)
    ->ArgNames({"n", "density_permille", "tables", "signed"})
    ->Args({900, 10, 1, 0})
    ->Args({900, 50, 1, 0})
    ->Args({900, 100, 1, 0})
    ->Args({900, 10, 0, 0})
    ->Args({900, 50, 1, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
