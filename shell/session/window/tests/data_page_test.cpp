// The Data page on a stand-in main window: adding, editing, viewing and
// removing network and actor attribute files through the page's controls.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/test_support/temp_dir.h"
#include "shell/session/window/data_page.h"
#include "shell/session/window/test_support/stand_in_window.h"

namespace malvexa::shell {
namespace {

using testing::StandInWindow;

// Gives the text of a file of zeros, one line for each row with single spaces between the values:
// Matrix(2, 3) is "0 0 0\n0 0 0\n". Networks in these tests use equal numbers, since a file with
// more columns than rows is refused.
std::string Matrix(int rows, int columns) {
  std::string text;
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < columns; ++j) text += j ? " 0" : "0";
    text += "\n";
  }
  return text;
}

// The main window's part: the core's Revert refills the page.
class PageView : public SessionView {
 public:
  // Not owned. While it is null, a refill request is ignored, so the view can exist before the
  // page.
  DataPage* page = nullptr;
  // The Data page belongs to step 1; requests for other steps are dropped.
  void ShowEdited(int step) override {
    if (step == 1 && page) page->ShowEdited();
  }
  void TreeChanged() override {}
};

// Sets up a page on a real session whose prompt, file dialogs and file opener are scripted. A test
// queues choices or answers, clicks a control by its object name, then compares the grids with the
// step's Edited and Applied copies. The order of the members matters: they are destroyed from the
// last to the first, so the page goes before the window it refers to, and the temporary folder
// goes after both.
class DataPageTest : public ::testing::Test {
 protected:
  DataPageTest() {
    const std::string here = temp.path().string() + "/";
    // Two different folders, so that a test can tell which one a file dialog was given as its
    // start.
    window.dirs.Netdir = here + "nets/";
    window.dirs.Actdir = here + "actors/";
    page = std::make_unique<DataPage>(window);
    // Replaces the opening of a file by a record of its name, so no outside program starts. The
    // result comes from opener_works, which a test sets to false to play a failed opening.
    page->open_file = [this](const std::string& file_name) {
      opened.push_back(file_name);
      return opener_works;
    };
    view.page = page.get();
    // From here on the session's Revert can reach the page through the view.
    window.session().view = &view;
    window.session().ActivePage = StepPageKind::kData;
  }
  // The view is declared after the window and so is destroyed before the session; the session must
  // not keep a pointer to it.
  ~DataPageTest() override { window.session().view = nullptr; }

  // Returns the full path, the form in which the tests hand a file to the chooser and expect it
  // back in cells and messages.
  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = (temp.path() / name).string();
    malvexa::testing::WriteWholeFile(path, content);
    return path;
  }
  // The name must be one the page gives to a button, as the pointer found is used without a check.
  // A disabled button ignores the click.
  void Click(const char* button) { page->findChild<QPushButton*>(button)->click(); }
  QTableWidget* Grid(const char* name) { return page->findChild<QTableWidget*>(name); }
  QComboBox* List() { return page->findChild<QComboBox*>("CBActfiles"); }
  // A missing item reads as empty text, just like an empty cell, so an expected "" does not show
  // that the cell exists.
  std::string Cell(const char* grid, int row, int column) {
    const QTableWidgetItem* item = Grid(grid)->item(row, column);
    return item ? item->text().toStdString() : std::string();
  }
  // The choice is queued before the click, because the dialog asks for it during the click. With
  // an empty queue the chooser answers as if cancelled.
  void AddNetwork(const std::string& path) {
    window.chooser.choices.push_back(path);
    Click("BAdd");
  }
  void AddActorfile(const std::string& path) {
    window.chooser.choices.push_back(path);
    Click("BAddActfile");
  }
  // The main window's Apply on the Data page.
  bool ApplyPage() {
    page->TakeEdits();
    return window.session().step1.Apply();
  }
  TStep1& step() { return window.session().step1; }
  const std::vector<std::string>& warnings() { return window.scripted_prompt().warnings; }

  malvexa::testing::TempDir temp;
  StandInWindow window;
  PageView view;
  std::unique_ptr<DataPage> page;
  std::vector<std::string> opened;
  bool opener_works = true;
};

