// The sampler's variates have their distributions: normal and gamma draws
// pass a Kolmogorov-Smirnov test at the 0.1 % level against distribution
// functions written out here (the gamma ones for integer and half-integer
// shapes, where they have closed forms through exp and erf); Wishart draws
// and the shaped normal vectors have the mean and entry variances of their
// distributions within four standard errors. The same holds for the
// sampler's proposals, for its Gibbs draw of the covariance matrix (an
// inverse Wishart matrix), and for the random coefficients that its
// Metropolis-Hastings update leaves behind (their prior when the paths carry
// no information). The run-time generator starts from its program-start
// state in every test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "programs/estimation/bayes/mcmc_sampler.h"
#include "programs/estimation/random_variates.h"

namespace malvexa {
namespace {

constexpr int kDraws = 20000;
// Kolmogorov's distribution: P(sqrt(N) D > 1.949) = 0.001.
constexpr double kKolmogorovCritical = 1.949;

class VariateDistributions : public ::testing::Test {
 protected:
  void SetUp() override { Runtime.reset(); }
  void TearDown() override { Runtime.reset(); }
};

double KolmogorovDistance(std::vector<double> sample, const std::function<double(double)>& cdf) {
  std::sort(sample.begin(), sample.end());
  const double n = static_cast<double>(sample.size());
  double distance = 0;
  for (std::size_t i = 0; i < sample.size(); ++i) {
    const double f = cdf(sample[i]);
    distance = std::max({distance, f - i / n, (i + 1) / n - f});
  }
  return distance;
}

void ExpectFits(const std::vector<double>& sample, const std::function<double(double)>& cdf, const char* label) {
  const double d = KolmogorovDistance(sample, cdf);
  EXPECT_LT(std::sqrt(static_cast<double>(sample.size())) * d, kKolmogorovCritical) << label << ": D = " << d;
}

double NormalCdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

// P(a, x) of the gamma distribution with shape a (a multiple of 1/2) and
// scale 1: P(1, x) = 1 - e^-x, P(1/2, x) = erf(sqrt x), and
// P(a + 1, x) = P(a, x) - x^a e^-x / Gamma(a + 1).
double GammaCdf(double shape, double x) {
  if (x <= 0) return 0;
  double a = std::fmod(shape, 1.0) == 0 ? 1.0 : 0.5;
  double p = a == 1.0 ? 1 - std::exp(-x) : std::erf(std::sqrt(x));
  while (a < shape) {
    p -= std::exp(a * std::log(x) - x - std::lgamma(a + 1));
    a += 1;
  }
  return p;
}

TEST_F(VariateDistributions, PolarNormalIsNormal) {
  std::vector<double> sample(kDraws);
  for (double& x : sample) x = PolarNormal(1.5, 2.0);
  ExpectFits(sample, [](double x) { return NormalCdf((x - 1.5) / 2.0); }, "PolarNormal(1.5, 2)");
}

TEST_F(VariateDistributions, NormalDeviateIsStandardNormal) {
  std::vector<double> sample(kDraws);
  for (double& x : sample) x = NormalDeviate(RuntimeUniform);
  ExpectFits(sample, NormalCdf, "NormalDeviate");
}

TEST_F(VariateDistributions, GammaDeviateHasItsShape) {
  for (const double shape : {0.5, 1.0, 1.5, 2.5, 3.0, 7.5}) {
    SCOPED_TRACE(shape);
    std::vector<double> sample(kDraws);
    for (double& x : sample) x = GammaDeviate(RuntimeUniform, shape);
    ExpectFits(sample, [shape](double x) { return GammaCdf(shape, x); }, "GammaDeviate");
  }
}

TEST_F(VariateDistributions, ChiSquareDeviateHasItsDegreesOfFreedom) {
  for (const int df : {1, 2, 5, 12}) {
    SCOPED_TRACE(df);
    std::vector<double> sample(kDraws);
    for (double& x : sample) x = ChiSquareDeviate(df);
    ExpectFits(sample, [df](double x) { return GammaCdf(df / 2.0, x / 2); }, "ChiSquareDeviate");
  }
}

TEST_F(VariateDistributions, GammaIntegerShapeHasItsShapeAndRate) {
  struct Case {
    int shape;
    double rate;
  };
  for (const Case c : {Case{1, 1.0}, Case{3, 0.5}, Case{38, 12.0}}) {
    SCOPED_TRACE(c.shape);
    std::vector<double> sample(kDraws);
    for (double& x : sample) x = GammaIntegerShape(c.shape, c.rate);
    ExpectFits(sample, [c](double x) { return GammaCdf(c.shape, c.rate * x); }, "GammaIntegerShape");
  }
}

// Sample means and variances of the entries of a stream of k x k matrices,
// compared with expected values within four standard errors; the standard
// error of a variance comes from the sample's fourth central moment.
struct MatrixMoments {
  int k;
  std::vector<std::vector<double>> values;  // per entry (i, j), i >= j

