// Two services of the one-observation case. The start matrix is the network
// from which the tie-step chain starts: the observation itself or a network
// that the user supplies in the project's ".sid" file. The incidental vertex
// parameters (one out-degree and one in-degree parameter per actor) are
// estimated alongside the model's parameters by stochastic approximation
// when the model definition asks for them: set up, updated, averaged and
// reported here. Also the pseudo-deviance of the observed network.
#pragma once

#include "lib/project/model_specification.h"

namespace malvexa {

// Code 1: StartMatrix := observation 1. Code 2: from the file named after the
// project with ".sid" (n x n integers row after row, line structure free; 1
// or more is a tie, the diagonal is read and ignored); without that file a
// line goes to report and the observation is used. A file with fewer than
// n x n integers, or a text that is no integer, throws platform::IoError
// naming the file and line.
void ReadStartMatrix(ModelSpecification& spec, TextFile& report, int code);

// Observed degrees, step factors and, with InitialStandard or VertexParNew,
// the standard starting values; the parameters are then centred so that the
// out- and in-parameters have the same mean.
void InitialiseVertexParameters(ModelSpecification& spec);
// One stochastic-approximation step with gain a, from the current degrees;
// every parameter stays within [-90, 90] and is added to its running sum.
void UpdateVertexParameters(ModelSpecification& spec, TextFile& report, double gain);
// Start of an averaging stretch: each sum := the current parameter.
void SaveVertexParameters(ModelSpecification& spec);
// End of a stretch of iterations: each parameter := its sum / (iterations + 1).
void AverageVertexParameters(ModelSpecification& spec, int iterations);
void WriteVertexParameters(const ModelSpecification& spec, TextFile& report);

// The sum over the pairs of 2 ln(1 + exp(c)), c the change contribution of
// toggling the pair in the current network under theta; 0 with error set when
// theta is refused.
double PseudoDeviance(ModelSpecification& spec, const TPVector& theta, bool& error, TextFile& OutFile,
                      TextFile& LogFile);

// The pseudo-deviance with its exact first and second derivatives with
// respect to parameters 1..p: the pseudo-likelihood is that of a logistic
// regression of each pair's tie on its change statistics, which do not
// depend on theta. Parameters whose effect does not enter the contribution
// have zero derivatives. 0 with error set when theta is refused.
double PseudoDevianceDerivatives(ModelSpecification& spec, const TPVector& theta, int p, TPVector& gradient,
                                 TPMatrix& second, bool& error, TextFile& OutFile, TextFile& LogFile);

}  // namespace malvexa
