#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "lib/model/model_workspace.h"
#include "lib/model/revise_definition.h"
#include "lib/project/numerics.h"
#include "lib/project/report_files.h"
#include "platform/format.h"
#include "programs/companions/tavro05/simulation_driver.h"
#include "programs/companions/tavro01/test_support/sampson_panel.h"
#include "programs/companions/tavro05/tests/job_test_support.h"

namespace malvexa {
namespace {

using testing::Contains;
using testing::CountOf;
using testing::EditProject;
using testing::InitialiseExample;
using testing::Numbers;
using testing::ReadRuns;
using testing::ReadWholeFile;
using testing::RecordingWindow;
using testing::SplitLines;
using testing::WriteEditedFixture;
using testing::WriteWholeFile;

class SimulationJobTest : public testing::JobTest {};

// The lines of a report block: those after its title line (and the blank
// line that follows a heading's title), up to the next blank line.
std::vector<std::string> Block(const std::string& text, const std::string& title, bool heading = true) {
  const std::vector<std::string> lines = SplitLines(text);
  std::vector<std::string> block;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] != title) continue;
    for (std::size_t j = i + (heading ? 2 : 1); j < lines.size() && !lines[j].empty(); ++j) block.push_back(lines[j]);
    break;
  }
  return block;
}

// Checks the means, standard deviations and t-statistics of the report
// against those recomputed from the runs in the .sdt file.
void ExpectReportMatchesRuns(const std::string& report, const std::vector<std::vector<double>>& runs, int s) {
  ASSERT_FALSE(runs.empty());
  const std::size_t m = runs[0].size();
  const double N = static_cast<double>(runs.size());
  const std::vector<std::string> means = Block(report, "Estimated means and standard deviations ");
  const std::vector<std::string> tests = Block(report, "t-statistics for observed function values ");
  const std::vector<std::string> observed = Block(report, "Observed values of statistics are ", false);
  ASSERT_EQ(means.size(), m) << report;
  ASSERT_EQ(tests.size(), static_cast<std::size_t>(s));
  ASSERT_EQ(observed.size(), static_cast<std::size_t>(s));
  for (std::size_t k = 0; k < m; ++k) {
    double sum = 0;
    for (const auto& run : runs) sum += run[k];
    const double mean = sum / N;
    double squares = 0;
    for (const auto& run : runs) squares += (run[k] - mean) * (run[k] - mean);
    const double sd = std::sqrt(squares / (N - 1));
    // Name (60 characters), mean :11:4, "  (", sd :11:4, ") ".
    ASSERT_GE(means[k].size(), 60u + 11 + 3 + 11 + 2);
    EXPECT_NEAR(std::stod(means[k].substr(60, 11)), mean, 1e-4) << means[k];
    EXPECT_NEAR(std::stod(means[k].substr(74, 11)), sd, 1e-4) << means[k];
    if (k >= static_cast<std::size_t>(s)) continue;
    const double target = std::stod(observed[k].substr(60));
    if (sd <= 1e-12) {
      EXPECT_EQ(tests[k].substr(60), "   ---");
    } else {
      EXPECT_NEAR(std::stod(tests[k].substr(60)), (target - mean) / sd, 1e-3) << tests[k];
    }
  }
}

int StatisticsCountFromLog(const std::string& log) {
  const std::size_t at = log.find(" parameters for ");
  if (at == std::string::npos) return -1;
  return std::stoi(log.substr(at + 16));
}

