#include "programs/estimation/estimation_job.h"

#include <memory>

#include "lib/model/model_workspace.h"
#include "lib/model/revise_definition.h"
#include "lib/project/generator_slots.h"
#include "lib/project/parameter_tables.h"
#include "lib/project/project_files.h"
#include "lib/project/report_files.h"
#include "programs/estimation/estimation_globals.h"

namespace malvexa {

namespace {

// Attaches the project anew (the report files stay open after the first
// attach) and revises its definition; false when the attach failed.
bool AttachAndRevise(ModelSpecification& spec, const std::string& project_name, TextFile& OutFile,
                     TextFile& LogFile) {
  bool error = false;
  ClearUserRequests();
  const bool append = true;
  AttachProject(spec, project_name, error, OutFile, LogFile, append, true);
  if (error || ProjectGlobals.FatalErrorOccurred) return false;
  bool repaired = false;  // reports repaired values only; not consulted
  ReviseDefinition(spec, repaired, OutFile, LogFile);
  return !ProjectGlobals.FatalErrorOccurred;
}

}  // namespace

EstimationJobResult RunEstimationJob(const std::string& project_name, EstimationWindow& window,
                                     StatisticSource* source) {
  EstimationJobResult result;
  // The record holds the 900 x 900 tables of the model workspace.
  auto spec = std::make_unique<ModelSpecification>();
  TextFile OutFile;
  TextFile LogFile;
  ProjectGlobals.ProjectFilesOpened = false;

  bool firstAttachFailed = false;
  if (AttachAndRevise(*spec, project_name, OutFile, LogFile)) {
    resmatrix table{};
    ParameterFlags fixed{};
    ParameterFlags random{};
    ParameterFlags objectiveRandom{};
    bool anyRandom = false;
    int randomCount = 0;
    MakeParameterTables(*spec, table, fixed, random, objectiveRandom, anyRandom, randomCount);
    if (spec->Bayesian || anyRandom) {
      bool error = false;
      result.end = RunEstimation(*spec, error, result.estimates, result.standardErrors, result.tRatios, OutFile,
                                 LogFile, window, source);
    }
  } else {
    firstAttachFailed = true;
  }

  // A method this version refuses is refused once.
  if (result.end != RunEnd::kUnsupported || firstAttachFailed) {
    FreeModel(*spec);
    if (AttachAndRevise(*spec, project_name, OutFile, LogFile)) {
      bool error = false;
      result.end = RunEstimation(*spec, error, result.estimates, result.standardErrors, result.tRatios, OutFile,
                                 LogFile, window, source);
    } else {
      result.end = RunEnd::kError;
    }
  }
  if (ProjectGlobals.FatalErrorOccurred) result.end = RunEnd::kError;

  FreeModel(*spec);
  FreeGenerator(Generators().MainGenerator);
  if (OutFile.IsOpen()) OutFile.Close();
  if (LogFile.IsOpen()) LogFile.Close();
  return result;
}

int ExitCodeOf(RunEnd end) {
  switch (end) {
    case RunEnd::kRegular: return 0;
    case RunEnd::kError: return 1;
    case RunEnd::kNonStandard: return 4;
    case RunEnd::kUnsupported: return 5;
  }
  return 1;
}

}  // namespace malvexa
