#include <gtest/gtest.h>

#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "lib/project/test_support/fixture_project.h"
#include "programs/companions/tavro01/test_support/sampson_panel.h"
#include "platform/interrupt_cleanup.h"
#include "platform/test_support/limited_child.h"
#include "programs/estimation/estimation_job.h"
#include "programs/estimation/tests/estimation_test_support.h"

namespace malvexa {
namespace {

using testing::Contains;
using testing::CopyExample;
using testing::CountOf;
using testing::EditProject;
using testing::InitialiseExample;
using testing::ReadWholeFile;
using testing::WriteWholeFile;

class EstimationJobTest : public testing::EstimationTest {};

TEST_F(EstimationJobTest, ExitCodes) {
  EXPECT_EQ(ExitCodeOf(RunEnd::kRegular), 0);
  EXPECT_EQ(ExitCodeOf(RunEnd::kError), 1);
  EXPECT_EQ(ExitCodeOf(RunEnd::kNonStandard), 4);
  EXPECT_EQ(ExitCodeOf(RunEnd::kRefused), 2);
}

TEST_F(EstimationJobTest, FailingAttachEndsWithAnErrorAndClosedReports) {
  NoEstimationWindow window;
  const EstimationJobResult result = RunEstimationJob("missing", window);
  EXPECT_EQ(result.end, RunEnd::kError);
  EXPECT_EQ(ExitCodeOf(result.end), 1);
  for (int i = 1; i <= pmax; ++i) EXPECT_EQ(result.estimates[i], 0.0);
  EXPECT_FALSE(std::filesystem::exists("missing.chk"));
  // The report files were closed: a later program can open them anew.
  if (std::filesystem::exists("missing.out")) {
    TextFile again("missing.out");
    again.Append();
    again.WriteLn("after");
    again.Close();
  }
}

// An effect parameter that is not permitted makes the check restore it and
// stop early, before the model is revised for the estimation: such a
// definition is refused before anything is estimated, and said once (a
// maximum-likelihood run used to go on and end on "hh = 3 while
// NumberParameters = 4 in procedure Scores").
TEST_F(EstimationJobTest, DefinitionThatTheCheckDidNotMakeWholeIsRefusedBeforeTheEstimation) {
  InitialiseExample("sampson");
  EditProject("sampson", [](ModelSpecification& spec) {
    spec.Maxlike = true;
    spec.Cconditional = false;
    spec.Phase3Iterations = 10;
    spec.RandomSeed = 4711;
    spec.ObjectiveParameters[14] = 9;  // permitted: 0 to 2
  });
  const std::string definition = ReadWholeFile("sampson.MO");
  NoEstimationWindow window;
  const EstimationJobResult result = RunEstimationJob("sampson", window);
  EXPECT_EQ(result.end, RunEnd::kError);
  const std::string out = ReadWholeFile("sampson.out");
  EXPECT_EQ(CountOf(out, "The model definition sampson.MO holds effect parameters that are not permitted. The "
                         "check restored them and stopped there, so the model type, the effects and the "
                         "estimation method of the definition are not revised."),
            1u)
      << out;
  EXPECT_EQ(CountOf(out, "This was restored to permitted values."), 1u);
  EXPECT_FALSE(Contains(out, "Estimation by stochastic approximation algorithm."));
  EXPECT_FALSE(Contains(out, "procedure Scores"));
  EXPECT_EQ(ReadWholeFile("sampson.MO"), definition);
}

TEST_F(EstimationJobTest, MethodOfMomentsRunsOnceAndReturnsTheEstimates) {
  InitialiseExample("coleman");
  EditProject("coleman", [](ModelSpecification& spec) {
    spec.Phase3Iterations = 20;
    spec.Subphases = 1;
    spec.RandomSeed = 99;
  });
  NoEstimationWindow window;
  const EstimationJobResult result = RunEstimationJob("coleman", window);
  EXPECT_EQ(result.end, RunEnd::kRegular);
  const std::string out = ReadWholeFile("coleman.out");
  EXPECT_EQ(CountOf(out, "Estimation by stochastic approximation algorithm."), 1u);
  EXPECT_EQ(CountOf(out, "Regular end of estimation algorithm."), 1u);
  EXPECT_NE(result.estimates[1], 999.0);
  EXPECT_NE(result.estimates[2], 999.0);
  EXPECT_EQ(result.estimates[3], 999.0);
  EXPECT_TRUE(Contains(ReadWholeFile("coleman.log"), "Project coleman attached."));
}

// Runs the job on `project` in a child process in folder `folder`, its files
// limited to `largest_file` bytes (no limit when 0). The child's exit code:
// 0 after the job, 2 after an input/output error, 3 after anything else.
int JobInChild(const std::string& folder, const std::string& project, rlim_t largest_file) {
  return testing::ExitCodeUnderLimit(RLIMIT_FSIZE, largest_file, [&] {
    if (chdir(folder.c_str()) != 0) return 4;
    try {
      NoEstimationWindow window;
      RunEstimationJob(project, window);
      return 0;
    } catch (const platform::IoError&) {
      return 2;
    } catch (...) {
      return 3;
    }
  });
}

// A disk that fills at the end of a run, when the rest of the report is
// written: the run fails with an input/output error, and the model
// definition stays as it was (it used to hold the new estimates already,
// while the report stopped before them). The file size limit of a child
// process stands in for the full disk: it lets the report grow to a little
// below the size that a whole run gives it.
TEST_F(EstimationJobTest, AReportThatCannotBeCompletedLeavesTheDefinitionAsItWas) {
  namespace fs = std::filesystem;
  InitialiseExample("sampson");
  EditProject("sampson", [](ModelSpecification& spec) {
    spec.Phase3Iterations = 20;
    spec.Subphases = 1;
    spec.RandomSeed = 99;
  });
  // Earlier analyses make the report the project's largest file, so that
  // only its growth meets the limit.
  {
    TextFile out("sampson.out");
    out.Append();
    for (int k = 0; k < 4000; ++k) out.WriteLn("An earlier analysis, kept in the report of the project.");
    out.Close();
  }
  const std::string definition = ReadWholeFile("sampson.MO");
  for (const char* folder : {"whole", "full"}) {
    fs::create_directory(folder);
    for (const auto& entry : fs::directory_iterator(".")) {
      if (entry.is_regular_file()) fs::copy_file(entry.path(), fs::path(folder) / entry.path().filename());
    }
  }
  ASSERT_EQ(JobInChild("whole", "sampson", 0), 0);
  ASSERT_NE(ReadWholeFile("whole/sampson.MO"), definition) << "a whole run writes its estimates";
  const auto whole_report = static_cast<rlim_t>(fs::file_size("whole/sampson.out"));
  ASSERT_GT(whole_report, 2 * fs::file_size("whole/sampson.MO"));
  ASSERT_GT(whole_report, fs::file_size("whole/sampson.log"));

  EXPECT_EQ(JobInChild("full", "sampson", whole_report - 20), 2);
  EXPECT_LT(fs::file_size("full/sampson.out"), whole_report);
  EXPECT_TRUE(ReadWholeFile("full/sampson.MO") == definition) << "the definition was replaced";
  for (const auto& entry : fs::directory_iterator("full")) {
    EXPECT_NE(entry.path().filename().string().front(), '~') << entry.path();
  }
}

// A first SIGINT or SIGTERM stops the run as the Stop button does: it ends
// at its next safe point with its report, not as a regular end, and leaves
// the definition as it was (a signal used to end the program with nothing
// of the run in the report).
TEST_F(EstimationJobTest, AStopAskedForByASignalEndsTheRunWithItsReport) {
  InitialiseExample("sampson");
  EditProject("sampson", [](ModelSpecification& spec) {
    spec.Phase3Iterations = 200;
    spec.Subphases = 1;
    spec.RandomSeed = 99;
  });
  const std::string definition = ReadWholeFile("sampson.MO");
  const std::string report = ReadWholeFile("sampson.out");
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGINT, nullptr, &before), 0);
  platform::StopAtSafePointOnFirstInterrupt();
  ASSERT_EQ(std::raise(SIGINT), 0);
  ASSERT_TRUE(platform::InterruptRequested());
  NoEstimationWindow window;
  const EstimationJobResult result = RunEstimationJob("sampson", window);
  platform::ResetInterruptRequest();
  sigaction(SIGINT, &before, nullptr);
  sigaction(SIGTERM, &before, nullptr);
  EXPECT_EQ(result.end, RunEnd::kNonStandard);
  EXPECT_NE(ExitCodeOf(result.end), 0);
  const std::string out = ReadWholeFile("sampson.out").substr(report.size());
  EXPECT_TRUE(Contains(out, "Estimation results.")) << out;
  EXPECT_TRUE(Contains(out, "User stop of estimation process.")) << out;
  EXPECT_TRUE(Contains(ReadWholeFile("sampson.chk"), "User stop after ")) << ReadWholeFile("sampson.chk");
  EXPECT_TRUE(Contains(ReadWholeFile("sampson.log"), "End of procedure PolRup")) << ReadWholeFile("sampson.log");
  EXPECT_TRUE(ReadWholeFile("sampson.MO") == definition) << "the definition was replaced";
  ASSERT_FALSE(result.notices.empty());
  EXPECT_TRUE(Contains(result.notices.front(), "model definition sampson.MO is left as it was"))
      << result.notices.front();
}

