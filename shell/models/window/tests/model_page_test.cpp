#include "shell/models/window/model_page.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QVBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QStackedWidget>

#include <string>
#include <vector>

#include "platform/test_support/temp_dir.h"
#include "shell/session/shell_helpers.h"
#include "shell/session/window/test_support/stand_in_window.h"

namespace malvexa::shell {
namespace {

using testing::StandInWindow;

// Matrix(2, 3) gives "0 0 0\n0 0 0\n": no blank at the end of a line, and a line end after the
// last row. Zero rows give an empty string.
std::string Matrix(int rows, int columns) {
  std::string text;
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < columns; ++j) text += j ? " 0" : "0";
    text += "\n";
  }
  return text;
}

// A new session in a directory of its own, with the Model page filled.
struct PageFixture {
  PageFixture() {
    const std::string here = temp.path().string() + "/";
    window.dirs.DataDir = window.dirs.Snsdir = window.dirs.Tmpdir = here;
    window.dirs.Netdir = window.dirs.Actdir = window.dirs.Expdir = here;
    page.ShowEdited();
  }

  std::string Path(const std::string& name) const { return (temp.path() / name).string(); }
  void Write(const std::string& name, const std::string& content) const {
    malvexa::testing::WriteWholeFile(temp.path() / name, content);
  }

  // Network files of 4 actors on the Data page, applied (titles Network1, ...).
  void AddNetworks(int count) {
    Session& session = window.session();
    session.ActivePage = StepPageKind::kData;
    // Counts from 1 so that net1.dat becomes the network titled Network1, the name the tests look
    // for.
    for (int k = 1; k <= count; ++k) {
      const std::string name = "net" + std::to_string(k) + ".dat";
      Write(name, Matrix(4, 4));
      // A failing ASSERT returns from this helper alone; the calling test goes on, with the page
      // not refreshed.
      ASSERT_TRUE(session.step1.AddNetworkFile(Path(name)));
    }
    ASSERT_TRUE(session.step1.Apply());
    session.ActivePage = StepPageKind::kModel;
    // The lists of networks on the page are filled when it is shown, so it is shown again after
    // the files were applied.
    page.ShowEdited();
  }

  // Applied settings as a session file would give them, shown on the page.
  void ShowApplied() {
    // Revert() copies Applied over Edited, so changes that were not applied are lost. A test that
    // wants to keep them calls step4.Apply() first.
    window.session().step4.Revert();
    page.ShowEdited();
  }

  template <typename T>
  T* Find(const char* name) {
    // Searches the whole tree below the page, and both name and type must match: a spin box looked
    // up as a QLineEdit is not found. The failure recorded below puts the name in the log before
    // the null pointer goes back to the caller.
    T* control = page.findChild<T*>(name);
    if (control == nullptr) ADD_FAILURE() << "no control " << name;
    return control;
  }
  QAbstractButton* Button(const char* name) { return Find<QAbstractButton>(name); }
  bool Enabled(const char* name) { return Find<QWidget>(name)->isEnabled(); }
  bool Checked(const char* name) { return Button(name)->isChecked(); }
  void Click(const char* name) {
    QAbstractButton* button = Button(name);
    // click() on a disabled button does nothing in Qt, so without this check a test could go on as
    // if the click had happened.
    ASSERT_TRUE(button->isEnabled()) << name;
    button->click();
  }
  void Select(const char* list_name, std::initializer_list<int> rows) {
    QListWidget* list = Find<QListWidget>(list_name);
    // The rows replace the present selection and count in the list as it stands now; after a move
    // the same number may mean another network.
    list->clearSelection();
    for (int row : rows) list->item(row)->setSelected(true);
  }
  std::vector<std::string> ListItems(const char* list_name) {
    QListWidget* list = Find<QListWidget>(list_name);
    std::vector<std::string> items;
    for (int k = 0; k < list->count(); ++k) items.push_back(list->item(k)->text().toStdString());
    return items;
  }
  std::string Text(const char* name) {
    // The name may belong to a label or to a line edit. The label is tried first with a plain
    // findChild(), so that a line edit's name does not record a failure.
    if (auto* label = page.findChild<QLabel*>(name)) return label->text().toStdString();
    return Find<QLineEdit>(name)->text().toStdString();
  }
  // A reference to the live settings: a test can write through it and so change the edited copy
  // without the page taking part.
  TModelSettings& edited() { return window.session().step4.Edited; }
  TModelSettings& applied() { return window.session().step4.Applied; }
  std::vector<std::string>& warnings() { return window.scripted_prompt().warnings; }

  // The order matters: page takes window in its initializer, so window comes before it.
  // Destruction runs backwards, page first and the directory last.
  malvexa::testing::TempDir temp;
  StandInWindow window;
  ModelPage page{window};
};

using Names = std::vector<std::string>;

