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

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "lib/model/revise_definition.h"
#include "lib/project/data_arrays.h"
#include "lib/project/generator_slots.h"
#include "lib/project/project_attach.h"
#include "programs/estimation/sampling/ml_initialise.h"
#include "programs/estimation/likelihood/ml_scores.h"
#include "programs/estimation/sampling/score_function.h"
#include "programs/estimation/bayes/priors.h"
#include "programs/estimation/sampling/sampling_cycle.h"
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

// With reciprocity fixed at 0.7, the walk of the out-degree weight, drawn
// with proposals correlated with reciprocity's, samples the out-degree's
// posterior given reciprocity 0.7 (integrated here), and reciprocity keeps
// its value exactly.
TEST(SamplingCycleStatistics, WalkBesideAFixedParameterSamplesTheConditionalPosterior) {
  SamplingProject p(5, 4, 29);
  ASSERT_EQ(p.spec.ParameterCount, 3);
  constexpr double kFixedReciprocity = 0.7;
  p.theta[3] = kFixedReciprocity;
  int32_t seed = 0;
  bool applyError = false;
  ApplyParameters(p.spec, p.theta, seed, applyError, p.out, p.log);
  ASSERT_FALSE(applyError);
  ASSERT_TRUE(p.ChainOf(kChain));
  BayesSamplerState& B = BayesSampler;
  B.theta = p.theta;
  B.Fixed[3] = true;
  const double priorVariance = 100.0;
  B.PriorPrecision[1][1] = B.PriorPrecision[2][2] = 1.0 / priorVariance;
  B.ProposalFactor[1][1] = 1.0;
  B.ProposalFactor[2][1] = 0.9;
  B.ProposalFactor[2][2] = std::sqrt(1 - 0.81);
  B.State.ParameterScale = 1.0;
  Runtime.RuntimeSeed = 20261213;

  const int burnIn = 1000;
  const int draws = 60000;
  std::vector<double> sample;
  sample.reserve(draws);
  for (int s = 0; s < burnIn + draws; ++s) {
    bool error = false;
    std::string message;
    UpdateObjectiveParameters(p.spec, 3, error, message, p.out, p.log);
    ASSERT_FALSE(error) << message;
    ASSERT_EQ(B.theta[3], kFixedReciprocity);
    if (s >= burnIn) sample.push_back(B.theta[2]);
  }
  const Moments exact = IntegrateMoments(
      [&](double beta) {
        return HandChoiceLogLikelihood(5, kChain, beta, kFixedReciprocity, {}) - beta * beta / (2 * priorVariance);
      },
      -8.0, 6.0);
  ExpectMoments(sample, exact, "out-degree given reciprocity");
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

// The coefficient updates on the fixed chain of five actors start from
// variance sigma2, the fixed proposal scale 1.2 per actor, the proposal of
// a first run and the given state of the uniform source.
void StartCoefficientUpdates(double sigma2, uint32_t seed) {
  BayesSamplerState& B = BayesSampler;
  B.Sigma[1][1] = sigma2;
  B.ActorScales.assign(6, 1.2);
  B.FirstEffectsStepDone = true;
  ResetRandomEffectsState(11, B.Proposal, 0, ModelCore.ActorRandomCoefficients, B.ActorScales, 5, 1);
  Runtime.RuntimeSeed = seed;
}

TEST(SamplingCycleStatistics, CoefficientUpdateSamplesEachActorsConditionalLaw) {
  SamplingProject p(5, 4, 29, false, true);
  ASSERT_TRUE(p.ChainOf(kChain));
  const double sigma2 = 0.8;
  StartCoefficientUpdates(sigma2, 4242);
  const rrarray& b = ModelCore.ActorRandomCoefficients;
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

// The log of the marginal posterior density of u = ln(variance of the
// actors' coefficients) given the fixed chain, on a grid of u: the
// coefficients integrated out actor by actor (b = sigma z, z on a grid over
// the standard normal law), under the Wishart prior of the inverse variance
// with one degree of freedom and scale s (precision W: density proportional
// to W^(-1/2) exp(-W / (2 s)); with W = e^-u the Jacobian gives
// e^(-u/2) exp(-e^-u / (2 s))).
std::vector<double> VarianceLogPosterior(const std::vector<double>& grid, double outDegree, double scale) {
  const int n = 5;
  const int zSteps = 400;
  const double zMax = 8.0;
  std::vector<double> logs;
  for (const double u : grid) {
    const double sigma = std::exp(u / 2);
    std::vector<double> marginal(n + 1, 0.0);
    for (int s = 0; s <= zSteps; ++s) {
      const double z = -zMax + 2 * zMax * s / zSteps;
      // Every actor gets the same coefficient: the actors' parts are apart.
      const std::vector<double> coefficients(n + 1, sigma * z);
      std::vector<double> sums;
      HandChoiceLogLikelihood(n, kChain, outDegree, 0.0, coefficients, &sums);
      const double weight = std::exp(-z * z / 2) * ((s == 0 || s == zSteps) ? 0.5 : 1.0);
      for (int a = 1; a <= n; ++a) marginal[a] += weight * std::exp(sums[a]);
    }
    double log = -u / 2 - std::exp(-u) / (2 * scale);
    for (int a = 1; a <= n; ++a) log += std::log(marginal[a]);
    logs.push_back(log);
  }
  return logs;
}

// The grid of u = ln variance, and the posterior probability of u below c
// from the log-densities on it.
std::vector<double> VarianceGrid(double from, double to) {
  std::vector<double> grid;
  for (int s = 0; from + s * 0.01 <= to + 1e-9; ++s) grid.push_back(from + s * 0.01);
  return grid;
}

double ProbabilityBelow(const std::vector<double>& grid, const std::vector<double>& logs, double c) {
  const double top = *std::max_element(logs.begin(), logs.end());
  double below = 0, total = 0;
  for (std::size_t g = 0; g < grid.size(); ++g) {
    const double w = std::exp(logs[g] - top);
    total += w;
    if (grid[g] < c) below += w;
  }
  return below / total;
}

// The coefficient update with the Gibbs draw of their variance, the chain
// and theta held fixed: the draws of the variance follow its marginal
// posterior given the chain, integrated here over the coefficients. The
// mean of ln variance and its distribution function at four points are
// compared. Its variance and its upper tail are not: the independence
// proposal of the coefficients has lighter tails than their law when the
// variance is large, so the sampler visits variances above 12 (probability
// 0.035) in rare long stays, and a run of this length cannot tell their
// share within the batch-means error.
TEST(SamplingCycleStatistics, CoefficientAndVarianceUpdatesSampleTheVariancesPosterior) {
  SamplingProject p(5, 4, 29, false, true);
  ASSERT_TRUE(p.ChainOf(kChain));
  p.spec.Bayesian = true;
  BayesSamplerState& B = BayesSampler;
  const double scale = 1.0;
  B.SigmaPriorDf = 1;
  B.SigmaPriorInverseScale[1][1] = 1.0 / scale;
  StartCoefficientUpdates(1.0, 5151);
  const rrarray& b = ModelCore.ActorRandomCoefficients;
  const double beta = p.spec.ObjectiveValues[1];

  // A first run sets the proposal's covariance from the variance draws, as
  // the sampler does between its runs.
  const int warmUp = 2000;
  const int draws = 200000;
  std::vector<double> logVariance;
  for (int s = 0; s < warmUp + draws; ++s) {
    bool error = false;
    std::string message;
    UpdateRandomEffects(p.spec, error, message, p.out, p.log);
    ASSERT_FALSE(error) << message;
    if (s < warmUp) {
      B.Proposal.CovarianceSum[1][1] += B.Sigma[1][1];
      if (s == warmUp - 1) ResetRandomEffectsState(21, B.Proposal, warmUp, b, B.ActorScales, 5, 1);
      continue;
    }
    logVariance.push_back(std::log(B.Sigma[1][1]));
  }
  const std::vector<double> grid = VarianceGrid(-14.0, 8.0);
  const std::vector<double> logs = VarianceLogPosterior(grid, beta, scale);
  const Moments exact = IntegrateMoments(
      [&](double u) {
        const auto at = static_cast<std::size_t>(std::lround((u - grid.front()) / 0.01));
        return logs[std::min(at, logs.size() - 1)];
      },
      grid.front(), grid.back());
  const auto identity = [](double v) { return v; };
  EXPECT_NEAR(Mean(logVariance, identity), exact.mean, 4 * BatchStandardError(logVariance, identity))
      << "integrated mean " << exact.mean;
  for (const double c : {-1.0, 0.0, 0.5, 1.5}) {
    const auto below = [c](double v) { return v < c ? 1.0 : 0.0; };
    const double integrated = ProbabilityBelow(grid, logs, c);
    EXPECT_NEAR(Mean(logVariance, below), integrated, 4 * BatchStandardError(logVariance, below))
        << "P(ln variance < " << c << "), integrated " << integrated;
  }
}

// The default prior of the variance (no PriorSigma.in) leaves its
// posterior where the data put it: on the fixed chain the posterior
// probability of a variance below 0.01 is small. Under a Wishart prior with
// scale 1e10 the same posterior lies almost wholly below 0.01.
TEST(SamplingCycleStatistics, DefaultPriorOfTheVarianceDoesNotPileItsPosteriorUpAtZero) {
  SamplingProject p(5, 4, 29, false, true);
  ASSERT_TRUE(p.ChainOf(kChain));
  int df = 0;
  TPMatrix inverseScale;
  bool error = false;
  std::string message;
  SigmaPrior(df, 1, inverseScale, p.out, error, message);
  ASSERT_FALSE(error) << message;
  ASSERT_EQ(df, 1);
  const double beta = p.spec.ObjectiveValues[1];
  const std::vector<double> grid = VarianceGrid(-30.0, 10.0);
  const double defaultBelow = ProbabilityBelow(grid, VarianceLogPosterior(grid, beta, 1.0 / inverseScale[1][1]),
                                               std::log(0.01));
  const double wideScaleBelow = ProbabilityBelow(grid, VarianceLogPosterior(grid, beta, 1e10), std::log(0.01));
  std::printf("posterior probability of a variance below 0.01: default prior %.2e, scale 1e10 %.4f\n",
              defaultBelow, wideScaleBelow);
  EXPECT_LT(defaultBelow, 0.01);
  EXPECT_GT(wideScaleBelow, 0.9);
}

// A panel of two waves simulated here from known parameters: every actor has
// opportunities at rate kTrueRate in a period of length 1 and chooses among
// toggling each tie and not changing with weights exp(gain), the gain of
// creating (i, h) being kTrueOutDegree + kTrueReciprocity x_hi.
constexpr int kPanelActors = 15;
constexpr double kTrueRate = 4.0;
constexpr double kTrueOutDegree = -1.5;
constexpr double kTrueReciprocity = 1.5;

struct SimulatedPanel {
  explicit SimulatedPanel(unsigned seed) {
    const int n = kPanelActors;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    first.assign(n + 1, std::vector<int>(n + 1, 0));
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) first[i][j] = (i != j && u(rng) < 0.2) ? 1 : 0;
    }
    second = first;
    std::vector<double> weights(n + 1);
    for (double t = -std::log(1 - u(rng)) / (n * kTrueRate); t < 1; t += -std::log(1 - u(rng)) / (n * kTrueRate)) {
      const int i = 1 + static_cast<int>(u(rng) * n);
      double sum = 0;
      for (int h = 1; h <= n; ++h) {
        const double sign = second[i][h] ? -1.0 : 1.0;
        weights[h] = h == i ? 1.0 : std::exp(sign * (kTrueOutDegree + kTrueReciprocity * second[h][i]));
        sum += weights[h];
      }
      double draw = u(rng) * sum;
      int chosen = n;
      for (int h = 1; h <= n; ++h) {
        draw -= weights[h];
        if (draw < 0) {
          chosen = h;
          break;
        }
      }
      if (chosen != i) second[i][chosen] = 1 - second[i][chosen];
    }
  }
  std::vector<std::vector<int>> first, second;
};

