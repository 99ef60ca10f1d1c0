#include "programs/estimation/likelihood/ml_scores.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <type_traits>

#include "lib/model/change_rates.h"
#include "lib/model/contributions.h"
#include "lib/model/model_core_globals.h"
#include "lib/model/seeds.h"
#include "lib/model/tie_changes.h"
#include "lib/project/numerics.h"
#include "lib/project/parameter_tables.h"
#include "lib/project/report_files.h"
#include "platform/format.h"
#include "platform/text_file.h"
#include "programs/estimation/likelihood/chain_probabilities.h"
#include "programs/estimation/likelihood/change_chain.h"

namespace malvexa {

ActorScoreTables ActorScores;

using platform::FixedText;

void AllocateActorScores(const ModelSpecification& spec) {
  ActorScoreTables& t = ActorScores;
  const int n = spec.NumberOfActors;
  const int p = std::max(1, static_cast<int>(spec.ParameterCount));
  t.rows = n + 1;
  t.columns = p + 1;
  const auto square = static_cast<std::size_t>(t.columns) * t.columns;
  t.ActorChangeStatistics.assign(static_cast<std::size_t>(t.rows) * t.columns, 0.0);
  t.weights.assign(static_cast<std::size_t>(n) + 1, 0.0);
  t.alters.assign(static_cast<std::size_t>(std::max(n, 1)), 0);
  t.contributions.assign(static_cast<std::size_t>(std::max(n, 1)), 0.0);
  t.actorTheta.assign(static_cast<std::size_t>(t.columns), 0.0);
  t.mean.assign(static_cast<std::size_t>(t.columns), 0.0);
  t.secondMoments.assign(square, 0.0);
  t.scoreSums.assign(static_cast<std::size_t>(t.columns), 0.0L);
  t.informationSums.assign(square, 0.0L);
  t.objectiveEffects.clear();
  t.endowmentEffects.clear();
  // The network effects only, in parameter order, so that column m is
  // parameter m.
  ForEachParameter(spec, [&](int, const ParameterRef& ref) {
    if (ref.function == EffectFunction::kObjective && ref.position <= NetworkObjectiveEffectCount(spec)) {
      t.objectiveEffects.push_back(ref.position);
    }
    if (ref.function == EffectFunction::kEndowment && ref.position <= NetworkEndowmentEffectCount(spec)) {
      t.endowmentEffects.push_back(ref.position);
    }
  });
  t.arcStart.assign(static_cast<std::size_t>(n + 1) * (n + 1), -1.0);
}

namespace {

// The number of the last column that the included network effects fill:
// 1 (the rate) and one per objective-function and endowment effect.
int LastColumn() {
  const ActorScoreTables& t = ActorScores;
  return 1 + static_cast<int>(t.objectiveEffects.size() + t.endowmentEffects.size());
}

// The change statistics of every alter h of actor u in the current network
// into rows 1..n, columns 2..LastColumn() (which fits the table); row u is 0.
void FillChangeStatistics(ModelSpecification& spec, int u, bool& error, TextFile& OutFile, TextFile& LogFile) {
  ActorScoreTables& t = ActorScores;
  const int n = spec.NumberOfActors;
  // The chain's toggles may have left the pair tables behind: u's change
  // statistics read u's rows.
  ActorPairRows(spec, u);
  // Each objective effect for all the alters at once.
  std::size_t count = 0;
  for (int h = 1; h <= n; ++h) {
    if (h != u) t.alters[count++] = h;
  }
  const std::span<const int> alters(t.alters.data(), count);
  const std::span<double> values(t.contributions.data(), count);
  int m = 1;
  for (const int effect : t.objectiveEffects) {
    ++m;
    Contr_fnForAlters(spec, u, alters, effect, values, OutFile, LogFile, error);
    if (error) return;
    for (std::size_t a = 0; a < count; ++a) {
      const int h = alters[a];
      // The contribution is that of creating the tie; dropping it changes
      // the statistic the other way.
      const double sign = CurrentTie(u, h) ? -1.0 : 1.0;
      t.Statistic(h, m) = sign * values[a];
    }
  }
  const int objectiveColumns = m;
  for (int h = 1; h <= n; ++h) {
    if (h == u) continue;
    m = objectiveColumns;
    for (const int effect : t.endowmentEffects) {
      t.Statistic(h, ++m) = Contr_gn(spec, u, h, OutFile, LogFile, error, effect);
      if (error) return;
    }
  }
  for (int k = 2; k < t.columns; ++k) t.Statistic(u, k) = 0.0;
}

// The random coefficient of actor u for parameter column k.
double ActorCoefficient(const ModelSpecification& spec, int u, int k) {
  const ActorScoreTables& t = ActorScores;
  const auto objectives = static_cast<int>(t.objectiveEffects.size());
  const int index = k - 2;
  if (index < objectives) {
    return RandomCoefficient(spec, ModelCore.ActorRandomCoefficients, u,
                             ProjectGlobals.ObjectiveRandomNumbers[t.objectiveEffects[index]]);
  }
  return RandomCoefficient(spec, ModelCore.ActorRandomCoefficients, u,
                           ProjectGlobals.EndowmentRandomNumbers[t.endowmentEffects[index - objectives]]);
}

// ChoiceMoments, a pass per sum: each in a local rather than through memory.
void ChoiceMomentsApart(ActorScoreTables& t, int n, int p, double total, bool derivativeRequest) {
  const int columns = t.columns;
  for (int h = 1; h <= n; ++h) t.weights[h] = total > 0 ? t.weights[h] / total : 0.0;
  for (int k = 2; k <= p; ++k) {
    double mean = 0.0;
    for (int h = 1; h <= n; ++h) {
      const double pi = t.weights[h];
      if (pi == 0.0) continue;
      mean += pi * t.Statistic(h, k);
    }
    t.mean[k] = mean;
    if (!derivativeRequest) continue;
    for (int l = 2; l <= p; ++l) {
      double moment = 0.0;
      for (int h = 1; h <= n; ++h) {
        const double pi = t.weights[h];
        if (pi == 0.0) continue;
        moment += pi * t.Statistic(h, k) * t.Statistic(h, l);
      }
      t.secondMoments[k * columns + l] = moment;
    }
  }
}

// ChoiceMoments for the P parameters of columns 2..P + 1 in one pass over
// the alters: each sum in a register of its own, with the terms and the
// order of a pass per sum.
template <int P>
void ChoiceMomentsTogether(ActorScoreTables& t, int n, double total, bool derivativeRequest) {
  std::array<double, P> mean{};
  std::array<double, P * P> moment{};
  const auto pass = [&](auto derivatives) {
    for (int h = 1; h <= n; ++h) {
      const double pi = total > 0 ? t.weights[h] / total : 0.0;
      t.weights[h] = pi;
      if (pi == 0.0) continue;
      const double* statistic = &t.Statistic(h, 2);
      for (int k = 0; k < P; ++k) mean[k] += pi * statistic[k];
      if constexpr (decltype(derivatives)::value) {
        for (int k = 0; k < P; ++k) {
          for (int l = 0; l < P; ++l) moment[k * P + l] += pi * statistic[k] * statistic[l];
        }
      }
    }
  };
  if (derivativeRequest) {
    pass(std::true_type{});
  } else {
    pass(std::false_type{});
  }
  const int columns = t.columns;
  for (int k = 0; k < P; ++k) {
    t.mean[k + 2] = mean[k];
    if (!derivativeRequest) continue;
    for (int l = 0; l < P; ++l) t.secondMoments[(k + 2) * columns + l + 2] = moment[k * P + l];
  }
}

}  // namespace

void ChoiceMoments(ActorScoreTables& t, int n, int p, double total, bool derivativeRequest, bool apart) {
  switch (apart ? 0 : p - 1) {
    case 1: ChoiceMomentsTogether<1>(t, n, total, derivativeRequest); break;
    case 2: ChoiceMomentsTogether<2>(t, n, total, derivativeRequest); break;
    case 3: ChoiceMomentsTogether<3>(t, n, total, derivativeRequest); break;
    case 4: ChoiceMomentsTogether<4>(t, n, total, derivativeRequest); break;
    default: ChoiceMomentsApart(t, n, p, total, derivativeRequest); break;
  }
}

void ChainScore(ModelSpecification& spec, const TPVector& theta, bool derivativeRequest, TPVector& statistics,
                TPMatrix& derivatives, bool& error, std::string& message, TextFile& OutFile, TextFile& LogFile) {
  error = false;
  ActorScoreTables& t = ActorScores;
  ChangeChain& c = Chain;
  const int n = spec.NumberOfActors;
  const int p = spec.ParameterCount;
  if (!t.Allocated() || t.rows != n + 1 || t.columns != p + 1) {
    error = true;
    message = "The score tables are not sized for this model in procedure Scores";
    return;
  }
  if (c.Available < 1 || c.Actors != n) {
    error = true;
    message = "The chain is not initialised in procedure Scores";
    return;
  }
  for (int h = 1; h <= n; ++h) {
    for (int k = 1; k <= p; ++k) t.Statistic(h, k) = 0.0;
  }
  std::fill(t.scoreSums.begin(), t.scoreSums.end(), 0.0L);
  std::fill(t.informationSums.begin(), t.informationSums.end(), 0.0L);
  const int columns = t.columns;
  // Few distinct gains recur from alter to alter: each exponential is kept,
  // the same bits as computed afresh.
  static GainExponentials exponentials;

  if (!SetData(spec, 0)) {
    error = true;
    message = spec.ChainErrorText;
    return;
  }
  // Every change element in time order; a walk longer than the chain would
  // go round in a circle.
  int steps = 0;
  for (int e = c.such[0]; e != 1; e = c.such[e]) {
    if (++steps >= c.TotNumber || e < 2 || e > c.Available) {
      error = true;
      message = "The chain does not reach its end element in procedure Scores";
      return;
    }
    const int u = c.ih[e];
    const int chosen = c.jh[e];
    const int m = LastColumn();
    if (m != p) {
      error = true;
      message = "hh = " + std::to_string(m) + " while NumberParameters = " + std::to_string(p) + " in procedure Scores";
      return;
    }
    FillChangeStatistics(spec, u, error, OutFile, LogFile);
    if (error) {
      message = "Error in the change statistics in procedure Scores";
      return;
    }
    // Choice probabilities among the alters and not changing (actor u's
    // own row, all statistics 0, weight 1): the chain holds every
    // opportunity, those without change too.
    for (int k = 2; k <= p; ++k) t.actorTheta[k] = theta[k] + ActorCoefficient(spec, u, k);
    double total = 0;
    for (int h = 1; h <= n; ++h) {
      double gain = 0;
      if (h != u) {
        for (int k = 2; k <= p; ++k) gain += t.actorTheta[k] * t.Statistic(h, k);
      }
      const double w = exponentials(gain);
      t.weights[h] = w;
      total += w;
    }
    // The choice probabilities in place of the weights, and the moments.
    if (derivativeRequest) std::fill(t.secondMoments.begin(), t.secondMoments.end(), 0.0);
    ChoiceMoments(t, n, p, total, derivativeRequest);
    for (int k = 2; k <= p; ++k) {
      t.scoreSums[k] += t.Statistic(chosen, k) - t.mean[k];
      if (derivativeRequest) {
        for (int l = 2; l <= p; ++l) {
          t.informationSums[k * columns + l] += t.mean[k] * t.mean[l] - t.secondMoments[k * columns + l];
        }
      }
    }
    ToggleChainTie(spec, u, chosen);
  }
  NoteChainState(spec, c.predh[1]);

  // The rate part of the likelihood is the Poisson law of the number of
  // opportunities, with mean the total rate; each actor's rate is
  // proportional to e^theta[1], so the total rate is also the derivative of
  // the mean.
  const int opportunities = c.TotNumber - 1;
  double lambda = 0;
  for (int h = 1; h <= n; ++h) {
    bool rateError = false;
    lambda += NetworkLambda(spec, h, rateError, OutFile, LogFile);
    if (rateError) {
      error = true;
      message = "Error in the rates in procedure Scores";
      return;
    }
  }
  statistics[1] = opportunities - lambda;
  for (int k = 2; k <= p; ++k) statistics[k] = static_cast<double>(t.scoreSums[k]);
  if (derivativeRequest) {
    for (int k = 1; k <= p; ++k) {
      for (int l = 1; l <= p; ++l) derivatives[k][l] = 0.0;
    }
    derivatives[1][1] = lambda;
    for (int k = 2; k <= p; ++k) {
      for (int l = 2; l <= p; ++l) derivatives[k][l] = -static_cast<double>(t.informationSums[k * columns + l]);
    }
  }
}

void WriteSonFile(ModelSpecification& spec, int p, const TPVector& theta) {
  ActorScoreTables& t = ActorScores;
  const ChangeChain& c = Chain;
  const int n = spec.NumberOfActors;
  const std::string tab = "\t";
  if (t.arcStart.size() != static_cast<std::size_t>(n + 1) * (n + 1)) {
    t.arcStart.assign(static_cast<std::size_t>(n + 1) * (n + 1), -1.0);
  }
  TextFile file(spec.ProjectName + ".son");
  file.RewriteAtomically();
  file.WriteLn("//Comment: SoNIA input file as generated by Tavro.");
  file.WriteLn("//Parameter values:");
  for (int k = 1; k <= p; ++k) file.WriteLn("//" + PadText(spec.ParameterNames[k], 50) + FixedText(theta[k], 9, 4));
  file.WriteLn("//Total number of changes: " + std::to_string(c.TotNumber) + ".");
  file.WriteLn("NodeId\tLabel\tStartTime\tEndTime\tColorName\tNodeShape");
  for (int a = 1; a <= n; ++a) {
    const char* colour = RuntimeUniform() >= 0.5 ? "black" : "red";
    const char* shape = RuntimeUniform() >= 0.5 ? "ellipse" : "rect";
    file.WriteLn(std::to_string(a) + tab + std::to_string(a) + tab + "0" + tab + "10" + tab + colour + tab + shape);
  }
  file.Write("FromId\tToId\tStartTime\tEndTime\tArcWeight");

  const auto arc = [&](int i, int j) -> double& { return t.arcStart[static_cast<std::size_t>(i) * (n + 1) + j]; };
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) arc(i, j) = (i != j && ObservedTie(i, j, 1)) ? 0.0 : -1.0;
  }
  const auto arcLine = [&](int i, int j, double from, double to) {
    file.WriteLn();
    file.Write(std::to_string(i) + tab + std::to_string(j) + tab + FixedText(from, 9, 6) + tab + FixedText(to, 9, 6) +
               tab + " 1");
  };
  // The changes in time order, at most the chain's own length of them.
  int met = 0;
  for (int e = c.such.empty() ? 1 : c.such[0]; e >= 2 && e <= c.Available && met < c.TotNumber - 1; e = c.such[e]) {
    ++met;
    const double time = static_cast<double>(met) / c.TotNumber;
    const int i = c.ih[e];
    const int j = c.jh[e];
    if (!ValidChange(spec, i, j)) continue;
    double& start = arc(i, j);
    if (start >= 0) {
      arcLine(i, j, start, time);
      start = -1.0;
    } else {
      start = time;
    }
  }
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      if (arc(i, j) >= 0) arcLine(i, j, arc(i, j), 10.0);
    }
  }
  file.Close();
}

}  // namespace malvexa
