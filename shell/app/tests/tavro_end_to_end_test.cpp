// A Tavro project from start to report through the main window, with the
// real programs of the build: the three Sampson networks in a new session,
// the data specification (tavro01), the model specification with an effect
// added and a short estimation (tavro04), the estimation run (tavro07) and
// its report and section tree on the Results page; then the simulation
// settings (tavro04 again) and a short simulation run (tavro05) whose report
// is added to the same file. Every question is answered by the scripted
// prompt, every file dialog by the scripted chooser, and every modal dialog
// by a timer that works its controls once it is up.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTableWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/text_file.h"
#include "shell/controls/sort_grid.h"
#include "shell/app/tests/main_window_test_support.h"
#include "shell/session/window/transformation_page.h"

#ifdef TAVRO01_PROGRAM

namespace malvexa::shell {
namespace {

namespace fs = std::filesystem;
using testing::MainWindowFixture;

void Settle() {
  for (int k = 0; k < 3; ++k) QApplication::processEvents();
}

template <class T>
T* Child(QObject& parent, const char* name) {
  T* found = parent.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

// A picture of the widget as it stands, only when MALVEXA_SCREENSHOT_DIR
// names a folder.
void Screenshot(QWidget& widget, const char* name) {
  const char* folder = std::getenv("MALVEXA_SCREENSHOT_DIR");
  if (folder == nullptr) return;
  Settle();
  const QString file = QString::fromLocal8Bit(folder) + "/" + QString::fromLatin1(name) + ".png";
  EXPECT_TRUE(widget.grab().save(file)) << file.toStdString();
}

// Clicks opener and, once the modal dialog named dialog_name is up, lets
// work operate it. A dialog that work left open (a failed expectation) is
// cancelled so that the test goes on. False when no such dialog came up.
bool Drive(QAbstractButton* opener, const char* dialog_name, const std::function<void(QDialog&)>& work) {
  bool seen = false;
  int polls = 0;
  // Lives only as long as this call: a dialog that never came leaves no
  // poll behind.
  QTimer timer;
  timer.setInterval(10);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || dialog->objectName() != QLatin1String(dialog_name)) {
      if (++polls >= 3000) timer.stop();
      return;
    }
    timer.stop();
    seen = true;
    work(*dialog);
    if (dialog->isVisible()) dialog->reject();
  });
  timer.start();
  opener->click();
  timer.stop();
  Settle();
  return seen;
}

// The lines of a file, without their CR LF or LF.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::string WithoutCarriageReturns(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// The line after the first line equal to name.
std::string LineAfter(const std::vector<std::string>& lines, const std::string& name) {
  for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
    if (lines[k] == name) return lines[k + 1];
  }
  return "<" + name + " not found>";
}

// (depth below "Results", title) of every heading of a report: an "@", the
// rest of its line the level (a level that is no number counts as 1), the
// next line up to a "*" the title. A heading one level deeper than the one
// before is its child; a deeper jump still goes one level down.
std::vector<std::pair<int, std::string>> ExpectedSections(const std::string& text) {
  std::vector<std::pair<int, std::string>> sections;
  int depth = 0;
  std::size_t at = text.find('@');
  while (at != std::string::npos) {
    const std::size_t level_end = std::min(text.find_first_of("\n*", at), text.size());
    const std::string digits = text.substr(at + 1, level_end - at - 1);
    int level = 1;
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos) {
      level = std::max(1, std::atoi(digits.c_str()));
    }
    const std::size_t title_start = text.find('\n', at);
    if (title_start == std::string::npos) break;
    std::size_t title_end = std::min(text.find('\n', title_start + 1), text.size());
    const std::string title_line = text.substr(title_start + 1, title_end - title_start - 1);
    depth = std::min(level, depth + 1);
    std::string title = title_line.substr(0, title_line.find('*'));
    // The tree names the method of a run's estimation results (one pass
    // a run here).
    const std::string kMethod = "\nEstimation method: ";
    if (const std::size_t method = text.rfind(kMethod, at); title == "Estimation results." && method != std::string::npos) {
      const std::size_t start = method + kMethod.size();
      std::string name = text.substr(start, text.find('\n', start) - start);
      while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
      title = "Estimation results (" + name + ")";
    }
    sections.emplace_back(depth, title);
    at = text.find('@', title_end);
  }
  return sections;
}

