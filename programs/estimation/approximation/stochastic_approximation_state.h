// The working state of one call of PolRup, shared by its phases, its display
// and its handling of the user's requests. Everything is sized once per call;
// the iterations allocate nothing.
#pragma once

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "lib/project/matrix_types.h"
#include "lib/project/model_specification.h"
#include "lib/project/parameter_tables.h"
#include "programs/estimation/estimation_run.h"
#include "programs/estimation/approximation/stochastic_approximation.h"

namespace malvexa::polrup {

// What follows a step of the algorithm.
enum class Flow {
  kContinue,  // go on with the next step
  kRestart,   // back to the start of a pass, with the current theta
  kEnd,       // the closing lines, then return
  kReturn,    // return at once (evaluation error, refused input)
};

using LongMatrix = std::array<std::array<long double, pmax + 1>, pmax + 1>;

// How many times phase 1 goes on by N1 iterations while a derivative
// estimate is not positive.
constexpr int kPhase1Extensions = 3;
// A phase-1 diagonal derivative below this in absolute value is amended.
constexpr double kAmendedDiagonal = 1e-8;

struct Algorithm {
  Algorithm(EstimationRun& run_, const PolRupArguments& args_);

  EstimationRun& run;
  ModelSpecification& spec;
  const PolRupArguments& args;
  int pp = 0;
  bool oneObservation = false;
  TPVector& theta;
  ParameterFlags& fixed;
  int& status;
  std::string& message;
  TPVector target;  // the targets; the homogeneity test replaces its last one
  TPVector scales;

  int phase = 0;
  int subphase = 1;
  int subphases = 0;
  int i = 0;  // iteration of the current phase
  int N1 = 0;
  int N3 = 0;
  double a1 = 0;  // initial gain
  double a = 0;   // gain of the current subphase
  double truncationBound = 10.0;

  TPVector thetaWork, thetaSave, thetaSum;
  TPVector dev, devK, meanDev, prev, step, statSD, eps;
  // Phase 1's derivative of each free parameter's own statistic (0 when
  // phase 1 gave none), and the half-widths of the central differences of
  // phase 3 made from it; devMinus holds the lower evaluation.
  TPVector phase1Slope, step3, devMinus;
  // Phase 3 moved the estimates by its quasi-Newton step.
  bool finalStepTaken = false;
  // Maximum likelihood: the phase-3 iterations running are followed by the
  // step and by phase 3 again at the estimates.
  bool checkAfterStep = false;
  TPVector A, B;
  double w = 1;
  LongMatrix crossSum{};  // extended precision: long sums of products
  TPMatrix derivSum, derivIter, D, Dinv;
  std::array<int, pmax + 1> diffCount{};
  bool someFixed = false;
  bool allFixed = false;
  bool ok = true;
  bool evalError = false;
  std::string evalMessage;
  bool feasibilityPass = false;
  int32_t seed = 0;
  int32_t iterationSeed = 0;
  int passCounter = 0;
  int epsilonRestartCounter = 1;
  bool restartedForEpsilon = false;
  bool epsilonRestartDone = false;
  int K = 1;

  // Phase 2.
  int n2base = 0, n2min = 0, n2max = 0;
  TPVector sumSq, sumProd;
  double maxAC = 999.0;
  int truncCount = 0;
  bool truncationLineOpen = false;
  bool userEnded = false;
  int totalAtPhase2 = 0;
  int phase2Iterations = 0;  // of this pass
  int lastPhase2Iterations = 0;
  std::chrono::steady_clock::time_point t0;

  // Phase 3.
  TPVector lagSum, mean, ac;
  // Sums of dev over batches of consecutive phase-3 iterations.
  static constexpr int kBatches = 20;
  std::array<std::array<double, kBatches>, pmax + 1> batchSums{};
  int batchLength = 1;
  // Maximum likelihood after its step: the standard deviation, in t-ratio
  // units, of the Monte Carlo error that the step left in the estimates
  // (0 without a step).
  TPVector stepNoise;
  TPMatrix Sigma, dfrac, SigmaC;
  ParameterFlags flagged{};
  std::string inversionMessage;  // of the last inversion

  // Conditioning rates, indexed like md (1..High).
  int High = 0;
  std::vector<double> mdWork, mdWork3, mdSum, mdSumSq;

  // The run factor of the model definition; a burn-in multiplies it for the
  // first evaluation of a pass only.
  double runFactor = 1;

  // Reused for the parameter dialog.
  std::vector<std::pair<std::string, std::string>> dialogRows;

