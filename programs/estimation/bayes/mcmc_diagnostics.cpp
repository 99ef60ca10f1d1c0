#include "programs/estimation/bayes/mcmc_diagnostics.h"

#include <cmath>
#include <string>

#include "platform/format.h"

namespace malvexa {

using platform::FixedText;
using platform::IntText;
using platform::TextFile;

namespace {

// --- Batch storage -------------------------------------------------------------

// Entry t of every series of the table exists (the last index is the batch).
void EnsureBatch(rrarray& table, int rows, int t) {
  if (static_cast<int>(table.size()) < rows + 1) table.resize(rows + 1);
  for (int r = 1; r <= rows; ++r) {
    if (static_cast<int>(table[r].size()) < t + 1) table[r].resize(t + 1, 0.0);
  }
}

void EnsureBatch(rrrarray& table, int rows, int columns, int t) {
  if (static_cast<int>(table.size()) < rows + 1) table.resize(rows + 1);
  for (int r = 1; r <= rows; ++r) EnsureBatch(table[r], columns, t);
}

// --- Lag autocorrelations ------------------------------------------------------

// The autocovariance of one series at the lag (divisor N), and the
// autocorrelation written as a blank and a real (6:6).
template <class Series>
double WriteLagCell(TextFile& file, int N, int lag, const Series& x) {
  long double total = 0;
  for (int t = 1; t <= N; ++t) total += x[t];
  double m = N > 0 ? static_cast<double>(total / N) : 0.0;
  // An overflowing or undefined mean would spoil every term; such a series
  // is taken about 0.
  if (!(m <= 1e300)) m = 0;
  long double c = 0;
  for (int t = 1; t <= N - lag; ++t) c += (x[t] - m) * (x[t + lag] - m);
  long double s = 0;
  for (int t = 1; t <= N; ++t) s += (x[t] - m) * (x[t] - m);
  if (s > 0) {
    file.Write(" ");
    file.Write(FixedText(static_cast<double>(c / s), 6, 6));
  } else {
    file.Write(" 0.000000");
  }
  return N > 0 ? static_cast<double>(c / N) : 0.0;
}

// Cells 1..cells of a series, one row; cell(c) gives the samples of cell c.
template <class Cell>
void WriteLagRow(R_Ar& out, int cells, int N, TextFile& file, int lag, const Cell& cell) {
  if (static_cast<int>(out.size()) < cells + 1) out.resize(cells + 1);
  for (int c = 1; c <= cells; ++c) out[c] = WriteLagCell(file, N, lag, cell(c));
  file.WriteLn(" ;");
}

// --- Efficiency ------------------------------------------------------------------

constexpr int kMaximumLag = 100;

// Lags 0..100 of every cell, then the Monte Carlo standard errors of the
// cell means and the inefficiency factors. The autocovariances g are summed
// in pairs G_m = g(2m) + g(2m + 1), m = 0, 1, ..., as long as the pairs stay
// positive and g(2m + 1) does not exceed g(2m); the long-run variance is
// then 2 (G_0 + G_1 + ...) - g(0), i.e. g(0) + 2 (g(1) + g(2) + ...).
template <class Cell>
void WriteEfficiency(TextFile& file, int N, int cells, const std::string& what, const Cell& cell) {
  file.WriteLn("Lag t autocorrelations, t = 0, ..., " + IntText(kMaximumLag));
  file.WriteLn("---------------------------------------");
  file.WriteLn();
  file.WriteLn(what);
  file.WriteLn();
  file.WriteLn("Warning: autocorrelations are based on one subchain with " + IntText(N) +
               " iterations: there may be substantial variation.");
  file.WriteLn();
  file.WriteLn("m = [ ");

  R_Ar lagged(cells + 1, 0.0);
  R_Ar g0(cells + 1, 0.0);
  R_Ar previous(cells + 1, 0.0);
  R_Ar sum(cells + 1, 0.0);
  std::vector<uint8_t> stopped(cells + 1, 0);
  for (int t = 0; t <= kMaximumLag; ++t) {
    WriteLagRow(lagged, cells, N, file, t, cell);
    if (t == 0) {
      for (int c = 1; c <= cells; ++c) g0[c] = lagged[c];
    }
    for (int c = 1; c <= cells; ++c) {
      if (stopped[c]) continue;
      const double current = lagged[c];
      const double before = previous[c];
      if (t % 2 == 1) {
        // The sum ends before the first pair that is negative or whose odd
        // lag rises; that pair was never added, so nothing is taken back.
        if (current > before || before + current < 0) {
          stopped[c] = 1;
        } else {
          sum[c] += before + current;
        }
      }
      previous[c] = current;
    }
  }
  file.WriteLn("]");
  file.WriteLn();

  file.WriteLn("Efficiency of MCMC sampling scheme:");
  file.WriteLn("-----------------------------------");
  file.WriteLn();
  file.WriteLn("Monte Carlo standard error (truncated window estimator: initial convex sequence estimator: Zarnovy (1992)) based on " +
               IntText(N) + " iterations: ");
  file.WriteLn();
  R_Ar variance(cells + 1, 0.0);
  for (int c = 1; c <= cells; ++c) {
    variance[c] = 2 * sum[c] - g0[c];
    file.Write(" ");
    if (variance[c] < 0) {
      // Short or strongly alternating chains can make the truncated sum
      // smaller than g(0): no standard error can be formed.
      file.Write("  negative");
    } else {
      file.Write(FixedText(N > 0 ? std::sqrt(variance[c] / N) : 0.0, 10, 6));
    }
  }
  file.WriteLn();
  file.WriteLn();

  file.WriteLn("Inefficiency factors based on " + IntText(N) + " iterations ");
  file.WriteLn();
  for (int c = 1; c <= cells; ++c) {
    file.Write(" ");
    if (g0[c] <= 0) {
      // A trace that never moves has no variance to compare with.
      file.Write("  constant");
    } else if (variance[c] < 0) {
      file.Write("  negative");
    } else {
      file.Write(FixedText(variance[c] / g0[c], 10, 6));
    }
  }
  file.WriteLn();
  file.WriteLn();
}

// --- Batch-means sections ----------------------------------------------------------

void WriteBatchMeansLogHeading(TextFile& log) {
  log.WriteLn();
  log.WriteLn("Batch means: lag 1 autocorrelation:");
  log.WriteLn("-----------------------------------");
  log.WriteLn();
}

// One value of a batch-means file, (11:6). A value that fills its 11
// columns (1000 and above, or -100 and below) would run into the one
// before it, and Matlab would read the two as one number: it gets a blank
// before it.
void WriteBatchValue(TextFile& file, double x) {
  const std::string text = FixedText(x, 11, 6);
  if (text.front() != ' ') file.Write(" ");
  file.Write(text);
}

// The data file label + ".m": "x = [ ", one line per batch, and the
// closing bracket. value(t, sink) writes the values of batch t.
template <class Values>
void WriteBatchMeansFile(const std::string& label, int N, const Values& values) {
  TextFile file(label + ".m");
  file.RewriteAtomically();
  file.Write("x = [ ");
  for (int t = 1; t <= N; ++t) {
    values(t, file);
    file.WriteLn();
  }
  file.WriteLn("]");
  file.Close();
}

// Mean and standard deviation (divisor N - 1, 1 when N < 2) of one cell.
template <class Series>
void CellMeanAndDeviation(const Series& x, int N, double& mean, double& deviation) {
  long double total = 0;
  for (int t = 1; t <= N; ++t) total += x[t];
  mean = N > 0 ? static_cast<double>(total / N) : 0.0;
  long double squares = 0;
  for (int t = 1; t <= N; ++t) squares += (x[t] - mean) * (x[t] - mean);
  deviation = std::sqrt(static_cast<double>(squares / (N < 2 ? 1 : N - 1)));
}

}  // namespace

void StoreBatchMeans(bool bayesian, bool randomEffects, int iteration, int p, int n, int k, BatchMeansSums& sums,
                     BatchMeansStorage& storage, int m) {
  if (iteration % 10 != 0 || !(bayesian || randomEffects)) return;
  const int b = iteration / 10;
  const double c = 10.0 * m;
  if (bayesian) {
    EnsureBatch(storage.theta, p, b);
    EnsureBatch(storage.thetaProducts, p, p, b);
    for (int j = 1; j <= p; ++j) {
      storage.theta[j][b] = sums.theta[j] / c;
      sums.theta[j] = 0;
      for (int l = 1; l <= p; ++l) {
        storage.thetaProducts[j][l][b] = sums.thetaProducts[j][l] / c;
        sums.thetaProducts[j][l] = 0;
      }
    }
  }
  if (randomEffects) {
    EnsureBatch(storage.effects, n, k, b);
    EnsureBatch(storage.positive, n, k, b);
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= k; ++j) {
        storage.effects[i][j][b] = sums.effects[i][j] / c;
        storage.positive[i][j][b] = sums.positive[i][j] / c;
        sums.effects[i][j] = 0;
        sums.positive[i][j] = 0;
      }
    }
    if (bayesian) {
      EnsureBatch(storage.covariance, k, k, b);
      for (int j = 1; j <= k; ++j) {
        for (int l = 1; l <= k; ++l) {
          storage.covariance[j][l][b] = sums.covariance[j][l] / c;
          sums.covariance[j][l] = 0;
        }
      }
    }
  }
}