// What the definition holds, read back as the programs read it.
struct StoredModel {
  int waves = 0;
  int stay = 0;
  int modelType = 0;
  bool maxlike = false;
  int derivativeCode = 0;
  int testCode = 0;
  EffectFlags rateIncluded{};
  EffectValues rateValues{};
  EffectFlags objectiveFixed{};
};

StoredModel ReadStoredModel(const std::string& name) {
  StoredModel stored;
  EditProject(name, [&](ModelSpecification& spec) {
    stored.waves = spec.NumberOfWaves;
    stored.stay = spec.StaySameType;
    stored.modelType = spec.ModelType;
    stored.maxlike = spec.Maxlike;
    stored.derivativeCode = ProjectGlobals.DerivativeCodeGiven ? ProjectGlobals.DerivativeCode : 0;
    stored.testCode = ProjectGlobals.TestCode;
    stored.rateIncluded = spec.RateIncluded;
    stored.rateValues = spec.RateValues;
    stored.objectiveFixed = spec.ObjectiveFixed;
  });
  return stored;
}

// Choosing maximum likelihood used to rewrite the user's model: after the
// run the definition held two waves, model code 0 changed to the model
// that was not estimated, no rate effect and derivative code 0. The method
// estimates a copy; the definition keeps the user's model with the
// estimated values, and the report names the model that was estimated.
TEST_F(EstimationJobTest, MaximumLikelihoodKeepsTheUsersModelInTheDefinition) {
  InitialiseExample("sampson");
  EditProject("sampson", [](ModelSpecification& spec) {
    spec.Maxlike = true;
    spec.Cconditional = false;
    spec.StaySameType = 1;       // model code 0: actors have to make a change
    spec.RateIncluded[3] = true;  // a rate effect (three waves: from position 3 on)
    // Enough for an information matrix that gives every standard error.
    spec.Phase3Iterations = 100;
    spec.Subphases = 1;
    spec.RandomSeed = 4711;
    ProjectGlobals.DerivativeCode = 2;
    ProjectGlobals.DerivativeCodeGiven = true;
  });
  const StoredModel before = ReadStoredModel("sampson");
  ASSERT_EQ(before.waves, 3);
  ASSERT_EQ(before.stay, 1);
  ASSERT_TRUE(before.rateIncluded[3]);
  const std::string report = ReadWholeFile("sampson.out");
  testing::ResetProgramState();
  NoEstimationWindow window;
  const EstimationJobResult result = RunEstimationJob("sampson", window);
  ASSERT_EQ(result.end, RunEnd::kRegular);
  const std::string out = ReadWholeFile("sampson.out").substr(report.size());
  EXPECT_TRUE(Contains(out, "Model Type 1: Standard actor-oriented model (at network steps, actors may also make no "
                            "change)."))
      << out;
  EXPECT_FALSE(Contains(out, "model (at network steps, actors have to make a change)"));
  // Said once, though the definition is revised at both attaches.
  EXPECT_EQ(CountOf(out, "Maximum likelihood and Bayesian inference only implemented for two observations."), 1u);
  EXPECT_EQ(CountOf(out, "first two of the 3 observations only"), 1u);
  EXPECT_FALSE(Contains(out, "StaySameType must be 1"));
  ASSERT_EQ(result.startNotices.size(), 3u);
  EXPECT_TRUE(Contains(result.startNotices[0], "first two of the 3 observations")) << result.startNotices[0];
  EXPECT_TRUE(Contains(result.startNotices[1], "keeps model code 0")) << result.startNotices[1];
  EXPECT_TRUE(Contains(result.startNotices[2], "cannot estimate network rate effects")) << result.startNotices[2];
  for (const std::string& line : result.startNotices) EXPECT_TRUE(Contains(out, line)) << line;

  const StoredModel after = ReadStoredModel("sampson");
  EXPECT_EQ(after.waves, 3);
  EXPECT_EQ(after.stay, 1);
  EXPECT_EQ(after.modelType, 1);
  EXPECT_TRUE(after.maxlike);
  EXPECT_EQ(after.derivativeCode, 2);
  EXPECT_TRUE(after.rateIncluded[1] && after.rateIncluded[2] && after.rateIncluded[3]);
  // The estimated rate of the first period, the others as they were.
  EXPECT_NEAR(after.rateValues[1], result.estimates[1], 1e-4);
  EXPECT_NE(after.rateValues[1], before.rateValues[1]);
  EXPECT_NEAR(after.rateValues[2], before.rateValues[2], 1e-5);
  EXPECT_NEAR(after.rateValues[3], before.rateValues[3], 1e-5);
}

