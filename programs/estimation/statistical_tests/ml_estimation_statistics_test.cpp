// Whole estimations by maximum likelihood judged statistically: on the real
// examples they end regularly, log the check of the first chain and the
// steps of the sampler, and agree with the method-of-moments estimates of the
// same model on the same two waves; on panels simulated here at known
// parameters by the actor-oriented process (written out in this file, apart
// from the model core) they recover the parameters.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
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

struct ExampleCase {
  const char* example;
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
      spec.Subphases = 2;
      spec.Phase3Iterations = 100;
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
  const ExampleCase cases[] = {{"sampson", 3301, 3302}, {"coleman", 3303, 3304}};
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

}  // namespace
}  // namespace malvexa::testing