  explicit MatrixMoments(int order) : k(order), values(order * order) {}
  std::vector<double>& Entry(int i, int j) { return values[(i - 1) * k + (j - 1)]; }

  void Add(const TPMatrix& W) {
    for (int i = 1; i <= k; ++i) {
      for (int j = 1; j <= i; ++j) Entry(i, j).push_back(W[i][j]);
    }
  }

  void Expect(int i, int j, double mean, double variance) {
    const std::vector<double>& x = Entry(i, j);
    const double n = static_cast<double>(x.size());
    double m = 0;
    for (double v : x) m += v;
    m /= n;
    double m2 = 0, m4 = 0;
    for (double v : x) {
      const double d = (v - m) * (v - m);
      m2 += d;
      m4 += d * d;
    }
    m2 /= n;
    m4 /= n;
    EXPECT_NEAR(m, mean, 4 * std::sqrt(variance / n)) << "mean of entry " << i << "," << j;
    EXPECT_NEAR(m2, variance, 4 * std::sqrt((m4 - m2 * m2) / n)) << "variance of entry " << i << "," << j;
  }
};

TEST_F(VariateDistributions, WishartHasMeanDfSigmaAndItsEntryVariances) {
  struct Case {
    int k;
    int df;
    TPMatrix L;
  };
  TPMatrix L3;
  L3[1][1] = 1.0;
  L3[2][1] = 0.5;
  L3[2][2] = 1.5;
  L3[3][1] = -0.8;
  L3[3][2] = 0.3;
  L3[3][3] = 0.7;
  TPMatrix L1;
  L1[1][1] = 1.3;
  TPMatrix L2;
  L2[1][1] = 2.0;
  L2[2][1] = -1.0;
  L2[2][2] = 0.5;
  for (const Case& c : {Case{1, 3, L1}, Case{2, 4, L2}, Case{3, 7, L3}}) {
    SCOPED_TRACE(c.k);
    TPMatrix sigma;
    for (int i = 1; i <= c.k; ++i) {
      for (int j = 1; j <= c.k; ++j) {
        for (int m = 1; m <= c.k; ++m) sigma[i][j] += c.L[i][m] * c.L[j][m];
      }
    }
    MatrixMoments moments(c.k);
    TPMatrix W;
    for (int s = 0; s < kDraws; ++s) {
      WishartDeviate(c.k, c.df, c.L, W);
      moments.Add(W);
    }
    for (int i = 1; i <= c.k; ++i) {
      for (int j = 1; j <= i; ++j) {
        moments.Expect(i, j, c.df * sigma[i][j], c.df * (sigma[i][j] * sigma[i][j] + sigma[i][i] * sigma[j][j]));
      }
    }
  }
}

// x = s L z has mean 0 and covariance s^2 L L'; the sample covariance of
// entries i and j has variance (C_ij^2 + C_ii C_jj) / N for a normal vector.
void ExpectNormalCovariance(const std::vector<TPVector>& draws, int n, const TPMatrix& L, double scale) {
  const double N = static_cast<double>(draws.size());
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= i; ++j) {
      double c_ij = 0, c_ii = 0, c_jj = 0;
      for (int m = 1; m <= n; ++m) {
        c_ij += L[i][m] * L[j][m];
        c_ii += L[i][m] * L[i][m];
        c_jj += L[j][m] * L[j][m];
      }
      c_ij *= scale * scale;
      c_ii *= scale * scale;
      c_jj *= scale * scale;
      double mean = 0, product = 0;
      for (const TPVector& x : draws) {
        mean += x[i];
        product += x[i] * x[j];
      }
      mean /= N;
      product /= N;
      EXPECT_NEAR(mean, 0, 4 * std::sqrt(c_ii / N)) << i;
      EXPECT_NEAR(product, c_ij, 4 * std::sqrt((c_ij * c_ij + c_ii * c_jj) / N)) << i << "," << j;
    }
  }
}

