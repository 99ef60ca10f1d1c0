#include "shell/models/tavro_model_definition.h"

#include "shell/models/project_hold.h"
#include "shell/models/run_outcome.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "shell/session/shell_helpers.h"

namespace malvexa::shell {
namespace {

namespace fs = std::filesystem;
using platform::TextFile;

const SeparatorSet kBlanks(" \t");
constexpr int kOptionLines = 12;

std::string Cut(std::string text) {
  if (text.size() > kTavroNameLength) text.resize(kTavroNameLength);
  return text;
}

int IntOr(std::string_view text, int otherwise) {
  int value = 0;
  return TryStrToInt(text, value) ? value : otherwise;
}

bool FlagWord(std::string_view line, int n) {
  int value = 0;
  return TryStrToInt(ExtractWord(n, line, kBlanks), value) && value == 1;
}

const char* Flag(bool flag) { return flag ? "1 " : "0 "; }

std::string FirstWord(std::string_view line) { return ExtractWord(1, line, kBlanks); }

bool BeginsWith(std::string_view line, std::string_view label) { return line.substr(0, label.size()) == label; }

// The next line that is not a comment; empty at the end of the file.
std::string NextNonComment(TextFile& input) {
  while (!input.Eof()) {
    std::string line = input.ReadLine();
    if (!BeginsWith(line, "[")) return line;
  }
  return {};
}

// An option's value: the text before the line's first "[", trimmed.
std::string OptionValue(std::string_view line) { return Trim(line.substr(0, line.find('['))); }

// An option line's comment: its first "[" and the text after it up to a
// second "[".
std::string OptionComment(std::string_view line) {
  const std::size_t first = line.find('[');
  if (first == std::string_view::npos) return {};
  const std::size_t second = line.find('[', first + 1);
  return std::string(line.substr(first, second == std::string_view::npos ? std::string_view::npos : second - first));
}

// The section labels of variable k (0-based) of the definition.
std::string SectionLabel(const TavroModelDefinition& definition, int k, int part) {
  const bool network = k < definition.NetworkVariableCount;
  const int number = network ? k + 1 : k + 1 - definition.NetworkVariableCount;
  return std::string(network ? "@2." : "@3.") + std::to_string(number) + "." + std::to_string(part);
}

// The text between the first "<" and the following ">".
std::string BetweenAngles(std::string_view line) {
  const std::size_t open = line.find('<');
  if (open == std::string_view::npos) return {};
  const std::size_t close = line.find('>', open + 1);
  return std::string(line.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1));
}

// One effect block of a variable: the count line after the section line,
// the comment lines, and the effects while the file has lines.
int ReadBlockCount(TextFile& input) { return input.Eof() ? 0 : IntOr(FirstWord(input.ReadLine()), 0); }

// Reads (and copies) lines up to the one beginning with label, or up to the
// options line ("@4"), which ends the sections of the variables; the line
// found, or an empty text at the end of the file. A missing section thus
// does not take the options with it.
std::string FindSection(TextFile& input, std::string_view label, TextFile* copy_to = nullptr) {
  while (!input.Eof()) {
    std::string line = input.ReadLine();
    if (copy_to != nullptr) copy_to->WriteLn(line);
    if (BeginsWith(line, label) || BeginsWith(line, "@4")) return line;
  }
  return {};
}

// True when the options line was reached instead of the objective section.
bool ReadVariable(TextFile& input, const std::string& objective_label, tVariable& variable) {
  const int rate_count = ReadBlockCount(input);
  for (int i = 0; i < rate_count && !input.Eof(); ++i) {
    tREffect effect;
    effect.Name = Cut(Trim(NextNonComment(input)));
    effect.Row = ReadRateRow(NextNonComment(input));
    variable.RateEffects.push_back(std::move(effect));
  }
  const std::string line = FindSection(input, objective_label);
  if (line.empty()) return false;
  if (!BeginsWith(line, objective_label)) return true;
  const int objective_count = ReadBlockCount(input);
  for (int i = 0; i < objective_count && !input.Eof(); ++i) {
    tOEffect effect;
    effect.Name = Cut(Trim(NextNonComment(input)));
    effect.EvaluationRow = ReadObjectiveRow(NextNonComment(input));
    effect.EndowmentRow1 = ReadObjectiveRow(NextNonComment(input));
    effect.EndowmentRow2 = ReadObjectiveRow(NextNonComment(input));
    variable.ObjectiveEffects.push_back(std::move(effect));
  }
  return false;
}

void ReadOptions(TextFile& input, TavroModelDefinition& d) {
  std::string lines[kOptionLines];
  for (std::string& line : lines) line = input.ReadLine();
  const auto integer = [&](int k) { return IntOr(OptionValue(lines[k - 1]), 0); };
  d.EstimationMethod = integer(1);
  d.ModelCode = integer(2);
  d.Subphases = integer(3);
  d.Phase3Iterations = integer(4);
  d.MultiplicationFactor = StrToFloatAny(OptionValue(lines[4]));
  d.GainValue = StrToFloatAny(OptionValue(lines[5]));
  d.StandardStart = integer(7) == 1;
  d.PeriodTest = integer(8);
  d.ActorTest = integer(9);
  // Both kinds of actor test name their actors on the next line.
  d.SpecifiedActors = d.ActorTest != 0 ? lines[9] : std::string();
  d.RandomSeed = integer(11);
  d.DerivativeMethod = integer(12);
}

// ---- writing ---------------------------------------------------------------

// The next input line, which the layout requires to be there.
std::string Required(TextFile& input, const std::string& file_name) {
  if (input.Eof()) {
    throw ShellError("The model definition " + file_name + " ends before its options.");
  }
  return input.ReadLine();
}

void CopyThrough(TextFile& input, TextFile& output, const std::string& label, const std::string& file_name) {
  if (findlabel(input, label, &output).empty()) {
    throw ShellError("The model definition " + file_name + " has no line beginning \"" + label + "\".");
  }
}

// The comment lines before the next other line are copied; that line is
// returned. The writer takes the lines as the reader does, so that each row
// read is replaced in its own place.
std::string CopyComments(TextFile& input, TextFile& output, const std::string& file_name) {
  for (;;) {
    std::string line = Required(input, file_name);
    if (!BeginsWith(line, "[")) return line;
    output.WriteLn(line);
  }
}

// An effect's name line: the name as read, or the line as it stood when the
// name alone would read as a comment.
std::string NameLine(const std::string& name, const std::string& line) { return BeginsWith(name, "[") ? line : name; }

// The variable's two blocks, from the line after its section line. True when
// the options line stood where the objective section was looked for.
bool WriteVariable(const tVariable& variable, const std::string& objective_label, TextFile& input,
                   TextFile& output, const std::string& file_name) {
  if (!input.Eof()) output.WriteLn(input.ReadLine());  // the count line
  for (const tREffect& effect : variable.RateEffects) {
    output.WriteLn(NameLine(effect.Name, CopyComments(input, output, file_name)));
    CopyComments(input, output, file_name);
    output.WriteLn(RateRowText(effect.Row));
  }
  const std::string line = FindSection(input, objective_label, &output);
  if (line.empty() || (!BeginsWith(line, objective_label) && !variable.ObjectiveEffects.empty())) {
    throw ShellError("The model definition " + file_name + " has no line beginning \"" + objective_label + "\".");
  }
  if (!BeginsWith(line, objective_label)) return true;
  if (!input.Eof()) output.WriteLn(input.ReadLine());
  for (const tOEffect& effect : variable.ObjectiveEffects) {
    output.WriteLn(NameLine(effect.Name, CopyComments(input, output, file_name)));
    for (const tOEffectRow* row : {&effect.EvaluationRow, &effect.EndowmentRow1, &effect.EndowmentRow2}) {
      CopyComments(input, output, file_name);
      output.WriteLn(ObjectiveRowText(*row));
    }
  }
  return false;
}

void WriteOptions(const TavroModelDefinition& d, TextFile& input, TextFile& output, const std::string& file_name) {
  const std::string two = "  ";
  const std::string three = "   ";
  for (int k = 1; k <= kOptionLines; ++k) {
    const std::string comment = OptionComment(Required(input, file_name));
    switch (k) {
      case 1: output.WriteLn(std::to_string(d.EstimationMethod) + two + comment); break;
      case 2: output.WriteLn(std::to_string(d.ModelCode) + two + comment); break;
      case 3: output.WriteLn(std::to_string(d.Subphases) + two + comment); break;
      case 4: output.WriteLn(std::to_string(d.Phase3Iterations) + two + comment); break;
      case 5: output.WriteLn(FloatToStrPoint(d.MultiplicationFactor) + two + comment); break;
      case 6: output.WriteLn(FloatToStrPoint(d.GainValue) + two + comment); break;
      case 7: output.WriteLn(std::string(d.StandardStart ? "1   " : "0   ") + comment); break;
      case 8: output.WriteLn(std::to_string(d.PeriodTest) + three + comment); break;
      case 9: output.WriteLn(std::to_string(d.ActorTest) + three + comment); break;
      case 10: output.WriteLn(d.ActorTest != 0 ? d.SpecifiedActors : std::string("<empty>")); break;
      case 11: output.WriteLn(std::to_string(d.RandomSeed) + three + comment); break;
      default: output.WriteLn(std::to_string(d.DerivativeMethod) + three + comment); break;
    }
  }
}

void CopyDefinition(const TavroModelDefinition& definition, TextFile& input, TextFile& output,
                    const std::string& file_name) {
  // The general information as the reader takes it: its section line and
  // the four lines after it.
  CopyThrough(input, output, "@1", file_name);
  for (int k = 0; k < 4; ++k) output.WriteLn(Required(input, file_name));
  bool at_options = false;
  for (int k = 0; k < static_cast<int>(definition.Variables.size()); ++k) {
    const std::string label = SectionLabel(definition, k, 1);
    const std::string line = at_options ? std::string() : FindSection(input, label, &output);
    if (line.empty() || !BeginsWith(line, label)) {
      throw ShellError("The model definition " + file_name + " has no line beginning \"" + label + "\".");
    }
    at_options = WriteVariable(definition.Variables[k], SectionLabel(definition, k, 2), input, output, file_name);
  }
  if (!at_options) CopyThrough(input, output, "@4", file_name);
  WriteOptions(definition, input, output, file_name);
  // The incidental vertex parameters that the programs keep after the
  // options stay with the model.
  while (!input.Eof()) output.WriteLn(input.ReadLine());
}

}  // namespace

