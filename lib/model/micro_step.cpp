#include "lib/model/micro_step.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "lib/model/change_rates.h"
#include "lib/model/contributions.h"
#include "lib/model/derivatives.h"
#include "lib/model/ergm_step.h"
#include "lib/model/gains.h"
#include "lib/model/model_core_globals.h"
#include "lib/model/period_start.h"
#include "lib/model/signed_gains.h"
#include "lib/model/tie_changes.h"
#include "lib/project/generator_slots.h"
#include "lib/project/numerics.h"
#include "lib/project/report_files.h"
#include "platform/format.h"

namespace malvexa {

namespace {

// The weight SafeExp(gain) of every option (i, j) of an ordinary choice, kept
// between the steps of a sequence. An entry is current while its stamp equals
// `current`; forgetting all of them is one increment.
struct KeptWeights {
  int n = -1;
  std::size_t stride = 0;
  std::vector<double> weight;
  std::vector<uint8_t> option;  // whether (i, j) is one of i's options
  std::vector<uint32_t> stamp;
  uint32_t current = 1;

  void Size(int actors) {
    if (actors == n) return;
    n = actors;
    stride = static_cast<std::size_t>(actors) + 1;
    weight.assign(stride * stride, 0.0);
    option.assign(stride * stride, 0);
    stamp.assign(stride * stride, 0);
    current = 1;
  }
  void ForgetAll() {
    if (++current == 0) {
      std::fill(stamp.begin(), stamp.end(), 0);
      current = 1;
    }
  }
  std::size_t At(int i, int j) const { return static_cast<std::size_t>(i) * stride + static_cast<std::size_t>(j); }
  bool Current(int i, int j) const { return stamp[At(i, j)] == current; }
  void Keep(int i, int j, double w) {
    weight[At(i, j)] = w;
    option[At(i, j)] = 1;
    stamp[At(i, j)] = current;
  }
  void Forget(int i, int j) { stamp[At(i, j)] = 0; }
  // With the derivative bookkeeping, the contributions the gain of each
  // option recorded, `per_option` of them (objective effects, then
  // endowment effects, in the order of the gain); false where that would
  // take more room than is reasonable.
  bool SizeContributions(std::size_t per_option) {
    constexpr std::size_t kLargest = std::size_t{1} << 22;
    const std::size_t needed = stride * stride * per_option;
    if (needed > kLargest) return false;
    if (contributions.size() < needed) contributions.resize(needed, 0.0);
    contributions_per_option = per_option;
    return true;
  }
  double* Contributions(int i, int j) { return contributions.data() + At(i, j) * contributions_per_option; }
  std::vector<double> contributions;
  std::size_t contributions_per_option = 0;
  void ForgetRow(int i) {
    for (int j = 1; j <= n; ++j) Forget(i, j);
  }
  void ForgetColumn(int j) {
    for (int i = 1; i <= n; ++i) Forget(i, j);
  }
};

// Which kept weights a change of the state touches, from the effects in the
// gains. A change of the tie (a, b) always touches the option (a, b), whose
// direction it turns; the flags add what the contributions read.
struct WeightDependence {
  bool kept = false;       // every included effect is known here
  bool reverse = false;    // (b, a): the contribution reads x_ji
  bool transitive = false; // two-paths and shared out-partners of (i, j)
  bool cycles = false;     // two-paths from j to i
  bool row_a = false;      // ego a's out-degree, or a's ties to everyone
  bool column_a = false;   // alter a's out-degree or ties
  bool row_b = false;      // b as ego (ties into b)
  bool column_b = false;   // alter b's in-degree or ties
  bool actor_values = false;  // a behaviour change touches the actor's row and column
};

// The tie dependence of the structural factor InteractionFactor(P) of an
// interaction; false where it is not known here.
bool AddInteractionDependence(int P, WeightDependence& d) {
  switch (P) {
    case 1:
      return true;
    case 2:
      d.reverse = true;
      return true;
    case 3:
      d.transitive = true;
      return true;
    case 4:
      d.reverse = d.transitive = d.row_a = d.column_a = true;
      return true;
    case 6:
      d.column_b = true;
      return true;
    case 7:
      d.column_a = true;
      return true;
    case 5:
    case 16:
      return false;
    default:
      // No factor: the contribution is 0.
      return true;
  }
}

bool AddObjectiveDependence(const ModelSpecification& spec, int h, WeightDependence& d) {
  constexpr int kStructural = 16;
  const int D = spec.ConstantDyadicCovariates + spec.ChangingDyadicCovariates;
  if (h <= kStructural) {
    // Effects 1 to 7 are the structural factors that interactions use too.
    if (h <= 7) return AddInteractionDependence(h, d);
    switch (h) {
      case 8:
      case 9:
      case 10:
      case 11:
      case 12:
        d.row_a = true;
        return true;
      case 13:
        d.cycles = true;
        return true;
      case 14:
        d.row_b = d.column_b = true;
        return true;
      case 15:
        d.reverse = d.row_a = d.row_b = d.column_a = d.column_b = true;
        return true;
      default:  // 5 and 16 read the whole neighbourhood
        return false;
    }
  }
  d.actor_values = true;
  const int dyadic_end = kStructural + 4 * D;
  if (h <= dyadic_end) {
    const int slot = (h - kStructural - 1) % 4 + 1;
    if (slot == 2) d.reverse = true;
    if (slot == 4) d.row_a = true;
    return true;
  }
  const int slot = (h - dyadic_end - 1) % 10 + 1;
  const int P = spec.ObjectiveParameters[h];
  switch (slot) {
    case 1:
    case 2:
      if (P == -1) {
        d.reverse = true;
        return true;
      }
      return P == 0 || AddInteractionDependence(P, d);
    case 3:
    case 4:
      if (P < 0) d.reverse = true;
      return true;
    case 5:
    case 6:
      return AddInteractionDependence(P, d);
    case 10:
      d.row_b = d.column_b = true;
      return true;
    default:
      return true;
  }
}

WeightDependence Dependence(const ModelSpecification& spec, const IncludedNetworkEffects& effects) {
  WeightDependence d;
  // Random coefficients and the actor homogeneity test bring terms of their
  // own into the gains.
  const ProjectLayerGlobals& globals = ProjectGlobals;
  if (spec.RandomCoefficientsInUse ||
      (globals.TestCode >= 11 && globals.TestCode <= 19 && globals.TestValueGiven)) {
    return d;
  }
  for (const int h : effects.objective) {
    if (!AddObjectiveDependence(spec, h, d)) return d;
  }
  for (const int h : effects.endowment) {
    // Endowment contributions read x_ij, x_ji, the two-paths from i to j,
    // or fixed values of the pair.
    if (h == 2) d.reverse = true;
    if (h == 3) d.transitive = true;
    if (h > 3) d.actor_values = true;
  }
  d.kept = true;
  return d;
}

// Work storage of the step, kept between calls so that a step allocates
// nothing once the sizes are reached. Row 0 holds the network rates and then
// the choice probabilities (1..n, and n+1..2n for the decrease options of a
// signed network); row k the rates of behaviour variable k and then its
// three choice probabilities.
struct StepWork {
  std::vector<std::vector<double>> rows;
  std::vector<double> totals;
  std::vector<uint8_t> choice;    // ordinary and "increase" options
  std::vector<uint8_t> decrease;  // "decrease" options of a signed network
  IncludedNetworkEffects effects;
  // The alters of an ordinary choice, their gains and the contributions of
  // one effect to them.
  std::vector<int> alters;
  std::vector<double> gains;
  std::vector<double> values;
  GainExponentials exponentials;