void WriteBatchMeansHeader(bool bayesian, TextFile& log, bool randomEffects) {
  if (!(bayesian || randomEffects)) return;
  log.WriteLn();
  log.WriteLn("Alternative estimates of the Monte Carlo s.e. (batch means estimates) are given in the output file.");
  log.WriteLn("To be valid as approximation, the lag 1 batch means autocorrelations printed below should not exceed 0.05 much.");
  log.WriteLn();
  log.WriteLn("Observe: the lag 1 batch means autocorrelations are printed in the order:");
  int number = 0;
  const auto item = [&](const std::string& text) { log.WriteLn("   " + IntText(++number) + text); };
  if (randomEffects) {
    item(". actor-dependent random effects");
    item(". positive posterior probability of actor-dependent random effects");
    item(". covariance matrix of actor-dependent random effects");
  }
  item(". first posterior moment of parameter vector");
  item(". second posterior moment of parameter vector");
  log.WriteLn();
}

void BatchMeansVector(int p, TPVector& mean, int N, const std::string& label, TextFile& log, const rrarray& series,
                      TPMatrix& covariance) {
  const int divisor = N < 1 ? 1 : N;
  for (int j = 1; j <= p; ++j) {
    long double total = 0;
    for (int t = 1; t <= N; ++t) total += series[j][t];
    mean[j] = static_cast<double>(total / divisor);
  }
  const int spread = N < 2 ? 1 : N - 1;
  for (int j = 1; j <= p; ++j) {
    for (int l = 1; l <= p; ++l) {
      long double products = 0;
      for (int t = 1; t <= N; ++t) products += (series[j][t] - mean[j]) * (series[l][t] - mean[l]);
      covariance[j][l] = static_cast<double>(products / spread);
    }
  }
  WriteBatchMeansLogHeading(log);
  R_Ar autocovariances;
  LagAutocorrelationRow(autocovariances, p, N, log, 1, series);
  log.WriteLn();
  WriteBatchMeansFile(label, N, [&](int t, TextFile& file) {
    for (int j = 1; j <= p; ++j) WriteBatchValue(file, series[j][t]);
  });
}

