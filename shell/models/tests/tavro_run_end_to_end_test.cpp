// The Tavro run with the real programs: tavro01 initialises a project of the
// three Sampson observations, the Run button's sequence starts the built
// tavro07 on it, and the report's heading tree is checked against the
// heading lines counted in the report.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/test_support/program_runs.h"
#include "platform/test_support/temp_dir.h"
#include "platform/text_file.h"
#include "shell/models/input_files.h"
#include "shell/models/results_tree.h"
#include "shell/models/run_sequence.h"
#include "shell/models/tests/input_session.h"
#include "shell/models/tests/run_host_stand_in.h"

#ifdef TAVRO01_PROGRAM

namespace malvexa::shell {
namespace {

namespace fs = std::filesystem;
using malvexa::testing::ReadWholeFile;

struct ExpectedHeading {
  std::string title;
  int depth;
};

// The headings as the report writers put them: a line "@" + level digits,
// the title line after it. A heading one level deeper than the one before
// is its child; deeper jumps are still one level below.
std::vector<ExpectedHeading> CountedHeadings(const std::string& text, int& at_signs) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  at_signs = 0;
  for (char c : text) at_signs += c == '@';
  std::vector<ExpectedHeading> headings;
  int depth = 0;
  for (size_t k = 0; k + 1 < lines.size(); ++k) {
    const std::string& line = lines[k];
    if (line.size() < 2 || line[0] != '@' || line.find_first_not_of("0123456789", 1) != std::string::npos) continue;
    const int level = std::max(1, std::stoi(line.substr(1)));
    depth = std::min(level, depth + 1);
    headings.push_back({lines[k + 1].substr(0, lines[k + 1].find('*')), depth});
  }
  return headings;
}

TEST(TavroRunEndToEndTest, TheRealEstimationReportAndItsTree) {
  const fs::path bin = fs::path(TAVRO01_PROGRAM).parent_path();
  if (!fs::exists(bin / "tavro07")) GTEST_SKIP() << "tavro07 is not built beside tavro01";
  testing::InputSession fixture;  // a temporary data directory
  Session& session = fixture.session;
  fixture.session.step1.Applied = {};
  fixture.session.step2.Applied = {};
  fs::create_directories("sampson");
  for (int wave = 1; wave <= 3; ++wave) {
    const std::string name = "samplk" + std::to_string(wave) + ".dat";
    fs::copy_file(fs::path(MALVEXA_SOURCE_DIR) / "examples/sampson" / name, fs::path("sampson") / name);
    session.step1.Applied.Networks.push_back({"samplk" + std::to_string(wave), "sampson/" + name});
    TTransformation transformation;
    transformation.Recodes.push_back({1, 3, 1});
    session.step2.Applied.NetworkTransformations.push_back(transformation);
  }
  session.step1.Applied.ActorCount = 18;
  fixture.dirs.DataDir = fs::current_path().string();
  fixture.dirs.progdir = bin.string() + "/";
  session.SessionFile = (fs::current_path() / "monks.sns").string();
  TModelSettings& m = session.step4.Applied;
  m.ModelIndex = 3;
  m.TavroEstimation = 1;
  m.TavroDigraphs = {"samplk1", "samplk2", "samplk3"};
  m.TavroDigraphName = "liking";
  saveinput(session);

  testing::RunHostStandIn host(session, fixture.prompt);
  ASSERT_EQ(host.programs().Run(ProgramPath(fixture.dirs, "tavro01"), {"monks"}, fixture.dirs.DataDir).exit_code, 0);
  const ProgramResult result = BRun_TAVROClick(host, host);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(host.EstimationExitCode, 0);
  EXPECT_TRUE(fixture.prompt.warnings.empty()) << fixture.prompt.warnings.front();
  EXPECT_TRUE(fixture.prompt.informed.empty());
  ASSERT_EQ(host.shown_reports.size(), 1u);
  const std::string report = ReadWholeFile(host.shown_reports[0]);
  ASSERT_NE(report.find("estimation"), std::string::npos) << report.substr(0, 2000);

  // The tree is built on the text as the view holds it: one "\n" a line end.
  std::string view_text;
  for (char c : report) {
    if (c != '\r') view_text += c;
  }
  int at_signs = 0;
  const std::vector<ExpectedHeading> expected = CountedHeadings(view_text, at_signs);
  const std::vector<HeadingNode> tree = OutPutStructure(view_text);
  ASSERT_GE(expected.size(), 4u);  // tavro01's and tavro07's sections
  EXPECT_EQ(static_cast<int>(expected.size()), at_signs) << "an \"@\" outside a heading line";
  ASSERT_EQ(tree.size(), expected.size());
  bool deeper = false;
  for (size_t k = 0; k < tree.size(); ++k) {
    EXPECT_EQ(tree[k].title, expected[k].title) << k;
    EXPECT_EQ(tree[k].depth, expected[k].depth) << k;
    EXPECT_EQ(view_text[static_cast<size_t>(tree[k].position)], '@');
    deeper = deeper || tree[k].depth > 1;
  }
  EXPECT_TRUE(deeper);
}

}  // namespace
}  // namespace malvexa::shell

#endif
