/*
 * Checks the description of the observed networks and the starting values derived from it, for
 * directed, symmetric and signed data with one or more waves. Each test allocates the global
 * arrays with Init, enters ties and behaviour values, runs Prepare and then calls Describe, which
 * returns the written text and leaves the starting values in spec_. That order matters, because
 * Describe works on what Prepare derived from the data. Expected numbers are worked out in the
 * tests themselves, and reports are compared as whole text or by selected lines.
 */
#include "lib/project/network_data_description.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "lib/project/numerics.h"
#include "lib/project/project_attach.h"
#include "platform/format.h"
#include "platform/test_support/temp_dir.h"
#include "platform/test_support/text_lines.h"

namespace malvexa {
namespace {

using testing::JoinLines;

using platform::FixedText;
using Pair = std::pair<int, int>;

// Written whether or not a report is asked for, so with the report off it is often the whole text.
const std::string kOpening = "For the following statistics, missing values (if any) are not counted.\r\n\r\n";

std::string Repeat(const std::string& cell, int times) {
  std::string text;
  for (int k = 0; k < times; ++k) text += cell;
  return text;
}

// A label and the blanks that fill it to 41 characters.
std::string Padded(const std::string& label) { return label + std::string(41 - label.size(), ' '); }

// Ties and behaviour values live in global arrays, while the settings and the results are in
// spec_. Tests that loop over cases assign a new ModelSpecification first, so that codes such as
// ModelType and Gibbs do not carry over from the case before.
class NetworkDataDescriptionTest : public ::testing::Test {
 protected:
  // The same number goes into ChangingVariables and BehaviorVariables, so each changing variable
  // is a behaviour variable. It has to run before ties or values are entered, since it allocates
  // the arrays they are stored in.
  void Init(int n, int M, int behavior = 0) {
    spec_.NumberOfActors = n;
    spec_.NumberOfWaves = M;
    spec_.ChangingVariables = behavior;
    spec_.BehaviorVariables = behavior;
    AllocateProjectData(spec_, n, behavior, 0, M);
  }
  static void Ties(int wave, std::initializer_list<Pair> ties) {
    for (const auto& [i, j] : ties) SetObservedTie(i, j, wave, true);
  }
  // Sets both directions, since a network counts as symmetric only if i to j and j to i agree.
  // Ties sets one direction only.
  static void Edges(int wave, std::initializer_list<Pair> edges) {
    for (const auto& [i, j] : edges) {
      SetObservedTie(i, j, wave, true);
      SetObservedTie(j, i, wave, true);
    }
  }
  // values[i - 1][w - 1]: value of actor i at wave w.
  static void Behavior(int k, const std::vector<std::vector<double>>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      for (std::size_t w = 0; w < values[i].size(); ++w) {
        // The vectors count from 0 and the project arrays from 1, for actors as well as waves.
        DataArrays.ChangingCovars(static_cast<int>(i) + 1, k, static_cast<int>(w) + 1) = values[i][w];
      }
    }
  }
  // Must be called again after a later change to the data, as the test with a structural pair
  // does. Its own output goes to a separate file so that it cannot mix with the text Describe
  // returns.
  void Prepare() {
    TextFile prep("prep.out");
    prep.Rewrite();
    PrepareData(spec_, prep);
    prep.Close();
  }
  // RateValues and ObjectiveValues are filled in place, so tests read the results from spec_
  // afterwards. Rewrite begins the file anew, so a second call returns only its own text. The file
  // is closed before it is read back.
  std::string Describe(bool report) {
    TextFile out("nd.out");
    out.Rewrite();
    NetworkDataDescription(spec_, spec_.RateValues, spec_.ObjectiveValues, report, out);
    out.Close();
    return testing::ReadWholeFile("nd.out");
  }
  void TearDown() override {
    DataArrays.reset();
    ProjectGlobals.reset();
  }

  // Four actors, three waves; the pair (2,3) is missing at wave 3. Behaviour
  // variable 1 has three values (0..2), variable 2 the range 0..4.
  void FourActorsThreeWaves() {
    Init(4, 3, 2);
    Ties(1, {{1, 2}, {2, 3}, {3, 4}});
    Ties(2, {{1, 2}, {2, 3}, {3, 1}, {4, 1}});
    Ties(3, {{1, 2}, {4, 1}, {2, 4}, {4, 3}});
    // The tie 2 to 3 exists at wave 2 and is not set at wave 3. Without the missing mark it would
    // count as a lost tie in period 2; with it the pair drops out and 11 pairs remain.
    SetTieMissing(2, 3, 3, true);
    Behavior(1, {{0, 1, 1}, {0, 0, 0}, {2, 1, 2}, {1, 2, 0}});
    // Actor 4 is left out of period 2 for variable 1 only; variable 2 keeps all four actors.
    SetChangingCovarMissing(4, 1, 3, true);
    Behavior(2, {{0, 1, 3}, {4, 4, 1}, {1, 2, 2}, {2, 3, 4}});
    spec_.RateEffectLabels[1] = "rate period 1";
    spec_.RateEffectLabels[2] = "rate period 2";
    spec_.ObjectiveEffectLabels[1] = "density (out-degree)";
    Prepare();
  }

  // Five actors observed once: mutual 1-2 and 3-4, asymmetric 1->3, 2->4,
  // 5->1; the pair (5,4) is missing, so the dyad 4-5 is not counted, nor
  // the tie recorded for the missing pair.
  void FiveActorsOneObservation() {
    // Five actors have 20 ordered pairs and 10 dyads. The missing pair leaves 19 pairs and 9
    // dyads, with 2 mutual, 3 asymmetric and 4 null, and 2 * 2 + 3 = 7 counted ties.
    Init(5, 1);
    Ties(1, {{1, 2}, {2, 1}, {3, 4}, {4, 3}, {1, 3}, {2, 4}, {5, 1}, {5, 4}});
    SetTieMissing(5, 4, 1, true);
    Prepare();
  }

