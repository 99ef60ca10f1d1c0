#include "programs/estimation/likelihood/mh_steps.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "lib/model/tie_changes.h"
#include "lib/project/data_arrays.h"
#include "lib/project/generator_slots.h"
#include "lib/project/numerics.h"
#include "programs/estimation/likelihood/chain_probabilities.h"
#include "programs/estimation/likelihood/change_chain.h"
#include "programs/estimation/likelihood/state_rows.h"

namespace malvexa {

namespace {

int Draw(int b) { return RandomInteger(Generators().MainGenerator, b); }
double DrawUniform() { return Uniform(Generators().MainGenerator); }

bool InRange(const ChangeChain& c, int k) { return k >= 0 && k <= c.Available; }
bool ActiveElement(const ChangeChain& c, int k) { return k >= 1 && k <= c.Available && c.Active(k); }

// Refusal texts, built only when they are written.
std::string Refusal(const char* head, int steptype, const char* tail) {
  return head + std::to_string(steptype) + tail;
}

// Whether the trial under way walks an actor view of the network (see
// OpenActorView) rather than the whole network.
bool& ViewWalk() {
  static bool view = false;
  return view;
}

// Toggles the tie of an element; an opportunity without change leaves the
// network as it is.
void Toggle(ModelSpecification& spec, int i, int j) {
  if (ViewWalk()) {
    ToggleInActorView(spec, i, j);
  } else {
    ToggleChainTie(spec, i, j);
  }
}

// Opens an actor view for a trial whose walk computes only the choices of
// the ends of the changed ties: the model's choices read only ties at the
// choosing actor, its rates none, and the two-path tables are not kept.
// The view closes when the trial returns, by whatever path.
class TrialView {
 public:
  explicit TrialView(ModelSpecification& spec) : spec_(spec) {}
  ~TrialView() {
    if (!open_) return;
    ViewWalk() = false;
    CloseActorView(spec_);
  }
  TrialView(const TrialView&) = delete;
  TrialView& operator=(const TrialView&) = delete;
  static bool Fits(const ModelSpecification& spec, bool reuse, const TieDependence& dependence) {
    return reuse && dependence.choices == kTieEnds && !spec.TwoPathTablesWanted;
  }
  // The ends of the changed ties into actors (four places); their number.
  static int Ends(const ChangedTies& changed, int* actors) {
    int count = 0;
    for (int t = 0; t < changed.count && t < 2; ++t) {
      actors[count++] = changed.i[t];
      actors[count++] = changed.j[t];
    }
    return count;
  }
  // The state just after element k for the ends of the changed ties.
  bool Open(int k, const ChangedTies& changed) {
    int actors[4];
    const int count = Ends(changed, actors);
    if (!OpenActorView(spec_, k, actors, count)) return false;
    open_ = true;
    ViewWalk() = true;
    return true;
  }
  bool open() const { return open_; }

