/*
 * Checks the building blocks of a Markov chain Monte Carlo sampler against values worked out
 * independently: closed-form densities, 2 x 2 inverses, hand-traced tables and replayed random
 * draws. Small builders turn literal rows into the 1-based vectors, matrices and tables that the
 * routines take. Tests that draw random numbers or touch the global settings run on a fixture that
 * resets those globals on both sides, since the generator state is shared. Replaying a draw means
 * resetting the generator and calling the underlying routine in the same order. The tests move
 * from acceptance and scale tuning through log-densities, proposals and covariance estimates to
 * whole per-actor Metropolis-Hastings steps and small helpers.
 */
#include "programs/estimation/bayes/mcmc_sampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/test_support/temp_dir.h"
#include "programs/estimation/estimation_globals.h"
#include "programs/estimation/random_variates.h"

namespace malvexa {
namespace {

using testing::ReadWholeFile;
using testing::TempDir;

// Shifts 0-based literals to 1-based entries, so rows[0][0] lands in A[1][1]. Entries that are not
// listed keep the value a default TPMatrix has, which lets a result be compared with Mat(...) or
// TPMatrix() as a whole.
TPMatrix Mat(const std::vector<std::vector<double>>& rows) {
  TPMatrix A;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t j = 0; j < rows[i].size(); ++j) A[static_cast<int>(i) + 1][static_cast<int>(j) + 1] = rows[i][j];
  }
  return A;
}

// Same shift as Mat: values[0] becomes v[1].
TPVector Vec(const std::vector<double>& values) {
  TPVector v;
  for (std::size_t i = 0; i < values.size(); ++i) v[static_cast<int>(i) + 1] = values[i];
  return v;
}

// An n x k table from its rows (row 0 and column 0 zero).
rrarray Table(const std::vector<std::vector<double>>& rows) {
  // The width comes from the first row, so no later row may be longer. With no rows the table is
  // the single row 0 of one zero.
  rrarray t(rows.size() + 1, R_Ar(rows.empty() ? 1 : rows[0].size() + 1, 0.0));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t j = 0; j < rows[i].size(); ++j) t[i + 1][j + 1] = rows[i][j];
  }
  return t;
}

// Inverse of a 2 x 2 matrix by its closed form.
TPMatrix Inverse2(const TPMatrix& A) {
  // The determinant must not be zero. Callers pass covariance or precision matrices that are
  // positive definite, where it is positive.
  const double det = A[1][1] * A[2][2] - A[1][2] * A[2][1];
  return Mat({{A[2][2] / det, -A[1][2] / det}, {-A[2][1] / det, A[1][1] / det}});
}

// One step of the generator's recurrence, with the cast wrapping it modulo 2^32, scaled into [0,
// 1). State 0 gives 1 / 2^32, about 2.3e-10, which is why a test that starts from state 0 accepts
// nearly every nonzero probability.
double NextUniformAfter(uint32_t state) { return static_cast<uint32_t>(state * 134775813u + 1u) / 4294967296.0; }

// The generator state whose next draw is next / 2^32: the recurrence run
// backwards with the inverse of the multiplier modulo 2^32 (Newton's
// iteration, each step doubling the correct low bits).
uint32_t StateBefore(uint32_t next) {
  // The multiplier is odd, so it has an inverse modulo 2^32, and an odd number is its own inverse
  // modulo 8. The start therefore has 3 correct bits, and the steps give 6, 12, 24 and 48, so the
  // fifth runs with all 32 already right.
  uint32_t inverse = 134775813u;
  for (int i = 0; i < 5; ++i) inverse *= 2u - 134775813u * inverse;
  // Solves next = state * multiplier + 1 for state. Unsigned wrap-around makes this hold for next
  // = 0 as well.
  return (next - 1u) * inverse;
}

// Resetting before a test gives it a known generator state and settings. Resetting afterwards
// keeps a seed or scheme set here from reaching tests that do not use the fixture.
class SamplerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Runtime.reset();
    MCMCScheme.reset();
    Estimation.reset();
  }
  void TearDown() override {
    Runtime.reset();
    MCMCScheme.reset();
    Estimation.reset();
  }
};

// --- Acceptance -----------------------------------------------------------------

TEST_F(SamplerTest, MetropolisAcceptOnItsClosedForm) {
  // The log ratio is (a + b) * weight. stateBefore fixes the uniform the call would see, and draws
  // tells whether the call has to consume one.
  struct Case {
    const char* label;
    double a, b, weight;
    uint32_t stateBefore;
    bool draws;
  };
  // A ratio of zero or more is accepted without a draw. Below -700 the probability is set to 0 but
  // a uniform is still drawn: -700.5 - 0.5 = -701 is refused even against 2.3e-10. State 12345
  // gives a uniform of about 0.385, which refuses exp(-3), about 0.050.
  const Case cases[] = {
      {"zero log ratio", 0.3, -0.3, 1.0, 0, false},
      {"positive log ratio", 2.0, 0.5, 1.0, 0, false},
      {"below -700", -700.5, -0.5, 1.0, 0, true},
      {"exp(-1), small uniform", -0.4, -0.6, 1.0, 0, true},
      {"exp(-1), weight 0.5", -1.0, -1.0, 0.5, 0, true},
      {"exp(-0.1), uniform near 1", -0.1, 0.0, 1.0, StateBefore(0xFFFFFFF0u), true},
      {"exp(-0.1), uniform just below it", -0.1, 0.0, 1.0, StateBefore(static_cast<uint32_t>(std::exp(-0.1) * 4294967296.0)), true},
      {"exp(-3), uniform from state 12345", -3.0, 0.0, 1.0, 12345u, true},
      {"negative weight turns a bad step good", -2.0, 0.0, -1.0, 0, false},
  };
  for (const Case& c : cases) {
    MCMCState state;
    state.AcceptWeight = c.weight;
    Runtime.RuntimeSeed = c.stateBefore;
    const double v = (c.a + c.b) * c.weight;
    const double expectedProbability = v >= 0 ? 1.0 : (v >= -700 ? std::exp(v) : 0.0);
    const bool expectedAccept = v >= 0 || expectedProbability >= NextUniformAfter(c.stateBefore);
    // Starts outside [0, 1], so a call that left the probability unwritten would show.
    double probability = -1;
    EXPECT_EQ(MetropolisAccept(probability, c.a, c.b, state), expectedAccept) << c.label;
    EXPECT_DOUBLE_EQ(probability, expectedProbability) << c.label;
    // A changed seed proves a draw. The recurrence has no fixed point: the multiplier minus one is
    // even, so no state x solves x * (multiplier - 1) = -1 modulo 2^32.
    EXPECT_EQ(Runtime.RuntimeSeed != c.stateBefore, c.draws) << c.label;
  }
  // The near-1 uniform refuses exp(-0.1); the first uniform of the sequence
  // accepts exp(-1).
  MCMCState state;
  Runtime.RuntimeSeed = StateBefore(0xFFFFFFF0u);
  double probability = 0;
  EXPECT_FALSE(MetropolisAccept(probability, -0.1, 0, state));
  Runtime.reset();
  EXPECT_TRUE(MetropolisAccept(probability, -1, 0, state));
}

