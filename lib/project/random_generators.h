// Pseudo-random generators of uniform reals. Every random quantity of the
// programs derives from them through the generator slots, and a seed stored or
// reported by a program must give the same stream again: every constant, every
// order of operations and every rounding below is part of that promise.
//
// Integer arithmetic is 32-bit: two's complement with truncating division for
// the congruential kinds, modulo 2^32 for the lagged family. Uniforms are
// formed in extended precision (long double) and rounded to double.
#pragma once

#include <array>
#include <cstdint>

namespace malvexa {

class VeyRandomBase {
 public:
  virtual ~VeyRandomBase() = default;
  // Re-seeds the generator completely.
  virtual void SetSeed(int32_t seed) = 0;
  virtual double NextUniform() = 0;

 protected:
  int32_t seed_ = 0;
  int32_t state_ = 0;
};

// Minimal standard generator of Park and Miller (16807 modulo 2^31 - 1).
class VeyRandomGood : public VeyRandomBase {
 public:
  explicit VeyRandomGood(int32_t seed);
  void SetSeed(int32_t seed) override;
  double NextUniform() override;
};

// The same sequence passed through a Bays-Durham shuffle table.
class VeyRandomBetter : public VeyRandomBase {
 public:
  explicit VeyRandomBetter(int32_t seed);
  void SetSeed(int32_t seed) override;
  double NextUniform() override;

 protected:
  VeyRandomBetter() = default;  // for a child that seeds itself

  // Entry 0 holds the last output value y, entries 1..32 the table.
  std::array<int32_t, 33> table_{};
};

// L'Ecuyer's combination of two congruential sequences, with the shuffle table.
class VeyRandomBest : public VeyRandomBetter {
 public:
  explicit VeyRandomBest(int32_t seed);
  void SetSeed(int32_t seed) override;
  double NextUniform() override;

 private:
  int32_t state2_ = 0;
};

// Subtract-with-borrow over a block of 37 words, seeded from a 69069
// congruential sequence and a shift register.
class VeyRandomMarsagliaBase : public VeyRandomBase {
 public:
  static constexpr int kBlockSize = 37;

  // SetSeeds(seed, 7654321).
  void SetSeed(int32_t seed) override;
  double NextUniform() override = 0;
  void SetSeeds(int32_t a, int32_t b);

 protected:
  VeyRandomMarsagliaBase() = default;

  // Steps the word index, refilling the block when it is used up; returns
  // true when it refilled.
  bool Advance();

  uint32_t congruential_ = 0;
  uint32_t borrow_ = 0;
  int32_t index_ = 0;
  uint32_t shift_register_ = 0;
  std::array<uint32_t, kBlockSize> words_{};

 private:
  void Refill();
};

class VeyRandomMarsagliaFast : public VeyRandomMarsagliaBase {
 public:
  explicit VeyRandomMarsagliaFast(int32_t seed);
  double NextUniform() override;
  // The next 32-bit word of the stream (two make one uniform).
  uint32_t NextWord();
};

// The lagged sequence combined word by word with a 69069 congruential one.
class VeyRandomMarsaglia : public VeyRandomMarsagliaBase {
 public:
  explicit VeyRandomMarsaglia(int32_t seed);
  double NextUniform() override;
  uint32_t NextWord();

 private:
  std::array<uint32_t, kBlockSize> out_{};
};

}  // namespace malvexa
