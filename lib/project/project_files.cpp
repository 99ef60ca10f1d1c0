#include "lib/project/project_files.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "lib/project/data_arrays.h"
#include "lib/project/project_attach.h"
#include "lib/project/report_files.h"
#include "platform/format.h"
#include "platform/text_file.h"

namespace malvexa {

namespace {

using platform::FixedText;
using platform::IntText;

// --- Number formats ------------------------------------------------------------

std::string TieValueText(int value) { return IntText(value, 2) + " "; }

std::string RealValueText(double x) { return FixedText(x, 8, 4) + " "; }

// The project initialisation refuses behaviour values below 0 or above this.
constexpr double kHighestBehaviorValue = 255;

std::string FlagText(bool flag) { return flag ? "1" : "0"; }
char FlagChar(bool flag) { return flag ? '1' : '0'; }

// Dyadic covariates take integer values from 0 to 255: three significant
// digits keep every one of them exactly (two would turn 123 into 120). A sign
// position (blank or "-"), one digit, the point, two digits, "E", the
// exponent's sign and four exponent digits: 11 characters, followed by one
// blank.
std::string DyadicValueText(double x) {
  if (!std::isfinite(x)) return platform::DefaultRealText(x) + " ";
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(x), std::chars_format::scientific, 2);
  const std::string digits(buffer, result.ptr);
  const std::size_t e = digits.find('e');
  int exponent = 0;
  const char* exponent_begin = digits.data() + e + 1;
  if (*exponent_begin == '+') ++exponent_begin;
  std::from_chars(exponent_begin, digits.data() + digits.size(), exponent);
  char exponent_text[16];
  std::snprintf(exponent_text, sizeof exponent_text, "E%c%04d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return std::string(x < 0 ? "-" : " ") + digits.substr(0, e) + exponent_text + " ";
}

// --- Writing -------------------------------------------------------------------

// Each file appears complete or not at all: it is written beside its place and
// put there when closed.
template <typename WriteLines>
void WriteDataFile(const std::string& name, const WriteLines& write_lines) {
  TextFile file(name);
  file.RewriteAtomically();
  write_lines(file);
  file.Close();
}

// The texts of the values 0..255, which every dyadic covariate holds: a
// value's text is then copied instead of formatted, the same bytes.
class DyadicValueTexts {
 public:
  // Every text has this length: the sign position, d.dd, E, the exponent's
  // sign and four digits, and the blank after it.
  static constexpr std::size_t kWidth = 12;

  DyadicValueTexts() {
    for (int v = 0; v <= 255; ++v) {
      const std::string text = DyadicValueText(v);
      text.copy(texts_[static_cast<std::size_t>(v)].data(), kWidth);
    }
  }
  // The text of x at out (at most kWidth characters: a value outside the
  // table has a text of its own, as long or shorter); past it.
  char* Put(char* out, double x) const {
    if (IsDyadicValue(x)) return Put(out, static_cast<uint8_t>(x));
    const std::string text = DyadicValueText(x);
    return out + text.copy(out, kWidth);
  }
  char* Put(char* out, uint8_t value) const {
    std::memcpy(out, texts_[value].data(), kWidth);
    return out + kWidth;
  }
  // The value whose text the kWidth characters at cell are, exactly; false
  // for any other text.
  bool ValueOf(const char* cell, uint8_t& value) const {
    // " d.ddE+000e ": the digits stand at 1, 3 and 4, the exponent at 10.
    const unsigned d0 = static_cast<unsigned char>(cell[1]) - unsigned{'0'};
    const unsigned d1 = static_cast<unsigned char>(cell[3]) - unsigned{'0'};
    const unsigned d2 = static_cast<unsigned char>(cell[4]) - unsigned{'0'};
    const unsigned exponent = static_cast<unsigned char>(cell[10]) - unsigned{'0'};
    if (exponent > 2) return false;
    // The digits weighed by the exponent without a branch on it (values of
    // one, two and three digits alternate at random in real data): the
    // digits past the point that a smaller exponent leaves out are zeros in
    // the value's text, and the comparison below sees to that.
    static constexpr unsigned kWeight[3][3] = {{1, 0, 0}, {10, 1, 0}, {100, 10, 1}};
    const unsigned* weight = kWeight[exponent];
    const unsigned v = weight[0] * d0 + weight[1] * d1 + weight[2] * d2;
    // Digits that are no digits give a wrong value or none: the comparison
    // with the value's own text refuses both.
    if (v > 255 || !SameText(cell, texts_[v].data())) return false;
    value = static_cast<uint8_t>(v);
    return true;
  }

 private:
  // The kWidth characters at a and b are the same: two loads of each.
  static bool SameText(const char* a, const char* b) {
    static_assert(kWidth == 12);
    uint64_t a8 = 0;
    uint64_t b8 = 0;
    uint32_t a4 = 0;
    uint32_t b4 = 0;
    std::memcpy(&a8, a, 8);
    std::memcpy(&b8, b, 8);
    std::memcpy(&a4, a + 8, 4);
    std::memcpy(&b4, b + 8, 4);
    return ((a8 ^ b8) | (a4 ^ b4)) == 0;
  }

