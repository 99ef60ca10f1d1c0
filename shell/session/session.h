// A session as the shell keeps it, without its windows: the four steps, the
// session's file name and version, the directories, and the prompt through
// which it tells and asks the user.
#pragma once

#include <string>

#include "shell/session/data_step.h"
#include "shell/session/model_step.h"
#include "shell/session/prompt.h"
#include "shell/session/selection_step.h"
#include "shell/session/session_tree.h"
#include "shell/session/settings.h"
#include "shell/session/transformation_step.h"

namespace malvexa::shell {

// The main window's pages, in the order of its step pages.
enum class StepPageKind { kNew = 0, kData = 1, kTransformation = 2, kSelection = 3, kModel = 4, kResults = 5 };

// What a window shows of the steps. Without a window nothing is shown.
class SessionView {
 public:
  virtual ~SessionView() = default;
  virtual void ShowEdited(int step) = 0;  // 1 to 4: the page follows the edited copy
  virtual void TreeChanged() = 0;
};

inline constexpr const char* kUntitled = "Untitled";
inline constexpr const char* kSessionVersion = "[Malvexa 1.7]";

// What a session holds apart from its edits: kept while another session
// file is read, so that a file that cannot be read leaves the session that
// was open.
struct SessionState {
  DataStepCopy data;
  TransformationCopy transformations;
  SelectionCopy selection;
  TModelSettings model;
  std::string SessionFile;
  std::string SessionVersion;
  bool SessionChanged = false;
  int SelectedActorCount = 0;
  int LastModel = 3;
};

class Session {
 public:
  Session(Directories& dirs, Prompt& prompt)
      : dirs(dirs), prompt(prompt), step1(*this), step2(*this), step3(*this), step4(*this) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Directories& dirs;
  Prompt& prompt;
  SessionView* view = nullptr;

  TStep1 step1;
  TStep2 step2;
  TStep3 step3;
  TStep4 step4;
  SessionTree tree;

  std::string SessionFile = kUntitled;
  std::string SessionVersion;      // first line of the last session file read
  bool SessionChanged = false;
  int SelectedActorCount = 0;      // written by every pass of changeInput
  int LastModel = 3;
  StepPageKind ActivePage = StepPageKind::kNew;  // the page shown now
  int StepPage = 1;                // the step page last chosen (1-5)

  // Every step initialised: an empty session.
  void InitialiseSteps();
  SessionState State() const;
  // The applied copies and names of state, every page reverted to them.
  void Restore(const SessionState& state);
  // Writes the four sections to SessionFile (through a temporary file, so a
  // failure leaves the old session whole) and the notes file.
  void WriteSession(const std::string& notes);
  // Reads the four sections of file_name into the applied copies (the steps
  // are initialised first); SessionFile becomes file_name.
  void ReadSession(const std::string& file_name);

  // The notes file: the session file's name with ".nts".
  std::string NotesFileName() const;
  std::string ReadNotes() const;
  void WriteNotes(const std::string& notes) const;  // atomically

  // After the session was saved under new_name: copies the project files of
  // the old session's project under the new project name, as Save As does.
  void CopySessionFiles(const std::string& old_name, const std::string& new_name);

  // Opening a named session file, after New: reads it, takes its model as
  // LastModel, makes its directory the data directory when it differs, and
  // notes it as LastUsed.
  void OpenSessionFile(const std::string& file_name);
  // Save As to new_file, once its name was chosen: the directories follow it
  // when the session directory is the temporary one, the session and notes
  // are written under the new name and the old project's files copied. A
  // project named "Untitled" is refused with the message (false), nothing
  // written.
  bool SaveAs(const std::string& new_file, const std::string& notes);

  void ShowEdited(int step) { if (view) view->ShowEdited(step); }
  void TreeChanged() { if (view) view->TreeChanged(); }
};

}  // namespace malvexa::shell
