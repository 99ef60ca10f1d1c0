// How reliable the averages of the Markov chain Monte Carlo runs are: batch
// means of the sample averages gathered during the stochastic approximation
// (each series with its mean, spread, lag 1 autocorrelation and a Matlab data
// file), lag autocorrelation rows, and the efficiency report of a long run
// (autocorrelation function to lag 100, Monte Carlo standard error by the
// initial sequence estimator, inefficiency factor).
//
// Series are indexed from 1: a vector series x[k][t] (coordinate k, batch or
// sample t), a matrix series x[j][k][t] and an actor series x[i][j][t]
// (actor i, coefficient j).
#pragma once

#include <string>

#include "lib/project/matrix_types.h"
#include "platform/text_file.h"

namespace malvexa {

// The running sums of the sample averages that the sampler accumulates
// between two batches (sized by the sampler: effects and positive n x k,
// rows and columns from 1).
struct BatchMeansSums {
  TPVector theta;           // sum of the parameter vectors
  TPMatrix thetaProducts;   // sum of their outer products
  rrarray effects;          // sum of the random coefficients
  rrarray positive;         // sum of the indicators "coefficient > 0"
  TPMatrix covariance;      // sum of the covariance matrices of the coefficients
};

// The batch means, one batch per index t of the last dimension.
struct BatchMeansStorage {
  rrarray theta;            // [k][t], first posterior moment
  rrrarray thetaProducts;   // [j][k][t], second posterior moment
  rrrarray effects;         // [i][j][t]
  rrrarray positive;        // [i][j][t]
  rrrarray covariance;      // [j][k][t]
};

// At an iteration divisible by 10, with at least one flag set: the sums
// divided by 10 m become batch trunc(iteration / 10) and the sums are
// cleared (parameters with the Bayesian flag; coefficients and indicators
// with the random-coefficient flag, their covariance with both). A storage
// too short for the batch is lengthened.
void StoreBatchMeans(bool bayesian, bool randomEffects, int iteration, int p, int n, int k, BatchMeansSums& sums,
                     BatchMeansStorage& storage, int m);

// The heading of the batch-means sections in the log; nothing without a flag.
void WriteBatchMeansHeader(bool bayesian, platform::TextFile& log, bool randomEffects);

// The series of N batch means of a vector of p coordinates: mean (divided by
// max(N, 1)), covariance matrix (divisor N - 1, 1 when N < 2), the lag 1
// autocorrelations in the log and the file label + ".m".
void BatchMeansVector(int p, TPVector& mean, int N, const std::string& label, platform::TextFile& log, const rrarray& series,
                      TPMatrix& covariance);

// The same for a p x p matrix series; spread is the standard deviation of
// every cell.
void BatchMeansMatrix(int p, TPMatrix& mean, int N, const std::string& label, platform::TextFile& log,
                      TPMatrix& standardDeviations, const rrrarray& series);

// The same for an actor series of n actors with k coefficients; mean and
// standardDeviations are made n x k.
void BatchMeansActors(rrarray& mean, int n, int k, const std::string& label, platform::TextFile& log,
                      rrarray& standardDeviations, const rrrarray& series, int N);

// For each coordinate k = 1..p: out[k] := the autocovariance at the lag
// (divisor N; 0 when N = 0), and the autocorrelation written as a blank and
// a real (6:6); then " ;" and a line end. out is lengthened when too short.
void LagAutocorrelationRow(R_Ar& out, int p, int N, platform::TextFile& file, int lag, const rrarray& series);

// The same for every cell of a matrix or actor series, column by column
// (for column j, rows 1..rows); cell (i, j) is out[(j - 1) rows + i].
void LagAutocorrelationRows(R_Ar& out, int columns, int rows, platform::TextFile& file, int lag, const rrrarray& series, int N);

// The autocorrelation function to lag 100 of N samples of a vector series,
// the Monte Carlo standard errors of the means and the inefficiency factors.
void EfficiencyReport(platform::TextFile& file, int N, int p, const rrarray& series);

// The same for an actor series (kind 1) or a matrix series (kind 2), written
// column by column.
void EfficiencyReportActors(platform::TextFile& file, int kind, int N, const rrrarray& series, int columns, int rows);

}  // namespace malvexa