// Captions are compared with their & marks, which text() returns unchanged, so a changed shortcut
// letter fails here too.
TEST_F(DataPageTest, ControlsCarryTheirNamesAndCaptions) {
  const struct {
    const char* name;
    const char* caption;
  } buttons[] = {{"BAdd", "&Add..."},          {"BRemove", "&Remove"},          {"BView", "Edit"},
                 {"BAddActfile", "A&dd..."}, {"BRemoveActfile", "R&emove"}, {"BActView", "Edit"}};
  for (const auto& button : buttons) {
    QPushButton* found = page->findChild<QPushButton*>(button.name);
    ASSERT_NE(found, nullptr) << button.name;
    EXPECT_EQ(found->text().toStdString(), button.caption);
  }
  EXPECT_EQ(Grid("SGNetworks")->horizontalHeaderItem(0)->text(), "Title");
  EXPECT_EQ(Grid("SGNetworks")->horizontalHeaderItem(1)->text(), "Filename");
  EXPECT_EQ(Grid("SGVars")->horizontalHeaderItem(0)->text(), "Attribute");
  EXPECT_EQ(Grid("SGVars")->horizontalHeaderItem(1)->text(), "Description");
  // The actor file chooser has its one row even before a file is added.
  EXPECT_EQ(Grid("SGActfiles")->rowCount(), 1);
  EXPECT_NE(List(), nullptr);
}

// The first file has rows of 3, 4 and 3 values, so its second line is at fault. The second has
// equal rows of 4 values but only 3 of them, so it is not square.
TEST_F(DataPageTest, BadNetworkFilesAreRefusedWithTheirMessages) {
  const struct {
    const char* content;
    std::vector<std::string> messages;
  } cases[] = {
      {"1 0 1\n0 1 1 1\n1 1 0\n", {"Line 2 of the network file ", " holds 4 values"}},
      {"1 0 1 0\n0 1 1 1\n1 1 0 0\n", {"The network file ", " has 4 values in a row but only 3 rows"}},
  };
  for (const auto& c : cases) {
    // The warnings pile up in the prompt; clearing them lets each case expect exactly one.
    window.scripted_prompt().warnings.clear();
    const std::string file = Write("bad.dat", c.content);
    AddNetwork(file);
    // One message, naming the file.
    ASSERT_EQ(warnings().size(), 1u) << c.content;
    EXPECT_NE(warnings()[0].find(file), std::string::npos) << warnings()[0];
    for (const std::string& part : c.messages) EXPECT_NE(warnings()[0].find(part), std::string::npos) << warnings()[0];
    // A refused file leaves no trace: no row, no network in the edited copy and no enabled Apply.
    EXPECT_EQ(Grid("SGNetworks")->rowCount(), 0);
    EXPECT_EQ(step().Edited.NetworkCount(), 0);
    EXPECT_FALSE(window.apply_enabled);
  }
  // The dialog starts in the network directory with the data filter.
  ASSERT_EQ(window.chooser.asked.size(), 2u);
  // The chooser recorded one request for each case, also for the refused files.
  EXPECT_EQ(window.chooser.asked[0].directory, window.dirs.Netdir);
  EXPECT_EQ(window.chooser.asked[0].filter, "Data files|*.dat|Text files|*.txt|All files|*.*");
  EXPECT_EQ(window.chooser.asked[0].file_name, "");
}

// An empty optional stands for Cancel. Neither button may then add a row, enable Apply or show a
// message.
TEST_F(DataPageTest, CancelledDialogAddsNothing) {
  window.chooser.choices.push_back(std::nullopt);
  Click("BAdd");
  window.chooser.choices.push_back(std::nullopt);
  Click("BAddActfile");
  EXPECT_EQ(Grid("SGNetworks")->rowCount(), 0);
  EXPECT_EQ(List()->count(), 0);
  EXPECT_FALSE(window.apply_enabled);
  EXPECT_TRUE(warnings().empty());
}

