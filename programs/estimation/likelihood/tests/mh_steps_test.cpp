#include "programs/estimation/likelihood/mh_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <cmath>
#include <string>
#include <vector>

#include "lib/model/model_workspace.h"
#include "lib/model/revise_definition.h"
#include "lib/model/tie_changes.h"
#include "lib/project/data_arrays.h"
#include "lib/project/generator_slots.h"
#include "platform/format.h"
#include "programs/estimation/likelihood/chain_probabilities.h"
#include "programs/estimation/likelihood/change_chain.h"
#include "programs/estimation/sampling/ml_initialise.h"
#include "programs/estimation/tests/chain_project.h"

namespace malvexa {
namespace {

using testing::ChainProject;

// A project whose first chain MLInitialise has built; with degree_rate the
// rates grow with the out-degree, so that they differ from state to state.
struct MLChain : ChainProject {
  explicit MLChain(int n = 6, int flips = 5, unsigned seed = 17, int missing = 0, bool degree_rate = false)
      : ChainProject(n, flips, seed, missing) {
    if (degree_rate) {
      spec.RateIncluded[spec.NumberOfWaves] = true;
      spec.RateValues[spec.NumberOfWaves] = 0.35;
    }
    MLInitialise(spec, spec.ParameterCount, 0, theta, out, log);
  }

  double PR(int type, int k1, int k2, int i, int j) { return PR_step(spec, type, k1, k2, i, j, out, log); }
  bool Check() { return CheckChain(spec, out, log, true); }
  // The stored log-likelihood: the elements' log-probabilities and the time
  // term.
  static double StoredLogLikelihood() {
    const ChangeChain& c = Chain;
    double sum = c.TimeTerm;
    for (int e = c.such[0]; e != 1; e = c.such[e]) sum += c.lprobs[e];
    return sum;
  }
  // The k-th element in time order (1-based).
  static int Change(int k) {
    int e = 0;
    for (int m = 0; m < k; ++m) e = Chain.such[e];
    return e;
  }
  // The k-th tie change in time order (1-based), passing over the
  // opportunities without change.
  static int RealChange(int k) {
    int e = 0;
    for (int m = 0; m < k;) {
      e = Chain.such[e];
      if (!Chain.NoChange(e)) ++m;
    }
    return e;
  }
  std::vector<std::string> OutSince(std::size_t before) {
    const std::vector<std::string> lines = Lines(out);
    return std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end());
  }
};

// The chain's structure, for comparing before and after a step.
struct Structure {
  explicit Structure(const ChangeChain& c)
      : counts{c.TotNumber, c.Available, c.MultipleNumber},
        links{c.ih, c.jh, c.predh, c.such, c.predhij, c.suchij, c.used, c.invused, c.FirstChanges},
        indexh(c.indexh),
        timepoints(c.timepoints),
        probabilities{c.rates, c.lprobs} {}
  bool operator==(const Structure&) const = default;
  std::vector<int32_t> counts;
  std::vector<std::vector<int32_t>> links;
  std::vector<uint8_t> indexh;
  std::vector<double> timepoints;
  std::vector<std::vector<double>> probabilities;
};

// PR_step is the log-likelihood of the modified chain, renewed from scratch,
// minus that of the chain as it stands.
TEST(PR_step, IsTheDifferenceOfTheLogLikelihoodsOfTheTwoChains) {
  // With rates that follow the out-degree (the normal approximation of the
  // period length) and with a constant rate (the Poisson law of the number
  // of opportunities).
  for (const bool degree_rate : {true, false}) {
  SCOPED_TRACE(degree_rate ? "rates by degree" : "constant rate");
  MLChain t(6, 5, 17, 0, degree_rate);
  ChangeChain& c = Chain;
  ASSERT_EQ(c.ConstantRate, !degree_rate);
  // Make sure some tie occurs three times, so cancellations have a choice,
  // and that there are opportunities without change to take out.
  ASSERT_TRUE(Insert(t.spec, MLChain::Change(2), 2, 5, t.out, t.log));
  ASSERT_TRUE(Insert(t.spec, 1, 2, 5, t.out, t.log));
  ASSERT_TRUE(Insert(t.spec, MLChain::Change(1), 2, 5, t.out, t.log));
  ASSERT_TRUE(Insert(t.spec, MLChain::Change(4), 2, 5, t.out, t.log));
  ASSERT_TRUE(Insert(t.spec, MLChain::Change(3), 4, 4, t.out, t.log));
  ASSERT_TRUE(Insert(t.spec, 1, 6, 6, t.out, t.log));
  RenewRateslprobs(t.spec, 0, 1, t.out, t.log);
  ASSERT_TRUE(t.Check()) << t.spec.ChainErrorText;
  const int changes = c.TotNumber - 1;
  ASSERT_GE(changes, 9);
  if (degree_rate) {
    // The waiting times differ from state to state.
    std::vector<double> rates;
    for (int e = c.such[0]; e != 1; e = c.such[e]) rates.push_back(c.rates[e]);
    ASSERT_NE(*std::min_element(rates.begin(), rates.end()), *std::max_element(rates.begin(), rates.end()));
  }
  const int a = MLChain::Change(1);
  const int b = MLChain::Change(3);
  const int last = MLChain::Change(changes);
  struct Case {
    const char* what;
    int type, k1, k2, i, j;
  };
  std::vector<Case> cases{
      {"insert at two places", kInsertStep, a, b, 3, 1},
      {"insert at one place", kInsertStep, b, b, 4, 6},
      {"insert before the end element", kInsertStep, b, 1, 1, 2},
      {"insert twice before the end element", kInsertStep, 1, 1, 6, 5},
      {"insert a tie that changes already", kInsertStep, a, last, 2, 5},
      {"swap", kSwapStep, a, last, 1, 2},
      {"swap of neighbours", kSwapStep, a, c.such[a], 1, 2},
      {"insert without change", kNoChangeInsertStep, b, b, 3, 3},
      {"insert without change before the end element", kNoChangeInsertStep, 1, 1, 5, 5},
  };
  // Every pair of changes of tie (2, 5), neighbours among them; every
  // opportunity without change, and swaps of them with changes.
  std::vector<int> ties;
  for (int e = c.First(2, 5); e > 1; e = c.suchij[e]) ties.push_back(e);
  ASSERT_EQ(ties.size(), 4u);
  for (std::size_t x = 0; x < ties.size(); ++x) {
    for (std::size_t y = x + 1; y < ties.size(); ++y) cases.push_back({"cancel", kCancelStep, ties[x], ties[y], 2, 5});
  }
  int without_change = 0;
  for (int e = c.such[0]; e != 1; e = c.such[e]) {
    if (!c.NoChange(e)) continue;
    ++without_change;
    cases.push_back({"cancel without change", kNoChangeCancelStep, e, e, c.ih[e], c.ih[e]});
    const int r = MLChain::RealChange(2);
    const bool later = c.timepoints[e] > c.timepoints[r];
    cases.push_back({"swap with a change", kSwapStep, later ? r : e, later ? e : r, 1, 2});
  }
  ASSERT_GE(without_change, 2);
  const double before = MLChain::StoredLogLikelihood();
  const ChangeChain saved = c;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const double L = t.PR(k.type, k.k1, k.k2, k.i, k.j);
    ASSERT_EQ(t.spec.ChainErrorText, "");
    ASSERT_TRUE(Structure(c) == Structure(saved));
    if (k.type == kInsertStep) {
      ASSERT_TRUE(Insert(t.spec, k.k1, k.i, k.j, t.out, t.log));
      ASSERT_TRUE(Insert(t.spec, k.k2, k.i, k.j, t.out, t.log));
    } else if (k.type == kCancelStep) {
      ASSERT_TRUE(Cancel(t.spec, k.k1, t.out, t.log));
      ASSERT_TRUE(Cancel(t.spec, k.k2, t.out, t.log));
    } else if (k.type == kNoChangeInsertStep) {
      ASSERT_TRUE(Insert(t.spec, k.k1, k.i, k.i, t.out, t.log));
    } else if (k.type == kNoChangeCancelStep) {
      ASSERT_TRUE(Cancel(t.spec, k.k1, t.out, t.log));
    } else {
      ASSERT_TRUE(Swap(t.spec, k.k1, k.k2, t.out, t.log));
    }
    ASSERT_TRUE(t.Check()) << t.spec.ChainErrorText;
    RenewRateslprobs(t.spec, 0, 1, t.out, t.log);
    EXPECT_NEAR(L, MLChain::StoredLogLikelihood() - before, 1e-9);
    c = saved;
  }
  }
}

// Two changes inserted at one place lie next to each other before it: the
// tie is toggled twice, so the state there is the state before the place.
TEST(PR_step, InsertionAtOnePlaceLeavesTheStateAfterItUnchanged) {
  MLChain t;
  const int place = MLChain::Change(2);
  ASSERT_TRUE(SetData(t.spec, Chain.predh[place]));
  std::vector<bool> state;
  for (int i = 1; i <= 6; ++i) {
    for (int j = 1; j <= 6; ++j) state.push_back(CurrentTie(i, j));
  }
  const int tie_count = t.spec.TieCount;
  t.PR(kInsertStep, place, place, 3, 4);
  ASSERT_EQ(t.spec.ChainErrorText, "");
  std::vector<bool> after;
  for (int i = 1; i <= 6; ++i) {
    for (int j = 1; j <= 6; ++j) after.push_back(CurrentTie(i, j));
  }
  EXPECT_EQ(after, state);
  EXPECT_EQ(t.spec.TieCount, tie_count);
}

