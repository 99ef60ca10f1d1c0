// The viewer of the transformed copies: the drawn grid and the text display
// on either side of their thresholds, the menu items' questions and copies,
// printing to PDF, and Save as.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/test_support/temp_dir.h"
#include "shell/session/transformed_copies.h"
#include "shell/session/window/network_view.h"
#include "shell/session/window/test_support/stand_in_window.h"

namespace malvexa::shell {
namespace {

namespace fs = std::filesystem;
using testing::StandInWindow;

// rows lines of columns words: cell (r, c) is (r + c) % 2.
std::string Table(int rows, int columns) {
  // Words on a line are parted by one blank and every line ends in a newline, so Table(3, 2) is "0
  // 1\n1 0\n0 1\n". The diagonal is 0 because r + r is even, and a square table is symmetric.
  std::string text;
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= columns; ++c) text += (c > 1 ? " " : "") + std::to_string((r + c) % 2);
    text += "\n";
  }
  return text;
}

// One network (recoded 1 to 4) and one actor attribute file, applied; the
// copies go to tmp/.
struct ViewFixture {
  ViewFixture(const std::string& network, const std::string& actors) {
    fs::create_directories(temp.path() / "tmp");
    // The trailing slash is needed: the directory is joined to the file name by plain
    // concatenation, as in Copy below.
    window.dirs.Tmpdir = (temp.path() / "tmp").string() + "/";
    // These two are not created on disk. They are only compared with the directory that the Save
    // as dialog is asked to open in.
    window.dirs.Netdir = "/networks/";
    window.dirs.Actdir = "/actors/";
    Session& session = window.session();
    session.SessionFile = "/sessions/study.sns";
    session.ActivePage = StepPageKind::kData;
    malvexa::testing::WriteWholeFile(temp.path() / "net.dat", network);
    malvexa::testing::WriteWholeFile(temp.path() / "act.dat", actors);
    // The actor file first: the views take files of any size, which Add
    // would refuse for the actors of a network added before.
    EXPECT_TRUE(session.step1.AddActorfile(Source("act.dat")));
    EXPECT_TRUE(session.step1.AddNetworkFile(Source("net.dat")));
    // Copied by hand, without going through Apply. The titles are set after this line, since the
    // copy would overwrite them.
    session.step1.Applied = session.step1.Edited;
    session.step1.Applied.Networks[0].Title = "friends";
    session.step1.Applied.Actorfiles[0].Title = "ages";
    session.step2.Initialise();
    session.step3.Initialise();
    // Initialise has to run first, because at(0) throws while there is no entry for the network.
    // The value 4 occurs in none of the test data, so a 4 in a cell shows that the transformed
    // copy was read and not the source file.
    session.step2.Applied.NetworkTransformations.at(0).Recodes = {{1, 1, 4}};
  }
  std::string Source(const char* name) const { return (temp.path() / name).string(); }
  std::string Copy(const char* name) const { return window.dirs.Tmpdir + "~" + name; }

  // Members are destroyed in reverse order, so the directory object outlives the window whose
  // Tmpdir lies inside it.
  malvexa::testing::TempDir temp;
  StandInWindow window;
};

TEST(NetworkView, SmallNetworkIsDrawnWithTheTransformedValues) {
  ViewFixture f("0 1 0\n1 0 2\n0 1 0\n", Table(3, 2));
  // Load is called directly here, without the menu item that otherwise makes the copies, so the
  // copies have to be written first.
  changeInput(f.window.session());
  TNetworkView view(f.window);
  // Load is given the path of the source file, which also goes into the title, yet the cells come
  // from the copy in Tmpdir.
  view.Load(TNetworkView::kNetwork, f.Source("net.dat"), "friends");
  EXPECT_FALSE(view.ShowsText());
  EXPECT_EQ(view.windowTitle().toStdString(), "friends - " + f.Source("net.dat"));
  EXPECT_EQ(view.RowButtonCount(), 3);
  EXPECT_EQ(view.ColumnButtonCount(), 3);
  // Only the value 1 is recoded; the 2 in cell (2, 3) must come through unchanged.
  const char* expected[3][3] = {{"0", "4", "0"}, {"4", "0", "2"}, {"0", "4", "0"}};
  for (int r = 1; r <= 3; ++r) {
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(view.CellText(r, c).toStdString(), expected[r - 1][c - 1]);
  }
}