TEST_F(DataPageTest, FirstNetworkIsNetwork1AndGivesTheActorCount) {
  const std::string path = Write("n25.dat", Matrix(25, 25));
  AddNetwork(path);
  ASSERT_EQ(Grid("SGNetworks")->rowCount(), 1);
  EXPECT_EQ(Cell("SGNetworks", 0, 0), "Network1");
  EXPECT_EQ(Cell("SGNetworks", 0, 1), path);
  EXPECT_TRUE(window.apply_enabled);
  // Adding reaches the edited copy only; the applied count and title can be read after a
  // successful Apply.
  ASSERT_TRUE(ApplyPage());
  EXPECT_EQ(step().Applied.ActorCount, 25);
  EXPECT_EQ(step().Applied.Networks[0].Title, "Network1");
}

TEST_F(DataPageTest, EditedTitlesAreTakenAndCompareWithCase) {
  AddNetwork(Write("a.dat", Matrix(3, 3)));
  AddNetwork(Write("b.dat", Matrix(3, 3)));
  // Adding the networks has set the flag, so it is cleared to show that the edit itself sets it
  // again.
  window.apply_enabled = false;
  // Changing an item's text sends the table's change signal, as typing in the cell does, so the
  // page's handler runs.
  Grid("SGNetworks")->item(0, 0)->setText("net");
  EXPECT_TRUE(window.apply_enabled);
  Grid("SGNetworks")->item(1, 0)->setText("Net");
  EXPECT_EQ(step().Edited.Networks[0].Title, "net");
  EXPECT_EQ(step().Edited.Networks[1].Title, "Net");
  EXPECT_TRUE(ApplyPage());
  EXPECT_TRUE(warnings().empty());

  // Now both titles are "net" in the same case, and Apply refuses them.
  Grid("SGNetworks")->item(1, 0)->setText("net");
  EXPECT_FALSE(ApplyPage());
  EXPECT_EQ(warnings(), std::vector<std::string>{
                            "The networktitle \"net\" occurs more than once. Networktitles must be unique."});
  // The failed Apply leaves the applied copy as it was, with the title from the successful one.
  EXPECT_EQ(step().Applied.Networks[1].Title, "Net");
}

// The new name is read at once: the edited actor count goes from 3 to 5 without an Apply.
TEST_F(DataPageTest, EditedFileNameChangesTheActorCount) {
  AddNetwork(Write("a.dat", Matrix(3, 3)));
  const std::string other = Write("b.dat", Matrix(5, 5));
  Grid("SGNetworks")->item(0, 1)->setText(QString::fromStdString(other));
  EXPECT_EQ(step().Edited.Networks[0].FileName, other);
  EXPECT_EQ(step().Edited.ActorCount, 5);
}

// Remove, then Add: the new row's default title is one that no row holds,
// so that Apply does not refuse a title the user never typed.
TEST_F(DataPageTest, DefaultTitlesStayUniqueAfterARemoval) {
  for (const char* name : {"a.dat", "b.dat", "c.dat"}) AddNetwork(Write(name, Matrix(3, 3)));
  // Row 1 is Network2. After its removal two rows remain, and a title made from their number plus
  // one would be Network3 again; hence Network4 is expected below.
  Grid("SGNetworks")->setCurrentCell(1, 0);
  Click("BRemove");
  AddNetwork(Write("d.dat", Matrix(3, 3)));
  ASSERT_EQ(step().Edited.NetworkCount(), 3);
  EXPECT_EQ(step().Edited.Networks[1].Title, "Network3");
  EXPECT_EQ(step().Edited.Networks[2].Title, "Network4");
  EXPECT_EQ(Cell("SGNetworks", 2, 0), "Network4");

  AddActorfile(Write("x.dat", "1\n2\n3\n"));
  AddActorfile(Write("y.dat", "1\n2\n3\n"));
  // CurrentActorfile counts from 1. The file added last is the one shown, so without this line the
  // click would remove File2. One file then remains, and the count plus one would give File2 a
  // second time; File3 is expected.
  step().Edited.CurrentActorfile = 1;  // File1 chosen in the list
  Click("BRemoveActfile");
  AddActorfile(Write("z.dat", "1\n2\n3\n"));
  ASSERT_EQ(step().Edited.ActorfileCount(), 2);
  EXPECT_EQ(step().Edited.Actorfiles[0].Title, "File2");
  EXPECT_EQ(step().Edited.Actorfiles[1].Title, "File3");

  EXPECT_TRUE(ApplyPage());
  EXPECT_TRUE(warnings().empty());
}

