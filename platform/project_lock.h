// One program at a time writes a project: the programs write a project's
// files in place and through temporary files beside them, so two runs in one
// folder would mix their files. A run holds the project through a lock file
// beside its files ("~<project>.lock"); the lock is the kernel's (flock), so
// it ends with the process however the process ends, and a file left by a
// crash holds nothing.
#pragma once

#include <initializer_list>
#include <string>

namespace malvexa::platform {

// Takes the project for the rest of the run. False, with `refusal` saying
// which project is taken and by which process, when another run holds it.
// A lock file that cannot be made (a folder that is not writable) holds
// nothing: the run goes on, and its own writes fail with their reasons.
bool HoldProject(const std::string& project_name, std::string& refusal);
// Gives the project back and removes the lock file; done at the program's
// exit too, and by the handlers of interrupt_cleanup.h when a signal ends
// the program.
void ReleaseProject();

// The first step of a program that writes a project: refuses when one of
// the project's files that the program replaces (the project name followed
// by one of `replaced_extensions`) is marked read-only, then takes the
// project. False, with the reason in `refusal`, when the program must not
// go on.
bool BeginProjectRun(const std::string& project_name, std::initializer_list<const char*> replaced_extensions,
                     std::string& refusal);

}  // namespace malvexa::platform
