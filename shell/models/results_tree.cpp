#include "shell/models/results_tree.h"

#include <algorithm>

#include "shell/session/shell_helpers.h"

namespace malvexa::shell {
namespace {

constexpr int kNoLineEnd = -1;

// The first line end at or after from, or kNoLineEnd.
int LineEndFrom(std::string_view text, int from) {
  const size_t at = text.find_first_of("\r\n", static_cast<size_t>(from));
  return at == std::string_view::npos ? kNoLineEnd : static_cast<int>(at);
}

// Past the line end at at (CR LF counts as one).
int AfterLineEnd(std::string_view text, int at) {
  if (text[static_cast<size_t>(at)] == '\r' && static_cast<size_t>(at) + 1 < text.size() &&
      text[static_cast<size_t>(at) + 1] == '\n') {
    return at + 2;
  }
  return at + 1;
}

// The end of the line after the one holding from: the end of a heading's
// title line.
int TitleLineEnd(std::string_view text, int from) {
  const int first = LineEndFrom(text, from);
  if (first == kNoLineEnd) return static_cast<int>(text.size());
  const int second = LineEndFrom(text, AfterLineEnd(text, first));
  return second == kNoLineEnd ? static_cast<int>(text.size()) : second;
}

struct Heading {
  int position;
  int end;  // the end of its title line
  bool level_read;
  int level;
  std::string title;
};

// Every heading of the text in order.
std::vector<Heading> Headings(std::string_view text) {
  static const SeparatorSet separators("\r\n*");
  std::vector<Heading> headings;
  int from = 0;
  while (static_cast<size_t>(from) < text.size()) {
    const size_t at = text.find('@', static_cast<size_t>(from));
    if (at == std::string_view::npos) break;
    Heading heading;
    heading.position = static_cast<int>(at);
    heading.end = TitleLineEnd(text, heading.position);
    const std::string_view heading_text = text.substr(at, static_cast<size_t>(heading.end) - at);
    std::string level_word = ExtractWord(1, heading_text, separators);
    if (!level_word.empty() && level_word.front() == '@') level_word.erase(0, 1);
    heading.level_read = TryStrToInt(level_word, heading.level);
    heading.title = ExtractWord(2, heading_text, separators);
    headings.push_back(std::move(heading));
    // A heading whose title line has no line end closes the report.
    from = heading.end == static_cast<int>(text.size()) ? heading.end : AfterLineEnd(text, heading.end);
  }
  return headings;
}

}  // namespace

std::vector<HeadingNode> OutPutStructure(std::string_view text) {
  std::vector<HeadingNode> nodes;
  // Tree levels: the root 0, "Results" 1, its children 2.
  int current_level = 1;
  for (const Heading& heading : Headings(text)) {
    // Levels below 1 would climb above "Results": they count as 1.
    const int b = heading.level_read && heading.level > 0 ? heading.level : 1;
    if (current_level == b + 1) {
      // the next sibling: same level
    } else if (current_level - 1 < b) {
      ++current_level;
    } else {
      while (b < current_level - 1) --current_level;
    }
    nodes.push_back({heading.title, heading.position, current_level - 1});
  }
  return nodes;
}

void LabelEstimationResults(std::string_view text, std::vector<HeadingNode>& nodes) {
  constexpr std::string_view kResults = "Estimation results.";
  constexpr std::string_view kMethod = "Estimation method: ";
  struct Run {
    int position;
    std::string method;
    std::vector<HeadingNode*> results;
  };
  std::vector<Run> runs;
  for (std::size_t at = text.find(kMethod); at != std::string_view::npos; at = text.find(kMethod, at + 1)) {
    if (at > 0 && text[at - 1] != '\n' && text[at - 1] != '\r') continue;
    const std::size_t start = at + kMethod.size();
    const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
    std::string method(text.substr(start, end - start));
    while (!method.empty() && (method.back() == '.' || method.back() == ' ')) method.pop_back();
    runs.push_back({static_cast<int>(at), std::move(method), {}});
  }
  if (runs.empty()) return;
  for (HeadingNode& node : nodes) {
    if (node.title.rfind(kResults, 0) != 0) continue;
    Run* run = nullptr;
    for (Run& candidate : runs) {
      if (candidate.position < node.position) run = &candidate;
    }
    if (run != nullptr && !run->method.empty()) run->results.push_back(&node);
  }
  for (const Run& run : runs) {
    const std::size_t passes = run.results.size();
    for (std::size_t k = 0; k < passes; ++k) {
      // The pass first: a narrow tree still shows it.
      std::string label = run.method;
      if (passes > 1) label = "pass " + std::to_string(k + 1) + " of " + std::to_string(passes) + ", " + label;
      std::string& title = run.results[k]->title;
      while (!title.empty() && (title.back() == '.' || title.back() == ' ')) title.pop_back();
      title += " (" + label + ")";
    }
  }
}

std::vector<HeadingNode> BuildExamTree(std::string_view text) {
  std::vector<HeadingNode> nodes;
  int d = 0;
  int current_depth = 0;  // "Results" itself
  for (const Heading& heading : Headings(text)) {
    const int b = heading.level_read && heading.level > 0 ? heading.level : 0;
    if (d < b) {
      ++current_depth;
    } else if (b < d) {
      // Never above the top level, however far the levels fall.
      current_depth = std::max(0, current_depth - (d - b));
    }
    nodes.push_back({heading.title, heading.position, current_depth});
    d = b;
  }
  return nodes;
}

int LastRunPosition(std::string_view text) {
  constexpr std::string_view kNewAnalysis = "New analysis started.";
  const auto is_line_end = [](char c) { return c == '\n' || c == '\r'; };
  std::size_t at = text.rfind(kNewAnalysis);
  // Only the line itself, not the words inside another line.
  while (at != std::string_view::npos && at > 0 && !is_line_end(text[at - 1])) {
    at = text.rfind(kNewAnalysis, at - 1);
  }
  if (at == std::string_view::npos) return 0;
  // The separator line above it starts the run's part.
  std::size_t previous_end = at;  // one past the previous line's text
  while (previous_end > 0 && is_line_end(text[previous_end - 1]) && at - previous_end < 2) --previous_end;
  std::size_t start = previous_end;
  while (start > 0 && !is_line_end(text[start - 1])) --start;
  const std::string_view previous = text.substr(start, previous_end - start);
  if (at > 0 && !previous.empty() && previous.find_first_not_of('-') == std::string_view::npos) {
    return static_cast<int>(start);
  }
  return static_cast<int>(at);
}

TextSelection ResultsHeadingSelection(std::string_view text, int position) {
  const int size = static_cast<int>(text.size());
  position = std::clamp(position, 0, size);
  const int first = LineEndFrom(text, position);
  if (first == kNoLineEnd) return {position, size - position};
  int second = LineEndFrom(text, AfterLineEnd(text, first));
  if (second == kNoLineEnd) second = size;
  return {position, std::min(second - first + 2, size - position)};
}

TextSelection ExamHeadingSelection(std::string_view text, int position) {
  const int size = static_cast<int>(text.size());
  position = std::clamp(position, 0, size);
  return {position, TitleLineEnd(text, position) - position};
}

}  // namespace malvexa::shell
