#include "programs/estimation/sampling/choice_classes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

namespace malvexa {
namespace {

// Kept statistics of one element (stride 2 objective effects, the sign, one
// endowment effect: stride 4), alters from 5 down to 1 without the actor.
std::vector<double> Statistics(const std::vector<std::array<double, 4>>& alters) {
  std::vector<double> kept;
  for (const auto& a : alters) kept.insert(kept.end(), a.begin(), a.end());
  return kept;
}

KeptGainWeights Weights(double first, double second, double endowment) {
  KeptGainWeights w;
  w.objectives = 2;
  w.endowments = 1;
  w.stride = 4;
  w.objective[0] = first;
  w.objective[1] = second;
  w.endowment[0] = endowment;
  return w;
}

// The sum and chosen gain written out here: the alters from 5 down with
// not changing (gain 0) in the actor's place, summed in that order.
double DirectSum(const std::vector<double>& kept, int actor, int option, const KeptGainWeights& w, double& chosen) {
  double sum = 0;
  const double* next = kept.data();
  for (int h = 5; h >= 1; --h) {
    double gain = 0;
    if (h != actor) {
      gain += w.objective[0] * next[0];
      gain += w.objective[1] * next[1];
      gain *= next[2];
      gain += w.endowment[0] * next[3];
      next += 4;
    }
    sum += SafeExp(gain);
    if (h == option) chosen = gain;
  }
  return sum;
}

TEST(ChoiceClasses, SumsAndChosenGainsAreThoseOfTheStatisticsBitForBit) {
  struct Case {
    const char* label;
    int actor;
    int option;
    std::vector<std::array<double, 4>> alters;
    int classes;  // new ones, with not changing
  };
  const Case cases[] = {
      {"shared statistics, a tie change chosen", 3, 5, {{1, 0, 1, 0}, {1, 1, -1, 1}, {1, 0, 1, 0}, {1, 1, -1, 1}}, 3},
      {"not changing chosen, first actor", 1, 1, {{1, 2, 1, 0}, {1, 0, -1, 0}, {1, 2, 1, 0}, {1, 0.5, 1, 0}}, 6},
      // 0 and -0 give the same gain here, but are kept apart by their bits.
      {"zero and minus zero", 5, 2, {{1, 0.0, 1, 0}, {1, -0.0, 1, 0}, {1, 0.0, 1, 0}, {1, 3, -1, 1}}, 8},
      {"last actor", 5, 4, {{1, 1, -1, 1}, {1, 0.5, 1, 0}, {1, -0.0, 1, 0}, {1, 7, 1, 2}}, 9},
      {"one more than is summed side by side", 2, 3, {{1, 7, 1, 2}, {1, 0, 1, 0}, {1, 0, 1, 0}, {1, 0, 1, 0}}, 9},
  };
  // Every case twice more as further elements, so that all of the ways of
  // summing side by side are taken: the elements summed one by one, three
  // (two side by side and one), five (four and one) and eight at a time.
  const int kinds = static_cast<int>(std::size(cases));
  const int count = 3 * kinds;
  for (const int together : {1, 3, 5, kElementsSummedTogether}) {
    ChoiceClasses classes;
    PrepareChoiceClasses(classes, 4, 5, count + 2);
    std::vector<std::vector<double>> kept;
    for (int x = 0; x < count; ++x) {
      const Case& c = cases[x % kinds];
      kept.push_back(Statistics(c.alters));
      ASSERT_TRUE(EncodeChoiceElement(classes, 2 + x, c.actor, kept.back().data())) << c.label;
      // The same statistics are the same classes.
      EXPECT_EQ(classes.count, x < kinds ? c.classes : cases[kinds - 1].classes) << c.label;
    }
    for (const KeptGainWeights& w : {Weights(-1.3, 0.7, 0.25), Weights(0.1, -2.0, 1.5)}) {
      GainExponentials exponentials;
      PrepareChoiceClasses(classes, 4, 5, count + 2);
      ComputeClassGains(classes, w, exponentials);
      for (int first = 0; first < count; first += together) {
        for (int x = first; x < std::min(count, first + together); ++x) {
          QueueChoiceSum(classes, 2 + x, cases[x % kinds].actor, cases[x % kinds].option);
        }
        SumQueuedChoices(classes, w, exponentials);
      }
      for (int x = 0; x < count; ++x) {
        const Case& c = cases[x % kinds];
        ASSERT_TRUE(SummedInPass(classes, 2 + x)) << c.label;
        double expectedChosen = -2;
        const double expected = DirectSum(kept[static_cast<std::size_t>(x)], c.actor, c.option, w, expectedChosen);
        EXPECT_EQ(std::bit_cast<uint64_t>(classes.sums[2 + x]), std::bit_cast<uint64_t>(expected)) << c.label;
        EXPECT_EQ(std::bit_cast<uint64_t>(classes.chosen[2 + x]), std::bit_cast<uint64_t>(expectedChosen))
            << c.label;
      }
    }
    // A new pass holds no sums until they are taken again.
    PrepareChoiceClasses(classes, 4, 5, 10);
    EXPECT_FALSE(SummedInPass(classes, 2));
  }
}

// An element with more classes than it tries before the table's hash, in
// an order that changes class at nearly every option, and an element
// encoded again after some of its options changed: each option's gain is
// that of its own statistics.
TEST(ChoiceClasses, ManyClassesInOneElementAndAnElementEncodedAgain) {
  constexpr int kOptions = 40;
  constexpr int kActor = 17;
  const auto statisticsOf = [](int shift) {
    std::vector<std::array<double, 4>> alters;
    for (int a = 0; a < kOptions - 1; ++a) {
      const int kind = (a * 7 + shift) % 13;
      alters.push_back({1, static_cast<double>(kind % 5), kind % 2 == 0 ? 1.0 : -1.0, static_cast<double>(kind / 5)});
    }
    return Statistics(alters);
  };
  const KeptGainWeights w = Weights(-0.4, 0.9, -1.1);
  // The sum of the options' weights written out, with not changing (gain 0)
  // in the actor's place.
  const auto direct = [&](const std::vector<double>& kept, int option, double& chosen) {
    double sum = 0;
    const double* next = kept.data();
    for (int h = kOptions; h >= 1; --h) {
      double gain = 0;
      if (h != kActor) {
        gain = KeptGain(w, next);
        next += 4;
      }
      sum += SafeExp(gain);
      if (h == option) chosen = gain;
    }
    return sum;
  };
  ChoiceClasses classes;
  PrepareChoiceClasses(classes, 4, kOptions, 4);
  const std::vector<double> first = statisticsOf(0);
  ASSERT_TRUE(EncodeChoiceElement(classes, 2, kActor, first.data()));
  EXPECT_EQ(classes.count, 14);
  std::vector<double> second = statisticsOf(0);
  for (const int a : {0, 5, 6, 38}) second[static_cast<std::size_t>(a) * 4 + 1] += 0.5;
  for (const std::vector<double>* kept : {&first, static_cast<const std::vector<double>*>(&second)}) {
    ASSERT_TRUE(EncodeChoiceElement(classes, 3, kActor, kept->data()));
    GainExponentials exponentials;
    PrepareChoiceClasses(classes, 4, kOptions, 4);
    ComputeClassGains(classes, w, exponentials);
    QueueChoiceSum(classes, 3, kActor, 9);
    SumQueuedChoices(classes, w, exponentials);
    double chosen = -2;
    const double expected = direct(*kept, 9, chosen);
    EXPECT_EQ(std::bit_cast<uint64_t>(classes.sums[3]), std::bit_cast<uint64_t>(expected));
    EXPECT_EQ(std::bit_cast<uint64_t>(classes.chosen[3]), std::bit_cast<uint64_t>(chosen));
  }
}

// Statistics of every stride, the common short ones and a long one, give
// every option the gain of its own statistics.
TEST(ChoiceClasses, EveryStrideGivesTheGainsOfTheStatistics) {
  constexpr int kOptions = 9;
  constexpr int kActor = 4;
  for (const std::size_t objectives : {std::size_t{1}, std::size_t{2}, std::size_t{4}, std::size_t{7}}) {
    KeptGainWeights w;
    w.objectives = objectives;
    w.endowments = 1;
    w.stride = objectives + 2;
    for (std::size_t x = 0; x < objectives; ++x) w.objective[x] = 0.3 * static_cast<double>(x) - 0.7;
    w.endowment[0] = 0.45;
    std::vector<double> kept;
    for (int a = 0; a < kOptions - 1; ++a) {
      for (std::size_t x = 0; x < objectives; ++x) kept.push_back(static_cast<double>((a + x) % 3));
      kept.push_back(a % 2 == 0 ? 1.0 : -1.0);
      kept.push_back(a < 4 ? 0.0 : 1.0);
    }
    ChoiceClasses classes;
    PrepareChoiceClasses(classes, w.stride, kOptions, 3);
    ASSERT_TRUE(EncodeChoiceElement(classes, 2, kActor, kept.data())) << objectives;
    GainExponentials exponentials;
    ComputeClassGains(classes, w, exponentials);
    QueueChoiceSum(classes, 2, kActor, 1);
    SumQueuedChoices(classes, w, exponentials);
    double sum = 0;
    double chosen = -2;
    const double* next = kept.data();
    for (int h = kOptions; h >= 1; --h) {
      double gain = 0;
      if (h != kActor) {
        gain = KeptGain(w, next);
        next += w.stride;
      }
      sum += SafeExp(gain);
      if (h == 1) chosen = gain;
    }
    EXPECT_EQ(std::bit_cast<uint64_t>(classes.sums[2]), std::bit_cast<uint64_t>(sum)) << objectives;
    EXPECT_EQ(std::bit_cast<uint64_t>(classes.chosen[2]), std::bit_cast<uint64_t>(chosen)) << objectives;
  }
}

// A logarithm is given again only for the very sum it is of: another sum
// of the same element, even one a bit apart, is computed anew.
TEST(ChoiceSumLogs, EachSumGivesItsOwnLogarithmBitForBit) {
  ChoiceSumLogs logs, other;
  logs.Size(4);
  other.Size(4);
  const double next = std::nextafter(2.5, 3.0);
  const std::pair<std::size_t, double> calls[] = {
      {1, 2.5}, {1, 2.5}, {1, next}, {1, 2.5}, {2, 2.5}, {3, 1e-300}, {3, 7.0}, {2, 7.0}, {1, 7.0}, {1, 2.5},
  };
  for (const auto& [e, sum] : calls) {
    EXPECT_EQ(std::bit_cast<uint64_t>(logs.Log(e, sum)), std::bit_cast<uint64_t>(std::log(sum)))
        << "element " << e << ", sum " << sum;
    other.Log(e, sum * 3);
  }
  // Exchanged as the stored and proposed choices are.
  std::swap(logs, other);
  EXPECT_EQ(std::bit_cast<uint64_t>(logs.Log(1, 2.5)), std::bit_cast<uint64_t>(std::log(2.5)));
  EXPECT_EQ(std::bit_cast<uint64_t>(logs.Log(1, 7.5)), std::bit_cast<uint64_t>(std::log(7.5)));
  EXPECT_EQ(std::bit_cast<uint64_t>(other.Log(1, 2.5)), std::bit_cast<uint64_t>(std::log(2.5)));
  // Room grows and keeps what it holds.
  logs.Size(10);
  EXPECT_EQ(std::bit_cast<uint64_t>(logs.Log(9, 4.0)), std::bit_cast<uint64_t>(std::log(4.0)));
  EXPECT_EQ(std::bit_cast<uint64_t>(logs.Log(1, 7.5)), std::bit_cast<uint64_t>(std::log(7.5)));
}

TEST(ChoiceClasses, AFullTableRefusesAnElementUntilCleared) {
  ChoiceClasses classes;
  classes.capacity = 2;
  PrepareChoiceClasses(classes, 4, 5, 4);
  const std::vector<double> twoKinds = Statistics({{1, 0, 1, 0}, {1, 1, 1, 0}, {1, 0, 1, 0}, {1, 1, 1, 0}});
  const std::vector<double> threeKinds = Statistics({{1, 0, 1, 0}, {1, 2, 1, 0}, {1, 3, 1, 0}, {1, 0, 1, 0}});
  ASSERT_TRUE(EncodeChoiceElement(classes, 2, 1, twoKinds.data()));
  EXPECT_FALSE(EncodeChoiceElement(classes, 3, 1, threeKinds.data()));
  EXPECT_EQ(classes.encoded[3], 0);
  ClearChoiceClasses(classes);
  EXPECT_EQ(classes.encoded[2], 0);
  EXPECT_FALSE(EncodeChoiceElement(classes, 3, 1, threeKinds.data()));
  classes.capacity = 3;
  ClearChoiceClasses(classes);
  EXPECT_TRUE(EncodeChoiceElement(classes, 3, 1, threeKinds.data()));
  // Another shape of statistics starts the table anew.
  PrepareChoiceClasses(classes, 3, 5, 4);
  EXPECT_EQ(classes.count, 1);
  EXPECT_EQ(classes.encoded[3], 0);
}

// The elements of three actors in one pass, each actor's differing from
// its element before at some option (within the first step, in a later
// step, among the options after the last whole step, or nowhere), summed
// from the parts they share: every sum and chosen gain is that of its own
// statistics to the last bit. In a second pass two elements are encoded
// anew, one so that it now differs earlier from the element before it,
// one that the next element is compared with: a part found shared before
// must not be taken for them. Classes read as bytes and, in a table of
// more than 256, as 16-bit numbers.
TEST(ChoiceClasses, ElementsSummedFromTheirSharedPartsAreSummedInFull) {
  constexpr int kOptions = 2 * kPrefixStep + 8;
  const KeptGainWeights w = Weights(-0.4, 0.9, -1.1);
  struct Element {
    int actor;
    int option;
    std::vector<int> changed;  // alters (in the order of the kept statistics) whose statistics differ
  };
  // Time order; the elements of an actor change alters cumulatively.
  std::vector<Element> elements = {
      {3, 7, {}},  {5, 5, {}},      {3, 3, {20}},     {9, 2, {}},      {3, 1, {20, 36}}, {5, 40, {2}},
      {3, 9, {20, 36}}, {9, 9, {}}, {5, 6, {2, 17}},  {9, 4, {38}},    {3, 12, {20, 36, 0}}, {5, 5, {2, 17}},
      {9, 1, {38, 16}}, {3, 2, {20, 36, 0, 31}},
  };
  // An actor's statistics: a few kinds, mostly the first, as in a sparse
  // network; a changed alter takes another kind.
  const auto statisticsOf = [](const Element& element) {
    std::vector<std::array<double, 4>> alters;
    for (int a = 0; a < kOptions - 1; ++a) {
      int kind = (a * 5 + element.actor) % 11 == 0 ? 1 : 0;
      if (std::find(element.changed.begin(), element.changed.end(), a) != element.changed.end()) kind += 2;
      alters.push_back({1, static_cast<double>(kind), kind % 2 == 0 ? 1.0 : -1.0, static_cast<double>(kind / 3)});
    }
    return Statistics(alters);
  };
  const auto direct = [&](const std::vector<double>& kept, const Element& element, double& chosen) {
    double sum = 0;
    const double* next = kept.data();
    for (int h = kOptions; h >= 1; --h) {
      double gain = 0;
      if (h != element.actor) {
        gain = KeptGain(w, next);
        next += 4;
      }
      sum += SafeExp(gain);
      if (h == element.option) chosen = gain;
    }
    return sum;
  };
  const std::vector<Element> start = elements;
  const int count = static_cast<int>(elements.size());
  // With a table that holds more than 256 classes before the elements
  // are encoded, their classes are read as 16-bit numbers.
  constexpr int kFillers = 7;
  for (const bool crowded : {false, true}) {
    elements = start;
    ChoiceClasses classes;
    PrepareChoiceClasses(classes, 4, kOptions, count + 2 + kFillers);
    for (int f = 0; crowded && f < kFillers; ++f) {
      std::vector<std::array<double, 4>> alters;
      for (int a = 0; a < kOptions - 1; ++a) alters.push_back({1, 10.0 + a + 40.0 * f, 1, 0});
      const std::vector<double> filler = Statistics(alters);
      ASSERT_TRUE(EncodeChoiceElement(classes, count + 2 + f, 1, filler.data()));
    }
    ASSERT_EQ(classes.count > 256, crowded);
    std::vector<std::vector<double>> kept(elements.size());
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 1) {
        // Element 6 (actor 3) now differs from element 4 within the first
        // step, and element 5 (actor 5), which element 8 is compared with,
        // no longer shares alter 2 with it.
        elements[6].changed = {20, 36, 1};
        elements[5].changed = {};
      }
      for (int x = 0; x < count; ++x) {
        const std::vector<double> statistics = statisticsOf(elements[static_cast<std::size_t>(x)]);
        if (statistics == kept[static_cast<std::size_t>(x)]) continue;
        kept[static_cast<std::size_t>(x)] = statistics;
        ASSERT_TRUE(EncodeChoiceElement(classes, 2 + x, elements[static_cast<std::size_t>(x)].actor,
                                        statistics.data()));
      }
      PrepareChoiceClasses(classes, 4, kOptions, count + 2 + kFillers);
      for (int x = 0; x < count; ++x) {
        QueueChoiceSum(classes, 2 + x, elements[static_cast<std::size_t>(x)].actor,
                       elements[static_cast<std::size_t>(x)].option);
      }
      GainExponentials exponentials;
      SumQueuedChoices(classes, w, exponentials);
      for (int x = 0; x < count; ++x) {
        const Element& element = elements[static_cast<std::size_t>(x)];
        ASSERT_TRUE(SummedInPass(classes, 2 + x)) << "pass " << pass << ", element " << x;
        double chosen = -2;
        const double expected = direct(kept[static_cast<std::size_t>(x)], element, chosen);
        EXPECT_EQ(std::bit_cast<uint64_t>(classes.sums[2 + x]), std::bit_cast<uint64_t>(expected))
            << "pass " << pass << ", element " << x << (crowded ? ", crowded table" : "");
        EXPECT_EQ(std::bit_cast<uint64_t>(classes.chosen[2 + x]), std::bit_cast<uint64_t>(chosen))
            << "pass " << pass << ", element " << x << (crowded ? ", crowded table" : "");
      }
    }
  }
}

}  // namespace
}  // namespace malvexa
