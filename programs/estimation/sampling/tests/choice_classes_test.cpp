#include "programs/estimation/sampling/choice_classes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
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
  // The elements summed one by one, and side by side as far as they go.
  for (const int together : {1, kElementsSummedTogether}) {
    ChoiceClasses classes;
    PrepareChoiceClasses(classes, 4, 5, 10);
    std::vector<std::vector<double>> kept;
    for (const Case& c : cases) {
      kept.push_back(Statistics(c.alters));
      const int e = 2 + static_cast<int>(kept.size()) - 1;
      ASSERT_TRUE(EncodeChoiceElement(classes, e, c.actor, kept.back().data())) << c.label;
      EXPECT_EQ(classes.count, c.classes) << c.label;
    }
    for (const KeptGainWeights& w : {Weights(-1.3, 0.7, 0.25), Weights(0.1, -2.0, 1.5)}) {
      GainExponentials exponentials;
      PrepareChoiceClasses(classes, 4, 5, 10);
      ComputeClassGains(classes, w, exponentials);
      const int count = static_cast<int>(std::size(cases));
      for (int first = 0; first < count; first += together) {
        std::vector<int> elements, options;
        for (int x = first; x < std::min(count, first + together); ++x) {
          elements.push_back(2 + x);
          options.push_back(cases[x].option);
        }
        SumEncodedChoices(classes, elements.data(), options.data(), static_cast<int>(elements.size()));
      }
      for (int x = 0; x < count; ++x) {
        const Case& c = cases[x];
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

}  // namespace
}  // namespace malvexa
