// The change statistics that the chain keeps per element, in the compact
// form that the Bayesian sampler's passes under new parameter values read:
// the distinct statistics of one option (a class) are held once, in a table
// that every element shares, and an element is the class of each of its
// actor's options, the alters from n down to 1 with not changing (class 0,
// gain 0) in the actor's place. A choice under new parameter values then
// costs a gain and an exponential per class and an addition per option,
// summed in the order of the options: the same value to the last bit as
// the gains from the kept statistics themselves.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "lib/model/gains.h"

namespace malvexa {

// The most classes of one table; a chain that needs more is read from its
// kept statistics.
inline constexpr int kMostChoiceClasses = 4096;

struct ChoiceClasses {
  // Statistics per class and options per element that the table is for.
  std::size_t stride = 0;
  int options = 0;
  // Tests lower it to reach a full table.
  int capacity = kMostChoiceClasses;
  // Class c's statistics at c * stride (class 0 has none of its own).
  std::vector<double> statistics;
  int count = 1;
  // Open addressing on the statistics' bits: class + 1, 0 for an empty slot.
  std::vector<uint32_t> slots;
  // Element e's options' classes at e * options; encoded[e] tells whether
  // they are those of the element's kept statistics now.
  std::vector<uint16_t> elements;
  std::vector<uint8_t> encoded;
  // The same as bytes (narrow[e] set) where every class of the table was
  // below 256 when the element was encoded: a pass then reads half the
  // memory.
  std::vector<uint8_t> narrowElements, narrow;
  // Classes met lately, tried before the hash: a chain's elements mostly
  // share a few.
  static constexpr int kRecent = 8;
  std::array<uint16_t, kRecent> recent{};
  int recentCount = 0;
  // The table filled up twice in one pass: the chain's elements hold too
  // many distinct options to be worth it.
  bool givenUp = false;
  // Gains and weights (exponentials of the gains) of classes 0..computed - 1
  // under the parameter values of the pass.
  std::vector<double> gains, weights;
  int computed = 0;
  // Per element, its summed weights and the gain of its chosen option, which
  // hold for the pass numbered summedIn[e].
  std::vector<double> sums, chosen;
  std::vector<uint64_t> summedIn;
  uint64_t pass = 0;
  // The elements queued for this pass's sums (QueueChoiceSum): per actor,
  // the one queued last (-1: none) and how many were; per queued element,
  // its actor, chosen option, place among its actor's (its round), and the
  // part of its options that it shares with its actor's element before,
  // in whole steps of kPrefixStep options (0 for the actor's first; all of
  // them is the options' count over the step plus one: the element takes
  // that element's sum).
  std::vector<int32_t> lastQueued, queuedOf;
  std::vector<int32_t> queued, queuedActor, queuedOption, queuedSource, queuedRound, queuedShared;
  int queuedCount = 0;
  // The queued elements by round and shared part, and the counts of each.
  std::vector<int32_t> order, keyCounts;
  // Each encoding's number (encodedAt per element, from `encodings`), and
  // per element the element it was last compared with, both encodings'
  // numbers then and the part found shared: the same two encodings share
  // the same part, found without comparing them again.
  uint64_t encodings = 0;
  std::vector<uint64_t> encodedAt, comparedAt, comparedWithAt;
  std::vector<int32_t> comparedWith, comparedShared;
  // Per actor, the partial sums of its element summed last, after every
  // kPrefixStep options: an element that shares them starts from there.
  std::vector<double> prefixSums;

  void reset() { *this = ChoiceClasses(); }
};

// Makes the table one for `stride` statistics and `options` options per
// element, emptied when it was for others, and sizes the elements to
// `elements`. A new pass: the gains are to be computed anew.
void PrepareChoiceClasses(ChoiceClasses& classes, std::size_t stride, int options, int elements);
// Clears every class and every element's encoding.
void ClearChoiceClasses(ChoiceClasses& classes);
// Encodes element e of actor `actor` from its kept statistics (stride
// entries per alter, the alters from `options` down to 1 without the
// actor). False, with the element not encoded, when the table is full.
bool EncodeChoiceElement(ChoiceClasses& classes, int e, int actor, const double* kept);
// The gains and weights of the classes that have none yet, under the
// weights of the pass.
void ComputeClassGains(ChoiceClasses& classes, const KeptGainWeights& weights, GainExponentials& exponentials);
// How many elements' options are summed side by side, each in the order of
// its options.
inline constexpr int kElementsSummedTogether = 8;
// An actor's elements in one pass mostly differ only in the options whose
// ties changed in between: the sum of an element's options up to its first
// difference from the actor's element before is that element's partial sum
// (the same terms in the same order) and is not summed again.
inline constexpr int kPrefixStep = 16;
// Queues encoded element e of `actor`, with chosen option chosenOption
// (1..options), for the sums of this pass: the elements of one actor in
// the order in which they are queued.
void QueueChoiceSum(ChoiceClasses& classes, int e, int actor, int chosenOption);
// The sums and chosen gains of the queued elements for this pass: each sum
// the weights of the element's options added in their order; the gains of
// the classes computed where they are not.
void SumQueuedChoices(ChoiceClasses& classes, const KeptGainWeights& weights, GainExponentials& exponentials);
// Whether element e's sum and chosen gain are those of this pass.
inline bool SummedInPass(const ChoiceClasses& classes, int e) {
  return static_cast<std::size_t>(e) < classes.summedIn.size() &&
         classes.summedIn[static_cast<std::size_t>(e)] == classes.pass;
}

// The logarithms of choice sums by element, each kept with the bits of the
// sum it is of: a sum met again gives its logarithm again, the same to the
// last bit, without computing it.
struct ChoiceSumLogs {
  std::vector<uint64_t> keys;
  std::vector<double> logs;

  // Room for elements 0..elements - 1.
  void Size(std::size_t elements) {
    if (keys.size() < elements) {
      keys.resize(elements, 0);
      logs.resize(elements, 0.0);
    }
  }
  // ln sum for element e (sum positive), kept for the next call.
  double Log(std::size_t e, double sum) {
    const uint64_t key = std::bit_cast<uint64_t>(sum);
    if (keys[e] != key) {
      keys[e] = key;
      logs[e] = std::log(sum);
    }
    return logs[e];
  }
};

}  // namespace malvexa