// The rows and columns are those of the file being viewed. The fixture's other file stays small.
struct ThresholdCase {
  TNetworkView::Kind kind;
  int rows;
  int columns;
  bool as_text;
};

TEST(NetworkView, LargeFilesAreShownAsText) {
  // The cases bracket the switch to text by the number of cells: for networks between 75 * 75 =
  // 5625 and 76 * 76 = 5776, for actor files between 5600 and 5700.
  const ThresholdCase cases[] = {
      {TNetworkView::kNetwork, 75, 75, false},
      {TNetworkView::kNetwork, 76, 76, true},
      {TNetworkView::kActorfile, 100, 56, false},  // 5600 cells
      {TNetworkView::kActorfile, 100, 57, true},   // 5700 cells
      {TNetworkView::kActorfile, 1, 3, false},     // one line is one row
  };
  for (const ThresholdCase& c : cases) {
    const bool network = c.kind == TNetworkView::kNetwork;
    ViewFixture f(network ? Table(c.rows, c.columns) : Table(3, 3),
                  network ? Table(3, 2) : Table(c.rows, c.columns));
    changeInput(f.window.session());
    TNetworkView view(f.window);
    view.Load(c.kind, f.Source(network ? "net.dat" : "act.dat"), "file");
    SCOPED_TRACE(std::to_string(c.rows) + " by " + std::to_string(c.columns));
    EXPECT_EQ(view.ShowsText(), c.as_text);
    EXPECT_EQ(view.RowCount(), c.rows);
    EXPECT_EQ(view.ColumnCount(), c.columns);
    if (c.as_text) {
      // The text must not end in a newline, as split would then return one more, empty, line and
      // the count below would be off by one.
      const QStringList lines = view.Text().split('\n');
      // Networks have a header line of the column numbers.
      EXPECT_EQ(lines.size(), c.rows + (network ? 1 : 0));
      EXPECT_EQ(view.RowButtonCount(), 0);
    } else {
      // A drawn network has buttons on both sides, a drawn actor file has them for its rows only.
      EXPECT_EQ(view.RowButtonCount(), c.rows);
      EXPECT_EQ(view.ColumnButtonCount(), network ? c.columns : 0);
      // An odd sum is a 1 in the file, which a network shows as 4 and an actor file leaves alone,
      // since the recode belongs to the network. For 100 by 56 the sum is 156, which is even, so 0
      // is expected.
      EXPECT_EQ(view.CellText(c.rows, c.columns).toStdString(),
                std::to_string((c.rows + c.columns) % 2 == 1 && network ? 4 : (c.rows + c.columns) % 2));
    }
  }
}

TEST(NetworkView, TextDisplayLaysOutNumbersInThreeAndWordsInTwo) {
  // 76 actors, the ties recoded from 1 to 4; cell (1, 2) set to 0.
  std::string network = Table(76, 76);
  // The first line starts "0 1 0 1", so offset 2 is the value of cell (1, 2). Cell (2, 1) keeps
  // its 1, which makes the matrix asymmetric: a display that swapped rows and columns would fail
  // the two line checks below.
  network.replace(2, 1, "0");
  ViewFixture f(network, Table(76, 1));
  changeInput(f.window.session());
  TNetworkView view(f.window);
  view.Load(TNetworkView::kNetwork, f.Source("net.dat"), "friends");
  ASSERT_TRUE(view.ShowsText());
  const QStringList lines = view.Text().split('\n');
  // Four blanks stand above the row number, which takes three places and a blank. Each column
  // number is then right-aligned in three places, as the values are, so four values end at
  // character 4 + 4 * 3 = 16.
  std::string header = "    ";
  for (int c = 1; c <= 76; ++c) header += (c < 10 ? "  " : " ") + std::to_string(c);
  EXPECT_EQ(lines[0].toStdString(), header);
  EXPECT_EQ(lines[1].left(16).toStdString(), "  1   0  0  0  4");
  EXPECT_EQ(lines[2].left(16).toStdString(), "  2   4  0  4  0");

  // A three-character word shifts the rest of its line by one.
  ViewFixture g(Table(3, 3), "");
  std::string wide;
  for (int r = 1; r <= 100; ++r) {
    for (int c = 1; c <= 57; ++c) wide += (c > 1 ? " " : "") + std::string(r == 2 && c == 1 ? "100" : "7");
    wide += "\n";
  }
  malvexa::testing::WriteWholeFile(g.temp.path() / "act.dat", wide);
  // The fixture added this file while it was still empty, so the number of attributes is set by
  // hand before the copies are made.
  g.window.session().step1.Applied.Actorfiles[0].AttributeCount = 57;
  changeInput(g.window.session());
  TNetworkView actor_view(g.window);
  actor_view.Load(TNetworkView::kActorfile, g.Source("act.dat"), "ages");
  ASSERT_TRUE(actor_view.ShowsText());
  const QStringList actor_lines = actor_view.Text().split('\n');
  // There is no header line, so the first line is row 1. Each word has a blank before it and is
  // padded to two places: " " and " 7". The word 100 overflows its two places, giving " 100", and
  // nothing is cut off.
  EXPECT_EQ(actor_lines[0].left(10).toStdString(), "  1   7  7");
  EXPECT_EQ(actor_lines[1].left(11).toStdString(), "  2  100  7");
  EXPECT_EQ(actor_lines[0].size() + 1, actor_lines[1].size());
}

