/*
 * Implements dense linear algebra on leading blocks that are indexed from 1, for the fixed and the
 * dynamic array types alike. Routines that replace a dynamic array build a fresh zero-filled
 * result and move it into place last, while the fixed-type ones write into storage the caller
 * owns. Factorisation and inversion form a chain: MatCholesky yields a factor and a determinant,
 * and InvertFromCholesky needs both, along with the original matrix. No state is kept between
 * calls, and sizes are the caller's responsibility.
 */
#include "lib/project/matrices.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace malvexa {

namespace {

// Sums and products are formed in this type and stored as double.
using Extended = long double;

// One entry more than the size, because position 0 exists but the loops start at 1: size 3 gives
// indices 0..3. Negative sizes give length 0 instead of wrapping to a huge unsigned value.
std::size_t Length(int size) { return static_cast<std::size_t>(std::max(size + 1, 0)); }

rrarray NewDMat(int rows, int columns) { return rrarray(Length(rows), R_Ar(Length(columns), 0.0)); }

// Widening one operand is enough to make the whole multiplication extended; the result is rounded
// once, on return.
double Product(double x, double y) { return static_cast<double>(static_cast<Extended>(x) * y); }

double Sum(double x, double y) { return static_cast<double>(static_cast<Extended>(x) + y); }

double Difference(double x, double y) { return static_cast<double>(static_cast<Extended>(x) - y); }

// A count of 0 means nothing was accumulated, so the mean is reported as 0 rather than as NaN or
// infinity.
double Quotient(double x, int k) { return k == 0 ? 0 : x / k; }

// P new (r+1) x (c+1) := D (r x n) times E (n x c); E is either matrix form.
template <typename Matrix>
void MultiplyInto(int r, int n, int c, rrarray& P, const rrarray& D, const Matrix& E) {
  // P is replaced only after the last read, so it may be the same array as D or E, and its earlier
  // size does not matter.
  rrarray result = NewDMat(r, c);
  for (int i = 1; i <= r; ++i) {
    for (int j = 1; j <= c; ++j) {
      Extended sum = 0;
      for (int k = 1; k <= n; ++k) sum += static_cast<Extended>(D[i][k]) * E[k][j];
      result[i][j] = static_cast<double>(sum);
    }
  }
  P = std::move(result);
}

// P new (c+1) x (r+1) := A' for A (r x c) of either matrix form.
template <typename Matrix>
void TransposeInto(int r, int c, rrarray& P, const Matrix& A) {
  rrarray result = NewDMat(c, r);
  for (int i = 1; i <= r; ++i) {
    for (int j = 1; j <= c; ++j) result[j][i] = A[i][j];
  }
  P = std::move(result);
}

}  // namespace

// --- Products ---------------------------------------------------------------

void MatMult(int r, int c, TPMatrix& C, const TPMatrix& A, const TPMatrix& B) {
  // Starts as a copy of C, so that assigning the whole matrix back leaves entries outside r x c as
  // they were. The separate copy also lets C be A or B. The inner dimension is c, so B is read as
  // c x c.
  TPMatrix result = C;
  for (int i = 1; i <= r; ++i) {
    for (int j = 1; j <= c; ++j) {
      Extended sum = 0;
      for (int k = 1; k <= c; ++k) sum += static_cast<Extended>(A[i][k]) * B[k][j];
      result[i][j] = static_cast<double>(sum);
    }
  }
  C = result;
}

void DMatMultRect(int r, int n, int c, rrarray& P, const rrarray& D, const rrarray& E) {
  MultiplyInto(r, n, c, P, D, E);
}

void DMatMultN(int n, int m, rrarray& P, const rrarray& D, const rrarray& E) { DMatMultRect(n, m, m, P, D, E); }

void DMatMultMat(int r, int n, rrarray& P, const rrarray& D, const TPMatrix& A) { MultiplyInto(r, n, n, P, D, A); }

void DMatMult(int r, int n, rrarray& P, const rrarray& D, const rrarray& E) { DMatMultRect(r, n, n, P, D, E); }

// Accumulates in extended precision and rounds once at the end; n = 0 gives 0.
double DVecDot(int n, const R_Ar& a, const R_Ar& b) {
  Extended sum = 0;
  for (int i = 1; i <= n; ++i) sum += static_cast<Extended>(a[i]) * b[i];
  return static_cast<double>(sum);
}

