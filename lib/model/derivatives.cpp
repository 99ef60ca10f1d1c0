/*
 * Turns simulated runs into a matrix D of derivatives of expected statistics with respect to the
 * parameters, using the score function method. InitialisePhaseDerivatives decides whether scores
 * are used and sizes the shared tables in spec and ModelCore. Within a run, ResetScores clears
 * spec.RunScore, StepScores adds the terms of a micro-step from rates and contributions stored
 * beforehand, and EndOfPeriodRateScores adds the remaining time of a period. StoreRunScores files
 * the run under spec.RunNumber, and EstimateDerivatives averages the filed runs. Parameters are
 * numbered over the included effects in a fixed order: network rates, behaviour rates, network
 * objective, behaviour objective, network endowment, behaviour endowment.
 */
#include "lib/model/derivatives.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "lib/model/model_core_globals.h"
#include "lib/model/model_workspace.h"
#include "lib/project/matrices.h"
#include "lib/project/matrix_files.h"
#include "lib/project/numerics.h"
#include "lib/project/report_files.h"
#include "platform/format.h"

namespace malvexa {

namespace {

// First index of ChangeContributions. The table is sized with 7 kinds, 0 to 6, so a new kind above
// 6 would also need a larger table in InitialisePhaseDerivatives.
constexpr int kRateKind = 1;
constexpr int kNetworkObjectiveKind = 2;
constexpr int kNetworkEndowmentKind = 3;
constexpr int kBehaviorObjectiveKind = 5;
constexpr int kBehaviorEndowmentKind = 6;

// Returns a reference, so the same accessor serves reading and storing. What the last index means
// depends on the kind: the actor for rates, the receiver for network effects, and 0 (down) or 2
// (up) for behaviour effects.
double& Contribution(ModelSpecification& spec, int kind, int effect, int alternative) {
  return spec.ChangeContributions(kind, effect, alternative);
}

// RunScore is 1-based with slot 0 unused. An index outside the p parameters sized by ResetScores
// is dropped silently, so a mismatch in parameter numbering shows up as missing terms and not as a
// failure.
void AddScore(ModelSpecification& spec, int index, double value) {
  if (index >= 1 && static_cast<std::size_t>(index) < spec.RunScore.size()) {
    spec.RunScore[static_cast<std::size_t>(index)] += value;
  }
}

// Score term of log-linear rate effect k of variable v for a step with
// waiting time dt: the derivative of ln(rate of the actor that moved) minus
// dt times the total rate, with respect to the effect's parameter.
double RateScoreTerm(ModelSpecification& spec, int v, int k, double dt, int i, bool chosen) {
  // w becomes the derivative of the total rate of variable v: for a log-linear rate, the
  // derivative of an actor's rate is its effect value times the rate. With dt = 0.1, effect value
  // 1 for everybody and rates adding up to 4, the moving actor's variable gets 1 - 0.4 = 0.6 and
  // another variable gets -0.4.
  double w = 0.0;
  for (int j = 1; j <= spec.NumberOfActors; ++j) {
    if (spec.CanChangeNetwork[j]) w += Contribution(spec, kRateKind, k, j) * spec.ActorRates(v, j);
  }
  // The actor i is read only when chosen is true, so callers without a moving actor can pass 0.
  return chosen ? Contribution(spec, kRateKind, k, i) - dt * w : -dt * w;
}

// Positions beyond cmax count as not included, which keeps the callers' position arithmetic from
// reading past the table.
bool RateIncluded(const ModelSpecification& spec, int position) {
  return position >= 1 && position <= cmax && spec.RateIncluded[position];
}

// Counts parameters, not effects: this is how far the parameter numbering advances over the rates
// of behaviour variable w.
int IncludedBehaviorRates(const ModelSpecification& spec, int w) {
  int count = 0;
  for (int k = 1; k <= BehaviorRateEffectCount(spec); ++k)
    count += RateIncluded(spec, BehaviorRatePosition(spec, w, k));
  return count;
}

// Writes outside 1..cmax are ignored, matching the range that RateIncluded accepts.
void SetRateValue(ModelSpecification& spec, int position, int i, double value) {
  if (position >= 1 && position <= cmax) Contribution(spec, kRateKind, position, i) = value;
}

std::string Reals(const std::vector<double>& values, int p, int width, int decimals) {
  std::string text;
  for (int a = 1; a <= p; ++a) text += platform::FixedText(values[static_cast<std::size_t>(a)], width, decimals);
  return text;
}

// The parameters that are basic (period) rates: their mutual derivatives are
// set to 0, as one period's rate does not act on another period's statistic.
std::vector<int> BasicRateParameters(const ModelSpecification& spec) {
  // Collects parameter numbers, not effect positions. With M = 3, nothing conditioned on and 3
  // network rate parameters, the network gives 1 and 2 and the first behaviour variable gives 4
  // and 5.
  std::vector<int> basic;
  const int M = spec.NumberOfWaves;
  if (spec.ConditioningNetworkVariable == 0) {
    for (int m = 1; m <= M - 1; ++m) basic.push_back(m);
  }
  // Number of parameters that precede the rates of variable w. It has to advance for the
  // conditioning variable too, although that one adds no basic rates, because its other included
  // rate effects still take up numbers.
  int before = NumberNetworkRateParameters(spec);
  for (int w = 1; w <= spec.BehaviorVariables; ++w) {
    if (w != spec.ConditioningActionVariable) {
      for (int m = 1; m <= M - 1; ++m) basic.push_back(before + m);
    }
    before += IncludedBehaviorRates(spec, w);
  }
  return basic;
}

}  // namespace

// Chooses the derivative method for a phase, reports the choice in text and leaves it in
// CrudeDerivatives and ScoreMethod. The two early returns allocate nothing; the score tables are
// sized on the last path alone, for runs rows and p parameters.
void InitialisePhaseDerivatives(ModelSpecification& spec, TextFile& text, int phase, int runs, int p,
                                bool force_crude) {
  text.WriteLn("Phase " + IntToText(phase) + ":");
  const bool given = ProjectGlobals.DerivativeCodeGiven;
  if (spec.Maxlike || spec.Bayesian) {
    // The likelihood methods take their derivatives from the sampled chains,
    // not from differences of simulations.
    spec.CrudeDerivatives = true;
    spec.ScoreMethod = false;
    text.WriteLn(phase == 3 ? "Partial derivatives (and hence, standard errors) are estimated from the information "
                              "of the sampled chains."
                            : "Partial derivatives are estimated from the information of the sampled chains.");
    return;
  }
  // Any one of these conditions rules out the score method. The message mentions an ignored
  // specification only when a derivative code was given and the caller overrode it.
  if (force_crude || !given || ScoreMethodExcluded(spec) || spec.NumberOfWaves == 1) {
    spec.CrudeDerivatives = true;
    spec.ScoreMethod = false;
    const std::string start = force_crude && given ? "Ignoring specification in the .MO-file, p" : "P";
    text.WriteLn(start + (phase == 3
                              ? "artial derivatives (and hence, standard errors) are estimated with the crude Monte "
                                "Carlo method."
                              : "artial derivatives are estimated with the crude Monte Carlo method."));
    return;
  }
  spec.CrudeDerivatives = false;
  spec.ScoreMethod = true;
  const int rows = std::max(runs, 0);
  // A row holds the p * p products of one run, statistic by parameter, flattened in the order that
  // StoreRunScores writes and EstimateDerivatives reads.
  AllocDMatNN(ModelCore.RunScoreProducts, rows, p * p);
  AllocDMatNN(ModelCore.RunScores, rows, p);
  AllocDMatNN(ModelCore.RunStatistics, rows, p);
  const int n = spec.NumberOfActors;
  spec.ActorRates.Release();
  spec.ActorRates.Resize({spec.BehaviorVariables + 1, n + 1});
  ResetScores(spec, p);
  spec.ChangeContributions.Release();
  spec.ChangeContributions.Resize({7, ccmax + 1, n + 1});
  text.WriteLn(phase == 3 ? "Partial derivatives (and hence, standard errors) are estimated with the score function "
                            "method."
                          : "Partial derivatives are estimated with the score function method.");
}

// The effect value of a basic rate is an indicator of the current period. With M = 4 and t = 2,
// positions 1, 2, 3 after the variable's offset get 0, 1, 0 for all actors, so RateScoreTerm gives
// 0 for the rates of other periods.
void SetBasicRateStatistics(ModelSpecification& spec) {
  const int M = spec.NumberOfWaves;
  const int t = spec.CurrentPeriod;
  for (int v = 0; v <= spec.BehaviorVariables; ++v) {
    const int first = v == 0 ? 0 : BehaviorRatePosition(spec, v, 0);
    for (int j = 1; j <= spec.NumberOfActors; ++j) {
      for (int m = 1; m <= M - 1; ++m) SetRateValue(spec, first + m, j, m == t ? 1.0 : 0.0);
    }
  }
}

// Adds, for the included network effects, the contribution of the chosen alternative minus its
// expectation under the choice probabilities. The probabilities are indexed by receiver, so the
// span must reach entry n. j equal to i means that the actor kept its ties.
void NetworkStepScores(ModelSpecification& spec, std::span<const double> probabilities, int i, int j) {
  const int n = spec.NumberOfActors;
  // Starts just after all rate parameters. With 4 rates, 3 network objective and 2 behaviour
  // objective parameters, the objective scores go to 5, 6, 7, and the first network endowment
  // score goes to 10.
  int index = NumberRateParameters(spec);
  // The alternatives are the receivers; staying (the actor itself) changes no
  // statistic.
  const auto score = [&](int kind, int h) {
    double expected = 0.0;
    for (int r = 1; r <= n; ++r) {
      if (r != i) expected += Contribution(spec, kind, h, r) * probabilities[static_cast<std::size_t>(r)];
    }
    // With contributions 1 and 2 at probabilities 0.3 and 0.1, the expectation is 0.5: choosing
    // the second receiver scores 1.5, and staying scores -0.5.
    const double chosen = j == i ? 0.0 : Contribution(spec, kind, h, j);
    AddScore(spec, index, chosen - expected);
  };
  const int objectives = std::min(NetworkObjectiveEffectCount(spec), ccmax);
  for (int h = 1; h <= objectives; ++h) {
    if (!spec.ObjectiveIncluded[h]) continue;
    ++index;
    score(kNetworkObjectiveKind, h);
  }
  // Behaviour objective parameters lie between the two network groups and are skipped, since a
  // network step does not depend on them.
  index += NumberBehaviorObjectiveParameters(spec);
  const int endowments = std::min(NetworkEndowmentEffectCount(spec), ccmax);
  for (int h = 1; h <= endowments; ++h) {
    if (!spec.EndowmentIncluded[h]) continue;
    ++index;
    score(kNetworkEndowmentKind, h);
  }
}

// The behaviour counterpart of NetworkStepScores for a step of variable v. The probabilities are
// read at entries 1 and 3, so the span needs at least four entries.
void BehaviorStepScores(ModelSpecification& spec, std::span<const double> probabilities, int v, int change) {
  const int B = spec.BehaviorVariables;
  int index = NumberRateParameters(spec) + NumberNetworkObjectiveParameters(spec);
  // Alternative 1 is a step down (entry 0 of the contributions), 2 staying
  // (no change of any statistic), 3 a step up (entry 2).
  const auto score = [&](int kind, int effect) {
    const double down = Contribution(spec, kind, effect, 0);
    const double up = Contribution(spec, kind, effect, 2);
    const double chosen = change == 1 ? down : change == 3 ? up : 0.0;
    // With contributions -1 down and 1 up at probabilities 0.2 and 0.5, the expectation is 0.3: a
    // step up scores 0.7, staying -0.3 and a step down -1.3.
    AddScore(spec, index, chosen - (down * probabilities[1] + up * probabilities[3]));
  };
  const int objective_count = BehaviorObjectiveEffectCount(spec);
  const int network_objectives = NetworkObjectiveEffectCount(spec);
  for (int w = 1; w <= B; ++w) {
    for (int k = 1; k <= objective_count; ++k) {
      // Inclusion flags of behaviour effects follow those of the network effects, in one block per
      // variable: with 10 network effects and 5 per variable, effect 3 of variable 2 is at 5 + 10
      // + 3 = 18.
      const int position = (w - 1) * objective_count + network_objectives + k;
      if (position > ccmax || !spec.ObjectiveIncluded[position]) continue;
      // The number advances for the other variables as well; otherwise the scores of v would land
      // on their parameters. The contributions themselves are kept under k alone, without the
      // variable's offset.
      ++index;
      if (w == v) score(kBehaviorObjectiveKind, k);
    }
  }
  index += NumberNetworkEndowmentParameters(spec);
  const int endowment_count = BehaviorEndowmentEffectCount(spec);
  const int network_endowments = NetworkEndowmentEffectCount(spec);
  for (int w = 1; w <= B; ++w) {
    for (int k = 1; k <= endowment_count; ++k) {
      const int offset = (w - 1) * endowment_count + k;
      if (network_endowments + offset > ccmax || !spec.EndowmentIncluded[network_endowments + offset]) continue;
      ++index;
      // The micro-step keeps the behaviour endowment contributions under
      // their position among all behaviour endowment effects.
      if (w == v) score(kBehaviorEndowmentKind, offset);
    }
  }
}

// Takes v as the variable that moved. Network rates also get a term when another variable moved,
// because the network's waiting without a change over dt carries information on its rate.
void NetworkRateScores(ModelSpecification& spec, int v, double dt, int i) {
  const int rates = std::min(NetworkRateEffectCount(spec), cmax);
  int index = 0;
  for (int k = 1; k <= rates; ++k) {
    if (!spec.RateIncluded[k]) continue;
    ++index;
    AddScore(spec, index, RateScoreTerm(spec, 0, k, dt, i, v == 0));
  }
}

void BehaviorRateScores(ModelSpecification& spec, int v, double dt, int i) {
  int index = NumberNetworkRateParameters(spec);
  const int rates = BehaviorRateEffectCount(spec);
  for (int w = 1; w <= spec.BehaviorVariables; ++w) {
    for (int k = 1; k <= rates; ++k) {
      const int position = BehaviorRatePosition(spec, w, k);
      if (!RateIncluded(spec, position)) continue;
      ++index;
      // Contributions are looked up by effect position, scores by parameter number; the two differ
      // as soon as an effect is left out.
      AddScore(spec, index, RateScoreTerm(spec, w, position, dt, i, w == v));
    }
  }
}

void EndOfPeriodRateScores(ModelSpecification& spec) {
  // A period in which no change was carried out has not set its own basic
  // rate values yet.
  SetBasicRateStatistics(spec);
  // The rate scores of every variable took each interval up to the period's
  // last change, whichever variable made it: only the time after that
  // change is left, the same for all variables.
  const int t = spec.CurrentPeriod;
  // The maximum starts at 0, so a period without changes counts in full: dt = 1. With last changes
  // at 0.5 and 0.8, dt is 0.2.
  double last = 0.0;
  for (int v = 0; v <= spec.BehaviorVariables; ++v) last = std::max(last, spec.LastChangeTimes(v, t));
  const double dt = 1.0 - last;
  // Variable -1 matches no variable, so all terms take the form -dt times the derivative of the
  // total rate. The rates used are those last left in ActorRates.
  NetworkRateScores(spec, -1, dt, 0);
  BehaviorRateScores(spec, -1, dt, 0);
}

// Needed before a run's first step, since scores are added up in place and would otherwise carry
// over from the previous run. The times array is refilled without reallocation when its shape is
// unchanged.
void ResetScores(ModelSpecification& spec, int p) {
  spec.RunScore.assign(static_cast<std::size_t>(std::max(p, 0)) + 1, 0.0);
  const DenseArray<double, 2>::Extents extents{spec.BehaviorVariables + 1, std::max(spec.NumberOfWaves, 1)};
  if (spec.LastChangeTimes.extents() == extents) {
    std::fill(spec.LastChangeTimes.data(), spec.LastChangeTimes.data() + spec.LastChangeTimes.size(), 0.0);
  } else {
    spec.LastChangeTimes.Release();
    spec.LastChangeTimes.Resize(extents);
  }
}

// Files one finished run. If the run number or p does not fit the tables, or RunScore is too
// short, nothing at all is stored, so a run is never half written.
void StoreRunScores(ModelSpecification& spec, int p, const TPVector& statistics, rrarray& products) {
  const int r = spec.RunNumber;
  const auto fits = [&](const rrarray& table, std::size_t width) {
    return r >= 1 && static_cast<std::size_t>(r) < table.size() && table[static_cast<std::size_t>(r)].size() >= width;
  };
  const std::size_t count = static_cast<std::size_t>(p);
  if (p < 1 || !fits(products, count * count + 1) || !fits(ModelCore.RunScores, count + 1) ||
      !fits(ModelCore.RunStatistics, count + 1) || spec.RunScore.size() < count + 1) {
    return;
  }
  TPVector centred;
  for (int a = 1; a <= p; ++a) centred[a] = statistics[a] - spec.Targets[a];
  spec.StatisticsCentered = true;
  R_Ar& row = products[static_cast<std::size_t>(r)];
  for (int b = 1; b <= p; ++b) {
    // Statistic a and parameter b go to (b - 1) p + a: with p = 3, statistic 2 and parameter 3 are
    // at 8.
    for (int a = 1; a <= p; ++a) row[static_cast<std::size_t>((b - 1) * p + a)] = centred[a] * spec.RunScore[b];
  }
  for (int a = 1; a <= p; ++a) {
    ModelCore.RunScores[static_cast<std::size_t>(r)][static_cast<std::size_t>(a)] = spec.RunScore[a];
    // Kept uncentred, unlike the products, which use the deviation from the targets.
    ModelCore.RunStatistics[static_cast<std::size_t>(r)][static_cast<std::size_t>(a)] = statistics[a];
  }
}

// Fills D with statistics as rows and parameters as columns. Derivative code 1 stops at the plain
// mean; codes from 2 on subtract a regression on the scores, and code 3 may take the regression
// coefficients from a file.
void EstimateDerivatives(ModelSpecification& spec, int p, TextFile& ChkFile, TextFile& OutFile, TPMatrix& D) {
  const rrarray& products = ModelCore.RunScoreProducts;
  const rrarray& scores = ModelCore.RunScores;
  const rrarray& statistics = ModelCore.RunStatistics;
  // Only the rows that were sized (and so can have been stored) count.
  const std::size_t sized = std::min({products.size(), scores.size(), statistics.size()});
  // Row 0 of the tables is unused, hence the minus 1. Without runs R is 0, A stays zero, and the
  // averages below skip their division.
  const int R = std::clamp(spec.RunNumber, 0, sized > 0 ? static_cast<int>(sized) - 1 : 0);
  const int q = p * p;
  const auto product = [&](int r, int k) { return products[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)]; };
  const auto score = [&](int r, int a) { return scores[static_cast<std::size_t>(r)][static_cast<std::size_t>(a)]; };