  testing::TempDir dir_;
  ModelSpecification spec_;
};

// Transition counts of the four-actor fixture (T00, T01, T10, T11):
// period 1: 7, 2, 1, 2 over 12 pairs; period 2: 6, 2, 1, 2 over 11 pairs.
TEST_F(NetworkDataDescriptionTest, StartingValuesOfThreeWavesWorkedByHand) {
  // Expected values are written as fractions of the counts above, not as decimals, which allows a
  // tolerance of 1e-12.
  FourActorsThreeWaves();
  Describe(false);

  // x = (2 d + 0.2) n / (both + 1), d = 3 in both periods.
  EXPECT_NEAR(spec_.RateValues[1], std::log(6.2 * 4 / 13), 1e-12);
  EXPECT_NEAR(spec_.RateValues[2], std::log(6.2 * 4 / 12), 1e-12);

  // Half the logarithm of the share of 0-ties that became 1 over the share of 1-ties that stayed
  // 1. In period 1 these are 2 of 9 and 2 of 3, in period 2 they are 2 of 8 and 2 of 3.
  const double est1 = 0.5 * std::log((2.0 / 9) / (2.0 / 3));
  const double est2 = 0.5 * std::log((2.0 / 8) / (2.0 / 3));
  const double weight1 = 4 / ((7.0 / 9) / 2 + (2.0 / 3) / 1);  // 72/19
  const double weight2 = 4 / ((6.0 / 8) / 2 + (2.0 / 3) / 1);  // 96/25
  EXPECT_NEAR(spec_.ObjectiveValues[1], (est1 * weight1 + est2 * weight2) / (weight1 + weight2), 1e-12);

  // Two changing variables: 10 network rate effects, 7 per behaviour
  // variable; 36 network objective effects, 13 per behaviour variable.
  // Three-value variable, period 1: up-low 2, stay-low 2, down-high 2,
  // stay-high 1, r = 1/2 + 2/3 lowered to 0.9; period 2: 1, 2, 1, 1 (actor 4
  // missing), r = 1/3 + 1/2. Totals U 3, SL 4, D 3, SH 2.
  EXPECT_NEAR(spec_.RateValues[11], std::log(-std::log(0.1)), 1e-12);
  EXPECT_NEAR(spec_.RateValues[12], std::log(-std::log(1 - 5.0 / 6)), 1e-12);
  // With the totals this is U (D + SH) / (D (U + SL)) = 3 * 5 / (3 * 7), and index 37 follows the
  // 36 network effects.
  EXPECT_NEAR(spec_.ObjectiveValues[37], std::log((3.0 + 2) * 3 / ((3.0 + 4) * 3)), 1e-12);

  // Wide range, period 1 changes +1, 0, +1, +1: v = 0.25 < 3/4 + 0.1;
  // period 2 changes +2, -3, 0, +1: v = 14/3. Totals S1 = 3, S2 = 17:
  // mean 3/4, variance 59/12.
  EXPECT_NEAR(spec_.RateValues[18], std::log(0.85), 1e-12);
  EXPECT_NEAR(spec_.RateValues[19], std::log(14.0 / 3), 1e-12);
  EXPECT_NEAR(spec_.ObjectiveValues[50], 0.5 * std::log((0.75 + 59.0 / 12) / (59.0 / 12 - 0.75)), 1e-12);

  EXPECT_EQ(spec_.ModelType, 1);
  EXPECT_EQ(spec_.Gibbs, 4);
}

// Shares are taken over the observed pairs: at wave 3 the density is 4/11 = 0.364, the average
// degree 3 * 4/11 = 1.091 and the missing fraction 1/12 = 0.083. The dyad 2-3 is dropped there,
// which leaves 5. One piece of each sum is made a std::string because two literals cannot be
// joined with +.
TEST_F(NetworkDataDescriptionTest, ReportOfThreeWavesByteForByte) {
  FourActorsThreeWaves();
  // Pieces as the report lays them out: a label, then one cell per wave.
  const std::string expected =
      kOpening +
      JoinLines({
          "Network density indicators:",
          "observation time         " + std::string("    1   ") + "    2   " + "    3   ",
          "density                " + std::string("   0.250") + "   0.333" + "   0.364",
          "average degree         " + std::string("   0.750") + "   1.000" + "   1.091",
          "number of ties         " + std::string("       3") + "       4" + "       4",
          "missing fraction       " + std::string("   0.000") + "   0.000" + "   0.083",
          "",
          "Tie changes between subsequent observations:",
          " periods       " + std::string(" 0 =>  0  ") + " 0 =>  1  " + " 1 =>  0  " + " 1 =>  1  " +
              "Distance     Missing",
          "  1 ==>  2" + std::string("         7") + "         2" + "         1" + "         2" + "         3" +
              "         0" + " ( 0%)",
          "  2 ==>  3" + std::string("         6") + "         2" + "         1" + "         2" + "         3" +
              "         1" + " ( 8%)",
          "",
          "Dyad counts:",
          " observation    total    mutual    asymm.     null",
          "     1.        " + std::string("     6") + "   " + "     0" + "    " + "     3" + "    " + "     3",
          "     2.        " + std::string("     6") + "   " + "     0" + "    " + "     4" + "    " + "     2",
          "     3.        " + std::string("     5") + "   " + "     0" + "    " + "     4" + "    " + "     1",
          "",
          "Standard values for initial parameter values",
          "-------------------------------------------------",
          Padded("rate period 1") + "  0.6459",
          Padded("rate period 2") + "  0.7259",
          "",
          Padded("density (out-degree)") + " -0.5197",
          "(weighted average of estimates under the (trivial) independent ties model;",
          "estimates and weights are as follows:",
          "period        " + std::string("      1 ") + "      2 ",
          "density par.est. " + std::string(" -0.549 ") + " -0.490 ",
          "weight           " + std::string("  0.497 ") + "  0.503 ",
          ")",
      });
  EXPECT_EQ(Describe(true), expected);
}

// The report flag may change only the text, not the computed values.
TEST_F(NetworkDataDescriptionTest, WithoutReportOnlyTheOpeningYetTheSameValues) {
  FourActorsThreeWaves();
  Describe(true);
  const EffectValues rates = spec_.RateValues;
  const EffectValues objectives = spec_.ObjectiveValues;
  // Cleared so that the second call has to compute the values again; otherwise the results of the
  // first would still be there and the comparison would prove nothing.
  spec_.RateValues = {};
  spec_.ObjectiveValues = {};
  EXPECT_EQ(Describe(false), kOpening);
  EXPECT_EQ(spec_.RateValues, rates);
  EXPECT_EQ(spec_.ObjectiveValues, objectives);
}

// The main figures follow from 7 ties in 19 pairs and dyads 2, 3, 4. The independent ties estimate
// is ln(7/12) = -0.5390 with standard error sqrt(1/7 + 1/12) = 0.4756. The variance of 2M + A is
// 11 - 49/9 = 5.5556, that of M is 2 - 4/9 = 1.5556, and their covariance is 4 - 14/9 = 2.4444.
// The second matrix is the inverse of the first. The deviance is -2 (2 ln(2/9) + 3 ln(3/9) + 4
// ln(4/9)) = 19.0954.
TEST_F(NetworkDataDescriptionTest, OneObservationReportByteForByte) {
  FiveActorsOneObservation();
  // Conditional estimate: with 7 arcs in 9 dyads, i mutual dyads have weight
  // 4608, 16128, 10080, 1008 (i = 0..3) times y^i, y = e^x; mean 2 gives
  // y^3 - 16 y - 64/7 = 0. Its root by bisection:
  double low = 1, high = 10;
  for (int step = 0; step < 200; ++step) {
    // The cubic is negative at 1 and positive at 10, and the step keeps the root between low and
    // high. After 200 halvings the interval is as narrow as a double allows.
    const double y = (low + high) / 2;
    (y * y * y - 16 * y - 64.0 / 7 > 0 ? high : low) = y;
  }
  const std::string conditional = FixedText(std::log(low), 8, 4);
  // Ties the computed text to a literal first, so that a slip in the bisection is not mistaken for
  // a wrong report.
  ASSERT_EQ(conditional, "  1.4492");

  const std::string expected =
      kOpening + JoinLines({
                     "Network density  = 7/19 =   0.3684 .",
                     "Average degree   =   1.4737 .",
                     "Parameter estimate in the independent ties model = -0.5390 ,",
                     "standard error   =   0.4756 .",
                     "",
                     "Dyad count:    total    mutual    asymm.     null",
                     std::string(13, ' ') + "     9" + "    " + "     2" + "    " + "     3" + "    " + "     4",
                     "",
                     "For the reciprocity model, the ML parameter estimates are",
                     "density:      -0.9808",
                     "reciprocity:   1.2685",
                     "Covariance matrix of sufficient statistics (2M+A, M) (correlation below diagonal):",
                     "    5.5556     2.4444",
                     "    0.8315     1.5556",
                     "Covariance matrix of ML estimates (correlation below diagonal",
                     "    0.5833    -0.9167",
                     "   -0.8315     2.0833",
                     "Standard errors:",
                     "density:       0.7638",
                     "reciprocity:   1.4434",
                     "",
                     "Deviance:     19.0954",
                     "",
                     "For the reciprocity model conditional on the total number of arcs,",
                     "the maximum likelihood estimator of the reciprocity parameter is " + conditional,
                 });
  EXPECT_EQ(Describe(true), expected);
}

// The pair 1-5 belongs to one of the asymmetric dyads. The counts stay at 2, 3 and 4 after it is
// marked structural, so it still counts as an outcome, and the report gains two lines that say so.
TEST_F(NetworkDataDescriptionTest, OneObservationWithAStructuralPairSaysHowItIsCounted) {
  FiveActorsOneObservation();
  SetTieStructural(1, 5, 1, true);
  Prepare();
  const std::string text = Describe(true);
  EXPECT_NE(text.find(JoinLines({"Dyad count:    total    mutual    asymm.     null",
                             std::string(13, ' ') + "     9" + "    " + "     2" + "    " + "     3" + "    " + "     4",
                             "", "For the parameter estimates first reported here,",
                             "structurally determined values are treated as outcomes.",
                             "For the reciprocity model, the ML parameter estimates are"})),
            std::string::npos)
      << text;
}

// The same data as in the full report, but with the report off: the estimates must be stored even
// though only the opening is written. The values are -0.9808 and 1.2685 when rounded.
TEST_F(NetworkDataDescriptionTest, OneObservationStartingValuesWorkedByHand) {
  FiveActorsOneObservation();
  EXPECT_EQ(Describe(false), kOpening);
  // N = 4, A = 3, M = 2: g = ln(A / 2N), r = ln(4 M N / A^2).
  EXPECT_NEAR(spec_.ObjectiveValues[1], std::log(3.0 / 8), 1e-12);
  EXPECT_NEAR(spec_.ObjectiveValues[2], std::log(32.0 / 9), 1e-12);
  EXPECT_EQ(spec_.Gibbs, 4);
}

// All 6 ordered pairs carry a tie, so ln(6/0) has no finite value and 10 is used in its place. The
// graph is also symmetric, so there is no reciprocity effect to estimate, and Gibbs becomes 5.
TEST_F(NetworkDataDescriptionTest, OneObservationOfDensityOneGivesTenAndNoReciprocity) {
  Init(3, 1);
  Edges(1, {{1, 2}, {1, 3}, {2, 3}});
  Prepare();
  ASSERT_TRUE(spec_.Symmetric);
  // Preset to a value other than 0, so that the check for 0 at the end shows that it was really
  // written.
  spec_.ObjectiveValues[2] = 0.7;
  // The deviance of the undirected graph leaves its line open; the next
  // line end closes it.
  const std::string expected =
      kOpening + JoinLines({
                     "Network density  = 6/6 =   1.0000 .",
                     "Average degree   =   2.0000 .",
                     "WARNING: meaningless data set for this model!!",
                     "A density of 1.0 leads to trivial difficulties.",
                     "Do not go on with this data set!",
                     "Parameter estimate in the independent edges model = 10.0000 ,",
                     "",
                     "Dyad count:    total    mutual    asymm.     null",
                     std::string(13, ' ') + "     3" + "    " + "     3" + "    " + "     0" + "    " + "     0",
                     "",
                     "This data set is treated as an undirected graph.",
                     "Deviance under the independent edges model =    0.0000 .",
                     "For the reciprocity model conditional on the total number of arcs,",
                     "the maximum likelihood estimator of the reciprocity parameter is " + std::string(" 50.0000"),
                 });
  EXPECT_EQ(Describe(true), expected);
  EXPECT_EQ(spec_.ObjectiveValues[1], 10);
  EXPECT_EQ(spec_.ObjectiveValues[2], 0);
  EXPECT_EQ(spec_.Gibbs, 5);
}

// The cycle 1 to 2 to 3 to 1 fills each of the three dyads in one direction. With no mutual and no
// null dyads, ln(4MN / A^2) has no finite value, and the second starting value is 0. Gibbs changes
// to 5 only together with the message, so only when the report is on.
TEST_F(NetworkDataDescriptionTest, OnlyAsymmetricDyadsSetGibbsFiveWhenReported) {
  const std::string message = JoinLines({"This data set contains only asymmetric dyads.",
                                     "By retaining the Gibbs code as 5 or 15, it is treated as a network",
                                     "that is forced to be asymmetric (a tournament)."});
  for (const bool report : {false, true}) {
    SCOPED_TRACE(report);
    spec_ = ModelSpecification();
    Init(3, 1);
    Ties(1, {{1, 2}, {2, 3}, {3, 1}});
    Prepare();
    const std::string text = Describe(report);
    EXPECT_EQ(spec_.Gibbs, report ? 5 : 4);
    EXPECT_EQ(text.find(message) != std::string::npos, report);
    EXPECT_EQ(spec_.ObjectiveValues[1], 0);  // ln(3 / 3)
    EXPECT_EQ(spec_.ObjectiveValues[2], 0);
  }
}

// A signed network observed once gets a single line and no starting values at all.
TEST_F(NetworkDataDescriptionTest, SignedNetworkWithOneObservationIsNotDescribed) {
  Init(3, 1, 1);
  spec_.SignedNetwork = true;
  spec_.MinTieValue = -1;
  SetObservedTieValue(1, 2, 1, -1);
  Prepare();
  // A marker value set after Prepare: any entry that Describe wrote would no longer be 0.5. Index
  // 23 is the place after 3 * 1 + 19 = 22 network effects, where the behaviour tendency would go.
  spec_.ObjectiveValues.fill(0.5);
  EXPECT_EQ(Describe(false), kOpening + JoinLines({"Signed graphs not implemented for ERGM model."}));
  EXPECT_EQ(spec_.ObjectiveValues[1], 0.5);
  EXPECT_EQ(spec_.ObjectiveValues[23], 0.5);  // the behaviour tendency is not set either
}

// Three actors; edge 1-2 at wave 1, edges 1-2 and 2-3 at wave 2, edges 2-3
// and 1-3 at wave 3. Halved counts: 3 edges observed per period; distances
// (ordered pairs) 2 and 4.
TEST_F(NetworkDataDescriptionTest, SymmetricDataByWavesModelTypeAndReport) {
  struct Case {
    int waves;
    int model_type;
    bool signed_network;
    bool report;
    const char* first_line;
    int model_type_after;
    double rate_factor;  // 1: ln x; 0.5: half of it
  };
  // The third row and the fourth differ only in the report flag, which changes the wording from
  // All 2 to Both. A symmetric network replaces code 1 or 3 by 2, and -1 by -2 for signed data.
  // Code 3 halves the logarithm of the rate here, whereas the directed data of
  // PeriodRateByModelCode give it the full one.
  const Case cases[] = {
      {3, 1, false, false, "All 3 observed networks are symmetric.", 2, 1},
      {3, 3, false, false, "All 3 observed networks are symmetric.", 2, 0.5},
      {2, 1, false, false, "All 2 observed networks are symmetric.", 2, 1},
      {2, 1, false, true, "Both observed networks are symmetric.", 2, 1},
      {2, -1, true, false, "All 2 observed networks are symmetric.", -2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.waves) + " waves, model type " + std::to_string(c.model_type));
    spec_ = ModelSpecification();
    Init(3, c.waves);
    Edges(1, {{1, 2}});
    Edges(2, {{1, 2}, {2, 3}});
    // Wave 3 exists in the arrays only if Init was given three waves.
    if (c.waves == 3) Edges(3, {{2, 3}, {1, 3}});
    spec_.ModelType = c.model_type;
    spec_.SignedNetwork = c.signed_network;
    if (c.signed_network) spec_.MinTieValue = -1;
    Prepare();
    ASSERT_TRUE(spec_.Symmetric);
    const std::string text = Describe(c.report);
    const std::string opening =
        kOpening +
        JoinLines({c.first_line, "Therefore, it is assumed that this is an analysis of an non-directed relation.", ""});
    if (c.report) {
      EXPECT_EQ(text.substr(0, opening.size()), opening);
    } else {
      // With the report off nothing may follow the opening, so the whole text is compared. With it
      // on only the beginning is compared here, and selected lines further down.
      EXPECT_EQ(text, opening);
    }
    EXPECT_EQ(spec_.ModelType, c.model_type_after);
    // x = (d + 0.2) n / (both + 1) with the ordered distance d.
    EXPECT_NEAR(spec_.RateValues[1], c.rate_factor * std::log(2.2 * 3 / 4), 1e-12);
    if (c.waves == 3) {
      EXPECT_NEAR(spec_.RateValues[2], c.rate_factor * std::log(4.2 * 3 / 4), 1e-12);
    }
    // The share of 1-ties that stayed is 1 of 1, which is lowered to 0.98; the share of new edges
    // is 1 of 2. Three waves would give a weighted average instead, and signed data other effects,
    // so both are left out.
    if (c.waves == 2 && !c.signed_network) {
      // Halved period counts T00 = 1, T01 = 1, T10 = 0, T11 = 1.
      EXPECT_NEAR(spec_.ObjectiveValues[1], 0.5 * std::log(0.5 / 0.98), 1e-12);
    }
    if (c.report) {
      // The table shows edges, not ordered pairs, so 1 and 2 ties and distance 1. The search
      // includes the line ends on both sides, so a line that only contains the expected text does
      // not pass.
      for (const std::string& line : {
               "number of ties         " + std::string("       1") + "       2",
               "missing fraction       " + std::string("   0.000") + "   0.000",
               std::string("Edge changes between subsequent observations:"),
               "  1 ==>  2" + std::string("         1") + "         1" + "         0" + "         1" + "         1" +
                   "         0" + " ( 0%)",
               std::string("The distances reported in the output file for conditional estimation"),
               std::string("for the network variable refer to the total symmetric adjacency matrix,"),
               std::string("and therefore are double the distance reported above.)"),
               std::string("(estimate under the (trivial) independent edges model)"),
           }) {
        EXPECT_NE(text.find("\r\n" + line + "\r\n"), std::string::npos) << line;
      }
    }
  }
}

