// The statistic function of maximum-likelihood and Bayesian estimation, which
// the stochastic approximation calls in place of the simulation: it moves
// the change chain by the sampling cycles and, for maximum likelihood,
// returns the chain's complete-data score.
#pragma once

#include <cstdint>
#include <string>

#include "lib/project/matrix_types.h"
#include "lib/project/model_specification.h"

namespace malvexa {

// The statistic function of maximum likelihood at theta: applies theta,
// moves the chain by Metropolis-Hastings steps (a burn-in first when mode,
// the PhaseCode of the stochastic approximation, is 11; the final sampling
// run at 33) and returns the chain's score, with derivativeRequest its
// information in derivatives. The .son file is rewritten first. On failure
// error is set with message and derivativeRequest is cleared; with one
// observation nothing is written. seed: a fresh seed of the model core.
void Scores(ModelSpecification& spec, int p, const TPVector& theta, uint8_t mode, bool& derivativeRequest,
            int32_t& seed, TPVector& statistics, TPMatrix& derivatives, bool& error, std::string& message,
            TextFile& OutFile, TextFile& LogFile);

}  // namespace malvexa
