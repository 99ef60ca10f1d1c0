#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "lib/project/data_arrays.h"
#include "lib/project/report_files.h"
#include "platform/format.h"
#include "programs/estimation/estimation_driver.h"
#include "programs/estimation/tests/estimation_test_support.h"

namespace malvexa {
namespace {

using platform::FixedText;
using platform::IntText;
using testing::AttachedProject;
using testing::Contains;
using testing::CopyExample;
using testing::EditProject;
using testing::InitialiseExample;
using testing::InitialiseSingleWaveSampson;
using testing::ReadWholeFile;
using testing::SplitLines;
using testing::WriteWholeFile;

struct Start {
  bool going_on = false;
  RunEnd end = RunEnd::kError;
  bool error = false;
  std::string out;
  std::string log;
};

// The first half of a run on an attached project, the record adjusted
// before it starts.
Start StartRun(const std::string& name, const std::function<void(ModelSpecification&)>& adjust) {
  Start s;
  // Only what this run appends to the report files.
  const auto size = [](const std::string& file) {
    return std::filesystem::exists(file) ? ReadWholeFile(file).size() : std::size_t{0};
  };
  const std::size_t outBefore = size(name + ".out");
  const std::size_t logBefore = size(name + ".log");
  {
    AttachedProject project(name);
    adjust(*project.spec);
    NoEstimationWindow window;
    ModelCoreStatistics source;
    EstimationRun run(*project.spec, project.out, project.log, window, source);
    s.going_on = StartEstimation(run, s.end);
    s.error = run.error;
    if (run.ChkFile.IsOpen()) run.ChkFile.Close();
  }
  s.out = ReadWholeFile(name + ".out").substr(outBefore);
  s.log = ReadWholeFile(name + ".log").substr(logBefore);
  return s;
}

// Pairs whose tie differs between two observations (tie codes as given).
int Distance(const std::string& a, const std::string& b, int n, const std::vector<int>& codes) {
  std::ifstream fa(a);
  std::ifstream fb(b);
  int distance = 0;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      int x = 0;
      int y = 0;
      fa >> x;
      fb >> y;
      const auto tie = [&](int v) { return std::find(codes.begin(), codes.end(), v) != codes.end(); };
      if (i != j && tie(x) != tie(y)) ++distance;
    }
  }
  return distance;
}

void MakeSingleWaveSampson() {
  InitialiseExample("sampson");
  InitialiseSingleWaveSampson();
}

struct SummaryCase {
  const char* title;
  const char* project;  // "coleman", "sampson" or "single"
  std::function<void(ModelSpecification&)> edit;    // written into the project's files
  std::function<void(ModelSpecification&)> adjust;  // the attached record
  std::function<std::vector<std::string>()> expected;  // lines that must appear, in order
  std::vector<std::string> absent;
};

class DriverSummaryTest : public testing::EstimationTest {};

