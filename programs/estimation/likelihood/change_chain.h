// The change chain of maximum-likelihood and Bayesian estimation: the
// unobserved evolution of the network in the current period as a sequence of
// single tie changes, in time order, from the network observed at the start
// of the period to the one observed at its end.
//
// Elements are numbered 0..Available: 0 is the start of the period, 1 the end
// element (always last in time), 2 and up carry the actors' opportunities to
// change: a tie change (i, j), or (i, i), an opportunity of actor i that left
// the network as it was. The opportunities without change belong to the
// chain because their probability is part of the likelihood: a chain of the
// real changes alone would have to sum over them. They are never in a tie's
// list and never in the multiple range. The `used`
// permutation keeps the elements partitioned by position: 1..MultipleNumber
// the changes whose tie occurs at least twice, MultipleNumber+1..TotNumber
// the other active elements (the end element among them), the free indices
// after that; so a random active, multiple or free element is one random
// position away.
//
// One chain per program run, kept beside the project record; its error text
// and step counters are the record's ChainErrorText and ChainStepCounters.
// Every routine reports through ChainErrorText; those returning bool also
// return false when they refused or failed.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "lib/model/tie_changes.h"
#include "lib/project/model_specification.h"

namespace malvexa {

// A tie may change at most this often in one chain (indexh is a byte and the
// walks along one tie's changes stop there).
inline constexpr int kMaxChangesPerTie = 99;
// The capacity grows by this many elements at a time.
inline constexpr int kChainGrowth = 20;
// The share of Metropolis-Hastings steps that insert, and that cancel, one
// change of a tie missing at the end of the period, when there is one: most
// insertions of a change at a random place are refused, and the end values
// of many such ties have to move. The insertions and cancellations of two
// changes, and the swaps, give it up.
inline constexpr double kEndFreeStepProbability = 0.1;
inline constexpr double kPairStepProbabilityWithEndFree = 0.25;

struct ChangeChain {
  int32_t TotNumber = 1;
  int32_t Available = 0;
  int32_t MultipleNumber = 0;
  double TimeSpan = 1.0;
  // Sums over the change elements of 1 / rate and its square.
  double WaitSum = 0;
  double WaitSquareSum = 0;
  // Log-probability of the chain's number of opportunities in the period:
  // the Poisson law when the total rate does not depend on the network,
  // else the normal approximation to the period length.
  double TimeTerm = -999;
  bool ConstantRate = false;
  // The total rate of the last renewed state (every state's, when constant).
  double TotalRate = 1.0;
  double InsertProbability = 0.3;
  double DeleteProbability = 0.3;
  // Insertion and cancellation of one opportunity without change; a swap
  // has the rest.
  double NoChangeInsertProbability = 0.1;
  double NoChangeDeleteProbability = 0.1;
  // Insertion and cancellation of one change of a tie that is missing at
  // the end of the period: the end value of such a tie is not observed, so
  // the chain may end with it either way. Both are 0 when no tie is.
  double EndFreeInsertProbability = 0;
  double EndFreeCancelProbability = 0;
  // The ties missing at the end of the period, as (i, j) pairs; and per
  // tie, (n+1)^2 entries as FirstChanges, whether it is one of them.
  std::vector<int32_t> EndFreeI, EndFreeJ;
  std::vector<uint8_t> EndFreeFlags;
  // Accepted and refused insertions and cancellations of such changes.
  int64_t EndFreeInserts = 0;
  int64_t RefusedEndFreeInserts = 0;
  int64_t EndFreeCancels = 0;
  int64_t RefusedEndFreeCancels = 0;
  // The decision of the last Metropolis-Hastings trial; a step without a
  // trial leaves it alone.
  bool LastStepAccepted = false;

