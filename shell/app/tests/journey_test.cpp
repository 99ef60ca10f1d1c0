// One user's walk through the whole main window: a new session of the three
// Sampson networks and an actor attribute file, recodings and missing codes,
// a range of actors, the Tavro model, saved; the session opened again in
// fresh windows (from the command line and with Open) shows every page and
// the tree as they were; closing with unsaved changes asks to save.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/app/tests/main_window_test_support.h"
#include "shell/session/window/transformation_page.h"

namespace malvexa::shell {
namespace {

namespace fs = std::filesystem;
using testing::MainWindowFixture;
using testing::ScriptedFileChooser;
using testing::ScriptedPrompt;

constexpr const char* kApplyQuestion = "Apply changes?";
constexpr const char* kSaveQuestion = "This session has been changed. Save session?";

template <class T>
T* Find(QWidget& form, const char* name) {
  T* found = form.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

// A control of the Data page: the dialogs of other pages use some of the
// same names.
template <class T>
T* OnDataPage(QWidget& form, const char* name) {
  return Find<T>(*Find<QWidget>(form, "TSData"), name);
}

void Settle() {
  for (int k = 0; k < 3; ++k) QApplication::processEvents();
}

void Type(QWidget* widget, const QString& text) {
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &release);
  }
}

// The whole session tree, one line per node, indented by level.
std::string TreeText(QWidget& form) {
  std::string text;
  for (QTreeWidgetItemIterator it(Find<QTreeWidget>(form, "TMain")); *it; ++it) {
    for (QTreeWidgetItem* parent = (*it)->parent(); parent; parent = parent->parent()) text += "  ";
    text += (*it)->text(0).toStdString() + "\n";
  }
  return text;
}

// The children's texts of the first node with this text under a parent of
// the given text (e.g. "Recodings" under the Transformation's "Network(s)").
std::vector<std::string> Children(QWidget& form, const char* parent_text, const char* text) {
  std::vector<std::string> children;
  for (QTreeWidgetItemIterator it(Find<QTreeWidget>(form, "TMain")); *it; ++it) {
    QTreeWidgetItem* node = *it;
    if (node->text(0) != QString::fromLatin1(text)) continue;
    if (node->parent() == nullptr || node->parent()->text(0) != QString::fromLatin1(parent_text)) continue;
    for (int k = 0; k < node->childCount(); ++k) {
      std::string line = node->child(k)->text(0).toStdString();
      const QTreeWidgetItem* child = node->child(k);
      for (int j = 0; j < child->childCount(); ++j) line += " | " + child->child(j)->text(0).toStdString();
      children.push_back(line);
    }
    break;
  }
  return children;
}

std::vector<std::string> GridRows(QWidget& form, const char* name) {
  std::vector<std::string> rows;
  QTableWidget* grid = OnDataPage<QTableWidget>(form, name);
  for (int row = 0; row < grid->rowCount(); ++row) {
    std::string line;
    for (int column = 0; column < grid->columnCount(); ++column) {
      const QTableWidgetItem* item = grid->item(row, column);
      line += (column ? " | " : "") + (item ? item->text().toStdString() : std::string());
    }
    rows.push_back(line);
  }
  return rows;
}

// A toolbar button or menu item; the session knows the page shown after it.
void Trigger(TMainForm& form, const char* action) {
  Find<QAction>(form, action)->trigger();
  Settle();
  EXPECT_EQ(form.session().ActivePage, form.ShownPage()) << action;
}

// The recoding 1-3 to 1 and the missing code 9 for every network, through
// the page's buttons and their modal dialogs.
void RecodeAndMarkMissing(TMainForm& form) {
  auto* page = Find<TransformationPage>(form, "TSTransformation");
  Find<QTableWidget>(form, "SGNetworks2")->selectAll();
  QTimer::singleShot(0, page, [page] {
    Tst2rec& dialog = page->NetworkRecodingDialog();
    dialog.findChild<QSpinBox*>("SEFrom")->setValue(1);
    dialog.findChild<QSpinBox*>("SETo")->setValue(3);
    dialog.findChild<QSpinBox*>("SENew")->setValue(1);
    dialog.AddClick();
    dialog.OkClick();
  });
  Find<QPushButton>(form, "BRecodeN")->click();
  QTimer::singleShot(0, page, [page] {
    TMissings& dialog = page->MissingsDialog();
    dialog.AddClick();  // the dialog offers 9
    dialog.OkClick();
  });
  Find<QPushButton>(form, "BNetMissings")->click();
  Settle();
}

// A window of its own, started as the program starts, on the same settings.
struct FreshWindow {
  explicit FreshWindow(const std::string& program, const std::vector<std::string>& arguments = {})
      : form(dirs, prompt, chooser) {
    form.run_directory_dialog = [] {};
    form.open_url = [](const QUrl&) { return true; };
    form.FormCreate(program, arguments);
    form.show();
    Settle();
  }
  Directories dirs;
  ScriptedPrompt prompt;
  ScriptedFileChooser chooser;
  TMainForm form;
};

const std::vector<std::string> kRecodings = {"samplk1.dat | 1 - 3 -> 1", "samplk2.dat | 1 - 3 -> 1",
                                             "samplk3.dat | 1 - 3 -> 1"};
const std::vector<std::string> kMissings = {"samplk1.dat: 9 ", "samplk2.dat: 9 ", "samplk3.dat: 9 "};

// Every page and the tree as the walk left them.
void ExpectSampsonSession(TMainForm& form, const std::string& file, const std::string& tree,
                          const std::vector<std::string>& network_rows) {
  EXPECT_EQ(form.windowTitle().toStdString(), "Malvexa - " + file);
  EXPECT_EQ(TreeText(form), tree);
  EXPECT_EQ(GridRows(form, "SGNetworks"), network_rows);
  ASSERT_EQ(GridRows(form, "SGActfiles").size(), 1u);
  EXPECT_NE(GridRows(form, "SGActfiles")[0].find("monks.dat"), std::string::npos);
  EXPECT_EQ(GridRows(form, "SGVars"), (std::vector<std::string>{"age | years in the order", "cloister | entered"}));
  const Session& session = form.session();
  for (int row = 1; row <= 3; ++row) {
    const auto& network = session.step2.Applied.Network(row);
    ASSERT_EQ(network.Recodes.size(), 1u) << row;
    EXPECT_EQ(network.Recodes[0].FromValue, 1);
    EXPECT_EQ(network.Recodes[0].ToValue, 3);
    EXPECT_EQ(network.Recodes[0].NewValue, 1);
    EXPECT_EQ(network.Missings, "9 ");
  }
  EXPECT_EQ(Find<QLineEdit>(form, "ERange")->text().toStdString(), "1 - 10");
  EXPECT_TRUE(Find<QRadioButton>(form, "RRange")->isChecked());
  EXPECT_EQ(Children(form, "Malvexa Session", "Selection"), std::vector<std::string>{"by Range: 1 - 10"});
  EXPECT_EQ(Find<QComboBox>(form, "CBModel")->currentText().toStdString(), "TAVRO");
  EXPECT_TRUE(Find<QRadioButton>(form, "REstimation")->isChecked());
  EXPECT_EQ(Find<QComboBox>(form, "CBNetworks")->count(), 3);
  EXPECT_NE(tree.find("Model (TAVRO)"), std::string::npos);
  EXPECT_EQ(Children(form, "Network(s)", "Recodings"), kRecodings);
  EXPECT_EQ(Children(form, "Network(s)", "Missing values"), kMissings);
}

TEST(Journey, NewSessionToSavedAndOpenedAgain) {
  MainWindowFixture f;
  f.WriteSettings();
  f.Start();
  f.form.show();
  f.form.activateWindow();
  Settle();
  TMainForm& form = f.form;

  // New page: a new session, on the Data page.
  Find<QRadioButton>(form, "RNewsession")->click();
  ASSERT_TRUE(form.ApplyEnabled());
  Find<QPushButton>(form, "BApply")->click();
  EXPECT_EQ(form.ShownPage(), StepPageKind::kData);
  EXPECT_EQ(form.session().ActivePage, StepPageKind::kData);
  EXPECT_EQ(form.windowTitle().toStdString(), "Malvexa - Untitled");

  // Data page: the three Sampson networks and an actor attribute file with
  // its names; Apply of the untitled session asks for its file name.
  for (const char* name : {"samplk1.dat", "samplk2.dat", "samplk3.dat"}) {
    fs::copy_file(fs::path(MALVEXA_SOURCE_DIR) / "examples" / "sampson" / name, fs::path(f.sessions) / name);
    f.chooser.choices.push_back(f.sessions + name);
    OnDataPage<QPushButton>(form, "BAdd")->click();
  }
  std::string monks;
  for (int actor = 1; actor <= 18; ++actor) {
    monks += std::to_string(20 + actor) + " " + std::to_string(actor % 3 + 1) + "\n";
  }
  malvexa::testing::WriteWholeFile(f.sessions + "monks.dat", monks);
  malvexa::testing::WriteWholeFile(f.sessions + "monks.var", "age\tyears in the order\ncloister\tentered\n");
  f.chooser.choices.push_back(f.sessions + "monks.dat");
  OnDataPage<QPushButton>(form, "BAddActfile")->click();
  const std::vector<std::string> network_rows = GridRows(form, "SGNetworks");
  ASSERT_EQ(network_rows.size(), 3u);
  EXPECT_EQ(network_rows[0], "Network1 | " + f.sessions + "samplk1.dat");
  const std::string file = f.sessions + "sampson.sns";
  f.chooser.choices.push_back(file);
  Find<QPushButton>(form, "BApply")->click();
  EXPECT_EQ(f.prompt.warnings, std::vector<std::string>{});
  EXPECT_EQ(form.session().step1.Applied.NetworkCount(), 3);
  EXPECT_EQ(form.session().step1.Applied.Actorfiles.at(0).Attributes.size(), 2u);
  EXPECT_EQ(form.windowTitle().toStdString(), "Malvexa - " + file);
  EXPECT_TRUE(fs::exists(file));
  EXPECT_FALSE(form.ApplyEnabled());
  // The model page's network choices follow the applied data at once.
  EXPECT_EQ(Find<QComboBox>(form, "CBNetworks")->count(), 3);

  // Transformation page: the edits, then a page change asks about them:
  // Cancel stays with the edits, No reverts them, Yes applies them.
  Trigger(form, "BTransformation");
  ASSERT_EQ(form.ShownPage(), StepPageKind::kTransformation);
  RecodeAndMarkMissing(form);
  ASSERT_TRUE(form.ApplyEnabled());
  f.prompt.answers = {Answer::kCancel};
  Trigger(form, "BSelection");
  EXPECT_EQ(form.ShownPage(), StepPageKind::kTransformation);
  EXPECT_EQ(form.session().step2.Edited.Network(2).Missings, "9 ");
  EXPECT_TRUE(Find<QAction>(form, "BTransformation")->isChecked());
  EXPECT_FALSE(Find<QAction>(form, "BSelection")->isChecked());

  f.prompt.answers = {Answer::kNo};
  Trigger(form, "BSelection");
  EXPECT_EQ(form.ShownPage(), StepPageKind::kSelection);
  EXPECT_EQ(form.session().step2.Edited.Network(2).Missings, "");
  EXPECT_EQ(form.session().step2.Edited.Network(2).Recodes.size(), 0u);
  EXPECT_TRUE(Children(form, "Network(s)", "Recodings").empty());

  Trigger(form, "BTransformation");
  RecodeAndMarkMissing(form);
  f.prompt.answers = {Answer::kYes};
  Trigger(form, "BSelection");
  EXPECT_EQ(form.ShownPage(), StepPageKind::kSelection);
  EXPECT_EQ(f.prompt.questions, std::vector<std::string>(3, kApplyQuestion));
  EXPECT_EQ(Children(form, "Network(s)", "Recodings"), kRecodings);
  EXPECT_EQ(Children(form, "Network(s)", "Missing values"), kMissings);

  // Selection page: a range typed and left is shown in its normal form.
  Find<QRadioButton>(form, "RRange")->click();
  // The modal dialogs took the activation; the user is back in the window.
  form.activateWindow();
  Settle();
  ASSERT_EQ(QApplication::activeWindow(), &form);
  QLineEdit* range = Find<QLineEdit>(form, "ERange");
  range->setFocus(Qt::TabFocusReason);
  Type(range, "1-10");
  Find<QRadioButton>(form, "RAll")->setFocus(Qt::TabFocusReason);
  Settle();
  EXPECT_EQ(range->text().toStdString(), "1 - 10");
  EXPECT_TRUE(form.ApplyEnabled());

  // Model page (the selection applied on the way): Tavro, estimation.
  f.prompt.answers = {Answer::kYes};
  Trigger(form, "BModel");
  ASSERT_EQ(form.ShownPage(), StepPageKind::kModel);
  EXPECT_EQ(Children(form, "Malvexa Session", "Selection"), std::vector<std::string>{"by Range: 1 - 10"});
  auto* models = Find<QComboBox>(form, "CBModel");
  models->setCurrentIndex(models->findText(QStringLiteral("TAVRO")));
  Find<QRadioButton>(form, "REstimation")->click();
  Find<QPushButton>(form, "BApply")->click();
  Trigger(form, "SaveSession1");
  EXPECT_EQ(f.prompt.warnings, std::vector<std::string>{});
  const std::string tree = TreeText(form);
  ExpectSampsonSession(form, file, tree, network_rows);
  const std::string saved = f.Read(file);

  // The session as the first argument of a fresh window, and through Open.
  {
    FreshWindow started(f.program, {file});
    ExpectSampsonSession(started.form, file, tree, network_rows);
    EXPECT_EQ(started.prompt.warnings, std::vector<std::string>{});
  }
  FreshWindow opened(f.program);
  Find<QRadioButton>(opened.form, "RNewsession")->click();
  Find<QPushButton>(opened.form, "BApply")->click();
  opened.chooser.choices.push_back(file);
  Trigger(opened.form, "Open1");
  ExpectSampsonSession(opened.form, file, tree, network_rows);

  // Closing with an applied change asks to save: Cancel keeps the window,
  // No closes it and leaves the file as it was.
  const auto change_title = [](TMainForm& window, const char* title) {
    Trigger(window, "BData");
    OnDataPage<QTableWidget>(window, "SGNetworks")->item(0, 0)->setText(QString::fromLatin1(title));
    Find<QPushButton>(window, "BApply")->click();
  };
  change_title(opened.form, "liking1");
  opened.prompt.questions.clear();
  opened.prompt.answers = {Answer::kCancel};
  EXPECT_FALSE(opened.form.close());
  EXPECT_TRUE(opened.form.isVisible());
  opened.prompt.answers = {Answer::kNo};
  EXPECT_TRUE(opened.form.close());
  EXPECT_EQ(opened.prompt.questions, std::vector<std::string>(2, kSaveQuestion));
  EXPECT_EQ(f.Read(file), saved);

  // Yes saves it.
  FreshWindow saving(f.program, {file});
  change_title(saving.form, "liking1");
  saving.prompt.answers = {Answer::kYes};
  EXPECT_TRUE(saving.form.close());
  EXPECT_EQ(saving.prompt.questions, std::vector<std::string>{kSaveQuestion});
  EXPECT_NE(f.Read(file), saved);
  FreshWindow again(f.program, {file});
  EXPECT_EQ(GridRows(again.form, "SGNetworks")[0], "liking1 | " + f.sessions + "samplk1.dat");
}

// A range or criterion typed and not yet left, applied from the toolbar
// (which takes no focus): Apply sees the box as it stands.
struct TypedBoxCase {
  const char* kind;  // the radio button
  const char* network;  // the network list to choose from first, or none
  const char* box;
  const char* typed;
  std::string SelectionCopy::*field;
  const char* applied;
};

class TypedBox : public ::testing::TestWithParam<TypedBoxCase> {};

TEST_P(TypedBox, ApplyFromTheToolbarSeesIt) {
  const TypedBoxCase& c = GetParam();
  MainWindowFixture f;
  f.StartWithSession();
  f.form.show();
  f.form.activateWindow();
  Settle();
  Trigger(f.form, "BSelection");
  Find<QRadioButton>(f.form, c.kind)->click();
  if (c.network) {
    auto* networks = Find<QComboBox>(f.form, c.network);
    networks->setCurrentIndex(0);
    Q_EMIT networks->activated(0);
  }
  QLineEdit* box = Find<QLineEdit>(f.form, c.box);
  box->setFocus(Qt::TabFocusReason);
  Type(box, QString::fromLatin1(c.typed));
  f.prompt.answers = {Answer::kYes};
  Trigger(f.form, "BModel");
  EXPECT_EQ(f.prompt.warnings, std::vector<std::string>{});
  EXPECT_EQ(f.form.ShownPage(), StepPageKind::kModel);
  EXPECT_EQ(f.form.session().step3.Applied.*c.field, c.applied);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, TypedBox,
    ::testing::Values(TypedBoxCase{"RRange", nullptr, "ERange", "2-4", &SelectionCopy::RangeText, "2 - 4"},
                      TypedBoxCase{"RCalc", "CBNetfile", "ECritCalc", "<2,5", &SelectionCopy::CalcCriterion, "<2.5"}));

}  // namespace
}  // namespace malvexa::shell
