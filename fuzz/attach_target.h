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
#include "lib/project/project_attach.h"
#include "lib/project/project_files.h"
#include "platform/text_file.h"

namespace malvexa::fuzzing {

// after_attach runs on a project that was attached without error.
inline void AttachWith(const FileSet& replacements,
                       const std::function<void(ModelSpecification&, TextFile&)>& after_attach = {}) {
  ReplaceScratchFiles(TemplateProject(), replacements);
  ResetProgramState();
  {
    ModelSpecification& spec = RecordMadeAnew();
    TextFile OutFile;
    TextFile LogFile;
    bool error = false;
    try {
      AttachProject(spec, kProject, error, OutFile, LogFile, true, false);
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
