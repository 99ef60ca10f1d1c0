/*
 * Checks the matrix routines against results worked out by hand or by multiplying back. Small
 * helpers build inputs in the two storage forms: TPMatrix and TPVector, which start zeroed and are
 * used from index 1, and the dynamic rrarray and R_Ar, whose index 0 is padding and so makes each
 * size one larger than the order. The tests start with products and elementwise work, then cover
 * copies, Cholesky factors, inverses, covariance checks and allocation. Many of them put marker
 * values outside the requested block, or use one matrix as both input and result, to show what a
 * routine may overwrite.
 */
#include "lib/project/matrices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <random>

namespace malvexa {
namespace {

using Rows = std::initializer_list<std::initializer_list<double>>;

// Entries that are not listed keep the zero they start with, so a short list gives a larger matrix
// padded with zeros. Row and column 0 stay unused.
TPMatrix Mat(Rows rows) {
  TPMatrix A;
  int i = 0;
  for (const auto& row : rows) {
    ++i;
    int j = 0;
    for (const double x : row) A[i][++j] = x;
  }
  return A;
}

// 1-based, row 0 and column 0 zero.
rrarray DMat(Rows rows) {
  // Row 0 is reserved here but sized only at the end, once the width is known. The width is taken
  // from the last row, so the listed rows must be equally long.
  rrarray D(1);
  std::size_t width = 0;
  for (const auto& row : rows) {
    R_Ar r(1, 0.0);
    r.insert(r.end(), row.begin(), row.end());
    width = r.size();
    D.push_back(r);
  }
  D[0].assign(width, 0.0);
  return D;
}

// Compares only the listed entries, so a test that cares about the surroundings has to list them
// too. With the default tolerance 0, EXPECT_NEAR demands exact equality.
void ExpectMatEq(const TPMatrix& actual, Rows expected, double tolerance = 0) {
  int i = 0;
  for (const auto& row : expected) {
    ++i;
    int j = 0;
    for (const double x : row) {
      ++j;
      EXPECT_NEAR(actual[i][j], x, tolerance) << "[" << i << "][" << j << "]";
    }
  }
}

// A B over n x n.
TPMatrix Times(int n, const TPMatrix& A, const TPMatrix& B) {
  // The sums below add straight into C and rely on its zero start. Writing the product out here
  // keeps the checks on factors and inverses independent of MatMult.
  TPMatrix C;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      for (int k = 1; k <= n; ++k) C[i][j] += A[i][k] * B[k][j];
    }
  }
  return C;
}

// R'R + n I: positive definite.
TPMatrix RandomPositiveDefinite(int n, unsigned seed) {
  // The fixed seed makes a failure repeatable with the same library. R'R has no negative
  // eigenvalue and a trace of at most n * n, so after adding n the eigenvalues lie between n and n
  // + n * n. The condition number is then at most n + 1, which is why the callers can use tight
  // tolerances.
  std::mt19937 engine(seed);
  std::uniform_real_distribution<double> uniform(-1, 1);
  TPMatrix R;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) R[i][j] = uniform(engine);
  }
  TPMatrix A;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      for (int k = 1; k <= n; ++k) A[i][j] += R[k][i] * R[k][j];
    }
    A[i][i] += n;
  }
  return A;
}

TEST(Products, FixedMatricesAndResultMayBeAnInput) {
  const TPMatrix A = Mat({{1, 2}, {3, 4}});
  const TPMatrix B = Mat({{5, 6}, {7, 8}});
  TPMatrix C;
  // A marker outside the 2 x 2 block: MatMult may write only the block it is asked for.
  C[3][3] = 9;
  MatMult(2, 2, C, A, B);
  ExpectMatEq(C, {{19, 22}, {43, 50}});
  EXPECT_EQ(C[3][3], 9);

  // D is both the left factor and the result. Storing 19 in D[1][1] too early would turn the next
  // entry into 19 * 6 + 2 * 8 = 130 instead of 1 * 6 + 2 * 8 = 22.
  TPMatrix D = A;
  MatMult(2, 2, D, D, B);
  ExpectMatEq(D, {{19, 22}, {43, 50}});

  TPMatrix E = A;
  // The order of the factors matters: E'E starts with 1 * 1 + 3 * 3 = 10, while EE' would start
  // with 1 * 1 + 2 * 2 = 5.
  MatCrossProduct(2, E, E);
  ExpectMatEq(E, {{10, 14}, {14, 20}});

  TPVector v;
  v[1] = 2;
  v[2] = -3;
  TPMatrix F;
  MatOuterSelf(2, F, v);
  ExpectMatEq(F, {{4, -6}, {-6, 9}});
}

