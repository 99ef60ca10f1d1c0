#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lib/project/parameter_tables.h"
#include "platform/format.h"
#include "programs/estimation/estimation_driver.h"
#include "programs/estimation/tests/estimation_test_support.h"

namespace malvexa {
namespace {

using platform::FixedText;
using testing::AttachedProject;
using testing::Contains;
using testing::CountOf;
using testing::EditProject;
using testing::InitialiseExample;
using testing::InitialiseSingleWaveSampson;
using testing::CopyExample;
using testing::ReadWholeFile;
using testing::WriteWholeFile;
using testing::SplitLines;
using testing::SteeredStatistics;

struct Outcome {
  RunEnd end = RunEnd::kError;
  bool error = true;
  TPVector estimates;
  TPVector standardErrors;
  TPVector tRatios;
  int p = 0;
  bool conditional = false;
  int conditioningNetwork = 0;
  bool rateIncluded = false;
  std::string out;
  std::string log;
};

// One driver run on an attached project, the report files closed after.
Outcome RunDriver(const std::string& name, StatisticSource* source = nullptr) {
  Outcome o;
  {
    AttachedProject project(name);
    NoEstimationWindow window;
    o.end = RunEstimation(*project.spec, o.error, o.estimates, o.standardErrors, o.tRatios, project.out,
                          project.log, window, source);
    o.p = project.spec->ParameterCount;
    o.conditional = project.spec->Cconditional;
    o.conditioningNetwork = project.spec->ConditioningNetworkVariable;
    o.rateIncluded = project.spec->RateIncluded[1];
  }
  o.out = ReadWholeFile(name + ".out");
  o.log = ReadWholeFile(name + ".log");
  return o;
}

// Coleman's friendship network, default model, short phases, fixed seed.
void PrepareColeman(int phase3, bool conditional = true) {
  InitialiseExample("coleman");
  EditProject("coleman", [&](ModelSpecification& spec) {
    spec.Cconditional = conditional;
    spec.Phase3Iterations = phase3;
    spec.Subphases = 2;
    spec.RandomSeed = 4711;
  });
}

// The value (9:4) after the label of a report line that starts with `label`.
double ReportValue(const std::string& text, const std::string& label) {
  for (const std::string& line : SplitLines(text)) {
    if (line.rfind(label, 0) == 0) return std::stod(line.substr(label.size(), 9));
  }
  ADD_FAILURE() << "no line " << label;
  return 0;
}

class DriverRunTest : public testing::EstimationTest {};

TEST_F(DriverRunTest, RegularEndRewritesTheModelDefinitionWithTheEstimates) {
  PrepareColeman(100);
  const Outcome o = RunDriver("coleman");
  ASSERT_EQ(o.end, RunEnd::kRegular) << o.out;
  EXPECT_FALSE(o.error);
  EXPECT_TRUE(Contains(o.out, "Regular end of estimation algorithm.")) << o.out;
  EXPECT_TRUE(Contains(o.log, "Normal end of the estimation algorithm."));
  EXPECT_TRUE(Contains(o.out, "Estimates and standard errors "));
  EXPECT_TRUE(Contains(o.log, "Covariance matrix of X (correlations below diagonal): "));
  ASSERT_GE(o.p, 1);
  for (int i = 1; i <= o.p; ++i) {
    EXPECT_NE(o.estimates[i], 999.0);
    EXPECT_GT(o.standardErrors[i], 0.0);
    EXPECT_LT(o.standardErrors[i], 99999.0);
    EXPECT_LT(std::fabs(o.tRatios[i]), 99.0);
  }
  EXPECT_EQ(o.estimates[o.p + 1], 999.0);

  // The algorithm log was rewritten and ends with the run's message.
  const std::vector<std::string> chk = SplitLines(ReadWholeFile("coleman.chk"));
  ASSERT_FALSE(chk.empty());
  EXPECT_EQ(chk.front(), "This file serves to check what happens within the");
  EXPECT_EQ(chk.back(), "Regular end of estimation algorithm.");

  // The definition read back holds the estimates as starting values, and the
  // conditioning rate the logarithm of its estimated rate.
  AttachedProject again("coleman");
  TPVector starts;
  GetParameterValues(*again.spec, starts);
  EXPECT_TRUE(again.spec->Cconditional);
  for (int i = 1; i <= o.p; ++i) {
    EXPECT_NEAR(starts[i], o.estimates[i], 1e-4) << again.spec->ParameterNames[i];
  }
  EXPECT_NEAR(again.spec->RateValues[1], ReportValue(o.out, " 0. Rate parameter                                    "),
              1e-4);
}

// Unconditional: a simulation cut short by the stop then still counts as
// feasible, and the stop is seen at the next poll.
TEST_F(DriverRunTest, UserStopLeavesTheModelDefinitionUnchanged) {
  PrepareColeman(20, false);
  const std::string before = ReadWholeFile("coleman.MO");
  SteeredStatistics source;
  source.stop_after = 5;
  const Outcome o = RunDriver("coleman", &source);
  EXPECT_EQ(o.end, RunEnd::kNonStandard);
  EXPECT_EQ(ReadWholeFile("coleman.MO"), before);
  EXPECT_EQ(CountOf(o.out, "Non-standard end of the estimation algorithm : "), 1u) << o.out;
  EXPECT_EQ(CountOf(o.log, "Non-standard end of the estimation algorithm : "), 1u);
  EXPECT_TRUE(Contains(o.out, "Final parameter estimates:"));
  EXPECT_TRUE(Contains(o.out, "These are not passed on to the TAVRO session."));
  EXPECT_FALSE(Contains(o.out, "Estimates and standard errors "));
  for (int i = 1; i <= pmax; ++i) {
    EXPECT_EQ(o.estimates[i], 999.0);
    EXPECT_EQ(o.standardErrors[i], 99999.0);
  }
  const std::vector<std::string> chk = SplitLines(ReadWholeFile("coleman.chk"));
  ASSERT_FALSE(chk.empty());
  EXPECT_EQ(chk.back(), "User stop of estimation process.");
}

TEST_F(DriverRunTest, InfeasibleFirstPassRunsAPreliminaryPassAndSwitchesBack) {
  PrepareColeman(20);
  SteeredStatistics source;
  source.first_infeasible = true;
  const Outcome o = RunDriver("coleman", &source);
  ASSERT_EQ(o.end, RunEnd::kRegular) << o.out;
  const std::string chk = ReadWholeFile("coleman.chk");
  for (const std::string* text : {&o.out, &o.log, &chk}) {
    EXPECT_EQ(CountOf(*text, "Temporarily switch to unconditional simulations."), 1u);
    EXPECT_EQ(CountOf(*text, "Switch back to conditional simulations. "), 1u);
  }
  EXPECT_LT(o.out.find("Temporarily switch"), o.out.find("Switch back"));
  // The final pass is conditional again, with the parameters of the model.
  EXPECT_TRUE(Contains(o.out, " 0. Rate parameter   "));
  AttachedProject again("coleman");
  EXPECT_TRUE(again.spec->Cconditional);
  EXPECT_EQ(again.spec->ConditioningNetworkVariable, 1);
  EXPECT_FALSE(again.spec->RateFixed[1]);
}

// A stop inside the preliminary pass: a non-standard end, with the
// conditioning of the record put back and the definition not rewritten.
TEST_F(DriverRunTest, StopInThePreliminaryPassRestoresTheConditioning) {
  PrepareColeman(20);
  const std::string before = ReadWholeFile("coleman.MO");
  SteeredStatistics source;
  source.first_infeasible = true;
  source.stop_pass = 2;
  source.stop_after = 4;
  const Outcome o = RunDriver("coleman", &source);
  EXPECT_EQ(o.end, RunEnd::kNonStandard);
  EXPECT_EQ(CountOf(o.out, "Temporarily switch to unconditional simulations."), 1u);
  EXPECT_FALSE(Contains(o.out, "Switch back to conditional simulations. "));
  EXPECT_EQ(CountOf(o.out, "Non-standard end of the estimation algorithm : "), 1u);
  EXPECT_FALSE(Contains(o.out, "Estimates and standard errors "));
  EXPECT_EQ(ReadWholeFile("coleman.MO"), before);
  EXPECT_TRUE(o.conditional);
  EXPECT_EQ(o.conditioningNetwork, 1);
  EXPECT_FALSE(o.rateIncluded);
  for (int i = 1; i <= pmax; ++i) EXPECT_EQ(o.estimates[i], 999.0);
}

// One observation: the pseudo-likelihood estimates come first, and the
// stochastic approximation starts from the values before them.
TEST_F(DriverRunTest, OneObservationStartsWithThePseudoLikelihoodEstimates) {
  InitialiseSingleWaveSampson();
  EditProject("single", [](ModelSpecification& spec) {
    spec.ObjectiveIncluded.fill(false);
    spec.ObjectiveIncluded[1] = true;
    spec.ObjectiveIncluded[2] = true;
    spec.ObjectiveValues[1] = -1.0;
    spec.ObjectiveValues[2] = 0.5;
    spec.Cconditional = false;
    spec.InitialGain = 0.001;
    spec.Phase3Iterations = 20;
    spec.Subphases = 1;
    spec.RandomSeed = 17;
  });
  const Outcome o = RunDriver("single");
  // A run this short may end before its estimates converge: the pre-step is
  // what is tested here.
  ASSERT_NE(o.end, RunEnd::kError) << o.out;
  const std::size_t pseudo = o.out.find("Maximum Pseudolikelihood estimates ");
  const std::size_t results = o.out.find("Estimation results.");
  ASSERT_NE(pseudo, std::string::npos);
  ASSERT_NE(results, std::string::npos);
  EXPECT_LT(pseudo, results);
  // The report of the pre-step has its own covariance matrix and no
  // iteration count.
  const std::string pre = o.out.substr(pseudo, results - pseudo);
  EXPECT_TRUE(Contains(pre, "Covariance matrix\r\n"));
  EXPECT_FALSE(Contains(pre, " iteration steps."));
  EXPECT_FALSE(Contains(pre, "Derivative matrix"));
  EXPECT_NE(o.out.find(" iteration steps.", results), std::string::npos);
  const std::string chk = ReadWholeFile("single.chk");
  EXPECT_TRUE(Contains(chk, "Initial pseudodeviance = "));
  EXPECT_TRUE(Contains(chk, "End Quasi-Newton Raphson step, deviance = "));
  // The first pass starts from the values of the definition, not from the
  // pseudo-likelihood estimates.
  const std::vector<std::string> lines = SplitLines(chk);
  const auto current = std::find(lines.begin(), lines.end(), "Current parameter values: ");
  ASSERT_NE(current, lines.end());
  EXPECT_EQ(*(current + 1), " -1.000000   0.500000 ");
}

}  // namespace
}  // namespace malvexa