TEST(PR_step, EachRefusalHasItsText) {
  MLChain t;
  ChangeChain& c = Chain;
  const int a = MLChain::RealChange(1);
  const int b = MLChain::RealChange(2);
  ASSERT_TRUE(Insert(t.spec, b, 3, 3, t.out, t.log));
  const int without_change = c.predh[b];
  // A tie of a and another change of a different tie.
  const int free = c.used[c.TotNumber + 1];
  // Two changes with equal times: a's neighbour moved onto a's time.
  struct Case {
    int type, k1, k2, i, j;
    std::string text;
  };
  const std::vector<Case> cases{
      {0, a, b, 1, 2, "PR_step called for impossible steptype 0."},
      {8, a, b, 1, 2, "PR_step called for impossible steptype 8."},
      {kEndFreeInsertStep, a, b, 1, 2, "PR_Step 6 called for two places."},
      {kEndFreeInsertStep, a, a, 1, 2, "PR_step 6 called for a tie observed at the end of the period."},
      {kEndFreeCancelStep, a, 1, c.ih[a], c.jh[a], "PR_step 7 called for non-active changes."},
      {kNoChangeCancelStep, a, 1, 1, 1, "PR_step 5 called for non-active changes."},
      {kNoChangeInsertStep, a, a, 1, 2, "PR_step 4 called for invalid change (1,2)."},
      {kNoChangeCancelStep, a, a, 0, 0, "PR_step 5 called for invalid change (0,0)."},
      {kNoChangeInsertStep, a, b, 3, 3, "PR_Step 4 called for two places."},
      {kNoChangeCancelStep, a, a, c.ih[a], c.ih[a], "PR_step 5 called for two non-conforming changes."},
      {kNoChangeCancelStep, without_change, without_change, 2, 2, "PR_step 5 called for two non-conforming changes."},
      {kCancelStep, a, 1, 1, 2, "PR_step 2 called for non-active changes."},
      {kSwapStep, a, 1, 1, 2, "PR_step 3 called for non-active changes."},
      {kInsertStep, a, b, 3, 3, "PR_step 1 called for invalid change (3,3)."},
      {kInsertStep, a, b, 0, 2, "PR_step 1 called for invalid change (0,2)."},
      {kSwapStep, a, b, 1, 7, "PR_step 3 called for invalid change (1,7)."},
      {kInsertStep, free, b, 1, 2, "PR_Step 1 called for inactive indices."},
      {kSwapStep, a, free, 1, 2, "PR_Step 3 called for inactive indices."},
      {kSwapStep, 0, b, 1, 2, "PR_Step 3 called for inactive indices."},
      {kInsertStep, a, c.Available + 5, 1, 2, "PR_Step 1 called for inactive indices."},
      {kInsertStep, b, a, 1, 2, "PR_Step 1 called for incorrectly ordered changes."},
      {kSwapStep, b, a, 1, 2, "PR_Step 3 called for incorrectly ordered changes."},
      {kSwapStep, a, a, 1, 2, "PR_Step 3 called for the same changes."},
      {kCancelStep, b, b, c.ih[b], c.jh[b], "PR_Step 2 called for the same changes."},
      {kCancelStep, a, b, c.ih[a], c.jh[a], "PR_step 2 called for two non-conforming changes."},
  };
  ASSERT_TRUE(c.ih[a] != c.ih[b] || c.jh[a] != c.jh[b]);
  const ChangeChain saved = c;
  for (const Case& k : cases) {
    t.spec.ChainErrorText.clear();
    EXPECT_EQ(t.PR(k.type, k.k1, k.k2, k.i, k.j), 0.0) << k.text;
    EXPECT_EQ(t.spec.ChainErrorText, k.text);
    EXPECT_TRUE(Structure(c) == Structure(saved)) << k.text;
  }
  // Distinct changes at one time cannot be ordered.
  c.timepoints[b] = c.timepoints[a];
  t.PR(kSwapStep, a, b, 1, 2);
  EXPECT_EQ(t.spec.ChainErrorText, "PR_Step 3 called for incorrectly ordered changes.");
  // An insertion may name one place twice.
  t.PR(kInsertStep, a, a, 1, 2);
  EXPECT_EQ(t.spec.ChainErrorText, "");
  // A walk that meets the end element before the last element stops (the
  // state kept at the start, so that the walk goes forward).
  // Random coefficients make every element count, so the trial walks the
  // chain instead of visiting only the elements of the changed tie's actors.
  c = saved;
  const int third = MLChain::Change(3);
  ASSERT_TRUE(SetData(t.spec, 0));
  c.such[a] = 1;
  t.spec.RandomCoefficientsInUse = true;
  t.PR(kInsertStep, a, third, 1, 2);
  t.spec.RandomCoefficientsInUse = false;
  EXPECT_EQ(t.spec.ChainErrorText, "PR_Step 1 stopped because k = 1");
  c = saved;
}

// A refused proposal is a refused trial: counted as one, written to the
// output file, and the chain stays as it is.
TEST(MHTrials, AProposalThatPR_stepRefusesIsRefused) {
  MLChain t;
  ChangeChain& c = Chain;
  const int a = MLChain::Change(1);
  const Structure saved(c);
  const std::size_t before = ChainProject::Lines(t.out).size();
  c.LastStepAccepted = true;
  MH_TrySwap(t.spec, a, 1, t.out, t.log);
  EXPECT_FALSE(c.LastStepAccepted);
  c.LastStepAccepted = true;
  MH_TryInsert(t.spec, 2, 2, a, 1, t.out, t.log);
  EXPECT_FALSE(c.LastStepAccepted);
  c.LastStepAccepted = true;
  MH_TryCancel(t.spec, a, a, t.out, t.log);
  EXPECT_FALSE(c.LastStepAccepted);
  EXPECT_TRUE(Structure(c) == saved);
  EXPECT_EQ(t.OutSince(before), (std::vector<std::string>{"PR_step 3 called for non-active changes.",
                                                          "PR_step 1 called for invalid change (2,2).",
                                                          "PR_Step 2 called for the same changes."}));
  const auto& n = t.spec.ChainStepCounters;
  EXPECT_EQ(n[kRefusedSwaps], 1);
  EXPECT_EQ(n[kRefusedInserts], 1);
  EXPECT_EQ(n[kRefusedCancels], 1);
  EXPECT_EQ(n[kSwaps] + n[kInserts] + n[kCancels], 0);

  // Two changes of different ties are not a cancellation proposal at all.
  MH_TryCancel(t.spec, a, MLChain::Change(2), t.out, t.log);
  EXPECT_EQ(t.spec.ChainErrorText, "MH_TryCancel called for two non-conforming changes.");
  EXPECT_EQ(n[kRefusedCancels], 1);
}

// Two more changes of a tie that changes 98 times would pass the limit of
// 99: the proposal is refused before the chain changes, so the chain still
// leads to the second observation.
TEST(MHTrials, AnInsertionPastTheLimitOfChangesPerTieIsRefused) {
  MLChain t;
  ChangeChain& c = Chain;
  ASSERT_EQ(c.First(6, 1), 0);
  for (int k = 0; k < kMaxChangesPerTie - 1; ++k) ASSERT_TRUE(Insert(t.spec, 1, 6, 1, t.out, t.log));
  RenewRateslprobs(t.spec, 0, 1, t.out, t.log);
  ASSERT_TRUE(t.Check()) << t.spec.ChainErrorText;
  const Structure saved(c);
  MH_TryInsert(t.spec, 6, 1, MLChain::Change(1), 1, t.out, t.log);
  EXPECT_FALSE(c.LastStepAccepted);
  EXPECT_EQ(t.spec.ChainStepCounters[kRefusedInserts], 1);
  EXPECT_TRUE(Structure(c) == saved);
  EXPECT_TRUE(t.Check()) << t.spec.ChainErrorText;
}

// A log ratio above 700 is reported with the chain listing and taken as 0.
TEST(MHTrials, AnInsertionWithAHugeLogRatioIsReportedAndTakenAs0) {
  MLChain t;
  ChangeChain& c = Chain;
  const int k1 = MLChain::Change(1);
  const int k2 = MLChain::Change(3);
  // A stored log-probability far below the one the walk finds.
  c.lprobs[MLChain::Change(2)] = -1000;
  ASSERT_GT(t.PR(kInsertStep, k1, k2, 6, 1), 700);
  const std::size_t before = ChainProject::Lines(t.out).size();
  const int T = c.TotNumber;
  MH_TryInsert(t.spec, 6, 1, k2, k1, t.out, t.log);
  const std::vector<std::string> out = t.OutSince(before);
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out[0], "problem associated with inserting changes 6 1 at places " + std::to_string(k1) + " " +
                        std::to_string(k2));
  EXPECT_EQ(out[1], "TotNumber      = " + platform::IntText(T, 6));
  // With L = 0 the ratio n (n - 1) T^2 0.3 / ((h + 1) (M + 2) 0.3) is above 1.
  EXPECT_TRUE(c.LastStepAccepted);
  EXPECT_EQ(c.TotNumber, T + 2);
  EXPECT_TRUE(t.Check()) << t.spec.ChainErrorText;
}