TEST(ModelPage, NewSessionShowsTheDefaults) {
  PageFixture f;
  EXPECT_EQ(f.Find<QComboBox>("CBModel")->currentText(), "TAVRO");
  EXPECT_EQ(f.Find<QStackedWidget>("PModel")->currentWidget()->objectName(), "TTavro");
  EXPECT_TRUE(f.Checked("REstimation"));
  EXPECT_FALSE(f.Enabled("BSpecs"));
  EXPECT_TRUE(f.ListItems("VRKListBox").empty());
  EXPECT_TRUE(f.ListItems("LBVRKDigraphs").empty());
  EXPECT_TRUE(f.ListItems("LBVRKFixed").empty());
  // Running VARKEL needs at least one network in LBVRKDigraphs, and a new session has none.
  EXPECT_FALSE(f.Enabled("BRunVARKEL"));
  // The matrix type decides which controls below are enabled. RBGM2 allows the mutual and
  // connected modes; the file of structural zeros belongs to RBGM4, and SpPrescribedMutuals waits
  // until CBMutualMode is checked.
  EXPECT_TRUE(f.Checked("RBGM2"));
  EXPECT_TRUE(f.Enabled("CBMutualMode"));
  EXPECT_TRUE(f.Enabled("CBConnectedMode"));
  EXPECT_FALSE(f.Enabled("EStructzeroFilename"));
  EXPECT_FALSE(f.Enabled("SpPrescribedMutuals"));
  EXPECT_TRUE(f.Checked("RBSimulate"));
  EXPECT_EQ(f.Find<QSpinBox>("SpFuncVersion")->maximum(), 9);
  EXPECT_EQ(f.Text("XWRowsLabel"), "0 Rows");
  EXPECT_EQ(f.Text("XWColsLabel"), "0 Columns");
  EXPECT_TRUE(f.Checked("SMethodMLERadioButton"));
  EXPECT_TRUE(f.Checked("Bernoulli"));
  EXPECT_EQ(f.Find<QSpinBox>("EMin2")->value(), 2);
  EXPECT_EQ(f.Find<QSpinBox>("SNrSequencesEditBox")->value(), 3);
  EXPECT_EQ(f.Find<QSpinBox>("EMin")->value(), 2);
  EXPECT_EQ(f.Find<QSpinBox>("EMax")->value(), 2);
  EXPECT_EQ(f.Text("EBefore"), "10000");
  EXPECT_EQ(f.Text("EAfter"), "10000");
  EXPECT_EQ(f.Find<QSpinBox>("EGibbs")->value(), 3);
  EXPECT_TRUE(f.Checked("RNoIdent"));
  // Possible because EMin and EMax are both 2; different numbers of classes would disable it.
  EXPECT_TRUE(f.Enabled("RByProb"));
  EXPECT_FALSE(f.Enabled("BSpecify2"));
  // No project files beside an untitled session.
  EXPECT_FALSE(f.Enabled("bModelSpecs"));
  EXPECT_FALSE(f.Enabled("BRun_TAVRO"));
  // Filling the page is no edit.
  EXPECT_FALSE(f.window.apply_enabled);
  EXPECT_EQ(f.edited(), f.applied());
}

TEST(ModelPage, ChoosingAModelShowsItsPageAndEnablesApply) {
  // The rows are in the order of the combo box, so the index of a row is also the expected
  // ModelIndex.
  const struct {
    const char* model;
    const char* page;
  } cases[] = {{"MOPRAL", "TMopral"}, {"Q7", "TQ7"},          {"VARKEL", "TBVarkel"}, {"TAVRO", "TTavro"},
               {"TUSKEL", "TSettings"}, {"XW", "TXW"}, {"DRIX", "TDrix"}};
  for (int index = 0; index < 7; ++index) {
    PageFixture f;
    auto* list = f.Find<QComboBox>("CBModel");
    EXPECT_EQ(list->itemText(index), cases[index].model);
    // TAVRO, index 3, is shown from the start, and QComboBox signals no change when the current
    // index is set again. That case goes to 4 first so that returning to 3 is a real change.
    list->setCurrentIndex(index == 3 ? 4 : index);
    if (index == 3) list->setCurrentIndex(3);
    EXPECT_EQ(f.Find<QStackedWidget>("PModel")->currentWidget()->objectName(), cases[index].page);
    EXPECT_EQ(f.edited().ModelIndex, index);
    EXPECT_TRUE(f.window.apply_enabled) << cases[index].model;
  }
}

// Setting a Qt control from code emits change signals much as a user's edit does. If the page took
// those for edits, half-filled controls would overwrite the edited copy and Apply would light up
// merely from showing a session.
TEST(ModelPage, ShowingTheEditedCopyDoesNotWriteBack) {
  PageFixture f;
  f.applied().ModelIndex = 4;
  f.applied().TuskelMinLevels = 3;
  f.applied().TuskelMaxLevels = 5;
  // 2 stands for the Gaussian button, as 1 does for Poisson in the test after this one.
  f.applied().TuskelProbability = 2;
  f.applied().TuskelMle = false;
  f.applied().TuskelBayes = true;
  f.applied().MopralIterationsBefore = 77;
  f.ShowApplied();
  EXPECT_EQ(f.Find<QStackedWidget>("PModel")->currentWidget()->objectName(), "TSettings");
  EXPECT_EQ(f.Find<QSpinBox>("eMax2")->value(), 5);
  EXPECT_TRUE(f.Checked("Gaussian"));
  EXPECT_TRUE(f.Checked("SMethodBIRadioButton"));
  EXPECT_EQ(f.Text("EBefore"), "77");
  EXPECT_FALSE(f.window.apply_enabled);
  EXPECT_EQ(f.edited(), f.applied());
}

