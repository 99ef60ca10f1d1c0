/*
 * Collects the shell's helpers for cutting texts into words, converting numbers, counting the
 * columns of data files, judging criteria and ranges, and starting other programs. The word
 * functions carry most of the rest: column counts, criteria, range lists and value lists are all
 * cut with them, and the numbers found go through ParseReal or TryStrToInt. Words and positions
 * count from 1, and 0 or an empty text means that there is none. Functions that return bool report
 * bad input through their result, while the StrTo functions throw ConversionError.
 */
#include "shell/session/shell_helpers.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

#include "platform/text_file.h"
#include "shell/session/program_runner.h"

namespace malvexa::shell {
namespace {

// CR and LF count as blanks too. The cast keeps bytes above 127, such as those of UTF-8 letters,
// from comparing as negative and so as control characters.
bool IsBlank(char c) { return c == ' ' || c == '\t' || static_cast<unsigned char>(c) < ' '; }

std::string Lower(std::string_view text) {
  std::string result(text);
  // std::tolower is undefined for negative values other than EOF, hence the cast to unsigned char
  // first.
  for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

// The text without the blanks, tabs and control characters at its ends.
std::string_view TrimmedView(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// A real in the form "[sign]digits[.digits][E[sign]digits]" with blanks
// around it allowed; decimal point ".". The conversion itself ignores the
// C locale, which a Qt program sets from the user's environment.
bool ParseReal(std::string_view text, double& value) {
  // Read in place: every value of every data file passes here.
  const std::string_view t = TrimmedView(text);
  if (t.empty()) return false;
  std::size_t i = 0;
  if (t[i] == '+' || t[i] == '-') ++i;
  // Digits on both sides of the point are counted together: "5." and ".5" have one and pass, "."
  // has none and fails.
  std::size_t digits = 0;
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
  }
  // This also turns away "inf" and "nan", which from_chars would accept as numbers.
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  if (i != t.size()) return false;
  // from_chars takes neither a "+" nor a bare "." before the digits.
  std::size_t start = t[0] == '+' ? 1 : 0;
  double parsed = 0;
  const auto [end, error] = std::from_chars(t.data() + start, t.data() + t.size(), parsed);
  // A number beyond the range of a double, such as "1E999", has the right form but fails here.
  if (error != std::errc() || end != t.data() + t.size()) return false;
  // Written only on success, so a caller's value survives a failed attempt.
  value = parsed;
  return true;
}

std::string Replace(std::string text, char from, char to) {
  std::replace(text.begin(), text.end(), from, to);
  return text;
}

// Every occurrence of word, in any letter case, replaced by a blank.
std::string BlankOut(std::string text, std::string_view word) {
  // The search runs in a lower-case copy while the other letters of the text keep their case. Both
  // strings get the same replacement, so a position found in one stays right in the other. The
  // word itself must be given in lower case.
  std::string lower = Lower(text);
  std::size_t pos = 0;
  while ((pos = lower.find(word, pos)) != std::string::npos) {
    text.replace(pos, word.size(), " ");
    lower.replace(pos, word.size(), " ");
    pos += 1;
  }
  return text;
}

}  // namespace

// ---- texts -----------------------------------------------------------------

std::string PadRight(std::string text, int width) {
  // A text that is already wide enough is never cut. The size is cast to int so that a negative
  // width compares as smaller and adds nothing.
  if (static_cast<int>(text.size()) < width) text.append(width - text.size(), ' ');
  return text;
}

std::string PadLeft(std::string text, int width) {
  if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// A run of separators counts as one, and separators at either end add no empty word: " a  b " has
// two words with a blank as separator.
int WordCount(std::string_view text, const SeparatorSet& separators) {
  int count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && separators.Contains(text[i])) ++i;
    if (i < text.size()) ++count;
    while (i < text.size() && !separators.Contains(text[i])) ++i;
  }
  return count;
}

int WordPosition(int n, std::string_view text, const SeparatorSet& separators) {
  int count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && separators.Contains(text[i])) ++i;
    // The count only reaches n at the start of a word, so an n of zero or less ends with 0, like
    // an n beyond the last word.
    if (i < text.size() && ++count == n) return static_cast<int>(i) + 1;
    while (i < text.size() && !separators.Contains(text[i])) ++i;
  }
  return 0;
}

