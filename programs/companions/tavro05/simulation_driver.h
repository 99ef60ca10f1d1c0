// The simulation driver of tavro05: N runs of the model with the starting
// values of the model definition, every run's statistics in <project>.sdt,
// the progress in the window, and the "Simulation Results." section (means,
// standard deviations, covariances and correlations, t-statistics of the
// observed values, autocorrelations, percentiles of the ordered out-degrees).
// With N of 1 or less one simulated data set is written instead.
#pragma once

#include <array>
#include <cstdint>

#include "lib/model/observed_distances.h"
#include "lib/model/state_statistics.h"
#include "lib/project/model_specification.h"
#include "programs/companions/tavro05/simulation_window.h"

namespace malvexa {

// Appends the default statistics of the included effects to the statistics
// list; error is set (through ModelError) when the list would pass 60.
void PrepareCheckStatistics(ModelSpecification& spec, bool& error, TextFile& OutFile, TextFile& LogFile);

// The window set up for s statistics and N runs: the caption, the size, one
// line per statistic with its number and whole name (at most 21 lines).
void PrepareWindow(const ModelSpecification& spec, int s, int N, SimulationWindow& window);

// The whole simulation job after the model has been revised. False when it
// made no results: the initialisation failed, or a run ended in an error
// (its message then in Simulation.RunError).
bool RunSimulations(ModelSpecification& spec, TextFile& OutFile, TextFile& LogFile, SimulationWindow& window);

// Sums over the runs, from which the moments follow.
struct RunAccumulators {
  TPVector sum;
  TPVector lagSum;  // products of consecutive runs' values
  TPVector previous;
  TPMatrix cross;
};

// Adds run number `run` (1-based) with values x[1..m].
void AccumulateRun(RunAccumulators& acc, int run, int m, const TPVector& x);

struct SimulationMoments {
  TPVector means;
  TPMatrix covariances;
  TPVector lagCovariances;
};

// Means, covariances and lag-1 covariances of N runs; with fewer than three
// runs the covariances are all 0.
SimulationMoments ComputeMoments(const RunAccumulators& acc, int N, int m);

// 5 %, 50 % and 95 % points of the i-th smallest out-degree, i = 1..n.
struct DegreePercentiles {
  std::array<int32_t, nmax + 1> lower{};
  std::array<int32_t, nmax + 1> median{};
  std::array<int32_t, nmax + 1> upper{};
};

// From ActorValueTally, which counts per position i the runs ending with
// out-degree d there.
DegreePercentiles OrderedDegreePercentiles(int n, int N);

// The refresh interval of the window after the first ten runs took the given
// seconds: about two seconds between refreshes, in the steps 1, 2, 10, 20,
// 50 and 100.
uint16_t RefreshInterval(double seconds);

void WriteSimulationResults(const ModelSpecification& spec, int N, int m, const SimulationMoments& moments,
                            const TPVector& targets, const ActorCounts& observedDegrees,
                            const DegreePercentiles& percentiles, TextFile& OutFile);

// Correlations below the diagonal, covariances on and above it.
void WriteCovarianceMatrix(int m, const TPMatrix& covariances, TextFile& file);

// 0 when either variance is not positive.
double CorrelationFromCovariance(const TPMatrix& covariances, int a, int b);

}  // namespace malvexa