namespace malvexa {
namespace {

// Maximum likelihood on the model core's chains: the samplers' set-up of the
// run (scheme, trace files) and its end (step counts, the Matlab note)
// around an ordinary estimation.
TEST_F(DriverRunTest, MaximumLikelihoodRunSetsUpAndClosesTheTraceFiles) {
  InitialiseExample("coleman");
  EditProject("coleman", [](ModelSpecification& spec) {
    spec.Cconditional = false;
    spec.Maxlike = true;
    // Phase 3 only, on short chains: the run, not the estimates, is tested.
    spec.Phase3Iterations = 10;
    spec.Subphases = 0;
    spec.MultiplicationFactor = 0.2;
    spec.RandomSeed = 4711;
  });
  const Outcome o = RunDriver("coleman");
  ASSERT_EQ(o.end, RunEnd::kRegular) << o.out;
  EXPECT_TRUE(Contains(o.out, "Estimation method: Maximum Likelihood."));
  EXPECT_TRUE(Contains(o.out, "Autocorrelations during phase 3 : "));
  EXPECT_FALSE(Contains(o.out, "Posterior moment I of theta:"));
  EXPECT_TRUE(Contains(o.log, "colemanTheta.m   trace plot: estimates of fixed effects (parameter coordinates)"));
  EXPECT_FALSE(Contains(o.log, "Alternative estimates of the Monte Carlo s.e."));
  for (const char* file : {"colemanTheta.m", "ARPATH.m"}) {
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    // Completed with its plot commands when the algorithm ended.
    EXPECT_TRUE(Contains(ReadWholeFile(file), "]")) << file;
  }
  EXPECT_FALSE(std::filesystem::exists("ARTheta.m"));
  EXPECT_FALSE(std::filesystem::exists("batchmeans_MI_theta.m"));
  for (int i = 1; i <= o.p; ++i) EXPECT_LT(o.standardErrors[i], 99999.0) << i;
}

// Sampson's three waves with the extended output. The standard model
// collects the entropies of its network choices in phase 3: each time class
// gives 1 - the mean scaled entropy, strictly between 0 and 1 (a choice is
// neither certain nor left wholly to chance), in both periods, and the
// average is the classes' mean weighted by their counts. The 2-step model
// collects none, and the report says so instead of giving figures.
TEST_F(DriverRunTest, ExtendedOutputReportsTheExplainedVariationOfPhase3) {
  struct Case {
    const char* name;
    int modelType;
    bool conditional;
    bool collected;
  };
  const Case cases[] = {{"standard model, conditional", 1, true, true},
                        {"standard model, unconditional", 1, false, true},
                        {"2-step model", 2, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InitialiseExample("sampson");
    EditProject("sampson", [&](ModelSpecification& spec) {
      spec.OutputType = 2;
      spec.Cconditional = c.conditional;
      spec.ModelType = c.modelType;
      spec.StaySameType = 2;
      spec.Phase3Iterations = 50;
      spec.Subphases = 2;
      spec.RandomSeed = 4711;
    });
    const Outcome o = RunDriver("sampson");
    ASSERT_EQ(o.end, RunEnd::kRegular) << o.out;
    const std::vector<std::string> lines = SplitLines(o.out);
    const auto title = std::find(lines.begin(), lines.end(), "Explained variation");
    ASSERT_NE(title, lines.end()) << o.out;
    const auto none = std::find(title, lines.end(),
                                "No step entropies were collected in phase 3: the explained variation is not available.");
    if (!c.collected) {
      EXPECT_NE(none, lines.end()) << o.out;
      EXPECT_FALSE(Contains(o.out, "Average of 1.0 - entropy")) << o.out;
      continue;
    }
    EXPECT_EQ(none, lines.end());
    const auto columns =
        std::find(title, lines.end(), "Columns give times, number of used simulated values, and 1.0 - scaled entropies.");
    ASSERT_NE(columns, lines.end()) << o.out;
    double weighted = 0;
    long total = 0;
    double lowest = 1;
    double highest = 0;
    bool firstPeriod = false;
    bool secondPeriod = false;
    auto row = columns + 2;
    for (; row != lines.end() && !row->empty(); ++row) {
      ASSERT_EQ(row->size(), 27u) << *row;
      const double time = std::stod(row->substr(0, 8));
      const long count = std::stol(row->substr(9, 8));
      const double value = std::stod(row->substr(19, 8));
      EXPECT_GE(time, 0.0);
      EXPECT_LE(time, 2.0);
      EXPECT_GT(count, 0);
      EXPECT_GT(value, 0.0) << *row;
      EXPECT_LT(value, 1.0) << *row;
      (time < 1.0 ? firstPeriod : secondPeriod) = true;
      weighted += value * static_cast<double>(count);
      total += count;
      lowest = std::min(lowest, value);
      highest = std::max(highest, value);
    }
    EXPECT_TRUE(firstPeriod && secondPeriod) << o.out;
    EXPECT_GT(highest - lowest, 0.01) << o.out;
    ASSERT_GT(total, 0);
    ASSERT_LT(row + 1, lines.end());
    const std::string label = "Average of 1.0 - entropy = ";
    ASSERT_EQ((row + 1)->rfind(label, 0), 0u) << *(row + 1);
    EXPECT_NEAR(std::stod((row + 1)->substr(label.size())), weighted / static_cast<double>(total), 1e-4);
    EXPECT_TRUE(Contains(o.log, "Picture of entropies in Latex format:"));
  }
}

}  // namespace
}  // namespace malvexa

namespace malvexa {
namespace {

// The data rows of a Matlab trace "x = [ ...": the numbers of each line from
// the opening up to the closing text.
std::vector<std::vector<double>> TraceRows(const std::string& text) {
  std::vector<std::vector<double>> rows;
  const std::size_t open = text.find('[');
  if (open == std::string::npos) return rows;
  for (const std::string& line : SplitLines(text.substr(open + 1))) {
    if (line.rfind("]", 0) == 0 || line.rfind("title(", 0) == 0) break;
    std::istringstream words(line);
    std::vector<double> row;
    for (double v; words >> v;) row.push_back(v);
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

// Maximum likelihood writes a row of the parameter trace for every phase-2
// and phase-3 evaluation (in phase 3 the estimates themselves) and a row of
// the path acceptance for every evaluation.
TEST_F(DriverRunTest, MaximumLikelihoodRunWritesItsTraceLines) {
  InitialiseExample("sampson");
  EditProject("sampson", [](ModelSpecification& spec) {
    spec.Cconditional = false;
    spec.Maxlike = true;
    spec.Phase3Iterations = 10;
    spec.Subphases = 1;
    spec.MultiplicationFactor = 0.2;
    spec.RandomSeed = 4712;
  });
  const Outcome o = RunDriver("sampson");
  // So short a run ends before its estimates converge; what it writes to the
  // trace files is tested here.
  ASSERT_NE(o.end, RunEnd::kError) << o.out;
  const auto theta = TraceRows(ReadWholeFile("sampsonTheta.m"));
  const auto paths = TraceRows(ReadWholeFile("ARPATH.m"));
  // Phase 2 has at least one evaluation before the ten of phase 3.
  ASSERT_GT(theta.size(), 10u);
  for (const auto& row : theta) ASSERT_EQ(row.size(), static_cast<std::size_t>(o.p));
  for (std::size_t r = theta.size() - 10; r < theta.size(); ++r) {
    for (int i = 1; i <= o.p; ++i) EXPECT_NEAR(theta[r][i - 1], o.estimates[i], 1e-9) << r << " " << i;
  }
  // Phase 2 moves the parameters.
  EXPECT_NE(theta.front(), theta.back());
  // Phase 1 evaluates too.
  ASSERT_GT(paths.size(), theta.size());
  double sum = 0;
  for (const auto& row : paths) {
    ASSERT_EQ(row.size(), 1u);
    EXPECT_GE(row[0], 0.0);
    EXPECT_LE(row[0], 1.0);
    sum += row[0];
  }
  EXPECT_GT(sum, 0.0);
}

// Records the parameters of the first evaluation and stops the run there.
class FirstEvaluation : public SteeredStatistics {
 public:
  TPVector first;
  bool seen = false;
  void Evaluate(EstimationRun& run, int pp, const TPVector& theta, bool derivativeRequest, int32_t& seed,
                TPVector& statistics, std::vector<double>& md, TPMatrix& derivIter, bool phase3, bool& ok, bool& error,
                std::string& message) override {
    if (!seen) first = theta;
    seen = true;
    SteeredStatistics::Evaluate(run, pp, theta, derivativeRequest, seed, statistics, md, derivIter, phase3, ok, error,
                                message);
  }
};

// A basic rate far above what the observed changes suggest is no start
// value: the run starts from the rate they suggest (as it does from a rate
// below it) and says so in the report and on standard error; a rate within
// the bound is kept.
TEST_F(DriverRunTest, ABasicRateStartBeyondUseIsReplacedWithAWarning) {
  const auto firstRate = [](double logRate, std::string& out) {
    PrepareColeman(20, false);
    EditProject("coleman", [&](ModelSpecification& spec) { spec.RateValues[1] = logRate; });
    Estimation.Notices.clear();
    FirstEvaluation source;
    source.stop_after = 1;
    const Outcome o = RunDriver("coleman", &source);
    out = o.out;
    EXPECT_TRUE(source.seen);
    return source.first[1];
  };
  std::string out;
  const double standard = firstRate(-5.0, out);
  EXPECT_FALSE(Contains(out, "W A R N I N G: the start value"));
  EXPECT_TRUE(Estimation.Notices.size() <= 1u);  // the stop's own

  const double kept = firstRate(standard + std::log(50.0), out);
  EXPECT_NEAR(kept, standard + std::log(50.0), 1e-5);
  EXPECT_FALSE(Contains(out, "W A R N I N G: the start value"));

  const double replaced = firstRate(std::log(2.3e11), out);
  EXPECT_NEAR(replaced, standard, 1e-5);
  EXPECT_TRUE(Contains(out, "W A R N I N G: the start value 2300000000"));
  EXPECT_TRUE(Contains(out, " of the network rate of period 1 lies more than 100 times above the rate that the "
                            "observed changes suggest; the estimation starts from " +
                                FixedText(std::exp(standard), 0, 4) + " instead."))
      << out;
  bool said = false;
  for (const std::string& notice : Estimation.Notices) said = said || Contains(notice, "start value 2300000000");
  EXPECT_TRUE(said);
}

// Coleman's friendship made undirected (a tie where either named the
// other), with a pairwise model type; returns the rate that the observed
// changes ask for: each unordered pair has 2 rate^2 opportunities in the
// period and changes at most once in one, so the share of changed pairs f
// asks for sqrt(f / 2) (and 0.0001 more, as every suggested rate has).
double PrepareSymmetricColeman(int modelType, bool conditional) {
  testing::CopyExample("coleman");
  std::vector<std::vector<int>> waves[2];
  for (int w = 0; w < 2; ++w) {
    const std::string name = "coleman" + std::to_string(w + 1) + ".dat";
    std::istringstream in(ReadWholeFile(name));
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream values(line);
      std::vector<int> row;
      int value = 0;
      while (values >> value) row.push_back(value);
      if (!row.empty()) waves[w].push_back(row);
    }
    const std::size_t n = waves[w].size();
    std::ostringstream out;
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < n; ++j) {
        const bool tie = i != j && (waves[w][i][j] == 1 || waves[w][j][i] == 1);
        waves[w][i][j] = tie ? 1 : 0;
        out << (tie ? 1 : 0) << (j + 1 < n ? " " : "\n");
      }
    }
    WriteWholeFile(name, out.str());
  }
  for (std::size_t i = 0; i < waves[0].size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) waves[0][i][j] = waves[0][j][i];
  }
  testing::ResetProgramState();
  testing::RunTavro01("coleman");
  EditProject("coleman", [&](ModelSpecification& spec) {
    spec.Cconditional = conditional;
    spec.ModelType = modelType;
    spec.StaySameType = 2;
    spec.Phase3Iterations = 20;
    spec.Subphases = 1;
    spec.RandomSeed = 4711;
  });
  const std::size_t n = waves[0].size();
  double changed = 0;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) changed += waves[0][i][j] != waves[1][i][j];
  }
  return std::sqrt(changed / (n * (n - 1) / 2.0) / 2) + 0.0001;
}

