// Bayesian estimation as tavro07 runs it, with the real score function and
// sampling cycle: the examples end regularly with their posterior reports,
// both runs of a program tune their proposals and sample under the prior
// file, the posterior covers the parameters that simulated panels were drawn
// with, agrees with maximum likelihood under the wide default priors, and
// covers the actors' spread of a random coefficient.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lib/model/model_workspace.h"
#include "lib/model/revise_definition.h"
#include "lib/project/project_files.h"
#include "lib/project/report_files.h"
#include "platform/format.h"
#include "programs/estimation/estimation_driver.h"
#include "programs/estimation/statistical_tests/estimation_support.h"
#include "programs/estimation/statistical_tests/panel_simulation.h"

namespace malvexa::testing {
namespace {

constexpr int kOutdegree = 1;
constexpr int kReciprocity = 2;

std::vector<double> Numbers(const std::string& text) {
  std::vector<double> values;
  std::istringstream words(text);
  for (double v; words >> v;) values.push_back(v);
  return values;
}

// The numbers on the last line of the report that begins with label.
std::vector<double> LastLineAfter(const std::string& report, const std::string& label) {
  std::vector<double> values;
  for (const std::string& line : SplitLines(report)) {
    if (line.rfind(label, 0) == 0) values = Numbers(line.substr(label.size()));
  }
  return values;
}

// The estimation of one run of the driver on a project (the job's own
// attach and revision, without its preliminary run).
EstimationJobResult EstimateOnce(const std::string& name) {
  ResetEstimationState();
  EstimationJobResult result;
  auto spec = std::make_unique<ModelSpecification>();
  TextFile out;
  TextFile log;
  ProjectGlobals.ProjectFilesOpened = false;
  bool error = false;
  AttachProject(*spec, name, error, out, log, true, true);
  EXPECT_FALSE(error);
  if (!error) {
    bool repaired = false;
    ReviseDefinition(*spec, repaired, out, log);
    // The estimation estimates a likelihood method's copy of the model.
    if (!repaired && (spec->Maxlike || spec->Bayesian)) ReviseForLikelihood(*spec, out);
    NoEstimationWindow window;
    result.end = RunEstimation(*spec, error, result.estimates, result.standardErrors, result.tRatios, out, log, window);
  }
  FreeModel(*spec);
  FreeGenerator(Generators().MainGenerator);
  if (out.IsOpen()) out.Close();
  if (log.IsOpen()) log.Close();
  ResetEstimationState();
  return result;
}

// The parameters of a simulated panel: the rate per actor, the out-degree
// and reciprocity weights.
struct TrueModel {
  double rate;
  double outdegree;
  double reciprocity;
};
using Network = std::vector<std::vector<int>>;

// A panel of two waves: a random first network of density 0.2, then one
// period of the actor-oriented model (actor i's out-degree weight shifted
// by offset[i]).
void SimulatePanel(const TrueModel& model, const std::vector<double>& offset, int n, std::mt19937& rng, Network& first,
                   Network& second) {
  std::uniform_real_distribution<double> uniform(0, 1);
  first.assign(n + 1, std::vector<int>(n + 1, 0));
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) first[i][j] = i != j && uniform(rng) < 0.2;
  }
  second = first;
  SimulatePeriod(n, model.rate, model.outdegree, model.reciprocity, offset, second, rng);
}

// A panel simulated from the model as the Bayesian project "panel" of the
// current directory, with a random coefficient of the out-degree when asked.
void WriteBayesianPanel(const TrueModel& model, const std::vector<double>& offsets, int n, std::mt19937& rng,
                        bool randomOutDegree, int phase3, int seed) {
  Network first;
  Network second;
  SimulatePanel(model, offsets, n, rng, first, second);
  WriteTwoWaveProject("panel", n, first, second);
  EditProject("panel", [&](ModelSpecification& spec) {
    spec.Cconditional = false;
    spec.Maxlike = false;
    spec.Bayesian = true;
    spec.ObjectiveRandom[kOutdegree] = randomOutDegree;
    spec.Phase3Iterations = phase3;
    spec.RandomSeed = seed;
  });
}

