// Reading and writing the lines of a session file: the steps' section
// readers walk the file line by line and split TAB-separated fields.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace malvexa::shell {

// Every line of a text file, line ends (CR LF or LF) removed; throws
// platform::IoError when the file cannot be read.
std::vector<std::string> ReadFileLines(const std::string& file_name);
// The lines of a text, line ends (CR LF or LF) removed; a final line end
// starts no further line.
std::vector<std::string> SplitLines(const std::string& content);

// Field n (1-based) of a TAB-separated line, as the section readers split
// it. A line that begins with a TAB has an empty first field, so an empty
// title written before its file name reads back as an empty title.
std::string TabField(std::string_view line, int n);

// A strict integer line: the whole line, blanks around it allowed; throws
// ConversionError.
int LineInt(std::string_view line);

// The lines of a session file with a read position.
class SessionLines {
 public:
  SessionLines(std::string file_name);
  bool AtEnd() const { return pos_ >= lines_.size(); }
  // Whether the next line is the file's last one.
  bool AtLastLine() const { return pos_ + 1 == lines_.size(); }
  // Whether the file's last line has its line end (an empty file has).
  bool EndsWithLineEnd() const { return ends_with_line_end_; }
  // Moves past the line equal to header; false (at the end) when there is none.
  bool SkipPast(std::string_view header);
  // The next line; a missing line is an input/output error.
  std::string Next();
  // The same line without a copy; valid while these lines are.
  const std::string& NextInPlace();
  void Skip() { Next(); }
  int NextInt() { return LineInt(Next()); }
  // The next line, or an empty one past the end (a section that ends early
  // reads empty texts and zeros).
  std::string NextOrEmpty();
  const std::string& file_name() const { return file_name_; }
  // The number (from 1) of the line read last.
  int line_number() const { return static_cast<int>(pos_); }

 private:
  std::string file_name_;
  std::vector<std::string> lines_;
  std::size_t pos_ = 0;
  bool ends_with_line_end_ = true;
};

}  // namespace malvexa::shell
