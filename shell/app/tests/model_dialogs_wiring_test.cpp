// The Model page's dialog buttons reach their dialogs through the main
// window: each named dialog opens modally (here answered with Cancel) and
// the window stays usable.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <string>
#include <typeinfo>

#include "shell/app/tests/main_window_test_support.h"

namespace malvexa::shell::testing {
namespace {

TEST(ModelDialogsWiring, EveryDialogOfTheModelPageOpensAndCancels) {
  const char* const names[] = {"TFTavro_dsp", "TFtavro_sim", "TFQ7_dsp",    "TFQ7_msp",   "TMopralAdv",
                               "TMopralIdf",  "TXWSelectFile", "TXWSpecify", "TSSpecifyLE", "TSSpecifyBI"};
  MainWindowFixture f;
  f.StartWithSession();
  for (const char* name : names) {
    std::string opened;
    QTimer::singleShot(0, [&] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        opened = dialog->metaObject()->className();
        if (opened == "QDialog") opened = typeid(*dialog).name();
        dialog->reject();
      }
    });
    f.form.OpenModelDialog(name);
    EXPECT_FALSE(opened.empty()) << name << " did not open";
    EXPECT_NE(opened.find(name), std::string::npos) << name << " opened " << opened;
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << name;
    EXPECT_TRUE(f.form.isEnabled()) << name;
  }
  // The only message: the simulation settings of a project that tavro01 has
  // not initialised yet cannot be read.
  ASSERT_EQ(f.prompt.warnings.size(), 1u);
  EXPECT_NE(f.prompt.warnings[0].find("s.si"), std::string::npos) << f.prompt.warnings[0];
}

}  // namespace
}  // namespace malvexa::shell::testing
