/*
 * Checks the model's four contribution functions, Contr_fn, Contr_gn, Contr_fa and Contr_ga,
 * against values worked out independently with plain loops over the data arrays. Each randomized
 * test builds a seeded random project, wraps its specification in an Oracle, and compares the
 * returned contribution with the change in an actor's statistic when a tie is toggled or a
 * behaviour value moves by one, or with a written-out formula where no such statistic exists. The
 * case lists pair each effect position and parameter with that statistic and are reused to relate
 * the target statistics to sums over actors. The contribution has to be asked for before the
 * oracle changes the global arrays, and the arrays have to be restored before the next call,
 * because both sides read the same data. Hand-computed small networks, parameter poles and
 * positions outside the tables complete the checks.
 */
#include "lib/model/contributions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "lib/model/state_statistics.h"
#include "lib/model/tie_changes.h"
#include "lib/model/tests/model_test_support.h"
#include "lib/project/data_arrays.h"
#include "lib/project/effect_names.h"
#include "lib/project/project_attach.h"
#include "platform/test_support/temp_dir.h"
#include "platform/user_interface.h"

namespace malvexa {
namespace {

// The test projects: two constant covariates, two behaviour variables and
// one changing covariate (actor variables 3, 4 and 5), one constant and one
// changing dyadic covariate, three waves.
constexpr int kConstant = 2;
constexpr int kBehaviors = 2;
// Must stay the sum of the two constant covariates, the two behaviour variables and the one
// changing covariate, since Empty derives the number of changing covariates by subtraction.
constexpr int kVariables = 5;  // V
constexpr int kConstantDyads = 1;
constexpr int kDyads = 2;  // D
constexpr int kWaves = 3;
// Gives 16 + 8 + 50 = 74: positions 1 to 16 are the general effects, 17 to 24 hold four per dyadic
// covariate, and 25 to 74 hold ten per actor variable. The base computations in NetworkCases and
// the slot computation in NetworkAgreement rest on this layout.
constexpr int kNetworkEffects = 16 + 4 * kDyads + 10 * kVariables;
// Gives 3 + 1 + 5 = 9: three general positions, one per constant dyadic covariate, then one per
// actor variable. The changing dyadic covariate has no position here.
constexpr int kNetworkEndowments = 3 + kConstantDyads + kVariables;
constexpr int kBehaviorEffects = 11 + kVariables;
// Gives 16: positions 1 to 8 act on an increase and 9 to 16 repeat the same eight quantities for a
// decrease.
constexpr int kBehaviorEndowments = 2 * kVariables + 6;  // per behaviour variable
constexpr double kThirdPartyDifference = 0.37;

// Divides the 32-bit output by 2 to the power 32, so the result lies in [0, 1). Unlike the
// standard library's distributions, whose algorithms vary between implementations, this yields the
// same networks for a seed everywhere.
double Uniform(std::mt19937& random) { return random() / 4294967296.0; }

// The model's quantities computed from the data arrays with plain loops,
// never from the running statistics.
class Oracle {
 public:
  // Keeps a reference to the specification but copies the number of actors and the symmetry. Later
  // changes to means, ranges or the period are therefore seen, while a rebuilt project needs a new
  // Oracle.
  explicit Oracle(const ModelSpecification& spec) : spec_(spec), n(spec.NumberOfActors), symmetric(spec.Symmetric) {}

  // Reads the global current network at the time of the call. That is what lets one statistic
  // closure be evaluated before and after a tie is toggled.
  int x(int a, int b) const { return CurrentTie(a, b) ? 1 : 0; }
  int Out(int a) const {
    int count = 0;
    for (int b = 1; b <= n; ++b) count += x(a, b);
    return count;
  }
  int In(int b) const {
    int count = 0;
    for (int a = 1; a <= n; ++a) count += x(a, b);
    return count;
  }
  // With an empty diagonal the tie (a, b) itself takes no part in the count, so toggling it leaves
  // this number as it was. The closed formulas below depend on that.
  int TwoPaths(int a, int b) const {
    int count = 0;
    for (int u = 1; u <= n; ++u) count += x(a, u) * x(u, b);
    return count;
  }
  int SharedOut(int a, int b) const {
    int count = 0;
    for (int u = 1; u <= n; ++u) count += x(a, u) * x(b, u);
    return count;
  }
  // Variables 3 and 4 are the behaviour variables and come from their current values; the others
  // come from the stored covariates. The stored column of a behaviour variable is bypassed on
  // purpose, as Random fills it with values that do not match.
  double Value(int a, int k) const {
    if (k > kConstant && k <= kConstant + kBehaviors) return CurrentBehavior(a, k - kConstant);
    return DataArrays.ConstCovars(a, k);
  }
  // Similarity scaled by the range and centred by its mean. With range 4, values 1 and 3 and mean
  // 0.25 it gives (4 - 2) / 4 - 0.25 = 0.25, and equal values give 0.75.
  double Sim(int k, double p, double q) const {
    return (spec_.VariableRanges[k] - std::fabs(p - q)) / spec_.VariableRanges[k] - spec_.SimilarityMeans[k];
  }
  double BehaviorMean(int k) const { return spec_.BehaviorMeans[k]; }
  double S(int k, int i, int j) const { return Sim(k, Value(j, k), Value(i, k)); }
  double Dyad(int a, int b, int c) const { return DyadicCovariate(a, b, c) - spec_.DyadicMeans[c]; }
  int Period() const { return spec_.CurrentPeriod; }
  // The period centred on half the number of waves: with three waves, period 1 gives -0.5 and
  // period 2 gives 0.5. It is not 0 for either, so the effects multiplied by it stay testable.
  double Time() const { return spec_.CurrentPeriod - kWaves / 2.0; }
  bool Reciprocating(int i, int j) const { return !symmetric && x(j, i) == 1; }

  // In a directed network a new tie from i to j can be the direct tie of a triplet, counted by the
  // two-paths, or the first step of one, counted by the shared alters. In a symmetric network both
  // counts describe the same triangles, so one of them is enough.
  double Transitivity(int i, int j) const { return symmetric ? SharedOut(i, j) : SharedOut(i, j) + TwoPaths(i, j); }
  // The change of TieBalance when i ties to j, with its sign reversed. The new tie brings the
  // third parties on whom i and j differ, Out(i) - x(i, j) + Out(j) - x(j, i) - 2 * SharedOut.
  // Each other alter h of i now has j as a third party on whom i has a tie, which adds Out(i) -
  // x(i, j) - 2 * TwoPaths. Needs n above 2.
  double Balance(int i, int j) const {
    const double count = 2 * Out(i) + Out(j) - 2 * x(i, j) - x(j, i) - 2 * (TwoPaths(i, j) + SharedOut(i, j));
    return count / (n - 2) - spec_.ThirdPartyDifference;
  }
  // Actors that a tie to j brings to distance 2 from i: chosen by j, not by
  // i, and not reached by a two-path through another actor than j.
  double DistanceTwo(int i, int j) const {
    int count = 0;
    for (int m = 1; m <= n; ++m) {
      if (m == i || m == j || x(j, m) == 0 || x(i, m) == 1) continue;
      int others = 0;
      for (int h = 1; h <= n; ++h) others += h != j ? x(i, h) * x(h, m) : 0;
      if (others == 0) ++count;
    }
    // If j was itself reachable by a two-path, the tie turns it from an actor at distance 2 into a
    // direct alter, so one is taken off. For example, a tie that brings two new actors within
    // reach of i but was preceded by a two-path to j gives 2 - 1 = 1.
    return count - (TwoPaths(i, j) > 0 ? 1 : 0);
  }
  // Builds the contribution from j's own share, squared, plus a squared share for each other actor
  // that j chooses. No division by zero can occur: each actor whose out-degree is a divisor has
  // just been seen to have at least one tie.
  double Burt(int i, int j) const {
    double first = 1.0;
    for (int k = 1; k <= n; ++k) {
      if (k != i && k != j && x(i, k) == 1 && x(k, j) == 1) first += 1.0 / Out(k);
    }
    double c = first * first;
    for (int m = 1; m <= n; ++m) {
      if (m == i || m == j || x(j, m) == 0) continue;
      // This is the share of m once i is tied to j: a direct tie from i to m counts 1, and the
      // path through j adds 1 / Out(j). The loop below adds the paths through i's other alters.
      double inner = x(i, m) + 1.0 / Out(j);
      for (int s = 1; s <= n; ++s) {
        if (s != i && s != j && s != m && x(i, s) == 1 && x(s, m) == 1) inner += 1.0 / Out(s);
      }
      c += inner * inner;
    }
    return c;
  }

  // The number of configurations found, and the sum over them of the three members' similarities
  // to ego. The ego effects use the first and the similarity effects a third of the second.
  struct Configurations {
    int count = 0;
    double similarity = 0.0;
  };
  // Finds dense triples around j for the tie from i to j. In a directed network a tie from j back
  // to i makes the result empty. A variant other than 5 or 6 also returns zeros, which the cases
  // with variant 0 rely on.
  Configurations Peripheral(int i, int j, int k, int variant) const {
    Configurations result;
    if (!symmetric && x(j, i) == 1) return result;
    const auto to_ego = [&](int m) { return Sim(k, Value(m, k), Value(i, k)); };
    // Variant 5 accepts j, s and m when at least five of the six directed ties among them exist
    // and neither s nor m chooses i. Both loops run over all actors, so an unordered pair {s, m}
    // is met twice and counts two.
    if (variant == 5) {
      for (int s = 1; s <= n; ++s) {
        if (x(s, i) == 1 || (x(s, j) == 0 && x(j, s) == 0)) continue;
        for (int m = 1; m <= n; ++m) {
          if (x(m, i) == 1) continue;
          bool counted;
          // With s and j mutual, one tie may be missing among the other four: m to s, one
          // direction between j and m, or s to m. With s and j tied one way only, the allowance is
          // used up and both other pairs must be mutual.
          if (x(s, j) == 1 && x(j, s) == 1) {
            counted = (x(s, m) == 1 && x(m, s) == 0 && x(j, m) == 1 && x(m, j) == 1) ||
                      (x(s, m) == 1 && x(m, s) == 1 && (x(j, m) == 1 || x(m, j) == 1)) ||
                      (x(s, m) == 0 && x(m, s) == 1 && x(j, m) == 1 && x(m, j) == 1);
          } else {
            counted = x(s, m) == 1 && x(m, s) == 1 && x(j, m) == 1 && x(m, j) == 1;
          }
          if (!counted) continue;
          ++result.count;
          result.similarity += to_ego(j) + to_ego(s) + to_ego(m);
        }
      }
    } else if (variant == 6) {
      // Variant 6 asks for all three pairs among j, m and l to be mutual. Here l stays below m, so
      // each pair counts once, unlike in variant 5, and ties from m or l to i do not matter.
      const auto mutual = [&](int a, int b) { return x(a, b) == 1 && x(b, a) == 1; };
      for (int m = 1; m <= n; ++m) {
        for (int l = 1; l < m; ++l) {
          if (!mutual(j, m) || !mutual(j, l) || !mutual(m, l)) continue;
          ++result.count;
          result.similarity += to_ego(j) + to_ego(m) + to_ego(l);
        }
      }
    }
    return result;
  }

