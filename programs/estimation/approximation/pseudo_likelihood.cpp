/*
 * Fits a network model with one observation by minimising its pseudo-deviance.
 * PseudoLikelihoodEstimate first prepares the observed network in the specification, since every
 * evaluation reads it. One PseudoLikelihood object then moves its `work` vector by Newton steps,
 * with a descent step where a Newton step does not help, and `work` is copied back into theta at
 * the end. Failures of the model core travel through run.error. ResetInitialValues stands apart
 * and refills the starting values.
 */
#include "programs/estimation/approximation/pseudo_likelihood.h"

#include <cmath>
#include <string>

#include "lib/model/period_start.h"
#include "lib/model/start_matrix.h"
#include "lib/model/tie_changes.h"
#include "lib/project/network_data_description.h"
#include "lib/project/numerics.h"
#include "platform/format.h"

namespace malvexa {

namespace {

// Curvature given to a fixed parameter. Its inverse is 9999, so the matrix stays invertible and
// the parameter shows a very large variance.
constexpr double kFixedDiagonal = 1.0 / 9999.0;

// The state of one pseudo-likelihood minimisation; every evaluation uses
// `work`.
class PseudoLikelihood {
 public:
  PseudoLikelihood(EstimationRun& run, int p, TPMatrix& covariance) : run_(run), p_(p), covariance_(covariance) {}

  TPVector work;
  double dev = 0;
  int steps = 0;

  // The deviance at `work`; failed when the model core refused it.
  double Evaluate(bool& failed) {
    const double value = PseudoDeviance(run_.spec, work, run_.error, run_.OutFile, run_.LogFile);
    failed = run_.error;
    return value;
  }

  // The deviance at `work` with its exact gradient and second derivatives.
  double EvaluateWithDerivatives(TPVector& gradient, TPMatrix& second, bool& failed) {
    const double value =
        PseudoDevianceDerivatives(run_.spec, work, p_, gradient, second, run_.error, run_.OutFile, run_.LogFile);
    failed = run_.error;
    return value;
  }

  void LineSearchPoint(const TPVector& base, const TPVector& direction, double x) {
    for (int k = 1; k <= p_; ++k) work[k] = base[k] + x * direction[k];
  }

  bool Fixed(int k) const { return run_.fixed[k]; }

  void Log(const std::string& line) {
    if (run_.ChkFile.IsOpen()) run_.ChkFile.WriteLn(line);
  }

  static std::string DevianceText(double x) { return platform::FixedText(x, 20, 10); }

  void FillFailedInverse(bool& improved) {
    improved = false;
    for (int i = 1; i <= p_; ++i) {
      for (int j = 1; j <= p_; ++j) covariance_[i][j] = 9999;
    }
  }

  // Steps from work along minus the inverse second-derivative matrix times the gradient. Mode 1
  // halves the step until the deviance falls; mode 2 tries only the full step and goes back if
  // that raises the deviance. The inverse stays in covariance_, so the last call that inverts
  // decides the reported covariance. An early return leaves work unmoved.
  void NewtonStep(int mode, bool& improved) {
    ++steps;
    run_.error = false;
    improved = false;
    const TPVector base = work;
    bool failed = false;
    TPVector gradient;
    TPMatrix H;
    const double f0 = EvaluateWithDerivatives(gradient, H, failed);
    if (failed) return;
    for (int c = 1; c <= p_; ++c) {
      if (!Fixed(c)) continue;
      gradient[c] = 0;
      for (int k = 1; k <= p_; ++k) H[c][k] = H[k][c] = 0;
      H[c][c] = kFixedDiagonal;
    }
    for (int c = 1; c <= p_; ++c) {
      insensitive_[c] = H[c][c] <= 0;
      if (insensitive_[c]) Log("Pseudolikelihood insensitive for parameter " + std::to_string(c) + ".");
    }
    std::string message;
    InvertMatrix(p_, H, covariance_, message);
    if (!message.empty()) {
      Log("Error in matrix inversion: " + message);
      // One more try with 1 added to the whole diagonal, which can make a singular matrix
      // invertible.
      for (int c = 1; c <= p_; ++c) H[c][c] += 1;
      message.clear();
      InvertMatrix(p_, H, covariance_, message);
      if (!message.empty()) {
        Log("Error in matrix inversion: " + message);
        FillFailedInverse(improved);
        return;
      }
    }
    for (int c = 1; c <= p_; ++c) {
      // A free parameter with a non-positive variance means the matrix is not positive definite,
      // so the direction need not lead downhill.
      if (!Fixed(c) && covariance_[c][c] <= 0) return;
    }
    TPVector direction;
    for (int c = 1; c <= p_; ++c) {
      if (Fixed(c)) continue;
      double sum = 0;
      for (int k = 1; k <= p_; ++k) sum += covariance_[c][k] * gradient[k];
      direction[c] = -sum;
    }
    LineSearchPoint(base, direction, 1.0);
    dev = Evaluate(failed);
    if (mode == 1) {
      double factor = 1;
      // Up to 67 halvings, to a factor of about 7e-21. If none lowers the deviance, work stays at
      // the last point, practically base.
      while (dev >= f0 && factor > 1e-20) {
        factor /= 2;
        LineSearchPoint(base, direction, factor);
        dev = Evaluate(failed);
      }
      improved = dev < f0;
    } else if (dev > f0) {
      work = base;
      dev = f0;
      improved = false;
    } else {
      improved = true;
    }
    if (!run_.error) Log("End Quasi-Newton Raphson step, deviance = " + DevianceText(dev));
  }