// Removes the middle one of three networks, then the others one by one. The titles that remain are
// not renumbered.
TEST_F(DataPageTest, RemovingNetworksRemovesTheCurrentRow) {
  for (const char* name : {"a.dat", "b.dat", "c.dat"}) AddNetwork(Write(name, Matrix(3, 3)));
  window.apply_enabled = false;
  Grid("SGNetworks")->setCurrentCell(1, 0);
  Click("BRemove");
  ASSERT_EQ(step().Edited.NetworkCount(), 2);
  EXPECT_EQ(step().Edited.Networks[0].Title, "Network1");
  EXPECT_EQ(step().Edited.Networks[1].Title, "Network3");
  EXPECT_EQ(Grid("SGNetworks")->rowCount(), 2);
  EXPECT_TRUE(window.apply_enabled);

  // No row is selected again between these clicks; the page has to find a row to remove by itself
  // until none is left.
  Click("BRemove");
  Click("BRemove");
  EXPECT_EQ(step().Edited.NetworkCount(), 0);
  EXPECT_EQ(step().Edited.ActorCount, 0);
  Click("BRemove");  // nothing left: nothing happens
  EXPECT_EQ(Grid("SGNetworks")->rowCount(), 0);
  // A page without networks can be applied and gives an actor count of 0.
  ASSERT_TRUE(ApplyPage());
  EXPECT_EQ(step().Applied.ActorCount, 0);
}

TEST_F(DataPageTest, SameActorfileTwiceAsksAndNoAddsNothing) {
  const std::string path = Write("act.dat", "1 2\n3 4\n");
  AddActorfile(path);
  // The answer has to wait in the prompt before the second Add, which asks its question during the
  // click. The first Add finds an empty list and asks nothing.
  window.scripted_prompt().answers.push_back(Answer::kNo);
  AddActorfile(path);
  ASSERT_EQ(window.scripted_prompt().questions.size(), 1u);
  EXPECT_EQ(window.scripted_prompt().questions[0], path + " is already in the list of actor attribute files. Continue?");
  EXPECT_EQ(List()->count(), 1);
  EXPECT_EQ(step().EditedActorfileCount(), 1);
  EXPECT_EQ(window.chooser.asked[0].directory, window.dirs.Actdir);
  EXPECT_EQ(window.chooser.asked[0].filter, "Data files|*.dat|Text files|*.txt|All files|*.*");

  // With Yes the same path is listed twice. The new entry becomes the one shown, and its default
  // title, File2, tells the two apart.
  window.scripted_prompt().answers.push_back(Answer::kYes);
  AddActorfile(path);
  ASSERT_EQ(List()->count(), 2);
  EXPECT_EQ(List()->currentIndex(), 1);
  EXPECT_EQ(List()->itemText(1).toStdString(), "File2            " + path);
  EXPECT_EQ(Cell("SGActfiles", 0, 0), "File2");
}

TEST_F(DataPageTest, ShortVarFileIsCompletedWithDefaultNames) {
  const std::string path = Write("act.dat", "1 2 3 4 5\n6 7 8 9 10\n");
  // The .var file has the data file's name and folder and must be there before the Add, which
  // reads both. It names three of the five columns. The last line has no tab, so its description
  // is empty; columns 4 and 5 get default names numbered by their place from 1.
  Write("act.var", "age\tyears\nsex\t1 girl 2 boy\nclass\n");
  AddActorfile(path);
  EXPECT_TRUE(window.apply_enabled);
  EXPECT_EQ(List()->itemText(0).toStdString(), "File1            " + path);
  EXPECT_EQ(Cell("SGActfiles", 0, 0), "File1");
  EXPECT_EQ(Cell("SGActfiles", 0, 1), path);
  const char* expected[5][2] = {{"age", "years"},
                                {"sex", "1 girl 2 boy"},
                                {"class", ""},
                                {"Attribute4", "Description 4"},
                                {"Attribute5", "Description 5"}};
  ASSERT_EQ(Grid("SGVars")->rowCount(), 5);
  for (int row = 0; row < 5; ++row) {
    EXPECT_EQ(Cell("SGVars", row, 0), expected[row][0]);
    EXPECT_EQ(Cell("SGVars", row, 1), expected[row][1]);
  }
}