// The section nodes below item, in order, with their depth below it.
void TreeSections(const QTreeWidgetItem* item, int depth, std::vector<std::pair<int, std::string>>& out) {
  for (int k = 0; k < item->childCount(); ++k) {
    out.emplace_back(depth + 1, item->child(k)->text(0).toLatin1().toStdString());
    TreeSections(item->child(k), depth + 1, out);
  }
}

struct TavroJourney : MainWindowFixture {
  TavroJourney() {
    WriteSettings();
    Start();
    // The programs of the build, side by side with their code lists.
    form.session().dirs.progdir = fs::path(TAVRO01_PROGRAM).parent_path().string() + "/";
    form.resize(1100, 760);
    form.show();
    Settle();
  }

  QPushButton* PageButton(const char* name) { return Child<QPushButton>(*Child<QWidget>(form, "TTavro"), name); }
  QTextEdit* Output() { return Child<QTextEdit>(form, "REOutput"); }
  std::string Report() const {
    return malvexa::testing::ReadWholeFile(platform::ResolveFileName(sessions + "monks.out"));
  }

  // The Results page holds the report as it is on disk, and the tree below
  // "Results" has one node per heading, at its level.
  void ExpectReportShown(const std::string& report) {
    EXPECT_EQ(form.ShownPage(), StepPageKind::kResults);
    const std::string shown = Output()->toPlainText().toLatin1().toStdString();
    EXPECT_EQ(shown, WithoutCarriageReturns(report));
    std::vector<std::pair<int, std::string>> tree;
    TreeSections(form.ResultsNode(), 0, tree);
    EXPECT_EQ(tree, ExpectedSections(WithoutCarriageReturns(report)));
    // Every "@" of the programs' reports begins a heading.
    EXPECT_EQ(static_cast<std::ptrdiff_t>(tree.size()), std::count(report.begin(), report.end(), '@'));
  }

