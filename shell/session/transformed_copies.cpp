#include "shell/session/transformed_copies.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/text_file.h"
#include "shell/session/shell_helpers.h"

namespace malvexa::shell {

namespace {

const TTransformation& NoTransformation() {
  static const TTransformation none;
  return none;
}

const TTransformation& NetworkTransformation(const Session& session, int network) {
  const auto& entries = session.step2.Applied.NetworkTransformations;
  return network < static_cast<int>(entries.size()) ? entries[network] : NoTransformation();
}

// Attributes beyond the transformation table are copied as they stand.
const TTransformation& AttributeTransformation(const Session& session, int file, int attribute) {
  const auto& files = session.step2.Applied.AttributeTransformations;
  if (file >= static_cast<int>(files.size()) || attribute >= kMaxTransformedAttributes) {
    return NoTransformation();
  }
  const auto& entries = files[file];
  return attribute < static_cast<int>(entries.size()) ? entries[attribute] : NoTransformation();
}

// Recodings chain: each one tests the value the earlier ones left.
double Recode(double x, const TTransformation& transformation) {
  for (const TRecode& recode : transformation.Recodes) {
    if (recode.FromValue <= x && x <= recode.ToValue) x = recode.NewValue;
  }
  return x;
}

double ReadValue(std::string_view word, const TTransformation& transformation) {
  return Recode(StrToFloatAny(word), transformation);
}

bool IsWordSeparator(char c) { return c == ' ' || c == '\t'; }

// Calls visit(position, word) for the words of a data line, positions from 1;
// visit returns false to stop.
template <typename Visit>
void ForEachWord(std::string_view line, Visit visit) {
  std::size_t i = 0;
  int position = 0;
  while (i < line.size()) {
    while (i < line.size() && IsWordSeparator(line[i])) ++i;
    if (i == line.size()) break;
    const std::size_t start = i;
    while (i < line.size() && !IsWordSeparator(line[i])) ++i;
    if (!visit(++position, line.substr(start, i - start))) break;
  }
}

int CountWords(std::string_view line) {
  int count = 0;
  ForEachWord(line, [&](int position, std::string_view) {
    count = position;
    return true;
  });
  return count;
}

std::string_view WordAt(std::string_view line, int wanted) {
  std::string_view found;
  ForEachWord(line, [&](int position, std::string_view word) {
    if (position != wanted) return true;
    found = word;
    return false;
  });
  return found;
}

// A line beginning with "$" is a comment, never a row of the data.
bool IsCommentLine(std::string_view line) { return !line.empty() && line[0] == '$'; }

bool IsEmptyLine(std::string_view line) {
  return std::all_of(line.begin(), line.end(),
                     [](char c) { return IsWordSeparator(c) || static_cast<unsigned char>(c) < ' '; });
}

// A word that does not read ends the pass; the message keeps the text the
// user knows and adds where the word stands.
[[noreturn]] void RethrowWithPlace(const ConversionError& error, const std::string& file, int line) {
  throw ConversionError(std::string(error.what()) + " (file " + file + ", line " + std::to_string(line) + ")");
}

// The missing-value codes of one network or attribute, read once.
class MissingCodes {
 public:
  explicit MissingCodes(const std::string& text) {
    const SeparatorSet blank(" ");
    const int count = WordCount(text, blank);
    for (int k = 1; k <= count; ++k) codes_.push_back(StrToFloatAny(ExtractWord(k, text, blank)));
  }
  bool Contains(double x) const { return std::find(codes_.begin(), codes_.end(), x) != codes_.end(); }

 private:
  std::vector<double> codes_;
};

// The lines and columns that one pass keeps. Numbers are actor numbers:
// the position of a row among the data lines, of a value in its line.
class KeptActors {
 public:
  KeptActors(const SelectionCopy& selection, std::vector<int> excluded)
      : kind_(selection.SelectionKind), range_(selection.RangeText), excluded_(std::move(excluded)) {
    std::sort(excluded_.begin(), excluded_.end());
  }