  // Element arrays, 0..Available.
  std::vector<int32_t> ih, jh;
  std::vector<int32_t> predh, such;      // time order
  std::vector<int32_t> predhij, suchij;  // time order among one tie's changes
  std::vector<uint8_t> indexh;           // number of changes of the element's tie
  std::vector<double> timepoints;
  std::vector<double> rates;   // total rate of the state just before the element
  std::vector<double> lprobs;  // log-probability of the element's change in that state
  // The element's log choice probability under the current and the proposed
  // random coefficients.
  std::vector<double> CurrentChoiceParts, ProposedChoiceParts;
  // The element's choice as its last renewal computed it: the summed
  // weights of the actor's options and the gain of the option taken; and
  // the same under proposed parameters, from the pass that evaluated them.
  // They hold for the objective-function values of StoredChoiceValues
  // while StoredChoicesValid is set.
  std::vector<double> ChoiceSums, ChosenGains;
  std::vector<double> ProposedChoiceSums, ProposedChosenGains;
  bool StoredChoicesValid = false;
  std::vector<double> StoredChoiceValues;
  std::vector<int32_t> used, invused;
  // The active elements in time order, 0 first and the end element last,
  // kept by Insert and Cancel: a walk knows its next elements ahead of the
  // links, so it fetches them before it needs them. Each step is checked
  // against the links, which a walk follows wherever the two differ. An
  // element's place is found by its time, so that a change of the chain
  // moves the array and nothing else.
  std::vector<int32_t> Order;
  // Bayesian estimation: per element, the change statistics of its actor's
  // options (KeptStatisticsBlock entries: KeptStatisticsStride per alter,
  // the alters from n down to 1 without the actor) as the element's last
  // computation found them, so that the choice under other parameter values
  // costs products and exponentials only; KeptStatisticsValid per element
  // (2: valid, and the Bayesian sampler's classes of them too; whoever
  // writes the statistics sets 1). A block of 0: not kept.
  // A chain too long for them as doubles keeps them as 16-bit integers (the
  // statistics are mostly counts): an element with a value that is not one,
  // bit for bit, is not kept.
  struct KeptStatisticsStore {
    bool narrow = false;
    std::vector<double> wide;
    std::vector<int16_t> small;
    void resize(std::size_t entries, double) {
      if (narrow) {
        small.resize(entries, 0);
      } else {
        wide.resize(entries, 0.0);
      }
    }
    void assign(std::size_t entries, bool narrowed) {
      narrow = narrowed;
      wide.clear();
      wide.shrink_to_fit();
      small.clear();
      small.shrink_to_fit();
      resize(entries, 0.0);
    }
  };
  KeptStatisticsStore KeptStatistics;
  // Tests set it to reach the narrow store with a short chain.
  bool AlwaysNarrowKeptStatistics = false;
  std::vector<uint8_t> KeptStatisticsValid;
  std::size_t KeptStatisticsBlock = 0;
  // One element's statistics as doubles, for the narrow store.
  std::vector<double> KeptStatisticsScratch;
  // Element e's statistics, to read until the next call.
  const double* KeptStatisticsOf(int e) {
    const std::size_t from = static_cast<std::size_t>(e) * KeptStatisticsBlock;
    if (!KeptStatistics.narrow) return KeptStatistics.wide.data() + from;
    KeptStatisticsScratch.resize(KeptStatisticsBlock);
    const int16_t* held = KeptStatistics.small.data() + from;
    for (std::size_t x = 0; x < KeptStatisticsBlock; ++x) KeptStatisticsScratch[x] = held[x];
    return KeptStatisticsScratch.data();
  }
  // Where element e's statistics are written; StoreWrittenStatistics then
  // keeps them.
  double* KeptStatisticsTarget(int e) {
    if (!KeptStatistics.narrow) return KeptStatistics.wide.data() + static_cast<std::size_t>(e) * KeptStatisticsBlock;
    KeptStatisticsScratch.resize(KeptStatisticsBlock);
    return KeptStatisticsScratch.data();
  }
  // Keeps what was written at KeptStatisticsTarget(e); false when the
  // narrow store cannot hold it.
  bool StoreWrittenStatistics(int e) {
    return !KeptStatistics.narrow || StoreKeptStatistics(e, KeptStatisticsScratch.data());
  }
  // Keeps `statistics` as element e's; false when the narrow store cannot
  // hold them (every value must come back to the same bits: an integer in
  // range, and not -0).
  bool StoreKeptStatistics(int e, const double* statistics) {
    const std::size_t from = static_cast<std::size_t>(e) * KeptStatisticsBlock;
    if (!KeptStatistics.narrow) {
      std::copy(statistics, statistics + KeptStatisticsBlock, KeptStatistics.wide.data() + from);
      return true;
    }
    int16_t* held = KeptStatistics.small.data() + from;
    // Without a branch per value, so that the loop runs several at a time:
    // a value out of range (or not a number) is narrowed as 0 and does not
    // read back the same.
    uint64_t differ = 0;
    for (std::size_t x = 0; x < KeptStatisticsBlock; ++x) {
      const double value = statistics[x];
      const double bounded = value >= -32768.0 && value <= 32767.0 ? value : 0.0;
      const auto narrowed = static_cast<int32_t>(bounded);
      differ |= std::bit_cast<uint64_t>(static_cast<double>(narrowed)) ^ std::bit_cast<uint64_t>(value);
      held[x] = static_cast<int16_t>(narrowed);
    }
    return differ == 0;
  }
  // Capacity-length work array of the random-coefficient sampling.
  std::vector<double> SamplingWork;

