/*
 * Checks the numeric routines with GoogleTest: guarded scalar functions, LU-based matrix solving
 * and inversion, Jacobi eigenvalues, incomplete gamma and chi-square probabilities, and an integer
 * sort. Many tests walk a table of cases and print the case's label or inputs on failure; the
 * matrix tests build seeded random input and check a mathematical property, such as a product
 * being the identity. Matrices and vectors are indexed from 1. Most routines under test report
 * failure through a message string, so tests often preset it to "stale" to show that a successful
 * call clears it.
 */
#include "lib/project/numerics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace malvexa {
namespace {

struct ScalarCase {
  // Besides naming the case in failures, the prefix of this text picks the tolerance, so a label
  // that stops starting with "LogGamma" gets the much tighter limit.
  const char* label;
  std::function<double()> compute;
  double expected;
};

TEST(GuardedFunctions, TableOfCases) {
  const double eps = std::numeric_limits<double>::epsilon();
  // Cases on both sides of a limit pin down the guards. SafeSqrt takes the magnitude and raises it
  // to at least 1e-36, so 1e-40 gives 1e-18 while 4e-36 gives its true root 2e-18. SafeDivide
  // yields 0 for a divisor of magnitude 1e-12, whereas SafeRatio yields 0 for a negative divisor
  // too. Logistic(-1000) is expected to be tiny but not 0, which matches an exponent clamped at
  // -700.
  const ScalarCase cases[] = {
      {"SafeSqrt(-4)", [] { return SafeSqrt(-4); }, 2},
      {"SafeSqrt(1e-40)", [] { return SafeSqrt(1e-40); }, 1e-18},
      {"SafeSqrt(1e-36) at the bound", [] { return SafeSqrt(1e-36); }, 1e-18},
      {"SafeSqrt(4e-36) above the bound", [] { return SafeSqrt(4e-36); }, 2e-18},
      {"SafeLn(0)", [] { return SafeLn(0); }, std::log(1e-300)},
      {"SafeLn(-5)", [] { return SafeLn(-5); }, std::log(1e-300)},
      {"SafeLn(1e305)", [] { return SafeLn(1e305); }, std::log(1e300)},
      {"SafeLn(e)", [] { return SafeLn(std::exp(1.0)); }, 1},
      {"SafeExp(1000)", [] { return SafeExp(1000); }, std::exp(700.0)},
      {"SafeExp(-1000)", [] { return SafeExp(-1000); }, std::exp(-700.0)},
      {"SafeExp(-700)", [] { return SafeExp(-700); }, std::exp(-700.0)},
      {"SafeExp(2)", [] { return SafeExp(2); }, std::exp(2.0)},
      {"Logistic(0)", [] { return Logistic(0); }, 0.5},
      {"Logistic(1000)", [] { return Logistic(1000); }, 1},
      {"Logistic(-1000)", [] { return Logistic(-1000); }, std::exp(-700.0) / (1 + std::exp(-700.0))},
      {"SafeDivide(1, 1e-13)", [] { return SafeDivide(1, 1e-13); }, 0},
      {"SafeDivide(1, -1e-12) at the bound", [] { return SafeDivide(1, -1e-12); }, 0},
      {"SafeDivide(1, -4)", [] { return SafeDivide(1, -4); }, -0.25},
      {"SafeRatio(3, 0)", [] { return SafeRatio(3, 0); }, 0},
      {"SafeRatio(3, -2)", [] { return SafeRatio(3, -2); }, 0},
      {"SafeRatio(3, 2)", [] { return SafeRatio(3, 2); }, 1.5},
      {"RealSign(-0.1)", [] { return RealSign(-0.1); }, -1},
      {"RealSign(0)", [] { return RealSign(0); }, 0},
      {"RealSign(1e-300)", [] { return RealSign(1e-300); }, 1},
      {"IntSign(-128)", [] { return IntSign(-128); }, -1},
      {"IntSign(0)", [] { return IntSign(0); }, 0},
      {"IntSign(7)", [] { return IntSign(7); }, 1},
      {"MaxReal(-1, -2)", [] { return MaxReal(-1, -2); }, -1},
      {"MaxReal(3, 5)", [] { return MaxReal(3, 5); }, 5},
      {"Binomial(5, 2)", [] { return Binomial(5, 2); }, 10},
      {"Binomial(3, 5)", [] { return Binomial(3, 5); }, 0},
      {"Binomial(7, 0)", [] { return Binomial(7, 0); }, 1},
      {"Binomial(30, 15)", [] { return Binomial(30, 15); }, 155117520},
      {"LogGamma(1)", [] { return LogGamma(1); }, 0},
      {"LogGamma(5)", [] { return LogGamma(5); }, std::log(24.0)},
      {"LogGamma(0.5)", [] { return LogGamma(0.5); }, 0.5 * std::log(std::acos(-1.0))},
  };
  for (const ScalarCase& c : cases) {
    // LogGamma's series is good to about 2e-10; the rest is exact to rounding.
    const double tolerance = std::string(c.label).starts_with("LogGamma") ? 1e-9 : 4 * eps * std::fabs(c.expected);
    // The limit scales with the expected value, so outside LogGamma a case expecting 0 has
    // tolerance 0 and must match exactly.
    EXPECT_NEAR(c.compute(), c.expected, tolerance) << c.label;
  }
}

// A well-conditioned matrix: random entries in (-1, 1) and a dominant diagonal.
TPMatrix RandomMatrix(int n, unsigned seed) {
  // A fixed seed makes runs repeatable with one standard library. The distribution's algorithm is
  // left to the implementation, so tests must not depend on particular entries.
  std::mt19937 engine(seed);
  std::uniform_real_distribution<double> uniform(-1, 1);
  TPMatrix A;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) A[i][j] = uniform(engine);
    // Shifting the diagonal by n keeps the matrix invertible whatever is drawn. For n = 6 its
    // magnitude is at least 5, while the other five entries of the row add up to at most 5 in
    // magnitude. Alternating the sign gives diagonal entries of both signs.
    A[i][i] += i % 2 == 0 ? n : -n;
  }
  return A;
}

