#include "programs/estimation/bayes/priors.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "lib/project/matrices.h"
#include "lib/project/matrix_files.h"
#include "lib/project/numerics.h"
#include "platform/format.h"

namespace malvexa {

using platform::FixedText;
using platform::IntText;

namespace {

using Extended = long double;

// The standard deviation reported for a posterior variance that is not
// positive.
constexpr double kNoStandardDeviation = -1000.0;

// The lower triangle of the matrix, row i on line i with the i values of
// columns 1..i, the rest of each line skipped, into the symmetric matrix.
// False with the problem, naming the line, when the file does not hold it.
bool ReadLowerTriangle(TextFile& file, int order, TPMatrix& A, std::string& problem) {
  for (int i = 1; i <= order; ++i) {
    if (file.Eof()) {
      problem = "line " + IntText(i) + " is missing: the file ends before row " + IntText(i) + " of " +
                IntText(order);
      return false;
    }
    for (int j = 1; j <= i; ++j) {
      // The reader of reals would take a missing value from the next line.
      while (file.PeekChar() == ' ' || file.PeekChar() == '\t') file.ReadChar();
      if (file.Eoln()) {
        problem = "line " + IntText(file.line_number()) + " holds " + IntText(j - 1) + " of the " + IntText(i) +
                  " values of row " + IntText(i);
        return false;
      }
      const double value = file.ReadReal();
      std::string detail;
      if (file.IoResult(&detail) != platform::kIoOk) {
        problem = detail;
        return false;
      }
      A[i][j] = value;
      A[j][i] = value;
    }
    file.SkipLine();
  }
  return true;
}

// The file's matrix, false with the problem when it cannot be read.
bool ReadPriorFile(const std::string& fileName, int order, TPMatrix& A, std::string& problem) {
  TextFile file(fileName);
  file.SetIoChecks(false);
  file.Reset();
  std::string detail;
  if (file.IoResult(&detail) != platform::kIoOk) {
    problem = detail;
    return false;
  }
  const bool read = ReadLowerTriangle(file, order, A, problem);
  file.Close();
  file.IoResult();
  return read;
}

// inverse := the inverse of the positive definite A from its Cholesky
// factor; false when A is not positive definite (or too near to singular
// for its inverse to be finite).
bool InvertPositiveDefinite(int n, const TPMatrix& A, TPMatrix& inverse) {
  TPMatrix factor;
  double determinant = 0;
  if (MatCholesky(n, factor, A, determinant)) return false;
  TPMatrix factorInverse;
  if (InvertTriangular(n, factor, factorInverse)) return false;
  // The inverse of L L' is (L^-1)' L^-1.
  MatCrossProduct(n, inverse, factorInverse);
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      if (!std::isfinite(inverse[i][j])) return false;
    }
  }
  return true;
}

// The first row k whose leading k x k block is not positive definite.
int FirstRowNotPositiveDefinite(int n, const TPMatrix& A) {
  TPMatrix scratch;
  for (int k = 1; k <= n; ++k) {
    if (!InvertPositiveDefinite(k, A, scratch)) return k;
  }
  return n;
}

// Entry (i, j) below the diagonal divided by the root of the product of the
// variances i and j; 0 when that product is not positive or its root is at
// most 1e-16, so that a variance of 0 or below never gives a NaN.
void CovarianceToCorrelationBelow(int n, TPMatrix& A) {
  for (int i = 2; i <= n; ++i) {
    for (int j = 1; j < i; ++j) {
      const Extended product = static_cast<Extended>(A[i][i]) * A[j][j];
      const Extended root = product > 0 ? std::sqrt(product) : 0;
      A[i][j] = root <= 1e-16L ? 0 : static_cast<double>(A[i][j] / root);
    }
  }
}

// The positions 1..n whose diagonal entry is not positive, each after a
// blank; empty when there are none.
std::string NotPositiveDiagonal(int n, const TPMatrix& A) {
  std::string positions;
  for (int i = 1; i <= n; ++i) {
    if (!(A[i][i] > 0)) positions += " " + IntText(i);
  }
  return positions;
}