// The Sampson example as an unconditional Bayesian project.
void InitialiseBayesianSampson(int phase3Iterations, int seed) {
  InitialiseExample("sampson");
  EditProject("sampson", [&](ModelSpecification& spec) {
    spec.Cconditional = false;
    spec.Maxlike = false;
    spec.Bayesian = true;
    spec.Phase3Iterations = phase3Iterations;
    spec.RandomSeed = seed;
  });
}

TEST(BayesianEstimationOfExamples, SampsonEndsRegularlyWithItsPosteriorReport) {
  TempDir dir;
  InitialiseBayesianSampson(50, 5150);
  const EstimationJobResult result = RunTavro07("sampson");
  const std::string out = ReadWholeFile("sampson.out");
  ASSERT_EQ(result.end, RunEnd::kRegular) << out;
  EXPECT_TRUE(Contains(out, "Regular end of estimation algorithm."));
  EXPECT_TRUE(Contains(out, "Posterior moment I of theta:"));
  EXPECT_TRUE(Contains(out, "Posterior moment II of theta:"));
  EXPECT_TRUE(Contains(out, "50 x 100 samples from posterior distribution generated."));
  const std::vector<double> sd = LastLineAfter(out, "Posterior standard deviations:");
  ASSERT_EQ(sd.size(), 3u) << out;
  for (double s : sd) EXPECT_TRUE(std::isfinite(s) && s > 0 && s < 2) << s;
  // The known character of the liking network: sparse, much reciprocated.
  EXPECT_LT(result.estimates[1 + kOutdegree], 0);
  EXPECT_GT(result.estimates[1 + kReciprocity], 0);
}

// The definition names conditional moment estimation, a random coefficient
// makes the run estimate by Bayes' law: the check cuts the three
// observations of Sampson to two for it, as for a Bayesian definition, the
// basic rate is among the parameters of both passes, and both end regularly.
// (The first pass used to stop on parameters counted for three observations
// and statistics for two; on two observations it sampled the out-degree
// parameter as the rate.)
TEST(BayesianEstimationOfExamples, ThreeWaveProjectWithARandomCoefficientIsEstimatedOnTwoWaves) {
  TempDir dir;
  InitialiseExample("sampson");
  EditProject("sampson", [](ModelSpecification& spec) {
    spec.ObjectiveRandom[kOutdegree] = true;
    spec.Phase3Iterations = 20;
    spec.RandomSeed = 12;
  });
  const EstimationJobResult result = RunTavro07("sampson");
  const std::string out = ReadWholeFile("sampson.out");
  ASSERT_EQ(result.end, RunEnd::kRegular) << out;
  EXPECT_TRUE(Contains(out, "Maximum likelihood and Bayesian inference only implemented for two observations."));
  EXPECT_EQ(CountOf(out, "Regular end of estimation algorithm."), 2u);
  EXPECT_EQ(CountOf(out, "Covariance matrix of actor-dependent random effects:"), 2u);
  // The project's standard values, before the passes, show both periods.
  const std::string passes = out.substr(out.find("Initial parameter values are"));
  EXPECT_EQ(CountOf(passes, "  1. l: basic network rate parameter"), 2u) << passes;
  EXPECT_FALSE(Contains(passes, "(period 2)")) << passes;
}

TEST(BayesianEstimationOfExamples, SampsonWithARandomCoefficientReportsBothPasses) {
  TempDir dir;
  InitialiseExample("sampson");
  EditProject("sampson", [](ModelSpecification& spec) {
    spec.Cconditional = false;
    spec.Maxlike = false;
    spec.Bayesian = true;
    spec.ObjectiveRandom[kOutdegree] = true;
    spec.Phase3Iterations = 50;
    spec.RandomSeed = 5151;
  });
  const EstimationJobResult result = RunTavro07("sampson");
  const std::string out = ReadWholeFile("sampson.out");
  ASSERT_EQ(result.end, RunEnd::kRegular) << out;
  EXPECT_EQ(CountOf(out, "Posterior moment I of theta:"), 2u) << out;
  EXPECT_EQ(CountOf(out, "End of MCMC algorithm."), 2u);
  EXPECT_EQ(CountOf(out, "Covariance matrix of actor-dependent random effects:"), 2u);
  EXPECT_EQ(CountOf(out, "Regular end of estimation algorithm."), 2u);
}