// Multiplies only the leading n by n block. A has to be the matrix as it was before inversion, so
// a caller that inverts in place must keep a copy.
void ExpectProductIsIdentity(int n, const TPMatrix& A, const TPMatrix& inverse, double tolerance) {
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      double sum = 0;
      for (int k = 1; k <= n; ++k) sum += A[i][k] * inverse[k][j];
      EXPECT_NEAR(sum, i == j ? 1 : 0, tolerance) << i << "," << j;
    }
  }
}

TEST(InvertMatrix, RandomSixBySixTimesInverseIsIdentity) {
  const TPMatrix A = RandomMatrix(6, 17);
  TPMatrix inverse;
  std::string message = "stale";
  InvertMatrix(6, A, inverse, message);
  EXPECT_EQ(message, "");
  ExpectProductIsIdentity(6, A, inverse, 1e-13);
  // Outside the leading block the inverse is the identity.
  EXPECT_EQ(inverse[7][7], 1);
  // Index 60 is one below the dimension 61 that a later test expects to be rejected, so the
  // identity fill is checked far away from the inverted block.
  EXPECT_EQ(inverse[60][60], 1);
  EXPECT_EQ(inverse[1][7], 0);
  EXPECT_EQ(inverse[7][1], 0);
}

TEST(InvertMatrix, InverseMayOverwriteItsArgument) {
  const TPMatrix original = RandomMatrix(4, 3);
  // A is both input and output below, so the product can only be checked against the untouched
  // original.
  TPMatrix A = original;
  std::string message;
  InvertMatrix(4, A, A, message);
  EXPECT_EQ(message, "");
  ExpectProductIsIdentity(4, original, A, 1e-13);
}

TEST(InvertMatrix, DimensionErrorsLeaveTheInverseUntouched) {
  struct Case {
    int n;
    const char* message;
  };
  for (const Case& c : {Case{0, "dimension not positive"}, Case{61, "dimension larger than pmax"}}) {
    TPMatrix inverse;
    // The 7 is a marker: writing an identity or a partial result before checking the dimension
    // would replace it. The 0 expected at [2][2] is the value a new matrix starts with, and an
    // identity fill would turn it into 1.
    inverse[1][1] = 7;
    std::string message;
    InvertMatrix(c.n, RandomMatrix(3, 1), inverse, message);
    EXPECT_EQ(message, c.message) << c.n;
    EXPECT_EQ(inverse[1][1], 7) << c.n;
    EXPECT_EQ(inverse[2][2], 0) << c.n;
  }
}

