/*
 * Checks the random variate routines by working out each expected value a second time in the test,
 * from the same uniforms. Tests on the run-time generator call a routine, reset the state to zero
 * and replay the draws in the same order, so they pin the order of draws as well as the formulas.
 * Routines that take a source as argument get a scripted list of uniforms, which steers them into
 * a chosen branch. The Cholesky tests draw nothing and check factor, determinant and failure
 * result.
 */
#include "programs/estimation/random_variates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/project/generator_slots.h"
#include "lib/project/matrices.h"

namespace malvexa {
namespace {

// Shifts the 0-based rows of the literal to the 1-based indices of TPMatrix: rows[0][1] lands in
// A[1][2]. Cells beyond the literal keep what a new TPMatrix holds.
TPMatrix Mat(const std::vector<std::vector<double>>& rows) {
  TPMatrix A;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t j = 0; j < rows[i].size(); ++j) A[static_cast<int>(i) + 1][static_cast<int>(j) + 1] = rows[i][j];
  }
  return A;
}

// Every test starts and leaves the run-time generator at its program-start
// state.
class RuntimeDraws : public ::testing::Test {
 protected:
  // The expected sequences start from state 0, so draws left over from another test would shift
  // every comparison.
  void SetUp() override { Runtime.reset(); }
  void TearDown() override { Runtime.reset(); }
};

// The recurrence written out here with 64-bit arithmetic reduced by hand.
std::vector<double> ExpectedUniforms(int count) {
  std::vector<double> values;
  uint64_t state = 0;
  for (int i = 0; i < count; ++i) {
    // No overflow before the reduction: the state is below 2^32 and the multiplier below 2^28, so
    // the product stays below 2^60.
    state = (state * 134775813ull + 1ull) % 4294967296ull;
    // Dividing by 2^32 is exact in a double, which is why the tests can compare uniforms with
    // EXPECT_EQ.
    values.push_back(static_cast<double>(state) / 4294967296.0);
  }
  return values;
}

TEST_F(RuntimeDraws, UniformFollowsItsRecurrenceFromStateZero) {
  EXPECT_EQ(RuntimeUniform(), 1.0 / 4294967296.0);
  EXPECT_EQ(RuntimeUniform(), (134775813.0 + 1.0) / 4294967296.0);
  Runtime.reset();
  const std::vector<double> expected = ExpectedUniforms(1000);
  for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(RuntimeUniform(), expected[i]) << i;
  // A second run from the start gives the same sequence.
  Runtime.reset();
  EXPECT_EQ(RuntimeUniform(), expected[0]);
}

TEST_F(RuntimeDraws, PolarNormalFromTheFirstUniforms) {
  // The polar method worked out in the test from the same uniforms.
  const std::vector<double> u = ExpectedUniforms(40);
  std::size_t next = 0;
  double u1 = 0, s = 0;
  // A rejected pair costs two uniforms. The very first pair is one: u[0] is almost 0 and u[1]
  // about 0.0314, so u1 is about -1, u2 about -0.937 and s about 1.88.
  do {
    u1 = 2 * u[next++] - 1;
    const double u2 = 2 * u[next++] - 1;
    s = u2 * u2 + u1 * u1;
  } while (s >= 1);
  const double expected = 3 + 2 * u1 * std::sqrt(-2 * std::log(s) / s);
  EXPECT_DOUBLE_EQ(PolarNormal(3, 2), expected);
  // The generator must stand at the last uniform the loop used, so PolarNormal may draw nothing
  // beyond the accepted pair. Multiplying by 2^32 turns the uniform back into its state.
  EXPECT_EQ(Runtime.RuntimeSeed, static_cast<uint32_t>(u[next - 1] * 4294967296.0));
}

// A source that replays a list of uniforms and then repeats its last one.
struct ScriptedSource {
  std::vector<double> values;
  std::size_t next = 0;
  // next stops at the length of the list, so a test that finds it there knows the whole script was
  // used. The list must not be empty, since size() - 1 would wrap around.
  double operator()() { return values[next < values.size() ? next++ : values.size() - 1]; }
};

TEST(NormalDeviate, ZeroUniformIsDrawnAgain) {
  // u = 0 first: redrawn; then u = 0.5, v = 1.7156 x (0.6 - 0.5): inside the
  // inner bound, so the result is v / u.
  ScriptedSource source{{0.0, 0.9, 0.5, 0.6}};
  // The 0.9 is used up as the partner of the rejected zero, so the accepted pair is 0.5 and 0.6
  // and the result is 0.17156 / 0.5 = 0.34312.
  const double x = NormalDeviate(source);
  EXPECT_TRUE(std::isfinite(x));
  EXPECT_DOUBLE_EQ(x, 1.7156 * (0.6 - 0.5) / 0.5);
  EXPECT_EQ(source.next, 4u);
}