TEST(ModelPage, TuskelControlsAreTakenIntoTheEditedCopy) {
  PageFixture f;
  f.AddNetworks(2);
  // Index 1 is the second network, so the list starts with Network1 and has no blank entry before
  // it.
  f.Find<QComboBox>("SSelectedNetworkFile")->setCurrentIndex(1);
  f.Find<QSpinBox>("EMin2")->setValue(3);
  f.Find<QSpinBox>("eMax2")->setValue(6);
  f.Find<QSpinBox>("SNrSequencesEditBox")->setValue(7);
  f.Click("Poisson");
  f.Click("SMethodBIRadioButton");
  const TModelSettings& e = f.edited();
  EXPECT_EQ(e.TuskelNetwork, "Network2");
  EXPECT_EQ(e.TuskelMinLevels, 3);
  EXPECT_EQ(e.TuskelMaxLevels, 6);
  EXPECT_EQ(e.TuskelSequences, 7);
  EXPECT_EQ(e.TuskelProbability, 1);
  // The method is kept in two separate flags, so a single radio button click has to clear one and
  // set the other.
  EXPECT_FALSE(e.TuskelMle);
  EXPECT_TRUE(e.TuskelBayes);
  EXPECT_TRUE(f.window.apply_enabled);
}

TEST(ModelPage, VarkelDigraphsMoveInListOrder) {
  PageFixture f;
  f.AddNetworks(3);
  EXPECT_EQ(f.ListItems("VRKListBox"), (Names{"Network1", "Network2", "Network3"}));
  // Rows 0 and 2 are moved, which leaves Network2 behind; the moved ones keep their relative
  // order.
  f.Select("VRKListBox", {0, 2});
  f.Click("BAINet");
  EXPECT_EQ(f.ListItems("LBVRKDigraphs"), (Names{"Network1", "Network3"}));
  EXPECT_EQ(f.ListItems("VRKListBox"), (Names{"Network2"}));
  EXPECT_EQ(f.edited().VarkelDigraphs, (Names{"Network1", "Network3"}));
  EXPECT_TRUE(f.Enabled("BRunVARKEL"));
  EXPECT_TRUE(f.window.apply_enabled);

  f.Select("LBVRKDigraphs", {0});
  f.Click("BRINet");
  EXPECT_TRUE(f.Enabled("BRunVARKEL"));
  EXPECT_EQ(f.edited().VarkelDigraphs, (Names{"Network3"}));
  // Row 0 is Network3 this time, as Network1 has already left the list. With it gone the list is
  // empty and the run button goes off again.
  f.Select("LBVRKDigraphs", {0});
  f.Click("BRINet");
  EXPECT_FALSE(f.Enabled("BRunVARKEL"));
  EXPECT_TRUE(f.edited().VarkelDigraphs.empty());
  // Networks that come back are appended in the order of their return, not put at their old
  // places: Network2 had stayed, Network1 came first and Network3 after it.
  EXPECT_EQ(f.ListItems("VRKListBox"), (Names{"Network2", "Network1", "Network3"}));
}

TEST(ModelPage, VarkelPermitsOneFixedNetwork) {
  PageFixture f;
  f.AddNetworks(3);
  // Two at once would make two fixed networks.
  f.Select("VRKListBox", {0, 1});
  // The move is refused as a whole: neither network becomes the fixed one, and Apply stays off
  // because nothing changed.
  f.Click("BAENet");
  EXPECT_EQ(f.warnings(), Names{"Only one network permitted"});
  EXPECT_TRUE(f.ListItems("LBVRKFixed").empty());
  EXPECT_FALSE(f.window.apply_enabled);

  f.Select("VRKListBox", {1});
  f.Click("BAENet");
  EXPECT_EQ(f.ListItems("LBVRKFixed"), Names{"Network2"});
  EXPECT_EQ(f.edited().VarkelFixed, Names{"Network2"});
  EXPECT_TRUE(f.window.apply_enabled);

  // With Network2 gone from this list, row 0 is Network1. One network alone is refused too, since
  // the fixed list already holds its one.
  f.Select("VRKListBox", {0});
  f.Click("BAENet");
  EXPECT_EQ(f.warnings(), (Names{"Only one network permitted", "Only one network permitted"}));
  EXPECT_EQ(f.ListItems("LBVRKFixed"), Names{"Network2"});
  EXPECT_EQ(f.ListItems("VRKListBox"), (Names{"Network1", "Network3"}));
}

TEST(ModelPage, RemovingTheFixedNetworkResetsAConditionalDistributionThatNeedsIt) {
  // Values 6 and 7 need the fixed network and fall back to 1 with a notice; 3 does not depend on
  // it and is left alone without one.
  const struct {
    int conditional;
    int after;
    bool told;
  } cases[] = {{6, 1, true}, {7, 1, true}, {3, 3, false}};
  for (const auto& c : cases) {
    PageFixture f;
    f.AddNetworks(2);
    f.Select("VRKListBox", {0});
    f.Click("BAENet");
    // Written into the edited copy directly, after the fixed network is in place, so that the
    // removal below is what meets the value.
    f.edited().VarkelConditional = c.conditional;
    f.Select("LBVRKFixed", {0});
    f.Click("BRENet");
    EXPECT_EQ(f.edited().VarkelConditional, c.after);
    EXPECT_TRUE(f.edited().VarkelFixed.empty());
    EXPECT_EQ(f.ListItems("VRKListBox"), (Names{"Network2", "Network1"}));
    const Names told = c.told ? Names{"\"Conditional distribution\" in \"Standard VARKEL settings\" set to \"density\"."}
                              : Names{};
    EXPECT_EQ(f.window.scripted_prompt().informed, told) << c.conditional;
  }
}