// A run that diverged meets a huge log ratio at every insertion: the
// message and the chain listing are written the first time only, and the
// step counts at the end of the run say how often it came besides.
TEST(MHTrials, AHugeLogRatioIsWrittenOnceWithACount) {
  MLChain t;
  ChangeChain& c = Chain;
  const std::size_t before = ChainProject::Lines(t.out).size();
  for (int time = 0; time < 3; ++time) {
    const int k1 = MLChain::Change(1);
    const int k2 = MLChain::Change(3);
    c.lprobs[MLChain::Change(2)] = -1000;
    ASSERT_GT(t.PR(kInsertStep, k1, k2, 6, 1), 700) << time;
    MH_TryInsert(t.spec, 6, 1, k2, k1, t.out, t.log);
  }
  WriteStepCounts(t.spec, t.out, t.log);
  const std::vector<std::string> out = t.OutSince(before);
  int messages = 0;
  int listings = 0;
  for (const std::string& line : out) {
    if (line.rfind("problem associated with inserting changes", 0) == 0) ++messages;
    if (line.rfind("TotNumber      = ", 0) == 0) ++listings;
  }
  EXPECT_EQ(messages, 1);
  EXPECT_EQ(listings, 1);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), "The message \"problem associated with inserting changes\" came 2 more times; only the "
                        "first is written, with its chain.");
}

TEST(MHTrials, ASwapOfTwoChangesOfOneTieIsAcceptedAndChangesNothing) {
  MLChain t;
  ChangeChain& c = Chain;
  ASSERT_TRUE(Insert(t.spec, MLChain::Change(1), 4, 2, t.out, t.log));
  ASSERT_TRUE(Insert(t.spec, MLChain::Change(4), 4, 2, t.out, t.log));
  RenewRateslprobs(t.spec, 0, 1, t.out, t.log);
  const int x = c.First(4, 2);
  const int y = c.suchij[x];
  EXPECT_EQ(t.PR(kSwapStep, x, y, 1, 2), 0.0);
  const Structure saved(c);
  const double time_term = c.TimeTerm;
  c.LastStepAccepted = false;
  MH_TrySwap(t.spec, y, x, t.out, t.log);
  EXPECT_TRUE(c.LastStepAccepted);
  EXPECT_EQ(t.spec.ChainStepCounters[kSwaps], 1);
  EXPECT_TRUE(Structure(c) == saved);
  EXPECT_EQ(c.TimeTerm, time_term);
}

