#include "lib/project/generator_slots.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/format.h"

namespace malvexa {
namespace {

// Serves a fixed list of uniforms, so that the derived quantities can be
// checked at chosen values; drawing past the end throws.
class ScriptedUniforms : public VeyRandomBase {
 public:
  explicit ScriptedUniforms(std::vector<double> values) : values_(std::move(values)) {}
  void SetSeed(int32_t) override {}
  double NextUniform() override { return values_.at(next_++); }
  std::size_t drawn() const { return next_; }

 private:
  std::vector<double> values_;
  std::size_t next_ = 0;
};

// The generator class that each kind 0..4 names.
using Factory = std::unique_ptr<VeyRandomBase> (*)(int32_t seed);
template <typename Generator>
std::unique_ptr<VeyRandomBase> Make(int32_t seed) {
  return std::make_unique<Generator>(seed);
}
constexpr std::array<Factory, kGeneratorKinds> kClassOfKind = {
    Make<VeyRandomGood>, Make<VeyRandomBetter>, Make<VeyRandomBest>, Make<VeyRandomMarsagliaFast>,
    Make<VeyRandomMarsaglia>,
};

std::unique_ptr<VeyRandomBase> Fresh(uint8_t kind, int32_t seed) { return kClassOfKind.at(kind)(seed); }

class GeneratorSlotsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Generators().reset();
    platform::ResetClock();
  }
  void TearDown() override {
    Generators().reset();
    platform::ResetClock();
  }

  static ScriptedUniforms& Script(uint8_t kind, std::vector<double> values) {
    auto script = std::make_unique<ScriptedUniforms>(std::move(values));
    ScriptedUniforms& handle = *script;
    Generators().slots[kind].generator = std::move(script);
    Generators().slots[kind].created = 1;
    return handle;
  }

  static void FixClock(int hour, int minute, int second, int millisecond) {
    platform::LocalTime time;
    time.hour = hour;
    time.minute = minute;
    time.second = second;
    time.millisecond = millisecond;
    platform::SetFixedClock(time);
  }

  // The next draws of the slot equal those of a fresh generator of the kind.
  static void ExpectContinuesAsFresh(uint8_t kind, int32_t seed) {
    auto fresh = Fresh(kind, seed);
    for (int i = 0; i < 50; ++i) ASSERT_EQ(Uniform(kind), fresh->NextUniform()) << "draw " << i + 1;
  }
};

TEST_F(GeneratorSlotsTest, StartsWithKindsThreeAndFourAndNoSlot) {
  Generators().MainGenerator = 0;
  Generators().SecondGenerator = 1;
  int32_t seed = 5;
  InitialiseGenerator(2, seed, false);
  Generators().reset();
  EXPECT_EQ(Generators().MainGenerator, 3);
  EXPECT_EQ(Generators().SecondGenerator, 4);
  for (const GeneratorSlot& slot : Generators().slots) {
    EXPECT_EQ(slot.created, -1);
    EXPECT_EQ(slot.generator, nullptr);
  }
}

TEST_F(GeneratorSlotsTest, EachKindCreatesItsOwnClassWithTheGivenSeed) {
  for (uint8_t kind = 0; kind < 5; ++kind) {
    SCOPED_TRACE(static_cast<int>(kind));
    int32_t seed = 4321;
    InitialiseGenerator(kind, seed, false);
    EXPECT_EQ(seed, 4321);
    EXPECT_EQ(Generators().slots[kind].created, 1);
    ExpectContinuesAsFresh(kind, 4321);
  }
}