TEST(ModelPage, VarkelListsShowTheEditedTitles) {
  PageFixture f;
  f.AddNetworks(3);
  // "Gone" matches no network of the session and is left out of the list. The others keep the
  // order of the setting, Network3 before Network1, and not the order of the Data page.
  f.applied().VarkelDigraphs = {"Network3", "Gone", "Network1"};
  f.applied().VarkelFixed = {"Network2"};
  f.ShowApplied();
  EXPECT_EQ(f.ListItems("LBVRKDigraphs"), (Names{"Network3", "Network1"}));
  EXPECT_EQ(f.ListItems("LBVRKFixed"), Names{"Network2"});
  // The left list holds what neither of the other two has; here the three networks are all in use.
  EXPECT_TRUE(f.ListItems("VRKListBox").empty());
  EXPECT_TRUE(f.Enabled("BRunVARKEL"));
}

TEST(ModelPage, TavroRunKindAppliesAtOnce) {
  PageFixture f;
  f.Click("RSimulation");
  EXPECT_EQ(f.edited().TavroEstimation, 0);
  EXPECT_TRUE(f.window.apply_enabled);
  // Choosing the kind of run presses Apply by itself, so the count goes up by one with each of the
  // two choices.
  EXPECT_EQ(f.window.apply_clicks, 1);
  // There are no project files here, so the button is off by itself. Switching it on by hand lets
  // the test see that choosing estimation switches it off.
  f.Button("BSpecs")->setEnabled(true);
  f.Click("REstimation");
  EXPECT_EQ(f.edited().TavroEstimation, 1);
  EXPECT_FALSE(f.Enabled("BSpecs"));
  EXPECT_EQ(f.window.apply_clicks, 2);
}

TEST(ModelPage, TavroButtonsFollowTheProjectFiles) {
  // A .mo file enables the model specification whatever the kind of run. The run button needs the
  // .mo file for estimation (1) and the .si file for simulation (0), and BSpecs needs both
  // simulation and the .si file. The base name and extension match in any letter case: PROJ.MO
  // serves Proj.sns.
  const struct {
    const char* file;  // beside the session "Proj.sns"
    int estimation;
    bool model_specs, run, statistics;
  } cases[] = {
      {"none.txt", 1, false, false, false}, {"PROJ.MO", 1, true, true, false}, {"proj.mo", 0, true, false, false},
      {"Proj.SI", 0, false, true, true},    {"proj.si", 1, false, false, false},
  };
  for (const auto& c : cases) {
    PageFixture f;
    f.Write(c.file, "");
    f.window.session().SessionFile = f.Path("Proj.sns");
    f.applied().TavroEstimation = c.estimation;
    f.ShowApplied();
    EXPECT_EQ(f.Enabled("bModelSpecs"), c.model_specs) << c.file;
    EXPECT_EQ(f.Enabled("BRun_TAVRO"), c.run) << c.file;
    EXPECT_EQ(f.Enabled("BSpecs"), c.statistics) << c.file;
  }
}

TEST(ModelPage, ModelDefinitionWrittenLaterIsFoundOnTheNextChange) {
  PageFixture f;
  f.window.session().SessionFile = f.Path("Proj.sns");
  f.ShowApplied();
  EXPECT_FALSE(f.Enabled("bModelSpecs"));
  f.Write("Proj.mo", "");
  // EGibbs has nothing to do with the TAVRO project. Any change that reaches the edited copy this
  // way makes the page look for the files again, so the session need not be reopened.
  f.Find<QSpinBox>("EGibbs")->setValue(4);
  EXPECT_TRUE(f.Enabled("bModelSpecs"));
  EXPECT_TRUE(f.Enabled("BRun_TAVRO"));
}