std::string ExtractWord(int n, std::string_view text, const SeparatorSet& separators) {
  int position = WordPosition(n, text, separators);
  if (position == 0) return {};
  std::size_t start = position - 1, end = start;
  while (end < text.size() && !separators.Contains(text[end])) ++end;
  return std::string(text.substr(start, end - start));
}

// Steps over one separator at a time, where WordPosition steps over a whole run, so empty fields
// keep their numbers. In "a\t\tb" with TAB as separator, word 2 starts at position 3, on the
// second TAB, and is therefore empty; word 3 is "b" at position 4.
int ShortWordPosition(int n, std::string_view text, const SeparatorSet& separators) {
  std::size_t i = 0;  // 0-based; the result is 1-based
  int count = 0;
  while (i < text.size() && count != n) {
    if (separators.Contains(text[i])) ++i;
    if (i < text.size()) {
      ++count;
      if (count == n) return static_cast<int>(i) + 1;
      while (i < text.size() && !separators.Contains(text[i])) ++i;
    }
  }
  return 0;
}

std::string ExtractShortWord(int n, std::string_view text, const SeparatorSet& separators) {
  int position = ShortWordPosition(n, text, separators);
  if (position == 0) return {};
  std::size_t start = position - 1, end = start;
  while (end < text.size() && !separators.Contains(text[end])) ++end;
  return std::string(text.substr(start, end - start));
}

std::string FileNamePart(std::string_view path) { return std::string(FileNameView(path)); }

// The result points into the caller's text and is valid only as long as that text. A path that
// ends with a separator gives an empty name.
std::string_view FileNameView(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\/:");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::string ProjectName(std::string_view path) {
  std::string name = FileNamePart(path);
  // The first dot of the name ends the project, not the last: "dir/net.v2.sns" gives "net". Dots
  // in directory names do not matter, as the directory is already cut off.
  std::size_t dot = name.find('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string Trim(std::string_view text) { return std::string(TrimmedView(text)); }

std::string TrimRight(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && IsBlank(text[end - 1])) --end;
  return std::string(text.substr(0, end));
}

// ---- numbers ---------------------------------------------------------------

std::string BoolText(bool value) { return value ? "true" : "false"; }

std::string PadNumber3(int value) { return PadLeft(std::to_string(value), 3); }

int IntMin(int a, int b) { return a < b ? a : b; }
int IntMax(int a, int b) { return a > b ? a : b; }

// A comma is read as a decimal point, never as a thousands separator: "1,234" is 1.234, while
// "1.000,5" turns into "1.000.5" and throws.
double StrToFloatAny(std::string_view text) {
  double value = 0;
  if (ParseReal(text, value)) return value;
  // The decimal separator of the conversion is ".", so of the three
  // attempts the one with every "." written "," cannot succeed; the third,
  // with every "," written ".", reads "2,5". The error names the third text.
  const std::string with_points = Replace(std::string(text), ',', '.');
  if (ParseReal(with_points, value)) return value;
  throw ConversionError("'" + with_points + "' is not a valid floating point value");
}

// Accepts exactly the texts that StrToFloatAny converts, without the cost of an exception. The two
// must change together.
bool IsFloatAny(std::string_view text) {
  double value = 0;
  if (ParseReal(text, value)) return true;
  // Without a "," the text with every "," written "." is the text itself.
  return text.find(',') != std::string_view::npos && ParseReal(Replace(std::string(text), ',', '.'), value);
}

// Also accepts the unfinished beginnings of a number, such as an empty text, "-", "2," or "1E+",
// so true does not mean that StrToFloatAny can convert the text. Blanks are refused.
bool IsNumberBeingTyped(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  }
  // An exponent follows a digit of the number.
  if (digits > 0 && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
  }
  return i == text.size();
}

