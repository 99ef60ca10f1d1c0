// The model programs keep their labels and messages as Windows-1252 bytes
// (the multiplication sign of the statistic labels is the byte 0xD7); the
// window shows them as Unicode.
#pragma once

#include <QString>

#include <string_view>

namespace malvexa {

QString FromWindowsText(std::string_view text);

}  // namespace malvexa