// The menu items: the question, the copies while the window is shown, and
// none afterwards.
TEST(NetworkView, MenuItemsAskWriteShowAndDeleteTheCopies) {
  struct MenuCase {
    bool apply_enabled;
    std::vector<Answer> answers;
    bool shown;
    int applies;
  };
  // With Apply disabled nothing is asked. Otherwise Cancel shows nothing, No shows the file
  // without applying, and Yes clicks Apply once before showing it.
  const MenuCase cases[] = {
      {false, {}, true, 0},
      {true, {Answer::kCancel}, false, 0},
      {true, {Answer::kNo}, true, 0},
      {true, {Answer::kYes}, true, 1},
  };
  for (const MenuCase& c : cases) {
    ViewFixture f("0 1\n1 0\n", "5\n6\n");
    f.window.apply_enabled = c.apply_enabled;
    f.window.scripted_prompt().answers.assign(c.answers.begin(), c.answers.end());
    TNetworkView view(f.window);
    bool shown = false;
    std::string shown_cell;
    bool copy_there = false;
    // The click below returns only when the window is closed, so everything about the shown window
    // has to be read from a timer that fires inside its event loop. The copies are checked before
    // close() because they are deleted afterwards.
    QTimer::singleShot(0, &view, [&] {
      shown = view.isVisible();
      shown_cell = view.CellText(1, 2).toStdString();
      copy_there = fs::exists(f.Copy("net.dat")) && fs::exists(f.Copy("act.dat"));
      view.close();
    });
    view.viewNetworkfileClick(0);
    // A timer that did not fire while no window was shown fires now.
    QCoreApplication::processEvents();
    EXPECT_EQ(f.window.scripted_prompt().questions.size(), c.apply_enabled ? 1u : 0u);
    EXPECT_EQ(f.window.apply_clicks, c.applies);
    if (c.shown) {
      EXPECT_EQ(shown_cell, "4");
      EXPECT_TRUE(copy_there);
    } else {
      // After Cancel the timer fires in processEvents, when nothing has been loaded, and the cell
      // text is empty.
      EXPECT_EQ(shown_cell, "");
    }
    // One pass writes the copies of both files, whichever is viewed, so both have to be gone,
    // after Cancel too.
    EXPECT_FALSE(fs::exists(f.Copy("net.dat")));
    EXPECT_FALSE(fs::exists(f.Copy("act.dat")));
  }
}

TEST(NetworkView, ActorfileItemShowsTheActorCopy) {
  ViewFixture f("0 1\n1 0\n", "5 1\n6 2\n");
  TNetworkView view(f.window);
  QString cell;
  QTimer::singleShot(0, &view, [&] {
    // The first value of the second line, read while the window is open; closing it is what lets
    // the click return.
    cell = view.CellText(2, 1);
    view.close();
  });
  view.viewActorfileClick(0);
  EXPECT_EQ(cell, "6");
  EXPECT_EQ(view.windowTitle().toStdString(), "ages - " + f.Source("act.dat"));
}

