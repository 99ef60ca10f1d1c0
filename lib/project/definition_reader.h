// The checks that the readers of the model definition and the simulation
// specification share: a fatal stop that sets the reader's error flag, the
// input/output check after a group of reads, and the expected section tag.
#pragma once

#include <algorithm>
#include <string>

#include "lib/project/model_definition.h"
#include "lib/project/project_attach.h"
#include "lib/project/report_files.h"

namespace malvexa {

struct ReadContext {
  ModelSpecification& spec;
  bool& error;
  TextFile& OutFile;
  TextFile& LogFile;
  TextFile& file;
  std::string file_name;

  void Fatal(const std::string& message) {
    ErrorStop(spec, message, OutFile, LogFile);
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
    Fatal(stop_message);
    return false;
  }
  bool ExpectSection(int wanted, const std::string& instead) {
    bool header_error = false;
    const int k = ReadSectionHeader(file, OutFile, header_error);
    if (k == wanted && !header_error) return true;
    OutFile.WriteLn("Unexpected section encountered: @" + IntToText(k) + " instead of " + instead);
    Fatal("Unexpected section.");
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
