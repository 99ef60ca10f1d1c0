/*
 * Attaches the project, revises its specification in memory, then writes the model definition and
 * the simulation specification from that one revised object. ProjectGlobals carries messages
 * between these steps and on to main. A failed attach skips straight to closing the report files.
 */
#include "programs/companions/tavro04/make_consistent.h"

#include <iostream>

#include "lib/model/revise_definition.h"
#include "lib/project/model_definition.h"
#include "lib/project/project_files.h"
#include "lib/project/report_files.h"
#include "lib/project/simulation_specification.h"
#include "platform/clock.h"

namespace malvexa {

bool RunMakeConsistent(const std::string& project_name) {
  ModelSpecification spec;
  TextFile OutFile;
  TextFile LogFile;
  const bool append = true;
  bool error = false;
  AttachProject(spec, project_name, error, OutFile, LogFile, append, false);
  if (!error) {
    // The files are rewritten whatever the revision repaired.
    bool repaired = false;
    ReviseDefinition(spec, repaired, OutFile, LogFile);
    // What the check changed of the user's choices is said, as in the report.
    for (const std::string& change : ProjectGlobals.DefinitionChanges) std::cerr << "tavro04: " << change << std::endl;
    // The list is global, so entries left in it would be printed again by a later call in the same
    // process.
    ProjectGlobals.DefinitionChanges.clear();
    const std::string replaced = LikelihoodMethodReplacedText(spec);
    if (!replaced.empty()) {
      std::cerr << "tavro04: " << replaced << ": tavro07 estimates this model by the unconditional method of "
                << "moments instead; the model definition keeps estimation method "
                << static_cast<int>(ProjectGlobals.LikelihoodMethodReplaced) << "." << std::endl;
    }
    WriteHeading(1, LogFile, "Internal bookkeeping.");
    LogFile.WriteLn("TAVRO04");
    LogFile.WriteLn("Date and time: " + platform::DateTimeText());
    WriteHeading(2, LogFile, "Make description file " + project_name + ".MO consistent.");
    WriteModelDefinition(spec, LogFile);
    // Left set after reporting, because main prints the same text on standard error once this
    // function returns.
    if (!ProjectGlobals.DefinitionWrittenAside.empty()) OutFile.WriteLn(ProjectGlobals.DefinitionWrittenAside);
    WriteSimulationSpecification(spec, LogFile);
    if (!ProjectGlobals.SimulationWrittenAside.empty()) OutFile.WriteLn(ProjectGlobals.SimulationWrittenAside);
  }
  // Reached after a failed attach too, so each file is closed only if it was opened.
  if (OutFile.IsOpen()) OutFile.Close();
  if (LogFile.IsOpen()) LogFile.Close();
  // Reflects the attach alone; main ignores it and takes the exit code from FatalErrorOccurred.
  return !error;
}

}  // namespace malvexa
