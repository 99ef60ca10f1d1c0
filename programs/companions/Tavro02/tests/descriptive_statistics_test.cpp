/*
 * Checks the descriptive statistics in two ways: against small networks whose figures can be
 * worked out by hand, and against random networks counted a second time by the helpers in
 * independent_counts.h. The fixture builds a project in the global data arrays, and Describe runs
 * the preparation and the description on it and returns the written text. Since the arrays are
 * shared by the whole process, a test that builds several projects resets them between rounds, and
 * TearDown does so at the end. Many expectations compare whole report lines, so a change of column
 * widths or wording shows up here as well as a wrong count.
 */
#include "programs/companions/Tavro02/descriptive_statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "lib/project/project_attach.h"
#include "platform/test_support/temp_dir.h"
#include "platform/test_support/text_lines.h"
#include "programs/companions/Tavro02/tests/independent_counts.h"

namespace malvexa {
namespace {

using testing::JoinLines;
using testing::ReadWholeFile;
using Ties = std::vector<std::pair<int, int>>;

// The tests share spec_ and the global arrays: MakeProject sets the sizes in both, and SetTies and
// Describe rely on it having run.
class DescriptiveStatisticsTest : public ::testing::Test {
 protected:
  // Both globals outlive the fixture object, so without the resets the data of one test would
  // still be there for the next.
  void TearDown() override {
    DataArrays.reset();
    ProjectGlobals.reset();
  }
  // A project of n actors and M observations without covariates; every
  // diagonal pair missing, as the project initialisation leaves it.
  void MakeProject(int n, int M) {
    spec_.NumberOfActors = n;
    spec_.NumberOfWaves = M;
    AllocateProjectData(spec_, n, 0, 0, M);
    for (int w = 1; w <= M; ++w) {
      for (int i = 1; i <= n; ++i) SetTieMissing(i, i, w, true);
    }
  }
  // Adds ties and clears none, so a second call for the same wave builds on the first. Pairs are
  // directed: a mutual tie needs both {1, 2} and {2, 1}.
  void SetTies(int w, const Ties& ties) {
    for (const auto& [i, j] : ties) SetObservedTie(i, j, w, true);
  }
  // The data description, as written into the primary output file.
  std::string Describe() {
    TextFile out("describe.out");
    TextFile log("describe.log");
    out.Rewrite();
    log.Rewrite();
    // PrepareData has to run before DescribeNetworks. Whatever it writes is dropped by the second
    // Rewrite, so the returned text holds the description alone.
    PrepareData(spec_, out);
    out.Close();
    out.Rewrite();
    DescribeNetworks(spec_, out, log);
    out.Close();
    log.Close();
    // The description must leave the log untouched; this is checked on every call, whatever the
    // calling test is about.
    EXPECT_EQ(ReadWholeFile("describe.log"), "");
    return ReadWholeFile("describe.out");
  }

