/*
 * Opens a project's log and primary output and supplies the text routines for filling them.
 * OpenOutputFiles decides for each file separately whether to append or start anew, and takes the
 * log first because opening the output is itself logged. Banners and heading underlines are drawn
 * through WriteRepeated. Both files are still open on return, ready for the caller's own text. The
 * number and padding helpers keep no state and return strings.
 */
#include "lib/project/report_files.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "platform/clock.h"
#include "platform/command_line.h"
#include "platform/format.h"

namespace malvexa {

namespace {

const char* const kSeparator = "-----------------------------------";

// The name is centred under the stars: 30 blanks are the stars' 24 plus 6, and the 12 extra stars
// leave 6 on either side. A 9-character name gets 21 stars.
void WriteBanner(TextFile& file, const std::string& file_name) {
  const auto stars = [&] {
    WriteRepeated(file, ' ', 24);
    WriteRepeated(file, '*', 12 + file_name.size());
    file.WriteLn();
  };
  stars();
  WriteRepeated(file, ' ', 30);
  file.WriteLn(file_name);
  stars();
  file.WriteLn();
}

}  // namespace

std::string GetProjectName() { return platform::ParamCount() >= 1 ? platform::ParamStr(1) : std::string(); }

// An empty first argument gets the default too, since only the resulting text is tested.
std::string ProjectNameOrDefault() {
  const std::string name = GetProjectName();
  return name.empty() ? std::string("tavro") : name;
}

void OpenOutputFiles(bool append_if_exists, bool new_analysis, const std::string& project_name,
                     TextFile& OutFile, TextFile& LogFile) {
  const std::string out_name = project_name + ".out";
  const std::string log_name = project_name + ".log";
  // Both checks come before either file is opened, because opening would create a missing file.
  // One file can be appended to while the other starts anew.
  const bool append_out = append_if_exists && platform::FileExists(out_name);
  const bool append_log = append_if_exists && platform::FileExists(log_name);
  OutFile.Assign(out_name);
  LogFile.Assign(log_name);

  if (append_log) {
    LogFile.Append();
    WriteHeading(1, LogFile, "Attach output files.");
  } else {
    // A report started anew replaces the earlier one only when it is whole:
    // a run stopped on its way leaves the earlier report as it was.
    if (append_if_exists) {
      // Reached only when appending was asked for but no log exists, so there is no earlier report
      // to preserve.
      LogFile.Rewrite();
    } else {
      LogFile.RewriteAtomically();
    }
    WriteBanner(LogFile, log_name);
    LogFile.Write("Filename is ").Write(log_name).WriteLn(".");
    LogFile.WriteLn();
    LogFile.WriteLn("This file contains a log of the activities of the TAVRO program");
    LogFile.Write("as well as secondary output not reported in ").Write(out_name).WriteLn(".");
    LogFile.WriteLn();
    LogFile.Write("Date and time: ").WriteLn(platform::DateTimeText());
    LogFile.WriteLn();
    WriteHeading(1, LogFile, "New project initialisation.");
  }

  if (append_out) {
    OutFile.Append();
    LogFile.Write("Output is appended to file ").Write(out_name).WriteLn(".");
    if (new_analysis) {
      OutFile.WriteLn();
      OutFile.WriteLn(kSeparator);
      OutFile.WriteLn("New analysis started.");
    }
  } else {
    if (append_if_exists) {
      OutFile.Rewrite();
    } else {
      OutFile.RewriteAtomically();
    }
    WriteBanner(OutFile, out_name);
    OutFile.Write("Filename is ").Write(out_name).WriteLn(".");
    OutFile.WriteLn();
    OutFile.Write("This file contains primary output for TAVRO project <<").Write(project_name).WriteLn(">>.");
    OutFile.Write("File ").Write(log_name).WriteLn(" contains secondary output.");
    OutFile.WriteLn();
    LogFile.Write("File ").Write(out_name).WriteLn(" created for primary output.");
  }

  // A fresh output is dated even without new_analysis. An existing one attached without
  // new_analysis gains just the empty line below.
  if (new_analysis || !append_out) OutFile.Write("Date and time: ").WriteLn(platform::DateTimeText());
  if (append_out && new_analysis) {
    OutFile.WriteLn("New results follow.");
    OutFile.WriteLn(kSeparator);
  }
  OutFile.WriteLn();
}

void WriteRepeated(TextFile& file, char c, std::size_t count) {
  // Written from a fixed piece of line.
  char line[64];
  std::memset(line, c, sizeof line);
  while (count > 0) {
    // A count of 150 goes out as pieces of 64, 64 and 22; a count of 0 writes nothing.
    const std::size_t piece = std::min(count, sizeof line);
    file.Write(std::string_view(line, piece));
    count -= piece;
  }
}

void WriteHeading(int level, TextFile& file, const std::string& title) {
  file.WriteLn();
  std::string tag = "@";
  tag += std::to_string(level);
  file.WriteLn(tag);
  file.WriteLn(title);
  // Deeper levels get no underline, only the tag and the title.
  if (level == 1 || level == 2) {
    WriteRepeated(file, level == 1 ? '=' : '-', title.size());
    file.WriteLn();
  }
  file.WriteLn();
}

std::string IntToText(int64_t value) { return std::to_string(value); }

std::string PadText(const std::string& text, int width) {
  // Must precede the cast, which would turn a negative width into a huge size.
  if (width <= 0) return {};
  const auto w = static_cast<std::size_t>(width);
  if (text.size() >= w) return text.substr(0, w);
  return text + std::string(w - text.size(), ' ');
}

std::string RealText(double x) {
  std::string text = platform::FixedText(x, 10, 4);
  // In a 10-character text the decimals sit at positions 6 to 9. So 12 gives "   12.0000", which
  // becomes "   12" and five blanks, keeping the column width.
  if (text.size() >= 10 && text.compare(6, 4, "0000") == 0) {
    text = platform::PadLeft(platform::FixedText(x, 5, 0) + "     ", 10);
  }
  return text;
}

std::string RealTextAdaptive(double x) {
  const double a = std::fabs(x);
  // Returning here also keeps zero away from the logarithms below.
  if (a <= 0.001) return "0";
  if (a > 100) return platform::FixedTextSignificant(x, 0);
  if (a >= 1) {
    const int digits = static_cast<int>(std::log10(a) + 1);
    // Close to a whole number the decimals are dropped: 7.03 passes 0, while 7.2 passes 1.
    if (std::fabs(x - std::nearbyint(x)) < 0.05) return platform::FixedTextSignificant(x, 0);
    return platform::FixedTextSignificant(x, digits);
  }
  // Smaller values get more decimals: 0.5 gives 1, 0.05 gives 2 and 0.002 gives 3.
  const int decimals = static_cast<int>(-std::log10(a) + 1);
  return platform::FixedTextSignificant(x, decimals);
}

}  // namespace malvexa
