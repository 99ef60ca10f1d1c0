// The heading trees of a report: every "@" starts a heading whose level is
// the rest of its line and whose title is the line after it. The Results
// page lists them below its "Results" node, the examination window in a tree
// of its own; a click on a heading selects it in the text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace malvexa::shell {

// One heading, in the order of the text (a tree in preorder: depth gives the
// place). position is the index of its "@" in the text as the view holds it
// (one character per line end).
struct HeadingNode {
  std::string title;
  int position = 0;
  int depth = 1;  // 1: directly below the tree's "Results" node; 0: beside it
};

// The Results page's tree (OutPutStructure): the headings below "Results";
// levels that are 0 or do not read as a number count as 1.
std::vector<HeadingNode> OutPutStructure(std::string_view text);
// Labels the "Estimation results." nodes of text's tree with their run's
// method (its "Estimation method: " line) and, for a run that reports two
// passes (Bayes), the pass: "Estimation results (pass 2 of 2, Bayes law)".
// The report's titles are the same for every method and pass.
void LabelEstimationResults(std::string_view text, std::vector<HeadingNode>& nodes);
// The examination window's tree (BuildExamTree): the levels that do not read
// count as 0, and a heading of level 0 is placed beside "Results".
std::vector<HeadingNode> BuildExamTree(std::string_view text);

// Where the last run of a report begins: the separator line above the last
// "New analysis started." that a program writes when it appends its
// results, or 0 for a report of one run. Positions as above.
int LastRunPosition(std::string_view text);

struct TextSelection {
  int start = 0;
  int length = 0;
};
// A click on a Results page heading: from its position, as many characters
// as the title line with its line end has, plus 2 (for a one-digit level,
// exactly the heading line and the title line).
TextSelection ResultsHeadingSelection(std::string_view text, int position);
// A click in the examination window: from its position to the end of the
// title line.
TextSelection ExamHeadingSelection(std::string_view text, int position);

}  // namespace malvexa::shell