// The order statistic at share q of sorted draws (at least one),
// interpolated between its two neighbours.
double SortedQuantile(const std::vector<double>& sorted, double q) {
  const double at = q * static_cast<double>(sorted.size() - 1);
  const auto below = static_cast<std::size_t>(std::floor(at));
  const std::size_t above = std::min(below + 1, sorted.size() - 1);
  return sorted[below] + (at - static_cast<double>(below)) * (sorted[above] - sorted[below]);
}

}  // namespace

void ReadPriorMatrix(const std::string& fileName, int order, double defaultDiagonal, const std::string& title,
                     TextFile& report, TPMatrix& inverse, bool& error, std::string& message) {
  error = false;
  message.clear();
  inverse = TPMatrix{};
  report.WriteLn(title);
  const auto fail = [&](const std::string& problem) {
    error = true;
    message = "Problems reading file " + fileName + ": " + problem + ".";
    report.WriteLn(message);
    inverse = TPMatrix{};
  };
  if (order < 0 || order > pmax) {
    fail("a matrix of order " + IntText(order) + " was asked for; the order lies between 0 and " + IntText(pmax));
    return;
  }
  TPMatrix A;
  if (platform::FileExists(fileName)) {
    std::string problem;
    if (!ReadPriorFile(fileName, order, A, problem)) {
      fail(problem);
      return;
    }
  } else {
    for (int i = 1; i <= order; ++i) A[i][i] = defaultDiagonal;
  }
  for (int i = 1; i <= order; ++i) {
    std::string line;
    for (int j = 1; j <= i; ++j) line += " " + FixedText(A[i][j], 14, 10);
    report.WriteLn(line);
  }
  if (!InvertPositiveDefinite(order, A, inverse)) {
    const int row = FirstRowNotPositiveDefinite(order, A);
    fail("line " + IntText(row) + ": the matrix of rows 1 to " + IntText(row) +
         " is not positive definite, so it cannot be inverted");
  }
}

void ThetaPrior(double& gamma1, double& gamma2, int q, TextFile& report, TPMatrix& precision, bool& error,
                std::string& message) {
  gamma1 = 1.0;
  gamma2 = 1e-10;
  report.WriteLn("@2");
  report.WriteLn("Bayesian model: prior specification");
  report.WriteLn("-----------------------------------");
  report.WriteLn();
  report.WriteLn("Parameters of the Gamma prior p.d.f. of the rate parameter:");
  report.WriteLn();
  report.WriteLn("gamma1 = " + FixedText(gamma1, 10, 10) + " and gamma2 = " + FixedText(gamma2, 10, 10));
  report.WriteLn();
  ReadPriorMatrix(kPriorThetaFile, q, kVaguePriorVariance,
                  "Covariance matrix of the multivariate Gaussian prior p.d.f. of the parameter vector "
                  "(centered at origin):",
                  report, precision, error, message);
}

void SigmaPrior(int& df, int k, TPMatrix& inverseScale, TextFile& report, bool& error, std::string& message) {
  df = k;
  ReadPriorMatrix(kPriorSigmaFile, k, kDefaultWishartScale,
                  "Scale matrix of the Wishart prior p.d.f. of the inverse of the covariance matrix of the "
                  "actor-dependent random effects (df = " +
                      IntText(df) + "):",
                  report, inverseScale, error, message);
  if (error) return;
  // The prior is on the precision, not on the covariance: a user who enters
  // a larger number to allow larger variances gets the opposite.
  report.WriteLn("(The prior mean of that inverse is df times this scale matrix:");
  report.WriteLn(" larger values in " + std::string(kPriorSigmaFile) +
                 " mean smaller prior variances of the random effects.)");
  report.WriteLn();
}