 private:
  // Declared before the two constants below, and members are initialised in the order of
  // declaration, so the constructor's list follows this order.
  const ModelSpecification& spec_;

 public:
  const int n;
  const bool symmetric;
};

// Ego statistics written from the effects' meaning.
double TransitiveTriplets(const Oracle& w, int i) {
  double sum = 0;
  for (int j = 1; j <= w.n; ++j) {
    for (int h = 1; h <= w.n; ++h) sum += w.x(i, j) * w.x(i, h) * w.x(h, j);
  }
  // In a symmetric network a triangle is found twice, with j and h exchanged. For the triangle
  // 1-2-3 and ego 1 the pairs (2, 3) and (3, 2) sum to 2, halved to 1; summing over its three
  // actors then gives 3, hence the factor of one third in NetworkAgreement.
  return w.symmetric ? sum / 2 : sum;
}

// Sum over ego's ties of the weighted in-degree of alter (ego's tie
// included), divided by n.
double AlterPopularity(const Oracle& w, int i, const std::function<double(int)>& weight) {
  double sum = 0;
  for (int j = 1; j <= w.n; ++j) {
    if (w.x(i, j) == 1) sum += weight(j) * w.In(j) / w.n;
  }
  return sum;
}

// Balance of ego's ties: for each, the mean difference less the share of
// third parties (neither ego nor alter) to whom ego and alter differ.
double TieBalance(const Oracle& w, int i, double mean_difference) {
  double sum = 0;
  for (int j = 1; j <= w.n; ++j) {
    if (w.x(i, j) == 0) continue;
    int differ = 0;
    // Ego and alter are skipped as third parties, leaving n - 2 actors. In a network of 6 where
    // ego and alter differ on one of the remaining four, the tie contributes the mean difference
    // minus 0.25.
    for (int h = 1; h <= w.n; ++h) differ += h != i && h != j && w.x(i, h) != w.x(j, h);
    sum += mean_difference - double(differ) / (w.n - 2);
  }
  return sum;
}

// Actors other than ego that ego does not choose but reaches by a two-path.
double AtDistanceTwo(const Oracle& w, int i) {
  int count = 0;
  for (int m = 1; m <= w.n; ++m) count += m != i && w.x(i, m) == 0 && w.TwoPaths(i, m) > 0;
  return count;
}

// Sums, over ego's ties, the weighted out-degree of the alter divided by n. In a symmetric network
// toggling (i, j) also changes Out(j), so the change of this sum contains the alter's gain as well
// as the new term.
double AlterActivity(const Oracle& w, int i, const std::function<double(int)>& weight) {
  double sum = 0;
  for (int j = 1; j <= w.n; ++j) sum += w.x(i, j) * weight(j) * w.Out(j) / w.n;
  return sum;
}

double SumOverTies(const Oracle& w, int i, const std::function<double(int)>& weight) {
  double sum = 0;
  for (int j = 1; j <= w.n; ++j) sum += w.x(i, j) == 1 ? weight(j) : 0.0;
  return sum;
}

// The same over the reciprocated ties.
double SumOverMutualTies(const Oracle& w, int i, const std::function<double(int)>& weight) {
  double sum = 0;
  for (int j = 1; j <= w.n; ++j) sum += w.x(i, j) == 1 && w.x(j, i) == 1 ? weight(j) : 0.0;
  return sum;
}

double MutualTies(const Oracle& w, int i) {
  return SumOverMutualTies(w, i, [](int) { return 1.0; });
}

// Counts the pairs l to i to j with no tie from l to j. In a symmetric network each pair is met in
// both orders, so the count is halved.
double Betweenness(const Oracle& w, int i) {
  double count = 0;
  for (int l = 1; l <= w.n; ++l) {
    for (int j = 1; j <= w.n; ++j) {
      if (l != j) count += w.x(l, i) * w.x(i, j) * (1 - w.x(l, j));
    }
  }
  return w.symmetric ? count / 2 : count;
}

// Unordered pairs {l, j} joined through ego by mutual ties and not at all
// directly.
double ReciprocalBetweenness(const Oracle& w, int i) {
  double count = 0;
  for (int l = 1; l <= w.n; ++l) {
    for (int j = 1; j <= w.n; ++j) {
      if (l == j) continue;
      count += w.x(l, i) * w.x(i, l) * w.x(i, j) * w.x(j, i) * (1 - w.x(l, j)) * (1 - w.x(j, l));
    }
  }
  // The condition is the same with l and j exchanged, so each unordered pair was added twice,
  // whether or not the network is symmetric.
  return count / 2;
}

// Follows i to a to b and back to i. A directed cycle through ego is found once, while a symmetric
// triangle is found twice, once each way round, which its case in NetworkCases halves.
double ThreeCycles(const Oracle& w, int i) {
  double count = 0;
  for (int a = 1; a <= w.n; ++a) {
    for (int b = 1; b <= w.n; ++b) count += w.x(i, a) * w.x(a, b) * w.x(b, i);
  }
  return count;
}

// -------------------------------------------------------------------------

struct NetworkCase {
  std::string name;
  // The position h is also the index at which the tests store P in ObjectiveParameters. P is
  // narrowed to eight bits there, so a case value has to lie between -128 and 127.
  int h = 0;
  int P = 0;
  int variant = 5;  // ObjectiveParameters[15], the peripheral variant
  // Actor i's statistic: the contribution is its change when (i, j) is
  // created, and for an existing tie the change it loses on removal.
  std::function<double(int)> ego;
  // The contribution itself, where no statistic has it as its change.
  std::function<double(int, int)> formula;
  bool absent_only = false;  // ego fits only absent ties; formula for the rest
  // Marks cases whose expected value is 0 in every network by design. It exempts them from the
  // final check that each case was nonzero somewhere.
  bool always_zero = false;
};

// The closures hold a reference to w, so the returned list must not outlive that Oracle. Directed
// and symmetric networks yield different lists, because several effects are expected to vanish or
// need a separate formula when ties have no direction.
std::vector<NetworkCase> NetworkCases(const Oracle& w) {
  const bool directed = !w.symmetric;
  const int n = w.n;
  std::vector<NetworkCase> cases;
  const auto ego = [&](std::string name, int h, int P, std::function<double(int)> statistic) {
    NetworkCase c;
    c.name = std::move(name);
    c.h = h;
    c.P = P;
    c.ego = std::move(statistic);
    cases.push_back(c);
    // The pointer serves only to adjust the entry just added. The next push_back may move the
    // vector's storage and leave it dangling.
    return &cases.back();
  };
  const auto formula = [&](std::string name, int h, int P, std::function<double(int, int)> value, bool zero = false) {
    NetworkCase c;
    c.name = std::move(name);
    c.h = h;
    c.P = P;
    c.formula = std::move(value);
    c.always_zero = zero;
    cases.push_back(c);
    return &cases.back();
  };
  const auto zero = [](int, int) { return 0.0; };
  const auto one = [](int) { return 1.0; };

  ego("outdegree", 1, 0, [&w](int i) { return double(w.Out(i)); });
  ego("reciprocity", 2, 0, [&w](int i) { return MutualTies(w, i); });
  ego("transitive triplets", 3, 0, [&w](int i) { return TransitiveTriplets(w, i); });
  const double mean_difference = kThirdPartyDifference;
  ego("balance", 4, 0, [&w, mean_difference](int i) { return TieBalance(w, i, mean_difference); });
  ego("distance 2", 5, 0, [&w](int i) { return AtDistanceTwo(w, i); });
  ego("popularity of alter", 6, 0, [&w, one](int i) { return AlterPopularity(w, i, one); });
  ego("activity of alter", 7, 0, [&w, one](int i) { return AlterActivity(w, i, one); });
  // A bound of 0 makes the statistic constant, so that case is marked as zero. The bound 9 is
  // never reached, since Random makes at most 9 actors and out-degree stays at 8 or below; there
  // each tie counts in full.
  for (int P : {0, 2, 3, 9}) {
    ego("outdegree up to", 8, P, [&w, P](int i) { return double(std::min(w.Out(i), P)); })->always_zero = P == 0;
  }
  for (int P : {0, 1, 2}) {
    ego("square root outdegree", 9, P, [&w, P](int i) { return std::sqrt(double(w.Out(i))) - P * w.Out(i); });
  }
  for (int P : {0, 2, 5}) {
    ego("squared outdegree", 10, P, [&w, P](int i) { return std::pow(w.Out(i) - P, 2.0); });
  }
  // P starts at 1 here and in the next effect so that the denominators stay positive at out-degree
  // 0. Parameters that hit a pole are covered by InverseDegreeEffectsAndTheirPoles.
  for (int P : {1, 2, 3}) ego("sum 1/(o + P)", 11, P, [&w, P](int i) { return 1.0 / (w.Out(i) + P); });
  for (int P : {1, 2}) {
    ego("sum 1/(o + P)(o + P + 1)", 12, P, [&w, P](int i) { return 1.0 / ((w.Out(i) + P) * (w.Out(i) + P + 1.0)); });
  }
  // In a symmetric network each triangle of ego is closed both ways round.
  ego("3-cycles", 13, 0, [&w](int i) { return w.symmetric ? ThreeCycles(w, i) / 2 : ThreeCycles(w, i); });
  ego("betweenness", 14, 0, [&w](int i) { return Betweenness(w, i); });
  // The value 5 is no free choice: position 15 is also where the peripheral variant is stored, and
  // the tests write the variant first and P second. With 5 in both, the two writes agree.
  ego("reciprocal betweenness", 15, 5, [&w](int i) { return ReciprocalBetweenness(w, i); });
  formula("Burt-constraint", 16, 0, [&w](int i, int j) { return w.Burt(i, j); });

  for (int c = 1; c <= kDyads; ++c) {
    // Covariate 1 takes positions 17 to 20 and covariate 2 takes 21 to 24.
    const int base = 16 + 4 * (c - 1);
    // Fixes ego first and returns a weight on alters, the form that SumOverTies and
    // SumOverMutualTies accept. The inner closure copies c and i, so it stays valid after the
    // outer call has returned.
    const auto dyad = [&w, c](int i) { return [&w, c, i](int j) { return w.Dyad(i, j, c); }; };
    ego("dyad", base + 1, 0, [&w, dyad](int i) { return SumOverTies(w, i, dyad(i)); });
    ego("dyad x reciprocity", base + 2, 0, [&w, dyad](int i) { return SumOverMutualTies(w, i, dyad(i)); });
    formula("inherit ties", base + 3, 0, [&w, c, n](int i, int j) {
      double sum = 0;
      for (int m = 1; m <= n; ++m) {
        // Uses the observation at the current period and the raw dyadic value, where Dyad would
        // subtract the mean. The current ties do not enter, so the result is the same before and
        // after the tie is toggled.
        if (ObservedTie(m, j, w.Period())) sum += DyadicCovariate(m, i, c);
      }
      return sum;
    });
    formula("shift ties", base + 4, 0, [&w, c, n](int i, int j) {
      double sum = 0;
      for (int m = 1; m <= n; ++m) {
        // Sums over the alters that ego had in the observation at the current period and no longer
        // has now. The covariate is taken from that former alter to j, again uncentred.
        if (ObservedTie(i, m, w.Period()) && w.x(i, m) == 0) sum += DyadicCovariate(m, j, c);
      }
      return sum;
    });
  }

  // Codes that slots 1 and 2 do not use, with the extremes of an eight-bit parameter among them.
  // They must contribute 0.
  const std::vector<int> other_codes = {8, 9, 15, 17, -2, 127, -128};
  for (int k = 1; k <= kVariables; ++k) {
    // Variable 1 starts at base 24 and takes positions 25 to 34; variable 5 ends at 74, the last
    // network position.
    const int base = 16 + 4 * kDyads + 10 * (k - 1);
    const auto S = [&w, k](int i) { return [&w, k, i](int j) { return w.S(k, i, j); }; };
    const auto a = [&w, k](int i) { return w.Value(i, k); };
    // Reciprocity has no meaning in a symmetric network: nothing there.
    const auto reciprocated_time = [&](int h, int P) {
      if (directed) {
        ego("sim x rec x TIME", h, P, [&w, S](int i) { return SumOverMutualTies(w, i, S(i)) * w.Time(); });
      } else {
        formula("sim x rec x TIME", h, P, zero, true);
      }
    };
    for (int slot : {1, 2}) {
      const int h = base + slot;
      reciprocated_time(h, -1);
      ego("sim x TIME", h, 0, [&w, S](int i) { return SumOverTies(w, i, S(i)) * w.Time(); });
      ego("similarity", h, 1, [&w, S](int i) { return SumOverTies(w, i, S(i)); });
      if (directed) {
        ego("similarity x reciprocity", h, 2, [&w, S](int i) { return SumOverMutualTies(w, i, S(i)); });
      } else {
        formula("similarity x reciprocity", h, 2, zero, true);
      }
      formula("similarity x trans.trip.", h, 3, [&w, k](int i, int j) { return w.S(k, i, j) * w.Transitivity(i, j); });
      // Oracle::Balance holds the differences minus the mean, the reverse of the balance
      // statistic, so the sign is turned back here.
      formula("similarity x balance", h, 4, [&w, k](int i, int j) { return -w.S(k, i, j) * w.Balance(i, j); });
      formula("similarity x distance-2", h, 5, [&w, k](int i, int j) { return w.S(k, i, j) * w.DistanceTwo(i, j); });
      ego("similarity x pop. alter", h, 6, [&w, S](int i) { return AlterPopularity(w, i, S(i)); });
      ego("similarity x act. alter", h, 7, [&w, S](int i) { return AlterActivity(w, i, S(i)); });
      for (int variant : {5, 6, 0}) {
        NetworkCase* p = formula(
            "similarity x peripheral", h, 16,
            [&w, k, variant](int i, int j) { return w.Peripheral(i, j, k, variant).similarity / 3.0; }, variant == 0);
        p->variant = variant;
        p->name += " variant " + std::to_string(variant);
      }
      for (int P : other_codes) formula("similarity, unused code", h, P, zero, true);
    }
    for (int slot : {3, 4}) {
      const int h = base + slot;
      // Different negative codes must act alike in slots 3 and 4, down to the eight-bit minimum.
      // In slots 1 and 2 only -1 has this meaning and -2 gives nothing.
      for (int P : {-1, -3, -128}) reciprocated_time(h, P);
      ego("sim x TIME", h, 0, [&w, S](int i) { return SumOverTies(w, i, S(i)) * w.Time(); });
      // From here P names the second factor: 1 to 5 an actor variable of the alter, 6 and 7 a
      // dyadic covariate, and from 8 on nothing.
      for (int P = 1; P <= kVariables; ++P) {
        ego("sim x alter variable", h, P,
            [&w, S, P](int i) { return SumOverTies(w, i, [&w, S, P, i](int j) { return S(i)(j) * w.Value(j, P); }); });
      }
      for (int c = 1; c <= kDyads; ++c) {
        ego("sim x dyad", h, kVariables + c, [&w, S, c](int i) {
          return SumOverTies(w, i, [&w, S, c, i](int j) { return S(i)(j) * w.Dyad(i, j, c); });
        });
      }
      for (int P : {kVariables + kDyads + 1, 127}) formula("sim x nothing", h, P, zero, true);
    }
    for (int slot : {5, 6}) {
      const int h = base + slot;
      ego("ego", h, 1, [&w, a](int i) { return a(i) * w.Out(i); });
      if (directed) {
        ego("ego x reciprocity", h, 2, [&w, a](int i) { return a(i) * MutualTies(w, i); });
      } else {
        formula("ego x reciprocity", h, 2, zero, true);
      }
      // Toggling a tie leaves ego's own value alone, so it scales the whole change. The same
      // reasoning allows ego statistics for all the codes 1 to 7 of these two slots, whereas the
      // similarity counterparts for 3 to 5 depend on j and need formulas.
      ego("ego x trans.trip.", h, 3, [&w, a](int i) { return a(i) * TransitiveTriplets(w, i); });
      ego("ego x balance", h, 4, [&w, a, mean_difference](int i) { return a(i) * TieBalance(w, i, mean_difference); });
      ego("ego x distance-2", h, 5, [&w, a](int i) { return a(i) * AtDistanceTwo(w, i); });
      ego("ego x pop. alter", h, 6, [&w, a, one](int i) { return a(i) * AlterPopularity(w, i, one); });
      ego("ego x act. alter", h, 7, [&w, a, one](int i) { return a(i) * AlterActivity(w, i, one); });
      for (int variant : {5, 6, 0}) {
        NetworkCase* p = formula(
            "ego x peripheral", h, 16,
            [&w, a, k, variant](int i, int j) { return w.Peripheral(i, j, k, variant).count * a(i); }, variant == 0);
        p->variant = variant;
        p->name += " variant " + std::to_string(variant);
      }
      for (int P : {-1, 0, 8, 9, 15, 17, -2, 127, -128}) formula("ego, unused code", h, P, zero, true);
    }
    for (int slot : {7, 8}) {
      const int h = base + slot;
      // Here P = 0 gives the plain ego effect, while in slots 3 and 4 the same code multiplies by
      // time. Negative codes give nothing.
      ego("ego, no second variable", h, 0, [&w, a](int i) { return a(i) * w.Out(i); });
      for (int P = 1; P <= kVariables; ++P) {
        ego("ego x alter variable", h, P,
            [&w, a, P](int i) { return SumOverTies(w, i, [&w, a, P, i](int j) { return a(i) * w.Value(j, P); }); });
      }
      for (int c = 1; c <= kDyads; ++c) {
        ego("ego x dyad", h, kVariables + c,
            [&w, a, c](int i) { return SumOverTies(w, i, [&w, a, c, i](int j) { return a(i) * w.Dyad(i, j, c); }); });
      }
      for (int P : {-1, kVariables + kDyads + 1, 127}) formula("ego x nothing", h, P, zero, true);
    }
    ego("alter", base + 9, 0, [&w, k](int i) { return SumOverTies(w, i, [&w, k](int j) { return w.Value(j, k); }); });
    // Used for symmetric networks, where toggling a tie sets both directions. The statistic in the
    // directed branch would then take each pair of m and j in both orders, and this formula takes
    // it once.
    const auto dissimilars = [&w, k](int i, int j) {
      double sum = 0;
      for (int m = 1; m <= w.n; ++m) {
        if (w.x(m, i) == 1 && w.x(m, j) == 0) sum += w.Sim(k, w.Value(j, k), w.Value(m, k));
      }
      return -sum;
    };
    if (directed) {
      ego("between dissimilars", base + 10, 0, [&w, k](int i) {
        double sum = 0;
        for (int m = 1; m <= w.n; ++m) {
          for (int j = 1; j <= w.n; ++j) {
            // The case m = j is not excluded, unlike in Betweenness. When j also chooses ego it
            // adds the similarity of equal values, 1 minus the mean, and the formula above does
            // the same.
            sum += w.x(m, i) * w.x(i, j) * (1 - w.x(m, j)) * w.Sim(k, w.Value(j, k), w.Value(m, k));
          }
        }
        return -sum;
      });
    } else {
      formula("between dissimilars", base + 10, 0, dissimilars);
    }
  }
  return cases;
}

// -------------------------------------------------------------------------

// The actor variables other than behaviour variable k's own, in order.
std::vector<int> OtherVariables(int k) {
  std::vector<int> others;
  for (int q = 1; q <= kVariables; ++q) {
    if (q != kConstant + k) others.push_back(q);
  }
  return others;
}

// One behaviour effect s with its parameter. Unlike in the network cases, P is passed to Contr_fa
// directly; ObjectiveParameters is written for it only in the target statistics test.
struct BehaviorCase {
  std::string name;
  int s = 0;
  int P = 0;
  // Actor i's statistic: the contribution is its change when i's value of
  // the behaviour variable moves by delta.
  std::function<double(int)> ego;
  std::function<double(int, int)> formula;  // (i, delta)
  bool always_zero = false;
};

// Lists the cases for behaviour variable k, whose actor variable number is 2 + k. The closures
// refer to w and read the current behaviour when called, so the caller can change a value between
// two evaluations.
std::vector<BehaviorCase> BehaviorCases(const Oracle& w, int k) {
  const int own = kConstant + k;
  std::vector<BehaviorCase> cases;
  const auto ego = [&](std::string name, int s, int P, std::function<double(int)> statistic) {
    BehaviorCase c;
    c.name = std::move(name);
    c.s = s;
    c.P = P;
    c.ego = std::move(statistic);
    cases.push_back(c);
  };
  const auto formula = [&](std::string name, int s, int P, std::function<double(int, int)> value, bool zero = false) {
    BehaviorCase c;
    c.name = std::move(name);
    c.s = s;
    c.P = P;
    c.formula = std::move(value);
    c.always_zero = zero;
    cases.push_back(c);
  };
  const auto z = [k](int a) { return double(CurrentBehavior(a, k)); };
  const auto similarity = [&w, own, z](int i, bool reciprocated) {
    const auto to_alter = [&w, own, z, i](int j) { return w.Sim(own, z(j), z(i)); };
    return reciprocated ? SumOverMutualTies(w, i, to_alter) : SumOverTies(w, i, to_alter);
  };

  ego("tendency", 1, 0, z);
  ego("similarity", 2, 0, [similarity](int i) { return similarity(i, false); });
  ego("indegree", 3, 0, [&w, z](int i) { return z(i) * w.In(i); });
  ego("outdegree", 4, 0, [&w, z](int i) { return z(i) * w.Out(i); });
  ego("average alters", 5, 0, [&w, z, k](int i) {
    const int o = w.Out(i);
    const double centre = w.BehaviorMean(k);
    // Both factors are centred at the mean of variable k. An actor without alters has no average,
    // so its statistic is 0 whatever its own value, and moving the value changes nothing.
    return o > 0 ? (z(i) - centre) * SumOverTies(w, i, [z, centre](int j) { return z(j) - centre; }) / o : 0.0;
  });
  ego("similarity x reciprocity", 6, 0, [similarity](int i) { return similarity(i, true); });
  for (int P = 1; P <= kVariables; ++P) {
    // Reads the stored covariate even when P is a behaviour variable, not its current value.
    // Random keeps the two far apart, so a contribution that reads the other one is reported.
    ego("similarity x variable", 7, P,
        [similarity, P](int i) { return similarity(i, false) * DataArrays.ConstCovars(i, P); });
    ego("neighbourhood variance", 8, P, [&w, z, P](int i) {
      const int c = w.Out(i);
      // One alter has no variance, and returning early also avoids dividing by 0 when there are
      // none. The variance does not depend on ego's value, so a step of one changes the statistic
      // by exactly the variance.
      if (c <= 1) return 0.0;
      const double mean = SumOverTies(w, i, [P](int j) { return DataArrays.ConstCovars(j, P); }) / c;
      const double variance =
          SumOverTies(w, i, [P, mean](int j) { return std::pow(DataArrays.ConstCovars(j, P) - mean, 2); }) / c;
      return z(i) * variance;
    });
  }
  const auto none = [](int, int) { return 0.0; };
  // Parameters just outside 1 to 5, and the eight-bit maximum, name no variable and must yield 0.
  for (int P : {0, -1, kVariables + 1, 127}) {
    formula("similarity x no variable", 7, P, none, true);
    formula("variance on no variable", 8, P, none, true);
  }
  ego("dir.betweenness", 9, 0, [&w, z](int i) {
    // The effect applies from two outgoing ties on. The pairs counted here only have to differ in
    // their ends; a direct tie from l to j does not exclude them, as it does in Betweenness.
    if (w.Out(i) <= 1) return 0.0;
    int pairs = 0;
    for (int l = 1; l <= w.n; ++l) {
      for (int j = 1; j <= w.n; ++j) {
        if (l != i && l != j) pairs += w.x(l, i) * w.x(i, j);
      }
    }
    return z(i) * pairs;
  });
  ego("identity", 10, 0,
      [&w, z](int i) { return SumOverTies(w, i, [z, i](int j) { return z(j) == z(i) ? 1.0 : 0.0; }); });
  ego("local density", 11, 0, [&w, z](int i) {
    std::vector<int> around;
    for (int j = 1; j <= w.n; ++j) {
      // A neighbour is an actor tied to ego in either direction, listed once even if the tie is
      // mutual.
      if (j != i && (w.x(i, j) == 1 || w.x(j, i) == 1)) around.push_back(j);
    }
    const double c = static_cast<double>(around.size());
    if (c < 2) return 0.0;
    int ties = 0;
    for (int p : around) {
      for (int q : around) ties += w.x(p, q);
    }
    // Divides the directed ties among the neighbours by the c * (c - 1) possible ones. With three
    // neighbours and two ties among them the density is 2 / 6; the early return keeps the divisor
    // above 0.
    return z(i) * ties / (c * (c - 1));
  });
  // The square gives a change that depends on the start value: a rise from 2 to 3 yields 9 - 4 =
  // 5, a fall to 1 yields 1 - 4 = -3.
  ego("effect from own variable", 12, 0, [z](int i) { return z(i) * z(i); });
  const std::vector<int> others = OtherVariables(k);
  for (int u = 1; u <= kVariables - 1; ++u) {
    const int q = others[u - 1];
    // Positions 13 to 16 follow the order of OtherVariables. The value comes from the oracle, so
    // the other behaviour variable enters with its current value.
    ego("effect from variable " + std::to_string(q), 12 + u, 0, [&w, z, q](int i) { return z(i) * w.Value(i, q); });
  }
  return cases;
}

// Behaviour endowment position s (all variables) for variable k: for an
// increase the change of the statistic; for a decrease the amounts written
// out below (the similarity change as it is, the others without the sign of
// the step).
double ExpectedBehaviorEndowment(const Oracle& w, int s, int k, int i, int delta) {
  // Positions 1 to 16 belong to behaviour variable 1 and 17 to 32 to variable 2. A position
  // belonging to another variable contributes nothing.
  if ((s - 1) / kBehaviorEndowments + 1 != k) return 0.0;
  const int r = (s - 1) % kBehaviorEndowments + 1;
  // Within a variable's 16 positions the first eight act on increases, the last eight on
  // decreases. For s = 28 and k = 2, r is 12, so it acts on a decrease with u = 4, the out-degree.
  const bool increase_position = r <= kVariables + 3;
  if (increase_position != (delta == 1)) return 0.0;
  const int u = increase_position ? r : r - (kVariables + 3);
  const int own = kConstant + k;
  const auto z = [k](int a) { return double(CurrentBehavior(a, k)); };
  const std::vector<int> others = OtherVariables(k);
  const auto statistic = [&](int a) {
    switch (u) {
      case 1:
        return z(a);
      case 2:
        return SumOverTies(w, a, [&](int j) { return w.Sim(own, z(j), z(a)); });
      case 3:
        return z(a) * w.In(a);
      case 4:
        return z(a) * w.Out(a);
      default:
        // Here u runs from 5 to 8 and picks entries 0 to 3 of the other variables.
        return z(a) * w.Value(a, others[u - 5]);
    }
  };
  if (increase_position) {
    // The value is raised in the global data, the statistic evaluated again, and the value put
    // back, so the caller's later comparisons start from the same state.
    const uint8_t value = CurrentBehavior(i, k);
    const double before = statistic(i);
    SetCurrentBehavior(i, k, value + 1);
    const double after = statistic(i);
    SetCurrentBehavior(i, k, value);
    return after - before;
  }
  switch (u) {
    case 1:
      return 1.0;
    case 2:
      return SumOverTies(w, i, [&](int j) { return w.Sim(own, z(j), z(i) - 1) - w.Sim(own, z(j), z(i)); });
    case 3:
      return w.In(i);
    case 4:
      return w.Out(i);
    default:
      return w.Value(i, others[u - 5]);
  }
}

// -------------------------------------------------------------------------

bool Close(double got, double want) { return std::fabs(got - want) <= 1e-9 * std::max(1.0, std::fabs(want)); }

class ContributionsTest : public testing::ModelCoreTest {
 protected:
  ContributionsTest() : ModelCoreTest("contr") {}