// The data are directed and the same for every code, so only the factor differs. The full
// logarithm is ln(24.8 / 13) = 0.6459, and codes 4 and 5 take half of it. Codes -2 and 6 set no
// rate, and no code is replaced, unlike with symmetric data.
TEST_F(NetworkDataDescriptionTest, PeriodRateByModelCode) {
  struct Case {
    int model_type;
    double factor;  // 0: the value is left as it was
  };
  const Case cases[] = {{1, 1}, {2, 1}, {3, 1}, {-1, 1}, {4, 0.5}, {5, 0.5}, {-2, 0}, {6, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model_type);
    spec_ = ModelSpecification();
    FourActorsThreeWaves();
    spec_.ModelType = c.model_type;
    // Set before the call, so that an unchanged 0.125 shows that no rate was written for the code.
    spec_.RateValues[1] = 0.125;
    Describe(false);
    EXPECT_DOUBLE_EQ(spec_.RateValues[1], c.factor == 0 ? 0.125 : c.factor * std::log(6.2 * 4 / 13));
    EXPECT_EQ(spec_.ModelType, c.model_type);
  }
}

// With no new tie in period 1 the weight formula would divide by T01 = 0, so 1e-6 takes its place.
// The share 0 of 9 is raised to 0.02 before its logarithm is taken.
TEST_F(NetworkDataDescriptionTest, NoNewTieInAPeriodGivesTheWeightOneMillionth) {
  Init(4, 3);
  Ties(1, {{1, 2}, {2, 3}, {3, 4}});
  Ties(2, {{1, 2}, {2, 3}});  // T00 9, T01 0, T10 1, T11 2
  Ties(3, {{1, 2}, {3, 1}});  // T00 9, T01 1, T10 1, T11 1
  Prepare();
  const std::string text = Describe(true);
  const double est1 = 0.5 * std::log(0.02 / (2.0 / 3));
  const double est2 = 0.5 * std::log((1.0 / 10) / (1.0 / 2));
  // The shares 9/10 and 1/2 are each divided by a count of 1, so the weight is 4 / 1.4, about
  // 2.857. Against it 1e-6 is printed as 0.000, yet it still takes part in the average.
  const double weight2 = 4 / ((9.0 / 10) / 1 + (1.0 / 2) / 1);
  const double total = 1e-6 + weight2;
  EXPECT_NEAR(spec_.ObjectiveValues[1], est1 * 1e-6 / total + est2 * weight2 / total, 1e-12);
  EXPECT_NE(text.find("\r\nweight             0.000   1.000 \r\n"), std::string::npos);
}

