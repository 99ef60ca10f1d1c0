/*
 * Turns a finished run into what the user reads: a message made of the exit code and standard
 * error, and a place in the report to open. RunFailureMessage and RunNoticesMessage both cut the
 * error text down with ProgramWords; StopsSaidPlainly can be applied to that text first. For the
 * report the order matters: MarkReport takes the size before the run, RunPartStart compares it
 * with the text after the run, and RunReportLine searches from the offset this gives. The
 * functions share no state, and "nothing found" is told by -1 or an empty string.
 */
#include "shell/models/run_outcome.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/text_file.h"
#include "shell/models/program_reports.h"
#include "shell/models/results_tree.h"

namespace malvexa::shell {
namespace {

// The lines of a text, line ends (LF or CR LF) removed.
std::vector<std::string_view> TextLines(std::string_view text) {
  // The views point into text, so text must outlive them. A line end at the very end opens no
  // further line: "a\n" gives one line, "a\n\n" two, and an empty text none.
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

bool IsBlank(std::string_view line) { return line.find_first_not_of(" \t\r") == std::string_view::npos; }

// Counts the LF characters before offset, the same line count that TextLines gives, so a line
// number within a part can be added to it. An offset past the end counts the whole text.
int LineAt(std::string_view text, std::size_t offset) {
  int line = 0;
  for (std::size_t k = 0; k < offset && k < text.size(); ++k) line += text[k] == '\n';
  return line;
}

// The line (counted within part) of the first line that begins with one of
// the texts, or -1.
int FirstLineBeginning(std::string_view part, std::initializer_list<std::string_view> beginnings) {
  const std::vector<std::string_view> lines = TextLines(part);
  // The order of the text decides, not the order of the list: the topmost line that begins with
  // any of the texts wins. Leading spaces are skipped, tabs are not.
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::size_t first = lines[k].find_first_not_of(' ');
    if (first == std::string_view::npos) continue;
    for (std::string_view beginning : beginnings) {
      if (lines[k].substr(first).starts_with(beginning)) return static_cast<int>(k);
    }
  }
  return -1;
}

// The line (counted within part) of the last line that begins with one of
// the texts, or -1.
int LastLineBeginning(std::string_view part, std::initializer_list<std::string_view> beginnings) {
  const std::vector<std::string_view> lines = TextLines(part);
  for (std::size_t k = lines.size(); k-- > 0;) {
    const std::size_t first = lines[k].find_first_not_of(' ');
    if (first == std::string_view::npos) continue;
    for (std::string_view beginning : beginnings) {
      if (lines[k].substr(first).starts_with(beginning)) return static_cast<int>(k);
    }
  }
  return -1;
}

}  // namespace

// The same code can mean different things by program, as 1, 4 and 64 do here. An empty result
// makes RunFailureMessage close its sentence right after the number.
std::string ExitCodeMeaning(std::string_view program, int exit_code) {
  const bool estimation = program == "tavro07";
  switch (exit_code) {
    case 1:
      if (program == "tavro01") return "the project's files were not all written and read back";
      if (program == "tavro05") return "no results were made";
      return "a fatal error";
    case 2: return "a file could not be read or written, or the run was refused at its start";
    case 3: return "a failure";
    case 4:
      if (estimation) {
        return "a non-standard end (stopped by the user, an input or evaluation error, estimates that ran away "
               "or did not converge, or a parameter that cannot be estimated); the model definition was left as "
               "it was";
      }
      return {};
    case 64: return program == "tavro01" ? "no project name" : std::string();
    case 130: return "ended by an interrupt";
    case 143: return "ended by a termination signal";
    case ProgramResult::kCrashed: return "the program ended abnormally";
    default: return {};
  }
}

std::string ProgramWords(std::string_view error_output) {
  std::vector<std::string_view> lines = TextLines(error_output);
  while (!lines.empty() && IsBlank(lines.back())) lines.pop_back();
  std::size_t first = 0;
  while (first < lines.size() && IsBlank(lines[first])) ++first;
  std::string words;
  // Blank lines between the first and the last written line count towards the limit. With 35 lines
  // left of which the first 2 are blank, first is 2, shown is 32, and the last line says "(3 more
  // lines)".
  const std::size_t shown = std::min(lines.size(), first + kShownErrorLines);
  for (std::size_t k = first; k < shown; ++k) {
    if (!words.empty()) words += '\n';
    words += lines[k];
  }
  if (shown < lines.size()) {
    words += "\n(" + std::to_string(lines.size() - shown) + " more lines)";
  }
  return words;
}

std::string WithoutStopLines(std::string_view error_output) {
  std::string kept;
  for (std::string_view line : TextLines(error_output)) {
    const std::size_t first = line.find_first_not_of(' ');
    // The words may stand anywhere in the line; the whole line goes, with whatever else it holds.
    // Lines that stay all end in LF, also where the input had CR LF or no line end.
    if (first != std::string_view::npos && line.substr(first).find("An error occurred: ") != std::string_view::npos) {
      continue;
    }
    kept += line;
    kept += '\n';
  }
  return kept;
}

std::string StopsSaidPlainly(std::string_view error_output) {
  constexpr std::string_view kOpening = "An error occurred: ";
  constexpr std::string_view kClosing = " The program stops. Look in the output file.";
  std::string text(error_output);
  std::size_t from = 0;
  // Each pass takes one stop out, or ends: bounded by the text's length.
  while (from < text.size()) {
    const std::size_t opening = text.find(kOpening, from);
    if (opening == std::string::npos) break;
    const std::size_t closing = text.find(kClosing, opening + kOpening.size());
    // A stop without its closing words stays as it is, and the search ends there.
    if (closing == std::string::npos) break;
    const std::string reason = text.substr(opening + kOpening.size(), closing - opening - kOpening.size());
    std::size_t end = closing + kClosing.size();
    // The text without this stop, so that the reason is not found in the stop itself. When two
    // stops give the same reason, the first is erased because the second still holds it; the
    // second then finds it nowhere else and becomes the plain reason.
    const std::string rest = text.substr(0, opening) + text.substr(end);
    if (!reason.empty() && rest.find(reason) != std::string::npos) {
      // Said already: the stop goes, and a line it filled with it.
      if (opening == 0 || text[opening - 1] == '\n') {
        // Only a line end directly behind the stop is taken, so other words on the same line
        // remain.
        if (end < text.size() && text[end] == '\r') ++end;
        if (end < text.size() && text[end] == '\n') ++end;
      }
      text.erase(opening, end - opening);
      from = opening;
    } else {
      text.replace(opening, end - opening, reason);
      // Goes on behind the inserted reason, so that it is not searched again.
      from = opening + reason.size();
    }
  }
  return text;
}

std::string RunFailureMessage(std::string_view program, const ProgramResult& result) {
  std::string message = std::string(program) + " ended with exit code " + std::to_string(result.exit_code);
  const std::string meaning = ExitCodeMeaning(program, result.exit_code);
  message += meaning.empty() ? "." : ": " + meaning + ".";
  const std::string words = ProgramWords(result.error_output);
  if (!words.empty()) message += "\n\n" + words;
  return message;
}

std::string RunNoticesMessage(std::string_view program, const ProgramResult& result) {
  const std::string words = ProgramWords(result.error_output);
  if (words.empty()) return {};
  return std::string(program) + " ended normally, with these notices:\n\n" + words;
}

ReportMark MarkReport(const std::string& file_name) {
  ReportMark mark;
  std::error_code ec;
  const std::string resolved = platform::ResolveFileName(file_name);
  const std::uintmax_t size = std::filesystem::file_size(resolved, ec);
  // When the size cannot be read, as for a report that does not exist yet, the mark keeps existed
  // false and RunPartStart takes any text as the run's.
  if (!ec) {
    mark.existed = true;
    mark.size = size;
  }
  return mark;
}

long long RunPartStart(const ReportMark& before, std::string_view text) {
  // With 500 bytes before the run, a text of 800 gives 500, one of 500 gives -1 and one of 300
  // gives 0. The mark counts bytes of the file, so text must be the file's bytes with their line
  // ends unchanged.
  if (!before.existed || text.size() < before.size) return text.empty() ? -1 : 0;
  if (text.size() == before.size) return -1;
  return static_cast<long long>(before.size);
}

int RunReportLine(std::string_view text, std::size_t start, int exit_code) {
  // substr throws for a start beyond the end, so start is cut to the text first.
  start = std::min(start, text.size());
  // Of a report that holds several runs (a new file), the last run's part.
  start = std::max(start, static_cast<std::size_t>(std::max(LastRunPosition(text), 0)));
  const std::string_view part = text.substr(start);
  const int first_line = LineAt(text, start);
  int line = -1;
  if (exit_code != 0) {
    // Searching only the run's part keeps an error of an earlier run from being shown as this
    // one's. The other headings are tried only when no error is found.
    line = FindReportError(part).line;
    if (line < 0) {
      line = FirstLineBeginning(part, {"Non-standard end", "The estimates did not converge", "W A R N I N G"});
    }
  } else {
    // A run of two passes (Bayes) reports each; the last one's estimates
    // are those the model definition keeps.
    line = LastLineBeginning(part, {"Estimation results.", "Simulation Results."});
    // The heading's "@" line stands above its title.
    if (line > 0) --line;
  }
  return line < 0 ? -1 : first_line + line;
}

}  // namespace malvexa::shell
