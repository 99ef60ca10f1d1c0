// Maximum pseudo-likelihood for a project with one observation: the
// pseudo-deviance of the observed network minimised over the free parameters
// by Newton-Raphson steps and steepest-descent steps on its exact
// derivatives; and the reset of the starting values to their standard values.
#pragma once

#include "lib/project/matrix_types.h"
#include "programs/estimation/estimation_run.h"

namespace malvexa {

// theta: start in, estimates out; covariance: twice the inverse of the
// last Newton step's matrix of second derivatives (-1 in the rows and columns of
// insensitive parameters).
void PseudoLikelihoodEstimate(EstimationRun& run, int p, bool iterate, TPVector& theta, TPMatrix& covariance);

void ResetInitialValues(EstimationRun& run);

}  // namespace malvexa
