#include "programs/estimation/estimation_job.h"

#include <memory>

#include "lib/model/model_core_globals.h"
#include "lib/model/model_workspace.h"
#include "lib/model/revise_definition.h"
#include "lib/project/generator_slots.h"
#include "lib/project/parameter_tables.h"
#include "lib/project/project_attach.h"
#include "lib/project/project_files.h"
#include "lib/project/report_files.h"
#include "platform/interrupt_cleanup.h"
#include "programs/estimation/estimation_globals.h"

namespace malvexa {

namespace {

// Whether some effect of the model carries the random-coefficient flag.
bool RandomCoefficientsFlagged(const ModelSpecification& spec) {
  bool any = false;
  ForEachParameter(spec, [&](int, const ParameterRef& ref) {
    if (ref.function == EffectFunction::kObjective && spec.ObjectiveRandom[ref.position]) any = true;
    if (ref.function == EffectFunction::kEndowment && spec.EndowmentRandom[ref.position]) any = true;
  });
  return any;
}

// Attaches the project anew (the report files stay open after the first
// attach) and revises its definition; false when the attach failed.
bool AttachAndRevise(ModelSpecification& spec, const std::string& project_name, TextFile& OutFile,
                     TextFile& LogFile) {
  bool error = false;
  ClearUserRequests();
  const bool append = true;
  AttachProject(spec, project_name, error, OutFile, LogFile, append, true);
  if (error || ProjectGlobals.FatalErrorOccurred) return false;
  if (ProjectGlobals.LikelihoodMethodReplaced != 0) {
    SayAtStart(std::string(ProjectGlobals.LikelihoodMethodReplaced == 2 ? "Maximum likelihood" : "Bayesian estimation") +
               " does not work for models with dependent behaviour variables: this run estimates the model by the "
               "unconditional method of moments instead.");
  }
  // A repair ends the check early: the revisions that follow it are not
  // made, and the estimation would run on a model the check did not make
  // whole (maximum likelihood then counted parameters of three waves and
  // scores of two).
  bool stoppedEarly = false;
  // The run estimates a model with random coefficients by Bayes' law,
  // unconditionally, even when its definition names the method of moments.
  // The check revises it for that method (two observations, no rate
  // effects), as it does a Bayesian definition, and the run starts
  // unconditional, so that the rate is among its parameters. Else the run
  // would count parameters for three observations and statistics for two,
  // or sample a parameter that is not the rate as the rate. The run's
  // report still shows the switch to Bayes' law as its own.
  const bool becomesBayesian = !spec.Maxlike && !spec.Bayesian && RandomCoefficientsFlagged(spec);
  if (becomesBayesian) {
    spec.Bayesian = true;
    spec.Cconditional = false;
  }
  ReviseDefinition(spec, stoppedEarly, OutFile, LogFile);
  Estimation.KeptModel = UserModel();
  if ((spec.Maxlike || spec.Bayesian) && !stoppedEarly) {
    // The method estimates a copy fitted to it; the user's model is kept
    // for the definition written at the end.
    Estimation.KeptModel = KeepUserModel(spec);
    for (const std::string& line : ReviseForLikelihood(spec, OutFile)) SayAtStart(line);
  }
  if (becomesBayesian) spec.Bayesian = false;
  if (stoppedEarly && !ProjectGlobals.FatalErrorOccurred) {
    ErrorStop(spec,
              "The model definition " + project_name +
                  ".MO holds effect parameters that are not permitted. The check restored them and stopped "
                  "there, so the model type, the effects and the estimation method of the definition are not "
                  "revised. Check the model (tavro04 " + project_name +
                  "), look at the restored values in " + project_name + ".out, and estimate again.",
              OutFile, LogFile);
  }
  return !ProjectGlobals.FatalErrorOccurred;
}

}  // namespace

EstimationJobResult RunEstimationJob(const std::string& project_name, EstimationWindow& window,
                                     StatisticSource* source) {
  EstimationJobResult result;
  Estimation.Notices.clear();
  Estimation.StartNotices.clear();
  ModelCore.RefusedMinimizer.clear();
  // The record holds the 900 x 900 tables of the model workspace.
  auto spec = std::make_unique<ModelSpecification>();
  TextFile OutFile;
  TextFile LogFile;
  ProjectGlobals.ProjectFilesOpened = false;

  bool firstAttachFailed = false;
  bool firstRunMade = false;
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
      firstRunMade = true;
    }
  } else {
    firstAttachFailed = true;
  }

  // A project that could not be attached for a fatal reason is refused
  // once (said once).
  if (firstAttachFailed && ProjectGlobals.FatalErrorOccurred) {
    result.end = RunEnd::kError;
  } else if (firstRunMade && platform::InterruptRequested()) {
    // A signal stopped the first of two runs: the second is not begun.
  } else {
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
  // A run stopped by a signal did not end as asked, whatever it reached.
  if (platform::InterruptRequested() && result.end == RunEnd::kRegular) result.end = RunEnd::kNonStandard;

  if (!ModelCore.RefusedMinimizer.empty()) Estimation.Notices.push_back(ModelCore.RefusedMinimizer);
  result.notices = Estimation.Notices;
  result.startNotices = Estimation.StartNotices;
  Estimation.KeptModel = UserModel();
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
  }
  return 1;
}

}  // namespace malvexa
