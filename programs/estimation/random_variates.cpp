#include "programs/estimation/random_variates.h"

#include <cmath>
#include <stdexcept>

#include "lib/project/generator_slots.h"
#include "lib/project/matrices.h"

namespace malvexa {

RuntimeGenerator Runtime;

double RuntimeUniform() {
  Runtime.RuntimeSeed = Runtime.RuntimeSeed * 134775813u + 1u;
  return Runtime.RuntimeSeed / 4294967296.0;
}

double PolarNormal(double mean, double sd) {
  double u1 = 0;
  double s = 0;
  // s = 0 would divide by 0; the generator's sequence never gives it, but a
  // redraw costs nothing.
  do {
    u1 = 2 * RuntimeUniform() - 1;
    const double u2 = 2 * RuntimeUniform() - 1;
    s = u2 * u2 + u1 * u1;
  } while (s >= 1 || s == 0);
  return mean + sd * u1 * std::sqrt(-2 * std::log(s) / s);
}

double NormalDeviate(UniformSource source) {
  for (;;) {
    const double u = source();
    const double v = 1.7156 * (source() - 0.5);
    // The result is v / u: a zero u is drawn again rather than divided by.
    if (u == 0) continue;
    const double x = u - 0.449871;
    const double y = std::fabs(v) + 0.386595;
    const double q = x * x + y * (0.196 * y - 0.25472 * x);
    if (q < 0.27597) return v / u;
    if (q > 0.27846) continue;
    if (v * v < -4 * u * u * std::log(u)) return v / u;
  }
}

namespace {

double MarsagliaTsang(UniformSource source, double shape) {
  const double d = shape - 1.0 / 3.0;
  const double c = 1 / std::sqrt(9 * d);
  for (;;) {
    double x = 0;
    double v = 0;
    do {
      x = NormalDeviate(source);
      v = 1 + c * x;
      v = v * v * v;
    } while (v <= 0);
    const double u = source();
    const double x2 = x * x;
    if (u < 1 - 0.0331 * x2 * x2) return d * v;
    // ln 0 is below every bound: a zero u accepts without taking its log.
    if (u == 0 || std::log(u) < x2 / 2 + d * (1 - v + std::log(v))) return d * v;
  }
}

}  // namespace

double GammaDeviate(UniformSource source, double shape) {
  if (!(shape > 0)) throw std::domain_error("Invalid Shape");
  if (shape == 1) {
    double u = source();
    while (u <= 5e-324) u = source();
    return -std::log(u);
  }
  if (shape > 1) return MarsagliaTsang(source, shape);
  // A shape below 1 never comes from the sampler's callers; the squeeze
  // method does not hold there, so its shape + 1 variate is scaled down.
  const double g = MarsagliaTsang(source, shape + 1);
  return g * std::pow(source(), 1 / shape);
}

double ChiSquareDeviate(int df) { return 2 * GammaDeviate(RuntimeUniform, df / 2.0); }

double GammaIntegerShape(int n, double rate) {
  double sum = 0;
  for (int i = 1; i <= n; ++i) {
    double u = RuntimeUniform();
    // ln 0 is not finite: the one zero state of the generator is drawn past.
    while (u == 0) u = RuntimeUniform();
    sum += std::log(u);
  }
  if (n <= 0) return 0;
  return -sum / rate;
}

void DrawGammaVector(int k, const TPVector& shapes, TPVector& out) {
  for (int i = 1; i <= k; ++i) out[i] = GammaVariate(shapes[i]);
}

bool CholeskyFactor(int n, const TPMatrix& A, TPMatrix& L, double& det) {
  if (MatCholesky(n, L, A, det)) return true;
  // The shared factorisation accepts a zero last pivot (a semi-definite
  // matrix); the sampler divides by every pivot, so 0 fails here.
  for (int j = 1; j <= n; ++j) {
    if (!(L[j][j] > 0)) return true;
  }
  return false;
}

namespace {

// x := (scale L) z over n x n, with z drawn first in order 1..n; returns
// -z'z / 2.
double ScaledFactorTimesNormal(int n, const TPMatrix& L, double scale, double* x) {
  TPVector z;
  double squares = 0;
  for (int m = 1; m <= n; ++m) {
    z[m] = PolarNormal(0, 1);
    squares += z[m] * z[m];
  }
  for (int j = 1; j <= n; ++j) {
    double sum = 0;
    for (int m = 1; m <= n; ++m) sum += (scale * L[j][m]) * z[m];
    x[j] = sum;
  }
  return -squares / 2;
}

}  // namespace

void DrawActorNormals(R_Ar& logq, int count, int n, const TPMatrix& L, const R_Ar& scale, rrarray& out) {
  logq.resize(static_cast<std::size_t>(count) + 1);
  double total = 0;
  for (int i = 1; i <= count; ++i) {
    logq[i] = ScaledFactorTimesNormal(n, L, scale[i], out[i].data());
    total += logq[i];
  }
  logq[0] = total;
}

void DrawNormalVector(int n, const TPMatrix& L, double scale, TPVector& x) {
  ScaledFactorTimesNormal(n, L, scale, x.entries.data());
}

void WishartDeviate(int k, int df, const TPMatrix& L, TPMatrix& W) {
  TPVector c;
  for (int i = 1; i <= k; ++i) c[i] = ChiSquareDeviate(df - i + 1);
  TPMatrix z;
  for (int i = 2; i <= k; ++i) {
    for (int j = 1; j < i; ++j) z[i][j] = PolarNormal(0, 1);
  }
  // B := A A', A lower triangular with sqrt(c_i) on the diagonal and z below.
  TPMatrix B;
  for (int i = 1; i <= k; ++i) {
    double diagonal = c[i];
    for (int j = 1; j < i; ++j) diagonal += z[i][j] * z[i][j];
    B[i][i] = diagonal;
  }
  const double root1 = std::sqrt(c[1]);
  for (int j = 2; j <= k; ++j) B[1][j] = B[j][1] = root1 * z[j][1];
  for (int i = 2; i <= k; ++i) {
    const double root = std::sqrt(c[i]);
    for (int j = i + 1; j <= k; ++j) {
      double sum = root * z[j][i];
      for (int m = 1; m < i; ++m) sum += z[i][m] * z[j][m];
      B[i][j] = B[j][i] = sum;
    }
  }
  TPMatrix X;
  MatMult(k, k, X, L, B);
  TPMatrix Lt;
  MatTranspose(k, k, Lt, L);
  MatMult(k, k, W, X, Lt);
}

}  // namespace malvexa