// Row 2 is twice row 1, so eliminating column 1 leaves 4 - 2 * 2 = 0 as the second pivot. The text
// from LUDCMP must reach the caller of InvertMatrix unchanged.
TEST(InvertMatrix, SingularMatrixReportsLudcmpMessage) {
  TPMatrix A;
  A[1][1] = 1;
  A[1][2] = 2;
  A[2][1] = 2;
  A[2][2] = 4;
  TPMatrix inverse;
  std::string message;
  InvertMatrix(2, A, inverse, message);
  EXPECT_EQ(message, "error in LUDCMP - singular matrix");
}

TEST(LUDCMP, SolvesRandomSystemWithLubskb) {
  const int n = 6;
  const TPMatrix A = RandomMatrix(n, 99);
  TPVector x;
  // Chooses the solution first, -2.5 up to 2.5 in steps of 1, and derives b from it, so the
  // solver's answer can be compared with known values.
  for (int i = 1; i <= n; ++i) x[i] = i - 3.5;
  TPVector b;
  MatVec(n, A, x, b);
  // LUDCMP overwrites its matrix with the factors, hence the copy of the const A.
  TPMatrix lu = A;
  std::string message = "stale";
  double d = 0;
  TPIndexVector index;
  LUDCMP(lu, n, message, d, index);
  ASSERT_EQ(message, "");
  EXPECT_TRUE(d == 1 || d == -1);
  message = "stale";
  // Needs the factors and the row exchanges from the same LUDCMP call, and replaces b with the
  // solution.
  lubskb(lu, n, message, b, index);
  EXPECT_EQ(message, "");
  for (int i = 1; i <= n; ++i) EXPECT_NEAR(b[i], x[i], 1e-13) << i;
}

TEST(LUDCMP, PivotChoiceAndParityOfRowExchanges) {
  struct Case {
    const char* label;
    std::vector<std::vector<double>> rows;
    double d;
    int first_pivot_row;
    double determinant;
  };
  // Pivots are compared after dividing each row by its largest magnitude. In the last case column
  // 1 offers 1/4 against 2/2, so row 2 moves up and d becomes -1. The factors then have diagonal 2
  // and 4 - 0.5 * 1 = 3.5, and -1 * 2 * 3.5 gives the determinant -7.
  const Case cases[] = {
      {"zero leading entry: one exchange", {{0, 1}, {2, 3}}, -1, 2, -2},
      // Equal scaled values: the first row wins, nothing is exchanged.
      {"tie in the first column", {{2, 1}, {2, 1.5}}, 1, 1, 1},
      {"larger scaled value below", {{1, 4}, {2, 1}}, -1, 2, -7},
  };
  for (const Case& c : cases) {
    TPMatrix A;
    for (int i = 1; i <= 2; ++i) {
      for (int j = 1; j <= 2; ++j) A[i][j] = c.rows[i - 1][j - 1];
    }
    std::string message;
    double d = 0;
    TPIndexVector index;
    LUDCMP(A, 2, message, d, index);
    ASSERT_EQ(message, "") << c.label;
    EXPECT_EQ(d, c.d) << c.label;
    EXPECT_EQ(index[1], c.first_pivot_row) << c.label;
    // In the last column only row 2 is left to choose, so the entry is 2 with or without an
    // earlier exchange.
    EXPECT_EQ(index[2], 2) << c.label;
    // The product of the factored diagonal is the determinant up to sign, and d supplies the sign
    // for the row exchanges.
    EXPECT_DOUBLE_EQ(d * A[1][1] * A[2][2], c.determinant) << c.label;
  }
}

TEST(LUDCMP, SingularCases) {
  struct Case {
    const char* label;
    std::vector<std::vector<double>> rows;
  };
  const Case cases[] = {
      {"zero row", {{1, 2, 3}, {0, 0, 0}, {4, 5, 7}}},
      // No zero row, but nothing usable from the diagonal down in column 2.
      {"equal rows", {{1, 1}, {1, 1}}},
      {"dependent rows", {{1, 2, 3}, {2, 4, 6}, {0, 0, 5}}},
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.rows.size());
    TPMatrix A;
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) A[i][j] = c.rows[i - 1][j - 1];
    }
    std::string message;
    double d = 0;
    TPIndexVector index;
    LUDCMP(A, n, message, d, index);
    EXPECT_EQ(message, "error in LUDCMP - singular matrix") << c.label;
    for (int j = 1; j <= n; ++j) {
      // The lower bound is 0, not 1, so an entry that holds no row number after a failed
      // decomposition passes if it is 0.
      EXPECT_GE(index[j], 0) << c.label;
      EXPECT_LE(index[j], n) << c.label;
    }
  }
}

