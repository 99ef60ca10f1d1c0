/*
 * Holds the numerical core of a Markov chain Monte Carlo run: proposal scales, log-densities,
 * candidate draws, accept/reject decisions, and the covariance and information matrices of the
 * random coefficients. ResetRandomEffectsState prepares a candidate distribution for a phase,
 * ProposeRandomEffects draws from such a distribution, and RandomEffectsMHStep decides actor by
 * actor which draws replace the current coefficients. The outcome goes into the accumulators of
 * MCMCState, which the scale and allocation routines clear. Vectors and matrices of the model are
 * indexed from 1, and element 0 of a per-actor density array holds the total over the actors; the
 * flat std::vector tables are row-major and start at 0.
 */
#include "programs/estimation/bayes/mcmc_sampler.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "lib/project/matrices.h"
#include "lib/project/numerics.h"
#include "platform/format.h"
#include "programs/estimation/estimation_globals.h"
#include "programs/estimation/random_variates.h"

namespace malvexa {

// Filled in by MCMCAlgorithmReport, so code that reads the settings has to run after it.
MCMCSchemeSettings MCMCScheme;
MCMCSampleStores MCMCSamples;

using platform::FixedText;

// --- Scales and report ----------------------------------------------------------

void InitialiseProposalScales(bool bayesian, bool randomEffects, MCMCState& state, int k, int n, R_Ar& actorScales,
                              int p, R_Ar& parameterScales) {
  // Without Bayesian estimation and without random effects the state keeps its old accumulators
  // and scales as well.
  if (!bayesian && !randomEffects) return;
  state.ClearAccumulators();
  state.ParameterScale = 1.0;
  state.AcceptWeight = 1.0;
  if (bayesian) {
    parameterScales.resize(static_cast<std::size_t>(p) + 1);
    // The scale shrinks with the root of the dimension so that a joint step over many parameters
    // does not become too long: 2.54 for p = 1, 1.27 for p = 4. The same rule with k in place of p
    // gives the actor scales below.
    for (int i = 1; i <= p; ++i) parameterScales[i] = 2.54 / std::sqrt(static_cast<double>(p));
  }
  // The array is sized even without random effects, but its entries are set only with them.
  actorScales.resize(static_cast<std::size_t>(n) + 1);
  if (randomEffects) {
    state.EffectsScale = 2.54 / std::sqrt(static_cast<double>(k));
    for (int i = 1; i <= n; ++i) actorScales[i] = state.EffectsScale;
  }
}

// Does more than report: it fixes the sampling scheme for the run and, with random effects,
// overwrites the actor scales. It therefore has to come after InitialiseProposalScales; in the
// reverse order the scales would return to 2.54 / sqrt(k) while the log still announced the factor
// set here.
void MCMCAlgorithmReport(bool maxlike, bool bayesian, int n, TextFile& LogFile, R_Ar& actorScales,
                         MCMCState& state) {
  if (!maxlike && !bayesian) return;
  const bool randomEffects = Estimation.RandomEffects;
  MCMCSchemeSettings& scheme = MCMCScheme;
  scheme.RateSampler = SamplerKind::kGibbs;
  scheme.ParameterProposal = kRandomWalkProposal;
  scheme.EffectsProposal = kIndependenceProposal;
  scheme.MultiBlock = true;
  scheme.CovarianceSampler = SamplerKind::kGibbs;
  scheme.EffectsScaleFactor = 1.2;
  scheme.ParameterScaleFixed = false;
  scheme.EffectsScaleFixed = false;
  scheme.CovarianceBySA = true;
  if (randomEffects) {
    scheme.EffectsScaleFixed = true;
    // The array is only ever enlarged here, so a caller that passes an unsized one still gets
    // entries 1..n.
    if (actorScales.size() < static_cast<std::size_t>(n) + 1) actorScales.resize(static_cast<std::size_t>(n) + 1);
    for (int i = 1; i <= n; ++i) actorScales[i] = scheme.EffectsScaleFactor;
    state.EffectsScale = scheme.EffectsScaleFactor;
  }

  LogFile.WriteLn();
  LogFile.WriteLn("Markov chain Monte Carlo integration");
  LogFile.WriteLn("------------------------------------");
  LogFile.WriteLn();
  LogFile.WriteLn("Latent data:");
  LogFile.WriteLn();
  LogFile.WriteLn("- paths: Metropolis-Hastings: random walk.");
  LogFile.WriteLn();
  if (randomEffects) {
    LogFile.WriteLn("- actor-dependent random effects: Metropolis-Hastings: independence sampler: multi-block.");
    LogFile.WriteLn("Covariance matrix of candidate-generating (multivariate) Gaussian density to be rescaled by factor " +
                    FixedText(scheme.EffectsScaleFactor, 11, 6) + ".");
    LogFile.WriteLn();
  }
  if (bayesian) {
    LogFile.WriteLn("Parameters: ");
    LogFile.WriteLn();
    LogFile.WriteLn("- rate parameter: Gibbs.");
    LogFile.WriteLn();
    LogFile.WriteLn("- network objective function parameter: Metropolis-Hastings: random walk.");
    LogFile.WriteLn("Covariance matrix of candidate-generating (multivariate) Gaussian density to be rescaled.");
    LogFile.WriteLn();
    if (randomEffects) {
      LogFile.WriteLn("(Inverse) covariance matrix: Gibbs.");
      LogFile.WriteLn();
    }
  } else if (randomEffects) {
    LogFile.WriteLn("(Inverse) covariance matrix estimated by stochastic approximation.");
    LogFile.WriteLn();
  }
}

void WriteActorScales(TextFile& file, int n, const R_Ar& actorScales) {
  file.WriteLn();
  file.WriteLn(
      "Candidate-generating density corresponding to actor-dependent random effects: (co)variance(s) rescaled by "
      "actor-dependent constant...");
  file.WriteLn();
  // Ten decimals do not fit a width of 4, so the leading blank is what keeps neighbouring values
  // apart.
  for (int i = 1; i <= n; ++i) file.Write(" " + FixedText(actorScales[i], 4, 10));
  file.WriteLn();
  file.WriteLn();
}

void WriteParameterScale(TextFile& file, double parameterScale) {
  file.WriteLn();
  file.WriteLn("Candidate-generating density corresponding to parameter vector: (co)variance(s) rescaled by constant...");
  file.WriteLn();
  file.Write(" " + FixedText(parameterScale, 4, 10));
  file.WriteLn();
  file.WriteLn();
}

// --- Sample stores --------------------------------------------------------------

void AllocateMCMCSamples(int& lag, MCMCState& state, bool bayesian, int k, int n, MCMCSampleStores& stores,
                         bool randomEffects, int N, int p) {
  // Only the stores that the flags call for are allocated; the others keep whatever they held, so
  // readers must test the same flags. Samples carry the draw number as their last index, as
  // CountPositiveSamples expects.
  lag = 1;
  state.ClearAccumulators();
  if (bayesian) AllocDMat(stores.ParameterSamples, p, N);
  if (randomEffects) {
    AllocDMat3(stores.EffectSamples, n, k, N);
    AllocDMat3(stores.CovarianceSamples, k, k, N);
    AllocDMat(stores.ActorTable, n, k);
  }
}

// --- Log-densities --------------------------------------------------------------

namespace {

// Rates at or below this bound are reported as an error before their logarithm is taken, since the
// log of zero or of a negative number would spoil every sum it enters.
constexpr double kSmallestRate = 1e-100;

// Only raises the flag and never lowers it, so callers have to clear error themselves before a
// sequence of calls.
void RateNotPositive(const char* routine, double rate, bool& error, std::string& message) {
  error = true;
  message = "rate parameter = " + platform::DefaultRealText(rate) + " not above 1e-100 in " + routine;
}

// x'M y over k entries of two rows (entries 1..k).
double QuadraticForm(int k, const double* x, const TPMatrix& M, const double* y) {
  // Forms x'(M y) row by row, so M need not be symmetric. The pointers address element 0 of arrays
  // indexed from 1; that element is not read.
  double sum = 0;
  for (int j = 1; j <= k; ++j) {
    double row = 0;
    for (int l = 1; l <= k; ++l) row += M[j][l] * y[l];
    sum += x[j] * row;
  }
  return sum;
}

}  // namespace

// Log-probability of c events when each of m units has rate a over time t, without the term
// -ln(c!), which does not depend on the rate. With m = 10, a = 2, t = 0.5 and c = 12 the mean is
// 10 and the result 12 ln 10 - 10 = 17.63. Only the rate is checked, so m and t must be positive.
double PoissonLogLikelihood(int m, double a, double t, int c, bool& error, std::string& message) {
  if (a <= kSmallestRate) {
    RateNotPositive("PoissonLogLikelihood", a, error, message);
    return 0;
  }
  const double mean = m * a * t;
  return c * std::log(mean) - mean;
}

// Adds to the Poisson term the determinant part of m normal densities whose covariance matrix has
// determinant det. The quadratic parts are left to ActorNormalLogDensities, which in turn omits
// the determinant.
double RateLogLikelihood(int m, double det, double a, int c, double t, bool& error, std::string& message) {
  if (a <= kSmallestRate) {
    RateNotPositive("RateLogLikelihood", a, error, message);
    return 0;
  }
  // The rate has passed the same test just above, so the inner call cannot raise this flag.
  bool unused = false;
  return PoissonLogLikelihood(m, a, t, c, unused, message) - (m / 2.0) * SafeLn(det);
}

double GammaPriorLogDensity(int k, const TPVector& values, double shape, double rate, TPVector& terms, bool& error,
                            std::string& message) {
  double sum = 0;
  // All values are tested before any term is written, so on an error the caller's terms are still
  // the old ones.
  for (int i = 1; i <= k; ++i) {
    if (values[i] <= kSmallestRate) {
      RateNotPositive("GammaPriorLogDensity", values[i], error, message);
      return 0;
    }
  }
  for (int i = 1; i <= k; ++i) {
    // The normalising constant, which depends on shape and rate alone, is left out; the sum serves
    // for comparing values under one prior. With shape 2, rate 1 and value 1 the term is -1.
    terms[i] = (shape - 1) * std::log(values[i]) - rate * values[i];
    sum += terms[i];
  }
  return sum;
}

// M is the inverse covariance matrix. The determinant and the power of 2 pi are omitted, so
// results are comparable only for the same M.
double NormalQuadraticLogDensity(int k, const TPVector& x, const TPMatrix& M) {
  return -QuadraticForm(k, x.entries.data(), M, x.entries.data()) / 2;
}

// Fills out[i] with actor i's log-density up to a constant and out[0] with the sum. M is the
// precision matrix, not the covariance matrix.
void ActorNormalLogDensities(R_Ar& out, int n, int k, const TPMatrix& M, const rrarray& b) {
  out.resize(static_cast<std::size_t>(n) + 1);
  double total = 0;
  for (int i = 1; i <= n; ++i) {
    out[i] = -QuadraticForm(k, b[i].data(), M, b[i].data()) / 2;
    total += out[i];
  }
  out[0] = total;
}

void ScaledActorNormalLogDensities(R_Ar& out, int n, int k, const R_Ar& scales, const TPMatrix& M, const rrarray& b) {
  out.resize(static_cast<std::size_t>(n) + 1);
  double total = 0;
  for (int i = 1; i <= n; ++i) {
    // Dividing by the squared scale means that actor i's covariance matrix is scales[i] squared
    // times the inverse of M. The log of the scale itself is left out, which cancels only between
    // values computed with the same scales; a scale of zero would divide by zero.
    out[i] = -(QuadraticForm(k, b[i].data(), M, b[i].data()) / (scales[i] * scales[i])) / 2;
    total += out[i];
  }
  out[0] = total;
}

// Same as the scaled version above but for deviations from each actor's mean. RandomEffectsMHStep
// uses it for both the proposed and the current coefficients, so the omitted constants cancel in
// its ratio.
void CenteredCandidateLogDensities(R_Ar& out, int n, int k, const R_Ar& scales, const TPMatrix& M, const rrarray& x,
                                   const rrarray& mean) {
  out.resize(static_cast<std::size_t>(n) + 1);
  double total = 0;
  TPVector d;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= k; ++j) d[j] = x[i][j] - mean[i][j];
    out[i] = -(QuadraticForm(k, d.entries.data(), M, d.entries.data()) / (scales[i] * scales[i])) / 2;
    total += out[i];
  }
  out[0] = total;
}