  void DescentStep(bool& improved) {
    ++steps;
    improved = false;
    bool failed = false;
    TPVector d;
    TPMatrix unused;
    const double f0 = EvaluateWithDerivatives(d, unused, failed);
    if (failed) return;
    for (int c = 1; c <= p_; ++c) {
      if (Fixed(c)) d[c] = 0;
    }
    double length = 0;
    for (int k = 1; k <= p_; ++k) length += d[k] * d[k];
    length = SafeSqrt(length);
    if (length > 0) {
      for (int k = 1; k <= p_; ++k) d[k] /= length;
    }
    if (length < 1e-10) return;
    const TPVector base = work;
    LineSearchPoint(base, d, 0.0001);
    const double f1 = Evaluate(failed);
    LineSearchPoint(base, d, 0.0002);
    const double f2 = Evaluate(failed);
    const double e = f0 - 2 * f1 + f2;
    if (std::fabs(e) < 1e-20) return;
    // The values at 0, 0.0001 and 0.0002 give slope and curvature along d, and s is the distance
    // back to the minimum of that parabola. For 10 + 2x + 2x^2 the differences are 0.00020002 and
    // 4e-8, so s is 0.50005, close to the exact 0.5. Negative curvature can make s negative; then
    // 1 is tried.
    double s = (f1 - f0) * 0.0001 / e;
    if (s <= 0) s = 1;
    for (int trial = 1; trial <= 20; ++trial) {
      LineSearchPoint(base, d, -s);
      s /= 2;
      dev = Evaluate(failed);
      if (dev <= f0) break;
    }
    if (dev >= f0) {
      work = base;
      dev = f0;
      improved = false;
    } else {
      improved = true;
    }
    Log("Descent step, dev = " + DevianceText(dev));
  }

  // Call once, after the last Newton step, because it doubles in place. For a deviance of minus
  // twice a log-likelihood, half the second-derivative matrix is the information, hence twice the
  // inverse. A fixed parameter normally ends with 2 * 9999 = 19998.
  void FinishCovariance() {
    for (int i = 1; i <= p_; ++i) {
      for (int j = 1; j <= p_; ++j) {
        covariance_[i][j] = insensitive_[i] || insensitive_[j] ? -1.0 : 2 * covariance_[i][j];
      }
    }
  }

 private:
  EstimationRun& run_;
  int p_;
  TPMatrix& covariance_;
  std::array<bool, pmax + 1> insensitive_{};
};

}  // namespace

void PseudoLikelihoodEstimate(EstimationRun& run, int p, bool iterate, TPVector& theta, TPMatrix& covariance) {
  ModelSpecification& spec = run.spec;
  PseudoLikelihood pl(run, p, covariance);
  spec.RestartChain = !spec.Continuous;
  ReadStartMatrix(spec, run.OutFile, 1);
  spec.CurrentPeriod = 1;
  StartPeriod(spec, 1);
  // The degrees and neighbour tables of the observed network, which the
  // contributions of the degree and triad effects read; the period start of
  // one observation leaves them to the chain.
  InitialiseRunningStatistics(spec);
  pl.work = theta;
  bool failed = false;
  pl.dev = pl.Evaluate(failed);
  pl.Log("Initial pseudodeviance = " + platform::FixedText(pl.dev, 20, 10));
  if (failed) return;
  bool improved = false;
  if (iterate) {
    for (int k = 1; k <= 5; ++k) pl.NewtonStep(1, improved);
    double previous = 0;
    // Stops when a round changes the deviance by less than 1e-12 or when steps, which also counts
    // descent steps and the first five, passes 100.
    do {
      previous = pl.dev;
      pl.NewtonStep(1, improved);
      if (!improved) pl.DescentStep(improved);
      pl.dev = pl.Evaluate(failed);
    } while (std::fabs(pl.dev - previous) >= 1e-12 && pl.steps <= 100);
  }
  // Runs without `iterate` too: it then gives a single full step from theta, kept only if the
  // deviance does not rise, and the covariance.
  pl.NewtonStep(2, improved);
  pl.FinishCovariance();
  theta = pl.work;
}

void ResetInitialValues(EstimationRun& run) {
  ModelSpecification& spec = run.spec;
  run.OutFile.WriteLn("Reset of initial parameter values.");
  spec.RateValues.fill(0.0);
  spec.ObjectiveValues.fill(0.0);
  spec.EndowmentValues.fill(0.0);
  NetworkDataDescription(spec, spec.RateValues, spec.ObjectiveValues, true, run.OutFile);
}

}  // namespace malvexa
