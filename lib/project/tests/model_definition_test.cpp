/*
 * Drives the readers and writers of the model definition (.MO) and the simulation specification
 * (.SI) through real files. A typical test fills a ModelSpecification, writes both files, replaces
 * single lines as a user would, reads them into a new record, and then checks the record, the
 * primary output, the log or the captured messages. One read takes in the definition first and the
 * simulation specification after it, so a fault in either sets the same error flag. Homogeneity
 * tests and notices about files written aside are kept in ProjectGlobals and the data in
 * DataArrays; both outlive a test, so they are reset between tests and between some cases.
 */
#include "lib/project/model_definition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "lib/project/project_attach.h"
#include "lib/project/simulation_specification.h"
#include "platform/test_support/recording_interface.h"
#include "platform/test_support/temp_dir.h"
#include "platform/test_support/text_lines.h"
#include "platform/user_interface.h"

namespace malvexa {
namespace {

using testing::ReadWholeFile;
using testing::RecordingInterface;
using testing::WriteWholeFile;

// Every flag line of a simulation specification set to the given value.
std::string WithAllFlags(std::string text, char flag) {
  // A flag line is matched with the line ends on both sides, so option lines that carry text after
  // their number stay as they are. Neighbouring flags share a line end, which is why the search
  // goes on from at + 1 and not from behind the match.
  for (std::size_t at = text.find("\r\n0\r\n"); at != std::string::npos; at = text.find("\r\n0\r\n", at + 1)) {
    text[at + 2] = 'x';
  }
  // Zeros and ones both become x first, so that the last pass can set them all in one go,
  // whichever value is asked for.
  for (std::size_t at = text.find("\r\n1\r\n"); at != std::string::npos; at = text.find("\r\n1\r\n", at + 1)) {
    text[at + 2] = 'x';
  }
  for (std::size_t at = text.find("\r\nx\r\n"); at != std::string::npos; at = text.find("\r\nx\r\n", at + 1)) {
    text[at + 2] = flag;
  }
  return text;
}

// Three waves, five actors, one behaviour variable, one constant and one
// changing covariate, one constant dyadic covariate; a few effects of every
// function included, fixed, tested or random, with starting values.
ModelSpecification SampleModel() {
  ModelSpecification spec;
  InitialiseSpecification(spec);
  spec.ProjectName = "fixture";
  spec.NumberOfWaves = 3;
  spec.NumberOfActors = 5;
  spec.ConstantCovariates = 1;
  // The behaviour variable is counted in here as well: 2 changing variables with 1 behaviour
  // variable leave 1 exogenous changing covariate, which is what the file's header shows.
  spec.ChangingVariables = 2;
  spec.BehaviorVariables = 1;
  spec.ConstantDyadicCovariates = 1;
  spec.VariableNames[1] = "age";
  spec.VariableNames[2] = "smoking";
  spec.VariableNames[3] = "alcohol";
  spec.DyadicNames[1] = "distance";
  // Numbers 1 to 12 belong to the network's rate function, as the count in section @2.1.1 shows;
  // 15 and 17 lie in the behaviour variable's part, which follows it.
  for (int k : {1, 2, 4, 12, 15, 17}) spec.RateIncluded[k] = true;
  // The record holds the logarithm of a period rate, so log(4.25) lets the layout test look for a
  // plain 4.250000.
  spec.RateValues[1] = std::log(4.25);
  spec.RateValues[2] = std::log(2.5);
  spec.RateValues[4] = -0.125;
  spec.RateFixed[4] = true;
  spec.RateValues[15] = std::log(1.75);
  for (int k : {1, 2, 3, 21, 57, 60}) spec.ObjectiveIncluded[k] = true;
  spec.ObjectiveValues[1] = -1.5;
  spec.ObjectiveValues[2] = 2.25;
  spec.ObjectiveValues[21] = 0.375;
  spec.ObjectiveRandom[3] = true;
  // Set as tested but not as fixed; the reader adds the fixed mark, so this record differs a
  // little from the one read back.
  spec.ObjectiveTested[57] = true;
  spec.ObjectiveParameters[60] = -1;
  // Effect 59 is not included, yet its parameter has to survive too: the round trip compares the
  // whole parameter array.
  spec.ObjectiveParameters[59] = 7;
  spec.EndowmentIncluded[1] = true;
  spec.EndowmentValues[1] = 0.5;
  spec.EndowmentIncluded[13] = true;
  spec.EndowmentRandom[13] = true;
  spec.EndowmentValues[13] = -0.25;
  spec.Cconditional = true;
  spec.ModelType = 2;
  // Together with model type 2 this is written as the single code 12: ten for output type 2, plus
  // the type.
  spec.OutputType = 2;
  spec.Subphases = 3;
  spec.Phase3Iterations = 750;
  spec.MultiplicationFactor = 3.5;
  spec.InitialGain = 0.05;
  spec.InitialStandard = true;
  spec.RandomSeed = 4711;
  spec.NumberOfSimulations = 250;
  spec.IncludeParameterStatistics = true;
  spec.StatisticsList[3] = 20;
  return spec;
}

// Gives a test its directory, a user interface that records messages, and open output and log
// files, with helpers that write, edit and read the fixture project. The helpers name files
// relative to the working directory.
class ModelDefinitionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Messages now go to ui_.messages, where the tests can compare their exact text.
    platform::InstallUserInterface(&ui_);
    out_.Assign("fixture.out");
    log_.Assign("fixture.log");
    out_.Rewrite();
    log_.Rewrite();
  }
  void TearDown() override {
    // The installed pointer leads to a member of this fixture, so it has to be withdrawn before
    // the fixture is destroyed.
    platform::InstallUserInterface(nullptr);
    // These globals outlive the fixture: without the reset a homogeneity test or a fatal error
    // flag would reach the next test.
    ProjectGlobals.reset();
    DataArrays.reset();
  }
  // Writes both files, because Read goes on from the definition to the simulation specification
  // and stops with an error when the second is missing.
  void Write(ModelSpecification& spec) {
    WriteModelDefinition(spec, log_);
    WriteSimulationSpecification(spec, log_);
  }
  ModelSpecification Read(bool expect_error = false) {
    // Starts from a new record with just the project name set, so that what a test finds in it was
    // read from the files and not left over from the record written.
    ModelSpecification spec;
    spec.ProjectName = "fixture";
    bool error = false;
    ReadModelDefinition(spec, error, out_, log_);
    // On a mismatch the last recorded message is printed, which usually tells why the reader
    // stopped.
    EXPECT_EQ(error, expect_error) << (ui_.messages.empty() ? "" : ui_.messages.back());
    return spec;
  }
  std::string Output() {
    // The file is read back through another handle, so buffered text must be flushed first. The
    // output grows over the whole test; loops therefore note its size before a read and look at
    // what was added.
    out_.Flush();
    return ReadWholeFile("fixture.out");
  }
  // Replaces the first line of the model definition that contains marker.
  void EditLine(const std::string& marker, const std::string& line) {
    std::string text = ReadWholeFile("fixture.MO");
    const std::size_t at = text.find(marker);
    // A failed ASSERT leaves this helper alone; the calling test goes on with the file unedited.
    ASSERT_NE(at, std::string::npos) << marker;
    // The line starts after the line end before the marker. The first line of the file has none,
    // so the marker must stand further down.
    const std::size_t start = text.rfind("\r\n", at) + 2;
    const std::size_t end = text.find("\r\n", at);
    // The whole line goes, value and bracketed text alike. A test that edits the same line twice
    // must keep the marker in its replacement.
    text.replace(start, end - start, line);
    WriteWholeFile("fixture.MO", text);
  }

  // Declared before the text files, so it is built before they are opened and destroyed after they
  // are gone.
  testing::TempDir dir_;
  RecordingInterface ui_;
  TextFile out_, log_;
};