// Feeds the tuning rule an observed count of acceptances, its target, the largest possible count
// and a tolerance, and checks the factor together with the run-length counter and the done flag
// that the call updates.
TEST(TargetCorrectionFactor, TableOfCounts) {
  struct Case {
    double observed, target, bound, tolerance;
    int counterBefore;
    double factor;
    int counterAfter;
    bool done;
  };
  // Up to the target the factor is 1 / (2 - observed / target): 40 of 80 gives 1 / 1.5. Above it
  // the factor is 2 - (bound - observed) / (bound - target): 150 gives 2 - 50 / 120. The two meet
  // at 1 on the target and stay within 0.5 and 2. A distance strictly below the tolerance raises
  // the counter, another distance sets it to 0, and a count of 3 sets done.
  const Case cases[] = {
      {80, 80, 200, 20, 0, 1.0, 1, false},           // on target: counts
      {80, 80, 200, 20, 2, 1.0, 3, true},            // third hit in a row
      {40, 80, 200, 20, 2, 2.0 / 3.0, 0, false},     // half the target
      {95, 80, 200, 20, 1, 2 - 105.0 / 120.0, 2, false},   // above, within tolerance
      {100, 80, 200, 20, 1, 2 - 100.0 / 120.0, 0, false},  // at the tolerance: a miss
      {150, 80, 200, 20, 2, 2 - 50.0 / 120.0, 0, false},   // far above
      {200, 80, 200, 20, 0, 2.0, 0, false},          // every step accepted
      {0, 80, 200, 20, 1, 0.5, 0, false},            // none accepted
  };
  for (const Case& c : cases) {
    // The counter is passed by reference and changed, so each row works on its own copy.
    int counter = c.counterBefore;
    bool done = false;
    EXPECT_DOUBLE_EQ(TargetCorrectionFactor(c.observed, c.target, c.bound, counter, done, c.tolerance), c.factor)
        << c.observed;
    EXPECT_EQ(counter, c.counterAfter) << c.observed;
    EXPECT_EQ(done, c.done) << c.observed;
  }
}

// --- Scales, report and stores --------------------------------------------------

TEST_F(SamplerTest, InitialiseProposalScales) {
  MCMCState state;
  // Values that differ from the defaults make it visible whether a call resets them. With both
  // flags false nothing may change and the actor scales stay unallocated.
  state.Accumulators[kRateUpdates] = 5;
  state.ParameterScale = 3;
  R_Ar actorScales, parameterScales;
  InitialiseProposalScales(false, false, state, 4, 3, actorScales, 4, parameterScales);
  EXPECT_EQ(state.Accumulators[kRateUpdates], 5);
  EXPECT_TRUE(actorScales.empty());

  // With the first flag on, each of the 4 parameters gets 2.54 / sqrt(4) = 1.27. The arrays have
  // one slot more than their count because index 0 is not used for an entry. The actor scales are
  // sized here too, although there are 0 random effects.
  InitialiseProposalScales(true, false, state, 0, 3, actorScales, 4, parameterScales);
  EXPECT_EQ(state.Accumulators[kRateUpdates], 0);
  EXPECT_EQ(state.ParameterScale, 1.0);
  EXPECT_EQ(state.AcceptWeight, 1.0);
  ASSERT_EQ(parameterScales.size(), 5u);
  for (int i = 1; i <= 4; ++i) EXPECT_DOUBLE_EQ(parameterScales[i], 1.27);
  EXPECT_EQ(actorScales.size(), 4u);

  // With the second flag on, the scale follows the number of random effects, not of actors: 2.54 /
  // sqrt(2), about 1.796, the same for all 3 actors.
  InitialiseProposalScales(false, true, state, 2, 3, actorScales, 4, parameterScales);
  EXPECT_DOUBLE_EQ(state.EffectsScale, 2.54 / std::sqrt(2.0));
  for (int i = 1; i <= 3; ++i) EXPECT_DOUBLE_EQ(actorScales[i], 2.54 / std::sqrt(2.0));
}

// Each line ends in CR LF whatever the platform, so an empty string stands for a blank line and an
// empty list for an empty file.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The report does more than write text: it also fills the global MCMCScheme and, with random
// effects, overwrites the proposal scales. Both sides are checked for each combination of
// estimation method and random effects.
TEST_F(SamplerTest, AlgorithmReportPerMethod) {
  const std::vector<std::string> head = {"",
                                         "Markov chain Monte Carlo integration",
                                         "------------------------------------",
                                         "",
                                         "Latent data:",
                                         "",
                                         "- paths: Metropolis-Hastings: random walk.",
                                         ""};
  const std::vector<std::string> effects = {
      "- actor-dependent random effects: Metropolis-Hastings: independence sampler: multi-block.",
      "Covariance matrix of candidate-generating (multivariate) Gaussian density to be rescaled by factor    "
      "1.200000.",
      ""};
  const std::vector<std::string> parameters = {
      "Parameters: ",
      "",
      "- rate parameter: Gibbs.",
      "",
      "- network objective function parameter: Metropolis-Hastings: random walk.",
      "Covariance matrix of candidate-generating (multivariate) Gaussian density to be rescaled.",
      ""};
  // Takes the blocks in the order they appear in the report, so a block that is written too early
  // or too late fails the comparison.
  auto join = [](std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return Lines(all);
  };
  struct Case {
    bool maxlike, bayesian, randomEffects;
    std::string text;
  };
  // With neither method chosen nothing is written, even when random effects are on. The closing
  // line on the covariance matrix depends on the method: stochastic approximation for maximum
  // likelihood, Gibbs for the Bayesian run.
  const Case cases[] = {
      {false, false, true, ""},
      {true, false, false, join({head})},
      {true, false, true, join({head, effects, {"(Inverse) covariance matrix estimated by stochastic approximation.", ""}})},
      {false, true, false, join({head, parameters})},
      {false, true, true, join({head, effects, parameters, {"(Inverse) covariance matrix: Gibbs.", ""}})},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // Needed inside the loop, because the report sets the scheme: values left from the previous
    // case could hide a setting that this one failed to make.
    MCMCScheme.reset();
    Estimation.RandomEffects = c.randomEffects;
    MCMCState state;
    // 0.5 differs from the fixed 1.2, so the checks below can tell an overwritten scale from one
    // left alone.
    R_Ar actorScales(4, 0.5);
    {
      TextFile log("report.log");
      log.Rewrite();
      MCMCAlgorithmReport(c.maxlike, c.bayesian, 3, log, actorScales, state);
      // The log has to be closed before the file is read back, so that its whole text is on disk.
      log.Close();
    }
    EXPECT_EQ(ReadWholeFile("report.log"), c.text) << c.maxlike << c.bayesian << c.randomEffects;
    const bool set = c.maxlike || c.bayesian;
    EXPECT_EQ(MCMCScheme.RateSampler, set ? SamplerKind::kGibbs : SamplerKind::kNotSet);
    EXPECT_EQ(MCMCScheme.EffectsProposal, set ? kIndependenceProposal : 0);
    EXPECT_EQ(MCMCScheme.ParameterProposal, set ? kRandomWalkProposal : 0);
    EXPECT_EQ(MCMCScheme.MultiBlock, set);
    EXPECT_EQ(MCMCScheme.CovarianceBySA, set);
    // The scale is fixed only if there are random effects to propose. Without them the actor
    // scales keep 0.5 and EffectsScale keeps its initial 0.
    EXPECT_EQ(MCMCScheme.EffectsScaleFixed, set && c.randomEffects);
    const double scale = set && c.randomEffects ? 1.2 : 0.5;
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(actorScales[i], scale);
    EXPECT_EQ(state.EffectsScale, set && c.randomEffects ? 1.2 : 0.0);
  }
}

TEST(ScaleReports, ActorAndParameterScales) {
  TempDir dir;
  {
    TextFile file("scales.log");
    file.Rewrite();
    // Slot 0 of the scales does not appear in the expected text. Each of the 3 values is written
    // with ten decimals after a blank.
    WriteActorScales(file, 3, R_Ar{0, 1.2, 0.5, 12.25});
    WriteParameterScale(file, 2.54);
    file.Close();
  }
  EXPECT_EQ(ReadWholeFile("scales.log"),
            Lines({"",
                   "Candidate-generating density corresponding to actor-dependent random effects: (co)variance(s) "
                   "rescaled by actor-dependent constant...",
                   "", " 1.2000000000 0.5000000000 12.2500000000", "", "",
                   "Candidate-generating density corresponding to parameter vector: (co)variance(s) rescaled by "
                   "constant...",
                   "", " 2.5400000000", ""}));
}

