// The period simulation and the statistic function of the method of
// moments: every period simulated from its observed start, the statistics of
// the simulated outcomes summed over the periods, and a fresh seed.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "lib/project/model_specification.h"

namespace malvexa {

// Simulated time at the end of each period, 1..M-1.
using PeriodTimes = std::array<double, kMaxWaves + 1>;

// The micro-steps one period of several observations may take: ten thousand
// per actor and dependent variable. No observed change asks for that many (an
// actor changes at most n - 1 ties, and a behaviour variable moves within its
// range), so a run that needs more has a rate that grows without bound, and
// it would otherwise never end.
int64_t PeriodStepLimit(const ModelSpecification& spec);

// Micro-steps until the period's length (unconditional) or until the state is
// as far from the start as the observation at the end of the period
// (conditional). Pending window messages are processed after every step, and
// UserStop ends the period. With one observation: OneObservationStepCount
// chain steps (at least one), ended only by a routine error; the acceptance
// rate of the run goes into AcceptanceRate. A period of several
// observations that needs PeriodStepLimit micro-steps ends there with a step
// error.
void SimulatePeriod(ModelSpecification& spec, bool& reached, bool profileWanted, double target, bool& stepError,
                    std::string& message, bool& routineError, TextFile& OutFile, TextFile& LogFile);

// seed: in, seeds both streams; out, a fresh seed drawn from the main stream.
void SimulateStatistics(ModelSpecification& spec, const TPVector& theta, bool profileWanted, TPVector& statistics,
                        PeriodTimes& periodTimes, bool& reached, int32_t& seed, bool& error, std::string& message,
                        TextFile& OutFile, TextFile& LogFile);

// The statistic function of one observation: one chain run from the period
// start, the statistics of the simulated network x and of its complement
// (every pair not missing toggled, the diagonal included), each followed by
// the acceptance rate when a place is left, and the probability of x within
// the pair {x, complement}. The network is x again on return; seed as for
// SimulateStatistics.
void FRAN2(ModelSpecification& spec, const TPVector& theta, TPVector& simulatedStatistics,
           TPVector& complementStatistics, double& probability, int32_t& seed, bool& error, std::string& message,
           TextFile& OutFile, TextFile& LogFile);

// The number of tie steps of a one-observation period: n * n times the
// multiplication factor over 2 g (1 - g), g the observed density held to
// 0.05..0.95, truncated.
int64_t OneObservationStepCount(const ModelSpecification& spec);

}  // namespace malvexa