// Reciprocity fixed at 1.0 in a Bayesian definition: both passes of the
// program hold it there (each starts from it and reports it as fixed, with
// no posterior spread), the estimate passed on is 1.0, and the definition
// written back keeps the user's value with its flag; the out-degree weight
// moves, and its line gives beside the posterior mean and Monte Carlo
// error the standard deviation and 95 % interval of the final run's draws,
// computed here from those draws. (The sampler used to move it as a free
// parameter, to about 1.35, and the definition took that value.) The log
// has no instability analysis, which a Bayesian run has nothing for.
TEST(BayesianEstimationOfExamples, SampsonWithAFixedParameterKeepsItInBothPassesAndTheDefinition) {
  TempDir dir;
  InitialiseExample("sampson");
  EditProject("sampson", [](ModelSpecification& spec) {
    spec.Cconditional = false;
    spec.Maxlike = false;
    spec.Bayesian = true;
    spec.ObjectiveFixed[kReciprocity] = true;
    spec.ObjectiveValues[kReciprocity] = 1.0;
    spec.Phase3Iterations = 20;
    spec.RandomSeed = 5154;
  });
  ResetEstimationState();
  const char* argv[] = {"tavro07", "sampson"};
  platform::SetCommandLine(2, argv);
  NoEstimationWindow window;
  const EstimationJobResult result = RunEstimationJob("sampson", window);
  const std::string out = ReadWholeFile("sampson.out");
  const std::string log = ReadWholeFile("sampson.log");
  ASSERT_EQ(result.end, RunEnd::kRegular) << out;
  constexpr int p = 3;
  constexpr int recip = 1 + kReciprocity;
  constexpr int outdegree = 1 + kOutdegree;
  EXPECT_EQ(result.estimates[recip], 1.0);
  // The starting values of each pass, and its results.
  const std::string start = "  3. " + PadText("v: reciprocity", 50) + " " + platform::FixedText(1.0, 10, 4) + "  (fixed)";
  EXPECT_EQ(CountOf(out, start), 2u) << start << "\n" << out;
  const std::string reported = " 3. " + PadText("v: reciprocity", 50) + platform::FixedText(1.0, 9, 4) + "  (  fixed  )";
  EXPECT_EQ(CountOf(out, reported), 2u) << reported << "\n" << out;
  const std::vector<std::string> lines = SplitLines(out);
  int deviations = 0;
  for (const std::string& line : lines) {
    if (line.rfind("Posterior standard deviations:", 0) != 0) continue;
    ++deviations;
    EXPECT_EQ(line.substr(line.size() - 12), "      fixed ") << line;
  }
  EXPECT_EQ(deviations, 2);
  EXPECT_FALSE(Contains(out, "W A R N I N G:   posterior covariance matrix is not positive-definite.")) << out;
  EXPECT_FALSE(Contains(log, "Condition number")) << log;
  EXPECT_FALSE(Contains(log, "Instability analysis")) << log;

  // The out-degree weight's line of the second pass, from its final draws.
  const rrarray& draws = BayesSampler.FinalSamples.ParameterSamples;
  ASSERT_GT(draws.size(), static_cast<std::size_t>(p));
  const int N = kFinalSamplingCycles;
  ASSERT_EQ(draws[outdegree].size(), static_cast<std::size_t>(N) + 1);
  std::vector<double> x(draws[outdegree].begin() + 1, draws[outdegree].end());
  for (int s = 1; s <= N; ++s) EXPECT_EQ(draws[recip][static_cast<std::size_t>(s)], 1.0) << s;
  double mean = 0;
  for (double v : x) mean += v / N;
  double squares = 0;
  for (double v : x) squares += (v - mean) * (v - mean);
  const double sd = std::sqrt(squares / (N - 1));
  std::sort(x.begin(), x.end());
  const auto point = [&](double share) {
    const double position = share * (N - 1);
    const auto k = static_cast<std::size_t>(position);
    return x[k] + (position - static_cast<double>(k)) * (x[k + 1] - x[k]);
  };
  const std::string expected = " 2. " + PadText("v: outdegree (density)", 50) +
                               platform::FixedText(result.estimates[outdegree], 9, 4) + "  (" +
                               platform::FixedText(result.standardErrors[outdegree], 9, 4) + ")  sd " +
                               platform::FixedText(sd, 9, 4) + "  [" + platform::FixedText(point(0.025), 9, 4) + "," +
                               platform::FixedText(point(0.975), 9, 4) + " ]";
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected << "\n" << out;
  std::printf("out-degree %.4f, posterior sd %.4f, 95%% interval [%.4f, %.4f]\n", result.estimates[outdegree], sd,
              point(0.025), point(0.975));
  EXPECT_GT(sd, 0.05);
  EXPECT_LT(sd, 0.5);
  ResetEstimationState();

  // The definition keeps the user's value and the flag.
  auto spec = std::make_unique<ModelSpecification>();
  TextFile attachOut;
  TextFile attachLog;
  ProjectGlobals.ProjectFilesOpened = false;
  bool error = false;
  AttachProject(*spec, "sampson", error, attachOut, attachLog, true, false);
  ASSERT_FALSE(error);
  EXPECT_TRUE(spec->ObjectiveFixed[kReciprocity]);
  EXPECT_EQ(spec->ObjectiveValues[kReciprocity], 1.0);
  EXPECT_TRUE(spec->Bayesian);
  FreeModel(*spec);
  if (attachOut.IsOpen()) attachOut.Close();
  if (attachLog.IsOpen()) attachLog.Close();
  ResetEstimationState();
}