// Takes the sample record through the files three times. The first cycle is compared field by
// field, the later ones by their bytes, so that both lost values and slowly drifting text show up.
TEST_F(ModelDefinitionTest, WriteAndReadGiveTheSameRecordAndStableFiles) {
  ModelSpecification original = SampleModel();
  Write(original);
  const ModelSpecification first = Read();
  EXPECT_EQ(first.NumberOfWaves, 3);
  EXPECT_EQ(first.NumberOfActors, 5);
  EXPECT_EQ(first.ConstantCovariates, 1);
  EXPECT_EQ(first.ChangingVariables, 2);
  EXPECT_EQ(first.BehaviorVariables, 1);
  EXPECT_EQ(first.ConstantDyadicCovariates, 1);
  EXPECT_EQ(first.VariableNames[3], "alcohol");
  EXPECT_EQ(first.DyadicNames[1], "distance");
  // The labels are compared with those in the original, up to the number of effects that this
  // model has.
  for (int k = 1; k <= RateEffectCount(first); ++k) EXPECT_EQ(first.RateEffectLabels[k], original.RateEffectLabels[k]);
  for (int k = 1; k <= ObjectiveEffectCount(first); ++k) {
    EXPECT_EQ(first.ObjectiveEffectLabels[k], original.ObjectiveEffectLabels[k]);
  }
  EXPECT_EQ(first.RateIncluded, original.RateIncluded);
  EXPECT_EQ(first.ObjectiveIncluded, original.ObjectiveIncluded);
  EXPECT_EQ(first.EndowmentIncluded, original.EndowmentIncluded);
  EXPECT_EQ(first.ObjectiveRandom, original.ObjectiveRandom);
  EXPECT_EQ(first.EndowmentRandom, original.EndowmentRandom);
  EXPECT_EQ(first.ObjectiveParameters, original.ObjectiveParameters);
  for (int k = 1; k <= 500; ++k) {
    // Effect values stand in the file with six decimals, and a period rate also passes through its
    // exponential, so the comparison allows 1e-6.
    EXPECT_NEAR(first.RateValues[k], original.RateValues[k], 1e-6) << k;
    EXPECT_NEAR(first.ObjectiveValues[k], original.ObjectiveValues[k], 1e-6) << k;
    EXPECT_NEAR(first.EndowmentValues[k], original.EndowmentValues[k], 1e-6) << k;
  }
  // A tested effect reads back as tested and fixed.
  EXPECT_TRUE(first.ObjectiveTested[57]);
  EXPECT_TRUE(first.ObjectiveFixed[57]);
  EXPECT_TRUE(first.RateFixed[4]);
  EXPECT_TRUE(first.Cconditional);
  // Method code 1 in the file stands for conditioning on the first network variable, which the
  // reader fills in here.
  EXPECT_EQ(first.ConditioningNetworkVariable, 1);
  EXPECT_EQ(first.ModelType, 2);
  EXPECT_EQ(first.OutputType, 2);
  // The code 12 has a last digit that is not 0, which gives type 2 here; a last digit 0 would give
  // 1, as the model code test shows.
  EXPECT_EQ(first.StaySameType, 2);
  EXPECT_EQ(first.Subphases, 3);
  EXPECT_EQ(first.Phase3Iterations, 750);
  EXPECT_DOUBLE_EQ(first.MultiplicationFactor, 3.5);
  EXPECT_DOUBLE_EQ(first.InitialGain, 0.05);
  EXPECT_TRUE(first.InitialStandard);
  EXPECT_EQ(first.RandomSeed, 4711);
  EXPECT_EQ(first.NumberOfSimulations, 250);
  EXPECT_TRUE(first.IncludeParameterStatistics);

  // The second and third cycles write identical files.
  ModelSpecification second = first;
  // The stable text is taken from the second write. The first came from a record that had not been
  // read, in which effect 57 was tested without being fixed.
  Write(second);
  const std::string mo2 = ReadWholeFile("fixture.MO");
  const std::string si2 = ReadWholeFile("fixture.SI");
  ModelSpecification third = Read();
  Write(third);
  EXPECT_EQ(ReadWholeFile("fixture.MO"), mo2);
  EXPECT_EQ(ReadWholeFile("fixture.SI"), si2);
  // The first \n of the file comes directly after a \r, so the line ends are \r\n.
  EXPECT_EQ(mo2.find('\n'), mo2.find("\r\n") + 1);
}

// A definition that the user changed after the run read it is kept: the
// run's is written beside it, and the writer says where. Unchanged, it is
// replaced as before.
TEST_F(ModelDefinitionTest, ADefinitionEditedSinceItWasReadIsKept) {
  ModelSpecification original = SampleModel();
  Write(original);
  // This read sets what the next write is compared with: the writer replaces the file as long as
  // it is still what was read.
  ModelSpecification read = Read();
  read.Phase3Iterations = 100;
  WriteModelDefinition(read, log_);
  EXPECT_TRUE(ProjectGlobals.DefinitionWrittenAside.empty());
  EXPECT_FALSE(std::filesystem::exists("fixture.MO.new"));
  // Reading again renews that state, so that the edit below is the one change that the writer has
  // not seen.
  EXPECT_EQ(Read().Phase3Iterations, 100);

  // Edited as an editor would, while the run goes on.
  EditLine("[Number of phase 3 iterations", "  77 [Number of phase 3 iterations for estimation algorithm]");
  // Kept to show that the writer leaves the user's file untouched to the last byte.
  const std::string edited = ReadWholeFile("fixture.MO");
  read.Phase3Iterations = 300;
  WriteModelDefinition(read, log_);
  EXPECT_EQ(ReadWholeFile("fixture.MO"), edited);
  EXPECT_EQ(ProjectGlobals.DefinitionWrittenAside,
            "The model definition fixture.MO was changed while this run went on: it is kept as it is, and the "
            "definition this run would have written is in fixture.MO.new.");
  log_.Flush();
  // The notice goes to the log as well as to ProjectGlobals.
  EXPECT_NE(ReadWholeFile("fixture.log").find(ProjectGlobals.DefinitionWrittenAside), std::string::npos);
  // Puts the copy in the definition's place to show that it is a complete definition that can be
  // read, with this run's 300 and not the user's 77.
  std::filesystem::rename("fixture.MO.new", "fixture.MO");
  EXPECT_EQ(Read().Phase3Iterations, 300);
}

// A second edit while a later run goes on keeps the first run's copy: the
// second copy goes beside it. A simulation specification that the user
// changed after the run read it is kept the same way.
TEST_F(ModelDefinitionTest, EditedFilesAndEarlierCopiesAreAllKept) {
  ModelSpecification original = SampleModel();
  Write(original);
  std::vector<std::string> copies;
  for (const int iterations : {300, 400}) {
    // Reads the definition as the user left it in the pass before, so in the second pass 299 is
    // the known state and 399 the new edit.
    ModelSpecification read = Read();
    // The user's value is one below the run's, 299 against 300 and 399 against 400, so the checks
    // below can tell whose text a file holds.
    EditLine("[Number of phase 3 iterations", "  " + std::to_string(iterations - 1) +
                                                  " [Number of phase 3 iterations for estimation algorithm]");
    read.Phase3Iterations = iterations;
    WriteModelDefinition(read, log_);
    // The first copy takes the plain .new name; in the second pass that name is in use, so a
    // number is added.
    copies.push_back(iterations == 300 ? "fixture.MO.new" : "fixture.MO.new.2");
    EXPECT_EQ(ProjectGlobals.DefinitionWrittenAside,
              "The model definition fixture.MO was changed while this run went on: it is kept as it is, and the "
              "definition this run would have written is in " + copies.back() + ".");
  }
  // Still 300 after the second pass: the earlier copy was not overwritten.
  EXPECT_NE(ReadWholeFile("fixture.MO.new").find("300 [Number of phase 3"), std::string::npos);
  EXPECT_NE(ReadWholeFile("fixture.MO.new.2").find("400 [Number of phase 3"), std::string::npos);
  EXPECT_NE(ReadWholeFile("fixture.MO").find("399 [Number of phase 3"), std::string::npos);

  ModelSpecification read = Read();
  bool error = false;
  ReadSimulationSpecification(read, error, out_, log_);
  ASSERT_FALSE(error);
  // The note comes after the options, so no value changes; a difference in the text is enough for
  // the file to count as edited.
  const std::string edited = ReadWholeFile("fixture.SI") + "[a note of the user's]\r\n";
  WriteWholeFile("fixture.SI", edited);
  WriteSimulationSpecification(read, log_);
  EXPECT_EQ(ReadWholeFile("fixture.SI"), edited);
  EXPECT_TRUE(std::filesystem::exists("fixture.SI.new"));
  EXPECT_EQ(ProjectGlobals.SimulationWrittenAside,
            "The simulation specification fixture.SI was changed while this run went on: it is kept as it is, and "
            "the specification this run would have written is in fixture.SI.new.");
  // Unchanged since it was read, it is replaced as before.
  ReadSimulationSpecification(read, error, out_, log_);
  // The edited file has just been read and is thus the known state. The write replaces it, the
  // user's note included, and clears the earlier notice.
  WriteSimulationSpecification(read, log_);
  EXPECT_TRUE(ProjectGlobals.SimulationWrittenAside.empty());
  EXPECT_NE(ReadWholeFile("fixture.SI"), edited);
}

// Pins the parts of the definition that people and other programs rely on: the header, the section
// tags, some effect rows and the options with their column widths.
TEST_F(ModelDefinitionTest, FileLayoutOfTheHeaderRowsAndOptions) {
  ModelSpecification spec = SampleModel();
  Write(spec);
  const std::string text = ReadWholeFile("fixture.MO");
  // The pieces are searched for one by one, so effects between them can change without touching
  // this test, but the lines within a piece must follow each other exactly.
  const char* const expected_pieces[] = {
      "[TAVRO 2.4c (28-dec-06) model specification file fixture.MO]\r\n"
      "[All information between square brackets]\r\n"
      "[is intended only for the human reader or for other programs]\r\n"
      "[and is not used by TAVRO.]\r\n\r\n"
      "@1 [general information about TAVRO project <fixture>:]\r\n"
      "3 [number of waves observed]\r\n5 [number of actors]\r\n"
      "1 [number of dependent network variables]\r\n1 [number of dependent behavioral variables]\r\n"
      "1 [number of constant actor covariates]\r\n1 [number of exogenous changing actor covariates]\r\n"
      "1 [number of constant dyadic covariates]\r\n0 [number of exogenous changing dyadic covariates]\r\n"
      "0 [flag indicating presence of file with composition change directives]\r\n"
      "[Names of variables:]\r\nage\r\nsmoking\r\nalcohol\r\ndistance\r\n\r\n"
      "@2.1.1 [rate function effects for dependent network variable <#1>:]\r\n"
      "12 [number of these effects :]\r\n",
      // Period rates are written as their exponentials.
      "\r\n1 0 0   4.250000 0\r\n",
      "\r\n1 1 0 0   0.000000 0\r\n",
      "@3.1.2 [objective function effects for dependent behavioral variable <#1>:]\r\n",
      "[row 1: evaluation function, row 2: endowment increase, row 3: endowment decrease,]\r\n",
      "@4 [options : ]\r\n"
      "   1 [estimation method: 0 unconditional, 1 conditional; 2 maximum likelihood, 3 Bayesian; >= 21 "
      "conditional MoM, diverse conditioners.]\r\n"
      "  12 [code for type of network evolution model]\r\n"
      "   3 [Number of subphases in estimation algorithm]\r\n"
      " 750 [Number of phase 3 iterations for estimation algorithm]\r\n"
      "   3.5 [multiplication factor for number of runs in 1-observation case and for ML estimation.]\r\n"
      "  0.050000 [Initial value of gain parameter in estimation algorithm ]\r\n"
      "   1 [Initial value for estimation: 0 current value, 1 standard]\r\n"
      "   0 [period homogeneity test: 0 no test, m>0 period number]\r\n"
      "   0 [actor homogeneity test: 0 no test, 1 out-degree, 2 reciprocity]\r\n"
      "<empty> [list of specified actors]\r\n"
      "4711 [random seed: 0 randomize seed, all other values are used as seed]\r\n"
      "   0 [derivative estimation: 0=crude Monte Carlo; 1,2=via score function]\r\n",
  };
  for (const char* piece : expected_pieces) EXPECT_NE(text.find(piece), std::string::npos) << piece;
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  // The first @4 that starts a line is also the last one with an empty line before it, so the
  // options section appears once and is set apart.
  EXPECT_EQ(text.find("\r\n@4"), text.rfind("\r\n\r\n@4") + 2);
}