// Separates a tiny pivot from a zero one: zero is reported as singular, but a tiny one becomes
// 1e-15 and the message stays empty. Subtracting row 1 leaves eps, about 2.2e-16, or -eps / 2,
// about -1.1e-16. The negative pivot also becomes positive 1e-15, so its sign is lost.
TEST(LUDCMP, TinyPivotIsReplacedAndDecompositionContinues) {
  const double eps = std::numeric_limits<double>::epsilon();
  struct Case {
    const char* label;
    int n;
    std::vector<std::vector<double>> rows;
    int pivot;
  };
  const Case cases[] = {
      {"last pivot positive", 2, {{1, 1}, {1, 1 + eps}}, 2},
      {"last pivot negative", 2, {{1, 1}, {1, 1 - eps / 2}}, 2},
      {"inner pivot", 3, {{1, 1, 0}, {1, 1 + eps, 1}, {1, 1, 1}}, 2},
  };
  for (const Case& c : cases) {
    TPMatrix A;
    for (int i = 1; i <= c.n; ++i) {
      for (int j = 1; j <= c.n; ++j) A[i][j] = c.rows[i - 1][j - 1];
    }
    std::string message;
    double d = 0;
    TPIndexVector index;
    LUDCMP(A, c.n, message, d, index);
    EXPECT_EQ(message, "") << c.label;
    EXPECT_EQ(A[c.pivot][c.pivot], 1e-15) << c.label;
  }
}

TEST(Lubskb, SmallDiagonalIsReported) {
  TPMatrix lu;
  lu[1][1] = 1;
  // The factors are written by hand because LUDCMP would not leave such a diagonal: the test above
  // shows it turning a pivot of about 1.1e-16 in magnitude into 1e-15.
  lu[2][2] = 1e-16;
  TPIndexVector index;
  index[1] = 1;
  index[2] = 2;
  TPVector b;
  b[1] = 1;
  b[2] = 1;
  std::string message;
  lubskb(lu, 2, message, b, index);
  EXPECT_EQ(message, "error in routine lubskb in BLIB: a[i,i] small.");
}

TEST(MatVec, ProductAndResultMayBeTheVector) {
  TPMatrix A;
  A[1][1] = 1;
  A[1][2] = 2;
  A[2][1] = 3;
  A[2][2] = 4;
  TPVector x;
  x[1] = 5;
  x[2] = 6;
  x[3] = 9;
  // Passing x as both vector and result requires the old values to survive until each row is
  // summed. The second row is 3 * 5 + 4 * 6 = 39; using an already stored 17 for x[1] would give
  // 75. x[3] lies past n and must stay 9.
  MatVec(2, A, x, x);
  EXPECT_EQ(x[1], 17);
  EXPECT_EQ(x[2], 39);
  EXPECT_EQ(x[3], 9);
}

TPMatrix RandomSymmetric(int n, unsigned seed) {
  std::mt19937 engine(seed);
  std::uniform_real_distribution<double> uniform(-1, 1);
  TPMatrix A;
  for (int i = 1; i <= n; ++i) {
    // Draws only the upper triangle with its diagonal and mirrors it, which makes the two halves
    // exactly equal.
    for (int j = i; j <= n; ++j) {
      A[i][j] = uniform(engine);
      A[j][i] = A[i][j];
    }
  }
  return A;
}

