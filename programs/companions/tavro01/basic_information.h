// The basic information file of a project (project name + ".IN") and the raw
// data files it names: networks, actor variables, dyadic covariates and
// composition changes, read into the record and the data arrays, reported,
// and written to the internal data files.
#pragma once

#include <string>
#include <vector>

#include "lib/project/model_specification.h"

namespace malvexa {

void ReadBasicInformationFile(ModelSpecification& spec, const std::string& file_name, bool& error, TextFile& OutFile,
                              TextFile& LogFile);

// The warnings of the last reading, one line each, for standard error: data
// files that hold more values than are read from them.
const std::vector<std::string>& DataWarnings();
// Forgets them, for a process that goes on after reporting them.
void ClearDataWarnings();

}  // namespace malvexa