  bool Keeps(int actor) {
    switch (kind_) {
      case 1: {
        // The range text is read once per actor number, not once per value.
        while (static_cast<int>(in_range_.size()) < actor) {
          in_range_.push_back(InRangeList(static_cast<int>(in_range_.size()) + 1, range_) ? 1 : 0);
        }
        return in_range_[actor - 1] != 0;
      }
      case 2:
      case 3:
        return !std::binary_search(excluded_.begin(), excluded_.end(), actor);
      default:
        return true;
    }
  }

 private:
  int kind_;
  std::string range_;
  std::vector<int> excluded_;
  std::vector<char> in_range_;
};

// ---- networks ----------------------------------------------------------------

// A network held whole: rows and columns 1 .. n, n being its number of data
// lines; a cell that no word filled is 0.
struct WorkingMatrix {
  int n = 0;
  std::vector<double> cells;
  double& at(int i, int j) { return cells[static_cast<std::size_t>(i - 1) * n + (j - 1)]; }
};

[[noreturn]] void RefuseTooManyLines(const std::string& file) {
  throw ShellError("The network file " + file + " has more than " + std::to_string(kMaxActors) +
                   " lines; at most " + std::to_string(kMaxActors) + " actors can be transformed.");
}

[[noreturn]] void RefuseTooManyValues(const std::string& file, int line) {
  throw ShellError("Line " + std::to_string(line) + " of the network file " + file + " has more than " +
                   std::to_string(kMaxActors) + " values; at most " + std::to_string(kMaxActors) +
                   " actors can be transformed.");
}

// The rows of a network as a copy reads them, each with its line and its
// number of values. The model programs take a network file only as a square
// matrix, a row a line; a copy that squared another shape (short rows padded,
// values dropped, a further row taken for a further actor) would hand them
// data the user never gave, so the copy is refused with the line named.
class NetworkRows {
 public:
  static constexpr std::string_view kCopyNotMade = "the transformed copy is not made";

  void Add(int line, int values) { rows_.push_back({line, values}); }
  int count() const { return static_cast<int>(rows_.size()); }

  void RequireSquare(const std::string& file, std::string_view consequence = kCopyNotMade) const {
    std::string refusal = SquareRefusal(file, consequence);
    if (!refusal.empty()) throw ShellError(refusal);
  }
  // What RequireSquare refuses, as its message; empty for a square matrix.
  std::string SquareRefusal(const std::string& file, std::string_view consequence) const {
    if (rows_.empty()) return {};
    const int width = rows_.front().values;
    for (const Row& row : rows_) {
      if (row.values != width) {
        return "Line " + std::to_string(row.line) + " of the network file " + file + " holds " + Values(row.values) +
               ", where its first row holds " + Values(width) + "; " + std::string(consequence) + ".";
      }
    }
    const int height = static_cast<int>(rows_.size());
    if (height > width) {
      return "The network file " + file + " has " + Values(width) + " in a row but more rows: line " +
             std::to_string(rows_[static_cast<std::size_t>(width)].line) + " holds row " + std::to_string(width + 1) +
             "; " + std::string(consequence) + ".";
    }
    if (height < width) {
      return "The network file " + file + " has " + Values(width) + " in a row but only " + std::to_string(height) +
             (height == 1 ? " row" : " rows") + ", the last on line " + std::to_string(rows_.back().line) + "; " +
             std::string(consequence) + ".";
    }
    return {};
  }