double WishartLogDensity(const TPMatrix& scaleInverse, int df, int k, const TPMatrix& W, bool& error,
                         std::string& message) {
  TPMatrix L;
  double detScaleInverse = 0;
  double detW = 0;
  // Only the two determinants are needed, so L is reused. CholeskyFactor returns true on failure,
  // and a failure of the first matrix skips the second.
  if (CholeskyFactor(k, scaleInverse, L, detScaleInverse) || CholeskyFactor(k, W, L, detW)) {
    error = true;
    message = "matrix not positive definite in WishartLogDensity";
    return 0;
  }
  double trace = 0;
  for (int i = 1; i <= k; ++i) {
    for (int j = 1; j <= k; ++j) trace += W[i][j] * scaleInverse[j][i];
  }
  // The constant that depends on df and k alone is omitted. The divisions by 2.0 keep the halves
  // of odd degrees of freedom, which integer division would drop.
  return (df / 2.0) * std::log(detScaleInverse) - trace / 2 + ((df - k - 1) / 2.0) * std::log(detW);
}

// --- Proposals ------------------------------------------------------------------

void ProposeRandomEffects(int n, int k, const TPMatrix& L, const R_Ar& actorScales, const rrarray& mean,
                          rrarray& proposed, R_Ar& logq) {
  // The draws are deviations around zero until the mean is added below; logq is filled with the
  // draw and is not touched by the shift.
  DrawActorNormals(logq, n, k, L, actorScales, proposed);
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= k; ++j) proposed[i][j] += mean[i][j];
  }
}

