#include "lib/model/change_rates.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "lib/model/derivatives.h"
#include "lib/model/model_core_globals.h"
#include "lib/project/data_arrays.h"
#include "lib/project/numerics.h"

namespace malvexa {

// Preconditions of the rate look-ups, as set up by InitialiseModel and kept
// by the period start: the factor tables have a row for the network and for
// every behaviour variable, PeriodRateFactors a column for every period,
// CurrentPeriod lies in 1..M-1, i in 1..n and k in 1..B, and the effect
// counts fit the 500-position tables (CheckEffectCounts).
//
// Degree indices are the one thing that moves during a period, so they are
// checked: a degree, reciprocated degree or transitive count beyond the sized
// row (a model set up for fewer actors than it now holds) never reads outside
// the row; its factor is computed on the spot from the same expression the
// table would hold, so the rate stays exact. InitialiseModel sizes every row
// for the largest value that n actors can reach, so that path is not taken in
// a model set up for its data. The add/drop tables of the 2-step model hold 0
// beyond n - 1, and an index outside them reads as that 0.

namespace {

constexpr int kLastDegreeEntry = nmax + 1;  // entries 0..901 of the per-degree arrays

// Symmetric networks know only the two actor-oriented rate forms.
int EffectiveModelType(const ModelSpecification& spec) {
  if (spec.Symmetric) return spec.ModelType < 1 ? -1 : 1;
  return spec.ModelType;
}

bool Included(const ModelSpecification& spec, int position) {
  return position >= 1 && position <= cmax && spec.RateIncluded[position];
}

double Alpha(const ModelSpecification& spec, int position) {
  return position >= 1 && position <= cmax ? spec.RateValues[position] : 0.0;
}

int Last(std::size_t size) { return static_cast<int>(size) - 1; }

// ----- Filling the tables -----

// exp(d * alpha) for d = max down to 0, or 1 when the effect is not included;
// a row (or table) sized shorter is filled as far as it goes.
void FillDegreeRow(std::vector<std::vector<double>>& table, int k, int max, bool included, double alpha) {
  if (static_cast<std::size_t>(k) >= table.size()) return;
  std::vector<double>& row = table[static_cast<std::size_t>(k)];
  for (int d = std::min(max, Last(row.size())); d >= 0; --d) row[d] = included ? SafeExp(d * alpha) : 1.0;
}

// exp(alpha / (t + 1)) for t = max down to 0, or 1 when not included.
void FillTransitivityRow(std::vector<std::vector<double>>& table, int max, bool included, double alpha) {
  if (table.empty()) return;
  std::vector<double>& row = table[0];
  for (int t = std::min(max, Last(row.size())); t >= 0; --t) row[t] = included ? SafeExp(alpha / (t + 1)) : 1.0;
}

void FillPeriodRow(ModelSpecification& spec, int k, int first_position) {
  if (static_cast<std::size_t>(k) >= spec.PeriodRateFactors.size()) return;
  std::vector<double>& row = spec.PeriodRateFactors[static_cast<std::size_t>(k)];
  const int last = std::min(spec.NumberOfWaves - 1, Last(row.size()));
  for (int p = 1; p <= last; ++p) row[p] = SafeExp(Alpha(spec, first_position + p));
}

void SetFlag(std::vector<bool>& flags, int k, bool value) {
  if (static_cast<std::size_t>(k) < flags.size()) flags[static_cast<std::size_t>(k)] = value;
}

// exp of the sum over the included actor-variable positions first + c
// (c = 1..V) of alpha times the working covariate, for actors 1..n; 1 for
// every actor when none is included. Returns whether one is included.
bool FillCovariateFactors(const ModelSpecification& spec, std::array<double, nmax + 2>& factors, int first) {
  const int V = spec.ConstantCovariates + spec.ChangingVariables;
  const int n = std::min(spec.NumberOfActors, kLastDegreeEntry);
  bool any = false;
  for (int c = 1; c <= V; ++c) any = any || Included(spec, first + c);
  for (int i = 1; i <= n; ++i) {
    if (!any) {
      factors[i] = 1.0;
      continue;
    }
    double sum = 0.0;
    for (int c = 1; c <= V; ++c) {
      if (Included(spec, first + c)) sum += spec.RateValues[first + c] * DataArrays.ConstCovars(i, c);
    }
    factors[i] = SafeExp(sum);
  }
  return any;
}

void PrecomputeActorOrientedNetwork(ModelSpecification& spec) {
  const int M = spec.NumberOfWaves;
  FillDegreeRow(spec.OutDegreeRateFactors, 0, spec.MaxOutDegree, Included(spec, M), Alpha(spec, M));
  FillTransitivityRow(spec.TransitivityRateFactors, spec.MaxTransitiveCount, Included(spec, M + 1),
                      Alpha(spec, M + 1));
  FillDegreeRow(spec.ReciprocityRateFactors, 0, spec.MaxReciprocatedDegree, Included(spec, M + 2),
                Alpha(spec, M + 2));
  const bool inverse = Included(spec, M + 3);
  const double alpha = Alpha(spec, M + 3);
  const int last = std::min(spec.NumberOfActors - 1, kLastDegreeEntry);
  for (int d = 0; d <= last; ++d) spec.InverseOutDegreeRateFactors[d] = inverse ? SafeExp(alpha / (d + 1)) : 1.0;
}

// The add factors F and the drop weights G of the 2-step model.
void PrecomputeTwoStepNetwork(ModelSpecification& spec) {
  const int M = spec.NumberOfWaves;
  const int n = std::clamp(spec.NumberOfActors, 0, kLastDegreeEntry);
  std::array<double, nmax + 2>& F = spec.AddDropFactors;
  std::array<double, nmax + 2>& G = spec.AddDropWeights;
  const bool weighted = Included(spec, M + 3);
  for (int d = n - 1; d >= 1; --d) {
    double exponent = 0.0;
    if (Included(spec, M)) exponent += spec.RateValues[M];
    if (Included(spec, M + 1)) exponent += spec.RateValues[M + 1] / d;
    if (Included(spec, M + 2)) exponent += spec.RateValues[M + 2] * ModelCore.LnTable[d];
    F[d] = SafeExp(exponent);
    G[d] = weighted ? std::max(spec.RateValues[M + 3] / d + 1, 0.0) : 1.0;
  }
  F[0] = 1.0;
  G[0] = 0.0;
  for (int d = std::max(n, 1); d <= kLastDegreeEntry; ++d) {
    F[d] = 0.0;
    G[d] = 0.0;
  }
}

// ----- Look-ups of the hot path -----

// Entry d of a factor row holding exp(d * alpha).
template <typename Row>
inline double LinearFactor(const Row& row, int d, double alpha) {
  if (static_cast<std::size_t>(d) < row.size()) [[likely]] return row[static_cast<std::size_t>(d)];
  return SafeExp(d * alpha);
}

// Entry d of a factor row holding exp(alpha / (d + 1)).
template <typename Row>
inline double InverseFactor(const Row& row, int d, double alpha) {
  if (static_cast<std::size_t>(d) < row.size()) [[likely]] return row[static_cast<std::size_t>(d)];
  return SafeExp(alpha / (d + 1));
}

inline double AddDropEntry(const std::array<double, nmax + 2>& table, int d) {
  if (static_cast<std::size_t>(d) < table.size()) [[likely]] return table[static_cast<std::size_t>(d)];
  return 0.0;
}

// g c f / (1 + c f): the add part of the 2-step rate. The share c f / (1 + c f)
// tends to 1 as c f grows, so once a product overflows the part is g times
// that share, never inf / inf.
inline double AddPart(double g, double c, double f) {
  const double x = c * f;
  const double numerator = g * c * f;
  if (std::isinf(numerator) || std::isinf(x)) [[unlikely]] return g * (std::isinf(x) ? 1.0 : x / (1 + x));
  return numerator / (1 + x);
}

double TwoStepNetworkLambda(const ModelSpecification& spec, int i) {
  const int d = spec.OutDegree[i];
  const double c = spec.CovariateRateFactors[0][i];
  const double nu = spec.NuRateFactors[i];
  const double drop = AddDropEntry(spec.AddDropWeights, d) / (1 + c * AddDropEntry(spec.AddDropFactors, d));
  const double add = AddPart(AddDropEntry(spec.AddDropWeights, d + 1), c, AddDropEntry(spec.AddDropFactors, d + 1));
  const double parts = drop + add;
  // An actor that can neither add nor drop has rate 0, however large the
  // other factors (no inf times 0).
  if (parts == 0.0) return 0.0;
  // The period parameter is a log rate here as in every other model type:
  // the report, the model definition and the simulations give it one meaning.
  return spec.PeriodRateFactors[0][spec.CurrentPeriod] * nu * parts;
}

double ActorOrientedNetworkLambda(const ModelSpecification& spec, int i) {
  const int M = spec.NumberOfWaves;
  double lambda = spec.PeriodRateFactors[0][spec.CurrentPeriod];
  if (spec.CovariateEffectsIncluded[0]) lambda *= spec.CovariateRateFactors[0][i];
  if (!spec.DegreeEffectsIncluded[0]) return lambda;
  const int d = spec.OutDegree[i];
  if (spec.RateIncluded[M]) lambda *= LinearFactor(spec.OutDegreeRateFactors[0], d, spec.RateValues[M]);
  if (spec.RateIncluded[M + 1]) {
    lambda *= InverseFactor(spec.TransitivityRateFactors[0], spec.TransitiveCount[i], spec.RateValues[M + 1]);
  }
  if (spec.RateIncluded[M + 2]) {
    lambda *= LinearFactor(spec.ReciprocityRateFactors[0], spec.ReciprocatedDegree[i], spec.RateValues[M + 2]);
  }
  if (spec.RateIncluded[M + 3]) {
    lambda *= InverseFactor(spec.InverseOutDegreeRateFactors, d, spec.RateValues[M + 3]);
  }
  return lambda;
}

}  // namespace

void PrecomputeRates(ModelSpecification& spec) {
  const int M = spec.NumberOfWaves;
  if (M <= 1) return;
  const int B = spec.BehaviorVariables;
  const int V = spec.ConstantCovariates + spec.ChangingVariables;
  const int network_rates = NetworkRateEffectCount(spec);
  const int behavior_rates = BehaviorRateEffectCount(spec);
  const int e = EffectiveModelType(spec);

  FillPeriodRow(spec, 0, 0);
  if (e == 1 || e == -1) {
    PrecomputeActorOrientedNetwork(spec);
  } else if (e == 2) {
    PrecomputeTwoStepNetwork(spec);
  }
  SetFlag(spec.DegreeEffectsIncluded, 0,
          Included(spec, M) || Included(spec, M + 1) || Included(spec, M + 2) || Included(spec, M + 3));

  for (int k = 1; k <= B; ++k) {
    const int b = network_rates + behavior_rates * (k - 1);
    FillPeriodRow(spec, k, b);
    FillDegreeRow(spec.OutDegreeRateFactors, k, spec.MaxOutDegree, Included(spec, b + M), Alpha(spec, b + M));
    FillDegreeRow(spec.InDegreeRateFactors, k, spec.MaxInDegree, Included(spec, b + M + 1), Alpha(spec, b + M + 1));
    FillDegreeRow(spec.ReciprocityRateFactors, k, spec.MaxReciprocatedDegree, Included(spec, b + M + 2),
                  Alpha(spec, b + M + 2));
    SetFlag(spec.DegreeEffectsIncluded, k,
            Included(spec, b + M) || Included(spec, b + M + 1) || Included(spec, b + M + 2));
  }

  for (int k = 0; k <= B; ++k) {
    const int first = k == 0 ? M + 3 : network_rates + behavior_rates * (k - 1) + M + 2;
    if (static_cast<std::size_t>(k) >= spec.CovariateRateFactors.size()) break;
    SetFlag(spec.CovariateEffectsIncluded, k, FillCovariateFactors(spec, spec.CovariateRateFactors[k], first));
  }

  if (e == 2) spec.NuEffectsIncluded = FillCovariateFactors(spec, spec.NuRateFactors, M + 3 + V);
}

double NetworkLambda(ModelSpecification& spec, int i, bool& error, TextFile& OutFile, TextFile& LogFile) {
  error = false;
  if (!spec.CanChangeNetwork[i]) return 0.0;
  const int e = EffectiveModelType(spec);
  if (e == 1 || e == -1) {
    if (spec.ScoreMethod) StoreNetworkRateEffectValues(spec, i);
    return ActorOrientedNetworkLambda(spec, i);
  }
  if (e == 2) return TwoStepNetworkLambda(spec, i);
  error = true;
  const std::string type = std::to_string(spec.ModelType);
  LogFile.WriteLn("Procedure Transform in S_Base called for ModelType = " + type + ".");
  LogFile.WriteLn("This is not implemented.");
  OutFile.WriteLn("NetworkLambda error: Modeltype " + type + " does not exist.");
  return 0.0;
}

bool NetworkLambdas(const ModelSpecification& spec, std::span<double> rates) {
  const int e = EffectiveModelType(spec);
  if (spec.ScoreMethod || !(e == 1 || e == -1)) return false;
  if (!spec.CovariateEffectsIncluded[0] && !spec.DegreeEffectsIncluded[0]) {
    // Every actor that can change has the period's rate.
    const double period = spec.PeriodRateFactors[0][spec.CurrentPeriod];
    for (int i = 1; i <= spec.NumberOfActors; ++i) {
      rates[static_cast<std::size_t>(i)] = spec.CanChangeNetwork[i] ? period : 0.0;
    }
    return true;
  }
  for (int i = 1; i <= spec.NumberOfActors; ++i) {
    rates[static_cast<std::size_t>(i)] = spec.CanChangeNetwork[i] ? ActorOrientedNetworkLambda(spec, i) : 0.0;
  }
  return true;
}

bool NetworkRatesConstant(const ModelSpecification& spec) {
  const int e = EffectiveModelType(spec);
  return (e == 1 || e == -1) && !spec.CovariateEffectsIncluded[0] && !spec.DegreeEffectsIncluded[0];
}

// Never fails; the report files are not written.
double BehaviorLambda(ModelSpecification& spec, int i, int k, bool& error, TextFile&, TextFile&) {
  error = false;
  if (!spec.CanChangeNetwork[i]) return 0.0;
  if (spec.ScoreMethod) StoreBehaviorRateEffectValues(spec, i, k);
  const auto row = static_cast<std::size_t>(k);
  double lambda = spec.PeriodRateFactors[row][spec.CurrentPeriod];
  if (spec.CovariateEffectsIncluded[row]) lambda *= spec.CovariateRateFactors[row][i];
  if (!spec.DegreeEffectsIncluded[row]) return lambda;
  // Out-degree position M of the variable's segment; NetworkRateEffectCount
  // is M + 3 + 2V and BehaviorRateEffectCount M + 2 + V.
  const int M = spec.NumberOfWaves;
  const int V = spec.ConstantCovariates + spec.ChangingVariables;
  const int position = (M + 3 + 2 * V) + (M + 2 + V) * (k - 1) + M;
  if (spec.RateIncluded[position]) {
    lambda *= LinearFactor(spec.OutDegreeRateFactors[row], spec.OutDegree[i], spec.RateValues[position]);
  }
  if (spec.RateIncluded[position + 1]) {
    lambda *= LinearFactor(spec.InDegreeRateFactors[row], spec.InDegree[i], spec.RateValues[position + 1]);
  }
  if (spec.RateIncluded[position + 2]) {
    lambda *= LinearFactor(spec.ReciprocityRateFactors[row], spec.ReciprocatedDegree[i], spec.RateValues[position + 2]);
  }
  return lambda;
}

}  // namespace malvexa