  std::array<std::array<char, kWidth>, 256> texts_{};
};

const DyadicValueTexts& DyadicTexts() {
  static const DyadicValueTexts texts;
  return texts;
}

// The texts of every tie value (8 bits), likewise.
class TieValueTexts {
 public:
  // The longest text: "-128 ".
  static constexpr std::size_t kWidth = 5;

  TieValueTexts() {
    for (int v = INT8_MIN; v <= INT8_MAX; ++v) {
      Text& text = texts_[static_cast<std::size_t>(v - INT8_MIN)];
      const std::string characters = TieValueText(v);
      text.length = static_cast<uint8_t>(characters.copy(text.characters.data(), kWidth));
    }
  }
  // The text of value at out; past it.
  char* Put(char* out, int8_t value) const {
    const Text& text = texts_[static_cast<std::size_t>(value - INT8_MIN)];
    std::memcpy(out, text.characters.data(), kWidth);
    return out + text.length;
  }

 private:
  struct Text {
    std::array<char, kWidth> characters{};
    uint8_t length = 0;
  };
  std::array<Text, 256> texts_;
};

const TieValueTexts& TieTexts() {
  static const TieValueTexts texts;
  return texts;
}

// Gathers the text of the data files and hands it on in blocks of whole
// pages: the system then copies whole pages, called once per megabyte rather
// than once per line (the internal files of a large project hold some ten
// gigabytes). Its storage serves one file after the other.
class BlockWriter {
 public:
  static constexpr std::size_t kBlock = std::size_t{1} << 16;

  void Begin(TextFile& file) {
    file_ = &file;
    used_ = 0;
  }
  // Room for count bytes from the returned place on; Commit(end) takes
  // what was put there up to end.
  char* Room(std::size_t count) {
    // Commit leaves less than a block held.
    if (capacity_ < kBlock + count) Grow(kBlock + count);
    return buffer_.get() + used_;
  }
  void Commit(const char* end) {
    used_ = static_cast<std::size_t>(end - buffer_.get());
    while (used_ >= kBlock) {
      file_->WriteBlock(std::string_view(buffer_.get(), kBlock));
      used_ -= kBlock;
      std::memmove(buffer_.get(), buffer_.get() + kBlock, used_);
    }
  }
  void LineEnd() {
    char* out = Room(2);
    out[0] = '\r';
    out[1] = '\n';
    Commit(out + 2);
  }
  // Hands on the rest; the file is then complete.
  void Finish() {
    file_->WriteBlock(std::string_view(buffer_.get(), used_));
    used_ = 0;
    file_ = nullptr;
  }

 private:
  void Grow(std::size_t capacity) {
    std::unique_ptr<char[]> larger(new char[capacity]);
    if (used_ > 0) std::memcpy(larger.get(), buffer_.get(), used_);
    buffer_ = std::move(larger);
    capacity_ = capacity;
  }

  TextFile* file_ = nullptr;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
};

// n lines of n entries, each ended by CR LF: put_row(out, i) puts row i's
// entries (at most width characters each) at out and gives the place past
// them.
template <typename PutRow>
void WriteSquare(BlockWriter& writer, int n, std::size_t width, const PutRow& put_row) {
  const std::size_t longest = width * static_cast<std::size_t>(n) + 2;
  for (int i = 1; i <= n; ++i) {
    char* out = put_row(writer.Room(longest), i);
    out[0] = '\r';
    out[1] = '\n';
    writer.Commit(out + 2);
  }
}

// Entries 1..n of a row of flags as '1' and '0', flag j at bit j of the
// words; none ('0' throughout) when there are no words.
char* PutFlagRow(char* out, int n, const uint64_t* words, std::size_t first_bit) {
  if (words == nullptr) {
    std::memset(out, '0', static_cast<std::size_t>(n));
    return out + n;
  }
  for (int j = 1; j <= n; ++j) {
    const std::size_t bit = first_bit + static_cast<std::size_t>(j);
    *out++ = static_cast<char>('0' + ((words[bit >> 6] >> (bit & 63)) & 1u));
  }
  return out;
}

// The last wave or period of changing variable v written to the files: a
// behaviour variable is observed at every wave, an exogenous covariate holds
// one value per period.
int LastChangingPosition(const ModelSpecification& spec, int v) {
  return v <= spec.BehaviorVariables ? spec.NumberOfWaves : spec.NumberOfWaves - 1;
}

// --- Reading -------------------------------------------------------------------

// Input that does not hold what its file must hold.
class DataFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Blanks, then nothing or a remark in brackets: what may follow the values
// of a line (the writer ends some lines with a blank), or stand on a line of
// its own after them.
bool IsBlankOrRemark(std::string_view text) {
  for (const char c : text) {
    if (c == '[') return true;
    if (c != ' ' && c != '\t' && c != '\r') return false;
  }
  return true;
}

// A character of a file for a message: itself when it can be shown, its code
// otherwise (a NUL byte shows nothing).
std::string CharacterText(char c) {
  const auto code = static_cast<unsigned char>(c);
  if (code > ' ' && code < 127) return std::string("\"") + c + "\"";
  char text[16];
  std::snprintf(text, sizeof text, "the byte 0x%02X", code);
  return text;
}

// Reads one internal data file a line at a time, value by value from the
// line: the values of a line must all stand on it, so that a short line is
// refused instead of taking its missing values from the next one.
class DataFileReader {
 public:
  explicit DataFileReader(const std::string& name) : file_(name) { file_.Reset(); }

