#include "programs/estimation/bayes/priors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/test_support/temp_dir.h"
#include "platform/test_support/text_lines.h"

namespace malvexa {
namespace {

using testing::ReadWholeFile;
using testing::SplitLines;
using testing::TempDir;
using testing::WriteWholeFile;
using Lines = std::vector<std::string>;

// The prior of the random effects is on the inverse of their covariance
// matrix: the report says which way its numbers work.
const std::string kSigmaPriorNote = "(The prior mean of that inverse is df times this scale matrix:";
const std::string kSigmaPriorNote2 = " larger values in PriorSigma.in mean smaller prior variances of the random effects.)";
using Mat = std::vector<std::vector<double>>;

// printf formats, apart from the program's own number formatting.
std::string Format(const char* format, double x) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, x);
  return buffer;
}

// A report file in a fresh current directory; Lines() closes it and gives
// its lines.
class PriorsTest : public ::testing::Test {
 protected:
  PriorsTest() { report.Rewrite(); }
  Lines ReportLines() {
    report.Close();
    return SplitLines(ReadWholeFile("report.out"));
  }

  TempDir dir;
  TextFile report{"report.out"};
};

// The lines a prior matrix is echoed with: row i holds its i values.
Lines EchoedTriangle(const Mat& A) {
  Lines lines;
  for (std::size_t i = 0; i < A.size(); ++i) {
    std::string line;
    for (std::size_t j = 0; j <= i; ++j) line += Format(" %14.10f", A[i][j]);
    lines.push_back(line);
  }
  return lines;
}

// The largest deviation of A times inverse from the identity over n x n.
double DeviationFromIdentity(const Mat& A, const TPMatrix& inverse) {
  const std::size_t n = A.size();
  double worst = 0;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      double product = 0;
      for (std::size_t k = 0; k < n; ++k) product += A[i][k] * inverse[k + 1][j + 1];
      worst = std::max(worst, std::fabs(product - (i == j ? 1.0 : 0.0)));
    }
  }
  return worst;
}

// Every entry of the 60 x 60 matrix outside the leading n x n block is 0.
bool ZeroBeyond(int n, const TPMatrix& A) {
  for (int i = 0; i <= pmax; ++i) {
    for (int j = 0; j <= pmax; ++j) {
      if ((i < 1 || j < 1 || i > n || j > n) && A[i][j] != 0) return false;
    }
  }
  return true;
}

const Lines kThetaPriorHead = {"@2",
                               "Bayesian model: prior specification",
                               "-----------------------------------",
                               "",
                               "Parameters of the Gamma prior p.d.f. of the rate parameter:",
                               "",
                               "gamma1 = 1.0000000000 and gamma2 = 0.0000000001",
                               "",
                               "Covariance matrix of the multivariate Gaussian prior p.d.f. of the parameter vector "
                               "(centered at origin):"};

TEST_F(PriorsTest, AbsentFilesGiveTheDefaultPriorsWithTheirReport) {
  struct Case {
    bool sigma;  // SigmaPrior, else ThetaPrior
    int order;
  };
  for (const Case c : {Case{false, 1}, Case{false, 3}, Case{false, 60}, Case{true, 1}, Case{true, 2}}) {
    SCOPED_TRACE((c.sigma ? "sigma " : "theta ") + std::to_string(c.order));
    TempDir inner;
    TextFile file("prior.out");
    file.Rewrite();
    TPMatrix inverse;
    inverse[1][2] = 5;  // left over from an earlier use
    bool error = true;
    std::string message = "old";
    Lines expected;
    if (c.sigma) {
      int df = -1;
      SigmaPrior(df, c.order, inverse, file, error, message);
      EXPECT_EQ(df, c.order);
      expected = {"Scale matrix of the Wishart prior p.d.f. of the inverse of the covariance matrix of the "
                  "actor-dependent random effects (df = " +
                  std::to_string(c.order) + "):"};
    } else {
      double gamma1 = 0, gamma2 = 0;
      ThetaPrior(gamma1, gamma2, c.order, file, inverse, error, message);
      EXPECT_EQ(gamma1, 1.0);
      EXPECT_EQ(gamma2, 1e-10);
      expected = kThetaPriorHead;
    }
    file.Close();
    EXPECT_FALSE(error);
    EXPECT_EQ(message, "");
    // The normal prior's vague variance is wider than its 14 columns; the
    // Wishart prior's scale is the identity.
    for (int i = 1; i <= c.order; ++i) {
      std::string line;
      for (int j = 1; j < i; ++j) line += "   0.0000000000";
      expected.push_back(line + (c.sigma ? "   1.0000000000" : " 10000000000.0000000000"));
    }
    if (c.sigma) {
      expected.push_back(kSigmaPriorNote);
      expected.push_back(kSigmaPriorNote2);
      expected.push_back("");
    }
    EXPECT_EQ(SplitLines(ReadWholeFile("prior.out")), expected);
    for (int i = 1; i <= c.order; ++i) {
      for (int j = 1; j <= c.order; ++j) {
        if (i == j) {
          EXPECT_NEAR(inverse[i][j], c.sigma ? 1.0 : 1e-10, c.sigma ? 1e-14 : 1e-24) << i;
        } else {
          EXPECT_EQ(inverse[i][j], 0.0) << i << " " << j;
        }
      }
    }
    EXPECT_TRUE(ZeroBeyond(c.order, inverse));
  }
}