// The two waves as a Bayesian project with the out-degree and reciprocity
// effects.
struct PanelProject {
  explicit PanelProject(const SimulatedPanel& panel) : PanelProject(kPanelActors, panel.first, panel.second) {}
  PanelProject(int n, const std::vector<std::vector<int>>& first, const std::vector<std::vector<int>>& second) {
    out.Rewrite();
    log.Rewrite();
    InitialiseSpecification(spec);
    spec.ProjectName = "panel";
    spec.NumberOfWaves = 2;
    spec.NumberOfActors = n;
    AllocateProjectData(spec, n, 0, 0, 2);
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) {
        if (i == j) continue;
        SetObservedTie(i, j, 1, first[i][j] != 0);
        SetObservedTie(i, j, 2, second[i][j] != 0);
      }
    }
    PrepareData(spec, out);
    spec.Bayesian = true;
    spec.Cconditional = false;
    spec.StaySameType = 1;
    spec.RandomSeed = 4711;
    spec.RateValues[1] = std::log(2.0);
    spec.ObjectiveIncluded[1] = spec.ObjectiveIncluded[2] = true;
    spec.ObjectiveValues[1] = 0.0;
    spec.ObjectiveValues[2] = 0.0;
    bool error = false;
    ReviseDefinition(spec, error, out, log);
    // The estimation estimates a likelihood method's copy of the model.
    if (!error && (spec.Maxlike || spec.Bayesian)) ReviseForLikelihood(spec, out);
  }
  ~PanelProject() {
    BayesSampler.reset();
    ActorScores.reset();
    Chain.reset();
    ModelCore.reset();
    DataArrays.reset();
    ProjectGlobals.reset();
    Generators().reset();
    Estimation.reset();
    Runtime.reset();
  }
  // Its own directory: the prior file one test writes is not read by the
  // next test run in the same directory.
  testing::TempDir dir;
  TextFile out{"panel.out"};
  TextFile log{"panel.log"};
  ModelSpecification spec;
  TPVector theta;
};