double DVecDotVec(int n, const R_Ar& a, const TPVector& v) {
  Extended sum = 0;
  for (int i = 1; i <= n; ++i) sum += static_cast<Extended>(a[i]) * v[i];
  return static_cast<double>(sum);
}

void MatOuterSelf(int n, TPMatrix& A, const TPVector& v) {
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) A[i][j] = Product(v[i], v[j]);
  }
}

void DMatOuterVec(int n, rrarray& P, const TPVector& v, const R_Ar& a) {
  rrarray result = NewDMat(n, n);
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) result[i][j] = Product(v[i], a[j]);
  }
  P = std::move(result);
}

void DMatOuterN(int n, int m, rrarray& P, const R_Ar& a, const R_Ar& b) {
  // Because P is swapped in last, a or b may even be a row of P.
  rrarray result = NewDMat(n, m);
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= m; ++j) result[i][j] = Product(a[i], b[j]);
  }
  P = std::move(result);
}

void DMatOuter(int n, rrarray& P, const R_Ar& a, const R_Ar& b) { DMatOuterN(n, n, P, a, b); }

void MatCrossProduct(int n, TPMatrix& C, const TPMatrix& A) {
  // Same scheme as MatMult: C may be A, and entries outside n x n survive.
  TPMatrix result = C;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      Extended sum = 0;
      for (int k = 1; k <= n; ++k) sum += static_cast<Extended>(A[k][i]) * A[k][j];
      result[i][j] = static_cast<double>(sum);
    }
  }
  C = result;
}

// --- Sums, differences, element-wise ------------------------------------------

void MatAdd(int r, int c, TPMatrix& C, const TPMatrix& A, const TPMatrix& B) {
  // Each entry depends only on the same position of the inputs, so C may be A or B without a
  // temporary.
  for (int i = 1; i <= r; ++i) {
    for (int j = 1; j <= c; ++j) C[i][j] = Sum(A[i][j], B[i][j]);
  }
}

void MatAddTo(int r, int c, TPMatrix& A, const TPMatrix& B) {
  for (int i = 1; i <= r; ++i) {
    for (int j = 1; j <= c; ++j) A[i][j] = Sum(A[i][j], B[i][j]);
  }
}

void DMatAddToN(int n, int m, rrarray& D, const rrarray& E) {
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= m; ++j) D[i][j] = Sum(D[i][j], E[i][j]);
  }
}

void DMatAddTo(int n, rrarray& D, const rrarray& E) { DMatAddToN(n, n, D, E); }

void MatSub(int r, int c, TPMatrix& C, const TPMatrix& A, const TPMatrix& B) {
  for (int i = 1; i <= r; ++i) {
    for (int j = 1; j <= c; ++j) C[i][j] = Difference(A[i][j], B[i][j]);
  }
}

void DMatSub(int r, int c, rrarray& P, const rrarray& D, const rrarray& E) {
  rrarray result = NewDMat(r, c);
  for (int i = 1; i <= r; ++i) {
    for (int j = 1; j <= c; ++j) result[i][j] = Difference(D[i][j], E[i][j]);
  }
  P = std::move(result);
}

void VecAddTo(int n, TPVector& u, const TPVector& v) {
  for (int i = 1; i <= n; ++i) u[i] = Sum(u[i], v[i]);
}

void DVecSubFromN(int n, R_Ar& a, const R_Ar& b) {
  for (int i = 1; i <= n; ++i) a[i] = Difference(a[i], b[i]);
}

double VecSum(int n, const TPVector& v) {
  Extended sum = 0;
  for (int i = 1; i <= n; ++i) sum += v[i];
  return static_cast<double>(sum);
}

// Row 0, which the other loops skip, holds the totals. Note the order of the sizes: columns m
// first, then rows n. A column with 2 and 5 in rows 1 and 2 gets 7 in D[0][j]; a second call
// recomputes the total instead of adding to it.
void DMatColumnSums(int m, int n, rrarray& D) {
  for (int j = 1; j <= m; ++j) {
    Extended sum = 0;
    for (int i = 1; i <= n; ++i) sum += D[i][j];
    D[0][j] = static_cast<double>(sum);
  }
}

void MatSqrtElements(int n, TPMatrix& A) {
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) A[i][j] = std::sqrt(A[i][j]);
  }
}

