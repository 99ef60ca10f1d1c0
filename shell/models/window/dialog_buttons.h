// The OK, Cancel and Help buttons of the model settings dialogs. Help is
// not available on this platform, so its button tells so.
#pragma once

#include <QDialog>
#include <QDialogButtonBox>

#include "shell/session/window/shell_window.h"

namespace malvexa::shell {

// OK is left for the dialog to connect (its checks decide whether it closes).
QDialogButtonBox* DialogButtons(QDialog* dialog, ShellWindow& window);

}  // namespace malvexa::shell