// The pairwise models used to be given a suggested rate of sqrt(dist n) /
// pairs (0.0296 on this network, where the estimate is about 0.6), and
// tavro01's own start was called "more than 100 times above" it. The
// suggestion is now the rate that the observed changes ask for; a start far
// above it in opportunities is still replaced where the rate is estimated,
// and kept where the observed distance sets the rate (conditional).
TEST_F(DriverRunTest, ThePairwiseModelsGetTheRateTheirChangesAskFor) {
  for (const int type : {4, 5}) {
    SCOPED_TRACE(type);
    // Conditional, as tavro01 sets it: no warning.
    PrepareSymmetricColeman(type, true);
    Estimation.Notices.clear();
    {
      FirstEvaluation source;
      source.stop_after = 1;
      const Outcome o = RunDriver("coleman", &source);
      EXPECT_TRUE(Contains(o.out, "Model Type " + std::to_string(type) + ": Pairwise")) << o.out;
      EXPECT_FALSE(Contains(o.out, "W A R N I N G: the start value")) << o.out;
    }
    // Unconditional from a start below the suggestion: raised to it.
    const double suggested = PrepareSymmetricColeman(type, false);
    EditProject("coleman", [](ModelSpecification& spec) { spec.RateValues[1] = std::log(1e-4); });
    {
      FirstEvaluation source;
      source.stop_after = 1;
      const Outcome o = RunDriver("coleman", &source);
      ASSERT_TRUE(source.seen);
      EXPECT_NEAR(source.first[1], std::log(suggested), 1e-6) << o.out;
      EXPECT_FALSE(Contains(o.out, "W A R N I N G: the start value"));
    }
    // Unconditional from tavro01's start (a rate per actor of the
    // actor-oriented model, about 9): replaced, with the reason.
    PrepareSymmetricColeman(type, false);
    {
      FirstEvaluation source;
      source.stop_after = 1;
      const Outcome o = RunDriver("coleman", &source);
      EXPECT_NEAR(source.first[1], std::log(suggested), 1e-6);
      EXPECT_TRUE(Contains(o.out, "times above, in opportunities to change (the rate squared), the rate that the "
                                  "observed changes suggest"))
          << o.out;
    }
  }
}

