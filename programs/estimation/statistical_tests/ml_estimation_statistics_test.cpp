// Whole estimations by maximum likelihood judged statistically: on the real
// examples they end regularly, log the check of the first chain and the
// steps of the sampler, and agree with the method-of-moments estimates of the
// same model on the same two waves; on panels simulated here at known
// parameters by the actor-oriented process (written out in this file, apart
// from the model core) they recover the parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "programs/estimation/statistical_tests/estimation_support.h"

namespace malvexa::testing {
namespace {

constexpr int kRate = 1;

// The seconds of processor time that `work` takes.
template <typename Work>
double CpuSeconds(Work work) {
  const std::clock_t start = std::clock();
  work();
  return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

// Example `name` initialised on its first two waves only: the basic
// information file names two observations and loses the network block of
// every later one.
void InitialiseFirstTwoWaves(const std::string& name) {
  CopyExample(name);
  std::istringstream in(ReadWholeFile(name + ".IN"));
  std::string info;
  std::string line;
  int networkFiles = 0;
  bool skipping = false;
  while (std::getline(in, line)) {
    if (line.find("[observations]") != std::string::npos) line = "2     [observations]";
    if (line.find(".dat") != std::string::npos) skipping = ++networkFiles > 2;
    if (skipping) {
      // A skipped block ends with its empty line of missing codes.
      if (line.find_first_not_of(" \r") == std::string::npos) skipping = false;
      continue;
    }
    info += line + "\n";
  }
  ASSERT_GE(networkFiles, 2);
  WriteWholeFile(name + ".IN", info);
  ResetEstimationState();
  RunTavro01(name);
  ResetEstimationState();
}

// The rate line of a report's parameter table: the estimate, its standard
// error and the rate itself (rho), or NANs when there is none.
struct RateLine {
  double estimate = NAN;
  double standardError = NAN;
  double rho = NAN;
};

RateLine ReportedRate(const std::string& report) {
  RateLine rate;
  for (const std::string& line : SplitLines(report)) {
    const auto at = line.find("rho = ");
    if (line.rfind(" 1. ", 0) != 0 || at == std::string::npos) continue;
    // " 1. <label padded to 50> estimate  (s.e.)  rho = value"
    std::istringstream fields(line.substr(54));
    char bracket = 0;
    fields >> rate.estimate >> bracket >> rate.standardError;
    rate.rho = std::stod(line.substr(at + 6));
  }
  return rate;
}

// The two numbers of a step-count line of the algorithm log that ends with
// `ending`, or an empty vector when there is none.
std::vector<long> StepCounts(const std::string& log, const std::string& ending) {
  for (const std::string& line : SplitLines(log)) {
    if (line.size() < ending.size() || line.compare(line.size() - ending.size(), ending.size(), ending) != 0) {
      continue;
    }
    std::vector<long> counts;
    std::istringstream in(line);
    std::string word;
    while (in >> word) {
      if (word.find_first_not_of("0123456789") == std::string::npos) counts.push_back(std::stol(word));
    }
    return counts;
  }
  return {};
}

// The estimation settings of maximum likelihood are per example: the
// standard errors rest on the covariance of the chain's scores over phase 3,
// and Sampson, whose small distance gives few sampler steps per iteration,
// needs many more iterations than Coleman before that settles (with 100, Sampson's rate s.e. comes out about
// twice as large as with 1000 or more).
struct ExampleCase {
  const char* example;
  int subphases;
  int phase3Iterations;
  int momentSeed;
  int likelihoodSeed;
};

struct ExampleRun {
  EstimationJobResult result;
  std::string out;
  std::string log;
  double seconds = 0;
};

// One estimation of the rate, out-degree and reciprocity of the example's
// first two waves, by the unconditional method of moments or by maximum
// likelihood, in a directory of its own.
ExampleRun EstimateExample(const ExampleCase& c, bool maximumLikelihood) {
  ExampleRun run;
  TempDir dir;
  InitialiseFirstTwoWaves(c.example);
  EditProject(c.example, [&](ModelSpecification& spec) {
    spec.Cconditional = false;
    spec.Maxlike = maximumLikelihood;
    spec.RateIncluded[kRate] = true;
    if (maximumLikelihood) {
      spec.Subphases = c.subphases;
      spec.Phase3Iterations = c.phase3Iterations;
    }
    spec.RandomSeed = maximumLikelihood ? c.likelihoodSeed : c.momentSeed;
  });
  run.seconds = CpuSeconds([&] { run.result = RunTavro07(c.example); });
  run.out = ReadWholeFile(std::string(c.example) + ".out");
  run.log = ReadWholeFile(std::string(c.example) + ".log");
  return run;
}

// Maximum likelihood and the unconditional method of moments estimate the
// same parameters of the same model; both estimators are consistent, so on
// the same data they differ by less than two standard errors of their
// difference (taken as if the two were independent, which is conservative
// for estimators of the same data that are positively correlated).
TEST(MaximumLikelihoodOfExamples, EndsRegularlyAndAgreesWithMomentEstimates) {
  const ExampleCase cases[] = {{"sampson", 2, 1000, 3301, 3302}, {"coleman", 2, 100, 3303, 3304}};
  for (const ExampleCase& c : cases) {
    SCOPED_TRACE(c.example);
    const ExampleRun moments = EstimateExample(c, false);
    const ExampleRun likelihood = EstimateExample(c, true);
    std::printf("%s: method of moments %.1f s, maximum likelihood %.1f s CPU\n", c.example, moments.seconds,
                likelihood.seconds);
    ASSERT_EQ(moments.result.end, RunEnd::kRegular) << moments.out;
    ASSERT_EQ(likelihood.result.end, RunEnd::kRegular) << likelihood.out;
    EXPECT_TRUE(Contains(likelihood.out, "Regular end of estimation algorithm."));
    EXPECT_TRUE(Contains(likelihood.log, "Consistency check OK.")) << likelihood.log;

    // Each kind of step of the sampler is counted, accepted and refused;
    // a sampler that never moved the chain accepted no insert or cancel.
    for (const char* ending : {" refused inserts.", " refused cancels.", " refused swaps."}) {
      const std::vector<long> counts = StepCounts(likelihood.log, ending);
      ASSERT_EQ(counts.size(), 2u) << "no line ending with \"" << ending << "\"";
      std::printf("  %10ld accepted, %10ld%s\n", counts[0], counts[1], ending);
    }
    EXPECT_GT(StepCounts(likelihood.log, " refused inserts.")[0], 0);
    EXPECT_GT(StepCounts(likelihood.log, " refused cancels.")[0], 0);
    for (const char* kind : {" inserts without change; ", " cancels without change; "}) {
      bool found = false;
      for (const std::string& line : SplitLines(likelihood.log)) {
        found = found || (Contains(line, kind) && line.size() >= 9 &&
                          line.compare(line.size() - 9, 9, " refused.") == 0);
      }
      EXPECT_TRUE(found) << "no line \"..." << kind << "... refused.\"";
    }

    // Both reports give the rate on the log scale: the rate itself is the
    // exponential of the estimate that the job returns.
    for (const ExampleRun* run : {&moments, &likelihood}) {
      const RateLine rate = ReportedRate(run->out);
      ASSERT_TRUE(std::isfinite(rate.estimate) && std::isfinite(rate.rho)) << run->out;
      EXPECT_NEAR(rate.estimate, run->result.estimates[kRate], 1e-4);
      EXPECT_NEAR(rate.rho, std::exp(run->result.estimates[kRate]), 1e-4 * rate.rho + 1e-4);
    }

    const char* names[] = {"", "log rate", "out-degree", "reciprocity"};
    for (int k = 1; k <= 3; ++k) {
      const double ml = likelihood.result.estimates[k];
      const double mom = moments.result.estimates[k];
      const double seMl = likelihood.result.standardErrors[k];
      const double seMom = moments.result.standardErrors[k];
      std::printf("  %-12s ML %8.4f (%.4f)   MoM %8.4f (%.4f)\n", names[k], ml, seMl, mom, seMom);
      ASSERT_TRUE(std::isfinite(seMl) && seMl > 0 && seMl < 100) << names[k];
      ASSERT_TRUE(std::isfinite(seMom) && seMom > 0 && seMom < 100) << names[k];
      EXPECT_LT(std::fabs(ml - mom), 2 * std::sqrt(seMl * seMl + seMom * seMom))
          << names[k] << ": ML " << ml << " (" << seMl << "), MoM " << mom << " (" << seMom << ")";
    }
  }
}


// The seed of the model definition fixes a run of maximum likelihood: the
// same seed repeats the report, another seed gives another run of the
// stochastic approximation and so other estimates.
TEST(MaximumLikelihoodOfExamples, SeedFixesTheRun) {
  std::string reports[3];
  EstimationJobResult results[3];
  const int seeds[3] = {5501, 5501, 5502};
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE("seed " + std::to_string(seeds[run]));
    TempDir dir;
    InitialiseFirstTwoWaves("sampson");
    EditProject("sampson", [&](ModelSpecification& spec) {
      spec.Cconditional = false;
      spec.Maxlike = true;
      spec.Subphases = 1;
      spec.Phase3Iterations = 50;
      spec.RandomSeed = seeds[run];
    });
    results[run] = RunTavro07("sampson");
    ASSERT_EQ(results[run].end, RunEnd::kRegular);
    reports[run] = WithoutDates(ReadWholeFile("sampson.out"));
  }
  EXPECT_EQ(reports[0], reports[1]);
  bool anyDifferent = false;
  for (int k = 1; k <= 3; ++k) anyDifferent = anyDifferent || results[0].estimates[k] != results[2].estimates[k];
  EXPECT_TRUE(anyDifferent) << "seeds " << seeds[0] << " and " << seeds[2] << " give the same estimates "
                            << results[0].estimates[1] << ", " << results[0].estimates[2] << ", "
                            << results[0].estimates[3];
}

// The true parameters of a simulated panel: log rate, out-degree and
// reciprocity.
struct TrueModel {
  double logRate;
  double outdegree;
  double reciprocity;
};

// A directed network of n actors, tie (i, j) at [i * n + j], actors 0..n-1.
struct Network {
  explicit Network(int actors) : n(actors), tie(static_cast<std::size_t>(actors) * actors, 0) {}
  int& at(int i, int j) { return tie[static_cast<std::size_t>(i) * n + j]; }
  int n;
  std::vector<int> tie;
};

// One period of length 1 of the actor-oriented model from x: opportunities
// at total rate n times the rate, each for an actor drawn uniformly, who
// toggles one outgoing tie (i, h) or changes nothing with probabilities
// proportional to exp(gain); the gain of a toggle is its change in the
// out-degree and reciprocity statistics weighted by the parameters, that of
// no change 0.
void SimulatePeriod(const TrueModel& model, Network& x, std::mt19937& rng) {
  const int n = x.n;
  std::exponential_distribution<double> wait(n * std::exp(model.logRate));
  std::uniform_int_distribution<int> actor(0, n - 1);
  std::uniform_real_distribution<double> uniform(0, 1);
  std::vector<double> weight(n);
  for (double t = wait(rng); t < 1.0; t += wait(rng)) {
    const int i = actor(rng);
    double total = 0;
    for (int h = 0; h < n; ++h) {
      double gain = 0;
      if (h != i) gain = (x.at(i, h) ? -1.0 : 1.0) * (model.outdegree + model.reciprocity * x.at(h, i));
      weight[h] = std::exp(gain);
      total += weight[h];
    }
    double u = uniform(rng) * total;
    int chosen = i;
    for (int h = 0; h < n; ++h) {
      u -= weight[h];
      if (u < 0) {
        chosen = h;
        break;
      }
    }
    if (chosen != i) x.at(i, chosen) = 1 - x.at(i, chosen);
  }
}

void WriteNetwork(Network& x, const std::string& file) {
  std::ofstream out(file);
  for (int i = 0; i < x.n; ++i) {
    for (int j = 0; j < x.n; ++j) out << (j > 0 ? " " : "") << x.at(i, j);
    out << "\n";
  }
}

// A raw project `name` of the two networks (files <name>1.dat and
// <name>2.dat, a tie coded 1), initialised by tavro01.
void ProjectOfPanel(const std::string& name, Network& first, Network& second) {
  WriteNetwork(first, name + "1.dat");
  WriteNetwork(second, name + "2.dat");
  std::ofstream info(name + ".IN");
  info << "@1 [General information]\n"
       << "2     [observations]\n"
       << first.n << "    [actors]\n"
       << "1     [dependent network variables]\n"
       << "0     [dependent actor variables]\n"
       << "0     [files with constant actor covariates]\n"
       << "0     [exogenous changing actor covariates]\n"
       << "0     [constant dyadic covariates]\n"
       << "0     [exogenous changing dyadic covariates]\n"
       << "0     [composition change: none]\n"
       << "@2 [Network files: per observation the file name, the codes of a tie, the codes of a missing value "
          "(none here); then the name of the network]\n"
       << name << "1.dat\n1     [tie]\n\n"
       << name << "2.dat\n1     [tie]\n\n"
       << "simulated\n";
  info.close();
  ResetEstimationState();
  RunTavro01(name);
  ResetEstimationState();
}

// Known parameters recovered by maximum likelihood: each replicate is a
// panel of 22 actors simulated here, its first wave the state after a
// burn-in of the process from a random network, estimated as a project of
// its own.
TEST(MaximumLikelihoodOfSimulatedPanels, RecoversKnownParameters) {
  constexpr int kActors = 22;
  constexpr int kReplicates = 12;
  constexpr int p = 3;
  const TrueModel model{std::log(3.0), -1.5, 1.5};
  const double truth[p + 1] = {0, model.logRate, model.outdegree, model.reciprocity};
  std::mt19937 rng(20261213);
  std::uniform_real_distribution<double> uniform(0, 1);
  std::vector<std::vector<double>> estimates(p + 1);
  int covered = 0;
  int estimated = 0;
  double seconds = 0;
  for (int r = 1; r <= kReplicates; ++r) {
    SCOPED_TRACE("replicate " + std::to_string(r));
    Network first(kActors);
    for (int i = 0; i < kActors; ++i) {
      for (int j = 0; j < kActors; ++j) first.at(i, j) = i != j && uniform(rng) < 0.2;
    }
    for (int period = 0; period < 5; ++period) SimulatePeriod(model, first, rng);
    Network second = first;
    SimulatePeriod(model, second, rng);

    TempDir dir;
    ProjectOfPanel("panel", first, second);
    EditProject("panel", [&](ModelSpecification& spec) {
      spec.Cconditional = false;
      spec.Maxlike = true;
      spec.RateIncluded[kRate] = true;
      spec.Subphases = 2;
      spec.Phase3Iterations = 1000;
      spec.RandomSeed = 700 + r;
    });
    EstimationJobResult result;
    seconds += CpuSeconds([&] { result = RunTavro07("panel"); });
    ASSERT_EQ(result.end, RunEnd::kRegular) << ReadWholeFile("panel.out");
    std::printf("replicate %2d:", r);
    for (int k = 1; k <= p; ++k) {
      const double se = result.standardErrors[k];
      std::printf("  %8.4f (%.4f)", result.estimates[k], se);
      ASSERT_TRUE(std::isfinite(se) && se > 0 && se < 100) << "parameter " << k;
      estimates[k].push_back(result.estimates[k]);
      ++estimated;
      if (std::fabs(result.estimates[k] - truth[k]) < 2 * se) ++covered;
    }
    std::printf("\n");
  }
  std::printf("%d replicates estimated in %.1f s CPU; %d of %d estimates within 2 s.e. of the truth\n", kReplicates,
              seconds, covered, estimated);
  EXPECT_GE(covered, 0.85 * estimated) << covered << " of " << estimated << " within 2 s.e.";
  for (int k = 1; k <= p; ++k) {
    const auto& e = estimates[k];
    const double mean = std::accumulate(e.begin(), e.end(), 0.0) / e.size();
    double ss = 0;
    for (double x : e) ss += (x - mean) * (x - mean);
    const double mc_se = std::sqrt(ss / (e.size() - 1) / e.size());
    std::printf("parameter %d: mean estimate %.4f, truth %.4f, Monte Carlo s.e. %.4f, s.d. %.4f\n", k, mean, truth[k],
                mc_se, std::sqrt(ss / (e.size() - 1)));
    EXPECT_LT(std::fabs(mean - truth[k]), 2 * mc_se)
        << "parameter " << k << ": mean " << mean << ", truth " << truth[k] << ", Monte Carlo s.e. " << mc_se;
  }
}

}  // namespace
}  // namespace malvexa::testing
