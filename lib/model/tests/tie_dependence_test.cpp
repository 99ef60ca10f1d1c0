// The table of the actors whose decisions read a tie, against the gains and
// rates themselves: after each toggle of a random tie every actor's gains of
// all options and its rate are computed afresh, and every actor with any
// value that moved (by a single bit) must be one the table names, before and
// after the toggle alike.
#include "lib/model/tie_dependence.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "lib/model/change_rates.h"
#include "lib/model/gains.h"
#include "lib/model/model_workspace.h"
#include "lib/model/period_start.h"
#include "lib/model/revise_definition.h"
#include "lib/model/tie_changes.h"
#include "lib/model/tests/model_test_support.h"
#include "lib/project/project_attach.h"

namespace malvexa {
namespace {

uint64_t Bits(double x) { return std::bit_cast<uint64_t>(x); }

using StateCase = testing::RandomStateCase;

constexpr StateCase kStates[] = {
    {"directed", 10, 0.3, false, 5},
    {"symmetric", 9, 0.35, true, 13},
};

class TieDependenceTest : public testing::ModelCoreTest {
 protected:
  TieDependenceTest() : ModelCoreTest("dependence") {}

  // The random state of a case (see RandomStateProject), with no effect included.
  ModelSpecification Project(const StateCase& c) {
    ModelSpecification spec = testing::RandomStateProject("dependence", c, 4, theta_, out_, log_);
    spec.ObjectiveIncluded[1] = false;
    return spec;
  }

  // Every actor's gains of all options, row a at a * (n + 1), and its rate
  // in entry a of `rates`.
  void Decisions(ModelSpecification& spec, std::vector<double>& gains, std::vector<double>& rates) {
    const int n = spec.NumberOfActors;
    IncludedNetworkEffects effects;
    CollectIncludedNetworkEffects(spec, effects);
    gains.assign(static_cast<std::size_t>(n + 1) * (n + 1), 0.0);
    rates.assign(static_cast<std::size_t>(n + 1), 0.0);
    for (int a = 1; a <= n; ++a) {
      bool error = false;
      rates[static_cast<std::size_t>(a)] = NetworkLambda(spec, a, error, out_, log_);
      ASSERT_FALSE(error);
      for (int b = 1; b <= n; ++b) {
        gains[static_cast<std::size_t>(a) * (n + 1) + b] =
            UtilityPlusGratificationGain(spec, a, b, out_, log_, error, coefficients_, effects);
        ASSERT_FALSE(error);
      }
    }
  }

  void Toggle(ModelSpecification& spec, int i, int j, bool symmetric) {
    ChangeTie(spec, i, j);
    if (symmetric) ChangeTie(spec, j, i);
  }

  // Toggles `toggles` random ties one after the other; after each, every
  // actor whose gains or rate moved must be named by the table, and the
  // table must name the same actors before and after the toggle.
  void ExpectReadersCover(ModelSpecification& spec, const StateCase& c, std::mt19937& rng, int toggles,
                          const std::string& what) {
    TieDependence dependence;
    CollectTieDependence(spec, dependence);
    const int n = c.n;
    std::vector<double> gains_before, rates_before, gains_after, rates_after;
    std::vector<bool> choices_before(static_cast<std::size_t>(n) + 1), rate_before(static_cast<std::size_t>(n) + 1);
    Decisions(spec, gains_before, rates_before);
    for (int t = 0; t < toggles; ++t) {
      const int i = 1 + static_cast<int>(rng() % n);
      int j = 1 + static_cast<int>(rng() % (n - 1));
      if (j >= i) ++j;
      for (int a = 1; a <= n; ++a) {
        choices_before[static_cast<std::size_t>(a)] = ChoicesReadTie(dependence, a, i, j);
        rate_before[static_cast<std::size_t>(a)] = RateReadsTie(dependence, a, i, j);
      }
      Toggle(spec, i, j, c.symmetric);
      Decisions(spec, gains_after, rates_after);
      for (int a = 1; a <= n; ++a) {
        const auto ua = static_cast<std::size_t>(a);
        const bool choices = ChoicesReadTie(dependence, a, i, j);
        const bool rate = RateReadsTie(dependence, a, i, j);
        ASSERT_EQ(choices, choices_before[ua]) << c.name << ", " << what << ": a = " << a;
        ASSERT_EQ(rate, rate_before[ua]) << c.name << ", " << what << ": a = " << a;
        if (!rate) {
          ASSERT_EQ(Bits(rates_after[ua]), Bits(rates_before[ua]))
              << c.name << ", " << what << ": rate of a = " << a << " after toggling " << i << " -> " << j;
        }
        if (choices) continue;
        for (int b = 1; b <= n; ++b) {
          const std::size_t k = ua * (n + 1) + b;
          ASSERT_EQ(Bits(gains_after[k]), Bits(gains_before[k]))
              << c.name << ", " << what << ": gain of a = " << a << " for b = " << b << " after toggling " << i
              << " -> " << j;
        }
      }
      gains_before.swap(gains_after);
      rates_before.swap(rates_after);
    }
  }

