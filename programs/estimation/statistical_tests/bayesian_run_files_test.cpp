// The files that real Bayesian runs of tavro07 leave in the project's
// directory, read back as Matlab and gnuplot would read them: every trace
// with its opening, one row per sampling run and its closing text, the
// thinned main traces with their gnuplot data and scripts (rendered to PNG
// when gnuplot is installed), the batch means, the empirical Bayes estimates
// and RE.in, from which the next program run starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "lib/model/model_workspace.h"
#include "lib/model/revise_definition.h"
#include "lib/project/project_files.h"
#include "programs/estimation/estimation_driver.h"
#include "programs/estimation/statistical_tests/estimation_support.h"

namespace malvexa::testing {
namespace {

using Rows = std::vector<std::vector<double>>;

// One program run of the driver on a project: the program state starts
// afresh, as at the start of tavro07. The sampler's state is left as the
// run leaves it.
RunEnd ProgramRun(const std::string& name) {
  const RunEnd end = DriverRun(name, true);
  FreeGenerator(Generators().MainGenerator);
  return end;
}

// A two-wave panel of n actors, each with ties to two others; between the
// waves every fifth actor adds a tie and every seventh drops one. Few
// changes keep the chain short.
void WriteSparsePanel(const std::string& name, int n) {
  std::vector<std::vector<int>> first(n + 1, std::vector<int>(n + 1, 0));
  for (int i = 1; i <= n; ++i) {
    first[i][i % n + 1] = 1;
    first[i][(i + 6) % n + 1] = 1;
  }
  auto second = first;
  for (int i = 1; i <= n; i += 5) second[i][(i + 2) % n + 1] = 1;
  for (int i = 3; i <= n; i += 7) second[i][i % n + 1] = 0;
  WriteTwoWaveProject(name, n, first, second);
}

// A short Bayesian run: one subphase, 20 phase-3 iterations (two batches of
// ten), a short burn-in; objective effects 1..randomCoefficients carry a
// random coefficient.
void MakeShortBayesianRun(const std::string& name, int randomCoefficients, int seed) {
  EditProject(name, [&](ModelSpecification& spec) {
    spec.Cconditional = false;
    spec.Maxlike = false;
    spec.Bayesian = true;
    for (int e = 1; e <= randomCoefficients; ++e) spec.ObjectiveRandom[e] = true;
    spec.Subphases = 1;
    spec.Phase3Iterations = 20;
    spec.MultiplicationFactor = 0.2;
    spec.RandomSeed = seed;
  });
}

// --- Reading the files as Matlab reads them -----------------------------------

bool IsMatlabNumber(const std::string& word) {
  // Sign, digits with at most one point, and at least one digit.
  std::size_t at = word[0] == '-' || word[0] == '+' ? 1 : 0;
  bool digit = false;
  bool point = false;
  for (; at < word.size(); ++at) {
    if (std::isdigit(static_cast<unsigned char>(word[at])) != 0) {
      digit = true;
    } else if (word[at] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

double NumberOf(const std::string& word) {
  double value = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  EXPECT_TRUE(ec == std::errc() && end == word.data() + word.size()) << word;
  return value;
}

// The lines of a file; "" in *problem when every line ends in CR LF.
std::vector<std::string> CrLfLines(const std::string& text, std::string* problem) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos || end == start || text[end - 1] != '\r') {
      *problem = "a line without CR LF: " + text.substr(start, 40);
      return lines;
    }
    lines.push_back(text.substr(start, end - 1 - start));
    start = end + 1;
  }
  return lines;
}

// A Matlab source file of one matrix "x = [ ... ]": what Matlab makes of
// the matrix (a line end or ";" ends a row, "..." continues it on the next
// line), the text before the matrix, the raw lines of the matrix and the
// statements after it.
struct MatlabMatrix {
  std::string problem;  // "" when Matlab reads the file as one sound matrix
  std::string opening;
  Rows rows;
  std::vector<std::string> matrixLines;
  std::vector<std::string> after;
};

MatlabMatrix ReadMatlabMatrix(const std::string& file) {
  MatlabMatrix m;
  const std::vector<std::string> lines = CrLfLines(ReadWholeFile(file), &m.problem);
  if (!m.problem.empty()) return m;
  if (lines.empty()) {
    m.problem = "empty file";
    return m;
  }
  const std::size_t open = lines[0].find('[');
  if (open == std::string::npos) {
    m.problem = "no opening bracket";
    return m;
  }
  m.opening = lines[0].substr(0, open + 1);
  std::vector<double> row;
  const auto endRow = [&] {
    if (row.empty()) return;
    if (!m.rows.empty() && row.size() != m.rows.front().size()) {
      m.problem = "row " + std::to_string(m.rows.size() + 1) + " has " + std::to_string(row.size()) +
                  " values, row 1 has " + std::to_string(m.rows.front().size());
    }
    m.rows.push_back(row);
    row.clear();
  };
  bool closed = false;
  std::size_t l = 0;
  for (; l < lines.size() && !closed; ++l) {
    const std::string text = l == 0 ? lines[0].substr(open + 1) : lines[l];
    m.matrixLines.push_back(text);
    bool continued = false;
    std::size_t at = 0;
    while (at < text.size() && !closed && !continued) {
      const char c = text[at];
      if (c == ' ' || c == '\t') {
        ++at;
      } else if (c == ';') {
        endRow();
        ++at;
      } else if (c == ']') {
        closed = true;
        if (text.find_first_not_of(' ', at + 1) != std::string::npos) m.problem = "text after the bracket";
      } else if (text.compare(at, 3, "...") == 0) {
        continued = true;  // the rest of the line is a comment
      } else {
        const std::size_t end = text.find_first_of(" \t;]", at);
        const std::string word = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!IsMatlabNumber(word)) {
          m.problem = "not a number in the matrix: " + word;
          return m;
        }
        row.push_back(NumberOf(word));
        at += word.size();
      }
    }
    if (!continued) endRow();
    if (!m.problem.empty()) return m;
  }
  if (!closed) {
    m.problem = "the matrix is not closed";
    return m;
  }
  m.after.assign(lines.begin() + static_cast<std::ptrdiff_t>(l), lines.end());
  for (const std::string& statement : m.after) {
    if (statement.find('[') != std::string::npos || statement.find(']') != std::string::npos) {
      m.problem = "a second matrix: " + statement;
    }
  }
  return m;
}

// The closing statements of a trace: with plot, "plot(x)" (and the summary
// of the log-likelihood trace), then title and labels.
std::vector<std::string> Closing(bool plot, const std::string& title, const std::string& ylabel,
                                 bool summary = false) {
  std::vector<std::string> lines;
  if (plot) lines.push_back("plot(x)");
  if (summary) {
    lines.insert(lines.end(), {"z = sort(x)", "mean(x)", "std(x)", "%i = round(j * 0.025)", "%z(i)",
                               "%i = round(j * 0.975)", "%z(i)"});
  }
  lines.push_back("title('" + title + "')");
  lines.push_back("xlabel('iteration number')");
  lines.push_back("ylabel('" + ylabel + "')");
  return lines;
}

// The rows of a gnuplot data file: each line " 1 " and the values.
Rows ReadGnuplotData(const std::string& file) {
  std::string problem;
  const std::vector<std::string> lines = CrLfLines(ReadWholeFile(file), &problem);
  EXPECT_EQ(problem, "") << file;
  Rows rows;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.substr(0, 3), " 1 ") << file;
    std::istringstream words(line.substr(3));
    std::vector<double> row;
    for (std::string word; words >> word;) row.push_back(NumberOf(word));
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::string> GnuplotScript(const std::string& name, const std::string& title, const std::string& ylabel) {
  return {"#set terminal latex",
          "#set output " + name + ".fig",
          "set nokey",
          "set nogrid",
          "set noautoscale",
          "#no zeroaxis",
          "#set xrange [xmin: xmax]",
          "#set yrange [0: ymax]",
          "#set title '" + title + "'",
          "set xlabel 'iteration number'",
          "set ylabel '" + ylabel + "'",
          "#set xtics autofreq",
          "#set ytics autofreq",
          "#set format x \"%.1f\"",
          "#set format y \"%.1f\"",
          "plot '" + name + ".g' using 2 with lines"};
}

bool GnuplotInstalled() { return std::system("command -v gnuplot > /dev/null 2>&1") == 0; }

// Renders name.gnu to name.png as a user would; "" when gnuplot drew it
// without a word on its error stream.
std::string RenderProblem(const std::string& name) {
  const std::string command =
      "gnuplot -e \"set terminal png size 640,480; set output '" + name + ".png'\" " + name + ".gnu 2> " + name + ".err";
  if (std::system(command.c_str()) != 0) return "gnuplot failed: " + ReadWholeFile(name + ".err");
  const std::string err = ReadWholeFile(name + ".err");
  if (!err.empty()) return "gnuplot said: " + err;
  const std::string png = ReadWholeFile(name + ".png");
  if (png.size() < 8 || png.substr(0, 8) != std::string("\x89PNG\r\n\x1a\n", 8)) return "no PNG image";
  return "";
}

// --- Reading the report -----------------------------------------------------------

// The integer that stands just before `after` on a line of the report
// ("Total of 150 iteration steps.": 150 before " iteration steps.").
int LeadingCount(const std::string& report, const std::string& after) {
  for (const std::string& line : SplitLines(report)) {
    const std::size_t at = line.find(after);
    if (at == std::string::npos || at == 0) continue;
    const std::string before = line.substr(0, at);
    const std::size_t blank = before.rfind(' ');
    return std::atoi(before.substr(blank == std::string::npos ? 0 : blank + 1).c_str());
  }
  ADD_FAILURE() << "no line with " << after;
  return 0;
}

// The posterior means of the report's first moment block: the number after
// the 50-character label of each parameter line.
std::vector<double> PosteriorMeans(const std::string& report) {
  const std::vector<std::string> lines = SplitLines(report);
  std::vector<double> means;
  std::size_t l = 0;
  while (l < lines.size() && lines[l] != "Posterior moment I of theta:") ++l;
  for (l += 2; l < lines.size() && !lines[l].empty(); ++l) {
    std::istringstream rest(lines[l].substr(54));
    double mean = 0;
    rest >> mean;
    means.push_back(mean);
  }
  return means;
}

// --- Expected layouts --------------------------------------------------------------

struct TraceLayout {
  std::string file;
  std::string opening;
  std::size_t rows;
  std::size_t columns;
  std::vector<std::string> after;
};

void ExpectLayout(const TraceLayout& t, MatlabMatrix& m) {
  SCOPED_TRACE(t.file);
  ASSERT_TRUE(std::filesystem::exists(t.file));
  m = ReadMatlabMatrix(t.file);
  ASSERT_EQ(m.problem, "");
  EXPECT_EQ(m.opening, t.opening);
  EXPECT_EQ(m.rows.size(), t.rows);
  if (!m.rows.empty()) {
    EXPECT_EQ(m.rows.front().size(), t.columns);
  }
  EXPECT_EQ(m.after, t.after);
}

void ExpectWithin(const Rows& rows, double low, double high, const std::string& file) {
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (double x : rows[r]) EXPECT_TRUE(x >= low && x <= high) << file << " row " << r + 1 << ": " << x;
  }
}

