// The tie steps of one observation: a chain whose limiting distribution is
// the exponential random graph distribution of the one-observation model,
// with probability proportional to exp(sum of theta_h s_h(x) + vertex terms).
// One step in one of six kinds (Gibbs): Gibbs updates of one tie, a dyad or a
// triplet, Metropolis-Hastings toggles of one tie or a whole dyad, and
// degree-preserving swaps; the conditional variants (Cconditional) keep the
// number of ties. The chain keeps the running statistics of the network.
#pragma once

#include <string>

#include "lib/project/model_specification.h"

namespace malvexa {

// One step of the chain. stepError with message: the step failed (a refused
// tie change, a failed contribution, or a draw that no actor or pair can
// satisfy). The last two are fatal model errors (ModelError: both report
// files, the model released) and set routineError too, so that the run ends.
void ErgmStep(ModelSpecification& spec, bool& stepError, std::string& message, TextFile& OutFile, TextFile& LogFile,
              bool& routineError);

// The change of the log-probability when the tie (i, j) is toggled in the
// current network: positive when the toggled network is more probable.
double ErgmToggleContribution(ModelSpecification& spec, int i, int j, TextFile& OutFile, TextFile& LogFile,
                              bool& error);

// The change of statistic h when the tie (i, j) is added to the network
// without it; the same whether or not the tie exists. For an undirected
// network, the change when the edge (both directions) is added.
double ErgmContr_fn(ModelSpecification& spec, int i, int j, TextFile& OutFile, TextFile& LogFile, bool& error,
                    int h);

// A second actor for i: another active actor, or another member of i's
// structural component when there are several; 0 when there is none.
int ErgmPickAlter(ModelSpecification& spec, int i);

}  // namespace malvexa