// A step whose type has nothing to work on ends without a trial: nothing is
// counted but the step, nothing changes, and the acceptance flag stays.
TEST(MH_Step, StepsWithoutATrial) {
  struct Case {
    const char* what;
    int flips;
    double insert, cancel, no_change_cancel;  // step-type probabilities
  };
  const Case cases[] = {
      {"no tie occurs twice: no cancellation", 3, 0.0, 1.0, 0.0},
      {"a single change: no swap", 1, 0.0, 0.0, 0.0},
      {"no opportunity without change: none to take out", 3, 0.0, 0.0, 1.0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    MLChain t(6, k.flips, 5);
    ChangeChain& c = Chain;
    // A first chain with only the changes that must happen.
    while (c.MultipleNumber > 0) {
      const int i = c.ih[c.used[1]];
      const int j = c.jh[c.used[1]];
      ASSERT_TRUE(Cancel(t.spec, c.First(i, j), t.out, t.log));
      ASSERT_TRUE(Cancel(t.spec, c.First(i, j), t.out, t.log));
    }
    for (int e = c.such[0]; e != 1;) {
      const int next = c.such[e];
      if (c.NoChange(e)) {
        ASSERT_TRUE(Cancel(t.spec, e, t.out, t.log));
      }
      e = next;
    }
    RenewRateslprobs(t.spec, 0, 1, t.out, t.log);
    ASSERT_TRUE(t.Check()) << t.spec.ChainErrorText;
    ASSERT_EQ(c.TotNumber - 1, k.flips);
    c.InsertProbability = k.insert;
    c.DeleteProbability = k.cancel;
    c.NoChangeInsertProbability = 0;
    c.NoChangeDeleteProbability = k.no_change_cancel;
    const Structure saved(c);
    const std::size_t before = ChainProject::Lines(t.out).size();
    for (bool flag : {true, false}) {
      c.LastStepAccepted = flag;
      for (int step = 0; step < 50; ++step) MH_Step(t.spec, t.out, t.log);
      EXPECT_EQ(c.LastStepAccepted, flag);
    }
    EXPECT_TRUE(Structure(c) == saved);
    const auto& n = t.spec.ChainStepCounters;
    EXPECT_EQ(n[kOtherChainSteps], 100);
    for (int counter = kSwaps; counter <= kRefusedNoChangeCancels; ++counter) {
      if (counter != kOtherChainSteps) {
        EXPECT_EQ(n[counter], 0);
      }
    }
    EXPECT_EQ(t.OutSince(before), std::vector<std::string>{});
  }
}

// With a log ratio of 0 the insertion ratio is the ratio of the proposal
// probabilities of the cancellation back and of the insertion; a
// cancellation of the inserted pair has the inverse ratio.
TEST(MHTrials, InsertionAndCancellationRatiosAreInverse) {
  MLChain t;
  ChangeChain& c = Chain;
  const double n = 6;
  const int T = c.TotNumber;
  const int M = c.MultipleNumber;
  // A tie that does not change: two different places are proposed with
  // probability 2 / T^2, the pair taken back with probability 2 / (M + 2).
  ASSERT_EQ(c.First(6, 1), 0);
  EXPECT_DOUBLE_EQ(InsertionRatio(t.spec, 0, 6, 1, false), n * (n - 1) * T * T * 0.3 / ((M + 2) * 0.3));
  // One place drawn twice: probability 1 / T^2.
  EXPECT_DOUBLE_EQ(InsertionRatio(t.spec, 0, 6, 1, true), 2 * n * (n - 1) * T * T * 0.3 / ((M + 2) * 0.3));

  const struct {
    bool same_place;
    int first, second;  // changes in time order before which the pair goes
  } cases[] = {{false, 1, 3}, {true, 2, 2}, {false, 2, 0}};
  for (const auto& k : cases) {
    const ChangeChain saved = c;
    const int k1 = MLChain::Change(k.first);
    const int k2 = k.second == 0 ? 1 : MLChain::Change(k.second);
    const double L = t.PR(kInsertStep, k1, k2, 6, 1);
    const double forward = InsertionRatio(t.spec, L, 6, 1, k1 == k2);
    ASSERT_TRUE(Insert(t.spec, k1, 6, 1, t.out, t.log));
    const int x = c.predh[k1];
    ASSERT_TRUE(Insert(t.spec, k2, 6, 1, t.out, t.log));
    const int y = c.predh[k2];
    RenewRateslprobs(t.spec, 0, 1, t.out, t.log);
    const double back = t.PR(kCancelStep, x, y, 6, 1);
    EXPECT_NEAR(back, -L, 1e-9);
    EXPECT_NEAR(forward * CancellationRatio(t.spec, back, x, y), 1.0, 1e-9) << k.first << " " << k.second;
    c = saved;
  }
}

// A tie missing at the second observation may end the chain either way:
// the first chain leaves it at its start value (the observed 0 stored for
// it does not count), a single change of it is inserted or cancelled with
// the log-likelihood difference of the two chains as its ratio and the
// proposal probabilities of the step back in its acceptance ratio, and the
// chain still checks out against the end observation; a tie observed at the
// end refuses such a step.
TEST(MHTrials, ATieMissingAtTheEndChangesOnceOrNotAtAll) {
  for (const bool degree_rate : {true, false}) {
    SCOPED_TRACE(degree_rate ? "rates by degree" : "constant rate");
    // Pairs flagged missing alternate between the waves: three of the six
    // at wave 2.
    ChainProject base(6, 5, 29, 6);
    int mi = 0;
    int mj = 0;
    for (int i = 1; i <= 6 && mi == 0; ++i) {
      for (int j = 1; j <= 6; ++j) {
        if (i != j && TieMissing(i, j, 2) && ObservedTie(i, j, 1)) {
          mi = i;
          mj = j;
          break;
        }
      }
    }
    ASSERT_GT(mi, 0) << "no pair with a tie at wave 1 and missing at wave 2";
    // The data arrays say missing; the stored value at wave 2 is absent.
    SetObservedTie(mi, mj, 2, false);
    if (degree_rate) {
      base.spec.RateIncluded[base.spec.NumberOfWaves] = true;
      base.spec.RateValues[base.spec.NumberOfWaves] = 0.35;
    }
    MLInitialise(base.spec, base.spec.ParameterCount, 0, base.theta, base.out, base.log);
    ChangeChain& c = Chain;
    ASSERT_TRUE(CheckChain(base.spec, base.out, base.log, true)) << base.spec.ChainErrorText;
    ASSERT_TRUE(c.EndFree(mi, mj));
    ASSERT_GT(c.EndFreeInsertProbability, 0);
    const auto changes = [&](int i, int j) {
      int count = 0;
      for (int e = c.First(i, j); e > 1; e = c.suchij[e]) ++count;
      return count;
    };
    EXPECT_EQ(changes(mi, mj) % 2, 0) << "the first chain ends the missing tie at its start value";
    RenewRateslprobs(base.spec, 0, 1, base.out, base.log);
    const double before = MLChain::StoredLogLikelihood();
    const int middle = MLChain::Change(3);
    const int lastChange = c.predh[1];
    struct Case {
      const char* what;
      int k;  // the place before which to insert (0: none, a cancellation)
    };
    const Case cases[] = {{"insert in the middle", middle}, {"insert before the end element", 1},
                          {"insert before the first element", MLChain::Change(1)}};
    for (const Case& k : cases) {
      SCOPED_TRACE(k.what);
      const ChangeChain saved = c;
      const double L = PR_step(base.spec, kEndFreeInsertStep, k.k, k.k, mi, mj, base.out, base.log);
      ASSERT_EQ(base.spec.ChainErrorText, "");
      const double forward = EndFreeInsertionRatio(base.spec, L);
      ASSERT_TRUE(Insert(base.spec, k.k, mi, mj, base.out, base.log));
      const int x = c.predh[k.k];
      ASSERT_TRUE(CheckChain(base.spec, base.out, base.log, true)) << base.spec.ChainErrorText;
      EXPECT_EQ(changes(mi, mj) % 2, 1);
      RenewRateslprobs(base.spec, 0, 1, base.out, base.log);
      EXPECT_NEAR(L, MLChain::StoredLogLikelihood() - before, 1e-9);
      // The step back.
      const double back = PR_step(base.spec, kEndFreeCancelStep, x, x, mi, mj, base.out, base.log);
      ASSERT_EQ(base.spec.ChainErrorText, "");
      EXPECT_NEAR(back, -L, 1e-9);
      EXPECT_NEAR(forward * EndFreeCancellationRatio(base.spec, back), 1.0, 1e-9);
      // With a log ratio of 0: the tie is one of F, the place one of T; the
      // step back picks the new change among T + 1.
      const double F = static_cast<double>(c.EndFreeI.size());
      const double T = saved.TotNumber;
      EXPECT_NEAR(forward / std::exp(L), F * T / (T + 1), 1e-9 * F);
      c = saved;
    }
    // The tie's changes, one by one, and a cancellation of the last change
    // of the chain whatever its tie.
    {
      const ChangeChain saved = c;
      ASSERT_TRUE(Insert(base.spec, lastChange, mi, mj, base.out, base.log));
      ASSERT_TRUE(Insert(base.spec, 1, mi, mj, base.out, base.log));
      RenewRateslprobs(base.spec, 0, 1, base.out, base.log);
      const ChangeChain two = c;
      const double withTwo = MLChain::StoredLogLikelihood();
      for (int e = c.First(mi, mj); e > 1; e = two.suchij[e]) {
        const double L = PR_step(base.spec, kEndFreeCancelStep, e, e, mi, mj, base.out, base.log);
        ASSERT_EQ(base.spec.ChainErrorText, "");
        ASSERT_TRUE(Cancel(base.spec, e, base.out, base.log));
        ASSERT_TRUE(CheckChain(base.spec, base.out, base.log, true)) << base.spec.ChainErrorText;
        RenewRateslprobs(base.spec, 0, 1, base.out, base.log);
        EXPECT_NEAR(L, MLChain::StoredLogLikelihood() - withTwo, 1e-9) << "element " << e;
        c = two;
      }
      c = saved;
    }
    // A tie observed at the end, an opportunity without change and a change
    // of another tie are refused.
    int oi = 0;
    int oj = 0;
    for (int e = c.such[0]; e != 1; e = c.such[e]) {
      if (!c.NoChange(e) && !c.EndFree(c.ih[e], c.jh[e])) {
        oi = c.ih[e];
        oj = c.jh[e];
        break;
      }
    }
    ASSERT_GT(oi, 0);
    const int observedChange = c.First(oi, oj);
    PR_step(base.spec, kEndFreeInsertStep, middle, middle, oi, oj, base.out, base.log);
    EXPECT_EQ(base.spec.ChainErrorText, "PR_step 6 called for a tie observed at the end of the period.");
    PR_step(base.spec, kEndFreeCancelStep, observedChange, observedChange, oi, oj, base.out, base.log);
    EXPECT_EQ(base.spec.ChainErrorText, "PR_step 7 called for a tie observed at the end of the period.");
    PR_step(base.spec, kEndFreeCancelStep, observedChange, observedChange, mi, mj, base.out, base.log);
    EXPECT_EQ(base.spec.ChainErrorText, "PR_step 7 called for two non-conforming changes.");
    // The end of the chain still holds every observed tie.
    const ChangeChain saved = c;
    ASSERT_TRUE(Insert(base.spec, 1, oi, oj, base.out, base.log));
    EXPECT_FALSE(CheckChain(base.spec, base.out, base.log, true));
    c = saved;
    Chain.reset();
  }
}

// Many steps on a project with missing data and rates that change with the
// state: after each one the chain is consistent and leads to the second
// observation; now and then its stored probabilities are those of a renewal
// from scratch.
TEST(MH_Step, ARandomRunKeepsTheChainConsistent) {
  MLChain t(6, 5, 23, 4, true);
  ChangeChain& c = Chain;
  ASSERT_TRUE(t.Check()) << t.spec.ChainErrorText;
  int32_t seed = 20261212;
  InitialiseGenerator(Generators().MainGenerator, seed, false);
  constexpr int kSteps = 100000;
  int longest = 0;
  for (int step = 1; step <= kSteps; ++step) {
    MH_Step(t.spec, t.out, t.log);
    ASSERT_TRUE(t.Check()) << "step " << step << ": " << t.spec.ChainErrorText;
    longest = std::max(longest, c.TotNumber);
    if (step % 5000 == 0) {
      const ChangeChain stored = c;
      RenewRateslprobs(t.spec, 0, 1, t.out, t.log);
      for (int e = c.such[0]; e != 1; e = c.such[e]) {
        ASSERT_NEAR(stored.rates[e], c.rates[e], 1e-9 * c.rates[e]) << "step " << step;
        ASSERT_NEAR(stored.lprobs[e], c.lprobs[e], 1e-9) << "step " << step;
      }
      ASSERT_NEAR(stored.TimeTerm, c.TimeTerm, 1e-9) << "step " << step;
    }
  }
  const auto& n = t.spec.ChainStepCounters;
  EXPECT_EQ(n[kOtherChainSteps], kSteps);
  // Every kind of step was tried, and accepted at times.
  for (int counter = kSwaps; counter <= kRefusedCancels; ++counter) EXPECT_GT(n[counter], 0) << counter;
  // The ties missing at the end, too, were changed once and back.
  EXPECT_GT(c.EndFreeInserts, 0);
  EXPECT_GT(c.EndFreeCancels, 0);
  EXPECT_GT(longest, 8);
  EXPECT_EQ(t.spec.ChainErrorText, "");
}

// Models whose effects read a tie from further away, and one whose rates
// read it.
struct ReuseCase {
  const char* name;
  std::vector<int> objective;
  std::vector<int> endowment;
  bool degree_rate;
};

uint64_t Bits(double x) { return std::bit_cast<uint64_t>(x); }

// The walk through rows in place of the walk through the network, however
// few the actors, or not, while it lives.
class RowWalks {
 public:
  explicit RowWalks(bool allowed) : before_(RowWalksAllowed()), fewest_(FewestActorsForRowWalks()) {
    RowWalksAllowed() = allowed;
    FewestActorsForRowWalks() = 0;
  }
  ~RowWalks() {
    RowWalksAllowed() = before_;
    FewestActorsForRowWalks() = fewest_;
  }
  RowWalks(const RowWalks&) = delete;
  RowWalks& operator=(const RowWalks&) = delete;

 private:
  bool before_;
  int fewest_;
};

// Long random runs: after every step the stored rates, log-probabilities
// and waiting-time sums are to the last bit those of a renewal of the whole
// chain, and the log-probability ratio of a random proposal is the one
// computed over every element of its stretch.
TEST(MH_Step, OnlyTheElementsThatReadTheChangedTiesAreRenewed) {
  const ReuseCase cases[] = {
      {"outdegree and reciprocity", {}, {}, false},
      {"transitive triplets", {3}, {}, false},
      {"triplets, cycles and in-partners", {3, 13, 14}, {3}, false},
      {"mutual partners and a degree threshold", {8, 15}, {1, 2}, false},
      {"balance", {4}, {}, false},
      {"rates that read the degrees", {3}, {}, true},
  };
  // Each case on its own: a failed assertion ends only its case.
  const auto run = [](const ReuseCase& r) {
    // The triplet cases' trials pass their stretches by rows, which these
    // few actors would not take by themselves.
    const RowWalks walks(true);
    ChainProject t(9, 7, 31);
    for (const int h : r.objective) {
      t.spec.ObjectiveIncluded[h] = true;
      t.spec.ObjectiveValues[h] = 0.1 * h;
    }
    t.spec.ObjectiveParameters[8] = 2;
    for (const int h : r.endowment) {
      t.spec.EndowmentIncluded[h] = true;
      t.spec.EndowmentValues[h] = -0.4;
    }
    bool error = false;
    ReviseDefinition(t.spec, error, t.out, t.log);
    // The estimation estimates a likelihood method's copy of the model.
    if (!error && (t.spec.Maxlike || t.spec.Bayesian)) ReviseForLikelihood(t.spec, t.out);
    ASSERT_FALSE(error) << r.name;
    if (r.degree_rate) {
      t.spec.RateIncluded[t.spec.NumberOfWaves] = true;
      t.spec.RateValues[t.spec.NumberOfWaves] = 0.2;
    }
    MLInitialise(t.spec, t.spec.ParameterCount, 0, t.theta, t.out, t.log);
    ChangeChain& c = Chain;
    ASSERT_TRUE(CheckChain(t.spec, t.out, t.log, true)) << r.name << ": " << t.spec.ChainErrorText;
    int32_t seed = 777;
    InitialiseGenerator(Generators().MainGenerator, seed, false);
    std::mt19937 rng(99);
    const int n = t.spec.NumberOfActors;
    int compared = 0;
    for (int step = 1; step <= 3000; ++step) {
      // A random proposal of each kind, both ways.
      if (c.TotNumber >= 3) {
        const int p = c.used[1 + static_cast<int>(rng() % c.TotNumber)];
        const int q = c.used[1 + static_cast<int>(rng() % c.TotNumber)];
        const int i = 1 + static_cast<int>(rng() % n);
        const int j = 1 + (i + static_cast<int>(rng() % (n - 1))) % n;
        const bool p_first = c.timepoints[p] <= c.timepoints[q];
        const int k1 = p_first ? p : q;
        const int k2 = p_first ? q : p;
        const int type = step % 3 == 0 ? kInsertStep : (step % 3 == 1 ? kSwapStep : kCancelStep);
        int a = k1;
        int b = k2;
        if (type == kCancelStep) {
          // Two changes of the tie of a multiple element, when there is one.
          if (c.MultipleNumber < 2) continue;
          a = c.First(c.ih[c.used[1]], c.jh[c.used[1]]);
          b = c.suchij[a];
        }
        const bool valid = type != kSwapStep || (a >= 2 && b >= 2 && a != b && c.timepoints[a] < c.timepoints[b]);
        if (valid) {
          const int ti = type == kCancelStep ? c.ih[a] : (type == kSwapStep ? 1 : i);
          const int tj = type == kCancelStep ? c.jh[a] : (type == kSwapStep ? 2 : j);
          const double reused = PR_step(t.spec, type, a, b, ti, tj, t.out, t.log);
          const std::string reused_text = t.spec.ChainErrorText;
          // Random coefficients (none drawn here) make every element count.
          t.spec.RandomCoefficientsInUse = true;
          const double full = PR_step(t.spec, type, a, b, ti, tj, t.out, t.log);
          t.spec.RandomCoefficientsInUse = false;
          ASSERT_EQ(reused_text, t.spec.ChainErrorText) << r.name << ", step " << step;
          ASSERT_EQ(Bits(reused), Bits(full)) << r.name << ", step " << step << ", type " << type << ": " << reused
                                              << " vs " << full;
          if (reused_text.empty()) ++compared;
        }
      }
      MH_Step(t.spec, t.out, t.log);
      ASSERT_EQ(t.spec.ChainErrorText, "") << r.name << ", step " << step;
      const ChangeChain stored = c;
      RenewRateslprobs(t.spec, 0, 1, t.out, t.log);
      for (int e = c.such[0]; e != 1; e = c.such[e]) {
        ASSERT_EQ(Bits(stored.rates[e]), Bits(c.rates[e])) << r.name << ", step " << step << ", element " << e;
        ASSERT_EQ(Bits(stored.lprobs[e]), Bits(c.lprobs[e])) << r.name << ", step " << step << ", element " << e;
      }
      ASSERT_EQ(Bits(stored.WaitSum), Bits(c.WaitSum)) << r.name << ", step " << step;
      ASSERT_EQ(Bits(stored.TimeTerm), Bits(c.TimeTerm)) << r.name << ", step " << step;
      // The copy knows nothing of where the renewal left the network.
      c = stored;
      ForgetChainState();
    }
    EXPECT_GT(compared, 1000) << r.name;
    const auto& counts = t.spec.ChainStepCounters;
    for (const ChainCounter accepted : {kInserts, kCancels, kSwaps}) EXPECT_GT(counts[accepted], 20) << r.name;
    TieDependence dependence;
    EXPECT_EQ(PrepareElementReuse(t.spec, dependence), !r.degree_rate) << r.name;
  };
  for (const ReuseCase& r : cases) run(r);
}

// The state just after element k, counted here from the start observation:
// the network by replaying the chain, and from it the counts that the
// toggles keep.
struct RecountedState {
  RecountedState(const ModelSpecification& spec, int k) : n(spec.NumberOfActors) {
    const ChangeChain& c = Chain;
    const int m = spec.CurrentPeriod;
    x.assign(static_cast<std::size_t>(n + 1) * (n + 1), 0);
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) Tie(i, j) = i != j && ObservedTie(i, j, m);
    }
    for (int e = 0; e != k;) {
      e = c.such[e];
      if (c.ih[e] != c.jh[e]) Tie(c.ih[e], c.jh[e]) ^= 1;
    }
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) {
        if (i != j && static_cast<bool>(Tie(i, j)) != ObservedTie(i, j, m)) ++distance;
      }
    }
  }
  int& Tie(int i, int j) { return x[static_cast<std::size_t>(i) * (n + 1) + j]; }
  // Actors u with a -> u and b -> u (out), u -> a and u -> b (in), a -> u -> b (paths).
  int Count(int a, int b, char kind) {
    int count = 0;
    for (int u = 1; u <= n; ++u) {
      if (kind == 'o') count += Tie(a, u) && Tie(b, u);
      if (kind == 'i') count += Tie(u, a) && Tie(u, b);
      if (kind == 'p') count += Tie(a, u) && Tie(u, b);
    }
    return count;
  }
  int n;
  std::vector<int> x;
  int distance = 0;
};

