#include "lib/model/seeds.h"

#include "lib/project/generator_slots.h"

namespace malvexa {

namespace {

constexpr uint32_t kSeedMask = 0x7fffffffu;
// Odd multipliers: invertible modulo 2^31.
constexpr uint32_t kFirstMultiplier = 0x2c1b3c6du;
constexpr uint32_t kSecondMultiplier = 0x297a2d39u;
// Moves the period seeds away from the run seeds they are made from.
constexpr uint32_t kPeriodOffset = 0x5bd1e995u & kSeedMask;
// Odd: the periods of one run get different seeds.
constexpr uint32_t kPeriodStride = 0x3c6ef372u | 1u;

// The inverse of an odd number modulo 2^32 (Newton's iteration doubles the
// correct low bits each time: 5 steps pass 32 bits).
constexpr uint32_t Inverse(uint32_t a) {
  uint32_t x = a;
  for (int i = 0; i < 5; ++i) x *= 2u - a * x;
  return x;
}

// x ^= x >> shift undone: each pass fixes shift more high bits.
uint32_t UndoShiftXor(uint32_t x, int shift) {
  uint32_t y = x;
  for (int i = 0; i < 31 / shift + 1; ++i) y = x ^ (y >> shift);
  return y;
}

}  // namespace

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

uint32_t ScrambleSeed(uint32_t x) {
  x &= kSeedMask;
  x ^= x >> 16;
  x = (x * kFirstMultiplier) & kSeedMask;
  x ^= x >> 15;
  x = (x * kSecondMultiplier) & kSeedMask;
  x ^= x >> 16;
  return x;
}

uint32_t UnscrambleSeed(uint32_t x) {
  x &= kSeedMask;
  x = UndoShiftXor(x, 16);
  x = (x * Inverse(kSecondMultiplier)) & kSeedMask;
  x = UndoShiftXor(x, 15);
  x = (x * Inverse(kFirstMultiplier)) & kSeedMask;
  x = UndoShiftXor(x, 16);
  return x;
}

// Counting up by one in the scrambled order: a single cycle through all
// 2^31 seeds, whose neighbours are unrelated numbers.
int32_t NextRunSeed(int32_t seed) {
  const uint32_t position = UnscrambleSeed(static_cast<uint32_t>(seed));
  return static_cast<int32_t>(ScrambleSeed((position + 1u) & kSeedMask));
}

int32_t PeriodSeed(int32_t run_seed, int period) {
  const uint32_t shift = static_cast<uint32_t>(period - 1) * kPeriodStride;
  return static_cast<int32_t>(ScrambleSeed(((static_cast<uint32_t>(run_seed) ^ kPeriodOffset) + shift) & kSeedMask));
}

}  // namespace malvexa
