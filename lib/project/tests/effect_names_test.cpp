/*
 * Checks the functions that give every effect its label and its default statistic number, by
 * running them on small projects and comparing the result with tables written by hand. Project and
 * SetParameters build a specification; Rate, Endowment and Objective each run one function on a
 * Tables object prefilled with stale entries; ExpectTable and ExpectFlags then look at every
 * position. A position counts within one table, whereas statistic numbers run through all three
 * tables, so a new row in one of them can shift numbers in the others. Most expected numbers can
 * be derived from the counts of waves, variables and covariates.
 */
#include "lib/project/effect_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace malvexa {
namespace {

// All labels below are single-byte Windows-1252 text: "\xD7" is the
// multiplication sign. Every expected table is written out by hand.

const std::string kDefault = "  ( not implemented )";
// Differs from the default label only in the blanks inside the brackets. Positions that the rate
// table holds in reserve carry this text, while positions that nothing fills carry the default,
// and the tests keep the two apart.
const std::string kNotImplemented = "  (not implemented)";
const std::string kNotUsed = "(not used for Model Type 2 )";
const std::string kStale = "stale entry";
// No expected number is negative, so an entry that a function failed to write can't pass by
// chance.
constexpr int32_t kStaleNumber = -7;

// Holds the counts that decide the layout of the tables. Tests fill it with designated
// initialisers, which C++ requires in the order of declaration, so moving a member breaks their
// compilation. Changing variables include the behaviour variables: one behaviour variable alone
// needs changing = 1 as well as behavior = 1.
struct Shape {
  int waves = 2;
  int constant = 0;
  int changing = 0;  // behaviour variables first
  int behavior = 0;
  int constant_dyadic = 0;
  int changing_dyadic = 0;
  bool symmetric = false;
  int model_type = 1;
  bool signed_network = false;
};

// Names given here fill the name tables from index 1: constant covariates first, then behaviour
// variables, then other changing ones, and for dyads the constant ones before the changing ones.
// Indices without a given name keep what InitialiseSpecification put there, which is why some
// expected labels read "ind. cov. 20" or "prw. cov. 2".
ModelSpecification Project(const Shape& shape, std::initializer_list<const char*> variables = {},
                           std::initializer_list<const char*> dyads = {}) {
  ModelSpecification spec;
  InitialiseSpecification(spec);
  spec.NumberOfWaves = shape.waves;
  spec.ConstantCovariates = shape.constant;
  spec.ChangingVariables = shape.changing;
  spec.BehaviorVariables = shape.behavior;
  spec.ConstantDyadicCovariates = shape.constant_dyadic;
  spec.ChangingDyadicCovariates = shape.changing_dyadic;
  spec.Symmetric = shape.symmetric;
  spec.ModelType = shape.model_type;
  spec.SignedNetwork = shape.signed_network;
  int k = 1;
  for (const char* name : variables) spec.VariableNames[k++] = name;
  int j = 1;
  for (const char* name : dyads) spec.DyadicNames[j++] = name;
  return spec;
}

// Writes to consecutive positions of the objective table, starting at the given one. Parameters
// are stored in eight bits, so values must lie between -128 and 127.
void SetParameters(ModelSpecification& spec, int first, std::initializer_list<int> values) {
  for (int value : values) spec.ObjectiveParameters[first++] = static_cast<int8_t>(value);
}

// Output tables filled with stale entries first, so that every entry a call
// leaves alone shows.
struct Tables {
  Tables() {
    labels.fill(kStale);
    numbers.fill(kStaleNumber);
    // Set to true because false is the usual result: a function that never cleared the flags would
    // be caught. Only ObjectiveEffectNames receives them, so they stay true in the other two
    // tables.
    flags.fill(true);
  }
  EffectNameTable labels;
  DefaultStatisticTable numbers;
  VertexUnidentifiedFlags flags;
};

Tables Rate(const ModelSpecification& spec) {
  Tables t;
  RateEffectNames(spec, t.labels, t.numbers);
  return t;
}

Tables Endowment(const ModelSpecification& spec) {
  Tables t;
  EndowmentEffectNames(spec, t.labels, t.numbers);
  return t;
}

Tables Objective(const ModelSpecification& spec) {
  Tables t;
  ObjectiveEffectNames(spec, t.labels, t.numbers, t.flags);
  return t;
}

// One expected entry. The position is the index in the table and the number is the statistic the
// effect uses by default; the two are seldom equal.
struct Row {
  int position;
  std::string label;
  int32_t number;
};

// The listed positions hold exactly their rows; every other position of
// 1..500 holds the default label and number 0; entry 0 is left alone.
void ExpectTable(const Tables& t, const std::vector<Row>& rows) {
  std::map<int, const Row*> expected;
  // The map points into the rows passed in, which outlive it. A position listed twice is an error
  // in the expected table and ends this helper, though not the test that called it.
  for (const Row& row : rows) ASSERT_TRUE(expected.emplace(row.position, &row).second) << row.position;
  EXPECT_EQ(t.labels[0], kStale);
  EXPECT_EQ(t.numbers[0], kStaleNumber);
  // Going through all positions, not just the listed ones, also catches a row too many or a number
  // left over after the last row.
  for (int i = 1; i <= ccmax; ++i) {
    const auto it = expected.find(i);
    EXPECT_EQ(t.labels[i], it == expected.end() ? kDefault : it->second->label) << "position " << i;
    EXPECT_EQ(t.numbers[i], it == expected.end() ? 0 : it->second->number) << "position " << i;
    EXPECT_LE(t.labels[i].size(), 60u) << "position " << i;
  }
}

// Flags: exactly the listed positions; entry 0 left alone.
void ExpectFlags(const Tables& t, std::initializer_list<int> flagged) {
  // Starts with no flag at all, so an empty list means that every position from 1 on must be
  // cleared.
  std::vector<bool> expected(ccmax + 1, false);
  for (int i : flagged) expected[i] = true;
  EXPECT_TRUE(t.flags[0]);
  for (int i = 1; i <= ccmax; ++i) EXPECT_EQ(t.flags[i], expected[i]) << "position " << i;
}

// Derives an expected table from another by replacing rows with the same position and appending
// new ones. The rows are taken by value, so the shared golden tables stay untouched.
std::vector<Row> With(std::vector<Row> rows, const std::vector<Row>& changes) {
  for (const Row& change : changes) {
    bool replaced = false;
    for (Row& row : rows) {
      if (row.position == change.position) {
        row = change;
        replaced = true;
      }
    }
    if (!replaced) rows.push_back(change);
  }
  return rows;
}

// Compares the library's constant with text typed out here, because the other tests use the local
// copy and couldn't notice that both had drifted apart.
TEST(EffectNamesTest, DefaultLabelText) {
  EXPECT_EQ(std::string(DefaultEffectLabel), kDefault);
  EXPECT_EQ(kDefault.size(), 21u);
}

// ------------------------------------------------------------------ worked example: M = 2, age and drink

ModelSpecification WorkedExample() {
  ModelSpecification spec = Project({.waves = 2, .constant = 1, .changing = 1, .behavior = 1}, {"age", "drink"});
  // The age group has positions 17 to 26 and these are the parameters of its first eight. The next
  // line does the same for drink from 27. They differ only in the eighth, so position 24 names age
  // and position 34 names drink.
  SetParameters(spec, 17, {1, 2, 1, 2, 1, 2, 1, 1});
  SetParameters(spec, 27, {1, 2, 1, 2, 1, 2, 1, 2});
  // Positions 43 and 44 are offsets 7 and 8 of the behaviour group, which starts at 37. Both name
  // variable 1, age.
  SetParameters(spec, 43, {1, 1});
  return spec;
}

TEST(EffectNamesTest, WorkedExampleRateTable) {
  // The network part has one period, four degree effects, one row for each of the two variables
  // and two reserved rows, together 9. The behaviour part follows from position 10. Numbers jump
  // from 49 to 83 because the statistics of the behaviour objective and endowment effects, 50 to
  // 82, lie in between.
  ExpectTable(Rate(WorkedExample()), {
                                         {1, "basic network rate parameter", 1},
                                         {2, "outdegree effect on network rate", 43},
                                         {3, "transitive triplets effect on network rate", 44},
                                         {4, "reciprocity effect on network rate", 45},
                                         {5, "effect 1/outdegree on network rate", 46},
                                         {6, "effect age on rate", 47},
                                         {7, "effect drink on rate", 48},
                                         {8, kNotImplemented, 0},
                                         {9, kNotImplemented, 0},
                                         {10, "rate drink period 1", 49},
                                         {11, "outdegree effect on rate drink", 83},
                                         {12, "indegree effect on rate drink", 84},
                                         {13, "reciprocity effect on rate drink", 85},
                                         {14, "effect age on rate drink", 86},
                                         {15, "effect drink on rate drink", 87},
                                     });
}

TEST(EffectNamesTest, WorkedExampleEndowmentTable) {
  // Three fixed rows and one for each variable make up the network part. Then drink has five rows
  // for an increase and the same five for a decrease: tendency, similarity, indegree, outdegree
  // and one for each other actor variable. Numbers 38 to 42 lie just before those of the network
  // rate effects, and 73 to 82 just before those of the behaviour rate effects.
  ExpectTable(Endowment(WorkedExample()), {
                                              {1, "breaking tie", 38},
                                              {2, "breaking reciprocated tie", 39},
                                              {3, "starting tie \xD7 distance-2", 40},
                                              {4, "similarity age \xD7 breaking tie", 41},
                                              {5, "similarity drink \xD7 breaking tie", 42},
                                              {6, "inc.beh. drink", 73},
                                              {7, "inc.beh. drink \xD7 similarity", 74},
                                              {8, "inc.beh. drink \xD7 indegree eff.", 75},
                                              {9, "inc.beh. drink \xD7 outdegree eff.", 76},
                                              {10, "inc.beh. drink: effect from age", 77},
                                              {11, "dec.beh. drink", 78},
                                              {12, "dec.beh. drink \xD7 similarity", 79},
                                              {13, "dec.beh. drink \xD7 indegree eff.", 80},
                                              {14, "dec.beh. drink \xD7 outdegree eff.", 81},
                                              {15, "dec.beh. drink: effect from age", 82},
                                          });
}

TEST(EffectNamesTest, WorkedExampleObjectiveTable) {
  const Tables t = Objective(WorkedExample());
  // Sixteen structural rows come first, then ten for each variable, then the behaviour group. A
  // row in the structural or age part normally has number position + M - 1, so position 17 has 18.
  // The drink group doesn't follow this: as a behaviour variable it takes 62 to 71, after the
  // twelve behaviour statistics 50 to 61. Its effect from age comes last with 72. Position 14
  // shares number 6 with position 5.
  ExpectTable(t, {
                     {1, "outdegree (density)", 2},
                     {2, "reciprocity", 3},
                     {3, "transitive triplets", 4},
                     {4, "balance", 5},
                     {5, "number of actors at distance 2", 6},
                     {6, "popularity of alter", 7},
                     {7, "activity of alter", 8},
                     {8, "outdegree up to 0", 9},
                     {9, "square root outdegree - 0*o.d.", 10},
                     {10, "squared (outdegree - 0)", 11},
                     {11, "sum 1/(outdegrees + 0)", 12},
                     {12, "sum 1/(o.deg. + 0)(o.deg. + 1)", 13},
                     {13, "3-cycles", 14},
                     {14, "directed betweenness", 6},
                     {15, "reciprocal betweenness", 16},
                     {16, "Burt-constraint", 17},
                     {17, "age similarity (centered)", 18},
                     {18, "age similarity \xD7 reciprocity", 19},
                     {19, "age sim \xD7 age alter", 20},
                     {20, "age sim \xD7 drink alter", 21},
                     {21, "age ego", 22},
                     {22, "age ego \xD7 reciprocity", 23},
                     {23, "age ego \xD7 age alter", 24},
                     {24, "age ego \xD7 age alter", 25},
                     {25, "age alter", 26},
                     {26, "between age-dissimilars", 27},
                     {27, "drink similarity (centered)", 62},
                     {28, "drink similarity \xD7 reciprocity", 63},
                     {29, "drink sim \xD7 age alter", 64},
                     {30, "drink sim \xD7 drink alter", 65},
                     {31, "drink ego", 66},
                     {32, "drink ego \xD7 reciprocity", 67},
                     {33, "drink ego \xD7 age alter", 68},
                     {34, "drink ego \xD7 drink alter", 69},
                     {35, "drink alter", 70},
                     {36, "between drink-dissimilars", 71},
                     {37, "behavior drink tendency", 50},
                     {38, "behavior drink similarity", 51},
                     {39, "behavior drink indegree ", 52},
                     {40, "behavior drink outdegree ", 53},
                     {41, "behavior drink average alters", 54},
                     {42, "behavior drink similarity \xD7 reciprocity ", 55},
                     {43, "behavior drink similarity \xD7 age", 56},
                     {44, "behavior drink neighb.variance on age", 57},
                     {45, "behavior drink dir.betweenness", 58},
                     {46, "behavior drink identity", 59},
                     {47, "behavior drink local density", 60},
                     {48, "behavior drink: effect from drink", 61},
                     {49, "behavior drink: effect from age", 72},
                 });
  // No position is flagged when there is more than one observation; compare the tests with a
  // single wave.
  ExpectFlags(t, {});
}

TEST(EffectNamesTest, MultiplicationSignIsOneByte) {
  const Tables t = Endowment(WorkedExample());
  // "starting tie " has 13 characters, the sign is one byte at index 13 and " distance-2" adds 11,
  // which makes 25. In UTF-8 the sign would take two bytes, giving 26 and moving the rest. The
  // assertion is fatal because the next lines index into the label.
  ASSERT_EQ(t.labels[3].size(), 25u);
  EXPECT_EQ(static_cast<unsigned char>(t.labels[3][13]), 0xD7);
  EXPECT_EQ(t.labels[3].substr(0, 13), "starting tie ");
  EXPECT_EQ(t.labels[3].substr(14), " distance-2");
}

// ------------------------------------------------------------------ three waves, a dyadic covariate

// M = 3, age constant, drink the behaviour variable, kin a constant dyadic
// covariate: R_N = 10, R_B = 7, N_O = 40, O_B = 13, E_N = 6, E_B = 10, S_N = 54.
ModelSpecification ThreeWaves(bool symmetric = false, int model_type = 1) {
  // The counts in the comment above follow from M = 3 and two variables. R_N is 2 periods + 4
  // degree effects + 2 x 2 variable rows = 10, and R_B is 2 + 3 + 2 = 7. N_O is 16 + 4 for kin + 2
  // x 10 = 40, and O_B is 12 + 1 = 13. E_N is 3 + 1 + 2 = 6 and E_B is 2 x (4 + 1) = 10. S_N, the
  // last network statistic, is 2 + 40 + 6 + 6 = 54.
  ModelSpecification spec = Project({.waves = 3,
                                     .constant = 1,
                                     .changing = 1,
                                     .behavior = 1,
                                     .constant_dyadic = 1,
                                     .symmetric = symmetric,
                                     .model_type = model_type},
                                    {"age", "drink"}, {"kin"});
  SetParameters(spec, 8, {3, 2, 1, 1, 0});
  // Chosen to reach many label forms at positions 21 to 28. In the third, fourth, seventh and
  // eighth slot a parameter counts through the actor variables and then the dyadic covariates.
  // With two variables, 2 means drink, 3 means kin and 4 the second dyadic name. This project
  // doesn't have a second one, so the label shows the initial name "prw. cov. 2".
  SetParameters(spec, 21, {0, 6, 2, 3, 3, 16, 0, 4});
  // The values -1 and -5 at positions 32 and 33 lead to the same label, since in the slots
  // concerned here a negative parameter stands for the product with reciprocity and time.
  SetParameters(spec, 31, {1, -1, -5, 1, 1, 2, 1, 3});
  SetParameters(spec, 47, {1, 2});
  return spec;
}

// Numbers 1 and 2 belong to the two periods of the network rate, 49 to 54 close the network
// statistics, 55 and 56 are the periods of drink and 90 to 94 come at the very end. With more than
// two waves the first rows name their period instead of reading "basic network rate parameter".
const std::vector<Row> kThreeWavesRate = {
    {1, "constant network rate (period 1)", 1},
    {2, "constant network rate (period 2)", 2},
    {3, "outdegree effect on network rate", 49},
    {4, "transitive triplets effect on network rate", 50},
    {5, "reciprocity effect on network rate", 51},
    {6, "effect 1/outdegree on network rate", 52},
    {7, "effect age on rate", 53},
    {8, "effect drink on rate", 54},
    {9, kNotImplemented, 0},
    {10, kNotImplemented, 0},
    {11, "rate drink period 1", 55},
    {12, "rate drink period 2", 56},
    {13, "outdegree effect on rate drink", 90},
    {14, "indegree effect on rate drink", 91},
    {15, "reciprocity effect on rate drink", 92},
    {16, "effect age on rate drink", 93},
    {17, "effect drink on rate drink", 94},
};

// Kin has a row of its own between the fixed rows and the variables, which moves all later
// positions up by one against the project without it. Numbers 43 to 48 follow the 2 + 40 = 42
// statistics before them.
const std::vector<Row> kThreeWavesEndowment = {
    {1, "breaking tie", 43},
    {2, "breaking reciprocated tie", 44},
    {3, "starting tie \xD7 distance-2", 45},
    {4, "kin \xD7 breaking tie", 46},
    {5, "similarity age \xD7 breaking tie", 47},
    {6, "similarity drink \xD7 breaking tie", 48},
    {7, "inc.beh. drink", 80},
    {8, "inc.beh. drink \xD7 similarity", 81},
    {9, "inc.beh. drink \xD7 indegree eff.", 82},
    {10, "inc.beh. drink \xD7 outdegree eff.", 83},
    {11, "inc.beh. drink: effect from age", 84},
    {12, "dec.beh. drink", 85},
    {13, "dec.beh. drink \xD7 similarity", 86},
    {14, "dec.beh. drink \xD7 indegree eff.", 87},
    {15, "dec.beh. drink \xD7 outdegree eff.", 88},
    {16, "dec.beh. drink: effect from age", 89},
};

// The four kin rows stand between the structural rows and the age group, so the groups start at 21
// and 31 and the behaviour rows at 41. Up to position 30 the number is the position plus 2, except
// at position 14, which shares number 7 with position 5. The drink group has 69 to 78, the
// behaviour rows 57 to 68, and the effect from age 79.
const std::vector<Row> kThreeWavesObjective = {
    {1, "outdegree (density)", 3},
    {2, "reciprocity", 4},
    {3, "transitive triplets", 5},
    {4, "balance", 6},
    {5, "number of actors at distance 2", 7},
    {6, "popularity of alter", 8},
    {7, "activity of alter", 9},
    {8, "outdegree up to 3", 10},
    {9, "square root outdegree - 2*o.d.", 11},
    {10, "squared (outdegree - 1)", 12},
    {11, "sum 1/(outdegrees + 1)", 13},
    {12, "sum 1/(o.deg. + 0)(o.deg. + 1)", 14},
    {13, "3-cycles", 15},
    {14, "directed betweenness", 7},
    {15, "reciprocal betweenness", 17},
    {16, "Burt-constraint", 18},
    {17, "kin (centered)", 19},
    {18, "kin (centrd) \xD7 reciprocity", 20},
    {19, "inherit-ties-via kin", 21},
    {20, "shift-ties-with kin", 22},
    {21, "age similarity \xD7 TIME", 23},
    {22, "age similarity \xD7 pop. alter", 24},
    {23, "age sim \xD7 drink alter", 25},
    {24, "age sim \xD7 kin", 26},
    {25, "age ego \xD7 trans.trip.", 27},
    {26, "age ego \xD7 peripheral", 28},
    {27, "age ego", 29},
    {28, "age ego \xD7 prw. cov. 2", 30},
    {29, "age alter", 31},
    {30, "between age-dissimilars", 32},
    {31, "drink similarity (centered)", 69},
    {32, "drink sim \xD7 rec \xD7 TIME", 70},
    {33, "drink sim \xD7 rec \xD7 TIME", 71},
    {34, "drink sim \xD7 age alter", 72},
    {35, "drink ego", 73},
    {36, "drink ego \xD7 reciprocity", 74},
    {37, "drink ego \xD7 age alter", 75},
    {38, "drink ego \xD7 kin", 76},
    {39, "drink alter", 77},
    {40, "between drink-dissimilars", 78},
    {41, "behavior drink tendency", 57},
    {42, "behavior drink similarity", 58},
    {43, "behavior drink indegree ", 59},
    {44, "behavior drink outdegree ", 60},
    {45, "behavior drink average alters", 61},
    {46, "behavior drink similarity \xD7 reciprocity ", 62},
    {47, "behavior drink similarity \xD7 age", 63},
    {48, "behavior drink neighb.variance on drink", 64},
    {49, "behavior drink dir.betweenness", 65},
    {50, "behavior drink identity", 66},
    {51, "behavior drink local density", 67},
    {52, "behavior drink: effect from drink", 68},
    {53, "behavior drink: effect from age", 79},
};

TEST(EffectNamesTest, ThreeWavesGoldenTables) {
  const ModelSpecification spec = ThreeWaves();
  ExpectTable(Rate(spec), kThreeWavesRate);
  ExpectTable(Endowment(spec), kThreeWavesEndowment);
  const Tables objective = Objective(spec);
  ExpectTable(objective, kThreeWavesObjective);
  ExpectFlags(objective, {});
}

// The symmetric rows: rate K = 30, Q = 89; endowment L = 27.
const std::vector<Row> kSymmetricRateChanges = {
    {3, "degree effect on rate   ", 49},
    {4, kDefault, 50},
    {5, kDefault, 51},
    {6, "effect 1/degree on rate   ", 52},
    {13, "degree effect on rate drink", 90},
    {14, kDefault, 91},
    {15, kDefault, 92},
};

// Effects that need a direction fall back to the default label, yet each keeps its number:
// position 2 loses "reciprocity" but still has 4. Position 36 is the product of drink ego and
// reciprocity, lost for the same reason. The other rows only change their wording from outdegree
// to degree.
const std::vector<Row> kSymmetricObjectiveChanges = {
    {1, "degree (density)", 3},
    {2, kDefault, 4},
    {3, "transitive triads", 5},
    {6, "degree of alter", 8},
    {7, kDefault, 9},
    {8, "degree up to 3", 10},
    {9, "square root degree - 2*degree ", 11},
    {10, "squared (degree - 1)", 12},
    {11, "sum 1/(degrees + 1)", 13},
    {12, "sum 1/(degree + 0)(degree + 1)", 14},
    {13, kDefault, 15},
    {14, "betweenness", 7},
    {15, kDefault, 17},
    {18, kDefault, 20},
    {22, "age similarity \xD7 deg. alter", 24},
    {36, kDefault, 74},
};

TEST(EffectNamesTest, SymmetricNetworkKeepsDefaultsWithTheirNumbers) {
  const ModelSpecification spec = ThreeWaves(/*symmetric=*/true);
  ExpectTable(Rate(spec), With(kThreeWavesRate, kSymmetricRateChanges));
  // Of the endowment rows only the one on reciprocated ties depends on direction. Its number 44
  // stays, so the rows after it don't shift.
  ExpectTable(Endowment(spec), With(kThreeWavesEndowment, {{2, kDefault, 44}}));
  ExpectTable(Objective(spec), With(kThreeWavesObjective, kSymmetricObjectiveChanges));
}

TEST(EffectNamesTest, SymmetricTakesPrecedenceOverModelType) {
  // With a directed network, types -1, 2 and 3 would each give other rate rows, and type 2 other
  // objective rows as well. Here the tables must equal those of the symmetric network with type 1.
  for (int model_type : {-1, 2, 3}) {
    SCOPED_TRACE(model_type);
    const ModelSpecification spec = ThreeWaves(/*symmetric=*/true, model_type);
    ExpectTable(Rate(spec), With(kThreeWavesRate, kSymmetricRateChanges));
    ExpectTable(Objective(spec), With(kThreeWavesObjective, kSymmetricObjectiveChanges));
  }
}

// Holds only the rows that differ from the three-wave rate table; an empty list means that the
// type gives exactly that table.
struct ModelTypeCase {
  int model_type;
  std::vector<Row> rate_changes;
};

// The network rate rows of each model type of a directed network; the
// behaviour rows stay as they are. K = 30, G = 20.
TEST(EffectNamesTest, NetworkRateRowsFollowTheModelType) {
  const std::string blanks3(3, ' ');
  // Type 2 lets the rows marked (xi) borrow statistics from the objective table. Numbers 3, 11 and
  // 12 are those of its positions 1, 9 and 10, which that table marks as not used for this type,
  // and 25 is that of position 23. The rows marked (nu) keep the rate statistics 52 to 54. Type -1
  // has a run of its own, 33 to 38. Types 3 and 0 have no network rate effects, so their rows
  // carry number 0, not a kept number as in the symmetric case.
  const std::vector<ModelTypeCase> cases = {
      {1, {}},
      {2,
       {{3, "outdegree effect" + std::string(12, ' ') + "(xi)", 3},
        {4, "logarithmic outdegree effect (xi)", 11},
        {5, "factorial outdegree effect" + blanks3 + "(xi)", 12},
        {6, "effect 1/outdegree on rate" + blanks3 + "(nu)", 52},
        {7, "effect age on o.d. (xi)", 25},
        {8, "effect drink on o.d. (xi)", 35},
        {9, "effect age on rate (nu)", 53},
        {10, "effect drink on rate (nu)", 54}}},
      {-1,
       {{3, "outdegree effect on network rate", 33},
        {4, "indegree effect on network rate", 34},
        {5, "recipr. degree effect on network rate", 35},
        {6, "effect 1/(outdegree+1) on network rate", 36},
        {7, "effect age on network rate", 37},
        {8, "effect drink on network rate", 38},
        {9, kDefault, 0},
        {10, kDefault, 0}}},
      {3,
       {{3, kDefault, 0},
        {4, kDefault, 0},
        {5, kDefault, 0},
        {6, kDefault, 0},
        {7, kDefault, 0},
        {8, kDefault, 0},
        {9, kDefault, 0},
        {10, kDefault, 0}}},
      {0,
       {{3, kDefault, 0},
        {4, kDefault, 0},
        {5, kDefault, 0},
        {6, kDefault, 0},
        {7, kDefault, 0},
        {8, kDefault, 0},
        {9, kDefault, 0},
        {10, kDefault, 0}}},
  };
  for (const ModelTypeCase& c : cases) {
    SCOPED_TRACE(c.model_type);
    ExpectTable(Rate(ThreeWaves(false, c.model_type)), With(kThreeWavesRate, c.rate_changes));
  }
  // The symmetric rate labels carry their three trailing blanks.
  EXPECT_EQ(kSymmetricRateChanges[0].label, "degree effect on rate" + blanks3);
  // Trailing blanks are easy to lose when the expected table is edited, so the two labels are
  // checked against an explicit blank string.
  EXPECT_EQ(kSymmetricRateChanges[3].label, "effect 1/degree on rate" + blanks3);
}

TEST(EffectNamesTest, ModelTypeTwoMarksUnusedObjectiveEffects) {
  // The 3-cycles effect moves from position 13 to 8 and takes its number 15 along, while position
  // 13 itself becomes unused. Unused rows get number 0, unlike the rows a symmetric network drops,
  // which keep theirs.
  ExpectTable(Objective(ThreeWaves(false, 2)), With(kThreeWavesObjective, {
                                                                              {1, kNotUsed, 0},
                                                                              {8, "3-cycles", 15},
                                                                              {9, kNotUsed, 0},
                                                                              {10, kNotUsed, 0},
                                                                              {11, kNotUsed, 0},
                                                                              {12, kNotUsed, 0},
                                                                              {13, kNotUsed, 0},
                                                                              {27, kNotUsed, 0},
                                                                              {31, kNotUsed, 0},
                                                                              {34, kNotUsed, 0},
                                                                              {35, kNotUsed, 0},
                                                                          }));
  // Other model types change nothing in the objective table.
  ExpectTable(Objective(ThreeWaves(false, 3)), kThreeWavesObjective);
  ExpectTable(Objective(ThreeWaves(false, -1)), kThreeWavesObjective);
}

// Each covariate's effect on the out-degree takes the statistic of block
// position 3 of that covariate's own group, however many dyadic covariates of
// either kind come before the groups.
TEST(EffectNamesTest, ModelTypeTwoOutDegreeEffectsTakeTheirOwnGroupsStatistic) {
  struct DyadicCase {
    int constant_dyadic;
    int changing_dyadic;
  };
  // The four pairs cover no dyadic covariate, one of either kind and a mixture, so an offset that
  // counts only the constant ones, or none, fails in at least one case.
  for (const DyadicCase& d : std::vector<DyadicCase>{{0, 0}, {1, 0}, {0, 1}, {2, 1}}) {
    SCOPED_TRACE(std::to_string(d.constant_dyadic) + " constant, " + std::to_string(d.changing_dyadic) +
                 " changing dyadic covariates");
    // There is deliberately no behaviour variable. The group of a behaviour variable has its
    // statistics after the behaviour rows, for example 69 to 78 in the three-wave project, and the
    // check of slot + M - 1 below would not hold for it.
    const Shape shape{.waves = 3, .constant = 2, .changing = 1, .behavior = 0,
                      .constant_dyadic = d.constant_dyadic, .changing_dyadic = d.changing_dyadic,
                      .model_type = 2};
    const ModelSpecification spec = Project(shape, {"age", "group", "drink"});
    const int M = shape.waves;
    const int D = d.constant_dyadic + d.changing_dyadic;
    const Tables rate = Rate(spec);
    const Tables objective = Objective(spec);
    for (int k = 1; k <= 3; ++k) {
      // Sixteen structural rows, four for each dyadic covariate and ten for each earlier variable
      // come before the group. With D = 3 and k = 2 the slot is 16 + 12 + 10 + 3 = 41, and its
      // number 43.
      const int slot = 16 + 4 * D + 10 * (k - 1) + 3;
      // The objective effect at that position counts its statistic from M.
      ASSERT_EQ(objective.numbers[slot], slot + M - 1) << "variable " << k;
      // The effects on the out-degree start after the M - 1 periods and four degree rows, so
      // variable k stands at M + 3 + k: variable 1 at position 7.
      EXPECT_EQ(rate.numbers[M + 3 + k], objective.numbers[slot]) << rate.labels[M + 3 + k];
    }
  }
}

TEST(EffectNamesTest, ChangingDyadicCovariatesEnterOnlyTheNumbersOfTheEndowmentTable) {
  ModelSpecification spec = ThreeWaves();
  // The new covariate comes after kin, so its name has index 2. The endowment table gets no row
  // for it, but its four objective statistics push the numbers there up by 4, for example from 43
  // to 47.
  spec.ChangingDyadicCovariates = 1;
  spec.DyadicNames[2] = "dist";
  // L = 31, S_N = 58, T = 83.
  ExpectTable(Endowment(spec), {
                                   {1, "breaking tie", 47},
                                   {2, "breaking reciprocated tie", 48},
                                   {3, "starting tie \xD7 distance-2", 49},
                                   {4, "kin \xD7 breaking tie", 50},
                                   {5, "similarity age \xD7 breaking tie", 51},
                                   {6, "similarity drink \xD7 breaking tie", 52},
                                   {7, "inc.beh. drink", 84},
                                   {8, "inc.beh. drink \xD7 similarity", 85},
                                   {9, "inc.beh. drink \xD7 indegree eff.", 86},
                                   {10, "inc.beh. drink \xD7 outdegree eff.", 87},
                                   {11, "inc.beh. drink: effect from age", 88},
                                   {12, "dec.beh. drink", 89},
                                   {13, "dec.beh. drink \xD7 similarity", 90},
                                   {14, "dec.beh. drink \xD7 indegree eff.", 91},
                                   {15, "dec.beh. drink \xD7 outdegree eff.", 92},
                                   {16, "dec.beh. drink: effect from age", 93},
                               });
  // In the rate table D2 enters K (K = 34) and S_N.
  const Tables rate = Rate(spec);
  // This is 49 from the table without the changing covariate, plus its four statistics; the next
  // line moves from 55 to 59 in the same way.
  EXPECT_EQ(rate.numbers[3], 53);
  EXPECT_EQ(rate.numbers[11], 59);
  // In the objective table the changing covariate has its own group 21..24,
  // the actor groups move on, and the behaviour variable's numbers take D2 in.
  const Tables objective = Objective(spec);
  EXPECT_EQ(objective.labels[21], "dist (centered)");
  EXPECT_EQ(objective.labels[22], "dist (centrd) \xD7 reciprocity");
  EXPECT_EQ(objective.labels[23], "inherit-ties-via dist");
  EXPECT_EQ(objective.labels[24], "shift-ties-with dist");
  EXPECT_EQ(objective.numbers[24], 26);
  EXPECT_EQ(objective.labels[44], "between drink-dissimilars");
  EXPECT_EQ(objective.numbers[44], 82);  // 2*2 + 35 + 5 + 4 + 24 + 10
  EXPECT_EQ(objective.labels[45], "behavior drink tendency");
  EXPECT_EQ(objective.numbers[45], 61);  // W = 4 + 23 + 5 + 4 + 24 = 60
}

// ------------------------------------------------------------------ small projects

TEST(EffectNamesTest, NetworkOnlyWithOneCovariate) {
  // The smallest project with a covariate: no behaviour part follows in any table. The statistics
  // are 1 for the period, 2 to 27 for the objective, 28 to 31 for the endowment and 32 to 36 for
  // the rate effects, without a gap.
  const ModelSpecification spec = Project({.waves = 2, .constant = 1}, {"age"});
  ExpectTable(Rate(spec), {
                              {1, "basic network rate parameter", 1},
                              {2, "outdegree effect on network rate", 32},
                              {3, "transitive triplets effect on network rate", 33},
                              {4, "reciprocity effect on network rate", 34},
                              {5, "effect 1/outdegree on network rate", 35},
                              {6, "effect age on rate", 36},
                              {7, kNotImplemented, 0},
                          });
  ExpectTable(Endowment(spec), {
                                   {1, "breaking tie", 28},
                                   {2, "breaking reciprocated tie", 29},
                                   {3, "starting tie \xD7 distance-2", 30},
                                   {4, "similarity age \xD7 breaking tie", 31},
                               });
  // All parameters 0.
  ExpectTable(Objective(spec), {
                                   {1, "outdegree (density)", 2},
                                   {2, "reciprocity", 3},
                                   {3, "transitive triplets", 4},
                                   {4, "balance", 5},
                                   {5, "number of actors at distance 2", 6},
                                   {6, "popularity of alter", 7},
                                   {7, "activity of alter", 8},
                                   {8, "outdegree up to 0", 9},
                                   {9, "square root outdegree - 0*o.d.", 10},
                                   {10, "squared (outdegree - 0)", 11},
                                   {11, "sum 1/(outdegrees + 0)", 12},
                                   {12, "sum 1/(o.deg. + 0)(o.deg. + 1)", 13},
                                   {13, "3-cycles", 14},
                                   {14, "directed betweenness", 6},
                                   {15, "reciprocal betweenness", 16},
                                   {16, "Burt-constraint", 17},
                                   {17, "age similarity \xD7 TIME", 18},
                                   {18, "age similarity \xD7 TIME", 19},
                                   {19, "age similarity \xD7 TIME", 20},
                                   {20, "age similarity \xD7 TIME", 21},
                                   {21, kDefault, 22},
                                   {22, kDefault, 23},
                                   {23, "age ego", 24},
                                   {24, "age ego", 25},
                                   {25, "age alter", 26},
                                   {26, "between age-dissimilars", 27},
                               });
}

// One behaviour variable and no other actor variable: no "effect from" rows.
TEST(EffectNamesTest, SingleBehaviorVariable) {
  // The drink group is at positions 17 to 26 but its numbers, 50 to 59, lie behind the behaviour
  // rows at 38 to 49. The endowment statistics still start at 28, as they do for a constant
  // covariate, so 18 to 27 are not used by any row here.
  const ModelSpecification spec = Project({.waves = 2, .changing = 1, .behavior = 1}, {"drink"});
  ExpectTable(Rate(spec), {
                              {1, "basic network rate parameter", 1},
                              {2, "outdegree effect on network rate", 32},
                              {3, "transitive triplets effect on network rate", 33},
                              {4, "reciprocity effect on network rate", 34},
                              {5, "effect 1/outdegree on network rate", 35},
                              {6, "effect drink on rate", 36},
                              {7, kNotImplemented, 0},
                              {8, "rate drink period 1", 37},
                              {9, "outdegree effect on rate drink", 68},
                              {10, "indegree effect on rate drink", 69},
                              {11, "reciprocity effect on rate drink", 70},
                              {12, "effect drink on rate drink", 71},
                          });
  ExpectTable(Endowment(spec), {
                                   {1, "breaking tie", 28},
                                   {2, "breaking reciprocated tie", 29},
                                   {3, "starting tie \xD7 distance-2", 30},
                                   {4, "similarity drink \xD7 breaking tie", 31},
                                   {5, "inc.beh. drink", 60},
                                   {6, "inc.beh. drink \xD7 similarity", 61},
                                   {7, "inc.beh. drink \xD7 indegree eff.", 62},
                                   {8, "inc.beh. drink \xD7 outdegree eff.", 63},
                                   {9, "dec.beh. drink", 64},
                                   {10, "dec.beh. drink \xD7 similarity", 65},
                                   {11, "dec.beh. drink \xD7 indegree eff.", 66},
                                   {12, "dec.beh. drink \xD7 outdegree eff.", 67},
                               });
  // All parameters 0: behaviour offsets 7 and 8 name no variable.
  ExpectTable(Objective(spec), {
                                   {1, "outdegree (density)", 2},
                                   {2, "reciprocity", 3},
                                   {3, "transitive triplets", 4},
                                   {4, "balance", 5},
                                   {5, "number of actors at distance 2", 6},
                                   {6, "popularity of alter", 7},
                                   {7, "activity of alter", 8},
                                   {8, "outdegree up to 0", 9},
                                   {9, "square root outdegree - 0*o.d.", 10},
                                   {10, "squared (outdegree - 0)", 11},
                                   {11, "sum 1/(outdegrees + 0)", 12},
                                   {12, "sum 1/(o.deg. + 0)(o.deg. + 1)", 13},
                                   {13, "3-cycles", 14},
                                   {14, "directed betweenness", 6},
                                   {15, "reciprocal betweenness", 16},
                                   {16, "Burt-constraint", 17},
                                   {17, "drink similarity \xD7 TIME", 50},
                                   {18, "drink similarity \xD7 TIME", 51},
                                   {19, "drink similarity \xD7 TIME", 52},
                                   {20, "drink similarity \xD7 TIME", 53},
                                   {21, kDefault, 54},
                                   {22, kDefault, 55},
                                   {23, "drink ego", 56},
                                   {24, "drink ego", 57},
                                   {25, "drink alter", 58},
                                   {26, "between drink-dissimilars", 59},
                                   {27, "behavior drink tendency", 38},
                                   {28, "behavior drink similarity", 39},
                                   {29, "behavior drink indegree ", 40},
                                   {30, "behavior drink outdegree ", 41},
                                   {31, "behavior drink average alters", 42},
                                   {32, "behavior drink similarity \xD7 reciprocity ", 43},
                                   {33, kDefault, 44},
                                   {34, kDefault, 45},
                                   {35, "behavior drink dir.betweenness", 46},
                                   {36, "behavior drink identity", 47},
                                   {37, "behavior drink local density", 48},
                                   {38, "behavior drink: effect from drink", 49},
                               });
}

// Two behaviour variables: each group skips its own variable in the
// "effect from" rows, and the interaction numbers follow all groups.
TEST(EffectNamesTest, TwoBehaviorVariablesSkipTheirOwnVariable) {
  // The first behaviour variable can't show whether offsets grow properly from one group to the
  // next, so most checks look at smoke, the second. Only chosen positions are compared, together
  // with the first position after the end of each table.
  const ModelSpecification spec =
      Project({.waves = 2, .constant = 1, .changing = 2, .behavior = 2}, {"age", "drink", "smoke"});
  // V = 3: R_N = 11, R_B = 7, N_O = 46, O_B = 14, E_N = 6, E_B = 12, S_N = 60.
  const Tables rate = Rate(spec);
  EXPECT_EQ(rate.labels[19], "rate smoke period 1");
  EXPECT_EQ(rate.numbers[19], 62);
  EXPECT_EQ(rate.labels[20], "outdegree effect on rate smoke");
  // Each behaviour variable has 37 statistics before the rate effects: one period, 12 behaviour
  // rows, 10 in its covariate group, 2 effects from other variables and 12 endowment rows. After
  // 60 + 74 come the 6 rate effects of drink, so smoke starts at 141 and ends at 146.
  EXPECT_EQ(rate.numbers[20], 60 + 2 * (2 + 9 + 14 + 12) + 6 + 1);
  EXPECT_EQ(rate.labels[25], "effect smoke on rate smoke");
  EXPECT_EQ(rate.numbers[25], 146);
  EXPECT_EQ(rate.labels[26], kDefault);

  const Tables endowment = Endowment(spec);
  // T(2) = 60 + 2 * 25 + 12 = 122.
  EXPECT_EQ(endowment.labels[19], "inc.beh. smoke");
  // The network part takes 6 positions and drink 12, so smoke starts at position 19. Its twelve
  // numbers are 123 to 134, six for an increase and six for a decrease.
  EXPECT_EQ(endowment.numbers[19], 123);
  EXPECT_EQ(endowment.labels[23], "inc.beh. smoke: effect from age");
  EXPECT_EQ(endowment.labels[24], "inc.beh. smoke: effect from drink");
  EXPECT_EQ(endowment.labels[25], "dec.beh. smoke");
  EXPECT_EQ(endowment.numbers[25], 129);
  EXPECT_EQ(endowment.labels[29], "dec.beh. smoke: effect from age");
  EXPECT_EQ(endowment.labels[30], "dec.beh. smoke: effect from drink");
  EXPECT_EQ(endowment.numbers[30], 134);
  EXPECT_EQ(endowment.labels[11], "inc.beh. drink: effect from age");
  EXPECT_EQ(endowment.labels[12], "inc.beh. drink: effect from smoke");
  EXPECT_EQ(endowment.labels[31], kDefault);

  const Tables objective = Objective(spec);
  // W = 3 + 23 + 36 = 62.
  EXPECT_EQ(objective.labels[47], "behavior drink tendency");
  EXPECT_EQ(objective.numbers[47], 63);
  EXPECT_EQ(objective.labels[59], "behavior drink: effect from age");
  // The effects from other variables aren't numbered within their group. They come after both
  // groups of 22 statistics, so drink has 107 and 108 and smoke goes on with 109 and 110, although
  // the positions of drink end at 60 and those of smoke at 74.
  EXPECT_EQ(objective.numbers[59], 62 + 44 + 1);
  EXPECT_EQ(objective.labels[60], "behavior drink: effect from smoke");
  EXPECT_EQ(objective.numbers[60], 108);
  EXPECT_EQ(objective.labels[61], "behavior smoke tendency");
  // This is 63 + 22: the twelve behaviour statistics of drink and the ten of its covariate group
  // lie between the two tendencies.
  EXPECT_EQ(objective.numbers[61], 85);
  EXPECT_EQ(objective.labels[72], "behavior smoke: effect from smoke");
  EXPECT_EQ(objective.labels[73], "behavior smoke: effect from age");
  EXPECT_EQ(objective.numbers[73], 109);
  EXPECT_EQ(objective.labels[74], "behavior smoke: effect from drink");
  EXPECT_EQ(objective.numbers[74], 110);
  EXPECT_EQ(objective.labels[75], kDefault);
  // Covariate groups of both behaviour variables carry their group numbers:
  // 1 * 3 + 35 + 36 + 22 (h - 1) + s.
  EXPECT_EQ(objective.numbers[27], 75);
  // Position 37 is the first of the smoke group, so h = 2 and s = 1 give 3 + 35 + 36 + 22 + 1 =
  // 97.
  EXPECT_EQ(objective.numbers[37], 97);
  EXPECT_EQ(objective.numbers[46], 106);
  EXPECT_EQ(objective.numbers[26], 27);  // age: i + M - 1
}

// ------------------------------------------------------------------ one observation

// M = 1, age, kin constant, dist changing (which does not enter).
ModelSpecification OneObservation(bool symmetric = false) {
  ModelSpecification spec = Project(
      {.waves = 1, .constant = 1, .constant_dyadic = 1, .changing_dyadic = 1, .symmetric = symmetric},
      {"age"}, {"kin", "dist"});
  // Positions 12 to 19 receive these values. Positions 14 and 15 have labels without a parameter,
  // so their zeros don't appear.
  SetParameters(spec, 12, {-1, -1, 0, 0, 3, -2, 4, 5});
  return spec;
}

// With M = 1 there are no periods ahead of the effects, so the number equals the position. After
// 19 structural rows come one row for each constant dyadic covariate, three for each actor
// variable and finally the products with reciprocity, again one for each constant dyadic
// covariate: 19 + 1 + 3 + 1 = 24.
const std::vector<Row> kOneObservationDirected = {
    {1, "number of arcs", 1},
    {2, "reciprocity", 2},
    {3, "out-2-stars", 3},
    {4, "in-2-stars", 4},
    {5, "2-paths", 5},
    {6, "transitive triplets", 6},
    {7, "3-cycles", 7},
    {8, "out-3-stars", 8},
    {9, "in-3-stars", 9},
    {10, "out-4-stars", 10},
    {11, "in-4-stars", 11},
    {12, "sum 1/(outdegrees + -1)", 12},
    {13, "sum 1/(o.deg. + -1)(o.deg. + 0)", 13},
    {14, "# ord. pairs direct + ind. connectd", 14},
    {15, "# ordered pairs indirectly connectd", 15},
    {16, "alternating out-k-stars, parameter 3", 16},
    {17, "alternating in-k-stars,  parameter -2", 17},
    {18, "alternating k-triangles, parameter 4", 18},
    {19, "alternating independent 2-paths, par. 5", 19},
    {20, "kin (centered)", 20},
    {21, "age popularity", 21},
    {22, "age activity", 22},
    {23, "age similarity (centered)", 23},
    {24, "kin (centrd) * reciprocity", 24},
};

TEST(EffectNamesTest, OneObservationDirected) {
  const ModelSpecification spec = OneObservation();
  const Tables t = Objective(spec);
  ExpectTable(t, kOneObservationDirected);
  // This is the directed list; in the symmetric test position 2 joins it. Covariate rows are not
  // flagged in either.
  ExpectFlags(t, {1, 3, 4, 5, 8, 9, 10, 11, 12, 13, 16, 17});
  // A single observation has neither a rate nor an endowment table. The empty list still requires
  // the default label and number 0 at all positions, so the functions have to overwrite the stale
  // entries.
  ExpectTable(Rate(spec), {});
  ExpectTable(Endowment(spec), {});
}

TEST(EffectNamesTest, OneObservationSymmetric) {
  const Tables t = Objective(OneObservation(/*symmetric=*/true));
  // Position 2 keeps the label "reciprocity" here, in contrast to the tables for several waves,
  // where a symmetric network drops it. Positions such as 4, 9 and 11 also stay as they are.
  ExpectTable(t, With(kOneObservationDirected, {
                                                   {1, "number of edges", 1},
                                                   {3, "2-stars", 3},
                                                   {6, "transitive triangles", 6},
                                                   {8, "3-stars", 8},
                                                   {10, "4-stars", 10},
                                                   {12, "sum 1/(degrees + -1)", 12},
                                                   {13, "sum 1/(degrees + -1)(degree + 0)", 13},
                                                   {14, "# pairs direct + indir. connected", 14},
                                                   {15, "# pairs indirectly connected", 15},
                                                   {16, "alternating k-stars, parameter 3", 16},
                                                   {17, "alternating k-stars, parameter -2", 17},
                                               }));
  ExpectFlags(t, {1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 16, 17});
}

TEST(EffectNamesTest, OneObservationTakesPrecedenceOverSignedAndModelType) {
  ModelSpecification spec = OneObservation();
  // Sets everything that would select other tables if there were more waves. The single
  // observation must win, and the behaviour variable adds only three ordinary covariate rows,
  // which move the last row from 24 to 27.
  spec.SignedNetwork = true;
  spec.ModelType = 2;
  spec.BehaviorVariables = 1;
  spec.ChangingVariables = 1;
  // The behaviour variable is an actor variable like the others here: V = 2.
  spec.VariableNames[2] = "drink";
  const Tables t = Objective(spec);
  ExpectTable(t, With(kOneObservationDirected, {
                                                   {21, "age popularity", 21},
                                                   {22, "age activity", 22},
                                                   {23, "age similarity (centered)", 23},
                                                   {24, "drink popularity", 24},
                                                   {25, "drink activity", 25},
                                                   {26, "drink similarity (centered)", 26},
                                                   {27, "kin (centrd) * reciprocity", 27},
                                               }));
  ExpectTable(Rate(spec), {});
  ExpectTable(Endowment(spec), {});
}

TEST(EffectNamesTest, ParametersAreWrittenWithTheirSign) {
  ModelSpecification spec = Project({.waves = 1});
  // Uses the limits of the eight-bit type. Position 13 writes the parameter and the parameter plus
  // one, so 127 has to give 128: a sum kept in eight bits would wrap. A parameter streamed as a
  // character instead of a number would show here too.
  SetParameters(spec, 12, {-128, 127, 0, 0, 127, -128, -128, 127});
  const Tables t = Objective(spec);
  EXPECT_EQ(t.labels[12], "sum 1/(outdegrees + -128)");
  EXPECT_EQ(t.labels[13], "sum 1/(o.deg. + 127)(o.deg. + 128)");
  EXPECT_EQ(t.labels[16], "alternating out-k-stars, parameter 127");
  EXPECT_EQ(t.labels[17], "alternating in-k-stars,  parameter -128");
  EXPECT_EQ(t.labels[18], "alternating k-triangles, parameter -128");
  EXPECT_EQ(t.labels[19], "alternating independent 2-paths, par. 127");

  ModelSpecification panel = Project({.waves = 2});
  SetParameters(panel, 8, {-3, -128, 127, -1, 127});
  const Tables p = Objective(panel);
  // Nothing is rewritten for a negative parameter, so a minus sign in the label may be followed by
  // another one, as in "- -128".
  EXPECT_EQ(p.labels[8], "outdegree up to -3");
  EXPECT_EQ(p.labels[9], "square root outdegree - -128*o.d.");
  EXPECT_EQ(p.labels[10], "squared (outdegree - 127)");
  EXPECT_EQ(p.labels[11], "sum 1/(outdegrees + -1)");
  EXPECT_EQ(p.labels[12], "sum 1/(o.deg. + 127)(o.deg. + 128)");
}

// ------------------------------------------------------------------ signed network

// M = 2, age constant, drink behaviour, kin constant and dist changing dyadic
// covariates: R_N = 9, R_B = 6, N_O = 30, S_N = 37, G = 19.
ModelSpecification SignedProject(bool symmetric = false) {
  // For a signed network the objective has 13 structural rows, 5 for each constant dyadic
  // covariate and 6 for each variable, so N_O is 13 + 5 + 12 = 30. The changing covariate dist
  // gets no row. R_N is 1 + 4 + 2 x 2 = 9 and R_B is 1 + 3 + 2 = 6, and S_N is 1 + 30 + 6 = 37.
  return Project({.waves = 2,
                  .constant = 1,
                  .changing = 1,
                  .behavior = 1,
                  .constant_dyadic = 1,
                  .changing_dyadic = 1,
                  .symmetric = symmetric,
                  .model_type = -1,
                  .signed_network = true},
                 {"age", "drink"}, {"kin", "dist"});
}

// Positions 8 and 9 are left out because they hold the default label, not the one for reserved
// rows. The behaviour part still begins at 10, so the two positions remain occupied.
const std::vector<Row> kSignedRate = {
    {1, "basic network rate parameter", 1},
    {2, "outdegree effect on network rate", 32},
    {3, "indegree effect on network rate", 33},
    {4, "recipr. degree effect on network rate", 34},
    {5, "effect 1/(outdegree+1) on network rate", 35},
    {6, "effect age on network rate", 36},
    {7, "effect drink on network rate", 37},
    {10, "rate drink period 1", 38},
    {11, "outdegree effect on rate drink", 62},
    {12, "indegree effect on rate drink", 63},
    {13, "reciprocity effect on rate drink", 64},
    {14, "effect age on rate drink", 65},
    {15, "effect drink on rate drink", 66},
};

TEST(EffectNamesTest, SignedNetworkGoldenTables) {
  ModelSpecification spec = SignedProject();
  // Fills positions 1 to 20 with a parameter that must leave no trace, because no label of the
  // signed table contains one.
  SetParameters(spec, 1, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5});
  ExpectTable(Rate(spec), kSignedRate);
  ExpectTable(Endowment(spec), {});
  const Tables t = Objective(spec);
  // Each number is the position plus 1. Behaviour rows are missing altogether, and drink appears
  // only as an ordinary variable with its six rows.
  ExpectTable(t, {
                     {1, "outdegree positive ", 2},
                     {2, "outdegree negative ", 3},
                     {3, "reciprocity P/P", 4},
                     {4, "reciprocity 0/0", 5},
                     {5, "reciprocity N/N", 6},
                     {6, "balance PPP", 7},
                     {7, "balance PNN", 8},
                     {8, "balance NPN", 9},
                     {9, "balance NNP", 10},
                     {10, "anti-balance PPN", 11},
                     {11, "anti-balance PNP", 12},
                     {12, "anti-balance NPP", 13},
                     {13, "anti-balance NNN", 14},
                     {14, "kin pos. ties", 15},
                     {15, "kin neg. ties", 16},
                     {16, "kin P/P dyads", 17},
                     {17, "kin 0/0 dyads", 18},
                     {18, "kin N/N dyads", 19},
                     {19, "age pos. ties ego", 20},
                     {20, "age pos. ties alter", 21},
                     {21, "age pos. ties similarity", 22},
                     {22, "age neg. ties ego", 23},
                     {23, "age neg. ties alter", 24},
                     {24, "age neg. ties similarity", 25},
                     {25, "drink pos. ties ego", 26},
                     {26, "drink pos. ties alter", 27},
                     {27, "drink pos. ties similarity", 28},
                     {28, "drink neg. ties ego", 29},
                     {29, "drink neg. ties alter", 30},
                     {30, "drink neg. ties similarity", 31},
                 });
  ExpectFlags(t, {});
}

