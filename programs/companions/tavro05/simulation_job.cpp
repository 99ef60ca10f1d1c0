#include <iostream>
#include <memory>
#include <string>

#include "lib/model/model_core_globals.h"
#include "lib/model/model_workspace.h"
#include "lib/model/revise_definition.h"
#include "lib/project/generator_slots.h"
#include "lib/project/numerics.h"
#include "lib/project/project_attach.h"
#include "lib/project/project_files.h"
#include "lib/project/report_files.h"
#include "programs/companions/tavro05/simulation_driver.h"
#include "programs/companions/tavro05/simulation_window.h"

namespace malvexa {

SimulationGlobals Simulation;

void RequestInterruption() {
  Simulation.SimulationsInterrupted = true;
  ModelCore.UserStop = true;
}

namespace {

// A period rate of 0 or below in the definition (read as the smallest
// positive rate) makes no opportunity to change: every run would report no
// change at all, which says nothing about the model. Such a rate that the
// simulations use is refused; the text says which. Empty: none.
std::string NonPositiveRate(const ModelSpecification& spec) {
  const double none = SafeLn(0.0);
  const auto refused = [&](int position) {
    return position >= 1 && position <= ccmax && spec.RateIncluded[position] && spec.RateValues[position] <= none;
  };
  const std::string definition = spec.ProjectName + ".MO";
  const std::string end = " is 0 or below in " + definition +
                          ": the simulations would make no change at all. Give it a positive value (for instance "
                          "the rate that tavro07 estimated), or simulate conditionally.";
  for (int m = 1; m <= spec.NumberOfWaves - 1; ++m) {
    if (refused(m)) return "The rate of the network in period " + IntToText(m) + end;
    for (int v = 1; v <= spec.BehaviorVariables; ++v) {
      if (refused(BehaviorRatePosition(spec, v, m))) {
        return "The rate of behaviour variable " + IntToText(v) + " in period " + IntToText(m) + end;
      }
    }
  }
  return "";
}

}  // namespace

bool RunSimulationJob(const std::string& project_name, SimulationWindow& window) {
  // The record holds the 900 x 900 tables of the model workspace.
  auto spec = std::make_unique<ModelSpecification>();
  TextFile OutFile;
  TextFile LogFile;
  Simulation.SimulationsInterrupted = false;
  Simulation.RunError.clear();
  bool error = false;
  bool results = false;
  const bool append = true;
  AttachProject(*spec, project_name, error, OutFile, LogFile, append, true);
  if (!error) {
    ReviseDefinition(*spec, error, OutFile, LogFile);
    for (const std::string& change : ProjectGlobals.DefinitionChanges) std::cerr << "tavro05: " << change << std::endl;
    ProjectGlobals.DefinitionChanges.clear();
    // The chains of maximum likelihood and Bayes fit the model that those
    // methods estimate, a copy of the user's that this run does not write.
    if (!error && (spec->Maxlike || spec->Bayesian)) {
      for (const std::string& change : ReviseForLikelihood(*spec, OutFile)) std::cerr << "tavro05: " << change << std::endl;
    }
    if (!error) {
      const std::string refusal = NonPositiveRate(*spec);
      if (!refusal.empty()) {
        ErrorStop(*spec, refusal, OutFile, LogFile);
        error = true;
      }
    }
    if (spec->IncludeParameterStatistics) PrepareCheckStatistics(*spec, error, OutFile, LogFile);
    if (!error) results = RunSimulations(*spec, OutFile, LogFile, window);
  }
  const bool simulated = !error && results;
  FreeModel(*spec);
  FreeGenerator(Generators().MainGenerator);
  if (OutFile.IsOpen()) OutFile.Close();
  if (LogFile.IsOpen()) LogFile.Close();
  return simulated;
}

}  // namespace malvexa
