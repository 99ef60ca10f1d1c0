// The Metropolis-Hastings steps sample chains with the right probabilities:
// on a network of three actors every chain of opportunities (tie changes and
// opportunities without change) from the first to the second observation is
// weighed, in this file, by the product of its element probabilities and
// the probability of its number of opportunities (Poisson with the constant
// total rate); the frequencies of chain lengths and orders in a long
// thinned run of MH_Step are compared with those weights by a chi-square
// test at the 0.1 % level. The weights are exact for every length up to 40
// opportunities; the mass of the longer chains is bounded in the test
// (below 1e-9 of the total) and left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "lib/project/generator_slots.h"
#include "programs/estimation/likelihood/change_chain.h"
#include "programs/estimation/likelihood/mh_steps.h"
#include "programs/estimation/sampling/ml_initialise.h"
#include "programs/estimation/tests/chain_project.h"

namespace malvexa {
namespace {

constexpr int kActors = 3;
constexpr int kPairs = kActors * (kActors - 1);
// Elements: the six tie changes, then the opportunity without change of
// each actor.
constexpr int kElements = kPairs + kActors;
// The model: every actor changes at rate lambda; the objective function has
// the out-degree and the reciprocity effect.
constexpr double kRate = 0.8;
constexpr double kOutDegree = -1.0;
constexpr double kReciprocity = 1.2;

struct Pair {
  int i, j;
};

constexpr std::array<Pair, kElements> kPairList{
    {{1, 2}, {1, 3}, {2, 1}, {2, 3}, {3, 1}, {3, 2}, {1, 1}, {2, 2}, {3, 3}}};

int PairIndex(int i, int j) {
  for (int p = 0; p < kElements; ++p) {
    if (kPairList[p].i == i && kPairList[p].j == j) return p;
  }
  return -1;
}

// A network is a bit mask over the tie changes; an opportunity without
// change leaves it as it is.
unsigned Toggle(int p) { return p < kPairs ? 1u << p : 0u; }
bool Has(unsigned x, int i, int j) { return i != j && ((x >> PairIndex(i, j)) & 1u) != 0; }

// The probability that the next opportunity of network x is element p:
// actor i has the opportunity with probability 1/n, and chooses among
// toggling each (i, h) and doing nothing with probabilities proportional to
// exp(objective gain).
double ChangeProbabilityOf(unsigned x, int p) {
  const int i = kPairList[p].i;
  double sum = 1.0;  // no change
  double chosen = kPairList[p].j == i ? 1.0 : 0.0;
  for (int h = 1; h <= kActors; ++h) {
    if (h == i) continue;
    const double sign = Has(x, i, h) ? -1.0 : 1.0;
    const double gain = sign * (kOutDegree + kReciprocity * (Has(x, h, i) ? 1.0 : 0.0));
    sum += std::exp(gain);
    if (h == kPairList[p].j) chosen = std::exp(gain);
  }
  return chosen / sum / kActors;
}

// The log-probability of m opportunities in the period: the total rate is
// the same in every state, so their number is Poisson.
double TimeTerm(int m) {
  const double total = kActors * kRate;
  return m * std::log(total) - total - std::lgamma(m + 1.0);
}

double SequenceWeight(unsigned start, const std::vector<int>& sequence) {
  double weight = std::exp(TimeTerm(static_cast<int>(sequence.size())));
  unsigned x = start;
  for (int p : sequence) {
    weight *= ChangeProbabilityOf(x, p);
    x ^= Toggle(p);
  }
  return weight;
}

// Every sequence of `length` elements that leads from start to end.
void Enumerate(unsigned start, unsigned end, int length, std::vector<int>& prefix,
               std::vector<std::vector<int>>& found) {
  if (static_cast<int>(prefix.size()) == length) {
    unsigned x = start;
    for (int p : prefix) x ^= Toggle(p);
    if (x == end) found.push_back(prefix);
    return;
  }
  for (int p = 0; p < kElements; ++p) {
    prefix.push_back(p);
    Enumerate(start, end, length, prefix, found);
    prefix.pop_back();
  }
}

// The chi-square quantile at 1 - 0.001 (Wilson and Hilferty).
double ChiSquareCritical(int df) {
  const double z = 3.090232;  // the standard normal quantile at 0.999
  const double a = 2.0 / (9.0 * df);
  return df * std::pow(1 - a + z * std::sqrt(a), 3);
}

// One cell of a sampled distribution: its exact probability and how often
// the sampler gave it.
struct Cell {
  double probability = 0;
  long observed = 0;
};

struct ChiSquare {
  double statistic = 0;
  int df = 0;
};

// Pearson's statistic over the cells, those expected fewer than 5 times in
// `samples` draws pooled into one.
ChiSquare PooledChiSquare(const std::vector<Cell>& cells, int samples) {
  std::vector<Cell> pooled;
  Cell rest;
  for (const Cell& cell : cells) {
    if (cell.probability * samples >= 5) {
      pooled.push_back(cell);
    } else {
      rest.probability += cell.probability;
      rest.observed += cell.observed;
    }
  }
  if (rest.probability * samples >= 1) pooled.push_back(rest);
  ChiSquare result;
  for (const Cell& cell : pooled) {
    const double expected = cell.probability * samples;
    result.statistic += (cell.observed - expected) * (cell.observed - expected) / expected;
  }
  result.df = static_cast<int>(pooled.size()) - 1;
  return result;
}

// The three actors' two waves, bit p of start and end for the pair
// kPairList[p], the pairs of missing_at_end missing in the second wave, at
// the test's parameters, with a chain made for them.
void PreparePanel(testing::ChainProject& project, unsigned start, unsigned end, unsigned missing_at_end) {
  ModelSpecification& spec = project.spec;
  for (int p = 0; p < kPairs; ++p) {
    SetObservedTie(kPairList[p].i, kPairList[p].j, 1, ((start >> p) & 1u) != 0);
    SetObservedTie(kPairList[p].i, kPairList[p].j, 2, ((end >> p) & 1u) != 0);
    SetTieMissing(kPairList[p].i, kPairList[p].j, 2, ((missing_at_end >> p) & 1u) != 0);
  }
  PrepareData(spec, project.out);
  spec.RateValues[1] = std::log(kRate);
  spec.ObjectiveValues[1] = kOutDegree;
  spec.ObjectiveValues[2] = kReciprocity;
  MLInitialise(spec, spec.ParameterCount, 0, project.theta, project.out, project.log);
  ASSERT_TRUE(CheckChain(spec, project.out, project.log, true)) << spec.ChainErrorText;
}

TEST(MH_StepStatistics, ChainsAreSampledWithTheirProbabilities) {
  // Wave 1: 1->2, 2->1, 3->1. Wave 2 adds 1->3 and drops 2->1.
  testing::ChainProject project(kActors, 0, 1);
  ModelSpecification& spec = project.spec;
  unsigned start = 0;
  unsigned end = 0;
  for (const Pair& tie : {Pair{1, 2}, Pair{2, 1}, Pair{3, 1}}) start |= 1u << PairIndex(tie.i, tie.j);
  end = start ^ (1u << PairIndex(1, 3)) ^ (1u << PairIndex(2, 1));
  ASSERT_NO_FATAL_FAILURE(PreparePanel(project, start, end, 0));

  // The weights by length, over network states: exact for every length up
  // to kLongest.
  constexpr int kLongest = 40;
  std::vector<double> length_weight(kLongest + 1, 0.0);
  {
    std::vector<double> reach(1u << kPairs, 0.0), next(reach.size());
    reach[start] = 1.0;
    for (int m = 1; m <= kLongest; ++m) {
      std::fill(next.begin(), next.end(), 0.0);
      for (unsigned x = 0; x < reach.size(); ++x) {
        if (reach[x] == 0) continue;
        for (int p = 0; p < kElements; ++p) next[x ^ Toggle(p)] += reach[x] * ChangeProbabilityOf(x, p);
      }
      reach.swap(next);
      length_weight[m] = reach[end] * std::exp(TimeTerm(m));
    }
  }
  double total = 0;
  for (double w : length_weight) total += w;
  // Beyond kLongest: the sequences of m opportunities have summed
  // probability at most that of m opportunities.
  double tail_bound = 0;
  for (int m = kLongest + 1; m < 5000; ++m) tail_bound += std::exp(TimeTerm(m));
  ASSERT_LT(tail_bound / total, 1e-9);

  // The first chain's stored log-likelihood is the one computed here.
  {
    const ChangeChain& c = Chain;
    std::vector<int> sequence;
    double stored = c.TimeTerm;
    for (int e = c.such[0]; e != 1; e = c.such[e]) {
      sequence.push_back(PairIndex(c.ih[e], c.jh[e]));
      stored += c.lprobs[e];
    }
    ASSERT_NEAR(stored, std::log(SequenceWeight(start, sequence)), 1e-9);
  }

  // Cells: each order of 2 and of 3 opportunities, then one per length;
  // cells of small expectation are pooled below.
  std::vector<Cell> cells;
  std::map<std::vector<int>, int> order_cell;
  for (int length : {2, 3}) {
    std::vector<std::vector<int>> found;
    std::vector<int> prefix;
    Enumerate(start, end, length, prefix, found);
    double sum = 0;
    for (const auto& sequence : found) {
      order_cell[sequence] = static_cast<int>(cells.size());
      cells.push_back({SequenceWeight(start, sequence) / total, 0});
      sum += SequenceWeight(start, sequence);
    }
    ASSERT_NEAR(sum, length_weight[length], 1e-12 * total);
  }
  constexpr int kLastLengthCell = 14;
  std::vector<int> length_cell(kLongest + 1, -1);
  for (int m = 4; m <= kLongest; ++m) {
    if (m <= kLastLengthCell) {
      length_cell[m] = static_cast<int>(cells.size());
      cells.push_back({length_weight[m] / total, 0});
    } else {
      length_cell[m] = length_cell[kLastLengthCell];
      cells[length_cell[m]].probability += length_weight[m] / total;
    }
  }

  // The run: burn-in, then one chain every kThinning steps.
  int32_t seed = 77031;
  InitialiseGenerator(Generators().MainGenerator, seed, false);
  constexpr int kBurnIn = 20000;
  constexpr int kThinning = 200;
  constexpr int kSamples = 60000;
  for (int step = 0; step < kBurnIn; ++step) MH_Step(spec, project.out, project.log);
  std::vector<int> sampled_cell(kSamples);
  std::vector<int> sampled_length(kSamples);
  std::vector<int> sequence;
  for (int sample = 0; sample < kSamples; ++sample) {
    for (int step = 0; step < kThinning; ++step) MH_Step(spec, project.out, project.log);
    const ChangeChain& c = Chain;
    sequence.clear();
    for (int e = c.such[0]; e != 1; e = c.such[e]) sequence.push_back(PairIndex(c.ih[e], c.jh[e]));
    const int length = static_cast<int>(sequence.size());
    ASSERT_TRUE(length >= 2 && length <= kLongest) << length;
    const int cell = length <= 3 ? order_cell.at(sequence) : length_cell[length];
    sampled_cell[sample] = cell;
    sampled_length[sample] = length;
    ++cells[cell].observed;
  }
  ASSERT_TRUE(CheckChain(spec, project.out, project.log, true)) << spec.ChainErrorText;
  EXPECT_EQ(spec.ChainErrorText, "");

  // The samples are close to independent: the lag-1 autocorrelations of
  // the chain length and of the indicator of the likelier order of two
  // changes (standard error about 1 / sqrt(kSamples)).
  const auto lag_correlation = [&](const auto& value) {
    double mean = 0;
    for (int s = 0; s < kSamples; ++s) mean += value(s);
    mean /= kSamples;
    double lag = 0;
    double variance = 0;
    for (int s = 0; s < kSamples; ++s) {
      const double a = value(s) - mean;
      variance += a * a;
      if (s > 0) lag += a * (value(s - 1) - mean);
    }
    return lag / variance;
  };
  const double length_lag = lag_correlation([&](int s) { return static_cast<double>(sampled_length[s]); });
  const double order_lag = lag_correlation([&](int s) { return sampled_cell[s] == 0 ? 1.0 : 0.0; });
  EXPECT_LT(std::fabs(length_lag), 0.03);
  EXPECT_LT(std::fabs(order_lag), 0.03);

  const auto [chi2, df] = PooledChiSquare(cells, kSamples);
  ASSERT_GE(df, 20);
  std::printf("chi-square %.2f with %d degrees of freedom (critical %.2f)\n", chi2, df, ChiSquareCritical(df));
  EXPECT_LT(chi2, ChiSquareCritical(df));
  // The orders of the two necessary changes, and the chains of two changes
  // against longer ones, on their own.
  const double two = cells[0].probability + cells[1].probability;
  const long two_observed = cells[0].observed + cells[1].observed;
  EXPECT_NEAR(static_cast<double>(two_observed) / kSamples, two, 3.3 * std::sqrt(two * (1 - two) / kSamples));
}


// Ties missing at the second observation: the chain may end with each of
// them present or absent, and the sampler must weigh every end by the
// probability of the chains that lead there. Here wave 2 observes 1->3 added
// and leaves 2->1 (present at wave 1) and 3->2 (absent) missing; the cells
// are the chain length for each of the four end values of the two missing
// ties, their exact probabilities summed over all chains in this file.
TEST(MH_StepStatistics, TiesMissingAtTheEndEndEitherWayWithTheirProbabilities) {
  testing::ChainProject project(kActors, 0, 1);
  ModelSpecification& spec = project.spec;
  unsigned start = 0;
  for (const Pair& tie : {Pair{1, 2}, Pair{2, 1}, Pair{3, 1}}) start |= 1u << PairIndex(tie.i, tie.j);
  const unsigned observed_end = (start ^ (1u << PairIndex(1, 3))) & ~(1u << PairIndex(2, 1));
  const unsigned missing = (1u << PairIndex(2, 1)) | (1u << PairIndex(3, 2));
  ASSERT_NO_FATAL_FAILURE(PreparePanel(project, start, observed_end, missing));

  // The ends: the observed ties as observed, the missing ones either way;
  // end e sets 2->1 by its bit 0 and 3->2 by its bit 1.
  const auto end_of = [&](int e) {
    unsigned x = observed_end & ~missing;
    if ((e & 1) != 0) x |= 1u << PairIndex(2, 1);
    if ((e & 2) != 0) x |= 1u << PairIndex(3, 2);
    return x;
  };
  constexpr int kEnds = 4;
  constexpr int kLongest = 40;
  std::vector<std::vector<double>> weight(kEnds, std::vector<double>(kLongest + 1, 0.0));
  {
    std::vector<double> reach(1u << kPairs, 0.0), next(reach.size());
    reach[start] = 1.0;
    for (int m = 1; m <= kLongest; ++m) {
      std::fill(next.begin(), next.end(), 0.0);
      for (unsigned x = 0; x < reach.size(); ++x) {
        if (reach[x] == 0) continue;
        for (int p = 0; p < kElements; ++p) next[x ^ Toggle(p)] += reach[x] * ChangeProbabilityOf(x, p);
      }
      reach.swap(next);
      for (int e = 0; e < kEnds; ++e) weight[e][m] = reach[end_of(e)] * std::exp(TimeTerm(m));
    }
  }
  double total = 0;
  std::vector<double> end_total(kEnds, 0.0);
  for (int e = 0; e < kEnds; ++e) {
    for (double w : weight[e]) end_total[e] += w;
    total += end_total[e];
  }
  double tail_bound = 0;
  for (int m = kLongest + 1; m < 5000; ++m) tail_bound += std::exp(TimeTerm(m));
  ASSERT_LT(tail_bound / total, 1e-9);
  // Every end comes often enough in the run to be tested (hundreds of
  // times).
  for (int e = 0; e < kEnds; ++e) ASSERT_GT(end_total[e] / total, 0.01) << "end " << e;

  static constexpr int kLastLengthCell = 10;
  std::vector<Cell> cells(kEnds * kLastLengthCell);
  const auto cell_of = [](int e, int m) { return e * kLastLengthCell + std::min(m, kLastLengthCell) - 1; };
  for (int e = 0; e < kEnds; ++e) {
    for (int m = 1; m <= kLongest; ++m) cells[cell_of(e, m)].probability += weight[e][m] / total;
  }

  int32_t seed = 52207;
  InitialiseGenerator(Generators().MainGenerator, seed, false);
  constexpr int kBurnIn = 20000;
  constexpr int kThinning = 200;
  constexpr int kSamples = 40000;
  for (int step = 0; step < kBurnIn; ++step) MH_Step(spec, project.out, project.log);
  std::vector<int> sampled_end(kSamples);
  for (int sample = 0; sample < kSamples; ++sample) {
    for (int step = 0; step < kThinning; ++step) MH_Step(spec, project.out, project.log);
    const ChangeChain& c = Chain;
    unsigned x = start;
    int length = 0;
    for (int e = c.such[0]; e != 1 && length <= kLongest; e = c.such[e]) {
      x ^= Toggle(PairIndex(c.ih[e], c.jh[e]));
      ++length;
    }
    ASSERT_TRUE(length >= 1 && length <= kLongest) << length;
    ASSERT_EQ(x & ~missing, observed_end & ~missing);
    const int end = (((x >> PairIndex(2, 1)) & 1u) != 0 ? 1 : 0) + (((x >> PairIndex(3, 2)) & 1u) != 0 ? 2 : 0);
    sampled_end[sample] = end;
    ++cells[cell_of(end, length)].observed;
  }
  ASSERT_TRUE(CheckChain(spec, project.out, project.log, true)) << spec.ChainErrorText;
  EXPECT_EQ(spec.ChainErrorText, "");

  // The thinned samples are close to independent in their end value.
  double mean = 0;
  for (int s = 0; s < kSamples; ++s) mean += sampled_end[s] & 1;
  mean /= kSamples;
  double lag = 0;
  double variance = 0;
  for (int s = 0; s < kSamples; ++s) {
    const double a = (sampled_end[s] & 1) - mean;
    variance += a * a;
    if (s > 0) lag += a * ((sampled_end[s - 1] & 1) - mean);
  }
  EXPECT_LT(std::fabs(lag / variance), 0.05);

  const auto [chi2, df] = PooledChiSquare(cells, kSamples);
  ASSERT_GE(df, 20);
  std::printf("chi-square %.2f with %d degrees of freedom (critical %.2f)\n", chi2, df, ChiSquareCritical(df));
  EXPECT_LT(chi2, ChiSquareCritical(df));
  // Each end value on its own.
  for (int e = 0; e < kEnds; ++e) {
    const double p = end_total[e] / total;
    long observed = 0;
    for (int s = 0; s < kSamples; ++s) observed += sampled_end[s] == e ? 1 : 0;
    EXPECT_NEAR(static_cast<double>(observed) / kSamples, p, 3.3 * std::sqrt(p * (1 - p) / kSamples)) << "end " << e;
  }
}

// Two actors whose rates grow with their out-degree, so that the waiting
// times, and with them the time term, depend on the states the chain passes
// through (the normal approximation to the period length). The
// observations differ in one tie. The weights are exact for every length up
// to kLongest opportunities, by a recursion over the network and the number
// of opportunities in each rate class; the mass of the longer chains is
// bounded in the test (below 1e-9 of the total).
namespace two_actors {

constexpr double kRate = 0.8;
constexpr double kDegreeRate = 0.5;  // the out-degree effect on the rate
constexpr double kOutDegree = -0.5;
constexpr double kReciprocity = 1.5;
// Element 0 is the change of 1->2, 1 that of 2->1, 2 and 3 the
// opportunities without change of actors 1 and 2; a network is a two-bit
// mask.
constexpr int kTwoActorElements = 4;
constexpr std::array<Pair, kTwoActorElements> kTies{{{1, 2}, {2, 1}, {1, 1}, {2, 2}}};
unsigned Toggle(int p) { return p < 2 ? 1u << p : 0u; }

int OutDegree(unsigned x, int actor) { return static_cast<int>((x >> (actor - 1)) & 1u); }
double Lambda(unsigned x, int actor) { return kRate * std::exp(kDegreeRate * OutDegree(x, actor)); }
double TotalRate(unsigned x) { return Lambda(x, 1) + Lambda(x, 2); }
// The total rates take three values, by the number of ties.
int RateClass(unsigned x) { return OutDegree(x, 1) + OutDegree(x, 2); }
double ClassRate(int rate_class) {
  return kRate * ((2 - rate_class) + rate_class * std::exp(kDegreeRate));
}

// Actor i has the opportunity with probability lambda_i / Lambda and
// toggles its one tie or does nothing, by the objective-function gain.
double ChangeProbabilityOf(unsigned x, int p) {
  const int i = kTies[p].i;
  const int tie = i - 1;  // the element that changes i's tie
  const unsigned other = 1u << (1 - tie);
  const double sign = ((x >> tie) & 1u) != 0 ? -1.0 : 1.0;
  const double gain = sign * (kOutDegree + kReciprocity * ((x & other) != 0 ? 1.0 : 0.0));
  const double choice = p < 2 ? std::exp(gain) / (1 + std::exp(gain)) : 1 / (1 + std::exp(gain));
  return Lambda(x, i) / TotalRate(x) * choice;
}

double TimeTermOf(double wait, double square) {
  return -0.5 * std::log(square) - (1 - wait) * (1 - wait) / (2 * square);
}

double SequenceWeight(unsigned start, const std::vector<int>& sequence) {
  double weight = 1;
  double wait = 0;
  double square = 0;
  unsigned x = start;
  for (int p : sequence) {
    weight *= ChangeProbabilityOf(x, p);
    wait += 1 / TotalRate(x);
    square += 1 / (TotalRate(x) * TotalRate(x));
    x ^= Toggle(p);
  }
  return weight * std::exp(TimeTermOf(wait, square));
}

int ElementOf(const ChangeChain& c, int e) {
  if (c.NoChange(e)) return c.ih[e] == 1 ? 2 : 3;
  return c.ih[e] == 1 ? 0 : 1;
}

TEST(MH_StepStatistics, WithStateDependentRatesChainsAreSampledWithTheirProbabilities) {
  // Wave 1: 1->2. Wave 2: 1->2 and 2->1.
  const unsigned start = 1u;
  const unsigned end = 3u;
  testing::ChainProject project(2, 0, 1);
  ModelSpecification& spec = project.spec;
  for (int p = 0; p < 2; ++p) {
    SetObservedTie(kTies[p].i, kTies[p].j, 1, ((start >> p) & 1u) != 0);
    SetObservedTie(kTies[p].i, kTies[p].j, 2, ((end >> p) & 1u) != 0);
  }
  PrepareData(spec, project.out);
  spec.RateValues[1] = std::log(kRate);
  spec.RateIncluded[spec.NumberOfWaves] = true;
  spec.RateValues[spec.NumberOfWaves] = kDegreeRate;
  spec.ObjectiveValues[1] = kOutDegree;
  spec.ObjectiveValues[2] = kReciprocity;
  MLInitialise(spec, spec.ParameterCount, 0, project.theta, project.out, project.log);
  ASSERT_TRUE(CheckChain(spec, project.out, project.log, true)) << spec.ChainErrorText;
  {
    const ChangeChain& c = Chain;
    std::vector<int> sequence;
    double stored = c.TimeTerm;
    for (int e = c.such[0]; e != 1; e = c.such[e]) {
      sequence.push_back(ElementOf(c, e));
      stored += c.lprobs[e];
    }
    ASSERT_NEAR(stored, std::log(SequenceWeight(start, sequence)), 1e-9);
  }

  // Summed change probabilities by network and by the number of states of
  // each rate class passed; the time term follows from the counts.
  constexpr int kLongest = 130;
  std::vector<double> length_weight(kLongest + 1, 0.0);
  {
    using Key = std::array<int, 4>;  // network, counts of classes 0, 1, 2
    std::map<Key, double> reach{{Key{static_cast<int>(start), 0, 0, 0}, 1.0}};
    for (int m = 1; m <= kLongest; ++m) {
      std::map<Key, double> next;
      for (const auto& [key, weight] : reach) {
        const auto x = static_cast<unsigned>(key[0]);
        for (int p = 0; p < kTwoActorElements; ++p) {
          Key to = key;
          to[0] = static_cast<int>(x ^ Toggle(p));
          ++to[1 + RateClass(x)];
          next[to] += weight * ChangeProbabilityOf(x, p);
        }
      }
      reach.swap(next);
      for (const auto& [key, weight] : reach) {
        if (key[0] != static_cast<int>(end)) continue;
        double wait = 0;
        double square = 0;
        for (int k = 0; k < 3; ++k) {
          wait += key[1 + k] / ClassRate(k);
          square += key[1 + k] / (ClassRate(k) * ClassRate(k));
        }
        length_weight[m] += weight * std::exp(TimeTermOf(wait, square));
      }
    }
  }
  double total = 0;
  for (double w : length_weight) total += w;
  // Beyond kLongest: the element probabilities of m opportunities sum to
  // at most 1, and the time term is at most its largest value with the
  // waiting times between m / the largest and m / the smallest total rate
  // (the sum's mean then lies beyond the period).
  const double smallest = ClassRate(0);
  const double largest = ClassRate(2);
  ASSERT_GT(kLongest, largest);
  double tail_bound = 0;
  for (int m = kLongest + 1; m < 5000; ++m) {
    const double over = m / largest - 1;
    tail_bound += std::exp(-0.5 * std::log(m / (largest * largest)) - over * over * smallest * smallest / (2.0 * m));
  }
  ASSERT_LT(tail_bound / total, 1e-9);

  // Cells: each order of up to kLastOrders opportunities, then one per
  // length up to kLastLength and one for the longer chains.
  std::vector<Cell> cells;
  std::map<std::vector<int>, int> order_cell;
  constexpr int kLastOrders = 4;
  for (int length = 1; length <= kLastOrders; ++length) {
    double sum = 0;
    int orders = 1;
    for (int k = 0; k < length; ++k) orders *= kTwoActorElements;
    for (int code = 0; code < orders; ++code) {
      std::vector<int> sequence;
      unsigned x = start;
      for (int k = 0, rest = code; k < length; ++k, rest /= kTwoActorElements) {
        sequence.push_back(rest % kTwoActorElements);
        x ^= Toggle(sequence.back());
      }
      if (x != end) continue;
      order_cell[sequence] = static_cast<int>(cells.size());
      cells.push_back({SequenceWeight(start, sequence) / total, 0});
      sum += SequenceWeight(start, sequence);
    }
    ASSERT_NEAR(sum, length_weight[length], 1e-12 * total);
  }
  constexpr int kLastLength = 14;
  std::vector<int> length_cell(kLongest + 1, -1);
  for (int m = kLastOrders + 1; m <= kLongest; ++m) {
    if (m <= kLastLength) {
      length_cell[m] = static_cast<int>(cells.size());
      cells.push_back({length_weight[m] / total, 0});
    } else {
      length_cell[m] = length_cell[kLastLength];
      cells[length_cell[m]].probability += length_weight[m] / total;
    }
  }

  int32_t seed = 50417;
  InitialiseGenerator(Generators().MainGenerator, seed, false);
  // Opportunities without change mix more slowly: a wider thinning.
  constexpr int kThinning = 500;
  constexpr int kSamples = 30000;
  for (int step = 0; step < 20000; ++step) MH_Step(spec, project.out, project.log);
  std::vector<int> sequence;
  std::vector<int> sampled_length(kSamples);
  for (int sample = 0; sample < kSamples; ++sample) {
    for (int step = 0; step < kThinning; ++step) MH_Step(spec, project.out, project.log);
    const ChangeChain& c = Chain;
    sequence.clear();
    for (int e = c.such[0]; e != 1; e = c.such[e]) sequence.push_back(ElementOf(c, e));
    const int length = static_cast<int>(sequence.size());
    ASSERT_TRUE(length >= 1 && length <= kLongest) << length;
    ++cells[length <= kLastOrders ? order_cell.at(sequence) : length_cell[length]].observed;
    sampled_length[sample] = length;
  }
  EXPECT_EQ(spec.ChainErrorText, "");
  {
    // Close to independent samples: the lag-1 autocorrelation of the length.
    double mean = 0;
    for (int length : sampled_length) mean += length;
    mean /= kSamples;
    double lag = 0;
    double variance = 0;
    for (int s = 0; s < kSamples; ++s) {
      variance += (sampled_length[s] - mean) * (sampled_length[s] - mean);
      if (s > 0) lag += (sampled_length[s] - mean) * (sampled_length[s - 1] - mean);
    }
    EXPECT_LT(std::fabs(lag / variance), 0.03);
  }

  const auto [chi2, df] = PooledChiSquare(cells, kSamples);
  ASSERT_GE(df, 10);
  std::printf("chi-square %.2f with %d degrees of freedom (critical %.2f)\n", chi2, df, ChiSquareCritical(df));
  EXPECT_LT(chi2, ChiSquareCritical(df));
}

}  // namespace two_actors
}  // namespace
}  // namespace malvexa
