/*
 * Checks the running statistics of a network simulation (tie counts, degrees, transitive counts,
 * pair tables, maxima, rate factors and the distance to the observed wave) by recomputing them
 * from the tie values with plain matrix products. The fixture sets up a small model in the global
 * data arrays and in one ModelSpecification. A test then fills a network, has the statistics
 * counted with InitialiseRunningStatistics, and applies toggles or signed steps. After the changes
 * it compares the specification with FromDefinitions, with a snapshot taken earlier, or with a
 * second run through the plain toggle. The recount has to come after the network is filled,
 * because the changes update counts that are assumed to fit the current ties.
 */
#include "lib/model/tie_changes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "lib/model/tests/model_test_support.h"
#include "lib/project/data_arrays.h"
#include "lib/project/numerics.h"
#include "lib/project/project_attach.h"

namespace malvexa {
namespace {

// A square 0/1 matrix over actors 0..n (row and column 0 stay 0).
struct Matrix {
  // Actors are numbered from 1, so the storage has n + 1 rows and columns and the index is a * (n
  // + 1) + b. With n = 2 there are 9 cells and (1, 2) is cell 1 * 3 + 2 = 5.
  int n = 0;
  std::vector<int32_t> cells;

  explicit Matrix(int actors) : n(actors), cells(static_cast<std::size_t>(actors + 1) * (actors + 1), 0) {}
  int32_t& operator()(int a, int b) { return cells[static_cast<std::size_t>(a) * (n + 1) + b]; }
  int32_t operator()(int a, int b) const { return cells[static_cast<std::size_t>(a) * (n + 1) + b]; }
};

Matrix Transposed(const Matrix& x) {
  Matrix t(x.n);
  for (int a = 1; a <= x.n; ++a) {
    for (int b = 1; b <= x.n; ++b) t(b, a) = x(a, b);
  }
  return t;
}

// Entry (a, b) sums x(a, u) * y(u, b) over the intermediate actors u, so for 0/1 matrices it
// counts the u with both ties. The argument order and transposes decide which configuration that
// is: P times its transpose counts the actors that a and b both choose, the transpose times P
// counts those choosing both, and P times P counts the paths a to u to b.
Matrix Product(const Matrix& x, const Matrix& y) {
  // The matrix starts at zero, which the += below depends on.
  Matrix p(x.n);
  for (int a = 1; a <= x.n; ++a) {
    for (int b = 1; b <= x.n; ++b) {
      for (int u = 1; u <= x.n; ++u) p(a, b) += x(a, u) * y(u, b);
    }
  }
  return p;
}

// Positive (x >= 1) or negative (x <= -1) ties of the current network.
Matrix Adjacency(int n, bool negative) {
  Matrix x(n);
  for (int a = 1; a <= n; ++a) {
    for (int b = 1; b <= n; ++b) {
      const int8_t value = CurrentTieValue(a, b);
      // The comparison yields 0 or 1, so a tie value above 1 still contributes one tie. A value of
      // 0 is in neither the positive nor the negative matrix.
      x(a, b) = negative ? (value <= -1) : (value >= 1);
    }
  }
  return x;
}

// The running statistics computed from their definitions.
struct Expected {
  int n = 0;
  int32_t tie_count = 0;
  std::vector<int32_t> out, in, reciprocated, transitive;
  // The matrices have no default constructor, so they start with 0 actors and are replaced by the
  // products in FromDefinitions.
  Matrix shared_out{0}, shared_in{0}, two_path{0};
  Matrix neg_neg_shared_out{0}, pos_neg_shared_out{0}, pos_neg_two_path{0}, neg_pos_two_path{0},
      neg_neg_two_path{0};
};

// Reads the current network alone and uses no kept count, so its result cannot inherit a mistake
// from the updates under test. The cost is several triple loops over the actors, which is why the
// long random tests call it once in 100 steps and not after each change.
Expected FromDefinitions(int n) {
  Expected e;
  e.n = n;
  // Slot 0 stays 0 in each vector so that indices are actor numbers.
  e.out.assign(n + 1, 0);
  e.in.assign(n + 1, 0);
  e.reciprocated.assign(n + 1, 0);
  e.transitive.assign(n + 1, 0);
  for (int a = 1; a <= n; ++a) {
    for (int b = 1; b <= n; ++b) {
      // Tie count and degrees take any nonzero value, so in a signed network a negative tie counts
      // as well. The products below separate the two signs.
      if (CurrentTieValue(a, b) == 0) continue;
      ++e.tie_count;
      ++e.out[a];
      ++e.in[b];
      // Counted from the side of actor a; a mutual pair is met twice in the loops and adds one to
      // each of its two actors.
      if (CurrentTieValue(b, a) != 0) ++e.reciprocated[a];
    }
  }
  const Matrix P = Adjacency(n, false);
  const Matrix N = Adjacency(n, true);
  e.shared_out = Product(P, Transposed(P));
  e.shared_in = Product(Transposed(P), P);
  e.two_path = Product(P, P);
  e.neg_neg_shared_out = Product(N, Transposed(N));
  e.pos_neg_shared_out = Product(P, Transposed(N));
  e.pos_neg_two_path = Product(P, N);
  e.neg_pos_two_path = Product(N, P);
  e.neg_neg_two_path = Product(N, N);
  for (int a = 1; a <= n; ++a) {
    // For each positive tie from a to b this adds the number of paths from a through some u to b.
    // With ties 1 to 2, 2 to 3 and 1 to 3, two_path(1, 3) is 1 and transitive[1] becomes 1.
    for (int b = 1; b <= n; ++b) e.transitive[a] += P(a, b) * e.two_path(a, b);
  }
  return e;
}

// Needs a non-empty vector, since max_element would otherwise give an end iterator that is then
// dereferenced. The vectors of Expected have at least slot 0, whose 0 cannot exceed a real count.
int32_t Largest(const std::vector<int32_t>& counts) { return *std::max_element(counts.begin(), counts.end()); }

::testing::AssertionResult SameTable(const char* name, const PairTable& table, const Matrix& expected) {
  for (int a = 1; a <= expected.n; ++a) {
    for (int b = 1; b <= expected.n; ++b) {
      // The diagonal is left out: the product has an actor's own degree there, while a pair table
      // is asked about two different actors.
      if (a == b || table(a, b) == expected(a, b)) continue;
      return ::testing::AssertionFailure() << name << "[" << a << "][" << b << "] = " << table(a, b)
                                         << ", expected " << expected(a, b);
    }
  }
  return ::testing::AssertionSuccess();
}

// Selects what SameCounts compares besides the tie count and the degrees, which it checks in all
// cases. The default suits an unsigned toggle; the signed tables have to be asked for because they
// are allocated for signed networks alone, and the transitive counts can be left out where a
// routine does not maintain them.
struct Compared {
  bool tables = true;
  bool signed_tables = false;
  bool transitive = true;
};

// Counts and off-diagonal table entries equal the definitions.
::testing::AssertionResult SameCounts(const ModelSpecification& spec, const Expected& e, Compared what) {
  if (spec.TieCount != e.tie_count) {
    return ::testing::AssertionFailure() << "TieCount " << spec.TieCount << ", expected " << e.tie_count;
  }
  for (int a = 1; a <= e.n; ++a) {
    if (spec.OutDegree[a] != e.out[a] || spec.InDegree[a] != e.in[a] ||
        spec.ReciprocatedDegree[a] != e.reciprocated[a]) {
      return ::testing::AssertionFailure() << "degrees of actor " << a << ": " << spec.OutDegree[a] << " "
                                         << spec.InDegree[a] << " " << spec.ReciprocatedDegree[a] << ", expected "
                                         << e.out[a] << " " << e.in[a] << " " << e.reciprocated[a];
    }
    if (what.transitive && spec.TransitiveCount[a] != e.transitive[a]) {
      return ::testing::AssertionFailure() << "TransitiveCount[" << a << "] = " << spec.TransitiveCount[a]
                                         << ", expected " << e.transitive[a];
    }
  }
  if (what.tables) {
    // The three comparisons are all evaluated when the list is built, and the loop then reports
    // the first that failed.
    for (auto result : {SameTable("SharedOutTable", spec.SharedOutTable, e.shared_out),
                        SameTable("SharedInTable", spec.SharedInTable, e.shared_in),
                        SameTable("TwoPathTable", spec.TwoPathTable, e.two_path)}) {
      if (!result) return result;
    }
  }
  // Needs the five signed tables to be allocated, so callers set this flag for signed networks.
  if (what.signed_tables) {
    for (auto result : {SameTable("NegNegSharedOutTable", spec.NegNegSharedOutTable, e.neg_neg_shared_out),
                        SameTable("PosNegSharedOutTable", spec.PosNegSharedOutTable, e.pos_neg_shared_out),
                        SameTable("PosNegTwoPathTable", spec.PosNegTwoPathTable, e.pos_neg_two_path),
                        SameTable("NegPosTwoPathTable", spec.NegPosTwoPathTable, e.neg_pos_two_path),
                        SameTable("NegNegTwoPathTable", spec.NegNegTwoPathTable, e.neg_neg_two_path)}) {
      if (!result) return result;
    }
  }
  return ::testing::AssertionSuccess();
}

// The network distance of the period from its definition.
int32_t NetworkDistance(const ModelSpecification& spec) {
  // Period t runs from wave t to wave t + 1. The distance is taken to the wave at its start, but a
  // pair has to be observed at both waves to count.
  const int t = spec.CurrentPeriod;
  int32_t distance = 0;
  for (int a = 1; a <= spec.NumberOfActors; ++a) {
    for (int b = 1; b <= spec.NumberOfActors; ++b) {
      if (a == b || TieMissing(a, b, t) || TieMissing(a, b, t + 1)) continue;
      // The absolute difference can be 2 in a signed network: a current value of -1 against an
      // observed 1 adds 2. A signed step changes the value by one and so moves this sum by one at
      // most.
      distance += std::abs(CurrentTieValue(a, b) - ObservedTieValue(a, b, t));
    }
  }
  return distance;
}

// An exponential is never negative, so -1 cannot be confused with a factor that was really
// written.
constexpr double kUntouched = -1.0;  // factor-table entries no growth has written

class TieChangesTest : public testing::ModelCoreTest {
 protected:
  TieChangesTest() : ModelCoreTest("ties") {}

