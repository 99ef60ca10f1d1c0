/*
 * Loads a text file as a whole and hands out its lines, either all at once or through a reading
 * position that only moves forward. SessionLines reads the file in its constructor, so a missing
 * or unreadable file fails there and the later calls work on memory alone. A caller finds its
 * section with SkipPast, takes the lines after it in order, and cuts them with TabField or
 * LineInt.
 */
#include "shell/session/session_file_lines.h"


#include "platform/text_file.h"
#include "shell/session/shell_helpers.h"

namespace malvexa::shell {

std::vector<std::string> ReadFileLines(const std::string& file_name) {
  std::string content;
  const int result = platform::ReadFileBytes(file_name, content);
  if (result == platform::kIoFileNotFound) {
    throw platform::IoError(platform::kIoFileNotFound, file_name, 0, "File not found");
  }
  if (result != platform::kIoOk) throw platform::IoError(result, file_name, 0, "Read error");
  return SplitLines(content);
}

std::vector<std::string> SplitLines(const std::string& content) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(start, end - start);
    // Exactly one CR goes with the line end, so a line written with a CR of its own keeps it.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::string TabField(std::string_view line, int n) {
  static const SeparatorSet kTab("\t");
  // For "\ta.dat", field 1 is empty and field 2 is asked for as word 1, which gives "a.dat".
  if (!line.empty() && line.front() == '\t') {
    if (n == 1) return {};
    // The field splitter skips one leading separator: the fields after the
    // empty first one are its fields 1, 2, ...
    return ExtractShortWord(n - 1, line, kTab);
  }
  return ExtractShortWord(n, line, kTab);
}

int LineInt(std::string_view line) { return StrToInt(line); }

SessionLines::SessionLines(std::string file_name) : file_name_(std::move(file_name)) {
  std::string content;
  const int result = platform::ReadFileBytes(file_name_, content);
  if (result == platform::kIoFileNotFound) {
    throw platform::IoError(platform::kIoFileNotFound, file_name_, 0, "File not found");
  }
  if (result != platform::kIoOk) throw platform::IoError(result, file_name_, 0, "Read error");
  lines_ = SplitLines(content);
  ends_with_line_end_ = content.empty() || content.back() == '\n';
}

// The search starts at the current position and never turns back: a header already passed is not
// found, and the failed search leaves the position at the end.
bool SessionLines::SkipPast(std::string_view header) {
  while (pos_ < lines_.size()) {
    if (lines_[pos_++] == header) return true;
  }
  return false;
}

std::string SessionLines::Next() { return NextInPlace(); }

const std::string& SessionLines::NextInPlace() {
  if (pos_ >= lines_.size()) {
    // The error names the missing line: 13 for a file of 12 lines.
    throw platform::IoError(platform::kIoReadPastEnd, file_name_, static_cast<int>(pos_) + 1,
                            "Read beyond end of file");
  }
  return lines_[pos_++];
}

std::string SessionLines::NextOrEmpty() { return pos_ < lines_.size() ? lines_[pos_++] : std::string(); }

}  // namespace malvexa::shell