TEST_F(PriorsTest, LowerTriangleGivesTheSymmetricMatrixAndItsInverse) {
  // Values after a row's own ones and lines beyond the order are not read.
  const Mat A = {{2.0, 0.5, -0.25}, {0.5, 3.0, 0.75}, {-0.25, 0.75, 4.5}};
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"line feeds", "2.0 [variance of the first]\n0.5 3\n-0.25\t0.75 4.5 7 8\n9 9 9 9\n"},
      {"CR LF, blanks before, no last line end", "  2\r\n 0.5   3.0  \r\n-0.25 0.75 4.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir inner;
    WriteWholeFile("PriorTheta.in", c.text);
    TextFile file("prior.out");
    file.Rewrite();
    TPMatrix precision;
    double gamma1 = 0, gamma2 = 0;
    bool error = true;
    std::string message;
    ThetaPrior(gamma1, gamma2, 3, file, precision, error, message);
    file.Close();
    EXPECT_FALSE(error) << message;
    Lines expected = kThetaPriorHead;
    for (const std::string& line : EchoedTriangle(A)) expected.push_back(line);
    EXPECT_EQ(SplitLines(ReadWholeFile("prior.out")), expected);
    EXPECT_LT(DeviationFromIdentity(A, precision), 1e-13);
    for (int i = 1; i <= 3; ++i) {
      for (int j = 1; j <= 3; ++j) EXPECT_DOUBLE_EQ(precision[i][j], precision[j][i]);
    }
    EXPECT_TRUE(ZeroBeyond(3, precision));
  }
}

TEST_F(PriorsTest, WishartScaleOfTwoLinesAndItsClosedFormInverse) {
  // "a" and "b c": the matrix [[a, b], [b, c]], inverse [[c, -b], [-b, a]] / (ac - b^2).
  WriteWholeFile("PriorSigma.in", "4\n1 9\n");
  TPMatrix inverseScale;
  int df = 0;
  bool error = true;
  std::string message;
  SigmaPrior(df, 2, inverseScale, report, error, message);
  EXPECT_FALSE(error) << message;
  EXPECT_EQ(df, 2);
  const double det = 4.0 * 9.0 - 1.0;
  EXPECT_NEAR(inverseScale[1][1], 9.0 / det, 1e-15);
  EXPECT_NEAR(inverseScale[2][2], 4.0 / det, 1e-15);
  EXPECT_NEAR(inverseScale[1][2], -1.0 / det, 1e-15);
  EXPECT_NEAR(inverseScale[2][1], -1.0 / det, 1e-15);
  const Lines lines = ReportLines();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "Scale matrix of the Wishart prior p.d.f. of the inverse of the covariance matrix of the "
                      "actor-dependent random effects (df = 2):");
  EXPECT_EQ(lines[1], "   4.0000000000");
  EXPECT_EQ(lines[2], "   1.0000000000   9.0000000000");
  EXPECT_EQ(lines[3], kSigmaPriorNote);
  EXPECT_EQ(lines[4], kSigmaPriorNote2);
}

// The message names line `line` as a whole number ("line 2", not "line 23").
bool NamesLine(const std::string& message, int line) {
  const std::string wanted = "line " + std::to_string(line);
  for (std::size_t at = message.find(wanted); at != std::string::npos; at = message.find(wanted, at + 1)) {
    const std::size_t after = at + wanted.size();
    if (after == message.size() || !std::isdigit(static_cast<unsigned char>(message[after]))) return true;
  }
  return false;
}