// The whole sampler (chain steps, rate and parameter updates, tuning) run
// through the score function on a simulated panel: the posterior mean of
// each parameter lies within two posterior standard deviations of the value
// the panel was simulated with. One panel and one run: with a sound sampler
// this holds for each parameter with a probability of about 95 %.
TEST(SamplingCycleStatistics, BayesianRunFindsTheParametersOfASimulatedPanel) {
  const SimulatedPanel panel(8080);
  PanelProject p(panel);
  ASSERT_EQ(p.spec.ParameterCount, 3);
  MLInitialise(p.spec, 3, 0, p.theta, p.out, p.log);
  ASSERT_TRUE(Chain.SetUp()) << p.spec.ChainErrorText;
  TPVector theta = p.theta;
  std::vector<std::vector<double>> draws(4);
  const int calls = 400;
  int32_t seed = 1234;
  for (int call = 0; call < calls; ++call) {
    const uint8_t mode = call == 0 ? 11 : 12;
    bool request = false;
    TPVector statistics;
    TPMatrix derivatives;
    bool error = false;
    std::string message;
    Scores(p.spec, 3, theta, mode, request, seed, statistics, derivatives, error, message, p.out, p.log);
    ASSERT_FALSE(error) << message;
    theta = BayesSampler.theta;
    if (call < calls / 10) continue;  // burn-in
    for (int s = 1; s <= kBayesianCycles; ++s) {
      draws[1].push_back(std::exp(BayesSampler.Samples.ParameterSamples[1][s]));
      draws[2].push_back(BayesSampler.Samples.ParameterSamples[2][s]);
      draws[3].push_back(BayesSampler.Samples.ParameterSamples[3][s]);
    }
  }
  const double truth[4] = {0, kTrueRate, kTrueOutDegree, kTrueReciprocity};
  const char* labels[4] = {"", "rate", "out-degree", "reciprocity"};
  const auto identity = [](double v) { return v; };
  for (int k = 1; k <= 3; ++k) {
    const double mean = Mean(draws[k], identity);
    const double sd = std::sqrt(Mean(draws[k], [&](double v) { return (v - mean) * (v - mean); }));
    EXPECT_LT(std::fabs(mean - truth[k]), 2 * sd) << labels[k] << ": posterior mean " << mean << ", sd " << sd;
    std::printf("%-12s truth %8.4f posterior mean %8.4f sd %8.4f (Monte Carlo error %.4f)\n", labels[k], truth[k],
                mean, sd, BatchStandardError(draws[k], identity));
  }
}

