#include "shell/session/window/main_window.h"

namespace malvexa::shell {

TMainForm::TMainForm(Directories& dirs, Prompt& prompt, FileChooser& files, QWidget* parent)
    : QMainWindow(parent), prompt_(prompt), files_(files), session_(dirs, prompt) {}

TMainForm::~TMainForm() = default;

void TMainForm::EnableApply() {}
bool TMainForm::ApplyEnabled() const { return false; }
void TMainForm::Apply() {}
void TMainForm::ShowEdited(int) {}
void TMainForm::TreeChanged() {}

}  // namespace malvexa::shell
