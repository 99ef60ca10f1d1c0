/*
 * Runs the sampling steps of the estimation on small projects and compares what they leave behind
 * with an independent result: a hand calculation, a renewal of the whole chain from scratch, or a
 * second run along another path. The steps pass their results through shared globals, chiefly
 * Chain, BayesSampler, ModelCore and the two random generators. A test therefore builds a
 * SamplingProject first, then a chain, either from a written list of elements or with
 * MLInitialise, and sets the sampler values and seeds that its step needs. Element 0 starts the
 * linked chain and element 1 ends it, so actors, parameters and coefficients are the things
 * counted from 1. In the parameter vector, position 1 is the log rate and the objective-function
 * parameters follow it.
 */
#include "programs/estimation/sampling/sampling_cycle.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lib/model/change_rates.h"
#include "lib/model/model_core_globals.h"
#include "lib/model/revise_definition.h"
#include "lib/project/generator_slots.h"
#include "lib/project/parameter_tables.h"
#include "programs/estimation/likelihood/chain_probabilities.h"
#include "programs/estimation/likelihood/change_chain.h"
#include "programs/estimation/likelihood/mh_steps.h"
#include "programs/estimation/sampling/ml_initialise.h"
#include "programs/estimation/likelihood/ml_scores.h"
#include "programs/estimation/sampling/score_function.h"
#include "programs/estimation/tests/sampling_project.h"

