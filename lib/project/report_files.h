// The two report files of a model program, named after the project: the
// primary output (".out") and the log (".log"); their banners and the section
// headings that the shell's results view builds its tree from; and the small
// number-to-text helpers that the reports share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/text_file.h"

namespace malvexa {

using platform::TextFile;

// The first command-line argument, or "" without one.
std::string GetProjectName();
// The name the project's files get: the project name, or "tavro" when the
// program was given none.
std::string ProjectNameOrDefault();

// Opens both report files and writes their opening texts. With
// append_if_exists an existing file is appended to, otherwise both start anew;
// new_analysis marks an appended primary output as a new analysis.
void OpenOutputFiles(bool append_if_exists, bool new_analysis, const std::string& project_name,
                     TextFile& OutFile, TextFile& LogFile);

// count copies of c, without a text made for them.
void WriteRepeated(TextFile& file, char c, std::size_t count);

// An empty line, "@" and the level, the title, an underline of "=" (level 1)
// or "-" (level 2), and an empty line.
void WriteHeading(int level, TextFile& file, const std::string& title);

inline int BoolToInt(bool b) { return b ? 1 : 0; }
std::string IntToText(int64_t value);
// Cut to width characters, or padded with blanks on the right to width.
std::string PadText(const std::string& text, int width);
// x:10:4, or the integer part :5 and five blanks when the decimals are zero.
std::string RealText(double x);
// As many decimals as the size of x calls for.
std::string RealTextAdaptive(double x);

}  // namespace malvexa