void DMatSqrtElementsN(int n, int m, rrarray& D) {
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= m; ++j) D[i][j] = std::sqrt(D[i][j]);
  }
}

void MatScale(int n, double x, TPMatrix& A) {
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) A[i][j] = Product(x, A[i][j]);
  }
}

void MatMultiplyByInt(int n, int k, TPMatrix& A) {
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) A[i][j] = Product(k, A[i][j]);
  }
}

void MatDivideByCount(int n, int k, TPMatrix& A) {
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) A[i][j] = Quotient(A[i][j], k);
  }
}

void DMatDivideByCountN(int n, int m, int k, rrarray& D) {
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= m; ++j) D[i][j] = Quotient(D[i][j], k);
  }
}

void DMatDivideByCount(int n, int k, rrarray& D) { DMatDivideByCountN(n, n, k, D); }

void VecDivideByCount(int n, int k, TPVector& v) {
  for (int i = 1; i <= n; ++i) v[i] = Quotient(v[i], k);
}

void DVecDivideByCountN(int n, int k, R_Ar& a) {
  for (int i = 1; i <= n; ++i) a[i] = Quotient(a[i], k);
}

void DVecDivideByCount(int n, int k, R_Ar& a) { DVecDivideByCountN(n, k, a); }

void MatNormaliseColumns(int n, TPMatrix& A) {
  for (int j = 1; j <= n; ++j) {
    Extended squares = 0;
    for (int i = 1; i <= n; ++i) squares += static_cast<Extended>(A[i][j]) * A[i][j];
    // A zero column has no direction and dividing by its length would give NaN, so it stays zero.
    // A column (3, 4) has length 5 and becomes (0.6, 0.8).
    if (squares == 0) continue;
    const Extended length = std::sqrt(squares);
    for (int i = 1; i <= n; ++i) A[i][j] = static_cast<double>(A[i][j] / length);
  }
}

// --- Copies, transposes, fills, layers ----------------------------------------

void MatCopy(int r, int c, TPMatrix& B, const TPMatrix& A) {
  for (int i = 1; i <= r; ++i) {
    for (int j = 1; j <= c; ++j) B[i][j] = A[i][j];
  }
}

// Writes into the existing storage of D, which must already reach n x m; MatToDMat, by contrast,
// allocates its target.
void DMatCopyNN(int n, int m, rrarray& D, const rrarray& E) {
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= m; ++j) D[i][j] = E[i][j];
  }
}

void DMatCopyN(int n, int m, rrarray& D, const rrarray& E) { DMatCopyNN(n, m, D, E); }

void VecCopy(int n, TPVector& u, const TPVector& v) {
  for (int i = 1; i <= n; ++i) u[i] = v[i];
}

void MatTranspose(int r, int c, TPMatrix& B, const TPMatrix& A) {
  // The copy is needed because B may be A, and the clearing below would then destroy the input.
  // Clearing the full square removes stale entries beside the result: with r = 2 and c = 3, B is
  // filled over 3 x 2 and its third column is left 0.
  const TPMatrix source = A;
  const int order = std::max(r, c);
  for (int i = 1; i <= order; ++i) {
    for (int j = 1; j <= order; ++j) B[i][j] = 0;
  }
  for (int i = 1; i <= r; ++i) {
    for (int j = 1; j <= c; ++j) B[j][i] = source[i][j];
  }
}

void MatToDMatT(int r, int c, rrarray& P, const TPMatrix& A) { TransposeInto(r, c, P, A); }

void DMatTranspose(int r, int c, rrarray& P, const rrarray& D) { TransposeInto(r, c, P, D); }

void MatToDMat(int n, rrarray& P, const TPMatrix& A) {
  rrarray result = NewDMat(n, n);
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) result[i][j] = A[i][j];
  }
  P = std::move(result);
}

void DMatToMat(int n, TPMatrix& A, const rrarray& D) {
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) A[i][j] = D[i][j];
  }
}

void CopyDMatToMat(int n, TPMatrix& A, const rrarray& D) { DMatToMat(n, A, D); }

void DMatToDVec(int n, R_Ar& a, const rrarray& D) {
  R_Ar result(Length(n * n), 0.0);
  for (int j = 1; j <= n; ++j) {
    // Column j starts after (j - 1) * n entries: with n = 3, D[2][3] lands at position 8.
    for (int i = 1; i <= n; ++i) result[static_cast<std::size_t>((j - 1) * n + i)] = D[i][j];
  }
  a = std::move(result);
}

