// The simulation state at the start of a period: current network and
// behaviour from the observation, the actors taking part, the covariates of
// the period, the running statistics; and the composition events of actors
// that join or leave during the observation span.
#pragma once

#include <cstdint>

#include "lib/project/model_specification.h"

namespace malvexa {

// Behaviour values are bytes: rounded half to even and kept inside 0..255, so
// that an out-of-range value or a mean without a defined value (NaN) never
// wraps around.
uint8_t BehaviorByte(double x);
void InitialiseComposition(ModelSpecification& spec, bool& error, TextFile& OutFile, TextFile& LogFile);
// CurrentPeriod must already be m.
void StartPeriod(ModelSpecification& spec, int m);
void NextCompositionChange(ModelSpecification& spec);
void CompositionEvent(ModelSpecification& spec);
// End-of-period rule of a micro-step: false (time set to 1.0) when an
// unconditional simulation has passed the end of the period.
bool NextStepAllowed(ModelSpecification& spec);
void SetInactiveToObserved(ModelSpecification& spec, int m);
void SetAllActorsActive(ModelSpecification& spec);
// The covariates of period m in the working positions where the effects and
// statistics read them: changing actor variables after the constant
// covariates, changing dyadic covariates after the constant ones.
void SetPeriodCovariates(ModelSpecification& spec, int m);
// The similarity means of the changing actor variables in period m: a
// behaviour variable's the average of its means at the period's two waves,
// an exogenous covariate's its mean at the start wave.
void SetPeriodSimilarityMeans(ModelSpecification& spec, int m);
// The network observed at the wave, values as observed, as the current network.
void CopyObservedNetwork(const ModelSpecification& spec, int wave);

}  // namespace malvexa