TEST_F(PriorsTest, MalformedFileStopsWithFileAndLine) {
  struct Case {
    const char* name;
    std::string text;
    int order;
    int line;          // the line the message names
    std::string what;  // a part of the message
  };
  const Case cases[] = {
      {"second row short", "2\n1\n", 2, 2, "holds 1 of the 2 values of row 2"},
      {"empty line", "2\n\n3 4\n", 2, 2, "holds 0 of the 2 values of row 2"},
      {"short row not completed from the next line", "2\n1 5\n7 8\n9\n", 3, 3, "holds 2 of the 3 values"},
      {"a word", "2\n1 x\n", 2, 2, "\"x\""},
      {"a number with letters", "2\n1 3abc\n", 2, 2, "\"3abc\""},
      {"a comma for the decimal point", "2,5\n", 1, 1, "\"2,5\""},
      {"too few lines", "2\n1 5\n", 3, 3, "line 3 is missing"},
      {"too few lines, no last line end", "2\n1 5", 3, 3, "line 3 is missing"},
      {"empty file", "", 1, 1, "line 1 is missing"},
      {"negative variance", "-1\n", 1, 1, "not positive definite"},
      {"zero variance", "0\n", 1, 1, "not positive definite"},
      {"correlation above 1", "1\n2 1\n", 2, 2, "not positive definite"},
      {"singular pair", "1\n1 1\n", 2, 2, "not positive definite"},
      {"singular from row 2 of 3", "1\n1 1\n1 1 1\n", 3, 2, "not positive definite"},
      {"zero last row of 3", "1\n0 1\n0 0 0\n", 3, 3, "not positive definite"},
      {"indefinite at row 4 of 4", "4\n1 4\n1 1 4\n3 3 3 1\n", 4, 4, "not positive definite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir inner;
    WriteWholeFile("PriorTheta.in", c.text);
    TextFile file("prior.out");
    file.Rewrite();
    TPMatrix inverse;
    inverse[1][1] = 7;
    bool error = false;
    std::string message;
    ReadPriorMatrix("PriorTheta.in", c.order, kVaguePriorVariance, "Title:", file, inverse, error, message);
    file.Close();
    EXPECT_TRUE(error);
    EXPECT_EQ(message.rfind("Problems reading file PriorTheta.in", 0), 0u) << message;
    EXPECT_TRUE(NamesLine(message, c.line)) << message;
    EXPECT_NE(message.find(c.what), std::string::npos) << message;
    // The report shows why the prior stopped; nothing of the matrix is
    // handed on.
    const std::string written = ReadWholeFile("prior.out");
    EXPECT_NE(written.find(message), std::string::npos);
    EXPECT_TRUE(ZeroBeyond(0, inverse));
  }
}

TEST_F(PriorsTest, MalformedScaleFileIsNamedBySigmaPrior) {
  WriteWholeFile("PriorSigma.in", "1\n0.5\n");
  TPMatrix inverseScale;
  int df = 0;
  bool error = false;
  std::string message;
  SigmaPrior(df, 2, inverseScale, report, error, message);
  EXPECT_TRUE(error);
  EXPECT_EQ(message, "Problems reading file PriorSigma.in: line 2 holds 1 of the 2 values of row 2.");
}

// --- Posterior report -------------------------------------------------------

// A sample of parameter vectors and the sums a sampler keeps of it.
struct Sample {
  std::vector<std::vector<double>> draws;
  int q = 0;
  TPVector m1;  // mean
  TPMatrix m2;  // mean of the outer products
  TPMatrix se;  // Monte Carlo standard errors of m2 (any values)

  explicit Sample(std::vector<std::vector<double>> d) : draws(std::move(d)), q(static_cast<int>(draws[0].size())) {
    const double s = static_cast<double>(draws.size());
    for (const auto& x : draws) {
      for (int i = 1; i <= q; ++i) {
        m1[i] += x[i - 1] / s;
        for (int j = 1; j <= q; ++j) m2[i][j] += x[i - 1] * x[j - 1] / s;
      }
    }
    for (int i = 1; i <= q; ++i) {
      for (int j = 1; j <= q; ++j) se[i][j] = 0.001 * (i + 2 * j) + 0.0002 * i * j;
    }
  }

  // Centred by the mean first: not the way the report forms it.
  Mat Covariance() const {
    std::vector<double> mean(q, 0.0);
    for (const auto& x : draws)
      for (int i = 0; i < q; ++i) mean[i] += x[i];
    for (double& m : mean) m /= static_cast<double>(draws.size());
    Mat c(q, std::vector<double>(q, 0.0));
    for (const auto& x : draws)
      for (int i = 0; i < q; ++i)
        for (int j = 0; j < q; ++j) c[i][j] += (x[i] - mean[i]) * (x[j] - mean[j]);
    for (auto& row : c)
      for (double& v : row) v /= static_cast<double>(draws.size());
    return c;
  }
};

// The eigenvalues of a symmetric 3 x 3 matrix by the trigonometric closed
// form, ascending.
std::array<double, 3> SymmetricEigenvalues3(const Mat& a) {
  const double p1 = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
  const double mean = (a[0][0] + a[1][1] + a[2][2]) / 3;
  const double p2 = (a[0][0] - mean) * (a[0][0] - mean) + (a[1][1] - mean) * (a[1][1] - mean) +
                    (a[2][2] - mean) * (a[2][2] - mean) + 2 * p1;
  const double p = std::sqrt(p2 / 6);
  Mat b = a;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) b[i][j] = (a[i][j] - (i == j ? mean : 0)) / p;
  }
  const double det = b[0][0] * (b[1][1] * b[2][2] - b[1][2] * b[2][1]) -
                     b[0][1] * (b[1][0] * b[2][2] - b[1][2] * b[2][0]) +
                     b[0][2] * (b[1][0] * b[2][1] - b[1][1] * b[2][0]);
  const double r = std::clamp(det / 2, -1.0, 1.0);
  const double phi = std::acos(r) / 3;
  const double largest = mean + 2 * p * std::cos(phi);
  const double smallest = mean + 2 * p * std::cos(phi + 2 * std::numbers::pi / 3);
  return {smallest, 3 * mean - largest - smallest, largest};
}