// Adds an offset to the first statistic in phase 3, so that its t-ratio is
// far from 0 there.
class OffsetInPhase3 : public ModelCoreStatistics {
 public:
  double offset = 0;
  void Evaluate(EstimationRun& run, int pp, const TPVector& theta, bool derivativeRequest, int32_t& seed,
                TPVector& statistics, std::vector<double>& md, TPMatrix& derivIter, bool phase3, bool& ok, bool& error,
                std::string& message) override {
    ModelCoreStatistics::Evaluate(run, pp, theta, derivativeRequest, seed, statistics, md, derivIter, phase3, ok,
                                  error, message);
    if (phase3) statistics[1] += offset;
  }
};

// Estimates that did not converge are reported, said on standard error and
// not written to the model definition; the run ends non-standard.
TEST_F(DriverRunTest, EstimatesThatDidNotConvergeAreNotWrittenBack) {
  PrepareColeman(20, false);
  const std::string before = ReadWholeFile("coleman.MO");
  OffsetInPhase3 source;
  source.offset = 1000;
  const Outcome o = RunDriver("coleman", &source);
  EXPECT_EQ(o.end, RunEnd::kNonStandard);
  EXPECT_EQ(ReadWholeFile("coleman.MO"), before);
  EXPECT_TRUE(Contains(o.out, "Estimates and standard errors "));
  EXPECT_TRUE(Contains(o.out, "The estimates did not converge: the statistic of parameter 1 (")) << o.out;
  // The end line says what the exit code says, in the report and the logs.
  EXPECT_FALSE(Contains(o.out, "Regular end of estimation algorithm.")) << o.out;
  EXPECT_EQ(CountOf(o.out, "Non-standard end of estimation algorithm: the estimates did not converge."), 1u);
  EXPECT_FALSE(Contains(o.log, "Normal end of the estimation algorithm."));
  EXPECT_EQ(SplitLines(ReadWholeFile("coleman.chk")).back(),
            "Non-standard end of estimation algorithm: the estimates did not converge.");
  ASSERT_EQ(Estimation.Notices.size(), 1u);
  EXPECT_TRUE(Contains(Estimation.Notices[0], "coleman.MO is left as it was")) << Estimation.Notices[0];
}