void PosteriorReport(bool Bayesian, TextFile& OutFile, int q, TextFile& LogFile, const TPVector& firstMoment,
                     const TPMatrix& secondMomentError, const TPMatrix& secondMoment,
                     const std::string& projectName, const std::array<bool, pmax + 1>* fixed) {
  if (!Bayesian) return;
  const auto isFixed = [&](int i) { return fixed != nullptr && (*fixed)[static_cast<std::size_t>(i)]; };
  OutFile.WriteLn();
  OutFile.WriteLn("Posterior moment II of theta:");
  OutFile.WriteLn();
  WriteLowerTriangle4(q, OutFile, secondMoment);
  OutFile.WriteLn();
  OutFile.WriteLn("...and associated Monte Carlo s.e.:");
  OutFile.WriteLn();
  WriteLowerTriangle4(q, OutFile, secondMomentError);
  OutFile.WriteLn();
  OutFile.WriteLn("Posterior covariance matrix of theta (correlations below diagonal):");

  TPMatrix covariance;
  for (int i = 1; i <= q; ++i) {
    for (int j = 1; j <= q; ++j) {
      const Extended product = static_cast<Extended>(firstMoment[i]) * firstMoment[j];
      // What a fixed parameter shows beyond 0 is the rounding of the sums.
      covariance[i][j] = isFixed(i) || isFixed(j) ? 0.0 : static_cast<double>(secondMoment[i][j] - product);
    }
  }
  // The eigenvalue routine works on the matrix it is given: it gets a copy
  // (of the free parameters' block), so that the matrix shown is the
  // covariance matrix itself.
  TPMatrix eigenScratch;
  int free = 0;
  for (int i = 1; i <= q; ++i) {
    if (isFixed(i)) continue;
    ++free;
    int column = 0;
    for (int j = 1; j <= q; ++j) {
      if (!isFixed(j)) eigenScratch[free][++column] = covariance[i][j];
    }
  }
  TPVector latentRoots;
  TPMatrix eigenvectors;
  int rotations = 0;
  JACOBI(free, eigenScratch, latentRoots, eigenvectors, rotations);

  TPMatrix shown = covariance;
  CovarianceToCorrelationBelow(q, shown);
  WriteMat(OutFile, q, q, shown);

  std::string deviations = "Posterior standard deviations: ";
  std::string notPositive;
  for (int i = 1; i <= q; ++i) {
    const double variance = covariance[i][i];
    if (isFixed(i)) {
      deviations += "      fixed ";
      continue;
    }
    deviations += FixedText(variance > 0 ? std::sqrt(variance) : kNoStandardDeviation, 11, 4) + " ";
    if (!(variance > 0)) notPositive += " " + IntText(i);
  }
  OutFile.WriteLn(deviations);
  OutFile.WriteLn();
  if (!notPositive.empty()) {
    OutFile.WriteLn("N O T E:  posterior variance not positive for parameter(s)" + notPositive +
                    "; shown as standard deviation " + FixedText(kNoStandardDeviation, 0, 4) +
                    " and correlations 0.");
    OutFile.WriteLn();
  }
  OutFile.WriteLn("Additional information (efficiency, stability etc.) in " + projectName + ".log.");
  OutFile.WriteLn();

  std::string roots = free < q ? "Latent roots of covariance matrix of the free parameters: "
                               : "Latent roots of covariance matrix: ";
  bool positiveDefinite = true;
  for (int i = 1; i <= free; ++i) {
    roots += FixedText(latentRoots[i], 11, 4) + " ";
    if (!(latentRoots[i] > 0)) positiveDefinite = false;
  }
  LogFile.WriteLn();
  LogFile.WriteLn(roots);
  LogFile.WriteLn();
  if (!positiveDefinite) {
    OutFile.WriteLn("W A R N I N G:   posterior covariance matrix is not positive-definite.");
    OutFile.WriteLn();
  }
}

