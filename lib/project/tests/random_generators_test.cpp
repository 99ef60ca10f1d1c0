#include "lib/project/random_generators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace malvexa {
namespace {

using Factory = std::function<std::unique_ptr<VeyRandomBase>(int32_t)>;

struct Kind {
  const char* name;
  Factory make;
};

const std::array<Kind, 5> kKinds = {{
    {"Good", [](int32_t s) { return std::make_unique<VeyRandomGood>(s); }},
    {"Better", [](int32_t s) { return std::make_unique<VeyRandomBetter>(s); }},
    {"Best", [](int32_t s) { return std::make_unique<VeyRandomBest>(s); }},
    {"MarsagliaFast", [](int32_t s) { return std::make_unique<VeyRandomMarsagliaFast>(s); }},
    {"Marsaglia", [](int32_t s) { return std::make_unique<VeyRandomMarsaglia>(s); }},
}};

std::vector<double> Draw(VeyRandomBase& generator, int count) {
  std::vector<double> values(count);
  for (double& value : values) value = generator.NextUniform();
  return values;
}

// Exact values of the streams (first three draws and the 20000th), worked out
// apart from this code with exact rational arithmetic and the two roundings
// (to extended, then to double).
struct StreamCase {
  int kind;
  int32_t seed;
  std::array<double, 3> first;
  double draw20000;
};

const StreamCase kStreams[] = {
    {0, 1, {0x1.f0d0fe93e1a20p-3, 0x1.28f99ec251f34p-3, 0x1.1c25e792384bdp-3}, 0x1.3c99ee567933ep-1},
    {1, 1, {0x1.b731e52b6e63dp-2, 0x1.9eb4dda33d69cp-4, 0x1.8dbf969b1b7f3p-1}, 0x1.91bc9c7323794p-2},
    {2, 1, {0x1.bbe4221ec57ebp-2, 0x1.1ee1ec4e8206fp-2, 0x1.5085cdcf78dabp-3}, 0x1.6d0e5eee6b8b1p-1},
    {3, 1, {0x1.518a652949a3ep-1, 0x1.01af95f926ed0p-2, 0x1.9ef800489a1efp-4}, 0x1.00ac6c63cb9cep-3},
    {4, 1, {0x1.82e66584fc64fp-2, 0x1.af4216318a782p-1, 0x1.db3964a28747fp-1}, 0x1.b06cf114074a5p-1},
    // Negative seeds: the masked value stays negative and goes through the
    // same step (truncating division).
    {0, -1, {0x1.83cbc05b07978p-1, 0x1.b5c1984f6b833p-1, 0x1.b8f6861b71ed1p-1}, 0x1.86cc23530d984p-2},
    {1, -1, {0x1.27b51cb64f6a4p-1, 0x1.9ebcb8033d797p-2, 0x1.62ef3dfac5de8p-2}, 0x1.40652b9280ca5p-1},
    {2, -1, {0x1.6aa00f0cce4a0p-1, 0x1.da579e62fe2f3p-1, 0x1.530dded927360p-2}, 0x1.6292956b75574p-6},
    {3, -1, {0x1.c9f649bb1dc23p-1, 0x1.c220e5513d55ep-2, 0x1.1ef4e462551fcp-2}, 0x1.0951b175937c4p-2},
    {4, -1, {0x1.674389bd0bcddp-2, 0x1.7bde7914690f3p-1, 0x1.d272fb2c53dc1p-1}, 0x1.de3a693fcacf0p-1},
    {0, INT32_MIN, {0x1.f0c8c9b3e1919p-3, 0x1.c38c902787192p-1, 0x1.414c131682982p-1}, 0x1.fb9cf7c3f739fp-1},
    {1, INT32_MIN, {0x1.c43a25b388745p-3, 0x1.95122b172a245p-1, 0x1.8f4e189f1e9c3p-1}, 0x1.69e72f92d3ce6p-2},
    {2, INT32_MIN, {0x1.a4f52d1b8acffp-1, 0x1.aa4f979b18dabp-2, 0x1.dcc86afc9d171p-4}, 0x1.850afb5a594afp-1},
    {3, INT32_MIN, {0x1.b04db20711eeap-4, 0x1.1eef8d5361551p-1, 0x1.70858dcad5702p-1}, 0x1.4500a749e3148p-4},
    {4, INT32_MIN, {0x1.674389c50bcddp-2, 0x1.7bde7910690f3p-1, 0x1.d272fb2853dc1p-1}, 0x1.1b9ab5d781db6p-2},
    {2, INT32_MAX, {0x1.761b18386dfe1p-4, 0x1.b3233970f5642p-1, 0x1.a16f8e853414ap-2}, 0x1.1511dddbfddd5p-1},
};

TEST(RandomGeneratorsTest, StreamsAreReproducedExactly) {
  for (const StreamCase& c : kStreams) {
    SCOPED_TRACE(std::string(kKinds[c.kind].name) + " seed " + std::to_string(c.seed));
    auto generator = kKinds[c.kind].make(c.seed);
    const std::vector<double> values = Draw(*generator, 20000);
    EXPECT_EQ(values[0], c.first[0]);
    EXPECT_EQ(values[1], c.first[1]);
    EXPECT_EQ(values[2], c.first[2]);
    EXPECT_EQ(values[19999], c.draw20000);
  }
}

TEST(RandomGeneratorsTest, RoundingAndShuffleIndexAtTheirBoundaries) {
  // Draws that a near miss would change: a Good draw where dividing by the
  // modulus in double differs from the extended product with the reciprocal,
  // and shuffle draws where the previous output lies in a window where the
  // divisors 67108864 (Better) and 67108862 (Best) pick different entries.
  struct Case {
    int kind;
    int32_t seed;
    int draw;
    double value;
  };
  const Case cases[] = {
      {0, 3432, 2, 0x1.d02f7bffa05f0p-1},
      {1, 55660, 26, 0x1.b6e5f5bb6dcbfp-1},
      {2, 160028, 17, 0x1.752da167d04d3p-1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kKinds[c.kind].name);
    auto generator = kKinds[c.kind].make(c.seed);
    EXPECT_EQ(Draw(*generator, c.draw).back(), c.value);
  }
}

TEST(RandomGeneratorsTest, SeedOneGivesThePublishedValues) {
  const std::array<std::array<double, 3>, 5> published = {{
      {0.2425861253, 0.1450073627, 0.1387441722},
      {0.4289012726, 0.1012467058, 0.7768523278},
      {0.4334874469, 0.2801587031, 0.1643177108},
      {0.6592589963, 0.2516463693, 0.1013107310},
      {0.3778320181, 0.8423010765, 0.9281722496},
  }};
  for (int kind = 0; kind < 5; ++kind) {
    SCOPED_TRACE(kKinds[kind].name);
    auto generator = kKinds[kind].make(1);
    for (const double expected : published[kind]) {
      EXPECT_NEAR(generator->NextUniform(), expected, 0.5e-10);
    }
  }
}

TEST(RandomGeneratorsTest, MaskedSeedZeroBecomesOne) {
  // 123459876 masks to 0, taken as 1 — the same state as seed 123459877.
  VeyRandomGood good(123459876);
  const double first = good.NextUniform();
  EXPECT_EQ(first, 0x1.069c00020d380p-17);
  EXPECT_EQ(first, 16807.0 / 2147483647.0);
  const double second = good.NextUniform();
  EXPECT_EQ(second, 0x1.0d63af121ac76p-3);
  EXPECT_DOUBLE_EQ(second, 282475249.0 / 2147483647.0);  // 16807^2 mod (2^31 - 1)

  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kKinds[kind].name);
    auto masked_zero = kKinds[kind].make(123459876);
    auto masked_one = kKinds[kind].make(123459877);
    EXPECT_EQ(Draw(*masked_zero, 100), Draw(*masked_one, 100));
  }
}