// Scores of a linear model for maximum likelihood: the information is the
// identity times `information`, the root `root`; the first score is moved by
// `offset` in phase 3 after its first `unmoved` evaluations there.
class LinearScores : public StatisticSource {
 public:
  double information = 3;
  double root = 0.5;
  double offset = 0;
  int unmoved = 0;
  int phase3Evaluations = 0;
  int32_t NewSeed(EstimationRun&) override { return next_++ * 7919 + 13; }
  void Evaluate(EstimationRun&, int pp, const TPVector& theta, bool, int32_t& seed, TPVector& statistics,
                std::vector<double>&, TPMatrix& derivIter, bool phase3, bool& ok, bool& error,
                std::string&) override {
    std::mt19937 generator(static_cast<uint32_t>(seed));
    std::normal_distribution<double> normal(0.0, 1.0);
    for (int k = 1; k <= pp; ++k) {
      statistics[k] = -information * (theta[k] - root) + normal(generator);
      for (int l = 1; l <= pp; ++l) derivIter[k][l] = k == l ? information : 0.0;
    }
    if (phase3 && ++phase3Evaluations > unmoved) statistics[1] += offset;
    seed = static_cast<int32_t>(generator() & 0x7fffffffu);
    ok = true;
    error = false;
  }
  void EvaluatePair(EstimationRun&, int, const TPVector&, int32_t&, TPVector&, TPVector&, double&, bool& error,
                    std::string&) override {
    error = true;
  }