void MatIdentity(int n, TPMatrix& A) {
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) A[i][j] = i == j ? 1 : 0;
  }
}

void MatFill(int n, double x, TPMatrix& A) {
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) A[i][j] = x;
  }
}

void DMatFill(int n, int m, double x, rrarray& D) {
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= m; ++j) D[i][j] = x;
  }
}

void VecFill(int n, double x, TPVector& v) {
  for (int i = 1; i <= n; ++i) v[i] = x;
}

// Overwrites only layer k, the last index; T must already be allocated, for instance by
// AllocDMat3.
void DMat3PutDMat(int n, int m, int k, rrrarray& T, const rrarray& D) {
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= m; ++j) T[i][j][k] = D[i][j];
  }
}

void DMat3PutMat(int n, int k, rrrarray& T, const TPMatrix& A) {
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) T[i][j][k] = A[i][j];
  }
}

void DMatPutColumn(int n, int k, rrarray& D, const TPVector& v) {
  for (int i = 1; i <= n; ++i) D[i][k] = v[i];
}

// --- Selections by flags --------------------------------------------------------
// The target position never lies after the source position, so u may be v
// and B may be A.

void VecCompress(int n, const TPFlags& flags, TPVector& u, const TPVector& v) {
  // With n = 4 and only flags[2] set, v[1], v[3], v[4] move to u[1..3] and u[4] keeps its old
  // value. The number kept is not returned, so the caller has to count the flags.
  int kept = 0;
  for (int i = 1; i <= n; ++i) {
    if (!flags[i]) u[++kept] = v[i];
  }
}

void MatCompress(int n, const TPFlags& flags, TPMatrix& B, const TPMatrix& A) {
  int row = 0;
  for (int i = 1; i <= n; ++i) {
    // A removed position drops both its row and its column. Entries of B beyond the kept block are
    // not cleared.
    if (flags[i]) continue;
    ++row;
    int column = 0;
    for (int j = 1; j <= n; ++j) {
      if (!flags[j]) B[row][++column] = A[i][j];
    }
  }
}

// --- Decompositions, inverses, checks ----------------------------------------
// A pivot of exactly 0 passes the sign tests; it is a failure only where
// entries below it would be divided by it. The last column divides nothing,
// so a zero there stays accepted (a positive semi-definite matrix).

bool Cholesky(TPMatrix& factor, int n, double& determinant_root) {
  // Works column by column and reads only the diagonal and the lower triangle, so the upper
  // triangle of the input need not be filled. Requires n >= 1, as the first pivot is touched
  // whatever n is. For rows (4, 2) and (2, 3) the factor is 2; 1, sqrt(2).
  TPMatrix& L = factor;
  if (L[1][1] < 0) return true;
  L[1][1] = std::sqrt(L[1][1]);
  if (n > 1 && L[1][1] == 0) return true;
  for (int i = 2; i <= n; ++i) L[i][1] = L[i][1] / L[1][1];
  for (int c = 2; c <= n - 1; ++c) {
    Extended squares = 0;
    for (int k = 1; k < c; ++k) squares += static_cast<Extended>(L[c][k]) * L[c][k];
    // What remains of the diagonal entry once the columns already computed are taken out; its root
    // is the pivot.
    const Extended s = L[c][c] - squares;
    if (s <= 0) return true;  // 0 too: the rows below would be divided by it
    L[c][c] = static_cast<double>(std::sqrt(s));
    for (int i = c + 1; i <= n; ++i) {
      Extended products = 0;
      for (int k = 1; k < c; ++k) products += static_cast<Extended>(L[i][k]) * L[c][k];
      L[i][c] = static_cast<double>((L[i][c] - products) / L[c][c]);
    }
  }
  // The last column is handled apart from the loop because a remainder of exactly 0 is acceptable
  // here.
  if (n >= 2) {
    Extended squares = 0;
    for (int k = 1; k < n; ++k) squares += static_cast<Extended>(L[n][k]) * L[n][k];
    const Extended s = L[n][n] - squares;
    if (s < 0) return true;
    L[n][n] = static_cast<double>(std::sqrt(s));
  }
  Extended product = 1;
  for (int i = 1; i <= n; ++i) product *= L[i][i];
  // Set on success only; a failed call leaves the caller's value. The determinant of the input is
  // the square of this: 2 * sqrt(2) squared is 8 = 4 * 3 - 2 * 2.
  determinant_root = static_cast<double>(std::fabs(product));
  for (int i = 1; i <= n; ++i) {
    for (int j = i + 1; j <= n; ++j) L[i][j] = 0;
  }
  return false;
}