  testing::TempDir dir_;
  ModelSpecification spec_;
};

// One triad of each type, drawn on actors 1, 2, 3.
struct TriadCase {
  // Four characters wide, with a trailing blank where the type has no letter, because it is
  // compared with TriadTypeName as it stands.
  const char* label;
  Ties ties;
};
// The position gives the type number: entry k - 1 is type k, so 021C at position 5 is type 6. The
// three digits are the numbers of mutual, asymmetric and null dyads. In 120C the mutual dyad is 1
// <-> 3, the asymmetric ones are 1 -> 2 and 2 -> 3, and no dyad is null.
const TriadCase kTriads[] = {
    {"003 ", {}},
    {"012 ", {{1, 2}}},
    {"102 ", {{1, 2}, {2, 1}}},
    {"021D", {{2, 1}, {2, 3}}},
    {"021U", {{1, 2}, {3, 2}}},
    {"021C", {{1, 2}, {2, 3}}},
    {"111D", {{1, 2}, {2, 1}, {3, 2}}},
    {"111U", {{1, 2}, {2, 1}, {2, 3}}},
    {"030T", {{1, 2}, {3, 2}, {1, 3}}},
    {"030C", {{1, 2}, {2, 3}, {3, 1}}},
    {"201 ", {{1, 2}, {2, 1}, {2, 3}, {3, 2}}},
    {"120D", {{2, 1}, {2, 3}, {1, 3}, {3, 1}}},
    {"120U", {{1, 2}, {3, 2}, {1, 3}, {3, 1}}},
    {"120C", {{1, 2}, {2, 3}, {1, 3}, {3, 1}}},
    {"210 ", {{1, 2}, {2, 3}, {3, 2}, {1, 3}, {3, 1}}},
    {"300 ", {{1, 2}, {2, 1}, {2, 3}, {3, 2}, {1, 3}, {3, 1}}},
};

TEST_F(DescriptiveStatisticsTest, EveryTriadIsCountedAsItsTypeUnderEveryNumberingOfItsActors) {
  MakeProject(3, 1);
  for (int k = 1; k <= kTriadTypes; ++k) {
    const TriadCase& triad = kTriads[k - 1];
    EXPECT_EQ(TriadTypeName(k), triad.label);
    // Must start in ascending order, since next_permutation stops after the last ordering; from
    // here it runs through all six.
    int numbering[3] = {1, 2, 3};
    do {
      SCOPED_TRACE(std::string(triad.label) + " numbered " + std::to_string(numbering[0]) +
                   std::to_string(numbering[1]) + std::to_string(numbering[2]));
      for (int i = 1; i <= 3; ++i) {
        // Clears the ties of the previous numbering, which would otherwise add to those set next.
        for (int j = 1; j <= 3; ++j) SetObservedTie(i, j, 1, false);
      }
      // Renames the actors of the drawing: under the numbering 2, 3, 1 the tie 1 -> 2 is stored as
      // 2 -> 3. The type must not depend on it.
      for (const auto& [i, j] : triad.ties) SetObservedTie(numbering[i - 1], numbering[j - 1], 1, true);
      std::array<int64_t, kTriadTypes + 1> counts{};
      std::array<double, kTriadTypes + 1> proportions{};
      // Starts at a value that no census can give, so a total that is never assigned is noticed.
      int64_t total = -1;
      TriadCensus(spec_, 1, counts, total, proportions);
      EXPECT_EQ(total, 1);
      for (int type = 1; type <= kTriadTypes; ++type) {
        // Three actors form a single triad, so the whole count belongs to type k and the other
        // fifteen types stay at zero.
        EXPECT_EQ(counts[type], type == k ? 1 : 0) << TriadTypeName(type);
        EXPECT_EQ(proportions[type], type == k ? 1.0 : 0.0);
      }
    } while (std::next_permutation(numbering, numbering + 3));
  }
  // Type numbers run from 1 to 16; the numbers just outside that range give a row of dashes
  // instead of a label.
  EXPECT_EQ(TriadTypeName(0), "----");
  EXPECT_EQ(TriadTypeName(17), "----");
  EXPECT_EQ(TriadLabel({3, 0, 1}), "XXXX");
  EXPECT_EQ(TriadLabel({1, 2, 0}), "120C");
}

TEST_F(DescriptiveStatisticsTest, TriadsWithAMissingPairAreLeftOutAndNoTriadGivesZeroProportions) {
  MakeProject(4, 1);
  // Four actors form four triads. The missing pair removes two of them and leaves {1,2,3} and
  // {2,3,4}, both chains of two ties. Only 4 -> 1 is marked missing, so one direction is enough to
  // drop a triad.
  SetTies(1, {{1, 2}, {2, 3}, {3, 4}});
  SetTieMissing(4, 1, 1, true);  // in the triads {1,2,4} and {1,3,4}
  std::array<int64_t, kTriadTypes + 1> counts{};
  std::array<double, kTriadTypes + 1> proportions{};
  int64_t total = 0;
  TriadCensus(spec_, 1, counts, total, proportions);
  EXPECT_EQ(total, 2);
  EXPECT_EQ(counts[6], 2);  // 021C: 1 -> 2 -> 3 and 2 -> 3 -> 4
  EXPECT_EQ(proportions[6], 1.0);

  for (int i = 1; i <= 4; ++i) {
    // With no complete triad the proportions would be 0 / 0; they must come out as zero. Reusing
    // the arrays from the first census also shows that old values do not survive.
    for (int j = 1; j <= 4; ++j) SetTieMissing(i, j, 1, true);
  }
  TriadCensus(spec_, 1, counts, total, proportions);
  EXPECT_EQ(total, 0);
  for (int k = 1; k <= kTriadTypes; ++k) EXPECT_EQ(proportions[k], 0.0);
}

// The census visits only the triads with a tie and counts the rest by
// difference: against every triad classified one by one, on random networks
// of every density with missing pairs (none, scattered, or whole actors).
TEST_F(DescriptiveStatisticsTest, CensusFromTheTiesAgreesWithEveryTriadClassifiedOneByOne) {
  // A constant seed gives the same networks on every run of a build, so a failure can be repeated.
  std::mt19937 random(20261213);
  // Three actors are the fewest that form a triad, and 70 goes beyond one 64-actor word.
  const int sizes[] = {3, 4, 5, 7, 12, 40, 70};
  const double densities[] = {0.0, 0.05, 0.3, 0.9};
  const double missing_rates[] = {0.0, 0.1, 0.5};
  for (int n : sizes) {
    for (double density : densities) {
      for (double missing_rate : missing_rates) {
        SCOPED_TRACE("n " + std::to_string(n) + ", density " + std::to_string(density) + ", missing " +
                     std::to_string(missing_rate));
        MakeProject(n, 1);
        std::uniform_real_distribution<double> uniform(0, 1);
        // With the highest rate, one actor's pairs are all missing too.
        const int absent = missing_rate > 0.3 ? n / 2 + 1 : 0;
        for (int i = 1; i <= n; ++i) {
          for (int j = 1; j <= n; ++j) {
            if (i == j) continue;
            SetObservedTie(i, j, 1, uniform(random) < density);
            // Missing flags are set per direction, and a tie may lie on a missing pair here. At
            // the rate 0.5 an ordered pair is missing with probability 0.125, so about 0.875^6 =
            // 45% of the triads away from the absent actor stay complete and there is still
            // something to count. When absent is 0 it matches no actor.
            SetTieMissing(i, j, 1, uniform(random) < missing_rate / 4 || i == absent || j == absent);
          }
        }
        std::array<int64_t, kTriadTypes + 1> counts{};
        std::array<double, kTriadTypes + 1> proportions{};
        int64_t total = -1;
        TriadCensus(spec_, 1, counts, total, proportions);
        // The expected census is read back from the same arrays, so both sides see the same ties
        // and missing flags.
        const testing::Census expected = testing::CountTriads(testing::FromDataArrays(n, 1), 1);
        EXPECT_EQ(total, expected.total);
        for (int k = 1; k <= kTriadTypes; ++k) EXPECT_EQ(counts[k], expected.counts[k]) << TriadTypeName(k);
        // The next round allocates arrays of another size, so these are released first.
        DataArrays.reset();
      }
    }
  }
}

TEST_F(DescriptiveStatisticsTest, RandomObservationsWithMissingPairsAgreeWithCountsFromTheirDefinitions) {
  // Actors on either side of the 64-actor words in which the pairs are
  // counted, sparse and dense networks, and missing pairs that change from
  // one observation to the next.
  struct Case {
    // The number of actors, the number of observations, the chance of a tie on an observed pair
    // and the chance that an ordered pair is missing.
    int n;
    int M;
    double density;
    double missing_rate;
  };
  // With 64 actors to a word, 63 and 64 fit in one, 65 needs a second and 130 a third. The case
  // without missing pairs covers the report's other wording, since several labels and lines depend
  // on whether data are missing.
  const Case cases[] = {
      {5, 2, 0.7, 0.2}, {63, 3, 0.1, 0.05}, {64, 2, 0.3, 0.0}, {65, 3, 0.08, 0.1}, {130, 3, 0.04, 0.03},
  };
  std::mt19937 random(13122026);
  std::uniform_real_distribution<double> uniform(0, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE("n " + std::to_string(c.n) + ", M " + std::to_string(c.M));
    MakeProject(c.n, c.M);
    for (int w = 1; w <= c.M; ++w) {
      for (int i = 1; i <= c.n; ++i) {
        for (int j = 1; j <= c.n; ++j) {
          if (i == j) continue;
          // A missing pair holds no tie, as the project initialisation
          // leaves most of them.
          const bool missing = uniform(random) < c.missing_rate;
          SetTieMissing(i, j, w, missing);
          // The tie is drawn just for observed pairs, so a missing pair uses up one random number
          // and an observed pair two.
          SetObservedTie(i, j, w, !missing && uniform(random) < c.density);
        }
      }
    }
    // Has to be computed before Describe, which runs PrepareData on the project and so might
    // change what the helper reads.
    const std::string expected = testing::ExpectedDescription(testing::FromDataArrays(c.n, c.M));
    const std::string description = Describe();
    // Without this stop a shorter description would make the unsigned difference below wrap round
    // to a huge start position, and substr would throw.
    ASSERT_GE(description.size(), expected.size());
    // Compares the end of the text, so lines written ahead of the description do not matter.
    EXPECT_EQ(description.substr(description.size() - expected.size()), expected);
    DataArrays.reset();
  }
}

TEST_F(DescriptiveStatisticsTest, IsolatesAndComponentsOfTwoOrMoreActors) {
  MakeProject(7, 2);
  // A chain 1 -> 2 <- 3 joined only through the direction-free view, a pair
  // 5 <-> 6, and the isolates 4 and 7; observation 2 has no ties at all.
  SetTies(1, {{1, 2}, {3, 2}, {5, 6}, {6, 5}});
  // The isolates 4 and 7 are counted apart from the components {1,2,3} and {5,6}, so no actor is
  // counted in both figures.
  EXPECT_EQ(IsolatedVertices(spec_, 1), 2);
  EXPECT_EQ(WeakComponents(spec_, 1), 2);
  EXPECT_EQ(IsolatedVertices(spec_, 2), 7);
  EXPECT_EQ(WeakComponents(spec_, 2), 0);
  // A path that the components must follow to its far end.
  SetTies(2, {{7, 6}, {5, 6}, {5, 4}, {3, 4}, {3, 2}, {1, 2}});
  EXPECT_EQ(WeakComponents(spec_, 2), 1);
  EXPECT_EQ(IsolatedVertices(spec_, 2), 0);

  // A specification left at its defaults gives the marker 9999 instead of a count.
  ModelSpecification empty;
  EXPECT_EQ(WeakComponents(empty, 1), 9999);
}

TEST_F(DescriptiveStatisticsTest, DegreeVariancesAndTheirNormalizedValues) {
  MakeProject(4, 1);
  // Both mean degrees are 3/4. The out-degree variance is (2.25^2 + 3 * 0.75^2) / 4 = 1.6875 and
  // the in-degree variance (0.75^2 + 3 * 0.25^2) / 4 = 0.1875: the sum is divided by the number of
  // actors, not by one less.
  SetTies(1, {{1, 2}, {1, 3}, {1, 4}});
  // Out-degrees 3, 0, 0, 0; in-degrees 0, 1, 1, 1.
  EXPECT_DOUBLE_EQ(OutDegreeVariance(spec_, 1), 1.6875);
  EXPECT_DOUBLE_EQ(InDegreeVariance(spec_, 1), 0.1875);
  // Three ties among four actors: C = 1.6875 and D = 81/176, so the out-star
  // has H = 1.
  EXPECT_NEAR(NormalizedDegreeVariance(spec_, 3, 1.6875), 1.0, 1e-12);
  // D = 3 * 3 * (12 - 3) / (16 * 11) with four actors and three ties. The in-degrees vary less
  // than D, so their H is negative, about -0.39.
  const double D = 81.0 / 176.0;
  EXPECT_NEAR(NormalizedDegreeVariance(spec_, 3, 0.1875),
              (std::sqrt(0.1875) - std::sqrt(D)) / (std::sqrt(1.6875) - std::sqrt(D)), 1e-12);

  // One actor has no possible ties, so the density behind H has a zero denominator; the result
  // must still be finite.
  ModelSpecification single;
  single.NumberOfActors = 1;
  EXPECT_TRUE(std::isfinite(NormalizedDegreeVariance(single, 0, 0)));
}

TEST_F(DescriptiveStatisticsTest, OneObservationHasItsOwnBlockAndACensusWithoutObservationLines) {
  MakeProject(4, 1);
  // Gives one mutual dyad (1,2), two asymmetric ones (2 -> 3 and 3 -> 1) and three null ones with
  // actor 4. The two-step paths between different actors are 1 -> 2 -> 3, 2 -> 3 -> 1 and 3 -> 1
  // -> 2. Only the second is closed by a direct tie, 2 -> 1, hence the transitivity index 1/3.
  SetTies(1, {{1, 2}, {2, 1}, {2, 3}, {3, 1}});
  // Degrees 1, 2, 1, 0 out and 2, 1, 1, 0 in: variance 0.5 both; with four
  // ties C = 1.5 and D = 96/176.
  const double H = (std::sqrt(0.5) - std::sqrt(96.0 / 176)) / (std::sqrt(1.5) - std::sqrt(96.0 / 176));
  const std::string h = platform::FixedText(H, 6, 3);
  // Checks the hand calculation itself, about -0.031 / 0.486, before the string is used in the
  // expected lines.
  ASSERT_EQ(h, "-0.065");
  std::vector<std::string> expected = {"",
                                       "@1",
                                       "Data description.",
                                       "=================",
                                       "",
                                       "4 actors in the network.",
                                       "No missing data in this data set.",
                                       "",
                                       "@2",
                                       "Components.",
                                       "-----------",
                                       "",
                                       "Number of isolated vertices:   1 ",
                                       "Number of weak components of 2 or more vertices :  1 ",
                                       "",
                                       "@2",
                                       "Degree variances / standard deviations.",
                                       "---------------------------------------",
                                       "",
                                       "Row Degree S.D.  :           0.7",
                                       "Row normalized variance (H):" + h,
                                       "Column Degree S.D.  :           0.7",
                                       "Column normalized variance (H):" + h,
                                       "",
                                       "Network density  = 4/12 =   0.3333 .",
                                       "Average degree   =   1.0000 .",
                                       "",
                                       "@2",
                                       "Dyad count.",
                                       "-----------",
                                       "",
                                       "6 dyads:",
                                       "3 null, 2 asymmetric, 1 mutuals.",
                                       "",
                                       "@2",
                                       "Triplets and triads.",
                                       "--------------------",
                                       "",
                                       "Triplets with (i -> j), (j -> h):",
                                       "Total                3 ",
                                       "Transitive           1 ",
                                       "Trans. index     0.333 ",
                                       "",
                                       "",
                                       "Triad census",
                                       "",
                                       "Triad    Number      Proportion "};
  // In the order of the type numbers: {1,3,4} and {2,3,4} hold one asymmetric dyad (012), {1,2,4}
  // the mutual one (102), and {1,2,3} is 120C, the fourteenth type.
  const int census[16] = {0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0};
  for (int k = 1; k <= 16; ++k) {
    // The count is 4 wide because the width is 3 * trunc(ln 4) + 1 = 4; the divisor 4 is the
    // number of triads among four actors.
    expected.push_back(TriadTypeName(k) + "      " + platform::IntText(census[k - 1], 4) + "        " +
                       platform::FixedText(census[k - 1] / 4.0, 8, 6));
  }
  expected.insert(expected.end(), {"Total        4", "", ""});
  EXPECT_EQ(Describe(), JoinLines(expected));
}

TEST_F(DescriptiveStatisticsTest, ObservationWithoutObservedPairsShowsPlaceholders) {
  MakeProject(3, 2);
  // Three ties on six ordered pairs give density 0.5 and average degree 1. One mutual and one
  // asymmetric dyad give a reciprocated fraction of 2 / (2 + 1) = 0.667.
  SetTies(1, {{1, 2}, {2, 1}, {2, 3}});
  // Leaves observation 2 without a single observed pair, so its ratios have zero denominators.
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) SetTieMissing(i, j, 2, true);
  }
  const std::string text = Describe();
  for (const char* bad : {"nan", "NAN", "INF", "inf"}) EXPECT_EQ(text.find(bad), std::string::npos) << bad;
  // Observation 1 has values, observation 2 the placeholders.
  for (const std::string& row : {
           // A period with an unobserved end counts all six ordered pairs as missing, hence 6
           // (100%) and zeros in the change tables.
           std::string("Density          0.500   --   "),
           std::string("Average degree   1.000   --   "),
           std::string("Missing fraction 0.000  1.0  "),
           std::string("Complete dyads       3    --  "),
           std::string("Mutual               1    --  "),
           std::string("Null                 1    --  "),
           std::string("                 0.667    --  "),
           std::string("Number isolates      0    --  "),
           std::string("Number componts.     1    --  "),
           std::string("Row D.S.D.       0.8    --  "),
           std::string("Column H        ") + platform::FixedText(
               testing::ScaledDegreeVariance(3, 3, 0.0), 6, 3) + "    --  ",
           std::string("Total                1    --  "),
           std::string("Trans. index     0.000    --  "),
           std::string("Total non-missing     1"),
           std::string("Total non-missing     0"),
           std::string(" 1 to  2         0         0         0         0         0         6 (100%)"),
           std::string(" 1 to  2         0         0         0           0"),
       }) {
    // The surrounding line breaks make the match cover the whole line, so a placeholder of the
    // wrong width fails too.
    EXPECT_NE(text.find("\r\n" + row + "\r\n"), std::string::npos) << row << "\n" << text;
  }
}

