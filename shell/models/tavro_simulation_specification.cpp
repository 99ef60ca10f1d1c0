#include "shell/models/tavro_simulation_specification.h"

#include "shell/models/project_hold.h"

#include <filesystem>
#include <string_view>

#include "platform/text_file.h"
#include "shell/session/shell_helpers.h"

namespace malvexa::shell {
namespace {

using platform::TextFile;

// The next line, or an empty one past the end, as the model programs' files
// are read.
std::string NextLine(TextFile& file) { return file.Eof() ? std::string() : file.ReadLine(); }

// The text before the line's first blank, or the whole line without one.
std::string_view FirstWord(std::string_view line) {
  const std::size_t blank = line.find(' ');
  return blank == std::string_view::npos ? line : line.substr(0, blank);
}

std::string TemporaryFile(const std::string& project) { return "~" + project + ".si"; }

}  // namespace

std::string SimulationSpecificationFile(const std::string& project) {
  return platform::ResolveFileName(project + ".si");
}

void ReadTavroSimulationSpecification(const std::string& project, TavroSimulationSpecification& spec) {
  TextFile file(SimulationSpecificationFile(project));
  file.Reset();
  spec.statistics.clear();
  for (int k = 0; k < kSimulationHeaderLines; ++k) NextLine(file);
  // The statistics end at the first empty line (or at the end of the file).
  for (std::string label = NextLine(file); !label.empty(); label = NextLine(file)) {
    const bool included = Trim(NextLine(file)) == "1";
    spec.statistics.push_back({label, included});
  }
  NextLine(file);  // "@2 [options : ]"
  spec.simulations = StrToInt(FirstWord(NextLine(file)));
  spec.include_parameter_statistics = Trim(FirstWord(NextLine(file))) == "1";
  file.Close();
}

void WriteTavroSimulationSpecification(const std::string& project, const TavroSimulationSpecification& spec) {
  const std::string target = SimulationSpecificationFile(project);
  const std::string temporary = TemporaryFile(project);
  bool created = false;
  try {
    TextFile in(target);
    in.Reset();
    TextFile out(temporary);
    out.Rewrite();
    created = true;
    for (int k = 0; k < kSimulationHeaderLines; ++k) out.WriteLn(NextLine(in));
    in.Close();
    for (const SimulationStatistic& statistic : spec.statistics) {
      out.WriteLn(statistic.label);
      out.WriteLn(statistic.included ? "1" : "0");
    }
    out.WriteLn();
    out.WriteLn("@2 [options : ]");
    out.WriteLn(std::to_string(spec.simulations) + "   [Default number of simulations for straight simulation]");
    out.WriteLn(spec.include_parameter_statistics ? "1" : "0");
    out.Close();
  } catch (...) {
    std::error_code ignored;
    if (created) std::filesystem::remove(temporary, ignored);
    throw;
  }
  // One step, so that the programs never find the file half written or gone.
  std::error_code ec;
  std::filesystem::rename(temporary, target, ec);
  if (ec) {
    const std::string reason = ec.message();
    std::filesystem::remove(temporary, ec);
    throw ShellError("Cannot replace " + target + " (" + reason + ")");
  }
}

ProgramResult SaveTavroSimulationSpecification(const std::string& project, const TavroSimulationSpecification& spec,
                                               const Directories& dirs, ProgramRunner& runner) {
  {
    const ProjectHold hold(dirs, project);
    if (!hold.held()) throw ShellError("The simulation specification was not saved: " + hold.refusal());
    WriteTavroSimulationSpecification(project, spec);
  }
  return runner.Run(ProgramPath(dirs, "tavro04"), {project}, dirs.DataDir);
}

}  // namespace malvexa::shell
