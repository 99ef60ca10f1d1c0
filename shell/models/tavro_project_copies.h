// Confirming the Tavro data specification initialises the project again:
// tavro01 writes a new default model definition, simulation specification
// and report. The project's earlier ones (with the user's effects, options,
// estimates and every run's report) are first kept as copies beside them,
// under names that no later confirmation takes.
#pragma once

#include <string>
#include <vector>

#include "shell/session/settings.h"

namespace malvexa::shell {

struct KeptProjectFiles {
  // The copies made (full names), in the order model definition,
  // simulation specification, report; empty when the project had none of
  // these files (a new project).
  std::vector<std::string> copies;
  // The files they copy, in the same order.
  std::vector<std::string> originals;
  // False when the last copies made already held exactly these files: they
  // are named in copies and nothing new was written.
  bool made_now = true;
};

// Copies the project's ".MO", ".SI" and ".out" (found in the data directory
// whatever the letter case of their extensions) to <project>-previous-<n>
// with the same extension, n the least number from 1 that none of the
// three names has yet. When the copies numbered n - 1 are exactly the
// project's files (no file more or less, the same bytes apart from the
// report's date-time lines), they already keep them and no copy is made. Each copy is written whole under a temporary
// name first and then named. Throws ShellError (nothing kept) when a copy cannot
// be made.
KeptProjectFiles KeepProjectFiles(const Directories& dirs, const std::string& project);

// The line that says what was replaced and where the copies are.
std::string KeptProjectFilesLine(const std::string& project, const KeptProjectFiles& kept);

// After tavro01 failed on the project: it has left the project's model
// definition and simulation specification in place, or kept them itself as
// "<file>.bak", and kept the earlier report as "<project>.out.bak"; its
// report names the copies it keeps. Each copy kept before the run that only
// repeats a file in place or one of tavro01's copies is dropped from kept
// (and removed from disk when it was made for this run); kept then lists
// tavro01's copies, which its report names, after those still needed.
void SettleCopiesAfterFailure(const Directories& dirs, const std::string& project, KeptProjectFiles& kept);

// "a, b and c in <folder>": the copies by their names on disk.
std::string KeptCopiesText(const KeptProjectFiles& kept);

}  // namespace malvexa::shell
