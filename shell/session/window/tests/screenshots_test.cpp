// Pictures of the main window's pages and of its dialogs, for a person to
// look at: written only when MALVEXA_SCREENSHOT_DIR names a directory.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPixmap>

#include "shell/session/window/about_box.h"
#include "shell/session/window/directory_dialogs.h"
#include "shell/session/window/notes_form.h"
#include "shell/session/window/tests/main_window_test_support.h"

namespace malvexa::shell {
namespace {

// Starts one real main window, opens a small session in it and writes a PNG of each page, dialog
// and splash state. The test skips itself when the environment variable is empty. The order of its
// steps matters: the session must be open before the page buttons are triggered, and each picture
// shows what the steps before it left behind.
QString ScreenshotDir() { return qEnvironmentVariable("MALVEXA_SCREENSHOT_DIR"); }

void Save(QWidget& widget, const QString& name) {
  widget.show();
  // Showing a widget only queues its layout and paint events, and handling those can queue more,
  // so several rounds run before the grab.
  for (int k = 0; k < 5; ++k) QApplication::processEvents();
  // A fatal assertion in a helper returns from the helper only: a failed save is recorded, and the
  // test goes on to the next picture.
  ASSERT_TRUE(widget.grab().save(QDir(ScreenshotDir()).filePath(name + QStringLiteral(".png"))));
}

TEST(Screenshots, MainWindowPagesAndDialogs) {
  if (ScreenshotDir().isEmpty()) GTEST_SKIP() << "MALVEXA_SCREENSHOT_DIR not set";
  testing::MainWindowFixture f;
  f.WriteSettings();
  f.Start();
  Save(f.form, QStringLiteral("main-new"));
  const std::string file = f.WriteSession("small.sns", {"friends.dat", "advice.dat"}, "Notes of the small session");
  malvexa::testing::WriteWholeFile(f.sessions + "small.out", "Tavro output of project small\r\n\r\nEstimates\r\n  rate  1.234\r\n");
  f.form.OpenSessionFile(file);
  Save(f.form, QStringLiteral("main-data"));
  const struct {
    const char* button;
    const char* name;
  } pages[] = {{"BTransformation", "main-transformation"}, {"BSelection", "main-selection"},
               {"BModel", "main-model"}, {"BResults", "main-results"}};
  for (const auto& page : pages) {
    f.Find<QAction>(page.button)->trigger();
    Save(f.form, QString::fromLatin1(page.name));
  }
  f.form.Notes1Click();
  Save(*f.form.notes_form(), QStringLiteral("notes"));
  TDirForm directories(f.dirs, f.prompt);
  directories.FormActivate();
  Save(directories, QStringLiteral("directories"));
  TSelDirForm chooser(f.dirs);
  chooser.SetDirectory(f.sessions);
  Save(chooser, QStringLiteral("select-directory"));
  TAboutBox about;
  Save(about, QStringLiteral("about"));
  about.ShowAsSplash();
  Save(about, QStringLiteral("splash"));
}

}  // namespace
}  // namespace malvexa::shell
