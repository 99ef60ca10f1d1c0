// A small ini file: "[Section]" lines and "key=value" lines under them.
// Sections and keys are found without regard to letter case, as the
// settings file has always been read; values are kept exactly as they stand
// (a backslash is an ordinary character). Lines that are neither, and every
// section and key not written, are kept as they were.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace malvexa::shell {

class IniFile {
 public:
  // Reads the file when it exists as a file; a missing file is an empty one.
  // An existing file that cannot be read throws platform::IoError.
  explicit IniFile(std::string path);

  const std::string& path() const { return path_; }

  // The value of the first such key in the first such section, or the
  // default when there is none. A key with nothing after "=" is present and
  // empty.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view default_value) const;
  // Replaces the key's line, or adds it at the end of its section (the
  // section at the end of the file when there is none). In memory only.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);

  // Replaces the file in one step with CR LF line ends; a failure throws
  // platform::IoError and leaves the old file whole.
  void UpdateFile() const;

 private:
  // Index of the "[section]" line, or -1.
  int FindSection(std::string_view section) const;
  // Index of the key's line within the section starting at section_line, or -1.
  int FindKey(int section_line, std::string_view key) const;
  // One past the last line of the section's own keys (trailing empty lines
  // belong to the gap before the next section).
  int SectionEnd(int section_line) const;

  std::string path_;
  std::vector<std::string> lines_;  // without line ends
};

}  // namespace malvexa::shell