  // Kept between the steps of a sequence (see StepSequence).
  bool in_sequence = false;
  // The constant network rates of the period: the rates of actors 1..n,
  // their sum, and the running sums of the rates over that sum.
  bool rates_kept = false;
  std::vector<double> rates;
  std::vector<double> rate_prefix;
  double rate_total = 0;
  KeptWeights kept;
  // The included effects and what their gains read, collected at the
  // sequence's first step; the basic rate values of the derivative
  // bookkeeping, set at its first scored step.
  bool effects_kept = false;
  WeightDependence dependence;
  bool basic_rates_set = false;

  void Size(int n, int behavior_variables) {
    const std::size_t width = 2 * static_cast<std::size_t>(n) + 2;
    if (rows.size() < static_cast<std::size_t>(behavior_variables) + 1) {
      rows.resize(static_cast<std::size_t>(behavior_variables) + 1);
    }
    for (auto& row : rows) {
      if (row.size() < width) row.resize(width, 0.0);
    }
    if (totals.size() < rows.size()) totals.resize(rows.size(), 0.0);
    if (choice.size() < width) choice.resize(width, 0);
    if (decrease.size() < width) decrease.resize(width, 0);
    if (alters.size() < width) alters.resize(width, 0);
    if (gains.size() < width) gains.resize(width, 0.0);
    if (values.size() < width) values.resize(width, 0.0);
    if (rates.size() < width) rates.resize(width, 0.0);
    if (rate_prefix.size() < width) rate_prefix.resize(width, 0.0);
  }
};

StepWork& Work() {
  static StepWork work;
  return work;
}

double Draw() { return Uniform(Generators().MainGenerator); }

double BinaryEntropy(double p) {
  return -p * SafeLn(p) - (1 - p) * SafeLn(1 - p);
}

std::string Real20(double x) { return platform::FixedText(x, 20, 10); }

// RandomIndex(kind, q) for q[k] = p[k] / sum (q[0] = p[0] = 0): the same
// uniform and the same running sums, without dividing the options past the
// chosen one.
int RandomIndexOfScaled(uint8_t kind, std::span<const double> p, double sum) {
  double u = Uniform(kind);
  if (u >= 1) u = 0.9999999999;
  if (p.empty()) return 0;
  const int last = static_cast<int>(p.size()) - 1;
  double running = p[0];
  if (running >= u) return 0;
  for (int i = 1; i < last; ++i) {
    running += p[static_cast<std::size_t>(i)] / sum;
    if (running >= u) return i;
  }
  return last;
}

// Redraws that can never succeed must end: after this many failures the
// caller checks whether any acceptable value exists at all.
constexpr int kRedrawsBeforeCheck = 10000;

// Draws of an option or actor until one in the set comes up. Options
// outside the set have weight 0, so a redraw is rare; the bound ends a step
// whose weights no draw can satisfy. Returns false when the bound is hit.
constexpr int kMostRedraws = 100000;
template <class DrawFn, class InSet>
bool DrawInSet(int& o, DrawFn draw, InSet in_set) {
  for (int attempt = 0; attempt < kMostRedraws; ++attempt) {
    o = draw();
    if (in_set(o)) return true;
  }
  return false;
}

class StepRunner {
 public:
  StepRunner(ModelSpecification& spec, bool& step_error, std::string& message, bool& routine_error,
             TextFile& out, TextFile& log)
      : spec_(spec),
        step_error_(step_error),
        message_(message),
        routine_error_(routine_error),
        out_(out),
        log_(log),
        n_(spec.NumberOfActors),
        t_(spec.CurrentPeriod),
        work_(Work()),
        dependence_(work_.dependence) {}

  void Run();

 private:
  void Fail(const std::string& text) {
    step_error_ = true;
    message_ = text;
  }
  double Gain(int i, int j) {
    return UtilityPlusGratificationGain(spec_, i, j, out_, log_, routine_error_, ModelCore.ActorRandomCoefficients,
                                        work_.effects);
  }
  double SignedGain(int i, int j, int d) {
    return SignedUtilityPlusGratificationGain(spec_, i, j, d, ModelCore.ActorRandomCoefficients, routine_error_, out_,
                                              log_);
  }
  std::span<const double> Row(int k, int options) const {
    return std::span<const double>(work_.rows[static_cast<std::size_t>(k)].data(), static_cast<std::size_t>(options) + 1);
  }
  bool NetworkRates(double& total);
  bool KeepNetworkRates();
  bool KeptScoreWeight(int m, int j, double& weight);
  bool KeptChoiceRow(int m, int& options, double& sum);
  void RunStepOnce();
  // A carried-out toggle of the tie (a, b): the kept weights it touches are
  // forgotten.
  void Toggled(int a, int b);
  void ChangeTieKept(int a, int b) {
    ChangeTie(spec_, a, b);
    if (keep_weights_) Toggled(a, b);
  }
  bool BehaviorRates(int k, double& total);
  void TieBasedStep();
  void PairStep(int m);
  void ChoiceSetStep(int m);
  void ChoiceWeights(int m, bool adding, bool add_or_drop, int& options, double& sum);
  void AfterChoice(int m, int o, int width, bool is_signed);
  void BehaviorStep(int k);
  void RecordProfile(double entropy);
  bool AnyAlterFor(int m, bool pair_model) const;