TEST(EffectNamesTest, SymmetricSignedNetworkUsesTheSymmetricRateRows) {
  // K = 2 + 5 + 4 + 22 = 33, Q = 61.
  ExpectTable(Rate(SignedProject(/*symmetric=*/true)), {
                                                           {1, "basic network rate parameter", 1},
                                                           {2, "degree effect on rate   ", 52},
                                                           {3, kDefault, 53},
                                                           {4, kDefault, 54},
                                                           {5, "effect 1/degree on rate   ", 55},
                                                           {6, "effect age on rate", 56},
                                                           {7, "effect drink on rate", 57},
                                                           {8, kNotImplemented, 0},
                                                           {9, kNotImplemented, 0},
                                                           {10, "rate drink period 1", 38},
                                                           {11, "degree effect on rate drink", 62},
                                                           {12, kDefault, 63},
                                                           {13, kDefault, 64},
                                                           {14, "effect age on rate drink", 65},
                                                           {15, "effect drink on rate drink", 66},
                                                       });
}

// ------------------------------------------------------------------ covariate slots

struct SlotCase {
  // Counts from 1 to 10 within the ten rows of a covariate group.
  int slot;
  int parameter;
  bool symmetric;
  const char* label;  // nullptr: the default label
};

// The first covariate group (age) of a project with age, sex and kin.
TEST(EffectNamesTest, CovariateSlotLabelsFollowTheirParameter) {
  // Slots 1 and 2 share one set of rules, as do 3 and 4, 5 and 6, and 7 and 8; 9 and 10 ignore the
  // parameter. In slots 3, 4, 7 and 8 it names a variable or a dyadic covariate: with two
  // variables 3 is kin, 12 the tenth and last dyadic name, and 13 is out of range. Negative values
  // differ by pair: any gives the time product in slots 3 and 4, only -1 does in slots 1 and 2,
  // and none is accepted from 5 to 8.
  const SlotCase cases[] = {
      {1, -1, false, "age sim \xD7 rec \xD7 TIME"},
      {1, -2, false, nullptr},
      {2, 0, true, "age similarity \xD7 TIME"},
      {1, 1, true, "age similarity (centered)"},
      {1, 2, false, "age similarity \xD7 reciprocity"},
      {1, 2, true, nullptr},
      {2, 3, false, "age similarity \xD7 trans.trip."},
      {1, 4, true, "age similarity \xD7 balance"},
      {1, 5, false, "age similarity \xD7 distance-2"},
      {1, 6, true, "age similarity \xD7 deg. alter"},
      {2, 6, false, "age similarity \xD7 pop. alter"},
      {2, 7, false, "age similarity \xD7 act. alter"},
      {2, 7, true, nullptr},
      {1, 8, false, nullptr},
      {1, 9, false, nullptr},
      {1, 9, true, nullptr},
      {1, 15, false, nullptr},
      {1, 16, true, "age similarity \xD7 peripheral"},
      {1, 17, false, nullptr},
      {3, -1, false, "age sim \xD7 rec \xD7 TIME"},
      {4, -128, true, "age sim \xD7 rec \xD7 TIME"},
      {3, 0, false, "age similarity \xD7 TIME"},
      {3, 1, false, "age sim \xD7 age alter"},
      {4, 2, true, "age sim \xD7 sex alter"},
      {3, 3, false, "age sim \xD7 kin"},
      {4, 12, false, "age sim \xD7 prw. cov. 10"},
      {3, 13, false, nullptr},
      {4, 127, false, nullptr},
      {5, 0, false, nullptr},
      {5, 1, true, "age ego"},
      {6, 2, false, "age ego \xD7 reciprocity"},
      {6, 2, true, nullptr},
      {5, 3, false, "age ego \xD7 trans.trip."},
      {6, 4, true, "age ego \xD7 balance"},
      {5, 5, false, "age ego \xD7 distance-2"},
      {5, 6, true, "age ego \xD7 deg. alter"},
      {6, 6, false, "age ego \xD7 pop. alter"},
      {5, 7, false, "age ego \xD7 act. alter"},
      {5, 7, true, nullptr},
      {6, 8, false, nullptr},
      {5, 15, false, nullptr},
      {5, 16, false, "age ego \xD7 peripheral"},
      {6, 17, false, nullptr},
      {5, -1, false, nullptr},
      {7, 0, false, "age ego"},
      {7, 1, true, "age ego \xD7 age alter"},
      {8, 2, false, "age ego \xD7 sex alter"},
      {8, 3, false, "age ego \xD7 kin"},
      {7, 12, false, "age ego \xD7 prw. cov. 10"},
      {7, -1, false, nullptr},
      {8, -128, false, nullptr},
      {8, 13, false, nullptr},
      {9, 99, false, "age alter"},
      {10, -7, true, "between age-dissimilars"},
  };
  for (const SlotCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "slot " << c.slot << " parameter " << c.parameter << " symmetric "
                                    << c.symmetric);
    ModelSpecification spec =
        Project({.waves = 2, .constant = 2, .constant_dyadic = 1, .symmetric = c.symmetric}, {"age", "sex"}, {"kin"});
    // Sixteen structural rows and four for kin come before the group, so slot 1 is position 21.
    const int position = 20 + c.slot;
    spec.ObjectiveParameters[position] = static_cast<int8_t>(c.parameter);
    const Tables t = Objective(spec);
    EXPECT_EQ(t.labels[position], c.label ? std::string(c.label) : kDefault);
    // The number has to be right even where the label is the default: an unknown parameter removes
    // the name of an effect, not its statistic.
    EXPECT_EQ(t.numbers[position], position + 1);
  }
}

