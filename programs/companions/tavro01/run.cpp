#include "programs/companions/tavro01/run.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "lib/model/model_core_globals.h"
#include "lib/model/model_workspace.h"
#include "lib/model/revise_definition.h"
#include "lib/project/effect_names.h"
#include "lib/project/model_definition.h"
#include "lib/project/project_attach.h"
#include "lib/project/project_files.h"
#include "lib/project/report_files.h"
#include "lib/project/simulation_specification.h"
#include "lib/project/statistic_names.h"
#include "platform/format.h"
#include "platform/interrupt_cleanup.h"
#include "platform/text_file.h"
#include "programs/companions/tavro01/basic_information.h"
#include "programs/companions/tavro01/initial_description.h"

namespace malvexa {
namespace {

// The model definition and simulation specification of an earlier run are
// copied under the backup name (replacing an older backup) before the run
// replaces them, so that the user's earlier files are not lost to a typo in
// the basic information file. The files themselves stay in place until the
// new ones replace them, each in one step: the project is never without
// them. While the run lasts, a signal that stops it puts the copies back.
std::string BackupName(const std::string& name) { return name + ".bak"; }

struct PutBack {
  int handle = platform::kNotNoted;
};
PutBack put_back[2];

void KeepAsBackup(const std::string& name, PutBack& note) {
  if (!platform::FileExists(name)) return;
  const std::string file = platform::ResolveFileName(name);
  std::string bytes;
  if (platform::ReadFileBytes(file, bytes) != platform::kIoOk) return;
  const std::string backup = platform::ResolveFileName(BackupName(name));
  TextFile copy(backup);
  copy.RewriteAtomically();
  copy.WriteBlock(bytes);
  copy.Close();
  note.handle = platform::NotePutBackOnInterrupt(
      backup, platform::LinkedFileName(file),
      "tavro01: stopped by a signal: " + file + " was put back as it was before this run.\n");
}

// Once the run has ended (well or not) nothing is put back.
void ForgetPutBacks() {
  for (PutBack& note : put_back) {
    platform::ForgetPutBack(note.handle);
    note.handle = platform::kNotNoted;
  }
}

// Once the new file is written the backup has served; a run that stopped
// before writing left the file itself as it was, and its backup would only
// be a second copy of it.
void RemoveBackup(const std::string& name) {
  std::error_code ignored;
  std::filesystem::remove(platform::ResolveFileName(BackupName(name)), ignored);
}

// A run that stopped before writing the project's files: they are as they
// were, so no backup stays and the report says so.
void KeepFilesInPlace(const std::string& P, TextFile& OutFile) {
  ForgetPutBacks();
  RemoveBackup(P + ".MO");
  RemoveBackup(P + ".SI");
  const bool had_files = platform::FileExists(P + ".MO") || platform::FileExists(P + ".SI");
  if (had_files && OutFile.mode() == TextFile::Mode::kWrite) {
    OutFile.WriteLn("The model definition and simulation specification of the project were not changed.");
  }
}

// Whether this run has taken the backups of the earlier files, has read its
// basic information (from then on it may replace the files), and has written
// the project's new files.
bool backups_taken = false;
bool basic_information_read = false;
bool new_files_written = false;

// The report of the project's earlier runs (estimations and simulations
// appended to it) is replaced by the report of a failed initialisation only
// after a copy of it is kept; a copy that an earlier failed run made is not
// replaced by that run's report, which says where the copy is.
std::string kept_report;  // the copy's name, once this run made or kept it

std::string KeptReportLine(const std::string& backup) {
  return "The report of the earlier runs is kept in file " + backup + ".";
}

void KeepEarlierReport(const std::string& project_name, const std::string& earlier, bool earlier_read,
                       TextFile& OutFile) {
  if (!earlier_read || OutFile.mode() != TextFile::Mode::kWrite) return;
  const std::string backup = BackupName(project_name + ".out");
  if (earlier.find(KeptReportLine(backup)) == std::string::npos || !platform::FileExists(backup)) {
    TextFile copy(platform::ResolveFileName(backup));
    copy.RewriteAtomically();
    copy.WriteBlock(earlier);
    copy.Close();
  }
  kept_report = backup;
  OutFile.WriteLn(KeptReportLine(backup));
}

void ReportBackups(const std::string& P, TextFile& OutFile) {
  const std::pair<const char*, const char*> files[] = {{".MO", "model definition"},
                                                       {".SI", "simulation specification"}};
  for (const auto& [extension, what] : files) {
    const std::string backup = BackupName(P + extension);
    if (platform::FileExists(backup)) {
      OutFile.WriteLn("The " + std::string(what) + " of the previous initialisation is kept in file " + backup + ".");
    }
  }
}

// The default model: density (several observations), reciprocity (directed
// data), the alternating k-stars of one symmetric or tournament observation,
// each behaviour variable's tendency, and the extra parameters that pick the
// variants and partner variables of the standard effects.
void SetDefaultModel(ModelSpecification& spec) {
  const int M = spec.NumberOfWaves;
  const int network_count = NetworkObjectiveEffectCount(spec);
  const int behavior_count = BehaviorObjectiveEffectCount(spec);
  // Objective position just before behaviour variable v's block.
  const auto block_start = [&](int v) { return network_count + (v - 1) * behavior_count; };

  if (M == 1 && (spec.Symmetric || spec.Tournament)) spec.ObjectiveIncluded[16] = true;
  if (M >= 2) spec.ObjectiveIncluded[1] = true;
  if (!spec.Symmetric) spec.ObjectiveIncluded[2] = true;
  for (int v = 1; v <= spec.BehaviorVariables; ++v) spec.ObjectiveIncluded[block_start(v) + 1] = true;

  for (int k = 1; k <= ccmax; ++k) spec.ObjectiveParameters[k] = 0;
  if (M == 1) {
    // The degree and alternating effects of one observation take the
    // smallest values the revision accepts, so that a fresh default model
    // needs no repair.
    spec.ObjectiveParameters[12] = 1;
    spec.ObjectiveParameters[13] = 1;
    for (int k = 16; k <= 19; ++k) spec.ObjectiveParameters[k] = 2;
  }
  if (M < 2 || spec.SignedNetwork) return;
  spec.ObjectiveParameters[8] = 0;
  spec.ObjectiveParameters[11] = 1;
  spec.ObjectiveParameters[12] = 1;
  spec.ObjectiveParameters[14] = 0;
  spec.ObjectiveParameters[15] = 6;
  const int actor_variables = spec.ConstantCovariates + spec.ChangingVariables;
  const int dyadic = spec.ConstantDyadicCovariates + spec.ChangingDyadicCovariates;
  for (int b = 1; b <= actor_variables; ++b) {
    const int k0 = 16 + 4 * dyadic + 10 * (b - 1);
    // The fourth effect's partner is covariate 2; a project whose only
    // covariate is this one takes the variable itself, as the revision
    // would, so that a fresh default model needs no repair.
    const int8_t partner = actor_variables + dyadic >= 2 ? 2 : static_cast<int8_t>(b);
    const int8_t values[8] = {1, 2, 1, partner, 1, 2, 1, static_cast<int8_t>(b)};
    for (int k = 0; k < 8; ++k) spec.ObjectiveParameters[k0 + 1 + k] = values[k];
  }
  for (int v = 1; v <= spec.BehaviorVariables; ++v) {
    spec.ObjectiveParameters[block_start(v) + 7] = 1;
    spec.ObjectiveParameters[block_start(v) + 8] = 1;
  }
}

// A label filled with blanks to 48 characters; a longer one is kept whole.
std::string DescriptionLabel(const std::string& label) {
  return label.size() >= 48 ? label : label + std::string(48 - label.size(), ' ');
}

void WriteEffectRows(TextFile& F, const EffectNameTable& labels, const DefaultStatisticTable& numbers, int count,
                     int width) {
  for (int k = 1; k <= count; ++k) {
    F.WriteLn(platform::IntText(k, width) + ". " + DescriptionLabel(labels[k]) + "  (" +
              platform::IntText(numbers[k], width) + ")");
  }
}

void WriteOneModelType(ModelSpecification& spec, TextFile& F, int width) {
  const bool panel = spec.NumberOfWaves > 1;
  EffectNameTable labels;
  DefaultStatisticTable numbers{};
  if (panel) {
    RateEffectNames(spec, labels, numbers);
    F.WriteLn("Parameters for defining the rate function");
    F.WriteLn("(with number of corresponding default statistic):");
    WriteEffectRows(F, labels, numbers, RateEffectCount(spec), width);
    F.WriteLn();
  }

  labels = EffectNameTable{};
  numbers = DefaultStatisticTable{};
  VertexUnidentifiedFlags unidentified{};
  ObjectiveEffectNames(spec, labels, numbers, unidentified);
  F.WriteLn("Parameters for defining the evaluation function");
  F.WriteLn("(with number of corresponding default statistic):");
  WriteEffectRows(F, labels, numbers, ObjectiveEffectCount(spec), width);
  F.WriteLn();

  if (panel) {
    labels = EffectNameTable{};
    numbers = DefaultStatisticTable{};
    EndowmentEffectNames(spec, labels, numbers);
    const int count = EndowmentEffectCount(spec);
    F.WriteLn("Parameters for defining the endowment function");
    F.WriteLn(count > 0 ? "(with number of corresponding default statistic):" : "(none)");
    WriteEffectRows(F, labels, numbers, count, width);
    F.WriteLn();
  }

  StatisticNames(spec);
  F.WriteLn("Statistics:");
  const int statistics = TotalStatisticsCount(spec);
  for (int k = 1; k <= statistics; ++k) F.WriteLn(platform::IntText(k, width) + ". " + spec.StatisticLabels[k]);
  F.WriteLn();

  if (!panel) {
    // Star counts overflow their precision for large degrees.
    if (spec.NumberOfActors > 402) {
      F.WriteLn("Warning!!!!");
      F.WriteLn("Calculation of number of 3- or 4-stars is unreliable for large degrees.");
      F.WriteLn("Do not use models with 3- or 4-stars.");
    } else if (spec.NumberOfActors > 161) {
      F.WriteLn("Warning!!!!");
      F.WriteLn("Calculation of number of 4-stars is unreliable for large degrees.");
      F.WriteLn("Do not use models with 4-stars.");
    }
    F.WriteLn();
  }
}

}  // namespace

const std::string& KeptReportName() { return kept_report; }

bool ModelErrorFlag() { return ModelCore.ModelErrorIndicator; }

void WriteModelDescriptions(ModelSpecification& spec, TextFile& F) {
  WriteHeading(2, F, "Model descriptions.");
  F.WriteLn("Parameters and target statistics for the current project.");
  F.WriteLn();

  const int statistics = TotalStatisticsCount(spec);
  const int width = statistics >= 100 ? 3 : statistics > 9 ? 2 : 1;
  const int model_types = spec.NumberOfWaves == 1 || spec.Symmetric || spec.SignedNetwork ? 1 : 2;
  const int kept_model_type = spec.ModelType;
  for (int t = 1; t <= model_types; ++t) {
    spec.ModelType = spec.SignedNetwork ? -1 : t;
    if (model_types > 1) WriteHeading(2, F, "Descriptions for Model Type = " + IntToText(t) + ":");
    WriteOneModelType(spec, F, width);
  }
  spec.ModelType = kept_model_type;
}

void ModelDescriptionsToLog(ModelSpecification& spec, TextFile& OutFile, TextFile& LogFile) {
  if (spec.NumberOfWaves == 1 || spec.SignedNetwork) {
    WriteModelDescriptions(spec, OutFile);
    return;
  }
  OutFile.WriteLn("Model descriptions are written to file " + spec.ProjectName + ".log.");
  OutFile.WriteLn();
  WriteModelDescriptions(spec, LogFile);
}

void InitialiseProject(ModelSpecification& spec, const std::string& project_name, bool& error, TextFile& OutFile,
                       TextFile& LogFile) {
  error = false;
  // The run looks up a dozen names that are not (yet) in the folder: one
  // listing of the folder serves them all.
  const platform::FolderListing listing;
  InitialiseSpecification(spec);
  OpenProject(spec, project_name, OutFile, LogFile, false, true);
  const std::string& P = spec.ProjectName;
  OutFile.WriteLn("TAVRO version " + ProjectGlobals.ProgramVersion);
  LogFile.WriteLn();
  LogFile.WriteLn("TAVRO01");
  LogFile.WriteLn();
  WriteHeading(1, LogFile, "Preparations");

  KeepAsBackup(P + ".MO", put_back[0]);
  KeepAsBackup(P + ".SI", put_back[1]);
  backups_taken = true;

  ReadBasicInformationFile(spec, P + ".IN", error, OutFile, LogFile);
  if (error) {
    KeepFilesInPlace(P, OutFile);
    return;
  }
  basic_information_read = true;

  SetDefaultModel(spec);
  // A new project estimates its derivatives, and so its standard errors, by
  // the score function: differences of simulations at a fixed step overstate
  // the derivatives of statistics that curve, such as transitive triplets,
  // and so understate their standard errors. The revision below takes the
  // choice back where the score function cannot be used; an existing
  // project keeps the code its model definition holds.
  ProjectGlobals.DerivativeCode = 1;
  ProjectGlobals.DerivativeCodeGiven = true;
  WriteHeading(2, LogFile, "Construction of model definition files.");
  if (spec.BehaviorVariables >= 1) spec.Cconditional = false;
  // A repair by the revision still leaves the files to be written; the flag
  // it sets keeps the run from reading them back.
  ReviseDefinition(spec, error, OutFile, LogFile);

  DefaultStatisticTable numbers{};
  RateEffectNames(spec, spec.RateEffectLabels, numbers);
  VertexUnidentifiedFlags unidentified{};
  ObjectiveEffectNames(spec, spec.ObjectiveEffectLabels, numbers, unidentified);
  DescribeInitialData(spec, OutFile, LogFile);
  WriteModelDefinition(spec, LogFile);
  WriteSimulationSpecification(spec, LogFile);
  new_files_written = true;
}

bool RunProjectInitialisation(std::string* failure) {
  bool error = false;
  const std::string project_name = GetProjectName();
  TextFile OutFile;
  TextFile LogFile;
  std::string written_as;  // the name the files were written under
  // One listing of the folder also serves the reading back below.
  const platform::FolderListing listing;

  // The working record serves only until its files are written; the check
  // record is a fresh one made in its place.
  ModelSpecification& record = RecordMadeAnew();
  new_files_written = false;
  backups_taken = false;
  basic_information_read = false;
  kept_report.clear();
  std::string earlier_report;
  const bool earlier_report_read =
      platform::FileExists(project_name + ".out") &&
      platform::ReadFileBytes(platform::ResolveFileName(project_name + ".out"), earlier_report) == platform::kIoOk &&
      !earlier_report.empty();
  try {
    InitialiseProject(record, project_name, error, OutFile, LogFile);
    written_as = record.ProjectName;
    // The data arrays stay: the check below sizes and clears them afresh, and
    // arrays of the same shape are cleared in place, where releasing them
    // would have the memory of a large project handed back and taken anew.
    record.ComponentLists.clear();

    if (!error) {
      // The check record reads back what was written, under the name as given.
      ModelSpecification* const check = &RecordMadeAnew();
      check->ProjectName = project_name;
      bool definition_error = false;
      bool data_error = false;
      bool revision_error = false;
      ReadModelDefinition(*check, definition_error, OutFile, LogFile);
      // A failed read has released the data arrays: nothing can be read into
      // them then. Each step keeps its own flag, as each clears the one it is
      // given, and any failure makes the run fail.
      if (!definition_error) ReadProjectData(*check, data_error, OutFile, LogFile);
      ReviseDefinition(*check, revision_error, OutFile, LogFile);
      error = definition_error || data_error || revision_error;
      if (!error) ModelDescriptionsToLog(*check, OutFile, LogFile);
      FreeModel(*check);
      if (error || ModelErrorFlag()) {
        OutFile.WriteLn("An error occurred in the initialisation of project <<" + project_name + ">> .");
        error = true;
        // The files just written did not read back: the earlier ones stay in
        // their backups.
        ReportBackups(written_as, OutFile);
      } else {
        OutFile.WriteLn("Initialisation of project <<" + project_name + ">> executed succesfully.");
        // Only a run that has read its files back replaces the earlier ones.
        ForgetPutBacks();
        RemoveBackup(written_as + ".MO");
        RemoveBackup(written_as + ".SI");
      }
    }

    if (error) KeepEarlierReport(project_name, earlier_report, earlier_report_read, OutFile);
    OutFile.WriteLn();
    OutFile.Close();
    LogFile.Close();
  } catch (const std::exception& e) {
    // A run stopped by a file that cannot be read or written: its report,
    // which the shell shows, says so as well, and is put in place.
    ForgetPutBacks();
    try {
      if (OutFile.mode() == TextFile::Mode::kWrite) {
        OutFile.WriteLn();
        OutFile.WriteLn(std::string("The run stopped: ") + e.what());
        const std::string& P = record.ProjectName;
        if (basic_information_read) {
          ReportBackups(P, OutFile);
        } else if (backups_taken) {
          KeepFilesInPlace(P, OutFile);
        }
        KeepEarlierReport(project_name, earlier_report, earlier_report_read, OutFile);
        OutFile.Close();
      }
    } catch (const std::exception&) {
    }
    try {
      if (LogFile.mode() == TextFile::Mode::kWrite) LogFile.Close();
    } catch (const std::exception&) {
    }
    throw;
  }
  ForgetPutBacks();
  if (error && failure != nullptr) {
    if (ProjectGlobals.FatalErrorOccurred) {
      *failure = ProjectGlobals.LastErrorMessage;
    } else if (!new_files_written) {
      *failure = "A TAVRO 2 section cannot be read from basic information file " + written_as + ".IN.";
    } else {
      *failure = "The project's files could not be completed; see " + written_as + ".out.";
    }
  }
  return !error;
}

}  // namespace malvexa
