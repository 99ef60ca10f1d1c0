/*
 * Tests restrictions on model parameters from the deviations d, their covariance S and the
 * derivative matrix D, and reports the outcome. ScoreTests is the entry: it drops fixed untested
 * parameters, settles which positions are tested, and calls GeneralisedScoreTest for the joint and
 * the separate tests and OneStepEstimates for the step. WriteScoreTests and WriteScoreFile read
 * the filled ScoreTestResults, where index 0 is the joint test and 1 to v the separate ones.
 * InstabilityAnalysis is independent of these and logs condition numbers. Vectors and matrices are
 * used from index 1.
 */
#include "programs/estimation/approximation/score_tests.h"

#include <cmath>
#include <string>

#include "lib/project/data_arrays.h"
#include "lib/project/matrices.h"
#include "lib/project/numerics.h"
#include "lib/project/report_files.h"
#include "platform/clock.h"
#include "platform/format.h"

namespace malvexa {

using platform::FixedText;
using platform::IntText;


namespace {

// Positions 1..p split into tested (t) and estimated (n), both in order,
// 0-based lists of 1-based positions.
struct IndexSets {
  std::array<int, pmax + 1> t{};
  std::array<int, pmax + 1> n{};
  int v = 0;
  int u = 0;
};

// With p = 4 and flags on 2 and 4, t starts with 2, 4 and n with 1, 3, and v = u = 2. Entries past
// these counts stay 0 and are no positions.
IndexSets SplitPositions(int p, const ParameterFlags& flags) {
  IndexSets sets;
  for (int k = 1; k <= p; ++k) {
    if (flags[k]) {
      sets.t[sets.v++] = k;
    } else {
      sets.n[sets.u++] = k;
    }
  }
  return sets;
}

// The upper tail probability with its sign in front, so the caller writes only "p-value " before
// it. For c = 3.84 with 1 degree of freedom it is about 0.05.
std::string PValueText(int df, double c) {
  const double pValue = 1.0 - ChiSquareProb(df, c);
  if (pValue < 0.0001) return "< 0.0001";
  return "= " + FixedText(pValue, 8, 4);
}

const char* const kNotPossible = "   Test not possible: the scores are all zero or their covariance matrix is singular.";

}  // namespace

// Counts the ties that tested actors send, summed over the waves: all of them for code 11, only
// the reciprocated ones for another code. If a tested actor has ties to two others and one of them
// answers, code 11 adds 2 and another code adds 1. A mutual tie between two tested actors counts
// once for each of them.
int SpecifiedActorStatistic(const ModelSpecification& spec, int code) {
  const int n = spec.NumberOfActors;
  int count = 0;
  // The simulated statistic counts the network at the end of every period;
  // with one observation the model is fitted to that one network itself.
  const int first = spec.NumberOfWaves == 1 ? 1 : 2;
  for (int w = first; w <= spec.NumberOfWaves; ++w) {
    for (int j = 1; j <= n; ++j) {
      if (!ProjectGlobals.TestedActors[j]) continue;
      for (int i = 1; i <= n; ++i) {
        if (i == j || !ObservedTie(j, i, w)) continue;
        if (code == 11 || ObservedTie(i, j, w)) count += 1;
      }
    }
  }
  return count;
}

// The last line is left open for the caller to complete with the parameter.
void WriteHomogeneityHeading(TextFile& file) {
  file.WriteLn("@1");
  file.WriteLn("Testing homogeneity assumptions");
  file.WriteLn("-------------------------------");
  file.WriteLn();
  file.Write("Homogeneity assumption to be tested regarding parameter ");
}

// Returns whether there is anything to test, with v tested and u estimated parameters adding up to
// p. A Bayesian run has no tests, whatever the flags say. A homogeneity test counts as one tested
// parameter and overrides the flags.
bool CountTestedParameters(bool bayesian, int& v, int& u, int p, const ParameterFlags& testFlags,
                           bool homogeneityTest) {
  if (bayesian) {
    v = 0;
    u = p;
    return false;
  }
  v = 0;
  for (int k = 1; k <= p; ++k) v += testFlags[k] ? 1 : 0;
  if (homogeneityTest) v = 1;
  u = p - v;
  return v > 0;
}

// Returns c = s' V^-1 s, where s holds the scores of the tested parameters and V their covariance,
// both corrected for the estimated parameters. Both triangles of S are read, so S must be
// complete. A result of 0 with `possible` false means no test could be made; callers must look at
// `possible`, not at the value.
double GeneralisedScoreTest(int u, int v, int p, double& oneSided, bool maxlike, const TPMatrix& S,
                            const TPMatrix& D, const TPVector& d, const ParameterFlags& flags, bool& possible) {
  oneSided = 0;
  possible = false;
  const IndexSets sets = SplitPositions(p, flags);
  // The caller's counts must agree with the flags, because they set the sizes of all blocks below.
  if (sets.v != v || sets.u != u || v == 0) return 0;
  const auto& t = sets.t;
  const auto& n = sets.n;
  // Matrices below are 1-based in their leading blocks.
  TPMatrix Dnn, DnnInverse;
  for (int a = 0; a < u; ++a)
    for (int b = 0; b < u; ++b) Dnn[a + 1][b + 1] = D[n[a]][n[b]];
  std::string message;
  if (u > 0) {
    InvertMatrix(u, Dnn, DnnInverse, message);
    if (!message.empty()) return 0;
  }
  // A = D_tn Dnn^-1 (v by u).
  TPMatrix A;
  for (int a = 0; a < v; ++a)
    for (int b = 0; b < u; ++b) {
      double sum = 0;
      for (int k = 0; k < u; ++k) sum += D[t[a]][n[k]] * DnnInverse[k + 1][b + 1];
      A[a + 1][b + 1] = sum;
    }
  TPVector s;
  TPMatrix V;
  if (maxlike) {
    // Here the scores are used as they are and V is the Schur complement of Dnn in D; S is not
    // used. With one parameter of each kind, D_tt = 4, D_tn = 2 and Dnn = 2 give A = 1 and V = 4 -
    // 1 * 2 = 2, so a score of 3 gives c = 9 / 2 = 4.5.
    for (int a = 0; a < v; ++a) s[a + 1] = d[t[a]];
    for (int a = 0; a < v; ++a)
      for (int b = 0; b < v; ++b) {
        double sum = D[t[a]][t[b]];
        for (int k = 0; k < u; ++k) sum -= A[a + 1][k + 1] * D[t[b]][n[k]];
        V[a + 1][b + 1] = sum;
      }
  } else {
    // Takes out of each tested deviation the part that goes with the deviations of the estimated
    // statistics. With D_tn = 2 and Dnn = 4, A is 0.5, and deviations of 3 (tested) and 2
    // (estimated) leave s = 3 - 0.5 * 2 = 2.
    for (int a = 0; a < v; ++a) {
      double sum = d[t[a]];
      for (int k = 0; k < u; ++k) sum -= A[a + 1][k + 1] * d[n[k]];
      s[a + 1] = sum;
    }
    // B = S_tn - A S_nn (v by u); then V = S_tt - A S_nt - B Dnn^-T D_tn'.
    TPMatrix B, BDinvT;
    for (int a = 0; a < v; ++a)
      for (int b = 0; b < u; ++b) {
        double sum = S[t[a]][n[b]];
        for (int k = 0; k < u; ++k) sum -= A[a + 1][k + 1] * S[n[k]][n[b]];
        B[a + 1][b + 1] = sum;
      }
    for (int a = 0; a < v; ++a)
      for (int b = 0; b < u; ++b) {
        double sum = 0;
        for (int k = 0; k < u; ++k) sum += B[a + 1][k + 1] * DnnInverse[b + 1][k + 1];
        BDinvT[a + 1][b + 1] = sum;
      }
    // V is the covariance of d_t - A d_n. Continuing with A = 0.5, S_tt = 2, S_tn = 1 and S_nn =
    // 4: B = 1 - 0.5 * 4 = -1, B Dnn^-T = -0.25, and V = 2 - 0.5 * 1 + 0.25 * 2 = 2, so c = 2 * 2
    // / 2 = 2.
    for (int a = 0; a < v; ++a)
      for (int b = 0; b < v; ++b) {
        double sum = S[t[a]][t[b]];
        for (int k = 0; k < u; ++k) sum -= A[a + 1][k + 1] * S[n[k]][t[b]];
        for (int k = 0; k < u; ++k) sum -= BDinvT[a + 1][k + 1] * D[t[b]][n[k]];
        V[a + 1][b + 1] = sum;
      }
  }
  bool allZero = true;
  for (int a = 1; a <= v; ++a) allZero = allZero && s[a] == 0.0;
  if (allZero) return 0;
  TPMatrix VInverse;
  InvertMatrix(v, V, VInverse, message);
  if (!message.empty()) return 0;
  double c = 0;
  for (int a = 1; a <= v; ++a)
    for (int b = 1; b <= v; ++b) c += s[a] * VInverse[a][b] * s[b];
  if (!std::isfinite(c)) return 0;
  possible = true;
  // The signed root of c for a single parameter, with the sign opposite to the score: s = 2 and V
  // = 2 give -1.41, whose square is c = 2.
  if (v == 1 && VInverse[1][1] >= 0) oneSided = -std::sqrt(VInverse[1][1]) * s[1];
  return c;
}

// Solves for the change in all p parameters, tested ones included, that one Newton step would
// make. Without maxlike this is -D^-1 d: D = 4 and d = 2 give -0.5. With maxlike the matrix is D +
// S and the sign is plus. If the matrix is singular, change is all zero and the result is false.
bool OneStepEstimates(bool maxlike, int p, const TPMatrix& D, TPVector& change, const TPVector& d,
                      const TPMatrix& S) {
  TPMatrix M = D;
  if (maxlike) {
    for (int a = 1; a <= p; ++a)
      for (int b = 1; b <= p; ++b) M[a][b] += S[a][b];
  }
  TPMatrix inverse;
  std::string message;
  InvertMatrix(p, M, inverse, message);
  TPVector step;
  for (int k = 1; k <= p; ++k) change[k] = 0;
  if (!message.empty()) return false;
  MatVec(p, inverse, d, step);
  for (int k = 1; k <= p; ++k) change[k] = maxlike ? step[k] : -step[k];
  return true;
}

void ScoreTests(bool bayesian, int p, const ParameterFlags& testFlags, bool homogeneityTest, bool maxlike,
                const TPMatrix& S, const TPMatrix& D, const TPVector& d, ScoreTestResults& results,
                const ParameterFlags* leftOut) {
  if (leftOut != nullptr) {
    // A parameter fixed by the user and not tested is neither estimated nor
    // tested: its statistic has no part in the test (else the test corrects
    // for a deviation that the fixed value leaves, and an effect fixed at 0
    // tests another model than the same effect left out).
    TPFlags removed{};
    int kept = 0;
    for (int k = 1; k <= p; ++k) {
      // Under a homogeneity test the last parameter is the tested one, so it is kept even without
      // a flag. It then also stays last after the compression, where the nested call looks for it.
      removed[k] = (*leftOut)[k] && !testFlags[k] && !(homogeneityTest && k == p);
      if (!removed[k]) ++kept;
    }
    if (kept < p) {
      TPMatrix Sc{};
      TPMatrix Dc{};
      TPVector dc{};
      ParameterFlags flagsc{};
      MatCompress(p, removed, Sc, S);
      MatCompress(p, removed, Dc, D);
      VecCompress(p, removed, dc, d);
      int c = 0;
      for (int k = 1; k <= p; ++k) {
        if (!removed[k]) flagsc[++c] = testFlags[k];
      }
      // The null leftOut keeps the nested call from compressing again.
      ScoreTests(bayesian, kept, flagsc, homogeneityTest, maxlike, Sc, Dc, dc, results, nullptr);
      // Back to the run's positions: a parameter left out takes no step.
      const TPVector step = results.oneStep;
      c = 0;
      // With position 2 of 4 removed, steps 0.1, 0.3, 0.2 become 0.1, 0, 0.3, 0.2. The test values
      // need no such shift, since they are numbered by tested parameter.
      for (int k = 1; k <= p; ++k) results.oneStep[k] = removed[k] ? 0.0 : step[++c];
      return;
    }
  }
  // Cleared before the first return, so v = 0 tells the writers that no test was made.
  results = ScoreTestResults();
  int v = 0;
  int u = 0;
  if (!CountTestedParameters(bayesian, v, u, p, testFlags, homogeneityTest)) return;
  ParameterFlags flags = testFlags;
  if (homogeneityTest) {
    flags.fill(false);
    flags[p] = true;
  }
  // Only the upper triangle of S is relied on; the lower one is overwritten from it.
  TPMatrix symmetric = S;
  for (int a = 1; a <= p; ++a)
    for (int b = 1; b < a; ++b) symmetric[a][b] = symmetric[b][a];
  results.v = v;
  double oneSided = 0;
  results.c[0] = GeneralisedScoreTest(u, v, p, oneSided, maxlike, symmetric, D, d, flags, results.possible[0]);
  // The joint and the separate test coincide, so one computation fills both places. The one-sided
  // value goes to index 1 only.
  if (v == 1) {
    results.c[1] = results.c[0];
    results.oneSided[1] = oneSided;
    results.possible[1] = results.possible[0];
  } else {
    int index = 0;
    for (int k = 1; k <= p; ++k) {
      if (!flags[k]) continue;
      ++index;
      TPFlags removed;
      // Each separate test leaves the other tested parameters out altogether, so u + 1 parameters
      // remain. With p = 4, flags on 2 and 4 and k = 4, position 2 goes and k moves to position 3.
      for (int l = 1; l <= p; ++l) removed[l] = flags[l] && l != k;
      TPMatrix Sk, Dk;
      TPVector dk;
      MatCompress(p, removed, Sk, symmetric);
      MatCompress(p, removed, Dk, D);
      VecCompress(p, removed, dk, d);
      ParameterFlags single{};
      int position = 0;
      for (int l = 1; l <= k; ++l) position += removed[l] ? 0 : 1;
      single[position] = true;
      results.c[index] = GeneralisedScoreTest(u, 1, u + 1, results.oneSided[index], maxlike, Sk, Dk, dk, single,
                                              results.possible[index]);
    }
  }
  results.oneStepPossible = OneStepEstimates(maxlike, p, D, results.oneStep, d, symmetric);
}

// Writes a small MATLAB script that draws a histogram of the statistics. Tests that could not be
// made become NaN, padded to the same width of 20 so that the numbers stay apart. The separate
// values follow the joint one only when v > 1, as they are equal otherwise.
void WriteScoreFile(const std::string& projectName, const ScoreTestResults& results) {
  TextFile file(projectName + "Score.m");
  file.RewriteAtomically();
  const auto value = [&](int k) {
    return results.v > 0 && results.possible[k] ? FixedText(results.c[k], 20, 10) : PadText("", 17) + "NaN";
  };
  std::string line = "x = [" + value(0);
  if (results.v > 1) {
    for (int k = 1; k <= results.v; ++k) line += value(k);
  }
  file.WriteLn(line + "]");
  file.WriteLn("hist(x,1)");
  file.WriteLn("title('Test statistic <c>')");
  file.WriteLn("xlabel('value of <c>')");
  file.Write("ylabel('frequency')");
  file.Close();
}

namespace {

// The condition number of the correlation matrix: scaling rows and columns
// alike keeps the matrix symmetric, as the eigen-solver needs, and takes the
// units of the parameters out of it.
void ToCorrelations(int n, TPMatrix& matrix) {
  TPVector scale;
  // Taken before the scaling loop, which overwrites the diagonal. A variance that is not positive
  // gives scale 0, so its row and column become zero and the matrix is reported as singular.
  for (int k = 1; k <= n; ++k) scale[k] = matrix[k][k] > 0 ? 1.0 / std::sqrt(matrix[k][k]) : 0.0;
  for (int k = 1; k <= n; ++k)
    for (int l = 1; l <= n; ++l) matrix[k][l] *= scale[k] * scale[l];
}

// Rescales the matrix it is given, so callers pass a copy. The condition number is the ratio of
// the largest to the smallest absolute eigenvalue: 1.5 and 0.5 give 3.
void WriteConditionNumber(TextFile& log, const std::string& heading, int n, TPMatrix& matrix) {
  ToCorrelations(n, matrix);
  TPVector eigenvalues;
  TPMatrix vectors;
  int rotations = 0;
  JACOBI(n, matrix, eigenvalues, vectors, rotations);
  double largest = 0;
  double smallest = n > 0 ? std::fabs(eigenvalues[1]) : 0;
  for (int k = 1; k <= n; ++k) {
    largest = std::max(largest, std::fabs(eigenvalues[k]));
    smallest = std::min(smallest, std::fabs(eigenvalues[k]));
  }
  log.WriteLn();
  log.WriteLn(heading + ":");
  log.WriteLn();
  // Without a parameter there is no matrix and nothing to compute.
  if (n < 1) {
    log.WriteLn("(No parameter is left to analyse.)");
    log.WriteLn();
    return;
  }
  // An eigenvalue at the rounding of the largest is a singular matrix, whose
  // condition number is not finite.
  const bool singular = !(smallest > 1e-13 * largest);
  log.WriteLn(singular ? std::string("Condition number = infinite (the matrix is singular)")
                       : "Condition number = " + FixedText(largest / smallest, 4, 4) + " ");
  log.WriteLn();
  std::string line = "Eigen values  ";
  for (int k = 1; k <= n; ++k) line += FixedText(eigenvalues[k], 6, 6) + "  ";
  log.WriteLn(line);
  log.WriteLn();
}

}  // namespace

// The covariance is cut down to the parameters that are neither tested nor excluded, which may
// leave none, while S is analysed over all p.
void InstabilityAnalysis(int p, const ParameterFlags& testFlags, const ParameterFlags& excluded,
                         const TPMatrix& S, TextFile& log, const TPMatrix& covariance) {
  TPFlags removed;
  int kept = 0;
  for (int k = 1; k <= p; ++k) {
    removed[k] = testFlags[k] || excluded[k];
    kept += removed[k] ? 0 : 1;
  }
  TPMatrix reduced;
  MatCompress(p, removed, reduced, covariance);
  log.WriteLn();
  log.WriteLn("Instability analysis");
  log.WriteLn("--------------------");
  WriteConditionNumber(log, "Covariance matrix of parameter estimates", kept, reduced);
  TPMatrix statistics = S;
  WriteConditionNumber(log, "Covariance matrix of X", p, statistics);
  log.WriteLn("Date and time: " + platform::DateTimeText());
}

void WriteScoreTests(const ScoreTestResults& results, TextFile& file, bool maxlike, const TPVector& estimates,
                     int homogeneityCode, int testedParameter, const std::array<std::string, pmax + 1>& labels,
                     const ParameterFlags& testFlags, int p) {
  const int v = results.v;
  if (v == 0) return;
  file.WriteLn();
  file.WriteLn("@2");
  if (maxlike) {
    file.WriteLn("Score test <c>");
    file.WriteLn("--------------");
  } else {
    file.WriteLn("Generalised score test <c>");
    file.WriteLn("--------------------------");
  }
  file.WriteLn();
  file.WriteLn("Testing the goodness-of-fit of the model restricted by");
  file.WriteLn();
  // Codes above 10 stand for a homogeneity test with one fixed description; otherwise each tested
  // parameter is listed with the value it is held at.
  if (homogeneityCode > 10) {
    std::string line = " (1)   ";
    if (homogeneityCode == 11) {
      line += "v: out-degree (specified actor(s))   ";
    } else if (homogeneityCode == 12) {
      line += "v: reciprocity (specified actor(s))    ";
    } else {
      line += labels[testedParameter] + ": constant across periods";
    }
    file.WriteLn(line);
  } else {
    int m = 0;
    for (int k = 1; k <= p; ++k) {
      if (!testFlags[k]) continue;
      ++m;
      file.WriteLn(" (" + IntText(m) + ")   " + PadText(labels[k], 50) + " =" + FixedText(estimates[k], 8, 4));
    }
  }
  const std::string rule = std::string(45, '_') + std::string(IntText(v - 1).size() + 2, '_');
  file.WriteLn(rule);
  file.WriteLn(std::string(28, ' '));
  const auto cLine = [&](int k, int df) {
    if (!results.possible[k]) return std::string(kNotPossible);
    return "   c = " + FixedText(results.c[k], 8, 4) + "   d.f. = " + IntText(df) + "   p-value " +
           PValueText(df, results.c[k]);
  };
  if (v > 1) {
    file.WriteLn("Joint test:");
    file.WriteLn("-----------");
    file.WriteLn(cLine(0, v));
    file.WriteLn();
    for (int k = 1; k <= v; ++k) {
      file.WriteLn("(" + IntText(k) + ") tested separately:");
      file.WriteLn("----------------------");
      file.WriteLn(" - two-sided:");
      file.WriteLn(cLine(k, 1));
      if (results.possible[k]) file.WriteLn(" - one-sided (normal variate): " + FixedText(results.oneSided[k], 8, 4));
      // An empty line between the blocks; the last is closed by the rule.
      if (k < v) file.WriteLn();
    }
  } else {
    file.WriteLn(cLine(0, 1));
    // The statistic is read from index 0 but its one-sided form from index 1, the only place
    // ScoreTests stores it.
    if (results.possible[0]) file.WriteLn("   one-sided (normal variate): " + FixedText(results.oneSided[1], 8, 4));
  }
  file.WriteLn("   ");
  file.WriteLn(rule);
  file.WriteLn();
  file.WriteLn("One-step estimates:");
  file.WriteLn();
  if (!results.oneStepPossible) file.WriteLn("(No one-step change: the matrix of the step is singular.)");
  for (int k = 1; k <= p; ++k) {
    // Parameters that took no step, and all of them when the matrix was singular, appear with
    // their current value.
    file.WriteLn(PadText(labels[k], 50) + FixedText(estimates[k] + results.oneStep[k], 8, 4));
  }
  file.WriteLn();
}

}  // namespace malvexa
