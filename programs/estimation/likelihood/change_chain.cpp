#include "programs/estimation/likelihood/change_chain.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <span>
#include <string>
#include <utility>

#include "lib/model/model_core_globals.h"
#include "lib/model/period_start.h"
#include "lib/model/tie_changes.h"
#include "lib/project/data_arrays.h"
#include "lib/project/parameter_tables.h"
#include "programs/estimation/likelihood/chain_probabilities.h"

namespace malvexa {

ChangeChain Chain;

namespace {

// Closer neighbours than these cannot be told apart by their midpoint.
constexpr double kInsertSpacing = 2e-16;
constexpr double kTieSpacing = 1e-16;

// The number of random coefficients of the included effects.
int RandomCoefficientCount(const ModelSpecification& spec) {
  int count = 0;
  ForEachParameter(spec, [&](int, const ParameterRef& ref) {
    if (ref.function == EffectFunction::kObjective && spec.ObjectiveRandom[ref.position]) ++count;
    if (ref.function == EffectFunction::kEndowment && spec.EndowmentRandom[ref.position]) ++count;
  });
  return count;
}

// Sizes every element array for capacity `capacity`; new indices are free.
void SizeElements(ChangeChain& c, int capacity) {
  const auto size = static_cast<std::size_t>(capacity) + 1;
  const std::size_t old = c.used.size();
  for (auto* a : {&c.ih, &c.jh, &c.predh, &c.such, &c.predhij, &c.suchij, &c.used, &c.invused}) a->resize(size, 0);
  c.indexh.resize(size, 0);
  for (auto* a : {&c.timepoints, &c.lprobs, &c.CurrentChoiceParts, &c.ProposedChoiceParts, &c.SamplingWork,
                  &c.ChoiceSums, &c.ChosenGains, &c.ProposedChoiceSums, &c.ProposedChosenGains}) {
    a->resize(size, 0.0);
  }
  c.rates.resize(size, 1.0);
  if (c.KeptStatisticsBlock > 0) {
    c.KeptStatistics.resize(size * c.KeptStatisticsBlock, 0.0);
    c.KeptStatisticsValid.resize(size, 0);
  }
  for (std::size_t k = old; k < size; ++k) {
    c.used[k] = static_cast<int32_t>(k);
    c.invused[k] = static_cast<int32_t>(k);
  }
  // Room for every element, so that an insertion never allocates.
  c.Order.reserve(size);
}

// Element p, just linked in before element k (p without its time yet),
// into Order; without k's place Order is given up (the walks then follow
// the links).
void OrderInsert(ChangeChain& c, int p, int k) {
  const int at = c.PlaceOf(k);
  if (at < 1) {
    c.Order.clear();
    return;
  }
  c.Order.insert(c.Order.begin() + at, p);
}

// Element k, still with its time, out of Order.
void OrderRemove(ChangeChain& c, int k) {
  const int at = c.PlaceOf(k);
  if (at < 1) {
    c.Order.clear();
    return;
  }
  c.Order.erase(c.Order.begin() + at);
}

// Exchanges the elements at positions a and b of `used`.
void SwapPositions(ChangeChain& c, int a, int b) {
  const int32_t x = c.used[a];
  const int32_t y = c.used[b];
  c.used[a] = y;
  c.used[b] = x;
  c.invused[y] = a;
  c.invused[x] = b;
}

bool Earlier(const ChangeChain& c, int a, int b) { return c.timepoints[a] < c.timepoints[b]; }

// The last change of the tie whose first change is `first`.
int LastOfTie(const ChangeChain& c, int first) {
  int last = first;
  for (int steps = 0; c.suchij[last] > 1 && steps < c.TotNumber; ++steps) last = c.suchij[last];
  return last;
}

// Takes element k out of its tie's list, keeping First.
void UnlinkFromTie(ChangeChain& c, int k) {
  const int before = c.predhij[k];
  const int after = c.suchij[k];
  if (before > 1) c.suchij[before] = after;
  if (after > 1) c.predhij[after] = before;
  if (c.First(c.ih[k], c.jh[k]) == k) c.First(c.ih[k], c.jh[k]) = after;
  c.predhij[k] = 0;
  c.suchij[k] = 0;
}

// Puts element k into the list of its tie at the place its time gives:
// before the first change that is later.
void LinkIntoTie(ChangeChain& c, int k) {
  int32_t& first = c.First(c.ih[k], c.jh[k]);
  if (first == 0) {
    first = k;
    c.predhij[k] = 0;
    c.suchij[k] = 0;
    return;
  }
  if (Earlier(c, k, first)) {
    c.suchij[k] = first;
    c.predhij[first] = k;
    c.predhij[k] = 0;
    first = k;
    return;
  }
  int d = first;
  for (int steps = 0; c.suchij[d] > 1 && !Earlier(c, k, c.suchij[d]) && steps < c.TotNumber; ++steps) {
    d = c.suchij[d];
  }
  const int e = c.suchij[d];
  c.suchij[d] = k;
  c.predhij[k] = d;
  c.suchij[k] = e;
  if (e > 1) c.predhij[e] = k;
}


// ----- The actors' lists of elements -----

std::vector<int32_t>* ActorList(ChangeChain& c, int a) {
  if (a < 1 || static_cast<std::size_t>(a) >= c.ActorElements.size()) return nullptr;
  return &c.ActorElements[static_cast<std::size_t>(a)];
}

// Puts element e into the lists of its tie's actors at the place of its
// time.
void AddToActors(ChangeChain& c, int e) {
  const int ends[2] = {c.ih[e], c.jh[e]};
  for (int x = 0; x < (ends[0] == ends[1] ? 1 : 2); ++x) {
    std::vector<int32_t>* list = ActorList(c, ends[x]);
    if (list == nullptr) continue;
    const double t = c.timepoints[e];
    const auto at = std::upper_bound(list->begin(), list->end(), t,
                                     [&c](double time, int32_t y) { return time < c.timepoints[y]; });
    const auto place = at - list->begin();
    list->insert(at, e);
    const auto a = static_cast<std::size_t>(ends[x]);
    c.ActorTimes[a].insert(c.ActorTimes[a].begin() + place, t);
    const int32_t tie = ends[0] == ends[1] ? 0 : (x == 0 ? ends[1] : -ends[0]);
    c.ActorTies[a].insert(c.ActorTies[a].begin() + place, tie);
  }
}

void RemoveFromActors(ChangeChain& c, int e) {
  const int ends[2] = {c.ih[e], c.jh[e]};
  for (int x = 0; x < (ends[0] == ends[1] ? 1 : 2); ++x) {
    std::vector<int32_t>* list = ActorList(c, ends[x]);
    if (list == nullptr) continue;
    const auto at = std::find(list->begin(), list->end(), e);
    if (at == list->end()) continue;
    const auto place = at - list->begin();
    list->erase(at);
    const auto a = static_cast<std::size_t>(ends[x]);
    c.ActorTimes[a].erase(c.ActorTimes[a].begin() + place);
    c.ActorTies[a].erase(c.ActorTies[a].begin() + place);
  }
}

// ----- The kept network state -----

// Toggles tie (i, j) on top of a state's position: a second toggle of the
// same tie takes it off again. Too many of them, and the state is given up.
void ToggleExtra(ChangeChain::StatePlace& place, int i, int j) {
  if (i == j || place.Position < 0) return;
  int& count = place.ExtraCount;
  for (int x = 0; x < count; ++x) {
    if (place.ExtraI[x] == i && place.ExtraJ[x] == j) {
      --count;
      place.ExtraI[x] = place.ExtraI[count];
      place.ExtraJ[x] = place.ExtraJ[count];
      return;
    }
  }
  if (count == ChangeChain::kMostStateExtras) {
    place.Position = -1;
    return;
  }
  place.ExtraI[count] = i;
  place.ExtraJ[count] = j;
  ++count;
}

// Whether element a comes before element b in time (false for a = b); -1
// when their equal time points cannot tell.
int Before(const ChangeChain& c, int a, int b) {
  if (a == b) return 0;
  if (a == 0) return 1;
  if (b == 0) return 0;
  if (c.timepoints[a] < c.timepoints[b]) return 1;
  if (c.timepoints[a] > c.timepoints[b]) return 0;
  return -1;
}

// The chain gained or lost a change of tie (i, j) at element e: when the
// kept state lies at or after it, the state of the chain there differs from
// the network by that tie.
void ChangedAt(const ChangeChain& c, ChangeChain::StatePlace& place, int e, int i, int j) {
  if (place.Position < 0 || i == j) return;
  const int before = e == place.Position ? 1 : Before(c, e, place.Position);
  if (before < 0) {
    place.Position = -1;
  } else if (before == 1) {
    ToggleExtra(place, i, j);
  }
}

void ChainChangedAt(ChangeChain& c, int e, int i, int j) {
  ChangedAt(c, c.State, e, i, j);
  for (ChangeChain::SavedState& s : c.Saved) ChangedAt(c, s.Place, e, i, j);
}

}  // namespace

void InitialisePeriod(ModelSpecification& spec, int av, TextFile& OutFile, TextFile& LogFile) {
  if (av <= 0) {
    spec.ChainErrorText = "InitialisePeriod called with nonpositive av.";
    return;
  }
  spec.ChainErrorText.clear();
  ChangeChain& c = Chain;
  const int n = spec.NumberOfActors;
  c.reset();
  SizeElements(c, av);
  c.ActorChoiceSums.assign(static_cast<std::size_t>(n) + 1, 0.0);
  c.ProposedActorChoiceSums.assign(static_cast<std::size_t>(n) + 1, 0.0);
  c.Actors = n;
  c.FirstChanges.assign(static_cast<std::size_t>(n + 1) * (n + 1), 0);
  c.ActorElements.assign(static_cast<std::size_t>(n) + 1, {});
  c.ActorTimes.assign(static_cast<std::size_t>(n) + 1, {});
  c.ActorTies.assign(static_cast<std::size_t>(n) + 1, {});
  // The ties missing at the period's end (a tie fixed at its start cannot
  // change at all).
  c.EndFreeFlags.assign(static_cast<std::size_t>(n + 1) * (n + 1), 0);
  const int m = spec.CurrentPeriod;
  if (m >= 1 && m < spec.NumberOfWaves) {
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) {
        if (i == j || !TieMissing(i, j, m + 1) || TieStructural(i, j, m)) continue;
        c.EndFreeFlags[static_cast<std::size_t>(i) * (n + 1) + j] = 1;
        c.EndFreeI.push_back(i);
        c.EndFreeJ.push_back(j);
      }
    }
  }
  if (!c.EndFreeI.empty()) {
    c.EndFreeInsertProbability = kEndFreeStepProbability;
    c.EndFreeCancelProbability = kEndFreeStepProbability;
  }

  const auto coefficients = static_cast<std::size_t>(RandomCoefficientCount(spec)) + 1;
  ModelCore.ActorRandomCoefficients.resize(static_cast<std::size_t>(n) + 1);
  for (R_Ar& row : ModelCore.ActorRandomCoefficients) row.resize(coefficients, 0.0);

  // The reset left the counts, the time span and the waiting-time sums of an
  // empty chain: the start leads straight to the end element.
  c.Available = av;
  c.such[0] = 1;
  c.predh[1] = 0;
  c.timepoints[1] = c.TimeSpan;
  c.Order.assign({0, 1});

  SetData(spec, 0);
  double lprob = 0;
  ChangeProbability(spec, 1, 2, c.rates[1], lprob, OutFile, LogFile);
}