// Checks how the one code in the file is taken apart into model type, output type, stay-same type
// and sign.
TEST_F(ModelDefinitionTest, ModelCodes) {
  struct Case {
    const char* code;
    int model_type, output_type, stay_same_type;
    bool is_signed;
  };
  // The tens give the output type and the last digit the model type. So -12 is a signed network
  // with output type 2 and type -2. In 10 the last digit is 0, which gives model type 1 and
  // stay-same type 1.
  const Case cases[] = {
      {"-12", -2, 2, 2, true}, {"10", 1, 2, 1, false}, {"3", 3, 1, 2, false}, {"0", 1, 1, 1, false},
  };
  for (const Case& c : cases) {
    ModelSpecification spec = SampleModel();
    Write(spec);
    // Each code goes into a newly written file, so no case builds on the edit of the one before.
    EditLine("[code for type of network evolution model]",
             std::string(c.code) + " [code for type of network evolution model]");
    const ModelSpecification read = Read();
    EXPECT_EQ(read.ModelType, c.model_type) << c.code;
    EXPECT_EQ(read.OutputType, c.output_type) << c.code;
    EXPECT_EQ(read.StaySameType, c.stay_same_type) << c.code;
    EXPECT_EQ(read.SignedNetwork, c.is_signed) << c.code;
  }
}

// A model with a single wave, whose file carries the line with the Gibbs/MH step code. It has no
// covariates; objective effect 2, reciprocity, is included because one of the tests expects the
// reader to drop it.
ModelSpecification OneObservationModel() {
  ModelSpecification spec;
  InitialiseSpecification(spec);
  spec.ProjectName = "fixture";
  spec.NumberOfWaves = 1;
  spec.NumberOfActors = 4;
  spec.ObjectiveIncluded[1] = true;
  spec.ObjectiveIncluded[2] = true;
  return spec;
}

TEST_F(ModelDefinitionTest, StepCodesOfOneObservation) {
  struct Case {
    const char* code;
    int gibbs;
    bool continuous, other_start, conditional;
    const char* chain_text;
  };
  // The last digit picks the kind of step and the tens the chain: 25 is step 5 from the start
  // network in fixture.sid, 14 is step 4 in a continuous chain. 0 and 7 both come out as step 4. 6
  // turns on the continuous chain and conditioning by itself.
  const Case cases[] = {
      {"25", 5, false, true, false, ", start chain from fixture.sid"},
      {"6", 6, true, false, true, ", continuous chain"},
      {"0", 4, false, false, false, ", independent restarts"},
      {"7", 4, false, false, false, ", independent restarts"},
      {"14", 4, true, false, false, ", continuous chain"},
  };
  for (const Case& c : cases) {
    ModelSpecification spec = OneObservationModel();
    // Written as unconditional, so that conditioning in the result for code 6 can come from the
    // step code alone.
    spec.Cconditional = false;
    Write(spec);
    EditLine("[Codes for Gibbs/MH steps]", std::string(c.code) + " [Codes for Gibbs/MH steps]");
    const ModelSpecification read = Read();
    EXPECT_EQ(read.Gibbs, c.gibbs) << c.code;
    EXPECT_EQ(read.Continuous, c.continuous) << c.code;
    EXPECT_EQ(read.UseOtherStartMat, c.other_start) << c.code;
    EXPECT_EQ(read.Cconditional, c.conditional) << c.code;
    EXPECT_EQ(read.ChainText, c.chain_text) << c.code;
  }
}

// The reader does not just refuse or ignore the combination: it takes effect 2 out of the model
// and says so in the output. The test depends on the initial specification asking for conditional
// estimation, since it does not set that itself.
TEST_F(ModelDefinitionTest, ConditionalGibbsDropsTheReciprocityEffect) {
  ModelSpecification spec = OneObservationModel();
  spec.Gibbs = 5;
  Write(spec);
  const ModelSpecification read = Read();
  EXPECT_FALSE(read.ObjectiveIncluded[2]);
  // The step code is also turned into a text for the reports, here for code 5.
  EXPECT_EQ(read.GibbsText, "M.H. steps leaving dyad symmetry status unaffected");
  EXPECT_NE(Output().find("With the chosen Gibbs sampling code and conditional estimation, \r\n"
                          "the reciprocity effect is not identified, and therefore deleted from the model.\r\n"),
            std::string::npos);
}

TEST_F(ModelDefinitionTest, VertexParametersSurviveAndMethodElevenIsUnconditional) {
  ModelSpecification spec = OneObservationModel();
  // Twelve actors make the list longer than a line of the file, which holds ten values: the
  // expected text breaks after 1.250 and starts the in-parameters on a new line.
  spec.NumberOfActors = 12;
  spec.Cconditional = true;
  spec.VertexPar = true;
  for (int a = 1; a <= 12; ++a) {
    // Multiples of 0.125 and 0.5 are exact in three decimals, so the values read back can be
    // compared exactly: 0.125 * 12 is 1.5 and -0.5 * 11 is -5.5.
    spec.OutVertexParameters[a] = 0.125 * a;
    spec.InVertexParameters[a] = -0.5 * a;
  }
  Write(spec);
  const std::string text = ReadWholeFile("fixture.MO");
  // Vertex parameters add 10 to the method code, and conditional estimation is 1, which makes 11.
  EXPECT_NE(text.find("  11 [estimation method"), std::string::npos);
  EXPECT_NE(text.find("[Method code >= 10: 12 + 12 incidental vertex parameters :]\r\n"
                      "  0.125   0.250   0.375   0.500   0.625   0.750   0.875   1.000   1.125   1.250 \r\n"
                      "  1.375   1.500 \r\n -0.500"),
            std::string::npos);
  const ModelSpecification read = Read();
  // Although 11 was written for a conditional model, the reader takes method codes with vertex
  // parameters as unconditional.
  EXPECT_FALSE(read.Cconditional);
  EXPECT_TRUE(read.VertexPar);
  EXPECT_FALSE(read.VertexParNew);
  EXPECT_DOUBLE_EQ(read.OutVertexParameters[12], 1.5);
  EXPECT_DOUBLE_EQ(read.InVertexParameters[11], -5.5);
  // Without the values the parameters start new.
  std::string cut = text.substr(0, text.find("[Method code >= 10:"));
  WriteWholeFile("fixture.MO", cut);
  const ModelSpecification fresh = Read();
  EXPECT_TRUE(fresh.VertexParNew);
}

// Option values outside their range are brought into it without an error: 25 subphases become 4, 5
// iterations become 10, a gain of 0 becomes 1e-9, and a factor of -3 loses its sign.
TEST_F(ModelDefinitionTest, OptionLimits) {
  ModelSpecification spec = SampleModel();
  Write(spec);
  EditLine("[Number of subphases", "25 [Number of subphases in estimation algorithm]");
  EditLine("[Number of phase 3", "5 [Number of phase 3 iterations for estimation algorithm]");
  EditLine("[multiplication factor", "-3 [multiplication factor]");
  EditLine("[Initial value of gain", "0 [Initial value of gain parameter]");
  const ModelSpecification read = Read();
  EXPECT_EQ(read.Subphases, 4);
  EXPECT_EQ(read.Phase3Iterations, 10);
  EXPECT_DOUBLE_EQ(read.MultiplicationFactor, 3);
  EXPECT_DOUBLE_EQ(read.InitialGain, 1e-9);
  // The earlier replacement kept this marker, so the line is found a second time. A factor of 0
  // has no usable size and becomes 1.
  EditLine("[multiplication factor", "0 [multiplication factor]");
  EXPECT_DOUBLE_EQ(Read().MultiplicationFactor, 1.0);
}

TEST_F(ModelDefinitionTest, ActorHomogeneityTest) {
  ModelSpecification spec = SampleModel();
  // Enough actors for number 17 in the list to exist.
  spec.NumberOfActors = 20;
  Write(spec);
  EditLine("[actor homogeneity test", "1 [actor homogeneity test]");
  // The list ends at the bracket, so the 5 behind it must not be taken as a third actor.
  EditLine("[list of specified actors]", " 3 17 [list of specified actors] 5");
  Read();
  // An actor test is coded as 10 plus its kind: 10 + 1 for out-degree.
  EXPECT_EQ(ProjectGlobals.TestCode, 11);
  for (int k = 1; k <= 20; ++k) EXPECT_EQ(ProjectGlobals.TestedActors[k], k == 3 || k == 17) << k;
  // The writer keeps the test.
  ModelSpecification again = Read();
  Write(again);
  EXPECT_NE(ReadWholeFile("fixture.MO").find("   1 [actor homogeneity test: 0 no test, 1 out-degree, 2 reciprocity]"
                                             "\r\n 3 17 [list of specified actors]"),
            std::string::npos);

  // Clears the test found above, so the second half starts from a file whose actor list is empty.
  ProjectGlobals.reset();
  Write(spec);
  // A test of kind 2 is asked for, but no actor is named, so the reader warns and cancels the test
  // instead of stopping.
  EditLine("[actor homogeneity test", "2 [actor homogeneity test]");
  Read();
  EXPECT_EQ(ProjectGlobals.TestCode, 0);
  EXPECT_NE(Output().find("W A R N I N G: homogeneous actors test: no admissible outlier candidate...cancelled."),
            std::string::npos);
}

