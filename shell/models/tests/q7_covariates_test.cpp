/*
 * Checks the table of covariate choices of a Q7 model: how its rows are built from the data step,
 * how a choice is stored in an item, which choices exclude each other, and how the table survives
 * the session file. A row stands for an attribute, a dyadic covariate or a digraph, and has five
 * items for positions 1 to 5. BuildCovItems comes first, because the row counts it returns tell
 * the pair functions where the digraph rows begin. The tests change the Edited table, and the
 * round trip calls Apply before it writes the section.
 */
#include "shell/models/q7_covariates.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/test_support/temp_dir.h"
#include "shell/models/tests/input_session.h"

namespace malvexa::shell {
namespace {

using testing::InputSession;
using testing::ScriptedPrompt;

// Group 1: the "covariates" file (age, sex), the dyadic covariate
// "distance", the all-groups file "school" (grade) and the digraphs wave1 to
// wave3: 2 attribute rows, 2 dyadic rows, 3 digraph rows.
struct Q7Fixture : InputSession {
  // The groups are set in Applied, and Revert then brings Edited in line, so that both sides have
  // the group whose row count the tests read.
  Q7Fixture() {
    TModelSettings& m = session.step4.Applied;
    m.Q7GroupCount = 1;
    m.Q7ExtraAttributeFile = "school";
    m.Q7Groups.assign(1, TQ7Group{});
    m.Q7Groups[0].Digraphs = {"wave1", "wave2", "wave3"};
    m.Q7Groups[0].Covariates = {"distance"};
    m.Q7Groups[0].AttributeFiles = {"covariates"};
    session.step4.Revert();
  }
  // A reference into Edited, so a test that writes through it changes the session's own table. The
  // reference stays on the same table when BuildCovItems rebuilds it, but references to single
  // items may not survive a rebuild.
  tCovMat& table() { return session.step4.Edited.Q7Covariates; }
};

// The rows come as age and sex, then distance and the all-groups attribute grade, then the three
// waves: 2 + 2 + 3 = 7. The grade row is counted with the dyadic rows and, like them, has the same
// name in all five positions, without the "(diff.)" endings of the group's own attributes.
TEST(Q7Covariates, BuildCovItemsNamesEveryRowInTableOrder) {
  Q7Fixture f;
  const Q7RowCounts counts = BuildCovItems(f.session, true);
  EXPECT_EQ(counts.AttributeRowCount, 2);
  EXPECT_EQ(counts.DyadicRowCount, 2);
  EXPECT_EQ(counts.DigraphRowCount, 3);
  EXPECT_EQ(f.session.step4.Applied.Q7Groups[0].CovariateRows, 7);
  EXPECT_EQ(f.session.step4.Edited.Q7Groups[0].CovariateRows, 7);

  const std::vector<std::vector<std::string>> names = {
      {"covariates - age", "covariates - age", "covariates - age (diff.)", "covariates - age (abs. diff)",
       "covariates - age (abs. diff)"},
      {"covariates - sex", "covariates - sex", "covariates - sex (diff.)", "covariates - sex (abs. diff)",
       "covariates - sex (abs. diff)"},
      std::vector<std::string>(5, "distance"),
      std::vector<std::string>(5, "school - grade"),
      std::vector<std::string>(5, "wave1"),
      std::vector<std::string>(5, "wave2"),
      std::vector<std::string>(5, "wave3"),
  };
  ASSERT_EQ(f.table().size(), names.size());
  for (std::size_t r = 0; r < names.size(); ++r) {
    for (int p = 1; p <= 5; ++p) {
      // Positions count from 1 and the items of a row from 0, hence p - 1.
      const tCovItem& item = f.table()[r][p - 1];
      SCOPED_TRACE("row " + std::to_string(r) + " position " + std::to_string(p));
      EXPECT_EQ(item.Position, p);
      EXPECT_EQ(item.Name, names[r][p - 1]);
      // The digraph rows begin at 2 + 2 = 4, and their third item starts with Selected 2 where
      // every other item starts with 0.
      EXPECT_EQ(item.Selected, r >= 4 && p == 3 ? 2 : 0);
      EXPECT_EQ(item.Kind, 0);
      EXPECT_EQ(item.Value, "0");
      EXPECT_EQ(item.Combinations, "");
    }
  }
}

// With reset false a table of the right size keeps Selected, Kind, Value and Combinations, while
// names are written anew. The name "stale" shows this: it has to give way to the one from the
// data.
TEST(Q7Covariates, WithoutResetTheChoicesStayAndTheNamesFollowTheData) {
  Q7Fixture f;
  BuildCovItems(f.session, true);
  f.table()[1][0].Selected = 1;
  f.table()[1][0].Kind = kQ7Fixed;
  f.table()[1][0].Value = "2";
  f.table()[1][0].Name = "stale";
  f.table()[6][4].Combinations = "13";
  BuildCovItems(f.session, false);
  EXPECT_EQ(f.table()[1][0].Name, "covariates - sex");
  EXPECT_EQ(f.table()[1][0].Selected, 1);
  EXPECT_EQ(f.table()[1][0].Kind, kQ7Fixed);
  EXPECT_EQ(f.table()[1][0].Value, "2");
  EXPECT_EQ(f.table()[6][4].Combinations, "13");
}

// Seven rows are there but eight are needed, so the table is built afresh even though no reset was
// asked for. The choices are lost with it, as the new attribute moves the later rows down and old
// choices would land on the wrong covariate.
TEST(Q7Covariates, AShortTableIsRebuiltRatherThanReadPastItsEnd) {
  Q7Fixture f;
  BuildCovItems(f.session, true);
  f.table()[0][0].Selected = 1;
  // The data step gained an attribute: one row more than the table holds.
  f.session.step1.Applied.Actorfiles[1].Attributes.push_back({"height", ""});
  const Q7RowCounts counts = BuildCovItems(f.session, false);
  EXPECT_EQ(counts.Total(), 8);
  ASSERT_EQ(f.table().size(), 8u);
  EXPECT_EQ(f.table()[0][0].Selected, 0);
  EXPECT_EQ(f.table()[2][0].Name, "covariates - height");
  // With three attribute rows the first digraph row is 3 + 2 = 5, and it has the starting value of
  // a digraph row again.
  EXPECT_EQ(f.table()[5][2].Selected, 2);
}

TEST(Q7Covariates, NoGroupsNoRows) {
  Q7Fixture f;
  f.session.step4.Applied.Q7Groups[0] = TQ7Group{};
  // The all-groups file adds rows of its own, so emptying the group is not enough to reach zero.
  f.session.step4.Applied.Q7ExtraAttributeFile.clear();
  EXPECT_EQ(BuildCovItems(f.session, true).Total(), 0);
  EXPECT_TRUE(f.table().empty());
}

// A pair is given as position, first digraph and second digraph. Digraph d has row 2 + 2 + d - 1,
// so position 3 with digraphs 1 and 3 touches t[4][2] and t[6][2], each noting the other's number.
// The row of digraph 2 stays plain, and the same pair at position 5 is a separate choice.
TEST(Q7Covariates, PairsNoteEachOthersNumberOnBothDigraphRows) {
  Q7Fixture f;
  const Q7RowCounts counts = BuildCovItems(f.session, true);
  tCovMat& t = f.table();
  StoreQ7Pair(t, counts, 3, 1, 3, true);
  EXPECT_EQ(t[4][2].Kind, kQ7Separate);
  EXPECT_EQ(t[4][2].Value, "3");
  EXPECT_EQ(t[6][2].Kind, kQ7Separate);
  EXPECT_EQ(t[6][2].Value, "1");
  EXPECT_EQ(t[5][2].Kind, kQ7Plain);
  EXPECT_TRUE(Q7PairChecked(t, counts, 3, 1, 3));
  EXPECT_FALSE(Q7PairChecked(t, counts, 5, 1, 3));

  StoreQ7Pair(t, counts, 3, 1, 2, true);
  StoreQ7Pair(t, counts, 3, 1, 3, true);  // already noted: not twice
  // Partner numbers are appended in the order they were checked, not sorted: "3" and then 2 gives
  // "32".
  EXPECT_EQ(t[4][2].Value, "32");
  StoreQ7Pair(t, counts, 3, 1, 3, false);
  EXPECT_EQ(t[4][2].Value, "2");
  EXPECT_EQ(t[4][2].Kind, kQ7Separate);
  // Digraph 3 has lost its last partner, so its item goes back to "0" and plain, while digraph 1
  // still has 2 and stays separate.
  EXPECT_EQ(t[6][2].Value, "0");
  EXPECT_EQ(t[6][2].Kind, kQ7Plain);

  StoreQ7Pair(t, counts, 5, 2, 3, true);
  EXPECT_EQ(t[5][4].Value, "3");
  EXPECT_EQ(t[6][4].Value, "2");
}

// Random is 3, separate is 4 and both together are 5, so each can be unchecked without losing the
// other. Value holds the digraph numbers while separate is on and returns to "0" when it goes off.
TEST(Q7Covariates, KindsOfTheRandomSeparateFixedAndMultivariateChoices) {
  struct Step {
    const char* what;
    int kind_before;
    std::string value_before;
    int kind_after;
    std::string value_after;
  };
  tCovItem item;
  // Sets the state before each step itself, so a step that fails does not upset the ones after it.
  const auto check = [&](const Step& step, auto store) {
    SCOPED_TRACE(step.what);
    item.Kind = step.kind_before;
    item.Value = step.value_before;
    store();
    EXPECT_EQ(item.Kind, step.kind_after);
    EXPECT_EQ(item.Value, step.value_after);
  };
  check({"random", 0, "0", 3, "0"}, [&] { StoreQ7Random(item, true); });
  check({"random, then separate 1 and 2", 3, "0", 5, "12"}, [&] { StoreQ7Separate(item, true, "12"); });
  check({"random unchecked", 5, "12", 4, "12"}, [&] { StoreQ7Random(item, false); });
  check({"random again", 4, "12", 5, "12"}, [&] { StoreQ7Random(item, true); });
  check({"separate unchecked", 5, "12", 3, "0"}, [&] { StoreQ7Separate(item, false, ""); });
  check({"random off", 3, "0", 0, "0"}, [&] { StoreQ7Random(item, false); });
  check({"separate without digraphs", 0, "0", 4, "0"}, [&] { StoreQ7Separate(item, true, ""); });
  check({"separate off", 4, "0", 0, "0"}, [&] { StoreQ7Separate(item, false, ""); });
  // Unchecking acts on an item of the matching kind alone. Without that, storing an unchecked page
  // would wipe a value entered on another page.
  check({"unchecked separate keeps a fixed value", 1, "1,5", 1, "1,5"}, [&] { StoreQ7Separate(item, false, ""); });
  check({"fixed as typed", 0, "0", 1, "1,5"}, [&] { StoreQ7Value(item, kQ7Fixed, true, "1,5"); });
  check({"start page leaves a fixed value", 1, "1,5", 1, "1,5"}, [&] { StoreQ7Value(item, kQ7Start, false, "0"); });
  // Here the kind matches, so the item is cleared and the text passed along is not kept.
  check({"fixed unchecked", 1, "1,5", 0, "0"}, [&] { StoreQ7Value(item, kQ7Fixed, false, "1,5"); });
}

// Kappa takes over the kind of a plain item but leaves a random one random. Unchecking it clears
// the combinations even where the kind stays. Tau has two rows that share one item, told apart by
// the kind, so unchecking one row must not clear what the other stored.
TEST(Q7Covariates, KappaAndTauRows) {
  tCovItem item;
  StoreQ7Kappa(item, true, "1213");
  EXPECT_EQ(item.Kind, kQ7Multivariate);
  EXPECT_EQ(item.Combinations, "1213");
  item.Kind = kQ7Random;
  StoreQ7Kappa(item, true, "12");
  EXPECT_EQ(item.Kind, kQ7Random);  // another kind stays
  StoreQ7Kappa(item, false, "");
  EXPECT_EQ(item.Kind, kQ7Random);
  EXPECT_EQ(item.Combinations, "");

  tCovItem tau;
  StoreQ7Tau(tau, true, true, "23");
  EXPECT_EQ(tau.Kind, kQ7TauOnDensityRow);
  StoreQ7Tau(tau, false, false, "");  // the reciprocity row unchecked: not its kind
  EXPECT_EQ(tau.Kind, kQ7TauOnDensityRow);
  EXPECT_EQ(tau.Combinations, "23");
  StoreQ7Tau(tau, false, true, "12");
  EXPECT_EQ(tau.Kind, kQ7Multivariate);
  StoreQ7Tau(tau, true, false, "");  // the density-named row unchecked: not its kind
  EXPECT_EQ(tau.Kind, kQ7Multivariate);
  StoreQ7Tau(tau, false, false, "");
  EXPECT_EQ(tau.Kind, kQ7Plain);
  EXPECT_EQ(tau.Combinations, "");
}

// The messages of one row are all given, then the check stops. When the first three items are all
// selected, that message stands in for the one on density and kappa: the second case has kind 6 in
// its third item and still gives one message.
TEST(Q7Covariates, CheckSelectionsTellsWhatMayNotGoTogether) {
  struct Case {
    const char* what;
    std::vector<int> selected;
    std::vector<int> kinds;
    std::vector<std::string> messages;
  };
  const std::vector<Case> cases = {
      {"nothing", {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {}},
      {"sender, receiver, density", {1, 1, 1, 0, 0}, {0, 0, 6, 0, 0},
       {"a: sender, receiver and density difference may not be selected together"}},
      {"density and kappa", {1, 0, 1, 0, 0}, {0, 0, 6, 0, 0}, {"a (diff.): density difference and kappa may not be selected together"}},
      {"all three of the row", {0, 0, 1, 1, 1}, {0, 0, 6, 6, 16},
       {"a (diff.): density difference and kappa may not be selected together",
        "a (abs. diff): density abs difference and kappa may not be selected together",
        "a (abs. diff): reciprocity abs. difference and tau may not be selected together"}},
      {"kappa without density", {0, 0, 0, 0, 0}, {0, 0, 6, 6, 6}, {}},
      {"reciprocity and tau on the reciprocity row", {0, 0, 0, 0, 1}, {0, 0, 0, 0, 6},
       {"a (abs. diff): reciprocity abs. difference and tau may not be selected together"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tCovRow row;
    const char* names[5] = {"a", "a", "a (diff.)", "a (abs. diff)", "a (abs. diff)"};
    for (int p = 0; p < 5; ++p) {
      row[p].Name = names[p];
      row[p].Selected = c.selected[p];
      row[p].Kind = c.kinds[p];
    }
    // A second failing row is never reached.
    tCovRow later = row;
    // Same choices as the first row, so going on after a failure would add messages and break the
    // comparison. Where the first row passes, this one is checked and passes too.
    later[0].Name = "b";
    ScriptedPrompt prompt;
    EXPECT_EQ(CheckSelections({row, later}, prompt), c.messages.empty());
    EXPECT_EQ(prompt.warnings, c.messages);
  }
}

// The table as the session file keeps it: choices, kinds, values and pair
// codes come back; positions and names come from the next build.
TEST(Q7Covariates, TableRoundTripThroughTheSessionFile) {
  // Each changed item has a different kind, and some have a kind without being selected, so a
  // field dropped or mixed up on the way shows in the comparison at the end.
  Q7Fixture f;
  BuildCovItems(f.session, true);
  tCovMat& t = f.table();
  t[0][0].Selected = 1;
  t[0][0].Kind = kQ7Start;
  t[0][0].Value = "-2";
  t[1][2].Selected = 1;
  t[1][2].Kind = kQ7RandomSeparate;
  t[1][2].Value = "13";
  t[2][3].Kind = kQ7Multivariate;
  t[2][3].Combinations = "1223";
  t[3][4].Kind = kQ7TauOnDensityRow;
  t[3][4].Combinations = "13";
  t[4][2].Kind = kQ7Separate;
  t[4][2].Value = "3";
  f.session.step4.Apply();
  const tCovMat written = f.session.step4.Applied.Q7Covariates;

  const std::string file = (f.temp_dir.path() / "q7.sns").string();
  malvexa::testing::WriteWholeFile(file, "[Malvexa 1.7]\r\n");
  f.session.step4.WriteSection(file);

  Q7Fixture g;
  // ReadSection is called directly here, so the version is set by hand to the header line written
  // above.
  g.session.SessionVersion = "[Malvexa 1.7]";
  g.session.step4.ReadSection(file);
  EXPECT_EQ(g.session.step4.Applied.Q7Groups[0].CovariateRows, 7);
  ASSERT_EQ(g.table().size(), 7u);
  EXPECT_EQ(g.table()[0][0].Name, "");
  // No reset: this fills in positions and names and keeps what was read. The second fixture has
  // the same data, so the whole table can then be compared, names included.
  BuildCovItems(g.session, false);
  EXPECT_EQ(g.table(), written);
}

}  // namespace
}  // namespace malvexa::shell