void GrowChain(ModelSpecification&, int new_capacity) {
  ChangeChain& c = Chain;
  if (c.Available >= new_capacity) return;
  SizeElements(c, new_capacity);
  c.Available = new_capacity;
}

bool Insert(ModelSpecification& spec, int k, int i, int j, TextFile&, TextFile&) {
  ChangeChain& c = Chain;
  std::string& errortext = spec.ChainErrorText;
  if (k <= 0) {
    errortext = "Insert called for initial index k <= 0.";
    return false;
  }
  if (k > c.Available) {
    errortext = "Insert called for non-available index.";
    return false;
  }
  if (!ValidElement(spec, i, j)) {
    errortext = "Insert called for non-existing element.";
    return false;
  }
  if (!c.Active(k)) {
    errortext = "Insert called for non-active index.";
    return false;
  }
  // The limit is tested before anything moves, so a refused insertion
  // leaves the chain as it was. The new change would lie between predh[k]
  // and k; it is later than all the tie's changes when the last of them
  // comes before k.
  const int d0 = c.First(i, j);
  if (d0 > 0 && c.indexh[d0] >= kMaxChangesPerTie) {
    const int last = LastOfTie(c, d0);
    const bool after_all = last != k && c.timepoints[last] <= c.timepoints[c.predh[k]];
    errortext = after_all ? "too many repeats, 1" : "too many repeats, 2";
    return false;
  }

  if (c.TotNumber >= c.Available) GrowChain(spec, c.Available + kChainGrowth);
  ++c.TotNumber;
  const int p = c.used[c.TotNumber];
  c.ih[p] = i;
  c.jh[p] = j;

  const int q = c.predh[k];
  c.such[q] = p;
  c.predh[p] = q;
  c.such[p] = k;
  c.predh[k] = p;
  OrderInsert(c, p, k);
  if (std::fabs(c.timepoints[k] - c.timepoints[q]) < kInsertSpacing) ReTime(spec);
  c.timepoints[p] = (c.timepoints[k] + c.timepoints[q]) / 2;
  ChainChangedAt(c, p, i, j);
  AddToActors(c, p);
  if (c.KeptStatisticsBlock > 0) c.KeptStatisticsValid[p] = 0;

  if (i == j) {
    // No tie list and no multiplicity for an opportunity without change.
    c.predhij[p] = 0;
    c.suchij[p] = 0;
    c.indexh[p] = 1;
    return true;
  }
  int d = d0;
  if (d == 0) {
    c.First(i, j) = p;
    c.predhij[p] = 0;
    c.suchij[p] = 0;
    c.indexh[p] = 1;
  } else if (Earlier(c, p, d)) {
    c.indexh[p] = static_cast<uint8_t>(c.indexh[d] + 1);
    c.First(i, j) = p;
    c.suchij[p] = d;
    c.predhij[d] = p;
    c.predhij[p] = 0;
  } else {
    c.indexh[p] = static_cast<uint8_t>(c.indexh[d] + 1);
    int e = 0;
    int count = 1;
    do {
      e = c.suchij[d];
      if (e > 1 && std::fabs(c.timepoints[p] - c.timepoints[e]) < kTieSpacing) ReTime(spec);
      if (e == 1) {
        errortext = "suchij[k2] = 1";
        return false;
      }
      if (e > 1 && Earlier(c, e, p)) d = e;
      ++count;
    } while (e != 0 && !Earlier(c, p, e) && count < 100);
    if (count >= 100) {
      errortext = "too many repeats, 1";
      return false;
    }
    c.suchij[d] = p;
    c.predhij[p] = d;
    c.suchij[p] = e;
    if (e > 1) c.predhij[e] = p;
  }

  const uint8_t h = c.indexh[p];
  int count = 0;
  for (int e = c.First(i, j); e != 0; e = c.suchij[e]) {
    if (e == 1) {
      errortext = "suchij[k2] = 1";
      return false;
    }
    if (++count >= 100) {
      errortext = "too many repeats, 2";
      return false;
    }
    c.indexh[e] = h;
  }

  const int M = c.MultipleNumber;
  const int T = c.TotNumber;
  if (h == 2) {
    // The tie had one change, d0: both move to the front of the single range,
    // which then belongs to the multiple range.
    if (c.invused[d0] == M + 1) {
      SwapPositions(c, T, M + 2);
    } else if (c.invused[d0] == M + 2) {
      SwapPositions(c, T, M + 1);
    } else {
      SwapPositions(c, T, M + 1);
      SwapPositions(c, c.invused[d0], M + 2);
    }
    c.MultipleNumber = M + 2;
  } else if (h >= 3) {
    c.MultipleNumber = M + 1;
    SwapPositions(c, T, M + 1);
  }
  return true;
}