// "File1" has 5 characters and gets 12 spaces. A title of exactly 17 gets none and touches the
// file name, and one of 20 is kept whole rather than cut.
TEST_F(DataPageTest, ListItemsPadTitlesTo17Characters) {
  EXPECT_EQ(DataPage::ActorfileItem("File1", "a.dat"), "File1            a.dat");
  EXPECT_EQ(DataPage::ActorfileItem("Exactly17chars___", "a.dat"), "Exactly17chars___a.dat");
  EXPECT_EQ(DataPage::ActorfileItem("A title of twenty ch", "a.dat"), "A title of twenty cha.dat");
}

TEST_F(DataPageTest, ChoosingAFileShowsItsRowAndAttributes) {
  const std::string first = Write("one.dat", "1 2\n");
  const std::string second = Write("two.dat", "1 2 3\n");
  AddActorfile(first);
  AddActorfile(second);
  EXPECT_EQ(Grid("SGVars")->rowCount(), 3);
  // Setting the index from code does not send activated, so the test sends it as a user's choice
  // would.
  List()->setCurrentIndex(0);
  Q_EMIT List()->activated(0);
  EXPECT_EQ(Cell("SGActfiles", 0, 0), "File1");
  EXPECT_EQ(Cell("SGActfiles", 0, 1), first);
  EXPECT_EQ(Grid("SGVars")->rowCount(), 2);
  // The first item of the list, index 0, is file 1 in the step's counting.
  EXPECT_EQ(step().Edited.CurrentActorfile, 1);

  // Edits go to the file shown.
  Grid("SGVars")->item(1, 0)->setText("age");
  Grid("SGVars")->item(1, 1)->setText("in years");
  EXPECT_EQ(step().Edited.Actorfiles[0].Attributes[1].Name, "age");
  EXPECT_EQ(step().Edited.Actorfiles[0].Attributes[1].Description, "in years");
  // The second file also has an attribute at this place; it keeps its default name, so the edit
  // went to the shown file alone.
  EXPECT_EQ(step().Edited.Actorfiles[1].Attributes[1].Name, "Attribute2");
}

// The chooser row edits the file shown: column 0 holds its title, column 1 its file name. Both
// changes must also appear in the list's item, which is built from the two.
TEST_F(DataPageTest, EditingTheChooserRowRetitlesAndRereads) {
  const std::string first = Write("one.dat", "1 2\n");
  const std::string wide = Write("wide.dat", "1 2 3 4\n");
  AddActorfile(first);
  window.apply_enabled = false;
  Grid("SGActfiles")->item(0, 0)->setText("friends");
  EXPECT_TRUE(window.apply_enabled);
  EXPECT_EQ(step().Edited.Actorfiles[0].Title, "friends");
  EXPECT_EQ(List()->itemText(0).toStdString(), "friends          " + first);

  // A new file name makes the page read that file: the attributes go from 2 to 4, while the title
  // given before stays.
  Grid("SGActfiles")->item(0, 1)->setText(QString::fromStdString(wide));
  EXPECT_EQ(step().Edited.Actorfiles[0].FileName, wide);
  EXPECT_EQ(step().Edited.Actorfiles[0].AttributeCount, 4);
  EXPECT_EQ(Grid("SGVars")->rowCount(), 4);
  EXPECT_EQ(List()->itemText(0).toStdString(), "friends          " + wide);

  // A file that does not exist has no attributes.
  Grid("SGActfiles")->item(0, 1)->setText("missing.dat");
  EXPECT_EQ(step().Edited.Actorfiles[0].AttributeCount, 0);
  EXPECT_EQ(Grid("SGVars")->rowCount(), 0);
}

