// The internal data files of a project: tie values, missing and structural
// flags of every wave, actor covariates and behaviour variables, dyadic
// covariates and the composition-change times, written by the project
// initialisation and read back by every model program; and the one-call
// attach of a project.
#pragma once

#include <string>

#include "lib/project/model_specification.h"

namespace malvexa {

// Project name followed by the extension and the number k: two digits below
// 10 ("0" and the digit), the plain number from 10 on.
std::string NumberedFileName(const std::string& project, const std::string& extension, int k);

// Writes every internal data file from the observed data arrays.
void ReadPDefinition(ModelSpecification& spec, bool& error, TextFile& OutFile, TextFile& LogFile);
// Reads the internal data files into the observed data arrays (sized and
// cleared before), then prepares the data.
void ReadProjectData(ModelSpecification& spec, bool& error, TextFile& OutFile, TextFile& LogFile);
// Opens the report files, reads the model definition with its simulation
// specification and the internal data files.
void AttachProject(ModelSpecification& spec, const std::string& name, bool& error, TextFile& OutFile,
                   TextFile& LogFile, bool append_if_exists, bool new_analysis);

}  // namespace malvexa
