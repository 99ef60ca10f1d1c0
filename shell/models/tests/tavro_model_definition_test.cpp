// The Tavro model definition as the model specification dialogs read and
// rewrite it: hand-written definitions in the layout the model programs
// write, and hand-written expectations of the rewritten file.
#include "shell/models/tavro_model_definition.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/test_support/temp_dir.h"
#include "shell/models/tests/other_program_holds.h"
#include "shell/session/shell_helpers.h"
#include "shell/session/test_support/scripted_prompt.h"

namespace malvexa::shell {
namespace {

namespace fs = std::filesystem;
using malvexa::testing::ReadWholeFile;
using malvexa::testing::WriteWholeFile;

// Goes by the source directory, so it also works while a test has a temporary directory as its
// working directory.
std::string Golden(const std::string& name) {
  return ReadWholeFile(fs::path(MALVEXA_SOURCE_DIR) / "shell/models/tests/golden" / name);
}

// Records the runs instead of starting programs.
class RecordingRunner : public ProgramRunner {
 public:
  // One call as it was received, so that a test can check the program, its arguments and its
  // directory separately.
  struct RunCall {
    std::string program;
    std::vector<std::string> arguments;
    std::string working_directory;
  };
  // Gives back whatever result holds at that moment. A test sets result before the save and can
  // change it between two saves with the same runner.
  ProgramResult Run(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& working_directory) override {
    runs.push_back({program, arguments, working_directory});
    return result;
  }
  // Not recorded: a program launched this way would be missing from runs, and the caller is told
  // that it did not start.
  bool Start(const std::string&, const std::vector<std::string>&, const std::string&) override { return false; }