  // The plain estimate: mean over runs of (statistic - target) times score,
  // entry (b - 1) p + a for statistic a and parameter b.
  std::vector<double> A(static_cast<std::size_t>(q) + 1, 0.0);
  if (R > 0) {
    for (int k = 1; k <= q; ++k) {
      long double sum = 0;
      for (int r = 1; r <= R; ++r) sum += product(r, k);
      A[static_cast<std::size_t>(k)] = static_cast<double>(sum / R);
    }
  }

  const int code = ProjectGlobals.DerivativeCode;
  ChkFile.WriteLn();
  ChkFile.WriteLn("Derivative estimator " + IntToText(code) + " used (statistics " +
                  (spec.StatisticsCentered ? "" : "not ") + "centered).");
  ChkFile.WriteLn();

  if (code >= 2) {
    ChkFile.WriteLn("Initial, plain derivative estimate without variance reduction method:");
    ChkFile.WriteLn();
    for (int a = 1; a <= p; ++a) {
      std::string line;
      for (int b = 1; b <= p; ++b) line += platform::FixedText(A[static_cast<std::size_t>((b - 1) * p + a)], 11, 4);
      ChkFile.WriteLn(line);
    }
    std::vector<double> mean_score(static_cast<std::size_t>(p) + 1, 0.0);
    std::vector<double> mean_statistic(static_cast<std::size_t>(p) + 1, 0.0);
    if (R > 0) {
      for (int a = 1; a <= p; ++a) {
        long double s = 0;
        long double t = 0;
        for (int r = 1; r <= R; ++r) {
          s += score(r, a);
          t += statistics[static_cast<std::size_t>(r)][static_cast<std::size_t>(a)];
        }
        mean_score[static_cast<std::size_t>(a)] = static_cast<double>(s / R);
        mean_statistic[static_cast<std::size_t>(a)] = static_cast<double>(t / R);
      }
    }
    ChkFile.WriteLn();
    ChkFile.WriteLn("Average score: " + Reals(mean_score, p, 15, 10));
    ChkFile.WriteLn();
    ChkFile.WriteLn("Average statistic: " + Reals(mean_statistic, p, 15, 10));
    ChkFile.WriteLn();

    // The scores have mean 0 in expectation: as control variates they take
    // out of the plain estimate the part that is explained by them.
    const auto centred = [&](int r, int a) { return score(r, a) - mean_score[static_cast<std::size_t>(a)]; };
    TPMatrix S;
    TPMatrix S_inverse;
    if (R > 1) {
      for (int a = 1; a <= p; ++a) {
        for (int b = 1; b <= p; ++b) {
          long double sum = 0;
          for (int r = 1; r <= R; ++r) sum += static_cast<long double>(centred(r, a)) * centred(r, b);
          S[a][b] = static_cast<double>(sum / (R - 1));
        }
      }
    }
    // A singular covariance is not reported: the estimate goes on with the
    // matrix that the inversion leaves.
    std::string ignored;
    InvertMatrix(p, S, S_inverse, ignored);

    // Row k of C holds the covariances of product k with the p scores. Multiplied by the inverse
    // covariance of the scores, it gives G, the regression coefficients of the products on the
    // scores.
    rrarray C;
    AllocDMatNN(C, q, p);
    if (R > 1) {
      std::vector<long double> cross(static_cast<std::size_t>(q + 1) * static_cast<std::size_t>(p + 1), 0.0L);
      for (int r = 1; r <= R; ++r) {
        for (int k = 1; k <= q; ++k) {
          // A must still hold the plain means here; the correction that overwrites it comes after
          // all covariances are done.
          const long double deviation = static_cast<long double>(product(r, k)) - A[static_cast<std::size_t>(k)];
          long double* row = &cross[static_cast<std::size_t>(k) * static_cast<std::size_t>(p + 1)];
          for (int b = 1; b <= p; ++b) row[b] += deviation * centred(r, b);
        }
      }
      for (int k = 1; k <= q; ++k) {
        for (int b = 1; b <= p; ++b) {
          C[static_cast<std::size_t>(k)][static_cast<std::size_t>(b)] = static_cast<double>(
              cross[static_cast<std::size_t>(k) * static_cast<std::size_t>(p + 1) + static_cast<std::size_t>(b)] /
              (R - 1));
        }
      }
    }
    rrarray G;
    DMatMultMat(q, p, G, C, S_inverse);

    const std::string minimizer = spec.ProjectName + "Min.in";
    if (code == 3 && platform::FileExists(minimizer)) {
      TextFile file;
      rrarray given;
      ReadDMat(file, minimizer, p, q, given);
      // A value beyond this cannot come from the regression it stands for and
      // would swamp the derivatives, and with them the standard errors.
      constexpr double kLargestMinimizerValue = 1e6;
      // The file is taken whole or not at all: a single infinite, NaN or too large value refuses
      // the matrix and keeps the estimated G. Exactly 1000000 is still accepted.
      bool usable = true;
      for (int k = 1; k <= q; ++k) {
        for (int b = 1; b <= p; ++b) {
          const double value = given[static_cast<std::size_t>(k)][static_cast<std::size_t>(b)];
          usable = usable && std::isfinite(value) && std::fabs(value) <= kLargestMinimizerValue;
        }
      }
      ChkFile.WriteLn();
      if (usable) {
        G = std::move(given);
        ChkFile.WriteLn("Minimizer: user input.");
      } else {
        ModelCore.RefusedMinimizer = minimizer + " holds a value that is no number of at most 1000000 in absolute "
                                     "value; the minimizer estimated from the simulations is used instead.";
        ChkFile.WriteLn("W A R N I N G: " + ModelCore.RefusedMinimizer);
        OutFile.WriteLn();
        OutFile.WriteLn("W A R N I N G: " + ModelCore.RefusedMinimizer);
      }
    }
    for (int k = 1; k <= q; ++k) {
      long double correction = 0;
      for (int b = 1; b <= p; ++b) {
        correction += static_cast<long double>(G[static_cast<std::size_t>(k)][static_cast<std::size_t>(b)]) *
                      mean_score[static_cast<std::size_t>(b)];
      }
      // With a plain estimate of 2.0, one coefficient of 0.5 and a mean score of 0.4, the
      // corrected value is 1.8.
      A[static_cast<std::size_t>(k)] = static_cast<double>(A[static_cast<std::size_t>(k)] - correction);
    }
  }