  // The record, data arrays and tables of an empty network of n actors.
  void Empty(int n, bool symmetric, int period = 2) {
    spec_ = testing::NewProject("contr", n, kWaves, kBehaviors, kVariables - kConstant - kBehaviors,
                                kDyads - kConstantDyads);
    spec_.ConstantCovariates = kConstant;
    spec_.ConstantDyadicCovariates = kConstantDyads;
    spec_.Symmetric = symmetric;
    spec_.CurrentPeriod = static_cast<uint8_t>(period);
    spec_.ThirdPartyDifference = kThirdPartyDifference;
    spec_.TwoPathTablesWanted = true;
    // The running statistics use these tables, so they are allocated here for n actors, before a
    // caller fills in ties and recounts.
    for (PairTable* table : {&spec_.SharedOutTable, &spec_.SharedInTable, &spec_.TwoPathTable}) table->Allocate(n);
    for (int k = 1; k <= kVariables; ++k) {
      // With range 4 and mean 0.25, two equal values have similarity 0.75, a figure the
      // hand-computed balance test relies on.
      spec_.VariableRanges[k] = 4.0;
      spec_.SimilarityMeans[k] = 0.25;
    }
  }

  // A random network with covariates, behaviour values, dyadic covariates
  // and an observation at the current period's wave.
  void Random(uint32_t seed, bool symmetric) {
    // All values come from this one generator, so adding, removing or reordering a draw changes
    // everything generated after it. A change here can leave an effect at 0 in all the networks,
    // which the final nonzero checks would report.
    std::mt19937 random(seed);
    const int n = 6 + static_cast<int>(random() % 4);
    // The period is 1 or 2 of three waves, so a following wave exists for the target statistics
    // test.
    Empty(n, symmetric, 1 + static_cast<int>(random() % 2));
    for (int a = 1; a <= n; ++a) {
      for (int b = 1; b <= n; ++b) {
        if (a == b) continue;
        if (symmetric) {
          if (a < b) {
            // One draw decides both directions, for a below b, so the matrix is symmetric.
            // Separate draws per direction would break the assumption behind the halved counts.
            const bool tie = Uniform(random) < 0.4;
            SetCurrentTie(a, b, tie);
            SetCurrentTie(b, a, tie);
          }
        } else {
          SetCurrentTie(a, b, Uniform(random) < 0.35);
        }
        SetObservedTie(a, b, spec_.CurrentPeriod, Uniform(random) < 0.4);
        for (int c = 1; c <= kDyads; ++c)
          DataArrays.ConstDyads(a, b, c) = static_cast<int>(random() % 7) - 2.5 + Uniform(random);
      }
    }
    if (!symmetric) {  // more mutual dyads, so that the mutual configurations occur
      for (int a = 1; a <= n; ++a) {
        for (int b = 1; b <= n; ++b) {
          if (a != b && CurrentTie(a, b) && Uniform(random) < 0.4) SetCurrentTie(b, a, true);
        }
      }
    }
    // Actor n chooses nobody: the effects of out-degree 0 occur.
    for (int b = 1; b <= n; ++b) SetTie(n, b, false);
    for (int a = 1; a <= n; ++a) {
      for (int k = 1; k <= kVariables; ++k) {
        // The stored covariate of a behaviour variable is far from its
        // current values, so that reading the wrong one shows.
        const bool behavior = k > kConstant && k <= kConstant + kBehaviors;
        // Behaviour columns get 40 to 46 against current values of 0 to 4; the other variables get
        // 1 to 5 in steps of one half.
        DataArrays.ConstCovars(a, k) = behavior ? 40.0 + random() % 7 : 1.0 + (random() % 9) / 2.0;
      }
      for (int k = 1; k <= kBehaviors; ++k) SetCurrentBehavior(a, k, static_cast<uint8_t>(random() % 5));
    }
    for (int k = 1; k <= kVariables; ++k) {
      // Variables 1, 2 and 5 get a range between 4 and 5, which covers their spread; the behaviour
      // variables keep exactly 4, the spread of the values 0 to 4.
      spec_.VariableRanges[k] = 4.0 + (k == 1 || k == 2 || k == 5 ? Uniform(random) : 0.0);
      spec_.SimilarityMeans[k] = 0.1 + 0.4 * Uniform(random);
    }
    for (int c = 1; c <= kDyads; ++c) spec_.DyadicMeans[c] = Uniform(random) - 0.5;
    for (int k = 1; k <= kBehaviors; ++k) spec_.BehaviorMeans[k] = 0.5 + 3 * Uniform(random);
    // Comes last, after all ties and behaviour values are in place, since the contribution
    // functions work from counts that a later direct change would leave out of date.
    InitialiseRunningStatistics(spec_);
  }