// Runs through the four combinations of Bayesian estimation and random effects with 2
// coefficients, 5 actors, 100 draws and 4 parameters. A store that the combination does not need
// must stay empty.
TEST(AllocateMCMCSamples, SizesOnlyTheStoresInUse) {
  struct Case {
    bool bayesian, randomEffects;
  };
  for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    MCMCSampleStores stores;
    MCMCState state;
    // Nonzero accumulators and a lag of 7 show that the call resets them, whichever stores it
    // sizes.
    state.Accumulators[kAcceptRateSum] = 2;
    state.Accumulators[10] = 3;
    int lag = 7;
    AllocateMCMCSamples(lag, state, c.bayesian, 2, 5, stores, c.randomEffects, 100, 4);
    EXPECT_EQ(lag, 1);
    EXPECT_EQ(state.Accumulators[kAcceptRateSum], 0);
    EXPECT_EQ(state.Accumulators[10], 0);
    // Every dimension is one larger than its count, since entries start at 1: 4 parameters need 5
    // rows, and 100 draws need 101 slots.
    EXPECT_EQ(stores.ParameterSamples.size(), c.bayesian ? 5u : 0u);
    if (c.bayesian) {
      EXPECT_EQ(stores.ParameterSamples[4].size(), 101u);
    }
    EXPECT_EQ(stores.EffectSamples.size(), c.randomEffects ? 6u : 0u);
    EXPECT_EQ(stores.CovarianceSamples.size(), c.randomEffects ? 3u : 0u);
    EXPECT_EQ(stores.ActorTable.size(), c.randomEffects ? 6u : 0u);
    if (c.randomEffects) {
      // The draw is the last index: effects are indexed by actor, coefficient and draw,
      // covariances by row, column and draw.
      EXPECT_EQ(stores.EffectSamples[5][2].size(), 101u);
      EXPECT_EQ(stores.CovarianceSamples[2][2].size(), 101u);
      EXPECT_EQ(stores.ActorTable[5].size(), 3u);
    }
  }
}

// --- Log-densities --------------------------------------------------------------

TEST(LogDensities, PoissonAndRate) {
  struct Case {
    int m;
    double a, t;
    int c;
    double det;
  };
  // The last case has a tiny but valid rate and no events, so the log-likelihood is practically 0.
  // The second has mean 20 * 4.5 * 0.5 = 45 with 61 events, where 45^61 still fits in a double.
  for (const Case c : {Case{5, 0.7, 1.0, 3, 2.0}, Case{20, 4.5, 0.5, 61, 0.25}, Case{1, 1e-50, 1.0, 0, 1.0}}) {
    bool error = false;
    std::string message;
    // The log of the Poisson probability of c events with mean m a t, plus
    // ln c!, which does not depend on the rate.
    const double mean = c.m * c.a * c.t;
    // Takes the logarithm of the finished product, a different route from c ln(mean) - mean. The
    // first case has mean 3.5 and 3 events: 3 ln 3.5 - 3.5, about 0.258.
    const double poisson = std::log(std::pow(mean, c.c) * std::exp(-mean));
    EXPECT_NEAR(PoissonLogLikelihood(c.m, c.a, c.t, c.c, error, message), poisson, 1e-9 * (1 + std::fabs(poisson)));
    // The rate version also subtracts (m / 2) ln det, the part of the normal density that depends
    // on the covariance matrix. In the first case that is 2.5 ln 2, about 1.733. Note that its
    // arguments come in another order.
    EXPECT_NEAR(RateLogLikelihood(c.m, c.det, c.a, c.c, c.t, error, message),
                poisson - c.m / 2.0 * std::log(c.det), 1e-9 * (1 + std::fabs(poisson)));
    EXPECT_FALSE(error);
  }
}

// Each density takes the logarithm of the rate, so a rate of 1e-100 or less is refused with a 0
// result, the error flag and a message naming the routine. The 1e-50 of the previous test is still
// accepted.
TEST(LogDensities, RateAtOrBelowTheBoundIsAnError) {
  for (const double a : {1e-100, 0.0, -2.0}) {
    bool error = false;
    std::string message;
    EXPECT_EQ(PoissonLogLikelihood(3, a, 1, 2, error, message), 0) << a;
    EXPECT_TRUE(error);
    EXPECT_NE(message.find("PoissonLogLikelihood"), std::string::npos) << message;
    // The previous call set the flag and the message. Without clearing them the next checks would
    // pass on stale values.
    error = false;
    message.clear();
    EXPECT_EQ(RateLogLikelihood(3, 1.0, a, 2, 1, error, message), 0) << a;
    EXPECT_TRUE(error);
    EXPECT_NE(message.find("RateLogLikelihood"), std::string::npos) << message;
    error = false;
    message.clear();
    TPVector terms;
    // The bad value comes second: the valid first entry alone would add (2 - 1) ln 1 - 1 = -1, so
    // a result of 0 shows that no partial sum is returned.
    EXPECT_EQ(GammaPriorLogDensity(2, Vec({1.0, a}), 2.0, 1.0, terms, error, message), 0) << a;
    EXPECT_TRUE(error);
    EXPECT_NE(message.find("GammaPriorLogDensity"), std::string::npos) << message;
  }
}

TEST(LogDensities, GammaPriorIsTheGammaDensityUpToItsConstant) {
  // The gamma density b^a x^(a-1) e^(-b x) / Gamma(a) with shape a and rate
  // b; the routine leaves out a ln b - ln Gamma(a) per entry.
  const double shape = 2.5, rate = 0.8;
  const TPVector values = Vec({0.3, 1.7, 6.0});
  TPVector terms;
  bool error = false;
  std::string message;
  const double sum = GammaPriorLogDensity(3, values, shape, rate, terms, error, message);
  ASSERT_FALSE(error);
  double expected = 0;
  for (int i = 1; i <= 3; ++i) {
    const double x = values[i];
    const double density = std::pow(rate, shape) * std::pow(x, shape - 1) * std::exp(-rate * x) / std::tgamma(shape);
    // Taking the constant out again leaves (shape - 1) ln x - rate * x. For x = 1.7 that is 1.5 ln
    // 1.7 - 1.36, about -0.564.
    const double term = std::log(density) - shape * std::log(rate) + std::lgamma(shape);
    EXPECT_NEAR(terms[i], term, 1e-12) << i;
    expected += term;
  }
  EXPECT_NEAR(sum, expected, 1e-12);
}

// ln N(x; 0, Sigma) + (k / 2) ln(2 pi) + (1/2) ln det Sigma for k = 2, with
// Sigma inverted and its determinant taken by their closed forms.
double NormalLogDensityWithoutConstant(const TPMatrix& sigma, double x1, double x2) {
  // Sigma must be positive definite, otherwise the square root and the logarithm of the
  // determinant below have no real value.
  const double det = sigma[1][1] * sigma[2][2] - sigma[1][2] * sigma[2][1];
  const double density = std::exp(-(sigma[2][2] * x1 * x1 - 2 * sigma[1][2] * x1 * x2 + sigma[1][1] * x2 * x2) /
                                  (2 * det)) /
                         (2 * M_PI * std::sqrt(det));
  // What remains is -x' Sigma^-1 x / 2. With Sigma = [[2, 0.5], [0.5, 1]] and x = (0.3, -1.2) the
  // determinant is 1.75 and the result -3.33 / 3.5, about -0.951.
  return std::log(density) + std::log(2 * M_PI) + 0.5 * std::log(det);
}