 private:
  int32_t next_ = 1;
};

// Scores that ran off: in phase 3 the first score no longer varies and
// stays far from 0, as when a rate has run off to where no chain responds
// to it (maximum likelihood on a signed network ended so: a log rate of
// -1567, "no variation in phase 3", exit 0 and the rate written back).
class StuckScores : public LinearScores {
 public:
  void Evaluate(EstimationRun& run, int pp, const TPVector& theta, bool derivativeRequest, int32_t& seed,
                TPVector& statistics, std::vector<double>& md, TPMatrix& derivIter, bool phase3, bool& ok,
                bool& error, std::string& message) override {
    LinearScores::Evaluate(run, pp, theta, derivativeRequest, seed, statistics, md, derivIter, phase3, ok, error,
                           message);
    if (phase3) statistics[1] = -6277;
  }
};

// A run whose statistic stayed away from its target without varying has
// not converged: its values are not written back, and it ends non-standard.
TEST_F(DriverRunTest, ARunThatRanOffIsNotWrittenBack) {
  InitialiseExample("sampson");
  EditProject("sampson", [](ModelSpecification& spec) {
    spec.Cconditional = false;
    spec.Maxlike = true;
    spec.Phase3Iterations = 50;
    spec.Subphases = 1;
    spec.RandomSeed = 4711;
  });
  const std::string before = ReadWholeFile("sampson.MO");
  Estimation.Notices.clear();
  StuckScores source;
  const Outcome o = RunDriver("sampson", &source);
  EXPECT_EQ(o.end, RunEnd::kNonStandard) << o.out;
  EXPECT_EQ(ReadWholeFile("sampson.MO"), before);
  EXPECT_FALSE(Contains(o.out, "Regular end of estimation algorithm."));
  EXPECT_TRUE(Contains(o.out, "The estimates did not converge: the statistic of parameter 1 (")) << o.out;
  EXPECT_TRUE(Contains(o.out, "did not vary in phase 3 and stayed 6277.000 from its target")) << o.out;
  ASSERT_FALSE(Estimation.Notices.empty());
  EXPECT_TRUE(Contains(Estimation.Notices.back(), "sampson.MO is left as it was")) << Estimation.Notices.back();
}

