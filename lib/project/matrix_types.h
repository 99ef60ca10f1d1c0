// Vector and matrix storage of the numeric and matrix routines.
//
// The fixed forms hold the parameter-sized objects of an estimation (at most
// pmax parameters or statistics); routines take the used size and touch only
// the leading block. The dynamic forms are sized at run time. All are indexed
// from 1: entry 0 (row 0, column 0) is allocated and normally left unused.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace malvexa {

inline constexpr int pmax = 60;

// 60 reals, [1..60]; zero when constructed, copied without allocation.
struct TPVector {
  std::array<double, pmax + 1> entries{};

  double& operator[](int i) { return entries[i]; }
  const double& operator[](int i) const { return entries[i]; }
  bool operator==(const TPVector&) const = default;
};

// 60 x 60 reals, [1..60][1..60], row-major.
struct TPMatrix {
  using Row = std::array<double, pmax + 1>;
  std::array<Row, pmax + 1> rows{};

  Row& operator[](int i) { return rows[i]; }
  const Row& operator[](int i) const { return rows[i]; }
  bool operator==(const TPMatrix&) const = default;
};

// Pivot rows of an LU decomposition, [1..60].
struct TPIndexVector {
  std::array<int, pmax + 1> entries{};

  int& operator[](int i) { return entries[i]; }
  const int& operator[](int i) const { return entries[i]; }
};

// Selection flags of VecCompress and MatCompress, [1..60]; true removes.
struct TPFlags {
  std::array<bool, pmax + 1> entries{};

  bool& operator[](int i) { return entries[i]; }
  const bool& operator[](int i) const { return entries[i]; }
};

using R_Ar = std::vector<double>;
using rrarray = std::vector<R_Ar>;
using rrrarray = std::vector<rrarray>;
// Bytes rather than vector<bool>, so that an element can be referred to.
using boarray = std::vector<uint8_t>;
using boboarray = std::vector<boarray>;

}  // namespace malvexa
