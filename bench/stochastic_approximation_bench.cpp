// The stochastic approximation's own cost per iteration, apart from the
// statistic function: PolRup on a cheap linear statistic function with
// noise, three and ten parameters, all three phases. Reported per iteration
// of all phases, with the heap allocations it makes per iteration.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "lib/model/model_core_globals.h"
#include "programs/estimation/estimation_globals.h"
#include "programs/estimation/approximation/stochastic_approximation.h"

namespace malvexa {
namespace {

// statistics_k = 2 theta_k + 0.3 theta_(k-1) + noise, the noise from a
// generator seeded with the iteration's seed (common random numbers).
class CheapSource : public StatisticSource {
 public:
  // Successive calls give 7932, 15851 and so on, so a new source always repeats the same sequence
  // of seeds.
  int32_t NewSeed(EstimationRun&) override { return next_++ * 7919 + 13; }
  void Evaluate(EstimationRun&, int pp, const TPVector& theta, bool, int32_t& seed, TPVector& statistics,
                std::vector<double>&, TPMatrix&, bool, bool& ok, bool& error, std::string&) override {
    // The cast to uint32_t keeps a negative seed from being sign-extended, and the unsigned 64-bit
    // arithmetic wraps around by definition. The same seed therefore gives the same noise for any
    // theta.
    uint64_t x = static_cast<uint32_t>(seed) * 6364136223846793005ULL + 1442695040888963407ULL;
    for (int k = 1; k <= pp; ++k) {
      x = x * 6364136223846793005ULL + 1442695040888963407ULL;
      // The upper 53 bits are scaled to [0, 1) and shifted to [-0.5, 0.5); x = 2^63 gives 2^52 *
      // 2^-53 - 0.5 = 0.
      const double noise = static_cast<double>(x >> 11) * 0x1.0p-53 - 0.5;
      statistics[k] = 2.0 * theta[k] + (k > 1 ? 0.3 * theta[k - 1] : 0.0) + noise;
    }
    // The shift leaves 31 bits, so the seed handed back is never negative.
    seed = static_cast<int32_t>(x >> 33);
    ok = true;
    error = false;
  }
  void EvaluatePair(EstimationRun&, int, const TPVector&, int32_t&, TPVector&, TPVector&, double&, bool& error,
                    std::string&) override {
    // Paired evaluation is not provided here; a call computes nothing and reports an error.
    error = true;
  }

 private:
  int32_t next_ = 1;
};

void BM_PolRupIteration(benchmark::State& state) {
  const int p = static_cast<int>(state.range(0));
  auto spec = std::make_unique<ModelSpecification>();
  spec->ProjectName = "bench";
  spec->NumberOfWaves = 2;
  spec->Cconditional = false;
  TextFile out("/dev/null"), log("/dev/null");
  out.Rewrite();
  log.Rewrite();
  NoEstimationWindow window;
  CheapSource source;
  int64_t iterations = 0;
  uint64_t allocations = 0;
  for (auto _ : state) {
    // Building the run and its arguments is kept out of the measured time; the clock runs again
    // just before PolRup.
    state.PauseTiming();
    // Estimation and UserStop are global and would otherwise carry over from the previous pass.
    Estimation.reset();
    ModelCore.UserStop = false;
    EstimationRun run(*spec, out, log, window, source);
    run.ChkFile.Assign("/dev/null");
    run.ChkFile.Rewrite();
    TPVector theta, scales, targets;
    for (int k = 1; k <= pmax; ++k) scales[k] = 0.05;
    // For p = 3 the targets are 2, 3 and 4. Without noise they are met at theta_1 = 2 / 2 = 1 and
    // theta_2 = (3 - 0.3) / 2 = 1.35.
    for (int k = 1; k <= p; ++k) targets[k] = 1.0 + k;
    PolRupResults results;
    results.md.assign(2, 1.0);
    results.mdVariances.assign(2, 0.0);
    ParameterFlags fixed{};
    PolRupArguments args;
    args.pp = p;
    // The arguments hold addresses of this pass's local variables, which must stay alive until
    // PolRup returns.
    args.theta = &theta;
    args.subphases = 4;
    args.phase3Iterations = 500;
    results.Bind(args);
    args.fixed = &fixed;
    args.scales = &scales;
    args.targets = &targets;
    const uint64_t before = bench::AllocationCount();
    state.ResumeTiming();
    PolRup(run, args);
    state.PauseTiming();
    allocations += bench::AllocationCount() - before;
    // Counts the iterations PolRup reports, not benchmark passes; both counters below are divided
    // by this total.
    iterations += results.totalIterations;
    run.ChkFile.Close();
    state.ResumeTiming();
  }
  // The two flags together turn the count into elapsed time per iteration: 1000 iterations in 2 s
  // give 0.002 s.
  state.counters["time_per_iteration"] = benchmark::Counter(static_cast<double>(iterations), benchmark::Counter::kIsRate |
                                                                                          benchmark::Counter::kInvert);
  // Dividing by 1 when no iteration was counted avoids a division by zero.
  state.counters["allocations_per_iteration"] =
      static_cast<double>(allocations) / static_cast<double>(iterations > 0 ? iterations : 1);
}
BENCHMARK(BM_PolRupIteration)->Arg(3)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace malvexa
