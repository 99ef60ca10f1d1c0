// The model step's section of the session file: one value a line, without
// labels, in the order of the settings; earlier versions of the file lack
// some blocks or lay out the dyadic model's block differently.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/format.h"
#include "platform/text_file.h"
#include "shell/session/model_step.h"
#include "shell/session/session.h"
#include "shell/session/session_file_lines.h"
#include "shell/session/shell_helpers.h"

namespace malvexa::shell {
namespace {

// ---- writing ---------------------------------------------------------------

class SectionWriter {
 public:
  explicit SectionWriter(platform::TextFile& file) : file_(file) {}
  // Most of the section's lines are one number: each is put in place.
  void Int(int value) {
    // The longest int, -2147483648, takes 11 characters, so the conversion cannot run out of room
    // and its error code needs no test.
    char digits[16];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    file_.WriteLn(std::string_view(digits, static_cast<std::size_t>(written.ptr - digits)));
  }
  void Text(const std::string& text) { file_.WriteLn(text); }
  // Flag and Word are two spellings of a bool, and each field must be read back in the one it was
  // written in: 1 or 0 by Flag or StrictFlag, TRUE or FALSE by Word.
  void Flag(bool value) { file_.WriteLn(value ? "1" : "0"); }
  void Word(bool value) { file_.WriteLn(value ? "TRUE" : "FALSE"); }
  void Real(double value) { file_.WriteLn(platform::DefaultRealText(value)); }
  void List(const TitleList& titles) {
    Int(static_cast<int>(titles.size()));
    for (const std::string& title : titles) Text(title);
  }

 private:
  platform::TextFile& file_;
};

// Writes 15 words: the five Selected, the five Kind, then the five values, each with its
// combinations after a dot. Value 1 with combinations 2,3 becomes "1.2,3", and a default row is
// fifteen zeros. ReadCovariateRow finds the words by these positions.
std::string CovariateRowText(const tCovRow& row) {
  std::string text;
  for (const tCovItem& item : row) text += std::to_string(item.Selected) + " ";
  for (const tCovItem& item : row) text += std::to_string(item.Kind) + " ";
  for (const tCovItem& item : row) {
    text += item.Value;
    if (!item.Combinations.empty()) text += "." + item.Combinations;
    text += " ";
  }
  return Trim(text);
}

// ---- reading ---------------------------------------------------------------

// Reads the section's values into the fields given. A file cut short (a
// full disk, a copy broken off) leaves every field after its end as it is,
// with the values of a new session, and a value outside its field's choices
// takes the new session's value; both are noted, with the line, for the
// message after the read.
class SectionReader {
 public:
  explicit SectionReader(SessionLines& lines) : lines_(lines) {}

  bool ended() const { return ended_; }
  const std::vector<std::string>& notes() const { return notes_; }