  // Per actor, 0..n: summed log choice probabilities under the current and
  // the proposed random coefficients.
  std::vector<double> ActorChoiceSums, ProposedActorChoiceSums;
  // First change of tie (i, j) in time order, 0 when there is none; (n+1)^2
  // entries, row i at i * (n + 1).
  std::vector<int32_t> FirstChanges;
  int32_t Actors = 0;

  // A state of the chain: the one just after element Position (-1: none),
  // with the ExtraCount ties ExtraI/J toggled on top of it.
  static constexpr int kMostStateExtras = 4;
  struct StatePlace {
    int32_t Position = -1;
    int ExtraCount = 0;
    std::array<int32_t, kMostStateExtras> ExtraI{};
    std::array<int32_t, kMostStateExtras> ExtraJ{};
  };
  // Where the current network stands, so that SetData can move it by the
  // toggles between instead of rebuilding it (State.Position -1: not known,
  // the next SetData rebuilds). StateDistance is the current network's
  // distance to the start observation. UnnotedToggles counts the toggles
  // since the walker last said where the state stands, and NotedTieCount is
  // the tie count it had then: a walk that did not say, or a change of the
  // network by other code, makes the next SetData rebuild.
  StatePlace State;
  int32_t StateDistance = 0;
  int64_t UnnotedToggles = 0;
  int32_t NotedTieCount = 0;
  // Set by a refused toggle and by ForgetChainState, cleared by SetData: the
  // network is not known to be any state of the chain.
  bool StateLost = true;
  // The ties of the current network, built by a rebuild with the two-path
  // tables and kept by the toggles of the chain's walks, so that a toggle
  // visits only the actors tied to its two.
  TieBits StateBits;
  // Copies of states the network held, when the toggles leave the pair
  // tables and the counts behind (StateBits.counts_on_demand) and every tie
  // value is 0 or 1: the network's out-bits and degrees at Place, kept
  // where the chain changes as the kept state is. SetData starts from the
  // nearest of them when that is nearer than the network: a copy costs less
  // than the toggles it saves.
  struct SavedState {
    StatePlace Place;
    int32_t Distance = 0;
    int32_t Ties = 0;
    std::vector<uint64_t> Out;
    std::vector<int32_t> Degrees;
  };
  static constexpr int kSavedStates = 8;
  std::array<SavedState, kSavedStates> Saved;
  int NextSaved = 0;
  // How often SetData started from a copy.
  int64_t CopiesTaken = 0;
  // Insertions whose log ratio was beyond reach: the first is written with
  // the chain listing, the others only counted (a run that diverged meets
  // them at every step, and the report would grow without bound).
  int64_t HugeRatioInsertions = 0;

