/*
 * Checks the catalogue of statistic labels that StatisticNames writes into a ModelSpecification,
 * together with the counts and the renumbering that go with it. A test fills a Project, Make turns
 * it into a specification, Named also runs StatisticNames, and the labels are then usually
 * compared with hand-written text. The position of a row follows from the numbers of waves,
 * covariates and behaviour variables, so many tests derive positions from these counts. Objective
 * parameters choose the wording of a row without moving it. Written labels have 60 bytes, while
 * untouched entries keep a 44-byte default.
 */
#include "lib/project/statistic_names.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lib/project/model_specification.h"

namespace malvexa {
namespace {

// Expected texts are written out by hand; "\xD7" is the single byte of the
// multiplication sign. A null entry stands for the default label.
const std::string kDefault44 = " (not implemented)                          ";

// Pads in bytes, not characters, so the one-byte multiplication sign counts once: "Number of ties"
// has 14 bytes and gets 46 blanks. The text must have at most 60 bytes, because the difference is
// unsigned and would wrap to a huge count.
std::string Padded(const std::string& text) {
  EXPECT_LE(text.size(), 60u) << text;
  return text + std::string(60 - text.size(), ' ');
}

// Describes a model by its counts; the defaults give a directed, unsigned network with two waves,
// model type 1 and no covariates. The order of the members matters, since
// OversizedProjectWritesNothingBeyondPosition500 fills projects by position, and swapped integers
// would still compile.
struct Project {
  int waves = 2;
  // Actor variables are numbered with the constant covariates first and the changing ones after
  // them, so with constant 1 and the names age and drink, variable 1 is age and variable 2 is
  // drink.
  int constant = 0;
  // Includes the behaviour variables, so the number of actor variables V is constant + changing.
  // The worked example has V = 1 + 1 = 2; its behavior 1 is not added again.
  int changing = 0;
  // These are the first of the changing variables. With constant 1, changing 2, behavior 1 and the
  // names c, b, x, the behaviour variable is b, and x is an exogenous covariate.
  int behavior = 0;
  // Constant dyadic covariates come before the changing ones, counted by d2, in the list of dyadic
  // names, so with d1 = 1 and d2 = 1 the first name is the constant one.
  int d1 = 0;
  int d2 = 0;
  bool symmetric = false;
  bool is_signed = false;
  int model_type = 1;
  // Names are given from variable 1 on. A variable without an entry here appears in the labels
  // under a numbered name such as ind. cov. 20.
  std::vector<std::string> names;
  std::vector<std::string> dyads;
  // When a position occurs twice the later pair wins, because Make assigns them in order.
  // OwnCovariateParameterChangesTheBehaviorCopy relies on this to change one slot of the worked
  // example.
  std::vector<std::pair<int, int>> parameters;  // objective position, value
};

// Builds a specification without running StatisticNames. InitialiseSpecification has to come
// first, so that the values of the project are written over the initial ones and not the other way
// round.
std::unique_ptr<ModelSpecification> Make(const Project& p) {
  auto spec = std::make_unique<ModelSpecification>();
  InitialiseSpecification(*spec);
  spec->NumberOfWaves = p.waves;
  spec->ConstantCovariates = p.constant;
  spec->ChangingVariables = p.changing;
  spec->BehaviorVariables = p.behavior;
  spec->NetworkVariables = 1;
  spec->ConstantDyadicCovariates = p.d1;
  spec->ChangingDyadicCovariates = p.d2;
  spec->Symmetric = p.symmetric;
  spec->SignedNetwork = p.is_signed;
  spec->ModelType = p.model_type;
  // The name tables count from 1, so the vectors are shifted by one place. The loops have no limit
  // of their own: a project may give at most 20 actor names and 10 dyadic names, the numbers that
  // are stored.
  for (std::size_t k = 0; k < p.names.size(); ++k) spec->VariableNames[k + 1] = p.names[k];
  for (std::size_t j = 0; j < p.dyads.size(); ++j) spec->DyadicNames[j + 1] = p.dyads[j];
  for (const auto& [position, value] : p.parameters) {
    // Parameters are held in 8 bits, so a test value has to lie in -128..127.
    // BehaviorParameterNamesOnlyStoredVariables goes up to 127.
    spec->ObjectiveParameters[position] = static_cast<int8_t>(value);
  }
  return spec;
}

// The labels reflect the counts at the time of this call. A test that changes the specification
// afterwards must run StatisticNames again, as RenamingReplacesAnEarlierCatalogue does.
std::unique_ptr<ModelSpecification> Named(const Project& p) {
  auto spec = Make(p);
  StatisticNames(*spec);
  return spec;
}

// Entries 1..expected.size() are the expected labels padded to 60 bytes (a
// null entry: the default label padded to 60); entry 0 and all entries above
// keep the 44-byte default.
void ExpectCatalogue(const ModelSpecification& spec, const std::vector<const char*>& expected) {
  // Statistics are numbered from 1, so entry 0 must stay untouched in length as well as in text.
  EXPECT_EQ(spec.StatisticLabels[0], kDefault44);
  for (std::size_t i = 1; i <= expected.size(); ++i) {
    const char* text = expected[i - 1];
    // The length tells two cases apart: a statistic that has a number but no wording holds the
    // default padded to 60 bytes, while a position beyond the catalogue keeps 44 bytes. Comparing
    // trimmed text would not notice a catalogue with one default row too many.
    EXPECT_EQ(spec.StatisticLabels[i], Padded(text ? text : kDefault44)) << "statistic " << i;
  }
  // A row written past the expected end shows up here, even if its text is the default, because it
  // would have 60 bytes.
  for (std::size_t i = expected.size() + 1; i <= 500; ++i) {
    EXPECT_EQ(spec.StatisticLabels[i], kDefault44) << "statistic " << i;
  }
}

// Marks a row that has a number but no wording. It has to stay in the expected lists so that the
// rows below it keep their positions.
const char* const kDefault = nullptr;

TEST(StatisticNamesTest, DefaultLabelIsFortyFourBytes) {
  // Checks the hand-written text for its length first and then the library's constant against it.
  // The other tests depend on these 44 bytes to tell written positions from unwritten ones.
  EXPECT_EQ(kDefault44.size(), 44u);
  EXPECT_EQ(kDefaultStatisticLabel, kDefault44);
}

// The project of the worked example: M = 2, age constant, drink the behaviour
// variable, directed, model type 1; slots 1..8 of the group of variable k
// carry 1, 2, 1, 2, 1, 2, 1, k, the behaviour effects 7 and 8 carry 1.
Project WorkedExample() {
  Project p;
  p.waves = 2;
  p.constant = 1;
  p.changing = 1;
  p.behavior = 1;
  p.names = {"age", "drink"};
  // The last 0 is only a filler; slot 8 takes the variable's own number k instead, so age is
  // crossed with age in statistic 25 and drink with drink in statistic 35.
  const int slots[8] = {1, 2, 1, 2, 1, 2, 1, 0};
  for (int k = 1; k <= 2; ++k) {
    // Without dyadic covariates, slot s of variable k is objective parameter 16 + 10(k - 1) + s:
    // 17..24 for age and 27..34 for drink. Slots 9 and 10 are left alone, as their labels do not
    // depend on the parameter.
    for (int s = 1; s <= 8; ++s) p.parameters.push_back({16 + 10 * (k - 1) + s, s == 8 ? k : slots[s - 1]});
  }
  // The behaviour effects follow the two groups of ten, after 16 + 20 = 36. Value 1 names variable
  // 1, which puts age into statistics 56 and 57.
  p.parameters.push_back({36 + 7, 1});
  p.parameters.push_back({36 + 8, 1});
  return p;
}

TEST(StatisticNamesTest, WorkedExampleGivesTheWholeCatalogue) {
  const auto spec = Named(WorkedExample());
  // The list follows the blocks of the layout. The network part has 1 period row, 16 fixed rows,
  // 10 slot rows per variable (18..37), 3 broken-tie rows plus one per variable, and 4 change rows
  // plus one per variable, ending at 48. The behaviour part has 1 period row, 22 effects, 1
  // interaction, 5 inc. rows, 5 dec. rows and 5 change rows: 39 more.
  const std::vector<const char*> expected = {
      "Amount of network change",                                  // 1
      "Number of ties",                                            // 2
      "Number of reciprocated ties",                               // 3
      "Number of transitive triplets",                             // 4
      "Amount of balance",                                         // 5
      "Number of directed distances equal to 2",                   // 6
      "Root of sum of squared indegrees",                          // 7
      "Root of sum of crossproducts indegree \xD7 outdegree",      // 8
      "Sum of outdegrees up to 0",                                 // 9
      "Sum of square root outdegrees - 0*o.d.",                    // 10
      "Sum of squared (outdegrees - 0)",                           // 11
      "Sum of 1 / (outdegrees + 0)",                               // 12
      "Sum of 1 /((out-deg. + 0)*(out-deg. + 1))",                 // 13
      "Number of 3-cycles",                                        // 14
      "Number of isolates (indegree up to 0)",                     // 15
      "Number of shortest reciprocal 2-paths",                     // 16
      "Sum of Burt-constraint",                                    // 17
      "Amount of similarity on age",                               // 18
      "Sum of reciprocated ties \xD7 similarity on age",           // 19
      "Sum of similarity on age \xD7 age",                         // 20
      "Sum of similarity on age \xD7 drink",                       // 21
      "Sum of outdegrees \xD7 age",                                // 22
      "Sum of reciprocated ties \xD7 age-ego",                     // 23
      "Sum of crossproducts age-ego \xD7 age-alter",               // 24
      "Sum of crossproducts age-ego \xD7 age-alter",               // 25
      "Sum of indegrees \xD7 age",                                 // 26
      "Amount of dissimilarity of bridged actors on age",          // 27
      "Amount of similarity on drink",                             // 28
      "Sum of reciprocated ties \xD7 similarity on drink",         // 29
      "Sum of similarity on drink \xD7 age",                       // 30
      "Sum of similarity on drink \xD7 drink",                     // 31
      "Sum of outdegrees \xD7 drink",                              // 32
      "Sum of reciprocated ties \xD7 drink-ego",                   // 33
      "Sum of crossproducts drink-ego \xD7 age-alter",             // 34
      "Sum of crossproducts drink-ego \xD7 drink-alter",           // 35
      "Sum of indegrees \xD7 drink",                               // 36
      "Amount of dissimilarity of bridged actors on drink",        // 37
      "Broken ties",                                               // 38
      "Broken reciprocated ties",                                  // 39
      "Number of length-2 paths at t1 to new ties",                // 40
      "Broken relation \xD7 similarity on age",                    // 41
      "Broken relation \xD7 similarity on drink",                  // 42
      "Amount of network change \xD7 outdegrees",                  // 43
      "Amount of network change \xD7 indegrees",                   // 44
      "Amount of network change \xD7 reciprocity",                 // 45
      "Amount of network change \xD7 (1/outdegrees)",              // 46
      "Amount of network change \xD7 age",                         // 47
      "Amount of network change \xD7 drink",                       // 48
      "Amount of behavioral change in period 1 on drink",          // 49
      "beh. drink",                                                // 50
      "beh. drink similarity",                                     // 51
      "beh. drink indegrees",                                      // 52
      "beh. drink outdegrees",                                     // 53
      "beh. drink average alters",                                 // 54
      "beh. drink similarity \xD7 reciprocity",                    // 55
      "beh. drink similarity \xD7 age",                            // 56
      "beh. drink neighbourhood variance on age",                  // 57
      "beh. drink \xD7 directed betweenness",                      // 58
      "beh. drink identitical dyads",                              // 59
      "beh. drink \xD7 local density",                             // 60
      "beh. drink \xD7 drink",                                     // 61
      "net. amount of similarity on drink",                        // 62
      "net. sum of reciprocated ties \xD7 similarity on drink",    // 63
      "net. sum of similarity on drink \xD7 age",                  // 64
      "net. sum of similarity on drink \xD7 drink",                // 65
      "net. sum of outdegrees \xD7 drink",                         // 66
      "net. sum of reciprocated ties \xD7 drink-ego",              // 67
      "net. sum of crossproducts drink-ego \xD7 age-alter",        // 68
      "net. sum of crossproducts drink-ego \xD7 drink-alter",      // 69
      "net. sum of indegrees \xD7 drink",                          // 70
      "net. amount of dissimilarity of bridged actors on drink",   // 71
      "beh. drink \xD7 age",                                       // 72
      "inc.beh. drink",                                            // 73
      "inc.beh. drink \xD7 similarity",                            // 74
      "inc.beh. drink \xD7 indegrees",                             // 75
      "inc.beh. drink \xD7 outdegrees",                            // 76
      "inc.beh. drink \xD7 age",                                   // 77
      "dec.beh. drink",                                            // 78
      "dec.beh. drink \xD7 similarity",                            // 79
      "dec.beh. drink \xD7 indegrees",                             // 80
      "dec.beh. drink \xD7 outdegrees",                            // 81
      "dec.beh. drink \xD7 age",                                   // 82
      "Amount of change on drink \xD7 outdegree",                  // 83
      "Amount of change on drink \xD7 indegree",                   // 84
      "Amount of change on drink \xD7 reciprocity",                // 85
      "Amount of change on drink \xD7 age",                        // 86
      "Amount of change on drink \xD7 drink",                      // 87
  };
  // A row left out of the list or entered twice would shift all comparisons after it, so the test
  // stops here if the length is wrong.
  ASSERT_EQ(expected.size(), 87u);
  ExpectCatalogue(*spec, expected);
  // 48 = 2 + 22 + 12 * 2: beyond the fixed part, an actor variable brings 10 slot rows, one broken
  // relation row and one change row.
  EXPECT_EQ(NetworkStatisticsCount(*spec), 48);
  EXPECT_EQ(TotalStatisticsCount(*spec), 87);
}

TEST(StatisticNamesTest, MultiplicationSignIsTheSingleByteD7) {
  const auto spec = Named(WorkedExample());
  // With two waves there is one period row, which makes this label statistic 8; with a third wave
  // it moves to 9, as the next catalogue shows.
  const std::string& label = spec->StatisticLabels[8];
  const std::string prefix = "Root of sum of crossproducts indegree ";
  ASSERT_EQ(label.size(), 60u);
  EXPECT_EQ(label.substr(0, prefix.size()), prefix);
  // Where char is signed the byte 0xD7 reads as -41, so it is made unsigned before the comparison.
  EXPECT_EQ(static_cast<unsigned char>(label[prefix.size()]), 0xD7u);
  EXPECT_EQ(label.substr(prefix.size() + 1, 10), " outdegree");
  // No label carries a UTF-8 lead byte.
  for (const auto& text : spec->StatisticLabels) {
    // In UTF-8 the sign would be the two bytes C3 97, which would also use up one more of the 60
    // bytes.
    EXPECT_EQ(text.find('\xC3'), std::string::npos) << text;
  }
}

// M = 3, age constant, drink the behaviour variable, one constant dyadic
// covariate, directed, all parameters 0 except behaviour effect 7 naming drink.
TEST(StatisticNamesTest, ThreeWavesWithDyadicCovariateAndDefaultParameters) {
  Project p;
  p.waves = 3;
  p.constant = 1;
  p.changing = 1;
  p.behavior = 1;
  p.d1 = 1;
  p.names = {"age", "drink"};
  p.dyads = {"friends"};
  // The 40 is made of 16 fixed parameters, 4 for the dyadic covariate and 2 * 10 for the
  // variables. Value 2 names drink in statistic 63, and the 0 of effect 8 leaves statistic 64 with
  // the default text.
  p.parameters = {{40 + 7, 2}};  // N_O = 40; behaviour effect 8 keeps 0: no name
  const auto spec = Named(p);
  // With parameters at 0, slots 1 to 4 get the TIME wording, slots 5 and 6 have no wording, and
  // slots 7 and 8 give the plain sum of outdegrees. For age these are statistics 23..30. The zeros
  // in drink's group shape both its network rows and their copies at 69..76.
  const std::vector<const char*> expected = {
      "Amount of network change in period 1",                      // 1
      "Amount of network change in period 2",                      // 2
      "Number of ties",                                            // 3
      "Number of reciprocated ties",                               // 4
      "Number of transitive triplets",                             // 5
      "Amount of balance",                                         // 6
      "Number of directed distances equal to 2",                   // 7
      "Root of sum of squared indegrees",                          // 8
      "Root of sum of crossproducts indegree \xD7 outdegree",      // 9
      "Sum of outdegrees up to 0",                                 // 10
      "Sum of square root outdegrees - 0*o.d.",                    // 11
      "Sum of squared (outdegrees - 0)",                           // 12
      "Sum of 1 / (outdegrees + 0)",                               // 13
      "Sum of 1 /((out-deg. + 0)*(out-deg. + 1))",                 // 14
      "Number of 3-cycles",                                        // 15
      "Number of isolates (indegree up to 0)",                     // 16
      "Number of shortest reciprocal 2-paths",                     // 17
      "Sum of Burt-constraint",                                    // 18
      "Sum of ties \xD7 friends",                                  // 19
      "Sum reciprocated ties \xD7 friends",                        // 20
      "Sum of ties inherited through friends",                     // 21
      "Sum of ties shifted with friends",                          // 22
      "Sum of similarity on age \xD7 TIME",                        // 23
      "Sum of similarity on age \xD7 TIME",                        // 24
      "Sum of similarity on age \xD7 TIME",                        // 25
      "Sum of similarity on age \xD7 TIME",                        // 26
      kDefault,                                                    // 27
      kDefault,                                                    // 28
      "Sum of outdegrees \xD7 age",                                // 29
      "Sum of outdegrees \xD7 age",                                // 30
      "Sum of indegrees \xD7 age",                                 // 31
      "Amount of dissimilarity of bridged actors on age",          // 32
      "Sum of similarity on drink \xD7 TIME",                      // 33
      "Sum of similarity on drink \xD7 TIME",                      // 34
      "Sum of similarity on drink \xD7 TIME",                      // 35
      "Sum of similarity on drink \xD7 TIME",                      // 36
      kDefault,                                                    // 37
      kDefault,                                                    // 38
      "Sum of outdegrees \xD7 drink",                              // 39
      "Sum of outdegrees \xD7 drink",                              // 40
      "Sum of indegrees \xD7 drink",                               // 41
      "Amount of dissimilarity of bridged actors on drink",        // 42
      "Broken ties",                                               // 43
      "Broken reciprocated ties",                                  // 44
      "Number of length-2 paths at t1 to new ties",                // 45
      "Broken relation \xD7 friends",                              // 46
      "Broken relation \xD7 similarity on age",                    // 47
      "Broken relation \xD7 similarity on drink",                  // 48
      "Amount of network change \xD7 outdegrees",                  // 49
      "Amount of network change \xD7 indegrees",                   // 50
      "Amount of network change \xD7 reciprocity",                 // 51
      "Amount of network change \xD7 (1/outdegrees)",              // 52
      "Amount of network change \xD7 age",                         // 53
      "Amount of network change \xD7 drink",                       // 54
      "Amount of behavioral change in period 1 on drink",          // 55
      "Amount of behavioral change in period 2 on drink",          // 56
      "beh. drink",                                                // 57
      "beh. drink similarity",                                     // 58
      "beh. drink indegrees",                                      // 59
      "beh. drink outdegrees",                                     // 60
      "beh. drink average alters",                                 // 61
      "beh. drink similarity \xD7 reciprocity",                    // 62
      "beh. drink similarity \xD7 drink",                          // 63
      kDefault,                                                    // 64
      "beh. drink \xD7 directed betweenness",                      // 65
      "beh. drink identitical dyads",                              // 66
      "beh. drink \xD7 local density",                             // 67
      "beh. drink \xD7 drink",                                     // 68
      "net. amount of similarity on drink \xD7 TIME",              // 69
      "net. amount of similarity on drink \xD7 TIME",              // 70
      "net. sum of similarity on drink \xD7 TIME",                 // 71
      "net. sum of similarity on drink \xD7 TIME",                 // 72
      kDefault,                                                    // 73
      kDefault,                                                    // 74
      "net. sum of outdegrees \xD7 drink",                         // 75
      "net. sum of outdegrees \xD7 drink",                         // 76
      "net. sum of indegrees \xD7 drink",                          // 77
      "net. amount of dissimilarity of bridged actors on drink",   // 78
      "beh. drink \xD7 age",                                       // 79
      "inc.beh. drink",                                            // 80
      "inc.beh. drink \xD7 similarity",                            // 81
      "inc.beh. drink \xD7 indegrees",                             // 82
      "inc.beh. drink \xD7 outdegrees",                            // 83
      "inc.beh. drink \xD7 age",                                   // 84
      "dec.beh. drink",                                            // 85
      "dec.beh. drink \xD7 similarity",                            // 86
      "dec.beh. drink \xD7 indegrees",                             // 87
      "dec.beh. drink \xD7 outdegrees",                            // 88
      "dec.beh. drink \xD7 age",                                   // 89
      "Amount of change on drink \xD7 outdegree",                  // 90
      "Amount of change on drink \xD7 indegree",                   // 91
      "Amount of change on drink \xD7 reciprocity",                // 92
      "Amount of change on drink \xD7 age",                        // 93
      "Amount of change on drink \xD7 drink",                      // 94
  };
  ASSERT_EQ(expected.size(), 94u);
  ExpectCatalogue(*spec, expected);
  // 54 = 3 + 22 + 5 + 24. The constant dyadic covariate accounts for the 5, with four rows at
  // 19..22 and a broken relation row at 46; the third wave adds one period row.
  EXPECT_EQ(NetworkStatisticsCount(*spec), 54);
  // The behaviour part has 2 period rows, 22 effects, 1 interaction, 10 inc. and dec. rows and 5
  // change rows, 40 in all.
  EXPECT_EQ(TotalStatisticsCount(*spec), 94);
}

// Symmetric, model type 2 (the symmetric labels win), two behaviour variables
// and no constant covariate, one changing dyadic covariate, parameters chosen
// to reach the symmetric defaults and the rows that hold for both kinds.
TEST(StatisticNamesTest, SymmetricNetworkWithTwoBehaviorVariables) {
  Project p;
  p.waves = 2;
  p.changing = 2;
  // Both changing variables are behaviour variables, so each is the other's interaction partner
  // and is worded as previous, first in statistics 99 and 100.
  p.behavior = 2;
  // A changing dyadic covariate gets its four rows at 18..21 but no broken relation row, so after
  // statistic 44 the list goes straight on to the similarity on alc.
  p.d2 = 1;
  p.symmetric = true;
  p.model_type = 2;
  p.names = {"alc", "tob"};
  p.dyads = {"dist"};
  // Groups: alc at 21..30, tob at 31..40; behaviour effects 7, 8 at 47, 48
  // (alc) and 60, 61 (tob).
  p.parameters = {{8, 3},   {9, -2},  {10, 1},  {11, -1}, {12, -1}, {14, 4},  {21, -1}, {22, 2},
                  {23, -1}, {24, 3},  {25, 7},  {26, 6},  {27, 2},  {28, 3},  {29, 5},  {31, -1},
                  {32, 6},  {33, -2}, {34, 1},  {35, 3},  {36, 16}, {37, 0},  {38, -1}, {47, 2},
                  {48, 21}, {60, 1},  {61, -3}};
  // A behaviour variable takes 12 + (V - 1) = 13 objective parameters here, which puts effect 7 of
  // tob at 40 + 13 + 7 = 60. In slots 4 and 8 the value 3 is V + 1 and points to the first dyadic
  // covariate, dist.
  const auto spec = Named(p);
  // Rows that only make sense for directed ties, such as 3, 8, 14 and 16, keep their numbers and
  // show the default, so positions do not depend on symmetry. A network row and its behaviour copy
  // can differ: slot 1 of alc with value -1 has no wording in row 22 but has one in row 67.
  const std::vector<const char*> expected = {
      "Amount of network change",                                  // 1
      "Number of edges",                                           // 2
      kDefault,                                                    // 3
      "Number of transitive triads",                               // 4
      "Amount of balance",                                         // 5
      "Number of distances equal to 2",                            // 6
      "Root of sum of squared degrees",                            // 7
      kDefault,                                                    // 8
      "Sum of degrees up to 3",                                    // 9
      "Sum of square root degrees - -2*degree",                    // 10
      "Sum of squared (degrees - 1)",                              // 11
      "Sum of 1 / (degrees + -1)",                                 // 12
      "Sum of 1 /((degree + -1)*(degree + 0))",                    // 13
      kDefault,                                                    // 14
      "Number of isolates (indegree up to 4)",                     // 15
      kDefault,                                                    // 16
      "Sum of Burt-constraint",                                    // 17
      "Sum of ties \xD7 dist",                                     // 18
      kDefault,                                                    // 19
      "Sum of ties inherited through dist",                        // 20
      "Sum of ties shifted with dist",                             // 21
      kDefault,                                                    // 22 slot 1, -1
      kDefault,                                                    // 23 slot 2, 2
      kDefault,                                                    // 24 slot 3, -1
      "Sum of similarity on alc \xD7 dist",                        // 25 slot 4, V+1
      kDefault,                                                    // 26 slot 5, 7
      "Sum of squared degrees alter \xD7 alc-ego",                 // 27 slot 6, 6
      "Sum of crossproducts alc-ego \xD7 tob-alter",               // 28 slot 7, 2
      "Sum alc-ego \xD7 dist",                                     // 29 slot 8, V+1
      "Sum of degrees \xD7 alc",                                   // 30
      "Amount of dissimilarity of bridged actors on alc",          // 31
      kDefault,                                                    // 32 slot 1, -1
      "Sum of similarity on tob \xD7 degree",                      // 33 slot 2, 6
      kDefault,                                                    // 34 slot 3, -2
      "Sum of similarity on tob \xD7 alc",                         // 35 slot 4, 1
      "Sum of transitive triads \xD7 tob-ego",                     // 36 slot 5, 3
      "Sum of peripherals \xD7 tob",                               // 37 slot 6, 16
      "Sum of degrees \xD7 tob",                                   // 38 slot 7, 0
      kDefault,                                                    // 39 slot 8, -1
      "Sum of degrees \xD7 tob",                                   // 40
      "Amount of dissimilarity of bridged actors on tob",          // 41
      "Broken ties",                                               // 42
      kDefault,                                                    // 43
      "Number of length-2 paths at t1 to new ties",                // 44
      "Broken relation \xD7 similarity on alc",                    // 45
      "Broken relation \xD7 similarity on tob",                    // 46
      "Amount of network change \xD7 degrees",                     // 47
      kDefault,                                                    // 48
      kDefault,                                                    // 49
      "Amount of network change \xD7 (1/degrees)",                 // 50
      "Amount of network change \xD7 alc",                         // 51
      "Amount of network change \xD7 tob",                         // 52
      "Amount of behavioral change in period 1 on alc",            // 53
      "Amount of behavioral change in period 1 on tob",            // 54
      "beh. alc",                                                  // 55
      "beh. alc similarity",                                       // 56
      "beh. alc degrees",                                          // 57
      "beh. alc outdegrees",                                       // 58
      "beh. alc average alters",                                   // 59
      "beh. alc similarity \xD7 reciprocity",                      // 60
      "beh. alc similarity \xD7 tob",                              // 61
      kDefault,                                                    // 62 parameter 21
      "beh. alc \xD7 directed betweenness",                        // 63
      "beh. alc identitical dyads",                                // 64
      "beh. alc \xD7 local density",                               // 65
      "beh. alc \xD7 alc",                                         // 66
      "net. amount of similarity on alc \xD7 rec \xD7 TIME",       // 67
      kDefault,                                                    // 68
      "net. sum of similarity on alc \xD7 rec \xD7 TIME",          // 69
      "net. sum of similarity on alc \xD7 dist",                   // 70
      kDefault,                                                    // 71
      "net. sum of squared degrees alter \xD7 alc-ego",            // 72
      "net. sum of crossproducts alc-ego \xD7 tob-alter",          // 73
      "net. sum alc-ego \xD7 dist",                                // 74
      "net. sum of degrees \xD7 alc",                              // 75
      "net. amount of dissimilarity of bridged actors on alc",     // 76
      "beh. tob",                                                  // 77
      "beh. tob similarity",                                       // 78
      "beh. tob degrees",                                          // 79
      "beh. tob outdegrees",                                       // 80
      "beh. tob average alters",                                   // 81
      "beh. tob similarity \xD7 reciprocity",                      // 82
      "beh. tob similarity \xD7 alc",                              // 83
      kDefault,                                                    // 84 parameter -3
      "beh. tob \xD7 directed betweenness",                        // 85
      "beh. tob identitical dyads",                                // 86
      "beh. tob \xD7 local density",                               // 87
      "beh. tob \xD7 tob",                                         // 88
      "net. amount of similarity on tob \xD7 rec \xD7 TIME",       // 89
      "net. sum of similarity on tob \xD7 degree",                 // 90
      "net. sum of similarity on tob \xD7 rec \xD7 TIME",          // 91
      "net. sum of similarity on tob \xD7 alc",                    // 92
      "net. sum of transitive triads \xD7 tob-ego",                // 93
      "net. sum of peripherals \xD7 tob",                          // 94
      "net. sum of degrees \xD7 tob",                              // 95
      kDefault,                                                    // 96
      "net. sum of degrees \xD7 tob",                              // 97
      "net. amount of dissimilarity of bridged actors on tob",     // 98
      "beh. alc \xD7 previous tob",                                // 99
      "beh. tob \xD7 previous alc",                                // 100
      "inc.beh. alc",                                              // 101
      "inc.beh. alc \xD7 similarity",                              // 102
      "inc.beh. alc \xD7 indegrees",                               // 103
      "inc.beh. alc \xD7 outdegrees",                              // 104
      "inc.beh. alc \xD7 previous tob",                            // 105
      "dec.beh. alc",                                              // 106
      "dec.beh. alc \xD7 similarity",                              // 107
      "dec.beh. alc \xD7 indegrees",                               // 108
      "dec.beh. alc \xD7 outdegrees",                              // 109
      "dec.beh. alc \xD7 previous tob",                            // 110
      "inc.beh. tob",                                              // 111
      "inc.beh. tob \xD7 similarity",                              // 112
      "inc.beh. tob \xD7 indegrees",                               // 113
      "inc.beh. tob \xD7 outdegrees",                              // 114
      "inc.beh. tob \xD7 previous alc",                            // 115
      "dec.beh. tob",                                              // 116
      "dec.beh. tob \xD7 similarity",                              // 117
      "dec.beh. tob \xD7 indegrees",                               // 118
      "dec.beh. tob \xD7 outdegrees",                              // 119
      "dec.beh. tob \xD7 previous alc",                            // 120
      "Amount of change on alc \xD7 outdegree",                    // 121
      "Amount of change on alc \xD7 indegree",                     // 122
      "Amount of change on alc \xD7 reciprocity",                  // 123
      "Amount of change on alc \xD7 alc",                          // 124
      "Amount of change on alc \xD7 tob",                          // 125
      "Amount of change on tob \xD7 outdegree",                    // 126
      "Amount of change on tob \xD7 indegree",                     // 127
      "Amount of change on tob \xD7 reciprocity",                  // 128
      "Amount of change on tob \xD7 alc",                          // 129
      "Amount of change on tob \xD7 tob",                          // 130
  };
  ASSERT_EQ(expected.size(), 130u);
  ExpectCatalogue(*spec, expected);
  // 52 = 2 + 22 + 4 + 24, where the 4 comes from the changing dyadic covariate.
  EXPECT_EQ(NetworkStatisticsCount(*spec), 52);
  // The behaviour part has 2 period rows, 2 * 22 effects, 2 interactions, 2 * 10 inc. and dec.
  // rows and 2 * 5 change rows: 78 rows after the 52 of the network.
  EXPECT_EQ(TotalStatisticsCount(*spec), 130);
}

// Signed network, M = 3: only constant dyadic covariates enter, and no
// behaviour statistics are written although there is a behaviour variable.
TEST(StatisticNamesTest, SignedNetworkCatalogue) {
  Project p;
  p.waves = 3;
  p.changing = 1;
  p.behavior = 1;
  p.d1 = 1;
  p.d2 = 1;
  p.is_signed = true;
  p.model_type = -1;
  p.names = {"mood"};
  // kin is the constant covariate and trade the changing one. trade must not show up in the
  // labels, so the rows after the five of kin go straight on to mood.
  p.dyads = {"kin", "trade"};
  const auto spec = Named(p);
  // 2 period rows, 13 fixed rows, 5 for the constant dyadic covariate, 6 for the actor variable, 4
  // change rows and one more for the variable make 31. The double blank after "indegrees" belongs
  // to the label.
  const std::vector<const char*> expected = {
      "Amount of network change in period 1",                      // 1
      "Amount of network change in period 2",                      // 2
      "Number of positive ties",                                   // 3
      "Number of negative ties",                                   // 4
      "Number of P/P dyads",                                       // 5
      "Number of 0/0 dyads",                                       // 6
      "Number of N/N dyads",                                       // 7
      "Number of PPP triples",                                     // 8
      "Number of PNN triples",                                     // 9
      "Number of NPN triples",                                     // 10
      "Number of NNP triples",                                     // 11
      "Number of PPN triples",                                     // 12
      "Number of PNP triples",                                     // 13
      "Number of NPP triples",                                     // 14
      "Number of NNN triples",                                     // 15
      "Sum of pos. ties \xD7 kin",                                 // 16
      "Sum of neg. ties \xD7 kin",                                 // 17
      "Sum of P/P dyads \xD7 kin",                                 // 18
      "Sum of 0/0 dyads \xD7 kin",                                 // 19
      "Sum of N/N dyads \xD7 kin",                                 // 20
      "Sum of pos. outdegrees \xD7 mood",                          // 21
      "Sum of pos. indegrees  \xD7 mood",                          // 22
      "Sum of pos. ties \xD7 mood similarity",                     // 23
      "Sum of neg. outdegrees \xD7 mood",                          // 24
      "Sum of neg. indegrees  \xD7 mood",                          // 25
      "Sum of neg. ties \xD7 mood similarity",                     // 26
      "Amount of network change \xD7 outdegrees",                  // 27
      "Amount of network change \xD7 transitive triplets",         // 28
      "Amount of network change \xD7 reciprocity",                 // 29
      "Amount of network change \xD7 (1/(1+outdegrees))",          // 30
      "Amount of network change \xD7 mood",                        // 31
  };
  ExpectCatalogue(*spec, expected);
  // The signed count is the network count; the behaviour count of the record
  // does not apply to this layout.
  EXPECT_EQ(NetworkStatisticsCount(*spec), 31);
}

// One observation, symmetric, a constant covariate and both kinds of dyadic
// covariate (only the constant one enters).
TEST(StatisticNamesTest, OneObservationSymmetricCatalogue) {
  Project p;
  p.waves = 1;
  p.constant = 1;
  p.d1 = 1;
  p.d2 = 1;
  p.symmetric = true;
  p.names = {"sex"};
  p.dyads = {"kin", "trade"};
  // With one observation there are no period rows, so an objective parameter has the same number
  // as the statistic it shapes: 12 puts -1 into statistic 12, and 13 puts 2 and 2 + 1 = 3 into
  // statistic 13. Parameter 19 is not set and shows as 0.
  p.parameters = {{12, -1}, {13, 2}, {16, 3}, {17, -2}, {18, 5}};
  const auto spec = Named(p);
  const std::vector<const char*> expected = {
      "Number of edges",                               // 1
      "Number of mutual dyads",                        // 2
      "Number of out-2-stars",                         // 3
      "Number of in-2-stars",                          // 4
      "Number of 2-paths",                             // 5
      "Number of triangles",                           // 6
      "Number of 3-cycles",                            // 7
      "Number of out-3-stars",                         // 8
      "Number of in-3-stars",                          // 9
      "Number of out-4-stars",                         // 10
      "Number of in-4-stars",                          // 11
      "Sum of 1/(outdegrees + -1)",                    // 12
      "Sum of 1/(out-deg. + 2)(out-deg. + 3)",         // 13
      "Number pairs dir. + indirectly connected",      // 14
      "Number of pairs indirectly connected",          // 15
      "Linear combination k-stars, parameter 3",       // 16
      "Linear combination k-stars, parameter -2",      // 17
      "Linear combination k-triangles, parameter 5",   // 18
      "Linear combination indep. 2-paths, par. 0",     // 19
      "Sum of ties * kin",                             // 20
      "Sum indegrees  * sex",                          // 21
      "Sum outdegrees * sex",                          // 22
      "Similarity on sex",                             // 23
      "Sum reciprocated ties * kin",                   // 24
  };
  ExpectCatalogue(*spec, expected);
  // 24 = 19 fixed rows + 1 for ties with kin + 3 for sex + 1 for reciprocated ties with kin. The
  // two kin rows are not neighbours, because the rows of the actor covariate come between them.
  EXPECT_EQ(TotalStatisticsCount(*spec), 24);
}

TEST(StatisticNamesTest, OneObservationDirectedLabels) {
  Project p;
  p.waves = 1;
  p.constant = 1;
  p.d1 = 1;
  p.names = {"sex"};
  p.dyads = {"kin"};
  p.parameters = {{16, 3}, {17, -2}};
  const auto spec = Named(p);
  // Lists labels that read differently from the symmetric case above. The double blank before
  // "parameter -2" is part of the text.
  const struct {
    int position;
    const char* label;
  } cases[] = {
      {1, "Number of arcs"},
      {6, "Number of transitive triplets"},
      {16, "Linear combination k-out-stars, parameter 3"},
      {17, "Linear combination k-in-stars,  parameter -2"},
  };
  for (const auto& c : cases) EXPECT_EQ(spec->StatisticLabels[c.position], Padded(c.label)) << c.position;
}

TEST(StatisticNamesTest, OneObservationWithoutCovariatesHasNineteenStatistics) {
  Project p;
  p.waves = 1;
  const auto spec = Named(p);
  // Spelled out without Padded, so that one check of the padding rests on a plain count: 14 bytes
  // of text and 46 blanks.
  EXPECT_EQ(spec->StatisticLabels[1], "Number of arcs" + std::string(46, ' '));
  EXPECT_EQ(spec->StatisticLabels[19], Padded("Linear combination indep. 2-paths, par. 0"));
  // The 44-byte default shows that nothing was written after the fixed rows.
  EXPECT_EQ(spec->StatisticLabels[20], kDefault44);
  EXPECT_EQ(TotalStatisticsCount(*spec), 19);
}

TEST(StatisticNamesTest, PeriodStatisticsNameTheirPeriodFromThreeWaves) {
  Project p;
  p.waves = 2;
  EXPECT_EQ(Named(p)->StatisticLabels[1], Padded("Amount of network change"));
  // Five waves have four periods, so the period rows take positions 1..4 and the first fixed row
  // moves from 2 to 5.
  p.waves = 5;
  const auto spec = Named(p);
  for (int period = 1; period <= 4; ++period) {
    EXPECT_EQ(spec->StatisticLabels[period],
              Padded("Amount of network change in period " + std::to_string(period)));
  }
  EXPECT_EQ(spec->StatisticLabels[5], Padded("Number of ties"));
}

TEST(StatisticNamesTest, DegreeStatisticsFollowTheModelType) {
  // A directed network has wording for all five rows with model type 1, for three with type 2, and
  // for none with types 3 and -1. A symmetric one has its own wording even with type 3, so
  // symmetry is decided before the model type.
  const struct {
    bool symmetric;
    int model_type;
    const char* labels[5];  // positions M + 7 .. M + 11 (M = 2), with P(8..12) = 2, 3, 4, 5, 6
  } cases[] = {
      {false, 1,
       {"Sum of outdegrees up to 2", "Sum of square root outdegrees - 3*o.d.",
        "Sum of squared (outdegrees - 4)", "Sum of 1 / (outdegrees + 5)",
        "Sum of 1 /((out-deg. + 6)*(out-deg. + 7))"}},
      {false, 2,
       {"Number of outdegrees up to 2", "Sum of logarithm(o.d. + 1)",
        "Sum of (o.d.+0.5)*(log(o.d.+1)-1)", nullptr, nullptr}},
      {false, 3, {nullptr, nullptr, nullptr, nullptr, nullptr}},
      {false, -1, {nullptr, nullptr, nullptr, nullptr, nullptr}},
      {true, 3,
       {"Sum of degrees up to 2", "Sum of square root degrees - 3*degree", "Sum of squared (degrees - 4)",
        "Sum of 1 / (degrees + 5)", "Sum of 1 /((degree + 6)*(degree + 7))"}},
  };
  for (const auto& c : cases) {
    Project p;
    p.symmetric = c.symmetric;
    p.model_type = c.model_type;
    // Parameter n shapes statistic n + M - 1, here n + 1, so 8..12 belong to the rows 9..13
    // checked below. Five different values show that a row reads its own parameter; the last one
    // appears twice, as 6 and as 6 + 1 = 7.
    p.parameters = {{8, 2}, {9, 3}, {10, 4}, {11, 5}, {12, 6}};
    const auto spec = Named(p);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(spec->StatisticLabels[9 + i], Padded(c.labels[i] ? c.labels[i] : kDefault44))
          << "symmetric " << c.symmetric << " model type " << c.model_type << " position " << 9 + i;
    }
    // In these cases the row after the degree statistics depends on symmetry alone. Model type -1
    // still gets the 3-cycles here, because the signed layout is chosen by the signed flag and not
    // by the model type.
    EXPECT_EQ(spec->StatisticLabels[13 + 1], Padded(c.symmetric ? kDefault44 : "Number of 3-cycles"));
  }
}

// Every row of the covariate slot tables, for the network statistic (group of
// actor variable 1, statistic M + 15 + s with M = 2) and for the behaviour
// variable's copy (offset 12 + s), on a directed network. V = 2: "sex" is a
// constant covariate, "beh" the behaviour variable; its own slots are set.
struct SlotCase {
  // Slots 1 to 8 come in pairs that share their wording: 1 and 2, 3 and 4, 5 and 6, 7 and 8. The
  // cases switch between the two of a pair to cover both.
  int slot;
  // The meaning depends on the slot. In slots 1, 2, 5 and 6 the value picks an effect. In slots 3,
  // 4, 7 and 8 the values 1..V name an actor variable and V + 1..V + 10 a dyadic covariate. Slots
  // 9 and 10 ignore it.
  int parameter;
  const char* network;   // variable 1 ("sex")
  const char* behavior;  // variable 2 ("beh"), copy in the behaviour group
};

TEST(StatisticNamesTest, CovariateSlotRowsOnADirectedNetwork) {
  // Many values are edges of the ranges. With V = 2, value 3 is the first dyadic covariate, 12 the
  // tenth and last, and 13 gives the default. In slots 3 and 4 both -1 and -7 read as rec and
  // TIME, whereas in slots 1 and 2 only -1 does and -2 has no wording.
  const SlotCase cases[] = {
      {1, -1, "Sum of similarity on sex \xD7 rec \xD7 TIME", "net. amount of similarity on beh \xD7 rec \xD7 TIME"},
      {1, 0, "Sum of similarity on sex \xD7 TIME", "net. amount of similarity on beh \xD7 TIME"},
      {2, 1, "Amount of similarity on sex", "net. amount of similarity on beh"},
      {1, 2, "Sum of reciprocated ties \xD7 similarity on sex",
       "net. sum of reciprocated ties \xD7 similarity on beh"},
      {2, 3, "Sum of transitive triplets \xD7 similarity on sex",
       "net. sum of transitive triplets \xD7 similarity on beh"},
      {1, 4, "Sum of balance \xD7 similarity on sex", "net. sum of balance \xD7 similarity on beh"},
      {2, 5, "Sum of shortest 2-paths \xD7 similarity on sex",
       "net. sum of shortest 2-paths \xD7 similarity on beh"},
      {1, 6, "Sum of similarity on sex \xD7 indegree", "net. sum of similarity on beh \xD7 indegree"},
      {2, 7, "Sum of similarity on sex \xD7 outdegree", "net. sum of similarity on beh \xD7 outdegree"},
      {1, 16, "Sum of similarity on sex of peripherals to triads",
       "net. sum of similarity on beh of peripherals to triads"},
      {1, 8, nullptr, nullptr},
      {2, -2, nullptr, nullptr},
      {3, 0, "Sum of similarity on sex \xD7 TIME", "net. sum of similarity on beh \xD7 TIME"},
      {4, -1, "Sum of similarity on sex \xD7 rec \xD7 TIME", "net. sum of similarity on beh \xD7 rec \xD7 TIME"},
      {3, -7, "Sum of similarity on sex \xD7 rec \xD7 TIME", "net. sum of similarity on beh \xD7 rec \xD7 TIME"},
      {4, 2, "Sum of similarity on sex \xD7 beh", "net. sum of similarity on beh \xD7 beh"},
      {3, 3, "Sum of similarity on sex \xD7 kin", "net. sum of similarity on beh \xD7 kin"},
      {4, 12, "Sum of similarity on sex \xD7 prw. cov. 10", "net. sum of similarity on beh \xD7 prw. cov. 10"},
      {3, 13, nullptr, nullptr},
      {5, 1, "Sum of outdegrees \xD7 sex", "net. sum of outdegrees \xD7 beh"},
      {6, 2, "Sum of reciprocated ties \xD7 sex-ego", "net. sum of reciprocated ties \xD7 beh-ego"},
      {5, 3, "Sum of transitive triplets \xD7 sex-ego", "net. sum of transitive triplets \xD7 beh-ego"},
      {6, 4, "Sum of balance \xD7 sex-ego", "net. sum of balance \xD7 beh-ego"},
      {5, 5, "Sum of directed distances-2 \xD7 sex-ego", "net. sum of directed distances-2 \xD7 beh-ego"},
      {6, 6, "Sum of squared indegrees alter \xD7 sex-ego", "net. sum of squared indegrees alter \xD7 beh-ego"},
      {5, 7, "Sum of (indeg.\xD7outdeg.) alter \xD7 sex-ego",
       "net. sum of (indeg.\xD7outdeg.) alter \xD7 beh-ego"},
      {6, 16, "Sum of peripherals \xD7 sex", "net. sum of peripherals \xD7 beh"},
      {5, 0, nullptr, nullptr},
      {6, -1, nullptr, nullptr},
      {7, 0, "Sum of outdegrees \xD7 sex", "net. sum of outdegrees \xD7 beh"},
      {8, 1, "Sum of crossproducts sex-ego \xD7 sex-alter", "net. sum of crossproducts beh-ego \xD7 sex-alter"},
      {7, 3, "Sum sex-ego \xD7 kin", "net. sum beh-ego \xD7 kin"},
      {8, -1, nullptr, nullptr},
      {7, 13, nullptr, nullptr},
      {9, -5, "Sum of indegrees \xD7 sex", "net. sum of indegrees \xD7 beh"},
      {10, 99, "Amount of dissimilarity of bridged actors on sex",
       "net. amount of dissimilarity of bridged actors on beh"},
  };
  for (const auto& c : cases) {
    Project p;
    p.constant = 1;
    p.changing = 1;
    p.behavior = 1;
    p.names = {"sex", "beh"};
    p.dyads = {"kin"};  // D = 0: parameters V+1..V+10 still read the stored names
    // The same value goes into the slot of both variables, so one case checks the network row of
    // sex and the behaviour copy of beh at once.
    p.parameters = {{16 + c.slot, c.parameter}, {26 + c.slot, c.parameter}};
    const auto spec = Named(p);
    // S_N = 2 + 22 + 24 = 48; behaviour group at 49 + 1 .. 49 + 22.
    EXPECT_EQ(spec->StatisticLabels[17 + c.slot], Padded(c.network ? c.network : kDefault44))
        << "slot " << c.slot << " parameter " << c.parameter;
    // The copies of the ten slots come after the 12 effects of the behaviour variable itself, so
    // slot 1 is statistic 49 + 12 + 1 = 62.
    EXPECT_EQ(spec->StatisticLabels[49 + 12 + c.slot], Padded(c.behavior ? c.behavior : kDefault44))
        << "slot " << c.slot << " parameter " << c.parameter;
  }
}

TEST(StatisticNamesTest, SymmetricSlotRowsWhereTheKindsDiffer) {
  // Value -1 in slots 1 and 3 has no network label here but keeps its wording in the behaviour
  // copy, so the two columns cannot be derived from each other. Values 2 and 7 in slots 1, 2 and 6
  // give the default in both.
  const SlotCase cases[] = {
      {1, -1, nullptr, "net. amount of similarity on beh \xD7 rec \xD7 TIME"},
      {2, 2, nullptr, nullptr},
      {1, 3, "Sum of transitive triads \xD7 similarity on sex",
       "net. sum of transitive triads \xD7 similarity on beh"},
      {2, 6, "Sum of similarity on sex \xD7 degree", "net. sum of similarity on beh \xD7 degree"},
      {1, 7, nullptr, nullptr},
      {3, -1, nullptr, "net. sum of similarity on beh \xD7 rec \xD7 TIME"},
      {5, 1, "Sum of degrees \xD7 sex", "net. sum of degrees \xD7 beh"},
      {6, 2, nullptr, nullptr},
      {5, 3, "Sum of transitive triads \xD7 sex-ego", "net. sum of transitive triads \xD7 beh-ego"},
      {6, 5, "Sum of distances-2 \xD7 sex-ego", "net. sum of distances-2 \xD7 beh-ego"},
      {5, 6, "Sum of squared degrees alter \xD7 sex-ego", "net. sum of squared degrees alter \xD7 beh-ego"},
      {6, 7, nullptr, nullptr},
      {8, 0, "Sum of degrees \xD7 sex", "net. sum of degrees \xD7 beh"},
      {9, 0, "Sum of degrees \xD7 sex", "net. sum of degrees \xD7 beh"},
  };
  for (const auto& c : cases) {
    Project p;
    p.constant = 1;
    p.changing = 1;
    p.behavior = 1;
    // Symmetry changes the wording and not the layout, so the positions checked below are the same
    // as in the directed test.
    p.symmetric = true;
    p.names = {"sex", "beh"};
    p.parameters = {{16 + c.slot, c.parameter}, {26 + c.slot, c.parameter}};
    const auto spec = Named(p);
    EXPECT_EQ(spec->StatisticLabels[17 + c.slot], Padded(c.network ? c.network : kDefault44))
        << "slot " << c.slot << " parameter " << c.parameter;
    EXPECT_EQ(spec->StatisticLabels[49 + 12 + c.slot], Padded(c.behavior ? c.behavior : kDefault44))
        << "slot " << c.slot << " parameter " << c.parameter;
  }
}

TEST(StatisticNamesTest, BehaviorParameterNamesOnlyStoredVariables) {
  // Behaviour effects 7 and 8 name any of the 20 stored actor variables.
  const struct {
    // 20 is the last actor variable with a stored name, and 127 the largest value an 8-bit
    // parameter holds. The variable need not be part of the model: 20 gets its label although the
    // project has a single variable.
    int parameter;
    const char* similarity;
    const char* variance;
  } cases[] = {
      {1, "beh. beh similarity \xD7 beh", "beh. beh neighbourhood variance on beh"},
      {20, "beh. beh similarity \xD7 ind. cov. 20", "beh. beh neighbourhood variance on ind. cov. 20"},
      {0, nullptr, nullptr},
      {21, nullptr, nullptr},
      {-1, nullptr, nullptr},
      {127, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    Project p;
    p.changing = 1;
    p.behavior = 1;
    p.names = {"beh"};
    // N_O = 26; behaviour effects 7 and 8 at 33 and 34; S_N = 36, group at 37.
    p.parameters = {{33, c.parameter}, {34, c.parameter}};
    const auto spec = Named(p);
    // The behaviour group starts at 38, after the period row at 37, so effects 7 and 8 are
    // statistics 44 and 45.
    EXPECT_EQ(spec->StatisticLabels[37 + 7], Padded(c.similarity ? c.similarity : kDefault44)) << c.parameter;
    EXPECT_EQ(spec->StatisticLabels[37 + 8], Padded(c.variance ? c.variance : kDefault44)) << c.parameter;
  }
}

TEST(StatisticNamesTest, OwnCovariateParameterChangesTheBehaviorCopy) {
  Project p = WorkedExample();
  // Position 27 already holds 1 from the worked example. This later pair replaces it with 4, which
  // stands for balance in slot 1.
  p.parameters.push_back({26 + 1, 4});  // slot 1 of drink's group
  const auto spec = Named(p);
  // One parameter drives two labels: the network row at 17 + 10 + 1 = 28 and its copy at 49 + 12 +
  // 1 = 62.
  EXPECT_EQ(spec->StatisticLabels[28], Padded("Sum of balance \xD7 similarity on drink"));
  EXPECT_EQ(spec->StatisticLabels[62], Padded("net. sum of balance \xD7 similarity on drink"));
}

TEST(StatisticNamesTest, SingleBehaviorVariableHasNoInteractions) {
  Project p;
  p.changing = 1;
  p.behavior = 1;
  p.names = {"x"};
  const auto spec = Named(p);
  // S_N = 36; period 37; group 38..59; no interactions; endowment 60..67;
  // rate 68..71.
  const std::vector<std::pair<int, const char*>> cases = {
      {36, "Amount of network change \xD7 x"},
      {37, "Amount of behavioral change in period 1 on x"},
      {38, "beh. x"},
      {59, "net. amount of dissimilarity of bridged actors on x"},
      {60, "inc.beh. x"},
      {63, "inc.beh. x \xD7 outdegrees"},
      {64, "dec.beh. x"},
      {67, "dec.beh. x \xD7 outdegrees"},
      {68, "Amount of change on x \xD7 outdegree"},
      {71, "Amount of change on x \xD7 x"},
  };
  for (const auto& [position, label] : cases) EXPECT_EQ(spec->StatisticLabels[position], Padded(label)) << position;
  EXPECT_EQ(spec->StatisticLabels[72], kDefault44);
  // 71 = 36 + 1 + 22 + 0 + 8 + 4. With V = 1 there is no other variable to interact with, so inc.
  // and dec. have 4 rows each, and the change rows are the three fixed ones and x itself.
  EXPECT_EQ(TotalStatisticsCount(*spec), 71);
}

TEST(StatisticNamesTest, WithoutBehaviorVariablesTheCatalogueEndsWithTheNetwork) {
  Project p;
  p.constant = 2;
  p.names = {"a", "b"};
  const auto spec = Named(p);
  const int network_count = NetworkStatisticsCount(*spec);
  EXPECT_EQ(network_count, 2 + 22 + 24);
  EXPECT_EQ(TotalStatisticsCount(*spec), network_count);
  // The network part closes with the change row of the last actor variable. Finding it exactly at
  // the count, with an untouched entry after it, ties the count to the labels really written.
  EXPECT_EQ(spec->StatisticLabels[network_count], Padded("Amount of network change \xD7 b"));
  EXPECT_EQ(spec->StatisticLabels[network_count + 1], kDefault44);
}

TEST(StatisticNamesTest, ChangingExogenousCovariateIsNotPrevious) {
  // A = 1 constant, then behaviour variable 2 and exogenous changing 3.
  Project p;
  p.constant = 1;
  p.changing = 2;
  p.behavior = 1;
  p.names = {"c", "b", "x"};
  const auto spec = Named(p);
  // V = 3: S_N = 2 + 22 + 36 = 60; I = 60 + 1 + 22 = 83; N = 60 + (2 + 3 + 20) = 85.
  EXPECT_EQ(spec->StatisticLabels[84], Padded("beh. b \xD7 c"));
  // The word previous appears only where the partner is a behaviour variable too. x changes over
  // time but is exogenous, so it is worded like the constant c.
  EXPECT_EQ(spec->StatisticLabels[85], Padded("beh. b \xD7 x"));
  EXPECT_EQ(spec->StatisticLabels[85 + 5], Padded("inc.beh. b \xD7 c"));
  EXPECT_EQ(spec->StatisticLabels[85 + 6], Padded("inc.beh. b \xD7 x"));
  // inc. and dec. have 4 rows of their own and then V - 1 = 2 interactions each. inc. takes 86..91
  // and dec. 92..97, so the partner x of dec. is the last of them, 97.
  EXPECT_EQ(spec->StatisticLabels[85 + 3 + 7 + 2], Padded("dec.beh. b \xD7 x"));
  // The 60 network rows are followed by 1 period row, 22 effects, 2 interactions, 12 inc. and dec.
  // rows and 6 change rows: 43 more, 103 in all.
  EXPECT_EQ(TotalStatisticsCount(*spec), 60 + 2 + 29 + 12);
  EXPECT_EQ(spec->StatisticLabels[103], Padded("Amount of change on b \xD7 x"));
}

TEST(StatisticNamesTest, LongNamesAreCutToSixtyBytes) {
  Project p;
  p.changing = 1;
  p.behavior = 1;
  p.names = {"abcdefghijkl"};
  const auto spec = Named(p);
  // Offset 22 of the behaviour group: 50 + 12 = 62 bytes, cut to 60.
  EXPECT_EQ(spec->StatisticLabels[37 + 22], "net. amount of dissimilarity of bridged actors on abcdefghij");
  // Short labels are padded and long ones cut, so all written entries end up with one length,
  // whatever the length of the name.
  for (int i = 1; i <= TotalStatisticsCount(*spec); ++i) EXPECT_EQ(spec->StatisticLabels[i].size(), 60u) << i;
}

TEST(StatisticNamesTest, NamesBeyondTheTablesLeaveTheDefault) {
  // 21 actor variables: group 21 has no stored name.
  Project p;
  // The layout still gives variable 21 its rows and counts them. They must hold the default text
  // and not a name read from outside the table.
  p.constant = 21;
  const auto spec = Named(p);
  // Group k at 2 + 15 + 10(k - 1) + s; slot 10 of groups 20 and 21.
  EXPECT_EQ(spec->StatisticLabels[17 + 190 + 10],
            Padded("Amount of dissimilarity of bridged actors on ind. cov. 20"));
  EXPECT_EQ(spec->StatisticLabels[17 + 200 + 10], Padded(kDefault44));
  const int last = NetworkStatisticsCount(*spec);  // R + 3 + 21
  // The count is 2 + 22 + 12 * 21 = 276. It has to stay within the table, so that the default at
  // the end is due to the name and not to the limit of 500.
  ASSERT_LE(last, 500);
  EXPECT_EQ(spec->StatisticLabels[last - 1], Padded("Amount of network change \xD7 ind. cov. 20"));
  EXPECT_EQ(spec->StatisticLabels[last], Padded(kDefault44));

  // 11 dyadic covariates: the eleventh has no stored name.
  Project q;
  // In the panel layout the rows of dyadic covariate j start at 17 + 4(j - 1) + 1, so the tenth
  // begins at 54 and the eleventh at 58. Its third row, 60, is checked as well, since it also
  // carries the name.
  q.d1 = 11;
  const auto dyadic = Named(q);
  EXPECT_EQ(dyadic->StatisticLabels[17 + 36 + 1], Padded("Sum of ties \xD7 prw. cov. 10"));
  EXPECT_EQ(dyadic->StatisticLabels[17 + 40 + 1], Padded(kDefault44));
  EXPECT_EQ(dyadic->StatisticLabels[17 + 40 + 3], Padded(kDefault44));
  // With one observation the rows for ties follow the 19 fixed rows directly, one per covariate,
  // so 29 belongs to the tenth and 30 to the eleventh.
  q.waves = 1;
  const auto one = Named(q);
  EXPECT_EQ(one->StatisticLabels[29], Padded("Sum of ties * prw. cov. 10"));
  EXPECT_EQ(one->StatisticLabels[30], Padded(kDefault44));
}

TEST(StatisticNamesTest, OversizedProjectWritesNothingBeyondPosition500) {
  // The limit is met in different blocks. The first project has 99 + 22 + 60 + 10 + 300 = 491
  // network rows and crosses 500 among the behaviour period rows. The second reaches 264 + 10 +
  // 220 = 494 with its effects and crosses in the interactions. The third crosses in the signed
  // layout and the fourth in the layout for one observation.
  const Project projects[] = {
      {99, 20, 5, 5, 10, 5, false, false, 1, {}, {}, {}},
      {2, 5, 15, 10, 0, 0, false, false, 1, {}, {}, {{500, 1}}},
      {99, 60, 0, 0, 10, 5, false, true, -1, {}, {}, {}},
      {1, 200, 0, 0, 15, 0, true, false, 1, {}, {}, {}},
  };
  for (const auto& p : projects) {
    const auto spec = Named(p);
    // The count is not cut off at the size of the label table. Code that loops up to it has to
    // compare it with 500 before using it as an index.
    EXPECT_GT(TotalStatisticsCount(*spec), 500);
    EXPECT_EQ(spec->StatisticLabels[0], kDefault44);
    // 60 bytes at all these positions show that the catalogue was filled right up to the last
    // entry; writing that stopped early would leave 44 bytes.
    for (int i = 1; i <= 500; ++i) EXPECT_EQ(spec->StatisticLabels[i].size(), 60u) << i;
  }
}

TEST(StatisticNamesTest, RenamingReplacesAnEarlierCatalogue) {
  auto spec = Named(WorkedExample());
  // The same record becomes a model with one observation and no covariates. The objective
  // parameters are kept, but their numbers now belong to other rows: 19 was slot 3 of age (16 + 3)
  // with value 1 and now shapes statistic 19.
  spec->NumberOfWaves = 1;
  spec->ConstantCovariates = 0;
  spec->ChangingVariables = 0;
  spec->BehaviorVariables = 0;
  StatisticNames(*spec);
  // Objective parameter 19 still holds 1 from the earlier model.
  EXPECT_EQ(spec->StatisticLabels[19], Padded("Linear combination indep. 2-paths, par. 1"));
  // Rows 20..87 of the first catalogue must be gone, so StatisticNames has to put the default back
  // over the whole table and not only write the new labels.
  for (int i = 20; i <= 500; ++i) EXPECT_EQ(spec->StatisticLabels[i], kDefault44) << i;
}

// A statistic of a panel keeps, observed at the first two waves only, the
// label it has there (the network's period statistic loses its period), and
// the statistics of later periods have no number: every statistic of the
// two-wave catalogue is reached from exactly one of the panel's.
TEST(StatisticNamesTest, FirstPeriodStatisticsOfALongerPanel) {
  struct Case {
    const char* what;
    Project project;
  };
  Project directed;
  directed.waves = 3;
  directed.constant = 1;
  directed.changing = 2;
  directed.behavior = 1;
  directed.d1 = 1;
  directed.d2 = 1;
  directed.names = {"age", "drink", "smoke"};
  directed.dyads = {"kin", "advice"};
  directed.parameters = {{48 + 7, 2}};  // a behaviour effect with a named variable
  // Starts as a copy of the directed project, so the settings above must be complete before this
  // line. With behavior raised to 2, smoke turns from an exogenous covariate into a behaviour
  // variable.
  Project two_behaviours = directed;
  two_behaviours.waves = 4;
  two_behaviours.behavior = 2;
  two_behaviours.symmetric = true;
  Project plain;
  plain.waves = 5;
  Project signed_network;
  signed_network.waves = 4;
  signed_network.changing = 1;
  signed_network.d1 = 1;
  signed_network.is_signed = true;
  signed_network.model_type = -1;
  signed_network.names = {"age"};
  signed_network.dyads = {"kin"};
  const Case cases[] = {{"directed, behaviour, changing covariates", directed},
                        {"symmetric, two behaviour variables, four waves", two_behaviours},
                        {"no covariates, five waves", plain},
                        {"signed, four waves", signed_network}};
  // Evens out the one difference in wording: a panel names period 1 in the network's period row,
  // and a two-wave model does not. Behaviour period rows name their period in both catalogues, so
  // they pass through unchanged.
  const auto first_period_label = [](std::string label) {
    const std::string dated = "Amount of network change in period 1";
    if (label.compare(0, dated.size(), dated) == 0) label = Padded("Amount of network change");
    return label;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto panel = Named(c.project);
    Project first = c.project;
    // Only the number of waves differs between the two models. Objective parameter positions do
    // not depend on it, so the same parameters shape the same effects in both.
    first.waves = 2;
    const auto two_waves = Named(first);
    // In the directed project the panel has 114 statistics and the two-wave model 112: the network
    // and the behaviour variable each lose their row for period 2.
    const int panel_count = TotalStatisticsCount(*panel);
    const int count = TotalStatisticsCount(*two_waves);
    // Counts how often a two-wave number is hit. Index 0 stays unused, because 0 stands for no
    // counterpart.
    std::vector<int> reached(static_cast<std::size_t>(count) + 1, 0);
    for (int code = 1; code <= panel_count; ++code) {
      const int number = FirstPeriodStatistic(*panel, code);
      const std::string& label = panel->StatisticLabels[static_cast<std::size_t>(code)];
      // With five waves and no covariates, statistics 2, 3 and 4 are the later periods and give 0,
      // while statistic 5, Number of ties, becomes 2.
      if (number == 0) {
        // A dropped row must name a period, and not the first one. The search for "in period 1"
        // would also match period 10, so the projects above have to stay at ten waves or fewer.
        EXPECT_TRUE(label.find("in period 1") == std::string::npos && label.find("in period ") != std::string::npos)
            << "statistic " << code << ": " << label;
        continue;
      }
      // These checks end the test on failure because number is used as an index into reached and
      // the label table right below.
      ASSERT_GE(number, 1) << code;
      ASSERT_LE(number, count) << code;
      ++reached[static_cast<std::size_t>(number)];
      EXPECT_EQ(first_period_label(label), two_waves->StatisticLabels[static_cast<std::size_t>(number)])
          << "statistic " << code << " as " << number;
    }
    // One hit per number means both that no two rows of the panel share a number and that no row
    // of the two-wave model is left out.
    for (int number = 1; number <= count; ++number) EXPECT_EQ(reached[static_cast<std::size_t>(number)], 1) << number;
  }
  // Two waves and one observation keep their numbers.
  for (const int waves : {1, 2}) {
    Project p = directed;
    p.waves = waves;
    // Make is enough here, since numbers are compared and no labels are read.
    const auto spec = Make(p);
    // 120 lies beyond the 112 statistics of the two-wave model, and 40 beyond the 30 of the model
    // with one observation, so the code comes back unchanged even where no such statistic exists.
    for (const int code : {1, 2, 3, 40, 120}) EXPECT_EQ(FirstPeriodStatistic(*spec, code), code);
  }
}

}  // namespace
}  // namespace malvexa