bool MatCholesky(int n, TPMatrix& L, const TPMatrix& A, double& determinant) {
  // The factorisation overwrites its argument, so it runs on the copy and A stays readable for the
  // determinant and for InvertFromCholesky.
  MatCopy(n, n, L, A);
  if (n >= 3) {
    // Starting from 0 makes the determinant 0 when the factorisation fails.
    double root = 0;
    const bool failed = Cholesky(L, n, root);
    determinant = Product(root, root);
    return failed;
  }
  // For sizes 1 and 2 the determinant comes straight from A and is set even when the call then
  // reports failure. Sizes below 1 return false with the determinant untouched.
  if (n == 1) {
    determinant = A[1][1];
  } else if (n == 2) {
    determinant = static_cast<double>(static_cast<Extended>(A[1][1]) * A[2][2] -
                                      static_cast<Extended>(A[2][1]) * A[2][1]);
  } else {
    return false;
  }
  if (L[1][1] < 0) return true;
  L[1][1] = std::sqrt(L[1][1]);
  if (n == 1) return false;
  if (L[1][1] == 0) return true;  // L[2][1] would be divided by it
  L[1][2] = 0;
  L[2][1] = L[2][1] / L[1][1];
  const Extended s = L[2][2] - static_cast<Extended>(L[2][1]) * L[2][1];
  if (s < 0) return true;
  L[2][2] = static_cast<double>(std::sqrt(s));
  return false;
}

// Sizes 1 and 2 use only A and the determinant; larger ones use only L. With rows (4, 2) and (2,
// 3) and determinant 8 the inverse has 0.375 and 0.5 on the diagonal and -0.25 beside it.
void InvertFromCholesky(int n, double determinant, TPMatrix& inverse, const TPMatrix& L, const TPMatrix& A) {
  if (n == 1) {
    if (std::fabs(determinant) > 1e-16) inverse[1][1] = 1 / determinant;
    return;
  }
  if (n == 2) {
    if (std::fabs(determinant) > 1e-16) {
      inverse[1][1] = A[2][2] / determinant;
      inverse[2][2] = A[1][1] / determinant;
      inverse[1][2] = -A[1][2] / determinant;
      inverse[2][1] = inverse[1][2];
    }
    return;
  }
  TPMatrix G;
  if (n == 3) {
    const Extended l11 = L[1][1], l21 = L[2][1], l22 = L[2][2];
    const Extended l31 = L[3][1], l32 = L[3][2], l33 = L[3][3];
    // G is the inverse of L, written out in closed form for size 3.
    G[1][1] = static_cast<double>(1 / l11);
    G[2][2] = static_cast<double>(1 / l22);
    G[3][3] = static_cast<double>(1 / l33);
    G[2][1] = static_cast<double>(-l21 / (l11 * l22));
    G[3][2] = static_cast<double>(-l32 / (l22 * l33));
    G[3][1] = static_cast<double>((l21 * l32 - l31 * l22) / (l11 * l22 * l33));
  } else if (n >= 4) {
    InvertTriangular(n, L, G);
  } else {
    return;
  }
  // A = L L' gives inverse(A) = G'G with G = inverse(L), which is symmetric by construction.
  MatCrossProduct(n, inverse, G);
}

