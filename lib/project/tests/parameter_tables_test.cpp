/*
 * Checks how a project's parameters are numbered, read out and put back. ForEachParameter gives
 * the order, GetParameterValues and SetParameterValues move values between the specification and a
 * vector in that order, and MakeParameterTables numbers the random effects along it. The tests
 * switch on a few effects and compare with orders and values worked out by hand. A parameter
 * number counts the effects in use from 1, while an effect's position stays the same whatever else
 * is included.
 */
#include "lib/project/parameter_tables.h"

#include <gtest/gtest.h>

#include <vector>

namespace malvexa {
namespace {

// Three waves and one behaviour variable (so one actor variable): network rate
// effects at 1..8 (periods 1 and 2 first), behaviour rate effects at 9..14,
// network objective effects 1..26, behaviour objective 27..38, network
// endowments 1..4, behaviour endowments 5..12.
ModelSpecification ThreeWaveProject() {
  ModelSpecification spec;
  InitialiseSpecification(spec);
  spec.NumberOfWaves = 3;
  spec.NumberOfActors = 10;
  spec.ChangingVariables = 1;
  spec.BehaviorVariables = 1;
  return spec;
}

std::vector<std::pair<EffectFunction, int>> Walk(const ModelSpecification& spec) {
  std::vector<std::pair<EffectFunction, int>> order;
  ForEachParameter(spec, [&](int p, const ParameterRef& ref) {
    // The pair is appended after this check, so the size is the number of parameters visited
    // before this one; the numbers must run 1, 2, 3 without a gap.
    EXPECT_EQ(p, static_cast<int>(order.size()) + 1);
    order.emplace_back(ref.function, ref.position);
  });
  return order;
}

TEST(ParameterOrder, RatesThenObjectiveThenEndowment) {
  ModelSpecification spec = ThreeWaveProject();
  spec.Cconditional = false;
  for (int k : {1, 2, 4, 7, 8, 10}) spec.RateIncluded[k] = true;
  for (int k : {2, 18}) spec.ObjectiveIncluded[k] = true;
  for (int k : {1, 5}) spec.EndowmentIncluded[k] = true;
  using F = EffectFunction;
  const std::vector<std::pair<F, int>> expected = {
      {F::kRate, 1},      {F::kRate, 2},       {F::kRate, 4},      {F::kRate, 7},     {F::kRate, 8},
      {F::kRate, 10},     {F::kObjective, 2},  {F::kObjective, 18}, {F::kEndowment, 1}, {F::kEndowment, 5}};
  EXPECT_EQ(Walk(spec), expected);
  TPVector v;
  // The call also sets FirstBehaviorParameter. Behaviour rates begin at position 9, so rate 10,
  // sixth in the list above, is the first parameter of the behaviour variable.
  GetParameterValues(spec, v);
  EXPECT_EQ(spec.FirstBehaviorParameter, 6);
}

TEST(ParameterOrder, ConditionalEstimationSkipsThePeriodRates) {
  ModelSpecification spec = ThreeWaveProject();
  spec.Cconditional = true;
  spec.ConditioningNetworkVariable = 1;
  // Network period rates 1 and 2 and behaviour rate 9 are all included, so that each conditioning
  // choice below drops its own group and brings the other back.
  for (int k : {1, 2, 3, 7, 8, 9}) spec.RateIncluded[k] = true;
  spec.ObjectiveIncluded[1] = true;
  using F = EffectFunction;
  EXPECT_EQ(Walk(spec), (std::vector<std::pair<F, int>>{{F::kRate, 3}, {F::kRate, 7}, {F::kRate, 8},
                                                         {F::kRate, 9}, {F::kObjective, 1}}));
  // Conditioning on the behaviour variable skips its period rates instead.
  spec.ConditioningNetworkVariable = 0;
  spec.ConditioningActionVariable = 1;
  EXPECT_EQ(Walk(spec), (std::vector<std::pair<F, int>>{{F::kRate, 1}, {F::kRate, 2}, {F::kRate, 3},
                                                         {F::kRate, 7}, {F::kRate, 8}, {F::kObjective, 1}}));
}

TEST(ParameterValues, RoundTripLeavesEveryStartingValueUnchanged) {
  ModelSpecification spec = ThreeWaveProject();
  for (int k = 1; k <= 11; ++k) {
    spec.RateIncluded[k] = k % 2 == 1;
    spec.RateValues[k] = 0.5 * k;
  }
  for (int k = 1; k <= 27; ++k) {
    spec.ObjectiveIncluded[k] = k % 3 == 0;
    spec.ObjectiveValues[k] = -1.0 * k;
  }
  for (int k = 1; k <= 9; ++k) {
    spec.EndowmentIncluded[k] = k == 4;
    spec.EndowmentValues[k] = 100.0 + k;
  }
  const ModelSpecification before = spec;
  TPVector v;
  GetParameterValues(spec, v);
  // Rates 3, 5, 7 (periods 1 and 2 skipped), 9, 11; objectives 3..27 by 3; endowment 4.
  const double expected_head[] = {1.5, 2.5, 3.5, 4.5, 5.5, -3, -6};
  for (int p = 1; p <= 7; ++p) EXPECT_DOUBLE_EQ(v[p], expected_head[p - 1]) << p;
  // Five rates, nine objective effects and one endowment effect make 15 parameters. The last is
  // endowment 4 with 100 + 4, and entry 16, past the end, is 0.
  EXPECT_DOUBLE_EQ(v[15], 104);
  EXPECT_EQ(v[16], 0);
  // Starts as true, so that the check below shows that the call itself clears it.
  bool error = true;
  TextFile out, log;
  SetParameterValues(spec, v, error, out, log);
  EXPECT_FALSE(error);
  EXPECT_EQ(spec.RateValues, before.RateValues);
  EXPECT_EQ(spec.ObjectiveValues, before.ObjectiveValues);
  EXPECT_EQ(spec.EndowmentValues, before.EndowmentValues);
  // New values land where they were taken from.
  for (int p = 1; p <= 15; ++p) v[p] = 1000 + p;
  SetParameterValues(spec, v, error, out, log);
  // Parameter 1 is rate 3, parameter 14 is objective 27 (5 rates + 9 objectives) and parameter 15
  // is endowment 4. Rate 1 is included but skipped by the conditioning, so no entry of the vector
  // reaches it.
  EXPECT_EQ(spec.RateValues[3], 1001);
  EXPECT_EQ(spec.RateValues[1], 0.5);
  EXPECT_EQ(spec.ObjectiveValues[27], 1014);
  EXPECT_EQ(spec.EndowmentValues[4], 1015);
}

TEST(ParameterValues, OneObservationHasOnlyObjectiveParameters) {
  ModelSpecification spec;
  InitialiseSpecification(spec);
  spec.NumberOfWaves = 1;
  // A mark that must survive: with a single wave the call leaves this field alone, and the rate
  // and endowment effect switched on below are passed over.
  spec.FirstBehaviorParameter = 42;
  spec.RateIncluded[1] = true;
  spec.EndowmentIncluded[1] = true;
  spec.ObjectiveIncluded[2] = true;
  spec.ObjectiveValues[2] = 0.75;
  TPVector v;
  GetParameterValues(spec, v);
  EXPECT_EQ(v[1], 0.75);
  EXPECT_EQ(v[2], 0);
  EXPECT_EQ(spec.FirstBehaviorParameter, 42);
}

TEST(ParameterTables, RandomEffectsAreNumberedInParameterOrder) {
  ModelSpecification spec = ThreeWaveProject();
  spec.Cconditional = false;
  spec.RateIncluded[1] = true;
  spec.RateFixed[1] = true;
  for (int k : {2, 5, 9}) spec.ObjectiveIncluded[k] = true;
  spec.ObjectiveRandom[2] = true;
  spec.ObjectiveRandom[9] = true;
  spec.ObjectiveTested[5] = true;
  // Objective 9 is fixed as well as random and still receives number 2 below; being fixed does not
  // take an effect out of the numbering.
  spec.ObjectiveFixed[9] = true;
  spec.EndowmentIncluded[3] = true;
  spec.EndowmentRandom[3] = true;
  spec.EndowmentTested[3] = true;
  resmatrix table;
  ParameterFlags fixed, random, objective_random;
  bool any = false;
  int count = 0;
  MakeParameterTables(spec, table, fixed, random, objective_random, any, count);
  // Parameters: rate 1; objective 2, 5, 9; endowment 3.
  ASSERT_EQ(table.size(), 3u);
  ASSERT_EQ(table[1].size(), 61u);
  // Columns are parameter numbers and a 0 means not random. Row 1 has the objective effects and
  // row 2 the endowments, whose numbers go on from the objective ones: 1, 2, then 3. Column 0
  // matches the included effects of the row, three and one.
  EXPECT_EQ(table[1][2], 1);
  EXPECT_EQ(table[1][3], 0);
  EXPECT_EQ(table[1][4], 2);
  EXPECT_EQ(table[2][5], 3);
  EXPECT_EQ(table[1][0], 3);
  EXPECT_EQ(table[2][0], 1);
  EXPECT_EQ(count, 3);
  EXPECT_TRUE(any);
  EXPECT_TRUE(fixed[1]);
  EXPECT_TRUE(fixed[4]);
  EXPECT_FALSE(fixed[2]);
  EXPECT_TRUE(objective_random[2]);
  EXPECT_FALSE(objective_random[5]);  // endowments are random but not objective random
  EXPECT_TRUE(random[5]);
  // By effect position, for the gains.
  EXPECT_EQ(ProjectGlobals.ObjectiveRandomNumbers[2], 1);
  EXPECT_EQ(ProjectGlobals.ObjectiveRandomNumbers[9], 2);
  EXPECT_EQ(ProjectGlobals.ObjectiveRandomNumbers[5], 0);
  EXPECT_EQ(ProjectGlobals.EndowmentRandomNumbers[3], 3);
  EXPECT_TRUE(ProjectGlobals.ParameterTested[3]);
  EXPECT_TRUE(ProjectGlobals.ParameterTested[5]);
  EXPECT_FALSE(ProjectGlobals.ParameterTested[1]);
  // MakeParameterTables also writes the shared ProjectGlobals; they are emptied so that the next
  // test does not see these numbers.
  ProjectGlobals.reset();
}

TEST(ParameterTables, SelectionFlagsOfTheDefaultList) {
  ModelSpecification spec;
  InitialiseSpecification(spec);
  StatisticSelectionFlags flags;
  // Entry 0 starts as false and the others as true, the opposite of most expected results, so the
  // call must both set and clear flags.
  flags.fill(true);
  flags[0] = false;
  SelectionFlags(spec, flags);
  EXPECT_TRUE(flags[0]);
  EXPECT_TRUE(flags[1]);
  EXPECT_TRUE(flags[2]);
  for (int k = 3; k <= 500; ++k) EXPECT_FALSE(flags[k]) << k;
}

TEST(ParameterOrder, NeverMoreThanSixtyParameters) {
  ModelSpecification spec;
  InitialiseSpecification(spec);
  spec.NumberOfWaves = 1;
  spec.ConstantCovariates = 20;
  for (int k = 1; k <= NetworkObjectiveEffectCount(spec); ++k) spec.ObjectiveIncluded[k] = true;
  // All network objective effects are switched on, yet the count ends at pmax, the bound that
  // vectors indexed by parameter number rely on.
  EXPECT_EQ(ParameterCountOf(spec), pmax);
}

}  // namespace
}  // namespace malvexa