  // The first number of the line, the rest skipped.
  void Int(int& field) {
    // Past the end the field is left as it is, while a blank line sets it to 0. "12 rows" gives
    // 12, but "12x" or a lone sign throws, since the digits must end at a blank, a tab or the
    // line's end.
    const std::string* const next = NextLine();
    if (next == nullptr) return;
    const std::string& line = *next;
    std::size_t begin = 0;
    while (begin < line.size() && (line[begin] == ' ' || line[begin] == '\t')) ++begin;
    if (begin == line.size()) {
      field = 0;
      return;
    }
    std::size_t end = begin;
    if (line[end] == '+' || line[end] == '-') ++end;
    const std::size_t digits = end;
    while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
    if (end == digits || (end < line.size() && line[end] != ' ' && line[end] != '\t')) {
      throw ConversionError("'" + line + "' is not a valid integer value (file " + lines_.file_name() + ", line " +
                            std::to_string(lines_.line_number()) + ")");
    }
    field = DigitsValue(std::string_view(line).substr(begin, end - begin));
  }
  // A count of lines that follow; 0 past the end.
  int Count() {
    int count = 0;
    Int(count);
    // A negative count becomes 0, so SkipLines then drops nothing.
    return std::max(0, count);
  }
  // A line read and dropped.
  void Int() {
    // The line is still parsed, so text that is not a number throws here too, although the value
    // is not used.
    int dropped = 0;
    Int(dropped);
  }
  // A value of a field with a fixed set of choices, low to high (and, when
  // given, low + shifted to high + shifted): outside them the field keeps
  // the value it has, a new session's, and the line is noted.
  template <typename Field>
  void Choice(Field& field, const char* what, int low, int high, int shifted = 0) {
    // Read as an int, not in the field's own type: for a uint8_t field 258 would otherwise wrap to
    // 2 and pass as a choice. With 1, 4 and a shift of 10, the values 1 to 4 and 11 to 14 pass,
    // and 7 is noted and refused.
    int value = static_cast<int>(field);
    Int(value);
    if (ended_) return;
    const bool inside = (low <= value && value <= high) || (shifted > 0 && low + shifted <= value && value <= high + shifted);
    if (inside) {
      field = static_cast<Field>(value);
      return;
    }
    std::string choices = std::to_string(low) + " to " + std::to_string(high);
    if (shifted > 0) choices += " or " + std::to_string(low + shifted) + " to " + std::to_string(high + shifted);
    notes_.push_back("Line " + std::to_string(lines_.line_number()) + " gives " + std::to_string(value) + " for " +
                     what + ", which is not one of " + choices + "; the value of a new session, " +
                     std::to_string(static_cast<int>(field)) + ", is taken.");
  }
  void Text(std::string& field) {
    if (const std::string* const line = NextLine()) field = *line;
  }
  // A whole-line strict integer: true exactly when it is 1.
  void StrictFlag(bool& field) {
    // An empty line gives false without reaching StrToInt.
    if (const std::string* const line = NextLine()) field = !line->empty() && StrToInt(*line) == 1;
  }
  void Flag(bool& field) {
    int value = field ? 1 : 0;
    Int(value);
    // Any number but 1 is false. Past the end, value still holds the field's own state, so the
    // field does not change.
    field = value == 1;
  }
  void Word(bool& field) {
    // Compares with the exact word FALSE; any other line, an empty one included, gives true.
    if (const std::string* const line = NextLine()) field = *line != "FALSE";
  }
  void Real(double& field) {
    const std::string* const next = NextLine();
    if (next == nullptr) return;
    const std::string line = Trim(*next);
    if (line.empty()) {
      field = 0;
      return;
    }
    char* end = nullptr;
    const double value = std::strtod(line.c_str(), &end);
    // The whole trimmed text must be used up: "0.5" passes, "0.5x" throws, and so does text that
    // does not begin with a number.
    if (end == line.c_str() || *end != '\0') throw ConversionError("'" + line + "' is not a valid floating point value");
    field = value;
  }
  void List(TitleList& field) {
    int count = static_cast<int>(field.size());
    Int(count);
    if (ended_) return;
    // A count out of range cannot be noted and passed over as in Choice: the lines that follow are
    // found by it, so every later field would be read from the wrong line.
    if (count < 0 || count > kMaxTitles) {
      throw ShellError("The session file " + lines_.file_name() + " lists " + std::to_string(count) +
                       " titles in line " + std::to_string(lines_.line_number()) + "; at most " +
                       std::to_string(kMaxTitles) + " are allowed.");
    }
    TitleList titles;
    for (int k = 0; k < count; ++k) {
      std::string title;
      Text(title);
      titles.push_back(std::move(title));
    }
    field = std::move(titles);
  }
  void SkipLines(int count) {
    for (int k = 0; k < count; ++k) NextLine();
  }

