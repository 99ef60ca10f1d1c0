// The heading trees built from a report for the Results page and the
// examination window, and the selections of a click on each heading. Each
// heading sits at an "@" of the text, in order; a depth climbs by at most one
// from the heading before; a selection lies within the text.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/shell_checks.h"
#include "shell/models/results_tree.h"

namespace {

constexpr const char* kTarget = "fuzz_results_tree";

void CheckTree(std::string_view text, const std::vector<malvexa::shell::HeadingNode>& nodes, int highest_first) {
  using malvexa::fuzzing::Broken;
  int previous_position = -1;
  int previous_depth = highest_first - 1;
  for (const auto& node : nodes) {
    if (node.position <= previous_position || node.position >= static_cast<int>(text.size()) ||
        text[static_cast<std::size_t>(node.position)] != '@') {
      Broken(kTarget, "a heading is not at an \"@\" after the one before");
    }
    if (node.depth < 0 || node.depth > previous_depth + 1) Broken(kTarget, "a heading's depth skips a level");
    previous_position = node.position;
    previous_depth = node.depth;
  }
}

void CheckSelection(std::string_view text, malvexa::shell::TextSelection selection) {
  if (selection.start < 0 || selection.length < 0 ||
      selection.start + selection.length > static_cast<int>(text.size())) {
    malvexa::fuzzing::Broken(kTarget, "a heading's selection leaves the text");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace malvexa::shell;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<HeadingNode> results = OutPutStructure(text);
  CheckTree(text, results, 1);
  for (const HeadingNode& node : results) CheckSelection(text, ResultsHeadingSelection(text, node.position));
  const std::vector<HeadingNode> exam = BuildExamTree(text);
  CheckTree(text, exam, 1);
  for (const HeadingNode& node : exam) CheckSelection(text, ExamHeadingSelection(text, node.position));
  return 0;
}
