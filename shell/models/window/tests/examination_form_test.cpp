// The examination window: its heading tree, a click selecting a heading,
// Save, Full report and the print margins.
#include "shell/models/window/examination_form.h"

#include <QPlainTextEdit>
#include <QPrinter>
#include <QTextCursor>
#include <QTreeWidget>
#include <QUrl>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/test_support/temp_dir.h"
#include "shell/session/window/test_support/stand_in_window.h"

namespace malvexa::shell {
namespace {

namespace fs = std::filesystem;

// A line "@n" gives the level of the heading whose title is on the next line; underlines, body
// text and the first line make no tree items. The tree expected from it is "Results" with "Data"
// below it, holding "wave1" and "wave2", then "Summary" beside "Results" with "Attributes" below
// it.
const char* const kReport =
    "Examination of session friends\n\n"
    "@1\nData\n====\n\n"
    "@2\nwave1\n-----\n18 actors\n\n"
    "@2\nwave2\n-----\n\n"
    "@0\nSummary\n\n"
    "@1\nAttributes\n";

// Shows kReport in the form before each test. form_ takes window_ in its initializer, so window_
// has to stay declared before it; the reverse order of destruction then removes the form first.
class ExaminationFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    examination_.show = true;
    examination_.loaded = true;
    examination_.text = kReport;
    examination_.report_file = (fs::current_path() / "friends.exa").string();
    form_.ShowExamination(examination_);
  }

  malvexa::testing::TempDir temp_dir_;
  testing::StandInWindow window_;
  TExaminationForm form_{window_};
  ExaminationResult examination_;
};

TEST_F(ExaminationFormTest, TheTreeFollowsTheExaminationRules) {
  QTreeWidget* tree = form_.resultBrowse;
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  QTreeWidgetItem* results = tree->topLevelItem(0);
  EXPECT_EQ(results, form_.ResultsNode());
  EXPECT_EQ(results->text(0), "Results");
  ASSERT_EQ(results->childCount(), 1);
  QTreeWidgetItem* data = results->child(0);
  EXPECT_EQ(data->text(0), "Data");
  ASSERT_EQ(data->childCount(), 2);
  EXPECT_EQ(data->child(1)->text(0), "wave2");
  // Level 0 stands beside "Results", and the next level 1 below it.
  QTreeWidgetItem* summary = tree->topLevelItem(1);
  EXPECT_EQ(summary->text(0), "Summary");
  ASSERT_EQ(summary->childCount(), 1);
  EXPECT_EQ(summary->child(0)->text(0), "Attributes");
  // The item carries the offset of its "@" marker in the report, not that of its title. The first
  // "@2" belongs to wave1 and stands at 46: 32 characters of opening line and blank line, then 14
  // for the "Data" heading.
  EXPECT_EQ(data->child(0)->data(0, kHeadingPositionRole).toInt(), static_cast<int>(std::string(kReport).find("@2")));
  EXPECT_EQ(form_.ExamFile(), examination_.report_file);

  // A further examination rebuilds the tree from scratch.
  examination_.text = "@1\nOnly\n";
  form_.ShowExamination(examination_);
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  // The pointer was taken before the second examination, so the "Results" item itself has to
  // survive the rebuild; only what hangs below and beside it is replaced.
  ASSERT_EQ(results->childCount(), 1);
  EXPECT_EQ(results->child(0)->text(0), "Only");
}

TEST_F(ExaminationFormTest, AClickSelectsTheHeadingAndTitleLines) {
  QTreeWidgetItem* wave1 = form_.ResultsNode()->child(0)->child(0);
  // Emitting the tree's own signal stands in for a mouse click, so the form need not be visible.
  form_.resultBrowse->itemClicked(wave1, 0);
  // QTextCursor gives line breaks in a selection as the paragraph separator U+2029, not as a
  // newline.
  EXPECT_EQ(form_.resultSheet->textCursor().selectedText(), QString("@2") + QChar::ParagraphSeparator + "wave1");
  // "Results" itself selects nothing.
  form_.resultSheet->setTextCursor(QTextCursor(form_.resultSheet->document()));
  // The new cursor above dropped the selection of wave1, so a selection found now could only come
  // from this call.
  form_.findNode(form_.ResultsNode());
  EXPECT_FALSE(form_.resultSheet->textCursor().hasSelection());
}

TEST_F(ExaminationFormTest, SaveWritesTheLinesAndFullReportOpensTheReport) {
  window_.chooser.choices = {(fs::current_path() / "copy.exa").string()};
  form_.BSaveClick();
  ASSERT_EQ(window_.chooser.asked.size(), 1u);
  EXPECT_EQ(window_.chooser.asked[0].filter, "Examination files|*.exa|All files|*.*");
  EXPECT_EQ(window_.chooser.asked[0].default_extension, "exa");
  std::string expected;
  // The file is expected with CR LF line ends: "@1\nData\n" is saved as "@1\r\nData\r\n", with no
  // line end added after the last line.
  for (char c : std::string(kReport)) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(malvexa::testing::ReadWholeFile("copy.exa"), expected);

  std::vector<QUrl> opened;
  bool opens = true;
  form_.open_url = [&](const QUrl& url) {
    opened.push_back(url);
    return opens;
  };
  form_.BFullClick();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].toLocalFile().toStdString(), examination_.report_file);
  EXPECT_TRUE(window_.scripted_prompt().warnings.empty());
  // An opener that reports failure must lead to exactly one warning; the successful call before it
  // left none.
  opens = false;
  form_.BFullClick();
  EXPECT_EQ(window_.scripted_prompt().warnings.size(), 1u);
}

TEST_F(ExaminationFormTest, PrintingUsesATenthOfThePageAsMargins) {
  bool asked = false;
  // Takes the place of the print dialog: it sends the output to a PDF file and returns true, as
  // for a user who accepts.
  form_.print_dialog = [&](QPrinter& printer) {
    asked = true;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName("print.pdf");
    return true;
  };
  form_.BPrintClick();
  EXPECT_TRUE(asked);
  EXPECT_GT(fs::file_size("print.pdf"), 0u);

  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  SetTenthMargins(printer);
  const QSizeF page = printer.pageLayout().fullRectPoints().size();
  const QMarginsF margins = printer.pageLayout().margins(QPageLayout::Point);
  // fullRectPoints() is in whole points, hence the tolerance of half a point. For a page 600
  // points wide the left margin must lie between 59.5 and 60.5.
  EXPECT_NEAR(margins.left(), page.width() * 0.1, 0.5);
  EXPECT_NEAR(margins.bottom(), page.height() * 0.1, 0.5);
}

// Checks nothing about the picture; it is there to be looked at, with wave1 clicked so that a
// selection shows in it.
TEST_F(ExaminationFormTest, Screenshot) {
  const char* dir = std::getenv("MALVEXA_SCREENSHOT_DIR");
  if (dir == nullptr) GTEST_SKIP() << "MALVEXA_SCREENSHOT_DIR not set";
  form_.resultBrowse->itemClicked(form_.ResultsNode()->child(0)->child(0), 0);
  form_.grab().save(QString::fromStdString(std::string(dir) + "/examination_form.png"));
}

}  // namespace
}  // namespace malvexa::shell
