// The autocorrelations and the efficiency report measure what they claim on
// a first-order autoregressive trace x_t = rho x_(t-1) + e_t with standard
// normal innovations, started in its stationary law: the lag-k
// autocorrelation is rho^k, the long-run variance of the mean 1 / (1 - rho)^2,
// the inefficiency factor (1 + rho) / (1 - rho). Tolerances are four
// standard deviations of the estimators for the trace length N:
// - lag k (Bartlett): var = ((1 + rho^2)(1 - rho^2k) / (1 - rho^2) - 2 k rho^2k) / N;
// - a sum of autocovariances over a window of at most M = 100 lags
//   estimates the long-run variance with a relative variance of at most
//   2 (2 M + 1) / N; the lag-0 variance that divides it adds
//   2 (1 + rho^2) / ((1 - rho^2) N).
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>

#include "platform/test_support/temp_dir.h"
#include "platform/text_file.h"
#include "programs/estimation/bayes/mcmc_diagnostics.h"

namespace malvexa {
namespace {

using platform::TextFile;

constexpr int kLength = 400000;
constexpr int kWindow = 100;

// One AR(1) trace as coordinate 1 of a vector series; normals by the
// Box-Muller transform of a fixed 64-bit Mersenne twister.
rrarray AutoregressiveTrace(double rho, int N, unsigned seed) {
  std::mt19937_64 engine(seed);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  const auto normal = [&] {
    const double u = 1.0 - uniform(engine);  // in (0, 1]
    return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * M_PI * uniform(engine));
  };
  rrarray x(2, R_Ar(N + 1, 0.0));
  x[1][1] = normal() / std::sqrt(1.0 - rho * rho);
  for (int t = 2; t <= N; ++t) x[1][t] = rho * x[1][t - 1] + normal();
  return x;
}

// The number on the line after the heading that ends with marker.
double NumberAfter(const std::string& report, const std::string& marker) {
  const std::size_t at = report.find(marker);
  EXPECT_NE(at, std::string::npos) << marker;
  std::istringstream in(report.substr(at + marker.size()));
  double value = NAN;
  in >> value;
  return value;
}

struct Case {
  double rho;
  unsigned seed;
};

class AutoregressiveTraceTest : public ::testing::TestWithParam<Case> {
 protected:
  testing::TempDir dir_;
};

TEST_P(AutoregressiveTraceTest, LagAutocorrelationsAreRhoToTheLag) {
  const double rho = GetParam().rho;
  const rrarray x = AutoregressiveTrace(rho, kLength, GetParam().seed);
  TextFile file("rows.m");
  file.Rewrite();
  R_Ar autocovariance0, autocovariance;
  LagAutocorrelationRow(autocovariance0, 1, kLength, file, 0, x);
  EXPECT_NEAR(autocovariance0[1], 1 / (1 - rho * rho),
              4 * std::sqrt(2 * (1 + rho * rho) / ((1 - rho * rho) * kLength)) / (1 - rho * rho));
  for (int k = 1; k <= 5; ++k) {
    LagAutocorrelationRow(autocovariance, 1, kLength, file, k, x);
    const double r2k = std::pow(rho, 2 * k);
    const double variance = ((1 + rho * rho) * (1 - r2k) / (1 - rho * rho) - 2 * k * r2k) / kLength;
    EXPECT_NEAR(autocovariance[1] / autocovariance0[1], std::pow(rho, k), 4 * std::sqrt(variance))
        << "rho " << rho << " lag " << k;
  }
  file.Close();
}

TEST_P(AutoregressiveTraceTest, EfficiencyReportFindsTheLongRunVariance) {
  const double rho = GetParam().rho;
  const rrarray x = AutoregressiveTrace(rho, kLength, GetParam().seed);
  {
    TextFile file("efficiency.log");
    file.Rewrite();
    EfficiencyReport(file, kLength, 1, x);
    file.Close();
  }
  const std::string report = testing::ReadWholeFile("efficiency.log");
  const std::string n = std::to_string(kLength);
  const double factor = NumberAfter(report, "based on " + n + " iterations \r\n\r\n");
  const double error = NumberAfter(report, "based on " + n + " iterations: \r\n\r\n");

  const double relativeVariance =
      2.0 * (2 * kWindow + 1) / kLength + 2 * (1 + rho * rho) / ((1 - rho * rho) * kLength);
  const double expectedFactor = (1 + rho) / (1 - rho);
  EXPECT_NEAR(factor, expectedFactor, 4 * expectedFactor * std::sqrt(relativeVariance)) << "rho " << rho;
  // The standard error is the root of the long-run variance over N: half
  // the relative spread.
  const double expectedError = std::sqrt(1 / ((1 - rho) * (1 - rho)) / kLength);
  EXPECT_NEAR(error, expectedError, 4 * expectedError * 0.5 * std::sqrt(relativeVariance)) << "rho " << rho;
}

INSTANTIATE_TEST_SUITE_P(Rho, AutoregressiveTraceTest,
                         ::testing::Values(Case{0.5, 20261212u}, Case{0.8, 4711u}, Case{-0.5, 99991u}, Case{0.0, 17u}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return "case" + std::to_string(info.index);
                         });

}  // namespace
}  // namespace malvexa
