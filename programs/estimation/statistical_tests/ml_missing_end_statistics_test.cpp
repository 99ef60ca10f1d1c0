// Maximum likelihood on panels with ties missing at the end of a period: a
// tie whose value at the end is not observed leaves the end of the chain
// free, so the estimates from such data scatter around the estimates from
// the complete data of the same panel, and their intervals hold the truth.
// The panels are simulated here by the actor-oriented process
// (panel_simulation.h, apart from the model core); a share of the cells of
// one wave is then coded missing completely at random.
//
// MALVEXA_PANELS and MALVEXA_PANEL_SEED, when set, change the number of
// panels per case and the base of their seeds, so that the same code
// measures on fresh panels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "programs/estimation/statistical_tests/estimation_support.h"
#include "programs/estimation/statistical_tests/panel_simulation.h"

namespace malvexa::testing {
namespace {

using Cells = std::vector<std::vector<bool>>;

int EnvironmentInt(const char* name, int fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  return std::atoi(text);
}

// The raw project `name` of the waves (rows and columns 1..n, a tie coded
// 1), the cells flagged in missing[w] written with the missing code 9,
// initialised by tavro01.
void WriteProjectWithMissing(const std::string& name, int n, const std::vector<Network>& waves,
                             const std::vector<Cells>& missing) {
  const int M = static_cast<int>(waves.size());
  bool any[100] = {};
  for (int w = 0; w < M; ++w) {
    std::ofstream file(name + std::to_string(w + 1) + ".dat");
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) {
        const bool gone = !missing[w].empty() && missing[w][i][j];
        any[w] = any[w] || gone;
        file << (j > 1 ? " " : "") << (gone ? 9 : waves[w][i][j]);
      }
      file << "\r\n";
    }
  }
  std::ofstream info(name + ".IN");
  info << "@1 [General information]\n" << M << " [observations]\n" << n << " [actors]\n1\n0\n0\n0\n0\n0\n0\n"
       << "@2 [Network files]\n";
  for (int w = 1; w <= M; ++w) info << name << w << ".dat\n1 [tie]\n" << (any[w - 1] ? "9" : "") << "\n";
  info << "friendship\n";
  info.close();
  ResetEstimationState();
  RunTavro01(name);
  ResetEstimationState();
}

struct Fit {
  bool regular = false;
  // Runs that ended without convergence and were made again.
  int repeated = 0;
  std::vector<double> estimates, errors;
};

// Maximum likelihood of the rates, out-degree and reciprocity. A run that
// does not converge is made again with another seed, as its report advises
// (at most twice).
Fit Estimate(const std::string& name, int seed) {
  Fit fit;
  for (int attempt = 0; attempt < 3 && !fit.regular; ++attempt) {
    if (attempt > 0) ++fit.repeated;
    EditProject(name, [&](ModelSpecification& spec) {
      spec.Cconditional = false;
      spec.Maxlike = true;
      for (int m = 1; m < spec.NumberOfWaves; ++m) spec.RateIncluded[m] = true;
      spec.Subphases = 3;
      spec.Phase3Iterations = 1000;
      spec.RandomSeed = seed + 1000 * attempt;
    });
    const EstimationJobResult result = RunTavro07(name);
    fit.regular = result.end == RunEnd::kRegular;
    fit.estimates.clear();
    fit.errors.clear();
    for (int k = 1; k <= pmax && std::isfinite(result.standardErrors[k]) && result.standardErrors[k] > 0 &&
                    result.standardErrors[k] < 99999;
         ++k) {
      fit.estimates.push_back(result.estimates[k]);
      fit.errors.push_back(result.standardErrors[k]);
    }
  }
  return fit;
}

struct MissingCase {
  const char* name;
  int waves;
  // The wave (from 1) whose cells go missing: the end of period waves - 1
  // or a middle wave.
  int missingWave;
  unsigned seed;
};

struct Model {
  int actors;
  double rate;
  double outdegree;
  double reciprocity;
};

// A panel: a random start run in for a few periods, then the waves.
std::vector<Network> SimulatePanel(const Model& model, int waves, std::mt19937& rng) {
  const int n = model.actors;
  std::uniform_real_distribution<double> uniform(0, 1);
  Network x(n + 1, std::vector<int>(n + 1, 0));
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) x[i][j] = i != j && uniform(rng) < 0.1;
  }
  for (int period = 0; period < 4; ++period) SimulatePeriod(n, model.rate, model.outdegree, model.reciprocity, {}, x, rng);
  std::vector<Network> panel{x};
  for (int w = 2; w <= waves; ++w) {
    SimulatePeriod(n, model.rate, model.outdegree, model.reciprocity, {}, x, rng);
    panel.push_back(x);
  }
  return panel;
}

