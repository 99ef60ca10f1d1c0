// The stochastic approximation (a multivariate Robbins-Monro procedure) that
// looks for the parameter vector at which the expected statistics equal
// their targets: phase 1 estimates the derivative matrix and makes one
// damped quasi-Newton step, phase 2 runs subphases of iterations with a
// decreasing gain and averages theta over each, phase 3 simulates at the
// final theta for the covariance matrices, the standard errors and the
// convergence check. It writes its progress into the algorithm log and the
// window, and acts on the user's requests between iterations.
#pragma once

#include <string>
#include <vector>

#include "lib/project/matrix_types.h"
#include "lib/project/parameter_tables.h"
#include "programs/estimation/estimation_run.h"

namespace malvexa {

// Status codes of a call.
enum PolRupStatus : int {
  kRegularEnd = 0,
  kNonStandardEnd = 1,    // user stop in phases 1-2, input or evaluation error
  kInfeasible = 2,        // a feasibility pass without conditioning is wanted
  kFeasibilityEnd = 3,    // switch back to conditional estimation
  kPoorConvergence = 4,   // a regular end
};

// phase: where a user stop happened (the text of status 1 names it).
std::string StatusText(int status, int phase = 0);

// The display interval of phase 2 from the seconds that the first ten
// iterations took: about one window update every 0.3 seconds, as one of
// 1, 2, 10, 20, 50 or 100 iterations.
int DisplayInterval(double seconds);
// The phase-3 display interval from the phase-2 one: with differences of
// simulations every iteration costs pp + 1 evaluations.
int Phase3DisplayInterval(int K, int pp, bool finiteDifferences);

// The Monte Carlo standard deviation of the mean of `batches` consecutive
// batches of `length` values each, from the batches' sums (0 for fewer
// than 2), counting the correlation of neighbouring batches.
double BatchMeanNoise(const double* sums, int batches, int length);
// A value typed into the parameter dialog: a finite number of at most 1e6 in
// size, with blanks around it allowed. false leaves value unchanged.
bool ReadParameterCell(const std::string& text, double& value);

struct PolRupArguments {
  int pp = 0;
  bool oneObservation = false;
  TPVector* theta = nullptr;  // start values in, estimates out
  double gain = 0.2;
  int subphases = 4;
  int phase3Iterations = 500;     // asked; raised to 10 when smaller
  int* phase3Count = nullptr;      // out: phase-3 iterations done
  int* totalIterations = nullptr;  // set to 0 at the start
  std::vector<double>* mdVariances = nullptr;  // [1..High]
  std::vector<double>* md = nullptr;           // [1..High]; out: phase-3 means
  TPMatrix* statisticsCovariance = nullptr;
  TPMatrix* derivatives = nullptr;
  TPMatrix* covariance = nullptr;
  std::string* message = nullptr;
  int* status = nullptr;  // in: 2 marks the feasibility pass
  int rn2 = 0;
  int rn2Start = 0;
  int rn1 = 0;
  int rn1Start = 0;
  ParameterFlags* fixed = nullptr;
  const TPVector* scales = nullptr;
  const TPVector* targets = nullptr;
  TPVector* tRatios = nullptr;
};

// The variables that receive PolRup's results, for a caller that keeps no
// estimation run of its own; Bind points an argument set at them.
struct PolRupResults {
  int phase3Count = 0;
  int totalIterations = 0;
  std::vector<double> md;
  std::vector<double> mdVariances;
  TPMatrix statisticsCovariance;
  TPMatrix derivatives;
  TPMatrix covariance;
  std::string message;
  int status = 0;
  TPVector tRatios;

  void Bind(PolRupArguments& args) {
    args.phase3Count = &phase3Count;
    args.totalIterations = &totalIterations;
    args.md = &md;
    args.mdVariances = &mdVariances;
    args.statisticsCovariance = &statisticsCovariance;
    args.derivatives = &derivatives;
    args.covariance = &covariance;
    args.message = &message;
    args.status = &status;
    args.tRatios = &tRatios;
  }
};

void PolRup(EstimationRun& run, const PolRupArguments& args);

}  // namespace malvexa