TEST(GammaDeviate, ShapeOneIsTheExponentialAndSkipsZero) {
  ScriptedSource source{{0.0, 0.0, 0.25}};
  // Both zeros are passed over because their logarithm is infinite; 0.25 gives -ln 0.25, about
  // 1.386.
  EXPECT_DOUBLE_EQ(GammaDeviate(source, 1.0), -std::log(0.25));
  EXPECT_EQ(source.next, 3u);
}

TEST(GammaDeviate, ShapeNotPositiveIsInvalid) {
  for (const double shape : {0.0, -1.5}) {
    ScriptedSource source{{0.5}};
    try {
      GammaDeviate(source, shape);
      // Reached only when no exception came, so a shape that is silently accepted fails the test.
      ADD_FAILURE() << shape;
    } catch (const std::domain_error& e) {
      EXPECT_EQ(std::string(e.what()), "Invalid Shape");
    }
  }
}

TEST(GammaDeviate, ZeroUniformInTheSqueezeStaysFinite) {
  // Normal deviate from u = 0.1, v = 1.7156 x 0.15 (inside the inner bound):
  // x = 2.5734, large enough that the quick test refuses; a zero uniform then
  // accepts d v without its logarithm being taken.
  ScriptedSource source{{0.1, 0.65, 0.0}};
  const double shape = 3.0;
  // With shape 3, d is 2.6667 and the square root of 9d is 4.899. So v = (1 + 2.5734 / 4.899)^3,
  // about 3.549, and the variate d v is about 9.46.
  const double d = shape - 1.0 / 3.0;
  const double x = 1.7156 * (0.65 - 0.5) / 0.1;
  // Guards the premise of the test: the bound is about 1 - 1.45 = -0.45, which even a uniform of 0
  // does not fall below, so the draw has to go on to the test with the logarithm.
  ASSERT_LT(1 - 0.0331 * std::pow(x, 4), 0.0);
  const double v = std::pow(1 + x / std::sqrt(9 * d), 3);
  EXPECT_DOUBLE_EQ(GammaDeviate(source, shape), d * v);
  EXPECT_EQ(source.next, 3u);
}

TEST_F(RuntimeDraws, GammaIntegerShape) {
  // A shape of zero or less gives 0 and leaves the generator where it was.
  EXPECT_EQ(GammaIntegerShape(0, 2.0), 0.0);
  EXPECT_EQ(GammaIntegerShape(-3, 2.0), 0.0);
  EXPECT_EQ(Runtime.RuntimeSeed, 0u);  // nothing drawn
  const std::vector<double> u = ExpectedUniforms(3);
  // A sum of three exponentials, one uniform each; the second argument divides the sum, so it acts
  // as a rate and not as a scale.
  const double expected = -(std::log(u[0]) + std::log(u[1]) + std::log(u[2])) / 2.5;
  EXPECT_DOUBLE_EQ(GammaIntegerShape(3, 2.5), expected);
}

TEST_F(RuntimeDraws, GammaIntegerShapeDrawsPastTheZeroState) {
  // The state before the zero state: s x 134775813 + 1 = 0 (mod 2^32), s the
  // negated inverse of the multiplier; found here by Newton's iteration for
  // the inverse modulo a power of 2.
  uint32_t inverse = 134775813u;  // correct to 3 bits (a x a = 1 mod 8)
  // Each step doubles the number of correct low bits: 3, 6, 12, 24, 48. Four steps already cover
  // the 32 bits; the wrap-around of uint32_t is the reduction modulo 2^32.
  for (int i = 0; i < 5; ++i) inverse *= 2u - 134775813u * inverse;
  ASSERT_EQ(inverse * 134775813u, 1u);
  // From this state the next one is -1 + 1 = 0, a uniform of 0, and the one after it is 1, a
  // uniform of 2^-32. The variate is then 32 ln 2, about 22.18.
  Runtime.RuntimeSeed = 0u - inverse;
  const double value = GammaIntegerShape(1, 1.0);
  EXPECT_TRUE(std::isfinite(value));
  EXPECT_DOUBLE_EQ(value, -std::log(1.0 / 4294967296.0));  // the draw after 0
}

TEST(CholeskyFactor, TwoByTwo) {
  TPMatrix L;
  double det = 0;
  ASSERT_FALSE(CholeskyFactor(2, Mat({{4, 2}, {2, 5}}), L, det));
  // The determinant of the matrix, 4 x 5 - 2 x 2, and not that of the factor, which is 4.
  EXPECT_DOUBLE_EQ(det, 16);
  EXPECT_DOUBLE_EQ(L[1][1], 2);
  EXPECT_DOUBLE_EQ(L[2][1], 1);
  EXPECT_DOUBLE_EQ(L[2][2], 2);
  EXPECT_EQ(L[1][2], 0);
}

