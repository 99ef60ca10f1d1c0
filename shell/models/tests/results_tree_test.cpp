// The heading trees of reports and the selection a click on a heading makes.
#include "shell/models/results_tree.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace malvexa::shell {
namespace {

// title/depth pairs, in order.
struct Shape {
  std::string title;
  int depth;
  bool operator==(const Shape&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Shape& s) { return out << s.title << "@" << s.depth; }

std::vector<Shape> ShapeOf(const std::vector<HeadingNode>& nodes) {
  std::vector<Shape> shape;
  for (const HeadingNode& node : nodes) shape.push_back({node.title, node.depth});
  return shape;
}

// A report whose headings have the given level texts, titled H1, H2, ...,
// with a line of text after each.
std::string Report(const std::vector<std::string>& levels) {
  std::string text = "Report header\n\n";
  for (size_t k = 0; k < levels.size(); ++k) {
    text += "@" + levels[k] + "\nH" + std::to_string(k + 1) + "\n----\nsome text\n\n";
  }
  return text;
}

TEST(OutPutStructureTest, LevelsPlaceTheHeadings) {
  struct Case {
    std::vector<std::string> levels;
    std::vector<int> depths;
  };
  const Case cases[] = {
      {{"1", "2", "2", "1", "3"}, {1, 2, 2, 1, 2}},  // a jump of levels is still one level below
      {{"0", "x", "2", "1"}, {1, 1, 2, 1}},         // 0 and a word count as 1
      {{"2", "3", "1"}, {1, 2, 1}},                 // a first heading below level 1 is still placed
      {{"1", "2", "3", "4", "1"}, {1, 2, 3, 4, 1}},
      {{"1", "2", "3", "2", "-4"}, {1, 2, 3, 2, 1}},  // a negative level never climbs above Results
      {{}, {}},
  };
  for (const Case& c : cases) {
    const std::vector<HeadingNode> nodes = OutPutStructure(Report(c.levels));
    std::vector<Shape> expected;
    for (size_t k = 0; k < c.depths.size(); ++k) expected.push_back({"H" + std::to_string(k + 1), c.depths[k]});
    EXPECT_EQ(ShapeOf(nodes), expected) << testing::PrintToString(c.levels);
  }
}

TEST(OutPutStructureTest, PositionsAreThoseOfTheAtSigns) {
  const std::string text = "x\n@1\nFirst*rest\n\n@2\nSecond\n";
  const std::vector<HeadingNode> nodes = OutPutStructure(text);
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0].position, 2);
  EXPECT_EQ(nodes[0].title, "First");  // the title line ends at "*"
  EXPECT_EQ(nodes[1].position, static_cast<int>(text.find("@2")));
}

TEST(OutPutStructureTest, AnAtSignInsideALineStartsAHeading) {
  const std::string text = "@1\nIntroduction\nmail to someone@example.org about it\nThe next line\nmore\n";
  const std::vector<HeadingNode> nodes = OutPutStructure(text);
  EXPECT_EQ(ShapeOf(nodes), (std::vector<Shape>{{"Introduction", 1}, {"The next line", 1}}));
  EXPECT_EQ(nodes[1].position, static_cast<int>(text.find("@example")));
}

TEST(OutPutStructureTest, CarriageReturnLineEndsAndAnUnfinishedLastHeading) {
  EXPECT_EQ(ShapeOf(OutPutStructure("@1\r\nA\r\n@2\r\nB\r\n")), (std::vector<Shape>{{"A", 1}, {"B", 2}}));
  EXPECT_EQ(ShapeOf(OutPutStructure("@1\nA\n@2\nB")), (std::vector<Shape>{{"A", 1}, {"B", 2}}));
  EXPECT_EQ(ShapeOf(OutPutStructure("text @1")), (std::vector<Shape>{{"", 1}}));
  EXPECT_TRUE(OutPutStructure("no headings at all\n").empty());
}

