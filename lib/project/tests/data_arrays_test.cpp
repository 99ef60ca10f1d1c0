/*
 * Exercises the global store of observed data, DataArrays, through the functions that allocate,
 * fill, read and free it, and the two containers PackedFlags and DenseArray directly. A test in
 * the fixture first calls AllocateData with the number of actors, nv, nzc and the number of
 * observations M, optionally followed by the number of constant dyadic covariates. It then writes
 * through setters or straight into an array and reads the entry back. Actors, covariates, periods
 * and observations count from 1. Because the store is shared by the whole process, the fixture
 * resets it after each test.
 */
#include "lib/project/data_arrays.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <new>
#include <set>
#include <string>

namespace malvexa {
namespace {

// Each test leaves sizes, values and possibly a lowered allocation limit in the global store, so
// without this fixture the result of a test could depend on the order in which tests run.
class DataArraysTest : public ::testing::Test {
 protected:
  // GoogleTest runs this even when a fatal assertion has ended the test body early, so a failing
  // test doesn't pass its data on.
  void TearDown() override { DataArrays.reset(); }
};

TEST_F(DataArraysTest, OnlyTheDiagonalIsStructuralAfterAllocation) {
  AllocateData(3, 1, 0, 2);
  // With M = 2 the loop runs to 3, because the observation dimension has an entry M + 1 that needs
  // its structural diagonal too.
  for (int m = 1; m <= 3; ++m) {
    for (int i = 1; i <= 3; ++i) {
      for (int j = 1; j <= 3; ++j) {
        EXPECT_EQ(TieStructural(i, j, m), i == j) << i << "," << j << "," << m;
        EXPECT_FALSE(TieMissing(i, j, m));
        EXPECT_FALSE(ObservedTie(i, j, m));
      }
    }
  }
}

TEST_F(DataArraysTest, EveryArrayHasItsShape) {
  const int n = 4, nv = 2, nzc = 1, M = 3;
  AllocateData(n, nv, nzc, M);
  const ProjectDataArrays& d = DataArrays;
  using E2 = DenseArray<double, 2>::Extents;
  using E3 = DenseArray<double, 3>::Extents;
  using E4 = DenseArray<double, 4>::Extents;
  // Dimensions of actors and behaviours are one longer than their count, so that an index from 1
  // to n can be used unshifted: four actors need extent 5.
  EXPECT_EQ(d.CurrentNet.extents(), (E2{n + 1, n + 1}));
  EXPECT_EQ(d.CurrentBehaviors.extents(), (E2{n + 1, nv + 1}));
  EXPECT_EQ(d.ObservedNets.extents(), (E3{M + 2, n + 1, n + 1}));
  EXPECT_EQ(d.ConstCovars.extents(), (E2{n + 1, nzmax + 1}));
  // The last dimension has to admit index M + 2, which is 5 here and is written below; an extent
  // of M + 2 would end at 4.
  EXPECT_EQ(d.ChangingCovars.extents(), (E3{n + 1, nv + 1, M + 3}));
  EXPECT_EQ(d.ChangingCovarMeans.extents(), (E2{nv + 1, M + 2}));
  EXPECT_EQ(d.ConstDyads.extents(), (E3{n + 1, n + 1, nzzmax + 1}));
  // The changing dyadic covariates 1..nzc in the periods 1..M-1, no more.
  EXPECT_EQ(d.ChangingDyads.extents(), (E4{nzc, M - 1, n + 1, n + 1}));
  // These two tables have no spare entry for index 0, unlike the others, so the accessors have to
  // map covariate nzc and period M - 1 to the last entry instead of one past it.
  EXPECT_EQ(d.ChangingDyadMissingFlags.extents(), (E4{nzc, M - 1, n + 1, n + 1}));
  // Rows of flags padded to whole 64-bit words.
  EXPECT_EQ(d.TieMissingFlags.extents(), (E3{M + 2, n + 1, 64}));
  EXPECT_EQ(d.ActorValueTally.extents(), (E2{n + 1, n + 1}));
  // The last entry of every dimension is reachable.
  SetCurrentBehavior(n, nv, 7);
  DataArrays.ChangingCovars(n, nv, M + 2) = 1.5;
  SetChangingDyad(n, n, nzc, M - 1, 255);
  SetChangingDyadMissing(n, n, nzc, M - 1, true);
  // M + 1 is the last of the M + 2 observation entries, here index 4 of 0 to 4.
  SetTieMissing(n, n - 1, M + 1, true);
  EXPECT_EQ(CurrentBehavior(n, nv), 7);
  EXPECT_EQ(ChangingDyad(n, n, nzc, M - 1), 255);
  EXPECT_TRUE(ChangingDyadMissing(n, n, nzc, M - 1));
  EXPECT_TRUE(TieMissing(n, n - 1, M + 1));
}

// The wrap is part of the contract: 255 + 1 gives 0 and 0 - 1 gives 255. An increment that stopped
// at the limit, or a wider element type, would break this test.
TEST_F(DataArraysTest, BehaviourValuesWrapInEightBits) {
  AllocateData(2, 1, 0, 2);
  SetCurrentBehavior(1, 1, 255);
  IncCurrentBehavior(1, 1);
  EXPECT_EQ(CurrentBehavior(1, 1), 0);
  DecCurrentBehavior(1, 1);
  EXPECT_EQ(CurrentBehavior(1, 1), 255);
}

TEST_F(DataArraysTest, OnlyPositiveValuesAreTies) {
  AllocateData(2, 0, 0, 1);
  // The value -1 is the telling case: a tie test written as "not zero" would accept it. The other
  // rows show that strengths above 1 still count as ties.
  const struct {
    int8_t value;
    bool tie;
  } cases[] = {{-1, false}, {0, false}, {1, true}, {2, true}, {127, true}};
  for (const auto& c : cases) {
    SetCurrentTieValue(1, 2, c.value);
    // The cast to int makes a failure print the number, since an int8_t would be streamed as a
    // character.
    EXPECT_EQ(CurrentTie(1, 2), c.tie) << int(c.value);
    EXPECT_EQ(CurrentTieValue(1, 2), c.value);
    SetObservedTieValue(1, 2, 1, c.value);
    EXPECT_EQ(ObservedTie(1, 2, 1), c.tie) << int(c.value);
  }
  // The boolean setter stores exactly 1, so raw reads and tie tests agree afterwards.
  SetCurrentTie(2, 1, true);
  EXPECT_EQ(CurrentTieValue(2, 1), 1);
}

TEST_F(DataArraysTest, SecondAllocationClearsDataAndRestoresTheDiagonal) {
  AllocateData(3, 1, 1, 2);
  SetObservedTie(1, 2, 1, true);
  SetTieMissing(2, 3, 2, true);
  // Damages the diagonal on purpose, and the next line sets a structural flag off the diagonal.
  // The second allocation has to undo both, so clearing the flags alone isn't enough.
  SetTieStructural(1, 1, 1, false);
  SetTieStructural(1, 3, 3, true);
  SetCurrentTie(3, 1, true);
  DataArrays.ConstCovars(2, 5) = 4;
  SetConstCovarMissing(2, 5, true);
  DataArrays.ChangingCovars(1, 1, 4) = 9;
  DataArrays.ConstDyads(1, 2, 10) = 3;
  SetChangingDyad(2, 1, 1, 1, 3);
  SetChangingDyadMissing(2, 1, 1, 1, true);
  DataArrays.ActorValueTally(3, 3) = 5;
  DataArrays.ChangingCovarMeans(1, 2) = 0.75;
  DataArrays.CompositionTimes[2] = {1.25, 2.5};

  // The sizes are the same as before, so an allocation that did nothing when the shape is
  // unchanged would leave all the entries above in place and fail here.
  AllocateData(3, 1, 1, 2);
  EXPECT_FALSE(ObservedTie(1, 2, 1));
  EXPECT_FALSE(TieMissing(2, 3, 2));
  EXPECT_TRUE(TieStructural(1, 1, 1));
  EXPECT_FALSE(TieStructural(1, 3, 3));
  EXPECT_FALSE(CurrentTie(3, 1));
  EXPECT_EQ(DataArrays.ConstCovars(2, 5), 0);
  EXPECT_FALSE(ConstCovarMissing(2, 5));
  EXPECT_EQ(DataArrays.ChangingCovars(1, 1, 4), 0);
  EXPECT_EQ(DataArrays.ConstDyads(1, 2, 10), 0);
  EXPECT_EQ(ChangingDyad(2, 1, 1, 1), 0);
  EXPECT_FALSE(ChangingDyadMissing(2, 1, 1, 1));
  EXPECT_EQ(DataArrays.ActorValueTally(3, 3), 0);
  // Means are refilled by their users and the composition table is fixed.
  EXPECT_EQ(DataArrays.ChangingCovarMeans(1, 2), 0.75);
  EXPECT_EQ(DataArrays.CompositionTimes[2].leave, 2.5);
}

TEST_F(DataArraysTest, ResizingKeepsWhatTheNewShapeCovers) {
  AllocateData(2, 1, 0, 1);
  DataArrays.ChangingCovarMeans(1, 1) = 3.5;
  DataArrays.SavedNet(2, 1) = 1;
  // Every size grows except nzc. Entries inside the old shape keep their values, while (2, 3) of
  // the means and (4, 4) of the saved network lie outside it and must read 0.
  AllocateData(4, 2, 0, 3);
  EXPECT_EQ(DataArrays.ChangingCovarMeans(1, 1), 3.5);
  EXPECT_EQ(DataArrays.ChangingCovarMeans(2, 3), 0);
  EXPECT_EQ(DataArrays.SavedNet(2, 1), 1);
  EXPECT_EQ(DataArrays.SavedNet(4, 4), 0);
  EXPECT_TRUE(TieStructural(4, 4, 4));
}

TEST_F(DataArraysTest, NoActorsGivesOneEntryPerActorDimension) {
  AllocateData(0, 0, 0, 1);
  EXPECT_EQ(DataArrays.CurrentNet.size(), 1u);
  // Three is M + 2 observations with M = 1, times one entry for each actor dimension.
  EXPECT_EQ(DataArrays.ObservedNets.size(), 3u);
  EXPECT_EQ(DataArrays.ConstDyads.size(), static_cast<std::size_t>(nzzmax + 1));
}

TEST_F(DataArraysTest, FreeDataReleasesEverything) {
  AllocateData(3, 1, 1, 2);
  FreeData();
  EXPECT_TRUE(DataArrays.CurrentNet.empty());
  EXPECT_TRUE(DataArrays.ObservedNets.empty());
  EXPECT_TRUE(DataArrays.ChangingDyadMissingFlags.empty());
  EXPECT_TRUE(DataArrays.ActorValueTally.empty());
}

TEST_F(DataArraysTest, ChangingDyadicValuesAndFlagsAreKeptApartAndExactly) {
  // Every value 0..255 at every position of a small table, each with a
  // missing flag of its own pattern: neighbouring entries of the packed
  // flags and of the byte values must not disturb each other.
  const int n = 5, nzc = 2, M = 4;
  AllocateData(n, 0, nzc, M);
  // Spreads values over the byte range. Entry (1, 1, 1, 1) gets 7 + 31 + 101 + 53 = 192 in the
  // first pass and 255 - 192 = 63 in the second.
  const auto value = [](int i, int j, int k, int m) { return (i * 7 + j * 31 + k * 101 + m * 53) % 256; };
  // Has a different rhythm from the values, so that a flag can't be right merely because a value
  // is. For (1, 1, 1, 1) the sum 16 leaves 0, so the flag is false first and true after the flip.
  const auto missing = [](int i, int j, int k, int m) { return (i * 3 + j * 5 + k + m * 7) % 4 == 1; };
  for (int pass = 0; pass < 2; ++pass) {  // the second pass overwrites every entry
    for (int k = 1; k <= nzc; ++k) {
      for (int m = 1; m <= M - 1; ++m) {
        for (int i = 1; i <= n; ++i) {
          for (int j = 1; j <= n; ++j) {
            const bool flip = pass == 1;
            SetChangingDyad(i, j, k, m, flip ? 255 - value(i, j, k, m) : value(i, j, k, m));
            SetChangingDyadMissing(i, j, k, m, missing(i, j, k, m) != flip);
          }
        }
      }
    }
  }
  // Guards the test itself: 2 x 3 x 25 = 150 entries are read, and if the formula gave only a few
  // values the comparisons above would prove little.
  std::set<int> seen;
  for (int k = 1; k <= nzc; ++k) {
    for (int m = 1; m <= M - 1; ++m) {
      for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) {
          EXPECT_EQ(ChangingDyad(i, j, k, m), 255 - value(i, j, k, m)) << i << j << k << m;
          EXPECT_EQ(ChangingDyadMissing(i, j, k, m), !missing(i, j, k, m)) << i << j << k << m;
          seen.insert(static_cast<int>(ChangingDyad(i, j, k, m)));
        }
      }
    }
  }
  EXPECT_GT(seen.size(), 100u);  // the extremes and many values between were stored
}

