// One simulated trajectory of the whole panel written as a data set,
// <project>.sd0: the network at every observation moment and the values of
// every dependent behaviour variable at every observation moment.
#pragma once

#include <cstdint>
#include <string>

#include "lib/project/model_specification.h"

namespace malvexa {

// Simulates the periods one after another on one state, from wave 1, with
// theta (seed seeds both streams). statistics is left untouched; reached is
// set to true with three or more waves. error is set when theta is refused
// (no file then) or a period simulation failed.
void WriteSimulatedDataSet(ModelSpecification& spec, const TPVector& theta, int32_t& seed, TPVector& statistics,
                           bool& reached, bool& error, std::string& message, TextFile& OutFile, TextFile& LogFile);

// The current network as n lines, preceded by "Observation " +
// (CurrentPeriod + 1) + "." with two or more waves, followed by a blank line.
void WriteSimulatedNetwork(const ModelSpecification& spec, TextFile& file);

}  // namespace malvexa
