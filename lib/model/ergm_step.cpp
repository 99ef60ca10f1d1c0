#include "lib/model/ergm_step.h"

#include <algorithm>
#include <cstdint>

#include "lib/model/ergm_statistics.h"
#include "lib/model/model_workspace.h"
#include "lib/model/tie_changes.h"
#include "lib/project/data_arrays.h"
#include "lib/project/generator_slots.h"
#include "lib/project/numerics.h"
#include "lib/project/report_files.h"

namespace malvexa {

namespace {

// Redraws that can never succeed must end: after this many failures the
// caller checks whether any acceptable value exists at all.
constexpr int kRedrawsBeforeCheck = 10000;

double Draw() { return Uniform(Generators().MainGenerator); }
int DrawActor(int n) { return RandomInteger(Generators().MainGenerator, n) + 1; }
bool Fixed(int a, int b) { return TieStructural(a, b, 1); }
int Tie(int a, int b) { return CurrentTie(a, b) ? 1 : 0; }

int ComponentSize(const ModelSpecification& spec, int a) {
  const auto c = static_cast<std::size_t>(spec.ActorComponent[static_cast<std::size_t>(a)]);
  if (c < 1 || c >= spec.ComponentLists.size() || spec.ComponentLists[c].empty()) return 0;
  return spec.ComponentLists[c][0];
}

bool AnyFreePairFrom(int n, int a) {
  for (int b = 1; b <= n; ++b) {
    if (b != a && !Fixed(a, b)) return true;
  }
  return false;
}

// The two-path and shared-partner counts of the pair (a, b): from the tables
// while the tie changes keep them, else counted.
int TwoPaths(const ModelSpecification& spec, int a, int b) {
  if (spec.TwoPathTablesWanted && !spec.TwoPathTable.empty()) return spec.TwoPathTable(a, b);
  int count = 0;
  for (int u = 1; u <= spec.NumberOfActors; ++u) count += (u != a && u != b && CurrentTie(a, u) && CurrentTie(u, b));
  return count;
}
int SharedOut(const ModelSpecification& spec, int a, int b) {
  if (spec.TwoPathTablesWanted && !spec.SharedOutTable.empty()) return spec.SharedOutTable(a, b);
  int count = 0;
  for (int u = 1; u <= spec.NumberOfActors; ++u) count += (u != a && u != b && CurrentTie(a, u) && CurrentTie(b, u));
  return count;
}
int SharedIn(const ModelSpecification& spec, int a, int b) {
  if (spec.TwoPathTablesWanted && !spec.SharedInTable.empty()) return spec.SharedInTable(a, b);
  int count = 0;
  for (int u = 1; u <= spec.NumberOfActors; ++u) count += (u != a && u != b && CurrentTie(u, a) && CurrentTie(u, b));
  return count;
}

enum class ThirdActorCount { kDirectAndIndirect, kIndirect, kAlternatingTriangles, kAlternatingTwoPaths };

// Positions 14, 15, 18 and 19: the pairs (i, k) and (k, j) whose two-path
// status the tie (i, j) changes, over every third actor k. Plain integers
// count them, whatever the number of actors.
double ThirdActorChange(const ModelSpecification& spec, int i, int j, ThirdActorCount what) {
  const int n = spec.NumberOfActors;
  const int xij = Tie(i, j);
  const double w18 = spec.AlternatingWeights[3];
  const double w19 = spec.AlternatingWeights[4];
  int64_t first_count = 0;
  int64_t second_count = 0;
  double first_sum = 0;
  double second_sum = 0;
  for (int k = 1; k <= n; ++k) {
    if (k == i || k == j) continue;
    const bool x_ik = CurrentTie(i, k), x_jk = CurrentTie(j, k), x_ki = CurrentTie(k, i), x_kj = CurrentTie(k, j);
    switch (what) {
      case ThirdActorCount::kDirectAndIndirect:
        if (x_ik && x_jk && TwoPaths(spec, i, k) - xij == 0) ++first_count;
        if (x_ki && x_kj && TwoPaths(spec, k, j) - xij == 0) ++second_count;
        break;
      case ThirdActorCount::kIndirect:
        if (x_jk && TwoPaths(spec, i, k) - xij == 0) ++first_count;
        if (x_ki && TwoPaths(spec, k, j) - xij == 0) ++second_count;
        break;
      case ThirdActorCount::kAlternatingTriangles:
        if (x_ik && x_jk) first_sum += SafeExp((TwoPaths(spec, i, k) - xij) * w18);
        if (x_ki && x_kj) second_sum += SafeExp((TwoPaths(spec, k, j) - xij) * w18);
        break;
      case ThirdActorCount::kAlternatingTwoPaths:
        if (x_jk) first_sum += SafeExp((TwoPaths(spec, i, k) - xij) * w19);
        if (x_ki) second_sum += SafeExp((TwoPaths(spec, k, j) - xij) * w19);
        break;
    }
  }
  const int tp = TwoPaths(spec, i, j);
  switch (what) {
    case ThirdActorCount::kDirectAndIndirect:
      return static_cast<double>((tp >= 1 ? 1 : 0) + first_count + second_count);
    case ThirdActorCount::kIndirect:
      return static_cast<double>(first_count + second_count);
    case ThirdActorCount::kAlternatingTriangles:
      return spec.ObjectiveParameters[18] * (1 - SafeExp(tp * w18)) + first_sum + second_sum;
    case ThirdActorCount::kAlternatingTwoPaths:
      return first_sum + second_sum;
  }
  return 0.0;
}

// Centred dyadic covariate c of the pair (a, b); a missing value adds nothing,
// as in the statistics.
double CentredDyad(const ModelSpecification& spec, int a, int b, int c) {
  if (DyadicMissing(a, b, c)) return 0.0;
  return DyadicCovariate(a, b, c) - spec.DyadicMeans[c];
}

double CovariateValue(int a, int k) { return ConstCovarMissing(a, k) ? 0.0 : DataArrays.ConstCovars(a, k); }

// Covariate positions (h > 19). Missing values contribute nothing, so that
// every change equals the difference of the statistics.
double CovariateChange(const ModelSpecification& spec, int i, int j, int h) {
  const bool symmetric = spec.Symmetric;
  const int D1 = spec.ConstantDyadicCovariates;
  const int V = spec.ConstantCovariates + spec.ChangingVariables;
  int rel = h - 19;
  if (rel <= D1) {
    const double forward = CentredDyad(spec, i, j, rel);
    return symmetric ? forward + CentredDyad(spec, j, i, rel) : forward;
  }
  rel -= D1;
  if (rel <= 3 * V) {
    const int k = (rel - 1) / 3 + 1;
    const int slot = (rel - 1) % 3 + 1;
    if (slot == 3) {
      if (ConstCovarMissing(i, k) || ConstCovarMissing(j, k)) return 0.0;
      const double similarity =
          CovarSimilarity(spec, k, DataArrays.ConstCovars(i, k), DataArrays.ConstCovars(j, k));
      return symmetric ? 2 * similarity : similarity;
    }
    if (symmetric) return CovariateValue(i, k) + CovariateValue(j, k);
    return slot == 1 ? CovariateValue(j, k) : CovariateValue(i, k);
  }
  rel -= 3 * V;
  // The reciprocity statistic sums over both ties of a mutual dyad: a tie that
  // closes a dyad adds the covariate of both directions.
  const double both = CentredDyad(spec, i, j, rel) + CentredDyad(spec, j, i, rel);
  return symmetric ? both : Tie(j, i) * both;
}

// The four outcomes of a step, as the chain uses them.
class ErgmChain {
 public:
  ErgmChain(ModelSpecification& spec, bool& step_error, std::string& message, TextFile& out, TextFile& log,
            bool& routine_error)
      : spec_(spec),
        step_error_(step_error),
        message_(message),
        out_(out),
        log_(log),
        routine_error_(routine_error),
        n_(spec.NumberOfActors),
        symmetric_(spec.Symmetric) {}