// Per case: the estimates with 10 % of one wave's cells missing against
// those from the complete data of the same panel, in standard errors of the
// latter. A chain that must end with every missing tie absent puts the
// out-degree from the missing data below that of the complete data in every
// panel (by about 0.7 standard errors on these panels); with the end free
// the differences scatter around 0 (their spread, estimated from the
// panels, gives the tolerance of their mean). The 95 % intervals of the
// objective parameters from the missing data hold the truth about as often
// as they should (bounded below by the binomial spread).
TEST(MaximumLikelihoodOfSimulatedPanels, TiesMissingAtTheEndOfAPeriodLeaveTheEndFree) {
  const Model model{40, 5.0, -2.0, 2.0};
  const MissingCase cases[] = {
      {"last of two waves", 2, 2, 61001},
      {"middle of three waves", 3, 2, 62001},
  };
  const int panels = EnvironmentInt("MALVEXA_PANELS", 8);
  const int seedBase = EnvironmentInt("MALVEXA_PANEL_SEED", 0);
  for (const MissingCase& c : cases) {
    SCOPED_TRACE(c.name);
    const unsigned caseSeed = c.seed + static_cast<unsigned>(seedBase);
    std::mt19937 rng(caseSeed);
    std::uniform_real_distribution<double> uniform(0, 1);
    // Per parameter: the log rate of period 1, out-degree, reciprocity.
    std::vector<double> differences[3];
    int covered[3] = {0, 0, 0};
    int completeCovered[3] = {0, 0, 0};
    int repeated = 0;
    const char* names[3] = {"log rate", "out-degree", "reciprocity"};
    for (int r = 1; r <= panels; ++r) {
      SCOPED_TRACE("panel " + std::to_string(r));
      const std::vector<Network> panel = SimulatePanel(model, c.waves, rng);
      std::vector<Cells> missing(static_cast<std::size_t>(c.waves));
      Cells& gone = missing[static_cast<std::size_t>(c.missingWave) - 1];
      gone.assign(static_cast<std::size_t>(model.actors) + 1, std::vector<bool>(model.actors + 1, false));
      for (int i = 1; i <= model.actors; ++i) {
        for (int j = 1; j <= model.actors; ++j) gone[i][j] = i != j && uniform(rng) < 0.1;
      }
      const int seed = static_cast<int>(caseSeed % 100000) + r;
      TempDir dir;
      WriteProjectWithMissing("full", model.actors, panel, std::vector<Cells>(static_cast<std::size_t>(c.waves)));
      const Fit complete = Estimate("full", seed);
      WriteProjectWithMissing("part", model.actors, panel, missing);
      const Fit partial = Estimate("part", seed);
      ASSERT_TRUE(complete.regular) << ReadWholeFile("full.out");
      ASSERT_TRUE(partial.regular) << ReadWholeFile("part.out");
      repeated += complete.repeated + partial.repeated;
      // The rates, then out-degree and reciprocity.
      const std::size_t p = complete.estimates.size();
      ASSERT_GE(p, 3u);
      ASSERT_EQ(partial.estimates.size(), p);
      std::printf("%s, panel %2d:\n", c.name, r);
      const double truth[3] = {std::log(model.rate), model.outdegree, model.reciprocity};
      for (int k = 0; k < 3; ++k) {
        const std::size_t at = k == 0 ? 0 : p - 3 + static_cast<std::size_t>(k);
        const double d = (partial.estimates[at] - complete.estimates[at]) / complete.errors[at];
        differences[k].push_back(d);
        if (std::fabs(partial.estimates[at] - truth[k]) <= 1.96 * partial.errors[at]) ++covered[k];
        if (std::fabs(complete.estimates[at] - truth[k]) <= 1.96 * complete.errors[at]) ++completeCovered[k];
        std::printf("  %-11s %8.4f (%.4f) complete %8.4f (%.4f) difference %6.2f s.e.\n", names[k],
                    partial.estimates[at], partial.errors[at], complete.estimates[at], complete.errors[at], d);
      }
    }
    std::printf("%s: %d runs made again after no convergence\n", c.name, repeated);
    for (int k = 0; k < 3; ++k) {
      const std::vector<double>& d = differences[k];
      double mean = 0;
      for (double x : d) mean += x;
      mean /= static_cast<double>(d.size());
      double squares = 0;
      int lower = 0;
      for (double x : d) {
        squares += (x - mean) * (x - mean);
        if (x < 0) ++lower;
      }
      const double sd = std::sqrt(squares / static_cast<double>(d.size() - 1));
      const double meanError = sd / std::sqrt(static_cast<double>(d.size()));
      std::printf("%s, %s: mean difference %.3f s.e. (its s.e. %.3f), lower in %d of %d; coverage %d of %d "
                  "(complete data %d)\n",
                  c.name, names[k], mean, meanError, lower, panels, covered[k], panels, completeCovered[k]);
      EXPECT_LT(std::fabs(mean), 3 * meanError + 0.1) << names[k];
      // At 95 % coverage, fewer than panels - 3 - 2 sqrt(panels) covered is
      // far out in the binomial tail.
      EXPECT_GE(covered[k], panels - 3 - 2 * std::sqrt(static_cast<double>(panels))) << names[k];
    }
  }
}

}  // namespace
}  // namespace malvexa::testing