// The mean acceptance of the parameter updates over the last `rows` rows of
// ARTheta.m (one row per evaluation: rate draws, accepted updates).
double MeanParameterAcceptance(int rows) {
  std::vector<std::vector<double>> table;
  for (std::string line : SplitLines(ReadWholeFile("ARTheta.m"))) {
    const auto bracket = line.find('[');
    if (bracket != std::string::npos) line = line.substr(bracket + 1);
    const std::vector<double> numbers = Numbers(line);
    if (numbers.size() == 2 && line.find_first_of("=(") == std::string::npos) table.push_back(numbers);
  }
  EXPECT_GE(table.size(), static_cast<std::size_t>(rows));
  if (table.size() < static_cast<std::size_t>(rows) || rows <= 0) return -1;
  double sum = 0;
  for (std::size_t r = table.size() - static_cast<std::size_t>(rows); r < table.size(); ++r) sum += table[r][1];
  return sum / rows;
}

// A Bayesian definition is estimated twice in a program run, the second run
// from the first one's estimates and with the sampler the first one left.
// Each run tunes the random-walk scale of the parameters afresh towards 80
// acceptances in rounds of 200 cycles, stopping after three rounds within 20
// of it; so the acceptance in phase 3 lies in that band, widened by the
// move from where the scale was tuned to the posterior. (The second run
// used to keep the scale of 1 that its set-up gave and accepted 7 %.)
TEST(BayesianEstimationOfExamples, BothRunsOfAProgramTuneTheParameterProposals) {
  constexpr int kPhase3 = 20;
  TempDir dir;
  InitialiseBayesianSampson(kPhase3, 5152);
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    ASSERT_EQ(DriverRun("sampson", run == 1), RunEnd::kRegular) << ReadWholeFile("sampson.out");
    const double acceptance = MeanParameterAcceptance(kPhase3);
    std::printf("run %d: phase-3 acceptance of the parameter updates %.3f\n", run, acceptance);
    EXPECT_GT(acceptance, 0.25);
    EXPECT_LT(acceptance, 0.55);
  }
  ResetEstimationState();
}

