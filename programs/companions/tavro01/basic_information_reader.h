// The shared state of the basic information file reader and the routines
// that its section readers use: the open basic information file, the data
// file being read, the codes of the current network file, the counts of
// section @1, and the record, error flag and report files of the run.
// Private to tavro01's reader.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/project/model_specification.h"

namespace malvexa::basic_information {

// The per-actor counts of one observation of the network file, each a list
// of n + 1 (actors 1..n).
enum class ActorCount { kOutPositive, kInPositive, kOutNegative, kInNegative, kMissingInRow, kMissingInColumn };
inline constexpr int kActorCountKinds = 6;

// What one observation of the network file held, counted in the first pass
// (the only reading of the file) and reported in the second. Its per-actor
// counts are in the reader (Reader::ActorCounts).
struct NetworkCounts {
  int32_t structural_zeros = 0;
  int32_t structural_ones = 0;
  int64_t missing = 0;
  // The first pair read after the file had ended (0: none).
  int failed_row = 0;
  int failed_column = 0;
  int last_line = 0;  // the line of the last value read
  int io_result = 0;  // the file's result after the values of the matrix
};

struct Reader {
  Reader(ModelSpecification& spec_in, bool& error_in, TextFile& out, TextFile& log, std::string name)
      : spec(spec_in), error(error_in), OutFile(out), LogFile(log), file_name(std::move(name)) {}

  ModelSpecification& spec;
  bool& error;
  TextFile& OutFile;
  TextFile& LogFile;
  std::string file_name;  // the basic information file, as named by the caller
  TextFile in;            // the basic information file
  TextFile data;          // the data file being read
  std::string data_name;  // the data file name read last

  // Section @1.
  int M = 0;  // waves
  int n = 0;  // actors
  int network_variables = 0;
  int B = 0;  // dependent actor (behaviour) variables
  int F = 0;  // files with constant actor covariates
  int V = 0;  // exogenous changing actor covariates
  int Z = 0;  // constant dyadic covariates
  int Zc = 0;  // exogenous changing dyadic covariates
  int C = 0;  // composition-change code

  // Codes of the current network file.
  std::vector<int32_t> nonzero_codes;
  std::vector<int32_t> missing_codes;
  // The network file of each observation (1..M), as its first pass found it.
  std::vector<NetworkCounts> network_counts;
  // The per-actor counts of every observation in one block, so that a file
  // costs no allocation of its own: observation h's list of a kind starts at
  // ((h * kActorCountKinds) + kind) * (n + 1).
  std::vector<int32_t> actor_counts;
  int32_t* ActorCounts(int h, ActorCount kind) {
    const std::size_t list = static_cast<std::size_t>(h) * kActorCountKinds + static_cast<std::size_t>(kind);
    return actor_counts.data() + list * (static_cast<std::size_t>(n) + 1);
  }
  const int32_t* ActorCounts(int h, ActorCount kind) const { return const_cast<Reader*>(this)->ActorCounts(h, kind); }
  // A network file's row read whole (TextFile::ReadWholeNumberRow).
  std::vector<uint32_t> whole_row;
  // Non-missing values per changing actor variable (0..B+V) and wave (0..M).
  std::vector<std::vector<int32_t>> observed_counts;
};

inline constexpr int onemax = 10;  // codes per code list

// A missing-code line: its leading integer, or -9 when it gives none.
struct MissingCode {
  int64_t value = -9;
  bool given = false;
};

// The valid values of one variable (of a dyadic covariate: off the
// diagonal): their sum, number, smallest and largest.
struct ValidValues {
  double sum = 0;
  int64_t count = 0;
  double minimum = 1e30;
  double maximum = -1e30;
  void Add(double x) {
    sum += x;
    ++count;
    if (x < minimum) minimum = x;
    if (x > maximum) maximum = x;
  }
};

// Finds the next "@" tag; false (error flag set) at the end of the file.
bool NextBasicSection(Reader& reader, int& number);
// Finds the next tag and checks it is the section expected; false (error flag
// set, and for a wrong tag after the fatal stop) otherwise. description names
// the section in the message, e.g. "dependent actor variables".
bool FindSection(Reader& reader, int expected, const std::string& description);
// Reads one code list line of the basic information file and reports it;
// false when it holds too many codes (after the fatal stop).
bool ReadCodeList(Reader& reader, std::vector<int32_t>& codes, const char* kind);
bool IsCodeCharacter(char c);
bool IsNonzeroCode(const Reader& reader, int32_t value);
bool IsMissingCode(const Reader& reader, int32_t value);
// Opens the data file whose name was read last; false after the fatal stop.
bool OpenDataFile(Reader& reader);
// The log's line for a data file that is read (or was, in an earlier pass).
void NoteDataFileRead(Reader& reader);

// "st", "nd", "rd" or "th".
const char* OrdinalSuffix(int number);

// The leading integer of a line: optional blanks, an optional sign, digits.
// False when the line gives none; too_large when it does not fit 32 bits.
bool LeadingInteger(std::string_view line, int64_t& value, bool& too_large);
// A value that cannot be read: the failure that the text file itself reports
// for a number it cannot read, so one handler reports both.
[[noreturn]] void CannotRead(const TextFile& file, int line, const std::string& what);

// Lines of the basic information file; names lose their trailing blanks.
std::string TrimTrailingBlanks(std::string text);
std::string ReadWholeLine(Reader& reader);
// The same into text, whose storage is kept (the data file names).
void ReadWholeLineInto(Reader& reader, std::string& text);
// The missing code of a line already read (line_number: where it stood).
MissingCode MissingCodeOf(const Reader& reader, std::string_view line, int line_number);
MissingCode ReadMissingCodeLine(Reader& reader);
// The first 12 characters of the line; an empty name becomes prefix + number.
std::string ReadNameLine(Reader& reader, const std::string& prefix, int number);
// "No code for missing data is specified; ..." or "Value ... is the code ...".
void ReportMissingCode(Reader& reader, const MissingCode& code);

// Values of the data file being read. At the end of the file the value is 0
// and the result false.
bool ReadDataInt(Reader& reader, int32_t& value);
bool ReadDataReal(Reader& reader, double& value);
// A value that must stand on the current line, the line giving
// values_per_line values: a line that ends before it stops the reading with
// the file and the line named; false at the end of the file.
bool ReadDataRealOnLine(Reader& reader, double& value, int values_per_line);

// The lines of a matrix file of n actors (a network or a dyadic covariate),
// followed while its values are read. Line ends carry no meaning in such a
// file, but one in which at least half the lines hold n values is laid out a
// row to a line: there a line of another length has moved every later value
// to another pair. Values after the n x n-th belong to no pair of n actors.
class MatrixLines {
 public:
  explicit MatrixLines(int n) : n_(n) {}
  // One value, standing on the given line.
  void Add(int line);
  // count values standing on the given line, as count calls of Add.
  void AddRow(int line, int count);
  // After the last value: the line read last is complete.
  void Close();
  int64_t values() const { return values_; }
  bool rows_on_lines() const { return 2 * full_lines_ >= lines_ && full_lines_ > 0; }
  // The first line whose values of the matrix are not n (0: none), and the
  // number of values it holds.
  int odd_line() const { return odd_line_; }
  int odd_count() const { return odd_count_; }
  // The first line with more than n values (0: none), and its count.
  int long_line() const { return long_line_; }
  int long_count() const { return long_count_; }
  // The line of the first value after the n x n-th (0: none).
  int excess_line() const { return excess_line_; }

