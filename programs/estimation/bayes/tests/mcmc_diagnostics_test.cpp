/*
 * Checks the Markov chain diagnostics by exact numbers and exact text: rows of lag
 * autocorrelations, means over batches of iterations, and the efficiency reports built on
 * autocovariances. The series are built in memory with index 0 left as a filler, so that
 * coordinates, cells and samples count from 1 as the routines expect. What a routine logs goes
 * through one text file and comes back as a string, while the batch means routines also leave a
 * Matlab file that is read by its name. Expected values are worked out by hand from short series
 * such as 1, 2, 4, 3, often beside a constant one whose variance is zero.
 */
#include "programs/estimation/bayes/mcmc_diagnostics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/test_support/temp_dir.h"
#include "platform/text_file.h"

namespace malvexa {
namespace {

using platform::TextFile;
using testing::ReadWholeFile;
using testing::TempDir;

// A vector series x[k][t] from its coordinates' samples.
rrarray VectorSeries(const std::vector<std::vector<double>>& coordinates) {
  // One element more than there are coordinates: x[0] stays an empty row, and coordinate k of the
  // argument, counted from 0, becomes x[k + 1].
  rrarray x(coordinates.size() + 1);
  for (std::size_t k = 0; k < coordinates.size(); ++k) {
    // The leading 0 is a filler, so the first sample stands at t = 1: {1, 2, 4, 3} is stored as 0,
    // 1, 2, 4, 3. A coordinate without samples still gets its filler.
    x[k + 1].assign(1, 0.0);
    x[k + 1].insert(x[k + 1].end(), coordinates[k].begin(), coordinates[k].end());
  }
  return x;
}

// A table series x[i][j][t] of rows x columns cells; value(i, j, t).
template <class Value>
rrrarray TableSeries(int rows, int columns, int N, const Value& value) {
  // Each dimension is one larger than its count. Cells with a zero index keep 0.0 and are no part
  // of the series, so a routine that started at 0 would get a wrong mean.
  rrrarray x(rows + 1, rrarray(columns + 1, R_Ar(N + 1, 0.0)));
  for (int i = 1; i <= rows; ++i) {
    for (int j = 1; j <= columns; ++j) {
      for (int t = 1; t <= N; ++t) x[i][j][t] = value(i, j, t);
    }
  }
  return x;
}

class McmcDiagnosticsTest : public ::testing::Test {
 protected:
  // Everything the routine writes into one text file.
  template <class Writer>
  std::string Written(const Writer& writer) {
    {
      // The inner scope closes and destroys the file before it is read back, so the text is
      // complete. Each call rewrites the same file, and the result therefore holds the output of
      // its own writer alone.
      TextFile file("written.txt");
      file.Rewrite();
      writer(file);
      file.Close();
    }
    return ReadWholeFile("written.txt");
  }