TEST_F(DescriptiveStatisticsTest, ATieValueOnAMissingPairIsNoTie) {
  // A missing pair may carry a tie value (for instance a code that is both a
  // tie and a missing code); the description is the one without that value.
  MakeProject(4, 2);
  // Four actors have 12 ordered pairs, and one is missing in each observation. The densities are
  // therefore 5/11 = 0.455 and 6/11 = 0.545; a tie counted on the missing pair would raise the
  // numerator.
  SetTies(1, {{1, 2}, {2, 1}, {2, 4}, {3, 4}, {4, 2}});
  SetTies(2, {{1, 2}, {2, 1}, {2, 4}, {3, 4}, {4, 1}, {4, 2}});
  SetTieMissing(1, 3, 1, true);
  SetTieMissing(3, 1, 2, true);
  const std::string without = Describe();
  // Puts a tie on exactly the pairs marked missing above and leaves the missing flags set, so the
  // text must stay the same to the last character.
  SetObservedTie(1, 3, 1, true);
  SetObservedTie(3, 1, 2, true);
  EXPECT_EQ(Describe(), without);
  EXPECT_NE(without.find("\r\nDensity          0.455  0.545 \r\n"), std::string::npos) << without;
}

TEST_F(DescriptiveStatisticsTest, ProjectsWithoutPairsGiveNoUndefinedNumbers) {
  // One actor or none, each with a single observation and with several, because the two cases have
  // report layouts of their own and both divide by the number of pairs.
  for (const auto& [actors, waves] : {std::pair{1, 1}, std::pair{1, 2}, std::pair{0, 1}, std::pair{0, 3}}) {
    MakeProject(actors, waves);
    const std::string text = Describe();
    for (const char* bad : {"nan", "NAN", "INF", "inf"}) {
      EXPECT_EQ(text.find(bad), std::string::npos) << bad << " with " << actors << " actors\n" << text;
    }
    if (waves == 1) {
      // The single-observation layout prints the zero counts and a density of 0 in place of a
      // placeholder.
      EXPECT_NE(text.find("Network density  = 0/0 =   0.0000 ."), std::string::npos) << text;
    }
    DataArrays.reset();
  }
}