TEST(CholeskyFactor, FactorTimesTransposeGivesTheMatrix) {
  const std::vector<TPMatrix> cases = {
      Mat({{4, 2}, {2, 5}}),
      Mat({{2.5}}),
      Mat({{4, 2, -1}, {2, 5, 0.5}, {-1, 0.5, 3}}),
      Mat({{6, 1, 0.5, 0.2}, {1, 5, 1, 0.3}, {0.5, 1, 4, 0.7}, {0.2, 0.3, 0.7, 3}}),
  };
  // Runs parallel to cases: entry c is the order of matrix c.
  const std::vector<int> orders = {2, 1, 3, 4};
  for (std::size_t c = 0; c < cases.size(); ++c) {
    const int n = orders[c];
    TPMatrix L;
    // Leftovers above the diagonal must be cleared.
    MatFill(n, 99, L);
    double det = 0;
    ASSERT_FALSE(CholeskyFactor(n, cases[c], L, det)) << c;
    double product = 1;
    for (int i = 1; i <= n; ++i) {
      product *= L[i][i];
      for (int j = 1; j <= n; ++j) {
        if (j > i) {
          EXPECT_EQ(L[i][j], 0) << c;
        }
        double s = 0;
        // Summing over all m equals the triangular product only because the cells above the
        // diagonal are zero; a leftover 99 would show up here too.
        for (int m = 1; m <= n; ++m) s += L[i][m] * L[j][m];
        EXPECT_NEAR(s, cases[c][i][j], 1e-12) << c << " " << i << " " << j;
      }
    }
    // The determinant of L L' is the square of the product of L's diagonal. The tolerance is
    // relative to the determinant.
    EXPECT_NEAR(det, product * product, 1e-10 * std::fabs(det)) << c;
  }
}

TEST(CholeskyFactor, NotPositiveDefiniteFails) {
  struct Case {
    const char* label;
    int n;
    TPMatrix A;
  };
  const std::vector<Case> cases = {
      {"negative 1x1", 1, Mat({{-1}})},
      {"zero 1x1", 1, Mat({{0}})},
      {"indefinite 2x2", 2, Mat({{1, 2}, {2, 1}})},
      {"zero first pivot 2x2", 2, Mat({{0, 0}, {0, 1}})},
      {"singular 2x2", 2, Mat({{1, 1}, {1, 1}})},
      {"singular 3x3, zero last pivot", 3, Mat({{1, 0, 1}, {0, 1, 0}, {1, 0, 1}})},
      {"zero middle pivot 3x3", 3, Mat({{1, 1, 0}, {1, 1, 0}, {0, 0, 1}})},
      {"indefinite 3x3", 3, Mat({{1, 0, 0}, {0, -2, 0}, {0, 0, 1}})},
  };
  for (const Case& c : cases) {
    TPMatrix L;
    double det = 0;
    // True means failure. Zero pivots count as failures just like negative ones.
    EXPECT_TRUE(CholeskyFactor(c.n, c.A, L, det)) << c.label;
    for (int i = 1; i <= c.n; ++i) {
      // Even after a failure the factor must hold no NaN, such as the root of a negative pivot or
      // 0 / 0 would leave.
      for (int j = 1; j <= c.n; ++j) EXPECT_FALSE(std::isnan(L[i][j])) << c.label;
    }
  }
  TPMatrix L;
  double det = 0;
  ASSERT_TRUE(CholeskyFactor(2, Mat({{1, 2}, {2, 1}}), L, det));
  // The determinant is reported although the factorisation failed: pivots 1 and 1 - 2 x 2 = -3.
  EXPECT_DOUBLE_EQ(det, -3);
}

TEST_F(RuntimeDraws, DrawActorNormalsScalesTheFactorPerActor) {
  const TPMatrix L = Mat({{2, 0}, {1, 3}});
  // Indexed by actor from 1, so the leading 0 is a filler. The negative scale checks that the sign
  // is carried through to the draws.
  const R_Ar scale = {0, 1.5, -0.5, 2};
  rrarray out(4, R_Ar(3, 0.0));
  R_Ar logq;
  DrawActorNormals(logq, 3, 2, L, scale, out);
  ASSERT_EQ(logq.size(), 4u);
  // The same normals again, drawn in the same order.
  Runtime.reset();
  double total = 0;
  for (int i = 1; i <= 3; ++i) {
    const double z1 = PolarNormal(0, 1);
    const double z2 = PolarNormal(0, 1);
    EXPECT_DOUBLE_EQ(out[i][1], scale[i] * 2 * z1) << i;
    EXPECT_DOUBLE_EQ(out[i][2], scale[i] * (z1 + 3 * z2)) << i;
    // The log density leaves out the normalising constant, and neither L nor the scale enters it;
    // entry 0 holds the sum over the actors.
    EXPECT_DOUBLE_EQ(logq[i], -(z1 * z1 + z2 * z2) / 2) << i;
    total += logq[i];
  }
  EXPECT_DOUBLE_EQ(logq[0], total);
  EXPECT_EQ(out[0][1], 0);  // row 0 untouched
}