void ProposeParameters(int q, const TPMatrix& L, double parameterScale, const TPVector& current, TPVector& step,
                       TPVector& proposal) {
  // The step is kept apart from the proposal, so the caller has the move itself as well as the new
  // point.
  DrawNormalVector(q, L, parameterScale, step);
  for (int i = 1; i <= q; ++i) proposal[i] = current[i] + step[i];
}

void ProposeFullParameterVector(int r, int q, const TPMatrix& L, double parameterScale,
                                const TPVector& objectiveCurrent, const TPVector& fullCurrent, TPVector& step,
                                TPVector& objectiveProposal, TPVector& fullProposal,
                                const std::array<bool, pmax + 1>* fixed) {
  // All q components are drawn first and the fixed ones put back afterwards, so fixing a parameter
  // does not change how the draw is made. For a fixed one, step and proposal are both reset so
  // that they still agree.
  ProposeParameters(q, L, parameterScale, objectiveCurrent, step, objectiveProposal);
  if (fixed != nullptr) {
    // The flags are indexed by position in the full vector, where the r leading entries come
    // before the objective parameters: with r = 2, objective parameter 3 is tested at flag 5. The
    // bound on pmax keeps the index inside the array.
    for (int i = 1; i <= q && r + i <= pmax; ++i) {
      if (!(*fixed)[static_cast<std::size_t>(r + i)]) continue;
      step[i] = 0;
      objectiveProposal[i] = objectiveCurrent[i];
    }
  }
  // The leading r entries are carried over unchanged; this proposal moves only the objective
  // parameters.
  for (int i = 1; i <= r; ++i) fullProposal[i] = fullCurrent[i];
  for (int i = 1; i <= q; ++i) fullProposal[r + i] = objectiveProposal[i];
}

// --- Acceptance -----------------------------------------------------------------

bool MetropolisAccept(double& probability, double a, double b, const MCMCState& state) {
  // The log acceptance ratio comes in two parts, and AcceptWeight multiplies their sum; a weight
  // of 1 gives the plain Metropolis-Hastings rule. When v is zero or more the move is accepted
  // without drawing a uniform number, so the random stream advances only for downhill moves.
  const double v = (a + b) * state.AcceptWeight;
  if (v >= 0) {
    probability = 1;
    return true;
  }
  // Below -700 the exponential nears the smallest normal double, so 0 is used instead. A NaN also
  // fails the comparison and gets probability 0. For v = -0.693 the probability is about 0.5.
  probability = v >= -700 ? std::exp(v) : 0;
  return probability >= RuntimeUniform();
}

double TargetCorrectionFactor(double observed, double target, double bound, int& counter, bool& done,
                              double tolerance) {
  const double factor =
      target < observed ? 2 - (bound - observed) / (bound - target) : 1 / (2 - observed / target);
  // Three calls in a row within the tolerance set done; one miss starts the count again. done is
  // never cleared here.
  if (std::fabs(target - observed) < tolerance) {
    ++counter;
    if (counter >= 3) done = true;
  } else {
    counter = 0;
  }
  return factor;
}

// --- Covariance of the random coefficients --------------------------------------

namespace {

// inverse := A^-1 through the Cholesky factor; false (inverse untouched) when
// A is not positive definite.
bool InvertPositiveDefinite(int k, const TPMatrix& A, TPMatrix& inverse) {
  TPMatrix L;
  double det = 0;
  if (CholeskyFactor(k, A, L, det)) return false;
  // The inverse is built in a local matrix and copied last, so a caller may pass the same matrix
  // as A and inverse.
  TPMatrix result;
  InvertFromCholesky(k, det, result, L, A);
  MatCopy(k, k, inverse, result);
  return true;
}

// S := sum over actors of b_i b_i' (k x k), scaled by factor.
void OuterProductSum(int n, int k, const rrarray& b, double factor, TPMatrix& S) {
  for (int j = 1; j <= k; ++j) {
    for (int l = 1; l <= k; ++l) {
      double sum = 0;
      for (int i = 1; i <= n; ++i) sum += b[i][j] * b[i][l];
      S[j][l] = factor * sum;
    }
  }
}

// Entries below 1e-16 in absolute value := 0, diagonal entries below 1e-10
// := 1e-10, so that a degenerate table still gives a usable matrix.
void CleanCovariance(int k, TPMatrix& S) {
  for (int j = 1; j <= k; ++j) {
    for (int l = 1; l <= k; ++l) {
      if (std::fabs(S[j][l]) < 1e-16) S[j][l] = 0;
    }
    if (S[j][j] < 1e-10) S[j][j] = 1e-10;
  }
}

}  // namespace

