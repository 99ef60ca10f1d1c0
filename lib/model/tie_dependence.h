// Which actors' network decisions read a tie: when the tie i -> j is
// toggled, the gains of some actors' options (and, with rate effects that
// read degrees, some actors' network rates) change, and all the others stay
// the same to the last bit. Each effect's definition says whose statistics
// read the tie: the sender and the receiver always, and with effects that
// look further the actors tied to or from either of them, or every actor
// (effects that read an alter's degree or the ties among third parties).
//
// Use: collect the table whenever the included effects change (a parameter
// set-up), then ask per actor in the current state, before or after the
// toggle (the answer is the same):
//
//   TieDependence dependence;
//   CollectTieDependence(spec, dependence);
//   ChangeTie(spec, i, j);
//   for each actor a:
//     if (ChoicesReadTie(dependence, a, i, j)) renew a's option weights;
//     if (RateReadsTie(dependence, a, i, j)) renew a's rate;
//
// When two ties differ between two states, an actor whose decisions read
// either of them is one that either question names in either state.
//
// Behaviour decisions are not covered: they read the ties of the deciding
// actor and are left to their own bookkeeping.
#pragma once

#include <cstdint>

#include "lib/project/data_arrays.h"
#include "lib/project/model_specification.h"

namespace malvexa {

// The actors whose decisions read the tie i -> j, relative to its sender i
// and receiver j (these two are always among them).
enum TieReaders : uint8_t {
  kTieEnds = 0,
  kSenderInNeighbours = 1 << 0,    // a -> i
  kSenderOutNeighbours = 1 << 1,   // i -> a
  kReceiverInNeighbours = 1 << 2,  // a -> j
  kReceiverOutNeighbours = 1 << 3, // j -> a
  kEveryActor = 1 << 4,
};

// The readers of the tie through network objective effect h (evaluation
// function), network endowment effect h, and network rate effect position
// p. Effects of other networks (signed ones, a single observation) are read
// by every actor.
uint8_t ObjectiveEffectReaders(const ModelSpecification& spec, int h);
uint8_t EndowmentEffectReaders(const ModelSpecification& spec, int h);
uint8_t RateEffectReaders(const ModelSpecification& spec, int p);

struct TieDependence {
  // Readers through the objective function (every included evaluation and
  // endowment effect, and the actor homogeneity test term).
  uint8_t choices = kEveryActor;
  // Readers through the network rates.
  uint8_t rates = kEveryActor;
  // No network rate reads any tie: the rates are the same in every state of
  // a period.
  bool ConstantRates = false;
};

// The table of the model's included effects; in a symmetric network a tie
// and its mirror change together, so the readers of both are taken.
void CollectTieDependence(const ModelSpecification& spec, TieDependence& dependence);

// Whether actor a is among `readers` of the tie i -> j in the current state.
// The tie i -> j itself is never read, so the answer does not depend on it.
// With the ties told by tie(a, b), for a caller that holds the current
// network in a smaller form.
template <typename TieOf>
inline bool ReadsTie(uint8_t readers, int a, int i, int j, const TieOf& tie) {
  if (a == i || a == j || (readers & kEveryActor) != 0) return true;
  if (readers == kTieEnds) return false;
  return ((readers & kSenderInNeighbours) != 0 && tie(a, i)) ||
         ((readers & kSenderOutNeighbours) != 0 && tie(i, a)) ||
         ((readers & kReceiverInNeighbours) != 0 && tie(a, j)) ||
         ((readers & kReceiverOutNeighbours) != 0 && tie(j, a));
}
inline bool ReadsTie(uint8_t readers, int a, int i, int j) {
  return ReadsTie(readers, a, i, j, [](int x, int y) { return CurrentTie(x, y); });
}

inline bool ChoicesReadTie(const TieDependence& dependence, int a, int i, int j) {
  return ReadsTie(dependence.choices, a, i, j);
}
inline bool RateReadsTie(const TieDependence& dependence, int a, int i, int j) {
  return !dependence.ConstantRates && ReadsTie(dependence.rates, a, i, j);
}

}  // namespace malvexa