TEST(Products, DynamicFormsAreNewlySized) {
  const rrarray D = DMat({{1, 2, 3}, {4, 5, 6}});  // 2 x 3
  const rrarray E = DMat({{1, 0}, {0, 1}, {2, 2}});  // 3 x 2
  // P starts with the wrong shape, one row of five, so the size checks below fail unless the
  // product replaces the old storage.
  rrarray P = DMat({{7, 7, 7, 7, 7}});
  DMatMultRect(2, 3, 2, P, D, E);
  ASSERT_EQ(P.size(), 3u);
  ASSERT_EQ(P[0].size(), 3u);
  EXPECT_EQ(P[0][0], 0);
  EXPECT_EQ(P[1], (R_Ar{0, 7, 8}));
  EXPECT_EQ(P[2], (R_Ar{0, 16, 17}));

  const rrarray S = DMat({{1, 2}, {3, 4}});
  rrarray Q = S;
  DMatMult(2, 2, Q, Q, S);  // result may be an input
  EXPECT_EQ(Q[1], (R_Ar{0, 7, 10}));
  EXPECT_EQ(Q[2], (R_Ar{0, 15, 22}));

  rrarray N;
  DMatMultN(3, 2, N, DMat({{1, 1}, {0, 1}, {2, 0}}), S);
  ASSERT_EQ(N.size(), 4u);
  EXPECT_EQ(N[3], (R_Ar{0, 2, 4}));

  rrarray M;
  DMatMultMat(1, 2, M, DMat({{1, 1}}), Mat({{1, 2}, {3, 4}}));
  ASSERT_EQ(M.size(), 2u);
  EXPECT_EQ(M[1], (R_Ar{0, 4, 6}));

  rrarray O;
  DMatOuterN(2, 3, O, R_Ar{0, 1, 2}, R_Ar{0, 1, 10, 100});
  ASSERT_EQ(O.size(), 3u);
  EXPECT_EQ(O[2], (R_Ar{0, 2, 20, 200}));
  // O still has the three columns of the previous call, so this also checks that a result can
  // shrink.
  DMatOuter(2, O, R_Ar{0, 1, 2}, R_Ar{0, 3, 4});
  ASSERT_EQ(O[0].size(), 3u);
  EXPECT_EQ(O[2], (R_Ar{0, 6, 8}));
  TPVector v;
  v[1] = -1;
  v[2] = 2;
  DMatOuterVec(2, O, v, R_Ar{0, 3, 4});
  EXPECT_EQ(O[1], (R_Ar{0, -3, -4}));
  EXPECT_EQ(O[2], (R_Ar{0, 6, 8}));
}

// Near 1e16 neighbouring doubles are 2 apart, so 1e16 + 1 falls back to 1e16 and subtracting 1e16
// leaves 0. Each routine here must return 1, which needs the running sum to be kept in a type
// wider than double until the end.
TEST(Products, SumsAreAccumulatedInExtendedPrecision) {
  // 1e16 + 1 is lost in a double but not in the extended accumulator.
  const R_Ar a{0, 1e16, 1, -1e16};
  const R_Ar ones{0, 1, 1, 1};
  EXPECT_EQ(DVecDot(3, a, ones), 1);
  TPVector v;
  v[1] = 1;
  v[2] = 1;
  v[3] = 1;
  EXPECT_EQ(DVecDotVec(3, a, v), 1);
  TPVector w;
  w[1] = 1e16;
  w[2] = 1;
  w[3] = -1e16;
  EXPECT_EQ(VecSum(3, w), 1);
  const TPMatrix A = Mat({{1e16, 1, -1e16}});
  const TPMatrix B = Mat({{1, 0, 0}, {1, 0, 0}, {1, 0, 0}});
  TPMatrix C;
  MatMult(1, 3, C, A, B);
  EXPECT_EQ(C[1][1], 1);
  rrarray D = DMat({{1e16}, {1}, {-1e16}});
  DMatColumnSums(1, 3, D);
  EXPECT_EQ(D[0][1], 1);
}