TEST_F(ModelDefinitionTest, PeriodHomogeneityTestSurvivesARewrite) {
  ModelSpecification spec = SampleModel();
  // Four waves make three periods, so period 2 can be set against others.
  spec.NumberOfWaves = 4;
  Write(spec);
  EditLine("[period homogeneity test", "2 [period homogeneity test]");
  ModelSpecification read = Read();
  // The tested parameter, objective effect 57, is the fifth included
  // objective or endowment effect (after 1, 2, 3 and 21).
  ASSERT_EQ(ProjectGlobals.TestCode, 25);
  // Kept because both globals are cleared further down before the comparison.
  const int code = ProjectGlobals.TestCode;
  EXPECT_EQ(ProjectGlobals.TestPeriod, 2);
  Write(read);
  EXPECT_NE(ReadWholeFile("fixture.MO").find("   2 [period homogeneity test"), std::string::npos);
  // Clears the result of the first read, so that the values checked next must come out of the
  // rewritten file.
  ProjectGlobals.TestCode = 0;
  ProjectGlobals.TestPeriod = 0;
  Read();
  EXPECT_EQ(ProjectGlobals.TestCode, code);
  EXPECT_EQ(ProjectGlobals.TestPeriod, 2);
}

TEST_F(ModelDefinitionTest, PeriodHomogeneityTestOfAnEndowmentEffectSurvivesARewrite) {
  ModelSpecification spec = SampleModel();
  spec.NumberOfWaves = 4;
  // Moves the tested mark from an objective effect to an endowment effect, to reach the part of
  // the numbering that lies behind the objective effects.
  spec.ObjectiveTested[57] = false;
  spec.EndowmentTested[13] = true;
  Write(spec);
  EditLine("[period homogeneity test", "2 [period homogeneity test]");
  ModelSpecification read = Read();
  // Endowment effect 13 follows the six included objective effects and
  // endowment effect 1.
  ASSERT_EQ(ProjectGlobals.TestCode, 28);
  Write(read);
  ProjectGlobals.TestCode = 0;
  ProjectGlobals.TestPeriod = 0;
  Read();
  EXPECT_EQ(ProjectGlobals.TestCode, 28);
  EXPECT_EQ(ProjectGlobals.TestPeriod, 2);
}

// Two ways in which the period asked for makes no sense: two waves have a single period, which
// leaves nothing to compare with, and three waves have two periods, so there is no period 5. Both
// cancel the test and let the reading go on.
TEST_F(ModelDefinitionTest, PeriodTestWarnings) {
  struct Case {
    int waves;
    const char* period;
    const char* warning;
  };
  const Case cases[] = {
      {2, "1", "W A R N I N G: homogeneous period test: a single period: test nonsensical...cancelled."},
      {3, "5", "W A R N I N G: homogeneous period test: inadmissible period...cancelled."},
  };
  for (const Case& c : cases) {
    ModelSpecification spec = SampleModel();
    spec.NumberOfWaves = c.waves;
    Write(spec);
    EditLine("[period homogeneity test", std::string(c.period) + " [period homogeneity test]");
    Read();
    EXPECT_EQ(ProjectGlobals.TestCode, 0);
    EXPECT_NE(Output().find(c.warning), std::string::npos) << c.warning;
    ProjectGlobals.reset();
  }
}

TEST_F(ModelDefinitionTest, SectionTagsAreKnownByTheirDigit) {
  ModelSpecification spec = SampleModel();
  Write(spec);
  std::string text = ReadWholeFile("fixture.MO");
  // Just the digit behind the @ decides, so a tag with other text after it still opens section 1.
  text.replace(text.find("@1 [general"), 3, "@1.anything ");
  WriteWholeFile("fixture.MO", text);
  Read();
  // Now the digit itself is wrong. The edit is made in the text kept in memory, which still holds
  // the changed tag.
  text.replace(text.find("@1.anything"), 2, "@2");
  WriteWholeFile("fixture.MO", text);
  Read(true);
  EXPECT_NE(Output().find("Unexpected section encountered: @2 instead of @1 (general information)."),
            std::string::npos);
  // Standard error names the file and the tag's line.
  EXPECT_EQ(ui_.messages.back(),
            "An error occurred: Error in fixture.MO, line 6: Unexpected section. The program stops. Look in the output "
            "file.");
}

// One table for problems that stop the program. A row replaces one line of a good definition, or
// removes the file, and gives the message box text and a line of the primary output.
TEST_F(ModelDefinitionTest, FatalProblemsStopWithTheirMessages) {
  struct Case {
    const char* marker;   // line to replace (empty: remove the file)
    const char* line;
    const char* message;  // the message box text after "An error occurred: "
    const char* output;   // a line expected in the primary output
  };
  // The line numbers in the messages follow the header: waves on 7, actors on 8, network variables
  // on 9 and so on to the constant dyadic covariates on 13. Covariate limits apply to sums, so
  // those messages name no line. With 2147483647 the total 2147483649 no longer fits a 32-bit
  // integer and must still be printed correctly.
  const Case cases[] = {
      {"", "", "Model definition file not found: <fixture.MO> does not exist.", ""},
      {"[number of actors]", "901 [number of actors]", "Error in fixture.MO, line 8: Too many actors.",
       "The number of actors is 901, larger than constant nmax defined in unit EIGHT."},
      {"[number of waves observed]", "0 [number of waves observed]",
       "Error in fixture.MO, line 7: Number of observations given as 0; this must be at least 1.", ""},
      {"[number of waves observed]", "100 [number of waves observed]",
       "Error in fixture.MO, line 7: Number of observations given as 100; this must be less than 100.", ""},
      {"[number of constant actor covariates]", "19 [number of constant actor covariates]",
       "Error in fixture.MO: Too many individual covariates.",
       "The total number of individual covariates is 1+19+1 = 21, larger than constant nzmax defined in unit EIGHT."},
      {"[number of constant dyadic covariates]", "11 [number of constant dyadic covariates]",
       "Error in fixture.MO: Too many dyadic covariates.",
       "The total number of individual covariates is 11+0 = 11, larger than constant nzzmax defined in unit EIGHT."},
      // Counts whose sum passes the largest integer: each is too many on its own.
      {"[number of dependent behavioral variables]", "2147483647 [number of dependent behavioral variables]",
       "Error in fixture.MO: Too many individual covariates.",
       "The total number of individual covariates is 2147483647+1+1 = 2147483649, larger than constant nzmax"},
      {"[number of exogenous changing actor covariates]",
       "2147483647 [number of exogenous changing actor covariates]", "Error in fixture.MO: Too many individual covariates.",
       "The total number of individual covariates is 1+1+2147483647 = 2147483649, larger than constant nzmax"},
      {"[number of constant dyadic covariates]", "2147483647 [number of constant dyadic covariates]",
       "Error in fixture.MO: Too many dyadic covariates.",
       "The total number of individual covariates is 2147483647+0 = 2147483647, larger than constant nzzmax"},
      {"[number of dependent network variables]", "2 [number of dependent network variables]",
       "Error in fixture.MO, line 9: Number of dependent network variables must be one!", ""},
      {"[number of actors]", "five [number of actors]", "Misspecification of basic model codes.",
       "Error in reading basic model codes (section @1 of fixture.MO file)."},
      {"[number of constant dyadic covariates]", "-1 [number of constant dyadic covariates]",
       "The number of constant dyadic covariates in section @1 of fixture.MO, line 13, is -1; it must not be negative.",
       ""},
      {"12 [number of these effects :]", "600 [number of these effects :]",
       "The number of effects 600 in section @2.1.1 of fixture.MO does not fit: it must lie between 0 and 500.", ""},
      {"12 [number of these effects :]", "x12 [number of these effects :]", "Model misspecified.",
       "Error in reading network rate function (section @2.1.1 of fixture.MO file)."},
  };
  for (const Case& c : cases) {
    // The messages pile up over the cases; cleared here, so that the first one below belongs to
    // this case.
    ui_.messages.clear();
    ModelSpecification spec = SampleModel();
    Write(spec);
    if (std::string(c.marker).empty()) {
      std::filesystem::remove("fixture.MO");
    } else {
      EditLine(c.marker, c.line);
    }
    const std::size_t before = Output().size();
    Read(true);
    ASSERT_FALSE(ui_.messages.empty()) << c.message;
    const std::string& message = ui_.messages.front();
    // A text that starts with these words marks a value that could not be read. Such messages
    // carry an I/O error with details, so they are checked in pieces, while the others are
    // compared whole.
    if (std::string(c.output).rfind("Error in reading", 0) == 0) {
      // A value that cannot be read: the message, which standard error
      // shows as well, names the file, the line and what was found there.
      EXPECT_EQ(message.rfind("An error occurred: " + std::string(c.message) + " I/O error ", 0), 0u) << message;
      EXPECT_NE(message.find(" in file fixture.MO, line "), std::string::npos) << message;
      EXPECT_NE(message.find("\". The program stops. Look in the output file."), std::string::npos) << message;
    } else {
      EXPECT_EQ(message, "An error occurred: " + std::string(c.message) + " The program stops. Look in the output file.");
    }
    const std::string added = Output().substr(before);
    // An empty expected output is found in any text, so such a row checks the message alone.
    EXPECT_NE(added.find(c.output), std::string::npos) << added;
  }
}

