// Pictures of the Mopral, XW and Tuskel dialogs as they first show, to look
// at under a real X server; only when MALVEXA_SCREENSHOT_DIR names a folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>

#include <string>

#include "shell/models/window/mopral_dialogs.h"
#include "shell/models/window/tests/tavro_dialog_test_support.h"
#include "shell/models/window/tuskel_dialogs.h"
#include "shell/models/window/xw_dialogs.h"

namespace malvexa::shell {
namespace {

// Pending events are processed between show and grab so that layout and painting are done before
// the picture is taken. The folder must exist, as saving does not create it. A failed save is
// reported with its path and the remaining pictures are still made.
void Picture(QDialog& dialog, const QByteArray& folder, const char* name) {
  dialog.show();
  QApplication::processEvents();
  const QString file = QString::fromUtf8(folder) + "/" + QString::fromUtf8(name) + ".png";
  EXPECT_TRUE(dialog.grab().save(file)) << file.toStdString();
  dialog.hide();
}

TEST(MopralXWTuskelDialogs, Screenshots) {
  const QByteArray folder = qgetenv("MALVEXA_SCREENSHOT_DIR");
  // An unset variable and an empty one both end the test here, before a session is built.
  if (folder.isEmpty()) GTEST_SKIP() << "MALVEXA_SCREENSHOT_DIR not set";
  testing::DialogSession session;
  session.AddNetworks({"friends", "advice"});
  ShellWindow& window = session.window;
  TModelSettings& edited = window.session().step4.Edited;

  TMopralAdv advanced(window);
  advanced.FormActivate();
  Picture(advanced, folder, "mopral_advanced");

  // Set before FormActivate, which builds the probability grid from the identification, the count
  // and the range.
  edited.MopralIdentification = 2;
  edited.MopralVertexCount = 3;
  TMopralIdf probabilities(window);
  probabilities.SetVertexRange(1, 3);
  probabilities.FormActivate();
  Picture(probabilities, folder, "mopral_identification_probabilities");

  // The count is still 3 from the picture before, so the three vertices 2, 4 and 1 fill three
  // rows.
  edited.MopralIdentification = 1;
  edited.MopralVertices = {2, 4, 1};
  TMopralIdf vertices(window);
  vertices.SetVertexRange(1, 3);
  vertices.FormActivate();
  Picture(vertices, folder, "mopral_identification_vertices");

  TXWSelectFile select(window);
  select.FormActivate();
  Picture(select, folder, "xw_select_file");

  // These values go into the applied settings, unlike the Mopral ones above, which go into the
  // edited copy.
  window.session().step4.Applied.XWGraphMode = 3;
  window.session().step4.Applied.XWCombinations = 2;
  window.session().step4.Applied.XWWeightsFromFile = true;
  window.session().step4.Applied.XWWeightFile = "/data/weights.txt";
  TXWSpecify specify(window);
  specify.FormActivate();
  Picture(specify, folder, "xw_specify");

  TSSpecifyLE estimation(window);
  estimation.FormActivate();
  Picture(estimation, folder, "tuskel_estimation");

  TSSpecifyBI inference(window);
  inference.FormActive();
  Picture(inference, folder, "tuskel_bayesian");
}

}  // namespace
}  // namespace malvexa::shell