// Gibbs draw of Sigma given the coefficients: the outer products plus the prior scale matrix form
// A, a Wishart matrix W with n + priorDf degrees of freedom is drawn around the inverse of A, and
// its inverse becomes Sigma. If any factorisation fails, Sigma keeps its value and the draw is not
// counted.
void UpdateRandomEffectsCovariance(int k, TPMatrix& Sigma, int n, MCMCState& state, int priorDf,
                                   const TPMatrix& priorInverseScale, const rrarray& b) {
  TPMatrix A;
  OuterProductSum(n, k, b, 1.0, A);
  // Cleaning comes before the prior is added, so the floor on the diagonal applies to the data
  // part alone.
  CleanCovariance(k, A);
  MatAddTo(k, k, A, priorInverseScale);
  TPMatrix AInverse;
  if (!InvertPositiveDefinite(k, A, AInverse)) return;
  TPMatrix L;
  double det = 0;
  if (CholeskyFactor(k, AInverse, L, det)) return;
  TPMatrix W;
  WishartDeviate(k, n + priorDf, L, W);
  if (!InvertPositiveDefinite(k, W, Sigma)) return;
  state.Accumulators[kCovarianceDraws] += 1;
}

void AddAverageOuterProduct(int n, int k, const rrarray& b, TPMatrix& sum) {
  // No coefficients means nothing to average; the sum stays as it is and 1 / n is not formed.
  if (n < 1) return;
  const double factor = 1.0 / n;
  for (int j = 1; j <= k; ++j) {
    for (int l = 1; l <= k; ++l) {
      double s = 0;
      for (int i = 1; i <= n; ++i) s += b[i][j] * b[i][l];
      // The products are taken about zero, not about the sample mean, and added to the running
      // sum, so the caller has to divide by the number of calls.
      sum[j][l] += factor * s;
    }
  }
}

void AddCoefficientMoments(int n, int k, const rrarray& b, std::vector<double>& work, std::vector<double>& moments,
                           std::vector<double>& products) {
  // Work holds one cycle's vector: the k column sums, then the lower triangle of the summed outer
  // products, row by row. For k = 2 that is B1, B2, S11, S21, S22. JointCoefficientInformation
  // relies on this order.
  const std::size_t width = work.size();
  // The sizes are checked only against each other, so the caller must make work exactly k +
  // k(k+1)/2 long, 5 for k = 2. Unsized stores turn the call into a no-op.
  if (width == 0 || moments.size() != width || products.size() != width * width) return;
  std::size_t at = 0;
  for (int j = 1; j <= k; ++j) {
    double sum = 0;
    for (int i = 1; i <= n; ++i) sum += b[i][j];
    work[at++] = sum;
  }
  for (int j = 1; j <= k; ++j) {
    for (int l = 1; l <= j; ++l) {
      double sum = 0;
      for (int i = 1; i <= n; ++i) sum += b[i][j] * b[i][l];
      work[at++] = sum;
    }
  }
  // Adds the vector and its full square of products, from which mean and covariance over the
  // cycles can be formed later without keeping the cycles. The number of cycles is counted by the
  // caller.
  for (std::size_t r = 0; r < width; ++r) {
    moments[r] += work[r];
    for (std::size_t c = 0; c < width; ++c) products[r * width + c] += work[r] * work[c];
  }
}

// Works on the covariance scale: the stored precision is inverted, the averaged matrix divided by
// the count is added, and the sum is inverted back.
void UpdateCandidateCovariance(int k, const TPMatrix& averaged, int count, TPMatrix& sigmaInverse) {
  TPMatrix sigma;
  if (!InvertPositiveDefinite(k, sigmaInverse, sigma)) return;
  const double divisor = std::exp(SafeLn(static_cast<double>(count)));
  TPMatrix X;
  for (int j = 1; j <= k; ++j) {
    for (int l = 1; l <= k; ++l) X[j][l] = averaged[j][l] / divisor + sigma[j][l];
  }
  // A sum that fails either check is dropped, and the precision matrix stays as it was; the same
  // holds if the last inversion fails.
  if (DiagonalNotPositive(k, X) || CorrelationBoundViolated(k, X)) return;
  InvertPositiveDefinite(k, X, sigmaInverse);
}

namespace {

// A := A^-1 for the symmetric q x q matrix A (row-major) by its Cholesky
// factor; false, A unchanged, when A is not positive definite.
bool InvertSymmetric(int q, std::vector<double>& A) {
  const auto at = [q](int r, int c) { return static_cast<std::size_t>(r) * q + c; };
  std::vector<double> L(A.size(), 0.0);
  for (int r = 0; r < q; ++r) {
    for (int c = 0; c <= r; ++c) {
      // Only the lower triangle of A is read, and A is written only in the last loop, after every
      // pivot has passed.
      double sum = A[at(r, c)];
      for (int m = 0; m < c; ++m) sum -= L[at(r, m)] * L[at(c, m)];
      if (r == c) {
        // The pivot must exceed a bound relative to its diagonal entry, so nearly singular
        // matrices are refused too. The test is negated so that a NaN pivot also fails.
        if (!(sum > 1e-12 * std::max(1.0, std::fabs(A[at(r, r)])))) return false;
        L[at(r, r)] = std::sqrt(sum);
      } else {
        L[at(r, c)] = sum / L[at(c, c)];
      }
    }
  }
  // L^-1, then A^-1 = L^-T L^-1.
  std::vector<double> M(A.size(), 0.0);
  for (int c = 0; c < q; ++c) {
    for (int r = c; r < q; ++r) {
      double sum = r == c ? 1.0 : 0.0;
      for (int m = c; m < r; ++m) sum -= L[at(r, m)] * M[at(m, c)];
      M[at(r, c)] = sum / L[at(r, r)];
    }
  }
  for (int r = 0; r < q; ++r) {
    for (int c = 0; c <= r; ++c) {
      double sum = 0;
      // M is lower triangular and c <= r, so the terms before m = r are zero and are skipped.
      for (int m = r; m < q; ++m) sum += M[at(m, r)] * M[at(m, c)];
      A[at(r, c)] = A[at(c, r)] = sum;
    }
  }
  return true;
}

}  // namespace