// Includes transitive triplets (0.3) in a chain project's model; false when
// the model cannot be revised with them.
bool AddTransitiveTriplets(ChainProject& t) {
  t.spec.ObjectiveIncluded[3] = true;
  t.spec.ObjectiveValues[3] = 0.3;
  bool error = false;
  ReviseDefinition(t.spec, error, t.out, t.log);
  return !error;
}

// SetData moves the network from where the last walk left it; after long
// random runs, with and without the two-path tables, the network and every
// running statistic it leaves are those counted afresh from the start. With
// transitive triplets alone the toggles leave the tables behind and an
// actor's two rows are counted when asked for (now and then every table is
// caught up), and a move may start from a copy of an earlier state, kept
// through the chain's changes since; with the two-paths into ego too, every
// table is kept.
TEST(SetData, TheKeptStateMovedByTogglesEqualsARecount) {
  // 3: transitive triplets alone on a chain long enough for copies to pay.
  for (const int tables : {0, 1, 2, 3}) {
    SCOPED_TRACE(tables);
    const bool triplets = tables > 0;
    const bool lags = tables == 1 || tables == 3;
    ChainProject t(tables == 3 ? 24 : 9, tables == 3 ? 150 : 7, 41, 3);
    if (triplets) {
      ASSERT_TRUE(AddTransitiveTriplets(t));
    }
    if (tables == 2) {
      t.spec.ObjectiveIncluded[13] = true;
      t.spec.ObjectiveValues[13] = 0.1;
      bool error = false;
      ReviseDefinition(t.spec, error, t.out, t.log);
      ASSERT_FALSE(error);
    }
    ASSERT_EQ(t.spec.TwoPathTablesWanted, triplets);
    int lagging = 0;
    int counts_lagging = 0;
    MLInitialise(t.spec, t.spec.ParameterCount, 0, t.theta, t.out, t.log);
    ChangeChain& c = Chain;
    int32_t seed = 5150;
    InitialiseGenerator(Generators().MainGenerator, seed, false);
    std::mt19937 rng(7);
    const int n = t.spec.NumberOfActors;
    int moved = 0;
    for (int step = 1; step <= 4000; ++step) {
      MH_Step(t.spec, t.out, t.log);
      ASSERT_EQ(t.spec.ChainErrorText, "") << "step " << step;
      const bool known = c.State.Position >= 0 && !c.StateLost && c.UnnotedToggles == 0;
      // A random active element, the start or the last change.
      int k = c.used[1 + static_cast<int>(rng() % c.TotNumber)];
      if (k == 1) k = step % 2 == 0 ? 0 : c.predh[1];
      ASSERT_TRUE(SetData(t.spec, k)) << t.spec.ChainErrorText;
      if (known) ++moved;
      RecountedState r(t.spec, k);
      // With transitive triplets alone no rate reads the transitive counts
      // or the degree maxima, which the toggles then leave behind too.
      if (CountsLag()) ++counts_lagging;
      ASSERT_TRUE(lags || !CountsLag());
      CatchUpCounts(t.spec);
      for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) {
          if (i != j) {
            ASSERT_EQ(CurrentTie(i, j), static_cast<bool>(r.Tie(i, j))) << step << ": " << i << "," << j;
          }
        }
      }
      ASSERT_EQ(t.spec.SimulatedDistance, r.distance) << "step " << step;
      int ties = 0;
      int most_out = 0;
      int most_in = 0;
      int most_transitive = 0;
      for (int a = 1; a <= n; ++a) {
        int out = 0;
        int in = 0;
        int reciprocated = 0;
        int transitive = 0;
        for (int b = 1; b <= n; ++b) {
          out += r.Tie(a, b);
          in += r.Tie(b, a);
          reciprocated += r.Tie(a, b) && r.Tie(b, a);
          if (r.Tie(a, b)) transitive += r.Count(a, b, 'p');
        }
        ties += out;
        most_out = std::max(most_out, out);
        most_in = std::max(most_in, in);
        most_transitive = std::max(most_transitive, transitive);
        ASSERT_EQ(t.spec.OutDegree[a], out) << "step " << step << ", actor " << a;
        ASSERT_EQ(t.spec.InDegree[a], in) << "step " << step << ", actor " << a;
        ASSERT_EQ(t.spec.ReciprocatedDegree[a], reciprocated) << "step " << step << ", actor " << a;
        if (!triplets) continue;
        ASSERT_EQ(t.spec.TransitiveCount[a], transitive) << "step " << step << ", actor " << a;
        if (a == 1) {
          if (PairTablesLag()) ++lagging;
          ASSERT_TRUE(lags || !PairTablesLag());
          if (step % 5 == 0) CatchUpPairTables(t.spec);
        }
        // Every table holds when they do not lag; otherwise the rows of
        // actor a once asked for.
        const bool all = !PairTablesLag();
        ActorPairRows(t.spec, a);
        for (int b = 1; b <= n; ++b) {
          ASSERT_EQ(t.spec.TwoPathTable(a, b), r.Count(a, b, 'p')) << step << ": " << a << "," << b;
          if (all && TransposedTwoPathsKept(t.spec)) {
            ASSERT_EQ(t.spec.TransposedTwoPathTable(b, a), r.Count(a, b, 'p'));
          }
          if (b == a) continue;
          ASSERT_EQ(t.spec.SharedOutTable(a, b), r.Count(a, b, 'o')) << step << ": " << a << "," << b;
          if (all) {
            ASSERT_EQ(t.spec.SharedInTable(a, b), r.Count(a, b, 'i')) << step << ": " << a << "," << b;
          }
        }
      }
      ASSERT_EQ(t.spec.TieCount, ties) << "step " << step;
      ASSERT_EQ(t.spec.MaxOutDegree, most_out) << "step " << step;
      ASSERT_EQ(t.spec.MaxInDegree, most_in) << "step " << step;
      if (triplets) {
        ASSERT_EQ(t.spec.MaxTransitiveCount, most_transitive) << "step " << step;
      }
    }
    // Most calls moved the kept state rather than rebuilding it.
    EXPECT_GT(moved, 3000) << triplets;
    if (lags) {
      EXPECT_GT(lagging, 2000);
      EXPECT_GT(counts_lagging, 2000);
    }
    if (tables == 3) {
      // Many moves started from a copy of an earlier state.
      EXPECT_GT(c.CopiesTaken, 100);
    } else if (!lags) {
      EXPECT_EQ(c.CopiesTaken, 0);
    }
  }
}