  for (int a = 1; a <= p; ++a) {
    // Undoes the flattening: with p = 2, entry 3 is statistic 1 and parameter 2, so it goes to
    // D[1][2].
    for (int b = 1; b <= p; ++b) D[a][b] = A[static_cast<std::size_t>((b - 1) * p + a)];
  }

  const std::vector<int> basic = BasicRateParameters(spec);
  for (const int a : basic) {
    for (const int b : basic) {
      if (a != b && a >= 1 && a <= p && b >= 1 && b <= p) D[a][b] = 0.0;
    }
  }

  for (int a = 1; a <= p; ++a) {
    // Written as a test for positive values so that a NaN diagonal is caught as well.
    if (D[a][a] > 0) continue;
    ChkFile.WriteLn("W A R N I N G: diagonal value " + IntToText(a) +
                    " is non-positive...corresponding derivatives deleted.");
    ChkFile.WriteLn();
    OutFile.WriteLn();
    OutFile.WriteLn("W A R N I N G: standard error for estimate " + IntToText(a) + " below is unreliable...see file " +
                    spec.ProjectName + ".chk" + ".");
    for (int b = 1; b <= p; ++b) {
      D[a][b] = 0.0;
      D[b][a] = 0.0;
    }
    // Row and column a become those of the identity matrix, which takes parameter a out of the
    // others' derivatives without leaving a zero row that would make D singular. With no runs at
    // all, D ends as the identity.
    D[a][a] = 1.0;
  }

