#include "shell/session/window/selection_page.h"

namespace malvexa::shell {

SelectionPage::SelectionPage(ShellWindow& window, QWidget* parent) : QWidget(parent), window_(window) {}

void SelectionPage::ShowEdited() {}

void SelectionPage::TakeEdits() {}

}  // namespace malvexa::shell