TEST(LogDensities, MultivariateNormalWithAKnownCovariance) {
  const TPMatrix sigma = Mat({{2.0, 0.5}, {0.5, 1.0}});
  const TPMatrix precision = Inverse2(sigma);
  const rrarray b = Table({{0.3, -1.2}, {2.0, 0.7}, {0.0, 0.0}, {-1.5, 3.0}});
  const R_Ar scales = {0, 1.0, 1.2, 0.5, 2.0};
  R_Ar plain, scaled;
  ActorNormalLogDensities(plain, 4, 2, precision, b);
  ScaledActorNormalLogDensities(scaled, 4, 2, scales, precision, b);
  ASSERT_EQ(plain.size(), 5u);
  ASSERT_EQ(scaled.size(), 5u);
  double total = 0, scaledTotal = 0;
  for (int i = 1; i <= 4; ++i) {
    const double expected = NormalLogDensityWithoutConstant(sigma, b[i][1], b[i][2]);
    // Scaled: the density of N(0, s^2 Sigma) up to its constant.
    TPMatrix scaledSigma = sigma;
    // Multiplying Sigma by s^2 also multiplies its determinant by s^4, but the helper removes the
    // determinant again, so only the quadratic form differs.
    for (int r = 1; r <= 2; ++r) {
      for (int c = 1; c <= 2; ++c) scaledSigma[r][c] *= scales[i] * scales[i];
    }
    const double expectedScaled = NormalLogDensityWithoutConstant(scaledSigma, b[i][1], b[i][2]);
    EXPECT_NEAR(plain[i], expected, 1e-12) << i;
    EXPECT_NEAR(scaled[i], expectedScaled, 1e-12) << i;
    total += expected;
    scaledTotal += expectedScaled;
  }
  // Slot 0 of the result holds the sum over the actors, not an actor of its own.
  EXPECT_NEAR(plain[0], total, 1e-12);
  EXPECT_NEAR(scaled[0], scaledTotal, 1e-12);

  TPVector x = Vec({0.3, -1.2});
  EXPECT_NEAR(NormalQuadraticLogDensity(2, x, precision), NormalLogDensityWithoutConstant(sigma, 0.3, -1.2), 1e-12);

  // About a mean: the density of x - mean.
  const rrarray mean = Table({{1.0, 1.0}, {0.0, 0.5}, {0.0, 0.0}, {-1.5, 3.0}});
  R_Ar centred;
  // Unit scales leave only the effect of the mean. Actor 4's mean equals its coefficients, so its
  // log-density is 0.
  CenteredCandidateLogDensities(centred, 4, 2, R_Ar{0, 1, 1, 1, 1}, precision, b, mean);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_NEAR(centred[i], NormalLogDensityWithoutConstant(sigma, b[i][1] - mean[i][1], b[i][2] - mean[i][2]),
                1e-12)
        << i;
  }
}

TEST(LogDensities, WishartOfOrderOneIsTheScaledChiSquareDensity) {
  // W = s x chi-square(df) has the gamma density with shape df/2 and scale
  // 2s; the routine leaves out (df/2) ln 2 + ln Gamma(df/2).
  for (const int df : {2, 3, 7}) {
    for (const double s : {0.5, 2.0}) {
      for (const double w : {0.2, 1.0, 9.5}) {
        // The logarithm of the full gamma density, constants included. For df = 2, s = 0.5 and w =
        // 1 it is -1.
        const double gammaLog = (df / 2.0 - 1) * std::log(w) - w / (2 * s) - (df / 2.0) * std::log(2 * s) -
                                std::lgamma(df / 2.0);
        bool error = false;
        std::string message;
        // The first argument is the inverse of the scale matrix, here 1 / s, while the draw itself
        // is passed as it is.
        const double value = WishartLogDensity(Mat({{1 / s}}), df, 1, Mat({{w}}), error, message);
        EXPECT_FALSE(error);
        // The difference may depend on df but not on s or w. For df = 2 it is ln 2, so the example
        // above gives -1 + 0.693 = -0.307.
        EXPECT_NEAR(value - gammaLog, (df / 2.0) * std::log(2.0) + std::lgamma(df / 2.0), 1e-10) << df << s << w;
      }
    }
  }
}

TEST(LogDensities, WishartOfOrderTwo) {
  // ln p(W) = ((df-3)/2) ln|W| - tr(S^-1 W)/2 - df ln 2 - (df/2) ln|S| - ln Gamma_2(df/2),
  // Gamma_2(a) = sqrt(pi) Gamma(a) Gamma(a - 1/2).
  const TPMatrix S = Mat({{2.0, 0.6}, {0.6, 1.5}});
  const TPMatrix Sinv = Inverse2(S);
  const int df = 5;
  // All three draws are positive definite, with determinants 5, 76 and 0.35, so the logarithm of
  // the determinant exists for each.
  const std::vector<TPMatrix> draws = {Mat({{3.0, 1.0}, {1.0, 2.0}}), Mat({{10.0, -2.0}, {-2.0, 8.0}}),
                                       Mat({{0.4, 0.1}, {0.1, 0.9}})};
  for (const TPMatrix& W : draws) {
    const double detW = W[1][1] * W[2][2] - W[1][2] * W[2][1];
    const double detS = S[1][1] * S[2][2] - S[1][2] * S[2][1];
    const double trace = Sinv[1][1] * W[1][1] + Sinv[1][2] * W[2][1] + Sinv[2][1] * W[1][2] + Sinv[2][2] * W[2][2];
    const double logGamma2 = 0.5 * std::log(M_PI) + std::lgamma(df / 2.0) + std::lgamma(df / 2.0 - 0.5);
    const double logDensity = ((df - 3) / 2.0) * std::log(detW) - trace / 2 - df * std::log(2.0) -
                              (df / 2.0) * std::log(detS) - logGamma2;
    bool error = false;
    std::string message;
    const double value = WishartLogDensity(Sinv, df, 2, W, error, message);
    EXPECT_FALSE(error);
    // Adding the constants back leaves ((df - 3) / 2) ln|W| - tr(S^-1 W) / 2 - (df / 2) ln|S|, the
    // part the routine keeps.
    EXPECT_NEAR(value, logDensity + df * std::log(2.0) + logGamma2, 1e-10);
  }
  bool error = false;
  std::string message;
  // This matrix has determinant 1 - 4 = -3 and is not positive definite, so the result is 0 with
  // an error.
  EXPECT_EQ(WishartLogDensity(Sinv, df, 2, Mat({{1, 2}, {2, 1}}), error, message), 0);
  EXPECT_TRUE(error);
  EXPECT_FALSE(message.empty());
}

// --- Proposals ------------------------------------------------------------------

TEST_F(SamplerTest, ProposalsAreTheirMeanPlusTheScaledDraw) {
  const TPMatrix L = Mat({{1.0, 0.0}, {0.4, 0.8}});
  const TPVector current = Vec({0.5, -1.0});
  TPVector step, proposal;
  ProposeParameters(2, L, 1.5, current, step, proposal);
  // Going back to the state the proposal started from makes the direct draw below use the same
  // random numbers. Exact equality is then possible.
  Runtime.reset();
  TPVector draw;
  DrawNormalVector(2, L, 1.5, draw);
  for (int i = 1; i <= 2; ++i) {
    EXPECT_EQ(step[i], draw[i]);
    EXPECT_EQ(proposal[i], current[i] + draw[i]);
  }

  Runtime.reset();
  // The last two entries repeat the current objective parameters and the first two are the ones
  // the proposal must carry over unchanged.
  const TPVector full = Vec({3.0, 4.0, 0.5, -1.0});
  TPVector objective, fullProposal;
  // Lies behind the 4 parameters in use and has to survive the call, so the routine may write only
  // the entries it owns.
  fullProposal[5] = 9;
  ProposeFullParameterVector(2, 2, L, 1.5, current, full, step, objective, fullProposal);
  EXPECT_EQ(fullProposal[1], 3.0);
  EXPECT_EQ(fullProposal[2], 4.0);
  EXPECT_EQ(fullProposal[3], proposal[1]);
  EXPECT_EQ(fullProposal[4], proposal[2]);
  EXPECT_EQ(fullProposal[5], 9);
  EXPECT_EQ(objective[1], proposal[1]);

  Runtime.reset();
  const rrarray mean = Table({{1.0, 2.0}, {-1.0, 0.0}});
  rrarray proposed = Table({{0, 0}, {0, 0}});
  R_Ar logq;
  const R_Ar scales = {0, 1.2, 0.7};
  // Each actor's proposal is its mean plus a draw scaled by its own factor. The log-densities must
  // equal those of the bare draws, because they depend on the distance from the mean and not on
  // the mean.
  ProposeRandomEffects(2, 2, L, scales, mean, proposed, logq);
  Runtime.reset();
  rrarray d = Table({{0, 0}, {0, 0}});
  R_Ar expectedLogq;
  DrawActorNormals(expectedLogq, 2, 2, L, scales, d);
  for (int i = 1; i <= 2; ++i) {
    for (int j = 1; j <= 2; ++j) EXPECT_DOUBLE_EQ(proposed[i][j], mean[i][j] + d[i][j]);
  }
  EXPECT_EQ(logq, expectedLogq);
}