TEST(ElementWise, SumsDifferencesAndCounts) {
  TPMatrix A = Mat({{1, 2}, {3, 4}});
  const TPMatrix B = Mat({{10, 20}, {30, 40}});
  TPMatrix C;
  MatAdd(2, 2, C, A, B);
  ExpectMatEq(C, {{11, 22}, {33, 44}});
  MatSub(2, 2, C, A, B);
  ExpectMatEq(C, {{-9, -18}, {-27, -36}});
  // The counts are rows, then columns: row 1 becomes 1 + 10 and 2 + 20, and row 2 keeps 3 and 4.
  MatAddTo(1, 2, A, B);  // first row only
  ExpectMatEq(A, {{11, 22}, {3, 4}});

  rrarray D = DMat({{1, 2}, {3, 4}});
  // Two rows but only one column, so D becomes {2, 2}, {4, 4}. The full addition that follows
  // gives {3, 3}, {5, 5}, and the subtraction over one row then leaves {2, 2}.
  DMatAddToN(2, 1, D, DMat({{1, 1}, {1, 1}}));
  EXPECT_EQ(D[1], (R_Ar{0, 2, 2}));
  DMatAddTo(2, D, DMat({{1, 1}, {1, 1}}));
  EXPECT_EQ(D[2], (R_Ar{0, 5, 5}));
  rrarray P;
  DMatSub(1, 2, P, D, DMat({{1, 1}, {1, 1}}));
  ASSERT_EQ(P.size(), 2u);
  EXPECT_EQ(P[1], (R_Ar{0, 2, 2}));

  TPVector u;
  TPVector v;
  u[1] = 1;
  v[1] = 2;
  v[2] = 3;
  VecAddTo(2, u, v);
  EXPECT_EQ(u[1], 3);
  EXPECT_EQ(u[2], 3);
  R_Ar a{0, 5, 5};
  DVecSubFromN(2, a, R_Ar{0, 1, 2});
  EXPECT_EQ(a, (R_Ar{0, 4, 3}));

  TPMatrix S = Mat({{4, 9}, {16, 25}});
  MatSqrtElements(2, S);
  ExpectMatEq(S, {{2, 3}, {4, 5}});
  rrarray T = DMat({{4, 9}});
  DMatSqrtElementsN(1, 2, T);
  EXPECT_EQ(T[1], (R_Ar{0, 2, 3}));
  MatScale(2, 0.5, S);
  ExpectMatEq(S, {{1, 1.5}, {2, 2.5}});
  MatMultiplyByInt(2, -2, S);
  ExpectMatEq(S, {{-2, -3}, {-4, -5}});

  // Division by a count: by 0 every entry becomes 0.
  for (const int k : {4, 0}) {
    // The count 4 shows the ordinary quotient 8 / 4 = 2. With the count 0 a plain division would
    // leave infinities in the result.
    const double expected = k == 0 ? 0 : 2;
    TPMatrix M = Mat({{8, 8}, {8, 8}});
    MatDivideByCount(2, k, M);
    ExpectMatEq(M, {{expected, expected}, {expected, expected}});
    rrarray E = DMat({{8, 8}, {8, 8}});
    DMatDivideByCount(2, k, E);
    EXPECT_EQ(E[2][2], expected) << k;
    rrarray F = DMat({{8, 8}});
    DMatDivideByCountN(1, 2, k, F);
    EXPECT_EQ(F[1][2], expected) << k;
    TPVector w;
    w[1] = 8;
    VecDivideByCount(1, k, w);
    EXPECT_EQ(w[1], expected) << k;
    R_Ar b{0, 8};
    DVecDivideByCount(1, k, b);
    EXPECT_EQ(b[1], expected) << k;
    R_Ar c{0, 8};
    DVecDivideByCountN(1, k, c);
    EXPECT_EQ(c[1], expected) << k;
  }
}

TEST(ElementWise, ColumnSumsGoIntoRowZero) {
  rrarray D = DMat({{1, 2}, {3, 4}, {5, 6}});
  // The column count comes first and the row count second. Row 0, otherwise padding, receives 1 +
  // 3 + 5 = 9 and 2 + 4 + 6 = 12, while the data rows stay as they were.
  DMatColumnSums(2, 3, D);
  EXPECT_EQ(D[0], (R_Ar{0, 9, 12}));
  EXPECT_EQ(D[1], (R_Ar{0, 1, 2}));
  EXPECT_EQ(D[3], (R_Ar{0, 5, 6}));
}

