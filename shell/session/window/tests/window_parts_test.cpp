// The directory dialogs, the notes window, the file dialog filters and the
// busy guard.
#include <gtest/gtest.h>

#include <chrono>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <filesystem>

#include "platform/test_support/temp_dir.h"
#include "shell/session/test_support/scripted_prompt.h"
#include "shell/session/window/about_box.h"
#include "shell/session/window/busy_guard.h"
#include "shell/session/window/directory_dialogs.h"
#include "shell/session/window/file_dialogs.h"
#include "shell/session/window/notes_form.h"
#include "shell/session/window/widget_prompt.h"

namespace malvexa::shell {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedPrompt;

struct DirFormFixture {
  DirFormFixture() : form(dirs, prompt) {
    for (const char* sub : {"s", "n", "a", "t", "e"}) fs::create_directories(temp.path() / sub);
    dirs.Snsdir = Dir("s");
    dirs.Netdir = Dir("n");
    dirs.Actdir = Dir("a");
    dirs.Tmpdir = Dir("s");
    dirs.Expdir = Dir("e");
  }
  std::string Dir(const char* sub) const { return (temp.path() / sub).string() + "/"; }
  QString Box(TDirForm::Box which) const { return form.box(which)->text(); }
  void Type(TDirForm::Box which, const std::string& text) { form.box(which)->setText(QString::fromStdString(text)); }