// The first and third attributes get the same name with a different one between them, so the check
// has to look beyond neighbours. The message names both the attribute and the file.
TEST_F(DataPageTest, DuplicateAttributeFailsApplyOnTheOnlyFile) {
  AddActorfile(Write("act.dat", "1 2 3\n"));
  Grid("SGVars")->item(0, 0)->setText("age");
  Grid("SGVars")->item(2, 0)->setText("age");
  EXPECT_FALSE(ApplyPage());
  EXPECT_EQ(warnings(), std::vector<std::string>{"The actor attribute \"age\" in the actorfile \"File1\" occurs more "
                                                 "than once. Actor attributes must be unique."});
}

// After the second file is removed, the page shows the first one, in the list, the chooser row and
// the attribute grid alike. After the last removal the chooser keeps its single row, but empty.
TEST_F(DataPageTest, RemovingActorfilesShowsTheFirstThenNothing) {
  const std::string first = Write("one.dat", "1 2\n");
  const std::string second = Write("two.dat", "1 2 3\n");
  AddActorfile(first);
  AddActorfile(second);
  window.apply_enabled = false;
  Click("BRemoveActfile");  // the second one is shown
  EXPECT_TRUE(window.apply_enabled);
  ASSERT_EQ(step().EditedActorfileCount(), 1);
  EXPECT_EQ(step().Edited.Actorfiles[0].FileName, first);
  EXPECT_EQ(List()->count(), 1);
  EXPECT_EQ(List()->currentIndex(), 0);
  EXPECT_EQ(Cell("SGActfiles", 0, 1), first);
  EXPECT_EQ(Grid("SGVars")->rowCount(), 2);

  Click("BRemoveActfile");
  EXPECT_EQ(step().EditedActorfileCount(), 0);
  EXPECT_EQ(List()->count(), 0);
  EXPECT_EQ(Grid("SGActfiles")->rowCount(), 1);
  EXPECT_EQ(Cell("SGActfiles", 0, 0), "");
  EXPECT_EQ(Cell("SGActfiles", 0, 1), "");
  EXPECT_EQ(Grid("SGVars")->rowCount(), 0);
  // The empty chooser takes no typing, and removing again does nothing.
  EXPECT_FALSE(Grid("SGActfiles")->item(0, 0)->flags() & Qt::ItemIsEditable);
  Click("BRemoveActfile");
  EXPECT_EQ(step().EditedActorfileCount(), 0);
  EXPECT_TRUE(ApplyPage());
  EXPECT_EQ(step().Applied.ActorfileCount(), 0);
}

TEST_F(DataPageTest, ViewingOpensExistingFilesOnly) {
  const std::string network = Write("a.dat", Matrix(3, 3));
  const std::string actors = Write("act.dat", "1 2\n1 2\n1 2\n");
  AddNetwork(network);
  AddActorfile(actors);
  Click("BView");
  Click("BActView");
  EXPECT_EQ(opened, (std::vector<std::string>{network, actors}));
  EXPECT_TRUE(warnings().empty());

  // The file still exists, so the opener is called and its name recorded, but it reports failure.
  opener_works = false;
  Click("BView");
  EXPECT_EQ(warnings(), std::vector<std::string>{"The file " + network +
                                                 " could not be opened: no program is set up to open it."});

  window.scripted_prompt().warnings.clear();
  Grid("SGNetworks")->item(0, 1)->setText("gone.dat");
  Grid("SGActfiles")->item(0, 1)->setText("gone.dat");
  Click("BView");
  Click("BActView");
  EXPECT_EQ(warnings(), (std::vector<std::string>{"File does not exist", "File does not exist"}));
  // Two successful openings and the failed one make three; the missing files never reached the
  // opener.
  EXPECT_EQ(opened.size(), 3u);
}

// With nothing listed the view buttons stay silent, unlike for a listed file that is missing,
// which gives a message.
TEST_F(DataPageTest, ViewWithoutFilesDoesNothing) {
  Click("BView");
  Click("BActView");
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(warnings().empty());
}

