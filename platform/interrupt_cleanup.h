// The temporary files of the atomic rewrites that are open (TextFile notes
// and forgets them), removed when the program is stopped by SIGINT or
// SIGTERM: an interrupted run leaves no "~<name>.<k>.tmp" beside the
// project's files.
#pragma once

#include <string>

namespace malvexa::platform {

// Notes the temporary file `path` (made absolute here, so that a later
// change of directory does not matter) until it is forgotten, and returns
// the handle to forget it by. A table of fixed size holds them: a file that
// finds no room, or whose absolute path is too long for a slot, is not
// removed on an interrupt (its handle is kNotNoted, which forgetting
// ignores).
inline constexpr int kNotNoted = -1;
int NoteTemporaryFile(const std::string& path);
void ForgetTemporaryFile(int handle);

// Removes every noted file; async-signal-safe (unlink only), so the signal
// handler calls it.
void RemoveNotedTemporaryFiles();

// For a run that replaces a file it has kept a whole copy of: while noted,
// an interrupt that ends the program (the handlers below) renames the copy
// `kept` to `target`, putting the file back as it was before the run, and
// writes `message` to standard error. Returns the handle to forget it by
// (kNotNoted when the table is full or a path too long: nothing is put
// back then).
int NotePutBackOnInterrupt(const std::string& kept, const std::string& target, const std::string& message);
void ForgetPutBack(int handle);
// Puts back every noted file; async-signal-safe (rename and write only).
void PutBackNotedFiles();

// Handlers for SIGINT and SIGTERM that remove the noted files and then end
// the program by the same signal, as it would have ended without them (a
// shell reports exit code 130 or 143). A signal that is ignored when this is
// called stays ignored. Given the program's name, the handlers also say on
// standard error that the program was stopped, and by which signal.
void RemoveTemporaryFilesOnInterrupt(const char* program = nullptr);

// For a run that has something to report when it is stopped: the first
// SIGINT or SIGTERM only asks it to stop (InterruptRequested turns true, and
// the run ends at its next safe point, as by its Stop button); a second one
// ends the program at once, as RemoveTemporaryFilesOnInterrupt does. A
// signal that is ignored when this is called stays ignored.
void StopAtSafePointOnFirstInterrupt();
bool InterruptRequested();
// The signal that asked for the stop; 0 when none came.
int InterruptSignal();
// After a run stopped by a signal has ended: removes the noted files and
// ends the program by that signal, so that its caller sees how it ended (a
// shell reports exit code 130 or 143). Returns when no signal came.
void EndByInterruptSignal();
// Forgets a request (for tests).
void ResetInterruptRequest();

}  // namespace malvexa::platform