TEST_F(ModelDefinitionTest, AFileThatEndsEarlyNamesItsSectionAndLine) {
  ModelSpecification spec = SampleModel();
  Write(spec);
  std::string text = ReadWholeFile("fixture.MO");
  // The section promises 40 effects and none follow, so the reader runs into the end of the file
  // inside @2.1.2. The output must name that section and give result 100, the code for reading
  // past the end.
  WriteWholeFile("fixture.MO", text.substr(0, text.find("@2.1.2")) + "@2.1.2\r\n40 [count]\r\n");
  Read(true);
  const std::string output = Output();
  EXPECT_NE(output.find("IOResult = 100\r\nError in reading network objective function (section @2.1.2 of "
                        "fixture.MO file).\r\n"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("fixture.MO, line"), std::string::npos);
  // The definition failed, so the observed networks were not set up.
  EXPECT_TRUE(DataArrays.ObservedNets.empty());
}

// A row missing in the objective function effects (label and three rows
// each) used to be read a row off for every later effect without a word; the
// definition is refused, naming the line and the effect, for the network's
// effects and the behaviour variable's alike (the behaviour's used to give
// only "Model misspecified.").
TEST_F(ModelDefinitionTest, AMissingRowOfAnObjectiveEffectIsRefusedNamingLineAndEffect) {
  const struct {
    const char* name;
    const char* section;
    int effect;   // from 1 in the section, 0 the last
    int removed;  // 0 the label, 1..3 a row
  } cases[] = {
      {"network, first row", "@2.1.2", 2, 1},  {"network, second row", "@2.1.2", 2, 2},
      {"network, third row", "@2.1.2", 2, 3},  {"network, label", "@2.1.2", 2, 0},
      {"network, last row of the last effect", "@2.1.2", 0, 3},
      {"behaviour, first row", "@3.1.2", 2, 1}, {"behaviour, second row", "@3.1.2", 2, 2},
      {"behaviour, third row", "@3.1.2", 2, 3}, {"behaviour, label", "@3.1.2", 1, 0},
      {"behaviour, last row of the last effect", "@3.1.2", 0, 3},
  };
  // Written once for all the cases: they edit copies of these lines, not the file left by the case
  // before.
  ModelSpecification spec = SampleModel();
  Write(spec);
  const std::vector<std::string> lines = testing::SplitLines(ReadWholeFile("fixture.MO"));
  // Takes off trailing blanks and a \r, since the message is compared with the bare text of the
  // line.
  const auto trimmed = [](std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.pop_back();
    return text;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui_.messages.clear();
    std::size_t header = 0;
    while (header < lines.size() && lines[header].rfind(c.section, 0) != 0) ++header;
    ASSERT_LT(header, lines.size());
    // Index of the first label: one step past the tag line, then past the count and the comment
    // lines.
    const std::size_t first = header + 7;  // the count and five comment lines come first
    std::size_t count = 0;
    // An effect takes four lines, its label and three rows. The section ends at an empty line or
    // at the next tag, and reaching it gives the number of effects.
    while (first + 4 * count < lines.size() && !lines[first + 4 * count].empty() &&
           lines[first + 4 * count][0] != '@') {
      ++count;
    }
    // Most cases edit effect 2, so the section must have at least that many.
    ASSERT_GE(count, 2u);
    // The last effect is a case of its own, because what follows it is no label but the end of the
    // section.
    const std::size_t effect = c.effect > 0 ? static_cast<std::size_t>(c.effect) : count;
    // Index of the effect's label: effect 2 starts four lines after the first.
    const std::size_t own = first + 4 * (effect - 1);
    std::vector<std::string> edited = lines;
    // Label and rows lie in a row, so an offset of 0 removes the label and 1 to 3 the matching
    // row.
    edited.erase(edited.begin() + static_cast<long>(own + static_cast<std::size_t>(c.removed)));
    WriteWholeFile("fixture.MO", testing::JoinLines(edited));
    // The row after the effect's own (now one line up) is named, and the
    // effect by what was read as its label.
    const std::size_t named = own + 3;
    // When the label itself is missing, the effect's first row is read in its place, so the
    // message calls the effect by that row.
    const std::string label = trimmed(lines[own + (c.removed == 0 ? 1 : 0)]);
    // The line that is found instead of the row, taken from the unedited text, where it is still
    // one place further down.
    const std::string next = trimmed(lines[own + 4]);
    const std::string found = next.empty() ? "an empty line" : "\"" + next;
    Read(true);
    // Exactly one message: the reader stops at this effect and does not go on to complain about
    // later ones.
    ASSERT_EQ(ui_.messages.size(), 1u);
    const std::string& message = ui_.messages.front();
    EXPECT_NE(message.find("fixture.MO, line " + std::to_string(named + 1) + ": a row of the effect \"" + label +
                           "\" in section " + c.section + " is missing: " + found),
              std::string::npos)
        << message;
    EXPECT_TRUE(ProjectGlobals.FatalErrorOccurred);
    // Clears the fatal error flag, so that the next case has to raise it itself.
    ProjectGlobals.reset();
    DataArrays.reset();
  }
}

// A value that cannot be read in an effect's second row stops the reading;
// a third row that begins with blanks after it must not hold the reader up
// (the failed file reads nothing more, so the blanks were never passed).
TEST_F(ModelDefinitionTest, AnUnreadableValueBeforeABlankThirdRowEndsTheReading) {
  // Reaching the checks at the end is part of the test: a reader that waits for the blanks to pass
  // would not come back.
  ModelSpecification spec = SampleModel();
  Write(spec);
  std::vector<std::string> lines = testing::SplitLines(ReadWholeFile("fixture.MO"));
  std::size_t header = 0;
  while (header < lines.size() && lines[header].rfind("@2.1.2", 0) != 0) ++header;
  ASSERT_LT(header, lines.size());
  // Seven lines from the tag to the first label, and four more for the first effect.
  const std::size_t label = header + 7 + 4;  // the second effect
  // Makes sure that the offsets still lead to a label before the rows below it are changed.
  ASSERT_EQ(lines[label].rfind("reciprocity", 0), 0u) << lines[label];
  // The second row gets a letter in front, which makes its first value unreadable; the third row
  // gets leading blanks.
  lines[label + 2] = "x" + lines[label + 2];
  lines[label + 3] = "   " + lines[label + 3];
  WriteWholeFile("fixture.MO", testing::JoinLines(lines));
  Read(true);
  ASSERT_EQ(ui_.messages.size(), 1u);
  // The stop is reported as an unreadable value, not as a missing row.
  EXPECT_NE(ui_.messages.front().find("Model misspecified."), std::string::npos) << ui_.messages.front();
  EXPECT_TRUE(ProjectGlobals.FatalErrorOccurred);
}

TEST_F(ModelDefinitionTest, DataThatCannotBeAllocatedStopTheAttachWithTheArrayNamed) {
  ModelSpecification spec = SampleModel();
  Write(spec);
  // Far too little for the networks, so the attach must fail at the first array that needs room.
  // The files themselves are in order.
  DataArrays.AllocationLimit = 64;
  Read(true);
  ASSERT_EQ(ui_.messages.size(), 1u);
  // Without changing dyadic covariates their table takes nothing: the networks come first.
  const std::string message = "Not enough memory for the project's data: ObservedNets (the observed networks, ";
  // The start and the end of the message are checked apart, which leaves the text between them
  // open.
  EXPECT_EQ(ui_.messages[0].rfind("An error occurred: " + message, 0), 0u) << ui_.messages[0];
  const std::string tail = " could not be allocated. The program stops. Look in the output file.";
  EXPECT_EQ(ui_.messages[0].substr(ui_.messages[0].size() - tail.size()), tail);
  const std::string output = Output();
  EXPECT_NE(output.find(message), std::string::npos) << output;
  EXPECT_NE(output.find(" could not be allocated.\r\nThis is an error.\r\nProgram terminated.\r\n"),
            std::string::npos)
      << output;
  // Nothing is read after the stop: the simulation specification is not reached.
  log_.Flush();
  // The log line about the .SI file would show that the reader had gone on after the stop.
  EXPECT_EQ(ReadWholeFile("fixture.log").find("fixture.SI was read"), std::string::npos);
  EXPECT_TRUE(DataArrays.ObservedNets.empty());
  EXPECT_TRUE(ProjectGlobals.FatalErrorOccurred);
}

// An endowment effect has a shorter numbering than the objective effect it belongs to, and that
// numbering shifts with the number of covariates. The tables give the objective effect and its
// position; 0 means that it has no endowment counterpart.
TEST_F(ModelDefinitionTest, EndowmentPositionsOfObjectiveEffects) {
  ModelSpecification spec;
  spec.ConstantDyadicCovariates = 2;
  spec.ChangingDyadicCovariates = 1;
  spec.ConstantCovariates = 1;
  spec.ChangingVariables = 2;  // Z = 3
  const int network[][2] = {{1, 1},  {2, 2},  {5, 3},  {3, 0},  {16, 0}, {17, 4},  {18, 0},
                            {21, 5}, {25, 0}, {28, 0}, {29, 6}, {30, 0}, {39, 7}, {49, 8}, {59, 0}};
  for (const auto& c : network) EXPECT_EQ(NetworkEndowmentPosition(spec, c[0]), c[1]) << c[0];
  // The behaviour effects have two positions: the decreases follow the six increases, so effect 13
  // has 5 and 5 + 6 = 11.
  const int behavior[][3] = {{1, 1, 7}, {4, 4, 10}, {5, 0, 0}, {12, 0, 0}, {13, 5, 11}, {14, 6, 12}, {15, 0, 0}};
  for (const auto& c : behavior) {
    EXPECT_EQ(BehaviorEndowmentIncreasePosition(spec, c[0]), c[1]) << c[0];
    EXPECT_EQ(BehaviorEndowmentDecreasePosition(spec, c[0]), c[2]) << c[0];
  }
}

// Checks the method code that the writer puts into the options for the combinations of estimation
// settings.
TEST_F(ModelDefinitionTest, MethodCodes) {
  struct Case {
    bool conditional;
    int network, action;
    bool maxlike, bayesian, vertex;
    int code;
  };
  // Conditioning on a variable other than the network gives 20 plus its number. The network is
  // variable 1, so the first behaviour variable gives 22. Asking for conditioning without naming a
  // variable gives 0, maximum likelihood gives 2, or 3 when Bayesian, and vertex parameters add
  // 10.
  const Case cases[] = {
      {true, 1, 0, false, false, false, 1},  {true, 0, 1, false, false, false, 22},
      {true, 0, 0, false, false, false, 0},  {false, 1, 0, false, false, false, 0},
      {false, 1, 0, true, false, false, 2},  {false, 1, 0, true, true, false, 3},
      {true, 1, 0, false, false, true, 11},
  };
  for (const Case& c : cases) {
    ModelSpecification spec;
    spec.Cconditional = c.conditional;
    spec.ConditioningNetworkVariable = c.network;
    spec.ConditioningActionVariable = c.action;
    spec.Maxlike = c.maxlike;
    spec.Bayesian = c.bayesian;
    spec.VertexPar = c.vertex;
    EXPECT_EQ(MethodCode(spec), c.code);
  }
}

TEST_F(ModelDefinitionTest, ConditioningVariablesAndLikelihoodOptions) {
  struct Case {
    const char* code;
    int behavior;
    bool conditional, maxlike;
    int network, action;
    const char* output;
  };
  // Code 25 asks for variable 5 where there are two, so the reader falls back to the network. Code
  // 2 is kept without a behaviour variable; with one it is replaced by unconditional estimation.
  const Case cases[] = {
      {"22", 1, true, false, 0, 1, ""},
      {"25", 1, true, false, 1, 0, "which is higher than the total number of dependent variables."},
      {"2", 0, false, true, 0, 0, ""},
      {"2", 1, false, false, 0, 0, "The options <maximum likelihood> and <Bayesian> do not yet work properly"},
  };
  for (const Case& c : cases) {
    ModelSpecification spec = SampleModel();
    if (c.behavior == 0) {
      spec.BehaviorVariables = 0;
      // The behaviour variable is counted among the changing variables, so both counts go down
      // together.
      spec.ChangingVariables = 1;
    }
    Write(spec);
    EditLine("[estimation method", std::string(c.code) + " [estimation method]");
    const std::size_t before = Output().size();
    const ModelSpecification read = Read();
    EXPECT_EQ(read.Cconditional, c.conditional) << c.code;
    EXPECT_EQ(read.Maxlike, c.maxlike) << c.code;
    EXPECT_EQ(read.ConditioningNetworkVariable, c.network) << c.code;
    EXPECT_EQ(read.ConditioningActionVariable, c.action) << c.code;
    EXPECT_NE(Output().substr(before).find(c.output), std::string::npos) << c.code;
  }
}

TEST_F(ModelDefinitionTest, CompositionChangeRulesOutConditionalEstimation) {
  ModelSpecification spec = SampleModel();
  // The file now says both that the composition changes and that estimation is conditional. The
  // reader lets the first win and reports it.
  spec.CompositionChangeCode = 1;
  Write(spec);
  const ModelSpecification read = Read();
  EXPECT_TRUE(read.CompositionChange);
  EXPECT_FALSE(read.Cconditional);
  EXPECT_NE(Output().find("Conditional moment estimation is requested for a network of changing composition."),
            std::string::npos);
}

// The number of an effect comes from its place in the section, so a shorter section must leave the
// numbers of the sections after it alone.
TEST_F(ModelDefinitionTest, EffectsAreReadPositionallyWhateverTheCount) {
  ModelSpecification spec = SampleModel();
  Write(spec);
  EditLine("12 [number of these effects :]", "2 [number of these effects :]");
  std::string text = ReadWholeFile("fixture.MO");
  // Keep only the first two rate effects of the network.
  const std::size_t start = text.find("@2.1.1");
  std::size_t cut = start;
  // Steps over ten line ends: the head of the section, tag and count included, and two effects.
  for (int k = 0; k < 2 + 4 + 4; ++k) cut = text.find("\r\n", cut) + 2;
  // Removes the other effects up to the empty line before @2.1.2, which stays to separate the
  // sections.
  text.erase(cut, text.find("\r\n\r\n@2.1.2", cut) - cut);
  WriteWholeFile("fixture.MO", text);
  const ModelSpecification read = Read();
  EXPECT_TRUE(read.RateIncluded[1]);
  EXPECT_TRUE(read.RateIncluded[2]);
  EXPECT_FALSE(read.RateIncluded[4]);
  // Effects 4 and 12 were included in the model written; their lines are gone, so they stay off.
  EXPECT_FALSE(read.RateIncluded[12]);
  // The behaviour segment keeps its place.
  EXPECT_TRUE(read.RateIncluded[15]);
  EXPECT_TRUE(read.RateIncluded[17]);
}

// Simulation specification

TEST_F(ModelDefinitionTest, SimulationSpecificationForcesThePeriodStatistics) {
  ModelSpecification spec = SampleModel();
  // Nothing is asked for in the record, and all flags in the file are set to 0 below, so what is
  // left is what the reader adds by itself.
  spec.StatisticsList.fill(0);
  Write(spec);
  std::string text = ReadWholeFile("fixture.SI");
  WriteWholeFile("fixture.SI", WithAllFlags(text, '0'));
  const ModelSpecification read = Read();
  // The behaviour variable's statistics are numbered on from the last network statistic.
  const int S = NetworkStatisticsCount(read);
  // Statistics 1..3, the behaviour period statistics S+1, S+2 and S+3.
  const std::vector<int> expected = {1, 2, 3, S + 1, S + 2, S + 3};
  ASSERT_EQ(read.NumberOfStatistics, 6);
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(read.StatisticsList[k], expected[k - 1]) << k;
  // The place behind the last statistic holds 0, so the list has no leftovers.
  EXPECT_EQ(read.StatisticsList[7], 0);
}

TEST_F(ModelDefinitionTest, SimulationSpecificationKeepsSixtyStatisticsAndItsOptions) {
  ModelSpecification spec = SampleModel();
  Write(spec);
  std::string text = ReadWholeFile("fixture.SI");
  // With all flags on there are more statistics than the list takes: the first sixty are kept and
  // the rest are dropped without an error.
  text = WithAllFlags(text, '1');
  // A negative number of simulations becomes 10, while 0 is accepted further down and stays 0.
  text.replace(text.find("250   [Default"), 3, "-5");
  WriteWholeFile("fixture.SI", text);
  const ModelSpecification read = Read();
  EXPECT_EQ(read.NumberOfStatistics, 60);
  for (int k = 1; k <= 60; ++k) EXPECT_EQ(read.StatisticsList[k], k);
  EXPECT_EQ(read.NumberOfSimulations, 10);
  text.replace(text.find("-5   [Default"), 2, "0");
  WriteWholeFile("fixture.SI", text);
  EXPECT_EQ(Read().NumberOfSimulations, 0);
}

TEST_F(ModelDefinitionTest, SimulationSpecificationRoundTripKeepsTheFlags) {
  ModelSpecification spec = SampleModel();
  spec.StatisticsList[3] = 20;
  // Statistic 7 is listed after 20 on purpose. The file holds a flag per statistic and no order,
  // so the list comes back sorted.
  spec.StatisticsList[4] = 7;
  Write(spec);
  const std::string text = ReadWholeFile("fixture.SI");
  EXPECT_EQ(text.rfind("[TAVRO 2.4c (28-dec-06) simulation specification file fixture.SI]\r\n", 0), 0u);
  EXPECT_NE(text.find("\r\n@2 [options : ]\r\n250   [Default number of simulations for straight simulation]\r\n"
                      "1   [include statistics for model parameters; 1=yes, 0=as listed above]\r\n"),
            std::string::npos);
  const ModelSpecification read = Read();
  const int S = NetworkStatisticsCount(read);
  // The writer forces the statistic after the behaviour rate statistics, the
  // reader the one after the behaviour period statistics.
  const int forced_by_writer = S + BehaviorRateEffectCount(read) * 1 + 1;
  // The two asked for, 7 and 20, and those forced by the writer or the reader, in rising order.
  const std::vector<int> expected = {1, 2, 3, 7, 20, S + 1, S + 2, S + 3, forced_by_writer};
  ASSERT_EQ(read.NumberOfStatistics, static_cast<int>(expected.size()));
  for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(read.StatisticsList[k + 1], expected[k]);
  // Labels are the statistic catalogue's, 60 characters wide.
  EXPECT_EQ(read.StatisticLabels[1].size(), 60u);
}

TEST_F(ModelDefinitionTest, SimulationSpecificationSkipsForcedStatisticsPastTheTable) {
  ModelSpecification spec;
  InitialiseSpecification(spec);
  spec.ProjectName = "fixture";
  spec.NumberOfWaves = 1;
  spec.NumberOfActors = 3;
  // All changing variables are behaviour variables, and there are many dyadic covariates, which
  // pushes the numbers of the forced statistics beyond the 500 that the table holds.
  spec.ChangingVariables = 20;
  spec.BehaviorVariables = 20;
  spec.ConstantDyadicCovariates = 10;
  WriteSimulationSpecification(spec, log_);  // forces statistic 518: must not write past the table
  // The options follow the statistics, so finding them shows that the writer got through the whole
  // file.
  EXPECT_NE(ReadWholeFile("fixture.SI").find("@2 [options : ]"), std::string::npos);
}

TEST_F(ModelDefinitionTest, MissingSimulationSpecificationIsFatal) {
  // Missing, or a folder in its place: the file is opened without a look
  // first, and what is no file must still stop as a missing one.
  for (const bool folder : {false, true}) {
    SCOPED_TRACE(folder);
    ModelSpecification spec = SampleModel();
    Write(spec);
    std::filesystem::remove("fixture.SI");
    // A folder can be found under the name but not read as a file, so the outcome must be the same
    // as without it.
    if (folder) std::filesystem::create_directory("fixture.SI");
    Read(true);
    EXPECT_EQ(ui_.messages.back(),
              "An error occurred: No file specifying statistics for simulation. The program stops. Look in the output "
              "file.");
    log_.Flush();
    EXPECT_NE(ReadWholeFile("fixture.log").find("File fixture.SI in TAVRO 2 format is not found."), std::string::npos);
    // Removes the folder, or does nothing when there is none.
    std::filesystem::remove("fixture.SI");
  }
}

TEST_F(ModelDefinitionTest, LowerCaseExtensionsNameTheSameFiles) {
  ModelSpecification spec = SampleModel();
  Write(spec);
  // Renamed after writing, as files copied from another system may be. The checks at the end need
  // a file system that tells upper from lower case.
  std::filesystem::rename("fixture.MO", "fixture.mo");
  std::filesystem::rename("fixture.SI", "fixture.si");
  const ModelSpecification read = Read();
  EXPECT_EQ(read.NumberOfActors, 5);
  // The writer has to take over the lower-case file that it finds, and not put a second one in
  // capitals beside it.
  Write(spec);
  EXPECT_FALSE(std::filesystem::exists("fixture.MO"));
  EXPECT_TRUE(std::filesystem::exists("fixture.mo"));
}

}  // namespace
}  // namespace malvexa

