/*
 * Checks how the list of statistics to simulate is completed before a job runs. Each test starts
 * from the fixture project, fills the list with a chosen number of codes and lets
 * PrepareCheckStatistics append the defaults of the included effects. The expected defaults come
 * from IncludedDefaults, which reads them through the effect naming functions. The tests go round
 * the limit of 60: rate statistics are appended even past it and then stop the job, while
 * objective statistics without room are only counted in the log. The last test takes the same
 * limit through the whole job.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "lib/project/effect_names.h"
#include "programs/companions/tavro05/simulation_driver.h"
#include "programs/companions/tavro05/tests/job_test_support.h"

namespace malvexa {
namespace {

using testing::Contains;
using testing::ReadWholeFile;

// The default statistics of the fixture's effects, in the order in which the
// list takes them: rate, objective, endowment effects, each by position.
struct Defaults {
  std::vector<int> rate;
  std::vector<int> objective;
  std::set<int> all;  // of every included effect
};

// The three naming functions share one table of numbers, so each loop reads it before the next
// call uses it again. Effects count from 1, and a number of 0 means that the effect has no default
// statistic. Endowment defaults go into the set only: no test checks their order, but SelectOthers
// must still avoid them.
Defaults IncludedDefaults(const ModelSpecification& spec) {
  Defaults d;
  auto labels = std::make_unique<EffectNameTable>();
  DefaultStatisticTable numbers{};
  RateEffectNames(spec, *labels, numbers);
  for (int e = 1; e <= RateEffectCount(spec); ++e) {
    if (spec.RateIncluded[e] && numbers[e] > 0) d.rate.push_back(numbers[e]);
  }
  VertexUnidentifiedFlags unidentified{};
  ObjectiveEffectNames(spec, *labels, numbers, unidentified);
  for (int e = 1; e <= ObjectiveEffectCount(spec); ++e) {
    if (spec.ObjectiveIncluded[e] && numbers[e] > 0) d.objective.push_back(numbers[e]);
  }
  EndowmentEffectNames(spec, *labels, numbers);
  for (int e = 1; e <= EndowmentEffectCount(spec); ++e) {
    if (spec.EndowmentIncluded[e] && numbers[e] > 0) d.all.insert(numbers[e]);
  }
  d.all.insert(d.rate.begin(), d.rate.end());
  d.all.insert(d.objective.begin(), d.objective.end());
  return d;
}

class PrepareCheckStatisticsTest : public testing::JobTest {
 protected:
  void SetUp() override {
    // The base class resets the program state, so it has to run before the specification is read.
    JobTest::SetUp();
    spec_ = std::make_unique<ModelSpecification>(testing::FixtureSpecification("fixture"));
    out_.Assign("fixture.out");
    log_.Assign("fixture.log");
    out_.Rewrite();
    log_.Rewrite();
    // Taken once, before a test changes anything: effects that a test includes later are not in
    // these defaults.
    defaults_ = IncludedDefaults(*spec_);
  }
  // A list of `count` statistics that no effect has as its default.
  void SelectOthers(int count) {
    int k = 0;
    for (int code = 1; code <= TotalStatisticsCount(*spec_) && k < count; ++code) {
      // The list counts from 1, so k is raised before the slot is filled.
      if (!defaults_.all.count(code)) spec_->StatisticsList[++k] = static_cast<uint16_t>(code);
    }
    ASSERT_EQ(k, count);
    spec_->NumberOfStatistics = count;
  }
  // Both files are closed before reading, so that everything written has reached the disk. The
  // report is returned; a test that needs the log reads it after this call.
  std::string Close() {
    out_.Close();
    log_.Close();
    return ReadWholeFile("fixture.out");
  }
  std::unique_ptr<ModelSpecification> spec_;
  TextFile out_;
  TextFile log_;
  Defaults defaults_;
};

// Three codes are listed beforehand, one of them the second objective default. Four rate and two
// objective defaults follow, which makes 3 + 4 + 2 = 9.
TEST_F(PrepareCheckStatisticsTest, DefaultsAreAppendedOnceInEffectOrder) {
  ASSERT_EQ(defaults_.rate.size(), 4u);  // two periods of the network and of the behaviour
  ASSERT_EQ(defaults_.objective.size(), 3u);
  SelectOthers(2);
  // A default already listed is not listed again.
  spec_->StatisticsList[3] = static_cast<uint16_t>(defaults_.objective[1]);
  spec_->NumberOfStatistics = 3;
  bool error = false;
  PrepareCheckStatistics(*spec_, error, out_, log_);
  EXPECT_FALSE(error);
  std::vector<int> expected = {spec_->StatisticsList[1], spec_->StatisticsList[2], defaults_.objective[1]};
  for (int code : defaults_.rate) expected.push_back(code);
  expected.push_back(defaults_.objective[0]);
  expected.push_back(defaults_.objective[2]);
  ASSERT_EQ(spec_->NumberOfStatistics, static_cast<int>(expected.size()));
  for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(spec_->StatisticsList[k + 1], expected[k]) << k;
  // The slot after the last statistic is still 0, so nothing was written beyond the count.
  EXPECT_EQ(spec_->StatisticsList[expected.size() + 1], 0);
}

// The count is left at 61 rather than cut back to 60, and the report gives that number.
TEST_F(PrepareCheckStatisticsTest, SixtyOneStatisticsStopTheJob) {
  SelectOthers(57);  // and the four rate statistics make 61
  bool error = false;
  PrepareCheckStatistics(*spec_, error, out_, log_);
  EXPECT_TRUE(error);
  EXPECT_EQ(spec_->NumberOfStatistics, 61);
  EXPECT_TRUE(Contains(Close(), "The number of statistics is 61, greater than constant pmax = 60."));
  EXPECT_TRUE(ProjectGlobals.FatalErrorOccurred);
}

// A full list is no error: 56 + 4 = 60 is within the limit, and the three objective defaults are
// left out.
TEST_F(PrepareCheckStatisticsTest, StatisticsWithoutRoomAreNamedInTheLog) {
  SelectOthers(56);  // the four rate statistics fill the list to 60
  bool error = false;
  PrepareCheckStatistics(*spec_, error, out_, log_);
  EXPECT_FALSE(error);
  EXPECT_EQ(spec_->NumberOfStatistics, 60);
  // Slot 57 holds the first rate default and slot 60 the fourth.
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(spec_->StatisticsList[56 + k], defaults_.rate[static_cast<std::size_t>(k - 1)]);
  Close();
  EXPECT_TRUE(Contains(ReadWholeFile("fixture.log"),
                       "The statistics of 3 more effects were not added: at most 60 statistics can be simulated.\r\n"));
  EXPECT_FALSE(ProjectGlobals.FatalErrorOccurred);
}

TEST_F(PrepareCheckStatisticsTest, EffectWithoutStatisticAddsNothing) {
  auto labels = std::make_unique<EffectNameTable>();
  DefaultStatisticTable numbers{};
  RateEffectNames(*spec_, *labels, numbers);
  int without = 0;
  // Stops at the first network rate effect whose default number is 0.
  for (int e = 1; e <= NetworkRateEffectCount(*spec_) && without == 0; ++e) {
    if (numbers[e] == 0) without = e;
  }
  ASSERT_GT(without, 0);
  spec_->RateIncluded[without] = true;
  SelectOthers(1);
  bool error = false;
  PrepareCheckStatistics(*spec_, error, out_, log_);
  EXPECT_FALSE(error);
  EXPECT_EQ(spec_->NumberOfStatistics, 1 + 4 + 3);
  for (int k = 1; k <= spec_->NumberOfStatistics; ++k) EXPECT_NE(spec_->StatisticsList[k], 0) << k;
}

TEST_F(PrepareCheckStatisticsTest, JobWithTooManyStatisticsRunsNoSimulation) {
  // The job writes a report and a log of the same names, so the test gives up its own first.
  out_.Close();
  log_.Close();
  // The list read from the file holds 60 statistics; two more rate effects
  // (beyond the period rates) bring their own statistics.
  auto labels = std::make_unique<EffectNameTable>();
  DefaultStatisticTable numbers{};
  RateEffectNames(*spec_, *labels, numbers);
  std::vector<int> extra;
  // Positions 1 to NumberOfWaves - 1 are the period rates, so with three waves the search starts
  // at 3.
  for (int e = spec_->NumberOfWaves; e <= NetworkRateEffectCount(*spec_) && extra.size() < 2; ++e) {
    if (numbers[e] > 0 && !defaults_.all.count(numbers[e])) extra.push_back(e);
  }
  ASSERT_EQ(extra.size(), 2u);
  testing::WriteEditedFixture([&](ModelSpecification& spec) {
    spec.IncludeParameterStatistics = true;
    for (int e : extra) spec.RateIncluded[e] = true;
    int k = 0;
    for (int code = 1; code <= TotalStatisticsCount(spec) && k < 60; ++code) {
      // The codes of the two extra effects are kept out of the list, so that they have to be
      // appended: 60 + 2 + 2 = 64.
      if (code != numbers[extra[0]] && code != numbers[extra[1]]) spec.StatisticsList[++k] = static_cast<uint16_t>(code);
    }
    spec.NumberOfStatistics = k;
  });
  testing::RecordingWindow window;
  RunSimulationJob("fixture", window);
  const std::string out = ReadWholeFile("fixture.out");
  // The 60 read are the first 60 codes: the statistics of the two extra rate
  // effects and of the two behaviour period rates lie beyond them.
  EXPECT_TRUE(Contains(out, "The number of statistics is 64, greater than constant pmax = 60.")) << out;
  EXPECT_FALSE(Contains(out, "Simulations."));
  // The window was given no caption, so the job ended before it showed anything.
  EXPECT_TRUE(window.caption.empty());
}

}  // namespace
}  // namespace malvexa
