// The project's data: observed networks of every wave with their missing and
// structural flags, actor and dyadic covariates, and the current state of a
// simulation. Process-wide, as every model program holds one project.
//
// Indices run from 1 (actors, variables, waves); index 0 is allocated and left
// unused. The accessors index without checks: they sit in the innermost loops
// of the simulation, and callers keep indices inside the allocated ranges.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "lib/project/dense_array.h"
#include "lib/project/packed_flags.h"

namespace malvexa {

inline constexpr int nmax = 900;   // actors
inline constexpr int nzmax = 20;   // actor variables
inline constexpr int nzzmax = 10;  // dyadic covariates

// Join and leave value of an actor under changing composition: a period
// number plus the fraction of that period.
struct CompositionTime {
  double join = 0;
  double leave = 0;
};

struct ProjectDataArrays {
  // Current (simulated) state.
  DenseArray<int8_t, 2> CurrentNet;         // [i][j]
  DenseArray<uint8_t, 2> CurrentBehaviors;  // [i][k]
  // Observed networks and their flags, stored wave by wave ([m][i][j]) so a
  // loop over pairs of one wave reads memory in order. A flag takes one bit,
  // and a row of flags starts a 64-bit word (its last extent is padded to a
  // multiple of 64), so that a row can be read a word at a time.
  DenseArray<int8_t, 3> ObservedNets;
  PackedFlags<3> TieMissingFlags;
  PackedFlags<3> TieStructuralFlags;
  // Covariates, indexed in the order of their names.
  DenseArray<double, 2> ConstCovars;                 // [i][k], k up to nzmax
  DenseArray<uint8_t, 2> ConstCovarMissingFlags;     // [i][k]
  DenseArray<double, 3> ChangingCovars;              // [i][k][m], m up to M+2
  DenseArray<uint8_t, 3> ChangingCovarMissingFlags;  // [i][k][m]
  DenseArray<double, 2> ChangingCovarMeans;          // [k][m]; m = 0: over all waves
  DenseArray<double, 2> ChangingCovarSimMeans;       // [k][m]; m = 0: over all waves
  // The constant dyadic covariates only ([i][j][k]); the changing ones are
  // read where they are kept (DyadicCovariate).
  DenseArray<double, 3> ConstDyads;
  DenseArray<uint8_t, 3> ConstDyadMissingFlags;  // [i][j][k]
  // The largest table of a project (a value per pair, covariate and period:
  // some 10^9 entries at the limits), sized for the covariates 1..nzc and
  // the periods 1..M-1 that exist, stored as [k-1][m-1][i][j] so that a
  // period's values lie together. A dyadic covariate is a whole number
  // 0..255, so one byte holds it exactly. A missing flag takes one bit, and
  // only the periods that have a missing value hold their flags.
  DenseArray<uint8_t, 4> ChangingDyads;
  SparseFlagPlanes ChangingDyadMissingFlags;  // [k-1][m-1][i][j]
  // The dyadic covariates as the effects number them (DyadicCovariate): 1..
  // ConstantDyadCount are the constant ones, the following ones the changing
  // ones of the period chosen by SelectDyadicPeriod, whose values and
  // missing flags are found here by that number.
  int ConstantDyadCount = 0;
  std::size_t DyadRowStride = 0;  // n + 1
  std::array<const uint8_t*, nzzmax + 1> PeriodDyads{};
  // The words of their missing flags; none for a period without.
  std::array<const uint64_t*, nzzmax + 1> PeriodDyadMissing{};
  int SelectedDyadPeriod = 0;
  std::vector<uint8_t> AbsentPeriodDyads;  // zeros, for a period outside 1..M-1
  DenseArray<int8_t, 2> SavedNet;                    // [i][j]
  DenseArray<int32_t, 2> ActorValueTally;            // [i][value 0..n]
  // A fixed table, never resized nor cleared by AllocateData.
  std::array<CompositionTime, nmax + 1> CompositionTimes{};

