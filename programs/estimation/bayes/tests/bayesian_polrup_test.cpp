// The stochastic approximation under Bayesian estimation, with a stand-in
// for the sampling cycle that moves theta by known amounts and adds its
// draws to the batch sums as the sampler does (100 cycles at one value).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/model/model_core_globals.h"
#include "platform/test_support/text_lines.h"
#include "programs/estimation/estimation_globals.h"
#include "programs/estimation/bayes/random_coefficient_files.h"
#include "programs/estimation/tests/linear_source.h"

namespace malvexa {
namespace {

using testing::Contains;
using testing::CountOf;
using testing::PolRupHarness;

constexpr int kCycles = 100;

struct Evaluation {
  int phaseCode = 0;
  bool phase3 = false;
  TPVector given;  // the theta handed to the sampler
  TPVector moved;  // the theta it hands back
  double effect = 0;  // actor 2's coefficient of the draw
  double runFactor = 0;
};

// The sampler's stand-in: a deterministic walk of theta; with random
// coefficients actor a's coefficient is a - 2 + moved[1], and their
// variance moved[2]^2.
void InstallSampler(PolRupHarness& h, std::vector<Evaluation>& seen) {
  // The driver opens the trace files before the stochastic approximation.
  OpenTraceFiles(Estimation.RandomEffects, h.spec->Bayesian, h.spec->Maxlike, h.run->sampler.traces,
                 h.spec->ProjectName);
  if (Estimation.RandomEffects) {
    bool error = false;
    SamplerRun& s = h.run->sampler;
    RandomPartReport(*h.spec, true, Estimation.RandomFlags, Estimation.RandomEffectCount, s.actors, s.randomPartFirst,
                     s.randomPartSecond, s.traces.CovRE, error, h.out, h.log);
    ASSERT_FALSE(error);
  }
  h.source.hook = [&h, &seen](testing::LinearSource&, const TPVector& theta, bool phase3) {
    SamplerRun& s = h.run->sampler;
    Evaluation e;
    e.phaseCode = Estimation.PhaseCode;
    e.phase3 = phase3;
    e.given = theta;
    e.runFactor = h.spec->MultiplicationFactor;
    const int call = static_cast<int>(seen.size()) + 1;
    e.moved = theta;
    for (int k = 1; k <= h.args.pp; ++k) e.moved[k] = theta[k] + 0.01 * ((call * (k + 2)) % 7 - 3);
    for (int k = 1; k <= h.args.pp; ++k) {
      s.batchSums.theta[k] += kCycles * e.moved[k];
      for (int l = 1; l <= h.args.pp; ++l) s.batchSums.thetaProducts[k][l] += kCycles * e.moved[k] * e.moved[l];
    }
    if (Estimation.RandomEffects && s.batchSums.effects.size() > static_cast<std::size_t>(s.actors)) {
      for (int a = 1; a <= s.actors; ++a) {
        const double b = a - 2 + e.moved[1];
        s.batchSums.effects[a][1] += kCycles * b;
        s.batchSums.positive[a][1] += b > 0 ? kCycles : 0;
      }
      s.batchSums.covariance[1][1] += kCycles * e.moved[2] * e.moved[2];
    }
    e.effect = e.moved[1];
    s.theta = e.moved;
    s.thetaMoved = true;
    seen.push_back(e);
  };
}

// Batch means of 10 phase-3 iterations over the first `batches` batches:
// their mean and the variance of that mean (divisor N - 1, over N).
void ExpectedMoments(const std::vector<double>& values, int batches, double& mean, double& varianceOfMean) {
  std::vector<double> batch(static_cast<std::size_t>(batches), 0.0);
  for (int b = 0; b < batches; ++b) {
    for (int t = 0; t < 10; ++t) batch[static_cast<std::size_t>(b)] += values[static_cast<std::size_t>(10 * b + t)] / 10;
  }
  mean = 0;
  for (double x : batch) mean += x / batches;
  double squares = 0;
  for (double x : batch) squares += (x - mean) * (x - mean);
  varianceOfMean = squares / (batches - 1) / batches;
}

TEST(BayesianPolRup, PhasesBatchMeansAndPosteriorMoments) {
  struct PhaseCase {
    const char* title;
    bool randomEffects;
    int p;
    int phase3;
    int phase1;   // iterations expected in phase 1
    int batches;  // whole batches of 10 in phase 3
  };
  const PhaseCase cases[] = {
      {"Bayesian: no phase-1 iterations", false, 2, 40, 0, 4},
      // 35 iterations: three whole batches, the last 5 iterations unused.
      {"Bayesian with random coefficients", true, 2, 35, 20, 3},
  };
  for (const PhaseCase& c : cases) {
    SCOPED_TRACE(c.title);
    PolRupHarness h(c.p);
    h.UseStandardModel();
    h.spec->Bayesian = true;
    h.args.phase3Iterations = c.phase3;
    for (int k = 1; k <= c.p; ++k) h.targets[k] = 0;
    h.theta[1] = 1.0;
    h.theta[2] = 0.5;
    if (c.randomEffects) {
      Estimation.RandomEffects = true;
      Estimation.RandomEffectCount = 1;
      Estimation.RandomFlags[2] = true;
      h.run->sampler.actors = 3;
    }
    std::vector<Evaluation> seen;
    InstallSampler(h, seen);
    h.Run();

    EXPECT_EQ(*h.args.status, kRegularEnd) << h.outText;
    int phase1 = 0;
    int phase2 = 0;
    std::vector<const Evaluation*> phase3;
    for (const Evaluation& e : seen) {
      if (e.phase3) {
        phase3.push_back(&e);
      } else if (e.phaseCode == 11 || e.phaseCode == 12) {
        ++phase1;
      } else if (e.phaseCode == 21 || e.phaseCode == 22) {
        ++phase2;
      }
    }
    EXPECT_EQ(phase1, c.phase1);
    EXPECT_EQ(phase2, 100);
    ASSERT_EQ(static_cast<int>(phase3.size()), c.phase3);
    EXPECT_EQ(h.totalIterations, c.phase1 + 100 + c.phase3);
    // Every evaluation starts where the sampler left theta: no step of the
    // algorithm's own and no averaging over the subphase.
    for (std::size_t e = 1; e < seen.size(); ++e) {
      for (int k = 1; k <= c.p; ++k) ASSERT_DOUBLE_EQ(seen[e].given[k], seen[e - 1].moved[k]) << "evaluation " << e;
    }

    // The estimates are the posterior means of the batch means, their
    // variances the Monte Carlo variances of those means.
    for (int k = 1; k <= c.p; ++k) {
      std::vector<double> draws;
      for (const Evaluation* e : phase3) draws.push_back(e->moved[k]);
      double mean = 0;
      double variance = 0;
      ExpectedMoments(draws, c.batches, mean, variance);
      EXPECT_NEAR(h.theta[k], mean, 1e-12) << k;
      EXPECT_NEAR(h.covariance[k][k], variance, 1e-12) << k;
      EXPECT_NEAR(h.run->sampler.posteriorMean[k], mean, 1e-12) << k;
    }
    EXPECT_EQ(h.run->sampler.batches, c.batches);
    // The second moment of theta_1: the mean of the squared draws.
    {
      std::vector<double> squares;
      for (const Evaluation* e : phase3) squares.push_back(e->moved[1] * e->moved[1]);
      double mean = 0;
      double variance = 0;
      ExpectedMoments(squares, c.batches, mean, variance);
      EXPECT_NEAR(h.run->sampler.posteriorSecondMoment[1][1], mean, 1e-12);
      EXPECT_NEAR(h.run->sampler.posteriorSecondMomentError[1][1], std::sqrt(variance), 1e-12);
    }
    if (c.randomEffects) {
      std::vector<double> actor3;
      for (const Evaluation* e : phase3) actor3.push_back(1 + e->effect);
      double mean = 0;
      double variance = 0;
      ExpectedMoments(actor3, c.batches, mean, variance);
      ASSERT_GE(h.run->sampler.effectEstimates.size(), 4u);
      EXPECT_NEAR(h.run->sampler.effectEstimates[3][1], mean, 1e-12);
      EXPECT_NEAR(h.run->sampler.effectErrors[3][1], std::sqrt(variance), 1e-12);
      EXPECT_NEAR(h.run->sampler.positiveProbabilities[3][1], 1.0, 1e-12);
      EXPECT_TRUE(std::filesystem::exists("batchmeans_RE.m"));
      EXPECT_TRUE(std::filesystem::exists("batchmeans_posRE.m"));
      EXPECT_TRUE(std::filesystem::exists("batchmeans_CovRE.m"));
    }

    EXPECT_TRUE(Contains(h.outText, "End of MCMC algorithm.")) << h.outText;
    EXPECT_TRUE(Contains(h.outText, std::to_string(c.phase3) + " x 100 samples from posterior distribution generated."));
    EXPECT_FALSE(Contains(h.outText, "Information for convergence diagnosis."));
    EXPECT_TRUE(Contains(h.chk, "Phase 2 has 1 subphases."));
    EXPECT_FALSE(Contains(h.chk, "Intervention 2."));
    EXPECT_EQ(CountOf(h.logText,
                      "Alternative estimates of the Monte Carlo s.e. (batch means estimates) are given in the output "
                      "file."),
              1u);
    EXPECT_TRUE(std::filesystem::exists("batchmeans_MI_theta.m"));
    EXPECT_TRUE(std::filesystem::exists("batchmeans_MII_theta.m"));
  }
}

// A stop in phase 2 leaves theta where the sampler was: no batch of phase 3
// was stored, so nothing replaces it.
TEST(BayesianPolRup, StopBeforePhase3KeepsTheSamplersTheta) {
  PolRupHarness h(2);
  h.UseStandardModel();
  h.spec->Bayesian = true;
  h.args.phase3Iterations = 20;
  h.theta[1] = 1.0;
  std::vector<Evaluation> seen;
  InstallSampler(h, seen);
  const auto sampler = h.source.hook;
  h.source.hook = [&](testing::LinearSource& source, const TPVector& theta, bool phase3) {
    sampler(source, theta, phase3);
    if (seen.size() == 30) ModelCore.UserStop = true;
  };
  h.Run();
  EXPECT_EQ(*h.args.status, kNonStandardEnd);
  ASSERT_EQ(seen.size(), 30u);
  EXPECT_EQ(h.run->sampler.batches, 0);
  EXPECT_DOUBLE_EQ(h.theta[1], seen.back().moved[1]);
  EXPECT_DOUBLE_EQ(h.theta[2], seen.back().moved[2]);
}

// The burn-in of a continuing chain multiplies the definition's run factor
// for the first evaluation of a pass only: never twice, and never left in
// the record when a pass has no phase-1 iterations.
TEST(BayesianPolRup, BurnInFactorNeverOutlivesTheFirstEvaluation) {
  struct BurnInCase {
    const char* title;
    bool bayesian;
    bool restartAtFirst;  // UserSetN during the first evaluation
    bool failAtFirst;     // an evaluation error in the burn-in
  };
  const BurnInCase cases[] = {
      {"Bayesian, phase 1 skipped", true, false, false},
      {"method of moments, restart at the first evaluation", false, true, false},
      {"method of moments, evaluation error in the burn-in", false, false, true},
  };
  for (const BurnInCase& c : cases) {
    SCOPED_TRACE(c.title);
    PolRupHarness h(1);
    h.UseStandardModel();
    h.spec->Bayesian = c.bayesian;
    h.spec->Continuous = true;
    h.spec->MultiplicationFactor = 1.5;
    h.args.subphases = 1;
    h.args.phase3Iterations = 10;
    std::vector<Evaluation> seen;
    if (c.bayesian) {
      InstallSampler(h, seen);
    } else {
      h.source.hook = [&](testing::LinearSource&, const TPVector&, bool) {
        Evaluation e;
        e.runFactor = h.spec->MultiplicationFactor;
        seen.push_back(e);
        if (seen.size() == 1 && c.restartAtFirst) Estimation.UserSetN = true;
        if (c.failAtFirst) h.source.fail = true;
      };
    }
    h.Run();
    ASSERT_FALSE(seen.empty());
    EXPECT_DOUBLE_EQ(h.spec->MultiplicationFactor, 1.5);
    if (c.failAtFirst) {
      EXPECT_EQ(*h.args.status, kNonStandardEnd);
      EXPECT_EQ(seen.size(), 1u);
    } else if (c.bayesian) {
      for (const Evaluation& e : seen) EXPECT_DOUBLE_EQ(e.runFactor, 1.5);
    } else {
      // The first evaluation of each of the two passes is the burn-in; the
      // differences of the first iteration share it.
      EXPECT_DOUBLE_EQ(seen[0].runFactor, 30.0);
      int burnIns = 0;
      for (const Evaluation& e : seen) {
        EXPECT_TRUE(e.runFactor == 30.0 || e.runFactor == 1.5) << e.runFactor;
        if (e.runFactor == 30.0) ++burnIns;
      }
      EXPECT_EQ(burnIns, 4);  // two passes, each one evaluation and its one difference
    }
  }
}

}  // namespace
}  // namespace malvexa
