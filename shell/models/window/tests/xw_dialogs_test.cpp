/*
 * Exercises the XW file selection and XW specification dialogs against a session with two
 * networks, a scripted file chooser and a scripted prompt. The fixtures own both the window and
 * the dialog; the window sits in a base class, so it exists before the dialog that refers to it
 * and outlives it. Tests prepare the session, activate the dialog, work its widgets or call its
 * handlers, and then compare the settings, the warnings and the directory the chooser was asked
 * for. The specification dialog displays the applied settings but stores into the edited ones, so
 * its tests prepare the two copies separately.
 */
#include "shell/models/window/xw_dialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <string>
#include <vector>

#include "shell/models/window/tests/tavro_dialog_test_support.h"

namespace malvexa::shell {
namespace {

using Names = std::vector<std::string>;

// The order of the networks matters: "friends" becomes list entry 0 and "advice" entry 1. The
// network directory is set to a subdirectory of the data directory, so a chooser started in the
// data directory itself would be noticed.
struct XWFixture : testing::DialogSession {
  XWFixture() {
    AddNetworks({"friends", "advice"});
    window.dirs.Netdir = window.dirs.DataDir + "data/";
  }
  TModelSettings& edited() { return window.session().step4.Edited; }
  TModelSettings& applied() { return window.session().step4.Applied; }
  const Names& warnings() { return window.scripted_prompt().warnings; }
};

struct SelectFixture : XWFixture {
  template <typename T>
  T* Find(const char* name) { return dialog.findChild<T*>(name); }
  QComboBox* List() { return Find<QComboBox>("CBMalVexaFile"); }
  // Checking a radio button in code emits no clicked signal, so the handler that switches the
  // controls has to be called by hand.
  void Custom() {
    Find<QRadioButton>("RBXWSelFileCustom")->setChecked(true);
    dialog.RBXWSelFileCustomClick();
  }
  TXWSelectFile dialog{window};
};

TEST(XWSelectFileDialog, ListsTheSessionNetworksWithNoneSelected) {
  SelectFixture f;
  f.dialog.FormActivate();
  EXPECT_EQ(f.dialog.windowTitle(), "XW Select file");
  ASSERT_EQ(f.List()->count(), 2);
  EXPECT_EQ(f.List()->itemText(0), "friends");
  EXPECT_EQ(f.List()->itemText(1), "advice");
  // With no entry preselected, OK cannot store a network that the user never picked.
  EXPECT_EQ(f.List()->currentIndex(), -1);
  EXPECT_TRUE(f.Find<QRadioButton>("RBXWSelFileMalVexa")->isChecked());
  EXPECT_TRUE(f.List()->isEnabled());
  EXPECT_FALSE(f.Find<QLineEdit>("ESelectedFile")->isEnabled());
  EXPECT_FALSE(f.Find<QPushButton>("BSelectFile")->isEnabled());
  f.Custom();
  EXPECT_FALSE(f.List()->isEnabled());
  EXPECT_TRUE(f.Find<QLineEdit>("ESelectedFile")->isEnabled());
  EXPECT_TRUE(f.Find<QPushButton>("BSelectFile")->isEnabled());
}

// Mode 1 stores into the data file setting and mode 2 into the structzero setting. The other
// setting must stay empty, which would reveal a mix-up of the two setters.
TEST(XWSelectFileDialog, ASessionNetworkGoesToTheSetterOfTheMode) {
  struct Case {
    int mode;
    bool data_file;
  };
  for (const Case c : {Case{1, true}, Case{2, false}}) {
    SelectFixture f;
    f.dialog.setMode(c.mode);
    f.dialog.FormActivate();
    f.dialog.BOKClick();  // nothing selected
    EXPECT_EQ(f.warnings(), Names{"No file selected"});
    EXPECT_NE(f.dialog.result(), QDialog::Accepted);

    // Entry 1 is "advice". The dialog hands over that title, and the setting ends up as the path
    // "data/advice.dat" with its from-session flag set.
    f.List()->setCurrentIndex(1);
    f.dialog.BOKClick();
    EXPECT_EQ(f.dialog.result(), QDialog::Accepted) << c.mode;
    const std::string& file = c.data_file ? f.edited().XWDataFile : f.edited().XWStructzeroFile;
    const std::string& other = c.data_file ? f.edited().XWStructzeroFile : f.edited().XWDataFile;
    EXPECT_EQ(file, "data/advice.dat") << c.mode;
    EXPECT_TRUE(other.empty()) << c.mode;
    EXPECT_TRUE(c.data_file ? f.edited().XWDataFromSession : f.edited().XWStructzeroFromSession);
    if (c.data_file) {
      EXPECT_EQ(f.edited().XWRows, 4);  // the dimensions were read
    }
    EXPECT_EQ(f.warnings().size(), 1u);
  }
}

TEST(XWSelectFileDialog, AnotherFileIsChosenInTheNetworkDirectoryAndKept) {
  SelectFixture f;
  f.dialog.setMode(2);
  f.dialog.FormActivate();
  f.Custom();
  f.dialog.BOKClick();  // "Select" never used
  EXPECT_EQ(f.warnings(), Names{"No file selected"});
  EXPECT_NE(f.dialog.result(), QDialog::Accepted);

  const std::string chosen = f.window.dirs.DataDir + "data/friends.dat";
  // The scripted chooser answers its next request with this path, so no file dialog opens.
  f.window.chooser.choices = {chosen};
  f.dialog.BSelectFileClick();
  ASSERT_EQ(f.window.chooser.asked.size(), 1u);
  EXPECT_EQ(f.window.chooser.asked[0].directory, f.window.dirs.Netdir);
  // The edit shows the bare file name, while the stored setting below is the full path.
  EXPECT_EQ(f.Find<QLineEdit>("ESelectedFile")->text(), "friends.dat");
  f.dialog.BOKClick();
  EXPECT_EQ(f.dialog.result(), QDialog::Accepted);
  EXPECT_EQ(f.edited().XWStructzeroFile, chosen);
  EXPECT_FALSE(f.edited().XWStructzeroFromSession);

  // The next opening goes straight to OK with the same radio button.
  f.edited().XWStructzeroFile.clear();
  // The first OK left the result at Accepted. Clearing it makes the later expectation depend on
  // the second OK.
  f.dialog.setResult(0);
  f.dialog.setMode(1);
  f.dialog.FormActivate();
  // Activation empties the edit but leaves the chosen path in the dialog. OK therefore succeeds
  // below without another selection, this time storing into the data file setting because the mode
  // is now 1.
  EXPECT_TRUE(f.Find<QLineEdit>("ESelectedFile")->text().isEmpty());
  f.Custom();
  f.dialog.BOKClick();
  EXPECT_EQ(f.dialog.result(), QDialog::Accepted);
  EXPECT_EQ(f.edited().XWDataFile, chosen);
  EXPECT_FALSE(f.edited().XWDataFromSession);
  EXPECT_EQ(f.warnings().size(), 1u);
}

struct SpecifyFixture : XWFixture {
  template <typename T>
  T* Find(const char* name) { return dialog.findChild<T*>(name); }
  // Looking the control up as a plain widget lets one helper serve labels, edits, buttons and spin
  // boxes alike.
  bool Enabled(const char* name) { return Find<QWidget>(name)->isEnabled(); }
  TXWSpecify dialog{window};
};

TEST(XWSpecifyDialog, TheEnablingFollowsTheAppliedGraphMode) {
  struct Case {
    int mode, version, combinations;
    bool weights_from_file;
    bool algorithm, numl, check, weights;
  };
  // The last four columns are the expected enabling. Mode 13 counts as 3, so {13, 1, 2, false}
  // enables the algorithm, the count and the check box, but not the weight file, because weights
  // are not read from one. In {2, 1, 0, true} the count stays enabled, yet zero combinations
  // disable the check box and with it the weight file controls.
  const Case cases[] = {
      {4, 1, 2, true, false, false, false, false},   // general
      {14, 1, 2, true, false, false, false, false},  // general, second algorithm
      {3, 1, 2, true, true, true, true, true},       // directed graph
      {13, 1, 2, false, true, true, true, false},
      {2, 1, 0, true, true, true, false, false},     // no combinations
      {2, 2, 2, true, true, false, false, false},    // another statistics version
      {1, 1, 2, true, true, false, false, false},
  };
  for (const Case& c : cases) {
    SpecifyFixture f;
    f.applied().XWGraphMode = static_cast<int8_t>(c.mode);
    f.applied().XWStatisticsVersion = static_cast<int8_t>(c.version);
    f.applied().XWCombinations = static_cast<int8_t>(c.combinations);
    f.applied().XWWeightsFromFile = c.weights_from_file;
    f.dialog.FormActivate();
    const std::string label = "mode " + std::to_string(c.mode) + " version " + std::to_string(c.version) +
                              " combinations " + std::to_string(c.combinations);
    EXPECT_EQ(f.Enabled("CBSimAlgorithm"), c.algorithm) << label;
    EXPECT_EQ(f.Enabled("SpNuml"), c.numl) << label;
    EXPECT_EQ(f.Enabled("LTriad"), c.numl) << label;
    EXPECT_EQ(f.Enabled("CBNuml"), c.check) << label;
    EXPECT_EQ(f.Enabled("EWeightFile"), c.weights) << label;
    EXPECT_EQ(f.Enabled("BWeightFileSelect"), c.weights) << label;
    // Values are displayed even in disabled controls, so these two hold in every row.
    EXPECT_EQ(f.Find<QSpinBox>("SpNuml")->value(), c.combinations) << label;
    EXPECT_EQ(f.Find<QCheckBox>("CBNuml")->isChecked(), c.weights_from_file) << label;
  }
}

TEST(XWSpecifyDialog, TheWeightFileControlsFollowTheCheckBox) {
  SpecifyFixture f;
  // Mode 3 with two combinations leaves the check box enabled. That matters because click() does
  // nothing on a disabled button.
  f.applied().XWGraphMode = 3;
  f.applied().XWCombinations = 2;
  f.applied().XWWeightFile = "/somewhere/w.txt";
  f.dialog.FormActivate();
  EXPECT_EQ(f.Find<QLineEdit>("EWeightFile")->text(), "w.txt");
  EXPECT_EQ(f.dialog.ChosenWeightFile, "/somewhere/w.txt");
  auto* check = f.Find<QCheckBox>("CBNuml");
  // click() acts as a user would: it toggles the box and emits clicked, which setChecked() would
  // not. The box starts unchecked, so the first click turns the weight controls on and the second
  // turns them off.
  check->click();
  EXPECT_TRUE(f.Enabled("EWeightFile"));
  EXPECT_TRUE(f.Enabled("BWeightFileSelect"));
  check->click();
  EXPECT_FALSE(f.Enabled("EWeightFile"));
  f.Find<QSpinBox>("SpNuml")->setValue(0);
  EXPECT_FALSE(f.Enabled("CBNuml"));
  f.Find<QSpinBox>("SpNuml")->setValue(1);
  EXPECT_TRUE(f.Enabled("CBNuml"));
  EXPECT_EQ(f.Find<QSpinBox>("SpNuml")->maximum(), 16);
}

TEST(XWSpecifyDialog, OkStoresIntoTheEditedCopyAndTheAlgorithmMovesTheGraphMode) {
  struct Case {
    int mode_before;
    int algorithm;
    int mode_after;
  };
  // Modes come in pairs ten apart: algorithm 1 lifts 3 to 13, algorithm 0 lowers 13 to 3, and a
  // mode already on the right side stays. The value 10 is in neither range and is left as it is.
  const Case cases[] = {{3, 1, 13}, {13, 1, 13}, {13, 0, 3}, {3, 0, 3}, {10, 0, 10}};
  for (const Case& c : cases) {
    SpecifyFixture f;
    // The applied mode decides what is enabled and the edited mode is the one OK shifts, so this
    // stays at 3 while the edited one varies.
    f.applied().XWGraphMode = 3;
    f.edited().XWGraphMode = static_cast<int8_t>(c.mode_before);
    f.dialog.FormActivate();
    EXPECT_EQ(f.dialog.windowTitle(), "XW Specify");
    f.Find<QSpinBox>("SpNrun")->setValue(777);
    f.Find<QComboBox>("CBSimAlgorithm")->setCurrentIndex(c.algorithm);
    f.Find<QSpinBox>("SpNuml")->setValue(3);
    f.dialog.BOKClick();
    const std::string label = std::to_string(c.mode_before) + " algorithm " + std::to_string(c.algorithm);
    EXPECT_EQ(f.dialog.result(), QDialog::Accepted) << label;
    EXPECT_TRUE(f.window.apply_enabled) << label;
    EXPECT_EQ(f.edited().XWGraphMode, c.mode_after) << label;
    EXPECT_EQ(f.edited().XWAlgorithm, c.algorithm) << label;
    EXPECT_EQ(f.edited().XWRuns, 777) << label;
    EXPECT_EQ(f.edited().XWCombinations, 3) << label;
    EXPECT_EQ(f.applied().XWRuns, 10000) << label;  // the applied copy is left alone
  }
}

TEST(XWSpecifyDialog, ReadingWeightsFromFileNeedsAFile) {
  SpecifyFixture f;
  f.applied().XWGraphMode = 3;
  f.applied().XWCombinations = 2;
  f.dialog.FormActivate();
  f.Find<QCheckBox>("CBNuml")->click();
  f.dialog.BOKClick();
  EXPECT_EQ(f.warnings(), Names{"No weightfile selected"});
  EXPECT_NE(f.dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(f.window.apply_enabled);
  // The check for a file comes before the first write, so a refused OK leaves the edited copy as
  // it was.
  EXPECT_FALSE(f.edited().XWWeightsFromFile);

  const std::string chosen = f.window.dirs.Netdir + "weights.txt";
  f.window.chooser.choices = {chosen};
  f.dialog.BWeightFileSelectClick();
  // at() throws when the chooser was never asked, so the test fails here instead of reading past
  // the end.
  EXPECT_EQ(f.window.chooser.asked.at(0).directory, f.window.dirs.Netdir);
  EXPECT_EQ(f.Find<QLineEdit>("EWeightFile")->text(), "weights.txt");
  f.dialog.BOKClick();
  EXPECT_EQ(f.dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(f.edited().XWWeightsFromFile);
  EXPECT_EQ(f.edited().XWWeightFile, chosen);
  EXPECT_EQ(f.warnings().size(), 1u);
}

}  // namespace
}  // namespace malvexa::shell