TEST(ModelPage, MopralPriorProbabilitiesOnlyForOneNumberOfClasses) {
  PageFixture f;
  // The stored value is 0 for RNoIdent, 1 for RByVertex and 2 for RByProb, as the clicks below
  // confirm.
  f.applied().MopralIdentification = 2;
  f.ShowApplied();
  EXPECT_TRUE(f.Checked("RByProb"));
  EXPECT_TRUE(f.Enabled("BSpecify2"));
  // EMin is still 2, so the classes now run from 2 to 4. Prior probabilities need a single number
  // of classes; the choice is therefore disabled and the setting goes from 2 back to 0.
  f.Find<QSpinBox>("EMax")->setValue(4);
  EXPECT_FALSE(f.Enabled("RByProb"));
  EXPECT_TRUE(f.Checked("RNoIdent"));
  EXPECT_FALSE(f.Enabled("BSpecify2"));
  EXPECT_EQ(f.edited().MopralMaxClasses, 4);
  EXPECT_EQ(f.edited().MopralIdentification, 0);

  int cleared = 0;
  // Counts the notices that probabilities were cleared: choosing RByVertex sends one, going back
  // to RNoIdent sends none.
  f.page.on_probabilities_cleared = [&] { ++cleared; };
  f.Click("RByVertex");
  EXPECT_EQ(f.edited().MopralIdentification, 1);
  EXPECT_TRUE(f.Enabled("BSpecify2"));
  EXPECT_EQ(cleared, 1);
  f.Click("RNoIdent");
  EXPECT_EQ(f.edited().MopralIdentification, 0);
  EXPECT_EQ(cleared, 1);

  // Shown with different numbers of classes, prior probabilities fall back.
  f.applied().MopralMinClasses = 1;
  f.applied().MopralMaxClasses = 3;
  f.applied().MopralIdentification = 2;
  f.ShowApplied();
  EXPECT_TRUE(f.Checked("RNoIdent"));
  EXPECT_FALSE(f.Enabled("RByProb"));
}

TEST(ModelPage, MopralIdentificationDialogRangeRunsFromOneBelowTheMinimum) {
  PageFixture f;
  f.Find<QSpinBox>("EMin")->setValue(3);
  f.Find<QSpinBox>("EMax")->setValue(5);
  std::pair<int, int> range{};
  // The range is asked for inside the callback, at the moment when the identification dialog would
  // need it. For classes 3 to 5 it is 2 to 5, as the lower end is 3 - 1.
  f.page.on_dialog_requested = [&](const std::string&) { range = f.page.MopralVertexRange(); };
  // Needed first: BSpecify2 is disabled without an identification, and Click() fails on a disabled
  // button.
  f.Click("RByVertex");
  f.Click("BSpecify2");
  EXPECT_EQ(range, (std::pair<int, int>{2, 5}));
  EXPECT_EQ(f.Find<QSpinBox>("EMin")->minimum(), 1);
  EXPECT_EQ(f.Find<QSpinBox>("EMax")->maximum(), 10);
  EXPECT_EQ(f.Find<QSpinBox>("EGibbs")->maximum(), 10);
}

TEST(ModelPage, IterationNumberThatIsNoIntegerIsToldAndThePageStaysUsable) {
  PageFixture f;
  auto* before = f.Find<QLineEdit>("EBefore");
  before->setText("12x");
  // setText() resets the modified flag of a QLineEdit, whereas typing sets it. Setting it by hand
  // and emitting editingFinished imitates a user who typed the text and left the field.
  before->setModified(true);
  Q_EMIT before->editingFinished();
  EXPECT_EQ(f.warnings(), Names{"'12x' is not a valid integer value"});
  // Refused text does not reach the settings: the default of 10000 stays and Apply is not enabled.
  EXPECT_EQ(f.edited().MopralIterationsBefore, 10000);
  EXPECT_FALSE(f.window.apply_enabled);

  before->setText("500");
  before->setModified(true);
  Q_EMIT before->editingFinished();
  EXPECT_EQ(f.edited().MopralIterationsBefore, 500);
  EXPECT_TRUE(f.window.apply_enabled);
  EXPECT_EQ(f.warnings().size(), 1u);
}

TEST(ModelPage, XWDimensionsOfTheChosenDataFile) {
  // The shape of the file decides both dimensions and matrix type. One line of 5 numbers gives 5 x
  // 5 and RBGM3. Two lines give their lengths, 4 and 6, as rows and columns with RBGM1, but two
  // lines of 3 each give 3 x 3 and RBGM2. A full 20 x 20 matrix also gives RBGM2 and is too large
  // to enumerate.
  const struct {
    const char* name;
    std::string content;
    const char* rows;
    const char* columns;
    const char* graph_mode;
    bool enumerate_enabled;
  } cases[] = {
      {"one line", "1 2 3 4 5\n", "5 rows", "5 columns", "RBGM3", true},
      {"two lines", "1 2 3 4\n1 2 3 4 5 6\n", "4 rows", "6 columns", "RBGM1", true},
      {"degrees", "1 2 3\n3 2 1\n", "3 rows", "3 columns", "RBGM2", true},
      {"20 x 20", Matrix(20, 20), "20 rows", "20 columns", "RBGM2", false},
  };
  for (const auto& c : cases) {
    PageFixture f;
    f.Write("xw.dat", c.content);
    // Enumeration is chosen beforehand so that the 20 x 20 case has something to undo: the page
    // must switch to RBSimulate when it disables RBEnumerate.
    f.Click("RBEnumerate");
    // The click above has already raised the flag. Lowering it ties the check at the end of the
    // loop to the choice of the file.
    f.window.apply_enabled = false;
    // False says that the name is a path on disk, not the title of a session network. The page
    // shows just the file name of such a path.
    f.window.session().step4.SetXWDatafile(f.Path("xw.dat"), false);
    f.page.XWFileChosen();
    EXPECT_EQ(f.Text("EXWDatafile"), "xw.dat") << c.name;
    EXPECT_EQ(f.Text("XWRowsLabel"), c.rows) << c.name;
    EXPECT_EQ(f.Text("XWColsLabel"), c.columns) << c.name;
    EXPECT_TRUE(f.Checked(c.graph_mode)) << c.name;
    EXPECT_EQ(f.Enabled("RBEnumerate"), c.enumerate_enabled) << c.name;
    EXPECT_EQ(f.Checked("RBSimulate"), !c.enumerate_enabled) << c.name;
    EXPECT_EQ(f.edited().XWEnumerate, c.enumerate_enabled ? 1 : 0) << c.name;
    EXPECT_TRUE(f.window.apply_enabled) << c.name;
  }
}