bool Cancel(ModelSpecification& spec, int k, TextFile&, TextFile&) {
  ChangeChain& c = Chain;
  std::string& errortext = spec.ChainErrorText;
  if (k <= 1) {
    errortext = "Cancel called for unchangeable index.";
    return false;
  }
  if (k > c.Available) {
    errortext = "Cancel called for non-available index.";
    return false;
  }
  if (c.ih[k] < 1 || c.jh[k] < 1) {
    errortext = "Cancel called for non-active (i,j) index.";
    return false;
  }
  if (!c.Active(k)) {
    errortext = "Cancel called for non-active (used) index.";
    return false;
  }

  const int i = c.ih[k];
  const int j = c.jh[k];
  // A state just after k is the one before it with k's change on top.
  const auto cancelled = [&](ChangeChain::StatePlace& place) {
    if (place.Position == k) {
      place.Position = c.predh[k];
      ToggleExtra(place, i, j);
    } else {
      ChangedAt(c, place, k, i, j);
    }
  };
  cancelled(c.State);
  for (ChangeChain::SavedState& s : c.Saved) cancelled(s.Place);
  if (i != j) UnlinkFromTie(c, k);
  RemoveFromActors(c, k);
  c.ih[k] = 0;
  c.jh[k] = 0;
  c.such[c.predh[k]] = c.such[k];
  c.predh[c.such[k]] = c.predh[k];
  OrderRemove(c, k);

  const int f = i != j ? c.First(i, j) : 0;
  if (f > 1) {
    if (c.indexh[f] == 2) {
      // One change of the tie remains: it goes back to the single range.
      --c.MultipleNumber;
      if (c.invused[f] < c.MultipleNumber + 1) SwapPositions(c, c.invused[f], c.MultipleNumber + 1);
      c.indexh[f] = 1;
    } else {
      for (int e = f, steps = 0; e > 1 && steps < c.TotNumber; e = c.suchij[e], ++steps) --c.indexh[e];
    }
  }

  const int position = c.invused[k];
  if (position <= c.MultipleNumber) {
    SwapPositions(c, position, c.MultipleNumber);
    SwapPositions(c, c.MultipleNumber, c.TotNumber);
    --c.MultipleNumber;
  } else {
    SwapPositions(c, position, c.TotNumber);
  }

  if (c.KeptStatisticsBlock > 0) c.KeptStatisticsValid[k] = 0;
  c.timepoints[k] = 0;
  c.rates[k] = 1.0;
  c.lprobs[k] = 0;
  c.CurrentChoiceParts[k] = 0;
  c.ProposedChoiceParts[k] = 0;
  c.SamplingWork[k] = 0;
  c.predh[k] = 0;
  c.such[k] = 0;
  c.predhij[k] = 0;
  c.suchij[k] = 0;
  c.indexh[k] = 0;
  --c.TotNumber;
  return true;
}

