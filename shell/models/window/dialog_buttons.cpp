/*
 * Builds the button row shared by the dialogs, with Cancel and Help already connected and fixed
 * object names for finding the buttons.
 */
#include "shell/models/window/dialog_buttons.h"

#include <QPushButton>

namespace malvexa::shell {

QDialogButtonBox* DialogButtons(QDialog* dialog, ShellWindow& window) {
  // Created without a parent; the caller's layout has to take it over.
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help);
  box->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("BOK"));
  box->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("BCancel"));
  box->button(QDialogButtonBox::Help)->setObjectName(QStringLiteral("BHelp"));
  QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  // Holds window by reference, so it must outlive the dialog.
  QObject::connect(box, &QDialogButtonBox::helpRequested, dialog,
                   [&window] { window.prompt().Inform("Help not available"); });
  return box;
}

}  // namespace malvexa::shell