TEST(ModelPage, XWDimensionsAreShownAndKeptWhenTheSessionIsShown) {
  PageFixture f;
  f.Write("xw.dat", "1 2 3 4 5\n");
  f.applied().XWDataFile = f.Path("xw.dat");
  f.applied().XWRows = 0;
  f.ShowApplied();
  EXPECT_EQ(f.Text("XWRowsLabel"), "5 rows");
  EXPECT_TRUE(f.Checked("RBGM3"));
  // The dimensions found in the file go into the applied settings as well as the page, so the 0
  // set above is replaced without an Apply.
  EXPECT_EQ(f.applied().XWRows, 5);
  EXPECT_EQ(f.applied().XWColumns, 5);
}

TEST(ModelPage, MissingXWDataFileIsToldAndThePageStaysUsable) {
  PageFixture f;
  f.applied().XWDataFile = f.Path("missing.dat");
  f.ShowApplied();
  // The exact list also shows that the missing file is told once, not repeated while the page is
  // filled.
  EXPECT_EQ(f.warnings(), Names{"File not found"});
  // An edit in an unrelated control shows that the failed read has not left the page in a state
  // where changes are ignored.
  f.Find<QSpinBox>("EGibbs")->setValue(5);
  EXPECT_EQ(f.edited().MopralGibbsSequences, 5);
  EXPECT_TRUE(f.window.apply_enabled);
}

TEST(ModelPage, XWSessionNetworkThatIsGoneIsForgotten) {
  PageFixture f;
  f.AddNetworks(1);
  f.applied().XWDataFile = f.Path("gone.dat");
  // Makes the name above count as the title of a session network. No network has that title, so
  // the setting is emptied without a warning, unlike a path that is missing on disk.
  f.applied().XWDataFromSession = true;
  f.ShowApplied();
  EXPECT_EQ(f.Text("EXWDatafile"), "");
  EXPECT_EQ(f.applied().XWDataFile, "");
  EXPECT_TRUE(f.warnings().empty());

  // Now the title exists: it is shown as it is, and the 4 rows come from the 4 x 4 matrix behind
  // Network1.
  f.window.session().step4.SetXWDatafile("Network1", true);
  f.page.XWFileChosen();
  EXPECT_EQ(f.Text("EXWDatafile"), "Network1");
  EXPECT_EQ(f.Text("XWRowsLabel"), "4 rows");
}

TEST(ModelPage, PrescribedMutualDyadsAreBoundedByTheRows) {
  PageFixture f;
  f.Write("six.dat", Matrix(6, 6));
  f.window.session().step4.SetXWDatafile(f.Path("six.dat"), false);
  f.page.XWFileChosen();
  f.Click("CBMutualMode");
  EXPECT_TRUE(f.edited().XWPrescribeMutuals);
  auto* mutuals = f.Find<QSpinBox>("SpPrescribedMutuals");
  EXPECT_TRUE(mutuals->isEnabled());
  EXPECT_TRUE(f.Enabled("LMutual"));
  // Six rows form 6 * 5 / 2 = 15 pairs, and there cannot be more mutual dyads than pairs.
  EXPECT_EQ(mutuals->maximum(), 15);
  // The spin box cuts 40 down to its maximum, so 15 is what the edited copy receives.
  mutuals->setValue(40);
  EXPECT_EQ(f.edited().XWMutuals, 15);
  mutuals->setValue(7);
  EXPECT_EQ(f.edited().XWMutuals, 7);
  f.Click("CBMutualMode");
  EXPECT_FALSE(mutuals->isEnabled());
}

TEST(ModelPage, XWMatrixTypeEnablesItsControls) {
  const struct {
    const char* radio;
    int mode;
    bool structural_zeros, connected, mutual;
  } cases[] = {
      {"RBGM1", 1, false, false, false},
      {"RBGM2", 2, false, true, true},
      {"RBGM3", 3, false, true, false},
      {"RBGM4", 4, true, false, false},
  };
  for (const auto& c : cases) {
    PageFixture f;
    // Another type is chosen first so that the click below is a real change. RBGM2 needs this
    // because it is checked from the start; RBGM1 goes by way of RBGM4, as it cannot precede
    // itself.
    f.Click(c.radio == std::string("RBGM1") ? "RBGM4" : "RBGM1");
    f.Click(c.radio);
    EXPECT_EQ(f.edited().XWGraphMode, c.mode);
    EXPECT_EQ(f.Enabled("EStructzeroFilename"), c.structural_zeros) << c.radio;
    EXPECT_EQ(f.Enabled("BSelectStructFile"), c.structural_zeros) << c.radio;
    EXPECT_EQ(f.Enabled("CBConnectedMode"), c.connected) << c.radio;
    EXPECT_EQ(f.Enabled("CBMutualMode"), c.mutual) << c.radio;
    EXPECT_TRUE(f.window.apply_enabled);
  }
}

