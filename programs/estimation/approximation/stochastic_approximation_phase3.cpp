// Phase 3: simulations at the final theta for the covariance matrix of the
// statistics, the derivative matrix, the covariance matrix of the estimates
// and the convergence check.
#include <algorithm>
#include <cmath>

#include "lib/model/derivatives.h"
#include "lib/model/model_core_globals.h"
#include "lib/model/statistics_list.h"
#include "lib/project/numerics.h"
#include "lib/project/report_files.h"
#include "platform/format.h"
#include "programs/estimation/estimation_globals.h"
#include "programs/estimation/bayes/mcmc_diagnostics.h"
#include "programs/estimation/bayes/priors.h"
#include "programs/estimation/random_variates.h"
#include "programs/estimation/approximation/score_tests.h"
#include "programs/estimation/approximation/stochastic_approximation_state.h"

namespace malvexa {

using platform::FixedText;
using platform::IntText;

int Phase3DisplayInterval(int K, int pp, bool finiteDifferences) {
  if (finiteDifferences && pp > 0) K /= pp;
  if (K <= 0) K = 1;
  if (K > 50) K = 50;
  if (K >= 3 && K <= 9) return 10;
  if (K >= 11 && K <= 19) return 20;
  if (K >= 21 && K <= 49) return 50;
  return K;
}

// The standard deviation of the mean of consecutive batches from their
// sums. The chains' scores depend on each other beyond a batch of 25
// iterations: on Coleman with transitive triplets, 32 runs of 500
// iterations at the same estimates gave t-ratios whose spread the batches
// alone put 15 % too low (0.083-0.107 against 0.110-0.124). Neighbouring
// batches then go together, and their lag-1 correlation r widens the spread
// of the mean by (1 + r) / (1 - r) (as for a first-order autoregression: on
// those runs 0.094-0.123 on average); a negative r, noise of few batches, is
// not allowed to narrow it, and r is taken at most 0.5.
double BatchMeanNoise(const double* sums, int batches, int length) {
  if (batches < 2 || length < 1) return 0;
  double total = 0;
  for (int b = 0; b < batches; ++b) total += sums[b];
  const double grand = total / (static_cast<double>(batches) * length);
  double squares = 0;
  double lagged = 0;
  double previous = 0;
  for (int b = 0; b < batches; ++b) {
    const double d = sums[b] / length - grand;
    squares += d * d;
    if (b >= 1) lagged += d * previous;
    previous = d;
  }
  const double r = squares > 0 ? std::clamp(lagged / squares, 0.0, 0.5) : 0.0;
  return std::sqrt(squares / (batches * (batches - 1.0)) * (1 + r) / (1 - r));
}

namespace polrup {

namespace {

// |t| of a phase-3 deviation beyond which the estimates are taken as run
// away rather than poorly converged: the observation lies outside nearly all
// the simulated networks.
constexpr double kDivergedT = 4.0;

// The change of the covariance matrix of the random effects during phase 3,
// in standard errors, beyond which it is reported as not converged (as a
// t-ratio of 0.5 makes the convergence of the other parameters doubtful).
constexpr double kCovarianceDriftLimit = 0.5;

// The joint information's Monte Carlo error comes from this many batches of
// phase-3 draws; an information of the covariance matrix within this many
// of its Monte Carlo errors of 0 is not told apart from a flat likelihood.
constexpr int kInformationBatches = 10;
constexpr double kInformationNoise = 2.0;

// C = A S A', computed for j <= i and mirrored.
void SandwichCovariance(int pp, const TPMatrix& A, const TPMatrix& S, TPMatrix& C) {
  for (int i = 1; i <= pp; ++i) {
    for (int j = 1; j <= i; ++j) {
      double sum = 0;
      for (int k = 1; k <= pp; ++k)
        for (int l = 1; l <= pp; ++l) sum += A[i][k] * S[k][l] * A[j][l];
      C[i][j] = sum;
      C[j][i] = sum;
    }
  }
}

}  // namespace

void Algorithm::SizeBatchStorage(int batches) {
  SamplerRun& sampler = run.sampler;
  const int n = sampler.actors;
  const int k = Estimation.RandomEffectCount;
  BatchMeansStorage& storage = sampler.batchMeans;
  storage = BatchMeansStorage{};
  const R_Ar series(static_cast<std::size_t>(batches + 1), 0.0);
  if (Bayesian()) {
    storage.theta.assign(static_cast<std::size_t>(pp + 1), series);
    storage.thetaProducts.assign(static_cast<std::size_t>(pp + 1), rrarray(static_cast<std::size_t>(pp + 1), series));
  }
  if (RandomEffects()) {
    const rrarray actors(static_cast<std::size_t>(k + 1), series);
    storage.effects.assign(static_cast<std::size_t>(n + 1), actors);
    storage.positive.assign(static_cast<std::size_t>(n + 1), actors);
    if (Bayesian()) storage.covariance.assign(static_cast<std::size_t>(k + 1), actors);
  }
  sampler.storedBatches = 0;
}

void Algorithm::BatchMeansReports() {
  SamplerRun& sampler = run.sampler;
  TextFile& log = run.LogFile;
  const int n = sampler.actors;
  const int k = Estimation.RandomEffectCount;
  // Only the batches that phase 3 of this pass stored.
  const int N = phase == 3 ? std::min(i / 10, sampler.storedBatches) : 0;
  sampler.batches = N;
  const double root = N >= 1 ? std::sqrt(static_cast<double>(N)) : 1.0;
  const BatchMeansStorage& storage = sampler.batchMeans;
  WriteBatchMeansHeader(Bayesian(), log, RandomEffects());
  if (RandomEffects()) {
    BatchMeansActors(sampler.effectEstimates, n, k, "batchmeans_RE", log, sampler.effectErrors, storage.effects, N);
    BatchMeansActors(sampler.positiveProbabilities, n, k, "batchmeans_posRE", log, sampler.positiveErrors,
                     storage.positive, N);
    for (int a = 1; a <= n; ++a) {
      for (int j = 1; j <= k; ++j) {
        sampler.effectErrors[a][j] /= root;
        sampler.positiveErrors[a][j] /= root;
      }
    }
    if (Bayesian()) {
      TPMatrix spread;
      BatchMeansMatrix(k, sampler.randomEffectsCovariance, N, "batchmeans_CovRE", log, spread, storage.covariance);
      for (int a = 1; a <= k; ++a)
        for (int b = 1; b <= k; ++b) sampler.randomEffectsAccompanying[a][b] = spread[a][b] / root;
      const BayesSamplerState& B = BayesSampler;
      const int draws = B.FinalSamples.CovarianceSamples.empty() ? 0 : kFinalSamplingCycles;
      SummariseCovarianceDraws(k, draws, B.FinalSamples.CovarianceSamples, sampler.randomEffectsUncertainty);
    } else if (Maxlike()) {
      // The estimate of the stochastic approximation; its standard errors
      // came with those of theta at the end of phase 3.
      sampler.randomEffectsCovariance = BayesSampler.Sigma;
    }
  }
  if (!Bayesian()) return;
  TPVector mean;
  TPMatrix batchCovariance;
  BatchMeansVector(pp, mean, N, "batchmeans_MI_theta", log, storage.theta, batchCovariance);
  TPMatrix spread;
  BatchMeansMatrix(pp, sampler.posteriorSecondMoment, N, "batchmeans_MII_theta", log, spread, storage.thetaProducts);
  WriteTracePlots(true, i, n * k, spec.ProjectName);
  // The final sampling run belongs to the last phase-3 iteration: a phase 3
  // that ended before it has no draws of its own to summarise.
  const bool finalRun = phase == 3 && N3 > 0 && i >= N3 && !BayesSampler.FinalSamples.ParameterSamples.empty();
  SummariseParameterDraws(pp, finalRun ? kFinalSamplingCycles : 0, BayesSampler.FinalSamples.ParameterSamples,
                          sampler.posteriorDraws);
  if (N < 1) return;
  // The estimates are the posterior means; their standard errors the Monte
  // Carlo errors of those means. A fixed parameter was never moved: it keeps
  // its value exactly, not the rounding of the sums.
  for (int a = 1; a <= pp; ++a) {
    if (fixed[a]) mean[a] = theta[a];
  }
  theta = mean;
  sampler.posteriorMean = mean;
  for (int a = 1; a <= pp; ++a) {
    for (int b = 1; b <= pp; ++b) {
      sampler.posteriorMeanCovariance[a][b] = batchCovariance[a][b] / N;
      sampler.posteriorSecondMomentError[a][b] = spread[a][b] / root;
    }
  }
  if (status != kRegularEnd && status != kPoorConvergence) return;
  TPMatrix& cov = *args.covariance;
  cov = sampler.posteriorMeanCovariance;
  flagged.fill(false);
  // The posterior moments replace the matrix that phase 3 judged.
  run.varianceUnknown.fill(false);
  ExcludedEntries(cov, 9801);
}

// Batches of 10 iterations; the sums restart so that the batches (and the
// draws of the joint information) cover this phase 3 only.
void Algorithm::StartPhase3Draws() {
  if (!Bayesian() && !RandomEffects()) return;
  SamplerRun& sampler = run.sampler;
  const int n = sampler.actors;
  const int k = Estimation.RandomEffectCount;
  const int batches = static_cast<int>(std::nearbyint(N3 / 10.0));
  sampler.batchSums.theta = TPVector{};
  sampler.batchSums.thetaProducts = TPMatrix{};
  sampler.batchSums.covariance = TPMatrix{};
  sampler.batchSums.effects.assign(static_cast<std::size_t>(n + 1), R_Ar(static_cast<std::size_t>(k + 1), 0.0));
  sampler.batchSums.positive.assign(static_cast<std::size_t>(n + 1), R_Ar(static_cast<std::size_t>(k + 1), 0.0));
  SizeBatchStorage(batches);
  sampler.jointScores.clear();
  sampler.jointSums.clear();
  sampler.jointOuterProducts.clear();
  sampler.jointDraws = 0;
  sampler.jointCycleCounts.clear();
  sampler.jointCycleMoments.clear();
  sampler.jointCycleProducts.clear();
  if (Maxlike() && RandomEffects()) {
    const auto width = static_cast<std::size_t>(k + k * (k + 1) / 2);
    sampler.jointScores.reserve(static_cast<std::size_t>(N3) * pp);
    sampler.jointSums.reserve(static_cast<std::size_t>(N3) * k);
    sampler.jointOuterProducts.reserve(static_cast<std::size_t>(N3) * k * (k + 1) / 2);
    sampler.jointCycleCounts.reserve(static_cast<std::size_t>(N3));
    sampler.jointCycleMoments.reserve(static_cast<std::size_t>(N3) * width);
    sampler.jointCycleProducts.reserve(static_cast<std::size_t>(N3) * width * width);
    sampler.phase3StartCovariance = BayesSampler.Sigma;
  }
}

Flow Algorithm::Phase3() {
  // The explained variation describes the simulations at the final
  // estimates: a phase 3 restarted by the user must not keep the entropies
  // of the one it abandoned.
  spec.ProfileSums.fill(0.0);
  spec.ProfileCounts.fill(0);
  Estimation.PhaseCode = 31;
  finalStepTaken = false;
  stepNoise = TPVector{};
  run.varianceUnknown.fill(false);
  run.statisticConstant.fill(false);
  InitialisePhaseDerivatives(spec, run.LogFile, 3, N3, pp, false);
  Estimation.RandomEffectsSteps = 100 * phase2Iterations;
  if (HomogeneityTest() && pp >= 1) {
    const int tested = Estimation.TestedParameter;
    SetTestStatisticActive(true);
    WriteHomogeneityHeading(run.OutFile);
    if (tested >= 1 && tested <= pmax) {
      run.OutFile.WriteLn(spec.ParameterNames[tested]);
    } else if (ProjectGlobals.TestCode == 11 || ProjectGlobals.TestCode == 12) {
      // The tested effect is not in the model: its parameter is 0.
      std::string label = spec.ObjectiveEffectLabels[ProjectGlobals.TestCode - 10];
      while (!label.empty() && label.back() == ' ') label.pop_back();
      run.OutFile.WriteLn("v: " + label + " (not in the model: 0)");
    } else {
      run.OutFile.WriteLn();
    }
    if (ProjectGlobals.TestCode < 20) {
      run.OutFile.WriteLn("with respect to the identified actor(s):");
      std::string actors;
      for (int actor = 1; actor <= nmax; ++actor)
        if (ProjectGlobals.TestedActors[actor]) actors += " " + IntText(actor);
      run.OutFile.WriteLn(actors);
      target[pp] = SpecifiedActorStatistic(spec, ProjectGlobals.TestCode);
    } else {
      run.OutFile.WriteLn("with respect to period " + IntText(ProjectGlobals.TestPeriod) + ".");
      TPVector observed;
      ObservedPeriodStatistics(spec, observed);
      if (tested >= 1 && tested <= pmax) target[pp] = observed[tested];
    }
    // The score-function derivatives centre the statistics on these targets.
    spec.Targets[pp] = target[pp];
    if (tested >= 1 && tested <= pmax) theta[pp] = theta[tested];
    fixed[pp] = true;
    someFixed = true;
    SetTestedParameterValue(kNoTestedValue);
  }
  StartPhase3Draws();
  phase = 3;
  subphase = 1;
  if (FiniteDifferences()) ChoosePhase3Steps();
  if (!oneObservation) K = Phase3DisplayInterval(K, pp, FiniteDifferences());
  ShowPhaseStart();
  if (oneObservation) spec.RestartChain = false;
  // Maximum likelihood takes its quasi-Newton step after these iterations
  // and then runs phase 3 again at the estimates.
  checkAfterStep = MaxlikeStepPlanned();
  Flow flow = Phase3Iterations();
  if (flow != Flow::kContinue) return flow;
  if (checkAfterStep) {
    Phase3Moments();
    FinalNewtonStep();
    checkAfterStep = false;
    if (finalStepTaken) {
      // The convergence check, the scores' covariance and the information
      // then belong to the reported estimates.
      Log().WriteLn("Phase 3 runs again, at the estimates after this step.");
      spec.ProfileSums.fill(0.0);
      spec.ProfileCounts.fill(0);
      Estimation.PhaseCode = 31;
      StartPhase3Draws();
      subphase = 2;
      ShowPhaseStart();
      flow = Phase3Iterations();
      if (flow != Flow::kContinue) return flow;
    }
  }
  return AfterPhase3();
}

// Maximum likelihood, after a phase 2 that estimated something: phase 2
// ends off the root of the score by a few tenths of a standard error (its
// gain comes from the complete-data information of phase 1, larger than the
// observed one), and the scores' t-ratios are many times as sensitive as
// that distance. With random coefficients the step moves theta with their
// covariance matrix estimated too (theta's information from the joint
// one), and the matrix, which phase 3 averages anew, follows it to its root
// at the new theta.
bool Algorithm::MaxlikeStepPlanned() const {
  return Maxlike() && !Bayesian() && !oneObservation && !allFixed && subphases > 0 && !finalStepTaken;
}

Flow Algorithm::Phase3Iterations() {
  int& total = *args.totalIterations;
  std::fill(mdSum.begin(), mdSum.end(), 0.0);
  std::fill(mdSumSq.begin(), mdSumSq.end(), 0.0);
  derivSum = TPMatrix{};
  for (auto& row : crossSum) row.fill(0.0L);
  meanDev = TPVector{};
  lagSum = TPVector{};
  diffCount.fill(0);
  for (auto& row : batchSums) row.fill(0.0);
  batchLength = std::max(N3 / kBatches, 1);

  i = 0;
  do {
    ++i;
    ++total;
    Estimation.CurrentIteration = i;
    spec.RunNumber = i;
    const bool shown = i <= 10 || i % K == 0;
    if (shown) ShowIterationNumber();
    if (i % K == 0) run.window.AdvanceProgress(oneObservation || spec.ScoreMethod ? K : pp * K);
    thetaWork = theta;
    iterationSeed = seed;
    ok = true;
    if (UsesPair()) {
      EvaluatePair();
    } else {
      if (i == N3 && !checkAfterStep) Estimation.PhaseCode = 33;
      EvaluateStatistics(Maxlike(), dev, mdWork, true);
      if (Maxlike() && RandomEffects() && !evalError) {
        UpdateCoefficientCovarianceEstimate(spec, i);
        // The batch means of the coefficients give their empirical Bayes
        // estimates.
        SamplerRun& sampler = run.sampler;
        StoreBatchMeans(false, true, i, pp, sampler.actors, Estimation.RandomEffectCount, sampler.batchSums,
                        sampler.batchMeans, std::max(BayesSampler.StoredCycles, 1));
        if (i % 10 == 0) sampler.storedBatches = i / 10;
      }
      Estimation.PhaseCode = 32;
      if (Bayesian()) {
        theta = thetaWork;
        SamplerRun& sampler = run.sampler;
        StoreBatchMeans(true, RandomEffects(), i, pp, sampler.actors, Estimation.RandomEffectCount, sampler.batchSums,
                        sampler.batchMeans, sampler.cyclesPerIteration);
        if (i % 10 == 0) sampler.storedBatches = i / 10;
      }
    }
    if (evalError) {
      ReportEvaluationError();
      return Flow::kReturn;
    }
    if (FiniteDifferences()) {
      if (DifferenceDerivativesPhase3() == Flow::kReturn) return Flow::kReturn;
    }
    if (UsesPair()) {
      for (int k = 1; k <= pp; ++k) {
        A[k] -= target[k];
        B[k] -= target[k];
        dev[k] = w * A[k] + (1 - w) * B[k];
      }
    } else {
      for (int k = 1; k <= pp; ++k) dev[k] -= target[k];
    }
    if (Maxlike() && RandomEffects()) RecordJointDraw();
    if (shown) ShowIterationValues();
    if (!oneObservation) {
      for (int m = 1; m <= High; ++m) {
        const double rate = mdWork[static_cast<std::size_t>(m)];
        mdSum[static_cast<std::size_t>(m)] += rate;
        mdSumSq[static_cast<std::size_t>(m)] += rate * rate;
      }
    }
    for (int k = 1; k <= pp; ++k) meanDev[k] += dev[k];
    if (UsesPair()) {
      for (int k = 1; k <= pp; ++k)
        for (int l = 1; l <= pp; ++l)
          crossSum[k][l] += static_cast<long double>(w) * A[k] * A[l] + static_cast<long double>(1 - w) * B[k] * B[l];
    } else {
      for (int k = 1; k <= pp; ++k)
        for (int l = 1; l <= pp; ++l) crossSum[k][l] += static_cast<long double>(dev[k]) * dev[l];
    }
    if (FiniteDifferences() || Maxlike()) {
      for (int k = 1; k <= pp; ++k)
        for (int l = 1; l <= pp; ++l) derivSum[k][l] += derivIter[k][l];
    }
    if (i >= 2) {
      for (int k = 1; k <= pp; ++k) lagSum[k] += dev[k] * prev[k];
    }
    if ((i - 1) / batchLength < kBatches) {
      const auto b = static_cast<std::size_t>((i - 1) / batchLength);
      for (int k = 1; k <= pp; ++k) batchSums[static_cast<std::size_t>(k)][b] += dev[k];
    }
    prev = dev;
    if (i >= 10) {
      PollUserRequests();
      if (i == 10) run.window.SetHint(EstimationWindow::Hint::kStopKey, "Early termination of estimation");
      if (ModelCore.UserStop) {
        run.OutFile.WriteLn("The user asked for an early stop of the algorithm during phase 3.");
        if (i < 500) {
          if (userEnded) {
            run.OutFile.Write("This implies that ");
          } else {
            run.OutFile.WriteLn("This implies that the estimates are as usual,");
            run.OutFile.Write("but ");
          }
          run.OutFile.WriteLn("the diagnostic checks, covariance matrices, and t-values ");
          run.OutFile.WriteLn("are less reliable, because they are now based on only " + IntText(i) +
                              " phase-3 iterations.");
        }
        break;
      }
      if (Estimation.UserSetN) return Flow::kRestart;
      ClearUserRequests();
    }
  } while (i < N3);
  return Flow::kContinue;
}

// Half of a parameter's one-at-a-time standard error (its statistic's
// spread over its slope), within a twentieth and a half of the phase-1
// increment. The differences bend with the statistics: on the tie-based
// model at known values, 3000 iterations give the transitive-triplets
// standard error 0.123, 0.119, 0.100 and 0.073 at half-widths 0.025, 0.05,
// 0.1 and 0.2; the common random numbers keep the narrower differences
// steady (300 iterations at 0.05 give 0.114 on average). With one
// observation the derivative is the covariance of the statistics, and the
// differences keep their former width.
void Algorithm::ChoosePhase3Steps() {
  const double share = oneObservation ? 1.0 : 0.5;
  for (int k = 1; k <= pp; ++k) {
    step3[k] = share * eps[k];
    if (phase1Slope[k] > 0 && statSD[k] > 0) {
      step3[k] = std::clamp(share * statSD[k] / phase1Slope[k], 0.1 * share * eps[k], share * eps[k]);
    }
  }
  // The homogeneity test's parameter moves as the parameter it copies.
  const int tested = Estimation.TestedParameter;
  if (HomogeneityTest() && pp >= 1 && tested >= 1 && tested < pp) step3[pp] = step3[tested];
  Log().WriteLn("Half-widths of the central differences of phase 3:");
  for (int k = 1; k <= pp; ++k) {
    Log().Write(FixedText(step3[k], 10, 6) + " ");
    if (k % 8 == 0 || k == pp) Log().WriteLn();
  }
}

void Algorithm::RecordJointDraw() {
  SamplerRun& sampler = run.sampler;
  const int n = sampler.actors;
  const int k = Estimation.RandomEffectCount;
  const rrarray& b = ModelCore.ActorRandomCoefficients;
  if (static_cast<int>(b.size()) <= n) return;
  for (int a = 1; a <= pp; ++a) sampler.jointScores.push_back(dev[a]);
  for (int j = 1; j <= k; ++j) {
    double sum = 0;
    for (int a = 1; a <= n; ++a) sum += b[a][j];
    sampler.jointSums.push_back(sum);
  }
  for (int j = 1; j <= k; ++j) {
    for (int l = 1; l <= j; ++l) {
      double sum = 0;
      for (int a = 1; a <= n; ++a) sum += b[a][j] * b[a][l];
      sampler.jointOuterProducts.push_back(sum);
    }
  }
  const auto width = static_cast<std::size_t>(k + k * (k + 1) / 2);
  const BayesSamplerState& B = BayesSampler;
  const bool sized = B.CycleMoments.size() == width && B.CycleProducts.size() == width * width;
  sampler.jointCycleCounts.push_back(sized ? B.MomentCycles : 0);
  for (std::size_t r = 0; r < width; ++r) sampler.jointCycleMoments.push_back(sized ? B.CycleMoments[r] : 0.0);
  for (std::size_t r = 0; r < width * width; ++r) {
    sampler.jointCycleProducts.push_back(sized ? B.CycleProducts[r] : 0.0);
  }
  ++sampler.jointDraws;
}

void Algorithm::JointRandomEffectsInformation() {
  SamplerRun& sampler = run.sampler;
  CovarianceUncertainty& u = sampler.randomEffectsUncertainty;
  u = CovarianceUncertainty{};
  const int k = Estimation.RandomEffectCount;
  const TPMatrix& Sigma = BayesSampler.Sigma;
  std::vector<bool> free(static_cast<std::size_t>(pp + 1), false);
  std::vector<int> column(static_cast<std::size_t>(pp + 1), 0);
  int columns = 0;
  for (int a = 1; a <= pp; ++a) {
    free[static_cast<std::size_t>(a)] = !fixed[a];
    // The random coefficients are numbered in the order of their parameters.
    if (a <= pmax && Estimation.RandomFlags[a] && columns < k) column[static_cast<std::size_t>(a)] = ++columns;
  }
  TPMatrix complete;
  for (int a = 1; a <= pp; ++a)
    for (int c = 1; c <= pp; ++c) complete[a][c] = derivSum[a][c] / i;
  // Phase 3 goes on averaging Sigma, with gains that start at 1: the draws
  // of its first fifth come from matrices still far from the estimate and
  // would widen the spread of the scores, so they are left out.
  const int skipped = sampler.jointDraws / 5;
  const int draws = sampler.jointDraws - skipped;
  const auto width = static_cast<std::size_t>(k + k * (k + 1) / 2);
  const int m = k * (k + 1) / 2;
  // The joint information from the draws from..to-1, with the coefficients'
  // moments over every sampling cycle of the same iterations.
  const auto informationOver = [&](int from, int to, JointInformation& joint) {
    const auto part = [from, to](const std::vector<double>& all, int w) {
      return std::vector<double>(all.begin() + static_cast<std::ptrdiff_t>(from) * w,
                                 all.begin() + static_cast<std::ptrdiff_t>(to) * w);
    };
    CoefficientMoments moments;
    moments.sums.assign(width, 0.0);
    moments.products.assign(width * width, 0.0);
    for (int t = from; t < to; ++t) {
      const auto at = static_cast<std::size_t>(t);
      moments.cycles += sampler.jointCycleCounts[at];
      for (std::size_t r = 0; r < width; ++r) moments.sums[r] += sampler.jointCycleMoments[at * width + r];
      for (std::size_t r = 0; r < width * width; ++r) {
        moments.products[r] += sampler.jointCycleProducts[at * width * width + r];
      }
    }
    JointCoefficientInformation(sampler.actors, k, Sigma, pp, free, column, to - from, part(sampler.jointScores, pp),
                                part(sampler.jointSums, k), part(sampler.jointOuterProducts, m), complete, joint,
                                &moments);
  };
  JointInformation joint;
  informationOver(skipped, sampler.jointDraws, joint);
  // The information of Sigma is what the complete-data information keeps
  // after the spread of the coefficients' scores is taken off. Where the
  // likelihood is flat in Sigma both are large and nearly equal, and what is
  // left is Monte Carlo noise, whose sign and size change from run to run:
  // on a panel whose coefficients do not vary, the variance's standard error
  // came out 0.9 to 3 times the exact one, and a step with that information
  // left the estimates off the root. The information of each entry with the
  // rest estimated, 1 / (J^-1)_ee = x'Jx at x = column e of J^-1 over its
  // diagonal, is linear in J at that x: its spread over consecutive batches
  // of the draws gives its Monte Carlo error.
  bool flat = false;
  std::string flatness;
  if (joint.valid && draws >= 10 * kInformationBatches) {
    const int q = joint.size;
    const int f = q - m;
    const int length = draws / kInformationBatches;
    const auto at = [q](int r, int c) { return static_cast<std::size_t>(r) * q + c; };
    std::vector<std::vector<double>> batches;
    for (int b = 0; b < kInformationBatches; ++b) {
      JointInformation part;
      informationOver(skipped + b * length, skipped + (b + 1) * length, part);
      if (part.size == q) batches.push_back(std::move(part.information));
    }
    if (static_cast<int>(batches.size()) == kInformationBatches) {
      std::string line = "Information of the covariance matrix of the random effects, each entry with the rest "
                         "estimated (Monte Carlo standard error from " + IntText(kInformationBatches) + " batches):";
      for (int e = 0; e < m; ++e) {
        const double diagonal = joint.inverse[at(f + e, f + e)];
        double sum = 0;
        double squares = 0;
        for (const std::vector<double>& J : batches) {
          double value = 0;
          for (int r = 0; r < q; ++r) {
            for (int c = 0; c < q; ++c) {
              value += joint.inverse[at(r, f + e)] * J[at(r, c)] * joint.inverse[at(c, f + e)];
            }
          }
          value /= diagonal * diagonal;
          sum += value;
          squares += value * value;
        }
        const double batchMean = sum / kInformationBatches;
        const double error = std::sqrt(std::max(squares / kInformationBatches - batchMean * batchMean, 0.0) /
                                       (kInformationBatches - 1.0));
        const double information = 1 / diagonal;
        const std::string figures = FixedText(information, 0, 4) + " (" + FixedText(error, 0, 4) + ")";
        line += " " + figures;
        if (information < kInformationNoise * error && !flat) {
          flat = true;
          flatness = figures;
        }
      }
      Log().WriteLn(line);
    }
  }
  sampler.randomEffectsAccompanying = TPMatrix{};
  if (flat) {
    u.warning = "the joint information of the parameters and the covariance matrix of the random effects is not "
                "positive definite within its Monte Carlo error: the information of the covariance matrix, " +
                flatness + ", lies within " + IntText(static_cast<int>(kInformationNoise)) +
                " of its Monte Carlo standard errors of 0, as where the likelihood is flat in it. The covariance "
                "matrix has no standard errors and has not converged or is not identified, and the standard errors "
                "of the other parameters leave its uncertainty out.";
  } else if (!joint.valid) {
    u.warning = "the joint information of the parameters and the covariance matrix of the random effects is not "
                "positive definite: the covariance matrix has no standard errors and has not converged or is not "
                "identified, and the standard errors of the other parameters leave its uncertainty out.";
  } else {
    // For comparison in the log: theta's standard errors as if Sigma were
    // known.
    {
      TPMatrix held = D, heldInverse;
      for (int a = 1; a <= pp; ++a) {
        for (int c = 1; c <= pp; ++c) {
          if (fixed[a] || fixed[c]) held[a][c] = a == c ? 1.0 : 0.0;
        }
      }
      std::string problem;
      InvertMatrix(pp, held, heldInverse, problem);
      std::string line = "Standard errors with the covariance matrix of the random effects held at its estimate:";
      for (int a = 1; a <= pp; ++a) {
        line += " " + (fixed[a] || !problem.empty() ? std::string("---") : FixedText(SafeSqrt(heldInverse[a][a]), 0, 4));
      }
      Log().WriteLn(line);
    }
    // theta's standard errors include the uncertainty of Sigma.
    for (int a = 1; a <= pp; ++a)
      for (int c = 1; c <= pp; ++c)
        if (free[static_cast<std::size_t>(a)] && free[static_cast<std::size_t>(c)]) D[a][c] = joint.theta[a][c];
    sampler.randomEffectsAccompanying = joint.sigmaErrors;
    u.errorsKnown = true;
    double largest = 0;
    for (int j = 1; j <= k; ++j) {
      for (int l = 1; l <= j; ++l) {
        const double se = joint.sigmaErrors[j][l];
        const double change = Sigma[j][l] - sampler.phase3StartCovariance[j][l];
        const double t = se > 0 ? change / se : 0.0;
        u.drift[j][l] = u.drift[l][j] = t;
        largest = std::max(largest, std::fabs(t));
      }
    }
    // The other parameters were estimated with the matrix at its value when
    // phase 3 began; a matrix that moved far from it since had not settled.
    if (largest > kCovarianceDriftLimit) {
      u.warning = "the covariance matrix of the random effects has not converged: it changed by up to " +
                  FixedText(largest, 0, 2) + " standard errors during phase 3. Its estimate and the standard errors "
                  "are doubtful; estimate again, starting from these values.";
    }
  }
  // Before the final step the warnings wait for the phase 3 at the
  // estimates.
  if (!u.warning.empty() && !checkAfterStep) {
    Estimation.Notices.push_back("maximum likelihood: " + u.warning);
    Log().WriteLn("Random effects: " + u.warning);
  }
}

// Central differences with common random numbers: a statistic that curves
// in its parameter (transitive triplets) makes a one-sided difference
// overstate its slope, and the standard errors come out too small.
Flow Algorithm::DifferenceDerivativesPhase3() {
  const bool test = HomogeneityTest();
  for (int k = 1; k <= pp; ++k) {
    const double h = step3[k];
    for (const double sign : {1.0, -1.0}) {
      thetaWork[k] += sign * h;
      SetTestedParameterValue(kNoTestedValue);
      if (test && k == pp) SetTestedParameterValue(thetaWork[pp]);
      seed = iterationSeed;  // common random numbers
      EvaluateStatistics(false, sign > 0 ? devK : devMinus, mdWork3, false);
      if (test && k == pp) SetTestedParameterValue(kNoTestedValue);
      thetaWork[k] -= sign * h;
      if (evalError) {
        ReportEvaluationError();
        return Flow::kReturn;
      }
    }
    for (int j = 1; j <= pp; ++j) derivIter[j][k] = (devK[j] - devMinus[j]) / (2 * h);
    if (std::fabs(devK[k] - devMinus[k]) > 1e-6) ++diffCount[k];
  }
  return Flow::kContinue;
}

void Algorithm::FinalNewtonStep() {
  *args.derivatives = D;
  dfrac = D;
  SigmaC = Sigma;
  evalError = false;
  if (!allFixed) {
    for (int k = 1; k <= pp; ++k) {
      for (int l = 1; l <= pp; ++l) {
        if (fixed[k] || flagged[k] || fixed[l] || flagged[l]) {
          dfrac[k][l] = SigmaC[k][l] = k == l ? 1.0 : 0.0;
        }
      }
    }
  }
  InvertMatrix(pp, dfrac, Dinv, inversionMessage);
  if (!inversionMessage.empty()) {
    for (int k = 1; k <= pp; ++k) dfrac[k][k] += 0.1 * scales[k];
    InvertMatrix(pp, dfrac, Dinv, inversionMessage);
    Log().WriteLn("Intervention 3.4: ridge added after phase 3.");
  }
  NewtonStepAfterPhase(3, dfrac, "dfrac", inversionMessage, mean);
  Log().WriteLn("A full Quasi-Newton Raphson step after phase 3");
  Log().WriteLn("would add the following numbers to the parameters:");
  for (int k = 1; k <= pp; ++k) Log().WriteLn(IntText(k, 3) + ". " + FixedText(-step[k], 12, 6));
  Log().WriteLn();
  // Where statistics nearly move together, phase 2 ends short of the
  // solution along their common direction while each t-ratio stays small:
  // the estimates lean to the start values, and less spread than their
  // standard errors say. The mean deviation of phase 3 measures the rest
  // of the way; its own noise adds 1 / N3 to the variance.
  if (Bayesian() || oneObservation || allFixed || subphases == 0 || i < N3 || !inversionMessage.empty() ||
      ModelCore.UserStop) {
    return;
  }
  double share = 1;
  if (Maxlike()) {
    // Only before phase 3 runs again.
    if (!checkAfterStep) return;
    // Only an information matrix that is positive definite points the step
    // to the root (a noisy one may not).
    if (RandomEffects() && !run.sampler.randomEffectsUncertainty.errorsKnown) {
      Log().WriteLn("The joint information with the random effects is not positive definite: the estimates do not "
                    "take this step.");
      Log().WriteLn();
      return;
    }
    TPMatrix factor;
    double determinant = 0;
    if (CholeskyFactor(pp, dfrac, factor, determinant)) {
      Log().WriteLn("The information matrix is not positive definite: the estimates do not take this step.");
      Log().WriteLn();
      return;
    }
    // The chains' scores depend on each other over many iterations: the
    // mean of N3 of them misses the root by as much as the average of the
    // last subphase does (on Sampson's default model, a full step from 500
    // iterations left the estimates 0.11 standard errors from the root on
    // average, against 0.10 before it). The two errors are independent;
    // weighted by their numbers of iterations they combine into an
    // estimate whose error has the variance of both sets together.
    share = static_cast<double>(N3) / (N3 + std::max(lastPhase2Iterations, 1));
    Log().WriteLn("The estimates take " + FixedText(share, 0, 3) + " times this step (" + IntText(N3) +
                  " phase-3 iterations against " + IntText(lastPhase2Iterations) + " of the last subphase).");
  } else {
    Log().WriteLn("The estimates take this step.");
  }
  for (int k = 1; k <= pp; ++k)
    if (!fixed[k] && !flagged[k]) theta[k] -= share * step[k];
  if (Maxlike()) {
    // The combined estimate's error has share times the variance of the
    // phase-3 mean's, which in t-ratio units is the square of its noise.
    TPVector noise;
    if (BatchTRatioNoise(noise) >= 5) {
      for (int k = 1; k <= pp; ++k) stepNoise[k] = fixed[k] || flagged[k] ? 0.0 : std::sqrt(share) * noise[k];
    }
  }
  // A tested parameter's copy is held, and stays equal to the parameter.
  CopyTestedParameter();
  Log().WriteLn();
  finalStepTaken = true;
}

void Algorithm::ExcludedEntries(TPMatrix& cov, double diagonal) {
  for (int k = pp; k >= 1; --k) {
    flagged[k] = (fixed[k] || flagged[k] || cov[k][k] < 1e-9) && !allFixed;
    if (!flagged[k]) continue;
    // A free parameter gets the placeholder only when no variance was found.
    if (!fixed[k] && cov[k][k] < 1e-9) run.varianceUnknown[k] = true;
    for (int s = pp; s >= 1; --s) {
      const double entry = 33 * SafeSqrt(cov[s][s]);
      cov[k][s] = entry;
      cov[s][k] = entry;
    }
    cov[k][k] = diagonal;
  }
}

// The spread of the batch means over the complete batches, over the
// statistic's standard deviation: the standard deviation of its t-ratio
// that the Monte Carlo noise alone gives.
int Algorithm::BatchTRatioNoise(TPVector& noise) const {
  const int batches = std::min(i / batchLength, static_cast<int>(kBatches));
  for (int k = 1; k <= pp; ++k) {
    noise[k] = 0;
    if (batches < 5 || !(Sigma[k][k] > 0)) continue;
    noise[k] = BatchMeanNoise(batchSums[static_cast<std::size_t>(k)].data(), batches, batchLength) /
               std::sqrt(Sigma[k][k]);
  }
  return batches;
}

void Algorithm::TRatioNoise() {
  TPVector batchNoise;
  const int batches = BatchTRatioNoise(batchNoise);
  // The reported t-ratios also carry the estimates' own Monte Carlo error,
  // which the step left in them.
  for (int k = 1; k <= pp; ++k) {
    run.tRatioNoise[k] = batches < 5 ? 0.0 : std::hypot(batchNoise[k], stepNoise[k]);
  }
  if (batches < 5) return;
  Log().WriteLn("Monte Carlo standard deviations of the t-ratios (means of " + IntText(batches) + " batches of " +
                IntText(batchLength) + " iterations, with their lag-1 correlation):");
  for (int k = 1; k <= pp; ++k) {
    Log().Write(FixedText(batchNoise[k], 8, 3) + " ");
    if (k % 8 == 0 || k == pp) Log().WriteLn();
  }
  if (!finalStepTaken || !Maxlike()) return;
  Log().WriteLn("With the Monte Carlo error of the estimates after the step:");
  for (int k = 1; k <= pp; ++k) {
    Log().Write(FixedText(run.tRatioNoise[k], 8, 3) + " ");
    if (k % 8 == 0 || k == pp) Log().WriteLn();
  }
}

void Algorithm::Phase3Moments() {
  for (int k = 1; k <= pp; ++k) mean[k] = meanDev[k] / i;
  if (i >= 2) {
    for (int k = 1; k <= pp; ++k)
      for (int l = 1; l <= pp; ++l)
        Sigma[k][l] = static_cast<double>(i) / (i - 1) * (static_cast<double>(crossSum[k][l] / i) - mean[k] * mean[l]);
  }
  if (i >= 3) {
    for (int k = 1; k <= pp; ++k)
      ac[k] = Sigma[k][k] <= 1e-20 ? 999.0 : (lagSum[k] / (i - 1) - mean[k] * mean[k]) / Sigma[k][k];
  }
  flagged.fill(false);
  if (oneObservation) {
    D = Sigma;
  } else {
    if (Maxlike()) {
      // The observed information: the chains' mean complete-data
      // information less the variance of their scores (missing
      // information).
      for (int k = 1; k <= pp; ++k)
        for (int l = 1; l <= pp; ++l) D[k][l] = derivSum[k][l] / i - Sigma[k][l];
      if (RandomEffects()) JointRandomEffectsInformation();
    } else if (spec.ScoreMethod && !Bayesian()) {
      EstimateDerivatives(spec, pp, run.ChkFile, run.OutFile, D);
    } else {
      for (int k = 1; k <= pp; ++k)
        for (int l = 1; l <= pp; ++l) D[k][l] = derivSum[k][l] / i;
    }
    for (int k = 1; k <= pp; ++k) flagged[k] = allFixed && std::fabs(D[k][k]) < 1e-6;
  }
}

Flow Algorithm::AfterPhase3() {
  TextFile& out = run.OutFile;
  const int total = *args.totalIterations;
  Phase3Moments();
  FinalNewtonStep();

  if (Bayesian()) {
    WriteHeading(2, out, "End of MCMC algorithm.");
    out.WriteLn();
    out.WriteLn(IntText(i) + " x " + IntText(100) + " samples from posterior distribution generated.");
    out.WriteLn();
  } else {
    WriteHeading(2, out, "End of stochastic approximation algorithm, phase " + IntText(3) + ".");
    out.WriteLn("Total of " + IntText(total) + " iterations.");
    out.WriteLn("Parameter estimates based on " + IntText(total - i) + " iterations,");
    if (spec.Cconditional && spec.NumberOfWaves >= 2) {
      out.WriteLn(std::string("basic rate parameter") + (spec.NumberOfWaves >= 3 ? "s" : "") + " as well as ");
    }
    out.WriteLn("convergence diagnostics, covariance and derivative matrices based on " + IntText(i) + " iterations.");
    if (finalStepTaken && Maxlike()) {
      out.WriteLn("The estimates include a share of the quasi-Newton step from the mean scores of " + IntText(N3) +
                  " phase-3 iterations;");
      out.WriteLn("phase 3 then ran again at the estimates, and all that follows belongs to them.");
    } else if (finalStepTaken) {
      out.WriteLn("The estimates include a quasi-Newton step from the phase-3 deviations.");
      out.WriteLn("The t statistics below belong to the values before that step, at which phase 3 simulated.");
    }

    out.WriteLn();
    out.WriteLn("Information for convergence diagnosis.");
    out.WriteLn("Averages, standard deviations, and t statistics for deviations from targets:");
    bool largeT = false;
    double maxT = 0;
    TPVector& t = *args.tRatios;
    for (int k = 1; k <= pp; ++k) {
      const double floor = 1e-20 * scales[k] * scales[k];
      // No variation beyond the rounding of the sums: its t-ratio is the
      // deviation divided by that rounding and means nothing.
      const bool constant = Sigma[k][k] <= std::max(floor, 1e-12 * std::max(1.0, mean[k] * mean[k]));
      run.statisticConstant[k] = constant;
      if (Sigma[k][k] < floor) Sigma[k][k] = floor;
      t[k] = mean[k] / std::sqrt(Sigma[k][k]);
      if (Estimation.TestFlags[k]) continue;
      out.WriteLn(IntText(k, 3) + ". " + FixedText(mean[k], 10, 3) + " " + FixedText(std::sqrt(Sigma[k][k]), 8, 3) +
                  " " + (constant ? std::string("     ---  no variation in phase 3") : FixedText(t[k], 8, 3)));
      maxT = std::max(maxT, std::fabs(t[k]));
      if (std::fabs(t[k]) > 4 / std::sqrt(static_cast<double>(i)) && std::fabs(t[k]) > 0.3 && !fixed[k]) {
        largeT = true;
      }
    }
    if (maxT >= 0.5 && status == kRegularEnd) status = kPoorConvergence;
    out.WriteLn();
    out.WriteLn(std::string("Good convergence is indicated by the t-statistics ") +
                (someFixed ? "of non-fixed parameters " : "") + "being close to zero.");
    if (i < 100) {
      out.WriteLn("(Since the diagnostic checks now are based only on " + IntText(i) + " iterations,");
      out.WriteLn("they are not reliable.)");
    }
    if (largeT) {
      out.WriteLn("One or more of the t-statistics are rather large.");
      if (maxT > 0.5) out.WriteLn("Convergence of the algorithm is doubtful.");
      if (i <= 50) out.WriteLn("However, the standard deviations are based on few simulations.");
    }
  }
  if (spec.NumberOfWaves == 1 || Maxlike()) {
    out.WriteLn();
    out.WriteLn("Autocorrelations during phase 3 : ");
    for (int k = 1; k <= pp; ++k) out.WriteLn(IntText(k, 3) + ". " + FixedText(ac[k], 8, 4));
  }
  for (int k = 1; k <= pp; ++k) {
    if (!flagged[k]) continue;
    out.WriteLn("Warning. Extremely large standard error of parameter " + IntText(k) + ".");
    out.WriteLn(0.5 * std::sqrt(Sigma[k][k]) > mean[k] ? "Presumably this parameter must be fixed."
                                                       : "Maybe the algorithm diverged.");
    out.WriteLn("Standard errors of other parameters were calculated");
    out.WriteLn("as if this parameter was fixed.");
    for (int l = 1; l <= pp; ++l) D[k][l] = D[l][k] = 0;
    D[k][k] = 0.0001;
  }
  std::vector<double>& md = *args.md;
  std::vector<double>& mdVariances = *args.mdVariances;
  for (int m = 1; m <= High; ++m) {
    const auto u = static_cast<std::size_t>(m);
    // The mean and the mean square of the i phase-3 rates, both over i, so
    // that rates that do not vary have no variance.
    const double mdMean = mdSum[u] / i;
    md[u] = mdMean;
    if (u < mdVariances.size()) mdVariances[u] = (mdSumSq[u] / i - mdMean * mdMean) * (i + 2) / i;
  }
  TPMatrix& cov = *args.covariance;
  if (Maxlike()) {
    cov = Dinv;
  } else {
    SandwichCovariance(pp, Dinv, SigmaC, cov);
  }
  if (!Bayesian()) {
    TPMatrix inverse;
    InvertMatrix(pp, SigmaC, inverse, inversionMessage);
  }
  if (!inversionMessage.empty()) {
    out.WriteLn("Covariance matrix not positive definite: " + inversionMessage);
    if (run.fixedParameterReported) {
      out.WriteLn("(This may be unimportant, and related to the fact");
      out.WriteLn(" that some parameters are fixed.)");
    }
  }
  ExcludedEntries(cov, 999);
  TRatioNoise();
  *args.derivatives = D;
  *args.statisticsCovariance = Sigma;
  *args.phase3Count = i;
  ScoreTests(Bayesian(), pp, Estimation.TestFlags, ProjectGlobals.TestCode > 10, Maxlike(), Sigma, D, mean,
             run.scoreTests, &fixed);
  WriteScoreFile(spec.ProjectName, run.scoreTests);
  // Bayesian estimation has no statistics X, and its covariance matrix of
  // the estimates comes from the posterior draws after phase 3 (its latent
  // roots are logged with the posterior moments): nothing to analyse here.
  if (!Bayesian()) InstabilityAnalysis(pp, Estimation.TestFlags, flagged, Sigma, run.LogFile, cov);
  // Back from relative to absolute rates: on the logarithms the parameters
  // hold, the logarithm of the conditioning rate is added. A constant shift
  // leaves the covariances as they are (the conditioning rate taken as
  // known, as for the rate itself).
  const auto scale_back = [&](int groups, int start) {
    for (int X = 1; X <= groups; ++X) {
      for (int m = 1; m <= High; ++m) {
        const int r = start + (X - 1) * High + m - 1;
        theta[r] += SafeLn(md[static_cast<std::size_t>(m)]);
      }
    }
  };
  scale_back(args.rn1, args.rn1Start);
  scale_back(args.rn2, args.rn2Start);
  ExcludedEntries(cov, 9801);
  message = "Regular end of estimation algorithm.";
  if (status != kPoorConvergence) status = kRegularEnd;
  if (oneObservation && !Bayesian()) StopWhenDiverged();
  return Flow::kEnd;
}

// One observation: estimates whose simulated statistics lie far outside the
// observed ones have not converged but run away, typically into a region
// where the model is degenerate (its networks nearly full or empty, a
// statistic constant). They are no starting values for another run: the run
// ends non-standard with the reason, and the model definition is kept.
void Algorithm::StopWhenDiverged() {
  int worst = 0;
  for (int k = 1; k <= pp; ++k) {
    if (fixed[k] || Estimation.TestFlags[k]) continue;
    if (worst == 0 || std::fabs((*args.tRatios)[k]) > std::fabs((*args.tRatios)[worst])) worst = k;
  }
  if (worst == 0) return;
  const double t = std::fabs((*args.tRatios)[worst]);
  if (!(t > kDivergedT)) return;
  std::string label = spec.ParameterNames[worst];
  while (!label.empty() && label.back() == ' ') label.pop_back();
  const std::string parameter = "parameter " + IntText(worst) + (label.empty() ? "" : " (" + label + ")");
  const std::string how = run.statisticConstant[worst] ? "did not vary in phase 3 and stayed away from its target"
                                                  : "stayed " + FixedText(t, 0, 1) +
                                                        " standard deviations away from its target in phase 3";
  message = "The estimation diverged: the statistic of " + parameter + " " + how +
            "; the model may be degenerate for these data.";
  status = kNonStandardEnd;
  run.diverged = true;
  Log().WriteLn(message);
}

}  // namespace polrup
}  // namespace malvexa