// Maximum likelihood estimates a panel's model on its first period. The
// statistic of a changing covariate was observed as 0 there (the covariate's
// values of the period were not in place), though the estimate was right.
TEST_F(EstimationJobTest, MaximumLikelihoodOnAPanelObservesAChangingCovariateInItsFirstPeriod) {
  testing::SampsonPanel w;
  testing::WriteSampsonWithChangingCovariate(w);
  ASSERT_FALSE(HasFatalFailure());
  testing::ResetProgramState();
  testing::RunTavro01("sampson");
  EditProject("sampson", [](ModelSpecification& spec) {
    spec.Maxlike = true;
    spec.Cconditional = false;
    spec.Phase3Iterations = 20;
    spec.Subphases = 1;
    spec.RandomSeed = 4711;
    for (int e = 1; e <= ObjectiveEffectCount(spec); ++e) {
      std::string label = spec.ObjectiveEffectLabels[e];
      label.erase(label.find_last_not_of(' ') + 1);
      if (label == "indeg alter") spec.ObjectiveIncluded[e] = true;
    }
  });
  const std::string report = ReadWholeFile("sampson.out");
  testing::ResetProgramState();
  NoEstimationWindow window;
  const EstimationJobResult result = RunEstimationJob("sampson", window);
  ASSERT_EQ(result.end, RunEnd::kRegular);
  const std::string out = ReadWholeFile("sampson.out").substr(report.size());
  const std::string title = "Observed values of statistics are \r\n";
  const std::size_t block = out.find(title);
  ASSERT_NE(block, std::string::npos) << out;
  const std::string label = "Sum of indegrees \xD7 indeg";
  const std::size_t line = out.find(label, block);
  ASSERT_NE(line, std::string::npos) << out;
  ASSERT_LT(line, out.find("\r\n\r\n", block)) << out;
  const std::size_t end = out.find("\r\n", line);
  EXPECT_NEAR(std::stod(out.substr(line + label.size(), end - line - label.size())), w.AlterCovariate(1),
              testing::AlterCovariateTolerance(w))
      << out.substr(block, 400);
}