std::string FloatToStrPoint(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  // Negative zero compares equal to 0 and so loses its sign here.
  if (value == 0) return "0";
  // Fifteen significant digits, then the shortest form: fixed point while
  // the integer part has at most 15 digits and the value is at least 1E-5,
  // otherwise a mantissa and an exponent without sign or leading zeros.
  char buffer[64];
  // The rounding happens before the exponent is read, so a value that rounds up to the next power
  // of ten is laid out by its new exponent: 999999999999999.9 becomes "1E15".
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
  std::string text(buffer, written.ptr);  // "-d.dddddddddddddde-dd"
  std::size_t e = text.find('e');
  int exponent = std::atoi(text.c_str() + e + 1);
  std::string mantissa = text.substr(0, e);
  bool negative = mantissa[0] == '-';
  if (negative) mantissa.erase(0, 1);
  // Takes the digit before the point and those after it, skipping the point: 1234.5 gives "12345"
  // with exponent 3, once the zeros at the end are dropped.
  std::string digits = mantissa.substr(0, 1) + mantissa.substr(2);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string result;
  if (exponent >= 15 || exponent < -5) {
    result = digits.substr(0, 1);
    if (digits.size() > 1) result += "." + digits.substr(1);
    result += "E" + std::to_string(exponent);
  } else if (exponent >= 0) {
    // Too few digits to reach the units are filled with zeros: 1200 has the digits "12" and
    // exponent 3, so two zeros follow. For 1234.5 the other branch sets the point after four
    // digits.
    if (static_cast<int>(digits.size()) <= exponent + 1) {
      result = digits + std::string(exponent + 1 - digits.size(), '0');
    } else {
      result = digits.substr(0, exponent + 1) + "." + digits.substr(exponent + 1);
    }
  } else {
    // 0.00025 has the digits "25" and exponent -4, so three zeros stand between the point and the
    // digits.
    result = "0." + std::string(-exponent - 1, '0') + digits;
  }
  return negative ? "-" + result : result;
}

bool TryStrToInt(std::string_view text, int& value) {
  std::string t = Trim(text);
  if (t.empty()) return false;
  std::size_t i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
  if (i == t.size()) return false;
  for (std::size_t k = i; k < t.size(); ++k) {
    if (!std::isdigit(static_cast<unsigned char>(t[k]))) return false;
  }
  long long v = 0;
  for (std::size_t k = i; k < t.size(); ++k) {
    v = v * 10 + (t[k] - '0');
    // The bound is one above the largest int because the sign is applied later and -2147483648 is
    // valid. Stopping here also keeps a long row of digits from overflowing v.
    if (v > 2147483648LL) return false;
  }
  if (t[0] == '-') v = -v;
  if (v > 2147483647LL || v < -2147483648LL) return false;
  value = static_cast<int>(v);
  return true;
}

int StrToInt(std::string_view text) {
  int value = 0;
  if (!TryStrToInt(text, value)) {
    throw ConversionError("'" + std::string(text) + "' is not a valid integer value");
  }
  return value;
}

bool ValueInList(std::string_view list, double x) {
  const SeparatorSet blank(" ");
  int count = WordCount(list, blank);
  for (int k = 1; k <= count; ++k) {
    // The comparison is exact, without a tolerance. The items are converted in turn up to the
    // first match, so a malformed item throws ConversionError only when no earlier one equals x.
    if (StrToFloatAny(ExtractWord(k, list, blank)) == x) return true;
  }
  return false;
}

// ---- data files ------------------------------------------------------------

