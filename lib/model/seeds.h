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

}  // namespace malvexa