  // Per actor, 0..n: the active elements whose tie has the actor at an
  // end, an opportunity without change under its actor, in time order; so
  // that a walk that reads only a few actors' ties visits only theirs.
  std::vector<std::vector<int32_t>> ActorElements;
  // Beside each actor's list, entry by entry: the element's time, and the
  // other actor of its tie, negative where the actor receives the tie (0
  // for an opportunity without change); rows of the chain's states are then
  // made from the lists alone.
  std::vector<std::vector<double>> ActorTimes;
  std::vector<std::vector<int32_t>> ActorTies;

  // The place of element k in Order, or -1 when Order does not hold it
  // there.
  int PlaceOf(int k) const {
    if (k < 0 || static_cast<std::size_t>(k) >= timepoints.size()) return -1;
    const double t = timepoints[static_cast<std::size_t>(k)];
    const double* times = timepoints.data();
    auto at = std::lower_bound(Order.begin(), Order.end(), t,
                               [times](int32_t e, double time) { return times[e] < time; });
    for (; at != Order.end() && times[*at] == t; ++at) {
      if (*at == k) return static_cast<int>(at - Order.begin());
    }
    return -1;
  }
  // The element after (before) element k, which stands at place p of Order
  // (-1: not known), and p moved with it. The links and the tie of the
  // element kPrefetchAhead places further are fetched meanwhile: a walk
  // meets the elements in an order unrelated to their indices.
  static constexpr int kPrefetchAhead = 12;
  void Prefetch(std::size_t place, const std::vector<int32_t>& links) const {
    if (place >= Order.size()) return;
    const auto e = static_cast<std::size_t>(Order[place]);
    __builtin_prefetch(links.data() + e);
    __builtin_prefetch(ih.data() + e);
    __builtin_prefetch(jh.data() + e);
  }
  int Next(int k, int& p) const {
    if (p >= 0 && static_cast<std::size_t>(p) + 1 < Order.size()) {
      const int32_t e = Order[static_cast<std::size_t>(p) + 1];
      if (such[static_cast<std::size_t>(k)] == e) {
        ++p;
        Prefetch(static_cast<std::size_t>(p) + kPrefetchAhead, such);
        return e;
      }
    }
    p = -1;
    return such[static_cast<std::size_t>(k)];
  }
  int Previous(int k, int& p) const {
    if (p > 0) {
      const int32_t e = Order[static_cast<std::size_t>(p) - 1];
      if (predh[static_cast<std::size_t>(k)] == e) {
        --p;
        if (p >= kPrefetchAhead) Prefetch(static_cast<std::size_t>(p) - kPrefetchAhead, predh);
        return e;
      }
    }
    p = -1;
    return predh[static_cast<std::size_t>(k)];
  }

  int32_t& First(int i, int j) { return FirstChanges[static_cast<std::size_t>(i) * (Actors + 1) + j]; }
  int32_t First(int i, int j) const { return FirstChanges[static_cast<std::size_t>(i) * (Actors + 1) + j]; }
  bool Active(int k) const { return invused[k] <= TotNumber; }
  // Whether the end value of tie (i, j) is free (missing at the end).
  bool EndFree(int i, int j) const {
    return !EndFreeFlags.empty() && EndFreeFlags[static_cast<std::size_t>(i) * (Actors + 1) + j] != 0;
  }
  // An active element that is an opportunity without change.
  bool NoChange(int k) const { return k >= 2 && ih[k] >= 1 && ih[k] == jh[k]; }
  // Whether InitialisePeriod sized the arrays: a start-up that stopped
  // early (changing composition) leaves them empty.
  bool SetUp() const {
    return Available >= 1 && used.size() == static_cast<std::size_t>(Available) + 1 && !FirstChanges.empty();
  }

