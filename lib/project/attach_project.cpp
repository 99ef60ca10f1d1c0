/*
 * Runs the stages of attaching a project in a fixed order on one shared specification, reading the
 * data only after the definition succeeds.
 */
#include "lib/project/model_definition.h"
#include "lib/project/project_attach.h"
#include "lib/project/project_files.h"

namespace malvexa {

void AttachProject(ModelSpecification& spec, const std::string& name, bool& error, TextFile& OutFile,
                   TextFile& LogFile, bool append_if_exists, bool new_analysis) {
  // A true left over from the caller could otherwise skip the data below.
  error = false;
  OpenProject(spec, name, OutFile, LogFile, append_if_exists, new_analysis);
  ReadModelDefinition(spec, error, OutFile, LogFile);
  if (!error) ReadProjectData(spec, error, OutFile, LogFile);
}

}  // namespace malvexa
