// The Monte Carlo standard deviation of a phase-3 mean from its batches,
// against the exact variance of the mean of a stationary series: a sum of
// first-order autoregressions, one of them slow, as the chains' scores of
// maximum likelihood are (their correlation lasts beyond a batch of 25).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <random>

#include "programs/estimation/approximation/stochastic_approximation.h"

namespace malvexa::testing {
namespace {

struct Component {
  double variance;
  double rho;
};

// The variance of the mean of n consecutive values of a stationary
// autoregression of order 1.
double MeanVariance(const Component& c, int n) {
  const double r = c.rho;
  return c.variance / n * ((1 + r) / (1 - r) - 2 * r * (1 - std::pow(r, n)) / (n * (1 - r) * (1 - r)));
}

// The root mean square of the estimated standard deviation over that of
// the exact one, over `series` series of 20 batches of 25 values.
template <std::size_t C>
double EstimatedOverExact(const std::array<Component, C>& components, int series, unsigned seed) {
  constexpr int kBatches = 20;
  constexpr int kLength = 25;
  constexpr int kValues = kBatches * kLength;
  double exact = 0;
  for (const Component& c : components) exact += MeanVariance(c, kValues);
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> normal(0.0, 1.0);
  double squares = 0;
  for (int s = 0; s < series; ++s) {
    std::array<double, C> state{};
    for (std::size_t c = 0; c < C; ++c) state[c] = std::sqrt(components[c].variance) * normal(rng);
    std::array<double, kBatches> sums{};
    for (int t = 0; t < kValues; ++t) {
      double x = 0;
      for (std::size_t c = 0; c < C; ++c) {
        const Component& k = components[c];
        state[c] = k.rho * state[c] + std::sqrt(k.variance * (1 - k.rho * k.rho)) * normal(rng);
        x += state[c];
      }
      sums[static_cast<std::size_t>(t / kLength)] += x;
    }
    const double noise = BatchMeanNoise(sums.data(), kBatches, kLength);
    squares += noise * noise;
  }
  return std::sqrt(squares / series / exact);
}

// Over 2000 series the ratio has a Monte Carlo error below 0.01. The
// batches alone give 0.77 for the slowly correlated series.
TEST(BatchMeanNoise, MatchesTheExactSpreadOfTheMeanOfACorrelatedSeries) {
  const std::array<Component, 3> chain{{{0.5, 0.3}, {0.4, 0.7}, {0.1, 0.96}}};
  const double ratio = EstimatedOverExact(chain, 2000, 5101);
  std::printf("correlated series: estimated / exact standard deviation %.3f\n", ratio);
  EXPECT_NEAR(ratio, 1.0, 0.08);
}

// Independent values: the correlation of the batches is noise, and the
// estimate is not much wider than the plain spread of the batches.
TEST(BatchMeanNoise, StaysCloseForIndependentValues) {
  const std::array<Component, 1> independent{{{1.0, 0.0}}};
  const double ratio = EstimatedOverExact(independent, 2000, 5102);
  std::printf("independent values: estimated / exact standard deviation %.3f\n", ratio);
  EXPECT_GT(ratio, 0.95);
  EXPECT_LT(ratio, 1.15);
}

// Fewer than 2 batches say nothing of the spread.
TEST(BatchMeanNoise, NeedsTwoBatches) {
  const std::array<double, 1> one{3.0};
  EXPECT_EQ(BatchMeanNoise(one.data(), 1, 25), 0.0);
}

}  // namespace
}  // namespace malvexa::testing