void JointCoefficientInformation(int n, int k, const TPMatrix& Sigma, int pp, const std::vector<bool>& free,
                                 const std::vector<int>& column, int N, const std::vector<double>& thetaScores,
                                 const std::vector<double>& coefficientSums, const std::vector<double>& outerProducts,
                                 const TPMatrix& thetaInformation, JointInformation& result,
                                 const CoefficientMoments* moments) {
  // Observed information of the free parameters and Sigma's entries jointly, as complete-data
  // information minus the covariance of the complete-data scores. The result is reset first, so an
  // early return leaves it marked as not valid. Order matters: J is first set to minus the
  // covariance, the moments may then overwrite parts of it, and only afterwards are the
  // complete-data terms added.
  result = JointInformation{};
  const int m = k * (k + 1) / 2;
  TPMatrix P;
  // At least two draws are needed because the covariance below divides by N - 1.
  if (N < 2 || k < 1 || !InvertPositiveDefinite(k, Sigma, P)) return;
  if (thetaScores.size() < static_cast<std::size_t>(N) * pp ||
      coefficientSums.size() < static_cast<std::size_t>(N) * k ||
      outerProducts.size() < static_cast<std::size_t>(N) * m || column.size() < static_cast<std::size_t>(pp) + 1) {
    return;
  }
  std::vector<int> thetaIndex;
  for (int a = 1; a <= pp; ++a) {
    // Parameters beyond the end of free count as not free. thetaIndex maps the compact numbering
    // 0..f-1 back to the 1-based parameter numbers.
    if (static_cast<std::size_t>(a) < free.size() && free[static_cast<std::size_t>(a)]) thetaIndex.push_back(a);
  }
  const int f = static_cast<int>(thetaIndex.size());
  std::vector<std::pair<int, int>> entry;  // Sigma's entries (j, l), j >= l
  // The entries run (1,1), (2,1), (2,2), (3,1) and so on, the same order as a row of outerProducts
  // and as the second part of the moment vectors.
  for (int j = 1; j <= k; ++j)
    for (int l = 1; l <= j; ++l) entry.emplace_back(j, l);
  const int q = f + m;
  // The missing data are the actors' own coefficients theta + b_i: a
  // parameter with a random coefficient then enters the complete data only
  // through the normal law of b_i, with score P sum_i b_i and information
  // n P. (With b_i as the missing data the chains' score of such a parameter
  // carries nearly all of its complete-data information as missing
  // information, and the difference of the two is lost in Monte Carlo
  // error.) Each draw's score vector: theta's, then Sigma's. The score of
  // entry (j, l) of Sigma is tr(P E P S) / 2 - n tr(P E) / 2, E the
  // symmetric unit matrix of (j, l).
  const auto randomColumn = [&](int a) { return column[static_cast<std::size_t>(thetaIndex[static_cast<std::size_t>(a)])]; };
  std::vector<double> z(static_cast<std::size_t>(q)), mean(static_cast<std::size_t>(q), 0.0);
  std::vector<double> cross(static_cast<std::size_t>(q) * q, 0.0);
  TPMatrix S, PS, PSP, meanS;
  TPVector PB, meanB;
  for (int t = 0; t < N; ++t) {
    const double* scores = &thetaScores[static_cast<std::size_t>(t) * pp];
    const double* sums = &coefficientSums[static_cast<std::size_t>(t) * k];
    const double* outer = &outerProducts[static_cast<std::size_t>(t) * m];
    for (int a = 1; a <= k; ++a) {
      double sum = 0;
      for (int c = 1; c <= k; ++c) sum += P[a][c] * sums[c - 1];
      PB[a] = sum;
      meanB[a] += sums[a - 1] / N;
    }
    for (int e = 0; e < m; ++e) {
      // Each draw stores only the lower triangle, so both halves are filled here for the full
      // matrix products that follow.
      S[entry[static_cast<std::size_t>(e)].first][entry[static_cast<std::size_t>(e)].second] = outer[e];
      S[entry[static_cast<std::size_t>(e)].second][entry[static_cast<std::size_t>(e)].first] = outer[e];
    }
    for (int a = 1; a <= k; ++a) {
      for (int c = 1; c <= k; ++c) {
        double sum = 0;
        for (int d = 1; d <= k; ++d) sum += P[a][d] * S[d][c];
        PS[a][c] = sum;
        meanS[a][c] += S[a][c] / N;
      }
    }
    for (int a = 1; a <= k; ++a) {
      for (int c = 1; c <= k; ++c) {
        double sum = 0;
        for (int d = 1; d <= k; ++d) sum += PS[a][d] * P[d][c];
        PSP[a][c] = sum;
      }
    }
    for (int a = 0; a < f; ++a) {
      const int c = randomColumn(a);
      // Column 0 marks a parameter without a random coefficient; it keeps its simulated score. The
      // others take the normal-law score from this draw's coefficient sums.
      z[static_cast<std::size_t>(a)] = c > 0 ? PB[c] : scores[thetaIndex[static_cast<std::size_t>(a)] - 1];
    }
    for (int e = 0; e < m; ++e) {
      const auto [j, l] = entry[static_cast<std::size_t>(e)];
      // An off-diagonal entry stands for two equal cells of Sigma, so the half disappears. For k =
      // 1, n = 10, Sigma = 2 and S = 24, P is 0.5 and the score (6 - 5) / 2 = 0.5, positive
      // because S / n = 2.4 exceeds Sigma.
      z[static_cast<std::size_t>(f + e)] = j == l ? (PSP[j][j] - n * P[j][j]) / 2 : PSP[j][l] - n * P[j][l];
    }
    for (int a = 0; a < q; ++a) {
      mean[static_cast<std::size_t>(a)] += z[static_cast<std::size_t>(a)] / N;
      for (int c = 0; c < q; ++c) {
        cross[static_cast<std::size_t>(a) * q + c] += z[static_cast<std::size_t>(a)] * z[static_cast<std::size_t>(c)];
      }
    }
  }
  // J := complete-data information - covariance of the scores.
  std::vector<double> J(static_cast<std::size_t>(q) * q, 0.0);
  const auto at = [q](int r, int c) { return static_cast<std::size_t>(r) * q + c; };
  for (int a = 0; a < q; ++a) {
    for (int c = 0; c < q; ++c) {
      const double covariance = (cross[at(a, c)] - N * mean[static_cast<std::size_t>(a)] * mean[static_cast<std::size_t>(c)]) / (N - 1);
      J[at(a, c)] = -covariance;
    }
  }
  // The coefficients' own scores are linear in v = (B, lower triangle of S):
  // their spread over the many cycles is A Cov(v) A', row r of A giving
  // score r (theta's with a random coefficient, then Sigma's) in v.
  const int width = k + m;
  // The cycle moments are used only with at least two cycles and matching sizes; otherwise the
  // covariance from the N draws stays in J.
  if (moments != nullptr && moments->cycles >= 2 && moments->sums.size() == static_cast<std::size_t>(width) &&
      moments->products.size() == static_cast<std::size_t>(width) * width) {
    const double count = moments->cycles;
    std::vector<double> vMean(static_cast<std::size_t>(width));
    for (int r = 0; r < width; ++r) vMean[static_cast<std::size_t>(r)] = moments->sums[static_cast<std::size_t>(r)] / count;
    std::vector<double> vCov(static_cast<std::size_t>(width) * width);
    for (int r = 0; r < width; ++r) {
      for (int c = 0; c < width; ++c) {
        vCov[static_cast<std::size_t>(r) * width + c] =
            (moments->products[static_cast<std::size_t>(r) * width + c] -
             count * vMean[static_cast<std::size_t>(r)] * vMean[static_cast<std::size_t>(c)]) /
            (count - 1);
      }
    }
    std::vector<int> rows;  // indices into z
    std::vector<double> A;  // rows.size() x width
    for (int a = 0; a < f; ++a) {
      const int c = randomColumn(a);
      // Parameters without a random coefficient get no row, so their covariances, also those with
      // the other scores, remain the ones from the draws.
      if (c == 0) continue;
      rows.push_back(a);
      for (int d = 1; d <= k; ++d) A.push_back(P[c][d]);
      for (int e = 0; e < m; ++e) A.push_back(0.0);
    }
    for (int e = 0; e < m; ++e) {
      const auto [j, l] = entry[static_cast<std::size_t>(e)];
      rows.push_back(f + e);
      for (int d = 1; d <= k; ++d) A.push_back(0.0);
      // (P S P)_jl, halved on the diagonal, in the entries (d, g), d >= g,
      // of S.
      for (int g2 = 0; g2 < m; ++g2) {
        const auto [d, g] = entry[static_cast<std::size_t>(g2)];
        // A cell (d, g) off the diagonal of S occurs twice in the product, hence the second term.
        // The constant part n P of the score is absent because it does not affect a covariance.
        double value = P[j][d] * P[g][l] + (d != g ? P[j][g] * P[d][l] : 0.0);
        if (j == l) value /= 2;
        A.push_back(value);
      }
    }
    const auto R = rows.size();
    for (std::size_t r = 0; r < R; ++r) {
      for (std::size_t c = 0; c < R; ++c) {
        double sum = 0;
        for (int u = 0; u < width; ++u) {
          const double left = A[r * width + static_cast<std::size_t>(u)];
          if (left == 0) continue;
          for (int w = 0; w < width; ++w) sum += left * vCov[static_cast<std::size_t>(u) * width + w] * A[c * width + static_cast<std::size_t>(w)];
        }
        // Assigned, not added: it replaces the estimate from the draws. This has to happen before
        // the complete-data terms go into J, which it would otherwise wipe out.
        J[at(rows[r], rows[c])] = -sum;
      }
    }
    // The means are switched to the cycles as well, so that the complete-data information below is
    // evaluated at averages from the same source as the covariance.
    for (int a = 1; a <= k; ++a) meanB[a] = vMean[static_cast<std::size_t>(a - 1)];
    for (int e = 0; e < m; ++e) {
      const auto [j, l] = entry[static_cast<std::size_t>(e)];
      meanS[j][l] = meanS[l][j] = vMean[static_cast<std::size_t>(k + e)];
    }
  }
  for (int a = 0; a < f; ++a) {
    for (int c = 0; c < f; ++c) {
      const int ra = randomColumn(a);
      const int rc = randomColumn(c);
      // A pair with one random and one non-random parameter gets no complete-data term, as the two
      // enter separate factors of the complete-data likelihood.
      if (ra > 0 && rc > 0) {
        J[at(a, c)] += n * P[ra][rc];
      } else if (ra == 0 && rc == 0) {
        J[at(a, c)] += thetaInformation[thetaIndex[static_cast<std::size_t>(a)]][thetaIndex[static_cast<std::size_t>(c)]];
      }
    }
  }
  // Between a parameter with column c and entry E of Sigma: (P E P B)_c at
  // the mean sum B of the coefficients.
  TPVector PmeanB;
  for (int a = 1; a <= k; ++a) {
    double sum = 0;
    for (int c = 1; c <= k; ++c) sum += P[a][c] * meanB[c];
    PmeanB[a] = sum;
  }
  // Sigma's complete-data information at the mean outer product S:
  // tr(P E P F P S) - n tr(P E P F) / 2, with E and F written as sums of
  // unit outer products e_a e_b'.
  TPMatrix Q;
  // Q is P S P at the mean S, formed once because every pair of Sigma's entries needs it.
  for (int a = 1; a <= k; ++a) {
    for (int c = 1; c <= k; ++c) {
      double sum = 0;
      for (int d = 1; d <= k; ++d)
        for (int g = 1; g <= k; ++g) sum += P[a][d] * meanS[d][g] * P[g][c];
      Q[a][c] = sum;
    }
  }
  const auto terms = [](int j, int l) {
    // One unit product for a diagonal entry, two for an off-diagonal one, which is how the
    // symmetry of Sigma enters the sums below.
    std::vector<std::pair<int, int>> t{{j, l}};
    if (j != l) t.emplace_back(l, j);
    return t;
  };
  for (int a = 0; a < f; ++a) {
    const int c = randomColumn(a);
    if (c == 0) continue;
    for (int e = 0; e < m; ++e) {
      const auto [j, l] = entry[static_cast<std::size_t>(e)];
      // For k = 1 this is P squared times B, the negative derivative of the score P B with respect
      // to Sigma. It is added on both sides of the diagonal to keep J symmetric.
      const double value = j == l ? P[c][j] * PmeanB[j] : P[c][j] * PmeanB[l] + P[c][l] * PmeanB[j];
      J[at(a, f + e)] += value;
      J[at(f + e, a)] += value;
    }
  }
  for (int e = 0; e < m; ++e) {
    for (int g = 0; g < m; ++g) {
      double value = 0;
      for (const auto& [a, b] : terms(entry[static_cast<std::size_t>(e)].first, entry[static_cast<std::size_t>(e)].second)) {
        for (const auto& [c, d] : terms(entry[static_cast<std::size_t>(g)].first, entry[static_cast<std::size_t>(g)].second)) {
          // With k = 1, P = 0.5, S = 24 and n = 10, Q is 6 and the value 0.5 * 6 - 0.5 * 10 * 0.25
          // = 1.75.
          value += P[b][c] * Q[d][a] - 0.5 * n * P[b][c] * P[d][a];
        }
      }
      J[at(f + e, f + g)] += value;
    }
  }
  // Size and information are handed over before the inversion, so they are available even when J
  // is not positive definite and valid stays false.
  result.size = q;
  result.information = J;
  std::vector<double> inverse = J;
  if (!InvertSymmetric(q, inverse)) return;
  result.inverse = inverse;
  for (int e = 0; e < m; ++e) {
    const auto [j, l] = entry[static_cast<std::size_t>(e)];
    const double variance = inverse[at(f + e, f + e)];
    result.sigmaErrors[j][l] = result.sigmaErrors[l][j] = variance > 0 ? std::sqrt(variance) : 0.0;
  }
  // theta's block of the inverse, inverted back: the Schur complement of
  // Sigma's block in J.
  std::vector<double> block(static_cast<std::size_t>(f) * f);
  // Inverting this block back gives the information on theta after allowing for the estimation of
  // Sigma, not the plain theta block of J. Without free parameters f is 0 and the inversion is
  // skipped.
  for (int a = 0; a < f; ++a)
    for (int c = 0; c < f; ++c) block[static_cast<std::size_t>(a) * f + c] = inverse[at(a, c)];
  if (f > 0 && !InvertSymmetric(f, block)) return;
  for (int a = 0; a < f; ++a) {
    for (int c = 0; c < f; ++c) {
      // Written back under the original parameter numbers; rows and columns of parameters that are
      // not free keep their initial values.
      result.theta[thetaIndex[static_cast<std::size_t>(a)]][thetaIndex[static_cast<std::size_t>(c)]] =
          block[static_cast<std::size_t>(a) * f + c];
    }
  }
  // Reached only when both inversions succeeded, so callers can tell a full result from a partial
  // one.
  result.valid = true;
}

