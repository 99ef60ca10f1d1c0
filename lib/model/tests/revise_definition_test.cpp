/*
 * Runs ReviseDefinition, and for likelihood-based estimation ReviseForLikelihood, on prepared
 * model specifications, then compares the revised fields and the report text with expected values.
 * The builders return a specification whose extra parameters are permitted, a test changes a few
 * fields, and the fixture's Run revises it in place and returns the error flag with the contents
 * of the report and log. Effects are addressed by one-based position, and a position's meaning
 * depends on the number of waves, the covariates and the signed option, so the numbers in a table
 * hold only for the builder arguments used with them. Some tests also set ProjectGlobals, which
 * outlives a single revision, and clear or reset it themselves.
 */
#include "lib/model/revise_definition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "lib/model/statistics_list.h"
#include "lib/model/tests/model_test_support.h"
#include "platform/test_support/temp_dir.h"
#include "platform/test_support/text_lines.h"

namespace malvexa {
namespace {

using testing::JoinLines;

using malvexa::testing::ReadWholeFile;

// Supplies the expected wording for a Gibbs code by direct lookup. There is no range check, so the
// code must lie in 0 to 6; code 0 gives an empty text.
const char* GibbsDescription(int code) {
  static const char* const kTexts[] = {"",
                                       "Gibbs steps for single tie variables",
                                       "Gibbs steps for dyads",
                                       "Gibbs steps for triplets",
                                       "M.H. steps for single tie variables",
                                       "M.H. steps leaving dyad symmetry status unaffected",
                                       "M.H. steps conditional on in- and out-degrees"};
  return kTexts[code];
}

// A one-observation definition whose extra parameters are all permitted.
ModelSpecification OneObservationSpec(int gibbs = 4) {
  ModelSpecification spec;
  InitialiseSpecification(spec);
  spec.NumberOfWaves = 1;
  spec.NumberOfActors = 5;
  // Waves are numbered from 1, so one observation needs two entries and entry 0 is not a wave.
  // PanelSpec sizes the vector as M + 1 for the same reason.
  spec.StructuralWave.assign(2, false);
  spec.ObjectiveParameters[12] = 1;
  spec.ObjectiveParameters[13] = 1;
  // A value of 2 at these four positions gives the alternating weight log(1 - 1/2) = log(0.5),
  // which the repair test relies on when it checks the weights.
  for (int position = 16; position <= 19; ++position) spec.ObjectiveParameters[position] = 2;
  spec.Gibbs = gibbs;
  spec.GibbsText = GibbsDescription(gibbs);
  // The revision prints this text directly behind the Gibbs description, inside the same
  // parentheses, which is why it begins with a comma.
  spec.ChainText = ", independent restarts";
  return spec;
}

// The tests mostly fill this positionally, so the order of the members matters: {3, 0, 1, 1} means
// three waves, no constant covariate, one changing variable and one behaviour variable. A
// behaviour variable is counted under changing as well, since PanelSpec adds only constant and
// changing to get the number of actor variables.
struct PanelCounts {
  int M = 2;
  int constant = 0;
  int changing = 0;
  int behavior = 0;
  int constant_dyadic = 0;
  int changing_dyadic = 0;
};

// A panel definition whose extra parameters are all permitted (the variants
// of a new project, but every interaction with the variable itself).
ModelSpecification PanelSpec(const PanelCounts& c = {}) {
  ModelSpecification spec;
  InitialiseSpecification(spec);
  spec.NumberOfWaves = c.M;
  spec.NumberOfActors = 5;
  spec.ConstantCovariates = c.constant;
  spec.ChangingVariables = c.changing;
  spec.BehaviorVariables = c.behavior;
  spec.ConstantDyadicCovariates = c.constant_dyadic;
  spec.ChangingDyadicCovariates = c.changing_dyadic;
  // One flag per wave plus entry 0, so that StructuralWave[wave] can be used without shifting the
  // index.
  spec.StructuralWave.assign(c.M + 1, false);
  spec.ObjectiveParameters[11] = 1;
  spec.ObjectiveParameters[12] = 1;
  spec.ObjectiveParameters[15] = 6;
  const int A = c.constant + c.changing;
  for (int b = 1; b <= A; ++b) {
    // Sixteen fixed network effects come first, then four positions per dyadic covariate, then ten
    // per actor variable. With two dyadic covariates and b = 2 this gives 16 + 8 + 10 = 34, so the
    // block of variable 2 covers positions 35 to 44.
    const int k0 = 16 + 4 * (c.constant_dyadic + c.changing_dyadic) + 10 * (b - 1);
    // Starting values for the first eight of the ten slots in a block. Slots 4 and 8 refer to
    // another actor variable and are given the variable's own number b, which is also the value
    // the revision falls back to there.
    const int values[] = {1, 2, 1, b, 1, 2, 1, b};
    for (int s = 1; s <= 8; ++s) spec.ObjectiveParameters[k0 + s] = static_cast<int8_t>(values[s - 1]);
  }
  for (int v = 1; v <= c.behavior; ++v) {
    // Both counts are computed from the specification, so the numbers of covariates and variables
    // must have been stored before this point. With 44 network effects the first behaviour
    // variable gets its two interaction parameters at 44 + 7 = 51 and 44 + 8 = 52.
    const int j = NetworkObjectiveEffectCount(spec) + (v - 1) * BehaviorObjectiveEffectCount(spec);
    // Each behaviour variable initially refers to actor variable 1 here and at the next position,
    // and that number must not exceed the number of actor variables.
    spec.ObjectiveParameters[j + 7] = 1;
    spec.ObjectiveParameters[j + 8] = 1;
  }
  return spec;
}

// Switches positions on and leaves the other flags as they were, so calls accumulate. Position 0
// is not an effect but the summary flag that the revision computes, so it does not belong in the
// list.
void Include(EffectFlags& flags, std::initializer_list<int> positions) {
  for (int position : positions) flags[position] = true;
}

// Shared by the one-observation and the panel tests, because the revision reports the removal in
// the same words for both. The lines carry their own terminators, which lets expected texts be
// built by simple concatenation.
const std::string kDirectedOnlyWarning =
    JoinLines({"Warning:", "You selected some effects that are only meant for directed graphs.",
           "They were skipped from the model specification."});
// Appears whenever a repair also sets the error flag. Behaviour interaction parameters are the
// exception: they are corrected without this text and without the error.
const std::string kRepairWarning =
    JoinLines({"Warning:", "You chose some parameter values in effects that are not permitted.",
           "This was restored to permitted values.", "Estimation can be resumed now."});

// Fixture that turns one revision into a value that can be compared. The report and log objects
// come from the base class and are reused by successive runs within a test, so Run has to start
// and finish them each time.
class ReviseDefinitionTest : public testing::ModelCoreTest {
 protected:
  // What one revision produced besides its changes to the specification, which the caller sees
  // through its own object.
  struct Result {
    bool error = false;
    std::string out;
    std::string log;
  };