  malvexa::testing::TempDir temp;
  Directories dirs;
  ScriptedPrompt prompt;
  TDirForm form;
};

TEST(DirectoryDialog, TemporaryFollowsSessionsUntilEditedApart) {
  DirFormFixture f;
  f.form.FormActivate();
  EXPECT_TRUE(f.form.temporary_follows_sessions());
  f.Type(TDirForm::kSessions, "/x/");
  EXPECT_EQ(f.Box(TDirForm::kTemporary).toStdString(), "/x/");
  f.Type(TDirForm::kTemporary, "/y/");
  EXPECT_FALSE(f.form.temporary_follows_sessions());
  f.Type(TDirForm::kSessions, "/z/");
  EXPECT_EQ(f.Box(TDirForm::kTemporary).toStdString(), "/y/");
}

TEST(DirectoryDialog, DifferentDirectoriesAreIndependentFromTheStart) {
  DirFormFixture f;
  f.dirs.Tmpdir = f.Dir("t");
  f.form.FormActivate();
  EXPECT_FALSE(f.form.temporary_follows_sessions());
  f.Type(TDirForm::kSessions, f.Dir("a"));
  EXPECT_EQ(f.Box(TDirForm::kTemporary).toStdString(), f.Dir("t"));
}

TEST(DirectoryDialog, MissingDirectoryKeepsTheDialogOpen) {
  // Each of the four checked boxes in turn names a missing directory; the
  // export box is not checked.
  // The message names the box and what it holds.
  const struct {
    TDirForm::Box which;
    const char* what;
  } cases[] = {{TDirForm::kSessions, "session files"},
               {TDirForm::kNetworks, "network files"},
               {TDirForm::kActors, "actor attribute files"},
               {TDirForm::kTemporary, "temporary files"}};
  for (const auto& [which, what] : cases) {
    DirFormFixture f;
    const Directories before = f.dirs;
    f.form.FormActivate();
    f.Type(which, f.Dir("missing"));
    f.form.accept();
    EXPECT_EQ(f.prompt.warnings, std::vector<std::string>{"The directory of " + std::string(what) +
                                                          " does not exist: \"" + f.Dir("missing") + "\""})
        << which;
    EXPECT_NE(f.form.result(), QDialog::Accepted);
    EXPECT_EQ(f.dirs.Snsdir, before.Snsdir);
    EXPECT_EQ(f.dirs.Tmpdir, before.Tmpdir);
  }
}

TEST(DirectoryDialog, OkTakesTheBoxesWithAFinalSeparator) {
  DirFormFixture f;
  f.form.FormActivate();
  const std::string sessions = (f.temp.path() / "n").string();  // without the final "/"
  f.Type(TDirForm::kSessions, sessions);
  f.Type(TDirForm::kExports, f.Dir("missing-exports"));
  f.form.accept();
  EXPECT_TRUE(f.prompt.warnings.empty());
  EXPECT_EQ(f.form.result(), QDialog::Accepted);
  EXPECT_EQ(f.dirs.Snsdir, sessions + "/");
  EXPECT_EQ(f.dirs.Tmpdir, sessions + "/");  // followed the session box
  EXPECT_EQ(f.dirs.DataDir, sessions + "/");
  EXPECT_EQ(f.dirs.Expdir, f.Dir("missing-exports"));
  EXPECT_EQ(fs::current_path(), fs::path(sessions));
}

TEST(DirectoryDialog, CancelChangesNothing) {
  DirFormFixture f;
  const Directories before = f.dirs;
  f.form.FormActivate();
  f.Type(TDirForm::kSessions, f.Dir("n"));
  f.form.reject();
  EXPECT_EQ(f.dirs.Snsdir, before.Snsdir);
  EXPECT_EQ(f.dirs.Tmpdir, before.Tmpdir);
}

TEST(DirectoryDialog, BrowseButtonPutsTheChosenFolderIntoItsBox) {
  DirFormFixture f;
  f.form.FormActivate();
  std::string asked_from;
  f.form.choose_folder = [&](const std::string& start) -> std::optional<std::string> {
    asked_from = start;
    return f.Dir("a");
  };
  f.form.findChild<QPushButton*>(QStringLiteral("BNetdir"))->click();
  EXPECT_EQ(asked_from, f.Dir("n"));
  EXPECT_EQ(f.Box(TDirForm::kNetworks).toStdString(), f.Dir("a"));
}

TEST(SelectDirectory, OkMakesTheFolderTheDataDirectory) {
  malvexa::testing::TempDir temp;
  Directories dirs;
  dirs.DataDir = "/";
  TSelDirForm chooser(dirs);
  chooser.SetDirectory(temp.path().string());
  EXPECT_EQ(fs::path(chooser.Directory()), temp.path());
  chooser.accept();
  EXPECT_EQ(fs::path(dirs.DataDir), temp.path());
}

TEST(FileDialogs, FiltersAndSuffixesInQtsForm) {
  const struct {
    const char* filter;
    const char* qt;
  } filters[] = {
      {"Malvexa Session|*.sns", "Malvexa Session (*.sns)"},
      {"Data files|*.dat|Text files|*.txt|All files|*.*", "Data files (*.dat);;Text files (*.txt);;All files (*.*)"},
      {"Adjacency|*.adj;*.dat", "Adjacency (*.adj *.dat)"},
  };
  for (const auto& c : filters) EXPECT_EQ(QtFilter(c.filter).toStdString(), c.qt) << c.filter;
  const struct {
    const char* given;
    const char* suffix;
  } suffixes[] = {{"sns", "sns"}, {".out", "out"}, {"*.adj;*.dat", "adj"}, {"", ""}};
  for (const auto& c : suffixes) EXPECT_EQ(DefaultSuffix(c.given).toStdString(), c.suffix) << c.given;
}

TEST(NotesWindow, ShowsTheNotesFileAndWritesItWhenClosed) {
  malvexa::testing::TempDir temp;
  Directories dirs;
  ScriptedPrompt prompt;
  Session session(dirs, prompt);
  session.SessionFile = (temp.path() / "p.sns").string();
  malvexa::testing::WriteWholeFile(temp.path() / "p.nts", "one\r\ntwo\r\n");
  TNotesForm notes(session);
  notes.FormActivate();
  EXPECT_EQ(notes.windowTitle().toStdString(), "Notes for " + session.SessionFile);
  EXPECT_EQ(notes.Text(), "one\ntwo");
  // Activating the open window again keeps what was typed.
  notes.SetText("typed");
  notes.FormActivate();
  EXPECT_EQ(notes.Text(), "typed");
  notes.close();
  EXPECT_EQ(malvexa::testing::ReadWholeFile(temp.path() / "p.nts"), "typed\r\n");
  // Without a notes file the window is empty.
  session.SessionFile = (temp.path() / "q.sns").string();
  notes.FormActivate();
  EXPECT_EQ(notes.Text(), "");
}

TEST(BusyGuard, RestoresTheWindowOnEveryPath) {
  QWidget window;
  try {
    BusyGuard busy(&window);
    EXPECT_FALSE(window.isEnabled());
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    throw std::runtime_error("fails");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(window.isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // A window disabled before stays disabled.
  window.setEnabled(false);
  { BusyGuard busy(&window); }
  EXPECT_FALSE(window.isEnabled());
}

// While the splash waits out its time the event loop runs: it is painted
// (a window waiting in a sleep would show black until the main window).
TEST(Splash, IsPaintedWhileItWaits) {
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  TAboutBox splash;
  splash.ShowAsSplash();
  splash.installEventFilter(&counter);
  counter.paints = 0;
  bool handled = false;
  QTimer::singleShot(0, &splash, [&] {
    handled = true;
    splash.update();
  });
  splash.WaitAsSplash(std::chrono::steady_clock::now() + std::chrono::milliseconds(200));
  EXPECT_TRUE(handled) << "no event was handled while the splash waited";
  EXPECT_GT(counter.paints, 0) << "the splash was not painted while it waited";
  EXPECT_TRUE(splash.ShowingAsSplash());
  splash.EndSplash();
  // An ended splash does not wait.
  handled = false;
  QTimer::singleShot(0, &splash, [&] { handled = true; });
  splash.WaitAsSplash(std::chrono::steady_clock::now() + std::chrono::seconds(10));
  EXPECT_FALSE(handled);
  QApplication::processEvents();
}

// A dialog that opens while the splash is up (the start-up's message, the
// directory dialog) ends the splash: it never covers the dialog.
TEST(Splash, EndsWhenADialogOpens) {
  TAboutBox splash;
  splash.ShowAsSplash();
  ASSERT_TRUE(splash.isVisible());
  QMessageBox message(QMessageBox::Warning, QStringLiteral("Malvexa"), QStringLiteral("Directory"));
  bool splash_visible_with_the_message = true;
  QTimer::singleShot(0, &message, [&] {
    splash_visible_with_the_message = splash.isVisible();
    message.reject();
  });
  message.exec();
  EXPECT_FALSE(splash_visible_with_the_message);
  EXPECT_EQ(splash.windowTitle().toStdString(), "About");
  EXPECT_TRUE(splash.findChild<QPushButton*>(QStringLiteral("OKButton"))->isVisibleTo(&splash));

  // As the about box again, a dialog beside it leaves it open.
  splash.show();
  QDialog other;
  other.show();
  EXPECT_TRUE(splash.isVisible());
}

// A message of a busy window (a session being read) or of one not shown yet
// (a session opened at start-up), also one asked for by a page of it, opens
// over that window as its child: the parent Qt and a window manager centre
// a dialog on.
TEST(WidgetPromptBoxes, MessagesOpenOverTheirWindowWhateverItsState) {
  struct Case {
    const char* name;
    bool shown;
    bool enabled;
    bool from_page;  // asked for by a widget inside the window
  };
  const Case cases[] = {{"shown", true, true, false},
                        {"busy", true, false, false},
                        {"not shown yet", false, true, false},
                        {"busy, from a page", true, false, true},
                        {"not shown yet, from a page", false, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    window.setGeometry(460, 330, 300, 220);
    auto* page = new QWidget(&window);
    page->setGeometry(10, 10, 100, 80);
    if (c.shown) {
      window.show();
      QApplication::processEvents();
    }
    window.setEnabled(c.enabled);
    const std::unique_ptr<QMessageBox> box = MakeMessageBox(
        QMessageBox::Critical, QStringLiteral("Error"), QStringLiteral("The session file is read with changes."),
        QMessageBox::Ok, c.from_page ? page : &window);
    EXPECT_EQ(box->parentWidget(), &window);
    box->show();
    QApplication::processEvents();
    EXPECT_TRUE(box->isEnabled());
    EXPECT_TRUE(box->isWindow());
    const QPoint centre = box->frameGeometry().center();
    const QPoint expected = window.frameGeometry().center();
    EXPECT_LE((centre - expected).manhattanLength(), 40)
        << "box at " << centre.x() << "," << centre.y() << ", window at " << expected.x() << "," << expected.y();
    box->close();
  }
}

// The session dialogs (Open, Save As) of a busy window or of one not shown
// yet are its children too, can be answered, and open over its middle.
TEST(WidgetPromptBoxes, FileDialogsOpenOverTheirWindowWhateverItsState) {
  struct Case {
    const char* name;
    bool shown;
    bool enabled;
  };
  const Case cases[] = {{"shown", true, true}, {"busy", true, false}, {"not shown yet", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    window.setGeometry(460, 330, 300, 220);
    auto* page = new QWidget(&window);
    if (c.shown) {
      window.show();
      QApplication::processEvents();
    }
    window.setEnabled(c.enabled);
    FileDialogOptions options;
    options.caption = "Save session as";
    options.filter = "Session files|*.sns";
    options.default_extension = "sns";
    const std::unique_ptr<QFileDialog> dialog = MakeFileDialog(options, true, page);
    EXPECT_EQ(dialog->parentWidget(), &window);
    EXPECT_TRUE(dialog->isEnabled());
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Save session as");
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->show();
    for (int k = 0; k < 5; ++k) QApplication::processEvents();
    const QPoint centre = dialog->frameGeometry().center();
    const QPoint expected = window.frameGeometry().center();
    EXPECT_LE((centre - expected).manhattanLength(), 40)
        << "dialog at " << centre.x() << "," << centre.y() << ", window at " << expected.x() << "," << expected.y();
    dialog->close();
  }
}

}  // namespace
}  // namespace malvexa::shell