  void Run();

 private:
  // After a failed contribution the model has been released: nothing is read
  // or changed any more.
  bool Failed() const { return routine_error_; }
  double Delta(int a, int b) {
    if (Failed()) return 0.0;
    return ErgmToggleContribution(spec_, a, b, out_, log_, routine_error_);
  }
  int X(int a, int b) const { return Failed() ? 0 : Tie(a, b); }
  void Toggle(int a, int b) {
    if (!Failed()) ChangeTie(spec_, a, b);
  }
  void Accept() { ++spec_.AcceptedSteps; }
  // Metropolis-Hastings: a uniform is drawn only when d < 0.
  static bool MetropolisAccepts(double d) { return d >= 0 || Draw() < SafeExp(d); }
  // A draw that nothing can satisfy is a fatal model error: reported in
  // both files, and the run ends.
  void Hopeless(const std::string& text) {
    hopeless_ = true;
    step_error_ = true;
    routine_error_ = true;
    message_ = text;
    ModelError(spec_, text, out_, log_);
  }

  void InversionStep();
  void Invert();
  bool ChoosePair(int& i, int& j);
  void AdvanceScan();
  bool UniformPartner(int i, int j, bool exclude_reverse, bool skip_fixed, int& k, int& l);
  bool ComponentPartner(int i, int j, bool exclude_reverse, int& k, int& l);
  bool AnyComponentOffersASecondPair() const;
  void GibbsTie(int i, int j);
  void GibbsDyad(int i, int j);
  void GibbsDyadConditional(int i, int j);
  void GibbsTriplet(int i, int j);
  void MetropolisTie(int i, int j);
  void MetropolisDyad(int i, int j);
  void DegreePreserving(int i, int j);

