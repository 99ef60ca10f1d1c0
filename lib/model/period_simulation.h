// The period simulation and the statistic function of the method of
// moments: every period simulated from its observed start, the statistics of
// the simulated outcomes summed over the periods, and a fresh seed.
#pragma once

#include <array>
#include <string>

#include "lib/project/model_specification.h"

namespace malvexa {

// Simulated time at the end of each period, 1..M-1.
using PeriodTimes = std::array<double, kMaxWaves + 1>;

// Micro-steps until the period's length (unconditional) or until the state is
// as far from the start as the observation at the end of the period
// (conditional). Pending window messages are processed after every step, and
// UserStop ends the period.
void SimulatePeriod(ModelSpecification& spec, bool& reached, bool profileWanted, double target, bool& stepError,
                    std::string& message, bool& routineError, TextFile& OutFile, TextFile& LogFile);

// seed: in, seeds both streams; out, a fresh seed drawn from the main stream.
void SimulateStatistics(ModelSpecification& spec, const TPVector& theta, bool profileWanted, TPVector& statistics,
                        PeriodTimes& periodTimes, bool& reached, int32_t& seed, bool& error, std::string& message,
                        TextFile& OutFile, TextFile& LogFile);

}  // namespace malvexa
