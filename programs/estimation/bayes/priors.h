// The priors of Bayesian estimation and the posterior reports.
//
// The rate parameter has a gamma prior with fixed shape and rate; the other
// parameters a centred normal prior whose covariance matrix comes from
// PriorTheta.in; with actor-dependent random coefficients the inverse of their
// covariance matrix has a Wishart prior whose scale matrix comes from
// PriorSigma.in. Both files lie in the current directory and hold the lower
// triangle of the matrix, row i on line i; without the file the normal
// prior's covariance is diagonal with 1e10 and the Wishart prior's scale
// matrix is the identity. The sampler receives the inverses.
//
// After the run the results report shows the posterior moments of the
// parameter vector and the estimated covariance matrix of the random
// coefficients.
#pragma once

#include <array>
#include <string>

#include "lib/project/matrix_types.h"
#include "platform/text_file.h"

namespace malvexa {

using platform::TextFile;

inline constexpr const char* kPriorThetaFile = "PriorTheta.in";
inline constexpr const char* kPriorSigmaFile = "PriorSigma.in";

// The diagonal of the normal prior's covariance without its file: as good
// as no prior.
inline constexpr double kVaguePriorVariance = 1e10;
// The diagonal of the Wishart prior's scale matrix without its file. The
// prior is on the inverse of the coefficients' covariance, so a large scale
// is not vague: a scale of 1e10 says the variances lie near 1e-10, and the
// posterior of a variance then piles up near 0 whatever the data. With the
// identity and k degrees of freedom each variance has the proper, wide
// inverse-gamma(1/2, 1/2) law (median 2.2, below 0.1 with probability
// 0.002, above 1000 with probability 0.025).
inline constexpr double kDefaultWishartScale = 1.0;

// Reads the prior matrix of the given order from the file (without it the
// diagonal matrix with defaultDiagonal), writes the title and its lower triangle into the report file,
// and gives its inverse (entries beyond the order 0). A file that holds too
// few lines or values, a value that is not a number, or a matrix that is not
// positive definite sets error, with message naming the file and line; the
// message goes into the report file too, and inverse is 0.
void ReadPriorMatrix(const std::string& fileName, int order, double defaultDiagonal, const std::string& title,
                     TextFile& report, TPMatrix& inverse, bool& error, std::string& message);

// gamma1 := 1 (shape) and gamma2 := 1e-10 (rate) of the rate parameter's
// prior; the prior report; precision := the inverse of the q x q covariance
// matrix of PriorTheta.in.
void ThetaPrior(double& gamma1, double& gamma2, int q, TextFile& report, TPMatrix& precision, bool& error,
                std::string& message);

// df := k; inverseScale := the inverse of the k x k scale matrix of
// PriorSigma.in (the identity without it), with its report: the prior is a
// Wishart law of the inverse of the covariance matrix, whose mean is df
// times the scale matrix, so larger values mean smaller prior variances.
void SigmaPrior(int& df, int k, TPMatrix& inverseScale, TextFile& report, bool& error, std::string& message);

// Only with Bayesian estimation: the posterior second moments of theta with
// their Monte Carlo standard errors, the posterior covariance matrix
// (correlations below the diagonal) and standard deviations into OutFile,
// the latent roots of the covariance matrix into LogFile, and a warning when
// it is not positive definite. The moments are those the sampler summed over
// its draws; projectName names the log file in the report. A parameter that
// fixed flags (1..q) was not sampled: it has no posterior spread, its
// standard deviation is shown as "fixed", and the latent roots and the
// check are those of the free parameters' block.
void PosteriorReport(bool Bayesian, TextFile& OutFile, int q, TextFile& LogFile, const TPVector& firstMoment,
                     const TPMatrix& secondMomentError, const TPMatrix& secondMoment,
                     const std::string& projectName, const std::array<bool, pmax + 1>* fixed = nullptr);

// What the report shows of the uncertainty of the covariance matrix of the
// random coefficients beside its Monte Carlo standard errors. Bayesian
// estimation: the posterior standard deviations of its entries and their
// central 95 % intervals, from `draws` posterior draws (none when 0).
// Maximum likelihood: whether the accompanying matrix holds standard errors,
// the change of each entry during phase 3 in those standard errors, and a
// warning when the matrix has no standard errors or did not converge.
struct CovarianceUncertainty {
  int draws = 0;
  TPMatrix deviation;
  // The Monte Carlo standard errors of `deviation` from `batches` batch
  // means of the draws (0: too few draws for them).
  TPMatrix deviationError;
  int batches = 0;
  TPMatrix lower;
  TPMatrix upper;
  bool errorsKnown = false;
  TPMatrix drift;
  std::string warning;
};

// What the report shows beside each parameter's posterior mean: its
// posterior standard deviation (divisor N - 1) and its central 95 %
// interval, the 2.5 % and 97.5 % points of the sorted draws (the order
// statistic at share s taken at position s (N - 1), interpolated between
// its neighbours), from `draws` draws (none when 0).
struct ParameterDrawSummary {
  int draws = 0;
  TPVector deviation;
  TPVector lower;
  TPVector upper;
};

// The summary of the draws samples[i][1..N] of parameters i = 1..p; draws
// 0 when N < 2 or the samples do not hold them.
void SummariseParameterDraws(int p, int N, const rrarray& samples, ParameterDrawSummary& summary);

// The posterior standard deviation and the 2.5 % and 97.5 % points of each
// entry (j, l) of the k x k matrices samples[j][l][1..N]; with at least
// kDeviationBatches * 10 draws also the Monte Carlo error of each standard
// deviation, from the batch means of the squared deviations.
inline constexpr int kDeviationBatches = 20;
void SummariseCovarianceDraws(int k, int N, const rrrarray& samples, CovarianceUncertainty& summary);

// Only with random coefficients: their k x k estimated covariance matrix
// (correlations below the diagonal when k > 1) and the lower triangle of the
// accompanying matrix: with Bayesian estimation the Monte Carlo standard
// errors, then the posterior standard deviations and intervals of
// `uncertainty`; otherwise the standard errors (when uncertainty says they
// are known) with the change during phase 3, and uncertainty's warning.
// The covariance matrix is not changed.
void RandomEffectsCovarianceReport(bool RandomEffects, TextFile& OutFile, int k, const TPMatrix& accompanying,
                                   bool Bayesian, const TPMatrix& covariance,
                                   const CovarianceUncertainty& uncertainty = CovarianceUncertainty{});

}  // namespace malvexa
