#include "lib/model/seeds.h"

#include "lib/project/generator_slots.h"

namespace malvexa {

void InitialiseSeeds(ModelSpecification& spec, int32_t& seed) {
  GeneratorSlots& generators = Generators();
  if (spec.RandomSeed != 0 && !spec.SeedUsed) {
    seed = spec.RandomSeed;
    spec.SeedUsed = true;
    InitialiseGenerator(generators.MainGenerator, seed, false);
    InitialiseGenerator(generators.SecondGenerator, seed, false);
    return;
  }
  // A clock seed taken by the first call reaches the second through seed.
  InitialiseGenerator(generators.MainGenerator, seed, true);
  InitialiseGenerator(generators.SecondGenerator, seed, true);
}

int32_t NewSeed(const ModelSpecification&) { return DrawSeed(Generators().MainGenerator); }

int32_t NewSecondSeed() { return DrawSeed(Generators().SecondGenerator); }

}  // namespace malvexa
