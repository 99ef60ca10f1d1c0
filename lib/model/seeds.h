// Seeding of the two random streams of the model core (MainGenerator and
// SecondGenerator): the model definition's seed once per model set-up, the
// caller's seed afterwards, and fresh seeds drawn from either stream.
#pragma once

#include <cstdint>

#include "lib/project/model_specification.h"

namespace malvexa {

// Seeds both streams with one value: RandomSeed when it is set and not yet
// used (SeedUsed is then set), else the caller's seed; a stream that does not
// exist yet starts from the clock instead, and that seed comes back in seed.
void InitialiseSeeds(ModelSpecification& spec, int32_t& seed);

// A fresh seed drawn from the main (second) stream, which is reseeded with
// it: seeding with the returned value repeats the stream from this point.
int32_t NewSeed(const ModelSpecification& spec);
int32_t NewSecondSeed();

// The seed of the run that follows a run with the given seed. Runs chain
// their seeds through this step, which visits every one of the 2^31 seeds
// 0..2147483647 once before it comes back (the seed's sign bit is ignored):
// a job never repeats a run before 2^31 runs, however its streams behave,
// and its first seed still fixes the whole job.
int32_t NextRunSeed(int32_t seed);

// The seed from which period `period` (1, 2, ...) of a run with three or
// more observations starts its micro-steps: for one period a different seed
// for every run seed 0..2147483647, and a different seed for every period of
// one run, so that the periods of a run are simulated independently (with one
// stream for all, their statistics and scores move together, which biases the
// derivatives and the covariance of the summed statistics). A period still
// repeats for the same run seed, whatever the parameters.
int32_t PeriodSeed(int32_t run_seed, int period);

// A scrambling of the 31-bit numbers 0..2147483647 onto themselves, and its
// inverse; the seed steps above are built on it.
uint32_t ScrambleSeed(uint32_t x);
uint32_t UnscrambleSeed(uint32_t x);

}  // namespace malvexa
