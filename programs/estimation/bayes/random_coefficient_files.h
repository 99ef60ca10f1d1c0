// Actor-dependent random coefficients and their files: the actor count of the
// per-actor tables, the start values of the coefficients (RE.in, rewritten
// with the estimates after a run), the two optional parameter files of the
// maximum-likelihood set-up (FEE.dat, CovTheta.dat), the report of the
// observed change per actor, the report of the random part of the model, and
// the start-up of the coefficients' sampler state.
//
// Notation: n actors, k random coefficients (at most pmax), b an n x k table
// (rows 1..n, columns 1..k; row and column 0 unused), Sigma its k x k
// covariance matrix. Every file lies in the current directory.
//
// A file that exists but does not hold what it must (a value that is not a
// number, a start value beyond kLargestStartValue, too few or too many
// values on a line, too many lines) stops the run
// through ErrorStop with a message that names the file and the line; the
// output arguments are then left as they were.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "lib/project/matrix_types.h"
#include "lib/project/model_specification.h"
#include "lib/project/parameter_tables.h"

namespace malvexa {

inline constexpr const char* kRandomEffectsFileName = "RE.in";
inline constexpr const char* kFeeFileName = "FEE.dat";
inline constexpr const char* kCovThetaFileName = "CovTheta.dat";
inline constexpr const char* kScaleFileName = "ScaleCDRE.dat";

// The largest start value, in absolute value, of a parameter (FEE.dat) or a
// random coefficient (RE.in). The model takes exponentials of these values,
// clamped at this bound; a value beyond it would not be the one used, and
// a start of 1e300 kept the sampler from ever ending. Such a value is
// refused, naming the file and the line.
inline constexpr double kLargestStartValue = 700;

// The number of actors for the per-actor arrays: the project's own count.
int ReadActorCount(const ModelSpecification& spec);

// Fills b ((n + 1) x (k + 1), row and column 0 zero) with n rows of k
// standard normal draws; the sampler's draws (identity factor, all scales 1).
using StandardNormalRows = std::function<void(int n, int k, rrarray& b)>;

// b := the coefficients of RE.in, one line per actor holding its k values;
// without RE.in, b := draw(n, k). b is sized (n + 1) x (k + 1) here.
void ReadRandomEffects(ModelSpecification& spec, int n, int k, rrarray& b, const StandardNormalRows& draw,
                       bool& error, TextFile& OutFile, TextFile& LogFile);

// Rewrites RE.in with row i = the k values of actor i, each in 11 columns
// with 6 decimals. The file is replaced in one step: a run that ends before
// it is written whole leaves the earlier file as it was. A coefficient that
// is not a finite number, or lies beyond kLargestStartValue, is never written
// (error; RE.in kept).
void WriteRandomEffects(ModelSpecification& spec, int n, int k, const rrarray& b, bool& error, TextFile& OutFile,
                        TextFile& LogFile);

// theta[1..] := the first value of every line of FEE.dat (at most pmax);
// without the file, theta := (1, 0, ..., 0). Entries past the file's values
// are kept, so an empty file changes nothing.
void ReadFEE(ModelSpecification& spec, TPVector& theta, bool& error, TextFile& OutFile, TextFile& LogFile);

// A := the square matrix of CovTheta.dat, one row a line (order at most
// pmax); without the file, A := the identity of order pmax. Entries outside
// the file's block are kept.
void ReadCovTheta(ModelSpecification& spec, TPMatrix& A, bool& error, TextFile& OutFile, TextFile& LogFile);

// Per period m = 1..M-1, the amount of change of each actor between the
// observed networks of waves m and m + 1, into OutFile. Nothing unless
// wanted (random coefficients, or a homogeneity test).
void ObservedChangeReport(bool wanted, int n, int M, TextFile& OutFile);

// The random part of the model into OutFile, the covariance trace file
// (<project>CovRE.m) created with its opening text (it replaces an earlier
// run's file when it is closed), the two per-actor tables
// sized (n + 1) x (k + 1) and cleared, and ScaleCDRE.dat deleted. Nothing
// without random coefficients.
void RandomPartReport(ModelSpecification& spec, bool randomEffects, const ParameterFlags& randomFlags, int k, int n,
                      rrarray& firstTable, rrarray& secondTable, TextFile& covarianceTrace, bool& error,
                      TextFile& OutFile, TextFile& LogFile);

// What the start-up takes from the priors and from the sampler. The sampling
// cycle passes its own routines; each failing one sets its error flag.
struct RandomEffectsServices {
  // The priors of the parameters and of Sigma, reported into the file given.
  std::function<void(TextFile& report, bool& error)> ThetaPrior;
  std::function<void(TextFile& report, bool& error)> SigmaPrior;
  // The start values of the coefficients when RE.in is absent.
  StandardNormalRows DrawStandardNormalRows;
  // Sigma := the sample covariance of the rows of b (divisor n - 1, entries
  // below 1e-16 in absolute value 0, diagonal entries at least 1e-10).
  std::function<void(int n, int k, const rrarray& b, TPMatrix& Sigma)> SampleCovariance;
  // out[i] := -b_i' precision b_i / 2 (i = 1..n), out[0] := their sum.
  std::function<void(R_Ar& out, int n, int k, const TPMatrix& precision, const rrarray& b)> ActorNormalLogDensities;
};

// The coefficients' sampler state that the start-up sets.
struct RandomEffectsStart {
  rrarray b;                // the start values, (n + 1) x (k + 1)
  rrarray current;          // the sampler's working copy of b
  TPMatrix Sigma;           // their covariance matrix
  TPMatrix precision;       // Sigma's inverse
  R_Ar priorLogDensities;   // [0..n] under N(0, Sigma)
  rrarray accumulator;      // (n + 1) x (k + 1), cleared
};

// Once per program run (nothing when done is set; done is set at the end of
// a start-up without error): with Bayesian estimation the prior of the
// parameters; with random coefficients the prior of Sigma (Bayesian), the
// start values, Sigma, its inverse, the actors' prior log-densities and a
// cleared accumulator. Priors are reported into `report`. A Sigma that is
// not positive definite stops the run.
void InitialiseRandomEffects(ModelSpecification& spec, bool& done, bool bayesian, bool randomEffects, int n, int k,
                             const RandomEffectsServices& services, RandomEffectsStart& start, TextFile& report,
                             bool& error, TextFile& OutFile, TextFile& LogFile);

}  // namespace malvexa
