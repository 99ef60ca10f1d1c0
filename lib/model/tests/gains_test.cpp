// The micro-step's choice-set routines (all alters of a choice at once, all
// actors' network rates in one pass) against the routines they stand in for,
// taken one alter or one actor at a time, on random states: the results must
// agree bit for bit, as the simulated runs depend on them.
#include "lib/model/gains.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "lib/model/change_rates.h"
#include "lib/model/contributions.h"
#include "lib/model/model_workspace.h"
#include "lib/model/period_start.h"
#include "lib/model/revise_definition.h"
#include "lib/model/tie_changes.h"
#include "lib/model/tests/model_test_support.h"
#include "lib/project/numerics.h"
#include "lib/project/project_attach.h"

namespace malvexa {
namespace {

// Comparing bit patterns is stricter than comparing doubles: 0.0 and -0.0 count as different here
// though == calls them equal, and a NaN matches a NaN with the same bits, which == would refuse.
uint64_t Bits(double x) { return std::bit_cast<uint64_t>(x); }

using StateCase = testing::RandomStateCase;

// The last two values of a row are whether the network is symmetric and the seed. The tests derive
// their own generators from that seed by a different formula each, so a state stays the same
// across tests while their draws differ. The refusal tests below take only the first row.
constexpr StateCase kStates[] = {
    {"small dense", 9, 0.4, false, 3},
    {"small symmetric", 10, 0.35, true, 7},
    {"medium sparse", 40, 0.06, false, 11},
    {"medium mutual", 30, 0.2, false, 19},
};

// Supplies the random states for the tests of one choice or one rate pass. The reference in these
// tests is the single-alter or single-actor routine, run on the same spec, so a test holds no
// expected numbers of its own.
class ChoiceSetTest : public testing::ModelCoreTest {
 protected:
  ChoiceSetTest() : ModelCoreTest("choice") {}

  // The random state of a case (see RandomStateProject).
  ModelSpecification Project(const StateCase& c) {
    return testing::RandomStateProject("choice", c, 5, theta_, out_, log_);
  }

