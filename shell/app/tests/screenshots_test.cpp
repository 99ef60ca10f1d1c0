// Pictures of the main window's pages and of its dialogs, for a person to
// look at: written only when MALVEXA_SCREENSHOT_DIR names a directory.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QComboBox>
#include <QPixmap>
#include <QTreeWidget>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/session/window/about_box.h"
#include "shell/session/window/directory_dialogs.h"
#include "shell/session/window/notes_form.h"
#include "shell/app/tests/main_window_test_support.h"
#include "shell/session/window/transformation_page.h"

namespace malvexa::shell {
namespace {

QString ScreenshotDir() { return qEnvironmentVariable("MALVEXA_SCREENSHOT_DIR"); }

void Save(QWidget& widget, const QString& name) {
  widget.show();
  for (int k = 0; k < 5; ++k) QApplication::processEvents();
  ASSERT_TRUE(widget.grab().save(QDir(ScreenshotDir()).filePath(name + QStringLiteral(".png"))));
}

// The Sampson session as the journey leaves it, written by the core: three
// networks recoded 1-3 to 1 with the missing code 9, an actor attribute file
// with its names, the actors 1 - 10, Tavro's estimation; and an output.
std::string WriteSampsonSession(const testing::MainWindowFixture& f) {
  namespace fs = std::filesystem;
  Directories dirs;
  dirs.DataDir = dirs.Snsdir = dirs.Tmpdir = dirs.Netdir = dirs.Actdir = f.sessions;
  testing::ScriptedPrompt prompt;
  Session session(dirs, prompt);
  session.InitialiseSteps();
  session.ActivePage = StepPageKind::kData;
  for (const char* name : {"samplk1.dat", "samplk2.dat", "samplk3.dat"}) {
    fs::copy_file(fs::path(MALVEXA_SOURCE_DIR) / "examples" / "sampson" / name, fs::path(f.sessions) / name,
                  fs::copy_options::overwrite_existing);
    session.step1.AddNetworkFile(f.sessions + name);
  }
  std::string monks;
  for (int actor = 1; actor <= 18; ++actor) {
    monks += std::to_string(20 + actor) + " " + std::to_string(actor % 3 + 1) + "\n";
  }
  malvexa::testing::WriteWholeFile(f.sessions + "monks.dat", monks);
  malvexa::testing::WriteWholeFile(f.sessions + "monks.var", "age\tyears in the order\ncloister\tentered\n");
  session.step1.AddActorfile(f.sessions + "monks.dat");
  session.step1.Apply();
  session.step2.Initialise();
  session.step3.Initialise();
  session.ActivePage = StepPageKind::kTransformation;
  session.step2.SelectedNetworkRows = {1, 2, 3};
  session.step2.SetNetworkRecodings({{1, 3, 1}});
  session.step2.SetNetworkMissings("9 ");
  session.step2.Apply();
  session.ActivePage = StepPageKind::kSelection;
  session.step3.Edited.SelectionKind = 1;
  session.step3.Edited.RangeText = "1 - 10";
  session.step3.Apply();
  session.ActivePage = StepPageKind::kModel;
  session.step4.Apply();
  session.SessionFile = f.sessions + "sampson.sns";
  session.WriteSession("Sampson's monastery: liking at three times.");
  malvexa::testing::WriteWholeFile(f.sessions + "sampson.out",
                                   "Tavro output of project sampson\r\n\r\nEstimates\r\n  rate  1.234\r\n");
  return session.SessionFile;
}

TEST(Screenshots, MainWindowPagesAndDialogs) {
  if (ScreenshotDir().isEmpty()) GTEST_SKIP() << "MALVEXA_SCREENSHOT_DIR not set";
  testing::MainWindowFixture f;
  f.WriteSettings();
  f.Start();
  Save(f.form, QStringLiteral("main-new"));
  f.form.OpenSessionFile(WriteSampsonSession(f));
  ASSERT_EQ(f.prompt.warnings, std::vector<std::string>{});
  Save(f.form, QStringLiteral("main-data"));
  const struct {
    const char* button;
    const char* name;
  } pages[] = {{"BTransformation", "main-transformation"}, {"BSelection", "main-selection"},
               {"BResults", "main-results"}};
  for (const auto& page : pages) {
    f.Find<QAction>(page.button)->trigger();
    Save(f.form, QString::fromLatin1(page.name));
  }
  f.Find<QTreeWidget>("TMain")->expandAll();
  Save(f.form, QStringLiteral("main-tree"));

  // The seven inner pages of the Model page.
  f.Find<QAction>("BModel")->trigger();
  auto* models = f.Find<QComboBox>("CBModel");
  for (int k = 0; k < models->count(); ++k) {
    models->setCurrentIndex(k);
    Save(f.form, QStringLiteral("main-model-%1-%2").arg(k).arg(models->itemText(k).toLower()));
  }

  // The transformation page's dialogs on its selected networks.
  f.prompt.answers = {Answer::kNo};
  f.Find<QAction>("BTransformation")->trigger();
  auto* transformation = f.Find<TransformationPage>("TSTransformation");
  transformation->TakeEdits();
  QDialog* dialogs[] = {&transformation->NetworkRecodingDialog(), &transformation->AttributeRecodingDialog(),
                        &transformation->MissingsDialog(), &transformation->SymmetryDialog()};
  transformation->NetworkRecodingDialog().Activate();
  transformation->AttributeRecodingDialog().Activate();
  transformation->MissingsDialog().Activate();
  transformation->SymmetryDialog().Activate();
  for (QDialog* dialog : dialogs) {
    Save(*dialog, QStringLiteral("dialog-") + dialog->objectName());
    dialog->hide();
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