TEST(ModelPage, SecondAlgorithmKeepsShowingTheDirectedGraph) {
  PageFixture f;
  f.Find<QComboBox>("CBModel")->setCurrentIndex(5);
  f.edited().XWAlgorithm = 1;  // as the XW settings dialog chooses it
  // The algorithm was set behind the page's back. Going to enumeration and back to simulation
  // makes the page work out the graph mode again, and with it whether BXWSpecify is enabled.
  f.Click("RBEnumerate");
  EXPECT_FALSE(f.Enabled("BXWSpecify"));
  f.Click("RBSimulate");
  EXPECT_TRUE(f.Enabled("BXWSpecify"));
  // Simulation with the second algorithm stores the directed graph as 12 in place of 2. Page and
  // session tree must both read 12 as a directed graph, or no matrix type would appear checked.
  EXPECT_EQ(f.edited().XWGraphMode, 12);
  Session& session = f.window.session();
  // Has to come before ShowApplied(), which would otherwise overwrite the 12 with the old applied
  // value.
  session.step4.Apply();
  f.ShowApplied();
  EXPECT_TRUE(f.Checked("RBGM2"));
  EXPECT_EQ(f.edited().XWGraphMode, 12);
  // Searches the tree again at each call, because the applied settings change between the two
  // uses. Without a "Graphmode:" node it returns an empty string, which fails the comparison.
  auto graph_mode_shown = [&] {
    for (const TreeNode& node : session.tree.model.children) {
      if (node.text == "Graphmode:") return node.children.at(0).text;
    }
    return std::string();
  };
  EXPECT_EQ(graph_mode_shown(), "directed graph");
  f.Click("RBEnumerate");
  // Enumeration takes the mode back to the plain 2, while the tree's text and the checked button
  // stay the same.
  EXPECT_EQ(f.edited().XWGraphMode, 2);
  session.step4.Apply();
  EXPECT_EQ(graph_mode_shown(), "directed graph");
  EXPECT_TRUE(f.Checked("RBGM2"));
}

TEST(ModelPage, XWSpecifyAsksToApplyPendingChanges) {
  const struct {
    bool pending;
    Answer answer;
    int questions, applied;
  } cases[] = {{false, Answer::kYes, 0, 0}, {true, Answer::kYes, 1, 1}, {true, Answer::kNo, 1, 0}};
  for (const auto& c : cases) {
    PageFixture f;
    std::vector<std::string> dialogs;
    f.page.on_dialog_requested = [&](const std::string& name) { dialogs.push_back(name); };
    // Set by hand in place of a real edit, since the page goes by this flag to decide whether
    // there is anything to ask about.
    f.window.apply_enabled = c.pending;
    f.window.scripted_prompt().answers.push_back(c.answer);
    f.Click("BXWSpecify");
    EXPECT_EQ(f.window.scripted_prompt().questions.size(), static_cast<std::size_t>(c.questions));
    if (c.questions) {
      EXPECT_EQ(f.window.scripted_prompt().questions[0], "Apply changes?");
    }
    EXPECT_EQ(f.window.apply_clicks, c.applied);
    // The dialog opens in all three cases: answering no skips the Apply, not the dialog.
    EXPECT_EQ(dialogs, Names{"TXWSpecify"});
  }
}

TEST(ModelPage, ButtonsRequestTheirDialogs) {
  const struct {
    const char* button;
    const char* dialog;
    int xw_file_mode;
  } cases[] = {
      {"bDataSpecs", "TFTavro_dsp", 0},        {"bModelSpecs", "TFtavro_msp", 0},
      {"BSpecs", "TFtavro_sim", 0},            {"BSpecify2", "TMopralIdf", 0},
      {"BAdvanced", "TMopralAdv", 0},          {"bQ7_dsp", "TFQ7_dsp", 0},
      {"bQ7_msp", "TFQ7_msp", 0},              {"SMethodSpecifyButton", "TSSpecifyLE", 0},
      {"BXWDatafileSelect", "TXWSelectFile", 1}, {"BSelectStructFile", "TXWSelectFile", 2},
  };
  for (const auto& c : cases) {
    PageFixture f;
    std::vector<std::string> dialogs;
    f.page.on_dialog_requested = [&](const std::string& name) { dialogs.push_back(name); };
    // Some of these buttons are off in a new session, such as bModelSpecs without a project file
    // or BSpecify2 without an identification. They are switched on here because only the link from
    // button to dialog is tested.
    f.Button(c.button)->setEnabled(true);
    f.Click(c.button);
    EXPECT_EQ(dialogs, Names{c.dialog}) << c.button;
    // Two buttons share TXWSelectFile, and the mode tells which file is being chosen: 1 for the
    // data file, 2 for the structural zeros. For the other buttons 0 means that the mode is not
    // checked.
    if (c.xw_file_mode) {
      EXPECT_EQ(f.page.XWFileMode(), c.xw_file_mode) << c.button;
    }
  }
}

