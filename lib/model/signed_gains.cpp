#include "lib/model/signed_gains.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "lib/model/contributions.h"
#include "lib/model/gains.h"
#include "lib/model/model_workspace.h"
#include "lib/model/tie_changes.h"
#include "lib/project/data_arrays.h"

namespace malvexa {

namespace {

// Positions 1..13 are the structural effects; then five per constant dyadic
// covariate and six per actor variable.
constexpr int kStructuralEffects = 13;
constexpr int kDyadicKinds = 5;
constexpr int kActorKinds = 6;

// How a step d of the tie (i, j) changes its positive indicator (P) and its
// negative indicator (N): a tie of one sign is created or removed, never both.
struct SignChange {
  int P = 0;
  int N = 0;
};

SignChange ChangeIndicators(int x, int d) {
  SignChange change;
  if (x + d >= 0 && x >= 0) {
    change.P = d;
  } else if (x + d <= 0 && x <= 0) {
    change.N = -d;
  }
  return change;
}

}  // namespace

// Reads the running pair tables: they must be kept (TwoPathTablesWanted)
// whenever a balance or anti-balance effect is asked for.
double SignedContr_fn(ModelSpecification& spec, int i, int j, int d, int h, bool& error, TextFile& OutFile,
                      TextFile& LogFile) {
  const int64_t dyadic_covariates = spec.ConstantDyadicCovariates;
  const int64_t actor_variables = int64_t{spec.ConstantCovariates} + spec.ChangingVariables;
  const int64_t last = kStructuralEffects + kDyadicKinds * dyadic_covariates + kActorKinds * actor_variables;
  // An unknown effect is a fault of the caller whatever the pair.
  if (h < 1 || h > last) {
    ModelError(spec,
               "Procedure SignedContr_fn (S_Signed included in S_Base) called with h = " + std::to_string(h) + ").",
               OutFile, LogFile);
    error = true;
    return 0;
  }
  if (i == j || d == 0) return 0;

  const SignChange change = ChangeIndicators(CurrentTieValue(i, j), d);
  const double P = change.P;
  const double N = change.N;
  const int y = CurrentTieValue(j, i);

  if (h <= kStructuralEffects) {
    switch (h) {
      case 1:
        return P;
      case 2:
        return N;
      case 3:
        return y >= 1 ? P : 0;
      case 4:
        return y == 0 ? -(P + N) : 0;
      case 5:
        return y <= -1 ? N : 0;
      case 6:
        // In a symmetric network the two-paths are the shared partners again.
        if (spec.Symmetric) return P * spec.SharedOutTable(i, j);
        return P * (spec.SharedOutTable(i, j) + spec.TwoPathTable(i, j));
      case 7:
        return P * spec.NegNegSharedOutTable(i, j) + N * spec.PosNegTwoPathTable(i, j);
      case 8:
        return N * (spec.PosNegSharedOutTable(j, i) + spec.NegPosTwoPathTable(i, j));
      case 9:
        return N * spec.PosNegSharedOutTable(i, j) + P * spec.NegNegTwoPathTable(i, j);
      case 10:
        return P * spec.PosNegSharedOutTable(j, i) + N * spec.TwoPathTable(i, j);
      case 11:
        return P * (spec.PosNegSharedOutTable(i, j) + spec.PosNegTwoPathTable(i, j));
      case 12:
        return N * spec.SharedOutTable(i, j) + P * spec.NegPosTwoPathTable(i, j);
      default:  // 13
        if (spec.Symmetric) return N * spec.NegNegSharedOutTable(i, j);
        return N * (spec.NegNegSharedOutTable(i, j) + spec.NegNegTwoPathTable(i, j));
    }
  }

  const int dyadic_end = kStructuralEffects + kDyadicKinds * spec.ConstantDyadicCovariates;
  if (h <= dyadic_end) {
    const int offset = h - kStructuralEffects - 1;
    const int c = offset / kDyadicKinds + 1;
    const double w = DyadicCovariate(i, j, c) - spec.DyadicMeans[c];
    switch (offset % kDyadicKinds + 1) {
      case 1:
        return P * w;
      case 2:
        return N * w;
      case 3:
        return y >= 1 ? P * w : 0;
      case 4:
        return y == 0 ? -(P + N) * w : 0;
      default:  // 5
        return y <= -1 ? N * w : 0;
    }
  }

  const int offset = h - dyadic_end - 1;
  const int k = offset / kActorKinds + 1;
  const int kind = offset % kActorKinds + 1;
  const double indicator = kind <= 3 ? P : N;
  if (indicator == 0) return 0;
  switch ((kind - 1) % 3) {
    case 0:
      return indicator * ActorValue(spec, i, k);
    case 1:
      return indicator * ActorValue(spec, j, k);
    default:
      // A variable without a range has no similarity to speak of.
      if (!(spec.VariableRanges[k] > 0)) return 0;
      return indicator * CovarSimilarity(spec, k, ActorValue(spec, i, k), ActorValue(spec, j, k));
  }
}

double SignedContr_gn(ModelSpecification&, int, int, int, int, bool&, TextFile&, TextFile&) {
  // No endowment effect is defined for signed ties.
  return 0;
}

double SignedUtilityPlusGratificationGain(ModelSpecification& spec, int i, int j, int d, const rrarray& coefficients,
                                          bool& error, TextFile& OutFile, TextFile& LogFile) {
  if (i == j || d == 0) return 0;
  double gain = 0;
  const int objective_last = std::min<int32_t>(NetworkObjectiveEffectCount(spec), ccmax);
  for (int h = objective_last; h >= 1; --h) {
    if (!spec.ObjectiveIncluded[h]) continue;
    const double c = SignedContr_fn(spec, i, j, d, h, error, OutFile, LogFile);
    // After a fatal error the workspace is gone: nothing more may be read.
    if (error) return 0;
    double parameter = spec.ObjectiveValues[h];
    if (spec.RandomCoefficientsInUse) {
      parameter += RandomCoefficient(spec, coefficients, i, ProjectGlobals.ObjectiveRandomNumbers[h]);
    }
    gain += parameter * c;
  }
  if (ActorTested(i)) gain += ActorTestTerm(spec, i, j);
  const int endowment_last = std::min<int32_t>(NetworkEndowmentEffectCount(spec), ccmax);
  for (int h = endowment_last; h >= 1; --h) {
    if (!spec.EndowmentIncluded[h]) continue;
    const double c = SignedContr_gn(spec, i, j, d, h, error, OutFile, LogFile);
    if (error) return 0;
    double parameter = spec.EndowmentValues[h];
    if (spec.RandomCoefficientsInUse) {
      parameter += RandomCoefficient(spec, coefficients, i, ProjectGlobals.EndowmentRandomNumbers[h]);
    }
    gain += parameter * c;
  }
  return gain;
}

}  // namespace malvexa