TEST(ElementWise, NormaliseColumnsSkipsZeroColumns) {
  // Column 1 has length sqrt(9 + 16) = 5 and becomes 0.6 and 0.8. Column 2 has length 0, and
  // dividing by it would give NaN, which fails every EXPECT_NEAR.
  TPMatrix A = Mat({{3, 0, 1}, {4, 0, 1}, {0, 0, 1}});
  MatNormaliseColumns(3, A);
  const double third = 1 / std::sqrt(3.0);
  ExpectMatEq(A, {{0.6, 0, third}, {0.8, 0, third}, {0, 0, third}}, 1e-15);
}

TEST(Copies, CopiesTransposesFillsAndLayers) {
  const TPMatrix A = Mat({{1, 2, 3}, {4, 5, 6}});
  TPMatrix B;
  MatCopy(1, 2, B, A);
  ExpectMatEq(B, {{1, 2, 0}, {0, 0, 0}});

  // The 3 x 3 block is cleared first; beyond it nothing changes.
  TPMatrix T;
  MatFill(4, 9, T);
  MatTranspose(2, 3, T, A);
  ExpectMatEq(T, {{1, 4, 0, 9}, {2, 5, 0, 9}, {3, 6, 0, 9}, {9, 9, 9, 9}});
  TPMatrix S = A;
  // Source and result are the same matrix, so the values must be saved before the block is
  // cleared, or the transpose would be all zeros.
  MatTranspose(2, 3, S, S);
  ExpectMatEq(S, {{1, 4, 0}, {2, 5, 0}, {3, 6, 0}});

  rrarray P;
  MatToDMatT(2, 3, P, A);
  ASSERT_EQ(P.size(), 4u);
  ASSERT_EQ(P[1].size(), 3u);
  EXPECT_EQ(P[3], (R_Ar{0, 3, 6}));
  rrarray Q;
  // P holds the transpose of A, so transposing it again must give back the rows of A.
  DMatTranspose(3, 2, Q, P);
  ASSERT_EQ(Q.size(), 3u);
  EXPECT_EQ(Q[2], (R_Ar{0, 4, 5, 6}));
  rrarray R;
  MatToDMat(2, R, A);
  ASSERT_EQ(R.size(), 3u);
  EXPECT_EQ(R[2], (R_Ar{0, 4, 5}));
  TPMatrix back;
  DMatToMat(2, back, R);
  ExpectMatEq(back, {{1, 2}, {4, 5}});
  TPMatrix again;
  CopyDMatToMat(2, again, R);
  EXPECT_EQ(again, back);
  R_Ar columns;
  // The vector is filled column by column: 1, 4 from the first column of R, then 2, 5 from the
  // second.
  DMatToDVec(2, columns, R);
  EXPECT_EQ(columns, (R_Ar{0, 1, 4, 2, 5}));

  rrarray E = DMat({{1, 2}, {3, 4}});
  rrarray F = DMat({{0, 0}, {0, 0}});
  DMatCopyN(2, 1, F, E);
  EXPECT_EQ(F[2], (R_Ar{0, 3, 0}));
  DMatCopyNN(1, 2, F, E);
  EXPECT_EQ(F[1], (R_Ar{0, 1, 2}));
  TPVector u;
  TPVector v;
  v[1] = 1;
  v[2] = 2;
  VecCopy(1, u, v);
  EXPECT_EQ(u[1], 1);
  EXPECT_EQ(u[2], 0);

  TPMatrix I;
  // The sevens show that MatIdentity(2, ...) sets only the leading 2 x 2 block and leaves row and
  // column 3 alone.
  MatFill(3, 7, I);
  MatIdentity(2, I);
  ExpectMatEq(I, {{1, 0, 7}, {0, 1, 7}, {7, 7, 7}});
  rrarray G = DMat({{0, 0}, {0, 0}});
  DMatFill(1, 2, -1, G);
  EXPECT_EQ(G[1], (R_Ar{0, -1, -1}));
  EXPECT_EQ(G[2], (R_Ar{0, 0, 0}));
  TPVector w;
  VecFill(2, 3, w);
  EXPECT_EQ(w[2], 3);
  EXPECT_EQ(w[3], 0);

  rrrarray layers;
  AllocDMat3(layers, 2, 2, 3);
  // The last index selects the layer. E goes into layer 3 and the leading part of A into layer 1,
  // so layer 2 must still hold the zeros from the allocation.
  DMat3PutDMat(2, 2, 3, layers, E);
  DMat3PutMat(2, 1, layers, A);
  EXPECT_EQ(layers[2][1][3], 3);
  EXPECT_EQ(layers[2][1][1], 4);
  EXPECT_EQ(layers[2][1][2], 0);
  rrarray H = DMat({{0, 0}, {0, 0}});
  DMatPutColumn(2, 2, H, v);
  EXPECT_EQ(H[1], (R_Ar{0, 0, 1}));
  EXPECT_EQ(H[2], (R_Ar{0, 0, 2}));
}