TEST(ModelPage, TuskelSpecifyOpensTheDialogOfTheMethodAndTakesThePage) {
  PageFixture f;
  std::vector<std::string> dialogs;
  f.page.on_dialog_requested = [&](const std::string& name) { dialogs.push_back(name); };
  f.Click("SMethodBIRadioButton");
  // Choosing the method has raised the flag. After this reset it can only come from the Specify
  // button, which takes over the page's settings before its dialog opens.
  f.window.apply_enabled = false;
  f.Click("SMethodSpecifyButton");
  EXPECT_EQ(dialogs, Names{"TSSpecifyBI"});
  EXPECT_TRUE(f.window.apply_enabled);
}

TEST(ModelPage, RunButtonsRequestTheirModelsRun) {
  const struct {
    const char* button;
    int model_index;
  } cases[] = {{"BRun_MOPRAL", 0}, {"BRun_Q7", 1}, {"BRunVARKEL", 2}, {"BRun_TAVRO", 3},
               {"SRunButton", 4},  {"BRun_XW", 5}, {"BRun_Drix", 6}};
  for (const auto& c : cases) {
    PageFixture f;
    std::vector<int> runs;
    f.page.on_run_requested = [&](int index) { runs.push_back(index); };
    // BRunVARKEL and BRun_TAVRO are off without a chosen digraph or a project file, and Click()
    // would fail on them.
    f.Button(c.button)->setEnabled(true);
    f.Click(c.button);
    EXPECT_EQ(runs, std::vector<int>{c.model_index}) << c.button;
  }
}

TEST(ModelPage, FailingDialogIsToldAndThePageStaysUsable) {
  PageFixture f;
  // The exception is thrown inside a button's click handling, and Qt does not support exceptions
  // passing through its signal and slot calls. The page has to catch it and turn it into a
  // warning.
  f.page.on_dialog_requested = [](const std::string&) { throw ShellError("File does not exist"); };
  f.Click("bDataSpecs");
  EXPECT_EQ(f.warnings(), Names{"File does not exist"});
  // A further click that still has its full effect, here the immediate Apply, shows that the page
  // works on after the failure.
  f.Click("RSimulation");
  EXPECT_EQ(f.window.apply_clicks, 1);
}

TEST(ModelPage, TuskelLabelsAreLoadedFromAChosenFile) {
  PageFixture f;
  // An empty choice stands for a cancelled file dialog: neither the file name nor the Apply flag
  // may change.
  f.window.chooser.choices.push_back(std::nullopt);
  f.Click("BLoad");
  EXPECT_EQ(f.edited().TuskelLabelsFile, "");
  EXPECT_FALSE(f.window.apply_enabled);

  // The file is not created, so the page takes over the chosen path without reading it at this
  // point. That the file exists is left to the file dialog, through must_exist below.
  f.window.chooser.choices.push_back(f.Path("names.dat"));
  f.Click("BLoad");
  EXPECT_EQ(f.edited().TuskelLabelsFile, f.Path("names.dat"));
  EXPECT_TRUE(f.edited().TuskelUseLabels);
  EXPECT_TRUE(f.window.apply_enabled);
  ASSERT_EQ(f.window.chooser.asked.size(), 2u);
  const FileDialogOptions& asked = f.window.chooser.asked[1];
  EXPECT_EQ(asked.caption, "Load variable names");
  EXPECT_EQ(asked.filter, "Data files|*.dat");
  EXPECT_EQ(asked.default_extension, "dat");
  EXPECT_EQ(asked.directory, f.window.dirs.DataDir);
  EXPECT_TRUE(asked.must_exist);
}

TEST(ModelPage, HelpIsNotAvailable) {
  PageFixture f;
  f.Click("sbHint");
  EXPECT_EQ(f.Button("sbHint")->toolTip(), "Additional model information");
  EXPECT_EQ(f.window.scripted_prompt().informed, Names{"Help not available"});
}

// Pictures of the seven inner pages in a window of the usual size, to look
// at under a real X server; only when MALVEXA_SCREENSHOT_DIR names a folder.
TEST(ModelPage, Screenshots) {
  const QByteArray folder = qgetenv("MALVEXA_SCREENSHOT_DIR");
  // A variable that is set but empty counts as not set, so the pictures do not land in the root
  // folder.
  if (folder.isEmpty()) GTEST_SKIP() << "MALVEXA_SCREENSHOT_DIR not set";
  PageFixture f;
  f.AddNetworks(3);
  QWidget frame;
  auto* layout = new QVBoxLayout(&frame);
  // The page is a member of the fixture, yet from here on the frame is its parent and would delete
  // it. The last line of the test undoes this; it has to run before frame, declared after the
  // fixture, is destroyed.
  f.page.setParent(&frame);
  layout->addWidget(&f.page);
  frame.resize(700, 500);
  frame.show();
  auto* list = f.Find<QComboBox>("CBModel");
  for (int index = 0; index < 7; ++index) {
    list->setCurrentIndex(index);
    // Lets Qt carry out the pending layout and paint events, so that the picture shows the page
    // just chosen.
    QApplication::processEvents();
    const QString file = QString::fromUtf8(folder) + "/model_page_" + QString::number(index) + "_" +
                         QString::fromUtf8(ModelName(index)) + ".png";
    EXPECT_TRUE(frame.grab().save(file)) << file.toStdString();
  }
  f.page.setParent(nullptr);
}

}  // namespace
}  // namespace malvexa::shell