  // The name given to the base class has to agree with the file names revise.out and revise.log
  // that are read back below.
  ReviseDefinitionTest() : ModelCoreTest("revise") {}

  // Revises with fresh report files and returns what they received.
  Result Run(ModelSpecification& spec) {
    // Starting both files anew keeps the text of an earlier run out of this result. Tests that
    // revise the same specification twice depend on it to see that the second report is empty.
    out_.Rewrite();
    log_.Rewrite();
    Result result;
    result.error = true;  // the routine must clear it
    ReviseDefinition(spec, result.error, out_, log_);
    // The files are closed before they are read back, so that the complete text has reached them.
    out_.Close();
    log_.Close();
    result.out = ReadWholeFile("revise.out");
    result.log = ReadWholeFile("revise.log");
    return result;
  }
};

// ----- One observation. -----

TEST_F(ReviseDefinitionTest, GibbsCodeIsRepairedForStructuralValues) {
  // One starting situation with the Gibbs code expected afterwards and the exact report, where an
  // empty out means that nothing may be said.
  struct Case {
    int gibbs;
    bool symmetric, tournament, structural;
    int expected;
    std::string out;
  };
  // Builds the repair message for a change of code. The first table row spells the same message
  // out literally, so an error in this helper or in the line endings cannot hide behind itself.
  const auto repair = [](int from, int to) {
    return JoinLines({"The requested Gibbs option is " + std::to_string(from) + "(" + GibbsDescription(from) +
                      ", independent restarts)",
                  "but this is incompatible with the existence of structurally determined values.",
                  "It is changed to Gibbs option " + std::to_string(to) + "(" + GibbsDescription(to) +
                      ", independent restarts)"});
  };
  const std::string note = JoinLines({"Note that the observed graph is undirected, but analysed as a directed graph."});
  // With structural values, codes 2 and 3 go to 1, and 5 and 6 go to 4, so a code stays within its
  // own group of steps (Gibbs or M.H.). Code 5 survives for tournaments and undirected networks,
  // but code 6 is replaced even when the network is undirected.
  const Case cases[] = {
      {3, false, false, true, 1,
       "The requested Gibbs option is 3(Gibbs steps for triplets, independent restarts)\r\n"
       "but this is incompatible with the existence of structurally determined values.\r\n"
       "It is changed to Gibbs option 1(Gibbs steps for single tie variables, independent restarts)\r\n"},
      {2, false, false, true, 1, repair(2, 1)},
      {5, false, false, true, 4, repair(5, 4)},
      {5, false, true, true, 5, ""},  // a tournament keeps its dyad steps
      {5, true, false, true, 5, ""},  // so does an undirected network, without the note
      {6, false, false, true, 4, repair(6, 4)},
      {6, true, false, true, 4, repair(6, 4) + note},
      {3, false, false, false, 3, ""},  // no structural values: nothing to repair
      {1, false, false, true, 1, ""},
      {4, true, false, false, 4, note},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "Gibbs " << c.gibbs << " symmetric " << c.symmetric << " tournament "
                                      << c.tournament << " structural " << c.structural);
    ModelSpecification spec = OneObservationSpec(c.gibbs);
    spec.Symmetric = c.symmetric;
    spec.Tournament = c.tournament;
    // Wave 1 is the single observation, so this flag alone decides whether the network has
    // structurally determined values.
    spec.StructuralWave[1] = c.structural;
    const Result result = Run(spec);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(spec.Gibbs, c.expected);
    // Code and description are separate fields, so a repair has to update both; the chain text
    // that follows the description must stay untouched.
    EXPECT_EQ(spec.GibbsText, GibbsDescription(c.expected));
    EXPECT_EQ(spec.ChainText, ", independent restarts");
    EXPECT_EQ(result.out, c.out);
  }
}

// The arc effect at position 1 is set by the revision and not by the user: it is on only when the
// chain is neither conditional nor run with vertex parameters. Reciprocity at position 2 is
// requested in each row and is lost when conditional estimation is combined with code 2 or 5;
// without conditioning, code 2 keeps it.
TEST_F(ReviseDefinitionTest, ArcEffectAndReciprocityFollowTheChainOptions) {
  struct Case {
    bool conditional, vertex_par;
    int gibbs;
    bool arcs, reciprocity;
  };
  const Case cases[] = {
      {false, false, 4, true, true},  {true, false, 4, false, true}, {false, true, 4, false, true},
      {true, true, 4, false, true},   {true, false, 2, false, false}, {true, false, 5, false, false},
      {false, false, 2, true, true},  {true, false, 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "conditional " << c.conditional << " vertex " << c.vertex_par << " Gibbs "
                                      << c.gibbs);
    ModelSpecification spec = OneObservationSpec(c.gibbs);
    spec.Cconditional = c.conditional;
    spec.VertexPar = c.vertex_par;
    // Only reciprocity is requested, so a true flag at position 1 afterwards can only have come
    // from the revision.
    Include(spec.ObjectiveIncluded, {2});
    const Result result = Run(spec);
    EXPECT_EQ(spec.ObjectiveIncluded[1], c.arcs);
    EXPECT_EQ(spec.ObjectiveIncluded[2], c.reciprocity);
    EXPECT_EQ(result.out, "");  // reciprocity is identified for directed data
  }
}

// Checks which effects disappear and how they are listed: one label per line in order of position,
// with a full stop after the last. The label of position 16 includes its extra parameter, here the
// 2 set by OneObservationSpec.
TEST_F(ReviseDefinitionTest, VertexParametersDeleteUnidentifiedEffectsWithTheirLabels) {
  struct Case {
    bool vertex_par, conditional;
    int gibbs;
    std::vector<int> included;
    std::string out;
    std::vector<int> kept;
  };
  const Case cases[] = {
      {true, true, 4, {3, 6, 16},
       "For the option with incidental vertex parameters, \r\n"
       "the following effects are unidentified and therefore are deleted from the model :\r\n"
       "out-2-stars\r\n"
       "alternating out-k-stars, parameter 2.\r\n",
       {6}},
      // The degree-preserving chain deletes them too; the arc effect that the
      // unconditional chain has just included is the first of them.
      {false, false, 6, {4, 7},
       "For the option with incidental vertex parameters, \r\n"
       "the following effects are unidentified and therefore are deleted from the model :\r\n"
       "number of arcs\r\n"
       "in-2-stars.\r\n",
       {7}},
      {true, true, 4, {6, 7, 14}, "", {6, 7, 14}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    ModelSpecification spec = OneObservationSpec(c.gibbs);
    spec.VertexPar = c.vertex_par;
    spec.Cconditional = c.conditional;
    for (int position : c.included) spec.ObjectiveIncluded[position] = true;
    const Result result = Run(spec);
    EXPECT_EQ(result.out, c.out);
    // Counting the flags catches an effect that was left in or added by mistake, which looking at
    // the kept positions alone would miss. Together the count and the loop below fix the exact
    // set. The count starts at 1 because entry 0 is the summary flag.
    int included = 0;
    for (int position = 1; position <= ccmax; ++position) included += spec.ObjectiveIncluded[position] ? 1 : 0;
    EXPECT_EQ(included, static_cast<int>(c.kept.size()));
    for (int position : c.kept) EXPECT_TRUE(spec.ObjectiveIncluded[position]) << position;
  }
}

// The note about undirected data is written on each run, while the warning appears only if
// something was removed. A second revision of the same object shows that the first one left
// nothing to remove.
TEST_F(ReviseDefinitionTest, UndirectedObservationLosesDirectedOnlyEffects) {
  ModelSpecification spec = OneObservationSpec();
  spec.Symmetric = true;
  // Positions 3 and 16 are mixed in as effects that also make sense without directions and must
  // survive.
  Include(spec.ObjectiveIncluded, {2, 3, 4, 5, 7, 9, 11, 16});
  Result result = Run(spec);
  EXPECT_EQ(result.out,
            JoinLines({"Note that the observed graph is undirected, but analysed as a directed graph."}) +
                kDirectedOnlyWarning);
  for (int position : {2, 4, 5, 7, 9, 11}) EXPECT_FALSE(spec.ObjectiveIncluded[position]) << position;
  EXPECT_TRUE(spec.ObjectiveIncluded[3]);
  EXPECT_TRUE(spec.ObjectiveIncluded[16]);

  // Nothing directed-only left: only the note.
  result = Run(spec);
  EXPECT_EQ(result.out, JoinLines({"Note that the observed graph is undirected, but analysed as a directed graph."}));
}

TEST_F(ReviseDefinitionTest, OneObservationParametersAreRepairedAndWeightsSet) {
  struct Case {
    int position, value, repaired;
  };
  // Positions 12 and 13 need at least 1. Positions 16 and 17 refuse both 0 and 1, whereas 18 and
  // 19 are only shown refusing 0, since a value of 1 is permitted there.
  const Case cases[] = {
      {12, 0, 1}, {12, -3, 1}, {13, 0, 1}, {16, 0, 2}, {16, 1, 2},
      {17, 1, 2}, {17, 0, 2},  {18, 0, 2}, {19, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "position " << c.position << " value " << c.value);
    ModelSpecification spec = OneObservationSpec();
    spec.ObjectiveParameters[c.position] = static_cast<int8_t>(c.value);
    // A one-observation revision that runs to its end clears this flag, so finding it still set
    // shows that the routine returned right after the repair.
    ProjectGlobals.DerivativeCodeGiven = true;
    const Result result = Run(spec);
    EXPECT_TRUE(result.error);
    EXPECT_EQ(spec.ObjectiveParameters[c.position], c.repaired);
    EXPECT_EQ(result.out, kRepairWarning);
    // The weights follow the repaired value; the later steps do not run.
    EXPECT_DOUBLE_EQ(spec.AlternatingWeights[c.position >= 16 ? c.position - 15 : 1], std::log(0.5));
    EXPECT_TRUE(ProjectGlobals.DerivativeCodeGiven);
  }

  // Permitted values, negative ones and a lambda of 1 for the triangle and
  // two-path effects among them, pass unchanged.
  ModelSpecification spec = OneObservationSpec();
  spec.ObjectiveParameters[12] = 5;
  spec.ObjectiveParameters[16] = -3;
  spec.ObjectiveParameters[17] = 4;
  spec.ObjectiveParameters[18] = 1;
  spec.ObjectiveParameters[19] = -1;
  const Result result = Run(spec);
  EXPECT_FALSE(result.error);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(spec.ObjectiveParameters[16], -3);
  EXPECT_EQ(spec.ObjectiveParameters[18], 1);
  // The weight is log(1 - 1/lambda): -3 gives log(4/3), 4 gives log(0.75) and -1 gives log(2). For
  // lambda = 1 the formula would be the logarithm of zero, and the expected weight is 0 instead.
  EXPECT_DOUBLE_EQ(spec.AlternatingWeights[1], std::log(1.0 + 1.0 / 3.0));
  EXPECT_DOUBLE_EQ(spec.AlternatingWeights[2], std::log(0.75));
  EXPECT_DOUBLE_EQ(spec.AlternatingWeights[3], 0.0);
  EXPECT_DOUBLE_EQ(spec.AlternatingWeights[4], std::log(2.0));
}

// ----- Extra parameters with several observations. -----

TEST_F(ReviseDefinitionTest, PanelParametersAreRepairedByTheirTables) {
  // Two actor variables (the second a behaviour variable), one constant and
  // one changing dyadic covariate: T = 4, the block of actor variable 2
  // starts after position 34, the behaviour effects after position 44.
  const PanelCounts counts{2, 1, 1, 1, 1, 1};
  // The error column is separate from the expected value because a changed value does not always
  // count as an error: the behaviour parameters change without one.
  struct Case {
    int position, value, expected;
    bool error;
  };
  // Positions 14 and 15 are clamped to the nearest bound: 3 becomes 2 at position 14, and 4
  // becomes 5 while 7 becomes 6 at position 15. Covariate slots fall back to their default
  // instead, so 5 at position 37 becomes 1, one more than the four variables. The neighbouring
  // slots differ: -1 is permitted at 37 but not at 41, where 0 is permitted.
  const Case cases[] = {
      {8, -1, 0, true},    {8, 0, 0, false},    {11, 0, 1, true},    {12, -5, 1, true},  {14, -1, 0, true},
      {14, 3, 2, true},    {14, 2, 2, false},   {15, 4, 5, true},    {15, 7, 6, true},   {15, 5, 5, false},
      {35, 7, 1, true},    {35, 16, 16, false}, {35, -1, -1, false}, {36, -2, 2, true},  {36, 15, 2, true},
      {37, 5, 1, true},    {37, -1, -1, false}, {37, 4, 4, false},   {38, -2, 2, true},  {38, 6, 2, true},
      {39, 0, 1, true},    {39, 16, 16, false}, {40, 7, 2, true},    {40, -1, 2, true},  {41, -1, 1, true},
      {41, 0, 0, false},   {42, 5, 2, true},    {42, 4, 4, false},   {43, -90, -90, false}, {44, 100, 100, false},
      {25, 8, 1, true},    {28, 9, 1, true},
      // Behaviour effects that refer to another variable are corrected silently.
      {51, 0, 1, false},   {51, -4, 1, false},  {52, 3, 2, false},   {52, 2, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "position " << c.position << " value " << c.value);
    ModelSpecification spec = PanelSpec(counts);
    // The positions in the table are absolute, and 51 and 52 are behaviour effects only if exactly
    // 44 network effects precede them. Stopping here avoids misleading failures after a change in
    // the numbering.
    ASSERT_EQ(NetworkObjectiveEffectCount(spec), 44);
    spec.ObjectiveParameters[c.position] = static_cast<int8_t>(c.value);
    const Result result = Run(spec);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(spec.ObjectiveParameters[c.position], c.expected);
    EXPECT_EQ(result.out, c.error ? kRepairWarning : "");
  }
}

// The two values set here, -1 at position 8 and 0 at position 11, are the ones that the table for
// unsigned networks repairs with an error. With the signed option they must pass as they are.
TEST_F(ReviseDefinitionTest, SignedNetworkParametersAreNotChecked) {
  ModelSpecification spec = PanelSpec({2, 1});
  spec.SignedNetwork = true;
  spec.ModelType = -1;
  spec.ObjectiveParameters[8] = -1;
  spec.ObjectiveParameters[11] = 0;
  const Result result = Run(spec);
  EXPECT_FALSE(result.error);
  EXPECT_EQ(spec.ObjectiveParameters[8], -1);
  EXPECT_EQ(spec.ObjectiveParameters[11], 0);
}

TEST_F(ReviseDefinitionTest, RepairReturnsEarlyWithTheBookkeepingDone) {
  ModelSpecification spec = PanelSpec({2, 1});
  // Without conditioning the basic rate is a parameter of the model, so it has to appear among the
  // included rates and in the parameter count.
  spec.Cconditional = false;
  spec.ModelType = 12;
  // This flag and the endowment summary below start out with values that do not fit the model. The
  // early return must still overwrite them, or later steps would act on leftovers.
  spec.ProfileWanted = true;
  spec.EndowmentIncluded[0] = true;
  // This one forbidden value triggers the repair; the remaining settings are there to show which
  // steps were skipped.
  spec.ObjectiveParameters[11] = 0;
  // These are the six effects that are linearly dependent together. A revision running to its end
  // would delete position 4, so its survival marks the early return.
  Include(spec.ObjectiveIncluded, {1, 3, 10, 2, 4, 7});
  const Result result = Run(spec);
  EXPECT_TRUE(result.error);
  EXPECT_EQ(result.out, kRepairWarning);
  // Steps after the repair did not run: the model type and the linearly
  // dependent balance effect are as they were.
  EXPECT_EQ(spec.ModelType, 12);
  // A completed revision would have split model type 12 into type 2 with output type 2.
  EXPECT_EQ(spec.OutputType, 1);
  EXPECT_TRUE(spec.ObjectiveIncluded[4]);
  // But the flags that later steps read are defined.
  EXPECT_FALSE(spec.ProfileWanted);
  EXPECT_TRUE(spec.TwoPathTablesWanted);
  EXPECT_TRUE(spec.RateIncluded[0]);
  EXPECT_TRUE(spec.ObjectiveIncluded[0]);
  EXPECT_FALSE(spec.EndowmentIncluded[0]);
  EXPECT_EQ(spec.ParameterCount, 1 + 6);  // the basic rate and six objective effects
}

// ----- Model type. -----

TEST_F(ReviseDefinitionTest, ModelTypeIsDecodedAndRepaired) {
  // Input model type and stay-same option, followed by what they decode to. The profile flag is an
  // output only: each run starts with it set, so a false here means that the revision cleared it.
  struct Case {
    int model_type, stay_same;
    bool symmetric;
    int expected_type, expected_stay_same, expected_output;
    bool profile, conditional;
    std::string text;
    std::string out;
  };
  const std::string standard = "Standard actor-oriented model";
  // A tens part selects output type 2 and is removed from the model type: 12 becomes type 2, and
  // -11 becomes -1. Profiles follow from it for the undirected rows and for directed types 1 and
  // -1, but not for directed types 2 and 3. Types 10 and 0 lead to type 1 with the stay-same
  // option set to 1, as does a directed 3 that arrives with that option already at 1.
  const Case cases[] = {
      {1, 2, false, 1, 2, 1, false, true, standard, ""},
      {12, 2, false, 2, 2, 2, false, true, "2-step actor-oriented model: degrees - choices", ""},
      {13, 2, false, 3, 2, 2, true, false, "Tie-based model",
       JoinLines({"Conditional option not implemented for Model Type 3.", "Changed to unconditional simulation."})},
      {10, 2, false, 1, 1, 2, true, true, standard + " (at network steps, actors have to make a change)", ""},
      {3, 1, false, 1, 1, 1, false, true, standard + " (at network steps, actors have to make a change)", ""},
      {5, 2, false, 1, 2, 1, false, true, standard,
       JoinLines({"For directed networks, only Model Types -1 to 3 are possible.", "Model Type 5 changed to 1."})},
      {-4, 2, false, -1, 2, 1, false, true, "Actor-oriented model for signed relations",
       JoinLines({"For directed networks, only Model Types -1 to 3 are possible.", "Model Type -4 changed to 1."})},
      {-11, 2, false, -1, 2, 2, true, true, "Actor-oriented model for signed relations", ""},
      {0, 2, true, 1, 1, 1, false, true, "Forcing model", ""},
      {7, 2, true, 2, 2, 1, false, true, "Unilateral initiative and reciprocal confirmation",
       JoinLines({"For non-directed networks, only Model Types 1 to 5 are possible.", "Model Type 7 changed to 2."})},
      {-1, 2, true, 2, 2, 1, false, true, "Unilateral initiative and reciprocal confirmation",
       JoinLines({"For non-directed networks, only Model Types 1 to 5 are possible.", "Model Type -1 changed to 2."})},
      {12, 2, true, 2, 2, 2, true, true, "Unilateral initiative and reciprocal confirmation", ""},
      {3, 2, true, 3, 2, 1, false, true, "Pairwise conjunctive model", ""},
      {14, 2, true, 4, 2, 2, true, true, "Pairwise disjunctive model", ""},
      {15, 2, true, 5, 2, 2, true, true, "Pairwise compensatory model", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "ModelType " << c.model_type << " StaySameType " << c.stay_same
                                      << " symmetric " << c.symmetric);
    ModelSpecification spec = PanelSpec();
    spec.ModelType = c.model_type;
    spec.StaySameType = c.stay_same;
    // The same number selects different models for directed and undirected networks, so this must
    // be set before the type is decoded: 3 is the tie-based model in one case and the pairwise
    // conjunctive model in the other.
    spec.Symmetric = c.symmetric;
    spec.ProfileWanted = true;  // left from an earlier revision
    const Result result = Run(spec);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(spec.ModelType, c.expected_type);
    EXPECT_EQ(spec.StaySameType, c.expected_stay_same);
    EXPECT_EQ(spec.OutputType, c.expected_output);
    EXPECT_EQ(spec.ProfileWanted, c.profile);
    EXPECT_EQ(spec.Cconditional, c.conditional);
    EXPECT_EQ(spec.ModelTypeText, c.text);
    EXPECT_EQ(result.out, c.out);
  }
}

TEST_F(ReviseDefinitionTest, UndirectedPanelLosesDirectedOnlyEffectsButKeepsTheDegreeRate) {
  // M = 3 and one covariate: rate positions 3 (degree), 4 and 5 (directed
  // only), 6 (1/degree), 7 (covariate); the covariate block after 16.
  ModelSpecification spec = PanelSpec({3, 1});
  spec.Symmetric = true;
  Include(spec.RateIncluded, {3, 4, 5, 6, 7});
  // The covariate block starts after 16, so 17, 19, 21 and 22 are its slots 1, 3, 5 and 6. Slots 3
  // and 6 need directed ties and go; slots 1 and 5 stay.
  Include(spec.ObjectiveIncluded, {1, 2, 3, 7, 13, 15, 17, 19, 21, 22});
  Result result = Run(spec);
  EXPECT_EQ(result.out, kDirectedOnlyWarning);
  for (int position : {3, 6, 7}) EXPECT_TRUE(spec.RateIncluded[position]) << position;
  for (int position : {4, 5}) EXPECT_FALSE(spec.RateIncluded[position]) << position;
  for (int position : {1, 3, 17, 21}) EXPECT_TRUE(spec.ObjectiveIncluded[position]) << position;
  for (int position : {2, 7, 13, 15, 19, 22}) EXPECT_FALSE(spec.ObjectiveIncluded[position]) << position;

  // A panel gets no note about undirected data, unlike a single observation, so a repeated
  // revision has nothing at all to report.
  result = Run(spec);
  EXPECT_EQ(result.out, "");
}

TEST_F(ReviseDefinitionTest, ModelTypeTwoDeletesOutdegreeEffects) {
  ModelSpecification spec = PanelSpec({2, 1});
  spec.ModelType = 2;
  // Position 19 is slot 3 of the covariate block and is removed with the outdegree effects, while
  // reciprocity at 2 and slot 6 at 22 are kept.
  Include(spec.ObjectiveIncluded, {1, 2, 9, 13, 19, 22});
  Result result = Run(spec);
  EXPECT_EQ(result.out, JoinLines({"For Model Type 2, outdegree effects in the objective function",
                               "are meaningless. They are deleted from the model specification."}));
  for (int position : {1, 9, 13, 19}) EXPECT_FALSE(spec.ObjectiveIncluded[position]) << position;
  for (int position : {2, 22}) EXPECT_TRUE(spec.ObjectiveIncluded[position]) << position;

  // An undirected network with model type 2 keeps them.
  spec = PanelSpec({2, 1});
  spec.ModelType = 2;
  spec.Symmetric = true;
  Include(spec.ObjectiveIncluded, {1, 9});
  result = Run(spec);
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(spec.ObjectiveIncluded[1]);
  EXPECT_TRUE(spec.ObjectiveIncluded[9]);
}

// The covariate effects that the 2-step model labels as not used have no
// statistic of their own: they are deleted, said in the report and for
// standard error, and every effect left has a statistic in the list.
TEST_F(ReviseDefinitionTest, ModelTypeTwoDeletesTheEffectsItDoesNotUse) {
  // Whether an effect is deleted depends on its slot and, for some slots, on its parameter too:
  // slot 8 appears once with 2, where it stays, and once with 0, where it goes.
  struct SlotCase {
    int slot;
    int parameter;
    bool deleted;
  };
  const SlotCase cases[] = {
      {1, 1, true},  {2, 2, false}, {4, 1, true},  {5, 1, true},
      {6, 3, false}, {7, 0, true},  {8, 2, false}, {8, 0, true},
  };
  // One covariate group per case, so that each slot has its own parameter.
  const int groups = static_cast<int>(std::size(cases));
  ModelSpecification spec = PanelSpec({.M = 3, .constant = groups, .constant_dyadic = 1});
  spec.ModelType = 2;
  Include(spec.RateIncluded, {1, 2});
  Include(spec.ObjectiveIncluded, {2, 3});
  for (int g = 1; g <= groups; ++g) {
    // The 16 fixed effects and the 4 positions of the single dyadic covariate come before the
    // covariate blocks. The third case, slot 4, therefore lands at 16 + 4 + 20 + 4 = 44.
    const int position = 16 + 4 + 10 * (g - 1) + cases[g - 1].slot;
    spec.ObjectiveParameters[position] = static_cast<int8_t>(cases[g - 1].parameter);
    spec.ObjectiveIncluded[position] = true;
  }
  // The list is global and is appended to by revisions, so it must be empty here for the size
  // check below to count this run alone.
  ProjectGlobals.DefinitionChanges.clear();
  const Result result = Run(spec);
  EXPECT_FALSE(result.error);
  for (int g = 1; g <= groups; ++g) {
    const int position = 16 + 4 + 10 * (g - 1) + cases[g - 1].slot;
    EXPECT_EQ(spec.ObjectiveIncluded[position], !cases[g - 1].deleted)
        << "slot " << cases[g - 1].slot << " with parameter " << cases[g - 1].parameter;
  }
  EXPECT_NE(result.out.find("are not used. They are deleted from the model specification."), std::string::npos)
      << result.out;
  // Five effects are deleted but reported in a single message, so the number of entries counts
  // reasons, not effects. The assertion also protects the access to the first entry.
  ASSERT_EQ(ProjectGlobals.DefinitionChanges.size(), 1u);
  // The message names a deleted effect as the user knows it.
  EXPECT_NE(ProjectGlobals.DefinitionChanges[0].find("similarity"), std::string::npos)
      << ProjectGlobals.DefinitionChanges[0];

  MakeStatisticsList(spec, out_, log_);
  // Equality of the two counts is required before the loop is meaningful. An entry of 0 in the
  // one-based list would be a parameter without a statistic to estimate it from.
  ASSERT_EQ(spec.NumberOfStatistics, spec.ParameterCount);
  for (int k = 1; k <= spec.NumberOfStatistics; ++k) EXPECT_NE(spec.StatisticsList[k], 0) << "statistic " << k;
  // Leaves the global list empty, so that the messages of this test do not turn up in another one.
  ProjectGlobals.DefinitionChanges.clear();
}

TEST_F(ReviseDefinitionTest, ModelTypeThreeDeletesNetworkRateEffects) {
  ModelSpecification spec = PanelSpec();  // network rate positions 2..5 after the basic rate
  spec.ModelType = 3;
  // Type 3 does not support conditional estimation and would add its own message to the report;
  // switching it off beforehand keeps the expected text to the rate effects.
  spec.Cconditional = false;
  Include(spec.RateIncluded, {2, 4});
  const Result result = Run(spec);
  // Each deleted position is written on a line of its own before the explanation that covers them
  // together. The basic rate at position 1 is not a rate effect in this sense and remains.
  EXPECT_EQ(result.out, "eff_l 2\r\neff_l 4\r\n"
                        "For Model Type 3, rate effects for network change\r\n"
                        "are not implemented. They are deleted from the model specification.\r\n");
  EXPECT_TRUE(spec.RateIncluded[1]);
  EXPECT_FALSE(spec.RateIncluded[2]);
  EXPECT_FALSE(spec.RateIncluded[4]);
}

// ----- Linearly dependent effects. -----

TEST_F(ReviseDefinitionTest, LinearlyDependentEffectsAreRemoved) {
  const std::string balance = JoinLines({"You selected six effects which together are linearly dependent:",
                                     "outdegree, squared outdegree, reciprocity, ",
                                     "transitive triplets, balance, and alter`s activity.",
                                     "The linear dependence leads to a redundant parameter.",
                                     "Therefore, the balance effect is deleted from the model."});
  const std::string endowment = JoinLines({"You selected two effects which together with the rate function",
                                       "are linearly dependent: outdegree-evaluation and outdegree-endowment.",
                                       "The linear dependence leads to a redundant parameter.",
                                       "Therefore, the outdegree-endowment effect is deleted from the model."});
  const std::string betweenness = JoinLines({"You selected two effects that are estimated with help of",
                                         "the same statistic in the method of moments estimation:",
                                         "`number of actors at distance 2` and `betweenness status`.",
                                         "For such a model, the method of moments does not work.",
                                         "Therefore, the betweenness effect is deleted from the model."});
  // Lists the effects to include and the subset expected to disappear, separately for the
  // objective and endowment functions, since position 1 can be requested in both.
  struct Case {
    const char* name;
    std::vector<int> objective, endowment;
    bool signed_network, maxlike, bayesian;
    std::string out;
    std::vector<int> objective_removed, endowment_removed;
  };
  // Five of the six effects are still independent, so nothing may be removed there. When all three
  // dependencies occur together, their messages come in a fixed order. The betweenness rule
  // concerns the method of moments and is skipped for likelihood and Bayesian estimation; the
  // signed row expects none of the rules to apply.
  const Case cases[] = {
      {"six", {1, 10, 2, 3, 4, 7}, {}, false, false, false, balance, {4}, {}},
      {"five of six", {1, 10, 2, 3, 4}, {}, false, false, false, "", {}, {}},
      {"outdegree twice", {1}, {1}, false, false, false, endowment, {}, {1}},
      {"all three", {1, 10, 2, 3, 4, 7, 5, 14}, {1}, false, false, false, balance + endowment + betweenness,
       {4, 14}, {1}},
      {"distance and betweenness", {5, 14}, {}, false, false, false, betweenness, {14}, {}},
      {"likelihood", {5, 14}, {}, false, true, false, "", {}, {}},
      {"Bayesian", {5, 14}, {}, false, false, true, "", {}, {}},
      {"signed", {1, 10, 2, 3, 4, 7, 5, 14}, {}, true, false, false, "", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelSpecification spec = PanelSpec();
    spec.SignedNetwork = c.signed_network;
    spec.Maxlike = c.maxlike;
    spec.Bayesian = c.bayesian;
    for (int position : c.objective) spec.ObjectiveIncluded[position] = true;
    for (int position : c.endowment) spec.EndowmentIncluded[position] = true;
    const Result result = Run(spec);
    EXPECT_EQ(result.out, c.out);
    for (int position : c.objective) {
      const bool removed = std::find(c.objective_removed.begin(), c.objective_removed.end(), position) !=
                           c.objective_removed.end();
      EXPECT_EQ(spec.ObjectiveIncluded[position], !removed) << position;
    }
    for (int position : c.endowment) {
      const bool removed = std::find(c.endowment_removed.begin(), c.endowment_removed.end(), position) !=
                           c.endowment_removed.end();
      EXPECT_EQ(spec.EndowmentIncluded[position], !removed) << position;
    }
  }
}

// ----- Likelihood-based estimation. -----

// Choosing maximum likelihood or Bayes used to rewrite the user's model in
// the definition (tavro04 cut it to two waves, Model Type 1 and no rate
// effects, and cleared the derivative code): the revision leaves the model
// as it is, for both methods.
TEST_F(ReviseDefinitionTest, LikelihoodMethodsLeaveTheUsersModelAsItIs) {
  // Maxlike and Bayesian are set as opposites, so each pass selects exactly one of the two
  // methods.
  for (const bool maxlike : {true, false}) {
    SCOPED_TRACE(maxlike ? "maximum likelihood" : "Bayes");
    ModelSpecification spec = PanelSpec({4});
    spec.Maxlike = maxlike;
    spec.Bayesian = !maxlike;
    spec.Cconditional = false;
    spec.ModelType = 2;
    spec.StaySameType = 2;
    // Four waves have three basic rates, so position 4 is the first true rate effect, one that the
    // methods cannot estimate but the definition has to keep.
    Include(spec.RateIncluded, {4});
    Include(spec.ObjectiveIncluded, {2});
    const Result result = Run(spec);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(spec.NumberOfWaves, 4);
    EXPECT_EQ(spec.ModelType, 2);
    EXPECT_TRUE(spec.RateIncluded[4]);
    // Gives the second pass the same global starting state as the first and leaves nothing behind
    // for the next test.
    ProjectGlobals.reset();
  }
}

// The estimation's copy: two waves, Model Type 1 with the option of no
// change (the chains' likelihood), no rate effect after the basic rate
// (the rate effects of four waves are numbered from 4 on, of two from 2
// on: the period rates 2 and 3 are no rate effects), each change said once.
// Putting the user's model back keeps the estimates.
TEST_F(ReviseDefinitionTest, TheLikelihoodCopyLeavesOutWhatTheMethodCannotDoAndTheUsersModelComesBack) {
  ModelSpecification spec = PanelSpec({4});
  spec.Maxlike = true;
  spec.Cconditional = false;
  spec.ModelType = 10;  // model code 10: actors have to make a change, profile output
  spec.StaySameType = 1;
  // Position 5 is the second rate effect after three basic rates. The two-wave copy has one basic
  // rate, so the same effect moves to 5 - 3 + 1 = 3, which is the number reported as eff_l 3
  // below.
  Include(spec.RateIncluded, {5});
  Include(spec.ObjectiveIncluded, {2});
  // Different values at each position make it visible if restoring puts a rate value back in the
  // wrong place after the renumbering.
  for (int position = 1; position <= 6; ++position) spec.RateValues[position] = 0.1 * position;
  spec.RateEffectLabels[5] = "out-degree effect on rate";
  // The normal revision comes first, so that the copy is derived from a decoded model type and
  // defined inclusion flags.
  Run(spec);
  ASSERT_EQ(spec.NumberOfWaves, 4);
  // Must be taken before ReviseForLikelihood, which changes the specification itself and does not
  // work on a separate object.
  const UserModel kept = KeepUserModel(spec);
  // Run has closed the report, so it is opened afresh here to capture the messages of the next
  // call alone.
  out_.Rewrite();
  const std::vector<std::string> changes = ReviseForLikelihood(spec, out_);
  out_.Close();
  EXPECT_EQ(ReadWholeFile("revise.out"),
            "Maximum likelihood and Bayesian inference only implemented for two observations.\r\n"
            "Maximum likelihood uses the first two of the 4 observations only; the model definition keeps them "
            "all.\r\n"
            "Maximum likelihood estimates the model in which actors may also keep their ties at a network step "
            "(model code 1); the model definition keeps model code 0 (actors have to make a change).\r\n"
            "eff_l 3\r\n"
            "For maximum likelihood estimation, rate effects for network change\r\n"
            "are not implemented. They are deleted from the model specification.\r\n"
            "Maximum likelihood cannot estimate network rate effects: out-degree effect on rate left out of this "
            "estimation; the model definition keeps them.\r\n");
  // One entry each for the waves, the model type and the rate effects. The report holds more lines
  // than that, because it also contains the general notices.
  EXPECT_EQ(changes.size(), 3u);
  EXPECT_EQ(spec.NumberOfWaves, 2);
  EXPECT_EQ(spec.ModelType, 1);
  EXPECT_EQ(spec.StaySameType, 2);
  EXPECT_EQ(spec.ModelTypeText, "Standard actor-oriented model (at network steps, actors may also make no change)");
  EXPECT_TRUE(spec.RateIncluded[1]);
  for (int position = 2; position <= 8; ++position) EXPECT_FALSE(spec.RateIncluded[position]) << position;
  // Only the basic rate and the objective effect at position 2 remain to be estimated.
  EXPECT_EQ(spec.ParameterCount, 2);

  spec.RateValues[1] = 1.25;  // the estimates
  spec.ObjectiveValues[2] = 0.75;
  // Waves, options and rate effects return to the kept state, but the values that were estimated
  // stay: 1.25 for the first rate and 0.75 for the objective effect. Rates 2 to 6 were not
  // estimated and get their earlier values back.
  RestoreUserModel(kept, spec);
  EXPECT_EQ(spec.NumberOfWaves, 4);
  EXPECT_EQ(spec.StaySameType, 1);
  EXPECT_DOUBLE_EQ(spec.RateValues[1], 1.25);
  for (int position = 2; position <= 6; ++position) EXPECT_DOUBLE_EQ(spec.RateValues[position], 0.1 * position);
  EXPECT_TRUE(spec.RateIncluded[5]);
  // Position 3 is the third period's basic rate, included again because four waves without
  // conditioning need it. It must not be confused with the position 3 that the copy removed.
  EXPECT_TRUE(spec.RateIncluded[3]);
  EXPECT_DOUBLE_EQ(spec.ObjectiveValues[2], 0.75);
}

TEST_F(ReviseDefinitionTest, BayesianCopyWithTwoWavesOnlyLosesNetworkRateEffects) {
  ModelSpecification spec = PanelSpec({2, 1, 0, 0});
  spec.Bayesian = true;
  spec.Cconditional = false;
  // With two waves the rate effects begin at position 2, and position 6 is that of the single
  // covariate. Neither gets a label here, so the message names them by number.
  Include(spec.RateIncluded, {2, 6});
  Run(spec);
  out_.Rewrite();
  const std::vector<std::string> changes = ReviseForLikelihood(spec, out_);
  out_.Close();
  EXPECT_EQ(ReadWholeFile("revise.out"),
            "eff_l 2\r\neff_l 6\r\n"
            "For maximum likelihood estimation, rate effects for network change\r\n"
            "are not implemented. They are deleted from the model specification.\r\n"
            "Bayesian estimation cannot estimate network rate effects: rate effect 2, rate effect 6 left out of "
            "this estimation; the model definition keeps them.\r\n");
  // With two waves and a standard model nothing but the rate effects has to change, and both
  // effects share one entry.
  EXPECT_EQ(changes.size(), 1u);
  EXPECT_EQ(spec.NumberOfWaves, 2);
}

// ----- Derivatives, bookkeeping, tables. -----

TEST_F(ReviseDefinitionTest, DerivativeCodeIsClearedWhereScoresCannotBeUsed) {
  // The set-up function changes the specification or ProjectGlobals before the run, and kept tells
  // whether the derivative code should survive it.
  struct Case {
    const char* name;
    std::function<void(ModelSpecification&)> set_up;
    bool kept;
  };
  const Case cases[] = {
      {"directed panel", [](ModelSpecification&) {}, true},
      {"undirected", [](ModelSpecification& s) { s.Symmetric = true; }, false},
      {"signed", [](ModelSpecification& s) {
         s.SignedNetwork = true;
         s.ModelType = -1;
       }, false},
      {"model type 2", [](ModelSpecification& s) { s.ModelType = 2; }, false},
      {"model type 3", [](ModelSpecification& s) { s.ModelType = 3; }, false},
      {"model type 12", [](ModelSpecification& s) { s.ModelType = 12; }, false},
      {"homogeneity test", [](ModelSpecification&) { ProjectGlobals.TestCode = 11; }, false},
      // The likelihood methods never use the code, and keep it for the user.
      {"maximum likelihood", [](ModelSpecification& s) { s.Maxlike = true; }, true},
      {"Bayesian", [](ModelSpecification& s) { s.Bayesian = true; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelSpecification spec = PanelSpec();
    c.set_up(spec);
    ProjectGlobals.DerivativeCodeGiven = true;
    Run(spec);
    EXPECT_EQ(ProjectGlobals.DerivativeCodeGiven, c.kept);
    // The homogeneity case changes the test code in the global state, and without this reset it
    // would carry over to the rows after it.
    ProjectGlobals.reset();
  }
  // A single observation clears the code even for the default model; the one-observation repair
  // test uses this to detect an early return.
  ModelSpecification spec = OneObservationSpec();
  ProjectGlobals.DerivativeCodeGiven = true;
  Run(spec);
  EXPECT_FALSE(ProjectGlobals.DerivativeCodeGiven);
}

TEST_F(ReviseDefinitionTest, InclusionSummariesAndParameterCount) {
  // Three waves and a behaviour variable: the network's basic rates are left
  // out under conditional estimation, the behaviour variable's are included.
  ModelSpecification spec = PanelSpec({3, 0, 1, 1});
  // A leftover value: no endowment effect is included yet, so the revision has to turn this
  // summary off by itself.
  spec.EndowmentIncluded[0] = true;
  const int network_rates = NetworkRateEffectCount(spec);
  // Behaviour effects are numbered directly after the network effects, so the last position is the
  // first effect of the behaviour variable.
  Include(spec.ObjectiveIncluded, {1, 2, NetworkObjectiveEffectCount(spec) + 1});
  Run(spec);
  EXPECT_FALSE(spec.RateIncluded[1]);
  EXPECT_FALSE(spec.RateIncluded[2]);
  EXPECT_TRUE(spec.RateIncluded[network_rates + 1]);
  EXPECT_TRUE(spec.RateIncluded[network_rates + 2]);
  EXPECT_TRUE(spec.RateIncluded[0]);
  EXPECT_TRUE(spec.ObjectiveIncluded[0]);
  EXPECT_FALSE(spec.EndowmentIncluded[0]);
  // Two basic rates of the behaviour variable, one per period, plus three objective effects. The
  // network's two basic rates are not counted under conditional estimation.
  EXPECT_EQ(spec.ParameterCount, 2 + 3);

  // Revising again after adding an endowment effect must turn the summary on and raise the count
  // from 5 to 6, so both are recomputed and not carried over.
  spec.EndowmentIncluded[2] = true;
  Run(spec);
  EXPECT_TRUE(spec.EndowmentIncluded[0]);
  EXPECT_EQ(spec.ParameterCount, 6);

  // Nothing included at all.
  ModelSpecification empty = OneObservationSpec();
  Run(empty);
  EXPECT_FALSE(empty.RateIncluded[0]);
  EXPECT_FALSE(empty.ObjectiveIncluded[0]);
  EXPECT_FALSE(empty.EndowmentIncluded[0]);
  EXPECT_EQ(empty.ParameterCount, 0);
}

TEST_F(ReviseDefinitionTest, PairTablesAreWantedWheneverAnIncludedEffectReadsThem) {
  // Describes one set of included effects and whether it needs the pair tables. A slot_position of
  // 0 means that no covariate effect is set.
  struct Case {
    const char* name;
    int M;
    bool symmetric, signed_network;
    int model_type;
    std::vector<int> objective, endowment, rate;
    int slot_position, slot_value;  // one covariate effect and its variant
    bool wanted;
  };
  // One covariate, so the covariate block follows position 16 and the
  // transitivity rate (M + 1) of two waves is rate position 3.
  const Case cases[] = {
      {"cross-section triplets", 1, false, false, 1, {6}, {}, {}, 0, 0, true},
      {"cross-section cycles", 1, false, false, 1, {7}, {}, {}, 0, 0, true},
      {"cross-section connected", 1, false, false, 1, {14}, {}, {}, 0, 0, true},
      {"cross-section indirect", 1, false, false, 1, {15}, {}, {}, 0, 0, true},
      {"cross-section triangles", 1, false, false, 1, {18}, {}, {}, 0, 0, true},
      {"cross-section two-paths", 1, false, false, 1, {19}, {}, {}, 0, 0, true},
      {"cross-section stars", 1, false, false, 1, {3, 5, 16, 17}, {}, {}, 0, 0, false},
      {"transitive triplets", 2, false, false, 1, {3}, {}, {}, 0, 0, true},
      {"balance", 2, false, false, 1, {4}, {}, {}, 0, 0, true},
      {"distance 2", 2, false, false, 1, {5}, {}, {}, 0, 0, true},
      {"3-cycles", 2, false, false, 1, {13}, {}, {}, 0, 0, true},
      {"transitive triads", 2, true, false, 1, {3}, {}, {}, 0, 0, true},
      {"new tie at distance 2", 2, false, false, 1, {}, {3}, {}, 0, 0, true},
      {"no table effects", 2, false, false, 1, {1, 2, 6, 7, 8, 14, 15, 16}, {1, 2}, {2, 4, 5}, 0, 0, false},
      {"similarity x triplets", 2, false, false, 1, {}, {}, {}, 17, 3, true},
      {"similarity x balance", 2, false, false, 1, {}, {}, {}, 18, 4, true},
      {"ego x distance 2", 2, false, false, 1, {}, {}, {}, 21, 5, true},
      {"ego x triplets", 2, false, false, 1, {}, {}, {}, 22, 3, true},
      {"similarity plain", 2, false, false, 1, {}, {}, {}, 17, 1, false},
      {"similarity x reciprocity", 2, false, false, 1, {}, {}, {}, 18, 2, false},
      {"sim x variable 3", 2, false, false, 1, {}, {}, {}, 19, 1, false},
      {"ego x variable", 2, false, false, 1, {}, {}, {}, 23, 1, false},
      {"transitivity rate", 2, false, false, 1, {}, {}, {3}, 0, 0, true},
      {"rate effect at M + 1, signed model", 2, false, false, -1, {}, {}, {3}, 0, 0, true},
      {"logarithmic outdegree rate", 2, false, false, 2, {}, {}, {3}, 0, 0, false},
      {"signed balance PPP", 2, false, true, -1, {6}, {}, {}, 0, 0, true},
      {"signed anti-balance NNN", 2, false, true, -1, {13}, {}, {}, 0, 0, true},
      {"signed reciprocity", 2, false, true, -1, {1, 2, 3, 4, 5, 14, 19}, {}, {}, 0, 0, false},
      {"signed transitivity rate", 2, false, true, -1, {}, {}, {3}, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Panels get one covariate so that slot positions 17 to 23 exist; one observation has its own
    // builder because its positions stand for other effects.
    ModelSpecification spec = c.M == 1 ? OneObservationSpec() : PanelSpec({c.M, 1});
    spec.Symmetric = c.symmetric;
    spec.SignedNetwork = c.signed_network;
    spec.ModelType = c.model_type;
    for (int position : c.objective) spec.ObjectiveIncluded[position] = true;
    for (int position : c.endowment) spec.EndowmentIncluded[position] = true;
    for (int position : c.rate) spec.RateIncluded[position] = true;
    if (c.slot_position != 0) {
      spec.ObjectiveIncluded[c.slot_position] = true;
      spec.ObjectiveParameters[c.slot_position] = static_cast<int8_t>(c.slot_value);
    }
    const Result result = Run(spec);
    // A repair would replace the variant under test by a permitted default, and the row would then
    // check something else.
    ASSERT_FALSE(result.error);
    EXPECT_EQ(spec.TwoPathTablesWanted, c.wanted);
  }
}

TEST_F(ReviseDefinitionTest, SignedNetworkGetsItsFiveTables) {
  ModelSpecification spec = PanelSpec();
  spec.SignedNetwork = true;
  spec.ModelType = -1;
  // One of the five tables exists beforehand with a marker in it. The revision must allocate the
  // missing four and leave this one and its contents alone.
  spec.NegNegSharedOutTable.Allocate(5);
  spec.NegNegSharedOutTable(1, 2) = 7;  // an allocated table is kept as it is
  const Result result = Run(spec);
  // A single line is logged for the whole allocation, even though one table was already present.
  EXPECT_EQ(result.log, "Assign arrays for signed graph option in ReviseDefinition.\r\n");
  for (const PairTable* table : {&spec.NegNegSharedOutTable, &spec.PosNegSharedOutTable, &spec.PosNegTwoPathTable,
                                 &spec.NegPosTwoPathTable, &spec.NegNegTwoPathTable}) {
    EXPECT_FALSE(table->empty());
    EXPECT_EQ(table->actors(), 5);
  }
  EXPECT_EQ(spec.NegNegSharedOutTable(1, 2), 7);
  // The table for unsigned networks is not allocated by this step, and in turn the run without the
  // signed option below must leave the signed tables empty and the log silent.
  EXPECT_TRUE(spec.SharedOutTable.empty());

  ModelSpecification unsigned_spec = PanelSpec();
  const Result plain = Run(unsigned_spec);
  EXPECT_EQ(plain.log, "");
  EXPECT_TRUE(unsigned_spec.NegNegTwoPathTable.empty());
}

}  // namespace
}  // namespace malvexa