TEST_F(VariateDistributions, NormalVectorsHaveTheFactorsCovariance) {
  TPMatrix L;
  L[1][1] = 1.0;
  L[2][1] = 0.5;
  L[2][2] = 1.5;
  L[3][1] = -0.8;
  L[3][2] = 0.3;
  L[3][3] = 0.7;
  std::vector<TPVector> draws(kDraws);
  for (TPVector& x : draws) DrawNormalVector(3, L, 0.8, x);
  ExpectNormalCovariance(draws, 3, L, 0.8);

  // Per actor, with each actor's own scale; logq is -z'z/2, whose mean over
  // actors is -n/2 with variance n/2 per actor.
  const int actors = 4;
  const R_Ar scales = {0, 1.0, 2.0, 0.5, 1.2};
  std::vector<std::vector<TPVector>> perActor(actors + 1);
  rrarray out(actors + 1, R_Ar(4, 0.0));
  R_Ar logq;
  double logqSum = 0;
  const int rounds = kDraws / 4;
  for (int r = 0; r < rounds; ++r) {
    DrawActorNormals(logq, actors, 3, L, scales, out);
    for (int i = 1; i <= actors; ++i) {
      TPVector x;
      for (int j = 1; j <= 3; ++j) x[j] = out[i][j];
      perActor[i].push_back(x);
    }
    logqSum += logq[0];
  }
  for (int i = 1; i <= actors; ++i) {
    SCOPED_TRACE(i);
    ExpectNormalCovariance(perActor[i], 3, L, scales[i]);
  }
  const double meanLogq = logqSum / rounds;
  EXPECT_NEAR(meanLogq, -actors * 3 / 2.0, 4 * std::sqrt(actors * 3 / 2.0 / rounds));
}

TEST_F(VariateDistributions, ProposalsAreNormalAboutTheirMeans) {
  TPMatrix L;
  L[1][1] = 1.0;
  L[2][1] = -0.6;
  L[2][2] = 0.9;
  TPVector current;
  current[1] = 2.0;
  current[2] = -3.0;
  std::vector<TPVector> steps(kDraws);
  for (TPVector& x : steps) {
    TPVector step, proposal;
    ProposeParameters(2, L, 1.3, current, step, proposal);
    for (int j = 1; j <= 2; ++j) x[j] = proposal[j] - current[j];
  }
  ExpectNormalCovariance(steps, 2, L, 1.3);

  const int actors = 3;
  const R_Ar scales = {0, 1.2, 0.4, 2.5};
  rrarray mean(actors + 1, R_Ar(3, 0.0));
  mean[1] = {0, 1.0, -1.0};
  mean[2] = {0, 0.0, 5.0};
  mean[3] = {0, -2.0, 0.5};
  rrarray proposed(actors + 1, R_Ar(3, 0.0));
  R_Ar logq;
  std::vector<std::vector<TPVector>> perActor(actors + 1);
  for (int r = 0; r < kDraws / actors; ++r) {
    ProposeRandomEffects(actors, 2, L, scales, mean, proposed, logq);
    for (int i = 1; i <= actors; ++i) {
      TPVector x;
      for (int j = 1; j <= 2; ++j) x[j] = proposed[i][j] - mean[i][j];
      perActor[i].push_back(x);
    }
  }
  for (int i = 1; i <= actors; ++i) {
    SCOPED_TRACE(i);
    ExpectNormalCovariance(perActor[i], 2, L, scales[i]);
  }
}

