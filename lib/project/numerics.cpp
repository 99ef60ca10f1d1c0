/*
 * Supplies the numerical routines: elementary functions with bounded arguments, dense linear
 * algebra, eigenvalues of symmetric matrices, the incomplete gamma function and an integer sort.
 * InvertMatrix factors its matrix once with LUDCMP and then calls lubskb for each column, passing
 * on the row exchanges through index. ChiSquareProb goes through GAMMP, which picks the series in
 * GSER or the continued fraction in GCF by the size of x against a. Matrix and vector elements are
 * used from index 1. Failures travel back as text in message, so a caller must test it before
 * using a result.
 */
#include "lib/project/numerics.h"

#include <array>
#include <cmath>
#include <utility>

#include "platform/console.h"

namespace malvexa {

// The floor joins the curve without a jump, as sqrt(1e-36) is 1e-18, and it keeps the result above
// zero.
double SafeSqrt(double x) {
  const double magnitude = std::fabs(x);
  if (magnitude <= 1e-36) return 1e-18;
  return std::sqrt(magnitude);
}

double SafeLn(double x) {
  if (x <= 1e-300) return std::log(1e-300);
  if (x >= 1e300) return std::log(1e300);
  return std::log(x);
}

double SafeExp(double x) {
  if (x < -700) return std::exp(-700.0);
  if (x > 700) return std::exp(700.0);
  return std::exp(x);
}

// The clamp in SafeExp keeps e finite, so a large x gives a value near 1 rather than infinity
// divided by infinity.
double Logistic(double x) {
  const double e = SafeExp(x);
  return e / (1 + e);
}

double SafeDivide(double a, double b) {
  if (std::fabs(b) <= 1e-12) return 0;
  return a / b;
}

double SafeRatio(int a, int b) {
  if (b < 1) return 0;
  // The cast comes before the division, so 1 and 2 give 0.5 instead of the integer quotient 0.
  return static_cast<double>(a) / b;
}

int RealSign(double x) {
  if (x > 0) return 1;
  if (x < 0) return -1;
  return 0;
}

int IntSign(int8_t v) {
  if (v > 0) return 1;
  if (v < 0) return -1;
  return 0;
}

double MaxReal(double a, double b) { return a > b ? a : b; }

// For a = 5 and k = 2 the products give 4 * 5 = 20 and the divisions by 2 and 1 leave 10. With k =
// 0 neither loop runs and the result is 1; with k > a >= 0 one factor is 0.
double Binomial(int a, int k) {
  double r = 1;
  for (int i = k - 1; i >= 0; --i) r *= static_cast<double>(a - i);
  for (int i = k; i >= 1; --i) r /= i;
  return r;
}

void LUDCMP(TPMatrix& a, int n, std::string& message, double& d, TPIndexVector& index) {
  constexpr double kTinyPivot = 1e-15;
  message.clear();
  d = 1;
  std::array<double, pmax + 1> scale{};
  for (int i = 1; i <= n; ++i) {
    double big = 0;
    for (int j = 1; j <= n; ++j) {
      if (std::fabs(a[i][j]) > big) big = std::fabs(a[i][j]);
    }
    if (big == 0) {
      message = "error in LUDCMP - singular matrix";
      return;
    }
    // Scaling judges each pivot against the largest element of its own row. Of the rows (1, 1000)
    // and (0.5, 0.5) the second gives the first pivot, since 0.5 / 0.5 exceeds 1 / 1000.
    scale[i] = 1 / big;
  }
  for (int j = 1; j <= n; ++j) {
    // Entries above the diagonal must be finished first, because the sums for the rows from j down
    // use them.
    for (int i = 1; i < j; ++i) {
      double sum = a[i][j];
      for (int k = 1; k < i; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
    }
    double big = 0;
    int p = 0;
    for (int i = j; i <= n; ++i) {
      double sum = a[i][j];
      for (int k = 1; k < j; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
      // Strictly greater: the first row with the largest scaled value wins.
      const double scaled = scale[i] * std::fabs(sum);
      if (scaled > big) {
        big = scaled;
        p = i;
      }
    }
    // Nothing usable from the diagonal down: the matrix is singular, and no
    // row is left to exchange with.
    if (big == 0) {
      message = "error in LUDCMP - singular matrix";
      return;
    }
    if (p != j) {
      for (int k = 1; k <= n; ++k) std::swap(a[p][k], a[j][k]);
      d = -d;
      // Row j is now final and its scale is not read again, so only the displaced row needs its
      // scale carried along.
      scale[p] = scale[j];
    }
    index[j] = p;
    if (j < n) {
      // The replacement value is exactly the limit in lubskb, whose test is strictly less, so a
      // pivot raised here still passes there.
      if (std::fabs(a[j][j]) < kTinyPivot) a[j][j] = kTinyPivot;
      for (int i = j + 1; i <= n; ++i) a[i][j] /= a[j][j];
    }
  }
  // The last column has nothing below it to divide, so its pivot gets the same floor here.
  if (n >= 1 && std::fabs(a[n][n]) < kTinyPivot) a[n][n] = kTinyPivot;
}

void lubskb(const TPMatrix& lu, int n, std::string& message, TPVector& b, const TPIndexVector& index) {
  message.clear();
  int ii = 0;
  for (int i = 1; i <= n; ++i) {
    // Row exchanges are replayed in the order LUDCMP made them, while the forward substitution
    // runs. The lower factor has an implied unit diagonal, hence no division in this pass.
    const int ip = index[i];
    double sum = b[ip];
    b[ip] = b[i];
    if (ii != 0) {
      for (int j = ii; j < i; ++j) sum -= lu[i][j] * b[j];
    } else if (sum != 0) {
      // ii marks the first nonzero element of b; the sums before it would be zero, which saves
      // work for the unit vectors InvertMatrix passes.
      ii = i;
    }
    b[i] = sum;
  }
  for (int i = n; i >= 1; --i) {
    double sum = b[i];
    for (int j = i + 1; j <= n; ++j) sum -= lu[i][j] * b[j];
    if (std::fabs(lu[i][i]) < 1e-15) {
      message = "error in routine lubskb in BLIB: a[i,i] small.";
      return;
    }
    b[i] = sum / lu[i][i];
  }
}

// A is taken by value because LUDCMP overwrites it. A bad dimension leaves inverse untouched,
// whereas a singular matrix leaves it as the identity.
void InvertMatrix(int n, TPMatrix A, TPMatrix& inverse, std::string& message) {
  message.clear();
  if (n <= 0) {
    message = "dimension not positive";
  } else if (n > pmax) {
    message = "dimension larger than pmax";
  }
  if (!message.empty()) return;
  inverse = TPMatrix{};
  for (int i = 1; i <= pmax; ++i) inverse[i][i] = 1;
  double d = 0;
  TPIndexVector index;
  LUDCMP(A, n, message, d, index);
  if (!message.empty()) return;
  for (int j = 1; j <= n; ++j) {
    TPVector column;
    column[j] = 1;
    lubskb(A, n, message, column, index);
    if (!message.empty()) return;
    for (int i = 1; i <= n; ++i) inverse[i][j] = column[i];
  }
}

void MatVec(int n, const TPMatrix& A, const TPVector& x, TPVector& y) {
  // Formed apart from y, so that y may be x.
  TPVector result = y;
  for (int i = n; i >= 1; --i) {
    double sum = 0;
    for (int j = n; j >= 1; --j) sum += A[i][j] * x[j];
    result[i] = sum;
  }
  // Entries beyond n keep their values, since result began as a copy of y.
  y = result;
}

namespace {

// x + g == x, evaluated in extended precision: g no longer changes x.
bool Negligible(double x, double g) {
  return static_cast<long double>(x) + static_cast<long double>(g) == static_cast<long double>(x);
}

// Equals x' = c * x - s * y and y' = s * x + c * y, written as corrections to the old values with
// tau = s / (1 + c).
void Rotate(double& x, double& y, double s, double tau) {
  const double g = x;
  const double h = y;
  x = g - s * (h + g * tau);
  y = h + s * (g - h * tau);
}

}  // namespace

void JACOBI(int n, TPMatrix& a, TPVector& d, TPMatrix& v, int& rotations) {
  constexpr int kMaxSweeps = 50;
  TPVector b;
  TPVector z;
  for (int p = 1; p <= n; ++p) {
    for (int q = 1; q <= n; ++q) v[p][q] = p == q ? 1 : 0;
    b[p] = a[p][p];
    d[p] = a[p][p];
    z[p] = 0;
  }
  rotations = 0;
  bool converged = false;
  for (int sweep = 1; sweep <= kMaxSweeps; ++sweep) {
    double sm = 0;
    for (int p = 1; p < n; ++p) {
      for (int q = p + 1; q <= n; ++q) sm += std::fabs(a[p][q]);
    }
    if (sm == 0) {
      converged = true;
      break;
    }
    // The first three sweeps rotate only the larger elements; later ones take any nonzero element
    // that is not negligible.
    const double threshold = sweep < 4 ? 0.2 * sm / (static_cast<double>(n) * n) : 0;
    for (int p = 1; p < n; ++p) {
      for (int q = p + 1; q <= n; ++q) {
        const double g = 100 * std::fabs(a[p][q]);
        if (sweep > 4 && Negligible(std::fabs(d[p]), g) && Negligible(std::fabs(d[q]), g)) {
          a[p][q] = 0;
        } else if (std::fabs(a[p][q]) > threshold) {
          double h = d[q] - d[p];
          double t;
          // When h dwarfs the element, theta would be huge and its square could overflow; t then
          // tends to 1 / (2 * theta), which is a[p][q] / h.
          if (Negligible(std::fabs(h), g)) {
            t = a[p][q] / h;
          } else {
            const double theta = 0.5 * h / a[p][q];
            // This is the smaller root, a rotation of at most 45 degrees. For diagonal 2, 2 and
            // off-diagonal 1, theta is 0 and t is 1, so d becomes 1 and 3.
            t = 1 / (std::fabs(theta) + std::sqrt(theta * theta + 1));
            if (theta < 0) t = -t;
          }
          const double c = 1 / std::sqrt(t * t + 1);
          const double s = t * c;
          const double tau = s / (1 + c);
          h = t * a[p][q];
          z[p] -= h;
          z[q] += h;
          d[p] -= h;
          d[q] += h;
          a[p][q] = 0;
          // The three ranges of j address each element by its upper-triangle position, so the
          // lower triangle stays intact for the restoration at the end.
          for (int j = 1; j < p; ++j) Rotate(a[j][p], a[j][q], s, tau);
          for (int j = p + 1; j < q; ++j) Rotate(a[p][j], a[j][q], s, tau);
          for (int j = q + 1; j <= n; ++j) Rotate(a[p][j], a[q][j], s, tau);
          for (int j = 1; j <= n; ++j) Rotate(v[j][p], v[j][q], s, tau);
          ++rotations;
        }
      }
    }
  }
  if (!converged) {
    for (int p = 1; p <= n; ++p) {
      d[p] = b[p] + z[p];
      z[p] = 0;
    }
    platform::ConsolePause({"pause in routine JACOBI", "50 iterations should not happen"});
  }
  // Only the strict upper triangle served as scratch.
  for (int i = 1; i <= n; ++i) {
    for (int j = i + 1; j <= n; ++j) a[i][j] = a[j][i];
  }
}

double LogGamma(double x) {
  static constexpr std::array<double, 6> kCoefficients = {76.18009173,   -86.50532033,   24.01409822,
                                                          -1.231739516, 0.00120858003, -5.36382e-06};
  double y = x - 1;
  double t = y + 5.5;
  t = (y + 0.5) * std::log(t) - t;
  double ser = 1;
  for (const double c : kCoefficients) {
    // y is raised before dividing, so the divisors are x, x + 1 and so on up to x + 5.
    y += 1;
    ser += c / y;
  }
  return std::log(2.50662827465 * ser) + t;
}

namespace {
constexpr int kGammaMaxIterations = 10000;
constexpr double kGammaAccuracy = 3e-7;
}  // namespace

void GSER(double& result, double& gln, std::string& message, double a, double x) {
  message.clear();
  gln = LogGamma(a);
  if (x <= 0) {
    if (x < 0) message = "pause in GSER - x less than 0";
    result = 0;
    return;
  }
  double ap = a;
  double del = 1 / a;
  double sum = del;
  for (int n = 1; n <= kGammaMaxIterations; ++n) {
    ap += 1;
    // Each term is the previous one times x / (a + n). For a = 1 and x = 1 the sum 1 + 1/2 + 1/6 +
    // ... nears e - 1, and the final factor 1 / e gives about 0.632.
    del = del * x / ap;
    sum += del;
    if (std::fabs(del) < std::fabs(sum) * kGammaAccuracy) {
      result = sum * std::exp(-x + a * std::log(x) - gln);
      return;
    }
  }
  message = "pause in GSER - a too large, itmax too small";
  result = 0;
}

void GCF(double& result, double& gln, std::string& message, double a, double x) {
  gln = LogGamma(a);
  double gold = 0;
  double a0 = 1;
  double b0 = 0;
  double b1 = 1;
  double fac = 1;
  double a1 = x;
  for (int n = 1; n <= kGammaMaxIterations; ++n) {
    const double ana = n - a;
    a0 = (a1 + a0 * ana) * fac;
    b0 = (b1 + b0 * ana) * fac;
    const double anf = n * fac;
    a1 = x * a0 + anf * a1;
    b1 = x * b0 + anf * b1;
    if (a1 != 0) {
      // Dividing by a1 rescales the recurrence in the next round, which keeps its growing terms in
      // range; b1 / a1 is the current convergent.
      fac = 1 / a1;
      const double g = b1 * fac;
      if (std::fabs((g - gold) / g) < kGammaAccuracy) {
        result = std::exp(-x + a * std::log(x) - gln) * g;
        return;
      }
      gold = g;
    }
  }
  message = "pause in GCF - a too large, itmax too small";
  result = 0;
}

double GAMMP(std::string& message, double a, double x) {
  message.clear();
  if (x >= 0 && a > 0) {
    double result = 0;
    double gln = 0;
    // The series converges quickly below a + 1 and the continued fraction above it; the latter
    // yields the upper tail, hence the complement.
    if (x < a + 1) {
      GSER(result, gln, message, a, x);
      return result;
    }
    GCF(result, gln, message, a, x);
    return 1 - result;
  }
  message = "pause in GAMMP - invalid arguments";
  return 0;
}

double ChiSquareProb(int df, double x) {
  // Zero degrees of freedom means all mass at 0, so the probability is 1 from x = 0 on.
  if (df <= 0) return df == 0 && x >= 0 ? 1 : 0;
  if (x > 0) {
    std::string discarded;
    return GAMMP(discarded, df / 2.0, x / 2);
  }
  return 0;
}

void SortInts(std::span<int> values, int first, int last) {
  if (first < last) QuickSortInts(first, last, values);
}

void QuickSortInts(int first, int last, std::span<int> values) {
  auto at = [&values](int position) -> int& { return values[static_cast<std::size_t>(position - 1)]; };
  // The pivot is copied as a value, since the swaps may move its element. The range must not be
  // empty, which SortInts and the two recursive calls check first.
  const int pivot = at((first + last) / 2);
  int i = first;
  int j = last;
  do {
    while (at(i) < pivot) ++i;
    while (pivot < at(j)) --j;
    // Equal positions also step past each other, so both remaining parts are shorter than the
    // range and the recursion ends.
    if (i <= j) {
      std::swap(at(i), at(j));
      ++i;
      --j;
    }
  } while (i <= j);
  if (first < j) QuickSortInts(first, j, values);
  if (i < last) QuickSortInts(i, last, values);
}

}  // namespace malvexa