  int line() const { return loaded_ ? line_number_ : file_.line_number(); }

  int32_t ReadInt() {
    const std::string_view token = NextToken();
    int32_t value = 0;
    if (!platform::ParseIntToken(token, value)) {
      throw platform::ReadFailure(platform::kIoInvalidNumber, file_.name(), line_number_,
                                  "an integer was expected, found \"" + std::string(token) + "\"");
    }
    return value;
  }

  double ReadReal() {
    const std::string_view token = NextToken();
    double value = 0;
    if (!platform::ParseRealToken(token, value)) {
      throw platform::ReadFailure(platform::kIoInvalidNumber, file_.name(), line_number_,
                                  "a number was expected, found \"" + std::string(token) + "\"");
    }
    return value;
  }

  // A dyadic covariate's value. The writer gives a whole number 0..255 the
  // text d.ddE+000e, which is read here without the general conversion; any
  // other text is read as ReadReal reads it, to the same value.
  double ReadDyadicValue() {
    const std::string_view token = NextToken();
    if (token.size() == 10 && token[1] == '.' && token[4] == 'E' && token[5] == '+' && token[6] == '0' &&
        token[7] == '0' && token[8] == '0') {
      const int d0 = token[0] - '0';
      const int d1 = token[2] - '0';
      const int d2 = token[3] - '0';
      const int e = token[9] - '0';
      if (d0 >= 0 && d0 <= 9 && d1 >= 0 && d1 <= 9 && d2 >= 0 && d2 <= 9) {
        const int digits = 100 * d0 + 10 * d1 + d2;
        if (e == 2) return digits;
        if (e == 1 && digits % 10 == 0) return digits / 10;
        if (e == 0 && digits % 100 == 0) return digits / 100;
      }
    }
    double value = 0;
    if (!platform::ParseRealToken(token, value)) {
      throw platform::ReadFailure(platform::kIoInvalidNumber, file_.name(), line_number_,
                                  "a number was expected, found \"" + std::string(token) + "\"");
    }
    return value;
  }

  // A row of n dyadic values laid out as the writer lays out whole numbers
  // 0..255, and nothing else on its line: its values into values[0..n-1],
  // and the line is read. False, with nothing read, for any other line;
  // ReadDyadicValue then reads it, to the same values.
  bool ReadWrittenDyadicRow(int n, uint8_t* values) {
    Load("values");
    const DyadicValueTexts& texts = DyadicTexts();
    const std::size_t width = DyadicValueTexts::kWidth;
    if (at_ != 0 || text_.size() != width * static_cast<std::size_t>(n)) return false;
    const char* cell = text_.data();
    for (int j = 0; j < n; ++j, cell += width) {
      if (!texts.ValueOf(cell, values[j])) return false;
    }
    at_ = text_.size();
    return true;
  }

  // A row of n tie values laid out as the writer lays out the values -9..9,
  // and nothing else on its line: its values into values[0..n-1], and the
  // line is read. False, with nothing read, for any other line; ReadInt then
  // reads it, to the same values.
  bool ReadWrittenTieRow(int n, int8_t* values) {
    Load("values");
    const std::size_t width = 3;
    if (at_ != 0 || text_.size() != width * static_cast<std::size_t>(n)) return false;
    const char* cell = text_.data();
    for (int j = 0; j < n; ++j, cell += width) {
      const int digit = cell[1] - '0';
      if (cell[2] != ' ' || digit < 0 || digit > 9) return false;
      if (cell[0] == ' ') {
        values[j] = static_cast<int8_t>(digit);
      } else if (cell[0] == '-' && digit > 0) {
        values[j] = static_cast<int8_t>(-digit);
      } else {
        return false;
      }
    }
    at_ = text_.size();
    return true;
  }

  // The next n flags of the line into flags[0..n-1], as n calls of ReadFlag
  // read them; false, with nothing read, when the line holds fewer.
  bool ReadFlagRow(int n, bool* flags) {
    Load("flags");
    const auto count = static_cast<std::size_t>(n);
    if (text_.size() - at_ < count) return false;
    const char* flag = text_.data() + at_;
    bool other = false;
    for (std::size_t j = 0; j < count; ++j) {
      flags[j] = flag[j] == '1';
      other |= !flags[j] && flag[j] != '0';
    }
    if (other) {
      // Read again one by one: ReadFlag stops at the first that is no flag
      // and names it.
      for (std::size_t j = 0; j < count; ++j) ReadFlag();
    }
    at_ += count;
    return true;
  }

  // A value that the writer can have written only from lowest..highest.
  double ReadRealWithin(double lowest, double highest, const char* what) {
    const double value = ReadReal();
    if (!(value >= lowest && value <= highest)) {
      std::ostringstream text;
      text << what << " value " << value << " on line " << line() << " lies outside " << lowest << ".." << highest;
      throw DataFault(text.str());
    }
    return value;
  }