// With transitive triplets the chain's toggles leave the pair tables
// behind; each choice probability, taken in states the walks reached, is
// the one computed here from the network alone: every option's gain from
// the out-degree, reciprocity and transitive-triplet statistics, the chosen
// alter above, below or the actor itself. 70 actors: rows of two words.
TEST(ChoiceProbability, OnStatesTheWalksLeftIsTheChoiceOfTheNetwork) {
  ChainProject t(70, 40, 43);
  ASSERT_TRUE(AddTransitiveTriplets(t));
  MLInitialise(t.spec, t.spec.ParameterCount, 0, t.theta, t.out, t.log);
  ChangeChain& c = Chain;
  int32_t seed = 808;
  InitialiseGenerator(Generators().MainGenerator, seed, false);
  std::mt19937 rng(5);
  const int n = t.spec.NumberOfActors;
  const double theta1 = t.spec.ObjectiveValues[1];
  const double theta2 = t.spec.ObjectiveValues[2];
  const double theta3 = t.spec.ObjectiveValues[3];
  const auto x = [](int a, int b) { return CurrentTie(a, b) ? 1 : 0; };
  int lagging = 0;
  for (int round = 0; round < 30; ++round) {
    for (int step = 0; step < 200; ++step) {
      MH_Step(t.spec, t.out, t.log);
      ASSERT_EQ(t.spec.ChainErrorText, "");
    }
    const int k = c.used[1 + static_cast<int>(rng() % c.TotNumber)];
    ASSERT_TRUE(SetData(t.spec, k == 1 ? 0 : k)) << t.spec.ChainErrorText;
    if (PairTablesLag()) ++lagging;
    for (int draw = 0; draw < 4; ++draw) {
      const int i = 2 + static_cast<int>(rng() % (n - 2));
      for (const int j : {i, i - 1, i + 1, 1, n}) {
        std::vector<double> gains(static_cast<std::size_t>(n) + 1, 0.0);
        double sum = 0;
        for (int h = n; h >= 1; --h) {
          if (h != i) {
            int triplets = 0;
            for (int u = 1; u <= n; ++u) triplets += x(i, u) * (x(h, u) + x(u, h));
            const double gain = theta1 + theta2 * x(h, i) + theta3 * triplets;
            gains[static_cast<std::size_t>(h)] = x(i, h) ? -gain : gain;
          }
          sum += std::exp(gains[static_cast<std::size_t>(h)]);
        }
        const double expected = std::log(std::exp(gains[static_cast<std::size_t>(j)]) / sum / n);
        double rate = 0;
        double lprob = 0;
        double weights = 0;
        double chosen = 0;
        ASSERT_TRUE(ChoiceProbability(t.spec, i, j, rate, lprob, weights, chosen, t.out, t.log));
        ASSERT_NEAR(chosen, gains[static_cast<std::size_t>(j)], 1e-12) << round << ": " << i << "," << j;
        ASSERT_NEAR(weights, sum, 1e-9 * sum) << round << ": " << i << "," << j;
        ASSERT_NEAR(lprob, expected, 1e-9) << round << ": " << i << "," << j;
      }
    }
  }
  // Most rounds began while the tables lagged.
  EXPECT_GT(lagging, 15);
}

// A trial walks its stretch from the end back to the start when the kept
// state lies nearer the end: along random runs, with and without the
// two-path tables, the ratio of every kind of proposal is the same to the
// last bit whichever end the state starts from, and the walk back leaves
// the state just before k1.
TEST(PR_step, TheWalkBackGivesTheRatioOfTheWalkForward) {
  // The walks through the network, which rows would spare.
  const RowWalks walks(false);
  for (const bool triplets : {false, true}) {
    SCOPED_TRACE(triplets ? "transitive triplets" : "default model");
    ChainProject t(9, 7, 41, 3);
    if (triplets) {
      ASSERT_TRUE(AddTransitiveTriplets(t));
    }
    MLInitialise(t.spec, t.spec.ParameterCount, 0, t.theta, t.out, t.log);
    // The default model's trials visit only the changed tie's actors (see
    // the actor view's test below); random coefficients, which make every
    // element count, keep them on the walk.
    t.spec.RandomCoefficientsInUse = !triplets;
    ChangeChain& c = Chain;
    int32_t seed = 6061;
    InitialiseGenerator(Generators().MainGenerator, seed, false);
    std::mt19937 rng(11);
    const int n = t.spec.NumberOfActors;
    const auto active = [&] {
      int e = 1;
      while (e < 2) e = c.used[1 + static_cast<int>(rng() % c.TotNumber)];
      return e;
    };
    int backward = 0;
    for (int step = 1; step <= 600; ++step) {
      MH_Step(t.spec, t.out, t.log);
      ASSERT_EQ(t.spec.ChainErrorText, "") << "step " << step;
      if (c.TotNumber < 4) continue;
      int type = kInsertStep + step % 3;
      int k1 = active();
      int k2 = active();
      if (c.timepoints[k1] > c.timepoints[k2]) std::swap(k1, k2);
      int i = 1 + static_cast<int>(rng() % n);
      int j = 1 + static_cast<int>(rng() % (n - 1));
      if (j >= i) ++j;
      if (type == kCancelStep) {
        // Two changes of a tie that changes more than once, else a swap.
        const int e = c.MultipleNumber > 0 ? c.used[1 + static_cast<int>(rng() % c.MultipleNumber)] : 0;
        if (e >= 2) {
          k1 = c.First(c.ih[e], c.jh[e]);
          k2 = c.suchij[k1];
          i = c.ih[e];
          j = c.jh[e];
        } else {
          type = kSwapStep;
        }
      }
      if (type == kSwapStep && (k1 == k2 || c.NoChange(k1) || c.NoChange(k2))) continue;
      double ratios[2];
      for (const int end : {0, 1}) {
        ASSERT_TRUE(SetData(t.spec, end == 0 ? 0 : c.predh[1]));
        ratios[end] = PR_step(t.spec, type, k1, k2, i, j, t.out, t.log);
        ASSERT_EQ(t.spec.ChainErrorText, "") << "step " << step << ", type " << type;
        if (end == 1 && c.State.Position == c.predh[k1] && c.predh[k1] != c.predh[k2]) ++backward;
      }
      ASSERT_EQ(Bits(ratios[0]), Bits(ratios[1])) << "step " << step << ", type " << type;
      // The state the walk back noted is the chain's there.
      const int k = c.State.Position;
      ASSERT_GE(k, 0);
      ASSERT_TRUE(SetData(t.spec, k));
      RecountedState r(t.spec, k);
      for (int a = 1; a <= n; ++a) {
        for (int b = 1; b <= n; ++b) {
          if (a != b) {
            ASSERT_EQ(CurrentTie(a, b), static_cast<bool>(r.Tie(a, b))) << step << ": " << a << "," << b;
          }
        }
      }
    }
    EXPECT_GT(backward, 200);
  }
}

