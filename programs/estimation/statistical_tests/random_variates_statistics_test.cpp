// The sampler's variates have their distributions: normal and gamma draws
// pass a Kolmogorov-Smirnov test at the 0.1 % level against distribution
// functions written out here (the gamma ones for integer and half-integer
// shapes, where they have closed forms through exp and erf); Wishart draws
// and the shaped normal vectors have the mean and entry variances of their
// distributions within four standard errors estimated from the sample. The
// run-time generator starts from its program-start state in every test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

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

}  // namespace
}  // namespace malvexa
