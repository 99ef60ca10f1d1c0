// The shell's small routines for texts, numbers, data files, actor-selection
// criteria and starting other programs. The session readers rely on the exact
// field splitting, the input-file writers on the exact number texts.
#pragma once

#include <bitset>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace malvexa::shell {

// A set of single characters that separate words or fields.
class SeparatorSet {
 public:
  SeparatorSet() = default;
  explicit SeparatorSet(std::string_view characters) {
    for (char c : characters) set_.set(static_cast<unsigned char>(c));
  }
  bool Contains(char c) const { return set_.test(static_cast<unsigned char>(c)); }

 private:
  std::bitset<256> set_;
};

// A number word that does not read as a number. The text is the one the user
// sees in the message box: "'abc' is not a valid floating point value".
class ConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A refusal of the shell's own, with the message the user sees.
class ShellError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---- texts -----------------------------------------------------------------

std::string PadRight(std::string text, int width);
std::string PadLeft(std::string text, int width);
// Words: maximal runs of characters outside the set; runs of separators
// give no empty words.
int WordCount(std::string_view text, const SeparatorSet& separators);
int WordPosition(int n, std::string_view text, const SeparatorSet& separators);  // 1-based, 0 none
std::string ExtractWord(int n, std::string_view text, const SeparatorSet& separators);
// Fields: single separators, so two adjacent separators enclose an empty
// field; one separator at the very start is skipped, one at the end starts
// no further field.
int ShortWordPosition(int n, std::string_view text, const SeparatorSet& separators);
std::string ExtractShortWord(int n, std::string_view text, const SeparatorSet& separators);
// The part after the last "\", "/" or ":"; ProjectName cuts it before its
// first "." (C:\data\net.first.sns gives net).
std::string FileNamePart(std::string_view path);
std::string_view FileNameView(std::string_view path);  // the same part, not copied
std::string ProjectName(std::string_view path);
// Trims blanks, tabs and control characters at both ends.
std::string Trim(std::string_view text);
std::string TrimRight(std::string_view text);

// ---- numbers ---------------------------------------------------------------

std::string BoolText(bool value);  // "true" / "false"
std::string PadNumber3(int value);
int IntMin(int a, int b);
int IntMax(int a, int b);
// "." or "," as decimal separator, whatever the locale; throws
// ConversionError naming the text with every "," written ".".
double StrToFloatAny(std::string_view text);
// Whether StrToFloatAny reads text, without an exception for a word that is
// no number.
bool IsFloatAny(std::string_view text);
// Whether text is a number or the start of one that typing on can finish
// ("-", ".", "-,", "2e"): a box keeps such a text while the user types, and
// checks it when the user leaves the box.
bool IsNumberBeingTyped(std::string_view text);
// Up to 15 significant digits, no trailing zeros, "." as decimal separator:
// 1.0 gives "1", one half "0.5".
std::string FloatToStrPoint(double value);
// Strict decimal integer (an optional sign, digits, nothing else apart from
// blanks around it); throws ConversionError ("'x' is not a valid integer value").
int StrToInt(std::string_view text);
// The same, false instead of throwing.
bool TryStrToInt(std::string_view text, int& value);
// Whether one of the blank-separated words of list, read with
// StrToFloatAny, equals x; throws ConversionError for a word that is no number.
bool ValueInList(std::string_view list, double x);

// ---- data files ------------------------------------------------------------

// Columns of the first data line: the first line that is not empty after
// trimming and does not begin with the comment character. 0 when the file
// does not exist or holds no data line, -1 for a foreign character, at most
// 1000. first_line, when given, receives the data line (or the last line read).
// A file that exists but cannot be read throws platform::IoError.
int CountDataColumns(const std::string& file_name, char comment, std::string* first_line = nullptr);

// ---- criteria and ranges ---------------------------------------------------

bool CriterionSyntaxOk(std::string_view criterion);
// Throws ConversionError when a number does not read.
bool MeetsCriterion(std::string_view criterion, double x);
// Removes blanks and writes each "-" as " - "; false when a character other
// than a digit, "," or "-" was found (the text is then normalised up to it),
// or when an item is no number and no range of two numbers, the first not
// above the second ("- 3", "3 -", "5 - 3"): reason, when given, then says
// which item and why (it stays empty for a foreign character).
bool NormaliseRange(std::string& range_text, std::string* reason = nullptr);
// Throws ConversionError when a bound does not read as an integer.
bool InRangeList(int number, std::string_view range_text);

// ---- other programs --------------------------------------------------------

enum class ShowMode { kNormal, kMaximised, kMinimised, kHidden };
// What RunAndWait returns for a program that crashed: above 0, a failure.
inline constexpr int kCrashExitCode = 255;
// Starts the program named by the command line's first token (double quotes
// group a token; an unquoted first token that names no program is extended
// over its blanks, shortest first) with the rest as its arguments, in the
// current directory, waits for it without limit and returns its exit code;
// -1 when it cannot be started, kCrashExitCode when it crashed.
int RunAndWait(const std::string& command_line, ShowMode show_mode = ShowMode::kNormal);
// Starts it and returns at once; false when it cannot be started.
bool RunDetached(const std::string& command_line);
// The command line split as RunAndWait splits it: blanks separate tokens,
// double quotes group blanks into one and are removed.
std::vector<std::string> SplitCommandLine(std::string_view command_line);

}  // namespace malvexa::shell