  // Tests lower it to make an allocation of the data fail: the arrays may
  // then hold at most this many bytes together.
  std::size_t AllocationLimit = std::numeric_limits<std::size_t>::max();

  // Releases everything, clears the composition times and lifts the
  // allocation limit (tests).
  void reset();
};

extern ProjectDataArrays DataArrays;

// Sizes every array for n actors, nv changing actor variables, nzc changing
// dyadic covariates and M waves, and clears it; every diagonal pair becomes
// structural at waves 1..M+1. The dyadic covariate table ConstDyads holds
// nzd constant covariates (at most nzzmax); until SelectDyadicPeriod, the
// dyadic covariates after them are the changing ones of period 1. When
// memory runs out every array is released,
// false is returned, and failure names the array that could not be had with
// its size.
bool AllocateData(int n, int nv, int nzc, int M, std::string& failure, int nzd = nzzmax);
// As above; a failure raises std::bad_alloc.
void AllocateData(int n, int nv, int nzc, int M, int nzd = nzzmax);
// Releases the seventeen arrays.
void FreeData();
// The dyadic covariates that DyadicCovariate and DyadicMissing read: the
// first `constant` are the constant ones, the next ones the changing ones of
// period m (those numbered up to nzzmax).
void SelectDyadicPeriod(int constant, int m);

inline bool CurrentTie(int i, int j) { return DataArrays.CurrentNet(i, j) >= 1; }
inline int8_t CurrentTieValue(int i, int j) { return DataArrays.CurrentNet(i, j); }
inline uint8_t CurrentBehavior(int i, int k) { return DataArrays.CurrentBehaviors(i, k); }
inline bool ObservedTie(int i, int j, int m) { return DataArrays.ObservedNets(m, i, j) >= 1; }
inline int8_t ObservedTieValue(int i, int j, int m) { return DataArrays.ObservedNets(m, i, j); }
inline bool TieMissing(int i, int j, int m) { return DataArrays.TieMissingFlags.Get(m, i, j); }
inline bool TieStructural(int i, int j, int m) { return DataArrays.TieStructuralFlags.Get(m, i, j); }
// The flags of actor i's ties at wave m, row(j) for alter j: for loops over
// alters, the row found once.
struct TieFlagRow {
  const uint64_t* words;
  bool operator()(int j) const { return ((words[j >> 6] >> (j & 63)) & 1u) != 0; }
};
inline TieFlagRow TieMissingRow(int i, int m) { return {DataArrays.TieMissingFlags.Word(m, i, 0)}; }
inline TieFlagRow TieStructuralRow(int i, int m) { return {DataArrays.TieStructuralFlags.Word(m, i, 0)}; }
inline bool ConstCovarMissing(int i, int k) { return DataArrays.ConstCovarMissingFlags(i, k) != 0; }
inline bool ChangingCovarMissing(int i, int k, int m) {
  return DataArrays.ChangingCovarMissingFlags(i, k, m) != 0;
}
inline bool ConstDyadMissing(int i, int j, int k) { return DataArrays.ConstDyadMissingFlags(i, j, k) != 0; }
// Changing dyadic covariate k = 1..nzc at (i, j) in period m = 1..M-1.
inline bool ChangingDyadMissing(int i, int j, int k, int m) {
  return DataArrays.ChangingDyadMissingFlags.Get(k - 1, m - 1, i, j);
}
inline double ChangingDyad(int i, int j, int k, int m) { return DataArrays.ChangingDyads(k - 1, m - 1, i, j); }
// Dyadic covariate c at (i, j) as the effects number them: a constant one,
// or a changing one in the period chosen by SelectDyadicPeriod.
inline double DyadicCovariate(int i, int j, int c) {
  const ProjectDataArrays& d = DataArrays;
  if (c <= d.ConstantDyadCount) return d.ConstDyads(i, j, c);
  return d.PeriodDyads[static_cast<std::size_t>(c)][static_cast<std::size_t>(i) * d.DyadRowStride +
                                                    static_cast<std::size_t>(j)];
}
// Calls visit(value) with value(i, j) reading dyadic covariate c as
// DyadicCovariate does, the choice of its table made once: for loops over
// many pairs of one covariate.
template <typename Visit>
decltype(auto) VisitDyadicCovariate(int c, Visit&& visit) {
  const ProjectDataArrays& d = DataArrays;
  if (c <= d.ConstantDyadCount) {
    return visit([c](int i, int j) { return DataArrays.ConstDyads(i, j, c); });
  }
  const uint8_t* plane = d.PeriodDyads[static_cast<std::size_t>(c)];
  const std::size_t stride = d.DyadRowStride;
  return visit([plane, stride](int i, int j) {
    return static_cast<double>(plane[static_cast<std::size_t>(i) * stride + static_cast<std::size_t>(j)]);
  });
}
inline bool DyadicMissing(int i, int j, int c) {
  const ProjectDataArrays& d = DataArrays;
  if (c <= d.ConstantDyadCount) return d.ConstDyadMissingFlags(i, j, c) != 0;
  const uint64_t* words = d.PeriodDyadMissing[static_cast<std::size_t>(c)];
  if (words == nullptr) return false;
  // A plane's flags lie as its values do.
  const std::size_t bit = static_cast<std::size_t>(i) * d.DyadRowStride + static_cast<std::size_t>(j);
  return ((words[bit >> 6] >> (bit & 63)) & 1u) != 0;
}

inline void SetCurrentTie(int i, int j, bool flag) { DataArrays.CurrentNet(i, j) = flag ? 1 : 0; }
inline void SetCurrentTieValue(int i, int j, int8_t value) { DataArrays.CurrentNet(i, j) = value; }
inline void SetCurrentBehavior(int i, int k, uint8_t value) { DataArrays.CurrentBehaviors(i, k) = value; }
// Eight-bit arithmetic: 0 lowered gives 255, 255 raised gives 0.
inline void DecCurrentBehavior(int i, int k) { --DataArrays.CurrentBehaviors(i, k); }
inline void IncCurrentBehavior(int i, int k) { ++DataArrays.CurrentBehaviors(i, k); }
inline void SetObservedTie(int i, int j, int m, bool flag) { DataArrays.ObservedNets(m, i, j) = flag ? 1 : 0; }
inline void SetObservedTieValue(int i, int j, int m, int8_t value) { DataArrays.ObservedNets(m, i, j) = value; }
inline void SetTieMissing(int i, int j, int m, bool flag) { DataArrays.TieMissingFlags.Put(flag, m, i, j); }
inline void SetTieStructural(int i, int j, int m, bool flag) { DataArrays.TieStructuralFlags.Put(flag, m, i, j); }
inline void SetConstCovarMissing(int i, int k, bool flag) { DataArrays.ConstCovarMissingFlags(i, k) = flag; }
inline void SetChangingCovarMissing(int i, int k, int m, bool flag) {
  DataArrays.ChangingCovarMissingFlags(i, k, m) = flag;
}
inline void SetConstDyadMissing(int i, int j, int k, bool flag) { DataArrays.ConstDyadMissingFlags(i, j, k) = flag; }
inline void SetChangingDyadMissing(int i, int j, int k, int m, bool flag) {
  // The first flag of a period may come after the period was chosen.
  if (DataArrays.ChangingDyadMissingFlags.Put(flag, k - 1, m - 1, i, j)) {
    SelectDyadicPeriod(DataArrays.ConstantDyadCount, DataArrays.SelectedDyadPeriod);
  }
}
// The values a dyadic covariate can take, and so all that its table holds.
inline bool IsDyadicValue(double value) {
  return value >= 0 && value <= 255 && value == static_cast<double>(static_cast<int>(value));
}
// value must be a dyadic value (IsDyadicValue): the readers check it.
inline void SetChangingDyad(int i, int j, int k, int m, double value) {
  DataArrays.ChangingDyads(k - 1, m - 1, i, j) = static_cast<uint8_t>(value);
}

}  // namespace malvexa
