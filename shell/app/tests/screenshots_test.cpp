// Pictures of the main window's pages and of its dialogs, for a person to
// look at: written only when MALVEXA_SCREENSHOT_DIR names a directory.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/session/window/about_box.h"
#include "shell/session/window/directory_dialogs.h"
#include "shell/session/window/notes_form.h"
#include "shell/app/tests/main_window_test_support.h"
#include "shell/models/tests/run_host_stand_in.h"
#include "shell/models/window/model_page.h"
#include "shell/session/window/transformation_page.h"

namespace malvexa::shell {
namespace {

// Gives an empty string when the variable is unset or empty, which is what each test checks before
// it skips. Save joins its file names onto this path and creates no directory, so the one named
// must exist already.
QString ScreenshotDir() { return qEnvironmentVariable("MALVEXA_SCREENSHOT_DIR"); }

// Shows the widget, lets it settle and writes its picture as name.png. The ASSERT returns from
// this function alone, so after a failed save the calling test still goes on to its next picture.
// The widget stays shown; a caller that wants it gone hides it.
void Save(QWidget& widget, const QString& name) {
  widget.show();
  // Showing a widget posts layout and paint events, and handling these can post more, so one round
  // could leave the picture half laid out.
  for (int k = 0; k < 5; ++k) QApplication::processEvents();
  // grab() renders the widget itself, not the screen, so windows lying over it do not spoil the
  // picture. The .png suffix chooses the format.
  ASSERT_TRUE(widget.grab().save(QDir(ScreenshotDir()).filePath(name + QStringLiteral(".png"))));
}

// The Sampson session as the journey leaves it, written by the core: three
// networks recoded 1-3 to 1 with the missing code 9, an actor attribute file
// with its names, the actors 1 - 10, Tavro's estimation; and an output.
std::string WriteSampsonSession(const testing::MainWindowFixture& f) {
  namespace fs = std::filesystem;
  // All five directories are the fixture's sessions folder, so the session's files stay together
  // there. File names are appended to f.sessions directly, so it has to end in a separator.
  Directories dirs;
  dirs.DataDir = dirs.Snsdir = dirs.Tmpdir = dirs.Netdir = dirs.Actdir = f.sessions;
  // A prompt of its own: warnings raised while the session is built do not reach f.prompt, whose
  // list then tells about the window alone.
  testing::ScriptedPrompt prompt;
  Session session(dirs, prompt);
  session.InitialiseSteps();
  session.ActivePage = StepPageKind::kData;
  for (const char* name : {"samplk1.dat", "samplk2.dat", "samplk3.dat"}) {
    // Without overwrite_existing, copy_file throws when the target is already there.
    fs::copy_file(fs::path(MALVEXA_SOURCE_DIR) / "examples" / "sampson" / name, fs::path(f.sessions) / name,
                  fs::copy_options::overwrite_existing);
    session.step1.AddNetworkFile(f.sessions + name);
  }
  std::string monks;
  // One line per actor with two values: actor 1 gives "21 2" (20 + 1, then 1 % 3 + 1) and actor 18
  // gives "38 1". The two lines of monks.var below name these two columns, so a further column
  // needs a further name.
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
  // From 1, to 3, new value 1: a 2 becomes 1, while a 0 lies outside the range and stays 0. It
  // applies to the rows selected on the line before.
  session.step2.SetNetworkRecodings({{1, 3, 1}});
  session.step2.SetNetworkMissings("9 ");
  session.step2.Apply();
  session.ActivePage = StepPageKind::kSelection;
  session.step3.Edited.SelectionKind = 1;
  session.step3.Edited.RangeText = "1 - 10";
  session.step3.Apply();
  session.ActivePage = StepPageKind::kModel;
  session.step4.Apply();
  // WriteSession is given the description but no path, so the file name has to be set first. The
  // same path is returned for the window to open.
  session.SessionFile = f.sessions + "sampson.sns";
  session.WriteSession("Sampson's monastery: liking at three times.");
  // The report has the session's base name, sampson, so that the project already has an output
  // when the window opens it.
  malvexa::testing::WriteWholeFile(f.sessions + "sampson.out",
                                   "Tavro output of project sampson\r\n\r\nEstimates\r\n  rate  1.234\r\n");
  return session.SessionFile;
}

TEST(Screenshots, MainWindowPagesAndDialogs) {
  // Skips before the fixture exists, so an ordinary test run builds no window and writes no files
  // here.
  if (ScreenshotDir().isEmpty()) GTEST_SKIP() << "MALVEXA_SCREENSHOT_DIR not set";
  testing::MainWindowFixture f;
  f.WriteSettings();
  f.Start();
  Save(f.form, QStringLiteral("main-new"));
  f.form.OpenSessionFile(WriteSampsonSession(f));
  // A session opened with warnings would make the pictures that follow misleading, so the test
  // ends here instead.
  ASSERT_EQ(f.prompt.warnings, std::vector<std::string>{});
  Save(f.form, QStringLiteral("main-data"));
  // Pairs an action's object name with its picture's name. The Data page is missing because the
  // window shows it after opening, and it has just been saved.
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
  // The index and the lower-case entry text form the file name: an entry TAVRO at index 3 gives
  // main-model-3-tavro. The index keeps the files in the order of the list.
  for (int k = 0; k < models->count(); ++k) {
    models->setCurrentIndex(k);
    Save(f.form, QStringLiteral("main-model-%1-%2").arg(k).arg(models->itemText(k).toLower()));
  }

  // The transformation page's dialogs on its selected networks.
  f.prompt.answers = {Answer::kNo};
  // The loop above leaves another model chosen than the one it began with, so leaving the page can
  // raise a question; the answer kNo is queued beforehand for that.
  f.Find<QAction>("BTransformation")->trigger();
  auto* transformation = f.Find<TransformationPage>("TSTransformation");
  transformation->TakeEdits();
  // The array serves the common saving loop. Activate is no member of QDialog, so it is called on
  // each dialog through its own type before the loop.
  QDialog* dialogs[] = {&transformation->NetworkRecodingDialog(), &transformation->AttributeRecodingDialog(),
                        &transformation->MissingsDialog(), &transformation->SymmetryDialog()};
  transformation->NetworkRecodingDialog().Activate();
  transformation->AttributeRecodingDialog().Activate();
  transformation->MissingsDialog().Activate();
  transformation->SymmetryDialog().Activate();
  for (QDialog* dialog : dialogs) {
    Save(*dialog, QStringLiteral("dialog-") + dialog->objectName());
    // Save leaves the dialog shown; hiding it keeps the dialogs from piling up.
    dialog->hide();
  }

  // The click comes first because the next line dereferences the notes form.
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
  // The same object is pictured twice, so the plain box has to be saved before it is turned into a
  // splash.
  about.ShowAsSplash();
  Save(about, QStringLiteral("splash"));
}

// A warning as the prompt shows it, for a person to read.
// As the prompt shows it: an error box, or with `informed` an information box.
void SaveMessage(const std::string& text, const QString& name, bool informed = false) {
  // The box is never run with exec(), which would wait for somebody to press Ok; Save shows it
  // without blocking.
  QMessageBox box(informed ? QMessageBox::Information : QMessageBox::Critical,
                  informed ? QStringLiteral("Malvexa") : QStringLiteral("Error"), QString::fromStdString(text),
                  QMessageBox::Ok);
  Save(box, name);
}

// The windows and messages of failures: a network file refused, a session
// file read with changes, a failed open, the report shown at an error and
// at the last run, and the splash as the screen shows it while it waits.
TEST(Screenshots, FailuresTheirMessagesAndPages) {
  if (ScreenshotDir().isEmpty()) GTEST_SKIP() << "MALVEXA_SCREENSHOT_DIR not set";
  testing::MainWindowFixture f;
  f.WriteSettings();
  f.Start();
  // The path is kept because the session is opened twice and its text is also the source of the
  // cut file.
  const std::string session = WriteSampsonSession(f);
  f.form.OpenSessionFile(session);
  f.form.resize(900, 600);

  // The second row has four values where the others have three. This file is to give a warning and
  // the next one a question, so each list is expected to hold one entry.
  malvexa::testing::WriteWholeFile(f.sessions + "ragged.dat", "0 1 0\n1 0 1 1\n0 1 0\n");
  f.form.session().step1.AddNetworkFile(f.sessions + "ragged.dat");
  malvexa::testing::WriteWholeFile(f.sessions + "big.dat", testing::MatrixText(25));
  f.form.session().step1.AddNetworkFile(f.sessions + "big.dat");
  ASSERT_EQ(f.prompt.warnings.size(), 1u);
  ASSERT_EQ(f.prompt.questions.size(), 1u);
  SaveMessage(f.prompt.warnings[0], QStringLiteral("message-ragged-network"));
  SaveMessage(f.prompt.questions[0], QStringLiteral("message-network-size"));
  // The prompt's lists keep growing, so they are emptied before the next step; otherwise the check
  // for exactly one warning would count old ones.
  f.prompt.warnings.clear();

  // A session file cut within its model settings, with a graph mode of 7.
  std::string text = f.Read(session);
  // The cut falls at the first line end at least 200 characters past the start of the heading, and
  // the + 2 keeps that CR LF, so the last line is whole. With the heading at 1000 and a line end
  // at 1210, 1212 characters remain.
  const std::size_t step4 = text.find("[STEP4]");
  std::string cut = text.substr(0, text.find("\r\n", step4 + 200) + 2);
  malvexa::testing::WriteWholeFile(f.sessions + "cut.sns", cut);
  f.form.OpenSessionFile(f.sessions + "cut.sns");
  ASSERT_EQ(f.prompt.warnings.size(), 1u);
  SaveMessage(f.prompt.warnings[0], QStringLiteral("message-session-cut"));
  f.prompt.warnings.clear();

  // Opening the good session again gives the failed open a known state to start from. The count of
  // one further down also shows that this reopening gave no warning.
  f.form.OpenSessionFile(session);
  malvexa::testing::WriteWholeFile(f.sessions + "bad.sns", "[Malvexa 1.7]\r\n[STEP1]\r\nmany\r\n");
  f.form.OpenSessionFile(f.sessions + "bad.sns");
  ASSERT_EQ(f.prompt.warnings.size(), 1u);
  SaveMessage(f.prompt.warnings[0], QStringLiteral("message-failed-open"));
  Save(f.form, QStringLiteral("main-after-failed-open"));

  // A report of two runs: the page opens at the second.
  std::string report = "Tavro output of project sampson\r\n\r\n@1\r\nFirst estimation\r\n";
  // Eighty lines put the second run well below the first screenful, so the picture tells whether
  // the page really moved to it.
  for (int k = 0; k < 80; ++k) report += "  first run line " + std::to_string(k) + "\r\n";
  report += "\r\n-----------------------------------\r\nNew analysis started.\r\nDate and time: now\r\n"
            "New results follow.\r\n-----------------------------------\r\n\r\n@1\r\nSecond estimation\r\n"
            "  rate  2.345\r\n";
  malvexa::testing::WriteWholeFile(f.sessions + "sampson.out", report);
  f.form.ShowReport(f.sessions + "sampson.out");
  Save(f.form, QStringLiteral("main-results-last-run"));
  f.form.ShowReportAt(f.sessions + "sampson.out", 40);
  Save(f.form, QStringLiteral("main-results-at-line-40"));

  TDirForm directories(f.dirs, f.prompt);
  directories.FormActivate();
  directories.box(TDirForm::kActors)->setText(QString::fromStdString(f.sessions + "missing/"));
  // The warning of the failed open is still in the list and has to go before accept() adds its own
  // about the missing directory.
  f.prompt.warnings.clear();
  directories.accept();
  ASSERT_EQ(f.prompt.warnings.size(), 1u);
  SaveMessage(f.prompt.warnings[0], QStringLiteral("message-directory"));

  // The splash as the screen shows it, half way through its wait.
  TAboutBox splash;
  splash.ShowAsSplash();
  QPixmap on_screen;
  // Set before the wait, which blocks this function: the timer fires from the events handled
  // during it, at 300 of the 600 milliseconds. Unlike Save, this reads the screen itself. Without
  // a primary screen the pixmap stays null and the assertion below fails.
  QTimer::singleShot(300, &splash, [&] {
    if (QScreen* screen = QGuiApplication::primaryScreen()) on_screen = screen->grabWindow(splash.winId());
  });
  splash.WaitAsSplash(std::chrono::steady_clock::now() + std::chrono::milliseconds(600));
  ASSERT_FALSE(on_screen.isNull());
  // EXPECT rather than ASSERT, so that the splash is ended even when the file cannot be written.
  EXPECT_TRUE(on_screen.save(QDir(ScreenshotDir()).filePath(QStringLiteral("splash-on-screen.png"))));
  splash.EndSplash();
}

// How runs ended: a run that did not converge (its message, the page at its
// sentence), a regular end with a notice (the page at the estimates), a
// refused run (the earlier report left as it was), a fatal stop (its reason
// once, the page at the error), the copies kept when the project is
// initialised again, and an error line far wider than the page.
TEST(Screenshots, RunEndsTheirMessagesAndPages) {
  if (ScreenshotDir().isEmpty()) GTEST_SKIP() << "MALVEXA_SCREENSHOT_DIR not set";
  testing::MainWindowFixture f;
  f.WriteSettings();
  f.Start();
  f.form.OpenSessionFile(WriteSampsonSession(f));
  f.form.resize(900, 600);
  f.form.show();
  std::string report = "\r\n-----------------------------------\r\nNew analysis started.\r\n"
                       "-----------------------------------\r\n\r\n@1\r\nEstimation.\r\n";
  // Seventy header lines keep the estimates off the first screenful, so the picture shows whether
  // the page went to them.
  for (int k = 0; k < 70; ++k) report += "  header line " + std::to_string(k) + "\r\n";
  report += "\r\n@2\r\nEstimation results.\r\n-------------------\r\n\r\n";
  for (int k = 1; k <= 8; ++k) report += "  " + std::to_string(k) + ". effect " + std::to_string(k) + "   0.5  (0.1)\r\n";
  malvexa::testing::WriteWholeFile(f.sessions + "run.txt", report);
  malvexa::testing::WriteWholeFile(
      f.sessions + "unconverged.txt",
      report + "The estimates did not converge: the statistic of parameter 3 (transitive triplets) stayed 1.20 "
               "standard deviations from its target in phase 3. The model definition sampson.MO is left as it "
               "was; estimate again, from other start values or with more subphases.\r\n");
  auto* page = f.form.findChild<ModelPage*>(QStringLiteral("TSModel"));

  testing::WriteStandInProgram(f.program + "tavro07", f.sessions + "record.txt", 4,
                               "cat '" + f.sessions + "unconverged.txt' >> \"$1.out\"\n"
                               "echo 'The estimates did not converge: the statistic of parameter 3 (transitive "
                               "triplets) stayed 1.20 standard deviations from its target in phase 3. The model "
                               "definition sampson.MO is left as it was; estimate again, from other start values "
                               "or with more subphases.' >&2");
  // Calls the page's run callback directly instead of clicking a button. The run is over when it
  // returns, since the next line already counts its warnings.
  page->on_run_requested(3);
  ASSERT_EQ(f.prompt.warnings.size(), 1u);
  SaveMessage(f.prompt.warnings[0], QStringLiteral("message-run-not-converged"));
  Save(f.form, QStringLiteral("main-results-run-not-converged"));
  f.prompt.warnings.clear();

  // With code 0 the text on standard error is expected among the informed messages, not the
  // warnings.
  testing::WriteStandInProgram(f.program + "tavro07", f.sessions + "record.txt", 0,
                               "cat '" + f.sessions + "run.txt' >> \"$1.out\"\n"
                               "echo 'Convergence is doubtful: the t-ratio of parameter 2 (reciprocity) is 0.231; "
                               "estimate again from these values, or with more subphases.' >&2");
  page->on_run_requested(3);
  ASSERT_EQ(f.prompt.informed.size(), 1u);
  SaveMessage(f.prompt.informed[0], QStringLiteral("message-run-notices"), true);
  Save(f.form, QStringLiteral("main-results-run-at-estimates"));

  // This script appends nothing, so the picture after it should still show the report of the run
  // before.
  testing::WriteStandInProgram(f.program + "tavro07", f.sessions + "record.txt", 2,
                               "echo 'tavro07: the file sampson.MO is marked read-only, and this program would "
                               "replace it; nothing was done. Make it writable (chmod u+w sampson.MO) to let the "
                               "program go on.' >&2");
  page->on_run_requested(3);
  // The list was last emptied before the regular run, so a count of one also shows that that run
  // gave no warning.
  ASSERT_EQ(f.prompt.warnings.size(), 1u);
  SaveMessage(f.prompt.warnings[0], QStringLiteral("message-run-refused"));
  Save(f.form, QStringLiteral("main-results-after-refused-run"));

  // A fatal stop: its reason once, and the report at the error.
  malvexa::testing::WriteWholeFile(
      f.sessions + "stopped.txt",
      "\r\n@1\r\nEstimation.\r\n\r\nOnly one active actor left after time 0.50 in period 1.\r\nLast leaver was actor "
      "17.\r\n\r\nNo/Only one active actor(s) left: Only one active actor left after time 0.50 in period 1. Last "
      "leaver was actor 17.\r\nThis is an error.\r\nProgram terminated.\r\n");
  testing::WriteStandInProgram(f.program + "tavro07", f.sessions + "record.txt", 1,
                               "cat '" + f.sessions + "stopped.txt' >> \"$1.out\"\n"
                               "echo 'An error occurred: No/Only one active actor(s) left: Only one active actor "
                               "left after time 0.50 in period 1. Last leaver was actor 17. The program stops. Look "
                               "in the output file.' >&2");
  f.prompt.warnings.clear();
  page->on_run_requested(3);
  ASSERT_EQ(f.prompt.warnings.size(), 1u);
  SaveMessage(f.prompt.warnings[0], QStringLiteral("message-run-stopped"));
  Save(f.form, QStringLiteral("main-results-run-stopped"));

  // This text is composed here, not taken from the prompt, so it shows the look of the message
  // alone. The substr drops the trailing separator, so the sentence ends in the folder's name and
  // a full stop.
  SaveMessage("The project sampson was initialised again: its model definition, simulation specification and "
              "report were replaced; the previous ones are kept as sampson-previous-1.MO, sampson-previous-1.SI and "
              "sampson-previous-1.out in " + f.sessions.substr(0, f.sessions.size() - 1) + ".",
              QStringLiteral("message-kept-copies"), true);

  std::string failed;
  // Sixty filler lines give the error line index 60 counted from zero, the number passed to
  // ShowReportAt; change both together.
  for (int k = 0; k < 60; ++k) failed += "line " + std::to_string(k) + "\r\n";
  // The 200 spaces push the closing words far beyond the page's width, so the picture shows how
  // such a line is displayed.
  failed += "Unexpected end of file " + f.sessions + "monks.dat after line 10, variable 1, each line giving 2 "
            "variables." + std::string(200, ' ') + "(the end of a long line)\r\n";
  malvexa::testing::WriteWholeFile(f.sessions + "failed.out", failed);
  f.form.ShowReportAt(f.sessions + "failed.out", 60);
  Save(f.form, QStringLiteral("main-results-at-long-error"));
}

}  // namespace
}  // namespace malvexa::shell
