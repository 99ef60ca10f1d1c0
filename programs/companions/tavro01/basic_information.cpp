/*
 * Reads the basic information file section by section, loads the data files it names into the
 * shared data arrays and the model specification, and then prepares and reports the data.
 * ReadBasicInformationFile drives the work: the counts of section @1 size the arrays and decide
 * which later sections are read, in fixed order. One Reader carries the open files, counts and
 * error flag through the steps. A refused specification sets that flag and each caller returns,
 * whereas an unreadable number is thrown and caught at the top. Warnings outlive the reading in a
 * list of their own.
 */
#include "programs/companions/tavro01/basic_information.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/project/network_data_description.h"
#include "lib/project/project_attach.h"
#include "lib/project/project_files.h"
#include "lib/project/report_files.h"
#include "platform/format.h"
#include "programs/companions/tavro01/basic_information_reader.h"

namespace malvexa {

namespace basic_information {

namespace {

using platform::FixedText;
using platform::IntText;

// Skips blanks and line ends; true when a value follows.
bool ValueFollows(TextFile& file) { return file.SkipToValue(); }

}  // namespace

// There is one string per thread, kept so that its memory can be reused. It isn't cleared here,
// and everyone who asks for it on the same thread gets the same string, so text in it must be
// written out before the next use.
std::string& LineBuffer() {
  thread_local std::string line;
  return line;
}

// The number is padded with blanks on the left and never cut: 42 in width 5 gets three blanks, and
// 123456 in width 5 is written in full. The 24 places hold any 64-bit integer with its sign, so
// the conversion can't run out of room.
void AppendInt(std::string& text, int64_t value, int width) {
  char digits[24];
  const auto written = std::to_chars(digits, digits + sizeof digits, value);
  const auto length = static_cast<int>(written.ptr - digits);
  if (length < width) text.append(static_cast<std::size_t>(width - length), ' ');
  text.append(digits, static_cast<std::size_t>(length));
}

// There are three outcomes: false when no digit follows the blanks and sign, true with too_large
// set, or true with value stored. Value is untouched in the first two. Text after the digits is
// ignored, so "-9 [missing]" gives -9 and "3.7" gives 3.
bool LeadingInteger(std::string_view line, int64_t& value, bool& too_large) {
  too_large = false;
  std::size_t k = 0;
  while (k < line.size() && (line[k] == ' ' || line[k] == '\t')) ++k;
  bool negative = false;
  if (k < line.size() && (line[k] == '-' || line[k] == '+')) {
    negative = line[k] == '-';
    ++k;
  }
  const std::size_t first_digit = k;
  while (k < line.size() && std::isdigit(static_cast<unsigned char>(line[k]))) ++k;
  if (k == first_digit) return false;
  int64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(line.data() + first_digit, line.data() + k, magnitude);
  // The limit is applied to the digits without their sign, so the accepted range is symmetric:
  // -2147483647 passes and -2147483648 is too large. Digits beyond 64 bits are caught by the
  // conversion's own error.
  if (ec != std::errc() || magnitude > int64_t{INT32_MAX}) {
    too_large = true;
    return true;
  }
  value = negative ? -magnitude : magnitude;
  return true;
}

// Callers rely on this not returning and go on as if the value were valid. The exception is caught
// in ReadBasicInformationFile, which turns it into an ordinary stop with the file and line.
[[noreturn]] void CannotRead(const TextFile& file, int line, const std::string& what) {
  throw platform::IoError(platform::kIoInvalidNumber, file.name(), line,
                          "I/O error " + IntToText(platform::kIoInvalidNumber) + " (invalid numeric format) in file " +
                              file.name() + ", line " + IntToText(line) + ": " + what);
}

// The cases are written out because the last digit doesn't decide alone: 11, 12 and 13 reach the
// default and get "th", while 21, 22 and 23 don't.
const char* OrdinalSuffix(int number) {
  switch (number) {
    case 1: case 21: case 31: return "st";
    case 2: case 22: case 32: return "nd";
    case 3: case 23: case 33: return "rd";
    default: return "th";
  }
}

// The text is taken by value, so the caller's name keeps its own spelling. Letters outside a to z
// stay as they are.
std::string UpperCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Callers have to test the flag or return themselves. ReadGeneralInformation uses this to report
// several faults of section @1 before it gives up.
void Stop(Reader& reader, const std::string& message) {
  ErrorStop(reader.spec, message, reader.OutFile, reader.LogFile);
  reader.error = true;
}

void StopInBasicInformation(Reader& reader, int line, const std::string& message) {
  Stop(reader, ErrorInFile(reader.file_name, line, message));
}

void StopInDataFile(Reader& reader, const std::string& message) {
  Stop(reader, ErrorInFile(reader.data_name, 0, message));
}

int LineReadLast(const Reader& reader) { return std::max(1, reader.in.line_number() - 1); }

// For a data file that is missing or cannot be opened.
void FileStop(Reader& reader, const std::string& message) {
  FileErrorStop(reader.spec, message, reader.OutFile, reader.LogFile);
  reader.error = true;
}

// Tags inside square brackets are ignored: in "[see @3] @4" the scan enters the comment at the
// bracket, leaves it at the closing one and returns 4. The rest of the tag's line is dropped, so
// the next read starts on the line below it.
bool NextBasicSection(Reader& reader, int& number) {
  number = 0;
  TextFile& in = reader.in;
  // Read a line at a time: a tag ends its line, and a comment may run over
  // several lines (one left open to the end of the file hides every later
  // tag).
  bool in_comment = false;
  std::string_view line;
  while (!in.Eof()) {
    in.ReadLineView(line);
    std::size_t k = 0;
    while (true) {
      // What is searched for depends on the state: inside a comment just the closing bracket
      // counts, outside it the next bracket or tag. The state survives the end of the line, the
      // position doesn't.
      k = in_comment ? line.find(']', k) : line.find_first_of("[@", k);
      if (k == std::string_view::npos) break;
      if (in_comment) {
        in_comment = false;
      } else if (line[k] == '[') {
        in_comment = true;
      } else {
        // The section number is the one character after the tag.
        const char digit = k + 1 < line.size() ? line[k + 1] : '\n';
        // A tag followed by anything but a digit gives 0, which matches no expected section and is
        // refused by the caller with that number in the message. Just one character is read, so
        // "@12" counts as section 1.
        number = (digit >= '0' && digit <= '9') ? digit - '0' : 0;
        return true;
      }
      ++k;
    }
  }
  reader.OutFile.WriteLn("A TAVRO 2 section cannot be read from basic information file.");
  reader.LogFile.WriteLn("Basic information file does not have TAVRO 2 format.");
  // The flag is set directly, since the end of the file has no line to name. Callers need only
  // return.
  reader.error = true;
  return false;
}

// The next tag must be the expected one; the search doesn't go on past another. Sections therefore
// have to stand in the order in which they are read, and a section left out shows up as the number
// of the one after it.
bool FindSection(Reader& reader, int expected, const std::string& description) {
  int number = 0;
  if (!NextBasicSection(reader, number)) return false;
  if (number == expected) return true;
  reader.OutFile.WriteLn("Unexpected section encountered: @" + IntToText(number) + " instead of @" +
                         IntToText(expected) + " (" + description + ").");
  StopInBasicInformation(reader, LineReadLast(reader), "Unexpected section.");
  return false;
}

// A minus sign counts anywhere in a run, so "3-5" is one token. It isn't a whole number as it
// stands and is dropped when it is converted.
bool IsCodeCharacter(char c) { return c == '-' || (c >= '0' && c <= '9'); }

// The line is split into runs of digits and minus signs, and each run that is a complete 32-bit
// integer is kept. From "1 2 [not 9] -3" the list becomes 1, 2, -3. The list is emptied first, so
// a line without codes gives an empty list and still returns true.
bool ReadCodeList(Reader& reader, std::vector<int32_t>& codes, const char* kind) {
  codes.clear();
  // The line is used before the file is read on.
  std::string_view line;
  reader.in.ReadLineView(line);
  WriteLine(reader.LogFile, "For codes of kind ", kind, ", code string was read as <<", line, ">> .");
  bool too_long = false;
  const auto take = [&](std::string_view token) {
    // Room is tested before the token is converted, so with onemax codes in the list any further
    // token, even one that is no number, makes the line too long.
    if (codes.size() >= static_cast<std::size_t>(onemax)) {
      too_long = true;
      return;
    }
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    // The conversion must end exactly at the end of the token. Without that test, "3-5" would be
    // stored as 3.
    if (ec == std::errc() && end == token.data() + token.size()) codes.push_back(value);
  };
  const std::string_view text = line;
  std::size_t k = 0;
  while (k < text.size()) {
    if (text[k] == '[') {
      // A comment explains the codes; numbers in it are not codes.
      const std::size_t close = text.find(']', k);
      // A bracket that isn't closed on this line turns the rest of the line into a comment. Unlike
      // in NextBasicSection, the comment doesn't run on to later lines.
      k = close == std::string_view::npos ? text.size() : close + 1;
    } else if (IsCodeCharacter(text[k])) {
      const std::size_t start = k;
      while (k < text.size() && IsCodeCharacter(text[k])) ++k;
      take(text.substr(start, k - start));
    } else {
      // The last character is a token of its own even outside a run; it is
      // never a number, but it counts against a full list.
      if (k + 1 == text.size()) take(text.substr(k, 1));
      ++k;
    }
  }
  if (too_long) {
    WriteLine(reader.OutFile, "Too many codes of kind ", kind, " in this file (maximum is onemax = ", IntToText(onemax),
              ").");
    StopInBasicInformation(reader, LineReadLast(reader), "Too many codes in .IN file.");
    return false;
  }
  std::string& report = JoinPieces(kind, codes.size() == 1 ? " code is " : " codes are ");
  if (codes.empty()) {
    report += ".... (none)";
  } else {
    for (std::size_t c = 0; c < codes.size(); ++c) {
      if (c > 0) report += ",";
      AppendInt(report, codes[c]);
    }
  }
  // The text is written without a line end, so whatever is written to the report next continues on
  // the same line.
  reader.OutFile.Write(report);
  return true;
}

bool IsNonzeroCode(const Reader& reader, int32_t value) {
  for (int32_t code : reader.nonzero_codes) {
    if (code == value) return true;
  }
  return false;
}

bool IsMissingCode(const Reader& reader, int32_t value) {
  for (int32_t code : reader.missing_codes) {
    if (code == value) return true;
  }
  return false;
}

void NoteDataFileRead(Reader& reader) { WriteLine(reader.LogFile, "Reading data file ", reader.data_name, " "); }

// Opens the file named in reader.data_name, which must have been set first. On false the reason is
// in the report, reader.error is set and nothing may be read from reader.data.
bool OpenDataFile(Reader& reader) {
  const std::string& name = reader.data_name;
  if (!name.empty()) {
    // The opening tells whether the file is there and readable; only a file
    // that cannot be opened is looked for again, to say which it is.
    reader.data.Assign(name);
    // With the checks off, a failing Reset leaves a result code to be asked for instead of raising
    // an error. The code is fetched before the checks go back on, and they must be on again before
    // values are read.
    reader.data.SetIoChecks(false);
    reader.data.Reset();
    const int result = reader.data.IoResult();
    reader.data.SetIoChecks(true);
    if (result == platform::kIoOk) {
      NoteDataFileRead(reader);
      return true;
    }
    if (platform::FileExists(name)) {
      reader.OutFile.WriteLn("IOResult = " + IntToText(result));
      reader.OutFile.WriteLn("Data file " + name + " cannot be opened.");
      FileStop(reader, "File " + name + " cannot be opened.");
      return false;
    }
  }
  if (name.empty()) {
    reader.OutFile.WriteLn("There is no data file name in the basic information file.");
  } else {
    reader.OutFile.WriteLn("There is no file in the current directory with name " + name + ".");
  }
  // An empty name has no file behind it, so the general stop is used; the file stop is kept for a
  // name that could be looked up.
  if (name.empty()) {
    Stop(reader, "Data file " + name + " is not found.");
  } else {
    FileStop(reader, "Data file " + name + " is not found.");
  }
  return false;
}

// The carriage return is removed too, so a file with Windows line ends gives the same names as one
// without.
std::string TrimTrailingBlanks(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.pop_back();
  return text;
}

// Blanks after a file name would make it a name that no file has.
void ReadWholeLineInto(Reader& reader, std::string& text) {
  // The view is shortened first and copied once at the end. The copy is needed because text has to
  // outlast the next read of the same file.
  std::string_view line;
  reader.in.ReadLineView(line);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
  text.assign(line);
}

std::string ReadWholeLine(Reader& reader) {
  std::string text;
  ReadWholeLineInto(reader, text);
  return text;
}

// A line without a number isn't an error: the default code comes back with given unset, and
// ReportMissingCode then tells that -9 is used. A number beyond 32 bits is refused with the line
// the caller noted before reading.
MissingCode MissingCodeOf(const Reader& reader, std::string_view line, int line_number) {
  MissingCode code;
  int64_t value = 0;
  bool too_large = false;
  if (!LeadingInteger(line, value, too_large)) return code;
  if (too_large) CannotRead(reader.in, line_number, "the code for missing data is too large");
  code.value = value;
  code.given = true;
  return code;
}

MissingCode ReadMissingCodeLine(Reader& reader) {
  const int line_number = reader.in.line_number();
  std::string_view line;
  reader.in.ReadLineView(line);
  return MissingCodeOf(reader, line, line_number);
}

// At most kVariableNameLength characters are taken, and SkipLine drops whatever is left of the
// line, so the next read starts on a new line. An empty name becomes prefix plus number, such as
// "attribute-3", cut to the same length.
std::string ReadNameLine(Reader& reader, const std::string& prefix, int number) {
  std::string name = TrimTrailingBlanks(reader.in.ReadString(kVariableNameLength));
  reader.in.SkipLine();
  if (name.empty()) name = (prefix + IntToText(number)).substr(0, kVariableNameLength);
  return name;
}

void ReportMissingCode(Reader& reader, const MissingCode& code) {
  if (!code.given) {
    reader.OutFile.WriteLn("No code for missing data is specified; TAVRO will treat scores of -9 as missing data.");
  } else {
    WriteLine(reader.OutFile, "Value ", IntToText(code.value), " is the code for missing data.");
  }
}

// The search for the value crosses line ends, so this suits the first value of a line or
// free-format data. At the end of the file it returns false with value 0, and the caller has to
// test the result before trusting that 0.
bool ReadDataInt(Reader& reader, int32_t& value) {
  value = 0;
  if (!ValueFollows(reader.data)) return false;
  value = reader.data.ReadInt();
  return true;
}

bool ReadDataReal(Reader& reader, double& value) {
  value = 0;
  if (!ValueFollows(reader.data)) return false;
  value = reader.data.ReadReal();
  return true;
}

namespace {

// Moves past blanks and tabs; the character after them (as PeekChar).
int SkipBlanks(TextFile& file) {
  // Characters are looked at before they are taken, so the line end stays unread and callers can
  // tell where the line stops.
  int next = file.PeekChar();
  while (next == ' ' || next == '\t') {
    file.ReadChar();
    next = file.PeekChar();
  }
  return next;
}

// True when a value follows on the current line; false at the end of the
// file. A line that ends before it stops the reading.
bool ValueOnLine(TextFile& file, int values_per_line) {
  const int next = SkipBlanks(file);
  if (next == '\n') {
    // A line short of its values would take the rest from the next line and
    // shift every later value to another actor or variable.
    const int line = file.line_number();
    // The line number was noted before this call, which moves on to later lines. If nothing but
    // blank lines is left the file has simply ended and false is returned. Otherwise the line is
    // short: with 3 values expected, "1 2" followed by "3 4 5" stops at the line with two.
    if (!ValueFollows(file)) return false;
    CannotRead(file, line,
               "the line holds fewer values than expected (" + IntToText(values_per_line) + " on every line)");
  }
  return next != -1;
}

}  // namespace

// Meant for the second and later values of a line. The first one goes through ReadDataReal, which
// may pass over line ends to reach it.
bool ReadDataRealOnLine(Reader& reader, double& value, int values_per_line) {
  value = 0;
  if (!ValueOnLine(reader.data, values_per_line)) return false;
  value = reader.data.ReadReal();
  return true;
}

bool ReadDataIntOnLine(Reader& reader, int32_t& value, int values_per_line) {
  value = 0;
  if (!ValueOnLine(reader.data, values_per_line)) return false;
  value = reader.data.ReadInt();
  return true;
}

namespace {

// The list belongs to the program and not to a Reader, so it can still be asked for after the
// reading has ended, successfully or not.
std::vector<std::string> data_warnings;

// A word of a data file that is a number (a bracketed remark is none).
bool IsNumber(const std::string& word) {
  // This is a loose test of characters, not of form: "1.5e3" and "-9" are numbers, "n/a" isn't,
  // and neither is a lone "-", because at least one digit is needed. It decides what is counted
  // and warned about, and no value is taken from it.
  bool digit = false;
  for (char c : word) {
    if (std::isdigit(static_cast<unsigned char>(c))) {
      digit = true;
    } else if (c != '-' && c != '+' && c != '.' && c != 'e' && c != 'E') {
      return false;
    }
  }
  return digit;
}

// The next word of the current line, up to the blank or line end after it.
std::string ReadWord(TextFile& file) {
  // The word ends in front of the blank or line end. Callers must stand on a non-blank character,
  // as otherwise the word is empty and their loops wouldn't advance.
  std::string word;
  while (true) {
    const int c = file.PeekChar();
    if (c == -1 || c == ' ' || c == '\t' || c == '\n') return word;
    word += file.ReadChar();
  }
}

}  // namespace

// A warning leaves reader.error alone, so reading goes on. It goes both to the report and to the
// list returned by DataWarnings.
void Warn(Reader& reader, const std::string& message) {
  reader.OutFile.WriteLn("Warning: " + message);
  data_warnings.push_back(message);
}

// Called once per value, in file order, with the line the value stands on; a change of line closes
// the count of the one before. The first n x n values count as the matrix. With n = 3 the tenth
// value is the first in excess, and its line is remembered.
void MatrixLines::Add(int line) {
  if (line != line_) {
    Close();
    line_ = line;
  }
  if (values_ < int64_t{n_} * n_) {
    ++matrix_count_;
  } else if (excess_line_ == 0) {
    excess_line_ = line;
  }
  ++count_;
  ++values_;
}

// Has the effect of calling Add count times for one line. With n = 3 and 8 values counted, a line
// of 3 has room for 1: one goes to the matrix, and the line is noted as the first with excess
// values.
void MatrixLines::AddRow(int line, int count) {
  if (count <= 0) return;
  if (line != line_) {
    Close();
    line_ = line;
  }
  // Once values lie beyond the matrix the difference is negative, and the lower bound of 0 keeps
  // matrix_count_ from shrinking.
  const int64_t room = std::max<int64_t>(int64_t{n_} * n_ - values_, 0);
  const int inside = static_cast<int>(std::min<int64_t>(room, count));
  matrix_count_ += inside;
  if (inside < count && excess_line_ == 0) excess_line_ = line;
  count_ += count;
  values_ += count;
}

// Sums up the current line and starts a new count. Add and AddRow call it when the line changes,
// so the last line needs one call from outside. With nothing counted it returns at once, which
// makes the call before the first line and a repeated call harmless.
void MatrixLines::Close() {
  if (count_ == 0) return;
  ++lines_;
  if (count_ == n_) ++full_lines_;
  // Values after the matrix on its last line move no value of it.
  if (matrix_count_ > 0 && matrix_count_ != n_ && odd_line_ == 0) {
    // The first such line is kept, as it is where the values begin to shift. The total on the line
    // is stored rather than its matrix part, so that a message gives the number a user can count
    // there.
    odd_line_ = line_;
    odd_count_ = count_;
  }
  // Kept apart from the odd line: a line can be too long without being odd when its surplus lies
  // beyond the matrix.
  if (count_ > n_ && long_line_ == 0) {
    long_line_ = line_;
    long_count_ = count_;
  }
  count_ = 0;
  matrix_count_ = 0;
}

bool ReadMatrixInt(Reader& reader, MatrixLines& lines, int32_t& value) {
  value = 0;
  if (!ValueFollows(reader.data)) return false;
  // The line is asked for after ValueFollows has moved to the value and before the value is read,
  // so each value is counted on the line where it really stands.
  lines.Add(reader.data.line_number());
  value = reader.data.ReadInt();
  return true;
}

bool ReadMatrixReal(Reader& reader, MatrixLines& lines, double& value) {
  value = 0;
  if (!ValueFollows(reader.data)) return false;
  lines.Add(reader.data.line_number());
  value = reader.data.ReadReal();
  return true;
}

// To be called after the matrix values were read through the same MatrixLines. It reads the file
// to its end to count what is left, then judges the shape. False means a stop was reported; a file
// with surplus full rows passes with a warning.
bool MatrixFitsActors(Reader& reader, MatrixLines& lines) {
  TextFile& file = reader.data;
  const int n = reader.n;
  const std::string& name = reader.data_name;
  while (ValueFollows(file)) {
    const int line = file.line_number();
    if (IsNumber(ReadWord(file))) lines.Add(line);
  }
  // The last line has no successor to close it, and without this call it would be left out of the
  // tests below.
  lines.Close();
  const int64_t expected = int64_t{n} * n;
  // Put together only for a file that does not fit.
  const auto does_not_fit = [&] { return "File " + name + " does not fit " + IntToText(n) + " actors: "; };
  // This comes before the total is tested, because a line of the wrong length shifts all values
  // after it even if the total happens to be right: with n = 3, lines of 3, 2 and 4 values add up
  // to 9.
  if (lines.rows_on_lines() && lines.odd_line() != 0) {
    reader.OutFile.WriteLn("Most lines of file " + name + " hold the " + IntToText(n) +
                           " values of one row, but line " + IntToText(lines.odd_line()) + " holds " +
                           IntToText(lines.odd_count()) + ".");
    reader.OutFile.WriteLn("Every row must hold one value for each of the " + IntToText(n) + " actors.");
    Stop(reader, does_not_fit() + "line " + IntToText(lines.odd_line()) + " holds " + IntToText(lines.odd_count()) +
                     " values.");
    return false;
  }
  // From here on just a surplus is judged.
  if (lines.values() <= expected) return true;
  if (lines.rows_on_lines()) {
    // n full rows, then more: the matrix is read as declared.
    Warn(reader, "file " + name + " holds more than the " + IntToText(n) + " rows of " + IntToText(n) +
                     " actors; its values from line " + IntToText(lines.excess_line()) + " on are not read.");
    return true;
  }
  reader.OutFile.WriteLn("File " + name + " holds " + IntToText(lines.values()) + " values, more than the " +
                         IntToText(n) + " x " + IntToText(n) + " = " + IntToText(expected) + " of " + IntToText(n) +
                         " actors.");
  // A matrix of 4 actors read with n = 3 has 16 values against 9 expected, and its first line
  // already holds 4. Naming that line says more than the place where the surplus starts, which is
  // used when no line is too long.
  if (lines.long_line() != 0) {
    reader.OutFile.WriteLn("Line " + IntToText(lines.long_line()) + " of file " + name + " holds " +
                           IntToText(lines.long_count()) + " values instead of " + IntToText(n) +
                           ", one for each actor.");
    Stop(reader, does_not_fit() + "line " + IntToText(lines.long_line()) + " holds " + IntToText(lines.long_count()) +
                     " values.");
  } else {
    reader.OutFile.WriteLn("The first value too many stands on line " + IntToText(lines.excess_line()) + ".");
    Stop(reader, does_not_fit() + "values are left over from line " + IntToText(lines.excess_line()) + " on.");
  }
  return false;
}

// Expects the file right after the per_line values and leaves it in front of the line end, so the
// caller still has to skip the line. With per_line 3 and "4 x 5" left over, the count becomes 5
// and the word x is ignored.
void NoteRestOfLine(Reader& reader, int per_line, bool& warned) {
  TextFile& file = reader.data;
  const int line = file.line_number();
  int count = per_line;
  bool numbers = false;
  int next = SkipBlanks(file);
  while (next != -1 && next != '\n') {
    // Words after the values (a remark) are passed over without a word.
    if (IsNumber(ReadWord(file))) {
      numbers = true;
      ++count;
    }
    next = SkipBlanks(file);
  }
  // The line is read to its end even when a warning was given earlier; only the message is held
  // back.
  if (!numbers || warned) return;
  warned = true;
  Warn(reader, "line " + IntToText(line) + " of file " + reader.data_name + " holds " + IntToText(count) +
                   " values; the first " + IntToText(per_line) + " of each line are read, the rest is not.");
}

// Called when the lines of all actors are read. It stops at the first number, which is enough for
// one warning; closing remarks without numbers are passed over in silence.
void NoteLinesAfterActors(Reader& reader) {
  TextFile& file = reader.data;
  while (ValueFollows(file)) {
    const int line = file.line_number();
    if (IsNumber(ReadWord(file))) {
      Warn(reader, "file " + reader.data_name + " holds more lines than the " + IntToText(reader.n) +
                       " actors; its values from line " + IntToText(line) + " on are not read.");
      return;
    }
  }
}

namespace {

// Section @1 and its checks; false when the reading ends.
bool ReadGeneralInformation(Reader& reader) {
  ModelSpecification& spec = reader.spec;
  TextFile& OutFile = reader.OutFile;
  TextFile& LogFile = reader.LogFile;

  int number = 0;
  if (!NextBasicSection(reader, number)) {
    OutFile.WriteLn("This file does not have TAVRO 2 format.");
    reader.in.Close();
    return false;
  }
  if (number != 1) {
    OutFile.WriteLn("Unexpected section encountered: @" + IntToText(number) + " instead of @1 (general information).");
    StopInBasicInformation(reader, LineReadLast(reader), "Unexpected section.");
    return false;
  }

  // The nine counts are tested once, after all of them were read.
  reader.in.SetIoChecks(false);
  int32_t values[9];
  int lines[9];  // the line of each count, to name the one refused
  for (int k = 0; k < 9; ++k) {
    // The line is noted before the read, since SkipLine moves on. Each count stands at the start
    // of a line of its own, and text behind it is dropped.
    lines[k] = reader.in.line_number();
    values[k] = reader.in.ReadInt();
    reader.in.SkipLine();
  }
  std::string detail;
  const int io_result = reader.in.IoResult(&detail);
  reader.in.SetIoChecks(true);
  if (io_result != platform::kIoOk) {
    OutFile.WriteLn("IOResult = " + IntToText(io_result));
    OutFile.WriteLn("Error in reading basic model codes (section @1 of " + reader.file_name + " file).");
    // The detail names the line and what was found there.
    StopInBasicInformation(reader, 0,
                           detail.empty() ? "Misspecification of basic model codes"
                                          : "Misspecification of basic model codes. " + detail +
                                                (detail.back() == '.' ? "" : "."));
    return false;
  }
  // The nine counts are known by position alone, so their order in the file is fixed. They are
  // taken over after the result was tested, because a failed read leaves no dependable values.
  reader.M = values[0];
  reader.n = values[1];
  reader.network_variables = values[2];
  reader.B = values[3];
  reader.F = values[4];
  reader.V = values[5];
  reader.Z = values[6];
  reader.Zc = values[7];
  reader.C = values[8];
  const int M = reader.M;
  const int n = reader.n;
  const int B = reader.B;
  const int V = reader.V;
  const int Z = reader.Z;
  const int Zc = reader.Zc;
  const int C = reader.C;
  // F isn't passed on as a number of covariates: it counts files, each of which may hold several.
  // ReadConstantCovariates sets that number when the files are read.
  spec.NumberOfWaves = M;
  spec.NumberOfActors = n;
  spec.NetworkVariables = reader.network_variables;
  spec.BehaviorVariables = B;
  spec.ConstantDyadicCovariates = Z;
  spec.ChangingDyadicCovariates = Zc;
  spec.CompositionChangeCode = C;

  const auto write_counts = [&](TextFile& file) {
    WriteLine(file, IntToText(M), " observation", Plural(M, "s,", ","));
    WriteLine(file, IntToText(n), " actors,");
    WriteLine(file, IntToText(reader.network_variables), " dependent network variable",
              Plural(reader.network_variables, "s,", ","));
    WriteLine(file, IntToText(B), " dependent actor variable", Plural(B, "s,", ","));
    WriteLine(file, IntToText(reader.F), " file", Plural(reader.F, "s ", " "), "with constant actor covariates,");
    WriteLine(file, IntToText(V), " exogenous changing actor covariate", Plural(V, "s,", ","));
    WriteLine(file, IntToText(Z), " constant dyadic covariate", Plural(Z, "s,", ","));
    WriteLine(file, IntToText(Zc), " exogenous changing dyadic covariate", Plural(Zc, "s,", ","));
  };
  write_counts(LogFile);
  write_counts(OutFile);

  if (M == 1) spec.Continuous = true;

  // The composition change code isn't tested here; a negative one falls under C < 1 below and
  // means no such file.
  if (M < 0 || reader.network_variables < 0 || B < 0 || reader.F < 0 || V < 0 || Z < 0 || Zc < 0) {
    OutFile.WriteLn("One of these numbers is negative, this is not allowed.");
    // Finds the first negative count to name its line. With 3, 50, 1, -2 the index ends at 3, the
    // fourth count. One of the first eight is known to be negative, so the search ends on it.
    int negative = 0;
    while (negative < 8 && values[negative] >= 0) ++negative;
    StopInBasicInformation(reader, lines[negative], "Misspecification of basic model codes");
    return false;
  }

  if (C < 1) {
    spec.CompositionChange = false;
    LogFile.WriteLn("no file with times of composition change.");
    OutFile.WriteLn("no file with times of composition change.");
  } else {
    spec.CompositionChange = true;
    spec.Cconditional = false;
    for (TextFile* file : {&LogFile, &OutFile}) {
      if (C == 1) {
        file->WriteLn("1 file with times of composition change.");
      } else {
        file->WriteLn("1 file with times of composition change:");
        file->WriteLn("  undocumented option " + IntToText(C) + ".");
      }
    }
    if (C >= 2) {
      const std::string stars(72, '*');
      OutFile.WriteLn();
      OutFile.WriteLn(stars);
      OutFile.WriteLn("  Attention !!");
      OutFile.WriteLn("  The undocumented option " + IntToText(C) + " for compostion change was chosen.");
      OutFile.WriteLn("  In this specification, the values of the joiners before joining");
      if (C == 2) {
        OutFile.WriteLn("  are replaced by the value 0 (no relation), and the values of the");
        OutFile.WriteLn("  leavers after leaving are treated as regular missing data.");
      } else if (C == 3) {
        OutFile.WriteLn("  and the values of the leavers after leaving are treated as regular");
        OutFile.WriteLn("  missing data.");
      }
      OutFile.WriteLn("  Missing values are not used in the estimation procedure, but during");
      OutFile.WriteLn("  simulation the missing actors are allowed to make changes, thereby");
      OutFile.WriteLn("  influencing the evolutionary process. Contrary to regular missings,");
      OutFile.WriteLn("  joiners and leavers are only partly present: only after/before they");
      OutFile.WriteLn("  joined/left, respectively.");
      OutFile.WriteLn(stars);
    }
  }
  LogFile.WriteLn();
  OutFile.WriteLn();

  // Limits, each on its own.
  if (M >= 100) {
    // The stops from here to the end don't return. Each limit is tested even if an earlier one
    // failed, so one run reports several faults, and the return at the end refuses them together.
    OutFile.WriteLn(IntToText(M) + " observations is not implemented in ReadPDefinition.");
    StopInBasicInformation(reader, lines[0], "Too many observations.");
  }
  // Nothing can be read or sized without a wave.
  if (M < 1) {
    // Zero waves passed the test for negative numbers above, which is why it needs this one.
    OutFile.WriteLn(IntToText(M) + " observations; at least one observation is needed.");
    StopInBasicInformation(reader, lines[0], "No observations in section @1.");
  }
  if (n > nmax) {
    OutFile.WriteLn("The number of actors is larger than constant nmax defined in unit EIGHT.");
    StopInBasicInformation(reader, lines[1], "Too many actors.");
    OutFile.WriteLn("The number of actors is larger than constant nrg defined in unit RANGEN.");
    StopInBasicInformation(reader, lines[1], "Too many actors.");
  }
  if (n < 3) {
    OutFile.WriteLn("Only " + IntToText(n) + " actors; this makes no sense - try another tool for data analysis.");
    StopInBasicInformation(reader, lines[1], "Not enough actors.");
  }
  if (reader.network_variables == 0) {
    OutFile.WriteLn("no dependent network variable; this makes no sense - try another tool for data analysis.");
    StopInBasicInformation(reader, lines[2], "No network variable.");
  }
  if (reader.network_variables >= 2) {
    OutFile.WriteLn(IntToText(reader.network_variables) + " dependent network variables; TAVRO " +
                    ProjectGlobals.ProgramVersion + " can only analyze one.");
    StopInBasicInformation(reader, lines[2], "Too many network variables.");
  }
  // The actor variables share one table of nzmax names, and the arrays of
  // changing variables are sized from these two counts.
  if (int64_t{B} + V > nzmax) {
    // The sum was formed in 64 bits, as two counts near the 32-bit limit would overflow. Constant
    // covariates use the same table of names but aren't counted yet, so later sections test the
    // limit again.
    OutFile.WriteLn("The input file specifies too many actor variables:");
    OutFile.WriteLn("The numbers are indicated as " + IntToText(B) + " dependent actor variables and " +
                    IntToText(V) + " exogenous changing actor covariates,");
    OutFile.WriteLn("but the maximum total number is nzmax = " + IntToText(nzmax) + ".");
    StopInBasicInformation(reader, 0, "Too many individual variables in section @1.");
  }

  // The tests of this chain exclude each other, so the first that applies is the one reported.
  // With 2 waves there is 1 period, and a changing covariate would have a single value per actor,
  // which makes it constant.
  if (M < 3 && V >= 1) {
    OutFile.WriteLn("Error reading basic information file:");
    OutFile.WriteLn("Only " + IntToText(M) + " observations, but " + IntToText(V) +
                    " exogenous changing actor covariates.");
    OutFile.WriteLn("Exogenous changing covariates are meaningless for less than 3 observation moments.");
    OutFile.WriteLn("Change this data specification to constant actor covariates.");
    StopInBasicInformation(reader, 0, "Error in basic information file.");
  } else if (int64_t{Z} + Zc > nzzmax) {
    OutFile.WriteLn("The input file specifies too many dyadic covariates:");
    OutFile.WriteLn("The numbers are indicated as nzz = " + IntToText(Z) + " and nzzc = " + IntToText(Zc) + ",");
    OutFile.WriteLn("but the maximum total number is nzzmax = " + IntToText(nzzmax) + ".");
    OutFile.WriteLn("Change your input file or recompile TAVRO");
    OutFile.WriteLn("with nzzmax in S_Dat at a higher value.");
    StopInBasicInformation(reader, 0, "Too many dyadic covariates");
  } else if (M < 3 && Zc >= 1) {
    OutFile.WriteLn("Error reading basic information file:");
    OutFile.WriteLn("Only " + IntToText(M) + " observations, but " + IntToText(Zc) +
                    " exogenous changing dyadic covariates.");
    OutFile.WriteLn("Exogenous changing covariates are meaningless for less than 3 observation moments.");
    OutFile.WriteLn("Change this data specification to constant dyadic covariates.");
    StopInBasicInformation(reader, 0, "Error in basic information file.");
  } else if (M < 2 && spec.CompositionChange) {
    // Unlike the cases above this is no error: the file is left out, and clearing the flag keeps
    // ReadAllSections from reading its section.
    WriteLine(OutFile, "With only ", IntToText(M), " observation", Plural(M, "s, ", ", "),
              "the file with times of composition change is ignored.");
    OutFile.WriteLn("Increase the number of observations in order to use this file.");
    spec.CompositionChange = false;
    // The model definition keeps the code, and its reader takes a code above
    // 0 for a file of composition change that was never written.
    spec.CompositionChangeCode = 0;
  }
  return !reader.error;
}

// Section @2 in its two passes; false when the reading ends.
bool ReadNetworkSection(Reader& reader) {
  ModelSpecification& spec = reader.spec;
  TextFile& OutFile = reader.OutFile;
  const int M = reader.M;

  WriteHeading(2, OutFile, "Reading network variables.");
  // The files of all waves are read twice. The first pass finds out whether there are negative
  // values, which is known for certain only after the last wave; the second reads with that
  // knowledge.
  if (!FindSection(reader, 2, "network files")) return false;
  for (int variable = 1; variable <= reader.network_variables; ++variable) {
    if (M != 1) {
      WriteLine(OutFile, "Reading digraph files for the ", IntToText(variable), OrdinalSuffix(variable),
                " network variable:");
    } else {
      OutFile.WriteLn("Reading digraph file for the  network variable:");
    }
    OutFile.WriteLn();
    reader.LogFile.WriteLn("Network variable:");

    for (int m = 1; m <= M; ++m) {
      readonefile(reader, m, 1);
      if (reader.error) return false;
    }
    if (spec.SignedNetwork) {
      OutFile.WriteLn("The data files contain negative numbers,");
      OutFile.WriteLn("and are interpreted as signed graphs.");
    }
    OutFile.WriteLn();
    // Signed graphs need room for twice the actors. Section @1 couldn't test this, since the sign
    // of the network is learned from the data.
    if (spec.SignedNetwork && 2 * reader.n > nmax) {
      OutFile.WriteLn("Twice the number of actors is larger than constant nmax defined in unit EIGHT.");
      OutFile.WriteLn("For signed graphs, this is not allowed. It is necessary to increase nmax.");
      StopInBasicInformation(reader, 0, "Too many actors.");
      return false;
    }

    // Second pass: from the top again, now that the sign of the network is known.
    reader.in.Rewind();
    // After the rewind the first call passes the tag of section @1 and the second reaches @2, so
    // just the second number is tested. The first pass has already shown that both tags are there.
    int number = 0;
    NextBasicSection(reader, number);
    if (!reader.error) NextBasicSection(reader, number);
    if (reader.error) return false;
    if (number != 2) {
      OutFile.WriteLn("At second pass, unexpected section encountered: @" + IntToText(number) +
                      " instead of @2 (network files).");
      StopInBasicInformation(reader, LineReadLast(reader), "Unexpected section.");
      return false;
    }
    for (int m = 1; m <= M; ++m) {
      readonefile(reader, m, 2);
      if (reader.error) return false;
    }
    // The name stands after the entries of the last wave, where the second pass has left the file.
    // The first pass was at the same place but went back to the top without reading it.
    const std::string name = ReadWholeLine(reader);
    std::string& line = JoinPieces("Name of this ");
    if (variable >= 2) line.append(IntToText(variable)).append(OrdinalSuffix(variable)).append(" ");
    line.append("network variable: ");
    if (name.empty()) {
      line.append("....(none given).");
    } else {
      line.append(name).append(".");
    }
    OutFile.WriteLn(line);
    OutFile.WriteLn();
  }
  return true;
}

// Steps from the opening of the file to its closing; false when the reading
// ends early.
bool ReadAllSections(Reader& reader) {
  ModelSpecification& spec = reader.spec;
  // A file that is there but could not be opened fails here with its reason.
  if (!reader.in.IsOpen()) reader.in.Reset();
  reader.LogFile.WriteLn();
  WriteLine(reader.LogFile, "Read basic information file ", reader.file_name, ".");
  WriteLine(reader.OutFile, "Read basic information file ", reader.file_name, ".");

  if (!ReadGeneralInformation(reader)) return false;

  WriteHeading(2, reader.LogFile, "Reading data.");
  // Stays 0 if there are no covariate files, and the behaviour names then start at slot 1.
  spec.ConstantCovariates = 0;
  // During the reading this counts the exogenous covariates alone. The behaviour variables are
  // added at the very end, and the reports rely on that total.
  spec.ChangingVariables = reader.V;
  AllocateProjectData(spec, reader.n, reader.V + reader.B, reader.Zc, reader.M, reader.error, reader.OutFile,
                      reader.LogFile);
  if (reader.error) return false;
  // Variables and waves are numbered from 1, so each dimension has one place more. The table must
  // exist before sections @3 and @5 are read, which count into it.
  reader.observed_counts.assign(static_cast<std::size_t>(reader.B + reader.V) + 1,
                                std::vector<int32_t>(static_cast<std::size_t>(reader.M) + 1, 0));

  if (!ReadNetworkSection(reader)) return false;

  // A section is looked for only when its count in section @1 is positive. One that is present
  // although its count is 0 isn't skipped: the next section reader meets its tag and refuses it.
  if (reader.B >= 1) {
    ReadBehaviorVariables(reader);
    if (reader.error) return false;
  }
  if (reader.F >= 1) {
    ReadConstantCovariates(reader);
    if (reader.error) return false;
  }
  if (reader.V >= 1) {
    ReadChangingCovariates(reader);
    if (reader.error) return false;
  }
  if (reader.Z >= 1) {
    ReadConstantDyadicCovariates(reader);
    if (reader.error) return false;
  }
  if (reader.Zc >= 1) {
    ReadChangingDyadicCovariates(reader);
    if (reader.error) return false;
  }
  if (spec.CompositionChange) {
    ReadCompositionChange(reader);
    if (reader.error) return false;
  }
  reader.in.Close();
  // Done once, after all sections have succeeded. From here on the number covers rows 1..B for
  // behaviour and B + 1..B + V for covariates.
  spec.ChangingVariables += spec.BehaviorVariables;
  return true;
}

// A value that cannot be read, in the basic information file or a data file.
void ReportUnreadableValue(Reader& reader, const platform::IoError& failure) {
  // Both the code and the full message go to the report, and the stop repeats just the file and
  // line. Stop also sets the error flag, which the thrown exception by itself does not.
  reader.OutFile.WriteLn("IOResult = " + IntToText(failure.code()));
  reader.OutFile.WriteLn(failure.what());
  Stop(reader, "Problems reading file " + failure.file() + " at line " + IntToText(failure.line()) + ".");
}

// "... to file P.z01." or "... to files P.z01 to P.z03."
void WriteNumberedFiles(TextFile& file, const char* text, const std::string& project, const char* extension,
                        int count) {
  std::string& line = JoinPieces(text, count >= 2 ? "s " : " ", NumberedFileName(project, extension, 1));
  if (count >= 2) line.append(" to ").append(NumberedFileName(project, extension, count));
  file.WriteLn(line.append("."));
}

// This merely lists names in the log and writes none of the data files. It needs the final number
// of changing variables, so it has to follow a complete reading.
void ReportInternalFiles(Reader& reader) {
  const ModelSpecification& spec = reader.spec;
  TextFile& LogFile = reader.LogFile;
  const std::string& P = spec.ProjectName;
  const int M = spec.NumberOfWaves;
  WriteHeading(2, LogFile, "Internal data storage.");
  for (int m = 1; m <= M; ++m) {
    const std::string observation = M >= 2 ? " for observation " + IntToText(m) : std::string();
    WriteLine(LogFile, "Network data file", observation, " written for internal use to file ",
              NumberedFileName(P, ".d", m), ".");
    WriteLine(LogFile, "Network data missings", observation, " written for internal use to file ",
              NumberedFileName(P, ".m", m), ".");
  }
  if (spec.ConstantCovariates >= 1) {
    WriteLine(LogFile, "Centered non-changing covariates written for internal use to file ", P, ".dav.");
    LogFile.WriteLn("The precision used is 4 decimal places.");
    WriteLine(LogFile, "Missings on non-changing covariates written for internal use to file ", P, ".mav.");
    LogFile.WriteLn();
  }
  if (spec.ChangingVariables >= 1) {
    WriteLine(LogFile, "Changing covariates and variables written for internal use to file ", P, ".dac.");
    LogFile.WriteLn("The precision used is 4 decimal places.");
    WriteLine(LogFile, "Missings on changing covariates and variables written for internal use to file ", P, ".mac.");
    LogFile.WriteLn();
  }
  const int Z = spec.ConstantDyadicCovariates;
  if (Z >= 1) {
    WriteNumberedFiles(LogFile, "Constant dyadic covariates written for internal use to file", P, ".z", Z);
    WriteNumberedFiles(LogFile, "Missing information on constant dyadic covariates written for internal use to file",
                       P, ".n", Z);
    LogFile.WriteLn();
  }
  const int Zc = spec.ChangingDyadicCovariates;
  if (Zc >= 1) {
    WriteNumberedFiles(LogFile, "Changing dyadic covariates written for internal use to file", P, ".zc", Zc);
    WriteNumberedFiles(LogFile, "Missing information on changing dyadic covariates written for internal use to file",
                       P, ".nc", Zc);
    LogFile.WriteLn();
  }
  if (spec.CompositionChange) {
    LogFile.WriteLn("Times of composition change written for internal use ");
    WriteLine(LogFile, "to file ", P, ".dex");
    LogFile.WriteLn();
  }
}

// The means are taken as they stand in the specification and the data arrays, so the steps that
// fill them must be finished before this is called.
void ReportSimilarityMeans(Reader& reader) {
  const ModelSpecification& spec = reader.spec;
  TextFile& OutFile = reader.OutFile;
  const int M = spec.NumberOfWaves;
  const int B = spec.BehaviorVariables;
  if (spec.ConstantCovariates >= 1) {
    OutFile.WriteLn("For the similarity variable calculated from each constant actor covariate, ");
    OutFile.WriteLn("the mean is subtracted.");
    OutFile.WriteLn("These means are : ");
    for (int k = 1; k <= spec.ConstantCovariates; ++k) {
      WriteLine(OutFile, "Similarity ", PadText(spec.VariableNames[k], 12), " : ",
                FixedText(spec.SimilarityMeans[k], 12, 4));
    }
    OutFile.WriteLn();
  }
  if (spec.ChangingVariables >= 1) {
    OutFile.WriteLn("For the similarity variable calculated from each changing actor covariate, ");
    OutFile.WriteLn("the periodwise mean is subtracted.");
    OutFile.WriteLn("These means are : ");
    std::string& header = JoinPieces("Period                  ");
    for (int p = 1; p <= M - 1; ++p) header += IntText(p, 7);
    // Behaviour variables have a value for each of the M waves, exogenous covariates for M - 1
    // periods. The extra column appears only when there are behaviour variables to fill it.
    if (B >= 1) header += IntText(M, 7);
    OutFile.WriteLn(header.append("    overall"));
    for (int i = 1; i <= spec.ChangingVariables; ++i) {
      std::string& line =
          JoinPieces("Similarity ", PadText(spec.VariableNames[spec.ConstantCovariates + i], 12), " : ");
      for (int p = 1; p <= M - 1; ++p) line += FixedText(DataArrays.ChangingCovarSimMeans(i, p), 7, 4);
      if (i <= B) {
        line += FixedText(DataArrays.ChangingCovarSimMeans(i, M), 7, 4);
      } else if (B >= 1) {
        // Covariates have nothing in the last column, and seven blanks, the width of one number,
        // keep their overall mean under its heading.
        line.append(7, ' ');
      }
      // Column 0 holds the mean over all periods; the single periods start at 1.
      OutFile.WriteLn(line.append(FixedText(DataArrays.ChangingCovarSimMeans(i, 0), 9, 4)));
    }
    OutFile.WriteLn();
  }
}

}  // namespace

}  // namespace basic_information

// The reference is to the list itself, so its contents disappear when the next reading starts.
// Copy it to keep the warnings longer.
const std::vector<std::string>& DataWarnings() { return basic_information::data_warnings; }

void ClearDataWarnings() { basic_information::data_warnings.clear(); }

void ReadBasicInformationFile(ModelSpecification& spec, const std::string& file_name, bool& error, TextFile& OutFile,
                              TextFile& LogFile) {
  using basic_information::Reader;
  // Comes before anything can fail, so that warnings from an earlier reading are never taken for
  // those of this one.
  ClearDataWarnings();
  error = false;
  spec.SignedNetwork = false;
  OutFile.WriteLn();
  WriteHeading(1, OutFile, "Data input.");
  LogFile.WriteLn("Basic information file.");

  Reader reader(spec, error, OutFile, LogFile, file_name);
  // The opening tells whether the file is there; only a file that cannot be
  // opened is looked for, to say which failure it is.
  reader.in.Assign(file_name);
  reader.in.SetIoChecks(false);
  reader.in.Reset();
  const bool opened = reader.in.IoResult() == platform::kIoOk;
  reader.in.SetIoChecks(true);
  if (!opened) {
    OutFile.WriteLn("Basic information file with name <<" + file_name + ">> cannot be opened.");
    FileErrorStop(spec,
                  platform::FileExists(file_name) ? "The basic information file cannot be read."
                                                  : "No basic information file.",
                  OutFile, LogFile);
    error = true;
    return;
  }

  try {
    // On false the reason has already been reported and the error flag set, so nothing is left to
    // do here.
    if (!basic_information::ReadAllSections(reader)) return;
  } catch (const platform::IoError& failure) {
    // A report file that cannot be written ends the program.
    if (failure.file() == OutFile.name() || failure.file() == LogFile.name()) throw;
    basic_information::ReportUnreadableValue(reader, failure);
    return;
  }

  // Must succeed before the data are prepared; nothing below runs on a specification it has
  // refused.
  CheckEffectCounts(spec, error, OutFile, LogFile);
  if (error) return;
  PrepareData(spec, OutFile);

  // Missing behaviour values take the observed median of their wave.
  const int n = spec.NumberOfActors;
  const int M = spec.NumberOfWaves;
  for (int v = 1; v <= spec.BehaviorVariables; ++v) {
    // Only rows 1..B are filled in. Missing covariate values keep the 0 they were given at
    // reading, which is their mean after centring.
    bool imputed = false;
    for (int i = 1; i <= n; ++i) {
      for (int m = 1; m <= M; ++m) {
        if (ChangingCovarMissing(i, v, m)) {
          // The missing flag isn't cleared, so the filled-in cell can still be recognised as
          // missing afterwards.
          DataArrays.ChangingCovars(i, v, m) = DataArrays.ChangingCovarMeans(v, m);
          imputed = true;
        }
      }
    }
    if (imputed) {
      basic_information::WriteLine(OutFile, "For the behavioral variable ",
                                   spec.VariableNames[spec.ConstantCovariates + v],
                                   ", missings were imputed as the observed median per measurement.");
    }
  }

  NetworkDataDescription(spec, spec.RateValues, spec.ObjectiveValues, false, OutFile);
  ReadPDefinition(spec, error, OutFile, LogFile);
  if (error) return;
  basic_information::ReportInternalFiles(reader);
  basic_information::ReportSimilarityMeans(reader);
  if (M >= 2) {
    OutFile.WriteLn("The mean structural dissimilarity value subtracted in the");
    basic_information::WriteLine(OutFile, "balance calculations is ",
                                 platform::FixedText(spec.ThirdPartyDifference, 10, 6), " .");
    OutFile.WriteLn();
  }
  if (M == 1) {
    // These settings come after ReadPDefinition has returned, so they replace whatever the
    // specification held until then.
    spec.InitialGain = 0.01;
    spec.Phase3Iterations = 500;
  }
  if (spec.Symmetric || spec.SignedNetwork) spec.Phase3Iterations = 500;
}

}  // namespace malvexa
