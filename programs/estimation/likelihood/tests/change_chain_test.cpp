#include "programs/estimation/likelihood/change_chain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "lib/model/model_workspace.h"
#include "lib/model/period_start.h"
#include "platform/format.h"
#include "programs/estimation/tests/chain_project.h"

namespace malvexa {
namespace {

using testing::ChainProject;

// A project with the model set up and an empty chain of capacity av.
struct EmptyChain : ChainProject {
  explicit EmptyChain(int av = 150, int n = 6) : ChainProject(n, 4) {
    SetAllActorsActive(spec);
    InitialiseModel(spec, theta, out, log);
    InitialisePeriod(spec, av, out, log);
  }

  bool Insert(int k, int i, int j) { return malvexa::Insert(spec, k, i, j, out, log); }
  bool Cancel(int k) { return malvexa::Cancel(spec, k, out, log); }
  bool Swap(int k1, int k2) { return malvexa::Swap(spec, k1, k2, out, log); }
  bool Check(bool endcheck = false) { return CheckChain(spec, out, log, endcheck); }
  // The element inserted last: the one just before the place it went.
  int Before(int k) const { return Chain.predh[k]; }
};

// The whole chain as it stands, for comparing before and after an operation.
struct Snapshot {
  explicit Snapshot(const ChangeChain& c)
      : counts{c.TotNumber, c.Available, c.MultipleNumber},
        links{c.ih, c.jh, c.predh, c.such, c.predhij, c.suchij, c.used, c.invused, c.FirstChanges},
        indexh(c.indexh),
        timepoints(c.timepoints) {}
  bool operator==(const Snapshot&) const = default;
  std::vector<int32_t> counts;
  std::vector<std::vector<int32_t>> links;
  std::vector<uint8_t> indexh;
  std::vector<double> timepoints;
};

// What CheckChain does not look at: positions 1..MultipleNumber hold exactly
// the changes whose tie occurs twice or more, the rest of 1..TotNumber the
// other active elements, the positions after TotNumber the free ones. Returns
// the first element out of place, 0 when there is none.
int MisplacedElement(const ChangeChain& c) {
  std::vector<bool> on_chain(static_cast<std::size_t>(c.Available) + 1, false);
  for (int e = c.such[0]; e != 1; e = c.such[e]) on_chain[static_cast<std::size_t>(e)] = true;
  on_chain[1] = true;
  for (int position = 1; position <= c.Available; ++position) {
    const int e = c.used[position];
    bool right = c.invused[e] == position;
    if (position <= c.MultipleNumber) {
      right = right && on_chain[e] && c.indexh[e] >= 2;
    } else if (position <= c.TotNumber) {
      right = right && on_chain[e] && c.indexh[e] <= 1;
    } else {
      right = right && !on_chain[e] && c.indexh[e] == 0 && c.ih[e] == 0;
    }
    if (!right) return e;
  }
  return 0;
}

void ExpectPartition(const ChangeChain& c) { EXPECT_EQ(MisplacedElement(c), 0); }

TEST(ChangeChain, AnEmptyChainLeadsNowhere) {
  EmptyChain t;
  const ChangeChain& c = Chain;
  EXPECT_EQ(c.TotNumber, 1);
  EXPECT_EQ(c.Available, 150);
  EXPECT_EQ(c.such[0], 1);
  EXPECT_EQ(c.timepoints[1], 1.0);
  EXPECT_EQ(c.TimeTerm, -999);
  EXPECT_TRUE(t.Check(false));
  // The observations differ, so the empty chain does not reach the second.
  EXPECT_FALSE(t.Check(true));
  EXPECT_EQ(t.spec.ChainErrorText, "Chain does not lead to the correct end situation.");
  const std::vector<std::string> log = ChainProject::Lines(t.log);
  EXPECT_EQ(log.back(), "Wrong data for this chain at end of period 1.");
}

TEST(ChangeChain, TheSameTieInsertedTwiceAtOnePlace) {
  EmptyChain t;
  ASSERT_TRUE(t.Insert(1, 2, 3));
  ASSERT_TRUE(t.Insert(1, 4, 5));
  const int place = Chain.such[0];
  const int multiple_before = Chain.MultipleNumber;
  ASSERT_TRUE(t.Insert(place, 1, 2));
  const int first = t.Before(place);
  ASSERT_TRUE(t.Insert(place, 1, 2));
  const int second = t.Before(place);
  const ChangeChain& c = Chain;
  // The second change lies between the first and the place.
  EXPECT_EQ(c.such[first], second);
  EXPECT_EQ(c.such[second], place);
  EXPECT_EQ(c.indexh[first], 2);
  EXPECT_EQ(c.indexh[second], 2);
  EXPECT_EQ(c.MultipleNumber, multiple_before + 2);
  std::vector<int> front{c.used[multiple_before + 1], c.used[multiple_before + 2]};
  std::sort(front.begin(), front.end());
  EXPECT_EQ(front, (std::vector<int>{std::min(first, second), std::max(first, second)}));
  EXPECT_EQ(c.First(1, 2), first);
  EXPECT_TRUE(t.Check());
  ExpectPartition(c);
}

TEST(ChangeChain, ReTimeSpacesTheChangesEvenly) {
  EmptyChain t;
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(t.Insert(1, 1, 2 + k));
  ReTime(t.spec);
  const ChangeChain& c = Chain;
  std::vector<double> times;
  for (int e = c.such[0]; e != 1; e = c.such[e]) times.push_back(c.timepoints[e]);
  ASSERT_EQ(times.size(), 3u);
  EXPECT_DOUBLE_EQ(times[0], 0.2);
  EXPECT_DOUBLE_EQ(times[1], 0.4);
  EXPECT_DOUBLE_EQ(times[2], 0.6);
  EXPECT_EQ(c.timepoints[1], 1.0);
  EXPECT_EQ(t.spec.ChainErrorText, "");
}

TEST(ChangeChain, CloseNeighboursAreRetimedBeforeTheMidpoint) {
  EmptyChain t;
  // Every insertion just before the first change halves the gap to 0.
  for (int k = 0; k < 80; ++k) ASSERT_TRUE(t.Insert(Chain.such[0] == 1 ? 1 : Chain.such[0], 1 + k % 5, 6));
  const ChangeChain& c = Chain;
  EXPECT_GT(c.timepoints[c.such[0]], 0.0);
  EXPECT_TRUE(t.Check());
}

TEST(ChangeChain, CancelOfTheLastButOneChangeMakesTheOtherSingle) {
  EmptyChain t;
  ASSERT_TRUE(t.Insert(1, 3, 4));
  ASSERT_TRUE(t.Insert(1, 2, 1));
  const int a = t.Before(1);
  ASSERT_TRUE(t.Insert(1, 2, 1));
  const int b = t.Before(1);
  ASSERT_EQ(Chain.MultipleNumber, 2);
  ASSERT_TRUE(t.Cancel(a));
  const ChangeChain& c = Chain;
  EXPECT_EQ(c.MultipleNumber, 0);
  EXPECT_EQ(c.indexh[b], 1);
  EXPECT_EQ(c.First(2, 1), b);
  EXPECT_GT(c.invused[b], c.MultipleNumber);
  EXPECT_LE(c.invused[b], c.TotNumber);
  EXPECT_GT(c.invused[a], c.TotNumber);
  EXPECT_TRUE(t.Check());
  ExpectPartition(c);
}

TEST(ChangeChain, RefusalsLeaveTheChainUnchanged) {
  EmptyChain t;
  ASSERT_TRUE(t.Insert(1, 1, 2));
  const int change = t.Before(1);
  const int free_index = Chain.used[Chain.TotNumber + 1];
  const Snapshot before(Chain);
  const struct {
    bool (*operation)(EmptyChain&, int, int);
    int a, b;
    const char* text;
  } cases[] = {
      {[](EmptyChain& t, int a, int) { return t.Insert(a, 1, 3); }, 0, 0, "Insert called for initial index k <= 0."},
      {[](EmptyChain& t, int a, int) { return t.Insert(a, 1, 3); }, 151, 0, "Insert called for non-available index."},
      {[](EmptyChain& t, int, int) { return t.Insert(1, 2, 0); }, 0, 0, "Insert called for non-existing element."},
      {[](EmptyChain& t, int, int) { return t.Insert(1, 7, 2); }, 0, 0, "Insert called for non-existing element."},
      {[](EmptyChain& t, int a, int) { return t.Insert(a, 1, 3); }, free_index, 0, "Insert called for non-active index."},
      {[](EmptyChain& t, int a, int) { return t.Cancel(a); }, 1, 0, "Cancel called for unchangeable index."},
      {[](EmptyChain& t, int a, int) { return t.Cancel(a); }, 151, 0, "Cancel called for non-available index."},
      {[](EmptyChain& t, int a, int) { return t.Cancel(a); }, free_index, 0, "Cancel called for non-active (i,j) index."},
      {[](EmptyChain& t, int a, int b) { return t.Swap(a, b); }, 1, change, "Swap called for initial index k <= 1."},
      {[](EmptyChain& t, int a, int b) { return t.Swap(a, b); }, change, 151, "Swap called for non-available index."},
      {[](EmptyChain& t, int a, int b) { return t.Swap(a, b); }, change, free_index, "Swap called for non-active index."},
  };
  for (const auto& c : cases) {
    t.spec.ChainErrorText.clear();
    EXPECT_FALSE(c.operation(t, c.a, c.b)) << c.text;
    EXPECT_EQ(t.spec.ChainErrorText, c.text);
    EXPECT_TRUE(Snapshot(Chain) == before) << c.text;
  }
}

TEST(ChangeChain, SwapOfTwoChangesOfOneTieChangesNothing) {
  EmptyChain t;
  ASSERT_TRUE(t.Insert(1, 1, 2));
  const int a = t.Before(1);
  ASSERT_TRUE(t.Insert(1, 1, 2));
  const int b = t.Before(1);
  const Snapshot before(Chain);
  EXPECT_TRUE(t.Swap(a, b));
  EXPECT_TRUE(Snapshot(Chain) == before);
}

TEST(ChangeChain, SwapMovesTheMultiplicityWithTheTie) {
  EmptyChain t;
  ASSERT_TRUE(t.Insert(1, 1, 2));
  const int single = t.Before(1);
  ASSERT_TRUE(t.Insert(1, 3, 4));
  const int double1 = t.Before(1);
  ASSERT_TRUE(t.Insert(1, 3, 4));
  ASSERT_TRUE(t.Swap(single, double1));
  const ChangeChain& c = Chain;
  EXPECT_EQ(c.ih[single], 3);
  EXPECT_EQ(c.ih[double1], 1);
  EXPECT_EQ(c.indexh[single], 2);
  EXPECT_EQ(c.indexh[double1], 1);
  EXPECT_EQ(c.First(1, 2), double1);
  EXPECT_EQ(c.First(3, 4), single);
  EXPECT_TRUE(t.Check());
  ExpectPartition(c);
}

TEST(ChangeChain, SetDataOfTheEndElementIsRefused) {
  EmptyChain t;
  EXPECT_FALSE(SetData(t.spec, 1));
  EXPECT_EQ(t.spec.ChainErrorText, "SetData called for unreachable index.");
  EXPECT_FALSE(SetData(t.spec, 151));
  EXPECT_EQ(t.spec.ChainErrorText, "SetData called for unreachable index.");
  EXPECT_FALSE(SetData(t.spec, 7));
  EXPECT_EQ(t.spec.ChainErrorText, "SetData called for inactive index 7.");
}

TEST(ChangeChain, SetDataAppliesTheChangesUpToTheElement) {
  EmptyChain t;
  const bool before = ObservedTie(2, 5, 1);
  ASSERT_TRUE(t.Insert(1, 2, 5));
  const int first = t.Before(1);
  ASSERT_TRUE(t.Insert(1, 2, 5));
  ASSERT_TRUE(SetData(t.spec, first));
  EXPECT_EQ(CurrentTie(2, 5), !before);
  EXPECT_EQ(t.spec.SimulatedDistance, 1);
  ASSERT_TRUE(SetData(t.spec, Chain.predh[1]));
  EXPECT_EQ(CurrentTie(2, 5), before);
  EXPECT_EQ(t.spec.SimulatedDistance, 0);
}

// A tie holds at most 99 changes: the 100th is refused before anything is
// linked, whether it would come after all the others or among them.
TEST(ChangeChain, TheHundredthChangeOfATieIsRefusedWithTheChainUnchanged) {
  EmptyChain t(40);
  for (int k = 0; k < 98; ++k) ASSERT_TRUE(t.Insert(1, 2, 3)) << k;
  ASSERT_TRUE(t.Insert(Chain.such[0], 2, 3));  // the 99th, first in time
  EXPECT_EQ(Chain.indexh[Chain.First(2, 3)], 99);
  EXPECT_TRUE(t.Check());
  const Snapshot before(Chain);

  EXPECT_FALSE(t.Insert(1, 2, 3));
  EXPECT_EQ(t.spec.ChainErrorText, "too many repeats, 1");
  EXPECT_TRUE(Snapshot(Chain) == before);

  const int middle = Chain.such[Chain.such[Chain.such[0]]];
  EXPECT_FALSE(t.Insert(middle, 2, 3));
  EXPECT_EQ(t.spec.ChainErrorText, "too many repeats, 2");
  EXPECT_TRUE(Snapshot(Chain) == before);

  EXPECT_FALSE(t.Insert(Chain.such[0], 2, 3));
  EXPECT_EQ(t.spec.ChainErrorText, "too many repeats, 2");
  EXPECT_TRUE(Snapshot(Chain) == before);

  EXPECT_TRUE(t.Check());
  // Other ties still go in.
  EXPECT_TRUE(t.Insert(1, 3, 2));
  EXPECT_TRUE(t.Check());
  ExpectPartition(Chain);
}

TEST(ChangeChain, TheChainGrowsByTwentyAtATime) {
  EmptyChain t(3);
  for (int k = 0; k < 5; ++k) ASSERT_TRUE(t.Insert(1, 1, 2 + k % 4));
  EXPECT_EQ(Chain.Available, 23);
  EXPECT_EQ(Chain.used.size(), 24u);
  EXPECT_TRUE(t.Check());
  ExpectPartition(Chain);
}

// Walks stop after the chain's own length: a circle in the time order or in
// a tie's list is a defect, not a hang.
// A long chain keeps its elements' statistics as 16-bit integers: a value
// is kept only when it reads back to the same bits, else the element is
// refused (and its choices are evaluated in the network). The store of
// doubles keeps anything.
TEST(ChangeChain, TheNarrowStoreKeepsOnlyValuesThatReadBackTheSame) {
  struct Case {
    double value;
    bool fits;
  };
  const Case cases[] = {
      {0.0, true},      {1.0, true},       {-3.0, true},
      {32767.0, true},  {-32768.0, true},  {-0.0, false},
      {0.5, false},     {-2.25, false},    {32768.0, false},
      {-32769.0, false}, {1e300, false},   {std::numeric_limits<double>::quiet_NaN(), false},
      {-std::numeric_limits<double>::infinity(), false},
  };
  for (const bool narrow : {true, false}) {
    for (const auto& [value, fits] : cases) {
      SCOPED_TRACE(::testing::Message() << "value " << value << ", narrow " << narrow);
      ChangeChain c;
      c.KeptStatisticsBlock = 3;
      c.KeptStatistics.assign(3 * 4, narrow);
      const double before[3] = {4.0, -1.0, 2.0};
      ASSERT_TRUE(c.StoreKeptStatistics(3, before));
      const double statistics[3] = {1.0, value, -7.0};
      EXPECT_EQ(c.StoreKeptStatistics(2, statistics), fits || !narrow);
      if (fits || !narrow) {
        const double* held = c.KeptStatisticsOf(2);
        for (int x = 0; x < 3; ++x) {
          EXPECT_EQ(std::bit_cast<uint64_t>(held[x]), std::bit_cast<uint64_t>(statistics[x])) << x;
        }
      }
      // The neighbour is untouched, and what is written at the target is
      // kept the same way.
      const double* neighbour = c.KeptStatisticsOf(3);
      EXPECT_TRUE(std::equal(neighbour, neighbour + 3, before));
      double* target = c.KeptStatisticsTarget(1);
      std::copy(statistics, statistics + 3, target);
      EXPECT_EQ(c.StoreWrittenStatistics(1), fits || !narrow);
      if (fits || !narrow) {
        EXPECT_EQ(c.KeptStatisticsOf(1)[2], -7.0);
      }
    }
  }
}

TEST(ChangeChain, CircularLinksAreDefectsOfTheWalk) {
  {
    EmptyChain t;
    ASSERT_TRUE(t.Insert(1, 1, 2));
    const int a = t.Before(1);
    ASSERT_TRUE(t.Insert(1, 1, 3));
    const int b = t.Before(1);
    ASSERT_EQ(Chain.such[a], b);
    Chain.such[a] = a;  // a -> a -> ...
    EXPECT_FALSE(t.Check(true));
    const std::vector<std::string> log = ChainProject::Lines(t.log);
    EXPECT_NE(std::find(log.begin(), log.end(), "The chain does not reach its end element within its length."),
              log.end());
    EXPECT_FALSE(SetData(t.spec, b));
    // ReTime gives up after as many elements as the chain has.
    ReTime(t.spec);
    EXPECT_EQ(t.spec.ChainErrorText, "nn = 3 in ReTime");
  }
  {
    EmptyChain t;
    ASSERT_TRUE(t.Insert(1, 1, 2));
    const int a = t.Before(1);
    ASSERT_TRUE(t.Insert(1, 1, 2));
    const int b = t.Before(1);
    Chain.suchij[b] = a;  // the tie's list goes round
    EXPECT_FALSE(t.Check());
    EXPECT_EQ(t.spec.ChainErrorText, "Not all found, see logfile ");
    const std::vector<std::string> log = ChainProject::Lines(t.log);
    EXPECT_NE(std::find(log.begin(), log.end(), "The changes of (  1,  2) do not end within the chain's length."),
              log.end());
  }
}

// Where the walks' array of the time order disagrees with the links, a
// walk follows the links: the state it reaches is the one a rebuild gives.
TEST(ChangeChain, AWalkFollowsTheLinksWhereTheOrderArrayDiffers) {
  EmptyChain t(40, 6);
  const std::pair<int, int> ties[] = {{1, 2}, {2, 3}, {3, 1}, {4, 5}, {5, 6}, {2, 1}, {6, 4}, {1, 3}};
  for (const auto& [i, j] : ties) ASSERT_TRUE(t.Insert(1, i, j));
  ChangeChain& c = Chain;
  const auto network = [] {
    std::vector<int> x;
    for (int i = 1; i <= 6; ++i) {
      for (int j = 1; j <= 6; ++j) x.push_back(CurrentTie(i, j));
    }
    return x;
  };
  // The state after each element, each rebuilt from the start.
  std::vector<int> elements;
  for (int e = c.such[0]; e != 1; e = c.such[e]) elements.push_back(e);
  std::vector<std::vector<int>> rebuilt;
  for (const int e : elements) {
    ForgetChainState();
    ASSERT_TRUE(SetData(t.spec, e));
    rebuilt.push_back(network());
  }
  // Two elements exchanged in the array, so that only the links tell them
  // apart.
  std::swap(c.Order[3], c.Order[6]);
  for (const std::size_t from : {std::size_t{0}, std::size_t{7}}) {
    ForgetChainState();
    ASSERT_TRUE(SetData(t.spec, elements[from]));
    for (std::size_t x = 0; x < elements.size(); ++x) {
      const std::size_t to = from == 0 ? x : elements.size() - 1 - x;
      ASSERT_TRUE(SetData(t.spec, elements[to]));
      EXPECT_EQ(network(), rebuilt[to]) << "from " << from << " to " << to;
    }
  }
}

TEST(ChangeChain, CheckChainNamesEachDefect) {
  EmptyChain t;
  ASSERT_TRUE(t.Insert(1, 1, 2));
  const int a = t.Before(1);
  ASSERT_TRUE(t.Insert(1, 4, 5));
  const int b = t.Before(1);
  Chain.timepoints[b] = 0.1;  // before a at 0.5
  EXPECT_FALSE(t.Check());
  EXPECT_EQ(t.spec.ChainErrorText, "Wrong time order, see logfile ");
  EXPECT_EQ(ChainProject::Lines(t.log).back(),
            "Wrong time order:  0.500000 for " + platform::IntText(a, 3) + " to  0.100000 for " + platform::IntText(b, 3) + ".");
}

TEST(ChangeChain, WriteChainListsTheCountsAndElements) {
  EmptyChain t(4, 3);
  ASSERT_TRUE(t.Insert(1, 1, 2));
  WriteChain(t.spec, t.out, t.log);
  const std::vector<std::string> out = ChainProject::Lines(t.out);
  const auto start = std::find(out.begin(), out.end(), "TotNumber      =      2");
  ASSERT_NE(start, out.end());
  const std::vector<std::string> listing(start, out.end());
  const std::vector<std::string> expected{
      "TotNumber      =      2",
      "MultipleNumber =      0",
      "Available      =      4",
      "Chain in order of used indices:",
      "    k    ih    jh   predh    such predhij  suchij   used    invused   indexh  timepoints  rates lprobs",
      "",
      "    0     0     0       0       2       0       0     0           0       0  0.0000  1.0000  0.0000",
      "    1     0     0       2       0       0       0     1           1       0  1.0000 12.0000  0.0000",
      "    2     1     2       0       1       0       0     2           2       1  0.5000  1.0000  0.0000",
      "    3     0     0       0       0       0       0     3           3       0  0.0000  1.0000  0.0000",
      "    4     0     0       0       0       0       0     4           4       0  0.0000  1.0000  0.0000",
      "",
      "First index of changes : ",
      "         1   2   3",
      "     1   0   2   0",
      "     2   0   0   0",
      "     3   0   0   0",
      "",
      "Number of changes : ",
      "         1   2   3",
      "     1   0   1   0",
      "     2   0   0   0",
      "     3   0   0   0",
      "",
      "Chain in order of occurrence.",
      "    k    ih    jh   predh    such predhij  suchij   used    invused   indexh  timepoints rates lprobs",
      "    0     0     0       0       2       0       0     0           0       0  0.0000  1.0000  0.0000",
      "    2     1     2       0       1       0       0     2           2       1  0.5000  1.0000  0.0000",
      "",
      "  i  j    k    ih    jh predhij  suchij  indexh  time",
      "  1  2    2     1     2       0       0       1  0.5000",
      "",
      "",
      "check of inverse permutation:",
      "   1   2   3   4",
  };
  EXPECT_EQ(listing, expected);
}

// Many thousand random operations, each followed by the chain's own check,
// the partition of the positions, and a comparison with a plain list of the
// changes in time order.
TEST(ChangeChain, RandomOperationsKeepTheChainConsistent) {
  EmptyChain t(10, 5);
  std::mt19937 rng(20240611);
  std::uniform_real_distribution<double> u(0, 1);
  std::uniform_int_distribution<int> actor(1, 3);
  struct Change {
    int element;
    std::pair<int, int> tie;
  };
  std::vector<Change> model;  // changes in time order
  const auto position_of = [&](int element) {
    return std::find_if(model.begin(), model.end(), [&](const Change& c) { return c.element == element; });
  };
  // A uniformly chosen active element (the end element among them) or
  // change element.
  const auto active = [&](bool changes_only) {
    const ChangeChain& c = Chain;
    const int count = changes_only ? c.TotNumber - 1 : c.TotNumber;
    while (true) {
      const int e = c.used[1 + static_cast<int>(u(rng) * count)];
      if (!changes_only || e != 1) return e;
    }
  };
  int refused = 0;
  int full = 0;
  for (int step = 0; step < 20000; ++step) {
    const double r = u(rng);
    const ChangeChain& c = Chain;
    // The chain grows at first, until ties reach their limit, then shrinks.
    const double insert = step < 4000 ? 0.6 : 0.3;
    const double cancel = step < 4000 ? 0.8 : 0.75;
    if (r < insert || c.TotNumber < 3) {
      const int k = active(false);
      // Few ties, so that many occur several times, some up to the limit;
      // (i, i) is an opportunity without change, never limited.
      const std::pair<int, int> tie{actor(rng), actor(rng)};
      const auto count = std::count_if(model.begin(), model.end(), [&](const Change& c) { return c.tie == tie; });
      const bool valid = tie.first == tie.second || count < kMaxChangesPerTie;
      if (valid) {
        ASSERT_TRUE(t.Insert(k, tie.first, tie.second)) << t.spec.ChainErrorText;
        model.insert(k == 1 ? model.end() : position_of(k), Change{c.predh[k], tie});
      } else {
        const Snapshot before(c);
        ASSERT_FALSE(t.Insert(k, tie.first, tie.second));
        ASSERT_TRUE(Snapshot(c) == before);
        full += tie.first != tie.second;
      }
    } else if (r < cancel) {
      const int k = active(true);
      ASSERT_TRUE(t.Cancel(k)) << t.spec.ChainErrorText;
      model.erase(position_of(k));
    } else if (r < 0.97) {
      const int k1 = active(true);
      const int k2 = active(true);
      ASSERT_TRUE(t.Swap(k1, k2)) << t.spec.ChainErrorText;
      std::swap(position_of(k1)->tie, position_of(k2)->tie);
    } else if (r < 0.99) {
      ReTime(t.spec);
      ASSERT_EQ(t.spec.ChainErrorText, "");
    } else {
      // A refused operation changes nothing.
      const Snapshot before(c);
      // A free element, or past the end when the chain is full.
      ASSERT_FALSE(t.Cancel(c.TotNumber < c.Available ? c.used[c.TotNumber + 1] : c.Available + 1));
      ASSERT_TRUE(Snapshot(c) == before);
      ++refused;
    }
    ASSERT_TRUE(t.Check()) << "step " << step << ": " << t.spec.ChainErrorText;
    ASSERT_EQ(MisplacedElement(c), 0) << "step " << step;
    // The time order is that of the plain list, with times strictly apart.
    std::size_t met = 0;
    bool same = true;
    for (int e = c.such[0]; e != 1 && same; e = c.such[e], ++met) {
      same = met < model.size() && e == model[met].element &&
             std::make_pair(c.ih[e], c.jh[e]) == model[met].tie && c.timepoints[c.predh[e]] < c.timepoints[e];
    }
    ASSERT_TRUE(same && met == model.size() && static_cast<int>(met) == c.TotNumber - 1) << "step " << step;
    // The walks' array holds the same order, each element at its place.
    ASSERT_EQ(c.Order.size(), model.size() + 2) << "step " << step;
    ASSERT_EQ(c.PlaceOf(0), 0) << "step " << step;
    ASSERT_EQ(c.PlaceOf(1), static_cast<int>(model.size()) + 1) << "step " << step;
    for (std::size_t x = 0; x < model.size(); ++x) {
      ASSERT_EQ(c.PlaceOf(model[x].element), static_cast<int>(x) + 1) << "step " << step;
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(full, 0);
  EXPECT_GT(Chain.Available, 10);
  // The state at the end of the chain is the start with every change applied.
  ASSERT_TRUE(SetData(t.spec, Chain.predh[1]));
  for (int i = 1; i <= 5; ++i) {
    for (int j = 1; j <= 5; ++j) {
      if (i == j) continue;
      const auto changes = std::count_if(model.begin(), model.end(),
                                         [&](const Change& c) { return c.tie == std::make_pair(i, j); });
      EXPECT_EQ(CurrentTie(i, j), ObservedTie(i, j, 1) != (changes % 2 == 1));
    }
  }
}

}  // namespace
}  // namespace malvexa