// With a single period there is nothing to average, and the report says estimate instead of
// weighted average.
TEST_F(NetworkDataDescriptionTest, TwoWavesUseTheFirstEstimateAndRatesStayInRange) {
  // No change at all: the proportions are clamped, so the estimate stays
  // inside [-3, 3] and no truncation is reported; the rate is raised to
  // ln 0.1.
  Init(4, 2);
  Ties(1, {{1, 2}});
  Ties(2, {{1, 2}});
  spec_.ObjectiveEffectLabels[1] = "density";
  Prepare();
  const std::string text = Describe(true);
  // No 0-tie became 1 and the only 1-tie stayed, so the shares 0 and 1 become 0.02 and 0.98. The
  // result is half of ln(0.02 / 0.98), or -1.9459.
  EXPECT_NEAR(spec_.ObjectiveValues[1], 0.5 * std::log(0.02 / 0.98), 1e-12);
  // The formula gives 0.2 * 4 / 13, about 0.06, which is below the lower bound of 0.1.
  EXPECT_DOUBLE_EQ(spec_.RateValues[1], SafeLn(0.1));
  EXPECT_NE(
      text.find(JoinLines({"", Padded("density") + " -1.9459", "(estimate under the (trivial) independent ties model)"})),
      std::string::npos);
  EXPECT_EQ(text.find("truncated"), std::string::npos);
}