  // n actors, M waves, B behaviour variables, period 1, with every table and
  // factor table sized and the factor tables marked untouched.
  void SetUpModel(int n, int M, int B = 0, bool signed_network = false) {
    spec_.NumberOfActors = n;
    spec_.NumberOfWaves = M;
    spec_.BehaviorVariables = B;
    spec_.ChangingVariables = B;
    spec_.SignedNetwork = signed_network;
    // The lower bound decides where MinTie refuses: at -1 in a signed network, at 0 in an unsigned
    // one.
    spec_.MinTieValue = signed_network ? -1 : 0;
    spec_.MaxTieValue = 1;
    spec_.CurrentPeriod = 1;
    spec_.ConditioningNetworkVariable = 1;
    spec_.ConditioningActionVariable = 0;
    spec_.TwoPathTablesWanted = true;
    AllocateProjectData(spec_, n, B, 0, M);
    for (PairTable* table : {&spec_.SharedOutTable, &spec_.SharedInTable, &spec_.TwoPathTable}) table->Allocate(n);
    // In an unsigned model these tables stay empty, and the comparisons of snapshots skip empty
    // tables.
    if (signed_network) {
      for (PairTable* table : {&spec_.NegNegSharedOutTable, &spec_.PosNegSharedOutTable, &spec_.PosNegTwoPathTable,
                               &spec_.NegPosTwoPathTable, &spec_.NegNegTwoPathTable}) {
        table->Allocate(n);
      }
    }
    // Row 0 belongs to the network variable and row k to behaviour variable k, hence one row more
    // than there are behaviour variables.
    const auto rows = static_cast<std::size_t>(B + 1);
    spec_.OutDegreeRateFactors.assign(rows, std::vector<double>(n + 1, kUntouched));
    spec_.InDegreeRateFactors.assign(rows, std::vector<double>(n + 1, kUntouched));
    spec_.ReciprocityRateFactors.assign(rows, std::vector<double>(n + 1, kUntouched));
    // An actor's transitive count is largest when all ties exist: each ordered pair of two other
    // actors then counts, giving (n - 1) * (n - 2). One more entry makes that count a valid index;
    // for n = 30 the row has 29 * 28 + 1 = 813 entries.
    spec_.TransitivityRateFactors.assign(rows, std::vector<double>((n - 1) * (n - 2) + 1, kUntouched));
  }

  // Observed network of wave m (also the current network when `current`),
  // each ordered pair a tie with the probability given; signed ties are
  // negative with probability one half.
  void RandomNetwork(double density, int m, bool current, unsigned seed) {
    // The generator is local and seeded by the caller, so the same seed, size and density give the
    // same network again.
    std::mt19937 random(seed);
    const testing::Net x = testing::RandomNetwork(random, spec_.NumberOfActors, density, spec_.SignedNetwork);
    // Passing m = 0 sets no observed wave, for tests that need just a current network.
    if (m > 0) testing::SetObservedNetwork(x, m);
    if (current) testing::SetCurrentNetwork(x);
  }

  // Writes tie values directly without touching the counts, so InitialiseRunningStatistics has to
  // follow before a change routine is called.
  void SetTies(std::initializer_list<std::pair<int, int>> ties) {
    for (auto [a, b] : ties) SetCurrentTieValue(a, b, 1);
  }

  // Rate-effect position of behaviour variable k at `shift` from its start.
  int BehaviorPosition(int k, int shift) const {
    // The network's rate effects come first and are followed by one block of equal length per
    // behaviour variable. Since k counts from 1, variable 1 starts right after the network block.
    return NetworkRateEffectCount(spec_) + BehaviorRateEffectCount(spec_) * (k - 1) + shift;
  }

  void IncludeRate(int position, double value) {
    spec_.RateIncluded[position] = true;
    spec_.RateValues[position] = value;
  }