  TextFile& Log() { return run.ChkFile; }
  bool Maxlike() const { return spec.Maxlike; }
  bool Bayesian() const { return spec.Bayesian; }
  bool RandomEffects() const;
  bool HomogeneityTest() const;
  // Maximum likelihood takes its derivative from the chains' information
  // matrix: differences of scores of chains that moved on in between are
  // mostly noise.
  // The Bayesian sampler moves theta at every evaluation, so differences of
  // its evaluations are no derivatives.
  bool FiniteDifferences() const {
    return !spec.Maxlike && !spec.Bayesian && (spec.CrudeDerivatives || !spec.ScoreMethod);
  }
  bool UsesPair() const { return oneObservation && !spec.Cconditional; }

  void Run();
  Flow Entry();
  Flow Pass();
  Flow Phase1();
  // Bayesian estimation with random coefficients: the phase-1 iterations
  // run the sampler, which moves theta; no derivatives and no Newton step.
  Flow BayesianPhase1();
  // The start of phase-1 iteration i: its counters, the window's progress
  // by the given steps, thetaWork := theta, ok := true.
  void BeginPhase1Iteration(int progress);
  // The user's requests after a phase-1 iteration, the values shown every
  // K iterations and the end of the burn-in after the first.
  Flow EndPhase1Iteration();
  Flow EndOfPhase1();
  int NonPositiveDerivative() const;
  Flow CannotEstimate(int k, const std::string& reason);
  Flow Phase2();
  Flow Phase3();
  // The batch sums and stores of draws of the samplers, empty at the start
  // of a phase 3.
  void StartPhase3Draws();
  // The phase-3 iterations at theta (from their sums at 0): kContinue when
  // they are done or the user stopped them.
  Flow Phase3Iterations();
  bool MaxlikeStepPlanned() const;
  // mean, Sigma, the autocorrelations and D from the phase-3 sums.
  void Phase3Moments();
  // The Monte Carlo standard deviations of the t-ratios, from the batches.
  void TRatioNoise();
  // Those of the mean deviations of the iterations so far, over the
  // statistics' standard deviations, into noise; the number of complete
  // batches (fewer than 5 leave noise at 0).
  int BatchTRatioNoise(TPVector& noise) const;
  // The half-width of each parameter's phase-3 difference: about the
  // parameter's own standard error (its statistic's standard deviation over
  // the statistic's slope in phase 1), at most the phase-1 increment.
  void ChoosePhase3Steps();
  Flow AfterPhase3();
  void StopWhenDiverged();
  void End();
  void EndBurnIn();
  // The batch means of the samplers and the posterior moments from them.
  void BatchMeansReports();
  // Maximum likelihood with random coefficients: the phase-3 draw of the
  // scores and coefficients; at the end, the joint information of theta and
  // the coefficients' covariance matrix, which replaces theta's.
  void RecordJointDraw();
  void JointRandomEffectsInformation();
  // The batch means of `batches` batches, all 0.
  void SizeBatchStorage(int batches);

  // The statistic function of one iteration into dev (or A, B, w).
  void EvaluateStatistics(bool derivativeRequest, TPVector& statistics, std::vector<double>& mdCopy, bool phase3);
  void EvaluatePair();
  void SilenceTestStatistic();
  void ClearInactiveTestStatistic(TPVector& statistics) const;
  Flow DifferenceDerivatives();
  Flow DifferenceDerivativesPhase3();
  void IsolateFixedParameters();
  void SubtractStep();
  void WriteLogMatrix(const TPMatrix& M);
  // The Newton step for deviation through Dinv, the inverse of derivative,
  // or no step when the inversion failed even with a ridge; both matrices go
  // into the log under derivativeName.
  void NewtonStepAfterPhase(int phase, const TPMatrix& derivative, const std::string& derivativeName,
                            const std::string& inversion, const TPVector& deviation);
  void ReportInfeasible();
  void ReportEvaluationError();
  void EndFeasibilitySearch();
  void FinalNewtonStep();
  void ExcludedEntries(TPMatrix& cov, double diagonal);

  // Display and requests.
  void ShowPhaseStart();
  void ShowIterationValues();
  void ShowIterationNumber();
  void WriteCurrentValues();
  void CopyTestedParameter();
  void PollUserRequests();
  void AskNewParameterValues();
  void WriteAutocorrelationList();
  void CloseTruncationLine();
};

// Sets TestedParameterValue and hands it to the model core, which puts the
// value in place of the tested parameter (in the tested period, or in the
// gains of the identified actors).
void SetTestedParameterValue(double value);
// Sets TestStatisticActive and tells the model core to compute the test
// statistic.
void SetTestStatisticActive(bool active);

// A real written as RealText, with a blank in front for k <= 9.
std::string IndexedRealText(int k, double x);

}  // namespace malvexa::polrup