namespace {

// The lines of a file from its start, split as std::getline splits them,
// read straight from the file: the Data page counts the columns of every
// file it is given, and of its first network file after every change, and a
// stream costs more to set up than such a count.
class FirstLines {
 public:
  explicit FirstLines(const std::string& file_name) : file_name_(file_name) {
    do {
      // O_CLOEXEC keeps the descriptor out of the programs that the shell starts. The loop repeats
      // an open that a signal interrupted.
      fd_ = ::open(file_name.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) {
      throw platform::IoError(platform::kIoAccessDenied, file_name, 0,
                              "I/O error 5 (access denied) in file " + file_name +
                                  ": cannot open the file for reading");
    }
  }
  // A copy would close the same descriptor a second time.
  FirstLines(const FirstLines&) = delete;
  FirstLines& operator=(const FirstLines&) = delete;
  ~FirstLines() { ::close(fd_); }

  // The next line without its "\n"; false at the end of the file, where
  // nothing, not even a line end, is left.
  bool Next(std::string& line) {
    line.clear();
    // Tells an unfinished last line from the end of the file: "a\nb" gives two lines, and "a\n"
    // gives one.
    bool taken = false;
    for (;;) {
      if (pos_ == held_ && !Fill()) return taken;
      const char* start = buffer_ + pos_;
      const void* end = std::memchr(start, '\n', held_ - pos_);
      const std::size_t count = end ? static_cast<const char*>(end) - start : held_ - pos_;
      // A line may run over several fills of the buffer, so its pieces are appended until a line
      // end or the end of the file comes.
      line.append(start, count);
      taken = true;
      pos_ += count;
      if (end) {
        ++pos_;
        return true;
      }
    }
  }

 private:
  // Overwrites the buffer, so it may be called only when everything held has been taken. False
  // means the end of the file.
  bool Fill() {
    ssize_t n;
    do {
      n = ::read(fd_, buffer_, sizeof buffer_);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      throw platform::IoError(platform::kIoAccessDenied, file_name_, 0,
                              "I/O error 5 (access denied) in file " + file_name_ + ": cannot read the file");
    }
    pos_ = 0;
    held_ = static_cast<std::size_t>(n);
    return n > 0;
  }

  // A reference, not a copy: the string given to the constructor must outlive this object.
  const std::string& file_name_;
  int fd_ = -1;
  char buffer_[4096];
  std::size_t pos_ = 0;
  std::size_t held_ = 0;
};

}  // namespace

// Returns 0 when there is no regular file or no data line in it, and -1 when the first data line
// holds a character outside the allowed set. Only that one line is judged.
int CountDataColumns(const std::string& file_name, char comment, std::string* first_line) {
  if (first_line) first_line->clear();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file_name, ec)) return 0;
  FirstLines lines(file_name);
  std::string line;
  bool found = false;
  while (lines.Next(line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Set for each line passed, so the caller also gets the line that led to -1; without a data
    // line it ends as the last line read.
    if (first_line) *first_line = line;
    // The comment character counts only in the first column. Testing for a character that is not
    // blank first also makes sure that line[0] exists.
    if (std::any_of(line.begin(), line.end(), [](char c) { return !IsBlank(c); }) && line[0] != comment) {
      found = true;
      break;
    }
  }
  if (!found) return 0;
  for (char c : line) {
    // Commas and semicolons are allowed but do not separate columns: "1;2 3" has two.
    bool allowed = c == '\t' || c == ' ' || c == ',' || c == '-' || c == '.' || c == ';' ||
                   std::isdigit(static_cast<unsigned char>(c)) ||
                   (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!allowed) return -1;
  }
  return std::min(WordCount(line, SeparatorSet("\t ")), 1000);
}

// ---- criteria and ranges ---------------------------------------------------

bool CriterionSyntaxOk(std::string_view criterion) {
  const std::string lower = Lower(criterion);
  // The set holds single letters, so "and" and "or" each act as one run of separators: ">1 and <5"
  // falls into ">1 " and " <5".
  const SeparatorSet joins("andor");
  int parts = WordCount(lower, joins);
  if (parts < 1 || parts > 2) return false;
  const SeparatorSet number_characters("-.0123456789");
  const SeparatorSet operators("<=>");
  for (int k = 1; k <= parts; ++k) {
    std::string part = Trim(ExtractWord(k, lower, joins));
    if (part.empty() || operators.Contains(part[0]) == false) return false;
    // Exactly one run of other characters may stand beside the number. "<1e5" and "<2,5" have two,
    // so exponents and decimal commas are refused.
    if (WordCount(part, number_characters) != 1) return false;
    // Refuses an operator broken by a blank: "< =5" has two runs outside the operators, the blank
    // and the "5".
    if (WordCount(part, operators) != 1) return false;
    // Only the comparisons that can hold: "=>", "<>" or "==" never would.
    const std::string op = Trim(ExtractWord(1, part, number_characters));
    if (op != "=" && op != "<" && op != ">" && op != "<=" && op != ">=") return false;
    double value = 0;
    // Catches what the character runs let through, such as "<1-2" or "<1.2.3".
    if (!ParseReal(ExtractWord(1, part, operators), value)) return false;
  }
  return true;
}