namespace malvexa {
namespace {

using testing::HandChoiceLogLikelihood;
using testing::ReadWholeFile;
using testing::SamplingProject;

// A chain with tie changes and opportunities without change of several
// actors, one tie changing twice.
const std::vector<std::pair<int, int>> kSomeElements{{1, 2}, {3, 3}, {2, 1}, {1, 2}, {4, 5}, {5, 5},
                                                     {2, 4}, {1, 1}, {6, 3}, {3, 6}, {4, 4}};

// A stored log-probability is the sum of two terms, the log share of the actor in the total rate
// and the log-probability of its choice. Taking away the first must leave what ChainLogLikelihood
// returns for the element. With six equal actors the share is -ln 6, about -1.792, so a stored
// -3.0 would go with a part of -1.208.
TEST(ChainLogLikelihood, PartsAreTheChoicePartsOfTheStoredProbabilities) {
  SamplingProject p(6, 5, 17);
  ASSERT_TRUE(p.ChainOf(kSomeElements)) << p.spec.ChainErrorText;
  const ChangeChain& c = Chain;
  R_Ar sums;
  R_Ar parts(c.Available + 1, 0.0);
  bool error = false;
  std::string message;
  const double total = ChainLogLikelihood(p.spec, sums, ModelCore.ActorRandomCoefficients, parts, error, message,
                                          p.out, p.log);
  ASSERT_FALSE(error) << message;
  // Every actor has the same rate here: ln(lambda_i / Lambda) = -ln n.
  const double actorShare = -std::log(6.0);
  double sum = 0;
  int walked = 0;
  for (int e = c.such[0]; e != 1; e = c.such[e], ++walked) {
    EXPECT_NEAR(parts[e], c.lprobs[e] - actorShare, 1e-10) << "element " << e;
    sum += parts[e];
  }
  // Guards the comparison above against a walk that ends early: all 11 listed elements must have
  // been met, with the start and end elements left out of the count.
  EXPECT_EQ(walked, static_cast<int>(kSomeElements.size()));
  EXPECT_NEAR(total, sum, 1e-10);
  EXPECT_NEAR(sums[0], total, 1e-12);
  std::vector<double> handSums;
  // The second check does not use the chain's stored values at all. It works from the element list
  // with out-degree -1.0 and reciprocity 1.2; the empty argument stands for no actor coefficients.
  // Entry 0 of the sums is the total and entries 1 to 6 are the shares of the actors, so a part
  // booked to the wrong actor shows even when the total is right.
  const double hand = HandChoiceLogLikelihood(6, kSomeElements, -1.0, 1.2, {}, &handSums);
  EXPECT_NEAR(total, hand, 1e-10);
  for (int a = 1; a <= 6; ++a) EXPECT_NEAR(sums[a], handSums[a], 1e-10) << "actor " << a;
}

TEST(ChainLogLikelihood, FollowsTheLinksWhereTheChainsOrderDiffersFromThem) {
  SamplingProject p(6, 5, 17);
  ASSERT_TRUE(p.ChainOf(kSomeElements)) << p.spec.ChainErrorText;
  ChangeChain& c = Chain;
  // Folds the error flag into the result, so that one returned number tells a failed evaluation
  // (NaN) from a value. The parts are cleared before each call, which keeps the results of an
  // earlier order from passing for those of a later one.
  const auto evaluate = [&](R_Ar& parts, std::string& message) {
    R_Ar sums;
    parts.assign(c.Available + 1, 0.0);
    bool error = false;
    const double total = ChainLogLikelihood(p.spec, sums, ModelCore.ActorRandomCoefficients, parts, error, message,
                                            p.out, p.log);
    return error ? std::nan("") : total;
  };
  R_Ar expectedParts;
  std::string message;
  const double expected = evaluate(expectedParts, message);
  ASSERT_FALSE(std::isnan(expected)) << message;
  const std::vector<int32_t> kept = c.Order;
  // The order lists the start and end elements as well, hence 11 + 2 = 13 entries.
  ASSERT_EQ(kept.size(), kSomeElements.size() + 2);
  // Two elements out of place, the order given up, and a first entry that
  // is not the start.
  std::vector<std::vector<int32_t>> orders{kept, {}, kept};
  // Entries 3 and 4 are the changes (2,1) and (1,2). Their order matters for the result: actor 2's
  // choice depends through reciprocity on whether the tie from 1 to 2 is present, and the second
  // (1,2) changes just that tie. Evaluating in the swapped order would therefore give other parts.
  std::swap(orders[0][3], orders[0][4]);
  orders[2][0] = orders[2][1];
  for (const std::vector<int32_t>& order : orders) {
    c.Order = order;
    R_Ar parts;
    const double total = evaluate(parts, message);
    ASSERT_FALSE(std::isnan(total)) << message;
    // Compared exactly and not within a tolerance: whatever the order holds, the same elements
    // have to be evaluated in the same sequence, which gives the same rounding.
    EXPECT_EQ(total, expected);
    for (std::size_t e = 0; e < parts.size(); ++e) EXPECT_EQ(parts[e], expectedParts[e]) << "element " << e;
  }
  // Links that do not reach the end element are an error, whatever the
  // order says.
  c.Order = kept;
  const int32_t link = c.such[kept[5]];
  // Links the fifth element back to the second, so a walk goes round elements 2 to 5 and does not
  // come to element 1. The call has to notice this and return with an error instead of looping on.
  c.such[kept[5]] = kept[2];
  R_Ar parts;
  EXPECT_TRUE(std::isnan(evaluate(parts, message)));
  EXPECT_EQ(message, "The chain does not reach its end element in ChainLogLikelihood");
  // Chain is shared state, so the broken link is put back before the test ends.
  c.such[kept[5]] = link;
}

TEST(ChainLogLikelihood, TakesTheGivenCoefficientTable) {
  SamplingProject p(6, 5, 17, true, true);
  ASSERT_TRUE(p.ChainOf(kSomeElements)) << p.spec.ChainErrorText;
  const std::vector<double> b{0, 0.5, -0.7, 1.1, 0.0, -0.2, 0.3};
  // Row 0 is there only so that actors can be counted from 1, and column 1 holds the one
  // coefficient. Actor 4 has the value 0.0, so the comparison also covers an actor whose choices
  // the coefficient leaves alone.
  rrarray table(7, R_Ar(2, 0.0));
  for (int i = 1; i <= 6; ++i) table[i][1] = b[i];
  R_Ar sums;
  R_Ar parts(Chain.Available + 1, 0.0);
  bool error = false;
  std::string message;
  const double total = ChainLogLikelihood(p.spec, sums, table, parts, error, message, p.out, p.log);
  ASSERT_FALSE(error) << message;
  std::vector<double> handSums;
  EXPECT_NEAR(total, HandChoiceLogLikelihood(6, kSomeElements, -1.0, 1.2, b, &handSums), 1e-10);
  for (int a = 1; a <= 6; ++a) EXPECT_NEAR(sums[a], handSums[a], 1e-10) << "actor " << a;
}

// The chain's elements, and the states of both generators.
struct ChainRecord {
  std::vector<std::pair<int, int>> elements;
  // A draw made after the run. Two runs that used a different number of draws from the main
  // generator would go on with different numbers, even if their chains happened to be equal.
  double nextUniform = 0;
  uint32_t runtime = 0;
  bool operator==(const ChainRecord&) const = default;
};

// Both variants start from a freshly built project and chain, and the main generator is seeded
// after MLInitialise, right before the loop. From there on, the only difference between two calls
// is whether a step goes through SamplingCycle or straight to MH_Step.
ChainRecord RunSteps(bool throughCycle) {
  SamplingProject p(6, 5, 17);
  MLInitialise(p.spec, p.spec.ParameterCount, 0, p.theta, p.out, p.log);
  // An EXPECT and not an ASSERT, because the function returns a value and googletest's ASSERT
  // macros need a void function.
  EXPECT_TRUE(Chain.SetUp());
  int32_t seed = 991;
  InitialiseGenerator(Generators().MainGenerator, seed, false);
  for (int s = 0; s < 300; ++s) {
    if (throughCycle) {
      bool error = false;
      std::string message;
      SamplingCycle(p.spec, p.spec.ParameterCount, error, message, p.out, p.log);
      EXPECT_FALSE(error) << message;
    } else {
      MH_Step(p.spec, p.out, p.log);
    }
  }
  ChainRecord record;
  // The elements are read before the extra uniform is drawn, so the record describes the chain
  // exactly as the 300 steps left it.
  record.elements = SamplingProject::Elements();
  record.nextUniform = Uniform(Generators().MainGenerator);
  record.runtime = Runtime.RuntimeSeed;
  return record;
}

TEST(SamplingCycle, InPlainMaximumLikelihoodIsOneChainStep) {
  const ChainRecord cycles = RunSteps(true);
  const ChainRecord steps = RunSteps(false);
  EXPECT_EQ(cycles.elements, steps.elements);
  EXPECT_EQ(cycles.nextUniform, steps.nextUniform);
  // The runtime generator serves the Bayesian draws. Its state has to be 0 after both runs, so a
  // plain maximum likelihood cycle that drew from it would fail here even with the right chain.
  EXPECT_EQ(cycles.runtime, 0u);
  EXPECT_EQ(steps.runtime, 0u);
}

TEST(SamplingCycle, CountsAcceptedChainSteps) {
  SamplingProject p(6, 5, 17);
  MLInitialise(p.spec, p.spec.ParameterCount, 0, p.theta, p.out, p.log);
  int32_t seed = 5;
  InitialiseGenerator(Generators().MainGenerator, seed, false);
  int accepted = 0;
  for (int s = 0; s < 200; ++s) {
    bool error = false;
    std::string message;
    SamplingCycle(p.spec, p.spec.ParameterCount, error, message, p.out, p.log);
    // LastStepAccepted tells only about the latest step, so it is read after every cycle and
    // summed here, to be compared with the running total that the cycle keeps itself.
    if (Chain.LastStepAccepted) ++accepted;
  }
  // Without this, a run in which both counts stayed at zero would pass the comparison below.
  EXPECT_GT(accepted, 0);
  EXPECT_EQ(BayesSampler.State.Accumulators[kChainStepsAccepted], accepted);
}

// The stored rates, log-probabilities and time term against a renewal from
// scratch.
void ExpectStoredProbabilitiesCurrent(SamplingProject& p) {
  ChangeChain& c = Chain;
  // The copies have to be taken before the renewal, which writes its results into the same arrays.
  // The renewal from 0 to 1 spans the whole chain and stays in place afterwards: a caller that
  // goes on sampling continues from fresh values, so an error that builds up slowly shows only if
  // the steps before one check are enough to reveal it.
  const std::vector<double> lprobs = c.lprobs;
  const std::vector<double> rates = c.rates;
  const double timeTerm = c.TimeTerm;
  RenewRateslprobs(p.spec, 0, 1, p.out, p.log);
  // Goes through the slots by number and not along the links; slots that are not in use hold no
  // current values and are passed over.
  for (int e = 1; e <= c.Available; ++e) {
    if (!c.Active(e)) continue;
    EXPECT_NEAR(lprobs[e], c.lprobs[e], 1e-9) << "element " << e;
    EXPECT_NEAR(rates[e], c.rates[e], 1e-9 * c.rates[e]) << "element " << e;
  }
  // The added 1 makes the tolerance absolute near zero and relative for large terms: a time term
  // of -50 may differ by 5.1e-8.
  EXPECT_NEAR(timeTerm, c.TimeTerm, 1e-9 * (1 + std::fabs(c.TimeTerm)));
}

TEST(UpdateRateParameters, DrawsWithTheRoundedPriorShapePlusTheOpportunities) {
  SamplingProject p(6, 5, 17);
  // 37 opportunities: every actor six or seven times, without change.
  std::vector<std::pair<int, int>> elements;
  // 37 is 6 * 6 + 1, so actor 1 gets seven opportunities and the others six. An element with equal
  // indices leaves the network as it is, so the list needs no care about the states in between.
  for (int k = 0; k < 37; ++k) elements.emplace_back(1 + k % 6, 1 + k % 6);
  ASSERT_TRUE(p.ChainOf(elements));
  // TotNumber is one more than the number of opportunities, since it counts the end element too.
  ASSERT_EQ(Chain.TotNumber, 38);
  ASSERT_TRUE(Chain.ConstantRate);
  BayesSampler.RatePriorShape = 1.4;
  BayesSampler.RatePriorRate = 0.5;
  Runtime.RuntimeSeed = 12345;
  int shape = 0;
  bool error = false;
  std::string message;
  UpdateRateParameters(p.spec, shape, error, message, p.out, p.log);
  ASSERT_FALSE(error) << message;
  // The prior shape 1.4 is rounded to 1, and the 37 opportunities are added to it. A shape of 39
  // would mean that TotNumber itself had been used as the count.
  EXPECT_EQ(shape, 38);
  // The same draw again from the same generator state: Gamma(38, 6 + 0.5).
  Runtime.RuntimeSeed = 12345;
  // With a constant rate the number of opportunities is Poisson with mean 6 times lambda, for six
  // actors over a period of length 1. A gamma prior then gives a gamma law again: shape 1 + 37 =
  // 38 and rate 6 + 0.5 = 6.5, with mean 38 / 6.5, about 5.85. The seed is set back first because
  // UpdateRateParameters has already moved the generator on.
  const double lambda = GammaIntegerShape(38, 6 * 1.0 + 0.5);
  EXPECT_NEAR(BayesSampler.theta[1], std::log(lambda), 1e-12);
  EXPECT_EQ(BayesSampler.State.Accumulators[kRateUpdates], 1.0);
  bool rateError = false;
  // The sampler's vector holds the logarithm of the rate. This asks the model itself, to show that
  // the new value has reached it and not just BayesSampler.
  EXPECT_NEAR(NetworkLambda(p.spec, 1, rateError, p.out, p.log), lambda, 1e-9 * lambda);
  ExpectStoredProbabilitiesCurrent(p);
}

TEST(UpdateRateParameters, ARateThatDependsOnTheNetworkIsAnErrorNotADraw) {
  SamplingProject p(6, 5, 17);
  ASSERT_TRUE(p.ChainOf(kSomeElements));
  // The flag is lowered by hand, as the project's own rate is the same for all states. The gamma
  // draw rests on the Poisson law of the count, which needs a constant total rate, so the update
  // has to refuse and leave both theta and its counter as they were.
  Chain.ConstantRate = false;
  const TPVector before = BayesSampler.theta;
  int shape = 0;
  bool error = false;
  std::string message;
  UpdateRateParameters(p.spec, shape, error, message, p.out, p.log);
  EXPECT_TRUE(error);
  EXPECT_FALSE(message.empty());
  EXPECT_EQ(BayesSampler.theta, before);
  EXPECT_EQ(BayesSampler.State.Accumulators[kRateUpdates], 0.0);
}

TEST(UpdateObjectiveParameters, AnAcceptedProposalLeavesTheChainCurrent) {
  SamplingProject p(6, 5, 17);
  ASSERT_TRUE(p.ChainOf(kSomeElements));
  // An identity factor makes the two proposals independent, each with the step size given by
  // ParameterScale. ObjectivePart repeats the objective-function parameters without the rate, so
  // its entry k belongs to theta[k + 1]; it is filled by hand here to agree with the start values.
  BayesSampler.ProposalFactor[1][1] = BayesSampler.ProposalFactor[2][2] = 1.0;
  BayesSampler.ObjectivePart[1] = -1.0;
  BayesSampler.ObjectivePart[2] = 1.2;
  BayesSampler.State.ParameterScale = 0.3;
  int accepted = 0;
  for (int s = 0; s < 20; ++s) {
    const TPVector before = BayesSampler.theta;
    bool error = false;
    std::string message;
    UpdateObjectiveParameters(p.spec, 3, error, message, p.out, p.log);
    ASSERT_FALSE(error) << message;
    // A rejected proposal leaves theta as it was, so a changed vector is the sign of an
    // acceptance. Only then is there something new to compare, and the count of such rounds has to
    // match the sampler's own.
    if (BayesSampler.theta == before) continue;
    ++accepted;
    EXPECT_EQ(BayesSampler.theta[1], before[1]);
    EXPECT_EQ(BayesSampler.theta[2], BayesSampler.ObjectivePart[1]);
    EXPECT_EQ(BayesSampler.theta[3], BayesSampler.ObjectivePart[2]);
    // The values used by the model are a separate copy, which has to follow theta on acceptance;
    // otherwise later chain steps would compute with the old parameters.
    EXPECT_EQ(p.spec.ObjectiveValues[1], BayesSampler.theta[2]);
    ExpectStoredProbabilitiesCurrent(p);
  }
  EXPECT_GT(accepted, 0);
  EXPECT_EQ(BayesSampler.State.Accumulators[kParameterUpdatesAccepted], accepted);
}

// A parameter that the definition fixes is neither drawn (the rate) nor
// proposed (an objective-function parameter): over many Bayesian cycles it
// keeps its value to the bit, while the others move.
TEST(UpdateParameters, AFixedParameterKeepsItsValueWhileTheOthersMove) {
  struct Case {
    const char* label;
    int fixed;  // parameter position: 1 the rate, 2 out-degree, 3 reciprocity
  };
  for (const Case c : {Case{"rate", 1}, Case{"out-degree", 2}, Case{"reciprocity", 3}}) {
    SCOPED_TRACE(c.label);
    SamplingProject p(6, 5, 17);
    p.spec.Bayesian = true;
    MLInitialise(p.spec, p.spec.ParameterCount, 0, p.theta, p.out, p.log);
    BayesSampler.theta = p.theta;
    BayesSampler.theta[c.fixed] = 0.8125;  // a value the draws would not give
    BayesSampler.Fixed[static_cast<std::size_t>(c.fixed)] = true;
    // Correlated proposals: a fixed parameter would move with the others.
    BayesSampler.ProposalFactor[1][1] = 1.0;
    // The second row (0.8, 0.6) has length 1, as 0.64 + 0.36 = 1, so both proposals have variance
    // 1 and their correlation is 0.8. A sampler that drew the joint step and then ignored the
    // fixed entry only in part would show up as movement in it.
    BayesSampler.ProposalFactor[2][1] = 0.8;
    BayesSampler.ProposalFactor[2][2] = 0.6;
    BayesSampler.State.ParameterScale = 0.5;
    Runtime.RuntimeSeed = 2024;
    const TPVector start = BayesSampler.theta;
    std::array<bool, 4> moved{};
    for (int s = 0; s < 300; ++s) {
      bool error = false;
      std::string message;
      SamplingCycle(p.spec, 3, error, message, p.out, p.log);
      ASSERT_FALSE(error) << message;
      ASSERT_EQ(BayesSampler.theta[c.fixed], 0.8125) << "cycle " << s;
      // One cycle with a different value is enough to count as moved, so a parameter that later
      // returns to its start is not taken for a fixed one.
      for (int k = 1; k <= 3; ++k) moved[static_cast<std::size_t>(k)] |= BayesSampler.theta[k] != start[k];
    }
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(moved[static_cast<std::size_t>(k)], k != c.fixed) << k;
    // The counter of rate draws has to stay at zero when the rate is the fixed parameter: the draw
    // is left out, not made and thrown away.
    EXPECT_EQ(BayesSampler.State.Accumulators[kRateUpdates] > 0, c.fixed != 1);
    ExpectStoredProbabilitiesCurrent(p);
  }
}

// A start file's value does not replace a fixed parameter's, and the
// sampler says so; without free objective-function parameters the proposal
// is not tuned.
TEST(InitialiseSampling, AFixedParameterKeepsTheDefinitionsValueOverFeeDat) {
  SamplingProject p(6, 5, 17);
  p.spec.Bayesian = true;
  {
    TextFile file("FEE.dat");
    file.Rewrite();
    file.Write("0.5\n-2\n0.7\n");
    file.Close();
  }
  BayesSampler.Fixed[2] = BayesSampler.Fixed[3] = true;
  const TPVector defined = p.theta;
  // Set to true beforehand, so the check below passes only if the call clears the flag itself.
  bool error = true;
  InitialiseSampling(p.spec, p.theta, 3, error, p.out);
  ASSERT_FALSE(error);
  EXPECT_EQ(p.theta[1], 0.5);
  EXPECT_EQ(p.theta[2], defined[2]);
  EXPECT_EQ(p.theta[3], defined[3]);
  EXPECT_EQ(BayesSampler.theta, p.theta);
  // The message is read back from the file on disk, so what is still buffered has to be written
  // out first.
  p.out.Flush();
  const std::string out = ReadWholeFile("chain.out");
  EXPECT_NE(out.find("FEE.dat gives parameter 2 the start value -2.000000, but the model definition fixes it at"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("FEE.dat gives parameter 3 the start value 0.700000"), std::string::npos) << out;
  std::filesystem::remove("FEE.dat");

  // Both objective-function parameters fixed: no round of tuning.
  MLInitialise(p.spec, p.spec.ParameterCount, 0, p.theta, p.out, p.log);
  BayesSampler.theta = p.theta;
  // A scale this wide is one that tuning would bring down. Finding exactly 50.0 afterwards shows
  // that no round was run, although TuningDone is set all the same.
  BayesSampler.State.ParameterScale = 50.0;
  std::string message;
  TuneProposals(p.spec, 3, error, message, p.out, p.log);
  ASSERT_FALSE(error) << message;
  EXPECT_TRUE(BayesSampler.TuningDone);
  EXPECT_EQ(BayesSampler.State.ParameterScale, 50.0);
  EXPECT_EQ(BayesSampler.theta[2], defined[2]);
  EXPECT_EQ(BayesSampler.theta[3], defined[3]);
}

TEST(AcceptRandomEffectsLikelihoods, TheAcceptedActorsTakeTheirProposedParts) {
  SamplingProject p(6, 5, 17, true, true);
  ASSERT_TRUE(p.ChainOf(kSomeElements));
  ChangeChain& c = Chain;
  rrarray& b = ModelCore.ActorRandomCoefficients;
  // The current coefficients 0.1 * i and the proposed ones -0.4 + 0.05 * i differ for every actor:
  // 0.1 against -0.35 for actor 1, 0.4 against -0.2 for actor 4. This is what lets the test demand
  // that the log-probabilities of accepted actors really change.
  for (int i = 1; i <= 6; ++i) b[i][1] = 0.1 * i;
  // The stored log-probabilities must belong to these coefficients before the parts are exchanged.
  // An accepted element is brought up to date from its current and its proposed part, and a stale
  // start value would carry its error along.
  RenewRateslprobs(p.spec, 0, 1, p.out, p.log);
  rrarray proposed = b;
  for (int i = 1; i <= 6; ++i) proposed[i][1] = -0.4 + 0.05 * i;
  bool error = false;
  std::string message;
  ChainLogLikelihood(p.spec, c.ActorChoiceSums, b, c.CurrentChoiceParts, error, message, p.out, p.log);
  ChainLogLikelihood(p.spec, c.ProposedActorChoiceSums, proposed, c.ProposedChoiceParts, error, message, p.out, p.log);
  ASSERT_FALSE(error) << message;
  // Copies from before the call: the acceptance changes the log-probabilities and the sums per
  // actor in place, and the rejected actors are checked against these to the last bit.
  const std::vector<double> before = c.lprobs;
  const std::vector<double> proposedSums = c.ProposedActorChoiceSums;
  const std::vector<double> currentSums = c.ActorChoiceSums;
  // Actors 1 and 4 accepted.
  BayesSampler.Accepted.assign(7, 0);
  BayesSampler.Accepted[1] = BayesSampler.Accepted[4] = 1;
  AcceptRandomEffectsLikelihoods(p.spec);
  for (int e = c.such[0]; e != 1; e = c.such[e]) {
    const int a = c.ih[e];
    if (a == 1 || a == 4) {
      EXPECT_NE(c.lprobs[e], before[e]) << "element " << e;
      EXPECT_EQ(c.CurrentChoiceParts[e], c.ProposedChoiceParts[e]);
    } else {
      EXPECT_EQ(c.lprobs[e], before[e]) << "element " << e;
    }
  }
  for (int a = 1; a <= 6; ++a) {
    EXPECT_EQ(c.ActorChoiceSums[a], (a == 1 || a == 4) ? proposedSums[a] : currentSums[a]) << "actor " << a;
  }
  // The stored probabilities are those of the table with the accepted rows.
  b[1][1] = proposed[1][1];
  // The table takes the proposed rows of just the two accepted actors, so a renewal from it has to
  // give what the exchange of parts gave without walking through the states again.
  b[4][1] = proposed[4][1];
  ExpectStoredProbabilitiesCurrent(p);
}

// A Bayesian project with random coefficients ready for cycles: chain,
// priors, proposals.
void PrepareBayesianEffects(SamplingProject& p) {
  // The order matters. The chain comes first, and MLInitialise computes its probabilities with the
  // coefficients of that moment. The coefficients are then replaced by -0.75, -0.45, up to 0.75,
  // which makes the stored probabilities out of date, so the whole chain is renewed before the
  // state of the coefficient steps is set from the new table.
  p.spec.Bayesian = true;
  MLInitialise(p.spec, p.spec.ParameterCount, 0, p.theta, p.out, p.log);
  BayesSamplerState& B = BayesSampler;
  B.theta = p.theta;
  B.ActorScales.assign(7, 1.2);
  B.Sigma[1][1] = 0.5;
  B.SigmaPriorDf = 1;
  B.SigmaPriorInverseScale[1][1] = 1.0;
  // Start values that vary, as drawn ones do: the covariance draw follows
  // their spread.
  for (int i = 1; i <= 6; ++i) ModelCore.ActorRandomCoefficients[i][1] = 0.3 * (i - 3.5);
  RenewRateslprobs(p.spec, 0, 1, p.out, p.log);
  ResetRandomEffectsState(11, B.Proposal, 0, ModelCore.ActorRandomCoefficients, B.ActorScales, 6, 1);
  B.FirstEffectsStepDone = true;
  B.State.ParameterScale = 0.5;
}

TEST(SamplingCycle, BayesianCyclesWithCoefficientsKeepTheStoredProbabilitiesCurrent) {
  SamplingProject p(6, 5, 17, true, true);
  PrepareBayesianEffects(p);
  ASSERT_TRUE(Chain.SetUp());
  for (int s = 0; s < 30; ++s) {
    bool error = false;
    std::string message;
    SamplingCycle(p.spec, 3, error, message, p.out, p.log);
    ASSERT_FALSE(error) << message;
  }
  // The rate is drawn once in each of the 30 cycles. The stored probabilities are compared only
  // after the last one, so an error left by any kind of update has the rest of the run to show
  // itself.
  EXPECT_EQ(BayesSampler.State.Accumulators[kRateUpdates], 30.0);
  EXPECT_GT(BayesSampler.State.Accumulators[kAcceptRateSum], 0.0);
  ExpectStoredProbabilitiesCurrent(p);
}

// What a Bayesian run of cycles leaves after each cycle: the parameters and
// the chain's stored probabilities, bit for bit.
struct CycleRecord {
  // The values are kept as their bit patterns. Comparing doubles would take 0.0 and -0.0 for equal
  // and a NaN for different from itself; here only identical results match.
  std::vector<uint64_t> bits;
  bool operator==(const CycleRecord&) const = default;
};

void Add(CycleRecord& r, double x) { r.bits.push_back(std::bit_cast<uint64_t>(x)); }

// With `reuse` false the stored choices are declared stale before each
// parameter update, so that every update evaluates the chain anew.
std::vector<CycleRecord> BayesianCycles(bool reuse) {
  SamplingProject p(6, 5, 17);
  p.spec.Bayesian = true;
  MLInitialise(p.spec, p.spec.ParameterCount, 0, p.theta, p.out, p.log);
  BayesSamplerState& B = BayesSampler;
  B.theta = p.theta;
  B.RateCount = 1;
  // The sampler is set up by hand here, so the proposal factor and the objective part, which has
  // to agree with theta, are filled in directly.
  B.ProposalFactor[1][1] = B.ProposalFactor[2][2] = 1.0;
  B.ObjectivePart[1] = p.theta[2];
  B.ObjectivePart[2] = p.theta[3];
  B.State.ParameterScale = 0.4;
  int32_t seed = 4242;
  InitialiseGenerator(Generators().MainGenerator, seed, false);
  std::vector<CycleRecord> records;
  for (int s = 0; s < 60; ++s) {
    bool error = false;
    std::string message;
    for (int step = 0; step < 10; ++step) MH_Step(p.spec, p.out, p.log);
    // Lowered once before each of the two updates, since the first may leave the stored choices
    // valid again and the second would then use them.
    if (!reuse) Chain.StoredChoicesValid = false;
    int shape = 0;
    UpdateRateParameters(p.spec, shape, error, message, p.out, p.log);
    EXPECT_FALSE(error) << message;
    if (!reuse) Chain.StoredChoicesValid = false;
    UpdateObjectiveParameters(p.spec, 3, error, message, p.out, p.log);
    EXPECT_FALSE(error) << message;
    if (reuse) {
      // If the stored choices did not hold after a cycle, this run would also evaluate in full,
      // and comparing it with the other run would prove nothing.
      EXPECT_TRUE(StoredChoicesHold(p.spec)) << "cycle " << s;
    }
    CycleRecord r;
    for (int k = 1; k <= 3; ++k) Add(r, B.theta[k]);
    const ChangeChain& c = Chain;
    for (int e = c.such[0]; e != 1; e = c.such[e]) {
      Add(r, c.rates[e]);
      Add(r, c.lprobs[e]);
    }
    Add(r, c.TimeTerm);
    records.push_back(r);
  }
  // Both accepted and rejected proposals have to be compared, so a run with hardly any acceptance
  // does not count as a test.
  EXPECT_GT(B.State.Accumulators[kParameterUpdatesAccepted], 5.0);
  return records;
}

TEST(SamplingCycle, BayesianUpdatesFromTheStoredChoicesAreThoseOfFullEvaluations) {
  const std::vector<CycleRecord> reused = BayesianCycles(true);
  // The first run leaves its parameters, counters and scale in the shared sampler; the second has
  // to start without them.
  BayesSampler.reset();
  const std::vector<CycleRecord> full = BayesianCycles(false);
  ASSERT_EQ(reused.size(), full.size());
  for (std::size_t s = 0; s < reused.size(); ++s) ASSERT_EQ(reused[s], full[s]) << "cycle " << s;
}

// Bayesian estimation keeps each element's change statistics with the
// chain: along random runs of chain steps, the log-likelihood of the
// choices from them under random parameter values is, bit for bit, the one
// evaluated in the states of the chain (which a copy of the coefficient
// table forces). The statistics are read by classes of options; a class
// table too small for the chain is emptied once in a pass and then left
// for the statistics themselves. The statistics kept as 16-bit integers
// (a long chain's store) give the same; with balance, whose statistics are
// fractions, that store keeps none and every pass walks the chain.
TEST(ChainLogLikelihood, FromTheKeptStatisticsItIsTheFullEvaluation) {
  struct Case {
    bool more;
    int classCapacity;
    bool byClasses;  // every pass read by classes
    bool narrow;     // the statistics kept as 16-bit integers
    bool balance;
  };
  const Case cases[] = {
      {false, kMostChoiceClasses, true, false, false}, {true, kMostChoiceClasses, true, false, false},
      {false, 1, false, false, false},                 {true, 3, false, false, false},
      {true, kMostChoiceClasses, true, true, false},   {true, 3, false, true, false},
      {false, kMostChoiceClasses, true, false, true},  {false, kMostChoiceClasses, true, true, true},
  };
  for (const auto& [more, classCapacity, byClasses, narrow, balance] : cases) {
    SCOPED_TRACE(::testing::Message() << "more " << more << ", capacity " << classCapacity << ", narrow " << narrow
                                      << ", balance " << balance);
    SamplingProject p(7, 6, 23);
    BayesSampler.Classes.capacity = classCapacity;
    if (more || balance) {
      p.spec.ObjectiveIncluded[3] = more;
      p.spec.EndowmentIncluded[1] = more;
      p.spec.ObjectiveIncluded[4] = balance;
      bool revised = false;
      // Effects were switched on or off just above, so the parameters have to be counted anew
      // before theta is filled up to ParameterCount and the chain is set up.
      ReviseDefinition(p.spec, revised, p.out, p.log);
    }
    p.spec.Bayesian = true;
    p.theta = TPVector{};
    for (int k = 1; k <= p.spec.ParameterCount; ++k) p.theta[k] = k == 1 ? std::log(3.0) : 0.2;
    MLInitialise(p.spec, p.spec.ParameterCount, 0, p.theta, p.out, p.log);
    ChangeChain& c = Chain;
    // Has to be set before KeptStatisticsBlock is called: the lines below expect the store to have
    // the width that this flag asks for.
    c.AlwaysNarrowKeptStatistics = narrow;
    ASSERT_GT(KeptStatisticsBlock(p.spec), 0u);
    ASSERT_EQ(c.KeptStatistics.narrow, narrow);
    int32_t seed = 808;
    InitialiseGenerator(Generators().MainGenerator, seed, false);
    std::mt19937 rng(5);
    std::normal_distribution<double> value(0.0, 1.0);
    // Equal in its values but a different object from the model's table. This alone sends the
    // second evaluation of a round through the states of the chain, while both have the same
    // coefficients.
    const rrarray copy = ModelCore.ActorRandomCoefficients;
    int fromKept = 0;
    for (int round = 0; round < 300; ++round) {
      for (int step = 0; step < 5; ++step) MH_Step(p.spec, p.out, p.log);
      ASSERT_EQ(p.spec.ChainErrorText, "") << "round " << round;
      TPVector theta = p.theta;
      // The log rate in position 1 stays, as the choice probabilities compared here do not contain
      // it.
      for (int k = 2; k <= p.spec.ParameterCount; ++k) theta[k] = value(rng);
      bool rejected = false;
      SetParameterValues(p.spec, theta, rejected, p.out, p.log);
      bool all = true;
      // Notes whether every element has its statistics at this moment, before either evaluation.
      // Only such a round counts as read from the store; in the others the equality still has to
      // hold, but it says less about the store.
      for (int e = c.such[0]; e != 1; e = c.such[e]) all = all && c.KeptStatisticsValid[e];
      if (all) ++fromKept;
      R_Ar keptSums, fullSums, keptParts(c.Available + 1), fullParts(c.Available + 1);
      bool error = false;
      std::string message;
      const double kept = ChainLogLikelihood(p.spec, keptSums, ModelCore.ActorRandomCoefficients, keptParts, error,
                                             message, p.out, p.log);
      ASSERT_FALSE(error) << message;
      const double full = ChainLogLikelihood(p.spec, fullSums, copy, fullParts, error, message, p.out, p.log);
      ASSERT_FALSE(error) << message;
      ASSERT_EQ(std::bit_cast<uint64_t>(kept), std::bit_cast<uint64_t>(full))
          << "round " << round << ", capacity " << classCapacity;
      for (int e = c.such[0]; e != 1; e = c.such[e]) {
        ASSERT_EQ(std::bit_cast<uint64_t>(keptParts[e]), std::bit_cast<uint64_t>(fullParts[e]))
            << "round " << round << ", element " << e << ", capacity " << classCapacity;
      }
      if (all) {
        // Whether the class table was given up is settled only by a pass that reads the whole
        // chain from its statistics. With room for 1 or 3 classes it has to be given up, with the
        // full capacity it must not be.
        EXPECT_EQ(BayesSampler.Classes.givenUp, !byClasses) << "round " << round << ", capacity " << classCapacity;
      }
      // The random values served the two evaluations only. The next chain steps have to go on
      // under the project's own parameters, with stored probabilities that belong to them, so both
      // are restored before the next round.
      SetParameterValues(p.spec, p.theta, rejected, p.out, p.log);
      RenewRateslprobs(p.spec, 0, 1, p.out, p.log);
    }
    // The chain steps keep the statistics of the elements they compute.
    if (narrow && balance) {
      // No round was read from the store in this case, so the check of givenUp was not reached and
      // the byClasses entry of the case plays no part.
      EXPECT_EQ(fromKept, 0);
      continue;
    }
    EXPECT_GT(fromKept, 250) << more;
    if (byClasses) {
      EXPECT_GT(BayesSampler.Classes.count, 2) << more;
    }
  }
}

TEST(StoredChoicesHold, OnlyForTheValuesTheyWereComputedWith) {
  SamplingProject p(6, 5, 17);
  ASSERT_TRUE(p.ChainOf(kSomeElements));
  EXPECT_TRUE(StoredChoicesHold(p.spec));
  const double value = p.spec.ObjectiveValues[2];
  p.spec.ObjectiveValues[2] = value + 0.5;
  EXPECT_FALSE(StoredChoicesHold(p.spec));
  // A part of the chain renewed with other values spoils the rest.
  RenewRateslprobs(p.spec, Chain.such[0], Chain.such[0], p.out, p.log);
  // The parameter values are again those of the first computation, yet one element was renewed
  // with 0.5 more. Comparing parameter values alone would wrongly accept the chain here; only a
  // renewal from 0 to 1 makes all elements agree again.
  p.spec.ObjectiveValues[2] = value;
  EXPECT_FALSE(StoredChoicesHold(p.spec));
  RenewRateslprobs(p.spec, 0, 1, p.out, p.log);
  EXPECT_TRUE(StoredChoicesHold(p.spec));
}

TEST(UpdateRandomEffects, FailuresAreModelErrorsWithTheCoefficientsKept) {
  struct Case {
    const char* label;
    double variance;
    double logRate;
    const char* text;
  };
  const Case cases[] = {
      {"covariance not positive definite", 0.0, std::log(4.0), "not positive definite"},
      {"rate at or below 1e-100", 0.5, -300.0, "1e-100"},
  };
  for (const Case& c : cases) {
    SamplingProject p(6, 5, 17, true, true);
    PrepareBayesianEffects(p);
    BayesSampler.Sigma[1][1] = c.variance;
    // The second case has a log rate of -300, a rate of about 5e-131 and so below the limit of
    // 1e-100, which lies near a log rate of -230. Its variance of 0.5 is a valid one, so the
    // covariance does not fail first; in the other case it is the variance of 0 that fails while
    // the rate is 4.
    BayesSampler.theta[1] = c.logRate;
    // Taken after the preparation, which sets the coefficients itself. A failure part-way through
    // must not leave some actors with new values and others with old ones.
    const rrarray before = ModelCore.ActorRandomCoefficients;
    bool error = false;
    std::string message;
    UpdateRandomEffects(p.spec, error, message, p.out, p.log);
    EXPECT_TRUE(error) << c.label;
    EXPECT_NE(message.find(c.text), std::string::npos) << c.label << ": " << message;
    EXPECT_EQ(ModelCore.ActorRandomCoefficients, before) << c.label;
  }
}

// One coefficient with Sigma = 1 whose call's cycles had a mean outer
// product of 1.5: with count 2 Sigma moves half way, to 1.25, and Sigma^-1
// to 0.8. Bayesian estimation draws Sigma instead; a call without cycles
// leaves it.
TEST(UpdateCoefficientCovarianceEstimate, StepsSigmaTowardsTheCallsMeanOuterProduct) {
  struct Case {
    const char* title;
    bool maxlike;
    int cycles;
    double sigma;
  };
  const Case cases[] = {
      {"maximum likelihood", true, 2, 1.25},
      {"Bayesian", false, 2, 1.0},
      {"no cycles yet", true, 0, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    SamplingProject p(6, 5, 17, true, true);
    p.spec.Maxlike = c.maxlike;
    p.spec.Bayesian = !c.maxlike;
    BayesSamplerState& B = BayesSampler;
    B.Sigma[1][1] = 1.0;
    B.SigmaInverse[1][1] = 1.0;
    B.OuterProductSum[1][1] = 3.0;
    // The mean is the sum divided by the cycles, 3.0 / 2 = 1.5. The last case keeps the sum but
    // has no cycles, so the division must not take place and Sigma stays at 1.
    B.OuterProductCycles = c.cycles;
    // The 2 passed here sets the step size and is independent of the two cycles above: 1 + (1.5 -
    // 1) / 2 = 1.25. The inverse has to be renewed together with Sigma.
    UpdateCoefficientCovarianceEstimate(p.spec, 2);
    EXPECT_NEAR(B.Sigma[1][1], c.sigma, 1e-12);
    EXPECT_NEAR(B.SigmaInverse[1][1], 1 / c.sigma, 1e-12);
  }
}

TEST(FinalSamplingRun, WritesTheChainFilesOnlyWithRandomCoefficients) {
  for (const bool randomEffects : {false, true}) {
    SamplingProject p(6, 5, 17, true, randomEffects);
    if (randomEffects) {
      PrepareBayesianEffects(p);
      // The preparation switches to Bayesian estimation; the final run is tested as maximum
      // likelihood with random coefficients, so the switch is turned back.
      p.spec.Bayesian = false;
    } else {
      MLInitialise(p.spec, p.spec.ParameterCount, 0, p.theta, p.out, p.log);
    }
    AllocateActorScores(p.spec);
    std::filesystem::remove("chain.son");
    bool error = false;
    std::string message;
    FinalSamplingRun(p.spec, 3, error, message, p.out, p.log);
    ASSERT_FALSE(error) << message;
    EXPECT_EQ(std::filesystem::exists("chainLSP.dat"), randomEffects);
    EXPECT_EQ(std::filesystem::exists("chain.son"), randomEffects);
    if (randomEffects) {
      // The stored samples are the coefficients the run went through; the
      // last is the table it left.
      const rrrarray& samples = BayesSampler.FinalSamples.EffectSamples;
      for (int i = 1; i <= 6; ++i) {
        // The samples are indexed by actor, coefficient and cycle, with cycles counted from 1 to
        // kFinalSamplingCycles.
        EXPECT_EQ(samples[i][1][kFinalSamplingCycles], ModelCore.ActorRandomCoefficients[i][1]) << i;
      }
      // The first and the last sample have to differ; a run that stored the same table in every
      // cycle would pass the check above.
      EXPECT_NE(samples[1][1][1], samples[1][1][kFinalSamplingCycles]);
      p.log.Flush();
      EXPECT_NE(ReadWholeFile("chain.log").find("Inefficiency factors"), std::string::npos);
    }
    ActorScores.reset();
  }
}

TEST(TuneProposals, MovesTheParameterScaleTowardsItsAcceptanceTarget) {
  // Starting far too wide, the walk accepts almost nothing; the tuning
  // narrows it until a round accepts about 80 of 200 proposals.
  SamplingProject p(6, 5, 17);
  p.spec.Bayesian = true;
  MLInitialise(p.spec, p.spec.ParameterCount, 0, p.theta, p.out, p.log);
  BayesSampler.theta = p.theta;
  BayesSampler.State.ParameterScale = 50.0;
  bool error = false;
  std::string message;
  TuneProposals(p.spec, 3, error, message, p.out, p.log);
  ASSERT_FALSE(error) << message;
  EXPECT_TRUE(BayesSampler.TuningDone);
  EXPECT_LT(BayesSampler.State.ParameterScale, 5.0);
  // The acceptances counted while tuning are cleared again, so they do not enter the acceptance
  // rate of the cycles that follow.
  EXPECT_EQ(BayesSampler.State.Accumulators[kParameterUpdatesAccepted], 0.0);
  // Once tuned, a later call runs no round at all.
  const uint32_t runtime = Runtime.RuntimeSeed;
  TuneProposals(p.spec, 3, error, message, p.out, p.log);
  // The rounds draw from the runtime generator, so an unchanged state shows that none was run.
  EXPECT_EQ(Runtime.RuntimeSeed, runtime);
}

TEST(InitialiseSampling, TakesTheStartAndTheProposalOfTheObjectivePartFromTheFiles) {
  struct Case {
    const char* label;
    const char* fee;       // nullptr: no FEE.dat
    const char* covTheta;  // nullptr: no CovTheta.dat
    std::array<double, 4> theta;
    std::array<double, 3> block;  // (1,1), (2,1), (2,2) of the proposal covariance
  };
  const Case cases[] = {
      {"no files: the project's values, identity", nullptr, nullptr, {0, std::log(4.0), -1.0, 1.2}, {1, 0, 1}},
      {"FEE.dat", "0.5\r\n-2\r\n0.7\r\n", nullptr, {0, 0.5, -2, 0.7}, {1, 0, 1}},
      {"CovTheta.dat: correlations kept, variances 1", nullptr, "4 2 0\r\n2 4 1\r\n0 1 1\r\n",
       {0, std::log(4.0), -1.0, 1.2}, {1, 0.5, 1}},
  };
  for (const Case& c : cases) {
    SamplingProject p(6, 5, 17);
    p.spec.Bayesian = true;
    const auto write = [](const char* name, const char* text) {
      TextFile file(name);
      file.Rewrite();
      file.Write(text);
      file.Close();
    };
    // The files are made only for the cases that name them, with Windows line ends, and removed at
    // the end of each case. Only EXPECTs stand in between, so a failing case still reaches the
    // removal and the next one does not read its files.
    if (c.fee) write("FEE.dat", c.fee);
    if (c.covTheta) write("CovTheta.dat", c.covTheta);
    bool error = true;
    InitialiseSampling(p.spec, p.theta, 3, error, p.out);
    EXPECT_FALSE(error) << c.label;
    const BayesSamplerState& B = BayesSampler;
    for (int k = 1; k <= 3; ++k) {
      EXPECT_NEAR(p.theta[k], c.theta[k], 1e-12) << c.label << " " << k;
      EXPECT_EQ(B.theta[k], p.theta[k]) << c.label;
    }
    EXPECT_EQ(B.RateCount, 1) << c.label;
    EXPECT_EQ(B.ObjectivePart[1], p.theta[2]) << c.label;
    EXPECT_EQ(B.ObjectivePart[2], p.theta[3]) << c.label;
    // L L' is the block, and the inverse is its inverse.
    const TPMatrix& L = B.ProposalFactor;
    const double product[3] = {L[1][1] * L[1][1], L[2][1] * L[1][1], L[2][1] * L[2][1] + L[2][2] * L[2][2]};
    for (int e = 0; e < 3; ++e) EXPECT_NEAR(product[e], c.block[e], 1e-12) << c.label << " entry " << e;
    EXPECT_EQ(L[1][2], 0.0);
    // For the CovTheta.dat case the objective-function block has variances 4 and 1 and covariance
    // 1, a correlation of 1 / sqrt(4 * 1) = 0.5. Scaled to unit variances its determinant is 1 -
    // 0.25 = 0.75, so the inverse has 1 / 0.75, about 1.333, in the corner and -0.5 / 0.75, about
    // -0.667, below it.
    const double det = c.block[0] * c.block[2] - c.block[1] * c.block[1];
    EXPECT_NEAR(B.ProposalInverse[1][1], c.block[2] / det, 1e-12) << c.label;
    EXPECT_NEAR(B.ProposalInverse[2][1], -c.block[1] / det, 1e-12) << c.label;
    std::filesystem::remove("FEE.dat");
    std::filesystem::remove("CovTheta.dat");
  }
}

TEST(WriteChainFiles, WritesTheListingOnlyWhenAskedTo) {
  for (const bool listing : {false, true}) {
    SamplingProject p(6, 5, 17);
    ASSERT_TRUE(p.ChainOf(kSomeElements));
    AllocateActorScores(p.spec);
    WriteChainFiles(p.spec, 3, p.theta, listing);
    EXPECT_TRUE(std::filesystem::exists("chain.son"));
    EXPECT_EQ(std::filesystem::exists("chainLSP.dat"), listing);
    if (listing) {
      TextFile expected("expected.dat");
      expected.Rewrite();
      // One file is passed for both outputs, so the expected text holds whatever WriteChain sends
      // to either of them, in the order written.
      WriteChain(p.spec, expected, expected);
      expected.Close();
      EXPECT_EQ(ReadWholeFile("chainLSP.dat"), ReadWholeFile("expected.dat"));
      // Two empty files would be equal as well, so the listing must hold something.
      EXPECT_FALSE(ReadWholeFile("chainLSP.dat").empty());
    }
    ActorScores.reset();
  }
}

// The numbers of the last line of a file that holds any.
std::vector<double> LastNumbers(const std::string& name) {
  std::istringstream in(ReadWholeFile(name));
  std::vector<double> last;
  for (std::string line; std::getline(in, line);) {
    // The first line of values follows the opening "x = [".
    const auto bracket = line.find('[');
    if (bracket != std::string::npos) line = line.substr(bracket + 1);
    std::istringstream words(line);
    std::vector<double> values;
    // Reading stops at the first word that is not a number. A closing line such as "];" therefore
    // gives no values and leaves the last line of numbers in place.
    for (double v; words >> v;) values.push_back(v);
    if (!values.empty()) last = values;
  }
  return last;
}

TEST(Scores, ABayesianCallWritesItsTraceLines) {
  SamplingProject p(6, 5, 17);
  p.spec.Bayesian = true;
  p.spec.Maxlike = false;
  MLInitialise(p.spec, p.spec.ParameterCount, 0, p.theta, p.out, p.log);
  TraceFiles traces;
  OpenTraceFiles(false, true, false, traces, "chain");
  // The sampler gets only a pointer; the files belong to this test and have to stay alive until
  // FinishTraceFiles is done with them.
  BayesSampler.Traces = &traces;
  BayesSampler.Initialised = true;
  BayesSampler.EffectsInitialised = true;
  BayesSampler.State.ParameterScale = 0.5;
  bool request = true;
  int32_t seed = 0;
  TPVector statistics;
  // A marker value: the Bayesian call has to leave the statistics it is given as they are.
  statistics[2] = 7;
  TPMatrix derivatives;
  bool error = false;
  std::string message;
  Scores(p.spec, 3, p.theta, 32, request, seed, statistics, derivatives, error, message, p.out, p.log);
  ASSERT_FALSE(error) << message;
  EXPECT_FALSE(request);
  EXPECT_EQ(statistics[2], 7.0);
  EXPECT_EQ(BayesSampler.StoredCycles, kBayesianCycles);
  // Has to come before the files are read, so that the last lines are on disk.
  FinishTraceFiles(p.spec);
  // The parameter trace ends with the vector the call left; the rate is
  // drawn in every cycle.
  const std::vector<double> thetaLine = LastNumbers("chainTheta.m");
  // An ASSERT, since the loop below indexes three values. The line counts from 0 and theta from 1,
  // and the tolerance allows for the digits printed.
  ASSERT_EQ(thetaLine.size(), 3u) << ReadWholeFile("chainTheta.m");
  for (int k = 1; k <= 3; ++k) EXPECT_NEAR(thetaLine[k - 1], BayesSampler.theta[k], 1e-4) << k;
  const std::vector<double> rates = LastNumbers("ARTheta.m");
  ASSERT_EQ(rates.size(), 2u) << ReadWholeFile("ARTheta.m");
  // The first value belongs to the rate, which is drawn and not proposed, so its share is 1; the
  // second is the share of accepted objective-function proposals and can lie anywhere from 0 to 1.
  EXPECT_NEAR(rates[0], 1.0, 1e-9);
  EXPECT_GE(rates[1], 0.0);
  EXPECT_LE(rates[1], 1.0);
  EXPECT_EQ(LastNumbers("ATheta.m").size(), 3u) << ReadWholeFile("ATheta.m");
  // The batch-means sums hold the 100 sampled vectors.
  double rateSum = 0;
  for (int s = 1; s <= kBayesianCycles; ++s) rateSum += BayesSampler.Samples.ParameterSamples[1][s];
  EXPECT_NEAR(BayesSampler.Sums.theta[1], rateSum, 1e-9 * std::fabs(rateSum));
}

TEST(Scores, PlainMaximumLikelihoodOpensNoSamplerFiles) {
  SamplingProject p(6, 5, 17);
  MLInitialise(p.spec, p.spec.ParameterCount, 0, p.theta, p.out, p.log);
  bool request = false;
  int32_t seed = 0;
  TPVector statistics;
  TPMatrix derivatives;
  bool error = false;
  std::string message;
  Scores(p.spec, 3, p.theta, 11, request, seed, statistics, derivatives, error, message, p.out, p.log);
  ASSERT_FALSE(error) << message;
  EXPECT_FALSE(std::filesystem::exists("chainLSP.dat"));
  EXPECT_FALSE(std::filesystem::exists("chainTheta.m"));
  // The sampler's vector takes over the given parameters in plain maximum likelihood too, even
  // though no Bayesian update uses it there.
  EXPECT_EQ(BayesSampler.theta, p.theta);
}

}  // namespace
}  // namespace malvexa