// --- Sampling runs of the random coefficients -----------------------------------

void ResetRandomEffectsState(uint8_t phaseCode, RandomEffectsProposal& proposal, int previousDraws, const rrarray& b,
                             const R_Ar& actorScales, int n, int k) {
  // Phase 11 starts afresh: candidates centred at the present coefficients with identity precision
  // and factor. Phases 21 and 31 instead build the candidate from the covariance matrices summed
  // so far. Other codes keep the candidate and only renew the coefficient sums and the
  // log-densities.
  if (phaseCode == 11) {
    AllocDMat(proposal.Proposed, n, k);
    AllocDMat(proposal.Mean, n, k);
    CopyCoefficients(n, k, proposal.Mean, b);
    proposal.CandidatePrecision = TPMatrix();
    MatIdentity(k, proposal.CandidatePrecision);
    proposal.CandidateFactor = TPMatrix();
    MatIdentity(k, proposal.CandidateFactor);
    proposal.CovarianceSum = TPMatrix();
  } else if (phaseCode == 21 || phaseCode == 31) {
    // The average is taken on a copy; the sum itself is cleared below whether or not the average
    // can be factored, so the next phase does not mix in older draws.
    TPMatrix average = proposal.CovarianceSum;
    MatDivideByCount(k, previousDraws, average);
    TPMatrix L;
    double det = 0;
    // A run without draws, or with coefficients that never varied, leaves the
    // candidate as it was rather than a factor that cannot be used.
    if (!CholeskyFactor(k, average, L, det)) {
      TPMatrix precision;
      InvertFromCholesky(k, det, precision, L, average);
      // Factor and precision are replaced together, since draws use the one and densities the
      // other; if they came from different matrices, the acceptance ratio would be wrong.
      proposal.CandidateFactor = L;
      proposal.CandidatePrecision = precision;
    }
    proposal.CovarianceSum = TPMatrix();
    AllocDMat(proposal.Mean, n, k);
    // Proposed is kept when it already has the right number of rows, so the last proposal survives
    // the change of phase.
    if (proposal.Proposed.size() != static_cast<std::size_t>(n) + 1) AllocDMat(proposal.Proposed, n, k);
  }
  AllocDMat(proposal.CoefficientSums, n, k);
  // Computed last because it depends on the mean, the precision and the proposal set above.
  CenteredCandidateLogDensities(proposal.CandidateLogDensities, n, k, actorScales, proposal.CandidatePrecision,
                                proposal.Proposed, proposal.Mean);
}