  void ExpectIdle() {
    EXPECT_TRUE(form.isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
};

// New session of the three Sampson networks, liking ranks 1 to 3 recoded to
// ties, saved as monks.sns; on the Model page with Tavro chosen.
void MakeSampsonSession(TavroJourney& f) {
  TMainForm& form = f.form;
  Child<QRadioButton>(form, "RNewsession")->click();
  Child<QPushButton>(form, "BApply")->click();
  ASSERT_EQ(form.ShownPage(), StepPageKind::kData);
  QWidget* data_page = Child<QWidget>(form, "TSData");
  for (const char* name : {"samplk1.dat", "samplk2.dat", "samplk3.dat"}) {
    fs::copy_file(fs::path(MALVEXA_SOURCE_DIR) / "examples/sampson" / name, fs::path(f.sessions) / name);
    f.chooser.choices.push_back(f.sessions + name);
    Child<QPushButton>(*data_page, "BAdd")->click();
  }
  f.chooser.choices.push_back(f.sessions + "monks.sns");
  Child<QPushButton>(form, "BApply")->click();
  ASSERT_EQ(form.session().SessionFile, f.sessions + "monks.sns");
  ASSERT_EQ(form.session().step1.Applied.NetworkCount(), 3);

  Child<QAction>(form, "BTransformation")->trigger();
  Settle();
  auto* page = Child<TransformationPage>(form, "TSTransformation");
  Child<QTableWidget>(form, "SGNetworks2")->selectAll();
  QTimer::singleShot(0, page, [page] {
    Tst2rec& dialog = page->NetworkRecodingDialog();
    dialog.findChild<QSpinBox*>("SEFrom")->setValue(1);
    dialog.findChild<QSpinBox*>("SETo")->setValue(3);
    dialog.findChild<QSpinBox*>("SENew")->setValue(1);
    dialog.AddClick();
    dialog.OkClick();
  });
  Child<QPushButton>(form, "BRecodeN")->click();
  Child<QPushButton>(form, "BApply")->click();
  ASSERT_EQ(form.session().step2.Applied.Network(3).Recodes.size(), 1u);

  Child<QAction>(form, "BModel")->trigger();
  Settle();
  ASSERT_EQ(form.ShownPage(), StepPageKind::kModel);
  auto* models = Child<QComboBox>(form, "CBModel");
  models->setCurrentIndex(models->findText(QStringLiteral("TAVRO")));
  Child<QPushButton>(form, "BApply")->click();
  ASSERT_EQ(form.session().step4.Applied.ModelIndex, 3);
  ASSERT_TRUE(Child<QRadioButton>(form, "REstimation")->isChecked());
}

TEST(TavroEndToEnd, EstimationAndSimulationOfTheSampsonNetworks) {
  TavroJourney f;
  ASSERT_NO_FATAL_FAILURE(MakeSampsonSession(f));
  EXPECT_FALSE(f.PageButton("bModelSpecs")->isEnabled());
  EXPECT_FALSE(f.PageButton("BRun_TAVRO")->isEnabled());

  // Data specification: the three networks are the dependent network.
  const bool data_shown = Drive(f.PageButton("bDataSpecs"), "FTavro_dsp", [](QDialog& dialog) {
    auto* available = Child<QListWidget>(dialog, "LBAvail");
    ASSERT_EQ(available->count(), 3);
    for (int k = 0; k < available->count(); ++k) available->item(k)->setSelected(true);
    Child<QPushButton>(dialog, "BADigraph")->click();
    Child<QLineEdit>(dialog, "eAbout")->setText("liking");
    Screenshot(dialog, "e2e_tavro_data_dialog");
    Child<QPushButton>(dialog, "BOK")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  });
  ASSERT_TRUE(data_shown);
  EXPECT_EQ(f.prompt.warnings, std::vector<std::string>{});
  EXPECT_EQ(f.form.session().step4.Applied.TavroDigraphs,
            (std::vector<std::string>{"Network1", "Network2", "Network3"}));
  EXPECT_EQ(f.form.session().step4.Applied.TavroDigraphName, "liking");
  ASSERT_TRUE(platform::FileExists(f.sessions + "monks.MO"));
  EXPECT_TRUE(platform::FileExists(f.sessions + "monks.SI"));
  EXPECT_NE(f.Report().find("3 observations,"), std::string::npos);
  f.ExpectIdle();
  // The model definition is there: the model can be specified and run.
  EXPECT_TRUE(f.PageButton("bModelSpecs")->isEnabled());
  EXPECT_TRUE(f.PageButton("BRun_TAVRO")->isEnabled());

  // Model specification: transitive triplets added, a short estimation
  // with a fixed seed.
  const bool model_shown = Drive(f.PageButton("bModelSpecs"), "TFtavro_msp", [&](QDialog& dialog) {
    auto* tabs = Child<QTabBar>(dialog, "tcMO");
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), "network variable #1");
    auto* grid = Child<TSortGrid>(dialog, "sgObj");
    int row = 0;
    for (int r = 1; r < grid->RowCount(); ++r) {
      if (grid->Cells(2, r) == "transitive triplets") row = r;
    }
    ASSERT_GT(row, 0);
    EXPECT_FALSE(grid->GetChecked(0, row));
    grid->SetChecked(0, row, true);
    Screenshot(dialog, "e2e_tavro_model_network");
    Drive(Child<QPushButton>(dialog, "BAdvanced"), "TfmspAdv", [](QDialog& advanced) {
      Screenshot(advanced, "e2e_tavro_model_advanced");
      Child<QPushButton>(advanced, "BCancel")->click();
    });
    tabs->setCurrentIndex(1);
    ASSERT_EQ(tabs->tabText(1), "Options");
    Child<QSpinBox>(dialog, "ESubphases")->setValue(1);
    Child<QSpinBox>(dialog, "EPhase3")->setValue(50);
    Child<QCheckBox>(dialog, "cbRandomSeed")->click();
    Child<QSpinBox>(dialog, "eRandomSeed")->setValue(4711);
    Screenshot(dialog, "e2e_tavro_model_options");
    if (std::getenv("MALVEXA_SCREENSHOT_DIR") != nullptr) {
      auto* codes = Child<QComboBox>(dialog, "cModelType");
      codes->showPopup();
      Screenshot(*codes->view()->window(), "e2e_tavro_model_code_list");
      codes->hidePopup();
    }
    Child<QPushButton>(dialog, "BOK")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  });
  ASSERT_TRUE(model_shown);
  EXPECT_EQ(f.prompt.warnings, std::vector<std::string>{});
  const std::vector<std::string> definition =
      Lines(malvexa::testing::ReadWholeFile(platform::ResolveFileName(f.sessions + "monks.MO")));
  EXPECT_EQ(LineAfter(definition, "transitive triplets").substr(0, 2), "1 ");
  // tavro04 rewrote the options in the programs' own layout.
  const auto option = [&](const char* comment) {
    for (const std::string& line : definition) {
      if (line.find(comment) != std::string::npos) return line.substr(0, line.find('['));
    }
    return std::string("<none>");
  };
  EXPECT_EQ(option("[Number of subphases"), "   1 ");
  EXPECT_EQ(option("[Number of phase 3 iterations"), "  50 ");
  EXPECT_EQ(option("[random seed"), "4711 ");
  EXPECT_FALSE(fs::exists(f.sessions + "tmp.MO"));

