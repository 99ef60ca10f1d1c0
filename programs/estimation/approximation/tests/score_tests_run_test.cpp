#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "lib/project/report_files.h"
#include "programs/estimation/estimation_driver.h"
#include "programs/estimation/estimation_globals.h"
#include "programs/estimation/tests/estimation_test_support.h"

namespace malvexa {
namespace {

using testing::AttachedProject;
using testing::Contains;
using testing::EditProject;
using testing::InitialiseExample;
using testing::ReadWholeFile;
using testing::SplitLines;
using testing::ResetProgramState;

// The model core's statistics, recording every evaluation of phase 3 (the
// simulation at theta and those for the finite differences), so that the
// test can form the scores, their covariance and the derivatives itself.
class RecordingStatistics : public ModelCoreStatistics {
 public:
  struct Evaluation {
    TPVector theta;
    TPVector statistics;
    bool phase3 = false;
  };
  std::vector<Evaluation> phase3;
  TPVector target;
  int pp = 0;

  void Evaluate(EstimationRun& run, int pp_, const TPVector& theta, bool derivativeRequest, int32_t& seed,
                TPVector& statistics, std::vector<double>& md, TPMatrix& derivIter, bool phase3Flag, bool& ok,
                bool& error, std::string& message) override {
    ModelCoreStatistics::Evaluate(run, pp_, theta, derivativeRequest, seed, statistics, md, derivIter, phase3Flag,
                                  ok, error, message);
    if (Estimation.PhaseCode >= 31) {
      phase3.push_back({theta, statistics, phase3Flag});
      target = run.target;
      pp = pp_;
    }
  }
};

// c = s' V^-1 s for one tested parameter t, written from its meaning with
// the scores, covariance and central-difference derivatives of the recorded
// phase 3: s = d_t - D_tn D_nn^-1 d_n, V = var(s) = G S G', G = [1, -A].
double RecomputedStatistic(const RecordingStatistics& rec, int t) {
  const int p = rec.pp;
  std::vector<double> mean(p + 1, 0.0);
  std::vector<std::vector<double>> cross(p + 1, std::vector<double>(p + 1, 0.0));
  std::vector<std::vector<double>> D(p + 1, std::vector<double>(p + 1, 0.0));
  int i = 0;
  for (std::size_t e = 0; e < rec.phase3.size(); ++e) {
    const auto& base = rec.phase3[e];
    if (!base.phase3) continue;
    ++i;
    for (int k = 1; k <= p; ++k) {
      mean[k] += base.statistics[k] - rec.target[k];
      for (int l = 1; l <= p; ++l)
        cross[k][l] += (base.statistics[k] - rec.target[k]) * (base.statistics[l] - rec.target[l]);
    }
    // Central differences: per parameter the evaluation above theta, then
    // the one below.
    for (int k = 1; k <= p; ++k) {
      const auto& above = rec.phase3[e + 2 * k - 1];
      const auto& below = rec.phase3[e + 2 * k];
      const double width = above.theta[k] - below.theta[k];
      for (int j = 1; j <= p; ++j) D[j][k] += (above.statistics[j] - below.statistics[j]) / width;
    }
  }
  std::vector<std::vector<double>> S(p + 1, std::vector<double>(p + 1, 0.0));
  for (int k = 1; k <= p; ++k) mean[k] /= i;
  for (int k = 1; k <= p; ++k)
    for (int l = 1; l <= p; ++l) {
      S[k][l] = static_cast<double>(i) / (i - 1) * (cross[k][l] / i - mean[k] * mean[l]);
      D[k][l] /= i;
    }
  // The estimated parameters, and D_nn^-1 by Gauss-Jordan.
  std::vector<int> n;
  for (int k = 1; k <= p; ++k)
    if (k != t) n.push_back(k);
  const std::size_t u = n.size();
  std::vector<std::vector<double>> M(u, std::vector<double>(2 * u, 0.0));
  for (std::size_t a = 0; a < u; ++a) {
    for (std::size_t b = 0; b < u; ++b) M[a][b] = D[n[a]][n[b]];
    M[a][u + a] = 1;
  }
  for (std::size_t c = 0; c < u; ++c) {
    std::size_t pivot = c;
    for (std::size_t r = c + 1; r < u; ++r)
      if (std::fabs(M[r][c]) > std::fabs(M[pivot][c])) pivot = r;
    std::swap(M[c], M[pivot]);
    const double f = M[c][c];
    for (double& x : M[c]) x /= f;
    for (std::size_t r = 0; r < u; ++r) {
      if (r == c) continue;
      const double g = M[r][c];
      for (std::size_t j = 0; j < 2 * u; ++j) M[r][j] -= g * M[c][j];
    }
  }
  std::vector<double> A(u, 0.0);  // D_tn D_nn^-1
  for (std::size_t b = 0; b < u; ++b)
    for (std::size_t k = 0; k < u; ++k) A[b] += D[t][n[k]] * M[k][u + b];
  double s = mean[t];
  for (std::size_t k = 0; k < u; ++k) s -= A[k] * mean[n[k]];
  // G = (1 at t, -A at n).
  std::vector<double> G(p + 1, 0.0);
  G[t] = 1;
  for (std::size_t k = 0; k < u; ++k) G[n[k]] = -A[k];
  double V = 0;
  for (int k = 1; k <= p; ++k)
    for (int l = 1; l <= p; ++l) V += G[k] * S[k][l] * G[l];
  return s * s / V;
}

class ScoreTestRunTest : public testing::EstimationTest {};

TEST_F(ScoreTestRunTest, ColemanWithReciprocityFixedAtZeroReportsTheScoreTest) {
  InitialiseExample("coleman");
  EditProject("coleman", [](ModelSpecification& spec) {
    spec.Cconditional = false;
    spec.Phase3Iterations = 200;
    spec.Subphases = 2;
    spec.RandomSeed = 4711;
    spec.ObjectiveIncluded[2] = true;
    spec.ObjectiveFixed[2] = true;
    spec.ObjectiveTested[2] = true;
    spec.ObjectiveValues[2] = 0.0;
    // The recomputation below takes its derivatives from the finite
    // differences of phase 3.
    ProjectGlobals.DerivativeCode = 0;
    ProjectGlobals.DerivativeCodeGiven = false;
  });
  RecordingStatistics source;
  RunEnd end = RunEnd::kError;
  bool error = true;
  int p = 0;
  {
    AttachedProject project("coleman");
    TPVector estimates, standardErrors, tRatios;
    NoEstimationWindow window;
    end = RunEstimation(*project.spec, error, estimates, standardErrors, tRatios, project.out, project.log, window,
                        &source);
    p = project.spec->ParameterCount;
  }
  ASSERT_EQ(end, RunEnd::kRegular);
  const std::string out = ReadWholeFile("coleman.out");
  ASSERT_TRUE(Contains(out, "Generalised score test <c>")) << out;
  int tested = 0;
  for (int k = 1; k <= p; ++k)
    if (Estimation.TestFlags[k]) tested = tested == 0 ? k : -1;
  ASSERT_GT(tested, 0) << "exactly one tested parameter";

  // The report's c line: value, one degree of freedom, p-value.
  double reported = -1;
  std::string pText;
  for (const std::string& line : SplitLines(out)) {
    if (line.rfind("   c = ", 0) == 0) {
      reported = std::stod(line.substr(7, 8));
      ASSERT_EQ(line.substr(15, 13), "   d.f. = 1  ") << line;
      pText = line.substr(line.find("p-value ") + 8);
    }
  }
  ASSERT_GE(reported, 0.0) << out;
  const double pValue = std::erfc(std::sqrt(reported / 2));
  if (pValue < 0.0001) {
    EXPECT_EQ(pText, "< 0.0001");
  } else {
    ASSERT_EQ(pText.rfind("= ", 0), 0u) << pText;
    EXPECT_NEAR(std::stod(pText.substr(2)), pValue, 1e-4);
  }
  EXPECT_TRUE(Contains(out, "   one-sided (normal variate): ")) << out;
  EXPECT_TRUE(Contains(out, "One-step estimates:")) << out;

  // The same statistic from the run's own phase-3 simulations.
  ASSERT_FALSE(source.phase3.empty());
  const double recomputed = RecomputedStatistic(source, tested);
  EXPECT_NEAR(reported, recomputed, 1e-4 + 1e-6 * recomputed);

  // The Matlab file beside the report holds the full-precision value.
  const std::string score = ReadWholeFile("colemanScore.m");
  ASSERT_EQ(score.rfind("x = [", 0), 0u) << score;
  EXPECT_NEAR(std::stod(score.substr(5, 20)), recomputed, 1e-6 * std::max(1.0, recomputed));

  // The instability analysis is in the log.
  const std::string log = ReadWholeFile("coleman.log");
  EXPECT_TRUE(Contains(log, "Instability analysis")) << log;
  EXPECT_TRUE(Contains(log, "Covariance matrix of X:"));
}

// The liking ties (any code 1..3) of a raw Sampson wave, [i][j] 1-based.
std::vector<std::vector<int>> SampsonWave(int w) {
  std::istringstream in(ReadWholeFile("samplk" + std::to_string(w) + ".dat"));
  std::vector<std::vector<int>> x(19, std::vector<int>(19, 0));
  for (int i = 1; i <= 18; ++i)
    for (int j = 1; j <= 18; ++j) in >> x[i][j];
  return x;
}

// Sampson, three waves: a homogeneity test per row, the added parameter is
// the one tested, so the report has the single-parameter form.
TEST_F(ScoreTestRunTest, SampsonHomogeneityTestsReportTheirStatistics) {
  struct Case {
    int code;    // 12 actor test of reciprocity, 21 period test
    int period;  // for the period test
  };
  for (const Case k : {Case{12, 0}, Case{21, 1}}) {
    SCOPED_TRACE(k.code);
    ResetProgramState();
    InitialiseExample("sampson");
    EditProject("sampson", [&](ModelSpecification& spec) {
      spec.Cconditional = false;
      spec.Phase3Iterations = 100;
      spec.Subphases = 2;
      spec.RandomSeed = 815;
      spec.ObjectiveIncluded[1] = true;
      spec.ObjectiveIncluded[2] = true;
      if (k.code == 21) {
        spec.ObjectiveTested[1] = true;  // the parameter whose periods are compared
        ProjectGlobals.TestCode = 21;
        ProjectGlobals.TestPeriod = k.period;
      } else {
        ProjectGlobals.TestCode = static_cast<uint8_t>(k.code);
        ProjectGlobals.TestedActors.fill(false);
        ProjectGlobals.TestedActors[2] = true;
        ProjectGlobals.TestedActors[7] = true;
      }
    });
    RunEnd end = RunEnd::kError;
    bool error = true;
    {
      AttachedProject project("sampson");
      ASSERT_EQ(ProjectGlobals.TestCode, k.code);
      TPVector estimates, standardErrors, tRatios;
      NoEstimationWindow window;
      end = RunEstimation(*project.spec, error, estimates, standardErrors, tRatios, project.out, project.log,
                          window, nullptr);
    }
    ASSERT_EQ(end, RunEnd::kRegular);
    const std::string out = ReadWholeFile("sampson.out");
    EXPECT_TRUE(Contains(out, "Testing homogeneity assumptions\r\n-------------------------------\r\n\r\n"
                              "Homogeneity assumption to be tested regarding parameter "))
        << out;
    EXPECT_TRUE(Contains(out, "Generalised score test <c>")) << out;
    EXPECT_FALSE(Contains(out, "Joint test:"));
    EXPECT_TRUE(Contains(out, k.code == 12 ? " (1)   v: reciprocity (specified actor(s))    "
                                           : ": constant across periods"))
        << out;
    // The added parameter's line in the estimates shows its label whole.
    const std::string added = k.code == 12 ? "f: reciprocity (specified actor(s))" : "v: outdegree (density) (specified period)";
    EXPECT_TRUE(Contains(out, " 5. " + PadText(added, 50))) << out;  // after two rates and two effects
    double reported = -1;
    for (const std::string& line : SplitLines(out))
      if (line.rfind("   c = ", 0) == 0) reported = std::stod(line.substr(7, 8));
    EXPECT_GE(reported, 0.0) << out;
    EXPECT_TRUE(Contains(out, "   one-sided (normal variate): "));
    const std::string score = ReadWholeFile("sampsonScore.m");
    ASSERT_EQ(score.rfind("x = [", 0), 0u) << score;
    EXPECT_NEAR(std::stod(score.substr(5, 20)), reported, 1e-4);
    if (k.code == 12) {
      // The observed reciprocated ties of actors 2 and 7 at waves 2 and 3,
      // counted here from the raw files.
      int expected = 0;
      for (int w = 2; w <= 3; ++w) {
        const auto x = SampsonWave(w);
        for (int j : {2, 7})
          for (int i = 1; i <= 18; ++i) expected += x[j][i] > 0 && x[i][j] > 0 ? 1 : 0;
      }
      double observed = -1;
      const std::string label = "Number of reciprocated ties (specified actor(s))";
      for (const std::string& line : SplitLines(out)) {
        const auto at = line.find(label);
        if (at != std::string::npos) observed = std::stod(line.substr(at + label.size()));
      }
      EXPECT_EQ(observed, expected) << out;
    }
  }
}

// Two tested effects: the joint test with two degrees of freedom and each
// separately; the Matlab file holds the three statistics.
TEST_F(ScoreTestRunTest, TwoTestedEffectsGiveTheJointAndTheSeparateTests) {
  InitialiseExample("coleman");
  EditProject("coleman", [](ModelSpecification& spec) {
    spec.Cconditional = false;
    spec.Phase3Iterations = 200;
    spec.Subphases = 2;
    spec.RandomSeed = 4712;
    for (int k : {2, 3}) {
      spec.ObjectiveIncluded[k] = true;
      spec.ObjectiveFixed[k] = true;
      spec.ObjectiveTested[k] = true;
      spec.ObjectiveValues[k] = 0.0;
    }
  });
  RunEnd end = RunEnd::kError;
  {
    AttachedProject project("coleman");
    TPVector estimates, standardErrors, tRatios;
    NoEstimationWindow window;
    bool error = true;
    end = RunEstimation(*project.spec, error, estimates, standardErrors, tRatios, project.out, project.log, window,
                        nullptr);
  }
  ASSERT_EQ(end, RunEnd::kRegular);
  const std::string out = ReadWholeFile("coleman.out");
  ASSERT_TRUE(Contains(out, "Joint test:\r\n-----------\r\n")) << out;
  std::vector<double> reported;
  std::vector<std::string> degrees;
  for (const std::string& line : SplitLines(out)) {
    if (line.rfind("   c = ", 0) == 0) {
      reported.push_back(std::stod(line.substr(7, 8)));
      degrees.push_back(line.substr(15, 12));
    }
  }
  ASSERT_EQ(reported.size(), 3u) << out;
  EXPECT_EQ(degrees[0], "   d.f. = 2 ");
  EXPECT_EQ(degrees[1], "   d.f. = 1 ");
  EXPECT_EQ(degrees[2], "   d.f. = 1 ");
  EXPECT_TRUE(Contains(out, "(1) tested separately:"));
  EXPECT_TRUE(Contains(out, "(2) tested separately:"));
  const std::string score = ReadWholeFile("colemanScore.m");
  ASSERT_EQ(score.rfind("x = [", 0), 0u) << score;
  for (int k = 0; k < 3; ++k) {
    EXPECT_GE(reported[k], 0.0);
    EXPECT_NEAR(std::stod(score.substr(5 + 20 * k, 20)), reported[k], 1e-4) << k;
  }
}

// A rate effect flagged for testing is fixed and cannot be tested: the
// report says so, and the test takes the flagged objective parameter alone.
TEST_F(ScoreTestRunTest, RateFlaggedForTestingIsReportedAsNotTested) {
  InitialiseExample("sampson");
  int rate = 0;  // the out-degree effect on the rate, after the two period rates
  EditProject("sampson", [&](ModelSpecification& spec) {
    spec.Cconditional = false;
    spec.Phase3Iterations = 50;
    spec.Subphases = 1;
    spec.RandomSeed = 2906;
    for (int k = 3; k <= 6 && rate == 0; ++k)
      if (spec.RateEffectLabels[k].find("outdegree") != std::string::npos) rate = k;
    spec.RateIncluded[rate] = true;
    spec.RateTested[rate] = true;
    spec.ObjectiveIncluded[2] = true;
    spec.ObjectiveTested[2] = true;
  });
  ASSERT_EQ(rate, 3);
  RunEnd end = RunEnd::kError;
  {
    AttachedProject project("sampson");
    TPVector estimates, standardErrors, tRatios;
    NoEstimationWindow window;
    bool error = true;
    end = RunEstimation(*project.spec, error, estimates, standardErrors, tRatios, project.out, project.log, window,
                        nullptr);
  }
  ASSERT_EQ(end, RunEnd::kRegular);
  const std::string out = ReadWholeFile("sampson.out");
  // Parameters: the two period rates, the out-degree rate effect (3rd).
  std::string line3;
  for (const std::string& line : SplitLines(out))
    if (line.rfind(" 3. ", 0) == 0 && line.find("(  fixed  )") != std::string::npos) line3 = line;
  EXPECT_NE(line3.find("outdegree effect on network rate"), std::string::npos) << out;
  EXPECT_TRUE(Contains(out, "Parameter 3 (l: outdegree effect on network rate) is flagged for testing, but rate "
                            "parameters cannot be tested:\r\n"
                            "it was kept fixed at its starting value and is not part of the tests.\r\n"))
      << out;
  EXPECT_TRUE(Contains(out, " (1)   v: reciprocity")) << out;
  EXPECT_FALSE(Contains(out, "Joint test:"));
}

}  // namespace
}  // namespace malvexa