TEST(NetworkView, AFailedPassLeavesNoCopies) {
  // The fixture needs a readable network to add, so the bad word is written into the file
  // afterwards and is met only when the copies are made.
  ViewFixture f("0 1\n1 0\n", "5\n6\n");
  // The network file is written after the actor file: a word that is no
  // number ends the pass there.
  malvexa::testing::WriteWholeFile(f.temp.path() / "net.dat", "0 x\n1 0\n");
  TNetworkView view(f.window);
  // The exception reaches the caller, and the actor copy written before it must still be removed.
  EXPECT_THROW(view.viewNetworkfileClick(0), std::exception);
  EXPECT_FALSE(fs::exists(f.Copy("act.dat")));
  EXPECT_FALSE(fs::exists(f.Copy("net.dat")));
}

int PdfPageCount(const std::string& file) {
  const std::string pdf = malvexa::testing::ReadWholeFile(file);
  int pages = 0;
  // The file is searched as raw text, which relies on the page objects being uncompressed and
  // having exactly one blank between the two names. The search also hits the longer "/Type
  // /Pages", which is why twelve characters are compared.
  for (std::size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1)) {
    // "/Type /Pages" is the page tree, not a page.
    if (pdf.compare(at, 12, "/Type /Pages") != 0) ++pages;
  }
  return pages;
}

TEST(NetworkView, PrintsEveryRowOnAsManyPagesAsNeeded) {
  for (int actors : {3, 40, 120}) {
    ViewFixture f(Table(actors, actors), "5\n");
    changeInput(f.window.session());
    TNetworkView view(f.window);
    view.Load(TNetworkView::kNetwork, f.Source("net.dat"), "friends");
    const std::string pdf = (f.temp.path() / "print.pdf").string();
    QPageLayout layout;
    // Takes the place of the print dialog: it sets up the printer, and returning true lets
    // printing go ahead. Paper, orientation and margins are fixed because the expected page count
    // depends on them.
    view.confirm_print = [&](QPrinter& printer) {
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(QString::fromStdString(pdf));
      printer.setPageSize(QPageSize(QPageSize::A4));
      printer.setPageOrientation(QPageLayout::Portrait);
      printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
      layout = printer.pageLayout();
      return true;
    };
    view.printButtonClick();
    // Printed rows and columns are 50 units of 1/300 inch apart (1/6 inch),
    // the first row 275 units down; A4 less 10 mm margins is 190 by 277 mm.
    const double units_per_mm = 300 / 25.4;
    const int rows_per_page = static_cast<int>((277 * units_per_mm - 250) / 50);
    const int columns_per_page = static_cast<int>((190 * units_per_mm - 25) / 50);
    // Both directions round up and the pages form a grid: 120 actors need 2 pages for the rows at
    // 60 each and 3 for the columns at 44 each, so 6 in all.
    const int expected = ((actors + rows_per_page - 1) / rows_per_page) *
                         ((actors + columns_per_page - 1) / columns_per_page);
    EXPECT_EQ(PdfPageCount(pdf), expected) << actors;
    // Holds the formula itself against page counts worked out by hand.
    EXPECT_EQ(actors <= 40 ? 1 : 6, expected) << actors;  // 60 rows and 44 columns a page
  }
}

TEST(NetworkView, PrintCancelledPrintsNothing) {
  ViewFixture f(Table(3, 3), "5\n");
  changeInput(f.window.session());
  TNetworkView view(f.window);
  view.Load(TNetworkView::kNetwork, f.Source("net.dat"), "friends");
  const std::string pdf = (f.temp.path() / "print.pdf").string();
  // The output file is already set when false is returned, so a print job started regardless would
  // leave a file at this path.
  view.confirm_print = [&](QPrinter& printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    return false;
  };
  view.printButtonClick();
  EXPECT_FALSE(fs::exists(pdf));
}