  // Run! with Estimation: tavro07's report and its sections.
  const std::string initialisation = f.Report();
  f.PageButton("BRun_TAVRO")->click();
  Settle();
  EXPECT_EQ(f.prompt.warnings, std::vector<std::string>{});
  EXPECT_EQ(f.form.EstimationExitCode, 0);
  f.ExpectIdle();
  const std::string estimation = f.Report();
  ASSERT_EQ(estimation.compare(0, initialisation.size(), initialisation), 0) << "tavro07 appends to the report";
  EXPECT_NE(estimation.find("Estimation by stochastic approximation algorithm."), std::string::npos);
  EXPECT_NE(estimation.find("transitive triplets", initialisation.size()), std::string::npos);
  ASSERT_NO_FATAL_FAILURE(f.ExpectReportShown(estimation));
  std::vector<std::pair<int, std::string>> sections;
  TreeSections(f.form.ResultsNode(), 0, sections);
  EXPECT_NE(std::find(sections.begin(), sections.end(),
                      std::pair<int, std::string>{1, "Estimation by stochastic approximation algorithm."}),
            sections.end());
  EXPECT_TRUE(std::any_of(sections.begin(), sections.end(), [](const auto& s) { return s.first == 3; }));
  const int estimation_sections = static_cast<int>(sections.size());
  // A click on a section brings its heading to the top of the view; its tip
  // is its whole title.
  QTreeWidgetItem* first_section = f.form.ResultsNode()->child(0);
  f.form.TMainClick(first_section);
  Settle();
  QTextCursor heading(f.Output()->document());
  heading.setPosition(f.Output()->textCursor().selectionStart());
  ASSERT_GT(heading.blockNumber(), 5);
  EXPECT_GE(f.Output()->cursorRect(heading).top(), 0);
  EXPECT_LT(f.Output()->cursorRect(heading).top(), f.Output()->fontMetrics().lineSpacing());
  EXPECT_EQ(first_section->toolTip(0), first_section->text(0));
  // The last top section clicked in the expanded tree.
  auto* tree = f.form.findChild<QTreeWidget*>(QStringLiteral("TMain"));
  tree->expandAll();
  QTreeWidgetItem* last_section = f.form.ResultsNode()->child(f.form.ResultsNode()->childCount() - 1);
  tree->setCurrentItem(last_section);
  tree->scrollToItem(last_section);
  f.form.TMainClick(last_section);
  EXPECT_EQ(f.Output()->textCursor().selectedText().left(2), "@1");
  Screenshot(f.form, "e2e_results_page_estimation");