void RandomEffectsMHStep(int n, int k, const TPMatrix& Sigma, rrarray& b, const RandomEffectsProposal& proposal,
                         const R_Ar& actorScales, const R_Ar& proposedPaths, R_Ar& currentPaths, RateTerms rateTerms,
                         bool& firstStepDone, boarray& accepted, RandomEffectsStepWork& work, MCMCState& state,
                         bool& error, std::string& message) {
  // One independence-sampler step in which every actor is accepted or rejected on its own. For
  // accepted actors b and currentPaths take the proposed values. Sigma is factored and the rate
  // checked first, so an error return leaves the coefficients, paths and accumulators unchanged.
  TPMatrix sigmaInverse;
  TPMatrix L;
  double det = 0;
  if (CholeskyFactor(k, Sigma, L, det)) {
    error = true;
    message = "covariance matrix of the random effects not positive definite in RandomEffectsMHStep";
    return;
  }
  InvertFromCholesky(k, det, sigmaInverse, L, Sigma);

  ActorNormalLogDensities(work.priorCurrent, n, k, sigmaInverse, b);
  ActorNormalLogDensities(work.priorProposed, n, k, sigmaInverse, proposal.Proposed);
  bool rateError = false;
  // The same for every actor and for both sides of the comparison, so it plays no part in
  // acceptance and goes only into the log-likelihood accumulator.
  const double w = RateLogLikelihood(n, det, rateTerms.rate, rateTerms.changes, rateTerms.timeSpan, rateError, message);
  if (rateError) {
    error = true;
    return;
  }

  if (!firstStepDone) {
    CopyCoefficients(n, k, b, proposal.Proposed);
    firstStepDone = true;
  }
  R_Ar& qNew = work.candidateProposed;
  R_Ar& qCur = work.candidateCurrent;
  CenteredCandidateLogDensities(qNew, n, k, actorScales, proposal.CandidatePrecision, proposal.Proposed,
                                proposal.Mean);
  CenteredCandidateLogDensities(qCur, n, k, actorScales, proposal.CandidatePrecision, b, proposal.Mean);

  accepted.assign(static_cast<std::size_t>(n) + 1, 0);
  int count = 0;
  double probabilitySum = 0;
  double total = 0;
  double candidateSum = 0;
  for (int i = 1; i <= n; ++i) {
    const double a = proposedPaths[i] - currentPaths[i];
    // Prior minus candidate log-density, proposed against current: the correction needed because
    // candidates do not depend on the current value. With -1 and -0.5 for the proposal and -2 and
    // -0.8 for the current values the ratio is -0.5 + 1.2 = 0.7; path difference -1 and weight 1
    // then give probability exp(-0.3) = 0.74.
    const double ratio = (work.priorProposed[i] - qNew[i]) - (work.priorCurrent[i] - qCur[i]);
    double probability = 0;
    if (MetropolisAccept(probability, a, ratio, state)) {
      accepted[i] = 1;
      ++count;
      probabilitySum += probability;
      total += proposedPaths[i] + qNew[i];
      candidateSum += qNew[i];
      currentPaths[i] = proposedPaths[i];
      qCur[i] = qNew[i];
      CopyActorCoefficients(i, k, b, proposal.Proposed);
    } else {
      total += currentPaths[i] + qCur[i];
      candidateSum += qCur[i];
    }
  }
  // Entries of accepted actors were replaced in the loop, so the total in element 0 is renewed to
  // match them.
  qCur[0] = candidateSum;
  const double share = n > 0 ? static_cast<double>(count) / n : 0.0;
  state.AcceptRate = share;
  state.Accumulators[kAcceptRateSum] += share;
  state.Accumulators[kAcceptProbabilitySum] += n > 0 ? probabilitySum / n : 0.0;
  state.Accumulators[kLogLikelihoodSum] += total + w;
}