std::string findlabel(TextFile& input, std::string_view label, TextFile* copy_to) {
  while (!input.Eof()) {
    std::string line = input.ReadLine();
    if (copy_to != nullptr) copy_to->WriteLn(line);
    if (BeginsWith(line, label)) return line;
  }
  return {};
}

std::string ModelDefinitionFileName(const std::string& project) {
  return platform::ResolveFileName(project + ".MO");
}

tREffectRow ReadRateRow(std::string_view line) {
  tREffectRow row;
  row.Include = FlagWord(line, 1);
  row.Fix = FlagWord(line, 2);
  row.Test = FlagWord(line, 3);
  row.StartValue = StrToFloatAny(ExtractWord(4, line, kBlanks));
  row.Parameter = IntOr(ExtractWord(5, line, kBlanks), 0);
  return row;
}

tOEffectRow ReadObjectiveRow(std::string_view line) {
  tOEffectRow row;
  row.Include = FlagWord(line, 1);
  row.Random = FlagWord(line, 2);
  row.Fix = FlagWord(line, 3);
  row.Test = FlagWord(line, 4);
  row.StartValue = StrToFloatAny(ExtractWord(5, line, kBlanks));
  row.Parameter = IntOr(ExtractWord(6, line, kBlanks), 0);
  return row;
}

