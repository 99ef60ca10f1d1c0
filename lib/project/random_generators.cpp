#include "lib/project/random_generators.h"

namespace malvexa {

namespace {

// One congruential sequence stepped by Schrage's method, m = a q + r with
// r < q, so that no product leaves the signed 32-bit range (also for the
// negative values that a masked seed can take).
struct Congruential {
  int32_t m;
  int32_t a;
  int32_t q;
  int32_t r;
};

constexpr Congruential kGood{2147483647, 16807, 127773, 2836};
constexpr Congruential kBest1{2147483563, 40014, 53668, 12211};
constexpr Congruential kBest2{2147483399, 40692, 52774, 3791};

inline int32_t Step(const Congruential& g, int32_t s) {
  const int32_t k = s / g.q;
  s = g.a * (s - k * g.q) - g.r * k;
  if (s < 0) s += g.m;
  return s;
}

inline int32_t MaskedSeed(int32_t seed) {
  const int32_t s0 = seed ^ 123459876;
  return s0 == 0 ? 1 : s0;
}

// The shuffled generators: eight steps to warm up, then the table filled from
// its top down, entry 0 holding the last output.
void FillShuffleTable(const Congruential& g, int32_t& state, std::array<int32_t, 33>& table) {
  for (int j = 0; j < 8; ++j) state = Step(g, state);
  for (int j = 32; j >= 1; --j) {
    state = Step(g, state);
    table[j] = state;
  }
  table[0] = table[1];
}

// The reciprocals are extended-precision constants, as in the stored runs.
constexpr long double kReciprocalGood = 1.0L / 2147483647.0L;
constexpr long double kReciprocalBest = 1.0L / 2147483563.0L;
constexpr double kLargestShuffled = 0.99999988;

inline double ClampShuffled(double u) {
  return static_cast<long double>(u) > 0.99999988L ? kLargestShuffled : u;
}

// (B + A 2^-32) 2^-31 is exact in extended precision; the one rounding is to
// double. A signed A makes the result negative when B = 0 and A < 0.
inline double UniformFromWords(int32_t a, uint32_t b) {
  return static_cast<double>(
      (static_cast<long double>(b) + static_cast<long double>(a) * 0x1p-32L) * 0x1p-31L);
}

}  // namespace

// --- VeyRandomGood ---

VeyRandomGood::VeyRandomGood(int32_t seed) { VeyRandomGood::SetSeed(seed); }

void VeyRandomGood::SetSeed(int32_t seed) {
  seed_ = seed;
  state_ = MaskedSeed(seed);
}

double VeyRandomGood::NextUniform() {
  state_ = Step(kGood, state_);
  return static_cast<double>(static_cast<long double>(state_) * kReciprocalGood);
}

// --- VeyRandomBetter ---

VeyRandomBetter::VeyRandomBetter(int32_t seed) { VeyRandomBetter::SetSeed(seed); }

void VeyRandomBetter::SetSeed(int32_t seed) {
  seed_ = seed;
  state_ = MaskedSeed(seed);
  FillShuffleTable(kGood, state_, table_);
}

double VeyRandomBetter::NextUniform() {
  state_ = Step(kGood, state_);
  const int32_t j = table_[0] / 67108864 + 1;  // 2^26: j runs 1..32
  table_[0] = table_[j];
  table_[j] = state_;
  return ClampShuffled(
      static_cast<double>(static_cast<long double>(table_[0]) * kReciprocalGood));
}

// --- VeyRandomBest ---

VeyRandomBest::VeyRandomBest(int32_t seed) { VeyRandomBest::SetSeed(seed); }

void VeyRandomBest::SetSeed(int32_t seed) {
  seed_ = seed;
  state_ = MaskedSeed(seed);
  state2_ = state_;
  FillShuffleTable(kBest1, state_, table_);
}

double VeyRandomBest::NextUniform() {
  state_ = Step(kBest1, state_);
  state2_ = Step(kBest2, state2_);
  const int32_t j = table_[0] / 67108862 + 1;
  // Both terms lie in 0..2^31 - 1, so the difference cannot overflow.
  int32_t y = table_[j] - state2_;
  table_[j] = state_;
  if (y < 1) y += 2147483563;  // the first modulus itself
  table_[0] = y;
  return ClampShuffled(static_cast<double>(static_cast<long double>(y) * kReciprocalBest));
}

// --- Lagged family ---

void VeyRandomMarsagliaBase::SetSeed(int32_t seed) {
  seed_ = seed;
  SetSeeds(seed, 7654321);
}

void VeyRandomMarsagliaBase::SetSeeds(int32_t a, int32_t b) {
  uint32_t c = 2u * static_cast<uint32_t>(a) + 1u;
  uint32_t x = static_cast<uint32_t>(b);
  // One accumulator for all words: the bit of a word's first round ends in
  // bit 0, that of its last round in bit 31.
  uint32_t w = 0;
  for (uint32_t& word : words_) {
    for (int round = 0; round < 32; ++round) {
      c *= 69069u;
      x ^= x >> 15;
      x ^= x << 17;
      w = (w >> 1) | ((c ^ x) & 0x80000000u);
    }
    word = w;
  }
  congruential_ = c;
  shift_register_ = x;
  borrow_ = 0;
  index_ = 38;  // the first request refills the block
}

void VeyRandomMarsagliaBase::Refill() {
  // x(n) = x(n-24) - x(n-37) - borrow: the partner of word k is word k + 13,
  // counted cyclically, so the first 24 words read the old block and the last
  // 13 read words already renewed.
  uint32_t borrow = borrow_;
  for (int k = 0; k < kBlockSize; ++k) {
    const uint32_t partner = words_[k < 24 ? k + 13 : k - 24];
    const uint32_t subtrahend = words_[k];
    words_[k] = partner - subtrahend - borrow;
    borrow = static_cast<uint64_t>(subtrahend) + borrow > partner ? 1u : 0u;
  }
  borrow_ = borrow;
}

bool VeyRandomMarsagliaBase::Advance() {
  if (index_ < 36) {
    ++index_;
    return false;
  }
  index_ = 0;
  Refill();
  return true;
}

VeyRandomMarsagliaFast::VeyRandomMarsagliaFast(int32_t seed) { SetSeed(seed); }

uint32_t VeyRandomMarsagliaFast::NextWord() {
  Advance();
  return words_[index_];
}

double VeyRandomMarsagliaFast::NextUniform() {
  // A first, then B: the order of the two words is part of the stream.
  const auto a = static_cast<int32_t>(NextWord());
  const uint32_t b = NextWord() & 0x7FFFFFFFu;
  return UniformFromWords(a, b);
}

VeyRandomMarsaglia::VeyRandomMarsaglia(int32_t seed) { SetSeed(seed); }

uint32_t VeyRandomMarsaglia::NextWord() {
  if (Advance()) {
    // The combination leaves the lag words themselves unchanged.
    uint32_t t = congruential_;
    for (int i = 0; i < kBlockSize; ++i) {
      t *= 69069u;
      out_[i] = words_[i] ^ t;
    }
    congruential_ = t;
  }
  return out_[index_];
}

double VeyRandomMarsaglia::NextUniform() {
  const auto a = static_cast<int32_t>(NextWord());
  const uint32_t b = NextWord() & 0x7FFFFFFFu;
  return UniformFromWords(a, b);
}

}  // namespace malvexa