TEST_F(DriverSummaryTest, SummaryLinesForOneAndSeveralObservations) {
  InitialiseExample("coleman");
  MakeSingleWaveSampson();
  const int colemanDistance = Distance("coleman1.dat", "coleman2.dat", 73, {1});
  const int sampson1 = Distance("samplk1.dat", "samplk2.dat", 18, {1, 2, 3});
  const int sampson2 = Distance("samplk2.dat", "samplk3.dat", 18, {1, 2, 3});

  const std::vector<SummaryCase> cases = {
      {"given seed", "coleman", [](ModelSpecification& s) { s.RandomSeed = 4711; }, {},
       [] { return std::vector<std::string>{"Random state is initialized at 4711."}; },
       {}},
      {"two observations, conditional", "coleman", [](ModelSpecification& s) { s.Cconditional = true; }, {},
       [&] {
         return std::vector<std::string>{
             "Estimation method: conditional moment estimation.",
             "Conditioning variable is the total number of observed changes (\"distance\") ",
             "in the network variable.",
             "Distance for simulations is " + IntText(colemanDistance, 4) + ".",
             "",
             "Time duration for simulations is 1.0.",
         };
       },
       {"Distances for simulations are"}},
      {"three observations, conditional", "sampson", [](ModelSpecification& s) { s.Cconditional = true; }, {},
       [&] {
         return std::vector<std::string>{
             "Distances for simulations are",
             "period   :    1    2 ",
             "distance :  " + IntText(sampson1, 4) + " " + IntText(sampson2, 4) + " .",
             "",
             "Time duration for simulations in each period is 1.0.",
         };
       },
       {"Distance for simulations is"}},
      {"three observations, unconditional", "sampson", [](ModelSpecification& s) { s.Cconditional = false; }, {},
       [] {
         return std::vector<std::string>{"Estimation method: unconditional moment estimation."};
       },
       {"Rate parameter period", "Conditioning variable"}},
      {"one observation, low density", "single", [](ModelSpecification& s) { s.Cconditional = true; },
       [](ModelSpecification& s) {
         s.ObservedDensity = 0.02;
         s.MultiplicationFactor = 2.0;
       },
       [] {
         return std::vector<std::string>{
             "Conditional moment estimation.",
             "Observed density =  0.0200",
             "Number of ties   =    6",
             "Simulation method:",
         };
       },
       {"Unconditional moment estimation."}},
  };
  for (const SummaryCase& c : cases) {
    SCOPED_TRACE(c.title);
    EditProject(c.project, c.edit);
    const Start s = StartRun(c.project, c.adjust ? c.adjust : [](ModelSpecification&) {});
    EXPECT_TRUE(s.going_on) << s.out;
    const std::vector<std::string> lines = SplitLines(s.out);
    std::size_t at = 0;
    for (const std::string& want : c.expected()) {
      while (at < lines.size() && lines[at] != want) ++at;
      EXPECT_LT(at, lines.size()) << "missing in order: [" << want << "]\n" << s.out;
    }
    for (const std::string& part : c.absent) EXPECT_FALSE(Contains(s.out, part)) << part;
  }
}

TEST_F(DriverSummaryTest, OneObservationStepCountUsesTheBoundedDensity) {
  MakeSingleWaveSampson();
  const Start s = StartRun("single", [](ModelSpecification& spec) {
    spec.ObservedDensity = 0.02;
    spec.MultiplicationFactor = 2.0;
  });
  // trunc(18 * 2 * 18 / (2 * 0.05 * 0.95)) = trunc(6821.05...).
  EXPECT_TRUE(Contains(s.out, " 2.00 *n*(n-1)/(2*d*(1-d)) =    6821 steps per simulation.\r\n(d = 0.050)\r\n"))
      << s.out;
}

TEST_F(DriverSummaryTest, FreshSeedAndConditioningRateLines) {
  InitialiseExample("coleman");
  EditProject("coleman", [](ModelSpecification& spec) {
    spec.RandomSeed = 0;
    spec.Cconditional = true;
  });
  const Start s = StartRun("coleman", [](ModelSpecification&) {});
  const std::string prefix = "Random state is initialized at ";
  bool found = false;
  for (const std::string& line : SplitLines(s.out)) {
    if (line.rfind(prefix, 0) != 0) continue;
    found = true;
    EXPECT_NE(line, prefix + "0.");
  }
  EXPECT_TRUE(found);
  // Two observations: the conditioning rate has no period number.
  EXPECT_TRUE(Contains(s.out, "  0.    Rate parameter                                  "));
  EXPECT_TRUE(Contains(s.out, "   rho = "));
  EXPECT_TRUE(Contains(s.out, "        corresponding to statistic "));
  EXPECT_TRUE(Contains(s.out, "Observed values of target statistics are "));
}

