// The transformed copies of the session's data files: before every run,
// export, examination and view, the applied transformations and actor
// selection are applied to every network and actor attribute file, and a copy
// of each is written into Tmpdir. The model programs read only these copies.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/session/session.h"

namespace malvexa::shell {

// Tmpdir + "~" + the file name part of the source path.
std::string CopyPath(const Directories& dirs, const std::string& source);

// A network file as the model programs take it: a square matrix of numbers,
// a row a line, comment lines ("$") and empty lines at its end left out, at
// most kMaxActors actors. Returns its number of actors; throws ShellError
// naming the file, the line and what is wrong, followed by consequence
// ("the file is not added").
int CheckNetworkFile(const std::string& file, std::string_view consequence);
// The same check without an exception: the message CheckNetworkFile throws,
// empty for a sound file, whose number of actors goes to actors (0 when
// refused). The Data page refuses many a file this way as the user tries
// files.
std::string NetworkFileRefusal(const std::string& file, std::string_view consequence, int& actors);

// An actor attribute file as the copies and the model programs take it:
// a line of values an actor (comment lines and empty lines left out), each
// line holding at least `attributes` numbers, and at least `actors` lines
// when actors is above 0. The message that says what is wrong, followed by
// consequence; empty for a sound file.
std::string ActorFileRefusal(const std::string& file, int attributes, int actors, std::string_view consequence);

// The selection of one pass: the number of actors kept and, for selections
// by calculated variable or attribute, the actors left out (ascending).
struct ActorSelection {
  int SelectedActorCount = 0;
  std::vector<int> ExcludedActors;
};

// The number of actors that the applied selection keeps, as the copies
// would be written now; session.SelectedActorCount stays as it was. A file
// that does not read throws as changeInput does.
int KeptActorCount(Session& session);

// Computes the selection (session.SelectedActorCount included), then writes
// the copy of every actor attribute file, then of every network file. A file
// error or a word that is not a number throws (platform::IoError,
// ConversionError, ShellError) and ends the pass there.
void changeInput(Session& session);
// Deletes the copy of every network and actor attribute file; failures are
// passed over.
void deleteTempfiles(Session& session);

// The transformed form of one network or actor attribute file of the
// session, written to a file of the user's choice.
void saveNetworkfile(Session& session, const std::string& source, const std::string& target);
void saveActorfile(Session& session, const std::string& source, const std::string& target);

}  // namespace malvexa::shell
