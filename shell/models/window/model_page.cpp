#include "shell/models/window/model_page.h"

namespace malvexa::shell {

ModelPage::ModelPage(ShellWindow& window, QWidget* parent) : QWidget(parent), window_(window) {}

void ModelPage::ShowEdited() {}

void ModelPage::TakeEdits() {}

}  // namespace malvexa::shell
