// The model programs keep their labels and messages as Windows-1252 bytes
// (the multiplication sign of the statistic labels is the byte 0xD7); the
// window shows them as Unicode.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace malvexa {

QString FromWindowsText(std::string_view text);

// The texts of the shell's project files (session files, attribute names,
// model definitions, reports) read for a window: Windows-1252, as the model
// programs write them; a text that is valid UTF-8 and holds characters beyond
// ASCII (a file from an editor of today) is read as UTF-8.
QString FromFileText(std::string_view text);
// One byte per character, as the positions in a report are counted:
// Windows-1252, "?" for a character that it has no byte for (complete, when
// given, tells whether every character had one).
std::string ToWindowsText(const QString& text, bool* complete = nullptr);

// A text of a window into those files: Windows-1252 when it has a byte there
// for every character, else UTF-8, so that nothing typed is lost.
std::string ToFileText(const QString& text);

}  // namespace malvexa
