/*
 * Checks the trace files that a sampling run leaves for Matlab and gnuplot, the empirical Bayes
 * report and the closing note on the files. A trace goes through a fixed order: OpenTraceFiles,
 * one WriteTraceLines per run, FinishTraceFiles, which closes the matrices and puts the files
 * under their names, and then WriteTracePlots, which reads the finished .m file back, thins it and
 * adds the .g data and .gnu script. The covariance trace stands apart, as the tests open it
 * themselves. Besides comparing texts, a small reader checks that each file has the shape Matlab
 * accepts.
 */
#include "programs/estimation/bayes/mcmc_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/format.h"
#include "platform/test_support/temp_dir.h"
#include "platform/text_file.h"
#include "programs/estimation/bayes/mcmc_diagnostics.h"

namespace malvexa {
namespace {

using platform::FixedText;
using platform::TextFile;
using testing::ReadWholeFile;
using testing::TempDir;

// " " and x in w columns with d decimals.
std::string Real(double x, int w, int d) { return " " + FixedText(x, w, d); }

// Splits at CR LF pairs. A text that ends in one gives no empty last line, so "a\r\n]\r\n" counts
// as two lines, while a rest without line end still counts as a line of its own.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// A decimal number as Matlab reads it: sign, digits with at most one point.
bool IsNumber(const std::string& token) {
  // Reading token[0] needs a token that is not empty, which holds for tokens extracted with >>.
  // Only one sign is skipped, so "--1" is refused.
  std::size_t at = token[0] == '-' || token[0] == '+' ? 1 : 0;
  bool digits = false, point = false;
  for (; at < token.size(); ++at) {
    // The cast matters because isdigit is undefined for a negative char.
    if (std::isdigit(static_cast<unsigned char>(token[at])) != 0) {
      digits = true;
    } else if (token[at] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  // At least one digit is required: ".5" passes, "-" and "." do not. An exponent, "nan" or "inf"
  // has already been refused in the loop.
  return digits;
}

// The statements that follow the matrix of a trace: empty, a comment, the
// plot and summary commands, or a title or label with one quoted text.
bool IsTraceStatement(const std::string& line) {
  // The empty entry lets blank lines pass, among them the rest of the line on which the matrix is
  // closed.
  for (const char* whole : {"", "plot(x)", "z = sort(x)", "mean(x)", "std(x)"}) {
    if (line == whole) return true;
  }
  if (!line.empty() && line[0] == '%') return true;
  for (const std::string command : {"title('", "xlabel('", "ylabel('"}) {
    // The length test keeps the opening and closing from sharing a quote: "title(')" begins and
    // ends as required but has 8 characters, where 7 + 2 = 9 are the least.
    if (line.rfind(command, 0) == 0 && line.size() >= command.size() + 2 &&
        line.compare(line.size() - 2, 2, "')") == 0) {
      // A quote within the text would end the Matlab string early, so a title or label with an
      // apostrophe is refused.
      return line.substr(command.size(), line.size() - command.size() - 2).find('\'') == std::string::npos;
    }
  }
  return false;
}

// What Matlab needs of these files: one matrix "x = [ ... ]" of numbers
// (rows ended by line ends or ";", a line ending in "..." continued on the
// next), then only the statements the traces use,
// each complete on its line with balanced brackets and quotes. With
// sameRowLength every row of the matrix must hold as many values as the
// first. Returns "" when the file is sound, else what is wrong.
std::string MatlabProblem(const std::string& text, bool sameRowLength = true) {
  // The parameter trace opens with "x = [" and the others with a blank before it. The value is the
  // position just after the bracket, 5 or 6, so 0 is free to mean that neither opening was found.
  const std::size_t open = text.rfind("x = [", 0) == 0 ? 5 : text.rfind(" x = [", 0) == 0 ? 6 : 0;
  if (open == 0) return "no opening \"x = [\"";
  const std::size_t close = text.find(']', open);
  if (close == std::string::npos) return "the matrix is not closed";
  // The first closing bracket is taken as the end of the matrix, so an opening one before it would
  // mean nesting or a matrix begun twice.
  if (text.find('[', open) < close) return "a bracket inside the matrix";
  // The matrix: rows of numbers.
  std::size_t firstLength = 0;
  bool first = true;
  std::string rows = text.substr(open, close - open);
  // A line that ends in "..." goes on on the next line: the rest of it is
  // a comment, and its line end does not end the row.
  for (std::size_t dots = rows.find("..."); dots != std::string::npos; dots = rows.find("...", dots)) {
    const std::size_t lineEnd = rows.find('\n', dots);
    // The dots, the rest of their line and its line end become one blank, so the next search from
    // the same position finds later dots and the loop advances. Without a line end after them, all
    // the rest is dropped.
    rows.replace(dots, lineEnd == std::string::npos ? std::string::npos : lineEnd + 1 - dots, " ");
  }
  // Both ways of ending a row are reduced to one. A line ending in " ;\r\n" then gives its row
  // followed by an empty one.
  for (char& c : rows) {
    if (c == ';') c = '\n';
    if (c == '\r') c = ' ';
  }
  std::istringstream rowStream(rows);
  std::string row;
  while (std::getline(rowStream, row)) {
    std::istringstream values(row);
    std::string token;
    std::size_t count = 0;
    while (values >> token) {
      if (!IsNumber(token)) return "not a number in the matrix: " + token;
      ++count;
    }
    // Empty rows come from that pair of row ends and from the line before the closing bracket;
    // they are neither counted nor allowed to set the expected length.
    if (count == 0) continue;
    if (first) {
      firstLength = count;
      first = false;
    } else if (sameRowLength && count != firstLength) {
      return "a row of " + std::to_string(count) + " values after rows of " + std::to_string(firstLength);
    }
  }
  // The statements after the matrix.
  const std::vector<std::string> after = Lines(text.substr(close + 1));
  // The first element is what follows the bracket on its own line, normally nothing. Text placed
  // directly after the bracket would therefore be checked as a statement too.
  for (const std::string& line : after) {
    if (!IsTraceStatement(line)) return "not a statement of a trace: " + line;
  }
  // Lines accepts an unfinished last line, so the final CR LF has to be checked separately.
  if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) return "the last line has no line end";
  return "";
}

// The closing texts: the matrix's bracket, for the one-column traces a plot
// command (with the summary for ADLL.m), then title and labels.
std::string Closing(bool plot, const std::string& title, const std::string& ylabel, bool summary = false) {
  // The statements have a fixed order: plot, summary, title, labels. In the summary the quantile
  // lines begin with "%", which makes them comments to Matlab.
  std::string text = "]\r\n";
  if (plot) text += "plot(x)\r\n";
  if (summary) {
    text += "z = sort(x)\r\nmean(x)\r\nstd(x)\r\n%i = round(j * 0.025)\r\n%z(i)\r\n%i = round(j * 0.975)\r\n%z(i)\r\n";
  }
  return text + "title('" + title + "')\r\nxlabel('iteration number')\r\nylabel('" + ylabel + "')\r\n";
}

// The files that OpenTraceFiles can create for the base name "proj". projCovRE.m is absent because
// it is not opened there; the list serves both to clear the directory and to notice files that
// should not exist.
const char* const kOpenedNames[] = {"projTheta.m", "projRE.m", "ADLL.m",   "ARPATH.m", "ARRE.m", "ARCovRe.m",
                                    "ARTheta.m",   "ATheta.m", "ARE.m",    "ACovRE.m", "SLRCovRE.m"};

class McmcOutputTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(McmcOutputTest, TraceFilesOpenForTheirMethodsAndCloseAsMatlabFiles) {
  struct Case {
    bool randomEffects, bayesian, maxlike;
    std::vector<std::string> expected;
  };
  // With random effects these seven files are opened under either method, so they are kept once
  // and appended to both lists below.
  const std::vector<std::string> randomFiles = {"projRE.m", "ADLL.m",   "ARRE.m",    "ARCovRe.m",
                                                "ARE.m",    "ACovRE.m", "SLRCovRE.m"};
  std::vector<std::string> all = {"projTheta.m", "ARPATH.m", "ARTheta.m", "ATheta.m"};
  all.insert(all.end(), randomFiles.begin(), randomFiles.end());
  std::vector<std::string> mlRandom = {"projTheta.m", "ARPATH.m"};
  mlRandom.insert(mlRandom.end(), randomFiles.begin(), randomFiles.end());
  // The parameter trace is expected in each case, the path acceptance rates as soon as one method
  // is chosen, and ARTheta.m and ATheta.m for the Bayesian method alone.
  const Case cases[] = {
      {false, false, false, {"projTheta.m"}},
      {false, false, true, {"projTheta.m", "ARPATH.m"}},
      {false, true, false, {"projTheta.m", "ARPATH.m", "ARTheta.m", "ATheta.m"}},
      {true, false, true, mlRandom},
      {true, true, false, all},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.randomEffects ? "R" : "") + (c.bayesian ? "B" : "") + (c.maxlike ? "M" : "");
    // Files of the preceding case would otherwise pass for files opened by this one. Removing a
    // name that does not exist is no error.
    for (const char* name : kOpenedNames) std::filesystem::remove(name);
    {
      // Nothing is written between opening and finishing, so each file ends as an empty matrix
      // with its closing statements. The scope destroys the files before they are examined.
      TraceFiles files;
      OpenTraceFiles(c.randomEffects, c.bayesian, c.maxlike, files, "proj");
      FinishTraceFiles(files);
    }
    for (const char* name : kOpenedNames) {
      const bool expected = std::find(c.expected.begin(), c.expected.end(), name) != c.expected.end();
      // Compares in both directions: a missing file fails, and so does one that belongs to another
      // method.
      ASSERT_EQ(std::filesystem::exists(name), expected) << what << " " << name;
      if (expected) {
        EXPECT_EQ(MatlabProblem(ReadWholeFile(name)), "") << what << " " << name;
      }
    }
  }
}

// The new trace is kept apart from the old file until it is finished, so a run that stops halfway
// leaves the earlier result whole.
TEST_F(McmcOutputTest, TraceFilesStayAsTheyWereUntilFinished) {
  {
    TextFile old("ARPATH.m");
    old.Rewrite();
    old.WriteLn("an earlier run");
    old.Close();
  }
  TraceFiles files;
  OpenTraceFiles(false, false, true, files, "proj");
  // Only the path acceptance rate is given a value. Without random effects the coefficient table
  // is empty and n and k are 0, so nothing may be read from it.
  WriteTraceLines(32, true, 1, files, TraceAccumulators{.PathAcceptances = 0.25}, false, {}, 0, TPMatrix{}, 0, false,
                  TPVector{});
  EXPECT_EQ(ReadWholeFile("ARPATH.m"), "an earlier run\r\n");
  FinishTraceFiles(files);
  EXPECT_EQ(ReadWholeFile("ARPATH.m"),
            " x = [ 0.2500000000\r\n" +
                Closing(true, "Trace plot of acceptance rates of the M-H algorithm to sample paths",
                        "value of acceptance rate"));
}

// Bayesian estimation with random coefficients: n = 2 actors, k = 2
// coefficients, p = 2 parameters; one run in phase 2 and one in phase 3.
TEST_F(McmcOutputTest, TraceLinesOfBayesianRunsWithRandomCoefficients) {
  TraceFiles files;
  OpenTraceFiles(true, true, false, files, "proj");
  // The random-part report opens the covariance trace.
  files.CovRE.Assign("projCovRE.m");
  files.CovRE.RewriteAtomically();
  files.CovRE.Write(" x = [ ");

  TPVector theta;
  theta[1] = 0.5;
  theta[2] = -1.25;
  // Row 0 and column 0 are fillers; actor 1 has 0.1 and -0.2, actor 2 has 0.3 and 0.4, and the
  // trace writes them actor by actor.
  rrarray b = {{0, 0, 0}, {0, 0.1, -0.2}, {0, 0.3, 0.4}};
  TPMatrix Sigma;
  Sigma[1][1] = 2;
  Sigma[1][2] = Sigma[2][1] = 0.5;
  Sigma[2][2] = 1;
  // The six values go in order to ARRE.m, ADLL.m, ARPATH.m and ARCovRe.m, and the last two
  // together form one row of ARTheta.m. They differ between the runs so that the order of the
  // lines shows.
  const TraceAccumulators phase2{0.6, -12.5, 0.3, 1, 1, 0.4};
  const TraceAccumulators phase3{0.7, -11.25, 0.35, 2, 1, 0.45};
  // This phase 2 run adds to the acceptance rates and the log-likelihood, which get two lines
  // each. The parameters, coefficients and covariances get one line, from the phase 3 run below.
  WriteTraceLines(22, false, 2, files, phase2, true, b, 2, Sigma, 2, true, theta);
  WriteTraceLines(32, false, 2, files, phase3, true, b, 2, Sigma, 2, true, theta);
  // The sampling cycle adds the lag 1 autocorrelations of its samples.
  const rrarray samples = {{}, {0, 1, 2, 4, 3}, {0, 1, 1, 1, 1}};
  R_Ar autocovariances;
  // The row is written straight into the open trace, so it must come before FinishTraceFiles. It
  // ends in " ;", which Matlab reads as a row end like the plain line ends elsewhere.
  LagAutocorrelationRow(autocovariances, 2, 4, files.ATheta, 1, samples);
  FinishTraceFiles(files);

  const std::string thetaLine = Real(0.5, 10, 10) + Real(-1.25, 10, 10) + "\r\n";
  // The eigenvalues of Sigma are (3 -+ sqrt 2) / 2.
  const double smallestRoot = (3 - std::sqrt(2.0)) / 2;
  // Of the symmetric matrix only one triangle is traced: 2, 0.5, 1. These values have 8 decimals
  // where the other traces have 10.
  const std::string triangle = Real(2, 10, 8) + Real(0.5, 10, 8) + Real(1, 10, 8) + "\r\n";
  const auto one = [](double x) { return Real(x, 10, 10) + "\r\n"; };
  struct Expected {
    const char* name;
    std::string text;
  };
  // ARE.m and ACovRE.m receive no row in this test, so their closing bracket follows the opening
  // at once.
  const Expected expected[] = {
      {"projTheta.m",
       "x = [ " + thetaLine +
           Closing(false, "Trace plot of parameter estimates (rate and non-rate parameter)", "estimates")},
      {"projRE.m", " x = [" + Real(0.1, 14, 10) + Real(-0.2, 14, 10) + Real(0.3, 14, 10) + Real(0.4, 14, 10) +
                       "\r\n" +
                       Closing(false, "Trace plot of actor-dependent random effect(s)", "value of random effect(s)")},
      {"projCovRE.m",
       " x = [ " + triangle +
           Closing(true, "Trace plot of covariance matrix of random effects", "value of (co)variance(s)")},
      {"SLRCovRE.m", " x = [" + one(smallestRoot) +
                         Closing(false,
                                 "Trace plot of smallest latent root of covariance matrix of actor-dependent random "
                                 "effect(s)",
                                 "value of smallest latent root")},
      {"ARRE.m", " x = [" + one(0.6) + one(0.7) +
                     Closing(true, "Trace plot of acceptance rates of the M-H algorithm to sample random effects",
                             "value of acceptance rate")},
      {"ADLL.m", " x = [" + one(-12.5) + one(-11.25) +
                     Closing(true, "Trace plot of augmented-data log-likelihood (up to proportionality constant)",
                             "value of augmented-data log-likelihood", true)},
      {"ARCovRe.m",
       " x = [" + one(1) + one(2) +
           Closing(true, "Trace plot of acceptance rates of the M-H algorithm to sample covariance matrices",
                   "value of acceptance rate")},
      {"ARPATH.m", " x = [" + one(0.3) + one(0.35) +
                       Closing(true, "Trace plot of acceptance rates of the M-H algorithm to sample paths",
                               "value of acceptance rate")},
      {"ARTheta.m",
       " x = [" + Real(1, 10, 10) + Real(0.4, 10, 10) + "\r\n" + Real(1, 10, 10) + Real(0.45, 10, 10) + "\r\n" +
           Closing(false, "Trace plot of parameter acceptance rates (rate and non-rate parameter)",
                   "acceptance rates")},
      {"ATheta.m", " x = [ 0.150000 0.000000 ;\r\n" +
                       Closing(false,
                               "Trace plot of MCMC sample lag 1 autocorrelation: rate and non-rate parameter vector "
                               "(acceptance rate, see file)",
                               "value of MCMC sample lag 1 autocorrelations")},
      {"ARE.m", " x = [" + Closing(false,
                                    "Trace plot of MCMC sample lag 1 autocorrelation: random effects (acceptance "
                                    "rate, see file)",
                                    "value of MCMC sample lag 1 autocorrelation")},
      {"ACovRE.m", " x = [" + Closing(false,
                                       "Trace plot of MCMC sample lag 1 autocorrelation: covariance matrix of random "
                                       "effects (acceptance rate, see file)",
                                       "value of MCMC sample lag 1 autocorrelation")},
  };
  for (const Expected& e : expected) {
    const std::string text = ReadWholeFile(e.name);
    EXPECT_EQ(text, e.text) << e.name;
    EXPECT_EQ(MatlabProblem(text), "") << e.name;
  }
}

// Maximum likelihood with random coefficients: phase 2 writes the
// parameters and Sigma; phase 3 the parameters and the coefficients but not
// Sigma, and no smallest root.
TEST_F(McmcOutputTest, TraceLinesOfMaximumLikelihoodByPhase) {
  TraceFiles files;
  OpenTraceFiles(true, false, true, files, "proj");
  files.CovRE.Assign("projCovRE.m");
  files.CovRE.RewriteAtomically();
  files.CovRE.Write(" x = [ ");
  TPVector theta;
  theta[1] = 2;
  rrarray b = {{0, 0}, {0, 1.5}};
  TPMatrix Sigma;
  Sigma[1][1] = 0.25;
  // The first digit of the code is the phase. Run 12 leaves only acceptance figures, 22 adds the
  // parameters and Sigma, and 32 and 33 the parameters and the coefficients: three parameter
  // lines, one of Sigma and two of coefficients.
  for (int phase : {12, 22, 32, 33}) WriteTraceLines(phase, true, 1, files, TraceAccumulators{}, false, b, 1, Sigma, 1, true, theta);
  FinishTraceFiles(files);
  const std::vector<std::string> theta_lines = Lines(ReadWholeFile("projTheta.m"));
  EXPECT_EQ(theta_lines[0], "x = [ " + Real(2, 10, 10));
  EXPECT_EQ(theta_lines[1], Real(2, 10, 10));
  EXPECT_EQ(theta_lines[2], Real(2, 10, 10));
  EXPECT_EQ(theta_lines[3], "]");
  EXPECT_EQ(Lines(ReadWholeFile("projCovRE.m"))[0], " x = [ " + Real(0.25, 10, 8));
  // The bracket directly after the first line shows that neither phase 3 run added a covariance
  // line.
  EXPECT_EQ(Lines(ReadWholeFile("projCovRE.m"))[1], "]");
  const std::vector<std::string> re_lines = Lines(ReadWholeFile("projRE.m"));
  EXPECT_EQ(re_lines[0], " x = [" + Real(1.5, 14, 10));
  EXPECT_EQ(re_lines[1], Real(1.5, 14, 10));
  EXPECT_EQ(re_lines[2], "]");
  // The file is opened for runs with random effects but gets no values under maximum likelihood,
  // so its matrix is empty and closes on the opening line.
  EXPECT_EQ(Lines(ReadWholeFile("SLRCovRE.m"))[0], " x = []");
  EXPECT_EQ(Lines(ReadWholeFile("ARRE.m")).size(), 4u + 1 + 1 + 3);  // 4 runs, "]", plot, 3 labels
}

// A run with n x k = 70 coefficients: 64 values on a line, the rest on the
// next; the broken line continues the row for Matlab.
TEST_F(McmcOutputTest, LongCoefficientLinesBreakAfter64Values) {
  TraceFiles files;
  OpenTraceFiles(true, false, true, files, "proj");
  rrarray b(36, R_Ar(3, 0.0));
  for (int i = 1; i <= 35; ++i) {
    // Each value names its own place, such as 33.1 for actor 33 and coefficient 1, so a swapped or
    // lost value shows in the text.
    for (int j = 1; j <= 2; ++j) b[i][j] = i + j / 10.0;
  }
  WriteTraceLines(32, true, 1, files, TraceAccumulators{}, false, b, 35, TPMatrix{}, 2, true, TPVector{});
  FinishTraceFiles(files);
  const std::vector<std::string> lines = Lines(ReadWholeFile("projRE.m"));
  std::string first = " x = [", second;
  // Turns a running number into actor and coefficient: v = 0 is b[1][1], v = 1 is b[1][2] and v =
  // 64, the first on the second line, is b[33][1].
  for (int v = 0; v < 70; ++v) (v < 64 ? first : second) += Real(b[v / 2 + 1][v % 2 + 1], 14, 10);
  EXPECT_EQ(lines[0], first + " ...");
  EXPECT_EQ(lines[1], second);
  EXPECT_EQ(lines[2], "]");
  // The reader joins the two lines through the dots; without them it would see a row of 6 values
  // after one of 64 and report it.
  EXPECT_EQ(MatlabProblem(ReadWholeFile("projRE.m")), "");
}

// A parameter trace of L lines whose t-th line holds t and -t.
void WriteParameterTrace(int lines) {
  TraceFiles files;
  // The Bayesian method without random effects: the parameter trace is then among the files
  // opened, and no coefficient table is needed.
  OpenTraceFiles(false, true, false, files, "proj");
  TPVector theta;
  for (int t = 1; t <= lines; ++t) {
    theta[1] = t;
    theta[2] = -t;
    WriteTraceLines(32, false, 2, files, TraceAccumulators{}, true, {}, 0, TPMatrix{}, 0, false, theta);
  }
  FinishTraceFiles(files);
}

TEST_F(McmcOutputTest, ThinningKeepsEveryStepthLineAndGnuplotGetsThemAll) {
  struct Case {
    int lines, step;
  };
  // The step is trunc(lines / 1000) from 1001 lines on.
  const Case cases[] = {{7, 1}, {1000, 1}, {1001, 1}, {2500, 2}, {3000, 3}};
  for (const Case& c : cases) {
    WriteParameterTrace(c.lines);
    // Replaces the finished trace by its thinned form under the same name, so each case has to
    // write a new trace first.
    WriteTracePlots(true, c.lines, 0, "proj");
    std::string matlab = " x = [";
    std::string data;
    for (int t = 1; t <= c.lines; ++t) {
      const std::string values = Real(t, 10, 10) + Real(-t, 10, 10) + "\r\n";
      // Each data line begins with a constant 1, which puts the first traced value in column 2,
      // the one that the script plots.
      data += " 1 " + values;
      // The multiples of the step are kept, so with step 2 the first line left is t = 2, not t =
      // 1.
      if (t % c.step == 0) matlab += values;
    }
    // The thinned file ends with the bracket: the title, the labels and any plot command of the
    // trace are gone.
    matlab += "]\r\n";
    const std::string thinned = ReadWholeFile("projTheta.m");
    EXPECT_EQ(thinned, matlab) << c.lines;
    EXPECT_EQ(ReadWholeFile("projTheta.g"), data) << c.lines;
    EXPECT_EQ(MatlabProblem(thinned), "") << c.lines;
    EXPECT_EQ(Lines(thinned).size(), static_cast<std::size_t>(c.lines / c.step + 1)) << c.lines;
  }
}

// A run that ended early has fewer lines than its iteration count: what
// there is gets thinned.
TEST_F(McmcOutputTest, ThinningTakesAShorterTraceAsItIs) {
  WriteParameterTrace(3);
  WriteTracePlots(true, 2500, 0, "proj");
  EXPECT_EQ(Lines(ReadWholeFile("projTheta.g")).size(), 3u);
  EXPECT_EQ(ReadWholeFile("projTheta.m"), " x = [" + Real(2, 10, 10) + Real(-2, 10, 10) + "\r\n]\r\n");
}

TEST_F(McmcOutputTest, ThinningAMissingTraceFails) {
  // No trace was written in this test, so there is no projTheta.m to read; the failure must reach
  // the caller as an exception.
  EXPECT_THROW(ThinTraceFile("proj", "Theta", 10, "'t'", "'x'", "'y'"), platform::IoError);
}

TEST_F(McmcOutputTest, GnuplotScriptLines) {
  // The base name yields both the script's own name and that of its data file. Title and labels
  // are passed with their quotes and copied as they are, the title into a line that gnuplot skips
  // as a comment.
  WriteGnuplotScript("projTheta", "'A title'", "'estimates'", "'iteration number'");
  EXPECT_EQ(ReadWholeFile("projTheta.gnu"),
            "#set terminal latex\r\n"
            "#set output projTheta.fig\r\n"
            "set nokey\r\n"
            "set nogrid\r\n"
            "set noautoscale\r\n"
            "#no zeroaxis\r\n"
            "#set xrange [xmin: xmax]\r\n"
            "#set yrange [0: ymax]\r\n"
            "#set title 'A title'\r\n"
            "set xlabel 'iteration number'\r\n"
            "set ylabel 'estimates'\r\n"
            "#set xtics autofreq\r\n"
            "#set ytics autofreq\r\n"
            "#set format x \"%.1f\"\r\n"
            "#set format y \"%.1f\"\r\n"
            "plot 'projTheta.g' using 2 with lines\r\n");
}

// Random coefficients with the Bayesian method: three traces thinned, the
// coefficient rows whole whatever their line breaks, with " ;" in the .m.
TEST_F(McmcOutputTest, TracePlotsOfRandomCoefficientsAndTheirCovariance) {
  // The product n * k = 70 is more than the 64 values of one line, so the coefficient trace has
  // broken rows while the parameter and covariance traces do not.
  const int n = 35, k = 2, lines = 4;
  {
    TraceFiles files;
    OpenTraceFiles(true, true, false, files, "proj");
    files.CovRE.Assign("projCovRE.m");
    files.CovRE.RewriteAtomically();
    files.CovRE.Write(" x = [ ");
    rrarray b(n + 1, R_Ar(k + 1, 0.0));
    TPMatrix Sigma;
    TPVector theta;
    for (int t = 1; t <= lines; ++t) {
      for (int i = 1; i <= n; ++i) {
        // Run, actor and coefficient can all be read from the value: 203.1 is run 2, actor 3,
        // coefficient 1.
        for (int j = 1; j <= k; ++j) b[i][j] = t * 100 + i + j / 10.0;
      }
      Sigma[1][1] = t;
      Sigma[2][1] = Sigma[1][2] = 0.1 * t;
      Sigma[2][2] = 2 * t;
      theta[1] = t;
      WriteTraceLines(32, false, 1, files, TraceAccumulators{}, true, b, n, Sigma, k, true, theta);
    }
    FinishTraceFiles(files);
  }
  // The third argument is the number of coefficients in a row. It is needed to put a broken row
  // together again, and is 0 in the tests without random effects.
  WriteTracePlots(true, lines, n * k, "proj");
  for (const char* name : {"projTheta", "projRE", "projCovRE"}) {
    ASSERT_TRUE(std::filesystem::exists(std::string(name) + ".gnu")) << name;
    EXPECT_EQ(Lines(ReadWholeFile(std::string(name) + ".g")).size(), static_cast<std::size_t>(lines)) << name;
  }
  // Matlab: each row broken after 64 values and continued; gnuplot: each
  // row on one data line.
  const std::string reText = ReadWholeFile("projRE.m");
  const std::vector<std::string> re = Lines(reText);
  // Two text lines for each run and one for the closing bracket; with 4 runs the step is 1 and
  // nothing is left out.
  ASSERT_EQ(re.size(), 2u * lines + 1);
  for (int t = 1; t <= lines; ++t) {
    std::string first, second;
    for (int v = 0; v < n * k; ++v) (v < 64 ? first : second) += Real(t * 100 + v / 2 + 1 + (v % 2 + 1) / 10.0, 14, 10);
    EXPECT_EQ(re[2 * (t - 1)], (t == 1 ? " x = [" : "") + first + " ...") << t;
    EXPECT_EQ(re[2 * (t - 1) + 1], second + " ;") << t;
    // The data file has neither the dots nor the semicolon: both parts of the row stand on one
    // line after the leading 1.
    EXPECT_EQ(Lines(ReadWholeFile("projRE.g"))[t - 1], " 1 " + first + second) << t;
  }
  EXPECT_EQ(re.back(), "]");
  EXPECT_EQ(MatlabProblem(reText), "");
  EXPECT_EQ(MatlabProblem(ReadWholeFile("projCovRE.m")), "");
  // The second line belongs to run 2: 2, 0.1 * 2 = 0.2 and 2 * 2 = 4. Thinning writes them with 10
  // decimals although the trace held 8.
  EXPECT_EQ(Lines(ReadWholeFile("projCovRE.m"))[1], Real(2, 10, 10) + Real(0.2, 10, 10) + Real(4, 10, 10));
  // The script's label reads "(co)variance", not "(co)variance(s)" as in the trace file, so the
  // two texts must not be taken for one.
  EXPECT_NE(ReadWholeFile("projCovRE.gnu").find("set ylabel 'value of (co)variance'\r\n"), std::string::npos);
  EXPECT_NE(ReadWholeFile("projRE.gnu").find("#set title 'Trace plot of actor-dependent random effect(s)'\r\n"),
            std::string::npos);
}

// 2500 runs of 65 coefficients (one past a line): every second row stays in
// the .m file, each one Matlab row of 65 values over two lines; the .g file
// has every row on one line.
TEST_F(McmcOutputTest, ThinningOfLongCoefficientRows) {
  const int n = 65, lines = 2500;
  {
    TraceFiles files;
    OpenTraceFiles(true, false, true, files, "proj");
    rrarray b(n + 1, R_Ar(2, 0.0));
    for (int t = 1; t <= lines; ++t) {
      // The run is the whole part and the actor the hundredths, so 2.65 is the last value of run 2
      // and each row can be recognised.
      for (int i = 1; i <= n; ++i) b[i][1] = t + i / 100.0;
      WriteTraceLines(32, true, 1, files, TraceAccumulators{}, false, b, n, TPMatrix{}, 1, true, TPVector{});
    }
    FinishTraceFiles(files);
  }
  // Called directly with the row width, as only the coefficient trace matters here;
  // WriteTracePlots would also go on to other traces.
  ThinWideTraceFile("proj", "RE", lines, n, "'t'", "'x'", "'y'");
  // Builds values first to last of run t without any line break or ending, so the same helper
  // serves both parts of a .m row and the whole .g row.
  const auto row = [&](int t, int first, int last) {
    std::string text;
    for (int i = first; i <= last; ++i) text += Real(t + i / 100.0, 14, 10);
    return text;
  };
  const std::string matlab = ReadWholeFile("projRE.m");
  EXPECT_EQ(MatlabProblem(matlab), "");
  const std::vector<std::string> m = Lines(matlab);
  // 2500 / 2 = 1250 rows are kept, each on two lines, and the bracket is one more: 2501 lines.
  ASSERT_EQ(m.size(), 2u * (lines / 2) + 1);
  for (int r = 1; r <= lines / 2; ++r) {
    const int t = 2 * r;
    EXPECT_EQ(m[2 * (r - 1)], (r == 1 ? " x = [" : "") + row(t, 1, 64) + " ...") << t;
    // The 65th value stands alone on the second line, and the semicolon that ends the row comes
    // only there.
    EXPECT_EQ(m[2 * (r - 1) + 1], row(t, 65, 65) + " ;") << t;
  }
  EXPECT_EQ(m.back(), "]");
  const std::vector<std::string> g = Lines(ReadWholeFile("projRE.g"));
  ASSERT_EQ(g.size(), static_cast<std::size_t>(lines));
  // A few rows stand for the rest. Runs 1 and 1777 are odd and so missing from the .m file, which
  // shows that the data file is not thinned.
  for (int t : {1, 2, 1777, lines}) EXPECT_EQ(g[t - 1], " 1 " + row(t, 1, n)) << t;
}

TEST_F(McmcOutputTest, GnuplotDrawsTheThinnedTrace) {
  // The one test that needs an outside program; where the shell does not find it, the test counts
  // as skipped and not as failed.
  if (std::system("command -v gnuplot > /dev/null 2>&1") != 0) GTEST_SKIP() << "gnuplot is not installed";
  WriteParameterTrace(1500);
  WriteTracePlots(true, 1500, 0, "proj");
  // The picture format and its file are set by -e before the script runs. They stay in force
  // because the script's own terminal and output lines are comments.
  const int status =
      std::system("gnuplot -e \"set terminal png size 320,240; set output 'plot.png'\" projTheta.gnu 2> gnuplot.err");
  EXPECT_EQ(status, 0) << ReadWholeFile("gnuplot.err");
  // gnuplot can warn and still return 0, so its error output must be empty as well.
  EXPECT_EQ(ReadWholeFile("gnuplot.err"), "");
  const std::string png = ReadWholeFile("plot.png");
  ASSERT_GT(png.size(), 8u);
  // A PNG file begins with a fixed eight-byte signature; it shows that a picture was really
  // written, not what it looks like.
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

TEST_F(McmcOutputTest, EmpiricalBayesReportAndRehat) {
  // Actor 1: probabilities 1 (odds infinite, yes) and 0.5 (odds 1, no);
  // actor 2: 0.25 (odds 1/3, no) and 0.75 (odds 3, yes).
  const rrarray estimates = {{}, {0, 1.5, -0.25}, {0, -0.5, 0.75}};
  const rrarray estimateErrors = {{}, {0, 0.01, 0.02}, {0, 0.03, 0.04}};
  const rrarray probabilities = {{}, {0, 1.0, 0.5}, {0, 0.25, 0.75}};
  const rrarray probabilityErrors = {{}, {0, 0.0, 0.05}, {0, 0.06, 0.07}};
  TextFile out("report.out");
  out.Rewrite();
  // Each table of errors comes before the table it belongs to, and the probabilities before the
  // estimates. All four have the same type, so the compiler would not notice an exchange.
  EmpiricalBayesReport(true, out, 2, probabilityErrors, probabilities, estimateErrors, estimates, 2);
  out.Close();
  EXPECT_EQ(ReadWholeFile("report.out"),
            "@3\r\n"
            "(Empirical) Bayes (EB) estimates of actor-dependent random effects\r\n"
            "------------------------------------------------------------------\r\n"
            "\r\n"
            "In turn: actor ID, EB, posterior probability <positive>, posterior odds <positive>, prediction "
            "<positive>.\r\n"
            "Monte Carlo s.e. within parentheses.\r\n"
            "\r\n"
            "      1    1.500000  (0.010000)  1.000000  (0.000000)      infinite     yes  "
            "   -0.250000  (0.020000)  0.500000  (0.050000)      1.000000      no  \r\n"
            "\r\n"
            "      2   -0.500000  (0.030000)  0.250000  (0.060000)      0.333333      no  "
            "    0.750000  (0.040000)  0.750000  (0.070000)      3.000000     yes  \r\n"
            "\r\n"
            "\r\n"
            "Column average(s):\r\n"
            "\r\n"
            "  0.500000  0.250000\r\n"
            "\r\n");
  // The report also leaves the bare estimates in a Matlab file: one row per actor and 10 decimals,
  // where the report shows 6. The column averages, (1.5 - 0.5) / 2 = 0.5 and (-0.25 + 0.75) / 2 =
  // 0.25, stay in the report.
  const std::string rehat = ReadWholeFile("rehat.m");
  EXPECT_EQ(rehat, " x = [ 1.5000000000 -0.2500000000\r\n -0.5000000000 0.7500000000\r\n]\r\n");
  EXPECT_EQ(MatlabProblem(rehat), "");
}

// Odds of 1000 and far beyond keep a blank before them, so that every
// actor's line splits into the same columns, and the odds read back are the
// probability's.
TEST_F(McmcOutputTest, EmpiricalBayesOddsStayInTheirColumn) {
  // The probability 0.5 comes first because its line sets the width for the others. The odds then
  // grow from 999 to about 1e14, and 1.0 has none that are finite.
  const std::vector<double> cases = {0.5, 0.999, 0.9999, 0.99999, 1 - 1e-7, 1 - 1e-10, 1 - 1e-14, 1.0};
  const int n = static_cast<int>(cases.size());
  rrarray estimates(n + 1, R_Ar(2, 0.0));
  rrarray errors(n + 1, R_Ar(2, 0.001));
  rrarray probabilities(n + 1, R_Ar(2, 0.0));
  for (int i = 1; i <= n; ++i) {
    estimates[i][1] = -1.5;
    probabilities[i][1] = cases[static_cast<std::size_t>(i - 1)];
  }
  TextFile out("report.out");
  out.Rewrite();
  EmpiricalBayesReport(true, out, n, errors, probabilities, errors, estimates, 1);
  out.Close();
  const std::string report = ReadWholeFile("report.out");
  std::size_t line = 0;
  std::size_t width = 0;
  for (int i = 1; i <= n; ++i) {
    const double p = cases[static_cast<std::size_t>(i - 1)];
    SCOPED_TRACE("probability " + std::to_string(p));
    // The beginning of an actor's line: the number right-aligned after six blanks. This form fits
    // numbers of one digit, which the eight cases keep to.
    const std::string head = " " + std::string(5, ' ') + std::to_string(i) + "  ";
    line = report.find(head, line);
    ASSERT_NE(line, std::string::npos) << report;
    const std::string text = report.substr(line, report.find('\r', line) - line);
    std::istringstream words(text);
    std::vector<std::string> columns;
    for (std::string word; words >> word;) columns.push_back(word);
    // actor, EB, (s.e.), probability, (s.e.), odds, prediction
    ASSERT_EQ(columns.size(), 7u) << text;
    if (p >= 1) {
      EXPECT_EQ(columns[5], "infinite");
    } else {
      // Compared as a ratio, since the odds span some fourteen powers of ten and an absolute
      // tolerance would suit only a few of them. The expected odds use the same rounded p as the
      // report.
      EXPECT_NEAR(std::stod(columns[5]) / (p / (1 - p)), 1.0, 1e-5) << text;
    }
    // Every line of the table is as long as that of odds 1.
    if (i == 1) width = text.size();
    EXPECT_EQ(text.size(), width) << text;
    // Moves past the start of this line so that the next search cannot find it again.
    ++line;
  }
}

// Without random coefficients the tables are empty, so the routine has to return before it reads
// any of them, and before it writes the heading or creates rehat.m.
TEST_F(McmcOutputTest, EmpiricalBayesReportOnlyWithRandomCoefficients) {
  TextFile out("report.out");
  out.Rewrite();
  EmpiricalBayesReport(false, out, 0, {}, {}, {}, {}, 0);
  out.Close();
  EXPECT_EQ(ReadWholeFile("report.out"), "");
  EXPECT_FALSE(std::filesystem::exists("rehat.m"));
}

TEST_F(McmcOutputTest, MatlabFilesNoteNamesTheFilesOfTheRun) {
  // The note is put together from these pieces, and a case lists the ones it expects; the last
  // line is written even when no method is chosen.
  const std::string head = "\r\nP L E A S E   N O T E: Tavro generated Matlab source files\r\n\r\n";
  const std::string more =
      "...as well as numerous files containing acceptance rates, autocorrelations (and so on) corresponding to "
      "subchains\r\n";
  const std::string estimates = "projTheta.m   trace plot: estimates of fixed effects (parameter coordinates)\r\n";
  const std::string adll =
      "ADLL.m   trace plot: Augmented-Data Log-Likelihood (cannot be used in Likelihood Ratio test)\r\n";
  const std::string random = "projRE.m   trace plot: actor-dependent random effects\r\n"
                             "projCovRE.m   trace plot: covariance matrix of actor-dependent random effects\r\n";
  const std::string root =
      "SLRCovRE.m   trace plot: smallest latent root of covariance matrix of actor-dependent random effects\r\n";
  const std::string stored = "\r\nall stored in the current directory.\r\n\r\n";
  const std::string end = "End of file...\r\n";
  // The flags stand in the order that MatlabFilesNote takes them, maximum likelihood first, which
  // is not the order of OpenTraceFiles.
  struct Case {
    bool maxlike, randomEffects, bayesian;
    std::string expected;
  };
  // The parameter trace and the sentence on the directory are expected only under maximum
  // likelihood, and the smallest root only for the Bayesian method with random effects. The
  // log-likelihood file is named when maximum likelihood meets random effects, ahead of the
  // parameter trace.
  const Case cases[] = {
      {false, false, false, end},
      {true, false, false, head + estimates + more + stored + end},
      {true, true, false, head + adll + estimates + random + more + stored + end},
      {false, true, true, head + random + root + more + end},
      {false, false, true, head + more + end},
  };
  for (const Case& c : cases) {
    TextFile log("note.log");
    log.Rewrite();
    MatlabFilesNote(c.maxlike, log, c.randomEffects, c.bayesian, "proj");
    log.Close();
    EXPECT_EQ(ReadWholeFile("note.log"), c.expected) << c.maxlike << c.randomEffects << c.bayesian;
  }
}

}  // namespace
}  // namespace malvexa