struct BehaviorParameterCase {
  int offset;
  int parameter;
  const char* label;  // nullptr: the default label
};

// Offsets 7 and 8 of a behaviour group name an actor variable 1..20.
TEST(EffectNamesTest, BehaviorOffsetsSevenAndEightNameAVariable) {
  // The upper limit is the size of the name table, not the number of variables in the project.
  // Parameter 20 is accepted in a project with two variables and shows the initial name, while 21,
  // 0 and -1 give the default label.
  const BehaviorParameterCase cases[] = {
      {7, 1, "behavior drink similarity \xD7 age"},
      {8, 2, "behavior drink neighb.variance on drink"},
      {7, 20, "behavior drink similarity \xD7 ind. cov. 20"},
      {8, 0, nullptr},
      {7, 21, nullptr},
      {8, -1, nullptr},
      {7, 127, nullptr},
  };
  for (const BehaviorParameterCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << " parameter " << c.parameter);
    ModelSpecification spec = Project({.waves = 2, .constant = 1, .changing = 1, .behavior = 1}, {"age", "drink"});
    // Sixteen structural rows and two groups of ten come first, so offset 7 is position 43. Its
    // number is 49 + 7 = 56, as 49 is the statistic of the drink rate period.
    const int position = 36 + c.offset;
    spec.ObjectiveParameters[position] = static_cast<int8_t>(c.parameter);
    const Tables t = Objective(spec);
    EXPECT_EQ(t.labels[position], c.label ? std::string(c.label) : kDefault);
    EXPECT_EQ(t.numbers[position], 49 + c.offset);
  }
}