 private:
  // The next line, read in place; null past the end of the file, which is
  // noted once. A section holds a few hundred lines of a word or two: a copy
  // of each cost more than reading its value.
  const std::string* NextLine() {
    // Once the end is met it stays met, so the later fields all keep their values and the note is
    // made a single time.
    if (ended_) return nullptr;
    // A last line without its line end was cut off (the shell ends every
    // line it writes): its value is no setting, and the file ends at the
    // line before it.
    const bool cut_off = lines_.AtLastLine() && !lines_.EndsWithLineEnd();
    // A cut-off line may still look like a value: 10000 broken off after three characters would be
    // read as 100. It is therefore treated as the end of the file, not as a setting.
    if (lines_.AtEnd() || cut_off) {
      ended_ = true;
      notes_.push_back("The file ends at line " + std::to_string(lines_.line_number()) +
                       (cut_off ? " (the next line is cut off)" : "") +
                       ", before the end of the model settings: the settings missing take the values of a new "
                       "session.");
      return nullptr;
    }
    // The callers finish with the pointer before they ask for another line, so they do not depend
    // on the text staying in place after that.
    return &lines_.NextInPlace();
  }

  // An optional sign and digits, as StrToInt reads them, without a copy;
  // StrToInt itself refuses what does not fit an int, with its message.
  static int DigitsValue(std::string_view digits) {
    // Int has made sure that there is at least one digit. Testing the limit after each digit keeps
    // value far below the range of long long, however long the number is. 2147483648 passes the
    // loop because it is valid with a minus sign; without one, the test after the loop hands it to
    // StrToInt.
    const bool negative = digits[0] == '-';
    long long value = 0;
    for (std::size_t k = digits[0] == '+' || negative ? 1 : 0; k < digits.size(); ++k) {
      value = value * 10 + (digits[k] - '0');
      if (value > 2147483648LL) return StrToInt(digits);
    }
    if (negative) value = -value;
    if (value > 2147483647LL) return StrToInt(digits);
    return static_cast<int>(value);
  }

