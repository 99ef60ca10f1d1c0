// The Tavro model definition (project name + ".MO") as the model
// specification dialogs edit it: the effects of every dependent variable
// with their rows, and the twelve estimation options. Reading takes the
// lines the dialogs show; writing copies the file line by line through
// "tmp.MO", replacing only the effect rows and the option lines, and puts
// the copy in place in one step, so that a failure leaves the old
// definition whole.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/text_file.h"
#include "shell/session/program_runner.h"
#include "shell/session/prompt.h"
#include "shell/session/settings.h"

namespace malvexa::shell {

// Names of variables and effects are kept to this many characters.
inline constexpr std::size_t kTavroNameLength = 100;
inline constexpr const char* kTemporaryDefinition = "tmp.MO";
// What the user is told when the new definition cannot be put in place.
inline constexpr const char* kDefinitionNotWritten = "An error has occured";

struct tREffectRow {
  bool Include = false;
  bool Fix = false;
  bool Test = false;
  double StartValue = 0.0;
  int Parameter = 0;
};

struct tOEffectRow {
  bool Include = false;
  bool Random = false;
  bool Fix = false;
  bool Test = false;
  double StartValue = 0.0;
  int Parameter = 0;
};

struct tREffect {
  std::string Name;
  tREffectRow Row;
};

// Rows 1 to 3 of the definition: the evaluation function and the two
// endowment functions.
struct tOEffect {
  std::string Name;
  tOEffectRow EvaluationRow;
  tOEffectRow EndowmentRow1;
  tOEffectRow EndowmentRow2;
};

struct tVariable {
  std::string Name;
  std::vector<tREffect> RateEffects;
  std::vector<tOEffect> ObjectiveEffects;

  int RateEffectCount() const { return static_cast<int>(RateEffects.size()); }
  int ObjectiveEffectCount() const { return static_cast<int>(ObjectiveEffects.size()); }
};

struct TavroModelDefinition {
  std::vector<tVariable> Variables;  // network variables first
  int NetworkVariableCount = 1;
  int BehaviourVariableCount = 0;

  int EstimationMethod = 0;
  int ModelCode = 0;
  int Subphases = 0;
  int Phase3Iterations = 0;
  double MultiplicationFactor = 0.0;
  double GainValue = 0.0;
  bool StandardStart = false;
  int PeriodTest = 0;
  int ActorTest = 0;  // 0 none, 1 out-degree, 2 reciprocity
  std::string SpecifiedActors;
  int RandomSeed = 0;
  int DerivativeMethod = 0;
};

// Reads lines until one begins with label, or the file ends; with copy_to
// given, every line read (the found one too) is written there. The found
// line, or an empty text.
std::string findlabel(platform::TextFile& input, std::string_view label, platform::TextFile* copy_to = nullptr);

// The project's model definition in the current directory, whatever the
// letter case of its name ("<project>.MO" when there is none).
std::string ModelDefinitionFileName(const std::string& project);

// A row as the definition holds it: the flags, the start value read with
// "." or ",", the parameter; a flag is set only by the integer 1, a
// parameter that is no integer reads as 0. A start value that is no number
// throws ConversionError.
tREffectRow ReadRateRow(std::string_view line);
tOEffectRow ReadObjectiveRow(std::string_view line);
std::string RateRowText(const tREffectRow& row);
std::string ObjectiveRowText(const tOEffectRow& row);

// Reads the project's definition. A declared variable whose section is
// missing ends the list of variables; the options ("@4") are read all the
// same. Throws platform::IoError when it cannot be read, ConversionError for
// a real option or start value that is no number.
TavroModelDefinition ReadTavroModelDefinition(const std::string& project);

// Rewrites the project's definition with the rows and options of
// definition, each in the place it was read from, keeping every other line
// (comment lines between effects too). The copy is made complete in
// "tmp.MO" first and then put in the definition's place (its name kept);
// on failure "tmp.MO" is removed, the old definition is untouched and
// platform::IoError or ShellError (a definition not in the layout that the
// model programs write) is thrown.
void WriteTavroModelDefinition(const TavroModelDefinition& definition, const std::string& project);

// The OK of the dialogs: the definition written while the shell holds the
// project, then tavro04 run on the project in the data directory. A
// definition that cannot be written, or a project that a program holds, is
// told ("An error has occured" and why) and tavro04 is not run: false. A
// tavro04 that cannot be started or ends with an exit code other than 0 is
// told, with its own words; the definition stays written (true).
// A tavro04 that ends with 0 but changed the definition (its lines on
// standard error) has the changes said in an information box.
bool SaveTavroModelDefinition(const TavroModelDefinition& definition, const std::string& project,
                              const Directories& dirs, ProgramRunner& programs, Prompt& prompt);

// The information box's text for what tavro04 said on standard error after a
// regular end; empty when it said nothing. Deleted effects are said to stay
// deleted until the user ticks them again.
std::string Tavro04ChangesMessage(std::string_view error_output);

// A code list of the model dialog ("tavro.cde", "tavro.cdc", "tavro.cdd"):
// one choice a line, line k giving code k (from 0). Throws platform::IoError
// when the file cannot be read.
std::vector<std::string> ReadCodeList(const std::string& file_name);

}  // namespace malvexa::shell