// ------------------------------------------------------------------ names

TEST(EffectNamesTest, NamesAreInsertedAsStoredUpToTwelveCharacters) {
  // The first name has exactly twelve characters including its leading blank and must survive
  // whole. The second loses its last letter. The trailing blanks of the third stay, which gives
  // three blanks before the sign. Trimming a name or padding it would fail here.
  ModelSpecification spec = Project({.waves = 2, .constant = 2, .constant_dyadic = 1},
                                    {" twelve char", "thirteen char"}, {"dyad  "});
  const Tables rate = Rate(spec);
  EXPECT_EQ(rate.labels[6], "effect  twelve char on rate");
  EXPECT_EQ(rate.labels[7], "effect thirteen cha on rate");
  const Tables endowment = Endowment(spec);
  EXPECT_EQ(endowment.labels[4], "dyad   \xD7 breaking tie");
  EXPECT_EQ(endowment.labels[5], "similarity  twelve char \xD7 breaking tie");
}

TEST(EffectNamesTest, NoLabelExceedsSixtyCharacters) {
  // Together the shapes reach the directed, type 2, symmetric, signed and single-wave labels, with
  // as many kinds of variables as possible.
  const Shape shapes[] = {
      {.waves = 3, .constant = 2, .changing = 4, .behavior = 3, .constant_dyadic = 2, .changing_dyadic = 1},
      {.waves = 3, .constant = 2, .changing = 4, .behavior = 3, .constant_dyadic = 2, .model_type = 2},
      {.waves = 3, .constant = 2, .changing = 4, .behavior = 3, .constant_dyadic = 2, .symmetric = true},
      {.waves = 2, .constant = 3, .changing = 2, .behavior = 2, .constant_dyadic = 3, .model_type = -1,
       .signed_network = true},
      {.waves = 1, .constant = 4, .constant_dyadic = 5},
  };
  size_t longest = 0;
  for (const Shape& shape : shapes) {
    ModelSpecification spec = Project(shape);
    // Names of the full 12 characters.
    for (int k = 1; k <= nzmax; ++k) {
      // The number of zeros depends on the digits of k, so that "Variable0001" and "Variable0010"
      // both have twelve characters; the dyadic names below work alike.
      spec.VariableNames[k] = "Variable" + std::string(k < 10 ? "000" : "00") + std::to_string(k);
    }
    for (int j = 1; j <= nzzmax; ++j) {
      spec.DyadicNames[j] = "Dyadic" + std::string(j < 10 ? "00000" : "0000") + std::to_string(j);
    }
    // Mixes two values because the longest labels need different ones: -128 is the longest number,
    // whereas 2 is a valid variable and makes a label insert a second name.
    for (int i = 1; i <= ccmax; ++i) spec.ObjectiveParameters[i] = static_cast<int8_t>(i % 3 == 0 ? -128 : 2);
    for (const Tables& t : {Rate(spec), Endowment(spec), Objective(spec)}) {
      for (int i = 1; i <= ccmax; ++i) {
        EXPECT_LE(t.labels[i].size(), 60u) << i;
        longest = std::max(longest, t.labels[i].size());
      }
    }
  }
  // "behavior " + 12 + " neighb.variance on " + 12.
  EXPECT_EQ(longest, 53u);
}

