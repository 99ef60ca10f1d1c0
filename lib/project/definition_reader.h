// What the readers of the model definition and the simulation specification
// share: the line-wise reads, a fatal stop that sets the reader's error flag,
// the input/output check after a group of reads, and the expected section tag.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "lib/project/model_definition.h"
#include "lib/project/project_attach.h"
#include "lib/project/report_files.h"

namespace malvexa {

// Reading with the checks off: a failed read is noted and the group's check
// reports it. A value alone on its line is read with the line; the values of
// a row are read one by one and the row ended.
class DefinitionReader {
 public:
  explicit DefinitionReader(TextFile& file) : file_(file) {}
  int32_t Int() {
    const int32_t value = file_.ReadInt();
    file_.SkipLine();
    return value;
  }
  double Real() {
    const double value = file_.ReadReal();
    file_.SkipLine();
    return value;
  }
  int32_t IntInRow() { return file_.ReadInt(); }
  double RealInRow() { return file_.ReadReal(); }
  void EndRow() { file_.SkipLine(); }
  // Into text, whose storage is kept: a definition holds hundreds of labels,
  // read again at every attach.
  void TextInto(std::string& text, std::size_t width) {
    file_.ReadStringInto(text, width);
    file_.SkipLine();
  }
  void Skip(int lines) {
    for (int k = 0; k < lines; ++k) file_.SkipLine();
  }

 private:
  TextFile& file_;
};

struct ReadContext {
  ModelSpecification& spec;
  bool& error;
  TextFile& OutFile;
  TextFile& LogFile;
  TextFile& file;
  std::string file_name;
  // What the file is, as the report calls it ("model definition file").
  const char* file_kind;

  // The stop names the file, and the line when one is given (0: none),
  // unless the message names the file already: standard error then tells
  // which of the project's files to mend.
  void Fatal(const std::string& message, int line = 0) {
    ErrorStop(spec, ErrorInFile(file_name, line, message), OutFile, LogFile);
    error = true;
  }
  // The stop for the line being read.
  void FatalHere(const std::string& message) { Fatal(message, file.line_number()); }
  // For a file that is missing or cannot be read.
  void FileFatal(const std::string& message) {
    FileErrorStop(spec, message, OutFile, LogFile);
    error = true;
  }
  // The check after a group of reads: false when something failed.
  bool GroupRead(const std::string& what, const std::string& stop_message = "Model misspecified.") {
    std::string detail;
    const int code = file.IoResult(&detail);
    if (code == platform::kIoOk) return true;
    OutFile.WriteLn("IOResult = " + IntToText(code));
    OutFile.WriteLn(what);
    OutFile.WriteLn(detail);
    // The stop's message goes to standard error too: the detail names the
    // file, the line and what was found there.
    if (detail.empty()) {
      FatalHere(stop_message);
    } else {
      Fatal(stop_message + " " + detail + (detail.back() == '.' ? "" : "."));
    }
    return false;
  }
  bool ExpectSection(int wanted, const std::string& instead) {
    bool header_error = false;
    int header_line = 0;
    const int k = ReadSectionHeader(file, OutFile, header_error, file_kind, header_line);
    if (k == wanted && !header_error) return true;
    OutFile.WriteLn("Unexpected section encountered: @" + IntToText(k) + " instead of " + instead);
    Fatal("Unexpected section.", header_line);
    return false;
  }
  // A count read from the file indexes the effect or statistic tables from
  // offset + 1 on: it must fit. items names what is counted.
  bool CountFits(int count, int offset, const std::string& section, const std::string& items = "effects") {
    if (count >= 0 && offset + count <= ccmax) return true;
    Fatal("The number of " + items + " " + IntToText(count) + " in section " + section + " of " + file_name +
          " does not fit: it must lie between 0 and " + IntToText(std::max(0, ccmax - offset)) + ".");
    return false;
  }
};

}  // namespace malvexa