  ModelSpecification& spec_;
  bool& step_error_;
  std::string& message_;
  TextFile& out_;
  TextFile& log_;
  bool& routine_error_;
  const int n_;
  const bool symmetric_;
  bool hopeless_ = false;
};

// The complement of the network over the free pairs, set directly.
void ErgmChain::Invert() {
  for (int a = 1; a <= n_; ++a) {
    for (int b = 1; b <= n_; ++b) {
      if (a == b || TieMissing(a, b, 1) || Fixed(a, b)) continue;
      SetCurrentTie(a, b, !CurrentTie(a, b));
    }
  }
}

void ErgmChain::InversionStep() {
  TPVector before, after;
  ActorCounts degrees{};
  ErgmStatistics(spec_, before, degrees, 1);
  double vertex = 0;
  if (spec_.VertexPar) {
    for (int a = 1; a <= n_; ++a) {
      const auto row = static_cast<std::size_t>(a);
      vertex += (n_ - 1 - 2 * spec_.OutDegree[row]) * spec_.OutVertexParameters[row] +
                (n_ - 1 - 2 * spec_.InDegree[row]) * spec_.InVertexParameters[row];
    }
  }
  Invert();
  ErgmStatistics(spec_, after, degrees, 1);
  // The k-th included objective effect is weighted by the k-th statistic.
  double sum = 0;
  int k = 0;
  for (int h = 1; h <= std::min(ObjectiveEffectCount(spec_), ccmax) && k < pmax; ++h) {
    if (!spec_.ObjectiveIncluded[h]) continue;
    ++k;
    sum += spec_.ObjectiveValues[h] * (after[k] - before[k]);
  }
  const double L = vertex + sum;
  // Unlike the tie steps, an inversion with L = 0 draws its uniform.
  const bool accepted = spec_.Gibbs < 4 ? Draw() < Logistic(L) : (L > 0 || Draw() < SafeExp(L));
  if (accepted) {
    InitialiseRunningStatistics(spec_);
  } else {
    Invert();
  }
}

// Systematic scan over the ordered pairs: (1, 2), (1, 3), ..., (n, n - 1).
void ErgmChain::AdvanceScan() {
  ++spec_.ScanReceiver;
  if (spec_.ScanReceiver == spec_.ScanSender) ++spec_.ScanReceiver;
  if (spec_.ScanReceiver > n_) {
    ++spec_.ScanSender;
    spec_.ScanReceiver = 1;
    if (spec_.ScanSender > n_) {
      spec_.ScanSender = 1;
      spec_.ScanReceiver = 2;
    }
  }
}

bool ErgmChain::ChoosePair(int& i, int& j) {
  if (n_ < 2) {
    Hopeless("Too few actors for the one-observation chain.");
    return false;
  }
  const auto any_free_pair = [this] {
    for (int a = 1; a <= n_; ++a) {
      if (AnyFreePairFrom(n_, a)) return true;
    }
    return false;
  };
  if (spec_.Gibbs <= 3) {
    // n * n scan positions pass every ordered pair.
    int64_t attempts = 0;
    do {
      AdvanceScan();
      i = spec_.ScanSender;
      j = spec_.ScanReceiver;
      if (++attempts == int64_t{n_} * n_ + 1 && !any_free_pair()) {
        Hopeless("No pair of actors can change in the one-observation chain.");
        return false;
      }
    } while (Fixed(i, j));
    return true;
  }

  const bool several = spec_.SeveralComponents;
  const int need = symmetric_ ? 3 : 2;
  for (;;) {
    i = DrawActor(n_);
    if (several) {
      int attempts = 0;
      while (ComponentSize(spec_, i) < need) {
        if (++attempts == kRedrawsBeforeCheck) {
          bool any = false;
          for (int a = 1; a <= n_ && !any; ++a) any = ComponentSize(spec_, a) >= need;
          if (!any) {
            Hopeless("No structural component has enough actors for the one-observation chain.");
            return false;
          }
        }
        i = DrawActor(n_);
      }
    }
    int attempts = 0;
    bool stuck = false;
    do {
      j = several ? ErgmPickAlter(spec_, i) : DrawActor(n_);
      if (++attempts == kRedrawsBeforeCheck && !AnyFreePairFrom(n_, i)) {
        stuck = true;
        break;
      }
    } while (j < 1 || Fixed(i, j));
    if (!stuck) return true;
    // Every pair of i is fixed: the pair is drawn again as a whole, unless no
    // actor that can be drawn has a free pair.
    bool any = false;
    for (int a = 1; a <= n_ && !any; ++a) {
      any = (!several || ComponentSize(spec_, a) >= need) && AnyFreePairFrom(n_, a);
    }
    if (!any) {
      Hopeless("No pair of actors can change in the one-observation chain.");
      return false;
    }
  }
}

// A second pair for the conditional Gibbs kinds: two different actors, not
// the first pair (nor its reverse), not fixed when asked.
bool ErgmChain::UniformPartner(int i, int j, bool exclude_reverse, bool skip_fixed, int& k, int& l) {
  const auto refused = [&](int a, int b) {
    return a == b || (a == i && b == j) || (exclude_reverse && a == j && b == i) || (skip_fixed && Fixed(a, b));
  };
  int attempts = 0;
  do {
    k = DrawActor(n_);
    l = DrawActor(n_);
    if (++attempts == kRedrawsBeforeCheck) {
      bool any = false;
      for (int a = 1; a <= n_ && !any; ++a) {
        for (int b = 1; b <= n_ && !any; ++b) any = !refused(a, b);
      }
      if (!any) {
        Hopeless("No second pair of actors can change in the one-observation chain.");
        return false;
      }
    }
  } while (refused(k, l));
  return true;
}

// A component of three or more actors with a free pair: some actor of it
// can be i with that pair as its second pair.
bool ErgmChain::AnyComponentOffersASecondPair() const {
  for (std::size_t c = 1; c < spec_.ComponentLists.size(); ++c) {
    const auto& members = spec_.ComponentLists[c];
    if (members.empty() || members[0] < 3 || static_cast<std::size_t>(members[0]) >= members.size()) continue;
    const auto z = static_cast<std::size_t>(members[0]);
    for (std::size_t p = 1; p <= z; ++p) {
      for (std::size_t q = 1; q <= z; ++q) {
        if (p != q && !Fixed(members[p], members[q])) return true;
      }
    }
  }
  return false;
}

// The second pair of the conditional Metropolis-Hastings kinds: within i's
// structural component when there are several, else any two actors; never a
// fixed pair.
bool ErgmChain::ComponentPartner(int i, int j, bool exclude_reverse, int& k, int& l) {
  const bool several = spec_.SeveralComponents;
  const auto refused = [&](int a, int b) {
    return a == b || (a == i && b == j) || (exclude_reverse && a == j && b == i) || Fixed(a, b);
  };
  const int own = spec_.ActorComponent[static_cast<std::size_t>(i)];
  const auto candidate = [&](int a) {
    return !several || (a != i && spec_.ActorComponent[static_cast<std::size_t>(a)] == own);
  };
  // Whether no second pair can be drawn for i; answered once per call. Then
  // the step leaves the network as it is, unless no component offers a
  // second pair to any actor: the chain could never move.
  bool checked = false;
  const auto hopeless = [&] {
    if (checked) return false;
    checked = true;
    for (int a = 1; a <= n_; ++a) {
      for (int b = 1; b <= n_; ++b) {
        if (candidate(a) && candidate(b) && !refused(a, b)) return false;
      }
    }
    if (!several || !AnyComponentOffersASecondPair()) {
      Hopeless("No second pair of actors can change in the one-observation chain.");
    }
    return true;
  };
  // Two actors besides i are needed: a smaller component is known at once.
  if (several && ComponentSize(spec_, i) < 3) {
    if (!AnyComponentOffersASecondPair()) {
      Hopeless("No second pair of actors can change in the one-observation chain.");
    }
    return false;
  }
  int attempts = 0;
  for (;;) {
    if (++attempts == kRedrawsBeforeCheck && hopeless()) return false;
    if (several) {
      k = ErgmPickAlter(spec_, i);
      if (k < 1) {
        if (hopeless()) return false;
        continue;
      }
      int tries = 0;
      bool stuck = false;
      do {
        l = ErgmPickAlter(spec_, i);
        if (++tries == kRedrawsBeforeCheck) {
          stuck = true;
          for (int b = 1; b <= n_ && stuck; ++b) stuck = !(candidate(b) && !Fixed(k, b));
          if (stuck) break;
        }
      } while (Fixed(k, l));
      // No free pair from k: k is drawn again.
      if (stuck) {
        if (hopeless()) return false;
        continue;
      }
    } else {
      k = DrawActor(n_);
      do {
        l = DrawActor(n_);
      } while (l == k);
    }
    if (!refused(k, l)) return true;
  }
}

void ErgmChain::GibbsTie(int i, int j) {
  if (!spec_.Cconditional) {
    const double p = Logistic(Delta(i, j));
    if (Failed()) return;
    if (Draw() < p) {
      Toggle(i, j);
      Accept();
    }
    return;
  }
  int k = 0, l = 0;
  if (!UniformPartner(i, j, false, true, k, l)) return;
  if (X(i, j) == X(k, l)) return;
  const double d1 = Delta(i, j);
  Toggle(i, j);
  const double d2 = Delta(k, l);
  if (Failed()) return;
  if (Draw() < Logistic(d1 + d2)) {
    Toggle(k, l);
    Accept();
  } else {
    Toggle(i, j);
  }
}

void ErgmChain::GibbsDyad(int i, int j) {
  if (spec_.Cconditional) {
    GibbsDyadConditional(i, j);
    return;
  }
  // The four states of the dyad, weighted relative to the current one.
  const double w1 = SafeExp(Delta(i, j));
  const double w3 = SafeExp(Delta(j, i));
  Toggle(i, j);
  const double w2 = w1 * SafeExp(Delta(j, i));
  Toggle(i, j);
  if (Failed()) return;
  const double u = Draw() * (1 + w1 + w2 + w3);
  if (u < 1) return;
  if (u < 1 + w1) {
    Toggle(i, j);
  } else if (u < 1 + w1 + w2) {
    Toggle(i, j);
    Toggle(j, i);
  } else {
    Toggle(j, i);
  }
  Accept();
}

// Exchanges between two dyads that keep the number of ties (and with it the
// numbers of mutual and asymmetric dyads).
void ErgmChain::GibbsDyadConditional(int i, int j) {
  int k = 0, l = 0;
  if (!UniformPartner(i, j, true, false, k, l)) return;
  const int t = X(i, j) + X(j, i) + X(k, l) + X(l, k);
  if (t == 0 || t == 4) return;
  if (t == 1 || t == 3) {
    const bool first_symmetric = X(i, j) == X(j, i);
    const int g = first_symmetric ? i : k, f = first_symmetric ? j : l;
    const int p = first_symmetric ? k : i, q = first_symmetric ? l : j;
    // (e, d): the tie of the asymmetric dyad with the symmetric dyad's value.
    const bool same = X(p, q) == X(g, f);
    const int e = same ? p : q, d = same ? q : p;
    double z = Delta(e, d);
    Toggle(e, d);
    z += Delta(d, e);
    Toggle(e, d);
    const double a1 = SafeExp(z);
    const double de = Delta(d, e);
    Toggle(d, e);
    const double a2 = SafeExp(de + Delta(g, f));
    const double a3 = SafeExp(de + Delta(f, g));
    Toggle(d, e);
    if (Failed()) return;
    const double u = Draw() * (1 + a1 + a2 + a3);
    if (u < 1) return;
    if (u < 1 + a1) {
      Toggle(e, d);
      Toggle(d, e);
    } else if (u < 1 + a1 + a2) {
      Toggle(d, e);
      Toggle(g, f);
    } else {
      Toggle(d, e);
      Toggle(f, g);
    }
    Accept();
    return;
  }
  if (X(i, j) == X(j, i)) {
    // One dyad mutual, the other null: both are exchanged or nothing. The
    // log ratio takes all four tie changes, the last one evaluated with the
    // other three made.
    double s = Delta(i, j);
    Toggle(i, j);
    s += Delta(j, i);
    Toggle(j, i);
    s += Delta(k, l);
    Toggle(k, l);
    s += Delta(l, k);
    if (Failed()) return;
    if (Draw() < Logistic(s)) {
      Toggle(l, k);
      Accept();
    } else {
      Toggle(k, l);
      Toggle(j, i);
      Toggle(i, j);
    }
    return;
  }
  // Both dyads asymmetric: either, both or neither reversed.
  double z1 = Delta(i, j);
  Toggle(i, j);
  z1 += Delta(j, i);
  Toggle(j, i);
  const double b1 = SafeExp(z1);
  double z2 = Delta(k, l);
  Toggle(k, l);
  z2 += Delta(l, k);
  Toggle(l, k);
  const double b2 = b1 * SafeExp(z2);
  double z3 = Delta(i, j);
  Toggle(i, j);
  z3 += Delta(j, i);
  Toggle(j, i);
  const double b3 = b2 * SafeExp(z3);
  if (Failed()) return;
  // The network now has dyad (k, l) reversed alone.
  const double u = Draw() * (1 + b1 + b2 + b3);
  if (u < 1 + b1) {
    Toggle(k, l);
    Toggle(l, k);
    if (u < 1) return;
    Toggle(i, j);
    Toggle(j, i);
  } else if (u < 1 + b1 + b2) {
    Toggle(i, j);
    Toggle(j, i);
  }
  Accept();
}

void ErgmChain::GibbsTriplet(int i, int j) {
  if (n_ < 3) {
    Hopeless("Gibbs steps for triplets need at least 3 actors.");
    return;
  }
  int k = 0;
  do {
    k = DrawActor(n_);
  } while (k == i || k == j);
  const bool backward = Draw() >= 0.5;
  const int A = backward ? k : i, B = backward ? i : k;

  if (!spec_.Cconditional) {
    // All eight states, weighted by the products along the toggles that
    // reach them.
    const double c1 = SafeExp(Delta(i, j));
    const double c2 = SafeExp(Delta(j, k));
    const double c3 = SafeExp(Delta(A, B));
    Toggle(i, j);
    const double c12 = c1 * SafeExp(Delta(j, k));
    const double c13 = c1 * SafeExp(Delta(A, B));
    Toggle(A, B);
    const double c123 = c13 * SafeExp(Delta(j, k));
    Toggle(i, j);
    const double c23 = c3 * SafeExp(Delta(j, k));
    Toggle(A, B);
    if (Failed()) return;
    const double u = Draw() * (1 + c1 + c2 + c3 + c12 + c13 + c23 + c123);
    double cumulative = 1;
    if (u <= cumulative) return;
    const struct {
      double weight;
      bool ij, jk, ab;
    } states[] = {{c1, true, false, false},  {c2, false, true, false}, {c3, false, false, true},
                  {c12, true, true, false},  {c13, true, false, true}, {c23, false, true, true},
                  {c123, true, true, true}};
    for (std::size_t s = 0; s < std::size(states); ++s) {
      cumulative += states[s].weight;
      if (u <= cumulative || s + 1 == std::size(states)) {
        if (states[s].ij) Toggle(i, j);
        if (states[s].jk) Toggle(j, k);
        if (states[s].ab) Toggle(A, B);
        break;
      }
    }
    Accept();
    return;
  }

  const int t = X(i, j) + X(j, k) + X(A, B);
  if (t == 0 || t == 3) return;
  // (e, d): the tie whose value differs from the other two.
  const int odd_value = t == 1 ? 1 : 0;
  int ties[3][2] = {{i, j}, {j, k}, {A, B}};
  int odd = 0;
  while (X(ties[odd][0], ties[odd][1]) != odd_value) ++odd;
  const int e = ties[odd][0], d = ties[odd][1];
  const int* first = ties[odd == 0 ? 1 : 0];
  const int* second = ties[odd == 2 ? 1 : 2];
  const double q = Delta(e, d);
  Toggle(e, d);
  const double h1 = SafeExp(q + Delta(first[0], first[1]));
  const double h2 = SafeExp(q + Delta(second[0], second[1]));
  if (Failed()) return;
  const double u = Draw() * (1 + h1 + h2);
  if (u < 1) {
    Toggle(e, d);
    return;
  }
  if (u < 1 + h1) {
    Toggle(first[0], first[1]);
  } else {
    Toggle(second[0], second[1]);
  }
  Accept();
}

void ErgmChain::MetropolisTie(int i, int j) {
  if (!spec_.Cconditional) {
    const double d = Delta(i, j);
    if (Failed()) return;
    if (MetropolisAccepts(d)) {
      Toggle(i, j);
      Accept();
    }
    return;
  }
  int k = 0, l = 0;
  if (!ComponentPartner(i, j, false, k, l)) return;
  if (X(i, j) == X(k, l)) return;
  double d = Delta(i, j);
  Toggle(i, j);
  d += Delta(k, l);
  if (Failed()) return;
  if (MetropolisAccepts(d)) {
    Toggle(k, l);
    Accept();
  } else {
    Toggle(i, j);
  }
}

// Both ties of a dyad change together. An undirected network's contribution
// of (i, j) is already that of the edge; a directed dyad adds the
// contribution of (j, i) after (i, j) has changed.
void ErgmChain::MetropolisDyad(int i, int j) {
  // A dyad with a fixed tie cannot change as a whole.
  if (Fixed(j, i)) return;
  double d = Delta(i, j);
  if (Failed()) return;
  if (X(i, j) == X(j, i) && spec_.Cconditional) {
    int k = 0, l = 0;
    if (!ComponentPartner(i, j, true, k, l)) return;
    // The second dyad must be symmetric of the other kind.
    if (X(k, l) == X(i, j) || X(l, k) == X(i, j) || Fixed(l, k)) return;
    Toggle(i, j);
    if (!symmetric_) d += Delta(j, i);
    Toggle(j, i);
    d += Delta(k, l);
    if (!symmetric_) {
      Toggle(k, l);
      d += Delta(l, k);
    }
    if (Failed()) return;
    if (MetropolisAccepts(d)) {
      if (symmetric_) Toggle(k, l);
      Toggle(l, k);
      Accept();
    } else {
      if (!symmetric_) Toggle(k, l);
      Toggle(i, j);
      Toggle(j, i);
    }
    return;
  }
  if (symmetric_) {
    if (MetropolisAccepts(d)) {
      Toggle(i, j);
      Toggle(j, i);
      Accept();
    }
    return;
  }
  Toggle(i, j);
  d += Delta(j, i);
  if (Failed()) return;
  if (MetropolisAccepts(d)) {
    Toggle(j, i);
    Accept();
  } else {
    Toggle(i, j);
  }
}

void ErgmChain::DegreePreserving(int i, int j) {
  if (n_ < 4) {
    Hopeless("Steps conditional on in- and out-degrees need at least 4 actors.");
    return;
  }
  if (Draw() >= 0.5) {
    // Reversal of a 3-cycle: i -> k -> j -> i all v, the reverse cycle all not v.
    int k = 0;
    do {
      k = DrawActor(n_);
    } while (k == i || k == j);
    const int v = X(i, k);
    if (!(X(k, j) == v && X(j, i) == v && X(i, j) != v && X(j, k) != v && X(k, i) != v)) return;
    double s = Delta(i, j);
    Toggle(i, j);
    s += Delta(j, k);
    Toggle(j, k);
    s += Delta(k, i);
    Toggle(k, i);
    s += Delta(j, i);
    Toggle(j, i);
    s += Delta(k, j);
    Toggle(k, j);
    s += Delta(i, k);
    if (Failed()) return;
    if (MetropolisAccepts(s)) {
      Toggle(i, k);
      Accept();
    } else {
      Toggle(k, j);
      Toggle(j, i);
      Toggle(k, i);
      Toggle(j, k);
      Toggle(i, j);
    }
    return;
  }
  // Swap of a rectangle: i -> k and j -> l against i -> l and j -> k.
  int k = 0, l = 0;
  do {
    k = DrawActor(n_);
    l = DrawActor(n_);
  } while (k == l || k == i || k == j || l == i || l == j);
  const int v = X(i, k);
  if (!(X(j, l) == v && X(i, l) != v && X(j, k) != v)) return;
  double s = Delta(i, k);
  Toggle(i, k);
  s += Delta(i, l);
  Toggle(i, l);
  s += Delta(j, k);
  Toggle(j, k);
  s += Delta(j, l);
  if (Failed()) return;
  if (MetropolisAccepts(s)) {
    Toggle(j, l);
    Accept();
  } else {
    Toggle(j, k);
    Toggle(i, l);
    Toggle(i, k);
  }
}

void ErgmChain::Run() {
  const bool structural = spec_.StructuralWave.size() > 1 && spec_.StructuralWave[1];
  bool inverted = false;
  if (spec_.InversionSteps) {
    // The uniform is drawn whether or not an inversion can be made.
    const double u = Draw();
    if (u < 0.01 && !spec_.Cconditional && !structural) {
      InversionStep();
      inverted = true;
    }
  }
  if (!inverted) {
    int i = 0, j = 0;
    if (!ChoosePair(i, j)) return;
    switch (spec_.Gibbs) {
      case 1: GibbsTie(i, j); break;
      case 2: GibbsDyad(i, j); break;
      case 3: GibbsTriplet(i, j); break;
      case 4: MetropolisTie(i, j); break;
      case 5: MetropolisDyad(i, j); break;
      case 6: DegreePreserving(i, j); break;
      default: break;
    }
    if (hopeless_) return;
  }
  if (routine_error_) {
    message_ = "error in ErgmUtilityGain";
    step_error_ = true;
  }
  if (spec_.SimulationError) {
    message_ = spec_.SimulationErrorMessage;
    step_error_ = true;
  }
}

}  // namespace

double ErgmContr_fn(ModelSpecification& spec, int i, int j, TextFile& OutFile, TextFile& LogFile, bool& error,
                    int h) {
  if (h < 1 || h > NetworkObjectiveEffectCount(spec)) {
    error = true;
    ModelError(spec, "ErgmContr_fn called for h = " + IntToText(h) + ".", OutFile, LogFile);
    return 0.0;
  }
  const bool symmetric = spec.Symmetric;
  const int xij = Tie(i, j);
  const int xji = Tie(j, i);
  const int oi = spec.OutDegree[static_cast<std::size_t>(i)];
  const int oj = spec.OutDegree[static_cast<std::size_t>(j)];
  const int di = spec.InDegree[static_cast<std::size_t>(i)];
  const int dj = spec.InDegree[static_cast<std::size_t>(j)];
  const auto parameter = [&spec](int position) { return static_cast<double>(spec.ObjectiveParameters[position]); };
  switch (h) {
    case 1:
      return 1.0;
    case 2:
      return symmetric ? 1.0 : xji;
    case 3:
      return symmetric ? oi + dj - 2 * xij : oi - xij;
    case 4:
      return symmetric ? oi + dj - 2 * xij : dj - xij;
    case 5:
      return di + oj - 2 * xji;
    case 6:
      return symmetric ? SharedOut(spec, i, j) : SharedOut(spec, i, j) + SharedIn(spec, i, j) + TwoPaths(spec, i, j);
    case 7:
      return TwoPaths(spec, j, i);
    case 8:
    case 9:
    case 10:
    case 11: {
      const int k = h <= 9 ? 2 : 3;
      if (symmetric) return Binomial(oi - xij, k) + Binomial(dj - xji, k);
      return (h == 8 || h == 10) ? Binomial(oi - xij, k) : Binomial(dj - xij, k);
    }
    case 12: {
      const double ei = oi - xij + parameter(12);
      const double first = -1 / (ei * (ei + 1));
      if (!symmetric) return first;
      const double ej = oj - xji + parameter(12);
      return first - 1 / (ej * (ej + 1));
    }
    case 13: {
      const double ei = oi - xij + parameter(13);
      if (!symmetric) return -2 / (ei * (ei + 1) * (ei + 2));
      const double ej = oj - xji + parameter(13);
      return -2 * (1 / (ei * (ei + 1) * (ei + 2)) + 1 / (ej * (ej + 1) * (ej + 2)));
    }
    case 14:
      return ThirdActorChange(spec, i, j, ThirdActorCount::kDirectAndIndirect);
    case 15:
      return ThirdActorChange(spec, i, j, ThirdActorCount::kIndirect);
    case 16: {
      const double w = spec.AlternatingWeights[1];
      if (!symmetric) return parameter(16) * (1 - SafeExp((oi - xij) * w));
      return parameter(16) * (2 - SafeExp((oi - xij) * w) - SafeExp((oj - xji) * w));
    }
    case 17: {
      const double w = spec.AlternatingWeights[2];
      if (!symmetric) return parameter(17) * (1 - SafeExp((dj - xij) * w));
      return parameter(17) * (2 - SafeExp((oi - xij) * w) - SafeExp((oj - xji) * w));
    }
    case 18:
      return ThirdActorChange(spec, i, j,
                              spec.ObjectiveParameters[18] == 1 ? ThirdActorCount::kDirectAndIndirect
                                                                : ThirdActorCount::kAlternatingTriangles);
    case 19:
      return ThirdActorChange(spec, i, j,
                              spec.ObjectiveParameters[19] == 1 ? ThirdActorCount::kIndirect
                                                                : ThirdActorCount::kAlternatingTwoPaths);
    default:
      return CovariateChange(spec, i, j, h);
  }
}

double ErgmToggleContribution(ModelSpecification& spec, int i, int j, TextFile& OutFile, TextFile& LogFile,
                              bool& error) {
  if (i == j) return 0.0;
  double s = 0;
  for (int h = std::min(NetworkObjectiveEffectCount(spec), ccmax); h >= 1; --h) {
    if (!spec.ObjectiveIncluded[h]) continue;
    s += ErgmContr_fn(spec, i, j, OutFile, LogFile, error, h) * spec.ObjectiveValues[h];
    if (error) return 0.0;
  }
  if (spec.VertexPar) {
    s = s + spec.OutVertexParameters[static_cast<std::size_t>(i)] + spec.InVertexParameters[static_cast<std::size_t>(j)];
  }
  return CurrentTie(i, j) ? -s : s;
}

int ErgmPickAlter(ModelSpecification& spec, int i) {
  const int n = spec.NumberOfActors;
  if (!spec.SeveralComponents) {
    int j = 0;
    int attempts = 0;
    do {
      j = DrawActor(n);
      if (++attempts == kRedrawsBeforeCheck) {
        bool any = false;
        for (int a = 1; a <= n && !any; ++a) any = a != i && spec.ActiveActor[static_cast<std::size_t>(a)];
        if (!any) return 0;
      }
    } while (!spec.ActiveActor[static_cast<std::size_t>(j)] || j == i);
    return j;
  }
  const auto c = static_cast<std::size_t>(spec.ActorComponent[static_cast<std::size_t>(i)]);
  if (c < 1 || c >= spec.ComponentLists.size() || spec.ComponentLists[c].empty()) return 0;
  const auto& members = spec.ComponentLists[c];
  const int z = members[0];
  if (z <= 1) return 0;
  int j = 0;
  do {
    j = members[static_cast<std::size_t>(RandomInteger(Generators().MainGenerator, z)) + 1];
  } while (j == i);
  return j;
}

void ErgmStep(ModelSpecification& spec, bool& stepError, std::string& message, TextFile& OutFile, TextFile& LogFile,
              bool& routineError) {
  ErgmChain(spec, stepError, message, OutFile, LogFile, routineError).Run();
}

}  // namespace malvexa