void SummariseParameterDraws(int p, int N, const rrarray& samples, ParameterDrawSummary& summary) {
  summary = ParameterDrawSummary{};
  if (N < 2 || p < 1 || static_cast<int>(samples.size()) <= p) return;
  for (int i = 1; i <= p; ++i) {
    if (static_cast<int>(samples[static_cast<std::size_t>(i)].size()) <= N) return;
  }
  std::vector<double> sorted(static_cast<std::size_t>(N));
  const auto point = [&](double share) { return SortedQuantile(sorted, share); };
  for (int i = 1; i <= p; ++i) {
    const R_Ar& series = samples[static_cast<std::size_t>(i)];
    long double sum = 0;
    for (int s = 1; s <= N; ++s) sum += series[static_cast<std::size_t>(s)];
    const long double mean = sum / N;
    long double squares = 0;
    for (int s = 1; s <= N; ++s) {
      const long double d = series[static_cast<std::size_t>(s)] - mean;
      squares += d * d;
      sorted[static_cast<std::size_t>(s - 1)] = series[static_cast<std::size_t>(s)];
    }
    std::sort(sorted.begin(), sorted.end());
    summary.deviation[i] = std::sqrt(static_cast<double>(squares / (N - 1)));
    summary.lower[i] = point(0.025);
    summary.upper[i] = point(0.975);
  }
  summary.draws = N;
}

void SummariseCovarianceDraws(int k, int N, const rrrarray& samples, CovarianceUncertainty& summary) {
  summary = CovarianceUncertainty{};
  if (N < 2 || static_cast<int>(samples.size()) <= k) return;
  std::vector<double> draws(static_cast<std::size_t>(N));
  const auto point = [&](double q) { return SortedQuantile(draws, q); };
  for (int j = 1; j <= k; ++j) {
    for (int l = 1; l <= j; ++l) {
      const R_Ar& series = samples[static_cast<std::size_t>(j)][static_cast<std::size_t>(l)];
      if (static_cast<int>(series.size()) <= N) return;
      long double sum = 0;
      for (int s = 1; s <= N; ++s) sum += series[static_cast<std::size_t>(s)];
      const long double mean = sum / N;
      long double squares = 0;
      for (int s = 1; s <= N; ++s) {
        const long double d = series[static_cast<std::size_t>(s)] - mean;
        squares += d * d;
        draws[static_cast<std::size_t>(s - 1)] = series[static_cast<std::size_t>(s)];
      }
      const double deviation = std::sqrt(static_cast<double>(squares / (N - 1)));
      summary.deviation[j][l] = summary.deviation[l][j] = deviation;
      // The draws follow each other in a chain: the spread of the squared
      // deviations' means over long batches measures how far the variance,
      // and by the delta method the standard deviation, may be off.
      if (N >= 10 * kDeviationBatches && deviation > 0) {
        const int size = N / kDeviationBatches;
        const long double variance = squares / N;
        long double spread = 0;
        for (int b = 0; b < kDeviationBatches; ++b) {
          long double batch = 0;
          for (int s = b * size + 1; s <= (b + 1) * size; ++s) {
            const long double d = series[static_cast<std::size_t>(s)] - mean;
            batch += d * d;
          }
          const long double difference = batch / size - variance;
          spread += difference * difference;
        }
        const double varianceError =
            std::sqrt(static_cast<double>(spread / (kDeviationBatches - 1)) / kDeviationBatches);
        summary.deviationError[j][l] = summary.deviationError[l][j] = varianceError / (2 * deviation);
        summary.batches = kDeviationBatches;
      }
      std::sort(draws.begin(), draws.end());
      summary.lower[j][l] = summary.lower[l][j] = point(0.025);
      summary.upper[j][l] = summary.upper[l][j] = point(0.975);
    }
  }
  summary.draws = N;
}