namespace {

// The batch means of a rows x columns table of series: each cell's mean and
// deviation, the lag 1 autocorrelations into the log, the file of the
// series. Table is a TPMatrix or a sized rrarray.
template <typename Table>
void BatchMeansOfTable(int rows, int columns, Table& mean, Table& standardDeviations, int N,
                       const std::string& label, TextFile& log, const rrrarray& series) {
  for (int i = 1; i <= rows; ++i) {
    for (int j = 1; j <= columns; ++j) {
      CellMeanAndDeviation(series[i][j], N, mean[i][j], standardDeviations[i][j]);
    }
  }
  WriteBatchMeansLogHeading(log);
  R_Ar autocovariances;
  LagAutocorrelationRows(autocovariances, columns, rows, log, 1, series, N);
  log.WriteLn();
  WriteBatchMeansFile(label, N, [&](int t, TextFile& file) {
    for (int i = 1; i <= rows; ++i) {
      for (int j = 1; j <= columns; ++j) WriteBatchValue(file, series[i][j][t]);
    }
  });
}

}  // namespace

void BatchMeansMatrix(int p, TPMatrix& mean, int N, const std::string& label, TextFile& log,
                      TPMatrix& standardDeviations, const rrrarray& series) {
  BatchMeansOfTable(p, p, mean, standardDeviations, N, label, log, series);
}

void BatchMeansActors(rrarray& mean, int n, int k, const std::string& label, TextFile& log,
                      rrarray& standardDeviations, const rrrarray& series, int N) {
  mean.assign(n + 1, R_Ar(k + 1, 0.0));
  standardDeviations.assign(n + 1, R_Ar(k + 1, 0.0));
  BatchMeansOfTable(n, k, mean, standardDeviations, N, label, log, series);
}

void LagAutocorrelationRow(R_Ar& out, int p, int N, TextFile& file, int lag, const rrarray& series) {
  WriteLagRow(out, p, N, file, lag, [&](int c) -> const R_Ar& { return series[c]; });
}

void LagAutocorrelationRows(R_Ar& out, int columns, int rows, TextFile& file, int lag, const rrrarray& series, int N) {
  WriteLagRow(out, columns * rows, N, file, lag, [&](int c) -> const R_Ar& {
    const int j = (c - 1) / rows + 1;
    const int i = (c - 1) % rows + 1;
    return series[i][j];
  });
}

void EfficiencyReport(TextFile& file, int N, int p, const rrarray& series) {
  WriteEfficiency(file, N, p, "Parameter vector.", [&](int c) -> const R_Ar& { return series[c]; });
}

void EfficiencyReportActors(TextFile& file, int kind, int N, const rrrarray& series, int columns, int rows) {
  const std::string what =
      kind == 1 ? "Actor-dependent random effects." : "Covariance matrix of actor-dependent random effects.";
  WriteEfficiency(file, N, columns * rows, what, [&](int c) -> const R_Ar& {
    const int j = (c - 1) / rows + 1;
    const int i = (c - 1) % rows + 1;
    return series[i][j];
  });
}

}  // namespace malvexa