// No file of the run is left half written: the temporaries of the files
// replaced in one step are gone.
void ExpectNoTemporaries() {
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(name.front() == '~' || (name.size() > 4 && name.substr(name.size() - 4) == ".tmp")) << name;
  }
}

const char* const kRandomCoefficientFiles[] = {
    "ADLL.m", "ARRE.m", "ARCovRe.m", "ARE.m", "ACovRE.m", "SLRCovRE.m", "rehat.m",
    "batchmeans_RE.m", "batchmeans_posRE.m", "batchmeans_CovRE.m"};

// The main traces of a Bayesian run after thinning: the .m file every line
// (fewer than 1001 lines), the .g file the same rows behind " 1 ", the
// script plotting the .g file.
void ExpectThinnedTrace(const std::string& name, const MatlabMatrix& m, const std::string& title,
                        const std::string& ylabel) {
  SCOPED_TRACE(name);
  EXPECT_EQ(ReadGnuplotData(name + ".g"), m.rows);
  EXPECT_EQ(SplitLines(ReadWholeFile(name + ".gnu")), GnuplotScript(name, title, ylabel));
}

class BayesianRunFiles : public ::testing::Test {
 protected:
  // The runs leave the sampler's state for the test to inspect; the next
  // test starts without it.
  void TearDown() override { ResetEstimationState(); }
  TempDir dir_;
};