// The numbers after the text on a line.
std::vector<double> NumbersAfter(const std::string& line, const std::string& text) {
  std::vector<double> numbers;
  if (line.rfind(text, 0) != 0) return numbers;
  std::istringstream in(line.substr(text.size()));
  for (double x; in >> x;) numbers.push_back(x);
  return numbers;
}

TEST_F(PriorsTest, PosteriorReportOfKnownSums) {
  // Strongly correlated draws: the eigenvalue routine has much to rotate.
  const Sample sample({{0.8, -1.2, 0.3},
                       {1.1, -0.9, 0.5},
                       {0.6, -1.5, 0.1},
                       {1.4, -1.0, 0.9},
                       {0.9, -1.3, 0.2},
                       {1.2, -0.7, 0.6}});
  const Mat c = sample.Covariance();
  TextFile log("report.log");
  log.Rewrite();
  PosteriorReport(true, report, 3, log, sample.m1, sample.se, sample.m2, "proj");
  log.Close();

  Lines expected = {"", "Posterior moment II of theta:", ""};
  const auto triangle = [&](const TPMatrix& a) {
    for (int i = 1; i <= 3; ++i) {
      std::string line;
      for (int j = 1; j <= i; ++j) line += Format(" %10.4f", a[i][j]);
      expected.push_back(line);
    }
    expected.push_back("");
  };
  triangle(sample.m2);
  expected.insert(expected.end(), {"", "...and associated Monte Carlo s.e.:", ""});
  triangle(sample.se);
  expected.insert(expected.end(), {"", "Posterior covariance matrix of theta (correlations below diagonal):", ""});
  // Variances on the diagonal, correlations below it, covariances above it.
  for (int i = 0; i < 3; ++i) {
    std::string line;
    for (int j = 0; j < 3; ++j) {
      const double shown = j < i ? c[i][j] / std::sqrt(c[i][i] * c[j][j]) : c[i][j];
      line += Format("%10.4f", shown);
    }
    expected.push_back(line);
  }
  expected.push_back("");
  std::string deviations = "Posterior standard deviations: ";
  for (int i = 0; i < 3; ++i) deviations += Format("%11.4f", std::sqrt(c[i][i])) + " ";
  expected.insert(expected.end(),
                  {deviations, "", "Additional information (efficiency, stability etc.) in proj.log.", ""});
  EXPECT_EQ(ReportLines(), expected);

  const Lines logLines = SplitLines(ReadWholeFile("report.log"));
  ASSERT_EQ(logLines.size(), 3u);
  EXPECT_EQ(logLines[0], "");
  EXPECT_EQ(logLines[2], "");
  std::vector<double> roots = NumbersAfter(logLines[1], "Latent roots of covariance matrix: ");
  ASSERT_EQ(roots.size(), 3u) << logLines[1];
  std::sort(roots.begin(), roots.end());
  const std::array<double, 3> exact = SymmetricEigenvalues3(c);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(roots[i], exact[i], 0.6e-4) << i;
}