// The network, each running statistic and the distance as RecountedState
// counts them; the text of the first difference, or empty.
std::string DifferenceFromRecount(const ModelSpecification& spec, int k) {
  RecountedState r(spec, k);
  const int n = spec.NumberOfActors;
  int ties = 0;
  int most_out = 0;
  int most_in = 0;
  for (int a = 1; a <= n; ++a) {
    int out = 0;
    int in = 0;
    int reciprocated = 0;
    for (int b = 1; b <= n; ++b) {
      if (a != b && CurrentTie(a, b) != static_cast<bool>(r.Tie(a, b))) {
        return "tie " + std::to_string(a) + "," + std::to_string(b);
      }
      out += r.Tie(a, b);
      in += r.Tie(b, a);
      reciprocated += r.Tie(a, b) && r.Tie(b, a);
    }
    ties += out;
    most_out = std::max(most_out, out);
    most_in = std::max(most_in, in);
    if (spec.OutDegree[a] != out || spec.InDegree[a] != in || spec.ReciprocatedDegree[a] != reciprocated) {
      return "degrees of " + std::to_string(a);
    }
  }
  if (spec.TieCount != ties) return "tie count";
  if (spec.MaxOutDegree != most_out || spec.MaxInDegree != most_in) return "maxima";
  if (spec.SimulatedDistance != r.distance) return "distance";
  return "";
}

// Models whose choices read only ties at the choosing actor and whose rates
// read none: a trial moves only the rows and columns of the changed ties'
// actors, found from the actors' lists of elements. Along random runs its
// ratio, for every kind of trial, is to the last bit that of the walk that
// computes every element, and the network it leaves, with every running
// statistic, the maxima and the distance, is the kept state as a recount
// gives it.
TEST(PR_step, AnActorViewGivesTheRatioOfTheWholeWalkAndLeavesTheStateAsItWas) {
  const ReuseCase cases[] = {
      {"outdegree and reciprocity", {}, {}, false},
      {"ego's out-degree effects and endowments", {8, 10, 12}, {1, 2}, false},
  };
  for (const ReuseCase& r : cases) {
    SCOPED_TRACE(r.name);
    MLChain t(9, 7, 53, 3);
    for (const int h : r.objective) {
      t.spec.ObjectiveIncluded[h] = true;
      t.spec.ObjectiveValues[h] = 0.1 * h;
    }
    for (const int h : r.endowment) {
      t.spec.EndowmentIncluded[h] = true;
      t.spec.EndowmentValues[h] = -0.4;
    }
    bool error = false;
    ReviseDefinition(t.spec, error, t.out, t.log);
    ASSERT_FALSE(error);
    if (t.spec.Maxlike || t.spec.Bayesian) ReviseForLikelihood(t.spec, t.out);
    MLInitialise(t.spec, t.spec.ParameterCount, 0, t.theta, t.out, t.log);
    ASSERT_TRUE(t.Check()) << t.spec.ChainErrorText;
    TieDependence dependence;
    ASSERT_TRUE(PrepareElementReuse(t.spec, dependence));
    ASSERT_EQ(dependence.choices, kTieEnds);
    ASSERT_FALSE(t.spec.TwoPathTablesWanted);
    ChangeChain& c = Chain;
    int32_t seed = 8086;
    InitialiseGenerator(Generators().MainGenerator, seed, false);
    std::mt19937 rng(5);
    const int n = t.spec.NumberOfActors;
    int compared[kNoChangeInsertStep + 1] = {};
    int kept = 0;
    for (int step = 1; step <= 2000; ++step) {
      MH_Step(t.spec, t.out, t.log);
      ASSERT_EQ(t.spec.ChainErrorText, "") << "step " << step;
      ASSERT_TRUE(t.Check()) << "step " << step << ": " << t.spec.ChainErrorText;
      if (c.TotNumber < 4) continue;
      const auto active = [&] {
        int e = 1;
        while (e < 2) e = c.used[1 + static_cast<int>(rng() % c.TotNumber)];
        return e;
      };
      int type = kInsertStep + step % 4;
      int k1 = active();
      int k2 = type == kNoChangeInsertStep ? k1 : active();
      if (c.timepoints[k1] > c.timepoints[k2]) std::swap(k1, k2);
      int i = 1 + static_cast<int>(rng() % n);
      int j = 1 + static_cast<int>(rng() % (n - 1));
      if (j >= i) ++j;
      if (type == kNoChangeInsertStep) j = i;
      if (type == kCancelStep) {
        const int e = c.MultipleNumber > 0 ? c.used[1 + static_cast<int>(rng() % c.MultipleNumber)] : 0;
        if (e < 2) continue;
        k1 = c.First(c.ih[e], c.jh[e]);
        k2 = c.suchij[k1];
        i = c.ih[e];
        j = c.jh[e];
      }
      if (type == kSwapStep && k1 == k2) continue;
      // The kept state somewhere else than where the trial starts.
      const int anchor = step % 3 == 0 ? 0 : (step % 3 == 1 ? c.predh[1] : active());
      ASSERT_TRUE(SetData(t.spec, anchor));
      const double viewed = t.PR(type, k1, k2, i, j);
      ASSERT_EQ(t.spec.ChainErrorText, "") << "step " << step << ", type " << type;
      // The view left the kept state where it was, and the network with it.
      ASSERT_EQ(c.State.Position, anchor) << "step " << step << ", type " << type;
      ASSERT_FALSE(c.StateLost);
      ASSERT_EQ(c.UnnotedToggles, 0);
      ASSERT_EQ(DifferenceFromRecount(t.spec, anchor), "") << "step " << step << ", type " << type;
      ++kept;
      t.spec.RandomCoefficientsInUse = true;
      const double walked = PR_step(t.spec, type, k1, k2, i, j, t.out, t.log);
      t.spec.RandomCoefficientsInUse = false;
      ASSERT_EQ(Bits(viewed), Bits(walked)) << "step " << step << ", type " << type << ": " << viewed << " vs "
                                           << walked;
      ++compared[type];
    }
    // Cancellations need a tie that changes twice, which few have.
    for (int type = kInsertStep; type <= kNoChangeInsertStep; ++type) {
      EXPECT_GT(compared[type], type == kCancelStep ? 10 : 100) << type;
    }
    EXPECT_GT(kept, 1000);
  }
}