// Forward substitution: row i of the inverse is built from the finished rows above it, so rows
// must go in increasing order. For L with rows (2, 0) and (1, 4), G[1][1] = 0.5, G[2][1] = -(1 *
// 0.5) / 4 = -0.125 and G[2][2] = 0.25. A failing row does not stop the loop; later rows are still
// computed.
bool InvertTriangular(int n, const TPMatrix& L, TPMatrix& inverse) {
  TPMatrix& G = inverse;
  bool failed = false;
  for (int i = 1; i <= n; ++i) {
    if (std::fabs(L[i][i]) <= 1e-16) {
      failed = true;
      // Zero rather than left over, so that the product G'G is defined.
      for (int j = 1; j <= i; ++j) G[i][j] = 0;
    } else {
      for (int j = 1; j < i; ++j) {
        Extended sum = 0;
        for (int k = j; k < i; ++k) sum += static_cast<Extended>(L[i][k]) * G[k][j];
        G[i][j] = static_cast<double>(-sum / L[i][i]);
      }
      G[i][i] = 1 / L[i][i];
    }
    for (int j = i + 1; j <= n; ++j) G[i][j] = 0;
  }
  return failed;
}

// The diagonal is read but never written, so each pair is divided by the original variances.
// Variances 4 and 9 with covariance 3 give 3 / 6 = 0.5. A root of at most 1e-16 gives correlation
// 0 instead of a division by almost nothing.
void MatCovToCorrLower(int n, TPMatrix& A) {
  for (int i = 2; i <= n; ++i) {
    for (int j = 1; j < i; ++j) {
      const Extended root = std::sqrt(static_cast<Extended>(A[i][i]) * A[j][j]);
      A[i][j] = root <= 1e-16L ? 0 : static_cast<double>(A[i][j] / root);
    }
  }
}

void MatRescaleCovariance(int n, TPMatrix& A) {
  // The first diagonal entry is set without a loop, so an empty matrix has to leave here.
  if (n < 1) return;
  // Must precede the new diagonal, since the correlations depend on the old variances. A
  // correlation of 0.5 with the first variable then becomes sqrt(1.5) * 0.5 = 0.612, while one
  // between two later variables stays 0.5.
  MatCovToCorrLower(n, A);
  A[1][1] = 1.5;
  for (int i = 2; i <= n; ++i) A[i][i] = 1;
  for (int i = 2; i <= n; ++i) {
    for (int j = 1; j < i; ++j) {
      A[i][j] = static_cast<double>(static_cast<Extended>(std::sqrt(A[i][i])) * std::sqrt(A[j][j]) * A[i][j]);
      A[j][i] = A[i][j];
    }
  }
}

bool DiagonalNotPositive(int n, const TPMatrix& A) {
  for (int i = 1; i <= n; ++i) {
    // Zero counts as not positive; an empty matrix gives false.
    if (A[i][i] <= 0) return true;
  }
  return false;
}

bool CorrelationBoundViolated(int n, const TPMatrix& A) {
  for (int i = 2; i <= n; ++i) {
    for (int j = 1; j < i; ++j) {
      // Equality passes: variances 4 and 9 allow a covariance of 6, but not 6.5. A negative
      // diagonal entry makes the root NaN and the comparison false, so the answer has meaning only
      // for non-negative diagonals.
      if (A[i][j] > static_cast<Extended>(std::sqrt(A[i][i])) * std::sqrt(A[j][j])) return true;
    }
  }
  return false;
}

bool IsDivisible(int a, int b) {
  // Each int is exact in a double, and a fractional quotient of two ints is too far from a whole
  // number to round to one. 6 / 3 gives 2 and true, 7 / 2 gives 3.5 and false.
  const double quotient = static_cast<double>(a) / b;
  return quotient == std::trunc(quotient);
}

// --- Allocation ------------------------------------------------------------------

void AllocDVec(R_Ar& a, int n) { a = R_Ar(Length(n), 0.0); }
void AllocDVecN(R_Ar& a, int n) { a = R_Ar(Length(n), 0.0); }
void AllocDMatSquare(rrarray& D, int n) { D = NewDMat(n, n); }
void AllocDMat(rrarray& D, int a, int b) { D = NewDMat(a, b); }
void AllocDMatN(rrarray& D, int a, int b) { D = NewDMat(a, b); }
void AllocDMatNCols(rrarray& D, int a, int b) { D = NewDMat(a, b); }
void AllocDMatNN(rrarray& D, int a, int b) { D = NewDMat(a, b); }
void AllocDMat3Square(rrrarray& T, int a, int b) { AllocDMat3(T, a, a, b); }
// Builds one zero matrix of b by c and copies it into each of the a + 1 outer positions, so the
// layers share no storage.
void AllocDMat3(rrrarray& T, int a, int b, int c) { T = rrrarray(Length(a), NewDMat(b, c)); }

}  // namespace malvexa
