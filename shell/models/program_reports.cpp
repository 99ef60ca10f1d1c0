/*
 * Finds the error in a report's text and puts the user's file names back into such text. The
 * search splits the report into trimmed lines and looks for the fatal stop's marker first, then
 * for a looser phrase, so a fatal stop wins even when the phrase stands earlier. The name
 * replacement works on any text and takes its list of files from the applied first step of the
 * session.
 */
#include "shell/models/program_reports.h"

#include <vector>

#include "shell/session/shell_helpers.h"

namespace malvexa::shell {
namespace {

// The views point into text, which must outlive them. Text that ends in a line break gives a last
// empty line, and empty text gives one empty line.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == text.size()) break;
    start = end + 1;
  }
  return lines;
}

std::string_view Trimmed(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(" \t") - first + 1);
}

// Characters that end a file name written in a report.
bool EndsName(char c) { return c == ' ' || c == '\t' || c == '"' || c == '\'' || c == '<' || c == '>' || c == '\n'; }

}  // namespace

ReportError FindReportError(std::string_view report) {
  const std::vector<std::string_view> lines = Lines(report);
  // Starts at 1 because the message is read from the line above the marker.
  for (std::size_t k = 1; k < lines.size(); ++k) {
    if (Trimmed(lines[k]) != "This is an error.") continue;
    ReportError error;
    error.line = static_cast<int>(k) - 1;
    error.message = std::string(Trimmed(lines[k - 1]));
    // A stop writes an empty line before its message; a line just above
    // that is the detail the program wrote before stopping.
    if (k >= 3 && Trimmed(lines[k - 2]).empty() && !Trimmed(lines[k - 3]).empty()) {
      error.line = static_cast<int>(k) - 3;
      const std::string_view detail = Trimmed(lines[k - 3]);
      // A detail that begins with the message says it already.
      error.message = detail.starts_with(error.message) ? std::string(detail)
                                                         : std::string(detail) + " " + error.message;
    }
    return error;
  }
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (lines[k].find("An error occurred") == std::string_view::npos) continue;
    return ReportError{static_cast<int>(k), std::string(Trimmed(lines[k]))};
  }
  return {};
}

std::string WithUserFileNames(const Session& session, std::string text) {
  std::vector<std::string> sources;
  for (const TDatafile& network : session.step1.Applied.Networks) sources.push_back(network.FileName);
  for (const TActorfile& file : session.step1.Applied.Actorfiles) sources.push_back(file.FileName);
  for (const std::string& source : sources) {
    const std::string copy_name = "~" + FileNamePart(source);
    std::size_t at = 0;
    while ((at = text.find(copy_name, at)) != std::string::npos) {
      const std::size_t end = at + copy_name.size();
      // The copy's name whole, not the start of a longer name.
      if (end < text.size() && !EndsName(text[end]) && text[end] != '.' && text[end] != ',' && text[end] != ':' &&
          text[end] != ';' && text[end] != ')') {
        // Steps past the longer name, since searching from the same place would find it again
        // without end.
        at = end;
        continue;
      }
      // Walks back over the directory, so that "tmp/~net.dat" is replaced whole by the source
      // "data/net.dat".
      std::size_t begin = at;
      while (begin > 0 && !EndsName(text[begin - 1])) --begin;
      text.replace(begin, end - begin, source);
      // Goes on behind the inserted name, so the search for this source does not read its own
      // replacement.
      at = begin + source.size();
    }
  }
  return text;
}

}  // namespace malvexa::shell