// A name whose index lies past the name tables leaves the default label at
// its position; the position keeps its statistic number.
TEST(EffectNamesTest, ActorVariablesBeyondTheNameTableGetTheDefaultLabel) {
  // 21 actor variables, the last one the behaviour variable: V = 21,
  // R_N = 47, R_B = 25, N_O = 226, O_B = 32, E_N = 24, E_B = 48, S_N = 276.
  const ModelSpecification spec = Project({.waves = 2, .constant = 20, .changing = 1, .behavior = 1});
  // Positions are still counted for variable 21, which has no entry in the name table. Position 25
  // names variable 20, position 26 would name 21, and 27 to 47 are the reserved rows.
  const Tables rate = Rate(spec);
  EXPECT_EQ(rate.labels[25], "effect ind. cov. 20 on rate");
  EXPECT_EQ(rate.numbers[25], 275);
  EXPECT_EQ(rate.labels[26], kDefault);
  EXPECT_EQ(rate.numbers[26], 276);
  EXPECT_EQ(rate.labels[27], kNotImplemented);
  EXPECT_EQ(rate.labels[47], kNotImplemented);
  // All these rows belong to the behaviour variable, the one without a name, so not one of them
  // can be labelled. The numbers below show that the statistics are counted as usual.
  for (int i = 48; i <= 72; ++i) EXPECT_EQ(rate.labels[i], kDefault) << i;
  EXPECT_EQ(rate.numbers[48], 277);
  // Between 277, the rate period, and this number lie 12 behaviour statistics, 10 of the covariate
  // group, 20 effects from other variables and 48 endowment rows: 277 + 90 + 1 = 368.
  EXPECT_EQ(rate.numbers[49], 368);
  EXPECT_EQ(rate.numbers[72], 391);
  EXPECT_EQ(rate.numbers[73], 0);

  const Tables endowment = Endowment(spec);
  EXPECT_EQ(endowment.labels[23], "similarity ind. cov. 20 \xD7 breaking tie");
  EXPECT_EQ(endowment.numbers[23], 250);
  EXPECT_EQ(endowment.labels[24], kDefault);
  EXPECT_EQ(endowment.numbers[24], 251);
  for (int i = 25; i <= 72; ++i) EXPECT_EQ(endowment.labels[i], kDefault) << i;
  EXPECT_EQ(endowment.numbers[25], 320);
  EXPECT_EQ(endowment.numbers[72], 367);
  EXPECT_EQ(endowment.numbers[73], 0);

  const Tables objective = Objective(spec);
  EXPECT_EQ(objective.labels[215], "ind. cov. 20 alter");
  EXPECT_EQ(objective.numbers[215], 216);
  for (int i = 217; i <= 258; ++i) EXPECT_EQ(objective.labels[i], kDefault) << i;
  // The group of variable 21 covers positions 217 to 226 with numbers 290 to 299. The behaviour
  // rows that follow at 227 go back to 278, and the effects from other variables at 239 go on with
  // 300.
  EXPECT_EQ(objective.numbers[225], 298);
  EXPECT_EQ(objective.numbers[226], 299);
  EXPECT_EQ(objective.numbers[227], 278);
  EXPECT_EQ(objective.numbers[239], 300);
  EXPECT_EQ(objective.numbers[258], 319);
  EXPECT_EQ(objective.numbers[259], 0);
}