TEST(Compress, FlaggedRowsAndColumnsAreRemoved) {
  TPMatrix A;
  TPVector v;
  for (int i = 1; i <= 5; ++i) {
    v[i] = i;
    // Each value spells its own position, so a misplaced entry is easy to trace: 53 comes from row
    // 5, column 3.
    for (int j = 1; j <= 5; ++j) A[i][j] = 10 * i + j;
  }
  TPFlags flags;
  // A true flag marks an index for removal. Indices 1, 3 and 5 survive and move up to 1, 2 and 3,
  // so 53 ends up at [3][2].
  flags[2] = true;
  flags[4] = true;
  TPMatrix B;
  MatCompress(5, flags, B, A);
  ExpectMatEq(B, {{11, 13, 15, 0}, {31, 33, 35, 0}, {51, 53, 55, 0}, {0, 0, 0, 0}});
  MatCompress(5, flags, A, A);  // in place
  ExpectMatEq(A, {{11, 13, 15}, {31, 33, 35}, {51, 53, 55}});
  TPVector u;
  VecCompress(5, flags, u, v);
  EXPECT_EQ(u[1], 1);
  EXPECT_EQ(u[2], 3);
  EXPECT_EQ(u[3], 5);
  EXPECT_EQ(u[4], 0);
}

TEST(Cholesky, TwoByTwoFactorAndDeterminant) {
  const TPMatrix A = Mat({{4, 2}, {2, 5}});
  TPMatrix L;
  double determinant = 0;
  // By hand: sqrt(4) = 2, then 2 / 2 = 1, then sqrt(5 - 1 * 1) = 2. The determinant is that of A,
  // (2 * 2) squared = 16, not the product of the diagonal of L.
  EXPECT_FALSE(MatCholesky(2, L, A, determinant));
  ExpectMatEq(L, {{2, 0}, {1, 2}});
  EXPECT_EQ(determinant, 16);
}