TEST_F(GeneratorSlotsTest, ClockSeedIsTheMillisecondsOfTheHour) {
  struct Case {
    int hour, minute, second, millisecond;
    int32_t seed;
  };
  const Case cases[] = {
      {10, 0, 0, 0, 1},  // 0 would be a poor seed
      {10, 59, 59, 999, 59 * 60000 + 59 * 1000 + 999},
      {23, 1, 2, 3, 62003},  // the hour does not enter
      {0, 0, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    Generators().reset();
    FixClock(c.hour, c.minute, c.second, c.millisecond);
    int32_t seed = 999;
    InitialiseGenerator(3, seed, true);
    EXPECT_EQ(seed, c.seed);
    ExpectContinuesAsFresh(3, c.seed);
  }
}

TEST_F(GeneratorSlotsTest, ExistingSlotKeepsTheCallersSeed) {
  int32_t seed = 11;
  InitialiseGenerator(1, seed, false);
  Uniform(1);
  FixClock(10, 30, 0, 0);
  seed = 777;
  InitialiseGenerator(1, seed, true);
  EXPECT_EQ(seed, 777);
  ExpectContinuesAsFresh(1, 777);
}

TEST_F(GeneratorSlotsTest, KindOutsideTheRangeIsIgnored) {
  int32_t seed = 3;
  InitialiseGenerator(5, seed, true);
  EXPECT_EQ(seed, 3);
  EXPECT_EQ(Uniform(5), 0.0);
  EXPECT_EQ(Uniform(255), 0.0);
  for (const GeneratorSlot& slot : Generators().slots) EXPECT_EQ(slot.created, -1);
}

TEST_F(GeneratorSlotsTest, DrawSeedReseedsFromTheNextUniform) {
  // trunc(u * 2147483647) for the first uniform of seed 1 of each kind.
  const int32_t expected[5] = {520949737, 921058469, 930907203, 1415747913, 811388080};
  for (uint8_t kind = 0; kind < 5; ++kind) {
    SCOPED_TRACE(static_cast<int>(kind));
    int32_t seed = 1;
    InitialiseGenerator(kind, seed, false);
    const int32_t drawn = DrawSeed(kind);
    EXPECT_EQ(drawn, expected[kind]);
    ExpectContinuesAsFresh(kind, drawn);
  }
}

TEST_F(GeneratorSlotsTest, DrawSeedTruncatesTheExtendedProduct) {
  // The double nearest 3 / 2147483647 lies just below it: the extended
  // product truncates to 2 where a double product would round up to 3.
  Script(0, {0x1.8000000300000p-30, 0.5, 0x1.fffffffffffffp-1, -0x1p-32});
  EXPECT_EQ(DrawSeed(0), 2);
  EXPECT_EQ(DrawSeed(0), 1073741823);
  EXPECT_EQ(DrawSeed(0), 2147483646);
  EXPECT_EQ(DrawSeed(0), 0);
}

TEST_F(GeneratorSlotsTest, DrawSeedOnANewKindStartsFromTheClock) {
  FixClock(9, 2, 3, 4);
  EXPECT_EQ(DrawSeed(4), 2 * 60000 + 3 * 1000 + 4);
  EXPECT_EQ(Generators().slots[4].created, 1);
  ExpectContinuesAsFresh(4, 123004);
}

TEST_F(GeneratorSlotsTest, RandomIntegerStaysBelowItsBound) {
  struct Case {
    double u;
    int32_t b;
    int32_t expected;
  };
  const Case cases[] = {
      {-0x1p-32, 10, 0},  // the rare negative uniform of kinds 3 and 4
      {0.0, 10, 0},
      {0.5, 10, 5},
      {0x1.fffffffffffffp-1, 10, 9},
      {0x1.fffffffffffffp-1, 1, 0},
      {1.0 / 3.0, 3, 0},  // the extended product stays just below 1
      {0.25, 4, 1},
  };
  std::vector<double> uniforms;
  for (const Case& c : cases) uniforms.push_back(c.u);
  Script(0, uniforms);
  for (const Case& c : cases) EXPECT_EQ(RandomInteger(0, c.b), c.expected) << c.u << " x " << c.b;

  int32_t seed = 5;
  InitialiseGenerator(3, seed, false);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(RandomInteger(3, 1), 0);
  std::vector<int> counts(7, 0);
  for (int i = 0; i < 7000; ++i) {
    const int32_t r = RandomInteger(3, 7);
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 7);
    ++counts[r];
  }
  for (const int count : counts) EXPECT_GT(count, 800);
}

TEST_F(GeneratorSlotsTest, RandomIndexFollowsTheCumulativeProbabilities) {
  struct Case {
    double u;
    int expected;
  };
  const Case cases[] = {
      {0.0, 0},
      {-0x1p-32, 0},
      {0.1, 0},
      {0.2, 0},
      {std::nextafter(0.2, 1.0), 1},
      {0.5, 1},
      {std::nextafter(0.5, 1.0), 2},
      {0.99, 2},
      {1.0, 2},
  };
  const std::vector<double> p = {0.2, 0.3, 0.5};
  std::vector<double> uniforms;
  for (const Case& c : cases) uniforms.push_back(c.u);
  ScriptedUniforms& script = Script(0, uniforms);
  for (const Case& c : cases) EXPECT_EQ(RandomIndex(0, p), c.expected) << c.u;
  EXPECT_EQ(script.drawn(), std::size_t{9});
}

TEST_F(GeneratorSlotsTest, RandomIndexTakesAUniformOfOneJustBelowOne) {
  Script(0, {1.0});
  EXPECT_EQ(RandomIndex(0, {0.99999999995, 0.5}), 0);
}

TEST_F(GeneratorSlotsTest, RandomIndexNeverReadsPastTheEnd) {
  // Probabilities that fall short of the uniform give the last index; an
  // empty table gives 0. Each call still takes one uniform.
  ScriptedUniforms& script = Script(0, {0.9, 0.3, 0.7});
  EXPECT_EQ(RandomIndex(0, {0.1, 0.1}), 1);
  EXPECT_EQ(RandomIndex(0, std::vector<double>{}), 0);
  EXPECT_EQ(RandomIndex(0, {0.5}), 0);
  EXPECT_EQ(script.drawn(), std::size_t{3});
}

