#include "lib/model/seeds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "lib/project/generator_slots.h"
#include "lib/project/random_generators.h"
#include "platform/clock.h"

namespace malvexa {
namespace {

class SeedsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Generators().reset();
    platform::ResetClock();
  }
  void TearDown() override {
    Generators().reset();
    platform::ResetClock();
    ProjectGlobals.reset();
  }

  static std::vector<double> Draw(uint8_t kind, int count) {
    std::vector<double> values;
    for (int k = 0; k < count; ++k) values.push_back(Uniform(kind));
    return values;
  }

  // The next draws of the main and second streams equal those of fresh
  // generators of their kinds seeded with seed.
  static void ExpectBothStreamsSeededWith(int32_t seed) {
    VeyRandomMarsagliaFast main(seed);
    VeyRandomMarsaglia second(seed);
    ASSERT_EQ(Generators().MainGenerator, 3);
    ASSERT_EQ(Generators().SecondGenerator, 4);
    for (int k = 0; k < 40; ++k) {
      ASSERT_EQ(Uniform(3), main.NextUniform()) << "main draw " << k + 1;
      ASSERT_EQ(Uniform(4), second.NextUniform()) << "second draw " << k + 1;
    }
  }

  ModelSpecification spec_;
};

TEST_F(SeedsTest, TheModelSeedIsUsedOnceThenTheCallersSeed) {
  spec_.RandomSeed = 12345;
  int32_t seed = 99;
  InitialiseSeeds(spec_, seed);
  EXPECT_EQ(seed, 12345);
  EXPECT_TRUE(spec_.SeedUsed);
  ExpectBothStreamsSeededWith(12345);

  seed = 777;
  InitialiseSeeds(spec_, seed);
  EXPECT_EQ(seed, 777);
  ExpectBothStreamsSeededWith(777);
}

// Existing streams ignore the clock: the caller's seed is kept and used.
TEST_F(SeedsTest, ExistingStreamsAreReseededWithTheCallersSeedWhenTheModelSeedWasUsed) {
  spec_.RandomSeed = 12345;
  spec_.SeedUsed = true;
  int32_t seed = 4321;
  InitialiseSeeds(spec_, seed);  // streams do not exist yet: the clock
  seed = 4321;
  InitialiseSeeds(spec_, seed);
  EXPECT_EQ(seed, 4321);
  ExpectBothStreamsSeededWith(4321);
}

TEST_F(SeedsTest, StreamsThatDoNotExistStartFromOneClockSeed) {
  platform::LocalTime time;
  time.hour = 14;
  time.minute = 3;
  time.second = 7;
  time.millisecond = 250;
  platform::SetFixedClock(time);
  int32_t seed = 55;
  InitialiseSeeds(spec_, seed);
  EXPECT_EQ(seed, 3 * 60000 + 7 * 1000 + 250);
  EXPECT_FALSE(spec_.SeedUsed);
  ExpectBothStreamsSeededWith(seed);
}

// The second stream exists already: it takes the clock seed that the main
// stream was just created from, not the caller's value.
TEST_F(SeedsTest, AnExistingSecondStreamFollowsTheMainStreamsClockSeed) {
  int32_t earlier = 31;
  InitialiseGenerator(Generators().SecondGenerator, earlier, false);
  platform::LocalTime time;
  time.minute = 12;
  time.millisecond = 9;
  platform::SetFixedClock(time);
  int32_t seed = 55;
  InitialiseSeeds(spec_, seed);
  EXPECT_EQ(seed, 12 * 60000 + 9);
  ExpectBothStreamsSeededWith(seed);
}

TEST_F(SeedsTest, NewSeedsRepeatTheirStreams) {
  int32_t seed = 0;
  InitialiseSeeds(spec_, seed);  // creates the streams
  seed = 2468;
  InitialiseSeeds(spec_, seed);
  const std::vector<double> main_first = Draw(3, 25);
  const int32_t next = NewSeed(spec_);
  const int32_t second_next = NewSecondSeed();
  const std::vector<double> main_after = Draw(3, 25);
  const std::vector<double> second_after = Draw(4, 25);
  EXPECT_NE(next, second_next);

  // The same seed gives the same draws and the same fresh seeds.
  seed = 2468;
  InitialiseSeeds(spec_, seed);
  EXPECT_EQ(Draw(3, 25), main_first);
  EXPECT_EQ(NewSeed(spec_), next);
  EXPECT_EQ(NewSecondSeed(), second_next);
  EXPECT_EQ(Draw(3, 25), main_after);
  EXPECT_EQ(Draw(4, 25), second_after);

  // A returned seed restarts its stream from the point where it was drawn.
  seed = next;
  InitialiseSeeds(spec_, seed);
  EXPECT_EQ(Draw(3, 25), main_after);
  seed = second_next;
  InitialiseSeeds(spec_, seed);
  EXPECT_EQ(Draw(4, 25), second_after);
}

// The scrambling is a one-to-one map of 0..2^31 - 1: undone by its inverse
// from both sides, over the edges and a million numbers in a row.
TEST_F(SeedsTest, TheScramblingIsUndoneByItsInverse) {
  const uint32_t edges[] = {0u, 1u, 2u, 0x7ffffffeu, 0x7fffffffu, 123459876u, 0x40000000u};
  for (const uint32_t x : edges) {
    EXPECT_LE(ScrambleSeed(x), 0x7fffffffu) << x;
    EXPECT_EQ(UnscrambleSeed(ScrambleSeed(x)), x) << x;
    EXPECT_EQ(ScrambleSeed(UnscrambleSeed(x)), x) << x;
  }
  for (uint32_t x = 0x3fff0000u; x < 0x3fff0000u + 1000000u; ++x) {
    ASSERT_EQ(UnscrambleSeed(ScrambleSeed(x)), x) << x;
  }
  // Neighbouring numbers land far apart.
  EXPECT_GT(ScrambleSeed(1) > ScrambleSeed(0) ? ScrambleSeed(1) - ScrambleSeed(0) : ScrambleSeed(0) - ScrambleSeed(1),
            1u << 20);
}

// A million runs chained through NextRunSeed from several first seeds
// (negative ones included, whose sign bit is ignored after the first run):
// no seed comes back, no two runs share the seed of a period, and the
// periods of a run have seeds of their own.
TEST_F(SeedsTest, AMillionRunsNeverRepeatTheirSeeds) {
  constexpr int kRuns = 1000000;
  for (const int32_t first : {0, 2468, 2147483647, -5}) {
    SCOPED_TRACE(first);
    std::vector<int32_t> runs;
    std::vector<int32_t> periods;
    runs.reserve(kRuns);
    periods.reserve(kRuns);
    int32_t seed = first;
    for (int k = 0; k < kRuns; ++k) {
      runs.push_back(seed);
      periods.push_back(PeriodSeed(seed, 1));
      ASSERT_NE(PeriodSeed(seed, 2), PeriodSeed(seed, 1));
      ASSERT_NE(PeriodSeed(seed, 3), PeriodSeed(seed, 2));
      seed = NextRunSeed(seed);
      ASSERT_GE(seed, 0);
    }
    std::sort(runs.begin(), runs.end());
    std::sort(periods.begin(), periods.end());
    EXPECT_EQ(std::adjacent_find(runs.begin(), runs.end()), runs.end());
    EXPECT_EQ(std::adjacent_find(periods.begin(), periods.end()), periods.end());
  }
  EXPECT_EQ(NextRunSeed(-5), NextRunSeed(2147483647 - 4));
}

}  // namespace
}  // namespace malvexa
