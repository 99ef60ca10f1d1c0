#include "programs/estimation/sampling/ml_initialise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "lib/model/model_workspace.h"
#include "lib/model/period_start.h"
#include "programs/estimation/likelihood/chain_probabilities.h"
#include "programs/estimation/likelihood/change_chain.h"
#include "programs/estimation/tests/chain_project.h"

namespace malvexa {
namespace {

using testing::ChainProject;

// The lines of a report from the first one equal to `from` on.
std::vector<std::string> From(const std::vector<std::string>& lines, const std::string& from) {
  const auto first = std::find(lines.begin(), lines.end(), from);
  return std::vector<std::string>(first, lines.end());
}

int ObservedDistance(const ModelSpecification& spec) {
  int distance = 0;
  for (int i = 1; i <= spec.NumberOfActors; ++i) {
    for (int j = 1; j <= spec.NumberOfActors; ++j) distance += i != j && ObservedTie(i, j, 1) != ObservedTie(i, j, 2);
  }
  return distance;
}

TEST(MLInitialise, BuildsAConsistentChainAndReportsIt) {
  ChainProject p(6, 5);
  p.spec.ChainStepCounters.fill(7);
  const std::size_t out_before = ChainProject::Lines(p.out).size();
  MLInitialise(p.spec, p.spec.ParameterCount, 0, p.theta, p.out, p.log);

  EXPECT_EQ(From(ChainProject::Lines(p.log), "Probabilities for types of MH step:"),
            (std::vector<std::string>{"Probabilities for types of MH step:", "Insertion      0.300",
                                      "Deletion       0.300", "Insertion without change  0.100",
                                      "Deletion without change   0.100", "Swap           0.200", "MakeChain.",
                                      "MakeChain worked properly.", "Consistency check OK."}));
  const std::vector<std::string> out = ChainProject::Lines(p.out);
  EXPECT_EQ(std::vector<std::string>(out.begin() + static_cast<long>(out_before), out.end()),
            (std::vector<std::string>{
                "Metropolis-Hastings algorithm to sample paths: number of steps for each simulation is 10."}));
  EXPECT_EQ(p.spec.ChainErrorText, "");
  EXPECT_EQ(p.spec.ChainStepCounters, (std::array<int32_t, 11>{}));

  // Every changed tie changes an odd number of times, every other an even
  // one; besides, every actor has the opportunities without change that the
  // start state leads one to expect.
  const ChangeChain& c = Chain;
  EXPECT_EQ(c.Available, 150);
  int changes = 0;
  std::vector<int> without_change(7, 0);
  for (int e = c.such[0]; e != 1; e = c.such[e]) {
    if (c.NoChange(e)) {
      ++without_change[static_cast<std::size_t>(c.ih[e])];
    } else {
      ++changes;
    }
  }
  EXPECT_GE(changes, ObservedDistance(p.spec));
  EXPECT_EQ((changes - ObservedDistance(p.spec)) % 2, 0);
  ASSERT_TRUE(SetData(p.spec, 0));
  for (int i = 1; i <= 6; ++i) {
    double rate = 0;
    double lprob = 0;
    ChangeProbability(p.spec, i, i, rate, lprob, p.out, p.log);
    EXPECT_EQ(without_change[static_cast<std::size_t>(i)], std::lround(rate * std::exp(lprob))) << i;
  }
  EXPECT_TRUE(CheckChain(p.spec, p.out, p.log, true));
  EXPECT_EQ(p.spec.NetworkDistances[1][1], ObservedDistance(p.spec));
}

// A start rate far beyond any the data can have gives a first chain of a
// bounded length (a log rate of 30 used to make the chain grow until memory
// ran out); an ordinary rate is not touched by the bound (see above).
TEST(MLInitialise, StartRateWithoutBoundGivesABoundedFirstChain) {
  for (const double logRate : {9.0, 1e300, 30.0}) {
    SCOPED_TRACE(logRate);
    ChainProject p(6, 5);
    p.spec.RateValues[1] = logRate;
    MLInitialise(p.spec, p.spec.ParameterCount, 0, p.theta, p.out, p.log);
    std::vector<int> without_change(7, 0);
    for (int e = Chain.such[0]; e != 1; e = Chain.such[e]) {
      if (Chain.NoChange(e)) ++without_change[static_cast<std::size_t>(Chain.ih[e])];
    }
    for (int i = 1; i <= 6; ++i) ASSERT_LE(without_change[static_cast<std::size_t>(i)], kMostStartOpportunities) << i;
    EXPECT_TRUE(CheckChain(p.spec, p.out, p.log, true));
  }
}

TEST(MLInitialise, TheSameSeedGivesTheSameChain) {
  std::vector<int32_t> first_ih;
  std::vector<double> first_times;
  for (int run = 0; run < 2; ++run) {
    ChainProject p(8, 9);
    MLInitialise(p.spec, p.spec.ParameterCount, 0, p.theta, p.out, p.log);
    std::vector<int32_t> ih;
    std::vector<double> times;
    for (int e = Chain.such[0]; e != 1; e = Chain.such[e]) {
      ih.push_back(Chain.ih[e] * 100 + Chain.jh[e]);
      times.push_back(Chain.timepoints[e]);
    }
    if (run == 0) {
      first_ih = ih;
      first_times = times;
    } else {
      EXPECT_EQ(ih, first_ih);
      EXPECT_EQ(times, first_times);
    }
  }
}

TEST(MLInitialise, CapacityFollowsTheObservedDistance) {
  // The stored distance only sizes the chain; the observations differ in
  // fewer ties.
  const struct {
    int distance;
    int capacity;
  } cases[] = {{37, 150}, {100, 150}, {101, 152}, {300, 450}, {103, 154}, {105, 158}};
  for (const auto& c : cases) {
    ChainProject p(6, 4);
    p.spec.NetworkDistances[1][1] = c.distance;
    MLInitialise(p.spec, p.spec.ParameterCount, 0, p.theta, p.out, p.log);
    EXPECT_EQ(Chain.Available, c.capacity) << c.distance;
  }
}

TEST(MLInitialise, TheStepCountOfTheHeaderIsTheDistanceTimesTheRunFactor) {
  ChainProject p(6, 4);
  p.spec.NetworkDistances[1][1] = 37;
  MLInitialise(p.spec, p.spec.ParameterCount, 0, p.theta, p.out, p.log);
  const std::vector<std::string> out = ChainProject::Lines(p.out);
  EXPECT_NE(std::find(out.begin(), out.end(),
                      "Metropolis-Hastings algorithm to sample paths: number of steps for each simulation is 74."),
            out.end());
}

TEST(MLInitialise, ChangingCompositionStopsWithItsErrorText) {
  ChainProject p(6, 4);
  p.spec.CompositionChange = true;
  for (int i = 1; i <= 6; ++i) DataArrays.CompositionTimes[i] = {1.0, 2.0};  // everyone present
  p.spec.ChainStepCounters.fill(3);
  MLInitialise(p.spec, p.spec.ParameterCount, 0, p.theta, p.out, p.log);
  EXPECT_EQ(p.spec.ChainErrorText, "ML not yet implemented for changing composition");
  const std::vector<std::string> log = ChainProject::Lines(p.log);
  EXPECT_EQ(std::find(log.begin(), log.end(), "MakeChain."), log.end());
  EXPECT_EQ(p.spec.ChainStepCounters[0], 3);
  const std::vector<std::string> out = ChainProject::Lines(p.out);
  EXPECT_EQ(out.back(), "errortext = ML not yet implemented for changing composition");
}

// After a start-up that stopped before the chain was set up (even with a
// chain left from an earlier one), the chain routines refuse instead of
// running on arrays that are not there.
TEST(MLInitialise, WithoutAChainTheChainRoutinesRefuse) {
  ChainProject p(6, 4);
  MLInitialise(p.spec, p.spec.ParameterCount, 0, p.theta, p.out, p.log);
  ASSERT_TRUE(Chain.SetUp());
  p.spec.CompositionChange = true;
  for (int i = 1; i <= 6; ++i) DataArrays.CompositionTimes[i] = {1.0, 2.0};
  MLInitialise(p.spec, p.spec.ParameterCount, 0, p.theta, p.out, p.log);
  EXPECT_FALSE(Chain.SetUp());
  EXPECT_FALSE(SetData(p.spec, 0));
  EXPECT_EQ(p.spec.ChainErrorText, kChainNotSetUp);
  p.spec.ChainErrorText.clear();
  EXPECT_FALSE(CheckChain(p.spec, p.out, p.log, true));
  EXPECT_EQ(p.spec.ChainErrorText, kChainNotSetUp);
  p.spec.ChainErrorText.clear();
  RenewRateslprobs(p.spec, 0, 1, p.out, p.log);
  EXPECT_EQ(p.spec.ChainErrorText, kChainNotSetUp);
  ReTime(p.spec);
  EXPECT_EQ(p.spec.ChainErrorText, kChainNotSetUp);
  EXPECT_FALSE(Insert(p.spec, 1, 1, 2, p.out, p.log));
  EXPECT_FALSE(Cancel(p.spec, 2, p.out, p.log));
  EXPECT_FALSE(Swap(p.spec, 2, 3, p.out, p.log));
  WriteChain(p.spec, p.out, p.log);
  EXPECT_EQ(ChainProject::Lines(p.out).back(), kChainNotSetUp);
}

// The chain's likelihood is that of the model with the option of no change
// (StaySameType 2): that model is no error of the start-up.
TEST(MLInitialise, StaySameType2IsTheChainsOwnModel) {
  ChainProject p(6, 4);
  p.spec.StaySameType = 2;
  MLInitialise(p.spec, p.spec.ParameterCount, 0, p.theta, p.out, p.log);
  EXPECT_EQ(p.spec.ChainErrorText, "");
  const std::vector<std::string> out = ChainProject::Lines(p.out);
  EXPECT_EQ(std::count_if(out.begin(), out.end(), [](const std::string& line) { return line.rfind("errortext", 0) == 0; }), 0);
  const std::vector<std::string> log = ChainProject::Lines(p.log);
  EXPECT_NE(std::find(log.begin(), log.end(), "Consistency check OK."), log.end());
}

TEST(MLInitialise, IdenticalObservationsGiveOnlyPairsOfChanges) {
  ChainProject p(10, 0);
  MLInitialise(p.spec, p.spec.ParameterCount, 0, p.theta, p.out, p.log);
  const ChangeChain& c = Chain;
  // Each chosen tie changes twice; about 5 % of the 90 ordered pairs. The
  // opportunities without change are apart from them.
  int changes = 0;
  for (int e = c.such[0]; e != 1; e = c.such[e]) {
    if (c.NoChange(e)) continue;
    ++changes;
    EXPECT_EQ(c.indexh[e] % 2, 0);
  }
  EXPECT_EQ(changes % 2, 0);
  EXPECT_EQ(c.MultipleNumber, changes);
  EXPECT_LE(changes, 2 * 20);
  EXPECT_TRUE(CheckChain(p.spec, p.out, p.log, true));
}

// The rates and log-probabilities of the elements are those of the state
// just before each of them, and the time term follows from their sums.
TEST(MLInitialise, RatesAndLogProbabilitiesAreThoseOfTheStateBeforeEachChange) {
  ChainProject p(7, 8);
  MLInitialise(p.spec, p.spec.ParameterCount, 0, p.theta, p.out, p.log);
  const ChangeChain& c = Chain;
  double wait = 0;
  double square = 0;
  for (int e = c.such[0]; e != 1; e = c.such[e]) {
    ASSERT_TRUE(SetData(p.spec, c.predh[e]));
    double rate = 0;
    double lprob = 0;
    ChangeProbability(p.spec, c.ih[e], c.jh[e], rate, lprob, p.out, p.log);
    EXPECT_DOUBLE_EQ(c.rates[e], rate);
    EXPECT_DOUBLE_EQ(c.lprobs[e], lprob);
    wait += 1 / rate;
    square += 1 / (rate * rate);
  }
  EXPECT_DOUBLE_EQ(c.WaitSum, wait);
  EXPECT_DOUBLE_EQ(c.WaitSquareSum, square);
  // Every state has the same total rate: the time term is the Poisson law
  // of the number of opportunities.
  ASSERT_TRUE(c.ConstantRate);
  const int m = c.TotNumber - 1;
  const double mean = c.rates[c.such[0]];
  double log_factorial = 0;
  for (int k = 2; k <= m; ++k) log_factorial += std::log(k);
  EXPECT_NEAR(c.TimeTerm, m * std::log(mean) - mean - log_factorial, 1e-9);
}

// After two changes of one tie are put into the chain, renewing just them
// (and the element after them) gives what a renewal of the whole chain gives.
TEST(RenewRateslprobs, ARenewalOfTheChangedPartEqualsThatOfTheWholeChain) {
  ChainProject p(7, 8);
  MLInitialise(p.spec, p.spec.ParameterCount, 0, p.theta, p.out, p.log);
  ChangeChain& c = Chain;
  const int place = c.such[c.such[c.such[0]]];
  ASSERT_TRUE(Insert(p.spec, place, 3, 5, p.out, p.log));
  const int first = c.predh[place];
  ASSERT_TRUE(Insert(p.spec, place, 3, 5, p.out, p.log));
  const int second = c.predh[place];
  RenewRateslprobs(p.spec, first, second, p.out, p.log);
  const ChangeChain partial = c;
  RenewRateslprobs(p.spec, 0, 1, p.out, p.log);
  EXPECT_EQ(p.spec.ChainErrorText, "");
  for (int e = c.such[0]; e != 1; e = c.such[e]) {
    EXPECT_DOUBLE_EQ(partial.rates[e], c.rates[e]) << e;
    EXPECT_DOUBLE_EQ(partial.lprobs[e], c.lprobs[e]) << e;
  }
  EXPECT_DOUBLE_EQ(partial.WaitSum, c.WaitSum);
  EXPECT_DOUBLE_EQ(partial.WaitSquareSum, c.WaitSquareSum);
  EXPECT_DOUBLE_EQ(partial.TimeTerm, c.TimeTerm);

  RenewRateslprobs(p.spec, second, first, p.out, p.log);
  EXPECT_EQ(p.spec.ChainErrorText, "RenewRateslprobs called with incorrectly ordered k1, k2");
}

TEST(ChangeProbability, WithoutGainsEachChangeHasTheRateShareOverN) {
  ChainProject p(5, 3);
  p.spec.ObjectiveIncluded[1] = p.spec.ObjectiveIncluded[2] = false;
  InitialiseModel(p.spec, p.theta, p.out, p.log);
  SetAllActorsActive(p.spec);
  InitialisePeriod(p.spec, 150, p.out, p.log);
  double rate = 0;
  double lprob = 0;
  ChangeProbability(p.spec, 2, 4, rate, lprob, p.out, p.log);
  // Equal rates: lambda_i / Lambda = 1 / n.
  EXPECT_DOUBLE_EQ(rate, 5 * 4.0);
  EXPECT_NEAR(lprob, std::log(1.0 / 5) - std::log(5.0), 1e-12);
  // Not changing is one of the n choices too.
  ChangeProbability(p.spec, 2, 2, rate, lprob, p.out, p.log);
  EXPECT_NEAR(lprob, std::log(1.0 / 5) - std::log(5.0), 1e-12);
  ChangeProbability(p.spec, 2, 6, rate, lprob, p.out, p.log);
  EXPECT_EQ(lprob, 0.0);
  EXPECT_DOUBLE_EQ(Chain.rates[1], 20.0);
}

TEST(WriteStepCounts, OneLineOfCountsPerStepType) {
  ChainProject p(4, 1);
  p.spec.ChainStepCounters = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  const std::size_t before = ChainProject::Lines(p.log).size();
  WriteStepCounts(p.spec, p.out, p.log);
  const std::vector<std::string> log = ChainProject::Lines(p.log);
  EXPECT_EQ(std::vector<std::string>(log.begin() + static_cast<long>(before), log.end()),
            (std::vector<std::string>{"         3 inserts;          4 refused inserts.",
                                      "         5 cancels;          6 refused cancels.",
                                      "         1 swaps;            2 refused swaps.",
                                      "         8 inserts without change;          9 refused.",
                                      "        10 cancels without change;         11 refused."}));
}

}  // namespace
}  // namespace malvexa