 private:
  struct Row {
    int line;
    int values;
  };
  static std::string Values(int count) { return std::to_string(count) + (count == 1 ? " value" : " values"); }
  std::vector<Row> rows_;
};

WorkingMatrix ReadWorkingMatrix(const std::string& file, const TTransformation& transformation) {
  std::vector<std::vector<double>> rows;
  NetworkRows shape;
  std::vector<int> waiting_empty_lines;
  platform::TextFile in(file);
  in.Reset();
  while (!in.Eof()) {
    const int line_number = in.line_number();
    const std::string line = in.ReadLine();
    if (IsCommentLine(line)) continue;
    // Empty lines at the end of the file (an editor's habit) are no rows.
    if (IsEmptyLine(line)) {
      waiting_empty_lines.push_back(line_number);
      continue;
    }
    if (rows.size() + waiting_empty_lines.size() >= static_cast<std::size_t>(kMaxActors)) RefuseTooManyLines(file);
    rows.resize(rows.size() + waiting_empty_lines.size());
    for (const int empty_line : waiting_empty_lines) shape.Add(empty_line, 0);
    waiting_empty_lines.clear();
    std::vector<double>& row = rows.emplace_back();
    try {
      ForEachWord(line, [&](int position, std::string_view word) {
        if (position > kMaxActors) RefuseTooManyValues(file, line_number);
        row.push_back(ReadValue(word, transformation));
        return true;
      });
    } catch (const ConversionError& error) {
      RethrowWithPlace(error, file, line_number);
    }
    shape.Add(line_number, static_cast<int>(row.size()));
  }
  in.Close();
  shape.RequireSquare(file);

  WorkingMatrix matrix;
  matrix.n = static_cast<int>(rows.size());
  matrix.cells.assign(static_cast<std::size_t>(matrix.n) * matrix.n, 0.0);
  for (int i = 1; i <= matrix.n; ++i) {
    const std::vector<double>& row = rows[i - 1];
    const int filled = std::min(matrix.n, static_cast<int>(row.size()));
    for (int j = 1; j <= filled; ++j) matrix.at(i, j) = row[j - 1];
  }
  return matrix;
}

// For every pair below (i, j) and above (j, i) the diagonal; the first test
// that holds decides, so a missing code below the diagonal that wins its
// pair spreads to the mirror cell, while one above is always replaced.
void Symmetrise(WorkingMatrix& m, int symmetry, const std::string& missings) {
  if (symmetry == 3) {
    for (int i = 2; i <= m.n; ++i) {
      for (int j = 1; j < i; ++j) std::swap(m.at(i, j), m.at(j, i));
    }
    return;
  }
  if (symmetry != 1 && symmetry != 2) return;
  const MissingCodes missing(missings);
  const bool to_maximum = symmetry == 1;
  for (int i = 2; i <= m.n; ++i) {
    for (int j = 1; j < i; ++j) {
      double& below = m.at(i, j);
      double& above = m.at(j, i);
      const bool below_wins = to_maximum ? below > above : below < above;
      const bool above_wins = to_maximum ? above > below : above < below;
      if (below_wins || missing.Contains(above)) {
        above = below;
      } else if (above_wins || missing.Contains(below)) {
        below = above;
      }
    }
  }
}

// Degrees are sums of the values, diagonal and missing codes left out:
// calculated variable 0 sums rows, 1 sums columns.
std::vector<double> Degrees(const std::string& file, const TTransformation& transformation,
                            bool with_symmetry, int calc_variable) {
  std::vector<double> degree(kMaxActors + 1, 0.0);
  const MissingCodes missing(transformation.Missings);
  auto add = [&](int r, int c, double value) {
    if (r == c || missing.Contains(value)) return;
    degree[calc_variable == 0 ? r : c] += value;
  };
  if (with_symmetry && transformation.Symmetry != 0) {
    WorkingMatrix m = ReadWorkingMatrix(file, transformation);
    Symmetrise(m, transformation.Symmetry, transformation.Missings);
    for (int r = 1; r <= m.n; ++r) {
      for (int c = 1; c <= m.n; ++c) add(r, c, m.at(r, c));
    }
    return degree;
  }
  platform::TextFile in(file);
  in.Reset();
  int r = 0;
  while (!in.Eof()) {
    const int line_number = in.line_number();
    const std::string line = in.ReadLine();
    if (IsCommentLine(line)) continue;
    ++r;
    if (IsEmptyLine(line)) continue;
    if (r > kMaxActors) RefuseTooManyLines(file);
    try {
      ForEachWord(line, [&](int c, std::string_view word) {
        if (c > kMaxActors) RefuseTooManyValues(file, line_number);
        add(r, c, ReadValue(word, transformation));
        return true;
      });
    } catch (const ConversionError& error) {
      RethrowWithPlace(error, file, line_number);
    }
  }
  in.Close();
  return degree;
}

void WriteNetwork(const std::string& source, const std::string& target, const TTransformation& transformation,
                  KeptActors& kept) {
  platform::TextFile out(target);
  out.RewriteAtomically();
  std::string text;
  if (transformation.Symmetry != 0) {
    WorkingMatrix m = ReadWorkingMatrix(source, transformation);
    Symmetrise(m, transformation.Symmetry, transformation.Missings);
    for (int i = 1; i <= m.n; ++i) {
      if (!kept.Keeps(i)) continue;
      text.clear();
      for (int j = 1; j <= m.n; ++j) {
        if (kept.Keeps(j)) text += FloatToStrPoint(m.at(i, j)) + ' ';
      }
      if (!text.empty()) text.pop_back();
      out.WriteLn(text);
    }
  } else {
    platform::TextFile in(source);
    in.Reset();
    int row = 0;
    // The rows with values, left out or kept: the model programs pass over
    // empty lines.
    NetworkRows shape;
    // Kept empty rows wait until a later row has values: empty lines at the
    // end of the file (an editor's habit) are no rows of the network.
    int waiting_empty_rows = 0;
    while (!in.Eof()) {
      const int line_number = in.line_number();
      const std::string line = in.ReadLine();
      if (IsCommentLine(line)) continue;
      if (!IsEmptyLine(line)) shape.Add(line_number, CountWords(line));
      if (!kept.Keeps(++row)) continue;
      if (IsEmptyLine(line)) {
        ++waiting_empty_rows;
        continue;
      }
      for (; waiting_empty_rows > 0; --waiting_empty_rows) out.WriteLn("");
      text.clear();
      try {
        ForEachWord(line, [&](int column, std::string_view word) {
          if (kept.Keeps(column)) text += FloatToStrPoint(ReadValue(word, transformation)) + ' ';
          return true;
        });
      } catch (const ConversionError& error) {
        RethrowWithPlace(error, source, line_number);
      }
      if (!text.empty()) text.pop_back();
      out.WriteLn(text);
    }
    in.Close();
    shape.RequireSquare(source);
  }
  out.Close();
}

// ---- actor attribute files -----------------------------------------------------

// Lines of an actor attribute file that are actors. Comment lines and empty
// lines hold no values: counting them would shift every later actor onto the
// wrong network row, and reading their words could only fail.
bool IsActorLine(std::string_view line) { return !IsCommentLine(line) && !IsEmptyLine(line); }

void WriteActorfile(const Session& session, int file, const std::string& source, const std::string& target,
                    KeptActors& kept, bool keep_last_blank) {
  const int attribute_count = session.step1.Applied.Actorfiles[file].AttributeCount;
  platform::TextFile out(target);
  out.RewriteAtomically();
  platform::TextFile in(source);
  in.Reset();
  std::string text;
  int actor = 0;
  while (!in.Eof()) {
    const int line_number = in.line_number();
    const std::string line = in.ReadLine();
    if (!IsActorLine(line)) continue;
    if (!kept.Keeps(++actor)) continue;
    text.clear();
    try {
      int words = 0;
      ForEachWord(line, [&](int position, std::string_view word) {
        if (position > attribute_count) return false;
        words = position;
        text += FloatToStrPoint(ReadValue(word, AttributeTransformation(session, file, position - 1))) + ' ';
        return true;
      });
      // A line shorter than the file's attributes lacks a value: its empty
      // word is no number.
      if (words < attribute_count) StrToFloatAny(std::string_view());
    } catch (const ConversionError& error) {
      RethrowWithPlace(error, source, line_number);
    }
    if (!keep_last_blank && !text.empty()) text.pop_back();
    out.WriteLn(text);
  }
  in.Close();
  out.Close();
}

// ---- selection -----------------------------------------------------------------

int FindNetworkByTitle(const DataStepCopy& data, const std::string& title) {
  for (int k = 0; k < data.NetworkCount(); ++k) {
    if (data.Networks[k].Title == title) return k;
  }
  return -1;
}

int FindNetworkByFileName(const DataStepCopy& data, const std::string& name) {
  for (int k = 0; k < data.NetworkCount(); ++k) {
    if (FileNamePart(data.Networks[k].FileName) == name) return k;
  }
  return -1;
}

int FindActorfileByFileName(const DataStepCopy& data, const std::string& name) {
  for (int k = 0; k < data.ActorfileCount(); ++k) {
    if (FileNamePart(data.Actorfiles[k].FileName) == name) return k;
  }
  return -1;
}

std::vector<int> ExcludedByDegree(const Session& session, bool with_symmetry) {
  const SelectionCopy& selection = session.step3.Applied;
  const DataStepCopy& data = session.step1.Applied;
  const int network = FindNetworkByTitle(data, selection.CalcNetwork);
  if (network < 0) {
    throw ShellError("The network \"" + selection.CalcNetwork + "\" of the actor selection is not in the session.");
  }
  const std::vector<double> degree = Degrees(data.Networks[network].FileName,
                                             NetworkTransformation(session, network), with_symmetry,
                                             selection.CalcVariable);
  std::vector<int> excluded;
  for (int i = 1; i <= std::min(data.ActorCount, kMaxActors); ++i) {
    if (!MeetsCriterion(selection.CalcCriterion, degree[i])) excluded.push_back(i);
  }
  return excluded;
}

std::vector<int> ExcludedByAttribute(const Session& session) {
  const SelectionCopy& selection = session.step3.Applied;
  const DataStepCopy& data = session.step1.Applied;
  const int file = FindActorfileByFileName(data, selection.AttribFileName);
  if (file < 0) {
    throw ShellError("The actor attribute file \"" + selection.AttribFileName +
                     "\" of the actor selection is not in the session.");
  }
  const TTransformation& transformation = AttributeTransformation(session, file, selection.AttribIndex - 1);
  const MissingCodes missing(transformation.Missings);
  const std::string& source = data.Actorfiles[file].FileName;
  std::vector<int> excluded;
  platform::TextFile in(source);
  in.Reset();
  int actor = 0;
  while (!in.Eof()) {
    const int line_number = in.line_number();
    const std::string line = in.ReadLine();
    if (!IsActorLine(line)) continue;
    ++actor;
    double value = 0;
    try {
      value = ReadValue(WordAt(line, selection.AttribIndex), transformation);
    } catch (const ConversionError& error) {
      RethrowWithPlace(error, source, line_number);
    }
    if (!MeetsCriterion(selection.AttribCriterion, value) || missing.Contains(value)) excluded.push_back(actor);
  }
  in.Close();
  return excluded;
}

// The selection of one pass; session.SelectedActorCount follows it. Under a
// range the count is the number of actors 1 .. N that the range keeps, so it
// always equals the number of lines written; under the other kinds, N less
// the actors 1 .. N left out.
ActorSelection SelectActors(Session& session, bool degrees_with_symmetry) {
  const SelectionCopy& selection = session.step3.Applied;
  const int actors = session.step1.Applied.ActorCount;
  ActorSelection result;
  result.SelectedActorCount = actors;
  switch (selection.SelectionKind) {
    case 1:
      result.SelectedActorCount = 0;
      for (int i = 1; i <= actors; ++i) {
        if (InRangeList(i, selection.RangeText)) ++result.SelectedActorCount;
      }
      break;
    case 2:
      result.ExcludedActors = ExcludedByDegree(session, degrees_with_symmetry);
      break;
    case 3:
      result.ExcludedActors = ExcludedByAttribute(session);
      break;
    default:
      break;
  }
  if (selection.SelectionKind == 2 || selection.SelectionKind == 3) {
    const auto left_out = std::count_if(result.ExcludedActors.begin(), result.ExcludedActors.end(),
                                        [&](int actor) { return actor <= actors; });
    result.SelectedActorCount = actors - static_cast<int>(left_out);
  }
  session.SelectedActorCount = result.SelectedActorCount;
  return result;
}

// Two files of one name would share one copy, the later overwriting the
// earlier under the name that the input files give for both.
std::string ComparablePath(const std::string& path) {
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
  return ec ? path : canonical.lexically_normal().string();
}

void RefuseCollidingCopies(const DataStepCopy& data) {
  std::vector<std::string> sources;
  for (const TActorfile& file : data.Actorfiles) sources.push_back(file.FileName);
  for (const TDatafile& network : data.Networks) sources.push_back(network.FileName);
  for (std::size_t a = 0; a < sources.size(); ++a) {
    for (std::size_t b = a + 1; b < sources.size(); ++b) {
      if (FileNamePart(sources[a]) != FileNamePart(sources[b])) continue;
      if (ComparablePath(sources[a]) == ComparablePath(sources[b])) continue;
      throw ShellError("The data files " + sources[a] + " and " + sources[b] +
                       " have the same file name; their transformed copies would overwrite each other. "
                       "Give one of them another name.");
    }
  }
}

// The refusals that a network file and an actor attribute file share; kind
// names the file ("network file").
std::string NotANumberRefusal(std::string_view kind, const std::string& file, int line_number, std::string_view word,
                              int position, std::string_view consequence) {
  return "Line " + std::to_string(line_number) + " of the " + std::string(kind) + " " + file + " holds \"" +
         std::string(word) + "\" as value " + std::to_string(position) + ", which is not a number; " +
         std::string(consequence) + ".";
}

// A file that did not open or read: looked for again only now, to tell a
// missing one (or a folder) from one that cannot be read.
std::string UnreadableFileRefusal(std::string_view kind, const std::string& file, const platform::IoError& error,
                                  std::string_view consequence) {
  if (!platform::FileExists(file)) {
    return "The " + std::string(kind) + " " + file + " does not exist; " + std::string(consequence) + ".";
  }
  return "The " + std::string(kind) + " " + file + " cannot be read (" + error.what() + "); " +
         std::string(consequence) + ".";
}

}  // namespace

std::string CopyPath(const Directories& dirs, const std::string& source) {
  return dirs.Tmpdir + "~" + FileNamePart(source);
}

std::string NetworkFileRefusal(const std::string& file, std::string_view consequence, int& actors) {
  actors = 0;
  NetworkRows shape;
  std::vector<int> waiting_empty_lines;
  std::string refusal;
  platform::TextFile in(file);
  try {
    // Opening looks for the file in another letter case too; only a file
    // that does not open is looked for again, to tell a missing one (or a
    // folder) from one that cannot be read.
    in.Reset();
    while (!in.Eof()) {
      const int line_number = in.line_number();
      // A view into what was read: the check keeps nothing of a line.
      std::string_view line;
      in.ReadLineView(line);
      if (IsCommentLine(line)) continue;
      // Empty lines at the end of the file are no rows; inside it they are.
      if (IsEmptyLine(line)) {
        waiting_empty_lines.push_back(line_number);
        continue;
      }
      for (const int empty_line : waiting_empty_lines) shape.Add(empty_line, 0);
      waiting_empty_lines.clear();
      const int values = CountWords(line);
      if (values > kMaxActors || shape.count() >= kMaxActors) {
        return "The network file " + file + " holds more than " + std::to_string(kMaxActors) + " actors (line " +
               std::to_string(line_number) + "); the model programs take at most " + std::to_string(kMaxActors) +
               "; " + std::string(consequence) + ".";
      }
      ForEachWord(line, [&](int position, std::string_view word) {
        if (IsFloatAny(word)) return true;
        refusal = NotANumberRefusal("network file", file, line_number, word, position, consequence);
        return false;
      });
      if (!refusal.empty()) return refusal;
      shape.Add(line_number, values);
    }
  } catch (const platform::IoError& error) {
    return UnreadableFileRefusal("network file", file, error, consequence);
  }
  in.Close();
  if (shape.count() == 0) return "The network file " + file + " holds no values; " + std::string(consequence) + ".";
  refusal = shape.SquareRefusal(file, consequence);
  if (refusal.empty()) actors = shape.count();
  return refusal;
}

std::string ActorFileRefusal(const std::string& file, int attributes, int actors, std::string_view consequence) {
  int lines = 0;
  std::string refusal;
  platform::TextFile in(file);
  try {
    in.Reset();
    while (!in.Eof()) {
      const int line_number = in.line_number();
      std::string_view line;
      in.ReadLineView(line);
      if (!IsActorLine(line)) continue;
      ++lines;
      int values = 0;
      ForEachWord(line, [&](int position, std::string_view word) {
        if (position > attributes) return false;
        values = position;
        if (IsFloatAny(word)) return true;
        refusal = NotANumberRefusal("actor attribute file", file, line_number, word, position, consequence);
        return false;
      });
      if (!refusal.empty()) return refusal;
      if (values < attributes) {
        return "Line " + std::to_string(line_number) + " of the actor attribute file " + file + " holds " +
               std::to_string(values) + " values, but its first line " + std::to_string(attributes) +
               " attributes; " + std::string(consequence) + ".";
      }
    }
  } catch (const platform::IoError& error) {
    return UnreadableFileRefusal("actor attribute file", file, error, consequence);
  }
  in.Close();
  // One line an actor: a file that ends early lacks the values of the last
  // actors, which the model programs would find only when they read it.
  if (actors > 0 && lines < actors) {
    return "The actor attribute file " + file + " has " + std::to_string(lines) + (lines == 1 ? " line" : " lines") +
           " of values for the " + std::to_string(actors) + " actors of the session's networks: one line an actor; " +
           std::string(consequence) + ".";
  }
  return {};
}

int CheckNetworkFile(const std::string& file, std::string_view consequence) {
  int actors = 0;
  const std::string refusal = NetworkFileRefusal(file, consequence, actors);
  if (!refusal.empty()) throw ShellError(refusal);
  return actors;
}

int KeptActorCount(Session& session) {
  const int before = session.SelectedActorCount;
  int kept = 0;
  try {
    kept = SelectActors(session, true).SelectedActorCount;
  } catch (...) {
    session.SelectedActorCount = before;
    throw;
  }
  session.SelectedActorCount = before;
  return kept;
}

void changeInput(Session& session) {
  const DataStepCopy& data = session.step1.Applied;
  RefuseCollidingCopies(data);
  ActorSelection selection = SelectActors(session, true);
  KeptActors kept(session.step3.Applied, std::move(selection.ExcludedActors));
  for (int k = 0; k < data.ActorfileCount(); ++k) {
    const std::string& source = data.Actorfiles[k].FileName;
    WriteActorfile(session, k, source, CopyPath(session.dirs, source), kept, false);
  }
  for (int k = 0; k < data.NetworkCount(); ++k) {
    const std::string& source = data.Networks[k].FileName;
    WriteNetwork(source, CopyPath(session.dirs, source), NetworkTransformation(session, k), kept);
  }
}

void deleteTempfiles(Session& session) {
  const DataStepCopy& data = session.step1.Applied;
  auto remove = [&](const std::string& source) {
    std::error_code ec;
    std::filesystem::remove(platform::ResolveFileName(CopyPath(session.dirs, source)), ec);
  };
  for (const TDatafile& network : data.Networks) remove(network.FileName);
  for (const TActorfile& file : data.Actorfiles) remove(file.FileName);
}

void saveNetworkfile(Session& session, const std::string& source, const std::string& target) {
  ActorSelection selection = SelectActors(session, true);
  const int network = FindNetworkByFileName(session.step1.Applied, FileNamePart(source));
  if (network < 0) throw ShellError(source + " is not a network file of the session.");
  KeptActors kept(session.step3.Applied, std::move(selection.ExcludedActors));
  WriteNetwork(source, target, NetworkTransformation(session, network), kept);
}

void saveActorfile(Session& session, const std::string& source, const std::string& target) {
  // The degrees of a calculated selection come from the network as it
  // stands, without its symmetry transformation.
  ActorSelection selection = SelectActors(session, false);
  const int file = FindActorfileByFileName(session.step1.Applied, FileNamePart(source));
  if (file < 0) throw ShellError(source + " is not an actor attribute file of the session.");
  KeptActors kept(session.step3.Applied, std::move(selection.ExcludedActors));
  WriteActorfile(session, file, source, target, kept, true);
}

}  // namespace malvexa::shell