bool Swap(ModelSpecification& spec, int k1, int k2, TextFile&, TextFile&) {
  ChangeChain& c = Chain;
  std::string& errortext = spec.ChainErrorText;
  if (k1 >= 0 && k2 >= 0 && k1 <= c.Available && k2 <= c.Available && c.ih[k1] == c.ih[k2] &&
      c.jh[k1] == c.jh[k2]) {
    return true;
  }
  if (k1 <= 1 || k2 <= 1) {
    errortext = "Swap called for initial index k <= 1.";
    return false;
  }
  if (k1 > c.Available || k2 > c.Available) {
    errortext = "Swap called for non-available index.";
    return false;
  }
  if (!c.Active(k1) || !c.Active(k2)) {
    errortext = "Swap called for non-active index.";
    return false;
  }
  if (!ValidElement(spec, c.ih[k1], c.jh[k1]) || !ValidElement(spec, c.ih[k2], c.jh[k2])) {
    errortext = "Swap called for non-valid index.";
    return false;
  }

  // From the earlier of the two on, and before the later one, the states of
  // the chain now hold the other tie.
  ChainChangedAt(c, k1, c.ih[k1], c.jh[k1]);
  ChainChangedAt(c, k1, c.ih[k2], c.jh[k2]);
  ChainChangedAt(c, k2, c.ih[k2], c.jh[k2]);
  ChainChangedAt(c, k2, c.ih[k1], c.jh[k1]);
  for (const int k : {k1, k2}) {
    if (!c.NoChange(k)) UnlinkFromTie(c, k);
    RemoveFromActors(c, k);
    if (c.KeptStatisticsBlock > 0) c.KeptStatisticsValid[k] = 0;
  }
  std::swap(c.ih[k1], c.ih[k2]);
  std::swap(c.jh[k1], c.jh[k2]);
  std::swap(c.indexh[k1], c.indexh[k2]);
  for (const int k : {k1, k2}) {
    if (!c.NoChange(k)) LinkIntoTie(c, k);
    AddToActors(c, k);
  }

  const bool multiple1 = c.invused[k1] <= c.MultipleNumber;
  const bool multiple2 = c.invused[k2] <= c.MultipleNumber;
  if (multiple1 != multiple2) SwapPositions(c, c.invused[k1], c.invused[k2]);
  return true;
}