  ModelSpecification& spec_;
  bool& step_error_;
  std::string& message_;
  bool& routine_error_;
  TextFile& out_;
  TextFile& log_;
  const int n_;
  const int t_;
  StepWork& work_;
  int e_ = 1;  // effective model type
  // The actor and option of a carried-out choice, for the score hand-off
  // (0: no choice made).
  int score_actor_ = 0;
  int score_option_ = 0;
  // Whether this step reads and renews the kept weights, and whether it
  // forgot all that its change of the state touched.
  const WeightDependence& dependence_;
  bool keep_weights_ = false;
  bool kept_renewed_ = false;
  // The weights (0..n) and option flags (1..n) of the choice being made.
  const double* weights_view_ = nullptr;
  const uint8_t* options_view_ = nullptr;
};

bool StepRunner::KeepNetworkRates() {
  auto& rates = work_.rates;
  const double period = spec_.PeriodRateFactors[0][spec_.CurrentPeriod];
  double total = 0;
  rates[0] = 0;
  for (int i = n_; i >= 1; --i) {
    const double rate = spec_.CanChangeNetwork[i] ? period : 0.0;
    if (rate < 0) {
      Fail("Negative network change rate; lami = " + Real20(rate) + " in RunStep.");
      return false;
    }
    rates[static_cast<std::size_t>(i)] = rate;
    total += rate;
  }
  // The running sums RandomIndex forms over the rates divided by their sum.
  double sum = 0;
  for (int i = 0; i <= n_; ++i) {
    sum += i == 0 ? rates[0] : rates[static_cast<std::size_t>(i)] / total;
    work_.rate_prefix[static_cast<std::size_t>(i)] = sum;
  }
  work_.rate_total = total;
  work_.rates_kept = true;
  return true;
}

// The weight of option j of actor m with the derivative bookkeeping: a kept
// weight puts back the contributions its gain recorded, a forgotten one is
// computed and kept with them. False after a routine error.
bool StepRunner::KeptScoreWeight(int m, int j, double& weight) {
  KeptWeights& kept = work_.kept;
  const IncludedNetworkEffects& effects = work_.effects;
  auto& recorded = spec_.ChangeContributions;
  double* contributions = kept.Contributions(m, j);
  if (kept.Current(m, j)) {
    std::size_t e = 0;
    for (const int h : effects.objective) recorded(2, h, j) = contributions[e++];
    for (const int h : effects.endowment) recorded(3, h, j) = contributions[e++];
    weight = kept.weight[kept.At(m, j)];
    return true;
  }
  const double gain = Gain(m, j);
  if (routine_error_) return false;
  weight = work_.exponentials(gain);
  std::size_t e = 0;
  for (const int h : effects.objective) contributions[e++] = recorded(2, h, j);
  for (const int h : effects.endowment) contributions[e++] = recorded(3, h, j);
  kept.Keep(m, j, weight);
  return true;
}

// Actor m's options of an ordinary choice (every alter the actor can change
// a tie to, and itself when staying is an option) with their weights into
// the choice flags and row[1..n], from the kept weights; the alters whose
// weights were forgotten get their gains computed. A non-option weighs 0,
// as in a computation afresh. False after a routine error.
bool StepRunner::KeptChoiceRow(int m, int& options, double& sum) {
  KeptWeights& kept = work_.kept;
  const std::size_t first = kept.At(m, 0);
  double* weight = kept.weight.data() + first;
  uint8_t* option = kept.option.data() + first;
  uint32_t* stamp = kept.stamp.data() + first;
  // The forgotten entries first, without a branch per entry (most are kept),
  // then those that are options.
  int* forgotten = work_.alters.data();
  const uint32_t current = kept.current;
  std::size_t stale = 0;
  for (int j = 1; j <= n_; ++j) {
    forgotten[stale] = j;
    stale += stamp[j] != current ? 1 : 0;
  }
  std::size_t count = 0;
  const TieFlagRow fixed = TieStructuralRow(m, t_);
  for (std::size_t s = 0; s < stale; ++s) {
    const int j = forgotten[s];
    if (j == m || fixed(j) || !spec_.CanChangeNetwork[j]) {
      const bool stay = j == m && spec_.StaySameType == 2;
      option[j] = stay ? 1 : 0;
      weight[j] = stay ? work_.exponentials(0.0) : 0.0;
      stamp[j] = current;
    } else {
      forgotten[count++] = j;
    }
  }
  const IncludedNetworkEffects& effects = work_.effects;
  auto& recorded = spec_.ChangeContributions;
  if (spec_.ScoreMethod) {
    // The gains record their contributions, which are kept with the weight.
    if (count > 0) {
      AlterGains(spec_, m, std::span<const int>(work_.alters.data(), count),
                 std::span<double>(work_.gains.data(), count), std::span<double>(work_.values.data(), count), out_,
                 log_, routine_error_, ModelCore.ActorRandomCoefficients, effects, true);
    }
    if (routine_error_) {
      Fail("error in UtilityPlusGratificationGain");
      return false;
    }
    for (std::size_t a = 0; a < count; ++a) {
      const int j = work_.alters[a];
      const double gain = work_.gains[a];
      double* contributions = kept.Contributions(m, j);
      std::size_t e = 0;
      for (const int h : effects.objective) contributions[e++] = recorded(2, h, j);
      for (const int h : effects.endowment) contributions[e++] = recorded(3, h, j);
      option[j] = 1;
      weight[j] = work_.exponentials(gain);
      stamp[j] = kept.current;
    }
    // Every option's contributions where a computation afresh records them.
    std::size_t e = 0;
    const auto put_back = [&](int kind, int h) {
      double* into = &recorded(kind, h, 0);
      for (int j = 1; j <= n_; ++j) {
        if (option[j] && j != m) into[j] = kept.Contributions(m, j)[e];
      }
      ++e;
    };
    for (const int h : effects.objective) put_back(2, h);
    for (const int h : effects.endowment) put_back(3, h);
  } else if (count > 0) {
    AlterGains(spec_, m, std::span<const int>(work_.alters.data(), count), std::span<double>(work_.gains.data(), count),
               std::span<double>(work_.values.data(), count), out_, log_, routine_error_,
               ModelCore.ActorRandomCoefficients, effects);
    if (routine_error_) {
      Fail("error in UtilityPlusGratificationGain");
      return false;
    }
    for (std::size_t a = 0; a < count; ++a) {
      const int j = work_.alters[a];
      option[j] = 1;
      weight[j] = work_.exponentials(work_.gains[a]);
      stamp[j] = kept.current;
    }
  }
  // Local sums and pointers: the stores into the rows cannot then be taken
  // for stores into the sums, which would hold each addition back. The
  // choice is drawn from the kept rows themselves unless the probabilities
  // are read after it (entry 0 of a kept row is never written: 0).
  int count_of_options = 0;
  double total = 0;
  if (spec_.ScoreMethod || spec_.ProfileWanted) {
    double* row = work_.rows[0].data();
    uint8_t* choice = work_.choice.data();
    for (int j = 1; j <= n_; ++j) {
      choice[j] = option[j];
      count_of_options += option[j];
      row[j] = weight[j];
      total += weight[j];
    }
  } else {
    for (int j = 1; j <= n_; ++j) {
      count_of_options += option[j];
      total += weight[j];
    }
    weights_view_ = weight;
    options_view_ = option;
  }
  options = count_of_options;
  sum = total;
  return true;
}

void StepRunner::Toggled(int a, int b) {
  KeptWeights& kept = work_.kept;
  const WeightDependence& d = dependence_;
  kept.Forget(a, b);
  if (d.reverse) kept.Forget(b, a);
  if (d.row_a) kept.ForgetRow(a);
  if (d.column_a) kept.ForgetColumn(a);
  if (d.row_b) kept.ForgetRow(b);
  if (d.column_b) kept.ForgetColumn(b);
  if (!d.transitive && !d.cycles) return;
  // The two-paths a -> b -> x and x -> a -> b, and the shared out-partner b
  // of a and every x -> b, are the counts the toggle moves.
  const auto forget = [&](int x, bool b_to_x, bool x_to_a, bool x_to_b) {
    if (d.transitive) {
      if (b_to_x) kept.Forget(a, x);
      if (x_to_a) kept.Forget(x, b);
      if (x_to_b) {
        kept.Forget(a, x);
        kept.Forget(x, a);
      }
    }
    if (d.cycles) {
      if (b_to_x) kept.Forget(x, a);
      if (x_to_a) kept.Forget(b, x);
    }
  };
  // The change of the tables has listed the actors tied to or from a or b.
  std::span<const TogglePartner> partners;
  if (LastTogglePartners(a, b, partners)) {
    for (const TogglePartner& p : partners) forget(p.k, p.x_jk, p.x_ki, p.x_kj);
    return;
  }
  for (int x = 1; x <= n_; ++x) forget(x, CurrentTie(b, x), CurrentTie(x, a), CurrentTie(x, b));
}

bool StepRunner::NetworkRates(double& total) {
  auto& row = work_.rows[0];
  total = 0;
  if (NetworkLambdas(spec_, std::span<double>(row.data(), static_cast<std::size_t>(n_) + 1))) {
    for (int i = n_; i >= 1; --i) {
      const double rate = row[static_cast<std::size_t>(i)];
      if (rate < 0) {
        Fail("Negative network change rate; lami = " + Real20(rate) + " in RunStep.");
        return false;
      }
      total += rate;
    }
    return true;
  }
  for (int i = n_; i >= 1; --i) {
    const double rate = spec_.CanChangeNetwork[i] ? NetworkLambda(spec_, i, routine_error_, out_, log_) : 0.0;
    if (routine_error_) return false;
    if (rate < 0) {
      Fail("Negative network change rate; lami = " + Real20(rate) + " in RunStep.");
      return false;
    }
    row[static_cast<std::size_t>(i)] = rate;
    total += rate;
  }
  return true;
}

bool StepRunner::BehaviorRates(int k, double& total) {
  auto& row = work_.rows[static_cast<std::size_t>(k)];
  total = 0;
  for (int i = n_; i >= 1; --i) {
    double rate = 0;
    if (spec_.CanChangeNetwork[i]) {
      rate = BehaviorLambda(spec_, i, k, routine_error_, out_, log_);
      if (routine_error_) return false;
      // An actor that cannot change has rate 0; a computed rate must be positive.
      if (rate <= 0) {
        Fail("Nonpositive action change rate in RunStep: " + Real20(rate) + " - actor " + IntToText(i) +
             " in period " + IntToText(t_) + " actor outdegree=" + IntToText(spec_.OutDegree[i]));
        return false;
      }
    }
    row[static_cast<std::size_t>(i)] = rate;
    total += rate;
  }
  return true;
}

void StepRunner::RecordProfile(double entropy) {
  if (spec_.ProfileWanted && spec_.StepCount >= 1 && spec_.StepCount <= 2000 &&
      static_cast<std::size_t>(spec_.StepCount) < spec_.StepEntropies.size() &&
      static_cast<std::size_t>(spec_.StepCount) < spec_.StepTimes.size()) {
    spec_.StepEntropies[static_cast<std::size_t>(spec_.StepCount)] = entropy;
    spec_.StepTimes[static_cast<std::size_t>(spec_.StepCount)] = spec_.SimulatedTime;
  }
}

// Whether actor m has an alter the redraw loops can accept.
bool StepRunner::AnyAlterFor(int m, bool pair_model) const {
  for (int o = 1; o <= n_; ++o) {
    if (o == m || TieStructural(m, o, t_) || !spec_.CanChangeNetwork[o]) continue;
    if (pair_model && !(work_.rows[0][static_cast<std::size_t>(o)] > 0)) continue;
    return true;
  }
  return false;
}

void StepRunner::TieBasedStep() {
  const uint8_t kind = Generators().MainGenerator;
  int m = 0;
  int attempts = 0;
  do {
    m = RandomInteger(kind, n_) + 1;
    if (++attempts == kRedrawsBeforeCheck &&
        std::none_of(spec_.CanChangeNetwork.begin() + 1, spec_.CanChangeNetwork.begin() + n_ + 1,
                     [](bool b) { return b; })) {
      Fail("No actor can change the network in RunStep.");
      return;
    }
  } while (!spec_.CanChangeNetwork[m]);
  int o = 0;
  attempts = 0;
  do {
    o = RandomInteger(kind, n_) + 1;
    if (++attempts == kRedrawsBeforeCheck && !AnyAlterFor(m, false)) {
      Fail("No alter can be chosen for actor " + IntToText(m) + " in RunStep.");
      return;
    }
  } while (TieStructural(m, o, t_) || !spec_.CanChangeNetwork[o]);
  const double g = Gain(m, o);
  if (routine_error_) {
    Fail("error in UtilityPlusGratificationGain");
    return;
  }
  const double p = Logistic(g);
  // In bits, as for the pair models: a scaled entropy of 1 is a choice
  // left wholly to chance.
  const double entropy = spec_.ProfileWanted ? BinaryEntropy(p) / SafeLn(2) : 0.0;
  if (Draw() < p) ChangeTie(spec_, m, o);
  RecordProfile(entropy);
}

void StepRunner::PairStep(int m) {
  const uint8_t kind = Generators().MainGenerator;
  int o = 0;
  int attempts = 0;
  while (true) {
    o = RandomIndex(kind, Row(0, n_));
    if (o >= 1 && o <= n_ && o != m && !TieStructural(m, o, t_) && spec_.CanChangeNetwork[o]) break;
    if (++attempts == kRedrawsBeforeCheck && !AnyAlterFor(m, true)) {
      Fail("No alter can be chosen for actor " + IntToText(m) + " in RunStep.");
      return;
    }
  }
  const double gm = Gain(m, o);
  if (routine_error_) {
    Fail("error in UtilityPlusGratificationGain");
    return;
  }
  double p = Logistic(gm);
  if (e_ == 4 && !CurrentTie(m, o)) {
    const double go = Gain(o, m);
    if (routine_error_) {
      Fail("error in UtilityPlusGratificationGain");
      return;
    }
    p = Logistic(go) * p;
  } else if (e_ == 5) {
    const double go = Gain(o, m);
    if (routine_error_) {
      Fail("error in UtilityPlusGratificationGain");
      return;
    }
    p = Logistic(gm + go);
  }
  const double entropy = spec_.ProfileWanted ? BinaryEntropy(p) / SafeLn(2) : 0.0;
  if (Draw() < p) {
    ChangeTie(spec_, m, o);
    ChangeTie(spec_, o, m);
  }
  RecordProfile(entropy);
}

void StepRunner::ChoiceSetStep(int m) {
  const uint8_t kind = Generators().MainGenerator;
  auto& row = work_.rows[0];
  auto& choice = work_.choice;
  auto& decrease = work_.decrease;
  std::fill(choice.begin(), choice.begin() + n_ + 1, 0);
  std::fill(decrease.begin(), decrease.begin() + n_ + 1, 0);
  const bool is_signed = e_ == -1;
  // The decrease options n+1..2n lower a signed tie; a 0/1 network has no
  // column for them.
  if (is_signed && !spec_.SignedNetwork) {
    Fail("Model Type -1 needs a signed network.");
    return;
  }

  // The set of alters the actor can choose.
  bool adding = true;
  bool add_or_drop = false;
  if (e_ == 2 && !spec_.Symmetric) {
    add_or_drop = true;
    const int d = spec_.OutDegree[m];
    if (d >= 1 && d < n_ - 1) {
      const double c = spec_.CovariateRateFactors.empty() ? 1.0 : spec_.CovariateRateFactors[0][m];
      const auto& F = spec_.AddDropFactors;
      const auto& G = spec_.AddDropWeights;
      // The add part of the actor's rate over the whole rate (add part plus
      // drop part, both brought to the common denominator). The quotient of
      // the two parts alone is no probability: at equal parts it is 1, and
      // no actor would ever drop a tie.
      const double add = G[d + 1] * c * F[d + 1] * (c * F[d] + 1);
      const double drop = (1 + c * F[d + 1]) * G[d];
      const double p_add = add + drop > 0 ? add / (add + drop) : 1.0;
      adding = Draw() <= p_add;
    } else {
      adding = d < n_ - 1;
    }
  }
  // Choice probabilities. The gains of an ordinary choice are computed for
  // all its alters together (the same numbers as alter by alter).
  const int width = is_signed ? 2 * n_ : n_;
  const bool together = !is_signed && AlterGainsApply(spec_);
  // Kept weights: only the alters whose weight a change has touched since
  // it was kept get their gains computed.
  KeptWeights& kept = work_.kept;
  const std::size_t contributions = work_.effects.objective.size() + work_.effects.endowment.size();
  keep_weights_ = work_.in_sequence && dependence_.kept && !spec_.SignedNetwork && !is_signed &&
                  (together || (spec_.ScoreMethod && spec_.NumberOfWaves > 1 && kept.SizeContributions(contributions)));
  int options = 0;
  double sum = 0;
  weights_view_ = row.data();
  options_view_ = choice.data();
  if (keep_weights_ && !add_or_drop) {
    if (!KeptChoiceRow(m, options, sum) || options == 0) return;
  } else {
    ChoiceWeights(m, adding, add_or_drop, options, sum);
    if (step_error_ || options == 0) return;
  }
  // Not a number (a parameter that is none) fails here too.
  if (!(sum >= 1e-40)) {
    Fail("Too small probabilities");
    return;
  }

  const auto in_set = [&](int o) {
    if (o >= 1 && o <= n_) return options_view_[o] != 0;
    if (is_signed && o > n_ && o <= 2 * n_) return decrease[static_cast<std::size_t>(o - n_)] != 0;
    return false;
  };
  int o = 0;
  bool drawn = false;
  if (weights_view_ != row.data()) {
    const std::span<const double> weights(weights_view_, static_cast<std::size_t>(width) + 1);
    drawn = DrawInSet(o, [&] { return RandomIndexOfScaled(kind, weights, sum); }, in_set);
  } else if (spec_.ScoreMethod || spec_.ProfileWanted) {
    // The probabilities themselves are read after the choice.
    for (int k = 1; k <= width; ++k) row[static_cast<std::size_t>(k)] /= sum;
    drawn = DrawInSet(o, [&] { return RandomIndex(kind, Row(0, width)); }, in_set);
  } else {
    drawn = DrawInSet(o, [&] { return RandomIndexOfScaled(kind, Row(0, width), sum); }, in_set);
  }
  if (!drawn) {
    Fail("No option of actor " + IntToText(m) + " could be drawn in RunStep.");
    return;
  }
  AfterChoice(m, o, width, is_signed);
}

// The options of actor m (the choice and decrease flags) and their weights
// into row 0, computed afresh except for kept weights.
void StepRunner::ChoiceWeights(int m, bool adding, bool add_or_drop, int& options_out, double& sum_out) {
  // Local counts, as the stores into the rows could otherwise be taken for
  // stores into them.
  int options = 0;
  double sum = 0;
  auto& row = work_.rows[0];
  auto& choice = work_.choice;
  auto& decrease = work_.decrease;
  const bool is_signed = e_ == -1;
  KeptWeights& kept = work_.kept;
  const bool together = !is_signed && AlterGainsApply(spec_);
  const TieFlagRow fixed = TieStructuralRow(m, t_);
  for (int j = 1; j <= n_; ++j) {
    if (j == m || fixed(j) || !spec_.CanChangeNetwork[j]) continue;
    if (is_signed) {
      const int8_t value = CurrentTieValue(m, j);
      if (value < spec_.MaxTieValue) choice[static_cast<std::size_t>(j)] = 1;
      if (value > spec_.MinTieValue) decrease[static_cast<std::size_t>(j)] = 1;
    } else if (add_or_drop) {
      if (CurrentTie(m, j) != adding) choice[static_cast<std::size_t>(j)] = 1;
    } else {
      choice[static_cast<std::size_t>(j)] = 1;
    }
    options += choice[static_cast<std::size_t>(j)] + decrease[static_cast<std::size_t>(j)];
  }
  if (spec_.StaySameType == 2) {
    choice[static_cast<std::size_t>(m)] = 1;
    ++options;
  }
  if (options == 0) return;

  std::size_t alter_count = 0;
  if (together) {
    for (int j = 1; j <= n_; ++j) {
      if (choice[static_cast<std::size_t>(j)] && j != m && !(keep_weights_ && kept.Current(m, j))) {
        work_.alters[alter_count++] = j;
      }
    }
    if (alter_count > 0 || !keep_weights_) {
      AlterGains(spec_, m, std::span<const int>(work_.alters.data(), alter_count),
                 std::span<double>(work_.gains.data(), alter_count),
                 std::span<double>(work_.values.data(), alter_count), out_, log_, routine_error_,
                 ModelCore.ActorRandomCoefficients, work_.effects);
    }
    if (routine_error_) {
      Fail("error in UtilityPlusGratificationGain");
      return;
    }
    if (keep_weights_) {
      for (std::size_t a = 0; a < alter_count; ++a) {
        kept.Keep(m, work_.alters[a], work_.exponentials(work_.gains[a]));
      }
    }
  }
  std::size_t next_alter = 0;
  for (int j = 1; j <= n_; ++j) {
    double p = 0;
    if (choice[static_cast<std::size_t>(j)] && j != m && keep_weights_) {
      if (together) {
        p = kept.weight[kept.At(m, j)];
      } else if (!KeptScoreWeight(m, j, p)) {
        Fail("error in UtilityPlusGratificationGain");
        return;
      }
    } else if (choice[static_cast<std::size_t>(j)]) {
      double gain = 0;
      if (j != m && together) {
        gain = work_.gains[next_alter++];
      } else if (j != m) {
        gain = is_signed ? SignedGain(m, j, 1) : Gain(m, j);
        if (routine_error_) {
          Fail(is_signed ? "error in SignedUtilityPlusGratificationGain" : "error in UtilityPlusGratificationGain");
          return;
        }
      }
      p = work_.exponentials(gain);
    }
    row[static_cast<std::size_t>(j)] = p;
    sum += p;
    if (is_signed) {
      double q = 0;
      if (decrease[static_cast<std::size_t>(j)]) {
        const double gain = SignedGain(m, j, -1);
        if (routine_error_) {
          Fail("error in SignedUtilityPlusGratificationGain");
          return;
        }
        q = SafeExp(gain);
      }
      row[static_cast<std::size_t>(n_ + j)] = q;
      sum += q;
    }
  }
  options_out = options;
  sum_out = sum;
}

// The choice o of actor m carried out, with its profile entry and score
// hand-off.
void StepRunner::AfterChoice(int m, int o, int width, bool is_signed) {
  const auto& row = work_.rows[0];
  const auto in_set = [&](int k) {
    if (k >= 1 && k <= n_) return options_view_[k] != 0;
    if (is_signed && k > n_ && k <= 2 * n_) return work_.decrease[static_cast<std::size_t>(k - n_)] != 0;
    return false;
  };
  double entropy = 0;
  if (spec_.ProfileWanted) {
    for (int k = 1; k <= width; ++k) {
      if (in_set(k)) entropy -= row[static_cast<std::size_t>(k)] * SafeLn(row[static_cast<std::size_t>(k)]);
    }
    entropy /= SafeLn(is_signed ? 2.0 * n_ : static_cast<double>(n_));
  }

  if (spec_.Symmetric && spec_.ModelType == 2) {
    // Unilateral initiative and reciprocal confirmation.
    if (CurrentTie(m, o)) {
      ChangeTieKept(m, o);
      ChangeTieKept(o, m);
    } else {
      const double go = Gain(o, m);
      if (routine_error_) {
        Fail("error in UtilityPlusGratificationGain");
        return;
      }
      const double p = Logistic(go);
      // The alter's confirmation is a second decision of the step: the
      // step's entropy is that of both, scaled by the largest it can be
      // (ln n + ln 2), so that it stays within 0 and 1.
      if (spec_.ProfileWanted && o != m) entropy = (entropy * SafeLn(n_) + BinaryEntropy(p)) / SafeLn(2.0 * n_);
      if (Draw() < p) {
        ChangeTieKept(m, o);
        ChangeTieKept(o, m);
      }
    }
  } else if (spec_.SignedNetwork) {
    if (spec_.Symmetric) {
      Fail("Signed symmetric graphs not implemented (runstep).");
      return;
    }
    if (o > n_) {
      MinTie(spec_, m, o - n_);
    } else if (o != m) {
      PlusTie(spec_, m, o);
    }
  } else {
    ChangeTieKept(m, o);
    if (spec_.Symmetric) ChangeTieKept(o, m);
  }
  kept_renewed_ = keep_weights_;
  RecordProfile(entropy);
  score_actor_ = m;
  score_option_ = o;
}

void StepRunner::BehaviorStep(int k) {
  const uint8_t kind = Generators().MainGenerator;
  auto& row = work_.rows[static_cast<std::size_t>(k)];
  const double total = work_.totals[static_cast<std::size_t>(k)];
  for (int i = 1; i <= n_; ++i) row[static_cast<std::size_t>(i)] /= total;
  int m = 0;
  if (!DrawInSet(m, [&] { return RandomIndex(kind, Row(k, n_)); },
                 [&](int a) { return a >= 1 && a <= n_ && spec_.ActiveActor[a]; })) {
    Fail("No actor could be drawn for a behaviour step in RunStep.");
    return;
  }

  const int z = CurrentBehavior(m, k);
  const bool down = z > spec_.ChangingMinima[k];
  const bool up = z < spec_.ChangingMaxima[k];
  const int objective_count = BehaviorObjectiveEffectCount(spec_);
  const int objective_base = NetworkObjectiveEffectCount(spec_) + objective_count * (k - 1);
  const int endowment_base = NetworkEndowmentEffectCount(spec_);
  const int endowment_positions = BehaviorEndowmentEffectCount(spec_) * spec_.BehaviorVariables;
  const auto gain = [&](int delta) {
    double h = 0;
    for (int p = 1; p <= objective_count; ++p) {
      const int index = objective_base + p;
      if (index > ccmax || !spec_.ObjectiveIncluded[index]) continue;
      const double c = Contr_fa(spec_, m, p, out_, log_, routine_error_, spec_.ObjectiveParameters[index], delta, k);
      if (spec_.ScoreMethod) spec_.ChangeContributions(5, p, delta + 1) = c;
      h += spec_.ObjectiveValues[index] * c;
    }
    for (int p = 1; p <= endowment_positions; ++p) {
      const int index = endowment_base + p;
      if (index > ccmax || !spec_.EndowmentIncluded[index]) continue;
      const double c = Contr_ga(spec_, m, p, out_, log_, routine_error_, delta, k);
      if (spec_.ScoreMethod) spec_.ChangeContributions(6, p, delta + 1) = c;
      h += spec_.EndowmentValues[index] * c;
    }
    return h;
  };
  row[0] = 0;
  row[1] = 0;
  row[3] = 0;
  if (down) {
    const double h = gain(-1);
    if (routine_error_) {
      Fail("error in Contr_fa- " + IntToText(k));
      return;
    }
    row[1] = SafeExp(h);
  }
  row[2] = 1.0;
  if (up) {
    const double h = gain(+1);
    if (routine_error_) {
      Fail("error in Contr_fa+ " + IntToText(k));
      return;
    }
    row[3] = SafeExp(h);
  }
  const double sum = row[1] + row[2] + row[3];
  for (int c = 1; c <= 3; ++c) row[static_cast<std::size_t>(c)] /= sum;
  int c = 0;
  if (!DrawInSet(c, [&] { return RandomIndex(kind, Row(k, 3)); }, [](int x) { return x >= 1 && x <= 3; })) {
    Fail("No behaviour change of actor " + IntToText(m) + " could be drawn in RunStep.");
    return;
  }
  if (c == 1 && !down) {
    log_.WriteLn("*** error: step below minimum behavior variable " + IntToText(c) + " ***");
    c = 2;
  } else if (c == 3 && !up) {
    log_.WriteLn("*** error: step above maximum behavior variable " + IntToText(c) + " ***");
    c = 2;
  }
  if (c == 1) ChangeBehavior(spec_, m, k, -1);
  if (c == 3) ChangeBehavior(spec_, m, k, +1);
  if (work_.in_sequence && dependence_.kept) {
    if (dependence_.actor_values && c != 2) {
      work_.kept.ForgetRow(m);
      work_.kept.ForgetColumn(m);
    }
    kept_renewed_ = true;
  }
  score_actor_ = m;
  score_option_ = c;
}

void StepRunner::Run() {
  RunStepOnce();
  // A step that did not forget what its change touched leaves nothing kept.
  if (work_.in_sequence && !kept_renewed_) work_.kept.ForgetAll();
}

void StepRunner::RunStepOnce() {
  const int B = spec_.BehaviorVariables;
  e_ = (spec_.Symmetric && spec_.ModelType == 2) ? 1 : spec_.ModelType;
  ModelCore.StepVariable = -1;
  if (spec_.NumberOfWaves == 1) {
    ErgmStep(spec_, step_error_, message_, out_, log_, routine_error_);
    return;
  }
  work_.Size(n_, B);
  if (!work_.effects_kept) {
    CollectIncludedNetworkEffects(spec_, work_.effects);
    if (work_.in_sequence) {
      work_.kept.Size(n_);
      work_.dependence = Dependence(spec_, work_.effects);
      work_.effects_kept = true;
    }
  }
  for (int k = 0; k <= B; ++k) work_.rows[static_cast<std::size_t>(k)][0] = 0;
  ++spec_.StepCount;

  // Network rates and waiting time.
  const bool tie_based = e_ == 3 && !spec_.Symmetric;
  // Constant rates are worked out once per sequence.
  const bool keep_rates =
      work_.in_sequence && !tie_based && !(spec_.Symmetric && e_ >= 3) && NetworkRatesConstant(spec_);
  double network_total = 0;
  double waiting_total = 0;
  if (tie_based) {
    // The period parameter is the log of the rate per changeable tie.
    network_total = spec_.ChangeableTieCount * spec_.PeriodRateFactors[0][t_];
    waiting_total = network_total;
  } else {
    if (keep_rates) {
      if (!work_.rates_kept && !KeepNetworkRates()) return;
      network_total = work_.rate_total;
    } else if (!NetworkRates(network_total)) {
      return;
    }
    waiting_total = network_total;
    if (spec_.Symmetric && e_ >= 3) {
      double squares = 0;
      for (int i = 1; i <= n_; ++i) squares += work_.rows[0][static_cast<std::size_t>(i)] * work_.rows[0][static_cast<std::size_t>(i)];
      waiting_total = network_total * network_total - squares;
    }
  }
  if (!(waiting_total > 0)) {
    Fail("Nonpositive network change rate in RunStep: " + Real20(waiting_total));
    return;
  }
  work_.totals[0] = network_total;
  double smallest = -SafeLn(Draw()) / waiting_total;
  int chosen = 0;

  for (int k = B; k >= 1; --k) {
    double total = 0;
    if (!BehaviorRates(k, total)) return;
    work_.totals[static_cast<std::size_t>(k)] = total;
    const double u = Draw();
    // Nobody can change this variable: it never comes first.
    const double waiting = total > 0 ? -SafeLn(u) / total : std::numeric_limits<double>::infinity();
    if (waiting < smallest) {
      smallest = waiting;
      chosen = k;
    }
  }

  spec_.SimulatedTime += smallest;
  const bool allowed = NextStepAllowed(spec_);
  if (spec_.ScoreMethod) {
    if (keep_rates) {
      std::copy(work_.rates.begin() + 1, work_.rates.begin() + n_ + 1, work_.rows[0].begin() + 1);
    }
    StoreStepRates(spec_, work_.rows, chosen, allowed);
  }
  if (spec_.CompositionChange && spec_.NextChangeTime <= spec_.SimulatedTime && spec_.SimulatedTime < 1.0) {
    // The actors that can change, and so the rates, change with it.
    CompositionEvent(spec_);
    work_.rates_kept = false;
    return;
  }
  if (!allowed) return;
  ModelCore.StepVariable = chosen;

  if (chosen >= 1) {
    BehaviorStep(chosen);
    if (spec_.ScoreMethod && score_option_ != 0) {
      StepScores(spec_, Row(chosen, 3), chosen, score_actor_, score_option_, smallest, work_.basic_rates_set);
      work_.basic_rates_set = work_.in_sequence;
    }
    return;
  }
  if (tie_based) {
    TieBasedStep();
    return;
  }
  int m = 0;
  if (keep_rates) {
    m = RandomIndexFromPrefix(Generators().MainGenerator,
                              std::span<const double>(work_.rate_prefix.data(), static_cast<std::size_t>(n_) + 1));
  } else {
    auto& row = work_.rows[0];
    for (int i = 1; i <= n_; ++i) row[static_cast<std::size_t>(i)] /= network_total;
    m = RandomIndex(Generators().MainGenerator, Row(0, n_));
  }
  if (m < 1 || m > n_) {
    m = 0;
    for (int i = 1; i <= n_ && m == 0; ++i) {
      if (spec_.CanChangeNetwork[i]) m = i;
    }
    if (m == 0) {
      Fail("No actor can change the network in RunStep.");
      return;
    }
  }
  if (spec_.Symmetric && e_ >= 3) {
    PairStep(m);
  } else {
    ChoiceSetStep(m);
    if (spec_.ScoreMethod && score_option_ != 0) {
      StepScores(spec_, Row(0, n_), 0, score_actor_, score_option_, smallest, work_.basic_rates_set);
      work_.basic_rates_set = work_.in_sequence;
    }
  }
}

}  // namespace

void RunStep(ModelSpecification& spec, bool& stepError, std::string& message, bool& routineError, TextFile& OutFile,
             TextFile& LogFile) {
  stepError = false;
  routineError = false;
  message.clear();
  StepRunner(spec, stepError, message, routineError, OutFile, LogFile).Run();
}

StepSequence::StepSequence() {
  StepWork& work = Work();
  work.in_sequence = true;
  work.rates_kept = false;
  work.effects_kept = false;
  work.basic_rates_set = false;
  work.kept.ForgetAll();
}

StepSequence::~StepSequence() {
  StepWork& work = Work();
  work.in_sequence = false;
  work.rates_kept = false;
  work.effects_kept = false;
  work.basic_rates_set = false;
  work.kept.ForgetAll();
}

KeptWeightCheck CheckKeptWeights(ModelSpecification& spec, TextFile& OutFile, TextFile& LogFile) {
  KeptWeightCheck check;
  const StepWork& work = Work();
  const KeptWeights& kept = work.kept;
  if (!work.in_sequence || kept.n != spec.NumberOfActors) return check;
  for (int i = 1; i <= kept.n; ++i) {
    for (int j = 1; j <= kept.n; ++j) {
      // Staying and the pairs that are no option weigh what the step gives
      // them without a gain.
      if (i == j || !kept.Current(i, j) || !kept.option[kept.At(i, j)]) continue;
      ++check.kept;
      bool error = false;
      const double gain =
          UtilityPlusGratificationGain(spec, i, j, OutFile, LogFile, error, ModelCore.ActorRandomCoefficients);
      const double fresh = SafeExp(gain);
      const double held = kept.weight[kept.At(i, j)];
      if (error || std::bit_cast<uint64_t>(fresh) != std::bit_cast<uint64_t>(held)) ++check.differing;
    }
  }
  return check;
}

int RandomIndexFromPrefix(uint8_t kind, std::span<const double> prefix) {
  double u = Uniform(kind);
  if (u >= 1) u = 0.9999999999;
  if (prefix.empty()) return 0;
  // The first running sum that reaches u, as RandomIndex scans; the last
  // index when none before it does. The sums never decrease.
  const auto last = prefix.end() - 1;
  return static_cast<int>(std::lower_bound(prefix.begin(), last, u) - prefix.begin());
}

}  // namespace malvexa