TEST(JACOBI, RandomSymmetricEigenpairsAndInputKept) {
  const int n = 5;
  const TPMatrix original = RandomSymmetric(n, 5);
  TPMatrix a = original;
  TPVector d;
  TPMatrix v;
  int rotations = -1;
  JACOBI(n, a, d, v, rotations);
  // The comparison is exact, so the input has to be put back bit for bit and not just closely.
  EXPECT_EQ(a, original);
  EXPECT_GT(rotations, 0);
  // Column k of v belongs to d[k]. Checking A * v = d * v pair by pair makes no assumption about
  // the order of the eigenvalues, and the length check rules out a zero vector, which would
  // satisfy that equation trivially.
  for (int k = 1; k <= n; ++k) {
    double length = 0;
    for (int i = 1; i <= n; ++i) {
      double av = 0;
      for (int j = 1; j <= n; ++j) av += original[i][j] * v[j][k];
      EXPECT_NEAR(av, d[k] * v[i][k], 1e-12) << "eigenpair " << k << ", row " << i;
      length += v[i][k] * v[i][k];
    }
    EXPECT_NEAR(length, 1, 1e-12) << k;
  }
}

TEST(JACOBI, DiagonalMatrixNeedsNoRotation) {
  TPMatrix a;
  a[1][1] = 3;
  a[2][2] = -1;
  a[3][3] = 2;
  a[4][4] = 9;  // outside the block used
  const TPMatrix original = a;
  TPVector d;
  TPMatrix v;
  // A leftover value that must be gone afterwards, since v is expected to be the identity in the
  // block used.
  v[2][1] = 5;
  int rotations = -1;
  JACOBI(3, a, d, v, rotations);
  EXPECT_EQ(rotations, 0);
  EXPECT_EQ(a, original);
  // The eigenvalues come back in diagonal order, 3, -1, 2, and are not sorted.
  EXPECT_EQ(d[1], 3);
  EXPECT_EQ(d[2], -1);
  EXPECT_EQ(d[3], 2);
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(v[i][j], i == j ? 1 : 0);
  }
}

TEST(JACOBI, NoConvergenceWritesPauseLinesAndGoesOn) {
  // A NaN off the diagonal never lets the sweeps converge.
  TPMatrix a;
  a[1][1] = 2;
  a[2][2] = 5;
  a[1][2] = std::numeric_limits<double>::quiet_NaN();
  // Differs from its mirror entry on purpose, so the last check can tell that the upper triangle
  // was refilled from the lower one.
  a[2][1] = 0.5;
  TPVector d;
  TPMatrix v;
  int rotations = -1;
  // JACOBI has no message argument and writes this report to standard output, so capturing must
  // begin before the call.
  testing::internal::CaptureStdout();
  JACOBI(2, a, d, v, rotations);
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_EQ(output, "pause in routine JACOBI\n50 iterations should not happen\n");
  EXPECT_EQ(rotations, 0);
  EXPECT_EQ(d[1], 2);
  EXPECT_EQ(d[2], 5);
  EXPECT_EQ(a[1][2], 0.5);  // restored from the lower triangle
}

struct GammaCase {
  const char* label;
  // Content of the message before the call. Comparing it with the final message shows whether a
  // routine clears old text or, like GCF, keeps it.
  std::string preset;
  std::function<double(std::string&)> compute;
  double expected;
  const char* message;
};

TEST(IncompleteGamma, ResultsAndMessages) {
  // These adapters give routines with different signatures the one shape the table needs. The
  // inner lambda must copy a and x, because they are gone once the outer one returns.
  auto gser = [](double a, double x) {
    return [a, x](std::string& message) {
      // Starts at -1, which no case expects, so a routine that leaves its result unset cannot pass
      // as returning 0.
      double result = -1;
      double gln = 0;
      GSER(result, gln, message, a, x);
      return result;
    };
  };
  auto gcf = [](double a, double x) {
    return [a, x](std::string& message) {
      double result = -1;
      double gln = 0;
      GCF(result, gln, message, a, x);
      return result;
    };
  };
  auto gammp = [](double a, double x) { return [a, x](std::string& message) { return GAMMP(message, a, x); }; };
  // With a = 1 the functions have closed forms, P = 1 - exp(-x) and Q = exp(-x), so x = 0.5 gives
  // P of about 0.393 and x = 3 gives Q of about 0.0498. GAMMP returns P from either branch, and
  // failing calls are expected to give 0 along with their message.
  const GammaCase cases[] = {
      {"GSER P(1, 0.5)", "stale", gser(1, 0.5), 1 - std::exp(-0.5), ""},
      {"GSER x = 0", "stale", gser(2, 0), 0, ""},
      {"GSER x < 0", "", gser(2, -1), 0, "pause in GSER - x less than 0"},
      {"GSER too many terms", "", gser(1e8, 1e8), 0, "pause in GSER - a too large, itmax too small"},
      {"GCF Q(1, 3)", "", gcf(1, 3), std::exp(-3.0), ""},
      {"GCF keeps an earlier message", "earlier", gcf(1, 3), std::exp(-3.0), "earlier"},
      {"GCF too many steps", "", gcf(1e10, 1e10 + 2), 0, "pause in GCF - a too large, itmax too small"},
      {"GAMMP series branch", "stale", gammp(1, 0.5), 1 - std::exp(-0.5), ""},
      {"GAMMP fraction branch", "stale", gammp(1, 3), 1 - std::exp(-3.0), ""},
      {"GAMMP a = 0", "", gammp(0, 1), 0, "pause in GAMMP - invalid arguments"},
      {"GAMMP x < 0", "", gammp(1, -1), 0, "pause in GAMMP - invalid arguments"},
  };
  for (const GammaCase& c : cases) {
    std::string message = c.preset;
    const double result = c.compute(message);
    // The tolerance is relative, and the added 1e-300 leaves practically no room when 0 is
    // expected.
    EXPECT_NEAR(result, c.expected, 3e-7 * std::fabs(c.expected) + 1e-300) << c.label;
    EXPECT_EQ(message, c.message) << c.label;
  }
}

