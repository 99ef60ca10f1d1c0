// The updates of the sampling cycle leave the right conditional laws behind
// when the chain is held fixed (no chain steps): the random walk of the
// out-degree parameter samples its posterior under a wide normal prior, the
// Gibbs draw of the rate has the moments of its gamma law, and the update of
// the actors' random coefficients samples each actor's conditional law given
// the chain and their covariance. The posteriors are computed here by
// numerical integration of the choice likelihood written out by hand
// (sampling_project.h). Means and variances of the Markov chain samples are
// compared within four standard errors estimated by batch means (the
// samples are autocorrelated); independent draws within four standard
// errors of their own variance. Every generator starts from a fixed state.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "programs/estimation/sampling_cycle.h"
#include "programs/estimation/tests/sampling_project.h"

namespace malvexa {
namespace {

using testing::HandChoiceLogLikelihood;
using testing::SamplingProject;

constexpr int kBatches = 100;

// A fixed chain among five actors: tie changes, one tie changing twice, and
// opportunities without change.
const std::vector<std::pair<int, int>> kChain{{1, 2}, {2, 2}, {1, 3}, {2, 5}, {1, 1}, {2, 1}, {1, 4},
                                              {2, 2}, {3, 5}, {1, 2}, {2, 3}, {4, 1}, {1, 1}, {2, 4},
                                              {5, 5}, {1, 5}, {2, 2}, {3, 3}};

// Mean and variance of the density proportional to exp(logDensity) on a
// fine grid (the trapezoidal rule; the tails beyond the grid are negligible
// for the laws here, whose spread is below 1).
struct Moments {
  double mean = 0;
  double variance = 0;
};

Moments IntegrateMoments(const std::function<double(double)>& logDensity, double from, double to) {
  const int steps = 20000;
  const double h = (to - from) / steps;
  std::vector<double> logs(steps + 1);
  double top = -1e300;
  for (int s = 0; s <= steps; ++s) {
    logs[s] = logDensity(from + s * h);
    top = std::max(top, logs[s]);
  }
  double mass = 0, first = 0, second = 0;
  for (int s = 0; s <= steps; ++s) {
    const double x = from + s * h;
    const double w = std::exp(logs[s] - top) * ((s == 0 || s == steps) ? 0.5 : 1.0);
    mass += w;
    first += w * x;
    second += w * x * x;
  }
  Moments m;
  m.mean = first / mass;
  m.variance = second / mass - m.mean * m.mean;
  return m;
}

// The standard error of the mean of f over autocorrelated samples, from the
// spread of the means of kBatches consecutive batches.
double BatchStandardError(const std::vector<double>& x, const std::function<double(double)>& f) {
  const std::size_t length = x.size() / kBatches;
  std::vector<double> means(kBatches, 0.0);
  for (int b = 0; b < kBatches; ++b) {
    for (std::size_t s = 0; s < length; ++s) means[b] += f(x[b * length + s]);
    means[b] /= static_cast<double>(length);
  }
  double average = 0;
  for (double m : means) average += m;
  average /= kBatches;
  double spread = 0;
  for (double m : means) spread += (m - average) * (m - average);
  return std::sqrt(spread / (kBatches - 1) / kBatches);
}

double Mean(const std::vector<double>& x, const std::function<double(double)>& f) {
  double sum = 0;
  for (double v : x) sum += f(v);
  return sum / static_cast<double>(x.size());
}

// The sampled mean and variance against the integrated ones.
void ExpectMoments(const std::vector<double>& draws, const Moments& exact, const char* label) {
  const auto identity = [](double v) { return v; };
  const auto squared = [&](double v) { return (v - exact.mean) * (v - exact.mean); };
  const double mean = Mean(draws, identity);
  const double meanError = BatchStandardError(draws, identity);
  EXPECT_NEAR(mean, exact.mean, 4 * meanError) << label << ": integrated mean " << exact.mean;
  const double variance = Mean(draws, squared);
  const double varianceError = BatchStandardError(draws, squared);
  EXPECT_NEAR(variance, exact.variance, 4 * varianceError) << label << ": integrated variance " << exact.variance;
}

TEST(SamplingCycleStatistics, ObjectiveParameterWalkSamplesItsPosteriorOnAFixedChain) {
  SamplingProject p(5, 4, 29, false);
  ASSERT_EQ(p.spec.ParameterCount, 2);
  ASSERT_TRUE(p.ChainOf(kChain));
  BayesSamplerState& B = BayesSampler;
  const double priorVariance = 100.0;
  B.PriorPrecision[1][1] = 1.0 / priorVariance;
  B.ProposalFactor[1][1] = 1.0;
  B.State.ParameterScale = 1.0;
  B.ObjectivePart[1] = B.theta[2];
  Runtime.RuntimeSeed = 20261212;

  const int burnIn = 1000;
  const int draws = 60000;
  std::vector<double> sample;
  sample.reserve(draws);
  for (int s = 0; s < burnIn + draws; ++s) {
    bool error = false;
    std::string message;
    UpdateObjectiveParameters(p.spec, 2, error, message, p.out, p.log);
    ASSERT_FALSE(error) << message;
    if (s >= burnIn) sample.push_back(B.theta[2]);
  }
  const Moments exact = IntegrateMoments(
      [&](double beta) {
        return HandChoiceLogLikelihood(5, kChain, beta, 0.0, {}) - beta * beta / (2 * priorVariance);
      },
      -8.0, 6.0);
  ExpectMoments(sample, exact, "out-degree");
  // The walk moves: a share of the proposals is accepted, not all.
  const double accepted = B.State.Accumulators[kParameterUpdatesAccepted] / (burnIn + draws);
  EXPECT_GT(accepted, 0.1);
  EXPECT_LT(accepted, 0.95);
}

TEST(SamplingCycleStatistics, RateDrawHasItsGammaMoments) {
  SamplingProject p(6, 5, 17);
  std::vector<std::pair<int, int>> elements;
  for (int k = 0; k < 37; ++k) elements.emplace_back(1 + k % 6, 1 + k % 6);
  ASSERT_TRUE(p.ChainOf(elements));
  BayesSampler.RatePriorShape = 1.4;
  BayesSampler.RatePriorRate = 0.5;
  Runtime.RuntimeSeed = 777;
  const int draws = 20000;
  double sum = 0, squares = 0;
  std::vector<double> sample;
  for (int s = 0; s < draws; ++s) {
    int shape = 0;
    bool error = false;
    std::string message;
    UpdateRateParameters(p.spec, shape, error, message, p.out, p.log);
    ASSERT_FALSE(error) << message;
    const double lambda = std::exp(BayesSampler.theta[1]);
    sample.push_back(lambda);
    sum += lambda;
  }
  // Gamma(1 + 37, 6 x 1 + 0.5).
  const double shape = 38, rate = 6.5;
  const double mean = shape / rate, variance = shape / (rate * rate);
  const double sampleMean = sum / draws;
  for (double v : sample) squares += (v - sampleMean) * (v - sampleMean);
  const double sampleVariance = squares / (draws - 1);
  EXPECT_NEAR(sampleMean, mean, 4 * std::sqrt(variance / draws));
  // The variance of a sample variance: sigma^4 (2 / (N - 1) + excess kurtosis / N),
  // the excess kurtosis of a gamma law being 6 / shape.
  const double varianceError = variance * std::sqrt(2.0 / (draws - 1) + 6.0 / shape / draws);
  EXPECT_NEAR(sampleVariance, variance, 4 * varianceError);
}

TEST(SamplingCycleStatistics, CoefficientUpdateSamplesEachActorsConditionalLaw) {
  SamplingProject p(5, 4, 29, false, true);
  ASSERT_TRUE(p.ChainOf(kChain));
  BayesSamplerState& B = BayesSampler;
  const double sigma2 = 0.8;
  B.Sigma[1][1] = sigma2;
  B.ActorScales.assign(6, 1.2);
  B.FirstEffectsStepDone = true;
  rrarray& b = ModelCore.ActorRandomCoefficients;
  ResetRandomEffectsState(11, B.Proposal, 0, b, B.ActorScales, 5, 1);
  Runtime.RuntimeSeed = 4242;
  const double beta = p.spec.ObjectiveValues[1];

  const int burnIn = 500;
  const int draws = 40000;
  std::vector<double> first, second;
  for (int s = 0; s < burnIn + draws; ++s) {
    bool error = false;
    std::string message;
    UpdateRandomEffects(p.spec, error, message, p.out, p.log);
    ASSERT_FALSE(error) << message;
    if (s < burnIn) continue;
    first.push_back(b[1][1]);
    second.push_back(b[2][1]);
  }
  // Actor a's coefficient given the chain: its N(0, sigma2) prior times the
  // likelihood of its own choices.
  const auto conditional = [&](int actor) {
    return IntegrateMoments(
        [&, actor](double x) {
          std::vector<double> coefficients(6, 0.0);
          coefficients[actor] = x;
          std::vector<double> sums;
          HandChoiceLogLikelihood(5, kChain, beta, 0.0, coefficients, &sums);
          return sums[actor] - x * x / (2 * sigma2);
        },
        -6.0, 6.0);
  };
  ExpectMoments(first, conditional(1), "actor 1");
  ExpectMoments(second, conditional(2), "actor 2");
}

}  // namespace
}  // namespace malvexa
