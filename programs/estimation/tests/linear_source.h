// A statistic function whose root is known in closed form, for the tests of
// the stochastic approximation: statistics = A theta + b + L z, z standard
// normal drawn from a generator seeded with the iteration's seed (so that
// the differences of simulations at one seed give A exactly), and the
// harness that runs PolRup on it in a temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "lib/model/model_core_globals.h"
#include "lib/project/model_specification.h"
#include "lib/project/numerics.h"
#include "platform/test_support/temp_dir.h"
#include "platform/test_support/text_lines.h"
#include "programs/estimation/estimation_globals.h"
#include "programs/estimation/approximation/stochastic_approximation.h"

namespace malvexa::testing {

class LinearSource : public StatisticSource {
 public:
  int p = 0;
  TPMatrix A;
  TPVector b;
  TPMatrix L;  // noise factor: covariance L L'
  // Called before every evaluation: phase3 tells the main phase-3
  // evaluations from the differences.
  std::function<void(LinearSource&, const TPVector& theta, bool phase3)> hook;
  // Replaces the statistics after they are computed (deterministic runs).
  std::function<void(TPVector& statistics, bool phase3)> replace;
  bool feasible = true;
  bool fail = false;
  int evaluations = 0;
  std::vector<TPVector> phase3Thetas;
  std::vector<double> rates;  // md values handed back, 1..High

  int32_t NewSeed(EstimationRun&) override { return nextSeed_++ * 7919 + 13; }

  void Evaluate(EstimationRun&, int pp, const TPVector& theta, bool, int32_t& seed, TPVector& statistics,
                std::vector<double>& md, TPMatrix&, bool phase3, bool& ok, bool& error, std::string& message) override {
    ++evaluations;
    if (hook) hook(*this, theta, phase3);
    if (phase3) phase3Thetas.push_back(theta);
    std::mt19937 generator(static_cast<uint32_t>(seed));
    std::normal_distribution<double> normal(0.0, 1.0);
    TPVector z;
    for (int k = 1; k <= pp; ++k) z[k] = normal(generator);
    for (int k = 1; k <= pp; ++k) {
      double x = b[k];
      for (int l = 1; l <= pp; ++l) x += A[k][l] * theta[l] + L[k][l] * z[l];
      statistics[k] = x;
    }
    if (replace) replace(statistics, phase3);
    for (std::size_t m = 1; m < md.size() && m < rates.size(); ++m) md[m] = rates[m];
    seed = static_cast<int32_t>(generator() & 0x7fffffffu);
    ok = feasible;
    error = fail;
    if (fail) message = "boom";
  }

  void EvaluatePair(EstimationRun&, int, const TPVector&, int32_t&, TPVector&, TPVector&, double&, bool& error,
                    std::string& message) override {
    error = true;
    message = "no pair";
  }

  // theta* = A^-1 (target - b).
  TPVector Root(const TPVector& target) const {
    TPMatrix inverse;
    std::string message;
    InvertMatrix(p, A, inverse, message);
    TPVector difference;
    for (int k = 1; k <= p; ++k) difference[k] = target[k] - b[k];
    TPVector root;
    MatVec(p, inverse, difference, root);
    return root;
  }

  // A^-1 L L' A^-1': the covariance matrix of the estimates.
  TPMatrix EstimateCovariance() const {
    TPMatrix inverse;
    std::string message;
    InvertMatrix(p, A, inverse, message);
    TPMatrix G;  // A^-1 L
    for (int i = 1; i <= p; ++i)
      for (int j = 1; j <= p; ++j)
        for (int k = 1; k <= p; ++k) G[i][j] += inverse[i][k] * L[k][j];
    TPMatrix C;
    for (int i = 1; i <= p; ++i)
      for (int j = 1; j <= p; ++j)
        for (int k = 1; k <= p; ++k) C[i][j] += G[i][k] * G[j][k];
    return C;
  }

 private:
  int32_t nextSeed_ = 1;
};

// Answers the parameter dialog from a script and records what is shown.
class ScriptedWindow : public NoEstimationWindow {
 public:
  bool answerOk = false;
  std::vector<std::string> cells;  // the texts typed, one per row
  std::vector<std::pair<std::string, std::string>> shownRows;
  std::vector<std::string> iterationTexts;
  int dialogs = 0;
  int highestMemoLine = 0;
  std::vector<int64_t> positions;
  std::vector<std::string> phaseTexts;

  void SetIterationText(const std::string& text) override { iterationTexts.push_back(text); }
  void SetProgressPosition(int64_t position) override { positions.push_back(position); }
  void SetPhaseText(const std::string& text) override { phaseTexts.push_back(text); }
  void SetMemoLine(Memo, int line, const std::string&) override { highestMemoLine = std::max(highestMemoLine, line); }
  bool EditParameterValues(std::vector<std::pair<std::string, std::string>>& rows) override {
    ++dialogs;
    shownRows = rows;
    if (!answerOk) return false;
    for (std::size_t r = 0; r < rows.size() && r < cells.size(); ++r) rows[r].second = cells[r];
    return true;
  }
};

// PolRup on a LinearSource with its arguments, files and globals.
class PolRupHarness : public PolRupResults {
 public:
  explicit PolRupHarness(int p) : spec(std::make_unique<ModelSpecification>()) {
    Estimation.reset();
    ProjectGlobals.reset();
    ModelCore.UserStop = false;
    spec->ProjectName = "sa";
    spec->NumberOfWaves = 2;
    spec->Cconditional = false;
    out.Assign("sa.out");
    out.Rewrite();
    log.Assign("sa.log");
    log.Rewrite();
    run = std::make_unique<EstimationRun>(*spec, out, log, window, source);
    run->ChkFile.Assign("sa.chk");
    run->ChkFile.Rewrite();
    source.p = p;
    args.pp = p;
    args.theta = &theta;
    args.gain = 0.2;
    args.subphases = 4;
    args.phase3Iterations = 200;
    md.assign(2, 1.0);
    mdVariances.assign(2, 0.0);
    Bind(args);
    args.fixed = &fixed;
    for (int k = 1; k <= pmax; ++k) scales[k] = 0.05;
    args.scales = &scales;
    args.targets = &targets;
  }

  // A well-conditioned model of p <= 3 parameters (more: a diagonal one).
  void UseStandardModel() {
    const int p = source.p;
    for (int k = 1; k <= p; ++k) {
      source.A[k][k] = 1.5 + 0.25 * k;
      source.b[k] = 0.5 * k - 1;
      source.L[k][k] = 1.0 - 0.1 * k;
      targets[k] = 3.0 + k;
    }
    if (p >= 3) {
      source.A[1][2] = 0.5;
      source.A[2][1] = 0.3;
      source.A[2][3] = 0.2;
      source.A[3][2] = 0.4;
      source.L[2][1] = 0.4;
      source.L[3][1] = -0.3;
      source.L[3][2] = 0.2;
    }
  }

  void Run() {
    PolRup(*run, args);
    run->ChkFile.Close();
    out.Close();
    log.Close();
    chk = ReadWholeFile("sa.chk");
    outText = ReadWholeFile("sa.out");
    logText = ReadWholeFile("sa.log");
  }

  TempDir dir;
  std::unique_ptr<ModelSpecification> spec;
  TextFile out;
  TextFile log;
  ScriptedWindow window;
  LinearSource source;
  std::unique_ptr<EstimationRun> run;
  PolRupArguments args;
  TPVector theta;
  ParameterFlags fixed{};
  TPVector scales;
  TPVector targets;
  std::string chk;
  std::string outText;
  std::string logText;
};

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace malvexa::testing
