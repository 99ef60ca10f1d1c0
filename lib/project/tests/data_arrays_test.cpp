#include "lib/project/data_arrays.h"

#include <gtest/gtest.h>

namespace malvexa {
namespace {

class DataArraysTest : public ::testing::Test {
 protected:
  void TearDown() override { DataArrays.reset(); }
};

TEST_F(DataArraysTest, OnlyTheDiagonalIsStructuralAfterAllocation) {
  AllocateData(3, 1, 0, 2);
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
  EXPECT_EQ(d.CurrentNet.extents(), (E2{n + 1, n + 1}));
  EXPECT_EQ(d.CurrentBehaviors.extents(), (E2{n + 1, nv + 1}));
  EXPECT_EQ(d.ObservedNets.extents(), (E3{M + 2, n + 1, n + 1}));
  EXPECT_EQ(d.ConstCovars.extents(), (E2{n + 1, nzmax + 1}));
  EXPECT_EQ(d.ChangingCovars.extents(), (E3{n + 1, nv + 1, M + 3}));
  EXPECT_EQ(d.ChangingCovarMeans.extents(), (E2{nv + 1, M + 2}));
  EXPECT_EQ(d.ConstDyads.extents(), (E3{n + 1, n + 1, nzzmax + 1}));
  EXPECT_EQ(d.ChangingDyads.extents(), (E4{n + 1, n + 1, nzc + 1, M + 2}));
  EXPECT_EQ(d.ActorValueTally.extents(), (E2{n + 1, n + 1}));
  // The last entry of every dimension is reachable.
  SetCurrentBehavior(n, nv, 7);
  DataArrays.ChangingCovars(n, nv, M + 2) = 1.5;
  DataArrays.ChangingDyads(n, n, nzc, M + 1) = 2.5;
  SetTieMissing(n, n - 1, M + 1, true);
  EXPECT_EQ(CurrentBehavior(n, nv), 7);
  EXPECT_TRUE(TieMissing(n, n - 1, M + 1));
}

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
  const struct {
    int8_t value;
    bool tie;
  } cases[] = {{-1, false}, {0, false}, {1, true}, {2, true}, {127, true}};
  for (const auto& c : cases) {
    SetCurrentTieValue(1, 2, c.value);
    EXPECT_EQ(CurrentTie(1, 2), c.tie) << int(c.value);
    EXPECT_EQ(CurrentTieValue(1, 2), c.value);
    SetObservedTieValue(1, 2, 1, c.value);
    EXPECT_EQ(ObservedTie(1, 2, 1), c.tie) << int(c.value);
  }
  SetCurrentTie(2, 1, true);
  EXPECT_EQ(CurrentTieValue(2, 1), 1);
}

TEST_F(DataArraysTest, SecondAllocationClearsDataAndRestoresTheDiagonal) {
  AllocateData(3, 1, 1, 2);
  SetObservedTie(1, 2, 1, true);
  SetTieMissing(2, 3, 2, true);
  SetTieStructural(1, 1, 1, false);
  SetTieStructural(1, 3, 3, true);
  SetCurrentTie(3, 1, true);
  DataArrays.ConstCovars(2, 5) = 4;
  SetConstCovarMissing(2, 5, true);
  DataArrays.ChangingCovars(1, 1, 4) = 9;
  DataArrays.ConstDyads(1, 2, 10) = 3;
  DataArrays.ChangingDyads(2, 1, 1, 3) = 3;
  SetChangingDyadMissing(2, 1, 1, 3, true);
  DataArrays.ActorValueTally(3, 3) = 5;
  DataArrays.ChangingCovarMeans(1, 2) = 0.75;
  DataArrays.CompositionTimes[2] = {1.25, 2.5};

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
  EXPECT_EQ(DataArrays.ChangingDyads(2, 1, 1, 3), 0);
  EXPECT_FALSE(ChangingDyadMissing(2, 1, 1, 3));
  EXPECT_EQ(DataArrays.ActorValueTally(3, 3), 0);
  // Means are refilled by their users and the composition table is fixed.
  EXPECT_EQ(DataArrays.ChangingCovarMeans(1, 2), 0.75);
  EXPECT_EQ(DataArrays.CompositionTimes[2].leave, 2.5);
}

TEST_F(DataArraysTest, ResizingKeepsWhatTheNewShapeCovers) {
  AllocateData(2, 1, 0, 1);
  DataArrays.ChangingCovarMeans(1, 1) = 3.5;
  DataArrays.SavedNet(2, 1) = 1;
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

TEST(DenseArray, ResizeKeepsOverlapInEveryDimension) {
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