// A prior of standard deviation 0.01 at 0 for the out-degree and
// reciprocity weights holds in both runs of the program: the posterior
// mean is the likelihood's estimate shrunk by var_prior / (var_prior +
// var_likelihood), below 0.01 with Sampson's standard errors of 0.1 to
// 0.3, so it lies within 0.05 of 0 with room for Monte Carlo error; the
// second run used to fall back on the wide default and gave the
// likelihood's values (-1.2 and 1.3). Each run reports the prior it used.
TEST(BayesianEstimationOfExamples, PriorFileHoldsInBothRunsOfAProgram) {
  TempDir dir;
  InitialiseBayesianSampson(20, 5153);
  WriteWholeFile("PriorTheta.in", "0.0001\n0 0.0001\n");
  const EstimationJobResult result = RunTavro07("sampson");
  const std::string out = ReadWholeFile("sampson.out");
  ASSERT_EQ(result.end, RunEnd::kRegular) << out;
  EXPECT_EQ(CountOf(out, "Bayesian model: prior specification"), 2u);
  EXPECT_EQ(CountOf(out, "   0.0001000000\r\n   0.0000000000   0.0001000000\r\n"), 2u) << out;
  // The posterior means of each run, and the estimates the program passes on.
  std::vector<std::vector<double>> means;
  const std::vector<std::string> lines = SplitLines(out);
  for (std::size_t l = 0; l < lines.size(); ++l) {
    if (lines[l] != "Posterior moment I of theta:") continue;
    // The rate's line, then the two weights: label, mean, "(" s.e. ")".
    std::vector<double> run;
    for (std::size_t m = l + 3; m < lines.size() && m < l + 5; ++m) {
      const std::vector<double> numbers = Numbers(lines[m].substr(30, lines[m].rfind('(') - 30));
      if (!numbers.empty()) run.push_back(numbers.back());
    }
    means.push_back(run);
  }
  ASSERT_EQ(means.size(), 2u) << out;
  for (std::size_t r = 0; r < 2; ++r) {
    ASSERT_EQ(means[r].size(), 2u) << out;
    std::printf("run %zu: posterior means of out-degree %.4f, reciprocity %.4f\n", r + 1, means[r][0], means[r][1]);
    for (double mean : means[r]) EXPECT_LT(std::fabs(mean), 0.05) << "run " << r + 1;
  }
  for (int k = 1 + kOutdegree; k <= 1 + kReciprocity; ++k) EXPECT_LT(std::fabs(result.estimates[k]), 0.05) << k;
}

// Known parameters (log rate, out-degree, reciprocity) of small two-wave
// panels: each replicate's posterior mean lies within two posterior
// standard deviations of the truth for at least 85 % of the parameters of
// all replicates (about 95 % each with a sound sampler), and, the default
// priors being very wide, within one posterior standard deviation of the
// maximum-likelihood estimate of the same panel.
TEST(BayesianEstimationOfPanels, PosteriorCoversTheTruthAndAgreesWithMaximumLikelihood) {
  constexpr int kReplicates = 10;
  constexpr int kActors = 15;
  constexpr int p = 3;
  const TrueModel model{4.0, -1.2, 1.5};
  const double truth[p + 1] = {0, std::log(model.rate), model.outdegree, model.reciprocity};
  const std::vector<double> noOffsets(kActors + 1, 0.0);
  std::mt19937 rng(20261212);
  int covered = 0;
  int judged = 0;
  for (int r = 1; r <= kReplicates; ++r) {
    SCOPED_TRACE("replicate " + std::to_string(r));
    TempDir dir;
    WriteBayesianPanel(model, noOffsets, kActors, rng, false, 100, 300 + r);
    const EstimationJobResult bayes = EstimateOnce("panel");
    ASSERT_EQ(bayes.end, RunEnd::kRegular) << ReadWholeFile("panel.out");
    const std::vector<double> sd = LastLineAfter(ReadWholeFile("panel.out"), "Posterior standard deviations:");
    ASSERT_EQ(sd.size(), static_cast<std::size_t>(p));
    EditProject("panel", [&](ModelSpecification& spec) {
      spec.Maxlike = true;
      spec.Bayesian = false;
      spec.RandomSeed = 700 + r;
      spec.Phase3Iterations = 500;
    });
    const EstimationJobResult ml = EstimateOnce("panel");
    ASSERT_EQ(ml.end, RunEnd::kRegular) << ReadWholeFile("panel.out");
    for (int k = 1; k <= p; ++k) {
      const double mean = bayes.estimates[k];
      const double s = sd[static_cast<std::size_t>(k - 1)];
      ASSERT_TRUE(std::isfinite(s) && s > 0) << "parameter " << k;
      ++judged;
      if (std::fabs(mean - truth[k]) < 2 * s) ++covered;
      std::printf("replicate %2d parameter %d: truth %8.4f posterior mean %8.4f sd %7.4f ML %8.4f (s.e. %7.4f)\n", r, k,
                  truth[k], mean, s, ml.estimates[k], ml.standardErrors[k]);
      EXPECT_LT(std::fabs(mean - ml.estimates[k]), s)
          << "parameter " << k << ": posterior mean " << mean << ", sd " << s << ", ML " << ml.estimates[k];
    }
  }
  std::printf("%d of %d posterior means within 2 posterior s.d. of the truth\n", covered, judged);
  EXPECT_GE(covered, 0.85 * judged) << covered << " of " << judged;
}