TEST_F(PriorsTest, PosteriorVarianceNotPositiveIsReportedWithoutNaN) {
  // Parameter 2 constant (variance exactly 0) or with a second moment below
  // its squared mean (variance -0.1).
  struct Case {
    const char* name;
    double m22;
    const char* variance;  // the diagonal entry shown
  };
  for (const Case c : {Case{"zero", 4.0, "    0.0000"}, Case{"negative", 3.9, "   -0.1000"}}) {
    SCOPED_TRACE(c.name);
    TempDir inner;
    TextFile out("p.out");
    TextFile log("p.log");
    out.Rewrite();
    log.Rewrite();
    TPVector m1;
    m1[1] = 0.5;
    m1[2] = 2.0;
    m1[3] = -1.25;
    TPMatrix m2;
    // Exact products, so that parameter 2 has no covariance with the others.
    for (int i = 1; i <= 3; ++i) {
      for (int j = 1; j <= 3; ++j) m2[i][j] = m1[i] * m1[j];
    }
    m2[1][1] += 0.25;
    m2[3][3] += 1.0;
    m2[1][3] += 0.2;
    m2[3][1] += 0.2;
    m2[2][2] = c.m22;
    PosteriorReport(true, out, 3, log, m1, TPMatrix{}, m2, "proj");
    out.Close();
    log.Close();
    const std::string written = ReadWholeFile("p.out") + ReadWholeFile("p.log");
    // The number formatting writes NAN, +INF and -INF for values that are
    // not finite.
    EXPECT_EQ(written.find("NAN"), std::string::npos);
    EXPECT_EQ(written.find("INF"), std::string::npos);
    const Lines lines = SplitLines(ReadWholeFile("p.out"));
    const auto at = std::find(lines.begin(), lines.end(),
                              "Posterior covariance matrix of theta (correlations below diagonal):");
    ASSERT_NE(at, lines.end());
    const std::size_t k = static_cast<std::size_t>(at - lines.begin());
    ASSERT_GT(lines.size(), k + 8);
    // Correlation of 1 and 3: 0.2 / sqrt(0.25 * 1.0); those with 2 are 0.
    EXPECT_EQ(lines[k + 2], "    0.2500    0.0000    0.2000");
    EXPECT_EQ(lines[k + 3], "    0.0000" + std::string(c.variance) + "    0.0000");
    EXPECT_EQ(lines[k + 4], "    0.4000    0.0000    1.0000");
    EXPECT_EQ(lines[k + 6], "Posterior standard deviations:      0.5000  -1000.0000      1.0000 ");
    EXPECT_EQ(lines[k + 8],
              "N O T E:  posterior variance not positive for parameter(s) 2; shown as standard deviation "
              "-1000.0000 and correlations 0.");
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "W A R N I N G:   posterior covariance matrix is not positive-definite."),
              lines.end());
  }
}

TEST_F(PriorsTest, ReportsWriteNothingWithoutTheirMethod) {
  TextFile log("report.log");
  log.Rewrite();
  TPMatrix m;
  m[1][1] = 1;
  PosteriorReport(false, report, 1, log, TPVector{}, m, m, "proj");
  RandomEffectsCovarianceReport(false, report, 1, m, true, m);
  log.Close();
  EXPECT_TRUE(ReportLines().empty());
  EXPECT_EQ(ReadWholeFile("report.log"), "");
}