TEST_F(GeneratorSlotsTest, GammaVariatesHaveMeanAndVarianceOfTheShape) {
  // Gamma(a, 1) has mean a, variance a and fourth central moment 3a(a + 2);
  // the sample moments are allowed five standard errors.
  constexpr int kDraws = 200000;
  for (const double a : {0.5, 1.0, 3.7}) {
    SCOPED_TRACE(a);
    int32_t seed = 20240;
    InitialiseGenerator(Generators().MainGenerator, seed, false);
    double sum = 0;
    double sum_of_squares = 0;
    for (int i = 0; i < kDraws; ++i) {
      const double x = GammaVariate(a);
      ASSERT_GE(x, 0.0);
      sum += x;
      sum_of_squares += x * x;
    }
    const double mean = sum / kDraws;
    const double variance = (sum_of_squares - kDraws * mean * mean) / (kDraws - 1);
    EXPECT_NEAR(mean, a, 5 * std::sqrt(a / kDraws));
    EXPECT_NEAR(variance, a, 5 * std::sqrt((2 * a * a + 6 * a) / kDraws));
  }
}

TEST_F(GeneratorSlotsTest, GammaDrawsU1ThenU2FromTheMainKind) {
  // With shape 1 the first round is always accepted and the result is
  // -ln(u2), u2 being the second uniform of the main kind.
  for (const uint8_t main_kind : {uint8_t{3}, uint8_t{0}}) {
    SCOPED_TRACE(static_cast<int>(main_kind));
    Generators().reset();
    Generators().MainGenerator = main_kind;
    int32_t seed = 99;
    InitialiseGenerator(main_kind, seed, false);
    auto reference = Fresh(main_kind, 99);
    reference->NextUniform();
    const double u2 = reference->NextUniform();
    EXPECT_EQ(GAMMARAN(1.0), static_cast<double>(-std::log(static_cast<long double>(u2))));
    EXPECT_EQ(Uniform(main_kind), reference->NextUniform());
  }
}

TEST_F(GeneratorSlotsTest, GammaBelowOneRejectsAndRetries) {
  // Shape 0.5: b = 1 + 0.5 / e. Rounds (u1, u2): the first two are rejected
  // (one on each side of p = 1), the third accepted with p > 1; the next call
  // accepts at once with p <= 1, the last raises p = 0 to 1e-12.
  const double a = 0.5;
  const double b = 1 + a * std::exp(-1.0);
  ScriptedUniforms& script = Script(3, {0.5, 0.99, 0.95, 0.99, 0.95, 0.5, 0.5, 0.5, 0.0, 0.5});
  EXPECT_NEAR(GAMMARAN01(a), -std::log((b - 0.95 * b) / a), 1e-14);
  EXPECT_EQ(script.drawn(), std::size_t{6});
  EXPECT_NEAR(GAMMARAN01(a), std::pow(0.5 * b, 1 / a), 1e-14);
  EXPECT_NEAR(GAMMARAN(a), 1e-24, 1e-36);
  EXPECT_EQ(script.drawn(), std::size_t{10});
}

TEST_F(GeneratorSlotsTest, BadShapeWritesANoticeAndGivesZero) {
  struct Case {
    double (*routine)(double);
    const char* name;
  };
  const Case cases[] = {
      {GAMMARAN, "GAMMARAN"},
      {GAMMARAN1, "GAMMARAN1"},
      {GAMMARAN01, "GAMMARAN01"},
  };
  // No generator exists: a routine that drew a uniform would fail.
  for (const Case& c : cases) {
    for (const double a : {0.0, -1.5}) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(a));
      testing::internal::CaptureStdout();
      const double x = c.routine(a);
      const std::string output = testing::internal::GetCapturedStdout();
      EXPECT_EQ(x, 0.0);
      EXPECT_EQ(output, std::string("pause in routine ") + c.name + "\nshape parameter " +
                            platform::DefaultRealText(a) + "\n");
    }
  }
  testing::internal::CaptureStdout();
  EXPECT_EQ(GammaVariate(-2.0), 0.0);
  EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("pause in routine GAMMARAN\n", 0), 0u);
  for (const GeneratorSlot& slot : Generators().slots) EXPECT_EQ(slot.created, -1);
}

TEST_F(GeneratorSlotsTest, FreedKindStartsAgainFromTheClock) {
  int32_t seed = 8;
  InitialiseGenerator(3, seed, false);
  FreeGenerator(3);
  EXPECT_EQ(Generators().slots[3].created, -1);
  EXPECT_EQ(Generators().slots[3].generator, nullptr);
  FixClock(1, 0, 0, 250);
  seed = 8;
  InitialiseGenerator(3, seed, true);
  EXPECT_EQ(seed, 250);
  ExpectContinuesAsFresh(3, 250);
}

}  // namespace
}  // namespace malvexa
