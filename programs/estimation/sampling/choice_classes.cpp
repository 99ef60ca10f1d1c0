#include "programs/estimation/sampling/choice_classes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace malvexa {

namespace {

uint64_t StatisticsHash(const double* statistics, std::size_t stride) {
  uint64_t hash = 0x9E3779B97F4A7C15ull;
  for (std::size_t x = 0; x < stride; ++x) {
    hash ^= std::bit_cast<uint64_t>(statistics[x]);
    hash *= 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 29;
  }
  return hash;
}

// Compared by their bits: statistics that differ only as 0 and -0 stay
// apart, so that every option's gain is its own to the last bit. Without a
// branch per entry: the strides are short, and where options differ is
// hard to foresee.
bool SameBits(const double* a, const double* b, std::size_t stride) {
  uint64_t differ = 0;
  for (std::size_t x = 0; x < stride; ++x) differ |= std::bit_cast<uint64_t>(a[x]) ^ std::bit_cast<uint64_t>(b[x]);
  return differ == 0;
}

// A power of two at least twice the capacity, so that a probe ends soon.
std::size_t SlotCount(int capacity) { return std::bit_ceil(static_cast<std::size_t>(capacity) * 2 + 2); }

// The class of these statistics, added when new; -1 when the table is full.
// Stride as in EncodeWithStride.
template <std::size_t Stride = 0>
int ClassOf(ChoiceClasses& classes, const double* statistics) {
  const std::size_t stride = Stride > 0 ? Stride : classes.stride;
  const std::size_t mask = classes.slots.size() - 1;
  for (std::size_t slot = StatisticsHash(statistics, stride) & mask;; slot = (slot + 1) & mask) {
    const uint32_t held = classes.slots[slot];
    if (held == 0) {
      if (classes.count > classes.capacity) return -1;
      const int added = classes.count++;
      classes.statistics.insert(classes.statistics.end(), statistics, statistics + classes.stride);
      classes.slots[slot] = static_cast<uint32_t>(added) + 1;
      return added;
    }
    const double* other = classes.statistics.data() + static_cast<std::size_t>(held - 1) * stride;
    if (SameBits(other, statistics, stride)) return static_cast<int>(held) - 1;
  }
}

}  // namespace

void ClearChoiceClasses(ChoiceClasses& classes) {
  classes.statistics.assign(classes.stride, 0.0);
  classes.count = 1;
  classes.recentCount = 0;
  classes.slots.assign(SlotCount(classes.capacity), 0);
  std::fill(classes.encoded.begin(), classes.encoded.end(), 0);
  classes.computed = 0;
  // Elements queued after this compare with none before.
  std::fill(classes.lastQueued.begin(), classes.lastQueued.end(), -1);
  std::fill(classes.queuedOf.begin(), classes.queuedOf.end(), 0);
  classes.queuedCount = 0;
}

void PrepareChoiceClasses(ChoiceClasses& classes, std::size_t stride, int options, int elements) {
  if (classes.stride != stride || classes.options != options || classes.slots.empty()) {
    classes.stride = stride;
    classes.options = options;
    classes.elements.clear();
    classes.encoded.clear();
    classes.narrowElements.clear();
    classes.narrow.clear();
    classes.givenUp = false;
    ClearChoiceClasses(classes);
  }
  const auto size = static_cast<std::size_t>(std::max(elements, 0));
  if (classes.encoded.size() < size) {
    classes.encoded.resize(size, 0);
    classes.elements.resize(size * static_cast<std::size_t>(options), 0);
    classes.narrowElements.resize(size * static_cast<std::size_t>(options), 0);
    classes.narrow.resize(size, 0);
  }
  if (classes.summedIn.size() < size) {
    classes.summedIn.resize(size, 0);
    classes.sums.resize(size, 0.0);
    classes.chosen.resize(size, 0.0);
  }
  if (classes.encodedAt.size() < size) {
    classes.encodedAt.resize(size, 0);
    classes.comparedAt.resize(size, 0);
    classes.comparedWithAt.resize(size, 0);
    classes.comparedWith.resize(size, -1);
    classes.comparedShared.resize(size, 0);
  }
  if (classes.queued.size() < size) {
    for (auto* queue : {&classes.queued, &classes.queuedActor, &classes.queuedOption, &classes.queuedSource,
                        &classes.queuedRound, &classes.queuedShared, &classes.order}) {
      queue->resize(size);
    }
  }
  const auto actors = static_cast<std::size_t>(options) + 1;
  classes.lastQueued.assign(actors, -1);
  classes.queuedOf.assign(actors, 0);
  classes.queuedCount = 0;
  // Every actor's partial sum before its first option is 0.
  const std::size_t steps = static_cast<std::size_t>(options / kPrefixStep) + 1;
  if (classes.prefixSums.size() != actors * steps) classes.prefixSums.assign(actors * steps, 0.0);
  classes.computed = 0;
  ++classes.pass;
}