// Maximum likelihood cannot do a homogeneity test. A period test on three
// waves used to leave out-degree fixed at its start value and score-tested
// (through tavro04's rewrite), an actor test ended on "hh = 3 while
// NumberParameters = 4". The test is cancelled for the run with all its
// traces, said at the start, every parameter is estimated, and the
// definition keeps the test.
TEST_F(EstimationJobTest, MaximumLikelihoodCancelsAHomogeneityTestWithAllItsTraces) {
  const struct {
    const char* name;
    int code;
    int period;
  } cases[] = {{"actor test", 11, 0}, {"period test", 21, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InitialiseExample("sampson");
    EditProject("sampson", [&](ModelSpecification& spec) {
      spec.Maxlike = true;
      spec.Cconditional = false;
      spec.Phase3Iterations = 100;
      spec.Subphases = 1;
      spec.RandomSeed = 4711;
      ProjectGlobals.TestCode = static_cast<uint8_t>(c.code);
      ProjectGlobals.TestPeriod = c.period;
      for (int k = 1; k <= 3; ++k) ProjectGlobals.TestedActors[k] = true;
    });
    ASSERT_EQ(ReadStoredModel("sampson").testCode, c.code);
    const std::string report = ReadWholeFile("sampson.out");
    testing::ResetProgramState();
    NoEstimationWindow window;
    const EstimationJobResult result = RunEstimationJob("sampson", window);
    ASSERT_EQ(result.end, RunEnd::kRegular);
    const std::string out = ReadWholeFile("sampson.out").substr(report.size());
    EXPECT_FALSE(Contains(out, "(fixed)")) << out;
    EXPECT_FALSE(Contains(out, "specified")) << out;
    ASSERT_FALSE(result.startNotices.empty());
    EXPECT_TRUE(Contains(result.startNotices.back(), "cannot do the")) << result.startNotices.back();
    EXPECT_TRUE(Contains(out, result.startNotices.back()));
    // Out-degree and reciprocity are estimated, with standard errors.
    for (int i = 1; i <= 3; ++i) EXPECT_LT(result.standardErrors[i], 99999.0) << i;
    const StoredModel after = ReadStoredModel("sampson");
    EXPECT_EQ(after.testCode, c.code);
    EXPECT_EQ(after.waves, 3);
    EXPECT_FALSE(after.objectiveFixed[1]);
  }
}

// Maximum likelihood with a behaviour variable runs the method of moments;
// that used to be said only in the report. It is said on standard error at
// the start too.
TEST_F(EstimationJobTest, MaximumLikelihoodReplacedByTheMethodOfMomentsIsSaidAtTheStart) {
  testing::WriteFixtureProject();
  testing::ResetProgramState();
  EditProject("fixture", [](ModelSpecification& spec) {
    spec.Maxlike = true;
    spec.Cconditional = false;
    spec.Phase3Iterations = 10;
    spec.Subphases = 1;
    spec.RandomSeed = 4711;
  });
  testing::ResetProgramState();
  NoEstimationWindow window;
  const EstimationJobResult result = RunEstimationJob("fixture", window);
  ASSERT_FALSE(result.startNotices.empty());
  EXPECT_EQ(result.startNotices.front(),
            "Maximum likelihood does not work for models with dependent behaviour variables: this run estimates "
            "the model by the unconditional method of moments instead.");
  const std::string out = ReadWholeFile("fixture.out");
  EXPECT_TRUE(Contains(out, "Estimation method: unconditional moment estimation.")) << out;
  // The definition keeps the user's method, as it keeps the model type: when
  // the run rewrites it, and when it is read and written again (as tavro04
  // does).
  EXPECT_TRUE(Contains(ReadWholeFile("fixture.MO"), "\r\n   2 [estimation method:")) << ReadWholeFile("fixture.MO");
  EditProject("fixture", [](ModelSpecification&) {});
  EXPECT_TRUE(Contains(ReadWholeFile("fixture.MO"), "\r\n   2 [estimation method:")) << ReadWholeFile("fixture.MO");
}

// Sampson's liking with the third choices coded -1: a signed network.
void InitialiseSignedSampson() {
  CopyExample("sampson");
  for (const char* wave : {"samplk1", "samplk2", "samplk3"}) {
    std::istringstream in(ReadWholeFile(std::string(wave) + ".dat"));
    std::ostringstream recoded;
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream values(line);
      int value = 0;
      while (values >> value) recoded << (value == 1 ? -1 : value) << ' ';
      recoded << '\n';
    }
    WriteWholeFile(std::string("s") + wave + ".dat", recoded.str());
  }
  WriteWholeFile("sampson.IN", "@1\n3\n18\n1\n0\n0\n0\n0\n0\n0\n@2\nssamplk1.dat\n-1 2 3\n\nssamplk2.dat\n-1 2 3\n\n"
                               "ssamplk3.dat\n-1 2 3\n\nliking\n");
  testing::ResetProgramState();
  testing::RunTavro01("sampson");
  testing::ResetProgramState();
}