// Three actors: the probability of the second observation given the first
// is computed exactly, as the sum over the number R of opportunities of its
// Poisson probability (mean 3 lambda) times the R-step transition
// probability of the opportunity's law on the 64 networks (actor drawn with
// probability 1/3, choice with weights exp(gain), not changing among the
// choices). With a Gamma(3, 1) prior on lambda and independent N(0, 1)
// priors on the two objective-function parameters, the posterior means are
// integrated on a grid and compared with those of the whole sampler (chain
// steps, rate draw, parameter walk) run through the score function.
constexpr int kSmallActors = 3;
constexpr int kSmallStates = 64;

int PairBit(int i, int j) {
  // (1,2) (1,3) (2,1) (2,3) (3,1) (3,2)
  return (i - 1) * 2 + (j < i ? j - 1 : j - 2);
}
bool HasTie(int x, int i, int j) { return i != j && ((x >> PairBit(i, j)) & 1) != 0; }

// u_R[x2] for R = 0..maxR, u_R the law after R opportunities from x1.
std::vector<double> StepProbabilities(int x1, int x2, double outDegree, double reciprocity, int maxR) {
  std::vector<double> u(kSmallStates, 0.0), next(kSmallStates);
  u[x1] = 1.0;
  std::vector<double> result;
  for (int R = 0; R <= maxR; ++R) {
    result.push_back(u[x2]);
    std::fill(next.begin(), next.end(), 0.0);
    for (int x = 0; x < kSmallStates; ++x) {
      if (u[x] == 0) continue;
      for (int i = 1; i <= kSmallActors; ++i) {
        double weights[kSmallActors + 1];
        double sum = 0;
        for (int h = 1; h <= kSmallActors; ++h) {
          const double sign = HasTie(x, i, h) ? -1.0 : 1.0;
          weights[h] = h == i ? 1.0 : std::exp(sign * (outDegree + reciprocity * (HasTie(x, h, i) ? 1 : 0)));
          sum += weights[h];
        }
        for (int h = 1; h <= kSmallActors; ++h) {
          const int y = h == i ? x : x ^ (1 << PairBit(i, h));
          next[y] += u[x] * weights[h] / sum / kSmallActors;
        }
      }
    }
    u.swap(next);
  }
  return result;
}