TEST(ChiSquareProb, KnownValues) {
  struct Case {
    int df;
    double x;
    double expected;
    double tolerance;
  };
  // The first row holds 95 percent points. The others fix the edges with tolerance 0: zero degrees
  // of freedom gives 1 from x = 0 upwards and 0 below, while a negative count, or x at or below 0
  // with a positive count, gives 0.
  const Case cases[] = {
      {1, 3.841459, 0.95, 1e-6},   {4, 9.487729, 0.95, 1e-6},  {10, 18.307038, 0.95, 1e-6},
      {0, 3.2, 1, 0},              {0, 0, 1, 0},               {0, -1, 0, 0},
      {-1, 5, 0, 0},               {3, 0, 0, 0},               {3, -2, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(ChiSquareProb(c.df, c.x), c.expected, c.tolerance) << c.df << " " << c.x;
  }
  // With two degrees of freedom the distribution function is 1 - exp(-x/2),
  // on both sides of the switch from the series to the continued fraction.
  for (const double x : {0.01, 0.5, 1.0, 3.9, 4.0, 7.5, 20.0, 60.0}) {
    const double expected = 1 - std::exp(-x / 2);
    // A relative limit keeps the small results meaningful: at x = 0.01 the value is about 0.005
    // and the allowed error about 1.5e-9.
    EXPECT_NEAR(ChiSquareProb(2, x), expected, 3e-7 * expected) << x;
  }
}

TEST(SortInts, RandomArraysMatchStdSort) {
  std::mt19937 engine(2024);
  for (const int size : {1, 2, 3, 10, 57, 500}) {
    for (const int range : {3, 1000}) {  // many ties, few ties
      // A range of 3 allows just seven distinct values, so an array of 500 is full of duplicates.
      std::uniform_int_distribution<int> value(-range, range);
      std::vector<int> values(static_cast<std::size_t>(size));
      for (int& v : values) v = value(engine);
      std::vector<int> expected = values;
      std::sort(expected.begin(), expected.end());
      // The bounds are inclusive positions counted from 1, although the vector itself starts at 0,
      // so 1 to size covers the whole array.
      SortInts(values, 1, size);
      EXPECT_EQ(values, expected) << size << " " << range;
    }
  }
}

TEST(SortInts, SortsOnlyTheRangeGiven) {
  std::vector<int> values = {9, 5, 4, 3, 1, 0};
  // Positions 2 to 5 hold 5, 4, 3, 1. The 9 before and the 0 after are out of order with them, so
  // sorting beyond either bound would show.
  SortInts(values, 2, 5);
  EXPECT_EQ(values, (std::vector<int>{9, 1, 3, 4, 5, 0}));
  // A reversed range and, below, a range of one element are accepted and leave the array as it is.
  SortInts(values, 5, 2);
  EXPECT_EQ(values, (std::vector<int>{9, 1, 3, 4, 5, 0}));
  SortInts(values, 4, 4);
  EXPECT_EQ(values, (std::vector<int>{9, 1, 3, 4, 5, 0}));
}

}  // namespace
}  // namespace malvexa
