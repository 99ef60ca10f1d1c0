// The priors of Bayesian estimation and the posterior reports.
//
// The rate parameter has a gamma prior with fixed shape and rate; the other
// parameters a centred normal prior whose covariance matrix comes from
// PriorTheta.in; with actor-dependent random coefficients the inverse of their
// covariance matrix has a Wishart prior whose scale matrix comes from
// PriorSigma.in. Both files lie in the current directory and hold the lower
// triangle of the matrix, row i on line i; without the file the matrix is
// diagonal with 1e10. The sampler receives the inverses.
//
// After the run the results report shows the posterior moments of the
// parameter vector and the estimated covariance matrix of the random
// coefficients.
#pragma once

#include <string>

#include "lib/project/matrix_types.h"
#include "platform/text_file.h"

namespace malvexa {

using platform::TextFile;

inline constexpr const char* kPriorThetaFile = "PriorTheta.in";
inline constexpr const char* kPriorSigmaFile = "PriorSigma.in";

// The diagonal of a prior matrix whose file is absent: as good as no prior.
inline constexpr double kVaguePriorVariance = 1e10;

// Reads the prior matrix of the given order from the file (the default
// without it), writes the title and its lower triangle into the report file,
// and gives its inverse (entries beyond the order 0). A file that holds too
// few lines or values, a value that is not a number, or a matrix that is not
// positive definite sets error, with message naming the file and line; the
// message goes into the report file too, and inverse is 0.
void ReadPriorMatrix(const std::string& fileName, int order, const std::string& title, TextFile& report,
                     TPMatrix& inverse, bool& error, std::string& message);

// gamma1 := 1 (shape) and gamma2 := 1e-10 (rate) of the rate parameter's
// prior; the prior report; precision := the inverse of the q x q covariance
// matrix of PriorTheta.in.
void ThetaPrior(double& gamma1, double& gamma2, int q, TextFile& report, TPMatrix& precision, bool& error,
                std::string& message);

// df := k; inverseScale := the inverse of the k x k scale matrix of
// PriorSigma.in, with its report.
void SigmaPrior(int& df, int k, TPMatrix& inverseScale, TextFile& report, bool& error, std::string& message);

// Only with Bayesian estimation: the posterior second moments of theta with
// their Monte Carlo standard errors, the posterior covariance matrix
// (correlations below the diagonal) and standard deviations into OutFile,
// the latent roots of the covariance matrix into LogFile, and a warning when
// it is not positive definite. The moments are those the sampler summed over
// its draws; projectName names the log file in the report.
void PosteriorReport(bool Bayesian, TextFile& OutFile, int q, TextFile& LogFile, const TPVector& firstMoment,
                     const TPMatrix& secondMomentError, const TPMatrix& secondMoment,
                     const std::string& projectName);

// Only with random coefficients: their k x k estimated covariance matrix
// (correlations below the diagonal when k > 1) and the lower triangle of the
// accompanying matrix, the Monte Carlo standard errors with Bayesian
// estimation and the Fisher information otherwise. The covariance matrix is
// not changed.
void RandomEffectsCovarianceReport(bool RandomEffects, TextFile& OutFile, int k, const TPMatrix& accompanying,
                                   bool Bayesian, const TPMatrix& covariance);

}  // namespace malvexa
