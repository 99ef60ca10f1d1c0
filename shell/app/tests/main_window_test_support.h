// A main window in a fresh directory with scripted answers and file choices,
// and sessions written by the core for it to open.
#pragma once

#include <QAction>
#include <QMenu>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/test_support/temp_dir.h"
#include "shell/session/session.h"
#include "shell/session/test_support/scripted_prompt.h"
#include "shell/app/main_window.h"
#include "shell/session/window/test_support/stand_in_window.h"

namespace malvexa::shell::testing {

// A square matrix of n rows of n values, for a network file.
inline std::string MatrixText(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) text += j ? " 0" : "0";
    text += "\n";
  }
  return text;
}

struct MainWindowFixture {
  MainWindowFixture() : form(dirs, prompt, chooser) {
    const std::filesystem::path root = temp.path();
    for (const char* sub : {"sessions", "temporary", "program"}) std::filesystem::create_directories(root / sub);
    program = (root / "program").string() + "/";
    sessions = (root / "sessions").string() + "/";
    form.run_directory_dialog = [this] { ++directory_dialogs; };
    form.open_url = [this](const QUrl& url) {
      opened.push_back(url);
      return open_url_result;
    };
  }

  // A settings file whose directories all exist: sessions for Snsdir,
  // Netdir, Actdir and Expdir, temporary for Tmpdir.
  void WriteSettings(const std::string& last_used = "Untitled", bool temporary_is_sessions = false) const {
    const std::string tmp = temporary_is_sessions ? sessions : (temp.path() / "temporary").string() + "/";
    malvexa::testing::WriteWholeFile(program + "Malvexa.ini",
                                     "[Options]\r\nDataDir=" + sessions + "\r\nSnsdir=" + sessions +
                                         "\r\nNetdir=" + sessions + "\r\nActdir=" + sessions + "\r\nTmpdir=" + tmp +
                                         "\r\nExpdir=" + sessions + "\r\nLastUsed=" + last_used + "\r\n");
  }

  // A session with the given networks (4 x 4 matrices beside it), written
  // by the core under sessions/name, with notes.
  std::string WriteSession(const std::string& name, const std::vector<std::string>& networks,
                           const std::string& notes = "") const {
    Directories other_dirs;
    other_dirs.DataDir = other_dirs.Snsdir = other_dirs.Tmpdir = other_dirs.Netdir = other_dirs.Actdir = sessions;
    ScriptedPrompt other_prompt;
    Session other(other_dirs, other_prompt);
    other.InitialiseSteps();
    other.ActivePage = StepPageKind::kData;
    for (const std::string& network : networks) {
      malvexa::testing::WriteWholeFile(sessions + network, MatrixText(4));
      other.step1.AddNetworkFile(sessions + network);
    }
    other.step1.Apply();
    other.SessionFile = sessions + name;
    other.WriteSession(notes);
    return other.SessionFile;
  }

  void Start(const std::vector<std::string>& arguments = {}) { form.FormCreate(program, arguments); }

  // Starts with settings and opens a session of one network, on the Data page.
  std::string StartWithSession(const std::string& name = "s.sns") {
    WriteSettings();
    const std::string file = WriteSession(name, {"net1.dat"});
    Start({file});
    return file;
  }

  template <class T>
  T* Find(const char* name) {
    return form.findChild<T*>(QString::fromLatin1(name));
  }
  QStringList MenuItems(const char* name) {
    QStringList items;
    for (QAction* action : Find<QMenu>(name)->actions()) items << action->text();
    return items;
  }
  std::string Read(const std::string& path) const { return malvexa::testing::ReadWholeFile(path); }

  malvexa::testing::TempDir temp;
  std::string program;
  std::string sessions;
  Directories dirs;
  ScriptedPrompt prompt;
  ScriptedFileChooser chooser;
  int directory_dialogs = 0;
  std::vector<QUrl> opened;
  bool open_url_result = true;
  TMainForm form;
};

}  // namespace malvexa::shell::testing
