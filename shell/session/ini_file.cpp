/*
 * Keeps an INI file as a list of text lines, read once on construction. Lookups parse those lines
 * afresh at each call, first finding the section header and then the key below it, so there is no
 * index to keep in step with edits. Writes change the list alone; the file on disk stays as it was
 * until UpdateFile is called. Section and key names match without regard to case or surrounding
 * blanks.
 */
#include "shell/session/ini_file.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <utility>

#include "platform/text_file.h"
#include "shell/session/shell_helpers.h"

namespace malvexa::shell {
namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (std::tolower(static_cast<unsigned char>(a[k])) != std::tolower(static_cast<unsigned char>(b[k]))) {
      return false;
    }
  }
  return true;
}

// The name of a "[Section]" line; false for any other line.
bool SectionName(std::string_view line, std::string& name) {
  const std::string trimmed = Trim(line);
  if (trimmed.empty() || trimmed[0] != '[') return false;
  const std::size_t close = trimmed.find(']');
  // Without a closing bracket the rest of the line is the name. In "[ Main ] x" the bracket is at
  // 7, so 6 characters from 1 are taken and trimmed to "Main".
  name = Trim(std::string_view(trimmed).substr(1, close == std::string::npos ? std::string::npos : close - 1));
  return true;
}

// The key of a "key=value" line; false for a comment or a line without "=".
bool KeyName(std::string_view line, std::string& key) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return false;
  const std::string trimmed = Trim(line);
  if (trimmed.empty() || trimmed[0] == ';') return false;
  key = Trim(line.substr(0, equals));
  return true;
}

[[noreturn]] void Unreadable(const std::string& path) {
  throw platform::IoError(platform::kIoAccessDenied, path, 0,
                          "I/O error 5 (access denied) in file " + path + ": cannot read the file");
}

}  // namespace

IniFile::IniFile(std::string path) : path_(platform::ResolveFileName(path)) {
  std::error_code ec;
  const auto status = std::filesystem::status(path_, ec);
  // A file that does not exist leaves the list empty: every read then gives its default.
  if (!std::filesystem::exists(status)) return;
  if (!std::filesystem::is_regular_file(status)) Unreadable(path_);
  std::ifstream in(path_, std::ios::binary);
  if (!in) Unreadable(path_);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines_.push_back(std::move(line));
  }
  // The loop ends alike at the end of the file and on a read error; a list cut short by an error
  // would later be written back over the whole file.
  if (in.bad()) Unreadable(path_);
}

int IniFile::FindSection(std::string_view section) const {
  std::string name;
  for (std::size_t k = 0; k < lines_.size(); ++k) {
    if (SectionName(lines_[k], name) && SameIgnoringCase(name, Trim(section))) return static_cast<int>(k);
  }
  return -1;
}

int IniFile::FindKey(int section_line, std::string_view key) const {
  std::string name;
  for (std::size_t k = section_line + 1; k < lines_.size(); ++k) {
    // The next header ends the search, so a key of the same name in a later section is not found.
    if (SectionName(lines_[k], name)) break;
    if (KeyName(lines_[k], name) && SameIgnoringCase(name, Trim(key))) return static_cast<int>(k);
  }
  return -1;
}

// The index just after the section's last non-blank line. With the header at 4, a key at 5, a
// blank line at 6 and the next header at 7 it gives 6, so a new key goes before the blank line.
int IniFile::SectionEnd(int section_line) const {
  std::string name;
  int end = section_line + 1;
  for (std::size_t k = section_line + 1; k < lines_.size(); ++k) {
    if (SectionName(lines_[k], name)) break;
    if (!Trim(lines_[k]).empty()) end = static_cast<int>(k) + 1;
  }
  return end;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view default_value) const {
  const int section_line = FindSection(section);
  if (section_line < 0) return std::string(default_value);
  const int key_line = FindKey(section_line, key);
  if (key_line < 0) return std::string(default_value);
  const std::string& line = lines_[key_line];
  // All after the first "=" is returned untrimmed: "a=b=c" gives "b=c", and "a=" gives an empty
  // string, not the default.
  return line.substr(line.find('=') + 1);
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  std::string line = std::string(key) + "=" + std::string(value);
  int section_line = FindSection(section);
  if (section_line < 0) {
    lines_.push_back("[" + std::string(section) + "]");
    lines_.push_back(std::move(line));
    return;
  }
  const int key_line = FindKey(section_line, key);
  if (key_line >= 0) {
    lines_[key_line] = std::move(line);
  } else {
    lines_.insert(lines_.begin() + SectionEnd(section_line), std::move(line));
  }
}

void IniFile::UpdateFile() const {
  platform::TextFile file(path_);
  file.RewriteAtomically();
  // Comments, blank lines and unrelated keys go out in their old order, as the list holds them
  // too.
  for (const std::string& line : lines_) file.WriteLn(line);
  file.Close();
}

}  // namespace malvexa::shell