void ReTime(ModelSpecification& spec) {
  ChangeChain& c = Chain;
  std::string& errortext = spec.ChainErrorText;
  errortext.clear();
  if (!c.SetUp()) {
    errortext = kChainNotSetUp;
    return;
  }
  const int T = c.TotNumber;
  if ((T + 1) * 1e-15 > c.TimeSpan) c.TimeSpan = (T + 1) * 1e-14;
  const double step = c.TimeSpan / (T + 1);
  if (step < 1e-16) errortext = "Mismatch between step and TotNumber in ReTime.";
  // A walk that does not reach the end element within the chain's own
  // length goes round in a circle.
  const int bound = T;
  double time = 0;
  int met = 0;
  for (int e = c.such[0]; e != 1 && met < bound; e = c.such[e]) {
    ++met;
    time = met * step;
    c.timepoints[e] = time;
  }
  c.timepoints[1] = c.TimeSpan;
  for (std::size_t a = 0; a < c.ActorElements.size() && a < c.ActorTimes.size(); ++a) {
    const std::vector<int32_t>& list = c.ActorElements[a];
    for (std::size_t x = 0; x < list.size() && x < c.ActorTimes[a].size(); ++x) {
      c.ActorTimes[a][x] = c.timepoints[static_cast<std::size_t>(list[x])];
    }
  }
  if (time > c.TimeSpan) errortext = "Too many successions in ReTime.";
  if (met >= bound) errortext += "nn = " + std::to_string(bound) + " in ReTime";
}