TEST(RandomGeneratorsTest, ReseedingReproducesTheStream) {
  // 36, 37 and 38 draws stop the lagged kinds at different places in and
  // around a block of 37 words.
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    const std::vector<double> fresh = Draw(*kind.make(2024), 200);
    auto generator = kind.make(77);
    for (const int drawn_before : {0, 1, 17, 18, 19, 36, 37, 38, 500}) {
      Draw(*generator, drawn_before);
      generator->SetSeed(2024);
      EXPECT_EQ(Draw(*generator, 200), fresh) << "after " << drawn_before << " draws";
    }
  }
}

TEST(RandomGeneratorsTest, ShuffledKindsClampAtTheirLargestValue) {
  // Seeds whose second draw lies above 0.99999988.
  VeyRandomBetter better(138084);
  better.NextUniform();
  EXPECT_EQ(better.NextUniform(), 0.99999988);
  VeyRandomBest best(8080975);
  best.NextUniform();
  EXPECT_EQ(best.NextUniform(), 0.99999988);
}

TEST(RandomGeneratorsTest, UniformsStayInRange) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    auto generator = kind.make(31415);
    double lowest = 1;
    double highest = 0;
    for (int i = 0; i < 200000; ++i) {
      const double u = generator->NextUniform();
      lowest = std::min(lowest, u);
      highest = std::max(highest, u);
    }
    EXPECT_GE(lowest, -0x1p-32);
    EXPECT_LT(lowest, 1e-4);
    EXPECT_LT(highest, 1.0);
    EXPECT_GT(highest, 1 - 1e-4);
  }
}