// 66 actors with one random coefficient: a coefficient row of the trace is
// longer than 64 values.
TEST_F(BayesianRunFiles, RunWithOneRandomCoefficientLeavesEveryTraceAndPlotFile) {
  const int n = 66;
  const int k = 1;
  WriteSparsePanel("wide", n);
  MakeShortBayesianRun("wide", k, 6101);
  ASSERT_EQ(ProgramRun("wide"), RunEnd::kRegular) << ReadWholeFile("wide.out");
  const std::string out = ReadWholeFile("wide.out");
  const std::string log = ReadWholeFile("wide.log");
  // Sampling runs: one per iteration step; the phase-3 ones trace the
  // parameters, coefficients and covariance.
  const std::size_t runs = static_cast<std::size_t>(LeadingCount(out, " iteration steps."));
  const std::size_t phase3 = static_cast<std::size_t>(LeadingCount(out, " x 100 samples from posterior"));
  const std::vector<double> posterior = PosteriorMeans(out);
  const std::size_t p = posterior.size();
  ASSERT_EQ(phase3, 20u);
  ASSERT_GT(runs, phase3);
  ASSERT_GE(p, 2u);
  const std::size_t nk = static_cast<std::size_t>(n * k);

  const std::vector<TraceLayout> layouts = {
      {"wideTheta.m", " x = [", phase3, p, {}},
      {"wideRE.m", " x = [", phase3, nk, {}},
      {"wideCovRE.m", " x = [", phase3, 1, {}},
      // The burn-in adds its average log-likelihood before the first run's.
      {"ADLL.m", " x = [", runs + 1, 1,
       Closing(true, "Trace plot of augmented-data log-likelihood (up to proportionality constant)",
               "value of augmented-data log-likelihood", true)},
      {"ARPATH.m", " x = [", runs, 1,
       Closing(true, "Trace plot of acceptance rates of the M-H algorithm to sample paths", "value of acceptance rate")},
      {"ARRE.m", " x = [", runs, 1,
       Closing(true, "Trace plot of acceptance rates of the M-H algorithm to sample random effects",
               "value of acceptance rate")},
      {"ARCovRe.m", " x = [", runs, 1,
       Closing(true, "Trace plot of acceptance rates of the M-H algorithm to sample covariance matrices",
               "value of acceptance rate")},
      {"ARTheta.m", " x = [", runs, 2,
       Closing(false, "Trace plot of parameter acceptance rates (rate and non-rate parameter)", "acceptance rates")},
      {"ATheta.m", " x = [", runs, p,
       Closing(false,
               "Trace plot of MCMC sample lag 1 autocorrelation: rate and non-rate parameter vector (acceptance "
               "rate, see file)",
               "value of MCMC sample lag 1 autocorrelations")},
      {"ARE.m", " x = [", runs, nk,
       Closing(false, "Trace plot of MCMC sample lag 1 autocorrelation: random effects (acceptance rate, see file)",
               "value of MCMC sample lag 1 autocorrelation")},
      {"ACovRE.m", " x = [", runs, 1,
       Closing(false,
               "Trace plot of MCMC sample lag 1 autocorrelation: covariance matrix of random effects (acceptance "
               "rate, see file)",
               "value of MCMC sample lag 1 autocorrelation")},
      // One coefficient: no smallest latent root to trace.
      {"SLRCovRE.m", " x = [", 0, 0,
       Closing(false, "Trace plot of smallest latent root of covariance matrix of actor-dependent random effect(s)",
               "value of smallest latent root")},
      {"rehat.m", " x = [", static_cast<std::size_t>(n), static_cast<std::size_t>(k), {}},
      {"batchmeans_RE.m", "x = [", 2, nk, {}},
      {"batchmeans_posRE.m", "x = [", 2, nk, {}},
      {"batchmeans_CovRE.m", "x = [", 2, 1, {}},
      {"batchmeans_MI_theta.m", "x = [", 2, p, {}},
      {"batchmeans_MII_theta.m", "x = [", 2, p * p, {}},
  };
  std::map<std::string, MatlabMatrix> m;
  for (const TraceLayout& layout : layouts) ExpectLayout(layout, m[layout.file]);
  if (HasFailure()) return;

  ExpectThinnedTrace("wideTheta", m["wideTheta.m"], "Trace plot of parameter estimates (rate and non-rate parameter)",
                     "estimates");
  ExpectThinnedTrace("wideRE", m["wideRE.m"], "Trace plot of actor-dependent random effect(s)",
                     "value of random effect(s)");
  ExpectThinnedTrace("wideCovRE", m["wideCovRE.m"], "Trace plot of covariance matrix of random effects",
                     "value of (co)variance");
  // A coefficient row: 64 values on a line that ends in " ...", the other
  // two on the next, ended by " ;".
  const std::vector<std::string>& reLines = m["wideRE.m"].matrixLines;
  ASSERT_EQ(reLines.size(), 2 * phase3 + 1);
  for (std::size_t t = 0; t < phase3; ++t) {
    const std::string& broken = reLines[2 * t];
    const std::string& rest = reLines[2 * t + 1];
    ASSERT_GE(broken.size(), 4u);
    EXPECT_EQ(broken.substr(broken.size() - 4), " ...") << t;
    EXPECT_EQ(broken.size(), 64 * 15 + 4) << t;
    EXPECT_EQ(rest.size(), 2 * 15 + 2) << t;
    EXPECT_EQ(rest.substr(rest.size() - 2), " ;") << t;
  }

  // Rates in [0, 1], autocorrelations in [-1, 1], variances not negative.
  // (The chain's acceptances: see PathAcceptanceTraceHoldsRates.)
  for (const char* file : {"ARRE.m", "ARCovRe.m", "ARTheta.m"}) ExpectWithin(m[file].rows, 0, 1, file);
  ExpectWithin(m["ARPATH.m"].rows, 0, 1, "ARPATH.m");
  for (const char* file : {"ATheta.m", "ARE.m", "ACovRE.m"}) ExpectWithin(m[file].rows, -1, 1, file);
  ExpectWithin(m["wideCovRE.m"].rows, 0, 1e300, "wideCovRE.m");
  for (const auto& row : m["ADLL.m"].rows) EXPECT_TRUE(std::isfinite(row[0]));

  // The estimates come from the batch means of the same run: the posterior
  // means of the report are the means of the first-moment batches, the
  // empirical Bayes estimates those of the coefficient batches, and RE.in
  // holds them for the next run.
  for (std::size_t j = 0; j < p; ++j) {
    const Rows& batches = m["batchmeans_MI_theta.m"].rows;
    EXPECT_NEAR(posterior[j], (batches[0][j] + batches[1][j]) / 2, 5e-5 + 1e-6) << j;
  }
  const Rows& reBatches = m["batchmeans_RE.m"].rows;
  const Rows& rehat = m["rehat.m"].rows;
  std::vector<std::string> reIn = SplitLines(ReadWholeFile("RE.in"));
  ASSERT_EQ(reIn.size(), static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(rehat[i][0], (reBatches[0][i] + reBatches[1][i]) / 2, 5e-7 + 1e-10) << i + 1;
    EXPECT_EQ(reIn[i].size(), 11u) << i + 1;
    EXPECT_NEAR(NumberOf(reIn[i].substr(reIn[i].find_first_not_of(' '))), rehat[i][0], 5e-7 + 1e-10) << i + 1;
  }

  // The reports around them: the random part names the effect, and the
  // change of each actor between the waves is the panel's (every fifth actor
  // from 1 adds a tie, every seventh from 3 drops one).
  const std::vector<std::string> lines = SplitLines(out);
  const auto at = std::find(lines.begin(), lines.end(),
                            "The following coefficients are modeled as actor-dependent random coefficients:");
  ASSERT_LT(at + 3, lines.end());
  EXPECT_EQ(*(at + 2), "v: outdegree (density)");
  EXPECT_EQ(*(at + 3), "");
  const auto table = std::find(lines.begin(), lines.end(),
                               "                 actor              change        change in outdegree    proportion "
                               "created ties");
  ASSERT_LT(table + 2 + n, lines.end());
  for (int i = 1; i <= n; ++i) {
    const int added = i % 5 == 1 ? 1 : 0;
    const int dropped = i % 7 == 3 ? 1 : 0;
    const int changed = added + dropped;
    const double created = changed > 0 ? static_cast<double>(added) / changed : 0.0;
    std::ostringstream line;
    line << std::setw(20) << i << std::setw(20) << changed << std::setw(20) << added - dropped << std::setw(20)
         << std::fixed << std::setprecision(2) << created;
    EXPECT_EQ(*(table + 1 + i), line.str()) << i;
  }
  EXPECT_EQ(*(table + 2 + n), "");

  // The log names the files, and they are there.
  for (const char* file : {"wideRE.m", "wideCovRE.m", "SLRCovRE.m"}) {
    EXPECT_NE(log.find(std::string(file) + "   trace plot: "), std::string::npos) << file;
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
  }
  ExpectNoTemporaries();

  if (!GnuplotInstalled()) GTEST_SKIP() << "gnuplot is not installed: the plots were not rendered";
  for (const char* name : {"wideTheta", "wideRE", "wideCovRE"}) EXPECT_EQ(RenderProblem(name), "") << name;
}