TEST_F(DescriptiveStatisticsTest, NetworkWithoutTiesHasNoFractionReciprocatedNorTransitivityIndex) {
  MakeProject(3, 2);
  // Observation 1 has no ties, so its reciprocated fraction is 0 / 0 and shows a placeholder.
  // Observation 2 has one asymmetric dyad, a true fraction of 0 / 1. Neither has a two-step path,
  // so both transitivity indices are placeholders.
  SetTies(2, {{1, 2}});
  const std::string text = Describe();
  EXPECT_NE(text.find("\r\nFraction reciprocated [i.e. 2M/(2M+A) ]            \r\n"
                      "                   --   0.000 \r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\r\nTrans. index       --     --  \r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nObservation time    1      2   \r\n"), std::string::npos) << text;
  // Of the six ordered pairs five stay empty and one gains a tie, so the distance is 1.
  EXPECT_NE(text.find(" 1 to  2         5         1         0         0         1\r\n"), std::string::npos) << text;
}

TEST_F(DescriptiveStatisticsTest, CensusCountsWidenWithTheLogarithmOfTheActors) {
  // The width is 3 * trunc(ln n) + 1. ln 20 is just below 3 and gives 7; ln 21 is just above it
  // and gives 10.
  for (const auto& [actors, width] : {std::pair{20, 7}, std::pair{21, 10}}) {
    MakeProject(actors, 1);
    const std::string text = Describe();
    EXPECT_NE(text.find("\r\nTriad" + std::string(width, ' ') + "Number      Proportion \r\n"), std::string::npos)
        << actors;
    // Without ties each triad is of type 003: 20 * 19 * 18 / 6 = 1140 for 20 actors and 1330 for
    // 21.
    const int64_t triads = int64_t{actors} * (actors - 1) * (actors - 2) / 6;
    EXPECT_NE(text.find("\r\n003       " + platform::IntText(triads, width) + "        1.000000\r\n"),
              std::string::npos)
        << text;
    DataArrays.reset();
  }
}

}  // namespace
}  // namespace malvexa