// The values of a trace file written one per line (the lines that hold one
// number only; the plot commands at its end hold none or several).
std::vector<double> TraceValues(const std::string& file) {
  std::vector<double> values;
  for (std::string line : SplitLines(ReadWholeFile(file))) {
    const auto bracket = line.find('[');
    if (bracket != std::string::npos) line = line.substr(bracket + 1);
    const std::vector<double> numbers = Numbers(line);
    if (numbers.size() == 1 && line.find_first_of("=(") == std::string::npos) values.push_back(numbers[0]);
  }
  return values;
}

// Panels whose actors' out-degree weights spread around their mean with a
// known variance: the central 95 % of the posterior draws of that variance
// (one per phase-3 iteration of the sampler, from its trace file) holds the
// true value, and says something: its ends lie within a factor 20 (a
// sampler whose variance collapses to 0, or wanders off to large values,
// fails that). Each panel's interval holds the truth with probability 0.95
// when the sampler is sound, so at least 4 of 6 panels must (fewer happens
// with probability 0.002).
TEST(BayesianEstimationOfPanels, PosteriorOfTheRandomCoefficientsVarianceCoversTheTruth) {
  constexpr int kActors = 25;
  constexpr double kVariance = 1.0;
  constexpr int kPhase3 = 100;
  constexpr int kPanels = 6;
  const TrueModel model{6.0, -1.2, 1.5};
  int covered = 0;
  for (int r = 0; r < kPanels; ++r) {
    SCOPED_TRACE("panel " + std::to_string(r));
    std::mt19937 rng(4300 + r);
    std::normal_distribution<double> normal(0.0, std::sqrt(kVariance));
    std::vector<double> offsets(kActors + 1, 0.0);
    for (int i = 1; i <= kActors; ++i) offsets[i] = normal(rng);
    TempDir dir;
    WriteBayesianPanel(model, offsets, kActors, rng, true, kPhase3, 977 + r);
    const EstimationJobResult result = EstimateOnce("panel");
    const std::string out = ReadWholeFile("panel.out");
    ASSERT_EQ(result.end, RunEnd::kRegular) << out;
    EXPECT_TRUE(Contains(out, "Covariance matrix of actor-dependent random effects:"));
    std::vector<double> draws = TraceValues("panelCovRE.m");
    ASSERT_EQ(draws.size(), static_cast<std::size_t>(kPhase3));
    std::sort(draws.begin(), draws.end());
    const double lower = draws[static_cast<std::size_t>(0.025 * kPhase3)];
    const double upper = draws[static_cast<std::size_t>(0.975 * kPhase3) - 1];
    std::printf("panel %d: variance of the out-degree coefficients %.3f, central 95 %% of the posterior [%.3f, %.3f]\n",
                r, kVariance, lower, upper);
    if (lower < kVariance && kVariance < upper && upper < 20 * lower) ++covered;
  }
  std::printf("%d of %d intervals hold the true variance\n", covered, kPanels);
  EXPECT_GE(covered, 4);
}

}  // namespace
}  // namespace malvexa::testing