// Sample covariance of the rows (divisor n - 1) with the floors of the
// start-up: entries below 1e-16 in absolute value 0, variances at least
// 1e-10.
std::vector<std::vector<double>> StartCovariance(const Rows& b) {
  const std::size_t n = b.size();
  const std::size_t k = b.front().size();
  std::vector<double> mean(k, 0.0);
  for (const auto& row : b)
    for (std::size_t j = 0; j < k; ++j) mean[j] += row[j] / static_cast<double>(n);
  std::vector<std::vector<double>> s(k, std::vector<double>(k, 0.0));
  for (std::size_t j = 0; j < k; ++j) {
    for (std::size_t l = 0; l < k; ++l) {
      double sum = 0;
      for (const auto& row : b) sum += (row[j] - mean[j]) * (row[l] - mean[l]);
      s[j][l] = sum / static_cast<double>(n - 1);
      if (std::abs(s[j][l]) < 1e-16) s[j][l] = 0;
    }
    s[j][j] = std::max(s[j][j], 1e-10);
  }
  return s;
}

// Two program runs of Sampson's project with two random coefficients: the
// second starts from the coefficients that the first left in RE.in.
TEST_F(BayesianRunFiles, NextProgramRunStartsFromTheCoefficientsInREin) {
  const int k = 2;
  InitialiseExample("sampson");
  MakeShortBayesianRun("sampson", k, 6203);
  ASSERT_FALSE(std::filesystem::exists("RE.in"));
  ASSERT_EQ(ProgramRun("sampson"), RunEnd::kRegular) << ReadWholeFile("sampson.out");
  const int n = 18;

  // RE.in: one line per actor, the k estimates in 11 columns each.
  const std::string left = ReadWholeFile("RE.in");
  const std::vector<std::string> lines = SplitLines(left);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(n));
  Rows written;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.size(), 11u * k) << line;
    std::vector<double> row;
    for (int j = 0; j < k; ++j) row.push_back(std::strtod(line.substr(11 * j, 11).c_str(), nullptr));
    written.push_back(row);
  }

  // Two coefficients: the smallest latent root of each traced covariance
  // matrix, from the same iteration as the matrix. CovRE.m holds its lower
  // triangle to 8 decimals; the root of a 2 x 2 matrix moves by at most the
  // norm of that rounding.
  const MatlabMatrix cov = ReadMatlabMatrix("sampsonCovRE.m");
  const MatlabMatrix root = ReadMatlabMatrix("SLRCovRE.m");
  ASSERT_EQ(cov.problem, "");
  ASSERT_EQ(root.problem, "");
  ASSERT_EQ(cov.rows.size(), 20u);
  ASSERT_EQ(root.rows.size(), cov.rows.size());
  for (std::size_t t = 0; t < cov.rows.size(); ++t) {
    ASSERT_EQ(cov.rows[t].size(), 3u);
    const double a = cov.rows[t][0], b = cov.rows[t][1], c = cov.rows[t][2];
    const double smallest = (a + c) / 2 - std::sqrt((a - c) * (a - c) / 4 + b * b);
    EXPECT_NEAR(root.rows[t][0], smallest, 2 * 5e-9 + 5e-11) << t + 1;
  }

  // The next program run: its coefficients start at RE.in, and their
  // covariance at the sample covariance of those rows.
  ASSERT_EQ(ProgramRun("sampson"), RunEnd::kRegular) << ReadWholeFile("sampson.out");
  const RandomEffectsStart& start = BayesSampler.Start;
  ASSERT_EQ(start.b.size(), static_cast<std::size_t>(n) + 1);
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= k; ++j) EXPECT_EQ(start.b[i][j], written[i - 1][j - 1]) << i << " " << j;
  }
  const auto sigma = StartCovariance(written);
  for (int j = 1; j <= k; ++j) {
    for (int l = 1; l <= k; ++l) {
      EXPECT_NEAR(start.Sigma[j][l], sigma[j - 1][l - 1], 1e-12 * std::abs(sigma[j - 1][l - 1]) + 1e-300) << j << l;
    }
  }
  // It leaves its own estimates for the run after it.
  EXPECT_NE(ReadWholeFile("RE.in"), left);
  const MatlabMatrix rehat = ReadMatlabMatrix("rehat.m");
  ASSERT_EQ(rehat.problem, "");
  ASSERT_EQ(rehat.rows.size(), static_cast<std::size_t>(n));
  const std::vector<std::string> again = SplitLines(ReadWholeFile("RE.in"));
  ASSERT_EQ(again.size(), static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < k; ++j) {
      EXPECT_NEAR(std::strtod(again[i].substr(11 * j, 11).c_str(), nullptr), rehat.rows[i][j], 5e-7 + 1e-10);
    }
  }
  ExpectNoTemporaries();
}