bool MeetsCriterion(std::string_view criterion, double x) {
  const std::string lower = Lower(criterion);
  enum { kSingle, kAnd, kOr } join = kSingle;
  if (lower.find("and") != std::string::npos) {
    join = kAnd;
  } else if (lower.find("or") != std::string::npos) {
    join = kOr;
  }
  // With the joining words blanked, the numbers and the operators can each be counted on their
  // own. For ">=1 and <5", number 1 goes with ">=" and number 2 with "<", so an x of 3 meets both
  // and 5 fails the second.
  std::string text = BlankOut(BlankOut(std::string(criterion), "and"), "or");
  const SeparatorSet number_separators(" <=>");
  std::string not_operators;
  for (int c = 0; c < 256; ++c) {
    // Every character except the three operator characters becomes a separator, so the words left
    // are the operators themselves.
    if (c != '<' && c != '=' && c != '>') not_operators.push_back(static_cast<char>(c));
  }
  const SeparatorSet operator_separators(not_operators);
  auto holds = [&](int k) {
    // A missing or malformed number throws ConversionError. The second comparison is not reached
    // when the first already decides the result.
    double number = StrToFloatAny(ExtractWord(k, text, number_separators));
    std::string op = ExtractWord(k, text, operator_separators);
    if (op == "=") return x == number;
    if (op == ">") return x > number;
    if (op == "<") return x < number;
    if (op == ">=") return x >= number;
    if (op == "<=") return x <= number;
    return false;  // an operator without a meaning never holds
  };
  switch (join) {
    case kAnd: return holds(1) && holds(2);
    case kOr: return holds(1) || holds(2);
    case kSingle: break;
  }
  return holds(1);
}

namespace {

// Why an item of a normalised range list selects no actor, or "".
std::string RangeItemFault(const std::string& item) {
  const std::size_t first = item.find('-');
  const std::string quoted = "'" + item + "'";
  int low = 0, high = 0;
  // The item holds nothing but digits, dashes and blanks by now, so a failed conversion of a
  // single number can only mean that it is too large.
  if (first == std::string::npos) return TryStrToInt(item, low) ? "" : quoted + " holds a number too large";
  if (item.find('-', first + 1) != std::string::npos) return quoted + " has more than one dash";
  const std::string low_text = Trim(item.substr(0, first));
  const std::string high_text = Trim(item.substr(first + 1));
  if (low_text.empty()) return quoted + " lacks the number before the dash";
  if (high_text.empty()) return quoted + " lacks the number after the dash";
  if (!TryStrToInt(low_text, low) || !TryStrToInt(high_text, high)) return quoted + " holds a number too large";
  // Equal ends are allowed: "4 - 4" selects one actor.
  if (low > high) return quoted + " runs from a higher to a lower number and holds no actor";
  return "";
}

}  // namespace

bool NormaliseRange(std::string& range_text, std::string* reason) {
  if (reason != nullptr) reason->clear();
  std::string compact;
  for (char c : range_text) {
    // Dropping the blanks first makes a second pass harmless: "1-3, 7" becomes "1 - 3,7", and that
    // text comes out unchanged.
    if (c != ' ') compact.push_back(c);
  }
  std::string result;
  bool ok = true;
  std::size_t i = 0;
  for (; i < compact.size(); ++i) {
    char c = compact[i];
    if (c == '-') {
      result += " - ";
    } else if (c == ',' || std::isdigit(static_cast<unsigned char>(c))) {
      result.push_back(c);
    } else {
      ok = false;
      break;
    }
  }
  // After a character that does not belong, the rest is appended as it stands, so the user's text
  // loses only its blanks. The text is rewritten even when the result is false, and the reason
  // stays empty in this case.
  result += compact.substr(i);
  range_text = result;
  if (!ok) return false;
  const SeparatorSet comma(",");
  // Empty items are not counted, so "1,,3" passes, and so does an empty text.
  const int items = WordCount(result, comma);
  for (int k = 1; k <= items; ++k) {
    const std::string fault = RangeItemFault(Trim(ExtractWord(k, result, comma)));
    if (fault.empty()) continue;
    if (reason != nullptr) *reason = fault;
    return false;
  }
  return true;
}

bool InRangeList(int number, std::string_view range_text) {
  const SeparatorSet comma(",");
  const SeparatorSet dash("-");
  int items = WordCount(range_text, comma);
  for (int k = 1; k <= items; ++k) {
    std::string item = ExtractWord(k, range_text, comma);
    // An item without a dash is a single number; "1 - 3" gives the words "1 " and " 3", which need
    // trimming before the conversion.
    if (WordCount(item, dash) < 2) {
      if (StrToInt(Trim(item)) == number) return true;
    } else {
      int low = StrToInt(Trim(ExtractWord(1, item, dash)));
      int high = StrToInt(Trim(ExtractWord(2, item, dash)));
      // Both ends belong to the range: "1 - 3,7" holds 1, 2, 3 and 7. An empty list holds no
      // number.
      if (low <= number && number <= high) return true;
    }
  }
  return false;
}