// The actors have to be many for this: the rate grows with their number, and only a large network
// with all pairs changing passes the upper bound of 100.
TEST_F(NetworkDataDescriptionTest, ReversedNetworkIsReportedAndItsRateLoweredToOneHundred) {
  // Every pair changes: the ties i -> j with i < j become j -> i.
  const int n = 60;
  Init(n, 2);
  for (int i = 1; i <= n; ++i) {
    for (int j = i + 1; j <= n; ++j) {
      SetObservedTie(i, j, 1, true);
      SetObservedTie(j, i, 2, true);
    }
  }
  Prepare();
  const std::string text = Describe(true);
  // x = (2 * 3540 + 0.2) * 60 / 3541, about 120.
  EXPECT_DOUBLE_EQ(spec_.RateValues[1], SafeLn(100));
  // All 0-ties became 1 and no 1-tie stayed, so the shares are clamped to 0.98 and 0.02, the
  // mirror image of a network without change.
  EXPECT_NEAR(spec_.ObjectiveValues[1], 0.5 * std::log(0.98 / 0.02), 1e-12);
  EXPECT_NE(text.find(JoinLines({"This means that in period 1, proportionately less 1-ties stayed 1,",
                             "than 0-ties became 1. A great reversal of the network pattern!",
                             "For some model specifications this may lead to problems in estimation."})),
            std::string::npos);
}

