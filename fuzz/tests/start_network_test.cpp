// The start network target runs ReadStartMatrix on the template attached
// once and kept; for every kind of .sid file it must find what it finds
// after a program's attach of the same files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

// The target itself, so that its own run of an input is what is tested.
#include "fuzz/fuzz_start_network.cpp"

namespace malvexa::fuzzing {
namespace {

// What ReadStartMatrix left: the record's two fields, what it wrote to the
// report, and the message of a read failure.
struct Outcome {
  bool ran = false;
  bool use_start_matrix = false;
  std::vector<std::vector<bool>> start_matrix;
  std::string report;
  std::string failure;
};

std::string ReportText() {
  std::string text;
  if (platform::ReadFileBytes(std::string(kProject) + ".out", text) != platform::kIoOk) return "(no report)";
  return text;
}

// ReadStartMatrix with its outcome noted.
std::function<void(ModelSpecification&, TextFile&)> Noting(Outcome& outcome) {
  return [&outcome](ModelSpecification& spec, TextFile& OutFile) {
    outcome.ran = true;
    OutFile.Flush();
    const std::size_t before = ReportText().size();
    try {
      ReadStartMatrix(spec, OutFile, 2);
    } catch (const platform::IoError& failure) {
      outcome.failure = failure.what();
    }
    OutFile.Flush();
    outcome.report = ReportText().substr(before);
    outcome.use_start_matrix = spec.UseStartMat;
    outcome.start_matrix = spec.StartMatrix;
  };
}

TEST(StartNetworkTarget, TheKeptTemplateGivesWhatAProgramsAttachGives) {
  const std::string sid = std::string(kProject) + ".sid";
  const std::string sound = "0 1 0 0 0 1\n1 0 1 0 0 0\n0 0 0 1 0 0\n0 0 1 0 1 0\n1 0 0 0 0 1\n0 1 0 0 1 0\n";
  const std::string another = "1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1";
  const FileSet inputs[] = {
      {{sid, sound}},
      {{sid, "0 1 0\n1 0\n"}},               // short
      {{sid, "0 1 x 0\n"}},                  // no integer
      {{sid, ""}},                           // empty
      {},                                    // missing
      {{sid, another}},                      // after failures, a sound one again
      {{sid, std::string(5000, '\n')}},      // many empty lines
      {{sid, sound + "garbage after\n"}},    // more than n x n values
  };
  std::vector<Outcome> kept(std::size(inputs));
  for (std::size_t k = 0; k < std::size(inputs); ++k) StartNetworkOnKeptTemplate(inputs[k], Noting(kept[k]));
  for (std::size_t k = 0; k < std::size(inputs); ++k) {
    Outcome attached;
    AttachWith(inputs[k], Noting(attached), DefinitionSource::kFile);  // every file read, as a program reads it
    ASSERT_TRUE(attached.ran) << "input " << k;
    EXPECT_TRUE(kept[k].ran) << "input " << k;
    EXPECT_EQ(kept[k].use_start_matrix, attached.use_start_matrix) << "input " << k;
    EXPECT_EQ(kept[k].start_matrix, attached.start_matrix) << "input " << k;
    EXPECT_EQ(kept[k].report, attached.report) << "input " << k;
    EXPECT_EQ(kept[k].failure, attached.failure) << "input " << k;
  }
  // After the attaches above reset the program state, the kept template is
  // attached again.
  Outcome again;
  StartNetworkOnKeptTemplate(inputs[0], Noting(again));
  EXPECT_EQ(again.start_matrix, kept[0].start_matrix);
  // The cases differ where they should: the comparisons compared something.
  EXPECT_TRUE(kept[0].failure.empty());
  EXPECT_TRUE(kept[0].start_matrix[1][2] && !kept[0].start_matrix[1][3]);
  EXPECT_NE(kept[5].start_matrix, kept[0].start_matrix);
  EXPECT_FALSE(kept[1].failure.empty());
  EXPECT_FALSE(kept[2].failure.empty());
  EXPECT_NE(kept[4].report.find("was not found"), std::string::npos);
  EXPECT_TRUE(kept[0].report.empty());
}

}  // namespace
}  // namespace malvexa::fuzzing