// ---- other programs --------------------------------------------------------

std::vector<std::string> SplitCommandLine(std::string_view command_line) {
  std::vector<std::string> tokens;
  std::string token;
  bool in_token = false, quoted = false;
  for (char c : command_line) {
    if (c == '"') {
      quoted = !quoted;
      // A quote starts a token even when nothing follows, so "" passes an empty argument on.
      // Quotes only switch the meaning of blanks and are dropped: -o"a b" becomes the single token
      // -oa b.
      in_token = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (in_token) tokens.push_back(token);
      token.clear();
      in_token = false;
    } else {
      token.push_back(c);
      in_token = true;
    }
  }
  // A quote left open runs to the end of the line, and its token is still kept.
  if (in_token) tokens.push_back(token);
  return tokens;
}

namespace {

// Whether a program of that name can be started: a path is taken as it
// stands (relative to the current directory), a bare name is looked up on
// the search path.
bool ProgramFound(const std::string& name) {
  if (name.empty()) return false;
  const QString program = QString::fromStdString(name);
  if (name.find('/') != std::string::npos) {
    const QFileInfo info(program);
    return info.isFile() && info.isExecutable();
  }
  return !QStandardPaths::findExecutable(program).isEmpty();
}

// The program and its arguments. A first token without quotes that names no
// program is read further over its blanks, shortest first, as the system
// does for a command line without a separate program name: an unquoted
// program directory with a blank in it still finds its program.
bool SplitProgram(const std::string& command_line, QString& program, QStringList& arguments) {
  std::vector<std::string> tokens = SplitCommandLine(command_line);
  if (tokens.empty()) return false;
  // At least one token exists, so a character other than a blank is sure to be found.
  const std::size_t begin = command_line.find_first_not_of(" \t");
  if (command_line[begin] != '"' && !ProgramFound(tokens[0])) {
    // A program name is extended only up to the first quote. Without a quote, min turns npos into
    // the length of the line, which then ends the search.
    const std::size_t quote = std::min(command_line.find('"', begin), command_line.size());
    std::size_t end = command_line.find_first_of(" \t", begin);
    while (end < quote) {
      const std::size_t next = command_line.find_first_not_of(" \t", end);
      if (next >= quote) break;
      // With "/opt/my tools/run -x", where "/opt/my" is no program, the first candidate is
      // "/opt/my tools/run". If that can be started, only " -x" is split again as arguments.
      end = std::min(command_line.find_first_of(" \t", next), quote);
      const std::string candidate = command_line.substr(begin, end - begin);
      if (ProgramFound(candidate)) {
        tokens = SplitCommandLine(std::string_view(command_line).substr(end));
        tokens.insert(tokens.begin(), candidate);
        break;
      }
    }
  }
  // When no longer candidate was found either, the first token remains the program and the start
  // itself reports the failure.
  program = QString::fromStdString(tokens[0]);
  arguments.clear();
  for (std::size_t k = 1; k < tokens.size(); ++k) arguments << QString::fromStdString(tokens[k]);
  return true;
}

}  // namespace

int RunAndWait(const std::string& command_line, ShowMode) {
  QString program;
  QStringList arguments;
  // Only a command line without any token gives -1 here; the show mode has no effect.
  if (!SplitProgram(command_line, program, arguments)) return -1;
  std::vector<std::string> argument_list;
  for (const QString& argument : arguments) argument_list.push_back(argument.toStdString());
  // A crash gives kCrashExitCode: a failure that cannot be taken for "could
  // not start" nor for success.
  return RunProcess(program.toStdString(), argument_list, {}).exit_code;
}

bool RunDetached(const std::string& command_line) {
  QString program;
  QStringList arguments;
  if (!SplitProgram(command_line, program, arguments)) return false;
  // True says only that the program was started. Nothing waits for it, and its exit code is not
  // seen.
  return QProcess::startDetached(program, arguments);
}

}  // namespace malvexa::shell