// With transitive triplets a trial may pass its stretch by rows of the
// chain's states, made from the kept network, instead of moving the
// network along it. Along random runs (with one and with two words of bits
// per row, with missing ties, the kept state before, inside and after the
// stretch, with accepted changes on top of it), every kind of trial gives
// the ratio of the walk through the network to the last bit and leaves the
// network where it was; a tie fixed in the period sends every trial through
// the network.
TEST(PR_step, AWalkThroughRowsGivesTheRatioOfTheWalkThroughTheNetwork) {
  struct RowCase {
    const char* name;
    int actors;
    int flips;
    int missing;
    bool fixed;
  };
  const RowCase cases[] = {
      {"9 actors", 9, 7, 3, false},
      {"70 actors, two words a row", 70, 60, 10, false},
      {"a fixed tie", 9, 7, 0, true},
  };
  for (const RowCase& r : cases) {
    SCOPED_TRACE(r.name);
    ChainProject t(r.actors, r.flips, 29, r.missing);
    ASSERT_TRUE(AddTransitiveTriplets(t));
    if (t.spec.Maxlike || t.spec.Bayesian) ReviseForLikelihood(t.spec, t.out);
    MLInitialise(t.spec, t.spec.ParameterCount, 0, t.theta, t.out, t.log);
    ASSERT_TRUE(CheckChain(t.spec, t.out, t.log, true)) << t.spec.ChainErrorText;
    if (r.fixed) {
      // A pair that no change of the chain touches.
      int a = 1;
      int b = 2;
      while (Chain.First(a, b) > 0) ++b;
      SetTieStructural(a, b, t.spec.CurrentPeriod, true);
    }
    ChangeChain& c = Chain;
    int32_t seed = 4242;
    InitialiseGenerator(Generators().MainGenerator, seed, false);
    std::mt19937 rng(23);
    const int n = t.spec.NumberOfActors;
    int compared[kSwapStep + 1] = {};
    int stayed = 0;
    for (int step = 1; step <= 1500; ++step) {
      MH_Step(t.spec, t.out, t.log);
      ASSERT_EQ(t.spec.ChainErrorText, "") << "step " << step;
      ASSERT_TRUE(CheckChain(t.spec, t.out, t.log, false)) << "step " << step << ": " << t.spec.ChainErrorText;
      if (c.TotNumber < 4) continue;
      const auto active = [&] {
        int e = 1;
        while (e < 2) e = c.used[1 + static_cast<int>(rng() % c.TotNumber)];
        return e;
      };
      int type = kInsertStep + step % 3;
      int k1 = active();
      int k2 = active();
      if (c.timepoints[k1] > c.timepoints[k2]) std::swap(k1, k2);
      int i = 1 + static_cast<int>(rng() % n);
      int j = 1 + static_cast<int>(rng() % (n - 1));
      if (j >= i) ++j;
      if (type == kCancelStep) {
        const int e = c.MultipleNumber > 0 ? c.used[1 + static_cast<int>(rng() % c.MultipleNumber)] : 0;
        if (e < 2) continue;
        k1 = c.First(c.ih[e], c.jh[e]);
        k2 = c.suchij[k1];
        i = c.ih[e];
        j = c.jh[e];
      }
      if (type == kSwapStep && (k1 == k2 || c.NoChange(k1) || c.NoChange(k2))) continue;
      // The kept state where the last step left it (changes on top of it
      // included), or at the start, the end or anywhere.
      if (step % 4 != 0) {
        const int anchor = step % 4 == 1 ? 0 : (step % 4 == 2 ? c.predh[1] : active());
        ASSERT_TRUE(SetData(t.spec, anchor));
      }
      const ChangeChain::StatePlace before = c.State;
      double rows = 0;
      {
        const RowWalks walks(true);
        rows = PR_step(t.spec, type, k1, k2, i, j, t.out, t.log);
      }
      ASSERT_EQ(t.spec.ChainErrorText, "") << "step " << step << ", type " << type;
      if (c.State.Position == before.Position && c.State.ExtraCount == 0 && !c.StateLost) {
        // Where the rows left it, the network is the chain's state (the
        // counts behind the bits are caught up when read).
        RecountedState recount(t.spec, c.State.Position);
        for (int a = 1; a <= n; ++a) {
          for (int b = 1; b <= n; ++b) {
            if (a != b) {
              ASSERT_EQ(CurrentTie(a, b), static_cast<bool>(recount.Tie(a, b))) << step << ": " << a << "," << b;
            }
          }
        }
        ++stayed;
      }
      // The network's walk refuses to toggle a fixed tie that a trial's
      // stretch holds, and then depends on where it started: only whether
      // rows were taken is looked at.
      if (r.fixed) continue;
      double walked = 0;
      {
        const RowWalks walks(false);
        walked = PR_step(t.spec, type, k1, k2, i, j, t.out, t.log);
      }
      ASSERT_EQ(Bits(rows), Bits(walked)) << "step " << step << ", type " << type << ": " << rows << " vs " << walked;
      ++compared[type];
    }
    for (int type = kInsertStep; type <= kSwapStep && !r.fixed; ++type) {
      EXPECT_GT(compared[type], type == kCancelStep ? 10 : 200) << type;
    }
    // The walk through the network moves the kept state to the stretch;
    // rows leave it alone, but where a tie is fixed.
    if (r.fixed) {
      EXPECT_LT(stayed, 200);
    } else {
      EXPECT_GT(stayed, 300);
    }
  }
}

// Left to itself, a trial passes its stretch by rows only on networks of
// many actors: on smaller ones it walks the network, which then lies in the
// stretch, while rows leave the kept state where it was.
TEST(PR_step, OnlyManyActorsTakeTheWalkThroughRows) {
  struct SizeCase {
    const char* name;
    int actors;
    int flips;
    double density;
    bool rows;
  };
  const SizeCase cases[] = {
      {"18 actors", 18, 15, 0.3, false},
      {"73 actors, sparse", 73, 60, 0.05, false},
      {"150 actors, sparse", 150, 120, 0.05, true},
  };
  for (const SizeCase& r : cases) {
    SCOPED_TRACE(r.name);
    ChainProject t(r.actors, r.flips, 53, 0, r.density);
    ASSERT_TRUE(AddTransitiveTriplets(t));
    if (t.spec.Maxlike || t.spec.Bayesian) ReviseForLikelihood(t.spec, t.out);
    MLInitialise(t.spec, t.spec.ParameterCount, 0, t.theta, t.out, t.log);
    ASSERT_TRUE(CheckChain(t.spec, t.out, t.log, true)) << t.spec.ChainErrorText;
    const ChangeChain& c = Chain;
    std::mt19937 rng(61);
    const int n = t.spec.NumberOfActors;
    int trials = 0;
    int stayed = 0;
    for (int step = 0; step < 200; ++step) {
      const int p = c.used[1 + static_cast<int>(rng() % c.TotNumber)];
      const int q = c.used[1 + static_cast<int>(rng() % c.TotNumber)];
      const int k1 = c.timepoints[p] <= c.timepoints[q] ? p : q;
      const int k2 = k1 == p ? q : p;
      // A walk through the network ends at one end of the stretch: neither
      // is to be the start.
      if (k1 < 2 || k2 < 2 || c.predh[k1] == 0) continue;
      const int i = 1 + static_cast<int>(rng() % n);
      const int j = 1 + (i + static_cast<int>(rng() % (n - 1))) % n;
      ASSERT_TRUE(SetData(t.spec, 0));
      PR_step(t.spec, kInsertStep, k1, k2, i, j, t.out, t.log);
      ASSERT_EQ(t.spec.ChainErrorText, "") << "step " << step;
      ++trials;
      if (c.State.Position == 0 && c.State.ExtraCount == 0 && !c.StateLost) ++stayed;
    }
    ASSERT_GT(trials, 100);
    if (r.rows) {
      EXPECT_GT(stayed, trials / 2);
    } else {
      EXPECT_EQ(stayed, 0);
    }
  }
}

// The elements of a few actors between two elements are those a walk along
// the chain meets, each once (a tie between two of the actors is in both
// their lists), in time order; two of them at one time cannot be ordered,
// and the view is then refused.
TEST(ActorElementsBetween, AreTheElementsAWalkMeetsOrNoneWhenTimesTie) {
  MLChain t(9, 7, 53, 3);
  ChangeChain& c = Chain;
  ASSERT_TRUE(Insert(t.spec, MLChain::Change(4), 2, 2, t.out, t.log));
  ASSERT_TRUE(Insert(t.spec, MLChain::Change(2), 2, 5, t.out, t.log));
  const int actors[4] = {5, 2, 5, 7};
  const auto touches = [&](int e) {
    return c.ih[e] == 2 || c.jh[e] == 2 || c.ih[e] == 5 || c.jh[e] == 5 || c.ih[e] == 7 || c.jh[e] == 7;
  };
  const int changes = c.TotNumber - 1;
  ASSERT_GE(changes, 8);
  std::vector<int32_t> elements;
  for (const auto& [from, to] : std::vector<std::pair<int, int>>{
           {0, MLChain::Change(changes)}, {MLChain::Change(2), MLChain::Change(6)}, {MLChain::Change(3), MLChain::Change(3)}}) {
    std::vector<int32_t> walked;
    for (int e = from; e != to;) {
      e = c.such[e];
      if (touches(e)) walked.push_back(e);
    }
    ASSERT_TRUE(ActorElementsBetween(c, from, to, actors, 4, elements));
    EXPECT_EQ(elements, walked) << from << " to " << to;
  }
  ASSERT_TRUE(ActorElementsBetween(c, 0, MLChain::Change(changes), actors, 4, elements));
  ASSERT_GE(elements.size(), 3u);
  c.timepoints[elements[2]] = c.timepoints[elements[1]];
  EXPECT_FALSE(ActorElementsBetween(c, 0, MLChain::Change(changes), actors, 4, elements));
}

// A network changed outside the chain's walks is not taken for a state of
// the chain: a toggle changes the tie count, and code that may have
// changed more says so; the next SetData rebuilds.
TEST(SetData, ANetworkChangedBehindItsBackIsRebuilt) {
  MLChain t(6, 5, 23);
  ChangeChain& c = Chain;
  const int k = c.predh[1];
  ASSERT_TRUE(SetData(t.spec, k));
  RecountedState r(t.spec, k);
  ChangeTie(t.spec, 1, 2);
  ASSERT_TRUE(SetData(t.spec, k));
  EXPECT_EQ(CurrentTie(1, 2), static_cast<bool>(r.Tie(1, 2)));
  ChangeTie(t.spec, 1, 2);
  ChangeTie(t.spec, 3, 4);
  ForgetChainState();
  ASSERT_TRUE(SetData(t.spec, k));
  EXPECT_EQ(CurrentTie(1, 2), static_cast<bool>(r.Tie(1, 2)));
  EXPECT_EQ(CurrentTie(3, 4), static_cast<bool>(r.Tie(3, 4)));
}

TEST(MH_Step, WithoutAChainTheStepEndsWithAText) {
  ChainProject p(6, 3);
  Chain.reset();
  MH_Step(p.spec, p.out, p.log);
  EXPECT_EQ(p.spec.ChainErrorText, "MH_Step called without a change chain.");
  EXPECT_EQ(p.spec.ChainStepCounters[kOtherChainSteps], 0);
}

}  // namespace
}  // namespace malvexa