  // Held by the fixture, which gtest builds anew for each test, so it exists before the test body
  // starts and goes after it ends.
  TempDir dir_;
};

// x = 1, 2, 4, 3: mean 2.5, deviations -1.5, -0.5, 1.5, 0.5, sum of squares
// 5. Lag 1: 0.75 - 0.75 + 0.75 = 0.75; lag 2: -2.25 - 0.25 = -2.5; lag 3:
// -0.75; lag 4 and beyond: nothing to sum.
TEST_F(McmcDiagnosticsTest, LagRowWritesAutocorrelationsAndReturnsAutocovariances) {
  // The constant second coordinate has a sum of squares of 0, so its autocorrelation would be 0 /
  // 0; the row must show 0.000000 for it at each lag, lag 0 included.
  const rrarray x = VectorSeries({{1, 2, 4, 3}, {7, 7, 7, 7}});
  struct Case {
    int lag;
    const char* row;
    double autocovariance;
  };
  // The row and the returned value scale the same sum differently. At lag 1 the sum 0.75 is
  // written as 0.75 / 5 = 0.15 but returned as 0.75 / 4 = 0.1875, and the divisor stays N = 4 at
  // the higher lags instead of shrinking to N - lag.
  const Case cases[] = {
      {0, " 1.000000 0.000000 ;\r\n", 5.0 / 4},
      {1, " 0.150000 0.000000 ;\r\n", 0.75 / 4},
      {2, " -0.500000 0.000000 ;\r\n", -2.5 / 4},
      {3, " -0.150000 0.000000 ;\r\n", -0.75 / 4},
      {4, " 0.000000 0.000000 ;\r\n", 0.0},
      {7, " 0.000000 0.000000 ;\r\n", 0.0},
  };
  for (const Case& c : cases) {
    R_Ar out;
    EXPECT_EQ(Written([&](TextFile& f) { LagAutocorrelationRow(out, 2, 4, f, c.lag, x); }), c.row) << c.lag;
    // The array is passed in empty, so the routine must size it itself: two coordinates plus the
    // unused index 0. The assertion stops the test before out[1] and out[2] could be read out of
    // range.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_DOUBLE_EQ(out[1], c.autocovariance) << c.lag;
    EXPECT_DOUBLE_EQ(out[2], 0.0) << c.lag;
  }
}

// With N = 0 there is nothing to average or divide by, and both the row and the returned
// autocovariance must be plain zeros.
TEST_F(McmcDiagnosticsTest, LagRowOfNoSamplesOrOverflowingMeanStaysFinite) {
  R_Ar out;
  EXPECT_EQ(Written([&](TextFile& f) { LagAutocorrelationRow(out, 1, 0, f, 1, VectorSeries({{}})); }),
            " 0.000000 ;\r\n");
  EXPECT_EQ(out[1], 0.0);
  // The mean overflows to infinity; the series is then taken about 0.
  const rrarray huge = VectorSeries({{1e308, 1e308}});
  // The sum 2e308 is beyond the largest double, about 1.8e308. Deviations from an infinite mean
  // would be infinite too, and a ratio of infinities is nan; the check asks only that no nan
  // reaches the file, not for a particular number.
  const std::string row = Written([&](TextFile& f) { LagAutocorrelationRow(out, 1, 2, f, 0, huge); });
  EXPECT_EQ(row.find("nan"), std::string::npos) << row;
}

// Cells of a 2 x 3 table, each a different multiple of one varying series
// or a constant: the row runs column by column, and out[(j - 1) rows + i] is
// cell (i, j).
TEST_F(McmcDiagnosticsTest, LagRowsRunColumnByColumn) {
  // The 0 in front is the filler for t = 0, which is not sampled; the lambda is called with t from
  // 1 to 4.
  const double base[] = {0, 1, 2, 4, 3};
  // Cell (1, 2) and (2, 3) vary; the others are constant.
  const rrrarray x = TableSeries(2, 3, 4, [&](int i, int j, int t) {
    // By (j - 1) rows + i with two rows, cell (1, 2) goes to place 2 + 1 = 3 and cell (2, 3) to
    // place 4 + 2 = 6, the two nonzero places of the expected row.
    if (i == 1 && j == 2) return base[t];
    if (i == 2 && j == 3) return -2 * base[t];
    return 10.0 * i + j;
  });
  R_Ar out;
  EXPECT_EQ(Written([&](TextFile& f) { LagAutocorrelationRows(out, 3, 2, f, 1, x, 4); }),
            " 0.000000 0.000000 0.150000 0.000000 0.000000 0.150000 ;\r\n");
  ASSERT_EQ(out.size(), 7u);
  EXPECT_DOUBLE_EQ(out[3], 0.75 / 4);
  // A factor of -2 cancels in the autocorrelation, which stays 0.15, but enters the autocovariance
  // squared, hence 4 times the value of out[3].
  EXPECT_DOUBLE_EQ(out[6], 4 * 0.75 / 4);
  for (int c : {1, 2, 4, 5}) EXPECT_EQ(out[c], 0.0) << c;
}

// The three groups depend on different flags: parameter sums are stored for Bayesian runs, effects
// and their positive counts with random effects, and the covariance sums only when both hold.
// Iteration 25 stores nothing, not being a multiple of ten.
TEST_F(McmcDiagnosticsTest, StoreBatchMeansOnlyAtMultiplesOfTenAndForItsFlags) {
  const int p = 2, n = 2, k = 1, m = 3;
  struct Case {
    bool bayesian, randomEffects;
    int iteration;
    bool thetaStored, effectsStored, covarianceStored;
  };
  const Case cases[] = {
      {true, true, 25, false, false, false},   {true, false, 30, true, false, false},
      {false, true, 30, false, true, false},   {true, true, 30, true, true, true},
      {false, false, 30, false, false, false},
  };
  for (const Case& c : cases) {
    BatchMeansSums sums;
    // The sums differ so that each quotient by 30 is recognisable: 60 gives 2, -30 gives -1, 15
    // gives 0.5, 6 gives 0.2, 27 gives 0.9 and 3 gives 0.1.
    sums.theta[1] = 60;
    sums.theta[2] = -30;
    sums.thetaProducts[1][2] = 15;
    // These two tables depend on the numbers of actors and coefficients and must be sized by the
    // caller before sums are put into them; the other sums can be indexed straight away.
    sums.effects.assign(n + 1, R_Ar(k + 1, 0.0));
    sums.positive.assign(n + 1, R_Ar(k + 1, 0.0));
    sums.effects[2][1] = 6;
    sums.positive[1][1] = 27;
    sums.covariance[1][1] = 3;
    BatchMeansStorage storage;
    StoreBatchMeans(c.bayesian, c.randomEffects, c.iteration, p, n, k, sums, storage, m);
    const std::string what = std::to_string(c.iteration) + (c.bayesian ? " B" : "") + (c.randomEffects ? " R" : "");
    // Divisor 10 m = 30; batch 3.
    if (c.thetaStored) {
      // Batch 3 is the first one stored here, so the storage must grow to index 3 although batches
      // 1 and 2 were not written. The assertion guards the reads that follow.
      ASSERT_GE(storage.theta[1].size(), 4u) << what;
      EXPECT_DOUBLE_EQ(storage.theta[1][3], 2.0) << what;
      EXPECT_DOUBLE_EQ(storage.theta[2][3], -1.0) << what;
      EXPECT_DOUBLE_EQ(storage.thetaProducts[1][2][3], 0.5) << what;
      // Storing also clears the sum, otherwise the next batch would contain this one again.
      EXPECT_EQ(sums.theta[1], 0.0) << what;
      EXPECT_EQ(sums.thetaProducts[1][2], 0.0) << what;
    } else {
      // A group that is not due keeps both sides untouched: its storage is not even allocated, and
      // its running sum stays for a later call.
      EXPECT_TRUE(storage.theta.empty()) << what;
      EXPECT_EQ(sums.theta[1], 60.0) << what;
    }
    if (c.effectsStored) {
      EXPECT_DOUBLE_EQ(storage.effects[2][1][3], 0.2) << what;
      EXPECT_DOUBLE_EQ(storage.positive[1][1][3], 0.9) << what;
      EXPECT_EQ(sums.effects[2][1], 0.0) << what;
      EXPECT_EQ(sums.positive[1][1], 0.0) << what;
    } else {
      EXPECT_TRUE(storage.effects.empty()) << what;
      EXPECT_EQ(sums.effects[2][1], 6.0) << what;
    }
    if (c.covarianceStored) {
      EXPECT_DOUBLE_EQ(storage.covariance[1][1][3], 0.1) << what;
      EXPECT_EQ(sums.covariance[1][1], 0.0) << what;
    } else {
      EXPECT_TRUE(storage.covariance.empty()) << what;
      EXPECT_EQ(sums.covariance[1][1], 3.0) << what;
    }
  }
}

// With m = 1 the divisor is 10 at both calls, so 10 / 10 = 1 goes to batch 1 and 20 / 10 = 2 to
// batch 2. The second call has to lengthen the storage without clearing what the first one put
// there.
TEST_F(McmcDiagnosticsTest, StoreBatchMeansKeepsEarlierBatches) {
  BatchMeansSums sums;
  BatchMeansStorage storage;
  sums.theta[1] = 10;
  StoreBatchMeans(true, false, 10, 1, 0, 0, sums, storage, 1);
  sums.theta[1] = 20;
  StoreBatchMeans(true, false, 20, 1, 0, 0, sums, storage, 1);
  EXPECT_DOUBLE_EQ(storage.theta[1][1], 1.0);
  EXPECT_DOUBLE_EQ(storage.theta[1][2], 2.0);
}

TEST_F(McmcDiagnosticsTest, BatchMeansHeaderListsTheSeriesInTheirOrder) {
  const std::string intro =
      "\r\nAlternative estimates of the Monte Carlo s.e. (batch means estimates) are given in the output file.\r\n"
      "To be valid as approximation, the lag 1 batch means autocorrelations printed below should not exceed 0.05 "
      "much.\r\n\r\nObserve: the lag 1 batch means autocorrelations are printed in the order:\r\n";
  // The text starts after the number because the number moves: the moments of the parameter vector
  // are entries 1 and 2 without random effects, but 4 and 5 once three effect series precede them.
  const std::string moments =
      ". first posterior moment of parameter vector\r\n";
  struct Case {
    bool bayesian, randomEffects;
    std::string expected;
  };
  const Case cases[] = {
      {false, false, ""},
      {true, false,
       intro + "   1" + moments + "   2. second posterior moment of parameter vector\r\n\r\n"},
      {false, true,
       intro + "   1. actor-dependent random effects\r\n"
               "   2. positive posterior probability of actor-dependent random effects\r\n"
               "   3. covariance matrix of actor-dependent random effects\r\n"
               "   4" + moments + "   5. second posterior moment of parameter vector\r\n\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Written([&](TextFile& f) { WriteBatchMeansHeader(c.bayesian, f, c.randomEffects); }), c.expected)
        << c.bayesian << c.randomEffects;
  }
}

const char kBatchHeading[] =
    "\r\nBatch means: lag 1 autocorrelation:\r\n-----------------------------------\r\n\r\n";

// Coordinate 1: 1, 2, 6 (mean 3, deviations -2, -1, 3); coordinate 2: 0.5,
// -1, 0.5 (mean 0). Covariances with divisor 2: 7, 0.75 and 0.75; lag 1
// autocorrelations -1/14 and -1/1.5.
TEST_F(McmcDiagnosticsTest, BatchMeansVectorReportsMeansCovarianceAndFile) {
  // The covariance of the two coordinates is (-2 * 0.5 + -1 * -1 + 3 * 0.5) / 2 = 0.75, which
  // happens to equal the second variance; both triangles of the matrix must be filled with it.
  const rrarray x = VectorSeries({{1, 2, 6}, {0.5, -1, 0.5}});
  TPVector mean;
  TPMatrix covariance;
  const std::string log =
      Written([&](TextFile& f) { BatchMeansVector(2, mean, 3, "batchmeans_MI_theta", f, x, covariance); });
  EXPECT_DOUBLE_EQ(mean[1], 3.0);
  EXPECT_DOUBLE_EQ(mean[2], 0.0);
  EXPECT_DOUBLE_EQ(covariance[1][1], 7.0);
  EXPECT_DOUBLE_EQ(covariance[2][2], 0.75);
  EXPECT_DOUBLE_EQ(covariance[1][2], 0.75);
  EXPECT_DOUBLE_EQ(covariance[2][1], 0.75);
  EXPECT_EQ(log, std::string(kBatchHeading) + " -0.071429 -0.666667 ;\r\n\r\n");
  // The routine adds ".m" to the name it is given. The file has one row per batch and one column
  // per coordinate, the first row standing on the line of the opening bracket.
  EXPECT_EQ(ReadWholeFile("batchmeans_MI_theta.m"),
            "x = [    1.000000   0.500000\r\n"
            "   2.000000  -1.000000\r\n"
            "   6.000000   0.500000\r\n"
            "]\r\n");
}

TEST_F(McmcDiagnosticsTest, BatchMeansVectorOfOneOrNoBatch) {
  struct Case {
    int N;
    double mean;
    const char* file;
  };
  // One batch has a mean but no spread, as the divisor N - 1 would be 0; no batch gives mean 0 and
  // an empty matrix closed on its own line.
  const Case cases[] = {{1, 4.0, "x = [    4.000000\r\n]\r\n"}, {0, 0.0, "x = [ ]\r\n"}};
  for (const Case& c : cases) {
    // The series holds a sample even in the case N = 0, so it is the count passed in, not the
    // length of the series, that decides what is used.
    const rrarray x = VectorSeries({{4}});
    TPVector mean;
    TPMatrix covariance;
    // A value that must be overwritten: a routine that merely skipped the covariance for fewer
    // than two batches would leave 99 here.
    covariance[1][1] = 99;
    Written([&](TextFile& f) { BatchMeansVector(1, mean, c.N, "one", f, x, covariance); });
    EXPECT_EQ(mean[1], c.mean) << c.N;
    EXPECT_EQ(covariance[1][1], 0.0) << c.N;
    EXPECT_EQ(ReadWholeFile("one.m"), c.file) << c.N;
  }
}

// Cell (j, k) at batch t is 10 j + k + t^2 for t = 1, 2: mean 10 j + k + 2.5,
// deviations -1.5 and 1.5, standard deviation sqrt(4.5).
TEST_F(McmcDiagnosticsTest, BatchMeansMatrixWritesCellsRowByRowAndLogsColumnByColumn) {
  // Batch 1 adds 1 and batch 2 adds 4 to 10 j + k. A row of the file therefore reads cells (1,1),
  // (1,2), (2,1), (2,2), that is 12, 13, 22, 23 for batch 1.
  const rrrarray x = TableSeries(2, 2, 2, [](int j, int k, int t) { return 10.0 * j + k + t * t; });
  TPMatrix mean, deviations;
  const std::string log =
      Written([&](TextFile& f) { BatchMeansMatrix(2, mean, 2, "batchmeans_CovRE", f, deviations, x); });
  for (int j = 1; j <= 2; ++j) {
    for (int k = 1; k <= 2; ++k) {
      EXPECT_DOUBLE_EQ(mean[j][k], 10.0 * j + k + 2.5);
      EXPECT_DOUBLE_EQ(deviations[j][k], std::sqrt(4.5));
    }
  }
  // Lag 1 of two points about their mean: (-1.5)(1.5) / 4.5 = -0.5.
  EXPECT_EQ(log, std::string(kBatchHeading) + " -0.500000 -0.500000 -0.500000 -0.500000 ;\r\n\r\n");
  EXPECT_EQ(ReadWholeFile("batchmeans_CovRE.m"),
            "x = [   12.000000  13.000000  22.000000  23.000000\r\n"
            "  15.000000  16.000000  25.000000  26.000000\r\n"
            "]\r\n");
}

// Two actors, two coefficients; actor 2's first coefficient is constant so
// the log row shows where it stands: coefficient 1 of actors 1 and 2, then
// coefficient 2 of actors 1 and 2.
TEST_F(McmcDiagnosticsTest, BatchMeansActorsWritesEveryActorsCoefficientsPerBatch) {
  const double series[] = {0, 1, 2, 4, 3};
  // The factor i + j tells the varying cells apart: 2 for (1, 1), 3 for (1, 2) and 4 for (2, 2).
  // The first file row is thus 2, 3, 0.5, 4, actor by actor, unlike the log.
  const rrrarray x = TableSeries(2, 2, 4, [&](int i, int j, int t) {
    if (i == 2 && j == 1) return 0.5;
    return series[t] * (i + j);
  });
  rrarray mean, deviations;
  const std::string log =
      Written([&](TextFile& f) { BatchMeansActors(mean, 2, 2, "batchmeans_RE", f, deviations, x, 4); });
  // Means and deviations arrive empty and are sized by the routine, actors first and then
  // coefficients, each with its unused index 0.
  ASSERT_EQ(mean.size(), 3u);
  EXPECT_DOUBLE_EQ(mean[1][1], 2 * 2.5);
  EXPECT_DOUBLE_EQ(mean[2][1], 0.5);
  EXPECT_DOUBLE_EQ(mean[2][2], 4 * 2.5);
  // Sum of squared deviations of 1, 2, 4, 3 is 5; divisor 3.
  EXPECT_DOUBLE_EQ(deviations[1][2], 3 * std::sqrt(5.0 / 3));
  EXPECT_EQ(deviations[2][1], 0.0);
  EXPECT_EQ(log, std::string(kBatchHeading) + " 0.150000 0.000000 0.150000 0.150000 ;\r\n\r\n");
  EXPECT_EQ(ReadWholeFile("batchmeans_RE.m"),
            "x = [    2.000000   3.000000   0.500000   4.000000\r\n"
            "   4.000000   6.000000   0.500000   8.000000\r\n"
            "   8.000000  12.000000   0.500000  16.000000\r\n"
            "   6.000000   9.000000   0.500000  12.000000\r\n"
            "]\r\n");
}

// Values that fill their 11 columns stay apart from the one before them, so
// that each row keeps its number of values.
TEST_F(McmcDiagnosticsTest, BatchMeansFileKeepsWideValuesApart) {
  // 1221.602011 and -123.456789 are exactly 11 characters and 12345.500000 is 12, so padding to 11
  // columns alone would leave no blank before them.
  const rrarray x = VectorSeries({{53.300301, 1.5}, {1221.602011, -2.25}, {-123.456789, 12345.5}});
  TPVector mean;
  TPMatrix covariance;
  Written([&](TextFile& f) { BatchMeansVector(3, mean, 2, "batchmeans_MI_theta", f, x, covariance); });
  EXPECT_EQ(ReadWholeFile("batchmeans_MI_theta.m"),
            "x = [   53.300301 1221.602011 -123.456789\r\n"
            "   1.500000  -2.250000 12345.500000\r\n"
            "]\r\n");
}

// The earlier text is longer than the new matrix, so a file overwritten in place without being cut
// would still show its end.
TEST_F(McmcDiagnosticsTest, BatchMeansFileReplacesAnEarlierOne) {
  platform::TextFile old("batchmeans_posRE.m");
  old.Rewrite();
  old.WriteLn("an earlier run's batches, longer than this one's");
  old.Close();
  const rrrarray x = TableSeries(1, 1, 1, [](int, int, int) { return 1.0; });
  rrarray mean, deviations;
  Written([&](TextFile& f) { BatchMeansActors(mean, 1, 1, "batchmeans_posRE", f, deviations, x, 1); });
  EXPECT_EQ(ReadWholeFile("batchmeans_posRE.m"), "x = [    1.000000\r\n]\r\n");
}

// The lines of the report around its numbers.
std::string EfficiencyHeading(const std::string& what, int N) {
  // Runs up to the opening of the lag matrix, so a test can append its rows directly. N appears in
  // the warning as the length of the subchain.
  return "Lag t autocorrelations, t = 0, ..., 100\r\n---------------------------------------\r\n\r\n" + what +
         "\r\n\r\nWarning: autocorrelations are based on one subchain with " + std::to_string(N) +
         " iterations: there may be substantial variation.\r\n\r\nm = [ \r\n";
}

std::string EfficiencyTail(int N, const std::string& errors, const std::string& factors) {
  return "]\r\n\r\nEfficiency of MCMC sampling scheme:\r\n-----------------------------------\r\n\r\n"
         "Monte Carlo standard error (truncated window estimator: initial convex sequence estimator: Zarnovy "
         "(1992)) based on " +
         std::to_string(N) + " iterations: \r\n\r\n" + errors + "\r\n\r\nInefficiency factors based on " +
         std::to_string(N) + " iterations \r\n\r\n" + factors + "\r\n\r\n";
}

// Serves the lags beyond the series, whose rows are all alike: the report has 101 rows however few
// samples there are.
std::string Repeated(const std::string& line, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += line;
  return text;
}

// A constant trace: zero autocovariance at every lag, no Monte Carlo error,
// and an inefficiency factor that cannot be formed.
TEST_F(McmcDiagnosticsTest, EfficiencyReportOfAConstantTraceSaysSo) {
  // Five equal samples still give rows for lags 0 to 100. The standard error is a true 0, whereas
  // the inefficiency would be 0 / 0 and is replaced by a word.
  const rrarray x = VectorSeries({{2.5, 2.5, 2.5, 2.5, 2.5}});
  EXPECT_EQ(Written([&](TextFile& f) { EfficiencyReport(f, 5, 1, x); }),
            EfficiencyHeading("Parameter vector.", 5) + Repeated(" 0.000000 ;\r\n", 101) +
                EfficiencyTail(5, "   0.000000", "   constant"));
}

// x = 1, 2, 4, 3 (autocovariances g0..g3 = 1.25, 0.1875, -0.625, -0.1875)
// beside a constant. Pair (g0, g1) is kept: S = 1.4375; at lag 3 g3 > g2
// stops the sum, and the pair (g2, g3) stays out of it. Long-run variance
// 2 S - g0 = 1.625: standard error sqrt(1.625 / 4), inefficiency
// 1.625 / 1.25 = 1.3.
TEST_F(McmcDiagnosticsTest, EfficiencyReportSumsAutocovariancesInPairs) {
  const rrarray x = VectorSeries({{1, 2, 4, 3}, {7, 7, 7, 7}});
  // Four rows for lags 0 to 3 and 97 of zeros make up the 101. They are the autocovariances over
  // g0, for example -0.625 / 1.25 = -0.5.
  const std::string lags = " 1.000000 0.000000 ;\r\n 0.150000 0.000000 ;\r\n -0.500000 0.000000 ;\r\n"
                           " -0.150000 0.000000 ;\r\n" +
                           Repeated(" 0.000000 0.000000 ;\r\n", 97);
  EXPECT_EQ(Written([&](TextFile& f) { EfficiencyReport(f, 4, 2, x); }),
            EfficiencyHeading("Parameter vector.", 4) + lags +
                EfficiencyTail(4, "   0.637377   0.000000", "   1.300000   constant"));
}

// x = 0, 1, 0, 3, 0: g0..g3 = 1.36, -0.768, 0.344, -0.384. The first pair
// is kept (S = 0.592); g2 + g3 < 0 stops the sum, and the long-run variance
// 2 S - g0 = -0.176 is negative.
TEST_F(McmcDiagnosticsTest, EfficiencyReportOfANegativeVarianceEstimateSaysSo) {
  const rrarray x = VectorSeries({{0, 1, 0, 3, 0}});
  const std::string report = Written([&](TextFile& f) { EfficiencyReport(f, 5, 1, x); });
  // The two headings differ only in the colon after "iterations", so this line looks at the
  // standard error and the next at the inefficiency factor. Neither may show the root or ratio of
  // the negative variance.
  EXPECT_NE(report.find("iterations: \r\n\r\n   negative\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("iterations \r\n\r\n   negative\r\n"), std::string::npos) << report;
}

// Actor series: the caption of the kind, and the standard errors and
// factors column by column (cell (1, 2), the varying one, comes third).
TEST_F(McmcDiagnosticsTest, EfficiencyReportActorsRunsColumnByColumn) {
  const double base[] = {0, 1, 2, 4, 3};
  const rrrarray x = TableSeries(2, 2, 4, [&](int i, int j, int t) { return i == 1 && j == 2 ? base[t] : 1.0; });
  struct Case {
    int kind;
    const char* caption;
  };
  const Case cases[] = {{1, "Actor-dependent random effects."},
                        {2, "Covariance matrix of actor-dependent random effects."}};
  for (const Case& c : cases) {
    const std::string report = Written([&](TextFile& f) { EfficiencyReportActors(f, c.kind, 4, x, 2, 2); });
    // rfind from position 0 matches only at the start, so this fixes the caption and the lag 0
    // row: 1 for the varying cell, 0 for the constant ones.
    EXPECT_EQ(report.rfind(EfficiencyHeading(c.caption, 4) + " 0.000000 0.000000 1.000000 0.000000 ;\r\n", 0), 0u)
        << report;
    // The tail is looked for anywhere because the lag rows between it and the beginning are not
    // compared here.
    EXPECT_NE(report.find(EfficiencyTail(4, "   0.000000   0.000000   0.637377   0.000000",
                                         "   constant   constant   1.300000   constant")),
              std::string::npos)
        << report;
  }
}

}  // namespace
}  // namespace malvexa