TEST(Cholesky, FailureAndZeroPivotCases) {
  struct Case {
    const char* label;
    int n;
    TPMatrix A;
    bool failed;
  };
  const Case cases[] = {
      {"negative first diagonal, n = 1", 1, Mat({{-1}}), true},
      {"negative first diagonal, n = 2", 2, Mat({{-1, 0}, {0, 1}}), true},
      {"negative first diagonal, n = 3", 3, Mat({{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), true},
      {"not positive definite, n = 2", 2, Mat({{1, 2}, {2, 1}}), true},
      {"negative inner pivot, n = 3", 3, Mat({{1, 2, 0}, {2, 1, 0}, {0, 0, 1}}), true},
      {"negative last pivot, n = 3", 3, Mat({{1, 0, 0}, {0, 1, 0}, {0, 0, -1}}), true},
      // A zero pivot with entries below it would be divided by.
      {"zero first pivot, n = 2", 2, Mat({{0, 0}, {0, 1}}), true},
      {"zero first pivot, n = 3", 3, Mat({{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}), true},
      {"zero inner pivot, n = 3", 3, Mat({{1, 1, 0}, {1, 1, 0}, {0, 0, 1}}), true},
      // Nothing is divided by the last pivot.
      {"zero only entry, n = 1", 1, Mat({{0}}), false},
      {"zero last pivot, n = 2", 2, Mat({{1, 1}, {1, 1}}), false},
      {"zero last pivot, n = 3", 3, Mat({{1, 0, 0}, {0, 1, 0}, {0, 0, 0}}), false},
  };
  for (const Case& c : cases) {
    TPMatrix L;
    // Starting from -1 proves that a successful call really stores the determinant 0 of the
    // singular cases.
    double determinant = -1;
    EXPECT_EQ(MatCholesky(c.n, L, c.A, determinant), c.failed) << c.label;
    for (int i = 1; i <= c.n; ++i) {
      // Checked after a failure as well: the root of a negative pivot or a division by zero must
      // not leave NaN or infinity in L.
      for (int j = 1; j <= c.n; ++j) EXPECT_TRUE(std::isfinite(L[i][j])) << c.label;
    }
    if (!c.failed) {
      EXPECT_EQ(determinant, 0) << c.label;
    }
  }
}

TEST(Cholesky, InPlaceFactorOfLargerMatrix) {
  const int n = 5;
  const TPMatrix A = RandomPositiveDefinite(n, 8);
  // L starts as the full symmetric matrix, so the factorisation has to clear the upper triangle
  // itself, as the loop below verifies.
  TPMatrix L = A;
  double root = 0;
  ASSERT_FALSE(Cholesky(L, n, root));
  TPMatrix Lt;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      if (j > i) {
        EXPECT_EQ(L[i][j], 0) << "upper triangle " << i << "," << j;
      }
      Lt[j][i] = L[i][j];
    }
  }
  const TPMatrix product = Times(n, L, Lt);
  double diagonal_product = 1;
  for (int i = 1; i <= n; ++i) {
    diagonal_product *= L[i][i];
    for (int j = 1; j <= n; ++j) EXPECT_NEAR(product[i][j], A[i][j], 1e-12);
  }
  // Unlike MatCholesky, this routine returns the product of the diagonal of L, which is the square
  // root of the determinant. The tolerance is relative because the product grows with n.
  EXPECT_NEAR(root, diagonal_product, 1e-12 * diagonal_product);
}

TEST(InvertFromCholesky, TrueInverseForOrders1235) {
  for (const int n : {1, 2, 3, 5}) {
    const TPMatrix A = RandomPositiveDefinite(n, static_cast<unsigned>(n));
    TPMatrix L;
    double determinant = 0;
    // The factorisation has to come first, since the inversion takes both L and the determinant
    // from it.
    ASSERT_FALSE(MatCholesky(n, L, A, determinant)) << n;
    TPMatrix inverse;
    InvertFromCholesky(n, determinant, inverse, L, A);
    const TPMatrix product = Times(n, A, inverse);
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) EXPECT_NEAR(product[i][j], i == j ? 1 : 0, 1e-13) << n << ": " << i << "," << j;
    }
  }
}

TEST(InvertFromCholesky, SmallDeterminantLeavesInverseUntouched) {
  for (const int n : {1, 2}) {
    TPMatrix inverse;
    inverse[1][1] = 42;
    // The matrices are identities, yet the determinant passed in is 1e-17. The decision therefore
    // rests on the argument, and a caller that gets no inverse finds its old contents still in
    // place.
    InvertFromCholesky(n, 1e-17, inverse, Mat({{1, 0}, {0, 1}}), Mat({{1, 0}, {0, 1}}));
    EXPECT_EQ(inverse[1][1], 42) << n;
    EXPECT_EQ(inverse[2][2], 0) << n;
  }
}

TEST(InvertTriangular, InverseAndZeroPivotRow) {
  const TPMatrix L = Mat({{2, 0, 0, 0}, {1, 3, 0, 0}, {-1, 2, 4, 0}, {0.5, 1, -2, 5}});
  TPMatrix G;
  // The 99s stand in for old contents. If the routine left them above the diagonal, the product
  // with L would no longer be the identity.
  MatFill(4, 99, G);
  EXPECT_FALSE(InvertTriangular(4, L, G));
  const TPMatrix product = Times(4, L, G);
  for (int i = 1; i <= 4; ++i) {
    for (int j = 1; j <= 4; ++j) EXPECT_NEAR(product[i][j], i == j ? 1 : 0, 1e-15) << i << "," << j;
  }

  // Row 2 has no usable pivot: it becomes 0 and the later rows stay defined.
  const TPMatrix singular = Mat({{2, 0, 0}, {1, 1e-17, 0}, {1, 1, 4}});
  // With row 2 of the inverse set to 0, row 3 follows from the other pivots: -(1 * 0.5 + 1 * 0) /
  // 4 = -0.125 in column 1 and 1 / 4 = 0.25 on the diagonal. The return value true reports the
  // unusable pivot.
  MatFill(3, 99, G);
  EXPECT_TRUE(InvertTriangular(3, singular, G));
  ExpectMatEq(G, {{0.5, 0, 0}, {0, 0, 0}, {-0.125, 0, 0.25}});
}

