// The project-reading targets: the template project with some of its files
// replaced by the input, attached as every model program attaches it, its
// model then checked and revised as the programs do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>

#include "fuzz/fuzz_support.h"
#include "lib/model/model_workspace.h"
#include "lib/model/revise_definition.h"
#include "lib/project/model_definition.h"
#include "lib/project/project_attach.h"
#include "lib/project/project_files.h"
#include "platform/text_file.h"

namespace malvexa::fuzzing {

// How an input's project gets its model definition: read from its file as
// the programs read it, or, when the input leaves the template's file as it
// is, taken as reading that file left the record and the globals
// (TemplateDefinition): reading the same definition again was half of what
// an input cost, and the rest of the attach runs as the programs run it.
// When the input leaves the simulation specification as it is too, its
// reading is taken as done as well (TemplateCompleted).
enum class DefinitionSource { kFile, kTemplateWhenUnchanged };

namespace detail {

// Where AttachInto takes the definition from.
enum class Definition { kFile, kTemplate, kTemplateCompleted };

// The template's definition as CompleteModelDefinition leaves the record and
// the globals: with its simulation specification read. Reading the same
// specification again was an eighth of an input of the data files' target;
// the data arrays are allocated per input all the same.
inline const ReadDefinition& TemplateCompleted() {
  static ReadDefinition completed;
  static const bool made = [] {
    TemplateDefinition();
    ReplaceScratchFiles(TemplateProject());
    ResetProgramState();
    {
      TextFile OutFile;
      TextFile LogFile;
      bool error = false;
      OpenProject(completed.spec, kProject, OutFile, LogFile, true, false);
      completed.spec = TemplateDefinition().spec;
      ProjectGlobals = TemplateDefinition().globals;
      CompleteModelDefinition(completed.spec, error, OutFile, LogFile);
      if (error) std::abort();
      completed.globals = ProjectGlobals;
      FreeProjectData(completed.spec);
    }
    ResetProgramState();
    return true;
  }();
  static_cast<void>(made);
  return completed;
}

// Attaches the project in the scratch directory into spec as AttachWith
// describes, with the program state reset before; true when it attached
// without error. A read failure throws platform::IoError.
inline bool AttachInto(ModelSpecification& spec, Definition definition, TextFile& OutFile, TextFile& LogFile) {
  bool error = false;
  if (definition == Definition::kTemplateCompleted) {
    // AttachProject, with the reading of the definition and the simulation
    // specification taken as done: CompleteModelDefinition's allocation of
    // the data arrays, which reads neither, runs here.
    OpenProject(spec, kProject, OutFile, LogFile, true, false);
    spec = TemplateCompleted().spec;
    ProjectGlobals = TemplateCompleted().globals;
    AllocateProjectData(spec, spec.NumberOfActors, spec.ChangingVariables, spec.ChangingDyadicCovariates,
                        spec.NumberOfWaves, error, OutFile, LogFile);
    if (!error) ReadProjectData(spec, error, OutFile, LogFile);
  } else if (definition == Definition::kTemplate) {
    // AttachProject, with the definition file's reading taken as done.
    OpenProject(spec, kProject, OutFile, LogFile, true, false);
    spec = TemplateDefinition().spec;
    ProjectGlobals = TemplateDefinition().globals;
    CompleteModelDefinition(spec, error, OutFile, LogFile);
    if (!error) ReadProjectData(spec, error, OutFile, LogFile);
  } else {
    AttachProject(spec, kProject, error, OutFile, LogFile, true, false);
  }
  // A read that fails must stop with its message, never fail silently.
  if (error && (!ProjectGlobals.FatalErrorOccurred || ProjectGlobals.LastErrorMessage.empty())) std::abort();
  // A first revision that repairs values stops there; the second
  // completes, as the programs' next run would.
  if (!error) ReviseDefinition(spec, error, OutFile, LogFile);
  if (error && !ProjectGlobals.FatalErrorOccurred) ReviseDefinition(spec, error, OutFile, LogFile);
  return !error;
}

// The template project as attaching it left the record and the program
// state, while live: AttachWith resets the program state, and then the next
// use attaches the template again.
struct KeptTemplate {
  bool live = false;
  ModelSpecification spec;      // the record the subjects work on
  ModelSpecification attached;  // the record as the attach left it
};

inline KeptTemplate& Kept() {
  static KeptTemplate kept;
  return kept;
}

}  // namespace detail

// after_attach runs on a project that was attached without error.
inline void AttachWith(const FileSet& replacements,
                       const std::function<void(ModelSpecification&, TextFile&)>& after_attach = {},
                       DefinitionSource source = DefinitionSource::kTemplateWhenUnchanged) {
  const std::string p = kProject;
  const bool from_template = source == DefinitionSource::kTemplateWhenUnchanged && !replacements.contains(p + ".MO");
  const bool completed = from_template && !replacements.contains(p + ".SI");
  // Read before the files are put in place.
  if (completed) {
    detail::TemplateCompleted();
  } else if (from_template) {
    TemplateDefinition();
  }
  detail::Kept().live = false;  // the program state it left goes now
  ReplaceScratchFiles(TemplateProject(), replacements);
  ResetProgramState();
  {
    // The record copied from the template's needs no fresh one first.
    static ModelSpecification from_template_record;
    ModelSpecification& spec = from_template ? from_template_record : RecordMadeAnew();
    TextFile OutFile;
    TextFile LogFile;
    try {
      const detail::Definition definition = completed       ? detail::Definition::kTemplateCompleted
                                            : from_template ? detail::Definition::kTemplate
                                                            : detail::Definition::kFile;
      if (detail::AttachInto(spec, definition, OutFile, LogFile) && after_attach) after_attach(spec, OutFile);
    } catch (const platform::IoError&) {
      // A read failure ends the program with its message: a normal outcome.
    }
    FreeProjectData(spec);
  }
  ResetProgramState();
}

// For a subject that reads an attached project but no file the attach
// reads, and changes of the record and the program state only what restore
// puts back from the record as attached: the template is attached once and
// kept, and each input puts its files in place (replacements must not touch
// a file the attach reads), opens the report as the attach opens it, and
// runs the subject. The subject then sees the record, the program state and
// the files a program's attach of the same files gives it, without the
// attach's cost per input.
inline void WithTemplateKept(const FileSet& replacements,
                             const std::function<void(ModelSpecification&, const ModelSpecification&)>& restore,
                             const std::function<void(ModelSpecification&, TextFile&)>& subject) {
  detail::KeptTemplate& kept = detail::Kept();
  if (!kept.live) {
    TemplateDefinition();
    ReplaceScratchFiles(TemplateProject());
    ResetProgramState();
    TextFile OutFile;
    TextFile LogFile;
    // The template attaches: anything else is a fault of the harness.
    if (!detail::AttachInto(kept.spec, detail::Definition::kTemplate, OutFile, LogFile)) std::abort();
    kept.attached = kept.spec;
    kept.live = true;
  }
  ReplaceScratchFiles(TemplateProject(), replacements);
  restore(kept.spec, kept.attached);
  // The report and the log opened anew, as OpenProject opens them at the
  // start of a program's attach.
  ProjectGlobals.ProjectFilesOpened = false;
  TextFile OutFile;
  TextFile LogFile;
  try {
    OpenProject(kept.spec, kProject, OutFile, LogFile, true, false);
    subject(kept.spec, OutFile);
  } catch (const platform::IoError&) {
    // A read failure ends the program with its message: a normal outcome.
  }
}

}  // namespace malvexa::fuzzing