// --- Covariance of the random coefficients --------------------------------------

// Sigma^-1 = [[2, 0.5], [0.5, 1]] is Sigma = [[1, -0.5], [-0.5, 2]] / 1.75;
// with the averaged matrix [[0.7, 0.1], [0.1, -0.35]] and count 4,
// X = averaged / 4 + Sigma = [[0.7464285714, -0.2607142857],
// [-0.2607142857, 1.0553571429]], and the new Sigma^-1 is its inverse.
TEST(UpdateCandidateCovariance, AddsTheAveragedMatrixOverTheCountToSigma) {
  TPMatrix sigmaInverse = Mat({{2.0, 0.5}, {0.5, 1.0}});
  UpdateCandidateCovariance(2, Mat({{0.7, 0.1}, {0.1, -0.35}}), 4, sigmaInverse);
  const TPMatrix X = Mat({{0.175 + 1.0 / 1.75, 0.025 - 0.5 / 1.75}, {0.025 - 0.5 / 1.75, -0.0875 + 2.0 / 1.75}});
  // The figures worked out by hand check the matrix X itself before its inverse serves as the
  // expected result.
  EXPECT_NEAR(X[1][1], 0.7464285714, 1e-10);
  EXPECT_NEAR(X[1][2], -0.2607142857, 1e-10);
  EXPECT_NEAR(X[2][2], 1.0553571429, 1e-10);
  const TPMatrix expected = Inverse2(X);
  for (int j = 1; j <= 2; ++j) {
    for (int l = 1; l <= 2; ++l) EXPECT_NEAR(sigmaInverse[j][l], expected[j][l], 1e-12) << j << l;
  }
}

// Fed, as the sampler does, the actors' mean outer product minus the
// current Sigma with counts 1, 2, 3, ..., the update keeps Sigma at the
// running mean of the outer products: a stochastic approximation with gain
// 1 / count of the Sigma whose expected outer product it is, so Sigma^-1 is
// that mean's inverse after every call.
TEST(UpdateCandidateCovariance, MovesSigmaToTheRunningMeanOfTheOuterProducts) {
  const std::vector<rrarray> tables = {Table({{1.0, 0.5}, {-0.5, 2.0}, {0.2, -1.0}}),
                                       Table({{0.0, 1.0}, {1.5, 0.5}, {-2.0, 0.3}}),
                                       Table({{0.7, -0.7}, {0.1, 0.1}, {1.0, 2.0}})};
  TPMatrix sigmaInverse = Mat({{1.0, 0.2}, {0.2, 0.5}});
  TPMatrix sum;  // of the per-call actor means, written out here
  for (std::size_t call = 0; call < tables.size(); ++call) {
    const int count = static_cast<int>(call) + 1;
    // Declared inside the loop because AddAverageOuterProduct adds to what it is given. A matrix
    // kept across calls would carry the earlier tables along.
    TPMatrix outer;
    AddAverageOuterProduct(3, 2, tables[call], outer);
    // Has to be taken before the update, which overwrites sigmaInverse.
    const TPMatrix sigma = Inverse2(sigmaInverse);
    TPMatrix averaged;
    for (int j = 1; j <= 2; ++j) {
      for (int l = 1; l <= 2; ++l) {
        double direct = 0;
        for (int i = 1; i <= 3; ++i) direct += tables[call][i][j] * tables[call][i][l] / 3;
        EXPECT_NEAR(outer[j][l], direct, 1e-14);
        sum[j][l] += direct;
        averaged[j][l] = outer[j][l] - sigma[j][l];
      }
    }
    // With count 1 the old Sigma cancels and X is the first outer product, so the starting value
    // is forgotten. With count 2 X is mean + (outer - mean) / 2, the mean of both, and so on.
    UpdateCandidateCovariance(2, averaged, count, sigmaInverse);
    TPMatrix mean;
    for (int j = 1; j <= 2; ++j)
      for (int l = 1; l <= 2; ++l) mean[j][l] = sum[j][l] / count;
    const TPMatrix expected = Inverse2(mean);
    for (int j = 1; j <= 2; ++j) {
      for (int l = 1; l <= 2; ++l) EXPECT_NEAR(sigmaInverse[j][l], expected[j][l], 1e-10) << call;
    }
  }
}