TEST(Covariance, CorrelationsAndRescaling) {
  TPMatrix A = Mat({{4, 3}, {3, 9}});
  MatRescaleCovariance(2, A);
  // The correlation 3 / (2 * 3) = 0.5 is preserved while the variances become 1.5 and 1, so the
  // new covariance is sqrt(1.5 * 1) * 0.5.
  const double off = std::sqrt(1.5) * 0.5;
  ExpectMatEq(A, {{1.5, off}, {off, 1}}, 1e-15);

  TPMatrix B = Mat({{4, 7, 7}, {2, 1, 7}, {1, 5, 0}});
  // Entry [2][1] becomes 2 / sqrt(4 * 1) = 1. The diagonal keeps the variances, and the sevens
  // above it must survive.
  MatCovToCorrLower(3, B);
  // Lower triangle only; a zero variance gives correlation 0.
  ExpectMatEq(B, {{4, 7, 7}, {1, 1, 7}, {0, 0, 0}});
}

TEST(Covariance, Checks) {
  struct Case {
    const char* label;
    TPMatrix A;
    bool diagonal_not_positive;
    bool bound_violated;
  };
  // With variances 4 and 9 the bound on the covariance is sqrt(4 * 9) = 6, so 6.001 lies just
  // above it.
  const Case cases[] = {
      {"proper", Mat({{4, 0}, {-6, 9}}), false, false},
      {"zero variance", Mat({{0, 0}, {0, 9}}), true, false},
      {"above the bound", Mat({{4, 0}, {6.001, 9}}), false, true},
      {"below minus the bound is not tested", Mat({{4, 0}, {-7, 9}}), false, false},
      {"upper triangle ignored", Mat({{4, 100}, {0, 9}}), false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DiagonalNotPositive(2, c.A), c.diagonal_not_positive) << c.label;
    EXPECT_EQ(CorrelationBoundViolated(2, c.A), c.bound_violated) << c.label;
  }
}

TEST(IsDivisible, Cases) {
  EXPECT_TRUE(IsDivisible(12, 4));
  EXPECT_FALSE(IsDivisible(12, 5));
  EXPECT_TRUE(IsDivisible(0, 3));
  EXPECT_TRUE(IsDivisible(-12, 3));
  // The largest 32-bit integer is odd, but as a float it would round up to the even 2147483648, so
  // the test needs exact integer arithmetic.
  EXPECT_FALSE(IsDivisible(2147483647, 2));
}

TEST(Allocation, ReleasedAndRecreatedZeroFilled) {
  R_Ar a{1, 2, 3, 4, 5};
  // An order of 2 gives three elements because index 0 is allocated too. The old, longer contents
  // must be gone.
  AllocDVec(a, 2);
  EXPECT_EQ(a, (R_Ar{0, 0, 0}));
  AllocDVecN(a, 300);
  EXPECT_EQ(a.size(), 301u);

  rrarray D = {{1, 2}, {3, 4}};
  AllocDMatSquare(D, 2);
  EXPECT_EQ(D, rrarray(3, R_Ar(3, 0.0)));
  struct Case {
    void (*alloc)(rrarray&, int, int);
    int a;
    int b;
  };
  for (const Case& c : {Case{AllocDMat, 2, 3}, Case{AllocDMatN, 300, 3}, Case{AllocDMatNCols, 3, 300},
                        Case{AllocDMatNN, 400, 500}}) {
    // Each allocator starts from a small nonzero matrix, so neither a kept value nor the size left
    // by the previous case can pass the comparison.
    D = {{7}};
    c.alloc(D, c.a, c.b);
    EXPECT_EQ(D, rrarray(static_cast<std::size_t>(c.a + 1), R_Ar(static_cast<std::size_t>(c.b + 1), 0.0)));
  }

  rrrarray T = {{{9}}};
  AllocDMat3Square(T, 2, 4);
  EXPECT_EQ(T, rrrarray(3, rrarray(3, R_Ar(5, 0.0))));
  // Shrinks the 3 x 3 x 5 array of the previous call to 2 x 3 x 4, index 0 included in each
  // dimension.
  AllocDMat3(T, 1, 2, 3);
  EXPECT_EQ(T, rrrarray(2, rrarray(3, R_Ar(4, 0.0))));
}

}  // namespace
}  // namespace malvexa