TEST_F(DriverSummaryTest, RateParametersCarryRhoByTheirLabel) {
  struct LabelCase {
    const char* label;
    bool rate;
  };
  const LabelCase cases[] = {
      {"l: basic network rate parameter", true},
      {"l: constant network rate (period 1)", true},
      {"l: rate parameter period 2", true},
      {"l: rate parameter of behaviour", false},
      {"v: outdegree (density)", false},
      {"v: period effect", false},
  };
  for (const LabelCase& c : cases) EXPECT_EQ(IsRateLabel(c.label), c.rate) << c.label;

  InitialiseExample("sampson");
  EditProject("sampson", [](ModelSpecification& spec) { spec.Cconditional = false; });
  const Start s = StartRun("sampson", [](ModelSpecification&) {});
  int rateLines = 0;
  for (const std::string& line : SplitLines(s.out)) {
    if (line.size() < 6 || line[3] != '.' || line.find("  rho = ") == std::string::npos) continue;
    ++rateLines;
    EXPECT_TRUE(IsRateLabel(line.substr(5, 50))) << line;
  }
  EXPECT_EQ(rateLines, 2) << s.out;  // one basic rate per period
}

TEST_F(DriverSummaryTest, PeriodHomogeneityTestAddsACopyOfTheFirstObjectiveParameter) {
  InitialiseExample("sampson");
  // A period test without a chosen parameter tests the out-degree parameter.
  EditProject("sampson", [](ModelSpecification& spec) {
    spec.Cconditional = false;
    ProjectGlobals.TestCode = 21;
    ProjectGlobals.TestPeriod = 1;
  });
  const Start s = StartRun("sampson", [](ModelSpecification&) {});
  ASSERT_TRUE(s.going_on) << s.out;
  ASSERT_EQ(ProjectGlobals.TestCode, 21);
  // Parameters: two period rates, out-degree, reciprocity; the copy is 5th.
  // The label and the period, whole within the 50 characters of the
  // report's parameter lines.
  const std::string label = PadText("v: outdegree (density) (specified period)", 60);
  const std::string statistic = PadText("Number of ties (specified period)", 60);
  const std::vector<std::string> lines = SplitLines(s.out);
  std::string outdegree;
  for (const std::string& line : lines) {
    if (outdegree.empty() && line.rfind("  3. ", 0) == 0) outdegree = line;
  }
  ASSERT_FALSE(outdegree.empty()) << s.out;
  const std::string value = outdegree.substr(5 + 50 + 1, 10);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "  5. " + label + " " + value), lines.end()) << "[" << "  5. " + label + " " + value << "]";
  EXPECT_TRUE(Contains(s.out, "5 parameters, 5 statistics "));
  // Its observed statistic: the ties at the end of the tested period.
  std::ifstream wave2("samplk2.dat");
  int ties = 0;
  for (int k = 0; k < 18 * 18; ++k) {
    int v = 0;
    wave2 >> v;
    if (v >= 1 && v <= 3 && k / 18 != k % 18) ++ties;
  }
  EXPECT_NE(std::find(lines.begin(), lines.end(), "  5. " + statistic + FixedText(ties, 16, 4)), lines.end()) << s.out;
}