TEST_F(SimulationJobTest, FixtureRunsAreWrittenReportedAndRepeatable) {
  WriteEditedFixture([](ModelSpecification& spec) { spec.NumberOfSimulations = 30; });
  RecordingWindow window;
  RunSimulationJob("fixture", window);
  const std::string out = ReadWholeFile("fixture.out");
  const std::string log = ReadWholeFile("fixture.log");
  const int s = StatisticsCountFromLog(log);
  ASSERT_GT(s, 0) << log;

  const auto runs = ReadRuns("fixture.sdt");
  ASSERT_EQ(runs.size(), 30u);
  for (const auto& run : runs) EXPECT_EQ(run.size(), static_cast<std::size_t>(s));
  // Each value is x:20:12 followed by one blank.
  const std::string first_line = SplitLines(ReadWholeFile("fixture.sdt"))[0];
  EXPECT_EQ(first_line.size(), static_cast<std::size_t>(21 * s));
  ExpectReportMatchesRuns(out, runs, s);

  EXPECT_TRUE(Contains(out, "New analysis started.")) << out;
  EXPECT_TRUE(Contains(out, "\r\n@1\r\nSimulations.\r\n============\r\n\r\n"
                            "Simulated values of statistics written to file fixture.sdt.\r\n\r\nParameter values are \r\n"));
  EXPECT_TRUE(Contains(log, "\r\nTAVRO05\r\nDate and time: 12-12-2026 10:00:00\r\n\r\n@1\r\nSimulations.\r\n"));
  EXPECT_TRUE(Contains(out, "Simulations under conditions of given distances:\r\n"
                            "conditioning variable is the total number of observed changes (\"distance\") \r\n"
                            "in the network variable.\r\n"
                            "Distances for simulations are\r\n"
                            "period   :    1    2 \r\n"
                            "distance :     3    4 .\r\n"))
      << out;
  EXPECT_TRUE(Contains(out, "\r\nRandom state is initialized at "));
  EXPECT_TRUE(Contains(out, "\r\n@2\r\nSimulation Results.\r\n-------------------\r\n\r\nTotal of 30 simulation runs.\r\n"));
  EXPECT_TRUE(Contains(out, "\r\n@3\r\nCovariance matrix simulated statistics (correlations below diagonal) \r\n"));
  // Several observations and the method of moments: no autocorrelations.
  EXPECT_FALSE(Contains(out, "autocorrelations"));

  EXPECT_EQ(window.caption, "TAVRO     Simulation for project <fixture>");
  EXPECT_EQ(window.range, "(1-30)");
  EXPECT_EQ(window.sized_for, std::min(s, 21));
  // The clock stands still: the first ten runs are shown, then every 100th.
  EXPECT_EQ(window.shown_runs, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(window.values[1].substr(0, 5), " 1.  ");
  EXPECT_LE(window.values[1].size(), 15u);

  const std::string sdt = ReadWholeFile("fixture.sdt");
  testing::ResetProgramState();
  RecordingWindow again;
  RunSimulationJob("fixture", again);
  EXPECT_EQ(ReadWholeFile("fixture.sdt"), sdt);
}

TEST_F(SimulationJobTest, ExamplesWriteOneLinePerRunAndRepeat) {
  for (const std::string name : {"sampson", "coleman"}) {
    SCOPED_TRACE(name);
    InitialiseExample(name);
    EditProject(name, [](ModelSpecification& spec) {
      spec.NumberOfSimulations = 12;
      spec.RandomSeed = 4711;
      spec.OutputType = 2;
    });
    RecordingWindow window;
    RunSimulationJob(name, window);
    const std::string out = ReadWholeFile(name + ".out");
    const int s = StatisticsCountFromLog(ReadWholeFile(name + ".log"));
    const auto runs = ReadRuns(name + ".sdt");
    ASSERT_EQ(runs.size(), 12u) << out;
    ExpectReportMatchesRuns(out, runs, s);
    EXPECT_TRUE(Contains(out, "Total of 12 simulation runs."));
    EXPECT_TRUE(Contains(out, "Ordered out-degrees at last observation moment\r\n\r\n"
                              "   i  obs  median  5 perc 95 perc\r\n"));
    const std::string sdt = ReadWholeFile(name + ".sdt");
    testing::ResetProgramState();
    RecordingWindow again;
    RunSimulationJob(name, again);
    EXPECT_EQ(ReadWholeFile(name + ".sdt"), sdt);
  }
}

TEST_F(SimulationJobTest, InterruptionAfterRunKReportsKRuns) {
  WriteEditedFixture([](ModelSpecification& spec) { spec.NumberOfSimulations = 100; });
  RecordingWindow window;
  window.stop_at_run = 7;
  RunSimulationJob("fixture", window);
  const std::string out = ReadWholeFile("fixture.out");
  EXPECT_EQ(CountOf(ReadWholeFile("fixture.log"), "Iterations interrupted by user after 7 simulations.\r\n"), 1u);
  EXPECT_TRUE(Contains(out, "Total of 7 simulation runs.")) << out;
  const auto runs = ReadRuns("fixture.sdt");
  EXPECT_EQ(runs.size(), 7u);
  ExpectReportMatchesRuns(out, runs, static_cast<int>(runs[0].size()));
}

// Acts as the interrupt button answered with Yes at the first message pump,
// that is after the first micro-step of the first run.
class InterruptingInterface : public platform::UserInterface {
 public:
  void ProcessMessages() override { RequestInterruption(); }
  void ShowMessage(std::string_view) override {}
  bool AskYesNo(std::string_view) override { return true; }
};

TEST_F(SimulationJobTest, InterruptionDuringTheFirstRun) {
  const struct {
    bool conditional;
    bool results;
  } cases[] = {{false, true}, {true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.conditional);
    testing::TempDir dir;
    WriteEditedFixture([&](ModelSpecification& spec) {
      spec.NumberOfSimulations = 1000;
      spec.Cconditional = c.conditional;
    });
    // The statistics of an earlier run, replaced only by a run with results.
    const std::string earlier = "earlier run 1\r\nearlier run 2\r\n";
    WriteWholeFile("fixture.sdt", earlier);
    InterruptingInterface ui;
    platform::InstallUserInterface(&ui);
    RecordingWindow window;
    // A run that ended in an error gives no results, and the job says so.
    EXPECT_EQ(RunSimulationJob("fixture", window), c.results);
    EXPECT_EQ(Simulation.RunError.empty(), c.results) << Simulation.RunError;
    platform::InstallUserInterface(nullptr);
    const std::string out = ReadWholeFile("fixture.out");
    const std::string log = ReadWholeFile("fixture.log");
    EXPECT_TRUE(Contains(log, "Iterations interrupted by user after 1 simulations.\r\n")) << log;
    if (c.results) {
      EXPECT_EQ(ReadRuns("fixture.sdt").size(), 1u);
    } else {
      EXPECT_EQ(ReadWholeFile("fixture.sdt"), earlier);
      EXPECT_TRUE(Contains(out, "The statistics file fixture.sdt is left as it was.\r\n")) << out;
    }
    if (c.results) {
      EXPECT_TRUE(Contains(out, "Total of 1 simulation runs.")) << out;
      // Fewer than three runs: no covariances, no t-statistics.
      for (const std::string& line : Block(out, "t-statistics for observed function values ")) {
        EXPECT_EQ(line.substr(60), "   ---");
      }
    } else {
      // The first run did not reach its distance (3 changes in period 1).
      EXPECT_TRUE(Contains(log, "Iterations interrupted by user after 1 simulations.\r\n"
                                "Error in some simulations : \r\n"
                                "This distance is not achieved for this parameter vector.\r\n"))
          << log;
      EXPECT_TRUE(Contains(out, "\r\n\r\nError in some simulations : \r\n"
                                "This distance is not achieved for this parameter vector.\r\n"
                                "Error occurred for parameter values \r\n"))
          << out;
      EXPECT_FALSE(Contains(out, "Simulation Results."));
    }
    testing::ResetProgramState();
  }
}

// Interrupts the job at the given message pump, that is after that many
// micro-steps of the whole job.
class InterruptAtStep : public platform::UserInterface {
 public:
  explicit InterruptAtStep(int step) : step_(step) {}
  void ProcessMessages() override {
    if (++calls_ == step_) RequestInterruption();
  }
  void ShowMessage(std::string_view) override {}
  bool AskYesNo(std::string_view) override { return true; }

 private:
  int step_;
  int calls_ = 0;
};

// Every conditional run that ends short of its distance is kept and counted:
// the warning's count equals the number of runs in the data set whose
// amount of change of the conditioning variable falls short of the observed
// distance in some period. A run cut short by the interrupt button after
// the first is such a run; the first run falling short stays an error.
TEST_F(SimulationJobTest, RunsShortOfTheirDistanceAreCountedAndReported) {
  struct Case {
    const char* name;
    bool on_behaviour;
    int interrupt_at;  // message pump; 0: none
  };
  const Case cases[] = {{"network, interrupted", false, 150},
                        {"behaviour, interrupted", true, 160},
                        {"network, whole job", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ResetProgramState();
    WriteEditedFixture([&](ModelSpecification& spec) {
      spec.NumberOfSimulations = 40;
      spec.RandomSeed = 4711;
      if (c.on_behaviour) {
        spec.ConditioningNetworkVariable = 0;
        spec.ConditioningActionVariable = 1;
      }
    });
    InterruptAtStep ui(c.interrupt_at);
    platform::InstallUserInterface(&ui);
    RecordingWindow window;
    RunSimulationJob("fixture", window);
    platform::InstallUserInterface(nullptr);
    const std::string out = ReadWholeFile("fixture.out");
    const std::string log = ReadWholeFile("fixture.log");
    const std::string changed =
        c.on_behaviour ? "Amount of behavioral change in period " : "Amount of network change in period ";
    const std::vector<std::string> observed = Block(out, "Observed values of statistics are ", false);
    std::vector<std::pair<std::size_t, double>> distances;
    for (std::size_t k = 0; k < observed.size(); ++k) {
      if (observed[k].rfind(changed, 0) == 0) distances.emplace_back(k, std::stod(observed[k].substr(60)));
    }
    ASSERT_EQ(distances.size(), 2u) << out;
    const auto runs = ReadRuns("fixture.sdt");
    ASSERT_GE(runs.size(), 2u);
    int short_runs = 0;
    for (const auto& run : runs) {
      bool short_of_it = false;
      for (const auto& [k, distance] : distances) short_of_it = short_of_it || run.at(k) < distance;
      short_runs += short_of_it;
    }
    const std::string warning = "Warning: " + std::to_string(short_runs) + " of the " + std::to_string(runs.size()) +
                                " runs did not reach the observed distance.\r\n";
    if (short_runs == 0) {
      EXPECT_FALSE(Contains(out, "did not reach")) << out;
    } else {
      EXPECT_EQ(CountOf(out, warning), 1u) << out;
      EXPECT_EQ(CountOf(log, warning), 1u) << log;
    }
  }
}

TEST_F(SimulationJobTest, ZeroConditioningRateIsReportedInsteadOfDividedBy) {
  // A rate of 0 is held as the logarithm of the smallest rate; a rate of 1
  // (held as 0) is an ordinary unit and is not reported.
  WriteEditedFixture([](ModelSpecification& spec) {
    spec.NumberOfSimulations = 5;
    spec.RateValues[1] = SafeLn(0.0);
    spec.RateValues[2] = 0.0;
  });
  RecordingWindow window;
  RunSimulationJob("fixture", window);
  const std::string line =
      "The basic rate of the conditioning variable in period 1 is 0; the rates of this period are not expressed "
      "relative to it.\r\n";
  const std::string out = ReadWholeFile("fixture.out");
  EXPECT_EQ(CountOf(out, line), 1u) << out;
  EXPECT_EQ(CountOf(ReadWholeFile("fixture.log"), line), 1u);
  EXPECT_FALSE(Contains(out, "in period 2 is 0"));
  EXPECT_TRUE(Contains(out, "Total of 5 simulation runs."));
  const std::string sdt = ReadWholeFile("fixture.sdt");
  EXPECT_FALSE(Contains(sdt, "nan") || Contains(sdt, "inf"));
  EXPECT_EQ(ReadRuns("fixture.sdt").size(), 5u);
}

// Unconditional simulations with a period rate of 0 would change nothing:
// every run used to report 0 changes, with exit 0. The model is refused
// before anything is simulated, with the rate named.
TEST_F(SimulationJobTest, UnconditionalSimulationWithARateOf0IsRefused) {
  const struct {
    const char* name;
    bool behaviour;
    const char* reason;
  } cases[] = {
      {"network rate", false, "The rate of the network in period 1 is 0 or below in fixture.MO"},
      {"behaviour rate", true, "The rate of behaviour variable 1 in period 2 is 0 or below in fixture.MO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ResetProgramState();
    std::filesystem::remove("fixture.sdt");
    WriteEditedFixture([&](ModelSpecification& spec) {
      spec.NumberOfSimulations = 5;
      spec.Cconditional = false;
      spec.RateValues[c.behaviour ? BehaviorRatePosition(spec, 1, 2) : 1] = SafeLn(0.0);
    });
    RecordingWindow window;
    EXPECT_FALSE(RunSimulationJob("fixture", window));
    EXPECT_TRUE(ProjectGlobals.FatalErrorOccurred);
    EXPECT_TRUE(Contains(ProjectGlobals.LastErrorMessage, c.reason)) << ProjectGlobals.LastErrorMessage;
    const std::string out = ReadWholeFile("fixture.out");
    EXPECT_EQ(CountOf(out, c.reason), 1u) << out;
    EXPECT_FALSE(Contains(out, "Simulations."));
    EXPECT_FALSE(std::filesystem::exists("fixture.sdt"));
  }
}

// Conditional on the network, the behaviour moves at the ratio of its rate
// to the network's: rates 3 and 1.5 or 40 and 20 give the same behaviour
// change. The two jobs share their seed; the tolerance is four standard
// errors of the difference of two independent means, which their shared
// seed can only make smaller.
TEST_F(SimulationJobTest, BehaviourChangeDependsOnTheRatioOfTheRatesOnly) {
  struct Result {
    double mean = 0;
    double variance = 0;
  };
  constexpr int kRuns = 1000;
  const auto behaviour_change = [&](double network_rate, double behavior_rate) {
    testing::ResetProgramState();
    WriteEditedFixture([&](ModelSpecification& spec) {
      spec.NumberOfSimulations = kRuns;
      spec.RandomSeed = 4711;
      ASSERT_TRUE(spec.Cconditional);
      ASSERT_EQ(spec.ConditioningNetworkVariable, 1);
      for (int t = 1; t <= spec.NumberOfWaves - 1; ++t) {
        spec.RateValues[t] = std::log(network_rate);
        spec.RateValues[BehaviorRatePosition(spec, 1, t)] = std::log(behavior_rate);
      }
    });
    RecordingWindow window;
    RunSimulationJob("fixture", window);
    const std::string out = ReadWholeFile("fixture.out");
    std::vector<std::size_t> columns;
    const std::vector<std::string> means = Block(out, "Estimated means and standard deviations ");
    for (std::size_t k = 0; k < means.size(); ++k) {
      if (Contains(means[k], "Amount of behavioral change in period ")) columns.push_back(k);
    }
    EXPECT_EQ(columns.size(), 2u) << out;
    const auto runs = ReadRuns("fixture.sdt");
    EXPECT_EQ(runs.size(), static_cast<std::size_t>(kRuns));
    Result r;
    std::vector<double> totals;
    for (const auto& run : runs) {
      double total = 0;
      for (std::size_t k : columns) total += run.at(k);
      totals.push_back(total);
      r.mean += total / kRuns;
    }
    for (double x : totals) r.variance += (x - r.mean) * (x - r.mean) / (kRuns - 1);
    return r;
  };
  const Result small = behaviour_change(1.5, 3.0);
  const Result large = behaviour_change(20.0, 40.0);
  const double standard_error = std::sqrt((small.variance + large.variance) / kRuns);
  EXPECT_GT(small.mean, 0);
  EXPECT_LT(std::abs(small.mean - large.mean), 4 * standard_error)
      << small.mean << " against " << large.mean << ", standard error " << standard_error;
}

// One simulation writes a data set: its rates have the degree factors of the
// network counted at the period start, like the runs of several simulations.
// A run that fails says why in the report as well.
TEST_F(SimulationJobTest, OneSimulationWithNetworkRateEffects) {
  const struct {
    const char* name;
    double out_degree;     // rate effect at M
    double reciprocity;    // rate effect at M + 2
    double inverse;        // rate effect at M + 3
    double log_period;     // period rates
    bool simulated;
  } cases[] = {
      {"degree and reciprocity at 0", 0.0, 0.0, 0.0, 0.5, true},
      {"degree and reciprocity away from 0", 0.3, -0.2, 0.0, 0.5, true},
      // Every actor of the fixture has ties: every rate underflows to 0.
      {"rates of 0", -1000.0, 0.0, -1400.0, 0.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove("fixture.sd0");
    WriteEditedFixture([&](ModelSpecification& spec) {
      spec.NumberOfSimulations = 1;
      spec.Cconditional = false;
      spec.RandomSeed = 5;
      const int M = spec.NumberOfWaves;
      for (int p = 1; p <= M - 1; ++p) spec.RateValues[p] = c.log_period;
      for (auto [position, value] : {std::pair{M, c.out_degree}, {M + 2, c.reciprocity}, {M + 3, c.inverse}}) {
        spec.RateIncluded[position] = true;
        spec.RateValues[position] = value;
      }
    });
    RecordingWindow window;
    EXPECT_EQ(RunSimulationJob("fixture", window), c.simulated) << Simulation.RunError;
    const std::string out = ReadWholeFile("fixture.out");
    if (c.simulated) {
      EXPECT_TRUE(Simulation.RunError.empty()) << Simulation.RunError;
      EXPECT_FALSE(Contains(out, "Nonpositive")) << out;
      EXPECT_TRUE(Contains(ReadWholeFile("fixture.sd0"), "Observation 3.\r\n")) << out;
    } else {
      EXPECT_TRUE(Contains(Simulation.RunError, "Nonpositive network change rate in RunStep")) << Simulation.RunError;
      EXPECT_EQ(CountOf(out, Simulation.RunError + "\r\n"), 1u) << out;
    }
  }
}

TEST_F(SimulationJobTest, RepairedDefinitionRunsNoSimulation) {
  testing::WriteFixtureProject();
  std::string mo = ReadWholeFile("fixture.MO");
  // The extra parameter of "outdegree up to" may not be negative.
  std::size_t at = mo.find("outdegree up to");
  ASSERT_NE(at, std::string::npos);
  at = mo.find("\r\n", at) + 2;
  mo.replace(at, mo.find("\r\n", at) - at, "0 0 0 0   0.000000 -3");
  WriteWholeFile("fixture.MO", mo);
  testing::ResetProgramState();
  RecordingWindow window;
  RunSimulationJob("fixture", window);
  const std::string out = ReadWholeFile("fixture.out");
  EXPECT_TRUE(Contains(out, "You chose some parameter values in effects that are not permitted.")) << out;
  EXPECT_FALSE(Contains(out, "Simulations."));
  EXPECT_FALSE(std::filesystem::exists("fixture.sdt"));
  EXPECT_TRUE(window.caption.empty());
}

TEST_F(SimulationJobTest, ProjectThatCannotBeAttachedEndsWithoutSimulation) {
  const struct {
    std::string name;
    std::string report;
    std::string line;
  } cases[] = {{"absent", "absent.out", "Model definition file not found"},
               {"", "tavro.out", "The project name for attaching a TAVRO project was empty."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    testing::ResetProgramState();
    RecordingWindow window;
    RunSimulationJob(c.name, window);
    EXPECT_TRUE(ProjectGlobals.FatalErrorOccurred);
    const std::string out = ReadWholeFile(c.report);
    EXPECT_TRUE(Contains(out, c.line)) << out;
    EXPECT_FALSE(Contains(out, "Simulations."));
    EXPECT_TRUE(window.caption.empty());
  }
  EXPECT_FALSE(std::filesystem::exists("absent.sdt"));
  EXPECT_FALSE(std::filesystem::exists("tavro.sdt"));
}

// The statistics of the record replaced by `count` codes taken in turn from
// 1..available.
void SelectStatistics(ModelSpecification& spec, int count, int available) {
  for (int k = 1; k <= pmax; ++k) spec.StatisticsList[k] = 0;
  for (int k = 1; k <= count; ++k) spec.StatisticsList[k] = static_cast<uint16_t>((k - 1) % available + 1);
  spec.NumberOfStatistics = count;
}

// Ten actors in a ring with chords, observed once, initialised by tavro01.
void InitialiseOneWaveProject() {
  std::string net;
  for (int i = 0; i < 10; ++i) {
    for (int j = 0; j < 10; ++j) net += (j == (i + 1) % 10 || j == (i + 3) % 10) ? "1 " : "0 ";
    net += "\n";
  }
  WriteWholeFile("one.dat", net);
  WriteWholeFile("one.IN", "@1\n1\n10\n1\n0\n0\n0\n0\n0\n0\n@2\none.dat\n1\n\nfriendship\n");
  testing::RunTavro01("one");
  ASSERT_TRUE(std::filesystem::exists("one.MO")) << ReadWholeFile("one.out");
}

TEST_F(SimulationJobTest, OneObservationDataSetIsOneMatrix) {
  InitialiseOneWaveProject();
  EditProject("one", [](ModelSpecification& spec) {
    spec.NumberOfSimulations = 1;
    spec.RandomSeed = 3;
  });
  RecordingWindow window;
  RunSimulationJob("one", window);
  const std::vector<std::string> lines = SplitLines(ReadWholeFile("one.sd0"));
  ASSERT_EQ(lines.size(), 11u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(lines[static_cast<std::size_t>(i)].size(), 20u);
    EXPECT_EQ(Numbers(lines[static_cast<std::size_t>(i)]).size(), 10u);
  }
  EXPECT_EQ(lines[10], "");
  EXPECT_TRUE(Contains(ReadWholeFile("one.out"), "One simulated data set written to file one.sd0."));
}

TEST_F(SimulationJobTest, OneObservationAddsTheChangeFractionWhenThereIsRoom) {
  InitialiseOneWaveProject();
  const std::string fraction = "Fraction of Gibbs steps with a change" + std::string(11, ' ');
  for (const int s : {59, 60}) {
    SCOPED_TRACE(s);
    testing::ResetProgramState();
    auto spec = std::make_unique<ModelSpecification>();
    TextFile out;
    TextFile log;
    bool error = false;
    AttachProject(*spec, "one", error, out, log, false, false);
    ASSERT_FALSE(error) << ReadWholeFile("one.out");
    ReviseDefinition(*spec, error, out, log);
    ASSERT_FALSE(error);
    SelectStatistics(*spec, s, TotalStatisticsCount(*spec));
    spec->NumberOfSimulations = 3;
    spec->RandomSeed = 99;
    RecordingWindow window;
    RunSimulations(*spec, out, log, window);
    FreeModel(*spec);
    out.Close();
    log.Close();
    const std::string report = ReadWholeFile("one.out");
    const auto runs = ReadRuns("one.sdt");
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].size(), 60u);
    EXPECT_EQ(Block(report, "t-statistics for observed function values ").size(), static_cast<std::size_t>(s));
    const std::vector<std::string> means = Block(report, "Estimated means and standard deviations ");
    ASSERT_EQ(means.size(), 60u);
    EXPECT_EQ(means[59].rfind(fraction, 0) == 0, s == 59) << means[59];
    if (s == 59) {
      // The acceptance rate of a run lies in 0..1.
      for (const auto& run : runs) {
        EXPECT_GE(run[59], 0.0);
        EXPECT_LE(run[59], 1.0);
      }
    }
    EXPECT_TRUE(Contains(report, "Unconditional simulation.\r\n") || Contains(report, "Conditional simulation.\r\n"));
    EXPECT_TRUE(Contains(report, " *n*(n-1)/(2*d*(1-d)) = "));
    EXPECT_TRUE(Contains(report, "\r\n@3\r\nautocorrelations of generated function values\r\n"));
    EXPECT_EQ(window.sized_for, 21);
    EXPECT_EQ(window.names[21], "   etcetera");
    EXPECT_EQ(window.names[9].substr(0, 4), " 9. ");
  }
}

// A simulation makes no change chains, so with maximum likelihood in the
// definition it simulates the statistics the user ticked against their
// observed values, as for the method of moments, and says why. The model
// that maximum likelihood estimates (actors may keep their ties) simulated
// by the method of moments with the same seed gives the same runs. The
// report once called these plain statistics "minus score functions" with
// targets 0, so that every t-statistic was far below 0.
TEST_F(SimulationJobTest, MaximumLikelihoodSimulatesTheTickedStatisticsAsTheMethodOfMoments) {
  InitialiseExample("coleman");
  const auto simulate = [](bool maxlike) {
    EditProject("coleman", [maxlike](ModelSpecification& spec) {
      spec.NumberOfSimulations = 20;
      spec.RandomSeed = 8;
      spec.Maxlike = maxlike;
      spec.Cconditional = false;
      spec.StaySameType = 2;
      // A statistic of no included effect, ticked by the user.
      for (int k = 1; k <= pmax; ++k) {
        std::string label = spec.StatisticLabels[k];
        label.erase(label.find_last_not_of(' ') + 1);
        if (label != "Number of transitive triplets") continue;
        bool listed = false;
        for (int l = 1; l <= spec.NumberOfStatistics; ++l) listed = listed || spec.StatisticsList[l] == k;
        if (!listed) spec.StatisticsList[++spec.NumberOfStatistics] = static_cast<uint16_t>(k);
      }
    });
    testing::ResetProgramState();
    RecordingWindow window;
    ::testing::internal::CaptureStderr();
    const bool simulated = RunSimulationJob("coleman", window);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(simulated);
    struct Result {
      std::string out, log, errors, sdt;
      std::vector<std::string> observed, means;
      std::string firstName;
    };
    Result r{ReadWholeFile("coleman.out"), ReadWholeFile("coleman.log"), errors, ReadWholeFile("coleman.sdt"),
             {}, {}, window.names[1]};
    r.observed = Block(r.out, "Observed values of statistics are ", false);
    r.means = Block(r.out, "Estimated means and standard deviations ");
    std::filesystem::remove("coleman.out");
    std::filesystem::remove("coleman.log");
    return r;
  };
  const auto moments = simulate(false);
  const auto likelihood = simulate(true);
  const int s = StatisticsCountFromLog(likelihood.log);
  ASSERT_GT(s, 0) << likelihood.log;
  EXPECT_EQ(s, StatisticsCountFromLog(moments.log));
  ASSERT_EQ(likelihood.observed.size(), static_cast<std::size_t>(s)) << likelihood.out;
  EXPECT_EQ(likelihood.observed, moments.observed);
  EXPECT_TRUE(std::any_of(likelihood.observed.begin(), likelihood.observed.end(), [](const std::string& line) {
    return line.rfind("Number of transitive triplets", 0) == 0;
  })) << likelihood.out;
  EXPECT_EQ(likelihood.means, moments.means);
  EXPECT_EQ(likelihood.sdt, moments.sdt);
  EXPECT_EQ(likelihood.firstName, moments.firstName);
  ExpectReportMatchesRuns(likelihood.out, ReadRuns("coleman.sdt"), s);
  EXPECT_FALSE(Contains(likelihood.out + likelihood.log, "minus score function for parameter"));
  EXPECT_FALSE(Contains(likelihood.out, "autocorrelations"));
  const std::string why =
      "The estimation method is maximum likelihood: the simulations give the selected statistics and their observed "
      "values, as for the other methods, because minus score functions need the change chains of the estimation, "
      "which a simulation does not make.";
  EXPECT_TRUE(Contains(likelihood.out, "Time duration for simulations is 1.0.\r\nMaximum Likelihood.\r\n\r\n" + why +
                                           "\r\n\r\nObserved values of statistics are \r\n"))
      << likelihood.out;
  EXPECT_EQ(CountOf(likelihood.errors, "tavro05: " + why + "\n"), 1u) << likelihood.errors;
  EXPECT_FALSE(Contains(moments.out + moments.errors, why));
}

// A likelihood method (or Bayes) estimates a panel's model on its first
// period; a simulation of that model reports the statistics the user ticked
// for the panel and their observed values in that period. The ticks once
// moved by one (the statistics are numbered after the periods), so that
// other statistics than the ticked ones were reported, and the changing
// covariate's statistic was observed as 0. The method of moments, on every
// period, is the reference: its observed values are the sums over the
// periods.
TEST_F(SimulationJobTest, ALikelihoodMethodOnAPanelSimulatesTheTickedStatisticsOfItsFirstPeriod) {
  testing::SampsonPanel w;
  testing::WriteSampsonWithChangingCovariate(w);
  ASSERT_FALSE(HasFatalFailure());
  testing::ResetProgramState();
  testing::RunTavro01("sampson");
  const std::string alter = "Sum of indegrees \xD7 indeg";
  const std::string distance = "Number of directed distances equal to 2";
  struct Case {
    const char* name;
    bool maxlike, bayesian;
    std::vector<std::pair<std::string, double>> observed;
  };
  const Case cases[] = {
      {"maximum likelihood", true, false,
       {{"Amount of network change", w.Changes(2)},
        {"Number of ties", w.Ties(2)},
        {distance, w.DistanceTwo(2)},
        {alter, w.AlterCovariate(1)}}},
      {"Bayes", false, true,
       {{"Amount of network change", w.Changes(2)},
        {"Number of ties", w.Ties(2)},
        {distance, w.DistanceTwo(2)},
        {alter, w.AlterCovariate(1)}}},
      {"method of moments", false, false,
       {{"Amount of network change in period 1", w.Changes(2)},
        {"Amount of network change in period 2", w.Changes(3)},
        {"Number of ties", w.Ties(2) + w.Ties(3)},
        {distance, w.DistanceTwo(2) + w.DistanceTwo(3)},
        {alter, w.AlterCovariate(1) + w.AlterCovariate(2)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditProject("sampson", [&](ModelSpecification& spec) {
      spec.Maxlike = c.maxlike;
      spec.Bayesian = c.bayesian;
      spec.Cconditional = false;
      spec.NumberOfSimulations = 10;
      spec.RandomSeed = 5;
      spec.IncludeParameterStatistics = false;
      for (int e = 1; e <= ObjectiveEffectCount(spec); ++e) {
        std::string label = spec.ObjectiveEffectLabels[e];
        label.erase(label.find_last_not_of(' ') + 1);
        if (label == "indeg alter") spec.ObjectiveIncluded[e] = true;
      }
      // Only the two statistics are ticked besides those always reported.
      spec.NumberOfStatistics = 0;
      spec.StatisticsList.fill(0);
      for (int k = 1; k <= ccmax; ++k) {
        std::string label = spec.StatisticLabels[k];
        label.erase(label.find_last_not_of(' ') + 1);
        if (label == distance || label == alter) spec.StatisticsList[++spec.NumberOfStatistics] = static_cast<uint16_t>(k);
      }
    });
    testing::ResetProgramState();
    RecordingWindow window;
    ::testing::internal::CaptureStderr();
    const bool simulated = RunSimulationJob("sampson", window);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    const std::string out = ReadWholeFile("sampson.out");
    std::filesystem::remove("sampson.out");
    std::filesystem::remove("sampson.log");
    ASSERT_TRUE(simulated) << errors << out;
    const std::vector<std::string> observed = Block(out, "Observed values of statistics are ", false);
    ASSERT_EQ(observed.size(), c.observed.size()) << out;
    for (std::size_t k = 0; k < observed.size(); ++k) {
      std::string name = observed[k].substr(0, 60);
      name.erase(name.find_last_not_of(' ') + 1);
      EXPECT_EQ(name, c.observed[k].first) << observed[k];
      EXPECT_NEAR(std::stod(observed[k].substr(60)), c.observed[k].second, testing::AlterCovariateTolerance(w))
          << observed[k];
    }
    ExpectReportMatchesRuns(out, ReadRuns("sampson.sdt"), static_cast<int>(c.observed.size()));
  }
}

}  // namespace
}  // namespace malvexa