// Wave 1 has no ties, and that alone brings the warning even though wave 2 has one. The text must
// stand directly after the last row of the dyad table.
TEST_F(NetworkDataDescriptionTest, DensityZeroOrOneIsFlagged) {
  Init(3, 2);
  Ties(2, {{1, 2}});
  Prepare();
  const std::string text = Describe(true);
  EXPECT_NE(text.find(JoinLines(
                {"     2.        " + std::string("     3") + "   " + "     0" + "    " + "     1" + "    " + "     2",
                 "There is a density equal to 0.0 or 1.0.", "This may lead to difficulties.", "", ""})),
            std::string::npos);
}

// Four actors, values -1, 0, 1 (wave 1 -> wave 2):
// 1-2: 1 -> 1, 1-3: 0 -> 1, 2-1: 0 -> -1, 2-3: -1 -> 0, 3-1: 1 -> 0,
// 3-4: -1 -> -1, 4-2: 1 -> 1, the other five pairs 0 -> 0.
TEST_F(NetworkDataDescriptionTest, SignedNetworkWithTwoWaves) {
  // MinTieValue has to be -1 together with SignedNetwork, as the data hold negative ties.
  Init(4, 2);
  spec_.SignedNetwork = true;
  spec_.MinTieValue = -1;
  spec_.ModelType = -1;
  const struct {
    int i, j, first, second;
  } pairs[] = {{1, 2, 1, 1}, {1, 3, 0, 1}, {2, 1, 0, -1}, {2, 3, -1, 0}, {3, 1, 1, 0}, {3, 4, -1, -1}, {4, 2, 1, 1}};
  for (const auto& p : pairs) {
    SetObservedTieValue(p.i, p.j, 1, static_cast<int8_t>(p.first));
    SetObservedTieValue(p.i, p.j, 2, static_cast<int8_t>(p.second));
  }
  spec_.RateEffectLabels[1] = "rate";
  spec_.ObjectiveEffectLabels[1] = "positive density";
  spec_.ObjectiveEffectLabels[2] = "negative density";
  Prepare();
  // The four changes are 1-3, 2-1, 2-3 and 3-1. The rate below uses this distance: (2 * 4 + 0.2) *
  // 4 / 13.
  ASSERT_EQ(spec_.NetworkDistances[1][1], 4);
  const std::string text = Describe(true);

  // T(0,0) 5, T(0,1) 1, T(0,-1) 1, T(1,0) 1, T(1,1) 2, T(-1,0) 1, T(-1,-1) 1.
  EXPECT_NEAR(spec_.ObjectiveValues[1], 0.5 * std::log((1.0 / 6) / (1.0 / 3)), 1e-12);
  EXPECT_NEAR(spec_.ObjectiveValues[2], 0.5 * std::log((1.0 / 6) / (1.0 / 2)), 1e-12);
  EXPECT_NEAR(spec_.RateValues[1], std::log(8.2 * 4 / 13), 1e-12);
  EXPECT_EQ(spec_.ModelType, -1);

  // This works because the data are chosen so that both waves have 2 negative, 7 zero and 3
  // positive pairs, although the pairs themselves differ.
  const auto cells = [](const char* cell) { return std::string(cell) + cell; };  // the same at both waves
  // A dyad with two different values is counted in two cells, once for each order of its ends, so
  // the cells add up to more than the total of 6 dyads.
  const std::string table = JoinLines({
      "Network density indicators:",
      "observation time         " + std::string("    1   ") + "    2   ",
      std::string(25, '=') + std::string(16, '='),
      "density value " + std::string("-1") + "        " + cells("   0.167"),
      "average degree value " + std::string("-1") + " " + cells("   0.500"),
      "number pairs value " + std::string("-1") + "   " + cells("       2"),
      "",
      "density value " + std::string(" 0") + "        " + cells("   0.583"),
      "average degree value " + std::string(" 0") + " " + cells("   1.750"),
      "number pairs value " + std::string(" 0") + "   " + cells("       7"),
      "",
      "density value " + std::string(" 1") + "        " + cells("   0.250"),
      "average degree value " + std::string(" 1") + " " + cells("   0.750"),
      "number pairs value " + std::string(" 1") + "   " + cells("       3"),
      "",
      "missing fraction       " + cells("   0.000"),
      "",
      "Tie changes between subsequent observations:",
      " periods       " + std::string("-1 => -1  ") + "-1 =>  0  " + "-1 =>  1  " + " 0 => -1  " + " 0 =>  0  " +
          " 0 =>  1  " + " 1 => -1  " + " 1 =>  0  " + " 1 =>  1  " + "Distance     Missing",
      // T(-1,-1) .. T(1,1), distance, missing.
      "  1 ==>  2" + std::string("         1") + "         1" + "         0" + "         1" + "         5" +
          "         1" + "         0" + "         1" + "         2" + "         4" + "         0" + " ( 0%)",
      "",
      "Dyad counts:",
      " observation    total  " + std::string("(-1,-1) ") + "(-1, 0) " + "(-1, 1) " + "( 0,-1) " + "( 0, 0) " +
          "( 0, 1) " + "( 1,-1) " + "( 1, 0) " + "( 1, 1) ",
      // Dyads 1-2, 1-3, 2-4: (1,0) and (0,1); 2-3, 3-4: (-1,0) and (0,-1); 1-4: (0,0).
      "     1.        " + std::string("     6") + "      0 " + "      2 " + "      0 " + "      2 " + "      1 " +
          "      3 " + "      0 " + "      3 " + "      0 ",
  });
  // Compares only as far as the first row of the dyad table; the starting values are looked up
  // separately below.
  EXPECT_EQ(text.substr(0, kOpening.size() + table.size()), kOpening + table);
  EXPECT_NE(text.find(JoinLines({"Standard values for initial parameter values",
                             "-------------------------------------------------", Padded("rate") + "  0.9255",
                             Padded("positive density") + " -0.3466", Padded("negative density") + " -0.5493"})),
            std::string::npos);
}