void RandomEffectsCovarianceReport(bool RandomEffects, TextFile& OutFile, int k, const TPMatrix& accompanying,
                                   bool Bayesian, const TPMatrix& covariance,
                                   const CovarianceUncertainty& uncertainty) {
  if (!RandomEffects) return;
  TPMatrix shown = covariance;
  if (!Bayesian) OutFile.WriteLn();
  if (k == 1) {
    OutFile.WriteLn("Covariance matrix of actor-dependent random effects:");
  } else {
    OutFile.WriteLn("Covariance matrix of actor-dependent random effects (correlations below diagonal):");
    CovarianceToCorrelationBelow(k, shown);
  }
  OutFile.WriteLn();
  if (!Bayesian) OutFile.WriteLn();
  WriteMatFormat(OutFile, k, k, shown, 12, 6);
  OutFile.WriteLn();
  const std::string notPositive = k > 1 ? NotPositiveDiagonal(k, covariance) : std::string();
  if (!notPositive.empty()) {
    OutFile.WriteLn("N O T E:  variance not positive for random effect(s)" + notPositive +
                    "; correlations shown as 0.");
    OutFile.WriteLn();
  }
  if (!Bayesian) {
    // The standard errors come from the information of all parameters
    // jointly: the information of an entry with the others held fixed
    // understates its uncertainty and that of the other parameters.
    if (uncertainty.errorsKnown) {
      OutFile.WriteLn("...and associated standard errors (from the joint information of all parameters):");
      OutFile.WriteLn();
      WriteLowerTriangleFormat(k, OutFile, accompanying, 12, 6);
      OutFile.WriteLn("Change during phase 3, in standard errors:");
      OutFile.WriteLn();
      WriteLowerTriangleFormat(k, OutFile, uncertainty.drift, 12, 6);
    }
    if (!uncertainty.warning.empty()) {
      // Lines of at most about 90 characters, broken between words.
      std::string line = "W A R N I N G: ";
      std::size_t at = 0;
      const std::string& text = uncertainty.warning;
      while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        if (line.size() + 1 + word.size() > 90 && line.find_first_not_of(' ') != std::string::npos &&
            line != "W A R N I N G: ") {
          OutFile.WriteLn(line);
          line = "               ";
        }
        line += " " + word;
        at = end + 1;
      }
      OutFile.WriteLn(line);
      OutFile.WriteLn();
    }
    return;
  }
  OutFile.WriteLn("...and associated Monte Carlo s.e.:");
  OutFile.WriteLn();
  WriteLowerTriangleFormat(k, OutFile, accompanying, 12, 6);
  // The Monte Carlo error says how well the posterior mean was computed,
  // not how uncertain the covariance matrix is: that is the posterior's
  // spread.
  if (uncertainty.draws < 2) {
    OutFile.WriteLn("(No posterior draws of this matrix were kept: its posterior standard deviations and");
    OutFile.WriteLn(" intervals cannot be given.)");
    OutFile.WriteLn();
    return;
  }
  OutFile.WriteLn("Posterior standard deviations (from " + IntText(uncertainty.draws) +
                  " draws of the final sampling run):");
  OutFile.WriteLn();
  WriteLowerTriangleFormat(k, OutFile, uncertainty.deviation, 12, 6);
  if (uncertainty.batches > 0) {
    OutFile.WriteLn("...and their Monte Carlo s.e. (from " + IntText(uncertainty.batches) +
                    " batches of the same draws):");
    OutFile.WriteLn();
    WriteLowerTriangleFormat(k, OutFile, uncertainty.deviationError, 12, 6);
  }
  OutFile.WriteLn("95% posterior intervals (2.5% and 97.5% points of the same draws):");
  OutFile.WriteLn();
  for (int j = 1; j <= k; ++j) {
    for (int l = 1; l <= j; ++l) {
      const std::string entry = k == 1 ? std::string("variance") : "(" + IntText(j) + "," + IntText(l) + ")";
      OutFile.WriteLn("  " + entry + "  [" + FixedText(uncertainty.lower[j][l], 12, 6) + "," +
                      FixedText(uncertainty.upper[j][l], 12, 6) + " ]");
    }
  }
  OutFile.WriteLn();
}

}  // namespace malvexa