namespace {

// A move of the kept state costs a toggle of the network per change passed,
// each with the running statistics (with the two-path tables, a step for
// every actor tied to or from the tie's two, found from the state's tie
// bits); a rebuild costs a copy and a recount of the whole network. Beyond
// this many toggles the rebuild is cheaper.
int MostMoveToggles(const ModelSpecification& spec) {
  const int n = spec.NumberOfActors;
  return std::max(16, spec.TwoPathTablesWanted ? n * n / 4 : n * n / 8);
}

// Whether the kept state reaches the state just after element k within
// MostMoveToggles toggles of valid ties; forward when k is later.
bool PlanMove(const ModelSpecification& spec, const ChangeChain& c, int k, bool& forward) {
  const int from = c.State.Position;
  const int most = MostMoveToggles(spec);
  int toggles = c.State.ExtraCount;
  forward = true;
  if (from == k) return toggles <= most;
  const int order = Before(c, from, k);
  if (order < 0) return false;
  forward = order == 1;
  const auto passes = [&](int e) {
    if (e < 2 || e > c.Available || !ValidElement(spec, c.ih[e], c.jh[e])) return false;
    return c.ih[e] == c.jh[e] || ++toggles <= most;
  };
  int steps = 0;
  int place = c.PlaceOf(from);
  if (forward) {
    for (int e = from; e != k;) {
      e = c.Next(e, place);
      if (++steps > c.TotNumber || !passes(e)) return false;
    }
  } else {
    for (int e = from; e != k; e = c.Previous(e, place)) {
      if (++steps > c.TotNumber || !passes(e)) return false;
    }
  }
  return true;
}

// Moves the kept state to just after element k along the plan; false when
// a toggle was refused (the state is then lost).
bool MoveState(ModelSpecification& spec, ChangeChain& c, int k, bool forward) {
  for (int x = 0; x < c.State.ExtraCount; ++x) ToggleChainTie(spec, c.State.ExtraI[x], c.State.ExtraJ[x]);
  int place = c.PlaceOf(c.State.Position);
  if (forward) {
    for (int e = c.State.Position; e != k;) {
      e = c.Next(e, place);
      ToggleChainTie(spec, c.ih[e], c.jh[e]);
    }
  } else {
    for (int e = c.State.Position; e != k; e = c.Previous(e, place)) ToggleChainTie(spec, c.ih[e], c.jh[e]);
  }
  return !c.StateLost;
}

// Whether the network is the kept state, as the walkers last said.
bool StateKnown(const ModelSpecification& spec, const ChangeChain& c) {
  return c.State.Position >= 0 && !c.StateLost && c.UnnotedToggles == 0 && spec.TieCount == c.NotedTieCount;
}

// Whether copies of the network's states are kept: the toggles leave the
// pair tables and the counts behind, so a copy needs only the ties and the
// degrees; the ties as out-bits alone when every tie value is 0 or 1.
bool CopiesKept(const ModelSpecification& spec, const ChangeChain& c) {
  return spec.TwoPathTablesWanted && c.StateBits.counts_on_demand && TieBitsCurrent(spec, c.StateBits) &&
         ObservedBitsHeld(spec, c.StateBits) && c.StateBits.plain_values;
}

// What a copy back costs, in toggles: comparing the out-bits (n words of
// n / 64 bits), writing the ties that differ and the degrees back, and
// counting rows afresh that a move would have kept.
double CopyToggles(int n) { return 16 + n * (n / 64.0 + 1) / 16; }

// Whether copies pay: a move passes about a quarter of the chain, a copy
// costs CopyToggles every time SetData keeps one.
bool CopiesPay(const ModelSpecification& spec, const ChangeChain& c) {
  return c.TotNumber > 8 * CopyToggles(spec.NumberOfActors);
}

// Keeps a copy of the kept state, now the network with nothing on top, in
// place of the oldest copy.
void SaveState(const ModelSpecification& spec, ChangeChain& c) {
  for (const ChangeChain::SavedState& s : c.Saved) {
    if (s.Place.Position == c.State.Position && s.Place.ExtraCount == 0) return;
  }
  ChangeChain::SavedState& s = c.Saved[static_cast<std::size_t>(c.NextSaved)];
  c.NextSaved = (c.NextSaved + 1) % ChangeChain::kSavedStates;
  const int n = spec.NumberOfActors;
  s.Out.assign(c.StateBits.out.begin(), c.StateBits.out.end());
  s.Degrees.resize(3 * static_cast<std::size_t>(n + 1));
  std::copy_n(spec.OutDegree.begin(), n + 1, s.Degrees.begin());
  std::copy_n(spec.InDegree.begin(), n + 1, s.Degrees.begin() + (n + 1));
  std::copy_n(spec.ReciprocatedDegree.begin(), n + 1, s.Degrees.begin() + 2 * (n + 1));
  s.Ties = spec.TieCount;
  s.Distance = c.StateDistance;
  s.Place.Position = c.State.Position;
  s.Place.ExtraCount = 0;
}

// The network and its bits as the copy's out-bits hold them: only the ties
// that differ are written (every value is 0 or 1, see CopiesKept).
void RestoreTies(ModelSpecification& spec, TieBits& bits, const std::vector<uint64_t>& out) {
  const int n = spec.NumberOfActors;
  const int W = bits.words;
  for (int a = 1; a <= n; ++a) {
    uint64_t* row = bits.out.data() + static_cast<std::size_t>(a) * W;
    const uint64_t* saved = out.data() + static_cast<std::size_t>(a) * W;
    for (int w = 0; w < W; ++w) {
      const uint64_t differ = row[w] ^ saved[w];
      if (differ == 0) continue;
      row[w] = saved[w];
      for (uint64_t word = differ; word != 0; word &= word - 1) {
        const int b = w * 64 + std::countr_zero(word);
        DataArrays.CurrentNet(a, b) = static_cast<int8_t>((saved[w] >> (b & 63)) & 1u);
        bits.in[static_cast<std::size_t>(b) * W + static_cast<std::size_t>(a >> 6)] ^= uint64_t{1} << (a & 63);
      }
    }
  }
}

// Starts from the copy nearest to element k instead of the network, when
// it is nearer by more than a copy costs (by time, which the elements fill
// about evenly); every pair row and count then lags behind the bits.
void StartFromNearestCopy(ModelSpecification& spec, ChangeChain& c, int k) {
  const double* times = c.timepoints.data();
  const double per_element = c.TimeSpan / (c.TotNumber + 1);
  const double copy_toggles = CopyToggles(spec.NumberOfActors);
  double best = std::fabs(times[c.State.Position] - times[k]) / per_element + c.State.ExtraCount;
  ChangeChain::SavedState* chosen = nullptr;
  for (ChangeChain::SavedState& s : c.Saved) {
    const int32_t at = s.Place.Position;
    if (at < 0 || at == 1 || at > c.Available || !c.Active(at)) continue;
    // Besides the walk from the copy, writing the ties in which the network
    // differs from it, about a quarter of a toggle each.
    const double toggles = std::fabs(times[at] - times[k]) / per_element + s.Place.ExtraCount + copy_toggles +
                           std::fabs(times[at] - times[c.State.Position]) / per_element / 4;
    if (toggles < best) {
      best = toggles;
      chosen = &s;
    }
  }
  const int n = spec.NumberOfActors;
  if (chosen == nullptr) return;
  if (chosen->Out.size() != c.StateBits.out.size() || chosen->Degrees.size() != 3 * static_cast<std::size_t>(n + 1)) {
    chosen->Place.Position = -1;
    return;
  }
  RestoreTies(spec, c.StateBits, chosen->Out);
  std::copy_n(chosen->Degrees.begin(), n + 1, spec.OutDegree.begin());
  std::copy_n(chosen->Degrees.begin() + (n + 1), n + 1, spec.InDegree.begin());
  std::copy_n(chosen->Degrees.begin() + 2 * (n + 1), n + 1, spec.ReciprocatedDegree.begin());
  spec.TieCount = chosen->Ties;
  LagBehindBits(c.StateBits);
  ++c.CopiesTaken;
  c.StateDistance = chosen->Distance;
  c.State = chosen->Place;
  c.UnnotedToggles = 0;
  c.NotedTieCount = spec.TieCount;
}

// The state just after element k from the start observation.
bool RebuildState(ModelSpecification& spec, ChangeChain& c, int k) {
  const int m = spec.CurrentPeriod;
  CopyObservedNetwork(spec, m);
  SetPeriodCovariates(spec, m);
  SetPeriodSimilarityMeans(spec, m);

  bool ok = true;
  int distance = 0;
  int place = c.PlaceOf(0);
  for (int e = 0, steps = 0; e != k; ++steps) {
    e = c.Next(e, place);
    if (e == 1 || steps >= c.TotNumber) {
      spec.ChainErrorText = "SetData did not meet index " + std::to_string(k) + " on the chain.";
      ok = false;
      break;
    }
    if (!ValidElement(spec, c.ih[e], c.jh[e])) {
      spec.ChainErrorText = "invalid (i,j) in SetData";
      ok = false;
      break;
    }
    const int i = c.ih[e];
    const int j = c.jh[e];
    if (i == j) continue;
    SetCurrentTie(i, j, !CurrentTie(i, j));
    // The network started as the observation, so the distance to it moves
    // by one with every toggle.
    distance += CurrentTie(i, j) != ObservedTie(i, j, m) ? 1 : -1;
  }

  InitialiseRunningStatistics(spec);
  if (spec.TwoPathTablesWanted) {
    BuildTieBits(spec, c.StateBits);
    BuildObservedBits(spec, c.StateBits);
  }
  c.StateDistance = distance;
  return ok;
}

}  // namespace