  // Exit code, message and error output, in that order. The default is a run that succeeds and
  // says nothing.
  ProgramResult result{0, "", ""};
  std::vector<RunCall> runs;
};

// The iteration order of a directory is unspecified, so the names are sorted before they are
// compared. Comparing the whole list also catches a temporary file left behind.
std::vector<std::string> DirectoryNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(TavroModelDefinitionTest, ReadsVariablesEffectsAndOptions) {
  malvexa::testing::TempDir dir;
  WriteWholeFile("small.MO", Golden("tavro_small3.MO"));
  // The project name is passed without its extension; the reader finds small.MO from it.
  const TavroModelDefinition d = ReadTavroModelDefinition("small");

  EXPECT_EQ(d.NetworkVariableCount, 1);
  EXPECT_EQ(d.BehaviourVariableCount, 1);
  ASSERT_EQ(d.Variables.size(), 2u);
  // Network variables come before behaviour variables in the list, so with one of each the network
  // is at 0 and the behaviour at 1.
  const tVariable& network = d.Variables[0];
  EXPECT_EQ(network.Name, "network variable #1");
  ASSERT_EQ(network.RateEffectCount(), 3);
  EXPECT_EQ(network.RateEffects[1].Name, "constant network rate (period 2)");
  EXPECT_TRUE(network.RateEffects[1].Row.Include);
  EXPECT_TRUE(network.RateEffects[1].Row.Fix);
  EXPECT_FALSE(network.RateEffects[1].Row.Test);
  EXPECT_DOUBLE_EQ(network.RateEffects[1].Row.StartValue, 3.881433);
  ASSERT_EQ(network.ObjectiveEffectCount(), 3);
  EXPECT_DOUBLE_EQ(network.ObjectiveEffects[0].EndowmentRow1.StartValue, 0.25);
  EXPECT_TRUE(network.ObjectiveEffects[0].EndowmentRow1.Include);
  EXPECT_TRUE(network.ObjectiveEffects[1].EvaluationRow.Fix);
  // Names are kept to 100 characters.
  EXPECT_EQ(network.ObjectiveEffects[2].Name, ("effect with a long name " + std::string(96, 'x')).substr(0, 100));
  // The effect with the cut name still has its own row values, so shortening the name does not
  // disturb the reading of the lines below it. The full name has 24 + 96 = 120 characters, of
  // which 76 of the x's remain.
  EXPECT_EQ(network.ObjectiveEffects[2].EvaluationRow.Parameter, 6);

  const tVariable& behaviour = d.Variables[1];
  EXPECT_EQ(behaviour.Name, "dependent actor variable #1");
  ASSERT_EQ(behaviour.RateEffectCount(), 1);
  ASSERT_EQ(behaviour.ObjectiveEffectCount(), 2);
  EXPECT_TRUE(behaviour.ObjectiveEffects[0].EndowmentRow2.Test);
  EXPECT_DOUBLE_EQ(behaviour.ObjectiveEffects[0].EndowmentRow2.StartValue, 0.3);

  EXPECT_EQ(d.EstimationMethod, 21);
  EXPECT_EQ(d.ModelCode, 10);
  EXPECT_EQ(d.Subphases, 3);
  EXPECT_EQ(d.Phase3Iterations, 750);
  EXPECT_DOUBLE_EQ(d.MultiplicationFactor, 2.5);
  EXPECT_DOUBLE_EQ(d.GainValue, 0.15);
  EXPECT_TRUE(d.StandardStart);
  EXPECT_EQ(d.PeriodTest, 2);
  EXPECT_EQ(d.ActorTest, 2);
  // The rest of the line is kept as text, with its leading blank and the bracketed note; it is not
  // split into actor numbers.
  EXPECT_EQ(d.SpecifiedActors, " 3 5 [list of specified actors]");
  EXPECT_EQ(d.RandomSeed, 123);
  EXPECT_EQ(d.DerivativeMethod, 2);
}

// Variable counts up to the largest integer: the variables whose sections
// the file holds are read, up to the first one missing.
TEST(TavroModelDefinitionTest, CountsPastTheFileReadTheVariablesItHolds) {
  struct Case {
    const char* networks;
    const char* behaviours;
    int networks_read;
    int behaviours_read;
  };
  // In the first case the network section that exists is read and the second one is missing, so
  // reading stops there and the behaviour variable is not reached: 1 and 0. In the second case the
  // single network is complete, so the behaviour section is read as well before the next one is
  // found missing: 1 and 1.
  const Case cases[] = {
      {"2147483647", "1", 1, 0},
      {"1", "2147483647", 1, 1},
      {"2147483647", "2147483647", 1, 0},
  };
  for (const Case& c : cases) {
    malvexa::testing::TempDir dir;
    std::string text = Golden("tavro_small3.MO");
    for (const auto& [what, count] : {std::pair{"dependent network variables]", c.networks},
                                      std::pair{"dependent behavioral variables]", c.behaviours}}) {
      // The search text begins with the count itself, so the position found is that of the digit
      // 1, and replacing one character changes the count and leaves the label alone.
      const std::size_t at = text.find(std::string("1 [number of ") + what);
      ASSERT_NE(at, std::string::npos) << what;
      text.replace(at, 1, count);
    }
    WriteWholeFile("small.MO", text);
    const TavroModelDefinition d = ReadTavroModelDefinition("small");
    EXPECT_EQ(d.NetworkVariableCount, c.networks_read) << c.networks << " " << c.behaviours;
    EXPECT_EQ(d.BehaviourVariableCount, c.behaviours_read) << c.networks << " " << c.behaviours;
    // The counts are those of the variables read, not those declared in the file, so they add up
    // to the size of the list: 1 + 0 = 1 in the first case. Code that loops up to a count
    // therefore stays inside Variables.
    EXPECT_EQ(d.Variables.size(), static_cast<std::size_t>(c.networks_read + c.behaviours_read));
  }
}

TEST(TavroModelDefinitionTest, RowWordsReadAsTheProgramsWriteThem) {
  // The fields follow the order of the words in an objective row: include, random, fix, test,
  // start value, parameter.
  struct Case {
    const char* line;
    bool include, random, fix, test;
    double start;
    int parameter;
  };
  // In the second row the words 2 and x leave Include and Fix false, while the 1s set Random and
  // Test. The start value 0,5 is accepted with a decimal comma and becomes 0.5. In the third row
  // abc as parameter gives 0 and does not stop the reading.
  const Case cases[] = {
      {"1 0 0 0  -1.077664 0", true, false, false, false, -1.077664, 0},
      {"2 1 x 1 0,5 7", false, true, false, true, 0.5, 7},  // only the integer 1 sets a flag
      {"1 1 1 1 3 abc", true, true, true, true, 3.0, 0},    // a parameter that is no integer
  };
  for (const Case& c : cases) {
    const tOEffectRow row = ReadObjectiveRow(c.line);
    EXPECT_EQ(row.Include, c.include) << c.line;
    EXPECT_EQ(row.Random, c.random) << c.line;
    EXPECT_EQ(row.Fix, c.fix) << c.line;
    EXPECT_EQ(row.Test, c.test) << c.line;
    EXPECT_DOUBLE_EQ(row.StartValue, c.start) << c.line;
    EXPECT_EQ(row.Parameter, c.parameter) << c.line;
  }
  // A rate row has no random word, so its start value is the fourth word, here abc. Unlike a bad
  // parameter, a bad start value has no fallback and throws.
  EXPECT_THROW(ReadRateRow("1 0 0 abc 0"), ConversionError);
}

// Each edit of the read definition, written back, gives its hand-written file.
TEST(TavroModelDefinitionTest, EditsAreWrittenIntoTheDefinition) {
  struct Case {
    const char* golden;
    std::function<void(TavroModelDefinition&)> edit;
  };
  // The first case edits nothing and shows what reading and writing do by themselves; the later
  // ones change rows, then the test options, then the other options.
  const Case cases[] = {
      {"tavro_small3_unchanged.MO", [](TavroModelDefinition&) {}},
      {"tavro_small3_inclusion.MO",
       [](TavroModelDefinition& d) {
         d.Variables[0].ObjectiveEffects[0].EvaluationRow.Include = false;
         d.Variables[0].RateEffects[0].Row.Include = false;
         d.Variables[0].ObjectiveEffects[1].EndowmentRow1.Include = true;
       }},
      {"tavro_small3_advanced.MO",
       [](TavroModelDefinition& d) {
         tOEffectRow& row = d.Variables[0].ObjectiveEffects[1].EvaluationRow;
         // A value with a decimal comma is converted to 0.5 before it is stored, so the row holds
         // a number and not the typed text.
         row.StartValue = StrToFloatAny("0,5");
         row.Random = true;
         row.Test = true;
         d.Variables[0].ObjectiveEffects[2].EvaluationRow.Parameter = 3;
         d.Variables[1].RateEffects[0].Row.Fix = true;
       }},
      {"tavro_small3_no_actor_test.MO", [](TavroModelDefinition& d) { d.ActorTest = 0; }},
      {"tavro_small3_outdegree_test.MO",
       [](TavroModelDefinition& d) {
         // The actor test and its list of actors are set together. The case before this one sets
         // ActorTest to 0 and leaves the list as it was read.
         d.ActorTest = 1;
         d.SpecifiedActors = " 1 4";
       }},
      {"tavro_small3_options.MO",
       [](TavroModelDefinition& d) {
         d.EstimationMethod = 0;
         d.ModelCode = 1;
         d.Subphases = 5;
         d.Phase3Iterations = 1000;
         d.MultiplicationFactor = 3.25;
         d.GainValue = 0.05;
         d.StandardStart = false;
         d.PeriodTest = 0;
         d.RandomSeed = 0;
         d.DerivativeMethod = 1;
       }},
  };
  for (const Case& c : cases) {
    malvexa::testing::TempDir dir;
    // Each case starts from the same definition in a new directory, so no edit carries over into
    // the next.
    WriteWholeFile("small.MO", Golden("tavro_small3.MO"));
    TavroModelDefinition d = ReadTavroModelDefinition("small");
    c.edit(d);
    WriteTavroModelDefinition(d, "small");
    // The whole text is compared, so a change in a line that was not edited, or in its line end,
    // fails the case too.
    EXPECT_EQ(ReadWholeFile("small.MO"), Golden(c.golden)) << c.golden;
    // The writer goes through a temporary file, which must be gone once the definition is in
    // place.
    EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"small.MO"}) << c.golden;
  }
}