  TPVector theta_;
  rrarray coefficients_;
};

TEST_F(TieDependenceTest, EveryObjectiveEffectIsReadOnlyByTheActorsNamed) {
  // Interaction codes of the covariate effects (reciprocity, time, the
  // structural factors 1..7, peripheral 16, other variables) and the
  // structural effects' own parameters (degree thresholds, the variants).
  const int codes[] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 16};
  for (const StateCase& c : kStates) {
    ModelSpecification spec = Project(c);
    std::mt19937 rng(c.seed + 1);
    std::uniform_real_distribution<double> u(0.2, 1.0);
    for (int h = 1; h <= NetworkObjectiveEffectCount(spec); ++h) {
      for (const int P : codes) {
        // The structural effects need one setting of their parameter, and
        // two for the variants of the peripheral count.
        if (h <= 16 && h != 15 && P != 2) continue;
        if (h == 15 && P != 5 && P != 6) continue;
        spec.ObjectiveIncluded[h] = true;
        spec.ObjectiveValues[h] = u(rng);
        spec.ObjectiveParameters[h] = static_cast<int8_t>(P);
        ExpectReadersCover(spec, c, rng, 6, "objective effect " + std::to_string(h) + ", P = " + std::to_string(P));
        spec.ObjectiveIncluded[h] = false;
        if (HasFatalFailure()) return;
      }
    }
    FreeModel(spec);
  }
}

TEST_F(TieDependenceTest, EveryEndowmentAndRateEffectIsReadOnlyByTheActorsNamed) {
  for (const StateCase& c : kStates) {
    ModelSpecification spec = Project(c);
    std::mt19937 rng(c.seed + 2);
    for (int h = 1; h <= NetworkEndowmentEffectCount(spec); ++h) {
      spec.EndowmentIncluded[h] = true;
      spec.EndowmentValues[h] = 0.7;
      ExpectReadersCover(spec, c, rng, 10, "endowment effect " + std::to_string(h));
      spec.EndowmentIncluded[h] = false;
      if (HasFatalFailure()) return;
    }
    const int M = spec.NumberOfWaves;
    spec.RateValues[1] = 1.3;
    for (int p = M; p <= NetworkRateEffectCount(spec); ++p) {
      spec.RateIncluded[p] = true;
      spec.RateValues[p] = p == M + 1 ? -0.6 : 0.15;
      PrecomputeRates(spec);
      ExpectReadersCover(spec, c, rng, 10, "rate effect " + std::to_string(p));
      spec.RateIncluded[p] = false;
      if (HasFatalFailure()) return;
    }
    FreeModel(spec);
  }
}

TEST_F(TieDependenceTest, AModelOfManyEffectsOverALongRun) {
  // The effects that are not read by every actor, all at once, with the
  // actor homogeneity test term.
  for (const StateCase& c : kStates) {
    ModelSpecification spec = Project(c);
    const int similarity = 16 + 4 * spec.ConstantDyadicCovariates + 1;
    for (const int h : {1, 2, 3, 8, 13, 14, 15, 17, 18, similarity, similarity + 4, similarity + 9, similarity + 10}) {
      spec.ObjectiveIncluded[h] = true;
      spec.ObjectiveValues[h] = 0.1 * h;
    }
    spec.ObjectiveParameters[15] = 6;
    spec.ObjectiveParameters[similarity] = 3;
    spec.ObjectiveParameters[similarity + 4] = -1;
    for (const int h : {1, 2, 3}) {
      spec.EndowmentIncluded[h] = true;
      spec.EndowmentValues[h] = -0.3 * h;
    }
    ProjectGlobals.TestCode = 12;
    ProjectGlobals.TestValueGiven = true;
    ProjectGlobals.TestValue = 0.75;
    for (int i = 1; i <= c.n; i += 3) ProjectGlobals.TestedActors[static_cast<std::size_t>(i)] = true;
    const int M = spec.NumberOfWaves;
    spec.RateValues[1] = 2.0;
    spec.RateIncluded[M + 1] = true;
    spec.RateValues[M + 1] = 0.4;
    PrecomputeRates(spec);
    TieDependence dependence;
    CollectTieDependence(spec, dependence);
    EXPECT_NE(dependence.choices & kEveryActor, kEveryActor);
    EXPECT_FALSE(dependence.ConstantRates);
    std::mt19937 rng(c.seed + 3);
    ExpectReadersCover(spec, c, rng, 300, "many effects");
    FreeModel(spec);
    ProjectGlobals.reset();
  }
}

// The readers told from tie bits that hold the network are those told from
// the network itself, for every kind of reader, with rows of two words and
// tie values other than 1.
TEST_F(TieDependenceTest, TheReadersFromTieBitsAreThoseFromTheNetwork) {
  const StateCase c{"two words", 90, 0.08, false, 29};
  ModelSpecification spec = Project(c);
  CopyObservedNetwork(spec, 1);
  SetCurrentTieValue(3, 70, 2);
  SetCurrentTieValue(70, 5, 2);
  TieBits bits;
  BuildTieBits(spec, bits);
  std::mt19937 rng(31);
  int read = 0;
  for (uint8_t readers = 0; readers < 32; ++readers) {
    for (int t = 0; t < 2000; ++t) {
      const int a = t < 4 ? 70 : 1 + static_cast<int>(rng() % c.n);
      const int i = t < 2 ? 3 : 1 + static_cast<int>(rng() % c.n);
      const int j = t < 2 ? 5 : 1 + static_cast<int>(rng() % c.n);
      const bool from_bits = ReadsTie(readers, a, i, j, [&bits](int x, int y) { return TieBit(bits, x, y); });
      ASSERT_EQ(from_bits, ReadsTie(readers, a, i, j)) << int{readers} << ": " << a << ", " << i << " -> " << j;
      read += from_bits && a != i && a != j && readers != kEveryActor;
    }
  }
  EXPECT_GT(read, 1000);
  FreeModel(spec);
  ProjectGlobals.reset();
}

TEST_F(TieDependenceTest, TheReadersOfCommonModels) {
  ModelSpecification spec = Project(kStates[0]);
  const int M = spec.NumberOfWaves;
  TieDependence d;
  spec.ObjectiveIncluded[1] = spec.ObjectiveIncluded[2] = true;
  CollectTieDependence(spec, d);
  // Outdegree and reciprocity: the two ends, at a constant rate.
  EXPECT_EQ(d.choices, kTieEnds);
  EXPECT_TRUE(d.ConstantRates);
  EXPECT_FALSE(ChoicesReadTie(d, 3, 1, 2));
  EXPECT_TRUE(ChoicesReadTie(d, 2, 1, 2));
  EXPECT_FALSE(RateReadsTie(d, 1, 1, 2));
  spec.ObjectiveIncluded[3] = true;
  spec.RateIncluded[M] = true;
  CollectTieDependence(spec, d);
  EXPECT_EQ(d.choices, kSenderInNeighbours | kReceiverInNeighbours);
  EXPECT_FALSE(d.ConstantRates);
  EXPECT_EQ(d.rates, kTieEnds);
  spec.ObjectiveIncluded[4] = true;  // balance reads every option's out-degree
  CollectTieDependence(spec, d);
  EXPECT_EQ(d.choices & kEveryActor, kEveryActor);
  spec.ModelType = 2;
  spec.RateIncluded[M] = false;
  CollectTieDependence(spec, d);
  EXPECT_FALSE(d.ConstantRates);
  spec.ModelType = 1;
  spec.SignedNetwork = true;
  CollectTieDependence(spec, d);
  EXPECT_EQ(d.choices, kEveryActor);
  spec.SignedNetwork = false;
  FreeModel(spec);
}

}  // namespace
}  // namespace malvexa