  void reset() { *this = ChangeChain(); }
};

extern ChangeChain Chain;

// The error text of a chain routine called while the chain is not set up.
inline constexpr const char* kChainNotSetUp = "The change chain is not set up.";

// Sets the chain up empty with capacity av (at least 1) for the current
// period, sizes the random-coefficient table of the model core, and renews
// the start rate.
void InitialisePeriod(ModelSpecification& spec, int av, TextFile& OutFile, TextFile& LogFile);
// Enlarges every element array to capacity new_capacity when it is larger.
void GrowChain(ModelSpecification& spec, int new_capacity);
// A tie change, or an opportunity without change (i = j).
inline bool ValidElement(const ModelSpecification& spec, int i, int j) {
  const int n = spec.NumberOfActors;
  return i >= 1 && i <= n && j >= 1 && j <= n;
}
inline bool ValidChange(const ModelSpecification& spec, int i, int j) { return ValidElement(spec, i, j) && i != j; }

// The element operations take any index 0..Available: the last one, too, can
// be active (the chain grows only once every index is in use). Every walk
// along the chain stops after TotNumber elements: a longer one goes round in
// a circle. The routines that walk the chain refuse, with kChainNotSetUp,
// a chain that is not set up.
//
// Inserts a change of tie (i, j), or for i = j an opportunity without
// change, just before active element k. A tie that already changes
// kMaxChangesPerTie times is refused with the chain unchanged.
bool Insert(ModelSpecification& spec, int k, int i, int j, TextFile& OutFile, TextFile& LogFile);
// Removes active change element k.
bool Cancel(ModelSpecification& spec, int k, TextFile& OutFile, TextFile& LogFile);
// Exchanges the ties of change elements k1 and k2, which keep their times.
bool Swap(ModelSpecification& spec, int k1, int k2, TextFile& OutFile, TextFile& LogFile);
// Spaces all time points evenly over the time span.
void ReTime(ModelSpecification& spec);
// The current network, covariates and running statistics as they are just
// after element k (k = 0: the start of the period). From a known state not
// far off it moves the network there by toggles (the running statistics
// kept by each toggle, as a recount gives them); otherwise it rebuilds it
// from the start observation.
bool SetData(ModelSpecification& spec, int k);

// Toggles tie (i, j) of the current network (nothing for i = j), for the
// chain routines that walk the network along the chain; the walker then
// says where the state stands with NoteChainState, or the next SetData
// rebuilds.
void ToggleChainTie(ModelSpecification& spec, int i, int j);
// The current network is the state just after element `position`, with tie
// (i, j) toggled on top of it when i differs from j.
void NoteChainState(const ModelSpecification& spec, int position, int i = 0, int j = 0);
// Whether the network is the kept state (the one just after
// Chain.State.Position, with its extras on top), as the walkers last said.
bool ChainStateKnown(const ModelSpecification& spec);
// The next SetData rebuilds: for callers after which other code may have
// changed the network or the covariates.
void ForgetChainState();

// A view of the network for a trial whose choices read only the ties of a
// few actors (at most four), each at the actor as sender or receiver: only
// ties with one of them at an end are toggled along the chain, the rest of
// the network stays at the kept state. Walking a stretch then costs a toggle
// per change that touches those actors instead of one per change.
// OpenActorView makes the rows and columns of the actors those of the state
// just after element k (false, with ChainErrorText, when SetData would
// fail); ToggleInActorView toggles tie (i, j) when it touches them;
// CloseActorView toggles everything back in reverse order, so that the
// network, its running statistics and the kept state are as before the
// view. Running statistics of other actors are meanwhile those of no state
// of the chain: only the choices of the view's actors may be read.
bool OpenActorView(ModelSpecification& spec, int k, const int* actors, int count);
// The active elements whose tie has one of `actors` at an end (count at
// most four), later than element `after` and not later than element
// `upto`, into `elements` in time order. False when equal time points
// leave that order open.
bool ActorElementsBetween(const ChangeChain& c, int after, int upto, const int* actors, int count,
                          std::vector<int32_t>& elements);
void ToggleInActorView(ModelSpecification& spec, int i, int j);
void CloseActorView(ModelSpecification& spec);

// True when every invariant of the chain holds; each defect is a line in the
// log file, and the error text names the last one. With endcheck the chain
// must also lead to the network observed at the end of the period, in every
// tie not missing there.
bool CheckChain(ModelSpecification& spec, TextFile& OutFile, TextFile& LogFile, bool endcheck);
// The listing of the chain into file; other is not written to.
void WriteChain(const ModelSpecification& spec, TextFile& file, TextFile& other);

}  // namespace malvexa