// Sampson's liking made undirected: a tie wherever either monk chose the
// other.
void InitialiseUndirectedSampson() {
  CopyExample("sampson");
  std::string info = "@1\n3\n18\n1\n0\n0\n0\n0\n0\n0\n@2\n";
  for (const char* wave : {"samplk1", "samplk2", "samplk3"}) {
    std::istringstream in(ReadWholeFile(std::string(wave) + ".dat"));
    int chosen[18][18] = {};
    for (auto& row : chosen) {
      for (int& value : row) in >> value;
    }
    std::ostringstream symmetric;
    for (int i = 0; i < 18; ++i) {
      for (int j = 0; j < 18; ++j) symmetric << (chosen[i][j] != 0 || chosen[j][i] != 0 ? 1 : 0) << ' ';
      symmetric << '\n';
    }
    WriteWholeFile(std::string("u") + wave + ".dat", symmetric.str());
    info += std::string("u") + wave + ".dat\n1\n\n";
  }
  WriteWholeFile("sampson.IN", info + "liking\n");
  testing::ResetProgramState();
  testing::RunTavro01("sampson");
  testing::ResetProgramState();
}

// Actor 5 joins in the first period, actor 8 leaves in it.
void InitialiseSampsonWithCompositionChange() {
  CopyExample("sampson");
  std::string info = ReadWholeFile("sampson.IN");
  const std::string none = "0     [composition change: none]";
  const auto at = info.find(none);
  ASSERT_NE(at, std::string::npos);
  info.replace(at, none.size(), "1     [composition change]");
  WriteWholeFile("sampson.IN", info + "@8\ncomp.dat\n");
  std::ofstream times("comp.dat");
  for (int a = 1; a <= 18; ++a) times << (a == 5 ? "1 0.5 3 1.0\n" : a == 8 ? "0 0.0 1 0.5\n" : "0 0.0 3 1.0\n");
  times.close();
  testing::ResetProgramState();
  testing::RunTavro01("sampson");
  testing::ResetProgramState();
}