// One observation: no rate effects, and the incidental vertex parameters
// after the options stay in the file.
TEST(TavroModelDefinitionTest, OneObservationKeepsTheVertexParameters) {
  malvexa::testing::TempDir dir;
  WriteWholeFile("single.MO", Golden("tavro_single.MO"));
  TavroModelDefinition d = ReadTavroModelDefinition("single");
  ASSERT_EQ(d.Variables.size(), 1u);
  EXPECT_EQ(d.Variables[0].RateEffectCount(), 0);
  ASSERT_EQ(d.Variables[0].ObjectiveEffectCount(), 2);
  EXPECT_EQ(d.ModelCode, 14);
  // The edit is far from the vertex parameters at the end of the file. They survive because the
  // writer carries over the text it has no field for.
  d.Variables[0].ObjectiveEffects[1].EvaluationRow.Include = false;
  WriteTavroModelDefinition(d, "single");
  EXPECT_EQ(ReadWholeFile("single.MO"), Golden("tavro_single_reciprocity_off.MO"));
}

// The definition found under another letter case keeps its name, and what
// is written reads back as it was.
TEST(TavroModelDefinitionTest, RoundTripKeepsTheNameAndTheOptions) {
  malvexa::testing::TempDir dir;
  // Written with a lower-case extension, while the other tests use small.MO.
  WriteWholeFile("small.mo", Golden("tavro_small3.MO"));
  TavroModelDefinition d = ReadTavroModelDefinition("small");
  d.ActorTest = 1;
  d.SpecifiedActors = " 2 3";
  // 0.125 is exact in binary, so a difference after the round trip would come from how the number
  // is written or read, not from rounding.
  d.MultiplicationFactor = 0.125;
  // The largest 32-bit signed integer, so the seed is tested at the end of its range.
  d.RandomSeed = 2147483647;
  WriteTavroModelDefinition(d, "small");
  // The definition went back into the file it was read from. On a file system that tells letter
  // cases apart, a writer that made up its own name would leave a second file, small.MO, beside
  // it.
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"small.mo"});
  const TavroModelDefinition again = ReadTavroModelDefinition("small");
  EXPECT_EQ(again.EstimationMethod, d.EstimationMethod);
  EXPECT_EQ(again.ModelCode, d.ModelCode);
  EXPECT_EQ(again.Subphases, d.Subphases);
  EXPECT_EQ(again.Phase3Iterations, d.Phase3Iterations);
  EXPECT_DOUBLE_EQ(again.MultiplicationFactor, 0.125);
  EXPECT_DOUBLE_EQ(again.GainValue, d.GainValue);
  EXPECT_EQ(again.StandardStart, d.StandardStart);
  EXPECT_EQ(again.PeriodTest, d.PeriodTest);
  EXPECT_EQ(again.ActorTest, 1);
  // Since the text up to the end of the line is read, a bracketed note put behind the list by the
  // writer would show up here.
  EXPECT_EQ(again.SpecifiedActors, " 2 3");
  EXPECT_EQ(again.RandomSeed, 2147483647);
  EXPECT_EQ(again.DerivativeMethod, d.DerivativeMethod);
  ASSERT_EQ(again.Variables.size(), d.Variables.size());
  EXPECT_EQ(again.Variables[0].ObjectiveEffects[2].Name, d.Variables[0].ObjectiveEffects[2].Name);
}