bool SetData(ModelSpecification& spec, int k) {
  ChangeChain& c = Chain;
  if (!c.SetUp()) {
    spec.ChainErrorText = kChainNotSetUp;
    return false;
  }
  if (k == 1 || k > c.Available || k < 0) {
    spec.ChainErrorText = "SetData called for unreachable index.";
    return false;
  }
  if (!c.Active(k)) {
    spec.ChainErrorText = "SetData called for inactive index " + std::to_string(k) + ".";
    return false;
  }
  // The covariates of the period stay as the last rebuild set them: nothing
  // on the chain changes them, and the callers after which other code may
  // have run forget the state.
  const bool known = StateKnown(spec, c);
  if (known && c.State.Position != k && CopiesKept(spec, c) && CopiesPay(spec, c)) StartFromNearestCopy(spec, c, k);
  bool forward = true;
  bool ok = true;
  if (!(known && PlanMove(spec, c, k, forward) && MoveState(spec, c, k, forward))) {
    ok = RebuildState(spec, c, k);
  }
  spec.SimulatedDistance = c.StateDistance;
  c.StateLost = !ok;
  c.State.Position = ok ? k : -1;
  c.State.ExtraCount = 0;
  c.UnnotedToggles = 0;
  c.NotedTieCount = spec.TieCount;
  if (ok && CopiesKept(spec, c) && CopiesPay(spec, c)) SaveState(spec, c);
  return ok;
}

void ToggleChainTie(ModelSpecification& spec, int i, int j) {
  if (i == j) return;
  ChangeChain& c = Chain;
  // Bits that hold the network and the observation are read instead of
  // the network's large tables, whose lines a walk meets at random.
  TieBits& bits = c.StateBits;
  if (spec.TwoPathTablesWanted && bits.counts_on_demand && TieBitsCurrent(spec, bits) &&
      ObservedBitsHeld(spec, bits)) {
    ++c.UnnotedToggles;
    int away = 0;
    if (ChainToggle(spec, i, j, bits, away)) {
      c.StateDistance += away;
    } else {
      c.StateLost = true;
    }
    return;
  }
  const bool by_bits =
      spec.TwoPathTablesWanted && TieBitsCurrent(spec, bits) && ObservedBitsHeld(spec, bits);
  const bool before = by_bits ? TieBit(bits, i, j) : CurrentTie(i, j);
  if (spec.TwoPathTablesWanted) {
    ChangeTie(spec, i, j, c.StateBits);
  } else {
    ChangeTie(spec, i, j);
  }
  ++c.UnnotedToggles;
  const bool after = by_bits ? TieBit(bits, i, j) : CurrentTie(i, j);
  // A refused toggle (a fixed pair) leaves the network off the chain.
  if (after == before) {
    c.StateLost = true;
    return;
  }
  const bool observed = by_bits ? ObservedBit(bits, i, j) : ObservedTie(i, j, spec.CurrentPeriod);
  c.StateDistance += after != observed ? 1 : -1;
}

void NoteChainState(const ModelSpecification& spec, int position, int i, int j) {
  ChangeChain& c = Chain;
  if (c.StateLost) return;
  c.State.Position = position;
  c.State.ExtraCount = 0;
  if (i != j && i >= 1) {
    c.State.ExtraI[0] = i;
    c.State.ExtraJ[0] = j;
    c.State.ExtraCount = 1;
  }
  c.UnnotedToggles = 0;
  c.NotedTieCount = spec.TieCount;
}

bool ChainStateKnown(const ModelSpecification& spec) { return StateKnown(spec, Chain); }

void ForgetChainState() {
  ChangeChain& c = Chain;
  for (ChangeChain::SavedState& s : c.Saved) s.Place.Position = -1;
  c.State.Position = -1;
  c.StateLost = true;
}

