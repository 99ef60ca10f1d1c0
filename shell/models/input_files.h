// The input files of the model programs, written from the applied session
// after the transformed copies (the files name the copies, and the number of
// actors is the number the selection keeps).
#pragma once

#include <string>

#include "shell/session/session.h"

namespace malvexa::shell {

// The project's input file (project name + ".in", current directory) for
// the chosen model; empty for Varkel and Drix.
void saveinput(Session& session);
// The output file of the last run: project name + ".out".
std::string saveoutput(const Session& session);
// The dyadic model's design file (project name + ".des").
void q7WriteDesFile(Session& session);
// "varkel.dat" in the program directory.
void WriteVarkelData(Session& session);

enum class ExportKind { kNone, kMultinet, kPajek, kNetminer, kStructure };
// "Examine.in" in the current directory; name gives the project name of its
// first line.
void saveInputExamine(Session& session, const std::string& name, ExportKind export_kind = ExportKind::kNone);

}  // namespace malvexa::shell