std::string RateRowText(const tREffectRow& row) {
  return std::string(Flag(row.Include)) + Flag(row.Fix) + Flag(row.Test) + FloatToStrPoint(row.StartValue) + " " +
         std::to_string(row.Parameter);
}

std::string ObjectiveRowText(const tOEffectRow& row) {
  return std::string(Flag(row.Include)) + Flag(row.Random) + Flag(row.Fix) + Flag(row.Test) +
         FloatToStrPoint(row.StartValue) + " " + std::to_string(row.Parameter);
}

TavroModelDefinition ReadTavroModelDefinition(const std::string& project) {
  TavroModelDefinition d;
  TextFile input(ModelDefinitionFileName(project));
  input.Reset();
  findlabel(input, "@1");
  input.ReadLine();
  input.ReadLine();
  d.NetworkVariableCount = IntOr(FirstWord(input.ReadLine()), 1);
  d.BehaviourVariableCount = IntOr(FirstWord(input.ReadLine()), 0);

  // A variable whose section is missing ends the list: the counts follow
  // what the file holds. A count may be as large as an integer goes (their
  // sum is taken wider), and a negative one counts as none.
  const int networks = std::max(d.NetworkVariableCount, 0);
  const int behaviours = std::max(d.BehaviourVariableCount, 0);
  d.NetworkVariableCount = 0;
  d.BehaviourVariableCount = 0;
  bool at_options = false;
  for (long long k = 0; k < static_cast<long long>(networks) + behaviours; ++k) {
    const bool network = k < networks;
    const std::string number = std::to_string(network ? k + 1 : k + 1 - networks);
    const std::string prefix = network ? "@2." : "@3.";
    const std::string label = prefix + number + ".1";
    const std::string line = FindSection(input, label);
    if (line.empty()) break;
    if (!BeginsWith(line, label)) {
      at_options = true;
      break;
    }
    tVariable variable;
    variable.Name = Cut((network ? "network variable " : "dependent actor variable ") + BetweenAngles(line));
    at_options = ReadVariable(input, prefix + number + ".2", variable);
    d.Variables.push_back(std::move(variable));
    ++(network ? d.NetworkVariableCount : d.BehaviourVariableCount);
    if (at_options) break;
  }
  if (at_options || !findlabel(input, "@4").empty()) ReadOptions(input, d);
  input.Close();
  return d;
}