namespace {

// The open actor view: its actors, the kept state it started from, and the
// ties it toggled, in order.
struct ActorView {
  int anchor = -1;
  int count = 0;
  std::array<int32_t, 4> actors{};
  std::vector<int32_t> toggledI, toggledJ;
  std::size_t toggled = 0;
  bool Touches(int i, int j) const {
    for (int x = 0; x < count; ++x) {
      if (actors[x] == i || actors[x] == j) return true;
    }
    return false;
  }
};

ActorView& View() {
  static ActorView view;
  return view;
}

// A toggle of the view. Everything is toggled back before the maxima or
// the distance are read, so only the counts that the view's actors read
// are kept; a fixed pair is refused as always.
void ViewToggle(ModelSpecification& spec, int i, int j) {
  if (TieStructural(i, j, spec.CurrentPeriod)) {
    ToggleChainTie(spec, i, j);
  } else {
    ToggleTieCounts(spec, i, j);
  }
}

// Toggles back what the view toggled; the network is then the kept state at
// the anchor again.
void UndoView(ModelSpecification& spec, ActorView& v) {
  while (v.toggled > 0) {
    --v.toggled;
    ViewToggle(spec, v.toggledI[v.toggled], v.toggledJ[v.toggled]);
  }
  NoteChainState(spec, v.anchor);
}

// Whether a is among actors[0..x).
bool NamedBefore(const int32_t* actors, int x, int a) {
  for (int y = 0; y < x; ++y) {
    if (actors[y] == a) return true;
  }
  return false;
}

// The list of actors[x] from the time of element `after` on (all of it
// from the start); empty for an actor named before or without a list.
std::span<const int32_t> ListFrom(const ChangeChain& c, const int32_t* actors, int x, int after) {
  const int a = actors[x];
  if (NamedBefore(actors, x, a) || a < 1 || static_cast<std::size_t>(a) >= c.ActorElements.size()) return {};
  const std::vector<int32_t>& list = c.ActorElements[static_cast<std::size_t>(a)];
  const int32_t* first = list.data();
  const int32_t* last = first + list.size();
  if (after != 0) {
    const double* times = c.timepoints.data();
    first = std::lower_bound(first, last, times[after], [times](int32_t y, double time) { return times[y] < time; });
  }
  return {first, static_cast<std::size_t>(last - first)};
}

// Moves the view's actors from the anchor to just after element k: the
// changes between the two that touch them, from their lists. The view's
// toggles keep counts alone, so their order does not matter; false when
// time points cannot tell which changes lie between.
bool MoveView(ModelSpecification& spec, const ChangeChain& c, int k) {
  ActorView& v = View();
  const int from = v.anchor;
  if (from == k) return true;
  const int order = Before(c, from, k);
  if (order < 0) return false;
  const int early = order == 1 ? from : k;
  const int late = order == 1 ? k : from;
  const double* times = c.timepoints.data();
  const double early_time = times[early];
  const double late_time = times[late];
  for (int x = 0; x < v.count; ++x) {
    const int a = v.actors[x];
    for (const int32_t e : ListFrom(c, v.actors.data(), x, early)) {
      const double t = times[e];
      if (t > late_time) break;
      if (e == early) continue;
      if ((early != 0 && t == early_time) || (t == late_time && e != late)) return false;
      // A tie between two of the actors is in both their lists.
      if (!NamedBefore(v.actors.data(), x, c.ih[e] == a ? c.jh[e] : c.ih[e])) {
        ToggleInActorView(spec, c.ih[e], c.jh[e]);
      }
    }
  }
  return !c.StateLost;
}

}  // namespace

bool OpenActorView(ModelSpecification& spec, int k, const int* actors, int count) {
  ChangeChain& c = Chain;
  ActorView& v = View();
  v.count = std::clamp(count, 0, static_cast<int>(v.actors.size()));
  std::copy(actors, actors + v.count, v.actors.begin());
  v.toggled = 0;
  // A walk toggles each change at most once on the way to k and once along
  // the stretch, and two new changes on top.
  const auto most = 2 * static_cast<std::size_t>(c.Available) + 4;
  if (v.toggledI.size() < most) {
    v.toggledI.resize(most);
    v.toggledJ.resize(most);
  }
  if (c.SetUp() && StateKnown(spec, c) && c.State.Position != k && c.Active(k) && k != 1) {
    // Taking in the changes noted on top of the kept state costs a toggle
    // each.
    v.anchor = c.State.Position;
    if (!SetData(spec, v.anchor)) return false;
    if (MoveView(spec, c, k)) return true;
    UndoView(spec, v);
  }
  if (!SetData(spec, k)) return false;
  v.anchor = k;
  return true;
}

void ToggleInActorView(ModelSpecification& spec, int i, int j) {
  ActorView& v = View();
  if (i == j || !v.Touches(i, j)) return;
  if (v.toggled == v.toggledI.size()) {
    v.toggledI.resize(2 * v.toggled + 4);
    v.toggledJ.resize(2 * v.toggled + 4);
  }
  v.toggledI[v.toggled] = i;
  v.toggledJ[v.toggled] = j;
  ++v.toggled;
  ViewToggle(spec, i, j);
}

void CloseActorView(ModelSpecification& spec) { UndoView(spec, View()); }

bool ActorElementsBetween(const ChangeChain& c, int after, int upto, const int* actors, int count,
                          std::vector<int32_t>& elements) {
  elements.clear();
  if (after == upto) return true;
  const double* times = c.timepoints.data();
  const double from = times[after];
  const double to = times[upto];
  // The part of each actor's list in the interval, each actor once.
  std::array<const int32_t*, 4> at{};
  std::array<const int32_t*, 4> end{};
  int lists = 0;
  for (int x = 0; x < std::min(count, 4); ++x) {
    const std::span<const int32_t> list = ListFrom(c, actors, x, after);
    if (list.empty()) continue;
    at[lists] = list.data();
    end[lists] = std::upper_bound(list.data(), list.data() + list.size(), to,
                                  [times](double time, int32_t y) { return time < times[y]; });
    ++lists;
  }
  // Merged in time order; an element in the lists of both ends of its tie
  // comes twice in a row and is taken once.
  int32_t previous = -1;
  while (true) {
    int best = -1;
    for (int l = 0; l < lists; ++l) {
      if (at[l] != end[l] && (best < 0 || times[*at[l]] < times[*at[best]])) best = l;
    }
    if (best < 0) break;
    const int32_t e = *at[best]++;
    if (e == after || e == previous) continue;
    const double t = times[e];
    if ((after != 0 && t == from) || (t == to && e != upto)) return false;
    if (previous >= 0 && t == times[previous]) return false;
    elements.push_back(e);
    previous = e;
  }
  return true;
}

}  // namespace malvexa