namespace {

// EncodeChoiceElement with the stride fixed at compile time (Stride > 0),
// so that the comparisons of the statistics unroll, or read from the table
// (Stride 0).
template <std::size_t Stride>
bool EncodeWithStride(ChoiceClasses& classes, int e, int actor, const double* kept) {
  const std::size_t stride = Stride > 0 ? Stride : classes.stride;
  classes.encoded[static_cast<std::size_t>(e)] = 0;
  uint16_t* element = classes.elements.data() + static_cast<std::size_t>(e) * classes.options;
  // Neighbouring alters mostly share their statistics, and the options
  // often fall into a few classes: those met lately are tried before the
  // table's hash.
  std::array<uint16_t, ChoiceClasses::kRecent> met = classes.recent;
  int metCount = classes.recentCount;
  const double* previous = nullptr;
  uint16_t previousNumber = 0;
  for (int h = classes.options; h >= 1; --h) {
    uint16_t number = 0;
    if (h != actor) {
      if (previous != nullptr && SameBits(previous, kept, stride)) {
        number = previousNumber;
      } else {
        int found = -1;
        // Only while they are all the classes there are: with many, the
        // hash finds a class sooner.
        const bool all = metCount == classes.count - 1;
        for (int m = 0; all && m < metCount && found < 0; ++m) {
          const uint16_t candidate = met[static_cast<std::size_t>(m)];
          if (SameBits(classes.statistics.data() + static_cast<std::size_t>(candidate) * stride, kept, stride)) {
            found = candidate;
          }
        }
        if (found < 0) {
          found = ClassOf<Stride>(classes, kept);
          if (found < 0) return false;
          if (metCount < ChoiceClasses::kRecent) {
            met[static_cast<std::size_t>(metCount++)] = static_cast<uint16_t>(found);
            classes.recent = met;
            classes.recentCount = metCount;
          }
        }
        number = static_cast<uint16_t>(found);
      }
      previous = kept;
      previousNumber = number;
      kept += stride;
    }
    element[classes.options - h] = number;
  }
  const auto self = static_cast<std::size_t>(e);
  classes.narrow[self] = classes.count <= 256 ? 1 : 0;
  if (classes.narrow[self]) {
    std::copy_n(element, classes.options, classes.narrowElements.data() + self * static_cast<std::size_t>(classes.options));
  }
  classes.encoded[static_cast<std::size_t>(e)] = 1;
  classes.encodedAt[static_cast<std::size_t>(e)] = ++classes.encodings;
  return true;
}

}  // namespace

bool EncodeChoiceElement(ChoiceClasses& classes, int e, int actor, const double* kept) {
  // A few objective effects and the sign, with an endowment effect or two.
  switch (classes.stride) {
    case 2:
      return EncodeWithStride<2>(classes, e, actor, kept);
    case 3:
      return EncodeWithStride<3>(classes, e, actor, kept);
    case 4:
      return EncodeWithStride<4>(classes, e, actor, kept);
    case 5:
      return EncodeWithStride<5>(classes, e, actor, kept);
    case 6:
      return EncodeWithStride<6>(classes, e, actor, kept);
    default:
      return EncodeWithStride<0>(classes, e, actor, kept);
  }
}

void ComputeClassGains(ChoiceClasses& classes, const KeptGainWeights& weights, GainExponentials& exponentials) {
  if (classes.gains.size() < static_cast<std::size_t>(classes.count)) {
    const auto size = static_cast<std::size_t>(classes.capacity) + 1;
    classes.gains.resize(std::max(size, static_cast<std::size_t>(classes.count)));
    classes.weights.resize(classes.gains.size());
  }
  if (classes.computed == 0) {
    // Not changing: gain 0.
    classes.gains[0] = 0.0;
    classes.weights[0] = exponentials(0.0);
    classes.computed = 1;
  }
  for (int c = classes.computed; c < classes.count; ++c) {
    const double gain = KeptGain(weights, classes.statistics.data() + static_cast<std::size_t>(c) * classes.stride);
    classes.gains[static_cast<std::size_t>(c)] = gain;
    classes.weights[static_cast<std::size_t>(c)] = exponentials(gain);
  }
  classes.computed = classes.count;
}

