#include "programs/estimation/estimation_job.h"

#include <algorithm>
#include <memory>

#include "lib/model/model_core_globals.h"
#include "lib/model/model_workspace.h"
#include "lib/model/revise_definition.h"
#include "lib/project/generator_slots.h"
#include "lib/project/model_definition.h"
#include "lib/project/parameter_tables.h"
#include "lib/project/project_attach.h"
#include "lib/project/project_files.h"
#include "lib/project/report_files.h"
#include "platform/interrupt_cleanup.h"
#include "platform/text_file.h"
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

// The likelihood methods sample chains of the tie changes of one model: the
// actor-oriented model (Model Type 1) of a directed network whose ties are
// present or absent, among actors that are there all through the period. For a model
// outside it they would estimate another model or diverge, so the run is
// refused before anything is estimated; the text says why. Empty: no
// reason.
std::string LikelihoodRefusal(const ModelSpecification& spec, bool forRandomCoefficients) {
  const std::string method = spec.Maxlike               ? "Maximum likelihood"
                             : forRandomCoefficients ? "Bayesian estimation, which random coefficients need,"
                                                     : "Bayesian estimation";
  const std::string definition = spec.ProjectName + ".MO";
  if (spec.CompositionChange) {
    return method + " is not available for a network of changing composition: its chains of tie changes need "
                    "the same actors all through the period. Estimate the model by the method of moments "
                    "(estimation method 0 in " + definition + ").";
  }
  // Bayes' law on a signed network is refused by the Bayesian set-up.
  if (spec.Maxlike && (spec.SignedNetwork || spec.ModelType < 0)) {
    return method + " is not available for a signed network: its chains of tie changes know a tie as present "
                    "or absent, not as positive or negative, and do not reach the observed signed ties. Estimate "
                    "the model by the method of moments (estimation method 0 or 1 in " + definition + ").";
  }
  // The chains hold one tie change per element, in one direction; the
  // forcing model of an undirected network changes both directions at once,
  // so the chains would count every change twice and estimate about twice
  // the rate.
  if (spec.Symmetric) {
    // Random coefficients ask for Bayes' law whatever the method: the model
    // must lose them to be estimated at all.
    const std::string without = forRandomCoefficients ? " without random coefficients" : "";
    return method + " is not available for an undirected network: its chains of tie changes change one direction "
                    "of a tie at a time, while an undirected tie changes in both directions at once, so the rate "
                    "and the standard errors would be those of another model. Estimate the model" + without +
           " by the method of moments (estimation method 0 or 1 in " + definition + ").";
  }
  if (spec.ModelType >= 2) {
    const std::string type = "Model Type " + IntToText(spec.ModelType);
    const std::string without =
        !spec.Symmetric && spec.ModelType == 2
            ? " (its actors choose their out-degree in a step of their own, so that its definition has no "
              "out-degree effect, which Model Type 1 needs)"
            : "";
    return method + " estimates Model Type 1 only, and " + definition + " asks for " + type + " (" +
           spec.ModelTypeText + "). Model Type 1 fitted to this definition would be another model" + without +
           ". Estimate " + type + " by the method of moments (estimation method 0 or 1), or define a Model Type 1 "
           "model for this method.";
  }
  return "";
}

// The lines that revise the definition for a likelihood method are written
// once per run of the program, though the definition is revised at each
// attach.
bool likelihoodCopyReported = false;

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
    SayAtStart(LikelihoodMethodReplacedText(spec) +
               ": this run estimates the model by the unconditional method of moments instead.");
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
  for (const std::string& change : ProjectGlobals.DefinitionChanges) SayAtStart(change);
  ProjectGlobals.DefinitionChanges.clear();
  Estimation.KeptModel = UserModel();
  if ((spec.Maxlike || spec.Bayesian) && !stoppedEarly) {
    const std::string refusal = LikelihoodRefusal(spec, becomesBayesian);
    if (!refusal.empty()) {
      ErrorStop(spec, refusal, OutFile, LogFile);
      return false;
    }
    // The method estimates a copy fitted to it; the user's model is kept
    // for the definition written at the end.
    Estimation.KeptModel = KeepUserModel(spec);
    for (const std::string& line : ReviseForLikelihood(spec, OutFile, !likelihoodCopyReported)) SayAtStart(line);
    likelihoodCopyReported = true;
  }
  if (becomesBayesian) spec.Bayesian = false;
  const std::string minimizer = spec.ProjectName + "Min.in";
  if (!stoppedEarly && !spec.Maxlike && !spec.Bayesian && !becomesBayesian && ProjectGlobals.DerivativeCodeGiven &&
      ProjectGlobals.DerivativeCode == 3 && !platform::FileExists(minimizer)) {
    const std::string note = "derivative code 3 asks for the derivative file " + minimizer +
                             ", which is not there: the derivatives are estimated with the score function as "
                             "derivative code 2 has them.";
    if (std::find(Estimation.StartNotices.begin(), Estimation.StartNotices.end(), note) ==
        Estimation.StartNotices.end()) {
      OutFile.WriteLn("W A R N I N G: " + note);
    }
    SayAtStart(note);
  }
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
  likelihoodCopyReported = false;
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