  if (code >= 2) {
    ChkFile.WriteLn("Advanced derivative estimate with variance reduction method");
    ChkFile.WriteLn("using the complete-data score as control variate(s):");
    ChkFile.WriteLn();
  }
  // Scores are switched off once used; InitialisePhaseDerivatives has to turn them on again for
  // another phase.
  spec.ScoreMethod = false;
}

// Copies the rates of the variables, row 0 being the network, to where RateScoreTerm reads them.
// Rows or entries that are missing leave the old rates in place. The time of last change moves
// only for a step that was carried out.
void StoreStepRates(ModelSpecification& spec, const std::vector<std::vector<double>>& rows, int chosen,
                    bool carried_out) {
  const int B = std::min(spec.BehaviorVariables, static_cast<int>(rows.size()) - 1);
  for (int v = 0; v <= B; ++v) {
    const std::vector<double>& row = rows[static_cast<std::size_t>(v)];
    const int last = std::min(spec.NumberOfActors, static_cast<int>(row.size()) - 1);
    for (int i = 1; i <= last; ++i) spec.ActorRates(v, i) = row[static_cast<std::size_t>(i)];
  }
  if (carried_out) spec.LastChangeTimes(chosen, spec.CurrentPeriod) = spec.SimulatedTime;
}

void StepScores(ModelSpecification& spec, std::span<const double> probabilities, int v, int i, int option, double dt,
                bool basicRatesSet) {
  // The rate scores below read these indicators, so they have to be set first, either here or by
  // the caller, who then passes true.
  if (!basicRatesSet) SetBasicRateStatistics(spec);
  if (v == 0) {
    // Only receivers 1..n are alternatives of a network step.
    if (option >= 1 && option <= spec.NumberOfActors) NetworkStepScores(spec, probabilities, i, option);
  } else {
    BehaviorStepScores(spec, probabilities, v, option);
  }
  // Rate scores are added for all variables whatever moved, and also when the network option was
  // outside 1..n.
  NetworkRateScores(spec, v, dt, i);
  BehaviorRateScores(spec, v, dt, i);
}

