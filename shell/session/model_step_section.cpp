// The model step's section of the session file: one value a line, without
// labels, in the order of the settings; earlier versions of the file lack
// some blocks or lay out the dyadic model's block differently.
#include <algorithm>
#include <cctype>
#include <cstdlib>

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
  void Int(int value) { file_.WriteLn(std::to_string(value)); }
  void Text(const std::string& text) { file_.WriteLn(text); }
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

class SectionReader {
 public:
  explicit SectionReader(SessionLines& lines) : lines_(lines) {}

  // The first number of the line, the rest skipped; 0 past the end.
  int Int() {
    const std::string line = lines_.NextOrEmpty();
    std::size_t begin = 0;
    while (begin < line.size() && (line[begin] == ' ' || line[begin] == '\t')) ++begin;
    if (begin == line.size()) return 0;
    std::size_t end = begin;
    if (line[end] == '+' || line[end] == '-') ++end;
    const std::size_t digits = end;
    while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
    if (end == digits || (end < line.size() && line[end] != ' ' && line[end] != '\t')) {
      throw ConversionError("'" + line + "' is not a valid integer value");
    }
    return StrToInt(std::string_view(line).substr(begin, end - begin));
  }
  std::string Text() { return lines_.NextOrEmpty(); }
  // A whole-line strict integer: true exactly when it is 1.
  bool StrictFlag() {
    const std::string line = lines_.NextOrEmpty();
    return !line.empty() && StrToInt(line) == 1;
  }
  bool Flag() { return Int() == 1; }
  bool Word() { return lines_.NextOrEmpty() != "FALSE"; }
  double Real() {
    const std::string line = Trim(lines_.NextOrEmpty());
    if (line.empty()) return 0;
    char* end = nullptr;
    const double value = std::strtod(line.c_str(), &end);
    if (end == line.c_str() || *end != '\0') throw ConversionError("'" + line + "' is not a valid floating point value");
    return value;
  }
  TitleList List() {
    const int count = Int();
    if (count < 0 || count > kMaxTitles) {
      throw ShellError("The session file lists " + std::to_string(count) + " titles; at most " +
                       std::to_string(kMaxTitles) + " are allowed.");
    }
    TitleList titles;
    for (int k = 0; k < count; ++k) titles.push_back(Text());
    return titles;
  }
  void SkipLines(int count) {
    for (int k = 0; k < count; ++k) lines_.NextOrEmpty();
  }

 private:
  SessionLines& lines_;
};

