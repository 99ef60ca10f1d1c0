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
enum class DefinitionSource { kFile, kTemplateWhenUnchanged };

// after_attach runs on a project that was attached without error.
inline void AttachWith(const FileSet& replacements,
                       const std::function<void(ModelSpecification&, TextFile&)>& after_attach = {},
                       DefinitionSource source = DefinitionSource::kTemplateWhenUnchanged) {
  const bool from_template =
      source == DefinitionSource::kTemplateWhenUnchanged && !replacements.contains(std::string(kProject) + ".MO");
  if (from_template) TemplateDefinition();  // read before the files are put in place
  ReplaceScratchFiles(TemplateProject(), replacements);
  ResetProgramState();
  {
    // The record copied from the template's needs no fresh one first.
    static ModelSpecification from_template_record;
    ModelSpecification& spec = from_template ? from_template_record : RecordMadeAnew();
    TextFile OutFile;
    TextFile LogFile;
    bool error = false;
    try {
      if (from_template) {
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
      if (!error && after_attach) after_attach(spec, OutFile);
    } catch (const platform::IoError&) {
      // A read failure ends the program with its message: a normal outcome.
    }
    FreeProjectData(spec);
  }
  ResetProgramState();
}

}  // namespace malvexa::fuzzing