TEST(EffectNamesTest, DyadicCovariatesBeyondTheNameTableGetTheDefaultLabel) {
  // The name table for dyadic covariates ends at 10, so the eleventh loses its labels in every
  // table, while its rows keep their places and numbers.
  const ModelSpecification panel = Project({.waves = 2, .constant_dyadic = 11});
  const Tables objective = Objective(panel);
  EXPECT_EQ(objective.labels[53], "prw. cov. 10 (centered)");
  EXPECT_EQ(objective.labels[54], "prw. cov. 10 (centrd) \xD7 reciprocity");
  EXPECT_EQ(objective.labels[55], "inherit-ties-via prw. cov. 10");
  EXPECT_EQ(objective.labels[56], "shift-ties-with prw. cov. 10");
  for (int i = 57; i <= 60; ++i) {
    EXPECT_EQ(objective.labels[i], kDefault) << i;
    EXPECT_EQ(objective.numbers[i], i + 1) << i;
  }
  const Tables endowment = Endowment(panel);
  EXPECT_EQ(endowment.labels[13], "prw. cov. 10 \xD7 breaking tie");
  EXPECT_EQ(endowment.numbers[13], 74);
  EXPECT_EQ(endowment.labels[14], kDefault);
  EXPECT_EQ(endowment.numbers[14], 75);

  // With one wave the covariate has two separate rows: 19 + 11 = 30 for the centred effect, and 41
  // at the end of the products with reciprocity, which occupy 31 to 41.
  const Tables single = Objective(Project({.waves = 1, .constant_dyadic = 11}));
  EXPECT_EQ(single.labels[29], "prw. cov. 10 (centered)");
  EXPECT_EQ(single.labels[30], kDefault);
  EXPECT_EQ(single.labels[40], "prw. cov. 10 (centrd) * reciprocity");
  EXPECT_EQ(single.labels[41], kDefault);
  EXPECT_EQ(single.numbers[41], 41);

  // Here a covariate has five rows after the 13 structural ones, so the tenth ends at 63 and the
  // eleventh covers 64 to 68.
  const Tables signed_table = Objective(Project({.waves = 2, .constant_dyadic = 11, .signed_network = true}));
  EXPECT_EQ(signed_table.labels[63], "prw. cov. 10 N/N dyads");
  for (int i = 64; i <= 68; ++i) EXPECT_EQ(signed_table.labels[i], kDefault) << i;
  EXPECT_EQ(signed_table.numbers[68], 69);
}