TEST_F(DataPageTest, RevertShowsTheAppliedCopyAgain) {
  AddNetwork(Write("a.dat", Matrix(3, 3)));
  AddActorfile(Write("act.dat", "1 2\n1 2\n1 2\n"));
  ASSERT_TRUE(ApplyPage());
  Grid("SGNetworks")->item(0, 0)->setText("changed");
  Grid("SGVars")->item(0, 0)->setText("changed");
  // Revert restores the edited copy from the applied one and asks the view for step 1, which
  // refills the page. The cells checked below therefore test that whole path, and the last line
  // the copy itself.
  step().Revert();
  EXPECT_EQ(Cell("SGNetworks", 0, 0), "Network1");
  EXPECT_EQ(Cell("SGVars", 0, 0), "Attribute1");
  EXPECT_EQ(step().Edited.Networks[0].Title, "Network1");
}

TEST_F(DataPageTest, FailureInAHandlerIsShownAndThePageStaysUsable) {
  const std::string network = Write("a.dat", Matrix(3, 3));
  AddNetwork(network);
  // The exception has to be caught by the page's handler and shown through the prompt, as it must
  // not pass through Qt's signal delivery. The Add after it shows that the page still works.
  page->open_file = [](const std::string&) -> bool { throw std::runtime_error("no desktop here"); };
  Click("BView");
  EXPECT_EQ(warnings(), std::vector<std::string>{"no desktop here"});
  AddNetwork(Write("b.dat", Matrix(3, 3)));
  EXPECT_EQ(Grid("SGNetworks")->rowCount(), 2);
}

// Saves a picture of the filled page when MALVEXA_SCREENSHOT_DIR names a
// folder (run under a real X server to see the fonts).
TEST_F(DataPageTest, ScreenshotWhenAsked) {
  const QByteArray folder = qgetenv("MALVEXA_SCREENSHOT_DIR");
  // Ends the test here as skipped, so an ordinary run writes no pictures.
  if (folder.isEmpty()) GTEST_SKIP() << "MALVEXA_SCREENSHOT_DIR not set";
  QWidget host;
  host.resize(700, 500);
  // A second page on the same session, owned by the host widget. The view is pointed at it for the
  // length of the test, so that refills go to the page in the picture.
  auto* shown = new DataPage(window, &host);
  auto* layout = new QVBoxLayout(&host);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(shown);
  view.page = shown;
  // Written before advice.dat is added below, so that its attributes show these names. The file
  // added before it, school.dat, has no .var file of its own here.
  Write("advice.var", "age\tage in years\nsex\t1 girl, 2 boy\nclass\tschool class\n");
  for (const char* name : {"friends1.dat", "friends2.dat", "advice1.dat"}) {
    window.chooser.choices.push_back(Write(name, Matrix(4, 4)));
    shown->findChild<QPushButton*>("BAdd")->click();
  }
  for (const char* name : {"school.dat", "advice.dat"}) {
    window.chooser.choices.push_back(Write(name, "1 2 3 4\n"));
    shown->findChild<QPushButton*>("BAddActfile")->click();
  }
  host.show();
  // Lets the pending show, layout and paint events run before the picture is taken.
  QCoreApplication::processEvents();
  const QString base = QString::fromUtf8(folder) + "/";
  ASSERT_TRUE(host.grab().save(base + "data_page.png"));
  auto* list = shown->findChild<QComboBox*>("CBActfiles");
  list->showPopup();
  QCoreApplication::processEvents();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    // The open list is a window of its own and would be missing from a grab of the host, so the
    // screen is photographed instead. The extra 200 and 100 pixels leave room for a list that
    // reaches beyond the host's edges.
    screen->grabWindow(0, host.x(), host.y(), host.width() + 200, host.height() + 100).save(base + "data_page_list.png");
  }
  list->hidePopup();
  // The host and its page are deleted at the end of this function, so the view must point to the
  // fixture's page again.
  view.page = page.get();
}

}  // namespace
}  // namespace malvexa::shell