void WriteTavroModelDefinition(const TavroModelDefinition& definition, const std::string& project) {
  const std::string file_name = ModelDefinitionFileName(project);
  TextFile input(file_name);
  TextFile output(kTemporaryDefinition);
  bool created = false;
  try {
    input.Reset();
    output.Rewrite();
    created = true;
    CopyDefinition(definition, input, output, file_name);
    input.Close();
    output.Close();
  } catch (...) {
    std::error_code ec;
    if (output.IsOpen()) {
      try {
        output.Close();
      } catch (...) {
      }
    }
    if (created) fs::remove(kTemporaryDefinition, ec);
    throw;
  }
  // One step, over the old definition: a reader sees the old file or the
  // new one, never a half.
  std::error_code ec;
  fs::rename(kTemporaryDefinition, file_name, ec);
  if (ec) {
    fs::remove(kTemporaryDefinition, ec);
    throw ShellError("The model definition " + file_name + " could not be replaced.");
  }
}

bool SaveTavroModelDefinition(const TavroModelDefinition& definition, const std::string& project,
                              const Directories& dirs, ProgramRunner& programs, Prompt& prompt) {
  try {
    // Not while a program writes the project: its definition would replace
    // this one, or read it half written.
    const ProjectHold hold(dirs, project);
    if (!hold.held()) {
      prompt.Warn(std::string(kDefinitionNotWritten) + "\nThe model definition was not saved: " + hold.refusal());
      return false;
    }
    WriteTavroModelDefinition(definition, project);
  } catch (const std::exception& e) {
    prompt.Warn(std::string(kDefinitionNotWritten) + "\n" + e.what());
    return false;
  }
  const ProgramResult result = programs.Run(ProgramPath(dirs, "tavro04"), {project}, dirs.DataDir);
  if (!result.started()) {
    prompt.Warn(result.message);
  } else if (result.exit_code != 0) {
    prompt.Warn(RunFailureMessage("tavro04", result));
  } else {
    const std::string changes = Tavro04ChangesMessage(result.error_output);
    if (!changes.empty()) prompt.Inform(changes);
  }
  return true;
}

std::string Tavro04ChangesMessage(std::string_view error_output) {
  const std::string words = ProgramWords(error_output);
  if (words.empty()) return {};
  // Each line is tavro04's; the heading says whose they are.
  constexpr std::string_view kPrefix = "tavro04: ";
  std::string lines;
  bool deleted = false;
  std::size_t start = 0;
  while (start <= words.size()) {
    std::size_t end = words.find('\n', start);
    if (end == std::string::npos) end = words.size();
    std::string_view line = std::string_view(words).substr(start, end - start);
    start = end + 1;
    if (line.starts_with(kPrefix)) line.remove_prefix(kPrefix.size());
    if (line.find("deleted from the model") != std::string_view::npos ||
        line.find("left out of the model") != std::string_view::npos) {
      deleted = true;
    }
    if (line.empty()) continue;
    // Each change a paragraph of its own.
    if (!lines.empty()) lines += "\n\n";
    lines += line;
  }
  std::string message = "tavro04 made the model definition consistent and changed it:\n\n" + lines;
  // A deleted effect is not ticked again by itself when the choice that
  // deleted it is undone.
  if (deleted) {
    message += "\n\nThe deleted effects are no longer ticked in the model definition. To use them again (after "
               "choosing another Model Type, for example), tick them again.";
  }
  return message;
}

std::vector<std::string> ReadCodeList(const std::string& file_name) {
  std::vector<std::string> codes;
  TextFile list(file_name);
  list.Reset();
  while (!list.Eof()) codes.push_back(list.ReadLine());
  list.Close();
  return codes;
}

}  // namespace malvexa::shell