// --- Helpers --------------------------------------------------------------------

void CopyCoefficients(int n, int k, rrarray& destination, const rrarray& source) {
  // Neither copy resizes anything: the destination must already have rows 1..n and columns 1..k.
  for (int i = 1; i <= n; ++i) CopyActorCoefficients(i, k, destination, source);
}

void CopyActorCoefficients(int actor, int k, rrarray& destination, const rrarray& source) {
  for (int j = 1; j <= k; ++j) destination[actor][j] = source[actor][j];
}

void CountPositiveSamples(int n, int k, int N, const rrrarray& samples, rrarray& counts) {
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= k; ++j) {
      for (int s = 1; s <= N; ++s) {
        // Exact zeros do not count as positive. Counts are added to what is there, so the caller
        // clears them first; divided by N they give the share of positive draws.
        if (samples[i][j][s] > 0) counts[i][j] += 1;
      }
    }
  }
}

void ClearMomentMatrices(bool maxlike, bool randomEffects, TPMatrix& first, TPMatrix& second, TPMatrix& third) {
  if (!maxlike || !randomEffects) return;
  first = TPMatrix();
  second = TPMatrix();
  third = TPMatrix();
}

void ReplaceContribution(double flag, double value, double& old, double& sum) {
  // The flag must equal 1 exactly. The old contribution is exchanged for the new one without
  // summing again: sum 10, old 3 and value 5 give sum 12 and old 5.
  if (flag != 1) return;
  sum = sum - old + value;
  old = value;
}

void SampleCovariance(int n, int k, const rrarray& b, bool divideByN, TPMatrix& covariance) {
  TPVector mean;
  for (int j = 1; j <= k; ++j) {
    double sum = 0;
    for (int i = 1; i <= n; ++i) sum += b[i][j];
    mean[j] = n > 0 ? sum / n : 0.0;
  }
  // With a single actor and divisor n - 1 the divisor is 0 and the covariance is set to zero;
  // CleanCovariance then raises the diagonal to 1e-10, so the result can still be factored.
  const int divisor = divideByN ? n : n - 1;
  for (int j = 1; j <= k; ++j) {
    for (int l = 1; l <= k; ++l) {
      double sum = 0;
      for (int i = 1; i <= n; ++i) sum += (b[i][j] - mean[j]) * (b[i][l] - mean[l]);
      covariance[j][l] = divisor > 0 ? sum / divisor : 0.0;
    }
  }
  CleanCovariance(k, covariance);
}

}  // namespace malvexa