// Without random coefficients a Bayesian run writes the parameter traces
// only, and leaves an RE.in of an earlier run as it was.
TEST_F(BayesianRunFiles, RunWithoutRandomCoefficientsLeavesItsOwnSet) {
  InitialiseExample("sampson");
  MakeShortBayesianRun("sampson", 0, 6307);
  const std::string earlier = "   0.250000\r\n";
  WriteWholeFile("RE.in", earlier);
  ASSERT_EQ(ProgramRun("sampson"), RunEnd::kRegular) << ReadWholeFile("sampson.out");
  const std::string out = ReadWholeFile("sampson.out");
  const std::string log = ReadWholeFile("sampson.log");
  const std::size_t runs = static_cast<std::size_t>(LeadingCount(out, " iteration steps."));
  const std::size_t phase3 = static_cast<std::size_t>(LeadingCount(out, " x 100 samples from posterior"));
  const std::size_t p = PosteriorMeans(out).size();
  ASSERT_EQ(phase3, 20u);
  ASSERT_GE(p, 2u);

  const std::vector<TraceLayout> layouts = {
      {"sampsonTheta.m", " x = [", phase3, p, {}},
      {"ARPATH.m", " x = [", runs, 1,
       Closing(true, "Trace plot of acceptance rates of the M-H algorithm to sample paths", "value of acceptance rate")},
      {"ARTheta.m", " x = [", runs, 2,
       Closing(false, "Trace plot of parameter acceptance rates (rate and non-rate parameter)", "acceptance rates")},
      {"ATheta.m", " x = [", runs, p,
       Closing(false,
               "Trace plot of MCMC sample lag 1 autocorrelation: rate and non-rate parameter vector (acceptance "
               "rate, see file)",
               "value of MCMC sample lag 1 autocorrelations")},
      {"batchmeans_MI_theta.m", "x = [", 2, p, {}},
      {"batchmeans_MII_theta.m", "x = [", 2, p * p, {}},
  };
  std::map<std::string, MatlabMatrix> m;
  for (const TraceLayout& layout : layouts) ExpectLayout(layout, m[layout.file]);
  if (HasFailure()) return;
  ExpectThinnedTrace("sampsonTheta", m["sampsonTheta.m"],
                     "Trace plot of parameter estimates (rate and non-rate parameter)", "estimates");
  ExpectWithin(m["ARTheta.m"].rows, 0, 1, "ARTheta.m");
  // A cycle moves the chain by several steps: the trace holds the share
  // accepted, not the count per cycle (which went up to 10).
  ExpectWithin(m["ARPATH.m"].rows, 0, 1, "ARPATH.m");
  ExpectWithin(m["ATheta.m"].rows, -1, 1, "ATheta.m");
  // The tuned proposal of the parameters: in phase 3 the walk accepts about
  // 80 of 200 proposals, the tuning's band being 60 to 100.
  const Rows& acceptances = m["ARTheta.m"].rows;
  double accepted = 0;
  for (std::size_t r = acceptances.size() - phase3; r < acceptances.size(); ++r) accepted += acceptances[r][1];
  accepted /= static_cast<double>(phase3);
  EXPECT_GE(accepted, 0.3);
  EXPECT_LE(accepted, 0.5);

  for (const char* file : kRandomCoefficientFiles) EXPECT_FALSE(std::filesystem::exists(file)) << file;
  for (const char* name : {"sampsonRE", "sampsonCovRE"}) {
    for (const char* suffix : {".m", ".g", ".gnu"}) {
      EXPECT_FALSE(std::filesystem::exists(std::string(name) + suffix)) << name << suffix;
    }
  }
  EXPECT_EQ(ReadWholeFile("RE.in"), earlier);
  EXPECT_NE(log.find("P L E A S E   N O T E: Tavro generated Matlab source files"), std::string::npos);
  EXPECT_EQ(log.find("RE.m   trace plot"), std::string::npos);
  ExpectNoTemporaries();

  if (!GnuplotInstalled()) GTEST_SKIP() << "gnuplot is not installed: the plot was not rendered";
  EXPECT_EQ(RenderProblem("sampsonTheta"), "");
}

}  // namespace
}  // namespace malvexa::testing