namespace {

// The summed weights of `Lanes` elements' options, each in the order of its
// options, from the start of step `from`: each lane from its actor's
// partial sum there (prefix, one per step), keeping its partial sums at
// the later steps. The additions of the elements interleave, so that Lanes
// of them are in flight instead of one.
template <int Lanes, typename Code>
void SumLanesFrom(const double* weights, const Code* const* rows, int options, int from, double* const* prefix,
                  double* sums) {
  std::array<double, Lanes> lane{};
  for (int x = 0; x < Lanes; ++x) lane[static_cast<std::size_t>(x)] = prefix[x][from];
  const int steps = options / kPrefixStep;
  int position = from * kPrefixStep;
  for (int step = from; step < steps; ++step) {
    for (int end = position + kPrefixStep; position < end; ++position) {
      for (int x = 0; x < Lanes; ++x) lane[static_cast<std::size_t>(x)] += weights[rows[x][position]];
    }
    for (int x = 0; x < Lanes; ++x) prefix[x][step + 1] = lane[static_cast<std::size_t>(x)];
  }
  for (; position < options; ++position) {
    for (int x = 0; x < Lanes; ++x) lane[static_cast<std::size_t>(x)] += weights[rows[x][position]];
  }
  for (int x = 0; x < Lanes; ++x) sums[x] = lane[static_cast<std::size_t>(x)];
}

// `count` elements (at most eight) from step `from`: eight, four and one
// side by side.
template <typename Code>
void SumBatchFrom(const double* weights, const Code* const* rows, int count, int options, int from,
                  double* const* prefix, double* sums) {
  int done = 0;
  if (count == kElementsSummedTogether) {
    SumLanesFrom<kElementsSummedTogether>(weights, rows, options, from, prefix, sums);
    done = count;
  }
  if (count - done >= kElementsSummedTogether / 2) {
    SumLanesFrom<kElementsSummedTogether / 2>(weights, rows + done, options, from, prefix + done, sums + done);
    done += kElementsSummedTogether / 2;
  }
  for (; done < count; ++done) SumLanesFrom<1>(weights, rows + done, options, from, prefix + done, sums + done);
}

}  // namespace

// The whole steps of options in which two rows of classes agree from the
// first, or the steps' count plus one when they agree throughout.
template <typename Code>
int SharedSteps(const Code* row, const Code* other, int options) {
  const int steps = options / kPrefixStep;
  for (int step = 0; step < steps; ++step) {
    // A step's classes compared as words, without a branch per option.
    constexpr std::size_t kWords = kPrefixStep * sizeof(Code) / sizeof(uint64_t);
    std::array<uint64_t, kWords> a{}, b{};
    std::memcpy(a.data(), row + static_cast<std::ptrdiff_t>(step) * kPrefixStep, sizeof a);
    std::memcpy(b.data(), other + static_cast<std::ptrdiff_t>(step) * kPrefixStep, sizeof b);
    uint64_t differ = 0;
    for (std::size_t w = 0; w < kWords; ++w) differ |= a[w] ^ b[w];
    if (differ != 0) return step;
  }
  const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(steps) * kPrefixStep;
  return std::equal(row + last, row + options, other + last) ? steps + 1 : steps;
}

void QueueChoiceSum(ChoiceClasses& classes, int e, int actor, int chosenOption) {
  const auto options = static_cast<std::size_t>(classes.options);
  const int32_t before = classes.lastQueued[static_cast<std::size_t>(actor)];
  int shared = 0;
  const auto self = static_cast<std::size_t>(e);
  if (before >= 0 && classes.comparedWith[self] == before &&
      classes.comparedAt[self] == classes.encodedAt[self] &&
      classes.comparedWithAt[self] == classes.encodedAt[static_cast<std::size_t>(before)]) {
    shared = classes.comparedShared[self];
  } else if (before >= 0) {
    const auto other = static_cast<std::size_t>(before);
    shared = classes.narrow[self] && classes.narrow[other]
                 ? SharedSteps(classes.narrowElements.data() + self * options,
                               classes.narrowElements.data() + other * options, classes.options)
                 : SharedSteps(classes.elements.data() + self * options, classes.elements.data() + other * options,
                               classes.options);
    classes.comparedWith[self] = before;
    classes.comparedAt[self] = classes.encodedAt[self];
    classes.comparedWithAt[self] = classes.encodedAt[static_cast<std::size_t>(before)];
    classes.comparedShared[self] = shared;
  }
  const auto at = static_cast<std::size_t>(classes.queuedCount++);
  classes.queued[at] = e;
  classes.queuedActor[at] = actor;
  classes.queuedOption[at] = chosenOption;
  classes.queuedSource[at] = before;
  classes.queuedRound[at] = classes.queuedOf[static_cast<std::size_t>(actor)]++;
  classes.queuedShared[at] = shared;
  classes.lastQueued[static_cast<std::size_t>(actor)] = e;
}