TEST_F(RuntimeDraws, DrawActorNormalsWithNoActors) {
  rrarray out(2, R_Ar(3, 7.0));
  // Starts with three old values, so the test sees that logq is resized to actors + 1 and its
  // total set to 0.
  R_Ar logq = {5, 5, 5};
  DrawActorNormals(logq, 0, 2, Mat({{1, 0}, {0, 1}}), R_Ar{0, 1}, out);
  ASSERT_EQ(logq.size(), 1u);
  EXPECT_EQ(logq[0], 0);
  EXPECT_EQ(out, rrarray(2, R_Ar(3, 7.0)));
  EXPECT_EQ(Runtime.RuntimeSeed, 0u);
}

TEST_F(RuntimeDraws, DrawNormalVector) {
  const TPMatrix L = Mat({{1, 0, 0}, {0.5, 2, 0}, {-1, 0.25, 1.5}});
  TPVector x;
  DrawNormalVector(3, L, 0.8, x);
  Runtime.reset();
  TPVector z;
  // All three normals are drawn in index order before use; x is then 0.8 L z.
  for (int m = 1; m <= 3; ++m) z[m] = PolarNormal(0, 1);
  for (int j = 1; j <= 3; ++j) {
    double expected = 0;
    for (int m = 1; m <= 3; ++m) expected += 0.8 * L[j][m] * z[m];
    EXPECT_NEAR(x[j], expected, 1e-14) << j;
  }
}

TEST_F(RuntimeDraws, WishartOfOrderOneIsAScaledChiSquare) {
  TPMatrix W;
  WishartDeviate(1, 5, Mat({{1.5}}), W);
  Runtime.reset();
  // With one dimension the deviate is L squared times a chi-square, here 2.25 times one with 5
  // degrees of freedom.
  EXPECT_DOUBLE_EQ(W[1][1], 1.5 * 1.5 * ChiSquareDeviate(5));
}

TEST_F(RuntimeDraws, WishartFollowsTheBartlettFactor) {
  // B = A A' formed here as a full product from the same draws.
  const int k = 3;
  const int df = 6;
  const TPMatrix L = Mat({{1, 0, 0}, {0.5, 2, 0}, {-1, 0.25, 1.5}});
  TPMatrix W;
  WishartDeviate(k, df, L, W);
  Runtime.reset();
  TPMatrix A;
  // The order of the draws matters because both kinds share one generator: first the whole
  // diagonal, with 6, 5 and 4 degrees of freedom, then the normals below it row by row.
  for (int i = 1; i <= k; ++i) A[i][i] = std::sqrt(ChiSquareDeviate(df - i + 1));
  for (int i = 2; i <= k; ++i) {
    for (int j = 1; j < i; ++j) A[i][j] = PolarNormal(0, 1);
  }
  TPMatrix LA;
  MatMult(k, k, LA, L, A);
  for (int i = 1; i <= k; ++i) {
    for (int j = 1; j <= k; ++j) {
      double expected = 0;
      for (int m = 1; m <= k; ++m) expected += LA[i][m] * LA[j][m];
      EXPECT_NEAR(W[i][j], expected, 1e-12 * (1 + std::fabs(expected))) << i << " " << j;
      EXPECT_NEAR(W[i][j], W[j][i], 1e-12 * (1 + std::fabs(expected)));
    }
  }
}

TEST(DrawGammaVector, OneGammaVariatePerShapeFromTheMainGenerator) {
  TPVector shapes;
  shapes[1] = 2.0;
  shapes[2] = 0.5;
  shapes[3] = 7.5;
  TPVector out;
  // A marker just past the three shapes, to show that the routine writes no further than it was
  // asked to.
  out[4] = -1;
  Generators().reset();
  const uint8_t kind = Generators().MainGenerator;
  int32_t seed = 4711;
  InitialiseGenerator(kind, seed, false);
  DrawGammaVector(3, shapes, out);
  // Set again so that the second start uses the same seed whatever the first call did with the
  // variable.
  seed = 4711;
  InitialiseGenerator(kind, seed, false);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(out[i], GammaVariate(shapes[i])) << i;
  EXPECT_EQ(out[4], -1);
  Generators().reset();
}

}  // namespace
}  // namespace malvexa
