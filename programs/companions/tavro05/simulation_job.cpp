#include <iostream>
#include <memory>
#include <string>

#include "lib/model/model_core_globals.h"
#include "lib/model/model_workspace.h"
#include "lib/model/revise_definition.h"
#include "lib/project/generator_slots.h"
#include "lib/project/project_files.h"
#include "programs/companions/tavro05/simulation_driver.h"
#include "programs/companions/tavro05/simulation_window.h"

namespace malvexa {

SimulationGlobals Simulation;

void RequestInterruption() {
  Simulation.SimulationsInterrupted = true;
  ModelCore.UserStop = true;
}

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
    // The chains of maximum likelihood and Bayes fit the model that those
    // methods estimate, a copy of the user's that this run does not write.
    if (!error && (spec->Maxlike || spec->Bayesian)) {
      for (const std::string& change : ReviseForLikelihood(*spec, OutFile)) std::cerr << "tavro05: " << change << std::endl;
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
