// The driver and the job on Bayesian estimation and random coefficients,
// with the sampler available, and a stand-in for the sampling cycle that
// moves theta by known amounts and adds its draws to the batch sums.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "lib/project/numerics.h"
#include "lib/project/parameter_tables.h"
#include "lib/project/report_files.h"
#include "platform/format.h"
#include "programs/estimation/estimation_driver.h"
#include "programs/estimation/estimation_job.h"
#include "programs/estimation/tests/estimation_test_support.h"

namespace malvexa {
namespace {

using platform::FixedText;
using platform::IntText;
using testing::AttachedProject;
using testing::Contains;
using testing::CountOf;
using testing::EditProject;
using testing::InitialiseExample;
using testing::MakeShortBayesianStart;
using testing::ReadWholeFile;
using testing::RunDriverOnce;
using testing::SplitLines;
using testing::TempDir;
using testing::WriteWholeFile;

constexpr int kCycles = 100;

// Each evaluation moves theta by a small periodic amount; with random
// coefficients actor a draws a / 100 - 0.2 for every coefficient, and their
// covariance matrix the identity.
class SamplerStandIn : public StatisticSource {
 public:
  struct Call {
    int phaseCode = 0;
    bool phase3 = false;
    TPVector moved;
  };
  std::vector<Call> calls;
  // Moves the rate further, by an amount whose period is not that of the
  // batches: the moves above can leave its batch means alike to within
  // rounding, and so without a Monte Carlo error.
  double rateJitter = 0;

  int32_t NewSeed(EstimationRun&) override { return ++seeds_; }

  void Evaluate(EstimationRun& run, int pp, const TPVector& theta, bool, int32_t&, TPVector& statistics,
                std::vector<double>&, TPMatrix&, bool phase3, bool& ok, bool& error, std::string&) override {
    ok = true;
    error = false;
    Call c;
    c.phaseCode = Estimation.PhaseCode;
    c.phase3 = phase3;
    const int index = static_cast<int>(calls.size()) + 1;
    c.moved = theta;
    for (int k = 1; k <= pp; ++k) c.moved[k] = theta[k] + 0.01 * ((index * (k + 2)) % 7 - 3);
    if (pp >= 1) c.moved[1] += rateJitter * ((index * index) % 13 - 6);
    SamplerRun& s = run.sampler;
    for (int k = 1; k <= pp; ++k) {
      s.batchSums.theta[k] += kCycles * c.moved[k];
      for (int l = 1; l <= pp; ++l) s.batchSums.thetaProducts[k][l] += kCycles * c.moved[k] * c.moved[l];
    }
    const int n = s.actors;
    const int r = Estimation.RandomEffectCount;
    if (Estimation.RandomEffects && s.batchSums.effects.size() > static_cast<std::size_t>(n)) {
      for (int a = 1; a <= n; ++a) {
        for (int j = 1; j <= r; ++j) {
          const double b = a / 100.0 - 0.2;
          s.batchSums.effects[a][j] += kCycles * b;
          s.batchSums.positive[a][j] += b > 0 ? kCycles : 0;
        }
      }
      for (int j = 1; j <= r; ++j) s.batchSums.covariance[j][j] += kCycles;
    }
    s.theta = c.moved;
    s.thetaMoved = true;
    statistics = TPVector{};
    calls.push_back(c);
  }

  void EvaluatePair(EstimationRun&, int, const TPVector&, int32_t&, TPVector&, TPVector&, double&, bool& error,
                    std::string& message) override {
    error = true;
    message = "no pair";
  }