 private:
  int n_;
  int64_t values_ = 0;
  int line_ = 0;
  int count_ = 0;         // values on the current line
  int matrix_count_ = 0;  // of them, values of the matrix
  int lines_ = 0;       // lines with values
  int full_lines_ = 0;  // of them, lines of n values
  int odd_line_ = 0;
  int odd_count_ = 0;
  int long_line_ = 0;
  int long_count_ = 0;
  int excess_line_ = 0;
};
// A value of a matrix file, its line noted; as ReadDataInt and ReadDataReal.
bool ReadMatrixInt(Reader& reader, MatrixLines& lines, int32_t& value);
bool ReadMatrixReal(Reader& reader, MatrixLines& lines, double& value);
// After the values of the matrix were read (all of them, or up to an early
// end): notes the numbers that follow them (words are passed over), and
// refuses, after the fatal stop naming the file and line, a file whose
// values cannot be read as a matrix of n actors: its rows, a line each, not
// all of n values, or more values than the matrix without that layout.
// Numbers after n full rows are not read, and a warning says so.
bool MatrixFitsActors(Reader& reader, MatrixLines& lines);
// After the values of one actor's line (per_line of them): numbers after
// them on the line are not read; the first such line of the file is named in
// a warning. warned is kept per file.
void NoteRestOfLine(Reader& reader, int per_line, bool& warned);
// After the last actor's line: lines with numbers for further actors are not
// read, and a warning says so.
void NoteLinesAfterActors(Reader& reader);
// A warning about the data: into the report, and kept for standard error.
void Warn(Reader& reader, const std::string& message);
// A value that must stand on the current line, as ReadDataRealOnLine.
bool ReadDataIntOnLine(Reader& reader, int32_t& value, int values_per_line);

std::string UpperCase(std::string text);
// The plural or singular ending of a report line, by the count.
inline const char* Plural(int64_t count, const char* many, const char* one) {
  return count != 1 ? many : one;
}
// 0 when there is nothing to divide by.
inline double Percentage(int64_t part, int64_t whole) {
  return whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}
// The whole number right-aligned in width places (as IntText), appended
// without a text of its own.
void AppendInt(std::string& text, int64_t value, int width = 0);
// The buffer that report lines are put together in: it keeps its room from
// line to line, so that a line of the report costs no allocation.
std::string& LineBuffer();
// The pieces (strings, string views or C strings; never the buffer itself)
// as one line of the file (WriteLine), or as text the line goes on after
// (WriteText).
template <typename... Pieces>
std::string& JoinPieces(const Pieces&... pieces) {
  std::string& text = LineBuffer();
  text.clear();
  (text.append(pieces), ...);
  return text;
}
template <typename... Pieces>
void WriteLine(TextFile& file, const Pieces&... pieces) {
  file.WriteLn(JoinPieces(pieces...));
}
template <typename... Pieces>
void WriteText(TextFile& file, const Pieces&... pieces) {
  file.Write(JoinPieces(pieces...));
}

// Ends the reading: the message into both report files, the data released,
// the error flag set.
void Stop(Reader& reader, const std::string& message);
// Stop for what the basic information file holds, naming it and the line
// (0: no line); InDataFile for what the data file read last holds.
void StopInBasicInformation(Reader& reader, int line, const std::string& message);
void StopInDataFile(Reader& reader, const std::string& message);
// The line of the basic information file read last, whole (a tag or a code
// list, read a line at a time).
int LineReadLast(const Reader& reader);

// Section readers.
void readonefile(Reader& reader, int h, int pass);
void ReadBehaviorVariables(Reader& reader);
void ReadConstantCovariates(Reader& reader);
void ReadChangingCovariates(Reader& reader);
void ReadConstantDyadicCovariates(Reader& reader);
void ReadChangingDyadicCovariates(Reader& reader);
void ReadCompositionChange(Reader& reader);

}  // namespace malvexa::basic_information
