// Standard errors from the finite differences of phase 3, judged against the
// spread of the estimates over panels simulated by tavro05 from known values
// on every path that keeps the differences: derivative code 0, an actor
// homogeneity test, model types 2 and 3, and a symmetric network. Model
// type 2 also shows that its rate estimate means what the simulation used.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "programs/estimation/statistical_tests/estimation_support.h"

namespace malvexa::testing {
namespace {

constexpr int kOutdegree = 1;
constexpr int kReciprocity = 2;
constexpr int kTransitive = 3;  // transitive triplets, or triads for a symmetric network

struct Path {
  const char* name;
  bool symmetric;
  int modelType;
  double rate;  // per actor (model type 3: per changeable pair)
  double outdegree;
  double reciprocity;  // not used for a symmetric network
  double transitive;
  bool conditional;
  bool derivativeCodeZero;
  bool actorTest;
  // The panels come from the two-step process written out below, not from
  // tavro05, so that the rate's estimate is judged against a meaning fixed
  // outside the model core.
  bool ownSimulation = false;
  int actors = 20;
  // The mean of the standard errors over the panels is steadier than one
  // panel's: a path with larger panels saves time with fewer iterations.
  int phase3Iterations = 300;
  int panels = 100;
};

// The first wave, the same for every panel of a path: ties drawn
// independently with probability 0.2 (symmetric ones for a symmetric path).
Network FirstWave(int actors, bool symmetric) {
  std::mt19937 rng(20261213);
  std::bernoulli_distribution tie(0.2);
  Network x(actors + 1, std::vector<int>(actors + 1, 0));
  for (int i = 1; i <= actors; ++i) {
    for (int j = symmetric ? i + 1 : 1; j <= actors; ++j) {
      if (i == j) continue;
      x[i][j] = tie(rng) ? 1 : 0;
      if (symmetric) x[j][i] = x[i][j];
    }
  }
  return x;
}

// One period of length 1 of the two-step model (model type 2) without rate
// effects, apart from the model core: actor i has opportunities at rate
// rate x (drop part + add part), each part 1/2 when the actor can drop
// (out-degree at least 1) or add (out-degree at most n - 2); at an
// opportunity the actor adds with probability add part / (both parts), and
// then chooses among staying and adding (or dropping) each tie (i, h) with
// weights exp(gain), the gain being the reciprocity and transitive-triplets
// change statistics of toggling (i, h) weighted by their parameters.
void SimulateTwoStepPeriod(double rate, double reciprocity, double transitive, Network& x, std::mt19937& rng) {
  const int n = static_cast<int>(x.size()) - 1;
  std::uniform_real_distribution<double> uniform(0, 1);
  std::vector<double> weight(n + 1);
  std::vector<double> lambda(n + 1);
  double t = 0;
  for (;;) {
    double total = 0;
    for (int i = 1; i <= n; ++i) {
      int d = 0;
      for (int h = 1; h <= n; ++h) d += x[i][h];
      lambda[i] = rate * ((d >= 1 ? 0.5 : 0.0) + (d <= n - 2 ? 0.5 : 0.0));
      total += lambda[i];
    }
    t += -std::log(1 - uniform(rng)) / total;
    if (t >= 1) return;
    double u = uniform(rng) * total;
    int i = n;
    for (int a = 1; a <= n; ++a) {
      u -= lambda[a];
      if (u < 0) {
        i = a;
        break;
      }
    }
    int d = 0;
    for (int h = 1; h <= n; ++h) d += x[i][h];
    const bool adding = d == 0 ? true : d == n - 1 ? false : uniform(rng) < 0.5;
    double sum = 1.0;  // staying
    for (int h = 1; h <= n; ++h) {
      weight[h] = 0;
      if (h == i || (x[i][h] == 1) == adding) continue;
      double triplets = 0;
      for (int k = 1; k <= n; ++k) {
        if (k != i && k != h && x[i][k]) triplets += x[k][h] + x[h][k];
      }
      const double sign = adding ? 1.0 : -1.0;
      weight[h] = std::exp(sign * (reciprocity * x[h][i] + transitive * triplets));
      sum += weight[h];
    }
    double v = uniform(rng) * sum - 1.0;
    if (v < 0) continue;
    for (int h = 1; h <= n; ++h) {
      v -= weight[h];
      if (v < 0 && weight[h] > 0) {
        x[i][h] = 1 - x[i][h];
        break;
      }
    }
  }
}

// The model of the path at the given values; `estimate` adds the options of
// the estimation.
void SetModel(ModelSpecification& spec, const Path& path, bool estimate) {
  spec.ModelType = path.modelType;
  spec.RateValues[1] = std::log(path.rate);
  for (int k = 1; k <= 3; ++k) spec.ObjectiveIncluded[k] = false;
  // The two-step model has no out-degree effect in its objective function.
  spec.ObjectiveIncluded[kOutdegree] = path.modelType != 2 || path.symmetric;
  spec.ObjectiveIncluded[kReciprocity] = !path.symmetric;
  spec.ObjectiveIncluded[kTransitive] = true;
  spec.ObjectiveValues[kOutdegree] = path.outdegree;
  spec.ObjectiveValues[kReciprocity] = path.reciprocity;
  spec.ObjectiveValues[kTransitive] = path.transitive;
  // The panels run for a period of length 1 at the given rate.
  spec.Cconditional = false;
  if (!estimate) return;
  spec.Cconditional = path.conditional;
  spec.RateIncluded[1] = !path.conditional;
  // The estimation starts from plain values, not from the truth.
  spec.RateValues[1] = std::log(path.modelType == 3 ? 0.5 : 3.0);
  spec.ObjectiveValues[kOutdegree] = path.modelType == 3 ? 0.0 : -1.0;
  spec.ObjectiveValues[kReciprocity] = 0;
  spec.ObjectiveValues[kTransitive] = 0;
  spec.Phase3Iterations = path.phase3Iterations;
  if (path.derivativeCodeZero) {
    ProjectGlobals.DerivativeCode = 0;
    ProjectGlobals.DerivativeCodeGiven = false;
  }
  if (path.actorTest) {
    ProjectGlobals.TestCode = 11;  // out-degree
    ProjectGlobals.TestedActors.fill(false);
    for (int actor = 1; actor <= 3; ++actor) ProjectGlobals.TestedActors[actor] = true;
  }
}

// Per estimated parameter (in report order) the spread over the panels.
std::vector<Spread> EstimatePanels(const Path& path) {
  const Network first = FirstWave(path.actors, path.symmetric);
  std::vector<std::string> names;
  std::vector<double> truths;
  if (!path.conditional) {
    names.push_back("rate (log)");
    truths.push_back(std::log(path.rate));
  }
  if (path.modelType != 2 || path.symmetric) {
    names.push_back(path.symmetric ? "degree" : "outdegree");
    truths.push_back(path.outdegree);
  }
  if (!path.symmetric) {
    names.push_back("reciprocity");
    truths.push_back(path.reciprocity);
  }
  names.push_back(path.symmetric ? "transitive triads" : "transitive triplets");
  truths.push_back(path.transitive);
  const std::size_t p = names.size();
  std::vector<std::vector<double>> estimates(p), errors(p);
  TempDir dir;
  WriteTwoWaveProject("base", path.actors, first, first);
  for (int r = 1; r <= path.panels; ++r) {
    SCOPED_TRACE(std::string(path.name) + ", panel " + std::to_string(r));
    if (path.ownSimulation) {
      std::mt19937 rng(static_cast<unsigned>(900 + r));
      Network second = first;
      SimulateTwoStepPeriod(path.rate, path.reciprocity, path.transitive, second, rng);
      WriteTwoWaveProject("sim", path.actors, first, second);
    } else {
      EditProject("base", [&](ModelSpecification& spec) {
        SetModel(spec, path, false);
        spec.NumberOfSimulations = 1;
        spec.RandomSeed = 900 + r;
      });
      RunTavro05("base");
      ProjectFromSimulatedData("base", "sim");
    }
    EditProject("sim", [&](ModelSpecification& spec) {
      SetModel(spec, path, true);
      spec.RandomSeed = 3000 + r;
    });
    const EstimationJobResult result = RunTavro07("sim");
    EXPECT_EQ(result.end, RunEnd::kRegular) << ReadWholeFile("sim.out");
    if (result.end != RunEnd::kRegular) continue;
    // A parameter that phase 1 had to fix (its standard error is a
    // placeholder) leaves the panel out; the caller bounds how many.
    bool placeholder = false;
    for (std::size_t k = 0; k < p; ++k) placeholder = placeholder || result.standardErrors[static_cast<int>(k) + 1] >= 999;
    if (placeholder) continue;
    for (std::size_t k = 0; k < p; ++k) {
      estimates[k].push_back(result.estimates[static_cast<int>(k) + 1]);
      errors[k].push_back(result.standardErrors[static_cast<int>(k) + 1]);
    }
  }
  std::vector<Spread> spread;
  for (std::size_t k = 0; k < p; ++k) spread.push_back(SpreadOf(names[k], truths[k], estimates[k], errors[k]));
  return spread;
}

const Path kPaths[] = {
    {"derivative code 0", false, 1, 4.0, -1.5, 1.2, 0.15, true, true, false},
    {"actor homogeneity test", false, 1, 4.0, -1.5, 1.2, 0.15, true, false, true},
    {"model type 2", false, 2, 3.0, 0.0, 1.0, 0.15, false, false, false, true},
    // Unilateral initiative and reciprocal confirmation. With 20 actors and
    // a degree of -1 the density falls from 0.2 to about 0.1 in the period:
    // some second waves hold no triangle at all (7 of 100 panels could not
    // be estimated) and the rest a handful, so the triads estimates carried
    // little information. Forty actors and a degree of -0.7 keep the density
    // near the first wave's, and every panel has triangles to tell the
    // triads parameter from the degree.
    {"symmetric", true, 2, 4.0, -0.7, 0.0, 0.2, true, false, false, false, 40, 150},
    // The tie-based model. Its first 100 panels happen to hold second waves
    // whose distances spread less than the model's (sd 7.5 against 9.25
    // over 1000 panels), and the rate's estimates spread a fifth less than
    // over panels 101-400: twice as many panels keep such a draw from
    // deciding the test.
    {"model type 3", false, 3, 0.8, -1.0, 1.0, 0.15, false, false, false, false, 20, 150, 200},
};

class DifferenceStandardErrors : public ::testing::TestWithParam<Path> {};

// Every parameter's mean reported standard error describes the spread of its
// estimates, and the estimates lie near the values that made the panels.
//
// Tolerances: the standard deviation of n roughly normal estimates has a
// relative Monte Carlo error of 1 / sqrt(2 (n - 1)), 7.1 % for 100 panels,
// the mean of the standard errors a far smaller one. The goal is a ratio
// within 10 % of 1; a path's ratio may then stray by the 10 % plus one Monte
// Carlo error. The mean of the estimates lies within 4 of its standard
// errors (sd / sqrt(n)) of the truth plus the small-sample bias of a method
// of moments, which for these panels stays below half a standard deviation.
TEST_P(DifferenceStandardErrors, MatchTheSpreadOfTheEstimates) {
  const Path& path = GetParam();
  const std::vector<Spread> spread = EstimatePanels(path);
  for (const Spread& s : spread) {
    std::printf("%-24s %-20s truth %8.4f mean %8.4f  mean s.e. %7.4f  sd %7.4f  ratio %.3f  cover %d/%d\n",
                path.name, s.name.c_str(), s.truth, s.meanEstimate, s.meanStandardError, s.sdOfEstimates, s.Ratio(),
                s.coverage, s.count);
    EXPECT_GE(s.count, path.panels * 9 / 10) << s.name;
    EXPECT_NEAR(s.Ratio(), 1.0, 0.10 + 1 / std::sqrt(2.0 * (s.count - 1))) << s.name;
    EXPECT_NEAR(s.meanEstimate, s.truth, (4 / std::sqrt(1.0 * s.count) + 0.5) * s.sdOfEstimates) << s.name;
  }
}

std::string PathName(const ::testing::TestParamInfo<Path>& info) {
  std::string name;
  for (const char c : std::string(info.param.name))
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
  return name;
}

INSTANTIATE_TEST_SUITE_P(Paths, DifferenceStandardErrors, ::testing::ValuesIn(kPaths), PathName);

// tavro05 on Sampson with 200 simulations (the definition as it stands):
// the mean amount of change of each period lies within four standard errors
// (and 5 %) of the observed distances, 42 and 33.
void ExpectTavro05TravelsSampsonsDistances() {
  RunTavro05("sampson");
  const std::vector<std::string> report = SplitLines(ReadWholeFile("sampson.out"));
  const double observed[2] = {42, 33};
  int checked = 0;
  for (int m = 1; m <= 2; ++m) {
    const std::string label = "Amount of network change in period " + std::to_string(m);
    for (const std::string& line : report) {
      if (line.rfind(label, 0) != 0 || line.find('(') == std::string::npos) continue;
      const double mean = std::stod(line.substr(label.size()));
      const double sd = std::stod(line.substr(line.find('(') + 1));
      EXPECT_NEAR(mean, observed[m - 1], 4 * sd / std::sqrt(200.0) + 0.05 * observed[m - 1]) << line;
      ++checked;
    }
  }
  EXPECT_EQ(checked, 2);
}

// The rate of the two-step model means one thing in the report, the model
// definition and the simulations: Sampson estimated conditionally (the
// default, which holds the conditioning rate at log 1) ends regularly, the
// report's rho is exp of the estimate, the definition stores rho, and
// tavro05 simulating that definition travels the observed distances.
// Tolerance: the mean of 200 simulated distances lies within 4 of its
// standard errors (sd / sqrt(200)) of the observation, plus 5 % for the
// estimation's own error in the rate.
TEST(TwoStepModel, ConditionalRateIsTheRateThatTheSimulationsUse) {
  TempDir dir;
  InitialiseExample("sampson");
  EditProject("sampson", [](ModelSpecification& spec) {
    spec.ModelType = 2;
    spec.RandomSeed = 17;
  });
  const EstimationJobResult result = RunTavro07("sampson");
  ASSERT_EQ(result.end, RunEnd::kRegular) << ReadWholeFile("sampson.out");
  const std::vector<std::string> out = SplitLines(ReadWholeFile("sampson.out"));
  std::vector<double> rhos;
  for (const std::string& line : out) {
    if (line.find("Rate parameter cond. variable period") == std::string::npos) continue;
    std::istringstream fields(line.substr(line.find("period") + 6));
    int period = 0;
    double estimate = 0;
    fields >> period >> estimate;
    const double rho = std::stod(line.substr(line.find("rho =") + 5));
    EXPECT_NEAR(rho, std::exp(estimate), 1e-3 * rho) << line;
    rhos.push_back(rho);
  }
  ASSERT_EQ(rhos.size(), 2u);
  const std::vector<std::string> definition = SplitLines(ReadWholeFile("sampson.MO"));
  for (std::size_t m = 0; m < 2; ++m) {
    const std::string label = "constant network rate (period " + std::to_string(m + 1) + ")";
    bool found = false;
    for (std::size_t l = 0; l + 1 < definition.size(); ++l) {
      if (definition[l] != label) continue;
      found = true;
      EXPECT_NEAR(std::stod(definition[l + 1].substr(6)), rhos[m], 1e-4 * rhos[m]) << definition[l + 1];
    }
    EXPECT_TRUE(found) << label;
  }
  EditProject("sampson", [](ModelSpecification& spec) {
    spec.Cconditional = false;
    spec.NumberOfSimulations = 200;
    spec.RandomSeed = 29;
  });
  ExpectTavro05TravelsSampsonsDistances();
}

// The tie-based model on Sampson from the per-actor rates of a new project:
// the starts are lowered to rates per pair, with a word, and every
// parameter is estimated (from the per-actor start phase 1 fixed the first
// rate); tavro05 then travels the observed distances of both periods.
TEST(TieBasedModel, EstimatesEveryRateFromANewProjectsStart) {
  TempDir dir;
  InitialiseExample("sampson");
  EditProject("sampson", [](ModelSpecification& spec) {
    spec.ModelType = 3;
    spec.Cconditional = false;
    spec.RateIncluded[1] = spec.RateIncluded[2] = true;
    spec.RandomSeed = 19;
  });
  const EstimationJobResult result = RunTavro07("sampson");
  ASSERT_EQ(result.end, RunEnd::kRegular) << ReadWholeFile("sampson.out");
  int lowered = 0;
  for (const std::string& notice : result.notices)
    if (notice.rfind("Model type 3: the starting value of the rate of period ", 0) == 0) ++lowered;
  EXPECT_EQ(lowered, 2);
  for (int k = 1; k <= 3; ++k) EXPECT_LT(result.standardErrors[k], 999) << k;
  // Rates per pair: each pair changes less than once a period.
  EXPECT_LT(result.estimates[1], 0);
  EXPECT_LT(result.estimates[2], 0);
  EditProject("sampson", [](ModelSpecification& spec) {
    spec.NumberOfSimulations = 200;
    spec.RandomSeed = 31;
  });
  ExpectTavro05TravelsSampsonsDistances();
}

}  // namespace
}  // namespace malvexa::testing
