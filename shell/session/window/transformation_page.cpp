#include "shell/session/window/transformation_page.h"

namespace malvexa::shell {

TransformationPage::TransformationPage(ShellWindow& window, QWidget* parent) : QWidget(parent), window_(window) {}

void TransformationPage::ShowEdited() {}

void TransformationPage::TakeEdits() {}

}  // namespace malvexa::shell
