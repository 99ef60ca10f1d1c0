#include "programs/estimation/sampling/ml_initialise.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "lib/model/model_workspace.h"
#include "lib/model/period_start.h"
#include "lib/project/generator_slots.h"
#include "platform/format.h"
#include "programs/estimation/likelihood/chain_probabilities.h"
#include "programs/estimation/likelihood/change_chain.h"
#include "programs/estimation/sampling/sampling_cycle.h"

namespace malvexa {

namespace {

// Room for the first chain: half as much again as the observed distance,
// at least 150 elements.
int ChainCapacity(const ModelSpecification& spec) {
  const int32_t distance = spec.NetworkDistances[1][spec.CurrentPeriod];
  if (distance <= 100) return 150;
  return static_cast<int>(std::nearbyint(distance * 1.5));  // a half to the even neighbour
}

}  // namespace

void MLInitialise(ModelSpecification& spec, int parameterCount, int statisticCount, TPVector& theta,
                  TextFile& OutFile, TextFile& LogFile) {
  (void)statisticCount;
  std::string& errortext = spec.ChainErrorText;
  errortext.clear();
  SetAllActorsActive(spec);
  // The model's start-up seeds the generators again, from 0 once the run's
  // seed is used; the chain's draws go on from the run's own sequence
  // instead, so that the seed of the model definition fixes them.
  GeneratorSlots& generators = Generators();
  const bool seeded = generators.slots[generators.MainGenerator].created == 1 &&
                      generators.slots[generators.SecondGenerator].created == 1;
  int32_t mainSeed = seeded ? DrawSeed(generators.MainGenerator) : 0;
  int32_t secondSeed = seeded ? DrawSeed(generators.SecondGenerator) : 0;
  InitialiseModel(spec, theta, OutFile, LogFile);
  if (seeded) {
    InitialiseGenerator(generators.MainGenerator, mainSeed, false);
    InitialiseGenerator(generators.SecondGenerator, secondSeed, false);
  }
  if (spec.CompositionChange) {
    bool error = false;
    InitialiseComposition(spec, error, OutFile, LogFile);
    // No chain is set up: a chain left from an earlier start-up must not
    // be stepped on, and the caller must end the run on this text.
    Chain.reset();
    errortext = "ML not yet implemented for changing composition";
    OutFile.WriteLn("errortext = " + errortext);
    return;
  }
  spec.ActiveActorCount = spec.NumberOfActors;
  if (spec.BehaviorVariables >= 1) errortext = "ML not yet implemented for changing behavior";

  // The set-up of the chain clears the error text; the notes above are
  // still to be reported.
  const std::string note = errortext;
  InitialisePeriod(spec, ChainCapacity(spec), OutFile, LogFile);
  if (errortext.empty()) errortext = note;
  bool samplerError = false;
  InitialiseSampling(spec, theta, parameterCount, samplerError, OutFile);
  // A start file that could not be read has stopped the run and freed the
  // project's data: no chain is made from it.
  if (samplerError) {
    Chain.reset();
    return;
  }

  ChangeChain& c = Chain;
  c.InsertProbability = 0.3;
  c.DeleteProbability = 0.3;
  if (c.EndFreeInsertProbability > 0) {
    c.InsertProbability = kPairStepProbabilityWithEndFree;
    c.DeleteProbability = kPairStepProbabilityWithEndFree;
  }
  LogFile.WriteLn("Probabilities for types of MH step:");
  LogFile.WriteLn("Insertion     " + platform::FixedText(c.InsertProbability, 6, 3));
  LogFile.WriteLn("Deletion      " + platform::FixedText(c.DeleteProbability, 6, 3));
  LogFile.WriteLn("Insertion without change " +
                  platform::FixedText(c.NoChangeInsertProbability, 6, 3));
  LogFile.WriteLn("Deletion without change  " +
                  platform::FixedText(c.NoChangeDeleteProbability, 6, 3));
  if (c.EndFreeInsertProbability > 0 || c.EndFreeCancelProbability > 0) {
    LogFile.WriteLn("Insertion of a tie missing at the end " + platform::FixedText(c.EndFreeInsertProbability, 6, 3));
    LogFile.WriteLn("Deletion of a tie missing at the end  " + platform::FixedText(c.EndFreeCancelProbability, 6, 3));
  }
  LogFile.WriteLn("Swap          " + platform::FixedText(1 - c.InsertProbability - c.DeleteProbability -
                                                             c.NoChangeInsertProbability - c.NoChangeDeleteProbability -
                                                             c.EndFreeInsertProbability - c.EndFreeCancelProbability,
                                                         6, 3));
  if (!errortext.empty()) OutFile.WriteLn("errortext = " + errortext);

  bool error = false;
  MakeChain(spec, theta, error, OutFile, LogFile);
  if (error) {
    OutFile.WriteLn("Error noted in MakeChain called from S_Est.");
    LogFile.WriteLn("Error noted in MakeChain called from S_Est.");
    OutFile.WriteLn("errortext = " + errortext);
    WriteChain(spec, OutFile, LogFile);
    return;
  }
  LogFile.WriteLn("MakeChain worked properly.");
  if (!errortext.empty()) OutFile.WriteLn("errortext = " + errortext);
  if (CheckChain(spec, OutFile, LogFile, true)) {
    LogFile.WriteLn("Consistency check OK.");
  } else {
    OutFile.WriteLn("Consistency check for chain not OK. ErrorText = " + errortext);
    WriteChain(spec, OutFile, LogFile);
  }
  spec.ChainStepCounters.fill(0);
}

void InitialiseSampling(ModelSpecification& spec, TPVector& theta, int parameterCount, bool& error,
                        TextFile& OutFile) {
  error = false;
  if (spec.RandomCoefficientsInUse || spec.Bayesian) {
    // The chain routines' notes go to the output file, as the start-up's.
    InitialiseSamplerState(spec, theta, parameterCount, error, OutFile, OutFile);
    return;
  }
  const double steps = spec.NetworkDistances[1][1] * spec.MultiplicationFactor;
  OutFile.WriteLn("Metropolis-Hastings algorithm to sample paths: number of steps for each simulation is " +
                  std::to_string(static_cast<int64_t>(std::trunc(steps))) + ".");
}

}  // namespace malvexa