  // Handed to RandomStateProject when a state is built; the tests below do not read it.
  TPVector theta_;
};

// Runs through the effect positions h and, for each, the listed parameter codes, on three choice
// sets per state. The batch result is indexed by position in alters, not by actor number:
// values[a] belongs to alters[a].
TEST_F(ChoiceSetTest, ContributionsToAllAltersAreThoseOfEachAlter) {
  // Parameter codes: the interactions of the covariate effects (-1, 0, the
  // structural factors 1..7, peripheral 16, other variables and dyads) and
  // the structural effects' own parameters.
  const int codes[] = {-2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 16};
  for (const StateCase& c : kStates) {
    ModelSpecification spec = Project(c);
    std::mt19937 rng(c.seed + 100);
    std::vector<int> alters;
    // Sized for actor numbers 0 to n, which is more than the at most n - 1 alters of a choice
    // need, so one buffer serves all rounds.
    std::vector<double> values(static_cast<std::size_t>(c.n) + 1);
    for (int round = 0; round < 3; ++round) {
      const int i = 1 + static_cast<int>(rng() % c.n);
      alters.clear();
      for (int j = 1; j <= c.n; ++j) {
        // Round 0 offers all other actors; later rounds drop about a third. With gaps in the list,
        // a routine that mixed up position and actor number would give wrong entries: for alters
        // 2, 5, 6 the contribution of actor 5 must be at values[1].
        if (j != i && (round == 0 || rng() % 3 != 0)) alters.push_back(j);
      }
      // Set before the loop over h because that loop writes position 15 too: the value given here
      // holds only until h reaches 15.
      spec.ObjectiveParameters[15] = static_cast<int8_t>(round == 1 ? 5 : 6);
      for (int h = 1; h <= NetworkObjectiveEffectCount(spec); ++h) {
        for (const int P : codes) {
          // The code travels through spec, so the batch call and the single calls below see the
          // same parameter.
          spec.ObjectiveParameters[h] = static_cast<int8_t>(P);
          bool error = false;
          Contr_fnForAlters(spec, i, alters, h, values, out_, log_, error);
          ASSERT_FALSE(error) << c.name << " h = " << h;
          for (std::size_t a = 0; a < alters.size(); ++a) {
            const double want = Contr_fn(spec, i, alters[a], out_, log_, error, h);
            ASSERT_FALSE(error);
            ASSERT_EQ(Bits(values[a]), Bits(want)) << c.name << ": h = " << h << ", P = " << P << ", i = " << i
                                                   << ", j = " << alters[a] << ": " << values[a] << " vs " << want;
          }
        }
      }
    }
    FreeModel(spec);
  }
}

// The switches of one model variant; each adds its part to the same set of evaluation effects.
struct GainCase {
  const char* name;
  bool endowment;
  bool random_coefficients;
  bool tested_actors;
};

constexpr GainCase kGainCases[] = {
    {"evaluation only", false, false, false},
    {"with endowment", true, false, false},
    {"random coefficients", true, true, false},
    {"actor homogeneity test", false, false, true},
};

// Checks AlterGains twice per actor: first the gains alone, then the gains together with the
// contributions it records for the derivative bookkeeping.
TEST_F(ChoiceSetTest, GainsOfAChoiceSetAreThoseOfEachAlter) {
  for (const StateCase& c : kStates) {
    for (const GainCase& g : kGainCases) {
      ModelSpecification spec = Project(c);
      std::mt19937 rng(c.seed * 31 + 1);
      std::uniform_real_distribution<double> u(-1, 1);
      // Effect positions shift by four for each constant dyadic covariate. With one such covariate
      // similarity is 16 + 4 + 1 = 21 and second_similarity is 31.
      const int similarity = 16 + 4 * spec.ConstantDyadicCovariates + 1;
      const int second_similarity = similarity + 10;
      for (const int h : {1, 2, 3, 5, 13, 14, similarity, similarity + 4, second_similarity}) {
        spec.ObjectiveIncluded[h] = true;
        spec.ObjectiveValues[h] = u(rng);
      }
      // Codes 1 to 7 are structural factors, as in the test above, so these two effects are
      // interactions with factors 1 and 3, and the batch has to handle an included interaction as
      // well as plain effects.
      spec.ObjectiveParameters[similarity] = 1;
      spec.ObjectiveParameters[second_similarity] = 3;
      if (g.endowment) {
        // These four positions are included in the evaluation part as well, so both parts
        // contribute to the same effect with different weights.
        for (const int h : {1, 2, 3, 5}) {
          spec.EndowmentIncluded[h] = true;
          spec.EndowmentValues[h] = u(rng);
        }
      }
      // Stays empty unless random coefficients are in use, yet is passed to both routines in all
      // cases.
      rrarray coefficients;
      if (g.random_coefficients) {
        // The numbers 1 to 3 given to the two evaluation effects and the endowment effect match
        // the filled positions of each actor's row. Row 0 and position 0 exist only to keep the
        // numbering from 1, hence the sizes n + 1 and 4.
        spec.RandomCoefficientsInUse = true;
        ProjectGlobals.ObjectiveRandomNumbers[3] = 1;
        ProjectGlobals.ObjectiveRandomNumbers[similarity] = 2;
        ProjectGlobals.EndowmentRandomNumbers[1] = 3;
        coefficients.assign(static_cast<std::size_t>(c.n) + 1, R_Ar(4, 0.0));
        for (int i = 1; i <= c.n; ++i) {
          R_Ar& row = coefficients[static_cast<std::size_t>(i)];
          for (int r = 1; r <= 3; ++r) row[static_cast<std::size_t>(r)] = u(rng);
        }
      }
      if (g.tested_actors) {
        ProjectGlobals.TestCode = 12;
        ProjectGlobals.TestValueGiven = true;
        ProjectGlobals.TestValue = 0.75;
        // Actors 1, 3, 5 and so on are tested, so the loop below meets choosers and alters of both
        // kinds.
        for (int i = 1; i <= c.n; i += 2) ProjectGlobals.TestedActors[static_cast<std::size_t>(i)] = true;
      }
      // The precondition of AlterGains. It fails while ScoreMethod is on, which is why that flag
      // is raised only later, for the single-alter reference.
      ASSERT_TRUE(AlterGainsApply(spec));
      IncludedNetworkEffects effects;
      // Must come after the inclusion flags are set: the list is collected once and does not
      // follow later changes of the flags.
      CollectIncludedNetworkEffects(spec, effects);
      std::vector<int> alters;
      std::vector<double> gains(static_cast<std::size_t>(c.n) + 1);
      std::vector<double> values(static_cast<std::size_t>(c.n) + 1);
      for (int i = 1; i <= c.n; ++i) {
        alters.clear();
        for (int j = 1; j <= c.n; ++j) {
          if (j != i && rng() % 4 != 0) alters.push_back(j);
        }
        bool error = false;
        AlterGains(spec, i, alters, gains, values, out_, log_, error, coefficients, effects);
        ASSERT_FALSE(error);
        for (std::size_t a = 0; a < alters.size(); ++a) {
          const int j = alters[a];
          const double want = UtilityPlusGratificationGain(spec, i, j, out_, log_, error, coefficients, effects);
          ASSERT_FALSE(error);
          ASSERT_EQ(Bits(gains[a]), Bits(want))
              << c.name << ", " << g.name << ": i = " << i << ", j = " << j << ": " << gains[a] << " vs " << want;
        }
        // Recording the contributions: those the gains alter by alter record.
        spec.ChangeContributions.Resize({7, ccmax + 1, c.n + 1});
        // The last argument asks for the contributions to be stored in ChangeContributions, which
        // was resized just before so that its last index reaches actor n.
        AlterGains(spec, i, alters, gains, values, out_, log_, error, coefficients, effects, true);
        ASSERT_FALSE(error);
        // Copied out before the reference runs, because the single-alter routine writes the same
        // entries (first index 2 for evaluation, 3 for endowment) and would otherwise be compared
        // with itself.
        std::vector<double> recorded;
        for (const int j : alters) {
          for (const int h : effects.objective) recorded.push_back(spec.ChangeContributions(2, h, j));
          for (const int h : effects.endowment) recorded.push_back(spec.ChangeContributions(3, h, j));
        }
        // Makes the single-alter routine record its contributions too. It is switched off again
        // before the next actor, whose AlterGains call needs it off.
        spec.ScoreMethod = true;
        // Walks the copy in the order it was filled: alter by alter, evaluation effects before
        // endowment effects. With 9 evaluation and 4 endowment effects the entries of the second
        // alter start at index 13.
        std::size_t next = 0;
        for (std::size_t a = 0; a < alters.size(); ++a) {
          const int j = alters[a];
          const double want = UtilityPlusGratificationGain(spec, i, j, out_, log_, error, coefficients, effects);
          ASSERT_EQ(Bits(gains[a]), Bits(want)) << c.name << ", " << g.name << ", recorded: i = " << i << ", j = " << j;
          for (const int h : effects.objective) {
            ASSERT_EQ(Bits(recorded[next++]), Bits(spec.ChangeContributions(2, h, j)))
                << c.name << ", " << g.name << ": h = " << h;
          }
          for (const int h : effects.endowment) {
            ASSERT_EQ(Bits(recorded[next++]), Bits(spec.ChangeContributions(3, h, j)))
                << c.name << ", " << g.name << ": h = " << h;
          }
        }
        spec.ScoreMethod = false;
      }
      FreeModel(spec);
      // Random coefficient numbers and test settings live outside spec, so without this the next
      // variant would inherit them.
      ProjectGlobals.reset();
    }
  }
}

struct ReceiverCase {
  const char* name;
  std::vector<int> effects;
  bool random_coefficients;
};

// GainsByReceiver fills one entry per actor number instead of one per position in an alter list,
// and serves only models built from effects 1, 2 and 3. The cases cover single effects, pairs and
// all three.
TEST_F(ChoiceSetTest, GainsByReceiverAreThoseOfEachAlter) {
  const ReceiverCase cases[] = {
      {"out-degree", {1}, false},
      {"transitive triplets", {3}, false},
      {"out-degree and reciprocity", {1, 2}, false},
      {"reciprocity and transitive triplets", {2, 3}, false},
      {"all three", {1, 2, 3}, false},
      {"all three, random coefficients", {1, 2, 3}, true},
  };
  for (const StateCase& c : kStates) {
    for (const ReceiverCase& r : cases) {
      ModelSpecification spec = Project(c);
      std::mt19937 rng(c.seed * 17 + 5);
      std::uniform_real_distribution<double> u(-1, 1);
      for (const int h : r.effects) {
        spec.ObjectiveIncluded[h] = true;
        spec.ObjectiveValues[h] = u(rng);
      }
      // A parameter of -0 enters as 0.
      spec.ObjectiveValues[r.effects.front()] = -0.0;
      // Only effect 3 gets a random coefficient, so a row needs just position 1 besides the unused
      // position 0.
      rrarray coefficients;
      if (r.random_coefficients) {
        spec.RandomCoefficientsInUse = true;
        ProjectGlobals.ObjectiveRandomNumbers[3] = 1;
        coefficients.assign(static_cast<std::size_t>(c.n) + 1, R_Ar(2, 0.0));
        for (int i = 1; i <= c.n; ++i) coefficients[static_cast<std::size_t>(i)][1] = u(rng);
      }
      IncludedNetworkEffects effects;
      CollectIncludedNetworkEffects(spec, effects);
      // Starting from NaN exposes an entry that the first actor's call leaves unwritten, since its
      // bits cannot match a finite gain.
      std::vector<double> gains(static_cast<std::size_t>(c.n) + 1, std::numeric_limits<double>::quiet_NaN());
      for (int i = 1; i <= c.n; ++i) {
        ASSERT_TRUE(GainsByReceiverApply(spec, effects, i)) << c.name << ", " << r.name;
        GainsByReceiver(spec, i, coefficients, effects, gains);
        // The actor's own entry stands for making no change and must be exactly +0.0; a -0.0 would
        // fail here.
        EXPECT_EQ(Bits(gains[static_cast<std::size_t>(i)]), Bits(0.0)) << c.name << ", " << r.name << ": i = " << i;
        for (int j = 1; j <= c.n; ++j) {
          if (j == i) continue;
          bool error = false;
          const double want = UtilityPlusGratificationGain(spec, i, j, out_, log_, error, coefficients, effects);
          ASSERT_FALSE(error);
          ASSERT_EQ(Bits(gains[static_cast<std::size_t>(j)]), Bits(want))
              << c.name << ", " << r.name << ": i = " << i << ", j = " << j << ": " << gains[j] << " vs " << want;
        }
      }
      FreeModel(spec);
      ProjectGlobals.reset();
    }
  }
}

// The weights of a choice from the gains by receiver, summed from n down as
// the choice sums them; from the tables' rows, and from the network's bits
// where those are taken (the count of such choices goes into fromBits).
void ExpectTableWeights(ReceiverChoiceTable& table, ModelSpecification& spec, const IncludedNetworkEffects& effects,
                        const std::string& when, int* fromBits = nullptr) {
  // The ASSERT macros leave only this helper on a failure, not the calling test, so the when text
  // has to say which of the caller's steps went wrong.
  const int n = spec.NumberOfActors;
  std::vector<double> gains(static_cast<std::size_t>(n) + 1);
  const rrarray none;
  // Built afresh in each call from the current network, so callers may toggle ties between calls.
  TieBits bits;
  BuildTieBits(spec, bits);
  for (int i = 1; i <= n; ++i) {
    GainsByReceiver(spec, i, none, effects, gains);
    double want = 0;
    // Floating-point addition depends on order, so a sum taken from 1 up could differ in its last
    // bits. The term h = i has gain 0 and enters as the weight of making no change.
    for (int h = n; h >= 1; --h) want += SafeExp(gains[static_cast<std::size_t>(h)]);
    // Tries no receiver (0), the actor itself, the next actor and one about half way round,
    // wrapping past n. For n = 9 and i = 9 these are 0, 9, 1 and 5. The first two must report a
    // chosen gain of 0.
    for (const int j : {0, i, 1 + (i % n), 1 + ((i + n / 2) % n)}) {
      double sum = -1;
      double chosen = -1;
      table.Weights(spec, i, j, effects, sum, chosen);
      ASSERT_EQ(Bits(sum), Bits(want)) << when << ": i = " << i << ", j = " << j;
      const double gain = j >= 1 && j != i ? gains[static_cast<std::size_t>(j)] : 0.0;
      ASSERT_EQ(Bits(chosen), Bits(gain)) << when << ": i = " << i << ", j = " << j;
      // This overload returns false when it does not take the choice from the bits; the table
      // result checked above then stands alone.
      if (!table.Weights(spec, bits, i, j, effects, sum, chosen)) continue;
      // The bits may be taken for directed networks only, so a symmetric state getting this far is
      // a failure.
      ASSERT_FALSE(spec.Symmetric) << when;
      ASSERT_EQ(Bits(sum), Bits(want)) << when << ", from the bits: i = " << i << ", j = " << j;
      ASSERT_EQ(Bits(chosen), Bits(gain)) << when << ", from the bits: i = " << i << ", j = " << j;
      // Counts choices, not actors: up to four per actor in one call of this helper.
      if (fromBits != nullptr) ++*fromBits;
    }
  }
}

// RepeatedSum must give what count separate additions of w to s give, including the rounding of
// each step, so s + count * w would not do.
TEST(RepeatedSum, IsTheAdditionsOneByOne) {
  // Sums in one binade and across many, a w of exactly half a grid step
  // (and one and a half) where the rounding follows the sum's last bit,
  // w below half a step, and the values a jump must not be taken from.
  const double step = std::ldexp(1.0, -52);
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    double s;
    double w;
    int count;
  };
  // With step the spacing of doubles just above 1, adding step / 2 is a tie that rounds to the
  // even last bit: from 1 the sum never moves, from 1 + step it goes to 1 + 2 * step and stays.
  // Adding 1.5 * step from 1 + step first moves one step, then two each time. In the overflow case
  // the first addition already gives infinity.
  const Case cases[] = {
      {"from 0", 0.0, 0.3, 1000},
      {"one binade", 1.0, 1e-6, 5000},
      {"many binades", 1e-3, 0.7, 100000},
      {"half a step", 1.0, step / 2, 40},
      {"half a step, odd sum", 1.0 + step, step / 2, 40},
      {"one and a half steps", 1.0 + step, 1.5 * step, 40},
      {"below half a step", 1.0, step / 4, 40},
      {"a quarter past half a step", 1.0, 0.75 * step, 40},
      {"w above s", 1e-10, 3.0, 50},
      {"subnormal w", 1e-300, 4.9e-324, 20},
      {"near the subnormals", 1e-306, 1e-307, 200},
      {"negative s", -5.0, 0.375, 100},
      {"zero w", 1.5, 0.0, 10},
      {"negative w", 1.5, -0.25, 10},
      {"infinite s", inf, 1.0, 10},
      {"overflow", 1.7e308, 1e307, 10},
      {"no additions", 2.5, 1.0, 0},
  };
  for (const Case& c : cases) {
    double want = c.s;
    for (int k = 0; k < c.count; ++k) want += c.w;
    EXPECT_EQ(Bits(RepeatedSum(c.s, c.w, c.count)), Bits(want)) << c.name;
  }
  // Random weights and run lengths, one sum carried along as a choice adds
  // them.
  std::mt19937 rng(55);
  std::uniform_real_distribution<double> exponent(-8, 8);
  std::uniform_int_distribution<int> run(0, 300);
  double sum = 0;
  double want = 0;
  for (int k = 0; k < 4000; ++k) {
    // Every seventh weight is a power of two, with a single significant bit; the others are 2 to a
    // random power between -8 and 8.
    const double w = k % 7 == 0 ? 0.5 * std::ldexp(1.0, static_cast<int>(exponent(rng))) : std::exp2(exponent(rng));
    const int count = run(rng);
    // The sum is carried from run to run, so a wrong last bit in one run also spoils the start of
    // the next.
    sum = RepeatedSum(sum, w, count);
    for (int x = 0; x < count; ++x) want += w;
    ASSERT_EQ(Bits(sum), Bits(want)) << k;
    // Starting again from 0 every 500 runs brings back the small sums, where the binade changes
    // often.
    if (k % 500 == 499) sum = want = 0;
  }
}

TEST_F(ChoiceSetTest, ReceiverChoiceTableFollowsParametersAndStates) {
  // One table through every state and model: what it keeps from one must
  // not leak into the next.
  ReceiverChoiceTable table;
  // Effects 1, 2 and 3 all present, without the third, and the third alone, so the shared table
  // meets effects that come and go between models.
  const std::vector<std::vector<int>> models = {{1, 2, 3}, {1, 2}, {3}};
  for (const StateCase& c : kStates) {
    for (const std::vector<int>& model : models) {
      ModelSpecification spec = Project(c);
      std::mt19937 rng(c.seed * 7 + 3);
      std::uniform_real_distribution<double> u(-1, 1);
      for (const int h : model) {
        spec.ObjectiveIncluded[h] = true;
        spec.ObjectiveValues[h] = u(rng);
      }
      IncludedNetworkEffects effects;
      CollectIncludedNetworkEffects(spec, effects);
      ASSERT_TRUE(GainsByReceiverApply(spec, effects, 1));
      const std::string name = std::string(c.name) + ", " + std::to_string(model.size()) + " effects";
      ExpectTableWeights(table, spec, effects, name);
      // A parameter one bit away, and then back.
      const int h = model.back();
      const double was = spec.ObjectiveValues[h];
      // The weights lie between -1 and 1, so stepping towards 2 gives the next larger double. A
      // table that compared parameters with a tolerance would keep its old entries and fail the
      // bitwise check.
      spec.ObjectiveValues[h] = std::nextafter(was, 2.0);
      ExpectTableWeights(table, spec, effects, name + ", a parameter one bit up");
      spec.ObjectiveValues[h] = was;
      ExpectTableWeights(table, spec, effects, name + ", the parameter back");
      // Ties toggled: the counts change, the kept entries stay right.
      for (int step = 0; step < 10; ++step) {
        const int i = 1 + static_cast<int>(rng() % c.n);
        const int j = 1 + static_cast<int>(rng() % c.n);
        if (i == j) continue;
        ChangeTie(spec, i, j);
        // A symmetric network stores a tie in both directions, so both are toggled before the
        // weights are checked.
        if (c.symmetric) ChangeTie(spec, j, i);
      }
      ExpectTableWeights(table, spec, effects, name + ", after toggles");
      // An effect left out.
      spec.ObjectiveIncluded[model.front()] = false;
      // The effect list has to be collected again to notice the cleared flag. For the model {3}
      // this takes away the only effect the test had set.
      CollectIncludedNetworkEffects(spec, effects);
      ExpectTableWeights(table, spec, effects, name + ", an effect left out");
      FreeModel(spec);
    }
  }
}

TEST_F(ChoiceSetTest, WeightsFromTheBitsAreThoseFromTheTables) {
  // Sparse networks, where most receivers are plain and come in long runs,
  // a dense one, where the bits give way to the tables, and actors with no
  // out-tie.
  const StateCase states[] = {
      {"large sparse", 300, 0.012, false, 23},
      {"medium sparse", 120, 0.03, false, 29},
      {"dense", 40, 0.45, false, 31},
  };
  ReceiverChoiceTable table;
  const std::vector<std::vector<int>> models = {{1, 2, 3}, {1, 2}, {3}, {2, 3}};
  for (const StateCase& c : states) {
    for (const std::vector<int>& model : models) {
      ModelSpecification spec = Project(c);
      std::mt19937 rng(c.seed * 5 + 1);
      std::uniform_real_distribution<double> u(-1.5, 1.5);
      for (const int h : model) {
        spec.ObjectiveIncluded[h] = true;
        spec.ObjectiveValues[h] = u(rng);
      }
      IncludedNetworkEffects effects;
      CollectIncludedNetworkEffects(spec, effects);
      const std::string name = std::string(c.name) + ", " + std::to_string(model.size()) + " effects";
      int fromBits = 0;
      ExpectTableWeights(table, spec, effects, name, &fromBits);
      for (int a = 1; a <= 3; ++a) {
        for (int b = 1; b <= c.n; ++b) {
          // ChangeTie toggles, so the check is needed to remove ties without creating new ones.
          // The states here are directed, so one direction is enough.
          if (CurrentTie(a, b)) ChangeTie(spec, a, b);
        }
      }
      ExpectTableWeights(table, spec, effects, name + ", some actors without out-ties", &fromBits);
      // Every choice of the largest, sparsest network comes from the bits.
      EXPECT_GT(fromBits, 0) << name;
      // Two calls of the helper, four receivers each, for n actors: 8 * 300 = 2400 choices, none
      // of which may fall back to the tables.
      if (c.n >= 300) {
        EXPECT_EQ(fromBits, 8 * c.n) << name;
      }
      FreeModel(spec);
    }
  }
}

// Each case starts from effects 1, 2 and 3, a model the tests above show to be accepted, and
// changes one thing, so a refusal can be traced to that change. An effect of 0 means no extra
// effect is added.
TEST_F(ChoiceSetTest, GainsByReceiverAreRefusedOutsideTheirModels) {
  struct Refusal {
    const char* name;
    int effect;
    bool endowment;
    bool tested;
    bool score;
  };
  const Refusal refusals[] = {
      {"another objective effect", 5, false, false, false},
      {"an endowment effect", 0, true, false, false},
      {"a tested actor", 0, false, true, false},
      {"the derivative bookkeeping", 0, false, false, true},
  };
  for (const Refusal& r : refusals) {
    ModelSpecification spec = Project(kStates[0]);
    for (const int h : {1, 2, 3}) spec.ObjectiveIncluded[h] = true;
    if (r.effect > 0) spec.ObjectiveIncluded[r.effect] = true;
    if (r.endowment) spec.EndowmentIncluded[1] = true;
    if (r.tested) {
      ProjectGlobals.TestCode = 12;
      ProjectGlobals.TestValueGiven = true;
      ProjectGlobals.TestValue = 0.75;
      // The tested actor is the one GainsByReceiverApply is asked about below.
      ProjectGlobals.TestedActors[2] = true;
    }
    spec.ScoreMethod = r.score;
    IncludedNetworkEffects effects;
    CollectIncludedNetworkEffects(spec, effects);
    EXPECT_FALSE(GainsByReceiverApply(spec, effects, 2)) << r.name;
    spec.ScoreMethod = false;
    FreeModel(spec);
    ProjectGlobals.reset();
  }
}

struct RateCase {
  const char* name;
  bool covariate;
  bool outdegree;
  bool reciprocity;
  bool transitivity;
  bool inverse;
};

constexpr RateCase kRateCases[] = {
    {"constant", false, false, false, false, false},
    {"covariate", true, false, false, false, false},
    {"degrees", false, true, true, true, true},
    {"everything", true, true, true, true, true},
};

// NetworkLambdas fills the rates of all actors in one pass; NetworkLambda gives the reference for
// one actor at a time.
TEST_F(ChoiceSetTest, NetworkRatesOfAllActorsAreThoseOfEachActor) {
  for (const StateCase& c : kStates) {
    for (const RateCase& r : kRateCases) {
      ModelSpecification spec = Project(c);
      // The rate effects sit from position M on: out-degree, transitivity, reciprocity, inverse
      // and covariate. With 3 waves they are positions 3 to 7. Their values are set even when the
      // flag is off, so a pass that overlooked a flag would show a different rate.
      const int M = spec.NumberOfWaves;
      spec.RateValues[1] = 1.3;
      spec.RateIncluded[M] = r.outdegree;
      spec.RateValues[M] = 0.11;
      spec.RateIncluded[M + 1] = r.transitivity;
      spec.RateValues[M + 1] = -0.4;
      spec.RateIncluded[M + 2] = r.reciprocity;
      spec.RateValues[M + 2] = 0.07;
      spec.RateIncluded[M + 3] = r.inverse;
      spec.RateValues[M + 3] = 0.3;
      spec.RateIncluded[M + 4] = r.covariate;
      spec.RateValues[M + 4] = -0.05;
      // Called after the flags and values above are final, so that what it prepares belongs to
      // this model.
      PrecomputeRates(spec);
      // Some actors cannot change.
      for (int i = 3; i <= c.n; i += 4) spec.CanChangeNetwork[static_cast<std::size_t>(i)] = false;
      // The -1 marks entries not yet written, so an actor the pass skipped, such as one that
      // cannot change, would be noticed.
      std::vector<double> rates(static_cast<std::size_t>(c.n) + 1, -1.0);
      ASSERT_TRUE(NetworkLambdas(spec, rates));
      for (int i = 1; i <= c.n; ++i) {
        bool error = false;
        const double want = NetworkLambda(spec, i, error, out_, log_);
        ASSERT_FALSE(error);
        ASSERT_EQ(Bits(rates[static_cast<std::size_t>(i)]), Bits(want)) << c.name << ", " << r.name << ": i = " << i;
      }
      FreeModel(spec);
    }
  }
}

// A refusal must also leave the caller's array alone: after both refusals the rates still hold the
// -1 they started with.
TEST_F(ChoiceSetTest, RatesOfOtherModelsAreLeftToEachActor) {
  ModelSpecification spec = Project(kStates[0]);
  std::vector<double> rates(static_cast<std::size_t>(spec.NumberOfActors) + 1, -1.0);
  spec.ModelType = 2;
  EXPECT_FALSE(NetworkLambdas(spec, rates));
  // Back to the accepted type, so that the next refusal is due to ScoreMethod alone.
  spec.ModelType = 1;
  spec.ScoreMethod = true;
  EXPECT_FALSE(NetworkLambdas(spec, rates));
  EXPECT_FALSE(AlterGainsApply(spec));
  for (const double rate : rates) EXPECT_EQ(rate, -1.0);
  spec.ScoreMethod = false;
  FreeModel(spec);
}

// Every entry of the transposed two-path table against TwoPathTable.
void ExpectTransposedTwoPaths(const ModelSpecification& spec, const std::string& when) {
  // The comparison below makes sense only while the spec keeps the transposed table, so this is
  // checked first.
  ASSERT_TRUE(TransposedTwoPathsKept(spec)) << when;
  for (int a = 1; a <= spec.NumberOfActors; ++a) {
    for (int b = 1; b <= spec.NumberOfActors; ++b) {
      ASSERT_EQ(spec.TransposedTwoPathTable(b, a), spec.TwoPathTable(a, b)) << when << ": a = " << a << ", b = " << b;
    }
  }
}

// The tables are updated step by step with each tie change. An error in one update stays in the
// counts, so a full comparison after every 40 of the 400 changes is enough to catch it.
TEST_F(ChoiceSetTest, TheTransposedTwoPathsFollowEveryTieChange) {
  for (const StateCase& c : kStates) {
    ModelSpecification spec = Project(c);
    ExpectTransposedTwoPaths(spec, std::string(c.name) + ", recount");
    std::mt19937 rng(c.seed + 7);
    for (int change = 1; change <= 400; ++change) {
      const int i = 1 + static_cast<int>(rng() % c.n);
      const int j = 1 + static_cast<int>(rng() % c.n);
      ChangeTie(spec, i, j);
      if (c.symmetric) ChangeTie(spec, j, i);
      if (change % 40 == 0) ExpectTransposedTwoPaths(spec, std::string(c.name) + ", change " + std::to_string(change));
    }
    FreeModel(spec);
  }
}

// The same check for signed networks, where a tie has the value -1, 0 or 1 and moves by PlusTie
// and MinTie instead of being toggled. The project is set up by hand here, not taken from a random
// state.
TEST_F(ChoiceSetTest, TheTransposedTwoPathsFollowEverySignedStep) {
  const int n = 12;
  ModelSpecification spec = testing::NewProject("choice", n, 2);
  spec.SignedNetwork = true;
  spec.MinTieValue = -1;
  spec.MaxTieValue = 1;
  spec.CurrentPeriod = 1;
  spec.TwoPathTablesWanted = true;
  // The tables need their size before InitialiseRunningStatistics fills them from the network
  // drawn below.
  for (PairTable* table : {&spec.SharedOutTable, &spec.SharedInTable, &spec.TwoPathTable, &spec.TransposedTwoPathTable,
                           &spec.NegNegSharedOutTable, &spec.PosNegSharedOutTable, &spec.PosNegTwoPathTable,
                           &spec.NegPosTwoPathTable, &spec.NegNegTwoPathTable}) {
    table->Allocate(n);
  }
  std::mt19937 rng(99);
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      // About a third of the pairs get a tie, half of them negative.
      if (i != j && rng() % 3 == 0) SetCurrentTieValue(i, j, rng() % 2 == 0 ? 1 : -1);
    }
  }
  InitialiseRunningStatistics(spec);
  ExpectTransposedTwoPaths(spec, "signed recount");
  for (int step = 1; step <= 300; ++step) {
    const int i = 1 + static_cast<int>(rng() % n);
    const int j = 1 + static_cast<int>(rng() % n);
    if (i == j) continue;
    const int8_t value = CurrentTieValue(i, j);
    // Keeps the value in range: at -1 the step must go up, at 1 it must go down, and at 0 a coin
    // decides.
    if (value < spec.MaxTieValue && (value == spec.MinTieValue || rng() % 2 == 0)) {
      PlusTie(spec, i, j);
    } else {
      MinTie(spec, i, j);
    }
    ASSERT_FALSE(spec.SimulationError) << spec.SimulationErrorMessage;
    if (step % 30 == 0) ExpectTransposedTwoPaths(spec, "signed step " + std::to_string(step));
  }
  FreeModel(spec);
}

