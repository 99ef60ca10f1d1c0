// The results of an estimation in the report files: estimates with standard
// errors, the covariance and derivative matrices and, on request, the model
// check of the ordered out-degrees, the explained variation and the
// stationary out-degree distribution, with their pictures in PicTeX.
#pragma once

#include <string>

#include "lib/project/matrix_types.h"
#include "programs/estimation/estimation_run.h"

namespace malvexa {

// Pseudo-likelihood mode: after the pre-step of one observation (no
// iteration count, no derivative matrix, no tests).
void WriteEstimationResults(EstimationRun& run, bool covarianceReport, bool pseudoLikelihood);

// p x p: correlations below the diagonal, entries on and above it; a row or
// column k whose entry (k, k) of `estimates` is negative shows dashes.
void WriteCovarianceMatrix(int p, const TPMatrix& matrix, const TPMatrix& estimates, TextFile& file);

}  // namespace malvexa