// A likelihood method on a model that its chains cannot sample is refused
// before anything is estimated, with its reason on standard error (the
// fatal stop's message) and in the report, and the definition is left as it
// was. Maximum likelihood on a signed network used to diverge with exit 0,
// a report of hundreds of megabytes and a rate of 0 written back; with
// Model Type 2 it estimated Model Type 1 without an out-degree effect; with
// changing composition it stopped late, with the reason only in the report;
// on an undirected network it counted every change of a tie twice and
// estimated about twice the rate.
TEST_F(EstimationJobTest, ALikelihoodMethodThatCannotFitTheModelIsRefusedAtTheStart) {
  const struct {
    const char* name;
    std::function<void()> initialise;
    bool maxlike;
    int modelType;
    const char* reason;
    bool randomCoefficients = false;
  } cases[] = {
      {"maximum likelihood, signed network", InitialiseSignedSampson, true, 0,
       "Maximum likelihood is not available for a signed network"},
      {"maximum likelihood, changing composition", InitialiseSampsonWithCompositionChange, true, 0,
       "Maximum likelihood is not available for a network of changing composition"},
      {"maximum likelihood, Model Type 2", [] { InitialiseExample("sampson"); }, true, 2,
       "Maximum likelihood estimates Model Type 1 only, and sampson.MO asks for Model Type 2"},
      {"Bayes, signed network", InitialiseSignedSampson, false, 0,
       "Bayesian estimation is not available for a signed network"},
      {"Bayes, changing composition", InitialiseSampsonWithCompositionChange, false, 0,
       "Bayesian estimation is not available for a network of changing composition"},
      {"Bayes, Model Type 2", [] { InitialiseExample("sampson"); }, false, 2,
       "Bayesian estimation estimates Model Type 1 only, and sampson.MO asks for Model Type 2"},
      {"maximum likelihood, undirected network", InitialiseUndirectedSampson, true, 0,
       "Maximum likelihood is not available for an undirected network"},
      {"Bayes, undirected network", InitialiseUndirectedSampson, false, 0,
       "Bayesian estimation is not available for an undirected network"},
      // The method of moments with random coefficients is run by Bayes' law:
      // the way out is to drop them.
      {"random coefficients, undirected network", InitialiseUndirectedSampson, false, 0,
       "Bayesian estimation, which random coefficients need, is not available for an undirected network: its "
       "chains of tie changes change one direction of a tie at a time, while an undirected tie changes in both "
       "directions at once, so the rate and the standard errors would be those of another model. Estimate the "
       "model without random coefficients by the method of moments",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.initialise();
    EditProject("sampson", [&](ModelSpecification& spec) {
      spec.Maxlike = c.maxlike;
      spec.Bayesian = !c.maxlike && !c.randomCoefficients;
      spec.Cconditional = false;
      if (c.randomCoefficients) spec.ObjectiveRandom[1] = true;
      if (c.modelType != 0) {
        spec.ModelType = c.modelType;
        spec.StaySameType = 2;
      }
      spec.Phase3Iterations = 10;
      spec.Subphases = 1;
      spec.RandomSeed = 4711;
    });
    const std::string definition = ReadWholeFile("sampson.MO");
    const std::string report = ReadWholeFile("sampson.out");
    testing::ResetProgramState();
    NoEstimationWindow window;
    const EstimationJobResult result = RunEstimationJob("sampson", window);
    EXPECT_EQ(result.end, RunEnd::kRefused);
    EXPECT_EQ(ExitCodeOf(result.end), 2);
    EXPECT_TRUE(Contains(ProjectGlobals.LastErrorMessage, c.reason)) << ProjectGlobals.LastErrorMessage;
    // Said on standard error, where the program puts its name before it.
    ASSERT_EQ(result.notices.size(), 1u);
    EXPECT_EQ(result.notices[0].rfind(c.reason, 0), 0u) << result.notices[0];
    const std::string out = ReadWholeFile("sampson.out").substr(report.size());
    EXPECT_EQ(CountOf(out, c.reason), 1u) << out;
    EXPECT_FALSE(Contains(out, "Estimation by ")) << out;
    EXPECT_FALSE(Contains(out, "problem associated with inserting changes"));
    EXPECT_EQ(ReadWholeFile("sampson.MO"), definition);
  }
}

// The estimates that cannot be put in the model definition's place (here:
// another user's definition in a folder with the sticky bit, which only its
// owner may replace) end the run with the failure, and the report says that
// the estimates were not kept instead of ending as if they were.
TEST_F(EstimationJobTest, EstimatesThatCannotBeWrittenBackAreNotReportedAsARegularEnd) {
  namespace fs = std::filesystem;
  InitialiseExample("sampson");
  // A run that ends regularly (as in the test of the user's model above).
  EditProject("sampson", [](ModelSpecification& spec) {
    spec.Maxlike = true;
    spec.Cconditional = false;
    spec.Phase3Iterations = 100;
    spec.Subphases = 1;
    spec.RandomSeed = 4711;
    ProjectGlobals.DerivativeCode = 2;
    ProjectGlobals.DerivativeCodeGiven = true;
  });
  const std::string definition = ReadWholeFile("sampson.MO");
  for (const auto& entry : fs::directory_iterator(".")) fs::permissions(entry.path(), fs::perms::all);
  fs::permissions(".", fs::perms::all | fs::perms::sticky_bit);
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(77);
    try {
      testing::ResetProgramState();
      NoEstimationWindow window;
      RunEstimationJob("sampson", window);
      _exit(1);
    } catch (const platform::IoError&) {
      _exit(0);
    } catch (...) {
      _exit(2);
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  fs::permissions(".", fs::perms::owner_all);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "the superuser's rights cannot be dropped here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no failure; 2: another exception";
  EXPECT_EQ(ReadWholeFile("sampson.MO"), definition);
  const std::string out = ReadWholeFile("sampson.out");
  const std::string said = "The estimates could not be written into the model definition (";
  ASSERT_TRUE(Contains(out, said)) << out;
  EXPECT_TRUE(Contains(out.substr(out.rfind(said)), "it is left as it was, and the run did not end regularly."));
  EXPECT_FALSE(Contains(out.substr(out.rfind(said)), "Regular end")) << out;
}

// Derivative code 3 without its file runs as code 2: said in the report and
// on standard error, once; with the file there, nothing is said.
TEST_F(EstimationJobTest, DerivativeCode3WithoutItsFileIsSaid) {
  for (const bool file : {false, true}) {
    SCOPED_TRACE(file ? "with sampsonMin.in" : "without sampsonMin.in");
    InitialiseExample("sampson");
    EditProject("sampson", [](ModelSpecification& spec) {
      spec.Cconditional = true;
      spec.Phase3Iterations = 10;
      spec.Subphases = 1;
      spec.RandomSeed = 4711;
      ProjectGlobals.DerivativeCode = 3;
      ProjectGlobals.DerivativeCodeGiven = true;
    });
    std::filesystem::remove("sampsonMin.in");
    if (file) WriteWholeFile("sampsonMin.in", "0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n");
    testing::ResetProgramState();
    NoEstimationWindow window;
    const EstimationJobResult result = RunEstimationJob("sampson", window);
    const std::string note = "derivative code 3 asks for the derivative file sampsonMin.in, which is not there";
    bool said = false;
    for (const std::string& line : result.startNotices) said = said || Contains(line, note);
    EXPECT_EQ(said, !file);
    EXPECT_EQ(CountOf(ReadWholeFile("sampson.out"), "W A R N I N G: " + std::string(note)), file ? 0u : 1u);
  }
}

// One observation with maximum likelihood is run as the unconditional
// method of moments: said at the start and in the report, and the
// definition keeps the method (it used to be rewritten as 0 in silence).
TEST_F(EstimationJobTest, OneObservationWithMaximumLikelihoodSaysWhatRunsAndKeepsTheMethod) {
  testing::InitialiseSingleWaveSampson();
  EditProject("single", [](ModelSpecification& spec) {
    spec.Maxlike = true;
    spec.Cconditional = false;
    spec.Phase3Iterations = 10;
    spec.Subphases = 1;
    spec.RandomSeed = 4711;
  });
  ASSERT_TRUE(Contains(ReadWholeFile("single.MO"), "\r\n   2 [estimation method:"));
  testing::ResetProgramState();
  NoEstimationWindow window;
  const EstimationJobResult result = RunEstimationJob("single", window);
  ASSERT_FALSE(result.startNotices.empty());
  EXPECT_EQ(result.startNotices.front(),
            "Maximum likelihood needs two or more observations: this run estimates the model by the unconditional "
            "method of moments instead.");
  EXPECT_TRUE(Contains(ReadWholeFile("single.out"), "Option <unconditional> will be used."));
  EditProject("single", [](ModelSpecification&) {});
  EXPECT_TRUE(Contains(ReadWholeFile("single.MO"), "\r\n   2 [estimation method:")) << ReadWholeFile("single.MO");
}

}  // namespace
}  // namespace malvexa
