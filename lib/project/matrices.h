// Matrix and vector routines on the fixed TPMatrix/TPVector and the dynamic
// R_Ar/rrarray/rrrarray: products, sums, copies, fills, Cholesky factors,
// inverses from the factor, covariance rescaling and a few checks.
//
// Conventions:
// - Sizes come first, then scalars, then the array written, then the arrays
//   read (MatMult(r, c, C, A, B) is C := A B; MatCopy(r, c, B, A) is B := A).
// - Sizes are never checked; only the leading block is touched. Loops run
//   over 1..size.
// - An rrarray result marked "new" is released and re-created zero-filled
//   with the stated lengths, then filled.
// - Products, transposes, compressions and "new" results may be written over
//   one of their inputs.
// - Sums and products are formed in extended precision, stored as doubles.
#pragma once

#include "lib/project/matrix_types.h"

namespace malvexa {

// --- Products ---------------------------------------------------------------
// C[i][j] := sum over k = 1..c of A[i][k] B[k][j], i <= r, j <= c.
void MatMult(int r, int c, TPMatrix& C, const TPMatrix& A, const TPMatrix& B);
// P new (n+1) x (m+1): D (n x m) times E (m x m).
void DMatMultN(int n, int m, rrarray& P, const rrarray& D, const rrarray& E);
// P new (r+1) x (n+1): D (r x n) times A (n x n).
void DMatMultMat(int r, int n, rrarray& P, const rrarray& D, const TPMatrix& A);
// P new (r+1) x (n+1): D (r x n) times E (n x n).
void DMatMult(int r, int n, rrarray& P, const rrarray& D, const rrarray& E);
// P new (r+1) x (c+1): D (r x n) times E (n x c).
void DMatMultRect(int r, int n, int c, rrarray& P, const rrarray& D, const rrarray& E);
double DVecDot(int n, const R_Ar& a, const R_Ar& b);
double DVecDotVec(int n, const R_Ar& a, const TPVector& v);
// A := v v'.
void MatOuterSelf(int n, TPMatrix& A, const TPVector& v);
// P new (n+1) x (n+1) := v a'.
void DMatOuterVec(int n, rrarray& P, const TPVector& v, const R_Ar& a);
// P new (n+1) x (n+1) := a b'.
void DMatOuter(int n, rrarray& P, const R_Ar& a, const R_Ar& b);
// P new (n+1) x (m+1) := a b'.
void DMatOuterN(int n, int m, rrarray& P, const R_Ar& a, const R_Ar& b);
// C := A'A.
void MatCrossProduct(int n, TPMatrix& C, const TPMatrix& A);

// --- Sums, differences, element-wise ------------------------------------------
void MatAdd(int r, int c, TPMatrix& C, const TPMatrix& A, const TPMatrix& B);  // C := A + B
void MatAddTo(int r, int c, TPMatrix& A, const TPMatrix& B);                   // A += B
void DMatAddTo(int n, rrarray& D, const rrarray& E);                           // n x n
void DMatAddToN(int n, int m, rrarray& D, const rrarray& E);                   // n x m
void MatSub(int r, int c, TPMatrix& C, const TPMatrix& A, const TPMatrix& B);  // C := A - B
void DMatSub(int r, int c, rrarray& P, const rrarray& D, const rrarray& E);    // P new := D - E
void VecAddTo(int n, TPVector& u, const TPVector& v);                          // u += v
void DVecSubFromN(int n, R_Ar& a, const R_Ar& b);                              // a -= b
double VecSum(int n, const TPVector& v);
// D[0][j] := sum over rows i = 1..n of D[i][j], for columns j = 1..m.
void DMatColumnSums(int m, int n, rrarray& D);
void MatSqrtElements(int n, TPMatrix& A);  // no guard against negative entries
void DMatSqrtElementsN(int n, int m, rrarray& D);
void MatScale(int n, double x, TPMatrix& A);
void MatMultiplyByInt(int n, int k, TPMatrix& A);
// Entries divided by k; all 0 when k = 0.
void MatDivideByCount(int n, int k, TPMatrix& A);
void DMatDivideByCount(int n, int k, rrarray& D);  // n x n
void DMatDivideByCountN(int n, int m, int k, rrarray& D);
void VecDivideByCount(int n, int k, TPVector& v);
void DVecDivideByCount(int n, int k, R_Ar& a);
void DVecDivideByCountN(int n, int k, R_Ar& a);
// Each column with a non-zero sum of squares over rows 1..n scaled to length 1.
void MatNormaliseColumns(int n, TPMatrix& A);

// --- Copies, transposes, fills, layers ----------------------------------------
void MatCopy(int r, int c, TPMatrix& B, const TPMatrix& A);      // B := A
void DMatCopyN(int n, int m, rrarray& D, const rrarray& E);      // D := E, D already sized
void DMatCopyNN(int n, int m, rrarray& D, const rrarray& E);
void VecCopy(int n, TPVector& u, const TPVector& v);             // u := v
// Clears B over max(r, c) squared, then B[j][i] := A[i][j].
void MatTranspose(int r, int c, TPMatrix& B, const TPMatrix& A);
void MatToDMatT(int r, int c, rrarray& P, const TPMatrix& A);    // P new (c+1) x (r+1) := A'
void DMatTranspose(int r, int c, rrarray& P, const rrarray& D);  // P new (c+1) x (r+1) := D'
void MatToDMat(int n, rrarray& P, const TPMatrix& A);            // P new (n+1) x (n+1) := A
void DMatToMat(int n, TPMatrix& A, const rrarray& D);            // A := D over n x n
void CopyDMatToMat(int n, TPMatrix& A, const rrarray& D);
// a new, n * n + 1 entries: the columns of D one after the other.
void DMatToDVec(int n, R_Ar& a, const rrarray& D);
void MatIdentity(int n, TPMatrix& A);  // entries outside n x n untouched
void MatFill(int n, double x, TPMatrix& A);
void DMatFill(int n, int m, double x, rrarray& D);
void VecFill(int n, double x, TPVector& v);
void DMat3PutDMat(int n, int m, int k, rrrarray& T, const rrarray& D);  // T[i][j][k] := D[i][j]
void DMat3PutMat(int n, int k, rrrarray& T, const TPMatrix& A);         // T[i][j][k] := A[i][j]
void DMatPutColumn(int n, int k, rrarray& D, const TPVector& v);        // D[i][k] := v[i]

// --- Selections by flags (a true flag removes the position) -------------------
void VecCompress(int n, const TPFlags& flags, TPVector& u, const TPVector& v);
// The kept rows and columns of A, in order, into the leading block of B.
void MatCompress(int n, const TPFlags& flags, TPMatrix& B, const TPMatrix& A);

// --- Decompositions, inverses, checks ----------------------------------------
// In place: the matrix becomes its lower Cholesky factor, upper triangle
// cleared; determinant_root := |product of the diagonal|. True on failure,
// with the factor partly computed.
bool Cholesky(TPMatrix& factor, int n, double& determinant_root);
// L := the Cholesky factor of A, determinant := det A. True when A is not
// positive definite.
bool MatCholesky(int n, TPMatrix& L, const TPMatrix& A, double& determinant);
// The inverse of the positive definite A from its factor and determinant;
// for n <= 2 left untouched when |determinant| <= 1e-16.
void InvertFromCholesky(int n, double determinant, TPMatrix& inverse, const TPMatrix& L, const TPMatrix& A);
// The inverse of the lower-triangular L. True when a diagonal entry is at
// most 1e-16 in absolute value; that row of the inverse is then 0.
bool InvertTriangular(int n, const TPMatrix& L, TPMatrix& inverse);
// The lower triangle becomes correlations; diagonal and upper triangle kept.
void MatCovToCorrLower(int n, TPMatrix& A);
// Same correlations, variance 1.5 for the first variable and 1 for the rest;
// symmetric.
void MatRescaleCovariance(int n, TPMatrix& A);
bool DiagonalNotPositive(int n, const TPMatrix& A);
// Some A[i][j], i > j, above sqrt(A[i][i]) sqrt(A[j][j]).
bool CorrelationBoundViolated(int n, const TPMatrix& A);
// a / b is whole; b > 0.
bool IsDivisible(int a, int b);

// --- Allocation: released and re-created, all entries 0 ----------------------
void AllocDVec(R_Ar& a, int n);                   // n + 1
void AllocDVecN(R_Ar& a, int n);                  // n + 1
void AllocDMatSquare(rrarray& D, int n);          // (n + 1) x (n + 1)
void AllocDMat(rrarray& D, int a, int b);         // (a + 1) x (b + 1)
void AllocDMatN(rrarray& D, int a, int b);
void AllocDMatNCols(rrarray& D, int a, int b);
void AllocDMatNN(rrarray& D, int a, int b);
void AllocDMat3Square(rrrarray& T, int a, int b);  // (a + 1) x (a + 1) x (b + 1)
void AllocDMat3(rrrarray& T, int a, int b, int c);  // (a + 1) x (b + 1) x (c + 1)

}  // namespace malvexa
