#include "lib/model/contributions.h"

#include <array>
#include <span>
#include <string>

#include "lib/model/ergm_step.h"
#include "lib/model/model_core_globals.h"
#include "lib/model/model_workspace.h"
#include "lib/model/tie_changes.h"
#include "lib/project/data_arrays.h"

namespace malvexa {

namespace {

// Layout of the network evaluation table of several observations.
constexpr int kStructuralEffects = 16;
constexpr int kDyadicSlots = 4;
constexpr int kCovariateSlots = 10;

inline int Tie(int a, int b) { return CurrentTie(a, b) ? 1 : 0; }

int ActorVariableCount(const ModelSpecification& spec) { return spec.ConstantCovariates + spec.ChangingVariables; }

int DyadicCovariateCount(const ModelSpecification& spec) {
  return spec.ConstantDyadicCovariates + spec.ChangingDyadicCovariates;
}

double CentredDyad(const ModelSpecification& spec, int a, int b, int c) {
  return DyadicCovariate(a, b, c) - spec.DyadicMeans[c];
}

// Position of the current period relative to the middle of the observations.
double TimeFactor(const ModelSpecification& spec) { return spec.CurrentPeriod - spec.NumberOfWaves / 2.0; }

bool ReciprocatedByAlter(const ModelSpecification& spec, int i, int j) { return !spec.Symmetric && CurrentTie(j, i); }

double TransitivityTerm(const ModelSpecification& spec, int i, int j) {
  const int32_t shared = spec.SharedOutTable(i, j);
  return spec.Symmetric ? shared : shared + spec.TwoPathTable(i, j);
}

double BalanceTerm(const ModelSpecification& spec, int i, int j) {
  const int n = spec.NumberOfActors;
  // Without a third party no tie to a third party can differ.
  double differing = 0.0;
  if (n > 2) {
    const int count = 2 * spec.OutDegree[i] + spec.OutDegree[j] - 2 * Tie(i, j) - Tie(j, i) -
                      2 * (spec.TwoPathTable(i, j) + spec.SharedOutTable(i, j));
    differing = static_cast<double>(count) / (n - 2);
  }
  return differing - spec.ThirdPartyDifference;
}

// The change of the number of actors at distance 2 from i when the tie
// (i, j) comes into being: the actors that j chooses and that i reaches
// neither directly nor by another two-path, less j itself when it was at
// distance 2. Its dissolution loses the same number: the two-paths through
// the tie (i, j) are left out of the count of the other two-paths.
double DistanceTwoTerm(const ModelSpecification& spec, int i, int j) {
  const int through_j = Tie(i, j);
  int count = 0;
  for (int m = 1; m <= spec.NumberOfActors; ++m) {
    if (m != i && m != j && CurrentTie(j, m) && !CurrentTie(i, m) && spec.TwoPathTable(i, m) == through_j) ++count;
  }
  if (spec.TwoPathTable(i, j) > 0) --count;
  return count;
}

// Alter's degree counted with the tie (i, j): the gain of a tie to j is then
// the change of the sum over ego's alters of their degrees.
double DegreeWithTie(int degree, int i, int j) { return degree + 1 - Tie(i, j); }

// 1/o for the ties of an actor; an actor without ties adds nothing.
double InverseOutDegree(const ModelSpecification& spec, int a) {
  const int32_t degree = spec.OutDegree[a];
  return degree > 0 ? 1.0 / degree : 0.0;
}

double BurtConstraint(const ModelSpecification& spec, int i, int j) {
  const int n = spec.NumberOfActors;
  double indirect = 1.0;
  for (int k = 1; k <= n; ++k) {
    if (k != i && k != j && CurrentTie(i, k) && CurrentTie(k, j)) indirect += InverseOutDegree(spec, k);
  }
  double constraint = indirect * indirect;
  for (int m = 1; m <= n; ++m) {
    if (m == i || m == j || !CurrentTie(j, m)) continue;
    double term = Tie(i, m) + InverseOutDegree(spec, j);
    for (int s = 1; s <= n; ++s) {
      if (s != i && s != j && s != m && CurrentTie(i, s) && CurrentTie(s, m)) term += InverseOutDegree(spec, s);
    }
    constraint += term * term;
  }
  return constraint;
}

int DegreeContribution(const ModelSpecification& spec, int i, int j) { return spec.OutDegree[i] - Tie(i, j); }

// The peripheral configurations of the tie (i, j): their count, and the sum
// over them of the three similarities to ego of covariate k.
struct PeripheralCount {
  int configurations = 0;
  double similarity = 0.0;
};

PeripheralCount Peripheral(const ModelSpecification& spec, int i, int j, int k) {
  PeripheralCount result;
  if (!spec.Symmetric && CurrentTie(j, i)) return result;
  const int n = spec.NumberOfActors;
  const double a = ActorValue(spec, i, k);
  const double alter_similarity = CovarSimilarity(spec, k, ActorValue(spec, j, k), a);
  const int variant = spec.ObjectiveParameters[15];
  if (variant == 5) {
    for (int s = 1; s <= n; ++s) {
      if (CurrentTie(s, i)) continue;
      const bool s_to_j = CurrentTie(s, j);
      const bool j_to_s = CurrentTie(j, s);
      if (!s_to_j && !j_to_s) continue;
      const bool mutual = s_to_j && j_to_s;
      const double s_similarity = CovarSimilarity(spec, k, ActorValue(spec, s, k), a);
      for (int m = 1; m <= n; ++m) {
        if (CurrentTie(m, i)) continue;
        const bool sm = CurrentTie(s, m);
        const bool ms = CurrentTie(m, s);
        const bool jm = CurrentTie(j, m);
        const bool mj = CurrentTie(m, j);
        const bool counts = mutual ? (sm && !ms && jm && mj) || (sm && ms && (jm || mj)) || (!sm && ms && jm && mj)
                                   : sm && ms && jm && mj;
        if (!counts) continue;
        ++result.configurations;
        result.similarity += alter_similarity + s_similarity + CovarSimilarity(spec, k, ActorValue(spec, m, k), a);
      }
    }
  } else if (variant == 6) {
    for (int m = 1; m <= n; ++m) {
      if (!CurrentTie(j, m) || !CurrentTie(m, j)) continue;
      const double m_similarity = CovarSimilarity(spec, k, ActorValue(spec, m, k), a);
      for (int l = 1; l < m; ++l) {
        if (!CurrentTie(j, l) || !CurrentTie(l, j) || !CurrentTie(m, l) || !CurrentTie(l, m)) continue;
        ++result.configurations;
        result.similarity += alter_similarity + m_similarity + CovarSimilarity(spec, k, ActorValue(spec, l, k), a);
      }
    }
  }
  return result;
}

// The structural factor of the similarity and ego interactions with codes
// 1..7; other codes have none.
double InteractionFactor(const ModelSpecification& spec, int i, int j, int P) {
  const int n = spec.NumberOfActors;
  switch (P) {
    case 1:
      return 1.0;
    case 2:
      return ReciprocatedByAlter(spec, i, j) ? 1.0 : 0.0;
    case 3:
      return TransitivityTerm(spec, i, j);
    case 4:
      return -BalanceTerm(spec, i, j);
    case 5:
      return DistanceTwoTerm(spec, i, j);
    case 6:
      return DegreeWithTie(spec.InDegree[j], i, j) / n;
    case 7:
      return (spec.Symmetric ? DegreeWithTie(spec.OutDegree[j], i, j) : spec.OutDegree[j]) / n;
    default:
      return 0.0;
  }
}

// Alter's value of the second variable of an interaction: actor variable P,
// or for P beyond the actor variables the centred dyadic covariate P - V.
// Codes beyond the dyadic covariates name nothing and give 0.
double SecondVariable(const ModelSpecification& spec, int i, int j, int P) {
  const int V = ActorVariableCount(spec);
  if (P >= 1 && P <= V) return ActorValue(spec, j, P);
  if (P > V && P <= V + DyadicCovariateCount(spec)) return CentredDyad(spec, i, j, P - V);
  return 0.0;
}

double StructuralContribution(const ModelSpecification& spec, int i, int j, int h) {
  const int P = spec.ObjectiveParameters[h];
  const int oi = spec.OutDegree[i];
  switch (h) {
    case 1:
      return 1.0;
    case 2:
      return spec.Symmetric ? 1.0 : Tie(j, i);
    case 3:
      return TransitivityTerm(spec, i, j);
    case 4:
      return -BalanceTerm(spec, i, j);
    case 5:
      return DistanceTwoTerm(spec, i, j);
    case 6:
    case 7:
      return InteractionFactor(spec, i, j, h);
    case 8:
      // The statistic counts each actor's ties up to P: the tie counts when
      // it is among ego's first P.
      return DegreeContribution(spec, i, j) < P ? 1.0 : 0.0;
    case 9: {
      const auto& root = ModelCore.SqrtTable;
      return CurrentTie(i, j) ? root[oi] - root[oi - 1] - P : root[oi + 1] - root[oi] - P;
    }
    case 10:
      // (o + 1 - P)^2 - (o - P)^2, o the out-degree without the tie.
      return 2.0 * (DegreeContribution(spec, i, j) - P) + 1.0;
    case 11: {
      // Where o + P (or o + P + 1) is 0 the statistic has no finite value,
      // so there is no change to count.
      const double e = DegreeContribution(spec, i, j) + P;
      const double denominator = e * (e + 1.0);
      return denominator != 0.0 ? -1.0 / denominator : 0.0;
    }
    case 12: {
      const double e = DegreeContribution(spec, i, j) + P;
      const double denominator = e * (e + 1.0) * (e + 2.0);
      return denominator != 0.0 ? -2.0 / denominator : 0.0;
    }
    case 13:
      return spec.TwoPathTable(j, i);
    case 14: {
      int count = 0;
      for (int l = 1; l <= spec.NumberOfActors; ++l) {
        if (l != i && l != j && CurrentTie(l, i) && !CurrentTie(l, j)) ++count;
      }
      return count;
    }
    case 15: {
      // In a symmetric network the tie comes into being in both directions.
      if (!spec.Symmetric && !CurrentTie(j, i)) return 0.0;
      int count = 0;
      for (int l = 1; l <= spec.NumberOfActors; ++l) {
        if (l != i && l != j && CurrentTie(l, i) && CurrentTie(i, l) && !CurrentTie(l, j) && !CurrentTie(j, l)) {
          ++count;
        }
      }
      return count;
    }
    default:  // 16
      return BurtConstraint(spec, i, j);
  }
}

double DyadicContribution(const ModelSpecification& spec, int i, int j, int c, int slot) {
  const int n = spec.NumberOfActors;
  const int t = spec.CurrentPeriod;
  switch (slot) {
    case 1:
      return CentredDyad(spec, i, j, c);
    case 2:
      return spec.Symmetric || CurrentTie(j, i) ? CentredDyad(spec, i, j, c) : 0.0;
    case 3:
      return VisitDyadicCovariate(c, [&](auto value) {
        double sum = 0.0;
        for (int m = 1; m <= n; ++m) {
          if (ObservedTie(m, j, t)) sum += value(m, i);
        }
        return sum;
      });
    default:  // 4
      return VisitDyadicCovariate(c, [&](auto value) {
        double sum = 0.0;
        for (int m = 1; m <= n; ++m) {
          if (ObservedTie(i, m, t) && !CurrentTie(i, m)) sum += value(m, j);
        }
        return sum;
      });
  }
}

double CovariateContribution(const ModelSpecification& spec, int i, int j, int k, int slot, int P) {
  const double a = ActorValue(spec, i, k);
  const double b = ActorValue(spec, j, k);
  switch (slot) {
    case 1:
    case 2: {
      const double S = CovarSimilarity(spec, k, b, a);
      if (P == -1) return ReciprocatedByAlter(spec, i, j) ? S * TimeFactor(spec) : 0.0;
      if (P == 0) return S * TimeFactor(spec);
      if (P == 16) return Peripheral(spec, i, j, k).similarity / 3.0;
      return S * InteractionFactor(spec, i, j, P);
    }
    case 3:
    case 4: {
      const double S = CovarSimilarity(spec, k, b, a);
      if (P < 0) return ReciprocatedByAlter(spec, i, j) ? S * TimeFactor(spec) : 0.0;
      if (P == 0) return S * TimeFactor(spec);
      return S * SecondVariable(spec, i, j, P);
    }
    case 5:
    case 6:
      if (P == 16) return Peripheral(spec, i, j, k).configurations * a;
      return a * InteractionFactor(spec, i, j, P);
    case 7:
    case 8:
      if (P == 0) return a;
      return a * SecondVariable(spec, i, j, P);
    case 9:
      return b;
    default: {  // 10
      double sum = 0.0;
      for (int m = 1; m <= spec.NumberOfActors; ++m) {
        if (CurrentTie(m, i) && !CurrentTie(m, j)) sum += CovarSimilarity(spec, k, b, ActorValue(spec, m, k));
      }
      return -sum;
    }
  }
}

double IndexError(ModelSpecification& spec, const char* routine, int h, TextFile& OutFile, TextFile& LogFile,
                  bool& error) {
  ModelError(spec, std::string(routine) + " called for h = " + std::to_string(h) + ".", OutFile, LogFile);
  error = true;
  return 0.0;
}

// ----- Behaviour -----

// The q-th actor variable other than the behaviour variable's own, A + k.
int OtherVariable(const ModelSpecification& spec, int k, int q) { return q < spec.ConstantCovariates + k ? q : q + 1; }

// Change of the similarity to the alters (only the reciprocating ones when
// asked) when ego's value moves from z to z + delta.
double SimilarityChange(const ModelSpecification& spec, int i, int k, int delta, bool reciprocated_only) {
  const int variable = spec.ConstantCovariates + k;
  const double z = CurrentBehavior(i, k);
  double sum = 0.0;
  for (int j = 1; j <= spec.NumberOfActors; ++j) {
    if (!CurrentTie(i, j) || (reciprocated_only && !CurrentTie(j, i))) continue;
    const double zj = CurrentBehavior(j, k);
    sum += CovarSimilarity(spec, variable, zj, z + delta) - CovarSimilarity(spec, variable, zj, z);
  }
  return sum;
}

bool CovariateNumber(const ModelSpecification& spec, int P) { return P >= 1 && P <= ActorVariableCount(spec); }

double NeighbourhoodVariance(const ModelSpecification& spec, int i, int P) {
  int count = 0;
  double sum = 0.0;
  double squares = 0.0;
  for (int j = 1; j <= spec.NumberOfActors; ++j) {
    if (!CurrentTie(i, j)) continue;
    const double u = DataArrays.ConstCovars(j, P);
    ++count;
    sum += u;
    squares += u * u;
  }
  if (count == 0) return 0.0;
  const double mean = sum / count;
  return squares / count - mean * mean;
}

double LocalDensity(const ModelSpecification& spec, int i) {
  // The actors tied to or from ego, gathered once so the tie count among
  // them runs over them alone.
  std::array<int32_t, nmax + 1> neighbours;
  int c = 0;
  for (int j = 1; j <= spec.NumberOfActors; ++j) {
    if (j != i && (CurrentTie(i, j) || CurrentTie(j, i))) neighbours[++c] = j;
  }
  if (c < 2) return 0.0;
  int ties = 0;
  for (int p = 1; p <= c; ++p) {
    for (int q = 1; q <= c; ++q) {
      if (p != q && CurrentTie(neighbours[p], neighbours[q])) ++ties;
    }
  }
  return static_cast<double>(ties) / (static_cast<double>(c) * (c - 1));
}

}  // namespace

double Contr_fn(ModelSpecification& spec, int i, int j, TextFile& OutFile, TextFile& LogFile, bool& error, int h) {
  if (spec.NumberOfWaves <= 1) return ErgmContr_fn(spec, i, j, OutFile, LogFile, error, h);
  if (h < 1 || h > NetworkObjectiveEffectCount(spec)) return IndexError(spec, "Contr_fn", h, OutFile, LogFile, error);
  if (h <= kStructuralEffects) return StructuralContribution(spec, i, j, h);
  const int dyadic_end = kStructuralEffects + kDyadicSlots * DyadicCovariateCount(spec);
  if (h <= dyadic_end) {
    const int offset = h - kStructuralEffects - 1;
    return DyadicContribution(spec, i, j, offset / kDyadicSlots + 1, offset % kDyadicSlots + 1);
  }
  const int offset = h - dyadic_end - 1;
  return CovariateContribution(spec, i, j, offset / kCovariateSlots + 1, offset % kCovariateSlots + 1,
                               spec.ObjectiveParameters[h]);
}

void Contr_fnForAlters(ModelSpecification& spec, int i, std::span<const int> alters, int h, std::span<double> values,
                       TextFile& OutFile, TextFile& LogFile, bool& error) {
  const std::size_t count = alters.size();
  const auto each = [&](auto contribution) {
    for (std::size_t a = 0; a < count; ++a) values[a] = contribution(alters[a]);
  };
  // The effects of the usual network models, each with Contr_fn's own
  // expression; every other effect goes through Contr_fn alter by alter.
  if (spec.NumberOfWaves > 1 && h >= 1 && h <= NetworkObjectiveEffectCount(spec)) {
    switch (h) {
      case 1:
        each([](int) { return 1.0; });
        return;
      case 2:
        if (spec.Symmetric) {
          each([](int) { return 1.0; });
        } else {
          each([i](int j) { return static_cast<double>(Tie(j, i)); });
        }
        return;
      case 3: {
        // TransitivityTerm from i's two rows, found once.
        const int32_t* shared = spec.SharedOutTable.Row(i);
        if (spec.Symmetric) {
          each([shared](int j) { return static_cast<double>(shared[j]); });
        } else {
          const int32_t* paths = spec.TwoPathTable.Row(i);
          each([shared, paths](int j) { return static_cast<double>(shared[j] + paths[j]); });
        }
        return;
      }
      case 13:
        // The two-paths into ego: one row of the transposed table rather
        // than a column of TwoPathTable.
        if (TransposedTwoPathsKept(spec)) {
          const int32_t* into_ego = spec.TransposedTwoPathTable.Row(i);
          each([into_ego](int j) { return static_cast<double>(into_ego[j]); });
        } else {
          each([&spec, i](int j) { return static_cast<double>(spec.TwoPathTable(j, i)); });
        }
        return;
      default:
        break;
    }
    const int dyadic_end = kStructuralEffects + kDyadicSlots * DyadicCovariateCount(spec);
    if (h > dyadic_end) {
      const int offset = h - dyadic_end - 1;
      const int k = offset / kCovariateSlots + 1;
      const int slot = offset % kCovariateSlots + 1;
      const int P = spec.ObjectiveParameters[h];
      if ((slot == 1 || slot == 2) && P >= 1 && P != 16) {
        const double a = ActorValue(spec, i, k);
        each([&spec, i, k, P, a](int j) {
          const double S = CovarSimilarity(spec, k, ActorValue(spec, j, k), a);
          // Code 1, the plain similarity, has the factor 1.
          return S * (P == 1 ? 1.0 : InteractionFactor(spec, i, j, P));
        });
        return;
      }
    }
  }
  for (std::size_t a = 0; a < count; ++a) {
    values[a] = Contr_fn(spec, i, alters[a], OutFile, LogFile, error, h);
    if (error) return;
  }
}

double Contr_gn(ModelSpecification& spec, int i, int j, TextFile& OutFile, TextFile& LogFile, bool& error, int h) {
  const int D1 = spec.ConstantDyadicCovariates;
  if (h < 1 || h > 3 + D1 + ActorVariableCount(spec)) {
    return IndexError(spec, "Contr_gn", h, OutFile, LogFile, error);
  }
  const bool tie = CurrentTie(i, j);
  switch (h) {
    case 1:
      return tie ? 1.0 : 0.0;
    case 2:
      return tie && CurrentTie(j, i) ? 1.0 : 0.0;
    case 3:
      return tie ? 0.0 : spec.TwoPathTable(i, j);
    default:
      break;
  }
  if (!tie) return 0.0;
  if (h <= 3 + D1) return CentredDyad(spec, i, j, h - 3);
  const int k = h - 3 - D1;
  return CovarSimilarity(spec, k, DataArrays.ConstCovars(j, k), DataArrays.ConstCovars(i, k));
}

double Contr_fa(ModelSpecification& spec, int i, int s, TextFile& OutFile, TextFile& LogFile, bool& error, int P,
                int delta, int k) {
  const int V = ActorVariableCount(spec);
  if (s < 1 || s > 11 + V) return IndexError(spec, "Contr_fa", s, OutFile, LogFile, error);
  const int oi = spec.OutDegree[i];
  const double z = CurrentBehavior(i, k);
  switch (s) {
    case 1:
      return delta;
    case 2:
      return oi > 0 ? SimilarityChange(spec, i, k, delta, false) : 0.0;
    case 3:
      return static_cast<double>(delta) * spec.InDegree[i];
    case 4:
      return static_cast<double>(delta) * oi;
    case 5: {
      // Values centred at the observed mean of the first observation: with
      // raw scores the alters' mean hardly varies and the effect copies the
      // tendency.
      if (oi <= 0) return 0.0;
      const double centre = spec.BehaviorMeans[k];
      double sum = 0.0;
      for (int j = 1; j <= spec.NumberOfActors; ++j) {
        if (CurrentTie(i, j)) sum += CurrentBehavior(j, k) - centre;
      }
      return delta * sum / oi;
    }
    case 6:
      return oi > 0 ? SimilarityChange(spec, i, k, delta, true) : 0.0;
    case 7:
      // A variable number outside the actor variables names nothing.
      if (oi <= 0 || !CovariateNumber(spec, P)) return 0.0;
      return SimilarityChange(spec, i, k, delta, false) * DataArrays.ConstCovars(i, P);
    case 8:
      if (oi <= 1 || !CovariateNumber(spec, P)) return 0.0;
      return delta * NeighbourhoodVariance(spec, i, P);
    case 9: {
      if (oi <= 1) return 0.0;
      int pairs = 0;
      for (int l = 1; l <= spec.NumberOfActors; ++l) {
        if (l == i || !CurrentTie(l, i)) continue;
        pairs += oi - Tie(i, l);
      }
      return static_cast<double>(delta) * pairs;
    }
    case 10: {
      // The change of the number of alters with ego's value.
      if (oi <= 0) return 0.0;
      int change = 0;
      for (int j = 1; j <= spec.NumberOfActors; ++j) {
        if (!CurrentTie(i, j)) continue;
        const double zj = CurrentBehavior(j, k);
        if (zj == z + delta) ++change;
        if (zj == z) --change;
      }
      return change;
    }
    case 11:
      return delta * LocalDensity(spec, i);
    case 12:
      // The change of z^2, the statistic's own square.
      return delta * (2.0 * z + delta);
    default:
      return delta * ActorValue(spec, i, OtherVariable(spec, k, s - 12));
  }
}

double Contr_ga(ModelSpecification& spec, int i, int s, TextFile& OutFile, TextFile& LogFile, bool& error, int delta,
                int k) {
  const int BEC = BehaviorEndowmentEffectCount(spec);
  if (s < 1 || s > BEC * spec.BehaviorVariables) return IndexError(spec, "Contr_ga", s, OutFile, LogFile, error);
  if ((s - 1) / BEC + 1 != k) return 0.0;
  const int V = ActorVariableCount(spec);
  const int r = (s - 1) % BEC + 1;
  int u = r;
  if (r <= V + 3) {
    if (delta != 1) return 0.0;
  } else {
    if (delta != -1) return 0.0;
    u = r - (V + 3);
  }
  switch (u) {
    case 1:
      return 1.0;
    case 2:
      return spec.OutDegree[i] > 0 ? SimilarityChange(spec, i, k, delta, false) : 0.0;
    case 3:
      return spec.InDegree[i];
    case 4:
      return spec.OutDegree[i];
    default:
      return ActorValue(spec, i, OtherVariable(spec, k, u - 4));
  }
}

}  // namespace malvexa