// The subtract-with-borrow refill of a block of 37 words, written out from
// the recurrence x(n) = x(n-24) - x(n-37) - borrow.
std::array<uint32_t, 37> Refilled(const std::array<uint32_t, 37>& old, uint32_t& borrow) {
  std::array<uint32_t, 37> block{};
  // Position n of the new block depends on positions n - 37 (old block) and
  // n - 24, which is in the old block for n < 24 and in the new one after.
  for (int n = 0; n < 37; ++n) {
    const uint32_t lag24 = n < 24 ? old[n + 13] : block[n - 24];
    const int64_t difference = static_cast<int64_t>(lag24) - old[n] - borrow;
    borrow = difference < 0 ? 1 : 0;
    block[n] = static_cast<uint32_t>(difference);
  }
  return block;
}

std::array<uint32_t, 37> NextBlock(VeyRandomMarsagliaFast& generator) {
  std::array<uint32_t, 37> block{};
  for (uint32_t& word : block) word = generator.NextWord();
  return block;
}

TEST(RandomGeneratorsTest, LaggedWordsComeInBlocksOf37) {
  // The 38th and 75th words start fresh refills of the block that ended just
  // before; the borrow entering the second block is not visible, so both
  // values are tried.
  VeyRandomMarsagliaFast generator(1);
  generator.SetSeeds(-5, 99);
  const auto block1 = NextBlock(generator);
  const auto block2 = NextBlock(generator);
  const auto block3 = NextBlock(generator);
  int matches = 0;
  for (uint32_t borrow_in : {0u, 1u}) {
    uint32_t borrow = borrow_in;
    if (Refilled(block1, borrow) != block2) continue;
    ++matches;
    EXPECT_EQ(Refilled(block2, borrow), block3);
  }
  EXPECT_EQ(matches, 1);
}

TEST(RandomGeneratorsTest, SetSeedIsSetSeedsWithTheFixedSecondNumber) {
  VeyRandomMarsagliaFast one_number(0);
  one_number.SetSeed(-123);
  VeyRandomMarsagliaFast two_numbers(0);
  two_numbers.SetSeeds(-123, 7654321);
  VeyRandomMarsagliaFast other_second(0);
  other_second.SetSeeds(-123, 7654320);
  const auto words = NextBlock(one_number);
  EXPECT_EQ(NextBlock(two_numbers), words);
  EXPECT_NE(NextBlock(other_second), words);
}

TEST(RandomGeneratorsTest, CombinedKindXorsTheLaggedWordsWithA69069Sequence) {
  // Same seed: the lagged words are the same in both kinds, so the XOR of the
  // two word streams is the congruential sequence alone, carried on from one
  // block to the next.
  VeyRandomMarsagliaFast fast(8);
  VeyRandomMarsaglia combined(8);
  uint32_t previous = fast.NextWord() ^ combined.NextWord();
  for (int i = 1; i < 4 * 37; ++i) {
    const uint32_t t = fast.NextWord() ^ combined.NextWord();
    ASSERT_EQ(t, previous * 69069u) << "word " << i + 1;
    previous = t;
  }
}

}  // namespace
}  // namespace malvexa