  // Simulation applies at once; the statistics are specified, 20 runs.
  f.form.StepClick(StepPageKind::kModel);
  ASSERT_EQ(f.form.ShownPage(), StepPageKind::kModel);
  f.prompt.questions.clear();
  Child<QRadioButton>(f.form, "RSimulation")->click();
  EXPECT_EQ(f.form.session().step4.Applied.TavroEstimation, 0);
  EXPECT_FALSE(f.form.ApplyEnabled());
  ASSERT_TRUE(f.PageButton("BSpecs")->isEnabled());
  int statistics = 0;
  const bool simulation_shown = Drive(f.PageButton("BSpecs"), "Ftavro_sim", [&](QDialog& dialog) {
    auto* grid = Child<TSortGrid>(dialog, "CbSg");
    statistics = grid->RowCount() - 1;
    Child<QSpinBox>(dialog, "SEIterations")->setValue(20);
    Screenshot(dialog, "e2e_tavro_simulation_dialog");
    Child<QPushButton>(dialog, "BOK")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  });
  ASSERT_TRUE(simulation_shown);
  EXPECT_GT(statistics, 1);
  EXPECT_EQ(f.prompt.warnings, std::vector<std::string>{});
  const std::vector<std::string> specification =
      Lines(malvexa::testing::ReadWholeFile(platform::ResolveFileName(f.sessions + "monks.SI")));
  ASSERT_EQ(std::count(specification.begin(), specification.end(), "@2 [options : ]"), 1);
  EXPECT_EQ(LineAfter(specification, "@2 [options : ]").substr(0, 3), "20 ");

  // Run! with Simulation: tavro05's report added, the tree follows; the
  // same model asks nothing about the earlier output.
  f.PageButton("BRun_TAVRO")->click();
  Settle();
  EXPECT_EQ(f.prompt.warnings, std::vector<std::string>{});
  EXPECT_EQ(f.prompt.questions, std::vector<std::string>{});
  EXPECT_EQ(f.form.SimulationExitCode, 0);
  f.ExpectIdle();
  const std::string simulation = f.Report();
  ASSERT_EQ(simulation.compare(0, estimation.size(), estimation), 0) << "tavro05 appends to the report";
  EXPECT_NE(simulation.find("Simulation Results.", estimation.size()), std::string::npos);
  ASSERT_NO_FATAL_FAILURE(f.ExpectReportShown(simulation));
  sections.clear();
  TreeSections(f.form.ResultsNode(), 0, sections);
  EXPECT_GT(static_cast<int>(sections.size()), estimation_sections);
}

// A run whose program is in neither build of the program directory: the
// runner's message, the report shown before stays as it was and is not
// shown as this run's result, and the window is idle again.
TEST(TavroEndToEnd, AMissingEstimationProgramIsToldAndNoStaleReportIsShown) {
  TavroJourney f;
  ASSERT_NO_FATAL_FAILURE(MakeSampsonSession(f));
  const std::string earlier = "@1\nAn earlier run\n";
  malvexa::testing::WriteWholeFile(f.sessions + "monks.out", earlier);
  f.form.ShowReport(f.sessions + "monks.out");
  f.form.StepClick(StepPageKind::kModel);
  ASSERT_EQ(f.form.ShownPage(), StepPageKind::kModel);
  // A definition so that Run! is offered; the programs are not there.
  malvexa::testing::WriteWholeFile(f.sessions + "monks.MO", "@1\n");
  f.form.session().dirs.progdir = f.program;
  Child<QRadioButton>(f.form, "RSimulation")->click();
  Child<QRadioButton>(f.form, "REstimation")->click();
  ASSERT_TRUE(f.PageButton("BRun_TAVRO")->isEnabled());
  ASSERT_FALSE(fs::exists(f.program + "tavro07"));
  ASSERT_FALSE(fs::exists(f.program + "tavro7"));

  f.PageButton("BRun_TAVRO")->click();
  Settle();
  EXPECT_EQ(f.prompt.warnings, std::vector<std::string>{"Cannot start tavro7 (" + f.program + "tavro7)"});
  EXPECT_EQ(f.form.ShownPage(), StepPageKind::kModel);
  EXPECT_EQ(f.Output()->toPlainText().toStdString(), earlier);
  ASSERT_EQ(f.form.ResultsNode()->childCount(), 1);
  EXPECT_EQ(f.form.ResultsNode()->child(0)->text(0), "An earlier run");
  EXPECT_EQ(malvexa::testing::ReadWholeFile(f.sessions + "monks.out"), earlier);
  f.ExpectIdle();
  EXPECT_TRUE(f.PageButton("BRun_TAVRO")->isEnabled());
}

}  // namespace
}  // namespace malvexa::shell

#endif