TEST_F(PriorsTest, RandomEffectsCovarianceReportLines) {
  struct Case {
    const char* name;
    int k;
    bool bayesian;
    Lines expected;
  };
  TPMatrix v;
  v[1][1] = 0.64;
  v[2][2] = 2.25;
  v[1][2] = v[2][1] = -0.36;
  TPMatrix a;
  a[1][1] = 0.125;
  a[2][1] = -0.0625;
  a[2][2] = 0.5;
  a[1][2] = 99;  // above the diagonal: not shown
  const std::string title2 = "Covariance matrix of actor-dependent random effects (correlations below diagonal):";
  // Correlation -0.36 / (0.8 * 1.5) = -0.3.
  const std::string row1 = Format("%12.6f", 0.64) + Format("%12.6f", -0.36);
  const std::string row2 = Format("%12.6f", -0.3) + Format("%12.6f", 2.25);
  const Lines triangle2 = {Format(" %12.6f", 0.125), Format(" %12.6f", -0.0625) + Format(" %12.6f", 0.5), ""};
  const std::string noDraws1 = "(No posterior draws of this matrix were kept: its posterior standard deviations and";
  const std::string noDraws2 = " intervals cannot be given.)";
  const Case cases[] = {
      {"one coefficient, Bayesian", 1, true,
       {"Covariance matrix of actor-dependent random effects:", "", "", Format("%12.6f", 0.64), "", "",
        "...and associated Monte Carlo s.e.:", "", Format(" %12.6f", 0.125), "", noDraws1, noDraws2, ""}},
      {"one coefficient, maximum likelihood", 1, false,
       {"", "Covariance matrix of actor-dependent random effects:", "", "", "", Format("%12.6f", 0.64), "", ""}},
      {"two coefficients, Bayesian", 2, true,
       {title2, "", "", row1, row2, "", "", "...and associated Monte Carlo s.e.:", "", triangle2[0], triangle2[1],
        "", noDraws1, noDraws2, ""}},
      {"two coefficients, maximum likelihood", 2, false,
       {"", title2, "", "", "", row1, row2, "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir inner;
    TextFile out("re.out");
    out.Rewrite();
    const TPMatrix before = v;
    RandomEffectsCovarianceReport(true, out, c.k, a, c.bayesian, v);
    out.Close();
    EXPECT_EQ(SplitLines(ReadWholeFile("re.out")), c.expected);
    EXPECT_EQ(v, before);
  }
}

// Maximum likelihood: the standard errors from the joint information and
// the change during phase 3 in standard errors, then the warning; without
// standard errors only the warning.
TEST_F(PriorsTest, MaximumLikelihoodReportGivesStandardErrorsAndConvergence) {
  TPMatrix v;
  v[1][1] = 0.64;
  TPMatrix se;
  se[1][1] = 0.25;
  CovarianceUncertainty u;
  u.errorsKnown = true;
  u.drift[1][1] = -0.75;
  u.warning = "the covariance matrix of the random effects has not converged: it changed by up to 0.75 standard "
              "errors during phase 3.";
  RandomEffectsCovarianceReport(true, report, 1, se, false, v, u);
  EXPECT_EQ(ReportLines(), Lines({"", "Covariance matrix of actor-dependent random effects:", "", "", "",
                                  Format("%12.6f", 0.64), "", "",
                                  "...and associated standard errors (from the joint information of all parameters):",
                                  "", Format(" %12.6f", 0.25), "", "Change during phase 3, in standard errors:", "",
                                  Format(" %12.6f", -0.75), "",
                                  "W A R N I N G:  the covariance matrix of the random effects has not converged: it "
                                  "changed",
                                  "                by up to 0.75 standard errors during phase 3.",
                                  ""}));
}

// The posterior spread of the covariance matrix, against a computation of
// its own: draws s = 1..N of entry (1,1) are s (sd sqrt(N(N+1)/12), points
// at 1 + q(N-1)), of (2,1) -s / 10, of (2,2) 1 + (s mod 7); entry (1,2) is
// never read.
TEST_F(PriorsTest, BayesianReportGivesPosteriorDeviationsAndIntervals) {
  constexpr int N = 1001;
  rrrarray samples(3, rrarray(3, R_Ar(N + 1, 0.0)));
  std::vector<double> third;
  for (int s = 1; s <= N; ++s) {
    samples[1][1][s] = s;
    samples[2][1][s] = -s / 10.0;
    samples[1][2][s] = 1e6;
    samples[2][2][s] = 1 + s % 7;
    third.push_back(1 + s % 7);
  }
  CovarianceUncertainty u;
  SummariseCovarianceDraws(2, N, samples, u);
  ASSERT_EQ(u.draws, N);
  EXPECT_NEAR(u.deviation[1][1], std::sqrt(N * (N + 1) / 12.0), 1e-9);
  EXPECT_NEAR(u.lower[1][1], 1 + 0.025 * (N - 1), 1e-9);
  EXPECT_NEAR(u.upper[1][1], 1 + 0.975 * (N - 1), 1e-9);
  EXPECT_NEAR(u.deviation[2][1], std::sqrt(N * (N + 1) / 12.0) / 10, 1e-9);
  EXPECT_NEAR(u.deviation[1][2], u.deviation[2][1], 0);
  EXPECT_NEAR(u.lower[2][1], -(1 + 0.975 * (N - 1)) / 10, 1e-9);
  EXPECT_NEAR(u.upper[2][1], -(1 + 0.025 * (N - 1)) / 10, 1e-9);
  double mean = 0;
  for (double x : third) mean += x / N;
  double squares = 0;
  for (double x : third) squares += (x - mean) * (x - mean);
  EXPECT_NEAR(u.deviation[2][2], std::sqrt(squares / (N - 1)), 1e-12);
  EXPECT_EQ(u.lower[2][2], 1.0);
  EXPECT_EQ(u.upper[2][2], 7.0);

  TPMatrix v;
  v[1][1] = 500;
  v[2][2] = 4;
  TPMatrix mcError;
  mcError[1][1] = 6;
  RandomEffectsCovarianceReport(true, report, 2, mcError, true, v, u);
  const Lines lines = ReportLines();
  const auto at = std::find(lines.begin(), lines.end(),
                            "Posterior standard deviations (from 1001 draws of the final sampling run):");
  ASSERT_NE(at, lines.end());
  ASSERT_GE(lines.end() - at, 15);
  EXPECT_EQ(at[2], Format(" %12.6f", u.deviation[1][1]));
  EXPECT_EQ(at[3], Format(" %12.6f", u.deviation[2][1]) + Format(" %12.6f", u.deviation[2][2]));
  ASSERT_EQ(u.batches, kDeviationBatches);
  EXPECT_EQ(at[5], "...and their Monte Carlo s.e. (from 20 batches of the same draws):");
  EXPECT_EQ(at[7], Format(" %12.6f", u.deviationError[1][1]));
  EXPECT_EQ(at[8], Format(" %12.6f", u.deviationError[2][1]) + Format(" %12.6f", u.deviationError[2][2]));
  EXPECT_EQ(at[10], "95% posterior intervals (2.5% and 97.5% points of the same draws):");
  EXPECT_EQ(at[12], "  (1,1)  [   26.000000,  976.000000 ]");
  EXPECT_EQ(at[13], "  (2,1)  [  -97.600000,   -2.600000 ]");
  EXPECT_EQ(at[14], "  (2,2)  [    1.000000,    7.000000 ]");
}

// The Monte Carlo error of a posterior standard deviation from draws that
// follow each other in a chain: on 200 independent autoregressive series
// (coefficient 0.9, so about 19 draws are worth one independent draw), the
// mean reported error agrees with the spread of the standard deviations
// over the series, within 15 % (the spread is itself known to about 5 %).
// An error that took the draws as independent would be about 4.4 times too
// small. Too few draws for the batches give no error.
TEST_F(PriorsTest, PosteriorDeviationCarriesItsMonteCarloError) {
  constexpr int N = 10000;
  constexpr int kSeries = 200;
  constexpr double kPhi = 0.9;
  std::mt19937 rng(4711);
  std::normal_distribution<double> normal(0.0, 1.0);
  rrrarray samples(2, rrarray(2, R_Ar(N + 1, 0.0)));
  double sum = 0, squares = 0, errors = 0;
  for (int r = 0; r < kSeries; ++r) {
    double x = normal(rng) / std::sqrt(1 - kPhi * kPhi);
    for (int s = 1; s <= N; ++s) {
      x = kPhi * x + normal(rng);
      samples[1][1][s] = x;
    }
    CovarianceUncertainty u;
    SummariseCovarianceDraws(1, N, samples, u);
    ASSERT_EQ(u.batches, kDeviationBatches);
    sum += u.deviation[1][1];
    squares += u.deviation[1][1] * u.deviation[1][1];
    errors += u.deviationError[1][1];
  }
  const double mean = sum / kSeries;
  const double spread = std::sqrt((squares - kSeries * mean * mean) / (kSeries - 1));
  const double reported = errors / kSeries;
  std::printf("spread of the standard deviations %.5f, mean reported Monte Carlo error %.5f\n", spread, reported);
  EXPECT_NEAR(reported / spread, 1.0, 0.15);

  CovarianceUncertainty few;
  SummariseCovarianceDraws(1, 10 * kDeviationBatches - 1, samples, few);
  EXPECT_EQ(few.batches, 0);
  EXPECT_EQ(few.deviationError[1][1], 0.0);
  RandomEffectsCovarianceReport(true, report, 1, TPMatrix{}, true, TPMatrix{}, few);
  for (const std::string& line : ReportLines()) EXPECT_EQ(line.find("Monte Carlo s.e. (from"), std::string::npos);
}

// Each parameter's posterior standard deviation and 95 % interval from its
// draws, in any order: a shuffled 1..N (closed forms: variance N (N + 1) /
// 12, the point at share s is 1 + s (N - 1)) and normal draws whose
// deviation and points are computed here on their own.
TEST_F(PriorsTest, ParameterDrawsGiveTheirStandardDeviationsAndIntervals) {
  constexpr int N = 200;
  std::mt19937 rng(7);
  std::vector<double> ranks(N);
  for (int s = 0; s < N; ++s) ranks[static_cast<std::size_t>(s)] = s + 1;
  std::shuffle(ranks.begin(), ranks.end(), rng);
  std::normal_distribution<double> normal(-1.5, 0.4);
  std::vector<double> normals(N);
  for (double& x : normals) x = normal(rng);
  rrarray samples(3, R_Ar(N + 1, 0.0));
  for (int s = 1; s <= N; ++s) {
    samples[1][s] = ranks[static_cast<std::size_t>(s - 1)];
    samples[2][s] = normals[static_cast<std::size_t>(s - 1)];
  }
  ParameterDrawSummary summary;
  SummariseParameterDraws(2, N, samples, summary);
  ASSERT_EQ(summary.draws, N);
  EXPECT_NEAR(summary.deviation[1], std::sqrt(N * (N + 1) / 12.0), 1e-9);
  EXPECT_NEAR(summary.lower[1], 1 + 0.025 * (N - 1), 1e-9);
  EXPECT_NEAR(summary.upper[1], 1 + 0.975 * (N - 1), 1e-9);

  double mean = 0;
  for (double x : normals) mean += x;
  mean /= N;
  double squares = 0;
  for (double x : normals) squares += (x - mean) * (x - mean);
  EXPECT_NEAR(summary.deviation[2], std::sqrt(squares / (N - 1)), 1e-12);
  // The k-th smallest value by selection, k from 0, and the point between
  // the two neighbours of position share (N - 1).
  const auto kth = [&](std::size_t k) {
    std::vector<double> copy = normals;
    std::nth_element(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(k), copy.end());
    return copy[k];
  };
  const auto quantile = [&](double share) {
    const double position = share * (N - 1);
    const double whole = std::floor(position);
    const auto k = static_cast<std::size_t>(whole);
    return kth(k) * (1 - (position - whole)) + kth(k + 1) * (position - whole);
  };
  EXPECT_NEAR(summary.lower[2], quantile(0.025), 1e-12);
  EXPECT_NEAR(summary.upper[2], quantile(0.975), 1e-12);
  // About 2 x 1.96 x 0.4 wide for normal draws.
  EXPECT_NEAR(summary.upper[2] - summary.lower[2], 1.57, 0.3);

  // One draw, or samples that do not hold the draws: nothing to give.
  SummariseParameterDraws(2, 1, samples, summary);
  EXPECT_EQ(summary.draws, 0);
  SummariseParameterDraws(3, N, samples, summary);
  EXPECT_EQ(summary.draws, 0);
}

TEST_F(PriorsTest, RandomEffectsCorrelationOfAZeroVarianceIsZero) {
  TPMatrix v;
  v[1][1] = 1.0;
  v[2][1] = v[1][2] = 0.3;
  v[2][2] = 0.0;
  RandomEffectsCovarianceReport(true, report, 2, TPMatrix{}, true, v);
  const Lines lines = ReportLines();
  ASSERT_GT(lines.size(), 5u);
  EXPECT_EQ(lines[4], Format("%12.6f", 0.0) + Format("%12.6f", 0.0));
  EXPECT_EQ(lines[7], "N O T E:  variance not positive for random effect(s) 2; correlations shown as 0.");
}

}  // namespace
}  // namespace malvexa
