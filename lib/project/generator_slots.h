// The generator slots: at most one generator object of each kind, created and
// seeded on first use (from a given seed or from the clock), and the random
// quantities derived from their uniforms: integers below a bound, an index
// drawn from a discrete distribution, gamma variates.
//
// Kinds: 0 VeyRandomGood, 1 VeyRandomBetter, 2 VeyRandomBest,
// 3 VeyRandomMarsagliaFast, 4 VeyRandomMarsaglia. Process-wide and
// single-threaded, as every program draws from one thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "lib/project/random_generators.h"

namespace malvexa {

// Size bound of the actor-indexed tables of the generators' users.
inline constexpr int nrg = 900;

inline constexpr int kGeneratorKinds = 5;

struct GeneratorSlot {
  int32_t created = -1;  // -1 not created, 1 created
  std::unique_ptr<VeyRandomBase> generator;
};

struct GeneratorSlots {
  // The kinds of the two streams of the model core; the gamma variates draw
  // from MainGenerator.
  uint8_t MainGenerator = 3;
  uint8_t SecondGenerator = 4;
  std::array<GeneratorSlot, kGeneratorKinds> slots;

  // Back to the state at program start: kinds 3 and 4, no slot created.
  void reset();
};

GeneratorSlots& Generators();

// Creates or re-seeds the generator of the kind. A kind that has no object yet
// and randomize true starts from the clock seed (milliseconds elapsed in the
// current hour, 0 taken as 1), which is returned through seed; an existing
// kind always takes the given seed. A kind outside 0..4 is ignored.
void InitialiseGenerator(uint8_t kind, int32_t& seed, bool randomize);

// The next uniform of the kind (which must have been created); 0 for a kind
// outside 0..4.
double Uniform(uint8_t kind);

// Draws a new seed from the kind and re-seeds the kind with it; a kind not yet
// created starts from the clock and its clock seed is returned.
int32_t DrawSeed(uint8_t kind);

// A uniform integer in 0..b-1 (for b >= 1).
int32_t RandomInteger(uint8_t kind, int32_t b);

// An index i (0-based) drawn with probability p[i]. When rounding leaves the
// total of p short of the uniform, the last index is returned; an empty p
// returns 0.
int RandomIndex(uint8_t kind, std::span<const double> p);
int RandomIndex(uint8_t kind, const std::vector<double>& p);

// Gamma variates with shape a and scale 1, drawn from MainGenerator. A shape
// that is not positive writes a notice to the standard output and gives 0.
double GAMMARAN(double a);
double GammaVariate(double a);
double GAMMARAN1(double a);   // a >= 1
double GAMMARAN01(double a);  // 0 < a < 1

// Releases the kind's object; the kind counts as not created afterwards.
void FreeGenerator(uint8_t kind);

}  // namespace malvexa
