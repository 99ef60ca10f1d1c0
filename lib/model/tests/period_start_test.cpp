/*
 * Tests how a period of the simulation starts, how actors join and leave during it, and what state
 * absent actors are left in at its end. Most tests build a project with observed and structural
 * ties, set composition times, call InitialiseComposition once, and then Start for a period. From
 * there CompositionEvent carries out the pending change and looks up the next one, and
 * SetInactiveToObserved closes the period. The specification holds the counts and flags, while
 * ties, covariates and composition times live in the global DataArrays, so tests that build
 * several projects reset it between them. Expected values are worked out by hand, by a full
 * recount or by replaying the random stream.
 */
#include "lib/model/period_start.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "lib/model/tests/model_test_support.h"
#include "lib/model/tie_changes.h"
#include "lib/project/data_arrays.h"
#include "lib/project/generator_slots.h"
#include "lib/project/project_attach.h"

namespace malvexa {
namespace {

// One composition change as RunEvents saw it: its time within the period (0 to 1), the actor, and
// whether the actor came in or went out.
struct Event {
  double time;
  int actor;
  bool joins;
};

// Lists the active actors in ascending order, so a test can compare the list directly with a
// literal.
std::vector<int> ActiveActors(const ModelSpecification& spec) {
  std::vector<int> active;
  for (int i = 1; i <= spec.NumberOfActors; ++i) {
    if (spec.ActiveActor[i]) active.push_back(i);
  }
  return active;
}

// Executes the remaining events of the period, as the micro-step would when
// their time comes, and lists them.
std::vector<Event> RunEvents(ModelSpecification& spec) {
  std::vector<Event> events;
  // A next change time of 1.0 means that no event is left in the period. The bound on the size
  // ends the loop after n + 1 events, so an event that failed to advance would give a wrong list
  // instead of an endless loop.
  while (spec.NextChangeTime < 1.0 && events.size() <= static_cast<std::size_t>(spec.NumberOfActors)) {
    // Taken before the call, because CompositionEvent moves on to the next change and switches the
    // actor's active flag. An actor that is inactive at this point must be joining.
    const Event event{spec.NextChangeTime, spec.NextChangeActor, !spec.ActiveActor[spec.NextChangeActor]};
    spec.SimulatedTime = 0.99;  // the drawn waiting time had carried the time further
    CompositionEvent(spec);
    // The event sets the clock back from 0.99 to its own moment.
    EXPECT_EQ(spec.SimulatedTime, event.time);
    events.push_back(event);
  }
  return events;
}

// The running statistics equal a full recount of the current network.
::testing::AssertionResult StatisticsMatchRecount(ModelSpecification& spec) {
  const int n = spec.NumberOfActors;
  // The recount writes into spec itself, so the running values are copied first. Afterwards spec
  // holds the recounted values, which are the same as before only when the check succeeds.
  const ModelSpecification kept = spec;
  InitialiseRunningStatistics(spec);
  if (kept.TieCount != spec.TieCount) {
    return ::testing::AssertionFailure() << "TieCount " << kept.TieCount << ", recount " << spec.TieCount;
  }
  for (int a = 1; a <= n; ++a) {
    if (kept.OutDegree[a] != spec.OutDegree[a] || kept.InDegree[a] != spec.InDegree[a] ||
        kept.ReciprocatedDegree[a] != spec.ReciprocatedDegree[a] ||
        kept.TransitiveCount[a] != spec.TransitiveCount[a]) {
      return ::testing::AssertionFailure() << "counts of actor " << a << " differ from the recount";
    }
    for (int b = 1; b <= n; ++b) {
      // The pair tables are compared only when the project keeps them; without KeepTables just the
      // degrees and counts are checked.
      if (a == b || !spec.TwoPathTablesWanted) continue;
      if (kept.SharedOutTable(a, b) != spec.SharedOutTable(a, b) ||
          kept.SharedInTable(a, b) != spec.SharedInTable(a, b) || kept.TwoPathTable(a, b) != spec.TwoPathTable(a, b)) {
        return ::testing::AssertionFailure() << "tables at (" << a << "," << b << ") differ from the recount";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// Only adds ties: pairs that are not listed keep what they had, so a wave must start empty for the
// list to be its whole network.
void SetTies(int wave, std::initializer_list<std::pair<int, int>> ties) {
  for (const auto& [i, j] : ties) SetObservedTie(i, j, wave, true);
}

// Fixture whose helpers follow the order a test needs: Project, then Compose and KeepTables if
// wanted, then InitialiseComposition in the test itself, then Start.
class PeriodStartTest : public testing::ModelCoreTest {
 protected:
  PeriodStartTest() : ModelCoreTest("ps") {}

  // n actors observed at M waves; every actor present throughout until a
  // test gives it composition times.
  ModelSpecification Project(int n, int M, int behavior = 0, int exogenous = 0) {
    ModelSpecification spec = testing::NewProject("ps", n, M, behavior, exogenous);
    spec.Cconditional = false;
    // One row and one column more than n, as actors and components count from 1 and element 0 of a
    // list holds its length.
    spec.ComponentLists.assign(n + 1, std::vector<int32_t>(n + 1, 0));
    // Joining just after 0 and leaving just before M + 1 puts both moments outside the observed
    // waves 1 to M, so no change falls inside a period.
    for (int i = 1; i <= n; ++i) DataArrays.CompositionTimes[i] = {0.0001, M + 0.9999};
    return spec;
  }
  // Replaces the composition times of the listed actors only; the others keep the full presence
  // given by Project. The times take effect once InitialiseComposition has run.
  void Compose(ModelSpecification& spec, int code, std::initializer_list<std::pair<int, CompositionTime>> times) {
    spec.CompositionChange = true;
    spec.CompositionChangeCode = code;
    for (const auto& [actor, time] : times) DataArrays.CompositionTimes[actor] = time;
  }
  // Wants the two-path tables and allocates them. Call it before Start, so that the statistics
  // counted there and updated by the events include the tables.
  void KeepTables(ModelSpecification& spec) {
    spec.TwoPathTablesWanted = true;
    for (PairTable* table : {&spec.SharedOutTable, &spec.SharedInTable, &spec.TwoPathTable}) {
      table->Allocate(spec.NumberOfActors);
    }
  }
  void Start(ModelSpecification& spec, int m) {
    // The current period is set along with the argument, so that code reading either one sees the
    // same period.
    spec.CurrentPeriod = static_cast<uint8_t>(m);
    StartPeriod(spec, m);
  }
  std::string Log() {
    // Buffered text must reach the file before it is read back.
    log_.Flush();
    return testing::ReadWholeFile("ps.log");
  }
  std::string Out() {
    out_.Flush();
    return testing::ReadWholeFile("ps.out");
  }
};

TEST_F(PeriodStartTest, CompositionTimesGivePresenceAndChangeTimes) {
  struct Case {
    const char* name;
    // Joining time first, leaving time second. A leaving time before the joining time describes an
    // actor that is there at first, goes away and comes back.
    CompositionTime times;
    std::vector<bool> present;   // waves 1..5
    std::vector<double> change;  // waves 0..5
  };
  // The whole part of a time names the wave before it and the fraction is the moment in the
  // period. Joining at 2.5 and leaving at 4.25 gives presence at waves 3 and 4, change time 0.5 at
  // index 2 and 0.25 at index 4.
  const Case cases[] = {
      {"joins 2.5, leaves 4.25", {2.5, 4.25}, {false, false, true, true, false}, {0, 0, 0.5, 0, 0.25, 0}},
      {"leaves 2.3, rejoins 3.5", {3.5, 2.3}, {true, true, false, true, true}, {0, 0, 0.3, 0.5, 0, 0}},
      {"joins 1.3, stays", {1.3, 5.9999}, {false, true, true, true, true}, {0, 0.3, 0, 0, 0, 0}},
      {"joins in the last period", {4.5, 5.9999}, {false, false, false, false, true}, {0, 0, 0, 0, 0.5, 0}},
      {"present, leaves 3.75", {0.0001, 3.75}, {true, true, true, false, false}, {0, 0, 0, 0.75, 0, 0}},
      {"leaves before the first observation", {0.0001, 0.5}, {false, false, false, false, false},
       {0.5, 0, 0, 0, 0, 0}},
      {"present throughout", {0.0001, 5.9999}, {true, true, true, true, true}, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelSpecification spec = Project(4, 5);
    Compose(spec, 1, {{4, c.times}});
    // Starts as true, so the assertion below also shows that the call clears the flag.
    bool error = true;
    InitialiseComposition(spec, error, out_, log_);
    ASSERT_FALSE(error);
    // Both dimensions keep an unused or extra element 0: actors 0 to 4 and waves 0 to 5.
    ASSERT_EQ(spec.PresentAtStart.size(), 5u);
    ASSERT_EQ(spec.PresentAtStart[4].size(), 6u);
    for (int l = 1; l <= 5; ++l) {
      EXPECT_EQ(spec.PresentAtStart[4][l], c.present[l - 1]) << "wave " << l;
      EXPECT_TRUE(spec.PresentAtStart[1][l]);
    }
    // Compared with a tolerance because a fraction such as 2.3 - 2 is not exactly 0.3 in floating
    // point.
    for (int l = 0; l <= 5; ++l) EXPECT_NEAR(spec.PeriodChangeTimes[4][l], c.change[l], 1e-12) << "wave " << l;
    DataArrays.reset();
  }
  EXPECT_EQ(Log(), "");
}

// The actor of 2.5 / 4.25 and the actor of 2.3 / 3.5 in one five-wave
// project, period after period, as the period simulation drives them.
TEST_F(PeriodStartTest, JoinsAndLeavesThroughSeveralPeriods) {
  ModelSpecification spec = Project(5, 5);
  KeepTables(spec);
  Compose(spec, 1, {{4, {2.5, 4.25}}, {5, {3.5, 2.3}}});
  // The same network at every wave, so the ties a joiner should get do not depend on the period.
  // Of the pairs checked below, 3 -> 5 is observed and 3 -> 4 is not, so both outcomes occur.
  for (int w = 1; w <= 5; ++w) SetTies(w, {{1, 2}, {2, 3}, {3, 1}, {4, 1}, {2, 4}, {5, 1}, {3, 5}});
  bool error = true;
  InitialiseComposition(spec, error, out_, log_);
  ASSERT_FALSE(error);

  struct PeriodCase {
    int m;
    std::vector<int> active_at_start;
    std::vector<Event> events;
    std::vector<int> active_at_end;
  };
  // Period m runs from wave m to wave m + 1. Actor 5 leaves at 2.3 and actor 4 joins at 2.5, so
  // period 2 has both events, at 0.3 and 0.5, and its active actors change from 1, 2, 3, 5 to 1,
  // 2, 3, 4.
  const PeriodCase periods[] = {
      {1, {1, 2, 3, 5}, {}, {1, 2, 3, 5}},
      {2, {1, 2, 3, 5}, {{0.3, 5, false}, {0.5, 4, true}}, {1, 2, 3, 4}},
      {3, {1, 2, 3, 4}, {{0.5, 5, true}}, {1, 2, 3, 4, 5}},
      {4, {1, 2, 3, 4, 5}, {{0.25, 4, false}}, {1, 2, 3, 5}},
  };
  for (const PeriodCase& p : periods) {
    SCOPED_TRACE("period " + std::to_string(p.m));
    Start(spec, p.m);
    EXPECT_EQ(ActiveActors(spec), p.active_at_start);
    EXPECT_EQ(spec.ActiveActorCount, static_cast<int>(p.active_at_start.size()));
    // With nothing pending, the next change is the end of the period at 1.0 with actor 0, which is
    // no actor.
    if (p.events.empty()) {
      EXPECT_EQ(spec.NextChangeTime, 1.0);
      EXPECT_EQ(spec.NextChangeActor, 0);
    }
    const std::vector<Event> events = RunEvents(spec);
    ASSERT_EQ(events.size(), p.events.size());
    for (std::size_t e = 0; e < events.size(); ++e) {
      EXPECT_NEAR(events[e].time, p.events[e].time, 1e-12);
      EXPECT_EQ(events[e].actor, p.events[e].actor);
      EXPECT_EQ(events[e].joins, p.events[e].joins);
    }
    EXPECT_EQ(ActiveActors(spec), p.active_at_end);
    EXPECT_EQ(spec.ActiveActorCount, static_cast<int>(p.active_at_end.size()));
    // Events update the statistics tie by tie; the recount shows whether any update was missed.
    EXPECT_TRUE(StatisticsMatchRecount(spec));
    for (const Event& e : p.events) {
      if (e.joins) {
        // The joiner has its ties of the period's observation.
        EXPECT_EQ(CurrentTie(e.actor, 1), ObservedTie(e.actor, 1, p.m));
        EXPECT_EQ(CurrentTie(3, e.actor), ObservedTie(3, e.actor, p.m));
      } else {
        for (int j = 1; j <= 5; ++j) EXPECT_FALSE(CurrentTie(e.actor, j) || CurrentTie(j, e.actor)) << j;
      }
    }
    EXPECT_FALSE(spec.SimulationError) << spec.SimulationErrorMessage;
    // Ends the period as the simulation does, before the next Start: actors absent now take the
    // observation of wave m + 1.
    SetInactiveToObserved(spec, p.m);
  }
}

TEST_F(PeriodStartTest, EventsAtEqualTimesComeInActorOrder) {
  ModelSpecification spec = Project(5, 2);
  spec.NextChangeTime = 0;
  // Element 0 is unused, and a time of 0 means no change, so actor 3 does not appear in the
  // expected order. Actors 2 and 4 share 0.4 and come out by number; once the times are used up,
  // each further call gives 1.0 and actor 0.
  const double times[] = {0, 0.7, 0.4, 0, 0.4, 0.9};
  for (int i = 1; i <= 5; ++i) spec.ChangeTimes[i] = times[i];
  const std::pair<double, int> expected[] = {{0.4, 2}, {0.4, 4}, {0.7, 1}, {0.9, 5}, {1.0, 0}, {1.0, 0}};
  for (const auto& [time, actor] : expected) {
    NextCompositionChange(spec);
    EXPECT_EQ(spec.NextChangeTime, time);
    EXPECT_EQ(spec.NextChangeActor, actor);
  }
  // Each time is cleared when it is handed out, which is what moves the search on to the next
  // actor.
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(spec.ChangeTimes[i], 0.0) << i;

  // Two actors joining at the same moment of a period.
  DataArrays.reset();
  spec = Project(5, 2);
  Compose(spec, 1, {{4, {1.5, 2.9999}}, {2, {1.5, 2.9999}}});
  bool error = false;
  InitialiseComposition(spec, error, out_, log_);
  Start(spec, 1);
  const std::vector<Event> events = RunEvents(spec);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].actor, 2);
  EXPECT_EQ(events[1].actor, 4);
  // Both joins happen at 0.5, so the second event must still be found although the clock already
  // stands at its time.
  EXPECT_EQ(events[1].time, 0.5);
  // Without a pending event nothing happens.
  CompositionEvent(spec);
  EXPECT_EQ(spec.ActiveActorCount, 5);
  EXPECT_EQ(spec.SimulatedTime, 0.5);
}

TEST_F(PeriodStartTest, JoiningActorGetsItsObservedTiesWithoutLosingPresentOnes) {
  ModelSpecification spec = Project(4, 2);
  KeepTables(spec);
  Compose(spec, 1, {{4, {1.5, 2.9999}}});
  SetTies(1, {{4, 1}, {4, 2}, {1, 4}, {1, 2}});
  // Fixes actor 3 towards everyone and actor 2 towards 1 and 3, which leaves 2 -> 4 as the only
  // pair actor 2 could change.
  for (const auto& [i, j] : {std::pair{2, 1}, {2, 3}, {3, 1}, {3, 2}, {3, 4}}) SetTieStructural(i, j, 1, true);
  bool error = false;
  InitialiseComposition(spec, error, out_, log_);
  Start(spec, 1);
  EXPECT_EQ(spec.CanChangeNetwork[1], true);
  EXPECT_EQ(spec.CanChangeNetwork[2], false);  // its only free pair is to the absent actor
  EXPECT_EQ(spec.CanChangeNetwork[3], false);
  EXPECT_EQ(spec.CanChangeNetwork[4], false);
  // Counts free ordered pairs among the present actors: six pairs of 1, 2 and 3, less the fixed
  // (2,1), (2,3), (3,1) and (3,2), leaves (1,2) and (1,3).
  EXPECT_EQ(spec.ChangeableTieCount, 2);

  // The simulation holds some ties of the absent actor already.
  SetCurrentTie(4, 1, true);   // observed: kept, not toggled away
  SetCurrentTie(4, 3, true);   // not observed: kept
  SetCurrentTie(2, 4, true);   // not observed: kept
  // The ties above were set directly in the network, so the statistics are recounted; otherwise
  // the event would update stale counts and the comparison at the end would fail.
  InitialiseRunningStatistics(spec);
  ASSERT_EQ(spec.NextChangeActor, 4);
  CompositionEvent(spec);

  EXPECT_TRUE(spec.ActiveActor[4]);
  EXPECT_EQ(spec.ActiveActorCount, 4);
  // The first three pairs are observed at wave 1 and the last two are not: the join adds the
  // observed ties that are lacking and removes nothing.
  for (const auto& [i, j] : {std::pair{4, 1}, {4, 2}, {1, 4}, {4, 3}, {2, 4}}) {
    EXPECT_TRUE(CurrentTie(i, j)) << i << "," << j;
  }
  // This pair is fixed and not observed, so the join has no tie to add there.
  EXPECT_FALSE(CurrentTie(3, 4));
  EXPECT_TRUE(spec.CanChangeNetwork[4]);
  // The arrival of actor 4 gives actor 2 its free pair, so its flag turns from false to true.
  // Actor 3 stays fixed towards everyone, the joiner included.
  EXPECT_TRUE(spec.CanChangeNetwork[2]);
  EXPECT_FALSE(spec.CanChangeNetwork[3]);
  EXPECT_EQ(spec.ChangeableTieCount, 2);  // not recounted at a join
  EXPECT_EQ(spec.SimulatedTime, 0.5);
  EXPECT_FALSE(spec.SimulationError) << spec.SimulationErrorMessage;
  EXPECT_TRUE(StatisticsMatchRecount(spec));
}

TEST_F(PeriodStartTest, LeavingActorLosesItsTiesAndItsPairsStopCounting) {
  ModelSpecification spec = Project(4, 2);
  KeepTables(spec);
  Compose(spec, 1, {{3, {0.0001, 1.4}}});
  for (int i = 1; i <= 4; ++i) {
    for (int j = 1; j <= 4; ++j) {
      if (i != j) SetObservedTie(i, j, 1, true);
    }
  }
  SetTieStructural(1, 2, 1, true);
  SetTieStructural(1, 4, 1, true);
  bool error = false;
  InitialiseComposition(spec, error, out_, log_);
  Start(spec, 1);
  // Four actors form 12 ordered pairs, and two of them are fixed.
  EXPECT_EQ(spec.ChangeableTieCount, 10);
  EXPECT_TRUE(spec.CanChangeNetwork[1]);

  CompositionEvent(spec);
  EXPECT_FALSE(spec.ActiveActor[3]);
  EXPECT_EQ(spec.ActiveActorCount, 3);
  for (int j = 1; j <= 4; ++j) EXPECT_FALSE(CurrentTie(3, j) || CurrentTie(j, 3)) << j;
  EXPECT_TRUE(CurrentTie(1, 2));
  EXPECT_TRUE(CurrentTie(4, 2));
  EXPECT_FALSE(spec.CanChangeNetwork[1]);  // its only free pair was to the leaver
  EXPECT_FALSE(spec.CanChangeNetwork[3]);
  EXPECT_TRUE(spec.CanChangeNetwork[2]);
  EXPECT_TRUE(spec.CanChangeNetwork[4]);
  // The three remaining actors form 6 ordered pairs; the fixed (1,2) and (1,4) leave 4. A leave
  // does recount the changeable pairs, unlike a join.
  EXPECT_EQ(spec.ChangeableTieCount, 4);
  EXPECT_NEAR(spec.SimulatedTime, 0.4, 1e-12);
  EXPECT_EQ(spec.NextChangeTime, 1.0);
  EXPECT_FALSE(spec.SimulationError) << spec.SimulationErrorMessage;
  EXPECT_TRUE(StatisticsMatchRecount(spec));
}

TEST_F(PeriodStartTest, EventsReportTieChangesRefusedAtFixedPairs) {
  struct Case {
    const char* name;
    CompositionTime times;
    std::pair<int, int> fixed;
    bool observed;
    bool current;
    const char* message;
  };
  // Each case makes the event want a change at a fixed pair: the joiner lacks an observed tie
  // there, or the leaver has a tie there that must go.
  const Case cases[] = {
      {"join: observed tie at a fixed pair", {1.5, 2.9999}, {3, 1}, true, false,
       "ChangeTie called for structurally determined position (3,1)"},
      {"leave: present tie at a fixed pair", {0.0001, 1.5}, {1, 3}, false, true,
       "ChangeTie called for structurally determined position (1,3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelSpecification spec = Project(3, 2);
    Compose(spec, 1, {{3, c.times}});
    SetObservedTie(c.fixed.first, c.fixed.second, 1, c.observed);
    SetTieStructural(c.fixed.first, c.fixed.second, 1, true);
    bool error = false;
    InitialiseComposition(spec, error, out_, log_);
    Start(spec, 1);
    // Set after Start, which copies the observation into the network and would remove the
    // difference the case depends on. The recount then brings the statistics into line.
    SetCurrentTie(c.fixed.first, c.fixed.second, c.current);
    InitialiseRunningStatistics(spec);
    CompositionEvent(spec);
    EXPECT_TRUE(spec.SimulationError);
    EXPECT_EQ(spec.SimulationErrorMessage, c.message);
    // The refused change leaves the tie as it was; only the error flag and the message report it.
    EXPECT_EQ(CurrentTie(c.fixed.first, c.fixed.second), c.current);
    DataArrays.reset();
  }
}

// Observations of an absent actor 4 at wave `examined`: ties (4,1) and (1,4)
// are missing at every wave except the source wave, where they are 1 and 0.
TEST_F(PeriodStartTest, ObservationsOfAbsentActorsByCompositionCode) {
  // `source` is the one wave where the two ties are not missing, `examined` the wave checked while
  // actor 4 is absent. `all_missing` says whether the ties of actor 4 to the others end up missing
  // there.
  struct Case {
    const char* name;
    int code;
    CompositionTime times;
    int source;
    int examined;
    bool all_missing;
    int8_t value_41;
    int8_t value_14;
  };
  const CompositionTime before_joining{2.5, 4.9999};  // status 1 at waves 1, 2
  const CompositionTime between{2.5, 1.5};            // status 3 at wave 2
  const CompositionTime after_leaving{0.0001, 2.5};   // status 2 at waves 3, 4
  // Outside the source wave the raw values are 0 for (4,1) and 1 for (1,4). A result of 0, 0 means
  // set to zero, 1, 0 means carried over from an earlier wave, and 0, 1 means left alone and only
  // marked missing. Code 2 differs from code 1 only after leaving.
  const Case cases[] = {
      {"before joining, code 1", 1, before_joining, 3, 2, false, 0, 0},
      {"before joining, code 2", 2, before_joining, 3, 2, false, 0, 0},
      {"before joining, code 3", 3, before_joining, 3, 2, true, 0, 1},
      {"between, code 1", 1, between, 1, 2, false, 1, 0},
      {"between, code 2", 2, between, 1, 2, false, 1, 0},
      {"between, code 3", 3, between, 1, 2, true, 0, 1},
      // Carried on from wave 2 through wave 3 to wave 4.
      {"after leaving, code 1", 1, after_leaving, 2, 4, false, 1, 0},
      {"after leaving, code 2", 2, after_leaving, 2, 4, true, 0, 1},
      {"after leaving, code 3", 3, after_leaving, 2, 4, true, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelSpecification spec = Project(4, 4);
    Compose(spec, c.code, {{4, c.times}});
    for (int w = 1; w <= 4; ++w) {
      const bool source = w == c.source;
      SetObservedTieValue(4, 1, w, source ? 1 : 0);
      SetObservedTieValue(1, 4, w, source ? 0 : 1);
      SetTieMissing(4, 1, w, !source);
      SetTieMissing(1, 4, w, !source);
      // Ties with actor 2 are observed and not missing, so their value 1 must survive under every
      // code, even where they become marked as missing.
      SetObservedTie(4, 2, w, true);
      SetObservedTie(2, 4, w, true);
    }
    bool error = false;
    InitialiseComposition(spec, error, out_, log_);
    ASSERT_FALSE(error);
    const int w = c.examined;
    EXPECT_EQ(ObservedTieValue(4, 1, w), c.value_41);
    EXPECT_EQ(ObservedTieValue(1, 4, w), c.value_14);
    EXPECT_EQ(ObservedTieValue(4, 2, w), 1);
    EXPECT_EQ(ObservedTieValue(2, 4, w), 1);
    // Covers ties that were not missing before too: with `all_missing` they gain the mark,
    // otherwise none of the actor's ties keeps one.
    for (int l = 1; l <= 3; ++l) {
      EXPECT_EQ(TieMissing(4, l, w), c.all_missing) << l;
      EXPECT_EQ(TieMissing(l, 4, w), c.all_missing) << l;
    }
    EXPECT_FALSE(TieMissing(1, 2, w));
    EXPECT_FALSE(TieMissing(4, 4, w));
    // A wave at which the actor is present keeps its missing ties.
    const int present_wave = w == 4 ? 1 : 4;
    EXPECT_TRUE(TieMissing(4, 1, present_wave));
    DataArrays.reset();
  }
}

TEST_F(PeriodStartTest, NotYetJoinedActorsAreTreatedBeforeLeftActors) {
  ModelSpecification spec = Project(5, 3);
  Compose(spec, 1, {{3, {0.0001, 1.5}}, {4, {2.5, 3.9999}}});  // at wave 2: 3 has left, 4 not yet joined
  SetTies(1, {{3, 4}, {4, 3}});
  for (const auto& [i, j] : {std::pair{3, 4}, {4, 3}}) {
    SetObservedTie(i, j, 2, true);
    SetTieMissing(i, j, 2, true);
  }
  bool error = false;
  InitialiseComposition(spec, error, out_, log_);
  // Treating actor 4 first sets both ties to 0 and clears their missing marks, so nothing is left
  // to carry over for actor 3. In the opposite order the value 1 of wave 1 would have been carried
  // into wave 2.
  EXPECT_EQ(ObservedTieValue(3, 4, 2), 0);
  EXPECT_EQ(ObservedTieValue(4, 3, 2), 0);
  EXPECT_FALSE(TieMissing(3, 4, 2));
}

TEST_F(PeriodStartTest, TooFewActorsStopTheRun) {
  struct Case {
    const char* name;
    int n;
    int M;
    std::vector<CompositionTime> times;  // actors 1..n
    std::string lines;                   // written before the stop
    bool stops;
    std::string reason;                  // the first moment, given with the stop
  };
  // A line is due whenever fewer than two actors are active, at a period start or after an event,
  // and the whole schedule is gone through before the stop. In the first case actors 2 and 3 leave
  // at 0.40 and 0.60, so actor 1 is alone from 0.60 on and again at the start of period 2. The
  // reason quotes only the first such moment.
  const Case cases[] = {
      {"the last but one leaves",
       3,
       3,
       {{0.0001, 3.9999}, {0.0001, 1.4}, {0.0001, 1.6}},
       "Only one active actor left after time 0.60 in period 1.\r\n"
       "Last leaver was actor 3.\r\n"
       "Only one active actor left at start period 2.\r\n",
       true,
       "Only one active actor left after time 0.60 in period 1. Last leaver was actor 3."},
      {"all leave, one joins",
       3,
       2,
       {{0.0001, 1.2}, {0.0001, 1.3}, {1.5, 2.9999}},
       "Only one active actor left after time 0.20 in period 1.\r\n"
       "Last leaver was actor 1.\r\n"
       "No active actors left after time 0.30 in period 1.\r\n"
       "Last leaver was actor 2.\r\n"
       "Only one active actor left after time 0.50 in period 1.\r\n"
       "Last joiner was actor 3.\r\n",
       true,
       "Only one active actor left after time 0.20 in period 1. Last leaver was actor 1."},
      {"nobody at the start",
       2,
       2,
       {{1.5, 2.9999}, {1.7, 2.9999}},
       "No active actors left at start period 1.\r\n"
       "Only one active actor left after time 0.50 in period 1.\r\n"
       "Last joiner was actor 1.\r\n",
       true,
       "No active actors left at start period 1."},
      {"two actors stay", 3, 3, {{0.0001, 3.9999}, {0.0001, 3.9999}, {0.0001, 1.5}}, "", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the files and the message list, so each case is compared with its own output only.
    log_.Rewrite();
    out_.Rewrite();
    ui_.messages.clear();
    ModelSpecification spec = Project(c.n, c.M);
    spec.CompositionChange = true;
    spec.CompositionChangeCode = 1;
    for (int i = 1; i <= c.n; ++i) DataArrays.CompositionTimes[i] = c.times[i - 1];
    // Starts as the opposite of the expected result, so the call has to set the flag in both
    // directions.
    bool error = !c.stops;
    InitialiseComposition(spec, error, out_, log_);
    EXPECT_EQ(error, c.stops);
    if (!c.stops) {
      EXPECT_EQ(Log(), "");
      EXPECT_TRUE(ui_.messages.empty());
      EXPECT_FALSE(DataArrays.ObservedNets.empty());
      continue;
    }
    const std::string stop = "No/Only one active actor(s) left: " + c.reason;
    EXPECT_EQ(Log(), c.lines + "\r\n" + stop + "\r\n\r\nThis is an error. Program stops.\r\n");
    EXPECT_NE(Out().find("\r\n" + stop + "\r\nThis is an error.\r\n"), std::string::npos);
    EXPECT_EQ(ui_.messages, std::vector<std::string>{"An error occurred: " + stop +
                                                     " The program stops. Look in the output file."});
    EXPECT_TRUE(DataArrays.ObservedNets.empty());  // the workspace and the data are released
    DataArrays.reset();
  }
}

TEST_F(PeriodStartTest, StartPeriodCopiesTheObservationOfThePeriod) {
  ModelSpecification spec = Project(4, 3, 1, 1);
  spec.ConstantCovariates = 1;
  spec.ConstantDyadicCovariates = 1;
  spec.ChangingDyadicCovariates = 1;
  // Allocates again because the covariate counts were raised after Project had made its arrays.
  AllocateProjectData(spec, 4, 2, 1, 3);
  Compose(spec, 1, {{4, {2.5, 3.9999}}});
  // The three waves hold different networks, so copying the wrong one would show in the tie
  // checks.
  SetTies(1, {{1, 3}});
  SetTies(2, {{1, 2}, {2, 3}, {3, 1}, {2, 1}, {4, 1}, {2, 4}});
  SetTies(3, {{3, 2}});
  SetTieStructural(1, 2, 2, true);
  SetTieStructural(1, 3, 2, true);
  // Values for actors 1 to 4 at wave 2. The two halves test the rounding; the 1 of actor 4, absent
  // at the start, must give way to the mean 4.5 set below.
  const double behavior[] = {0, 2.5, 3.5, 7, 1};
  for (int i = 1; i <= 4; ++i) {
    DataArrays.ChangingCovars(i, 1, 2) = behavior[i];
    DataArrays.ChangingCovars(i, 2, 2) = 10 + i;
    DataArrays.ConstCovars(i, 1) = 100 + i;
    for (int j = 1; j <= 4; ++j) {
      SetChangingDyad(i, j, 1, 2, 10 * i + j);
      DataArrays.ConstDyads(i, j, 1) = -1;
    }
  }
  DataArrays.ChangingCovarMeans(1, 2) = 4.5;
  SetChangingCovarMissing(1, 1, 2, true);  // behaviour missing at the start
  SetChangingCovarMissing(2, 1, 3, true);  // behaviour missing at the end
  SetChangingCovarMissing(3, 1, 1, true);  // before the period: not counted
  SetChangingCovarMissing(1, 2, 3, true);  // covariate missing in the next period: not counted
  SetChangingCovarMissing(2, 2, 2, true);
  SetChangingDyadMissing(1, 2, 1, 2, true);
  SetChangingDyadMissing(2, 1, 1, 1, true);
  bool error = false;
  InitialiseComposition(spec, error, out_, log_);
  ASSERT_FALSE(error);
  // Whatever an earlier run left, the absent actor included, the period
  // starts from the observation.
  for (const bool left : {true, false}) {
    SCOPED_TRACE(left ? "every tie left" : "no tie left");
    for (int i = 1; i <= 4; ++i) {
      for (int j = 1; j <= 4; ++j) SetCurrentTie(i, j, left && i != j);
    }
    spec.SimulatedTime = 0.7;
    spec.SimulatedDistance = 5;
    Start(spec, 2);
    EXPECT_EQ(ActiveActors(spec), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(spec.SimulatedTime, 0.0);
    EXPECT_EQ(spec.SimulatedDistance, 0);
    EXPECT_EQ(spec.NextChangeTime, 0.5);
    EXPECT_EQ(spec.NextChangeActor, 4);
    for (int i = 1; i <= 4; ++i) {
      for (int j = 1; j <= 4; ++j) {
        if (i != j) {
          EXPECT_EQ(CurrentTie(i, j), ObservedTie(i, j, 2)) << i << "," << j;
        }
      }
    }
    // The statistics include the ties of the absent actor: 4 -> 1 counts among the six ties and in
    // the indegree of actor 1.
    EXPECT_EQ(spec.TieCount, 6);
    EXPECT_EQ(spec.OutDegree[4], 1);
    EXPECT_EQ(spec.InDegree[1], 3);
  }

  EXPECT_FALSE(spec.CanChangeNetwork[1]);  // fixed towards every present actor
  EXPECT_TRUE(spec.CanChangeNetwork[2]);
  EXPECT_TRUE(spec.CanChangeNetwork[3]);
  EXPECT_FALSE(spec.CanChangeNetwork[4]);
  // Six ordered pairs among the present actors 1, 2 and 3, less the fixed (1,2) and (1,3).
  EXPECT_EQ(spec.ChangeableTieCount, 4);

  const int expected_behavior[] = {0, 2, 4, 7, 4};  // halves to even; the absent actor gets the mean
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(CurrentBehavior(i, 1), expected_behavior[i]) << i;

  // A behaviour value counts as missing when it is missing at either end of the period, wave 2 or
  // 3; an exogenous covariate only when it is missing at the start.
  const bool behavior_missing[] = {false, true, true, false, false};
  const bool covariate_missing[] = {false, false, true, false, false};
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(DataArrays.ConstCovars(i, 1), 100 + i);
    // The period's values follow the constant covariates: column 1 is constant, 2 the behaviour
    // before rounding and 3 the exogenous covariate. The dyadic covariates below are laid out the
    // same way, constant first.
    EXPECT_EQ(DataArrays.ConstCovars(i, 2), behavior[i]);
    EXPECT_EQ(DataArrays.ConstCovars(i, 3), 10 + i);
    EXPECT_EQ(ConstCovarMissing(i, 2), behavior_missing[i]) << i;
    EXPECT_EQ(ConstCovarMissing(i, 3), covariate_missing[i]) << i;
    for (int j = 1; j <= 4; ++j) {
      EXPECT_EQ(DyadicCovariate(i, j, 2), 10 * i + j);
      EXPECT_EQ(DyadicCovariate(i, j, 1), -1);
      EXPECT_EQ(DyadicMissing(i, j, 2), i == 1 && j == 2) << i << "," << j;
    }
  }
}

TEST_F(PeriodStartTest, BehaviourValuesAreRoundedIntoTheByteRange) {
  // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Results are held within 0 to
  // 255, which turns 255.5 into 255 although it would round to 256, and NaN becomes 0.
  const std::pair<double, int> cases[] = {
      {2.5, 2},   {3.5, 4},     {-0.4, 0},    {-3, 0},   {254.5, 254},
      {254.6, 255}, {255.5, 255}, {300, 255}, {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(value);
    ModelSpecification spec = Project(3, 2, 1);
    Compose(spec, 1, {{3, {1.5, 2.9999}}});
    bool error = false;
    InitialiseComposition(spec, error, out_, log_);
    DataArrays.ChangingCovars(1, 1, 1) = value;  // present actor
    // The same value enters by three routes: observed behaviour of a present actor, mean for an
    // absent one, and the observation at the end of the period. The three must round alike.
    DataArrays.ChangingCovarMeans(1, 1) = value;  // absent actor
    DataArrays.ChangingCovars(3, 1, 2) = value;  // absent at the end
    Start(spec, 1);
    EXPECT_EQ(CurrentBehavior(1, 1), expected);
    EXPECT_EQ(CurrentBehavior(3, 1), expected);
    // Actor 3 is still inactive because its joining event has not been carried out, so it takes
    // its value of wave 2.
    SetInactiveToObserved(spec, 1);
    EXPECT_EQ(CurrentBehavior(3, 1), expected);
    DataArrays.reset();
  }
}

TEST_F(PeriodStartTest, SeveralComponentsFromTheFixedPairsOfTheWave) {
  struct Case {
    const char* name;
    bool structural_wave;
    bool both_directions;
    bool several;
  };
  // A pair that is free in one direction still connects its two actors; actor 4 forms a component
  // of its own only when it is fixed both towards and from the others.
  const Case cases[] = {
      {"no fixed pairs", false, false, false},
      {"actor 4 cut off", true, true, true},
      {"fixed in one direction only", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelSpecification spec = Project(4, 2);
    spec.StructuralWave[1] = c.structural_wave;
    if (c.structural_wave) {
      for (int j = 1; j <= 3; ++j) {
        SetTieStructural(4, j, 1, true);
        if (c.both_directions) SetTieStructural(j, 4, 1, true);
      }
    }
    Start(spec, 1);
    EXPECT_EQ(spec.SeveralComponents, c.several);
    if (c.several) {
      // Element [0][0] is the number of components. Each further list starts with its size,
      // followed by its members and then zeros: {3, 1, 2, 3, 0} is the component of actors 1, 2
      // and 3.
      EXPECT_EQ(spec.ComponentLists[0][0], 2);
      EXPECT_EQ(spec.ComponentLists[1], (std::vector<int32_t>{3, 1, 2, 3, 0}));
      EXPECT_EQ(spec.ComponentLists[2], (std::vector<int32_t>{1, 4, 0, 0, 0}));
      EXPECT_FALSE(spec.CanChangeNetwork[4]);
    }
    DataArrays.reset();
  }
}

TEST_F(PeriodStartTest, OneObservationWithoutRestartContinuesTheChain) {
  ModelSpecification spec = Project(4, 1);
  for (int j = 2; j <= 4; ++j) SetTieStructural(1, j, 1, true);
  SetTies(1, {{1, 2}, {2, 3}});
  spec.RestartChain = false;
  SetCurrentTie(3, 4, true);
  SetCurrentTie(4, 1, true);
  InitialiseRunningStatistics(spec);
  spec.TieCount = 99;  // a recount would show
  spec.SimulatedDistance = 3;
  spec.SimulatedTime = 0.4;
  spec.AcceptedSteps = 17;
  Start(spec, 1);
  EXPECT_TRUE(CurrentTie(3, 4));
  EXPECT_TRUE(CurrentTie(4, 1));
  // The observed tie 1 -> 2 is not copied, even though that pair is fixed: without a restart the
  // chain keeps its own network.
  EXPECT_FALSE(CurrentTie(1, 2));
  EXPECT_EQ(spec.TieCount, 99);
  // The distance belongs to the continuing chain and stays, while the clock and the count of
  // accepted steps start again.
  EXPECT_EQ(spec.SimulatedDistance, 3);
  EXPECT_EQ(spec.SimulatedTime, 0.0);
  EXPECT_EQ(spec.AcceptedSteps, 0);
  EXPECT_FALSE(spec.CanChangeNetwork[1]);
  for (int i = 2; i <= 4; ++i) EXPECT_TRUE(spec.CanChangeNetwork[i]) << i;
  // The changeable pairs are still counted afresh: 12 ordered pairs less the three fixed ones of
  // actor 1.
  EXPECT_EQ(spec.ChangeableTieCount, 9);
  EXPECT_EQ(ActiveActors(spec), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(spec.ActiveActorCount, 4);
}

// The start network of the one-observation chain, replayed from the same
// seed: free pairs in row order, one uniform per ordered pair (directed) or
// per dyad (symmetric, tournament); fixed pairs keep the observation.
TEST_F(PeriodStartTest, OneObservationStartNetworks) {
  enum Kind { kDirected, kSymmetric, kTournament, kStartMatrix };
  const std::pair<const char*, Kind> cases[] = {
      {"directed", kDirected}, {"symmetric", kSymmetric}, {"tournament", kTournament}, {"start matrix", kStartMatrix}};
  constexpr int n = 6;
  for (const auto& [name, kind] : cases) {
    SCOPED_TRACE(name);
    ModelSpecification spec = Project(n, 1);
    spec.Symmetric = kind == kSymmetric;
    spec.Tournament = kind == kTournament;
    spec.UseStartMat = kind == kStartMatrix;
    SetTies(1, {{1, 2}, {4, 3}, {5, 6}});
    SetTieStructural(1, 2, 1, true);  // fixed one way, observed present
    SetTieStructural(3, 4, 1, true);  // fixed both ways, observed 4 -> 3 only
    SetTieStructural(4, 3, 1, true);
    spec.StartMatrix.assign(n + 1, std::vector<bool>(n + 1, false));
    for (const auto& [i, j] : {std::pair{1, 2}, {4, 3}, {2, 5}, {6, 1}}) spec.StartMatrix[i][j] = true;
    // A pattern unlike the expected networks, so that ties left over from before the start would
    // be noticed.
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) SetCurrentTie(i, j, (i + j) % 2 == 0);
    }
    spec.SimulatedDistance = 4;
    const uint8_t main = Generators().MainGenerator;
    int32_t seed = 4711;
    InitialiseGenerator(main, seed, false);
    Start(spec, 1);
    // The uniform that follows the start shows how many numbers were drawn. The replay must reach
    // the same one, so a draw too many or too few is noticed even if the networks agree.
    const double next_uniform = Uniform(main);

    // Replay.
    seed = 4711;
    InitialiseGenerator(main, seed, false);
    std::vector<std::vector<bool>> expected(n + 1, std::vector<bool>(n + 1, false));
    const auto fixed = [](int i, int j) { return TieStructural(i, j, 1); };
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) {
        if (i == j) continue;
        if (kind == kStartMatrix) {
          // The start matrix is taken as it is, with no draws and without looking at the fixed
          // pairs.
          expected[i][j] = spec.StartMatrix[i][j];
        } else if (kind == kDirected) {
          // A fixed pair draws nothing. With six actors the directed case makes 30 - 3 = 27 draws
          // and the symmetric and tournament cases 15 - 2 = 13, one per free dyad.
          expected[i][j] = fixed(i, j) ? ObservedTie(i, j, 1) : Uniform(main) < 0.5;
        } else if (i < j) {
          const bool either_fixed = fixed(i, j) || fixed(j, i);
          if (kind == kSymmetric) {
            expected[i][j] = expected[j][i] = either_fixed ? ObservedTie(i, j, 1) : Uniform(main) < 0.5;
          } else if (either_fixed) {
            expected[i][j] = ObservedTie(i, j, 1);
            expected[j][i] = ObservedTie(j, i, 1);
          } else {
            expected[i][j] = Uniform(main) < 0.5;
            // In a tournament one draw settles both directions, since exactly one of the two ties
            // exists.
            expected[j][i] = !expected[i][j];
          }
        }
      }
    }
    EXPECT_EQ(next_uniform, Uniform(main)) << "uniforms drawn for the start network";
    int ties = 0;
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) {
        if (i != j) {
          EXPECT_EQ(CurrentTie(i, j), expected[i][j]) << i << "," << j;
        }
        ties += CurrentTie(i, j) ? 1 : 0;
      }
    }
    if (kind != kStartMatrix) {
      // A dyad with a fixed direction: the symmetric rule gives both
      // directions the observation of (i, j), i < j; the others keep each
      // fixed direction's own observation.
      EXPECT_TRUE(CurrentTie(1, 2));
      // In the directed case 2 -> 1 is a free pair and was drawn, so it has no fixed expected
      // value here.
      if (kind != kDirected) {
        EXPECT_EQ(CurrentTie(2, 1), kind == kSymmetric);
      }
      EXPECT_FALSE(CurrentTie(3, 4));
      EXPECT_EQ(CurrentTie(4, 3), kind != kSymmetric);
    }
    EXPECT_EQ(spec.TieCount, ties);  // recounted
    EXPECT_EQ(spec.SimulatedDistance, 0);
    // Guards against a nearly empty network, with which the comparisons above would prove little.
    EXPECT_GT(ties, 2);
    DataArrays.reset();
    Generators().reset();
  }
}

TEST_F(PeriodStartTest, NextStepAllowedEndsOnlyUnconditionalPeriods) {
  struct Case {
    bool conditional;
    int waves;
    double time;
    bool allowed;
    double time_after;
  };
  // A time of exactly 1.0 still allows the step; 1.3 refuses it and sets the clock back to 1.0. A
  // conditional period, or a project with one wave, has no time limit and its clock is left alone.
  const Case cases[] = {
      {true, 3, 1.7, true, 1.7},   {false, 1, 1.7, true, 1.7},  {false, 3, 0.9, true, 0.9},
      {false, 3, 1.0, true, 1.0},  {false, 3, 1.3, false, 1.0}, {false, 2, 25.0, false, 1.0},
  };
  for (const Case& c : cases) {
    // The decision depends on these three fields, so a bare specification without project data is
    // enough.
    ModelSpecification spec;
    spec.Cconditional = c.conditional;
    spec.NumberOfWaves = c.waves;
    spec.SimulatedTime = c.time;
    EXPECT_EQ(NextStepAllowed(spec), c.allowed) << c.conditional << " " << c.waves << " " << c.time;
    EXPECT_EQ(spec.SimulatedTime, c.time_after);
  }
}

TEST_F(PeriodStartTest, AbsentActorsTakeTheObservationThatEndsThePeriod) {
  ModelSpecification spec = Project(4, 3, 1);
  SetTies(3, {{4, 1}, {2, 4}});
  DataArrays.ChangingCovars(4, 1, 3) = 3.5;
  DataArrays.ChangingCovars(1, 1, 3) = 9;
  // Activity is set by hand instead of through a period start, so the network holds just the ties
  // placed below.
  for (int i = 1; i <= 3; ++i) spec.ActiveActor[i] = true;
  spec.ActiveActor[4] = false;
  SetCurrentTie(4, 2, true);
  SetCurrentTie(3, 4, true);
  SetCurrentTie(1, 2, true);  // between present actors; not observed at wave 3
  SetCurrentBehavior(1, 1, 5);
  spec.TieCount = 42;
  // Period 2 ends at wave 3, so the absent actor 4 gains 4 -> 1 and 2 -> 4, loses 4 -> 2 and 3 ->
  // 4, and has its behaviour 3.5 rounded to 4. Actor 1 is present and keeps its simulated 5, not
  // the observed 9.
  SetInactiveToObserved(spec, 2);
  EXPECT_TRUE(CurrentTie(4, 1));
  EXPECT_TRUE(CurrentTie(2, 4));
  EXPECT_FALSE(CurrentTie(4, 2));
  EXPECT_FALSE(CurrentTie(3, 4));
  EXPECT_TRUE(CurrentTie(1, 2));
  EXPECT_EQ(CurrentBehavior(4, 1), 4);
  EXPECT_EQ(CurrentBehavior(1, 1), 5);
  EXPECT_EQ(spec.TieCount, 42);  // recounted by the next period start
}

TEST_F(PeriodStartTest, SetAllActorsActiveMakesOneComponent) {
  ModelSpecification spec = Project(4, 1);
  // Lists of the wrong size that describe two components, so the call must both resize them and
  // replace their contents.
  spec.ComponentLists.assign(3, std::vector<int32_t>(3, 0));
  spec.ComponentLists[0][0] = 2;
  spec.ComponentLists[1] = {1, 2, 0};
  SetAllActorsActive(spec);
  for (int i = 1; i <= 4; ++i) EXPECT_TRUE(spec.CanChangeNetwork[i]) << i;
  // Element 5 lies beyond the four actors and must not be switched on with them.
  EXPECT_FALSE(spec.CanChangeNetwork[5]);
  ASSERT_EQ(spec.ComponentLists.size(), 5u);
  for (const auto& list : spec.ComponentLists) EXPECT_EQ(list.size(), 5u);
  EXPECT_EQ(spec.ComponentLists[0][0], 1);
  EXPECT_EQ(spec.ComponentLists[1], (std::vector<int32_t>{4, 1, 2, 3, 4}));
  EXPECT_EQ(spec.ComponentLists[2][0], 0);
}

}  // namespace
}  // namespace malvexa