 private:
  ModelSpecification& spec_;
  bool open_ = false;
};

// The elements of a trial's stretch that an actor view visits.
std::vector<int32_t>& Stretch() {
  static std::vector<int32_t> stretch;
  return stretch;
}

// What the last PR_step computed for the chain it proposed; the new
// changes are recorded under index 0 until the chain holds them.
ComputedElements& Computed() {
  static ComputedElements computed;
  return computed;
}

// The elements a backward walk computed, latest first.
ComputedElements& Backward() {
  static ComputedElements backward;
  return backward;
}

// The tie an element of a trial's stretch changes: a swap exchanges the ties
// of its two elements.
struct StretchTie {
  int i;
  int j;
  bool swapped;
};
StretchTie TieOfElement(const ChangeChain& c, int e, int steptype, int k1, int k2) {
  if (steptype == kSwapStep && e == k1) return {c.ih[k2], c.jh[k2], true};
  if (steptype == kSwapStep && e == k2) return {c.ih[k1], c.jh[k1], true};
  return {c.ih[e], c.jh[e], false};
}

// Whether the kept network state lies nearer (by time) to the end of the
// stretch, `last`, than to its start, `from`: a walk from the end back to
// the start then moves the state less. Either walk gives the same ratio to
// the last bit; the kept statistics of Bayesian estimation are gathered
// only by the walk forward.
bool WalkBackward(const ChangeChain& c, int from, int last, std::size_t keptBlock) {
  if (keptBlock > 0 || c.State.Position < 0 || c.StateLost || c.State.Position > c.Available) return false;
  const double at = c.timepoints[c.State.Position];
  return std::fabs(at - c.timepoints[last]) < std::fabs(at - c.timepoints[from]);
}

// Adds the change of (i, j) in the current state to the sums and toggles it.
void AddChange(ModelSpecification& spec, int i, int j, double& D, double& W, double& Q, TextFile& OutFile,
               TextFile& LogFile) {
  double rate = 1.0;
  double lprob = 0;
  double sum = 0;
  double gain = 0;
  ComputedElements& computed = Computed();
  bool filled = false;
  if (!ChoiceProbability(spec, i, j, rate, lprob, sum, gain, computed.NextKept(), filled, OutFile, LogFile)) {
    computed.complete = false;
  }
  computed.Add(0, rate, lprob, sum, gain, filled);
  D += lprob;
  W += 1 / rate;
  Q += 1 / (rate * rate);
  Toggle(spec, i, j);
}

// The earlier of ka and kb by time; `first_on_tie` on equal times.
std::pair<int, int> InTimeOrder(const ChangeChain& c, int ka, int kb, bool ka_on_tie) {
  if (!InRange(c, ka) || !InRange(c, kb)) return {ka, kb};
  const double ta = c.timepoints[ka];
  const double tb = c.timepoints[kb];
  if (ta < tb || (ta == tb && ka_on_tie)) return {ka, kb};
  return {kb, ka};
}

// A proposal that PR_step refused (or that failed on the way) is a refused
// trial: its text goes to the output file.
bool Refused(ModelSpecification& spec, TextFile& OutFile) {
  if (spec.ChainErrorText.empty()) return false;
  OutFile.WriteLn(spec.ChainErrorText);
  return true;
}

// The log-probability ratio: the elements' part D and the change of the
// time term, with the waiting-time sums W and Q and the number of
// opportunities of the modified chain.
double RatioWithTime(const ChangeChain& c, double D, double W, double Q, int opportunities) {
  // Under the normal approximation a chain without waiting times (every
  // change cancelled) has density 0; rounding must not turn that into a
  // huge ratio.
  if (!c.ConstantRate && !(Q > 0)) return -std::numeric_limits<double>::infinity();
  if (opportunities < 0) return -std::numeric_limits<double>::infinity();
  return D - c.TimeTerm + ChainTimeTerm(c, W, Q, opportunities);
}

// Renews what a change of the chain between elements `before` and `after`
// (the unchanged neighbours of the stretch that changed) can have changed:
// the states before `before` and from `after` on are as they were, so only
// the elements in between and `after` itself get new probabilities (only
// those whose actor reads the tie (i, j) that the change toggled over the
// stretch are computed; the others cannot have changed); the sums and the
// time term are renewed in full.
void RenewBetween(ModelSpecification& spec, int before, int after, int i, int j, TextFile& OutFile,
                  TextFile& LogFile) {
  const ChangeChain& c = Chain;
  ChangedTies changed;
  changed.count = 1;
  changed.i[0] = i;
  changed.j[0] = j;
  const int first = c.such[before];
  if (first == after) {
    RenewRateslprobs(spec, after, after, changed, OutFile, LogFile);
  } else {
    RenewRateslprobs(spec, first, c.predh[after], changed, OutFile, LogFile);
  }
}

// The out- and in-rows of the changed ties' ends (an actor named twice has
// two copies) along a row walk, kept by the toggles that touch them: they
// tell whether an element's actor reads a changed tie.
struct EndRows {
  int count = 0;
  int actors[4] = {};
  std::size_t words = 0;
  std::vector<uint64_t> out, in;
  // The actors tied to an end, or an end, at some time of the stretch.
  std::vector<uint64_t> seen;
  uint64_t* Out(int x) { return out.data() + static_cast<std::size_t>(x) * words; }
  uint64_t* In(int x) { return in.data() + static_cast<std::size_t>(x) * words; }
  static bool Bit(const uint64_t* row, int b) { return ((row[b >> 6] >> (b & 63)) & 1u) != 0; }
  static void Flip(uint64_t* row, int b) { row[b >> 6] ^= uint64_t{1} << (b & 63); }
  // Tie x -> y, which has an end among the actors.
  bool Tie(int x, int y) {
    for (int v = 0; v < count; ++v) {
      if (actors[v] == y) return Bit(In(v), x);
      if (actors[v] == x) return Bit(Out(v), y);
    }
    return false;
  }
  void Toggle(int x, int y) {
    if (x == y) return;
    for (int v = 0; v < count; ++v) {
      if (actors[v] == x) Flip(Out(v), y);
      if (actors[v] == y) Flip(In(v), x);
    }
  }
};

EndRows& Ends() {
  static EndRows ends;
  return ends;
}

ChainStateRows& StateRows() {
  static ChainStateRows rows;
  return rows;
}

// Whether a trial may walk through rows (RowWalk): the elements are kept,
// each computed one is a choice that the weights from rows give, and the
// readers of a tie are its ends' neighbours.
// A trial that rows could not serve (an actor with too many partners for
// the weights from rows, say) makes the next ones go through the network:
// on such data the rows would mostly be made in vain.
constexpr int kTrialsAfterRowsFailed = 64;
int& TrialsWithoutRows() {
  static int trials = 0;
  return trials;
}
// Rows pay on large networks only. With fewer actors the ends' partners
// are a large part of them, so a trial looks at much of its stretch anyway,
// and making a computed element's rows from the actors' lists costs more
// than the toggles of the network's bits that it spares. Measured side by
// side with triplets: rows took 1.5 times the network's walk at 18 actors,
// 1.3 at 73, 1.06 at 100, as much at 150 and 0.9 at 200.
constexpr int kFewestActorsForRowWalks = 128;

bool RowWalkFits(const ModelSpecification& spec, bool reuse, const TieDependence& dependence, std::size_t block,
                 int i) {
  if (!(RowWalksAllowed() && spec.NumberOfActors >= FewestActorsForRowWalks() && reuse && block == 0 &&
        spec.TwoPathTablesWanted && !spec.Symmetric && !spec.RandomCoefficientsInUse && spec.ModelType == 1 &&
        (dependence.choices & kEveryActor) == 0)) {
    return false;
  }
  if (TrialsWithoutRows() > 0) {
    --TrialsWithoutRows();
    return false;
  }
  static IncludedNetworkEffects effects;
  CollectIncludedNetworkEffects(spec, effects);
  return GainsByReceiverApply(spec, effects, i);
}

// Whether period m fixes the value of a tie between two actors (a
// structural value), which the walk through the network refuses to toggle:
// looked for once per period and version of the flags.
bool PeriodFixesTies(const ModelSpecification& spec) {
  struct Found {
    uint64_t version = 0;
    int actors = -1;
    bool fixes = true;
  };
  static std::vector<Found> found;
  const int m = spec.CurrentPeriod;
  const int n = spec.NumberOfActors;
  const auto& flags = DataArrays.TieStructuralFlags;
  if (m < 0 || n < 1 || flags.empty() || flags.extent(0) <= m || flags.extent(1) <= n || flags.extent(2) <= n) {
    return true;
  }
  if (found.size() <= static_cast<std::size_t>(m)) found.resize(static_cast<std::size_t>(m) + 1);
  Found& f = found[static_cast<std::size_t>(m)];
  if (f.version == flags.version() && f.actors == n) return f.fixes;
  f.fixes = false;
  const int W = n / 64 + 1;
  for (int a = 1; a <= n && !f.fixes; ++a) {
    const uint64_t* row = TieStructuralRow(a, m).words;
    for (int w = 0; w < W; ++w) {
      uint64_t word = row[w];
      // Actors 1..n, a itself aside.
      if (w == 0) word &= ~uint64_t{1};
      if (w == a >> 6) word &= ~(uint64_t{1} << (a & 63));
      if (w == n >> 6 && (n & 63) != 63) word &= (uint64_t{1} << ((n & 63) + 1)) - 1;
      if (word != 0) f.fixes = true;
    }
  }
  f.version = flags.version();
  f.actors = n;
  return f.fixes;
}

// An element of a row walk's stretch: its time, its index, and the tie it
// toggles in the proposed chain.
struct StretchElement {
  double time;
  int32_t e;
  int32_t i;
  int32_t j;
};

std::vector<StretchElement>& StretchElements() {
  static std::vector<StretchElement> elements;
  return elements;
}

// PR_step's walk along the stretch from the element after `from` up to
// `last` without moving the network. An element whose actor reads a
// changed tie is one of the changed ties' ends or, at its time, a partner
// of one in a direction through which the model's choices read (see
// ReadsTie): only the elements of the ends, of those partners at the
// stretch's start and of the ends' other ends in the stretch are looked
// at, from the actors' lists. Whether one reads a changed tie is told by
// the rows of the ends, kept along those elements (every change of them is
// among them), and the ones that do (and the new changes) are computed
// from rows of the proposed chain's states, made from the kept network. A
// trial then costs about the elements near the changed ties rather than
// the stretch. The same ratio parts D, W and Q, to the last bit, as the
// walk through the network, which the kept state (left where it was) then
// does not need; false, with nothing computed, where rows cannot give
// them.
bool RowWalk(ModelSpecification& spec, int steptype, int k1, int k2, int i, int j, int from, int last,
             const ChangedTies& changed, const TieDependence& dependence, double& D, double& W, double& Q,
             TextFile& OutFile, TextFile& LogFile) {
  const ChangeChain& c = Chain;
  ChainStateRows& rows = StateRows();
  // Accepted trials leave their changes on top of the kept state, which a
  // few more would lose: they are taken into the network first.
  if (c.State.ExtraCount > 0 && c.State.Position >= 0 && !c.StateLost && !SetData(spec, c.State.Position)) {
    return false;
  }
  if (!rows.Open(spec)) return false;
  if (PeriodFixesTies(spec)) return false;
  const int n = spec.NumberOfActors;
  const int words = rows.words();
  EndRows& ends = Ends();
  ends.count = TrialView::Ends(changed, ends.actors);
  ends.words = static_cast<std::size_t>(words);
  const std::size_t size = 4 * ends.words;
  if (ends.out.size() < size) {
    ends.out.resize(size);
    ends.in.resize(size);
  }
  if (ends.seen.size() < ends.words) ends.seen.resize(ends.words);
  // The ends' rows before the stretch: the chain's just after predh[k1].
  rows.At(c.predh[k1], 0, nullptr, nullptr);
  uint64_t* seen = ends.seen.data();
  std::fill(seen, seen + ends.words, 0);
  // The ends' partners at the start that read the changed ties, in the
  // directions through which they read: the ends come in pairs, the
  // sender first.
  const uint8_t readers = dependence.choices;
  const auto reads = [readers](int v, bool in) {
    const bool sender = v % 2 == 0;
    if (in) return (readers & (sender ? kSenderInNeighbours : kReceiverInNeighbours)) != 0;
    return (readers & (sender ? kSenderOutNeighbours : kReceiverOutNeighbours)) != 0;
  };
  for (int v = 0; v < ends.count; ++v) {
    std::copy_n(rows.Out(ends.actors[v]), ends.words, ends.Out(v));
    std::copy_n(rows.In(ends.actors[v]), ends.words, ends.In(v));
    const uint64_t outs = reads(v, false) ? ~uint64_t{0} : 0;
    const uint64_t ins = reads(v, true) ? ~uint64_t{0} : 0;
    for (std::size_t w = 0; w < ends.words; ++w) seen[w] |= (ends.Out(v)[w] & outs) | (ends.In(v)[w] & ins);
  }
  if (rows.failed()) return false;
  const double* times = c.timepoints.data();
  // The start comes before every element, whatever its time.
  const double early = from == 0 ? -1.0 : times[from];
  const double late = last == 0 ? -1.0 : times[last];
  if (late < early || (late == early && last != from)) return false;
  // The first place in actor a's list after the stretch's start; an
  // element at the start's time but the start cannot be put in order.
  bool ordered = true;
  const auto after = [&](int a) {
    const std::vector<double>& at = c.ActorTimes[static_cast<std::size_t>(a)];
    const std::vector<int32_t>& list = c.ActorElements[static_cast<std::size_t>(a)];
    auto x = static_cast<std::size_t>(std::lower_bound(at.begin(), at.end(), early) - at.begin());
    for (; x < at.size() && at[x] == early; ++x) ordered = ordered && list[x] == from;
    return x;
  };
  // The other ends of the ends' changes in the stretch join them: every
  // change of an end's rows is then met, and the rows tell every tie of
  // an end, whichever of its rows is read.
  const auto see = [seen](int a) { seen[static_cast<std::size_t>(a) >> 6] |= uint64_t{1} << (a & 63); };
  for (int v = 0; v < ends.count; ++v) {
    const int a = ends.actors[v];
    see(a);
    const std::vector<double>& at = c.ActorTimes[static_cast<std::size_t>(a)];
    const std::vector<int32_t>& ties = c.ActorTies[static_cast<std::size_t>(a)];
    for (std::size_t x = after(a); x < at.size() && at[x] <= late; ++x) {
      const int32_t other = ties[x] < 0 ? -ties[x] : ties[x];
      if (other >= 1 && other <= n) see(other);
    }
  }
  // The elements of those actors in the stretch, as their actor's (a tie
  // sent or no change). A swap's two elements toggle each other's tie: they
  // are taken apart.
  const bool swap = steptype == kSwapStep;
  std::vector<StretchElement>& stretch = StretchElements();
  stretch.clear();
  for (std::size_t w = 0; w < ends.words; ++w) {
    for (uint64_t word = seen[w]; word != 0; word &= word - 1) {
      const int a = static_cast<int>(w * 64) + std::countr_zero(word);
      if (a < 1 || a > n) continue;
      const std::vector<double>& at = c.ActorTimes[static_cast<std::size_t>(a)];
      const std::vector<int32_t>& ties = c.ActorTies[static_cast<std::size_t>(a)];
      const std::vector<int32_t>& list = c.ActorElements[static_cast<std::size_t>(a)];
      for (std::size_t x = after(a); x < at.size() && at[x] <= late; ++x) {
        const int e = list[x];
        if (ties[x] < 0 || (swap && (e == k1 || e == k2))) continue;
        stretch.push_back({at[x], e, a, ties[x] == 0 ? a : ties[x]});
      }
    }
  }
  if (swap) {
    stretch.push_back({times[k1], k1, c.ih[k2], c.jh[k2]});
    stretch.push_back({times[k2], k2, c.ih[k1], c.jh[k1]});
  }
  std::sort(stretch.begin(), stretch.end(),
            [](const StretchElement& a, const StretchElement& b) { return a.time < b.time; });
  // Elements at one time, or at an end's time, cannot be put in order.
  if (!ordered) return false;
  for (std::size_t x = 0; x < stretch.size(); ++x) {
    const StretchElement& s = stretch[x];
    if ((x > 0 && stretch[x - 1].time == s.time) || (s.time == late && s.e != last)) return false;
  }
  ComputedElements& computed = Computed();
  const bool complete = computed.complete;
  const auto fail = [&] {
    computed.count = 0;
    computed.complete = complete;
    return false;
  };
  double d = D;
  double w = W;
  double q = Q;
  // Element e (0: a new change) of actor ei toggling (ei, ej), in the
  // state just after chain element `point` with `onTop` ties on top.
  const auto compute = [&](int e, int ei, int ej, int point, int onTop, const int* onI, const int* onJ) {
    rows.At(point, onTop, onI, onJ);
    double rate = 1.0;
    double lprob = 0;
    double sum = 0;
    double gain = 0;
    if (!ChoiceProbabilityFromRows(spec, ei, ej, words, rows, rate, lprob, sum, gain, OutFile, LogFile) ||
        rows.failed()) {
      return false;
    }
    computed.Add(e, rate, lprob, sum, gain, false);
    if (e == 0) {
      d += lprob;
      w += 1 / rate;
      q += 1 / (rate * rate);
    } else {
      d += lprob - c.lprobs[e];
      w += 1 / rate - 1 / c.rates[e];
      q += 1 / (rate * rate) - 1 / (c.rates[e] * c.rates[e]);
    }
    return true;
  };
  // The proposed chain's states along the stretch differ from the chain's
  // by (i, j); a swap's by both ties after its first element.
  int onI[2] = {i, c.ih[k2]};
  int onJ[2] = {j, c.jh[k2]};
  if (swap) {
    onI[0] = c.ih[k1];
    onJ[0] = c.jh[k1];
  }
  if (steptype == kInsertStep) {
    if (!compute(0, i, j, c.predh[k1], 0, onI, onJ)) return fail();
    ends.Toggle(i, j);
  }
  for (const StretchElement& s : stretch) {
    const int ei = s.i;
    const int ej = s.j;
    if (ei < 1 || ei > n || ej < 1 || ej > n) return fail();
    const bool swapped = swap && (s.e == k1 || s.e == k2);
    bool reader = swapped;
    for (int t = 0; t < changed.count && !reader; ++t) {
      reader = ReadsTie(dependence.choices, ei, changed.i[t], changed.j[t],
                        [&ends](int x, int y) { return ends.Tie(x, y); });
    }
    const int onTop = swap ? (s.e == k1 ? 0 : 2) : 1;
    if (reader && !compute(s.e, ei, ej, c.predh[s.e], onTop, onI, onJ)) return fail();
    ends.Toggle(ei, ej);
  }
  if (steptype == kInsertStep && !compute(0, i, j, last, 1, onI, onJ)) return fail();
  D = d;
  W = w;
  Q = q;
  return true;
}

// After an accepted trial: the elements take what PR_step computed for the
// chain now in place, the new changes (recorded under index 0) given as
// first and second; otherwise the stretch is renewed.
bool TakeComputed(const ModelSpecification& spec, int first, int second) {
  ComputedElements& computed = Computed();
  if (!computed.complete) return false;
  const int news = (first > 0 ? 1 : 0) + (second > 0 ? 1 : 0);
  if (computed.count < news) return false;
  if (first > 0) {
    if (computed.index[0] != 0) return false;
    computed.index[0] = first;
  }
  if (second > 0) {
    if (computed.index[computed.count - 1] != 0) return false;
    computed.index[computed.count - 1] = second;
  }
  RenewWithComputed(spec, computed);
  return true;
}

void Decide(ModelSpecification& spec, bool accepted, ChainCounter accepted_counter, ChainCounter refused_counter) {
  Chain.LastStepAccepted = accepted;
  ++spec.ChainStepCounters[accepted ? accepted_counter : refused_counter];
}

// A proposal that PR_step refused is counted as a refused trial.
bool RefusedTrial(ModelSpecification& spec, TextFile& OutFile, ChainCounter accepted_counter,
                  ChainCounter refused_counter) {
  if (!Refused(spec, OutFile)) return false;
  Decide(spec, false, accepted_counter, refused_counter);
  return true;
}

// Whether to accept a trial of acceptance ratio `ratio`.
bool AcceptRatio(double ratio) { return ratio >= 1 || DrawUniform() < ratio; }

// Accepts with probability min(1, ratio) and counts the decision.
bool Accept(ModelSpecification& spec, double ratio, ChainCounter accepted_counter, ChainCounter refused_counter) {
  const bool accepted = ratio >= 1 || DrawUniform() < ratio;
  Decide(spec, accepted, accepted_counter, refused_counter);
  return accepted;
}

}  // namespace

bool& RowWalksAllowed() {
  static bool allowed = true;
  return allowed;
}

int& FewestActorsForRowWalks() {
  static int fewest = kFewestActorsForRowWalks;
  return fewest;
}

double PR_step(ModelSpecification& spec, int steptype, int k1, int k2, int i, int j, TextFile& OutFile,
               TextFile& LogFile) {
  ChangeChain& c = Chain;
  std::string& errortext = spec.ChainErrorText;
  if (steptype < kInsertStep || steptype > kEndFreeCancelStep) {
    errortext = "PR_step called for impossible steptype " + std::to_string(steptype) + ".";
    return 0;
  }
  const bool no_change = steptype == kNoChangeInsertStep || steptype == kNoChangeCancelStep;
  const bool end_free = steptype == kEndFreeInsertStep || steptype == kEndFreeCancelStep;
  const bool takes_changes = steptype == kCancelStep || steptype == kSwapStep || steptype == kNoChangeCancelStep ||
                             steptype == kEndFreeCancelStep;
  if (takes_changes && k2 == 1) {
    errortext = Refusal("PR_step ", steptype, " called for non-active changes.");
    return 0;
  }
  if (no_change ? !(ValidElement(spec, i, j) && i == j) : !ValidChange(spec, i, j)) {
    errortext = Refusal("PR_step ", steptype, " called for invalid change (") + std::to_string(i) + "," +
                std::to_string(j) + ").";
    return 0;
  }
  // Indices outside the chain's arrays, and the start element, are inactive
  // too: nothing can be put before the start or taken from it.
  if (!ActiveElement(c, k1) || !ActiveElement(c, k2)) {
    errortext = Refusal("PR_Step ", steptype, " called for inactive indices.");
    return 0;
  }
  errortext.clear();
  const double t1 = c.timepoints[k1];
  const double t2 = c.timepoints[k2];
  if (no_change || end_free) {
    if (k1 != k2) {
      errortext = Refusal("PR_Step ", steptype, " called for two places.");
      return 0;
    }
    if (steptype == kNoChangeCancelStep && !(c.NoChange(k1) && c.ih[k1] == i)) {
      errortext = Refusal("PR_step ", steptype, " called for two non-conforming changes.");
      return 0;
    }
    // Only a tie whose end value is not observed may end the chain changed.
    if (end_free && !c.EndFree(i, j)) {
      errortext = Refusal("PR_step ", steptype, " called for a tie observed at the end of the period.");
      return 0;
    }
    if (steptype == kEndFreeCancelStep && (c.NoChange(k1) || c.ih[k1] != i || c.jh[k1] != j)) {
      errortext = Refusal("PR_step ", steptype, " called for two non-conforming changes.");
      return 0;
    }
  } else if (t1 > t2 || (steptype > kInsertStep && k1 != k2 && t1 == t2)) {
    errortext = Refusal("PR_Step ", steptype, " called for incorrectly ordered changes.");
    return 0;
  }
  if ((steptype == kCancelStep || steptype == kSwapStep) && k1 == k2) {
    errortext = Refusal("PR_Step ", steptype, " called for the same changes.");
    return 0;
  }
  if (steptype == kCancelStep && (c.ih[k1] != c.ih[k2] || c.jh[k1] != c.jh[k2])) {
    errortext = Refusal("PR_step ", steptype, " called for two non-conforming changes.");
    return 0;
  }

  double D = 0;
  double W = c.WaitSum;
  double Q = c.WaitSquareSum;
  int opportunities = c.TotNumber - 1;
  ComputedElements& computed = Computed();
  computed.Clear(c.TotNumber, KeptStatisticsBlock(spec));
  const ConstantRatesPass constantRates(c.ConstantRate);
  computed.complete = true;
  // The states of the chain do not change with an opportunity without
  // change: only its own probability and waiting time enter.
  if (steptype == kNoChangeCancelStep) {
    static TieDependence dependence;
    if (!(PrepareElementReuse(spec, dependence) && c.ConstantRate)) computed.complete = false;
    D -= c.lprobs[k1];
    W -= 1 / c.rates[k1];
    Q -= 1 / (c.rates[k1] * c.rates[k1]);
    return RatioWithTime(c, D, W, Q, opportunities - 1);
  }
  if (steptype == kNoChangeInsertStep) {
    static TieDependence dependence;
    const bool reuse = PrepareElementReuse(spec, dependence) && c.ConstantRate;
    TrialView view(spec);
    if (TrialView::Fits(spec, reuse, dependence)) {
      ChangedTies actor;
      actor.count = 1;
      actor.i[0] = i;
      actor.j[0] = i;
      if (!view.Open(c.predh[k1], actor)) return 0;
    } else if (!SetData(spec, c.predh[k1])) {
      return 0;
    }
    AddChange(spec, i, i, D, W, Q, OutFile, LogFile);
    if (!errortext.empty()) return 0;
    if (!reuse) computed.complete = false;
    if (!view.open()) NoteChainState(spec, c.predh[k1]);
    return RatioWithTime(c, D, W, Q, opportunities + 1);
  }
  // The walk goes from the element after `from` up to and including `last`.
  int from = c.predh[k1];
  int last = c.predh[k2];
  if (steptype == kInsertStep) {
    opportunities += 2;
  } else if (steptype == kEndFreeInsertStep) {
    // The tie stays changed up to the end of the chain.
    last = c.predh[1];
    opportunities += 1;
  } else if (steptype == kEndFreeCancelStep) {
    D -= c.lprobs[k1];
    W -= 1 / c.rates[k1];
    Q -= 1 / (c.rates[k1] * c.rates[k1]);
    from = k1;
    last = c.predh[1];
    opportunities -= 1;
  } else if (steptype == kCancelStep) {
    D -= c.lprobs[k1] + c.lprobs[k2];
    W -= 1 / c.rates[k1] + 1 / c.rates[k2];
    Q -= 1 / (c.rates[k1] * c.rates[k1]) + 1 / (c.rates[k2] * c.rates[k2]);
    from = k1;
    opportunities -= 2;
  } else {
    last = k2;
  }
  // The states of the walk differ from the chain's by the tie (i, j), or
  // for a swap by the ties of k1 and k2: an element whose actor reads none
  // of them keeps its rate and log-probability, and adds nothing.
  static TieDependence dependence;
  const bool reuse = PrepareElementReuse(spec, dependence) && c.ConstantRate;
  // Only then does an accepted trial take what it computed (see
  // RenewWithComputed).
  if (!reuse) computed.complete = false;
  ChangedTies changed;
  if (steptype == kSwapStep) {
    changed.count = 2;
    changed.i[0] = c.ih[k1];
    changed.j[0] = c.jh[k1];
    changed.i[1] = c.ih[k2];
    changed.j[1] = c.jh[k2];
  } else {
    changed.count = 1;
    changed.i[0] = i;
    changed.j[0] = j;
  }
  // Only the ends of the changed ties are computed: with a model whose
  // choices read no other tie, only their rows and columns need to move.
  TrialView view(spec);
  std::vector<int32_t>& stretch = Stretch();
  bool viewed = TrialView::Fits(spec, reuse, dependence);
  if (viewed) {
    // Only the elements that touch the ends of the changed ties: the others
    // neither toggle a tie of the view nor need computing.
    int actors[4];
    const int count = TrialView::Ends(changed, actors);
    viewed = ActorElementsBetween(c, from, last, actors, count, stretch);
  }
  // The row walk knows the stretches of the paired steps and swaps only.
  if (!viewed && !end_free && RowWalkFits(spec, reuse, dependence, computed.block, changed.i[0])) {
    if (RowWalk(spec, steptype, k1, k2, i, j, from, last, changed, dependence, D, W, Q, OutFile, LogFile)) {
      return RatioWithTime(c, D, W, Q, opportunities);
    }
    TrialsWithoutRows() = kTrialsAfterRowsFailed;
  }
  const bool backward = !viewed && WalkBackward(c, from, last, computed.block);
  // The walk reads the ties from the bits where they hold the network.
  const auto unchanged = [&](int actor) {
    const TieBits& bits = c.StateBits;
    if (spec.TwoPathTablesWanted && TieBitsCurrent(spec, bits)) {
      return ElementUnchanged(dependence, actor, changed, bits);
    }
    return ElementUnchanged(dependence, actor, changed);
  };
  if (backward) {
    // The state just after `last` in the proposed chain: an insertion and a
    // cancellation differ from the chain there by (i, j), a swap by nothing.
    if (!SetData(spec, last)) return 0;
    if (steptype != kSwapStep) Toggle(spec, i, j);
    ComputedElements& back = Backward();
    back.Clear(c.TotNumber, 0);
    back.complete = computed.complete;
    double rate = 1.0;
    double lprob = 0;
    double sum = 0;
    double gain = 0;
    bool filled = false;
    // The second new change comes first.
    if (steptype == kInsertStep) {
      if (!ChoiceProbability(spec, i, j, rate, lprob, sum, gain, nullptr, filled, OutFile, LogFile)) {
        back.complete = false;
      }
      back.Add(0, rate, lprob, sum, gain, false);
    }
    // Each element's tie toggled back gives the state just before it.
    int e = last;
    int place = c.PlaceOf(last);
    for (int moves = 0; e != from; ++moves) {
      if (e == 0 || moves >= c.TotNumber) {
        errortext = Refusal("PR_Step ", steptype, " stopped because k = ") + std::to_string(e);
        return 0;
      }
      const auto [ei, ej, swapped] = TieOfElement(c, e, steptype, k1, k2);
      Toggle(spec, ei, ej);
      if (!(reuse && !swapped && unchanged(ei))) {
        if (!ChoiceProbability(spec, ei, ej, rate, lprob, sum, gain, nullptr, filled, OutFile, LogFile)) {
          back.complete = false;
        }
        back.Add(e, rate, lprob, sum, gain, false);
      }
      e = c.Previous(e, place);
    }
    // Before an insertion's stretch the states are the chain's own; a
    // cancellation's walk, with k1's change left out, ends in the state
    // before k1, and a swap's in the state before k1 too.
    if (steptype == kInsertStep || steptype == kEndFreeInsertStep) {
      Toggle(spec, i, j);
      if (!ChoiceProbability(spec, i, j, rate, lprob, sum, gain, nullptr, filled, OutFile, LogFile)) {
        back.complete = false;
      }
      back.Add(0, rate, lprob, sum, gain, false);
    }
    if (!errortext.empty()) return 0;
    // The sums in time order, as the walk forward adds them.
    computed.complete = back.complete;
    for (int x = back.count - 1; x >= 0; --x) {
      const int f = back.index[x];
      const double r = back.rate[x];
      const double l = back.lprob[x];
      computed.Add(f, r, l, back.sum[x], back.gain[x], false);
      if (f == 0) {
        D += l;
        W += 1 / r;
        Q += 1 / (r * r);
      } else {
        D += l - c.lprobs[f];
        W += 1 / r - 1 / c.rates[f];
        Q += 1 / (r * r) - 1 / (c.rates[f] * c.rates[f]);
      }
    }
    NoteChainState(spec, c.predh[k1]);
    return RatioWithTime(c, D, W, Q, opportunities);
  }
  if (viewed) {
    if (!view.Open(c.predh[k1], changed)) return 0;
  } else if (!SetData(spec, c.predh[k1])) {
    return 0;
  }
  if (steptype == kInsertStep || steptype == kEndFreeInsertStep) AddChange(spec, i, j, D, W, Q, OutFile, LogFile);
  const auto visit = [&](int e) {
    const auto [ei, ej, swapped] = TieOfElement(c, e, steptype, k1, k2);
    if (reuse && !swapped && unchanged(ei)) {
      Toggle(spec, ei, ej);
      return;
    }
    double rate = 1.0;
    double lprob = 0;
    double sum = 0;
    double gain = 0;
    bool filled = false;
    if (!ChoiceProbability(spec, ei, ej, rate, lprob, sum, gain, computed.NextKept(), filled, OutFile, LogFile)) {
      computed.complete = false;
    }
    computed.Add(e, rate, lprob, sum, gain, filled);
    D += lprob - c.lprobs[e];
    Toggle(spec, ei, ej);
    W += 1 / rate - 1 / c.rates[e];
    Q += 1 / (rate * rate) - 1 / (c.rates[e] * c.rates[e]);
  };
  if (viewed) {
    for (const int32_t e : stretch) visit(e);
  } else {
    // A walk longer than the chain goes round in a circle.
    int k = from;
    int place = c.PlaceOf(from);
    for (int moves = 0; k != last; ++moves) {
      if (k == 1 || moves >= c.TotNumber) {
        errortext = Refusal("PR_Step ", steptype, " stopped because k = ") + std::to_string(k);
        return 0;
      }
      const int e = c.Next(k, place);
      visit(e);
      k = e;
    }
  }
  if (steptype == kInsertStep) AddChange(spec, i, j, D, W, Q, OutFile, LogFile);
  if (!errortext.empty()) return 0;
  // Where the walk left the network: an insertion toggled (i, j) twice
  // around the stretch, a swap passed both ties; a cancellation passed all
  // but k1's change, and a single change of a tie free at the end is on top
  // of the chain's last state. A view leaves the kept state where it was.
  if (!view.open()) {
    if (steptype == kCancelStep || end_free) {
      NoteChainState(spec, last, i, j);
    } else {
      NoteChainState(spec, last);
    }
  }
  return RatioWithTime(c, D, W, Q, opportunities);
}

double InsertionRatio(const ModelSpecification& spec, double L, int i, int j, bool one_place) {
  const ChangeChain& c = Chain;
  const int f = c.First(i, j);
  const int h = f <= 0 ? 0 : c.indexh[f];
  // The multiple count after the insertion.
  const int multiple = (f <= 0 || h >= 2) ? c.MultipleNumber + 2 : c.MultipleNumber + 3;
  // The two places are drawn independently among the T active elements, so
  // two different places are proposed twice as often as one place twice;
  // the step back picks one of the `multiple` multiple elements and then one
  // of the h + 1 other changes of its tie, either way round.
  const double n = spec.NumberOfActors;
  const double T = c.TotNumber;
  const double places = one_place ? 2.0 : 1.0;
  return SafeExp(L) * n * (n - 1) * T * T * places * c.DeleteProbability /
         ((h + 1.0) * multiple * c.InsertProbability);
}

double CancellationRatio(const ModelSpecification& spec, double L, int k1, int k2) {
  const ChangeChain& c = Chain;
  const int h = c.indexh[k1];
  // The inverse of the insertion ratio from the chain left, which has T - 2
  // active elements; two neighbouring changes came from one place drawn
  // twice.
  const double n = spec.NumberOfActors;
  const double remaining = c.TotNumber - 2.0;
  const double places = c.such[k1] == k2 ? 1.0 : 2.0;
  return SafeExp(L) * static_cast<double>(c.MultipleNumber) * (h - 1.0) * places * c.InsertProbability /
         (2.0 * n * (n - 1) * remaining * remaining * c.DeleteProbability);
}

double NoChangeInsertionRatio(const ModelSpecification& spec, double L) {
  const ChangeChain& c = Chain;
  // The place is one of the T active elements and the actor one of n; the
  // step back picks the new element among the T + 1 active ones.
  const double n = spec.NumberOfActors;
  const double T = c.TotNumber;
  return SafeExp(L) * c.NoChangeDeleteProbability * T * n / (c.NoChangeInsertProbability * (T + 1));
}

double NoChangeCancellationRatio(const ModelSpecification& spec, double L) {
  const ChangeChain& c = Chain;
  const double n = spec.NumberOfActors;
  const double T = c.TotNumber;
  return SafeExp(L) * c.NoChangeInsertProbability * T / (c.NoChangeDeleteProbability * (T - 1) * n);
}

double EndFreeInsertionRatio(const ModelSpecification& spec, double L) {
  (void)spec;
  const ChangeChain& c = Chain;
  // The tie is one of the F free at the end and the place one of the T
  // active elements; the step back picks the new change among the T + 1
  // active elements. A change put next to changes of its own tie makes a
  // chain that as many places lead to as there are elements to cancel back
  // to the same chain, so these counts cancel.
  const auto F = static_cast<double>(c.EndFreeI.size());
  const double T = c.TotNumber;
  return SafeExp(L) * c.EndFreeCancelProbability * F * T / (c.EndFreeInsertProbability * (T + 1));
}

double EndFreeCancellationRatio(const ModelSpecification& spec, double L) {
  (void)spec;
  const ChangeChain& c = Chain;
  const auto F = static_cast<double>(c.EndFreeI.size());
  const double T = c.TotNumber;
  return SafeExp(L) * c.EndFreeInsertProbability * T / (c.EndFreeCancelProbability * F * (T - 1));
}

void MH_TryInsertEndFree(ModelSpecification& spec, int i, int j, int k, TextFile& OutFile, TextFile& LogFile) {
  ChangeChain& c = Chain;
  const double L = PR_step(spec, kEndFreeInsertStep, k, k, i, j, OutFile, LogFile);
  if (Refused(spec, OutFile)) {
    c.LastStepAccepted = false;
    ++c.RefusedEndFreeInserts;
    return;
  }
  const int f = c.First(i, j);
  const int h = f <= 0 ? 0 : c.indexh[f];
  const bool accepted =
      h + 1 <= kMaxChangesPerTie && AcceptRatio(EndFreeInsertionRatio(spec, L));
  c.LastStepAccepted = accepted;
  ++(accepted ? c.EndFreeInserts : c.RefusedEndFreeInserts);
  if (!accepted) return;
  const int before = c.predh[k];
  const bool inserted = Insert(spec, k, i, j, OutFile, LogFile);
  if (inserted && TakeComputed(spec, c.predh[k], 0)) return;
  RenewBetween(spec, before, 1, i, j, OutFile, LogFile);
}

void MH_TryCancelEndFree(ModelSpecification& spec, int k, TextFile& OutFile, TextFile& LogFile) {
  ChangeChain& c = Chain;
  const int i = InRange(c, k) ? c.ih[k] : 0;
  const int j = InRange(c, k) ? c.jh[k] : 0;
  const double L = PR_step(spec, kEndFreeCancelStep, k, k, i, j, OutFile, LogFile);
  if (Refused(spec, OutFile)) {
    c.LastStepAccepted = false;
    ++c.RefusedEndFreeCancels;
    return;
  }
  const bool accepted = AcceptRatio(EndFreeCancellationRatio(spec, L));
  c.LastStepAccepted = accepted;
  ++(accepted ? c.EndFreeCancels : c.RefusedEndFreeCancels);
  if (!accepted) return;
  const int before = c.predh[k];
  const bool cancelled = Cancel(spec, k, OutFile, LogFile);
  if (cancelled && TakeComputed(spec, 0, 0)) return;
  RenewBetween(spec, before, 1, i, j, OutFile, LogFile);
}

void MH_TryInsertNoChange(ModelSpecification& spec, int i, int k, TextFile& OutFile, TextFile& LogFile) {
  const ChangeChain& c = Chain;
  const double L = PR_step(spec, kNoChangeInsertStep, k, k, i, i, OutFile, LogFile);
  if (RefusedTrial(spec, OutFile, kNoChangeInserts, kRefusedNoChangeInserts)) return;
  const double ratio = NoChangeInsertionRatio(spec, L);
  if (!Accept(spec, ratio, kNoChangeInserts, kRefusedNoChangeInserts)) return;
  const bool inserted = Insert(spec, k, i, i, OutFile, LogFile);
  if (inserted && TakeComputed(spec, c.predh[k], 0)) return;
  RenewBetween(spec, c.predh[c.predh[k]], k, i, i, OutFile, LogFile);
}

void MH_TryCancelNoChange(ModelSpecification& spec, int k, TextFile& OutFile, TextFile& LogFile) {
  ChangeChain& c = Chain;
  const int i = InRange(c, k) ? c.ih[k] : 0;
  const double L = PR_step(spec, kNoChangeCancelStep, k, k, i, i, OutFile, LogFile);
  if (RefusedTrial(spec, OutFile, kNoChangeCancels, kRefusedNoChangeCancels)) return;
  const double ratio = NoChangeCancellationRatio(spec, L);
  if (!Accept(spec, ratio, kNoChangeCancels, kRefusedNoChangeCancels)) return;
  const int before = c.predh[k];
  const int after = c.such[k];
  const bool cancelled = Cancel(spec, k, OutFile, LogFile);
  if (cancelled && TakeComputed(spec, 0, 0)) return;
  RenewBetween(spec, before, after, i, i, OutFile, LogFile);
}

void MH_TryInsert(ModelSpecification& spec, int i, int j, int ka, int kb, TextFile& OutFile, TextFile& LogFile) {
  ChangeChain& c = Chain;
  const auto [k1, k2] = InTimeOrder(c, ka, kb, true);
  double L = PR_step(spec, kInsertStep, k1, k2, i, j, OutFile, LogFile);
  if (RefusedTrial(spec, OutFile, kInserts, kRefusedInserts)) return;
  const int f = c.First(i, j);
  const int h = f <= 0 ? 0 : c.indexh[f];
  // A tie changes at most kMaxChangesPerTie times: a proposal beyond that
  // leaves the chains sampled from, and is refused before the chain changes.
  if (h + 2 > kMaxChangesPerTie) {
    Decide(spec, false, kInserts, kRefusedInserts);
    return;
  }
  if (L > 700) {
    if (c.HugeRatioInsertions++ == 0) {
      OutFile.WriteLn("problem associated with inserting changes " + std::to_string(i) + " " + std::to_string(j) +
                      " at places " + std::to_string(k1) + " " + std::to_string(k2));
      WriteChain(spec, OutFile, LogFile);
    }
    L = 0;
  }
  const double ratio = InsertionRatio(spec, L, i, j, k1 == k2);
  if (!Accept(spec, ratio, kInserts, kRefusedInserts)) return;
  const int before = c.predh[k1];
  const bool first = Insert(spec, k1, i, j, OutFile, LogFile);
  const int p1 = c.predh[k1];
  const bool second = Insert(spec, k2, i, j, OutFile, LogFile);
  if (first && second && TakeComputed(spec, p1, c.predh[k2])) return;
  RenewBetween(spec, before, k2, i, j, OutFile, LogFile);
}

void MH_TryCancel(ModelSpecification& spec, int ka, int kb, TextFile& OutFile, TextFile& LogFile) {
  ChangeChain& c = Chain;
  if (!InRange(c, ka) || !InRange(c, kb) || c.ih[ka] != c.ih[kb] || c.jh[ka] != c.jh[kb]) {
    spec.ChainErrorText = "MH_TryCancel called for two non-conforming changes.";
    return;
  }
  const auto [k1, k2] = InTimeOrder(c, ka, kb, true);
  const double L = PR_step(spec, kCancelStep, k1, k2, c.ih[ka], c.jh[ka], OutFile, LogFile);
  if (RefusedTrial(spec, OutFile, kCancels, kRefusedCancels)) return;
  const double ratio = CancellationRatio(spec, L, k1, k2);
  if (!Accept(spec, ratio, kCancels, kRefusedCancels)) return;
  const int before = c.predh[k1];
  const int after = c.such[k2];
  const int i = c.ih[k1];
  const int j = c.jh[k1];
  const bool first = Cancel(spec, k1, OutFile, LogFile);
  const bool second = Cancel(spec, k2, OutFile, LogFile);
  if (first && second && TakeComputed(spec, 0, 0)) return;
  RenewBetween(spec, before, after, i, j, OutFile, LogFile);
}

void MH_TrySwap(ModelSpecification& spec, int ka, int kb, TextFile& OutFile, TextFile& LogFile) {
  ChangeChain& c = Chain;
  const auto [k1, k2] = InTimeOrder(c, ka, kb, false);
  const double L = PR_step(spec, kSwapStep, k1, k2, 1, 2, OutFile, LogFile);
  if (RefusedTrial(spec, OutFile, kSwaps, kRefusedSwaps)) return;
  const bool accepted = L >= 0 || SafeExp(L) > DrawUniform();
  Decide(spec, accepted, kSwaps, kRefusedSwaps);
  if (!accepted) return;
  // The elements between the two differ by both ties; the two elements
  // themselves now carry the other's tie, whose actor reads it.
  ChangedTies changed;
  changed.count = 2;
  changed.i[0] = c.ih[k1];
  changed.j[0] = c.jh[k1];
  changed.i[1] = c.ih[k2];
  changed.j[1] = c.jh[k2];
  if (Swap(spec, ka, kb, OutFile, LogFile) && TakeComputed(spec, 0, 0)) return;
  RenewRateslprobs(spec, k1, k2, changed, OutFile, LogFile);
}

// The draws, in this order: the step type; for an insertion the two places,
// the sender and the receiver (again until it differs); for a cancellation
// the multiple element and, when its tie changes three times or more, the
// other change (again until it differs); for a swap the two positions (each
// again until it holds a change, the second until it differs from the
// first); for one change of a tie missing at the end, the tie and the place,
// and for its cancellation the element; then the trial's acceptance draw
// when its ratio is below 1.
void MH_Step(ModelSpecification& spec, TextFile& OutFile, TextFile& LogFile) {
  ChangeChain& c = Chain;
  if (c.Available < 1 || c.used.empty()) {
    // MLInitialise stopped before the chain was set up (changing
    // composition): there is nothing to step on.
    spec.ChainErrorText = "MH_Step called without a change chain.";
    return;
  }
  ++spec.ChainStepCounters[kOtherChainSteps];
  const int T = c.TotNumber;
  const int n = spec.NumberOfActors;
  const double u = DrawUniform();
  if (u < c.InsertProbability) {
    const int p = c.used[1 + Draw(T)];
    const int q = c.used[1 + Draw(T)];
    const int i = 1 + Draw(n);
    int j = 0;
    do {
      j = 1 + Draw(n);
    } while (j == i);
    MH_TryInsert(spec, i, j, p, q, OutFile, LogFile);
  } else if (u < c.InsertProbability + c.DeleteProbability) {
    int e = c.used[1 + Draw(c.MultipleNumber)];
    if (e < 2) return;
    const int f = c.indexh[e];
    int g = 0;
    if (f > 2) {
      const int first = c.First(c.ih[e], c.jh[e]);
      int rank = 0;
      int count = 0;
      for (int x = first; x > 1 && count < f; x = c.suchij[x]) {
        ++count;
        if (x == e) {
          rank = count;
          break;
        }
      }
      if (rank == 0) OutFile.WriteLn("Error k0 in MH_Step steptype 2");
      int other = 0;
      do {
        other = Draw(f);
      } while (other + 1 == rank);
      g = first;
      for (int passed = 0; passed < other && g > 1; ++passed) g = c.suchij[g];
      if (g <= 1) LogFile.WriteLn("Error hh in MH_Step steptype 2");
    } else {
      e = c.First(c.ih[e], c.jh[e]);
      g = c.suchij[e];
    }
    MH_TryCancel(spec, e, g, OutFile, LogFile);
  } else if (u < c.InsertProbability + c.DeleteProbability + c.NoChangeInsertProbability) {
    const int k = c.used[1 + Draw(T)];
    const int i = 1 + Draw(n);
    MH_TryInsertNoChange(spec, i, k, OutFile, LogFile);
  } else if (u < c.InsertProbability + c.DeleteProbability + c.NoChangeInsertProbability +
                     c.NoChangeDeleteProbability) {
    const int k = c.used[1 + Draw(T)];
    if (!c.NoChange(k)) return;
    MH_TryCancelNoChange(spec, k, OutFile, LogFile);
  } else if (u < c.InsertProbability + c.DeleteProbability + c.NoChangeInsertProbability +
                     c.NoChangeDeleteProbability + c.EndFreeInsertProbability) {
    const int tie = Draw(static_cast<int>(c.EndFreeI.size()));
    const int k = c.used[1 + Draw(T)];
    if (tie < 0) return;
    MH_TryInsertEndFree(spec, c.EndFreeI[tie], c.EndFreeJ[tie], k, OutFile, LogFile);
  } else if (u < c.InsertProbability + c.DeleteProbability + c.NoChangeInsertProbability +
                     c.NoChangeDeleteProbability + c.EndFreeInsertProbability + c.EndFreeCancelProbability) {
    const int k = c.used[1 + Draw(T)];
    if (k < 2 || c.NoChange(k) || !c.EndFree(c.ih[k], c.jh[k])) return;
    MH_TryCancelEndFree(spec, k, OutFile, LogFile);
  } else {
    if (T < 3) return;
    int a = 0;
    do {
      a = Draw(T);
    } while (c.used[a + 1] < 2);
    int b = 0;
    do {
      b = Draw(T);
    } while (b == a || c.used[b + 1] <= 1);
    MH_TrySwap(spec, c.used[a + 1], c.used[b + 1], OutFile, LogFile);
  }
}

}  // namespace malvexa