// Definitions edited by hand, outside the layout the programs write: the
// rewrite replaces the rows and options that were read, in their own places,
// and every other line stays.
TEST(TavroModelDefinitionTest, HandEditedDefinitionsAreRewrittenWhereTheyWereRead) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> change;
    const char* kept;  // a line or lines that stay as they were
  };
  // An ASSERT returns from the lambda and not from the test, and it needs a function that returns
  // void. The lines are inserted directly in front of the text found.
  const auto insert_before = [](std::string& text, const std::string& before, const std::string& lines) {
    const std::size_t at = text.find(before);
    ASSERT_NE(at, std::string::npos) << before;
    text.insert(at, lines);
  };
  // The stray @4 line shows that the options are looked for after the general information, not at
  // the first @4 in the file. The name " [density]" is told from a comment by its leading blank,
  // so names have to be tested untrimmed. With two behaviour variables declared and one present,
  // reading stops at the missing section and the options are still found.
  const Case cases[] = {
      {"an options line before the general information",
       [&](std::string& text) { insert_before(text, "@1 [general", "@4 [an old note]\r\nnot an option\r\n"); },
       "@4 [an old note]\r\nnot an option\r\n@1 [general"},
      {"comment lines between the effects",
       [&](std::string& text) {
         insert_before(text, "constant network rate (period 2)", "[a note]\r\n");
         insert_before(text, "1 0 0 0  -1.077664 0", "[the evaluation row]\r\n");
       },
       "[a note]\r\nconstant network rate (period 2)\r\n0 1 0 3.881433 0\r\n"},
      {"a name that reads as a comment once trimmed",
       [&](std::string& text) { text.replace(text.find("outdegree (density)"), 19, " [density]"); },
       "\r\n [density]\r\n1 0 0 0 0.5 0\r\n"},
      {"a declared variable without its section",
       [&](std::string& text) {
         // Replaces the digit in front of the label, so the file declares two behaviour variables
         // and has the section of one.
         text.replace(text.find("1 [number of dependent behavioral"), 1, "2");
       },
       "7   [random seed"},
  };
  for (const Case& c : cases) {
    malvexa::testing::TempDir dir;
    std::string text = Golden("tavro_small3.MO");
    c.change(text);
    WriteWholeFile("small.MO", text);
    TavroModelDefinition d = ReadTavroModelDefinition("small");
    // Two variables are expected in the last case as well: one network and the one behaviour
    // variable whose section exists.
    ASSERT_EQ(d.Variables.size(), 2u) << c.what;
    EXPECT_EQ(d.EstimationMethod, 21) << c.what;
    // The four edits touch a rate row, an evaluation row, an endowment row of the second variable
    // and an option. If an inserted line shifted the place of writing, one of them would land in
    // the wrong line.
    d.Variables[0].RateEffects[1].Row.Include = false;
    d.Variables[0].ObjectiveEffects[0].EvaluationRow.StartValue = 0.5;
    d.Variables[1].ObjectiveEffects[1].EndowmentRow1.Include = true;
    d.RandomSeed = 7;
    WriteTavroModelDefinition(d, "small");

    const std::string written = ReadWholeFile("small.MO");
    // Reading the file again shows that the edits ended up where the reader looks for them; the
    // text search at the end shows that the lines around them stayed.
    const TavroModelDefinition again = ReadTavroModelDefinition("small");
    ASSERT_EQ(again.Variables.size(), 2u) << c.what;
    EXPECT_FALSE(again.Variables[0].RateEffects[1].Row.Include) << c.what;
    EXPECT_EQ(again.Variables[0].ObjectiveEffects[0].Name, d.Variables[0].ObjectiveEffects[0].Name) << c.what;
    EXPECT_DOUBLE_EQ(again.Variables[0].ObjectiveEffects[0].EvaluationRow.StartValue, 0.5) << c.what;
    EXPECT_TRUE(again.Variables[1].ObjectiveEffects[1].EndowmentRow1.Include) << c.what;
    EXPECT_EQ(again.RandomSeed, 7) << c.what;
    EXPECT_EQ(again.EstimationMethod, 21) << c.what;
    // Some of the kept texts contain an edited line: the rate row now begins with 0, the density
    // row has the start value 0.5 and the seed line begins with 7. They check that notes and names
    // still stand directly above their rows.
    EXPECT_NE(written.find(c.kept), std::string::npos) << c.what;
  }
}