TEST(NetworkView, SaveAsWritesTheTransformedFile) {
  ViewFixture f("0 1 1\n1 0 0\n0 1 0\n", "5 1 9\n6 2 9\n7 3 9\n");
  Session& session = f.window.session();
  // The third column, all 9, lies beyond the two attributes and must not be saved. The range keeps
  // actors 1 and 3, which leaves rows and columns 1 and 3 of the network: "0 1" recoded to "0 4",
  // and "0 0". All this is set before changeInput, which applies it while writing the copies.
  session.step1.Applied.Actorfiles[0].AttributeCount = 2;
  session.step3.Applied.SelectionKind = 1;
  session.step3.Applied.RangeText = "1,3";
  changeInput(session);
  TNetworkView view(f.window);
  struct SaveCase {
    TNetworkView::Kind kind;
    const char* source;
    const char* directory;
    const char* saved;
  };
  const SaveCase cases[] = {
      {TNetworkView::kNetwork, "net.dat", "/networks/", "0 4\r\n0 0\r\n"},
      // Saved actor attribute files keep the blank after the last value.
      {TNetworkView::kActorfile, "act.dat", "/actors/", "5 1 \r\n7 3 \r\n"},
  };
  for (const SaveCase& c : cases) {
    view.Load(c.kind, f.Source(c.source), "title");
    const std::string target = (f.temp.path() / "saved.dat").string();
    // The chooser is shared by both cases and records each request, so the earlier ones are
    // cleared for the count of one below to hold.
    f.window.chooser.asked.clear();
    f.window.chooser.choices = {target};
    // Goes through the button to check that it is connected; the cancelled round below calls the
    // method directly.
    view.findChild<QPushButton*>("BSaveAs")->click();
    ASSERT_EQ(f.window.chooser.asked.size(), 1u);
    const FileDialogOptions& asked = f.window.chooser.asked[0];
    EXPECT_EQ(asked.caption, "Save variable names");
    EXPECT_EQ(asked.filter, "Data files|*.dat|Text files|*.txt|All files|*.*");
    // The starting directory follows the kind of file: Netdir for networks, Actdir for actor
    // files.
    EXPECT_EQ(asked.directory, c.directory);
    EXPECT_TRUE(asked.confirm_overwrite);
    EXPECT_EQ(malvexa::testing::ReadWholeFile(target), c.saved) << c.source;
    // Without this the file just saved would still be there and the check after cancelling would
    // fail.
    fs::remove(target);
    // Cancelling the dialog writes nothing.
    f.window.chooser.choices = {std::nullopt};
    view.SaveAsClick();
    EXPECT_FALSE(fs::exists(target));
  }
  // Neither saving nor cancelling may raise a warning.
  EXPECT_TRUE(f.window.scripted_prompt().warnings.empty());
}

}  // namespace
}  // namespace malvexa::shell

namespace malvexa::shell {
namespace {

// Pictures of the viewer for a person to look at, written only when
// MALVEXA_SCREENSHOT_DIR names a directory: a drawn network and a network
// shown as text.
TEST(NetworkViewScreenshot, DrawnAndText) {
  const QString directory = qEnvironmentVariable("MALVEXA_SCREENSHOT_DIR");
  if (directory.isEmpty()) GTEST_SKIP() << "MALVEXA_SCREENSHOT_DIR not set";
  // The 18 attribute lines match the 18 actors of this network.
  ViewFixture f(malvexa::testing::ReadWholeFile(fs::path(MALVEXA_SOURCE_DIR) / "examples" / "sampson" / "samplk1.dat"),
                Table(18, 2));
  changeInput(f.window.session());
  TNetworkView view(f.window);
  view.Load(TNetworkView::kNetwork, f.Source("net.dat"), "friends");
  view.resize(640, 520);
  view.show();
  // No event loop runs in the test, so the pending show, layout and paint events are handled by
  // hand before the picture is taken.
  for (int k = 0; k < 5; ++k) QApplication::processEvents();
  ASSERT_TRUE(view.grab().save(directory + "/network_view_drawn.png"));

  // 6400 cells, well above the point where the viewer turns to text.
  ViewFixture g(Table(80, 80), Table(80, 2));
  changeInput(g.window.session());
  TNetworkView text_view(g.window);
  text_view.Load(TNetworkView::kNetwork, g.Source("net.dat"), "friends");
  text_view.resize(640, 520);
  text_view.show();
  for (int k = 0; k < 5; ++k) QApplication::processEvents();
  ASSERT_TRUE(text_view.grab().save(directory + "/network_view_text.png"));
  // Printing is also tried from the text display, into the same directory and with the printer's
  // default page layout.
  text_view.confirm_print = [&](QPrinter& printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(directory + "/network_view_print.pdf");
    return true;
  };
  text_view.printButtonClick();
}

}  // namespace
}  // namespace malvexa::shell