  SessionLines& lines_;
  bool ended_ = false;
  std::vector<std::string> notes_;
};

tCovRow ReadCovariateRow(const std::string& line) {
  // The row is written with single blanks; a fixed or start value (kinds 1
  // and 2) is a real that may hold "." or ",", and has no combinations, so
  // its word is taken whole: split at "," or ".", "1.5" would come back as 1.
  static const SeparatorSet kWords(" ");
  static const SeparatorSet kDot(".");
  // Position and Name are not in the file and keep their defaults.
  tCovRow row{};
  for (int k = 0; k < 5; ++k) {
    tCovItem& item = row[k];
    // Item k takes words k + 1, k + 6 and k + 11: the third item (k = 2) takes words 3, 8 and 13.
    // A word that is no integer counts as 0, so a damaged row does not stop the read.
    if (!TryStrToInt(ExtractWord(k + 1, line, kWords), item.Selected)) item.Selected = 0;
    if (!TryStrToInt(ExtractWord(k + 6, line, kWords), item.Kind)) item.Kind = 0;
    const std::string value = ExtractWord(k + 11, line, kWords);
    if (item.Kind == 1 || item.Kind == 2) {
      item.Value = value;
      item.Combinations.clear();
    } else if (value.find('.') != std::string::npos) {
      // Undoes the joining in CovariateRowText: "1.2,3" gives value 1 and combinations 2,3.
      item.Value = ExtractWord(1, value, kDot);
      item.Combinations = ExtractWord(2, value, kDot);
    } else {
      item.Value = value;
      item.Combinations.clear();
    }
  }
  return row;
}

// Tells which blocks ReadSection expects. kV17 has them all; kV16 has no TAVRO covariate names and
// a different Q7 block; kV14 has no Q7 or VARKEL block and no least number of TUSKEL levels;
// kV10to13 has no TUSKEL block either. kOther, which takes any version text not listed, lacks the
// names and the Q7 block.
enum class Layout { kV17, kV16, kV14, kV10to13, kOther };

Layout LayoutOf(const std::string& version) {
  if (version == "[Malvexa 1.7]") return Layout::kV17;
  if (version == "[Malvexa 1.6]") return Layout::kV16;
  if (version == "[Malvexa 1.4]") return Layout::kV14;
  if (version == "[Malvexa 1.0]" || version == "[Malvexa 1.1]" || version == "[Malvexa 1.2]" ||
      version == "[Malvexa 1.3]") {
    return Layout::kV10to13;
  }
  return Layout::kOther;
}

}  // namespace

// Applies the edited copy first, so that what the page holds is what gets saved. The lines carry
// no labels, so their order must stay the one ReadSection follows for kV17: a line added, dropped
// or moved here needs the same change there.
void TStep4::WriteSection(const std::string& file_name) {
  Apply();
  const TModelSettings& s = Applied;
  platform::TextFile file(file_name);
  file.Append();
  SectionWriter w(file);
  w.Text("[STEP4]");
  w.Int(s.ModelIndex);
  w.List(s.TavroDigraphs);
  w.Text(s.TavroDigraphName);
  w.List(s.TavroDyadicCovariates);
  w.List(s.TavroChangingCovariates);
  w.List(s.TavroCovariateNames);
  w.List(s.TavroDependentFiles);
  w.List(s.TavroConstantFiles);
  w.List(s.TavroChangingFiles);
  w.Text(s.TavroCompositionFile);
  w.Int(s.TavroEstimation);

  w.Text(s.MopralNetwork);
  w.Int(s.MopralMinClasses);
  w.Int(s.MopralMaxClasses);
  w.Int(s.MopralIterationsBefore);
  w.Int(s.MopralIterationsAfter);
  w.Int(s.MopralIdentification);
  w.Int(s.MopralGibbsSequences);
  w.Int(s.MopralConcentration);
  w.Flag(s.MopralSearchStart);
  w.Flag(s.MopralOverdispersedClasses);
  w.Flag(s.MopralOverdispersedProbabilities);
  // The vertices are written only for identification 1, and the reader decides by the same value,
  // read a few lines earlier. The clamp keeps the loop inside the array: a count of 12 is written
  // as 10, followed by 10 numbers.
  if (s.MopralIdentification == 1) {
    const int count = std::clamp(s.MopralVertexCount, 0, static_cast<int>(s.MopralVertices.size()));
    w.Int(count);
    for (int k = 0; k < count; ++k) w.Int(s.MopralVertices[k]);
  }

  w.Int(s.Q7GroupCount);
  w.Text(s.Q7ExtraAttributeFile);
  for (int g = 0; g < s.Q7GroupCount; ++g) {
    // The group count and the stored groups may differ. A group counted but not stored is written
    // as three empty lists, so that the lines still match the count.
    const TQ7Group group = g < static_cast<int>(s.Q7Groups.size()) ? s.Q7Groups[g] : TQ7Group{};
    w.List(group.Digraphs);
    w.List(group.Covariates);
    w.List(group.AttributeFiles);
  }
  w.Int(s.Q7Iterations);
  w.Text(s.Q7Convergence);
  w.Int(s.Q7StopByIterations);
  // The count written is the number of row lines that follow it.
  const int rows = s.Q7Groups.empty() ? 0 : std::max(0, s.Q7Groups.front().CovariateRows);
  w.Int(rows);
  for (int r = 0; r < rows; ++r) {
    // Rows counted but not stored are filled up with default rows, for the same reason as the
    // groups.
    w.Text(CovariateRowText(r < static_cast<int>(s.Q7Covariates.size()) ? s.Q7Covariates[r] : tCovRow{}));
  }
  w.Int(s.Q7Method);
  w.Int(s.Q7Rigls);
  w.Int(s.Q7Batches);
  w.Int(s.Q7BatchSize);
  w.Int(s.Q7Interval);
  w.Int(s.Q7BurnIn);
  w.Int(s.Q7SampleSize);
  w.Int(s.Q7SecondInterval);
  w.Int(s.Q7DesignFlag);

  w.Text(s.XWDataFile);
  w.Int(s.XWRows);
  w.Int(s.XWColumns);
  w.Flag(s.XWDataFromSession);
  w.Int(s.XWEnumerate);
  w.Int(s.XWGraphMode);
  w.Text(s.XWStructzeroFile);
  w.Flag(s.XWStructzeroFromSession);
  w.Int(s.XWRuns);
  w.Int(s.XWAlgorithm);
  w.Flag(s.XWConnected);
  w.Flag(s.XWPrescribeMutuals);
  w.Int(s.XWMutuals);
  w.Int(s.XWStatisticsVersion);
  w.Int(s.XWCombinations);
  w.Flag(s.XWWeightsFromFile);
  w.Text(s.XWWeightFile);
  w.Flag(s.XWWriteMatrices);
  w.Int(s.XWMatrixData);

  w.Text(s.TuskelNetwork);
  w.Word(s.TuskelDirected);
  w.Int(s.TuskelMinLevels);
  w.Int(s.TuskelMaxLevels);
  w.Int(s.TuskelSequences);
  w.Int(s.TuskelProbability);
  w.Word(s.TuskelMle);
  w.Word(s.TuskelBayes);
  w.Word(s.TuskelUseLabels);
  w.Int(s.TuskelUltrametrics);
  w.Int(s.TuskelIterations);
  w.Real(s.TuskelTemperature);
  w.Word(s.TuskelInitHcs);
  w.Word(s.TuskelInitMle);
  w.Word(s.TuskelInitRandom);
  w.Word(s.TuskelUseOrder);
  w.Int(s.TuskelBurnIn);
  w.Int(s.TuskelChainLength);
  w.Word(s.TuskelHeat);
  w.Text(s.TuskelLabelsFile);

  w.List(s.VarkelDigraphs);
  w.List(s.VarkelFixed);
  w.Int(s.VarkelExogenous);
  w.Int(s.VarkelMaxPathLength);
  w.Int(s.VarkelConditional);
  w.Int(s.VarkelTransposes);
  w.Int(s.VarkelSampleSize);
  w.Real(s.VarkelAssociationCutoff);
  w.Real(s.VarkelMcNemarCutoff);
  w.Int(s.VarkelDiagonal);
  w.Int(s.VarkelClosure);
  w.Int(s.VarkelClosureL);
  w.Int(s.VarkelMinKappa);
  file.Close();
}

void TStep4::ReadSection(const std::string& file_name) {
  SessionLines lines(file_name);
  if (!lines.SkipPast("[STEP4]")) {
    session_.prompt.Warn("The session file " + file_name +
                         " holds no model settings (no line \"[STEP4]\"): they take the values of a new session.");
    // Applied is not touched here; Revert only brings the edited copy and the page back to it.
    Revert();
    return;
  }
  // SessionVersion must already be set for this file when the section is read, since the layout
  // follows from it alone.
  const Layout layout = LayoutOf(session_.SessionVersion);
  SectionReader r(lines);
  // Reads into a copy, so an exception on the way leaves both Applied and Edited as they were. A
  // value the file does not give stays what Applied holds now, so Applied must hold the defaults
  // beforehand for the "new session" in the messages to be true.
  TModelSettings s = Applied;
  r.Choice(s.ModelIndex, "the model", 0, 6);
  r.List(s.TavroDigraphs);
  r.Text(s.TavroDigraphName);
  r.List(s.TavroDyadicCovariates);
  r.List(s.TavroChangingCovariates);
  if (layout == Layout::kV17) r.List(s.TavroCovariateNames);
  r.List(s.TavroDependentFiles);
  r.List(s.TavroConstantFiles);
  r.List(s.TavroChangingFiles);
  r.Text(s.TavroCompositionFile);
  r.Choice(s.TavroEstimation, "the TAVRO run (estimation or simulation)", 0, 1);

  r.Text(s.MopralNetwork);
  r.Choice(s.MopralMinClasses, "the least number of MOPRAL classes", 1, 10);
  r.Choice(s.MopralMaxClasses, "the largest number of MOPRAL classes", 1, 10);
  r.Int(s.MopralIterationsBefore);
  r.Int(s.MopralIterationsAfter);
  r.Choice(s.MopralIdentification, "the MOPRAL identification", 0, 2);
  r.Choice(s.MopralGibbsSequences, "the MOPRAL Gibbs sequences", 0, 10);
  r.Int(s.MopralConcentration);
  r.StrictFlag(s.MopralSearchStart);
  r.StrictFlag(s.MopralOverdispersedClasses);
  r.StrictFlag(s.MopralOverdispersedProbabilities);
  if (s.MopralIdentification == 1) {
    int count = 0;
    r.Int(count);
    if (count < 0 || count > static_cast<int>(s.MopralVertices.size())) {
      throw ShellError("The session file gives " + std::to_string(count) + " vertices for the identification; at most " +
                       std::to_string(s.MopralVertices.size()) + " are allowed.");
    }
    // If the file ended before the count, count is 0 only because nothing was read, so the former
    // vertex count is kept.
    if (!r.ended()) s.MopralVertexCount = count;
    for (int k = 0; k < count; ++k) r.Int(s.MopralVertices[k]);
  }

  if (layout == Layout::kV17) {
    int groups = s.Q7GroupCount;
    r.Int(groups);
    if (groups < 0 || groups > kMaxTitles) {
      throw ShellError("The session file gives " + std::to_string(groups) + " groups; at most " +
                       std::to_string(kMaxTitles) + " are allowed.");
    }
    s.Q7GroupCount = groups;
    r.Text(s.Q7ExtraAttributeFile);
    s.Q7Groups.resize(groups);
    for (TQ7Group& group : s.Q7Groups) {
      r.List(group.Digraphs);
      r.List(group.Covariates);
      r.List(group.AttributeFiles);
    }
    r.Int(s.Q7Iterations);
    r.Text(s.Q7Convergence);
    r.Int(s.Q7StopByIterations);
    // Starts at 0 and not at the former count: if the file has ended, no rows are read and the
    // covariate table becomes empty.
    int rows = 0;
    r.Int(rows);
    if (rows < 0 || rows > kMaxTitles * kMaxTitles) {
      throw ShellError("The session file gives " + std::to_string(rows) + " covariate rows.");
    }
    // The count is kept in the first group, where WriteSection looks for it; with 0 groups there
    // is nowhere to put it.
    if (!s.Q7Groups.empty()) s.Q7Groups.front().CovariateRows = rows;
    s.Q7Covariates.clear();
    for (int k = 0; k < rows; ++k) {
      std::string row;
      r.Text(row);
      s.Q7Covariates.push_back(ReadCovariateRow(row));
    }
    r.Int(s.Q7Method);
    r.Int(s.Q7Rigls);
    r.Int(s.Q7Batches);
    r.Int(s.Q7BatchSize);
    r.Int(s.Q7Interval);
    r.Int(s.Q7BurnIn);
    r.Int(s.Q7SampleSize);
    r.Int(s.Q7SecondInterval);
    r.Int(s.Q7DesignFlag);
  } else if (layout == Layout::kV16) {
    // This layout holds one group without a group count. Its first number is dropped, the
    // covariates and attribute files go to group 1, and the fields it has no lines for are reset
    // by hand. Every dropped line must still be read, or the fields after it would shift.
    r.Int();
    s.Q7GroupCount = 1;
    s.Q7Groups.resize(1);
    s.Q7ExtraAttributeFile.clear();
    TQ7Group& group = s.Q7Groups.front();
    group.CovariateRows = 0;
    s.Q7Covariates.clear();
    r.List(group.Covariates);
    r.List(group.AttributeFiles);
    r.SkipLines(r.Count());
    r.Int(s.Q7Iterations);
    r.Text(s.Q7Convergence);
    r.Int(s.Q7StopByIterations);
    r.Int(s.Q7Method);
    r.Int(s.Q7Rigls);
    r.Int(s.Q7Batches);
    r.Int(s.Q7BatchSize);
    r.Int(s.Q7Interval);
    r.Int(s.Q7BurnIn);
    // Two numbers are dropped here; Q7SampleSize and Q7SecondInterval are not read in this layout
    // and keep their values.
    r.Int();
    r.Int();
    r.Int(s.Q7DesignFlag);
    r.SkipLines(r.Count());
  }

  r.Text(s.XWDataFile);
  r.Int(s.XWRows);
  r.Int(s.XWColumns);
  r.Flag(s.XWDataFromSession);
  r.Choice(s.XWEnumerate, "the XW run (enumerate or simulate)", 0, 1);
  // Accepts 1 to 4 and, with the shift SetXWEnumerate adds, 11 to 14.
  r.Choice(s.XWGraphMode, "the XW type of matrix", 1, 4, 10);
  r.Text(s.XWStructzeroFile);
  r.Flag(s.XWStructzeroFromSession);
  r.Int(s.XWRuns);
  r.Choice(s.XWAlgorithm, "the XW simulation algorithm", 0, 1);
  r.Flag(s.XWConnected);
  r.Flag(s.XWPrescribeMutuals);
  r.Int(s.XWMutuals);
  r.Choice(s.XWStatisticsVersion, "the XW version of statistics", 1, kMaxXWStatisticsVersion);
  r.Choice(s.XWCombinations, "the XW linear combinations of triad counts", 0, 16);
  r.Flag(s.XWWeightsFromFile);
  r.Text(s.XWWeightFile);
  r.Flag(s.XWWriteMatrices);
  r.Choice(s.XWMatrixData, "the XW kind of data file", 0, 1);

  if (layout != Layout::kV10to13) {
    r.Text(s.TuskelNetwork);
    r.Word(s.TuskelDirected);
    if (layout == Layout::kV14) {
      // No line is read for this field in this layout. Reading one would take the largest number
      // of levels for the least and shift the rest of the block.
      s.TuskelMinLevels = 2;
    } else {
      r.Choice(s.TuskelMinLevels, "the least number of TUSKEL levels", 2, 10);
    }
    r.Choice(s.TuskelMaxLevels, "the largest number of TUSKEL levels", 2, 10);
    r.Choice(s.TuskelSequences, "the TUSKEL sequences", 1, 10);
    r.Choice(s.TuskelProbability, "the TUSKEL probability model", 0, 2);
    r.Word(s.TuskelMle);
    r.Word(s.TuskelBayes);
    r.Word(s.TuskelUseLabels);
    r.Int(s.TuskelUltrametrics);
    r.Int(s.TuskelIterations);
    r.Real(s.TuskelTemperature);
    r.Word(s.TuskelInitHcs);
    r.Word(s.TuskelInitMle);
    r.Word(s.TuskelInitRandom);
    r.Word(s.TuskelUseOrder);
    r.Int(s.TuskelBurnIn);
    r.Int(s.TuskelChainLength);
    r.Word(s.TuskelHeat);
    r.Text(s.TuskelLabelsFile);
  }

  if (layout == Layout::kV17 || layout == Layout::kV16 || layout == Layout::kOther) {
    r.List(s.VarkelDigraphs);
    r.List(s.VarkelFixed);
    r.Int(s.VarkelExogenous);
    r.Int(s.VarkelMaxPathLength);
    r.Int(s.VarkelConditional);
    r.Int(s.VarkelTransposes);
    r.Int(s.VarkelSampleSize);
    r.Real(s.VarkelAssociationCutoff);
    r.Real(s.VarkelMcNemarCutoff);
    r.Int(s.VarkelDiagonal);
    r.Int(s.VarkelClosure);
    r.Int(s.VarkelClosureL);
    r.Int(s.VarkelMinKappa);
  }
  // Reached only when nothing has thrown. Revert then copies the new settings to Edited, refreshes
  // the page and rebuilds the tree.
  Applied = std::move(s);
  Revert();
  // The notes are shown as one message in the order of the lines, after the settings are in place.
  if (!r.notes().empty()) {
    std::string message = "The session file " + file_name + " is read with changes:";
    for (const std::string& note : r.notes()) message += "\n" + note;
    session_.prompt.Warn(message);
  }
}

}  // namespace malvexa::shell