tCovRow ReadCovariateRow(const std::string& line) {
  // The row is written with single blanks; a fixed or start value (kinds 1
  // and 2) is a real that may hold "." or ",", and has no combinations, so
  // its word is taken whole: split at "," or ".", "1.5" would come back as 1.
  static const SeparatorSet kWords(" ");
  static const SeparatorSet kDot(".");
  tCovRow row{};
  for (int k = 0; k < 5; ++k) {
    tCovItem& item = row[k];
    if (!TryStrToInt(ExtractWord(k + 1, line, kWords), item.Selected)) item.Selected = 0;
    if (!TryStrToInt(ExtractWord(k + 6, line, kWords), item.Kind)) item.Kind = 0;
    const std::string value = ExtractWord(k + 11, line, kWords);
    if (item.Kind == 1 || item.Kind == 2) {
      item.Value = value;
      item.Combinations.clear();
    } else if (value.find('.') != std::string::npos) {
      item.Value = ExtractWord(1, value, kDot);
      item.Combinations = ExtractWord(2, value, kDot);
    } else {
      item.Value = value;
      item.Combinations.clear();
    }
  }
  return row;
}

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
  if (s.MopralIdentification == 1) {
    const int count = std::clamp(s.MopralVertexCount, 0, static_cast<int>(s.MopralVertices.size()));
    w.Int(count);
    for (int k = 0; k < count; ++k) w.Int(s.MopralVertices[k]);
  }

  w.Int(s.Q7GroupCount);
  w.Text(s.Q7ExtraAttributeFile);
  for (int g = 0; g < s.Q7GroupCount; ++g) {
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
    Revert();
    return;
  }
  const Layout layout = LayoutOf(session_.SessionVersion);
  SectionReader r(lines);
  TModelSettings s = Applied;
  s.ModelIndex = r.Int();
  s.TavroDigraphs = r.List();
  s.TavroDigraphName = r.Text();
  s.TavroDyadicCovariates = r.List();
  s.TavroChangingCovariates = r.List();
  if (layout == Layout::kV17) s.TavroCovariateNames = r.List();
  s.TavroDependentFiles = r.List();
  s.TavroConstantFiles = r.List();
  s.TavroChangingFiles = r.List();
  s.TavroCompositionFile = r.Text();
  s.TavroEstimation = r.Int();

  s.MopralNetwork = r.Text();
  s.MopralMinClasses = r.Int();
  s.MopralMaxClasses = r.Int();
  s.MopralIterationsBefore = r.Int();
  s.MopralIterationsAfter = r.Int();
  s.MopralIdentification = r.Int();
  s.MopralGibbsSequences = r.Int();
  s.MopralConcentration = r.Int();
  s.MopralSearchStart = r.StrictFlag();
  s.MopralOverdispersedClasses = r.StrictFlag();
  s.MopralOverdispersedProbabilities = r.StrictFlag();
  if (s.MopralIdentification == 1) {
    const int count = r.Int();
    if (count < 0 || count > static_cast<int>(s.MopralVertices.size())) {
      throw ShellError("The session file gives " + std::to_string(count) + " vertices for the identification; at most " +
                       std::to_string(s.MopralVertices.size()) + " are allowed.");
    }
    s.MopralVertexCount = count;
    for (int k = 0; k < count; ++k) s.MopralVertices[k] = r.Int();
  }

  if (layout == Layout::kV17) {
    const int groups = r.Int();
    if (groups < 0 || groups > kMaxTitles) {
      throw ShellError("The session file gives " + std::to_string(groups) + " groups; at most " +
                       std::to_string(kMaxTitles) + " are allowed.");
    }
    s.Q7GroupCount = groups;
    s.Q7ExtraAttributeFile = r.Text();
    s.Q7Groups.resize(groups);
    for (TQ7Group& group : s.Q7Groups) {
      group.Digraphs = r.List();
      group.Covariates = r.List();
      group.AttributeFiles = r.List();
    }
    s.Q7Iterations = r.Int();
    s.Q7Convergence = r.Text();
    s.Q7StopByIterations = r.Int();
    const int rows = r.Int();
    if (rows < 0 || rows > kMaxTitles * kMaxTitles) {
      throw ShellError("The session file gives " + std::to_string(rows) + " covariate rows.");
    }
    if (!s.Q7Groups.empty()) s.Q7Groups.front().CovariateRows = rows;
    s.Q7Covariates.clear();
    for (int k = 0; k < rows; ++k) s.Q7Covariates.push_back(ReadCovariateRow(r.Text()));
    s.Q7Method = r.Int();
    s.Q7Rigls = r.Int();
    s.Q7Batches = r.Int();
    s.Q7BatchSize = r.Int();
    s.Q7Interval = r.Int();
    s.Q7BurnIn = r.Int();
    s.Q7SampleSize = r.Int();
    s.Q7SecondInterval = r.Int();
    s.Q7DesignFlag = r.Int();
  } else if (layout == Layout::kV16) {
    r.Int();
    s.Q7GroupCount = 1;
    s.Q7Groups.resize(1);
    s.Q7ExtraAttributeFile.clear();
    TQ7Group& group = s.Q7Groups.front();
    group.CovariateRows = 0;
    s.Q7Covariates.clear();
    group.Covariates = r.List();
    group.AttributeFiles = r.List();
    r.SkipLines(std::max(0, r.Int()));
    s.Q7Iterations = r.Int();
    s.Q7Convergence = r.Text();
    s.Q7StopByIterations = r.Int();
    s.Q7Method = r.Int();
    s.Q7Rigls = r.Int();
    s.Q7Batches = r.Int();
    s.Q7BatchSize = r.Int();
    s.Q7Interval = r.Int();
    s.Q7BurnIn = r.Int();
    r.Int();
    r.Int();
    s.Q7DesignFlag = r.Int();
    r.SkipLines(std::max(0, r.Int()));
  }

  s.XWDataFile = r.Text();
  s.XWRows = r.Int();
  s.XWColumns = r.Int();
  s.XWDataFromSession = r.Flag();
  s.XWEnumerate = static_cast<uint8_t>(r.Int());
  s.XWGraphMode = static_cast<uint8_t>(r.Int());
  s.XWStructzeroFile = r.Text();
  s.XWStructzeroFromSession = r.Flag();
  s.XWRuns = r.Int();
  s.XWAlgorithm = static_cast<uint8_t>(r.Int());
  s.XWConnected = r.Flag();
  s.XWPrescribeMutuals = r.Flag();
  s.XWMutuals = r.Int();
  s.XWStatisticsVersion = static_cast<uint8_t>(r.Int());
  s.XWCombinations = static_cast<uint8_t>(r.Int());
  s.XWWeightsFromFile = r.Flag();
  s.XWWeightFile = r.Text();
  s.XWWriteMatrices = r.Flag();
  s.XWMatrixData = r.Int();

  if (layout != Layout::kV10to13) {
    s.TuskelNetwork = r.Text();
    s.TuskelDirected = r.Word();
    if (layout == Layout::kV14) {
      s.TuskelMinLevels = 2;
    } else {
      s.TuskelMinLevels = r.Int();
    }
    s.TuskelMaxLevels = r.Int();
    s.TuskelSequences = r.Int();
    s.TuskelProbability = r.Int();
    s.TuskelMle = r.Word();
    s.TuskelBayes = r.Word();
    s.TuskelUseLabels = r.Word();
    s.TuskelUltrametrics = r.Int();
    s.TuskelIterations = r.Int();
    s.TuskelTemperature = r.Real();
    s.TuskelInitHcs = r.Word();
    s.TuskelInitMle = r.Word();
    s.TuskelInitRandom = r.Word();
    s.TuskelUseOrder = r.Word();
    s.TuskelBurnIn = r.Int();
    s.TuskelChainLength = r.Int();
    s.TuskelHeat = r.Word();
    s.TuskelLabelsFile = r.Text();
  }

  if (layout == Layout::kV17 || layout == Layout::kV16 || layout == Layout::kOther) {
    s.VarkelDigraphs = r.List();
    s.VarkelFixed = r.List();
    s.VarkelExogenous = r.Int();
    s.VarkelMaxPathLength = r.Int();
    s.VarkelConditional = r.Int();
    s.VarkelTransposes = r.Int();
    s.VarkelSampleSize = r.Int();
    s.VarkelAssociationCutoff = r.Real();
    s.VarkelMcNemarCutoff = r.Real();
    s.VarkelDiagonal = r.Int();
    s.VarkelClosure = r.Int();
    s.VarkelClosureL = r.Int();
    s.VarkelMinKappa = r.Int();
  }
  Applied = std::move(s);
  Revert();
}

}  // namespace malvexa::shell