// The actor test's parameter is a copy of the parameter it tests: out-degree
// (code 11) or reciprocity (code 12), wherever that stands among the
// parameters, and 0 when its effect is not in the model. It used to copy the
// first or second objective parameter, whatever that was (reciprocity for
// an out-degree test without out-degree).
TEST_F(DriverSummaryTest, ActorHomogeneityTestCopiesTheParameterItTests) {
  const struct {
    const char* name;
    int code;
    bool outdegree;
    int tested;          // the parameter position copied, 0 for none
    const char* value;   // the copy's starting value
  } cases[] = {
      {"out-degree, excluded", 11, false, 0, "    0.0000"},
      {"reciprocity, out-degree excluded", 12, false, 3, "    0.5000"},
      {"out-degree, included", 11, true, 3, "   -1.5000"},
      {"reciprocity, out-degree included", 12, true, 4, "    0.5000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InitialiseExample("sampson");
    EditProject("sampson", [&](ModelSpecification& spec) {
      spec.Cconditional = false;
      spec.ObjectiveIncluded[1] = c.outdegree;
      spec.ObjectiveIncluded[2] = true;
      spec.ObjectiveIncluded[3] = true;
      spec.ObjectiveValues[1] = -1.5;
      spec.ObjectiveValues[2] = 0.5;
      spec.ObjectiveValues[3] = 0.25;
      ProjectGlobals.TestCode = static_cast<uint8_t>(c.code);
      for (int k = 1; k <= 3; ++k) ProjectGlobals.TestedActors[k] = true;
    });
    const Start s = StartRun("sampson", [](ModelSpecification&) {});
    ASSERT_TRUE(s.going_on) << s.out;
    EXPECT_EQ(Estimation.TestedParameter, c.tested);
    const int test = c.outdegree ? 6 : 5;
    const std::string label = c.code == 11 ? "f: out-degree (specified actor(s))" : "f: reciprocity (specified actor(s))";
    std::string line;
    for (const std::string& l : SplitLines(s.out)) {
      if (l.rfind(IntText(test, 3) + ". " + label, 0) == 0) line = l;
    }
    ASSERT_FALSE(line.empty()) << s.out;
    EXPECT_EQ(line.substr(line.size() - 10), c.value) << line;
  }
}

TEST_F(DriverSummaryTest, NoParametersEndsTheRunWithItsTwoLines) {
  InitialiseExample("coleman");
  EditProject("coleman", [](ModelSpecification& spec) {
    spec.Cconditional = true;
    spec.ObjectiveIncluded.fill(false);
  });
  const Start s = StartRun("coleman", [](ModelSpecification&) {});
  EXPECT_FALSE(s.going_on);
  EXPECT_EQ(s.end, RunEnd::kError);
  EXPECT_TRUE(s.error);
  EXPECT_TRUE(Contains(s.out, "The number of parameters to be estimated is 0.\r\n"
                              "This is not meaningful - the program stops.\r\n"));
  EXPECT_FALSE(Contains(s.out, "Initial parameter values are"));
  // The algorithm log was still completed.
  EXPECT_TRUE(Contains(ReadWholeFile("coleman.chk"), "stochastic simulation algorithm of TAVRO."));
}

}  // namespace
}  // namespace malvexa