// ------------------------------------------------------------------ counts past the table

// M = 99, 5 constant covariates and 15 behaviour variables: every table would
// need more than 500 positions. The tables live on the heap so that a write
// past entry 500 is caught.
TEST(EffectNamesTest, PositionsPastFiveHundredAreNeverWritten) {
  const ModelSpecification spec = Project({.waves = 99, .constant = 5, .changing = 15, .behavior = 15});
  auto labels = std::make_unique<EffectNameTable>();
  auto numbers = std::make_unique<DefaultStatisticTable>();
  auto flags = std::make_unique<VertexUnidentifiedFlags>();

  RateEffectNames(spec, *labels, *numbers);
  // With 98 periods the first degree effect stands at 99, and its number is 98 periods + 216
  // objective + 23 endowment statistics + 1 = 338.
  EXPECT_EQ((*labels)[98], "constant network rate (period 98)");
  EXPECT_EQ((*numbers)[98], 98);
  EXPECT_EQ((*labels)[99], "outdegree effect on network rate");
  EXPECT_EQ((*numbers)[99], 338);
  EXPECT_EQ((*labels)[142], kNotImplemented);
  // The network part has 98 + 4 + 40 = 142 rows and each behaviour variable 98 + 3 + 20 = 121. The
  // third behaviour variable, which is actor variable 8, therefore starts at 142 + 242 + 1 = 385,
  // and position 500 cuts its block off five rows before the end.
  EXPECT_EQ((*labels)[385], "rate ind. cov. 8 period 1");
  EXPECT_EQ((*numbers)[385], 558);
  EXPECT_EQ((*labels)[499], "effect ind. cov. 14 on rate ind. cov. 8");
  EXPECT_EQ((*labels)[500], "effect ind. cov. 15 on rate ind. cov. 8");
  // The numbers must not be limited by the table size: they refer to all statistics of the
  // project, including those of effects whose own position no longer fits.
  EXPECT_EQ((*numbers)[500], 3200);

  EndowmentEffectNames(spec, *labels, *numbers);
  EXPECT_EQ((*labels)[500], "inc.beh. ind. cov. 16: effect from ind. cov. 13");
  // Position 500 is row 17 of the eleventh behaviour variable, since 23 + 10 x 46 + 17 = 500. Rows
  // 5 and up name the other variables, so row 17 names the thirteenth.
  EXPECT_EQ((*numbers)[500], 2923);

  ObjectiveEffectNames(spec, *labels, *numbers, *flags);
  EXPECT_EQ((*labels)[216], "between ind. cov. 20-dissimilars");
  // This is the last row of the group of variable 20, the fifteenth behaviour variable. Before the
  // behaviour blocks there are 361 + 15 x 98 = 1831 statistics, and 15 blocks of 22 end at 2161.
  EXPECT_EQ((*numbers)[216], 2161);
  EXPECT_EQ((*labels)[500], "behavior ind. cov. 15 average alters");
  // Position 500 is row 5 of the tenth behaviour group, as 216 + 9 x 31 + 5 = 500. Its number is
  // 1831 + 9 x 22 + 5 = 2034.
  EXPECT_EQ((*numbers)[500], 2034);
}

TEST(EffectNamesTest, WavesPastFiveHundredStopAtTheTable) {
  // Here the 599 period rows alone exceed the table, so the rate table holds nothing but periods
  // and the effects after them have no place.
  const ModelSpecification spec = Project({.waves = 600, .constant = 1, .changing = 1, .behavior = 1});
  auto labels = std::make_unique<EffectNameTable>();
  auto numbers = std::make_unique<DefaultStatisticTable>();
  auto flags = std::make_unique<VertexUnidentifiedFlags>();
  RateEffectNames(spec, *labels, *numbers);
  EXPECT_EQ((*labels)[500], "constant network rate (period 500)");
  EXPECT_EQ((*numbers)[500], 500);
  EndowmentEffectNames(spec, *labels, *numbers);
  // The other two tables have no period rows, so they start with their usual first effects.
  EXPECT_EQ((*labels)[1], "breaking tie");
  ObjectiveEffectNames(spec, *labels, *numbers, *flags);
  EXPECT_EQ((*labels)[1], "outdegree (density)");
  // The 599 periods still count in the numbering, although only 500 of them found a position: 1 +
  // 600 - 1 = 600.
  EXPECT_EQ((*numbers)[1], 600);
}

}  // namespace
}  // namespace malvexa