TEST(TavroModelDefinitionTest, SavingRunsTavro04OnTheProject) {
  malvexa::testing::TempDir dir;
  WriteWholeFile("small.MO", Golden("tavro_small3.MO"));
  Directories dirs;
  // The directory ends with a slash, and the program name follows it directly in the expected
  // path.
  dirs.progdir = "/opt/malvexa/bin/";
  dirs.DataDir = dir.path().string();
  RecordingRunner runner;
  testing::ScriptedPrompt prompt;
  TavroModelDefinition d = ReadTavroModelDefinition("small");
  // The result tells whether the definition was saved, not whether tavro04 succeeded: it stays
  // true in the two failing runs below.
  EXPECT_TRUE(SaveTavroModelDefinition(d, "small", dirs, runner, prompt));
  ASSERT_EQ(runner.runs.size(), 1u);
  EXPECT_EQ(runner.runs[0].program, "/opt/malvexa/bin/tavro04");
  // The project name goes in bare, as one element of the list, without quotes or extension.
  EXPECT_EQ(runner.runs[0].arguments, std::vector<std::string>{"small"});
  EXPECT_EQ(runner.runs[0].working_directory, dir.path().string());
  EXPECT_TRUE(prompt.warnings.empty());

  // A tavro04 that cannot be started is told.
  runner.result = {ProgramResult::kCannotStart, "Cannot start tavro04 (/opt/malvexa/bin/tavro04)", {}};
  EXPECT_TRUE(SaveTavroModelDefinition(d, "small", dirs, runner, prompt));
  EXPECT_EQ(prompt.warnings, std::vector<std::string>{"Cannot start tavro04 (/opt/malvexa/bin/tavro04)"});

  // So is a tavro04 that refuses or fails, in its own words.
  prompt.warnings.clear();
  // The exit code is turned into a sentence of its own, and the error output follows after an
  // empty line, without its final line end.
  runner.result = {2, "", "tavro04: the project small is being written by another program; nothing was done.\n"};
  EXPECT_TRUE(SaveTavroModelDefinition(d, "small", dirs, runner, prompt));
  EXPECT_EQ(prompt.warnings,
            std::vector<std::string>{"tavro04 ended with exit code 2: a file could not be read or written, or the run "
                                     "was refused at its start.\n\ntavro04: the project small is being written by "
                                     "another program; nothing was done."});
}

