// Numeric routines: guarded elementary functions that never fail, signs,
// binomial coefficients, LU decomposition and matrix inverse, Jacobi
// eigenvalues, the incomplete gamma function with the chi-square distribution
// function, and an integer quicksort.
//
// Routines with a message clear it (where they say so) and set it to an error
// text on failure; an empty message means success. The constants and
// iteration limits fix the numbers that the programs report.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "lib/project/matrix_types.h"

namespace malvexa {

// sqrt(|x|); 1e-18 when |x| <= 1e-36.
double SafeSqrt(double x);
// ln(x) with x clamped to [1e-300, 1e300].
double SafeLn(double x);
// exp(x) with x clamped to [-700, 700].
double SafeExp(double x);
// e / (1 + e), e = SafeExp(x).
double Logistic(double x);
// a / b; 0 when |b| <= 1e-12.
double SafeDivide(double a, double b);
// a / b as a real; 0 when b < 1.
double SafeRatio(int a, int b);
int RealSign(double x);
int IntSign(int8_t v);
double MaxReal(double a, double b);
// C(a, k) as a real: all multiplications first, then the divisions.
double Binomial(int a, int k);

// Crout's LU decomposition of the leading n x n block, in place, with
// implicit scaled partial pivoting; d is +1 or -1 by the parity of the row
// exchanges, index[j] the row exchanged with row j.
void LUDCMP(TPMatrix& a, int n, std::string& message, double& d, TPIndexVector& index);
// Solves LU x = b in place with the row exchanges of LUDCMP.
void lubskb(const TPMatrix& lu, int n, std::string& message, TPVector& b, const TPIndexVector& index);
// The inverse of the leading n x n block; the rest of inverse is identity.
void InvertMatrix(int n, TPMatrix A, TPMatrix& inverse, std::string& message);
// y = A x over the leading n x n block.
void MatVec(int n, const TPMatrix& A, const TPVector& x, TPVector& y);

// Eigenvalues d (not sorted) and eigenvectors (columns of v) of the symmetric
// leading n x n block of a, by cyclic Jacobi rotations, at most 50 sweeps.
// a works as scratch and leaves the routine as it came in.
void JACOBI(int n, TPMatrix& a, TPVector& d, TPMatrix& v, int& rotations);

// ln Gamma(x), 6-term series.
double LogGamma(double x);
// Incomplete gamma P(a, x) by its series.
void GSER(double& result, double& gln, std::string& message, double a, double x);
// Incomplete gamma Q(a, x) by its continued fraction; message not cleared.
void GCF(double& result, double& gln, std::string& message, double a, double x);
// P(a, x).
double GAMMP(std::string& message, double a, double x);
// Chi-square distribution function with df degrees of freedom at x.
double ChiSquareProb(int df, double x);

// Sorts ascending the elements at 1-based positions first..last (position k
// is values[k - 1]).
void SortInts(std::span<int> values, int first, int last);
// The recursive worker of SortInts.
void QuickSortInts(int first, int last, std::span<int> values);

}  // namespace malvexa
