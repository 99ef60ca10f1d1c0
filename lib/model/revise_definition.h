// Revision of a freshly read model definition: repairs options that cannot go
// together and extra effect parameters outside their permitted ranges,
// removes effects that cannot be identified or are not implemented for the
// chosen options, includes the basic rate effects and derives the workspace
// fields that depend on the definition (alternating weights, parameter count,
// inclusion summaries, the shared-partner and two-path tables wanted, the
// step profile wanted, the signed tables). Every change is reported in
// OutFile.
#pragma once

#include <string>
#include <vector>

#include "lib/project/model_specification.h"

namespace malvexa {

// error is set only when extra effect parameters had to be repaired; the
// options and effect removals are then left for the next revision, but the
// bookkeeping of the inclusion flags, ParameterCount and the wanted tables is
// still brought up to date.
void ReviseDefinition(ModelSpecification& spec, bool& error, TextFile& OutFile, TextFile& LogFile);

// What a likelihood method changes of the user's model to estimate it, kept
// so that the definition written after the run is the user's model with the
// estimates as starting values (kept is false when nothing was kept).
struct UserModel {
  bool kept = false;
  int32_t NumberOfWaves = 0;
  int32_t PanelWaves = 0;
  int32_t ModelType = 1;
  int32_t StaySameType = 2;
  std::string ModelTypeText;
  EffectFlags RateIncluded{};
  EffectFlags RateFixed{};
  EffectFlags RateTested{};
  EffectValues RateValues{};
  EffectNameTable RateEffectLabels;
  uint8_t TestCode = 0;
  int32_t TestPeriod = 0;
};

UserModel KeepUserModel(const ModelSpecification& spec);
// Puts the user's model back into spec, keeping its estimated basic rates
// and every objective and endowment value.
void RestoreUserModel(const UserModel& kept, ModelSpecification& spec);

// Makes a revised definition (the working copy of a maximum-likelihood or
// Bayesian run) one that the likelihood of the change chains can estimate:
// two observations, Model Type 1 with the option of no change, no network
// rate effects after the basic rate, no homogeneity test. Each change is
// written in OutFile unless report is false (a program that revises the
// same definition again has said it); the returned lines say, one sentence
// each, what the estimation does not do of the user's model.
std::vector<std::string> ReviseForLikelihood(ModelSpecification& spec, TextFile& OutFile, bool report = true);

}  // namespace malvexa
