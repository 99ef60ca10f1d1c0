// Changing composition on the Sampson data: one novice joins during the first
// period, three leave. With finite-difference derivatives every phase-3
// iteration runs a simulation at the estimates followed by one at each
// shifted parameter; the simulations at the estimates must be distributed as
// simulations at those values alone are (tavro05's), or the convergence check
// measures a process that the estimates do not describe.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "programs/estimation/statistical_tests/estimation_support.h"

namespace malvexa::testing {
namespace {

constexpr int kStatistics = 5;  // two period rates, outdegree, reciprocity, transitive triplets
constexpr int kTransitiveTriplets = 3;

// Actor 5 joins at 0.8 of the first period; 8 leaves at 0.6 of it, 12 and 17
// during the second.
void InitialiseSampsonWithCompositionChange() {
  CopyExample("sampson");
  std::string info = ReadWholeFile("sampson.IN");
  const std::string none = "0     [composition change: none]";
  const auto at = info.find(none);
  ASSERT_NE(at, std::string::npos);
  info.replace(at, none.size(), "1     [composition change]");
  std::ofstream("sampson.IN") << info << "@8\ncomp.dat\n";
  std::ofstream times("comp.dat");
  for (int a = 1; a <= 18; ++a) {
    if (a == 5) {
      times << "1 0.8 3 1.0\n";
    } else if (a == 8) {
      times << "0 0.0 1 0.6\n";
    } else if (a == 12) {
      times << "0 0.0 2 0.3\n";
    } else if (a == 17) {
      times << "0 0.0 2 0.7\n";
    } else {
      times << "0 0.0 3 1.0\n";
    }
  }
  times.close();
  ResetEstimationState();
  RunTavro01("sampson");
  ResetEstimationState();
}

// Unconditional estimation of the rates, outdegree, reciprocity and
// transitive triplets, all fixed at values near their estimates: only
// phase 3 runs, with finite differences.
void FixAtEstimates(ModelSpecification& spec, int seed, int phase3) {
  spec.Cconditional = false;
  spec.RateIncluded[1] = spec.RateIncluded[2] = true;
  spec.RateValues[1] = std::log(3.04);  // the record keeps rates on the log scale
  spec.RateValues[2] = std::log(2.34);
  spec.RateFixed[1] = spec.RateFixed[2] = true;
  spec.ObjectiveIncluded[kTransitiveTriplets] = true;
  const double values[] = {0, -1.43, 1.25, 0.23};
  for (int h = 1; h <= 3; ++h) {
    spec.ObjectiveValues[h] = values[h];
    spec.ObjectiveFixed[h] = true;
  }
  spec.Phase3Iterations = phase3;
  spec.RandomSeed = seed;
  ProjectGlobals.DerivativeCode = 0;
  ProjectGlobals.DerivativeCodeGiven = true;
}

struct Moments {
  std::vector<double> mean = std::vector<double>(kStatistics + 1, NAN);
  std::vector<double> sd = std::vector<double>(kStatistics + 1, NAN);
};

// The targets from the algorithm log: "Target function values are " and a
// line of "k. value" pairs.
std::vector<double> Targets(const std::string& chk) {
  std::vector<double> targets(kStatistics + 1, NAN);
  const auto lines = SplitLines(chk);
  for (std::size_t l = 0; l + 1 < lines.size(); ++l) {
    if (lines[l].rfind("Target function values are", 0) != 0) continue;
    std::istringstream in(lines[l + 1]);
    std::string label;
    double value = 0;
    while (in >> label >> value) {
      const int k = std::stoi(label);
      if (k >= 1 && k <= kStatistics) targets[k] = value;
    }
    break;
  }
  return targets;
}

// The means of the phase-3 statistics: target plus average deviation, with
// the standard deviations of the convergence report.
Moments PhaseThreeMoments(const std::string& out, const std::vector<double>& targets) {
  Moments m;
  const auto at = out.rfind("Averages, standard deviations, and t statistics");
  if (at == std::string::npos) return m;
  for (const std::string& line : SplitLines(out.substr(at))) {
    int k = 0;
    double mean = 0, sd = 0, t = 0;
    if (std::sscanf(line.c_str(), " %d. %lf %lf %lf", &k, &mean, &sd, &t) == 4 && k >= 1 && k <= kStatistics) {
      m.mean[k] = targets[k] + mean;
      m.sd[k] = sd;
    }
  }
  return m;
}

// tavro05's "Estimated means and standard deviations": a label of 60
// characters, the mean and the standard deviation in parentheses, in the
// order of the model's statistics.
Moments SimulationMoments(const std::string& out) {
  Moments m;
  const auto at = out.rfind("Estimated means and standard deviations");
  if (at == std::string::npos) return m;
  int k = 0;
  for (const std::string& line : SplitLines(out.substr(at))) {
    double mean = 0, sd = 0;
    if (line.size() > 60 && std::sscanf(line.c_str() + 60, " %lf ( %lf )", &mean, &sd) == 2 && k < kStatistics) {
      ++k;
      m.mean[k] = mean;
      m.sd[k] = sd;
    }
  }
  return m;
}

TEST(CompositionChangeEstimation, PhaseThreeSimulatesAsTavro05AtTheSameParameters) {
  constexpr int kRuns = 8000;
  TempDir dir;
  InitialiseSampsonWithCompositionChange();
  EditProject("sampson", [](ModelSpecification& spec) { FixAtEstimates(spec, 6161, kRuns); });
  ASSERT_EQ(RunTavro07("sampson").end, RunEnd::kRegular);
  const Moments phase3 = PhaseThreeMoments(ReadWholeFile("sampson.out"), Targets(ReadWholeFile("sampson.chk")));

  EditProject("sampson", [](ModelSpecification& spec) {
    FixAtEstimates(spec, 6262, kRuns);
    spec.NumberOfSimulations = kRuns;
    spec.IncludeParameterStatistics = true;
  });
  RunTavro05("sampson");
  const Moments alone = SimulationMoments(ReadWholeFile("sampson.out"));

  for (int k = 1; k <= kStatistics; ++k) {
    ASSERT_TRUE(std::isfinite(phase3.mean[k]) && std::isfinite(alone.mean[k])) << "statistic " << k;
    // The runs of either program are independent of each other.
    const double se = std::sqrt((phase3.sd[k] * phase3.sd[k] + alone.sd[k] * alone.sd[k]) / kRuns);
    const double z = (phase3.mean[k] - alone.mean[k]) / se;
    std::printf("statistic %d: phase 3 %.3f, tavro05 %.3f, s.e. of the difference %.3f, z %.2f\n", k,
                phase3.mean[k], alone.mean[k], se, z);
    EXPECT_LT(std::fabs(z), 4.0) << "statistic " << k;
  }
}

}  // namespace
}  // namespace malvexa::testing
