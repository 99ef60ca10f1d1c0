/*
 * Keeps one lazily built random generator per kind in a table shared by the whole process, and
 * turns its uniforms into integers, indices and gamma variates. Control starts at
 * InitialiseGenerator, which fills or re-seeds a slot; Uniform then reads that slot, and the other
 * draws go through Uniform. A kind must be created before it is drawn from, except by DrawSeed,
 * which creates it if needed. The gamma routines take their kind from MainGenerator, so changing
 * that field redirects them.
 */
#include "lib/project/generator_slots.h"

#include <cassert>
#include <cmath>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/format.h"

namespace malvexa {

namespace {

std::unique_ptr<VeyRandomBase> MakeGenerator(uint8_t kind, int32_t seed) {
  switch (kind) {
    case 0:
      return std::make_unique<VeyRandomGood>(seed);
    case 1:
      return std::make_unique<VeyRandomBetter>(seed);
    case 2:
      return std::make_unique<VeyRandomBest>(seed);
    case 3:
      return std::make_unique<VeyRandomMarsagliaFast>(seed);
    default:
      return std::make_unique<VeyRandomMarsaglia>(seed);
  }
}

// An invalid shape is reported and the variate is 0: an unattended run must
// neither wait for the keyboard nor loop on a shape it cannot sample.
bool ShapeIsValid(double a, const char* routine) {
  // Written as a > 0 rather than as a test for a <= 0, so that a NaN shape is reported as well.
  if (a > 0) return true;
  platform::ConsolePause(
      {std::string("pause in routine ") + routine, "shape parameter " + platform::DefaultRealText(a)});
  return false;
}

long double MainUniform() { return Uniform(Generators().MainGenerator); }

}  // namespace

void GeneratorSlots::reset() {
  MainGenerator = 3;
  SecondGenerator = 4;
  for (GeneratorSlot& slot : slots) {
    slot.created = -1;
    slot.generator.reset();
  }
}

GeneratorSlots& Generators() {
  static GeneratorSlots generators;
  return generators;
}

void InitialiseGenerator(uint8_t kind, int32_t& seed, bool randomize) {
  if (kind >= kGeneratorKinds) return;
  GeneratorSlot& slot = Generators().slots[kind];
  if (slot.created != 1) {
    if (randomize) {
      seed = platform::MillisecondsInHour();
      if (seed == 0) seed = 1;
    }
    slot.generator = MakeGenerator(kind, seed);
  } else {
    slot.generator->SetSeed(seed);
  }
  slot.created = 1;
}

double Uniform(uint8_t kind) {
  if (kind >= kGeneratorKinds) return 0;
  GeneratorSlot& slot = Generators().slots[kind];
  // Only builds with assertions stop here; after FreeGenerator or reset the slot holds a null
  // pointer until it is initialised again.
  assert(slot.created == 1);
  return slot.generator->NextUniform();
}

// The new seed is the next uniform scaled to 0..2147483647, so the draw itself advances the stream
// before it is re-seeded. A kind out of range yields 0, because InitialiseGenerator leaves seed
// alone.
int32_t DrawSeed(uint8_t kind) {
  int32_t seed = 0;
  if (kind < kGeneratorKinds && Generators().slots[kind].created == 1) {
    // In extended precision, as the stored seeds were drawn.
    seed = static_cast<int32_t>(static_cast<long double>(Uniform(kind)) * 2147483647.0L);
    Generators().slots[kind].generator->SetSeed(seed);
  } else {
    InitialiseGenerator(kind, seed, true);
  }
  return seed;
}

int32_t RandomInteger(uint8_t kind, int32_t b) {
  int32_t r = static_cast<int32_t>(static_cast<long double>(Uniform(kind)) * b);
  if (r < 0) r = 0;
  // A uniform of exactly 1 would give b itself: with b = 10, 0.99 gives 9 and 1.0 gives 10, which
  // is pulled back to 9.
  if (r >= b) r = b - 1;
  return r;
}

int RandomIndex(uint8_t kind, std::span<const double> p) {
  // Drawn before the empty test, so an empty p still uses up one uniform.
  double u = Uniform(kind);
  if (u >= 1) u = 0.9999999999;
  if (p.empty()) return 0;
  const int last = static_cast<int>(p.size()) - 1;
  double sum = 0;
  for (int i = 0; i < last; ++i) {
    // Walks the cumulative sum: for p = {0.2, 0.5, 0.3} and u = 0.6 the sums are 0.2 and 0.7, so
    // index 1 is returned. The last entry is never read.
    sum += p[i];
    if (sum >= u) return i;
  }
  return last;
}

int RandomIndex(uint8_t kind, const std::vector<double>& p) { return RandomIndex(kind, std::span<const double>(p)); }

double GAMMARAN(double a) {
  if (!ShapeIsValid(a, "GAMMARAN")) return 0;
  return a >= 1 ? GAMMARAN1(a) : GAMMARAN01(a);
}

double GammaVariate(double a) { return GAMMARAN(a); }

double GAMMARAN1(double a) {
  if (!ShapeIsValid(a, "GAMMARAN1")) return 0;
  // Rejection from an exponential proposal with mean a.
  const long double shape = a;
  for (;;) {
    const long double u1 = MainUniform();
    const long double u2 = MainUniform();
    const long double e = -std::log(u2);
    // The right side is the log of the target-to-proposal ratio scaled to a maximum of 0 at e = 1,
    // which holds only for a >= 1. With a = 1 it is 0 and the exponential is taken as it is.
    if (std::log(u1) <= (shape - 1) * (std::log(e) + 1 - e)) return static_cast<double>(shape * e);
  }
}

double GAMMARAN01(double a) {
  if (!ShapeIsValid(a, "GAMMARAN01")) return 0;
  const long double shape = a;
  // Splits the proposal at x = 1: p <= 1 proposes a power of p below 1, p > 1 an exponential tail
  // above 1. With a = 0.5, b is about 1.184; u1 = 0.5 gives p = 0.592 and x = p^2 = 0.350,
  // accepted when u2 <= exp(-0.350) = 0.704.
  const long double b = 1 + shape * std::exp(-1.0L);
  for (;;) {
    const long double u1 = MainUniform();
    const long double u2 = MainUniform();
    long double p = b * u1;
    if (p > 1) {
      const long double x = -std::log((b - p) / shape);
      if (u2 <= std::exp((shape - 1) * std::log(x))) return static_cast<double>(x);
    } else {
      // Keeps the logarithm below finite when u1 is 0.
      if (p <= 1e-12L) p = 1e-12L;
      const long double x = std::exp(std::log(p) / shape);
      if (u2 <= std::exp(-x)) return static_cast<double>(x);
    }
  }
}

void FreeGenerator(uint8_t kind) {
  if (kind >= kGeneratorKinds) return;
  Generators().slots[kind].generator.reset();
  Generators().slots[kind].created = -1;
}

}  // namespace malvexa