// Given coefficients b of n actors, prior inverse scale Psi and prior degrees
// of freedom d, Sigma^-1 is Wishart with n + d degrees of freedom and scale
// A^-1, A = Psi + sum b_i b_i'; Sigma has mean A / (n + d - k - 1).
TEST_F(VariateDistributions, CovarianceDrawIsInverseWishartGivenTheCoefficients) {
  const int n = 6, k = 2, priorDf = 3;
  rrarray b(n + 1, R_Ar(k + 1, 0.0));
  const double rows[6][2] = {{0.5, 1.0}, {-1.0, 0.2}, {0.3, -0.7}, {1.5, 1.1}, {-0.4, 0.0}, {0.8, -1.2}};
  for (int i = 1; i <= n; ++i) {
    b[i][1] = rows[i - 1][0];
    b[i][2] = rows[i - 1][1];
  }
  TPMatrix psi;
  psi[1][1] = 1.0;
  psi[2][2] = 2.0;
  psi[1][2] = psi[2][1] = 0.3;
  TPMatrix A = psi;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= k; ++j) {
      for (int l = 1; l <= k; ++l) A[j][l] += b[i][j] * b[i][l];
    }
  }
  const double detA = A[1][1] * A[2][2] - A[1][2] * A[2][1];
  TPMatrix AInverse;
  AInverse[1][1] = A[2][2] / detA;
  AInverse[2][2] = A[1][1] / detA;
  AInverse[1][2] = AInverse[2][1] = -A[1][2] / detA;
  const int df = n + priorDf;

  MCMCState state;
  MatrixMoments precision(k);
  std::vector<double> sigmaEntries[3];
  TPMatrix sigma;
  sigma[1][1] = sigma[2][2] = 1.0;
  for (int s = 0; s < kDraws; ++s) {
    UpdateRandomEffectsCovariance(k, sigma, n, state, priorDf, psi, b);
    const double det = sigma[1][1] * sigma[2][2] - sigma[1][2] * sigma[2][1];
    TPMatrix W;
    W[1][1] = sigma[2][2] / det;
    W[2][2] = sigma[1][1] / det;
    W[1][2] = W[2][1] = -sigma[1][2] / det;
    precision.Add(W);
    sigmaEntries[0].push_back(sigma[1][1]);
    sigmaEntries[1].push_back(sigma[2][1]);
    sigmaEntries[2].push_back(sigma[2][2]);
  }
  EXPECT_EQ(state.Accumulators[kCovarianceDraws], kDraws);
  for (int i = 1; i <= k; ++i) {
    for (int j = 1; j <= i; ++j) {
      precision.Expect(i, j, df * AInverse[i][j], df * (AInverse[i][j] * AInverse[i][j] + AInverse[i][i] * AInverse[j][j]));
    }
  }
  const double expected[3] = {A[1][1] / (df - k - 1), A[2][1] / (df - k - 1), A[2][2] / (df - k - 1)};
  for (int e = 0; e < 3; ++e) {
    double m = 0, m2 = 0;
    for (double v : sigmaEntries[e]) m += v;
    m /= kDraws;
    for (double v : sigmaEntries[e]) m2 += (v - m) * (v - m);
    m2 /= kDraws;
    EXPECT_NEAR(m, expected[e], 4 * std::sqrt(m2 / kDraws)) << e;
  }
}

// With paths that carry no information the update must leave the prior
// N(0, Sigma) invariant, whatever the proposal's mean and spread: 2000
// independent actors, started far out, after 40 updates with an
// independence proposal about 0.5 are standard normal.
TEST_F(VariateDistributions, RandomEffectsUpdateKeepsThePrior) {
  const int n = 2000, k = 1, steps = 40;
  TPMatrix sigma;
  sigma[1][1] = 1.0;
  RandomEffectsProposal proposal;
  proposal.Proposed.assign(n + 1, R_Ar(k + 1, 0.0));
  proposal.Mean.assign(n + 1, R_Ar(k + 1, 0.5));
  proposal.CandidateFactor[1][1] = 1.5;
  proposal.CandidatePrecision[1][1] = 1 / 2.25;
  const R_Ar scales(n + 1, 1.2);
  rrarray b(n + 1, R_Ar(k + 1, 3.0));
  const R_Ar proposedPaths(n + 1, 0.0);
  R_Ar currentPaths(n + 1, 0.0);
  bool firstStepDone = true;
  boarray accepted;
  RandomEffectsStepWork work;
  MCMCState state;
  R_Ar logq;
  double acceptRates = 0;
  for (int s = 0; s < steps; ++s) {
    ProposeRandomEffects(n, k, proposal.CandidateFactor, scales, proposal.Mean, proposal.Proposed, logq);
    bool error = false;
    std::string message;
    RandomEffectsMHStep(n, k, sigma, b, proposal, scales, proposedPaths, currentPaths, RateTerms{1.0, 3, 1.0},
                        firstStepDone, accepted, work, state, error, message);
    ASSERT_FALSE(error) << message;
    acceptRates += state.AcceptRate;
  }
  EXPECT_DOUBLE_EQ(state.Accumulators[kAcceptRateSum], acceptRates);
  std::vector<double> sample;
  double mean = 0;
  for (int i = 1; i <= n; ++i) {
    sample.push_back(b[i][1]);
    mean += b[i][1];
  }
  mean /= n;
  EXPECT_NEAR(mean, 0, 4 / std::sqrt(static_cast<double>(n)));
  ExpectFits(sample, NormalCdf, "random coefficients after the updates");
}

}  // namespace
}  // namespace malvexa
