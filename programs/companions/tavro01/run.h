// tavro01: creates a project. Reads the basic information file and the raw
// data it names, writes the internal data files, a default model definition
// and a simulation specification, reads them back as a check and describes
// the models the project allows.
#pragma once

#include <string>

#include "lib/project/model_specification.h"

namespace malvexa {

// The whole run for the project named by the first command-line argument;
// the two report files are created anew and closed at the end. False when the
// project's files were not all written and read back; failure then receives
// the reason in one line.
bool RunProjectInitialisation(std::string* failure = nullptr);

// The copy of the earlier report that a failed run kept before its own
// report took the place of <project>.out; empty when none was kept.
const std::string& KeptReportName();

// Builds the project in spec from <project>.IN and writes its files; error
// is set when the data could not be read or the model had to be repaired.
void InitialiseProject(ModelSpecification& spec, const std::string& project_name, bool& error, TextFile& OutFile,
                       TextFile& LogFile);

// The model descriptions go into the log, or into the primary output for one
// observation or a signed network.
void ModelDescriptionsToLog(ModelSpecification& spec, TextFile& OutFile, TextFile& LogFile);
// Every effect of the three functions with its default statistic, and every
// statistic, for each model type the project allows.
void WriteModelDescriptions(ModelSpecification& spec, TextFile& F);

// The model core's indicator of a statistics count that disagrees with the
// catalogue.
bool ModelErrorFlag();

}  // namespace malvexa
