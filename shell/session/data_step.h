// The data step: the session's network files and actor attribute files with
// their titles, in an edited copy (what the Data page shows) and an applied
// copy (what the rest of the shell reads and the session file stores).
#pragma once

#include <string>
#include <vector>

namespace malvexa::shell {

class Session;

struct TDatafile {
  std::string Title;
  std::string FileName;
};

struct TVarType {
  std::string Name;
  std::string Description;
};

struct TActorfile {
  std::string Title;
  std::string FileName;
  // Column count of the file (at most 1000), -1 for a first data line with a
  // foreign character.
  int AttributeCount = 0;
  std::vector<TVarType> Attributes;  // AttributeCount entries when it is >= 0
};

// One copy of the data step. The shell counts its files from 1; the
// vectors are 0-based (network k is Networks[k - 1]).
struct DataStepCopy {
  std::vector<TDatafile> Networks;
  int ActorCount = 0;  // columns of the first network file; 0 without networks
  std::vector<TActorfile> Actorfiles;
  int CurrentActorfile = 1;  // edited copy only: the file chosen on the page

  int NetworkCount() const { return static_cast<int>(Networks.size()); }
  int ActorfileCount() const { return static_cast<int>(Actorfiles.size()); }
};

inline constexpr int kMaxNetworks = 100;
inline constexpr int kMaxActorfiles = 100;
inline constexpr int kMaxAttributes = 1000;
// The number of actors that the model programs take, and so the most that a
// network file, a session file and the transformed copies may hold.
inline constexpr int kMaxActors = 900;

class TStep1 {
 public:
  explicit TStep1(Session& session) : session_(session) {}

  DataStepCopy Applied;
  DataStepCopy Edited;

  void Initialise();
  // Recomputes what the edited copy derives from its files (the actor count
  // from the first network file); the page calls it after each change.
  void TakeEdits();
  // Checks the edited copy when the Data page is the active page (messages
  // through the session's prompt) and copies it into the applied one; then
  // the other steps follow the new data. Returns whether the checks passed.
  bool Apply();
  void Revert();
  void BuildTree();

  int NetworkIndex(const std::string& title) const;     // applied; 1-based, -1 none
  int ActorfileIndex(const std::string& title) const;   // applied
  int NetworkFileIndex(const std::string& name) const;  // edited; file name without directory
  int ActorfileFileIndex(const std::string& name) const;
  void DeleteActorfile(int index);  // edited, 1-based
  void SetAttributeName(int file_index, int attribute_index, const std::string& text);
  void SetAttributeDescription(int file_index, int attribute_index, const std::string& text);
  int EditedActorfileCount() const { return Edited.ActorfileCount(); }

  // Reads the attributes of an actor attribute file of the edited copy from
  // the file (its column count) and its ".var" file (names and
  // descriptions), as setting the file name on the Data page does.
  void ReadAttributes(int file_index);

  // The Data page's Add buttons: checks the chosen file (a network file must
  // be a square matrix), asks when it is listed already, and appends it to
  // the edited copy. False when the file was refused or the user said No.
  bool AddNetworkFile(const std::string& path);
  bool AddActorfile(const std::string& path);

  // The applied copy as it was before the last Apply that changed it; the
  // transformation step follows the change of positions from it.
  DataStepCopy Previous;

  void WriteSection(const std::string& file_name);  // creates the session file anew
  void ReadSection(const std::string& file_name);

 private:
  Session& session_;
};

}  // namespace malvexa::shell
