/*
 * Checks the .sd0 file that a job of one simulation writes in place of the table of statistics.
 * Two tests run the whole job, on the fixture and on two examples, and take the file apart line by
 * line to compare it with the observed data. The other two call the writers directly: one checks
 * that a conditional simulation leaves the caller's rates and statistics as they were, the other
 * the exact text of signed and unsigned networks. Line positions are worked out from the number of
 * actors, because a block is a heading, one row per actor and a blank line.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "lib/model/model_workspace.h"
#include "lib/model/revise_definition.h"
#include "programs/companions/tavro05/simulated_data_set.h"
#include "programs/companions/tavro05/simulation_driver.h"
#include "programs/companions/tavro05/tests/job_test_support.h"

namespace malvexa {
namespace {

using testing::Contains;
using testing::EditProject;
using testing::InitialiseExample;
using testing::Numbers;
using testing::ReadWholeFile;
using testing::WriteWholeFile;
using testing::SplitLines;
using testing::WriteEditedFixture;
using Matrix = std::vector<std::vector<int>>;

class SimulatedDataSetTest : public testing::JobTest {};

// A raw data file as ties (any value from 1 on).
Matrix ReadTies(const std::string& file, int n) {
  // If the file is missing or ends early, the cells not read stay 0 and count as no tie.
  std::ifstream in(file);
  Matrix m(static_cast<std::size_t>(n), std::vector<int>(static_cast<std::size_t>(n)));
  for (auto& row : m) {
    for (auto& x : row) {
      in >> x;
      x = x >= 1 ? 1 : 0;
    }
  }
  return m;
}

// Here first is the line of the first row, not of the heading above it. A file that is too short
// makes at() throw, which fails the test.
Matrix MatrixAt(const std::vector<std::string>& lines, std::size_t first, int n) {
  Matrix m;
  for (int i = 0; i < n; ++i) {
    std::vector<int> row;
    for (double x : Numbers(lines.at(first + static_cast<std::size_t>(i)))) row.push_back(static_cast<int>(x));
    m.push_back(row);
  }
  return m;
}

// Counts ordered pairs, so a tie lost from 1 to 2 and one gained from 2 to 1 give 2. The diagonal
// is skipped, and b must be at least as large as a.
int Distance(const Matrix& a, const Matrix& b) {
  int d = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    for (std::size_t j = 0; j < a.size(); ++j) d += (i != j && a[i][j] != b[i][j]) ? 1 : 0;
  }
  return d;
}

TEST_F(SimulatedDataSetTest, FixtureDataSetHoldsThreeObservationsAndTheBehaviour) {
  // A single simulation is what makes the job write a data set.
  WriteEditedFixture([](ModelSpecification& spec) { spec.NumberOfSimulations = 1; });
  // The statistics of an earlier run: a run of one simulation has none.
  WriteWholeFile("fixture.sdt", "earlier runs\r\n");
  testing::RecordingWindow window;
  RunSimulationJob("fixture", window);
  const std::string out = ReadWholeFile("fixture.out");
  EXPECT_TRUE(Contains(out, "One simulated data set written to file fixture.sd0.\r\n\r\n")) << out;
  EXPECT_FALSE(Contains(out, "Simulated values of statistics written"));
  EXPECT_FALSE(Contains(out, "Simulation Results."));
  EXPECT_EQ(ReadWholeFile("fixture.sdt"), "earlier runs\r\n");

  const std::vector<std::string> lines = SplitLines(ReadWholeFile("fixture.sd0"));
  // Three observations of 6 lines each, "(no success...)" possibly after the
  // simulated ones, then the behaviour variable.
  std::size_t at = 0;
  // At the top of the loop, at is the line of a heading: the rows are at + 1 to at + 6, the blank
  // line is at + 7 and the next block starts at at + 8.
  for (int w = 1; w <= 3; ++w) {
    ASSERT_EQ(lines.at(at), "Observation " + std::to_string(w) + ".");
    for (int i = 1; i <= 6; ++i) {
      const std::string& row = lines.at(at + static_cast<std::size_t>(i));
      ASSERT_EQ(row.size(), 12u) << row;  // six times a blank and one digit
      // Each cell is a blank and a digit, so the digit of actor i in its own row is at index 2i -
      // 1: 1 for the first actor, 11 for the sixth.
      EXPECT_EQ(row[2 * i - 1], '0') << "diagonal of wave " << w;
    }
    EXPECT_EQ(lines.at(at + 7), "");
    at += 8;
    // The first observation is copied from the data and has no distance to reach, so the extra
    // line is looked for from the second on.
    if (w >= 2 && lines.at(at) == "(no success...)") ++at;
  }
  // The first observation as observed: ties 1-2, 2-1, 2-3, 3-4, 4-5, 5-6, 6-1.
  EXPECT_EQ(lines[1], " 0 1 0 0 0 0");
  EXPECT_EQ(lines[2], " 1 0 1 0 0 0");
  EXPECT_EQ(lines[6], " 1 0 0 0 0 0");
  ASSERT_EQ(lines.at(at), "Dependent behavior variable 1.");
  const int observed_wave1[6] = {1, 2, 2, 3, 1, 2};
  for (int i = 0; i < 6; ++i) {
    const std::string& row = lines.at(at + 1 + static_cast<std::size_t>(i));
    ASSERT_EQ(row.size(), 9u) << row;  // three times a blank and two columns
    // Only the first of the three columns is compared, because the later waves are simulated and
    // depend on the random numbers.
    EXPECT_EQ(std::stoi(row.substr(0, 3)), observed_wave1[i]);
  }
  EXPECT_EQ(lines.at(at + 7), "");
  EXPECT_EQ(lines.size(), at + 8);
}

// A conditional simulation should end with as many changed ties as were observed between the two
// waves, though not the same ones.
TEST_F(SimulatedDataSetTest, ConditionalDataSetReachesTheObservedDistance) {
  const struct {
    std::string name;
    int actors;
    std::string first;
    std::string second;
  } examples[] = {{"coleman", 73, "coleman1.dat", "coleman2.dat"}, {"sampson", 18, "samplk1.dat", "samplk2.dat"}};
  for (const auto& example : examples) {
    SCOPED_TRACE(example.name);
    InitialiseExample(example.name);
    EditProject(example.name, [](ModelSpecification& spec) {
      spec.NumberOfSimulations = 1;
      spec.RandomSeed = 31;
      spec.Cconditional = true;
      spec.ConditioningNetworkVariable = 1;
      spec.ConditioningActionVariable = 0;
    });
    testing::RecordingWindow window;
    RunSimulationJob(example.name, window);
    const std::vector<std::string> lines = SplitLines(ReadWholeFile(example.name + ".sd0"));
    const int n = example.actors;
    const Matrix observed1 = ReadTies(example.first, n);
    const Matrix observed2 = ReadTies(example.second, n);
    ASSERT_EQ(lines.at(0), "Observation 1.");
    EXPECT_EQ(MatrixAt(lines, 1, n), observed1);
    const auto second = static_cast<std::size_t>(n) + 2;
    ASSERT_EQ(lines.at(second), "Observation 2.");
    const Matrix simulated = MatrixAt(lines, second + 1, n);
    // The line after the second block's blank line, 75 + 1 + 73 + 1 = 150 for 73 actors, where a
    // failure to reach the distance would be noted.
    const std::size_t after = second + 1 + static_cast<std::size_t>(n) + 1;
    // With this seed both examples reach their distance, so the check below
    // always runs.
    ASSERT_TRUE(after >= lines.size() || lines[after] != "(no success...)");
    EXPECT_EQ(Distance(simulated, observed1), Distance(observed2, observed1));
    // An equal distance alone would also hold if the observed second wave had been copied.
    EXPECT_NE(simulated, observed2);
  }
}

TEST_F(SimulatedDataSetTest, RateValuesAreRestoredAfterConditionalSimulation) {
  WriteEditedFixture([](ModelSpecification&) {});
  auto spec = std::make_unique<ModelSpecification>();
  TextFile out;
  TextFile log;
  bool error = false;
  AttachProject(*spec, "fixture", error, out, log, true, true);
  ASSERT_FALSE(error);
  ReviseDefinition(*spec, error, out, log);
  ASSERT_FALSE(error);
  // Without conditioning the test would not exercise the case it is named for.
  ASSERT_TRUE(spec->Cconditional);
  TPVector theta;
  InitialiseModel(*spec, theta, out, log);
  // A copy made after InitialiseModel, so the comparison covers only what the simulation does to
  // the rates.
  const EffectValues before = spec->RateValues;
  int32_t seed = 5;
  TPVector statistics;
  // An arbitrary mark, which shows that the caller's statistics are not overwritten.
  statistics[1] = 42;
  bool reached = false;
  std::string message;
  WriteSimulatedDataSet(*spec, theta, seed, statistics, reached, error, message, out, log);
  EXPECT_FALSE(error) << message;
  EXPECT_TRUE(reached);  // three observations
  EXPECT_EQ(statistics[1], 42);
  EXPECT_EQ(spec->RateValues, before);
  FreeModel(*spec);
  out.Close();
  log.Close();
}

TEST_F(SimulatedDataSetTest, SignedNetworkTakesTwoColumnsPerTie) {
  ModelSpecification spec;
  spec.NumberOfWaves = 2;
  spec.NumberOfActors = 3;
  spec.SignedNetwork = true;
  // Period 1 ends at the second observation, hence the heading "Observation 2." below.
  spec.CurrentPeriod = 1;
  AllocateData(3, 0, 0, 2);
  SetCurrentTieValue(1, 2, -1);
  SetCurrentTieValue(2, 3, 1);
  TextFile file("signed.sd0");
  file.Rewrite();
  WriteSimulatedNetwork(spec, file);
  file.Close();
  EXPECT_EQ(ReadWholeFile("signed.sd0"),
            "Observation 2.\r\n"
            "  0 -1  0\r\n"
            "  0  0  1\r\n"
            "  0  0  0\r\n"
            "\r\n");
  spec.NumberOfWaves = 1;
  spec.SignedNetwork = false;
  // The -1 is replaced before the unsigned layout, which has one digit per tie. The tie from 2 to
  // 3 is still set from above.
  SetCurrentTieValue(1, 2, 1);
  // Starts the same file again, so the text compared below holds the second network only.
  file.Rewrite();
  WriteSimulatedNetwork(spec, file);
  file.Close();
  // One observation: no observation line.
  EXPECT_EQ(ReadWholeFile("signed.sd0"), " 0 1 0\r\n 0 0 1\r\n 0 0 0\r\n\r\n");
}

}  // namespace
}  // namespace malvexa