TEST_F(DataArraysTest, WhatADyadicCovariateCanHold) {
  const struct {
    double value;
    bool held;
  } cases[] = {{0, true},       {1, true},      {255, true},  {128, true},     {-0.0, true},
               {-1, false},     {256, false},   {0.5, false}, {254.999, false}, {1e300, false},
               {-1e300, false}, {std::nan(""), false}};
  // Accepted are whole numbers from 0 to 255, what one byte can hold. Negative zero equals zero
  // and passes; NaN fails every comparison and must be refused.
  for (const auto& c : cases) EXPECT_EQ(IsDyadicValue(c.value), c.held) << c.value;
}

TEST_F(DataArraysTest, AFailedAllocationNamesTheArrayAndReleasesEverything) {
  // Sizes of n = 20, nzc = 3, M = 5: the changing dyadic values take a byte
  // per entry, their flags a table of the periods' planes.
  const int n = 20, nzc = 3, M = 5;
  const std::size_t values = std::size_t{nzc} * (M - 1) * (n + 1) * (n + 1);
  const std::size_t flags = std::size_t{nzc} * (M - 1) * sizeof(PackedFlags<2>);
  const std::size_t observed = std::size_t{M + 2} * (n + 1) * (n + 1);
  // The limits are running totals in bytes. The values take 3 x 4 x 441 = 5292, so a limit of 5291
  // stops at the first array; adding the flag table and then 7 x 441 = 3087 moves the failure to
  // the second and third. The cases therefore also pin the order of allocation, and sizes below a
  // megabyte are reported as 1 MB.
  const struct {
    std::size_t limit;
    const char* named;
  } cases[] = {
      {values - 1, "ChangingDyads (the changing dyadic covariates, 3 x 4 x 21 x 21 entries, 1 MB)"},
      {values + flags - 1, "ChangingDyadMissingFlags (the missing flags of the changing dyadic covariates, 3 x 4 x"},
      {values + flags + observed - 1, "ObservedNets (the observed networks, 7 x 21 x 21 entries, 1 MB)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    AllocateData(3, 1, 1, 2);  // earlier data are let go as well
    // Lowered only after the small allocation above, which has to succeed.
    DataArrays.AllocationLimit = c.limit;
    std::string failure;
    EXPECT_FALSE(AllocateData(n, 0, nzc, M, failure));
    // Searching backwards from position 0 tests for a prefix, so the cases may leave the end of
    // the message open.
    EXPECT_EQ(failure.rfind(c.named, 0), 0u) << failure;
    EXPECT_TRUE(DataArrays.ChangingDyads.empty());
    EXPECT_TRUE(DataArrays.ChangingDyadMissingFlags.empty());
    EXPECT_TRUE(DataArrays.ObservedNets.empty());
    EXPECT_TRUE(DataArrays.CurrentNet.empty());
    EXPECT_THROW(AllocateData(n, 0, nzc, M), std::bad_alloc);
    // Without this the small allocation of the next round would meet the lowered limit.
    DataArrays.AllocationLimit = std::numeric_limits<std::size_t>::max();
  }
  // A successful call must empty the message, so that text from an earlier failure isn't taken for
  // a new one.
  std::string failure = "stale";
  EXPECT_TRUE(AllocateData(n, 0, nzc, M, failure));
  EXPECT_EQ(failure, "");
  EXPECT_TRUE(TieStructural(n, n, M + 1));
}

// The dyadic covariates as the effects number them: the constant ones, then
// the changing ones of the chosen period, each with its missing flags.
TEST_F(DataArraysTest, DyadicCovariatesReadTheConstantOnesAndTheChosenPeriod) {
  const int n = 70, nzc = 2, M = 4, constant = 1;  // rows longer than a word
  AllocateData(n, 0, nzc, M, constant);
  DataArrays.ConstDyads(3, 67, 1) = 2.5;
  SetConstDyadMissing(67, 3, 1, true);
  for (int k = 1; k <= nzc; ++k) {
    for (int m = 1; m <= M - 1; ++m) {
      // The value encodes its place: covariate 2 in period 3 holds 23 from 3 to 67 and 123 the
      // other way, so a mix-up of covariate, period or direction shows in the number.
      SetChangingDyad(3, 67, k, m, 10 * k + m);
      SetChangingDyad(67, 3, k, m, 100 + 10 * k + m);
    }
  }
  SetChangingDyadMissing(67, 3, 2, 3, true);
  // With one constant covariate, number 1 is the constant one and numbers 2 and 3 are changing
  // covariates 1 and 2. Number 1 reads the same in every period.
  const struct {
    int period;  // chosen
    int c;
    double forward;  // (3, 67)
    double backward;  // (67, 3)
    bool backward_missing;
  } cases[] = {
      {1, 1, 2.5, 0, true}, {1, 2, 11, 111, false}, {1, 3, 21, 121, false}, {3, 1, 2.5, 0, true},
      {3, 2, 13, 113, false}, {3, 3, 23, 123, true},
      // A period without values of its own: zeros, none missing.
      {M, 2, 0, 0, false}, {M, 3, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "period " << c.period << ", covariate " << c.c);
    SelectDyadicPeriod(constant, c.period);
    EXPECT_EQ(DyadicCovariate(3, 67, c.c), c.forward);
    EXPECT_EQ(DyadicCovariate(67, 3, c.c), c.backward);
    EXPECT_FALSE(DyadicMissing(3, 67, c.c));
    EXPECT_EQ(DyadicMissing(67, 3, c.c), c.backward_missing);
  }
  // The first missing flag of a period that is already chosen is seen.
  SelectDyadicPeriod(constant, 2);
  SetChangingDyadMissing(3, 67, 1, 2, true);
  EXPECT_TRUE(DyadicMissing(3, 67, 2));
  EXPECT_FALSE(DyadicMissing(67, 3, 2));
  SetChangingDyadMissing(3, 67, 1, 2, false);
  // Only the periods that have a missing value hold flags.
  EXPECT_EQ(DataArrays.ChangingDyadMissingFlags.bytes(), 2 * ((std::size_t{(n + 1) * (n + 1)} + 63) / 64 * 8));
  SetChangingDyadMissing(67, 3, 2, 3, false);
  SetChangingDyadMissing(1, 2, 1, 1, false);  // a period without flags stays without
  EXPECT_EQ(DataArrays.ChangingDyadMissingFlags.bytes(), 2 * ((std::size_t{(n + 1) * (n + 1)} + 63) / 64 * 8));
  EXPECT_FALSE(ChangingDyadMissing(67, 3, 2, 3));
  // Without constant dyadic covariates their table holds nothing.
  // Until a period is chosen, the changing ones are those of period 1.
  AllocateData(n, 0, nzc, M, 0);
  EXPECT_TRUE(DataArrays.ConstDyads.empty());
  EXPECT_EQ(DataArrays.ChangingDyadMissingFlags.bytes(), 0u);
  SetChangingDyad(3, 67, 1, 1, 11);
  // With no constant covariates the numbering moves down, so number 1 is now the first changing
  // covariate.
  EXPECT_EQ(DyadicCovariate(3, 67, 1), 11);
}

TEST(PackedFlags, ResizeKeepsOverlapInEveryDimensionAndClearsTheRest) {
  PackedFlags<3> flags;
  flags.Resize({3, 5, 30});  // rows of 30 bits cross the 64-bit words
  const auto pattern = [](int a, int b, int c) { return (a * 13 + b * 7 + c * 3) % 5 < 2; };
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 5; ++b) {
      for (int c = 0; c < 30; ++c) flags.Put(pattern(a, b, c), a, b, c);
    }
  }
  // The first and last dimensions grow and the middle one shrinks. Every entry therefore changes
  // its bit offset, and a resize that copied the words as they are would scramble the flags.
  flags.Resize({4, 3, 70});
  for (int a = 0; a < 4; ++a) {
    for (int b = 0; b < 3; ++b) {
      for (int c = 0; c < 70; ++c) {
        const bool kept = a < 3 && c < 30;
        EXPECT_EQ(flags.Get(a, b, c), kept && pattern(a, b, c)) << a << " " << b << " " << c;
      }
    }
  }
  // 840 bits fill 14 words, or 112 bytes, so rows follow each other without padding.
  EXPECT_EQ(flags.bytes(), (4u * 3u * 70u + 63u) / 64u * 8u);
}

TEST(DenseArray, ResizeKeepsOverlapInEveryDimension) {
  // Each value spells its indices, for instance 123 at (1, 2, 3), so an element copied with the
  // old strides shows up at once.
  DenseArray<int, 3> a;
  a.Resize({2, 3, 4});
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 4; ++k) a(i, j, k) = 100 * i + 10 * j + k;
  a.Resize({3, 2, 5});
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 5; ++k) {
        const int expected = (i < 2 && k < 4) ? 100 * i + 10 * j + k : 0;
        EXPECT_EQ(a(i, j, k), expected) << i << j << k;
      }
}

}  // namespace
}  // namespace malvexa