  // "1" is true, "0" false; the writer writes nothing else.
  bool ReadFlag() {
    RequireEntry("flags");
    const char flag = text_[at_++];
    if (flag != '0' && flag != '1') {
      throw DataFault("line " + IntToText(line_number_) + " holds " + CharacterText(flag) +
                      " where a flag 0 or 1 was expected");
    }
    return flag == '1';
  }

  // Past the rest of the current line, which holds nothing more: a line
  // longer than the project's is no line of its files.
  void NextLine() {
    if (!loaded_) Load("values");
    loaded_ = false;
    const std::string_view rest = text_.substr(at_);
    if (!IsBlankOrRemark(rest)) {
      // The first value too many, as far as it can be shown.
      const std::size_t first = rest.find_first_not_of(" \t");
      const std::size_t end = rest.find_first_of(" \t\r", first);
      std::string shown(rest.substr(first, std::min(end, first + 20) - first));
      for (char& c : shown) {
        if (static_cast<unsigned char>(c) < ' ' || static_cast<unsigned char>(c) >= 127) c = '?';
      }
      throw DataFault("line " + IntToText(line_number_) + " holds more values than the project has, from \"" +
                      shown + "\" on");
    }
  }

  // The end of the file after its last value: lines that are not blank
  // hold more than the project has.
  void RequireEnd() {
    std::string_view line;
    while (!file_.Eof()) {
      const int number = file_.line_number();
      file_.ReadLineView(line);
      if (!IsBlankOrRemark(line)) {
        throw DataFault("line " + IntToText(number) + " lies past the project's data, which end on line " +
                        IntToText(line_number_));
      }
    }
  }

 private:
  // The current line, read when its first value is asked for.
  void Load(const char* what) {
    if (loaded_) return;
    if (file_.Eof()) {
      throw DataFault("the file ends at line " + IntToText(file_.line_number()) + " before all " + what +
                      " were read");
    }
    line_number_ = file_.line_number();
    ended_by_line_end_ = file_.ReadLineView(text_);
    at_ = 0;
    loaded_ = true;
  }

  void RequireEntry(const char* what) {
    Load(what);
    if (at_ < text_.size()) return;
    if (!ended_by_line_end_) {
      throw DataFault("the file ends at line " + IntToText(line_number_) + " before all " + what + " were read");
    }
    throw DataFault("line " + IntToText(line_number_) + " holds fewer " + what + " than expected");
  }

  std::string_view NextToken() {
    Load("values");
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
    RequireEntry("values");
    const std::size_t start = at_;
    while (at_ < text_.size() && text_[at_] != ' ' && text_[at_] != '\t') ++at_;
    return text_.substr(start, at_ - start);
  }

  TextFile file_;
  std::string_view text_;  // the current line, seen where the file holds it
  std::size_t at_ = 0;
  bool loaded_ = false;
  bool ended_by_line_end_ = true;
  int line_number_ = 1;
};

// What every data file read reports to; Fatal is the fatal stop that also
// marks the read failed.
struct DataReadContext {
  ModelSpecification& spec;
  bool& error;
  TextFile& OutFile;
  TextFile& LogFile;
  // The first tie-value file with a value outside -1..1 (0: none).
  int wave_out_of_range = 0;