// Positions 1 to M - 1 belong to the basic rates, so the other network rate effects start at M,
// with the covariates from M + 4 on. The 1 added in the denominators keeps them above zero: an
// out-degree of 3 gives 0.25, and one of 0 gives 1.
void StoreNetworkRateEffectValues(ModelSpecification& spec, int i) {
  const int M = spec.NumberOfWaves;
  const int V = spec.ConstantCovariates + spec.ChangingVariables;
  const int d = spec.OutDegree[i];
  if (RateIncluded(spec, M)) SetRateValue(spec, M, i, d);
  if (RateIncluded(spec, M + 1)) SetRateValue(spec, M + 1, i, 1.0 / (spec.TransitiveCount[i] + 1));
  if (RateIncluded(spec, M + 2)) SetRateValue(spec, M + 2, i, spec.ReciprocatedDegree[i]);
  if (RateIncluded(spec, M + 3)) SetRateValue(spec, M + 3, i, 1.0 / (d + 1));
  for (int c = 1; c <= V; ++c) {
    if (RateIncluded(spec, M + 3 + c)) SetRateValue(spec, M + 3 + c, i, DataArrays.ConstCovars(i, c));
  }
}

// The layout differs from the network's: it has no reciprocal values, so the covariates start one
// place earlier. With b = 20 and M = 3, the degrees are at 23 to 25 and the first covariate is at
// 26.
void StoreBehaviorRateEffectValues(ModelSpecification& spec, int i, int k) {
  const int M = spec.NumberOfWaves;
  const int V = spec.ConstantCovariates + spec.ChangingVariables;
  const int b = BehaviorRatePosition(spec, k, 0);
  if (RateIncluded(spec, b + M)) SetRateValue(spec, b + M, i, spec.OutDegree[i]);
  if (RateIncluded(spec, b + M + 1)) SetRateValue(spec, b + M + 1, i, spec.InDegree[i]);
  if (RateIncluded(spec, b + M + 2)) SetRateValue(spec, b + M + 2, i, spec.ReciprocatedDegree[i]);
  for (int c = 1; c <= V; ++c) {
    if (RateIncluded(spec, b + M + 2 + c)) SetRateValue(spec, b + M + 2 + c, i, DataArrays.ConstCovars(i, c));
  }
}

}  // namespace malvexa