void SumQueuedChoices(ChoiceClasses& classes, const KeptGainWeights& weights, GainExponentials& exponentials) {
  const int count = classes.queuedCount;
  classes.queuedCount = 0;
  if (count == 0) return;
  if (classes.computed < classes.count) ComputeClassGains(classes, weights, exponentials);
  const int options = classes.options;
  const int steps = options / kPrefixStep;
  const int whole = steps + 1;
  // By round, then by the part shared, counted out: an element's round
  // comes after its actor's element before, whose partial sums it takes.
  int rounds = 0;
  for (int x = 0; x < count; ++x) rounds = std::max(rounds, classes.queuedRound[static_cast<std::size_t>(x)] + 1);
  const auto keys = static_cast<std::size_t>(rounds) * static_cast<std::size_t>(whole + 1);
  if (classes.keyCounts.size() < keys + 1) classes.keyCounts.resize(keys + 1);
  std::fill(classes.keyCounts.begin(), classes.keyCounts.begin() + static_cast<std::ptrdiff_t>(keys) + 1, 0);
  const auto keyOf = [&](int x) {
    return static_cast<std::size_t>(classes.queuedRound[static_cast<std::size_t>(x)]) * (whole + 1) +
           static_cast<std::size_t>(classes.queuedShared[static_cast<std::size_t>(x)]);
  };
  for (int x = 0; x < count; ++x) ++classes.keyCounts[keyOf(x) + 1];
  for (std::size_t k = 1; k <= keys; ++k) classes.keyCounts[k] += classes.keyCounts[k - 1];
  for (int x = 0; x < count; ++x) classes.order[static_cast<std::size_t>(classes.keyCounts[keyOf(x)]++)] = x;

  const double* weightOf = classes.weights.data();
  const auto finish = [&](int x) {
    const auto at = static_cast<std::size_t>(x);
    const auto e = static_cast<std::size_t>(classes.queued[at]);
    const std::size_t option = e * static_cast<std::size_t>(options) + static_cast<std::size_t>(options) -
                               static_cast<std::size_t>(classes.queuedOption[at]);
    classes.chosen[e] =
        classes.gains[classes.narrow[e] ? classes.narrowElements[option] : classes.elements[option]];
    classes.summedIn[e] = classes.pass;
  };
  std::array<const uint16_t*, kElementsSummedTogether> rows{};
  std::array<const uint8_t*, kElementsSummedTogether> narrowRows{};
  std::array<double*, kElementsSummedTogether> prefix{};
  std::array<double, kElementsSummedTogether> sums{};
  for (int next = 0; next < count;) {
    const int x = classes.order[static_cast<std::size_t>(next)];
    const auto at = static_cast<std::size_t>(x);
    if (classes.queuedShared[at] == whole) {
      // The same options as the actor's element before, summed in an
      // earlier round.
      const auto e = static_cast<std::size_t>(classes.queued[at]);
      classes.sums[e] = classes.sums[static_cast<std::size_t>(classes.queuedSource[at])];
      finish(x);
      ++next;
      continue;
    }
    // Up to eight of one round side by side, from the least part shared
    // among them (they are in its order): starting before its own shared
    // part, an element sums the same terms again.
    const int round = classes.queuedRound[at];
    const int from = classes.queuedShared[at];
    int batch = 0;
    bool narrow = true;
    while (batch < kElementsSummedTogether && next + batch < count) {
      const auto y = static_cast<std::size_t>(classes.order[static_cast<std::size_t>(next + batch)]);
      if (classes.queuedRound[y] != round || classes.queuedShared[y] == whole) break;
      const auto e = static_cast<std::size_t>(classes.queued[y]);
      rows[static_cast<std::size_t>(batch)] = classes.elements.data() + e * static_cast<std::size_t>(options);
      narrowRows[static_cast<std::size_t>(batch)] =
          classes.narrowElements.data() + e * static_cast<std::size_t>(options);
      narrow = narrow && classes.narrow[e];
      prefix[static_cast<std::size_t>(batch)] =
          classes.prefixSums.data() + static_cast<std::size_t>(classes.queuedActor[y]) * static_cast<std::size_t>(whole);
      ++batch;
    }
    if (narrow) {
      SumBatchFrom(weightOf, narrowRows.data(), batch, options, from, prefix.data(), sums.data());
    } else {
      SumBatchFrom(weightOf, rows.data(), batch, options, from, prefix.data(), sums.data());
    }
    for (int b = 0; b < batch; ++b) {
      const int y = classes.order[static_cast<std::size_t>(next + b)];
      classes.sums[static_cast<std::size_t>(classes.queued[static_cast<std::size_t>(y)])] =
          sums[static_cast<std::size_t>(b)];
      finish(y);
    }
    next += batch;
  }
}

}  // namespace malvexa