  ModelSpecification spec_;
};

// ----- Running statistics against their definitions -----

TEST_F(TieChangesTest, ToggleStatisticsFollowTheirDefinitionsThroughManyRandomChanges) {
  const int n = 30;
  const int M = 3;
  SetUpModel(n, M, 1);
  spec_.CurrentPeriod = 2;
  // The same random network becomes both the current one and the observation at the start of
  // period 2, so the distance begins at 0.
  RandomNetwork(0.15, 2, true, 11);
  RandomNetwork(0.15, 3, false, 12);
  std::mt19937 random(2024);
  std::uniform_int_distribution<int> actor(1, n);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  // Missing pairs at either wave of the period, and fixed pairs.
  for (int a = 1; a <= n; ++a) {
    for (int b = 1; b <= n; ++b) {
      // Each draw is made whatever the outcome of the others, except that the structural draw is
      // skipped on the diagonal. Changing the order of these calls changes the networks that the
      // seed stands for.
      if (uniform(random) < 0.05) SetTieMissing(a, b, 2, true);
      if (uniform(random) < 0.05) SetTieMissing(a, b, 3, true);
      if (a != b && uniform(random) < 0.02) SetTieStructural(a, b, 2, true);
    }
  }
  const int b1 = BehaviorPosition(1, 0);
  // Positions M, M + 1 and M + 2 are the network's out-degree, transitivity and reciprocity rates,
  // as the factor checks at the end show. In the behaviour block the same offsets are out-degree,
  // in-degree and reciprocity. The values all differ, so a factor computed from the wrong position
  // gives a wrong number.
  IncludeRate(M, 0.11);
  IncludeRate(M + 1, -0.7);
  IncludeRate(M + 2, 0.23);
  IncludeRate(b1 + M, -0.05);
  IncludeRate(b1 + M + 1, 0.07);
  IncludeRate(b1 + M + 2, -0.13);
  for (int a = 1; a <= n; ++a) SetCurrentBehavior(a, 1, 3);

  InitialiseRunningStatistics(spec_);
  // The recount does not set the distance, so the test does.
  spec_.SimulatedDistance = 0;
  ASSERT_TRUE(SameCounts(spec_, FromDefinitions(n), Compared{}));
  // Growth writes factors above these starting maxima, so they mark where the checks at the end
  // begin.
  const int start_out = spec_.MaxOutDegree;
  const int start_in = spec_.MaxInDegree;
  const int start_reciprocated = spec_.MaxReciprocatedDegree;
  const int start_transitive = spec_.MaxTransitiveCount;
  int highest_out = start_out, highest_in = start_in, highest_reciprocated = start_reciprocated,
      highest_transitive = start_transitive;

  for (int step = 1; step <= 20000; ++step) {
    const int i = actor(random);
    // About one step in fifty forces both ends to be the same actor, on top of the chance hits, to
    // cover the call that must do nothing.
    const int j = uniform(random) < 0.02 ? i : actor(random);
    if (uniform(random) < 0.1) {
      // Behaviour changes of a variable that is not conditioned on leave the
      // distance alone.
      ChangeBehavior(spec_, i, 1, CurrentBehavior(i, 1) > 0 && uniform(random) < 0.5 ? -1 : 1);
    } else {
      const int8_t before = CurrentTieValue(i, j);
      ChangeTie(spec_, i, j);
      // Structural pairs are refused with the error flag set and the tie unchanged. The flag is
      // cleared by hand afterwards, because the next step asserts that it is off.
      if (i != j && TieStructural(i, j, 2)) {
        ASSERT_TRUE(spec_.SimulationError);
        ASSERT_EQ(CurrentTieValue(i, j), before);
        spec_.SimulationError = false;
      } else {
        ASSERT_FALSE(spec_.SimulationError);
        // In a 0/1 network a toggle gives 1 - before: 0 becomes 1 and 1 becomes 0. The diagonal
        // keeps its value.
        ASSERT_EQ(CurrentTieValue(i, j), i == j ? before : 1 - before);
      }
    }
    // The peaks are tracked at each step, since a maximum may fall again and its factor must exist
    // all the same.
    highest_out = std::max(highest_out, spec_.MaxOutDegree);
    highest_in = std::max(highest_in, spec_.MaxInDegree);
    highest_reciprocated = std::max(highest_reciprocated, spec_.MaxReciprocatedDegree);
    highest_transitive = std::max(highest_transitive, spec_.MaxTransitiveCount);
    if (step % 100 != 0) continue;
    const Expected e = FromDefinitions(n);
    ASSERT_TRUE(SameCounts(spec_, e, Compared{})) << "after change " << step;
    ASSERT_EQ(spec_.SimulatedDistance, NetworkDistance(spec_)) << "after change " << step;
    // A 0/1 toggle keeps the degree and transitive maxima exact; the
    // reciprocity maximum is never lowered.
    ASSERT_EQ(spec_.MaxOutDegree, Largest(e.out)) << "after change " << step;
    ASSERT_EQ(spec_.MaxInDegree, Largest(e.in)) << "after change " << step;
    ASSERT_EQ(spec_.MaxTransitiveCount, Largest(e.transitive)) << "after change " << step;
    // Compared with >= because removing a tie may leave this maximum above the largest count; only
    // a recount brings it down.
    ASSERT_GE(spec_.MaxReciprocatedDegree, Largest(e.reciprocated)) << "after change " << step;
  }
  // Without growth in all four maxima the factor loops below would run over empty ranges and prove
  // nothing.
  ASSERT_GT(highest_out, start_out);
  ASSERT_GT(highest_in, start_in);
  ASSERT_GT(highest_reciprocated, start_reciprocated);
  ASSERT_GT(highest_transitive, start_transitive);

  // Every maximum reached has its factor; entries below the period-start
  // maxima are the rate set-up's and stay untouched here.
  const auto& F = spec_;
  for (int d = 0; d <= start_out; ++d) EXPECT_EQ(F.OutDegreeRateFactors[0][d], kUntouched);
  // Each degree between the starting maximum and the peak is checked, not just the peak, because
  // actors whose count later lies in between read those entries. The factor is the exponential of
  // degree times rate, so degree 10 has exp(1.1) for the network and exp(-0.5) for the behaviour
  // variable.
  for (int d = start_out + 1; d <= highest_out; ++d) {
    EXPECT_EQ(F.OutDegreeRateFactors[0][d], SafeExp(d * 0.11)) << d;
    EXPECT_EQ(F.OutDegreeRateFactors[1][d], SafeExp(d * -0.05)) << d;
  }
  for (int d = start_in + 1; d <= highest_in; ++d) {
    // The network has no in-degree rate, so row 0 of this table must stay unwritten while row 1 is
    // filled.
    EXPECT_EQ(F.InDegreeRateFactors[0][d], kUntouched) << d;
    EXPECT_EQ(F.InDegreeRateFactors[1][d], SafeExp(d * 0.07)) << d;
  }
  for (int d = start_reciprocated + 1; d <= highest_reciprocated; ++d) {
    EXPECT_EQ(F.ReciprocityRateFactors[0][d], SafeExp(d * 0.23)) << d;
    EXPECT_EQ(F.ReciprocityRateFactors[1][d], SafeExp(d * -0.13)) << d;
  }
  // One toggle can raise a transitive count by several at once, and the counts jumped over need
  // their factor too. This factor is the exponential of the rate divided by d + 1, so count 0
  // causes no division by zero; for d = 6 it is exp(-0.1). Behaviour variables have no such
  // effect, which leaves row 1 untouched.
  for (int d = start_transitive + 1; d <= highest_transitive; ++d) {
    EXPECT_EQ(F.TransitivityRateFactors[0][d], SafeExp(-0.7 / (d + 1))) << d;
    EXPECT_EQ(F.TransitivityRateFactors[1][d], kUntouched) << d;
  }

  // The recount agrees with what the changes kept, maxima exact.
  const int32_t distance = spec_.SimulatedDistance;
  InitialiseRunningStatistics(spec_);
  const Expected e = FromDefinitions(n);
  EXPECT_TRUE(SameCounts(spec_, e, Compared{}));
  // Exact equality holds here, unlike after the toggles, because the recount finds this maximum
  // afresh.
  EXPECT_EQ(spec_.MaxReciprocatedDegree, Largest(e.reciprocated));
  EXPECT_EQ(spec_.SimulatedDistance, distance);
}

TEST_F(TieChangesTest, SignedStepsFollowTheDefinitionsOfAllEightTables) {
  const int n = 25;
  const int M = 3;
  SetUpModel(n, M, 0, true);
  spec_.CurrentPeriod = 2;
  RandomNetwork(0.2, 2, true, 21);
  std::mt19937 random(99);
  std::uniform_int_distribution<int> actor(1, n);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  for (int a = 1; a <= n; ++a) {
    for (int b = 1; b <= n; ++b) {
      if (uniform(random) < 0.05) SetTieMissing(a, b, 3, true);
      if (a != b && uniform(random) < 0.02) SetTieStructural(a, b, 2, true);
    }
  }
  InitialiseRunningStatistics(spec_);
  spec_.SimulatedDistance = 0;
  // Used where the counts come straight from a recount, when the transitive counts are current as
  // well.
  const Compared all{true, true, true};
  ASSERT_TRUE(SameCounts(spec_, FromDefinitions(n), all));
  // The signed steps leave the transitive counts at their period-start value.
  const std::array<int32_t, nmax + 1> start_transitive = spec_.TransitiveCount;
  const int32_t start_max_transitive = spec_.MaxTransitiveCount;

  int refused_at_bound = 0;
  for (int step = 1; step <= 20000; ++step) {
    const int i = actor(random);
    const int j = actor(random);
    const bool up = uniform(random) < 0.5;
    const int8_t before = CurrentTieValue(i, j);
    if (up) {
      PlusTie(spec_, i, j);
    } else {
      MinTie(spec_, i, j);
    }
    // Tested on the value before the step: going up from 1 or down from -1 would leave the allowed
    // range.
    const bool at_bound = up ? before >= 1 : before <= -1;
    // The diagonal is handled first, since a step of an actor with itself is ignored without an
    // error, while the branches below expect one.
    if (i == j) {
      ASSERT_FALSE(spec_.SimulationError);
      ASSERT_EQ(CurrentTieValue(i, j), before);
    } else if (TieStructural(i, j, 2) || at_bound) {
      ASSERT_TRUE(spec_.SimulationError);
      ASSERT_EQ(CurrentTieValue(i, j), before);
      // When a pair is both structural and at its bound the text is the one about the structural
      // position, so the bound's text is checked for other pairs alone.
      if (!TieStructural(i, j, 2)) {
        ++refused_at_bound;
        ASSERT_EQ(spec_.SimulationErrorMessage, std::string(up ? "PlusTie" : "MinTie") + " called for position (" +
                                                    std::to_string(i) + "," + std::to_string(j) + ") with value " +
                                                    std::to_string(before));
      }
      spec_.SimulationError = false;
    } else {
      ASSERT_FALSE(spec_.SimulationError);
      ASSERT_EQ(CurrentTieValue(i, j), before + (up ? 1 : -1));
    }
    if (step % 100 != 0) continue;
    const Expected e = FromDefinitions(n);
    // The transitive flag is off because signed steps do not update those counts; they are
    // compared with their starting values just below.
    ASSERT_TRUE(SameCounts(spec_, e, Compared{true, true, false})) << "after change " << step;
    ASSERT_EQ(spec_.SimulatedDistance, NetworkDistance(spec_)) << "after change " << step;
    ASSERT_EQ(spec_.TransitiveCount, start_transitive);
    ASSERT_EQ(spec_.MaxTransitiveCount, start_max_transitive);
    // The maxima are held to be upper bounds here and not exact values: a signed step may leave a
    // maximum higher than the largest current count.
    ASSERT_GE(spec_.MaxOutDegree, Largest(e.out));
    ASSERT_GE(spec_.MaxInDegree, Largest(e.in));
    ASSERT_GE(spec_.MaxReciprocatedDegree, Largest(e.reciprocated));
  }
  // Makes sure that the refusal branch really ran many times.
  EXPECT_GT(refused_at_bound, 100);
  InitialiseRunningStatistics(spec_);
  EXPECT_TRUE(SameCounts(spec_, FromDefinitions(n), all));
}

struct RecountCase {
  int n;
  double density;
  bool signed_network;
  bool tables_wanted;
};

TEST_F(TieChangesTest, RecountEqualsTheMatrixProductsWhateverTheTablesHeld) {
  // The cases include one actor, two actors with all ties, and empty and complete networks. For n
  // = 1 and n = 2 the largest possible transitive count is 0, so the loops and the factor row are
  // at their smallest.
  const RecountCase cases[] = {
      {1, 0.0, false, true},   {2, 1.0, false, true},   {12, 0.0, false, true},  {12, 1.0, false, true},
      {40, 0.1, false, true},  {60, 0.05, false, true}, {40, 0.5, true, true},   {33, 0.15, true, true},
      {40, 0.3, false, false}, {30, 0.3, true, false},
  };
  unsigned seed = 1;
  for (const RecountCase& c : cases) {
    SCOPED_TRACE("n " + std::to_string(c.n) + " density " + std::to_string(c.density) +
                 (c.signed_network ? " signed" : "") + (c.tables_wanted ? "" : " without tables"));
    // Both the global arrays and the specification outlive one pass of the loop, so they are
    // cleared together before a case of another size or kind.
    DataArrays.reset();
    spec_ = ModelSpecification();
    SetUpModel(c.n, 2, 0, c.signed_network);
    spec_.TwoPathTablesWanted = c.tables_wanted;
    RandomNetwork(c.density, 0, true, ++seed);
    // Diagonal values and stale table entries are the recount's to clear.
    for (int a = 1; a <= c.n; ++a) SetCurrentTieValue(a, a, 1);
    for (PairTable* table : {&spec_.SharedOutTable, &spec_.SharedInTable, &spec_.TwoPathTable,
                             &spec_.NegNegSharedOutTable, &spec_.PosNegSharedOutTable, &spec_.PosNegTwoPathTable,
                             &spec_.NegPosTwoPathTable, &spec_.NegNegTwoPathTable}) {
      // Unsigned cases leave the five signed tables unallocated, and there are no rows to fill
      // then.
      if (table->empty()) continue;
      // Columns 1 to n receive a wrong value, so a recount that added to the old contents instead
      // of starting over would come out 7 too high.
      for (int a = 1; a <= c.n; ++a) std::fill(table->Row(a) + 1, table->Row(a) + c.n + 1, 7);
    }
    // Planted above any reciprocated degree that 60 actors can reach, so a recount that merely
    // raised the old maximum would keep 1000.
    spec_.MaxReciprocatedDegree = 1000;
    spec_.MaxTransitiveCount = 1000;

    InitialiseRunningStatistics(spec_);
    for (int a = 1; a <= c.n; ++a) ASSERT_EQ(CurrentTieValue(a, a), 0);
    const Expected e = FromDefinitions(c.n);
    // The signed tables are compared only in cases that are signed and want tables. Without
    // tables, the transitive counts are checked separately below.
    ASSERT_TRUE(SameCounts(spec_, e, Compared{c.tables_wanted, c.signed_network && c.tables_wanted, c.tables_wanted}));
    EXPECT_EQ(spec_.MaxOutDegree, Largest(e.out));
    EXPECT_EQ(spec_.MaxInDegree, Largest(e.in));
    EXPECT_EQ(spec_.MaxReciprocatedDegree, Largest(e.reciprocated));
    if (c.tables_wanted) {
      EXPECT_EQ(spec_.MaxTransitiveCount, Largest(e.transitive));
    } else {
      // The transitive counts are not made when the tables are not wanted, and they and their
      // maximum have to read 0 instead of the planted 1000.
      EXPECT_EQ(spec_.MaxTransitiveCount, 0);
      for (int a = 1; a <= c.n; ++a) EXPECT_EQ(spec_.TransitiveCount[a], 0);
    }
  }
}

// The tables may be sized for more actors than the project has.
TEST_F(TieChangesTest, RecountOnTablesSizedForMoreActors) {
  SetUpModel(20, 2);
  for (PairTable* table : {&spec_.SharedOutTable, &spec_.SharedInTable, &spec_.TwoPathTable}) {
    // The tables are released and allocated for nmax actors, so a row is longer than the project
    // needs. Code that took the row length from the number of actors would then read the wrong
    // cells.
    table->Release();
    table->Allocate(nmax);
    for (int a = 1; a <= 20; ++a) std::fill(table->Row(a), table->Row(a) + 21, 5);
  }
  RandomNetwork(0.3, 0, true, 5);
  InitialiseRunningStatistics(spec_);
  ASSERT_TRUE(SameCounts(spec_, FromDefinitions(20), Compared{}));
  // The two remainders have periods 20 and 19, so the pairs repeat after 380 steps and the last
  // 120 steps toggle earlier pairs back. Step 0 gives (1, 1), which changes nothing; step 20 gives
  // (1, 8), since 140 % 19 is 7.
  for (int step = 0; step < 500; ++step) ChangeTie(spec_, 1 + step % 20, 1 + (step * 7) % 19);
  EXPECT_TRUE(SameCounts(spec_, FromDefinitions(20), Compared{}));
}

// ----- Edge cases of the changes -----

struct Snapshot {
  int32_t tie_count, distance;
  std::array<int32_t, nmax + 1> out, in, reciprocated, transitive;
  std::vector<PairTable> tables;
};

Snapshot Take(const ModelSpecification& spec) {
  // The order of the tables matters: SameFullState takes the first three as the unsigned ones, and
  // failure texts name a table by its place here.
  return {spec.TieCount,
          spec.SimulatedDistance,
          spec.OutDegree,
          spec.InDegree,
          spec.ReciprocatedDegree,
          spec.TransitiveCount,
          {spec.SharedOutTable, spec.SharedInTable, spec.TwoPathTable, spec.NegNegSharedOutTable,
           spec.PosNegSharedOutTable, spec.PosNegTwoPathTable, spec.NegPosTwoPathTable, spec.NegNegTwoPathTable}};
}

::testing::AssertionResult Restored(const Snapshot& s, const ModelSpecification& spec, int n) {
  const Snapshot now = Take(spec);
  if (now.tie_count != s.tie_count || now.distance != s.distance || now.out != s.out || now.in != s.in ||
      now.reciprocated != s.reciprocated || now.transitive != s.transitive) {
    return ::testing::AssertionFailure() << "a count differs";
  }
  for (std::size_t t = 0; t < s.tables.size(); ++t) {
    // A table without storage has no entries to compare and must not be indexed.
    if (s.tables[t].empty()) continue;
    for (int a = 1; a <= n; ++a) {
      for (int b = 1; b <= n; ++b) {
        // Diagonal entries are ignored here; SameFullState is the comparison that includes them.
        if (a != b && now.tables[t](a, b) != s.tables[t](a, b)) {
          return ::testing::AssertionFailure() << "table " << t << " [" << a << "][" << b << "]";
        }
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST_F(TieChangesTest, ToggleOnAndOffRestoresEveryCount) {
  SetUpModel(15, 3);
  RandomNetwork(0.3, 1, true, 8);
  // All ties into actor 3 are missing at the end of period 1, so toggling them must leave the
  // distance alone, while other toggles move it by one and back.
  for (int a = 1; a <= 15; ++a) SetTieMissing(a, 3, 2, true);
  InitialiseRunningStatistics(spec_);
  for (int i = 1; i <= 15; ++i) {
    for (int j = 1; j <= 15; ++j) {
      // A snapshot is taken for each pair, so a failure names the pair that caused it and not an
      // earlier one.
      const Snapshot before = Take(spec_);
      ChangeTie(spec_, i, j);
      ChangeTie(spec_, i, j);
      ASSERT_TRUE(Restored(before, spec_, 15)) << i << " " << j;
    }
  }
}

// The toggle that keeps counts alone: after any series of them the tie
// count and the degrees are those of the network's definitions, the maxima
// and the distance are left as they were, and the series toggled back in
// reverse restores every count and table.
TEST_F(TieChangesTest, ToggleOfTheCountsKeepsTheDegreesAndLeavesTheRest) {
  SetUpModel(15, 3);
  RandomNetwork(0.3, 1, true, 8);
  for (int a = 1; a <= 15; ++a) SetTieMissing(a, 3, 2, true);
  InitialiseRunningStatistics(spec_);
  const Snapshot before = Take(spec_);
  const int most_out = spec_.MaxOutDegree;
  const int most_in = spec_.MaxInDegree;
  const int most_reciprocated = spec_.MaxReciprocatedDegree;
  std::mt19937 random(77);
  std::uniform_int_distribution<int> actor(1, 15);
  std::vector<std::pair<int, int>> toggled;
  for (int step = 1; step <= 300; ++step) {
    const int i = actor(random);
    const int j = actor(random);
    // The count toggle is called for two different actors only; pairs of an actor with itself are
    // left out here.
    if (i == j) continue;
    ToggleTieCounts(spec_, i, j);
    toggled.emplace_back(i, j);
    // With all three flags off, the tie count and the three degrees are compared and nothing else,
    // since this toggle leaves the tables behind until it is undone.
    ASSERT_TRUE(SameCounts(spec_, FromDefinitions(15), Compared{false, false, false})) << "step " << step;
    ASSERT_EQ(spec_.MaxOutDegree, most_out);
    ASSERT_EQ(spec_.MaxInDegree, most_in);
    ASSERT_EQ(spec_.MaxReciprocatedDegree, most_reciprocated);
    ASSERT_EQ(spec_.SimulatedDistance, before.distance);
  }
  // Undone from last to first, so each call meets the network that its forward toggle left. A pair
  // drawn twice is thereby toggled back twice.
  for (auto t = toggled.rbegin(); t != toggled.rend(); ++t) ToggleTieCounts(spec_, t->first, t->second);
  EXPECT_TRUE(Restored(before, spec_, 15));
}

TEST_F(TieChangesTest, SignedStepAndItsReverseRestoreEveryCount) {
  SetUpModel(12, 3, 0, true);
  RandomNetwork(0.4, 1, true, 9);
  InitialiseRunningStatistics(spec_);
  for (int i = 1; i <= 12; ++i) {
    for (int j = 1; j <= 12; ++j) {
      const Snapshot before = Take(spec_);
      const int8_t value = CurrentTieValue(i, j);
      // The step that stays within -1 to 1 goes first: from 1 a PlusTie would be refused, and the
      // MinTie after it would leave 0 instead of the old value.
      if (value < 1) {
        PlusTie(spec_, i, j);
        MinTie(spec_, i, j);
      } else {
        MinTie(spec_, i, j);
        PlusTie(spec_, i, j);
      }
      ASSERT_FALSE(spec_.SimulationError);
      ASSERT_EQ(CurrentTieValue(i, j), value);
      ASSERT_TRUE(Restored(before, spec_, 12)) << i << " " << j;
    }
  }
}

// Everything a toggle keeps, the diagonals of the tables and the rate
// factors of the maxima too.
struct FullState {
  Snapshot counts;
  PairTable transposed;
  int32_t most_out, most_in, most_reciprocated, most_transitive;
  std::vector<std::vector<double>> transitivity_factors, out_factors;
  testing::Net network;
};

FullState TakeFull(const ModelSpecification& spec) {
  return {Take(spec),
          spec.TransposedTwoPathTable,
          spec.MaxOutDegree,
          spec.MaxInDegree,
          spec.MaxReciprocatedDegree,
          spec.MaxTransitiveCount,
          spec.TransitivityRateFactors,
          spec.OutDegreeRateFactors,
          testing::CurrentNetwork(spec.NumberOfActors)};
}

::testing::AssertionResult SameFullState(const FullState& a, const FullState& b, int n) {
  if (a.counts.tie_count != b.counts.tie_count || a.counts.distance != b.counts.distance ||
      a.counts.out != b.counts.out || a.counts.in != b.counts.in ||
      a.counts.reciprocated != b.counts.reciprocated || a.counts.transitive != b.counts.transitive) {
    return ::testing::AssertionFailure() << "a count differs";
  }
  if (a.most_out != b.most_out || a.most_in != b.most_in || a.most_reciprocated != b.most_reciprocated ||
      a.most_transitive != b.most_transitive) {
    return ::testing::AssertionFailure() << "a maximum differs";
  }
  if (a.transitivity_factors != b.transitivity_factors || a.out_factors != b.out_factors) {
    return ::testing::AssertionFailure() << "a rate factor differs";
  }
  if (a.network != b.network) return ::testing::AssertionFailure() << "the network differs";
  // The failure text counts tables in the order built here: 0 is the transposed two-path table,
  // then come shared-out, shared-in and two-path.
  std::vector<std::pair<const PairTable*, const PairTable*>> tables = {{&a.transposed, &b.transposed}};
  for (std::size_t t = 0; t < 3; ++t) tables.emplace_back(&a.counts.tables[t], &b.counts.tables[t]);
  for (std::size_t t = 0; t < tables.size(); ++t) {
    for (int x = 1; x <= n; ++x) {
      for (int y = 1; y <= n; ++y) {
        if ((*tables[t].first)(x, y) != (*tables[t].second)(x, y)) {
          return ::testing::AssertionFailure() << "table " << t << " [" << x << "][" << y << "]";
        }
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// What may happen to the network between the toggles through the bits.
enum class Meanwhile { kNothing, kPlainToggle, kRecount, kOtherBits };

struct TieBitsCase {
  const char* name;
  int n;
  double density;
  Meanwhile meanwhile;
};

// Toggles of random pairs of n actors for `steps` steps, with a step's pair
// toggled once more after every third step, so that the same pairs come back
// and ties are removed as well as added; with chance `same_ends` a toggle's
// two ends are one actor.
std::vector<std::pair<int, int>> RandomToggles(int n, int steps, double same_ends, std::mt19937& random) {
  std::uniform_int_distribution<int> actor(1, n);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::vector<std::pair<int, int>> toggles;
  for (int step = 0; step < steps; ++step) {
    const int i = actor(random);
    // When same_ends is 0 the comparison is skipped and no number is drawn for it. The second
    // actor may still equal the first by chance.
    toggles.emplace_back(i, same_ends > 0 && uniform(random) < same_ends ? i : actor(random));
    // The index step / 2 is always filled, because at least step + 1 pairs exist by now. Step 0
    // repeats its own pair, so the list starts with the same pair twice; step 3 adds toggles[1],
    // which is that first pair again. A run of 6000 steps gives 8000 toggles.
    if (step % 3 == 0) toggles.push_back(toggles[static_cast<std::size_t>(step / 2)]);
  }
  return toggles;
}

// The toggle that finds its partners through the tie bits leaves every
// count, table entry (diagonal included), maximum and rate factor as the
// plain toggle does, through runs of random changes with fixed and missing
// pairs; beyond 64 actors the rows take two or more words. Bits left stale
// by a plain toggle or a recount are not used.
TEST_F(TieChangesTest, ToggleThroughTieBitsKeepsWhatThePlainToggleKeeps) {
  // The sizes select the number of 64-bit words in a row: an actor's word is its number divided by
  // 64, so 40 needs one word, 70 two and 150 three.
  const TieBitsCase cases[] = {
      {"sparse, one word", 40, 0.08, Meanwhile::kNothing},
      {"dense, one word", 30, 0.45, Meanwhile::kNothing},
      {"two words", 70, 0.06, Meanwhile::kNothing},
      {"three words", 150, 0.03, Meanwhile::kNothing},
      {"plain toggle on the way", 70, 0.06, Meanwhile::kPlainToggle},
      {"recount on the way", 70, 0.06, Meanwhile::kRecount},
  };
  for (const TieBitsCase& c : cases) {
    SetUpModel(c.n, 3, 1);
    spec_.TransposedTwoPathTable.Allocate(c.n);
    // With M = 3 these are the network's out-degree and transitivity rates, so growth of both
    // maxima writes factors that the two runs must agree on.
    IncludeRate(3, 0.11);
    IncludeRate(4, -0.3);
    RandomNetwork(c.density, 1, true, 17);
    RandomNetwork(c.density, 2, false, 18);
    std::mt19937 random(31);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    for (int a = 1; a <= c.n; ++a) {
      for (int b = 1; b <= c.n; ++b) {
        if (uniform(random) < 0.04) SetTieMissing(a, b, 2, true);
        if (a != b && uniform(random) < 0.02) SetTieStructural(a, b, 1, true);
      }
    }
    const std::vector<std::pair<int, int>> toggles = RandomToggles(c.n, 6000, 0.02, random);
    const testing::Net start = testing::CurrentNetwork(c.n);
    // The factor tables are saved before the first run. If its entries stayed in place, a second
    // run that wrote none would still compare equal.
    const std::vector<std::vector<double>> untouched_transitivity = spec_.TransitivityRateFactors;
    const std::vector<std::vector<double>> untouched_out = spec_.OutDegreeRateFactors;
    // One run starts from the same network, factors, counts and distance, so the way of toggling
    // is the sole difference between the two lists of states.
    const auto run = [&](bool through_bits) {
      testing::SetCurrentNetwork(start);
      spec_.TransitivityRateFactors = untouched_transitivity;
      spec_.OutDegreeRateFactors = untouched_out;
      InitialiseRunningStatistics(spec_);
      spec_.SimulatedDistance = 0;
      spec_.SimulationError = false;
      TieBits bits;
      if (through_bits) BuildTieBits(spec_, bits);
      // Every table kept at each toggle (see RowsOnDemandAreTheRowsOfTheDefinitions).
      bits.rows_on_demand = false;
      std::vector<FullState> states;
      for (std::size_t t = 0; t < toggles.size(); ++t) {
        const auto [i, j] = toggles[t];
        if (t == toggles.size() / 2 && c.meanwhile == Meanwhile::kPlainToggle) {
          // Toggling twice brings the ties back to what they were, so the expected states stay the
          // same, yet the bits were bypassed and must be recognised as stale.
          ChangeTie(spec_, 2, 5);
          ChangeTie(spec_, 2, 5);
        }
        if (t == toggles.size() / 2 && c.meanwhile == Meanwhile::kRecount) InitialiseRunningStatistics(spec_);
        if (through_bits) {
          ChangeTie(spec_, i, j, bits);
        } else {
          ChangeTie(spec_, i, j);
        }
        // The list includes structural pairs, whose refusal is part of the run and must not carry
        // over into the next toggle.
        spec_.SimulationError = false;
        // One full state per 500 toggles and one after the last, 17 for the 8000 toggles, because
        // a state copies whole tables.
        if (t % 500 == 0 || t + 1 == toggles.size()) states.push_back(TakeFull(spec_));
      }
      // Bits kept all the way hold the network's ties.
      if (through_bits && c.meanwhile == Meanwhile::kNothing) {
        EXPECT_TRUE(TieBitsCurrent(spec_, bits)) << c.name;
        // Bits built anew from the final network must be equal word for word to those updated
        // through the whole run.
        TieBits fresh;
        BuildTieBits(spec_, fresh);
        EXPECT_EQ(bits.out, fresh.out) << c.name;
        EXPECT_EQ(bits.in, fresh.in) << c.name;
      }
      if (c.meanwhile != Meanwhile::kNothing) {
        // Holds in both runs: in the plain one the bits were never built, in the other the event
        // at the middle made them stale.
        EXPECT_FALSE(TieBitsCurrent(spec_, bits)) << c.name;
      }
      return states;
    };
    const std::vector<FullState> plain = run(false);
    const std::vector<FullState> through_bits = run(true);
    ASSERT_EQ(plain.size(), through_bits.size());
    for (std::size_t s = 0; s < plain.size(); ++s) {
      ASSERT_TRUE(SameFullState(plain[s], through_bits[s], c.n)) << c.name << ", state " << s;
    }
    // And both are the counts of their definitions.
    EXPECT_TRUE(SameCounts(spec_, FromDefinitions(c.n), Compared{})) << c.name;
    EXPECT_EQ(spec_.MaxTransitiveCount, Largest(FromDefinitions(c.n).transitive)) << c.name;
  }
}

// Toggles through bits with rows on demand leave the pair tables behind;
// the two rows of an actor asked for, at random moments (so that rows
// counted earlier and left alone since must still hold), are those of the
// definitions, the counts and maxima are the plain toggle's throughout, and
// catching up, by itself or through a plain toggle, gives every table of
// the definitions. Beyond 64 actors the rows take two or more words.
TEST_F(TieChangesTest, RowsOnDemandAreTheRowsOfTheDefinitions) {
  const TieBitsCase cases[] = {
      {"one word", 40, 0.08, Meanwhile::kNothing},
      {"dense", 30, 0.45, Meanwhile::kNothing},
      {"two words", 70, 0.06, Meanwhile::kNothing},
      {"three words", 130, 0.03, Meanwhile::kNothing},
      {"plain toggle on the way", 70, 0.06, Meanwhile::kPlainToggle},
      {"recount on the way", 70, 0.06, Meanwhile::kRecount},
      {"other bits from the middle on", 70, 0.06, Meanwhile::kOtherBits},
  };
  for (const TieBitsCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUpModel(c.n, 3, 1);
    spec_.TransposedTwoPathTable.Allocate(c.n);
    IncludeRate(3, 0.11);
    RandomNetwork(c.density, 1, true, 23);
    RandomNetwork(c.density, 2, false, 24);
    std::mt19937 random(37);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const testing::Net start = testing::CurrentNetwork(c.n);
    // With 0 for the forced self-pairs, 3000 steps give 4000 toggles.
    const std::vector<std::pair<int, int>> toggles = RandomToggles(c.n, 3000, 0, random);
    // The tie count, degrees, transitive counts and largest transitive
    // count, after each plain toggle.
    const auto counts = [this, n = c.n] {
      std::vector<int32_t> x = {spec_.TieCount, spec_.MaxTransitiveCount};
      for (int a = 1; a <= n; ++a) {
        x.insert(x.end(), {spec_.OutDegree[a], spec_.InDegree[a], spec_.TransitiveCount[a]});
      }
      return x;
    };
    InitialiseRunningStatistics(spec_);
    spec_.SimulatedDistance = 0;
    std::vector<std::vector<int32_t>> plain;
    for (const auto& [i, j] : toggles) {
      ChangeTie(spec_, i, j);
      spec_.SimulationError = false;
      plain.push_back(counts());
    }

    // Both runs have to start from the same network, so it is put back and recounted before the
    // second.
    testing::SetCurrentNetwork(start);
    InitialiseRunningStatistics(spec_);
    spec_.SimulatedDistance = 0;
    // A precondition of the whole test: if the model did not allow rows on demand, the lag
    // asserted below would never arise.
    ASSERT_TRUE(PairRowsOnDemand(spec_));
    TieBits bits;
    BuildTieBits(spec_, bits);
    ASSERT_TRUE(bits.rows_on_demand);
    TieBits other;
    TieBits* through = &bits;
    for (std::size_t t = 0; t < toggles.size(); ++t) {
      const auto [i, j] = toggles[t];
      if (t == toggles.size() / 2 && c.meanwhile == Meanwhile::kPlainToggle) {
        // One plain toggle has to settle the tables first, as it updates them by differences, and
        // they are then compared with the definitions before the pair is toggled back.
        ASSERT_TRUE(PairTablesLag());
        ChangeTie(spec_, 2, 5);
        ASSERT_FALSE(PairTablesLag());
        ASSERT_TRUE(SameCounts(spec_, FromDefinitions(c.n), Compared{}));
        ChangeTie(spec_, 2, 5);
      }
      if (t == toggles.size() / 2 && c.meanwhile == Meanwhile::kRecount) {
        InitialiseRunningStatistics(spec_);
        ASSERT_FALSE(PairTablesLag());
      }
      // From here on the changes go through a second set of bits. Rows counted with the first set
      // must not pass for current ones afterwards.
      if (t == toggles.size() / 2 && c.meanwhile == Meanwhile::kOtherBits) {
        BuildTieBits(spec_, other);
        through = &other;
      }
      ChangeTie(spec_, i, j, *through);
      spec_.SimulationError = false;
      ASSERT_EQ(counts(), plain[t]) << t;
      // Every row just after the middle, where the bits may change.
      const bool every_row = t == toggles.size() / 2;
      if (every_row || uniform(random) < 0.02) {
        for (int a = 1; a <= c.n; ++a) {
          // Only some actors are asked for, so that rows of different age exist side by side, some
          // of them counted many toggles ago.
          if (!every_row && uniform(random) < 0.7) continue;
          // Brings row a of the shared-out and two-path tables up to date; the loop below counts
          // the same two numbers from the tie values.
          ActorPairRows(spec_, a);
          for (int b = 1; b <= c.n; ++b) {
            // The diagonal is not an entry between two actors and is not compared.
            if (b == a) continue;
            int shared = 0;
            int paths = 0;
            for (int u = 1; u <= c.n; ++u) {
              shared += CurrentTieValue(a, u) >= 1 && CurrentTieValue(b, u) >= 1;
              paths += CurrentTieValue(a, u) >= 1 && CurrentTieValue(u, b) >= 1;
            }
            ASSERT_EQ(spec_.SharedOutTable(a, b), shared) << t << ": " << a << "," << b;
            ASSERT_EQ(spec_.TwoPathTable(a, b), paths) << t << ": " << a << "," << b;
          }
        }
      }
    }
    // After a plain toggle or a recount the old bits are stale and the remaining toggles update
    // the tables directly, so nothing lags at the end and the assertions below do not apply.
    if (c.meanwhile == Meanwhile::kPlainToggle || c.meanwhile == Meanwhile::kRecount) continue;
    ASSERT_TRUE(PairTablesLag());
    CatchUpPairTables(spec_);
    ASSERT_FALSE(PairTablesLag());
    const Expected e = FromDefinitions(c.n);
    EXPECT_TRUE(SameCounts(spec_, e, Compared{}));
    for (int a = 1; a <= c.n; ++a) {
      for (int b = 1; b <= c.n; ++b) {
        // The transposed table has its indices swapped: entry (b, a) is the number of two-paths
        // from a to b. It must be caught up along with the others, diagonal included.
        ASSERT_EQ(spec_.TransposedTwoPathTable(b, a), e.two_path(a, b)) << a << "," << b;
      }
    }
  }
}

// Without a rate that reads them, the toggles through the bits leave the
// transitive counts and the lowering of the degree maxima behind as well;
// caught up at random moments (by themselves, by catching up the tables or
// through a plain toggle), every count and maximum is the plain toggle's at
// that point, while the degrees are the plain toggle's throughout.
TEST_F(TieChangesTest, CountsOnDemandCatchUpToThePlainToggles) {
  const TieBitsCase cases[] = {
      {"one word", 40, 0.08, Meanwhile::kNothing},
      {"dense", 30, 0.45, Meanwhile::kNothing},
      {"two words", 70, 0.06, Meanwhile::kNothing},
      {"plain toggle on the way", 70, 0.06, Meanwhile::kPlainToggle},
      {"other bits from the middle on", 70, 0.06, Meanwhile::kOtherBits},
  };
  for (const TieBitsCase& c : cases) {
    SCOPED_TRACE(c.name);
    // No behaviour variable and no rate effect is set, which is what lets the counts be deferred.
    SetUpModel(c.n, 3);
    RandomNetwork(c.density, 1, true, 31);
    RandomNetwork(c.density, 2, false, 32);
    std::mt19937 random(41);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const testing::Net start = testing::CurrentNetwork(c.n);
    // Removals too, so that maxima are left.
    const std::vector<std::pair<int, int>> toggles = RandomToggles(c.n, 3000, 0, random);
    // Kept apart from the counts below because these are compared after each toggle, whereas the
    // others may lag and are compared only once caught up.
    const auto degrees = [this, n = c.n] {
      std::vector<int32_t> x = {spec_.TieCount};
      for (int a = 1; a <= n; ++a) {
        x.insert(x.end(), {spec_.OutDegree[a], spec_.InDegree[a], spec_.ReciprocatedDegree[a]});
      }
      return x;
    };
    const auto counts = [this, n = c.n] {
      std::vector<int32_t> x = {spec_.MaxTransitiveCount, spec_.MaxOutDegree, spec_.MaxInDegree,
                                spec_.MaxReciprocatedDegree};
      for (int a = 1; a <= n; ++a) x.push_back(spec_.TransitiveCount[a]);
      return x;
    };
    InitialiseRunningStatistics(spec_);
    // The plain run comes first and records both vectors after each toggle, so the second run can
    // be checked at any moment it chooses.
    std::vector<std::vector<int32_t>> plain_degrees;
    std::vector<std::vector<int32_t>> plain_counts;
    for (const auto& [i, j] : toggles) {
      ChangeTie(spec_, i, j);
      spec_.SimulationError = false;
      plain_degrees.push_back(degrees());
      plain_counts.push_back(counts());
    }

    testing::SetCurrentNetwork(start);
    InitialiseRunningStatistics(spec_);
    ASSERT_TRUE(CountsOnDemand(spec_));
    TieBits bits;
    BuildTieBits(spec_, bits);
    ASSERT_TRUE(bits.counts_on_demand);
    TieBits other;
    TieBits* through = &bits;
    int lagged = 0;
    for (std::size_t t = 0; t < toggles.size(); ++t) {
      const auto [i, j] = toggles[t];
      if (t == toggles.size() / 2 && c.meanwhile == Meanwhile::kPlainToggle) {
        // The plain toggle needs current counts to update, so it has to end the lag by itself.
        ASSERT_TRUE(CountsLag());
        ChangeTie(spec_, 2, 5);
        ASSERT_FALSE(CountsLag());
        ASSERT_TRUE(SameCounts(spec_, FromDefinitions(c.n), Compared{}));
        ChangeTie(spec_, 2, 5);
      }
      if (t == toggles.size() / 2 && c.meanwhile == Meanwhile::kOtherBits) {
        BuildTieBits(spec_, other);
        through = &other;
      }
      ChangeTie(spec_, i, j, *through);
      spec_.SimulationError = false;
      ASSERT_EQ(degrees(), plain_degrees[t]) << t;
      // Counted before the possible catch-up below, so it shows how often the deferral was really
      // in use.
      if (CountsLag()) ++lagged;
      const double u = uniform(random);
      // One draw splits the steps: about 1 in 100 catches up the counts alone, another 1 in 100
      // the tables, and the rest leave the lag to grow.
      if (u < 0.01) {
        // The tables go on lagging.
        const bool tables_lag = PairTablesLag();
        CatchUpCounts(spec_);
        ASSERT_FALSE(CountsLag());
        // Catching up the counts must not settle the tables as a side effect.
        ASSERT_EQ(PairTablesLag(), tables_lag);
        ASSERT_EQ(counts(), plain_counts[t]) << t;
      } else if (u < 0.02) {
        // Settling the tables settles the counts as well, so afterwards all of them agree with the
        // definitions.
        CatchUpPairTables(spec_);
        ASSERT_FALSE(CountsLag());
        ASSERT_EQ(counts(), plain_counts[t]) << t;
        ASSERT_TRUE(SameCounts(spec_, FromDefinitions(c.n), Compared{})) << t;
      }
    }
    // After a plain toggle the bits are stale, and their toggles plain.
    EXPECT_GT(lagged, c.meanwhile == Meanwhile::kPlainToggle ? 1500 : 3000);
    CatchUpPairTables(spec_);
    EXPECT_EQ(counts(), plain_counts.back());
    EXPECT_TRUE(SameCounts(spec_, FromDefinitions(c.n), Compared{}));
  }
}

// Counts on demand only where no rate reads the transitive counts or the
// degree maxima.
// Toggles through bits that hold the observation at the period start keep
// the distance to it (missing pairs left out), the degrees and the bits
// themselves as their definitions give them, fixed pairs refused; with a
// tie value other than 0 or 1 in the observation the bits do not stand for
// the values, and the toggles read the network instead, to the same result.
// The chain walks' own toggle keeps the same, the pair rows that it leaves
// behind counted again where an actor's gains need them, and tells whether
// the tie now differs from the observation.
TEST_F(TieChangesTest, TogglesThroughObservedBitsKeepTheDistanceAndDegrees) {
  struct Case {
    const char* name;
    int n;
    bool valued;
    bool chain;
  };
  for (const Case c : {Case{"one word", 40, false, false}, Case{"three words", 150, false, false},
                       Case{"a value 2", 70, true, false}, Case{"the chain's toggle, one word", 40, false, true},
                       Case{"the chain's toggle, three words", 150, false, true},
                       Case{"the chain's toggle, a value 2", 70, true, true}}) {
    SCOPED_TRACE(c.name);
    SetUpModel(c.n, 3);
    spec_.CurrentPeriod = 2;
    RandomNetwork(0.06, 2, true, 51);
    RandomNetwork(0.06, 3, false, 52);
    std::mt19937 random(53);
    std::uniform_int_distribution<int> actor(1, c.n);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    for (int a = 1; a <= c.n; ++a) {
      for (int b = 1; b <= c.n; ++b) {
        if (uniform(random) < 0.05) SetTieMissing(a, b, 2, true);
        if (uniform(random) < 0.05) SetTieMissing(a, b, 3, true);
        if (a != b && uniform(random) < 0.02) SetTieStructural(a, b, 2, true);
      }
    }
    if (c.valued) {
      // Missing at the period's end, so that no distance is defined for it.
      SetObservedTieValue(3, 4, 2, 2);
      SetCurrentTieValue(3, 4, 2);
      SetTieMissing(3, 4, 3, true);
      SetTieStructural(3, 4, 2, false);
    }
    InitialiseRunningStatistics(spec_);
    // Set explicitly, since the recount leaves the distance alone; it is 0 here because the
    // current network equals the observed wave 2.
    spec_.SimulatedDistance = NetworkDistance(spec_);
    ASSERT_TRUE(CountsOnDemand(spec_));
    TieBits bits;
    // The tie bits are built first and the observed bits are then added to the same object.
    BuildTieBits(spec_, bits);
    BuildObservedBits(spec_, bits);
    ASSERT_TRUE(ObservedBitsHeld(spec_, bits));
    // A single value outside 0 and 1 is enough to switch this off, after which a bit says no more
    // than that a tie exists.
    ASSERT_EQ(bits.plain_values, !c.valued);
    for (int a = 1; a <= c.n; ++a) {
      for (int b = 1; b <= c.n; ++b) ASSERT_EQ(ObservedBit(bits, a, b), ObservedTie(a, b, 2)) << a << "," << b;
    }
    for (int step = 1; step <= 6000; ++step) {
      const int i = actor(random);
      const int j = uniform(random) < 0.02 ? i : actor(random);
      const int8_t before = CurrentTieValue(i, j);
      // The chain's toggle is not called for an actor with itself, unlike ChangeTie, which ignores
      // such a pair.
      if (c.chain && i == j) continue;
      int away = 0;
      // ChangeTie returns nothing, so the comma expression turns the error flag into the same
      // yes-or-no answer that ChainToggle gives.
      const bool toggled = c.chain ? ChainToggle(spec_, i, j, bits, away) : (ChangeTie(spec_, i, j, bits), !spec_.SimulationError);
      if (i != j && TieStructural(i, j, 2)) {
        ASSERT_TRUE(spec_.SimulationError);
        ASSERT_FALSE(toggled);
        ASSERT_EQ(CurrentTieValue(i, j), before);
        spec_.SimulationError = false;
      } else if (i != j) {
        ASSERT_TRUE(toggled);
        // Any value of 1 or more goes to 0, so the planted 2 becomes 0 and the next toggle makes
        // it 1, not 2 again.
        ASSERT_EQ(CurrentTieValue(i, j), before >= 1 ? 0 : 1);
        if (c.chain) {
          // The argument is set to 1 when the toggle moved the tie away from the observation and
          // to -1 when it brought it back. Removing an observed tie gives 1; adding it again gives
          // -1.
          ASSERT_EQ(away, CurrentTie(i, j) != ObservedTie(i, j, 2) ? 1 : -1) << step;
        }
      }
      if (step % 50 != 0) continue;
      ASSERT_EQ(spec_.SimulatedDistance, NetworkDistance(spec_)) << "after change " << step;
      // The rows of one actor's gains, counted again for the toggles since.
      const int ego = actor(random);
      // Needed before the table is read: these toggles leave the pair rows behind, and this call
      // recounts the two rows of one actor.
      ActorPairRows(spec_, ego);
      for (int b = 1; b <= c.n; ++b) {
        if (b == ego) continue;
        int shared = 0;
        int paths = 0;
        for (int k = 1; k <= c.n; ++k) {
          shared += CurrentTie(ego, k) && CurrentTie(b, k);
          paths += CurrentTie(ego, k) && CurrentTie(k, b);
        }
        ASSERT_EQ(spec_.SharedOutTable(ego, b), shared) << step << ": " << ego << "," << b;
        ASSERT_EQ(spec_.TwoPathTable(ego, b), paths) << step << ": " << ego << "," << b;
      }
      for (int a = 1; a <= c.n; ++a) {
        int out = 0;
        int in = 0;
        int reciprocated = 0;
        for (int b = 1; b <= c.n; ++b) {
          if (b == a) continue;
          ASSERT_EQ(TieBit(bits, a, b), CurrentTie(a, b)) << step << ": " << a << "," << b;
          // Row b of the incoming bits holds the actors with a tie to b. For a = 70 the word is 70
          // >> 6 = 1 and the bit is 70 & 63 = 6.
          const uint64_t in_word = bits.in[static_cast<std::size_t>(b) * bits.words + (a >> 6)];
          ASSERT_EQ(((in_word >> (a & 63)) & 1u) != 0, CurrentTie(a, b)) << step << ": " << a << "," << b;
          out += CurrentTie(a, b);
          in += CurrentTie(b, a);
          reciprocated += CurrentTie(a, b) && CurrentTie(b, a);
        }
        ASSERT_EQ(spec_.OutDegree[a], out) << step << ": " << a;
        ASSERT_EQ(spec_.InDegree[a], in) << step << ": " << a;
        ASSERT_EQ(spec_.ReciprocatedDegree[a], reciprocated) << step << ": " << a;
      }
    }
  }
}

TEST_F(TieChangesTest, CountsOnDemandOnlyWhereNoRateReadsThem) {
  struct Case {
    const char* name;
    int rate_shift;  // the network rate effect at M + shift included; -1: none
    int behaviour;
    bool expected;
  };
  const Case cases[] = {
      {"no rate effect", -1, 0, true},
      {"out-degree rate", 0, 0, false},
      {"transitivity rate", 1, 0, false},
      {"reciprocity rate", 2, 0, false},
      {"inverse out-degree rate", 3, 0, false},
      {"a behaviour variable", -1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUpModel(12, 3, c.behaviour);
    // The specification is kept from case to case, so the rate of the previous case has to be
    // switched off. The 3 is the number of waves, where these positions start.
    for (int shift = 0; shift <= 3; ++shift) spec_.RateIncluded[3 + shift] = false;
    if (c.rate_shift >= 0) IncludeRate(3 + c.rate_shift, 0.2);
    // Rows on demand hold in each case, so a false answer below comes from the rates or the
    // behaviour variable and not from the pair rows.
    ASSERT_TRUE(PairRowsOnDemand(spec_));
    EXPECT_EQ(CountsOnDemand(spec_), c.expected);
  }
}

// Rows on demand only where every gain of an actor reads its own rows.
TEST_F(TieChangesTest, RowsOnDemandOnlyWhereTheGainsReadTheActorsOwnRows) {
  struct Case {
    const char* name;
    int waves;
    int model_type;
    bool signed_network;
    bool into_ego;
    bool expected;
  };
  // The first case fulfils all conditions and each later one breaks a single condition, so each
  // condition is shown to be enough for a refusal.
  const Case cases[] = {
      {"several observations", 3, 1, false, false, true},
      {"one observation", 1, 1, false, false, false},
      {"two-paths into ego", 3, 1, false, true, false},
      {"signed network", 3, 1, true, false, false},
      {"another model type", 3, 2, false, false, false},
  };
  for (const Case& c : cases) {
    SetUpModel(20, c.waves, 0, c.signed_network);
    spec_.ModelType = c.model_type;
    spec_.ObjectiveIncluded[13] = c.into_ego;
    EXPECT_EQ(PairRowsOnDemand(spec_), c.expected) << c.name;
    // Put back because SetUpModel does not set these two fields and the next case would inherit
    // them.
    spec_.ModelType = 1;
    spec_.ObjectiveIncluded[13] = false;
  }
}

TEST_F(TieChangesTest, ChangeTieOfAnActorWithItselfDoesNothing) {
  SetUpModel(6, 2);
  RandomNetwork(0.5, 1, true, 3);
  InitialiseRunningStatistics(spec_);
  // Compared at the end to show that the three calls changed no count or table, and the message
  // has to stay empty as well.
  const Snapshot before = Take(spec_);
  ChangeTie(spec_, 4, 4);
  PlusTie(spec_, 4, 4);
  MinTie(spec_, 4, 4);
  EXPECT_EQ(CurrentTieValue(4, 4), 0);
  EXPECT_FALSE(spec_.SimulationError);
  EXPECT_TRUE(spec_.SimulationErrorMessage.empty());
  EXPECT_TRUE(Restored(before, spec_, 6));
}

// The value and the lower bound are set so that one reason for refusal applies. In the structural
// MinTie case the value is 0 with a bound of -1, so the step would be allowed if the position were
// not fixed.
struct RefusalCase {
  const char* routine;
  bool structural;
  int8_t value;
  int8_t min_value;
  const char* message;
};

TEST_F(TieChangesTest, RefusedChangesLeaveTheStateAndGiveTheirText) {
  const RefusalCase cases[] = {
      {"ChangeTie", true, 1, 0, "ChangeTie called for structurally determined position (3,7)"},
      {"PlusTie", true, 0, -1, "PlusTie called for structurally determined position (3,7)"},
      {"MinTie", true, 0, -1, "MinTie called for structurally determined position (3,7)"},
      {"PlusTie", false, 1, -1, "PlusTie called for position (3,7) with value 1"},
      {"MinTie", false, -1, -1, "MinTie called for position (3,7) with value -1"},
      {"MinTie", false, 0, 0, "MinTie called for position (3,7) with value 0"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.message);
    DataArrays.reset();
    spec_ = ModelSpecification();
    SetUpModel(10, 2, 0, c.min_value < 0);
    spec_.MinTieValue = c.min_value;
    RandomNetwork(0.3, 1, true, 4);
    // The pair is overwritten after the random network is set and before the recount, so the
    // counts include the planted value.
    SetCurrentTieValue(3, 7, c.value);
    SetTieStructural(3, 7, 1, c.structural);
    InitialiseRunningStatistics(spec_);
    const Snapshot before = Take(spec_);
    // Converted to a string so that the comparisons below look at the text and not at pointer
    // values.
    const std::string routine = c.routine;
    if (routine == "ChangeTie") ChangeTie(spec_, 3, 7);
    if (routine == "PlusTie") PlusTie(spec_, 3, 7);
    if (routine == "MinTie") MinTie(spec_, 3, 7);
    EXPECT_TRUE(spec_.SimulationError);
    EXPECT_EQ(spec_.SimulationErrorMessage, c.message);
    EXPECT_EQ(CurrentTieValue(3, 7), c.value);
    EXPECT_TRUE(Restored(before, spec_, 10));
  }
}

TEST_F(TieChangesTest, TieChangeErrorWritesNumbersWithoutBlanks) {
  SetUpModel(120, 2, 0, true);
  SetCurrentTieValue(105, 12, -1);
  TieChangeError(spec_, 105, 12, -2);
  EXPECT_TRUE(spec_.SimulationError);
  // The value in the text is the current tie value, -1, and not the -2 passed in the call.
  // Three-digit actor numbers show that no padding is written.
  EXPECT_EQ(spec_.SimulationErrorMessage, "MinTie called for position (105,12) with value -1");
}

enum class Step { kToggle, kPlus, kMinus };

// The expected change is the difference of |current - observed| after and before the step. A
// PlusTie from 0 where -1 was observed goes from 1 to 2, so it is 1; from -1 where 0 was observed
// it goes from 1 to 0, so it is -1.
struct DistanceCase {
  const char* name;
  Step step;
  int waves;
  int conditioning;
  int8_t current;
  int8_t observed;  // at the period's first wave
  bool missing_at_start;
  bool missing_at_end;
  int expected_change;
};

TEST_F(TieChangesTest, DistanceStepOfTheThreeTieRoutines) {
  const DistanceCase cases[] = {
      {"adding a tie observed at the start", Step::kToggle, 3, 1, 0, 1, false, false, -1},
      {"adding a tie not observed", Step::kToggle, 3, 1, 0, 0, false, false, 1},
      {"removing a tie observed", Step::kToggle, 3, 1, 1, 1, false, false, 1},
      {"removing a tie not observed", Step::kToggle, 3, 1, 1, 0, false, false, -1},
      {"pair missing at the end wave", Step::kToggle, 3, 1, 0, 0, false, true, 0},
      {"pair missing at the start wave", Step::kToggle, 3, 1, 0, 0, true, false, 0},
      {"one observation", Step::kToggle, 1, 1, 0, 0, false, false, 0},
      {"no conditioning network", Step::kToggle, 3, 0, 0, 0, false, false, 0},
      {"positive tie observed", Step::kPlus, 3, 1, 0, 1, false, false, -1},
      {"positive tie where a negative was observed", Step::kPlus, 3, 1, 0, -1, false, false, 1},
      {"negative tie removed toward a null", Step::kPlus, 3, 1, -1, 0, false, false, -1},
      {"negative tie observed", Step::kMinus, 3, 1, 0, -1, false, false, -1},
      {"negative tie where a positive was observed", Step::kMinus, 3, 1, 0, 1, false, false, 1},
      {"positive tie removed away from it", Step::kMinus, 3, 1, 1, 1, false, false, 1},
      {"signed pair missing at the end wave", Step::kMinus, 3, 1, 1, 1, false, true, 0},
  };
  for (const DistanceCase& c : cases) {
    SCOPED_TRACE(c.name);
    DataArrays.reset();
    spec_ = ModelSpecification();
    // Signed steps get a signed network, toggles an unsigned one.
    SetUpModel(5, c.waves, 0, c.step != Step::kToggle);
    spec_.ConditioningNetworkVariable = c.conditioning;
    spec_.CurrentPeriod = 1;
    SetCurrentTieValue(2, 4, c.current);
    SetObservedTieValue(2, 4, 1, c.observed);
    SetTieMissing(2, 4, 1, c.missing_at_start);
    SetTieMissing(2, 4, 2, c.missing_at_end);
    InitialiseRunningStatistics(spec_);
    // Set after the recount and away from 0, so a step in either direction shows up and a distance
    // recomputed from scratch would be noticed.
    spec_.SimulatedDistance = 10;
    if (c.step == Step::kToggle) ChangeTie(spec_, 2, 4);
    if (c.step == Step::kPlus) PlusTie(spec_, 2, 4);
    if (c.step == Step::kMinus) MinTie(spec_, 2, 4);
    ASSERT_FALSE(spec_.SimulationError);
    EXPECT_EQ(spec_.SimulatedDistance, 10 + c.expected_change);
  }
}

// As for ties, the expected change compares the distance after and before: from 3 down to an
// observed 2 the distance goes from 1 to 0, and from 2 down to 1 it goes from 0 to 1.
struct BehaviorCase {
  const char* name;
  int variable;
  uint8_t before;
  int8_t delta;
  double observed;
  bool missing_at_start;
  bool missing_at_end;
  int expected_change;
};

TEST_F(TieChangesTest, BehaviorDistanceOfTheConditioningVariable) {
  const BehaviorCase cases[] = {
      {"down to the observed value", 2, 3, -1, 2.0, false, false, -1},
      {"down below it", 2, 2, -1, 2.0, false, false, 1},
      {"up to it", 2, 1, 1, 2.0, false, false, -1},
      {"up above it", 2, 2, 1, 2.0, false, false, 1},
      {"no step", 2, 2, 0, 0.0, false, false, 0},
      {"another variable", 1, 2, 1, 0.0, false, false, 0},
      {"missing at the start wave", 2, 2, 1, 0.0, true, false, 0},
      {"missing at the end wave", 2, 2, 1, 0.0, false, true, 0},
  };
  for (const BehaviorCase& c : cases) {
    SCOPED_TRACE(c.name);
    DataArrays.reset();
    spec_ = ModelSpecification();
    SetUpModel(4, 3, 2);
    // The distance follows one conditioning variable at a time; here it is behaviour variable 2,
    // so a change of variable 1 must not move it.
    spec_.ConditioningNetworkVariable = 0;
    spec_.ConditioningActionVariable = 2;
    spec_.CurrentPeriod = 2;
    SetCurrentBehavior(3, c.variable, c.before);
    DataArrays.ChangingCovars(3, c.variable, 2) = c.observed;
    SetChangingCovarMissing(3, c.variable, 2, c.missing_at_start);
    SetChangingCovarMissing(3, c.variable, 3, c.missing_at_end);
    spec_.SimulatedDistance = 5;
    ChangeBehavior(spec_, 3, c.variable, c.delta);
    // The behaviour value itself changes in all cases, also where the distance stays as it is
    // because of a missing wave or another variable.
    EXPECT_EQ(CurrentBehavior(3, c.variable), static_cast<uint8_t>(c.before + c.delta));
    EXPECT_EQ(spec_.SimulatedDistance, 5 + c.expected_change);
  }
}

// Many random steps of the conditioning behaviour variable (and of another
// one): the kept distance equals the recount over the actors observed at both
// waves of the period.
TEST_F(TieChangesTest, BehaviorDistanceFollowsItsDefinitionThroughManyRandomSteps) {
  const int n = 30;
  SetUpModel(n, 3, 2);
  spec_.ConditioningNetworkVariable = 0;
  spec_.ConditioningActionVariable = 2;
  spec_.CurrentPeriod = 2;
  std::mt19937 random(77);
  std::uniform_int_distribution<int> value(0, 6);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  for (int a = 1; a <= n; ++a) {
    for (int k = 1; k <= 2; ++k) {
      DataArrays.ChangingCovars(a, k, 2) = value(random);
      SetChangingCovarMissing(a, k, 2, uniform(random) < 0.1);
      SetChangingCovarMissing(a, k, 3, uniform(random) < 0.1);
      // The current values start equal to the observed ones, which makes the starting distance of
      // 0 set below correct.
      SetCurrentBehavior(a, k, static_cast<uint8_t>(DataArrays.ChangingCovars(a, k, 2)));
    }
  }
  // Leaves out actors missing at wave 2 or wave 3, as the kept distance must. The observed values
  // are whole numbers stored as doubles, so the cast loses nothing.
  const auto recount = [&] {
    int32_t distance = 0;
    for (int a = 1; a <= n; ++a) {
      if (ChangingCovarMissing(a, 2, 2) || ChangingCovarMissing(a, 2, 3)) continue;
      distance += std::abs(CurrentBehavior(a, 2) - static_cast<int>(DataArrays.ChangingCovars(a, 2, 2)));
    }
    return distance;
  };
  spec_.SimulatedDistance = 0;
  std::uniform_int_distribution<int> actor(1, n);
  for (int step = 1; step <= 5000; ++step) {
    const int a = actor(random);
    const int k = uniform(random) < 0.8 ? 2 : 1;
    const uint8_t z = CurrentBehavior(a, k);
    int8_t delta = static_cast<int8_t>(uniform(random) < 0.5 ? -1 : 1);
    // Besides a tenth of the steps, a step is set to 0 where it would leave the range 0 to 12. A
    // step down from 0 would wrap around in the unsigned value.
    if (uniform(random) < 0.1 || (z == 0 && delta < 0) || (z == 12 && delta > 0)) delta = 0;
    ChangeBehavior(spec_, a, k, delta);
    ASSERT_EQ(CurrentBehavior(a, k), z + delta);
    ASSERT_EQ(spec_.SimulatedDistance, recount()) << "after step " << step;
  }
  // Guards against a run in which the distance never moved and the equality above said little.
  EXPECT_GT(spec_.SimulatedDistance, 0);
}

TEST_F(TieChangesTest, RemovingATieOfTheOnlyActorWithTheLargestDegreeLowersTheMaximum) {
  SetUpModel(8, 2);
  // Out-degrees are 3, 2 and 1 for actors 1, 2 and 5; in-degrees are 1, 2 and 3 for actors 2, 3
  // and 4. Each maximum has a single holder.
  SetTies({{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {5, 4}});
  InitialiseRunningStatistics(spec_);
  ASSERT_EQ(spec_.MaxOutDegree, 3);
  ASSERT_EQ(spec_.MaxInDegree, 3);
  ChangeTie(spec_, 2, 3);  // not the holder of either maximum
  EXPECT_EQ(spec_.MaxOutDegree, 3);
  EXPECT_EQ(spec_.MaxInDegree, 3);
  // Both holders drop from 3 to 2 and remain the largest, so both maxima become 2.
  ChangeTie(spec_, 1, 4);  // actor 1 holds the out-degree maximum, actor 4 the in-degree one
  EXPECT_EQ(spec_.MaxOutDegree, 2);
  EXPECT_EQ(spec_.MaxInDegree, 2);
  // Two holders: one losing a tie leaves the maximum.
  SetUpModel(8, 2);
  SetTies({{1, 2}, {1, 3}, {2, 3}, {2, 1}});
  InitialiseRunningStatistics(spec_);
  // Actors 1 and 2 both have out-degree 2; actor 1 falls to 1 and actor 2 still holds 2.
  ChangeTie(spec_, 1, 3);
  EXPECT_EQ(spec_.MaxOutDegree, 2);
}

TEST_F(TieChangesTest, InDegreeGrowthFillsTheBehaviorInDegreeFactor) {
  const int M = 3;
  SetUpModel(6, M, 2);
  const int in_first = BehaviorPosition(1, M + 1);
  IncludeRate(in_first, 0.4);
  // The value is set without the inclusion flag, so row 2 staying untouched shows that the flag is
  // what decides.
  spec_.RateValues[BehaviorPosition(2, M + 1)] = 0.9;  // not included
  IncludeRate(M + 1, 0.5);  // a network position, not the in-degree one
  SetTies({{1, 5}, {2, 5}, {3, 4}});
  InitialiseRunningStatistics(spec_);
  ASSERT_EQ(spec_.MaxInDegree, 2);
  // Actor 5 goes from two incoming ties to three, a new maximum, so entry 3 is written. Entry 2
  // belongs to the starting maximum and is not filled by growth.
  ChangeTie(spec_, 3, 5);
  EXPECT_EQ(spec_.MaxInDegree, 3);
  EXPECT_EQ(spec_.InDegreeRateFactors[1][3], SafeExp(3 * 0.4));
  EXPECT_EQ(spec_.InDegreeRateFactors[2][3], kUntouched);
  EXPECT_EQ(spec_.InDegreeRateFactors[0][3], kUntouched);
  EXPECT_EQ(spec_.InDegreeRateFactors[1][2], kUntouched);
}

TEST_F(TieChangesTest, GrowthBeyondTheSizedFactorTablesWritesNothing) {
  SetUpModel(6, 3, 1);
  IncludeRate(3, 0.2);
  IncludeRate(5, 0.3);
  IncludeRate(4, 0.1);
  // Row 0 of three tables is cut to two entries, so counts 0 and 1 have a place and any larger
  // maximum has none.
  for (auto* table : {&spec_.OutDegreeRateFactors, &spec_.ReciprocityRateFactors, &spec_.TransitivityRateFactors}) {
    (*table)[0].assign(2, kUntouched);
  }
  spec_.InDegreeRateFactors.clear();
  IncludeRate(BehaviorPosition(1, 4), 0.6);  // behaviour in-degree, with no table
  InitialiseRunningStatistics(spec_);
  // Starting from an empty network, these seven toggles give actor 1 ties to 2, 3 and 4, all
  // returned. Its out-degree, in-degree and reciprocated degree all end at 3, past the two
  // entries.
  ChangeTie(spec_, 1, 2);
  ChangeTie(spec_, 1, 3);
  ChangeTie(spec_, 2, 3);
  ChangeTie(spec_, 3, 1);
  ChangeTie(spec_, 2, 1);
  ChangeTie(spec_, 4, 1);
  ChangeTie(spec_, 1, 4);
  EXPECT_EQ(spec_.MaxOutDegree, 3);
  EXPECT_EQ(spec_.MaxReciprocatedDegree, 3);
  EXPECT_EQ(spec_.MaxInDegree, 3);
  // Growth to 1 still fits and is written. Growth to 2 and 3 must raise the maxima without writing
  // or enlarging the row.
  EXPECT_EQ(spec_.OutDegreeRateFactors[0][1], SafeExp(0.2));
  EXPECT_EQ(spec_.ReciprocityRateFactors[0][1], SafeExp(0.3));
  EXPECT_EQ(spec_.OutDegreeRateFactors[0].size(), 2u);
  EXPECT_TRUE(spec_.InDegreeRateFactors.empty());
}

TEST_F(TieChangesTest, RecountFindsTheLargestReciprocatedDegreeWhateverTheNumbering) {
  const int n = 9;
  // The hub is the first, a middle and the last actor, so a search for the maximum that skips an
  // end of the numbering or depends on the order would fail.
  for (int hub : {1, 5, n}) {
    SCOPED_TRACE("hub " + std::to_string(hub));
    DataArrays.reset();
    SetUpModel(n, 2);
    // The hub shares mutual ties with three actors; the two highest-numbered
    // remaining actors form one more mutual pair; one tie is not returned.
    std::vector<int> others;
    for (int b = 1; b <= n; ++b) {
      if (b != hub) others.push_back(b);
    }
    // With hub 5 the others are 1, 2, 3, 4, 6, 7, 8 and 9: the hub is mutual with 1, 2 and 3,
    // actors 8 and 9 are mutual, and the tie from 5 to 7 is not returned. The hub's reciprocated
    // degree is 3 although its out-degree is 4.
    for (int p = 0; p < 3; ++p) SetTies({{hub, others[p]}, {others[p], hub}});
    SetTies({{others[6], others[7]}, {others[7], others[6]}, {hub, others[5]}});
    // A stale maximum that the recount has to replace, not merely raise.
    spec_.MaxReciprocatedDegree = 50;
    InitialiseRunningStatistics(spec_);
    EXPECT_EQ(spec_.MaxReciprocatedDegree, Largest(FromDefinitions(n).reciprocated));
    EXPECT_EQ(spec_.ReciprocatedDegree[hub], spec_.MaxReciprocatedDegree);
  }
}

struct TestTermCase {
  const char* name;
  uint8_t code;
  bool tie;
  bool tie_back;
  double expected;
  bool included = true;  // the tested effect is in the model
};

// An effect that is not in the model has the parameter 0, whatever value
// the definition holds for it (the term used to subtract that value).
TEST_F(TieChangesTest, ActorTestTerm) {
  // Code 11 takes the tested value minus parameter 1, so 2.5 - 0.75 = 1.75. Code 12 does the same
  // with parameter 2, but only for a returned tie, so 2.5 + 1.25 = 3.75. Without the tie from 1 to
  // 3, or with any of the other codes tried, the term is 0.
  const TestTermCase cases[] = {
      {"absent tie", 11, false, true, 0.0},
      {"code 11", 11, true, false, 2.5 - 0.75},
      {"code 12 unreciprocated", 12, true, false, 0.0},
      {"code 12 reciprocated", 12, true, true, 2.5 - (-1.25)},
      {"code 12 absent tie", 12, false, true, 0.0},
      {"another actor code", 13, true, true, 0.0},
      {"period test code", 21, true, true, 0.0},
      {"no test", 0, true, true, 0.0},
      {"code 11, out-degree not in the model", 11, true, false, 2.5, false},
      {"code 12, reciprocity not in the model", 12, true, true, 2.5, false},
  };
  for (const TestTermCase& c : cases) {
    SCOPED_TRACE(c.name);
    DataArrays.reset();
    SetUpModel(4, 2);
    spec_.ObjectiveValues[1] = 0.75;
    spec_.ObjectiveValues[2] = -1.25;
    // The parameter values are set in all cases and only the inclusion flags vary, so the last two
    // cases show that the value of an excluded effect is ignored.
    spec_.ObjectiveIncluded[1] = c.included;
    spec_.ObjectiveIncluded[2] = c.included;
    ProjectGlobals.TestCode = c.code;
    ProjectGlobals.TestValue = 2.5;
    SetCurrentTieValue(1, 3, c.tie ? 1 : 0);
    SetCurrentTieValue(3, 1, c.tie_back ? 1 : 0);
    // Exact comparison is fine, because these values and their differences have exact binary
    // representations.
    EXPECT_EQ(ActorTestTerm(spec_, 1, 3), c.expected);
  }
}

}  // namespace
}  // namespace malvexa