// Behaviour starting values of one variable (wider range than three values,
// or none) by hand.
TEST_F(NetworkDataDescriptionTest, BehaviourRatesAndTendency) {
  struct Case {
    const char* name;
    int waves;
    std::vector<std::vector<double>> values;  // actor by wave
    std::vector<double> rates;                // period rates
    double tendency;
  };
  // The rate is the logarithm of the variance of the changes, but at least of their mean absolute
  // size plus 0.1. All up has variance 0 and so gives ln(1 + 0.1). The tendency is half of ln((var
  // + mean) / (var - mean)) where both terms are positive, and mean / (var + 1) otherwise: mean
  // -1/3 with variance 1/3 gives (-1/3) / (4/3) = -0.25.
  const Case cases[] = {
      // s1 = 0 = sa: the rate is ln(0.1), the tendency 0.
      {"never changes", 2, {{1, 1}, {1, 1}, {1, 1}}, {std::log(0.1)}, 0},
      // mean 1, variance 0: mean / (var + 1).
      {"all up", 2, {{0, 1}, {0, 1}, {0, 1}}, {std::log(1.1)}, 1},
      // mean -1, variance 0: the random-walk form would take the logarithm
      // of (var + mean) / (var - mean) = -1; mean / (var + 1) instead.
      {"all down", 2, {{1, 0}, {1, 0}, {1, 0}}, {std::log(1.1)}, -1},
      // changes -1, 0, 0: mean -1/3, var 1/3, (var + mean) = 0: the same.
      {"down to no spread", 2, {{1, 0}, {1, 1}, {1, 1}}, {std::log(13.0 / 30)}, -0.25},
      // changes -2 four times, -1, +1: mean -4/3, var 22/15, so 0.9 var is
      // below |mean| but above mean: the random-walk form, whose logarithm
      // is of 2/42.
      {"drift downwards with spread",
       2,
       {{4, 2}, {4, 2}, {4, 2}, {4, 2}, {3, 2}, {1, 2}},
       {std::log(10.0 / 6 + 0.1)},
       0.5 * std::log(2.0 / 42)},
      // changes +2, -1, 0: s1 1, sa 3, s2 5, v = 7/3 above 1.1.
      {"spread upwards",
       2,
       {{0, 2}, {3, 2}, {1, 1}},
       {std::log(7.0 / 3)},
       0.5 * std::log((1.0 / 3 + 7.0 / 3) / (7.0 / 3 - 1.0 / 3))},
      {"spread downwards",
       2,
       {{4, 2}, {1, 2}, {1, 1}},
       {std::log(7.0 / 3)},
       0.5 * std::log((-1.0 / 3 + 7.0 / 3) / (7.0 / 3 + 1.0 / 3))},
      // Periods +2, +1, 0 twice: S1 6, S2 10, mean 2, (10/3 - 4) * 3/2 = -1
      // is taken as variance 0.
      {"steady drift", 3, {{0, 2, 4}, {1, 2, 3}, {2, 2, 2}}, {std::log(1.1), std::log(1.1)}, 2},
      // One actor: no variance.
      {"one actor", 2, {{0, 3}}, {std::log(3.1)}, 3},
      // One observation: no periods.
      {"one observation, three values", 1, {{0}, {1}, {2}}, {}, 0},
      {"one observation, wide range", 1, {{0}, {1}, {3}}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    spec_ = ModelSpecification();
    Init(static_cast<int>(c.values.size()), c.waves, 1);
    Behavior(1, c.values);
    Prepare();
    // Filled with 5 so that an expected 0 is reached only if the value was really written.
    spec_.RateValues.fill(5);
    spec_.ObjectiveValues.fill(5);
    Describe(false);
    // Z = 1 changing variable: M + 3 + 2Z network rate effects, none with one
    // observation; 10Z + 16 network objective effects, 3Z + 19 with one.
    const int rate_base = c.waves == 1 ? 0 : c.waves + 5;
    // Checks the hand-made formula against the count function, so that a changed number of effects
    // stops the test here and does not lead it to read the wrong entry. The position of the
    // tendency is guarded in the same way.
    ASSERT_EQ(rate_base, NetworkRateEffectCount(spec_));
    for (std::size_t w = 1; w <= c.rates.size(); ++w) {
      EXPECT_NEAR(spec_.RateValues[rate_base + w], c.rates[w - 1], 1e-12) << "period " << w;
    }
    const int position = c.waves == 1 ? 23 : 27;
    ASSERT_EQ(position, NetworkObjectiveEffectCount(spec_) + 1);
    EXPECT_NEAR(spec_.ObjectiveValues[position], c.tendency, 1e-12);
  }
}

TEST_F(NetworkDataDescriptionTest, ThreeValueTendencyIsLimitedToTwo) {
  // Ten actors stay at the highest value, five leave the lowest: per period
  // up-low 6, stay-low 1, down-high 1, stay-high 11; ln(12 * 6 / 7) > 2.
  Init(15, 2, 1);
  for (int i = 1; i <= 15; ++i) {
    DataArrays.ChangingCovars(i, 1, 1) = i <= 10 ? 2 : 0;
    DataArrays.ChangingCovars(i, 1, 2) = i <= 10 ? 2 : 1;
  }
  Prepare();
  Describe(false);
  EXPECT_EQ(spec_.ObjectiveValues[NetworkObjectiveEffectCount(spec_) + 1], 2);
  EXPECT_NEAR(spec_.RateValues[NetworkRateEffectCount(spec_) + 1], std::log(-std::log(0.1)), 1e-12);
}

// Nothing to divide by: one actor, a wave without observed pairs, one
// observation of one actor or with every pair missing.
TEST_F(NetworkDataDescriptionTest, DegenerateDataGiveNoNaN) {
  struct Case {
    const char* name;
    int actors;
    int waves;
    int missing_wave;  // every pair missing at this wave (0: none)
    std::string line;  // a line of the report
  };
  // For one actor the six zero cells are the four transitions, the distance and the missing pairs.
  // A wave without observed pairs shows dashes for its density and 1.0 as its missing fraction,
  // while its neighbours are printed as usual.
  const Case cases[] = {
      {"one actor", 1, 3, 0, "  1 ==>  2" + Repeat("         0", 6) + " ( 0%)"},
      {"wave 2 unobserved", 3, 3, 2, "density                " + std::string("   0.000") + "   --  " + "   0.000"},
      {"wave 2 unobserved, fraction", 3, 3, 2,
       "missing fraction       " + std::string("   0.000") + "   1.0  " + "   0.000"},
      {"one observation, one actor", 1, 1, 0, "Network density  = 0/0 =   0.0000 ."},
      {"one observation, all missing", 3, 1, 1, "Deviance under the independent edges model =    0.0000 ."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    spec_ = ModelSpecification();
    Init(c.actors, c.waves, 1);
    for (int i = 1; i <= c.actors; ++i) {
      // All actors share one value per wave, so the changes between waves have a mean but no
      // spread.
      for (int w = 1; w <= c.waves; ++w) DataArrays.ChangingCovars(i, 1, w) = 2 * w;
      for (int j = 1; j <= c.actors; ++j) {
        if (c.missing_wave > 0) SetTieMissing(i, j, c.missing_wave, true);
      }
    }
    Prepare();
    const std::string text = Describe(true);
    EXPECT_NE(text.find(c.line), std::string::npos);
    // Both spellings are searched, since a value that is not finite may be printed in either case.
    for (const char* bad : {"nan", "NAN", "inf", "INF"}) EXPECT_EQ(text.find(bad), std::string::npos) << bad;
    // Starts at 1 because entry 0 belongs to no effect. ASSERT ends the test at the first bad
    // value, where EXPECT could repeat the failure for the whole table.
    for (int k = 1; k <= ccmax; ++k) {
      ASSERT_TRUE(std::isfinite(spec_.RateValues[k])) << "rate " << k;
      ASSERT_TRUE(std::isfinite(spec_.ObjectiveValues[k])) << "objective " << k;
    }
  }
}

}  // namespace
}  // namespace malvexa