  // Writes the mirrored tie too in a symmetric network, so callers cannot leave the matrix
  // one-sided. It does not recount the running statistics.
  void SetTie(int i, int j, bool tie) {
    SetCurrentTie(i, j, tie);
    if (spec_.Symmetric) SetCurrentTie(j, i, tie);
  }

  // Gives the listed ties and recounts the running statistics.
  void Ties(std::initializer_list<std::pair<int, int>> ties) {
    for (auto [a, b] : ties) SetTie(a, b, true);
    InitialiseRunningStatistics(spec_);
  }

  // Change of statistic(i) between the network with and without the tie
  // (i, j) (both directions in a symmetric network).
  double TieChange(const std::function<double(int)>& statistic, int i, int j) {
    // The difference is always with minus without, so one expectation serves both for creating and
    // for dissolving the tie. The original state is put back at the end; no recount is needed in
    // between because the oracle reads only the arrays.
    const bool present = CurrentTie(i, j);
    SetTie(i, j, true);
    const double with_tie = statistic(i);
    SetTie(i, j, false);
    const double without_tie = statistic(i);
    SetTie(i, j, present);
    return with_tie - without_tie;
  }

  // Reports one mismatch, at most a few per test, so a broken effect does
  // not bury the others.
  void Expect(const std::string& what, double got, double want) {
    // Every mismatch is counted but only the first 25 are reported. The counter starts at 0 in
    // each test, as a new fixture object is made for it.
    if (Close(got, want)) return;
    if (++mismatches_ <= 25) ADD_FAILURE() << what << ": got " << got << ", expected " << want;
  }

