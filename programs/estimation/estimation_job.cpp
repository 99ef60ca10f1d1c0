#include "programs/estimation/estimation_job.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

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
#include "programs/estimation/method_rules.h"

namespace malvexa {

namespace {

// A note of the start: in the report once, though the definition is
// revised at each attach, and on standard error.
void SayInReportAtStart(TextFile& OutFile, const std::string& prefix, const std::string& note) {
  if (std::find(Estimation.StartNotices.begin(), Estimation.StartNotices.end(), note) ==
      Estimation.StartNotices.end()) {
    OutFile.WriteLn(prefix + note);
  }
  SayAtStart(note);
}

// The labels of the included effects that the definition asks to test.
std::vector<std::string> TestedEffectLabels(const ModelSpecification& spec) {
  std::vector<std::string> labels;
  ForEachParameter(spec, [&](int k, const ParameterRef& ref) {
    bool tested = false;
    std::string label;
    switch (ref.function) {
      case EffectFunction::kRate:
        tested = spec.RateTested[ref.position];
        label = spec.RateEffectLabels[ref.position];
        break;
      case EffectFunction::kObjective:
        tested = spec.ObjectiveTested[ref.position];
        label = spec.ObjectiveEffectLabels[ref.position];
        break;
      case EffectFunction::kEndowment:
        tested = spec.EndowmentTested[ref.position];
        label = spec.ObjectiveEffectLabels[ref.position];
        if (!label.empty()) label += " (endowment)";
        break;
    }
    while (!label.empty() && label.back() == ' ') label.pop_back();
    if (tested) labels.push_back(label.empty() ? "parameter " + IntToText(k) : label);
  });
  return labels;
}

// The lines that revise the definition for a likelihood method are written
// once per run of the program, though the definition is revised at each
// attach.
bool likelihoodCopyReported = false;

// A method that does not fit the model is refused before anything is
// estimated: the reason goes to the report, the log and standard error, and
// the definition stays as it is.
void Refuse(const std::string& reason, TextFile& OutFile, TextFile& LogFile, std::string& refusal) {
  for (TextFile* file : {&OutFile, &LogFile}) {
    if (file->mode() != TextFile::Mode::kWrite) continue;
    file->WriteLn();
    file->WriteLn(reason);
    file->WriteLn("The estimation is refused; the model definition is left as it was.");
    file->WriteLn();
    file->Flush();
  }
  ProjectGlobals.LastErrorMessage = reason;
  refusal = reason;
}

// Attaches the project anew (the report files stay open after the first
// attach) and revises its definition; false when the attach failed or the
// method was refused (`refusal` says why).
bool AttachAndRevise(ModelSpecification& spec, const std::string& project_name, TextFile& OutFile,
                     TextFile& LogFile, std::string& refusal) {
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
    // The definition keeps the method its user wrote; the run says which
    // one it uses instead.
    const int written = MethodCode(spec);
    const std::string note = "the model has random coefficients, which only Bayesian estimation takes: this run "
                             "estimates it by Bayes' law instead of the method of moments; " + project_name +
                             ".MO keeps estimation method " + IntToText(written) + ".";
    SayInReportAtStart(OutFile, "", note);
    spec.Bayesian = true;
    spec.Cconditional = false;
    KeepMethodCode(spec, written);
  }
  ReviseDefinition(spec, stoppedEarly, OutFile, LogFile);
  for (const std::string& change : ProjectGlobals.DefinitionChanges) SayAtStart(change);
  ProjectGlobals.DefinitionChanges.clear();
  if ((spec.Bayesian || becomesBayesian) && !stoppedEarly) {
    // Bayesian estimation makes no score-type tests: a parameter tested
    // keeps the value and the fixed flag it has, untested.
    for (const std::string& tested : TestedEffectLabels(spec)) {
      const std::string note = "Bayesian estimation makes no score-type tests: the test of " + tested + " that " +
                               project_name + ".MO asks for is not made.";
      SayInReportAtStart(OutFile, "", note);
    }
  }
  Estimation.KeptModel = UserModel();
  if (!stoppedEarly) {
    const std::string reason = MethodRefusal(spec, becomesBayesian);
    if (!reason.empty()) {
      Refuse(reason, OutFile, LogFile, refusal);
      return false;
    }
  }
  if ((spec.Maxlike || spec.Bayesian) && !stoppedEarly) {
    // The method estimates a copy fitted to it; the user's model is kept
    // for the definition written at the end.
    Estimation.KeptModel = KeepUserModel(spec);
    for (const std::string& line : ReviseForLikelihood(spec, OutFile, !likelihoodCopyReported)) SayAtStart(line);
    likelihoodCopyReported = true;
  }
  // The first run keeps the method of the definition until its model
  // summary switches; the second is Bayesian from the start, as the first
  // one's estimates are.
  if (becomesBayesian && Estimation.RunOfTwo != 2) spec.Bayesian = false;
  const std::string minimizer = spec.ProjectName + "Min.in";
  if (!stoppedEarly && !spec.Maxlike && !spec.Bayesian && !becomesBayesian && ProjectGlobals.DerivativeCodeGiven &&
      ProjectGlobals.DerivativeCode == 3 && !platform::FileExists(minimizer)) {
    const std::string note = "derivative code 3 asks for the derivative file " + minimizer +
                             ", which is not there: the derivatives are estimated with the score function as "
                             "derivative code 2 has them.";
    SayInReportAtStart(OutFile, "W A R N I N G: ", note);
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
  Estimation.RunOfTwo = 0;
  Estimation.FirstRunWritten = false;
  likelihoodCopyReported = false;
  ModelCore.RefusedMinimizer.clear();
  // The record holds the 900 x 900 tables of the model workspace.
  auto spec = std::make_unique<ModelSpecification>();
  TextFile OutFile;
  TextFile LogFile;
  ProjectGlobals.ProjectFilesOpened = false;

  bool firstAttachFailed = false;
  bool firstRunMade = false;
  std::string refusal;
  if (AttachAndRevise(*spec, project_name, OutFile, LogFile, refusal)) {
    resmatrix table{};
    ParameterFlags fixed{};
    ParameterFlags random{};
    ParameterFlags objectiveRandom{};
    bool anyRandom = false;
    int randomCount = 0;
    MakeParameterTables(*spec, table, fixed, random, objectiveRandom, anyRandom, randomCount);
    if (spec->Bayesian || anyRandom) {
      Estimation.RunOfTwo = 1;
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
  if (!refusal.empty()) {
    result.end = RunEnd::kRefused;
  } else if (firstAttachFailed && ProjectGlobals.FatalErrorOccurred) {
    result.end = RunEnd::kError;
  } else if (firstRunMade && platform::InterruptRequested()) {
    // A signal stopped the first of two runs: the second is not begun.
  } else {
    FreeModel(*spec);
    if (firstRunMade) Estimation.RunOfTwo = 2;
    if (AttachAndRevise(*spec, project_name, OutFile, LogFile, refusal)) {
      bool error = false;
      result.end = RunEstimation(*spec, error, result.estimates, result.standardErrors, result.tRatios, OutFile,
                                 LogFile, window, source);
    } else {
      result.end = refusal.empty() ? RunEnd::kError : RunEnd::kRefused;
    }
  }
  if (ProjectGlobals.FatalErrorOccurred) result.end = RunEnd::kError;
  if (!refusal.empty()) Estimation.Notices.push_back(refusal);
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
    case RunEnd::kRefused: return 2;
    case RunEnd::kNonStandard: return 4;
  }
  return 1;
}

}  // namespace malvexa
