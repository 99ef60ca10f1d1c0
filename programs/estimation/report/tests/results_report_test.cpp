/*
 * Drives the results report on runs whose numbers are filled in by hand and compares the text it
 * writes, mostly line by line. A HandRun opens the report files and fills a small run; a test then
 * changes the fields it is about, calls Write once, which closes and reads back both files, and
 * searches the text. Tests of the model check and the explained variation also allocate the global
 * data arrays before the HandRun and reset them at the end. The test of the stationary
 * distribution is different: it edits an example project and takes its run through
 * StartEstimation. Expected numbers are derived in the tests from the same inputs, so a changed
 * input must be followed through to the lines expected.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/project/data_arrays.h"
#include "lib/project/report_files.h"
#include "platform/format.h"
#include "programs/estimation/estimation_driver.h"
#include "programs/estimation/report/results_report.h"
#include "programs/estimation/tests/estimation_test_support.h"

namespace malvexa {
namespace {

using platform::FixedText;
using platform::IntText;
using testing::Contains;
using testing::ReadWholeFile;
using testing::SplitLines;

// A run filled by hand: p parameters with variances on the diagonal of the
// covariance matrix, report files named report.out and report.log.
struct HandRun {
  // Members are built in the order of declaration, and the run is constructed from all those
  // before it, so it has to stay last.
  std::unique_ptr<ModelSpecification> spec = std::make_unique<ModelSpecification>();
  TextFile out{"report.out"};
  TextFile log{"report.log"};
  NoEstimationWindow window;
  ModelCoreStatistics source;
  EstimationRun run{*spec, out, log, window, source};

  // Output type 1 is the short report; tests of the later sections raise it to 2 before calling
  // Write. Parameters count from 1, as in the report.
  HandRun(int p, int waves, int actors) {
    spec->ProjectName = "report";
    spec->NumberOfWaves = waves;
    spec->NumberOfActors = actors;
    spec->Cconditional = false;
    spec->OutputType = 1;
    out.Rewrite();
    log.Rewrite();
    run.p = p;
    run.q = p;
    for (int i = 1; i <= p; ++i) {
      spec->ParameterNames[i] = "v: effect " + std::to_string(i);
      run.theta[i] = 0.5 * i;
      // The standard error shown is the square root, 0.1 * i: parameter 2 has variance 0.04 and
      // prints 0.2000 beside its estimate 1.0000.
      run.covariance[i][i] = 0.01 * i * i;
      // This differs from the covariance of the estimates, so a test can tell which of the two
      // matrices supplied a number or a dash.
      run.statisticsCovariance[i][i] = 4.0 * i;
      run.derivatives[i][i] = 2.0;
    }
    run.totalIterations = 321;
  }
  // Writes the report and gives the primary output and the log.
  std::pair<std::string, std::string> Write(bool pseudoLikelihood = false) {
    // The covariance report is requested in every test that goes through here. Both files must be
    // closed before they are read back, and nothing reopens them, so a HandRun serves for one
    // report.
    WriteEstimationResults(run, true, pseudoLikelihood);
    out.Close();
    log.Close();
    return {ReadWholeFile("report.out"), ReadWholeFile("report.log")};
  }
};

// The part of a parameter line common to all cases: the number in two places and the name padded
// to 50, after which the caller appends the estimate and what follows it.
std::string ParameterLine(int i, const std::string& label) { return IntText(i, 2) + ". " + PadText(label, 50); }

class ResultsReportTest : public testing::EstimationTest {};

// Each case changes only the fixed flags or one variance of the same three-parameter run, and
// lists just the lines that the change affects.
TEST_F(ResultsReportTest, ParameterLinesForFixedFreeAndNegativeVariance) {
  struct Case {
    const char* title;
    std::vector<bool> fixed;   // parameters 1..3
    int negative = 0;          // parameter with a negative variance
    std::vector<std::string> lines;
    bool note;                 // the note on fixed parameters
  };
  // Eleven characters, the width of one matrix cell (ten for the number and a space), so that
  // dashes keep the columns aligned.
  const std::string dashes = "       --- ";
  // The word "fixed" and the note belong to a mixture of fixed and free parameters. When all three
  // are fixed the lines show standard errors as for free ones, 0.2 for parameter 2, and the note
  // is absent.
  const std::vector<Case> cases = {
      {"one fixed among free", {false, true, false}, 0,
       {ParameterLine(1, "v: effect 1") + FixedText(0.5, 9, 4) + "  (" + FixedText(0.1, 9, 4) + ")",
        ParameterLine(2, "v: effect 2") + FixedText(1.0, 9, 4) + "  (  fixed  )"},
       true},
      {"all fixed", {true, true, true}, 0,
       {ParameterLine(2, "v: effect 2") + FixedText(1.0, 9, 4) + "  (" + FixedText(0.2, 9, 4) + ")"},
       false},
      {"negative variance", {false, false, false}, 3, {ParameterLine(3, "v: effect 3") + dashes + dashes}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    HandRun h(3, 2, 5);
    // The run counts parameters from 1 and the vector of the case from 0.
    for (int i = 1; i <= 3; ++i) h.run.fixed[i] = c.fixed[static_cast<std::size_t>(i - 1)];
    // Replaces the positive variance set by HandRun, here 0.09 for parameter 3, which has no real
    // square root any more.
    if (c.negative > 0) h.run.covariance[c.negative][c.negative] = -0.5;
    const auto [out, log] = h.Write();
    const std::vector<std::string> lines = SplitLines(out);
    for (const std::string& want : c.lines) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << "[" << want << "]\n" << out;
    }
    EXPECT_EQ(Contains(out, "(Values of the covariance matrix of estimates \r\n"
                            " are meaningless for the fixed parameters.)\r\n"),
              c.note);
    EXPECT_TRUE(Contains(out, "Total of 321 iteration steps."));
    EXPECT_TRUE(Contains(log, "Derivative matrix of expected statistics X by parameters: "));
    if (c.negative > 0) {
      // Row and column of the parameter in both printed matrices.
      const std::vector<std::string> loglines = SplitLines(log);
      // The rows of the matrix follow this heading directly, so parameter k is found k lines below
      // it.
      const auto at = std::find(loglines.begin(), loglines.end(),
                                "Covariance matrix of X (correlations below diagonal): ");
      ASSERT_NE(at, loglines.end());
      // The matrix of X itself has the positive entry 12 for parameter 3; the dashes come from the
      // negative variance in the covariance matrix of the estimates.
      EXPECT_EQ(*(at + 3), dashes + dashes + dashes);
      // Two cells of 11 characters come before the third column, which therefore starts at
      // position 22 of the first row.
      EXPECT_EQ((at + 1)->substr(22), dashes);
    }
  }
}

TEST_F(ResultsReportTest, CovarianceMatrixShowsCorrelationsBelowTheDiagonal) {
  // Filled symmetrically, since entries above the diagonal are printed as they are and those below
  // are turned into correlations. Row and column 0 are not used.
  TPMatrix m;
  m[1][1] = 4;
  m[2][2] = 9;
  m[3][3] = 2500;
  m[1][2] = m[2][1] = 3;
  m[1][3] = m[3][1] = -10;
  m[2][3] = m[3][2] = 1200;
  TextFile file("matrix.txt");
  file.Rewrite();
  // The matrix also serves as its own matrix of estimates; its diagonal is positive, so no row or
  // column is replaced by dashes.
  WriteCovarianceMatrix(3, m, m, file);
  file.Close();
  const std::vector<std::string> lines = SplitLines(ReadWholeFile("matrix.txt"));
  ASSERT_EQ(lines.size(), 3u);
  const auto cell = [](double x) { return FixedText(x, 10, 3) + " "; };
  // The first row has nothing below the diagonal, so it shows three plain entries.
  EXPECT_EQ(lines[0], cell(4) + cell(3) + cell(-10));
  // 3 / sqrt(4 * 9) = 0.5; 1200 beyond 999.995 without decimals.
  EXPECT_EQ(lines[1], cell(0.5) + cell(9) + FixedText(1200, 10, 0) + " ");
  // The correlations are -10 / 100 = -0.1 and 1200 / 150 = 8. The 8 is no possible correlation:
  // the entry was chosen for its printed width, and the ratio is expected as computed, without a
  // cap at 1.
  EXPECT_EQ(lines[2], cell(-10 / std::sqrt(4.0 * 2500)) + cell(1200 / std::sqrt(9.0 * 2500)) +
                          FixedText(2500, 10, 0) + " ");
}

// HandRun leaves the output type at 1, so this pins the sections that a short report must not
// contain, in the output as well as in the log.
TEST_F(ResultsReportTest, OutputTypeOneEndsAfterTheCovariances) {
  HandRun h(2, 2, 5);
  const auto [out, log] = h.Write();
  EXPECT_TRUE(Contains(out, "Covariance matrices"));
  EXPECT_FALSE(Contains(out, "Model check"));
  EXPECT_FALSE(Contains(out, "Explained variation"));
  EXPECT_FALSE(Contains(log, "\\beginpicture"));
}

// The note on the matrices of X is a whole sentence for each method: under
// maximum likelihood X are the scores and no derivative matrix is written.
TEST_F(ResultsReportTest, MatricesOfXAreNamedInAWholeSentence) {
  // The same run is written under both methods; only the sentence about the matrices in the output
  // changes, while the log has the covariance matrix of X either way.
  for (const bool maxlike : {false, true}) {
    SCOPED_TRACE(maxlike ? "maximum likelihood" : "method of moments");
    HandRun h(2, 2, 5);
    h.spec->Maxlike = maxlike;
    const auto [out, log] = h.Write();
    const std::string project = h.spec->ProjectName;
    if (maxlike) {
      EXPECT_FALSE(Contains(out, "Derivative matrix of expected statistics X"));
      // The line feed at the front requires the sentence to begin a line of its own, not to
      // continue an earlier one.
      EXPECT_TRUE(Contains(out, "\nCovariance/correlation matrix of the scores X is written to file " + project +
                                    ".log.\r\n"))
          << out;
    } else {
      EXPECT_TRUE(Contains(out, "Derivative matrix of expected statistics X by parameters and\r\n"
                                "covariance/correlation matrix of X are written to file " +
                                    project + ".log.\r\n"))
          << out;
    }
    EXPECT_TRUE(Contains(log, "Covariance matrix of X (correlations below diagonal): "));
  }
}

TEST_F(ResultsReportTest, PseudoLikelihoodModeHasNoIterationsNorDerivatives) {
  HandRun h(2, 1, 5);
  // With output type 2 the model check would be allowed, so its absence below is due to the
  // pseudo-likelihood mode and not to a short report.
  h.spec->OutputType = 2;
  const auto [out, log] = h.Write(true);
  // The line end belongs to the text sought: the heading is in the singular because only one
  // matrix is reported in this mode.
  EXPECT_TRUE(Contains(out, "Covariance matrix\r\n"));
  EXPECT_FALSE(Contains(out, "Covariance matrices"));
  EXPECT_FALSE(Contains(out, "Total of"));
  EXPECT_FALSE(Contains(out, "Derivative matrix"));
  EXPECT_FALSE(Contains(log, "Derivative matrix"));
  EXPECT_FALSE(Contains(out, "Model check"));
}

// The smallest degree whose cumulative count reaches share * T.
int Percentile(const std::vector<int>& counts, double share, int T) {
  int c = 0;
  for (std::size_t d = 0; d < counts.size(); ++d) {
    c += counts[d];
    // The bound itself counts as reached. With counts 34, 33, 33 and T = 100 the cumulative counts
    // are 34, 67, 100, so the 5, 50 and 95 % points are degrees 0, 1 and 2.
    if (c >= share * T) return static_cast<int>(d);
  }
  // Reached only when the counts add up to less than share * T; the last degree then stands in.
  return static_cast<int>(counts.size()) - 1;
}

// The percentiles are worked out here from plain counts and compared with those the report derives
// from the tallies in the data arrays, first in the table and then in the picture.
TEST_F(ResultsReportTest, OrderedOutDegreesAndTheirPicture) {
  struct Case {
    int actors;
    std::string bottom;  // the numbering of the bottom axis
  };
  // The two sizes lie on either side of a change in the labels: steps of 5 for 40 actors, steps of
  // 10 for 45. In both the last label stays below the number of actors.
  const Case cases[] = {
      {40, "   numbered at  5 10 15 20 25 30 35 / "},
      {45, "   numbered at  10 20 30 40 / "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.actors);
    const int n = c.actors;
    const int T = 100;
    AllocateData(n, 0, 0, 2);
    HandRun h(1, 2, n);
    h.spec->OutputType = 2;
    // The tallies of each rank add up to this number of simulations, so shares of it are the
    // bounds for the percentiles.
    h.run.phase3Iterations = T;
    // Rank i: degrees spread over i % 5 + 1 values from i / 8; rank 1 always
    // at degree 2; observed degree of rank i at its 95 % point for even i.
    std::vector<std::vector<int>> counts(static_cast<std::size_t>(n) + 1,
                                         std::vector<int>(static_cast<std::size_t>(n) + 1, 0));
    for (int i = 1; i <= n; ++i) {
      auto& row = counts[static_cast<std::size_t>(i)];
      if (i == 1) {
        row[2] = T;
      } else {
        // Between 1 and 5 values. As 7 shares no factor with any of these, (t * 7) % spread passes
        // through all of them in turn; rank 2 gets degrees 0, 1, 2 with counts 34, 33, 33. The
        // highest degree, 9 at rank 44, stays well inside the row.
        const int spread = i % 5 + 1;
        for (int t = 0; t < T; ++t) row[static_cast<std::size_t>(i / 8 + (t * 7) % spread)] += 1;
      }
      for (int d = 0; d <= n; ++d) DataArrays.ActorValueTally(i, d) = row[static_cast<std::size_t>(d)];
      const int high = Percentile(row, 0.95, T);
      // One above the 95 % point puts an odd rank just outside the band, and the point itself puts
      // an even rank on its edge, so the colours also test that the edge counts as inside.
      h.run.orderedObservedDegrees[static_cast<std::size_t>(i)] = i % 2 == 0 ? high : high + 1;
    }
    const auto [out, log] = h.Write();
    const std::vector<std::string> lines = SplitLines(out);
    const auto header = std::find(lines.begin(), lines.end(), "   i  obs  median  5 perc 95 perc");
    ASSERT_NE(header, lines.end()) << out;
    // The rows follow the header without a gap, so rank i stands i lines below it.
    for (int i = 1; i <= n; ++i) {
      const auto& row = counts[static_cast<std::size_t>(i)];
      const int observed = h.run.orderedObservedDegrees[static_cast<std::size_t>(i)];
      EXPECT_EQ(*(header + i), IntText(i, 4) + " " + IntText(observed, 4) + "  " +
                                   IntText(Percentile(row, 0.5, T), 4) + "   " + IntText(Percentile(row, 0.05, T), 4) +
                                   "    " + IntText(Percentile(row, 0.95, T), 4));
    }
    // Rank 1: the same degree in every simulation gives all three points.
    EXPECT_EQ(*(header + 1), "   1    3     2      2       2");
    const std::vector<std::string> picture = SplitLines(log);
    EXPECT_NE(std::find(picture.begin(), picture.end(), c.bottom), picture.end()) << log;
    // Even ranks (observed at the 95 % point) are green, odd ranks red.
    const auto green = std::find(picture.begin(), picture.end(), "\\multiput{\\gast} at" + std::string(30, ' '));
    const auto red = std::find(picture.begin(), picture.end(), "\\multiput{\\rast} at" + std::string(30, ' '));
    ASSERT_NE(green, picture.end());
    ASSERT_NE(red, picture.end());
    // Between the two headings stand the n / 2 even ranks, one per line, and one closing line: 20
    // points and a distance of 22 for 40 actors, 22 points and 24 for 45.
    EXPECT_EQ(red - green, n / 2 + 2);
    // A point is the rank followed by the observed degree. Rank 2 is the first green one, at its
    // 95 % point 2, and rank 1 the first red one, at 3.
    EXPECT_EQ(*(green + 1), IntText(2, 4) + " " + IntText(h.run.orderedObservedDegrees[2], 4));
    EXPECT_EQ(*(red + 1), IntText(1, 4) + " " + IntText(3, 4));
    // The arrays are global and sized for this number of actors, so they are released before the
    // next case allocates its own.
    DataArrays.reset();
  }
}

// Two classes with different counts are filled, which separates an average over all steps from an
// average of the class values.
TEST_F(ResultsReportTest, ExplainedVariationPerTimeClass) {
  const int n = 6;
  AllocateData(n, 0, 0, 3);
  HandRun h(1, 3, n);
  h.spec->OutputType = 2;
  h.spec->ModelType = 1;
  h.spec->ProfileCounts[0] = 4;
  h.spec->ProfileSums[0] = 1.0;
  // With three waves the time axis runs from 0 to 2, so class 50 lies at 2 * 50 / 100 = 1.0. Its
  // value is 1 - 1.5 / 2 = 0.25; class 0 gives 1 - 1.0 / 4 = 0.75.
  h.spec->ProfileCounts[50] = 2;
  h.spec->ProfileSums[50] = 1.5;
  const auto [out, log] = h.Write();
  const std::vector<std::string> lines = SplitLines(out);
  const auto title = std::find(lines.begin(), lines.end(), "Explained variation");
  ASSERT_NE(title, lines.end()) << out;
  // The title is followed by an empty line, then a block of explanation and another empty line;
  // the rows start after the second one.
  const auto first = std::find(title, lines.end(), "");  // after the heading's empty line
  const auto rows = std::find(first + 1, lines.end(), "") + 1;
  // Time (M - 1) k / 100, count, 1 - sum / count; classes without counts left out.
  EXPECT_EQ(*rows, FixedText(0.0, 8, 4) + " " + IntText(4, 8) + "  " + FixedText(0.75, 8, 4));
  EXPECT_EQ(*(rows + 1), FixedText(1.0, 8, 4) + " " + IntText(2, 8) + "  " + FixedText(0.25, 8, 4));
  // The empty line directly after two rows shows that the classes without counts were skipped.
  EXPECT_EQ(*(rows + 2), "");
  // The sums and counts are pooled before dividing: 1 - 2.5 / 6 = 0.5833, not the mean 0.5 of the
  // two class values.
  EXPECT_EQ(*(rows + 3), "Average of 1.0 - entropy = " + FixedText(1 - 2.5 / 6, 8, 4));
  EXPECT_TRUE(Contains(log, "   numbered at   0.0 0.5 1.0 1.5 2.0  / \r\n"));
  // The picture in the log repeats each class as a point of time and value, without its count.
  EXPECT_TRUE(Contains(log, FixedText(1.0, 8, 4) + "  " + FixedText(0.25, 8, 4) + "\r\n"));
  EXPECT_FALSE(Contains(out, "Estimated stationary distribution"));
  DataArrays.reset();
}

// Without a collected entropy (the 2-step model, the likelihood methods)
// the section says so in one line and gives no figure and no picture.
TEST_F(ResultsReportTest, ExplainedVariationWithoutCollectedEntropiesGivesNoFigure) {
  const int n = 6;
  AllocateData(n, 0, 0, 2);
  HandRun h(1, 2, n);
  h.spec->OutputType = 2;
  // The profile counts stay as a new specification has them, so there is nothing to divide by; the
  // model type is the one for which the previous test expects figures.
  h.spec->ModelType = 1;
  const auto [out, log] = h.Write();
  const std::vector<std::string> lines = SplitLines(out);
  const auto title = std::find(lines.begin(), lines.end(), "Explained variation");
  ASSERT_NE(title, lines.end()) << out;
  const auto text = std::find(title, lines.end(), "") + 1;
  // Guards the two lines read next, in case the output ends right after the title.
  ASSERT_LT(text + 1, lines.end());
  EXPECT_EQ(*text, "No step entropies were collected in phase 3: the explained variation is not available.");
  EXPECT_EQ(*(text + 1), "");
  EXPECT_FALSE(Contains(out, "Average of 1.0 - entropy")) << out;
  EXPECT_FALSE(Contains(out, "Columns give times")) << out;
  EXPECT_FALSE(Contains(log, "Picture of entropies")) << log;
  DataArrays.reset();
}

// The 2-step model with an out-degree effect a on the rate: the out-degree
// of an actor moves by one step at a time, adding at degree d - 1 and
// dropping at d in the ratio e^a, so the stationary distribution is
// geometric, pi(d) proportional to e^(a d), d = 0 .. n - 1.
TEST_F(ResultsReportTest, StationaryOutDegreeDistributionOfTheTwoStepModel) {
  // The changes go into the stored project first and are read back when it is attached, so the
  // model reaches the report through its definition and not through fields set by hand.
  testing::InitialiseExample("coleman");
  const double a = -0.1;
  testing::EditProject("coleman", [&](ModelSpecification& spec) {
    spec.Cconditional = false;
    spec.ModelType = 2;
    spec.OutputType = 2;
    spec.RateIncluded[2] = true;
    spec.RateValues[2] = a;
  });
  std::string out;
  {
    // The inner block ends the run and the project before the output file is read below.
    testing::AttachedProject project("coleman");
    ASSERT_EQ(project.spec->ModelType, 2);
    NoEstimationWindow window;
    ModelCoreStatistics source;
    EstimationRun run(*project.spec, project.out, project.log, window, source);
    RunEnd end = RunEnd::kError;
    ASSERT_TRUE(StartEstimation(run, end));
    // No estimation pass is run, so the variances are supplied here; StartEstimation must come
    // first, because the number of parameters p is taken from the run it prepared.
    for (int i = 1; i <= run.p; ++i) run.covariance[i][i] = 0.01;
    run.phase3Iterations = 1;
    WriteEstimationResults(run, true, false);
    EXPECT_FALSE(run.error);
    run.ChkFile.Close();
  }
  out = ReadWholeFile("coleman.out");
  const int n = 73;
  std::vector<double> pi(n);
  double S = 0;
  // The sum of the unnormalised weights over degrees 0 to 72; dividing by it makes the
  // probabilities add up to 1.
  for (int d = 0; d < n; ++d) S += std::exp(a * d);
  for (int d = 0; d < n; ++d) pi[static_cast<std::size_t>(d)] = std::exp(a * d) / S;
  // Lines break after each degree divisible by 15, degree 0 included. The first line thus holds
  // degree 0 alone, then come 1 to 15, 16 to 30 and so on, and the last holds 61 to 72, closed by
  // the final line end.
  const auto list = [&](const std::string& title, const std::function<std::string(int)>& text) {
    std::string block = title + "\r\n";
    for (int d = 0; d < n; ++d) {
      block += text(d);
      if (d % 15 == 0) block += "\r\n";
    }
    return block + "\r\n";
  };
  // Grows while the third list is built, so the list must ask for each degree once and in
  // ascending order. The other two lists do not touch it.
  double cumulative = 0;
  const std::string expected =
      "Estimated stationary distribution for out-degrees\r\n" +
      list("values:", [](int d) { return IntText(d, 5); }) +
      list("probabilities:", [&](int d) { return " " + FixedText(pi[static_cast<std::size_t>(d)], 4, 2); }) +
      list("cumulative probabilities:", [&](int d) {
        cumulative += pi[static_cast<std::size_t>(d)];
        return " " + FixedText(cumulative, 4, 2);
      }) +
      "\r\n";
  EXPECT_TRUE(Contains(out, expected)) << out.substr(out.find("Estimated stationary"));
}

}  // namespace
}  // namespace malvexa

namespace malvexa {
namespace {

// The sections of a Bayesian run, from the moments the sampler left: the
// posterior moments in place of the estimates' covariance matrix, the
// covariance of the random coefficients after them, and the empirical Bayes
// estimates, which become the start values in RE.in.
TEST_F(ResultsReportTest, BayesianSectionsFromTheSamplersMoments) {
  struct BayesCase {
    const char* title;
    bool randomEffects;
  };
  const BayesCase cases[] = {{"Bayesian", false}, {"Bayesian with random coefficients", true}};
  for (const BayesCase& c : cases) {
    SCOPED_TRACE(c.title);
    // The random effects flag set by the second case lives in a global object, so each case starts
    // from a reset one.
    Estimation.reset();
    // A file left by an earlier run would defeat the check that the case without random
    // coefficients writes none.
    std::filesystem::remove("RE.in");
    HandRun h(2, 2, 3);
    h.spec->Bayesian = true;
    SamplerRun& s = h.run.sampler;
    s.actors = 3;
    // Apart from theta (0.5, 1.0), to show which one the moments are about.
    s.posteriorMean[1] = 0.4;
    s.posteriorMean[2] = 1.0;
    // Posterior variances 0.35 - 0.16 = 0.19 and 1.09 - 1 = 0.09.
    s.posteriorSecondMoment[1][1] = 0.35;
    s.posteriorSecondMoment[2][2] = 1.09;
    // The mixed moment gives a posterior covariance of 0.5 - 0.4 * 1.0 = 0.1. With variances 0.19
    // and 0.09 the determinant is 0.0171 - 0.01, so the matrix stays positive-definite.
    s.posteriorSecondMoment[1][2] = s.posteriorSecondMoment[2][1] = 0.5;
    s.posteriorSecondMomentError[1][1] = 0.01;
    s.posteriorSecondMomentError[2][2] = 0.02;
    if (c.randomEffects) {
      Estimation.RandomEffects = true;
      Estimation.RandomEffectCount = 1;
      s.randomEffectsCovariance[1][1] = 0.64;
      s.randomEffectsAccompanying[1][1] = 0.05;
      // One random coefficient for three actors. The leading row and the leading column are
      // fillers, since actors and coefficients count from 1.
      const auto table = [](double a, double b, double d) { return rrarray{{0, 0}, {0, a}, {0, b}, {0, d}}; };
      s.effectEstimates = table(-0.25, 0.125, 0.5);
      s.effectErrors = table(0.01, 0.01, 0.01);
      s.positiveProbabilities = table(0.2, 0.6, 0.9);
      s.positiveErrors = table(0.02, 0.02, 0.02);
    }
    const auto [out, log] = h.Write();
    const std::vector<std::string> lines = SplitLines(out);
    // Gives the position of a line so that the order of sections can be compared. A missing line
    // is recorded as a failure and yields the position past the end, so the test goes on.
    const auto at = [&lines, &report = out](const std::string& line) {
      const auto it = std::find(lines.begin(), lines.end(), line);
      EXPECT_NE(it, lines.end()) << "[" << line << "]\n" << report;
      return it - lines.begin();
    };
    const auto first = at("Posterior moment I of theta:");
    // The estimate shown is theta, 0.5, and not the posterior mean 0.4 set above; the standard
    // error is still 0.1, from the covariance matrix.
    const auto parameter = at(ParameterLine(1, "v: effect 1") + FixedText(0.5, 9, 4) + "  (" + FixedText(0.1, 9, 4) +
                              ")");
    const auto second = at("Posterior moment II of theta:");
    const auto deviations = at("Posterior standard deviations: " + FixedText(std::sqrt(0.19), 11, 4) + " " +
                               FixedText(0.3, 11, 4) + " ");
    EXPECT_LT(first, parameter);
    EXPECT_LT(parameter, second);
    EXPECT_LT(second, deviations);
    EXPECT_FALSE(Contains(out, "Covariance matrix of estimates (correlations below diagonal): "));
    EXPECT_FALSE(Contains(out, "Derivative matrix of expected statistics X by parameters and"));
    EXPECT_FALSE(Contains(out, "covariance/correlation matrix of X are written to file"));
    EXPECT_FALSE(Contains(log, "Covariance matrix of X (correlations below diagonal): "));
    EXPECT_EQ(Contains(out, "Covariance matrix of actor-dependent random effects:"), c.randomEffects);
    EXPECT_EQ(Contains(out, "(Empirical) Bayes (EB) estimates of actor-dependent random effects"), c.randomEffects);
    if (c.randomEffects) {
      const auto covariance = at("Covariance matrix of actor-dependent random effects:");
      const auto estimates = at("(Empirical) Bayes (EB) estimates of actor-dependent random effects");
      EXPECT_LT(deviations, covariance);
      EXPECT_LT(covariance, estimates);
      // One line for each actor, in the order of the actors, with six decimals and nothing else,
      // as the file holds start values.
      EXPECT_EQ(SplitLines(ReadWholeFile("RE.in")),
                (std::vector<std::string>{FixedText(-0.25, 11, 6), FixedText(0.125, 11, 6), FixedText(0.5, 11, 6)}));
    } else {
      EXPECT_FALSE(std::filesystem::exists("RE.in"));
    }
  }
}

// Beside each posterior mean and its Monte Carlo error, the posterior
// standard deviation and 95 % interval of the final run's draws; a fixed
// parameter has none of them, in its line or among the posterior
// standard deviations, and its zero spread raises no warning.
TEST_F(ResultsReportTest, BayesianParameterLinesShowThePosteriorSpread) {
  // Three parameters cover the three forms of line: a basic rate with rho at its end, an ordinary
  // free effect, and a fixed one without any spread.
  HandRun h(3, 2, 3);
  h.spec->Bayesian = true;
  h.spec->ParameterNames[1] = "l: basic network rate parameter";
  h.run.fixed[3] = true;
  SamplerRun& s = h.run.sampler;
  for (int i = 1; i <= 3; ++i) s.posteriorMean[i] = h.run.theta[i];
  // Uncorrelated draws: the mixed moments are the products of the means.
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) s.posteriorSecondMoment[i][j] = h.run.theta[i] * h.run.theta[j];
  // A second moment is the squared mean plus the variance: 0.25 + 0.04 gives parameter 1 a
  // deviation of 0.2, and 1.0 + 0.09 gives parameter 2 one of 0.3.
  s.posteriorSecondMoment[1][1] = 0.25 + 0.04;
  s.posteriorSecondMoment[2][2] = 1.0 + 0.09;
  s.posteriorSecondMoment[3][3] = 2.25 + 1e-17;  // a fixed value's rounding
  ParameterDrawSummary& d = s.posteriorDraws;
  // The number of draws is what distinguishes this run from the plain one at the end, whose lines
  // have no spread. Parameter 3 is left out of the summary because it is fixed.
  d.draws = 10000;
  d.deviation[1] = 0.2;
  d.lower[1] = 0.11;
  d.upper[1] = 0.89;
  d.deviation[2] = 0.3;
  d.lower[2] = 0.41;
  d.upper[2] = 1.6;
  const auto [out, log] = h.Write();
  const std::vector<std::string> lines = SplitLines(out);
  const auto has = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  // The bracketed error 0.1 and the sd 0.2 are different quantities: the first is the root of the
  // run's covariance entry, the second comes from the draws. A rate also shows rho = exp(0.5) =
  // 1.6487.
  const std::string rate = ParameterLine(1, "l: basic network rate parameter") + FixedText(0.5, 9, 4) + "  (" +
                           FixedText(0.1, 9, 4) + ")  sd " + FixedText(0.2, 9, 4) + "  [" + FixedText(0.11, 9, 4) +
                           "," + FixedText(0.89, 9, 4) + " ]  rho = " + FixedText(std::exp(0.5), 9, 4);
  EXPECT_TRUE(has(rate)) << rate << "\n" << out;
  const std::string free = ParameterLine(2, "v: effect 2") + FixedText(1.0, 9, 4) + "  (" + FixedText(0.2, 9, 4) +
                           ")  sd " + FixedText(0.3, 9, 4) + "  [" + FixedText(0.41, 9, 4) + "," +
                           FixedText(1.6, 9, 4) + " ]";
  EXPECT_TRUE(has(free)) << free << "\n" << out;
  EXPECT_TRUE(has(ParameterLine(3, "v: effect 3") + FixedText(1.5, 9, 4) + "  (  fixed  )")) << out;
  EXPECT_TRUE(has(" from the 10000 draws of the final sampling run.)")) << out;
  EXPECT_TRUE(has("Posterior standard deviations: " + FixedText(0.2, 11, 4) + " " + FixedText(0.3, 11, 4) +
                  "       fixed "))
      << out;
  // The report names each of the two posterior standard deviations.
  EXPECT_TRUE(has("(The posterior standard deviations given above come from the posterior moments over all of phase 3;"))
      << out;
  EXPECT_TRUE(has(" the sd beside each estimate comes from the draws of the final sampling run only.)")) << out;
  EXPECT_FALSE(Contains(out, "N O T E:  posterior variance not positive"));
  EXPECT_FALSE(Contains(out, "W A R N I N G:   posterior covariance matrix is not positive-definite."));
  // The latent roots are announced for the free parameters only, so the fixed one's zero variance
  // does not count against the matrix.
  EXPECT_TRUE(Contains(log, "Latent roots of covariance matrix of the free parameters: ")) << log;

  // Without draws of a final run (a phase 3 that ended early) the lines
  // are as before, with no word on a spread.
  HandRun plain(2, 2, 3);
  plain.spec->Bayesian = true;
  // The second run writes to the same file names. This works because the first has closed its
  // files and its text is already held in memory.
  const auto [plainOut, plainLog] = plain.Write();
  EXPECT_TRUE(Contains(plainOut, ParameterLine(2, "v: effect 2") + FixedText(1.0, 9, 4) + "  (" +
                                     FixedText(0.2, 9, 4) + ")\r\n"))
      << plainOut;
  EXPECT_FALSE(Contains(plainOut, "draws of the final sampling run"));
}

}  // namespace
}  // namespace malvexa