namespace malvexa {
namespace {

// Replaces, in file, the first line after anchor that contains marker.
void EditFileLine(const std::string& file, const std::string& anchor, const std::string& marker,
                  const std::string& line) {
  std::string text = ReadWholeFile(file);
  // An empty anchor is found at position 0, so the search then covers the whole file.
  const std::size_t from = text.find(anchor);
  ASSERT_NE(from, std::string::npos) << anchor;
  // The search starts at the anchor. That is needed for texts such as the count of effects, which
  // stand in several sections.
  const std::size_t at = text.find(marker, from);
  ASSERT_NE(at, std::string::npos) << marker;
  // As with the other edit helper, a line end must come before the marker, so it cannot be on the
  // first line.
  const std::size_t start = text.rfind("\r\n", at) + 2;
  const std::size_t end = text.find("\r\n", at);
  text.replace(start, end - start, line);
  WriteWholeFile(file, text);
}

// Goes through the sections of both files with a wrong tag, an unreadable value or a count out of
// range, and checks that the report names the right section.
TEST_F(ModelDefinitionTest, EveryWrongSectionAndUnreadableGroupNamesItsSection) {
  struct Case {
    const char* file;
    const char* anchor;  // the edit is made on the first line after it that holds marker
    const char* marker;
    const char* line;
    const char* message;  // the message box text after "An error occurred: "
    const char* output;   // lines expected in the primary output
  };
  // A tag without a digit, such as @x, is reported as section 0. Counts must lie between 0 and
  // 500: 499 passes that check but finds too few lines, while 501 and -1 are refused by the check
  // itself.
  const Case cases[] = {
      {"fixture.MO", "", "@2.1.1 [rate", "@5.1.1 [rate]", "Unexpected section.",
       "Unexpected section encountered: @5 instead of @2.1.1.\r\n"},
      {"fixture.MO", "", "@2.1.2 [objective", "@7.1.2 [objective]", "Unexpected section.",
       "Unexpected section encountered: @7 instead of @2.1.2.\r\n"},
      {"fixture.MO", "", "@3.1.1 [rate", "@2.1.1 [rate]", "Unexpected section.",
       "Unexpected section encountered: @2 instead of @3.1.1.\r\n"},
      {"fixture.MO", "", "@3.1.2 [objective", "@x.1.2 [objective]", "Unexpected section.",
       "Unexpected section encountered: @0 instead of @3.1.2.\r\n"},
      {"fixture.MO", "", "@4 [options", "@1 [options]", "Unexpected section.",
       "Unexpected section encountered: @1 instead of @4.\r\n"},
      {"fixture.MO", "@3.1.1", "[number of these effects :]", "x [number of these effects :]", "Model misspecified.",
       "Error in reading behavioral rate function (section @3.1.1 of fixture.MO file).\r\n"},
      {"fixture.MO", "@3.1.2", "[number of such effects :]", "x [number of such effects :]", "Model misspecified.",
       "Error in reading behavioral objective function (section @3.1.2 of fixture.MO file).\r\n"},
      {"fixture.MO", "@4", "[Number of subphases", "x [Number of subphases]", "Model misspecified.",
       "Error in reading model options (section @4. of fixture.MO file).\r\n"},
      {"fixture.SI", "", "@1 [statistics", "@2 [statistics]", "Unexpected section.",
       "Unexpected section encountered: @2 instead of @1 (statistics).\r\n"},
      {"fixture.SI", "", "@2 [options", "@3 [options]", "Unexpected section.",
       "Unexpected section encountered: @3 instead of @2 (options).\r\n"},
      {"fixture.SI", "", "[number of these statistics :]", "x [number of these statistics :]", "Model misspecified.",
       "Error in reading statistics specification (section @1. of fixture.SI file).\r\n"},
      {"fixture.SI", "@2", "[Default number of simulations", "x   [Default number of simulations]",
       "Model misspecified.", "Error in reading simulation options (section @2. of fixture.SI file).\r\n"},
      // A count larger than the statistics present runs into the end of the file.
      {"fixture.SI", "", "[number of these statistics :]", "499 [number of these statistics :]",
       "Model misspecified.", "Error in reading statistics specification (section @1. of fixture.SI file).\r\n"},
      {"fixture.SI", "", "[number of these statistics :]", "501 [number of these statistics :]",
       "The number of statistics 501 in section @1 of fixture.SI does not fit: it must lie between 0 and 500.", ""},
      {"fixture.SI", "", "[number of these statistics :]", "-1 [number of these statistics :]",
       "The number of statistics -1 in section @1 of fixture.SI does not fit: it must lie between 0 and 500.", ""},
      {"fixture.MO", "@2.1.2", "[number of such effects :]", "-3 [number of such effects :]",
       "The number of effects -3 in section @2.1.2 of fixture.MO does not fit: it must lie between 0 and 500.", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.line);
    ui_.messages.clear();
    ModelSpecification spec = SampleModel();
    Write(spec);
    // The line edited, counted here from the file as written.
    const std::string written = ReadWholeFile(c.file);
    // Finds the marker as the edit helper does, so that the line counted is the line replaced.
    const std::size_t edited = written.find(c.marker, written.find(c.anchor));
    // The line ends before the marker, plus one, give its line number. The edit swaps one line for
    // one line, so the number still holds afterwards.
    const auto edited_line = std::count(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(edited), '\n') + 1;
    EditFileLine(c.file, c.anchor, c.marker, c.line);
    const std::size_t before = Output().size();
    Read(true);
    ASSERT_FALSE(ui_.messages.empty());
    const std::string added = Output().substr(before);
    EXPECT_NE(added.find(c.output), std::string::npos) << added;
    // Three forms of message: an unreadable value adds the I/O error, a wrong tag puts the file
    // and line in front, and a count out of range is a complete sentence.
    if (std::string(c.message) == "Model misspecified.") {
      EXPECT_NE(added.find("IOResult = "), std::string::npos) << added;
      // The message, which standard error shows as well, names the file
      // and the line that could not be read.
      const std::string& message = ui_.messages.front();
      EXPECT_EQ(message.rfind("An error occurred: Model misspecified. I/O error ", 0), 0u) << message;
      EXPECT_NE(message.find(" in file " + std::string(c.file) + ", line "), std::string::npos) << message;
      EXPECT_NE(message.find(" The program stops. Look in the output file."), std::string::npos) << message;
    } else if (std::string(c.message) == "Unexpected section.") {
      // Standard error names the file and the tag's line.
      EXPECT_EQ(ui_.messages.front(), "An error occurred: Error in " + std::string(c.file) + ", line " +
                                          std::to_string(edited_line) + ": " + c.message +
                                          " The program stops. Look in the output file.");
    } else {
      EXPECT_EQ(ui_.messages.front(),
                "An error occurred: " + std::string(c.message) + " The program stops. Look in the output file.");
    }
  }
}

TEST_F(ModelDefinitionTest, AFileWithoutTheNextSectionSaysSo) {
  ModelSpecification spec = SampleModel();
  Write(spec);
  const std::string text = ReadWholeFile("fixture.MO");
  // Ends the definition right before the options, so the next tag is looked for where the file is
  // already over. The missing tag is reported as @0.
  const std::string kept = text.substr(0, text.find("@4 [options"));
  WriteWholeFile("fixture.MO", kept);
  Read(true);
  EXPECT_NE(Output().find("A TAVRO 2 section cannot be read from a model definition file.\r\n"
                          "Unexpected section encountered: @0 instead of @4.\r\n"),
            std::string::npos)
      << Output();
  // The file ends on the line after its last line end.
  const auto end_line = std::count(kept.begin(), kept.end(), '\n') + 1;
  EXPECT_EQ(ui_.messages.back(), "An error occurred: Error in fixture.MO, line " + std::to_string(end_line) +
                                     ": Unexpected section. The program stops. Look in the output file.");
}

// A simulation specification without its options section is called what it
// is, not a model definition file.
TEST_F(ModelDefinitionTest, ASimulationSpecificationWithoutTheNextSectionIsCalledByItsKind) {
  ModelSpecification spec = SampleModel();
  Write(spec);
  const std::string text = ReadWholeFile("fixture.SI");
  // The same cut in the simulation specification, before its options section.
  const std::string kept = text.substr(0, text.find("@2 [options"));
  WriteWholeFile("fixture.SI", kept);
  Read(true);
  EXPECT_NE(Output().find("A TAVRO 2 section cannot be read from a simulation specification file.\r\n"
                          "Unexpected section encountered: @0 instead of @2 (options).\r\n"),
            std::string::npos)
      << Output();
  const auto end_line = std::count(kept.begin(), kept.end(), '\n') + 1;
  EXPECT_EQ(ui_.messages.back(), "An error occurred: Error in fixture.SI, line " + std::to_string(end_line) +
                                     ": Unexpected section. The program stops. Look in the output file.");
}

// Contradictory or unsuitable options that the reader corrects by itself. The output must hold the
// warning word for word, and the resulting test code shows what the correction came to.
TEST_F(ModelDefinitionTest, OptionWarningsHaveTheirExactLines) {
  struct Case {
    const char* name;
    int waves;
    bool composition;
    int behavior;
    const char* method;  // estimation method line ("" keeps it)
    const char* period;  // period test line ("" keeps it)
    const char* actor;   // actor test line ("" keeps it)
    int tested_rate;     // a rate effect flagged tested (0: none)
    bool objective_tested;
    const char* output;
    int test_code;
  };
  // Code 25 is the fifth included effect, the tested 57. 21 is the first one, out-degree, taken
  // when none is marked as tested. 11 is the actor test for out-degree. 0 means that there is no
  // test, either because none was asked for or because it was cancelled.
  const Case cases[] = {
      {"conditional with changing composition", 3, true, 1, "", "", "", 0, true,
       "\r\nConditional moment estimation is requested for a network of changing composition.\r\n"
       "This is not possible and the unconditional moment estimation procedure will be used.\r\n\r\n",
       0},
      {"conditioning variable too high", 3, false, 1, "25", "", "", 0, true,
       "Conditional estimation is requested for conditioning variable 5,\r\n"
       "which is higher than the total number of dependent variables.\r\n"
       "This is changed to 1, the first dependent network variable.\r\n",
       0},
      {"likelihood with behaviour", 3, false, 1, "3", "", "", 0, true,
       "\r\nThe options <maximum likelihood> and <Bayesian> do not yet work properly\r\n"
       "for estimation of models with dependent behavior variables.\r\n"
       "Option <unconditional> will be used.\r\n\r\n",
       0},
      {"actor test of kind 3", 3, false, 1, "", "", "3 [actor homogeneity test]", 0, true,
       "\r\nW A R N I N G: homogeneous actor(s) test: inadmissible parameter...default: out-degree selected.\r\n\r\n",
       11},
      {"period and actor test together", 4, false, 1, "", "2 [period homogeneity test]",
       "1 [actor homogeneity test]", 0, true,
       "\r\nW A R N I N G: simultaneous homogeneity tests (period and actor(s)) inadmissible...default: "
       "homogeneous period test selected.\r\n\r\n",
       25},
      {"period test without a tested effect", 4, false, 1, "", "2 [period homogeneity test]", "", 0, false,
       "\r\nW A R N I N G: homogeneous period test: no parameter selected...default parameter selected: "
       "out-degree.\r\n\r\n",
       21},
      {"period test on a period rate", 4, false, 1, "", "2 [period homogeneity test]", "", 2, false,
       "\r\nW A R N I N G: homogeneous period test: rate parameters inadmissible...cancelled.\r\n\r\n", 0},
      {"period test on another rate effect", 4, false, 1, "", "2 [period homogeneity test]", "", 4, true,
       "\r\nW A R N I N G: homogeneous period test: rate parameters inadmissible...cancelled.\r\n\r\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A test code left from the case before must not pass for this one's.
    ProjectGlobals.reset();
    ModelSpecification spec = SampleModel();
    spec.NumberOfWaves = c.waves;
    // Enough actors for the third to be named in the list below.
    spec.NumberOfActors = 20;
    spec.CompositionChangeCode = c.composition ? 1 : 0;
    spec.ObjectiveTested[57] = c.objective_tested;
    if (c.tested_rate > 0) spec.RateTested[c.tested_rate] = true;
    Write(spec);
    // A method row gives just the code, while the period and actor rows give the whole line. An
    // empty text leaves the line as written.
    if (*c.method) EditLine("[estimation method", std::string(c.method) + " [estimation method]");
    if (*c.period) EditLine("[period homogeneity test", c.period);
    if (*c.actor) {
      EditLine("[actor homogeneity test", c.actor);
      // Without a listed actor the test would be cancelled with another warning, as the actor
      // homogeneity test shows.
      EditLine("[list of specified actors]", " 3 [list of specified actors]");
    }
    const std::size_t before = Output().size();
    Read();
    const std::string added = Output().substr(before);
    EXPECT_NE(added.find(c.output), std::string::npos) << added;
    EXPECT_EQ(ProjectGlobals.TestCode, c.test_code);
  }
}

TEST_F(ModelDefinitionTest, StepCodeSixSupersedesTheMethod) {
  ModelSpecification spec = OneObservationModel();
  // Asks for unconditional estimation, so that there is something for step code 6 to override.
  spec.Cconditional = false;
  Write(spec);
  EditLine("[Codes for Gibbs/MH steps]", "6 [Codes for Gibbs/MH steps]");
  const ModelSpecification read = Read();
  EXPECT_TRUE(read.Cconditional);
  // An empty line, then the notice; nothing else was written before it.
  EXPECT_EQ(Output().rfind("\r\nConditioning on marginals supersedes (un)conditional definition.\r\n", 0), 0u)
      << Output();
}

// The opposite direction of the model code test: here the parts of the record are put together
// into one number.
TEST_F(ModelDefinitionTest, ModelCodeOfTheWriter) {
  struct Case {
    bool symmetric, is_signed;
    int model_type, output_type, stay_same_type;
    int code;
  };
  // Output type 2 adds ten: model type 3 gives 13. Stay-same type 1 turns the last digit into 0,
  // but not for symmetric or signed networks, where type 2 is still written as 2 and -1 as -1. A
  // signed network makes the whole code negative, so -2 with output type 2 is -12.
  const Case cases[] = {
      {false, false, 2, 1, 2, 2},   {false, false, 2, 1, 1, 0},   {false, false, 2, 2, 1, 10},
      {false, false, 3, 2, 2, 13},  {true, false, 2, 1, 1, 2},    {true, false, 2, 2, 1, 12},
      {false, true, -2, 2, 2, -12}, {true, true, -1, 1, 1, -1},
  };
  for (const Case& c : cases) {
    ModelSpecification spec;
    spec.Symmetric = c.symmetric;
    spec.SignedNetwork = c.is_signed;
    spec.ModelType = c.model_type;
    spec.OutputType = c.output_type;
    spec.StaySameType = c.stay_same_type;
    EXPECT_EQ(ModelCode(spec), c.code) << c.symmetric << " " << c.model_type << " " << c.stay_same_type;
  }
}

// The first write may round values or state settings in another way than the reader returns them.
// From the second write on, the files must not change any more, whatever the kind of model.
TEST_F(ModelDefinitionTest, RewritesSettleAfterTheFirstCycleForEveryKindOfModel) {
  struct Case {
    const char* name;
    ModelSpecification spec;
    const char* period;  // period test line ("" keeps it)
    const char* actor;   // actor test and list lines ("" keeps them)
  };
  ModelSpecification vertex = OneObservationModel();
  vertex.NumberOfActors = 3;
  vertex.VertexPar = true;
  vertex.Continuous = true;
  vertex.Gibbs = 2;
  // The file holds three decimals, so the first write rounds this value and the later ones have to
  // repeat the rounded one.
  vertex.OutVertexParameters[2] = 0.3333;
  vertex.InVertexParameters[3] = -2.25;
  ModelSpecification other_start = OneObservationModel();
  other_start.UseOtherStartMat = true;
  other_start.ObjectiveParameters[12] = -1;
  ModelSpecification signed_model = SampleModel();
  signed_model.SignedNetwork = true;
  signed_model.ModelType = -2;
  // Taken out of the changing variables on the next line too, since those include it.
  signed_model.BehaviorVariables = 0;
  signed_model.ChangingVariables = 1;
  ModelSpecification four_waves = SampleModel();
  four_waves.NumberOfWaves = 4;
  four_waves.NumberOfActors = 20;
  four_waves.MultiplicationFactor = 3.25;  // one decimal in the file
  const Case cases[] = {
      {"vertex parameters", vertex, "", ""},
      {"start network", other_start, "", ""},
      {"signed network", signed_model, "", ""},
      {"period test", four_waves, "3 [period homogeneity test]", ""},
      {"actor test", four_waves, "", "2 [actor homogeneity test]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A homogeneity test from an earlier case would otherwise be carried into this one.
    ProjectGlobals.reset();
    ModelSpecification first = c.spec;
    Write(first);
    if (*c.period) EditLine("[period homogeneity test", c.period);
    if (*c.actor) {
      EditLine("[actor homogeneity test", c.actor);
      // The actor test needs actors in its list to be kept.
      EditLine("[list of specified actors]", " 4 9 [list of specified actors]");
    }
    ModelSpecification second = Read();
    // This is the text that has to stay: it comes from a record that has passed through the
    // reader.
    Write(second);
    const std::string mo = ReadWholeFile("fixture.MO");
    const std::string si = ReadWholeFile("fixture.SI");
    ModelSpecification third = Read();
    Write(third);
    EXPECT_EQ(ReadWholeFile("fixture.MO"), mo);
    EXPECT_EQ(ReadWholeFile("fixture.SI"), si);
    if (*c.period) {
      // Equal files alone would also result if the test were dropped in the first cycle, so its
      // presence is checked too.
      EXPECT_NE(mo.find("   3 [period homogeneity test"), std::string::npos);
    }
    if (*c.actor) {
      EXPECT_NE(mo.find(" 4 9 [list of specified actors]"), std::string::npos);
    }
  }
}

TEST_F(ModelDefinitionTest, WritersAndReaderLogWhatTheyDo) {
  ModelSpecification spec = SampleModel();
  Write(spec);
  Read();
  log_.Flush();
  // The whole log is compared, which fixes the order as well: both writes, the heading of the
  // read, then the definition and after it the simulation specification.
  EXPECT_EQ(ReadWholeFile("fixture.log"),
            "Write definition file fixture.MO .\r\nWrite definition file fixture.SI .\r\n"
            "\r\n@2\r\nRead model definition.\r\n----------------------\r\n\r\n"
            "File fixture.MO was read.\r\nFile fixture.SI was read.\r\n");
}

}  // namespace
}  // namespace malvexa