// One object serves all draws, so values met before and new ones are mixed, and the answer must
// equal SafeExp bit for bit in both situations.
TEST(GainExponentialsTest, GivesSafeExpOfEveryGain) {
  GainExponentials exponentials;
  std::mt19937 rng(2024);
  std::uniform_real_distribution<double> u(-8, 8);
  // Few distinct values met again and again, as in a choice set, mixed with
  // values met once, and the edges of SafeExp.
  std::vector<double> repeated;
  for (int k = 0; k < 12; ++k) repeated.push_back(u(rng));
  // Holds values on both sides of 700 and -700, the infinities and the smallest positive double.
  // The two zeros compare equal but have different bits, which matters to a lookup by value or by
  // bits.
  const double edges[] = {0.0, -0.0, 700.0, 700.5, -700.0, -701.0, 1e308, -1e308,
                          std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::denorm_min(), std::nextafter(0.0, 1.0)};
  for (int draw = 0; draw < 20000; ++draw) {
    double gain = 0;
    // A quarter of the draws are fresh values, a quarter are edges, and the other half come from
    // the 12 repeated values, each of which is met roughly 800 times.
    switch (rng() % 4) {
      case 0:
        gain = u(rng);
        break;
      case 1:
        gain = edges[rng() % std::size(edges)];
        break;
      default:
        gain = repeated[rng() % repeated.size()];
        break;
    }
    ASSERT_EQ(Bits(exponentials(gain)), Bits(SafeExp(gain))) << "gain " << gain;
  }
  // NaN is not equal even to itself, so a lookup by == would not find it again; asking twice
  // covers both the first and a repeated request.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(std::isnan(exponentials(nan)));
  EXPECT_TRUE(std::isnan(exponentials(nan)));
}

}  // namespace
}  // namespace malvexa