TEST(SamplingCycleStatistics, BayesianRunOfThreeActorsHasTheExactPosteriorMeans) {
  const int n = kSmallActors;
  std::vector<std::vector<int>> first(n + 1, std::vector<int>(n + 1, 0)), second = first;
  first[1][2] = first[2][3] = first[3][1] = 1;
  second[1][2] = second[2][1] = second[2][3] = 1;
  int x1 = 0, x2 = 0;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      if (first[i][j]) x1 |= 1 << PairBit(i, j);
      if (second[i][j]) x2 |= 1 << PairBit(i, j);
    }
  }
  const double priorShape = 3, priorRate = 1;

  // The exact posterior means on a grid.
  const int maxR = 150;
  const double betaStep = 0.08, lambdaStep = 0.05;
  double mass = 0, lambdaSum = 0, outSum = 0, recSum = 0;
  std::vector<double> lambdaWeights;
  for (double lambda = lambdaStep / 2; lambda < 30; lambda += lambdaStep) {
    lambdaWeights.push_back(lambda);
  }
  for (double b1 = -5; b1 <= 5 + 1e-9; b1 += betaStep) {
    for (double b2 = -5; b2 <= 5 + 1e-9; b2 += betaStep) {
      const std::vector<double> steps = StepProbabilities(x1, x2, b1, b2, maxR);
      const double prior = std::exp(-(b1 * b1 + b2 * b2) / 2);
      for (double lambda : lambdaWeights) {
        const double mean = n * lambda;
        double likelihood = 0;
        double poisson = std::exp(-mean);
        for (int R = 0; R <= maxR; ++R) {
          likelihood += poisson * steps[R];
          poisson *= mean / (R + 1);
        }
        const double w = likelihood * prior * std::pow(lambda, priorShape - 1) * std::exp(-priorRate * lambda);
        mass += w;
        lambdaSum += w * lambda;
        outSum += w * b1;
        recSum += w * b2;
      }
    }
  }
  const double exact[4] = {0, lambdaSum / mass, outSum / mass, recSum / mass};

  PanelProject p(n, first, second);
  {
    TextFile prior(kPriorThetaFile);
    prior.Rewrite();
    prior.WriteLn("1");
    prior.WriteLn("0 1");
    prior.Close();
  }
  MLInitialise(p.spec, 3, 0, p.theta, p.out, p.log);
  ASSERT_TRUE(Chain.SetUp()) << p.spec.ChainErrorText;
  TPVector theta = p.theta;
  std::vector<std::vector<double>> draws(4);
  const int calls = 1000;
  // Each call seeds the model's generators with the seed the last one gave.
  int32_t seed = 1234;
  for (int call = 0; call < calls; ++call) {
    bool request = false;
    TPVector statistics;
    TPMatrix derivatives;
    bool error = false;
    std::string message;
    Scores(p.spec, 3, theta, call == 0 ? 11 : 12, request, seed, statistics, derivatives, error, message, p.out,
           p.log);
    ASSERT_FALSE(error) << message;
    theta = BayesSampler.theta;
    // The rate prior of the start-up is flat; this test's is proper.
    BayesSampler.RatePriorShape = priorShape;
    BayesSampler.RatePriorRate = priorRate;
    ASSERT_NEAR(BayesSampler.PriorPrecision[1][1], 1.0, 1e-12);
    if (call < calls / 10) continue;
    for (int s = 1; s <= kBayesianCycles; ++s) {
      draws[1].push_back(std::exp(BayesSampler.Samples.ParameterSamples[1][s]));
      draws[2].push_back(BayesSampler.Samples.ParameterSamples[2][s]);
      draws[3].push_back(BayesSampler.Samples.ParameterSamples[3][s]);
    }
  }
  const char* labels[4] = {"", "rate", "out-degree", "reciprocity"};
  const auto identity = [](double v) { return v; };
  for (int k = 1; k <= 3; ++k) {
    const double mean = Mean(draws[k], identity);
    const double error = BatchStandardError(draws[k], identity);
    EXPECT_NEAR(mean, exact[k], 4 * error) << labels[k];
    std::printf("%-12s exact posterior mean %8.4f sampled %8.4f (Monte Carlo error %.4f)\n", labels[k], exact[k],
                mean, error);
  }
}

}  // namespace
}  // namespace malvexa