  void Fatal(const std::string& message) {
    ErrorStop(spec, message, OutFile, LogFile);
    error = true;
  }
  // For a file that is missing or cannot be read.
  void FileFatal(const std::string& message) {
    FileErrorStop(spec, message, OutFile, LogFile);
    error = true;
  }
};

// "Reading file <name>" on the log. The line is put together in storage
// kept between files: a project's reading writes one per file.
void LogReadingFile(TextFile& LogFile, const std::string& name) {
  thread_local std::string line;
  line.assign("Reading file ").append(name);
  LogFile.WriteLn(line);
}

// Storage for a row of n values, kept between the files of a reading: each
// file asked for its own before.
template <typename T>
T* KeptRow(std::size_t n) {
  thread_local std::unique_ptr<T[]> row;
  thread_local std::size_t held = 0;
  if (held < n) {
    row.reset(new T[n]);
    held = n;
  }
  return row.get();
}

// Reads one file with read_values; false (after the fatal stop) when the file
// is missing or does not hold what it must.
template <typename ReadValues>
bool ReadDataFile(DataReadContext& context, const std::string& name, const ReadValues& read_values) {
  LogReadingFile(context.LogFile, name);
  std::string problem;
  bool opened = false;
  try {
    DataFileReader reader(name);
    opened = true;
    read_values(reader);
    reader.RequireEnd();
    return true;
  } catch (const platform::IoError& e) {
    // The file is opened without a look first; only a failed open asks
    // whether the file is there, to say which of the two went wrong.
    if (!opened && !platform::FileExists(name)) {
      context.FileFatal("File " + name + " is not found.");
      return false;
    }
    // A value that is not a number is what the file holds; anything else
    // is the file itself.
    if (e.code() != platform::kIoInvalidNumber) {
      context.FileFatal("Problems reading file " + name + ": " + e.what() + ".");
      return false;
    }
    problem = e.what();
  } catch (const DataFault& e) {
    problem = e.what();
  } catch (const std::bad_alloc&) {
    // A value that never ends (a damaged file without blanks or line ends)
    // is gathered until memory runs out.
    std::error_code size_error;
    const std::uintmax_t bytes = std::filesystem::file_size(name, size_error);
    problem = "there is not enough memory to read it";
    if (!size_error) problem += " (a file of " + std::to_string((bytes + 999999) / 1000000) + " MB)";
  }
  // The project's own files hold only what tavro01 wrote: one that holds
  // anything else cannot be read.
  context.FileFatal("Problems reading file " + name + ": " + problem + ".");
  return false;
}

// n lines of n dyadic values into set(i, j, value).
// A row as the writer wrote it is taken whole; any other row value by value.
template <typename Set>
void ReadDyadicSquare(DataFileReader& reader, int n, const Set& set) {
  uint8_t* const row = KeptRow<uint8_t>(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) {
    if (reader.ReadWrittenDyadicRow(n, row)) {
      for (int j = 1; j <= n; ++j) set(i, j, row[j - 1]);
    } else {
      for (int j = 1; j <= n; ++j) set(i, j, reader.ReadDyadicValue());
    }
    reader.NextLine();
  }
}

// n lines of n dyadic values into the rows of a table of bytes, entry (i, j)
// at row(i)[j - 1]; a value that a byte cannot hold exactly is refused.
template <typename Row>
void ReadDyadicByteSquare(DataFileReader& reader, int n, const Row& row) {
  for (int i = 1; i <= n; ++i) {
    uint8_t* values = row(i);
    // A row as the writer wrote it is taken whole; any other row value by
    // value, to the same values.
    if (!reader.ReadWrittenDyadicRow(n, values)) {
      for (int j = 0; j < n; ++j) {
        const double value = reader.ReadDyadicValue();
        if (!IsDyadicValue(value)) {
          throw DataFault("line " + IntToText(reader.line()) + " holds the value" + platform::DefaultRealText(value) +
                          "; a dyadic covariate is a whole number from 0 to 255");
        }
        values[j] = static_cast<uint8_t>(value);
      }
    }
    reader.NextLine();
  }
}

// n lines of n flags, row i's flags 1..n handed to set_row(i, flags) as
// flags[0..n-1].
template <typename SetRow>
void ReadFlagRows(DataFileReader& reader, int n, const SetRow& set_row) {
  bool* const row = KeptRow<bool>(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) {
    if (!reader.ReadFlagRow(n, row)) {
      for (int j = 0; j < n; ++j) row[j] = reader.ReadFlag();
    }
    set_row(i, static_cast<const bool*>(row));
    reader.NextLine();
  }
}

// n lines of n flags into set(i, j, flag).
template <typename Set>
void ReadFlagSquare(DataFileReader& reader, int n, const Set& set) {
  ReadFlagRows(reader, n, [n, &set](int i, const bool* flags) {
    for (int j = 1; j <= n; ++j) set(i, j, flags[j - 1]);
  });
}

bool ReadTieValues(DataReadContext& context) {
  ModelSpecification& spec = context.spec;
  const int n = spec.NumberOfActors;
  spec.MinTieValue = 0;
  spec.MaxTieValue = 1;
  int8_t* const row = KeptRow<int8_t>(static_cast<std::size_t>(n));
  for (int m = 1; m <= spec.NumberOfWaves; ++m) {
    const bool read = ReadDataFile(context, NumberedFileName(spec.ProjectName, ".d", m), [&](DataFileReader& r) {
      for (int i = 1; i <= n; ++i) {
        // The row found once; its last entry is checked as every entry was.
        int8_t* const ties = &DataArrays.ObservedNets(m, i, 0);  // (m, i, j) at ties[j]
        assert(n < DataArrays.ObservedNets.extent(2));
        // A row as the writer wrote it is taken whole.
        const bool written = r.ReadWrittenTieRow(n, row);
        for (int j = 1; j <= n; ++j) {
          int32_t value = 0;
          if (written) {
            value = row[j - 1];
          } else {
            value = r.ReadInt();
            if (value < INT8_MIN || value > INT8_MAX) {
              throw DataFault("tie value " + IntToText(value) + " on line " + IntToText(r.line()) +
                              " lies outside " + IntToText(INT8_MIN) + ".." + IntToText(INT8_MAX));
            }
          }
          const auto tie = static_cast<int8_t>(value);
          ties[j] = tie;
          if (tie < spec.MinTieValue) spec.MinTieValue = tie;
          if (tie > spec.MaxTieValue) spec.MaxTieValue = tie;
        }
        r.NextLine();
      }
    });
    if (!read) return false;
    if (context.wave_out_of_range == 0 && (spec.MinTieValue < -1 || spec.MaxTieValue > 1)) {
      context.wave_out_of_range = m;
    }
  }
  return true;
}

// False after the fatal stop for tie values outside -1..1.
bool CheckTieRange(DataReadContext& context) {
  ModelSpecification& spec = context.spec;
  spec.SignedNetwork = spec.MinTieValue < 0;
  if (spec.MinTieValue < -1 || spec.MaxTieValue > 1) {
    context.OutFile.WriteLn("Network data files contain numbers ranging from " + IntToText(spec.MinTieValue) +
                            " to " + IntToText(spec.MaxTieValue) + ".");
    // tavro01 writes no other value: the file is not the project's.
    context.FileFatal(ErrorInFile(NumberedFileName(spec.ProjectName, ".d", context.wave_out_of_range), 0,
                                  "Incorrect range in network files."));
    return false;
  }
  if (spec.SignedNetwork && spec.ModelType >= 0) {
    context.LogFile.WriteLn("Error in .MO file: Modeltype = " + IntToText(spec.ModelType) +
                            ", but data contain negative numbers.");
    spec.ModelType = -1;
    context.LogFile.WriteLn("ModelType changed to " + IntToText(spec.ModelType) + ".");
  }
  return true;
}

bool ReadTieFlags(DataReadContext& context) {
  const ModelSpecification& spec = context.spec;
  const int n = spec.NumberOfActors;
  for (int m = 1; m <= spec.NumberOfWaves; ++m) {
    if (!ReadDataFile(context, NumberedFileName(spec.ProjectName, ".m", m), [&](DataFileReader& r) {
          ReadFlagSquare(r, n, [m](int i, int j, bool flag) { SetTieMissing(i, j, m, flag); });
        })) {
      return false;
    }
  }
  for (int m = 1; m <= spec.NumberOfWaves; ++m) {
    if (!ReadDataFile(context, NumberedFileName(spec.ProjectName, ".s", m), [&](DataFileReader& r) {
          ReadFlagSquare(r, n, [m](int i, int j, bool flag) { SetTieStructural(i, j, m, flag); });
        })) {
      return false;
    }
  }
  return true;
}

bool ReadActorVariables(DataReadContext& context) {
  const ModelSpecification& spec = context.spec;
  const int n = spec.NumberOfActors;
  const std::string& P = spec.ProjectName;
  if (spec.ConstantCovariates > 0) {
    const int A = spec.ConstantCovariates;
    if (!ReadDataFile(context, P + ".dav", [&](DataFileReader& r) {
          for (int i = 1; i <= n; ++i) {
            double* const covariates = &DataArrays.ConstCovars(i, 0);  // (i, k) at covariates[k]
            assert(A < DataArrays.ConstCovars.extent(1));
            for (int k = 1; k <= A; ++k) covariates[k] = r.ReadReal();
            r.NextLine();
          }
        })) {
      return false;
    }
    if (!ReadDataFile(context, P + ".mav", [&](DataFileReader& r) {
          for (int i = 1; i <= n; ++i) {
            for (int k = 1; k <= A; ++k) SetConstCovarMissing(i, k, r.ReadFlag());
            r.NextLine();
          }
        })) {
      return false;
    }
  }
  if (spec.ChangingVariables > 0) {
    if (!ReadDataFile(context, P + ".dac", [&](DataFileReader& r) {
          for (int i = 1; i <= n; ++i) {
            for (int v = 1; v <= spec.ChangingVariables; ++v) {
              double* const values = &DataArrays.ChangingCovars(i, v, 0);  // (i, v, m) at values[m]
              const bool behavior = v <= spec.BehaviorVariables;
              const int last = LastChangingPosition(spec, v);
              assert(last < DataArrays.ChangingCovars.extent(2));
              for (int m = 1; m <= last; ++m) {
                values[m] = behavior ? r.ReadRealWithin(0, kHighestBehaviorValue, "behavior") : r.ReadReal();
              }
            }
            r.NextLine();
          }
        })) {
      return false;
    }
    if (!ReadDataFile(context, P + ".mac", [&](DataFileReader& r) {
          for (int i = 1; i <= n; ++i) {
            for (int v = 1; v <= spec.ChangingVariables; ++v) {
              for (int m = 1; m <= LastChangingPosition(spec, v); ++m) SetChangingCovarMissing(i, v, m, r.ReadFlag());
            }
            r.NextLine();
          }
        })) {
      return false;
    }
  }
  return true;
}

// A file whose values the program does not use: it must be there, as every
// file of the project, but is not read.
bool PassDataFile(DataReadContext& context, const std::string& name) {
  LogReadingFile(context.LogFile, name);
  if (!platform::FileExists(name)) {
    context.FileFatal("File " + name + " is not found.");
    return false;
  }
  return true;
}

bool ReadDyadicCovariates(DataReadContext& context) {
  const ModelSpecification& spec = context.spec;
  const int n = spec.NumberOfActors;
  const std::string& P = spec.ProjectName;
  if (!spec.DyadicCovariatesWanted) {
    for (int k = 1; k <= spec.ConstantDyadicCovariates; ++k) {
      if (!PassDataFile(context, NumberedFileName(P, ".z", k))) return false;
      if (!PassDataFile(context, NumberedFileName(P, ".n", k))) return false;
    }
    for (int k = 1; k <= spec.ChangingDyadicCovariates; ++k) {
      if (!PassDataFile(context, NumberedFileName(P, ".zc", k))) return false;
      if (!PassDataFile(context, NumberedFileName(P, ".nc", k))) return false;
    }
    return true;
  }
  for (int k = 1; k <= spec.ConstantDyadicCovariates; ++k) {
    if (!ReadDataFile(context, NumberedFileName(P, ".z", k), [&](DataFileReader& r) {
          ReadDyadicSquare(r, n, [k](int i, int j, double value) { DataArrays.ConstDyads(i, j, k) = value; });
        })) {
      return false;
    }
    if (!ReadDataFile(context, NumberedFileName(P, ".n", k), [&](DataFileReader& r) {
          ReadFlagSquare(r, n, [k](int i, int j, bool flag) { SetConstDyadMissing(i, j, k, flag); });
        })) {
      return false;
    }
  }
  for (int k = 1; k <= spec.ChangingDyadicCovariates; ++k) {
    if (!ReadDataFile(context, NumberedFileName(P, ".zc", k), [&](DataFileReader& r) {
          for (int m = 1; m <= spec.NumberOfWaves - 1; ++m) {
            // The table holds only what a dyadic covariate can be.
            ReadDyadicByteSquare(r, n, [k, m](int i) { return &DataArrays.ChangingDyads(k - 1, m - 1, i, 1); });
            r.NextLine();  // the empty line after each period
          }
        })) {
      return false;
    }
    if (!ReadDataFile(context, NumberedFileName(P, ".nc", k), [&](DataFileReader& r) {
          for (int m = 1; m <= spec.NumberOfWaves - 1; ++m) {
            ReadFlagRows(r, n, [n, k, m](int i, const bool* flags) {
              // A period holds flags only from its first missing value on:
              // a row without one changes nothing until then.
              const SparseFlagPlanes& planes = DataArrays.ChangingDyadMissingFlags;
              if (planes.PlaneWords(planes.Plane(k - 1, m - 1)) == nullptr &&
                  std::find(flags, flags + n, true) == flags + n) {
                return;
              }
              for (int j = 1; j <= n; ++j) SetChangingDyadMissing(i, j, k, m, flags[j - 1]);
            });
            r.NextLine();
          }
        })) {
      return false;
    }
  }
  return true;
}

bool ReadCompositionTimes(DataReadContext& context) {
  const ModelSpecification& spec = context.spec;
  if (!spec.CompositionChange) return true;
  const int n = spec.NumberOfActors;
  return ReadDataFile(context, spec.ProjectName + ".dex", [&](DataFileReader& r) {
    for (int i = 1; i <= n; ++i) {
      CompositionTime& times = DataArrays.CompositionTimes[static_cast<std::size_t>(i)];
      times.join = r.ReadReal();
      times.leave = r.ReadReal();
      r.NextLine();
    }
  });
}

}  // namespace

std::string NumberedFileName(const std::string& project, const std::string& extension, int k) {
  return project + extension + (k < 10 ? "0" : "") + IntToText(k);
}

void ReadPDefinition(ModelSpecification& spec, bool& error, TextFile& OutFile, TextFile& LogFile) {
  error = false;
  const int M = spec.NumberOfWaves;
  if (M >= 100) {
    OutFile.Write(IntToText(M)).WriteLn(" observations is not implemented in ReadPDefinition.");
    ErrorStop(spec, "Too many observations in ReadPdefinition in S_DAT.", OutFile, LogFile);
    error = true;
    return;
  }
  const int n = spec.NumberOfActors;
  const std::string& P = spec.ProjectName;

  BlockWriter writer;  // its storage serves every file
  const TieValueTexts& tie_texts = TieTexts();
  for (int m = 1; m <= M; ++m) {
    WriteDataFile(NumberedFileName(P, ".d", m), [&](TextFile& file) {
      writer.Begin(file);
      WriteSquare(writer, n, TieValueTexts::kWidth, [&, m](char* out, int i) {
        const int8_t* values = &DataArrays.ObservedNets(m, i, 0);
        for (int j = 1; j <= n; ++j) out = tie_texts.Put(out, values[j]);
        return out;
      });
      writer.Finish();
    });
  }
  for (int m = 1; m <= M; ++m) {
    WriteDataFile(NumberedFileName(P, ".m", m), [&](TextFile& file) {
      writer.Begin(file);
      WriteSquare(writer, n, 1, [n, m](char* out, int i) { return PutFlagRow(out, n, TieMissingRow(i, m).words, 0); });
      writer.Finish();
    });
  }
  for (int m = 1; m <= M; ++m) {
    WriteDataFile(NumberedFileName(P, ".s", m), [&](TextFile& file) {
      writer.Begin(file);
      WriteSquare(writer, n, 1,
                  [n, m](char* out, int i) { return PutFlagRow(out, n, TieStructuralRow(i, m).words, 0); });
      writer.Finish();
    });
  }

  if (spec.ConstantCovariates > 0) {
    const int A = spec.ConstantCovariates;
    WriteDataFile(P + ".dav", [&](TextFile& file) {
      for (int i = 1; i <= n; ++i) {
        for (int k = 1; k <= A; ++k) file.Write(RealValueText(DataArrays.ConstCovars(i, k)));
        file.WriteLn();
      }
    });
    WriteDataFile(P + ".mav", [&](TextFile& file) {
      for (int i = 1; i <= n; ++i) {
        for (int k = 1; k <= A; ++k) file.Write(FlagText(ConstCovarMissing(i, k)));
        file.WriteLn();
      }
    });
  }

  if (spec.ChangingVariables > 0) {
    WriteDataFile(P + ".dac", [&](TextFile& file) {
      for (int i = 1; i <= n; ++i) {
        for (int v = 1; v <= spec.ChangingVariables; ++v) {
          for (int m = 1; m <= LastChangingPosition(spec, v); ++m) {
            file.Write(RealValueText(DataArrays.ChangingCovars(i, v, m)));
          }
        }
        file.WriteLn();
      }
    });
    WriteDataFile(P + ".mac", [&](TextFile& file) {
      for (int i = 1; i <= n; ++i) {
        for (int v = 1; v <= spec.ChangingVariables; ++v) {
          for (int m = 1; m <= LastChangingPosition(spec, v); ++m) file.Write(FlagText(ChangingCovarMissing(i, v, m)));
        }
        file.WriteLn();
      }
    });
  }

  const DyadicValueTexts& dyadic_texts = DyadicTexts();
  const std::size_t dyadic_width = DyadicValueTexts::kWidth;
  for (int k = 1; k <= spec.ConstantDyadicCovariates; ++k) {
    WriteDataFile(NumberedFileName(P, ".z", k), [&](TextFile& file) {
      writer.Begin(file);
      WriteSquare(writer, n, dyadic_width, [&, k](char* out, int i) {
        for (int j = 1; j <= n; ++j) out = dyadic_texts.Put(out, DataArrays.ConstDyads(i, j, k));
        return out;
      });
      writer.Finish();
    });
    WriteDataFile(NumberedFileName(P, ".n", k), [&](TextFile& file) {
      writer.Begin(file);
      WriteSquare(writer, n, 1, [n, k](char* out, int i) {
        for (int j = 1; j <= n; ++j) *out++ = FlagChar(ConstDyadMissing(i, j, k));
        return out;
      });
      writer.Finish();
    });
  }

  for (int k = 1; k <= spec.ChangingDyadicCovariates; ++k) {
    WriteDataFile(NumberedFileName(P, ".zc", k), [&](TextFile& file) {
      writer.Begin(file);
      for (int m = 1; m <= M - 1; ++m) {
        WriteSquare(writer, n, dyadic_width, [&, k, m](char* out, int i) {
          const uint8_t* values = &DataArrays.ChangingDyads(k - 1, m - 1, i, 0);
          for (int j = 1; j <= n; ++j) out = dyadic_texts.Put(out, values[j]);
          return out;
        });
        writer.LineEnd();
      }
      writer.Finish();
    });
    WriteDataFile(NumberedFileName(P, ".nc", k), [&](TextFile& file) {
      writer.Begin(file);
      const SparseFlagPlanes& flags = DataArrays.ChangingDyadMissingFlags;
      for (int m = 1; m <= M - 1; ++m) {
        // A plane's flags lie as its values do, row i from bit i (n + 1).
        const uint64_t* words = flags.PlaneWords(flags.Plane(k - 1, m - 1));
        WriteSquare(writer, n, 1, [n, words](char* out, int i) {
          return PutFlagRow(out, n, words, static_cast<std::size_t>(i) * static_cast<std::size_t>(n + 1));
        });
        writer.LineEnd();
      }
      writer.Finish();
    });
  }

  if (spec.CompositionChange) {
    WriteDataFile(P + ".dex", [&](TextFile& file) {
      for (int i = 1; i <= n; ++i) {
        const CompositionTime& times = DataArrays.CompositionTimes[static_cast<std::size_t>(i)];
        file.Write(RealValueText(times.join)).WriteLn(RealValueText(times.leave));
      }
    });
  }
}

void ReadProjectData(ModelSpecification& spec, bool& error, TextFile& OutFile, TextFile& LogFile) {
  error = false;
  const int M = spec.NumberOfWaves;
  WriteHeading(2, LogFile, "Read project data.");
  LogFile.WriteLn("Read data for " + IntToText(M) + " observation" + (M > 1 ? "s." : "."));

  // After a fatal stop the data arrays are released: nothing more is read.
  DataReadContext context{spec, error, OutFile, LogFile};
  if (!ReadTieValues(context)) return;
  if (!CheckTieRange(context)) return;
  if (!ReadTieFlags(context)) return;
  if (!ReadActorVariables(context)) return;
  if (!ReadDyadicCovariates(context)) return;
  if (!ReadCompositionTimes(context)) return;

  PrepareData(spec, OutFile);
  // The signed model lowers ties below 0: on a 0/1 network its decrease
  // options have no tie to act on.
  if (M >= 2 && !spec.Symmetric && spec.ModelType < 0 && !spec.SignedNetwork) {
    context.Fatal("Model Type " + IntToText(spec.ModelType) +
                  " is meant for signed networks, but the network data contain no negative values.");
  }
}

}  // namespace malvexa