  double Fn(int i, int j, int h) {
    // The flag is reset for each call, so an error is attributed to the position that raised it.
    bool error = false;
    const double value = Contr_fn(spec_, i, j, out_, log_, error, h);
    EXPECT_FALSE(error) << "h = " << h;
    return value;
  }
  double Fa(int i, int s, int P, int delta, int k) {
    bool error = false;
    const double value = Contr_fa(spec_, i, s, out_, log_, error, P, delta, k);
    EXPECT_FALSE(error) << "s = " << s;
    return value;
  }

  ModelSpecification spec_;
  int mismatches_ = 0;
};

constexpr uint32_t kSeeds[] = {11, 29, 4242};

TEST_F(ContributionsTest, NetworkEvaluationIsTheChangeOfEgoStatistic) {
  std::map<std::string, bool> nonzero;  // per case: some expected value was not 0
  for (bool symmetric : {false, true}) {
    for (uint32_t seed : kSeeds) {
      Random(seed, symmetric);
      const Oracle w(spec_);
      const std::string network = (symmetric ? "symmetric" : "directed") + std::string(" seed ") + std::to_string(seed);
      // Sized one larger because positions count from 1. Once all cases have run, an effect
      // position without a case fails the test.
      std::vector<bool> covered(kNetworkEffects + 1, false);
      for (const NetworkCase& c : NetworkCases(w)) {
        covered[static_cast<std::size_t>(c.h)] = true;
        // The variant is written before the case's own parameter: for h = 15 both go to the same
        // element, and the case's P has to win.
        spec_.ObjectiveParameters[15] = static_cast<int8_t>(c.variant);
        spec_.ObjectiveParameters[c.h] = static_cast<int8_t>(c.P);
        const std::string label = "h = " + std::to_string(c.h) + " (" + c.name + ", P = " + std::to_string(c.P) + ")";
        const std::string name = network + ": " + label;
        const std::string key = (symmetric ? "symmetric: " : "directed: ") + label;
        // The key leaves out the seed, so it is enough that an effect is nonzero in one of the
        // three networks of its kind.
        if (!nonzero.count(key)) nonzero[key] = c.always_zero;
        for (int i = 1; i <= w.n; ++i) {
          for (int j = 1; j <= w.n; ++j) {
            if (i == j) continue;
            const bool present = CurrentTie(i, j);
            // Taken before TieChange toggles the tie, while the network and the running statistics
            // still agree.
            const double got = Fn(i, j, c.h);
            double want;
            if (c.ego && !(present && c.absent_only)) {
              want = TieChange(c.ego, i, j);
            } else {
              ASSERT_TRUE(c.formula) << name;
              want = c.formula(i, j);
            }
            if (want != 0.0) nonzero[key] = true;
            Expect(name + " i = " + std::to_string(i) + " j = " + std::to_string(j) + (present ? " (tie)" : ""), got,
                   want);
          }
        }
      }
      for (int h = 1; h <= kNetworkEffects; ++h) EXPECT_TRUE(covered[h]) << network << ": position " << h;
    }
  }
  // Guards against a comparison that holds only because nothing happens.
  for (const auto& [key, seen] : nonzero) EXPECT_TRUE(seen) << key << " was 0 in every network";
}

TEST_F(ContributionsTest, NetworkEndowmentIsTheLossOfEgoStatistic) {
  for (bool symmetric : {false, true}) {
    for (uint32_t seed : kSeeds) {
      Random(seed, symmetric);
      const Oracle w(spec_);
      const std::function<double(int)> statistics[] = {
          [&w](int i) { return double(w.Out(i)); },
          [&w](int i) { return MutualTies(w, i); },
      };
      // Positions 1 and 2 are out-degree and reciprocity, 3 is handled separately below, 4 is the
      // constant dyadic covariate and 5 to 9 are the actor variables.
      for (int h = 1; h <= kNetworkEndowments; ++h) {
        std::function<double(int)> statistic;
        if (h <= 2) {
          statistic = statistics[h - 1];
        } else if (h > 3 && h <= 3 + kConstantDyads) {
          // The index is copied into the closure as its own variable, since the stored function
          // has to keep the covariate's number rather than the position.
          statistic = [&w, c = h - 3](int i) {
            return SumOverTies(w, i, [&w, c, i](int j) { return w.Dyad(i, j, c); });
          };
        } else if (h > 3) {
          statistic = [&w, k = h - 3 - kConstantDyads](int i) {
            return SumOverTies(w, i, [&w, k, i](int j) {
              // Reads the stored covariate for behaviour variables as well, where evaluation
              // effects use the current value. With the stored values in the forties, the two give
              // clearly different similarities.
              return w.Sim(k, DataArrays.ConstCovars(j, k), DataArrays.ConstCovars(i, k));
            });
          };
        }
        for (int i = 1; i <= w.n; ++i) {
          for (int j = 1; j <= w.n; ++j) {
            if (i == j) continue;
            bool error = false;
            const double got = Contr_gn(spec_, i, j, out_, log_, error, h);
            ASSERT_FALSE(error);
            const bool present = CurrentTie(i, j);
            double want = 0.0;
            // Position 3 works the other way round: it gives the number of two-paths for an absent
            // tie and 0 for an existing one, while the others count only when there is a tie to
            // lose. No statistic is set for it, so TieChange must not be called.
            if (h == 3) {
              want = present ? 0.0 : w.TwoPaths(i, j);
            } else if (present) {
              want = TieChange(statistic, i, j);
            }
            Expect("endowment h = " + std::to_string(h) + " i = " + std::to_string(i) + " j = " + std::to_string(j),
                   got, want);
          }
        }
      }
    }
  }
}

TEST_F(ContributionsTest, BehaviorEvaluationIsTheChangeOfEgoStatistic) {
  std::map<std::string, bool> nonzero;
  for (bool symmetric : {false, true}) {
    for (uint32_t seed : kSeeds) {
      Random(seed, symmetric);
      const Oracle w(spec_);
      for (int k = 1; k <= kBehaviors; ++k) {
        std::vector<bool> covered(kBehaviorEffects + 1, false);
        for (const BehaviorCase& c : BehaviorCases(w, k)) {
          covered[static_cast<std::size_t>(c.s)] = true;
          const std::string key = "variable " + std::to_string(k) + " s = " + std::to_string(c.s) + " (" + c.name +
                                  ", P = " + std::to_string(c.P) + ")";
          if (!nonzero.count(key)) nonzero[key] = c.always_zero;
          for (int i = 1; i <= w.n; ++i) {
            const uint8_t z = CurrentBehavior(i, k);
            for (int delta : {-1, 1}) {
              // A fall from 0 is not a possible step, and the stored value is an unsigned byte, so
              // 0 - 1 would wrap round to 255.
              if (z == 0 && delta == -1) continue;
              // Obtained before the value is moved; the statistic is then evaluated on both sides
              // of the step and the old value restored.
              const double got = Fa(i, c.s, c.P, delta, k);
              double want;
              if (c.ego) {
                const double before = c.ego(i);
                SetCurrentBehavior(i, k, static_cast<uint8_t>(z + delta));
                want = c.ego(i) - before;
                SetCurrentBehavior(i, k, z);
              } else {
                want = c.formula(i, delta);
              }
              if (want != 0.0) nonzero[key] = true;
              Expect(key + " seed " + std::to_string(seed) + " i = " + std::to_string(i) +
                         " delta = " + std::to_string(delta),
                     got, want);
            }
          }
        }
        for (int s = 1; s <= kBehaviorEffects; ++s) EXPECT_TRUE(covered[s]) << "behaviour position " << s;
      }
    }
  }
  for (const auto& [key, seen] : nonzero) EXPECT_TRUE(seen) << key << " was 0 in every network";
}

TEST_F(ContributionsTest, BehaviorEndowmentActsOnItsOwnVariableAndDirection) {
  for (uint32_t seed : kSeeds) {
    Random(seed, false);
    const Oracle w(spec_);
    for (int k = 1; k <= kBehaviors; ++k) {
      // Runs through the positions of both behaviour variables for each k, so it also checks that
      // a position stays silent for the other variable and for the opposite direction.
      for (int s = 1; s <= kBehaviorEndowments * kBehaviors; ++s) {
        for (int i = 1; i <= w.n; ++i) {
          for (int delta : {-1, 1}) {
            if (CurrentBehavior(i, k) == 0 && delta == -1) continue;
            bool error = false;
            const double got = Contr_ga(spec_, i, s, out_, log_, error, delta, k);
            ASSERT_FALSE(error);
            Expect("endowment s = " + std::to_string(s) + " variable " + std::to_string(k) +
                       " i = " + std::to_string(i) + " delta = " + std::to_string(delta),
                   got, ExpectedBehaviorEndowment(w, s, k, i, delta));
          }
        }
      }
    }
  }
}

// ----- Target statistics -----

// How the target statistic of an effect relates to its ego statistics f_i
// (whose changes the contributions are, tested above), summed over actors.
enum class Relation {
  kLevel,    // factor * sum f_i on the evaluated state
  kChange,   // factor * (sum f_i now - sum f_i on the network at the start of
             // the period): a constant of the data apart, the same moment
  kAtStart,  // factor * sum f_i with the network at the start of the period
  kBoth,     // factor * sum f_i over the ties present now and at the start
  kOther,    // none of these; why, in the reason
};

// The relation, the factor that goes with it, and whether it holds when ties are missing. The
// factor corrects for units that the ego statistics count from several actors.
struct Agreement {
  Relation relation = Relation::kOther;
  double factor = 1.0;
  const char* reason = "";  // kOther: why the two differ
  // The statistic leaves out pairs whose tie is unknown, which the
  // simulation holds as non-ties: the relation holds on complete data.
  bool complete_only = false;
};

Agreement Level(double factor = 1.0) { return {Relation::kLevel, factor, "", false}; }
Agreement LevelOnCompleteData() { return {Relation::kLevel, 1.0, "", true}; }
Agreement Other(const char* reason) { return {Relation::kOther, 1.0, reason, false}; }

// Network evaluation effect h with parameter P in a network of n actors.
Agreement NetworkAgreement(const NetworkCase& c, bool symmetric, int n) {
  const char* rooted = "the statistic is the square root of n times the sum of the ego statistics";
  const char* change_at_end =
      "a change statistic (new less lost ties) whose weight is taken from the state at the end of the period";
  const char* raw_dyad = "the statistic multiplies by the raw dyadic value, the contribution by the centred one";
  if (c.h <= 16) {
    switch (c.h) {
      case 1:
        return Level(symmetric ? 0.5 : 1.0);  // edges of a symmetric network
      case 3:
        return Level(symmetric ? 1.0 / 3.0 : 1.0);  // triads, each with three egos twice
      case 4:
      case 5:
        return LevelOnCompleteData();
      case 6:
      case 7:
        return Other(rooted);
      case 13:
        // In a symmetric network each triangle gives 1 for each of its three actors, and 3 * 2/3 =
        // 2 counts it both ways round. In a directed one a cycle is seen from three actors and 3 *
        // 1/3 = 1.
        return Level(symmetric ? 2.0 / 3.0 : 1.0 / 3.0);  // cycles counted from each member (both ways round)
      case 14:
        return Other(
            "the statistic is shared with the distance-2 effect: the pairs at distance 2, not the pairs "
            "that each actor brokers");
      default:
        return Level();
    }
  }
  const int dyadic_end = 16 + 4 * kDyads;
  if (c.h <= dyadic_end) return Level();  // only the first two slots have ego statistics
  // Recovers the slot from the position: with dyadic_end at 24, h = 25 gives slot 1, h = 34 gives
  // 10, and h = 35 is slot 1 of the next variable.
  const int slot = (c.h - dyadic_end - 1) % 10 + 1;
  const int P = c.P;
  switch (slot) {
    case 1:
    case 2:
      if (P >= -1 && P <= 2) return {Relation::kChange, 1.0, "", false};
      return Other(change_at_end);
    case 3:
    case 4:
      if (P <= kVariables) return {Relation::kChange, 1.0, "", false};
      return Other(raw_dyad);
    case 5:
    case 6:
      if (P == 3 && symmetric) return Level(2.0);  // ordered triples against ego's triads
      if (P == 4) return LevelOnCompleteData();
      // The ego statistics of popularity and activity are divided by n, and the factor n takes
      // that division out again.
      if (P == 6 || P == 7) return Level(n);
      return Level();
    case 7:
    case 8:
      if (P >= 0 && P <= kVariables) return Level();
      return Other(raw_dyad);
    case 9:
      return Level();
    default:
      return LevelOnCompleteData();
  }
}

// Behaviour evaluation effect s of behaviour variable k.
Agreement BehaviorAgreement(const BehaviorCase& c, int k) {
  switch (c.s) {
    case 1:
    case 12:
      return Level();
    case 2:
    case 6:
      // A similarity pair is counted from both of its actors, so half the sum counts it once.
      return {Relation::kBoth, 0.5, "", false};  // unordered pairs
    case 10:
      return {Relation::kAtStart, 0.5, "", false};
    case 11:
      return {Relation::kAtStart, 2.0, "", false};  // every tie among the neighbours counted twice
    default:
      break;
  }
  if (c.s <= 11) return {Relation::kAtStart, 1.0, "", false};
  // Position 13 is the first of the other variables. For k = 1, position 15 gives entry 2, actor
  // variable 4, which is the other behaviour variable and so has no simple relation.
  const int q = OtherVariables(k)[static_cast<std::size_t>(c.s - 13)];
  if (q > kConstant && q <= kConstant + kBehaviors) {
    return Other("the other behaviour variable enters the statistic at its value at the start of the period");
  }
  return Level();
}

TEST_F(ContributionsTest, TargetStatisticIsTheSumOfTheEgoStatistics) {
  using testing::CurrentNetwork;
  using testing::Net;
  using testing::SetCurrentNetwork;
  std::map<std::string, bool> agreed;     // per case with a relation: it held on every state
  std::map<std::string, bool> disagreed;  // per case without one: some state showed the difference
  for (const bool missing : {false, true}) {
    for (bool symmetric : {false, true}) {
      for (uint32_t seed : kSeeds) {
        Random(seed, symmetric);
        // A second generator, so the draws below do not alter the networks that Random makes from
        // the same seed.
        std::mt19937 random(seed + 1000);
        const int n = spec_.NumberOfActors;
        const int t = spec_.CurrentPeriod;
        spec_.ModelType = 1;
        // The start of the period, missing pairs, an actor who joins (missing
        // at the start) and one who leaves (missing at the end), fixed pairs.
        const int joiner = missing ? 2 : 0;
        const int leaver = missing ? 3 : 0;
        const double missing_share = missing ? 0.05 : 0.0;
        for (int a = 1; a <= n; ++a) {
          // In a symmetric network only pairs with a below b are visited, and the inner loop
          // writes the result in both directions. That also makes the observation symmetric, which
          // Random fills independently for each direction.
          for (int b = symmetric ? a + 1 : 1; b <= n; ++b) {
            if (a == b) continue;
            const bool at_start = ObservedTie(a, b, t) && a != joiner && b != joiner;
            const bool missing_start = a == joiner || b == joiner || Uniform(random) < missing_share;
            const bool missing_end = a == leaver || b == leaver || Uniform(random) < missing_share;
            // A pair is fixed only if it is known at both waves. It therefore never meets the
            // missing-pair rule below, and the order of the two assignments to the current tie
            // does not matter.
            const bool fixed = !missing_start && !missing_end && Uniform(random) < 0.05;
            const bool at_end = Uniform(random) < 0.4;
            for (auto [i, j] : {std::pair{a, b}, std::pair{b, a}}) {
              if (!symmetric && i != a) continue;
              SetObservedTie(i, j, t, at_start && !missing_start);
              SetObservedTie(i, j, t + 1, at_end);
              SetTieMissing(i, j, t, missing_start);
              SetTieMissing(i, j, t + 1, missing_end);
              SetTieStructural(i, j, t, fixed);
              // The state as the statistics see it: missing pairs absent,
              // fixed pairs at their value at the end of the period.
              if (fixed) SetCurrentTie(i, j, at_end);
              if (missing_start || missing_end) SetCurrentTie(i, j, false);
            }
          }
        }
        // The covariates as the statistics read them: behaviour variables at
        // their current values, exogenous ones at the start of the period.
        for (int a = 1; a <= n; ++a) {
          // Overwrites the deliberately wrong values that Random stored, because here the
          // covariate column has to match the current behaviour for the two sides to be
          // comparable.
          for (int k = 1; k <= kBehaviors; ++k) DataArrays.ConstCovars(a, kConstant + k) = CurrentBehavior(a, k);
          for (int c = kBehaviors + 1; c <= kVariables - kConstant; ++c) {
            // The changing covariates are numbered with the behaviour variables first, so index 3
            // here is actor variable 5.
            DataArrays.ChangingCovars(a, c, t) = DataArrays.ConstCovars(a, kConstant + c);
          }
        }
        // The ties have changed since Random counted them, so the running statistics are counted
        // again before anything is evaluated.
        InitialiseRunningStatistics(spec_);
        const Oracle w(spec_);
        const Net now = CurrentNetwork(n);
        Net start(n + 1, std::vector<int>(n + 1, 0)), both = start;
        for (int a = 1; a <= n; ++a) {
          for (int b = 1; b <= n; ++b) {
            start[a][b] = ObservedTie(a, b, t) ? 1 : 0;
            // A tie is in this network only if it exists both at the start and now, which is what
            // the relation kBoth sums over.
            both[a][b] = start[a][b] * now[a][b];
          }
        }
        // Installs a network, sums the ego statistic over all actors, and puts the current network
        // back. The same closure can thus be evaluated on the network now, at the start, or on
        // their overlap.
        const auto sum_on = [&](const Net& network, const std::function<double(int)>& ego) {
          SetCurrentNetwork(network);
          double sum = 0;
          for (int i = 1; i <= n; ++i) sum += ego(i);
          SetCurrentNetwork(now);
          return sum;
        };
        EffectNameTable labels;
        DefaultStatisticTable numbers{};
        VertexUnidentifiedFlags unidentified{};
        // Fills the table that gives, for each effect position, the number of the target statistic
        // belonging to it. The checks below look up the code there.
        ObjectiveEffectNames(spec_, labels, numbers, unidentified);
        const auto statistic = [&](int code) {
          // Requests one statistic at a time, so the result sits in element 1 whatever its code.
          spec_.StatisticsList.fill(0);
          spec_.StatisticsList[1] = static_cast<uint16_t>(code);
          spec_.NumberOfStatistics = 1;
          TPVector values;
          ActorCounts per_actor{};
          StateStatistics(spec_, values, per_actor, t);
          return values[1];
        };
        const auto check = [&](const std::string& key, const Agreement& a, const std::function<double(int)>& ego,
                               int code) {
          // Evaluated before sum_on exchanges the network, with the case's parameter already
          // written by the caller.
          const double got = statistic(code);
          double want = 0;
          switch (a.relation) {
            case Relation::kLevel:
            case Relation::kOther:
              want = a.factor * sum_on(now, ego);
              break;
            case Relation::kChange:
              want = a.factor * (sum_on(now, ego) - sum_on(start, ego));
              break;
            case Relation::kAtStart:
              want = a.factor * sum_on(start, ego);
              break;
            case Relation::kBoth:
              want = a.factor * sum_on(both, ego);
              break;
          }
          // Relations that need complete data are still tested, but only in the pass without
          // missing ties.
          if (missing && a.complete_only) return;
          const bool close = Close(got, want);
          if (a.relation == Relation::kOther) {
            // A case listed as disagreeing needs just one state that shows the difference. If it
            // agrees everywhere the test fails at the end, so an outdated reason cannot stay in
            // the list.
            disagreed[key] = disagreed[key] || !close;
            return;
          }
          if (!agreed.count(key)) agreed[key] = true;
          if (!close) {
            agreed[key] = false;
            Expect(key + " seed " + std::to_string(seed) + " statistic " + std::to_string(code), got, want);
          }
        };
        for (const NetworkCase& c : NetworkCases(w)) {
          if (!c.ego) continue;
          spec_.ObjectiveParameters[15] = static_cast<int8_t>(c.variant);
          spec_.ObjectiveParameters[c.h] = static_cast<int8_t>(c.P);
          const std::string key = std::string(symmetric ? "symmetric" : "directed") + " h = " + std::to_string(c.h) +
                                  " (" + c.name + ", P = " + std::to_string(c.P) + ")";
          check(key, NetworkAgreement(c, symmetric, n), c.ego, numbers[static_cast<std::size_t>(c.h)]);
        }
        const int noc = NetworkObjectiveEffectCount(spec_);
        const int boc = BehaviorObjectiveEffectCount(spec_);
        for (int k = 1; k <= kBehaviors; ++k) {
          for (const BehaviorCase& c : BehaviorCases(w, k)) {
            if (!c.ego) continue;
            // Behaviour effects follow all the network effects, one block per behaviour variable,
            // so variable 2 starts one block later.
            const int position = noc + (k - 1) * boc + c.s;
            spec_.ObjectiveParameters[position] = static_cast<int8_t>(c.P);
            const std::string key = std::string(symmetric ? "symmetric" : "directed") + " behaviour " +
                                    std::to_string(k) + " s = " + std::to_string(c.s) + " (" + c.name +
                                    ", P = " + std::to_string(c.P) + ")";
            check(key, BehaviorAgreement(c, k), c.ego, numbers[static_cast<std::size_t>(position)]);
          }
        }
      }
    }
  }
  for (const auto& [key, held] : agreed) EXPECT_TRUE(held) << key << ": statistic and ego statistics disagree";
  for (const auto& [key, seen] : disagreed) {
    EXPECT_TRUE(seen) << key << " is listed as disagreeing but agreed on every state";
  }
}

// ----- Edge cases -----

TEST_F(ContributionsTest, ReciprocityOfASymmetricNetworkIsOneForEveryPair) {
  Empty(5, true);
  Ties({{1, 2}, {2, 3}});
  // Checks existing and absent ties, both orders of a pair and an isolated pair. A tie created in
  // a symmetric network is at once its own reciprocation, so the change is 1 in each case.
  for (auto [i, j] : {std::pair{1, 2}, {2, 1}, {1, 3}, {4, 5}}) EXPECT_EQ(Fn(i, j, 2), 1.0) << i << " " << j;
}

TEST_F(ContributionsTest, OutdegreeUpToCountsTheTieThatStaysWithinTheBound) {
  Empty(6, false);
  Ties({{1, 2}, {1, 3}, {1, 4}});
  spec_.ObjectiveParameters[8] = 3;
  EXPECT_EQ(Fn(1, 5, 8), 0.0);  // out-degree 3, no tie to 5: a fourth tie is beyond the bound
  EXPECT_EQ(Fn(1, 2, 8), 1.0);  // out-degree 3 with the tie: its dissolution loses one within the bound
  spec_.ObjectiveParameters[8] = 4;
  EXPECT_EQ(Fn(1, 5, 8), 1.0);
}

TEST_F(ContributionsTest, InverseDegreeEffectsAndTheirPoles) {
  struct Case {
    int h, P, ties;
    bool to_alter;  // one of the ties goes to alter 6
    double expected;
  };
  // In the notes e is ego's out-degree without the tie to 6, plus P. Position 11 then gives 1/(e +
  // 1) - 1/e = -1/(e(e + 1)) and position 12 gives -2/(e(e + 1)(e + 2)). Where one of these
  // factors is 0 the expected contribution is 0, not an infinity.
  const Case cases[] = {
      {11, 1, 0, false, -0.5},       // -1/(1 * 2)
      {11, 2, 1, false, -1.0 / 12},  // e = 3
      {11, 1, 2, true, -1.0 / 6},    // e = 2 - 1 + 1
      {11, -3, 0, false, -1.0 / 6},  // e = -3: -1/((-3)(-2))
      {12, 1, 0, false, -1.0 / 3},   // -2/(1 * 2 * 3)
      {12, 1, 1, true, -1.0 / 3},    // e = 1
      {12, 2, 1, false, -2.0 / 60},  // e = 3
      // A statistic without a finite value on one side of the change.
      {11, 0, 0, false, 0.0},       // e = 0
      {11, -1, 0, false, 0.0},      // e = -1
      {11, 0, 1, true, 0.0},        // e = 1 - 1 + 0
      {12, 0, 0, false, 0.0},       // e = 0
      {12, -1, 0, false, 0.0},      // e = -1
      {12, -2, 0, false, 0.0},      // e = -2
      {12, -2, 3, true, 0.0},       // e = 3 - 1 - 2
      {12, -2, 4, true, -1.0 / 3},  // e = 4 - 1 - 2 = 1
  };
  for (const Case& c : cases) {
    Empty(6, false);
    // With to_alter the first tie goes to actor 6 and the others to 3, 4 and so on; without it
    // they start at 2. Three ties including alter 6 are thus 6, 3 and 4.
    for (int t = 1; t <= c.ties; ++t) SetTie(1, c.to_alter && t == 1 ? 6 : t + 1, true);
    InitialiseRunningStatistics(spec_);
    spec_.ObjectiveParameters[c.h] = static_cast<int8_t>(c.P);
    const double got = Fn(1, 6, c.h);
    EXPECT_TRUE(std::isfinite(got));
    EXPECT_DOUBLE_EQ(got, c.expected) << "h = " << c.h << " P = " << c.P << " ties " << c.ties;
  }
}

TEST_F(ContributionsTest, BalanceWithoutThirdPartiesKeepsOnlyTheMeanDifference) {
  for (double mean_difference : {0.0, 0.25}) {
    for (bool tie : {false, true}) {
      // Two actors leave n - 2 = 0 third parties, so the share of differing ones has no divisor.
      // The contribution must then be the mean difference alone, with or without ties.
      Empty(2, false);
      spec_.ThirdPartyDifference = mean_difference;
      if (tie) Ties({{1, 2}, {2, 1}});
      EXPECT_DOUBLE_EQ(Fn(1, 2, 4), mean_difference);
      const int similarity_balance = 16 + 4 * kDyads + 1;  // slot 1 of actor variable 1
      spec_.ObjectiveParameters[similarity_balance] = 4;
      DataArrays.ConstCovars(1, 1) = DataArrays.ConstCovars(2, 1) = 3.0;
      // The two actors have equal values, so their similarity is 1 - 0.25, and it multiplies what
      // is left of the balance.
      EXPECT_DOUBLE_EQ(Fn(1, 2, similarity_balance), (1.0 - 0.25) * mean_difference);
    }
  }
}

TEST_F(ContributionsTest, BurtConstraintSkipsAnIntermediaryWithoutTies) {
  Empty(4, false);
  Ties({{1, 3}, {3, 2}});
  EXPECT_DOUBLE_EQ(Fn(1, 2, 16), 4.0);  // (1 + 1/1)^2
  // Alters the running count while the tie from 3 to 2 remains in the network. The path through
  // actor 3 then has to drop out, leaving 1 squared, instead of producing a division by 0.
  spec_.OutDegree[3] = 0;               // a count that cannot divide
  EXPECT_DOUBLE_EQ(Fn(1, 2, 16), 1.0);
}

TEST_F(ContributionsTest, BehaviorAveragesOverNoAltersAreZero) {
  Empty(5, false);
  Ties({{2, 1}, {3, 1}});  // actor 1 is chosen but chooses nobody
  for (int a = 1; a <= 5; ++a) SetCurrentBehavior(a, 1, static_cast<uint8_t>(a));
  // All of these effects take a sum or an average over ego's own ties, and there are none. The two
  // incoming ties must not be mistaken for alters.
  for (int s : {2, 5, 6, 7, 8, 9, 10}) {
    for (int delta : {-1, 1}) EXPECT_EQ(Fa(1, s, 1, delta, 1), 0.0) << "s = " << s;
  }
  // Actors 2 and 3 choose actor 1, so a rise of one adds the in-degree, 2.
  EXPECT_EQ(Fa(1, 3, 0, 1, 1), 2.0);  // the in-degree still counts
  // An out-degree that finds no alters (a stale count) gives no variance.
  spec_.OutDegree[1] = 3;
  EXPECT_EQ(Fa(1, 8, 1, 1, 1), 0.0);
  EXPECT_EQ(Fa(1, 5, 1, 1, 1), 0.0);
}

// Average alters works on values centred at the observed mean: ego 1 at 1
// chooses actors at 2 and 4 and is chosen by actor 5; the mean is 1.5. Ego's
// term (z1 - 1.5)(mean of z2 - 1.5, z3 - 1.5) goes from -0.5 x 1.5 to
// 0.5 x 1.5 when z1 rises by one. Raw scores would give 3, a near copy of the
// tendency's 1.
TEST_F(ContributionsTest, AverageAltersGainIsTheChangeOfTheCentredEgoTerm) {
  Empty(5, false);
  Ties({{1, 2}, {1, 3}, {5, 1}});
  // Element 0 is a filler, as actors count from 1.
  const uint8_t values[] = {0, 1, 2, 4, 0, 3};
  for (int a = 1; a <= 5; ++a) SetCurrentBehavior(a, 1, values[a]);
  spec_.BehaviorMeans[1] = 1.5;
  const auto ego_term = [](double z1) { return (z1 - 1.5) * ((2 - 1.5) + (4 - 1.5)) / 2; };
  EXPECT_DOUBLE_EQ(Fa(1, 5, 0, 1, 1), ego_term(2) - ego_term(1));
  // States the number itself as well: 0.5 * 1.5 - (-0.5 * 1.5) = 1.5, so the test does not depend
  // only on its own formula.
  EXPECT_DOUBLE_EQ(Fa(1, 5, 0, 1, 1), 1.5);
  EXPECT_DOUBLE_EQ(Fa(1, 5, 0, -1, 1), -1.5);
  spec_.BehaviorMeans[2] = 40;  // another variable's mean leaves variable 1 alone
  EXPECT_DOUBLE_EQ(Fa(1, 5, 0, 1, 1), 1.5);
}

TEST_F(ContributionsTest, IdentityIsTheChangeOfTheNumberOfAltersAlike) {
  Empty(5, false);
  Ties({{1, 2}, {1, 3}, {1, 4}, {5, 1}});
  const uint8_t values[] = {0, 2, 3, 3, 2, 1};
  for (int a = 1; a <= 5; ++a) SetCurrentBehavior(a, 1, values[a]);
  EXPECT_EQ(Fa(1, 10, 0, 1, 1), 1.0);    // alters 2 and 3 at 3, alter 4 no longer alike: 2 - 1
  EXPECT_EQ(Fa(1, 10, 0, -1, 1), -1.0);  // none at 1; actor 5 is no alter
}

TEST_F(ContributionsTest, BehaviorEndowmentOfAnotherVariableGivesNothing) {
  Empty(5, false);
  Ties({{1, 2}});
  bool error = false;
  // Position 17, the first of variable 2: its tendency on an increase. Adding 8 below reaches 25,
  // the same quantity for a decrease, where the contribution is 1 without a minus sign.
  const int increase_of_second = kBehaviorEndowments + 1;
  EXPECT_EQ(Contr_ga(spec_, 1, increase_of_second, out_, log_, error, 1, 1), 0.0);
  EXPECT_EQ(Contr_ga(spec_, 1, increase_of_second, out_, log_, error, 1, 2), 1.0);
  EXPECT_EQ(Contr_ga(spec_, 1, increase_of_second, out_, log_, error, -1, 2), 0.0);
  EXPECT_EQ(Contr_ga(spec_, 1, increase_of_second + kVariables + 3, out_, log_, error, -1, 2), 1.0);
  EXPECT_FALSE(error);
}

// ----- Positions outside the tables -----

enum class Routine { kFn, kGn, kFa, kGa };

// Gives the four functions one call form with fixed other arguments: ego 1, alter 2, parameter 1,
// and a rise of one in behaviour variable 1. Only the position varies.
double Call(Routine routine, ModelSpecification& spec, int index, TextFile& out, TextFile& log, bool& error) {
  switch (routine) {
    case Routine::kFn:
      return Contr_fn(spec, 1, 2, out, log, error, index);
    case Routine::kGn:
      return Contr_gn(spec, 1, 2, out, log, error, index);
    case Routine::kFa:
      return Contr_fa(spec, 1, index, out, log, error, 1, 1, 1);
    default:
      return Contr_ga(spec, 1, index, out, log, error, 1, 1);
  }
}

// The positions 74, 9, 16 and 32 are the upper ends of the tables; together with the next test,
// which uses one more than each, this pins the exact bounds. Only acceptance and a finite value
// are checked, not the amount.
TEST_F(ContributionsTest, LastPositionOfEachTableIsAccepted) {
  const std::pair<Routine, int> last[] = {{Routine::kFn, kNetworkEffects},
                                          {Routine::kGn, kNetworkEndowments},
                                          {Routine::kFa, kBehaviorEffects},
                                          {Routine::kGa, kBehaviorEndowments * kBehaviors}};
  for (auto [routine, index] : last) {
    Random(7, false);
    bool error = false;
    const double value = Call(routine, spec_, index, out_, log_, error);
    EXPECT_FALSE(error) << index;
    EXPECT_TRUE(std::isfinite(value));
  }
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(ContributionsTest, PositionOutsideItsTableIsAFatalModelError) {
  struct Case {
    Routine routine;
    int index;
    int waves;
    std::string message;
  };
  // The numbers in the messages are written out, so a change of the project's dimensions at the
  // top requires new ones: 74 + 1 = 75, 9 + 1 = 10, 16 + 1 = 17 and 32 + 1 = 33.
  const Case cases[] = {
      {Routine::kFn, kNetworkEffects + 1, kWaves, "Contr_fn called for h = 75."},
      {Routine::kFn, 0, kWaves, "Contr_fn called for h = 0."},
      {Routine::kGn, kNetworkEndowments + 1, kWaves, "Contr_gn called for h = 10."},
      {Routine::kFa, kBehaviorEffects + 1, kWaves, "Contr_fa called for h = 17."},
      {Routine::kGa, kBehaviorEndowments * kBehaviors + 1, kWaves, "Contr_ga called for h = 33."},
      {Routine::kGa, -1, kWaves, "Contr_ga called for h = -1."},
      // One observation: answered by the one-observation routine.
      {Routine::kFn, 0, 1, "ErgmContr_fn called for h = 0."},
  };
  for (const Case& c : cases) {
    ui_.messages.clear();
    // Each case needs a new project, because the error of the previous one has emptied the tables
    // and data arrays, as the last two checks show.
    Random(7, false);
    // Set after Random, which builds the project with three waves. With a single wave the same
    // call to Contr_fn is answered under another routine's name.
    spec_.NumberOfWaves = c.waves;
    out_.Rewrite();
    log_.Rewrite();
    bool error = false;
    // Besides raising the flag, the failing call has to return 0, so a caller that adds the value
    // before looking at the flag adds nothing.
    EXPECT_EQ(Call(c.routine, spec_, c.index, out_, log_, error), 0.0);
    EXPECT_TRUE(error) << c.message;
    ASSERT_EQ(ui_.messages.size(), 1u) << c.message;
    EXPECT_EQ(ui_.messages[0], "An error occurred: " + c.message + " The program stops. Look in the output file.");
    EXPECT_EQ(ProjectGlobals.LastErrorMessage, c.message);
    // Both files are flushed first, since text still held in a buffer would not be found when they
    // are read back from disk.
    log_.Flush();
    out_.Flush();
    EXPECT_NE(testing::ReadWholeFile("contr.log").find(c.message + "\r\n"), std::string::npos);
    EXPECT_NE(testing::ReadWholeFile("contr.out").find(c.message + "\r\nThis is an error.\r\n"), std::string::npos);
    // The workspace is released: the run stops.
    EXPECT_TRUE(spec_.TwoPathTable.empty());
    EXPECT_TRUE(DataArrays.CurrentNet.empty());
  }
}

}  // namespace
}  // namespace malvexa