// A tavro04 that ends regularly but changed the definition has its changes
// said once, in an information box; deleted effects are said to stay
// deleted. One that says nothing gives no box.
TEST(TavroModelDefinitionTest, SavingSaysWhatTavro04Changed) {
  malvexa::testing::TempDir dir;
  WriteWholeFile("small.MO", Golden("tavro_small3.MO"));
  Directories dirs;
  dirs.progdir = "/opt/malvexa/bin/";
  dirs.DataDir = dir.path().string();
  // Each information box begins with this text, and the messages of tavro04 follow it.
  const std::string heading = "tavro04 made the model definition consistent and changed it:\n\n";
  // Added when effects were deleted or left out of the model; a change such as a replaced Model
  // Type does not get it.
  const std::string tick_again =
      "\n\nThe deleted effects are no longer ticked in the model definition. To use them again (after choosing "
      "another Model Type, for example), tick them again.";
  struct Case {
    const char* what;
    std::string error_output;
    std::vector<std::string> informed;
  };
  // The expected boxes show how the error output is reworked: the "tavro04: " in front of a line
  // goes, empty lines at the start and end are dropped, and several messages are joined by an
  // empty line. In the second case two lines of output become two paragraphs in one box, not two
  // boxes.
  const std::vector<Case> cases = {
      {"nothing changed", "", {}},
      {"effects deleted and the derivative method set to 0",
       "tavro04: Model Type 2 has no outdegree effects in the objective function: outdegree (density) deleted "
       "from the model.\ntavro04: derivative estimation 1 (by the score function) is not available for this model "
       "(Model Type 2): the derivatives are estimated by crude Monte Carlo, and the model definition says 0.\n",
       {heading +
        "Model Type 2 has no outdegree effects in the objective function: outdegree (density) deleted from the "
        "model.\n\nderivative estimation 1 (by the score function) is not available for this model (Model Type 2): "
        "the derivatives are estimated by crude Monte Carlo, and the model definition says 0." + tick_again}},
      {"rate effects left out",
       "tavro04: Model Type 3 has no network rate effects besides the basic rates: they are left out of the model "
       "and of the definition written back.\n",
       {heading +
        "Model Type 3 has no network rate effects besides the basic rates: they are left out of the model and of "
        "the definition written back." + tick_again}},
      {"a change that deletes nothing",
       "\ntavro04: Model Type 7 is not one of the Model Types -1 to 3 of a directed network: Model Type 1 is used "
       "and written instead.\n\n",
       {heading +
        "Model Type 7 is not one of the Model Types -1 to 3 of a directed network: Model Type 1 is used and "
        "written instead."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingRunner runner;
    // Exit code 0 with error output: the text alone decides that there is something to tell, and
    // it is told as information, not as a warning.
    runner.result = {0, "", c.error_output};
    testing::ScriptedPrompt prompt;
    TavroModelDefinition d = ReadTavroModelDefinition("small");
    EXPECT_TRUE(SaveTavroModelDefinition(d, "small", dirs, runner, prompt));
    EXPECT_EQ(runner.runs.size(), 1u);
    // Compares the whole list, so a second box, or an empty one in the first case, fails the test.
    EXPECT_EQ(prompt.informed, c.informed);
    EXPECT_TRUE(prompt.warnings.empty());
  }
}

// While a program writes the project (a run started from a script beside
// the shell) the shell writes nothing of it: the refusal is told, the
// definition stays as it was, and tavro04 is not run.
TEST(TavroModelDefinitionTest, SavingIsRefusedWhileAProgramHoldsTheProject) {
  malvexa::testing::TempDir dir;
  const std::string original = Golden("tavro_small3.MO");
  WriteWholeFile("small.MO", original);
  Directories dirs;
  dirs.progdir = "/opt/malvexa/bin/";
  dirs.DataDir = dir.path().string();
  RecordingRunner runner;
  testing::ScriptedPrompt prompt;
  TavroModelDefinition d = ReadTavroModelDefinition("small");
  // The changed seed tells the two states apart: the file must not contain it after the refusal
  // and must contain it after the second save.
  d.RandomSeed = 99;
  {
    // The lock file sits in the project's directory and has its name from the project. It is held
    // until the end of this block, so the block decides when the other program ends.
    testing::OtherProgramHolds other((dir.path() / "~small.lock").string());
    // Without the lock the save would succeed and the checks below would mean nothing, so the test
    // is skipped instead of failed.
    if (!other.holding()) GTEST_SKIP() << "no flock(1) to hold the project";
    EXPECT_FALSE(SaveTavroModelDefinition(d, "small", dirs, runner, prompt));
  }
  ASSERT_EQ(prompt.warnings.size(), 1u);
  // The message gives the project with its full directory, although it was passed as plain
  // "small".
  EXPECT_NE(prompt.warnings[0].find("The model definition was not saved: the project " +
                                    (dir.path() / "small").string() + " is being written by another program"),
            std::string::npos)
      << prompt.warnings[0];
  EXPECT_EQ(ReadWholeFile("small.MO"), original);
  EXPECT_TRUE(runner.runs.empty());

  // Once that program has ended the definition is saved.
  prompt.warnings.clear();
  // The same definition object is saved again: a refusal does not use it up, and the edit need not
  // be repeated.
  EXPECT_TRUE(SaveTavroModelDefinition(d, "small", dirs, runner, prompt));
  EXPECT_TRUE(prompt.warnings.empty());
  EXPECT_EQ(ReadTavroModelDefinition("small").RandomSeed, 99);
  // One run in total for both attempts, since the refused one did not get as far as tavro04.
  EXPECT_EQ(runner.runs.size(), 1u);
}

// A definition that cannot be written leaves the old file whole, is told,
// and tavro04 is not run on it.
TEST(TavroModelDefinitionTest, AFailedWriteLeavesTheOldDefinition) {
  // The arrange step spoils the directory or the file after the definition has been read.
  struct Case {
    const char* what;
    std::function<void()> arrange;
  };
  const std::string original = Golden("tavro_small3.MO");
  // A directory named tmp.MO takes the name of the temporary file. The other two cases change
  // small.MO itself: the writer follows the old file while it writes, so it fails when that file
  // ends too early or lacks a label it looks for.
  const Case cases[] = {
      {"the temporary file cannot be made", [] { fs::create_directory("tmp.MO"); }},
      {"the definition ends within the options",
       [&] { WriteWholeFile("small.MO", original.substr(0, original.find("   1 [Initial value for"))); }},
      {"a section is missing", [&] {
         std::string text = original;
         // The new label has the same length, six characters, so nothing else in the file moves.
         text.replace(text.find("@3.1.2"), 6, "@3.1.9");
         WriteWholeFile("small.MO", text);
       }},
  };
  for (const Case& c : cases) {
    malvexa::testing::TempDir dir;
    WriteWholeFile("small.MO", original);
    TavroModelDefinition d = ReadTavroModelDefinition("small");
    d.Variables[0].ObjectiveEffects[0].EvaluationRow.Include = false;
    // Has to come after the reading: the damaged files are meant to fail in the writer, with a
    // complete definition in memory.
    c.arrange();
    // Taken after arrange, because two of the cases rewrite the file; "unchanged" means as it was
    // just before the save.
    const std::string before = ReadWholeFile("small.MO");
    RecordingRunner runner;
    testing::ScriptedPrompt prompt;
    Directories dirs;
    EXPECT_FALSE(SaveTavroModelDefinition(d, "small", dirs, runner, prompt)) << c.what;
    EXPECT_EQ(ReadWholeFile("small.MO"), before) << c.what;
    EXPECT_TRUE(runner.runs.empty()) << c.what;
    ASSERT_EQ(prompt.warnings.size(), 1u) << c.what;
    // Searching backwards from position 0 can match only at the start, so this checks how the
    // message begins and leaves the rest, which differs by cause, open.
    EXPECT_EQ(prompt.warnings[0].rfind("An error has occured\n", 0), 0u) << prompt.warnings[0];
    // No half-written copy is left behind (a directory in its way stays).
    EXPECT_FALSE(fs::is_regular_file("tmp.MO")) << c.what;
  }
}

TEST(TavroModelDefinitionTest, FindlabelCopiesTheLinesItReads) {
  malvexa::testing::TempDir dir;
  WriteWholeFile("in.txt", "a\r\n@2.1.1 [x]\r\nb\r\n");
  platform::TextFile input("in.txt");
  input.Reset();
  platform::TextFile output("out.txt");
  output.Rewrite();
  EXPECT_EQ(findlabel(input, "@2.1.1", &output), "@2.1.1 [x]");
  // Reads from b to the end of the file without finding the label and returns an empty string. No
  // output is passed, so b is missing from out.txt.
  EXPECT_EQ(findlabel(input, "@4"), "");
  // Closed before it is read back, so that the comparison sees the finished file.
  output.Close();
  EXPECT_EQ(ReadWholeFile("out.txt"), "a\r\n@2.1.1 [x]\r\n");
}

}  // namespace
}  // namespace malvexa::shell