// A report of three runs (the method of moments, ML, then Bayes in two
// passes, as the programs append them): every estimation results node says
// its run's method, and the passes of one run their number.
TEST(OutPutStructureTest, EstimationResultsNamedByMethodAndPass) {
  const auto run = [](const std::string& method, int passes) {
    std::string text = "@1\nEstimation by stochastic approximation algorithm.\n\nModel Type 1: standard.\n"
                       "Estimation method: " + method + "\n\nsome text mentioning Estimation method: none\n";
    for (int k = 0; k < passes; ++k) text += "@2\nEstimation results.\nestimates\n";
    return text;
  };
  const std::string text = "Report header\n" + run("unconditional moment estimation.", 1) +
                           run("Maximum Likelihood.", 1) + run("Bayes law.", 2);
  std::vector<HeadingNode> nodes = OutPutStructure(text);
  LabelEstimationResults(text, nodes);
  EXPECT_EQ(ShapeOf(nodes),
            (std::vector<Shape>{{"Estimation by stochastic approximation algorithm.", 1},
                                {"Estimation results (unconditional moment estimation)", 2},
                                {"Estimation by stochastic approximation algorithm.", 1},
                                {"Estimation results (Maximum Likelihood)", 2},
                                {"Estimation by stochastic approximation algorithm.", 1},
                                {"Estimation results (pass 1 of 2, Bayes law)", 2},
                                {"Estimation results (pass 2 of 2, Bayes law)", 2}}));
  // Without a method line the titles stay as the report gives them.
  const std::string without = "@1\nEstimation results.\n@1\nEstimation results.\n";
  nodes = OutPutStructure(without);
  LabelEstimationResults(without, nodes);
  EXPECT_EQ(ShapeOf(nodes),
            (std::vector<Shape>{{"Estimation results.", 1}, {"Estimation results.", 1}}));
}

TEST(BuildExamTreeTest, ItsOwnRules) {
  struct Case {
    std::vector<std::string> levels;
    std::vector<int> depths;
  };
  const Case cases[] = {
      {{"1", "2", "2", "1", "3"}, {1, 2, 2, 1, 2}},
      {{"0", "1", "0"}, {0, 1, 0}},          // level 0 stands beside "Results"
      {{"x", "1"}, {0, 1}},                  // a word counts as 0
      {{"1", "3", "3", "2"}, {1, 2, 2, 1}},  // the depth follows the levels, not the tree: 3 to 2 moves up once
      {{"1", "3", "1"}, {1, 2, 0}},          // 3 to 1 moves up twice
      {{"1", "4", "0", "0"}, {1, 2, 0, 0}},  // never above the top level
  };
  for (const Case& c : cases) {
    std::vector<Shape> expected;
    for (size_t k = 0; k < c.depths.size(); ++k) expected.push_back({"H" + std::to_string(k + 1), c.depths[k]});
    EXPECT_EQ(ShapeOf(BuildExamTree(Report(c.levels))), expected) << testing::PrintToString(c.levels);
  }
}

TEST(HeadingSelectionTest, ResultsClickSelectsTheTitleLineLengthPlusTwo) {
  //                       0123 4567890 1
  const std::string text = "ab\n@1\nTitle\nbody\n@12\nLong title\nx";
  const int first = static_cast<int>(text.find("@1"));
  // first line end at 5, the next at 11: 11 - 5 + 2 = 8 characters, "@1\nTitle".
  const TextSelection a = ResultsHeadingSelection(text, first);
  EXPECT_EQ(a.start, 3);
  EXPECT_EQ(a.length, 8);
  EXPECT_EQ(text.substr(a.start, a.length), "@1\nTitle");
  // A two-digit level: the same count falls one character short.
  const int second = static_cast<int>(text.find("@12"));
  const TextSelection b = ResultsHeadingSelection(text, second);
  EXPECT_EQ(text.substr(b.start, b.length), "@12\nLong titl");
  // At the end of the text the selection stops there.
  const TextSelection c = ResultsHeadingSelection("@1\nEnd", 0);
  EXPECT_EQ(c.length, 6);
}

TEST(HeadingSelectionTest, ExamClickSelectsHeadingAndTitleLines) {
  const std::string text = "ab\n@12\nLong title\nbody\n";
  const TextSelection s = ExamHeadingSelection(text, 3);
  EXPECT_EQ(text.substr(s.start, s.length), "@12\nLong title");
  EXPECT_EQ(ExamHeadingSelection("@1\nEnd", 0).length, 6);
}

// The last run of a report that runs append to starts at the separator
// above its "New analysis started."; a report of one run at its top.
TEST(LastRunPositionTest, TheSeparatorAboveTheLastNewAnalysis) {
  const std::string separator = "-----------------------------------";
  const std::string first = "Report\n\n@1\nA\n";
  const std::string second = separator + "\nNew analysis started.\nDate\n" + separator + "\n@1\nB\n";
  const std::string third = separator + "\nNew analysis started.\nDate\n" + separator + "\n@1\nC\n";
  struct Case {
    std::string text;
    int position;
  } cases[] = {
      {first, 0},
      {first + second, static_cast<int>(first.size())},
      {first + second + third, static_cast<int>((first + second).size())},
      {first + "New analysis started.\n", static_cast<int>(first.size())},  // no separator above
      {"see New analysis started. in the text\n", 0},                        // not a line of its own
  };
  for (const Case& c : cases) EXPECT_EQ(LastRunPosition(c.text), c.position) << c.text;
}

}  // namespace
}  // namespace malvexa::shell
