// What the fuzz targets share: a scratch directory of their own, the program
// state reset between inputs, a user interface that keeps quiet, a template
// project written by the project's own writers, and the bundle format in
// which one input carries several files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "lib/project/model_specification.h"

namespace malvexa::fuzzing {

// The project name every target works on.
inline constexpr const char* kProject = "p";

// Files by name, with their contents.
using FileSet = std::map<std::string, std::string, std::less<>>;

// Creates the process's scratch directory (once), makes it the current
// directory and installs the quiet user interface.
void EnterScratchDirectory();
// Makes the scratch directory hold exactly these files: those of base,
// each replaced by the file of the same name in changes, and the other
// files of changes.
void ReplaceScratchFiles(const FileSet& base, const FileSet& changes = {});
// Everything a fresh program run starts with.
void ResetProgramState();

// A bundle: lines "#file <name>" start the next file; the text before the
// first such line belongs to default_name. Names are kept to letters,
// digits, "." "_" "-" (other names are dropped), at most a few files.
FileSet SplitBundle(const uint8_t* data, std::size_t size, const std::string& default_name);

// The template project's model definition as reading its file leaves the
// record and the project's globals (after OpenProject and
// ReadModelDefinitionFile), read once.
struct ReadDefinition {
  ModelSpecification spec;
  ProjectLayerGlobals globals;
};
const ReadDefinition& TemplateDefinition();

// The files of the fixture project (six actors, three waves, a behaviour
// variable, covariates, a dyadic covariate, a missing tie and a structural
// pair) named kProject, as the writers produce them; made once.
const FileSet& TemplateProject();

}  // namespace malvexa::fuzzing