// Covers a failure at either inversion: of the incoming estimate, or of the updated matrix X. In
// both the estimate must come back bit for bit unchanged. A count of 1 leaves the averaged matrix
// undivided.
TEST(UpdateCandidateCovariance, EstimateStaysWhenItCannotBeInverted) {
  struct Case {
    const char* title;
    TPMatrix start;
    TPMatrix averaged;
  };
  const Case cases[] = {
      {"estimate not positive definite", Mat({{1.0, 2.0}, {2.0, 1.0}}), Mat({{0.1, 0.0}, {0.0, 0.1}})},
      {"estimate singular", Mat({{0.0, 0.0}, {0.0, 1.0}}), Mat({{0.1, 0.0}, {0.0, 0.1}})},
      // Sigma = I; X = [[0.5, 1.2], [1.2, 0.5]] has a correlation beyond 1.
      {"X beyond the correlation bound", Mat({{1.0, 0.0}, {0.0, 1.0}}), Mat({{-0.5, 1.2}, {1.2, -0.5}})},
      // X = [[-1, 0], [0, 1]].
      {"X with a negative variance", Mat({{1.0, 0.0}, {0.0, 1.0}}), Mat({{-2.0, 0.0}, {0.0, 0.0}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TPMatrix sigmaInverse = c.start;
    UpdateCandidateCovariance(2, c.averaged, 1, sigmaInverse);
    EXPECT_EQ(sigmaInverse, c.start);
  }
}

// One coefficient with variance s and one parameter theta: the
// complete-data log-likelihood of the coefficients is -(n/2) ln s - S / (2 s)
// with S the sum of squares, so the score of s is S / (2 s^2) - n / (2 s) and
// its complete-data information mean(S) / s^3 - n / (2 s^2). The joint
// information subtracts the covariance matrix of (theta's score, s's score)
// over the draws from the complete-data one; the standard error of s and
// theta's information with s estimated come from its 2 x 2 inverse.
TEST(JointCoefficientInformation, LouisFormulaOnTheDraws) {
  const std::vector<rrarray> tables = {Table({{0.5}, {-1.0}, {0.3}}), Table({{1.2}, {0.1}, {-0.8}}),
                                       Table({{-0.2}, {0.9}, {0.4}}), Table({{0.0}, {-1.3}, {0.7}}),
                                       Table({{0.6}, {0.2}, {-1.5}})};
  const std::vector<double> thetaScore = {0.4, -0.1, 0.9, -0.6, 0.2};
  const int n = 3;
  const int N = static_cast<int>(tables.size());
  const double s = 0.8;
  const double completeTheta = 5.0;
  std::vector<double> S, u;
  for (const rrarray& t : tables) {
    double sum = 0;
    for (int i = 1; i <= n; ++i) sum += t[i][1] * t[i][1];
    S.push_back(sum);
    // The score of s for one draw. The first table has S = 0.25 + 1 + 0.09 = 1.34, which gives
    // 1.34 / 1.28 - 3 / 1.6, about -0.828.
    u.push_back(sum / (2 * s * s) - n / (2 * s));
  }
  // Sample covariance over the draws with divisor N - 1, so it needs at least two draws.
  const auto covariance = [&](const std::vector<double>& a, const std::vector<double>& b) {
    double ma = 0, mb = 0;
    for (int t = 0; t < N; ++t) ma += a[t] / N, mb += b[t] / N;
    double c = 0;
    for (int t = 0; t < N; ++t) c += (a[t] - ma) * (b[t] - mb) / (N - 1);
    return c;
  };
  double meanS = 0;
  for (double v : S) meanS += v / N;
  // The variance of theta's scores is 0.313, so J00 = 5 - 0.313 = 4.687.
  const double J00 = completeTheta - covariance(thetaScore, thetaScore);
  // Theta does not act through the random coefficient here, so the complete-data information has
  // no cross term and only the covariance of the scores remains.
  const double J01 = -covariance(thetaScore, u);
  const double J11 = meanS / (s * s * s) - n / (2 * s * s) - covariance(u, u);
  const double det = J00 * J11 - J01 * J01;
  // The expected errors below are square roots of quotients with this determinant, so the test
  // stops if the chosen data make it unusable.
  ASSERT_GT(det, 0);

  // Theta is parameter 2 of 2; parameter 1 is fixed and its scores do not
  // count.
  std::vector<double> scores, outer, sums;
  // Flattens the draws into consecutive blocks: 2 scores, 1 outer product and 1 coefficient sum
  // per draw. The scores 0, 100, 200, ... of the fixed parameter would swamp the result if they
  // were used.
  for (int t = 0; t < N; ++t) {
    scores.push_back(100.0 * t);
    scores.push_back(thetaScore[t]);
    outer.push_back(S[t]);
    double sum = 0;
    for (int i = 1; i <= n; ++i) sum += tables[static_cast<std::size_t>(t)][i][1];
    sums.push_back(sum);
  }
  const std::vector<int> none = {0, 0, 0};
  TPMatrix complete;
  complete[1][1] = 7;
  complete[2][2] = completeTheta;
  JointInformation joint;
  JointCoefficientInformation(n, 1, Mat({{s}}), 2, {false, false, true}, none, N, scores, sums, outer, complete, joint);
  ASSERT_TRUE(joint.valid);
  // About 1.0008 with theta estimated, against 0.9965 with theta held fixed. The uncertainty of
  // theta widens the error of s.
  EXPECT_NEAR(joint.sigmaErrors[1][1], std::sqrt(J00 / det), 1e-12);
  // Theta's information after s has been eliminated, which is the reciprocal of the matching entry
  // of the 2 x 2 inverse. The fixed parameter reports 0 although its complete-data entry is 7.
  EXPECT_NEAR(joint.theta[2][2], J00 - J01 * J01 / J11, 1e-12);
  EXPECT_EQ(joint.theta[1][1], 0.0);
  // Held fixed, s's standard error would be 1 / sqrt(J11): smaller.
  EXPECT_GT(joint.sigmaErrors[1][1], 1 / std::sqrt(J11));

  // Without free parameters: s's own information.
  JointCoefficientInformation(n, 1, Mat({{s}}), 2, {false, false, false}, none, N, scores, sums, outer, complete, joint);
  ASSERT_TRUE(joint.valid);
  EXPECT_NEAR(joint.sigmaErrors[1][1], 1 / std::sqrt(J11), 1e-12);

  // Theta carries the random coefficient: the missing data are theta + b_i,
  // theta's score is B / s with B the sum of the b_i, its complete-data
  // information n / s, and its complete-data information with s is
  // mean(B) / s^2.
  {
    std::vector<double> thetaRandom;
    // The scores and the complete-data entry 5 are passed as before, yet the expected values use B
    // / s and n / s = 3.75. For a parameter that carries a random coefficient the routine must
    // therefore work from the sums instead.
    for (double B : sums) thetaRandom.push_back(B / s);
    double meanB = 0;
    for (double B : sums) meanB += B / N;
    const double R00 = n / s - covariance(thetaRandom, thetaRandom);
    const double R01 = meanB / (s * s) - covariance(thetaRandom, u);
    const double Rdet = R00 * J11 - R01 * R01;
    ASSERT_GT(Rdet, 0);
    JointCoefficientInformation(n, 1, Mat({{s}}), 2, {false, false, true}, {0, 0, 1}, N, scores, sums, outer, complete,
                                joint);
    ASSERT_TRUE(joint.valid);
    EXPECT_NEAR(joint.sigmaErrors[1][1], std::sqrt(R00 / Rdet), 1e-12);
    EXPECT_NEAR(joint.theta[2][2], R00 - R01 * R01 / J11, 1e-12);
  }

  // Too few draws, or an information that is not positive definite.
  JointCoefficientInformation(n, 1, Mat({{s}}), 2, {false, false, true}, none, 1, scores, sums, outer, complete, joint);
  // The flag was true after the previous call, so a refusal has to clear it and not merely leave
  // the result alone.
  EXPECT_FALSE(joint.valid);
  // With no complete-data information the entry for theta becomes 0 - 0.313, which is negative.
  // This comes last because the earlier calls share the matrix.
  complete[2][2] = 0;
  JointCoefficientInformation(n, 1, Mat({{s}}), 2, {false, false, true}, none, N, scores, sums, outer, complete, joint);
  EXPECT_FALSE(joint.valid);
}

TEST_F(SamplerTest, CovarianceUpdateCountsItsDrawsAndStaysOnAnInvalidPrior) {
  const rrarray b = Table({{1.0, 0.5}, {-0.5, 2.0}, {0.3, 0.3}, {1.1, -0.4}});
  MCMCState state;
  TPMatrix sigma = Mat({{1, 0}, {0, 1}});
  // Draws a new covariance matrix from the prior and the 4 actors' coefficients and counts the
  // draw in the accumulator.
  UpdateRandomEffectsCovariance(2, sigma, 4, state, 3, Mat({{1, 0}, {0, 1}}), b);
  EXPECT_EQ(state.Accumulators[kCovarianceDraws], 1);
  EXPECT_NE(sigma, Mat({{1, 0}, {0, 1}}));
  double det = 0;
  TPMatrix L;
  // A false result means that the factorisation found no problem, so the drawn matrix is positive
  // definite.
  EXPECT_FALSE(CholeskyFactor(2, sigma, L, det));

  const TPMatrix before = sigma;
  // The prior matrix has a negative diagonal entry and so is not positive definite. The covariance
  // matrix must then stay as it was, and the refused draw must not be counted.
  UpdateRandomEffectsCovariance(2, sigma, 4, state, 3, Mat({{-100, 0}, {0, 1}}), b);
  EXPECT_EQ(sigma, before);
  EXPECT_EQ(state.Accumulators[kCovarianceDraws], 1);
}

// --- Sampling runs of the random coefficients -----------------------------------

TEST(ResetRandomEffectsState, FirstRunStartsAtTheCoefficients) {
  const rrarray b = Table({{1.0, -2.0}, {0.5, 0.5}, {0.0, 3.0}});
  const R_Ar scales = {0, 1.2, 1.2, 2.0};
  RandomEffectsProposal proposal;
  // Filled in advance so that the checks can tell a cleared sum and an identity precision from
  // fields that were merely never touched.
  proposal.CovarianceSum = Mat({{5, 1}, {1, 5}});
  proposal.CandidatePrecision = Mat({{7, 0}, {0, 7}});
  // Code 11 marks a first run: the coefficients become the proposal mean, the candidate covariance
  // starts as the identity, and the sums start at zero.
  ResetRandomEffectsState(11, proposal, 0, b, scales, 3, 2);
  EXPECT_EQ(proposal.Mean, b);
  EXPECT_EQ(proposal.Proposed, Table({{0, 0}, {0, 0}, {0, 0}}));
  EXPECT_EQ(proposal.CoefficientSums, Table({{0, 0}, {0, 0}, {0, 0}}));
  EXPECT_EQ(proposal.CandidatePrecision, Mat({{1, 0}, {0, 1}}));
  EXPECT_EQ(proposal.CandidateFactor, Mat({{1, 0}, {0, 1}}));
  EXPECT_EQ(proposal.CovarianceSum, TPMatrix());
  // The proposed coefficients (0) about the mean b, identity precision.
  ASSERT_EQ(proposal.CandidateLogDensities.size(), 4u);
  double total = 0;
  for (int i = 1; i <= 3; ++i) {
    // Actor 1 lies at distance (1, -2) from the proposed zeros with scale 1.2: -(1 + 4) / 1.44 /
    // 2, about -1.736.
    const double expected = -(b[i][1] * b[i][1] + b[i][2] * b[i][2]) / (scales[i] * scales[i]) / 2;
    EXPECT_DOUBLE_EQ(proposal.CandidateLogDensities[i], expected) << i;
    total += expected;
  }
  EXPECT_DOUBLE_EQ(proposal.CandidateLogDensities[0], total);
}

TEST(ResetRandomEffectsState, LaterRunsTakeTheAveragedCovariance) {
  const rrarray b = Table({{1.0, -2.0}, {0.5, 0.5}});
  const R_Ar scales = {0, 1.0, 1.0};
  for (const uint8_t code : {uint8_t{21}, uint8_t{31}}) {
    RandomEffectsProposal proposal;
    // The first-run call sets up the tables that the later run then updates, so the order of the
    // two calls matters.
    ResetRandomEffectsState(11, proposal, 0, b, scales, 2, 2);
    proposal.Proposed = Table({{0.5, 1.0}, {-1.0, 2.0}});
    proposal.CoefficientSums = Table({{3, 3}, {3, 3}});
    proposal.CovarianceSum = Mat({{12, 6}, {6, 15}});  // 3 draws averaging [[4,2],[2,5]]
    ResetRandomEffectsState(code, proposal, 3, b, scales, 2, 2);
    // 12, 6 and 15 over 3 draws give [[4, 2], [2, 5]]. Its lower factor follows as 2, then 2 / 2 =
    // 1, then sqrt(5 - 1) = 2. All values are exact in binary, so equality can be tested.
    EXPECT_EQ(proposal.CandidateFactor, Mat({{2, 0}, {1, 2}}));
    const TPMatrix precision = Inverse2(Mat({{4, 2}, {2, 5}}));
    for (int j = 1; j <= 2; ++j) {
      for (int l = 1; l <= 2; ++l) EXPECT_NEAR(proposal.CandidatePrecision[j][l], precision[j][l], 1e-15);
    }
    EXPECT_EQ(proposal.CovarianceSum, TPMatrix());
    // Unlike a first run, a later run centres the proposal at zero. The last proposed coefficients
    // are kept, and their log-densities are computed afresh about that zero mean with the new
    // precision.
    EXPECT_EQ(proposal.Mean, Table({{0, 0}, {0, 0}}));
    EXPECT_EQ(proposal.CoefficientSums, Table({{0, 0}, {0, 0}}));
    EXPECT_EQ(proposal.Proposed, Table({{0.5, 1.0}, {-1.0, 2.0}}));
    for (int i = 1; i <= 2; ++i) {
      EXPECT_NEAR(proposal.CandidateLogDensities[i],
                  NormalLogDensityWithoutConstant(Mat({{4, 2}, {2, 5}}), proposal.Proposed[i][1],
                                                  proposal.Proposed[i][2]),
                  1e-12);
    }
  }
}

TEST(ResetRandomEffectsState, RunWithoutDrawsKeepsTheCandidate) {
  const rrarray b = Table({{1.0}, {0.5}});
  RandomEffectsProposal proposal;
  ResetRandomEffectsState(11, proposal, 0, b, R_Ar{0, 1, 1}, 2, 1);
  proposal.CandidateFactor = Mat({{3}});
  proposal.CandidatePrecision = Mat({{1.0 / 9}});
  // The draw count is 0, so there is no average to take and the previous factor and precision, 3
  // and 1 / 9, have to stay in use.
  ResetRandomEffectsState(21, proposal, 0, b, R_Ar{0, 1, 1}, 2, 1);
  EXPECT_EQ(proposal.CandidateFactor, Mat({{3}}));
  EXPECT_EQ(proposal.CandidatePrecision, Mat({{1.0 / 9}}));
}

// A step with two coefficients per actor: actor 1's path log-likelihood gains
// 1000 under the proposal (accepted whatever the densities), actor 2's loses
// 1000 (refused: probability 0), actor 3's is unchanged and its densities
// decide.
struct StepFixture {
  const int n = 3, k = 2;
  TPMatrix sigma = Mat({{1.5, 0.3}, {0.3, 0.8}});
  rrarray b = Table({{0.2, -0.1}, {1.0, 1.0}, {-0.3, 0.4}});
  RandomEffectsProposal proposal;
  R_Ar scales = {0, 1.2, 1.2, 1.2};
  // Slot 0 is unused. Differences of 1000 in the log-likelihood outweigh the other terms, so the
  // outcome for actors 1 and 2 is certain.
  R_Ar proposedPaths = {0, -10.0 + 1000, -20.0 - 1000, -30.0};
  R_Ar currentPaths = {0, -10.0, -20.0, -30.0};
  RateTerms rate{0.9, 25, 1.0};

  StepFixture() {
    proposal.Proposed = Table({{0.5, 0.5}, {-1.0, 0.0}, {0.3, -0.4}});
    proposal.Mean = Table({{0, 0}, {0, 0}, {0, 0}});
    proposal.CandidatePrecision = Mat({{0.5, 0}, {0, 0.5}});
  }
};

TEST_F(SamplerTest, RandomEffectsStepAcceptsPerActor) {
  StepFixture f;
  const rrarray before = f.b;
  // Says that an earlier step has been made, so the step compares the proposal with the current
  // coefficients instead of first copying the proposal over them.
  bool firstStepDone = true;
  boarray accepted;
  RandomEffectsStepWork work;
  MCMCState state;
  bool error = false;
  std::string message;
  RandomEffectsMHStep(f.n, f.k, f.sigma, f.b, f.proposal, f.scales, f.proposedPaths, f.currentPaths, f.rate,
                      firstStepDone, accepted, work, state, error, message);
  ASSERT_FALSE(error) << message;

  // Actor 3 by hand: prior and candidate log-densities, one uniform drawn
  // after actor 2's (actor 1 is accepted without a draw).
  auto prior = [&](double x1, double x2) { return NormalLogDensityWithoutConstant(f.sigma, x1, x2); };
  auto candidate = [&](double x1, double x2) {
    return -(0.5 * x1 * x1 + 0.5 * x2 * x2) / (1.2 * 1.2) / 2;
  };
  // Logarithm of the independence-sampler ratio: prior minus candidate density at the proposal,
  // less the same at the current value. The two points are mirror images, so both quadratic forms
  // agree, the ratio is 0 and actor 3 is accepted with probability 1.
  const double ratio3 = (prior(0.3, -0.4) - candidate(0.3, -0.4)) - (prior(-0.3, 0.4) - candidate(-0.3, 0.4));
  const double probability3 = ratio3 >= 0 ? 1.0 : std::exp(ratio3);
  const double u2 = NextUniformAfter(0);
  // Multiplying by 2^32 gives back the generator state exactly, since a double holds all 32 bits.
  // This chains one draw to the next.
  const double u3 = NextUniformAfter(static_cast<uint32_t>(u2 * 4294967296.0));
  const bool accept3 = ratio3 >= 0 || probability3 >= u3;

  ASSERT_EQ(accepted.size(), 4u);
  EXPECT_EQ(accepted[1], 1);
  EXPECT_EQ(accepted[2], 0);
  EXPECT_EQ(accepted[3], accept3 ? 1 : 0);
  EXPECT_EQ(f.b[1], f.proposal.Proposed[1]);
  EXPECT_EQ(f.b[2], before[2]);
  EXPECT_EQ(f.b[3], accept3 ? f.proposal.Proposed[3] : before[3]);
  // An accepted actor also takes over the proposed path log-likelihood, -10 + 1000 = 990, so that
  // the next step compares with the right value. The refused actor keeps -20.
  EXPECT_EQ(f.currentPaths[1], 990.0);
  EXPECT_EQ(f.currentPaths[2], -20.0);

  const int count = 1 + (accept3 ? 1 : 0);
  // Two of three actors are accepted, so the rate is 2 / 3. The accumulator for the acceptance
  // probability likewise receives an average over the actors.
  EXPECT_DOUBLE_EQ(state.AcceptRate, count / 3.0);
  EXPECT_DOUBLE_EQ(state.Accumulators[kAcceptRateSum], count / 3.0);
  EXPECT_NEAR(state.Accumulators[kAcceptProbabilitySum], (1.0 + 0.0 + (accept3 ? probability3 : 0.0)) / 3, 1e-12);

  const double detSigma = 1.5 * 0.8 - 0.3 * 0.3;
  // The rate's share of the log-likelihood: 25 events with mean 3 * 0.9 = 2.7, less (3 / 2) ln
  // 1.11 for the covariance matrix, about 21.97 in all.
  const double w = 25 * std::log(3 * 0.9 * 1.0) - 3 * 0.9 * 1.0 - 1.5 * std::log(detSigma);
  const double q1 = candidate(0.5, 0.5);
  const double q2 = candidate(1.0, 1.0);
  const double q3 = accept3 ? candidate(0.3, -0.4) : candidate(-0.3, 0.4);
  // Sums over the coefficients the actors hold after the step, not the proposed ones: the path
  // terms make 940 and the candidate terms about -0.477.
  const double total = (990.0 + q1) + (-20.0 + q2) + (-30.0 + q3);
  EXPECT_NEAR(state.Accumulators[kLogLikelihoodSum], total + w, 1e-9);
  EXPECT_NEAR(work.candidateCurrent[0], q1 + q2 + q3, 1e-12);
  EXPECT_NEAR(work.candidateCurrent[1], q1, 1e-12);
}

TEST_F(SamplerTest, RandomEffectsFirstStepStartsFromTheProposal) {
  StepFixture f;
  // Makes this the first step, where the proposal is copied into the coefficients before the
  // comparison.
  bool firstStepDone = false;
  boarray accepted;
  RandomEffectsStepWork work;
  MCMCState state;
  bool error = false;
  std::string message;
  // Every path log-likelihood the same: after the copy each actor compares
  // the proposal with itself in the candidate terms.
  f.proposedPaths = {0, -5, -5, -5};
  f.currentPaths = {0, -5, -5, -5};
  RandomEffectsMHStep(f.n, f.k, f.sigma, f.b, f.proposal, f.scales, f.proposedPaths, f.currentPaths, f.rate,
                      firstStepDone, accepted, work, state, error, message);
  ASSERT_FALSE(error);
  EXPECT_TRUE(firstStepDone);
  // After the copy both sides are the same coefficients, so this holds whether an actor is
  // accepted or refused.
  EXPECT_EQ(f.b, f.proposal.Proposed);
}

TEST_F(SamplerTest, RandomEffectsStepRefusesInvalidInput) {
  struct Case {
    const char* label;
    TPMatrix sigma;
    double rate;
  };
  const Case cases[] = {
      {"Sigma not positive definite", Mat({{1, 2}, {2, 1}}), 0.9},
      {"rate 0", Mat({{1.5, 0.3}, {0.3, 0.8}}), 0.0},
  };
  for (const Case& c : cases) {
    StepFixture f;
    const rrarray before = f.b;
    // The rate log-likelihood needs the logarithm of the rate, so 0 has to stop the step.
    f.rate.rate = c.rate;
    // Left false on purpose: a copy of the proposal made before the input is checked would change
    // the coefficients and this flag, and both are tested below.
    bool firstStepDone = false;
    boarray accepted;
    RandomEffectsStepWork work;
    MCMCState state;
    bool error = false;
    std::string message;
    RandomEffectsMHStep(f.n, f.k, c.sigma, f.b, f.proposal, f.scales, f.proposedPaths, f.currentPaths, f.rate,
                        firstStepDone, accepted, work, state, error, message);
    EXPECT_TRUE(error) << c.label;
    EXPECT_FALSE(message.empty()) << c.label;
    EXPECT_EQ(f.b, before) << c.label;
    EXPECT_FALSE(firstStepDone) << c.label;
    EXPECT_EQ(state.Accumulators[kLogLikelihoodSum], 0) << c.label;
  }
}

// --- Helpers --------------------------------------------------------------------

TEST(SamplerHelpers, CopiesCountsAndContributions) {
  const rrarray source = Table({{1, 2}, {3, 4}});
  rrarray destination = Table({{0, 0}, {0, 0}});
  // Here the first argument is the actor to copy, so row 1 stays zero. In CopyCoefficients below
  // it is the number of actors.
  CopyActorCoefficients(2, 2, destination, source);
  EXPECT_EQ(destination, Table({{0, 0}, {3, 4}}));
  CopyCoefficients(2, 2, destination, source);
  EXPECT_EQ(destination, source);

  rrrarray samples(3, rrarray(3, R_Ar(4, 0.0)));
  samples[1][1] = {0, 1.0, -1.0, 0.5};
  samples[2][2] = {0, 0.0, -2.0, 3.0};
  rrarray counts = Table({{1, 0}, {0, 0}});
  // Adds to the existing counts and skips slot 0. The first series has two values above zero, so 1
  // + 2 = 3. In the second the 0.0 does not count and only 3.0 does.
  CountPositiveSamples(2, 2, 3, samples, counts);
  EXPECT_EQ(counts, Table({{3, 0}, {0, 1}}));

  double old = 2, sum = 10;
  // With 0.5 as first argument nothing changes. With 1 the old share is exchanged for the new one:
  // 10 - 2 + 7 = 15, which also shows that old was still 2 after the first call.
  ReplaceContribution(0.5, 7, old, sum);
  EXPECT_EQ(sum, 10);
  ReplaceContribution(1, 7, old, sum);
  EXPECT_EQ(sum, 15);
  EXPECT_EQ(old, 7);

  TPMatrix a = Mat({{1}}), b2 = Mat({{2}}), c = Mat({{3}});
  // One flag alone leaves the matrices as they are. Only both together clear them.
  ClearMomentMatrices(true, false, a, b2, c);
  EXPECT_EQ(a, Mat({{1}}));
  ClearMomentMatrices(true, true, a, b2, c);
  EXPECT_EQ(a, TPMatrix());
  EXPECT_EQ(c, TPMatrix());
}

TEST(SamplerHelpers, SampleCovariance) {
  const rrarray b = Table({{1.0, 2.0, 5.0}, {3.0, 2.0, -1.0}, {2.0, 2.0, 2.0}});
  // Column means 2, 2, 2; the second column never varies.
  TPMatrix unbiased, byN;
  SampleCovariance(3, 3, b, false, unbiased);
  SampleCovariance(3, 3, b, true, byN);
  // The deviations -1, 1, 0 and 3, -3, 0 have the products 2, -6 and 18, which divided by n - 1 =
  // 2 give 1, -3 and 9. The constant second column gets the variance 1e-10 instead of 0, while its
  // covariances stay 0.
  const TPMatrix expected = Mat({{1.0, 0.0, -3.0}, {0.0, 1e-10, 0.0}, {-3.0, 0.0, 9.0}});
  for (int j = 1; j <= 3; ++j) {
    for (int l = 1; l <= 3; ++l) {
      EXPECT_NEAR(unbiased[j][l], expected[j][l], 1e-15) << j << l;
      // Dividing by n instead of n - 1 multiplies the entries by 2 / 3. The small replacement
      // variance is the exception, because it is a fixed value and not a computed one.
      const double scaled = j == 2 && l == 2 ? 1e-10 : expected[j][l] * 2 / 3;
      EXPECT_NEAR(byN[j][l], scaled, 1e-15) << j << l;
    }
  }
}

}  // namespace
}  // namespace malvexa
