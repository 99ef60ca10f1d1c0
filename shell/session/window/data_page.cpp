#include "shell/session/window/data_page.h"

namespace malvexa::shell {

DataPage::DataPage(ShellWindow& window, QWidget* parent) : QWidget(parent), window_(window) {}

void DataPage::ShowEdited() {}

void DataPage::TakeEdits() {}

}  // namespace malvexa::shell
