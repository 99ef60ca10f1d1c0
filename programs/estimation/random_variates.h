// Random draws of the Markov chain Monte Carlo sampler that the model core's
// generators do not provide: the run-time uniform generator, normal, gamma and
// chi-square variates, normal vectors shaped by a covariance factor, Wishart
// matrices, and the Cholesky factor with determinant on which the matrix draws
// and the sampler's densities rest.
//
// Every draw comes from RuntimeUniform unless a routine takes its own source
// (NormalDeviate, GammaDeviate) or says otherwise (DrawGammaVector). Nothing
// here writes a file or allocates, except the resizing of DrawActorNormals'
// log-density vector.
#pragma once

#include <cstdint>
#include <type_traits>

#include "lib/project/matrix_types.h"

namespace malvexa {

// The run-time uniform generator of the estimation program: apart from the
// model's generators and its seed, state 0 at program start and never seeded,
// so every run draws the same sequence.
struct RuntimeGenerator {
  uint32_t RuntimeSeed = 0;
  void reset() { RuntimeSeed = 0; }
};
extern RuntimeGenerator Runtime;

// RuntimeSeed := RuntimeSeed * 134775813 + 1 (mod 2^32); the new state / 2^32.
double RuntimeUniform();

// A uniform source in [0, 1) handed to a deviate: a plain function or any
// callable object that outlives the call; it is referred to, not copied, so
// passing one costs no allocation.
class UniformSource {
 public:
  UniformSource(double (*function)()) : call_(&CallFunction) { target_.function = function; }
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, UniformSource> && std::is_invocable_r_v<double, F&>)
  UniformSource(F& callable) : call_(&CallObject<F>) {
    target_.object = &callable;
  }

  double operator()() const { return call_(target_); }

 private:
  union Target {
    void* object;
    double (*function)();
  };
  static double CallFunction(Target target) { return target.function(); }
  template <class F>
  static double CallObject(Target target) {
    return (*static_cast<F*>(target.object))();
  }

  Target target_{};
  double (*call_)(Target);
};

// Normal variate with the given mean and standard deviation from
// RuntimeUniform, by the polar method.
double PolarNormal(double mean, double sd);

// Standard normal variate from the source, by the ratio of uniforms with
// quadratic bounds. A uniform of exactly 0 is drawn again, so the result is
// always finite.
double NormalDeviate(UniformSource source);

// Gamma variate with the given shape and scale 1 from the source: shape 1 is
// the exponential variate, larger shapes the squeeze method of Marsaglia and
// Tsang, shapes between 0 and 1 that method at shape + 1 scaled by a uniform
// to the power 1 / shape. A shape of 0 or less is a broken invariant of the
// caller: it throws std::domain_error("Invalid Shape").
double GammaDeviate(UniformSource source, double shape);

// Chi-square variate with df degrees of freedom from RuntimeUniform:
// 2 x GammaDeviate(RuntimeUniform, df / 2).
double ChiSquareDeviate(int df);

// Gamma variate with integer shape n and the given rate, from RuntimeUniform:
// minus the sum of the logs of n uniforms, divided by the rate; 0 for n <= 0
// without drawing. A uniform of exactly 0 is drawn again.
double GammaIntegerShape(int n, double rate);

// out[i] := GammaVariate(shapes[i]) of the model's main generator, i = 1..k.
void DrawGammaVector(int k, const TPVector& shapes, TPVector& out);

// L := the lower Cholesky factor of the symmetric n x n block of A (A = L L'),
// det := det A. True on failure: a pivot that is negative or 0, so that the
// factor is never divided by 0; L and det are then partly written.
bool CholeskyFactor(int n, const TPMatrix& A, TPMatrix& L, double& det);

// For each actor i = 1..count: out[i][1..n] := scale[i] x L z_i with z_i a
// fresh standard normal n-vector; logq (resized to count + 1) gets
// logq[i] = -z_i'z_i / 2 and logq[0] their sum. out must hold rows 1..count
// and columns 1..n.
void DrawActorNormals(R_Ar& logq, int count, int n, const TPMatrix& L, const R_Ar& scale, rrarray& out);

// x[1..n] := scale x L z, z a fresh standard normal n-vector.
void DrawNormalVector(int n, const TPMatrix& L, double scale, TPVector& x);

// W := a Wishart matrix with df degrees of freedom and scale L L', for the
// k x k lower-triangular factor L, by the Bartlett decomposition; df >= k
// (the sampler passes at least the number of actors + 1).
void WishartDeviate(int k, int df, const TPMatrix& L, TPMatrix& W);

}  // namespace malvexa