// Scores whose information in phase 3 couples parameters 2 and 3 by
// `coupling`: above the information itself the matrix is not positive
// definite, and its inverse has no variances to give.
class CoupledScores : public LinearScores {
 public:
  double coupling = 0;
  void Evaluate(EstimationRun& run, int pp, const TPVector& theta, bool derivativeRequest, int32_t& seed,
                TPVector& statistics, std::vector<double>& md, TPMatrix& derivIter, bool phase3, bool& ok,
                bool& error, std::string& message) override {
    LinearScores::Evaluate(run, pp, theta, derivativeRequest, seed, statistics, md, derivIter, phase3, ok, error,
                           message);
    if (!phase3 || pp < 3) return;
    derivIter[2][3] = derivIter[3][2] = coupling;
    statistics[2] -= coupling * (theta[3] - root);
    statistics[3] -= coupling * (theta[2] - root);
  }
};

// A maximum-likelihood run whose information is not positive definite has
// no standard errors: it ends non-standard and its values are not written
// back, as with any method (such a run used to end regularly, exit 0, with a
// rate without standard error written into the definition).
TEST_F(DriverRunTest, ARunWithoutStandardErrorsIsNotWrittenBack) {
  const struct {
    const char* name;
    double coupling;  // the information is 3 on the diagonal
    RunEnd end;
    bool written;
  } cases[] = {
      {"positive definite information", 1.5, RunEnd::kRegular, true},
      {"information not positive definite", 4.0, RunEnd::kNonStandard, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InitialiseExample("sampson");
    EditProject("sampson", [](ModelSpecification& spec) {
      spec.Cconditional = false;
      spec.Maxlike = true;
      spec.Phase3Iterations = 200;
      spec.Subphases = 2;
      spec.RandomSeed = 4711;
    });
    const std::string before = ReadWholeFile("sampson.MO");
    Estimation.Notices.clear();
    CoupledScores source;
    source.coupling = c.coupling;
    const Outcome o = RunDriver("sampson", &source);
    EXPECT_EQ(o.end, c.end) << o.out;
    EXPECT_EQ(ReadWholeFile("sampson.MO") != before, c.written);
    EXPECT_EQ(Contains(o.out, "Regular end of estimation algorithm."), c.written) << o.out;
    const std::string end = "Non-standard end of estimation algorithm: an estimated parameter has no standard error.";
    EXPECT_EQ(SplitLines(ReadWholeFile("sampson.chk")).back(),
              c.written ? "Regular end of estimation algorithm." : end);
    bool said = false;
    for (const std::string& notice : Estimation.Notices) {
      said = said || (Contains(notice, "has no standard error") && Contains(notice, "sampson.MO is left as it was"));
    }
    EXPECT_EQ(said, !c.written);
  }
}

// Maximum likelihood whose score t-ratio stays above 0.2 (and above 4 of
// its Monte Carlo standard deviations, 0.045 for these independent scores)
// at the estimates says that its convergence is doubtful, in the report and
// on standard error. The estimates take a step after 500 phase-3 iterations
// and phase 3 runs again at them: the scores are moved there.
TEST_F(DriverRunTest, MaximumLikelihoodSaysWhenAScoreTRatioIsLarge) {
  struct Case {
    const char* name;
    double offset;  // in standard deviations of the score
    bool doubtful;
  } cases[] = {{"converged", 0.0, false}, {"a third of a standard deviation off", 0.35, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InitialiseExample("sampson");
    EditProject("sampson", [](ModelSpecification& spec) {
      spec.Cconditional = false;
      spec.Maxlike = true;
      spec.Phase3Iterations = 500;
      spec.Subphases = 4;
      spec.RandomSeed = 4711;
    });
    Estimation.Notices.clear();
    LinearScores source;
    source.offset = c.offset;
    source.unmoved = 500;
    const Outcome o = RunDriver("sampson", &source);
    EXPECT_EQ(o.end, RunEnd::kRegular) << o.out;
    bool doubtful = false;
    for (const std::string& notice : Estimation.Notices) doubtful = doubtful || Contains(notice, "Convergence is doubtful");
    EXPECT_EQ(doubtful, c.doubtful) << (Estimation.Notices.empty() ? "" : Estimation.Notices.back());
    EXPECT_EQ(Contains(o.out, "Convergence is doubtful: the t-ratio of parameter 1 ("), c.doubtful) << o.out;
  }
}

}  // namespace
}  // namespace malvexa
