// One program at a time writes a project: the programs write a project's
// files in place and through temporary files beside them, so two runs in one
// folder would mix their files. A run holds the project through a lock file
// beside its files; the lock is the kernel's (flock), so it ends with the
// process however the process ends, and a file left by a crash holds nothing.
//
// The programs find a project's files whatever the letter case of their
// names, so "big" and "BIG" are one project to them: the lock file is named
// from the project name in lower case ("~big.lock" for both).
#pragma once

#include <initializer_list>
#include <string>

namespace malvexa::platform {

// The lock file of a project: "~" and the project's file name in lower
// case, followed by ".lock", in the project's folder (the folder part of
// `project_path`, if any, is kept as given).
std::string ProjectLockPath(const std::string& project_path);

// A hold on one project for as long as the object lasts (or until Release).
// For a program that writes a project's files now and then (the shell, when
// it writes a model definition) as well as for the model programs, which
// hold their project for the whole run (HoldProject below). The lock file
// is opened without being passed on to programs started meanwhile: a
// program started while the hold lasts finds the project taken.
class ProjectHold {
 public:
  ProjectHold() = default;
  ~ProjectHold() { Release(); }
  ProjectHold(const ProjectHold&) = delete;
  ProjectHold& operator=(const ProjectHold&) = delete;

  // Takes the project of `project_path` (the project name, with the folder
  // in front when it is not the current one: "/data/sampson"). True when it
  // is held (also when it was already held by this object). False, with the
  // reason in `refusal`, when another run holds it (its process named when
  // known) or when no lock can be had in its folder (the reason of the
  // system said): the caller must then not write the project's files.
  // True with `notice` set (empty otherwise) when the folder's file system
  // keeps no locks: the caller may go on, and says that it runs unlocked.
  bool Take(const std::string& project_path, std::string& refusal, std::string* notice = nullptr);
  // Gives the project back and removes the lock file.
  void Release();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::string path_;
  int note_ = -1;
};

// Takes the project for the rest of the run (the program's one hold, given
// back at the program's exit and by the handlers of interrupt_cleanup.h
// when a signal ends it). False as ProjectHold::Take.
bool HoldProject(const std::string& project_name, std::string& refusal, std::string* notice = nullptr);
// Gives the program's hold back and removes the lock file.
void ReleaseProject();

// Why a program cannot replace `file` (exists, not a folder): on a
// read-only file system, unreadable, marked read-only, not writable by this
// user, or another user's in a folder with the sticky bit; each with the
// advice that can help. Empty when it can be replaced or is not there.
std::string ReplaceRefusal(const std::string& file);

// Files of two projects whose names differ only in letter case ("big.IN"
// and "Big.IN") in the project's folder: the reason to refuse, naming both;
// empty when there are none.
std::string LetterCaseClash(const std::string& project_path);

// The first step of a program that writes a project: refuses when the
// folder holds two projects whose names differ only in letter case, when one
// of the project's files that the program replaces (the project name
// followed by one of `replaced_extensions`) cannot be replaced
// (ReplaceRefusal), or when the folder
// cannot be written, then takes the project. False, with the reason in
// `refusal`, when the program must not go on; `notice`, when given, as for
// HoldProject. Once the project is held, temporary files that runs on the
// project ended by SIGKILL left ("~<project>.MO.<process>.<k>.tmp") are
// removed, those of processes that no longer exist only.
bool BeginProjectRun(const std::string& project_name, std::initializer_list<const char*> replaced_extensions,
                     std::string& refusal, std::string* notice = nullptr);

// The temporary files of atomic rewrites of the project's files in its
// folder whose process no longer exists, removed; returns how many.
int RemoveLeftTemporaries(const std::string& project_path);

}  // namespace malvexa::platform
