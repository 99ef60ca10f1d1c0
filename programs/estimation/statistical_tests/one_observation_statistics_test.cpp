// Whole estimations of one observation, run to their end: a model that has
// a solution converges and rewrites its definition; a model whose
// simulations cannot reproduce the observation (transitive triplets on a
// network of dense clusters, where the model is degenerate) ends with its
// reason and leaves the definition as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>

#include "programs/estimation/statistical_tests/estimation_support.h"

namespace malvexa::testing {
namespace {

constexpr int kArcs = 1;
constexpr int kReciprocity = 2;
constexpr int kTransitiveTriplets = 6;
constexpr int kCycles = 7;

// Project name: one observation of n actors, the raw network file and the
// codes of a tie.
void InitialiseOneObservation(const std::string& name, int n, const std::string& file, const std::string& codes) {
  std::ostringstream in;
  in << "@1 [General information]\n1     [observations]\n"
     << n << "    [actors]\n1\n0\n0\n0\n0\n0\n0\n@2 [Network files]\n"
     << file << "\n" << codes << " [tie]\n\nties\n";
  WriteWholeFile(name + ".IN", in.str());
  ResetEstimationState();
  RunTavro01(name);
  ResetEstimationState();
}

// Five groups of six actors, each naming most members of its own group, and
// a few ties between the groups.
std::string ClusteredNetwork() {
  const int n = 30;
  std::ostringstream data;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const bool within = i / 6 == j / 6 && (i * 7 + j * 3) % 5 != 0;
      const bool between = i % 4 == 0 && j == (i + 7) % n;
      data << (i != j && (within || between) ? 1 : 0) << (j + 1 < n ? " " : "\n");
    }
  }
  return data.str();
}

// Arcs, reciprocity and transitive triplets, unconditional, from the
// starting values a user leaves: the simulated networks jump between sparse
// ones and nearly complete ones. Whether phase 3 finds the statistics'
// means far from the observation depends on how the chain mixed: a run
// either ends with its reason (diverged, or not converged) and hands no
// values on, or its estimates reproduce the observed statistics, with
// phase-3 t-ratios within what its convergence check accepts. The two seeds
// show both ends; neither may end regularly with values that stay far from
// the observation.
TEST(OneObservationEstimation, DegenerateModelStopsWithItsReasonOrReproducesTheObservation) {
  struct Case {
    int32_t seed;
    bool stops;
  };
  for (const Case c : {Case{5821, false}, Case{1, true}}) {
    SCOPED_TRACE("seed " + std::to_string(c.seed));
    TempDir dir;
    WriteWholeFile("clusters.dat", ClusteredNetwork());
    InitialiseOneObservation("clusters", 30, "clusters.dat", "1");
    EditProject("clusters", [&](ModelSpecification& spec) {
      spec.ObjectiveIncluded.fill(false);
      spec.ObjectiveIncluded[kArcs] = spec.ObjectiveIncluded[kReciprocity] = true;
      spec.ObjectiveIncluded[kTransitiveTriplets] = true;
      spec.ObjectiveValues[kArcs] = -2.6;
      spec.ObjectiveValues[kReciprocity] = 2.8;
      spec.ObjectiveValues[kTransitiveTriplets] = 0;
      spec.Cconditional = false;
      spec.RandomSeed = c.seed;
    });
    const std::string definition = ReadWholeFile("clusters.MO");
    const EstimationJobResult result = RunTavro07("clusters");
    const std::string out = ReadWholeFile("clusters.out");
    if (c.stops) {
      EXPECT_EQ(result.end, RunEnd::kNonStandard);
      EXPECT_EQ(ExitCodeOf(result.end), 4);
      EXPECT_EQ(ReadWholeFile("clusters.MO"), definition);
      EXPECT_TRUE(Contains(out, "The estimation diverged: the statistic of parameter ") ||
                  Contains(out, "The estimates did not converge: the statistic of parameter "))
          << out;
      EXPECT_FALSE(result.notices.empty());
    } else {
      ASSERT_EQ(result.end, RunEnd::kRegular) << out;
      EXPECT_NE(ReadWholeFile("clusters.MO"), definition);
      for (int k = 1; k <= 3; ++k) {
        EXPECT_NE(result.tRatios[k], 0.0) << "parameter " << k;
        EXPECT_LT(std::fabs(result.tRatios[k]), 0.5) << "parameter " << k;
      }
    }
  }
}

// The guard must not stop a model that converges: arcs, reciprocity and
// 3-cycles on the third Sampson wave end regularly, reproduce the observed
// statistics and rewrite the definition with the estimates.
TEST(OneObservationEstimation, ConvergingModelEndsRegularly) {
  TempDir dir;
  CopyExample("sampson");
  InitialiseOneObservation("single", 18, "samplk3.dat", "1 2 3");
  EditProject("single", [](ModelSpecification& spec) {
    spec.ObjectiveIncluded.fill(false);
    spec.ObjectiveIncluded[kArcs] = spec.ObjectiveIncluded[kReciprocity] = true;
    spec.ObjectiveIncluded[kCycles] = true;
    spec.ObjectiveValues[kArcs] = -2.15;
    spec.ObjectiveValues[kReciprocity] = 2.3;
    spec.ObjectiveValues[kCycles] = 0;
    spec.Cconditional = false;
    spec.RandomSeed = 5822;
  });
  const EstimationJobResult result = RunTavro07("single");

  ASSERT_EQ(result.end, RunEnd::kRegular);
  const std::string out = ReadWholeFile("single.out");
  EXPECT_TRUE(Contains(out, "Regular end of estimation algorithm."));
  EXPECT_FALSE(Contains(out, "The estimation diverged"));
  for (int k = 1; k <= 3; ++k) {
    EXPECT_LT(std::fabs(result.tRatios[k]), 0.5) << "parameter " << k;
    EXPECT_TRUE(std::isfinite(result.estimates[k]) && std::fabs(result.estimates[k]) < 10) << "parameter " << k;
  }
  const std::string definition = ReadWholeFile("single.MO");
  std::ostringstream arcs;
  arcs << std::fixed;
  arcs.precision(6);
  arcs << result.estimates[kArcs];
  EXPECT_TRUE(Contains(definition, arcs.str())) << arcs.str();
}

}  // namespace
}  // namespace malvexa::testing
