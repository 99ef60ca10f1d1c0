/*
 * Exercises the two Tuskel settings dialogs and the parser for their real number, without running
 * a modal loop. A dialog test builds a fixture session, fills the dialog through its activation
 * method, changes widgets found by object name, and ends with OK or reject. The outcome is read
 * from the edited settings, the collected warnings and the apply flag. The fixture must be
 * declared before the dialog, because the dialog keeps a reference to the fixture's window and has
 * to be destroyed first.
 */
#include "shell/models/window/tuskel_dialogs.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include <string>
#include <vector>

#include "shell/session/window/test_support/stand_in_window.h"

namespace malvexa::shell {
namespace {

using Names = std::vector<std::string>;

// The accessors return references into the window, so an expectation after OK sees the current
// state and not a snapshot taken at the start.
struct TuskelFixture {
  TModelSettings& edited() { return window.session().step4.Edited; }
  const Names& warnings() { return window.scripted_prompt().warnings; }
  testing::StandInWindow window;
};

TEST(TuskelDialogs, StrictRealsWithAPoint) {
  struct Case {
    const char* text;
    bool valid;
    double value;
  };
  // Blanks around the number are accepted, a comma is not, even in "2,5", where it could pass for
  // a decimal separator. "1e999" is well formed but exceeds the range of a double, so it has to
  // fail as well.
  const Case cases[] = {{"2.5", true, 2.5}, {" 2 ", true, 2},     {"-0.75", true, -0.75}, {"1e3", true, 1000},
                        {"2,5", false, 0},  {"abc", false, 0},    {"", false, 0},         {"2.5x", false, 0},
                        {"1e999", false, 0}};
  for (const Case& c : cases) {
    double value = -1;
    EXPECT_EQ(TryStrToFloatPoint(c.text, value), c.valid) << c.text;
    // The value is compared for accepted texts alone; a refusal promises nothing but the false
    // result here.
    if (c.valid) {
      EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
  }
}

TEST(TuskelDialogs, EstimationSettingsOfANewSession) {
  TuskelFixture f;
  TSSpecifyLE dialog(f.window);
  dialog.FormActivate();
  EXPECT_EQ(dialog.windowTitle(), "Specifications for Maximum Likelihood Estimation");
  EXPECT_EQ(dialog.findChild<QSpinBox*>("ENrOfUltrametrics")->value(), 1);
  EXPECT_EQ(dialog.findChild<QSpinBox*>("ENrOfUltrametrics")->maximum(), 25);
  EXPECT_EQ(dialog.findChild<QSpinBox*>("SSpecifyLEIterationsEditBox")->value(), 100000);
  EXPECT_EQ(dialog.findChild<QSpinBox*>("SSpecifyLEIterationsEditBox")->singleStep(), 1000);
  // The temperature is shown in its shortest form, "2" and not "2.0".
  EXPECT_EQ(dialog.findChild<QLineEdit*>("eTemperature")->text(), "2");
}

TEST(TuskelDialogs, ATemperatureThatIsNoRealKeepsTheDialogOpen) {
  TuskelFixture f;
  TSSpecifyLE dialog(f.window);
  // Activation must come before the edits below, since it overwrites the widgets with the stored
  // settings.
  dialog.FormActivate();
  dialog.findChild<QSpinBox*>("ENrOfUltrametrics")->setValue(7);
  dialog.findChild<QSpinBox*>("SSpecifyLEIterationsEditBox")->setValue(5000);
  auto* temperature = dialog.findChild<QLineEdit*>("eTemperature");
  temperature->setText("2,5");
  dialog.BOKClick();
  EXPECT_EQ(f.warnings(), Names{"Temperature must be a real value"});
  // A dialog that was never accepted has the result 0, which differs from Accepted, so this shows
  // that the refused OK did not close it.
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(f.window.apply_enabled);
  EXPECT_EQ(f.edited().TuskelUltrametrics, 7);  // the integers are stored before the check
  EXPECT_EQ(f.edited().TuskelIterations, 5000);
  EXPECT_EQ(f.edited().TuskelTemperature, 2.0);
  EXPECT_EQ(temperature->text(), "2,5");

  // The second OK runs on the same dialog: 2.5 now parses, is stored, and the apply flag that the
  // first attempt left alone is set.
  temperature->setText("2.5");
  dialog.BOKClick();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(f.window.apply_enabled);
  EXPECT_EQ(f.edited().TuskelTemperature, 2.5);
  // Activating again replaces the text with the stored value, so "2.5" has made the round trip
  // from text to double and back.
  dialog.FormActivate();
  EXPECT_EQ(temperature->text(), "2.5");
  // Warnings accumulate in the prompt, so a count of one means the second OK raised none.
  EXPECT_EQ(f.warnings().size(), 1u);
}

// Both dialogs write to the session in their OK handlers and nowhere else. The expected values are
// therefore those of a new session: one ultrametric and the HCS start.
TEST(TuskelDialogs, CancelStoresNothing) {
  TuskelFixture f;
  TSSpecifyLE estimation(f.window);
  estimation.FormActivate();
  estimation.findChild<QSpinBox*>("ENrOfUltrametrics")->setValue(9);
  estimation.reject();
  TSSpecifyBI inference(f.window);
  inference.FormActive();
  inference.findChild<QRadioButton*>("SSpecifyIURadioButtonRandom")->setChecked(true);
  inference.reject();
  EXPECT_EQ(f.edited().TuskelUltrametrics, 1);
  EXPECT_TRUE(f.edited().TuskelInitHcs);
  EXPECT_FALSE(f.edited().TuskelInitRandom);
  EXPECT_FALSE(f.window.apply_enabled);
}

TEST(TuskelDialogs, BayesianSettingsAreShownAndStored) {
  struct Case {
    bool hcs, mle, random;         // in the edited copy
    const char* checked;           // the button the user checks; nullptr: none
    bool hcs_after, mle_after, random_after;
  };
  // Each row starts from one set of flags and names the button to check. In the first, HCS is set
  // and MLE is checked: the exclusive group releases HCS, so OK stores false, true, false. The
  // last row starts with no flag and checks nothing, which must survive both the display and the
  // OK.
  const Case cases[] = {
      {true, false, false, "SSpecifyIURadioButtonMLE", false, true, false},
      {true, false, false, "SSpecifyIURadioButtonRandom", false, false, true},
      {false, false, true, "SSpecifyIURadioButtonHCS", true, false, false},
      {false, false, false, nullptr, false, false, false},  // none checked: unchanged
  };
  for (const Case& c : cases) {
    TuskelFixture f;
    f.edited().TuskelInitHcs = c.hcs;
    f.edited().TuskelInitMle = c.mle;
    f.edited().TuskelInitRandom = c.random;
    TSSpecifyBI dialog(f.window);
    dialog.FormActive();
    EXPECT_EQ(dialog.windowTitle(), "Specifications for Bayesian Inference");
    EXPECT_EQ(dialog.findChild<QRadioButton*>("SSpecifyIURadioButtonHCS")->isChecked(), c.hcs);
    EXPECT_EQ(dialog.findChild<QRadioButton*>("SSpecifyIURadioButtonMLE")->isChecked(), c.mle);
    EXPECT_EQ(dialog.findChild<QRadioButton*>("SSpecifyIURadioButtonRandom")->isChecked(), c.random);
    // A new session: "No", 100000, 100000, "Yes".
    EXPECT_TRUE(dialog.findChild<QRadioButton*>("SSpecifyBIOrderRadioButtonNO")->isChecked());
    EXPECT_EQ(dialog.findChild<QSpinBox*>("SSpecifyBILBurnEditBox")->value(), 100000);
    EXPECT_EQ(dialog.findChild<QSpinBox*>("SMaxValUltrametricEditBox")->value(), 100000);
    EXPECT_TRUE(dialog.findChild<QRadioButton*>("SSpecifyBIHeatRadioButtonYES")->isChecked());

    if (c.checked != nullptr) dialog.findChild<QRadioButton*>(c.checked)->setChecked(true);
    // From here the other four settings are moved off their initial values, so the expectations
    // after OK cannot pass on values that were there before.
    dialog.findChild<QRadioButton*>("SSpecifyBIOrderRadioButtonYES")->setChecked(true);
    dialog.findChild<QSpinBox*>("SSpecifyBILBurnEditBox")->setValue(3000);
    dialog.findChild<QSpinBox*>("SMaxValUltrametricEditBox")->setValue(4000);
    dialog.findChild<QRadioButton*>("SSpecifyBIHeatRadioButtonNO")->setChecked(true);
    dialog.BOKClick();
    const std::string label = c.checked ? c.checked : "none";
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << label;
    EXPECT_TRUE(f.window.apply_enabled) << label;
    EXPECT_EQ(f.edited().TuskelInitHcs, c.hcs_after) << label;
    EXPECT_EQ(f.edited().TuskelInitMle, c.mle_after) << label;
    EXPECT_EQ(f.edited().TuskelInitRandom, c.random_after) << label;
    EXPECT_TRUE(f.edited().TuskelUseOrder) << label;
    EXPECT_EQ(f.edited().TuskelBurnIn, 3000) << label;
    EXPECT_EQ(f.edited().TuskelChainLength, 4000) << label;
    EXPECT_FALSE(f.edited().TuskelHeat) << label;
  }
}

}  // namespace
}  // namespace malvexa::shell