namespace malvexa {
namespace {

// The start of a Bayesian run sets the samplers up
// (scheme in the log, the observed change per actor and the random part in
// the report), also under maximum likelihood with random coefficients, whose
// covariance matrix the stochastic approximation estimates.
// The conditional method holds the amount of change of the conditioning
// variable, so that its basic rate cannot be fixed: a fixed one is
// estimated anyway, which is said on standard error as well as in the
// report (it used to be said in the report only).
TEST_F(DriverSummaryTest, AFixedConditioningRateIsEstimatedAnywayAndThatIsSaid) {
  for (const bool fixed : {true, false}) {
    SCOPED_TRACE(fixed ? "rate fixed" : "rate free");
    InitialiseExample("coleman");
    EditProject("coleman", [&](ModelSpecification& spec) {
      spec.Cconditional = true;
      spec.RateFixed[1] = fixed;
    });
    Estimation.StartNotices.clear();
    const Start s = StartRun("coleman", [](ModelSpecification&) {});
    ASSERT_TRUE(s.going_on) << s.out;
    EXPECT_EQ(Contains(s.out, "The basic rate parameter will be estimated anyway,"), fixed) << s.out;
    const std::vector<std::string> said = {
        "the basic rate of period 1 of the conditioning variable is fixed in coleman.MO, which the conditional "
        "method cannot hold: it is estimated anyway, and its estimate replaces the fixed value."};
    EXPECT_EQ(Estimation.StartNotices, fixed ? said : std::vector<std::string>{});
  }
}

TEST_F(DriverSummaryTest, SamplerSetUpAtTheStartOfABayesianRun) {
  struct SetUpCase {
    const char* title;
    std::function<void(ModelSpecification&)> adjust;
    bool goesOn;
    bool scheme;       // the MCMC scheme in the log
    bool randomPart;   // observed change and random part in the report
  };
  const SetUpCase cases[] = {
      {"Bayesian", [](ModelSpecification& s) { s.Cconditional = false; s.Bayesian = true; }, true, true, false},
      // Estimated by Bayes law from the model summary on.
      {"random coefficients", [](ModelSpecification& s) { s.Cconditional = false; s.ObjectiveRandom[2] = true; },
       true, true, true},
      {"maximum likelihood with random coefficients",
       [](ModelSpecification& s) {
         s.Maxlike = true;
         s.ObjectiveRandom[2] = true;
       },
       true, true, true},
      {"method of moments", [](ModelSpecification&) {}, true, false, false},
  };
  for (const SetUpCase& c : cases) {
    SCOPED_TRACE(c.title);
    // The method is the definition's, so that the model check sees it.
    InitialiseExample("coleman");
    EditProject("coleman", c.adjust);
    const Start s = StartRun("coleman", [](ModelSpecification&) {});
    EXPECT_EQ(s.going_on, c.goesOn) << s.out;
    if (!c.goesOn) continue;
    EXPECT_EQ(Contains(s.log, "Markov chain Monte Carlo integration"), c.scheme);
    EXPECT_EQ(Contains(s.out, "Model specification: random part"), c.randomPart);
    EXPECT_EQ(Contains(s.out, "Observed amount of change (actor-wise):"), c.randomPart);
    // The random part comes after the observed statistics, before the count
    // line of the method of moments.
    if (c.randomPart) {
      EXPECT_LT(s.out.find("Observed values of statistics are "), s.out.find("Model specification: random part"));
    }
  }
}

// The observed statistics count a tie missing at the end of a period as
// absent, and the report says so: the method of moments simulates its
// statistics the same way, likelihood estimation leaves the value free. A
// tie missing only at the start of the period needs no word.
TEST_F(DriverSummaryTest, TiesMissingAtThePeriodEndAreNamedUnderTheObservedStatistics) {
  const std::string counted = "Ties missing at the end of a period count as absent in these statistics;";
  struct NoteCase {
    const char* title;
    bool likelihood;
    int wave;  // the wave of the missing ties, 0 none
    const char* note;
  };
  const NoteCase cases[] = {
      {"method of moments, complete data", false, 0, nullptr},
      {"method of moments, missing at the end", false, 2, "so they do in the simulated statistics."},
      {"maximum likelihood, missing at the end", true, 2, "the estimation leaves their values free."},
      {"maximum likelihood, missing at the start", true, 1, nullptr},
  };
  for (const NoteCase& c : cases) {
    SCOPED_TRACE(c.title);
    InitialiseExample("coleman");
    EditProject("coleman", [&](ModelSpecification& spec) {
      spec.Cconditional = false;
      spec.Maxlike = c.likelihood;
    });
    const Start s = StartRun("coleman", [&](ModelSpecification&) {
      if (c.wave == 0) return;
      for (int j = 2; j <= 9; ++j) SetTieMissing(1, j, c.wave, true);
    });
    EXPECT_TRUE(s.going_on) << s.out;
    const std::vector<std::string> lines = SplitLines(s.out);
    const auto at = std::find(lines.begin(), lines.end(), counted);
    if (c.note == nullptr) {
      EXPECT_EQ(at, lines.end()) << s.out;
      continue;
    }
    ASSERT_NE(at, lines.end()) << s.out;
    ASSERT_NE(at + 1, lines.end());
    EXPECT_EQ(*(at + 1), c.note);
    // Below the statistics it speaks of.
    EXPECT_LT(s.out.find("statistics are "), s.out.find(counted));
  }
}

}  // namespace
}  // namespace malvexa