 private:
  int32_t seeds_ = 0;
};

// The mean of the batch means of 10 phase-3 draws and its Monte Carlo
// standard error (spread of the batch means, divisor N - 1, over sqrt(N)).
void BatchMoments(const std::vector<double>& draws, double& mean, double& error) {
  const int N = static_cast<int>(draws.size()) / 10;
  std::vector<double> batch(static_cast<std::size_t>(N), 0.0);
  for (int b = 0; b < N; ++b)
    for (int t = 0; t < 10; ++t) batch[static_cast<std::size_t>(b)] += draws[static_cast<std::size_t>(10 * b + t)] / 10;
  mean = 0;
  for (double x : batch) mean += x / N;
  double squares = 0;
  for (double x : batch) squares += (x - mean) * (x - mean);
  error = std::sqrt(squares / (N - 1) / N);
}

bool HasLine(const std::string& text, const std::string& line) {
  for (const std::string& l : SplitLines(text))
    if (l == line) return true;
  return false;
}

class BayesianDriverTest : public testing::EstimationTest {};

TEST_F(BayesianDriverTest, BayesianRunReportsPosteriorMomentsAndWritesItsFiles) {
  InitialiseExample("coleman");
  EditProject("coleman", [](ModelSpecification& spec) {
    spec.Cconditional = false;
    spec.Bayesian = true;
    spec.Phase3Iterations = 40;
    spec.RandomSeed = 4711;
  });
  SamplerStandIn sampler;
  RunEnd end = RunEnd::kError;
  bool error = true;
  TPVector estimates;
  TPVector standardErrors;
  TPVector tRatios;
  int p = 0;
  std::vector<std::string> labels;
  {
    AttachedProject project("coleman");
    NoEstimationWindow window;
    end = RunEstimation(*project.spec, error, estimates, standardErrors, tRatios, project.out, project.log, window,
                        &sampler);
    p = project.spec->ParameterCount;
    for (int i = 1; i <= p; ++i) labels.push_back(project.spec->ParameterNames[i]);
  }
  const std::string out = ReadWholeFile("coleman.out");
  const std::string log = ReadWholeFile("coleman.log");
  ASSERT_EQ(end, RunEnd::kRegular) << out;
  EXPECT_FALSE(error);
  ASSERT_GE(p, 2);

  // No phase-1 iterations, one subphase of 100, then phase 3.
  int phase1 = 0;
  int phase2 = 0;
  std::vector<const SamplerStandIn::Call*> phase3;
  for (const SamplerStandIn::Call& c : sampler.calls) {
    if (c.phase3) {
      phase3.push_back(&c);
    } else if (c.phaseCode == 21 || c.phaseCode == 22) {
      ++phase2;
    } else {
      ++phase1;
    }
  }
  EXPECT_EQ(phase1, 0);
  EXPECT_EQ(phase2, 100);
  ASSERT_EQ(phase3.size(), 40u);

  EXPECT_TRUE(Contains(out, "Estimation by MCMC kernel cycle."));
  EXPECT_FALSE(Contains(out, "Estimation by stochastic approximation algorithm."));
  EXPECT_TRUE(HasLine(out, "Estimation method: Bayes law."));
  EXPECT_TRUE(HasLine(out, "Observed values of statistics are "));
  EXPECT_TRUE(HasLine(out, "40 x 100 samples from posterior distribution generated."));
  EXPECT_TRUE(HasLine(out, "Total of 140 iteration steps."));
  EXPECT_TRUE(HasLine(out, "Posterior moment I of theta:"));
  EXPECT_TRUE(HasLine(out, "Posterior moment II of theta:"));
  EXPECT_TRUE(HasLine(out, "Posterior covariance matrix of theta (correlations below diagonal):"));
  for (const char* absent : {"Information for convergence diagnosis.", "Estimates and standard errors",
                             "Covariance matrix of estimates (correlations below diagonal): ",
                             "Derivative matrix of expected statistics X by parameters and",
                             " parameters, "}) {
    EXPECT_FALSE(Contains(out, absent)) << absent;
  }

  // The estimates: posterior means with their Monte Carlo standard errors,
  // in the report and in the result vectors.
  for (int i = 1; i <= p; ++i) {
    std::vector<double> draws;
    for (const SamplerStandIn::Call* c : phase3) draws.push_back(c->moved[i]);
    double mean = 0;
    double se = 0;
    BatchMoments(draws, mean, se);
    EXPECT_NEAR(estimates[i], mean, 1e-12) << i;
    EXPECT_NEAR(standardErrors[i], se, 1e-12) << i;
    const std::string& label = labels[static_cast<std::size_t>(i - 1)];
    std::string line = IntText(i, 2) + ". " + PadText(label, 50) + FixedText(mean, 9, 4) + "  (" +
                       FixedText(se, 9, 4) + ")";
    if (IsRateLabel(label)) line += "  rho = " + FixedText(SafeExp(mean), 9, 4);
    EXPECT_TRUE(HasLine(out, line)) << line << "\n" << out;
  }

  EXPECT_EQ(CountOf(log, "Alternative estimates of the Monte Carlo s.e. (batch means estimates) are given in the "
                         "output file."),
            1u);
  EXPECT_EQ(CountOf(log, "P L E A S E   N O T E: Tavro generated Matlab source files"), 1u);
  EXPECT_TRUE(Contains(log, "Normal end of the estimation algorithm."));
  for (const char* file : {"colemanTheta.m", "ARPATH.m", "ARTheta.m", "ATheta.m", "batchmeans_MI_theta.m",
                           "batchmeans_MII_theta.m"}) {
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
  }
  // Random-coefficient files belong to runs with random coefficients.
  EXPECT_FALSE(std::filesystem::exists("colemanRE.m"));
  EXPECT_FALSE(std::filesystem::exists("batchmeans_RE.m"));

  // The definition holds the posterior means as starting values.
  AttachedProject again("coleman");
  EXPECT_TRUE(again.spec->Bayesian);
  TPVector starts;
  GetParameterValues(*again.spec, starts);
  for (int i = 1; i <= p; ++i) EXPECT_NEAR(starts[i], estimates[i], 1e-4) << i;
}

// A random-coefficient model runs twice, by Bayes' law, the second run from
// the first one's estimates. Both appear in the report, which says which
// run's estimates the definition keeps; standard error says that Bayes'
// law runs instead of the method of the definition, which keeps the user's
// method (the first run used to rewrite it as Bayesian in silence).
TEST_F(BayesianDriverTest, RandomCoefficientModelRunsTwiceAndBothRunsAreReported) {
  InitialiseExample("coleman");
  EditProject("coleman", [](ModelSpecification& spec) {
    spec.Cconditional = false;
    spec.ObjectiveRandom[2] = true;
    spec.Phase3Iterations = 20;
    spec.RandomSeed = 4711;
  });
  SamplerStandIn sampler;
  sampler.rateJitter = 0.01;
  NoEstimationWindow window;
  const EstimationJobResult result = RunEstimationJob("coleman", window, &sampler);
  const std::string out = ReadWholeFile("coleman.out");
  const std::string log = ReadWholeFile("coleman.log");
  ASSERT_EQ(result.end, RunEnd::kRegular) << out;

  // The first run still has the heading of the method of the definition.
  const std::size_t first = out.find("Estimation by stochastic approximation algorithm.");
  const std::size_t second = out.find("Estimation by MCMC kernel cycle.");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_EQ(CountOf(out, "Estimation by stochastic approximation algorithm."), 1u);
  EXPECT_EQ(CountOf(out, "Estimation by MCMC kernel cycle."), 1u);
  EXPECT_EQ(CountOf(out, "Estimation method: Bayes law."), 2u);
  EXPECT_EQ(CountOf(out, "End of MCMC algorithm."), 2u);
  EXPECT_EQ(CountOf(out, "Model specification: random part"), 2u);
  // The likelihood methods use the first period: one in each run.
  EXPECT_EQ(CountOf(out, "Observed amount of change (actor-wise):"), 2u);
  EXPECT_EQ(CountOf(log, "Normal end of the estimation algorithm."), 2u);
  EXPECT_EQ(CountOf(log, "End of procedure PolRup in S_Est."), 2u);

  // Each run: 10 p phase-1 iterations of the sampler, 100 in phase 2, 20 in
  // phase 3; both runs estimate the same parameters, the basic rate among
  // them.
  int phase1[2] = {0, 0};
  int phase2[2] = {0, 0};
  int phase3[2] = {0, 0};
  int runIndex = 0;
  bool inPhase3 = false;
  for (const SamplerStandIn::Call& c : sampler.calls) {
    if (inPhase3 && !c.phase3) ++runIndex;
    inPhase3 = c.phase3;
    ASSERT_LT(runIndex, 2);
    if (c.phase3) {
      ++phase3[runIndex];
    } else if (c.phaseCode == 21 || c.phaseCode == 22) {
      ++phase2[runIndex];
    } else {
      ++phase1[runIndex];
    }
  }
  for (int r = 0; r < 2; ++r) {
    EXPECT_EQ(phase2[r], 100) << r;
    EXPECT_EQ(phase3[r], 20) << r;
  }
  EXPECT_GT(phase1[0], 0);
  EXPECT_EQ(phase1[0] % 10, 0);
  EXPECT_EQ(phase1[0], phase1[1]);
  EXPECT_TRUE(Contains(out, "  1. l: basic network rate parameter"));

  // The empirical Bayes estimates went into RE.in: actor a's coefficient is
  // a / 100 - 0.2 in every draw.
  ASSERT_TRUE(std::filesystem::exists("RE.in"));
  const std::vector<std::string> re = SplitLines(ReadWholeFile("RE.in"));
  ASSERT_GE(re.size(), 3u);
  EXPECT_NEAR(std::stod(re[0]), 0.01 - 0.2, 1e-6);
  EXPECT_NEAR(std::stod(re[2]), 0.03 - 0.2, 1e-6);
  for (const char* file : {"colemanRE.m", "colemanCovRE.m", "batchmeans_RE.m", "batchmeans_posRE.m",
                           "batchmeans_CovRE.m"}) {
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
  }

  // The definition the second run read, and rewrote: the user's method of
  // moments, model type 1, with the second run's estimates.
  AttachedProject again("coleman");
  EXPECT_FALSE(again.spec->Bayesian);
  EXPECT_FALSE(again.spec->Maxlike);
  EXPECT_FALSE(again.spec->Cconditional);
  EXPECT_EQ(again.spec->ModelType, 1);
  const std::string instead = "this run estimates it by Bayes' law instead of the method of moments; coleman.MO "
                              "keeps estimation method 0.";
  ASSERT_EQ(result.startNotices.size(), 1u);
  EXPECT_TRUE(Contains(result.startNotices[0], instead)) << result.startNotices[0];
  EXPECT_EQ(CountOf(out, instead), 1u);
  const std::string firstKept = "The estimates of this run, the first of two, are written into coleman.MO";
  const std::string secondKept = "The estimates of this run, the second of two, are the ones that coleman.MO keeps.";
  ASSERT_EQ(CountOf(out, firstKept), 1u) << out;
  ASSERT_EQ(CountOf(out, secondKept), 1u) << out;
  EXPECT_LT(out.find(firstKept), out.find(secondKept));
}

// Bayesian estimation makes no score-type test: a parameter that the
// definition tests is not tested, and that is said at the start, on
// standard error and in the report (it used to be dropped without a word).
TEST_F(BayesianDriverTest, ATestThatBayesDoesNotMakeIsSaid) {
  for (const bool tested : {true, false}) {
    SCOPED_TRACE(tested ? "transitive triplets tested" : "nothing tested");
    InitialiseExample("coleman");
    EditProject("coleman", [&](ModelSpecification& spec) {
      spec.Cconditional = false;
      spec.Bayesian = true;
      spec.ObjectiveIncluded[3] = true;
      spec.ObjectiveFixed[3] = tested;
      spec.ObjectiveTested[3] = tested;
      spec.Phase3Iterations = 20;
      spec.RandomSeed = 4711;
    });
    const std::string report = ReadWholeFile("coleman.out");
    SamplerStandIn sampler;
    NoEstimationWindow window;
    const EstimationJobResult result = RunEstimationJob("coleman", window, &sampler);
    const std::string out = ReadWholeFile("coleman.out").substr(report.size());
    ASSERT_EQ(result.end, RunEnd::kRegular) << out;
    const std::string said = "Bayesian estimation makes no score-type tests: the test of ";
    bool notice = false;
    for (const std::string& line : result.startNotices) {
      notice = notice || (Contains(line, said) && Contains(line, "transitive triplets") &&
                          Contains(line, "that coleman.MO asks for is not made."));
    }
    EXPECT_EQ(notice, tested);
    EXPECT_EQ(CountOf(out, said), tested ? 1u : 0u) << out;
  }
}

// The priors of a run with the real sampler: read from PriorTheta.in and
// PriorSigma.in when they are there; a malformed one stops the program as
// the other start files do (a fatal error, its message shown to the user),
// with a message that names the file and the line, in the report too.
TEST_F(BayesianDriverTest, MalformedPriorFileEndsTheRunNamingFileAndLine) {
  struct Case {
    const char* file;
    const char* text;
    bool randomCoefficient;
    const char* line;
  };
  const Case cases[] = {
      {"PriorTheta.in", "1\n1 x\n", false, "line 2"},
      {"PriorSigma.in", "x\n", true, "line 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir inner;
    InitialiseExample("coleman");
    MakeShortBayesianStart("coleman", c.randomCoefficient);
    WriteWholeFile(c.file, c.text);
    const RunEnd end = RunDriverOnce("coleman");
    const std::string out = ReadWholeFile("coleman.out");
    EXPECT_NE(end, RunEnd::kRegular);
    EXPECT_TRUE(ProjectGlobals.FatalErrorOccurred);
    const std::string problem = std::string("Problems reading file ") + c.file;
    EXPECT_EQ(ProjectGlobals.LastErrorMessage.rfind(problem, 0), 0u) << ProjectGlobals.LastErrorMessage;
    EXPECT_NE(ProjectGlobals.LastErrorMessage.find(c.line), std::string::npos) << ProjectGlobals.LastErrorMessage;
    ASSERT_TRUE(Contains(out, problem)) << out;
    const std::string after = out.substr(out.find(problem));
    EXPECT_NE(after.substr(0, after.find('\n')).find(c.line), std::string::npos) << after.substr(0, 200);
    EXPECT_FALSE(Contains(out, "Posterior moment I of theta:"));
  }
}

// Sampson's liking with the third choices as negative ties: a signed
// network. Bayesian estimation is refused before anything is estimated,
// with the reason (its sampler's ties are absent or present) in the report
// and to the user, once, and the definition stays as it was; the run used
// to stop in its first evaluation on rate effects that the model does not
// have.
TEST_F(BayesianDriverTest, SignedNetworkIsRefusedAtTheStartWithItsReason) {
  testing::CopyExample("sampson");
  for (const char* file : {"samplk1.dat", "samplk2.dat", "samplk3.dat"}) {
    std::string text;
    for (const std::string& line : SplitLines(ReadWholeFile(file))) {
      std::istringstream words(line);
      std::string row;
      for (std::string w; words >> w;) {
        if (!row.empty()) row += " ";
        row += w == "1" ? "-1" : w == "0" ? "0" : "1";
      }
      text += row + "\n";
    }
    WriteWholeFile(file, text);
  }
  std::string in = ReadWholeFile("sampson.IN");
  for (std::size_t at = in.find("1 2 3 ["); at != std::string::npos; at = in.find("1 2 3 [", at)) {
    in.replace(at, 5, "1 -1");
  }
  WriteWholeFile("sampson.IN", in);
  testing::ResetProgramState();
  testing::RunTavro01("sampson");
  testing::ResetProgramState();
  EditProject("sampson", [](ModelSpecification& spec) {
    ASSERT_TRUE(spec.SignedNetwork);
    spec.Cconditional = false;
    spec.Bayesian = true;
    spec.RandomSeed = 4711;
  });
  const std::string definition = ReadWholeFile("sampson.MO");
  NoEstimationWindow window;
  const EstimationJobResult result = RunEstimationJob("sampson", window);
  const std::string out = ReadWholeFile("sampson.out");
  const std::string reason = "Bayesian estimation is not available for a signed network: its chains of tie "
                             "changes know a tie as present or absent, not as negative, absent or positive";
  EXPECT_EQ(result.end, RunEnd::kRefused);
  EXPECT_EQ(ExitCodeOf(result.end), 2);
  EXPECT_EQ(ProjectGlobals.LastErrorMessage.rfind(reason, 0), 0u) << ProjectGlobals.LastErrorMessage;
  EXPECT_EQ(CountOf(out, reason), 1u) << out;
  EXPECT_FALSE(Contains(out, "rate effects")) << out;
  EXPECT_FALSE(Contains(out, "Posterior moment I of theta:"));
  EXPECT_EQ(ReadWholeFile("sampson.MO"), definition);
}

}  // namespace
}  // namespace malvexa
